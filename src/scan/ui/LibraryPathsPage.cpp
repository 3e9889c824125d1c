/*
 * Edits the list of library folders, each with include and exclude masks and a subfolder flag, and
 * previews which files one folder would yield. rows_ is the working list: the add, edit, delete
 * and move handlers change it, then refreshList rebuilds the tree from it and rowsChanged is
 * emitted. loadFrom keeps both the raw stored rows and their parsed form, so saveTo can write
 * untouched rows back with their stored check marks and mask spelling. Adding and editing go
 * through a panel floated and centred over the page, which disables the list while shown. Preview
 * walks the folder through QtConcurrent, and a watcher fills the memo and summary on the window
 * thread.
 */
#include "scan/ui/LibraryPathsPage.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "settings/SettingsStore.h"
#include "util/Messages.h"
#include "util/Strings.h"

LibraryPathsPage::LibraryPathsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tsLibraryPaths"));

    lvMonitorPaths = new QTreeWidget(this);
    lvMonitorPaths->setObjectName(QStringLiteral("lvMonitorPaths"));
    lvMonitorPaths->setColumnCount(4);
    lvMonitorPaths->setHeaderLabels({QStringLiteral("Path"), QStringLiteral("Include"),
                                     QStringLiteral("Exclude"), QStringLiteral("Subdirectories")});
    const int widths[] = {250, 150, 150, 100};
    for (int c = 0; c < 4; ++c)
        lvMonitorPaths->setColumnWidth(c, widths[c]);
    lvMonitorPaths->setRootIsDecorated(false);
    lvMonitorPaths->setItemsExpandable(false);
    lvMonitorPaths->setUniformRowHeights(true);
    lvMonitorPaths->setSelectionMode(QAbstractItemView::SingleSelection);
    lvMonitorPaths->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvMonitorPaths->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    bLibraryPaths_Add = button("bLibraryPaths_Add", QStringLiteral("Add"));
    bLibraryPaths_Edit = button("bLibraryPaths_Edit", QStringLiteral("Edit"));
    bLibraryPaths_Delete = button("bLibraryPaths_Delete", QStringLiteral("Delete"));
    bLibraryPaths_MoveUp = button("bLibraryPaths_MoveFolderUp", QStringLiteral("Move up"));
    bLibraryPaths_MoveDown = button("bLibraryPaths_MoveFolderDown", QStringLiteral("Move down"));
    bLibraryPaths_Preview = button("bLibraryPaths_Preview", QStringLiteral("Preview"));
    bLibraryPaths_Rescan = button("bLibraryPaths_Rescan", QStringLiteral("Refresh"));
    bLibraryPaths_Rescan->setToolTip(QStringLiteral("Rescan the library paths"));
    // This "Rescan" button and the "Refresh" button above only emit signals (connected below); the
    // page itself runs no rescan.
    bGenerateFrames = button("bGenerateFrames", QStringLiteral("Rescan"));
    bGenerateFrames->setToolTip(
        QStringLiteral("Rescan the library paths, then list the videos without frames for generation"));

    memoCatalog = new QPlainTextEdit(this);
    memoCatalog->setObjectName(QStringLiteral("memoCatalog"));
    memoCatalog->setReadOnly(true);
    memoCatalog->setLineWrapMode(QPlainTextEdit::NoWrap);
    lblPreviewSummary = new QLabel(this);
    lblPreviewSummary->setObjectName(QStringLiteral("lblPreviewSummary"));
    lblPreviewSummary->setTextFormat(Qt::PlainText);
    lblPreviewSummary->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {bLibraryPaths_Add, bLibraryPaths_Edit, bLibraryPaths_Delete, bLibraryPaths_MoveUp,
                           bLibraryPaths_MoveDown, bLibraryPaths_Preview})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(bLibraryPaths_Rescan);
    buttons->addWidget(bGenerateFrames);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lvMonitorPaths, 2);
    layout->addLayout(buttons);
    layout->addWidget(memoCatalog, 1);
    layout->addWidget(lblPreviewSummary);

    // The editor panel floats over the page; while it is open the list is disabled.
    panelAddEditLibraryPath = new QFrame(this);
    panelAddEditLibraryPath->setObjectName(QStringLiteral("panelAddEditLibraryPath"));
    panelAddEditLibraryPath->setFrameShape(QFrame::StyledPanel);
    panelAddEditLibraryPath->setAutoFillBackground(true);
    auto* caption = new QLabel(QStringLiteral("Add library path"), panelAddEditLibraryPath);
    caption->setObjectName(QStringLiteral("lblAddEditLibraryPathCaption"));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    edLibraryPath_Directory = new QLineEdit(panelAddEditLibraryPath);
    edLibraryPath_Directory->setObjectName(QStringLiteral("edLibraryPath_Directory"));
    bLibraryPath_Browse = new QPushButton(QStringLiteral("..."), panelAddEditLibraryPath);
    bLibraryPath_Browse->setObjectName(QStringLiteral("bLibraryPath_Browse"));
    cbLibraryPath_Subdirectories =
        new QCheckBox(QStringLiteral("include subfolders"), panelAddEditLibraryPath);
    cbLibraryPath_Subdirectories->setObjectName(QStringLiteral("cbLibraryPath_Subdirectories"));
    edLibraryPath_Include = new QLineEdit(panelAddEditLibraryPath);
    edLibraryPath_Include->setObjectName(QStringLiteral("edLibraryPath_Include"));
    edLibraryPath_Exclude = new QLineEdit(panelAddEditLibraryPath);
    edLibraryPath_Exclude->setObjectName(QStringLiteral("edLibraryPath_Exclude"));
    auto* hint =
        new QLabel(QStringLiteral("separate by semicolon e.g. *.avi; *.mpg; *.wmv"), panelAddEditLibraryPath);
    hint->setTextFormat(Qt::PlainText);
    bLibraryPaths_UpdatePath = new QPushButton(QStringLiteral("Add"), panelAddEditLibraryPath);
    bLibraryPaths_UpdatePath->setObjectName(QStringLiteral("bLibraryPaths_UpdatePath"));
    bCloseEditLibraryPath = new QPushButton(QStringLiteral("Close"), panelAddEditLibraryPath);
    bCloseEditLibraryPath->setObjectName(QStringLiteral("bCloseEditLibraryPath"));

    auto* grid = new QGridLayout(panelAddEditLibraryPath);
    grid->addWidget(caption, 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Directory:"), panelAddEditLibraryPath), 1, 0);
    grid->addWidget(edLibraryPath_Directory, 1, 1);
    grid->addWidget(bLibraryPath_Browse, 1, 2);
    grid->addWidget(cbLibraryPath_Subdirectories, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Include:"), panelAddEditLibraryPath), 3, 0);
    grid->addWidget(edLibraryPath_Include, 3, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Exclude:"), panelAddEditLibraryPath), 4, 0);
    grid->addWidget(edLibraryPath_Exclude, 4, 1, 1, 2);
    grid->addWidget(hint, 5, 1, 1, 2);
    auto* panelButtons = new QHBoxLayout;
    panelButtons->addStretch(1);
    panelButtons->addWidget(bLibraryPaths_UpdatePath);
    panelButtons->addWidget(bCloseEditLibraryPath);
    grid->addLayout(panelButtons, 6, 0, 1, 3);
    grid->setColumnMinimumWidth(1, 360);
    panelAddEditLibraryPath->hide();

    connect(bLibraryPaths_Add, &QPushButton::clicked, this, &LibraryPathsPage::bLibraryPaths_AddClick);
    connect(bLibraryPaths_Edit, &QPushButton::clicked, this, &LibraryPathsPage::bLibraryPaths_EditClick);
    // A double-click edits the row exactly as the Edit button does.
    connect(lvMonitorPaths, &QTreeWidget::itemDoubleClicked, this,
            &LibraryPathsPage::bLibraryPaths_EditClick);
    connect(bLibraryPaths_Delete, &QPushButton::clicked, this, &LibraryPathsPage::bLibraryPaths_DeleteClick);
    // Both move buttons share one handler; the flag picks the direction.
    connect(bLibraryPaths_MoveUp, &QPushButton::clicked, this,
            [this] { bLibraryPaths_MoveFolderUpClick(false); });
    connect(bLibraryPaths_MoveDown, &QPushButton::clicked, this,
            [this] { bLibraryPaths_MoveFolderUpClick(true); });
    connect(bLibraryPaths_UpdatePath, &QPushButton::clicked, this,
            &LibraryPathsPage::bLibraryPaths_UpdatePathClick);
    connect(bCloseEditLibraryPath, &QPushButton::clicked, this,
            &LibraryPathsPage::bCloseEditLibraryPathClick);
    connect(bLibraryPaths_Preview, &QPushButton::clicked, this,
            &LibraryPathsPage::bLibraryPaths_PreviewClick);
    connect(bLibraryPaths_Rescan, &QPushButton::clicked, this, &LibraryPathsPage::refreshRequested);
    connect(bGenerateFrames, &QPushButton::clicked, this, &LibraryPathsPage::rescanRequested);
    // The dialog opens at the edit's current text. A cancelled dialog returns an empty string,
    // which leaves the edit untouched; a chosen folder is stored with a trailing slash.
    connect(bLibraryPath_Browse, &QPushButton::clicked, this, [this] {
        const QString dir =
            QFileDialog::getExistingDirectory(this, QString(), edLibraryPath_Directory->text());
        if (!dir.isEmpty()) edLibraryPath_Directory->setText(LibraryPaths::WithTrailingSlash(dir));
    });

    auto* up = new QAction(this);
    up->setObjectName(QStringLiteral("Action_ListBox_MoveUp"));
    up->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    // Because the actions are added to the list, Ctrl+Up and Ctrl+Down fire only while the focus
    // is in the list or its children.
    up->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(up, &QAction::triggered, this, [this] { bLibraryPaths_MoveFolderUpClick(false); });
    auto* down = new QAction(this);
    down->setObjectName(QStringLiteral("Action_ListBox_MoveDown"));
    down->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    down->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(down, &QAction::triggered, this, [this] { bLibraryPaths_MoveFolderUpClick(true); });
    lvMonitorPaths->addAction(up);
    lvMonitorPaths->addAction(down);

    // Runs on the window thread when the walk ends. It re-enables the Preview button that
    // bLibraryPaths_PreviewClick disabled, so only one walk runs at a time.
    connect(&preview_, &QFutureWatcher<Preview>::finished, this, [this] {
        const Preview result = preview_.result();
        memoCatalog->setPlainText(result.lines.join(u'\n'));
        lblPreviewSummary->setText(PreviewSummary(result));
        bLibraryPaths_Preview->setEnabled(true);
        emit previewFinished();
    });
}

namespace {

// The row's files, and what its masks leave out, from one walk over every file.
LibraryPathsPage::Preview previewRow(const LibraryPathRow& row) {
    // The masks test the raw name bytes: the last path segment of NativePath when it is set,
    // otherwise FileName as UTF-8.
    LibraryPathsPage::Preview out;
    const MaskSet masks(row.includeMasks, row.excludeMasks);
    for (const TFileType& f : ScanFolders({row.folder}, row.recursive, {}, {})) {
        const QByteArray name = f.NativePath.isEmpty() ? f.FileName.toUtf8()
                                                       : f.NativePath.mid(f.NativePath.lastIndexOf('/') + 1);
        if (!masks.accepts(name)) {
            ++out.leftOutByMasks;
            const qsizetype dot = f.FileName.lastIndexOf(u'.');
            // Files left out are tallied by lowercase extension from the last dot. "Clip.MKV"
            // counts under ".mkv". A name whose only dot is its first character, such as
            // ".profile", counts under the empty key, shown as "without extension".
            ++out.leftOutBy[dot > 0 ? f.FileName.mid(dot).toLower() : QString()];
            continue;
        }
        const QString line = f.FullFileName();
        const QString trimmed = line.trimmed();
        // These substrings are matched anywhere in the full name, and only after the masks
        // accepted the file. Matching files are counted, not listed.
        if (trimmed.contains(QStringLiteral(".lock")) || trimmed.contains(QStringLiteral(".png"))) {
            ++out.framesOrLocks;
            continue;
        }
        out.lines << line;
    }
    return out;
}

} // namespace

// Example: 12 lines, 6 masked-out files and a tally of {".jpg": 3, "": 2, ".txt": 1} give "12
// files listed. 6 files are left out by the masks (3 .jpg, 2 without extension, 1 .txt)."
QString LibraryPathsPage::PreviewSummary(const Preview& preview) {
    QString text = preview.lines.size() == 1 ? QStringLiteral("1 file listed.")
                                             : QStringLiteral("%1 files listed.").arg(preview.lines.size());
    if (preview.leftOutByMasks > 0) {
        // The extensions left out most, so a missing container stands out.
        QList<QPair<QString, int>> counts;
        for (auto it = preview.leftOutBy.begin(); it != preview.leftOutBy.end(); ++it)
            counts.append({it.key(), it.value()});
        // The sort is descending by count and stable, so tied extensions keep the order the map
        // yields them in.
        std::stable_sort(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        QStringList parts;
        // At most six extensions are named; a seventh or more adds "..." instead.
        for (qsizetype i = 0; i < counts.size() && i < 6; ++i)
            parts << QStringLiteral("%1 %2")
                         .arg(counts[i].second)
                         .arg(counts[i].first.isEmpty() ? QStringLiteral("without extension")
                                                        : counts[i].first);
        if (counts.size() > 6) parts << QStringLiteral("...");
        text += u' ' +
                (preview.leftOutByMasks == 1
                     ? QStringLiteral("1 file is left out by the masks")
                     : QStringLiteral("%1 files are left out by the masks").arg(preview.leftOutByMasks)) +
                QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QStringLiteral(").");
    }
    if (preview.framesOrLocks > 0)
        text += u' ' + (preview.framesOrLocks == 1
                            ? QStringLiteral("1 frame picture or lock file is not listed.")
                            : QStringLiteral("%1 frame pictures or lock files are not listed.")
                                  .arg(preview.framesOrLocks));
    return text;
}

void LibraryPathsPage::setDefaultExtensionsProvider(std::function<QString()> provider) {
    defaultExtensions_ = std::move(provider);
}

QString LibraryPathsPage::GetDefaultVideoExtensions() const {
    const QString text = defaultExtensions_ ? defaultExtensions_() : QString();
    // An unset provider, or one that returns blank text, falls back to the built-in video
    // extensions.
    return Strings::TrimText(text).isEmpty() ? LibraryPaths::DefaultVideoExtensions() : text;
}

void LibraryPathsPage::setRows(const QList<LibraryPathRow>& rows) {
    rows_ = rows;
    refreshList();
}

void LibraryPathsPage::loadFrom(const SettingsStore& store) {
    // With no stored key, the rows set beforehand stay as they are.
    if (!store.hasValue(SettingsKeys::MonitorPaths)) return; // keep the design value
    // Both the raw rows and their parsed form are kept; saveTo compares the current rows with
    // storedParsed_ and copies details from storedRows_ at the same index.
    storedRows_ = store.listViewRows(SettingsKeys::MonitorPaths);
    storedParsed_ = LibraryPaths::FromListViewRows(storedRows_, GetDefaultVideoExtensions());
    setRows(storedParsed_);
    // Invalid rows stay in the list, and each one shows its own info message.
    for (const LibraryPathRow& r : std::as_const(rows_))
        if (!r.valid) Messages::ShowInfo(QStringLiteral("Invalid entry in MonitorPaths"));
}

void LibraryPathsPage::saveTo(SettingsStore& store) const {
    QList<ListViewRow> out;
    QList<bool> used(storedParsed_.size(), false);
    // Each stored row can match at most one current row (used[]). So two identical current rows
    // take two identical stored entries in order, and a third gets no stored details.
    for (const LibraryPathRow& row : rows_) {
        ListViewRow written = LibraryPaths::ToListViewRow(row);
        for (qsizetype i = 0; i < storedParsed_.size(); ++i) {
            if (used[i] || storedParsed_[i] != row) continue;
            // A row the user left alone keeps its check mark and its mask texts as typed
            // ("*.mp4;*.mkv" is not rewritten as "*.mp4; *.mkv").
            used[i] = true;
            const ListViewRow& stored = storedRows_[i];
            written.checked = stored.checked;
            written.selected = stored.selected;
            // Only the include and exclude texts (subitems 0 and 1) are carried over, and only
            // when the stored text is non-empty and splits into the same mask items as the new
            // text.
            for (int k = 0; k < 2 && k < written.subItems.size() && k < stored.subItems.size(); ++k)
                if (!stored.subItems[k].isEmpty() &&
                    LibraryPaths::SplitMaskItems(stored.subItems[k]) == LibraryPaths::SplitMaskItems(written.subItems[k]))
                    written.subItems[k] = stored.subItems[k];
            break;
        }
        out << written;
    }
    store.setListViewRows(SettingsKeys::MonitorPaths, out);
}

int LibraryPathsPage::selectedRow() const {
    const QList<QTreeWidgetItem*> sel = lvMonitorPaths->selectedItems();
    // Single selection: the first selected item is the only one, and -1 means nothing is selected.
    return sel.isEmpty() ? -1 : lvMonitorPaths->indexOfTopLevelItem(sel.first());
}

void LibraryPathsPage::selectRow(int row) {
    lvMonitorPaths->clearSelection();
    if (QTreeWidgetItem* item = lvMonitorPaths->topLevelItem(row)) {
        item->setSelected(true);
        lvMonitorPaths->setCurrentItem(item);
    }
}

bool LibraryPathsPage::editorVisible() const {
    return panelAddEditLibraryPath->isVisible();
}

void LibraryPathsPage::refreshList() {
    // The selected index is restored after the rebuild. It is dropped when it now falls outside
    // the list, for example after deleting the last row.
    const int selected = selectedRow();
    lvMonitorPaths->clear();
    for (const LibraryPathRow& r : std::as_const(rows_)) {
        const ListViewRow shown = LibraryPaths::ToListViewRow(r);
        auto* item = new QTreeWidgetItem(QStringList{shown.caption, shown.subItems.value(0),
                                                     shown.subItems.value(1), shown.subItems.value(2)});
        lvMonitorPaths->addTopLevelItem(item);
    }
    if (selected >= 0 && selected < rows_.size()) selectRow(selected);
}

void LibraryPathsPage::showEditor(const QString& caption) {
    bLibraryPaths_UpdatePath->setText(caption);
    lvMonitorPaths->setEnabled(false);
    centreEditor();
    panelAddEditLibraryPath->show();
    panelAddEditLibraryPath->raise();
    edLibraryPath_Directory->setFocus();
}

void LibraryPathsPage::centreEditor() {
    panelAddEditLibraryPath->adjustSize();
    // Bounded to the page size, so the panel never exceeds the page and the centred origin below
    // is never negative.
    const QSize s = panelAddEditLibraryPath->sizeHint().boundedTo(size());
    panelAddEditLibraryPath->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(),
                                         s.height());
}

void LibraryPathsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The panel floats rather than sitting in a layout, so it has to be recentred by hand when the
    // page resizes.
    if (panelAddEditLibraryPath->isVisible()) centreEditor();
}

void LibraryPathsPage::bLibraryPaths_AddClick() {
    // Clearing the selection is what makes the later UpdatePath click append a new row. That click
    // decides between adding and editing from selectedRow(), and the disabled list keeps the
    // selection fixed while the panel is open.
    lvMonitorPaths->clearSelection();
    lvMonitorPaths->setCurrentItem(nullptr);
    edLibraryPath_Directory->clear();
    cbLibraryPath_Subdirectories->setChecked(true);
    edLibraryPath_Include->setText(GetDefaultVideoExtensions());
    edLibraryPath_Exclude->clear();
    showEditor(QStringLiteral("Add"));
}

void LibraryPathsPage::bLibraryPaths_EditClick() {
    const int row = selectedRow();
    if (row < 0) return;
    const LibraryPathRow& r = rows_[row];
    edLibraryPath_Directory->setText(r.folder);
    edLibraryPath_Include->setText(r.includeText());
    edLibraryPath_Exclude->setText(r.excludeText());
    cbLibraryPath_Subdirectories->setChecked(r.recursive);
    showEditor(QStringLiteral("Update"));
}

bool LibraryPathsPage::SaveLibraryPathEntry(bool editing) {
    const QString folder = LibraryPaths::WithTrailingSlash(edLibraryPath_Directory->text());
    const int selected = selectedRow();
    // The duplicate test runs before the directory test. When editing, the edited row's index is
    // passed; when adding, -1 is passed.
    if (LibraryPaths::IsDirectoryInPathList(rows_, folder, editing ? selected : -1)) {
        Messages::ShowInfo(QStringLiteral("Directory is already in the list"));
        return false;
    }
    // An empty directory is refused here as well as a path that is not a folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        Messages::ShowInfo(QStringLiteral("No such directory"));
        return false;
    }
    LibraryPathRow row;
    row.folder = folder;
    row.includeMasks = LibraryPaths::SplitMaskItems(edLibraryPath_Include->text());
    row.excludeMasks = LibraryPaths::SplitMaskItems(edLibraryPath_Exclude->text());
    row.recursive = cbLibraryPath_Subdirectories->isChecked();
    // The new row is checked against what the settings store accepts before rows_ changes, so a
    // refused row leaves the list as it was.
    const QString refusal = SettingsStore::ListViewRowsRefusal({LibraryPaths::ToListViewRow(row)});
    if (!refusal.isEmpty()) {
        Messages::ShowError(refusal + QStringLiteral("."));
        return false;
    }
    if (editing && selected >= 0) {
        rows_[selected] = row;
    } else {
        rows_ << row;
    }
    refreshList();
    // The edited row stays selected, and a newly added row (now the last one) becomes the
    // selection.
    selectRow(editing && selected >= 0 ? selected : int(rows_.size()) - 1);
    emit rowsChanged();
    return true;
}

