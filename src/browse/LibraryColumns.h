#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct TVideoFile;
struct TVideoEntry;

// The ten columns of the library view, in their design order (the model's column numbers).
enum class LibraryColumn : int {
    Star = 0,
    Filename,
    Size,
    Rating,
    Dimensions,
    Length,
    DateModified,
    Path,
    Tags,
    Url,
    Count
};

// One column of the layout: caption, width in pixels, alignment letter ("L" or "R") and tag.
struct ColumnSpec {
    QString caption;
    int width = 0;
    QChar align = u'L';
    int tag = 0;

    bool operator==(const ColumnSpec&) const = default;
    // "Size:90:R:0"
    QString ToLine() const;
};

// Captions, design layout, saved layout lines and the cell texts of the library view's columns.
namespace LibraryColumns {

constexpr int kCount = int(LibraryColumn::Count);

// The caption of a column ("*", "Filename", "Size", ...).
QString Caption(LibraryColumn column);
// The column with that caption (exact comparison); false for an unknown caption.
bool FromCaption(const QString& caption, LibraryColumn* column);

// The design layout, in design order.
const QList<ColumnSpec>& Design();

// The layout in force built from the saved lines of `edColumns` ("caption:width", display
// order): an empty list gives the design layout; each line gets the alignment and tag of the
// design column with its caption. Lines whose caption is unknown, repeated, or without a
// caption are dropped (named in *dropped) so they leave the saved layout for good; a width
// that is not a positive number takes the design width.
QList<ColumnSpec> FromSavedLines(const QStringList& lines, QStringList* dropped = nullptr);
// The `edColumns` lines of a layout: "caption:width".
QStringList ToSavedLines(const QList<ColumnSpec>& layout);

// The texts the view shows. A file without a video entry gives empty texts for the entry's
// columns. The star column has no text (its cell shows a picture).
QString CellText(LibraryColumn column, const TVideoFile& file);
// "1.50 GB", "800 b": the size text with a blank between number and unit.
QString SizeText(qint64 size);
// The unit of SizeText: "b", "KB", "MB" or "GB".
QString SizeUnit(qint64 size);
// "1920x1080"; empty when the width is below 1.
QString DimensionsText(const TVideoEntry& entry);
// "hh:mm:ss" (or "mm:ss", or seconds) as seconds; -1 when the text is not a length.
qint64 LengthSeconds(const QString& hhmmss);

} // namespace LibraryColumns

namespace LibraryColumns {
// The part of a file's folder that stands for its volume: "/media/USER/DISK/",
// "/run/media/USER/DISK/", "/mnt/DISK/", "//SERVER/SHARE/", else the first folder ("/home/");
// a path of at most two characters is its own root. A file whose root is missing shows grey,
// a missing file under a present root red.
QString PathRoot(const QString& path);
} // namespace LibraryColumns
