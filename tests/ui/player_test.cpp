// The player area on its own, in a small fake window: opening a library video on the
// worker, the details and buttons it shows, playback, refusals reported to the window, going
// from a frame to its video, and what it asks of the window (its place, its settings, its keys).
#include <QAction>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "browse/ui/LibraryView.h"
#include "frames/ui/PlayerArea.h"
#include "frames/ui/PlayerController.h"
#include "library/FrameFiles.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "library/LibraryLoader.h"
#include "settings/AppContext.h"
#include "support/MediaFixtures.h"
#include "support/PlayerFixtures.h"
#include "support/ScriptedMessages.h"
#include "support/TestSupport.h"
#include "util/ui/WindowHost.h"

namespace {

// Scripted messages with the Shift key as the test sets it.
struct ShiftMessages : ScriptedMessages {
    bool shift = false;
    bool isShiftDown() override { return shift; }
};

// Counts the times a widget was shown.
struct ShowCounter : QObject {
    int shown = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) ++shown;
        return false;
    }
};

// A window with the pages and settings pages an area asks for, and the commands it takes by
// name (made on first use, like the main window's hidden items).
struct FakeHost : WindowHost {
    QWidget window;
    QStackedWidget* pages = new QStackedWidget;
    QHBoxLayout* row = new QHBoxLayout(&window);
    QHash<PageId, QWidget*> pageWidgets;
    QHash<SettingsPageId, QWidget*> settingsPages;
    QWidget* playerArea = nullptr;

    FakeHost() {
        row->addWidget(pages, 1);
        for (PageId id : {PageId::Search, PageId::Debug}) {
            auto* p = new QWidget;
            new QVBoxLayout(p);
            pages->addWidget(p);
            pageWidgets[id] = p;
        }
        for (SettingsPageId id : {SettingsPageId::General, SettingsPageId::ExternalTools}) {
            auto* p = new QWidget(&window);
            new QVBoxLayout(p);
            p->hide();
            settingsPages[id] = p;
        }
        window.resize(1000, 600);
    }
    QWidget* page(PageId id) const override { return pageWidgets.value(id); }
    void setPageContent(PageId id, QWidget* content) override { pageWidgets.value(id)->layout()->addWidget(content); }
    void showPage(PageId id) override { pages->setCurrentWidget(pageWidgets.value(id)); }
    void setPlayerArea(QWidget* area) override {
        playerArea = area;
        row->addWidget(area);
    }
    QWidget* settingsPage(SettingsPageId id) const override { return settingsPages.value(id); }
    QAction* action(const QString& objectName) const override {
        auto* self = const_cast<FakeHost*>(this);
        if (QAction* a = self->window.findChild<QAction*>(objectName)) return a;
        auto* a = new QAction(&self->window);
        a->setObjectName(objectName);
        a->setEnabled(false);
        return a;
    }
    void enableAction(const QString& objectName, std::function<void()> handler) override {
        QAction* a = action(objectName);
        a->setEnabled(true);
        QObject::connect(a, &QAction::triggered, a, [handler] { handler(); });
    }
    void setNavAction(const QString&, std::function<void()>) override {}
};

// The player over a library loaded from a settings folder, with the library list it serves,
// in the fake window; what it reports to the window is recorded.
struct Program {
    AppContext context;
    LibraryDatabase db;
    Library library;
    FakeHost host;
    LibraryView* list = nullptr;
    PlayerController* controller = nullptr;
    QString lastError;
    QString engineLabel;
    QList<SettingsPageId> settingsRequests;

    explicit Program(const QString& settingsFolder) : db(LibraryDatabase::PathIn(settingsFolder)) {
        context.settingsFolder = settingsFolder;
        context.framesPath = settingsFolder + "zr_frames/";
        context.library = &library;
        context.database = &db;
        controller = new PlayerController(host, context, &host.window);
        QObject::connect(controller, &PlayerController::loadError, [this](const QString& text) { lastError = text; });
        QObject::connect(controller, &PlayerController::loadErrorHidden, [this] { lastError.clear(); });
        QObject::connect(controller, &PlayerController::engineLabelChanged,
                         [this](const QString& label) { engineLabel = label; });
        QObject::connect(controller, &PlayerController::settingsRequested,
                         [this](SettingsPageId id) { settingsRequests << id; });
        list = new LibraryView;
        host.setPageContent(PageId::Search, list);
        list->setLibrary(&library);
        controller->ConnectLibraryView(*list);
    }
    bool start() {
        if (!db.Open()) return false;
        LibraryLoader::Load(db, library);
        list->RefilterNoDelay();
        controller->CreateEngine();
        host.window.show();
        return QTest::qWaitForWindowExposed(&host.window);
    }
    ~Program() {
        delete controller; // closes the open video and stops the worker
        delete list;
        context.library = nullptr;
        context.database = nullptr;
    }
    PlayerController& player() const { return *controller; }
    PlayerArea& area() const { return *player().area(); }
    LibraryView& view() const { return *list; }
    QString errorText() const { return lastError; }
    void doubleClick(const QString& name) const { PlayerFixtures::DoubleClick(view(), *context.library, name); }
    bool buttonsEnabled() const { return PlayerFixtures::ButtonsEnabled(area()); }
};

} // namespace

class PlayerTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString media_;

    QString freshSettings(const QString& name) { return PlayerFixtures::LibraryOf(dir_.filePath(name) + "/", media_); }

private slots:
    void initTestCase() {
        media_ = dir_.filePath("media");
        QString e;
        QVERIFY2(PlayerFixtures::MakeClips(media_, &e), qPrintable(e));
    }

    // A double click opens the row's video on the worker: the memo shows its details, the
    // buttons come on, play moves the position, pause holds it; a file gone from the disk
    // is refused on the error strip and the open video stays.
    void openPlayPauseAndOffline() {
        ShiftMessages messages;
        const QString settings = freshSettings("open");
        QVERIFY(!settings.isEmpty());
        Program p(settings);
        QVERIFY(p.start());
        QCOMPARE(p.context.library->videoFilesAr().size(), 3);
        QVERIFY(!p.buttonsEnabled());
        QVERIFY(!p.area().labelCurrentVideoHhmmss->isVisibleTo(&p.host.window));

        QStringList items;
        for (QAction* a : p.view().lvMainView()->actions())
            items << a->text();
        QCOMPARE(items.mid(0, 2), QStringList({"Load Video", "Play"}));

        QSignalSpy finished(&p.player(), &PlayerController::loadFinished);
        ShowCounter pleaseWait;
        p.area().panelPleaseWait->installEventFilter(&pleaseWait);
        p.doubleClick("alpha.mp4");
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.last().at(0).toBool(), true);
        QCOMPARE(pleaseWait.shown, 1); // "Opening..." while the file opened, hidden since
        const QString memo = p.area().MemoVideoDetails->toPlainText();
        const QStringList lines = memo.split('\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QString("alpha.mp4"));
        QCOMPARE(lines[1], "Path: " + media_ + "/");
        QVERIFY2(lines[2].contains("Duration: 00:00:05 (5.00secs, 0.08mins)"), qPrintable(lines[2]));
        QCOMPARE(lines[3], QString("Dimensions: 160x120"));
        QVERIFY(p.area().MemoVideoDetails->isReadOnly());
        QVERIFY(p.buttonsEnabled());
        QCOMPARE(p.area().labelCurrentVideoHhmmss->text(), QString("00:00:00/00:00:05"));
        QVERIFY(p.area().labelCurrentVideoHhmmss->isVisibleTo(&p.host.window));
        QVERIFY(!p.area().panelPleaseWait->isVisibleTo(&p.host.window));
        // The record learnt its size and length from the open.
        TVideoEntry* entry =
            p.context.library->GetVideoEntryOfFile(p.context.library->FindVideoFileByName("alpha.mp4"));
        QVERIFY(entry);
        QCOMPARE(entry->VideoWidth, 160);
        QCOMPARE(entry->VideoLength_hhmmss, QString("00:00:05"));

        VideoEngine* engine = p.context.playerEngine;
        QVERIFY(engine);
        // The first picture stands on the surface before playing.
        QTRY_COMPARE_WITH_TIMEOUT(MediaFixtures::ReadFrameNumber(engine->Surface()->Picture()), 0, 5000);
        p.area().bPlayVideo->click();
        QTRY_VERIFY_WITH_TIMEOUT(engine->Position() >= 12000000, 10000);
        p.area().bPauseVideo->click();
        QVERIFY(!engine->IsPlaying());
        const qint64 paused = engine->Position();
        QVERIFY(paused >= 12000000);
        QTRY_VERIFY_WITH_TIMEOUT(p.area().labelCurrentVideoHhmmss->text().startsWith("00:00:01/"), 3000);
        QTest::qWait(300);
        QCOMPARE(engine->Position(), paused);

        // Gone from the disk: refused before the engine is touched; alpha stays open.
        QVERIFY(QFile::remove(media_ + "/gone.mp4"));
        p.view().ShowVideoInLibrary(p.context.library->FindVideoFileByName("gone.mp4"), true);
        QAction* load = p.view().lvMainView()->findChild<QAction*>("piLoadVideo");
        QVERIFY(load);
        load->trigger();
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.last().at(0).toBool(), false);
        QCOMPARE(p.errorText(), QString("Video file is offline"));
        QCOMPARE(p.player().lastLoadedVideoFn(), media_ + "/alpha.mp4");
        QVERIFY(p.buttonsEnabled());
        QVERIFY(p.area().MemoVideoDetails->toPlainText().startsWith("alpha.mp4"));

        // "Play" needs exactly one selected row; with it, beta opens and plays.
        QAction* play = p.view().lvMainView()->findChild<QAction*>("piPlayVideo");
        p.view().lvMainView()->selectAll();
        p.view().updateRowActions(); // as the menu opens
        QVERIFY(!play->isEnabled());
        p.view().ShowVideoInLibrary(p.context.library->FindVideoFileByName("beta.mp4"), true);
        p.view().updateRowActions();
        QVERIFY(play->isEnabled());
        play->trigger();
        QVERIFY(finished.wait(10000));
        QVERIFY(finished.last().at(0).toBool());
        QVERIFY(p.area().MemoVideoDetails->toPlainText().startsWith("beta.mp4"));
        QTRY_VERIFY_WITH_TIMEOUT(engine->IsPlaying(), 3000);

        // "x" closes it.
        QSignalSpy closed(&p.player(), &PlayerController::closed);
        p.area().bCloseLoadedVideo->click();
        QVERIFY(closed.wait(10000));
        QVERIFY(!engine->IsOpen());
        QVERIFY(!p.buttonsEnabled());
        QVERIFY(p.area().MemoVideoDetails->toPlainText().isEmpty());

        // A file left marked by a failed open is refused; with Shift held (read when the
        // command starts) it opens and the mark goes.
        LibraryDatabase other(LibraryDatabase::PathIn(settings));
        QVERIFY(other.Open());
        QVERIFY(other.SetCannotOpen("alpha.mp4", true));
        p.doubleClick("alpha.mp4");
        QVERIFY(finished.wait(10000));
        QVERIFY(!finished.last().at(0).toBool());
        QCOMPARE(p.errorText(), QString("Last attempt to load this file failed. Loading canceled."));
        QVERIFY(!p.buttonsEnabled());
        messages.shift = true;
        p.doubleClick("alpha.mp4");
        messages.shift = false;
        QVERIFY(finished.wait(10000));
        QVERIFY(finished.last().at(0).toBool());
        bool marked = true;
        QVERIFY(other.GetCannotOpen("alpha.mp4", &marked));
        QVERIFY(!marked);
    }

    // Without its database connection the player opens nothing (no crash guard); it tries
    // again at the next open.
    void noDatabaseNoOpen() {
        ScriptedMessages messages;
        const QString settings = freshSettings("nodb");
        QVERIFY(!settings.isEmpty());
        Program p(settings);
        QVERIFY(p.start());
        const QString db = LibraryDatabase::PathIn(settings);
        QVERIFY(QFile::rename(db, db + ".away"));
        QSignalSpy finished(&p.player(), &PlayerController::loadFinished);
        p.doubleClick("alpha.mp4");
        QVERIFY(finished.wait(10000));
        QVERIFY(!finished.last().at(0).toBool());
        QCOMPARE(p.errorText(), "Could not open the library database: Database file not found: " + db);
        QVERIFY(!p.context.playerEngine->IsOpen());
        QVERIFY(!p.buttonsEnabled());

        QVERIFY(QFile::rename(db + ".away", db));
        p.doubleClick("alpha.mp4");
        QVERIFY(finished.wait(10000));
        QVERIFY(finished.last().at(0).toBool());
        QVERIFY(p.buttonsEnabled());
    }

    // From a frame to its video: another video opens at the frame's position, the open one
    // only moves there; the history names the frames, not the videos.
    void frameOpensItsVideoAtItsPosition() {
        ScriptedMessages messages;
        const QString settings = freshSettings("frames");
        QVERIFY(!settings.isEmpty());
        Program p(settings);
        QVERIFY(p.start());
        QSignalSpy finished(&p.player(), &PlayerController::loadFinished);
        p.doubleClick("alpha.mp4");
        QVERIFY(finished.wait(10000));
        VideoEngine* engine = p.context.playerEngine;

        const QString beta = media_ + "/beta.mp4";
        const auto frame = [&](double seconds) {
            return p.context.framesPath + FrameFiles::FrameBucket("beta.mp4") + "/beta.mp4" +
                   FrameFiles::FrameSuffix(1, qint64(seconds * 10000000));
        };
        p.player().NavigateToVideoFromFrameFile(frame(2), beta, 2.0);
        QVERIFY(finished.wait(10000));
        QVERIFY(finished.last().at(0).toBool());
        QCOMPARE(p.player().lastLoadedVideoFn(), beta);
        QTRY_COMPARE_WITH_TIMEOUT(MediaFixtures::ReadFrameNumber(engine->Surface()->Picture()), 50, 5000);
        // The position text shows where the frame is, not the start of the video.
        QCOMPARE(p.area().labelCurrentVideoHhmmss->text(), QString("00:00:02/00:00:04"));

        p.player().NavigateToVideoFromFrameFile(frame(1), beta, 1.0);
        QTRY_COMPARE_WITH_TIMEOUT(MediaFixtures::ReadFrameNumber(engine->Surface()->Picture()), 25, 5000);
        QCOMPARE(finished.count(), 2); // not opened again
        QCOMPARE(p.area().labelCurrentVideoHhmmss->text(), QString("00:00:01/00:00:04"));

        // A generation log line: a click shows its position, a double click goes there.
        p.player().ShowVideoPosition(3.0, false);
        QCOMPARE(p.area().labelCurrentVideoHhmmss->text(), QString("00:00:03/00:00:04"));
        QTest::qWait(200);
        QCOMPARE(MediaFixtures::ReadFrameNumber(engine->Surface()->Picture()), 25);
        p.player().ShowVideoPosition(3.0, true);
        QTRY_COMPARE_WITH_TIMEOUT(MediaFixtures::ReadFrameNumber(engine->Surface()->Picture()), 75, 5000);
        // 3.28 s is the time of picture 82 (not 81: 3.28 * 10^7 is 32,799,999.99... in binary).
        p.player().ShowVideoPosition(3.28, true);
        QTRY_COMPARE_WITH_TIMEOUT(MediaFixtures::ReadFrameNumber(engine->Surface()->Picture()), 82, 5000);

        QFile history(settings + "PlayHistory2.log");
        QTRY_VERIFY(history.exists() && history.size() > 0);
        QTest::qWait(200); // the worker's last line
        QVERIFY(history.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(history.readAll()).split(QRegularExpression("[\\r\\n]+"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].endsWith("> " + media_ + "/alpha.mp4"));
        QVERIFY(lines[1].endsWith("> " + frame(2)));
        QVERIFY(lines[2].endsWith("> " + frame(1)));
    }

    // What the player asks of the window: its area beside the pages, its settings on
    // "General" and "External Tools", its keys switched on; the engine label it reports; a
    // missing media player sends the user to "External Tools".
    void askedOfTheWindow() {
        ScriptedMessages messages;
        const QString settings = freshSettings("host");
        QVERIFY(!settings.isEmpty());
        Program p(settings);
        QVERIFY(p.start());
        QCOMPARE(p.host.playerArea, static_cast<QWidget*>(p.player().area()));
        QWidget* general = p.host.settingsPage(SettingsPageId::General);
        QVERIFY(general->findChild<QWidget*>("rgVideoRenderingMode"));
        QVERIFY(general->findChild<QSpinBox*>("edVolume"));
        QVERIFY(general->findChild<QWidget*>("cb_ProportionalVideoResize"));
        auto* playerPath = p.host.settingsPage(SettingsPageId::ExternalTools)->findChild<QLineEdit*>("edMediaPlayerPath");
        QVERIFY(playerPath);
        for (const char* key : {"ActionFrameForward", "ActionFrameBackward", "ActionOneSecondForward",
                                "ActionOneSecondBackward", "Action_IncreaseVideoSize", "Action_DecreaseVideoSize"})
            QVERIFY2(p.host.action(key)->isEnabled(), key);
        QCOMPARE(p.engineLabel, QString("FF"));

        // The stored volume (put into the field by the settings load) moves the slider.
        general->findChild<QSpinBox*>("edVolume")->setValue(20);
        p.player().applyStoredVolume();
        QCOMPARE(p.area().Tracker1->value(), 20);
        QCOMPARE(p.context.playerEngine->Volume(), 20);

        // The width step keys resize the area.
        const int width = p.area().width();
        p.host.action("Action_IncreaseVideoSize")->trigger();
        QVERIFY(p.area().width() > width);

        QSignalSpy finished(&p.player(), &PlayerController::loadFinished);
        p.doubleClick("alpha.mp4");
        QVERIFY(finished.wait(10000));
        playerPath->setText(dir_.filePath("no such player"));
        p.player().bLaunchPlayerClick();
        QCOMPARE(messages.shown.last(), QString("External media player not defined"));
        QCOMPARE(p.settingsRequests, QList<SettingsPageId>{SettingsPageId::ExternalTools});
    }
};

QTEST_MAIN(PlayerTest)
#include "player_test.moc"
