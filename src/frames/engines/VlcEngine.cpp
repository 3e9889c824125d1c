#include "frames/engines/VlcEngine.h"

#include "frames/engines/PlayerVolume.h"

#include <chrono>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <thread>

#include <vlc/vlc.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <QElapsedTimer>
#include <QStringList>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include "frames/engines/FfmpegInput.h"
#include "util/Paths.h"

Q_LOGGING_CATEGORY(lcVlc, "lumivault.engine.vlc", QtInfoMsg)

namespace {

// libVLC's own warnings and errors. Most of them are harmless (a refused hardware surface,
// a module it tries and drops), so they go to our category at debug level; the last few
// errors are kept and told as a warning only when an open or a grab of ours fails.
std::mutex g_vlcErrorsMutex;
QStringList g_vlcErrors;
constexpr int kKeptVlcErrors = 6;

void logCb(void*, int level, const libvlc_log_t*, const char* fmt, va_list args) {
    if (level < LIBVLC_WARNING) return;
    char line[1024];
    std::vsnprintf(line, sizeof line, fmt, args);
    qCDebug(lcVlc).noquote() << "libVLC:" << line;
    if (level >= LIBVLC_ERROR) {
        std::lock_guard lock(g_vlcErrorsMutex);
        g_vlcErrors << QString::fromLocal8Bit(line);
        while (g_vlcErrors.size() > kKeptVlcErrors)
            g_vlcErrors.removeFirst();
    }
}

void clearVlcErrors() {
    std::lock_guard lock(g_vlcErrorsMutex);
    g_vlcErrors.clear();
}

// A failure of ours, with what libVLC reported since the operation began.
void warnFailure(const QString& what, const QString& path, const QString& error) {
    QStringList said;
    {
        std::lock_guard lock(g_vlcErrorsMutex);
        said = g_vlcErrors;
    }
    said.removeDuplicates();
    if (said.isEmpty())
        qCWarning(lcVlc).noquote() << what << path << ":" << error;
    else
        qCWarning(lcVlc).noquote() << what << path << ":" << error << "(libVLC:" << said.join("; ") + ")";
}

// Decoder outputs that live in graphics memory (VA-API, VDPAU). libVLC's decoder offers them
// to the picture callbacks first; accepting one makes libVLC search its converters for a way
// down to RV32, hundreds of failed attempts and log lines per start. Refusing them makes it
// decode in software at once.
bool isHardwareSurface(const char* chroma) {
    return std::strncmp(chroma, "VAO", 3) == 0 || std::strncmp(chroma, "VDV", 3) == 0 ||
           std::strncmp(chroma, "VDO", 3) == 0;
}

libvlc_instance_t* vlcInstance() {
    static libvlc_instance_t* instance = [] {
        // libVLC's own decoder "hurry up" stays on (its default): turned off, libVLC 3 leaves
        // the decoder skipping non-reference pictures after the pictures it decodes on the way
        // to a start time, so every second B-frame went missing after a grab's start (and the
        // picture asked for with it when it was one).
        const char* args[] = {"--intf=dummy", "--no-video-title-show", "--no-stats", "--no-snapshot-preview",
                              "--no-osd", "--no-sub-autodetect-file", "--no-xlib", "--no-media-library",
                              "--no-drop-late-frames", "--no-skip-frames",
                              // Grabs and the player decode in software: a graphics device
                              // is neither needed nor probed.
                              "--avcodec-hw=none"};
        // libVLC's FFmpeg modules log through libav*'s own hook, which would print to stderr.
        FfmpegInput::InstallLogHandler();
        libvlc_instance_t* i = libvlc_new(int(sizeof args / sizeof args[0]), args);
        if (i)
            libvlc_log_set(i, logCb, nullptr);
        else
            qCWarning(lcVlc) << "libVLC did not initialise; the VLC engine is not available";
        return i;
    }();
    return instance;
}

const QString kEnded = QStringLiteral("The video ended before the picture arrived");

// How long a seek while paused may take to show its picture before playback is resumed.
constexpr int kPausedSeekWaitMs = 1500;

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Where the first picture lies on libVLC's clock, in ms, read with libavformat: libVLC counts
// MP4/MOV time from the samples' own time stamps and ignores the edit list's start (x264's
// B-frame delay, 80 ms at 25 fps and 4 s at one picture in 2 s; a cut's hidden pre-roll), and
// Matroska time from the file's first time stamp however late it starts. -1: not known
// (MPEG-TS and -PS, whose clock libVLC starts from its own reference). contentMs: the time
// from the first picture to the end of the file, or -1.
qint64 firstPictureMs(const QString& path, QDeadlineTimer deadline, qint64* contentMs) {
    *contentMs = -1;
    FfmpegInput input;
    QString error;
    if (!input.Open(path, deadline, &error)) return -1;
    AVFormatContext* fmt = input.Format();
    const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return -1;
    const QString format = QString::fromLatin1(fmt->iformat->name);
    const bool mov = format.contains(QLatin1String("mp4")) || format.contains(QLatin1String("mov"));
    const bool matroska = format.contains(QLatin1String("matroska"));
    if (!mov && !matroska && format != QLatin1String("avi")) return -1;
    const AVRational base = fmt->streams[index]->time_base;
    // The earliest presentation time among the first pictures (B-frames come out of order),
    // and for MOV the first decoding time: the edit list moved both by its start.
    qint64 firstPts = AV_NOPTS_VALUE, firstDts = AV_NOPTS_VALUE;
    AVPacket* packet = av_packet_alloc();
    for (int seen = 0; seen < 32 && av_read_frame(fmt, packet) >= 0;) {
        if (packet->stream_index == index) {
            ++seen;
            if (firstDts == AV_NOPTS_VALUE) firstDts = packet->dts;
            if (packet->pts != AV_NOPTS_VALUE && !(packet->flags & AV_PKT_FLAG_DISCARD) &&
                (firstPts == AV_NOPTS_VALUE || packet->pts < firstPts))
                firstPts = packet->pts;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (firstPts == AV_NOPTS_VALUE) return -1;
    if (fmt->duration > 0)
        *contentMs = (fmt->duration - (fmt->start_time == AV_NOPTS_VALUE ? 0 : fmt->start_time)) / 1000;
    qint64 first = firstPts;
    // MOV samples count from decoding time 0, which the edit list put at firstDts.
    if (mov && firstDts != AV_NOPTS_VALUE) first -= firstDts;
    return std::max<qint64>(0, av_rescale_q(first, base, AVRational{1, 1000}));
}

} // namespace

bool VlcEngine::IsAvailable() {
    return vlcInstance() != nullptr;
}

VlcEngine::VlcEngine(bool withAudio, QObject* parent) : VideoEngine(parent), withAudio_(withAudio) {}

VlcEngine::~VlcEngine() {
    seekFuture_.waitForFinished();
    Close();
}

unsigned VlcEngine::SetupCb(void** opaque, char* chroma, unsigned* width, unsigned* height, unsigned* pitches,
                            unsigned* lines) {
    auto* self = static_cast<VlcEngine*>(*opaque);
    if (isHardwareSurface(chroma)) return 0;
    std::memcpy(chroma, "RV32", 4);
    // libVLC offers the decoder's buffer size (rounded up for the decoder, 320x240 comes as
    // 320x258, 1920x1080 as 1920x1090) before rotation and without the pixel aspect. Asking
    // for the display size instead makes libVLC scale the visible picture, rotated, into
    // exactly that size; until the open has read the display size, the offer stands.
    const int w = self->displayW_, h = self->displayH_;
    if (w > 0 && h > 0) {
        *width = unsigned(w);
        *height = unsigned(h);
    }
    std::lock_guard lock(self->pictureMutex_);
    self->bufWidth_ = *width;
    self->bufHeight_ = *height;
    // Rows and line count rounded up the way libVLC's own picture buffers are, so its
    // converters may write whole vectors; the picture is the top-left width x height.
    self->bufPitch_ = ((*width + 31) / 32) * 32 * 4;
    pitches[0] = self->bufPitch_;
    lines[0] = ((*height + 31) / 32) * 32;
    self->buffer_.assign(size_t(self->bufPitch_) * (lines[0] + 32), 0);
    return 1;
}

void VlcEngine::CleanupCb(void*) {}

void* VlcEngine::LockCb(void* opaque, void** planes) {
    auto* self = static_cast<VlcEngine*>(opaque);
    self->pictureMutex_.lock();
    planes[0] = self->buffer_.data();
    return nullptr;
}

void VlcEngine::UnlockCb(void* opaque, void*, void* const*) {
    static_cast<VlcEngine*>(opaque)->pictureMutex_.unlock();
}

QImage VlcEngine::CopyPicture() {
    const int w = int(bufWidth_), h = int(bufHeight_);
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull() || buffer_.empty()) return {};
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const quint32*>(buffer_.data() + size_t(y) * bufPitch_);
        auto* dst = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            dst[x] = src[x] | 0xff000000u;
    }
    return image;
}

