// Command-line switches, the settings folder rule, the update clean-up, the settings transfer
// and the instance lock.
#include <thread>

#include <csignal>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "settings/CommandLine.h"
#include "settings/DataLocations.h"
#include "settings/InstanceGuard.h"
#include "settings/StartupFiles.h"
#include "support/ScriptedMessages.h"

namespace {
// Creates the parent folders first, so a path under a folder that doesn't exist yet (such as
// downloads/) still works. A failing QVERIFY here returns only from this helper; the calling test
// records the failure and keeps running. The default content "x" makes the file non-empty.
void touch(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    // The rows fix the switch rule. An argument matches when it equals the name exactly, or the
    // name with one leading '/', and case matters. The prefixes '-', '--' and '//' never match,
    // and neither does a longer word such as "debugger". The switch may sit anywhere in the list:
    // "mixed case name" finds it in second place.
    void hasSwitch_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("present");
        QTest::newRow("exact") << QStringList({"debug"}) << "debug" << true;
        QTest::newRow("slash") << QStringList({"/debug"}) << "debug" << true;
        QTest::newRow("dash is nothing") << QStringList({"-debug"}) << "debug" << false;
        QTest::newRow("double dash is nothing") << QStringList({"--debug"}) << "debug" << false;
        QTest::newRow("case matters") << QStringList({"Debug"}) << "debug" << false;
        QTest::newRow("case matters with slash") << QStringList({"/forceinstall"}) << "ForceInstall" << false;
        QTest::newRow("mixed case name") << QStringList({"x", "ForceInstall"}) << "ForceInstall" << true;
        QTest::newRow("double slash") << QStringList({"//debug"}) << "debug" << false;
        QTest::newRow("prefix only") << QStringList({"debugger"}) << "debug" << false;
        QTest::newRow("none") << QStringList() << "noinstall" << false;
    }
    // Each row of hasSwitch_data runs once through CommandLine::HasSwitch.
    void hasSwitch() {
        QFETCH(QStringList, args);
        QFETCH(QString, name);
        QFETCH(bool, present);
        QCOMPARE(CommandLine::HasSwitch(args, name), present);
    }

    // The rows give the order of precedence. A forced folder wins first, then the environment
    // folder, then the program folder when noinstall is set, then the program folder when it is
    // writable. Otherwise the XDG folder plus a program-named subfolder is used, or
    // home/.local/share when XDG is empty or relative. Each expected result ends in '/', even when
    // the input lacks one: "/forced" becomes "/forced/".
    void settingsFolderRule_data() {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("forced");
        QTest::addColumn<QString>("env");
        QTest::addColumn<bool>("noinstall");
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<QString>("expected");
        // The temp folder is writable for the test user, so the first row keeps the program
        // folder. The "missing folder" row adds a name that doesn't exist to this path.
        const QString tmp = QDir::tempPath() + "/";
        QTest::newRow("writable program folder") << tmp << ""
                                                 << "" << false << "/x" << tmp;
        QTest::newRow("under /usr") << "/usr/bin/"
                                    << ""
                                    << "" << false << "/data"
                                    << "/data/Lumivault/";
        QTest::newRow("under /opt") << "/opt/lumivault/"
                                    << ""
                                    << "" << false << "/data"
                                    << "/data/Lumivault/";
        QTest::newRow("under /snap") << "/snap/lv/1/"
                                     << ""
                                     << "" << false << "/data"
                                     << "/data/Lumivault/";
        // A program folder that doesn't exist is treated like a protected one, so settings go to
        // the XDG location.
        QTest::newRow("missing folder counts as protected") << tmp + "no-such-folder-xyz/"
                                                            << ""
                                                            << "" << false << "/data"
                                                            << "/data/Lumivault/";
        // The home fallback comes from the fixed "/home/u" input that settingsFolderRule passes
        // in.
        QTest::newRow("no XDG: home") << "/usr/bin/"
                                      << ""
                                      << "" << false << ""
                                      << "/home/u/.local/share/Lumivault/";
        QTest::newRow("relative XDG ignored") << "/usr/bin/"
                                              << ""
                                              << "" << false << "rel"
                                              << "/home/u/.local/share/Lumivault/";
        QTest::newRow("noinstall keeps program folder") << "/usr/bin/"
                                                        << ""
                                                        << "" << true << "/data"
                                                        << "/usr/bin/";
        QTest::newRow("environment beats noinstall") << "/usr/bin/"
                                                     << ""
                                                     << "/env/dir" << true << "/data"
                                                     << "/env/dir/";
        QTest::newRow("forced beats environment") << "/usr/bin/"
                                                  << "/forced"
                                                  << "/env/dir" << true << "/data"
                                                  << "/forced/";
        // The expected result here is the XDG folder as well; "/usrx" is not "/usr".
        QTest::newRow("usr look-alike") << "/usrx/bin/"
                                        << ""
                                        << "" << false << "/data"
                                        << "/data/Lumivault/";
    }
    void settingsFolderRule() {
        QFETCH(QString, app);
        QFETCH(QString, forced);
        QFETCH(QString, env);
        QFETCH(bool, noinstall);
        QFETCH(QString, xdg);
        QFETCH(QString, expected);
        // The fields are in this order: program folder, forced, environment, noinstall, XDG, home.
        // Home is "/home/u" for every row and only shows up when XDG is empty or relative.
        DataLocations::SettingsFolderInputs in{app, forced, env, noinstall, xdg, "/home/u"};
        QCOMPARE(DataLocations::ComputeSettingsFolder(in), expected);
    }

