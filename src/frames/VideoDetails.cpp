/*
 * Fills a video's missing picture size and length in two places: the in-memory record, through
 * FillMissing and ApplyToLibrary, and the video_details table, through the single UPDATE in
 * StoreMissing. Both places follow the same rule: a width of 0 lets the width and height be set
 * together, an empty length lets the length be set, and values already known are kept.
 */
#include "frames/VideoDetails.h"

#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "library/Records.h"

namespace VideoDetails {

namespace {

// Everything up to and including the last slash, so "/v/a.mp4" gives "/v/"; a path with no slash
// gives an empty folder, since lastIndexOf returns -1.
QString folderOf(const QString& path) {
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The text after the last slash, or the whole path when there is none.
QString nameOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool hasSize(QSize size) {
    return size.width() > 0 && size.height() > 0;
}

} // namespace

bool FillMissing(TVideoEntry& entry, QSize size, const QString& length) {
    bool changed = false;
    if (entry.VideoWidth == 0 && hasSize(size)) {
        entry.VideoWidth = size.width();
        entry.VideoHeight = size.height();
        changed = true;
    }
    if (entry.VideoLength_hhmmss.isEmpty() && !length.isEmpty()) {
        entry.VideoLength_hhmmss = length;
        changed = true;
    }
    return changed;
}

bool StoreMissing(LibraryDatabase& db, const QString& path, QSize size, const QString& length, bool* changed,
                  QString* error) {
    if (changed) *changed = false;
    // Bound as 0 or 1, so the CASE arms and the final WHERE treat a size with a non-positive side
    // as absent.
    const int sizeKnown = hasSize(size) ? 1 : 0;
    // The columns are read before the SET applies, so the height follows the old width. The
    // file is the row of exactly this folder and name (names differing in case are other files).
    int rows = 0;
    const bool ok = db.Exec(
        QStringLiteral(
            "UPDATE video_details SET"
            " VideoWidth = CASE WHEN IFNULL(VideoWidth, 0) = 0 AND ? THEN ? ELSE VideoWidth END,"
            " VideoHeight = CASE WHEN IFNULL(VideoWidth, 0) = 0 AND ? THEN ? ELSE VideoHeight END,"
            " VideoLength = CASE WHEN IFNULL(VideoLength, '') = '' THEN ? ELSE VideoLength END"
            " WHERE ID = (SELECT d.ID FROM video_details d WHERE d.CheckSum ="
            "   (SELECT f.CheckSum FROM video_files f WHERE f.Path = ? AND f.Filename = ? COLLATE BINARY"
            "    AND IFNULL(f.CheckSum, '') <> '' ORDER BY f.ID LIMIT 1)"
            "  ORDER BY d.ID LIMIT 1)"
            " AND ((IFNULL(VideoWidth, 0) = 0 AND ?) OR (IFNULL(VideoLength, '') = '' AND ? <> ''))"),
        {sizeKnown, size.width(), sizeKnown, size.height(), length, folderOf(path), nameOf(path), sizeKnown,
         length},
        &rows, error);
    // rows counts the updated rows; the WHERE leaves none when nothing was missing or no row
    // matched, so those cases report unchanged without an error.
    if (changed) *changed = ok && rows > 0;
    return ok;
}

TVideoFile* FindFileByPath(const Library& library, const QString& path) {
    // Candidates are found by file name only; the loop keeps the one whose full path matches
    // exactly.
    const std::vector<TVideoFile*>* files = library.FindVideoFilesByName(nameOf(path));
    if (!files) return nullptr;
    for (TVideoFile* file : *files)
        if (file->FullPath() == path) return file;
    return nullptr;
}

QList<TVideoFile*> ApplyToLibrary(Library& library, const QString& path, QSize size, const QString& length) {
    TVideoFile* file = FindFileByPath(library, path);
    TVideoEntry* entry = file ? library.GetVideoEntryOfFile(file) : nullptr;
    // A missing file, a missing video or nothing to fill all give an empty list.
    if (!entry || !FillMissing(*entry, size, length)) return {};
    return entry->VideoFilesAr;
}

} // namespace VideoDetails
