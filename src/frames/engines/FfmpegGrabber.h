#pragma once

#include <atomic>
#include <memory>
#include <set>

#include <QDeadlineTimer>
#include <QImage>
#include <QSize>
#include <QString>

#include "frames/SwsPictures.h"
#include "frames/engines/FfmpegInput.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// How much work the last grab did (for the benchmark and the tests).
struct GrabStats {
    int seeks = 0;
    int packetsSent = 0;     // pictures handed to the decoder (skipped ones included)
    int picturesDecoded = 0; // pictures that came out of the decoder
};

// Exact picture grabs from one file's video stream: demuxer and decoder kept between grabs,
// so a target ahead in the stream being decoded is reached without seeking. Not thread-safe.
class FfmpegGrabber {
public:
    FfmpegGrabber();
    ~FfmpegGrabber();

    bool Open(const QString& path, QDeadlineTimer deadline, QString* error);
    // See VideoEngine::Grab.
    QImage Grab(qint64 position, QDeadlineTimer deadline, const std::atomic_bool* cancel, QString* error);
    // See VideoEngine::GrabKeyframe. Needs the demuxer's keyframe index; a file without one
    // (raw streams, MPEG-TS) fails with "The file has no keyframe index".
    QImage GrabKeyframe(qint64 position, qint64* shown, QDeadlineTimer deadline, const std::atomic_bool* cancel,
                        QString* error);
    void Abort() { input_.Abort(); }

    double LengthMs() const { return double(durationUs_) / 1000.0; }
    qint64 StopPosition() const { return durationUs_ * 10; }
    QSize PictureSize() const { return size_; }
    double FrameRate() const { return fps_; }
    // The time of the first picture in the stream's time base: positions count from it.
    int64_t OriginPts() const { return startTicks_; }
    const GrabStats& LastStats() const { return stats_; }
    // Disables skipping of unreferenced pictures (tests compare both ways).
    void SetSkipUnreferenced(bool on) { allowSkip_ = on; }

private:
    enum class Outcome { Picture, Retry, Failed };
    Outcome GrabOnce(int64_t target, bool allowSkip, QDeadlineTimer deadline, QString* error);
    bool SeekTo(int64_t ticks);
    // The largest packet time of the video stream in the file's last megabytes; INT64_MIN if none.
    int64_t LastPacketTime(QDeadlineTimer deadline);
    void ResetDecoderState();
    QImage ToImage(const AVFrame* frame);
    bool ReceiveFrames(int64_t target, bool settled, int64_t targetPts, bool* done);

    FfmpegInput input_;
    AVCodecContext* dec_ = nullptr;
    AVPacket* pkt_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVFrame* candidate_ = nullptr; // last picture out of the decoder with time <= target
    AVFrame* lastOut_ = nullptr;   // last picture out of the decoder (for continuing)
    bool haveCandidate_ = false;
    bool haveLastOut_ = false;
    SwsContext* sws_ = nullptr;
    int stream_ = -1;
    int tbNum_ = 1, tbDen_ = 1;
    int64_t startTicks_ = 0;
    int64_t endTicks_ = 0;   // start + stream length; 0 when unknown
    int64_t frameTicks_ = 0; // one picture's duration; 0 when unknown
    int64_t durationUs_ = 0;
    SwsPictures::DisplayShape shape_;
    QSize size_; // as shown
    double fps_ = 0;
    bool allowSkip_ = true;

    // Decoder position: valid while packets were fed in order since the last seek.
    bool live_ = false;
    bool drained_ = false;
    bool needKey_ = true;  // packets before the next keyframe are not decoded
    bool keyFlags_ = true; // the demuxer marks keyframes (false once none was seen from the start)
    bool overshot_ = false; // the first picture decoded lies after the target
    bool ptsSeen_ = false;  // a packet with a presentation time was decoded since the seek
    int64_t lastSentDts_ = INT64_MIN;
    std::multiset<int64_t> pending_; // times of pictures sent but not yet out
    GrabStats stats_;
};
