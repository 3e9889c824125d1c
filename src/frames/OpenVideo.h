#pragma once

#include <atomic>
#include <functional>
#include <stdexcept>

#include <QImage>
#include <QString>
#include <QStringList>

#include "frames/engines/VideoEngine.h"

class Library;
class LibraryDatabase;
struct TVideoFile;
struct TVideoEntry;

// What the window shows while a video opens and is positioned; the defaults show nothing,
// so the CLI and tests can use the open video without a window.
class OpenVideoView {
public:
    virtual ~OpenVideoView() = default;
    virtual void ShowLoadError(const QString& text) { (void)text; }
    virtual void HideLoadError() {}
    virtual void ShowMessage(const QString& text) { (void)text; }
    virtual void AddGenerationLog(const QString& text) { (void)text; }
    virtual void ShowPleaseWait(bool visible) { (void)visible; }
    virtual void ShowSettingPosition(bool visible) { (void)visible; }
    virtual void ShowVideoPosition(double seconds, const QString& text) {
        (void)seconds;
        (void)text;
    }
    virtual void SetSliderPosition(double value) { (void)value; }
    virtual double SliderMaximum() const { return 100; }
    virtual void PlayerReset() {}
    // The video opened (true) or the open ended without it (false).
    virtual void VideoLoaded(bool loaded) { (void)loaded; }
    virtual void VideoClosed() {}
    virtual void PlayHistoryAdded(const QString& line) { (void)line; }
};

// An open attempt that failed; what() is the message shown and stored with the file.
class LoadVideoError : public std::runtime_error {
public:
    explicit LoadVideoError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The one open video of the player: opening with the crash guard and its deadline, closing,
// seeking and waiting for the picture. Calls block (up to their deadlines): the desktop
// program calls them from a worker, never in a wait loop on the window thread.
class OpenVideo {
public:
    static constexpr int kOpenTimeoutMs = 4000;
    static constexpr int kPictureTimeoutMs = 10000;

    // library and db may be null (no library: every file is outside it).
    OpenVideo(VideoEngine* engine, Library* library, LibraryDatabase* db, const QString& settingsFolder,
              OpenVideoView* view = nullptr, std::atomic_bool* flagCancelPressed = nullptr);

    ~OpenVideo();
    OpenVideo(const OpenVideo&) = delete;
    OpenVideo& operator=(const OpenVideo&) = delete;

    void SetEngine(VideoEngine* engine);
    VideoEngine* Engine() const { return engine_; }

    // Runs a step that reads or changes the library's records where that is allowed and
    // returns whether it ran. The default runs it at once; the window runs it on the window
    // thread, so a load on a worker never races the library list.
    using LibraryGate = std::function<bool(const std::function<void()>& step)>;
    void SetLibraryGate(LibraryGate gate) { libraryGate_ = std::move(gate); }

    // shiftHeld overrides the cannot-open mark.
    bool LoadVideo(const QString& path, bool shiftHeld = false);
    bool TryLoadVideo(const QString& path, bool shiftHeld = false);
    void CloseLoadedVideo();
    void SetVideoPosition(double seconds);
    bool WaitForPicture(int frameNumber);
    bool SeekAndWaitForPicture(int frameNumber, double seconds);
    bool IsPositionWaitBusy();
    void GetCurrentVideoSize_FromVideoFile(int* width, int* height) const;
    void RecordVideoDetails(const QString& path);
    void AppendPlayHistory(const QString& text);
    void ShowVideoPosition(double seconds);

    // hh:mm:ss of whole seconds.
    static QString Hhmmss(qint64 seconds);

    // The state of the open video.
    QString lastLoadedVideoFn;
    TVideoFile* lastLoadedVideoFile = nullptr;
    TVideoEntry* lastLoadedVideoEntry = nullptr;
    int lastVideoWidth = 0;
    int lastVideoHeight = 0;
    QString currentVideoHhmmss = QStringLiteral("00:00:00");
    QString memoVideoDetails;
    QStringList playHistory;         // the lines of this run
    double videoPositionSeconds = 0; // edVideoPositionSeconds
    bool progressWindowOpen = false; // a frame generation runs: no "File is already open."

    std::atomic_bool flagLoadingVideo{false};
    std::atomic_bool flagVideoLoaded{false};
    std::atomic_bool flagImageUpdated{false};
    std::atomic_bool flagCancelSetPosition{false};
    std::atomic_bool flagComingFromFrame{false};
    std::atomic_bool settingPosition{false}; // panelSettingPosition is visible

private:
    void ConnectEngine();
    QString FolderOf(const QString& path) const;
    bool WithLibrary(const std::function<void()>& step);
    LibraryDatabase* writableDb() const;

    VideoEngine* engine_;
    Library* library_;
    LibraryDatabase* db_;
    QString settingsFolder_;
    OpenVideoView defaultView_;
    OpenVideoView* view_;
    std::atomic_bool* flagCancelPressed_;
    QMetaObject::Connection pictureConnection_;
    LibraryGate libraryGate_;
};
