#pragma once

#include <atomic>
#include <memory>

#include <QDeadlineTimer>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>

// The picture on screen of an engine, shared with the player widget: engines store the
// picture from any thread, the widget paints it on the window thread.
class VideoSurface : public QObject {
    Q_OBJECT
public:
    // Thread-safe; emits pictureChanged (connect it queued when painting).
    void SetPicture(const QImage& picture, qint64 position);
    void Clear();
    QImage Picture() const;
    qint64 PicturePosition() const;

signals:
    void pictureChanged();

private:
    mutable QMutex mutex_;
    QImage picture_;
    qint64 position_ = -1;
};

// Which engine an engine object is; the numbers are the settings items.
enum class EngineKind : int { FFmpeg = 0, Vlc = 1, Fake = 2 };

// One video engine: opens one video at a time, grabs exact pictures, plays it on its surface.
// Positions are 100-ns units counted from the video's first picture.
class VideoEngine : public QObject {
    Q_OBJECT
public:
    explicit VideoEngine(QObject* parent = nullptr) : QObject(parent) {}
    ~VideoEngine() override = default;

    virtual EngineKind Kind() const = 0;

    // Opens a regular file; the deadline is enforced inside the open. On failure returns
    // false with a message in error and leaves the engine closed.
    virtual bool Open(const QString& path, QDeadlineTimer deadline, QString* error) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual QString FileName() const = 0;

    // Length of the open video in milliseconds; 0 when none is open.
    virtual double LengthMs() const = 0;
    // Length of the open video in 100-ns units (the seeking stop position); 0 when none is open.
    virtual qint64 StopPosition() const = 0;
    // Visible picture size of the open video; empty while unknown.
    virtual QSize PictureSize() const = 0;

    // The picture on screen at position: the last picture whose time is at or before it
    // (the first before the first picture, the last past the end). Safe to call from any
    // thread; calls on one engine are serialised. A null image means failure (error says why).
    virtual QImage Grab(qint64 position, QDeadlineTimer deadline, const std::atomic_bool* cancel,
                        QString* error) = 0;

    // Moves the player to position and returns at once; the picture arrives on the surface
    // and is announced by pictureReady.
    // Fast strips: the keyframe at or before position (the next one when that is closer and
    // inside the video), decoded alone; *shown gets that picture's own position in 100-ns
    // units, rounded up so that an exact grab there shows the same picture. Engines that
    // cannot say which keyframe they land on return a null picture with a reason.
    virtual bool SupportsKeyframeGrabs() const { return false; }
    virtual QImage GrabKeyframe(qint64 position, qint64* shown, QDeadlineTimer deadline,
                                const std::atomic_bool* cancel, QString* error) {
        Q_UNUSED(position);
        Q_UNUSED(shown);
        Q_UNUSED(deadline);
        Q_UNUSED(cancel);
        if (error) *error = QStringLiteral("This engine cannot grab keyframes alone");
        return {};
    }

    virtual void Seek(qint64 position) = 0;
    virtual qint64 Position() const = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual bool IsPlaying() const = 0;
    // Volume 0..100, the slider value; both engines apply it on the curve of PlayerVolume.h.
    virtual void SetVolume(int volume) = 0;
    virtual int Volume() const = 0;

    VideoSurface* Surface() { return &surface_; }

signals:
    // A picture for the position last asked for (or a new playback picture) is on the surface.
    void pictureReady(qint64 position);
    // Playback moved on; position in 100-ns units.
    void positionChanged(qint64 position);

protected:
    VideoSurface surface_;
};

// One engine choice of the settings page.
struct EngineChoice {
    EngineKind kind;
    QString name;  // item text: "FFmpeg", "VLC"
    QString label; // player label: "FF", "VLC"
    bool available;
};

namespace Engines {

// The settings items in order: 0 "FFmpeg" (always available), 1 "VLC" (when libVLC initialises).
QList<EngineChoice> Choices();
// The engine of the first start.
inline constexpr EngineKind DefaultKind = EngineKind::FFmpeg;
// A new engine of that kind; VLC falls back to nothing (null) when libVLC is missing.
std::unique_ptr<VideoEngine> Create(EngineKind kind, bool withAudio = true);
// Parses "ffmpeg" / "vlc" (any case); false for anything else.
bool ParseKind(const QString& text, EngineKind* kind);

} // namespace Engines

// Engine-neutral readings of the active engine (null: no engine).
bool IsVlcMode(const VideoEngine* engine);
double GetVideoLengthMs(const VideoEngine* engine);
double GetVideoLengthSecs(const VideoEngine* engine);
qint64 GetVideoStopPosition(const VideoEngine* engine);

// True when path names a regular file (not a folder, FIFO, socket or device).
bool IsRegularMediaFile(const QString& path);
