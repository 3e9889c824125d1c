#pragma once

#include <QList>
#include <QSize>
#include <QString>

class Library;
class LibraryDatabase;
struct TVideoEntry;
struct TVideoFile;

// The picture size and length of a video as an engine read them when the file opened, kept in
// the video's record and its video_details row. Only what is missing is filled: a size the
// record has is kept, and so is a length text.
namespace VideoDetails {

// Fills a width of 0 (with the height) from size and an empty length; true when it changed.
bool FillMissing(TVideoEntry& entry, QSize size, const QString& length);

// The same on the first video_details row of the checksum of the video_files row of exactly
// that path (folder and name). *changed tells whether a row was written; a file without a row,
// a checksum or a video is no error.
bool StoreMissing(LibraryDatabase& db, const QString& path, QSize size, const QString& length,
                  bool* changed = nullptr, QString* error = nullptr);

// The library's record of exactly that path, or null.
TVideoFile* FindFileByPath(const Library& library, const QString& path);

// FillMissing on the video of the file at path; the files of that video (whose rows show the
// details) when something changed, otherwise none.
QList<TVideoFile*> ApplyToLibrary(Library& library, const QString& path, QSize size, const QString& length);

} // namespace VideoDetails
