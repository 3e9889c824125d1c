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

    // An empty lock file (a command killed between creating and writing it) does not keep the
    // program from starting; a holder that cannot be raised is told, never an exit in silence.
    void leftLockAndSilentHolder() {
        const QString settings = dir_.path() + "/settings-left/";
        QDir().mkpath(settings);
        QFile(settings + "lumivault.lock").open(QIODevice::WriteOnly); // zero bytes
        const QProcessEnvironment saved = env_;
        env_.insert("LUMIVAULT_SETTINGS_DIR", settings);
        auto first = start();
        QVERIFY(first->waitForStarted());
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(InstanceGuard::SocketPathFor(settings)) && first->state() == QProcess::Running &&
               t.elapsed() < 15000)
            QTest::qWait(50);
        QVERIFY2(first->state() == QProcess::Running, "the program ended instead of taking the left lock");
        QVERIFY(QFileInfo::exists(InstanceGuard::SocketPathFor(settings)));
        first->terminate();
        QVERIFY(first->waitForFinished(20000));

        // A live holder that says it is the desktop program but answers no raise request.
        QFile lock(settings + "lumivault.lock");
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(QCoreApplication::applicationPid()) + "\nlumivault\nhost\n\n");
        lock.close();
        QProcess holder;
        holder.start("flock", {"--close", settings + "lumivault.lock", "cat"});
        QVERIFY(holder.waitForStarted());
        holder.write("held\n");
        QVERIFY(holder.waitForReadyRead(10000));
        auto second = start();
        QVERIFY(second->waitForStarted());
        second->setReadChannel(QProcess::StandardError);
        QByteArray said;
        while (!said.contains("did not answer") && second->state() == QProcess::Running)
            if (second->waitForReadyRead(1000)) said += second->readAllStandardError();
        said += second->readAllStandardError();
        const bool endedSilently = second->state() != QProcess::Running && !said.contains("did not answer");
        second->kill();
        second->waitForFinished();
        holder.kill();
        holder.waitForFinished();
        holder.closeWriteChannel(); // cat, left alone, ends too
        env_ = saved;
        QVERIFY2(!endedSilently, said.constData());
        QVERIFY(said.contains(QByteArray("Lumi Vault (process ") + QByteArray::number(QCoreApplication::applicationPid())));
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
