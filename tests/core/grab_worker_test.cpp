#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "frames/CapturePlan.h"
#include "frames/GenerationSetup.h"
#include "frames/GrabWorkerProtocol.h"
#include "frames/WorkerGrabEngine.h"
#include "library/FrameFiles.h"
#include "library/LibraryDatabase.h"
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

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY2(!WorkerGrabEngine::WorkerProgram().isEmpty(), "lumivault-grab-worker is not built");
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
        QTest::newRow("hang") << "hang"
                              << "could not set position. giving up video on frame #";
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
    }
};

QTEST_GUILESS_MAIN(GrabWorkerTest)
#include "grab_worker_test.moc"
