/*
 * Creates the frame generation area and gives it its window-side hooks: the default video
 * extensions, and a rescan that runs a callback once the rescan finishes. It links the area's
 * running state to the status bar and its settings request to the settings panel. It feeds the
 * area the unprocessed files a rescan queues. When a player exists, the area can close the
 * player's video and move it to a position, and each newly loaded video becomes the area's single
 * file.
 */
#include "app/WireGeneration.h"

#include <memory>

#include <QPointer>

#include "app/MainWindow.h"
#include "frames/ui/GenerationArea.h"
#include "frames/ui/PlayerController.h"
#include "scan/ui/RescanCommands.h"

GenerationArea* InstallGeneration(MainWindow& window, AppContext& context, LibraryActivity& activity,
                                  LibraryView* view, RescanCommands* rescan, PlayerController* player) {
    GenerationArea::Links links;
    links.defaultVideoExtensions = [&window] { return window.defaultVideoExtensions(); };
    // Guards the hook, which the area may call long after set-up, against a RescanCommands already
    // destroyed.
    QPointer<RescanCommands> commands(rescan);
    // Returns true when then will run after a rescan, and false when no rescan runs. The
    // connection is held in a shared pointer so the handler can disconnect itself and fire only
    // once.
    links.rescanLibrary = [commands, &window](std::function<void()> then) {
        if (!commands) return false;
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(commands, &RescanCommands::rescanFinished, &window,
                                 [once, then](const RescanReport&) {
                                     QObject::disconnect(*once);
                                     then();
                                 });
        // A rescan already running is waited for: its worker is changing the library.
        if (commands->isRunning() || commands->refresh()) return true;
        // The refresh did not start, so no rescanFinished is coming; the waiting connection is
        // dropped and then never runs.
        QObject::disconnect(*once);
        return false;
    };
    auto* area = new GenerationArea(window, context, activity, view, std::move(links), &window);

    QObject::connect(area, &GenerationArea::runningChanged, &window, [&window](bool running) {
        window.SetStatus1(running ? QStringLiteral("Generating frames") : QString());
    });
    QObject::connect(area, &GenerationArea::settingsRequested, &window, &MainWindow::openSettings);
    if (rescan)
        QObject::connect(rescan, &RescanCommands::unprocessedFilesQueued, area, &GenerationArea::queueFiles);
    if (player) {
        QObject::connect(area, &GenerationArea::closeVideoRequested, player,
                         &PlayerController::bCloseLoadedVideoClick);
        QObject::connect(area, &GenerationArea::videoPositionRequested, player,
                         &PlayerController::ShowVideoPosition);
        // An empty path (no video loaded) is ignored, so the area keeps its previous single file.
        QObject::connect(player, &PlayerController::loadedVideoChanged, area, [area](const QString& path) {
            if (!path.isEmpty()) area->setSingleFile(path);
        });
    }
    return area;
}