void VlcEngine::DisplayCb(void* opaque, void*) {
    auto* self = static_cast<VlcEngine*>(opaque);
    QImage copy;
    {
        std::lock_guard lock(self->pictureMutex_);
        ++self->displayed_;
        copy = self->CopyPicture();
        if (self->captureArmed_ && self->displayed_ > self->captureAfter_ &&
            (self->captured_.isNull() || self->captureLast_))
            self->captured_ = copy;
        self->lastShown_ = copy;
    }
    self->pictureCv_.notify_all();
    if (!self->showPlayback_) return;
    const qint64 position = self->timeMs_ * 10000;
    self->surface_.SetPicture(copy, position);
    emit self->pictureReady(position);
}

void VlcEngine::EventCb(const libvlc_event_t* event, void* opaque) {
    auto* self = static_cast<VlcEngine*>(opaque);
    if (event->type == libvlc_MediaPlayerTimeChanged) {
        // Player positions count from the first picture, as grabs do.
        self->timeMs_ = std::max<qint64>(0, event->u.media_player_time_changed.new_time -
                                                std::max<qint64>(0, self->firstMs_));
        emit self->positionChanged(self->timeMs_ * 10000);
    }
}

bool VlcEngine::StartAndWaitForPicture(QDeadlineTimer deadline, const std::atomic_bool* cancel,
                                       QString* error) {
    quint64 before;
    {
        std::lock_guard lock(pictureMutex_);
        before = displayed_;
    }
    libvlc_media_player_play(player_);
    QElapsedTimer playing;
    for (;;) {
        {
            std::unique_lock lock(pictureMutex_);
            pictureCv_.wait_for(lock, std::chrono::milliseconds(10), [&] { return displayed_ > before; });
            if (displayed_ > before) return true;
        }
        if (cancel && *cancel) {
            if (error) *error = QStringLiteral("Canceled");
            return false;
        }
        if (deadline.hasExpired()) {
            if (error) *error = QStringLiteral("Timeout. Could not load video.");
            return false;
        }
        const libvlc_state_t state = libvlc_media_player_get_state(player_);
        if (state == libvlc_Error) {
            if (error)
                *error =
                    QStringLiteral("Could not render file (1): exception details: libVLC could not play it");
            return false;
        }
        if (state == libvlc_Ended || (state == libvlc_Stopped && playing.isValid())) {
            if (error) *error = QStringLiteral("Could not render file (2)");
            return false;
        }
        if (state == libvlc_Playing && !playing.isValid()) playing.start();
        if (playing.isValid() && playing.elapsed() > 1500 && libvlc_video_get_track_count(player_) <= 0) {
            if (error) *error = QStringLiteral("Could not render file (2)");
            return false;
        }
    }
}

