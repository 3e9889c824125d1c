#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "frames/engines/FfmpegGrabber.h"
#include "frames/engines/VideoEngine.h"

class FfmpegPlayer;

// The FFmpeg engine: exact grabs through libavformat/libavcodec, playback with sound
// through Qt Multimedia. Settings item 0 "FFmpeg", label "FF".
class FfmpegEngine : public VideoEngine {
    Q_OBJECT
public:
    explicit FfmpegEngine(bool withAudio = true, QObject* parent = nullptr);
    ~FfmpegEngine() override;

    EngineKind Kind() const override { return EngineKind::FFmpeg; }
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

    // Work done by the last grab.
    bool SupportsKeyframeGrabs() const override { return true; }
    QImage GrabKeyframe(qint64 position, qint64* shown, QDeadlineTimer deadline, const std::atomic_bool* cancel,
                        QString* error) override;
    GrabStats LastGrabStats() const;
    double FrameRate() const;

private:
    void SeekLoop();
    void StopPlayer();

    bool withAudio_;
    mutable std::mutex grabMutex_; // serialises grabs and guards grabber_
    std::unique_ptr<FfmpegGrabber> grabber_;
    mutable std::mutex infoMutex_; // guards what follows up to position_
    QString path_;
    double fps_ = 0;
    int64_t originPts_ = INT64_MIN;
    double lengthMs_ = 0;
    qint64 stopPosition_ = 0;
    QSize size_;
    GrabStats lastStats_;
    std::atomic<qint64> position_{0};
    // The last playback ran to the end: Play starts again from 0, as the VLC engine does.
    bool playedToEnd_ = false;
    std::atomic_int volume_{50};

    // Seeks of the player are served by one worker: only the newest request counts.
    std::mutex seekMutex_;
    std::condition_variable seekCv_;
    qint64 seekTarget_ = -1;
    bool seekQuit_ = false;
    std::thread seekThread_;

    std::unique_ptr<FfmpegPlayer> player_;
};
