// The generation area as the window installs it: the settings page "Frames generation" feeding
// the runs, the video details the runs read, the player muted around a batch, and the library
// list's "Generate Videostrip (Frames)" command. Runs use the real FFmpeg engines on clips.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QThread>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include "app/MainWindow.h"
#include "app/StartupSequence.h"
#include "app/StatusSurfaces.h"
#include "app/WireGeneration.h"
#include "app/WireRescan.h"
#include "browse/ui/LibraryTableModel.h"
#include "browse/ui/LibraryView.h"
#include "frames/GenerationWorker.h"
#include "frames/engines/FakeEngine.h"
#include "frames/ui/FrameSettingsPage.h"
#include "frames/ui/GenerationArea.h"
#include "frames/ui/GenerationPanel.h"
#include "library/FrameFiles.h"
#include "library/Library.h"
#include "library/LibraryActivity.h"
#include "library/LibraryDatabase.h"
#include "library/LibraryLoader.h"
#include "scan/ui/LibraryPathsPage.h"
#include "scan/ui/RescanCommands.h"
#include "settings/SettingsStore.h"
#include "settings/AppContext.h"
#include "support/LibraryFixtures.h"
#include "support/MediaFixtures.h"
#include "support/ScriptedMessages.h"

namespace {

// Describes one clip to encode: its name, its length in seconds, its "WxH" size, and the details
// video_details holds before a run, where 0 and empty mean unknown.
struct ClipSpec {
    QString name;
    double seconds = 12;
    QString size = "160x120";
    // What video_details holds before the run.
    int width = 0;
    int height = 0;
    QString length;
};

// Builds a main window over a temporary settings folder, frames folder, videos folder and
// database, and installs the generation area (and, on request, the rescan commands) the way the
// window does.
struct Fixture {
    QTemporaryDir dir;
    AppContext context;
    StartupSequence sequence;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<LibraryDatabase> dbHolder;
    // Bound to dbHolder's object. dir is declared before dbHolder, which is declared before db,
    // and members are initialised in that order, so the database path exists when db is bound.
    LibraryDatabase& db;
    Library library;
    LibraryActivity activity;
    LibraryView* view = nullptr;
    RescanCommands* rescan = nullptr;
    GenerationPanel* panel = nullptr;
    GenerationWorker* worker = nullptr;
    FrameSettingsPage* page = nullptr;
    QString videos;
    // Increased for each clip, so two clips of the same size still get different fake checksums.
    int seed = 0;

    // With withRescan, the videos folder becomes a monitored library path and the rescan commands
    // are installed before generation, which then receives them.
    explicit Fixture(bool withRescan = false)
        : dbHolder(std::make_unique<LibraryDatabase>(LibraryDatabase::PathIn(dir.path() + "/"))),
          db(*dbHolder) {
        context.settingsFolder = dir.path() + "/";
        context.framesPath = dir.filePath("zr_frames") + "/";
        videos = dir.filePath("videos") + "/";
        QDir().mkpath(context.framesPath);
        QDir().mkpath(videos);
        // The database file is created and opened before the window is built over the context that
        // points to it.
        LibraryDatabase::CreateIfMissing(db.filePath());
        db.Open();
        context.library = &library;
        context.database = &db;
        window = std::make_unique<MainWindow>(context, sequence);
        view = new LibraryView;
        view->setLibrary(&library);
        // The list view is placed on the Search page, where the library list's commands live.
        window->setPageContent(PageId::Search, view);
        if (withRescan) {
            LibraryPathRow row;
            row.folder = videos;
            // The monitored path is stored in the settings and then loaded into the Library Paths
            // page, so a rescan walks the videos folder.
            window->settings().setListViewRows(SettingsKeys::MonitorPaths,
                                               LibraryPaths::ToListViewRows({row}));
            window->findChild<LibraryPathsPage*>()->loadFrom(window->settings());
            context.startupDone = true;
            rescan = InstallRescan(*window, context, activity, [this] { return view; });
        }
        // rescan stays null unless withRescan is set; generation is installed with it either way.
        panel = InstallGeneration(*window, context, activity, view, rescan, nullptr)->panel();
        // The worker and the settings page are found by type among the window's children.
        worker = window->findChild<GenerationWorker*>();
        page = window->findChild<FrameSettingsPage*>();
    }
    ~Fixture() {
        window.reset(); // the worker waits for its batch
        // The context's pointers are cleared only after the window is gone, because the window was
        // built over them.
        context.library = nullptr;
        context.database = nullptr;
    }

