/*
 * Runs thumbnail jobs on one worker thread per loader. Callers queue paths with AddToQueue and get
 * ids back; run() pops items one at a time and hands each to the subclass's process(). mutex_
 * guards the queue, current_ and currentCancelled_. Removing the held item only sets
 * currentCancelled_, which stillWanted() and deliver() read under the same lock. FrameLoader fits
 * one frame to a height; VideoLoader fits every frame of a video through a PNG cache, and each
 * subclass destructor calls stop() itself so the worker ends before the derived part is destroyed.
 */
#include "browse/ThumbnailLoader.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSet>
#include <QLoggingCategory>

#include "browse/Pictures.h"
#include "library/FrameFiles.h"
#include "util/Messages.h"

Q_LOGGING_CATEGORY(lcThumbs, "lumivault.browse.thumbnails", QtInfoMsg)

ThumbnailLoader::ThumbnailLoader(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {}

ThumbnailLoader::~ThumbnailLoader() {
    // stop() returns true at once when no thread was started.
    if (!stop(10000)) {
        // The worker would use a destroyed object: leave it running detached rather than crash.
        qCWarning(lcThumbs) << name_ << "did not stop within 10 seconds";
        // Detaching is needed before thread_ is destroyed, since destroying a joinable std::thread
        // calls std::terminate.
        if (thread_) thread_->detach();
    }
}

void ThumbnailLoader::start() {
    // A second start() while a thread object exists does nothing, even if that worker has already
    // ended.
    if (thread_) return;
    terminating_ = false;
    // Set before the thread starts, so ThreadRunning() is already true when start() returns.
    threadRunning_ = true;
    thread_ = std::make_unique<std::thread>([this] { run(); });
}

bool ThumbnailLoader::stop(int waitMs) {
    if (!thread_) return true;
    {
        std::unique_lock lock(mutex_);
        terminating_ = true;
        // The item in hand is flagged too, so process() drops it at its next stillWanted() check.
        if (current_) currentCancelled_ = true;
        // The flag is set under the lock, so a worker about to wait either sees it or is already
        // waiting and gets this notify.
        wake_.notify_all();
    }
    QDeadlineTimer deadline(waitMs);
    // Polls every 5 ms rather than joining, so the wait can give up at the deadline.
    while (threadRunning_.load() && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The thread is left joinable; the caller decides what to do, and the destructor detaches it.
    if (threadRunning_.load()) return false;
    thread_->join();
    thread_.reset();
    return true;
}

quint64 ThumbnailLoader::AddToQueue(const QString& path, QSize box) {
    std::unique_lock lock(mutex_);
    // Ids start at 1 and only grow, so 0 never names an item and can mean none.
    const quint64 id = nextId_++;
    queue_.push_back({id, path, box});
    wake_.notify_all();
    return id;
}

void ThumbnailLoader::RemoveFromQueue(quint64 id) {
    RemoveFromQueue(QList<quint64>{id});
}

void ThumbnailLoader::RemoveFromQueue(const QList<quint64>& ids) {
    if (ids.isEmpty()) return;
    std::unique_lock lock(mutex_);
    for (quint64 id : ids)
        if (id != 0 && id == current_) currentCancelled_ = true;
    // A single id is matched directly; several go through a set, so the erase is one pass with
    // constant-time lookups.
    if (ids.size() == 1) {
        const quint64 id = ids.first();
        std::erase_if(queue_, [id](const ThumbnailItem& i) { return i.id == id; });
        return;
    }
    const QSet<quint64> set(ids.begin(), ids.end());
    std::erase_if(queue_, [&set](const ThumbnailItem& i) { return set.contains(i.id); });
}

void ThumbnailLoader::ClearQueue() {
    std::unique_lock lock(mutex_);
    // Only waiting items go; an item the worker already holds keeps running.
    queue_.clear();
}

int ThumbnailLoader::GetQueueCount() const {
    std::unique_lock lock(mutex_);
    return int(queue_.size());
}

quint64 ThumbnailLoader::currentItem() const {
    std::unique_lock lock(mutex_);
    return current_;
}

bool ThumbnailLoader::stillWanted() const {
    std::unique_lock lock(mutex_);
    return !currentCancelled_ && !terminating_.load();
}

bool ThumbnailLoader::deliver(const std::function<void()>& emitter) {
    std::unique_lock lock(mutex_);
    // The check and the emit share the lock, so RemoveFromQueue cannot slip in between them.
    if (currentCancelled_ || terminating_.load()) return false;
    emitter();
    return true;
}

void ThumbnailLoader::run() {
    for (;;) {
        ThumbnailItem item;
        {
            std::unique_lock lock(mutex_);
            // Sleeps until AddToQueue or stop() notifies: an idle program must not wake up.
            while (queue_.empty() && !terminating_.load()) {
                wake_.wait(lock);
                ++wakeCount_;
            }
            // Stopping wins over queued work: the items still waiting are dropped after the loop.
            if (terminating_.load()) break;
            item = std::move(queue_.front());
            queue_.pop_front();
            current_ = item.id;
            // The flag is reset for each new item, so a removal aimed at the previous item does
            // not carry over.
            currentCancelled_ = false;
        }
        if (itemTakenHook_) itemTakenHook_(item.id);
        // Exceptions from process() are logged and the loop goes on to the next item.
        try {
            if (stillWanted()) process(item);
        } catch (const std::exception& e) {
            qCWarning(lcThumbs) << name_ << "failed on" << item.path << e.what();
        } catch (...) {
            qCWarning(lcThumbs) << name_ << "failed on" << item.path;
        }
        std::unique_lock lock(mutex_);
        // Cleared under the lock, so a later RemoveFromQueue of this id finds nothing to flag.
        current_ = 0;
        currentCancelled_ = false;
    }
    std::unique_lock lock(mutex_);
    // Items queued after stop() was asked are cleared here; threadRunning_ goes false last, so
    // stop() sees the end only once the queue is empty.
    queue_.clear();
    current_ = 0;
    threadRunning_ = false;
}

// --- frame loader ------------------------------------------------------------------------------

FrameLoader::FrameLoader(QObject* parent) : ThumbnailLoader(QStringLiteral("frame loader"), parent) {}

FrameLoader::~FrameLoader() {
    // Stop here, while process() still belongs to this class.
    stop(10000);
}

void FrameLoader::process(const ThumbnailItem& item) {
    const QImage image = Pictures::LoadPictureFitted(item.path, item.box, Pictures::FitMode::FitHeight);
    if (image.isNull()) return; // the thumbnail keeps its placeholder
    // The lambda takes item and image by reference; deliver runs it at once, while both are still
    // in scope.
    deliver([&] { emit frameReady(item.id, image); });
}

// --- video loader ------------------------------------------------------------------------------

VideoLoader::VideoLoader(QString framesPath, FrameLister lister, QObject* parent)
    : ThumbnailLoader(QStringLiteral("video loader"), parent), framesPath_(std::move(framesPath)),
      lister_(std::move(lister)) {}

VideoLoader::~VideoLoader() {
    stop(10000);
}

QImage VideoLoader::LoadCachedFrame(const QString& framePath, const QString& framesPath, QSize box,
                                    bool* outsideFrames) {
    const QString cachePath = FrameFiles::ThumbnailCachePath(framePath, framesPath, box.width());
    // An empty cache path means no caching: the frame is loaded directly.
    if (outsideFrames) *outsideFrames = cachePath.isEmpty();
    if (cachePath.isEmpty())
        return Pictures::LoadPictureFitted(framePath, box, Pictures::FitMode::FitAndCentre);
    const QFileInfo cache(cachePath);
    const QFileInfo frame(framePath);
    // The cache is used only when it is strictly newer than the frame; a cached file that fails to
    // load falls through to rescaling.
    if (cache.exists() && frame.exists() && cache.lastModified() > frame.lastModified()) {
        QImage cached = Pictures::LoadPictureFitted(cachePath, box, Pictures::FitMode::FitAndCentre);
        if (!cached.isNull()) return cached;
    }
    QImage image = Pictures::LoadPictureFitted(framePath, box, Pictures::FitMode::FitAndCentre);
    // A failed cache write is passed over: the next showing tries again.
    if (!image.isNull() && frame.exists()) Pictures::SaveImageAsPng(image, cachePath);
    return image;
}

void VideoLoader::process(const ThumbnailItem& item) {
    // Without a lister the video has no frames, and an empty result is still delivered.
    QStringList frames = lister_ ? lister_(item.path) : QStringList();
    QList<QImage> images;
    images.reserve(frames.size());
    bool warned = false;
    for (int i = 0; i < frames.size(); ++i) {
        if (frameHook_) frameHook_(i);
        // Checked before each frame, so a removal stops the work within one frame.
        if (!stillWanted()) return; // removed, or the program is closing: drop what was made
        bool outside = false;
        QImage image = LoadCachedFrame(frames[i], framesPath_, item.box, &outside);
        if (outside && !warned) {
            // Once per video rather than once per frame.
            Messages::ShowInfo(QStringLiteral("zr_frames_cache not found"));
            warned = true;
        }
        // A frame that fails to load becomes a blank of the box size, so images stays aligned with
        // frames.
        if (image.isNull()) image = Pictures::BlankPicture(item.box.width(), item.box.height());
        images << image;
    }
    // frames and images go out with the same length and order.
    deliver([&] { emit videoReady(item.id, frames, images); });
}
