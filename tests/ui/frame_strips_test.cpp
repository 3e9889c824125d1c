// The "Selected Video" strip and the thumbnail controls: frame order, the 101 cap, pictures
// arriving packed, a bad frame's error picture, clearing while loading, video previews and
// stopping the loaders with a long preview in hand.
#include <QtTest>

#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTemporaryDir>

#include "browse/Pictures.h"
#include "browse/ui/FrameStrips.h"
#include "browse/ui/LibraryPage.h"
#include "browse/ui/LibraryView.h"
#include "browse/ui/TFrameV.h"
#include "browse/ui/TFrameX.h"
#include "browse/ui/ThumbnailLoaders.h"
#include "library/FrameFiles.h"
#include "library/Library.h"
#include "support/BrowseFixtures.h"
#include "support/ScriptedMessages.h"

// Each test builds its own loaders and strips, but they all share the frames folder and library
// that initTestCase fills once: a temporary folder of frame pictures and four library videos.
class FrameStripsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Set in initTestCase to a folder inside dir_ that ends in '/', so framePath can append the
    // bucket without a separator.
    QString framesPath_;
    Library library_;

    // Builds a frame's path as frames folder + the video's bucket + '/' + video name + suffix. The
    // suffix carries the index and a position of index × 10,000,000, so frame 2 gets 20,000,000,
    // which its tooltip later shows as 00:00:02.
    QString framePath(const QString& video, int index) const {
        return framesPath_ + FrameFiles::FrameBucket(video) + u'/' + video +
               FrameFiles::FrameSuffix(index, qint64(index) * 10'000'000);
    }
    void writeFrames(const QString& video, int count, QSize size) {
        for (int i = count - 1; i >= 0; --i) { // written backwards: the order must come from the names
            QImage img(size, QImage::Format_RGB32);
            // The hue changes with the index, so neighbouring frames differ: frame 3 gets (3 × 37)
            // % 360 = 111.
            img.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
            // A failed save is recorded by QVERIFY and returns from this helper, so no further
            // frames are written.
            QVERIFY(Pictures::SaveImageAsPng(img, framePath(video, i)));
        }
    }
    // The lister hands the loaders the video's frame files sorted by frame index, so the strips
    // see them in frame order whatever order they were written in.
    std::unique_ptr<ThumbnailLoaders> makeLoaders() {
        return std::make_unique<ThumbnailLoaders>(framesPath_, [this](const QString& video) {
            QStringList frames = FrameFiles::ListFramesOfVideo(framesPath_, video);
            FrameFiles::SortByFrameIndex(frames);
            return frames;
        });
    }