    // A clip on disk with its video_files and video_details rows.
    QString addClip(const ClipSpec& clip) {
        const QString path = videos + clip.name;
        QString error;
        // Square pixels: a "-s" of another shape would give the clip a pixel aspect, and so
        // another display size than the one named.
        const QStringList wh = QString(clip.size).split(u'x');
        // "320x180" splits into 320 and 180. A failed encode only warns, so the later frame and
        // detail checks show the failure.
        if (!MediaFixtures::MakeNumberedClipOfSize(path, QSize(wh[0].toInt(), wh[1].toInt()), clip.seconds, 5,
                                                   MediaFixtures::H264Encoder(5), {}, &error))
            qWarning() << error;
        // The checksum comes from the file size and the seed; it links the video_files row to the
        // video_details row.
        const QByteArray checksum = LibraryFixtures::FakeChecksum(QFileInfo(path).size(), ++seed);
        LibraryFixtures::InsertFileRow(db, clip.name, videos, QFileInfo(path).size(), checksum);
        LibraryFixtures::InsertVideoRow(db, checksum, clip.name);
        // Overwrites the inserted details with the spec's stored values, so a run can be checked
        // for keeping known values and filling unknown ones.
        db.Exec(
            "UPDATE video_details SET VideoWidth = ?, VideoHeight = ?, VideoLength = ? WHERE CheckSum = ?",
            {clip.width, clip.height, clip.length, QString::fromLatin1(checksum)});
        return path;
    }
    // Loads the library from the database and fills the list, as start-up does.
    void load() {
        // Clearing first means each load starts from the database alone.
        library.Clear();
        LibraryLoader::Load(db, library);
        view->RefilterNoDelay();
    }
    // Buttons and commands are found by objectName.
    QPushButton* processList() const { return panel->findChild<QPushButton*>("bGenerateFrames_ProcessList"); }
    QAction* generateCommand() const { return view->lvMainView()->findChild<QAction*>("piGenerateFrames"); }

    // "Process List" over paths; true when a batch ran to its end.
    bool run(const QStringList& paths) {
        // The spy is created before the click so that a fast finish is still caught. If the worker
        // is not running after the click, the batch was refused and false is returned without
        // waiting.
        panel->QueueFiles(paths);
        QSignalSpy finished(worker, &GenerationWorker::finished);
        processList()->click();
        if (!worker->IsRunning()) return false;
        return finished.wait(60000);
    }
    // Selects whole rows, from the first column to the last, and replaces any earlier selection.
    void selectRows(const QList<int>& rows) {
        QItemSelection selection;
        for (int row : rows)
            selection.select(view->model()->index(row, 0),
                             view->model()->index(row, view->model()->columnCount() - 1));
        view->lvMainView()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    // Finds the column by its header caption. A missing column returns a text that no expected
    // value equals, so the compare fails and names the column.
    QString cell(int row, const QString& caption) const {
        for (int c = 0; c < view->model()->columnCount(); ++c)
            if (view->model()->headerData(c, Qt::Horizontal).toString() == caption)
                return view->model()->index(row, c).data().toString();
        return "no column " + caption;
    }
    // Returns an empty list when no file row with that name exists.
    QVariantList detailsRow(const QString& name) {
        QSqlQuery q;
        db.Select(q,
                  "SELECT d.VideoWidth, d.VideoHeight, d.VideoLength FROM video_details d"
                  " JOIN video_files f ON f.CheckSum = d.CheckSum WHERE f.Filename = ?",
                  {name});
        if (!q.next()) return {};
        return {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString()};
    }
    // The frames on disk for that video name.
    QStringList frames(const QString& name) const {
        return FrameFiles::ListFramesOfVideo(context.framesPath, name);
    }
};

// Stops the run with qFatal, naming the widget, when the panel has no child of that name.
template <typename T>
T* panelChild(Fixture& fx, const char* name) {
    T* child = fx.panel->findChild<T*>(QString::fromLatin1(name));
    if (!child) qFatal("no %s", name);
    return child;
}

} // namespace

// Needed so QTest data columns and QFETCH can carry ClipSpec.
Q_DECLARE_METATYPE(ClipSpec)

class GenerationAreaTest : public QObject {
    Q_OBJECT
private slots:
    // Width, height and length reach video_details and the video record (and so the list's
    // Dimensions and Length columns); what the record already had is kept.
    void runFillsMissingDetails_data() {
        // Each row gives a clip and the width, height and length expected after the run.
        QTest::addColumn<ClipSpec>("clip");
        QTest::addColumn<QVariantList>("expected"); // width, height, length
        // Nothing stored: all three values come from the 320 x 180, 12-second clip.
        QTest::newRow("nothing known")
            << ClipSpec{"wide.mp4", 12, "320x180"} << QVariantList{320, 180, "00:00:12"};
        // The stored 640 x 480 stays although the clip is 160 x 120.
        QTest::newRow("size kept") << ClipSpec{"sized.mp4", 12, "160x120", 640, 480, ""}
                                   << QVariantList{640, 480, "00:00:12"};
        // The stored length stays although the clip runs 61 seconds; the unknown size is still
        // filled.
        QTest::newRow("length kept") << ClipSpec{"timed.mp4", 61, "176x144", 0, 0, "01:02:03"}
                                     << QVariantList{176, 144, "01:02:03"};
        // 61.5 seconds is stored as 00:01:01: the fraction is dropped.
        QTest::newRow("over a minute")
            << ClipSpec{"long.mkv", 61.5, "160x120"} << QVariantList{160, 120, "00:01:01"};
    }
    void runFillsMissingDetails() {
        QFETCH(ClipSpec, clip);
        QFETCH(QVariantList, expected);
        Fixture fx;
        const QString path = fx.addClip(clip);
        fx.load();
        // Before the run, the Length column shows only what was stored, which is empty in three of
        // the rows.
        QCOMPARE(fx.cell(0, "Length"), clip.length);
        QSignalSpy started(&fx.activity, &LibraryActivity::started);
        QVERIFY(fx.run({path}));
        // The batch showed in the shared activity while it ran.
        QCOMPARE(started.count(), 1);
        // The shared activity reports exactly one start, and it is a Generation.
        QCOMPARE(started.first().at(0).value<LibraryActivity::Operation>(), LibraryActivity::Operation::Generation);
        // busy can clear after the worker's finished signal, so this waits for it.
        QTRY_VERIFY(!fx.activity.busy());
        QCOMPARE(fx.detailsRow(clip.name), expected);
        const TVideoEntry* entry = fx.library.GetVideoEntryByFileName(clip.name);
        QVERIFY(entry);
        // The in-memory record holds the same values as the database row.
        QCOMPARE((QVariantList{entry->VideoWidth, entry->VideoHeight, entry->VideoLength_hhmmss}), expected);
        QCOMPARE(fx.cell(0, "Dimensions"),
                 QString("%1x%2").arg(expected[0].toInt()).arg(expected[1].toInt()));
        QCOMPARE(fx.cell(0, "Length"), expected[2].toString());
        // Log lines are newest first, so a completed batch starts with "Done".
        QVERIFY(fx.panel->logLines().first() == "Done");
    }

