/*
 * Builds numbered clips with the media fixtures, runs one generation pass per clip through
 * GenerationRun with exact frames and fast keyframes on, then reads the number drawn into each
 * frame file. That number is checked against the frame's name, against the keyframe grid and
 * against an exact FfmpegEngine grab at the name's position. Both slots share dir_, which holds
 * the clips, one database and the zr_frames folder; frames are told apart by the clip's file name.
 */
#include <cmath>

#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include "frames/CapturePlan.h"
#include "frames/GenerationSetup.h"
#include "frames/engines/FfmpegEngine.h"
#include "library/FrameFiles.h"
#include "library/LibraryDatabase.h"
#include "settings/AppContext.h"
#include "support/MediaFixtures.h"

// Fast strips: every frame is a keyframe, named with the keyframe's own position, so an exact
// grab at the name's position shows the same picture; planned positions sharing a keyframe give
// one frame; a file without a keyframe index gets exact frames, and says so.
class FastStripsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Ten frames a second, so picture n is shown at n / 10 seconds, e.g. picture 150 at 15 s.
    static constexpr int kFps = 10;

    // Returns the clip's frames sorted by index, or an empty list when the run did not process
    // exactly one file, so the caller can print the collected log instead.
    QStringList generate(const QString& path, int frames, QStringList* log) {
        AppContext context;
        const QString db = dir_.filePath("Lumivault.db");
        LibraryDatabase::CreateIfMissing(db);
        CaptureSettings settings;
        settings.mode = CaptureSettings::Mode::ExactFrames;
        settings.captureFrames = frames;
        GenerationOptions options =
            GenerationSetup::OptionsFor(EngineKind::FFmpeg, settings, db, dir_.filePath("zr_frames/"));
        options.fastKeyframes = true;
        GenerationRun run(context, options);
        connect(&run, &GenerationRun::logLine, this, [log](const QString& l) { *log << l; });
        const GenerationSummary summary = run.Run({path});
        if (summary.processed != 1) return {};
        QStringList list = FrameFiles::ListFramesOfVideo(dir_.filePath("zr_frames/"), QFileInfo(path).fileName());
        FrameFiles::SortByFrameIndex(list);
        return list;
    }

private slots:
    void framesAreKeyframesNamedTruly_data() {
        QTest::addColumn<int>("gop");
        QTest::addColumn<int>("planned");
        QTest::newRow("keyframe every second, 12 planned") << kFps << 12;
        QTest::newRow("keyframe every 5 s, 12 planned (7 shared)") << 5 * kFps << 12;
    }
    void framesAreKeyframesNamedTruly() {
        QFETCH(int, gop);
        QFETCH(int, planned);
        const QString path = dir_.filePath(QString("gop%1 [fast].mp4").arg(gop));
        QString error;
        QStringList encoder = MediaFixtures::H264Encoder(kFps);
        // Sets the value after "-g" to this row's group length; -sc_threshold 0 keeps the encoder
        // from adding keyframes at scene cuts, so keyframes lie only on multiples of gop.
        encoder[encoder.indexOf("-g") + 1] = QString::number(gop);
        encoder << "-sc_threshold" << "0";
        // The plan starts 10 s in and ends 10 s before the end.
        QVERIFY2(MediaFixtures::MakeNumberedClip(path, 60, kFps, encoder, {}, &error), qPrintable(error));
        QStringList log;
        const QStringList frames = generate(path, planned, &log);
        QVERIFY2(!frames.isEmpty(), qPrintable(log.join('\n')));
        QVERIFY(log.contains("fast mode: nearest keyframes, named with their own positions"));
        // The keyframe nearest each planned position, on the clip's regular grid.
        QSet<int> nearest;
        for (int i = 1; i <= planned; ++i) {
            // Positions come in 100 ns units of a 60 s clip (600000000); e.g. 13.6 s with 5 s
            // groups gives lround(2.72) = 3, so 15 s.
            const double at = double(CapturePlan::GetCapturePosition(i, planned, 600000000)) / 1e7;
            const int gopSeconds = gop / kFps;
            nearest.insert(int(std::lround(at / gopSeconds)) * gopSeconds);
        }
        // Planned positions that round to one keyframe give a single file, so the counts match
        // only if such duplicates were merged.
        QVERIFY2(frames.size() == nearest.size(), qPrintable(log.join(QLatin1Char(10))));
        QSet<int> shownSeconds;
        FfmpegEngine exact;
        QVERIFY2(exact.Open(path, QDeadlineTimer(5000), &error), qPrintable(error));
        QSet<int> seen;
        for (const QString& frame : frames) {
            const int number = MediaFixtures::ReadFrameNumber(QImage(frame));
            // Keyframes fall every gop pictures from 0, so a number divisible by gop shows a
            // keyframe; the seen set rejects two files with one picture.
            QVERIFY2(number % gop == 0, qPrintable(QString("%1 shows picture %2").arg(frame).arg(number)));
            QVERIFY2(!seen.contains(number), qPrintable(frame));
            seen.insert(number);
            shownSeconds.insert(number / kFps);
            // The name's position must equal the picture's time, e.g. picture 150 named at 15 s.
            const double seconds = FrameFiles::FramePositionSeconds(QFileInfo(frame).fileName());
            QVERIFY2(qAbs(seconds - double(number) / kFps) < 1e-6, qPrintable(frame));
            // Played from its name's position, the frame's own picture comes first.
            const QImage shown = exact.Grab(qint64(std::llround(seconds * 1e7)), QDeadlineTimer(5000), nullptr, &error);
            QCOMPARE(MediaFixtures::ReadFrameNumber(shown), number);
        }
        // Each is the keyframe nearest a planned position, not one before it.
        QCOMPARE(shownSeconds, nearest);
    }

    // MPEG-TS carries no keyframe index, so the run must say it used exact frames and keep all
    // five planned frames rather than merging any.
    void withoutIndexTheFramesAreExact() {
        const QString path = dir_.filePath("no index.ts");
        QString error;
        QVERIFY2(MediaFixtures::MakeNumberedClip(path, 6, kFps, MediaFixtures::H264Encoder(kFps), {"-f", "mpegts"},
                                                 &error),
                 qPrintable(error));
        QStringList log;
        const QStringList frames = generate(path, 5, &log);
        QVERIFY2(!frames.isEmpty(), qPrintable(log.join('\n')));
        bool said = false;
        for (const QString& l : log) said = said || (l.startsWith("fast mode: ") && l.endsWith("; exact frames"));
        QVERIFY2(said, qPrintable(log.join('\n')));
        QCOMPARE(frames.size(), 5);
    }
};

QTEST_GUILESS_MAIN(FastStripsTest)
#include "fast_strips_test.moc"
