// The main window frame, its status surfaces and the settings bound to its widgets.
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

#include "app/MainWindow.h"
#include "app/SettingsBinding.h"
#include "app/StartupSequence.h"
#include "app/StatusSurfaces.h"
#include "app/WindowFrame.h"
#include "settings/AppContext.h"
#include "settings/SettingsStore.h"
#include "scan/ui/LibraryPathsPage.h"
#include "support/ScriptedMessages.h"

namespace {

// Returns an empty array when the file cannot be opened, so the comparisons fail rather than
// abort.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A window with a few bound widgets in the settings pages, as later areas will add them.
struct Fixture {
    // Removed along with its files when the Fixture is destroyed, unless setAutoRemove(false) is
    // called, as settingsBoundToWidgetsRoundTrip does.
    QTemporaryDir dir;
    AppContext context;
    StartupSequence sequence;
    // Declared after context and sequence, so it is destroyed before them and never outlives the
    // objects it was built with.
    std::unique_ptr<MainWindow> window;
    // These pointers refer to widgets inside the window's tree; the window owns them and they
    // dangle once it is gone.
    QLineEdit* framesPath = nullptr;
    QDoubleSpinBox* delay = nullptr;
    QPlainTextEdit* tags = nullptr;
    LibraryPathsPage* paths = nullptr; // the real Library Paths page
    // A container named like a radio group with two buttons; the index of the checked button is
    // saved as its ItemIndex.
    QWidget* mode = nullptr;

    Fixture() {
        // Set before the window is built, with a trailing slash that the expected paths below rely
        // on.
        context.settingsFolder = dir.path() + "/";
        window = std::make_unique<MainWindow>(context, sequence);
        QWidget* general = window->settingsPage(SettingsPageId::General);
        framesPath = general->findChild<QLineEdit*>("edFramesPath");
        delay = window->settingsPage(SettingsPageId::Slideshow)->findChild<QDoubleSpinBox*>("edSlideshowDelay");
        delay->setValue(3);
        // Added to the General page after the window is built and found only by object name. The
        // round-trip test shows such late widgets are still saved.
        tags = new QPlainTextEdit(general);
        tags->setObjectName("edTagsList");
        mode = new QWidget(general);
        mode->setObjectName("rgVideoRenderingMode");
        auto* l = new QVBoxLayout(mode);
        // The QVBoxLayout is the container's first child, so the children are the layout, then
        // "FFmpeg" at 1 and "VLC" at 2.
        for (const char* t : {"FFmpeg", "VLC"})
            l->addWidget(new QRadioButton(t, mode));
        paths = window->findChild<LibraryPathsPage*>();
    }
};

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void frame() {
        ScriptedMessages messages;
        Fixture f;
        MainWindow& w = *f.window;
        QCOMPARE(w.windowTitle(), QString("Lumi Vault"));
        // Seven pages in the stacked page control; the window opens on Search.
        QCOMPARE(w.pageControl()->count(), 7);
        QCOMPARE(w.page(PageId::VideoDetails)->objectName(), QString("tsVideoDetailsFull"));
        QCOMPARE(w.currentPage(), PageId::Search);
        QVERIFY(w.page(PageId::FramesAll));
        QCOMPARE(w.page(PageId::FramesAll)->objectName(), QString("tsFramesAll"));

        // Nav buttons switch pages and remove the highlight from the other buttons.
        w.navButton("bShowAllFrames")->click();
        QCOMPARE(w.currentPage(), PageId::FramesAll);
        QVERIFY(!w.navButton("bViewLibrary")->isChecked());
        w.navButton("btnShowFramesV")->click();
        QCOMPARE(w.currentPage(), PageId::FramesV);
        // Pages shown by code move the highlight; a page without a button clears it.
        w.showPage(PageId::Search);
        QVERIFY(w.navButton("bViewLibrary")->isChecked());
        // GenerateFrames has no nav button, so showing it leaves all four buttons unchecked.
        w.showPage(PageId::GenerateFrames);
        for (const char* name : {"bViewLibrary", "bSlideShow", "bShowAllFrames", "btnShowFramesV"})
            QVERIFY(!w.navButton(name)->isChecked());

        // What is not built stays hidden; enabling it shows it.
        QVERIFY(!w.navButton("bRescanLibraryPaths")->isVisibleTo(&w));
        QVERIFY(!w.action("miRescanLibrary")->isVisible());
        int rescans = 0;
        // Attaching a handler makes the hidden button usable; a click runs it once.
        w.setNavAction("bRescanLibraryPaths", [&] { ++rescans; });
        w.navButton("bRescanLibraryPaths")->click();
        QCOMPARE(rescans, 1);
        w.enableAction("miRescanLibrary", [&] { ++rescans; });
        w.action("miRescanLibrary")->trigger();
        QCOMPARE(rescans, 2);

        auto* content = new QLabel("content");
        // The content is reparented into the page and replaces its placeholder label.
        w.setPageContent(PageId::Search, content);
        QCOMPARE(content->parentWidget(), w.page(PageId::Search));
        QVERIFY(!w.page(PageId::Search)->findChild<QLabel*>("pagePlaceholder"));

        w.setEngineLabel("VLC");
        QCOMPARE(w.engineLabel(), QString("VLC"));

        // " Add folder" and "Add folder to library" open the editor for a new row, whatever
        // settings page was up before.
        QFrame* editor = f.paths->panelAddEditLibraryPath;
        for (const char* command : {"button", "menu"}) {
            // Each round starts from General with the editor closed, to show both commands switch
            // to Library Paths themselves.
            w.openSettings(SettingsPageId::General);
            QVERIFY(editor->isHidden());
            if (QByteArray(command) == "button")
                w.navButton("bAddLibraryFolder")->click();
            else
                w.action("Addfoldertolibrary1")->trigger();
            QVERIFY2(w.settingsOpen(), command);
            QVERIFY2(w.settingsPage(SettingsPageId::LibraryPaths)->isVisibleTo(&w), command);
            QVERIFY2(!editor->isHidden(), command);
            // A new row shows "Add" on the update button and an empty directory.
            QCOMPARE(f.paths->bLibraryPaths_UpdatePath->text(), QString("Add"));
            QVERIFY(f.paths->edLibraryPath_Directory->text().isEmpty());
            // Closes the editor so the next round starts with it hidden again.
            f.paths->bCloseEditLibraryPathClick();
        }
    }

