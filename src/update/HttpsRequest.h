#pragma once

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

class QHttpMultiPart;
class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// The outcome of one HttpsRequest.
struct HttpsResult {
    bool ok = false;        // a 2xx reply whose body was read whole (and inflated when gzip)
    bool cancelled = false; // cancel() was called
    bool timedOut = false;
    int status = 0;         // HTTP status, 0 when none arrived
    QString error;          // why it failed, for the user
    QByteArray body;        // in memory mode; empty when streamed to a device
    QString contentType;
    qint64 received = 0;    // body bytes received (before inflating)

    // The body as text: UTF-8 (the Content-Type's charset is not needed on Linux), falling back
    // to Latin-1 when the bytes are not valid UTF-8.
    QString text() const;
};

// One HTTPS request over Qt Network with the rules every update and feedback request keeps:
// - only https:// addresses (an http:// one is refused before anything is sent, redirects may
//   not leave https), normal certificate verification with the SSL configuration given (the
//   default configuration unless set); nothing here ever ignores an SSL error;
// - the reply must have a 2xx status, anything else fails with that status;
// - the body is capped (bodyLimit, 1 MiB unless set): a reply that announces or sends more is
//   stopped; a body that begins with the gzip magic (1F 8B) is inflated with zlib under the
//   same cap; with a sink device the body is streamed there instead (no inflating);
// - a time-out: the whole request (check, feedback), or, with restartOnData, the longest
//   silence between two packets (downloads).
// finished() is always emitted once, later than the call that started the request, also for
// a refused address. Window thread (or any one thread with an event loop).
class HttpsRequest : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultBodyLimit = 1024 * 1024;
    static constexpr int kDefaultTimeoutMs = 90000;

    explicit HttpsRequest(QObject* parent = nullptr);
    ~HttpsRequest() override;

    // Why the address is refused ("" when it is an https address with a host).
    static QString RefusalOf(const QUrl& url);

    void setSslConfiguration(const QSslConfiguration& config) { ssl_ = config; }
    void setBodyLimit(qint64 bytes) { bodyLimit_ = bytes; }
    void setTimeout(int ms, bool restartOnData = false) {
        timeoutMs_ = ms;
        restartOnData_ = restartOnData;
    }
    // Streams the body into the device (open for writing, not owned) instead of memory.
    void setSink(QIODevice* sink) { sink_ = sink; }

    void get(const QUrl& url);
    // Takes ownership of the multipart body.
    void post(const QUrl& url, QHttpMultiPart* body);
    void cancel();
    bool isRunning() const { return reply_ != nullptr; }

    // Inflates a gzip stream (or the 8-byte-prefixed zlib stream some servers send) into at
    // most limit bytes. False when it is not such a stream, is damaged, or inflates past limit.
    static bool Inflate(const QByteArray& packed, qint64 limit, QByteArray* out, QString* error);

signals:
    void progress(qint64 received, qint64 total);
    void finished(const HttpsResult& result);

private:
    void start(const QUrl& url, QHttpMultiPart* body);
    void onReadyRead();
    void onFinished();
    void fail(const QString& error);
    void finish();
    bool statusAcceptable();

    QNetworkAccessManager* manager_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    QTimer* timer_ = nullptr;
    QIODevice* sink_ = nullptr;
    QSslConfiguration ssl_;
    qint64 bodyLimit_ = kDefaultBodyLimit;
    int timeoutMs_ = kDefaultTimeoutMs;
    bool restartOnData_ = false;
    HttpsResult result_;
    QString failure_; // set when we stop the reply ourselves
};
