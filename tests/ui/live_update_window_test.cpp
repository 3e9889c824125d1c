// The "Live Update" window against a real HTTPS server on 127.0.0.1: the verdicts, the reply
// rules on screen, the download with its progress and signature check, the install page, and
// the question while a request runs.
#include <sodium.h>

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "settings/StartupFiles.h"
#include "support/HttpsTestServer.h"
#include "support/ScriptedMessages.h"
#include "update/ui/LiveUpdateWindow.h"

using Route = HttpsTestServer::Route;
// Registers Route with Qt's meta-type system so that noAnswer_data can declare a Route column and
// noAnswer can QFETCH it.
Q_DECLARE_METATYPE(HttpsTestServer::Route)

namespace {

// Makes a detached libsodium signature of message with secretKey. The result is always
// crypto_sign_BYTES long, so the signature-length out-parameter is passed as nullptr. The tests
// serve this value as the ".sig" body next to a payload.
QByteArray sign(const QByteArray& message, const QByteArray& secretKey) {
    // Leaving the bytes uninitialised works because crypto_sign_detached writes the whole
    // crypto_sign_BYTES buffer.
    QByteArray sig(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()), message.size(),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return sig;
}

// Looks a label up by object name anywhere under w. If it is missing, the function returns
// "<missing name>" instead of dereferencing null, so a renamed label fails as a readable QCOMPARE
// mismatch rather than a crash.
QString labelText(QWidget* w, const char* name) {
    auto* l = w->findChild<QLabel*>(name);
    return l ? l->text() : QStringLiteral("<missing %1>").arg(name);
}

} // namespace

// All tests share one HTTPS server, one temporary settings folder and one key pair, all made once
// in initTestCase. Each test builds its own windows and destroys them before it ends.
class LiveUpdateWindowTest : public QObject {
    Q_OBJECT
    HttpsTestServer server;
    // The download folder and the update marker both live under this folder. Because it is shared,
    // the download tests check that it holds no files afterwards.
    QTemporaryDir settings;
    // A fresh pair is made on each run. Windows only receive publicKey through hooks; secretKey is
    // used only by sign to produce the served ".sig" bodies.
    QByteArray publicKey, secretKey;
    // Collects every path the window hands to the install hook, so no installer is actually run.
    QStringList installed;

    // Builds the hooks that each window receives, with the service pointed at the server's
    // "/check" route. A 10 ms retry delay keeps the repeated attempts in noAnswer fast. The 20000
    // ms timeout is longer than the 15000 ms delay that closeWhileChecking sets, so that request
    // is still running while the questions are asked.
    LiveUpdateHooks hooks(const QString& version = "3.1.0 build:412") {
        LiveUpdateHooks h;
        h.serviceUrl = server.url("/check");
        h.programName = "Lumi Vault";
        h.versionText = version;
        h.downloadFolder = settings.path() + "/downloads/";
        // The marker takes the name StartupFiles uses, so StartupFiles::CleanUpAfterUpdate can
        // later find the download it records.
        h.markerPath = settings.path() + "/" + StartupFiles::UpdateMarkerName();
        h.publicKey = publicKey;
        // Captures this, so the hook must not be called after the test object is gone. Every test
        // destroys its windows first.
        h.install = [this](const QString& f) { installed << f; };
        h.retryDelayMs = 10;
        h.timeoutMs = 20000;
        return h;
    }

    // Opens a window on the server's reply and waits for its verdict.
    QPointer<LiveUpdateWindow> openOn(const QByteArray& reply, const QString& version = "3.1.0 build:412") {
        // Each call replaces the "/check" route, so the window reads exactly this reply.
        server.setRoute("/check", Route{.body = reply});
        // An empty third argument makes the window query the service itself. givenResponse passes
        // a reply text here instead.
        QPointer<LiveUpdateWindow> w = new LiveUpdateWindow(hooks(version), true, QString());
        bool done = false;
        // Connected before show(), so a verdict that arrives while the window is being shown is
        // still seen.
        connect(w, &LiveUpdateWindow::checkDone, [&] { done = true; });
        w->show();
        // Returns null when no verdict comes within 30 s. The QPointer also turns null if the
        // window deleted itself, so callers only need QVERIFY(w).
        if (!QTest::qWaitFor([&] { return done; }, 30000)) return nullptr;
        return w;
    }

