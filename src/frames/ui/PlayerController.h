#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "frames/engines/VideoEngine.h"
#include "frames/ui/PlayerArea.h"
#include "util/ui/WindowHost.h"

class AppContext;
class LibraryDatabase;
class LibraryView;
class OpenVideo;
class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QThread;
class QWidget;

// The player of the main window: the engine chosen under "Video Rendering Mode", the player
// area beside the pages, and the one open video. Opening and closing run on a worker thread,
// one job at a time, because they block up to their deadlines; what they show comes back to
// the window thread queued. Play, pause and volume act on the engine on the window thread,
// and only while no job runs (the FFmpeg player and its sound belong to that thread).
// What it has to tell the window it emits (loadError, settingsRequested, engineLabelChanged);
// app/WirePlayer.cpp connects them.
class PlayerController : public QObject {
    Q_OBJECT
public:
    // Builds the player area beside the pages (host.setPlayerArea), the engine, volume and
    // picture size settings on "General" and the media player on "External Tools" (before the
    // settings are loaded), and takes the player keys. The engine comes with CreateEngine().
    PlayerController(WindowHost& host, AppContext& context, QObject* parent = nullptr);
    ~PlayerController() override;

    // The settings panel's close check: false (with the box) when VLC is chosen without
    // libVLC; an engine change closes the open video and puts the other engine in place.
    bool settingsCloseCheck();
    // After every settings load: the stored volume moves the slider, which applies it.
    void applyStoredVolume();

    // Start-up: the engine of the stored choice; VLC falls back to FFmpeg when libVLC is
    // missing (the choice then shows FFmpeg too).
    void CreateEngine();
    // Closes the open video and puts an engine of that kind in place; false when it cannot be
    // created (VLC without libVLC).
    bool SwitchEngine(EngineKind kind);
    VideoEngine* engine() const { return engine_.get(); }

    // The library list: its double click opens the video; its menu gets "Load Video" and
    // "Play" (the latter only with exactly one row selected).
    void ConnectLibraryView(LibraryView& view);

    // TryLoadVideo on the worker; with playAfter the video plays once it opened. While a job
    // runs a new open is refused with the busy text.
    void TryLoadVideo(const QString& path, bool playAfter = false);
    // From a frame back to its video (videoPath, found by the caller): the play-history line
    // of the frame, the video opened unless it is the one open (by file name, letter case
    // ignored), then moved to the frame's position.
    void NavigateToVideoFromFrameFile(const QString& frameFn, const QString& videoPath, double seconds);
    // ShowVideoPosition of the open video (the position text); with seek the video also moves
    // there. Nothing while no video is open or a job runs.
    void ShowVideoPosition(double seconds, bool seek);
    void piLoadVideoClick();
    void piPlayVideoClick();
    void bCloseLoadedVideoClick();
    void bPlayPauseVideoClick(bool play);
    // Applies the volume slider to the engine and writes it into edVolume.
    void Tracker1ChangedValue(int value);

    // --- position, steps, picture size (PlayerControls.cpp) ---------------------------------
    // The position the seeks use (edVideoPositionSeconds shows it).
    double positionSeconds() const { return position_; }
    // "<", ">", "<<", ">>" and their keys: position (read from a playing engine first) + delta,
    // never below 0, then the seek.
    void FrameForwardBackward(double delta);
    // Moves the open video to seconds: the position, its text, the slider, the seek.
    void SeekToSeconds(double seconds);
    // "+" (factor 1.2), "-" (1 / 1.2) and "1x".
    void ResizeVideo(double factor);
    void bSetVideoSize1xClick();
    // "Take Snapshot" and "Add mark": the exact picture at the position, through the user
    // frames of the context (refusals and failures shown as message boxes).
    void bTakeSnapShotClick();
    void bAddNewVideoMarkClick();

    // "Open file in external player" (and Ctrl+"Play" in the library, fromLibrary): the open
    // video, or the library's selected one, at the position, in the program of "Media player
    // location:" ("External Tools").
    void bLaunchPlayerClick(bool fromLibrary = false);
    void OpenInExternalPlayer(const QString& path, double seconds);

