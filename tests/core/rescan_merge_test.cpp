// The rescan's merge of found files into the library: known, copied, moved, renamed, new and
// conflicting files, unreadable files, times of copies, checksum repairs and duplicate rows.
#include <atomic>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QtTest>

#include "frames/OpenVideo.h"
#include "frames/engines/FakeEngine.h"
#include "library/FrameFiles.h"
#include "library/VideoChecksum.h"
#include "scan/FileOperations.h"
#include "scan/FolderScanner.h"
#include "scan/RescanMerge.h"
#include "support/LibraryFixtures.h"
#include "support/MergeFixtures.h"
#include "support/ScanFixtures.h"
#include "util/Formats.h"
#include "util/Paths.h"

using MergeFixtures::ScriptedDecider;
using MergeFixtures::World;

using Step = std::function<void(World&)>;
using Check = std::function<void(World&, const RescanReport&)>;
// These declarations let the step and check functions, answer lists and outcomes be QTest data
// columns that QFETCH can read.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Check)
Q_DECLARE_METATYPE(QList<MessageAnswer>)
Q_DECLARE_METATYPE(RescanOutcome)

namespace {

// 3 × 1024³ is 3,221,225,472 bytes, above the 32-bit range, so a size cut to 32 bits would show up
// in the record or the row.
constexpr qint64 kThreeGiB = 3LL * 1024 * 1024 * 1024;

TFileTypeList scanLibrary(World& w) {
    // Every name, so that the merge's own rules (".png") are what keeps files out.
    return ScanFolders({w.lib("A/"), w.lib("B/")}, true, {}, {});
}

// Turns absolute paths from a report into library-relative ones such as "B/alpha.avi", so they
// compare with the expected lists.
QStringList relatives(World& w, const QStringList& paths) {
    QStringList out;
    for (const QString& p : paths)
        out << w.relative(p);
    return out;
}

// The parent folder is created first because QFile::rename does not create folders; the move fails
// if the target already exists.
bool move(World& w, const QString& from, const QString& to) {
    QDir().mkpath(QFileInfo(w.lib(to)).path());
    return QFile::rename(w.lib(from), w.lib(to));
}

// The same holds for QFile::copy, which also never overwrites an existing target.
bool copy(World& w, const QString& from, const QString& to) {
    QDir().mkpath(QFileInfo(w.lib(to)).path());
    return QFile::copy(w.lib(from), w.lib(to));
}

QString fileContent(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().toHex().left(32)) : QString();
}

} // namespace

class RescanMergeTest : public QObject {
    Q_OBJECT

    // The library every case starts from: A/alpha.avi and A/beta.avi, both processed; beta.avi
    // has two frames and a snapshot; B/ is an empty library folder.
    static void base(World& w) {
        QVERIFY(w.ok());
        QVERIFY(w.writeVideo("A/alpha.avi", 1, 4096));
        QVERIFY(w.writeVideo("A/beta.avi", 2, 5000));
        QVERIFY(QDir().mkpath(w.lib("B")));
        QVERIFY(w.track("A/alpha.avi"));
        QVERIFY(w.track("A/beta.avi"));
        QVERIFY(!w.addFrame("beta.avi", 1).isEmpty());
        QVERIFY(!w.addFrame("beta.avi", 2).isEmpty());
        QVERIFY(!w.addUserFrame("beta.avi", 0).isEmpty());
        // Reloading after the direct row writes makes the records in memory match the database
        // before any merge starts.
        QVERIFY(w.load());
    }