    // The page's values reach the plan of the batch.
    void settingsPageReachesPlan_data() {
        // mode is the radio button's objectName and unit is the index in the seconds combo. frames
        // is the count expected on a 12-second clip.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("frames");
        QTest::newRow("exactly 5") << "rbCaptureRate_ExactFrames" << 5.0 << 0 << 5;
        // A value of 7.9 captures 7 frames: the fraction is dropped.
        QTest::newRow("exactly 7.9") << "rbCaptureRate_ExactFrames" << 7.9 << 0 << 7;
        // Every 2 seconds over 12 seconds gives 12 / 2 + 1 = 7 frames, counting both ends.
        QTest::newRow("every 2 seconds") << "rbCaptureRate_DurationSeconds" << 2.0 << 0 << 7;
        QTest::newRow("every 2 minutes") << "rbCaptureRate_DurationSeconds" << 2.0 << 1 << 3;
        QTest::newRow("logarithmic") << "rbCaptureRate_Logarithmic" << 0.0 << 0 << 3;
    }
    void settingsPageReachesPlan() {
        QFETCH(QString, mode);
        QFETCH(double, value);
        QFETCH(int, unit);
        QFETCH(int, frames);
        Fixture fx;
        QVERIFY(fx.page);
        // The defaults every start begins with.
        QVERIFY(fx.page->rbCaptureRate_Logarithmic->isChecked());
        QCOMPARE(fx.page->edCaptureSeconds->value(), 60.0);
        QCOMPARE(fx.page->cbCaptureSeconds->currentText(), QString("seconds"));
        QCOMPARE(fx.page->edCaptureFrames->value(), 15.0);
        QCOMPARE(fx.page->edCaptureFrames->minimum(), 3.0);
        QCOMPARE(fx.page->edCaptureFrames->maximum(), double(CapturePlan::kMaxExactFrames));
        // The editor holds a double, but it shows 15 with no decimals.
        QCOMPARE(fx.page->edCaptureFrames->text(), QString("15"));

        const QString path = fx.addClip({"clip.mp4", 12});
        fx.load();
        fx.page->findChild<QRadioButton*>(mode)->setChecked(true);
        if (mode == "rbCaptureRate_ExactFrames") fx.page->edCaptureFrames->setValue(value);
        if (mode == "rbCaptureRate_DurationSeconds") {
            fx.page->edCaptureSeconds->setValue(value);
            fx.page->cbCaptureSeconds->setCurrentIndex(unit);
        }
        QVERIFY(fx.run({path}));
        QCOMPARE(fx.frames("clip.mp4").size(), frames);
        // The log names the planned count, which must match the frames written.
        QVERIFY(fx.panel->logLines().contains(QString("Capturing %1 frames").arg(frames)));
    }

