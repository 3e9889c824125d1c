// Exact grabs of the FFmpeg engine in containers without an index (MPEG-TS, M2TS, MPEG-PS):
// streams with a keyframe every 10 s and B-frames, where a seek lands anywhere in a group
// of pictures, often after the target or on a picture that needs earlier ones.
#include <QTemporaryDir>
#include <QtTest>

#include "frames/engines/FfmpegEngine.h"
#include "support/MediaFixtures.h"

using namespace MediaFixtures;

namespace {

constexpr int kFps = 25;
constexpr qint64 kFrame = 10000000 / kFps;
constexpr int kSeconds = 20;
constexpr int kLastFrame = kFps * kSeconds - 1;

// Around both keyframes (0 and 250), inside each group, at the end and past it.
QList<qint64> positions() {
    QList<qint64> out;
    for (int f : {0, 1, 2, 37, 124, 200, 248, 249, 250, 251, 252, 333, 374, 420, 498, 499})
        out << f * kFrame << f * kFrame + kFrame / 2;
    out << 250 * kFrame - 1 << (kLastFrame + 30) * kFrame;
    return out;
}

int expectedFrame(qint64 position) {
    return int(std::min<qint64>(position / kFrame, kLastFrame));
}

} // namespace

class EngineLongGopTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        const QString gop = QString::number(kFps * 10);
        const QStringList h264{"-c:v", "libx264", "-preset", "ultrafast", "-g", gop, "-keyint_min", gop,
                               "-sc_threshold", "0", "-bf", "2", "-crf", "18", "-pix_fmt", "yuv420p"};
        const QStringList hevc{"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                               "keyint=" + gop + ":min-keyint=" + gop + ":scenecut=0:bframes=3:log-level=error",
                               "-crf", "18", "-pix_fmt", "yuv420p"};
        const QStringList mpeg2{"-c:v", "mpeg2video", "-g", gop, "-bf", "2", "-sc_threshold", "0", "-q:v", "3"};
        QString error;
        const auto make = [&](const char* name, const QStringList& encoder, const QStringList& extra) {
            return MakeNumberedClip(dir_.filePath(name), kSeconds, kFps, encoder, extra, &error);
        };
        QVERIFY2(make("h264.ts", h264, {"-f", "mpegts"}), qPrintable(error));
        QVERIFY2(make("h264.m2ts", h264, {"-f", "mpegts", "-mpegts_m2ts_mode", "1"}), qPrintable(error));
        QVERIFY2(make("hevc.ts", hevc, {"-f", "mpegts"}), qPrintable(error));
        QVERIFY2(make("mpeg2.mpg", mpeg2, {"-f", "mpeg"}), qPrintable(error));
        QVERIFY2(make("mpeg2.ts", mpeg2, {"-f", "mpegts"}), qPrintable(error));
    }

    void files_data() {
        QTest::addColumn<QString>("file");
        for (const char* file : {"h264.ts", "h264.m2ts", "hevc.ts", "mpeg2.mpg", "mpeg2.ts"})
            QTest::addRow("%s", file) << QString(file);
    }

    // Every grab is the picture on screen at its position, forwards and backwards, and
    // never a picture decoded without its references (grey, without a number).
    void exactAcrossLongGroups_data() { files_data(); }
    void exactAcrossLongGroups() {
        QFETCH(QString, file);
        QStringList wrong;
        int grabs = 0;
        for (bool backwards : {false, true}) {
            FfmpegEngine engine(false);
            QString error;
            QVERIFY2(engine.Open(dir_.filePath(file), QDeadlineTimer(4000), &error), qPrintable(error));
            QList<qint64> list = positions();
            if (backwards) std::reverse(list.begin(), list.end());
            for (qint64 p : list) {
                const QImage picture = engine.Grab(p, QDeadlineTimer(20000), nullptr, &error);
                QVERIFY2(!picture.isNull(), qPrintable(QString("at %1: %2").arg(p).arg(error)));
                ++grabs;
                const int got = ReadFrameNumber(picture);
                if (got != expectedFrame(p))
                    wrong << QString("%1%2->%3 (want %4)")
                                 .arg(backwards ? "<" : ">")
                                 .arg(p)
                                 .arg(got)
                                 .arg(expectedFrame(p));
            }
        }
        if (!wrong.isEmpty()) qInfo("%s: %d of %d wrong", qPrintable(file), int(wrong.size()), grabs);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ")));
    }
};

QTEST_GUILESS_MAIN(EngineLongGopTest)
#include "engine_long_gop_test.moc"