    // Each call builds a fresh RescanMerge with the given decider. The decider hands out its
    // scripted answers in order and records every question it is asked and everything it is told.
    static RescanReport rescan(World& w, ScriptedDecider& decider, const TFileTypeList& found) {
        RescanHooks hooks;
        hooks.decider = &decider;
        RescanMerge merge(w.library, w.db(), w.context, hooks);
        return merge.RescanLibrary(found);
    }

private slots:
    void merge_data() {
        QTest::addColumn<Step>("before");
        QTest::addColumn<Step>("afterScan");
        QTest::addColumn<QList<MessageAnswer>>("answers");
        QTest::addColumn<RescanOutcome>("outcome");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("newFiles");
        QTest::addColumn<QStringList>("renamed");
        QTest::addColumn<QStringList>("conflicts");
        QTest::addColumn<QStringList>("unreadable");
        QTest::addColumn<int>("questions");
        QTest::addColumn<Check>("check");

        // Defaults for rows that need no extra step or check.
        const Step nothing = [](World&) {};
        const Check noCheck = [](World&, const RescanReport&) {};
        const QStringList baseRows{"A/alpha.avi", "A/beta.avi"};
        using L = QStringList;
        const auto done = RescanOutcome::Completed;

        QTest::newRow("same folder, unchanged")
            << nothing << nothing << QList<MessageAnswer>{} << done << baseRows << L{} << L{} << L{} << L{}
            << 0 << Check([](World&, const RescanReport& r) {
                   QCOMPARE(r.checksumsComputed, 0); // known files are not read
                   QVERIFY(!r.changed && !r.inserted);
               });
        // A byte-equal copy under a known name is recognised as a copy: no row, no question.
        QTest::newRow("copy under the same name")
            << Step([](World& w) { QVERIFY(copy(w, "A/alpha.avi", "B/alpha.avi")); }) << nothing
            << QList<MessageAnswer>{} << done << baseRows << L{} << L{} << L{} << L{} << 0 << noCheck;
        // Moving a file to another library folder moves its row; the record there keeps its link
        // to the video.
        QTest::newRow("moved to another library folder")
            << Step([](World& w) { QVERIFY(move(w, "A/alpha.avi", "B/alpha.avi")); }) << nothing
            << QList<MessageAnswer>{} << done << L{"A/beta.avi", "B/alpha.avi"} << L{} << L{} << L{} << L{}
            << 0 << Check([](World& w, const RescanReport& r) {
                   QVERIFY(r.changed);
                   QVERIFY(w.record("B/alpha.avi"));
                   QVERIFY(w.record("B/alpha.avi")->VideoEntryIdx);
               });
        // Yes to the single rename question renames both frames and the snapshot, the snapshot row
        // and the processed name to gamma. The video's title becomes the new name without its
        // extension.
        QTest::newRow("renamed outside the program, frames follow")
            << Step([](World& w) { QVERIFY(move(w, "A/beta.avi", "A/gamma.avi")); }) << nothing
            << QList<MessageAnswer>{MessageAnswer::Yes} << done << L{"A/alpha.avi", "A/gamma.avi"} << L{}
            << L{"beta.avi>gamma.avi"} << L{} << L{} << 1 << Check([](World& w, const RescanReport&) {
                   QCOMPARE(w.framesOf("beta.avi"), QStringList());
                   QCOMPARE(w.framesOf("gamma.avi").size(), 2);
                   const QString snapshot = "gamma.avi" + FrameFiles::FrameSuffix(0, 0);
                   QVERIFY(QFileInfo::exists(w.context.snapshotsPath + snapshot));
                   QCOMPARE(w.snapshotRows(), QStringList{snapshot});
                   QVERIFY(w.library.FindProcessedName("gamma.avi") >= 0);
                   QCOMPARE(w.library.FindProcessedName("beta.avi"), qsizetype(-1));
                   QCOMPARE(w.record("A/gamma.avi")->VideoEntryIdx->Title, QString("gamma"));
               });
        // With No, the rows and frames stay under beta.avi, but the rename still appears in the
        // report.
        QTest::newRow("renamed outside the program, update declined")
            << Step([](World& w) { QVERIFY(move(w, "A/beta.avi", "A/gamma.avi")); }) << nothing
            << QList<MessageAnswer>{MessageAnswer::No} << done << baseRows << L{} << L{"beta.avi>gamma.avi"}
            << L{} << L{} << 1
            << Check([](World& w, const RescanReport&) { QCOMPARE(w.framesOf("beta.avi").size(), 2); });
        // A byte-equal copy under a new name adds no row either.
        QTest::newRow("copy under another name")
            << Step([](World& w) { QVERIFY(copy(w, "A/alpha.avi", "B/alpha copy.avi")); }) << nothing
            << QList<MessageAnswer>{} << done << baseRows << L{} << L{} << L{} << L{} << 0 << noCheck;
        // A new name with an apostrophe and a semicolon is inserted. The last message starts with
        // the summary line, followed after \r\n by the file's full path.
        QTest::newRow("new file")
            << Step([](World& w) { QVERIFY(w.writeVideo("B/new's;clip.avi", 3, 3000)); }) << nothing
            << QList<MessageAnswer>{} << done << L{"A/alpha.avi", "A/beta.avi", "B/new's;clip.avi"}
            << L{"B/new's;clip.avi"} << L{} << L{} << L{} << 0 << Check([](World& w, const RescanReport& r) {
                   QVERIFY(r.inserted);
                   TVideoFile* f = w.record("B/new's;clip.avi");
                   QVERIFY(f);
                   QCOMPARE(f->ChecksumK, ComputeVideoChecksum(w.lib("B/new's;clip.avi")));
                   QVERIFY(f->VideoEntryIdx); // matched: a video was made for it
                   QCOMPARE(f->VideoEntryIdx->Title, QString("new's;clip.avi"));
                   QCOMPARE(r.told.last().section("\r\n", 0, 0),
                            QString("1 new videos inserted into your library"));
                   QCOMPARE(r.told.last().section("\r\n", 1, 1), w.lib("B/new's;clip.avi"));
               });
        // The name is upper case, so the .png rule must ignore letter case.
        QTest::newRow("a .png is never added")
            << Step([](World& w) { QVERIFY(w.writeVideo("B/shot.PNG", 4, 1000)); }) << nothing
            << QList<MessageAnswer>{} << done << baseRows << L{} << L{} << L{} << L{} << 0 << noCheck;
        // A sparse file takes 3 GiB of size without the disk space, so the 64-bit size can be
        // tested cheaply.
        QTest::newRow("3 GiB sparse file")
            << Step([](World& w) {
                   QVERIFY(ScanFixtures::MakeSparse(QFile::encodeName(w.lib("B/big.mkv")), kThreeGiB));
               })
            << nothing << QList<MessageAnswer>{} << done << L{"A/alpha.avi", "A/beta.avi", "B/big.mkv"}
            << L{"B/big.mkv"} << L{} << L{} << L{} << 0 << Check([](World& w, const RescanReport&) {
                   QCOMPARE(w.record("B/big.mkv")->Size, kThreeGiB);
                   qint64 size = 0;
                   w.db().QueryInteger("SELECT Size FROM video_files WHERE Filename = 'big.mkv'", {}, &size);
                   QCOMPARE(size, kThreeGiB);
               });
        // Same name and size as A/alpha.avi but other content: not a copy, a conflict.
        QTest::newRow("name conflict answered Yes")
            << Step([](World& w) { QVERIFY(w.writeVideo("B/alpha.avi", 99, 4096)); }) << nothing
            << QList<MessageAnswer>{MessageAnswer::Yes} << RescanOutcome::ConflictsRenamed << baseRows << L{}
            << L{} << L{"B/alpha.avi"} << L{} << 1 << Check([](World& w, const RescanReport& r) {
                   QVERIFY(!QFileInfo::exists(w.lib("B/alpha.avi")));
                   const QStringList left = QDir(w.lib("B")).entryList(QDir::Files);
                   QCOMPARE(left.size(), 1);
                   QVERIFY2(QRegularExpression("^alpha_\\d{8}_\\d{6}_\\d{3}\\.avi$")
                                .match(left.first())
                                .hasMatch(),
                            qPrintable(left.first()));
                   QVERIFY(
                       r.told.last().startsWith("1 videos have been renamed and are ready to be inserted"));
               });
        // No leaves the conflicting file where it is, and the outcome stays Completed.
        QTest::newRow("name conflict answered No")
            << Step([](World& w) { QVERIFY(w.writeVideo("B/alpha.avi", 99, 4096)); }) << nothing
            << QList<MessageAnswer>{MessageAnswer::No} << done << baseRows << L{} << L{} << L{"B/alpha.avi"}
            << L{} << 1
            << Check([](World& w, const RescanReport&) { QVERIFY(QFileInfo::exists(w.lib("B/alpha.avi"))); });
        // The file is removed after the scan but before the merge reads it, so it is reported as
        // unreadable, nothing is inserted, and the first message names its path.
        QTest::newRow("file deleted between scan and checksum")
            << Step([](World& w) { QVERIFY(w.writeVideo("B/gone.avi", 5, 2000)); })
            << Step([](World& w) { QVERIFY(QFile::remove(w.lib("B/gone.avi"))); }) << QList<MessageAnswer>{}
            << done << baseRows << L{} << L{} << L{} << L{"B/gone.avi"} << 0
            << Check([](World& w, const RescanReport& r) {
                   QVERIFY(!r.inserted);
                   QVERIFY(r.told.first().contains(w.lib("B/gone.avi")));
               });
    }

