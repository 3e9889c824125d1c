#include "app/StartupSteps.h"

#include <QGroupBox>
#include <QPointer>
#include <QThreadPool>

#include "library/FrameFiles.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "library/LibrarySession.h"
#include "library/ui/LibraryLoadProgress.h"

#include <QLayout>

#include "app/SettingsBinding.h"
#include "browse/ui/FrameStrips.h"
#include "browse/ui/LibraryPage.h"
#include "browse/ui/LibraryView.h"
#include "frames/ui/GenerationArea.h"
#include "frames/ui/PlayerController.h"
#include "settings/SettingsStore.h"

#include "app/MainWindow.h"
#include "app/StartupSequence.h"
#include "app/WireFrameBrowsing.h"
#include "app/WireMaintenance.h"
#include "app/WireUpdate.h"
#include "app/WireTagsDetails.h"
#include "app/WirePlayer.h"
#include "app/WireUserFrames.h"
#include "app/WireCommands.h"
#include "app/WireGeneration.h"
#include "app/WireRescan.h"
#include "library/LibraryActivity.h"
#include "scan/ui/FileOperationCommands.h"
#include "scan/ui/RescanCommands.h"
#include "settings/AppContext.h"
#include "util/Messages.h"

namespace {

// The library and the window thread's connection, alive as long as the main window.
class LibraryHolder : public QObject {
public:
    LibraryHolder(AppContext& context, MainWindow& window)
        : QObject(&window), context_(context), window_(window),
          db(LibraryDatabase::PathIn(context.settingsFolder)) {
        context.library = &library;
        context.database = &db;
    }
    ~LibraryHolder() override {
        // A load still running uses the library: wait for it before the library goes.
        // The window is deleting its children by now: look at its direct children only (the
        // ones already gone are null entries there), never search the tree below them.
        const QObjectList children = window_.children();
        for (QObject* child : children)
            if (auto* load = qobject_cast<LibraryLoadProgress*>(child)) delete load;
        context_.library = nullptr;
        context_.database = nullptr;
    }
    AppContext& context_;
    MainWindow& window_;
    LibraryDatabase db;
    Library library;
};

} // namespace