void VlcEngine::PauseAndWait() {
    libvlc_media_player_set_pause(player_, 1);
    for (int i = 0; i < 200 && libvlc_media_player_get_state(player_) == libvlc_Playing; ++i)
        sleepMs(5);
    // Pictures already on their way are still shown after the pause: let them pass.
    quint64 seen = ~quint64(0);
    for (int i = 0; i < 30; ++i) {
        quint64 now;
        {
            std::lock_guard lock(pictureMutex_);
            now = displayed_;
        }
        if (now == seen) break;
        seen = now;
        sleepMs(40);
    }
}

QSize VlcEngine::DisplaySize(unsigned width, unsigned height, unsigned sarNum, unsigned sarDen,
                             int orientation) {
    if (width == 0 || height == 0) return {};
    qint64 w = width;
    if (sarNum > 0 && sarDen > 0 && sarNum != sarDen)
        w = std::max<qint64>(1, qRound64(double(w) * sarNum / sarDen));
    // libvlc_video_orient_t: the last four turn the picture a quarter (or transpose it).
    const bool sideways =
        orientation >= libvlc_video_orient_left_top && orientation <= libvlc_video_orient_right_bottom;
    return sideways ? QSize(int(height), int(w)) : QSize(int(w), int(height));
}

void VlcEngine::ReadTracks(QDeadlineTimer deadline) {
    QSize display;
    // The track list can trail the first picture by a moment (MPEG-TS: up to a few 10 ms).
    for (int round = 0; round < 50 && !display.isValid(); ++round) {
        if (round > 0) {
            if (deadline.hasExpired()) break;
            sleepMs(10);
        }
        fps_ = 0;
        libvlc_media_track_t** tracks = nullptr;
        const unsigned count = libvlc_media_tracks_get(media_, &tracks);
        for (unsigned i = 0; i < count; ++i) {
            if (tracks[i]->i_type != libvlc_track_video) continue;
            const libvlc_video_track_t* video = tracks[i]->video;
            if (!display.isValid())
                display = DisplaySize(video->i_width, video->i_height, video->i_sar_num, video->i_sar_den,
                                      int(video->i_orientation));
            if (fps_ <= 0 && video->i_frame_rate_den > 0)
                fps_ = double(video->i_frame_rate_num) / video->i_frame_rate_den;
        }
        if (tracks) libvlc_media_tracks_release(tracks, count);
    }
    if (!display.isValid()) {
        // No track information: the size libVLC gave the callbacks.
        std::lock_guard lock(pictureMutex_);
        display = QSize(int(bufWidth_), int(bufHeight_));
    }
    visible_ = display;
    displayW_ = display.width();
    displayH_ = display.height();
}

