// The frame browsing pages: the "Frames" page's fill and its cancelling, the "Find Frames"
// searches into the "Search Results" strip, the "Videos" page, the preview frame, and the
// slideshow page (ticks to the end, leaving the page, the delay while paused, Shift + next
// frame, unreadable and removed frames, "Go to video").
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include "browse/Pictures.h"
#include "browse/ui/FindFramesPanel.h"
#include "browse/ui/FlowPanel.h"
#include "browse/ui/FrameStrips.h"
#include "browse/ui/FramesPage.h"
#include "browse/ui/PreviewFrame.h"
#include "browse/ui/SlideshowPage.h"
#include "browse/ui/TFrameV.h"
#include "browse/ui/TFrameX.h"
#include "browse/ui/ThumbnailLoaders.h"
#include "browse/ui/VideosPage.h"
#include "library/FrameFiles.h"
#include "library/Library.h"
#include "support/BrowseFixtures.h"
#include "support/ScriptedMessages.h"

// Builds one frames folder and one library in initTestCase and shares them with every slot: three
// short videos of 10 frames, five long ones of 40 (230 frames in all) and 50 snapshot records.
// Tests that damage frames make a folder of their own instead.
class FrameBrowsingTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Ends with a slash; framePath appends the bucket folder straight after it.
    QString framesPath_;
    QString snapshotsPath_;
    Library library_;
    QStringList videos_;

    // The frame file of a video is the frames folder, the bucket, the video name, then a suffix of
    // the index and a time of ten million per index, so index 3 gets 30,000,000. The qint64 cast
    // keeps the product from overflowing int past index 214.
    QString framePath(const QString& video, int index) const {
        return framesPath_ + FrameFiles::FrameBucket(video) + u'/' + video +
               FrameFiles::FrameSuffix(index, qint64(index) * 10'000'000);
    }
    // A failed save is recorded by QVERIFY, which returns from this helper only, so the caller
    // goes on.
    static void writePng(const QString& path, QColor color = Qt::darkGreen) {
        QImage img(QSize(40, 30), QImage::Format_RGB32);
        img.fill(color);
        QVERIFY(Pictures::SaveImageAsPng(img, path));
    }
    // The loaders list a video's frames through this lambda, sorted by frame index, so thumbnails
    // come in index order.
    std::unique_ptr<ThumbnailLoaders> makeLoaders() {
        return std::make_unique<ThumbnailLoaders>(framesPath_, [this](const QString& video) {
            QStringList frames = FrameFiles::ListFramesOfVideo(framesPath_, video);
            FrameFiles::SortByFrameIndex(frames);
            return frames;
        });
    }

