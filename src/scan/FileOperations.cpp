/*
 * Renames and removes video files while keeping the file on disk, its database rows, in-memory
 * records, frame images and user-frame images in step. RenameVideo checks and confirms a typed
 * name, renames on disk without replacing anything, then calls ApplyRenameToLibrary. That method
 * also serves renames done elsewhere and carries the name through the rename log, frames, the file
 * row, the title, user frames, the processed list and the current-video names. RemoveFiles asks
 * once, then RemoveFileFromLibrary deletes each row before touching the trash, frames or user
 * frames. The public writers check refusedReadOnly first, and tell sends messages to the decider
 * or the log.
 */
#include "scan/FileOperations.h"

#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <QStandardPaths>

#include "library/FrameFiles.h"
#include "library/FrameIndex.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "settings/AppContext.h"
#include "util/Formats.h"
#include "util/Paths.h"
#include "util/TextFiles.h"

// Messages at info level and above are on by default for this category; tell writes here when no
// decider is set.
Q_LOGGING_CATEGORY(lcFileOps, "lumivault.scan.fileops", QtInfoMsg)

namespace {

// Uses lstat, so a symbolic link counts as present even when its target is gone.
bool pathExists(const QString& path) {
    struct stat st;
    return ::lstat(Paths::EncodeName(path).constData(), &st) == 0;
}

// The name without its extension (from the last "." on).
QString withoutExtension(const QString& name) {
    // Example: "Clip.v2.mp4" gives "Clip.v2", a name with no dot comes back whole, and ".hidden"
    // gives an empty string.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// The exact row of a file: the name compared with letter case, the folder exactly.
const QString kRowOfNameAndPath = QStringLiteral("SELECT ID FROM video_files WHERE Path = ? AND Filename = ? "
                                                 "AND Filename = ? COLLATE BINARY ORDER BY ID LIMIT 1");

// Another live record with exactly this file name.
bool otherRecordNamed(const Library& library, const QString& name, const TVideoFile* except) {
    // Compares with exact letter case and skips records with an empty name, so a record whose name
    // was cleared never counts as a copy.
    for (const auto& f : library.videoFilesAr())
        if (f.get() != except && !f->FileName.isEmpty() && f->FileName == name) return true;
    return false;
}

TVideoFile* firstRecordNamed(const Library& library, const QString& name) {
    // The lookup's hit is taken only when its name is exactly equal; otherwise every record is
    // scanned in order and the first exact match wins, so letter case always decides.
    TVideoFile* first = library.FindVideoFileByName(name);
    if (first && first->FileName == name) return first;
    for (const auto& f : library.videoFilesAr())
        if (f->FileName == name) return f.get();
    return nullptr;
}

// Frame files of a video still lying directly in framesPath (a generation run's leftovers).
QStringList framesInRoot(const QString& framesPath, const QString& video) {
    QStringList out;
    const QByteArray videoName = QFile::encodeName(video);
    // Not recursive: only files lying directly in framesPath, hidden and system entries included;
    // moveFrames adds these to the frames listed in the buckets.
    QDirIterator it(framesPath, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        if (FrameFiles::IsFrameOfVideo(QFile::encodeName(it.fileName()), videoName)) out << it.filePath();
    }
    return out;
}

// User-frame images of a video in the two user-frame folders (and any folders below them).
QStringList userFrameFiles(const AppContext& context, const QString& video) {
    QStringList out;
    const QByteArray videoName = QFile::encodeName(video);
    // A folder left empty in the settings is skipped rather than iterated.
    for (const QString& folder : {context.snapshotsPath, context.videomarksPath}) {
        if (folder.isEmpty()) continue;
        // Subfolders are searched too, so user frames filed below the two folders are renamed or
        // deleted with their video.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (FrameFiles::IsFrameOfVideo(QFile::encodeName(it.fileName()), videoName)) out << it.filePath();
        }
    }
    return out;
}

bool ownedBy(const QString& frameName, const QString& video) {
    // Both names are encoded to bytes first, so records are matched by the same ownership rule as
    // images on disk.
    return FrameFiles::IsFrameOfVideo(QFile::encodeName(frameName), QFile::encodeName(video));
}

} // namespace

