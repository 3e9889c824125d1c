// lumivault-cli list: the library view's rows after its search, filter and sort.
#include "cli/CliCommand.h"

#include <QCommandLineParser>
#include <QDate>

#include "browse/DateRange.h"
#include "browse/LibraryColumns.h"
#include "browse/LibraryRows.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "library/LibrarySession.h"
#include "library/Records.h"
#include "settings/AppContext.h"
#include "settings/DataLocations.h"

namespace {

// One field of a tab-separated line: tabs and line breaks inside a value would split the
// record, so they are written as blanks.
QString Field(QString text) {
    for (QChar& c : text)
        if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
    return text;
}

bool ParseDay(const QString& text, QDate* day) {
    *day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return day->isValid();
}

int runList(CliContext& ctx) {
    QCommandLineParser parser;
    parser.setApplicationDescription("Prints the library view's rows: Filename, Size, Rating, Dimensions, "
                                     "Length, Date modified, Path, Tags, "
                                     "URL, separated by tabs.");
    parser.addHelpOption();
    parser.addOption({"search", "search text (words, \"phrases\", -exclusions)", "TEXT"});
    parser.addOption({"no-tags", "do not search in tags (files without a video are listed too)"});
    parser.addOption({"from", "first day of the modification range (default 2000-01-01)", "YYYY-MM-DD"});
    parser.addOption({"to", "last day of the modification range (default today)", "YYYY-MM-DD"});
    parser.addOption({"sort", "sort by the column with this caption", "CAPTION"});
    parser.addOption({"desc", "reverse the sort (the second click on the header)"});
    if (!parser.parse(ctx.args)) {
        ctx.err << parser.errorText() << "\n";
        return CliUsageError;
    }
    if (parser.isSet("help")) {
        ctx.out << parser.helpText();
        return CliOk;
    }
    if (!parser.positionalArguments().isEmpty()) {
        ctx.err << "list takes no arguments besides its options\n";
        return CliUsageError;
    }

    LibraryFilterOptions options;
    options.searchText = parser.value("search");
    options.searchInTags = !parser.isSet("no-tags");
    options.from = DateRange::FirstDay();
    options.to = QDate::currentDate();
    if (parser.isSet("from") && !ParseDay(parser.value("from"), &options.from)) {
        ctx.err << "--from needs a date as YYYY-MM-DD: " << parser.value("from") << "\n";
        return CliUsageError;
    }
    if (parser.isSet("to") && !ParseDay(parser.value("to"), &options.to)) {
        ctx.err << "--to needs a date as YYYY-MM-DD: " << parser.value("to") << "\n";
        return CliUsageError;
    }
    std::optional<LibraryColumn> sortColumn;
    if (parser.isSet("sort")) {
        LibraryColumn column;
        if (!LibraryColumns::FromCaption(parser.value("sort"), &column)) {
            ctx.err << "Unhandled column in sort: " << parser.value("sort") << "\n";
            return CliUsageError;
        }
        sortColumn = column;
    } else if (parser.isSet("desc")) {
        ctx.err << "--desc needs --sort\n";
        return CliUsageError;
    }

    AppContext context;
    context.settingsFolder = DataLocations::GetSettingsFolder();
    LibraryDatabase db(LibraryDatabase::PathIn(context.settingsFolder));
    Library library;
    QString error;
    QStringList messages;
    if (!LibrarySession::Open(context, db, library, &error, &messages)) {
        ctx.err << error << "\n";
        return CliUsageError;
    }
    for (const QString& m : messages)
        ctx.err << m << "\n";
    if (context.libraryReadOnly) return CliUsageError;

    LibraryRows rows;
    rows.setSort(sortColumn, parser.isSet("desc"));
    if (!rows.refilter(library, options)) {
        ctx.err << "The library's files are not matched to their videos\n";
        return CliUsageError;
    }
    static const LibraryColumn columns[] = {
        LibraryColumn::Filename,   LibraryColumn::Size,   LibraryColumn::Rating,
        LibraryColumn::Dimensions, LibraryColumn::Length, LibraryColumn::DateModified,
        LibraryColumn::Path,       LibraryColumn::Tags,   LibraryColumn::Url};
    for (const TVideoFile* file : rows.rows()) {
        QStringList fields;
        for (LibraryColumn c : columns)
            fields << Field(LibraryColumns::CellText(c, *file));
        ctx.out << fields.join(u'\t') << "\n";
    }
    return CliOk;
}

const CliRegistrar
    reg({"list",
         "list [--search TEXT] [--no-tags] [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--sort CAPTION "
         "[--desc]]",
         "the library view's rows after search, filter and sort", runList});

} // namespace
