#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>

// The in-memory records of the library: files, videos and user frames.
//
// Records are plain objects owned by the one `Library` (see Library.h); other code holds
// raw pointers to them, which stay valid for the life of the library because records are
// never deleted (a file removed from the library keeps its record with an empty name).
//
// Date-times are day counts since 1899-12-30 in local time, the time of day as the
// fraction (Formats::DateTimeToDays / DaysToDateTime convert). Sizes are 64-bit byte counts.
// Checksums are ASCII texts held in implicitly shared QByteArrays: a file and its video
// share one 2 KB buffer.

struct TVideoEntry;

// One video file known to the library (one `video_files` row).
struct TVideoFile {
    // video_files.ID of the row this record was read from or inserted as; 0 when unknown.
    qint64 Id = 0;
    // File name without folder; empty once the file is removed from the library, and such
    // records are skipped everywhere. Change it only through Library::RenameVideoFile /
    // Library::RemoveVideoFile, which keep the name index in step.
    QString FileName;
    // Folder of the file, ending in "/".
    QString Path;
    qint64 Size = 0;
    // Last-write time (day count, local time); 0 when unknown.
    double DateM = 0;
    // The video checksum (see VideoChecksum.h); empty when the file has none.
    QByteArray ChecksumK;
    // The video this file belongs to, set by Library::MatchFilesToVideos; not owned.
    // Stays null for a file without a checksum.
    TVideoEntry* VideoEntryIdx = nullptr;

    // Position in Library::videoFilesAr(), kept by the library (for ordered look-ups).
    qsizetype ListIndex = -1;

    // Path with a trailing "/" ensured, followed by FileName.
    QString FullPath() const {
        if (Path.isEmpty() || Path.endsWith(QLatin1Char('/'))) return Path + FileName;
        return Path + QLatin1Char('/') + FileName;
    }
};

// One video (one `video_details` row, one distinct checksum) with the user's details.
struct TVideoEntry {
    // The checksum (`CheckSum` column); the key files are matched by, compared byte for byte.
    // Change it only through Library::SetVideoChecksum, which keeps the index in step.
    QByteArray VideoChecksumId;
    QString VideoLength_hhmmss; // "hh:mm:ss"
    int VideoWidth = 0;
    int VideoHeight = 0;
    QString Title;
    QString Year;
    QString Performers;
    QString Keywords;
    QString Url;
    int Rating = 0;
    bool Starred = false;
    QString Summary;
    QString Html;
    // The files whose checksum equals VideoChecksumId, in file-list order; not owning.
    // Library::MatchFilesToVideos rebuilds it without empty slots or duplicates.
    QList<TVideoFile*> VideoFilesAr;

    // Position in Library::videoEntriesAr(), kept by the library.
    qsizetype ListIndex = -1;
};

// One user frame (one `video_snapshots` row): snapshot, favourite, video mark or comment.
struct TSnapshotsRecord {
    QChar SnapshotType = QLatin1Char('S'); // 'S', 'F', 'M' or 'X'
    QString FileName;                      // image file name, no folder
    QString Position;                      // for 'M' the position text the user entered
    double DateAdded = 0;
    QString Comments;
    int Rating = 0;
};

// One row of the generation status list (LibraryDatabase::LoadFilesWithErrorStatus).
struct TFileWithErrorStatus {
    QString FileName;
    QString Path;
    bool Processed = false;
    bool CannotOpen = false;
    bool Locked = false;
    QString ErrorMessage;
    // error_dt as "yyyy-MM-dd hh:mm:ss.zzz", or "-" when it is null.
    QString ErrorDateStr;
};