private slots:
    void initTestCase() {
        framesPath_ = dir_.filePath("zr_frames/");
        snapshotsPath_ = dir_.filePath("zr_snapshots/");
        // Look-alike names: the frames of clip.avi are never taken for clip.avi.mp4's.
        videos_ = {"clip.avi", "clip.avi.mp4", "third 'q'; -x.mkv"};
        // Hue steps of 30 give each of the ten frames its own colour, from 0 up to 270.
        for (const QString& v : videos_) {
            for (int i = 0; i < 10; ++i)
                writePng(framePath(v, i), QColor::fromHsv((i * 30) % 360, 200, 200));
            BrowseFixtures::Add(library_, {.fileName = v});
        }
        // The long videos, with 40 plain frames each, are what push a Frames fill past 100
        // thumbnails.
        for (int v = 0; v < 5; ++v) {
            const QString name = QString("long %1.mp4").arg(v);
            for (int i = 0; i < 40; ++i)
                writePng(framePath(name, i));
            BrowseFixtures::Add(library_, {.fileName = name});
        }
        BrowseFixtures::Match(library_);
        QDir().mkpath(snapshotsPath_);
        // Fifty snapshot records, each with a frame suffix of index 1; only the first five carry
        // red, which the comments search below counts on.
        for (int i = 0; i < 50; ++i) {
            TSnapshotsRecord* r = library_.NewSnapshotRecord();
            r->SnapshotType = u'S';
            r->FileName = QString("snap %1.mp4").arg(i) + FrameFiles::FrameSuffix(1, 10'000'000);
            r->Comments = i < 5 ? "red" : "blue";
            writePng(snapshotsPath_ + r->FileName);
        }
    }

    // Whole videos until more than 100 thumbnails; a second fill cancels the first, so only the
    // last one's thumbnails are shown.
    void framesPageFillsAndCancels() {
        auto loaders = makeLoaders();
        FramesPage page;
        page.setLibrary(&library_);
        page.setLoaders(loaders.get());
        // A fixed seed with randomizing off makes the fill follow the rows in order, so its first
        // and last frames can be named.
        page.setSeed(5);
        page.cbRandomizeVideos()->setChecked(false);
        QStringList rows = {"long 0.mp4", "long 1.mp4", "long 2.mp4", "long 3.mp4", "clip.avi"};
        page.setRowsSource([&rows] { return rows; });
        QSignalSpy filled(&page, &FramesPage::filled);
        page.bShowFramesClick();
        QVERIFY(!page.bShowFrames()->isEnabled());
        rows = {"clip.avi", "clip.avi.mp4"};
        // The button is off while a fill runs, so the slot is called directly; this second fill,
        // over the changed rows, cancels the first, and filled fires once, for 10 + 10 frames.
        page.bShowFramesClick();
        QTRY_COMPARE(filled.count(), 1);
        QCOMPARE(filled.first().first().toInt(), 20);
        QCOMPARE(page.frames().size(), 20);
        QCOMPARE(page.frames().first()->frameFn(), framePath("clip.avi", 0));
        QCOMPARE(page.frames().last()->frameFn(), framePath("clip.avi.mp4", 9));
        QVERIFY(page.bShowFrames()->isEnabled());

        rows = {"long 0.mp4", "long 1.mp4", "long 2.mp4", "long 3.mp4", "long 4.mp4"};
        page.bShowFramesClick();
        QTRY_COMPARE(filled.count(), 2);
        QCOMPARE(page.frames().size(), 120); // three videos of 40 make it more than 100
        page.bClearFramesClick();
        QCOMPARE(page.frames().size(), 0);
    }

    // "My snapshots" with count 10 and 50 records shows 11; with 5 matching records 5; Enter runs
    // it. "Videostrip" with count 200 over 230 frames stops at 101 with "Could not add frame ".
    void findFramesFillsSearchResults() {
        // Catches the one message the Videostrip search shows, instead of opening a dialog.
        ScriptedMessages messages;
        auto loaders = makeLoaders();
        FrameStrips strips(loaders.get());
        strips.setLibrary(&library_);
        FindFramesPanel panel;
        panel.setLibrary(&library_);
        panel.setStrips(&strips);
        panel.setFolders(framesPath_, snapshotsPath_, dir_.filePath("zr_videomarks/"));
        panel.setSeed(3);
        QSignalSpy done(&panel, &FindFramesPanel::searchFinished);
        panel.bSearchFramesClick();
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(strips.frameXList(3).size(), 11);
        QCOMPARE(strips.currentIndex(), 2);

        // RED finds the five red comments, so that comparison ignores case; the same text matched
        // against file names finds none.
        panel.edFrameSearch()->setText("RED");
        panel.cbSearchFrames()->setCurrentText("comments");
        QTest::keyClick(panel.edFrameSearch(), Qt::Key_Return);
        QTRY_COMPARE(done.count(), 2);
        QCOMPARE(strips.frameXList(3).size(), 5);
        panel.cbSearchFrames()->setCurrentText("filename");
        panel.bSearchFramesClick();
        QTRY_COMPARE(done.count(), 3);
        QCOMPARE(strips.frameXList(3).size(), 0);

        panel.edFrameSearch()->clear();
        // With the text cleared, the search runs over all 230 frames, and only one message is
        // shown.
        panel.videostripCount()->setValue(200);
        panel.bRandomFramesClick();
        QTRY_COMPARE(done.count(), 4);
        QCOMPARE(strips.frameXList(3).size(), 101);
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY(messages.shown.first().startsWith("Could not add frame " + framesPath_));

        // Narrowed to clip.avi.mp4, the search returns all ten of its frames and none of
        // clip.avi's, even though that name is a prefix of it.
        panel.edFrameSearch()->setText("clip.avi.mp4");
        panel.bRandomFramesClick();
        QTRY_COMPARE(done.count(), 5);
        QCOMPARE(strips.frameXList(3).size(), 10);
        for (TFrameX* f : strips.frameXList(3))
            QCOMPARE(FrameFiles::VideoNameOfFrame(QFileInfo(f->frameFn()).fileName()),
                     QString("clip.avi.mp4"));
    }

    // Of 20 rows, at most 15 previews are made, each 250 wide by default; a repeat with the same
    // search text keeps the widgets, while a new text rebuilds them from the current rows.
    void videosPageShowsUpToMaxResults() {
        auto loaders = makeLoaders();
        VideosPage page;
        page.setLoaders(loaders.get());
        QStringList rows;
        for (int i = 0; i < 20; ++i)
            rows << QString("/videos/v%1.mp4").arg(i);
        QString search = "a";
        page.setRowsSource([&rows] { return rows; });
        page.setSearchTextSource([&search] { return search; });
        page.btnShowFramesVClick();
        QCOMPARE(page.previews().size(), 15);
        QCOMPARE(page.previews().first()->width(), 250);
        QCOMPARE(page.lastVideosSearchTerm(), QString("a"));
        TFrameV* first = page.previews().first();
        // Watching the first preview's destruction tells a kept list from a rebuilt one.
        QSignalSpy destroyed(first, &QObject::destroyed);
        page.btnShowFramesVClick(); // same text: kept
        QCOMPARE(destroyed.count(), 0);
        search = "b";
        rows = rows.mid(0, 4);
        page.btnShowFramesVClick();
        QCOMPARE(destroyed.count(), 1);
        QCOMPARE(page.previews().size(), 4);
        // Choosing the 150 size resizes the previews already shown.
        page.sizeButton(150)->setChecked(true);
        QCOMPARE(page.previews().first()->width(), 150);
    }

    // A frame with a file loads into the preview and is remembered; one with no file clears both
    // the frame and the remembered name.
    void previewFrame() {
        auto loaders = makeLoaders();
        PreviewFrame preview;
        preview.setLoaders(loaders.get());
        preview.setLibrary(&library_);
        preview.LoadPreviewFrame(framePath("clip.avi", 2));
        QVERIFY(preview.frame());
        QCOMPARE(preview.frame()->property("tag").toInt(), 100);
        QCOMPARE(preview.lastPreviewFrameFn(), framePath("clip.avi", 2));
        QSignalSpy play(&preview, &PreviewFrame::playRequested);
        preview.findChild<QAbstractButton*>("bSnapshotsPlayFrame")->click();
        QCOMPARE(play.count(), 1);
        preview.LoadPreviewFrame(framePath("clip.avi", 99));
        QVERIFY(!preview.frame());
        QVERIFY(preview.lastPreviewFrameFn().isEmpty());
    }

    // Frame: 1 of 30 to 30 of 30 and the show stops on the last frame; leaving the page pauses.
    void slideshowRunsToTheEnd() {
        // The rows give the three short videos at 10 frames each, so 30 frames are collected; the
        // long videos are not in the rows.
        SlideshowPage page;
        page.setFramesPath(framesPath_);
        page.setRowsSource([this] { return videos_; });
        page.setSeed(1);
        page.show();
        QSignalSpy collected(&page, &SlideshowPage::collected);
        page.bStartSlideShowXXClick();
        QVERIFY(page.running());
        QTRY_COMPARE(collected.count(), 1);
        QCOMPARE(collected.first().first().toInt(), 30);
        QVERIFY(page.timerSlideShow()->isActive());
        QStringList counters;
        // Ticks are driven by hand up to 31 times, one more than the frames, and the loop ends as
        // soon as the show stops.
        for (int i = 0; i < 31 && page.running(); ++i) {
            page.TimerSlideShowTimer();
            counters << page.counterText();
        }
        QCOMPARE(counters.first(), QString("Frame: 1 of 30"));
        QCOMPARE(counters.last(), QString("Frame: 30 of 30"));
        QVERIFY(!page.running());
        QVERIFY(!page.timerSlideShow()->isActive());
        // The show ends on the last frame of the third video in the rows.
        QCOMPARE(page.currentFrameFn(), framePath("third 'q'; -x.mkv", 9));
        QCOMPARE(page.videoText(), QString("third 'q'; -x.mkv"));

        // Start resumes; leaving the page pauses at the next tick.
        page.ShowSlide(3);
        page.bStartSlideShowXXClick();
        QVERIFY(page.timerSlideShow()->isActive());
        page.hide();
        // The tick after hiding does not advance, so the frame id is still 3.
        page.TimerSlideShowTimer();
        QVERIFY(!page.running());
        QCOMPARE(page.slideshow().lastFrameId(), 3);
    }

    void slideshowSteps() {
        SlideshowPage page;
        page.setFramesPath(framesPath_);
        page.setRowsSource([this] { return videos_; });
        page.show();
        QSignalSpy collected(&page, &SlideshowPage::collected);
        page.bStartSlideShowXXClick();
        QTRY_COMPARE(collected.count(), 1);
        // Frame ids count from 0 across the collected list: 0 to 9 for clip.avi, 10 to 19 for
        // clip.avi.mp4, 20 to 29 for the third video.
        page.ShowSlide(2);
        QCOMPARE(page.videoText(), QString("clip.avi"));
        // Shift + " Next frame" is " Next video": the look-alike name is another video.
        page.SlideShow_NextPreviousFrame(1, Qt::ShiftModifier);
        QVERIFY(!page.running());
        QCOMPARE(page.slideshow().lastFrameId(), 10);
        QCOMPARE(page.videoText(), QString("clip.avi.mp4"));
        // A plain next goes one frame on, from id 10 to 11, which the counter shows one-based as
        // 12 of 30.
        page.SlideShow_NextPreviousFrame(1, Qt::NoModifier);
        QCOMPARE(page.counterText(), QString("Frame: 12 of 30"));
        // Shift with previous, from id 11, goes to id 0, the first frame of the video before.
        page.SlideShow_NextPreviousFrame(-1, Qt::ShiftModifier);
        QCOMPARE(page.slideshow().lastFrameId(), 0);

        // A changed delay keeps a paused show paused, and sets the pace of a running one.
        page.edSlideshowDelay2()->setValue(2.5);
        QVERIFY(!page.timerSlideShow()->isActive());
        QVERIFY(!page.running());
        // The delay is in seconds and the timer interval in milliseconds, so 2.5 becomes 2500.
        QCOMPARE(page.timerSlideShow()->interval(), 2500);
        page.bStartSlideShowXXClick();
        page.edSlideshowDelay2()->setValue(0.5);
        QVERIFY(page.timerSlideShow()->isActive());
        QCOMPARE(page.timerSlideShow()->interval(), 500);
        // Paused again, so the steps below start from a stopped show.
        page.bPauseSlideShowXXClick();

        // "Random" hides the video buttons.
        page.cbRandomFrames()->setChecked(true);
        QVERIFY(page.videosBox()->isHidden());
        page.cbRandomFrames()->setChecked(false);
        QVERIFY(!page.videosBox()->isHidden());

        // "Go to video": the frame on screen; with Ctrl held, externally.
        QSignalSpy go(&page, &SlideshowPage::goToVideoRequested);
        QSignalSpy external(&page, &SlideshowPage::launchExternallyRequested);
        // One click without Ctrl and one with it: each signal fires once, and Go to video carries
        // the file of the frame on screen.
        page.bSlideShow_PlayFrameClick(Qt::NoModifier);
        page.bSlideShow_PlayFrameClick(Qt::ControlModifier);
        QCOMPARE(go.count(), 1);
        QCOMPARE(go.first().first().toString(), page.currentFrameFn());
        QCOMPARE(external.count(), 1);
    }

    // A frame that cannot be decoded shows the error picture and the show goes on; one removed
    // since collecting is passed over.
    void slideshowBadAndRemovedFrames() {
        // A folder of its own, so damaging frames leaves the shared one whole; the single video
        // abc.mp4 gets five frames.
        QTemporaryDir dir;
        const QString frames = dir.filePath("zr_frames/");
        const auto path = [&frames](int i) {
            return frames + "ab/" + "abc.mp4" + FrameFiles::FrameSuffix(i, i * 10'000'000LL);
        };
        for (int i = 0; i < 5; ++i)
            writePng(path(i));
        SlideshowPage page;
        page.setFramesPath(frames);
        page.setRowsSource([] { return QStringList{"abc.mp4"}; });
        page.show();
        QSignalSpy collected(&page, &SlideshowPage::collected);
        page.bStartSlideShowXXClick();
        QTRY_COMPARE(collected.count(), 1);
        // Damaged after collecting: frame 1 keeps the PNG signature but the rest is junk, and
        // frame 2 is deleted.
        QFile bad(path(1));
        QVERIFY(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bad.write("\x89PNG not really");
        bad.close();
        QVERIFY(QFile::remove(path(2)));
        // Each tick shows the next collected frame: 0, then 1 with the error picture while the
        // show keeps running, then 3, since 2 is gone.
        page.TimerSlideShowTimer();
        QCOMPARE(page.currentFrameFn(), path(0));
        page.TimerSlideShowTimer();
        QCOMPARE(page.currentFrameFn(), path(1));
        QCOMPARE(page.imageSlideshow()->pixmap().size(), Pictures::ErrorPicture().size());
        QVERIFY(page.running() && page.timerSlideShow()->isActive());
        page.TimerSlideShowTimer();
        QCOMPARE(page.currentFrameFn(), path(3));
        // The counter gives the position among the five collected frames, not among those still on
        // disk.
        QCOMPARE(page.counterText(), QString("Frame: 4 of 5"));
        // Removed at the end: the show pauses on the last frame that is there.
        QVERIFY(QFile::remove(path(4)));
        // With frame 4 gone there is nothing after 3, so this tick pauses the show there.
        page.TimerSlideShowTimer();
        QVERIFY(!page.running());
        QCOMPARE(page.currentFrameFn(), path(3));
    }

    // The list menu's "Slideshow": the selected videos only, until the library is filtered again.
    void slideshowForSelectedVideos() {
        SlideshowPage page;
        page.setFramesPath(framesPath_);
        page.setRowsSource([this] { return videos_; });
        page.show();
        QSignalSpy collected(&page, &SlideshowPage::collected);
        // Only clip.avi.mp4 is collected, its 10 frames, even though the rows list three videos.
        page.setVideos({"clip.avi.mp4"});
        page.bStartSlideShowXXClick();
        QTRY_COMPARE(collected.count(), 1);
        QCOMPARE(collected.last().first().toInt(), 10);
        // The library is filtered again while the show runs: it pauses; Start collects the rows.
        QVERIFY(page.running());
        // clearLists stands for the library being filtered again; it stops the timer as well as
        // the show.
        page.clearLists();
        QVERIFY(!page.running());
        QVERIFY(!page.timerSlideShow()->isActive());
        // Start now collects from the rows again, giving 30 frames.
        page.bStartSlideShowXXClick();
        QTRY_COMPARE(collected.count(), 2);
        QCOMPARE(collected.last().first().toInt(), 30);
    }
};

QTEST_MAIN(FrameBrowsingTest)
#include "frame_browsing_test.moc"
