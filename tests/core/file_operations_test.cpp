// Renaming and removing video files: only the video's own file, frames, user frames, rows and
// records change; a rename never replaces a file; a removal the database refuses changes
// nothing; "remove dots"; the file-manager command.
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "library/FrameFiles.h"
#include "scan/FileOperations.h"
#include "support/MergeFixtures.h"
#include "util/TextFiles.h"

using MergeFixtures::ScriptedDecider;
using MergeFixtures::World;

namespace {

// Names that look like clip.avi: a second extension, other case, a prefix and a ";". Each row
// works on one of them and requires the other four unchanged, so any match by substring, prefix or
// case would show.
const QStringList kLookAlikes{"clip.avi", "clip.avi.mp4", "CLIP.AVI", "cl_clip.avi", "a;b.avi"};

// Returns an empty array for a missing file, so a comparison of contents also fails when a file is
// gone.
QByteArray content(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a video owns, as the tests compare it.
struct Owned {
    bool fileOnDisk = false;
    bool record = false;
    QStringList rows;       // video_files rows of the name (exact)
    QStringList frames;     // generated frames
    QStringList userFrames; // user-frame rows
    QStringList images;     // user-frame images
    bool processed = false;
    // The defaulted comparison covers every field, so a default Owned is a video of which nothing
    // is left: no file, record, row, frame, image or processed mark.
    bool operator==(const Owned&) const = default;
};

// Lists files in the snapshots and video marks folders that FrameFiles attributes to the video,
// comparing encoded names; sorted so the order does not depend on the directory listing.
QStringList userFrameImages(World& w, const QString& video) {
    QStringList out;
    for (const QString& folder : {w.context.snapshotsPath, w.context.videomarksPath})
        for (const QString& n : QDir(folder).entryList(QDir::Files))
            if (FrameFiles::IsFrameOfVideo(QFile::encodeName(n), QFile::encodeName(video))) out << n;
    out.sort();
    return out;
}

// Collects everything the video owns from disk, the in-memory library and the database, each
// looked up by the exact name.
Owned owned(World& w, const QString& video) {
    Owned o;
    o.fileOnDisk = QFileInfo::exists(w.lib("A/" + video));
    o.record = w.record("A/" + video) != nullptr;
    QSqlQuery q(w.db().connection());
    // COLLATE BINARY makes the name match byte-exact, so rows of CLIP.AVI are not counted for
    // clip.avi.
    q.prepare("SELECT Path || Filename FROM video_files WHERE Filename = ? COLLATE BINARY");
    q.addBindValue(video);
    q.exec();
    while (q.next())
        o.rows << w.relative(q.value(0).toString());
    o.frames = w.framesOf(video);
    for (const QString& row : w.snapshotRows())
        if (FrameFiles::IsFrameOfVideo(QFile::encodeName(row), QFile::encodeName(video))) o.userFrames << row;
    o.images = userFrameImages(w, video);
    o.processed = w.library.processedFilesSl().contains(video);
    return o;
}

// Lets QCOMPARE print both Owned values when they differ; QTest frees the string, so it is copied
// with qstrdup.
char* toString(const Owned& o) {
    return qstrdup(QString("file=%1 record=%2 rows=[%3] frames=[%4] userFrames=[%5] images=[%6] processed=%7")
                       .arg(o.fileOnDisk)
                       .arg(o.record)
                       .arg(o.rows.join(","), o.frames.join(","), o.userFrames.join(","), o.images.join(","))
                       .arg(o.processed)
                       .toUtf8());
}

} // namespace

// Each test builds its own World, a library folder with database and records, and a FileOperations
// whose decider returns scripted answers to questions and keeps what it was asked and told.
class FileOperationsTest : public QObject {
    Q_OBJECT

    // Five look-alike names in A/, each a different video with two frames, a snapshot and a
    // video mark, all processed.
    static void lookAlikes(World& w) {
        QVERIFY(w.ok());
        quint32 seed = 100;
        for (const QString& name : kLookAlikes) {
            QVERIFY(w.writeVideo("A/" + name, ++seed, 3000 + seed));
            QVERIFY(w.track("A/" + name));
            QVERIFY(!w.addFrame(name, 1).isEmpty());
            QVERIFY(!w.addFrame(name, 2).isEmpty());
            QVERIFY(!w.addUserFrame(name, 5, "S").isEmpty());
            QVERIFY(!w.addUserFrame(name, 6, "M").isEmpty());
        }
        // Loads the library only once all files, rows and frames exist.
        QVERIFY(w.load());
    }