private slots:
    void initTestCase() {
        // filePath gives an absolute path under the temporary folder; the trailing '/' is required
        // by framePath.
        framesPath_ = dir_.filePath("zr_frames/");
        // 150 frames is more than the strip's 101 cap. The short clip's 320 x 180 frames are used
        // to check the fitted picture size.
        writeFrames("long clip.mp4", 150, QSize(160, 120));
        writeFrames("short.mp4", 5, QSize(320, 180));
        BrowseFixtures::Add(library_, {.fileName = "long clip.mp4"});
        BrowseFixtures::Add(library_, {.fileName = "short.mp4"});
        // bad.mp4 gets one corrupt frame below; none.mp4 gets no frames at all.
        BrowseFixtures::Add(library_, {.fileName = "bad.mp4"});
        BrowseFixtures::Add(library_, {.fileName = "none.mp4"});
        BrowseFixtures::Match(library_);
        // writeFrames never ran for bad.mp4, so its bucket folder may not exist yet; mkpath
        // creates it before the file is opened.
        QFile bad(framePath("bad.mp4", 0));
        QVERIFY(QDir().mkpath(QFileInfo(bad).absolutePath()));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // The file starts like a PNG but holds no picture, so decoding it fails.
        bad.write("\x89PNG garbage");
    }

    // The frame menu finds the frame's own video (never a look-alike name), locates it in the
    // library, and tells when the library has no such video.
    void frameMenuFindsTheFramesVideo() {
        // A library of its own, in which one name is the other name plus a suffix, so a prefix
        // match would find the wrong video.
        Library library;
        BrowseFixtures::Add(library, {.fileName = "clip.avi"});
        BrowseFixtures::Add(library, {.fileName = "clip.avi.mp4"});
        BrowseFixtures::Match(library);
        LibraryPage page(&library);
        std::unique_ptr<LibraryView> view(page.view());
        std::unique_ptr<FrameStrips> strips(page.strips());
        // Fills the list now, so that "locate in library" has a row to select.
        view->RefilterNoDelay();
        const QString frame = framePath("clip.avi.mp4", 3);
        QCOMPARE(page.videoOfFrame(frame)->FileName, QString("clip.avi.mp4"));
        QCOMPARE(page.videoOfFrame(framePath("clip.avi", 3))->FileName, QString("clip.avi"));

        // Actions are compared by objectName; separators are skipped because they have no
        // meaningful name.
        QMenu* menu = page.frameMenu(frame);
        QStringList names;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) names << a->objectName();
        // No "Play frame" while nothing opens videos.
        QCOMPARE(names, QStringList({"piFrameName", "piShowVideoFrames", "miLocateVideoInExplorer1",
                                     "miLocateVideoInLibrary"}));
        // The first entry is the frame's own file name, not the full path.
        QCOMPARE(menu->actions().first()->text(), QFileInfo(frame).fileName());
        QSignalSpy pageShown(view.get(), &LibraryView::showLibraryPageRequested);
        menu->findChild<QAction*>("miLocateVideoInLibrary")->trigger();
        QCOMPARE(view->selectedVideoFile()->FileName, QString("clip.avi.mp4"));
        QCOMPARE(pageShown.count(), 1);

        // The frame names a video the library does not hold, so locating it shows a message
        // instead of selecting a row.
        ScriptedMessages messages;
        page.frameMenu(framePath("gone.avi", 1))->findChild<QAction*>("miLocateVideoInLibrary")->trigger();
        QCOMPARE(messages.shown, QStringList{"video not found"});

        // Once playFrameRequested has receivers, the menu offers piOpenVideoOnFrame, and
        // triggering it emits the frame's path.
        QSignalSpy play(&page, &LibraryPage::playFrameRequested);
        connect(&page, &LibraryPage::playFrameRequested, this, [] {});
        page.frameMenu(frame)->findChild<QAction*>("piOpenVideoOnFrame")->trigger();
        QCOMPARE(play.count(), 1);
        QCOMPARE(play.first().first().toString(), frame);
    }

    // Only frames 0 to 100 are added. Adding frame 101 is reported once as a message, and any
    // later add to strip 2 is refused.
    void selectedVideoStripCapsAt101() {
        ScriptedMessages messages;
        auto loaders = makeLoaders();
        FrameStrips strips(loaders.get());
        strips.setLibrary(&library_);
        strips.ShowSelectedVideoFrames("/videos/long clip.mp4");
        const QList<TFrameX*>& list = strips.frameXList(2);
        QCOMPARE(list.size(), 101);
        QCOMPARE(messages.shown, QStringList({"Could not add frame " + framePath("long clip.mp4", 101)}));
        for (int i = 0; i < list.size(); ++i)
            QCOMPARE(list[i]->frameFn(), framePath("long clip.mp4", i));
        // Showing a video's frames switches the control to index 1.
        QCOMPARE(strips.currentIndex(), 1);
        // The loading flag is already clear when ShowSelectedVideoFrames returns, so the frames
        // are added before the call ends.
        QVERIFY(!strips.flagLoadingSelectedFrames());
        QVERIFY(!strips.AddFrameToStrip(2, framePath("long clip.mp4", 120), "", ""));
    }

    // Pictures load after the frames are added, so the checks wait until no frame is still
    // loading.
    void picturesArriveAndTheStripStaysPacked() {
        ScriptedMessages messages;
        auto loaders = makeLoaders();
        FrameStrips strips(loaders.get());
        strips.setLibrary(&library_);
        strips.ShowSelectedVideoFrames("/videos/short.mp4");
        const QList<TFrameX*>& list = strips.frameXList(2);
        QCOMPARE(list.size(), 5);
        QTRY_VERIFY(std::none_of(list.begin(), list.end(), [](TFrameX* f) { return f->isLoading(); }));
        for (int i = 0; i < list.size(); ++i) {
            // 320 x 180 fitted to 105 high: 186 wide.
            QCOMPARE(list[i]->image().size(), QSize(186, 105));
            QCOMPARE(list[i]->pictureSize().width(), 186);
            // Frames are packed with a 3-pixel gap. A frame at x whose width is 186 ends at x +
            // 185, so the next one starts at x + 189.
            if (i > 0) QCOMPARE(list[i]->x(), list[i - 1]->geometry().right() + 1 + 3);
        }
        // The scrolled widget must be wider than the last frame's right edge, or the end of the
        // strip cannot be scrolled into view.
        QVERIFY(strips.strip(2)->widget()->width() > list.last()->geometry().right());
        // The tooltip shows the position first and the file name on the second line; frame 2 sits
        // at 00:00:02.
        QCOMPARE(list[2]->toolTip(), QString("00:00:02\n") + QFileInfo(framePath("short.mp4", 2)).fileName());
    }

    // The wheel over a strip scrolls it sideways by the wheel's delta.
    void wheelScrollsTheStripSideways() {
        ScriptedMessages messages;
        auto loaders = makeLoaders();
        FrameStrips strips(loaders.get());
        strips.setLibrary(&library_);
        // Shown at a fixed size, so the horizontal scroll bar gets a real range from the 101
        // frames.
        strips.resize(600, 250);
        strips.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strips));
        strips.ShowSelectedVideoFrames("/videos/long clip.mp4");
        QScrollArea* area = strips.strip(2);
        QScrollBar* bar = area->horizontalScrollBar();
        // The range grows as frames are laid out, so the test waits until it passes 1000.
        QTRY_VERIFY(bar->maximum() > 1000);
        QCOMPARE(bar->value(), 0);
        const auto wheel = [](QWidget* target, int delta) {
            const QPointF at(target->width() / 2.0, target->height() / 2.0);
            // Only angleDelta is set, to (0, delta); a negative delta is the wheel turned down.
            QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &event);
        };
        wheel(area->viewport(), -240); // wheel down: on to the later frames
        // The bar moves by the negated delta: -240 gives 240, then +120 gives 120, and +600 would
        // give -480, which clamps to 0.
        QCOMPARE(bar->value(), 240);
        wheel(area->viewport(), 120);
        QCOMPARE(bar->value(), 120);
        wheel(area->viewport(), 600);
        QCOMPARE(bar->value(), 0);
    }

    // Both caption lines (position and frame name) fit the 24-px caption strip.
    void captionLinesFitTheirStrip() {
        ScriptedMessages messages;
        auto loaders = makeLoaders();
        FrameStrips strips(loaders.get());
        strips.setLibrary(&library_);
        strips.ShowSelectedVideoFrames("/videos/short.mp4");
        QVERIFY(!strips.frameXList(2).isEmpty());
        // The caption is the frame's child label named StaticText1, and it holds exactly two
        // lines.
        auto* caption = strips.frameXList(2).first()->findChild<QLabel*>("StaticText1");
        QVERIFY(caption);
        QCOMPARE(caption->text().count(u'\n'), 1);
        QCOMPARE(caption->height(), 24);
        // Two line spacings of the label's font must fit in its 24 pixels, or the second line
        // would be clipped.
        QVERIFY(QFontMetrics(caption->font()).lineSpacing() * 2 <= caption->height());
    }

    void badFrameShowsTheErrorPicture() {
        ScriptedMessages messages;
        auto loaders = makeLoaders();
        FrameStrips strips(loaders.get());
        strips.setLibrary(&library_);
        strips.ShowSelectedVideoFrames("/videos/bad.mp4");
        // The corrupt file still gets a frame in the strip.
        QCOMPARE(strips.frameXList(2).size(), 1);
        TFrameX* f = strips.frameXList(2).first();
        QTRY_VERIFY(!f->isLoading());
        // A picture that fails to decode is replaced by the shared error picture.
        QCOMPARE(f->image(), Pictures::ErrorPicture());
    }

    void clearingWhileLoadingDeliversNothingToTheGone() {
        ScriptedMessages messages;
        auto loaders = makeLoaders();
        FrameStrips strips(loaders.get());
        strips.setLibrary(&library_);
        // Each round starts the 150-frame video and then replaces it with the short one before its
        // pictures have loaded.
        for (int round = 0; round < 5; ++round) {
            strips.ShowSelectedVideoFrames("/videos/long clip.mp4");
            // Lets queued loading events run, so some of the long video's loads are under way when
            // the strip is cleared.
            QCoreApplication::processEvents();
            strips.ShowSelectedVideoFrames("/videos/short.mp4"); // clears the long one mid-load
        }
        const QList<TFrameX*>& list = strips.frameXList(2);
        QTRY_VERIFY(std::none_of(list.begin(), list.end(), [](TFrameX* f) { return f->isLoading(); }));
        // The frame pool's queue drains to zero, and only the short video's 5 frames remain, so no
        // late result landed in the strip.
        QTRY_COMPARE(loaders->poolFrameX()->GetQueueCount(), 0);
        QCOMPARE(list.size(), 5);
        // A video without frames and a file outside the library leave the strip empty.
        strips.ShowSelectedVideoFrames("/videos/none.mp4");
        QCOMPARE(strips.frameXList(2).size(), 0);
        // A path with no library entry clears the strip as well.
        strips.ShowSelectedVideoFrames("/videos/unknown.mp4");
        QCOMPARE(strips.frameXList(2).size(), 0);
    }

    void videoPreviewScrubs() {
        auto loaders = makeLoaders();
        QWidget host;
        // Owned by host. A 250 x 250 request gives a widget 318 high, 68 pixels more than the
        // requested height.
        auto* preview = new TFrameV(&host, loaders.get(), "/videos/short.mp4", "", "", 250, 250);
        QCOMPARE(preview->size(), QSize(250, 318));
        QVERIFY(preview->isLoading());
        QTRY_VERIFY(!preview->isLoading());
        QCOMPARE(preview->imageCount(), 5);
        // Five images give the scrub bar a range of 0 to 4.
        QCOMPARE(preview->scrubBar()->maximum(), 4);
        QVERIFY(!preview->scrubBar()->isHidden());
        QCOMPARE(preview->frameShownFn(), framePath("short.mp4", 0));
        // Moving the bar changes the shown frame at once, with no waiting.
        preview->scrubBar()->setValue(3);
        QCOMPARE(preview->frameShownFn(), framePath("short.mp4", 3));

        // A video with no frames finishes loading with the scrub bar hidden and no frame name
        // shown.
        auto* empty = new TFrameV(&host, loaders.get(), "/videos/none.mp4", "", "", 150, 150);
        QTRY_VERIFY(!empty->isLoading());
        QVERIFY(empty->scrubBar()->isHidden());
        QVERIFY(empty->frameShownFn().isEmpty());

        // A preview destroyed while queued: its result is dropped.
        auto* gone = new TFrameV(&host, loaders.get(), "/videos/long clip.mp4", "", "", 150, 150);
        // Deleted straight after construction, while its request is still in the preview pool.
        delete gone;
        // The pool's current item returns to 0 and its queue empties, so the dropped request
        // leaves nothing pending.
        QTRY_COMPARE(loaders->poolFrameV()->currentItem(), quint64(0));
        QCOMPARE(loaders->poolFrameV()->GetQueueCount(), 0);
    }

    void shutdownWithALongPreviewInHand() {
        auto loaders = makeLoaders();
        QWidget host;
        // reached keeps the last frame index the hook saw. The semaphore is released at frame 2,
        // so shutdown begins while the long video's frames are still being read.
        std::atomic_int reached{-1};
        QSemaphore started;
        loaders->poolFrameV()->setFrameHook([&](int index) {
            reached = index;
            if (index == 2) started.release();
            QThread::msleep(30); // 150 frames would take 4.5 s
        });
        new TFrameV(&host, loaders.get(), "/videos/long clip.mp4", "", "", 250, 250);
        QVERIFY(started.tryAcquire(1, 5000));
        // shutdown returns true before all 150 frames are read. reached below 149 shows the last
        // index was never reached, and neither pool thread is left running.
        QVERIFY(loaders->shutdown());
        QVERIFY(reached.load() < 149);
        QVERIFY(!loaders->poolFrameV()->ThreadRunning());
        QVERIFY(!loaders->poolFrameX()->ThreadRunning());
    }
};

// QTEST_MAIN creates the application and runs the private slots in order. The moc include is
// needed because Q_OBJECT is declared in this .cpp.
QTEST_MAIN(FrameStripsTest)
#include "frame_strips_test.moc"
