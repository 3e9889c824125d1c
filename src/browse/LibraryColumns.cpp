/*
 * Design holds the ten library columns as one static list in the order of LibraryColumn, so a
 * column's number indexes it directly; Caption, FromCaption and FromSavedLines all rely on that
 * order. Saved layouts are "caption:width" lines. FromSavedLines turns them back into full column
 * specs, taking alignment and tag from the design, and ToSavedLines writes them out. The rest
 * turns file records into the view's texts and finds the volume part of a path.
 */
#include "browse/LibraryColumns.h"

#include <QSet>

#include "library/Records.h"
#include "util/Formats.h"

QString ColumnSpec::ToLine() const {
    return caption + u':' + QString::number(width) + u':' + align + u':' + QString::number(tag);
}

namespace LibraryColumns {

QString Caption(LibraryColumn column) {
    const int i = int(column);
    // Count and any number outside the design give an empty caption.
    if (i < 0 || i >= kCount) return QString();
    return Design()[i].caption;
}

bool FromCaption(const QString& caption, LibraryColumn* column) {
    const QList<ColumnSpec>& design = Design();
    for (int i = 0; i < design.size(); ++i) {
        if (design[i].caption == caption) {
            // column may be null, to test only whether the caption exists.
            if (column) *column = LibraryColumn(i);
            return true;
        }
    }
    return false;
}

const QList<ColumnSpec>& Design() {
    static const QList<ColumnSpec> design = {
        {QStringLiteral("*"), 25, u'L', 0},
        {QStringLiteral("Filename"), 450, u'L', 0},
        {QStringLiteral("Size"), 90, u'R', 0},
        {QStringLiteral("Rating"), 43, u'L', 0},
        {QStringLiteral("Dimensions"), 70, u'L', 0},
        {QStringLiteral("Length"), 50, u'L', 0},
        {QStringLiteral("Date modified"), 115, u'L', 0},
        {QStringLiteral("Path"), 110, u'L', 0},
        {QStringLiteral("Tags"), 50, u'L', 0},
        {QStringLiteral("URL"), 110, u'L', 0},
    };
    return design;
}

QList<ColumnSpec> FromSavedLines(const QStringList& lines, QStringList* dropped) {
    if (lines.isEmpty()) return Design();
    QList<ColumnSpec> layout;
    QSet<QString> seen;
    for (const QString& line : lines) {
        // The caption ends at the last colon. "Size:90" gives "Size" with width 90, and a line
        // without a colon keeps the design width. A ToLine text such as "Size:90:R:0" yields the
        // caption "Size:90:R", which is unknown and dropped.
        const qsizetype colon = line.lastIndexOf(u':');
        const QString caption = colon < 0 ? line : line.left(colon);
        LibraryColumn column;
        if (caption.isEmpty() || !FromCaption(caption, &column) || seen.contains(caption)) {
            if (dropped) *dropped << line;
            continue;
        }
        seen.insert(caption);
        ColumnSpec layoutColumn = Design()[int(column)];
        bool ok = false;
        // Without a colon ok stays false; "Size:abc" or "Size:0" also keep the design width.
        const int width = colon < 0 ? 0 : line.mid(colon + 1).trimmed().toInt(&ok);
        if (ok && width > 0) layoutColumn.width = width;
        layout << layoutColumn;
    }
    // Every saved line was unusable: the design layout rather than a view without columns.
    if (layout.isEmpty()) return Design();
    return layout;
}

QStringList ToSavedLines(const QList<ColumnSpec>& layout) {
    QStringList lines;
    for (const ColumnSpec& layoutColumn : layout)
        lines << layoutColumn.caption + u':' + QString::number(layoutColumn.width);
    return lines;
}

QString SizeUnit(qint64 size) {
    if (size < 1024) return QStringLiteral("b");
    if (size < 1048576) return QStringLiteral("KB");
    if (size < 1073741824) return QStringLiteral("MB");
    return QStringLiteral("GB");
}

QString SizeText(qint64 size) {
    const QString unit = SizeUnit(size);
    QString text = Formats::FormatFileSize(size);
    // The blank goes in only when the formatted text ends with the unit chosen above; otherwise
    // the text is returned unchanged.
    if (text.endsWith(unit)) text.insert(text.size() - unit.size(), u' ');
    return text;
}

QString DimensionsText(const TVideoEntry& entry) {
    if (entry.VideoWidth < 1) return QString();
    return QString::number(entry.VideoWidth) + u'x' + QString::number(entry.VideoHeight);
}

qint64 LengthSeconds(const QString& hhmmss) {
    // Up to three ":"-separated groups of digits, blanks around the whole allowed.
    const QStringView t = QStringView(hhmmss).trimmed();
    if (t.isEmpty()) return -1;
    // Each colon folds the group so far into seconds times 60: "1:02:03" goes 1, then 62, then 62
    // * 60 + 3 = 3723. An empty group ("1::2", "1:") or a fourth group gives -1. At most 12 digits
    // per group keep the total far below the qint64 limit.
    qint64 seconds = 0, part = 0;
    int parts = 1, digits = 0;
    for (const QChar c : t) {
        if (c == u':') {
            if (digits == 0 || ++parts > 3) return -1;
            seconds = seconds * 60 + part;
            part = 0;
            digits = 0;
        } else if (c >= u'0' && c <= u'9') {
            if (++digits > 12) return -1;
            part = part * 10 + (c.unicode() - u'0');
        } else {
            return -1;
        }
    }
    if (digits == 0) return -1;
    return seconds * 60 + part;
}

QString CellText(LibraryColumn column, const TVideoFile& file) {
    const TVideoEntry* entry = file.VideoEntryIdx;
    switch (column) {
    case LibraryColumn::Star:
        return QString();
    case LibraryColumn::Filename:
        return file.FileName;
    case LibraryColumn::Size:
        return SizeText(file.Size);
    case LibraryColumn::Rating:
        return entry ? QString::number(entry->Rating) : QString();
    case LibraryColumn::Dimensions:
        return entry ? DimensionsText(*entry) : QString();
    case LibraryColumn::Length:
        return entry ? entry->VideoLength_hhmmss : QString();
    case LibraryColumn::DateModified:
        // Unlike HtmlExport::DateText, this goes through the QDateTime conversion of Formats.
        return Formats::FormatTimestamp(Formats::DaysToDateTime(file.DateM));
    case LibraryColumn::Path:
        return file.Path;
    case LibraryColumn::Tags:
        return entry ? entry->Keywords : QString();
    case LibraryColumn::Url:
        return entry ? entry->Url : QString();
    case LibraryColumn::Count:
        break;
    }
    return QString();
}

} // namespace LibraryColumns

