/*
 * Runs a local HTTPS server for network tests: openssl makes a test CA and a server certificate in
 * a temporary folder, and a python3 script serves from it. The two sides share state only through
 * files: routes.json and the bodies folder describe responses, while the script appends
 * requests.log and stores each POST body and content type under posts. The port comes from the
 * script's first output line, so url needs a successful start. setRoute works at any time because
 * each request rereads routes.json.
 */
#include "support/HttpsTestServer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QStandardPaths>

namespace {

// Routes match the path without its query. A content_length of -2 sends the body's real length,
// and other negatives send no Content-Length. A stall_after of 0 or more writes that many bytes
// and then sleeps an hour, so the client sees a stalled transfer. The POST counter and its
// numbered files are handled under a lock, so concurrent posts never share a number.
const char* const kServerScript = R"PY(
import http.server, json, os, ssl, sys, threading, time

root, cert, key = sys.argv[1:4]
lock = threading.Lock()
posts = [0]

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.serve()

    def do_POST(self):
        data = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with lock:
            posts[0] += 1
            n = posts[0]
            with open(os.path.join(root, "posts", "%04d.body" % n), "wb") as f:
                f.write(data)
            with open(os.path.join(root, "posts", "%04d.ctype" % n), "w") as f:
                f.write(self.headers.get("Content-Type", ""))
        self.serve()

    def serve(self):
        with lock:
            with open(os.path.join(root, "requests.log"), "a") as f:
                f.write(self.command + " " + self.path + "\n")
            with open(os.path.join(root, "routes.json")) as f:
                routes = json.load(f)
        route = routes.get(self.path.split("?")[0])
        if route is None:
            self.send_error(404)
            return
        if route["delay_ms"]:
            time.sleep(route["delay_ms"] / 1000.0)
        with open(os.path.join(root, route["body_file"]), "rb") as f:
            body = f.read()
        self.send_response(route["status"], route["reason"] or None)
        for k, v in route["headers"].items():
            self.send_header(k, v)
        length = route["content_length"]
        if length == -2:
            length = len(body)
        if length >= 0:
            self.send_header("Content-Length", str(length))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        if route["stall_after"] >= 0:
            self.wfile.write(body[:route["stall_after"]])
            self.wfile.flush()
            time.sleep(3600)
            return
        self.wfile.write(body)

class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

httpd = Server(("127.0.0.1", 0), Handler)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
# The handshake runs in the request's thread, so a client that refuses the certificate
# never holds up the others.
httpd.socket = ctx.wrap_socket(httpd.socket, server_side=True, do_handshake_on_connect=False)
print("PORT %d" % httpd.server_address[1], flush=True)
httpd.serve_forever()
)PY";

// Waits up to 60 s; a crash, time-out or non-zero exit fills error with the arguments, Qt's error
// text and openssl's stderr.
bool runOpenssl(const QString& folder, const QStringList& args, QString* error) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("openssl %1 failed: %2 %3")
                     .arg(args.join(u' '), p.errorString(), QString::fromLocal8Bit(p.readAllStandardError()));
        return false;
    }
    return true;
}

// True only when the file opened, was truncated and took every byte.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

HttpsTestServer::HttpsTestServer() = default;

HttpsTestServer::~HttpsTestServer() {
    stop();
}

