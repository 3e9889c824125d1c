#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "frames/GenerationRun.h"
#include "frames/GenerationSetup.h"
#include "library/FrameFiles.h"
#include "library/LibraryDatabase.h"
#include "settings/AppContext.h"
#include "support/GenerationFixtures.h"
#include "support/LibraryFixtures.h"

using namespace GenerationFixtures;

// The generation run against a scripted engine: marks, stored errors, log lines and frame
// files for every way a file can end, the list filter, and the one-capture-at-a-time rule.
class GenerationRunTest : public QObject {
    Q_OBJECT

    struct Marks {
        bool processed = false;
        bool locked = false;
        bool cannotOpen = false;
        QString error;
    };

    // One library in a temporary folder: database, frames folder, videos folder.
    struct Fixture {
        QTemporaryDir dir;
        AppContext context;
        QString dbPath;
        QString framesPath;
        QString videos;
        std::unique_ptr<LibraryDatabase> db;
        std::shared_ptr<EngineScript> script = std::make_shared<EngineScript>();

        Fixture() {
            dbPath = dir.filePath("Lumivault.db");
            framesPath = dir.filePath("zr_frames") + "/";
            videos = dir.filePath("videos") + "/";
            QDir().mkpath(framesPath);
            QDir().mkpath(videos);
            LibraryDatabase::CreateIfMissing(dbPath);
            db = std::make_unique<LibraryDatabase>(dbPath, "test");
            db->Open();
            context.framesPath = framesPath;
        }
        // A file on disk with a library row (bytes 0: an empty file).
        QString addVideo(const QString& name, int bytes = 1000, bool row = true) {
            const QString path = videos + name;
            LibraryFixtures::WritePatternFile(path, bytes);
            if (row)
                LibraryFixtures::InsertFileRow(*db, name, videos, bytes,
                                               LibraryFixtures::FakeChecksum(bytes, qHash(name)));
            return path;
        }
        GenerationOptions options(int frames = 5) {
            GenerationOptions o;
            o.databasePath = dbPath;
            o.framesPath = framesPath;
            auto s = script;
            o.createEngine = [s] { return std::make_unique<ScriptedEngine>(s); };
            o.plan = EvenPlan(frames);
            o.pictureTimeoutMs = 400;
            return o;
        }
        Marks marks(const QString& name) {
            QSqlQuery q(db->connection());
            q.prepare("select Processed, Locked, cannot_open, error_msg from video_files where Filename = ? "
                      "and Path = ?");
            q.addBindValue(name);
            q.addBindValue(videos);
            Marks m;
            if (q.exec() && q.next())
                m = Marks{q.value(0).toBool(), q.value(1).toBool(), q.value(2).toBool(),
                          q.value(3).toString()};
            return m;
        }
        QStringList rootPngs() { return QDir(framesPath).entryList({"*.png"}, QDir::Files); }
        QStringList bucketFrames(const QString& name) {
            QStringList frames = FrameFiles::ListFramesOfVideo(framesPath, name);
            FrameFiles::SortByFrameIndex(frames);
            return frames;
        }
    };

    static QString frameLine(int i, int n = 5) {
        return GenerationRun::FrameLogLine(i, n, qint64(600000000) * i / (n + 1));
    }
    static QStringList framesUpTo(int k) {
        QStringList lines{"Capturing 5 frames", "max pos=600000000, 60sec"};
        for (int i = 1; i <= k; ++i)
            lines << frameLine(i);
        return lines;
    }

private slots:
    void logLineFormat() {
        QCOMPARE(GenerationRun::FrameLogLine(1, 13, 514285714),
                 QString("frame # 1/13 Pos=514285714, 51sec  _p51,43."));
        QCOMPARE(GenerationRun::FrameLogLine(3, 3, 25000000),
                 QString("frame # 3/3 Pos=25000000, 2sec  _p2,50."));
        // The line carries the position in the form the frame names are read with.
        QCOMPARE(FrameFiles::FramePositionSeconds(GenerationRun::FrameLogLine(2, 4, 500000000)), 50.0);
        QCOMPARE(GenerationRun::StatusText(2, 7, "/v/Tom & Jerry.avi"),
                 QString("File 2 of 7: Tom & Jerry.avi"));
    }

