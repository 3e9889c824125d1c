/*
 * Finds and mends the places where the in-memory library, its database rows and the files on disk
 * disagree: orphan frames, videos without frames, stale processed entries, records of deleted
 * videos, user-frame rows whose image is gone, and checksums in an older form. Finders that may
 * run on a worker take FileSnapshot copies from SnapshotFiles. Mending functions take the finders'
 * lists back, check each item again, and reach live records through RecordOf. Folder walks read
 * raw bytes from opendir/readdir and convert with Paths::EncodeName/DecodeName, so names that are
 * not UTF-8 survive. CleanDeletedVideos, DeleteOrphanSnapshots and RepairChecksums run their
 * statements in one transaction that is rolled back on the first failure.
 */
#include "scan/Maintenance.h"

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "library/FrameFiles.h"
#include "library/FrameIndex.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "util/Paths.h"

Q_LOGGING_CATEGORY(lcMaintenance, "lumivault.scan.maintenance")

namespace Maintenance {

namespace {

// The error pointer is optional; with null the caller gets only the return value.
void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

// lstat does not follow links, so a link counts as existing even when its target is gone.
bool lstatPath(const QByteArray& path, struct stat* st) {
    return ::lstat(path.constData(), st) == 0;
}

// True for any kind of entry, a dangling link included, since it uses lstatPath.
bool existsNative(const QString& path) {
    struct stat st;
    return lstatPath(Paths::EncodeName(path), &st);
}

// The records' file names as the frame files spell them (FrameFiles encodes video names with
// QFile::encodeName), for the ownership rule. Paths of files on disk go through
// Paths::EncodeName / DecodeName, which keep names that are not UTF-8.
QSet<QByteArray> encodedNames(const QList<FileSnapshot>& files) {
    QSet<QByteArray> names;
    names.reserve(files.size());
    for (const FileSnapshot& f : files)
        names.insert(QFile::encodeName(f.fileName));
    return names;
}

// Depth-first walk over the folder's bytes; readdir's type spares a stat per name.
struct Walker {
    // Held by reference, so a Walker must not outlive the WalkFrameFiles call that builds it.
    const std::function<void(const QByteArray&, const QByteArray&, const QByteArray&)>& onFrame;
    const Progress& progress;
    // Counts regular files only, frames or not; this is the number WalkFrameFiles returns.
    qint64 seen = 0;
    // Scratch buffer that FrameOwner refills for each name; onFrame gets it by reference and must
    // copy it to keep it.
    QByteArray owner;

    // folder must end in "/", because entry names are appended to it directly.
    void walk(const QByteArray& folder) {
        // Cancel is checked once per folder, so a large folder is finished before the walk stops.
        if (progress.cancelled()) return;
        DIR* dir = ::opendir(folder.constData());
        // A folder that cannot be opened is skipped without an error.
        if (!dir) return;
        QList<QByteArray> subfolders;
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            // Only "." and ".." are skipped; other names starting with a dot are walked like any
            // other.
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            unsigned char type = entry->d_type;
            const QByteArray nameBytes(name);
            // Some file systems report no type; lstat supplies it, and anything that is neither a
            // folder nor a regular file is treated as a link and dropped below.
            if (type == DT_UNKNOWN) {
                struct stat st;
                // An entry that vanished between readdir and lstat is passed over.
                if (!lstatPath(folder + nameBytes, &st)) continue;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
            }
            if (type == DT_DIR) {
                subfolders << folder + nameBytes + '/';
                continue;
            }
            if (type != DT_REG) continue;
            // Reports on every 4096th regular file: seen = 4096 gives 4096 & 4095 = 0.
            if ((++seen & 4095) == 0 && progress.report) progress.report(seen, Paths::DecodeName(folder));
            // The match is case-sensitive, so ".PNG" names are never frames.
            if (nameBytes.size() < 4 || !nameBytes.endsWith(".png")) continue;
            if (FrameFiles::FrameOwner(nameBytes, &owner)) onFrame(folder, nameBytes, owner);
        }
        ::closedir(dir);
        // Sub-folders are walked only after closedir, so at most one directory handle is open at
        // any depth.
        for (const QByteArray& sub : std::as_const(subfolders))
            walk(sub);
    }
};

// Folded record names in order, for the proposal's prefix search.
struct NameEntry {
    // Library::FoldName of name; the sort and the prefix search compare on this.
    QString folded;
    // Index in the snapshot list, so a higher value means later in library order.
    qsizetype order;
    QString name;
};

} // namespace