namespace LibraryColumns {

QString PathRoot(const QString& path) {
    if (path.size() <= 2) return path;
    // Returns the path up to and including the slash after the parts-th component past skip. With
    // too few slashes it returns the whole path, with a slash added when missing.
    // "/media/u/disk/v/a.mp4" gives "/media/u/disk/", and "//srv/share/x" gives "//srv/share/".
    auto firstParts = [&](int skip, int parts) {
        // Keeps `parts` components after the `skip` leading characters.
        qsizetype pos = skip;
        for (int i = 0; i < parts; ++i) {
            const qsizetype slash = path.indexOf(u'/', pos);
            if (slash < 0) return path.endsWith(u'/') ? path : path + u'/';
            pos = slash + 1;
        }
        return path.left(pos);
    };
    // The "//" test comes first because those paths also start with "/". "/mnt" alone reaches the
    // last branch and becomes "/mnt/".
    if (path.startsWith(QLatin1String("//"))) return firstParts(2, 2);
    if (path.startsWith(QLatin1String("/run/media/"))) return firstParts(1, 4);
    if (path.startsWith(QLatin1String("/media/"))) return firstParts(1, 3);
    if (path.startsWith(QLatin1String("/mnt/"))) return firstParts(1, 2);
    if (path.startsWith(u'/')) return firstParts(1, 1);
    // A relative path is returned unchanged.
    return path;
}

} // namespace LibraryColumns