    // "Files at once" 2 with grab workers, a worker that aborts on the second of four files:
    // the window's batch goes on, the other three get their frames and count as processed in
    // the library, the bad one is locked with the reason, and the log has each file's block.
    void twoAtOnceGoesOnPastAWorkerCrash() {
        // The faulty worker's location comes only from the test environment; without it the test
        // fails at once instead of running the real worker.
        const QByteArray faulty = qgetenv("LUMIVAULT_GRAB_WORKER_FAULTY");
        QVERIFY2(!faulty.isEmpty(), "run through ctest: LUMIVAULT_GRAB_WORKER_FAULTY is not set");
        Fixture fx;
        QStringList paths;
        const QStringList names{"w1.mp4", "w2 crash.mp4", "w3.mp4", "w4.mp4"};
        for (const QString& name : names)
            paths << fx.addClip({name, 6});
        fx.load();
        // By default the job count is the ideal thread count clamped to 1 to 8, so a 12-thread
        // machine starts at 8.
        QCOMPARE(fx.page->sbGrabJobs->value(), qBound(1, QThread::idealThreadCount(), 8));
        QVERIFY(fx.page->cbGrabWorkers->isChecked());
        fx.page->sbGrabJobs->setValue(2);
        fx.page->rbCaptureRate_ExactFrames->setChecked(true);
        fx.page->edCaptureFrames->setValue(4);
        // LUMIVAULT_GRAB_WORKER points the runs at the faulty worker, and the FAULT variable makes
        // it abort on the second file.
        qputenv("LUMIVAULT_GRAB_WORKER", faulty);
        qputenv("LUMIVAULT_GRAB_WORKER_FAULT", "abort:w2 crash.mp4");
        QSignalSpy processing(fx.worker, &GenerationWorker::processingChanged);
        const bool ran = fx.run(paths);
        // The variables are removed before any check, so a failing QVERIFY cannot leave them set
        // for later tests.
        qunsetenv("LUMIVAULT_GRAB_WORKER_FAULT");
        qunsetenv("LUMIVAULT_GRAB_WORKER");
        QVERIFY(ran);
        // The crash counts as one failure, and the batch still processes the other three files.
        QCOMPARE(fx.worker->lastSummary().processed, 3);
        QCOMPARE(fx.worker->lastSummary().failed, 1);
        const QStringList log = fx.panel->logLines();
        for (int i = 0; i < names.size(); ++i) {
            // Each file's block header is 1-based and names the file; the full log is printed when
            // one is missing.
            QVERIFY2(log.contains(QString("File %1 of 4: %2").arg(i + 1).arg(names[i])), qPrintable(log.join('\n')));
            if (i == 1) {
                QCOMPARE(fx.frames(names[i]), QStringList());
                QVERIFY(fx.library.FindProcessedName(names[i]) < 0);
                continue;
            }
            QCOMPARE(fx.frames(names[i]).size(), 4);
            QVERIFY(fx.library.FindProcessedName(names[i]) >= 0);
        }
        // The crash reaches the log as a "Could not set position" exception, with the worker's
        // reason and the file's path.
        QVERIFY(log.contains("Exception while processing file. Details: Could not set position. Giving up file: "
                             "The grab worker crashed on this file (signal 6), file=" + paths[1]));
        QCOMPARE(log.first(), QString("Done")); // newest first
        // In the database, the crashed file stays unprocessed and is locked with the reason, while
        // the others are processed, unlocked and have an empty error.
        const auto rows = LibraryFixtures::Rows(fx.db, "video_files", {"Filename", "Processed", "Locked", "error_msg"});
        for (const QVariantList& row : rows) {
            const bool bad = row[0].toString() == names[1];
            QCOMPARE(row[1].toInt(), bad ? 0 : 1);
            QCOMPARE(row[2].toInt(), bad ? 1 : 0);
            QCOMPARE(row[3].toString(), bad ? QString("The grab worker crashed on this file (signal 6)") : QString());
        }
        // The processing panel shows once while files are captured and hides at the end.
        QCOMPARE(processing.size() % 2, 0);
        for (int k = 0; k < processing.size(); ++k)
            QCOMPARE(processing[k].first().toBool(), k % 2 == 0);
    }

