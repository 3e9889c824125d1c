// lumivault-cli list: the library view's rows after its search, filter and sort.
#include "cli/CliCommand.h"
#include "cli/ListOptions.h"

#include <QCommandLineParser>

#include "browse/LibraryColumns.h"
#include "browse/LibraryRows.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "library/Records.h"
#include "settings/AppContext.h"
#include "settings/DataLocations.h"

namespace {

// One field of a tab-separated line: tabs and line breaks inside a value would split the
// record, so they are written as blanks.
QString Field(QString text) {
    // Each character is replaced in place, so the length is unchanged. For example, "a\tb\r\nc"
    // becomes "a b  c".
    for (QChar& c : text)
        if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
    return text;
}

// Parses the shared row options, opens the library, filters and sorts it through LibraryRows, and
// prints one tab-separated line per row.
int runList(CliContext& ctx) {
    QCommandLineParser parser;
    parser.setApplicationDescription("Prints the library view's rows: Filename, Size, Rating, Dimensions, "
                                     "Length, Date modified, Path, Tags, "
                                     "URL, separated by tabs.");
    parser.addHelpOption();
    ListOptions::Add(parser);
    if (!parser.parse(ctx.args)) {
        ctx.err << parser.errorText() << "\n";
        return CliUsageError;
    }
    if (parser.isSet("help")) {
        ctx.out << parser.helpText();
        return CliOk;
    }
    // Any positional argument is refused, because every choice is made through the options.
    if (!parser.positionalArguments().isEmpty()) {
        ctx.err << "list takes no arguments besides its options\n";
        return CliUsageError;
    }

    ListRowOptions options;
    if (!ListOptions::Read(parser, ctx, &options)) return CliUsageError;

    // Only settingsFolder is filled before OpenCliLibrary. A library that opens read-only ends
    // with CliUsageError and prints no rows.
    AppContext context;
    context.settingsFolder = DataLocations::GetSettingsFolder();
    LibraryDatabase db(LibraryDatabase::PathIn(context.settingsFolder));
    Library library;
    if (!OpenCliLibrary(ctx, context, db, library)) return CliUsageError;
    if (context.libraryReadOnly) return CliUsageError;

    LibraryRows rows;
    // The sort is set before refilter, so the rows come out already in sort order. With no --sort,
    // sortColumn is empty.
    rows.setSort(options.sortColumn, options.descending);
    if (!rows.refilter(library, options.filter)) {
        ctx.err << "The library's files are not matched to their videos\n";
        return CliUsageError;
    }
    // The column order matches the description given to the parser. Each row becomes nine fields,
    // with tabs and line breaks inside a cell turned into blanks by Field.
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
