#pragma once

#include <functional>

#include <QFrame>

class AppContext;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class UserDecider;

// What the "Maintenance" panel needs from the rest of the window; each hook may be left empty.
struct MaintenancePanelHooks {
    // Questions and messages; null: the program's message boxes.
    UserDecider* decider = nullptr;
    // "Test Open": opens the file in the player.
    std::function<void(const QString& path)> testOpen;
    // "Test Parse Frames": opens the file in the player and, when it opened, clears its locked
    // mark and generates its frames.
    std::function<void(const QString& path)> testFrames;
};

// The "Maintenance" panel (menu Tools, "Manage Locked Files"): the files frame generation
// marked as unopenable or locked, with unlocking and the two test runs. It floats over the main
// window, centred, and is hidden by "Close".
class MaintenancePanel : public QFrame {
    Q_OBJECT
public:
    MaintenancePanel(AppContext& context, MaintenancePanelHooks hooks, QWidget* parent = nullptr);

    // miLockedFilesClick: shown centred in front, "Cannot Open" chosen, the list filled.
    void open();
    // bMaintenance_FillLockedFilesClick ("Refresh").
    void fill();
    void bUnlock_AllClick();
    void bUnlock_SelectedClick();
    void bUnlock_TestOpenClick();
    void bUnlock_TestFramesClick();
    // "Close" and the caption's close button.
    void bMaintenance_CloseClick();

    QTreeWidget* list() const { return ListViewEx1; }
    QRadioButton* rbCannotOpen() const { return rbCannotOpen_; }
    QRadioButton* rbCannotProcess() const { return rbCannotProcess_; }

private:
    void rbCannotOpenClick();
    // The full path of the selected row, or empty (nothing selected).
    QString selectedPath() const;
    // The selected file, online, with its "cannot open" mark cleared for a test run; empty when
    // there is none or the mark cannot be cleared (said).
    QString selectedFileToTest();
    bool fileOnline(const QString& path);
    void tell(const QString& text);

    AppContext& context_;
    MaintenancePanelHooks hooks_;
    QRadioButton* rbCannotOpen_ = nullptr;
    QRadioButton* rbCannotProcess_ = nullptr;
    QPushButton* bUnlock_TestOpen = nullptr;
    QPushButton* bUnlock_TestFrames = nullptr;
    QTreeWidget* ListViewEx1 = nullptr;
};
