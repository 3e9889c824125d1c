// Frame file names, buckets, whose frame a file is, the frame index, user-frame look-ups.
#include <dirent.h>
#include <unistd.h>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "library/FrameFiles.h"
#include "library/FrameIndex.h"
#include "support/ScanFixtures.h"

using namespace FrameFiles;
using ScanFixtures::WriteFile;

namespace {

// Converts to the file system's byte encoding; the index and ownership helpers take these native
// bytes, so results are compared at byte level.
QByteArray nat(const QString& s) {
    return QFile::encodeName(s);
}

// Every file under root (relative, sorted).
QStringList filesUnder(const QByteArray& root, const QByteArray& rel = QByteArray()) {
    // Walks the tree with readdir and returns "bucket/file" paths relative to root; a root that
    // cannot be opened yields an empty list.
    QStringList out;
    DIR* d = opendir((root + rel).constData());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        const QByteArray n(e->d_name);
        if (n == "." || n == "..") continue;
        // Directories are descended with rel extended by "name/", so nested files come back
        // prefixed by their folder.
        if (e->d_type == DT_DIR)
            out << filesUnder(root, rel + n + '/');
        else
            out << QFile::decodeName(rel + n);
    }
    closedir(d);
    // Sorting after the sub-lists are merged gives one order to compare against.
    out.sort();
    return out;
}

// Every path must start with root; the prefix is cut by its length, not checked.
QStringList relativeSorted(const QString& root, QStringList paths) {
    for (QString& p : paths)
        p = p.mid(root.size());
    paths.sort();
    return paths;
}

// Videos whose names trip a mask or substring rule, with their frames in buckets, frames
// left in the root, and files that look like frames but are not.
const QStringList kVideos = {"clip.avi", "clip.avi.mp4", "CLIP.AVI", "Ho.avi", "Holiday Ho.avi",
                             "a[1].avi", "aX1Y.avi",     "a;b.avi",  "a*.avi", "-x.avi"};

// Three frames in the video's bucket and a fourth loose in the root, placed last so ownership()
// can take it off with takeLast(); "clip.avi" and "clip.avi.mp4" share bucket "cl", as "Ho.avi"
// and "Holiday Ho.avi" share "Ho".
QStringList ownFiles(const QString& video) {
    const QString bucket = FrameBucket(video) + "/";
    return {bucket + video + FrameSuffix(1, 0), bucket + video + FrameSuffix(2, 125000000),
            bucket + video + FrameSuffix(1234, 36000000000LL), video + FrameSuffix(3, 250000000)};
}

void makeFramesFixture(const QString& framesPath) {
    // Ten videos times four files gives forty frames; the five decoys below sit in the shared "cl"
    // bucket, the last one with no whole seconds before the comma.
    for (const QString& v : kVideos)
        for (const QString& f : ownFiles(v))
            QVERIFY(WriteFile(nat(framesPath + f)));
    // Not frames of anyone: two-digit index, six-digit fraction, other extension, text file.
    for (const QString& f :
         {"cl/clip.avi_01_p1,0000000.png", "cl/clip.avi_001_p1,000000.png", "cl/clip.avi_001_p1,0000000.PNG",
          "cl/clip.avi.txt", "cl/clip.avi_001_p,0000000.png"})
        QVERIFY(WriteFile(nat(framesPath + f)));
}

} // namespace

class FrameFilesTest : public QObject {
    Q_OBJECT
private slots:
    void suffix_data() {
        QTest::addColumn<qint64>("index");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<QString>("suffix");
        // The suffix is "_", the index padded to at least three digits, "_p", the whole seconds, a
        // comma, the seven-digit tick remainder and ".png": 125,000,000 ticks is 12 s plus
        // 5,000,000 ticks.
        QTest::newRow("frame 5 at 12.5 s") << qint64(5) << qint64(125000000) << "_005_p12,5000000.png";
        QTest::newRow("snapshot at 83.04 s") << qint64(0) << qint64(830400000) << "_000_p83,0400000.png";
        QTest::newRow("three units") << qint64(1) << qint64(3) << "_001_p0,0000003.png";
        // An index wider than three digits is kept in full.
        QTest::newRow("four-digit index")
            << qint64(1234) << qint64(36000000000LL) << "_1234_p3600,0000000.png";
    }
    void suffix() {
        QFETCH(qint64, index);
        QFETCH(qint64, position);
        QFETCH(QString, suffix);
        QCOMPARE(FrameSuffix(index, position), suffix);
    }

