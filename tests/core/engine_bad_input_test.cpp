// Bad input for both engines: every file gives its documented message or the last picture,
// within its deadline, and never crashes or hangs.
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

#include "frames/engines/FfmpegEngine.h"
#include "frames/engines/FfmpegInput.h"
#include "frames/engines/VideoEngine.h"
#include "frames/engines/VlcEngine.h"
#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

using namespace MediaFixtures;

// Checks that the FFmpeg engine, and the VLC engine where `VlcEngine::IsAvailable()` reports it,
// turn broken, odd or missing files into an expected message or the right picture within fixed
// time limits. `initTestCase` builds every fixture once in `dir_`, and all slots read those shared
// files. `badFiles_data` adds one table row per engine and file, and `badFiles` opens each file
// with a 4 s deadline, then either matches the open error or grabs at a position and reads the
// frame number from the picture. The remaining slots drive `FfmpegEngine` or the CLI's `grab`
// command directly for cut files, stated lengths, stalled opens, cancelled grabs and exit
// statuses.
class EngineBadInputTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Joins a name onto the temporary folder, which lives as long as the test object, so fixtures
    // made in `initTestCase` stay available to every later slot.
    QString path(const QString& name) const { return dir_.filePath(name); }
    // A copy of a Matroska file whose header states another length (in ms).
    static bool statedDuration(const QString& from, const QString& to, double ms) {
        QFile in(from);
        if (!in.open(QIODevice::ReadOnly)) return false;
        QByteArray data = in.readAll();
        // The bytes 0x44 0x89 are the Matroska Duration element ID and 0x88 is its size marker for
        // eight bytes, so the float itself starts three bytes past `at`; only the first match is
        // patched, and a file without one yields false.
        const qsizetype at = data.indexOf(QByteArray::fromHex("448988")); // Duration, 8-byte float
        if (at < 0) return false;
        quint64 bits;
        // Copies the double's IEEE 754 bit pattern into an integer so its bytes can be written out
        // one at a time.
        std::memcpy(&bits, &ms, sizeof bits);
        // Writes big-endian, as EBML stores floats: i = 0 puts bits >> 56, the most significant
        // byte, at at + 3, and i = 7 puts the lowest byte at at + 10.
        for (int i = 0; i < 8; ++i) data[at + 3 + i] = char(bits >> (56 - 8 * i));
        QFile out(to);
        // True only when the whole patched buffer was written.
        return out.open(QIODevice::WriteOnly) && out.write(data) == data.size();
    }

    // Creates or truncates the file; empty data gives the zero-byte `empty.mp4`.
    static bool writeFile(const QString& path, const QByteArray& data) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    }
    // The first bytes of a file into another (like head -c).
    static bool head(const QString& from, const QString& to, qint64 bytes) {
        QFile in(from);
        // `read` returns at most `bytes`, fewer if the source is shorter, so the copy never grows
        // the file.
        return in.open(QIODevice::ReadOnly) && writeFile(to, in.read(bytes));
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QString e;
        QVERIFY(writeFile(path("empty.mp4"), {}));
        // 64 KiB of pseudo-random bytes that come out the same on every run: the unsigned product
        // wraps, is shifted right by 13 and keeps its low byte in the `char` cast.
        QByteArray noise(64 * 1024, 0);
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 2654435761u) >> 13);
        QVERIFY(writeFile(path("random.mp4"), noise));
        QVERIFY(writeFile(path("text.avi"), QByteArray("This is not a video.\n").repeated(200)));
        // An MP4 whose index sits at the end, cut before it.
        QVERIFY2(MakeNumberedClip(path("full.mp4"), 2, 25, H264Encoder(25), {}, &e), qPrintable(e));
        // Keeping two thirds of the file drops the index, which sits at the end in this layout,
        // while the picture data stays.
        QVERIFY(head(path("full.mp4"), path("noindex.mp4"), QFileInfo(path("full.mp4")).size() * 2 / 3));
        // A fast-start MP4 cut in half: the header promises twice the data.
        QVERIFY2(
            MakeNumberedClip(path("faststart.mp4"), 4, 25, H264Encoder(25), {"-movflags", "+faststart"}, &e),
            qPrintable(e));
        // With fast start the index sits at the front and still describes all four seconds, so
        // half the promised data is missing.
        QVERIFY(
            head(path("faststart.mp4"), path("halffast.mp4"), QFileInfo(path("faststart.mp4")).size() / 2));
        // Three seconds of AAC with no video stream; the rows expect the "(2)" variant of the
        // render error for it.
        QVERIFY2(
            RunFfmpeg(
                {"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a", "aac", path("audio.m4a")}, &e),
            qPrintable(e));
        // 0.04 s at 25 fps is exactly one frame, frame 0, which the row grabs at 0.5 s.
        QVERIFY2(MakeNumberedClip(path("oneframe.mp4"), 0.04, 25, H264Encoder(25), {}, &e), qPrintable(e));
        // Sound for 5 s, pictures for 2 s.
        QVERIFY2(RunFfmpeg({"-f", "lavfi", "-i", "color=c=black:s=160x120:r=25:d=2", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=5", "-vf",
                            "geq=lum='if(mod(floor(N/pow(2,floor(X/16))),2),235,16)':cb=128:cr=128", "-c:v",
                            "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", path("longaudio.mp4")},
                           &e),
                 qPrintable(e));
        // Timestamps start at 30 s; the FFmpeg row expects frame 25 at 1.0 s, so grab positions
        // count from the file's own start.
        QVERIFY2(MakeNumberedClip(path("offset.ts"), 3, 25, H264Encoder(25),
                                  {"-output_ts_offset", "30", "-f", "mpegts"}, &e),
                 qPrintable(e));
        // A Matroska file cut to a third, as if copied while it was written: it states 30 s.
        QVERIFY2(MakeNumberedClip(path("whole.mkv"), 30, 5, H264Encoder(5), {}, &e), qPrintable(e));
        // 30 s at 5 fps is 150 frames; the cut keeps the header that still states 30 s.
        QVERIFY(head(path("whole.mkv"), path("cut.mkv"), QFileInfo(path("whole.mkv")).size() / 3));
        // A Matroska file whose header states 10^15 ms (its 100-ns count does not fit 64 bits).
        QVERIFY2(MakeNumberedClip(path("stated.mkv"), 5, 25, H264Encoder(25), {}, &e), qPrintable(e));
        // 10^15 ms is 10^19 units of 100 ns, more than the 64-bit signed maximum of about 9.22 ×
        // 10^18.
        QVERIFY(statedDuration(path("stated.mkv"), path("endless.mkv"), 1e15));
        // A named pipe with a video extension; opening it must be refused rather than block.
        QCOMPARE(TestSupport::RunProgram("mkfifo", {path("fifo.avi")}), 0);
        QVERIFY(QDir().mkpath(path("folder.mkv")));
        // Written now and removed inside `badFiles`, so the engine is handed a path that existed
        // when the files were set up.
        QVERIFY(writeFile(path("deleted.mp4"), QByteArray(1000, 'x')));
    }

    void badFiles_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("openError"); // empty: opens
        QTest::addColumn<double>("seconds");    // a grab there ...
        QTest::addColumn<int>("frame");         // ... shows this frame (-2: any picture showing a number)
        QTest::addColumn<bool>("mayRefuse");    // a documented message instead of a picture is fine
        // FFmpeg rows always exist; VLC rows are added only where that engine can be created.
        QList<EngineKind> kinds{EngineKind::FFmpeg};
        if (VlcEngine::IsAvailable()) kinds << EngineKind::Vlc;
        for (EngineKind k : kinds) {
            const bool ff = k == EngineKind::FFmpeg;
            const char* e = ff ? "ffmpeg" : "vlc";
            const int kind = int(k);
            // Shared by the fifo and folder rows of both engines, which must refuse before any
            // decoding starts.
            const QString notRegular = "Could not render file (1): exception details: not a regular file";
            // The FFmpeg engine must add "(1)" to the message for an empty file, while VLC only
            // has to give the base message.
            QTest::addRow("%s empty", e)
                << kind << "empty.mp4" << (ff ? "Could not render file (1)" : "Could not render file") << 0.0
                << 0 << false;
            QTest::addRow("%s random bytes", e) << kind << "random.mp4"
                                                << "Could not render file" << 0.0 << 0 << false;
            QTest::addRow("%s text", e) << kind << "text.avi"
                                        << "Could not render file" << 0.0 << 0 << false;
            QTest::addRow("%s mp4 without index", e) << kind << "noindex.mp4"
                                                     << "Could not render file" << 0.0 << 0 << false;
            // -2 accepts any picture carrying a number, since where a half file's data runs out
            // varies; VLC may instead give a documented refusal.
            QTest::addRow("%s fast-start cut in half", e) << kind << "halffast.mp4"
                                                          << "" << 3.5 << -2 << !ff;
            QTest::addRow("%s audio only", e) << kind << "audio.m4a"
                                              << "Could not render file (2)" << 0.0 << 0 << false;
            QTest::addRow("%s one frame", e) << kind << "oneframe.mp4"
                                             << "" << 0.5 << 0 << !ff;
            // At 4 s only sound is left: FFmpeg must show the last picture, frame 49 of frames 0
            // to 49 in two seconds at 25 fps.
            QTest::addRow("%s audio outlasts picture", e) << kind << "longaudio.mp4"
                                                          << "" << 4.0 << (ff ? 49 : -2) << !ff;
            QTest::addRow("%s ts with start time", e) << kind << "offset.ts"
                                                      << "" << 1.0 << (ff ? 25 : -2) << false;
            QTest::addRow("%s fifo", e) << kind << "fifo.avi" << notRegular << 0.0 << 0 << false;
            QTest::addRow("%s folder", e) << kind << "folder.mkv" << notRegular << 0.0 << 0 << false;
            QTest::addRow("%s deleted after listing", e) << kind << "deleted.mp4"
                                                         << "Could not render file" << 0.0 << 0 << false;
        }
    }

    void badFiles() {
        QFETCH(int, kind);
        QFETCH(QString, file);
        QFETCH(QString, openError);
        QFETCH(double, seconds);
        QFETCH(int, frame);
        QFETCH(bool, mayRefuse);
        // Refusals are matched by prefix, so details appended after these messages are still
        // accepted.
        const QStringList documented{"Could not render file", "Timeout",
                                     "The video ended before the picture arrived"};
        const auto isDocumented = [&](const QString& text) {
            return std::any_of(documented.begin(), documented.end(),
                               [&](const QString& d) { return text.startsWith(d); });
        };
        // The VLC row runs after the FFmpeg row has already removed the file, so a file that is
        // already gone also passes.
        if (file == "deleted.mp4") QVERIFY(QFile::remove(path(file)) || !QFile::exists(path(file)));
        auto engine = Engines::Create(EngineKind(kind), false);
        QElapsedTimer timer;
        timer.start();
        QString error;
        const bool opened = engine->Open(path(file), QDeadlineTimer(4000), &error);
        // The open has a 4000 ms deadline; 5500 ms leaves 1.5 s of slack for startup and teardown.
        QVERIFY2(timer.elapsed() < 5500, qPrintable(QString::number(timer.elapsed())));
        if (!openError.isEmpty()) {
            QVERIFY2(!opened, qPrintable(file));
            // A deadline hit while rejecting junk is also acceptable wherever only the generic
            // render error is expected.
            QVERIFY2(error.startsWith(openError) ||
                         (openError == "Could not render file" && error.startsWith("Timeout")),
                     qPrintable(error));
            // A failed open must leave the engine closed with no length, not half set up.
            QVERIFY(!engine->IsOpen());
            QCOMPARE(GetVideoLengthMs(engine.get()), 0.0);
            return;
        }
        if (!opened && mayRefuse) {
            QVERIFY2(isDocumented(error), qPrintable(error));
            return;
        }
        QVERIFY2(opened, qPrintable(error));
        // A successful open must already know a positive length before any grab.
        QVERIFY(GetVideoLengthMs(engine.get()) > 0);
        timer.restart();
        // Positions are in 100-ns units: 3.5 s becomes 35,000,000. No cancel flag is passed.
        const QImage picture = engine->Grab(qint64(seconds * 1e7), QDeadlineTimer(10000), nullptr, &error);
        QVERIFY(timer.elapsed() < 11000);
        if (picture.isNull() && mayRefuse) {
            QVERIFY2(isDocumented(error), qPrintable(error));
            return;
        }
        QVERIFY2(!picture.isNull(), qPrintable(error));
        // -2 asks only that a number can be read; any other value must be the exact frame.
        if (frame == -2)
            QVERIFY(ReadFrameNumber(picture) >= 0);
        else
            QCOMPARE(ReadFrameNumber(picture), frame);
    }

    // A file cut short gives its pictures up to where it ends and fails beyond: its last
    // picture repeated for every later position would be taken for a finished strip.
    void cutFileFailsBeyondItsEnd() {
        FfmpegEngine engine(false);
        QString error;
        QVERIFY2(engine.Open(path("cut.mkv"), QDeadlineTimer(4000), &error), qPrintable(error));
        // The cut file still reports its stated 30 s, so positions past the remaining data must be
        // rejected by the grab itself.
        QVERIFY(GetVideoLengthMs(&engine) > 29000);
        // 2 s at 5 fps is frame 10.
        QCOMPARE(ReadFrameNumber(engine.Grab(2 * 10000000, QDeadlineTimer(10000), nullptr, &error)), 10);
        // All three positions lie past the data that remains, and they are visited out of order so
        // that seeks go both forward and back.
        for (const qint64 position : {qint64(25) * 10000000, qint64(20) * 10000000, qint64(28) * 10000000}) {
            const QImage picture = engine.Grab(position, QDeadlineTimer(10000), nullptr, &error);
            QVERIFY2(picture.isNull(), qPrintable(QString("at %1: picture %2").arg(position).arg(ReadFrameNumber(picture))));
            QVERIFY2(error.startsWith("No picture could be decoded at this position"), qPrintable(error));
        }
        // Still usable afterwards, and past the stated length the last picture is shown as ever.
        QCOMPARE(ReadFrameNumber(engine.Grab(3 * 10000000, QDeadlineTimer(10000), nullptr, &error)), 15);
    }

    // An absurd stated length is replaced by the time of the last picture the file holds: the
    // plan's positions stay inside the pictures (it once overflowed to negative positions
    // and took one picture at 0 for every frame).
    void absurdStatedLengthUsesTheLastPicture() {
        FfmpegEngine engine(false);
        QString error;
        QVERIFY2(engine.Open(path("endless.mkv"), QDeadlineTimer(4000), &error), qPrintable(error));
        // Within 40 ms, one frame at 25 fps, of the real 5 s instead of the stated 10^15 ms.
        QVERIFY2(qAbs(GetVideoLengthMs(&engine) - 5000) <= 40, qPrintable(QString::number(GetVideoLengthMs(&engine))));
        // The stop position is in 100-ns units; 50,400,000 is 5.04 s, one frame past the last
        // picture's start.
        QVERIFY(GetVideoStopPosition(&engine) > 0 && GetVideoStopPosition(&engine) <= 50400000);
        // f × 400,000 is f / 25 s: frame 124 sits at 49,600,000, the last of the 125 frames.
        for (int f : {0, 37, 75, 124})
            QCOMPARE(ReadFrameNumber(engine.Grab(f * 400000, QDeadlineTimer(10000), nullptr, &error)), f);
    }

    void audioOutlastingPictureKeepsItsLength() {
        FfmpegEngine engine(false);
        QString error;
        QVERIFY(engine.Open(path("longaudio.mp4"), QDeadlineTimer(4000), &error));
        ProbeInfo probe;
        QVERIFY(Probe(path("longaudio.mp4"), &probe));
        // The container reports the audio's 5 s, not the 2 s of pictures.
        QVERIFY(probe.duration > 4.9);
        // The stop position keeps that longer length, rounded to 100-ns units.
        QCOMPARE(GetVideoStopPosition(&engine), qRound64(probe.duration * 1e7));
    }

    // A source that never answers: the open gives up at its deadline from inside.
    void openDeadlineInsideTheOpen() {
        // A static switch that makes the input stall while opening; it is cleared right after
        // `Open`, before any check can return early, so later opens are not stalled.
        FfmpegInput::stallOpenForTests = true;
        FfmpegEngine engine(false);
        QElapsedTimer timer;
        timer.start();
        QString error;
        const bool opened = engine.Open(path("full.mp4"), QDeadlineTimer(1500), &error);
        FfmpegInput::stallOpenForTests = false;
        QVERIFY(!opened);
        QCOMPARE(error, QString("Timeout. Could not load video."));
        // A 1500 ms deadline, with 100 ms of slack before it and up to 1.5 s after it.
        QVERIFY(timer.elapsed() >= 1400 && timer.elapsed() < 3000);
        // With the switch cleared, the same engine opens the file normally.
        QVERIFY(engine.Open(path("full.mp4"), QDeadlineTimer(4000), &error));
    }

    // A grab that cannot finish in time reports it and leaves the engine usable.
    void cancelledGrab() {
        FfmpegEngine engine(false);
        QString error;
        QVERIFY(engine.Open(path("full.mp4"), QDeadlineTimer(4000), &error));
        // Set before the call, so the grab stops at its first check of the flag.
        std::atomic_bool cancel{true};
        QVERIFY(engine.Grab(10000000, QDeadlineTimer(5000), &cancel, &error).isNull());
        QCOMPARE(error, QString("Canceled"));
        // A grab at 1 s on the same engine then gives frame 25.
        QCOMPARE(ReadFrameNumber(engine.Grab(10000000, QDeadlineTimer(5000), nullptr, &error)), 25);
    }

    // The grab command writes the picture and reports bad files with status 2.
    void grabCommand() {
        QString out, err;
        const QString png = path("out.png");
        // 1.02 s × 25 fps = 25.5, which falls within frame 25; exit status 0 means the PNG was
        // written.
        QCOMPARE(TestSupport::RunProgram(TestSupport::CliPath(), {"grab", path("full.mp4"), "1.02", png},
                                         &out, &err),
                 0);
        QCOMPARE(ReadFrameNumber(QImage(png)), 25);
        // A file the engine cannot render exits with status 2, not the usage status 1.
        QCOMPARE(TestSupport::RunProgram(TestSupport::CliPath(), {"grab", path("audio.m4a"), "1", png}, &out,
                                         &err),
                 2);
        QVERIFY2(err.contains("Could not render file (2)"), qPrintable(err));
        QCOMPARE(TestSupport::RunProgram(TestSupport::CliPath(), {"grab", path("empty.mp4"), "1", png}, &out,
                                         &err),
                 2);
        QVERIFY(err.contains("Video file is empty (0 bytes)"));
        // Neither is a device "offline": it is there, and no video.
        QCOMPARE(TestSupport::RunProgram(TestSupport::CliPath(), {"grab", "/dev/zero", "1", png}, &out, &err), 2);
        QVERIFY2(err.contains("Not a video file: a device, folder or pipe, not a regular file"), qPrintable(err));
        // `gone.mp4` is never created, so it counts as offline.
        QCOMPARE(TestSupport::RunProgram(TestSupport::CliPath(), {"grab", path("gone.mp4"), "1", png}, &out, &err), 2);
        QVERIFY(err.contains("Video file is offline"));
        // An unknown engine name is a usage error with status 1.
        QCOMPARE(TestSupport::RunProgram(TestSupport::CliPath(),
                                         {"grab", "--engine", "nope", path("full.mp4"), "1", png}),
                 1);
        if (VlcEngine::IsAvailable()) {
            QCOMPARE(TestSupport::RunProgram(TestSupport::CliPath(),
                                             {"grab", "--engine", "vlc", path("full.mp4"), "1", png}, &out,
                                             &err),
                     0);
            // VLC may land up to two frames away from FFmpeg's frame 25.
            QVERIFY(qAbs(ReadFrameNumber(QImage(png)) - 25) <= 2);
        }
    }
};

QTEST_GUILESS_MAIN(EngineBadInputTest)
#include "engine_bad_input_test.moc"
