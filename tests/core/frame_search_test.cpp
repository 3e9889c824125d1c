// The frame searches and the slideshow's lists without widgets: the draw without replacement
// and its N + 1 count, the three modes of "My snapshots", "Videostrip" frames drawn from the
// frame index, the "Frames" page's collection, the slideshow's orders, ticks and video jumps.
#include <QtTest>

#include <QImage>
#include <QSet>
#include <QTemporaryDir>

#include "browse/FrameSearch.h"
#include "browse/Slideshow.h"
#include "library/FrameFiles.h"
#include "library/FrameIndex.h"
#include "library/Library.h"

using namespace FrameSearch;
using SlideshowCore::Order;

namespace {

QString framePath(const QString& framesPath, const QString& video, int index) {
    return framesPath + FrameFiles::FrameBucket(video) + u'/' + video +
           FrameFiles::FrameSuffix(index, qint64(index) * 10'000'000);
}

bool writePng(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    return img.save(path, "PNG");
}

TSnapshotsRecord* addRecord(Library& library, QChar type, const QString& fileName, const QString& comment) {
    TSnapshotsRecord* r = library.NewSnapshotRecord();
    r->SnapshotType = type;
    r->FileName = fileName;
    r->Comments = comment;
    return r;
}

QStringList paths(const QList<Found>& found) {
    QStringList out;
    for (const Found& f : found)
        out << f.path;
    return out;
}

} // namespace

class FrameSearchTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString snapshotsPath_;
    QString videomarksPath_;