    void nameRoundTrip_data() {
        QTest::addColumn<QString>("video");
        // Names holding underscores, commas, quotes, a second extension or even a whole frame
        // suffix must come back unchanged, so parsing cannot stop at the first look-alike.
        for (const char* v : {"my_pic_party.avi", "a,b.avi", "Bob's.avi", "clip.avi.mp4",
                              "x_001_p5,0000000.png.avi", "a_0012.avi"})
            QTest::newRow(v) << QString::fromUtf8(v);
        QTest::newRow("non-ASCII") << QString::fromUtf8("F\xC3\xAAte \xC3\xA0 No\xC3\xABl \xE5\xA4\x8F.mkv");
    }
    void nameRoundTrip() {
        QFETCH(QString, video);
        // 36,000,000,001 ticks is 3,600 s plus one tick, so the last fraction digit must survive.
        for (qint64 p : {qint64(0), qint64(125000000), qint64(830400000), qint64(36000000001LL)}) {
            const QString name = video + FrameSuffix(7, p);
            const ParsedFrameName parsed = ParseFrameFileName("/frames/zr_frames/xx/" + name);
            QCOMPARE(parsed.videoName, video);
            QCOMPARE(parsed.position, p);
            QCOMPARE(VideoNameOfFrame(name), video);
            QByteArray owner;
            QVERIFY(FrameOwner(nat(name), &owner));
            QCOMPARE(owner, nat(video));
            QVERIFY(IsFrameOfVideo(nat(name), nat(video)));
            // A name one character short must not own the frame, so ownership is not a prefix
            // match.
            QVERIFY(!IsFrameOfVideo(nat(name), nat(video.left(video.size() - 1))));
            // Seconds are ticks divided by 10^7.
            QCOMPARE(FramePositionSeconds(name), double(p) / 1e7);
        }
    }

    void parsing() {
        const QString frame = "/f/zr_frames/Ho/Holiday.avi_005_p12,5000000.png";
        QCOMPARE(ParseFrameFileName(frame).videoName, QString("Holiday.avi"));
        QCOMPARE(ParseFrameFileName(frame).position, qint64(125000000));
        // A path wrapped in double quotes parses the same.
        QCOMPARE(ParseFrameFileName("\"" + frame + "\"").position, qint64(125000000));
        QCOMPARE(FramePositionSeconds(frame), 12.5);
        // 12.5 s shows as 12 while 13.5 s on the next line goes up to 14.
        QCOMPARE(FramePositionHms(frame), QString("00:00:12"));
        QCOMPARE(FramePositionHms("a.avi_001_p13,5000000.png"), QString("00:00:14")); // halves to even
        // 75 s carries into minutes as 00:01:15.
        QCOMPARE(FramePositionHms("a.avi_001_p75,0000000.png"), QString("00:01:15"));
        // No "_p": nothing; no "_" before it: flagged; upper-case extension: no position.
        QCOMPARE(ParseFrameFileName("holiday.avi").videoName, QString());
        QCOMPARE(ParseFrameFileName("holiday.avi").position, qint64(0));
        QVERIFY(ParseFrameFileName("x_p12,0000000.png").missingFrameNumber);
        QCOMPARE(ParseFrameFileName("x_p12,0000000.png").videoName, QString());
        QCOMPARE(ParseFrameFileName("a.avi_001_p12,5000000.PNG").position, qint64(0));
        QCOMPARE(FramePositionSeconds("a.avi"), 0.0);
        // Without the comma, fraction and extension no position is read and the seconds are 0.0.
        QCOMPARE(FramePositionSeconds("a.avi_001_p12"), 0.0);
    }