    // Order matters: base library, the before step, the scan, the afterScan step, then the merge
    // on what the scan found.
    void merge() {
        QFETCH(Step, before);
        QFETCH(Step, afterScan);
        QFETCH(QList<MessageAnswer>, answers);
        QFETCH(RescanOutcome, outcome);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, newFiles);
        QFETCH(QStringList, renamed);
        QFETCH(QStringList, conflicts);
        QFETCH(QStringList, unreadable);
        QFETCH(int, questions);
        QFETCH(Check, check);

        World w;
        base(w);
        // A failing QVERIFY inside base only returns from base, so the test stops here by hand.
        if (QTest::currentTestFailed()) return;
        before(w);
        const TFileTypeList found = scanLibrary(w);
        afterScan(w);
        ScriptedDecider decider;
        decider.answers = answers;
        const RescanReport report = rescan(w, decider, found);

        QCOMPARE(report.outcome, outcome);
        QCOMPARE(w.fileRows(), rows);
        QStringList news;
        // New files are compared as folder plus name relative to the library.
        for (const NewFileRow& r : report.lvMaintenanceNew)
            news << w.relative(r.Path + r.FileName);
        QCOMPARE(news, newFiles);
        QStringList ren;
        for (const RenamedFileRow& r : report.lvMaintenanceRenamed)
            ren << r.PreviousFilename + ">" + r.NewFilename;
        QCOMPARE(ren, renamed);
        QCOMPARE(relatives(w, report.nameConflicts), conflicts);
        QCOMPARE(relatives(w, report.unreadable), unreadable);
        QCOMPARE(decider.asked.size(), questions);
        // The records in memory say what the rows say.
        QStringList live;
        // Records whose FileName is empty are left out; the rest must be exactly the rows on disk.
        for (const auto& f : w.library.videoFilesAr())
            if (!f->FileName.isEmpty()) live << w.relative(f->FullPath());
        live.sort();
        QCOMPARE(live, rows);
        RescanReport withAsked = report;
        check(w, withAsked);
    }

    // An unreadable file is tried again by the next rescan and added once it can be read.
    void unreadableFileIsRetried() {
        World w;
        base(w);
        QVERIFY(w.writeVideo("B/late.avi", 7, 2500));
        const TFileTypeList found = scanLibrary(w);
        // Moving the file to the library root after the scan, outside both scanned folders, makes
        // it unreadable for this merge only.
        QVERIFY(QFile::rename(w.lib("B/late.avi"), w.lib("late.avi.away")));
        ScriptedDecider decider;
        QCOMPARE(rescan(w, decider, found).unreadable.size(), 1);
        QCOMPARE(w.fileRows().size(), 2);
        // Back in place, the next scan and merge must add it as a normal new file.
        QVERIFY(QFile::rename(w.lib("late.avi.away"), w.lib("B/late.avi")));
        const RescanReport second = rescan(w, decider, scanLibrary(w));
        QCOMPARE(second.unreadable, QStringList());
        QCOMPARE(w.fileRows(), QStringList({"A/alpha.avi", "A/beta.avi", "B/late.avi"}));
        // Nothing without a checksum was ever linked to a video.
        for (const auto& f : w.library.videoFilesAr())
            QVERIFY(f->FileName.isEmpty() || !f->ChecksumK.isEmpty());
    }

    // A known file edited in place (same folder and name, new content): the same file changed.
    // Its record, row and checksum follow it, it is never offered for a rename (even with Yes
    // ready), nothing is added, and its video follows the new checksum: the video itself when
    // the file was its only one, the video of that content when one exists.
    void editedInPlace_data() {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("sameTime");
        QTest::addColumn<QString>("videoTitle"); // the video alpha.avi is linked to afterwards
        QTest::addColumn<int>("questions");
        QTest::newRow("new size") << quint32(9) << qint64(6000) << false << "alpha" << 0;
        QTest::newRow("new size, same time") << quint32(9) << qint64(6000) << true << "alpha" << 0;
        // Same size, new time: the date question; Yes takes the new checksum too.
        QTest::newRow("same size, new time") << quint32(9) << qint64(4096) << false << "alpha" << 1;
        // Now the content of beta.avi: linked to beta's video as a copy would be.
        QTest::newRow("becomes a copy of another video") << quint32(2) << qint64(5000) << true << "beta" << 0;
    }
    void editedInPlace() {
        QFETCH(quint32, seed);
        QFETCH(qint64, size);
        QFETCH(bool, sameTime);
        QFETCH(QString, videoTitle);
        QFETCH(int, questions);
        World w;
        base(w);
        if (QTest::currentTestFailed()) return;
        const QByteArray native = QFile::encodeName(w.lib("A/alpha.avi"));
        // An even second as a fixed reference time.
        const qint64 t0 = 1'600'000'000;
        // beta.avi gets the same time as all rows below, so only alpha.avi differs from its row.
        QVERIFY(ScanFixtures::SetMTime(QFile::encodeName(w.lib("A/beta.avi")), t0));
        {
            // The rows were made from the files as base() wrote them: give them a known time.
            QVERIFY(w.db().Exec("UPDATE video_files SET File_Modified = ?",
                                {Formats::DateTimeToDays(QDateTime::fromSecsSinceEpoch(t0))}));
            QVERIFY(w.load());
        }
        // The video record is kept to check, when the title stays alpha, that the same record is
        // reused rather than replaced.
        TVideoEntry* alphaVideo = w.record("A/alpha.avi")->VideoEntryIdx;
        QVERIFY(w.writeVideo("A/alpha.avi", seed, size));
        // t0 + 3000 is far past the two-second tolerance and not near a whole hour, so it counts
        // as a new time.
        QVERIFY(ScanFixtures::SetMTime(native, sameTime ? t0 : t0 + 3000));
        // The expected checksum is computed by the test itself from the new bytes.
        const QByteArray fresh = ComputeVideoChecksum(w.lib("A/alpha.avi"));

        ScriptedDecider decider;
        // Three Yes answers are ready, so any question that should not be asked would be answered
        // and counted.
        decider.answers = {MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Yes};
        const RescanReport r = rescan(w, decider, scanLibrary(w));
        QCOMPARE(r.outcome, RescanOutcome::Completed);
        QCOMPARE(decider.asked.size(), questions);
        if (questions) QVERIFY(decider.asked.first().startsWith("Date for file alpha.avi"));
        QCOMPARE(r.nameConflicts, QStringList());
        QVERIFY(r.lvMaintenanceNew.isEmpty() && r.lvMaintenanceRenamed.isEmpty());
        QCOMPARE(relatives(w, r.changedInPlace), QStringList{"A/alpha.avi"});
        // The user's file is where it was, untouched.
        QCOMPARE(QDir(w.lib("A")).entryList(QDir::Files), QStringList({"alpha.avi", "beta.avi"}));
        QCOMPARE(w.fileRows(), QStringList({"A/alpha.avi", "A/beta.avi"}));

        TVideoFile* f = w.record("A/alpha.avi");
        QVERIFY(f);
        QCOMPARE(f->Size, size);
        QCOMPARE(f->ChecksumK, fresh);
        QVERIFY(f->VideoEntryIdx);
        QCOMPARE(f->VideoEntryIdx->Title, videoTitle);
        QCOMPARE(f->VideoEntryIdx->VideoChecksumId, fresh);
        if (videoTitle == "alpha") QCOMPARE(f->VideoEntryIdx, alphaVideo); // the same record moved
        // Rows come in file order, so rows[0] is alpha.avi.
        const auto rows = LibraryFixtures::Rows(w.db(), "video_files", {"Filename", "Size", "CheckSum"});
        QCOMPARE(rows[0][0].toString(), QString("alpha.avi"));
        QCOMPARE(rows[0][1].toLongLong(), size);
        QCOMPARE(rows[0][2].toString().toLatin1(), fresh);
        qint64 videos = 0;
        // Exactly one video row carries the new checksum: no second video was made for it.
        QVERIFY(w.db().QueryInteger("SELECT count(*) FROM video_details WHERE CheckSum = ?",
                                    {QString::fromLatin1(fresh)}, &videos));
        QCOMPARE(videos, qint64(1));
        // The library as reloaded says the same, and the next rescan has nothing to do.
        QVERIFY(w.load());
        QCOMPARE(w.record("A/alpha.avi")->VideoEntryIdx->Title, videoTitle);
        ScriptedDecider again;
        const RescanReport second = rescan(w, again, scanLibrary(w));
        QCOMPARE(again.asked, QStringList());
        QVERIFY(second.changedInPlace.isEmpty() && second.lvMaintenanceNew.isEmpty());
        QCOMPARE(w.fileRows(), QStringList({"A/alpha.avi", "A/beta.avi"}));
    }

    // A name that is not UTF-8 (the Latin-1 byte 0xE9, made by a raw system call) enters the
    // library with the checksum of its own bytes, survives a reload, is known to the next
    // rescan, and opens and renames through those bytes.
    void nonUtf8Name() {
        World w;
        base(w);
        if (QTest::currentTestFailed()) return;
        const QByteArray folder = QFile::encodeName(w.lib("B/"));
        const QByteArray native = folder + "caf\xE9.avi";
        {
            // Raw open takes the byte name as it is, with 0xE9 not valid UTF-8.
            const int fd = ::open(native.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            QVERIFY(fd >= 0);
            // 3000 bytes of the pattern i*7+3, wrapped to a char.
            QByteArray bytes(3000, '\0');
            for (int i = 0; i < bytes.size(); ++i)
                bytes[i] = char(i * 7 + 3);
            QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
            ::close(fd);
        }
        ScriptedDecider decider;
        RescanReport r = rescan(w, decider, scanLibrary(w));
        QCOMPARE(r.unreadable, QStringList());
        QCOMPARE(r.lvMaintenanceNew.size(), 1);
        const QString name = r.lvMaintenanceNew.first().FileName;
        // Encoding the stored folder and name must give back the original bytes, not a replacement
        // character.
        QCOMPARE(Paths::EncodeName(r.lvMaintenanceNew.first().Path + name), native);
        // The checksum string starts with the file size right-aligned with thousands separators,
        // here 3,000.
        QVERIFY(r.lvMaintenanceNew.first().CheckSumK.startsWith("           3,000 - "));
        QCOMPARE(r.lvMaintenanceNew.first().CheckSumK, ComputeVideoChecksum(Paths::DecodeName(native)));

        QVERIFY(w.load());
        TVideoFile* f = nullptr;
        for (const auto& record : w.library.videoFilesAr())
            if (record->FileName == name) f = record.get();
        QVERIFY(f);
        QCOMPARE(Paths::EncodeName(f->FullPath()), native);
        QVERIFY(f->VideoEntryIdx);
        QCOMPARE(f->ChecksumK, ComputeVideoChecksum(f->FullPath()));

        ScriptedDecider again;
        r = rescan(w, again, scanLibrary(w));
        QVERIFY(r.lvMaintenanceNew.isEmpty() && r.unreadable.isEmpty() && r.nameConflicts.isEmpty());
        QCOMPARE(again.asked, QStringList());
        QCOMPARE(w.fileRows().size(), 3);

        FakeEngine engine;
        {
            OpenVideo video(&engine, &w.library, &w.db(), w.context.settingsFolder);
            QVERIFY(video.LoadVideo(f->FullPath()));
            // The player must resolve the path to the very record found above.
            QCOMPARE(video.lastLoadedVideoFile, f);
            video.CloseLoadedVideo();
        }

        FileOperationHooks hooks;
        ScriptedDecider yes;
        yes.answers = {MessageAnswer::Yes};
        hooks.decider = &yes;
        FileOperations ops(w.library, w.db(), w.context, hooks);
        // The single Yes lets the rename go ahead; afterwards the old byte name is gone from disk
        // and the new name has a record.
        QCOMPARE(ops.RenameVideo(f, "cafe.avi"), FileOperations::RenameResult::Renamed);
        struct stat st {};
        QVERIFY(::stat(native.constData(), &st) != 0);
        QVERIFY(QFileInfo::exists(w.lib("B/cafe.avi")));
        QVERIFY(w.record("B/cafe.avi"));
    }

    // A file whose reads give fewer bytes than its size promises (a sysfs file states 4096
    // bytes and delivers a few dozen) has no checksum: it is reported and tried again, never
    // stored with the zeros of the bytes that were not read.
    void shortReadIsReportedNotStored() {
        const QByteArray sysFile("/sys/kernel/mm/transparent_hugepage/enabled");
        struct stat st {};
        // Skipped unless the file exists, is a regular file and states at least 1000 bytes.
        if (::stat(sysFile.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 1000)
            QSKIP("no sysfs file that states more bytes than it gives");
        World w;
        base(w);
        // A symbolic link in B gives the scanner a file whose stated size is larger than what a
        // read delivers.
        QVERIFY(QFile::link(QString::fromLatin1(sysFile), w.lib("B/short.avi")));
        ScriptedDecider decider;
        // Two rounds show the file is reported each time and never stored, not even on the retry.
        for (int round = 0; round < 2; ++round) {
            const RescanReport r = rescan(w, decider, scanLibrary(w));
            QCOMPARE(r.outcome, RescanOutcome::Completed);
            QCOMPARE(relatives(w, r.unreadable), QStringList{"B/short.avi"});
            QVERIFY(!r.inserted);
            QCOMPARE(w.fileRows(), QStringList({"A/alpha.avi", "A/beta.avi"}));
            QVERIFY(!w.record("B/short.avi"));
        }
    }

    void sameFileTime_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("same");
        // Rows show the rule: a difference under 2 s counts as the same time, and so does one
        // within 2 s of a whole hour either way. So 3601.999 s is 1.999 s from an hour and counts
        // as the same, while 3602 s is 2 s away and does not.
        QTest::newRow("0") << 0.0 << true;
        QTest::newRow("1.5 s") << 1.5 << true;
        QTest::newRow("1.999 s") << 1.999 << true;
        QTest::newRow("2 s") << 2.0 << false;
        QTest::newRow("3598 s") << 3598.0 << false;
        QTest::newRow("3598.001 s") << 3598.001 << true;
        QTest::newRow("3600 s") << 3600.0 << true;
        QTest::newRow("3601.999 s") << 3601.999 << true;
        QTest::newRow("3602 s") << 3602.0 << false;
        QTest::newRow("-3600 s") << -3600.0 << true;
        QTest::newRow("one day") << 86400.0 << false;
    }
    void sameFileTime() {
        QFETCH(double, seconds);
        QFETCH(bool, same);
        // A time late in the range, where single precision would lose the seconds.
        const double base = 48000.123456;
        QCOMPARE(RescanMerge::SameFileTime(base, base + seconds / 86400.0), same);
        // Both argument orders must agree, so the test is symmetric.
        QCOMPARE(RescanMerge::SameFileTime(base + seconds / 86400.0, base), same);
    }

    // A known file whose time changed: asked, and Yes writes the new time into row and record.
    void changedTimeIsAsked() {
        World w;
        base(w);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // 100000 s is more than a day back, outside every tolerance, so the time counts as
        // changed.
        QVERIFY(ScanFixtures::SetMTime(QFile::encodeName(w.lib("A/alpha.avi")), now - 100000));
        ScriptedDecider decider;
        decider.answers = {MessageAnswer::Yes};
        const RescanReport r = rescan(w, decider, scanLibrary(w));
        QCOMPARE(decider.asked.size(), 1);
        // The question names the file, shows the times after \r>:, and ends with \rupdate
        // database?.
        QVERIFY(decider.asked.first().startsWith("Date for file alpha.avi\r>: "));
        QVERIFY(decider.asked.first().endsWith("\rupdate database?"));
        QVERIFY(r.changed);
        // The expected time is read back from disk in days, the form the record and row use.
        const double expected = Paths::FileDateTime(w.lib("A/alpha.avi"));
        QVERIFY(RescanMerge::SameFileTime(w.record("A/alpha.avi")->DateM, expected));
        QSqlQuery q(w.db().connection());
        q.exec("SELECT File_Modified FROM video_files WHERE Filename = 'alpha.avi'");
        QVERIFY(q.next());
        QVERIFY(RescanMerge::SameFileTime(q.value(0).toDouble(), expected));
        // Nothing left to ask the second time.
        ScriptedDecider again;
        rescan(w, again, scanLibrary(w));
        QCOMPARE(again.asked, QStringList());
    }

    // Three copies of one video with three times: each Yes sets the later file to the
    // earliest time, and a pair already aligned is not asked again.
    void copiesTimes_data() {
        QTest::addColumn<QList<MessageAnswer>>("answers");
        QTest::addColumn<QString>("vobName");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QList<int>>("finalOffsets"); // seconds after the first time, per copy
        // All Yes: two questions bring every copy to t0. With no scripted answers, six questions
        // are asked and every time stays. No then Yes: five questions end at t0.
        QTest::newRow("all Yes") << QList<MessageAnswer>{MessageAnswer::Yes, MessageAnswer::Yes} << QString()
                                 << 2 << QList<int>{0, 0, 0};
        QTest::newRow("all No") << QList<MessageAnswer>{} << QString() << 6 << QList<int>{0, 100, 200};
        QTest::newRow("No, then Yes")
            << QList<MessageAnswer>{MessageAnswer::No, MessageAnswer::Yes, MessageAnswer::Yes,
                                    MessageAnswer::Yes, MessageAnswer::Yes}
            << QString() << 5 << QList<int>{0, 0, 0};
        // A .vob copy is never the first file of a pair.
        QTest::newRow("first copy is a .vob, all No")
            << QList<MessageAnswer>{} << QString("c1.VOB") << 4 << QList<int>{0, 100, 200};
    }
    void copiesTimes() {
        QFETCH(QList<MessageAnswer>, answers);
        QFETCH(QString, vobName);
        QFETCH(int, questions);
        QFETCH(QList<int>, finalOffsets);
        World w;
        QVERIFY(w.ok());
        // Three copies in three folders, the first possibly a .VOB.
        const QStringList names{vobName.isEmpty() ? "A/c1.avi" : "A/" + vobName, "B/c2.avi", "B/sub/c3.avi"};
        const qint64 t0 = 1'500'000'000; // an even second
        QVERIFY(w.writeVideo(names[0], 11, 3000));
        for (int i = 0; i < 3; ++i) {
            // Copies are made from the first file, so all three share one checksum.
            if (i > 0) QVERIFY(copy(w, names[0], names[i]));
            // Times t0, t0+100 and t0+200: 100 s apart, well outside the tolerance.
            QVERIFY(ScanFixtures::SetMTime(QFile::encodeName(w.lib(names[i])), t0 + 100 * i));
            QVERIFY(w.track(names[i]));
        }
        QVERIFY(w.load());
        ScriptedDecider decider;
        decider.answers = answers;
        const RescanReport r = rescan(w, decider, scanLibrary(w));
        QCOMPARE(r.outcome, RescanOutcome::Completed);
        QCOMPARE(decider.asked.size(), questions);
        for (const QString& q : decider.asked)
            QVERIFY(q.startsWith("These files have the same checksums but different timestamps\r\nfile1: "));
        if (!vobName.isEmpty())
            for (const QString& q : decider.asked)
                QVERIFY2(!q.section("\r\n", 1, 1).contains(".VOB"), qPrintable(q));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(QFileInfo(w.lib(names[i])).lastModified().toSecsSinceEpoch(), t0 + finalOffsets[i]);
        // Rows and records agree with the disk: the next rescan asks nothing about dates.
        if (answers.size() == questions) {
            ScriptedDecider again;
            rescan(w, again, scanLibrary(w));
            QCOMPARE(again.asked, QStringList());
        }
    }

    // Two records with one checksum and different sizes: told, both rows get their real
    // checksums, and the program is asked to end.
    void checksumSizeConflict() {
        World w;
        QVERIFY(w.ok());
        QVERIFY(w.writeVideo("A/one.avi", 21, 100));
        QVERIFY(w.writeVideo("A/two.avi", 22, 200));
        // Both rows get one made-up checksum but different sizes, written straight into the table
        // past every check.
        const QByteArray shared = LibraryFixtures::FakeChecksum(100, 5);
        LibraryFixtures::InsertFileRow(w.db(), "one.avi", w.lib("A/"), 100, shared);
        LibraryFixtures::InsertFileRow(w.db(), "two.avi", w.lib("A/"), 200, shared);
        QVERIFY(w.load());
        ScriptedDecider decider;
        const RescanReport r = rescan(w, decider, scanLibrary(w));
        // The merge recomputes both checksums, reports ChecksumsRepaired, and flags both the size
        // conflict and a request to end.
        QCOMPARE(r.outcome, RescanOutcome::ChecksumsRepaired);
        QVERIFY(r.sizeConflict && r.terminateRequested);
        QVERIFY(decider.told.first().startsWith(
            "FATAL ERROR: These files have the same checksums but different sizes"));
        QCOMPARE(decider.told.last(),
                 QString("Problems found and fixed in checksums. Program will not exit"));
        const auto rows = LibraryFixtures::Rows(w.db(), "video_files", {"Filename", "CheckSum"});
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0][1].toString().toLatin1(), ComputeVideoChecksum(w.lib("A/one.avi")));
        QCOMPARE(rows[1][1].toString().toLatin1(), ComputeVideoChecksum(w.lib("A/two.avi")));
    }

    // Rows that repeat a folder and name: one (the newest) goes per rescan; names that differ
    // in letter case are different files and stay.
    void duplicateRows() {
        World w;
        QVERIFY(w.ok());
        QVERIFY(w.writeVideo("A/dup.avi", 31, 1000));
        QVERIFY(w.writeVideo("A/DUP.avi", 32, 1000));
        // Three rows for dup.avi and one for DUP.avi: four rows in all.
        for (int i = 0; i < 3; ++i)
            QVERIFY(w.track("A/dup.avi"));
        QVERIFY(w.track("A/DUP.avi"));
        QVERIFY(w.load());
        ScriptedDecider decider;
        RescanReport r = rescan(w, decider, scanLibrary(w));
        // One duplicate per rescan: four rows become three, then two, and the third rescan deletes
        // nothing.
        QCOMPARE(r.duplicatesDeleted, 1);
        QVERIFY(decider.told.contains("Found duplicate video entry: \r\nPath:" + w.lib("A/") +
                                      "\r\nFilename: dup.avi"));
        QVERIFY(decider.told.contains("Deleting 1 duplicate entries"));
        // fileRows sorts upper case first, so DUP.avi comes before dup.avi.
        QCOMPARE(w.fileRows(), QStringList({"A/DUP.avi", "A/dup.avi", "A/dup.avi"}));
        r = rescan(w, decider, scanLibrary(w));
        QCOMPARE(r.duplicatesDeleted, 1);
        QCOMPARE(w.fileRows(), QStringList({"A/DUP.avi", "A/dup.avi"}));
        r = rescan(w, decider, scanLibrary(w));
        QCOMPARE(r.duplicatesDeleted, 0);
        QCOMPARE(w.fileRows(), QStringList({"A/DUP.avi", "A/dup.avi"}));
        QVERIFY(w.record("A/dup.avi") && w.record("A/DUP.avi"));
    }

    // A library that was not loaded is never rescanned.
    void refusedWhenReadOnly() {
        World w;
        base(w);
        QVERIFY(w.writeVideo("B/new.avi", 3, 3000));
        // The flag is set directly; no load has failed here.
        w.context.libraryReadOnly = true;
        ScriptedDecider decider;
        const RescanReport r = rescan(w, decider, scanLibrary(w));
        QCOMPARE(r.outcome, RescanOutcome::Refused);
        QCOMPARE(w.fileRows(), QStringList({"A/alpha.avi", "A/beta.avi"}));
        // The refusal is told exactly once, nothing is asked, and the new file in B gets no row.
        QCOMPARE(decider.told, QStringList{RescanMerge::ReadOnlyText()});
    }

    // A cancel during the merge stops it at the next file: what was merged stays, committed
    // and linked to its videos, the rest waits for the next rescan, which adds it once.
    void cancelDuringMerge() {
        World w;
        base(w);
        for (int i = 0; i < 5; ++i)
            QVERIFY(w.writeVideo(QString("B/new%1.avi").arg(i), 20 + i, 3000 + i));
        // Only B is scanned, so the merge sees just the five new files.
        const TFileTypeList found = ScanFolders({w.lib("B/")}, true, {}, {});
        QCOMPARE(found.size(), 5);
        std::atomic_bool cancel{false};
        ScriptedDecider decider;
        RescanHooks hooks;
        hooks.decider = &decider;
        hooks.cancel = &cancel;
        // The first progress text for a file sets the flag, so the merge stops before the next
        // file: one new file, three rows.
        hooks.progress = [&](const QString& text) {
            if (text.startsWith("Processing file ")) cancel = true;
        };
        RescanMerge merge(w.library, w.db(), w.context, hooks);
        const RescanReport r = merge.RescanLibrary(found);
        QCOMPARE(r.outcome, RescanOutcome::Cancelled);
        QCOMPARE(r.lvMaintenanceNew.size(), 1);
        QCOMPARE(w.fileRows().size(), 3);
        QStringList live;
        for (const auto& f : w.library.videoFilesAr())
            if (!f->FileName.isEmpty()) {
                live << w.relative(f->FullPath());
                // Every kept record must be linked to a video, so no half-merged file remains.
                QVERIFY2(w.library.GetVideoEntryOfFile(f.get()), qPrintable(f->FileName));
            }
        live.sort();
        QCOMPARE(live, w.fileRows());

        // The same scan result again: the file already added is known, the other four are added,
        // seven rows in all.
        const RescanReport second = rescan(w, decider, found);
        QCOMPARE(second.outcome, RescanOutcome::Completed);
        QCOMPARE(second.lvMaintenanceNew.size(), 4);
        QCOMPARE(w.fileRows().size(), 7);
    }

    // A database that fills up during the merge (a full disk): the report counts only the
    // new files whose rows are in the database, and the records are those rows.
    void fullDatabaseCountsOnlyWhatWasWritten() {
        World w;
        base(w);
        for (int i = 0; i < 40; ++i)
            QVERIFY(w.writeVideo(QString("B/fill%1.avi").arg(i, 2, 10, QChar('0')), 100 + i, 3000 + i));
        const TFileTypeList found = scanLibrary(w);
        QSqlQuery q(w.db().connection());
        QVERIFY(q.exec("PRAGMA page_count") && q.next());
        const int pages = q.value(0).toInt();
        // Six pages beyond the current count let a few inserts succeed before the database is
        // full.
        QVERIFY(q.exec(QString("PRAGMA max_page_count = %1").arg(pages + 6)));
        ScriptedDecider decider;
        const RescanReport r = rescan(w, decider, found);
        QCOMPARE(r.outcome, RescanOutcome::Failed);
        const QStringList rows = w.fileRows();
        // Fewer than the 42 rows (2 base + 40 new) proves the limit was actually reached.
        QVERIFY2(rows.size() < 42, "the database never filled up");
        // The report counts exactly the new rows that reached the database, which are all rows
        // minus the two base rows.
        QCOMPARE(r.lvMaintenanceNew.size(), rows.size() - 2);
        QStringList live;
        for (const auto& f : w.library.videoFilesAr())
            if (!f->FileName.isEmpty()) live << w.relative(f->FullPath());
        live.sort();
        QCOMPARE(live, rows);
    }

    // Overlapping library folders find a file twice: the second finding adds nothing.
    void fileFoundTwice() {
        World w;
        base(w);
        QVERIFY(w.writeVideo("B/new.avi", 3, 3000));
        TFileTypeList found = scanLibrary(w);
        // B is scanned twice, so B/new.avi appears twice in the list given to the merge.
        found += ScanFolders({w.lib("B/")}, true, {}, {});
        ScriptedDecider decider;
        const RescanReport r = rescan(w, decider, found);
        QCOMPARE(r.lvMaintenanceNew.size(), 1);
        QCOMPARE(w.fileRows(), QStringList({"A/alpha.avi", "A/beta.avi", "B/new.avi"}));
    }

    // The unprocessed files offered to the generation: existing, unmarked, in row order.
    void queueUnprocessed() {
        World w;
        QVERIFY(w.ok());
        QVERIFY(w.writeVideo("A/done.avi", 41));
        QVERIFY(w.writeVideo("A/todo.avi", 42));
        QVERIFY(w.writeVideo("A/locked.avi", 43));
        // The second argument marks the file processed (true) or not.
        QVERIFY(w.track("A/done.avi", true));
        QVERIFY(w.track("A/todo.avi", false));
        QVERIFY(w.track("A/locked.avi", false));
        // A row whose file does not exist on disk.
        LibraryFixtures::InsertFileRow(w.db(), "missing.avi", w.lib("A/"), 10,
                                       LibraryFixtures::FakeChecksum(10, 1));
        QString error;
        QVERIFY(w.db().SetLocked("locked.avi", true, &error));
        QStringList offered;
        const QStringList queued = QueueUnprocessedFiles(
            w.db(), [&](const QStringList& files) { offered = files; }, &error);
        QCOMPARE(offered, QStringList{w.lib("A/todo.avi")});
        QCOMPARE(queued, offered);
    }
};

QTEST_GUILESS_MAIN(RescanMergeTest)
#include "rescan_merge_test.moc"
