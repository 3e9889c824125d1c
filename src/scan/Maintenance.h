#pragma once

#include <atomic>
#include <functional>

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include "library/Records.h"

Q_DECLARE_LOGGING_CATEGORY(lcMaintenance)

class Library;
class LibraryDatabase;

// The maintenance tools: they find where the library's records, the database and the files on
// disk disagree, and mend exactly what they found. The desktop program (the "Maintenance"
// panel and the debug page), the CLI and the tests drive the same functions.
//
// Frame ownership is the frame files' own rule (FrameFiles::FrameOwner): the video name read
// from a frame's name equals a file name byte for byte, so "clip.avi" never owns the frames
// of "clip.avi.mp4". Every tool that changes something takes the rows or files its finder
// listed, checks each again and changes only those; SQL values are bound.
//
// The functions taking a Library run on the thread that owns it (the window thread). The
// walks and the file checks take a FileSnapshot list instead and may run on a worker.
namespace Maintenance {

// Progress and cancel of a long tool; both members optional.
struct Progress {
    const std::atomic_bool* cancel = nullptr;
    // done: items looked at so far; text: what is being looked at.
    std::function<void(qint64 done, const QString& text)> report;
    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

// A live file record, copied so that a worker can look at it without the library.
struct FileSnapshot {
    qsizetype listIndex = -1; // TVideoFile::ListIndex
    qint64 id = 0;
    QString fileName;
    QString path; // ends in "/"
    QString fullPath() const;
};
QList<FileSnapshot> SnapshotFiles(const Library& library);
// The live record a snapshot was taken of, or null when it was renamed or removed since.
TVideoFile* RecordOf(const Library& library, const FileSnapshot& snapshot);

// --- locked files ------------------------------------------------------------------------
// The rows, ordered by file name, whose cannot_open (cannotOpen) or locked flag is set.
bool LockedFiles(LibraryDatabase& db, bool cannotOpen, QList<TFileWithErrorStatus>* out,
                 QString* error = nullptr);
enum class UnlockResult { Unlocked, Offline, Failed };
// Clears locked and cannot_open of every row with the file's name when the file exists;
// Offline ("File is offline") when it does not, the flags staying as they are.
UnlockResult UnlockFile(LibraryDatabase& db, const QString& fullPath, QString* error = nullptr);
inline QString OfflineText() {
    return QStringLiteral("File is offline");
}

// --- frame files -------------------------------------------------------------------------
// Calls onFrame(folder, name) for every file under folder (sub-folders included, links to
// folders not followed) whose name is a frame name, with its owner's name; bytes as the file
// system spells them, folder ending in "/". Returns the number of names looked at; stops
// early when cancelled.
qint64 WalkFrameFiles(const QString& folder,
                      const std::function<void(const QByteArray& folder, const QByteArray& name,
                                               const QByteArray& owner)>& onFrame,
                      const Progress& progress = {});

// An orphan frame: a frame file whose video is no record's file name; proposal is the name it
// would get to belong to the record whose name is the frame's video name plus an extension
// (empty when there is none).
struct OrphanFrame {
    QString path;
    QString proposal;
    // path, or path + ">>" + proposal.
    QString line() const;
    // Reads a line back (parts trimmed); false for an empty line.
    static bool FromLine(const QString& line, OrphanFrame* out);
};
QList<OrphanFrame> FindOrphanFrames(const QList<FileSnapshot>& files, const QString& folder,
                                    const Progress& progress = {});
struct FixReport {
    int renamed = 0;
    QStringList renamedPaths; // the old paths of the renamed frames
    QStringList skipped;      // "path: reason" for every line left as it was
};
// Renames every orphan frame with a proposal to it in its own folder, never replacing an
// existing file (that line is skipped and the orphan stays). Only a file that is still a frame
// whose owner is no record, renamed to a frame name, is touched.
FixReport FixOrphanFrames(const QList<OrphanFrame>& frames, const QList<FileSnapshot>& files);

// The snapshots of the files that have no frame under framesPath and exist with a size above 0.
QList<FileSnapshot> FindVideosWithoutFrames(const QList<FileSnapshot>& files, const QString& framesPath,
                                            const Progress& progress = {});

// --- processed list ----------------------------------------------------------------------
// Entries of processedFilesSl, lower-cased, that no record's file name equals (case ignored).
QStringList FindOrphanProcessed(const Library& library);
// For each line: the first entry equal to it (case ignored) that is still an orphan has its
// rows' processed flag cleared and leaves processedFilesSl. Returns how many were cleaned.
int CleanOrphanProcessed(Library& library, LibraryDatabase& db, const QStringList& lines,
                         QString* error = nullptr);

// --- deleted files -----------------------------------------------------------------------
// The files that are neither a file nor a folder any more, listed only when their volume is
// present: the library path holding the file (the longest of libraryRoots, folders ending in
// "/", that begins its folder) exists as a folder, and the nearest existing folder above the
// file lies on the same filesystem as that root and, when the file's own folder is gone, is
// not an empty folder (a mount point whose disk is unplugged). A file under no library path is
// listed only when its own folder exists.
QList<FileSnapshot> FindDeletedVideos(const QList<FileSnapshot>& files, const QStringList& libraryRoots,
                                      const Progress& progress = {});
// Removes the listed records that are still live and whose file is still missing: their rows
// (one transaction) and then their records; a processed entry goes when no other record has the
// name. Frames and user frames stay. Returns how many were removed, -1 on a database error
// (nothing changed).
int CleanDeletedVideos(Library& library, LibraryDatabase& db, const QList<FileSnapshot>& listed,
                       QString* error = nullptr);

// --- user frames -------------------------------------------------------------------------
struct SnapshotRow {
    qint64 id = 0;
    QString fileName;
};
// The video_snapshots rows whose image is in neither folder. Refuses (false, *error) when a
// folder is missing or cannot be read: every row would look orphaned.
bool FindOrphanSnapshots(LibraryDatabase& db, const QString& snapshotsPath, const QString& videomarksPath,
                         QList<SnapshotRow>* out, QString* error = nullptr);
// Deletes the listed rows (by ID, one transaction) whose image is still in neither folder,
// with the same refusal. Returns how many were deleted, -1 on a refusal or an error.
int DeleteOrphanSnapshots(LibraryDatabase& db, const QString& snapshotsPath, const QString& videomarksPath,
                          const QList<SnapshotRow>& rows, QString* error = nullptr);

// --- names and checksums -----------------------------------------------------------------
// File names (case ignored) that rows carry with more than one checksum.
bool SameNameDifferentChecksum(LibraryDatabase& db, QStringList* out, QString* error = nullptr);

// A checksum written in an older form brought into the current one: blanks in front until the
// "-" of the first " - " is the 18th character, "." in the size part made ",". *changed tells
// whether the text differs; a text without " - " or whose "-" lies further is unchanged.
QByteArray RepairedChecksum(const QByteArray& text, bool* changed = nullptr);
struct RepairReport {
    int videos = 0; // video_details rows rewritten
    int files = 0;  // video_files rows rewritten
};
// Rewrites every checksum of video_details and video_files that RepairedChecksum changes, in
// one transaction, then the records in memory and the checksum index. On a database error
// nothing changes (false, *error).
bool RepairChecksums(Library& library, LibraryDatabase& db, RepairReport* report,
                     const Progress& progress = {}, QString* error = nullptr);

} // namespace Maintenance
