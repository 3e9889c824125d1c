#pragma once

#include <QWidget>

class PlayerSurfaceWidget;
class QLabel;
class QPlainTextEdit;
class QSlider;
class QToolButton;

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
    QLabel* labelCurrentVideoHhmmss = nullptr;
    QPlainTextEdit* MemoVideoDetails = nullptr;
    QLabel* panelPleaseWait = nullptr;
};
