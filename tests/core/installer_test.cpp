// The installation wizard's core: when a start is an installation run, which folders are
// refused, the install and uninstall round trip in a throw-away home, the elevated copy's
// argument list through a fake pkexec, and the elevated copy itself run headless.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "install/Installer.h"
#include "settings/DataLocations.h"
#include "settings/InstanceGuard.h"
#include "support/InstallFixtures.h"
#include "support/TestSupport.h"

namespace {

void writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
    f.close();
    if (executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below root, relative, sorted.
QStringList filesUnder(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

// A home with the XDG folders inside it, so that nothing of the real user's is touched.
struct FakeHome {
    QTemporaryDir dir;
    Installer::Identity identity;
    FakeHome() : identity(InstallFixtures::FakeIdentity(dir.path())) {}
};

// An install tree as `cmake --install` lays it out, with small stand-ins for the programs.
QString makeSourceTree(const QString& prefix) {
    writeFile(prefix + "/bin/lumivault", "#!/bin/sh\necho gui\n", true);
    writeFile(prefix + "/bin/lumivault-cli", "#!/bin/sh\necho cli\n", true);
    writeFile(prefix + "/libexec/lumivault/lumivault-cli-media", "#!/bin/sh\necho media\n", true);
    writeFile(prefix + "/share/applications/lumivault.desktop", "[Desktop Entry]\n");
    writeFile(prefix + "/share/icons/hicolor/256x256/apps/lumivault.png", "png");
    writeFile(prefix + "/share/doc/lumivault/copyright", "c");
    // Someone else's files in the same prefix are not part of the tree.
    writeFile(prefix + "/share/applications/other.desktop", "[Desktop Entry]\n");
    writeFile(prefix + "/bin/other-program", "x", true);
    return prefix + "/bin/";
}

void validateDesktopFile(const QString& path) {
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty()) return; // checked where the tool is installed
    QProcess p;
    p.start(validator, {path});
    QVERIFY(p.waitForFinished(30000));
    const QByteArray out = p.readAllStandardOutput() + p.readAllStandardError();
    QVERIFY2(p.exitCode() == 0 && !out.contains("error"), qPrintable(path + ": " + QString::fromUtf8(out)));
}

} // namespace

class InstallerTest : public QObject {
    Q_OBJECT
private slots:
    void installationWanted_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("exe");
        QTest::addColumn<bool>("wanted");
        const QString desktop = "/home/u/Desktop/";
        QTest::newRow("plain start") << QStringList() << "/home/u/.local/opt/Lumivault/bin/lumivault" << false;
        QTest::newRow("ForceInstall") << QStringList{"ForceInstall"} << "/usr/bin/lumivault" << true;
        QTest::newRow("noinstall beats ForceInstall") << QStringList{"/ForceInstall", "noinstall"}
                                                      << "/tmp/x_setup/lumivault" << false;
        QTest::newRow("_setup in folder") << QStringList() << "/home/u/Downloads/lumivault_setup/bin/lumivault" << true;
        QTest::newRow("_SETUP any case") << QStringList() << "/home/u/Downloads/LV_SETUP/lumivault" << true;
        QTest::newRow("started from desktop") << QStringList() << desktop + "lumivault" << true;
        QTest::newRow("desktop any case") << QStringList() << "/home/u/desktop/lumivault" << true;
        QTest::newRow("below the desktop") << QStringList() << desktop + "apps/lumivault" << false;
        QTest::newRow("desktop look-alike") << QStringList() << "/home/u/Desktop2/lumivault" << false;
    }
    void installationWanted() {
        QFETCH(QStringList, args);
        QFETCH(QString, exe);
        QFETCH(bool, wanted);
        QCOMPARE(Installer::IsInstallationWanted(args, exe, "/home/u/Desktop/"), wanted);
    }

