#pragma once

#include <functional>

#include <QFutureWatcher>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QWidget>

#include "scan/FolderScanner.h"
#include "scan/LibraryPath.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class SettingsStore;

// The settings page "Library Paths": the list of library path rows with Add, Edit, Delete,
// Move up/down and Preview, and the "Add library path" editor panel. Rows are kept as
// structures; the settings store receives them as list-view rows.
class LibraryPathsPage : public QWidget {
    Q_OBJECT
public:
    // What a preview found under a row's folder.
    struct Preview {
        QStringList lines;            // the files the row yields, full paths
        int leftOutByMasks = 0;       // files the include and exclude masks leave out
        QMap<QString, int> leftOutBy; // of those, how many per extension (".mkv"; "" for none)
        int framesOrLocks = 0;        // matching names with ".png" or ".lock", never listed
    };

    explicit LibraryPathsPage(QWidget* parent = nullptr);

    // The include text given to new rows (the "Default video extensions" box of the page
    // "General"); the built-in list when unset or blank.
    void setDefaultExtensionsProvider(std::function<QString()> provider);
    QString GetDefaultVideoExtensions() const;

    QList<LibraryPathRow> rows() const { return rows_; }
    void setRows(const QList<LibraryPathRow>& rows);
    // Reads "lvMonitorPaths.Items". Rows with two or fewer sub-items are kept unchanged and
    // reported once each with "Invalid entry in MonitorPaths".
    void loadFrom(const SettingsStore& store);
    void saveTo(SettingsStore& store) const;

    // Handlers, named after the controls they serve.
    void bLibraryPaths_AddClick();
    void bLibraryPaths_EditClick();
    void bLibraryPaths_DeleteClick();
    void bLibraryPaths_MoveFolderUpClick(bool down);
    void bLibraryPaths_UpdatePathClick();
    void bCloseEditLibraryPathClick();
    void bLibraryPaths_PreviewClick();
    // The line under the preview: how many files are listed and what the masks leave out.
    static QString PreviewSummary(const Preview& preview);
    // Stores the editor's fields in the selected row (editing) or a new last row.
    bool SaveLibraryPathEntry(bool editing);

    int selectedRow() const;
    void selectRow(int row);
    bool editorVisible() const;

    QTreeWidget* lvMonitorPaths = nullptr;
    QFrame* panelAddEditLibraryPath = nullptr;
    QLineEdit* edLibraryPath_Directory = nullptr;
    QPushButton* bLibraryPath_Browse = nullptr;
    QCheckBox* cbLibraryPath_Subdirectories = nullptr;
    QLineEdit* edLibraryPath_Include = nullptr;
    QLineEdit* edLibraryPath_Exclude = nullptr;
    QPushButton* bLibraryPaths_UpdatePath = nullptr;
    QPushButton* bCloseEditLibraryPath = nullptr;
    QPushButton* bLibraryPaths_Add = nullptr;
    QPushButton* bLibraryPaths_Edit = nullptr;
    QPushButton* bLibraryPaths_Delete = nullptr;
    QPushButton* bLibraryPaths_MoveUp = nullptr;
    QPushButton* bLibraryPaths_MoveDown = nullptr;
    QPushButton* bLibraryPaths_Preview = nullptr;
    // "Refresh" rescans the library; "Rescan" rescans and offers the unprocessed files to the
    // frame generation. The window's rescan commands answer the two signals.
    QPushButton* bLibraryPaths_Rescan = nullptr;
    QPushButton* bGenerateFrames = nullptr;
    QPlainTextEdit* memoCatalog = nullptr;
    QLabel* lblPreviewSummary = nullptr;

signals:
    // The rows changed (add, update, delete, move): the owner saves them when it saves.
    void rowsChanged();
    // A preview finished and memoCatalog holds its lines.
    void previewFinished();
    void refreshRequested();
    void rescanRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshList();
    void showEditor(const QString& caption);
    void centreEditor();

    QList<LibraryPathRow> rows_;
    // The rows as the settings file had them, and as read: a row the user did not change is
    // written back with its stored check mark and mask texts.
    QList<ListViewRow> storedRows_;
    QList<LibraryPathRow> storedParsed_;
    std::function<QString()> defaultExtensions_;
    QFutureWatcher<Preview> preview_;
};
