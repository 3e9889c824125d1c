#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <QStringList>
#include <QWidget>

#include "browse/Slideshow.h"

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;

// The slideshow page: the frames of the listed videos one at a time at a fixed delay, in list
// order, shuffled, or video by video in a shuffled order of videos, with Start/Pause, steps by
// frame and by video, and "Go to video". Collecting runs on a worker; one timer drives the show.
class SlideshowPage : public QWidget {
    Q_OBJECT
public:
    explicit SlideshowPage(QWidget* parent = nullptr);
    ~SlideshowPage() override;

    // The file names of the library view's rows, in row order.
    void setRowsSource(std::function<QStringList()> rows) { rows_ = std::move(rows); }
    void setFramesPath(const QString& framesPath) { framesPath_ = framesPath; }
    void setSeed(quint64 seed) { seed_ = seed; }
    // "Use external player": "Go to video" then launches the frame externally.
    void setExternalPlayerCheck(std::function<bool()> check) { useExternal_ = std::move(check); }
    // Set from outside (a frame generation's cancel): the next tick stops the show.
    void setCancelFlag(const std::atomic_bool* flag) { flagCancelPressed_ = flag; }

    // The list menu's "Slideshow": the next collect takes these videos instead of the rows
    // (until the library is filtered again).
    void setVideos(const QStringList& videoNames);
    // The library filter pass: a running show pauses, and the next Start collects again (from
    // the rows).
    void clearLists();

    void bStartSlideShowXXClick();
    void bPauseSlideShowXXClick();
    void TimerSlideShowTimer();
    void ShowSlide(int index);
    // " Prev. frame" (-1) / " Next frame" (+1); with Shift, a video step instead.
    void SlideShow_NextPreviousFrame(int delta, Qt::KeyboardModifiers modifiers);
    // " Prev. video" (-1) / " Next video" (+1).
    void SlideShow_NextPreviousVideo(int delta);
    void edSlideshowDelay2Change();
    void bSlideShow_PlayFrameClick(Qt::KeyboardModifiers modifiers);

    bool running() const;
    bool collecting() const { return collecting_; }
    SlideshowCore::Order order() const;
    const SlideshowCore::Slideshow& slideshow() const { return show_; }
    QString currentFrameFn() const;
    QString counterText() const;
    QString videoText() const;
    QTimer* timerSlideShow() const { return TimerSlideShow_; }
    QDoubleSpinBox* edSlideshowDelay2() const { return edSlideshowDelay2_; }
    QCheckBox* cbRandomFrames() const { return cbSlideshow_RandomFrames_; }
    QCheckBox* cbRandomVideo() const { return cbSlideshow_RandomVideo_; }
    QLabel* imageSlideshow() const { return image_slideshow_; }
    QGroupBox* videosBox() const { return gbVideos_; }

signals:
    void statusText(int panel, const QString& text);
    // Collecting ended with this many frames (not after a cancelled collect).
    void collected(int count);
    void goToVideoRequested(const QString& frameFn);
    void launchExternallyRequested(const QString& frameFn);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void collect(bool startAfter);
    void setRunning(bool running);
    void showIndex(int index);
    // The first index from index on, in direction step, whose file still exists; -1 past the end.
    int existingFrom(int index, int step) const;

    std::function<QStringList()> rows_;
    std::optional<QStringList> videosOverride_;
    std::function<bool()> useExternal_;
    const std::atomic_bool* flagCancelPressed_ = nullptr;
    QString framesPath_;
    std::optional<quint64> seed_;
    SlideshowCore::Slideshow show_;
    std::shared_ptr<std::atomic_bool> collectCancel_;
    quint64 collectId_ = 0;
    bool collecting_ = false;
    bool backward_ = false; // tbPlaySlidesBackward

    QLabel* image_slideshow_;
    QPushButton* bStartSlideShowXX_;
    QPushButton* bPauseSlideShowXX_;
    QDoubleSpinBox* edSlideshowDelay2_;
    QTimer* TimerSlideShow_;
    QCheckBox* cbSlideshow_RandomFrames_;
    QCheckBox* cbSlideshow_RandomVideo_;
    QGroupBox* gbFrames_;
    QGroupBox* gbVideos_;
    QPushButton* bSlideShow_PreviousFrame_;
    QPushButton* bSlideShow_NextFrame_;
    QPushButton* bSlideShow_PreviousVideo_;
    QPushButton* bSlideShow_NextVideo_;
    QPushButton* bSlideShow_PlayFrame_;
    QLabel* label9x_;
    QLabel* Label1xx_;
    QLabel* Label2x_;
};
