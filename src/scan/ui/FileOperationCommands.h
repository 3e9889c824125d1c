#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

class AppContext;
class LibraryActivity;
class LibraryView;
class QLineEdit;
class QPushButton;
struct TVideoFile;

// The rename strip of the library list (`Panel15x`): "New filename:", the edit, "OK", "Close"
// and "remove dots". Enter is "OK", Escape is "Close".
class RenameVideoPanel : public QDialog {
    Q_OBJECT
public:
    explicit RenameVideoPanel(QWidget* parent);
    QLineEdit* edEditVideoName = nullptr;
    QPushButton* bRenameMediaFile = nullptr;
    QPushButton* bCancelRename = nullptr;
    QPushButton* bEditFilename_removedots = nullptr;

signals:
    void renameRequested(const QString& text);
};

// The file commands of the library list's context menu: "Rename video file", "Remove from
// Library", "Remove from Library and Disk" (also "Remove from Library" with Shift held) and
// "Locate in explorer", working on the view's current and selected files through
// FileOperations on the window thread. Refused while a worker changes the library (the load,
// a rescan: the shared LibraryActivity).
class FileOperationCommands : public QObject {
    Q_OBJECT
public:
    // Adds the items to the list's context menu; context.library and context.database must be
    // set whenever an item is used.
    static FileOperationCommands* Install(LibraryView& view, AppContext& context, LibraryActivity& activity);

    void piRenameClick();
    void bRenameMediaFileClick(const QString& typedName);
    void piRemoveFromLibraryClick(bool fromDisk);
    void piLocateInExplorerClick();

private:
    FileOperationCommands(LibraryView& view, AppContext& context, LibraryActivity& activity);
    bool busy() const;

    LibraryView& view_;
    AppContext& context_;
    LibraryActivity& activity_;
    QPointer<RenameVideoPanel> panel_;
};
