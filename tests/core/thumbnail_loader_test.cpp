// The two thumbnail loaders' queues: first in first out, unique ids, removing the item the
// worker holds, removing then adding, clearing a strip while it loads, stopping mid-video.
// Also run under the thread sanitizer build (build-tsan).
#include <QtTest>

#include <QSemaphore>
#include <QTemporaryDir>

#include <atomic>

#include "browse/Pictures.h"
#include "browse/ThumbnailLoader.h"
#include "library/FrameFiles.h"

namespace {

// Receives loader results on the test's thread, as a window would.
struct Results : QObject {
    // Ids in the order their frameReady signals arrived, which the queue-order tests compare
    // against the order of AddToQueue.
    QList<quint64> frames;
    QList<quint64> videos;
    QList<QList<QImage>> videoImages;
    QList<QStringList> videoPaths;
};

} // namespace

class ThumbnailLoaderTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Folder under the temporary directory that holds the six test frames, and their paths in
    // creation order.
    QString framesPath_;
    QStringList frames_;

    // The lambda has &r as its context object, so a frameReady emitted on the loader's worker
    // thread is queued to the test's thread and r.frames only grows while the test processes
    // events, as the QTRY_ macros do; each delivered image must be non-null.
    void connectFrames(FrameLoader& loader, Results& r) {
        connect(&loader, &FrameLoader::frameReady, &r, [&r](quint64 id, const QImage& img) {
            QVERIFY(!img.isNull());
            r.frames << id;
        });
    }