    void refusedLocations_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("refused");
        QTest::newRow("root") << "/" << true;
        QTest::newRow("home itself") << "/home/u" << true;
        QTest::newRow("home with slash") << "/home/u/" << true;
        QTest::newRow("desktop") << "/home/u/Desktop/" << true;
        QTest::newRow("desktop other case") << "/home/u/DESKTOP" << true;
        QTest::newRow("relative") << "opt/Lumivault" << true;
        QTest::newRow("empty") << "  " << true;
        QTest::newRow("/usr/bin") << "/usr/bin" << true;
        QTest::newRow("/usr itself") << "/usr" << true;
        QTest::newRow("/etc below") << "/etc/lumivault" << true;
        QTest::newRow("/var below") << "/var/lib/lumivault" << true;
        QTest::newRow("/opt itself") << "/opt" << true;
        QTest::newRow("dotdot into /etc") << "/home/u/../../etc/x" << true;
        QTest::newRow("/opt below") << "/opt/lumivault" << false;
        QTest::newRow("/usr/local") << "/usr/local" << false;
        QTest::newRow("/usr/local below") << "/usr/local/lumivault" << false;
        QTest::newRow("home below") << "/home/u/.local/opt/Lumivault/" << false;
        QTest::newRow("a data disk") << "/media/disk/apps/Lumivault" << false;
    }
    void refusedLocations() {
        QFETCH(QString, folder);
        QFETCH(bool, refused);
        Installer::Identity id;
        id.homeFolder = "/home/u/";
        id.desktopFolder = "/home/u/Desktop/";
        QCOMPARE(!Installer::RefusedLocation(folder, id).isEmpty(), refused);
    }

    // Install, then uninstall: the program's files, menu entries and desktop icon appear and
    // go; a file the user put in the folder survives, and so does someone else's launcher.
    void installAndUninstallRoundTrip() {
        FakeHome home;
        QVERIFY(home.dir.isValid());
        const QString appFolder = makeSourceTree(home.dir.path() + "/src tree");
        const Installer::SourceTree tree = Installer::FindSourceTree(appFolder);
        QCOMPARE(tree.files.size(), 6);
        QVERIFY(!tree.files.contains("bin/other-program"));

        // A folder name a shell or a desktop entry would misread.
        const QString folder = home.identity.homeFolder + "opt/Lumi \"Vault\" $HOME 100%;`x`/";
        const QString foreignLauncher = home.identity.desktopFolder + "notes.desktop";
        writeFile(foreignLauncher, "[Desktop Entry]\nType=Link\nName=Notes\nURL=file:///tmp\n");
        Installer::Choices choices;
        choices.folder = folder;
        QString error;
        QVERIFY2(Installer::InstallFiles(tree, choices, &error), qPrintable(error));
        QVERIFY(Installer::RememberInstallation(home.identity, choices, &error));
        const QStringList shortcuts = Installer::CreateShortcuts(home.identity, choices, &error);
        QCOMPARE(shortcuts.size(), 3);
        for (const QString& s : shortcuts) validateDesktopFile(s);

        QCOMPARE(filesUnder(folder),
                 QStringList({"bin/lumivault", "bin/lumivault-cli", "libexec/lumivault/lumivault-cli-media",
                              "lumivault.install-manifest", "share/applications/lumivault.desktop",
                              "share/doc/lumivault/copyright", "share/icons/hicolor/256x256/apps/lumivault.png"}));
        QVERIFY(QFileInfo(folder + "bin/lumivault").isExecutable());
        QCOMPARE(readFile(folder + "bin/lumivault-cli"), QByteArray("#!/bin/sh\necho cli\n"));
        // The menu entry starts the installed program; the uninstall entry passes `uninstall`.
        const QByteArray menu = readFile(home.identity.menuFolder + "lumivault.desktop");
        QVERIFY(menu.contains("Exec=\"" + QDir::cleanPath(folder).toUtf8().replace("\"", "\\\\\"").replace("$", "\\\\$")
                                  .replace("`", "\\\\`").replace("%", "%%") + "/bin/lumivault\"\n"));
        QVERIFY(readFile(home.identity.menuFolder + "lumivault-uninstall.desktop").contains("/bin/lumivault\" uninstall\n"));
        QVERIFY(QFileInfo(home.identity.desktopFolder + "lumivault.desktop").isExecutable());

        // The remembered folder is offered at the next start.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.identity.homeFolder + ".config"));
        QCOMPARE(Installer::InitInstaller().installationPath, QDir::cleanPath(folder) + "/");
        qunsetenv("XDG_CONFIG_HOME");

        // The user keeps a file of their own in the program's folder.
        writeFile(folder + "bin/my notes.txt", "mine");
        QVERIFY2(Installer::UninstallFiles(folder, &error), qPrintable(error));
        Installer::RemoveShortcuts(home.identity, folder);
        QCOMPARE(filesUnder(folder), QStringList({"bin/my notes.txt"}));
        QVERIFY(!QFileInfo::exists(home.identity.menuFolder + "lumivault.desktop"));
        QVERIFY(!QFileInfo::exists(home.identity.menuFolder + "lumivault-uninstall.desktop"));
        QVERIFY(!QFileInfo::exists(home.identity.desktopFolder + "lumivault.desktop"));
        QVERIFY(QFileInfo::exists(foreignLauncher));

        // Without anything of the user's, the folder itself goes too.
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(Installer::InstallFiles(tree, choices, &error));
        QVERIFY(Installer::UninstallFiles(folder, &error));
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(QFileInfo::exists(QFileInfo(QDir::cleanPath(folder)).path())); // the parent stays
    }

    // Uninstall trusts nothing but its own list, and only inside the folder: a manifest that
    // names files outside it, or a folder without a manifest, deletes nothing.
    void uninstallDeletesOnlyWhatItListed() {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/inst/";
        const QString outside = dir.path() + "/precious.txt";
        writeFile(outside, "keep");
        writeFile(folder + "bin/lumivault", "x");
        writeFile(folder + "data.txt", "the user's");
        QString error;
        QVERIFY(!Installer::UninstallFiles(folder, &error));
        QVERIFY(QFileInfo::exists(folder + "bin/lumivault"));

        writeFile(Installer::ManifestPath(folder),
                  "F bin/lumivault\nF ../precious.txt\nF " + outside.toUtf8() + "\nF bin/../../precious.txt\nD bin\nD ..\n");
        QVERIFY(Installer::UninstallFiles(folder, &error));
        QVERIFY(!QFileInfo::exists(folder + "bin"));
        QVERIFY(QFileInfo::exists(outside));
        QVERIFY(QFileInfo::exists(folder + "data.txt"));
    }

    // A copy that fails half-way leaves nothing of this install behind.
    void failedInstallRollsBack() {
        FakeHome home;
        const Installer::SourceTree tree = Installer::FindSourceTree(makeSourceTree(home.dir.path() + "/tree"));
        const QString folder = home.identity.homeFolder + "opt/lv/";
        // Something in the way of one file: a folder where the copy must go.
        QDir().mkpath(folder + "share/doc/lumivault/copyright");
        Installer::Choices choices;
        choices.folder = folder;
        QString error;
        QVERIFY(!Installer::InstallFiles(tree, choices, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(filesUnder(folder), QStringList());
        QVERIFY(!QFileInfo::exists(folder + "bin"));
        QVERIFY(!QFileInfo::exists(Installer::ManifestPath(folder)));
    }

    // The roaming marker beside the installed program moves its settings to the user data
    // folder; without it a program in a writable folder keeps them beside itself.
    void roamingMarkerChoosesSettingsFolder() {
        FakeHome home;
        const Installer::SourceTree tree = Installer::FindSourceTree(makeSourceTree(home.dir.path() + "/tree"));
        Installer::Choices choices;
        choices.folder = home.identity.homeFolder + "opt/lv/";
        choices.roaming = true;
        QString error;
        QVERIFY(Installer::InstallFiles(tree, choices, &error));
        const QString bin = choices.folder + "bin/";
        QVERIFY(QFileInfo::exists(DataLocations::RoamingMarkerPath(bin)));
        DataLocations::SettingsFolderInputs in;
        in.appFolder = bin;
        in.homeFolder = home.identity.homeFolder;
        in.roamingMarker = true;
        QCOMPARE(DataLocations::ComputeSettingsFolder(in), home.identity.homeFolder + ".local/share/Lumivault/");
        in.roamingMarker = false;
        QCOMPARE(DataLocations::ComputeSettingsFolder(in), bin);

        // Reinstalling without it removes the marker; uninstalling leaves nothing.
        choices.roaming = false;
        QVERIFY(Installer::InstallFiles(tree, choices, &error));
        QVERIFY(!QFileInfo::exists(DataLocations::RoamingMarkerPath(bin)));
        QVERIFY(Installer::UninstallFiles(choices.folder, &error));
        QVERIFY(!QFileInfo::exists(choices.folder));
    }

    // pkexec gets the program and the switches as separate arguments, whatever the folder's
    // name holds, and its exit code comes back as it is.
    void elevatedRunArguments_data() {
        QTest::addColumn<int>("fakeExit");
        QTest::addColumn<int>("expected");
        QTest::newRow("installed") << 10 << 10;
        QTest::newRow("uninstalled") << 11 << 11;
        QTest::newRow("dismissed") << 126 << 126;
        QTest::newRow("not authorised") << 127 << 127;
        QTest::newRow("failed") << 1 << 1;
    }
    void elevatedRunArguments() {
        QFETCH(int, fakeExit);
        QFETCH(int, expected);
        QTemporaryDir dir;
        const QString bin = dir.path() + "/fakebin";
        const QString log = dir.path() + "/argv";
        writeFile(bin + "/pkexec",
                  "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$FAKE_PKEXEC_LOG\"\nexit $FAKE_PKEXEC_EXIT\n",
                  true);
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin) + ":" + oldPath);
        qputenv("FAKE_PKEXEC_LOG", QFile::encodeName(log));
        qputenv("FAKE_PKEXEC_EXIT", QByteArray::number(fakeExit));
        Installer::Choices c;
        c.folder = "/opt/Lumi \"Vault\"; rm -rf ~ '$(x)'/";
        c.desktopIcon = true;
        c.startMenu = true;
        c.roaming = true;
        const QString exe = "/home/u/my apps/-lumivault";
        const int code = Installer::RunElevated(exe, Installer::ElevatedInstallArguments(c));
        qputenv("PATH", oldPath);
        QCOMPARE(code, expected);
        const QList<QByteArray> argv = readFile(log).split('\0');
        QStringList got;
        for (int i = 0; i + 1 < argv.size(); ++i) got << QString::fromUtf8(argv[i]);
        QCOMPARE(got, QStringList({exe, "/ForceInstall", "/AutoStart", "/AutoExit",
                                   "/InstallationPath=/opt/Lumi \"Vault\"; rm -rf ~ '$(x)'/", "/DesktopIcon=1",
                                   "/QuickLaunchIcon=0", "/StartMenuEntry=1", "/LocalProfile=0"}));
        QCOMPARE(Installer::ElevatedUninstallArguments("/opt/a b/", false),
                 QStringList({"/ForceInstall", "/AutoStart", "/AutoExit", "/Uninstall", "/InstallationPath=/opt/a b/",
                              "/RemoveSettings=0"}));
    }
    void elevatedRunWithoutPkexec() {
        QTemporaryDir empty;
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(empty.path()));
        const int code = Installer::RunElevated("/bin/true", {});
        qputenv("PATH", oldPath);
        QCOMPARE(code, -1);
    }

    // The elevated copy itself (here run as this user): installs from its own tree without a
    // window and ends with 10, uninstalls and ends with 11, refuses a system folder with 1.
    void headlessElevatedCopy() {
        QTemporaryDir dir;
        const QString home = dir.path() + "/home";
        QDir().mkpath(home);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.remove("DISPLAY");
        env.remove("QT_QPA_PLATFORM"); // a window would fail without a display
        auto run = [&](const QStringList& args) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(TestSupport::BinPath(), args);
            if (!p.waitForFinished(120000)) return -2;
            return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
        };
        const QString folder = home + "/opt/Lumi Vault/";
        QCOMPARE(run({"/ForceInstall", "/AutoStart", "/AutoExit", "/InstallationPath=" + folder, "/LocalProfile=0"}), 10);
        QVERIFY(QFileInfo(folder + "bin/lumivault").isExecutable());
        QVERIFY(QFileInfo(folder + "bin/lumivault-cli").isExecutable());
        QVERIFY(QFileInfo(folder + "libexec/lumivault/lumivault-cli-media").isExecutable());
        QVERIFY(QFileInfo(folder + "libexec/lumivault/lumivault-grab-worker").isExecutable());
        QVERIFY(QFileInfo::exists(folder + "bin/lumivault.roaming"));
        // The installed command line finds its media half in libexec/.
        QProcess cli;
        cli.start(folder + "bin/lumivault-cli", {"--help"});
        QVERIFY(cli.waitForFinished(60000));
        QVERIFY(cli.readAllStandardOutput().contains("generate"));
        // Menu entries are the calling user's business, not the elevated copy's.
        QVERIFY(!QFileInfo::exists(home + "/.local/share/applications/lumivault.desktop"));

        QCOMPARE(run({"/ForceInstall", "/AutoStart", "/AutoExit", "/Uninstall", "/InstallationPath=" + folder}), 11);
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(run({"/ForceInstall", "/AutoStart", "/AutoExit", "/InstallationPath=/etc/lumivault"}), 1);
        QVERIFY(!QFileInfo::exists("/etc/lumivault"));
    }

    // A copy that runs on the installation's settings folder blocks its uninstall.
    void runningCopyIsDetected() {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/inst/";
        QDir().mkpath(folder + "bin");
        QVERIFY(!Installer::InstallationRunning(folder));
        InstanceGuard guard(folder + "bin/", "lumivault", QString());
        QCOMPARE(guard.acquire(), InstanceGuard::Result::Acquired);
        QVERIFY(Installer::InstallationRunning(folder));
    }
};

QTEST_GUILESS_MAIN(InstallerTest)
#include "installer_test.moc"
