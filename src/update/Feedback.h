#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class HttpsRequest;
struct HttpsResult;

// The feedback request: a multipart form POST with six fields, and the rules for its reply.
namespace Feedback {

using FormFields = QList<QPair<QString, QString>>;

// "name", "username", "email", "comments", "version", "program_id", in this order; the
// comment's line breaks become CR LF.
FormFields BuildFields(const QString& name, const QString& email, const QString& comments, const QString& userName,
                       const QString& versionText, const QString& programId);

// The name of the user logged on (from the password database, else $USER / $LOGNAME);
// "Unknown" when it cannot be read.
QString LoginName();
// The running executable's file name, without folder.
QString ProgramId();

// The reply's verdict, from its lower-cased text: "warning" or "error" first (1), then
// "feedback_ok" (thanks), else (2). A failed request is (3).
enum class Verdict { Thanks, Refused1, Unrecognised2, NotSent3 };
Verdict Classify(const QString& replyText);
// "An error occured while sending your feedback.\nPlease try again later. (N)"; empty for Thanks.
QString MessageFor(Verdict verdict);

} // namespace Feedback

// Sends one feedback request over HttpsRequest (https only, 1 MiB reply cap, time-out).
class FeedbackSender : public QObject {
    Q_OBJECT
public:
    explicit FeedbackSender(QObject* parent = nullptr);
    void setTimeout(int ms) { timeoutMs_ = ms; }
    void send(const QString& url, const Feedback::FormFields& fields);
    void cancel();
    bool isRunning() const;

signals:
    // error: why a request failed (NotSent3), else empty.
    void finished(Feedback::Verdict verdict, const QString& error);

private:
    HttpsRequest* request_ = nullptr;
    int timeoutMs_ = 90000;
};