    // An interval below 1 second is refused before any file is touched, from "Process List"
    // and from the library list's command alike.
    void intervalBelowOneSecondRefused() {
        ScriptedMessages messages;
        // The one scripted Yes answers the overwrite question that the library command asks.
        messages.yncAnswers = {MessageAnswer::Yes};
        Fixture fx;
        // A player at volume 70, so the test can show that a refused batch never mutes it.
        FakeEngine player;
        player.SetVolume(70);
        fx.context.playerEngine = &player;
        const QString path = fx.addClip({"clip.mp4", 12});
        fx.load();
        // A file named as frame 1 of clip.mp4 is written at the frames root; ArrangeFrameFiles
        // then moves it to where the frame listing finds it, and one file is listed.
        const QString frame = fx.context.framesPath + "clip.mp4" + FrameFiles::FrameSuffix(1, 60000000);
        {
            QFile f(frame);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old frame");
        }
        FrameFiles::ArrangeFrameFiles(fx.context.framesPath);
        const QStringList before = fx.frames("clip.mp4");
        QCOMPARE(before.size(), 1);
        const auto rowsBefore =
            LibraryFixtures::Rows(fx.db, "video_files", {"Processed", "Locked", "cannot_open", "error_msg"});

        fx.page->rbCaptureRate_DurationSeconds->setChecked(true);
        // Half a second is below the 1-second floor that both routes refuse.
        fx.page->edCaptureSeconds->setValue(0.5);
        QSignalSpy started(fx.worker, &GenerationWorker::started);
        // The first refusal comes from "Process List".
        fx.panel->QueueFiles({path});
        fx.processList()->click();
        fx.selectRows({0});
        fx.view->updateRowActions();
        QVERIFY(fx.generateCommand()->isEnabled());
        // The second refusal comes from the library list's command. It first asks to overwrite,
        // because a frame exists, and gets Yes.
        fx.generateCommand()->trigger();

        // The same message is shown once for each route, and only one question was asked.
        QCOMPARE(messages.shown, QStringList(2, "The capture interval must be at least 1 second."));
        QCOMPARE(messages.asked, QStringList{"Overwrite existing frames?"});
        // Nothing started: no worker start, no progress form, the old frame's bytes are unchanged,
        // the database rows are unchanged and the volume is unchanged.
        QCOMPARE(started.size(), 0);
        QVERIFY(!fx.window->findChild<FormGenerateFrames*>());
        QCOMPARE(fx.frames("clip.mp4"), before);
        QFile f(before.first());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old frame"));
        QCOMPARE(
            LibraryFixtures::Rows(fx.db, "video_files", {"Processed", "Locked", "cannot_open", "error_msg"}),
            rowsBefore);
        QCOMPARE(player.Volume(), 70);

        // 1 second is enough.
        fx.page->edCaptureSeconds->setValue(1);
        QVERIFY(fx.run({path}));
        // Every second over 12 seconds gives 12 + 1 = 13 frames.
        QCOMPARE(fx.frames("clip.mp4").size(), 13);
    }

    // The player is muted while a batch runs and gets its volume back however the batch ends.
    void playerMutedDuringBatch_data() {
        // cancel chooses the batch's ending: a cancel from the progress form, or a batch whose
        // only file is missing.
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled") << true;
        QTest::newRow("every file failed") << false;
    }
    void playerMutedDuringBatch() {
        QFETCH(bool, cancel);
        Fixture fx;
        FakeEngine player;
        player.SetVolume(70);
        fx.context.playerEngine = &player;
        const QString path = fx.addClip({"clip.mp4", 30});
        fx.load();
        fx.page->rbCaptureRate_ExactFrames->setChecked(true);
        // 40 frames of a 30-second clip, queued twice, keep the batch running long enough for the
        // cancel to land.
        fx.page->edCaptureFrames->setValue(40);
        QSignalSpy finished(fx.worker, &GenerationWorker::finished);
        // missing.mp4 does not exist, so every file of that batch fails.
        fx.panel->QueueFiles(cancel ? QStringList{path, path} : QStringList{fx.videos + "missing.mp4"});
        fx.processList()->click();
        QVERIFY(fx.worker->IsRunning());
        // The player is muted as soon as the batch starts.
        QCOMPARE(player.Volume(), 0);
        if (cancel) {
            auto* progress = fx.window->findChild<FormGenerateFrames*>();
            QVERIFY(progress);
            progress->bGenerateFrames_Cancel->click();
        }
        QVERIFY(finished.wait(60000));
        // "Canceled" appears in the log only on the cancel route; the volume comes back to 70 on
        // both.
        QCOMPARE(fx.panel->logLines().contains("Canceled"), cancel);
        QCOMPARE(player.Volume(), 70);
    }