// Accepts a path with or without its trailing "/"; an empty path yields the bare file name.
QString FileSnapshot::fullPath() const {
    if (path.isEmpty() || path.endsWith(u'/')) return path + fileName;
    return path + u'/' + fileName;
}

// Records with an empty file name are left out, so the list can be shorter than videoFilesAr.
QList<FileSnapshot> SnapshotFiles(const Library& library) {
    QList<FileSnapshot> out;
    out.reserve(qsizetype(library.videoFilesAr().size()));
    for (const auto& file : library.videoFilesAr())
        if (!file->FileName.isEmpty()) out.append({file->ListIndex, file->Id, file->FileName, file->Path});
    return out;
}

TVideoFile* RecordOf(const Library& library, const FileSnapshot& snapshot) {
    const auto& files = library.videoFilesAr();
    // listIndex is used as a position in videoFilesAr; a snapshot taken before records were
    // removed can point past the end.
    if (snapshot.listIndex < 0 || size_t(snapshot.listIndex) >= files.size()) return nullptr;
    TVideoFile* file = files[size_t(snapshot.listIndex)].get();
    // The slot may now hold another record, so name and path must still match the snapshot
    // exactly.
    if (file->FileName != snapshot.fileName || file->Path != snapshot.path) return nullptr;
    return file;
}

// ---- locked files -------------------------------------------------------------------------

bool LockedFiles(LibraryDatabase& db, bool cannotOpen, QList<TFileWithErrorStatus>* out, QString* error) {
    QList<TFileWithErrorStatus> rows;
    // *out is cleared only after the load succeeds; on failure it keeps its old contents.
    if (!db.LoadFilesWithErrorStatus(&rows, error)) return false;
    out->clear();
    for (const TFileWithErrorStatus& row : std::as_const(rows))
        if (cannotOpen ? row.CannotOpen : row.Locked) out->append(row);
    return true;
}

UnlockResult UnlockFile(LibraryDatabase& db, const QString& fullPath, QString* error) {
    // QFileInfo follows links, so a link to an existing file counts as present.
    if (!QFileInfo(fullPath).isFile()) {
        setError(error, OfflineText());
        return UnlockResult::Offline;
    }
    // The flags are set by file name, so every row carrying that name is affected, whatever its
    // folder.
    const QString name = Library::FileNamePart(fullPath);
    // SetCannotOpen runs only when SetLocked succeeded.
    if (!db.SetLocked(name, false, error) || !db.SetCannotOpen(name, false, error))
        return UnlockResult::Failed;
    return UnlockResult::Unlocked;
}

// ---- frame files --------------------------------------------------------------------------

qint64
WalkFrameFiles(const QString& folder,
               const std::function<void(const QByteArray&, const QByteArray&, const QByteArray&)>& onFrame,
               const Progress& progress) {
    QByteArray root = Paths::EncodeName(folder);
    // An empty encoded folder returns 0 without walking, so no relative walk from the working
    // directory happens.
    if (root.isEmpty()) return 0;
    // Walker::walk appends names directly, so the root needs its slash.
    if (!root.endsWith('/')) root += '/';
    Walker walker{onFrame, progress, 0, {}};
    walker.walk(root);
    return walker.seen;
}

QString OrphanFrame::line() const {
    // ">>" is the separator that FromLine splits on.
    return proposal.isEmpty() ? path : path + QStringLiteral(">>") + proposal;
}