bool HttpsTestServer::makeCertificates(QString* error) {
    const QString d = dir_.path();
    if (!writeFile(d + "/server.ext", "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                      "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n"))
        return false;
    // Runs in order and stops at the first failure: CA key and self-signed CA, then server key and
    // request, then the request signed by the CA for two days.
    return runOpenssl(d,
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                       "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Lumi Vault Test CA",
                       "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                       "keyUsage=critical,keyCertSign,cRLSign"},
                      error) &&
           runOpenssl(d,
                      {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                       "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
                      error) &&
           runOpenssl(d,
                      {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                       "-out", "server.pem", "-days", "2", "-extfile", "server.ext"},
                      error);
}

bool HttpsTestServer::start(QString* error) {
    if (!dir_.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    if (!makeCertificates(error)) return false;
    const QString d = dir_.path();
    QDir(d).mkpath(QStringLiteral("posts"));
    QDir(d).mkpath(QStringLiteral("bodies"));
    // routes.json must exist before the server runs, since every request opens it; with no routes
    // set, every path answers 404.
    writeRoutes();
    writeFile(d + "/server.py", kServerScript);
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        *error = QStringLiteral("python3 not found");
        return false;
    }
    // Only stderr is forwarded, so stdout stays free for the port line.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(python, {d + "/server.py", d, d + "/server.pem", d + "/server.key"});
    if (!process_.waitForStarted(30000)) {
        *error = QStringLiteral("python3 did not start: ") + process_.errorString();
        return false;
    }
    QByteArray line;
    // The line may arrive in pieces, so output is gathered until a newline; 30 s of silence counts
    // as failure and stops the process.
    while (!line.contains('\n')) {
        if (!process_.waitForReadyRead(30000)) {
            *error = QStringLiteral("the test server did not report its port");
            stop();
            return false;
        }
        line += process_.readAllStandardOutput();
    }
    if (!line.startsWith("PORT ")) {
        *error = QStringLiteral("unexpected server output: ") + QString::fromLatin1(line);
        stop();
        return false;
    }
    // The script binds port 0 so the system picks a free one; "PORT 43211" gives 43211, and a port
    // that parses as zero makes start fail.
    port_ = quint16(line.mid(5).trimmed().toUInt());
    return port_ != 0;
}

void HttpsTestServer::stop() {
    // Doing nothing for a process that never started or has ended lets the destructor call this
    // unconditionally.
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

QString HttpsTestServer::url(const QString& path) const {
    return QStringLiteral("https://127.0.0.1:%1%2").arg(port_).arg(path);
}

void HttpsTestServer::setRoute(const QString& path, const Route& route) {
    routes_[path] = route;
    writeRoutes();
}

void HttpsTestServer::writeRoutes() {
    QJsonObject all;
    int n = 0;
    // Body files are renumbered from 1 on every write, in the map's key order, and the JSON names
    // each route's file, so names and contents stay in step.
    for (auto it = routes_.cbegin(); it != routes_.cend(); ++it) {
        const Route& r = it.value();
        const QString bodyFile = QStringLiteral("bodies/%1.bin").arg(++n);
        writeFile(dir_.path() + u'/' + bodyFile, r.body);
        QJsonObject headers;
        for (auto h = r.headers.cbegin(); h != r.headers.cend(); ++h)
            headers.insert(QString::fromLatin1(h.key()), QString::fromLatin1(h.value()));
        all.insert(it.key(), QJsonObject{{"status", r.status},
                                         {"reason", QString::fromLatin1(r.reason)},
                                         {"body_file", bodyFile},
                                         {"headers", headers},
                                         {"delay_ms", r.delayMs},
                                         {"content_length", double(r.contentLength)},
                                         {"stall_after", double(r.stallAfter)}});
    }
    // Written whole and renamed, so a request never reads half a file.
    writeFile(dir_.path() + "/routes.json.tmp", QJsonDocument(all).toJson());
    // Removed first because QFile::rename does not replace an existing target.
    QFile::remove(dir_.path() + "/routes.json");
    QFile::rename(dir_.path() + "/routes.json.tmp", dir_.path() + "/routes.json");
}

QByteArray HttpsTestServer::caCertificatePem() const {
    QFile f(caFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString HttpsTestServer::caFile() const {
    return dir_.path() + "/ca.pem";
}

QSslConfiguration HttpsTestServer::sslConfiguration() const {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Adds the test CA to the default trust list rather than replacing it.
    config.addCaCertificates(QSslCertificate::fromData(caCertificatePem(), QSsl::Pem));
    return config;
}

void HttpsTestServer::trustGlobally() const {
    // Changes the process-wide default, so every later TLS connection in the run trusts the test
    // CA.
    QSslConfiguration::setDefaultConfiguration(sslConfiguration());
}

QList<HttpsTestServer::Post> HttpsTestServer::posts() const {
    QList<Post> out;
    const QDir d(dir_.path() + "/posts");
    // Name order is arrival order because the script zero-pads the counter to four digits; a post
    // missing either file is skipped.
    for (const QString& name : d.entryList({"*.body"}, QDir::Files, QDir::Name)) {
        QFile body(d.filePath(name));
        QFile type(d.filePath(QString(name).replace(".body", ".ctype")));
        if (body.open(QIODevice::ReadOnly) && type.open(QIODevice::ReadOnly)) out << Post{type.readAll(), body.readAll()};
    }
    return out;
}

QStringList HttpsTestServer::requests() const {
    QFile f(dir_.path() + "/requests.log");
    if (!f.open(QIODevice::ReadOnly)) return {};
    // One entry per request as "METHOD path", query included.
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void HttpsTestServer::clearLog() {
    // The script's POST counter is not reset, so later posts continue the numbering.
    QFile::remove(dir_.path() + "/requests.log");
    QDir d(dir_.path() + "/posts");
    for (const QString& name : d.entryList(QDir::Files))
        d.remove(name);
}
