// lumivault-cli frames search / frames random: the frames the two searches of the "Find Frames"
// tab would show, one full path a line, in the order drawn.
#include "cli/FrameSearchCommands.h"

#include <cstdio>

#include <QCommandLineParser>
#include <QFile>

#include "browse/FrameSearch.h"
#include "library/FrameFiles.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "settings/AppContext.h"
#include "settings/DataLocations.h"
#include "settings/SettingsStore.h"

namespace {

// The stream is flushed first so that text already queued on it comes out before these bytes,
// which go straight to stdout. encodeName gives the file system's 8-bit form of the path rather
// than the stream's encoding.
void writePathLine(CliContext& ctx, const QString& path) {
    // Paths go out as the file system spells them.
    ctx.out.flush();
    const QByteArray bytes = QFile::encodeName(path);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

// A count of 10 by default; seed and text are always set by parseCommon before use.
struct Common {
    int count = 10;
    quint64 seed = 0;
    QString text;
};

// Parses --count, --seed and the one optional text; false (with the message) on a usage error.
bool parseCommon(QCommandLineParser& parser, CliContext& ctx, const QString& usage, Common* out) {
    parser.addHelpOption();
    parser.addOption(
        {"count",
         QStringLiteral("N: more than N frames are shown, as in the count box (%1 to %2, default 10)")
             .arg(FrameSearch::kMinCount)
             .arg(FrameSearch::kMaxCount),
         "N", "10"});
    parser.addOption(
        {"seed", "the random draw's seed: the same seed gives the same frames in the same order", "N"});
    QStringList args = ctx.args;
    // ctx.args begins "frames", "search" (or "random"), so removing the second word leaves one
    // program word: "frames search --count 5 cat" is parsed as "frames --count 5 cat".
    args.removeAt(1); // "frames search" -> one command word for the parser
    if (!parser.parse(args)) {
        ctx.err << parser.errorText() << "\n" << usage << "\n";
        return false;
    }
    if (parser.isSet("help")) {
        ctx.out << usage << "\n\n" << parser.helpText();
        return false;
    }
    bool ok = false;
    // toInt refuses fractions and non-numbers such as "5.0" or "abc"; the count must then lie from
    // kMinCount to kMaxCount, both included.
    out->count = parser.value("count").toInt(&ok);
    if (!ok || out->count < FrameSearch::kMinCount || out->count > FrameSearch::kMaxCount) {
        ctx.err << "--count needs a whole number from " << FrameSearch::kMinCount << " to "
                << FrameSearch::kMaxCount << ": " << parser.value("count") << "\n";
        return false;
    }
    if (parser.isSet("seed")) {
        // Any unsigned 64-bit value is taken; a negative, too large or non-numeric text fails.
        out->seed = parser.value("seed").toULongLong(&ok);
        if (!ok) {
            ctx.err << "--seed needs a whole number from 0 to 18446744073709551615: " << parser.value("seed")
                    << "\n";
            return false;
        }
    } else {
        // Without --seed each run draws a different seed.
        out->seed = FrameSearch::SeededRandom::NewSeed();
    }
    const QStringList rest = parser.positionalArguments();
    // At most one positional text; without one the text is empty.
    if (rest.size() > 1) {
        ctx.err << usage << "\n";
        return false;
    }
    out->text = rest.value(0);
    return true;
}

// Loads the settings store for the frames path. When the load fails, the error is printed and *ok
// set false, yet folders are still computed from whatever the store holds.
FrameFiles::FrameFolders folders(CliContext& ctx, bool* ok) {
    SettingsStore store;
    QString error;
    *ok = store.load(&error);
    if (!*ok) ctx.err << error << "\n";
    return FrameFiles::FoldersFor(store.value(SettingsKeys::FramesPath), DataLocations::GetSettingsFolder());
}

} // namespace

int RunFramesSearch(CliContext& ctx) {
    const QString usage = QStringLiteral(
        "Usage: frames search [--mode filename+comments|filename|comments] [--count N] [--seed N] TEXT");
    QCommandLineParser parser;
    parser.addOption({"mode", "where TEXT is looked for: filename+comments (default), filename or comments",
                      "MODE", "filename+comments"});
    Common common;
    // parseCommon's false means help when --help was set (status 0) and a usage error otherwise.
    if (!parseCommon(parser, ctx, usage, &common)) return parser.isSet("help") ? CliOk : CliUsageError;
    FrameSearch::Mode mode;
    if (!FrameSearch::ParseMode(parser.value("mode"), &mode)) {
        ctx.err << "--mode needs filename+comments, filename or comments: " << parser.value("mode") << "\n";
        return CliUsageError;
    }
    bool ok = false;
    const FrameFiles::FrameFolders f = folders(ctx, &ok);
    if (!ok) return CliUsageError;

    // The library is opened without a CliSession: the search only reads it.
    AppContext context;
    context.settingsFolder = DataLocations::GetSettingsFolder();
    LibraryDatabase db(LibraryDatabase::PathIn(context.settingsFolder));
    Library library;
    if (!OpenCliLibrary(ctx, context, db, library)) return CliUsageError;
    // The user frames of the library, which SearchSnapshots receives together with the snapshot
    // and videomark folders.
    const FrameSearch::UserFrameTable table(library.snapshotsAr());
    const FrameSearch::Result r = FrameSearch::SearchSnapshots(table, f.snapshotsPath, f.videomarksPath,
                                                               common.text, mode, common.count, common.seed);
    for (const FrameSearch::Found& found : r.frames)
        writePathLine(ctx, found.path);
    // Needed because writePathLine writes to stdout directly, past ctx.out.
    std::fflush(stdout);
    return CliOk;
}

int RunFramesRandom(CliContext& ctx) {
    const QString usage = QStringLiteral("Usage: frames random [--count N] [--seed N] [MASK]");
    QCommandLineParser parser;
    Common common;
    if (!parseCommon(parser, ctx, usage, &common)) return parser.isSet("help") ? CliOk : CliUsageError;
    bool ok = false;
    const FrameFiles::FrameFolders f = folders(ctx, &ok);
    if (!ok) return CliUsageError;
    // Only paths are printed: the user-frame records (for hints) are not needed.
    const FrameSearch::Result r = FrameSearch::SearchVideostrip(FrameSearch::UserFrameTable(), f.framesPath,
                                                                common.text, common.count, common.seed);
    for (const FrameSearch::Found& found : r.frames)
        writePathLine(ctx, found.path);
    std::fflush(stdout);
    return CliOk;
}
