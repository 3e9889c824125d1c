// The real desktop program: a second start raises the first and ends with 0; `debug` skips
// the guard; a copy that crashed does not block the next start.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "settings/InstanceGuard.h"
#include "support/TestSupport.h"

class SingleInstanceTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString settings_;
    QProcessEnvironment env_;

    std::unique_ptr<QProcess> start(const QStringList& args = {}) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env_);
        p->start(TestSupport::BinPath(), args);
        return p;
    }

    bool waitForSocket(int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (QFileInfo::exists(InstanceGuard::SocketPathFor(settings_))) return true;
            QTest::qWait(50);
        }
        return false;
    }

private slots:
    void initTestCase() {
        QVERIFY(QFileInfo(TestSupport::BinPath()).isExecutable());
        settings_ = dir_.path() + "/settings/";
        QDir().mkpath(settings_);
        const QString runtime = dir_.path() + "/run";
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8()); // the socket folder this test looks in
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("LUMIVAULT_SETTINGS_DIR", settings_);
        env_.insert("XDG_RUNTIME_DIR", runtime);
        env_.insert("QT_QPA_PLATFORM", "offscreen");
        env_.insert("QT_LOGGING_RULES", "lumivault.window.info=true");
    }

    // Closing the window (SIGTERM asks it to close) ends the program cleanly: the library and
    // its load are torn down while the window deletes its children.
    void closingEndsWithoutCrash() {
        auto p = start();
        QVERIFY(p->waitForStarted());
        QVERIFY2(waitForSocket(15000), "the program never listened");
        QTest::qWait(1500); // past the first show and the deferred start-up steps
        p->terminate();
        QVERIFY(p->waitForFinished(20000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }

    void secondStartRaisesFirstAndEnds() {
        auto first = start();
        QVERIFY(first->waitForStarted());
        QVERIFY2(waitForSocket(15000), "the first copy never listened");

        auto second = start();
        QVERIFY(second->waitForFinished(20000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);

        QByteArray log;
        QTRY_VERIFY_WITH_TIMEOUT((log += first->readAllStandardError()).contains("raise request"), 5000);
        QCOMPARE(first->state(), QProcess::Running);

        // With `debug` a second copy runs.
        auto debugCopy = start({"debug"});
        QVERIFY(debugCopy->waitForStarted());
        QVERIFY(!debugCopy->waitForFinished(1500));
        debugCopy->kill();
        debugCopy->waitForFinished();

        // The first copy crashes: its lock is left behind, and must not block.
        first->kill();
        QVERIFY(first->waitForFinished());
        QVERIFY(QFileInfo::exists(settings_ + "lumivault.lock"));

        auto next = start();
        QVERIFY(next->waitForStarted());
        QVERIFY(!next->waitForFinished(2000));
        // It listens in place of the dead copy's socket.
        QTRY_VERIFY_WITH_TIMEOUT(InstanceGuard::SendRaise(settings_, 500), 10000);
        auto third = start();
        QVERIFY(third->waitForFinished(20000));
        QCOMPARE(third->exitCode(), 0);
        QCOMPARE(next->state(), QProcess::Running);
        next->kill();
        next->waitForFinished();
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
