#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QString>

class QAudioSink;
class VideoSurface;

// Audio waiting for the sound card: the decode thread writes, the audio sink pulls.
class AudioRing : public QIODevice {
    Q_OBJECT
public:
    void Push(const char* data, qint64 size);
    void Clear();
    qint64 Buffered() const;
    qint64 Consumed() const { return consumed_; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    mutable std::mutex mutex_;
    QByteArray data_;
    std::atomic<qint64> consumed_{0};
};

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

    QAudioSink* sink_ = nullptr;
    AudioRing ring_;
    std::atomic_int sampleRate_{0};
    std::atomic_bool audioStarted_{false};
    std::atomic<qint64> sinkLatencyBytes_{0};
    std::atomic<qint64> wallStartMs_{0};
    std::atomic_bool wallAfterAudio_{false};
    std::atomic<qint64> wallBase_{0};
};
