/*
 * Stores engine pictures for the player widget and builds engines from settings values.
 * VideoSurface keeps a picture and its position under one mutex, so an engine thread can store
 * while the window thread reads. Engines::Choices, Create and ParseKind map settings items and
 * text to engine kinds. The free readers give zero when there is no engine.
 */
#include "frames/engines/VideoEngine.h"

#include <sys/stat.h>

#include <QFile>
#include <QMutexLocker>

#include "frames/engines/FakeEngine.h"
#include "frames/engines/FfmpegEngine.h"
#include "frames/engines/VlcEngine.h"
#include "util/Paths.h"

void VideoSurface::SetPicture(const QImage& picture, qint64 position) {
    {
        QMutexLocker lock(&mutex_);
        picture_ = picture;
        position_ = position;
    }
    emit pictureChanged();
}

void VideoSurface::Clear() {
    // Position -1 is also the value before any picture is stored.
    SetPicture(QImage(), -1);
}

QImage VideoSurface::Picture() const {
    QMutexLocker lock(&mutex_);
    return picture_;
}

qint64 VideoSurface::PicturePosition() const {
    QMutexLocker lock(&mutex_);
    return position_;
}

namespace Engines {

QList<EngineChoice> Choices() {
    return {{EngineKind::FFmpeg, QStringLiteral("FFmpeg"), QStringLiteral("FF"), true},
            {EngineKind::Vlc, QStringLiteral("VLC"), QStringLiteral("VLC"), VlcEngine::IsAvailable()}};
}

std::unique_ptr<VideoEngine> Create(EngineKind kind, bool withAudio) {
    switch (kind) {
    case EngineKind::FFmpeg:
        return std::make_unique<FfmpegEngine>(withAudio);
    case EngineKind::Vlc:
        // Choosing VLC without libVLC gives null, not a broken engine.
        if (!VlcEngine::IsAvailable()) return nullptr;
        return std::make_unique<VlcEngine>(withAudio);
    case EngineKind::Fake:
        return std::make_unique<FakeEngine>();
    }
    return nullptr;
}

// On false, *kind is left unchanged, so callers can preset a default.
bool ParseKind(const QString& text, EngineKind* kind) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("ffmpeg") || t == QLatin1String("ff")) {
        *kind = EngineKind::FFmpeg;
        return true;
    }
    if (t == QLatin1String("vlc")) {
        *kind = EngineKind::Vlc;
        return true;
    }
    return false;
}

} // namespace Engines

bool IsVlcMode(const VideoEngine* engine) {
    return engine && engine->Kind() == EngineKind::Vlc;
}

double GetVideoLengthMs(const VideoEngine* engine) {
    return engine ? engine->LengthMs() : 0.0;
}

double GetVideoLengthSecs(const VideoEngine* engine) {
    // For example, 90500 ms gives 90.5 s.
    return GetVideoLengthMs(engine) / 1000.0;
}

qint64 GetVideoStopPosition(const VideoEngine* engine) {
    return engine ? engine->StopPosition() : 0;
}

bool IsRegularMediaFile(const QString& path) {
    struct stat st {};
    const QByteArray native = Paths::EncodeName(path);
    // An empty encoded name fails before stat is called.
    return !native.isEmpty() && ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode);
}