    void outcomes_data() {
        QTest::addColumn<double>("lengthMs");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("openError");
        QTest::addColumn<int>("hangFrame");
        QTest::addColumn<int>("cancelAfterFrame");
        QTest::addColumn<int>("cancelDuringFrame");
        QTest::addColumn<bool>("processed");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("cannotOpen");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("log"); // {path} stands for the file's path
        QTest::addColumn<int>("frames");

        const QString processing = "Exception while processing file. Details: ";
        QTest::newRow("success") << 60000.0 << 1000 << "" << 0 << 0 << 0 << true << false << false << ""
                                 << (QStringList{"Generating frames"} + framesUpTo(5) + QStringList{"Done"})
                                 << 5;
        QTest::newRow("under 1 s") << 999.0 << 1000 << "" << 0 << 0 << 0 << false << true << false
                                   << "duration = 0"
                                   << QStringList{"Generating frames",
                                                  processing + "Duration = 0, file={path}", "Done"}
                                   << 0;
        // A failed file keeps none of the frames it had taken.
        QTest::newRow("time-out at frame 3")
            << 60000.0 << 1000 << "" << 3 << 0 << 0 << false << true << false
            << "could not set position. giving up video on frame #3"
            << (QStringList{"Generating frames"} + framesUpTo(3) +
                QStringList{"could not set position. giving up video on frame #3",
                            processing + "Could not set position. Giving up file, file={path}", "Done"})
            << 0;
        QTest::newRow("cancel between frames")
            << 60000.0 << 1000 << "" << 0 << 2 << 0 << false << false << false << ""
            << (QStringList{"Generating frames"} + framesUpTo(2) + QStringList{"Canceled", "Done"}) << 2;
        // A cancel is the user's choice, not a fault of the file: nothing is stored as its
        // error, it is not left locked, and the frames already taken stay in the bucket.
        QTest::newRow("cancel during a wait")
            << 60000.0 << 1000 << "" << 3 << 0 << 3 << false << false << false << ""
            << (QStringList{"Generating frames"} + framesUpTo(3) + QStringList{"Canceled", "Done"}) << 2;
        QTest::newRow("cannot be opened")
            << 60000.0 << 1000 << "Could not open: no video stream" << 0 << 0 << 0 << false << true << true
            << "Could not open: no video stream"
            << QStringList{"Generating frames",
                           "Exception while preparing file. Details: Could not open: no video stream", "Done"}
            << 0;
        // Refused like a missing file (error strip, no log line); the mark set before the
        // check stays, so the file leaves the pending list.
        QTest::newRow("0-byte file") << 60000.0 << 0 << "" << 0 << 0 << 0 << false << true << false
                                     << "Video file is empty (0 bytes)" << QStringList{"Generating frames", "Done"}
                                     << 0;
    }

