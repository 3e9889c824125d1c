/*
 * Each test makes real clips with MediaFixtures in one temporary folder shared by all slots, then
 * runs the generation either in process through generate() or as the lumivault-cli program.
 * Results are checked against CapturePlan's count and positions, the frames FrameFiles lists for
 * the video, the pictures' encoded numbers and the video_files row. generate() and realFailures
 * use the same Lumivault.db in that folder, so a row inserted beforehand is the one the run
 * updates. The CLI slots use their own settings folders, one through an environment variable and
 * one through --settings-dir.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "frames/CapturePlan.h"
#include "frames/GenerationSetup.h"
#include "library/FrameFiles.h"
#include "library/LibraryDatabase.h"
#include "settings/AppContext.h"
#include "support/LibraryFixtures.h"
#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

// The generation run on real clips with the FFmpeg engines: frame names carry the plan's
// positions and each saved picture is the planned one; real failures end as the fakes do.
class GenerationClipsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Clips are made at 5 pictures per second, and the same rate turns a capture position back
    // into the picture number that should be on screen.
    static constexpr int kFps = 5;

    // The log lines in the order they were emitted, and the summary returned by
    // GenerationRun::Run.
    struct Run {
        QStringList log;
        GenerationSummary summary;
    };

    // Each call builds a fresh AppContext, creates the shared database if needed and writes frames
    // under zr_frames/. The lambda appends to out by reference while Run executes; the connection
    // ends when run is destroyed at the end of the function.
    Run generate(const QString& path, const CaptureSettings& settings) {
        AppContext context;
        const QString db = dir_.filePath("Lumivault.db");
        LibraryDatabase::CreateIfMissing(db);
        GenerationRun run(context, GenerationSetup::OptionsFor(EngineKind::FFmpeg, settings, db,
                                                               dir_.filePath("zr_frames/")));
        Run out;
        connect(&run, &GenerationRun::logLine, this, [&](const QString& l) { out.log << l; });
        out.summary = run.Run({path});
        return out;
    }

private slots:
    void framesArePlannedPictures_data() {
        QTest::addColumn<double>("seconds");
        // Mode 0 keeps the default CaptureSettings; mode 1 only switches to Interval.
        QTest::addColumn<int>("mode"); // 0 logarithmic, 1 interval of 60 s
        QTest::newRow("1 s") << 1.0 << 0;
        QTest::newRow("5 s") << 5.0 << 0;
        QTest::newRow("10 s") << 10.0 << 0;
        QTest::newRow("2 min") << 120.0 << 0;
        QTest::newRow("5 min, every 60 s") << 300.0 << 1;
    }
    void framesArePlannedPictures() {
        QFETCH(double, seconds);
        QFETCH(int, mode);
        // The file name uses arg(double), so 1.0 gives "clip 1s.mp4" and 120.0 gives "clip
        // 120s.mp4".
        const QString name = QString("clip %1s.mp4").arg(seconds);
        const QString path = dir_.filePath(name);
        QString error;
        QVERIFY2(MediaFixtures::MakeNumberedClip(path, seconds, kFps, MediaFixtures::H264Encoder(kFps), {},
                                                 &error),
                 qPrintable(error));
        CaptureSettings settings;
        if (mode == 1) settings.mode = CaptureSettings::Mode::Interval;
        const Run run = generate(path, settings);
        QCOMPARE(run.summary.processed, 1);
        // Positions count 10,000,000 units per second, as the picture formula below shows. So stop
        // / 10000 is in milliseconds. For example, a position of 12,000,000 at 5 fps is picture 6.
        const QRegularExpression maxPos("^max pos=(\\d+), ");
        qint64 stop = -1;
        for (const QString& l : run.log)
            if (auto m = maxPos.match(l); m.hasMatch()) stop = m.captured(1).toLongLong();
        QVERIFY(stop > 0);
        QStringList frames = FrameFiles::ListFramesOfVideo(dir_.filePath("zr_frames/"), name);
        // Sorting makes frames[i - 1] the frame with index i, since the listing is not in index
        // order.
        FrameFiles::SortByFrameIndex(frames);
        const int n = CapturePlan::GetCaptureFrameCount(double(stop) / 10000, settings);
        QCOMPARE(frames.size(), n);
        // A 1 s clip at 5 fps has pictures 0 to 4, so a planned position at or past its end is
        // clamped to picture 4.
        const int lastPicture = int(seconds * kFps) - 1;
        for (int i = 1; i <= n; ++i) {
            const qint64 pos = CapturePlan::GetCapturePosition(i, n, stop);
            QCOMPARE(QFileInfo(frames[i - 1]).fileName(), name + FrameFiles::FrameSuffix(i, pos));
            // The clip's pictures show their number in ten bits.
            const int expected = int(qMin<qint64>(lastPicture, pos * kFps / 10000000) % 1024);
            QCOMPARE(MediaFixtures::ReadFrameNumber(QImage(frames[i - 1])), expected);
        }
        // Frames are saved only inside bucket subfolders, never as loose PNGs at the top of
        // zr_frames.
        QVERIFY(QDir(dir_.filePath("zr_frames")).entryList({"*.png"}, QDir::Files).isEmpty());
    }

    // lumivault-cli generate: the log oldest first on standard output, exit 2 when a file
    // failed, 1 for a usage error.
    void cli() {
        // This slot sets the settings folder through LUMIVAULT_SETTINGS_DIR and unsets it at the
        // end, instead of passing --settings-dir.
        const QString clip = dir_.filePath("cli clip.mp4");
        QVERIFY(MediaFixtures::MakeNumberedClip(clip, 3, kFps, MediaFixtures::H264Encoder(kFps)));
        qputenv("LUMIVAULT_SETTINGS_DIR", QFile::encodeName(dir_.filePath("cli-settings")));
        QString out, err;
        QCOMPARE(
            TestSupport::RunProgram(TestSupport::CliPath(), {"generate", "--frames", "4", clip}, &out, &err),
            0);
        QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        // The log is printed oldest first, so the start line comes first and Done comes last.
        // --frames 4 gives four "frame # " lines.
        QCOMPARE(lines.first(), QString("Generating frames"));
        QCOMPARE(lines.at(1), QString("Capturing 4 frames"));
        QCOMPARE(lines.last(), QString("Done"));
        QCOMPARE(lines.filter("frame # ").size(), 4);
        // One good clip plus one missing path gives exit 2, and the not-found message still goes
        // to standard output.
        QCOMPARE(TestSupport::RunProgram(TestSupport::CliPath(),
                                         {"generate", clip, dir_.filePath("missing.avi")}, &out, &err),
                 2);
        QVERIFY(out.contains("File not found: " + dir_.filePath("missing.avi")));
        // Both --all together with a file and --frames 2 are usage errors with exit 1, while
        // --frames 4 above succeeds.
        QCOMPARE(TestSupport::RunProgram(TestSupport::CliPath(), {"generate", "--all", clip}, &out, &err), 1);
        QCOMPARE(
            TestSupport::RunProgram(TestSupport::CliPath(), {"generate", "--frames", "2", clip}, &out, &err),
            1);
        qunsetenv("LUMIVAULT_SETTINGS_DIR");
    }

    // A library file generated by the CLI gets its picture size and length, which `list` shows.
    void cliRecordsVideoDetails() {
        const QString folder = dir_.filePath("library");
        QDir().mkpath(folder);
        QVERIFY(
            MediaFixtures::MakeNumberedClip(folder + "/walk.mp4", 7, kFps, MediaFixtures::H264Encoder(kFps)));
        const QString settings = dir_.filePath("cli-details-settings");
        auto cli = [&](const QStringList& args, QString* out) {
            return TestSupport::RunProgram(TestSupport::CliPath(),
                                           QStringList{"--settings-dir", settings} + args, out);
        };
        QString out;
        QCOMPARE(cli({"paths", "add", folder}, &out), 0);
        QCOMPARE(cli({"rescan", "--yes"}, &out), 0);
        QCOMPARE(cli({"list"}, &out), 0);
        // In the first line of list, tab-separated columns 3 and 4 hold picture size and length.
        // Rescan leaves them empty. The extra parentheses keep the braced list as one macro
        // argument.
        QCOMPARE(out.split('\n').first().split('\t').mid(3, 2), (QStringList{"", ""}));
        QCOMPARE(cli({"generate", "--pending"}, &out), 0);
        QCOMPARE(cli({"list"}, &out), 0);
        QCOMPARE(out.split('\n').first().split('\t').mid(3, 2), (QStringList{"160x120", "00:00:07"}));
    }

    // Real files that fail: under a second, empty, not a video.
    void realFailures_data() {
        // An empty error means any non-empty message is accepted. cannotOpen is the value expected
        // in the cannot_open column.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("cannotOpen");
        QTest::newRow("0.8 s") << "short"
                               << "duration = 0" << false;
        QTest::newRow("0 bytes") << "empty"
                                 << "Video file is empty (0 bytes)" << false;
        QTest::newRow("not a video") << "text"
                                     << "" << true;
    }
    void realFailures() {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QFETCH(bool, cannotOpen);
        const QString name = "bad " + kind + ".mp4";
        const QString path = dir_.filePath(name);
        // The short case is a real 0.8 s clip. The empty file is opened for writing and closed
        // with nothing written, giving 0 bytes. The text file holds 5000 'x' bytes.
        if (kind == "short") {
            QVERIFY(MediaFixtures::MakeNumberedClip(path, 0.8, kFps, MediaFixtures::H264Encoder(kFps)));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (kind == "text") f.write(QByteArray(5000, 'x'));
        }
        // The row goes into the same database generate() uses, so the failure is recorded on it.
        LibraryDatabase::CreateIfMissing(dir_.filePath("Lumivault.db"));
        LibraryDatabase db(dir_.filePath("Lumivault.db"), "check");
        QVERIFY(db.Open());
        LibraryFixtures::InsertFileRow(db, name, dir_.path() + "/", 1,
                                       LibraryFixtures::FakeChecksum(1, qHash(name)));
        const Run run = generate(path, CaptureSettings{});
        QCOMPARE(run.summary.failed, 1);
        QSqlQuery q(db.connection());
        q.prepare("select Processed, Locked, cannot_open, error_msg from video_files where Filename = ?");
        q.addBindValue(name);
        QVERIFY(q.exec() && q.next());
        // A failed file stays unprocessed and becomes locked. Only the non-video file is marked as
        // unopenable.
        QCOMPARE(q.value(0).toBool(), false);
        QCOMPARE(q.value(1).toBool(), true);
        QCOMPARE(q.value(2).toBool(), cannotOpen);
        if (!error.isEmpty())
            QCOMPARE(q.value(3).toString(), error);
        else
            QVERIFY(!q.value(3).toString().isEmpty());
        // A failed run still starts and ends its log with the same lines as a successful one.
        QCOMPARE(run.log.first(), QString("Generating frames"));
        QCOMPARE(run.log.last(), QString("Done"));
    }
};

QTEST_GUILESS_MAIN(GenerationClipsTest)
#include "generation_clips_test.moc"
