/*
 * Shows a rescan's report as two side-by-side lists, new files and renamed files, and acts on the
 * selected rename. showReport clears both trees and keeps a copy of the report's renamed rows in
 * renamed_, so a tree item's row index is its index in that copy. The Process and Ignore handlers
 * both map the current item back through that index. Process hands the rename to FileOperations
 * with a message-box decider and emits renameApplied when it succeeds. Ignore removes the row from
 * the tree and the copy together, so the two stay aligned.
 */
#include "scan/ui/MaintenanceLists.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "scan/FileOperations.h"
#include "scan/UserDecider.h"
#include "settings/AppContext.h"

// Both columns get stretch 1, so they split the width evenly; the Size column of the new-files
// list is right-aligned in its header and, in showReport, in each row.
MaintenanceLists::MaintenanceLists(AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("MaintenanceLists"));
    auto* layout = new QHBoxLayout(this);

    auto* newBox = new QVBoxLayout;
    newBox->addWidget(new QLabel(QStringLiteral("New files"), this));
    lvMaintenanceNew_ = new QTreeWidget(this);
    lvMaintenanceNew_->setObjectName(QStringLiteral("lvMaintenanceNew"));
    lvMaintenanceNew_->setRootIsDecorated(false);
    lvMaintenanceNew_->setHeaderLabels({QStringLiteral("Filename"), QStringLiteral("Path"), QStringLiteral("Size")});
    lvMaintenanceNew_->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    newBox->addWidget(lvMaintenanceNew_);
    layout->addLayout(newBox, 1);

    auto* renamedBox = new QVBoxLayout;
    renamedBox->addWidget(new QLabel(QStringLiteral("Renamed files"), this));
    lvMaintenanceRenamed_ = new QTreeWidget(this);
    lvMaintenanceRenamed_->setObjectName(QStringLiteral("lvMaintenanceRenamed"));
    lvMaintenanceRenamed_->setRootIsDecorated(false);
    lvMaintenanceRenamed_->setHeaderLabels({QStringLiteral("Previous Filename"), QStringLiteral("New Filename")});
    renamedBox->addWidget(lvMaintenanceRenamed_);
    auto* buttons = new QHBoxLayout;
    auto* process = new QPushButton(QStringLiteral("Process"), this);
    process->setObjectName(QStringLiteral("bRenamedFiles_Process"));
    auto* ignore = new QPushButton(QStringLiteral("Ignore"), this);
    ignore->setObjectName(QStringLiteral("bRenamesFiles_Ignore"));
    buttons->addWidget(process);
    buttons->addWidget(ignore);
    buttons->addStretch(1);
    renamedBox->addLayout(buttons);
    layout->addLayout(renamedBox, 1);

    connect(process, &QPushButton::clicked, this, &MaintenanceLists::bRenamedFiles_ProcessClick);
    connect(ignore, &QPushButton::clicked, this, &MaintenanceLists::bRenamesFiles_IgnoreClick);
}

// Replaces both lists, adding the items in one call per tree. renamed_ is replaced before its tree
// is filled, so it holds the rows in tree order: the third rename in the report is tree row 2 and
// renamed_.at(2).
void MaintenanceLists::showReport(const RescanReport& report) {
    lvMaintenanceNew_->clear();
    lvMaintenanceRenamed_->clear();
    renamed_ = report.lvMaintenanceRenamed;
    QList<QTreeWidgetItem*> items;
    for (const NewFileRow& row : report.lvMaintenanceNew) {
        // Size is shown as the plain number from the report, with no unit formatting.
        auto* item = new QTreeWidgetItem({row.FileName, row.Path, QString::number(row.Size)});
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        items << item;
    }
    lvMaintenanceNew_->addTopLevelItems(items);
    items.clear();
    for (const RenamedFileRow& row : renamed_)
        items << new QTreeWidgetItem({row.PreviousFilename, row.NewFilename});
    lvMaintenanceRenamed_->addTopLevelItems(items);
}

void MaintenanceLists::bRenamedFiles_ProcessClick() {
    // indexOfTopLevelItem returns -1 when there is no current item, which the bounds check below
    // turns into a no-op.
    const int row = lvMaintenanceRenamed_->indexOfTopLevelItem(lvMaintenanceRenamed_->currentItem());
    // Nothing happens without both a library and a database in the context.
    if (row < 0 || row >= renamed_.size() || !context_.library || !context_.database) return;
    const RenamedFileRow& rename = renamed_.at(row);
    MessagesDecider decider;
    FileOperationHooks hooks;
    hooks.decider = &decider;
    FileOperations ops(*context_.library, *context_.database, context_, hooks);
    // On success only renameApplied is emitted, which RescanCommands passes on as libraryChanged;
    // neither renamed_ nor the tree is changed here.
    if (ops.ApplyRenameToLibrary(rename.PreviousFilename, rename.NewFilename, rename.Record)) emit renameApplied();
}

void MaintenanceLists::bRenamesFiles_IgnoreClick() {
    const int row = lvMaintenanceRenamed_->indexOfTopLevelItem(lvMaintenanceRenamed_->currentItem());
    if (row < 0 || row >= renamed_.size()) return;
    // takeTopLevelItem only detaches the item, so it is deleted here; removing the same index from
    // renamed_ keeps row indexes and the copy in step.
    delete lvMaintenanceRenamed_->takeTopLevelItem(row);
    renamed_.removeAt(row);
}
