/*
 * Adds the options that choose the library view's rows to a parser, and after parsing reads them
 * into a ListRowOptions. The dates start as DateRange::FirstDay() and today, and each is replaced
 * only when its option is given. A bad date, an unknown sort caption, or --desc without --sort
 * makes Read print to ctx.err and return false.
 */
#include "cli/ListOptions.h"

#include <QDate>

#include "browse/DateRange.h"

namespace ListOptions {

namespace {
// The format is strict, and a date that does not exist, such as 2023-02-30, gives an invalid
// QDate. On failure the invalid value is still stored, but the caller then stops.
bool parseDay(const QString& text, QDate* day) {
    *day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return day->isValid();
}
} // namespace

void Add(QCommandLineParser& parser) {
    parser.addOption({"search", "search text (words, \"phrases\", -exclusions)", "TEXT"});
    parser.addOption({"no-tags", "do not search in tags (files without a video are listed too)"});
    parser.addOption({"from", "first day of the modification range (default 2000-01-01)", "YYYY-MM-DD"});
    parser.addOption({"to", "last day of the modification range (default today)", "YYYY-MM-DD"});
    parser.addOption({"sort", "sort by the column with this caption", "CAPTION"});
    parser.addOption({"desc", "reverse the sort (the second click on the header)"});
}

// The defaults are set first, so a missing --from or --to keeps them. The first bad value returns
// false, and fields after it keep whatever they already held.
bool Read(const QCommandLineParser& parser, CliContext& ctx, ListRowOptions* out) {
    LibraryFilterOptions& options = out->filter;
    options.searchText = parser.value("search");
    options.searchInTags = !parser.isSet("no-tags");
    options.from = DateRange::FirstDay();
    options.to = QDate::currentDate();
    if (parser.isSet("from") && !parseDay(parser.value("from"), &options.from)) {
        ctx.err << "--from needs a date as YYYY-MM-DD: " << parser.value("from") << "\n";
        return false;
    }
    if (parser.isSet("to") && !parseDay(parser.value("to"), &options.to)) {
        ctx.err << "--to needs a date as YYYY-MM-DD: " << parser.value("to") << "\n";
        return false;
    }
    // Resetting first means an earlier sort column in *out never survives a call without --sort.
    out->sortColumn.reset();
    if (parser.isSet("sort")) {
        LibraryColumn column;
        if (!LibraryColumns::FromCaption(parser.value("sort"), &column)) {
            ctx.err << "Unhandled column in sort: " << parser.value("sort") << "\n";
            return false;
        }
        out->sortColumn = column;
    } else if (parser.isSet("desc")) {
        ctx.err << "--desc needs --sort\n";
        return false;
    }
    out->descending = parser.isSet("desc");
    return true;
}

} // namespace ListOptions
