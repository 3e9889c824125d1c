/*
 * Prepares and sends the feedback form. BuildFields assembles the six fields from the user's input
 * together with LoginName and ProgramId. FeedbackSender posts them as multipart form data through
 * HttpsRequest and reports a Verdict, which Classify derives from the reply text and MessageFor
 * turns into the text shown to the user. A sender holds one request at a time, and send()
 * schedules any earlier request for deletion.
 */
#include "update/Feedback.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include <QCoreApplication>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QUrl>

#include "update/HttpsRequest.h"

namespace Feedback {

FormFields BuildFields(const QString& name, const QString& email, const QString& comments, const QString& userName,
                       const QString& versionText, const QString& programId) {
    QString lines = comments;
    // Every break style is first made a bare LF so that the next step cannot double any of them:
    // "a\r\nb\rc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    lines.replace(u'\n', QStringLiteral("\r\n"));
    return {{QStringLiteral("name"), name},         {QStringLiteral("username"), userName},
            {QStringLiteral("email"), email},       {QStringLiteral("comments"), lines},
            {QStringLiteral("version"), versionText}, {QStringLiteral("program_id"), programId}};
}

QString LoginName() {
    // sysconf returns -1 when the size has no fixed bound, and 16384 bytes are used then.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    // A zero return with a null result means there is no entry for this uid; an empty name counts
    // as missing too, and both fall through to the environment.
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
        *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    for (const char* var : {"USER", "LOGNAME"}) {
        const QString v = qEnvironmentVariable(var).trimmed();
        if (!v.isEmpty()) return v;
    }
    return QStringLiteral("Unknown");
}

QString ProgramId() {
    const QString path = QCoreApplication::applicationFilePath();
    // Only the file name is sent, never the folder it runs from.
    return path.isEmpty() ? QCoreApplication::applicationName() : QFileInfo(path).fileName();
}

Verdict Classify(const QString& replyText) {
    const QString lower = replyText.toLower();
    // The order matters: a reply holding both "error" and "feedback_ok" counts as refused.
    if (lower.contains(QStringLiteral("warning")) || lower.contains(QStringLiteral("error"))) return Verdict::Refused1;
    if (lower.contains(QStringLiteral("feedback_ok"))) return Verdict::Thanks;
    return Verdict::Unrecognised2;
}

QString MessageFor(Verdict verdict) {
    const QString text = QStringLiteral("An error occured while sending your feedback.\nPlease try again later. (%1)");
    switch (verdict) {
    case Verdict::Thanks:
        return {};
    case Verdict::Refused1:
        return text.arg(1);
    case Verdict::Unrecognised2:
        return text.arg(2);
    case Verdict::NotSent3:
        // NotSent3 leaves the switch so that it shares the final return, which gives code 3.
        break;
    }
    return text.arg(3);
}

} // namespace Feedback

FeedbackSender::FeedbackSender(QObject* parent) : QObject(parent) {}

bool FeedbackSender::isRunning() const {
    return request_ && request_->isRunning();
}

void FeedbackSender::cancel() {
    if (request_) request_->cancel();
}

void FeedbackSender::send(const QString& url, const Feedback::FormFields& fields) {
    auto* body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto& [field, value] : fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"").arg(field));
        part.setBody(value.toUtf8());
        body->append(part);
    }
    // deleteLater is used rather than delete, so an older request is not destroyed in the middle
    // of one of its own calls.
    if (request_) request_->deleteLater();
    request_ = new HttpsRequest(this);
    request_->setTimeout(timeoutMs_);
    connect(request_, &HttpsRequest::finished, this, [this](const HttpsResult& r) {
        // A cancelled request emits nothing, so whoever called cancel() gets no finished signal.
        if (r.cancelled) return;
        if (!r.ok)
            emit finished(Feedback::Verdict::NotSent3, r.error);
        else
            emit finished(Feedback::Classify(r.text()), QString());
    });
    // The body is handed over: HttpsRequest deletes it when the address is refused, and otherwise
    // parents it to the reply.
    request_->post(QUrl(url), body);
}
