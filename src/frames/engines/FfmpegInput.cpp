/*
 * Opens one regular file for libavformat through a custom AVIOContext whose read and seek
 * callbacks work on a raw descriptor, and sends libav log output to the lcFfmpeg category. Open
 * fills fd_, size_, avio_ and fmt_, and the destructor releases them in the reverse order. Each
 * read and the demuxer's interrupt callback go through Interrupted, which checks the abort flag,
 * the caller's cancel flag and the deadline. Interrupted also records timeouts so that Open's
 * failure text can say so. Nested opens from inside the demuxer are refused.
 */
#include "frames/engines/FfmpegInput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <QFile>

#include "util/Paths.h"

// Debug messages in this category are off unless logging rules enable them.
Q_LOGGING_CATEGORY(lcFfmpeg, "lumivault.engine.ffmpeg", QtInfoMsg)

std::atomic_bool FfmpegInput::stallOpenForTests{false};

namespace {

// Each ReadCb call asks for at most this many bytes.
constexpr int kIoBufferSize = 64 * 1024;

void logCallback(void* avcl, int level, const char* fmt, va_list vl) {
    if (level > AV_LOG_WARNING) return; // info and chatter stay out of the program's log
    char line[1024];
    int printPrefix = 1;
    av_log_format_line2(avcl, level, fmt, vl, line, sizeof line, &printPrefix);
    // trimmed drops the newline that libav lines end with, and lines that are only whitespace are
    // skipped below.
    const QString text = QString::fromUtf8(line).trimmed();
    if (text.isEmpty()) return;
    // Errors and anything worse become warnings, while plain warnings go out as info.
    if (level <= AV_LOG_ERROR)
        qCWarning(lcFfmpeg).noquote() << text;
    else
        qCInfo(lcFfmpeg).noquote() << text;
}

// Nested opens (playlists, external tracks) are refused: only the file we were given is read.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char* url, int, AVDictionary**) {
    qCWarning(lcFfmpeg) << "refused nested open of" << url;
    // A negative return makes libavformat treat the nested open as failed.
    return AVERROR(EPERM);
}

} // namespace

QString AvErrorText(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

void FfmpegInput::InstallLogHandler() {
    // call_once lets several inputs open at once and still install the callback a single time.
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_WARNING);
        av_log_set_callback(logCallback);
    });
}

FfmpegInput::~FfmpegInput() {
    // fmt_ goes first because it still points at avio_ through pb; with AVFMT_FLAG_CUSTOM_IO,
    // avformat_close_input leaves pb and its buffer to be freed here.
    if (fmt_) avformat_close_input(&fmt_);
    if (avio_) {
        // The buffer is freed through avio_->buffer because libavformat may have swapped the one
        // allocated in Open.
        av_freep(&avio_->buffer);
        avio_context_free(&avio_);
    }
    if (fd_ >= 0) ::close(fd_);
}

bool FfmpegInput::Interrupted() {
    // Abort and cancel are checked before the deadline, so timedOut_ is set only when neither flag
    // has ended the work.
    if (abort_) return true;
    if (cancel_ && cancel_->load()) return true;
    if (deadline_.hasExpired()) {
        timedOut_ = true;
        return true;
    }
    return false;
}

int FfmpegInput::InterruptCb(void* opaque) {
    return static_cast<FfmpegInput*>(opaque)->Interrupted() ? 1 : 0;
}

int FfmpegInput::ReadCb(void* opaque, uint8_t* buf, int size) {
    auto* self = static_cast<FfmpegInput*>(opaque);
    // In test mode each read during Open waits in 10 ms steps until Interrupted, which the
    // deadline given to Open guarantees eventually.
    if (self->opening_ && stallOpenForTests) {
        while (!self->Interrupted())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (self->Interrupted()) return AVERROR_EXIT;
    for (;;) {
        // A read interrupted by a signal (EINTR) is retried, and a read of 0 bytes means end of
        // file.
        const ssize_t n = ::read(self->fd_, buf, size_t(size));
        if (n > 0) return int(n);
        if (n == 0) return AVERROR_EOF;
        if (errno != EINTR) return AVERROR(errno);
    }
}

int64_t FfmpegInput::SeekCb(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<FfmpegInput*>(opaque);
    // AVSEEK_SIZE asks for the file length, answered from the fstat made in Open.
    if (whence & AVSEEK_SIZE) return self->size_;
    // AVSEEK_FORCE is only a hint, and removing it leaves a whence that lseek accepts.
    whence &= ~AVSEEK_FORCE;
    const off_t r = ::lseek(self->fd_, offset, whence);
    return r < 0 ? AVERROR(errno) : int64_t(r);
}

bool FfmpegInput::Open(const QString& path, QDeadlineTimer deadline, QString* error) {
    InstallLogHandler();
    deadline_ = deadline;
    timedOut_ = false;
    const auto fail = [&](const QString& text) {
        // A timeout replaces whatever specific text the failing step gave.
        if (error) *error = timedOut_ ? QStringLiteral("Timeout. Could not load video.") : text;
        return false;
    };
    // O_NONBLOCK keeps a FIFO that slipped past the caller's check from blocking the open;
    // fstat on the open descriptor then refuses anything that is not a regular file.
    fd_ = ::open(Paths::EncodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return fail(QStringLiteral("Could not render file (1): exception details: ") +
                    QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
        return fail(QStringLiteral("Could not render file (1): exception details: not a regular file"));
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    size_ = st.st_size;

    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    // Write flag 0 and no write callback make the context read-only, and avio_ then owns the
    // buffer.
    avio_ = avio_alloc_context(buffer, kIoBufferSize, 0, this, &FfmpegInput::ReadCb, nullptr,
                               &FfmpegInput::SeekCb);
    fmt_ = avformat_alloc_context();
    // On failure the destructor frees whichever of the two was allocated.
    if (!avio_ || !fmt_)
        return fail(QStringLiteral("Could not render file (1): exception details: out of memory"));
    fmt_->pb = avio_;
    fmt_->flags |= AVFMT_FLAG_CUSTOM_IO;
    fmt_->interrupt_callback = {&FfmpegInput::InterruptCb, this};
    // Every open the demuxer asks for beyond this file goes to refuseNestedOpen.
    fmt_->io_open = refuseNestedOpen;

    // opening_ limits the test stall to the open and the probe.
    opening_ = true;
    const QByteArray url = Paths::EncodeName(path);
    // With pb set, the bytes come from ReadCb, and the name only serves the demuxer's probing and
    // messages.
    int rc = avformat_open_input(&fmt_, url.constData(), nullptr, nullptr);
    if (rc < 0) {
        fmt_ = nullptr; // freed by avformat_open_input on failure
        opening_ = false;
        return fail(QStringLiteral("Could not render file (1): exception details: ") + AvErrorText(rc));
    }
    rc = avformat_find_stream_info(fmt_, nullptr);
    opening_ = false;
    // An interrupt during probing counts as failure even when avformat_find_stream_info returned
    // success.
    if (rc < 0 || Interrupted())
        return fail(QStringLiteral("Could not render file (1): exception details: ") + AvErrorText(rc));
    return true;
}
