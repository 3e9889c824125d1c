// The maintenance tools: each one finds exactly what it names, decides frame ownership by the
// frame files' own rule (look-alike names stay apart), and changes only what it listed.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "library/FrameFiles.h"
#include "library/LibraryLoader.h"
#include "library/VideoChecksum.h"
#include "scan/Maintenance.h"
#include "support/LibraryFixtures.h"
#include "support/MergeFixtures.h"
#include "support/ScanFixtures.h"
#include "util/Paths.h"

using MergeFixtures::World;

namespace {

QStringList names(const QList<Maintenance::FileSnapshot>& files) {
    QStringList out;
    for (const auto& f : files)
        out << f.fileName;
    out.sort();
    return out;
}

QStringList fileNames(const QStringList& paths) {
    QStringList out;
    for (const QString& p : paths)
        out << QFileInfo(p).fileName();
    out.sort();
    return out;
}

bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

QByteArray content(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A frame file put straight into a folder (no bucket, no index note).
QString frameIn(const QString& folder, const QString& video, int index) {
    const QString path = folder + video + FrameFiles::FrameSuffix(index, qint64(index) * 100'000'000);
    return writeFile(path, "frame " + path.toUtf8()) ? path : QString();
}

QMap<QString, QString> flags(LibraryDatabase& db) {
    QMap<QString, QString> out;
    QSqlQuery q(db.connection());
    q.exec("SELECT Path, Filename, Locked, cannot_open FROM video_files ORDER BY ID");
    while (q.next())
        out[QDir(q.value(0).toString()).dirName() + "/" + q.value(1).toString()] =
            q.value(2).toString() + q.value(3).toString();
    return out;
}

} // namespace

class MaintenanceTest : public QObject {
    Q_OBJECT

private slots:
    // Locked and cannot-open lists; unlocking clears both flags of every row of the name, only
    // of that name, and only while the file exists.
    void lockedFilesAndUnlock() {
        World w;
        QVERIFY(w.ok());
        for (const QString& f : {"A/open.avi", "A/locked.avi", "A/both.avi", "A/dup.avi", "B/dup.avi",
                                 "A/clip.avi", "A/clip.avi.mp4", "A/gone.avi"}) {
            QVERIFY(w.writeVideo(f, quint32(qHash(QString(f)))));
            QVERIFY(w.track(f, false));
        }
        LibraryDatabase& db = w.db();
        QVERIFY(db.SetCannotOpen("open.avi", true));
        QVERIFY(db.SetLocked("locked.avi", true));
        QVERIFY(db.SetCannotOpen("both.avi", true) && db.SetLocked("both.avi", true));
        QVERIFY(db.SetLocked("dup.avi", true) && db.SetCannotOpen("dup.avi", true));
        QVERIFY(db.SetLocked("clip.avi", true) && db.SetLocked("clip.avi.mp4", true));
        QVERIFY(db.SetLocked("gone.avi", true));
        QVERIFY(db.SetFileError("boom", "both.avi", w.lib("A/")));
        QVERIFY(QFile::remove(w.lib("A/gone.avi")));

        QList<TFileWithErrorStatus> rows;
        QVERIFY(Maintenance::LockedFiles(db, true, &rows));
        QStringList listed;
        for (const auto& r : rows)
            listed << r.FileName;
        QCOMPARE(listed, QStringList({"both.avi", "dup.avi", "dup.avi", "open.avi"}));
        QVERIFY(Maintenance::LockedFiles(db, false, &rows));
        listed.clear();
        for (const auto& r : rows) {
            listed << r.FileName;
            if (r.FileName == "both.avi") QVERIFY(r.ErrorMessage == "boom" && r.ErrorDateStr != "-");
            if (r.FileName == "locked.avi") QCOMPARE(r.ErrorDateStr, QString("-"));
        }
        QCOMPARE(listed, QStringList({"both.avi", "clip.avi", "clip.avi.mp4", "dup.avi", "dup.avi",
                                      "gone.avi", "locked.avi"}));

        const auto before = flags(db);
        QCOMPARE(Maintenance::UnlockFile(db, w.lib("A/dup.avi")), Maintenance::UnlockResult::Unlocked);
        QCOMPARE(Maintenance::UnlockFile(db, w.lib("A/clip.avi")), Maintenance::UnlockResult::Unlocked);
        QString error;
        QCOMPARE(Maintenance::UnlockFile(db, w.lib("A/gone.avi"), &error),
                 Maintenance::UnlockResult::Offline);
        QCOMPARE(error, QString("File is offline"));
        auto expected = before;
        expected["A/dup.avi"] = "00";
        expected["B/dup.avi"] = "00";
        expected["A/clip.avi"] = "00";
        QCOMPARE(flags(db), expected);
    }

