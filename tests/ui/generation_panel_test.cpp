/*
 * Exercises the frame generation panel end to end against a real temporary library database, a
 * scripted frame engine and a muting hook. Each test builds a Fixture that wires one
 * GenerationWorker and one GenerationPanel to the same database, frames folder and library, then
 * drives the panel through its buttons by object name. The start, typed-list and library pages
 * each fill the generation list in their own way, and the tests compare that list. The batch tests
 * click "Process List", wait for the worker's finished signal and then check the log, status line,
 * library, frame files and player volume.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "frames/GenerationWorker.h"
#include "frames/PlayerMute.h"
#include "frames/ui/GenerationPanel.h"
#include "library/FrameFiles.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "settings/AppContext.h"
#include "support/GenerationFixtures.h"
#include "support/LibraryFixtures.h"
#include "support/ScriptedMessages.h"

using namespace GenerationFixtures;

// The generation panel: how each page fills the list, the status page's check marks, and a
// batch run from "Process List" to "Done" on the worker thread.
class GenerationPanelTest : public QObject {
    Q_OBJECT

    struct Fixture {
        // Every path below lives inside this directory, so each test starts with an empty database
        // and frames folder.
        QTemporaryDir dir;
        AppContext context;
        Library library;
        QString dbPath, framesPath, videos;
        std::unique_ptr<LibraryDatabase> db;
        std::shared_ptr<EngineScript> script = std::make_shared<EngineScript>();
        std::unique_ptr<GenerationWorker> worker;
        QList<const TVideoFile*> selection;
        int volume = 70;
        // The mute helper reads and writes the fixture's volume through these lambdas, so the test
        // can see whether the player was silenced and restored.
        PlayerMute mute{[this] { return volume; }, [this](int v) { volume = v; }};
        // Filled with the volume seen at each log line the worker emits, so the test can check the
        // player was muted during the run.
        QList<int> volumesDuringRun;
        std::unique_ptr<GenerationPanel> panel;

        Fixture() {
            dbPath = dir.filePath("Lumivault.db");
            // Folder paths keep a trailing slash because files are named by plain string
            // concatenation, for example videos + sub + name.
            framesPath = dir.filePath("zr_frames") + "/";
            videos = dir.filePath("videos") + "/";
            QDir().mkpath(framesPath);
            QDir().mkpath(videos);
            LibraryDatabase::CreateIfMissing(dbPath);
            db = std::make_unique<LibraryDatabase>(dbPath, "panel");
            db->Open();
            context.framesPath = framesPath;
            // The worker asks this lambda for its options, which point at the fixture's database
            // and frames folder and use a four-frame plan.
            worker = std::make_unique<GenerationWorker>(context, [this] {
                GenerationOptions o;
                o.databasePath = dbPath;
                o.framesPath = framesPath;
                // A copy of the shared script is captured, not the fixture, so each engine shares
                // state with fx.script. Settings made after construction, such as hangPositions,
                // reach the engine.
                auto s = script;
                o.createEngine = [s] { return std::make_unique<ScriptedEngine>(s); };
                o.plan = EvenPlan(4);
                o.pictureTimeoutMs = 500;
                return o;
            });
            GenerationPanelHooks hooks;
            hooks.selectedVideoFiles = [this] { return selection; };
            // The panel reads error rows straight from the fixture database, so SetFileError calls
            // in a test show up on the library page.
            hooks.loadFilesWithErrorStatus = [this] {
                QList<TFileWithErrorStatus> rows;
                db->LoadFilesWithErrorStatus(&rows);
                return rows;
            };
            hooks.defaultVideoExtensions = [] { return QStringLiteral("*"); };
            hooks.mute = &mute;
            // Records the volume whenever a log line arrives. With a run in progress, every entry
            // should be the muted value.
            QObject::connect(worker.get(), &GenerationWorker::logLine, worker.get(),
                             [this] { volumesDuringRun << volume; });
            panel = std::make_unique<GenerationPanel>(context, &library, worker.get(), hooks);
            panel->resize(900, 600);
        }
        // Writes a real file on disk and, unless row is false, registers it in both the database
        // and the in-memory library. Hashing the full path keeps two files of the same name in
        // different folders distinct.
        QString addVideo(const QString& name, const QString& sub = QString(), bool row = true) {
            QDir().mkpath(videos + sub);
            const QString path = videos + sub + name;
            LibraryFixtures::WritePatternFile(path, 2000);
            if (row) {
                LibraryFixtures::InsertFileRow(*db, name, videos + sub, 2000,
                                               LibraryFixtures::FakeChecksum(2000, qHash(path)));
                library.AddVideoFile(name, videos + sub, 2000, 45000,
                                     LibraryFixtures::FakeChecksum(2000, qHash(path)));
            }
            return path;
        }
        // Looks up panel widgets by object name. It returns null when no such child exists.
        template <typename T> T* child(const QString& name) { return panel->findChild<T*>(name); }
    };

private slots:
    // Lock files and frame pictures are left out of a folder listing. The subfolder counts only
    // when recursion is on, and a missing folder yields nothing.
    void folderListSkipsFramesAndLocks() {
        QTemporaryDir dir;
        for (const QString& name : {"a.avi", "a.avi.lock", "a.avi_001_p1,0000000.png"})
            QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
        QDir().mkpath(dir.filePath("sub"));
        QFile(dir.filePath("sub/b.mkv")).open(QIODevice::WriteOnly);
        // Each name passed over is logged.
        for (const QString& name : {"a.avi.lock", "a.avi_001_p1,0000000.png"})
            QTest::ignoreMessage(QtInfoMsg,
                                 qPrintable("Left out, a frame picture or lock file: " + dir.filePath(name)));
        // Without recursion only a.avi remains. The lock, the png and sub/b.mkv are all excluded.
        QCOMPARE(GenerationPanel::ListFolderVideos(dir.path(), false, "*"),
                 QStringList{dir.filePath("a.avi")});
        // With recursion sub/b.mkv is added, giving two entries.
        QCOMPARE(GenerationPanel::ListFolderVideos(dir.path(), true, "*").size(), 2);
        QVERIFY(GenerationPanel::ListFolderVideos(dir.filePath("nope"), true, "*").isEmpty());
    }

    // A missing typed filename shows a message and keeps the start page. An existing one moves to
    // the ready page with just that file queued.
    void startPageChoices() {
        ScriptedMessages messages;
        Fixture fx;
        const QString a = fx.addVideo("a.avi");
        fx.child<QLineEdit>("edGenerateFilename")->setText(fx.videos + "missing.avi");
        fx.child<QPushButton>("bGenerateFrames_Next1")->click();
        // Only one message is expected, so the bad name is rejected before any page change.
        QCOMPARE(messages.shown, QStringList{"File does not exist"});
        QCOMPARE(fx.panel->currentPage(), int(GenerationPanel::PageStart));
        fx.child<QLineEdit>("edGenerateFilename")->setText(a);
        fx.child<QPushButton>("bGenerateFrames_Next1")->click();
        QCOMPARE(fx.panel->currentPage(), int(GenerationPanel::PageReady));
        QCOMPARE(fx.panel->generationList(), QStringList{a});
        QCOMPARE(fx.panel->statusLine(), QString("The following files are ready to be processed:"));

        // "My entire library": two records of the same name in different folders.
        const QString b1 = fx.addVideo("b.avi", "one/");
        const QString b2 = fx.addVideo("b.avi", "two/");
        // Returning to the start page allows a second choice on the same panel.
        fx.panel->ShowStartPage();
        fx.child<QRadioButton>("rbGenerate4")->setChecked(true);
        fx.child<QPushButton>("bGenerateFrames_Next1")->click();
        // The whole-library choice lists every record, including both b.avi entries from different
        // folders.
        QCOMPARE(fx.panel->generationList(), (QStringList{a, b1, b2}));
    }

    // The typed list: one entry per line that names something; blank lines (a trailing
    // newline) give no "File not found: " entries.
    void typedListSkipsBlankLines() {
        Fixture fx;
        const QString a = fx.addVideo("a.avi");
        const QString b = fx.addVideo("b c.avi");
        fx.child<QRadioButton>("rbGenerate3")->setChecked(true);
        fx.child<QPushButton>("bGenerateFrames_Next1")->click();
        QCOMPARE(fx.panel->currentPage(), int(GenerationPanel::PageList));
        // Two blank or whitespace-only lines and a trailing newline sit among the names. The name
        // with a space must survive as one entry.
        fx.child<QPlainTextEdit>("edGenerateFramesEditor")->setPlainText(a + "\n\n  \n" + b + "\n");
        fx.child<QPushButton>("bGenerateFrames_Next2")->click();
        QCOMPARE(fx.panel->currentPage(), int(GenerationPanel::PageReady));
        QCOMPARE(fx.panel->generationList(), (QStringList{a, b}));
    }

    // The library page lists the selection with processed and error status. Only new files start
    // checked, and check marks survive a refresh.
    void libraryPageStatusAndChecks() {
        Fixture fx;
        fx.addVideo("done.avi");
        fx.addVideo("broken.avi");
        fx.addVideo("new.avi");
        fx.addVideo("new.avi", "other/"); // same name elsewhere: one row, the first
        fx.addVideo("gone.avi");
        // The file is deleted from disk but stays in the library, so the page must drop it. That
        // leaves three rows out of five added files.
        QFile::remove(fx.videos + "gone.avi");
        fx.db->SetProcessed("done.avi", true);
        fx.db->SetFileError("could not set position. giving up video on frame #2", "broken.avi", fx.videos);
        // Every library video is selected, including the second new.avi and the missing gone.avi.
        for (const auto& f : fx.library.videoFilesAr())
            fx.selection << f.get();

        fx.panel->RegenerateFrames();
        QCOMPARE(fx.panel->currentPage(), int(GenerationPanel::PageLibrary));
        auto* list = fx.child<QTreeWidget>("lvGenerateFrames_List2");
        // Three rows: done, broken and the first new.avi. The duplicate new.avi and the vanished
        // gone.avi are not shown.
        QCOMPARE(list->topLevelItemCount(), 3);
        auto row = [&](int i) {
            auto* it = list->topLevelItem(i);
            return QStringList{it->text(0), it->text(2), it->text(3),
                               it->checkState(0) == Qt::Checked ? "checked" : "unchecked"};
        };
        QCOMPARE(row(0), (QStringList{"done.avi", "yes", "", "unchecked"}));
        QCOMPARE(row(1), (QStringList{"broken.avi", "", "could not set position. giving up video on frame #2",
                                      "unchecked"}));
        QCOMPARE(row(2), (QStringList{"new.avi", "", "", "checked"}));
        // The folder column shows the first new.avi's folder, not "other/".
        QCOMPARE(list->topLevelItem(2)->text(1), fx.videos);

        // A second refresh keeps the user's check marks.
        list->topLevelItem(0)->setCheckState(0, Qt::Checked);
        list->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
        fx.child<QPushButton>("btnRefreshStatus")->click();
        QCOMPARE(row(0).last(), QString("checked"));
        QCOMPARE(row(2).last(), QString("unchecked"));

        // The final step queues only checked rows. After the toggles above, that is done.avi
        // alone.
        fx.child<QPushButton>("bGenereateFrames_FinalStep2")->click();
        QCOMPARE(fx.panel->generationList(), QStringList{fx.videos + "done.avi"});
    }

    // A batch from "Process List": the progress window in the middle of the window, log newest
    // first ending in "Done", processed names in the library, the player muted only while it
    // runs, the bars hidden afterwards.
    void processList() {
        ScriptedMessages messages;
        Fixture fx;
        const QString a = fx.addVideo("Tom & Jerry.avi");
        const QString b = fx.addVideo("b.avi");
        // Moving the panel away from the screen corner lets the centring check tell the two
        // positions apart.
        fx.panel->move(230, 140);
        fx.panel->show();
        // The queue mixes a missing file and a lock file with two real videos. Only the two real
        // ones should reach capture.
        fx.panel->QueueFiles({a, fx.videos + "missing.avi", b, fx.videos + "b.avi.lock"});
        QSignalSpy finished(fx.worker.get(), &GenerationWorker::finished);
        fx.child<QPushButton>("bGenerateFrames_ProcessList")->click();
        // The button is disabled as soon as the batch starts.
        QVERIFY(!fx.child<QPushButton>("bGenerateFrames_ProcessList")->isEnabled());
        auto* progress = fx.panel->findChild<FormGenerateFrames*>();
        QVERIFY(progress && progress->isVisible());
        QCOMPARE(progress->windowTitle(), QString("Generating Frames"));
        // In the middle of the window that started it, not at the screen's corner.
        const QPoint owner = fx.panel->mapToGlobal(fx.panel->rect().center());
        // A two-pixel tolerance allows for rounding when centring the progress window on the
        // panel.
        QVERIFY2((progress->geometry().center() - owner).manhattanLength() <= 2,
                 qPrintable(QString("progress at %1,%2, window centre %3,%4")
                                .arg(progress->geometry().center().x())
                                .arg(progress->geometry().center().y())
                                .arg(owner.x())
                                .arg(owner.y())));
        // A second start while the first runs is refused.
        fx.child<QPushButton>("bGenerateFrames_ProcessList")->setEnabled(true);
        fx.child<QPushButton>("bGenerateFrames_ProcessList")->click();
        // wait() only sees emissions after it starts, so a batch that has already finished is
        // accepted through the spy's count.
        QVERIFY(finished.wait(20000) || finished.size() == 1);
        QCOMPARE(messages.shown.count(GenerationRun::kAnotherVideoText), 1);

        const QStringList log = fx.panel->logLines();
        // The log is newest first, so "Done" comes first and the opening line comes last.
        QCOMPARE(log.first(), QString("Done"));
        QCOMPARE(log.last(), QString("Generating frames"));
        QVERIFY(log.contains("File not found: " + fx.videos + "missing.avi"));
        // Two capture lines show that only the two real videos were processed.
        QCOMPARE(log.filter("Capturing 4 frames").size(), 2);
        QCOMPARE(fx.panel->statusLine(), QString("Done"));
        QVERIFY(fx.library.FindProcessedName("Tom & Jerry.avi") >= 0);
        QVERIFY(fx.library.FindProcessedName("b.avi") >= 0);
        // The four-frame plan from the fixture options yields four frame files for the first
        // video.
        QCOMPARE(FrameFiles::CountFramesOfVideo(fx.framesPath, "Tom & Jerry.avi"), 4);
        QVERIFY(!fx.child<QProgressBar>("pbGenerateFrames_Overall")->isVisible());
        QVERIFY(!fx.child<QPushButton>("bGenerateFrames_Cancel")->isVisible());
        // After the run the volume is back to its starting 70.
        QCOMPARE(fx.volume, 70);
        QVERIFY(!fx.volumesDuringRun.isEmpty());
        for (int v : fx.volumesDuringRun)
            QCOMPARE(v, 0);
        // The progress window is removed some time after finishing, so this polls rather than
        // checking once.
        QTRY_VERIFY(fx.panel->findChild<FormGenerateFrames*>() == nullptr);

        // Optional: keep the panel on screen for a screenshot (LUMIVAULT_PANEL_SHOW_MS).
        const int showMs = qEnvironmentVariableIntValue("LUMIVAULT_PANEL_SHOW_MS");
        if (showMs > 0) {
            fx.panel->setWindowTitle("Lumi Vault - Generate Videostrips (Frames)");
            fx.panel->move(0, 0);
            QTest::qWait(showMs);
        }
    }

    // The panel's cancel asks first and only stops the batch after the current file.
    void panelCancelAsks() {
        ScriptedMessages messages;
        // The first cancel question is answered No and the second Yes.
        messages.yncAnswers = {MessageAnswer::No, MessageAnswer::Yes};
        Fixture fx;
        const QString a = fx.addVideo("a.avi");
        const QString b = fx.addVideo("b.avi");
        // Makes the scripted engine stall at this position, so the batch is still on the first
        // file when cancel is clicked.
        fx.script->hangPositions.insert(qint64(600000000) * 2 / 5);
        fx.panel->show();
        fx.panel->QueueFiles({a, b});
        QSignalSpy finished(fx.worker.get(), &GenerationWorker::finished);
        fx.child<QPushButton>("bGenerateFrames_ProcessList")->click();
        auto* cancel = fx.child<QPushButton>("bGenerateFrames_Cancel");
        // Waits until the first frame is logged, so cancel lands during a.avi.
        QTRY_VERIFY(!fx.panel->logLines().filter("frame # 1/").isEmpty());
        cancel->click(); // No
        cancel->click(); // Yes
        // Both clicks asked, so a No answer leaves the batch running.
        QCOMPARE(messages.asked.size(), 2);
        QCOMPARE(messages.asked.first(), QString("Are you sure you want to cancel frames generation?"));
        QVERIFY(finished.wait(20000) || finished.size() == 1);
        const QStringList log = fx.panel->logLines();
        // "Canceled" is logged just before "Done", newest first.
        QCOMPARE(log.mid(0, 2), (QStringList{"Done", "Canceled"}));
        // One capture line: the batch stops after the current file and never starts b.avi.
        QCOMPARE(log.filter("Capturing").size(), 1); // b.avi never started
        QCOMPARE(fx.panel->statusLine(), QString("Canceled"));
    }
};

// Creates the application object the widgets need and runs every private slot as a test.
QTEST_MAIN(GenerationPanelTest)
#include "generation_panel_test.moc"