bool VlcEngine::Open(const QString& path, QDeadlineTimer deadline, QString* error) {
    Close();
    libvlc_instance_t* instance = vlcInstance();
    if (!instance) {
        if (error) *error = QStringLiteral("VLC is not available");
        return false;
    }
    if (!IsRegularMediaFile(path)) {
        if (error)
            *error = QStringLiteral("Could not render file (1): exception details: not a regular file");
        return false;
    }
    std::lock_guard grab(grabMutex_);
    clearVlcErrors();
    displayW_ = displayH_ = 0;
    media_ = libvlc_media_new_path(instance, Paths::EncodeName(path).constData());
    if (!media_) {
        if (error)
            *error = QStringLiteral("Could not render file (1): exception details: libVLC refused the file");
        return false;
    }
    if (!withAudio_) libvlc_media_add_option(media_, ":no-audio");
    libvlc_media_add_option(media_, ":no-sub-autodetect-file");
    player_ = libvlc_media_player_new_from_media(media_);
    libvlc_video_set_callbacks(player_, &VlcEngine::LockCb, &VlcEngine::UnlockCb, &VlcEngine::DisplayCb,
                               this);
    libvlc_video_set_format_callbacks(player_, &VlcEngine::SetupCb, &VlcEngine::CleanupCb);
    libvlc_event_attach(libvlc_media_player_event_manager(player_), libvlc_MediaPlayerTimeChanged,
                        &VlcEngine::EventCb, this);
    {
        std::lock_guard lock(pictureMutex_);
        displayed_ = 0;
        captureArmed_ = false;
    }
    timeMs_ = 0;
    firstMs_ = firstPictureMs(path, deadline, &contentMs_);
    bool ok = StartAndWaitForPicture(deadline, nullptr, error);
    if (ok) {
        // The length may trail the first picture by a moment.
        for (int i = 0; i < 100 && libvlc_media_player_get_length(player_) <= 0 && !deadline.hasExpired();
             ++i)
            sleepMs(5);
        lengthMs_ = double(libvlc_media_player_get_length(player_));
        if (lengthMs_ <= 0) {
            if (error) *error = QStringLiteral("Could not render file (duration=0)");
            ok = false;
        }
    }
    if (ok) {
        ReadTracks(deadline);
        bool sized;
        {
            std::lock_guard lock(pictureMutex_);
            sized = int(bufWidth_) == displayW_ && int(bufHeight_) == displayH_;
        }
        if (!sized) {
            // The first start took libVLC's buffer size; start again at the display size.
            libvlc_media_player_stop(player_);
            ok = StartAndWaitForPicture(deadline, nullptr, error);
        }
    }
    if (ok) {
        libvlc_audio_set_volume(player_, PlayerVolume::VlcPercent(volume_));
        PauseAndWait();
        path_ = path;
        // The open's first picture stands on the surface until a seek or playback replaces it.
        QImage first;
        {
            std::lock_guard lock(pictureMutex_);
            first = lastShown_;
        }
        if (!first.isNull()) surface_.SetPicture(first, 0);
        return true;
    }
    if (error) warnFailure(QStringLiteral("could not open"), path, *error);
    libvlc_media_player_stop(player_);
    libvlc_media_player_release(player_);
    libvlc_media_release(media_);
    player_ = nullptr;
    media_ = nullptr;
    lengthMs_ = 0;
    visible_ = QSize();
    displayW_ = displayH_ = 0;
    return false;
}

