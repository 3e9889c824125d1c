/*
 * Wires the library list's rename, remove and locate commands to FileOperations, and builds the
 * small rename dialog they use. Install creates one commands object, parented to the view, and
 * registers four row actions whose lambdas call the click handlers. The rename and remove handlers
 * first check busy(), which refuses when the library or database is unset or the shared
 * LibraryActivity reports the library changing. The rename dialog is created on first use and kept
 * in a QPointer; it sends typed names through renameRequested to bRenameMediaFileClick. Each
 * handler builds a FileOperations with a MessagesDecider for that one call, then refreshes the
 * view and sets a current video again.
 */
#include "scan/ui/FileOperationCommands.h"

#include <algorithm>

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "browse/ui/LibraryView.h"
#include "library/Library.h"
#include "scan/FileOperations.h"
#include "library/LibraryActivity.h"
#include "settings/AppContext.h"
#include "util/Messages.h"

// Lays out one row: label, edit and three buttons. OK and Enter in the edit both emit
// renameRequested with the raw text, leaving the rename and all its checks to the receiver.
// "remove dots" only rewrites the edit's text through FileOperations::RemoveDots and renames
// nothing.
RenameVideoPanel::RenameVideoPanel(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Panel15x"));
    setWindowTitle(QStringLiteral("Rename video file"));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("New filename:"), this));
    edEditVideoName = new QLineEdit(this);
    edEditVideoName->setObjectName(QStringLiteral("edEditVideoName"));
    edEditVideoName->setMinimumWidth(360);
    layout->addWidget(edEditVideoName, 1);
    bRenameMediaFile = new QPushButton(QStringLiteral("OK"), this);
    bRenameMediaFile->setObjectName(QStringLiteral("bRenameMediaFile"));
    bRenameMediaFile->setDefault(true);
    bCancelRename = new QPushButton(QStringLiteral("Close"), this);
    bCancelRename->setObjectName(QStringLiteral("bCancelRename"));
    bEditFilename_removedots = new QPushButton(QStringLiteral("remove dots"), this);
    bEditFilename_removedots->setObjectName(QStringLiteral("bEditFilename_removedots"));
    layout->addWidget(bRenameMediaFile);
    layout->addWidget(bCancelRename);
    layout->addWidget(bEditFilename_removedots);
    connect(bRenameMediaFile, &QPushButton::clicked, this,
            [this] { emit renameRequested(edEditVideoName->text()); });
    connect(edEditVideoName, &QLineEdit::returnPressed, this,
            [this] { emit renameRequested(edEditVideoName->text()); });
    // Close rejects, which only hides the dialog, so the same panel and its connection are reused
    // on the next rename.
    connect(bCancelRename, &QPushButton::clicked, this, &QDialog::reject);
    connect(bEditFilename_removedots, &QPushButton::clicked, this,
            [this] { edEditVideoName->setText(FileOperations::RemoveDots(edEditVideoName->text())); });
}

FileOperationCommands::FileOperationCommands(LibraryView& view, AppContext& context, LibraryActivity& activity)
    : QObject(&view), view_(view), context_(context), activity_(activity) {
    setObjectName(QStringLiteral("FileOperationCommands"));
}

// The constructor parents the commands object to the view, so the view's lifetime bounds it.
// "Remove from Library and Disk" uses Rule::Always, so it can fire with nothing selected;
// piRemoveFromLibraryClick then returns on the empty list.
FileOperationCommands* FileOperationCommands::Install(LibraryView& view, AppContext& context,
                                                     LibraryActivity& activity) {
    auto* commands = new FileOperationCommands(view, context, activity);
    using Rule = LibraryView::RowRule;
    view.addRowAction(QStringLiteral("piRename"), QStringLiteral("Rename video file"), Rule::ExactlyOne,
                      [commands] { commands->piRenameClick(); }, QKeySequence(Qt::Key_F2));
    view.addRowAction(QStringLiteral("piRemoveFromLibrary"), QStringLiteral("Remove from Library"),
                      Rule::AtLeastOne, [commands] { commands->piRemoveFromLibraryClick(false); },
                      QKeySequence(QKeySequence::Delete));
    view.addRowAction(QStringLiteral("piRemoveFromLibraryAndDisk"), QStringLiteral("Remove from Library and Disk"),
                      Rule::Always, [commands] { commands->piRemoveFromLibraryClick(true); });
    view.addRowAction(QStringLiteral("piLocateInExplorer"), QStringLiteral("Locate in explorer"), Rule::ExactlyOne,
                      [commands] { commands->piLocateInExplorerClick(); });
    // The edit always holds the current video's name.
    connect(&view, &LibraryView::selectionSettled, commands, [commands](TVideoFile* file) {
        // Only touches the edit once the panel exists; a null file (no current video) leaves the
        // typed text as it was.
        if (commands->panel_ && file) commands->panel_->edEditVideoName->setText(file->FileName);
    });
    return commands;
}

