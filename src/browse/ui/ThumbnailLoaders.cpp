/*
 * Owns one FrameLoader and one VideoLoader, starts both at construction, and routes their results
 * to the thumbnail widgets that asked for them. Each queue call stores the widget under the id its
 * loader returns. The ready signals arrive queued on this object's thread, where the id is taken
 * out of its map and the widget, if it still exists, gets the result. After shutdown, queue calls
 * return 0 and cancels no longer reach the loaders.
 */
#include "browse/ui/ThumbnailLoaders.h"

#include <QLoggingCategory>

#include "browse/ui/TFrameV.h"
#include "browse/ui/TFrameX.h"
#include "util/Messages.h"

ThumbnailLoaders::ThumbnailLoaders(QString framesPath, VideoLoader::FrameLister lister, QObject* parent)
    : QObject(parent), framesPath_(std::move(framesPath)), frameLoader_(std::make_unique<FrameLoader>()),
      videoLoader_(std::make_unique<VideoLoader>(framesPath_, std::move(lister))) {
    // Queued delivery runs the handlers in this object's thread, where the widgets live, whichever
    // thread emits the signal.
    connect(frameLoader_.get(), &FrameLoader::frameReady, this, &ThumbnailLoaders::onFrameReady,
            Qt::QueuedConnection);
    connect(videoLoader_.get(), &VideoLoader::videoReady, this, &ThumbnailLoaders::onVideoReady,
            Qt::QueuedConnection);
    frameLoader_->start();
    videoLoader_->start();
}

ThumbnailLoaders::~ThumbnailLoaders() {
    shutdown();
}

quint64 ThumbnailLoaders::queueFrame(TFrameX* frame, const QString& frameFn, QSize box) {
    if (shutDown_) return 0;
    const quint64 id = frameLoader_->AddToQueue(frameFn, box);
    frames_.insert(id, frame);
    return id;
}

quint64 ThumbnailLoaders::queueVideo(TFrameV* frame, const QString& videoFn, QSize box) {
    if (shutDown_) return 0;
    const quint64 id = videoLoader_->AddToQueue(videoFn, box);
    videos_.insert(id, frame);
    return id;
}

void ThumbnailLoaders::cancelFrame(quint64 id) {
    // Id 0 is what a queue call returns after shutdown. An id already delivered or cancelled is no
    // longer in the map, so the loader is not asked to remove it.
    if (!id || !frames_.remove(id) || shutDown_) return;
    frameLoader_->RemoveFromQueue(id);
}

void ThumbnailLoaders::cancelVideo(quint64 id) {
    if (!id || !videos_.remove(id) || shutDown_) return;
    videoLoader_->RemoveFromQueue(id);
}

void ThumbnailLoaders::onFrameReady(quint64 id, const QImage& image) {
    // take removes the entry even when the widget has been destroyed, so each id is handled once.
    // The QPointer turns a destroyed widget into null.
    const QPointer<TFrameX> frame = frames_.take(id);
    if (!frame) return;
    try {
        frame->SetImage(image);
    } catch (...) {
        Messages::PostAlert(QStringLiteral("frameX.SetImage exception"));
    }
}

void ThumbnailLoaders::onVideoReady(quint64 id, const QStringList& paths, const QList<QImage>& images) {
    const QPointer<TFrameV> frame = videos_.take(id);
    if (!frame) return;
    try {
        frame->LoadVideo_FromThread(paths, images);
    } catch (...) {
        Messages::PostAlert(QStringLiteral("frameX.SetImage exception"));
    }
}

bool ThumbnailLoaders::shutdown(int waitMsEach) {
    if (shutDown_) return true;
    shutDown_ = true;
    frames_.clear();
    videos_.clear();
    bool ok = true;
    // Releasing the pointer keeps the object of a loader that is still running alive, rather than
    // destroying it while its thread runs.
    if (frameLoader_ && !frameLoader_->stop(waitMsEach)) {
        qWarning() << "frame loader still running after" << waitMsEach << "ms; left running";
        (void)frameLoader_.release();
        ok = false;
    }
    if (videoLoader_ && !videoLoader_->stop(waitMsEach)) {
        qWarning() << "video loader still running after" << waitMsEach << "ms; left running";
        (void)videoLoader_.release();
        ok = false;
    }
    return ok;
}
