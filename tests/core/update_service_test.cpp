// Version text, the update reply rules, and every update and feedback request against a real
// HTTPS server on 127.0.0.1 (test CA made by openssl, trusted through the SSL configuration).
#include <sodium.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "settings/StartupFiles.h"
#include "support/HttpsTestServer.h"
#include "support/TestSupport.h"
#include "update/BuildInfo.h"
#include "update/Feedback.h"
#include "update/HttpsRequest.h"
#include "update/InstallerDownload.h"
#include "update/UpdateCheck.h"
#include "update/UpdateReply.h"

using Route = HttpsTestServer::Route;
// Registering Route as a metatype lets it be a QTest data column, as in addColumn<Route> and
// QFETCH(Route, ...).
Q_DECLARE_METATYPE(HttpsTestServer::Route)

namespace {

// Compresses with windowBits 16 + MAX_WBITS, which makes zlib write a gzip header and trailer
// instead of a zlib wrapper, at the best compression level.
QByteArray gzipOf(const QByteArray& plain) {
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The output buffer is deflateBound plus 64 spare bytes, so a single Z_FINISH call can write
    // the whole stream; it is then cut to total_out.
    QByteArray out(int(deflateBound(&zs, uLong(plain.size()))) + 64, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
    zs.avail_in = uInt(plain.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(int(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// The eight-byte prefix some servers put before a plain zlib stream.
QByteArray prefixedZlibOf(const QByteArray& plain) {
    return QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8) + qCompress(plain).mid(4); // qCompress: size + zlib
}

// Runs one HttpsRequest to completion from the test's point of view: sets the body limit, timeout
// and optional SSL configuration, keeps the result from finished and spins the event loop for up
// to 60 s; without an answer the returned result carries an error text instead.
HttpsResult fetch(const QString& url, qint64 limit = HttpsRequest::kDefaultBodyLimit, int timeoutMs = 30000,
                  const QSslConfiguration* ssl = nullptr) {
    HttpsRequest request;
    request.setBodyLimit(limit);
    request.setTimeout(timeoutMs);
    // A null ssl leaves the request's own SSL configuration in place.
    if (ssl) request.setSslConfiguration(*ssl);
    HttpsResult got;
    bool done = false;
    QObject::connect(&request, &HttpsRequest::finished, [&](const HttpsResult& r) {
        got = r;
        done = true;
    });
    request.get(QUrl(url));
    // The 60 s outer wait is longer than the 30 s default request timeout, so normally the
    // request's own timeout reports first.
    if (!QTest::qWaitFor([&] { return done; }, 60000)) got.error = QStringLiteral("no answer from the request");
    return got;
}

// An Ed25519 key pair from libsodium: 32-byte public key and 64-byte secret key.
struct KeyPair {
    QByteArray publicKey, secretKey;
};

// Each call makes a fresh random pair, so a second call gives a key that cannot verify the first
// one's signatures.
KeyPair makeKeys() {
    KeyPair k;
    k.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    k.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(k.publicKey.data()),
                        reinterpret_cast<unsigned char*>(k.secretKey.data()));
    return k;
}

// Returns a detached 64-byte Ed25519 signature of message; the length out-parameter is null
// because that size is fixed.
QByteArray sign(const QByteArray& message, const QByteArray& secretKey) {
    QByteArray sig(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()), message.size(),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return sig;
}

// Name and value of each part of a multipart/form-data body, in order.
QList<QPair<QString, QByteArray>> multipartFields(const HttpsTestServer::Post& post) {
    QList<QPair<QString, QByteArray>> out;
    const QRegularExpression b(QStringLiteral("boundary=\"?([^\";]+)\"?"));
    const auto m = b.match(QString::fromLatin1(post.contentType));
    if (!m.hasMatch()) return out;
    const QByteArray delimiter = "--" + m.captured(1).toLatin1();
    qsizetype at = post.body.indexOf(delimiter);
    while (at >= 0) {
        const qsizetype start = at + delimiter.size();
        if (post.body.mid(start, 2) == "--") break;
        const qsizetype next = post.body.indexOf(delimiter, start);
        if (next < 0) break;
        QByteArray part = post.body.mid(start + 2, next - start - 2 - 2); // CR LF after the delimiter and before the next
        const qsizetype headerEnd = part.indexOf("\r\n\r\n");
        const QByteArray headers = part.left(headerEnd);
        const auto nm = QRegularExpression(QStringLiteral("name=\"([^\"]*)\"")).match(QString::fromLatin1(headers));
        out << qMakePair(nm.captured(1), part.mid(headerEnd + 4));
        at = next;
    }
    return out;
}

// Hidden and system entries are listed too, so a leftover dot-file left by a failed download would
// still be seen.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class UpdateServiceTest : public QObject {
    Q_OBJECT
    HttpsTestServer server;

private slots:
    void initTestCase() {
        QString error;
        // A server that cannot start fails here with its own error text.
        QVERIFY2(server.start(&error), qPrintable(error));
        server.trustGlobally();
    }
    void cleanupTestCase() { server.stop(); }

    // ---- version text ---------------------------------------------------------------------
    void versionText_data() {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("buildNumber");
        // An empty or non-numeric build number gives "debug build:0", whose build number reads
        // back as 0.
        QTest::newRow("release") << "3.1.0" << "412" << "3.1.0 build:412" << 412;
        QTest::newRow("no build number") << "3.1.0" << "" << "debug build:0" << 0;
        QTest::newRow("not a number") << "3.1.0" << "dev" << "debug build:0" << 0;
    }
    void versionText() {
        QFETCH(QString, project);
        QFETCH(QString, build);
        QFETCH(QString, text);
        QFETCH(int, buildNumber);
        QCOMPARE(BuildInfo::VersionTextFrom(project, build), text);
        QCOMPARE(BuildInfo::BuildNumberOf(text), buildNumber);
    }
    void buildNumberOf_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        // Blanks around the text and after "build:" are tolerated; a non-digit right after
        // "build:" gives 0, as does missing or empty text.
        QTest::newRow("blanks") << " 3.1.0 build: 415 " << 415;
        QTest::newRow("no build") << "3.1.0" << 0;
        QTest::newRow("garbage") << "3.1.0 build:x12" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void buildNumberOf() {
        QFETCH(QString, text);
        QFETCH(int, number);
        QCOMPARE(BuildInfo::BuildNumberOf(text), number);
    }
    // Both executables print the version text the build embeds (no display needed).
    void versionSwitch() {
        for (const QString& program : {TestSupport::CliPath(), TestSupport::BinPath()}) {
            QVERIFY2(!program.isEmpty(), "LUMIVAULT_CLI / LUMIVAULT_BIN not set (run through ctest)");
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // Without these variables the executables must print their version with no display.
            env.remove("DISPLAY");
            env.remove("QT_QPA_PLATFORM");
            p.setProcessEnvironment(env);
            p.start(program, {"--version"});
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), 0);
            // Output is trimmed so a trailing newline does not matter; each executable must print
            // the same text this test build embeds.
            QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), BuildInfo::GetVersionText());
        }
    }
    void installationReport() {
        const QString s = BuildInfo::InstallationReportFrom("3.1.0 build:412", "Debian GNU/Linux 12 (bookworm)", "x86_64");
        // The three items are joined with ';' and the whole report is percent-encoded: blank %20,
        // ':' %3A, ';' %3B, '/' %2F, brackets %28 and %29.
        QCOMPARE(s, QStringLiteral("3.1.0%20build%3A412%3BDebian%20GNU%2FLinux%2012%20%28bookworm%29%3Bx86_64"));
        QCOMPARE(QUrl::fromPercentEncoding(s.toLatin1()), QStringLiteral("3.1.0 build:412;Debian GNU/Linux 12 (bookworm);x86_64"));
        // An item cannot add a field of its own.
        QCOMPARE(QUrl::fromPercentEncoding(BuildInfo::InstallationReportFrom("1", "a;b", "c").toLatin1()), QStringLiteral("1;a,b;c"));
        // The real report is fully encoded: it carries no raw blank.
        QVERIFY(!BuildInfo::InstallationReport().contains(u' '));
    }
    void publicKeyOption() {
        const KeyPair k = makeKeys();
        // Only base64 of exactly 32 bytes is accepted; 31 bytes, text that is not base64 and the
        // empty string all give an empty key.
        QCOMPARE(BuildInfo::ParsePublicKey(QString::fromLatin1(k.publicKey.toBase64())), k.publicKey);
        QVERIFY(BuildInfo::ParsePublicKey(QString::fromLatin1(k.publicKey.left(31).toBase64())).isEmpty());
        QVERIFY(BuildInfo::ParsePublicKey("not base64!").isEmpty());
        QVERIFY(BuildInfo::ParsePublicKey("").isEmpty());
    }

    // ---- reply rules ----------------------------------------------------------------------
    void parseReply() {
        // Text before the first section is ignored; sections are bracketed headers each followed
        // by their lines.
        const QString text = "junk before\r\n[latest version]\r\n3.1.0 build:412\r\n[size]\r\n12,345,678\r\n"
                             "[url]\r\nhttps://example.org/a/setup.bin\r\nhttps://example.org/second\r\n"
                             "[release notes]\r\nline one\r\n\r\nline two\r\n";
        QVERIFY(UpdateReply::IsAnswer(text));
        const UpdateReply r = UpdateReply::Parse(text);
        QCOMPARE(r.latestVersion, QStringLiteral("3.1.0 build:412"));
        QCOMPARE(r.size, 12345678);
        QCOMPARE(r.url, QStringLiteral("https://example.org/a/setup.bin")); // the first line only
        // The size "12,345,678" loses its separators, and the blank line inside the release notes
        // is dropped.
        QCOMPARE(r.releaseNotes, QStringLiteral("line one\r\nline two"));
        // LF-only replies read the same.
        QCOMPARE(UpdateReply::Parse(QString(text).replace("\r\n", "\n")).url, r.url);
        // "[latest]" is not the "[latest version]" header, so this is not an answer.
        QVERIFY(!UpdateReply::IsAnswer("[latest]\n1.0 build:3"));
    }
    void installerSize_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        // 12,345,678 / 1,048,576 ≈ 11.77 MB; 1,048,575 bytes is just under 1 MB and shown as 1,024
        // KB; a size without digits parses to -1 and one too long for qint64 to 0, both shown as 0
        // KB; the German locale swaps ',' and '.'.
        QTest::newRow("MB") << "12,345,678" << qint64(12345678) << "11.77 MB" << "11,77 MB";
        QTest::newRow("just under 1 MB") << "1,048,575" << qint64(1048575) << "1,024 KB" << "1.024 KB";
        QTest::newRow("exactly 1 MB") << "1048576" << qint64(1048576) << "1.00 MB" << "1,00 MB";
        QTest::newRow("no digit") << "unknown" << qint64(-1) << "0 KB" << "0 KB";
        QTest::newRow("too long") << "99999999999999999999999" << qint64(0) << "0 KB" << "0 KB";
    }
    void installerSize() {
        QFETCH(QString, text);
        QFETCH(qint64, bytes);
        QFETCH(QString, english);
        QFETCH(QString, german);
        QCOMPARE(ParseInstallerSize(text), bytes);
        QCOMPARE(FormatInstallerSize(bytes, QLocale(QLocale::English, QLocale::UnitedStates)), english);
        QCOMPARE(FormatInstallerSize(bytes, QLocale(QLocale::German, QLocale::Germany)), german);
    }
    void verdicts_data() {
        QTest::addColumn<QString>("mine");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<int>("verdict");
        // Verdicts follow the build numbers: a published 412 against 411 is new and against 415 is
        // a pre-release; a latest text without a build number counts as 0, so a pre-release; a
        // debug build 0 sees 1 as new.
        QTest::newRow("equal") << "3.1.0 build:412" << "3.1.0 build:412" << int(UpdateVerdict::UpToDate);
        QTest::newRow("newer published") << "3.1.0 build:411" << "3.1.0 build:412" << int(UpdateVerdict::NewVersion);
        QTest::newRow("older published") << "3.1.0 build:415" << "3.1.0 build:412" << int(UpdateVerdict::PreRelease);
        QTest::newRow("unreadable latest") << "3.1.0 build:1" << "3.1.0" << int(UpdateVerdict::PreRelease);
        QTest::newRow("debug build") << "debug build:0" << "0.0.1 build:1" << int(UpdateVerdict::NewVersion);
    }
    void verdicts() {
        QFETCH(QString, mine);
        QFETCH(QString, latest);
        QFETCH(int, verdict);
        QCOMPARE(int(CompareBuilds(mine, latest)), verdict);
    }
    void releaseNotesHeight() {
        // The height grows with the line count but is limited: ten lines give 120 and three give
        // 51; empty notes take no height.
        QCOMPARE(ReleaseNotesHeight(QStringList(10, "note").join("\r\n")), 120);
        QCOMPARE(ReleaseNotesHeight("a\r\nb\r\nc"), 51);
        QCOMPARE(ReleaseNotesHeight(""), 0);
    }
    void checkRequestUrl() {
        // The build text is percent-encoded into a "build" parameter; an existing query is kept
        // and joined with '&', and a third argument is added as "s".
        QCOMPARE(CheckRequestUrl("https://h/check", "3.1.0 build:412"), QStringLiteral("https://h/check?build=3.1.0%20build%3A412"));
        QCOMPARE(CheckRequestUrl("https://h/check?app=lv", "debug build:0", "R"),
                 QStringLiteral("https://h/check?app=lv&build=debug%20build%3A0&s=R"));
    }
    void safeInstallerName_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        // The name is the last path segment of the address: the query is dropped, encoded "..",
        // "/" and "\" cannot climb out, ';', ':' and non-ASCII characters are removed, a name that
        // ends up empty or only dots becomes "installer", and long names are cut to 50 characters,
        // here losing ".run".
        QTest::newRow("plain") << "https://h/d/lumivault-3.1.0.run" << "lumivault-3.1.0.run";
        QTest::newRow("query ignored") << "https://h/d/setup.bin?token=1/2" << "setup.bin";
        QTest::newRow("climbing") << "https://h/d/../../x" << "x";
        QTest::newRow("encoded climbing") << "https://h/d/%2e%2e%2f%2e%2e%2fx" << "x";
        QTest::newRow("semicolon") << "https://h/d/a;b" << "ab";
        QTest::newRow("empty") << "https://h/d/" << "installer";
        QTest::newRow("dots") << "https://h/d/%2e%2e" << "installer";
        QTest::newRow("backslash and colon") << "https://h/d/C:%5Cwin%5Cx.exe" << "Cwinx.exe";
        QTest::newRow("non-ASCII") << "https://h/d/cl%C3%ADp.avi.mp4" << "clp.avi.mp4";
        QTest::newRow("long") << "https://h/d/" + QString(60, u'a') + ".run" << QString(50, u'a');
    }
    void safeInstallerName() {
        QFETCH(QString, url);
        QFETCH(QString, name);
        QCOMPARE(SafeInstallerName(url), name);
    }

    // ---- requests against the local server ---------------------------------------------------
    void requests_data() {
        // Each row gives the server's reply, whether the request must succeed, the body it must
        // return and a piece of its error text.
        QTest::addColumn<Route>("route");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error"); // a part of the error text
        const QByteArray answer = "[latest version]\r\n3.1.0 build:412\r\n";
        QTest::newRow("plain") << Route{.body = answer} << true << answer << "";
        // A gzip body is inflated even when no Content-Encoding header announces it.
        QTest::newRow("gzip") << Route{.body = gzipOf(answer)} << true << answer << "";
        QTest::newRow("gzip with content encoding")
            << Route{.body = gzipOf(answer), .headers = {{"Content-Encoding", "gzip"}}} << true << answer << "";
        QTest::newRow("prefixed zlib") << Route{.body = prefixedZlibOf(answer)} << true << answer << "";
        QTest::newRow("damaged gzip") << Route{.body = gzipOf(answer).left(12)} << false << QByteArray()
                                      << "could not be decompressed";
        // 2 MiB of one byte compresses to very little but inflates past the body limit, which the
        // 1 MiB row shows is at least 1 MiB.
        QTest::newRow("gzip inflating past the cap")
            << Route{.body = gzipOf(QByteArray(2 * 1024 * 1024, 'x'))} << false << QByteArray() << "inflates to more";
        // Both 300 and 404 are failures that carry the status in the error text.
        QTest::newRow("300") << Route{.status = 300, .body = answer} << false << QByteArray() << "answered 300";
        QTest::newRow("404") << Route{.status = 404, .body = answer} << false << QByteArray() << "answered 404";
        QTest::newRow("10 MiB announced") << Route{.body = QByteArray(10 * 1024 * 1024, 'a')} << false << QByteArray()
                                          << "larger than";
        // The 10 MiB body is refused whether or not a Content-Length announces it.
        QTest::newRow("10 MiB unannounced")
            << Route{.body = QByteArray(10 * 1024 * 1024, 'a'), .contentLength = -1} << false << QByteArray()
            << "larger than";
        QTest::newRow("1 MiB exactly") << Route{.body = QByteArray(1024 * 1024, 'a')} << true
                                       << QByteArray(1024 * 1024, 'a') << "";
    }
    void requests() {
        QFETCH(Route, route);
        QFETCH(bool, ok);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        server.setRoute("/r", route);
        const HttpsResult r = fetch(server.url("/r"));
        QVERIFY2(r.ok == ok, qPrintable(r.error));
        QCOMPARE(r.body, body);
        if (!ok) QVERIFY2(r.error.contains(error), qPrintable(r.error));
    }
    void slowServerTimesOut() {
        // The server waits 20 s and the request gives up after 500 ms, reporting timedOut; the
        // default timeout is 90 s.
        server.setRoute("/slow", Route{.body = "[latest version]", .delayMs = 20000});
        const HttpsResult r = fetch(server.url("/slow"), HttpsRequest::kDefaultBodyLimit, 500);
        QVERIFY(!r.ok);
        QVERIFY(r.timedOut);
        QVERIFY2(r.error.contains("did not answer"), qPrintable(r.error));
        QCOMPARE(HttpsRequest::kDefaultTimeoutMs, 90000);
    }
    void plainHttpRefused() {
        server.setRoute("/r", Route{.body = "[latest version]"});
        server.clearLog();
        // The same server over plain http is refused before connecting, so the server's log stays
        // empty.
        const HttpsResult r = fetch(QStringLiteral("http://127.0.0.1:%1/r").arg(server.port()));
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains("Only https://"), qPrintable(r.error));
        QVERIFY(server.requests().isEmpty()); // nothing was sent, not even a downgrade attempt
    }
    void redirectToPlainHttpRefused() {
        // The 302 points at a plain http address on the same server; the request fails with an
        // empty body instead of following it.
        server.setRoute("/moved", Route{.status = 302,
                                        .headers = {{"Location", QStringLiteral("http://127.0.0.1:%1/r").arg(server.port()).toLatin1()}}});
        const HttpsResult r = fetch(server.url("/moved"));
        QVERIFY(!r.ok);
        QVERIFY(r.body.isEmpty());
    }
    // Without the test CA the server's certificate is not trusted: verification is on.
    void untrustedCertificateFails() {
        server.setRoute("/r", Route{.body = "[latest version]"});
        // A configuration holding only the system CAs leaves out the test CA, so verifying the
        // server's certificate fails.
        QSslConfiguration plain = QSslConfiguration::defaultConfiguration();
        plain.setCaCertificates(QSslConfiguration::systemCaCertificates());
        const HttpsResult r = fetch(server.url("/r"), HttpsRequest::kDefaultBodyLimit, 30000, &plain);
        QVERIFY(!r.ok);
        QVERIFY(r.body.isEmpty());
        QVERIFY(!r.error.isEmpty());
        // The same request with the CA trusted succeeds.
        const QSslConfiguration trusted = server.sslConfiguration();
        QVERIFY(fetch(server.url("/r"), HttpsRequest::kDefaultBodyLimit, 30000, &trusted).ok);
    }

    // ---- the check with its attempts ------------------------------------------------------
    void checkAttempts() {
        // A body without "[latest version]" is not an answer, so each attempt fails and
        // setAttempts(4, 10) yields exactly four requests in the log.
        server.setRoute("/check", Route{.body = "no version here"});
        server.clearLog();
        UpdateCheck check;
        check.setAttempts(4, 10);
        UpdateCheck::Result got;
        bool done = false;
        connect(&check, &UpdateCheck::finished, [&](const UpdateCheck::Result& r) {
            got = r;
            done = true;
        });
        check.start(CheckRequestUrl(server.url("/check"), "3.1.0 build:412"));
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QVERIFY(!got.answered);
        QVERIFY(!got.errorDetail.isEmpty());
        const QStringList lines = server.requests();
        QCOMPARE(lines.size(), 4);
        // The logged request line shows the build sent percent-encoded in the query.
        QCOMPARE(lines.first(), QStringLiteral("GET /check?build=3.1.0%20build%3A412"));

        // An answer stops the attempts at once.
        server.setRoute("/check", Route{.body = "[latest version]\n3.1.0 build:412\n"});
        server.clearLog();
        done = false;
        check.start(CheckRequestUrl(server.url("/check"), "3.1.0 build:412"));
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QVERIFY(got.answered);
        QVERIFY(got.errorDetail.isEmpty());
        // The first attempt got an answer, so only one request was made.
        QCOMPARE(server.requests().size(), 1);

        // A failing server: the response is "error: " + why.
        server.setRoute("/check", Route{.status = 500});
        done = false;
        check.start(server.url("/check"));
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QVERIFY(got.response.startsWith("error: The server answered 500"));
        // "error: " is 7 characters, so mid(7) leaves the detail alone.
        QCOMPARE(got.errorDetail, got.response.mid(7));
    }
    void backgroundCheck_data() {
        QTest::addColumn<QString>("latest");
        QTest::addColumn<bool>("closing");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("requestsMade");
        // Only a newer build (413 against 412) is reported; when the closing callback returns true
        // no request is made at all; every request carries the installation report as "s".
        QTest::newRow("newer build") << "3.1.0 build:413" << false << true << 1;
        QTest::newRow("same build") << "3.1.0 build:412" << false << false << 1;
        QTest::newRow("older build") << "3.1.0 build:400" << false << false << 1;
        QTest::newRow("program closing") << "3.1.0 build:413" << true << false << 0;
    }
    void backgroundCheck() {
        QFETCH(QString, latest);
        QFETCH(bool, closing);
        QFETCH(bool, shown);
        QFETCH(int, requestsMade);
        server.setRoute("/check", Route{.body = "[latest version]\n" + latest.toUtf8() + "\n[url]\nhttps://h/x.run\n"});
        server.clearLog();
        BackgroundUpdateCheck check(CheckRequestUrl(server.url("/check"), "3.1.0 build:412", BuildInfo::InstallationReport()),
                                    "3.1.0 build:412", [closing] { return closing; });
        QStringList found;
        bool done = false;
        connect(&check, &BackgroundUpdateCheck::newerBuildFound, [&](const QString& r) { found << r; });
        connect(&check, &BackgroundUpdateCheck::done, [&] { done = true; });
        check.start(0);
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QCOMPARE(found.size(), shown ? 1 : 0);
        if (shown) QVERIFY(found.first().contains(latest));
        QCOMPARE(server.requests().size(), requestsMade);
        if (requestsMade) QVERIFY(server.requests().first().contains("&s=" + BuildInfo::InstallationReport()));
    }
    // A background check that gets no answer stays silent (one retry, then nothing).
    void backgroundCheckSilentOnFailure() {
        server.setRoute("/check", Route{.status = 503});
        server.clearLog();
        // A null closing callback is accepted; two attempts against a 503 make two requests and
        // end without newerBuildFound.
        BackgroundUpdateCheck check(server.url("/check"), "3.1.0 build:1", nullptr);
        check.check().setAttempts(2, 10);
        bool found = false, done = false;
        connect(&check, &BackgroundUpdateCheck::newerBuildFound, [&] { found = true; });
        connect(&check, &BackgroundUpdateCheck::done, [&] { done = true; });
        check.start(0);
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QVERIFY(!found);
        QCOMPARE(server.requests().size(), 2);
    }

    // ---- downloads --------------------------------------------------------------------------
    void download_data() {
        QTest::addColumn<QString>("path");       // the download address's path
        QTest::addColumn<QString>("signature");  // good, wrong, missing, garbage, base64
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<qint64>("extra");       // bytes the server sends past the signed body
        QTest::addColumn<QString>("keptName");   // empty: nothing may be kept
        QTest::addColumn<QString>("error");
        QTest::newRow("good") << "/d/lumivault-setup.run" << "good" << qint64(200000) << qint64(0)
                              << "lumivault-setup.run" << "";
        QTest::newRow("base64 signature") << "/d/setup.run" << "base64" << qint64(200000) << qint64(0) << "setup.run" << "";
        QTest::newRow("no size announced") << "/d/setup.run" << "good" << qint64(-1) << qint64(0) << "setup.run" << "";
        QTest::newRow("wrong signature") << "/d/setup.run" << "wrong" << qint64(200000) << qint64(0) << ""
                                         << "not signed by the publisher";
        QTest::newRow("signature of other bytes") << "/d/setup.run" << "other" << qint64(200000) << qint64(0) << ""
                                                  << "not signed by the publisher";
        QTest::newRow("missing signature") << "/d/setup.run" << "missing" << qint64(200000) << qint64(0) << ""
                                           << "could not be fetched";
        QTest::newRow("garbage signature") << "/d/setup.run" << "garbage" << qint64(200000) << qint64(0) << ""
                                           << "not an Ed25519 signature";
        QTest::newRow("longer than announced") << "/d/setup.run" << "good" << qint64(200000) << qint64(5000) << ""
                                               << "larger than";
        QTest::newRow("climbing name") << "/d/../../x" << "good" << qint64(200000) << qint64(0) << "x" << "";
        QTest::newRow("semicolon name") << "/d/a;b" << "good" << qint64(200000) << qint64(0) << "ab" << "";
        QTest::newRow("empty name") << "/d/" << "good" << qint64(200000) << qint64(0) << "installer" << "";
    }
    void download() {
        QFETCH(QString, path);
        QFETCH(QString, signature);
        QFETCH(qint64, announced);
        QFETCH(qint64, extra);
        QFETCH(QString, keptName);
        QFETCH(QString, error);
        const KeyPair keys = makeKeys();
        // Byte i is i × 7, wrapping at 256, which gives the 200000-byte payload varied content.
        QByteArray payload(200000, Qt::Uninitialized);
        for (int i = 0; i < payload.size(); ++i)
            payload[i] = char(i * 7);
        // The good signature covers exactly what the server sends, payload plus the extra bytes,
        // so the "longer than announced" row fails on size and not on its signature.
        QByteArray sig = sign(payload + QByteArray(extra, 'z'), keys.secretKey);
        // "wrong" signs with a fresh key pair and "other" signs different bytes; "base64" sends
        // the signature as text with a newline; "garbage" is not an Ed25519 signature.
        if (signature == "wrong") sig = sign(payload, makeKeys().secretKey);
        if (signature == "other") sig = sign(payload + "x", keys.secretKey);
        if (signature == "base64") sig = sig.toBase64() + "\n";
        if (signature == "garbage") sig = "not a signature";
        // "/d/../../x" may reach the server as written or resolved to "/x": serve both.
        const QUrl address(server.url(path));
        // Each served path gets the installer and, next to it with ".sig" added, its signature or
        // a 404.
        for (const QString& served : {address.path(QUrl::FullyEncoded),
                                      address.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded)}) {
            server.setRoute(served, Route{.body = payload + QByteArray(extra, 'z')});
            server.setRoute(served + ".sig", signature == "missing" ? Route{.status = 404} : Route{.body = sig});
        }

        QTemporaryDir settings;
        const QString downloads = settings.path() + "/downloads/";
        const QString marker = settings.path() + "/" + StartupFiles::UpdateMarkerName();
        // Takes the downloads folder, the marker file and the publisher's public key.
        InstallerDownload download(downloads, marker, keys.publicKey);
        InstallerDownload::Outcome got;
        bool done = false;
        qint64 lastReceived = 0;
        connect(&download, &InstallerDownload::progress, [&](qint64 received, qint64) { lastReceived = received; });
        connect(&download, &InstallerDownload::finished, [&](const InstallerDownload::Outcome& o) {
            got = o;
            done = true;
        });
        download.start(server.url(path), announced);
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        // A refused download keeps no file, not even a partial one, and writes no marker.
        if (keptName.isEmpty()) {
            QVERIFY(!got.ok);
            QVERIFY2(got.error.contains(error), qPrintable(got.error));
            QCOMPARE(filesIn(downloads), QStringList());
            QVERIFY(!QFile::exists(marker));
            return;
        }
        QVERIFY2(got.ok, qPrintable(got.error));
        // The file is kept under the name made from the address, and it is the only file in the
        // folder.
        QCOMPARE(got.filePath, downloads + keptName);
        QCOMPARE(filesIn(downloads), QStringList{keptName});
        QFile kept(got.filePath);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), payload);
        // The last progress signal reports the whole payload.
        QCOMPARE(lastReceived, payload.size());
        // The marker names it, and the next start's clean-up deletes it.
        QCOMPARE(StartupFiles::CleanUpAfterUpdate(settings.path() + "/", downloads), got.filePath);
        QVERIFY(!QFile::exists(got.filePath));
        QVERIFY(!QFile::exists(marker));
    }
    void downloadReplacesEarlierFile() {
        const KeyPair keys = makeKeys();
        server.setRoute("/d/same.run", Route{.body = "new"});
        server.setRoute("/d/same.run.sig", Route{.body = sign("new", keys.secretKey)});
        QTemporaryDir settings;
        const QString downloads = settings.path() + "/downloads/";
        // A file of the same name already exists; the verified download (3 bytes, "new") replaces
        // its content.
        QDir().mkpath(downloads);
        QFile old(downloads + "same.run");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        InstallerDownload download(downloads, settings.path() + "/marker", keys.publicKey);
        bool done = false;
        InstallerDownload::Outcome got;
        connect(&download, &InstallerDownload::finished, [&](const InstallerDownload::Outcome& o) {
            got = o;
            done = true;
        });
        download.start(server.url("/d/same.run"), 3);
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QVERIFY2(got.ok, qPrintable(got.error));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("new"));
    }
    void downloadCancelled() {
        const KeyPair keys = makeKeys();
        const QByteArray payload(100000, 'p');
        // The server sends 30000 bytes and then stalls, so the download is cancelled while
        // waiting; it reports cancelled and leaves nothing in the folder.
        server.setRoute("/d/stall.run", Route{.body = payload, .stallAfter = 30000});
        server.setRoute("/d/stall.run.sig", Route{.body = sign(payload, keys.secretKey)});
        QTemporaryDir settings;
        const QString downloads = settings.path() + "/downloads/";
        InstallerDownload download(downloads, settings.path() + "/marker", keys.publicKey);
        bool done = false;
        qint64 received = 0;
        InstallerDownload::Outcome got;
        connect(&download, &InstallerDownload::progress, [&](qint64 r, qint64) { received = r; });
        connect(&download, &InstallerDownload::finished, [&](const InstallerDownload::Outcome& o) {
            got = o;
            done = true;
        });
        download.start(server.url("/d/stall.run"), payload.size());
        QTRY_VERIFY_WITH_TIMEOUT(received == 30000, 60000);
        QVERIFY(download.isRunning());
        download.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QVERIFY(got.cancelled);
        QVERIFY(!got.ok);
        QCOMPARE(filesIn(downloads), QStringList());
    }
    void downloadStalledTimesOut() {
        const KeyPair keys = makeKeys();
        const QByteArray payload(100000, 'p');
        server.setRoute("/d/stall.run", Route{.body = payload, .stallAfter = 1000});
        server.setRoute("/d/stall.run.sig", Route{.body = sign(payload, keys.secretKey)});
        QTemporaryDir settings;
        const QString downloads = settings.path() + "/downloads/";
        InstallerDownload download(downloads, settings.path() + "/marker", keys.publicKey);
        // The server stalls after 1000 bytes and the 500 timeout makes the download give up with
        // "stalled" in its error and no file kept.
        download.setTimeout(500);
        bool done = false;
        InstallerDownload::Outcome got;
        connect(&download, &InstallerDownload::finished, [&](const InstallerDownload::Outcome& o) {
            got = o;
            done = true;
        });
        download.start(server.url("/d/stall.run"), payload.size());
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QVERIFY(!got.ok);
        QVERIFY2(got.error.contains("stalled"), qPrintable(got.error));
        QCOMPARE(filesIn(downloads), QStringList());
    }
    void downloadWithoutKeyRefused() {
        server.clearLog();
        QTemporaryDir settings;
        // With an empty publisher key the download is refused before any request reaches the
        // server.
        InstallerDownload download(settings.path() + "/downloads", settings.path() + "/marker", QByteArray());
        bool done = false;
        InstallerDownload::Outcome got;
        connect(&download, &InstallerDownload::finished, [&](const InstallerDownload::Outcome& o) {
            got = o;
            done = true;
        });
        download.start(server.url("/d/setup.run"), 10);
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QVERIFY(!got.ok);
        QVERIFY(got.error.contains("No publisher key"));
        QVERIFY(server.requests().isEmpty());
    }

    // ---- feedback ----------------------------------------------------------------------------
    void feedbackVerdicts_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("verdict");
        // "feedback_ok" in any case means thanks, but "error" alongside it or a leading "Warning"
        // means refused (1); an empty or other reply is unrecognised (2).
        QTest::newRow("ok") << "feedback_ok" << int(Feedback::Verdict::Thanks);
        QTest::newRow("ok in capitals") << "FEEDBACK_OK" << int(Feedback::Verdict::Thanks);
        QTest::newRow("ok and error") << "feedback_ok error" << int(Feedback::Verdict::Refused1);
        QTest::newRow("warning") << "Warning: slow down" << int(Feedback::Verdict::Refused1);
        QTest::newRow("empty") << "" << int(Feedback::Verdict::Unrecognised2);
        QTest::newRow("other") << "thanks" << int(Feedback::Verdict::Unrecognised2);
    }
    void feedbackVerdicts() {
        QFETCH(QString, reply);
        QFETCH(int, verdict);
        QCOMPARE(int(Feedback::Classify(reply)), verdict);
    }
    void feedbackMessages() {
        // Each failure message ends with its verdict's number; thanks has no message.
        QCOMPARE(Feedback::MessageFor(Feedback::Verdict::Refused1),
                 QStringLiteral("An error occured while sending your feedback.\nPlease try again later. (1)"));
        QVERIFY(Feedback::MessageFor(Feedback::Verdict::Unrecognised2).endsWith("(2)"));
        QVERIFY(Feedback::MessageFor(Feedback::Verdict::NotSent3).endsWith("(3)"));
        QVERIFY(Feedback::MessageFor(Feedback::Verdict::Thanks).isEmpty());
        QVERIFY(!Feedback::LoginName().isEmpty());
    }
    void feedbackPost_data() {
        QTest::addColumn<Route>("route");
        QTest::addColumn<QString>("url"); // empty: the server's
        QTest::addColumn<int>("verdict");
        QTest::addColumn<bool>("posted");
        QTest::newRow("thanks") << Route{.body = "FEEDBACK_OK"} << "" << int(Feedback::Verdict::Thanks) << true;
        QTest::newRow("both words") << Route{.body = "feedback_ok, error"} << "" << int(Feedback::Verdict::Refused1) << true;
        QTest::newRow("empty reply") << Route{.body = ""} << "" << int(Feedback::Verdict::Unrecognised2) << true;
        QTest::newRow("gzip reply") << Route{.body = gzipOf("feedback_ok")} << "" << int(Feedback::Verdict::Thanks) << true;
        // A 500 status means not sent (3) even though the body would be thanks, yet the post did
        // reach the server.
        QTest::newRow("server error") << Route{.status = 500, .body = "feedback_ok"} << "" << int(Feedback::Verdict::NotSent3) << true;
        // Over plain http nothing is posted and the verdict is not sent (3).
        QTest::newRow("plain http") << Route{.body = "feedback_ok"} << "http" << int(Feedback::Verdict::NotSent3) << false;
    }
    void feedbackPost() {
        QFETCH(Route, route);
        QFETCH(QString, url);
        QFETCH(int, verdict);
        QFETCH(bool, posted);
        server.setRoute("/feedback", route);
        server.clearLog();
        FeedbackSender sender;
        int got = -1;
        connect(&sender, &FeedbackSender::finished, [&](Feedback::Verdict v, const QString&) { got = int(v); });
        // The arguments fill name, email, comments, username, version and program id; the server
        // must see them in the order below.
        const auto fields = Feedback::BuildFields("Ann \"Q\" Lee", "", "line 1\nline 2; é", "ann", "3.1.0 build:412", "lumivault");
        sender.send(url == "http" ? QStringLiteral("http://127.0.0.1:%1/feedback").arg(server.port()) : server.url("/feedback"), fields);
        QTRY_VERIFY_WITH_TIMEOUT(got >= 0, 60000);
        QCOMPARE(got, verdict);
        const auto posts = server.posts();
        QCOMPARE(posts.size(), posted ? 1 : 0);
        if (!posted) return;
        QVERIFY(posts[0].contentType.startsWith("multipart/form-data"));
        const auto parts = multipartFields(posts[0]);
        // The comment's LF line breaks arrive as CR LF and "é" as its UTF-8 bytes; quotes and the
        // semicolon are kept, and the empty email is still sent.
        const QList<QPair<QString, QByteArray>> expected = {
            {"name", "Ann \"Q\" Lee"},  {"username", "ann"}, {"email", ""}, {"comments", "line 1\r\nline 2; \xc3\xa9"},
            {"version", "3.1.0 build:412"}, {"program_id", "lumivault"}};
        QCOMPARE(parts, expected);
    }
};

#include "update_service_test.moc"
// A core application without a GUI runs the tests, so no display is needed.
QTEST_GUILESS_MAIN(UpdateServiceTest)