bool OrphanFrame::FromLine(const QString& line, OrphanFrame* out) {
    // Only the first ">>" splits, so a path that itself contains ">>" is cut there.
    const qsizetype cut = line.indexOf(QStringLiteral(">>"));
    out->path = (cut < 0 ? line : line.left(cut)).trimmed();
    out->proposal = cut < 0 ? QString() : line.mid(cut + 2).trimmed();
    return !out->path.isEmpty();
}

QList<OrphanFrame> FindOrphanFrames(const QList<FileSnapshot>& files, const QString& folder,
                                    const Progress& progress) {
    // Byte spellings, compared against the owners that FrameOwner reads from frame names.
    const QSet<QByteArray> owners = encodedNames(files);
    std::vector<NameEntry> sorted;
    sorted.reserve(size_t(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i)
        sorted.push_back({Library::FoldName(files[i].fileName), i, files[i].fileName});
    // Sorting by folded name makes every name with a given prefix one contiguous run, found below
    // with lower_bound.
    std::sort(sorted.begin(), sorted.end(),
              [](const NameEntry& a, const NameEntry& b) { return a.folded < b.folded; });

    QList<OrphanFrame> out;
    WalkFrameFiles(
        folder,
        [&](const QByteArray& dir, const QByteArray& name, const QByteArray& owner) {
            // A frame whose owner is a record's file name is not an orphan.
            if (owners.contains(owner)) return;
            OrphanFrame orphan;
            orphan.path = Paths::DecodeName(dir + name);
            // The record whose name is the frame's video name plus an extension (the frames of
            // old versions lacked it); of several, the last in library order.
            const QString stem = Library::FoldName(QFile::decodeName(owner)) + u'.';
            // lower_bound lands on the first folded name not below stem; the loop then walks the
            // run of names that start with it.
            auto it = std::lower_bound(sorted.begin(), sorted.end(), stem,
                                       [](const NameEntry& e, const QString& key) { return e.folded < key; });
            const NameEntry* best = nullptr;
            for (; it != sorted.end() && it->folded.startsWith(stem); ++it) {
                const QStringView extension = QStringView(it->folded).mid(stem.size());
                // The rest must be one plain extension: "clip.avi" passes, while "clip.avi.mp4" (a
                // dot) and "clip." (empty) are skipped.
                if (extension.isEmpty() || extension.contains(u'.') || extension.contains(u'_')) continue;
                // Of several matches the highest order wins: entries at orders 3 and 7 give the
                // one at 7.
                if (!best || it->order > best->order) best = &*it;
            }
            if (best)
                orphan.proposal = Paths::DecodeName(QFile::encodeName(best->name) + name.mid(owner.size()));
            out.append(orphan);
        },
        progress);
    return out;
}

FixReport FixOrphanFrames(const QList<OrphanFrame>& frames, const QList<FileSnapshot>& files) {
    const QSet<QByteArray> owners = encodedNames(files);
    FixReport report;
    for (const OrphanFrame& frame : frames) {
        // Frames without a proposal are passed over without a line in skipped.
        if (frame.proposal.isEmpty()) continue;
        const auto skip = [&](const QString& why) {
            report.skipped << frame.path + QStringLiteral(": ") + why;
        };
        const QByteArray oldPath = Paths::EncodeName(frame.path);
        // With no "/" in the path, slash is -1, so oldName is the whole path and the target has no
        // folder part.
        const qsizetype slash = oldPath.lastIndexOf('/');
        const QByteArray oldName = oldPath.mid(slash + 1);
        const QByteArray newName = Paths::EncodeName(frame.proposal);
        QByteArray oldOwner, newOwner;
        struct stat st;
        // lstat, so a link in place of the frame is reported as not a file.
        if (!lstatPath(oldPath, &st) || !S_ISREG(st.st_mode)) {
            skip(QStringLiteral("not a file"));
            continue;
        }
        // Checked again because a record of the owner's name may have appeared since the list was
        // made.
        if (!FrameFiles::FrameOwner(oldName, &oldOwner) || owners.contains(oldOwner)) {
            skip(QStringLiteral("not an orphan frame"));
            continue;
        }
        // A "/" would move the frame to another folder; the new owner must be a listed record's
        // exact name.
        if (newName.contains('/') || !FrameFiles::FrameOwner(newName, &newOwner) ||
            !owners.contains(newOwner)) {
            skip(QStringLiteral("the new name is not a frame of a library file"));
            continue;
        }
        const QByteArray target = oldPath.left(slash + 1) + newName;
        // Any existing entry at the target, a dangling link included, blocks the rename.
        if (lstatPath(target, &st)) {
            skip(QStringLiteral("a file of the new name exists"));
            continue;
        }
        if (!Paths::RenameFileEnsure(frame.path, Paths::DecodeName(target))) {
            skip(QStringLiteral("could not be renamed"));
            continue;
        }
        // The frame index is told only after the rename succeeded.
        FrameIndex::Shared().NoteFrameMoved(oldPath, target);
        ++report.renamed;
        report.renamedPaths << frame.path;
    }
    return report;
}

QList<FileSnapshot> FindVideosWithoutFrames(const QList<FileSnapshot>& files, const QString& framesPath,
                                            const Progress& progress) {
    // One walk gathers the owners; then one look-up per record.
    QSet<QByteArray> withFrames;
    WalkFrameFiles(
        framesPath,
        [&withFrames](const QByteArray&, const QByteArray&, const QByteArray& owner) {
            if (!withFrames.contains(owner)) withFrames.insert(owner);
        },
        progress);
    QList<FileSnapshot> out;
    // A cancelled walk leaves withFrames incomplete, so nothing is listed rather than a list with
    // wrong entries.
    if (progress.cancelled()) return out;
    for (const FileSnapshot& f : files) {
        if (withFrames.contains(QFile::encodeName(f.fileName))) continue;
        struct stat st;
        // stat follows links; a missing file or one with size 0 is not listed.
        if (::stat(Paths::EncodeName(f.fullPath()).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_size > 0)
            out.append(f);
    }
    return out;
}

// ---- processed list -----------------------------------------------------------------------

QStringList FindOrphanProcessed(const Library& library) {
    QStringList out;
    for (const QString& entry : library.processedFilesSl())
        if (!library.FindVideoFileByName(entry)) out << Library::FoldName(entry);
    return out;
}

int CleanOrphanProcessed(Library& library, LibraryDatabase& db, const QStringList& lines, QString* error) {
    int cleaned = 0;
    for (const QString& line : lines) {
        const QString folded = Library::FoldName(line.trimmed());
        // A line that now matches a record, or that contains "/", is left alone.
        if (folded.isEmpty() || folded.contains(u'/') || library.FindVideoFileByName(folded)) continue;
        const QStringList& entries = library.processedFilesSl();
        // A linear search per line; the first entry that folds to the line is the one cleaned.
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [&folded](const QString& e) { return Library::FoldName(e) == folded; });
        if (it == entries.end()) continue;
        // Copied because RemoveProcessedNameExact changes the list that it points into.
        const QString entry = *it;
        // Stops at the first database failure; entries cleaned before it stay cleaned, and their
        // count is returned.
        if (!db.SetProcessed(entry, false, error)) return cleaned;
        library.RemoveProcessedNameExact(entry);
        ++cleaned;
    }
    return cleaned;
}

// ---- deleted files ------------------------------------------------------------------------

namespace {

bool statDir(const QByteArray& path, struct stat* st) {
    // stat follows links, so a link to a folder counts as a folder.
    return ::stat(path.constData(), st) == 0 && S_ISDIR(st->st_mode);
}

bool emptyFolder(const QByteArray& path) {
    DIR* dir = ::opendir(path.constData());
    // A folder that cannot be opened counts as not empty.
    if (!dir) return false;
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        const char* n = entry->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        empty = false;
        break;
    }
    ::closedir(dir);
    return empty;
}

// Example: "/a/b/" searches back from index 3, finds the "/" at index 2 and gives "/a/".
QByteArray parentOf(const QByteArray& folder) {
    // folder ends in "/"; "/" has no parent.
    const qsizetype cut = folder.lastIndexOf('/', folder.size() - 2);
    return cut < 0 ? QByteArray() : folder.left(cut + 1);
}

bool volumePresent(const FileSnapshot& file, const QList<QByteArray>& roots) {
    QByteArray folder = Paths::EncodeName(file.path);
    if (!folder.endsWith('/')) folder += '/';
    QByteArray root;
    for (const QByteArray& r : roots)
        if (folder.startsWith(r) && r.size() > root.size()) root = r;
    struct stat st;
    if (root.isEmpty()) return statDir(folder, &st);
    struct stat rootSt;
    // With the root itself gone, the volume counts as absent and the file is not listed.
    if (!statDir(root, &rootSt)) return false;
    QByteArray nearest = folder;
    // Climbs towards the root until an existing folder is found.
    while (nearest.size() > root.size() && !statDir(nearest, &st))
        nearest = parentOf(nearest);
    // When no folder below the root exists, the root itself stands in, with the stat already taken
    // of it.
    if (nearest.size() <= root.size()) {
        nearest = root;
        st = rootSt;
    }
    // A nearest folder on another device than the root means that something else is mounted there.
    if (st.st_dev != rootSt.st_dev) return false;
    // When only an ancestor exists, it must not be empty; an empty one is taken to be a mount
    // point with its disk away.
    return nearest == folder || !emptyFolder(nearest);
}

} // namespace