    // While a rescan's worker changes the library, the run's results (details, processed name)
    // wait for its end instead of changing the library under it.
    void libraryChangesWaitForRescan() {
        // Runs onAsk on the first question only. std::exchange empties it before the call, so a
        // question asked during onAsk does not run it again; the scripted answer is then returned.
        struct GenerateWhileAsked : ScriptedMessages {
            std::function<void()> onAsk;
            MessageAnswer askYesNoCancel(const QString& text) override {
                if (onAsk) std::exchange(onAsk, {})();
                return ScriptedMessages::askYesNoCancel(text);
            }
        } messages;
        messages.yncAnswers = {MessageAnswer::Yes};
        Fixture fx(true);
        const QString path = fx.addClip({"clip.mp4", 12, "320x180"}); // its stored date differs: a question
        fx.load();
        RescanCommands* rescan = fx.rescan;
        const TVideoEntry* entry = fx.library.GetVideoEntryByFileName("clip.mp4");
        bool ranDuringRescan = false;
        // This runs while the rescan waits on its question. The run writes video_details at once,
        // but the library record keeps width 0 and gains no processed name until the rescan has
        // ended.
        messages.onAsk = [&] {
            QVERIFY(rescan->isRunning());
            ranDuringRescan = fx.run({path});
            QCOMPARE(fx.detailsRow("clip.mp4"), (QVariantList{320, 180, "00:00:12"}));
            QCOMPARE(entry->VideoWidth, 0);
            QCOMPARE(fx.library.FindProcessedName("clip.mp4"), -1);
        };
        QSignalSpy finished(rescan, &RescanCommands::rescanFinished);
        // Once the rescan has finished, the held results reach the record and the processed names.
        QVERIFY(rescan->refresh());
        QVERIFY(finished.wait(60000));
        QVERIFY(ranDuringRescan);
        // Only the rescan's one question was asked; the run inside it asked none.
        QCOMPARE(messages.asked.size(), 1);
        QCOMPARE((QVariantList{entry->VideoWidth, entry->VideoHeight, entry->VideoLength_hhmmss}),
                 (QVariantList{320, 180, "00:00:12"}));
        QVERIFY(fx.library.FindProcessedName("clip.mp4") >= 0);
    }

    // "My entire library" rescans first: a clip copied into a library folder since the load
    // is on the list once the rescan has merged it, and the list waits for the rescan.
    void entireLibraryListsFilesTheRescanFinds() {
        ScriptedMessages messages;
        Fixture fx(true);
        const QString known = fx.addClip({"known.mp4", 2});
        fx.load();
        QString error;
        // The name has spaces, ';' and brackets, so the listing must keep the file name exactly as
        // it is.
        const QString added = fx.videos + "added since; load [1].mp4";
        QVERIFY2(MediaFixtures::MakeNumberedClip(added, 2, 5, MediaFixtures::H264Encoder(5), {}, &error),
                 qPrintable(error));
        RescanCommands* rescan = fx.rescan;
        QSignalSpy finished(rescan, &RescanCommands::rescanFinished);
        // rbGenerate4 with Next starts a rescan, and the list stays empty until that rescan has
        // finished.
        panelChild<QRadioButton>(fx, "rbGenerate4")->setChecked(true);
        panelChild<QPushButton>(fx, "bGenerateFrames_Next1")->click();
        QVERIFY(rescan->isRunning());
        QVERIFY(fx.panel->generationList().isEmpty());
        QVERIFY(finished.wait(60000));
        QTRY_COMPARE(fx.panel->generationList(), (QStringList{known, added}));
        // The next rescan does not list again: the one-off wait is gone.
        fx.panel->QueueFiles({known});
        QVERIFY(rescan->refresh());
        QVERIFY(finished.wait(60000));
        QCOMPARE(fx.panel->generationList(), QStringList{known});

        // A rescan already running (its worker changes the library) is waited for.
        const QString late = fx.videos + "late.mp4";
        QVERIFY2(MediaFixtures::MakeNumberedClip(late, 3, 5, MediaFixtures::H264Encoder(5), {}, &error),
                 qPrintable(error));
        fx.panel->ShowStartPage();
        panelChild<QRadioButton>(fx, "rbGenerate4")->setChecked(true);
        // The rescan is started before Next, so the list keeps the earlier {known} until the
        // running rescan finishes; then all three clips are listed.
        QVERIFY(rescan->refresh());
        panelChild<QPushButton>(fx, "bGenerateFrames_Next1")->click();
        QCOMPARE(fx.panel->generationList(), QStringList{known});
        QVERIFY(finished.wait(60000));
        QTRY_COMPARE(fx.panel->generationList(), (QStringList{known, added, late}));
    }

