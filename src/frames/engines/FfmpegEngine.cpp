/*
 * Serves stills and playback of one file through ffmpeg. A grabber created at Open answers Grab
 * and GrabKeyframe under grabMutex_, while infoMutex_ guards the facts read at open so that any
 * thread can query them. Seeks made while paused go to a background thread, which grabs the newest
 * target and puts the picture on the surface. Play creates a player that starts at the current
 * position, and Pause, or a Seek during playback, stops that player and keeps its position.
 */
#include "frames/engines/FfmpegEngine.h"

#include "frames/engines/FfmpegPlayer.h"

FfmpegEngine::FfmpegEngine(bool withAudio, QObject* parent) : VideoEngine(parent), withAudio_(withAudio) {
    FfmpegInput::InstallLogHandler();
    // The seek thread lives as long as the engine and sleeps until it gets a target or a quit.
    seekThread_ = std::thread([this] { SeekLoop(); });
}

FfmpegEngine::~FfmpegEngine() {
    // Close waits for any grab the seek thread is running before that thread is told to quit.
    Close();
    {
        std::lock_guard lock(seekMutex_);
        seekQuit_ = true;
    }
    seekCv_.notify_all();
    seekThread_.join();
}

bool FfmpegEngine::Open(const QString& path, QDeadlineTimer deadline, QString* error) {
    Close();
    auto grabber = std::make_unique<FfmpegGrabber>();
    // The new grabber opens before any lock is taken, so a slow open does not block queries; Close
    // above has already cleared the old file.
    if (!grabber->Open(path, deadline, error)) return false;
    // grabMutex_ is taken before infoMutex_, the same order Close uses.
    std::lock_guard lock(grabMutex_);
    std::lock_guard info(infoMutex_);
    lengthMs_ = grabber->LengthMs();
    stopPosition_ = grabber->StopPosition();
    size_ = grabber->PictureSize();
    fps_ = grabber->FrameRate();
    originPts_ = grabber->OriginPts();
    grabber_ = std::move(grabber);
    path_ = path;
    position_ = 0;
    return true;
}

void FfmpegEngine::Close() {
    StopPlayer();
    {
        std::lock_guard lock(seekMutex_);
        // A pending seek is dropped, so its target is not shown from whatever file opens next.
        seekTarget_ = -1;
    }
    {
        // A grab running on another thread gives up at its next read.
        std::unique_lock probe(grabMutex_, std::try_to_lock);
        if (!probe.owns_lock() && grabber_) grabber_->Abort();
    }
    std::lock_guard lock(grabMutex_);
    std::lock_guard info(infoMutex_);
    grabber_.reset();
    path_.clear();
    lengthMs_ = 0;
    stopPosition_ = 0;
    size_ = QSize();
    position_ = 0;
    surface_.Clear();
}

bool FfmpegEngine::IsOpen() const {
    std::lock_guard lock(infoMutex_);
    return !path_.isEmpty();
}

QString FfmpegEngine::FileName() const {
    std::lock_guard lock(infoMutex_);
    return path_;
}

double FfmpegEngine::LengthMs() const {
    std::lock_guard lock(infoMutex_);
    return lengthMs_;
}

qint64 FfmpegEngine::StopPosition() const {
    std::lock_guard lock(infoMutex_);
    return stopPosition_;
}

QSize FfmpegEngine::PictureSize() const {
    std::lock_guard lock(infoMutex_);
    return size_;
}

double FfmpegEngine::FrameRate() const {
    std::lock_guard lock(infoMutex_);
    return fps_;
}

GrabStats FfmpegEngine::LastGrabStats() const {
    std::lock_guard lock(grabMutex_);
    return lastStats_;
}

QImage FfmpegEngine::Grab(qint64 position, QDeadlineTimer deadline, const std::atomic_bool* cancel,
                          QString* error) {
    std::lock_guard lock(grabMutex_);
    if (!grabber_) {
        if (error) *error = QStringLiteral("No video is open");
        return {};
    }
    QImage image = grabber_->Grab(position, deadline, cancel, error);
    // The stats of the last grab, whether it succeeded or not, are kept for LastGrabStats().
    lastStats_ = grabber_->LastStats();
    return image;
}