void LibraryPathsPage::bLibraryPaths_UpdatePathClick() {
    // On failure the panel stays open and the list stays disabled, so the user can correct the
    // entry.
    if (!SaveLibraryPathEntry(selectedRow() >= 0)) return;
    lvMonitorPaths->setEnabled(true);
    panelAddEditLibraryPath->hide();
}

void LibraryPathsPage::bCloseEditLibraryPathClick() {
    lvMonitorPaths->setEnabled(true);
    panelAddEditLibraryPath->hide();
}

void LibraryPathsPage::bLibraryPaths_DeleteClick() {
    const int row = selectedRow();
    if (row < 0) return;
    // Only Yes deletes; No and Cancel both leave the list unchanged.
    if (Messages::AskYesNoCancel(QStringLiteral("Are you sure you want to delete the selected record?")) !=
        MessageAnswer::Yes)
        return;
    rows_.removeAt(row);
    refreshList();
    emit rowsChanged();
}

void LibraryPathsPage::bLibraryPaths_MoveFolderUpClick(bool down) {
    const int row = selectedRow();
    const int other = down ? row + 1 : row - 1;
    // Example: moving row 0 up gives other = -1, and moving the last row down gives other = size.
    // Both return without a change.
    if (row < 0 || other < 0 || other >= rows_.size()) return;
    rows_.swapItemsAt(row, other);
    refreshList();
    selectRow(other);
    emit rowsChanged();
}

void LibraryPathsPage::bLibraryPaths_PreviewClick() {
    const int row = selectedRow();
    // A second click while a walk runs is ignored.
    if (row < 0 || preview_.isRunning()) return;
    // The row is copied, and the copy is captured by value, so edits to rows_ during the walk do
    // not reach the worker.
    const LibraryPathRow r = rows_[row];
    memoCatalog->clear();
    lblPreviewSummary->clear();
    bLibraryPaths_Preview->setEnabled(false);
    // Unlike the library scan, the include text is taken as it stands (empty: every file).
    preview_.setFuture(QtConcurrent::run([r] { return previewRow(r); }));
}