void VlcEngine::Close() {
    std::lock_guard grab(grabMutex_);
    if (!player_) return;
    libvlc_media_player_stop(player_);
    libvlc_media_player_release(player_);
    libvlc_media_release(media_);
    player_ = nullptr;
    media_ = nullptr;
    path_.clear();
    lengthMs_ = 0;
    visible_ = QSize();
    displayW_ = displayH_ = 0;
    fps_ = 0;
    firstMs_ = -1;
    contentMs_ = -1;
    surface_.Clear();
}

bool VlcEngine::IsOpen() const {
    std::lock_guard grab(grabMutex_);
    return player_ != nullptr;
}

QString VlcEngine::FileName() const {
    std::lock_guard grab(grabMutex_);
    return path_;
}

double VlcEngine::LengthMs() const {
    return lengthMs_;
}

qint64 VlcEngine::StopPosition() const {
    return qint64(lengthMs_ * 10000);
}

QSize VlcEngine::PictureSize() const {
    return QSize(displayW_, displayH_);
}

QImage VlcEngine::Grab(qint64 position, QDeadlineTimer deadline, const std::atomic_bool* cancel,
                       QString* error) {
    std::lock_guard grab(grabMutex_);
    showPlayback_ = false;
    if (!player_) {
        if (error) *error = QStringLiteral("No video is open");
        return {};
    }
    clearVlcErrors();
    // libVLC drops the pictures before the time it starts at and shows the first one at or
    // after it; starting at the beginning of the picture on screen at the target makes that
    // picture the first one shown. Positions count from the first picture, wherever libVLC's
    // clock puts it.
    const qint64 first = std::max<qint64>(0, firstMs_);
    qint64 ms = std::max<qint64>(0, position / 10000);
    if (fps_ > 0) {
        qint64 index = qint64(std::floor(double(position) * fps_ / 1e7 + 1e-6));
        // Past the last picture: the last picture (libVLC shows a grey one when started
        // past it in some files).
        const double spanMs = contentMs_ > 0 ? double(contentMs_) : lengthMs_;
        const qint64 last = std::max<qint64>(0, qint64(std::ceil(spanMs * fps_ / 1000.0 - 1e-6)) - 1);
        index = std::clamp<qint64>(index, 0, last);
        // A millisecond early, so that a picture time rounded up on libVLC's side still counts.
        ms = std::max<qint64>(0, first + qint64(std::floor(double(index) * 1000.0 / fps_)) - 1);
    } else {
        ms = first + std::min<qint64>(ms, std::max<qint64>(0, qint64(lengthMs_) - 1));
    }
    QString failure;
    QImage picture = CaptureFrom(ms, false, deadline, cancel, &failure);
    // At or past the last picture libVLC ends without showing one: play from a little
    // earlier and keep the last picture shown, going further back while none comes (a
    // clip of one picture in 2 s has none in the last second).
    const qint64 frameMs = fps_ > 0 ? qint64(std::ceil(1000.0 / fps_)) : 0;
    qint64 back = std::max<qint64>(1000, 3 * frameMs);
    for (int round = 0; round < 3 && picture.isNull() && failure == kEnded && ms > first; ++round) {
        picture = CaptureFrom(std::max(first, ms - back), true, deadline, cancel, &failure);
        back *= 4;
    }
    if (picture.isNull()) {
        if (failure != QLatin1String("Canceled"))
            warnFailure(QStringLiteral("no picture at %1 ms in").arg(ms), path_, failure);
        if (error) *error = failure;
        return picture;
    }
    // The pictures passed on the way stay off the player's surface; the one grabbed goes on it.
    surface_.SetPicture(picture, position);
    emit pictureReady(position);
    return picture;
}

