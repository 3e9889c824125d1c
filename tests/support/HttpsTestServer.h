#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real HTTPS server on 127.0.0.1 for the update and feedback tests: Python's http.server
// behind TLS with a certificate from a test CA that `openssl` makes at start. Routes are
// scripted per path; POST bodies and every request line are kept for the test to read.
// The server process is stopped by stop() or the destructor.
class HttpsTestServer {
public:
    struct Route {
        int status = 200;
        QByteArray reason;          // empty: the standard phrase
        QByteArray body;
        QMap<QByteArray, QByteArray> headers;
        int delayMs = 0;            // before the status line
        qint64 contentLength = -2;  // -2: the body's size; -1: no Content-Length (closing ends it)
        qint64 stallAfter = -1;     // >= 0: send that many body bytes, then hang
    };
    struct Post {
        QByteArray contentType;
        QByteArray body;
    };

    HttpsTestServer();
    ~HttpsTestServer();

    // Makes the CA and the server certificate and starts the server; false with a reason.
    bool start(QString* error);
    void stop();

    QString url(const QString& path) const;
    quint16 port() const { return port_; }
    void setRoute(const QString& path, const Route& route);

    // The default SSL configuration with the test CA added to the trusted ones.
    QSslConfiguration sslConfiguration() const;
    // Makes that the process's default configuration, as the desktop program's requests use it.
    void trustGlobally() const;
    QByteArray caCertificatePem() const;
    QString caFile() const;

    QList<Post> posts() const;
    // "GET /path?query" lines, oldest first.
    QStringList requests() const;
    void clearLog();

private:
    bool makeCertificates(QString* error);
    void writeRoutes();

    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
    QMap<QString, Route> routes_;
};
