// The Debian package and the files of the install tree: built by CPack from this build,
// inspected with dpkg-deb, checked by lintian, desktop-file-validate and appstreamcli. Each
// check is skipped, with a message, only where its tool is missing.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Result of one child process; code stays -1 when the process does not finish in time or does not
// exit normally, and out holds stdout and stderr together.
struct Run {
    int code = -1;
    QByteArray out;
};

// Blocks for up to 600000 ms (ten minutes); on timeout it returns code -1 with empty output, while
// a crash keeps -1 but still collects what was printed.
Run run(const QString& program, const QStringList& args, const QString& workDir = {}) {
    Run r;
    QProcess p;
    // Merging the channels puts error messages into out, where the QVERIFY2 failure texts show
    // them.
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    p.start(program, args);
    if (!p.waitForFinished(600000)) return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAll();
    return r;
}

} // namespace

// initTestCase builds the package into out_ and sets deb_ and tree_, which every later test reads;
// out_ deletes both when the test object goes away.
class PackageTest : public QObject {
    Q_OBJECT
    QTemporaryDir out_;
    QString deb_;
    QString tree_;

private slots:
    void initTestCase() {
        const QString build = qEnvironmentVariable("LUMIVAULT_BUILD_DIR");
        QVERIFY2(!build.isEmpty(), "LUMIVAULT_BUILD_DIR is not set (run through CTest)");
        const QString cpack = QStandardPaths::findExecutable("cpack");
        if (cpack.isEmpty() || QStandardPaths::findExecutable("dpkg-deb").isEmpty())
            QSKIP("cpack or dpkg-deb is not installed: the package is not checked");
        // The package is written straight into the temporary directory, so any earlier package
        // elsewhere cannot be picked up.
        const Run r = run(cpack, {"-G", "DEB", "--config", build + "/CPackConfig.cmake", "-B", out_.path()});
        QVERIFY2(r.code == 0, r.out.constData());
        // A name matching either pattern is accepted; the first entry of the listing becomes the
        // package under test.
        const QStringList debs = QDir(out_.path()).entryList({"lumivault_*_amd64.deb", "lumivault_*.deb"}, QDir::Files);
        QVERIFY2(!debs.isEmpty(), r.out.constData());
        deb_ = out_.path() + "/" + debs.first();
        tree_ = out_.path() + "/tree";
        // The package is unpacked so that later tests can run and read the installed files
        // themselves.
        QCOMPARE(run("dpkg-deb", {"-x", deb_, tree_}).code, 0);
    }

    void contents() {
        const Run r = run("dpkg-deb", {"-c", deb_});
        QCOMPARE(r.code, 0);
        // Each path must end a listing line: "./usr/bin/lumivault" alone would otherwise also
        // match inside "./usr/bin/lumivault-cli".
        for (const char* path :
             {"./usr/bin/lumivault", "./usr/bin/lumivault-cli", "./usr/libexec/lumivault/lumivault-cli-media",
              "./usr/libexec/lumivault/lumivault-grab-worker",
              "./usr/share/applications/lumivault.desktop", "./usr/share/metainfo/org.lumivault.LumiVault.metainfo.xml",
              "./usr/share/icons/hicolor/scalable/apps/lumivault.svg",
              "./usr/share/icons/hicolor/48x48/apps/lumivault.png", "./usr/share/man/man1/lumivault-cli.1.gz",
              "./usr/share/bash-completion/completions/lumivault-cli", "./usr/share/doc/lumivault/copyright"})
            QVERIFY2(r.out.contains(QByteArray(path) + '\n'), path);
        // The grab worker's fault switch is the test suite's alone: neither its copy of the
        // worker nor the switch's variable is in the package.
        QVERIFY(!r.out.contains("lumivault-grab-worker-faults"));
        QFile worker(tree_ + "/usr/libexec/lumivault/lumivault-grab-worker");
        QVERIFY(worker.open(QIODevice::ReadOnly));
        // The whole binary is searched, so the variable name must not appear anywhere in it as
        // bytes.
        QVERIFY(!worker.readAll().contains("LUMIVAULT_GRAB_WORKER_FAULT"));
        // Dependencies computed from the programs, and the plugins they load at run time.
        const Run depends = run("dpkg-deb", {"-f", deb_, "Depends"});
        // Substring matches, so a package name carrying a version suffix still counts.
        for (const char* dep : {"libvlc5", "libavformat", "libqt6widgets6", "libqt6sql6-sqlite", "vlc-plugin-base"})
            QVERIFY2(depends.out.contains(dep), depends.out.constData());
        QVERIFY(QFileInfo(deb_).fileName().startsWith("lumivault_"));
    }

    // The manual page lists every command the program's own help lists.
    void manualPageFollowsHelp() {
        const Run help = run(tree_ + "/usr/bin/lumivault-cli", {"--help"});
        QCOMPARE(help.code, 0);
        // The path is quoted for the shell because the build directory may contain spaces.
        const Run man = run("sh", {"-c", "gzip -dc '" + tree_ + "/usr/share/man/man1/lumivault-cli.1.gz'"});
        QCOMPARE(man.code, 0);
        int commands = 0;
        for (const QByteArray& line : help.out.split('\n')) {
            // Command lines are indented by exactly two spaces; deeper lines are skipped. For "
            // scan DIR  ...", the name is "scan".
            if (!line.startsWith("  ") || line.startsWith("   ")) continue;
            QByteArray name = line.trimmed().split(' ').first();
            // The manual page source writes hyphens as \- and bold names behind \fB, so "add-tag"
            // is looked for as "\fBadd\-tag".
            name.replace("-", "\\-");
            QVERIFY2(man.out.contains("\\fB" + name), name.constData());
            ++commands;
        }
        // Guards against a help layout that the loop no longer recognises, which would pass
        // without checking anything.
        QVERIFY(commands > 5);
    }

    void lintianFindsNoErrors() {
        const QString lintian = QStandardPaths::findExecutable("lintian");
        if (lintian.isEmpty()) QSKIP("lintian is not installed");
        const Run r = run(lintian, {"--no-tag-display-limit", deb_});
        // Only error lines fail the test; warnings and lintian's exit code are ignored.
        for (const QByteArray& line : r.out.split('\n')) QVERIFY2(!line.startsWith("E: "), r.out.constData());
    }

    void desktopAndMetainfoValidate() {
        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        if (validator.isEmpty()) QSKIP("desktop-file-validate is not installed");
        const Run d = run(validator, {tree_ + "/usr/share/applications/lumivault.desktop"});
        // Output of any kind, including warnings alone, fails the check.
        QVERIFY2(d.code == 0 && d.out.isEmpty(), d.out.constData());
        const QString appstream = QStandardPaths::findExecutable("appstreamcli");
        // Skipping here comes after the desktop file has already passed its check.
        if (appstream.isEmpty()) QSKIP("appstreamcli is not installed");
        const Run a = run(appstream, {"validate", "--no-net", tree_ + "/usr/share/metainfo/org.lumivault.LumiVault.metainfo.xml"});
        QVERIFY2(a.code == 0, a.out.constData());
    }
};

QTEST_GUILESS_MAIN(PackageTest)
#include "package_test.moc"
