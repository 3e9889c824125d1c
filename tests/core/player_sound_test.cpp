// The player's sound as a listener hears it: both engines play a beep clip into a private sound
// server's null sink, whose monitor is recorded. The recording shows the pitch, the loudness
// the volume slider gives a newly opened video, the volume libVLC gives every new stream, and
// the time between the flash picture and the start of the tone.
#include <cmath>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include "frames/engines/FfmpegSound.h"
#include "frames/engines/PlayerVolume.h"
#include "frames/engines/VideoEngine.h"
#include "support/MediaFixtures.h"
#include "support/SoundServer.h"

namespace {

// The clip: black pictures, white from kFlashS on for 0.1 s; silence, then a 1000 Hz tone at
// half scale from kFlashS to the end.
constexpr double kFlashS = 1.5;
constexpr double kLengthS = 4.0;
constexpr int kToneAmplitude = 16384;

struct Run {
    std::vector<qint16> samples;
    double originMs = 0;     // clock time of sample 0
    double flashMs = -1;     // clock time the flash picture went on the surface
    std::vector<int> volumes; // sink-input volume percents while the tone played
    qint64 onset = -1;       // first sample of the tone
};

bool isFlash(const QImage& picture) {
    if (picture.isNull()) return false;
    const QImage small = picture.scaled(8, 8).convertToFormat(QImage::Format_Grayscale8);
    int sum = 0;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            sum += small.pixelColor(x, y).value();
    return sum / 64 > 160;
}

} // namespace

class PlayerSoundTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    QString clip_;
    std::unique_ptr<SoundServer> server_;

    // Plays the clip from 0 on a new engine opened at the slider value; while paused after
    // pauseAtS (when > 0), seeks to seekToS and plays on.
    Run play(EngineKind kind, int slider, double pauseAtS = -1, double seekToS = -1) {
        Run run;
        std::unique_ptr<VideoEngine> engine = Engines::Create(kind, true);
        if (!engine) return run;
        engine->SetVolume(slider);
        QString error;
        if (!engine->Open(clip_, QDeadlineTimer(20000), &error)) {
            qWarning() << "open failed:" << error;
            return run;
        }
        VideoEngine* e = engine.get();
        const QElapsedTimer& clock = server_->Clock();
        QObject::connect(
            e, &VideoEngine::pictureReady, e,
            [e, &run, &clock](qint64) {
                if (run.flashMs < 0 && isFlash(e->Surface()->Picture()))
                    run.flashMs = double(clock.nsecsElapsed()) / 1e6;
            },
            Qt::DirectConnection);
        QString why;
        if (!server_->StartRecording(&why)) {
            qWarning() << why;
            return run;
        }
        const auto waitFor = [&](double seconds) {
            QDeadlineTimer deadline(15000);
            while (e->Position() < qint64(seconds * 1e7) && !deadline.hasExpired())
                QTest::qWait(20);
        };
        e->Play();
        if (pauseAtS > 0) {
            waitFor(pauseAtS);
            e->Pause();
            QTest::qWait(300);
            e->Seek(qint64(seekToS * 1e7));
            QTest::qWait(500);
            e->Play();
            QTest::qWait(600);
            run.volumes = server_->SinkInputVolumes();
        } else {
            waitFor(kFlashS + 1.0);
            run.volumes = server_->SinkInputVolumes();
            waitFor(kFlashS + 2.0);
        }
        e->Pause();
        QTest::qWait(200);
        run.samples = server_->StopRecording();
        run.originMs = server_->RecordingOriginMs();
        engine.reset();
        return run;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        server_ = std::make_unique<SoundServer>();
        QString why;
        if (!server_->Start(&why)) QSKIP(qPrintable(QStringLiteral("no sound server: ") + why));
        clip_ = dir_.filePath(QStringLiteral("beep clip.mkv"));
        const QString flash = QStringLiteral("drawbox=c=white:t=fill:enable='between(t,%1,%2)'")
                                  .arg(kFlashS)
                                  .arg(kFlashS + 0.099);
        const QString tone =
            QStringLiteral("aevalsrc=0.5*sin(2*PI*1000*t)*gte(t\\,%1):s=48000:d=%2").arg(kFlashS).arg(kLengthS);
        QString error;
        QVERIFY2(MediaFixtures::RunFfmpeg(
                     {"-f", "lavfi", "-i", QStringLiteral("color=c=black:s=160x120:r=30:d=%1").arg(kLengthS), "-f",
                      "lavfi", "-i", tone, "-vf", flash, "-c:v", "libx264", "-g",
                      "30", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ac", "1", clip_},
                     &error),
                 qPrintable(error));
    }

    void cleanupTestCase() { server_.reset(); }

    // Pitch, loudness against the slider, and the flash-to-tone time, on both engines.
    void pitchVolumeAndSync_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("FFmpeg") << int(EngineKind::FFmpeg);
        QTest::newRow("VLC") << int(EngineKind::Vlc);
    }
    void pitchVolumeAndSync() {
        QFETCH(int, kind);
        if (!Engines::Create(EngineKind(kind), true)) QSKIP("libVLC is not available");
        const Run loud = play(EngineKind(kind), 100);
        const Run soft = play(EngineKind(kind), 40);
        QVERIFY(!loud.samples.empty() && !soft.samples.empty());

        // The tone starts where the level first reaches a third of its half-scale amplitude.
        const qint64 onLoud = SoundAnalysis::Onset(loud.samples, 0, kToneAmplitude / 3);
        QVERIFY2(onLoud >= 0, "no tone recorded");
        const qint64 span = SoundServer::kRate; // one second of tone
        QVERIFY2(SoundAnalysis::LastSound(loud.samples, kToneAmplitude / 3) > onLoud + span + SoundServer::kRate / 5,
                 "less than 1.2 s of tone recorded");
        const double pitch =
            SoundAnalysis::ZeroCrossingFrequency(loud.samples, onLoud + SoundServer::kRate / 10, onLoud + span, SoundServer::kRate);
        qInfo("pitch: %.1f Hz", pitch);
        QVERIFY2(std::abs(pitch - 1000) < 20, qPrintable(QStringLiteral("pitch %1 Hz").arg(pitch)));

        // Loudness: the ratio of the two tones' levels is the ratio of the curve's gains.
        const double gainSoft = PlayerVolume::Gain(40);
        const qint64 onSoft = SoundAnalysis::Onset(soft.samples, 0, int(kToneAmplitude * gainSoft / 3));
        QVERIFY2(onSoft >= 0, "no soft tone recorded");
        const double rmsLoud = SoundAnalysis::Rms(loud.samples, onLoud + span / 10, onLoud + span);
        const double rmsSoft = SoundAnalysis::Rms(soft.samples, onSoft + span / 10, onSoft + span);
        const double ratio = rmsSoft / rmsLoud;
        qInfo("level at 100: %.0f (a full-scale half-amplitude sine is %.0f); at 40: %.0f; ratio %.3f, curve %.3f (%.1f dB vs %.1f dB)",
              rmsLoud, kToneAmplitude / std::sqrt(2.0), rmsSoft, ratio, gainSoft, 20 * std::log10(ratio),
              20 * std::log10(gainSoft));
        QVERIFY2(std::abs(rmsLoud / (kToneAmplitude / std::sqrt(2.0)) - 1) < 0.1, "full volume is not the clip's level");
        QVERIFY2(std::abs(ratio / gainSoft - 1) < 0.15,
                 qPrintable(QStringLiteral("slider 40 gives %1 of full level, the curve says %2").arg(ratio).arg(gainSoft)));

        // The sound server's own volume for the stream: libVLC's percent, Qt's full scale.
        const int expected = EngineKind(kind) == EngineKind::Vlc ? PlayerVolume::VlcPercent(40) : 100;
        QVERIFY(!soft.volumes.empty());
        for (int v : soft.volumes)
            QVERIFY2(std::abs(v - expected) <= 1, qPrintable(QStringLiteral("stream at %1 %").arg(v)));

        // Sync: the flash picture and the tone's first sample, on the same clock (positive:
        // the picture comes after the sound). Only a generous bound here; the figure is printed.
        for (const Run* run : {&loud, &soft}) {
            QVERIFY2(run->flashMs >= 0, "the flash picture was never shown");
            const qint64 onset = run == &loud ? onLoud : onSoft;
            const double toneMs = run->originMs + double(onset) * 1000.0 / SoundServer::kRate;
            const double offset = run->flashMs - toneMs;
            qInfo("picture minus sound: %+.1f ms", offset);
            QVERIFY2(std::abs(offset) < 150, qPrintable(QStringLiteral("picture %1 ms after the sound").arg(offset)));
        }
    }

    // The FFmpeg engine's sound output after its ring ran dry (a decoder starved under load):
    // the sink stops pulling when it finds the ring empty, and must start again when sound
    // arrives, or playback stalls for good with the clock stopped.
    void soundResumesAfterUnderrun() {
        std::unique_ptr<FfmpegSound> sound = FfmpegSound::Open(100);
        QVERIFY(sound);
        const qint64 perMs = qint64(FfmpegSound::kSampleRate) * FfmpegSound::kBytesPerFrame / 1000;
        const QByteArray tone = [&] {
            QByteArray b(int(perMs * 300), Qt::Uninitialized);
            auto* p = reinterpret_cast<qint16*>(b.data());
            for (int i = 0; i < b.size() / 4; ++i)
                p[2 * i] = p[2 * i + 1] = qint16(16384 * std::sin(2 * M_PI * 1000.0 * i / FfmpegSound::kSampleRate));
            return b;
        }();
        QCOMPARE(sound->Push(tone.constData(), tone.size()), qint64(tone.size()));
        sound->Begin();
        QTRY_VERIFY_WITH_TIMEOUT(sound->Buffered() == 0, 10000);
        QTest::qWait(1000); // the sink found the ring empty and played out what it held
        const qint64 before = sound->PlayedUs();
        QVERIFY2(before >= 50000, qPrintable(QString::number(before)));
        for (int i = 0; i < 2; ++i)
            QCOMPARE(sound->Push(tone.constData(), tone.size()), qint64(tone.size()));
        QTRY_VERIFY_WITH_TIMEOUT(sound->Buffered() == 0, 10000);
        QTest::qWait(1000);
        QVERIFY2(sound->PlayedUs() >= before + 400000,
                 qPrintable(QStringLiteral("played %1 us, then %2 us").arg(before).arg(sound->PlayedUs())));
    }

    // A sound track that stops long before the video: once the sound has played out, the
    // pictures go on by the wall clock instead of waiting for a sound clock that has stopped.
    void shortSoundTrackKeepsPlaying() {
        const QString clip = dir_.filePath(QStringLiteral("short sound.mkv"));
        QString error;
        QVERIFY2(MediaFixtures::RunFfmpeg({"-f", "lavfi", "-i", "color=c=gray:s=64x48:r=30:d=40", "-f", "lavfi", "-i",
                                           "aevalsrc=0.3*sin(2*PI*1000*t):s=48000:d=1", "-c:v", "libx264", "-g", "30",
                                           "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", clip},
                                          &error),
                 qPrintable(error));
        std::unique_ptr<VideoEngine> engine = Engines::Create(EngineKind::FFmpeg, true);
        QVERIFY(engine->Open(clip, QDeadlineTimer(20000), &error));
        engine->Play();
        QTRY_VERIFY_WITH_TIMEOUT(engine->Position() > 30000000, 20000); // 3 s: past the sound
    }

    // libVLC opens a new sound stream after a seek while paused: it gets the slider's volume too.
    void vlcVolumeAfterPausedSeek() {
        if (!Engines::Create(EngineKind::Vlc, true)) QSKIP("libVLC is not available");
        const int slider = 30;
        const Run run = play(EngineKind::Vlc, slider, kFlashS + 0.5, kFlashS + 0.7);
        QVERIFY(!run.volumes.empty());
        for (int v : run.volumes)
            QVERIFY2(std::abs(v - PlayerVolume::VlcPercent(slider)) <= 1,
                     qPrintable(QStringLiteral("stream at %1 %").arg(v)));
        // And the sound after the seek is as loud as the curve says.
        const qint64 last = SoundAnalysis::LastSound(run.samples, int(kToneAmplitude * PlayerVolume::Gain(slider) / 3));
        QVERIFY(last > SoundServer::kRate / 2);
        const double rms = SoundAnalysis::Rms(run.samples, last - SoundServer::kRate / 2, last - SoundServer::kRate / 10);
        const double ratio = rms / (kToneAmplitude / std::sqrt(2.0));
        qInfo("after the paused seek: level ratio %.3f, curve %.3f", ratio, PlayerVolume::Gain(slider));
        QVERIFY(std::abs(ratio / PlayerVolume::Gain(slider) - 1) < 0.15);
    }
};

QTEST_GUILESS_MAIN(PlayerSoundTest)
#include "player_sound_test.moc"
