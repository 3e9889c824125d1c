// lumivault-cli export-html: the HTML export of the rows `list` would print.
#include "cli/CliCommand.h"
#include "cli/ListOptions.h"

#include <QCommandLineParser>

#include "browse/HtmlExport.h"
#include "browse/LibraryRows.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "settings/AppContext.h"
#include "settings/DataLocations.h"

namespace {

// Parses the list options and one output path, opens the library, then filters and sorts the rows
// as `list` would and writes them with HtmlExport. Usage and open problems give CliUsageError, and
// a failed write gives CliSomeFailed.
int runExportHtml(CliContext& ctx) {
    QCommandLineParser parser;
    parser.setApplicationDescription("Writes the rows `list` would print as the HTML file of \"Export/Print\" "
                                     "(UTF-8 with a byte order mark, CR LF, values HTML-escaped).");
    parser.addHelpOption();
    ListOptions::Add(parser);
    parser.addPositionalArgument("OUT.html", "the file to write (replaced when it exists)");
    if (!parser.parse(ctx.args)) {
        ctx.err << parser.errorText() << "\n";
        return CliUsageError;
    }
    if (parser.isSet("help")) {
        // Help goes to standard output and counts as success.
        ctx.out << parser.helpText();
        return CliOk;
    }
    if (parser.positionalArguments().size() != 1) {
        ctx.err << "export-html needs exactly one OUT.html\n";
        return CliUsageError;
    }
    ListRowOptions options;
    if (!ListOptions::Read(parser, ctx, &options)) return CliUsageError;

    // No CliSession here: the export only reads the library, so the settings folder is not held
    // against the desktop program.
    AppContext context;
    context.settingsFolder = DataLocations::GetSettingsFolder();
    LibraryDatabase db(LibraryDatabase::PathIn(context.settingsFolder));
    Library library;
    QString error;
    if (!OpenCliLibrary(ctx, context, db, library)) return CliUsageError;
    // A library opened read-only ends the command with status 1; this function prints no message
    // of its own for it.
    if (context.libraryReadOnly) return CliUsageError;

    LibraryRows rows;
    rows.setSort(options.sortColumn, options.descending);
    if (!rows.refilter(library, options.filter)) {
        ctx.err << "The library's files are not matched to their videos\n";
        return CliUsageError;
    }
    const QString out = parser.positionalArguments().first();
    // The output file is named in the message, ahead of the writer's reason.
    if (!HtmlExport::Write(rows.rows(), out, &error)) {
        ctx.err << out << ": " << error << "\n";
        return CliSomeFailed;
    }
    return CliOk;
}

// Registered while statics are initialized, through CliRegistrar.
const CliRegistrar reg({"export-html", "export-html [list options] OUT.html",
                        "writes the HTML export of the rows list would print", runExportHtml});

} // namespace