private slots:
    void initTestCase() {
        snapshotsPath_ = dir_.filePath("zr_snapshots/");
        videomarksPath_ = dir_.filePath("zr_videomarks/");
        QVERIFY(QDir().mkpath(snapshotsPath_));
        QVERIFY(QDir().mkpath(videomarksPath_));
    }

    // A draw takes each candidate at most once, stops after count + 1 shown, and never gives
    // up while candidates remain, however many are passed over.
    void drawWithoutReplacement_data() {
        QTest::addColumn<int>("candidates");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("usable"); // candidates below this number can be shown
        QTest::addColumn<int>("shown");
        QTest::newRow("50 of 10 gives 11") << 50 << 10 << 50 << 11;
        QTest::newRow("5 of 10 gives 5") << 5 << 10 << 5 << 5;
        QTest::newRow("none") << 0 << 10 << 0 << 0;
        QTest::newRow("11 exactly") << 11 << 10 << 11 << 11;
        QTest::newRow("200 of 200 gives all") << 200 << 200 << 200 << 200;
        // 990 of 1000 are passed over (missing files, no ".png"): a draw with replacement gives
        // up after 100 misses in a row long before it found the 10 usable ones.
        QTest::newRow("10 usable among 1000") << 1000 << 10 << 10 << 10;
    }
    void drawWithoutReplacement() {
        QFETCH(int, candidates);
        QFETCH(int, count);
        QFETCH(int, usable);
        QFETCH(int, shown);
        for (quint64 seed : {1ull, 2ull, 77ull}) {
            SeededRandom random(seed);
            QList<qsizetype> drawn;
            int taken = 0;
            DrawWithoutReplacement(candidates, count, random, [&](qsizetype i) {
                drawn << i;
                if (i >= usable) return false;
                ++taken;
                return true;
            });
            QCOMPARE(taken, shown);
            QCOMPARE(QSet<qsizetype>(drawn.begin(), drawn.end()).size(), drawn.size());
            for (qsizetype i : drawn)
                QVERIFY(i >= 0 && i < candidates);
        }
    }

    // The same seed draws the same order; another seed another one; the whole shuffle is a
    // permutation.
    void seededOrder() {
        auto order = [](quint64 seed, qsizetype n) {
            SeededRandom random(seed);
            ShuffledIndexes s(n, random);
            QList<qsizetype> out;
            while (!s.atEnd())
                out << s.next();
            return out;
        };
        QCOMPARE(order(42, 500), order(42, 500));
        QVERIFY(order(42, 500) != order(43, 500));
        QList<qsizetype> all = order(9, 500);
        std::sort(all.begin(), all.end());
        for (qsizetype i = 0; i < 500; ++i)
            QCOMPARE(all[i], i);
        // The generator is splitmix64: its published first values, so --seed keeps its meaning.
        SeededRandom zero(0);
        QCOMPARE(zero.next(), 0xE220A8397B1DCDAFull);
        QCOMPARE(zero.next(), 0x6E789E6AA1B965F4ull);
    }

    void hintMatchesTheRecordHint() {
        Library library;
        addRecord(library, u'S', "a.mp4_001_p3723,0000000.png", "sunset");
        addRecord(library, u'F', "b.mp4_002_p5,0000000.png", QString());
        addRecord(library, u'M', "c.mp4_003_p0,0000000.png", "mark");
        const UserFrameTable table(library.snapshotsAr());
        for (int i = -1; i < 3; ++i) {
            const QString path = "/x/" + (i < 0 ? QString("d.mp4_004_p61,0000000.png")
                                                : library.snapshotsAr()[size_t(i)]->FileName);
            QCOMPARE(table.hint(path, i), FrameFiles::UserFrameHint(library.snapshotsAr(), path, i));
        }
        QCOMPARE(table.hint("/x/a.mp4_001_p3723,0000000.png", 0),
                 QString("sunset\n01:02:03\na.mp4_001_p3723,0000000.png"));
        QCOMPARE(table.findUserFrame("b.mp4_002_p5,0000000.png"), 1);
        QCOMPARE(table.findUserFrame("c.mp4_003_p0,0000000.png"), -1); // marks are not user frames
    }

    // "My snapshots": modes, letter case, missing pictures, marks in their own folder, and the
    // N + 1 count with real files.
    void searchSnapshots() {
        Library library;
        for (int i = 0; i < 50; ++i) {
            const QString name = QString("Beach %1.mp4").arg(i) + FrameFiles::FrameSuffix(i, 10'000'000);
            addRecord(library, i % 5 == 0 ? u'F' : u'S', name, i < 5 ? "Sunset at the SEA" : "dog");
            QVERIFY(writePng(snapshotsPath_ + name));
        }
        // A mark lives in the marks folder; a record whose picture is gone; a deleted record.
        addRecord(library, u'M', "harbour.mp4_000_p1,0000000.png", "boat");
        QVERIFY(writePng(videomarksPath_ + "harbour.mp4_000_p1,0000000.png"));
        addRecord(library, u'S', "gone.mp4_000_p1,0000000.png", "boat");
        addRecord(library, u'S', QString(), "boat");
        const UserFrameTable table(library.snapshotsAr());

        struct Case {
            const char* text;
            Mode mode;
            int count;
            int shown;
        };
        const Case cases[] = {
            {"", Mode::FilenameAndComments, 10, 11}, // 51 usable records
            {"sea", Mode::FilenameAndComments, 10, 5},
            {"SEA", Mode::Comments, 10, 5},
            {"sea", Mode::Filename, 10, 0},             // only in comments
            {"beach", Mode::Comments, 10, 0},           // only in file names
            {"beach 1", Mode::Filename, 10, 11},        // 1, 10..19
            {"boat", Mode::FilenameAndComments, 10, 1}, // the mark; the other two have no picture
            {"", Mode::FilenameAndComments, 200, 51},
        };
        for (const Case& c : cases) {
            const Result r =
                SearchSnapshots(table, snapshotsPath_, videomarksPath_, c.text, c.mode, c.count, 7);
            QVERIFY2(r.frames.size() == c.shown,
                     qPrintable(QString("%1: %2").arg(c.text).arg(r.frames.size())));
            const QStringList p = paths(r.frames);
            QCOMPARE(QSet<QString>(p.begin(), p.end()).size(), p.size());
            for (const Found& f : r.frames) {
                QVERIFY(QFileInfo::exists(f.path));
                QCOMPARE(library.snapshotsAr()[size_t(f.snapshotIdx)]->FileName,
                         QFileInfo(f.path).fileName());
                QCOMPARE(f.hint, FrameFiles::UserFrameHint(library.snapshotsAr(), f.path, f.snapshotIdx));
            }
        }
        const Result mark =
            SearchSnapshots(table, snapshotsPath_, videomarksPath_, "boat", Mode::Comments, 10, 1);
        QCOMPARE(mark.frames.value(0).path, videomarksPath_ + "harbour.mp4_000_p1,0000000.png");
        // The same seed, the same frames in the same order.
        QCOMPARE(
            paths(SearchSnapshots(table, snapshotsPath_, videomarksPath_, "", Mode::Filename, 10, 3).frames),
            paths(SearchSnapshots(table, snapshotsPath_, videomarksPath_, "", Mode::Filename, 10, 3).frames));
        std::atomic_bool cancel{true};
        QVERIFY(SearchSnapshots(table, snapshotsPath_, videomarksPath_, "", Mode::Filename, 10, 3, &cancel)
                    .frames.isEmpty());
    }

    // "Videostrip" frames come from the frame index: a second search reads no folder again;
    // the mask follows the scanner's rules; a frame deleted behind the index's back is passed
    // over.
    void searchVideostrip() {
        QTemporaryDir dir;
        const QString framesPath = dir.filePath("zr_frames/");
        QVERIFY(QDir().mkpath(framesPath));
        for (const QString& video : {QString("clip.avi"), QString("clip.avi.mp4"), QString("Other [1].mkv")})
            for (int i = 0; i < 10; ++i)
                QVERIFY(writePng(framePath(framesPath, video, i)));
        Library library;
        addRecord(library, u'F', QFileInfo(framePath(framesPath, "clip.avi", 3)).fileName(), "fav");
        const UserFrameTable table(library.snapshotsAr());

        const Result all = SearchVideostrip(table, framesPath, QString(), 200, 1);
        QCOMPARE(all.candidates, 30);
        QCOMPARE(all.frames.size(), 30);
        const qint64 reads = FrameIndex::Shared().bucketReads();
        struct Case {
            const char* mask;
            int candidates;
        };
        const Case cases[] = {{"", 30},        {"clip.avi", 20},    {"CLIP.AVI.MP4", 10},
                              {"*.mkv_*", 10}, {"*[1].mkv_0*", 10}, {"other", 10},
                              {"_005_", 3},    {"nothing", 0},      {"png", 30},
                              {"mp4_00", 10},  {"avi", 20},         {"I.MP", 10},
                              {"0,0", 3}};
        for (const Case& c : cases) {
            const Result r = SearchVideostrip(table, framesPath, c.mask, 10, 5);
            QVERIFY2(r.candidates == c.candidates, c.mask);
            QCOMPARE(r.frames.size(), std::min(c.candidates, 11));
        }
        QCOMPARE(FrameIndex::Shared().bucketReads(), reads);

        const QString fav = framePath(framesPath, "clip.avi", 3);
        for (const Found& f : all.frames) {
            QCOMPARE(f.snapshotIdx, f.path == fav ? 0 : -1);
            QCOMPARE(f.hint, FrameFiles::UserFrameHint(library.snapshotsAr(), f.path, f.snapshotIdx));
        }
        // Deleted outside the program: the bucket is read again (its folder changed), and the
        // frame is not shown.
        QVERIFY(QFile::remove(framePath(framesPath, "clip.avi.mp4", 4)));
        const Result after = SearchVideostrip(table, framesPath, "clip.avi.mp4", 200, 5);
        QCOMPARE(after.frames.size(), 9);
        QVERIFY(!paths(after.frames).contains(framePath(framesPath, "clip.avi.mp4", 4)));
        QCOMPARE(paths(SearchVideostrip(table, framesPath, "", 10, 11).frames),
                 paths(SearchVideostrip(table, framesPath, "", 10, 11).frames));
    }

    // The "Frames" page takes whole videos until more than 100 frames were collected.
    void framesPageCollection() {
        QStringList names;
        QHash<QString, QStringList> frames;
        for (int v = 0; v < 8; ++v) {
            const QString name = QString("v%1.mp4").arg(v);
            names << name;
            for (int i = 0; i < (v == 1 ? 0 : 30); ++i)
                frames[name] << framePath("/f/", name, i);
        }
        const auto lister = [&frames](const QString& n) { return frames.value(n); };
        const UserFrameTable table;
        const QList<Found> inOrder = CollectFramesPage(names, false, lister, table, 1);
        QCOMPARE(inOrder.size(), 120); // v0, v2, v3, v4: four videos of 30
        QCOMPARE(inOrder.first().path, frames["v0.mp4"].first());
        QCOMPARE(inOrder.last().path, frames["v4.mp4"].last());
        const QList<Found> shuffled = CollectFramesPage(names, true, lister, table, 4);
        QCOMPARE(shuffled.size(), 120);
        QCOMPARE(paths(CollectFramesPage(names, true, lister, table, 4)), paths(shuffled));
        QCOMPARE(CollectFramesPage({"v0.mp4"}, true, lister, table, 4).size(), 30);

        QCOMPARE(PickRows(100, 15, false, 1), QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
        const QList<int> picked = PickRows(100, 15, true, 1);
        QCOMPARE(QSet<int>(picked.begin(), picked.end()).size(), 15);
        QCOMPARE(PickRows(3, 15, true, 1).size(), 3);
    }

    // Three videos of 10 frames: the counter runs 1 to 30 and the show stops on the last one;
    // every order holds each path once.
    void slideshowTicks() {
        QHash<QString, QStringList> frames;
        QStringList names = {"a.mp4", "b.mp4", "none.mp4", "c.mp4"};
        for (const QString& n : {QString("a.mp4"), QString("b.mp4"), QString("c.mp4")})
            for (int i = 0; i < 10; ++i)
                frames[n] << framePath("/f/", n, i);
        const auto lister = [&frames](const QString& n) { return frames.value(n); };
        SlideshowCore::Slideshow show;
        show.setLists(SlideshowCore::Collect(names, lister, 3));
        QCOMPARE(show.count(), 30);
        QCOMPARE(show.lastFrameId(), -1);
        QStringList counters;
        SlideshowCore::Tick t;
        for (int guard = 0; guard < 40 && !(t = show.tick(false)).pause; ++guard) {
            QVERIFY(t.show);
            counters << SlideshowCore::Slideshow::CounterText(t.index, show.count());
        }
        QCOMPARE(counters.size(), 30);
        QCOMPARE(counters.first(), QString("Frame: 1 of 30"));
        QCOMPARE(counters.last(), QString("Frame: 30 of 30"));
        QCOMPARE(t.index, 29);
        QCOMPARE(show.lastFrameId(), 29);
        // Backwards from the start pauses on frame 0.
        show.showSlide(0);
        t = show.tick(true);
        QVERIFY(t.pause && !t.show);
        QCOMPARE(show.lastFrameId(), 0);
        // A step past an end stays on it, and one step back leaves it.
        QCOMPARE(show.showSlide(35), 29);
        QCOMPARE(show.showSlide(show.lastFrameId() - 1), 28);

        const SlideshowCore::Lists& lists = show.lists();
        QCOMPARE(lists.plain, frames["a.mp4"] + frames["b.mp4"] + frames["c.mp4"]);
        for (const QStringList& l : {lists.random, lists.randomVideo}) {
            QCOMPARE(l.size(), 30);
            QStringList sorted = l;
            sorted.sort();
            QStringList expected = lists.plain;
            expected.sort();
            QCOMPARE(sorted, expected);
        }
        QVERIFY(lists.random != lists.plain);
        // RandomVideo keeps each video's frames together, in their order.
        for (int v = 0; v < 3; ++v)
            QCOMPARE(lists.randomVideo.mid(v * 10, 10),
                     frames[FrameFiles::VideoNameOfFrame(QFileInfo(lists.randomVideo[v * 10]).fileName())]);

        SlideshowCore::Slideshow empty;
        empty.setLists(SlideshowCore::Collect({"none.mp4"}, lister, 3));
        t = empty.tick(false);
        QVERIFY(t.pause && !t.show);
        QCOMPARE(empty.lastFrameId(), -1);
        QCOMPARE(empty.showSlide(3), -1);
    }

    // Next video: the first frame of the next video in the walked order; previous video from
    // the middle of one: the first frame of the video before it (not the current one's start).
    void slideshowVideoJumps() {
        QHash<QString, QStringList> frames;
        const QStringList names = {"a.mp4", "b.mp4", "c.mp4", "d.mp4"};
        for (const QString& n : names)
            for (int i = 0; i < 4; ++i)
                frames[n] << framePath("/f/", n, i);
        SlideshowCore::Slideshow show;
        show.setLists(SlideshowCore::Collect(
            names, [&frames](const QString& n) { return frames.value(n); }, 8));
        const QStringList& rv = show.lists().randomVideo;
        QVERIFY(rv != show.lists().plain);
        auto video = [](const QString& path) {
            return FrameFiles::VideoNameOfFrame(QFileInfo(path).fileName());
        };

        QCOMPARE(show.nextVideoIndex(Order::RandomVideo), -1); // nothing on screen yet
        show.showSlide(5);                                     // second video, its second frame
        QCOMPARE(show.nextVideoIndex(Order::RandomVideo), 8);
        QVERIFY(video(rv[8]) != video(rv[7]) && video(rv[7]) == video(rv[5]));
        QCOMPARE(show.previousVideoIndex(Order::RandomVideo), 0);
        show.showSlide(10);
        QCOMPARE(show.previousVideoIndex(Order::RandomVideo), 4);
        QCOMPARE(show.previousVideoIndex(Order::Plain), 4);
        show.showSlide(2);
        QCOMPARE(show.previousVideoIndex(Order::Plain), 0);
        show.showSlide(14);
        QCOMPARE(show.nextVideoIndex(Order::Plain), -1); // the last video
        QCOMPARE(show.nextVideoIndex(Order::RandomVideo), -1);
        QCOMPARE(show.previousVideoIndex(Order::Plain), 8);
    }

    void slideshowCollectCancels() {
        std::atomic_bool cancel{true};
        const SlideshowCore::Lists l = SlideshowCore::Collect(
            {"a.mp4"}, [](const QString&) { return QStringList{"/f/a"}; }, 1, &cancel);
        QVERIFY(l.cancelled);
        QVERIFY(l.plain.isEmpty());
    }
};

QTEST_GUILESS_MAIN(FrameSearchTest)
#include "frame_search_test.moc"