    // "Refresh" on the settings page "Library Paths" rescans; its "Rescan" rescans and then
    // offers the unprocessed files to the generation panel.
    void libraryPathsPageRescans() {
        ScriptedMessages messages;
        Fixture fx(true);
        const QString known = fx.addClip({"known.mp4", 2});
        fx.load();
        // Empties the generation list, so the later check sees only what "Rescan" offers.
        fx.panel->QueueFiles({});
        auto* page = fx.window->findChild<LibraryPathsPage*>();
        RescanCommands* rescan = fx.rescan;
        QSignalSpy finished(rescan, &RescanCommands::rescanFinished);
        // Not while the library loads: the shared activity says so.
        fx.activity.begin(LibraryActivity::Operation::Load);
        page->bLibraryPaths_Rescan->click();
        QVERIFY(!rescan->isRunning());
        fx.activity.end(LibraryActivity::Operation::Load);
        QToolButton* button = fx.window->navButton("bRescanLibraryPaths");
        QVERIFY(button->isEnabled());
        page->bLibraryPaths_Rescan->click();
        QVERIFY(rescan->isRunning());
        QVERIFY(fx.activity.isRunning(LibraryActivity::Operation::Rescan));
        // The navigation button is disabled while the rescan runs and enabled again when it ends.
        QVERIFY(!button->isEnabled());
        QVERIFY(!rescan->refresh()); // one at a time
        // The window's wait panel is up from the first step to the end.
        QVERIFY(!fx.window->status().waitPanel()->isHidden());
        QCOMPARE(fx.window->status().waitLabel()->text(), QString("Scanning library paths..."));
        QVERIFY(finished.wait(60000));
        QVERIFY(fx.window->status().waitPanel()->isHidden());
        QVERIFY(!fx.activity.busy());
        QVERIFY(button->isEnabled());
        QVERIFY(fx.panel->generationList().isEmpty());
        // known.mp4 is unprocessed, so after the rescan it is the only file offered, and the
        // window switches to the Generate Frames page.
        page->bGenerateFrames->click();
        QVERIFY(rescan->isRunning());
        QVERIFY(finished.wait(60000));
        QTRY_COMPARE(fx.panel->generationList(), QStringList{known});
        QCOMPARE(fx.window->currentPage(), PageId::GenerateFrames);
    }

    // The panel's stored fields ("Filename", "Directory", the typed list) are built after the
    // settings load, as at start-up; what was typed before a close is there after a restart.
    void storedFieldsKeptAcrossRuns() {
        ScriptedMessages messages;
        QTemporaryDir dir;
        // The values hold '&', ';', brackets, spaces and a line break, so they must be stored and
        // read back as they are.
        const QString file = "/v/Tom & Jerry; [1].avi";
        const QString folder = "/v/old films/";
        const QString list = "/v/a.avi\n/v/b.avi";
        // Each round builds a new window over the same settings folder. Round 0 types the values,
        // and rounds 1 and 2 check them.
        for (int round = 0; round < 3; ++round) {
            AppContext context;
            context.settingsFolder = dir.path() + "/";
            StartupSequence sequence;
            MainWindow window(context, sequence);
            LibraryActivity activity;
            GenerationPanel* panel = nullptr;
            // The panel is installed in the WindowShown phase, so it exists only after show;
            // QVERIFY(panel) confirms the phase ran.
            sequence.add(StartupSequence::Phase::WindowShown, "generation panel", [&](QString*) {
                panel = InstallGeneration(window, context, activity, nullptr, nullptr, nullptr)->panel();
                return true;
            });
            window.show();
            QVERIFY(panel);
            auto* filename = panel->findChild<QLineEdit*>("edGenerateFilename");
            auto* directory = panel->findChild<QLineEdit*>("edGenerateDirectory");
            auto* editor = panel->findChild<QPlainTextEdit*>("edGenerateFramesEditor");
            if (round == 0) {
                filename->setText(file);
                directory->setText(folder);
                editor->setPlainText(list);
            } else { // after the first restart, and after a close with nothing changed
                QCOMPARE(filename->text(), file);
                QCOMPARE(directory->text(), folder);
                QCOMPARE(editor->toPlainText(), list);
            }
            // Closing the window is when the typed fields are kept for the next round.
            window.close();
        }
    }

