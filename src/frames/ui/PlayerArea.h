#pragma once

#include <QSlider>
#include <QWidget>

class PlayerSurfaceWidget;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The position slider (`trackbar1`): its maximum is its width in pixels; a press 2 or more
// pixels away from the thumb jumps there at once (PlayerPosition::JumpValue), a press on the
// thumb drags it.
class PositionSlider : public QSlider {
    Q_OBJECT
public:
    explicit PositionSlider(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The player column beside the main pages (`Panel2`): the picture, play, pause and close,
// the volume, the position and length text, the open video's details and the please-wait
// note shown while a file opens. Wiring lives in PlayerController.
class PlayerArea : public QWidget {
    Q_OBJECT
public:
    explicit PlayerArea(QWidget* parent = nullptr);

    // Enables or disables the commands that need an open video, together, and shows or hides
    // the position text.
    void EnablePlayerButtons(bool on);

    PlayerSurfaceWidget* surface = nullptr;
    QToolButton* bPlayVideo = nullptr;
    QToolButton* bPauseVideo = nullptr;
    QToolButton* bCloseLoadedVideo = nullptr;
    QSlider* Tracker1 = nullptr; // volume 0..100
    PositionSlider* trackbar1 = nullptr;
    QToolButton* bFrameBackward_1s = nullptr; // "<<"
    QToolButton* bFrameBackward = nullptr;    // "<"
    QToolButton* bFrameForward = nullptr;     // ">"
    QToolButton* bFrameForward_1s = nullptr;  // ">>"
    QPushButton* bTakeSnapShot = nullptr;
    QPushButton* bCreateChapter = nullptr; // "Add chapter", hidden
    QPushButton* bLaunchPlayer = nullptr;
    QToolButton* bIncreaseVideoSize = nullptr;
    QToolButton* bDecreaseVideoSize = nullptr;
    QToolButton* bSetVideoSize1x = nullptr;
    // The position the seeks use, in seconds (three decimals shown, never below 0).
    QDoubleSpinBox* edVideoPositionSeconds = nullptr;
    // Video marks: comment, position text (follows the player) and "Add mark".
    QLineEdit* edFrameCommentsX = nullptr;
    QLineEdit* edFramePositionX = nullptr;
    QPushButton* bAddNewVideoMark = nullptr;
    QLabel* labelCurrentVideoHhmmss = nullptr;
    QPlainTextEdit* MemoVideoDetails = nullptr;
    QLabel* panelPleaseWait = nullptr;
};