    // The desktop's trash of this test: home and data folder are fresh temporary folders (on
    // the file system of the test's files, so the trash in the data folder is the one used);
    // the data folder is not made in advance.
    std::unique_ptr<QTemporaryDir> home_;
    // Trash paths as the freedesktop trash layout puts them under XDG_DATA_HOME: the file in
    // Trash/files and its record in Trash/info/<name>.trashinfo.
    QString trashed(const QString& name) const { return home_->path() + "/data/Trash/files/" + name; }
    QString trashInfo(const QString& name) const {
        return home_->path() + "/data/Trash/info/" + name + ".trashinfo";
    }

private slots:
    // Runs before every row, giving each its own HOME and XDG_DATA_HOME, so nothing trashed in one
    // row is seen in the next; data/ itself is not created here.
    void init() {
        home_ = std::make_unique<QTemporaryDir>();
        qputenv("HOME", home_->path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home_->path() + "/data").toLocal8Bit());
    }

    // Three operations on each of five names: fifteen rows.
    void lookAlikeOperations_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("target");
        for (const QString& op : {"rename", "remove", "remove from disk"})
            for (const QString& name : kLookAlikes)
                QTest::newRow(qPrintable(op + " " + name)) << op << name;
    }
    void lookAlikeOperations() {
        QFETCH(QString, operation);
        QFETCH(QString, target);
        World w;
        lookAlikes(w);
        // The setup's QVERIFYs return only from lookAlikes, so a failure there is caught here
        // before the test goes on with a broken world.
        if (QTest::currentTestFailed()) return;
        QHash<QString, Owned> before;
        for (const QString& name : kLookAlikes)
            before[name] = owned(w, name);
        // The target must start with two frames and two user frames, or the checks after the
        // operation would prove nothing.
        QCOMPARE(before[target].frames.size(), 2);
        QCOMPARE(before[target].userFrames.size(), 2);

        ScriptedDecider decider;
        decider.answers = {MessageAnswer::Yes};
        FileOperationHooks hooks;
        hooks.decider = &decider;
        FileOperations ops(w.library, w.db(), w.context, hooks);
        TVideoFile* file = w.record("A/" + target);
        QVERIFY(file);
        const QString newName = "renamed_" + target;
        if (operation == "rename") {
            // The new name is given with blanks around it; the checks below use it trimmed.
            QCOMPARE(ops.RenameVideo(file, "  " + newName + " "), FileOperations::RenameResult::Renamed);
            const Owned after = owned(w, newName);
            QVERIFY(after.fileOnDisk && after.record && after.processed);
            QCOMPARE(after.rows, QStringList{"A/" + newName});
            QCOMPARE(after.frames.size(), 2);
            QCOMPARE(after.userFrames.size(), 2);
            // Every user-frame row has its image, so the images were renamed along with the rows.
            QCOMPARE(after.images, after.userFrames);
            QCOMPARE(owned(w, target), Owned{});
            // The title becomes the new name without its last extension, e.g. renamed_clip.avi.mp4
            // gives renamed_clip.avi.
            QCOMPARE(w.record("A/" + newName)->VideoEntryIdx->Title, QFileInfo(newName).completeBaseName());
            const QStringList log =
                TextFiles::ReadFromFile_s_5x(FileOperations::RenameLogPath(w.context.settingsFolder), 10);
            // The rename log's newest line is "old | new".
            QCOMPARE(log.last(), target + " | " + newName);
        } else {
            const bool fromDisk = operation == "remove from disk";
            const QString path = w.lib("A/" + target);
            const QByteArray bytes = content(path);
            // RemoveFiles returns how many files it removed.
            QCOMPARE(ops.RemoveFiles({file}, fromDisk), 1);
            Owned expected;
            // After a removal nothing is owned, except the file itself when it was removed from
            // the library only.
            expected.fileOnDisk = !fromDisk;
            QCOMPARE(owned(w, target), expected);
            QVERIFY(file->FileName.isEmpty()); // the record stays, blanked
            // From the disk means into the trash, where the user can get it back; the data
            // folder did not exist yet, and the current folder is no trash.
            QCOMPARE(QFileInfo::exists(trashed(target)), fromDisk);
            // A trash under the current folder would have put the file in files/ there.
            QVERIFY(!QFileInfo::exists(QDir::current().filePath("files/" + target)));
            if (fromDisk) {
                QCOMPARE(content(trashed(target)), bytes);
                // The .trashinfo Path is percent-encoded, so it is decoded before the original
                // full path is looked for.
                QVERIFY(QUrl::fromPercentEncoding(content(trashInfo(target))).contains("Path=" + path));
                // Removing from disk asks with No as the default answer.
                QVERIFY(decider.askedDefaultNo);
            }
        }
        // Every other look-alike is exactly as it was.
        for (const QString& name : kLookAlikes)
            if (name != target) QCOMPARE(owned(w, name), before[name]);
    }

    // A rename onto a file that exists but is not in the library is refused; both stay.
    void renameOntoUntrackedFile() {
        World w;
        QVERIFY(w.ok());
        QVERIFY(w.writeVideo("A/clip.avi", 1));
        QVERIFY(w.writeVideo("A/other.avi", 2));
        QVERIFY(w.track("A/clip.avi"));
        QVERIFY(!w.addFrame("clip.avi", 1).isEmpty());
        QVERIFY(w.load());
        const QByteArray clip = content(w.lib("A/clip.avi"));
        const QByteArray other = content(w.lib("A/other.avi"));
        ScriptedDecider decider;
        decider.answers = {MessageAnswer::Yes};
        FileOperationHooks hooks;
        hooks.decider = &decider;
        FileOperations ops(w.library, w.db(), w.context, hooks);
        // other.avi is on disk but not tracked; the result is Failed, not Refused, and neither
        // file's bytes change.
        QCOMPARE(ops.RenameVideo(w.record("A/clip.avi"), "other.avi"), FileOperations::RenameResult::Failed);
        QCOMPARE(content(w.lib("A/clip.avi")), clip);
        QCOMPARE(content(w.lib("A/other.avi")), other);
        QCOMPARE(w.fileRows(), QStringList{"A/clip.avi"});
        QVERIFY(w.record("A/clip.avi"));
        QCOMPARE(w.framesOf("clip.avi").size(), 1);
        // The user is told the source path; no rename log is written for a rename that did not
        // happen.
        QVERIFY(decider.told.last().startsWith("Could not rename file \r" + w.lib("A/clip.avi")));
        QVERIFY(!QFileInfo::exists(FileOperations::RenameLogPath(w.context.settingsFolder)));
    }

    // Blank, root, dot and dot-dot names and names with a slash that would leave the folder or
    // enter another.
    void invalidNames_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
        QTest::newRow("slash") << "/";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("with a slash") << "sub/clip.avi";
        QTest::newRow("up and out") << "../clip.avi";
    }
    void invalidNames() {
        QFETCH(QString, name);
        World w;
        QVERIFY(w.ok());
        QVERIFY(w.writeVideo("A/clip.avi", 1));
        QVERIFY(w.track("A/clip.avi"));
        QVERIFY(w.load());
        ScriptedDecider decider;
        decider.answers = {MessageAnswer::Yes};
        FileOperationHooks hooks;
        hooks.decider = &decider;
        FileOperations ops(w.library, w.db(), w.context, hooks);
        // Each is Refused before any question is asked.
        QCOMPARE(ops.RenameVideo(w.record("A/clip.avi"), name), FileOperations::RenameResult::Refused);
        QCOMPARE(decider.asked, QStringList());
        QVERIFY(QFileInfo::exists(w.lib("A/clip.avi")));
        // The folder still holds only clip.avi, so nothing was created, moved or replaced, e.g. no
        // sub/ for "sub/clip.avi".
        QCOMPARE(QDir(w.lib("A")).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{"clip.avi"});
        QCOMPARE(w.fileRows(), QStringList{"A/clip.avi"});
    }

    // A name another video uses is refused before anything is asked; a declined question
    // changes nothing.
    void refusedAndDeclined() {
        World w;
        QVERIFY(w.ok());
        QVERIFY(w.writeVideo("A/clip.avi", 1));
        QVERIFY(w.writeVideo("B/taken.avi", 2));
        QVERIFY(w.track("A/clip.avi"));
        QVERIFY(w.track("B/taken.avi"));
        QVERIFY(w.load());
        // No answers are scripted: the refusal must come before any question.
        ScriptedDecider decider;
        FileOperationHooks hooks;
        hooks.decider = &decider;
        FileOperations ops(w.library, w.db(), w.context, hooks);
        // taken.avi lives in another folder and differs in case, yet the name counts as taken.
        QCOMPARE(ops.RenameVideo(w.record("A/clip.avi"), "TAKEN.avi"), FileOperations::RenameResult::Refused);
        QCOMPARE(decider.told.last(), QString("There is already a file named: TAKEN.avi in the database."));
        QCOMPARE(decider.asked, QStringList());
        decider.answers = {MessageAnswer::Cancel};
        // Cancel on the confirmation gives Declined, and the rows and file stay as they were.
        QCOMPARE(ops.RenameVideo(w.record("A/clip.avi"), "free.avi"), FileOperations::RenameResult::Declined);
        QCOMPARE(decider.asked.last(),
                 QString("Are you sure you want to rename file\rclip.avi\rto\rfree.avi"));
        QCOMPARE(w.fileRows(), QStringList({"A/clip.avi", "B/taken.avi"}));
        QVERIFY(QFileInfo::exists(w.lib("A/clip.avi")));
    }

    // The title changed is the renamed file's own video's, even when another video's title
    // looks the same; the current video's names follow.
    void titleOfOwnVideoAndCurrentNames() {
        World w;
        QVERIFY(w.ok());
        QVERIFY(w.writeVideo("A/clip.mkv", 1));
        QVERIFY(w.writeVideo("A/clip.avi", 2));
        QVERIFY(w.track("A/clip.mkv")); // video titled "clip", first in the list
        QVERIFY(w.track("A/clip.avi")); // video titled "clip" too
        QVERIFY(w.load());
        ScriptedDecider decider;
        decider.answers = {MessageAnswer::Yes};
        // Both the selected and the last loaded video point at the file being renamed; both must
        // follow it.
        CurrentVideoNames current{w.lib("A/clip.avi"), w.lib("A/clip.avi")};
        FileOperationHooks hooks;
        hooks.decider = &decider;
        hooks.current = &current;
        FileOperations ops(w.library, w.db(), w.context, hooks);
        QCOMPARE(ops.RenameVideo(w.record("A/clip.avi"), "fresh.avi"), FileOperations::RenameResult::Renamed);
        QCOMPARE(w.record("A/clip.mkv")->VideoEntryIdx->Title, QString("clip"));
        QCOMPARE(w.record("A/fresh.avi")->VideoEntryIdx->Title, QString("fresh"));
        QSqlQuery q(w.db().connection());
        // In the database too only one title changes: one stays "clip", the other becomes "fresh".
        q.exec("SELECT Title FROM video_details ORDER BY ID");
        QStringList titles;
        while (q.next())
            titles << q.value(0).toString();
        QCOMPARE(titles, QStringList({"clip", "fresh"}));
        QCOMPARE(current.selectedVideoFn, w.lib("A/fresh.avi"));
        QCOMPARE(current.lastLoadedVideoFn, w.lib("A/fresh.avi"));
    }

    // Removing one of two copies of a name keeps the frames; removing the last deletes them.
    void removedCopyKeepsFrames() {
        World w;
        QVERIFY(w.ok());
        QVERIFY(w.writeVideo("A/clip.avi", 1));
        QVERIFY(QDir().mkpath(w.lib("B")));
        // B/clip.avi is a byte copy, a second instance of the same name in another folder.
        QVERIFY(QFile::copy(w.lib("A/clip.avi"), w.lib("B/clip.avi")));
        QVERIFY(w.track("A/clip.avi"));
        QVERIFY(w.track("B/clip.avi"));
        QVERIFY(!w.addFrame("clip.avi", 1).isEmpty());
        QVERIFY(!w.addUserFrame("clip.avi", 2).isEmpty());
        QVERIFY(w.load());
        ScriptedDecider decider;
        // One Yes for each of the two removals.
        decider.answers = {MessageAnswer::Yes, MessageAnswer::Yes};
        FileOperationHooks hooks;
        hooks.decider = &decider;
        FileOperations ops(w.library, w.db(), w.context, hooks);
        QVERIFY(ops.RemoveFiles({w.record("A/clip.avi")}, false));
        // The first removal reports that other instances remain and keeps the shared frames,
        // snapshot row and processed mark.
        QVERIFY(decider.told.contains("There are more instances of this file in the library."));
        QCOMPARE(w.framesOf("clip.avi").size(), 1);
        QCOMPARE(w.snapshotRows().size(), 1);
        QVERIFY(w.library.processedFilesSl().contains("clip.avi"));
        QCOMPARE(w.fileRows(), QStringList{"B/clip.avi"});
        // Removing the last instance also deletes its frames, user frames and processed mark.
        QVERIFY(ops.RemoveFiles({w.record("B/clip.avi")}, false));
        QCOMPARE(w.framesOf("clip.avi"), QStringList());
        QCOMPARE(w.snapshotRows(), QStringList());
        QVERIFY(!w.library.processedFilesSl().contains("clip.avi"));
        QCOMPARE(w.fileRows(), QStringList());
    }

    // A removal whose row delete the database refuses (another connection holds the write
    // lock) keeps everything: row, record, processed mark, frames and, for "and Disk", the file.
    void removeWhenDeleteFails_data() {
        QTest::addColumn<bool>("fromDisk");
        QTest::newRow("library") << false;
        QTest::newRow("library and disk") << true;
    }
    void removeWhenDeleteFails() {
        QFETCH(bool, fromDisk);
        World w;
        QVERIFY(w.ok());
        QVERIFY(w.writeVideo("A/clip.avi", 1));
        QVERIFY(w.track("A/clip.avi"));
        QVERIFY(!w.addFrame("clip.avi", 1).isEmpty());
        QVERIFY(!w.addUserFrame("clip.avi", 2).isEmpty());
        QVERIFY(w.load());
        const Owned before = owned(w, "clip.avi");
        TVideoFile* file = w.record("A/clip.avi");
        QVERIFY(file);
        const TVideoEntry* video = file->VideoEntryIdx;
        QVERIFY(video);

        // A second connection to the same file; BEGIN IMMEDIATE takes SQLite's write lock at once,
        // so the delete through w.db() is refused as busy.
        LibraryDatabase locker(w.db().filePath());
        QVERIFY(locker.Open());
        QSqlQuery lock(locker.connection());
        QVERIFY(lock.exec("BEGIN IMMEDIATE"));
        // Fail at once rather than after the busy timeout.
        QVERIFY(QSqlQuery(w.db().connection()).exec("PRAGMA busy_timeout=0"));

        ScriptedDecider decider;
        decider.answers = {MessageAnswer::Yes};
        FileOperationHooks hooks;
        hooks.decider = &decider;
        int refreshes = 0;
        // Counts view refreshes, which must stay at zero after a removal that failed.
        hooks.refreshView = [&] { ++refreshes; };
        FileOperations ops(w.library, w.db(), w.context, hooks);
        // Returns 0: no file was removed.
        QCOMPARE(ops.RemoveFiles({file}, fromDisk), 0);
        QCOMPARE(decider.told.size(), 1); // the database's error
        QVERIFY(!decider.told.first().isEmpty());
        QCOMPARE(refreshes, 0);
        // The in-memory record is untouched: same object, name, checksum, video link, place in the
        // video's file list and lookup by name.
        QCOMPARE(w.record("A/clip.avi"), file);
        QCOMPARE(file->FileName, QString("clip.avi"));
        QVERIFY(!file->ChecksumK.isEmpty());
        QCOMPARE(file->VideoEntryIdx, video);
        QVERIFY(video->VideoFilesAr.contains(file));
        QCOMPARE(w.library.FindVideoFileByName("clip.avi"), file);
        // The lock is released before the database state is compared through w.db().
        QVERIFY(QSqlQuery(locker.connection()).exec("ROLLBACK"));
        QCOMPARE(owned(w, "clip.avi"), before);

        // Once the lock is gone the same removal goes through.
        decider.answers = {MessageAnswer::Yes};
        // With the lock released the removal succeeds, leaving only the file when it stayed on
        // disk.
        QCOMPARE(ops.RemoveFiles({file}, fromDisk), 1);
        Owned expected;
        expected.fileOnDisk = !fromDisk;
        QCOMPARE(owned(w, "clip.avi"), expected);
    }

    // Two rows of one folder and name (a duplicate row): removing one record deletes its own
    // row only; the other record and its row stay.
    void removeOneOfDuplicateRows_data() {
        // Which of the two records is removed, so a delete that always hits the first row would
        // fail one row.
        QTest::addColumn<int>("which");
        QTest::newRow("first row") << 0;
        QTest::newRow("second row") << 1;
    }
    void removeOneOfDuplicateRows() {
        QFETCH(int, which);
        World w;
        QVERIFY(w.ok());
        QVERIFY(w.writeVideo("A/clip.avi", 1));
        QVERIFY(w.track("A/clip.avi"));
        // Tracking the same path twice gives two rows of one folder and name.
        QVERIFY(w.track("A/clip.avi"));
        QVERIFY(w.load());
        QList<TVideoFile*> records;
        for (const auto& f : w.library.videoFilesAr())
            if (f->FileName == "clip.avi") records << f.get();
        QCOMPARE(records.size(), 2);
        // Distinct non-zero IDs are what lets a delete hit exactly one of the rows.
        QVERIFY(records[0]->Id != 0 && records[1]->Id != 0 && records[0]->Id != records[1]->Id);
        TVideoFile* removed = records[which];
        TVideoFile* kept = records[1 - which];
        const qint64 keptId = kept->Id;

        ScriptedDecider decider;
        decider.answers = {MessageAnswer::Yes};
        FileOperationHooks hooks;
        hooks.decider = &decider;
        FileOperations ops(w.library, w.db(), w.context, hooks);
        QCOMPARE(ops.RemoveFiles({removed}, false), 1);
        QVERIFY(removed->FileName.isEmpty());
        QCOMPARE(kept->FileName, QString("clip.avi"));
        QCOMPARE(w.record("A/clip.avi"), kept);
        QSqlQuery q(w.db().connection());
        QVERIFY(q.exec("SELECT ID FROM video_files"));
        QList<qint64> ids;
        while (q.next())
            ids << q.value(0).toLongLong();
        // Only the kept record's ID is left, so the delete went by ID, not by folder and name.
        QCOMPARE(ids, QList<qint64>{keptId});
        QVERIFY(QFileInfo::exists(w.lib("A/clip.avi")));
        // The file and its processed mark stay, as another record still has the name.
        QVERIFY(w.library.processedFilesSl().contains("clip.avi"));
    }

    // Dots and underscores between words become single blanks; the extension's dot, "feat."
    // (lowered from "FEAT.") and ".com" keep theirs, e.g. "a__.._b.avi" gives "a b.avi".
    void removeDots_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("example") << "Artist_-_Song.feat.Guest.avi"
                                 << "Artist - Song feat.Guest.avi";
        QTest::newRow("movie") << "My.Movie_2010.feat.X.avi"
                               << "My Movie 2010 feat.X.avi";
        QTest::newRow("upper FEAT.") << "A.FEAT.B.mkv"
                                     << "A feat.B.mkv";
        QTest::newRow(".com kept") << "site.com_clip.mp4"
                                   << "site.com clip.mp4";
        QTest::newRow("no extension") << "plain_name"
                                      << "plain name";
        QTest::newRow("runs of blanks") << "a__.._b.avi"
                                        << "a b.avi";
    }
    void removeDots() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(FileOperations::RemoveDots(in), out);
    }

    void locateCommand() {
        QTemporaryDir dir;
        const QString file = dir.path() + "/a,b [1].avi";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // With no file manager set, a dbus-send call to the desktop's ShowItems method; the item
        // is the argument before last.
        FileManager::Command c = FileManager::LocateCommand(file, QString());
        QCOMPARE(c.program, QString("dbus-send"));
        QVERIFY(c.arguments.contains("org.freedesktop.FileManager1.ShowItems"));
        const QString item = c.arguments.at(c.arguments.size() - 2);
        // "array:string:" is 13 characters; the URL after it must hold no comma, which dbus-send
        // would read as a separator between array items, and it must map back to the file.
        QVERIFY2(item.startsWith("array:string:file://") && !item.mid(13).contains(','), qPrintable(item));
        QCOMPARE(QUrl(item.mid(13)).toLocalFile(), file);
        // With a file manager set, quotes around the path are dropped and the path is its only
        // argument.
        c = FileManager::LocateCommand('"' + file + '"', "/opt/fm");
        QCOMPARE(c.program, QString("/opt/fm"));
        QCOMPARE(c.arguments, QStringList{file});
        QVERIFY(QDir().mkpath(dir.path() + "/sub dir"));
        c = FileManager::LocateCommand(dir.path() + "/sub dir", "/opt/fm");
        // A folder is passed as its parent with a trailing slash plus /select= and the folder's
        // name.
        QCOMPARE(c.arguments, QStringList({dir.path() + "/", "/select=sub dir"}));
        // A missing file gives no program.
        QCOMPARE(FileManager::LocateCommand(dir.path() + "/missing.avi", QString()).program, QString());
    }
};

QTEST_GUILESS_MAIN(FileOperationsTest)
#include "file_operations_test.moc"
