// The player surface paints the open video of either engine and plays it.
#include <QHBoxLayout>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include "frames/engines/VideoEngine.h"
#include "frames/engines/VlcEngine.h"
#include "frames/ui/PlayerSurfaceWidget.h"
#include "support/MediaFixtures.h"

using namespace MediaFixtures;

class PlayerSurfaceTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Holds the path of the clip that initTestCase builds inside dir_; the temporary directory
    // removes it when the test object is destroyed.
    QString clip_;

private slots:
    void initTestCase() {
        // The clip is 6 seconds of 160x120 at 25 frames per second, and each picture encodes its
        // own frame number N: column band k, 16 pixels wide, is bright when bit k of N is set, so
        // ten bands hold the number for the frame checks below.
        clip_ = dir_.filePath("clip.mp4");
        QString e;
        // Pictures and a tone, so playback runs against the sound clock when there is a device.
        QVERIFY2(RunFfmpeg({"-f", "lavfi", "-i", "color=c=black:s=160x120:r=25:d=6", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=6", "-vf",
                            "geq=lum='if(mod(floor(N/pow(2,floor(X/16))),2),235,16)':cb=128:cr=128", "-c:v",
                            "libx264", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac", clip_},
                           &e),
                 qPrintable(e));
    }

    // The FFmpeg row always runs, and the VLC row is added only when VlcEngine::IsAvailable
    // returns true.
    void paintsAndPlays_data() {
        QTest::addColumn<int>("kind");
        QTest::addRow("ffmpeg") << int(EngineKind::FFmpeg);
        if (VlcEngine::IsAvailable()) QTest::addRow("vlc") << int(EngineKind::Vlc);
    }
    void paintsAndPlays() {
        QFETCH(int, kind);
        auto engine = Engines::Create(EngineKind(kind), true);
        QString error;
        QVERIFY2(engine->Open(clip_, QDeadlineTimer(4000), &error), qPrintable(error));
        PlayerSurfaceWidget surface;
        surface.SetEngine(engine.get());
        surface.resize(160, 120);
        surface.show();
        // The seek target is frame 50's position, 50 steps of 400000, which the check below reads
        // back from the painted picture.
        engine->Seek(50 * 400000);
        // libVLC may show a picture or two early (see docs/ARCHITECTURE.md).
        const int slack = EngineKind(kind) == EngineKind::Vlc ? 2 : 0;
        // surface.grab() renders the widget, so the check reads the frame number from what was
        // actually painted and retries for up to 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(ReadFrameNumber(surface.grab().toImage()) - 50) <= slack, 10000);

        engine->SetVolume(30);
        QCOMPARE(engine->Volume(), 30);
        engine->Play();
        // Playing from frame 50 must carry the painted number past 55.
        QTRY_VERIFY_WITH_TIMEOUT(ReadFrameNumber(surface.grab().toImage()) > 55, 10000);
        engine->Pause();
        QTRY_VERIFY_WITH_TIMEOUT(!engine->IsPlaying(), 5000);
        // Once the engine reports paused, the test waits 300 ms, and the painted number must then
        // stay the same over a further 400 ms.
        QTest::qWait(300);
        const int paused = ReadFrameNumber(surface.grab().toImage());
        QTest::qWait(400);
        QCOMPARE(ReadFrameNumber(surface.grab().toImage()), paused);
        engine->Close();
        QVERIFY(!engine->IsOpen());
    }

    // With LUMIVAULT_PLAYER_DEMO=ms, shows both engines side by side that long (screenshots).
    void demoWindow() {
        // Without the variable, or with a value of zero or less, the test is skipped.
        const int ms = qEnvironmentVariableIntValue("LUMIVAULT_PLAYER_DEMO");
        if (ms <= 0) QSKIP("demo only on request");
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        std::vector<std::unique_ptr<VideoEngine>> engines;
        for (EngineKind kind : {EngineKind::FFmpeg, EngineKind::Vlc}) {
            auto engine = Engines::Create(kind, true);
            if (!engine) continue;
            QString error;
            QVERIFY2(engine->Open(clip_, QDeadlineTimer(4000), &error), qPrintable(error));
            auto* column = new QVBoxLayout;
            auto* surface = new PlayerSurfaceWidget;
            surface->setMinimumSize(320, 240);
            surface->SetEngine(engine.get());
            column->addWidget(new QLabel(kind == EngineKind::FFmpeg ? "FF" : "VLC"));
            column->addWidget(surface);
            row->addLayout(column);
            // The two engines start from different positions and play side by side.
            engine->Seek(kind == EngineKind::FFmpeg ? 20000000 : 8000000);
            engine->Play();
            // The vector keeps the engines alive until the wait ends, because each surface was
            // only given a raw pointer to its engine.
            engines.push_back(std::move(engine));
        }
        window.setWindowTitle("Lumi Vault player surfaces");
        window.show();
        QTest::qWait(ms);
    }
};

QTEST_MAIN(PlayerSurfaceTest)
#include "player_surface_test.moc"
