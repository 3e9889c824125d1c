#pragma once

#include <functional>

#include <QObject>
#include <QSslConfiguration>
#include <QString>

class HttpsRequest;
class QTimer;
struct HttpsResult;

// Asks the update service, retrying until a reply is an answer ("latest version" in it):
// up to `attempts` GETs, `retryDelayMs` apart. The window's check makes 4 attempts 1 s apart,
// the background check 2 attempts 2 s apart. Window thread.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    struct Result {
        QString response;    // the answer; otherwise the last reply, or "error: " + why
        QString errorDetail; // why the last attempt failed ("" after a successful request)
        bool answered = false;
        bool cancelled = false;
    };

    explicit UpdateCheck(QObject* parent = nullptr);

    void setAttempts(int attempts, int retryDelayMs) {
        attempts_ = attempts;
        retryDelayMs_ = retryDelayMs;
    }
    // Each attempt's time-out (90 s unless set).
    void setTimeout(int ms) { timeoutMs_ = ms; }

    void start(const QString& url);
    void cancel();
    bool isRunning() const { return running_; }

signals:
    void finished(const UpdateCheck::Result& result);

private:
    void attempt();
    void onReply(const HttpsResult& reply);

    QString url_;
    int attempts_ = 4;
    int retryDelayMs_ = 1000;
    int timeoutMs_ = 90000;
    int made_ = 0;
    bool running_ = false;
    Result result_;
    HttpsRequest* request_ = nullptr;
    QTimer* retry_ = nullptr;
};

// The background check: once, `delayMs` after start(), unless the program is closing by then;
// silent on every failure. Emits newerBuildFound with the whole reply only when the latest
// build is newer than this one.
class BackgroundUpdateCheck : public QObject {
    Q_OBJECT
public:
    // url: the full request address (CheckRequestUrl with the installation report);
    // closing: true once the program is closing.
    BackgroundUpdateCheck(const QString& url, const QString& thisVersionText, std::function<bool()> closing,
                          QObject* parent = nullptr);
    void start(int delayMs = 5000);
    UpdateCheck& check() { return *check_; }

signals:
    void newerBuildFound(const QString& response);
    // Whatever the outcome, after the check (for tests and logging).
    void done();

private:
    QString url_;
    QString thisVersion_;
    std::function<bool()> closing_;
    UpdateCheck* check_;
};