QList<FileSnapshot> FindDeletedVideos(const QList<FileSnapshot>& files, const QStringList& libraryRoots,
                                      const Progress& progress) {
    QList<QByteArray> roots;
    for (const QString& r : libraryRoots) {
        QByteArray bytes = Paths::EncodeName(r);
        // Roots that encode to nothing are dropped, so they match no file.
        if (bytes.isEmpty()) continue;
        if (!bytes.endsWith('/')) bytes += '/';
        roots << bytes;
    }
    QList<FileSnapshot> out;
    qint64 done = 0;
    for (const FileSnapshot& f : files) {
        if (progress.cancelled()) break;
        // Reports every 1024 files, with the current file's name.
        if ((++done & 1023) == 0 && progress.report) progress.report(done, f.fileName);
        if (existsNative(f.fullPath())) continue;
        if (volumePresent(f, roots)) out.append(f);
    }
    return out;
}

int CleanDeletedVideos(Library& library, LibraryDatabase& db, const QList<FileSnapshot>& listed,
                       QString* error) {
    std::vector<TVideoFile*> records;
    for (const FileSnapshot& f : listed) {
        TVideoFile* file = RecordOf(library, f);
        // Only records that are still live and whose file is still missing are removed.
        if (file && !existsNative(file->FullPath())) records.push_back(file);
    }
    // With nothing to remove, no transaction is started and 0 is returned.
    if (records.empty()) return 0;
    QSqlDatabase connection = db.connection();
    if (!connection.transaction()) {
        setError(error, QStringLiteral("Could not start a transaction"));
        return -1;
    }
    for (TVideoFile* file : records) {
        // A record with Id 0 is matched by path and name; the Filename comparison repeated with
        // COLLATE BINARY requires a byte-exact name, whatever the column's own collation.
        const bool ok =
            file->Id != 0
                ? db.Exec(QStringLiteral("DELETE FROM video_files WHERE ID = ?"), {file->Id}, nullptr, error)
                : db.Exec(QStringLiteral(
                              "DELETE FROM video_files WHERE Path = ? AND Filename = ? AND Filename = ? "
                              "COLLATE BINARY"),
                          {file->Path, file->FileName, file->FileName}, nullptr, error);
        if (!ok) {
            // Rolling back undoes the earlier deletes; no record in memory has been touched yet.
            connection.rollback();
            return -1;
        }
    }
    if (!connection.commit()) {
        setError(error, QStringLiteral("Could not write the database"));
        connection.rollback();
        return -1;
    }
    // Records leave memory only after the commit, so a failed write leaves the library and the
    // rows in agreement.
    for (TVideoFile* file : records) {
        // Copied before RemoveVideoFile, which may destroy the record.
        const QString name = file->FileName;
        library.RemoveVideoFile(file);
        // The processed entry goes only when no other record shares the name.
        if (!library.FindVideoFileByName(name)) library.RemoveProcessedNameExact(name);
    }
    return int(records.size());
}

