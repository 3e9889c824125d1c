#pragma once

#include <optional>

#include <QCommandLineParser>

#include "browse/LibraryColumns.h"
#include "browse/LibrarySearch.h"
#include "cli/CliCommand.h"

// The options that choose the library view's rows (`list` and `export-html`): search text,
// tags searched or not, the modification range and the sort column.
struct ListRowOptions {
    LibraryFilterOptions filter;
    std::optional<LibraryColumn> sortColumn;
    bool descending = false;
};

namespace ListOptions {
// Adds --search, --no-tags, --from, --to, --sort and --desc to the parser.
void Add(QCommandLineParser& parser);
// Reads them after parsing; false (with the message on ctx.err) for a bad value.
bool Read(const QCommandLineParser& parser, CliContext& ctx, ListRowOptions* out);
} // namespace ListOptions
