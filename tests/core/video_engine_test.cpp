// Exact grabs, lengths and concurrency of the real engines on clips that show their frame number.
#include <mutex>

#include <QtConcurrent/QtConcurrentRun>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "browse/Pictures.h"
#include "frames/engines/FfmpegEngine.h"
#include "frames/engines/VideoEngine.h"
#include "frames/engines/VlcEngine.h"
#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

using namespace MediaFixtures;

namespace {

constexpr int kFps = 25;
constexpr qint64 kFrame = 10000000 / kFps; // one picture in 100-ns units
constexpr int kLastFrame = 99;             // 4 s at 25 pictures a second

QList<qint64> samplePositions() {
    QList<qint64> positions;
    for (int f : {0, 1, 12, 24, 25, 26, 37, 49, 50, 51, 74, 75, 98, 99}) {
        positions << f * kFrame << f * kFrame + kFrame / 2 << f * kFrame + kFrame - 1;
    }
    positions << 41000000 << 60000000; // past the end
    return positions;
}

int expectedFrame(qint64 position) {
    return int(std::min<qint64>(position / kFrame, kLastFrame));
}

// How many pictures a VLC grab may be off, as measured on these clips (25 fps, H.264 with two
// B-frames and a keyframe at most every second, in fact every 16 pictures where x264 sees the
// numbered pattern change wholesale; the AVI's MPEG-4 part 2 without B-frames).
int vlcBound(const QString& file) {
    if (file.endsWith(".avi")) return 0;
    if (file.endsWith(".mkv")) return 1;
    if (file.endsWith(".mp4")) return 2;
    return kFps; // MPEG-TS: libVLC shows the first keyframe after where its search lands
}

// How many of the 29 VLC grabs must be exact, a few below what was measured on these clips
// (AVI 28 to 29, MKV 24 to 25, MP4 15; MPEG-TS 1 to 2), so that a loaded machine's slipped
// picture does not fail the run. MKV gave 14 to 15 while libVLC's decoder lost every second
// B-frame after a start.
int vlcExactFloor(const QString& file) {
    if (file.endsWith(".avi")) return 25;
    if (file.endsWith(".mkv")) return 20;
    if (file.endsWith(".mp4")) return 12;
    return 0;
}

// A still picture of known geometry: a 4-line blue band at the top, a green one from the
// middle line down, a red one at the bottom.
bool makeGeometryClip(const QString& path, const QString& size, const QString& sar,
                      const QStringList& encoder, QString* error) {
    const QString bands = "drawbox=x=0:y=0:w=iw:h=4:color=blue:t=fill,"
                          "drawbox=x=0:y=ih/2:w=iw:h=4:color=green:t=fill,"
                          "drawbox=x=0:y=ih-4:w=iw:h=4:color=red:t=fill,setsar=" +
                          sar;
    return RunFfmpeg(QStringList{"-f", "lavfi", "-i", "color=c=black:s=" + size + ":r=25:d=1", "-vf", bands,
                                 "-pix_fmt", "yuv420p"} +
                         encoder + QStringList{path},
                     error);
}

// The picture as the ffmpeg tool shows it: the width times the pixel aspect, then turned as
// the rotation tag says (turn: the ffmpeg filter that does it, empty for none; the tag
// rotate=90 is a quarter turn counter-clockwise, as the ffmpeg tool turns it itself).
QImage referencePicture(const QString& clip, const QString& turn, const QString& png) {
    const QString filters = "scale=trunc(iw*sar):ih,setsar=1" + (turn.isEmpty() ? QString() : "," + turn);
    if (!RunFfmpeg({"-noautorotate", "-i", clip, "-frames:v", "1", "-vf", filters, png})) return {};
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

// The largest mean difference of one line (either way) between two pictures of one size,
// 0..255 per channel.
double worstLineDifference(const QImage& a, const QImage& b) {
    double worst = 0;
    const auto lineDiff = [&](bool columns, int i) {
        const int n = columns ? a.height() : a.width();
        qint64 sum = 0;
        for (int k = 0; k < n; ++k) {
            const QRgb p = columns ? a.pixel(i, k) : a.pixel(k, i);
            const QRgb q = columns ? b.pixel(i, k) : b.pixel(k, i);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
        return double(sum) / (3.0 * n);
    };
    for (int y = 0; y < a.height(); ++y)
        worst = std::max(worst, lineDiff(false, y));
    for (int x = 0; x < a.width(); ++x)
        worst = std::max(worst, lineDiff(true, x));
    return worst;
}

// The messages of one logging category while it lives, every level.
class CategoryLog {
public:
    explicit CategoryLog(const char* category) {
        category_ = category;
        lines_.clear();
        QLoggingCategory::setFilterRules(QString("%1.debug=true").arg(category));
        previous_ = qInstallMessageHandler(&CategoryLog::handler);
    }
    ~CategoryLog() {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
    }
    QStringList Lines(QtMsgType type) const {
        std::lock_guard lock(mutex_);
        QStringList out;
        for (const auto& [t, text] : lines_)
            if (t == type) out << text;
        return out;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (context.category && category_ == context.category) {
            std::lock_guard lock(mutex_);
            lines_.append({type, text});
        }
    }
    static inline QByteArray category_;
    static inline QList<QPair<QtMsgType, QString>> lines_;
    static inline std::mutex mutex_;
    QtMessageHandler previous_ = nullptr;
};

} // namespace

class VideoEngineTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString clip(const QString& name) const { return dir_.filePath(name); }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QString error;
        QVERIFY2(MakeNumberedClip(clip("clip.mp4"), 4, kFps, H264Encoder(kFps), {}, &error),
                 qPrintable(error));
        QVERIFY2(MakeNumberedClip(clip("clip.mkv"), 4, kFps, H264Encoder(kFps), {}, &error),
                 qPrintable(error));
        QVERIFY2(MakeNumberedClip(clip("clip.avi"), 4, kFps, {"-c:v", "mpeg4", "-q:v", "3", "-g", "25"}, {},
                                  &error),
                 qPrintable(error));
        // MPEG-TS starts its clock well after zero.
        QVERIFY2(MakeNumberedClip(clip("clip.ts"), 4, kFps, H264Encoder(kFps),
                                  {"-output_ts_offset", "7", "-f", "mpegts"}, &error),
                 qPrintable(error));
        // Matroska whose first picture lies 3.3 s into its clock.
        QVERIFY2(MakeNumberedClip(clip("late.mkv"), 4, kFps, H264Encoder(kFps), {"-output_ts_offset", "3.3"},
                                  &error),
                 qPrintable(error));
    }

