#pragma once

#include <memory>

#include <QByteArray>
#include <QObject>
#include <QString>

class HttpsRequest;
class QTemporaryFile;
struct HttpsResult;

// Downloads an installer and keeps it only when it is genuine:
//   1. the detached signature is fetched from the address + ".sig" (at most 4 KiB);
//   2. the body is streamed (HttpsRequest: https only, 2xx only) into a temporary file in the
//      download folder, and stopped as soon as it passes the announced size (or 1 GiB when the
//      reply announced none);
//   3. the whole file must verify against the publisher key (Ed25519);
//   4. only then is it renamed to the download folder + SafeInstallerName(address), replacing
//      a file of that name, and the clean-up marker is written with its full path, so that
//      the next start deletes it.
// Any failure deletes what was received; finished() says why. Window thread.
class InstallerDownload : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        bool ok = false;
        bool cancelled = false;
        QString filePath; // the kept installer
        QString error;
    };
    static constexpr qint64 kUnannouncedLimit = qint64(1) << 30;
    static constexpr qint64 kSignatureLimit = 4096;

    // markerPath: the clean-up marker's full path; publicKey: 32 bytes (empty refuses).
    InstallerDownload(const QString& downloadFolder, const QString& markerPath, const QByteArray& publicKey,
                      QObject* parent = nullptr);
    ~InstallerDownload() override;

    // The longest silence allowed between two packets (90 s unless set).
    void setTimeout(int ms) { timeoutMs_ = ms; }

    void start(const QString& url, qint64 announcedSize);
    void cancel();
    bool isRunning() const { return running_; }

signals:
    // total: the size the server or the update reply announced, -1 when unknown.
    void progress(qint64 received, qint64 total);
    void finished(const InstallerDownload::Outcome& outcome);

private:
    void onSignature(const HttpsResult& result);
    void onBody(const HttpsResult& result);
    void end(Outcome outcome);

    QString folder_;
    QString markerPath_;
    QByteArray publicKey_;
    QString url_;
    qint64 announced_ = -1;
    QByteArray signature_;
    int timeoutMs_ = 90000;
    bool running_ = false;
    HttpsRequest* request_ = nullptr;
    std::unique_ptr<QTemporaryFile> temp_;
};
