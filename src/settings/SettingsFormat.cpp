/*
 * Converts settings and session values to and from their line-based text. Escape and Unescape add
 * or drop a leading ">" on each line. GetSection and SetSection find a "[entry]" header and its
 * value lines up to the next "[" line, and the remaining functions give the exact text of
 * list-view rows, numbers, item indexes and the window position line. Nothing here keeps state:
 * the caller splits a file into lines, picks a section, unescapes it and decodes the value, and
 * reverses those steps to write.
 */
#include "settings/SettingsFormat.h"

#include <QLocale>

#include "util/Strings.h"

using Strings::TrimText;

namespace SettingsFormat {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
const QString kChecked = QStringLiteral("<checked>");
const QString kCaption = QStringLiteral("<caption>");
const QString kFF = QStringLiteral("<FF>");
} // namespace

// Each line gets ">", so a value line that starts with "[" cannot end its section early; for
// example "a" and "[b" become ">a" and ">[b".
QString Escape(const QString& s) {
    QStringList lines = Strings::SplitLines(TrimText(s));
    for (QString& l : lines)
        l.prepend(u'>');
    return TrimText(lines.join(kCrLf));
}

// Drops at most one ">" per line, so a value whose own text began with ">" keeps that character
// after a round trip through Escape.
QString Unescape(const QString& s) {
    QStringList lines = Strings::SplitLines(TrimText(s));
    for (QString& l : lines)
        if (l.startsWith(u'>')) l.remove(0, 1);
    return TrimText(lines.join(kCrLf));
}

QString GetSection(const QStringList& lines, const QString& entry) {
    const QString header = u'[' + entry + u']';
    // indexOf finds only the first matching header; a second section of the same name is never
    // read.
    const qsizetype at = lines.indexOf(header);
    if (at < 0) return {};
    QStringList value;
    for (qsizetype i = at + 1; i < lines.size(); ++i) {
        const QString& l = lines[i];
        // Any line starting with "[" ends the value, which is why stored values go through Escape
        // first.
        if (l.startsWith(u'[')) break;
        if (!TrimText(l).isEmpty()) value << l;
    }
    return TrimText(value.join(kCrLf));
}

void SetSection(QStringList& lines, const QString& entry, const QStringList& valueLines) {
    const QString header = u'[' + entry + u']';
    const qsizetype at = lines.indexOf(header);
    if (at < 0) {
        lines << header << valueLines;
        return;
    }
    qsizetype end = at + 1;
    while (end < lines.size() && !lines[end].startsWith(u'['))
        ++end;
    // Example: lines [A], x, blank, [B] with SetSection(A, {y}) remove indices 1 to 2, then insert
    // y, giving [A], y, [B]; blank lines inside the old section are removed too.
    lines.remove(at + 1, end - at - 1);
    for (qsizetype i = 0; i < valueLines.size(); ++i)
        lines.insert(at + 1 + i, valueLines[i]);
}

QString EncodeListViewRows(const QList<ListViewRow>& rows) {
    QStringList lines;
    for (const ListViewRow& r : rows) {
        QString line = kChecked + (r.checked ? u'1' : u'0') + kCaption + r.caption;
        for (const QString& s : r.subItems)
            line += kFF + s;
        lines << line;
    }
    // A checked row with caption "C" and sub-items a and b gives "<checked>1<caption>C<FF>a<FF>b",
    // then Escape puts ">" in front.
    return Escape(lines.join(kCrLf));
}

QList<ListViewRow> DecodeListViewRows(const QString& value) {
    QList<ListViewRow> rows;
    for (const QString& line : Strings::SplitLines(value)) {
        if (line.isEmpty()) continue;
        const QStringList items = Strings::Split(line, kFF, true);
        if (items.isEmpty()) continue;
        ListViewRow row;
        const QString& first = items.first();
        // For "<checked>1<caption>C" the caption starts after index 10, giving "C"; checked comes
        // from the text before the marker containing "<checked>1".
        if (first.contains(kCaption)) {
            const qsizetype at = first.indexOf(kCaption);
            // The caption is the second part of a split at "<caption>".
            QString caption = first.mid(at + kCaption.size());
            const qsizetype next = caption.indexOf(kCaption);
            if (next >= 0) caption.truncate(next);
            row.caption = caption;
            row.checked = first.left(at).contains(kChecked + u'1');
        } else {
            const QStringList parts = first.split(u'#');
            row.caption = parts.value(0);
            row.checked = parts.value(1) == QStringLiteral("1");
            row.selected = parts.value(2) == QStringLiteral("1");
        }
        row.subItems = items.mid(1);
        rows << row;
    }
    return rows;
}

QString FormatValue(double v) {
    // Rounds through float first: 0.1 becomes 0.100000001... and is printed "0.10000"; 2.5 gives
    // "2.50000".
    return QString::number(double(float(v)), 'f', 5);
}

double ParseValue(const QString& text, bool* ok) {
    bool good = false;
    // The C locale always reads a point as the decimal separator, so "2.5" parses the same under a
    // locale that uses a comma.
    const double v = QLocale::c().toDouble(TrimText(text), &good);
    if (ok) *ok = good;
    return good ? v : 0.0;
}

int ParseItemIndex(const QString& text) {
    bool good = false;
    const int v = TrimText(text).toInt(&good);
    return good ? v : -1;
}

QString FormatPlacement(const QRect& normalGeometry, bool maximized, const QRect& workArea) {
    int left, top, width, height;
    if (maximized) {
        const int w = workArea.width();
        const int h = workArea.height();
        // Only the work area's size is used: 1920 by 1040 gives left 120, top 130, width 1680 and
        // height 780, and the work area's own x and y are ignored.
        left = w / 16;
        top = h / 8;
        width = w - 2 * (w / 16);
        height = h - 2 * (h / 8);
    } else {
        left = normalGeometry.x();
        top = normalGeometry.y();
        width = normalGeometry.width();
        height = normalGeometry.height();
    }
    if (left < -100 || top < -100) return {};
    return QStringLiteral("%1,%2,%3,%4,%5")
        .arg(left)
        .arg(top)
        .arg(width)
        .arg(height)
        .arg(maximized ? QStringLiteral("Max") : QStringLiteral("Normal"));
}

WindowPlacement ParsePlacement(const QString& value) {
    WindowPlacement p;
    if (value.isEmpty()) return p;
    p.empty = false;
    const QStringList items = Strings::Split(value, QStringLiteral(","), true);
    bool okLeft = false, okTop = false;
    const int left = items.value(0).toInt(&okLeft);
    const int top = items.value(1).toInt(&okTop);
    QString state = items.value(4);
    // Example: "abc,20,800,600,Normal" or "-200,0,800,600,Normal" reads as maximized and returns
    // with no rect.
    if (!okLeft || !okTop || left < -100 || top < -100) state = QStringLiteral("Max");
    if (state == QStringLiteral("Max")) {
        p.maximized = true;
        return p;
    }
    const int width = items.value(2).toInt();
    const int height = items.value(3).toInt();
    // "10,20,800,600,Normal" gives QRect(10, 20, 800, 600); a negative or unparsable size becomes
    // 0.
    p.rect = QRect(left, top, width > 0 ? width : 0, height > 0 ? height : 0);
    return p;
}

} // namespace SettingsFormat