FileOperations::FileOperations(Library& library, LibraryDatabase& db, const AppContext& context,
                               FileOperationHooks hooks)
    : library_(library), db_(db), context_(context), hooks_(std::move(hooks)) {}

void FileOperations::tell(const QString& text) {
    // With a decider the text goes to the user; without one it is only logged, so callers may tell
    // in any mode.
    if (hooks_.decider)
        hooks_.decider->tell(text);
    else
        qCInfo(lcFileOps).noquote() << text;
}

// A library that could not be loaded is never written (its database refuses every write):
// nothing on disk is touched either, so files, frames and rows stay in step.
bool FileOperations::refusedReadOnly() {
    // A writable database returns at once without a message; only a refused one is told, with the
    // database's own read-only text.
    if (!db_.WritesRefused()) return false;
    tell(LibraryDatabase::ReadOnlyText());
    return true;
}

QString FileOperations::RenameLogPath(const QString& settingsFolder) {
    // IncludeSlash keeps the join correct whether or not the settings folder already ends in a
    // slash.
    return Paths::IncludeSlash(settingsFolder) + QStringLiteral("RenamedFiles3.log");
}

bool FileOperations::IsValidFileName(const QString& name) {
    // Besides the empty name, "." and ".." (which name folders), only "/" and NUL are rejected,
    // the two bytes a Linux file name cannot contain.
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString FileOperations::RemoveDots(const QString& name) {
    // The marker holds no dot or underscore, so it survives the replacements below and is turned
    // back into a dot at the end.
    static const QString marker = QStringLiteral("[dotYYY]");
    QString text = name;
    // Traced on "Artist_-_Song.feat.Guest.avi": "feat." becomes "feat[dotYYY]", ".avi" is cut off,
    // the remaining dots and underscores become spaces and runs of spaces collapse to "Artist -
    // Song feat[dotYYY]Guest", then ".avi" is put back and the marker becomes ".", giving "Artist
    // - Song feat.Guest.avi".
    text.replace(QStringLiteral("feat."), QStringLiteral("feat") + marker, Qt::CaseInsensitive);
    // A ".com" keeps its dot the same way; because the marker has no dot, the last dot found next
    // is the real extension.
    text.replace(QStringLiteral(".com"), marker + QStringLiteral("com"), Qt::CaseInsensitive);
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : text.mid(dot);
    if (!ext.isEmpty()) text.remove(ext, Qt::CaseSensitive);
    text.replace(QLatin1Char('.'), QLatin1Char(' '));
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    // Repeated until no double space remains, so a run of any length ends as a single space.
    while (text.contains(QStringLiteral("  ")))
        text.replace(QStringLiteral("  "), QStringLiteral(" "));
    text += ext;
    text.replace(marker, QStringLiteral("."), Qt::CaseInsensitive);
    return text;
}

// ---------------------------------------------------------------------------------------
// Renaming

FileOperations::RenameResult FileOperations::RenameVideo(TVideoFile* file, const QString& typedName,
                                                         QString* trimmedName) {
    // Trimmed before anything else and handed back even when the rename is refused, so the edit
    // shows the name that was checked.
    const QString newName = typedName.trimmed();
    if (trimmedName) *trimmedName = newName;
    if (refusedReadOnly()) return RenameResult::Refused;
    // A null record gives the message with an empty name.
    if (!file || file->FileName.isEmpty()) {
        tell(QStringLiteral("File ") + (file ? file->FileName : QString()) +
             QStringLiteral(" was not found in library"));
        return RenameResult::Refused;
    }
    const QString oldName = file->FileName;
    const QString folder = Paths::IncludeSlash(file->Path);
    if (!IsValidFileName(newName)) {
        tell(QStringLiteral("Invalid file name: ") + newName);
        return RenameResult::Refused;
    }
    // Compared after trimming and validation, with letter case, so a change of case alone counts
    // as a rename.
    if (newName == oldName) return RenameResult::Unchanged;
    // The checksum is what tells a copy of the same video from another video in the conflict check
    // below.
    if (file->ChecksumK.isEmpty()) {
        tell(QStringLiteral("Could not read checksum for file: ") + oldName);
        return RenameResult::Refused;
    }
    QSqlQuery q;
    QString error;
    // A row with the new name and a different checksum belongs to another video and blocks the
    // rename; rows with the same checksum are copies of this one and do not.
    if (!db_.Select(q,
                    QStringLiteral("SELECT 1 FROM video_files WHERE Filename = ? AND CheckSum <> ? LIMIT 1"),
                    {newName, QString::fromLatin1(file->ChecksumK)}, &error)) {
        tell(error);
        return RenameResult::Failed;
    }
    if (q.next()) {
        tell(QStringLiteral("There is already a file named: ") + newName +
             QStringLiteral(" in the database."));
        return RenameResult::Refused;
    }
    // Releases the query's result before the dialog runs.
    q.finish();
    // Without a decider the answer is Cancel, so a rename never happens unasked.
    const MessageAnswer answer =
        hooks_.decider ? hooks_.decider->ask(QStringLiteral("Are you sure you want to rename file\r") +
                                             oldName + QStringLiteral("\r") + QStringLiteral("to") +
                                             QStringLiteral("\r") + newName)
                       : MessageAnswer::Cancel;
    if (answer != MessageAnswer::Yes) return RenameResult::Declined;

    const QString oldPath = folder + oldName;
    const QString newPath = folder + newName;
    const QString failed = QStringLiteral("Could not rename file \r") + oldPath + QStringLiteral("\r") +
                           QStringLiteral("to") + QStringLiteral("\r") + newPath;
    bool renamedHere = false;
    // When the old file is gone but the new one exists, the disk rename is taken as already done
    // and only the library is updated.
    if (pathExists(oldPath)) {
        // Never over an existing file; a failed rename leaves the library as it is.
        if (!Paths::RenameFileEnsure(oldPath, newPath)) {
            tell(failed);
            return RenameResult::Failed;
        }
        renamedHere = true;
    } else if (!pathExists(newPath)) {
        tell(failed);
        return RenameResult::Failed;
    }
    // When the library update stops, the disk rename is undone only if it happened here, so a
    // rename found already done on disk is left in place.
    if (!ApplyRenameToLibrary(oldName, newName, file)) {
        if (renamedHere) Paths::RenameFileEnsure(newPath, oldPath);
        return RenameResult::Failed;
    }
    return RenameResult::Renamed;
}

// The target folder is the bucket FrameBucket gives the new name, which may differ from the bucket
// of the old name.
void FileOperations::moveFrames(const QString& oldName, const QString& newName) {
    const QString framesPath = context_.framesPath;
    // No frames folder configured means there are no frames to move.
    if (framesPath.isEmpty()) return;
    QStringList frames = FrameFiles::ListFramesOfVideo(framesPath, oldName);
    frames += framesInRoot(framesPath, oldName);
    const QString bucket =
        Paths::IncludeSlash(framesPath) + FrameFiles::FrameBucket(newName) + QLatin1Char('/');
    for (const QString& frame : std::as_const(frames)) {
        const QString frameName = Library::FileNamePart(frame);
        // Keeps everything after the old name: a frame named oldName plus a suffix becomes newName
        // plus the same suffix, which relies on every listed frame starting with oldName under the
        // ownership rule.
        const QString target = bucket + newName + frameName.mid(oldName.size());
        // A frame that cannot move is only logged and keeps its old name; the frame index is told
        // only about frames that did move.
        if (Paths::RenameFileEnsure(frame, target))
            FrameIndex::Shared().NoteFrameMoved(frame, target);
        else
            qCWarning(lcFileOps) << "could not move frame" << frame << "to" << target;
    }
}

void FileOperations::renameUserFrames(const QString& oldName, const QString& newName) {
    // Same suffix rule as moveFrames: the old name's length is cut off the front and the new name
    // put in its place.
    auto renamed = [&](const QString& frameName) { return newName + frameName.mid(oldName.size()); };
    // Images first: a name whose image cannot move (its new name is taken) keeps its rows.
    QSet<QString> names;
    QSet<QString> stuck;
    // Each image is renamed within its own folder; a failure marks its name as stuck.
    for (const QString& path : userFrameFiles(context_, oldName)) {
        const QString frameName = Library::FileNamePart(path);
        names.insert(frameName);
        const QString target = Paths::ParentFolder(path) + renamed(frameName);
        if (!Paths::RenameFileEnsure(path, target)) {
            stuck.insert(frameName);
            qCWarning(lcFileOps) << "could not rename user frame" << path << "to" << target;
        }
    }
    // Records whose image is missing on disk still have their names carried along, so rows and
    // records follow the rename even without a file.
    for (const auto& record : library_.snapshotsAr())
        if (!record->FileName.isEmpty() && ownedBy(record->FileName, oldName)) names.insert(record->FileName);
    bool changed = false;
    for (const QString& frameName : std::as_const(names)) {
        // A stuck name keeps its rows and records, so they still point at the image that stayed.
        if (stuck.contains(frameName)) continue;
        const QString target = renamed(frameName);
        QString error;
        // COLLATE BINARY limits the update to rows with exactly this letter case; a failing update
        // is told, but the in-memory records are still renamed.
        if (!db_.Exec(
                QStringLiteral("UPDATE video_snapshots SET filename = ? WHERE filename = ? COLLATE BINARY"),
                {target, frameName}, nullptr, &error))
            tell(error);
        for (const auto& record : library_.snapshotsAr())
            if (record->FileName == frameName) record->FileName = target;
        changed = true;
    }
    // The hook runs once for the whole rename, and only when some name was carried.
    if (changed && hooks_.userFramesChanged) hooks_.userFramesChanged();
}

bool FileOperations::ApplyRenameToLibrary(const QString& oldName, const QString& newName, TVideoFile* file) {
    // Checked here as well because this method is also called directly for renames done outside
    // RenameVideo.
    if (refusedReadOnly()) return false;
    // Without a record, the first record named exactly oldName is used; a record whose name no
    // longer equals oldName is refused.
    if (!file) file = firstRecordNamed(library_, oldName);
    if (!file || file->FileName != oldName || file->ChecksumK.isEmpty()) {
        tell(QStringLiteral("Could not read checksum for file: ") + oldName);
        return false;
    }
    const QByteArray checksum = file->ChecksumK;
    const QString checksumText = QString::fromLatin1(checksum);
    QSqlQuery q;
    QString error;
    // The same conflict check as in RenameVideo, repeated for direct callers; it runs before
    // anything is written, so a refusal leaves everything unchanged.
    if (!db_.Select(q,
                    QStringLiteral("SELECT 1 FROM video_files WHERE Filename = ? AND CheckSum <> ? LIMIT 1"),
                    {newName, checksumText}, &error)) {
        tell(error);
        return false;
    }
    if (q.next()) {
        tell(QStringLiteral(
                 "Another video with the same name exists. (different checksum): \r\nOld filename: ") +
             oldName + QStringLiteral("\r\nNew filename: ") + newName);
        return false;
    }
    q.finish();

    // From here on the method does not stop: each later step reports its own failure through tell
    // and the method still returns true. The log line reads "old | new".
    TextFiles::AppendLineToFile(RenameLogPath(context_.settingsFolder),
                                oldName + QStringLiteral(" | ") + newName);

    moveFrames(oldName, newName);

    // The record and its own row (this folder, this exact name).
    const QString folder = file->Path;
    library_.RenameVideoFile(file, newName);
    int rows = 0;
    // Binds the new name, the folder, then the old name twice: once compared with the column's own
    // collation and once with COLLATE BINARY, so only the lowest-ID row with this folder and exact
    // name is updated.
    if (!db_.Exec(QStringLiteral("UPDATE video_files SET Filename = ? WHERE ID = (") + kRowOfNameAndPath +
                      QStringLiteral(")"),
                  {newName, folder, oldName, oldName}, &rows, &error))
        tell(error);
    else if (rows == 0)
        tell(QStringLiteral("Could not locate file with checksum = ") + checksumText);

    // The title of this file's video, when it is still the file's name.
    TVideoEntry* video =
        file->VideoEntryIdx ? file->VideoEntryIdx : library_.FindVideoEntryByChecksum(checksum);
    // Uses the record's linked video, else the one found by checksum. The title follows only while
    // it still equals the old file name with or without extension, so a title set by the user
    // stays; for example "Clip.mp4" titled "Clip", renamed to "Show.mkv", becomes "Show".
    if (video && !video->Title.isEmpty() &&
        (video->Title == oldName || video->Title == withoutExtension(oldName))) {
        const QString title = withoutExtension(newName);
        video->Title = title;
        // Only the lowest-ID details row with the video's checksum is updated.
        if (!db_.Exec(
                QStringLiteral("UPDATE video_details SET Title = ? WHERE ID = (SELECT ID FROM video_details"
                               " WHERE CheckSum = ? ORDER BY ID LIMIT 1)"),
                {title, QString::fromLatin1(video->VideoChecksumId)}, &rows, &error))
            tell(error);
        else if (rows == 0)
            tell(QStringLiteral("Could not locate file with Title = ") + title);
    }

    // User frames follow after the frames and the file row; their failures are per image and do
    // not stop the rename.
    renameUserFrames(oldName, newName);

    library_.RenameProcessedName(oldName, newName);

    if (CurrentVideoNames* current = hooks_.current) {
        // Only the selected video's file part is compared, exactly; its folder is kept and the new
        // name appended.
        if (Library::FileNamePart(current->selectedVideoFn) == oldName) {
            const QString selectedFolder = Paths::ParentFolder(current->selectedVideoFn);
            // Checked before selectedVideoFn is overwritten, since the comparison needs its old
            // value; letter case is ignored here.
            if (current->lastLoadedVideoFn.compare(current->selectedVideoFn, Qt::CaseInsensitive) == 0)
                current->lastLoadedVideoFn = selectedFolder + newName;
            current->selectedVideoFn = selectedFolder + newName;
        }
    }

    QStringList messages;
    // Re-links file records to video entries after the name change; its collected messages are
    // dropped and only a failure is told.
    if (!library_.MatchFilesToVideos(db_, &messages, &error)) tell(error);
    if (hooks_.refreshView) hooks_.refreshView();
    return true;
}

// ---------------------------------------------------------------------------------------
// Removing

bool FileOperations::MoveToTrash(const QString& path) {
    // QFile::moveToTrash (Qt 6.4) falls back to the current folder as the "trash" when it
    // cannot make the one in the data folder ($XDG_DATA_HOME/Trash); our current folder is the
    // settings folder. So that trash is made first, owner-only like Qt makes it, and without it
    // nothing is moved.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // With no data location no trash can be made, so nothing is moved.
    if (data.isEmpty()) return false;
    const QString trash = data + QStringLiteral("/Trash");
    if (!QFileInfo(trash).isDir()) {
        // The owner-only permissions are set only on a trash folder made here; an existing one is
        // left as it is.
        if (!QDir().mkpath(trash)) return false;
        QFile::setPermissions(trash,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return QFile::moveToTrash(path);
}

int FileOperations::RemoveFiles(const QList<TVideoFile*>& files, bool fromDisk) {
    // An empty list returns 0 without asking; a read-only library is told and nothing is asked.
    if (files.isEmpty() || refusedReadOnly()) return 0;
    // One file is named in the question; several are given as a count formatted by
    // Formats::FormatCount.
    const QString what = files.size() == 1 ? QStringLiteral(" file ") + files.first()->FileName
                                           : Formats::FormatCount(files.size()) + QStringLiteral(" files");
    const QString question =
        QStringLiteral("You are about to delete from your catalog ") +
        (fromDisk ? QStringLiteral(" AND FROM THE DISK ") : QString()) + QStringLiteral("\r\n") + what +
        QStringLiteral("\r\n") + QStringLiteral("\r\n") +
        (fromDisk
             ? QStringLiteral("Warning: the action will also move the files from your disk to the trash\r\n")
             : QString()) +
        QStringLiteral("Continue?");
    // Without a decider nothing is removed, since removal needs a Yes.
    if (!hooks_.decider) return 0;
    const MessageAnswer answer =
        fromDisk ? hooks_.decider->askDefaultNo(question) : hooks_.decider->ask(question);
    if (answer != MessageAnswer::Yes) return 0;
    // single only widens the search for other copies in RemoveFileFromLibrary; the returned count
    // is the records actually removed.
    const bool single = files.size() == 1;
    int removed = 0;
    for (TVideoFile* file : files)
        if (RemoveFileFromLibrary(file, single, fromDisk)) ++removed;
    return removed;
}

bool FileOperations::deleteUserFrames(const QString& name) {
    // Images go first, then records and rows, all by the ownership rule, so a video whose name
    // merely contains this one keeps its user frames.
    bool changed = false;
    for (const QString& path : userFrameFiles(context_, name))
        if (Paths::DeleteIfExists(path)) changed = true;
    QSet<QString> names;
    for (const auto& record : library_.snapshotsAr())
        if (!record->FileName.isEmpty() && ownedBy(record->FileName, name)) {
            names.insert(record->FileName);
            // The record is kept with an empty name, which the loops here and otherRecordNamed
            // skip afterwards.
            record->FileName.clear();
        }
    QString error;
    for (const QString& frameName : std::as_const(names))
        if (!db_.Exec(QStringLiteral("DELETE FROM video_snapshots WHERE filename = ? COLLATE BINARY"),
                      {frameName}, nullptr, &error))
            tell(error);
    // True when an image was deleted or any record pointed at this video, so the caller knows to
    // refresh the user-frame lists.
    return changed || !names.isEmpty();
}

bool FileOperations::RemoveFileFromLibrary(TVideoFile* file, bool single, bool fromDisk) {
    // A record with an empty name is left alone.
    if (!file || file->FileName.isEmpty() || refusedReadOnly()) return false;
    const QString name = file->FileName;
    const QString fullPath = file->FullPath();
    const QByteArray checksum = file->ChecksumK;
    // Frames, user frames and the processed mark belong to the name: another record of that
    // name (a copy in another folder) keeps them.
    const bool nameInUse = otherRecordNamed(library_, name, file);
    QString error;
    // The record's own row; a duplicate row of the same folder and name stays with its own
    // record. A record without an ID (none is read without one) falls back to folder and name.
    const bool deleted =
        file->Id != 0
            ? db_.Exec(QStringLiteral("DELETE FROM video_files WHERE ID = ?"), {file->Id}, nullptr, &error)
            : db_.Exec(QStringLiteral("DELETE FROM video_files WHERE Path = ? AND Filename = ? AND Filename = ? "
                                      "COLLATE BINARY"),
                       {file->Path, name, name}, nullptr, &error);
    if (!deleted) {
        // The row is still there, so the record stays as it is: the library keeps showing what
        // the next start will load.
        tell(error);
        return false;
    }
    // Into the trash, never deleted for good: a wrong selection can be undone from there.
    if (fromDisk && (QFileInfo::exists(fullPath) || QFileInfo(fullPath).isSymLink()) &&
        !MoveToTrash(fullPath))
        tell(QStringLiteral("Could not move the file to the trash: ") + fullPath);
    // keep starts as whether another record shares the name; for a single selection, any remaining
    // row with this checksum keeps the frames too and the user is told. The own row is already
    // deleted, so the count sees only copies.
    bool keep = nameInUse;
    if (single && !checksum.isEmpty()) {
        qint64 count = 0;
        // A failed count leaves count at 0, so then only nameInUse decides.
        if (!db_.QueryInteger(QStringLiteral("SELECT count(*) FROM video_files WHERE CheckSum = ?"),
                              {QString::fromLatin1(checksum)}, &count, &error))
            tell(error);
        if (count > 0 || nameInUse) {
            tell(QStringLiteral("There are more instances of this file in the library."));
            keep = true;
        }
    }
    if (!keep) {
        // Frames and user frames go only when nothing keeps them; with several files selected,
        // copies are recognised by name only, not by checksum.
        if (!context_.framesPath.isEmpty()) FrameFiles::DeleteFramesOfVideo(context_.framesPath, name);
        if (deleteUserFrames(name) && hooks_.userFramesChanged) hooks_.userFramesChanged();
    }
    // The processed mark follows the name, not the checksum, so it is removed only when no other
    // record has this exact name.
    if (!nameInUse) library_.RemoveProcessedNameExact(name);
    library_.RemoveVideoFile(file);
    if (hooks_.refreshView) hooks_.refreshView();
    return true;
}
