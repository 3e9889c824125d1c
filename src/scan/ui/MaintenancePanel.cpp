/*
 * Builds and runs the floating Maintenance panel, which lists the files the library database marks
 * as unable to be opened or processed and lets the user unlock them or rerun them through test
 * hooks. The radio buttons choose which mark Maintenance::LockedFiles reads, and each choice also
 * swaps which test link is visible and refills the list. Each unlock or test acts on a path
 * rebuilt from the Path and Filename columns, and most then refill the list from the database so
 * it shows what is still marked. Questions and messages go to the hooks' decider when one is set
 * and to a MessagesDecider otherwise.
 */
#include "scan/ui/MaintenancePanel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "scan/Maintenance.h"
#include "scan/UserDecider.h"
#include "settings/AppContext.h"
#include "util/Paths.h"

namespace {

// Column indexes of ListViewEx1 in header order; selectedPath and bUnlock_AllClick read the Path
// and Filename cells through them.
enum Column { ColFilename, ColPath, ColType, ColErrorMsg, ColErrorDate };

// A flat, underlined push button drawn in the palette's link colour, used for the unlock and test
// actions.
QPushButton* linkButton(const QString& name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: palette(link); text-decoration: underline; }"));
    return button;
}

} // namespace

// The panel starts hidden; open() sizes it, places it and fills it.
MaintenancePanel::MaintenancePanel(AppContext& context, MaintenancePanelHooks hooks, QWidget* parent)
    : QFrame(parent), context_(context), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("panelMaintenance"));
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);

    auto* caption = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Maintenance"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    caption->addWidget(title);
    caption->addStretch(1);
    auto* closeButton = new QToolButton(this);
    closeButton->setObjectName(QStringLiteral("panelMaintenanceClose"));
    closeButton->setText(QStringLiteral("X"));
    caption->addWidget(closeButton);
    layout->addLayout(caption);

    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    page->setObjectName(QStringLiteral("tsLockedFiles"));
    tabs->addTab(page, QStringLiteral("Locked files"));
    layout->addWidget(tabs, 1);

    auto* pageLayout = new QVBoxLayout(page);
    auto* note =
        new QLabel(QStringLiteral("The files listed below could not be opened during a previous operation.\n"
                                  "To ensure program stability they have been marked as locked.\n"
                                  "If you want to retry some of these files, you can unlock them."),
                   page);
    note->setTextFormat(Qt::PlainText);
    pageLayout->addWidget(note);

    auto* choices = new QHBoxLayout;
    rbCannotOpen_ = new QRadioButton(QStringLiteral("\"Cannot Open\" files"), page);
    rbCannotOpen_->setObjectName(QStringLiteral("rbCannotOpen"));
    rbCannotProcess_ = new QRadioButton(QStringLiteral("\"Cannot Process\" files"), page);
    rbCannotProcess_->setObjectName(QStringLiteral("rbCannotProcess"));
    choices->addWidget(rbCannotOpen_);
    choices->addWidget(rbCannotProcess_);
    choices->addStretch(1);
    auto* refresh = new QPushButton(QStringLiteral("Refresh"), page);
    refresh->setObjectName(QStringLiteral("bMaintenance_FillLockedFiles"));
    choices->addWidget(refresh);
    pageLayout->addLayout(choices);

    auto* links = new QHBoxLayout;
    auto* unlockAll = linkButton(QStringLiteral("bUnlock_All"), QStringLiteral("Unlock all"), page);
    auto* unlockSelected =
        linkButton(QStringLiteral("bUnlock_Selected"), QStringLiteral("Unlock selected"), page);
    bUnlock_TestOpen = linkButton(QStringLiteral("bUnlock_TestOpen"), QStringLiteral("Test Open"), page);
    bUnlock_TestFrames =
        linkButton(QStringLiteral("bUnlock_TestFrames"), QStringLiteral("Test Parse Frames"), page);
    links->addWidget(unlockAll);
    links->addWidget(unlockSelected);
    // Only one of the two tests shows at a time, in the same place.
    links->addWidget(bUnlock_TestOpen);
    links->addWidget(bUnlock_TestFrames);
    links->addStretch(1);
    pageLayout->addLayout(links);

    ListViewEx1 = new QTreeWidget(page);
    ListViewEx1->setObjectName(QStringLiteral("ListViewEx1"));
    ListViewEx1->setRootIsDecorated(false);
    ListViewEx1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListViewEx1->setHeaderLabels({QStringLiteral("Filename"), QStringLiteral("Path"), QStringLiteral("Type"),
                                  QStringLiteral("Error Msg"), QStringLiteral("Error Date")});
    // Initial widths in pixels for the five columns, in Column order.
    const int widths[] = {400, 100, 100, 150, 115};
    for (int i = 0; i < 5; ++i)
        ListViewEx1->setColumnWidth(i, widths[i]);
    pageLayout->addWidget(ListViewEx1, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("bMaintenance_Close"));
    bottom->addWidget(close);
    layout->addLayout(bottom);

    // Both radio buttons go to one handler, which reads the current check state rather than which
    // button sent the click.
    connect(rbCannotOpen_, &QRadioButton::clicked, this, &MaintenancePanel::rbCannotOpenClick);
    connect(rbCannotProcess_, &QRadioButton::clicked, this, &MaintenancePanel::rbCannotOpenClick);
    connect(refresh, &QPushButton::clicked, this, &MaintenancePanel::fill);
    connect(unlockAll, &QPushButton::clicked, this, &MaintenancePanel::bUnlock_AllClick);
    connect(unlockSelected, &QPushButton::clicked, this, &MaintenancePanel::bUnlock_SelectedClick);
    connect(bUnlock_TestOpen, &QPushButton::clicked, this, &MaintenancePanel::bUnlock_TestOpenClick);
    connect(bUnlock_TestFrames, &QPushButton::clicked, this, &MaintenancePanel::bUnlock_TestFramesClick);
    connect(close, &QPushButton::clicked, this, &MaintenancePanel::bMaintenance_CloseClick);
    connect(closeButton, &QToolButton::clicked, this, &MaintenancePanel::bMaintenance_CloseClick);
    hide();
}

