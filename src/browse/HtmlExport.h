#pragma once

#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>

struct TVideoFile;

// The "Export/Print" file: every row of the library view as one HTML table (Name, Size,
// Rating, Dimensions, Length, Date Modified, Path, Tags, Url), UTF-8 with a byte order mark,
// every line ending in CR LF. Every value is HTML-escaped; a line break inside a value (the
// tags of a video) is written as CR LF, so the cell runs over several lines of the file. A
// file without a video gets empty cells for the video's columns.
namespace HtmlExport {

// "&", "<", ">", '"' and "'" as character references.
QString Escape(const QString& text);

// A day count as "yyyy-mm-dd hh:nn:ss" (the list's "Date modified" text), read straight from
// the count: the local-time conversion of QDateTime asks the system for the zone on every call.
QString DateText(double days);

// The whole file for these rows, in this order.
QByteArray Build(const std::vector<TVideoFile*>& rows);

// The folder exports go to: "$XDG_CACHE_HOME/Lumivault/temp/" (default
// "~/.cache/Lumivault/temp/"), ending in "/".
QString ExportFolder();
// "export_yyyymmdd_hhnnss_zzz.html" in folder, made unique further when that name is taken.
QString NewExportPath(const QString& folder, const QDateTime& now = QDateTime::currentDateTime());

// Builds and writes the file (temporary name renamed into place; the folder is created when
// missing). False with *error when it could not be written.
bool Write(const std::vector<TVideoFile*>& rows, const QString& path, QString* error = nullptr);

} // namespace HtmlExport
