#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

// One thumbnail job: a unique id (the thumbnail that waits for it keeps the id), the file
// and the picture box at the time it was queued.
struct ThumbnailItem {
    quint64 id = 0;
    QString path;
    QSize box;
};

// A thumbnail loader: one worker thread with a first-in-first-out queue under its own lock.
// The worker pops the head (the queue never hands out an item that stays in it), works on
// its own copy outside the lock and delivers the result by a queued signal. Removing an item
// the worker holds only flags it: the worker checks the flag before each costly step and
// before delivering, and drops the result. Receivers must still drop results for ids they no
// longer know (a result may already be on its way when an item is removed).
class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    explicit ThumbnailLoader(QString name, QObject* parent = nullptr);
    // Stops the worker (waiting up to 10 seconds).
    ~ThumbnailLoader() override;

    void start();
    // Asks the worker to stop after the step in hand and waits up to waitMs for it. True when
    // the worker has ended; false when it is still running (the object must then be kept).
    bool stop(int waitMs = 10000);
    // True from start() until the worker loop has ended and cleared the queue.
    bool ThreadRunning() const { return threadRunning_.load(); }

    // Appends an item and returns its id.
    quint64 AddToQueue(const QString& path, QSize box);
    // Removes the item wherever it is: out of the queue, or flagged when the worker holds it.
    void RemoveFromQueue(quint64 id);
    void RemoveFromQueue(const QList<quint64>& ids);
    void ClearQueue();
    int GetQueueCount() const;
    // Id of the item the worker holds; 0 when none.
    quint64 currentItem() const;

    // How often the worker has woken from waiting for work. An idle loader sleeps on the queue
    // until an item is added or it is stopped, so this does not grow while nothing is queued.
    quint64 wakeCount() const { return wakeCount_.load(); }

    // Test seam: called on the worker after it takes an item, before it works on it.
    void setItemTakenHook(std::function<void(quint64 id)> hook) { itemTakenHook_ = std::move(hook); }

protected:
    // Works on one item on the worker thread. Use stillWanted() before each costly step and
    // deliver() for the result.
    virtual void process(const ThumbnailItem& item) = 0;
    // False once the item in hand was removed or the loader is stopping.
    bool stillWanted() const;
    bool stopping() const { return terminating_.load(); }
    // Runs emitter under the queue lock when the item in hand is still wanted, so that a removal
    // either happens before (nothing is sent) or after (the receiver drops it by id).
    bool deliver(const std::function<void()>& emitter);

private:
    void run();

    QString name_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<ThumbnailItem> queue_;
    quint64 nextId_ = 1;
    quint64 current_ = 0;
    bool currentCancelled_ = false;
    std::atomic_bool terminating_{false};
    std::atomic_bool threadRunning_{false};
    std::atomic<quint64> wakeCount_{0};
    std::unique_ptr<std::thread> thread_;
    std::function<void(quint64)> itemTakenHook_;
};

// The frame loader: decodes one frame file and fits it to the box height (never enlarged).
class FrameLoader : public ThumbnailLoader {
    Q_OBJECT
public:
    explicit FrameLoader(QObject* parent = nullptr);
    ~FrameLoader() override;

signals:
    void frameReady(quint64 id, const QImage& image);

protected:
    void process(const ThumbnailItem& item) override;
};

// The video loader: every frame of a video fitted into the box and centred, read from the
// thumbnail cache "zr_frames_cache_" + width when the cached copy is newer than the frame,
// otherwise scaled from the frame and written to the cache.
class VideoLoader : public ThumbnailLoader {
    Q_OBJECT
public:
    // Lists the frame files of a video (full path given), in frame order.
    using FrameLister = std::function<QStringList(const QString& videoPath)>;

    // framesPath: the generated frames' folder, ending in "/" (the cache is its sibling).
    VideoLoader(QString framesPath, FrameLister lister, QObject* parent = nullptr);
    ~VideoLoader() override;

    // The picture of one frame for a box width, through the cache (used by the worker).
    static QImage LoadCachedFrame(const QString& framePath, const QString& framesPath, QSize box,
                                  bool* outsideFrames = nullptr);

    // Test seam: called on the worker before each frame of a video.
    void setFrameHook(std::function<void(int index)> hook) { frameHook_ = std::move(hook); }

signals:
    void videoReady(quint64 id, const QStringList& framePaths, const QList<QImage>& images);

protected:
    void process(const ThumbnailItem& item) override;

private:
    QString framesPath_;
    FrameLister lister_;
    std::function<void(int)> frameHook_;
};