    void startupOrderAndFrameFolders() {
        ScriptedMessages messages;
        Fixture f;
        QStringList order;
        // Synchronous steps return false, with text in the QString, to stop start-up; this one
        // always succeeds.
        f.sequence.add(StartupSequence::Phase::WindowShown, "database", [&](QString*) {
            order << "database";
            return true;
        });
        // The asynchronous step finishes only when done is called. Until then, "rows" in the same
        // phase waits and the library button stays disabled.
        f.sequence.addAsync(StartupSequence::Phase::FinishStartup, "library load",
                            [&](StartupSequence::Done done) {
                                order << "load started";
                                QVERIFY(!f.window->navButton("bViewLibrary")->isEnabled());
                                // done is captured by value because the timer fires after this
                                // lambda has returned.
                                QTimer::singleShot(50, [&, done] {
                                    order << "load done";
                                    done(true, {});
                                });
                            });
        f.sequence.add(StartupSequence::Phase::FinishStartup, "rows", [&](QString*) {
            order << "rows";
            return true;
        });
        // The spy is made before show(), because show() starts the sequence.
        QSignalSpy done(f.window.get(), &MainWindow::startupDone);
        f.window->show();
        QVERIFY(done.wait(5000));
        QCOMPARE(order, QStringList({"database", "load started", "load done", "rows"}));
        QVERIFY(f.context.startupDone);
        QVERIFY(f.window->navButton("bViewLibrary")->isEnabled());
        // The "Frames" page is still a placeholder here: start-up shows the library instead.
        QCOMPARE(f.window->currentPage(), PageId::Search);
        QVERIFY(f.window->navButton("bViewLibrary")->isChecked());
        // The stored frames path gets "zr_frames/" appended to the settings folder, while the edit
        // box shows the settings folder itself.
        QCOMPARE(f.context.framesPath, f.context.settingsFolder + "zr_frames/");
        QVERIFY(QFileInfo(f.context.videomarksPath).isDir());
        QCOMPARE(f.framesPath->text(), f.context.settingsFolder);
    }

    void failedDatabaseCheckEndsTheProgram() {
        ScriptedMessages messages;
        Fixture f;
        // A failing step's text is shown as a message and the program is marked as ending.
        f.sequence.add(StartupSequence::Phase::WindowShown, "database", [](QString* e) {
            *e = "Could not initialize database (code#101). Program will now exit";
            return false;
        });
        f.window->show();
        QCOMPARE(messages.shown,
                 QStringList({"Could not initialize database (code#101). Program will now exit"}));
        QVERIFY(f.context.appTerminating);
    }