// ---- user frames --------------------------------------------------------------------------

namespace {

bool readableFolder(const QString& folder, QString* error) {
    const QByteArray bytes = Paths::EncodeName(folder);
    // An empty encoded path counts as unreadable.
    DIR* dir = bytes.isEmpty() ? nullptr : ::opendir(bytes.constData());
    if (!dir) {
        setError(error,
                 QStringLiteral("The folder ") + folder +
                     QStringLiteral(" is missing or cannot be read; nothing was looked at or deleted."));
        return false;
    }
    ::closedir(dir);
    return true;
}

bool imageMissing(const QString& name, const QString& snapshotsPath, const QString& videomarksPath) {
    // A row with an empty name is never counted as missing, so it is never listed or deleted.
    if (name.isEmpty()) return false;
    // A name with a folder in it cannot be one of ours; it is looked up as it stands.
    return !existsNative(Paths::IncludeSlash(snapshotsPath) + name) &&
           !existsNative(Paths::IncludeSlash(videomarksPath) + name);
}

} // namespace

bool FindOrphanSnapshots(LibraryDatabase& db, const QString& snapshotsPath, const QString& videomarksPath,
                         QList<SnapshotRow>* out, QString* error) {
    out->clear();
    // Refuses before querying; with a folder unreadable, every row would look orphaned.
    if (!readableFolder(snapshotsPath, error) || !readableFolder(videomarksPath, error)) return false;
    QSqlQuery query(db.connection());
    if (!db.Select(query, QStringLiteral("SELECT ID, filename FROM video_snapshots ORDER BY ID"), {}, error))
        return false;
    while (query.next()) {
        const QString name = query.value(1).toString();
        if (imageMissing(name, snapshotsPath, videomarksPath))
            out->append({query.value(0).toLongLong(), name});
    }
    return true;
}