// Fits the panel inside its parent with a 20-pixel margin on each side, capped at 900 by 520, and
// centres it: in a 1000 by 500 parent it becomes 900 by 460 at (50, 20). Checking Cannot Open from
// code emits no clicked signal, so the handler is called directly to swap the links and fill the
// list.
void MaintenancePanel::open() {
    if (QWidget* owner = parentWidget()) {
        const QSize size(std::min(owner->width() - 40, 900), std::min(owner->height() - 40, 520));
        resize(size);
        move((owner->width() - size.width()) / 2, (owner->height() - size.height()) / 2);
    }
    show();
    raise();
    rbCannotOpen_->setChecked(true);
    rbCannotOpenClick();
}

// Shows Test Open for the Cannot Open list and Test Parse Frames for the other list, then reloads
// the list for the chosen mark.
void MaintenancePanel::rbCannotOpenClick() {
    const bool cannotOpen = rbCannotOpen_->isChecked();
    bUnlock_TestOpen->setVisible(cannotOpen);
    bUnlock_TestFrames->setVisible(!cannotOpen);
    fill();
}

// The list is cleared first, so a missing database or a failed query leaves it empty; a query
// error is told to the user. The Type column holds the same text in every row, taken from the
// chosen mark.
void MaintenancePanel::fill() {
    ListViewEx1->clear();
    if (!context_.database) return;
    const bool cannotOpen = rbCannotOpen_->isChecked();
    QList<TFileWithErrorStatus> rows;
    QString error;
    if (!Maintenance::LockedFiles(*context_.database, cannotOpen, &rows, &error)) {
        tell(error);
        return;
    }
    const QString type = cannotOpen ? QStringLiteral("CANNOT OPEN") : QStringLiteral("LOCKED");
    QList<QTreeWidgetItem*> items;
    for (const TFileWithErrorStatus& r : std::as_const(rows))
        items << new QTreeWidgetItem({r.FileName, r.Path, type, r.ErrorMessage, r.ErrorDateStr});
    ListViewEx1->addTopLevelItems(items);
}