QImage VlcEngine::CaptureFrom(qint64 ms, bool keepLast, QDeadlineTimer deadline,
                              const std::atomic_bool* cancel, QString* failure) {
    // Every grab starts the file afresh at its time, so no picture from before can slip in:
    // a seek in a running player lets already decoded pictures through first.
    libvlc_media_player_stop(player_);
    libvlc_media_t* media = libvlc_media_new_path(vlcInstance(), Paths::EncodeName(path_).constData());
    if (!media) {
        *failure = QStringLiteral("libVLC refused the file");
        return {};
    }
    if (!withAudio_) libvlc_media_add_option(media, ":no-audio");
    libvlc_media_add_option(media, ":no-sub-autodetect-file");
    // Played through to the end at 8x for the last picture, a loaded machine makes the
    // decoder late; with hurry-up it would drop the last pictures.
    if (keepLast) libvlc_media_add_option(media, ":no-avcodec-hurry-up");
    libvlc_media_add_option(
        media, QStringLiteral(":start-time=%1").arg(double(ms) / 1000.0, 0, 'f', 3).toUtf8().constData());
    libvlc_media_player_set_media(player_, media);
    libvlc_media_release(media);
    {
        std::lock_guard lock(pictureMutex_);
        captureAfter_ = displayed_;
        captureArmed_ = true;
        captureLast_ = keepLast;
        captured_ = QImage();
    }
    // Looking for the last picture: play through to the end fast.
    if (keepLast) libvlc_media_player_set_rate(player_, 8.0f);
    libvlc_media_player_play(player_);
    // Every start makes a new sound stream, which the server opens at full volume.
    libvlc_audio_set_volume(player_, PlayerVolume::VlcPercent(volume_));
    QImage picture;
    for (;;) {
        std::unique_lock lock(pictureMutex_);
        pictureCv_.wait_for(lock, std::chrono::milliseconds(10));
        if (!keepLast && !captured_.isNull()) {
            picture = captured_;
            break;
        }
        lock.unlock();
        const libvlc_state_t state = libvlc_media_player_get_state(player_);
        const bool ended = state == libvlc_Ended || state == libvlc_Error;
        if (ended && keepLast) {
            std::lock_guard again(pictureMutex_);
            picture = captured_;
            if (picture.isNull()) *failure = kEnded;
            break;
        }
        if (cancel && *cancel) {
            *failure = QStringLiteral("Canceled");
            break;
        }
        if (deadline.hasExpired()) {
            *failure = QStringLiteral("Timeout while reading the picture");
            break;
        }
        if (ended) {
            *failure = kEnded;
            break;
        }
    }
    {
        std::lock_guard lock(pictureMutex_);
        captureArmed_ = false;
        captured_ = QImage();
    }
    PauseAndWait();
    if (keepLast) libvlc_media_player_set_rate(player_, 1.0f);
    return picture;
}

void VlcEngine::Seek(qint64 position) {
    if (IsPlaying()) {
        std::lock_guard grab(grabMutex_);
        if (player_)
            libvlc_media_player_set_time(player_, std::max<qint64>(0, firstMs_) +
                                                      std::max<qint64>(0, position / 10000));
        return;
    }
    // Paused: fetch the picture like a grab, away from the caller's thread.
    seekFuture_.waitForFinished();
    // (The grab puts its picture on the surface and announces it.)
    seekFuture_ = QtConcurrent::run([this, position] {
        QString error;
        Grab(position, QDeadlineTimer(10000), nullptr, &error);
    });
}

qint64 VlcEngine::Position() const {
    std::lock_guard grab(grabMutex_);
    if (!player_) return 0;
    return std::max<qint64>(0,
                            qint64(libvlc_media_player_get_time(player_)) - std::max<qint64>(0, firstMs_)) *
           10000;
}

void VlcEngine::Play() {
    std::lock_guard grab(grabMutex_);
    if (!player_) return;
    showPlayback_ = true;
    const libvlc_state_t state = libvlc_media_player_get_state(player_);
    if (state == libvlc_Ended || state == libvlc_Stopped) {
        libvlc_media_player_stop(player_);
        libvlc_media_player_play(player_);
    } else {
        libvlc_media_player_set_pause(player_, 0);
    }
    // A new start (or a stream opened by a seek while paused) comes at full volume otherwise.
    libvlc_audio_set_volume(player_, PlayerVolume::VlcPercent(volume_));
}

void VlcEngine::Pause() {
    std::lock_guard grab(grabMutex_);
    if (player_) libvlc_media_player_set_pause(player_, 1);
}

bool VlcEngine::IsPlaying() const {
    std::lock_guard grab(grabMutex_);
    return player_ && libvlc_media_player_is_playing(player_);
}

void VlcEngine::SetVolume(int volume) {
    volume_ = std::clamp(volume, 0, 100);
    std::lock_guard grab(grabMutex_);
    if (player_) libvlc_audio_set_volume(player_, PlayerVolume::VlcPercent(volume_));
}

int VlcEngine::Volume() const {
    return volume_;
}