    // The panel's folder commands list what "Default video extensions" on the page "General"
    // names, as new library paths do.
    void folderCommandsUseDefaultExtensions() {
        ScriptedMessages messages;
        Fixture fx;
        // Four small files, one of them with an extension no default mask is checked to name.
        for (const char* name : {"a.mkv", "b.mov", "c.xyz", "d.avi"})
            LibraryFixtures::WritePatternFile(fx.videos + name, 100);
        auto* extensions = fx.window->findChild<QLineEdit*>("edVideoExtensions");
        QVERIFY(extensions);
        QVERIFY(extensions->text().contains("*.mkv"));
        QVERIFY(extensions->text().contains("*.mov"));
        // "*.MKV" still lists a.mkv, so the masks match regardless of case; b.mov and d.avi are
        // not listed.
        extensions->setText("*.xyz; *.MKV");
        panelChild<QRadioButton>(fx, "rbGenerate2")->setChecked(true);
        panelChild<QLineEdit>(fx, "edGenerateDirectory")->setText(fx.videos);
        panelChild<QPushButton>(fx, "bGenerateFrames_Next1")->click();
        QStringList listed = fx.panel->generationList();
        // Sorted because the compare must not depend on the folder's listing order.
        listed.sort();
        QCOMPARE(listed, (QStringList{fx.videos + "a.mkv", fx.videos + "c.xyz"}));

        // The typed list's "Add folder" starts from the same masks.
        fx.panel->ShowStartPage();
        panelChild<QRadioButton>(fx, "rbGenerate3")->setChecked(true);
        panelChild<QPushButton>(fx, "bGenerateFrames_Next1")->click();
        // The "Add folder" button is found by its text and clicked; its include field then takes
        // the same masks.
        for (QPushButton* b : fx.panel->findChildren<QPushButton*>())
            if (b->text() == "Add folder") b->click();
        QCOMPARE(panelChild<QLineEdit>(fx, "edCustomPath_Include")->text(), QString("*.xyz; *.MKV"));
    }

    // "Generate Videostrip (Frames)": nothing without a selection; one file asks before it
    // overwrites frames and runs on Yes only; several files go to the panel's library page.
    void libraryListCommand() {
        ScriptedMessages messages;
        Fixture fx;
        const QString a = fx.addClip({"a.mp4", 12, "320x180"});
        fx.addClip({"b.mp4", 12});
        fx.load();
        QAction* command = fx.generateCommand();
        QVERIFY(command);
        QCOMPARE(command->text(), QString("Generate Videostrip (Frames)"));
        QVERIFY(fx.view->lvMainView()->actions().contains(command));
        fx.view->updateRowActions();
        // With no selection the command is disabled, and a trigger anyway starts no batch.
        QVERIFY(!command->isEnabled());
        command->trigger(); // no row: nothing
        QVERIFY(!fx.worker->IsRunning());

        fx.page->rbCaptureRate_ExactFrames->setChecked(true);
        fx.page->edCaptureFrames->setValue(4);
        QSignalSpy finished(fx.worker, &GenerationWorker::finished);
        fx.selectRows({0});
        fx.view->updateRowActions();
        QVERIFY(command->isEnabled());
        // a.mp4 has no frames yet, so the command runs at once without a question.
        command->trigger(); // no frames yet: no question
        QVERIFY(messages.asked.isEmpty());
        QVERIFY(finished.wait(60000));
        const QStringList first = fx.frames("a.mp4");
        QCOMPARE(first.size(), 4);
        QCOMPARE(fx.cell(0, "Dimensions"), QString("320x180"));

        fx.page->edCaptureFrames->setValue(5);
        // No, then Cancel: both triggers ask and start nothing. The third trigger gets Yes and
        // replaces the 4 frames with 5, leaving b.mp4 untouched.
        messages.yncAnswers = {MessageAnswer::No, MessageAnswer::Cancel, MessageAnswer::Yes};
        command->trigger();
        command->trigger();
        QCOMPARE(messages.asked, QStringList(2, "Overwrite existing frames?"));
        QVERIFY(!fx.worker->IsRunning());
        QCOMPARE(fx.frames("a.mp4"), first);
        command->trigger();
        QVERIFY(fx.worker->IsRunning());
        QVERIFY(finished.wait(60000));
        QCOMPARE(fx.frames("a.mp4").size(), 5);
        QVERIFY(fx.frames("b.mp4").isEmpty());
        QCOMPARE(fx.panel->logLines().first(), QString("Done"));

        fx.selectRows({0, 1});
        // Two selected rows ask nothing (asked stays at 3) and open the panel's library page, with
        // both rows listed and a.mp4 marked processed.
        command->trigger();
        QCOMPARE(messages.asked.size(), 3);
        QCOMPARE(fx.window->currentPage(), PageId::GenerateFrames);
        QCOMPARE(fx.panel->currentPage(), int(GenerationPanel::PageLibrary));
        auto* rows = fx.panel->findChild<QTreeWidget*>("lvGenerateFrames_List2");
        QCOMPARE(rows->topLevelItemCount(), 2);
        QCOMPARE(rows->topLevelItem(0)->text(2), QString("yes")); // a.mp4 is processed
        QCOMPARE(rows->topLevelItem(1)->checkState(0), Qt::Checked);
        // The path addClip returned is the videos folder plus the name.
        QCOMPARE(a, fx.videos + "a.mp4");
    }
};

// QTEST_MAIN creates the application and runs each slot, once for every data row. The moc include
// is needed because Q_OBJECT is declared in this .cpp.
QTEST_MAIN(GenerationAreaTest)
#include "generation_area_test.moc"
