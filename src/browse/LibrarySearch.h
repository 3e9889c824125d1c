#pragma once

#include <vector>

#include <QDate>
#include <QString>
#include <QStringList>

class Library;
struct TVideoFile;

// A parsed library search: words that must occur and words ("-word") that must not, all
// folded with ASCII lower case, matched as plain substrings of a file's haystack.
class SearchQuery {
public:
    SearchQuery() = default;
    // Folds the text (ASCII letters only) and splits it at blanks, double quotes grouping a
    // phrase ("" inside a group is one quote); empty words are dropped.
    explicit SearchQuery(const QString& text);

    // False for an empty text: then every file matches without building its haystack.
    bool isPresent() const { return present_; }
    const QStringList& words() const { return words_; }
    const QStringList& included() const { return included_; }
    const QStringList& excluded() const { return excluded_; }

    // The haystack must already be folded (FoldAscii).
    bool matchesFolded(QStringView foldedHaystack) const;
    // Folds a copy and matches; for callers outside the filter loop.
    bool matches(const QString& haystack) const;

    // Lower-cases the 26 ASCII capitals in place.
    static void FoldAscii(QString& text);

private:
    bool present_ = false;
    QStringList words_;
    QStringList included_;
    QStringList excluded_; // without the leading "-"; a lone "-" excludes nothing
};

// What the filter pass of the library view reads from its controls.
struct LibraryFilterOptions {
    QString searchText;
    // "Also search in tags": the video's keywords, performers, notes, summary and URL are
    // searched too, and files without a video are not listed at all.
    bool searchInTags = true;
    // Inclusive day range of the file's modification time; an invalid date leaves that end open.
    QDate from;
    QDate to;
};

// The filter pass of the library view, without a window.
namespace LibraryFilter {

// Day count (since 1899-12-30) of a date, and the whole day of a day-count date-time.
qint64 DayNumber(const QDate& date);
qint64 DayOf(double dateTimeDays);

// The haystack of a file: Path, a blank, FileName and, with tags, the video's Keywords,
// Performers, Html, Summary and Url written one after the other. Appends to *out.
void AppendHaystack(const TVideoFile& file, bool withTags, QString* out);

// The rows for the options, in the library's file order: files with a name, with a video when
// searching in tags, matching the query, modified within the day range. Returns false (and
// leaves *rows alone) while the library's files are not yet matched to their videos.
bool FilterRows(const Library& library, const LibraryFilterOptions& options, std::vector<TVideoFile*>* rows);

} // namespace LibraryFilter
