// lumivault-cli paths / scan / frames: the library path rows, the library scan and the
// generated frames of one video.
#include "cli/CliCommand.h"
#include "cli/FrameSearchCommands.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>

#include <unistd.h>

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "library/FrameFiles.h"
#include "scan/LibraryPath.h"
#include "scan/LibraryScan.h"
#include "settings/DataLocations.h"
#include "settings/InstanceGuard.h"
#include "settings/SettingsStore.h"
#include "util/Strings.h"

namespace {

// Cleared at the start of runScan and given to ScanLibraryRows as its cancel flag. SIGINT sets it
// only while the scan runs.
std::atomic_bool interrupted{false};

void onInterrupt(int) {
    interrupted = true;
}

QString defaultExtensions(const SettingsStore& store) {
    // A blank or whitespace-only setting falls back to the default extension list. Otherwise the
    // stored text is used unchanged.
    const QString text = store.value(SettingsKeys::VideoExtensions);
    return Strings::TrimText(text).isEmpty() ? LibraryPaths::DefaultVideoExtensions() : text;
}

bool loadStore(SettingsStore& store, CliContext& ctx) {
    QString error;
    if (store.load(&error)) return true;
    ctx.err << error << "\n";
    return false;
}

// The folder as a row keeps it: absolute, with a trailing "/", links not resolved.
QString rowFolder(const QString& dir) {
    // Example: "videos/../movies" run from /data gives "/data/movies/". cleanPath collapses ".."
    // as text, and absoluteFilePath resolves no symbolic links.
    return LibraryPaths::WithTrailingSlash(QDir::cleanPath(QFileInfo(dir).absoluteFilePath()));
}

void writeNativeLine(CliContext& ctx, const QByteArray& bytes) {
    // Paths go out as the file system spells them, also when they are not UTF-8.
    ctx.out.flush();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

bool parse(QCommandLineParser& parser, CliContext& ctx, const QStringList& args) {
    // ParseAsLongOptions reads "-include" like "--include" rather than as a run of one-letter
    // options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (parser.parse(args)) return true;
    ctx.err << parser.errorText() << "\n";
    return false;
}

int pathsList(CliContext& ctx, SettingsStore& store) {
    // Prints one tab-separated line per row: folder, include text, exclude text, and 1 or 0 for
    // recursive.
    for (const LibraryPathRow& r : LibraryPaths::StoredRows(store))
        ctx.out << r.folder << '\t' << r.includeText() << '\t' << r.excludeText() << '\t'
                << (r.recursive ? "1" : "0") << "\n";
    return CliOk;
}

int pathsAdd(CliContext& ctx, SettingsStore& store, const QStringList& args) {
    QCommandLineParser parser;
    parser.addPositionalArgument("DIR", "folder to add");
    parser.addOption({"include", "include masks (default: the default video extensions)", "MASKS"});
    parser.addOption({"exclude", "exclude masks", "MASKS"});
    parser.addOption({"no-recursive", "do not walk subfolders"});
    if (!parse(parser, ctx, args)) return CliUsageError;
    if (parser.positionalArguments().size() != 1) {
        ctx.err << "Usage: paths add DIR [--include MASKS] [--exclude MASKS] [--no-recursive]\n";
        return CliUsageError;
    }
    LibraryPathRow row;
    // The folder is compared in row form, so "movies" and "/data/movies/" count as the same
    // folder.
    row.folder = rowFolder(parser.positionalArguments().first());
    QList<LibraryPathRow> rows = LibraryPaths::StoredRows(store);
    // The duplicate check comes before the existence check, so a listed folder that no longer
    // exists reports "already in the list".
    if (LibraryPaths::IsDirectoryInPathList(rows, row.folder)) {
        ctx.err << "Directory is already in the list\n";
        return CliUsageError;
    }
    if (!QFileInfo(row.folder).isDir()) {
        ctx.err << "No such directory\n";
        return CliUsageError;
    }
    // Without --include, the masks come from the VideoExtensions setting, or from the default list
    // if that setting is blank.
    row.includeMasks = LibraryPaths::SplitMaskItems(parser.isSet("include") ? parser.value("include")
                                                                            : defaultExtensions(store));
    row.excludeMasks = LibraryPaths::SplitMaskItems(parser.value("exclude"));
    row.recursive = !parser.isSet("no-recursive");
    // The store refuses it too; said here before anything else is tried.
    const QString refusal = SettingsStore::ListViewRowsRefusal({LibraryPaths::ToListViewRow(row)});
    if (!refusal.isEmpty()) {
        ctx.err << refusal << ". The library paths were not changed.\n";
        return CliUsageError;
    }
    // The row is appended at the end and written to disk only when runPaths saves afterwards.
    rows << row;
    store.setListViewRows(SettingsKeys::MonitorPaths, LibraryPaths::ToListViewRows(rows));
    return CliOk;
}

int pathsRemove(CliContext& ctx, SettingsStore& store, const QStringList& args) {
    if (args.size() != 2) {
        ctx.err << "Usage: paths remove DIR\n";
        return CliUsageError;
    }
    QList<LibraryPathRow> rows = LibraryPaths::StoredRows(store);
    // Tries the argument exactly as typed first, then its row form, so both a stored spelling and
    // a relative path can match.
    int index = LibraryPaths::IndexOfDirectory(rows, args[1]);
    if (index < 0) index = LibraryPaths::IndexOfDirectory(rows, rowFolder(args[1]));
    if (index < 0) {
        ctx.err << "Directory is not in the list: " << args[1] << "\n";
        return CliUsageError;
    }
    // Rows are written back as they were read, so rebuild from the stored rows to keep any
    // row this program does not understand untouched.
    QList<ListViewRow> stored = store.listViewRows(SettingsKeys::MonitorPaths);
    stored.removeAt(index);
    store.setListViewRows(SettingsKeys::MonitorPaths, stored);
    return CliOk;
}

int runPaths(CliContext& ctx) {
    // args[0] is the subcommand, since ctx.args[0] is "paths" itself.
    const QStringList args = ctx.args.mid(1);
    const QString sub = args.value(0);
    if (sub != "list" && sub != "add" && sub != "remove") {
        ctx.err << "Usage: paths list | paths add DIR [--include MASKS] [--exclude MASKS] [--no-recursive] | "
                   "paths remove DIR\n";
        return CliUsageError;
    }
    const QString folder = DataLocations::GetSettingsFolder();
    SettingsStore store(folder);
    // list only reads, so it takes no write lock.
    if (sub == "list") return loadStore(store, ctx) ? pathsList(ctx, store) : CliUsageError;

    // add and remove take the write lock before loading, so they change the settings as they are
    // under the lock and save while still holding it.
    CliWriteLock lock(folder);
    QString error;
    if (!lock.acquire(&error)) {
        ctx.err << error << "\n";
        return CliUsageError;
    }
    if (!loadStore(store, ctx)) return CliUsageError;
    QStringList parserArgs = args;
    parserArgs[0] = "paths " + sub; // QCommandLineParser skips the program name
    // remove gets the raw args and requires exactly two of them, "remove" and DIR.
    const int status = sub == "add" ? pathsAdd(ctx, store, parserArgs) : pathsRemove(ctx, store, args);
    // A failed add or remove returns before saving, so the settings file is left unchanged.
    if (status != CliOk) return status;
    if (!store.save(&error)) {
        ctx.err << error << "\n";
        return CliUsageError;
    }
    return CliOk;
}

int runScan(CliContext& ctx) {
    if (ctx.args.size() != 1) {
        ctx.err << "Usage: scan\n";
        return CliUsageError;
    }
    SettingsStore store;
    if (!loadStore(store, ctx)) return CliUsageError;
    const QList<LibraryPathRow> rows = LibraryPaths::StoredRows(store);
    QString message;
    if (LibraryScan::HasInvalidRow(rows, &message)) {
        ctx.err << message << "\n";
        return CliUsageError;
    }
    // Cleared so that a flag left set earlier in the process does not end this scan at once.
    interrupted = false;
    std::signal(SIGINT, onInterrupt);
    TFileTypeList files;
    // On a terminal the scan runs on a worker thread while this thread redraws the status line.
    // Otherwise it runs directly, with no progress.
    if (isatty(STDERR_FILENO)) {
        // A status line on the terminal, refreshed every 100 ms like the wait window.
        ScanProgress progress;
        std::atomic_bool done{false};
        // files is written only by the worker and read here only after join, which orders the
        // write before the read.
        std::thread worker([&] {
            files = LibraryScan::ScanLibraryRows(rows, &interrupted, &progress);
            done = true;
        });
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // The line is rebuilt from the shared ScanProgress on each 100 ms poll and cut to 100
            // characters.
            const QString line = (progress.step() + "  " + progress.detail()).left(100);
            ctx.err << "\r\033[K" << line;
            ctx.err.flush();
        }
        worker.join();
        ctx.err << "\r\033[K";
    } else {
        files = LibraryScan::ScanLibraryRows(rows, &interrupted);
    }
    // Restores the default handler once the scan ends, so a later Ctrl+C ends the program.
    std::signal(SIGINT, SIG_DFL);
    // A cancelled scan prints no paths at all.
    if (interrupted) {
        ctx.err << "Scan cancelled\n";
        return CliSomeFailed;
    }
    QByteArray block;
    // Native paths are written raw in blocks of about 64 KiB. A block is written once it passes
    // 61,440 bytes (65,536 − 4,096), and whatever is left is written at the end.
    block.reserve(1 << 16);
    ctx.out.flush();
    for (const TFileEntry& f : std::as_const(files)) {
        block += f.NativePath;
        block += '\n';
        if (block.size() > (1 << 16) - 4096) {
            std::fwrite(block.constData(), 1, size_t(block.size()), stdout);
            block.clear();
        }
    }
    std::fwrite(block.constData(), 1, size_t(block.size()), stdout);
    std::fflush(stdout);
    return CliOk;
}

int runFrames(CliContext& ctx) {
    // "frames search" and "frames random" are the frame searches; a video of that very name
    // is reached through its path ("./search").
    if (ctx.args.size() >= 2 && ctx.args[1] == QLatin1String("search")) return RunFramesSearch(ctx);
    if (ctx.args.size() >= 2 && ctx.args[1] == QLatin1String("random")) return RunFramesRandom(ctx);
    // Any other form takes exactly one argument, the video.
    if (ctx.args.size() != 2) {
        ctx.err << "Usage: frames VIDEO\n";
        return CliUsageError;
    }
    SettingsStore store;
    if (!loadStore(store, ctx)) return CliUsageError;
    const FrameFiles::FrameFolders folders =
        FrameFiles::FoldersFor(store.value(SettingsKeys::FramesPath), DataLocations::GetSettingsFolder());
    // Frames are listed from the FramesPath setting alone, without opening the library, and sorted
    // by frame index for output.
    QStringList frames = FrameFiles::ListFramesOfVideo(folders.framesPath, ctx.args[1]);
    FrameFiles::SortByFrameIndex(frames);
    for (const QString& f : std::as_const(frames))
        writeNativeLine(ctx, QFile::encodeName(f));
    std::fflush(stdout);
    return CliOk;
}

const CliRegistrar pathsCommand(
    {"paths",
     "paths list | paths add DIR [--include MASKS] [--exclude MASKS] [--no-recursive] | "
     "paths remove DIR",
     "lists, adds or removes library path rows (folder, include, exclude, recursive)", runPaths});
const CliRegistrar scanCommand({"scan", "scan",
                                "prints the files the library paths match, one full path a line", runScan});
const CliRegistrar framesCommand(
    {"frames",
     "frames VIDEO | frames search [--mode filename+comments|filename|comments] [--count N] [--seed N] TEXT | "
     "frames random [--count N] [--seed N] [MASK]",
     "prints the generated frames of the video (file name or path), by frame index, or what the two frame "
     "searches would show",
     runFrames});

} // namespace
