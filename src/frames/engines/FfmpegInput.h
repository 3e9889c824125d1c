#pragma once

#include <atomic>

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QString>

struct AVFormatContext;
struct AVIOContext;

Q_DECLARE_LOGGING_CATEGORY(lcFfmpeg)

// One media file opened for libavformat through our own reader: only the given regular
// file is read (no protocols, no nested opens), and every read and demuxer loop checks
// the deadline, the caller's cancel flag and the owner's abort flag.
class FfmpegInput {
public:
    FfmpegInput() = default;
    ~FfmpegInput();
    FfmpegInput(const FfmpegInput&) = delete;
    FfmpegInput& operator=(const FfmpegInput&) = delete;

    // Opens and probes the file within the deadline. error gets the documented message.
    bool Open(const QString& path, QDeadlineTimer deadline, QString* error);

    AVFormatContext* Format() const { return fmt_; }

    // The limits checked by the interrupt callback during the next reads.
    void SetLimits(QDeadlineTimer deadline, const std::atomic_bool* cancel) {
        deadline_ = deadline;
        cancel_ = cancel;
    }
    // Makes every blocking step give up at once; safe from any thread.
    void Abort() { abort_ = true; }
    // True when the last failure came from the deadline (not from cancel or abort).
    bool TimedOut() const { return timedOut_; }
    bool Interrupted();

    // Routes libav* log lines into lcFfmpeg (done once per process).
    static void InstallLogHandler();

    // Test hook: reads during an open stall until interrupted, like a source that never answers.
    static std::atomic_bool stallOpenForTests;

private:
    static int InterruptCb(void* opaque);
    static int ReadCb(void* opaque, uint8_t* buf, int size);
    static int64_t SeekCb(void* opaque, int64_t offset, int whence);

    int fd_ = -1;
    int64_t size_ = 0;
    AVIOContext* avio_ = nullptr;
    AVFormatContext* fmt_ = nullptr;
    QDeadlineTimer deadline_{QDeadlineTimer::Forever};
    const std::atomic_bool* cancel_ = nullptr;
    std::atomic_bool abort_{false};
    bool timedOut_ = false;
    bool opening_ = false;
};

// The text of a libav* error code.
QString AvErrorText(int code);