    // Paths under /usr and /opt count as protected whether or not they exist. A fresh temp folder
    // does not count as protected, but once its write bit is removed it does, so writability is
    // checked and not only the path prefix.
    void protectedFolders() {
        QVERIFY(DataLocations::IsProtectedInstallFolder("/usr/lib/lumivault"));
        QVERIFY(DataLocations::IsProtectedInstallFolder("/opt"));
        QTemporaryDir dir;
        QVERIFY(!DataLocations::IsProtectedInstallFolder(dir.path()));
        // Root ignores permission bits, so the read-only folder would still be writable and the
        // next check would fail.
        if (::getuid() == 0) QSKIP("root can write everywhere; read-only case not checkable");
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        QVERIFY(DataLocations::IsProtectedInstallFolder(dir.path()));
        // Gives the write bit back so QTemporaryDir can delete the folder when it goes out of
        // scope.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // GetSettingsFolder takes its folder from the environment variable, creates it (sub did not
    // exist before) and appends '/'. A relative name resolves inside that folder, while an
    // absolute path comes back unchanged.
    void environmentAndResolve() {
        QTemporaryDir dir;
        qputenv("LUMIVAULT_SETTINGS_DIR", (dir.path() + "/sub").toUtf8());
        QCOMPARE(DataLocations::GetSettingsFolder(), dir.path() + "/sub/");
        QVERIFY(QFileInfo(dir.path() + "/sub").isDir());
        QCOMPARE(DataLocations::ResolveInSettingsFolder("a.log"), dir.path() + "/sub/a.log");
        QCOMPARE(DataLocations::ResolveInSettingsFolder("/abs/a.log"), QString("/abs/a.log"));
        // The override wins over the environment variable, and an empty string clears it.
        DataLocations::SetSettingsFolderOverride(dir.path() + "/cli");
        QCOMPARE(DataLocations::GetSettingsFolder(), dir.path() + "/cli/");
        // Both the override and the variable persist in the process, so they are cleared here to
        // keep later tests unaffected.
        DataLocations::SetSettingsFolderOverride(QString());
        qunsetenv("LUMIVAULT_SETTINGS_DIR");
    }

    // The marker in the settings folder names an installer. CleanUpAfterUpdate returns the path it
    // deleted, or an empty string. In every case below the marker itself is removed, and only a
    // regular file inside downloads is deleted.
    void updateCleanUp() {
        // The test reads message texts through shown and asked, and okAnswers supplies the replies
        // to questions.
        ScriptedMessages messages;
        QTemporaryDir dir;
        const QString settings = dir.path() + "/";
        const QString downloads = settings + "downloads/";
        const QString marker = settings + StartupFiles::UpdateMarkerName();

        // The installer in the download folder is deleted, then the marker.
        touch(downloads + "setup.bin");
        // The marker line ends in CRLF, but the expected return value lacks it, so the name is
        // trimmed before it is used.
        touch(marker, (downloads + "setup.bin\r\n").toUtf8());
        QCOMPARE(StartupFiles::CleanUpAfterUpdate(settings, downloads), downloads + "setup.bin");
        QVERIFY(!QFile::exists(downloads + "setup.bin"));
        QVERIFY(!QFile::exists(marker));

        // A marker naming anything outside the download folder deletes nothing but itself.
        touch(settings + "lumivault.ini", "keep");
        // "downloads/../lumivault.ini" resolves into the settings folder, outside downloads. It is
        // refused, and an empty string comes back.
        touch(marker, (downloads + "../lumivault.ini").toUtf8());
        QCOMPARE(StartupFiles::CleanUpAfterUpdate(settings, downloads), QString());
        QVERIFY(QFile::exists(settings + "lumivault.ini"));
        QVERIFY(!QFile::exists(marker));

        // A link in the download folder is not followed or removed.
        QVERIFY(QFile::link(settings + "lumivault.ini", downloads + "link.bin"));
        touch(marker, (downloads + "link.bin").toUtf8());
        StartupFiles::CleanUpAfterUpdate(settings, downloads);
        QVERIFY(QFile::exists(settings + "lumivault.ini"));
        QVERIFY(QFileInfo(downloads + "link.bin").isSymLink());

        // A folder named in the marker is not a regular file either.
        QDir().mkpath(downloads + "folder");
        touch(marker, (downloads + "folder").toUtf8());
        StartupFiles::CleanUpAfterUpdate(settings, downloads);
        QVERIFY(QFileInfo(downloads + "folder").isDir());
        // None of the four cases shows a message.
        QVERIFY(messages.shown.isEmpty());
    }

    // Files are picked by extension, ignoring case: .ini, .log, .db and .txt, as d.DB and
    // notes.TXT show. bugreport.txt, executables and folders are skipped, even a folder whose name
    // ends in .ini. The expected list is in name order.
    void transferCandidates() {
        QTemporaryDir dir;
        for (const char* n :
             {"a.ini", "b.log", "bugreport.txt", "c.exe", "d.DB", "e.positions.ini", "notes.TXT"})
            touch(dir.path() + "/" + n);
        QDir().mkpath(dir.path() + "/folder.ini");
        QCOMPARE(StartupFiles::TransferCandidates(dir.path()),
                 QStringList({"a.ini", "b.log", "d.DB", "e.positions.ini", "notes.TXT"}));
    }

    // With rights (third argument true), files are moved, so a.ini leaves the program folder.
    // b.log already exists at the destination, so exactly one overwrite question is asked. The
    // scripted "no" keeps both copies and leaves b.log out of the returned list. The first shown
    // message announces the transfer.
    void transferMovesWhenAllowed() {
        ScriptedMessages messages;
        QTemporaryDir appRoot, data;
        // The local struct gives a path() like QTemporaryDir's, but for a program-named subfolder;
        // a folder named bin is left alone, as transferLeavesSharedFoldersAlone shows.
        struct {
            QString dir;
            QString path() const { return dir; }
        } app{appRoot.path() + "/Lumivault"};
        QDir().mkpath(app.path());
        touch(app.path() + "/a.ini", "A");
        touch(app.path() + "/b.log", "B");
        touch(app.path() + "/bugreport.txt");
        touch(app.path() + "/c.exe");
        touch(data.path() + "/b.log", "old");
        messages.okAnswers = {false}; // keep the existing b.log
        const QStringList moved =
            StartupFiles::TransferSettingsFromProgramFolder(app.path(), data.path(), true);
        QCOMPARE(moved, QStringList({"a.ini"}));
        QVERIFY(!QFile::exists(app.path() + "/a.ini"));
        QVERIFY(QFile::exists(app.path() + "/b.log"));
        QVERIFY(QFile::exists(app.path() + "/bugreport.txt"));
        QVERIFY(QFile::exists(app.path() + "/c.exe"));
        QCOMPARE(messages.asked.size(), 1);
        QVERIFY(messages.asked[0].startsWith("Overwrite destination file " + data.path() + "/b.log?"));
        QVERIFY(messages.shown.value(0).startsWith("The following files will be transferred from "));
    }

    // A program folder named bin is treated as shared: notes.txt is neither moved nor mentioned,
    // and no message or question appears.
    void transferLeavesSharedFoldersAlone() {
        ScriptedMessages messages;
        QTemporaryDir root, data;
        touch(root.path() + "/bin/notes.txt");
        QVERIFY(StartupFiles::TransferSettingsFromProgramFolder(root.path() + "/bin", data.path(), true)
                    .isEmpty());
        QVERIFY(QFile::exists(root.path() + "/bin/notes.txt"));
        QVERIFY(messages.shown.isEmpty() && messages.asked.isEmpty());
    }

    // Without rights, the user is asked whether to copy. A "no" holds for the second call, which
    // asks nothing and returns an empty list. With a new destination and a "yes", the file is
    // copied, and the source stays in place.
    void transferWithoutRightsAsksOnceAndRemembers() {
        ScriptedMessages messages;
        QTemporaryDir appRoot, data;
        struct {
            QString dir;
            QString path() const { return dir; }
        } app{appRoot.path() + "/lumivault-1.0"};
        QDir().mkpath(app.path());
        touch(app.path() + "/a.ini", "A");
        messages.okAnswers = {false};
        QVERIFY(StartupFiles::TransferSettingsFromProgramFolder(app.path(), data.path(), false).isEmpty());
        QCOMPARE(messages.asked.size(), 1);
        // Declined: not asked again, start-up goes on, nothing copied.
        QVERIFY(StartupFiles::TransferSettingsFromProgramFolder(app.path(), data.path(), false).isEmpty());
        QCOMPARE(messages.asked.size(), 1);
        QVERIFY(!QFile::exists(data.path() + "/a.ini"));

        QTemporaryDir data2;
        messages.okAnswers = {true};
        QCOMPARE(StartupFiles::TransferSettingsFromProgramFolder(app.path(), data2.path(), false),
                 QStringList({"a.ini"}));
        QVERIFY(QFile::exists(data2.path() + "/a.ini"));
        QVERIFY(QFile::exists(app.path() + "/a.ini")); // copied, not moved
    }

    // The lock excludes even a second guard in the same process, which gets HeldByDesktop. While
    // it is held, DesktopHoldsSettingsFolder reports it and the command-line lock fails with a
    // fixed message. After release, both of these change.
    void lockIsExclusiveAndNamesItsHolder() {
        QTemporaryDir dir;
        InstanceGuard first(dir.path());
        QCOMPARE(first.acquire(), InstanceGuard::Result::Acquired);
        InstanceGuard second(dir.path());
        QCOMPARE(second.acquire(), InstanceGuard::Result::HeldByDesktop);
        QVERIFY(DesktopHoldsSettingsFolder(dir.path()));
        CliWriteLock cli(dir.path());
        QString error;
        QVERIFY(!cli.acquire(&error));
        QCOMPARE(error, QString("Lumi Vault is running on this library"));
        first.release();
        QVERIFY(!DesktopHoldsSettingsFolder(dir.path()));
        QVERIFY(cli.acquire(&error));
    }

    void cliHolderIsWaitedFor() {
        QTemporaryDir dir;
        // The lock file has four lines: process id, program name, host name and command. The id
        // written is this test's own, so the expected error names getpid().
        const QString lock = dir.path() + "/lumivault.lock";
        // Another process holding the lock (the flock tool, holding it while cat runs) whose
        // file says it is lumivault-cli running rescan.
        touch(lock, QByteArray::number(::getpid()) + "\nlumivault-cli\n" + QSysInfo::machineHostName().toUtf8() +
                        "\nrescan\n");
        QProcess holder;
        // With --close, flock doesn't pass the locked descriptor on to cat, so killing flock alone
        // frees the lock.
        holder.start("flock", {"--close", lock, "cat"}); // only flock itself holds it
        QVERIFY(holder.waitForStarted());
        holder.write("held\n");
        // The echoed line proves that flock has taken the lock and started cat.
        QVERIFY(holder.waitForReadyRead(10000)); // cat runs: the lock is taken
        InstanceGuard desktop(dir.path());
        // A timeout of 0 returns at once. holder() takes the command from the fourth line of the
        // file.
        QCOMPARE(desktop.acquire(0), InstanceGuard::Result::HeldByCli);
        QCOMPARE(desktop.holder().command, QString("rescan"));
        QVERIFY(!DesktopHoldsSettingsFolder(dir.path()));
        CliWriteLock other(dir.path());
        QString error;
        QVERIFY(!other.acquire(&error));
        QCOMPARE(error, QStringLiteral("Another command is writing to this library: lumivault-cli rescan (process %1)")
                            .arg(::getpid()));
        // When the CLI ends, a waiting desktop program takes over.
        std::thread ender([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::kill(pid_t(holder.processId()), SIGKILL);
        });
        QCOMPARE(desktop.acquire(5000), InstanceGuard::Result::Acquired);
        ender.join();
        holder.waitForFinished();
        holder.closeWriteChannel(); // cat, left alone, ends too
    }

    // A file left by a holder that is gone locks nothing, whatever it holds: the lock is the
    // kernel's, and ends with its process. The new holder writes who it is.
    void leftLockFilesAreStale_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty (killed before writing)") << QByteArray();
        QTest::newRow("garbage") << QByteArray("\x01\x02 not a lock");
        // The rows are an empty file, bytes that form no record, and a record naming the live
        // parent process. None of them blocks, because no process holds the kernel lock.
        QTest::newRow("live process of another program") << QByteArray::number(::getppid()) + "\nlumivault\n";
    }
    void leftLockFilesAreStale() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        touch(dir.path() + "/lumivault.lock", content);
        // This sets the command written as the fourth line. It is cleared at the end so later
        // locks in the process don't record "paths".
        CliWriteLock::SetCommandName("paths");
        CliWriteLock cli(dir.path());
        QString error;
        QVERIFY2(cli.acquire(&error), qPrintable(error));
        QFile f(dir.path() + "/lumivault.lock");
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Index 3 is the fourth line, the command.
        QCOMPARE(f.readAll().split('\n').value(3), QByteArray("paths"));
        CliWriteLock second(dir.path());
        // A second lock from the same process is refused, and the error names this process and
        // command.
        QVERIFY(!second.acquire(&error));
        QVERIFY2(error.endsWith(QStringLiteral("lumivault-cli paths (process %1)").arg(::getpid())), qPrintable(error));
        CliWriteLock::SetCommandName(QString());
    }

    void staleLockDoesNotBlock() {
        QTemporaryDir dir;
        // A lock file left by a process that has ended.
        QProcess gone;
        gone.start("true", {});
        QVERIFY(gone.waitForFinished());
        // If processId() reports 0 for the finished process, 999999 is written in its place.
        const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
        touch(dir.path() + "/lumivault.lock", QByteArray::number(deadPid > 0 ? deadPid : 999999) +
                                                  "\nlumivault\n" + QSysInfo::machineHostName().toUtf8() +
                                                  "\n");
        QFile f(dir.path() + "/lumivault.lock");
        QVERIFY(f.exists());
        InstanceGuard guard(dir.path());
        QCOMPARE(guard.acquire(), InstanceGuard::Result::Acquired);
        // After a stale file, the guard still acquires the lock and can open its socket.
        QVERIFY(guard.listen());
    }

    void socketAcceptsOnlyRaise() {
        QTemporaryDir dir;
        InstanceGuard guard(dir.path());
        QCOMPARE(guard.acquire(), InstanceGuard::Result::Acquired);
        QString error;
        QVERIFY2(guard.listen(&error), qPrintable(error));
        // The socket's folder must grant no group or other permissions.
        const QFileInfo folder(QFileInfo(guard.socketPath()).absolutePath());
        QCOMPARE(int(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                             QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther)),
                 0);
        QSignalSpy raised(&guard, &InstanceGuard::raiseRequested);

        // Another request is dropped without an answer.
        bool answered = true;
        // The client runs on its own thread because the guard's server is served by the main
        // thread's event loop, which the QTRY_ macros keep running while they wait.
        std::thread bad([&] {
            QLocalSocket s;
            s.connectToServer(guard.socketPath());
            if (!s.waitForConnected(3000)) return;
            s.write("delete everything\n");
            s.waitForBytesWritten(1000);
            answered = s.waitForReadyRead(1500) && !s.readAll().isEmpty();
        });
        // This waits until the client gives up with no reply, or until a raise arrives, for up to
        // 4000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(false == answered || raised.count() > 0, 4000);
        bad.join();
        QVERIFY(!answered);
        QCOMPARE(raised.count(), 0);

        bool ok = false;
        // SendRaise blocks for up to 3000 ms, so it runs off the main thread, leaving the event
        // loop free to answer.
        std::thread good([&] { ok = InstanceGuard::SendRaise(dir.path(), 3000); });
        QTRY_COMPARE_WITH_TIMEOUT(raised.count(), 1, 4000);
        good.join();
        QVERIFY(ok);
    }
};

// Runs under QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(StartupTest)
#include "startup_test.moc"