    void outcomes() {
        QFETCH(double, lengthMs);
        QFETCH(int, bytes);
        QFETCH(QString, openError);
        QFETCH(int, hangFrame);
        QFETCH(int, cancelAfterFrame);
        QFETCH(int, cancelDuringFrame);

        Fixture fx;
        const QString name = "Tom; Jerry & co.avi";
        const QString path = fx.addVideo(name, bytes);
        // An old videostrip that the run replaces.
        QFile(fx.framesPath + name + "_001_p1,0000000.png").open(QIODevice::WriteOnly);
        FrameFiles::ArrangeFrameFiles(fx.framesPath);
        QCOMPARE(fx.bucketFrames(name).size(), 1);

        fx.script->lengthMs = lengthMs;
        fx.script->openError = openError;
        if (hangFrame) fx.script->hangPositions.insert(qint64(600000000) * hangFrame / 6);
        // The context's flag belongs to other operations (a rescan's cancel): set before the
        // run and again while it runs, it neither stops this run nor is cleared by it.
        fx.context.flagCancelPressed = true;

        GenerationRun run(fx.context, fx.options());
        QStringList lines;
        QStringList messages;
        QStringList processedNames;
        connect(
            &run, &GenerationRun::logLine, this,
            [&](const QString& line) {
                lines << line;
                if (line == frameLine(1)) fx.context.flagCancelPressed = true;
                if (cancelDuringFrame && line == frameLine(cancelDuringFrame)) run.CancelFileAndBatch();
            },
            Qt::DirectConnection);
        connect(
            &run, &GenerationRun::frameQueued, this,
            [&](int index, const QString&) {
                if (index == cancelAfterFrame) run.CancelFileAndBatch();
            },
            Qt::DirectConnection);
        connect(&run, &GenerationRun::message, this, [&](const QString& m) { messages << m; });
        connect(&run, &GenerationRun::fileProcessed, this, [&](const QString& n) { processedNames << n; });
        const GenerationSummary summary = run.Run({path});

        QFETCH(bool, processed);
        QFETCH(bool, locked);
        QFETCH(bool, cannotOpen);
        QFETCH(QString, error);
        QFETCH(QStringList, log);
        QFETCH(int, frames);
        const Marks m = fx.marks(name);
        QCOMPARE(m.processed, processed);
        QCOMPARE(m.locked, locked);
        QCOMPARE(m.cannotOpen, cannotOpen);
        QCOMPARE(m.error, error);
        QStringList expectedLog = log;
        expectedLog.replaceInStrings("{path}", path);
        QCOMPARE(lines, expectedLog);
        QCOMPARE(processedNames, processed ? QStringList{name} : QStringList{});
        QCOMPARE(summary.processed, processed ? 1 : 0);
        QCOMPARE(summary.canceled, cancelAfterFrame || cancelDuringFrame);
        QCOMPARE(summary.failed, (!processed && !cancelAfterFrame && !cancelDuringFrame) ? 1 : 0);
        if (bytes == 0) QCOMPARE(messages, QStringList{"Video file is empty (0 bytes)"});

        // The old frame is gone in every case; the new ones sit in the bucket, each the
        // picture of the position its name carries; nothing is left in the root.
        const QStringList bucket = fx.bucketFrames(name);
        QCOMPARE(bucket.size(), frames);
        for (int i = 0; i < bucket.size(); ++i) {
            const qint64 pos = qint64(600000000) * (i + 1) / 6;
            QCOMPARE(QFileInfo(bucket[i]).fileName(), name + FrameFiles::FrameSuffix(i + 1, pos));
            QCOMPARE(PositionOf(QImage(bucket[i])), pos);
        }
        QVERIFY2(fx.rootPngs().isEmpty(), qPrintable(fx.rootPngs().join(", ")));
        QVERIFY(QDir(fx.framesPath).entryList({"temp*"}, QDir::Files).isEmpty());
        QVERIFY(fx.context.flagCancelPressed);
        QVERIFY(!GenerationRun::CaptureRunning());
    }

