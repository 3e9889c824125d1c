// lumivault-cli maintenance: the tools over a library made by the CLI itself, their answers,
// their exit statuses and their refusals.
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "library/FrameFiles.h"
#include "support/ScanFixtures.h"
#include "support/TestSupport.h"

using namespace TestSupport;
using ScanFixtures::WriteFile;

// Every slot shares one temporary folder and the library that initTestCase builds, and Qt Test
// runs the slots in the order they are declared. Later slots therefore rely on earlier ones:
// deletedFiles expects the frame that framesTools renamed, and the counts it checks start from the
// three files scanned at the start.
class MaintenanceCliTest : public QObject {
    Q_OBJECT
    QTemporaryDir tmp_;
    QString settings() const { return tmp_.path() + "/settings"; }
    QString videos() const { return tmp_.path() + "/videos"; }
    // The trailing slash lets callers append a bucket name or a frame file name directly.
    QString frames() const { return settings() + "/zr_frames/"; }
    // Every run gets --settings-dir before the caller's arguments, so the CLI only touches this
    // test's settings. The return value is the process exit status.
    int cli(const QStringList& args, QString* out = nullptr, QString* err = nullptr) {
        return RunProgram(CliPath(), QStringList{"--settings-dir", settings()} + args, out, err);
    }
    // Writes a placeholder frame into the bucket that FrameBucket picks for the video name. The
    // second FrameSuffix argument is index × 10,000,000; for example, index 2 gives FrameSuffix(2,
    // 20'000'000), which framesTools expects in its proposal. Returns an empty string when the
    // write fails.
    QString frame(const QString& video, int index) {
        const QString path = frames() + FrameFiles::FrameBucket(video) + "/" + video +
                             FrameFiles::FrameSuffix(index, qint64(index) * 10'000'000);
        return WriteFile(QFile::encodeName(path), "png") ? path : QString();
    }

private slots:
    // clip.avi and clip.avi.mp4 are look-alike names, and the third name has a quote and a
    // semicolon. After adding the folder and rescanning, the library holds three files, which
    // deletedFiles later checks as "files: 3".
    void initTestCase() {
        for (const QString& name : {"clip.avi", "clip.avi.mp4", "it's;here.mp4"})
            QVERIFY(WriteFile(QFile::encodeName(videos() + "/" + name), "content of " + name.toUtf8()));
        QCOMPARE(cli({"paths", "add", videos()}), 0);
        QCOMPARE(cli({"rescan"}), 0);
    }

