// Plays 20 s of a 1 kHz tone with a 640x360 picture on the FFmpeg engine into a private sound
// server while the window thread is blocked 150 ms out of every 300 ms, records the null
// sink's monitor and counts the drop-outs (runs of 2 ms or more of silence inside the tone).
// Usage: player_sound_drive [--idle] [SECONDS]   (--idle: the window thread is not blocked)
#include <cstdio>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "frames/engines/FfmpegEngine.h"
#include "support/MediaFixtures.h"
#include "support/SoundServer.h"

// Measures sound drop-outs under a busy event loop. A private sound server is started, a clip with
// a 1 kHz tone and a test picture is generated with ffmpeg, and the clip is played on FfmpegEngine
// while the server records. Unless --idle is given, a timer on the same thread sleeps 150 ms every
// 300 ms. Once the position target or the deadline is reached, the recorded samples are searched
// for silent runs between the first and last sound, and the count and lengths of those runs are
// printed.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool idle = args.contains(QStringLiteral("--idle"));
    double seconds = 20;
    // Any argument that parses to a positive number sets the length, and the last one wins;
    // "--idle" parses to 0 and is passed over. For example, "--idle 7.5" gives 7.5 s.
    for (const QString& a : args)
        if (a.toDouble() > 0) seconds = a.toDouble();

    SoundServer server;
    QString why;
    // Having no sound server is reported as skipped and exits with 0, so the bench does not fail
    // on a machine without one.
    if (!server.Start(&why)) {
        std::printf("skipped: no sound server (%s)\n", qPrintable(why));
        return 0;
    }
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("tone.mp4"));
    QString error;
    // Both sources last one second longer than the playing time, so the position target of the
    // loop below falls inside the clip.
    if (!MediaFixtures::RunFfmpeg({"-f", "lavfi", "-i", QStringLiteral("testsrc2=s=640x360:r=30:d=%1").arg(seconds + 1),
                                   "-f", "lavfi", "-i",
                                   QStringLiteral("aevalsrc=0.5*sin(2*PI*1000*t):s=48000:d=%1").arg(seconds + 1),
                                   "-c:v", "libx264", "-preset", "veryfast", "-g", "60", "-pix_fmt", "yuv420p", "-c:a",
                                   "aac", "-b:a", "192k", clip},
                                  &error)) {
        std::fprintf(stderr, "could not make the clip: %s\n", qPrintable(error));
        return 1;
    }

    FfmpegEngine engine(true);
    engine.SetVolume(100);
    if (!engine.Open(clip, QDeadlineTimer(20000), &error)) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(error));
        return 1;
    }
    if (!server.StartRecording(&why, false)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    QTimer busy;
    // The timer lives on the main thread, so this sleep blocks the same thread that runs
    // processEvents below. That thread is the window thread the measurement is about.
    QObject::connect(&busy, &QTimer::timeout, [] { QThread::msleep(150); });
    if (!idle) busy.start(300);
    QElapsedTimer wall;
    wall.start();
    engine.Play();
    // Allows twice real time plus 10 s. For 20 s, that is 40,000 + 10,000 = 50,000 ms.
    const QDeadlineTimer deadline(qint64(seconds * 2000) + 10000);
    // Position counts 1e7 units per second, so 20 s means 200,000,000. Each processEvents call
    // waits at most 20 ms, so the busy timer keeps firing.
    while (engine.Position() < qint64(seconds * 1e7) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    busy.stop();
    const double playedS = wall.elapsed() / 1000.0;
    engine.Pause();
    // The pause is followed by a 300 ms wait, so the end of the played sound reaches the monitor
    // before recording stops.
    QThread::msleep(300);
    const std::vector<qint16> s = server.StopRecording();

    // The level threshold is a third of 16384, which is 5461. Only samples above it count as tone
    // when finding the first and last sound.
    const qint64 onset = SoundAnalysis::Onset(s, 0, 16384 / 3);
    const qint64 end = SoundAnalysis::LastSound(s, 16384 / 3);
    if (onset < 0) {
        std::printf("no tone recorded\n");
        return 1;
    }
    // The minimum gap is kRate/500 samples, which is 2 ms at any rate.
    const auto gaps = SoundAnalysis::Gaps(s, onset, end, 1000, SoundServer::kRate / 500);
    qint64 silent = 0;
    for (const auto& g : gaps)
        silent += g.length;
    std::printf("window thread: %s\n", idle ? "idle" : "blocked 150 ms every 300 ms");
    std::printf("played %.1f s of video in %.1f s; tone recorded %.2f s\n", engine.Position() / 1e7, playedS,
                double(end - onset) / SoundServer::kRate);
    std::printf("drop-outs: %zu (%.0f ms of silence inside the tone)\n", gaps.size(),
                silent * 1000.0 / SoundServer::kRate);
    for (const auto& g : gaps)
        std::printf("  at %.3f s into the tone: %.1f ms\n", double(g.at - onset) / SoundServer::kRate,
                    g.length * 1000.0 / SoundServer::kRate);
    return 0;
}
