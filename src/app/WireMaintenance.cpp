/*
 * Sets up the "Manage Locked Files" panel and the debug page's tools, linking them to the player,
 * the generation panel and the library view. Every pointer is held through QPointer, so hooks
 * called later do nothing once their target is gone. The panel's hooks need the panel itself for
 * refilling, so they reach it through a shared slot that is filled just after the panel is built.
 * The debug tools are added only when the debug page exists and has a layout.
 */
#include "app/WireMaintenance.h"

#include <memory>

#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>

#include "app/MainWindow.h"
#include "browse/ui/LibraryView.h"
#include "frames/ui/GenerationPanel.h"
#include "frames/ui/PlayerController.h"
#include "library/Library.h"
#include "library/LibraryActivity.h"
#include "library/LibraryDatabase.h"
#include "scan/LibraryPath.h"
#include "scan/ui/DebugTools.h"
#include "scan/ui/MaintenancePanel.h"
#include "settings/AppContext.h"
#include "settings/SettingsStore.h"
#include "util/Messages.h"

void InstallMaintenance(MainWindow& window, AppContext& context, PlayerController* player,
                        GenerationPanel* generation, LibraryView* view, LibraryActivity* activity) {
    QPointer<PlayerController> playerPtr(player);
    QPointer<GenerationPanel> generationPtr(generation);
    QPointer<LibraryView> viewPtr(view);

    // The panel, made once its hooks are set.
    auto panelPtr = std::make_shared<QPointer<MaintenancePanel>>();
    // Opens the file in the player; when the open has ended, then runs and the list is refilled
    // (a file that still fails is marked again by the player).
    const auto openThen = [playerPtr, panelPtr, &window](const QString& path,
                                                         std::function<void(bool)> then) {
        if (!playerPtr) return;
        if (playerPtr->jobRunning()) {
            playerPtr->TryLoadVideo(path); // tells that the player is busy
            return;
        }
        // A one-shot connection, held in a shared pointer so the handler can remove itself. It is
        // connected before the load starts so that a loadFinished emitted during TryLoadVideo is
        // not missed.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(playerPtr, &PlayerController::loadFinished, &window,
                                       [connection, panelPtr, then = std::move(then)](bool ok) {
                                           QObject::disconnect(*connection);
                                           if (then) then(ok);
                                           if (*panelPtr) (*panelPtr)->fill();
                                       });
        playerPtr->TryLoadVideo(path);
    };
    MaintenancePanelHooks panelHooks;
    panelHooks.testOpen = [openThen](const QString& path) { openThen(path, {}); };
    // Only a file that opened is unlocked and generated.
    panelHooks.testFrames = [openThen, generationPtr, &context, &window](const QString& path) {
        // Unlocking uses the file name part of the path. Without a database the unlock is skipped
        // and generation still goes ahead. A failed unlock shows its error and stops before
        // generating.
        openThen(path, [generationPtr, path, &context, &window](bool ok) {
            if (!ok) return;
            QString error;
            if (context.database &&
                !context.database->SetLocked(Library::FileNamePart(path), false, &error)) {
                Messages::ShowError(error);
                return;
            }
            if (generationPtr) {
                window.showPage(PageId::GenerateFrames);
                generationPtr->GenerateOneFile(path);
            }
        });
    };
    // Built only after panelHooks is complete; the next line fills the shared slot that openThen's
    // handler reads.
    auto* panel = new MaintenancePanel(context, panelHooks, &window);
    *panelPtr = panel;
    window.enableAction(QStringLiteral("miManageLockedFiles"), [panel] { panel->open(); });

    DebugToolsHooks toolHooks;
    toolHooks.libraryRoots = [&window] {
        QStringList roots;
        // The roots are the folders of the stored library-path rows, read from the settings each
        // time the hook is called.
        for (const LibraryPathRow& row : LibraryPaths::StoredRows(window.settings()))
            roots << row.folder;
        return roots;
    };
    toolHooks.showFilesToGenerate = [generationPtr, &window](const QList<const TVideoFile*>& files) {
        if (!generationPtr) return;
        generationPtr->ShowLibraryFiles(files);
        window.showPage(PageId::GenerateFrames);
    };
    toolHooks.libraryChanged = [viewPtr] {
        if (viewPtr) viewPtr->RefilterNoDelay();
    };
    // Without a debug page or its layout the debug tools are never built, including their activity
    // and start-up connections.
    if (QWidget* debug = window.page(PageId::Debug); debug && debug->layout()) {
        auto* scroll = new QScrollArea(debug);
        scroll->setObjectName(QStringLiteral("DebugToolsScroll"));
        scroll->setWidgetResizable(true);
        auto* tools = new DebugTools(context, toolHooks, scroll);
        tools->setMinimumHeight(520);
        scroll->setWidget(tools);
        debug->layout()->addWidget(scroll);
        if (activity)
            QObject::connect(tools, &DebugTools::busyChanged, activity, [activity](bool busy) {
                if (busy)
                    activity->begin(LibraryActivity::Operation::Maintenance);
                else
                    activity->end(LibraryActivity::Operation::Maintenance);
            });
        // The frames folder is fixed at the end of start-up.
        QObject::connect(&window, &MainWindow::startupDone, tools,
                         [tools, &context] { tools->DirectoryEdit3()->setText(context.framesPath); });
    }
}