int DeleteOrphanSnapshots(LibraryDatabase& db, const QString& snapshotsPath, const QString& videomarksPath,
                          const QList<SnapshotRow>& rows, QString* error) {
    // The folders are checked again, because they may have gone since the rows were listed.
    if (!readableFolder(snapshotsPath, error) || !readableFolder(videomarksPath, error)) return -1;
    QSqlDatabase connection = db.connection();
    if (!connection.transaction()) {
        setError(error, QStringLiteral("Could not start a transaction"));
        return -1;
    }
    int deleted = 0;
    for (const SnapshotRow& row : rows) {
        // The row must still be the one listed, and its image still missing.
        if (!imageMissing(row.fileName, snapshotsPath, videomarksPath)) continue;
        int affected = 0;
        // Matching by ID and the exact file name means that a row reused under another name is not
        // deleted; it then affects 0 rows.
        if (!db.Exec(
                QStringLiteral("DELETE FROM video_snapshots WHERE ID = ? AND filename = ? COLLATE BINARY"),
                {row.id, row.fileName}, &affected, error)) {
            connection.rollback();
            return -1;
        }
        // Counts the rows actually deleted, not the rows listed.
        deleted += affected;
    }
    if (!connection.commit()) {
        setError(error, QStringLiteral("Could not write the database"));
        connection.rollback();
        return -1;
    }
    return deleted;
}

// ---- names and checksums ------------------------------------------------------------------

bool SameNameDifferentChecksum(LibraryDatabase& db, QStringList* out, QString* error) {
    out->clear();
    QSqlQuery query(db.connection());
    // The inner query keeps one row per distinct name and checksum; for example (a,x), (a,x),
    // (a,y) become two pairs, so "a" is listed.
    if (!db.Select(query,
                   QStringLiteral("SELECT Filename, count(*) FROM (SELECT Filename, CheckSum FROM video_files"
                                  " GROUP BY Filename, CheckSum) x GROUP BY Filename HAVING count(*) > 1"
                                  " ORDER BY Filename"),
                   {}, error))
        return false;
    while (query.next())
        *out << query.value(0).toString();
    return true;
}

