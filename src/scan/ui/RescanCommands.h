#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "scan/LibraryPath.h"
#include "scan/RescanMerge.h"

class AppContext;
class LibraryActivity;
class LibraryPathsPage;
class QWidget;
class RescanRun;
class WindowHost;

// The main window's rescan commands: "Rescan Library" (menu Tools), F5 and the toolbar button
// " Rescan library" rescan and then offer the unprocessed files to the frame generation
// (unprocessedFilesQueued, which the start-up steps connect to the generation area); refresh()
// rescans only (the "Refresh" of the library paths). A rescan already running (or the library
// load) makes every entry point do nothing: the shared LibraryActivity says so. What the window
// shows (status texts, the wait panel, the library view frozen and refreshed) goes out as
// signals; app/WireRescan.cpp connects them.
class RescanCommands : public QObject {
    Q_OBJECT
public:
    // Switches the commands on (host's actions and navigation button) and puts the last
    // rescan's lists on the debug page. dialogParent is the window the wait window centres on.
    RescanCommands(WindowHost& host, AppContext& context, LibraryActivity& activity, QWidget* dialogParent,
                   QObject* parent = nullptr);

    // The settings page "Library Paths": its rows (edits not saved yet included) are the ones
    // rescanned, and its "Refresh" and "Rescan" run here. Without it the stored rows are used.
    void setLibraryPathsPage(LibraryPathsPage* page);

    // bLibraryPaths_RescanClick: one rescan, no queueing. False when it did not start.
    bool refresh();
    // miRescanLibaryPathsClick, ActionRescanLibraryXExecute: rescan, then queue.
    bool rescanAndQueue();
    bool isRunning() const;

signals:
    // The full paths of the library's unprocessed files that exist, after a completed rescan
    // from rescanAndQueue (never empty).
    void unprocessedFilesQueued(const QStringList& fullPaths);
    // A rescan started (true) or ended (false), before rescanFinished.
    void runningChanged(bool running);
    // The run's step and detail for the window's wait panel.
    void progress(const QString& step, const QString& detail);
    // The library views stop painting while the worker changes the library, and are refreshed
    // (RefilterNoDelay) when it is done with it.
    void viewsFrozen(bool frozen);
    void libraryChanged();
    void rescanFinished(const RescanReport& report);

private:
    bool start(bool queue);
    QList<LibraryPathRow> libraryRows() const;

    AppContext& context_;
    LibraryActivity& activity_;
    QWidget* dialogParent_;
    QPointer<LibraryPathsPage> pathsPage_;
    QPointer<RescanRun> run_;
};
