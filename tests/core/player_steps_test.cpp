// The player's position arithmetic and its steps on both real engines: the position held as a
// double, the seek it makes, and the picture each engine then shows on a 30 fps clip whose
// pictures carry their numbers.
#include <cmath>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "frames/PlayerPosition.h"
#include "frames/engines/PlayerVolume.h"
#include "frames/engines/VideoEngine.h"
#include "support/MediaFixtures.h"

using namespace PlayerPosition;

class PlayerStepsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void steps_data();
    void steps();
    void sliderJump_data();
    void sliderJump();
    void volumeCurveIsShared();

private:
    QTemporaryDir dir_;
    QString clip_;
};

void PlayerStepsTest::initTestCase() {
    // MPEG-4 part 2 in AVI: both engines grab it exactly.
    clip_ = dir_.filePath("-steps 'x'.avi");
    QString error;
    QVERIFY2(MediaFixtures::MakeNumberedClip(clip_, 12, 30, {"-c:v", "mpeg4", "-q:v", "3", "-g", "30", "-bf", "0"},
                                             {}, &error),
             qPrintable(error));
}

void PlayerStepsTest::steps_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("start");
    QTest::addColumn<QString>("keys"); // '>' frame forward, '<' back, ']' second forward, '[' back
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("frame");
    for (int kind : {int(EngineKind::FFmpeg), int(EngineKind::Vlc)}) {
        const QByteArray e = kind == int(EngineKind::FFmpeg) ? "ffmpeg " : "vlc ";
        QTest::newRow(e + "> at 10.000") << kind << 10.0 << ">" << 10.033333 << 301;
        QTest::newRow(e + "< from 0.02") << kind << 0.02 << "<" << 0.0 << 0;
        QTest::newRow(e + "<< from 0.5") << kind << 0.5 << "[" << 0.0 << 0;
        QTest::newRow(e + ">> at 10.0333") << kind << 10.0 << ">]" << 11.033333 << 331;
        QTest::newRow(e + "five > from 3") << kind << 3.0 << ">>>>>" << 3.166667 << 95;
        QTest::newRow(e + "five > and five <") << kind << 3.0 << ">>>>><<<<<" << 3.0 << 90;
        QTest::newRow(e + "< from 7") << kind << 7.0 << "<" << 6.966667 << 209;
    }
}

void PlayerStepsTest::steps() {
    QFETCH(int, kind);
    QFETCH(double, start);
    QFETCH(QString, keys);
    QFETCH(double, seconds);
    QFETCH(int, frame);
    double position = start;
    for (QChar k : keys)
        position = Step(position, k == u'>' ? kFrameStep : k == u'<' ? -kFrameStep : k == u']' ? kSecondStep
                                                                                                 : -kSecondStep);
    QVERIFY2(std::abs(position - seconds) < 5e-7, qPrintable(QString::number(position, 'f', 9)));

    std::unique_ptr<VideoEngine> engine = Engines::Create(EngineKind(kind), false);
    if (!engine) QSKIP("libVLC is not available");
    QString error;
    QVERIFY2(engine->Open(clip_, QDeadlineTimer(20000), &error), qPrintable(error));
    QSignalSpy ready(engine.get(), &VideoEngine::pictureReady);
    const qint64 units = SeekUnits(position);
    engine->Seek(units);
    // Pictures the open announced may arrive first: wait for the one of this seek.
    auto arrived = [&] {
        for (const QList<QVariant>& args : ready)
            if (args.value(0).toLongLong() == units) return true;
        return false;
    };
    for (int round = 0; round < 40 && !arrived(); ++round)
        ready.wait(500);
    QVERIFY(arrived());
    const int shown = MediaFixtures::ReadFrameNumber(engine->Surface()->Picture());
    if (EngineKind(kind) == EngineKind::Vlc && shown == frame + 1) {
        // libVLC 3 lets one picture slip past a seek when the machine is loaded (the bound
        // the engine tests keep too, docs/ARCHITECTURE.md).
        qWarning("VLC showed the picture after %d", frame);
        return;
    }
    QCOMPARE(shown, frame);
}

void PlayerStepsTest::sliderJump_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("jump");
    // A 400-pixel slider whose maximum is its width; the thumb stands at value 100 (x 100).
    QTest::newRow("on the thumb") << 100 << 100 << -1;
    QTest::newRow("1 px right") << 101 << 100 << -1;
    QTest::newRow("1 px left") << 99 << 100 << -1;
    QTest::newRow("2 px right jumps") << 102 << 100 << 102;
    QTest::newRow("far left") << 0 << 100 << 0;
    QTest::newRow("right end") << 400 << 100 << 400;
}

void PlayerStepsTest::sliderJump() {
    QFETCH(int, x);
    QFETCH(int, value);
    QFETCH(int, jump);
    QCOMPARE(JumpValue(x, 400, value, 400), jump);
    QCOMPARE(SliderValue(SliderSeconds(250, 60.0, 400), 60.0, 400), 250);
}

void PlayerStepsTest::volumeCurveIsShared() {
    // The FFmpeg sink's gain and the server's cubic reading of libVLC's percent agree within a
    // percent step, for every slider value; 0 is silence, 100 full, and the curve rises.
    double last = -1;
    for (int v = 0; v <= 100; ++v) {
        const double gain = PlayerVolume::Gain(v);
        const double vlc = std::pow(PlayerVolume::VlcPercent(v) / 100.0, 3);
        QVERIFY2(std::abs(std::cbrt(gain) - std::cbrt(vlc)) <= 0.005 + 1e-9, qPrintable(QString::number(v)));
        QVERIFY(gain >= last);
        last = gain;
    }
    QCOMPARE(PlayerVolume::Gain(0), 0.0);
    QCOMPARE(PlayerVolume::Gain(100), 1.0);
    // Perceptual: half the slider is well below half the amplitude, 20 % far above the cubic -42 dB.
    QVERIFY(PlayerVolume::Gain(50) < 0.3);
    QVERIFY(20 * std::log10(PlayerVolume::Gain(20)) > -30);
}

QTEST_GUILESS_MAIN(PlayerStepsTest)
#include "player_steps_test.moc"