bool FileOperationCommands::busy() const {
    // Refusing when either pointer is unset keeps the handlers below from dereferencing a null
    // library or database.
    if (!context_.library || !context_.database) return true;
    return activity_.libraryChanging();
}

void FileOperationCommands::piRenameClick() {
    if (busy()) return;
    // Built with the view as parent on first use. If the dialog is destroyed, the QPointer turns
    // null, and the next call builds and connects a fresh one.
    if (!panel_) {
        panel_ = new RenameVideoPanel(&view_);
        connect(panel_, &RenameVideoPanel::renameRequested, this,
                &FileOperationCommands::bRenameMediaFileClick);
    }
    // With no resolved selected file the edit keeps its previous text.
    if (TVideoFile* file = view_.selectedVideoFile()) panel_->edEditVideoName->setText(file->FileName);
    panel_->show();
    panel_->raise();
    panel_->edEditVideoName->setFocus();
}

void FileOperationCommands::bRenameMediaFileClick(const QString& typedName) {
    // A selected name the library does not resolve to a record is reported by its file name part
    // rather than renamed.
    if (busy() || view_.SelectedRowCount() == 0) return;
    TVideoFile* file = view_.selectedVideoFile();
    MessagesDecider decider;
    if (!file) {
        decider.tell(QStringLiteral("File ") + Library::FileNamePart(view_.selectedVideoFn()) +
                     QStringLiteral(" was not found in library"));
        return;
    }
    CurrentVideoNames current{view_.selectedVideoFn(), QString()};
    FileOperationHooks hooks;
    hooks.decider = &decider;
    hooks.current = &current;
    FileOperations ops(*context_.library, *context_.database, context_, hooks);
    QString trimmed;
    // The edit is set to the trimmed name after every attempt, renamed or not, so a refused rename
    // leaves the cleaned text for another try.
    const FileOperations::RenameResult result = ops.RenameVideo(file, typedName, &trimmed);
    if (panel_) panel_->edEditVideoName->setText(trimmed);
    // Only a completed rename refreshes the row, resets the current video and hides the dialog;
    // any other result leaves the dialog open.
    if (result != FileOperations::RenameResult::Renamed) return;
    view_.refreshFile(file);
    // Set the current video anew so that its name follows the rename.
    view_.SetCurrentVideo(nullptr);
    view_.SetCurrentVideo(file);
    view_.lvMainView()->setFocus();
    if (panel_) panel_->hide();
}

void FileOperationCommands::piRemoveFromLibraryClick(bool fromDisk) {
    if (busy()) return;
    const QList<TVideoFile*> files = view_.GetSelectedVideoFiles();
    if (files.isEmpty()) return;
    MessagesDecider decider;
    FileOperationHooks hooks;
    hooks.decider = &decider;
    FileOperations ops(*context_.library, *context_.database, context_, hooks);
    // The index is taken before removal, because afterwards the first file is no longer in the
    // rows.
    const int index = view_.rows().indexOf(files.first());
    // Holding Shift turns a plain remove into a remove from disk. A result of zero removed files
    // leaves the view and the selection untouched.
    if (ops.RemoveFiles(files, fromDisk || Messages::IsShiftDown()) == 0) return;
    view_.RefilterNoDelay();
    // The row now at the first removed row's place (or the last row) becomes the current
    // video, so the strips leave the removed file's frames.
    const LibraryRows& rows = view_.rows();
    if (rows.count() == 0) return;
    // Example: removing rows 3 and 4 of 10 gives index 3, so the former row 5 becomes current.
    // Removing rows 8 and 9 leaves 8 rows, and the index is clamped to 7.
    TVideoFile* next = rows.at(std::clamp(index, 0, rows.count() - 1));
    view_.SelectItemIdxCentered(next);
    view_.SetCurrentVideo(next);
}

void FileOperationCommands::piLocateInExplorerClick() {
    // Unlike the other handlers, this one does not check busy(); it only needs the library, for
    // the lookup below.
    if (!context_.library) return;
    QString path = view_.selectedVideoFn();
    if (path.isEmpty()) return;
    // When the selected path is not on disk, the matching record's FullPath is used instead. With
    // no matching record, the original path is still handed to the file manager.
    if (!QFileInfo::exists(path))
        if (const TVideoFile* file = context_.library->FindVideoFileByName(path)) path = file->FullPath();
    FileManager::LocateInFileManager(path);
}