    void exactGrabs_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("backwards");
        QList<EngineKind> kinds{EngineKind::FFmpeg};
        if (VlcEngine::IsAvailable()) kinds << EngineKind::Vlc;
        for (EngineKind kind : kinds) {
            const char* engine = kind == EngineKind::FFmpeg ? "ffmpeg" : "vlc";
            for (const char* file : {"clip.mp4", "clip.mkv", "clip.avi", "clip.ts", "late.mkv"}) {
                QTest::addRow("%s %s forwards", engine, file) << int(kind) << QString(file) << false;
                if (kind == EngineKind::FFmpeg)
                    QTest::addRow("%s %s backwards", engine, file) << int(kind) << QString(file) << true;
            }
        }
    }

    // The picture for a position is the one on screen there, across keyframes, either way.
    void exactGrabs() {
        QFETCH(int, kind);
        QFETCH(QString, file);
        QFETCH(bool, backwards);
        auto engine = Engines::Create(EngineKind(kind), false);
        QVERIFY(engine);
        QString error;
        QVERIFY2(engine->Open(clip(file), QDeadlineTimer(4000), &error), qPrintable(error));
        QList<qint64> positions = samplePositions();
        if (EngineKind(kind) == EngineKind::Vlc) // libVLC grabs are slow: fewer positions
            positions.erase(std::remove_if(positions.begin(), positions.end(),
                                           [](qint64 p) { return p % kFrame == kFrame / 2; }),
                            positions.end());
        if (backwards) std::reverse(positions.begin(), positions.end());
        QStringList misses;
        int exact = 0, nearby = 0, worst = 0;
        for (qint64 p : positions) {
            const QImage picture = engine->Grab(p, QDeadlineTimer(10000), nullptr, &error);
            QVERIFY2(!picture.isNull(), qPrintable(QString("at %1: %2").arg(p).arg(error)));
            QCOMPARE(picture.size(), QSize(160, 120));
            const int got = ReadFrameNumber(picture);
            QVERIFY2(got >= 0, qPrintable(QString("at %1: no frame number in the picture").arg(p)));
            worst = std::max(worst, qAbs(got - expectedFrame(p)));
            if (got == expectedFrame(p)) ++exact;
            if (qAbs(got - expectedFrame(p)) <= 1) ++nearby;
            if (got != expectedFrame(p))
                misses << QString("%1->%2 (want %3)").arg(p).arg(got).arg(expectedFrame(p));
        }
        if (EngineKind(kind) == EngineKind::Vlc) {
            // libVLC 3 cannot be told which picture to show: its grabs are held to the bound
            // measured per kind of file (docs/ARCHITECTURE.md), plus the one picture it lets
            // slip past a seek when the machine is loaded.
            qInfo("VLC %s: %d of %d exact, %d within one picture, worst %d; %s", qPrintable(file), exact,
                  int(positions.size()), nearby, worst, qPrintable(misses.join(", ")));
            const int bound = vlcBound(file) + 1;
            QVERIFY2(
                worst <= bound,
                qPrintable(
                    QString("%1 pictures off, bound %2: %3").arg(worst).arg(bound).arg(misses.join(", "))));
            QVERIFY2(exact >= vlcExactFloor(file),
                     qPrintable(QString("%1 exact, at least %2 expected: %3")
                                    .arg(exact)
                                    .arg(vlcExactFloor(file))
                                    .arg(misses.join(", "))));
            return;
        }
        QVERIFY2(misses.isEmpty(), qPrintable(misses.join(", ")));
    }

    // The VLC engine gives the picture a player shows: the display size the ffmpeg tool
    // reports (turned by the rotation tag, widened by the pixel aspect), nothing stretched or
    // cut off at the bottom.
    void vlcPictureGeometry_data() {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("sar");
        QTest::addColumn<QStringList>("tags"); // applied by a copy into a second mp4
        QTest::addColumn<QSize>("display");
        const QStringList none;
        QTest::addRow("160x120 AV1") << "160x120"
                                     << "1" << none << QSize(160, 120);
        QTest::addRow("320x240") << "320x240"
                                 << "1" << none << QSize(320, 240);
        QTest::addRow("640x360") << "640x360"
                                 << "1" << none << QSize(640, 360);
        QTest::addRow("1280x720") << "1280x720"
                                  << "1" << none << QSize(1280, 720);
        QTest::addRow("1920x1080") << "1920x1080"
                                   << "1" << none << QSize(1920, 1080);
        const QStringList rotate90{"-metadata:s:v", "rotate=90"};
        QTest::addRow("rotate=90") << "320x240"
                                   << "1" << rotate90 << QSize(240, 320);
        QTest::addRow("SAR 2:1") << "320x240"
                                 << "2/1" << none << QSize(640, 240);
        QTest::addRow("SAR 2:1 rotate=90") << "320x240"
                                           << "2/1" << rotate90 << QSize(240, 640);
    }
    void vlcPictureGeometry() {
        if (!VlcEngine::IsAvailable()) QSKIP("libVLC is not available");
        QFETCH(QString, size);
        QFETCH(QString, sar);
        QFETCH(QStringList, tags);
        QFETCH(QSize, display);
        const QString name =
            QString(QTest::currentDataTag()).replace(QRegularExpression("[^0-9a-zA-Z]"), "_");
        const bool av1 = name.endsWith("AV1");
        const QStringList encoder = av1 ? QStringList{"-c:v", "libaom-av1", "-cpu-used", "8", "-crf", "30"}
                                        : QStringList{"-c:v", "libx264", "-preset", "ultrafast"};
        const QString plain =
            clip("geometry_" + size + "_" + QString(sar).replace('/', '_') + (av1 ? ".mkv" : ".mp4"));
        const QString tagged = clip("geometry_" + name + ".mp4");
        QString error;
        if (!QFile::exists(plain))
            QVERIFY2(makeGeometryClip(plain, size, sar, encoder, &error), qPrintable(error));
        const QString file = tags.isEmpty() ? plain : tagged;
        if (!tags.isEmpty())
            QVERIFY2(RunFfmpeg(QStringList{"-i", plain, "-c", "copy"} + tags + QStringList{tagged}, &error),
                     qPrintable(error));
        const QImage reference = referencePicture(file, tags.isEmpty() ? QString() : "transpose=cclock",
                                                  clip("geometry_" + name + ".png"));
        QCOMPARE(reference.size(), display);

        VlcEngine engine(false);
        QVERIFY2(engine.Open(file, QDeadlineTimer(4000), &error), qPrintable(error));
        QCOMPARE(engine.PictureSize(), display);
        const QImage picture = engine.Grab(5000000, QDeadlineTimer(10000), nullptr, &error);
        QVERIFY2(!picture.isNull(), qPrintable(error));
        QCOMPARE(picture.size(), display);
        const double worst = worstLineDifference(picture.convertToFormat(QImage::Format_RGB32), reference);
        // Measured: 1 to 3 for the plain clips, 23 for the turned 2:1 one (the ffmpeg tool
        // blurs the band edges there); one line out of place differs by about 85.
        QVERIFY2(worst < 48, qPrintable(QString("a line differs by %1 on average").arg(worst)));
        // The picture on the player's surface is the same size.
        QCOMPARE(engine.Surface()->Picture().size(), display);
    }

    // libVLC's own messages stay at debug level and it does not probe hardware decoding: a
    // good file opened and grabbed five times logs no warning; a file libVLC cannot play
    // gives a warning that says so, with what libVLC reported.
    void vlcLogsOnlyWhatMatters() {
        if (!VlcEngine::IsAvailable()) QSKIP("libVLC is not available");
        CategoryLog log("lumivault.engine.vlc");
        QString error;
        {
            VlcEngine engine(false);
            QVERIFY2(engine.Open(clip("clip.mp4"), QDeadlineTimer(4000), &error), qPrintable(error));
            for (int f : {0, 20, 50, 80, 99})
                QVERIFY2(!engine.Grab(f * kFrame, QDeadlineTimer(10000), nullptr, &error).isNull(),
                         qPrintable(error));
        }
        QVERIFY2(log.Lines(QtWarningMsg).isEmpty(), qPrintable(log.Lines(QtWarningMsg).mid(0, 5).join("\n")));
        QVERIFY2(log.Lines(QtCriticalMsg).isEmpty(),
                 qPrintable(log.Lines(QtCriticalMsg).mid(0, 5).join("\n")));
        const QStringList debug = log.Lines(QtDebugMsg);
        QVERIFY2(debug.filter("converter").isEmpty() && debug.filter("recursion").isEmpty(),
                 qPrintable(debug.filter("conver").mid(0, 3).join("\n")));
        QVERIFY2(debug.size() < 200, qPrintable(QString::number(debug.size())));

        QFile junk(clip("junk.mp4"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        VlcEngine engine(false);
        QVERIFY(!engine.Open(junk.fileName(), QDeadlineTimer(4000), &error));
        const QStringList warnings = log.Lines(QtWarningMsg);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().contains("junk.mp4") && warnings.first().contains(error),
                 qPrintable(warnings.first()));
    }

    // Playing on after a grab shows every picture: libVLC 3 with its decoder's "hurry up"
    // turned off dropped every second B-frame after a start time (the same loss took the
    // picture asked for when it was one).
    void vlcPlaysEveryPictureAfterAGrab() {
        if (!VlcEngine::IsAvailable()) QSKIP("libVLC is not available");
        VlcEngine engine(false);
        QString error;
        QVERIFY2(engine.Open(clip("clip.mkv"), QDeadlineTimer(4000), &error), qPrintable(error));
        QVERIFY2(!engine.Grab(26 * kFrame, QDeadlineTimer(10000), nullptr, &error).isNull(), qPrintable(error));
        std::mutex mutex;
        QList<int> shown;
        connect(
            engine.Surface(), &VideoSurface::pictureChanged, this,
            [&] {
                const int number = ReadFrameNumber(engine.Surface()->Picture());
                std::lock_guard lock(mutex);
                if (shown.isEmpty() || shown.last() != number) shown << number;
            },
            Qt::DirectConnection);
        engine.Play();
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            std::lock_guard lock(mutex);
            return shown.size() >= 30 || (!shown.isEmpty() && shown.last() >= kLastFrame);
        }(), 15000);
        engine.Pause();
        disconnect(engine.Surface(), nullptr, this, nullptr);
        std::lock_guard lock(mutex);
        // A loaded machine may make libVLC skip a late picture now and then; the fault lost
        // one picture in three.
        int gaps = 0;
        for (int i = 1; i < shown.size(); ++i)
            if (shown[i] != shown[i - 1] + 1) ++gaps;
        QVERIFY2(gaps <= 2, qPrintable(QString("%1 gaps: %2").arg(gaps).arg([&] {
                                           QStringList numbers;
                                           for (int n : shown)
                                               numbers << QString::number(n);
                                           return numbers.join(' ');
                                       }())));
    }

    // Positions at or after the last picture give the last picture, also where libVLC ends
    // without showing one when started there (one picture every 2 s, B-frames).
    void vlcLastPicture() {
        if (!VlcEngine::IsAvailable()) QSKIP("libVLC is not available");
        const QString file = clip("sparse.mp4");
        QString error;
        QVERIFY2(MakeNumberedClip(file, 20, 0.5,
                                  {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"}, {},
                                  &error),
                 qPrintable(error));
        VlcEngine engine(false);
        QVERIFY2(engine.Open(file, QDeadlineTimer(4000), &error), qPrintable(error));
        for (qint64 position : {qint64(180000000), qint64(199000000), qint64(250000000)}) {
            const QImage picture = engine.Grab(position, QDeadlineTimer(10000), nullptr, &error);
            QVERIFY2(!picture.isNull(), qPrintable(QString("at %1: %2").arg(position).arg(error)));
            QCOMPARE(ReadFrameNumber(picture), 9);
        }
    }

    void lengthAgreesWithFfprobe_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("file");
        for (const char* file : {"clip.mp4", "clip.mkv", "clip.avi", "clip.ts"}) {
            QTest::addRow("ffmpeg %s", file) << int(EngineKind::FFmpeg) << QString(file);
            if (VlcEngine::IsAvailable())
                QTest::addRow("vlc %s", file) << int(EngineKind::Vlc) << QString(file);
        }
    }

    void lengthAgreesWithFfprobe() {
        QFETCH(int, kind);
        QFETCH(QString, file);
        ProbeInfo probe;
        QVERIFY(Probe(clip(file), &probe));
        auto engine = Engines::Create(EngineKind(kind), false);
        QString error;
        QVERIFY2(engine->Open(clip(file), QDeadlineTimer(4000), &error), qPrintable(error));
        QCOMPARE(engine->PictureSize(), QSize(160, 120));
        if (EngineKind(kind) == EngineKind::FFmpeg) {
            // The same microseconds ffprobe prints.
            QCOMPARE(GetVideoStopPosition(engine.get()), qRound64(probe.duration * 1e7));
            QVERIFY(qAbs(GetVideoLengthMs(engine.get()) - probe.duration * 1000) < 0.001);
        } else {
            // libVLC counts whole milliseconds and estimates MPEG-TS lengths from the bitrate.
            const double tolerance = file.endsWith(".ts") ? 1000 : 80;
            QVERIFY2(qAbs(GetVideoLengthMs(engine.get()) - probe.duration * 1000) <= tolerance,
                     qPrintable(QString::number(GetVideoLengthMs(engine.get()))));
            QCOMPARE(GetVideoStopPosition(engine.get()), qint64(GetVideoLengthMs(engine.get()) * 10000));
        }
        QCOMPARE(GetVideoLengthSecs(engine.get()), GetVideoLengthMs(engine.get()) / 1000);
    }

    // Forward grabs inside one group of pictures continue decoding instead of seeking, and
    // skipping unreferenced pictures does not change what is grabbed.
    void forwardGrabsDoNotSeek() {
        FfmpegEngine engine(false);
        QString error;
        QVERIFY(engine.Open(clip("clip.mp4"), QDeadlineTimer(4000), &error));
        QCOMPARE(ReadFrameNumber(engine.Grab(30 * kFrame, QDeadlineTimer(5000), nullptr, &error)), 30);
        QCOMPARE(engine.LastGrabStats().seeks, 1);
        QCOMPARE(ReadFrameNumber(engine.Grab(40 * kFrame, QDeadlineTimer(5000), nullptr, &error)), 40);
        QCOMPARE(engine.LastGrabStats().seeks, 0);
        QVERIFY(engine.LastGrabStats().packetsSent <= 12);
        QCOMPARE(ReadFrameNumber(engine.Grab(40 * kFrame, QDeadlineTimer(5000), nullptr, &error)), 40);
        QCOMPARE(ReadFrameNumber(engine.Grab(10 * kFrame, QDeadlineTimer(5000), nullptr, &error)), 10);
        QCOMPARE(engine.LastGrabStats().seeks, 1);
    }

    // Two engines grabbing at once on two threads each get their own pictures.
    void twoEnginesOnTwoThreads() {
        FfmpegEngine a(false), b(false);
        QString error;
        QVERIFY(a.Open(clip("clip.mp4"), QDeadlineTimer(4000), &error));
        QVERIFY(b.Open(clip("clip.mkv"), QDeadlineTimer(4000), &error));
        const auto run = [](FfmpegEngine* engine, int offset) {
            QStringList wrong;
            for (int i = 0; i < 40; ++i) {
                const int f = (i * 37 + offset) % 100;
                QString e;
                const int got = ReadFrameNumber(engine->Grab(f * kFrame, QDeadlineTimer(10000), nullptr, &e));
                if (got != f) wrong << QString("%1->%2").arg(f).arg(got);
            }
            return wrong;
        };
        auto fa = QtConcurrent::run(run, &a, 3);
        auto fb = QtConcurrent::run(run, &b, 11);
        const QStringList wa = fa.result(), wb = fb.result();
        QVERIFY2(wa.isEmpty() && wb.isEmpty(), qPrintable((wa + wb).join(", ")));
    }

    // A position written in decimals is exact: "1.64" is the time of picture 41 at 25 a
    // second in every container (through a binary fraction it is 16,399,999: picture 40).
    void decimalPositionsOnTheCommandLine_data() {
        QTest::addColumn<QString>("file");
        for (const char* file : {"clip.mp4", "clip.mkv", "clip.avi", "clip.ts"}) QTest::addRow("%s", file) << QString(file);
    }
    void decimalPositionsOnTheCommandLine() {
        QFETCH(QString, file);
        const QString png = dir_.filePath("grab.png");
        QStringList wrong;
        const QList<QPair<const char*, int>> cases = {{"0.04", 1},     {"1.64", 41},       {"2.28", 57},
                                                      {"2.76", 69},    {"3.28", 82},       {"3", 75},
                                                      {"1.63999", 40}, {"1.640000099", 41}, {".08", 2}};
        for (const auto& [text, frame] : cases) {
            QFile::remove(png);
            QString out, err;
            const int rc = TestSupport::RunProgram(TestSupport::CliPath(), {"grab", clip(file), text, png}, &out, &err);
            QVERIFY2(rc == 0, qPrintable(err));
            const int got = ReadFrameNumber(QImage(png));
            if (got != frame) wrong << QString("%1 -> %2 (want %3)").arg(text).arg(got).arg(frame);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ")));
    }

    // Playback from a position starts with the picture on screen there, the one a grab gives.
    void playbackStartsWithThePictureOnScreen_data() { decimalPositionsOnTheCommandLine_data(); }
    void playbackStartsWithThePictureOnScreen() {
        QFETCH(QString, file);
        FfmpegEngine engine(false);
        QString error;
        QVERIFY2(engine.Open(clip(file), QDeadlineTimer(4000), &error), qPrintable(error));
        QStringList wrong;
        for (const qint64 position : {41 * kFrame, 57 * kFrame, 57 * kFrame - 1, 3 * kFrame + kFrame / 2}) {
            engine.Seek(position);
            QTRY_COMPARE_WITH_TIMEOUT(ReadFrameNumber(engine.Surface()->Picture()), expectedFrame(position), 30000);
            std::atomic_int first{-1};
            const auto c = connect(
                engine.Surface(), &VideoSurface::pictureChanged, this,
                [&] {
                    int none = -1;
                    first.compare_exchange_strong(none, ReadFrameNumber(engine.Surface()->Picture()));
                },
                Qt::DirectConnection);
            engine.Play();
            QTRY_VERIFY_WITH_TIMEOUT(first >= 0, 30000);
            engine.Pause();
            disconnect(c);
            if (first != expectedFrame(position))
                wrong << QString("%1 -> %2 (want %3)").arg(position).arg(first).arg(expectedFrame(position));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ")));
    }

    // Pictures of any width convert without writing outside their buffers (libswscale's
    // vector code writes whole blocks past a row's end): grabs, playback and resampling of
    // widths whose rows are not a multiple of its block size. Run under AddressSanitizer by
    // `make asan-test`.
    void pictureWidths_data() {
        QTest::addColumn<QSize>("size");
        for (const QSize size : {QSize(321, 241), QSize(200, 150), QSize(426, 240), QSize(428, 240),
                                 QSize(636, 360), QSize(854, 480), QSize(1366, 768)})
            QTest::addRow("%dx%d", size.width(), size.height()) << size;
    }
    void pictureWidths() {
        QFETCH(QSize, size);
        const QString file = clip(QString("w%1.mkv").arg(size.width()));
        const bool odd = size.width() % 2 || size.height() % 2;
        QStringList encoder{"-c:v", "libx264", "-preset", "ultrafast", "-g", "10", "-pix_fmt", odd ? "yuv444p" : "yuv420p"};
        QString error;
        QVERIFY2(MakeNumberedClipOfSize(file, size, 1, kFps, encoder, {}, &error), qPrintable(error));
        FfmpegEngine engine(false);
        QVERIFY2(engine.Open(file, QDeadlineTimer(4000), &error), qPrintable(error));
        QCOMPARE(engine.PictureSize(), size);
        for (int f : {0, 7, 13, 24}) {
            const QImage picture = engine.Grab(f * kFrame, QDeadlineTimer(10000), nullptr, &error);
            QVERIFY2(!picture.isNull(), qPrintable(error));
            QCOMPARE(picture.size(), size);
            QCOMPARE(ReadFrameNumber(picture), f);
            // Resampled up and down to widths of every remainder.
            for (const QSize to : {QSize(size.width() / 2 + 1, size.height() / 2 + 1), size + QSize(3, 1),
                                   QSize(size.width() * 2 - 1, size.height())}) {
                const QImage scaled = Pictures::ScaleLanczos(picture, to);
                QCOMPARE(scaled.size(), to);
            }
        }
        // Playback converts on its own thread: its pictures reach the surface whole.
        engine.Seek(5 * kFrame);
        QTRY_COMPARE_WITH_TIMEOUT(ReadFrameNumber(engine.Surface()->Picture()), 5, 30000);
        engine.Play();
        QTRY_VERIFY_WITH_TIMEOUT(ReadFrameNumber(engine.Surface()->Picture()) >= 20, 30000);
        engine.Pause();
        QCOMPARE(engine.Surface()->Picture().size(), size);
    }

    // Pictures come out as a player shows them, the way the ffmpeg tool does: turned by the
    // display matrix, stretched by the sample aspect ratio to the display width; the engine
    // reports that size (stored as the video's width and height) and playback shows it too.
    void displayShape_data() {
        QTest::addColumn<QString>("tag"); // ffmpeg arguments that tag the clip
        QTest::addColumn<QSize>("shown");
        QTest::newRow("rotate 90") << "-metadata:s:v:0 rotate=90" << QSize(120, 160);
        QTest::newRow("rotate 270") << "-metadata:s:v:0 rotate=270" << QSize(120, 160);
        QTest::newRow("rotate 180") << "-metadata:s:v:0 rotate=180" << QSize(160, 120);
        QTest::newRow("sar 2:1") << "-aspect 8:3" << QSize(320, 120);
        QTest::newRow("sar 1:2") << "-aspect 2:3" << QSize(80, 120);
        QTest::newRow("sar 2:1 rotate 90") << "-aspect 8:3 -metadata:s:v:0 rotate=90" << QSize(120, 320);
    }
    void displayShape() {
        QFETCH(QString, tag);
        QFETCH(QSize, shown);
        const QString file = clip(QString("shape %1.mp4").arg(QTest::currentDataTag()));
        QString error;
        QVERIFY2(RunFfmpeg(QStringList{"-i", clip("clip.mp4"), "-c", "copy"} + tag.split(' ') + QStringList{file}, &error),
                 qPrintable(error));
        // The ffmpeg tool's picture: turned (its default), then brought to the size shown.
        const QString reference = dir_.filePath("shape.png");
        const QString scale =
            QString("select=eq(n\\,13),scale=%1:%2,setsar=1").arg(shown.width()).arg(shown.height());
        QVERIFY2(RunFfmpeg({"-i", file, "-vf", scale, "-frames:v", "1", reference}, &error), qPrintable(error));
        const QImage expected = QImage(reference).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(expected.size(), shown);

        FfmpegEngine engine(false);
        QVERIFY2(engine.Open(file, QDeadlineTimer(4000), &error), qPrintable(error));
        QCOMPARE(engine.PictureSize(), shown);
        const QImage picture = engine.Grab(13 * kFrame, QDeadlineTimer(10000), nullptr, &error);
        QCOMPARE(picture.size(), shown);
        // The same picture, the same way round: every pixel close to the tool's.
        qint64 difference = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) difference += qAbs(qGray(picture.pixel(x, y)) - qGray(expected.pixel(x, y)));
        QVERIFY2(difference / (shown.width() * shown.height()) < 12,
                 qPrintable(QString("mean difference %1").arg(difference / (shown.width() * shown.height()))));
        // Playback shows the same size.
        engine.Play();
        QTRY_VERIFY_WITH_TIMEOUT(!engine.Surface()->Picture().isNull(), 30000);
        engine.Pause();
        QCOMPARE(engine.Surface()->Picture().size(), shown);
    }

    // A seek puts the picture on the surface and announces it.
    void seekDeliversPicture_data() {
        QTest::addColumn<int>("kind");
        QTest::addRow("ffmpeg") << int(EngineKind::FFmpeg);
        if (VlcEngine::IsAvailable()) QTest::addRow("vlc") << int(EngineKind::Vlc);
    }
    void seekDeliversPicture() {
        QFETCH(int, kind);
        auto engine = Engines::Create(EngineKind(kind), false);
        QString error;
        QVERIFY(engine->Open(clip("clip.avi"), QDeadlineTimer(4000), &error));
        QSignalSpy ready(engine.get(), &VideoEngine::pictureReady);
        engine->Seek(62 * kFrame);
        // Generous: the paused seek is a whole grab on a pool thread, slow on a loaded machine.
        QTRY_VERIFY2_WITH_TIMEOUT(ReadFrameNumber(engine->Surface()->Picture()) == 62,
                                  qPrintable(QStringLiteral("frame on the surface: %1")
                                                 .arg(ReadFrameNumber(engine->Surface()->Picture()))),
                                  30000);
        QVERIFY(ready.count() > 0);
    }
};

QTEST_GUILESS_MAIN(VideoEngineTest)
#include "video_engine_test.moc"