    // Builds a reply made of bracketed section names, each followed by its value lines, all ending
    // in CRLF. For example, reply("3.1.0 build:412") gives "[latest version]\r\n3.1.0
    // build:412\r\n[size]\r\n12,345,678\r\n[url]\r\n…".
    static QByteArray reply(const QByteArray& latest, const QByteArray& url = "https://h/d/setup.run",
                            const QByteArray& size = "12,345,678", const QByteArray& notes = "Fixed things") {
        return "[latest version]\r\n" + latest + "\r\n[size]\r\n" + size + "\r\n[url]\r\n" + url +
               "\r\n[release notes]\r\n" + notes + "\r\n";
    }

private slots:
    void initTestCase() {
        // A fixed English locale makes size texts such as "11.77 MB" and "300 KB" independent of
        // the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        server.trustGlobally();
        // sodium_init must succeed before crypto_sign_keypair is called.
        QVERIFY(sodium_init() >= 0);
        publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        secretKey.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    void cleanupTestCase() { server.stop(); }

    // The window's own version is "3.1.0 build:412". An equal latest version gives the green
    // "latest" text, a higher one the red "new version" text with a download button, and a lower
    // one the blue pre-release text.
    void verdicts_data() {
        QTest::addColumn<QByteArray>("latest");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("download");
        QTest::newRow("equal") << QByteArray("3.1.0 build:412") << "You already have the latest version"
                               << QColor(0, 128, 0) << false;
        QTest::newRow("newer") << QByteArray("3.1.1 build:413") << "New version available" << QColor(255, 0, 0) << true;
        QTest::newRow("older") << QByteArray("3.0.9 build:400") << "You are using a special pre-release version"
                               << QColor(0, 0, 255) << false;
    }
    void verdicts() {
        QFETCH(QByteArray, latest);
        QFETCH(QString, status);
        QFETCH(QColor, colour);
        QFETCH(bool, download);
        ScriptedMessages messages;
        // The url section holds two lines; the checks below show that only the first one reaches
        // labelRemoteUrl.
        QPointer<LiveUpdateWindow> w = openOn(reply(latest, "https://h/d/setup.run\r\nhttps://h/second"));
        QVERIFY(w);
        QCOMPARE(w->errorCode(), 0);
        QCOMPARE(labelText(w, "labelStatus"), status);
        QCOMPARE(w->findChild<QLabel*>("labelStatus")->palette().color(QPalette::WindowText), colour);
        QCOMPARE(labelText(w, "labelThisVersion"), QStringLiteral("3.1.0 build:412"));
        // The default size of 12,345,678 bytes divided by 1,048,576 is 11.773…, which the label
        // shows as "11.77 MB".
        QCOMPARE(labelText(w, "labelRemoteVersion"), QString::fromLatin1(latest) + ", 11.77 MB");
        QCOMPARE(labelText(w, "labelRemoteUrl"), QStringLiteral("https://h/d/setup.run"));
        // The download button and newVersionFound() are both true only for the newer row.
        QCOMPARE(w->findChild<QPushButton*>("bDownload")->isVisible(), download);
        QCOMPARE(w->newVersionFound(), download);
        QVERIFY(w->findChild<QLabel*>("LabelManualDownload")->isVisible());
        QVERIFY(w->findChild<QPlainTextEdit*>("Memo1")->isVisible());
        // The check's progress bar is hidden again once the verdict is shown.
        QVERIFY(!w->findChild<QProgressBar*>("progressCheckNewVersion")->isVisible());
        QVERIFY(messages.shown.isEmpty());
        w->close();
        // QTRY_VERIFY polls until the QPointer is null, proving the window deletes itself when
        // closed.
        QTRY_VERIFY(!w); // destroyed when closed, without a question
        // No request is running after the verdict, so closing asks nothing.
        QVERIFY(messages.asked.isEmpty());
    }
    // Ten lines of notes grow the memo to 120 pixels (not 170) and the window by as much.
    void releaseNotesGrowTheWindow() {
        ScriptedMessages messages;
        // The baseline window has a single line of notes; its window and memo heights are the
        // reference.
        QPointer<LiveUpdateWindow> small = openOn(reply("3.1.0 build:412", "https://h/x", "1", "one"));
        QVERIFY(small);
        const int baseHeight = small->height();
        const int baseMemo = small->findChild<QPlainTextEdit*>("Memo1")->height();
        // Deleted before the second window opens, so the two windows never coexist.
        delete small;
        QPointer<LiveUpdateWindow> w = openOn(reply("3.1.0 build:412", "https://h/x", "1", QByteArrayList(10, "note").join("\r\n")));
        QVERIFY(w);
        QCOMPARE(w->findChild<QPlainTextEdit*>("Memo1")->height(), 120);
        // The window grows by exactly as much as the memo does, so the other widgets keep their
        // sizes.
        QCOMPARE(w->height() - baseHeight, 120 - baseMemo);
        delete w;
    }
    // Three failure kinds: a reply with no "[latest version]" section, a status of 300 even with a
    // valid body, and a 10 MiB body that the window rejects as too large.
    void noAnswer_data() {
        QTest::addColumn<Route>("route");
        QTest::addColumn<QString>("detail");
        QTest::newRow("no latest version") << Route{.body = "[size]\r\n1\r\n"} << "The reply holds no version information";
        QTest::newRow("300") << Route{.status = 300, .body = reply("3.1.0 build:999")} << "The server answered 300";
        QTest::newRow("10 MiB") << Route{.body = QByteArray(10 * 1024 * 1024, 'x')} << "larger than";
    }
    void noAnswer() {
        QFETCH(Route, route);
        QFETCH(QString, detail);
        ScriptedMessages messages;
        server.setRoute("/check", route);
        // Clears the log so that only this row's requests are counted at the end.
        server.clearLog();
        QPointer<LiveUpdateWindow> w = new LiveUpdateWindow(hooks(), true, QString());
        w->show();
        // No checkDone is awaited here: on failure the window shows one message and then deletes
        // itself.
        QTRY_VERIFY_WITH_TIMEOUT(!w, 30000); // discarded after the message
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY2(messages.shown[0].startsWith("Error while contacting server.\nDetais: "), qPrintable(messages.shown[0]));
        QVERIFY2(messages.shown[0].contains(detail), qPrintable(messages.shown[0]));
        QVERIFY(messages.shown[0].endsWith("\n\nPlease check your internet connection."));
        // All three rows reach the server four times, so the 300 status and the oversized body are
        // retried as well.
        QCOMPARE(server.requests().size(), 4); // four attempts
    }
    void plainHttpServiceRefused() {
        ScriptedMessages messages;
        LiveUpdateHooks h = hooks();
        // The same server and port, but over plain http. The window refuses it before sending
        // anything, which is why the log stays empty.
        h.serviceUrl = QStringLiteral("http://127.0.0.1:%1/check").arg(server.port());
        server.clearLog();
        QPointer<LiveUpdateWindow> w = new LiveUpdateWindow(h, true, QString());
        // The window is never shown, yet it still reports the error and deletes itself.
        QTRY_VERIFY_WITH_TIMEOUT(!w, 30000);
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY2(messages.shown[0].contains("Only https://"), qPrintable(messages.shown[0]));
        QVERIFY(server.requests().isEmpty());
    }
    // The background check's reply is shown without asking again.
    void givenResponse() {
        ScriptedMessages messages;
        server.clearLog();
        // The reply text is given directly, so the window shows its verdict without contacting the
        // server.
        QPointer<LiveUpdateWindow> w = new LiveUpdateWindow(hooks(), true, QString::fromLatin1(reply("3.1.0 build:500")));
        bool done = false;
        // Connecting after construction still works: QTRY_VERIFY succeeding shows that checkDone
        // is emitted later from the event loop.
        connect(w, &LiveUpdateWindow::checkDone, [&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(labelText(w, "labelStatus"), QStringLiteral("New version available"));
        QVERIFY(server.requests().isEmpty());
        delete w;
    }
    // Closing while the check runs asks; Cancel keeps the window and the request, OK stops both.
    void closeWhileChecking() {
        ScriptedMessages messages;
        // The 15 s delay keeps the check running while both questions are asked.
        server.setRoute("/check", Route{.body = reply("3.1.0 build:412"), .delayMs = 15000});
        QPointer<LiveUpdateWindow> w = new LiveUpdateWindow(hooks(), true, QString());
        w->show();
        QVERIFY(w->requestRunning());
        // With no answer queued, ScriptedMessages declines the question, so the window and its
        // request both stay.
        QTest::keyClick(w, Qt::Key_Escape);
        QCOMPARE(messages.asked, QStringList{"Are you sure you want to cancel the current download?"});
        QVERIFY(w && w->isVisible());
        QVERIFY(w->requestRunning());
        // Queues OK for the next question only, which bClose asks just as Escape did.
        messages.okAnswers << true;
        w->findChild<QPushButton*>("bClose")->click();
        QCOMPARE(messages.asked.size(), 2);
        QTRY_VERIFY(!w);
        // A check cancelled by the user shows no error message afterwards.
        QVERIFY(messages.shown.isEmpty()); // a cancelled check says nothing more
    }
    void downloadAndInstall() {
        ScriptedMessages messages;
        installed.clear();
        QByteArray payload(300 * 1024, 'i');
        // The signature is served at the installer's path plus ".sig". Without it the download
        // would not be kept.
        server.setRoute("/d/lumivault-setup.run", Route{.body = payload});
        server.setRoute("/d/lumivault-setup.run.sig", Route{.body = sign(payload, secretKey)});
        // The size is given as the exact byte count 307200; 307200 / 1024 is shown as "300 KB".
        QPointer<LiveUpdateWindow> w = openOn(reply("3.1.1 build:413", server.url("/d/lumivault-setup.run").toLatin1(),
                                                    QByteArray::number(payload.size())));
        QVERIFY(w);
        QCOMPARE(labelText(w, "labelRemoteVersion"), QStringLiteral("3.1.1 build:413, 300 KB"));
        bool kept = false, done = false;
        // The bool says whether the downloaded file was kept after its signature was checked.
        connect(w, &LiveUpdateWindow::downloadDone, [&](bool k) {
            kept = k;
            done = true;
        });
        w->findChild<QPushButton*>("bDownload")->click();
        // The download page replaces the verdict page as soon as the button is clicked, before any
        // bytes arrive.
        QCOMPARE(w->findChild<QStackedWidget*>()->currentWidget()->objectName(), QStringLiteral("tsDownload"));
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        // On failure, the messages shown explain why the file was not kept.
        QVERIFY2(kept, qPrintable(messages.shown.join('\n')));
        QCOMPARE(w->findChild<QStackedWidget*>()->currentWidget()->objectName(), QStringLiteral("tsInstall"));
        QCOMPARE(labelText(w, "labelDownloadProgress"), QStringLiteral("Update downloaded, click install to continue."));
        QCOMPARE(w->findChild<QProgressBar*>("progressDownload")->value(), 100);
        // The release notes from the reply are copied onto the install page.
        QCOMPARE(w->findChild<QPlainTextEdit*>("Memo2")->toPlainText(), QStringLiteral("Fixed things"));
        // The file is named after the last segment of the URL path and stored in the hook's
        // download folder.
        const QString file = settings.path() + "/downloads/lumivault-setup.run";
        QCOMPARE(w->downloadedFile(), file);
        QVERIFY(QFile::exists(file));
        w->findChild<QPushButton*>("bInstall")->click();
        // bInstall passes the downloaded path to the install hook exactly once.
        QCOMPARE(installed, QStringList{file});
        delete w;
        // The next start deletes it.
        QCOMPARE(StartupFiles::CleanUpAfterUpdate(settings.path() + "/", settings.path() + "/downloads/"), file);
        QVERIFY(!QFile::exists(file));
    }
    // Progress texts while the body arrives, then Escape asks and OK stops and deletes it.
    void progressAndCancelDownload() {
        ScriptedMessages messages;
        QByteArray payload(400 * 1024, 'p');
        // The server sends 100 KiB of the 400 KiB body and then stops, so the progress texts hold
        // still at a known point.
        server.setRoute("/d/slow.run", Route{.body = payload, .stallAfter = 100 * 1024});
        server.setRoute("/d/slow.run.sig", Route{.body = sign(payload, secretKey)});
        QPointer<LiveUpdateWindow> w = openOn(reply("3.1.1 build:413", server.url("/d/slow.run").toLatin1(),
                                                    QByteArray::number(payload.size())));
        QVERIFY(w);
        w->findChild<QPushButton*>("bDownload")->click();
        // 102400 of 409600 bytes reads "100 KB of 400 KB", which is 25%.
        QTRY_COMPARE_WITH_TIMEOUT(labelText(w, "labelDownloadProgress"), QStringLiteral("100 KB of 400 KB downloaded"), 30000);
        QCOMPARE(labelText(w, "labelDownloadPerc"), QStringLiteral("25%"));
        QCOMPARE(w->findChild<QProgressBar*>("progressDownload")->value(), 25);
        // The first question (Escape) is declined and the second (bCancelDownload) accepted.
        messages.okAnswers << false << true;
        QTest::keyClick(w, Qt::Key_Escape);
        QVERIFY(w && w->requestRunning());
        w->findChild<QPushButton*>("bCancelDownload")->click();
        QCOMPARE(messages.asked.size(), 2);
        QTRY_VERIFY(!w);
        // Hidden files are listed too, so a partial download left under any name would fail this
        // check.
        QCOMPARE(QDir(settings.path() + "/downloads").entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    void badSignatureKeepsNothing() {
        ScriptedMessages messages;
        QByteArray payload(50 * 1024, 'b');
        server.setRoute("/d/bad.run", Route{.body = payload});
        // The signature covers payload + "x", not the payload, so verification must fail.
        server.setRoute("/d/bad.run.sig", Route{.body = sign(payload + "x", secretKey)});
        // "51200" is 50 × 1024, the payload's exact size.
        QPointer<LiveUpdateWindow> w = openOn(reply("3.1.1 build:413", server.url("/d/bad.run").toLatin1(), "51200"));
        QVERIFY(w);
        bool done = false, kept = true;
        connect(w, &LiveUpdateWindow::downloadDone, [&](bool k) {
            kept = k;
            done = true;
        });
        w->findChild<QPushButton*>("bDownload")->click();
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QVERIFY(!kept);
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY(messages.shown[0].contains("not signed by the publisher"));
        QCOMPARE(labelText(w, "labelDownloadProgress"), messages.shown[0]); // the window says why
        // A failed check leaves neither a file nor a marker, so the next start has nothing to
        // clean up.
        QCOMPARE(QDir(settings.path() + "/downloads").entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(!QFile::exists(settings.path() + "/" + StartupFiles::UpdateMarkerName()));
        w->close(); // nothing runs: no question
        QTRY_VERIFY(!w);
        QVERIFY(messages.asked.isEmpty());
    }
};

#include "live_update_window_test.moc"
QTEST_MAIN(LiveUpdateWindowTest)