    void settingsBoundToWidgetsRoundTrip() {
        ScriptedMessages messages;
        // A German locale, whose decimal separator is a comma, proves that the saved "2.50000" is
        // written the same way under any locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QByteArray written;
        QString folder;
        {
            Fixture f;
            f.window->show();
            f.framesPath->setText("/media/frames/");
            f.delay->setValue(2.5);
            f.tags->setPlainText("funny\n\n[odd]\ncats");
            // Child 2 is "VLC", the second radio button, so ItemIndex is saved as 1.
            qobject_cast<QRadioButton*>(f.mode->children().at(2))->setChecked(true);
            f.paths->setRows({LibraryPathRow{"/videos/", {"*.mp4"}, {}, true}});
            QVERIFY(f.window->SaveSettingsX());
            written = readBytes(f.window->settings().settingsFilePath());
            folder = f.dir.path();
            f.dir.setAutoRemove(false);
        }
        QVERIFY(written.contains("[edSlideshowDelay.Value]\r\n2.50000\r\n"));
        QVERIFY(written.contains("[rgVideoRenderingMode.ItemIndex]\r\n1\r\n"));
        // Each text line is saved with a leading ">", the empty line included, so blank lines
        // survive the round trip.
        QVERIFY(written.contains("[edTagsList.Lines]\r\n>funny\r\n>\r\n>[odd]\r\n>cats"));
        // One library path row as saved: its check state, its caption, then its fields separated
        // by <FF>.
        QVERIFY(written.contains("><checked>0<caption>/videos/<FF>*.mp4<FF><FF>v<FF><FF>\r\n"));

        AppContext context;
        context.settingsFolder = folder + "/";
        StartupSequence sequence;
        MainWindow w(context, sequence);
        auto* frames = w.settingsPage(SettingsPageId::General)->findChild<QLineEdit*>("edFramesPath");
        auto* delay = w.settingsPage(SettingsPageId::Slideshow)->findChild<QDoubleSpinBox*>("edSlideshowDelay");
        auto* paths = w.findChild<QTreeWidget*>("lvMonitorPaths");
        QSignalSpy loaded(&w, &MainWindow::settingsLoaded);
        w.show();
        // Loading happens once, during show().
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(frames->text(), QString("/media/frames/"));
        QCOMPARE(delay->value(), 2.5);
        QCOMPARE(paths->topLevelItemCount(), 1);
        QCOMPARE(paths->topLevelItem(0)->text(0), QString("/videos/"));
        // Saved again unchanged: the same bytes, the entries without a widget kept.
        QVERIFY(w.SaveSettingsX());
        // The second window has no tags box and no mode group, yet the bytes match, so entries
        // with no widget are carried through unchanged.
        QCOMPARE(readBytes(w.settings().settingsFilePath()), written);
        // The folder was kept on purpose, so it has to be removed here.
        QDir(folder).removeRecursively();
        QLocale::setDefault(QLocale::c());
    }

    // The page "General" holds the frames folder with its "Open" button and the default video
    // extensions, which new library paths take (the built-in list when the box is blank).
    void generalPageFolderAndExtensions() {
        ScriptedMessages messages;
        Fixture f;
        QWidget* general = f.window->settingsPage(SettingsPageId::General);
        QVERIFY(f.framesPath);
        QVERIFY(general->findChild<QPushButton*>("bOpenFramesFolder"));
        auto* extensions = general->findChild<QLineEdit*>("edVideoExtensions");
        QVERIFY(extensions);
        // The box starts with the built-in list, which holds each of the six extensions checked
        // below.
        QCOMPARE(extensions->text(), LibraryPaths::DefaultVideoExtensions());
        for (const char* ext : {"*.mkv", "*.webm", "*.mov", "*.m4v", "*.avi", "*.mp4"})
            QVERIFY2(extensions->text().contains(ext), ext);
        f.window->show();

        extensions->setText("*.mkv; *.mov");
        // A new library path takes its include list from the box as typed.
        f.window->addLibraryFolder();
        QCOMPARE(f.paths->edLibraryPath_Include->text(), QString("*.mkv; *.mov"));
        f.paths->bCloseEditLibraryPathClick();
        // A box holding only spaces counts as blank and falls back to the built-in list.
        extensions->setText("  ");
        f.window->addLibraryFolder();
        QCOMPARE(f.paths->edLibraryPath_Include->text(), LibraryPaths::DefaultVideoExtensions());
        f.paths->bCloseEditLibraryPathClick();

        extensions->setText("*.mkv; *.mov");
        // Closing the settings saves them, with the box's text written as a ">" line.
        QVERIFY(f.window->closeSettings());
        QVERIFY(readBytes(f.window->settings().settingsFilePath())
                    .contains("[edVideoExtensions.Text]\r\n>*.mkv; *.mov\r\n"));
    }