    // Each row is a malformed command line. usage expects exit status 1 and a non-empty message on
    // stderr for every row.
    void usage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no tool") << QStringList{"maintenance"};
        QTest::newRow("unknown tool") << QStringList{"maintenance", "bogus"};
        QTest::newRow("foreign option") << QStringList{"maintenance", "locked", "--fix"};
        QTest::newRow("both kinds") << QStringList{"maintenance", "locked", "--cannot-open",
                                                   "--cannot-process"};
        QTest::newRow("unlock nothing") << QStringList{"maintenance", "unlock"};
        QTest::newRow("unlock both") << QStringList{"maintenance", "unlock", "x.avi", "--all"};
        QTest::newRow("argument") << QStringList{"maintenance", "same-names", "x"};
        QTest::newRow("yes alone") << QStringList{"maintenance", "deleted", "--yes"};
    }
    void usage() {
        QFETCH(QStringList, args);
        QString err;
        QCOMPARE(cli(args, nullptr, &err), 1);
        QVERIFY(!err.isEmpty());
    }

    // Frames decide by the exact video name; the fix renames the orphan with a proposal.
    void framesTools() {
        // Only clip.avi is left without a frame of its own name, so without-frames must list it
        // and nothing else.
        QVERIFY(!frame("clip.avi.mp4", 1).isEmpty());
        QVERIFY(!frame("it's;here.mp4", 1).isEmpty());
        // "clip" has no extension, so it is an orphan with a proposed new name. No library file is
        // named lost.avi, so that frame is listed with no proposal.
        const QString orphan = frame("clip", 2);
        const QString lost = frame("lost.avi", 1);
        QString out, err;
        QCOMPARE(cli({"maintenance", "without-frames"}, &out), 0);
        QCOMPARE(out, videos() + "/clip.avi\n");
        QCOMPARE(cli({"maintenance", "orphan-frames"}, &out), 0);
        const QString proposed = "clip.avi" + FrameFiles::FrameSuffix(2, 20'000'000);
        // The output is sorted before comparing, so the order in which orphans are printed does
        // not matter.
        QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        lines.sort();
        QCOMPARE(lines, QStringList({orphan + ">>" + proposed, lost}));
        QCOMPARE(cli({"maintenance", "orphan-frames", "--fix"}, &out, &err), 0);
        QVERIFY(err.contains("renamed: 1"));
        QVERIFY(QFileInfo::exists(QFileInfo(orphan).path() + "/" + proposed));
        // After the rename, clip.avi owns a frame, so no video is left without one.
        QCOMPARE(cli({"maintenance", "without-frames"}, &out), 0);
        QCOMPARE(out, QString());
        // A frame lying in the root goes into its bucket.
        QVERIFY(WriteFile(QFile::encodeName(frames() + "lost.avi" + FrameFiles::FrameSuffix(3, 0)), "png"));
        // A frame lying in the frames root is counted as moved once it goes into its "lo/" bucket.
        QCOMPARE(cli({"maintenance", "arrange-frames"}, &out), 0);
        QCOMPARE(out, QString("moved: 1\n"));
        QVERIFY(QFileInfo::exists(frames() + "lo/lost.avi" + FrameFiles::FrameSuffix(3, 0)));
    }

    void lockedAndUnlock() {
        QString out, err;
        QCOMPARE(cli({"maintenance", "locked", "--cannot-process"}, &out), 0);
        QCOMPARE(out, QString());
        // A path that is not on disk gives exit status 2, which is separate from the usage status
        // 1.
        QCOMPARE(cli({"maintenance", "unlock", videos() + "/nothere.avi"}, &out, &err), 2);
        QVERIFY(err.contains("File is offline"));
        QCOMPARE(cli({"maintenance", "unlock", "--all"}, &out, &err), 0);
    }

    void userFramesAndNames() {
        QString out, err;
        // Both tools report nothing: no name has two checksums, and a library the CLI scanned
        // itself already uses the current checksum form.
        QCOMPARE(cli({"maintenance", "same-names"}, &out), 0);
        QCOMPARE(out, QString());
        QCOMPARE(cli({"maintenance", "repair-checksums"}, &out), 0);
        QCOMPARE(out, QString("videos: 0\nfiles: 0\n"));
        // The desktop program makes the user-frame folders at start-up.
        QString error;
        // The snapshot and videomark folders do not exist yet, so the tool refuses with status 1.
        QCOMPARE(cli({"maintenance", "orphan-snapshots"}, &out, &error), 1);
        QVERIFY(error.contains("is missing or cannot be read"));
        QVERIFY(QDir().mkpath(settings() + "/zr_snapshots") && QDir().mkpath(settings() + "/zr_videomarks"));
        QCOMPARE(cli({"maintenance", "orphan-snapshots"}, &out), 0);
        // Even with --yes, a missing snapshots folder refuses the delete and names the folder. It
        // is moved back afterwards for the later slots.
        QVERIFY(QDir().rename(settings() + "/zr_snapshots", settings() + "/moved"));
        QCOMPARE(cli({"maintenance", "orphan-snapshots", "--delete", "--yes"}, &out, &err), 1);
        QVERIFY(err.contains("zr_snapshots"));
        QVERIFY(QDir().rename(settings() + "/moved", settings() + "/zr_snapshots"));
    }

    // Deleted files are listed; --clean asks, and removes only with --yes.
    void deletedFiles() {
        // clip.avi leaves the disk but stays in the library, so deleted lists it.
        QVERIFY(QFile::remove(videos() + "/clip.avi"));
        QString out, err;
        QCOMPARE(cli({"maintenance", "deleted"}, &out), 0);
        QCOMPARE(out, videos() + "/clip.avi\n");
        // Without --yes, --clean prints its question answered "No" on stderr and removes nothing,
        // so info still counts 3.
        QCOMPARE(cli({"maintenance", "deleted", "--clean"}, &out, &err), 0);
        QVERIFY(err.contains("Remove 1 deleted files from the library? No"));
        QCOMPARE(cli({"info"}, &out), 0);
        QVERIFY(out.startsWith("files: 3\n"));
        QCOMPARE(cli({"maintenance", "deleted", "--clean", "--yes"}, &out, &err), 0);
        QVERIFY(err.contains("removed: 1"));
        QCOMPARE(cli({"info"}, &out), 0);
        QVERIFY(out.startsWith("files: 2\n"));
        // The frames stay.
        QVERIFY(QFileInfo::exists(frames() + "cl/clip.avi" + FrameFiles::FrameSuffix(2, 20'000'000)));
        // A library path whose folder is gone (an unplugged disk) lists nothing.
        QVERIFY(QDir().rename(videos(), tmp_.path() + "/unplugged"));
        QCOMPARE(cli({"maintenance", "deleted"}, &out), 0);
        QCOMPARE(out, QString());
        QVERIFY(QDir().rename(tmp_.path() + "/unplugged", videos()));
    }
};

// Runs the slots without creating a GUI application object.
QTEST_GUILESS_MAIN(MaintenanceCliTest)
#include "maintenance_cli_test.moc"