QString MaintenancePanel::selectedPath() const {
    const QTreeWidgetItem* item = ListViewEx1->currentItem();
    // A current item that is not selected counts as no selection.
    if (!item || !item->isSelected()) return {};
    QString folder = item->text(ColPath);
    // A slash is added only when the folder lacks one, so "/videos" and "/videos/" both give
    // "/videos/a.mkv"; an empty folder gives the bare file name.
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    return folder + item->text(ColFilename);
}

void MaintenancePanel::tell(const QString& text) {
    if (hooks_.decider)
        hooks_.decider->tell(text);
    else
        MessagesDecider().tell(text);
}

// Only an existing regular file counts as online; otherwise the user is told the offline text.
bool MaintenancePanel::fileOnline(const QString& path) {
    if (QFileInfo(path).isFile()) return true;
    tell(Maintenance::OfflineText());
    return false;
}

// Asks once for the whole list, then unlocks row by row. Offline files are gathered and reported
// together after the loop. The first failure is told and stops the loop, so the rows after it stay
// locked. The list is refilled in every case.
void MaintenancePanel::bUnlock_AllClick() {
    if (!context_.database || ListViewEx1->topLevelItemCount() == 0) return;
    MessagesDecider boxes;
    // A local MessagesDecider stands in when no decider hook is set; it lives until the method
    // returns.
    UserDecider& decider = hooks_.decider ? *hooks_.decider : boxes;
    if (decider.ask(QStringLiteral("Are you sure you want to unlock all listed files?")) !=
        MessageAnswer::Yes)
        return;
    QStringList offline;
    for (int i = 0; i < ListViewEx1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = ListViewEx1->topLevelItem(i);
        const QString path = Paths::IncludeSlash(item->text(ColPath)) + item->text(ColFilename);
        QString error;
        const auto result = Maintenance::UnlockFile(*context_.database, path, &error);
        if (result == Maintenance::UnlockResult::Offline)
            offline << path;
        else if (result == Maintenance::UnlockResult::Failed) {
            tell(error);
            break;
        }
    }
    if (!offline.isEmpty())
        tell(Maintenance::OfflineText() + QStringLiteral(":\n") + offline.join(QLatin1Char('\n')));
    fill();
}

void MaintenancePanel::bUnlock_SelectedClick() {
    const QString path = selectedPath();
    if (path.isEmpty() || !context_.database) return;
    MessagesDecider boxes;
    UserDecider& decider = hooks_.decider ? *hooks_.decider : boxes;
    if (decider.ask(QStringLiteral("Are you sure you want to unlock the selected file?")) !=
        MessageAnswer::Yes)
        return;
    QString error;
    // Any result other than Unlocked tells the error text the call returned.
    if (Maintenance::UnlockFile(*context_.database, path, &error) != Maintenance::UnlockResult::Unlocked)
        tell(error);
    fill();
}

// Requires a selected row, a database and a file that exists, then clears the cannot-open mark,
// keyed by Library::FileNamePart of the path, so the test starts with the file unmarked.
QString MaintenancePanel::selectedFileToTest() {
    const QString path = selectedPath();
    if (path.isEmpty() || !context_.database || !fileOnline(path)) return {};
    QString error;
    if (!context_.database->SetCannotOpen(Library::FileNamePart(path), false, &error)) {
        tell(error);
        return {};
    }
    return path;
}

void MaintenancePanel::bUnlock_TestOpenClick() {
    const QString path = selectedFileToTest();
    if (path.isEmpty()) return;
    // The list is refilled after the hook returns, so it shows the marks as the test left them.
    if (hooks_.testOpen) hooks_.testOpen(path);
    fill();
}

void MaintenancePanel::bUnlock_TestFramesClick() {
    const QString path = selectedFileToTest();
    // Unlike Test Open, the list is not refilled here.
    if (!path.isEmpty() && hooks_.testFrames) hooks_.testFrames(path);
}

// Hiding keeps the panel and its list for the next open().
void MaintenancePanel::bMaintenance_CloseClick() {
    hide();
}