    // A run killed while writing leaves its temporary PNGs; the next run removes those, and
    // only those: its own name pattern, older than a minute, regular files.
    void leftoverTempFilesRemoved() {
        Fixture fx;
        const QString a = fx.addVideo("a.avi");
        const QString root = fx.options(3).framesPath;
        const QString bucket = root + "zz/";
        QVERIFY(QDir().mkpath(bucket));
        const QString own = "tempABCDEFGHIJKLMNOPQRST.png.part";
        const QDateTime old = QDateTime::currentDateTime().addSecs(-600);
        const auto make = [&](const QString& path, bool aged) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (aged) QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        };
        const QStringList gone = {root + own, bucket + "tempZZZZZZZZZZZZZZZZZZZZ.png.part"};
        const QStringList kept = {bucket + "tempabcdefghijklmnopqrst.png.part", bucket + "tempABCDEFGHIJKLMNOPQRS.png.part",
                                  bucket + "my" + own, bucket + "tempABCDEFGHIJKLMNOPQRST.png", root + "clip.avi"};
        for (const QString& p : gone + kept)
            make(p, true);
        make(bucket + "tempYOUNGYOUNGYOUNGYOUNG.png.part", false); // a live writer's
        QVERIFY(QDir().mkpath(bucket + "zz/" + own)); // deeper and a folder: not looked at
        make(bucket + "zz/" + own + "/x", true);
        GenerationRun run(fx.context, fx.options(3));
        QCOMPARE(run.Run({a}).processed, 1);
        for (const QString& p : gone)
            QVERIFY2(!QFileInfo::exists(p), qPrintable(p));
        for (const QString& p : kept + QStringList{bucket + "tempYOUNGYOUNGYOUNGYOUNG.png.part", bucket + "zz/" + own + "/x"})
            QVERIFY2(QFileInfo::exists(p), qPrintable(p));
    }

    // A missing entry is logged and the batch goes on; frame pictures and lock files are
    // dropped by their file name only.
    void batchListAndMissingFile() {
        Fixture fx;
        QDir().mkpath(fx.videos + "shots.png.d");
        const QString a = fx.addVideo("a.avi");
        const QString nested = fx.addVideo("shots.png.d/b.avi", 1000, false);
        const QString missing = fx.videos + "gone.avi";
        GenerationRun run(fx.context, fx.options(3));
        QStringList log, status;
        connect(&run, &GenerationRun::logLine, this, [&](const QString& l) { log << l; });
        connect(&run, &GenerationRun::statusText, this, [&](const QString& s) { status << s; });
        const auto summary = run.Run({a, fx.videos + "a.avi.lock", fx.videos + "thumb.png", missing, nested});
        QCOMPARE(summary.files, 3);
        QCOMPARE(summary.processed, 2);
        QCOMPARE(summary.failed, 1);
        QCOMPARE(status,
                 (QStringList{"File 1 of 3: a.avi", "File 2 of 3: gone.avi", "File 3 of 3: b.avi", "Done"}));
        QVERIFY(log.contains("File not found: " + missing));
        QCOMPARE(log.first(), QString("Generating frames"));
        // The entries passed over are named in the log, right after the first line.
        QCOMPARE(log.mid(1, 2),
                 (QStringList{"Skipped, a frame picture or lock file: " + fx.videos + "a.avi.lock",
                              "Skipped, a frame picture or lock file: " + fx.videos + "thumb.png"}));
        QCOMPARE(log.last(), QString("Done"));
        QCOMPARE(fx.bucketFrames("b.avi").size(), 3);
        QVERIFY(fx.marks("a.avi").processed);
    }

    // The capture settings are read for every file: a change made while a batch runs applies
    // from the next file on, and one that cannot give a plan leaves the batch's own settings.
    void settingsReadForEveryFile() {
        Fixture fx;
        const QStringList files{fx.addVideo("a.avi"), fx.addVideo("b.avi"), fx.addVideo("c.avi")};
        CaptureSettings atStart;
        atStart.mode = CaptureSettings::Mode::ExactFrames;
        atStart.captureFrames = 4;
        auto shared = std::make_shared<GenerationSetup::SharedCaptureSettings>();
        shared->Set(atStart);
        GenerationOptions options = fx.options();
        options.plan = GenerationSetup::PlanFor([shared] { return shared->Get(); }, atStart);
        GenerationRun run(fx.context, options);
        QStringList counts;
        connect(&run, &GenerationRun::logLine, this, [&](const QString& l) {
            if (!l.startsWith("Capturing ")) return;
            counts << l;
            CaptureSettings next;
            if (counts.size() == 1) {
                next.mode = CaptureSettings::Mode::ExactFrames;
                next.captureFrames = 6;
            } else {
                next.mode = CaptureSettings::Mode::Interval;
                next.captureSeconds = 0.5;
            }
            shared->Set(next);
        });
        QCOMPARE(run.Run(files).processed, 3);
        QCOMPARE(counts, (QStringList{"Capturing 4 frames", "Capturing 6 frames", "Capturing 4 frames"}));
        QCOMPARE(fx.bucketFrames("b.avi").size(), 6);
    }

    // The picture size and length of an opened file go into its video's row where missing.
    void videoDetailsStored() {
        Fixture fx;
        const QString a = fx.addVideo("a.avi");
        const QByteArray checksum = LibraryFixtures::FakeChecksum(1000, qHash(QString("a.avi")));
        LibraryFixtures::InsertVideoRow(*fx.db, checksum, "a");
        fx.addVideo("outside.avi", 1000, false);
        fx.script->lengthMs = 3723500;
        fx.script->size = QSize(720, 576);
        GenerationRun run(fx.context, fx.options(3));
        QList<QVariantList> read;
        connect(&run, &GenerationRun::videoDetailsRead, this,
                [&](const QString& path, QSize size, const QString& length) {
                    read << QVariantList{path, size, length};
                });
        run.Run({a, fx.videos + "outside.avi"});
        QCOMPARE(read, (QList<QVariantList>{{a, QSize(720, 576), "01:02:03"},
                                            {fx.videos + "outside.avi", QSize(720, 576), "01:02:03"}}));
        QCOMPARE(LibraryFixtures::Rows(*fx.db, "video_details", {"VideoWidth", "VideoHeight", "VideoLength"}),
                 (QList<QVariantList>{{720, 576, "01:02:03"}}));
    }

    // Regenerating "clip.avi" touches only its own frames, not those of look-alike names.
    void regenerateKeepsOtherVideosFrames() {
        Fixture fx;
        const QString clip = fx.addVideo("clip.avi");
        const QStringList others{"clip.avi.mp4", "Tom; Jerry.avi", "clip.avi_x.avi", "Clip.avi"};
        for (const QString& other : others) {
            QFile(fx.framesPath + other + "_001_p5,0000000.png").open(QIODevice::WriteOnly);
            QFile(fx.framesPath + other + "_002_p6,0000000.png").open(QIODevice::WriteOnly);
        }
        QFile(fx.framesPath + "clip.avi_007_p9,0000000.png").open(QIODevice::WriteOnly);
        FrameFiles::ArrangeFrameFiles(fx.framesPath);
        // A stray frame of another video still in the root, and one of clip.avi.
        QFile(fx.framesPath + "clip.avi.mp4_003_p7,0000000.png").open(QIODevice::WriteOnly);
        QFile(fx.framesPath + "clip.avi_009_p9,0000000.png").open(QIODevice::WriteOnly);

        GenerationRun run(fx.context, fx.options(3));
        QCOMPARE(run.Run({clip}).processed, 1);
        QCOMPARE(fx.bucketFrames("clip.avi").size(), 3);
        for (const QString& name : fx.bucketFrames("clip.avi"))
            QVERIFY(PositionOf(QImage(name)) >= 0);
        QCOMPARE(fx.bucketFrames("clip.avi.mp4").size(), 3);
        QCOMPARE(fx.bucketFrames("Tom; Jerry.avi").size(), 2);
        QCOMPARE(fx.bucketFrames("clip.avi_x.avi").size(), 2);
        QCOMPARE(fx.bucketFrames("Clip.avi").size(), 2);
    }

    // While one capture runs, a second is refused before it touches anything; the next run
    // after a cancelled one starts with the cancel flag clear.
    void oneCaptureAtATime() {
        Fixture fx;
        const QString slow = fx.addVideo("slow.avi");
        const QString other = fx.addVideo("other.avi");
        QFile(fx.framesPath + "other.avi_001_p1,0000000.png").open(QIODevice::WriteOnly);
        FrameFiles::ArrangeFrameFiles(fx.framesPath);
        fx.script->hangPositions.insert(100000000);
        auto options = fx.options();
        options.pictureTimeoutMs = 20000;
        GenerationRun first(fx.context, options);
        std::atomic_bool started{false};
        connect(
            &first, &GenerationRun::logLine, this,
            [&](const QString& l) {
                if (l.startsWith("frame # 1/")) started = true;
            },
            Qt::DirectConnection);
        QThread* worker = QThread::create([&] { first.Run({slow}); });
        worker->start();
        QTRY_VERIFY(started.load());
        QVERIFY(GenerationRun::CaptureRunning());

        AppContext otherContext;
        GenerationRun second(otherContext, fx.options());
        QStringList messages, log;
        connect(&second, &GenerationRun::message, this, [&](const QString& m) { messages << m; });
        connect(&second, &GenerationRun::logLine, this, [&](const QString& l) { log << l; });
        const auto refused = second.Run({other});
        QCOMPARE(messages, QStringList{GenerationRun::kAnotherVideoText});
        QVERIFY(log.isEmpty());
        QCOMPARE(refused.processed, 0);
        const Marks m = fx.marks("other.avi");
        QVERIFY(!m.locked && !m.processed);
        QCOMPARE(fx.bucketFrames("other.avi").size(), 1);

        first.CancelFileAndBatch();
        QVERIFY(worker->wait(10000));
        delete worker;
        QVERIFY(!GenerationRun::CaptureRunning());
        fx.script->hangPositions.clear();
        QCOMPARE(first.Run({slow}).processed, 1);
        QVERIFY(fx.marks("slow.avi").processed);
    }

    // The time limit of a file: the open, one picture deadline and a budget per frame, capped.
    void fileTimeLimit_data() {
        QTest::addColumn<int>("open");
        QTest::addColumn<int>("picture");
        QTest::addColumn<int>("budget");
        QTest::addColumn<int>("cap");
        QTest::addColumn<int>("frames");
        QTest::addColumn<qint64>("limit");
        QTest::addRow("defaults, 10 frames") << 4000 << 10000 << 3000 << 600000 << 10 << qint64(44000);
        QTest::addRow("defaults, 1 frame") << 4000 << 10000 << 3000 << 600000 << 1 << qint64(17000);
        QTest::addRow("capped") << 4000 << 10000 << 3000 << 600000 << 1000 << qint64(600000);
        QTest::addRow("no frames") << 4000 << 10000 << 3000 << 600000 << 0 << qint64(14000);
    }
    void fileTimeLimit() {
        QFETCH(int, open);
        QFETCH(int, picture);
        QFETCH(int, budget);
        QFETCH(int, cap);
        QFETCH(int, frames);
        QFETCH(qint64, limit);
        GenerationOptions o;
        o.openTimeoutMs = open;
        o.pictureTimeoutMs = picture;
        o.frameBudgetMs = budget;
        o.fileTimeCapMs = cap;
        QCOMPARE(GenerationRun::FileTimeLimitMs(o, frames), limit);
        const GenerationOptions defaults;
        QCOMPARE(GenerationRun::FileTimeLimitMs(defaults, 10), qint64(44000));
    }

    // An engine that takes a long time for every frame, each within the picture deadline,
    // fails the file at its time limit: left locked with the reason stored, not processed,
    // and the next file of the batch still runs.
    void slowFileGivesUpAtItsTimeLimit() {
        Fixture fx;
        const QString slow = fx.addVideo("slow.avi");
        const QString next = fx.addVideo("next.avi");
        fx.script->grabDelayMs = 250;
        auto options = fx.options(12);
        options.pictureTimeoutMs = 20000; // never reached by one grab
        options.fileTimeCapMs = 600;      // 12 frames of 250 ms on two engines need 1.5 s
        GenerationRun run(fx.context, options);
        QStringList log;
        connect(&run, &GenerationRun::logLine, this, [&](const QString& l) { log << l; });
        bool nextStarted = false;
        connect(&run, &GenerationRun::statusText, this, [&](const QString& t) {
            if (t.endsWith("next.avi")) {
                nextStarted = true;
                fx.script->grabDelayMs = 0;
            }
        });
        const auto summary = run.Run({slow, next});
        QCOMPARE(summary.failed, 1);
        QCOMPARE(summary.processed, 1);
        QVERIFY(nextStarted);
        const Marks m = fx.marks("slow.avi");
        QVERIFY(!m.processed);
        QVERIFY(m.locked);
        QVERIFY2(m.error.startsWith("time limit of 0.6 s for the file passed. giving up video on frame #"),
                 qPrintable(m.error));
        QCOMPARE(log.filter(m.error).size(), 2); // the line itself and the exception's details
        QVERIFY2(summary.failures.first().endsWith(m.error), qPrintable(summary.failures.first()));
        QVERIFY(fx.marks("next.avi").processed);
    }

    // A frame that cannot be written fails the file: it is never marked processed with a
    // frame missing.
    void unwritableFrameFailsFile() {
        Fixture fx;
        const QString name = "w.avi";
        const QString path = fx.addVideo(name);
        // A folder where the second frame's file would go makes its rename fail.
        const qint64 pos2 = qint64(600000000) * 2 / 4;
        QDir().mkpath(fx.framesPath + name + FrameFiles::FrameSuffix(2, pos2) + "/blocker");
        GenerationRun run(fx.context, fx.options(3));
        QStringList log;
        connect(&run, &GenerationRun::logLine, this, [&](const QString& l) { log << l; });
        const auto summary = run.Run({path});
        QCOMPARE(summary.failed, 1);
        const Marks m = fx.marks(name);
        QVERIFY(!m.processed);
        QVERIFY(m.locked);
        QVERIFY2(m.error.contains("Is a directory"), qPrintable(m.error));
        QVERIFY(log.filter("Exception while processing file. Details: Could not write ").size() == 1);
    }
};

QTEST_GUILESS_MAIN(GenerationRunTest)
#include "generation_run_test.moc"