    void buckets_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("bucket");
        // The bucket is the first two characters of the bare file name, with a dot or blank
        // replaced by "_"; a one-character name gives a one-character bucket.
        QTest::newRow("blank") << "Holiday 2012.avi"
                               << "Ho";
        QTest::newRow("dot second") << "A.avi"
                                    << "A_";
        QTest::newRow("blank second") << "1 x.avi"
                                      << "1_";
        QTest::newRow("hidden") << ".hidden.avi"
                                << "_h";
        QTest::newRow("a b") << "a b.avi"
                             << "a_";
        QTest::newRow("one character") << "x"
                                       << "x";
        // Folders are dropped first, so the dot in "A.b" plays no part.
        QTest::newRow("folders dropped") << "/v/A.b/Ho.avi"
                                         << "Ho";
        QTest::newRow("two dots") << "..avi"
                                  << "__";
        // Characters, not bytes, are counted: the two non-ASCII characters form the bucket whole.
        QTest::newRow("non-ASCII characters")
            << QString::fromUtf8("\xC3\x9C\xE5\xA4\x8F.avi") << QString::fromUtf8("\xC3\x9C\xE5\xA4\x8F");
    }
    void buckets() {
        QFETCH(QString, name);
        QFETCH(QString, bucket);
        QCOMPARE(FrameBucket(name), bucket);
    }

    // Listing, counting and deleting one video's frames touch exactly its own files.
    void ownership_data() {
        QTest::addColumn<QString>("video");
        for (const QString& v : kVideos)
            QTest::newRow(qPrintable(v)) << v;
    }
    // Each row builds the whole fixture in a fresh temporary folder and records the tree before
    // anything is deleted.
    void ownership() {
        QFETCH(QString, video);
        QTemporaryDir tmp;
        const QString frames = tmp.path() + "/zr_frames/";
        makeFramesFixture(frames);
        const QStringList before = filesUnder(nat(frames));

        QStringList own = ownFiles(video);
        // The root leftover is set aside because listing and counting see only the three bucket
        // files.
        const QString rootLeftover = own.takeLast();
        QCOMPARE(relativeSorted(frames, ListFramesOfVideo(frames, video)), own);
        // Leading folders in the video argument are ignored.
        QCOMPARE(relativeSorted(frames, ListFramesOfVideo(frames, "/some/where/" + video)), own);
        QCOMPARE(CountFramesOfVideo(frames, video), 3);

        // Deleting removes four files: the three in the bucket plus the one loose in the root.
        QCOMPARE(DeleteFramesOfVideo(frames, video), 4);
        QStringList expected = before;
        // The tree afterwards must equal the tree before minus exactly those four, so no decoy and
        // no other video's frame is touched.
        for (const QString& f : own + QStringList{rootLeftover})
            QVERIFY(expected.removeOne(f));
        QCOMPARE(filesUnder(nat(frames)), expected);
        QCOMPARE(CountFramesOfVideo(frames, video), 0);
        // The others still have theirs.
        for (const QString& other : kVideos)
            if (other != video) QCOMPARE(CountFramesOfVideo(frames, other), 3);
    }

    void sortedByFrameIndex() {
        // Ordered by the numeric frame index: "0002" and "002" both read 2 and come before 10 and
        // 1000.
        QStringList paths = {"/f/cl/clip.avi_1000_p9,0000000.png", "/f/cl/clip.avi_002_p2,0000000.png",
                             "/f/cl/clip.avi_010_p1,0000000.png", "/f/cl/clip.avi_0002_p1,0000000.png"};
        SortByFrameIndex(paths);
        QCOMPARE(paths,
                 (QStringList{"/f/cl/clip.avi_0002_p1,0000000.png", "/f/cl/clip.avi_002_p2,0000000.png",
                              "/f/cl/clip.avi_010_p1,0000000.png", "/f/cl/clip.avi_1000_p9,0000000.png"}));
    }

    // The index follows the program's own writes, moves and deletes without reading the
    // bucket again, and notices changes made behind its back.
    void indexStaysInStep() {
        // FrameIndex caches each bucket's listing; bucketReads() counts how often a bucket folder
        // was actually read.
        QTemporaryDir tmp;
        const QString frames = tmp.path() + "/zr_frames/";
        const QByteArray root = nat(frames);
        FrameIndex index;
        for (int i = 1; i <= 3; ++i)
            QVERIFY(WriteFile(nat(frames + "cl/clip.avi" + FrameSuffix(i, i * 10000000LL))));
        // The first count reads "cl" once and caches three frames.
        QCOMPARE(index.CountFramesOfVideo(root, "clip.avi"), 3);
        QCOMPARE(index.bucketReads(), 1);

        // Own write, move into the bucket, delete: no re-read.
        QVERIFY(WriteFile(nat(frames + "cl/clip.avi" + FrameSuffix(4, 1))));
        // NoteFrameWritten adds the new file to the cached listing.
        index.NoteFrameWritten(root + "cl/clip.avi" + nat(FrameSuffix(4, 1)));
        QVERIFY(WriteFile(nat(frames + "clip.avi" + FrameSuffix(5, 1))));
        QCOMPARE(::rename((root + "clip.avi" + nat(FrameSuffix(5, 1))).constData(),
                          (root + "cl/clip.avi" + nat(FrameSuffix(5, 1))).constData()),
                 0);
        // The move is reported from the root path to the bucket path after the rename has happened
        // on disk.
        index.NoteFrameMoved(root + "clip.avi" + nat(FrameSuffix(5, 1)),
                             root + "cl/clip.avi" + nat(FrameSuffix(5, 1)));
        QCOMPARE(::unlink((root + "cl/clip.avi" + nat(FrameSuffix(1, 10000000))).constData()), 0);
        index.NoteFrameDeleted(root + "cl/clip.avi" + nat(FrameSuffix(1, 10000000)));
        // Three, plus the written and moved frames, minus the deleted one, gives 4, still with
        // only one read.
        QCOMPARE(index.CountFramesOfVideo(root, "clip.avi"), 4);
        QCOMPARE(index.bucketReads(), 1);
        // The moved frame, index 5, is last in the listing.
        QCOMPARE(index.FramesOfVideo(root, "clip.avi").last(), root + "cl/clip.avi" + nat(FrameSuffix(5, 1)));

        // A change nobody noted: the folder's time moved, so the bucket is read again. (The
        // pause lets the file system's coarse clock tick past the noted changes.)
        QThread::msleep(30);
        QVERIFY(WriteFile(nat(frames + "cl/clip.avi" + FrameSuffix(9, 9))));
        // The bucket is read again and the count finds frames 2, 3, 4, 5 and 9.
        QCOMPARE(index.CountFramesOfVideo(root, "clip.avi"), 5);
        QCOMPARE(index.bucketReads(), 2);
        // A rescan forgets everything.
        index.InvalidateAll();
        QCOMPARE(index.CountFramesOfVideo(root, "clip.avi"), 5);
        // After InvalidateAll the next count reads the folder once more, raising reads to 3.
        QCOMPARE(index.bucketReads(), 3);
        // A bucket that appears later is seen.
        QCOMPARE(index.CountFramesOfVideo(root, "Ho.avi"), 0);
        QVERIFY(WriteFile(nat(frames + "Ho/Ho.avi" + FrameSuffix(1, 0))));
        QCOMPARE(index.CountFramesOfVideo(root, "Ho.avi"), 1);
    }

    void arrangeMovesIntoBuckets() {
        QTemporaryDir tmp;
        const QString frames = tmp.path() + "/zr_frames/";
        QVERIFY(WriteFile(nat(frames + "cl/clip.avi" + FrameSuffix(1, 0)), "old"));
        QCOMPARE(CountFramesOfVideo(frames, "clip.avi"), 1); // the bucket is now indexed
        // This root frame has the same name as the bucket's "old" one, so arranging must overwrite
        // it with "new".
        QVERIFY(WriteFile(nat(frames + "clip.avi" + FrameSuffix(1, 0)), "new"));
        QVERIFY(WriteFile(nat(frames + "clip.avi" + FrameSuffix(2, 0))));
        QVERIFY(WriteFile(nat(frames + "Ho.avi" + FrameSuffix(1, 0))));
        QVERIFY(WriteFile(nat(frames + "notes.txt")));
        // Three frame files move; notes.txt is not a frame and stays in the root.
        QCOMPARE(ArrangeFrameFiles(frames), 3);
        QCOMPARE(filesUnder(nat(frames)),
                 (QStringList{"Ho/Ho.avi_001_p0,0000000.png", "cl/clip.avi_001_p0,0000000.png",
                              "cl/clip.avi_002_p0,0000000.png", "notes.txt"}));
        QFile replaced(frames + "cl/clip.avi" + FrameSuffix(1, 0));
        QVERIFY(replaced.open(QIODevice::ReadOnly));
        QCOMPARE(replaced.readAll(), QByteArray("new"));
        // The cached count of 1 is not returned: the index follows the arranged files and gives 2.
        QCOMPARE(CountFramesOfVideo(frames, "clip.avi"), 2);
        QCOMPARE(CountFramesOfVideo(frames, "Ho.avi"), 1);
    }

    void nameNotUtf8() {
        QTemporaryDir tmp;
        const QByteArray root = nat(tmp.path()) + "/zr_frames/";
        // A lone 0xE9 byte is not valid UTF-8, so the name exists only as bytes and goes through
        // the native-byte functions and the shared index.
        const QByteArray video = "caf\xE9.avi";
        const QByteArray frame = root + FrameBucketNative(video) + "/" + video + nat(FrameSuffix(1, 0));
        QVERIFY(WriteFile(frame));
        const ScanFixtures::RemoveTreeLater cleanup(root);
        // A look-up by raw bytes finds the frame at exactly the path built above.
        QCOMPARE(FrameIndex::Shared().FramesOfVideo(root, video), QList<QByteArray>{frame});
        QCOMPARE(FrameIndex::Shared().DeleteFramesOfVideo(root, video), 1);
        // access() failing shows the file is gone from disk.
        QVERIFY(::access(frame.constData(), F_OK) != 0);
    }

    void foldersAndCache() {
        QTemporaryDir tmp;
        // An empty first argument falls back to the second folder, given a trailing slash, with
        // three subfolders under it.
        const FrameFolders f = FoldersFor("", tmp.path());
        QCOMPARE(f.framesPath, tmp.path() + "/zr_frames/");
        QCOMPARE(f.snapshotsPath, tmp.path() + "/zr_snapshots/");
        QCOMPARE(f.videomarksPath, tmp.path() + "/zr_videomarks/");
        // A first folder that does not exist also falls back; an existing one is used and the
        // fallback ignored.
        QCOMPARE(FoldersFor("/no/such/folder", tmp.path()).root, tmp.path() + "/");
        QCOMPARE(FoldersFor(tmp.path() + "/", "/elsewhere").root, tmp.path() + "/");
        QVERIFY(CreateFolders(f));
        QVERIFY(QFileInfo(f.videomarksPath).isDir());

        const QString frames = "/data/zr_frames/";
        // The cache path swaps the frames folder for a sibling named with "_cache_" and the size,
        // keeping the bucket and file name.
        QCOMPARE(ThumbnailCachePath("/data/zr_frames/Ho/Ho.avi_001_p0,0000000.png", frames, 160),
                 QString("/data/zr_frames_cache_160/Ho/Ho.avi_001_p0,0000000.png"));
        // A folder above that happens to be called zr_frames changes nothing.
        QCOMPARE(ThumbnailCachePath("/zr_frames/x/zr_frames/Ho/a.png", "/zr_frames/x/zr_frames", 90),
                 QString("/zr_frames/x/zr_frames_cache_90/Ho/a.png"));
        // A file outside the frames folder has no cache path and gives an empty string.
        QCOMPARE(ThumbnailCachePath("/elsewhere/a.png", frames, 90), QString());

        // True only for a file in the bucket its own name maps to under the frames folder: "Hox"
        // is not the bucket of Holiday.avi, and snapshots or bare names do not count.
        QVERIFY(IsFrameAutoVideoFrame("/data/zr_frames/Ho/Holiday.avi_001_p0,0000000.png", frames));
        QVERIFY(!IsFrameAutoVideoFrame("/data/zr_snapshots/Holiday.avi_000_p0,0000000.png", frames));
        QVERIFY(!IsFrameAutoVideoFrame("/data/zr_frames/Hox/Holiday.avi_001_p0,0000000.png", frames));
        QVERIFY(!IsFrameAutoVideoFrame("Holiday.avi_001_p0,0000000.png", frames));
    }

    void userFrames() {
        Library::SnapshotList list;
        // The list owns each record through unique_ptr, and the record is moved in.
        auto add = [&](QChar type, const QString& name, const QString& position, const QString& comments) {
            auto r = std::make_unique<TSnapshotsRecord>();
            r->SnapshotType = type;
            r->FileName = name;
            r->Position = position;
            r->Comments = comments;
            list.push_back(std::move(r));
        };
        // Record 0 is a snapshot and record 2 a video mark of the same file, so look-ups must keep
        // the two kinds apart.
        add('S', "clip.avi_000_p75,0000000.png", "", "");
        add('F', "clip.avi_003_p12,5000000.png", "auto", "nice one");
        add('M', "clip.avi_000_p75,0000000.png", "00:01:15", "the kiss");
        add('X', "Ho.avi_002_p5,0000000.png", "", "beach");
        // A record with a blank name must be left out of every listing.
        add('S', "  ", "", "");

        // A full path is matched on its file-name part; the snapshot at 0 is found, not the mark
        // at 2.
        QCOMPARE(FindUserFrame(list, "/x/zr_snapshots/clip.avi_000_p75,0000000.png"), 0);
        QCOMPARE(FindVideoMark(list, "clip.avi_000_p75,0000000.png"), 2);
        QCOMPARE(FindUserFrame(list, "CLIP.avi_000_p75,0000000.png"), -1); // case counts
        // The mark with the same name is not counted as a user frame.
        QCOMPARE(CountUserFrames(list, "clip.avi_000_p75,0000000.png"), 1);
        // A mark record resolves to the marks folder, the others to the snapshots folder, and an
        // index of -1 to an empty string.
        QCOMPARE(GetSnapShotFullFilename(list, 2, "/s/", "/m/"), QString("/m/clip.avi_000_p75,0000000.png"));
        QCOMPARE(GetSnapShotFullFilename(list, 1, "/s/", "/m/"), QString("/s/clip.avi_003_p12,5000000.png"));
        QCOMPARE(GetSnapShotFullFilename(list, -1, "/s/", "/m/"), QString());
        QCOMPARE(FullFileNameOfVideoMark(list, "clip.avi_000_p75,0000000.png", "/s/", "/m/"),
                 QString("/m/clip.avi_000_p75,0000000.png"));

        // The short form is the position from the file name with "~", the comment, " --- " and the
        // name, in list order; the mark and the blank record are left out, and the stored "auto"
        // position is not used.
        const QStringList shortLines = BuildUserFrameLines(list, "", "", true);
        QCOMPARE(shortLines, (QStringList{"00:01:15~  --- clip.avi_000_p75,0000000.png",
                                          "00:00:12~ nice one --- clip.avi_003_p12,5000000.png",
                                          "00:00:05~ beach --- Ho.avi_002_p5,0000000.png"}));
        // The second argument filters by file name ("Ho.avi" here, "clip.avi_003" below); the long
        // form puts the comment between two separators.
        QCOMPARE(BuildUserFrameLines(list, "Ho.avi", "", false),
                 QStringList{"00:00:05~ --- beach --- Ho.avi_002_p5,0000000.png"});
        // The text filter matches the comment regardless of case.
        QCOMPARE(BuildUserFrameLines(list, "", "NICE", true).size(), 1);
        // Only the mark is listed, with its position and no "~".
        QCOMPARE(BuildVideoMarkLines(list, "clip.avi", "", true),
                 QStringList{"00:01:15 the kiss --- clip.avi_000_p75,0000000.png"});

        // Reading display lines back: the short form gives the file, the long form the comment.
        QCOMPARE(FindUserFrame(list, shortLines[1]), 1);
        const QString longLine = BuildUserFrameLines(list, "clip.avi_003", "", false).first();
        QCOMPARE(ListLineFileName(longLine), QString("nice one"));
        // In the long form the text after the first separator is the comment, so the line names no
        // frame and the look-up gives -1.
        QCOMPARE(FindUserFrame(list, longLine), -1);
        // The position keeps its "~"; a line without " --- " yields nothing.
        QCOMPARE(ListLinePosition(shortLines[1]), QString("00:00:12~"));
        QCOMPARE(ListLinePosition("no separator"), QString());

        // A mark's hint is its comment, position and file name on three lines.
        QCOMPARE(VideoMarkHint(list, "clip.avi_000_p75,0000000.png"),
                 QString("the kiss\n00:01:15\nclip.avi_000_p75,0000000.png"));
        // This name is not in the list; the hint still gives the position read from the name,
        // followed by the name.
        QCOMPARE(UserFrameHint(list, "Ho.avi_009_p5,0000000.png"),
                 QString("00:00:05\nHo.avi_009_p5,0000000.png"));
    }
};

// Runs the test object under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(FrameFilesTest)
#include "frame_files_test.moc"