    bool jobRunning() const { return jobRunning_; }
    bool videoOpen() const { return !loadedFn_.isEmpty(); }
    QString lastLoadedVideoFn() const { return loadedFn_; }
    PlayerArea* area() const { return area_; }

    // Closes the open video and stops the worker (waiting for a job in progress, at most the
    // open deadline). The engine stays until the window goes.
    void Shutdown();

signals:
    // A job ended: an open (ok tells whether the video is open now) or a close.
    void loadFinished(bool ok);
    void closed();
    void engineChanged(VideoEngine* engine);
    // A refusal or failure for the error strip; loadErrorHidden when an open succeeded.
    void loadError(const QString& text);
    void loadErrorHidden();
    // The player wants a settings page shown ("External Tools" when no media player is set).
    void settingsRequested(SettingsPageId page);
    // The engine label's text for the engine in use ("FF", "VLC").
    void engineLabelChanged(const QString& label);
    // A line was added to the play history ("date time> path"), on the window thread.
    void playHistoryAdded(const QString& line);
    // The open video changed: its path after an open, empty after a close (for the generation
    // panel's single file, the star over the picture and other followers).
    void loadedVideoChanged(const QString& path);

private:
    class WindowView;
    struct GateCall;

    void buildSettings();
    void setEngine(std::unique_ptr<VideoEngine> engine);
    int chosenItem() const;
    void setChosenItem(int item);
    // Pauses the engine and locks the player commands until the job reports back.
    void beginJob();
    void endJob();
    void post(std::function<void()> job);
    // The open job of TryLoadVideo and NavigateToVideoFromFrameFile; a frame adds its own
    // history line instead of the video's, and the video then stands at seekTo (100-ns).
    void startOpen(const QString& path, bool playAfter, const QString& frameFn, qint64 seekTo);
    // The worker's database connection, view and open video; false (with why) when the
    // database cannot be opened.
    bool ensureWorkerState(QString* error = nullptr);
    bool runOnWindow(const std::function<void()>& step);
    void onLoadDone(bool ok, const QString& loadedFn, const QString& memo, const QString& lengthText,
                    bool playAfter);
    void onPositionChanged(qint64 position);
    // The position text ("hh:mm:ss/length") for a position of the open video.
    void showPositionText(qint64 position);
    // Shows seconds as the position: field, text, mark position, and the slider unless the
    // user is moving it.
    void showPosition(double seconds);
    void connectControls();
    void onSliderChanged(int value);
    void adjustVideoHeight();
    void grabUserFrame(bool mark);
    void buildExternalTools();

    WindowHost& host_;
    AppContext& context_;
    QPointer<PlayerArea> area_;
    QWidget* rgVideoRenderingMode_ = nullptr;
    QList<QRadioButton*> engineButtons_;
    QPointer<QSpinBox> edVolume_;
    QPointer<QCheckBox> cbProportionalVideoResize_;
    QPointer<QLineEdit> edMediaPlayerPath_;
    QPointer<LibraryView> libraryView_;

    std::unique_ptr<VideoEngine> engine_;
    // Engines switched away from, until the worker has let go of them.
    std::vector<std::unique_ptr<VideoEngine>> retiring_;
    int jobs_ = 0;
    bool jobRunning_ = false;
    QString loadedFn_;
    QString currentVideoHhmmss_;
    qint64 seekAfterOpen_ = 0;
    double position_ = 0;
    bool sliderByProgram_ = false;
    bool sliderByUser_ = false;

    // The worker and what only its jobs touch.
    QThread* thread_ = nullptr;
    QObject* workerContext_ = nullptr;
    std::atomic_bool stopping_{false};
    std::unique_ptr<WindowView> view_;
    std::unique_ptr<LibraryDatabase> db_;
    std::unique_ptr<OpenVideo> open_;
    VideoEngine* workerEngine_ = nullptr;
};
