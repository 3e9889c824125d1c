#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSqlQuery>
#include <QThread>
#include <QTemporaryDir>
#include <QtTest>

#include "frames/CapturePlan.h"
#include "frames/GenerationSetup.h"
#include "frames/GrabWorkerProtocol.h"
#include "frames/WorkerGrabEngine.h"
#include "library/FrameFiles.h"
#include "library/LibraryDatabase.h"
#include "frames/PngWriter.h"
#include "settings/AppContext.h"
#include "support/LibraryFixtures.h"
#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

// Generation in lumivault-grab-worker processes: the worker gives the pictures an engine in
// this process gives, and a worker that aborts, exits or hangs on a file (the worker's fault
// switch, on real clips) costs that file alone.
class GrabWorkerTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    static constexpr int kFps = 5;

    QString clip(const QString& name, double seconds) {
        const QString path = dir_.filePath(name);
        if (!QFile::exists(path) &&
            !MediaFixtures::MakeNumberedClip(path, seconds, kFps, MediaFixtures::H264Encoder(kFps), {}))
            return {};
        return path;
    }

    // The installed worker and the test suite's copy with the fault switch.
    QString installed_;
    QString faulty_;

    int cli(const QString& settings, const QStringList& args, QString* out = nullptr, QString* err = nullptr) {
        return TestSupport::RunProgram(TestSupport::CliPath(), QStringList{"--settings-dir", settings} + args, out,
                                       err);
    }

    // A library (its settings folder under dir_/tag) of numbered clips of these lengths,
    // scanned in through the CLI. Returns the settings folder; *paths gets the clips.
    QString makeLibrary(const QString& tag, const QStringList& names, const QList<double>& seconds,
                        QStringList* paths) {
        const QString media = dir_.filePath(tag + "-media");
        const QString settings = dir_.filePath(tag + "-settings");
        if (!QDir().mkpath(media)) return {};
        for (int i = 0; i < names.size(); ++i) {
            const QString source = clip(QStringLiteral("len%1.mp4").arg(seconds[i]), seconds[i]);
            if (source.isEmpty() || !QFile::copy(source, media + "/" + names[i])) return {};
            *paths << media + "/" + names[i];
        }
        if (cli(settings, {"paths", "add", media}) != 0 || cli(settings, {"rescan", "--yes"}) != 0) return {};
        return settings;
    }

    // The library rows generation writes: marks, error and the video details, by file name.
    QStringList libraryRows(const QString& settings) {
        LibraryDatabase db(LibraryDatabase::PathIn(settings), "rows-" + QFileInfo(settings).fileName());
        if (!db.Open()) return {"cannot open"};
        QSqlQuery q(db.connection());
        q.exec("select f.Filename, f.Processed, f.Locked, f.cannot_open, f.error_msg, d.VideoWidth, d.VideoHeight, "
               "d.VideoLength from video_files f left join video_details d on d.CheckSum = f.CheckSum "
               "order by f.Filename");
        QStringList rows;
        while (q.next()) {
            QStringList fields;
            for (int k = 0; k < 8; ++k)
                fields << q.value(k).toString();
            rows << fields.join('|');
        }
        return rows;
    }

    // The video's frames as `frames` lists them, checked against the plan of its clip: the
    // planned count, names and pictures. Returns the file names ("" and a failure when not).
    QStringList checkPlannedFrames(const QString& settings, const QString& path, double seconds, double interval) {
        QString out;
        if (cli(settings, {"frames", path}, &out) != 0) return {"frames failed"};
        const QStringList frames = out.split('\n', Qt::SkipEmptyParts);
        auto engine = Engines::Create(EngineKind::FFmpeg, false);
        if (!engine->Open(path, QDeadlineTimer(10000), nullptr)) return {"open failed"};
        const qint64 stop = engine->StopPosition();
        CaptureSettings settingsOfRun;
        settingsOfRun.mode = CaptureSettings::Mode::Interval;
        settingsOfRun.captureSeconds = interval;
        const int n = CapturePlan::GetCaptureFrameCount(engine->LengthMs(), settingsOfRun);
        if (frames.size() != n) return {QStringLiteral("%1 frames, %2 planned").arg(frames.size()).arg(n)};
        QStringList names;
        for (int k = 1; k <= n; ++k) {
            const qint64 pos = CapturePlan::GetCapturePosition(k, n, stop);
            const QString name = QFileInfo(frames[k - 1]).fileName();
            if (name != QFileInfo(path).fileName() + FrameFiles::FrameSuffix(k, pos)) return {"name " + name};
            const int expected = int(qMin<qint64>(qint64(seconds * kFps) - 1, pos * kFps / 10000000));
            if (MediaFixtures::ReadFrameNumber(QImage(frames[k - 1])) != expected) return {"picture of " + name};
            names << name;
        }
        return names;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        installed_ = WorkerGrabEngine::WorkerProgram();
        QVERIFY2(!installed_.isEmpty(), "lumivault-grab-worker is not built");
        faulty_ = qEnvironmentVariable("LUMIVAULT_GRAB_WORKER_FAULTY");
        QVERIFY2(QFileInfo(faulty_).isExecutable(), "run through ctest: LUMIVAULT_GRAB_WORKER_FAULTY is not set");
        // Every worker this test and its CLI runs start is the one with the fault switch.
        qputenv("LUMIVAULT_GRAB_WORKER", QFile::encodeName(faulty_));
        QCOMPARE(WorkerGrabEngine::WorkerProgram(), QFileInfo(faulty_).absoluteFilePath());
    }

    void cleanupTestCase() { qunsetenv("LUMIVAULT_GRAB_WORKER"); }

    // The fault switch exists in the test suite's worker only: the worker that is installed
    // ignores the variable.
    void installedWorkerHasNoFaultSwitch() {
        const QString path = clip("switch.mp4", 3);
        QVERIFY(!path.isEmpty());
        qputenv("LUMIVAULT_GRAB_WORKER_FAULT", "abort:switch.mp4");
        QString error;
        WorkerGrabEngine real(EngineKind::FFmpeg, installed_);
        QVERIFY2(real.Open(path, QDeadlineTimer(10000), &error), qPrintable(error));
        QVERIFY2(!real.Grab(0, QDeadlineTimer(10000), nullptr, &error).isNull(), qPrintable(error));
        WorkerGrabEngine faulty(EngineKind::FFmpeg, faulty_);
        QVERIFY2(faulty.Open(path, QDeadlineTimer(10000), &error), qPrintable(error));
        QVERIFY(faulty.Grab(0, QDeadlineTimer(10000), nullptr, &error).isNull());
        qunsetenv("LUMIVAULT_GRAB_WORKER_FAULT");
        QCOMPARE(error, QString("The grab worker crashed on this file (signal 6)"));
    }

    void framing() {
        namespace P = GrabWorkerProtocol;
        P::OpenRequest open;
        open.engine = 1;
        open.deadlineMs = 4000;
        open.path = QFile::decodeName(QByteArray("/v/it's; \xff*[x].mp4"));
        QByteArray stream = P::Frame(P::Encode(open)) + P::Frame(P::EncodeFailure("bad"));
        QByteArray part = stream.left(7), payload;
        bool broken = true;
        QVERIFY(!P::TakeMessage(&part, &payload, &broken)); // incomplete
        QVERIFY(!broken);
        QVERIFY(P::TakeMessage(&stream, &payload, &broken));
        P::OpenRequest back;
        QVERIFY(P::Decode(payload, &back));
        QCOMPARE(back.engine, 1);
        QCOMPARE(back.deadlineMs, 4000);
        QCOMPARE(QFile::encodeName(back.path), QFile::encodeName(open.path)); // bytes as on disk
        P::GrabRequest notGrab;
        QVERIFY(!P::Decode(payload, &notGrab)); // the type byte counts
        QVERIFY(P::TakeMessage(&stream, &payload, &broken));
        QString reason;
        QVERIFY(P::DecodeFailure(payload, &reason));
        QCOMPARE(reason, QString("bad"));
        QVERIFY(stream.isEmpty());
        QByteArray huge = QByteArray::fromHex("7fffffff") + "x";
        QVERIFY(!P::TakeMessage(&huge, &payload, &broken));
        QVERIFY(broken);
    }

    // Exact and keyframe grabs through the worker match the same engine in this process, on a
    // name with quotes, ";", a leading "-" and a byte that is not UTF-8.
    void sameAsInProcess() {
        const QString path = clip(QFile::decodeName("-it's; [a]*\xe9.mp4"), 6);
        QVERIFY(!path.isEmpty());
        auto local = Engines::Create(EngineKind::FFmpeg, false);
        WorkerGrabEngine worker(EngineKind::FFmpeg, WorkerGrabEngine::WorkerProgram());
        QString error;
        QVERIFY2(local->Open(path, QDeadlineTimer(10000), &error), qPrintable(error));
        QVERIFY2(worker.Open(path, QDeadlineTimer(10000), &error), qPrintable(error));
        QVERIFY(worker.WorkerPid() > 0);
        QCOMPARE(worker.LengthMs(), local->LengthMs());
        QCOMPARE(worker.StopPosition(), local->StopPosition());
        QCOMPARE(worker.PictureSize(), local->PictureSize());
        QCOMPARE(worker.SupportsKeyframeGrabs(), local->SupportsKeyframeGrabs());
        for (qint64 pos : {qint64(0), qint64(12000000), qint64(31000000), worker.StopPosition()}) {
            const QImage a = worker.Grab(pos, QDeadlineTimer(10000), nullptr, &error);
            QVERIFY2(!a.isNull(), qPrintable(error));
            const QImage b = local->Grab(pos, QDeadlineTimer(10000), nullptr, &error);
            QCOMPARE(a.size(), b.size());
            QCOMPARE(MediaFixtures::ReadFrameNumber(a), MediaFixtures::ReadFrameNumber(b));
            QCOMPARE(a.convertToFormat(QImage::Format_RGB888), b.convertToFormat(QImage::Format_RGB888));
            if (worker.SupportsKeyframeGrabs()) {
                qint64 shownA = -1, shownB = -2;
                const QImage ka = worker.GrabKeyframe(pos, &shownA, QDeadlineTimer(10000), nullptr, &error);
                const QImage kb = local->GrabKeyframe(pos, &shownB, QDeadlineTimer(10000), nullptr, &error);
                QCOMPARE(ka.isNull(), kb.isNull());
                QCOMPARE(shownA, shownB);
            }
        }
        // A file the engine refuses is a failure with its reason; the worker stays.
        QFile text(dir_.filePath("not a video.mp4"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write(QByteArray(5000, 'x'));
        text.close();
        const qint64 pid = worker.WorkerPid();
        QVERIFY(!worker.Open(text.fileName(), QDeadlineTimer(10000), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(worker.WorkerPid(), pid);
        QVERIFY(worker.Open(path, QDeadlineTimer(10000), &error));
        QVERIFY(!worker.Grab(0, QDeadlineTimer(10000), nullptr, &error).isNull());
    }

    // A batch of three clips with the fault on the middle one: the others get their exact
    // frames, the bad one is locked with its reason and keeps no frame, the run reports one
    // failure and goes on.
    void batchGoesOnPastAFault_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("reason");
        QTest::newRow("abort") << "abort"
                               << "The grab worker crashed on this file (signal 6)";
        QTest::newRow("exit mid-file") << "exit"
                                       << "The grab worker ended on this file with exit code 3";
        // Not the engine's own "could not set position": the worker was ended.
        QTest::newRow("hang") << "hang"
                              << "The grab worker did not answer within 3.5 s on this file and was ended (pid ";
    }
    void batchGoesOnPastAFault() {
        QFETCH(QString, action);
        QFETCH(QString, reason);
        const QString tag = QTest::currentDataTag();
        const QString folder = dir_.filePath(tag) + "/";
        QVERIFY(QDir().mkpath(folder));
        const QStringList names{"first.mp4", "bad \"one\"; -x.mp4", "third.mp4"};
        QStringList paths;
        for (const QString& name : names) {
            const QString source = clip("source.mp4", 20);
            QVERIFY(QFile::copy(source, folder + name));
            paths << folder + name;
        }
        const QString db = folder + "Lumivault.db";
        LibraryDatabase::CreateIfMissing(db);
        {
            LibraryDatabase check(db, "rows");
            QVERIFY(check.Open());
            for (int i = 0; i < names.size(); ++i)
                LibraryFixtures::InsertFileRow(check, names[i], folder, 1,
                                               LibraryFixtures::FakeChecksum(1, qHash(names[i])));
        }
        const QString frames = folder + "zr_frames/";
        qint64 stop = 0;
        {
            auto engine = Engines::Create(EngineKind::FFmpeg, false);
            QVERIFY(engine->Open(paths[0], QDeadlineTimer(10000), nullptr));
            stop = engine->StopPosition();
        }

        qputenv("LUMIVAULT_GRAB_WORKER_FAULT", (action + ":" + names[1]).toUtf8());
        GenerationSetup::SetGrabWorkers(true);
        AppContext context;
        CaptureSettings settings;
        GenerationOptions options = GenerationSetup::OptionsFor(EngineKind::FFmpeg, settings, db, frames);
        // A short picture deadline keeps the hang short (the worker gets the grace on top).
        options.pictureTimeoutMs = 1500;
        GenerationRun run(context, options);
        QStringList log;
        connect(&run, &GenerationRun::logLine, this, [&](const QString& l) { log << l; });
        const GenerationSummary summary = run.Run(paths);
        GenerationSetup::SetGrabWorkers(false);
        qunsetenv("LUMIVAULT_GRAB_WORKER_FAULT");

        QCOMPARE(summary.processed, 2);
        QCOMPARE(summary.failed, 1);
        QCOMPARE(summary.failures.size(), 1);
        QVERIFY2(summary.failures.first().startsWith(paths[1] + ": "), qPrintable(summary.failures.first()));
        QVERIFY(!log.filter(paths[1]).isEmpty()); // the log names the file
        QCOMPARE(log.last(), QString("Done"));

        LibraryDatabase check(db, "marks");
        QVERIFY(check.Open());
        QSqlQuery q(check.connection());
        for (int i = 0; i < names.size(); ++i) {
            q.prepare("select Processed, Locked, error_msg from video_files where Filename = ?");
            q.addBindValue(names[i]);
            QVERIFY(q.exec() && q.next());
            QStringList left = FrameFiles::ListFramesOfVideo(frames, names[i]);
            if (i == 1) {
                QCOMPARE(q.value(0).toBool(), false);
                QCOMPARE(q.value(1).toBool(), true);
                QVERIFY2(q.value(2).toString().startsWith(reason), qPrintable(q.value(2).toString()));
                if (action == "hang")
                    QVERIFY2(q.value(2).toString().endsWith("); giving up video on frame #1"),
                             qPrintable(q.value(2).toString()));
                QCOMPARE(left, QStringList());
                QVERIFY(QDir(frames).entryList({"*" + names[1] + "*"}, QDir::Files).isEmpty());
                continue;
            }
            QCOMPARE(q.value(0).toBool(), true);
            QCOMPARE(q.value(1).toBool(), false);
            QCOMPARE(q.value(2).toString(), QString());
            // Exactly the planned frames, each the planned picture.
            const int n = CapturePlan::GetCaptureFrameCount(double(stop) / 10000, settings);
            QCOMPARE(left.size(), n);
            FrameFiles::SortByFrameIndex(left);
            for (int k = 1; k <= n; ++k) {
                const qint64 pos = CapturePlan::GetCapturePosition(k, n, stop);
                QCOMPARE(QFileInfo(left[k - 1]).fileName(), names[i] + FrameFiles::FrameSuffix(k, pos));
                const int expected = int(qMin<qint64>(20 * kFps - 1, pos * kFps / 10000000));
                QCOMPARE(MediaFixtures::ReadFrameNumber(QImage(left[k - 1])), expected);
            }
        }
    }

    // lumivault-cli generate decodes in workers by default: an abort in the middle file is
    // one failure (exit code 2) and the files around it are done; --in-process takes the
    // engines of its own process, where the fault switch does not exist.
    void cli() {
        const QString folder = dir_.filePath("cli") + "/";
        QVERIFY(QDir().mkpath(folder));
        const QStringList names{"one.mp4", "crash me.mp4", "three.mp4"};
        QStringList paths;
        for (const QString& name : names) {
            QVERIFY(QFile::copy(clip("source.mp4", 20), folder + name));
            paths << folder + name;
        }
        qputenv("LUMIVAULT_SETTINGS_DIR", QFile::encodeName(folder + "settings"));
        qputenv("LUMIVAULT_GRAB_WORKER_FAULT", "abort:crash me.mp4");
        QString out, err;
        const int code = TestSupport::RunProgram(
            TestSupport::CliPath(), QStringList{"generate", "--frames", "3"} + paths, &out, &err);
        QCOMPARE(code, 2);
        QVERIFY2(
            out.contains("Exception while processing file. Details: Could not set position. Giving up file: "
                         "The grab worker crashed on this file (signal 6), file=" +
                         paths[1]),
            qPrintable(out));
        QCOMPARE(out.count("Capturing 3 frames"), 3);
        QVERIFY(out.trimmed().endsWith("Done"));
        const int inProcess = TestSupport::RunProgram(
            TestSupport::CliPath(), QStringList{"generate", "--in-process", "--frames", "3"} + paths, &out,
            &err);
        qunsetenv("LUMIVAULT_GRAB_WORKER_FAULT");
        qunsetenv("LUMIVAULT_SETTINGS_DIR");
        QCOMPARE(inProcess, 0);

        // grab decodes its file of unknown origin in a worker too: the crash is a message and
        // status 2, and no picture is written; --in-process decodes here.
        const QString picture = folder + "grab.png";
        qputenv("LUMIVAULT_GRAB_WORKER_FAULT", "abort:crash me.mp4");
        const int grabbed = TestSupport::RunProgram(TestSupport::CliPath(), {"grab", paths[1], "1.2", picture}, &out, &err);
        const int grabbedHere = TestSupport::RunProgram(
            TestSupport::CliPath(), {"grab", "--in-process", paths[1], "1.2", folder + "here.png"}, &out, &err);
        qunsetenv("LUMIVAULT_GRAB_WORKER_FAULT");
        QCOMPARE(grabbed, 2);
        QVERIFY(!QFile::exists(picture));
        QCOMPARE(grabbedHere, 0);
        QCOMPARE(MediaFixtures::ReadFrameNumber(QImage(folder + "here.png")), 6);
        QCOMPARE(TestSupport::RunProgram(TestSupport::CliPath(), {"grab", paths[1], "1.2", picture}, &out, &err), 0);
        QCOMPARE(QImage(picture).convertToFormat(QImage::Format_RGB888),
                 QImage(folder + "here.png").convertToFormat(QImage::Format_RGB888));
    }

    // Several files at once give what one at a time gives: every file its planned frames
    // (names and pictures) and the same library rows (marks, errors, video details).
    void parallelSameAsOneByOne() {
        const QStringList names{"a.mp4", "b it's.mp4", "c;[x].mp4", "d.mp4", "e.mp4"};
        const QList<double> seconds{6, 9, 7, 10, 8};
        QStringList pathsOne, pathsMany;
        const QString one = makeLibrary("jobs1", names, seconds, &pathsOne);
        const QString many = makeLibrary("jobs3", names, seconds, &pathsMany);
        QVERIFY(!one.isEmpty() && !many.isEmpty());
        QString out, err;
        QCOMPARE(cli(one, {"generate", "--jobs", "1", "--interval", "2", "--pending"}, &out, &err), 0);
        QCOMPARE(cli(many, {"generate", "--jobs", "3", "--interval", "2", "--pending"}, &out, &err), 0);
        QVERIFY2(err.contains("5 of 5 files processed, 0 failed"), qPrintable(err));
        // Each file's lines stay together: its "Capturing" line comes right after its open.
        QCOMPARE(out.count("Capturing "), 5);
        QVERIFY(out.trimmed().endsWith("Done"));
        for (int i = 0; i < names.size(); ++i) {
            const QStringList a = checkPlannedFrames(one, pathsOne[i], seconds[i], 2);
            const QStringList b = checkPlannedFrames(many, pathsMany[i], seconds[i], 2);
            QVERIFY2(a.size() >= 3, qPrintable(a.join(' ')));
            QCOMPARE(b, a);
        }
        const QStringList rows = libraryRows(one);
        QCOMPARE(rows.size(), names.size());
        QVERIFY2(rows.first().startsWith("a.mp4|1|0|0||"), qPrintable(rows.first()));
        QCOMPARE(libraryRows(many), rows);

        // Out of range is refused before anything runs.
        for (const char* jobs : {"0", "9", "2.5", "x"})
            QCOMPARE(cli(many, {"generate", "--jobs", jobs, "--pending"}, &out, &err), 1);
    }

    // A worker abort in the middle of a two-at-once batch: the other files complete with their
    // exact frames, the bad one is locked with the reason and keeps no frame and no temporary
    // PNG, the run reports one failure and exits with 2.
    void parallelBatchGoesOnPastAFault() {
        const QStringList names{"p1.mp4", "p2.mp4", "crash \"me\".mp4", "p4.mp4", "p5.mp4"};
        const QList<double> seconds{6, 9, 7, 10, 8};
        QStringList paths;
        const QString settings = makeLibrary("fault2", names, seconds, &paths);
        QVERIFY(!settings.isEmpty());
        qputenv("LUMIVAULT_GRAB_WORKER_FAULT", "abort:" + names[2].toUtf8());
        QString out, err;
        const int code = cli(settings, {"generate", "--jobs", "2", "--interval", "2", "--pending"}, &out, &err);
        qunsetenv("LUMIVAULT_GRAB_WORKER_FAULT");
        QCOMPARE(code, 2);
        QVERIFY2(err.contains("4 of 5 files processed, 1 failed"), qPrintable(err));
        QVERIFY2(out.contains("The grab worker crashed on this file (signal 6), file=" + paths[2]), qPrintable(out));
        for (int i = 0; i < names.size(); ++i) {
            if (i == 2) continue;
            const QStringList frames = checkPlannedFrames(settings, paths[i], seconds[i], 2);
            QVERIFY2(frames.size() >= 3, qPrintable(names[i] + ": " + frames.join(' ')));
        }
        const QStringList rows = libraryRows(settings);
        const QStringList bad = rows.filter(names[2] + "|");
        QCOMPARE(bad.size(), 1);
        QVERIFY2(bad.first().startsWith(names[2] + "|0|1|0|The grab worker crashed on this file (signal 6)"),
                 qPrintable(bad.first()));
        const QString framesPath = FrameFiles::FoldersFor(QString(), settings).framesPath;
        QDirIterator it(framesPath, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            QVERIFY2(!file.contains("crash") && !file.endsWith(".part"), qPrintable(file));
        }
    }

    // Frames and marks go by file name: two files of one name in a two-at-once batch (here
    // decoded in this process, where FFmpeg engines run side by side) never run together; the
    // file after them goes first, and the second of the name starts once the first is done.
    void sameNameNeverSideBySide() {
        const QString folder = dir_.filePath("samename") + "/";
        QVERIFY(QDir().mkpath(folder + "a") && QDir().mkpath(folder + "b"));
        QVERIFY(QFile::copy(clip("len6.mp4", 6), folder + "a/same.mp4"));
        QVERIFY(QFile::copy(clip("len9.mp4", 9), folder + "b/same.mp4"));
        QVERIFY(QFile::copy(clip("len7.mp4", 7), folder + "other.mp4"));
        const QString db = folder + "Lumivault.db";
        LibraryDatabase::CreateIfMissing(db);
        AppContext context;
        CaptureSettings capture;
        capture.mode = CaptureSettings::Mode::ExactFrames;
        capture.captureFrames = 4;
        GenerationOptions options = GenerationSetup::OptionsFor(EngineKind::FFmpeg, capture, db, folder + "frames/");
        options.jobs = 2;
        GenerationRun run(context, options);
        QStringList events;
        connect(&run, &GenerationRun::statusText, this, [&](const QString& text) {
            if (text.startsWith("File ")) events << text.section(':', 0, 0);
        });
        connect(&run, &GenerationRun::fileProcessed, this, [&](const QString& name) { events << "done " + name; });
        const GenerationSummary summary =
            run.Run({folder + "a/same.mp4", folder + "b/same.mp4", folder + "other.mp4"});
        QCOMPARE(summary.processed, 3);
        QCOMPARE(events.mid(0, 2), (QStringList{"File 1 of 3", "File 3 of 3"}));
        const qsizetype second = events.indexOf("File 2 of 3");
        QVERIFY2(second > events.indexOf("done same.mp4"), qPrintable(events.join(", ")));
        // The strip is the second file's, whole: 4 frames of the 9-second clip.
        QStringList frames = FrameFiles::ListFramesOfVideo(folder + "frames/", "same.mp4");
        QCOMPARE(frames.size(), 4);
        int latest = -1;
        for (const QString& frame : std::as_const(frames))
            latest = qMax(latest, MediaFixtures::ReadFrameNumber(QImage(frame)));
        QVERIFY2(latest >= 6 * kFps, qPrintable(QString::number(latest))); // past the 6-second clip's end
    }

    // A cancel while two files run: the batch stops, both files in hand end as a cancel ends
    // one (unlocked, not processed, the frames taken so far kept whole in plan order), no file
    // after them starts, and nothing half-written is left.
    void cancelDuringParallelBatch() {
        const QStringList names{"k1.mp4", "k2.mp4", "k3.mp4", "k4.mp4"};
        const QList<double> seconds{20, 20, 20, 20};
        QStringList paths;
        const QString settings = makeLibrary("cancel2", names, seconds, &paths);
        QVERIFY(!settings.isEmpty());
        const QString framesPath = FrameFiles::FoldersFor(QString(), settings).framesPath;
        GenerationSetup::SetGrabWorkers(true);
        AppContext context;
        CaptureSettings capture;
        capture.mode = CaptureSettings::Mode::Interval;
        capture.captureSeconds = 1;
        GenerationOptions options =
            GenerationSetup::OptionsFor(EngineKind::FFmpeg, capture, LibraryDatabase::PathIn(settings), framesPath);
        options.jobs = 2;
        GenerationRun run(context, options);
        int queued = 0;
        QSet<QString> started;
        connect(&run, &GenerationRun::statusText, this, [&](const QString& text) { started << text; });
        connect(&run, &GenerationRun::frameQueued, this, [&](int, const QString&) {
            if (++queued == 6) run.CancelFileAndBatch();
        });
        const GenerationSummary summary = run.Run(paths);
        GenerationSetup::SetGrabWorkers(false);
        QVERIFY(summary.canceled);
        QCOMPARE(summary.processed + summary.failed, 0);
        QCOMPARE(started.size(), 3); // two files and "Canceled"
        const QStringList rows = libraryRows(settings);
        for (const QString& row : rows)
            QVERIFY2(row.section('|', 1, 2) == "0|0", qPrintable(row)); // none processed, none locked
        for (int i = 0; i < names.size(); ++i) {
            QStringList frames = FrameFiles::ListFramesOfVideo(framesPath, names[i]);
            FrameFiles::SortByFrameIndex(frames);
            if (i >= 2) QCOMPARE(frames, QStringList());
            for (int k = 1; k <= frames.size(); ++k) {
                const QImage picture(frames[k - 1]);
                QVERIFY2(!picture.isNull(), qPrintable(frames[k - 1])); // whole PNG files
                QVERIFY(QFileInfo(frames[k - 1]).fileName().startsWith(names[i] + FrameFiles::FrameSuffix(k, 0).section('p', 0, 0)));
            }
        }
        QDirIterator it(framesPath, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            QVERIFY(!it.next().endsWith(".part"));
    }
};

QTEST_GUILESS_MAIN(GrabWorkerTest)
#include "grab_worker_test.moc"