QImage FfmpegEngine::GrabKeyframe(qint64 position, qint64* shown, QDeadlineTimer deadline,
                                  const std::atomic_bool* cancel, QString* error) {
    std::lock_guard lock(grabMutex_);
    if (!grabber_) {
        if (error) *error = QStringLiteral("No video is open");
        return {};
    }
    QImage image = grabber_->GrabKeyframe(position, shown, deadline, cancel, error);
    lastStats_ = grabber_->LastStats();
    return image;
}

void FfmpegEngine::Seek(qint64 position) {
    // Negative positions become 0; a seek clears the end-of-play state, so Play resumes from here
    // rather than from 0.
    position = std::max<qint64>(0, position);
    playedToEnd_ = false;
    if (player_) {
        // Playing: start again from the new position.
        StopPlayer();
        position_ = position;
        Play();
        return;
    }
    position_ = position;
    {
        std::lock_guard lock(seekMutex_);
        // Only the newest target is kept, so seeks that arrive faster than grabs replace each
        // other; for example, targets 1, 2 and 3 in quick succession may show only 3.
        seekTarget_ = position;
    }
    seekCv_.notify_all();
}

void FfmpegEngine::SeekLoop() {
    for (;;) {
        qint64 target;
        {
            std::unique_lock lock(seekMutex_);
            seekCv_.wait(lock, [this] { return seekQuit_ || seekTarget_ >= 0; });
            if (seekQuit_) return;
            target = seekTarget_;
            seekTarget_ = -1;
        }
        QString error;
        // Grab runs without seekMutex_ held, so new Seek calls can arrive while it decodes; each
        // target gets up to 10 s.
        const QImage picture = Grab(target, QDeadlineTimer(10000), nullptr, &error);
        {
            std::lock_guard lock(seekMutex_);
            if (seekTarget_ >= 0) continue; // a newer seek arrived: show that one instead
        }
        if (picture.isNull()) {
            qCWarning(lcFfmpeg).noquote() << "seek failed:" << error;
            continue;
        }
        // The picture is labelled with the requested target.
        surface_.SetPicture(picture, target);
        emit pictureReady(target);
    }
}

qint64 FfmpegEngine::Position() const {
    // While playing, the player's clock gives the position; otherwise it is the last seek or stop
    // point.
    return player_ ? player_->Position() : position_.load();
}

void FfmpegEngine::Play() {
    if (player_ || !IsOpen()) return;
    // After playback reached the end, Play starts again from the beginning.
    if (playedToEnd_) {
        playedToEnd_ = false;
        position_ = 0;
    }
    int64_t origin;
    {
        std::lock_guard info(infoMutex_);
        origin = originPts_;
    }
    // The player opens the file by its name and starts at the stored position with the current
    // volume, drawing into the shared surface.
    player_ = std::make_unique<FfmpegPlayer>(FileName(), position_.load(), volume_.load(), withAudio_, &surface_,
                                             origin);
    connect(player_.get(), &FfmpegPlayer::positionChanged, this, &FfmpegEngine::positionChanged);
    connect(player_.get(), &FfmpegPlayer::pictureShown, this, &FfmpegEngine::pictureReady);
    FfmpegPlayer* player = player_.get();
    // The player is captured so that a finished signal from a player that has since been stopped
    // or replaced is ignored.
    connect(player, &FfmpegPlayer::finished, this, [this, player] {
        if (player_.get() != player) return;
        Pause();
        playedToEnd_ = true;
    });
    player_->Start();
}

void FfmpegEngine::StopPlayer() {
    if (!player_) return;
    player_->Stop();
    // The stop point is kept, so a later Play resumes there.
    position_ = player_->Position();
    player_.reset();
}

void FfmpegEngine::Pause() {
    StopPlayer();
}

bool FfmpegEngine::IsPlaying() const {
    return player_ != nullptr;
}

void FfmpegEngine::SetVolume(int volume) {
    // Clamped to 0..100 and passed on to a running player; with no player, the volume takes effect
    // at the next Play.
    volume_ = std::clamp(volume, 0, 100);
    if (player_) player_->SetVolume(volume_);
}

int FfmpegEngine::Volume() const {
    return volume_;
}