    // Orphan frames by the ownership rule, proposals by a missing extension, and a fix that
    // renames only listed orphans and never replaces a frame file.
    void orphanFramesAndFix() {
        World w;
        QVERIFY(w.ok());
        const QString hostile = "a;b 'q' [x].avi";
        for (const QString& f : QStringList{"A/clip.avi", "A/clip.avi.mp4", "A/movie.mkv", "A/" + hostile}) {
            QVERIFY(w.writeVideo(f, quint32(qHash(f))));
            QVERIFY(w.track(f));
        }
        QVERIFY(w.load());
        const QString frames = w.context.framesPath;
        const QString owned1 = w.addFrame("clip.avi", 1);
        const QString owned2 = w.addFrame("clip.avi.mp4", 1);
        const QString owned3 = w.addFrame(hostile, 1);
        const QString inRoot = frameIn(frames, "movie.mkv", 9); // owned, lying in the root
        const QString bucket = frames + "mo/";
        const QString movie1 = frameIn(bucket, "movie", 1);
        const QString movie2 = frameIn(bucket, "movie", 2);
        const QString taken = frameIn(bucket, "movie.mkv", 2); // movie_002's proposal exists
        const QString clip = frameIn(frames + "cl/", "clip", 10);
        const QString gone = frameIn(frames + "go/", "gone.avi", 1);
        QVERIFY(writeFile(bucket + "notaframe.png", "x"));
        QVERIFY(writeFile(bucket + "movie_001_p10,0000000.png.part", "x"));

        const auto files = Maintenance::SnapshotFiles(w.library);
        const auto orphans = Maintenance::FindOrphanFrames(files, frames);
        QStringList lines;
        for (const auto& o : orphans)
            lines << o.line();
        lines.sort();
        const QString movieProposal = "movie.mkv" + FrameFiles::FrameSuffix(1, 100'000'000);
        QCOMPARE(lines, QStringList({clip + ">>clip.avi" + FrameFiles::FrameSuffix(10, 1'000'000'000), gone,
                                     movie1 + ">>" + movieProposal,
                                     movie2 + ">>movie.mkv" + FrameFiles::FrameSuffix(2, 200'000'000)}));
        // A line read back is the same orphan.
        Maintenance::OrphanFrame back;
        QVERIFY(Maintenance::OrphanFrame::FromLine(" " + orphans.first().line() + " ", &back));
        QCOMPARE(back.line(), orphans.first().line());

        // The fix also gets a hand-made line that would rename an owned frame, and one whose
        // new name is no library file's frame: both are passed over.
        QList<Maintenance::OrphanFrame> toFix = orphans;
        toFix.append({owned1, "movie.mkv" + FrameFiles::FrameSuffix(7, 0)});
        toFix.append({gone, "nobody.avi" + FrameFiles::FrameSuffix(1, 0)});
        const QByteArray takenBefore = content(taken);
        const auto report = Maintenance::FixOrphanFrames(toFix, files);
        QCOMPARE(report.renamed, 2);
        QCOMPARE(report.skipped.size(), 3);
        QVERIFY(!QFileInfo::exists(movie1) && QFileInfo::exists(bucket + movieProposal));
        QVERIFY(QFileInfo::exists(movie2));
        QCOMPARE(content(taken), takenBefore);
        QVERIFY(QFileInfo::exists(frames + "cl/clip.avi" + FrameFiles::FrameSuffix(10, 1'000'000'000)));
        for (const QString& p : {owned1, owned2, owned3, inRoot, gone})
            QVERIFY2(QFileInfo::exists(p), qPrintable(p));
        // The renamed frame is now its video's.
        QVERIFY(FrameFiles::ListFramesOfVideo(frames, "movie.mkv").contains(bucket + movieProposal));

        lines.clear();
        for (const auto& o : Maintenance::FindOrphanFrames(files, frames))
            lines << QFileInfo(o.path).fileName();
        lines.sort();
        QCOMPARE(lines, QStringList({QFileInfo(gone).fileName(), QFileInfo(movie2).fileName()}));
    }

    // A video has frames exactly when a frame's video name is its file name: clip.avi is not
    // counted as having the frames of clip.avi.mp4. Empty and missing files are not listed.
    void videosWithoutFrames() {
        World w;
        QVERIFY(w.ok());
        for (const QString& f : {"A/clip.avi", "A/clip.avi.mp4", "A/rooted.avi", "A/empty.avi",
                                 "A/missing.avi", "A/Clip2.avi", "B/clip2.avi"}) {
            QVERIFY(w.writeVideo(f, quint32(qHash(QString(f)))));
            QVERIFY(w.track(f));
        }
        QVERIFY(w.load());
        QVERIFY(!w.addFrame("clip.avi.mp4", 1).isEmpty());
        QVERIFY(!frameIn(w.context.framesPath, "rooted.avi", 1).isEmpty());
        QVERIFY(!w.addFrame("clip2.avi", 1).isEmpty());
        QVERIFY(QFile::resize(w.lib("A/empty.avi"), 0));
        QVERIFY(QFile::remove(w.lib("A/missing.avi")));
        const auto found =
            Maintenance::FindVideosWithoutFrames(Maintenance::SnapshotFiles(w.library), w.context.framesPath);
        QCOMPARE(names(found), QStringList({"Clip2.avi", "clip.avi"}));
        // A cancelled walk lists nothing.
        std::atomic_bool cancel{true};
        Maintenance::Progress progress;
        progress.cancel = &cancel;
        QVERIFY(Maintenance::FindVideosWithoutFrames(Maintenance::SnapshotFiles(w.library),
                                                     w.context.framesPath, progress)
                    .isEmpty());
    }

    // Names that are not UTF-8: files are found by their own bytes (a present file is never
    // taken for deleted), and an orphan frame in a folder with such a name is renamed in place.
    void namesNotUtf8() {
        QTemporaryDir tmp;
        const QByteArray root = QFile::encodeName(tmp.path()) + "/m\xE9dia/";
        const ScanFixtures::RemoveTreeLater cleanup(root);
        const QString rootText = Paths::DecodeName(root);
        QVERIFY(ScanFixtures::WriteFile(root + "caf\xE9.avi", "video"));
        QVERIFY(ScanFixtures::WriteFile(root + "gone\xE9.avi", "video"));
        QVERIFY(::unlink((root + "gone\xE9.avi").constData()) == 0);
        const QList<Maintenance::FileSnapshot> files{{0, 1, Paths::DecodeName("caf\xE9.avi"), rootText},
                                                     {1, 2, Paths::DecodeName("gone\xE9.avi"), rootText}};
        QCOMPARE(names(Maintenance::FindDeletedVideos(files, {rootText})),
                 QStringList({Paths::DecodeName("gone\xE9.avi")}));
        const QByteArray frames = root + "zr_frames/";
        QCOMPARE(names(Maintenance::FindVideosWithoutFrames(files, Paths::DecodeName(frames))),
                 QStringList({Paths::DecodeName("caf\xE9.avi")}));

        // A frame of the old naming (no extension), in the bucket, as the frame files spell it.
        const QByteArray stem = QFile::encodeName(Paths::DecodeName("caf\xE9"));
        const QByteArray suffix = QFile::encodeName(FrameFiles::FrameSuffix(1, 0));
        const QByteArray bucket = frames + FrameFiles::FrameBucketNative(stem) + "/";
        QVERIFY(ScanFixtures::WriteFile(bucket + stem + suffix, "png"));
        const auto orphans = Maintenance::FindOrphanFrames(files, Paths::DecodeName(frames));
        QCOMPARE(orphans.size(), 1);
        QCOMPARE(Paths::EncodeName(orphans[0].path), bucket + stem + suffix);
        QCOMPARE(Maintenance::FixOrphanFrames(orphans, files).renamed, 1);
        const QByteArray renamed = bucket + QFile::encodeName(files[0].fileName) + suffix;
        QVERIFY(::access(renamed.constData(), F_OK) == 0);
        QVERIFY(Maintenance::FindVideosWithoutFrames(files, Paths::DecodeName(frames)).isEmpty());
    }

    // Processed entries without a record; cleaning clears exactly the listed entry.
    void orphanProcessed() {
        World w;
        QVERIFY(w.ok());
        QVERIFY(w.writeVideo("A/clip.avi.mp4", 1));
        QVERIFY(w.track("A/clip.avi.mp4"));
        QVERIFY(w.load());
        w.library.AddProcessedName("CLIP.AVI");
        w.library.AddProcessedName("old.avi");
        const QStringList found = Maintenance::FindOrphanProcessed(w.library);
        QCOMPARE(found, QStringList({"clip.avi", "old.avi"}));
        QCOMPARE(Maintenance::CleanOrphanProcessed(w.library, w.db(), {"clip.avi", "clip.avi.mp4"}), 1);
        QCOMPARE(w.library.processedFilesSl(), QStringList({"clip.avi.mp4", "old.avi"}));
        qint64 processed = 0;
        QVERIFY(w.db().QueryInteger("SELECT Processed FROM video_files WHERE Filename = ?", {"clip.avi.mp4"},
                                    &processed));
        QCOMPARE(processed, 1);
    }

    // Deleted files are listed only where the volume is present; cleaning removes exactly the
    // listed records that are still missing, rows and records, and keeps their frames.
    void deletedVideos() {
        World w;
        QVERIFY(w.ok());
        const QStringList all{"A/keep.avi",    "A/clip.avi", "A/clip.avi.mp4",
                              "A/sub/del.avi", "Gone/x.avi", "M/disk/v.avi",
                              "Back/back.avi", "Out/o.avi",  "Out2/d/o2.avi"};
        for (const QString& f : all) {
            QVERIFY(w.writeVideo(f, quint32(qHash(f))));
            QVERIFY(w.track(f));
        }
        QVERIFY(w.load());
        const QString clipFrame = w.addFrame("clip.avi", 1);
        QVERIFY(QFile::remove(w.lib("A/clip.avi")));
        QVERIFY(QDir(w.lib("A/sub")).removeRecursively());  // a folder deleted on a present disk
        QVERIFY(QDir(w.lib("Gone")).removeRecursively());   // the library root is gone (unplugged)
        QVERIFY(QDir(w.lib("M/disk")).removeRecursively()); // left an empty mount point
        QVERIFY(QFile::remove(w.lib("Back/back.avi")));     // comes back before the clean
        QVERIFY(QFile::remove(w.lib("Out/o.avi")));         // no library path, folder present
        QVERIFY(QDir(w.lib("Out2/d")).removeRecursively()); // no library path, folder gone
        const QStringList roots{w.lib("A/"), w.lib("Gone"), w.lib("M/"), w.lib("Back/")};
        const auto listed = Maintenance::FindDeletedVideos(Maintenance::SnapshotFiles(w.library), roots);
        QCOMPARE(names(listed), QStringList({"back.avi", "clip.avi", "del.avi", "o.avi"}));

        QVERIFY(w.writeVideo("Back/back.avi", 5));
        const QStringList rowsBefore = w.fileRows();
        QCOMPARE(Maintenance::CleanDeletedVideos(w.library, w.db(), listed), 3);
        QStringList expectedRows = rowsBefore;
        for (const QString& r : {"A/clip.avi", "A/sub/del.avi", "Out/o.avi"})
            expectedRows.removeOne(r);
        QCOMPARE(w.fileRows(), expectedRows);
        QVERIFY(!w.library.FindVideoFileByName("clip.avi"));
        QVERIFY(w.library.FindVideoFileByName("clip.avi.mp4"));
        QVERIFY(w.library.FindVideoFileByName("back.avi"));
        QVERIFY(w.library.FindVideoFileByName("x.avi"));
        QVERIFY(w.library.FindProcessedName("clip.avi") < 0);
        QVERIFY(w.library.FindProcessedName("clip.avi.mp4") >= 0);
        QVERIFY(QFileInfo::exists(clipFrame));
        // Listed again: nothing left of those.
        QCOMPARE(names(Maintenance::FindDeletedVideos(Maintenance::SnapshotFiles(w.library), roots)),
                 QStringList());
    }

    // Orphan user-frame rows: found and deleted by row, never when a folder is missing.
    void orphanSnapshots() {
        World w;
        QVERIFY(w.ok());
        LibraryDatabase& db = w.db();
        const QString snaps = w.context.snapshotsPath, marks = w.context.videomarksPath;
        QVERIFY(writeFile(snaps + "a.png", "a") && writeFile(marks + "b.png", "b"));
        for (const auto& [type, name] : QList<QPair<QString, QString>>{
                 {"S", "a.png"}, {"M", "b.png"}, {"S", "A.PNG"}, {"S", "c.png"}, {"F", "it's;x.png"}})
            QVERIFY(LibraryFixtures::InsertSnapshotRow(db, type, name) != 0);
        QList<Maintenance::SnapshotRow> rows;
        QVERIFY(Maintenance::FindOrphanSnapshots(db, snaps, marks, &rows));
        QStringList found;
        for (const auto& r : rows)
            found << r.fileName;
        QCOMPARE(found, QStringList({"A.PNG", "c.png", "it's;x.png"}));

        // The snapshots folder renamed away: refused, nothing deleted.
        QVERIFY(QDir().rename(snaps, w.root() + "moved"));
        QList<Maintenance::SnapshotRow> none;
        QString error;
        QVERIFY(!Maintenance::FindOrphanSnapshots(db, snaps, marks, &none, &error));
        QVERIFY(error.contains(snaps));
        QCOMPARE(Maintenance::DeleteOrphanSnapshots(db, snaps, marks, rows, &error), -1);
        QCOMPARE(w.snapshotRows().size(), 5);
        QVERIFY(QDir().rename(w.root() + "moved", snaps));

        QCOMPARE(Maintenance::DeleteOrphanSnapshots(db, snaps, marks, rows), 3);
        QCOMPARE(w.snapshotRows(), QStringList({"a.png", "b.png"}));
    }

    // Names carried with more than one checksum; look-alikes are other names.
    void sameNameDifferentChecksum() {
        World w;
        QVERIFY(w.ok());
        LibraryDatabase& db = w.db();
        using LibraryFixtures::FakeChecksum;
        using LibraryFixtures::InsertFileRow;
        QVERIFY(InsertFileRow(db, "dup.avi", "/a/", 10, FakeChecksum(10, 1)));
        QVERIFY(InsertFileRow(db, "DUP.avi", "/b/", 10, FakeChecksum(10, 2)));
        QVERIFY(InsertFileRow(db, "same.avi", "/a/", 10, FakeChecksum(10, 3)));
        QVERIFY(InsertFileRow(db, "same.avi", "/b/", 10, FakeChecksum(10, 3)));
        QVERIFY(InsertFileRow(db, "clip.avi", "/a/", 10, FakeChecksum(10, 4)));
        QVERIFY(InsertFileRow(db, "clip.avi.mp4", "/a/", 10, FakeChecksum(10, 5)));
        QVERIFY(InsertFileRow(db, "it's.avi", "/a/", 10, FakeChecksum(10, 6)));
        QVERIFY(InsertFileRow(db, "it's.avi", "/b/", 10, FakeChecksum(10, 7)));
        QStringList out;
        QVERIFY(Maintenance::SameNameDifferentChecksum(db, &out));
        QCOMPARE(out.size(), 2);
        QCOMPARE(Library::FoldName(out[0]), QString("dup.avi"));
        QCOMPARE(out[1], QString("it's.avi"));
    }

    void repairedChecksum_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("current form")
            << QByteArray("       1,234,567 - AB") << QByteArray("       1,234,567 - AB");
        QTest::newRow("dots, 14 wide")
            << QByteArray("12.345.678.901 - AB") << QByteArray("  12,345,678,901 - AB");
        QTest::newRow("dots, full width")
            << QByteArray("       1.234.567 - AB") << QByteArray("       1,234,567 - AB");
        QTest::newRow("short, commas") << QByteArray("1,234 - AB") << QByteArray("           1,234 - AB");
        QTest::newRow("no separator") << QByteArray("1.234.567-AB") << QByteArray("1.234.567-AB");
        QTest::newRow("dash beyond") << QByteArray("  1.234.567.890.123 - AB")
                                     << QByteArray("  1.234.567.890.123 - AB");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void repairedChecksum() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        bool changed = true;
        QCOMPARE(Maintenance::RepairedChecksum(text, &changed), expected);
        QCOMPARE(changed, text != expected);
    }

    // A library written with the old "." form: after the repair the rows, the records and the
    // checksum index carry the new text, and a look-up by it finds the video without a reload.
    void repairChecksumsOfOldLibrary() {
        World w;
        QVERIFY(w.ok());
        LibraryDatabase& db = w.db();
        const QByteArray current = LibraryFixtures::FakeChecksum(12'345'678'901, 9);
        QByteArray old = current;
        old.replace(0, 16, "12.345.678.901"); // 14 characters: two short of the current width
        const QByteArray other = LibraryFixtures::FakeChecksum(5000, 10);
        QVERIFY(LibraryFixtures::InsertFileRow(db, "old.avi", "/v/", 12'345'678'901, old));
        QVERIFY(LibraryFixtures::InsertFileRow(db, "old.avi.mp4", "/v/", 5000, other));
        QVERIFY(LibraryFixtures::InsertVideoRow(db, old, "Old"));
        QVERIFY(LibraryFixtures::InsertVideoRow(db, other, "Other"));
        QVERIFY(w.load());
        QVERIFY(w.library.FindVideoEntryByChecksum(old));
        QVERIFY(!w.library.FindVideoEntryByChecksum(current));

        Maintenance::RepairReport report;
        QVERIFY(Maintenance::RepairChecksums(w.library, db, &report));
        QCOMPARE(report.videos, 1);
        QCOMPARE(report.files, 1);
        TVideoEntry* entry = w.library.FindVideoEntryByChecksum(current);
        QVERIFY(entry);
        QCOMPARE(entry->Title, QString("Old"));
        QVERIFY(!w.library.FindVideoEntryByChecksum(old));
        TVideoFile* file = w.library.FindVideoFileByName("old.avi");
        QCOMPARE(file->ChecksumK, current);
        QCOMPARE(w.library.GetVideoEntryOfFile(file), entry);
        QCOMPARE(w.library.FindVideoEntryByChecksum(other)->Title, QString("Other"));
        qint64 rows = 0;
        QVERIFY(db.QueryInteger("SELECT (SELECT count(*) FROM video_files WHERE CheckSum = ?) +"
                                " (SELECT count(*) FROM video_details WHERE CheckSum = ?)",
                                {QString::fromLatin1(current), QString::fromLatin1(current)}, &rows));
        QCOMPARE(rows, 2);
        // A second run finds nothing to do.
        QVERIFY(Maintenance::RepairChecksums(w.library, db, &report));
        QCOMPARE(report.videos + report.files, 0);
    }
};

QTEST_GUILESS_MAIN(MaintenanceTest)
#include "maintenance_test.moc"