private slots:
    // Six 320×180 PNGs of different hues (i × 50, so 0 to 250) are written under one video's frame
    // folder, frame i at FrameSuffix(i, i × 10,000,000); e.g. frame 3 has hue 150 and 30,000,000.
    void initTestCase() {
        framesPath_ = dir_.filePath("zr_frames/");
        for (int i = 0; i < 6; ++i) {
            QImage img(320, 180, QImage::Format_RGB32);
            img.fill(QColor::fromHsv(i * 50, 200, 200));
            const QString path = framesPath_ + "cl/clip.mp4" + FrameFiles::FrameSuffix(i, i * 10'000'000LL);
            QVERIFY(Pictures::SaveImageAsPng(img, path));
            frames_ << path;
        }
    }

    void firstInFirstOut() {
        FrameLoader loader;
        Results r;
        connectFrames(loader, r);
        QList<quint64> ids;
        for (const QString& f : frames_)
            ids << loader.AddToQueue(f, QSize(105, 105));
        // Every AddToQueue must return a new id: the set of ids is as large as the list.
        QCOMPARE(QSet<quint64>(ids.begin(), ids.end()).size(), ids.size());
        loader.start();
        QTRY_COMPARE(r.frames.size(), ids.size());
        QCOMPARE(r.frames, ids);
        // The queue count settles at zero only after the worker has taken every item.
        QTRY_COMPARE(loader.GetQueueCount(), 0);
        QVERIFY(loader.stop());
        QVERIFY(!loader.ThreadRunning());
    }

    void removingTheItemInHand() {
        FrameLoader loader;
        Results r;
        connectFrames(loader, r);
        QSemaphore taken, release;
        std::atomic<quint64> hold{0};
        // The worker calls this hook with each item's id as it takes it; for the held id it
        // signals taken and then blocks on release, freezing the worker with that item in hand so
        // the test can act while it is current.
        loader.setItemTakenHook([&](quint64 id) {
            if (id == hold.load()) {
                taken.release();
                release.acquire();
            }
        });
        const quint64 a = loader.AddToQueue(frames_[0], QSize(105, 105));
        const quint64 b = loader.AddToQueue(frames_[1], QSize(105, 105));
        // hold is set after both adds and before start, so only a makes the worker wait.
        hold = a;
        loader.start();
        QVERIFY(taken.tryAcquire(1, 5000));
        QCOMPARE(loader.currentItem(), a);
        QCOMPARE(loader.GetQueueCount(), 1); // the held item left the queue
        loader.RemoveFromQueue(a);           // only flags it
        release.release();
        // After the release the flagged item a yields no image: only b arrives, and the second
        // check after 50 ms catches a late delivery of a.
        QTRY_COMPARE(r.frames, QList<quint64>({b}));
        QTest::qWait(50);
        QCOMPARE(r.frames, QList<quint64>({b}));
        QVERIFY(loader.stop());
    }

    void removeThenAdd() {
        FrameLoader loader;
        Results r;
        connectFrames(loader, r);
        QSemaphore taken, release;
        std::atomic<quint64> hold{0};
        loader.setItemTakenHook([&](quint64 id) {
            if (id == hold.load()) {
                taken.release();
                release.acquire();
            }
        });
        const quint64 a = loader.AddToQueue(frames_[0], QSize(105, 105));
        hold = a;
        loader.start();
        QVERIFY(taken.tryAcquire(1, 5000));
        // b is queued while the worker is frozen on a, so removing it takes it out of the queue
        // before it was ever taken.
        const quint64 b = loader.AddToQueue(frames_[1], QSize(105, 105));
        loader.RemoveFromQueue(b);
        QCOMPARE(loader.GetQueueCount(), 0);
        const quint64 c = loader.AddToQueue(frames_[1], QSize(105, 105));
        // Re-adding the same file gives a fresh id, never the removed one, and only a and c are
        // delivered, in that order.
        QVERIFY(c != b);
        release.release();
        QTRY_COMPARE(r.frames, QList<quint64>({a, c}));
        QVERIFY(loader.stop());
    }

    void clearingAStripWhileItLoads() {
        FrameLoader loader;
        Results r;
        connectFrames(loader, r);
        QSemaphore taken, release;
        QList<quint64> ids;
        // Thirty items cycle over the six files (i % 6), so each file is queued five times under
        // different ids.
        for (int i = 0; i < 30; ++i)
            ids << loader.AddToQueue(frames_[i % frames_.size()], QSize(105, 105));
        // The fifth item is held, so only ids[0] to ids[3] can have been loaded when the strip is
        // cleared.
        const quint64 held = ids[4];
        loader.setItemTakenHook([&](quint64 id) {
            if (id == held) {
                taken.release();
                release.acquire();
            }
        });
        loader.start();
        QVERIFY(taken.tryAcquire(1, 5000));
        // Removing the whole list empties the 25 still queued and flags the held one, whose image
        // is then dropped.
        loader.RemoveFromQueue(ids); // the strip is cleared: its thumbnails are gone
        QCOMPARE(loader.GetQueueCount(), 0);
        release.release();
        // currentItem goes back to 0 once the worker has let go of the held item.
        QTRY_COMPARE(loader.currentItem(), quint64(0));
        // Flushes any queued frameReady signals before checking that exactly the first four ids
        // were delivered.
        QCoreApplication::processEvents();
        QCOMPARE(r.frames, ids.mid(0, 4));
        // The worker goes on with new work.
        const quint64 next = loader.AddToQueue(frames_[0], QSize(105, 105));
        // An item added after the clear is still loaded, so the worker did not stay stuck on the
        // removed item.
        QTRY_COMPARE(r.frames.last(), next);
        QVERIFY(loader.stop());
    }

    void videoDelivered() {
        // The callback maps a video path to its frame files; here every video yields the six test
        // frames.
        VideoLoader loader(framesPath_, [this](const QString&) { return frames_; });
        Results r;
        connect(&loader, &VideoLoader::videoReady, &r,
                [&r](quint64 id, const QStringList& paths, const QList<QImage>& images) {
                    r.videos << id;
                    r.videoPaths << paths;
                    r.videoImages << images;
                });
        // Here the worker starts before the item is queued, the reverse of the frame loader tests.
        loader.start();
        const quint64 id = loader.AddToQueue("/videos/clip.mp4", QSize(150, 150));
        QTRY_COMPARE(r.videos, QList<quint64>({id}));
        QCOMPARE(r.videoPaths.first(), frames_);
        QCOMPARE(r.videoImages.first().size(), frames_.size());
        for (const QImage& img : r.videoImages.first())
            QCOMPARE(img.size(), QSize(150, 150));
        // Loading the video writes a cache copy of its frames at width 150.
        QVERIFY(QFileInfo::exists(FrameFiles::ThumbnailCachePath(frames_[0], framesPath_, 150)));
        QVERIFY(loader.stop());
    }

    // An idle loader sleeps on its queue: it wakes only for an added item or for stop(), never
    // on its own (a polling worker would have woken a few times during the wait below).
    void idleLoaderSleepsUntilWorkArrives() {
        FrameLoader loader;
        Results r;
        connectFrames(loader, r);
        loader.start();
        QTest::qWait(350);
        // During 350 ms with an empty queue the worker must not have woken once.
        QCOMPARE(loader.wakeCount(), quint64(0));
        const quint64 id = loader.AddToQueue(frames_[0], QSize(105, 105));
        QTRY_COMPARE(r.frames, QList<quint64>{id});
        const quint64 afterWork = loader.wakeCount();
        QVERIFY(afterWork <= 1); // none when the item was queued before the worker slept
        QTest::qWait(350);
        // After its one item the worker goes back to sleep and stays asleep for another 350 ms.
        QCOMPARE(loader.wakeCount(), afterWork);
        QVERIFY(loader.stop());
        QVERIFY(!loader.ThreadRunning());
    }

    void stopMidVideo() {
        // A long video: 400 frames, each held 20 ms, would take 8 s to finish.
        QStringList many;
        for (int i = 0; i < 400; ++i)
            many << frames_[i % frames_.size()];
        // Every video, whatever its path, maps to the 400 frame paths.
        VideoLoader loader(framesPath_, [&many](const QString&) { return many; });
        Results r;
        connect(&loader, &VideoLoader::videoReady, &r, [&r](quint64 id) { r.videos << id; });
        QSemaphore started;
        std::atomic_int reached{0};
        // The hook records the frame index, signals once frame 3 is reached so stop is called
        // mid-video, and slows each frame down.
        loader.setFrameHook([&](int index) {
            reached = index;
            if (index == 3) started.release();
            QThread::msleep(20);
        });
        loader.start();
        loader.AddToQueue("/videos/long.mp4", QSize(150, 150));
        // A second video is queued so that stop must also drop pending work: the queue count is 0
        // afterwards.
        loader.AddToQueue("/videos/next.mp4", QSize(150, 150));
        QVERIFY(started.tryAcquire(1, 5000));
        QVERIFY(loader.stop(10000));
        QVERIFY(!loader.ThreadRunning());
        // reached below 399 shows the worker broke off before the last frame rather than finishing
        // the video.
        QVERIFY2(reached.load() < 399, "the worker finished the whole video before stopping");
        QCOMPARE(loader.GetQueueCount(), 0);
        QCoreApplication::processEvents();
        // Neither the interrupted video nor the queued one may report videoReady.
        QVERIFY(r.videos.isEmpty());
    }

    void removingAVideoStopsItsFrames() {
        QStringList many;
        for (int i = 0; i < 200; ++i)
            many << frames_[i % frames_.size()];
        VideoLoader loader(framesPath_, [&many](const QString&) { return many; });
        Results r;
        connect(&loader, &VideoLoader::videoReady, &r, [&r](quint64 id) { r.videos << id; });
        QSemaphore started;
        std::atomic_int reached{0};
        // Two hundred frames of 5 ms each, with the removal made once frame 2 is reached.
        loader.setFrameHook([&](int index) {
            reached = index;
            if (index == 2) started.release();
            QThread::msleep(5);
        });
        loader.start();
        const quint64 a = loader.AddToQueue("/videos/a.mp4", QSize(150, 150));
        QVERIFY(started.tryAcquire(1, 5000));
        // Removing the video in hand ends its frame loop early: currentItem returns to 0 before
        // frame 199 and no videoReady follows.
        loader.RemoveFromQueue(a);
        QTRY_COMPARE(loader.currentItem(), quint64(0));
        QVERIFY(reached.load() < 199);
        QCoreApplication::processEvents();
        QVERIFY(r.videos.isEmpty());
        QVERIFY(loader.stop());
    }
};

QTEST_GUILESS_MAIN(ThumbnailLoaderTest)
#include "thumbnail_loader_test.moc"
