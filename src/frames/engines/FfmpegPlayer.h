#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <QObject>
#include <QString>

class FfmpegSound;
class VideoSurface;

// Plays the open file from a position: one decode thread for sound and pictures, pictures
// put on the surface when the audio clock (or the wall clock without sound) reaches them.
class FfmpegPlayer : public QObject {
    Q_OBJECT
public:
    // originPts: the time of the video's first picture in its stream's time base (positions
    // count from it); INT64_MIN for the stream's start time.
    FfmpegPlayer(const QString& path, qint64 start, int volume, bool withAudio, VideoSurface* surface,
                 int64_t originPts = INT64_MIN);
    ~FfmpegPlayer() override;

    void Start();
    void Stop();
    qint64 Position() const { return position_; }
    void SetVolume(int volume);

signals:
    void positionChanged(qint64 position);
    void pictureShown(qint64 position);
    void finished();

private:
    void Run();
    qint64 ClockPosition() const;

    QString path_;
    qint64 start_;
    int volume_;
    bool withAudio_;
    VideoSurface* surface_;
    int64_t originPts_;
    std::atomic<qint64> position_;
    std::atomic_bool quit_{false};
    std::thread thread_;

    std::unique_ptr<FfmpegSound> sound_; // the sound output; null without a device
    std::atomic_int sampleRate_{0};
    std::atomic_bool audioStarted_{false};
    std::atomic<qint64> wallStartMs_{0};
    std::atomic_bool wallAfterAudio_{false};
    std::atomic<qint64> wallBase_{0};
};
