/*
 * Wires the window's rescan entry points to at most one RescanRun at a time and turns the run's
 * course into signals. The menu, toolbar and navigation actions and the paths page's Rescan call
 * rescanAndQueue, and the page's Refresh calls refresh. Both go through start, which needs no
 * running rescan or load, a library, finished start-up, write access and valid rows before it
 * marks the shared LibraryActivity and creates the run. When the run finishes, the freeze, the
 * running state and the activity mark are undone, and rescanFinished is emitted for the debug
 * page's MaintenanceLists.
 */
#include "scan/ui/RescanCommands.h"

#include <QLayout>
#include <QWidget>

#include "library/LibraryActivity.h"
#include "scan/LibraryScan.h"
#include "scan/ui/LibraryPathsPage.h"
#include "scan/ui/MaintenanceLists.h"
#include "scan/ui/RescanRun.h"
#include "settings/AppContext.h"
#include "settings/SettingsStore.h"
#include "util/Messages.h"
#include "util/ui/WindowHost.h"

RescanCommands::RescanCommands(WindowHost& host, AppContext& context, LibraryActivity& activity,
                               QWidget* dialogParent, QObject* parent)
    : QObject(parent), context_(context), activity_(activity), dialogParent_(dialogParent) {
    setObjectName(QStringLiteral("RescanCommands"));
    host.enableAction(QStringLiteral("miRescanLibrary"), [this] { rescanAndQueue(); });
    host.enableAction(QStringLiteral("ActionRescanLibraryX"), [this] { rescanAndQueue(); });
    host.setNavAction(QStringLiteral("bRescanLibraryPaths"), [this] { rescanAndQueue(); });
    // The lists of the last rescan on the debug page.
    if (QWidget* debug = host.page(PageId::Debug); debug && debug->layout()) {
        auto* lists = new MaintenanceLists(context, debug);
        debug->layout()->addWidget(lists);
        connect(this, &RescanCommands::rescanFinished, lists, &MaintenanceLists::showReport);
        connect(lists, &MaintenanceLists::renameApplied, this, &RescanCommands::libraryChanged);
    }
}

// pathsPage_ is a QPointer, so once the page is deleted libraryRows falls back to the stored rows;
// passing null clears it and connects nothing.
void RescanCommands::setLibraryPathsPage(LibraryPathsPage* page) {
    pathsPage_ = page;
    if (!page) return;
    // "Refresh" and "Rescan" on the settings page "Library Paths".
    connect(page, &LibraryPathsPage::refreshRequested, this, [this] { refresh(); });
    connect(page, &LibraryPathsPage::rescanRequested, this, [this] { rescanAndQueue(); });
}

bool RescanCommands::isRunning() const {
    // run_ is a QPointer and becomes null once the finished run is deleted.
    return run_ && run_->isRunning();
}

bool RescanCommands::refresh() {
    return start(false);
}

bool RescanCommands::rescanAndQueue() {
    return start(true);
}

QList<LibraryPathRow> RescanCommands::libraryRows() const {
    // The rows as the settings page shows them (edits not saved yet included), else as stored.
    if (pathsPage_) return pathsPage_->rows();
    return context_.settings ? LibraryPaths::StoredRows(*context_.settings) : QList<LibraryPathRow>();
}

// Returns false with nothing changed when any check fails; the read-only and invalid-row cases
// tell the user why.
bool RescanCommands::start(bool queue) {
    // One rescan at a time, and none while the library loads.
    if (isRunning() || activity_.isRunning(LibraryActivity::Operation::Rescan) ||
        activity_.isRunning(LibraryActivity::Operation::Load))
        return false;
    if (!context_.library || !context_.startupDone) return false;
    if (context_.libraryReadOnly) {
        Messages::ShowInfo(RescanMerge::ReadOnlyText());
        return false;
    }
    const QList<LibraryPathRow> rows = libraryRows();
    QString invalid;
    if (LibraryScan::HasInvalidRow(rows, &invalid)) {
        Messages::ShowError(invalid);
        return false;
    }
    // The activity is marked before the run is created, so other operations see the rescan as
    // running from here on.
    activity_.begin(LibraryActivity::Operation::Rescan);
    emit runningChanged(true);

    RescanRun::Hooks hooks;
    hooks.refreshView = [this] { emit libraryChanged(); };
    // Only rescanAndQueue sets this hook, and RescanRun collects unprocessed files only when it is
    // set.
    if (queue)
        hooks.queueUnprocessed = [this](const QStringList& files) { emit unprocessedFilesQueued(files); };
    // The window's wait panel follows the run from its first step to its end.
    hooks.showProgress = [this](const QString& step, const QString& detail) { emit progress(step, detail); };
    emit viewsFrozen(true);
    run_ = new RescanRun(dialogParent_, *context_.library, context_, rows, hooks, this);
    // The run is scheduled for deletion, which later nulls run_; the activity is ended before
    // rescanFinished goes out.
    connect(run_, &RescanRun::finished, this, [this](const RescanReport& report) {
        emit viewsFrozen(false);
        emit runningChanged(false);
        if (run_) run_->deleteLater();
        activity_.end(LibraryActivity::Operation::Rescan);
        emit rescanFinished(report);
    });
    run_->start();
    return true;
}
