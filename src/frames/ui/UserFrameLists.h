#pragma once

#include <functional>
#include <vector>

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QTimer;
class UserFrameStore;

// The favourites and video-marks lists (`lbFavoriteFrames`, `lbVideoMarksFrames`) with their
// filter boxes (`edFilterXFS`, `edFilterVM`, refilled 300 ms after the last key), the
// favourites' comment strip (`panel_update_frame_comment`: position, comment, file name,
// "update", "x"), the marks' "Edit" row (`edFramePositionX2`, `edFrameCommentsX2`, "Update"),
// a preview of the record clicked, and the keys F2 (comment strip) and Delete (ask, delete).
class UserFrameLists : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // Double click: the frame's video at its position (NavigateToVideoFromFrameFile).
        std::function<void(const QString& framePath)> navigate;
        // Questions (AskYesNoCancel == Yes); tests script them.
        std::function<bool(const QString& text)> askYes;
        std::function<void(const QString& text)> showInfo;
    };
    UserFrameLists(UserFrameStore& store, Hooks hooks, QWidget* parent = nullptr);

    // Snapshot_GENERIC_Filter_WithTimer for both lists: refills them after the delay.
    void RefreshLater();
    // Refills both lists now, keeping the filters.
    void RefreshNow();

    // lbSnapshot_GENERIC_Click for a line of either list (favorites: true for the first).
    void lbSnapshotClick(bool favorites, int row);
    void ShowCommentStrip(bool withFocus);
    void bUpdateFrameCommentClick();
    void bUpdateVideoMarkClick();
    void DeleteCurrent();

    int CurrentSnapshotIdx = -1;
    int CurrentVideoMarkIdx = -1;

    QTabWidget* tabs = nullptr;
    QLineEdit* edFilterXFS = nullptr;
    QLineEdit* edFilterVM = nullptr;
    QListWidget* lbFavoriteFrames = nullptr;
    QListWidget* lbVideoMarksFrames = nullptr;
    QWidget* panel_update_frame_comment = nullptr;
    QLineEdit* edFramePosition = nullptr;
    QLineEdit* edFrameComments = nullptr;
    QLineEdit* edFrameFilename = nullptr;
    QLineEdit* edFramePositionX2 = nullptr;
    QLineEdit* edFrameCommentsX2 = nullptr;
    QPushButton* bUpdateVideoMark = nullptr;
    QLabel* preview = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill(QListWidget* list, bool favorites);

    UserFrameStore& store_;
    Hooks hooks_;
    QTimer* refresh_ = nullptr;
    // The record of each row of the two lists.
    std::vector<int> favoriteRows_;
    std::vector<int> markRows_;
    QString previewPath_;
};