QByteArray RepairedChecksum(const QByteArray& text, bool* changed) {
    // Index 17 in the text, which is the 18th character.
    constexpr qsizetype kDash = 17; // the 18th character
    if (changed) *changed = false;
    const qsizetype separator = text.indexOf(" - ");
    if (separator < 0) return text;
    // The "-" follows the space that starts " - ".
    const qsizetype dash = separator + 1;
    const bool hasDot = text.left(dash).contains('.');
    // Already in the current form: the dash sits at index 17 and the size part has no dot.
    if (dash == kDash && !hasDot) return text;
    // A dash further right cannot be moved left by padding, so the text stays as it is.
    if (dash > kDash) return text;
    // Example: "12.5 - x" has its dash at index 5; twelve blanks go in front and the "." becomes
    // ",", which puts the dash at index 17.
    QByteArray sizePart = QByteArray(kDash - dash, ' ') + text.left(dash);
    sizePart.replace('.', ',');
    const QByteArray repaired = sizePart + text.mid(dash);
    // Padding always changes the text; with the dash already at 17, only the dot swap does.
    if (changed) *changed = repaired != text;
    return repaired;
}

bool RepairChecksums(Library& library, LibraryDatabase& db, RepairReport* report, const Progress& progress,
                     QString* error) {
    RepairReport counts;
    QSqlDatabase connection = db.connection();
    if (!connection.transaction()) {
        setError(error, QStringLiteral("Could not start a transaction"));
        return false;
    }
    const auto repairTable = [&](const QString& table, int* count) {
        QSqlQuery query(connection);
        // Every row is read first and updated after query.finish(), so no update runs while the
        // select is still open.
        if (!db.Select(query, QStringLiteral("SELECT ID, CheckSum FROM %1 ORDER BY ID").arg(table), {},
                       error))
            return false;
        QList<QPair<qint64, QByteArray>> updates;
        qint64 done = 0;
        while (query.next()) {
            const qint64 id = query.value(0).toLongLong();
            // Reports every 1024 rows, with the row's ID as the text.
            if ((++done & 1023) == 0 && progress.report) progress.report(done, QString::number(id));
            bool changed = false;
            // The checksum text is handled as Latin-1, both when read and when written back.
            const QByteArray repaired = RepairedChecksum(query.value(1).toString().toLatin1(), &changed);
            if (changed) updates.append({id, repaired});
        }
        query.finish();
        for (const auto& [id, text] : std::as_const(updates))
            if (!db.Exec(QStringLiteral("UPDATE %1 SET CheckSum = ? WHERE ID = ?").arg(table),
                         {QString::fromLatin1(text), id}, nullptr, error))
                return false;
        *count = int(updates.size());
        return true;
    };
    // The table names are the two of the schema, never from outside.
    if (!repairTable(QStringLiteral("video_details"), &counts.videos) ||
        !repairTable(QStringLiteral("video_files"), &counts.files)) {
        // Rolls back the first table's updates when the second table fails.
        connection.rollback();
        return false;
    }
    if (!connection.commit()) {
        setError(error, QStringLiteral("Could not write the database"));
        connection.rollback();
        return false;
    }
    // The records follow the rows: the same repair of the same text.
    for (const auto& entry : library.videoEntriesAr()) {
        bool changed = false;
        const QByteArray repaired = RepairedChecksum(entry->VideoChecksumId, &changed);
        if (changed) library.SetVideoChecksum(entry.get(), library.InternChecksum(repaired));
    }
    for (const auto& file : library.videoFilesAr()) {
        bool changed = false;
        const QByteArray repaired = RepairedChecksum(file->ChecksumK, &changed);
        if (changed) file->ChecksumK = library.InternChecksum(repaired);
    }
    library.ReleaseChecksumPool();
    if (report) *report = counts;
    return true;
}

} // namespace Maintenance
