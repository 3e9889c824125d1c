#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

class MessageSink;

// File and folder names: slashes, parents, date-stamped and unique names, listings, and file
// operations that create the folders they need. Folders end in "/".
namespace Paths {

// File names between the file system's bytes and text, without loss in either direction.
// Names are read as UTF-8; a byte that is not part of well-formed UTF-8 (the Latin-1 "\xE9"
// of "caf\xE9.avi") becomes the private-use character U+F700 + byte, which EncodeName turns
// back into that byte. The bytes of a well-formed U+F780..U+F7FF are escaped one by one as
// well, so EncodeName(DecodeName(b)) == b for every b (QFile::decodeName makes such a byte
// U+FFFD and loses it). Every call that hands a video's path to the system goes through
// EncodeName; the text is what the library stores.
QString DecodeName(QByteArrayView native);
QByteArray EncodeName(const QString& name);
// stat() of the path through EncodeName: whether the name exists / is a regular file, and
// its size (-1 when it is not a regular file).
bool NameExists(const QString& path);
qint64 RegularFileSize(const QString& path);

// Why a video file cannot be opened before any engine is asked, or empty when it can be
// tried: "Video file is offline" (gone), "Video file is empty (0 bytes)", or "Not a video
// file: a device, folder or pipe, not a regular file". Only a file that is gone is offline;
// the other two are there and will not become videos by waiting.
// Goes through EncodeName, so a name that is not UTF-8 is judged by its own bytes.
QString VideoFileUnusableText(const QString& path);

QString IncludeSlash(const QString& path);
QString ExcludeSlash(const QString& path);
QString JoinPath(const QString& folder, const QString& name);
// The folder above, ending in "/"; "/" and relative names without a folder stay unchanged.
QString ParentFolder(const QString& path);

// "list.txt" -> "list_20130915_142501_007.txt" (current time, or the file's last-write time).
QString DateStampedName(const QString& name, const QDateTime& when = QDateTime::currentDateTime());
QString DateStampedNameOfFile(const QString& name);
// The path itself when free, else stem + "_00001" + extension, the first that is free.
QString UniqueFileName(const QString& path);

// Names of the plain files in the folder matching the mask ("*" when empty; "*.*" means every
// file). No sub-folders.
QStringList ListFiles(const QString& folder, const QString& mask = QString());
// ListFiles, then every sub-folder not starting with "." and not exactly "thumbs", its names
// prefixed with the sub-folder and "/".
QStringList ListFilesDeep(const QString& folder, const QString& mask = QString());

bool EnsureFolderOf(const QString& path);
// Copies over an existing target (through a temporary file renamed into place).
bool CopyFileEnsure(const QString& source, const QString& target);
// Renames or moves; never replaces an existing target.
bool RenameFileEnsure(const QString& oldPath, const QString& newPath);
bool DeleteIfExists(const QString& path);
// Deletes the file; on failure and with messages shows "Could not delete file: " + path.
bool DeleteFileEx(const QString& path, bool withMessages);
// Deletes the folder and its contents; "Could not delete directory: " + path on failure.
bool DeleteFolderEx(const QString& path, bool withMessages);
// Size in bytes, 0 when not found.
qint64 FileSize64(const QString& path);
// Last-write time as a day count, 0 when it cannot be read.
double FileDateTime(const QString& path);

} // namespace Paths
