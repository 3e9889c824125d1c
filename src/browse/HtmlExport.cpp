/*
 * Produces the export HTML: the fixed head lines, one table row of nine cells for each file, then
 * the fixed tail, each line ended by CR LF, and the whole text encoded as UTF-8 after a byte order
 * mark. Every cell value passes through appendEscaped. DateText writes the modified date by hand
 * through appendNumber. It falls back to the Formats conversion only for dates QDate cannot hold
 * or that fall before year 1. ExportFolder and NewExportPath choose where the file goes, and Write
 * hands the bytes from Build to an atomic write.
 */
#include "browse/HtmlExport.h"

#include <cmath>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "browse/LibraryColumns.h"
#include "library/Records.h"
#include "util/Formats.h"
#include "util/Paths.h"
#include "util/TextFiles.h"

namespace HtmlExport {

namespace {

const char* const kHead[] = {
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">",
    "<!--<meta http-equiv=\"X-UA-Compatible\" content=\"IE=8\" />-->",
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">",
    "",
    "<head>",
    "",
    "  <style>",
    " th { font-family: Verdana; font-size: 10px; background: gray; color: white; }",
    " td { font-family: Verdana; font-size: 10px; white-space: nowrap; }",
    " table#table1 tr td:nth-child(odd) { background: #eeeeff } ",
    " table#table1 tr td:nth-child(even) { background: #f2f2ff } ",
    " table#table1 tr td:nth-child(2) { text-align: right }",
    "</style>",
    "<body>",
    "<table id=\"table1\">",
    "<tr>",
    "<th>Name",
    "<th>Size",
    "<th>Rating",
    "<th>Dimensions",
    "<th>Length",
    "<th>Date Modified",
    "<th>Path",
    "<th>Tags",
    "<th>Url",
};
const char* const kTail[] = {"</table>", "</body>", "</html>"};

const QString kCrLf = QStringLiteral("\r\n");

// Appends the escaped text; CR, LF and CR LF inside it become CR LF.
void appendEscaped(QString& out, const QString& text) {
    // Plain characters are not copied one by one. plainFrom marks the start of the pending run,
    // which is appended in one piece just before each replacement and once more at the end. For
    // "a\r\nb" the run "a" goes out, then one CR LF, the LF is skipped, and "b" follows.
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        const char* ref = nullptr;
        switch (c) {
        case u'&': ref = "&amp;"; break;
        case u'<': ref = "&lt;"; break;
        case u'>': ref = "&gt;"; break;
        case u'"': ref = "&quot;"; break;
        case u'\'': ref = "&#39;"; break;
        case u'\r':
        case u'\n': ref = "\r\n"; break;
        default: continue;
        }
        out.append(QStringView(p + plainFrom, i - plainFrom));
        out.append(QLatin1StringView(ref));
        // Without this skip, a CR LF in the text would come out as two line breaks.
        if (c == u'\r' && i + 1 < n && p[i + 1] == u'\n') ++i;
        plainFrom = i + 1;
    }
    out.append(QStringView(p + plainFrom, n - plainFrom));
}

// A cell is "<td>", the escaped value and CR LF; no closing tag is written.
void cell(QString& out, const QString& value) {
    out.append(QLatin1StringView("<td>"));
    appendEscaped(out, value);
    out.append(kCrLf);
}

// Collects the digits least significant first, then writes them back in reverse, padding with
// zeros up to width: 7 with width 2 gives "07", and 2024 with width 4 gives "2024". Callers here
// pass only values of zero or more.
void appendNumber(QString& out, qint64 value, int width) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 || n < width);
    while (n > 0)
        out.append(QLatin1Char(digits[--n]));
}

} // namespace

QString DateText(double days) {
    if (!std::isfinite(days)) return QString();
    // As Formats::DaysToDateTime splits the count: the day in the whole part, the time of day
    // in the fraction's magnitude, rounded to the millisecond.
    constexpr qint64 msPerDay = 86'400'000;
    // Example: 45000.75 gives day 45000 and 64,800,000 ms, so 18:00:00. A fraction that rounds up
    // to a whole day moves to the next day (one earlier for a negative count) with 0 ms. For -1.25
    // the day is -1, and the magnitude 0.25 gives 06:00:00.
    qint64 day = qint64(std::trunc(days));
    qint64 ms = std::llround(std::fabs(days - double(day)) * double(msPerDay));
    if (ms >= msPerDay) {
        ms -= msPerDay;
        day += days >= 0 ? 1 : -1;
    }
    // Day 0 is 1899-12-30, so day -1 is 1899-12-29.
    const QDate date = QDate(1899, 12, 30).addDays(day);
    if (!date.isValid() || date.year() < 1) return Formats::FormatTimestamp(Formats::DaysToDateTime(days));
    const qint64 seconds = ms / 1000;
    QString out;
    out.reserve(19);
    appendNumber(out, date.year(), 4);
    out.append(u'-');
    appendNumber(out, date.month(), 2);
    out.append(u'-');
    appendNumber(out, date.day(), 2);
    out.append(u' ');
    appendNumber(out, seconds / 3600, 2);
    out.append(u':');
    appendNumber(out, seconds / 60 % 60, 2);
    out.append(u':');
    appendNumber(out, seconds % 60, 2);
    return out;
}

QString Escape(const QString& text) {
    QString out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

QByteArray Build(const std::vector<TVideoFile*>& rows) {
    QString text;
    text.reserve(qsizetype(2048 + rows.size() * 220));
    for (const char* line : kHead) {
        text.append(QLatin1StringView(line));
        text.append(kCrLf);
    }
    const QString empty;
    const QLocale locale;
    for (const TVideoFile* file : rows) {
        // A null row is skipped. A file without a video entry still gets a row, with empty Rating,
        // Dimensions, Length, Tags and Url cells.
        if (!file) continue;
        const TVideoEntry* e = file->VideoEntryIdx;
        text.append(QLatin1StringView("<tr>\r\n"));
        cell(text, file->FileName);
        cell(text, Formats::FormatFileSize(file->Size, locale));
        cell(text, e ? QString::number(e->Rating) : empty);
        cell(text, e ? LibraryColumns::DimensionsText(*e) : empty);
        cell(text, e ? e->VideoLength_hhmmss : empty);
        cell(text, DateText(file->DateM));
        cell(text, file->Path);
        cell(text, e ? e->Keywords : empty);
        cell(text, e ? e->Url : empty);
    }
    for (const char* line : kTail) {
        text.append(QLatin1StringView(line));
        text.append(kCrLf);
    }
    QByteArray bytes("\xEF\xBB\xBF");
    bytes.append(text.toUtf8());
    return bytes;
}

QString ExportFolder() {
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // Falls back to ~/.cache when Qt reports no cache location.
    if (cache.isEmpty()) cache = QDir::homePath() + QStringLiteral("/.cache");
    return Paths::IncludeSlash(cache) + QStringLiteral("Lumivault/temp/");
}

QString NewExportPath(const QString& folder, const QDateTime& now) {
    return Paths::UniqueFileName(Paths::IncludeSlash(folder) + Paths::DateStampedName(QStringLiteral("export.html"), now));
}

bool Write(const std::vector<TVideoFile*>& rows, const QString& path, QString* error) {
    return TextFiles::WriteFileAtomic(path, Build(rows), error);
}

} // namespace HtmlExport
