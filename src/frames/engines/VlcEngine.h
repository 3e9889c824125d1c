#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include <QFuture>
#include <QLoggingCategory>

#include "frames/engines/VideoEngine.h"

struct libvlc_instance_t;
struct libvlc_media_player_t;
struct libvlc_media_t;
struct libvlc_event_t;

Q_DECLARE_LOGGING_CATEGORY(lcVlc)

// The VLC engine: libVLC 3 plays the file with its own sound output and hands every picture
// to our callbacks, which copy it for the surface and for grabs. Settings item 1 "VLC".
// libVLC is never called from inside its own callbacks (stopping would deadlock).
class VlcEngine : public VideoEngine {
    Q_OBJECT
public:
    explicit VlcEngine(bool withAudio = true, QObject* parent = nullptr);
    ~VlcEngine() override;

    // True when libVLC initialises in this process.
    static bool IsAvailable();
    // The size a player shows a picture of width x height at: the width times the pixel aspect,
    // turned when the orientation (libvlc_video_orient_t) is a quarter turn or a transpose.
    static QSize DisplaySize(unsigned width, unsigned height, unsigned sarNum, unsigned sarDen,
                             int orientation);

    EngineKind Kind() const override { return EngineKind::Vlc; }
    bool Open(const QString& path, QDeadlineTimer deadline, QString* error) override;
    void Close() override;
    bool IsOpen() const override;
    QString FileName() const override;
    double LengthMs() const override;
    qint64 StopPosition() const override;
    QSize PictureSize() const override;
    QImage Grab(qint64 position, QDeadlineTimer deadline, const std::atomic_bool* cancel,
                QString* error) override;
    void Seek(qint64 position) override;
    qint64 Position() const override;
    void Play() override;
    void Pause() override;
    bool IsPlaying() const override;
    void SetVolume(int volume) override;
    int Volume() const override;

private:
    static unsigned SetupCb(void** opaque, char* chroma, unsigned* width, unsigned* height, unsigned* pitches,
                            unsigned* lines);
    static void CleanupCb(void* opaque);
    static void* LockCb(void* opaque, void** planes);
    static void UnlockCb(void* opaque, void* picture, void* const* planes);
    static void DisplayCb(void* opaque, void* picture);
    static void EventCb(const libvlc_event_t* event, void* opaque);

    // Starts playback and waits until a picture arrived (or the state says it never will).
    bool StartAndWaitForPicture(QDeadlineTimer deadline, const std::atomic_bool* cancel, QString* error);
    void PauseAndWait();
    // Display size and frame rate of the open media from libVLC's track list.
    void ReadTracks(QDeadlineTimer deadline);
    QImage CaptureFrom(qint64 ms, bool keepLast, QDeadlineTimer deadline, const std::atomic_bool* cancel,
                       QString* failure);
    QImage CopyPicture(); // under pictureMutex_

    bool withAudio_;
    libvlc_media_player_t* player_ = nullptr;
    libvlc_media_t* media_ = nullptr;
    QString path_;
    double lengthMs_ = 0;
    QSize visible_;
    double fps_ = 0;
    std::atomic<qint64> firstMs_{-1}; // the first picture on libVLC's clock; -1: unknown, taken as 0
    qint64 contentMs_ = -1;           // from the first picture to the end of the file; -1: unknown
    int volume_ = 50;
    mutable std::mutex grabMutex_;
    QFuture<void> seekFuture_;

    // Filled by the callbacks (libVLC's threads).
    std::mutex pictureMutex_;
    std::condition_variable pictureCv_;
    std::vector<uchar> buffer_;
    unsigned bufWidth_ = 0, bufHeight_ = 0, bufPitch_ = 0;
    quint64 displayed_ = 0;    // pictures shown since the open
    quint64 captureAfter_ = 0; // a grab waits for the first picture past this count
    bool captureArmed_ = false;
    bool captureLast_ = false;
    QImage captured_;
    QImage lastShown_;
    QImage beforeSeek_;
    std::atomic<qint64> timeMs_{0};
    // The pictures libVLC displays go on the surface only while the user plays the video; a
    // grab (and a seek while paused, which grabs) plays on in libVLC for a picture or two after
    // its own, and those must not replace the picture asked for.
    std::atomic_bool showPlayback_{false};
    // The display size once the open has read it: the size the picture callbacks ask for.
    std::atomic_int displayW_{0}, displayH_{0};
};