    void closingSavesWhatTheOpenSettingsPanelHolds() {
        ScriptedMessages messages;
        Fixture f;
        f.window->show();
        f.window->openSettings(SettingsPageId::LibraryPaths);
        // The rows exist only in the open panel; closing the window must write them and the
        // session file.
        f.paths->setRows({LibraryPathRow{"/added/", {"*.mkv"}, {}, true}});
        f.window->close();
        SettingsStore reread(f.context.settingsFolder);
        QVERIFY(reread.load());
        QCOMPARE(reread.listViewRows(SettingsKeys::MonitorPaths).value(0).caption, QString("/added/"));
        QVERIFY(QFile::exists(reread.sessionFilePath()));
    }

    void failedSaveIsReported() {
        ScriptedMessages messages;
        Fixture f;
        f.window->show();
        // Making a folder inside the settings file's path turns that path into a directory, so
        // writing the file fails.
        QDir().mkpath(f.window->settings().settingsFilePath() + "/blocked");
        QVERIFY(!f.window->SaveSettingsX());
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY(
            messages.shown[0].startsWith("Saving to " + f.window->settings().settingsFilePath() + " FAILED"));
    }

    void closeChecksCanKeepSettingsOpen() {
        ScriptedMessages messages;
        Fixture f;
        bool allow = false;
        // Each close check can veto closing; this one follows allow.
        f.window->addSettingsCloseCheck([&] { return allow; });
        f.window->openSettings(SettingsPageId::General);
        QVERIFY(!f.window->closeSettings());
        QVERIFY(f.window->settingsOpen());
        allow = true;
        QVERIFY(f.window->closeSettings());
        QVERIFY(!f.window->settingsOpen());
        // A successful close also writes the settings file.
        QVERIFY(QFile::exists(f.window->settings().settingsFilePath()));
    }

    // The stored position is the frame's (title bar included); the frame's top edge comes back
    // on an available screen area with enough of the window to grab.
    void framePlacementRule() {
        // The fallback screen passed as Place's third argument; "off every screen" lands at its
        // origin.
        const QRect screen(0, 0, 1600, 1000);
        const QRect right(1600, 0, 1280, 1024);
        struct Case {
            const char* name;
            QRect stored;
            QList<QRect> available;
            QRect placed;
        };
        const QList<Case> cases = {
            {"as stored", QRect(30, 40, 700, 500), {screen}, QRect(30, 40, 700, 500)},
            {"title bar above the top", QRect(-1, -20, 700, 500), {screen}, QRect(-1, 0, 700, 500)},
            {"below the bottom", QRect(200, 990, 700, 500), {screen}, QRect(200, 950, 700, 500)},
            {"mostly left of the screen", QRect(-690, 40, 700, 500), {screen}, QRect(-600, 40, 700, 500)},
            {"off every screen", QRect(5000, 4000, 700, 500), {screen}, QRect(0, 0, 700, 500)},
            {"larger than the screen", QRect(0, 0, 3000, 2000), {screen}, QRect(0, 0, 1600, 1000)},
            {"on the second screen", QRect(1700, -30, 700, 500), {screen, right}, QRect(1700, 0, 700, 500)},
            {"panel at the top", QRect(100, 5, 700, 500), {QRect(0, 32, 1600, 968)}, QRect(100, 32, 700, 500)},
        };
        for (const Case& c : cases)
            QVERIFY2(WindowFrame::Place(c.stored, c.available, screen) == c.placed, c.name);
    }

    void windowPlacementRestored() {
        ScriptedMessages messages;
        Fixture f;
        // The stored rectangle is the frame's; it comes back as the frame's top-left plus a 700 ×
        // 500 client size.
        SettingsStore(f.context.settingsFolder)
            .saveWindowPlacement(QRect(30, 40, 700, 500), false, QRect(0, 0, 800, 800));
        f.window->show();
        QCOMPARE(f.window->frameGeometry().topLeft(), QPoint(30, 40));
        QCOMPARE(f.window->size(), QSize(700, 500));
        f.window->move(60, 70);
        f.window->close();
        // Closing saves the moved frame position with the unchanged size.
        QCOMPARE(SettingsStore(f.context.settingsFolder).loadWindowPlacement().rect, QRect(60, 70, 700, 500));
    }

