#pragma once

#include <QWidget>

#include "scan/RescanMerge.h"

class AppContext;
class QPushButton;
class QTreeWidget;

// The rescan's two lists on the debug page: the files it added (`lvMaintenanceNew`) and the
// files it found renamed (`lvMaintenanceRenamed`), with "Process" (carry the selected rename
// through the library) and "Ignore" (drop the selected row). Both lists are replaced by every
// rescan's report.
class MaintenanceLists : public QWidget {
    Q_OBJECT
public:
    explicit MaintenanceLists(AppContext& context, QWidget* parent = nullptr);

    void showReport(const RescanReport& report);

    QTreeWidget* lvMaintenanceNew() const { return lvMaintenanceNew_; }
    QTreeWidget* lvMaintenanceRenamed() const { return lvMaintenanceRenamed_; }
    // bRenamedFiles_ProcessClick: the selected row stays in the list.
    void bRenamedFiles_ProcessClick();
    // bRenamesFiles_IgnoreClick.
    void bRenamesFiles_IgnoreClick();

signals:
    // A rename was carried through the library (the view refreshes).
    void renameApplied();

private:
    AppContext& context_;
    QTreeWidget* lvMaintenanceNew_;
    QTreeWidget* lvMaintenanceRenamed_;
    QList<RenamedFileRow> renamed_; // in the order of the rows
};
