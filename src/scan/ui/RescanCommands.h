#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "scan/LibraryPath.h"
#include "scan/RescanMerge.h"

class AppContext;
class MainWindow;
class RescanRun;

// The main window's rescan commands: "Rescan Library" (menu Tools), F5 and the toolbar button
// " Rescan library" rescan and then offer the unprocessed files to the frame generation
// (unprocessedFilesQueued, which the generation panel connects); refresh() rescans only (the
// "Refresh" of the library paths). A rescan already running makes every entry point do
// nothing; the library view is refreshed, and kept from painting while the worker changes
// the library.
class RescanCommands : public QObject {
    Q_OBJECT
public:
    // Creates the commands' object as a child of the window and switches the commands on.
    static RescanCommands* Install(MainWindow& window, AppContext& context);
    // The window's commands object, or null before Install.
    static RescanCommands* Of(QObject& window);

    // bLibraryPaths_RescanClick: one rescan, no queueing. False when it did not start.
    bool refresh();
    // miRescanLibaryPathsClick, ActionRescanLibraryXExecute: rescan, then queue.
    bool rescanAndQueue();
    bool isRunning() const;

signals:
    // The full paths of the library's unprocessed files that exist, after a completed rescan
    // from rescanAndQueue (never empty).
    void unprocessedFilesQueued(const QStringList& fullPaths);
    void rescanFinished(const RescanReport& report);

private:
    RescanCommands(MainWindow& window, AppContext& context);
    bool start(bool queue);
    QList<LibraryPathRow> libraryRows() const;
    void setViewFrozen(bool frozen);
    // RefilterNoDelay of the window's library views.
    void refreshViews();

    MainWindow& window_;
    AppContext& context_;
    QPointer<RescanRun> run_;
};
