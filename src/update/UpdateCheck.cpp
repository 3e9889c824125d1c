/*
 * Runs the update check as a chain of HttpsRequest GETs. start resets the attempt count and the
 * result, then calls attempt; each reply arrives in onReply, which either emits finished or arms
 * the single-shot retry timer that calls attempt again. result_ keeps the latest reply across
 * attempts, and running_ marks the time from start to finished. BackgroundUpdateCheck wraps one
 * UpdateCheck limited to two attempts, delays its start, and compares builds only when the program
 * is not closing.
 */
#include "update/UpdateCheck.h"

#include <QTimer>
#include <QUrl>

#include "update/HttpsRequest.h"
#include "update/UpdateReply.h"

UpdateCheck::UpdateCheck(QObject* parent) : QObject(parent), retry_(new QTimer(this)) {
    retry_->setSingleShot(true);
    connect(retry_, &QTimer::timeout, this, &UpdateCheck::attempt);
}

void UpdateCheck::start(const QString& url) {
    // start must not be called again until finished has been emitted.
    Q_ASSERT(!running_);
    url_ = url;
    made_ = 0;
    result_ = Result();
    running_ = true;
    attempt();
}

void UpdateCheck::cancel() {
    if (!running_) return;
    result_.cancelled = true;
    // While a request is in flight, its finished reply still arrives through onReply, which sees
    // the cancelled flag and emits there. While only the retry timer waits, the timer is stopped
    // and finished is emitted here.
    if (request_ && request_->isRunning()) {
        request_->cancel(); // finishes through onReply
        return;
    }
    retry_->stop();
    running_ = false;
    emit finished(result_);
}

void UpdateCheck::attempt() {
    ++made_;
    // Only the newest request is kept in request_ for cancel; the previous one is released later
    // through the event loop.
    if (request_) request_->deleteLater();
    request_ = new HttpsRequest(this);
    request_->setTimeout(timeoutMs_);
    connect(request_, &HttpsRequest::finished, this, &UpdateCheck::onReply);
    QString url = url_;
    // Only spaces are escaped before QUrl sees the text, e.g. "a b" becomes "a%20b".
    url.replace(u' ', QStringLiteral("%20"));
    request_->get(QUrl(url));
}

void UpdateCheck::onReply(const HttpsResult& reply) {
    if (result_.cancelled) {
        running_ = false;
        emit finished(result_);
        return;
    }
    if (reply.ok) {
        result_.response = reply.text();
        result_.errorDetail.clear();
    } else {
        result_.response = QStringLiteral("error: ") + reply.error;
        result_.errorDetail = reply.error;
    }
    result_.answered = reply.ok && UpdateReply::IsAnswer(result_.response);
    // An address that is refused outright will not do better on a second attempt.
    const bool refused = !reply.ok && reply.status == 0 && !HttpsRequest::RefusalOf(QUrl(url_)).isEmpty();
    // With 4 attempts, the fourth unanswered reply makes made_ 4 and ends the check, keeping that
    // last reply.
    if (result_.answered || refused || made_ >= attempts_) {
        // A request that succeeded but has no "latest version" in it would otherwise leave
        // errorDetail empty.
        if (reply.ok && !result_.answered)
            result_.errorDetail = QStringLiteral("The reply holds no version information");
        running_ = false;
        emit finished(result_);
        return;
    }
    retry_->start(retryDelayMs_);
}

BackgroundUpdateCheck::BackgroundUpdateCheck(const QString& url, const QString& thisVersionText,
                                             std::function<bool()> closing, QObject* parent)
    : QObject(parent), url_(url), thisVersion_(thisVersionText), closing_(std::move(closing)),
      check_(new UpdateCheck(this)) {
    check_->setAttempts(2, 2000);
    connect(check_, &UpdateCheck::finished, this, [this](const UpdateCheck::Result& r) {
        // The closing test runs again here because the program may have begun closing during the
        // request.
        if (r.answered && !(closing_ && closing_())) {
            const UpdateReply reply = UpdateReply::Parse(r.response);
            if (CompareBuilds(thisVersion_, reply.latestVersion) == UpdateVerdict::NewVersion)
                emit newerBuildFound(r.response);
        }
        emit done();
    });
}

void BackgroundUpdateCheck::start(int delayMs) {
    QTimer::singleShot(delayMs, this, [this] {
        if (closing_ && closing_()) {
            emit done();
            return;
        }
        check_->start(url_);
    });
}
