// lumivault-cli rescan: the merge's report on standard output, questions answered No or, with
// --yes, Yes, and no writing while the desktop program holds the library.
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "settings/InstanceGuard.h"
#include "support/ScanFixtures.h"
#include "support/TestSupport.h"

using namespace TestSupport;
using ScanFixtures::WriteFile;

// Runs the command-line program as a separate process against a settings folder and a videos
// folder inside one temporary directory. The directory is a member, so it lives as long as the
// test object and is shared by every slot.
class RescanCliTest : public QObject {
    Q_OBJECT
    QTemporaryDir tmp_;
    QString settings() const { return tmp_.path() + "/settings"; }
    QString videos() const { return tmp_.path() + "/videos"; }
    // Every run gets --settings-dir first, so all calls in a test work on the same library. The
    // exit code is returned, and standard output and standard error are captured only when a
    // string is given.
    int cli(const QStringList& args, QString* out = nullptr, QString* err = nullptr) {
        return RunProgram(CliPath(), QStringList{"--settings-dir", settings()} + args, out, err);
    }

private slots:
    void rescanReportsAndAnswers() {
        QVERIFY(WriteFile(QFile::encodeName(videos() + "/clip.avi"), "first clip content"));
        // The apostrophe and semicolon check that such names pass unchanged into the report and
        // the library.
        QVERIFY(WriteFile(QFile::encodeName(videos() + "/it's;here.mp4"), "second clip content"));
        QCOMPARE(cli({"paths", "add", videos()}), 0);

        QString out, err;
        QCOMPARE(cli({"rescan"}, &out, &err), 0);
        // Standard output carries the merge's report, a summary line followed by one full path per
        // line, while the counts go to standard error.
        QVERIFY2(out.startsWith("2 new videos inserted into your library\n"), qPrintable(out));
        QVERIFY(out.contains(videos() + "/clip.avi\n"));
        QVERIFY(out.contains(videos() + "/it's;here.mp4\n"));
        QVERIFY(err.contains("rescan: 2 new, 0 renamed"));
        QCOMPARE(cli({"info"}, &out), 0);
        QVERIFY(out.startsWith("files: 2\nvideos: 2\n"));

        // Nothing changed: nothing to report.
        QCOMPARE(cli({"rescan"}, &out, &err), 0);
        // A second rescan with nothing changed prints nothing at all on standard output.
        QCOMPARE(out, QString());

        // Another video under a known name: asked, and No leaves it where it is.
        QVERIFY(WriteFile(QFile::encodeName(videos() + "/sub/clip.avi"), "other content"));
        QCOMPARE(cli({"rescan"}, &out, &err), 0);
        QVERIFY2(err.contains("? 1 new videos have the same names with existing videos."), qPrintable(err));
        QVERIFY(err.contains("-> No"));
        QVERIFY(QFileInfo::exists(videos() + "/sub/clip.avi"));
        // --yes makes the name unique; the next rescan adds it.
        QCOMPARE(cli({"rescan", "--yes"}, &out, &err), 0);
        QVERIFY2(out.startsWith("1 videos have been renamed and are ready to be inserted to the library"),
                 qPrintable(out));
        QVERIFY(!QFileInfo::exists(videos() + "/sub/clip.avi"));
        QCOMPARE(QDir(videos() + "/sub").entryList(QDir::Files).size(), 1);
        // Only this following rescan inserts the renamed file, bringing the file count to 3.
        QCOMPARE(cli({"rescan"}, &out, &err), 0);
        QVERIFY(out.startsWith("1 new videos inserted into your library\n"));
        QCOMPARE(cli({"info"}, &out), 0);
        QVERIFY(out.startsWith("files: 3\n"));
    }

    void refusedWhileDesktopRuns() {
        QDir().mkpath(settings());
        // Holding the InstanceGuard on the settings folder in this process stands in for the
        // desktop program; the CLI must then exit with 1 and name the reason.
        InstanceGuard desktop(settings() + "/");
        QCOMPARE(desktop.acquire(), InstanceGuard::Result::Acquired);
        QString err;
        QCOMPARE(cli({"rescan"}, nullptr, &err), 1);
        QVERIFY2(err.contains("Lumi Vault is running on this library"), qPrintable(err));
    }

    void usage() {
        QString err;
        // An unknown option and an extra positional argument are both usage errors, with exit code
        // 1.
        QCOMPARE(cli({"rescan", "--bogus"}, nullptr, &err), 1);
        QCOMPARE(cli({"rescan", "extra"}, nullptr, &err), 1);
    }
};

QTEST_GUILESS_MAIN(RescanCliTest)
#include "rescan_cli_test.moc"