void RegisterStartupSteps(StartupSequence& sequence, AppContext& context, MainWindow& window) {
    using Phase = StartupSequence::Phase;
    // What works on the library right now (load, rescan, generation, maintenance), shared by
    // the areas; it outlives them all and goes after the window (Shutdown below).
    auto* activity = new LibraryActivity;

    // ---- Window shown, in this order -------------------------------------------------------
    // Library database: created when missing, code#101 / code#102 checks, schema upgrade.
    sequence.add(Phase::WindowShown, "library database", [&context, &window](QString* error) {
        auto* holder = new LibraryHolder(context, window);
        return LibrarySession::PrepareDatabase(holder->db, error);
    });
    // Player: the area beside the pages and its settings exist before the settings load; the
    // engine of the stored choice (FFmpeg at the first start; VLC falls back to FFmpeg when
    // libVLC is missing) and the engine label come with the first show.
    PlayerController* player = InstallPlayer(window, context);
    sequence.add(Phase::WindowShown, "engines", [player](QString*) {
        player->CreateEngine();
        return true;
    });
    // HOOK (library paths): check the rows of lvMonitorPaths ("Invalid entry in MonitorPaths").
    // Library view: the "My Library" page, the frame strips at the bottom of the window, the
    // column layout. The page object outlives the window until the loaders have stopped.
    static LibraryPage* libraryPage = nullptr;
    sequence.add(Phase::WindowShown, "library view", [&context, &window, player, activity](QString*) {
        libraryPage = new LibraryPage(context.library);
        window.setPageContent(PageId::Search, libraryPage->view());
        if (QLayout* layout = window.centralWidget()->layout()) layout->addWidget(libraryPage->strips());
        QObject::connect(libraryPage, &LibraryPage::statusText, &window,
                         [&window](int panel, const QString& text) {
                             panel == 0 ? window.SetStatus0(text) : window.SetStatus1(text);
                         });
        QObject::connect(libraryPage->view(), &LibraryView::showLibraryPageRequested, &window,
                         [&window] { window.showPage(PageId::Search); });
        QObject::connect(&window, &MainWindow::startupDone, libraryPage,
                         [&context] { libraryPage->startLoaders(context.framesPath); });
        window.settingsBinding().bindCustom(
            SettingsKeys::Columns,
            [](SettingsStore& store, const QString&) {
                if (libraryPage && libraryPage->view()) libraryPage->view()->SaveColumns(store);
            },
            [](const SettingsStore& store, const QString&) {
                if (libraryPage && libraryPage->view()) libraryPage->view()->LoadColumns(store);
            });
        libraryPage->view()->LoadColumns(window.settings());
        // The list's context menu: load and play, rename, remove, locate; a double click opens.
        player->ConnectLibraryView(*libraryPage->view());
        FileOperationCommands::Install(*libraryPage->view(), context, *activity);
        // Tags panel, "Video Details" page, star commands, "Export/Print".
        InstallTagsAndDetails(window, context, *libraryPage->view(), player);
        // Snapshots, favourites, marks and comments; the frame menu's user-frame commands.
        InstallUserFrames(window, context, *libraryPage, *player);
        InstallPlayerWiring(window, context, *player);
        // A frame's "Play frame" and double click: its video in the player at its position.
        QObject::connect(libraryPage, &LibraryPage::playFrameRequested, player, [player](const QString& frameFn) {
            TVideoFile* file = libraryPage ? libraryPage->videoOfFrame(frameFn) : nullptr;
            if (!file) {
                Messages::ShowInfo(QStringLiteral("Video ") + FrameFiles::VideoNameOfFrame(Library::FileNamePart(frameFn)) +
                                   QStringLiteral(" not found in library."));
                return;
            }
            player->NavigateToVideoFromFrameFile(frameFn, file->FullPath(), FrameFiles::FramePositionSeconds(frameFn));
        });
        // Frame browsing: the "Frames", "Videos" and slideshow pages, "Find Frames", "Play history".
        InstallFrameBrowsing(window, context, *libraryPage, player);
        return true;
    });

    // Rescan commands: "Rescan Library", F5, " Rescan library" (they wait for startupDone).
    RescanCommands* rescan =
        InstallRescan(window, context, *activity, [] { return libraryPage ? libraryPage->view() : nullptr; });

    // Frame generation: the panel on the "Generate Videostrips (Frames)" page.
    sequence.add(Phase::WindowShown, "generation panel", [&context, &window, player, activity, rescan](QString*) {
        LibraryView* view = libraryPage ? libraryPage->view() : nullptr;
        GenerationArea* generation = InstallGeneration(window, context, *activity, view, rescan, player);
        // Maintenance: the locked-files panel and the debug page's tools.
        InstallMaintenance(window, context, player, generation->panel(), view, activity);
        return true;
    });

    // Update check and feedback: the service addresses, their menu commands, the background check.
    QGroupBox* services = InstallUpdateAndFeedback(window, context, sequence);

    // The window's own commands (Ctrl+S, Ctrl+E, "Support forums", "About"), after the areas.
    sequence.add(Phase::WindowShown, "window commands", [&context, &window, player, services](QString*) {
        InstallWindowCommands(window, context, libraryPage ? libraryPage->view() : nullptr, player, services);
        return true;
    });

    // ---- FinishStartup, 500 ms after the first show ---------------------------------------
    // Library load on its worker thread behind the "Please wait" window. A failed load has
    // said so and left the library read-only; start-up goes on with what was loaded.
    sequence.addAsync(Phase::FinishStartup, "library load", [&context, &window, activity](StartupSequence::Done done) {
        if (!context.library || !context.database) return done(true, QString());
        activity->begin(LibraryActivity::Operation::Load);
        QPointer<LibraryActivity> running(activity);
        LibraryLoadProgress::Start(&window, context, *context.library, context.database->filePath(),
                                   [done, running](const LibraryLoadReport&) {
                                       if (running) running->end(LibraryActivity::Operation::Load);
                                       done(true, QString());
                                   });
    });
    sequence.add(Phase::FinishStartup, "library rows", [](QString*) {
        if (libraryPage && libraryPage->view()) libraryPage->view()->RefilterNoDelay();
        return true;
    });
    sequence.add(Phase::FinishStartup, "player", [player](QString*) {
        if (player->videoOpen()) player->bCloseLoadedVideoClick();
        return true;
    });
    // After these steps the window fixes the frame folders, shows the "Frames" page and sets
    // startupDone.

    // ---- Closing: the window agreed to close ---------------------------------------------
    // The open video closes and the player's worker stops; the engine goes with the window.
    sequence.add(Phase::Closing, "player", [player](QString*) {
        player->Shutdown();
        return true;
    });
    sequence.add(Phase::Closing, "column layout", [&window](QString*) {
        if (libraryPage && libraryPage->view()) libraryPage->view()->SaveColumns(window.settings());
        return true;
    });

    // ---- Shutdown: after the window is gone ----------------------------------------------
    // Thumbnail loaders: up to 10 s for each loader thread, frame loader first.
    sequence.add(Phase::Shutdown, "thumbnail loaders", [](QString*) {
        if (!libraryPage) return true;
        const bool stopped = libraryPage->shutdownLoaders();
        delete libraryPage;
        libraryPage = nullptr;
        return stopped;
    });
    sequence.add(Phase::Shutdown, "thread pool", [](QString*) {
        QThreadPool::globalInstance()->waitForDone(10000);
        return true;
    });
    sequence.add(Phase::Shutdown, "library activity", [activity](QString*) {
        delete activity;
        return true;
    });
}