    void windowAboveTheScreenComesDown() {
        ScriptedMessages messages;
        Fixture f;
        SettingsStore(f.context.settingsFolder)
            .saveWindowPlacement(QRect(-1, -20, 700, 500), false, QRect(0, 0, 800, 800));
        f.window->show();
        const QRect work = f.window->screen()->availableGeometry();
        // The stored top of -20 comes down to the top of the available area on the real screen.
        QCOMPARE(f.window->frameGeometry().top(), work.top());
    }

    void windowOffEveryScreenComesBack() {
        ScriptedMessages messages;
        Fixture f;
        SettingsStore(f.context.settingsFolder)
            .saveWindowPlacement(QRect(5000, 4000, 700, 500), false, QRect(0, 0, 800, 800));
        f.window->show();
        const QRect work = f.window->screen()->availableGeometry();
        QVERIFY(work.contains(f.window->frameGeometry().topLeft()));
    }

    // The first start fills the work area as a maximised window, so the desktop keeps the title
    // bar on the screen.
    void firstStartFillsTheWorkArea() {
        ScriptedMessages messages;
        Fixture f;
        f.window->show();
        // With no stored placement, the window opens maximised, with its frame's top-left inside
        // the available area.
        QVERIFY(f.window->isMaximized());
        QVERIFY(f.window->screen()->availableGeometry().contains(f.window->frameGeometry().topLeft()));
    }

    void statusSurfaces() {
        ScriptedMessages messages;
        Fixture f;
        MainWindow& w = *f.window;
        w.show();
        StatusSurfaces& s = w.status();
        w.SetStatus1("Searching in library");
        QCOMPARE(s.status(1), QString("Searching in library"));

        // An empty text while hidden leaves the wait panel hidden.
        w.SetStatusPanel("");
        QVERIFY(!s.waitPanel()->isVisible());
        s.UpdateStatusPanel("Scanning folder", "/a/b/");
        QVERIFY(!s.waitPanel()->isVisible()); // updates never show a hidden panel
        // Set to 40 to prove that SetStatusPanel resets the bar to 0.
        s.progressBar()->setValue(40);
        w.SetStatusPanel("Checking file dates: 1 of 5");
        QVERIFY(s.waitPanel()->isVisible());
        QCOMPARE(s.waitLabel()->text(), QString("Checking file dates: 1 of 5"));
        QCOMPARE(s.progressBar()->value(), 0);
        const QPoint centre = s.waitPanel()->geometry().center();
        // The panel is centred on the window to within one pixel of rounding.
        QVERIFY(qAbs(centre.x() - w.width() / 2) <= 1 && qAbs(centre.y() - w.height() / 2) <= 1);
        // Progress: the step with its folder, the bar following a trailing count.
        s.UpdateStatusPanel("Scanning folder", "/videos/");
        QCOMPARE(s.waitLabel()->text(), QString("Scanning folder: /videos/"));
        QCOMPARE(s.progressBar()->maximum(), 0); // no count: a busy bar
        // A trailing "300 of 1,200" sets a 0–100 range at 300 / 1200 = 25%.
        s.UpdateStatusPanel("Processing file 300 of 1,200", "");
        QCOMPARE(s.waitLabel()->text(), QString("Processing file 300 of 1,200"));
        QCOMPARE(s.progressBar()->maximum(), 100);
        QCOMPARE(s.progressBar()->value(), 25);
        // A long folder is shortened in the middle with "…", keeping the step name and the final
        // "/end/".
        s.UpdateStatusPanel("Scanning folder", "/" + QString(300, 'x') + "/end/");
        QVERIFY(s.waitLabel()->text().startsWith("Scanning folder: /x"));
        QVERIFY(s.waitLabel()->text().endsWith("/end/"));
        QVERIFY(s.waitLabel()->text().contains(QChar(0x2026)));
        w.SetStatusPanel("");
        QVERIFY(!s.waitPanel()->isVisible());

        // Two errors 2 s apart: visible until 3 s after the second, showing only the second.
        w.ShowLoadError("first");
        QVERIFY(s.errorStrip()->isVisible());
        QTest::qWait(2000);
        w.ShowLoadError("second");
        QCOMPARE(s.errorStrip()->findChild<QLabel*>("panelErrorText")->text(), QString("       second"));
        QTest::qWait(2000); // 4 s after the first
        QVERIFY(s.errorStrip()->isVisible());
        // The strip must hide within 2 s of the 4 s point, 3 s after the second error.
        QTRY_VERIFY_WITH_TIMEOUT(!s.errorStrip()->isVisible(), 2000);
        // The timer stops once the strip has been hidden.
        QVERIFY(!s.errorTimer()->isActive());
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
