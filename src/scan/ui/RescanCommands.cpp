#include "scan/ui/RescanCommands.h"

#include <QFrame>
#include <QLayout>
#include <QToolButton>

#include "app/MainWindow.h"
#include "app/StatusSurfaces.h"
#include "browse/ui/LibraryView.h"
#include "scan/LibraryScan.h"
#include "scan/ui/LibraryPathsPage.h"
#include "scan/ui/MaintenanceLists.h"
#include "scan/ui/RescanRun.h"
#include "settings/AppContext.h"
#include "settings/SettingsStore.h"
#include "util/Messages.h"

RescanCommands::RescanCommands(MainWindow& window, AppContext& context)
    : QObject(&window), window_(window), context_(context) {
    setObjectName(QStringLiteral("RescanCommands"));
}

RescanCommands* RescanCommands::Install(MainWindow& window, AppContext& context) {
    auto* commands = new RescanCommands(window, context);
    window.enableAction(QStringLiteral("miRescanLibrary"), [commands] { commands->rescanAndQueue(); });
    window.enableAction(QStringLiteral("ActionRescanLibraryX"), [commands] { commands->rescanAndQueue(); });
    window.setNavAction(QStringLiteral("bRescanLibraryPaths"), [commands] { commands->rescanAndQueue(); });
    // "Refresh" and "Rescan" on the settings page "Library Paths".
    if (auto* page = window.findChild<LibraryPathsPage*>()) {
        connect(page, &LibraryPathsPage::refreshRequested, commands, [commands] { commands->refresh(); });
        connect(page, &LibraryPathsPage::rescanRequested, commands,
                [commands] { commands->rescanAndQueue(); });
    }
    // The lists of the last rescan on the debug page.
    if (QWidget* debug = window.page(PageId::Debug); debug && debug->layout()) {
        auto* lists = new MaintenanceLists(context, debug);
        debug->layout()->addWidget(lists);
        connect(commands, &RescanCommands::rescanFinished, lists, &MaintenanceLists::showReport);
        connect(lists, &MaintenanceLists::renameApplied, commands, &RescanCommands::refreshViews);
    }
    return commands;
}

RescanCommands* RescanCommands::Of(QObject& window) {
    return window.findChild<RescanCommands*>(QStringLiteral("RescanCommands"), Qt::FindDirectChildrenOnly);
}

bool RescanCommands::isRunning() const {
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
    if (const auto* page = window_.findChild<LibraryPathsPage*>()) return page->rows();
    return LibraryPaths::StoredRows(window_.settings());
}

void RescanCommands::refreshViews() {
    for (LibraryView* view : window_.findChildren<LibraryView*>())
        view->RefilterNoDelay();
}

void RescanCommands::setViewFrozen(bool frozen) {
    for (LibraryView* view : window_.findChildren<LibraryView*>()) {
        view->setUpdatesEnabled(!frozen);
        view->setEnabled(!frozen);
    }
}

bool RescanCommands::start(bool queue) {
    QToolButton* button = window_.navButton(QStringLiteral("bRescanLibraryPaths"));
    if (isRunning() || (button && !button->isEnabled())) return false;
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
    if (button) button->setEnabled(false);
    window_.SetStatus0(QString());
    window_.SetStatus1(QStringLiteral("Scanning library paths..."));

    RescanRun::Hooks hooks;
    hooks.refreshView = [this] { refreshViews(); };
    if (queue)
        hooks.queueUnprocessed = [this](const QStringList& files) { emit unprocessedFilesQueued(files); };
    // The window's wait panel follows the run from its first step to its end.
    hooks.showProgress = [this](const QString& step, const QString& detail) {
        if (window_.status().waitPanel()->isHidden()) window_.SetStatusPanel(step);
        window_.status().UpdateStatusPanel(step, detail);
    };
    setViewFrozen(true);
    run_ = new RescanRun(&window_, *context_.library, context_, rows, hooks, this);
    connect(run_, &RescanRun::finished, this, [this, button](const RescanReport& report) {
        setViewFrozen(false);
        if (button) button->setEnabled(true);
        window_.SetStatus0(QStringLiteral("Ready"));
        window_.SetStatus1(QString());
        window_.SetStatusPanel(QString());
        if (run_) run_->deleteLater();
        emit rescanFinished(report);
    });
    run_->start();
    return true;
}
