// lumivault-cli maintenance: the maintenance tools of the debug page and the locked-files
// panel, over the same core functions.
#include "cli/CliCommand.h"

#include <atomic>
#include <csignal>

#include <unistd.h>

#include <QCommandLineParser>
#include <QFileInfo>

#include "library/FrameFiles.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "scan/LibraryPath.h"
#include "scan/Maintenance.h"
#include "settings/AppContext.h"
#include "settings/SettingsStore.h"

namespace {

// Set by the SIGINT and SIGTERM handler and handed to each scan's Progress as its cancel flag. The
// scan tools check it after endProgress, so that they report a cancel instead of partial results.
// It is atomic so that the handler's write is seen by the code that polls it.
std::atomic_bool interrupted{false};

// Only stores true. runMaintenance installs it only after the session is open, so an interrupt
// while opening ends the process as usual.
void onInterrupt(int) {
    interrupted = true;
}

// Serves as the parser's description, as the message when no tool is given, and as the registered
// synopsis, so all three read the same.
const char* const kSynopsis =
    "maintenance locked [--cannot-open|--cannot-process] | unlock FILE...|--all | orphan-frames [--fix] | "
    "without-frames | deleted [--clean --yes] | orphan-snapshots [--delete --yes] | same-names | "
    "repair-checksums | arrange-frames";

// The opened library of one maintenance run.
struct Session {
    // store and db read cli.context.settingsFolder in their initialisers, which run in declaration
    // order, so cli must stay declared before them.
    CliSession cli;
    SettingsStore store{cli.context.settingsFolder};
    LibraryDatabase db{LibraryDatabase::PathIn(cli.context.settingsFolder)};
    Library library;

    AppContext& context() { return cli.context; }

    // The steps run in order: acquire the CLI session, load the settings, apply the frame folders,
    // open the library, then refuse a read-only library. Any failure prints to ctx.err and returns
    // false, which runMaintenance turns into CliUsageError.
    bool open(CliContext& ctx) {
        if (!cli.Acquire(ctx)) return false;
        QString error;
        if (!store.load(&error)) {
            ctx.err << error << "\n";
            return false;
        }
        // Runs before any tool, so the context's frame folders follow the FramesPath setting,
        // resolved against the settings folder, when the tools read framesPath from it.
        FrameFiles::ApplyFolders(context(), FrameFiles::FoldersFor(store.value(SettingsKeys::FramesPath),
                                                                   context().settingsFolder));
        if (!OpenCliLibrary(ctx, context(), db, library)) return false;
        // A read-only library ends the run here, even for the tools that only list, such as locked
        // or same-names.
        if (context().libraryReadOnly) {
            ctx.err << LibraryDatabase::ReadOnlyText() << "\n";
            return false;
        }
        return true;
    }

    // Gives the folder of each stored library path row, in stored order. The deleted tool uses
    // these as its roots.
    QStringList libraryRoots() const {
        QStringList roots;
        for (const LibraryPathRow& row : LibraryPaths::StoredRows(store))
            roots << row.folder;
        return roots;
    }
};

// Progress on standard error: one updated line on a terminal, a plain line every 100,000
// items otherwise.
Maintenance::Progress progress(CliContext& ctx) {
    // cancel points at the file-wide interrupted flag, so Ctrl+C stops the scan inside
    // Maintenance.
    Maintenance::Progress p;
    p.cancel = &interrupted;
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    // next is captured by value and the lambda is mutable, so it lives in the lambda. Example:
    // with done at 50,000, 120,000, 180,000 and 230,000, plain output prints at 120,000 (next
    // becomes 200,000) and at 230,000 (next becomes 300,000). ctx is held by reference, so the
    // Progress must not outlive it.
    p.report = [&ctx, terminal, next = qint64(100'000)](qint64 done, const QString&) mutable {
        if (terminal) {
            // "\r" returns to the line start, so each report overwrites the last one. The flush
            // shows it at once.
            ctx.err << "\rlooked at " << done << " files" << Qt::flush;
        } else if (done >= next) {
            ctx.err << "looked at " << done << " files\n" << Qt::flush;
            next += 100'000;
        }
    };
    return p;
}

// Clears the progress line of a terminal.
void endProgress(CliContext& ctx) {
    // "\r\033[K" goes to the line start and erases to its end, removing the progress text before
    // results or errors print. Off a terminal no progress line was left open, so nothing is
    // written.
    if (::isatty(STDERR_FILENO) == 1) ctx.err << "\r\033[K" << Qt::flush;
}

// A cancelled scan counts as partly failed, not as a usage error.
int cancelledStatus(CliContext& ctx) {
    ctx.err << "cancelled\n";
    return CliSomeFailed;
}

// cannotOpen picks the list that LockedFiles loads. Each file is printed as one tab-separated row:
// name, path, type word, error message and error date.
int locked(CliContext& ctx, Session& s, bool cannotOpen) {
    QList<TFileWithErrorStatus> rows;
    QString error;
    if (!Maintenance::LockedFiles(s.db, cannotOpen, &rows, &error)) {
        ctx.err << error << "\n";
        return CliSomeFailed;
    }
    const QString type = cannotOpen ? QStringLiteral("CANNOT OPEN") : QStringLiteral("LOCKED");
    for (const TFileWithErrorStatus& r : std::as_const(rows))
        ctx.out << r.FileName << "\t" << r.Path << "\t" << type << "\t" << r.ErrorMessage << "\t"
                << r.ErrorDateStr << "\n";
    return CliOk;
}

// FILE arguments and --all exclude each other, as runMaintenance checks. With --all, the targets
// are every row flagged Locked or CannotOpen, each built by concatenating Path and FileName as
// stored.
int unlock(CliContext& ctx, Session& s, const QStringList& files, bool all) {
    QStringList targets = files;
    if (all) {
        QList<TFileWithErrorStatus> rows;
        QString error;
        if (!s.db.LoadFilesWithErrorStatus(&rows, &error)) {
            ctx.err << error << "\n";
            return CliSomeFailed;
        }
        for (const TFileWithErrorStatus& r : std::as_const(rows))
            if (r.Locked || r.CannotOpen) targets << r.Path + r.FileName;
    }
    int status = CliOk;
    for (const QString& target : std::as_const(targets)) {
        QString error;
        // Each target is made absolute against the current directory before unlocking, and that
        // absolute path is the one printed.
        const QString path = QFileInfo(target).absoluteFilePath();
        // Offline and Failed both print the error on stderr and mark the run as partly failed. The
        // remaining files are still tried.
        switch (Maintenance::UnlockFile(s.db, path, &error)) {
        case Maintenance::UnlockResult::Unlocked:
            ctx.out << path << "\n";
            break;
        case Maintenance::UnlockResult::Offline:
        case Maintenance::UnlockResult::Failed:
            ctx.err << path << ": " << error << "\n";
            status = CliSomeFailed;
            break;
        }
    }
    return status;
}

int orphanFrames(CliContext& ctx, Session& s, bool fix) {
    // One snapshot of the library's files is taken and reused for both the search and the fix, so
    // the fix works on the same list in which the orphans were found.
    const auto files = Maintenance::SnapshotFiles(s.library);
    const auto orphans = Maintenance::FindOrphanFrames(files, s.context().framesPath, progress(ctx));
    endProgress(ctx);
    // On a cancel nothing is printed or fixed, not even orphans found before the interrupt.
    if (interrupted) return cancelledStatus(ctx);
    for (const auto& o : orphans)
        ctx.out << o.line() << "\n";
    if (!fix) return CliOk;
    // Runs only with --fix. Each skipped line goes to stderr and makes the status CliSomeFailed.
    const Maintenance::FixReport report = Maintenance::FixOrphanFrames(orphans, files);
    ctx.err << "renamed: " << report.renamed << "\n";
    for (const QString& line : report.skipped)
        ctx.err << line << "\n";
    return report.skipped.isEmpty() ? CliOk : CliSomeFailed;
}

int withoutFrames(CliContext& ctx, Session& s) {
    // Only lists, by full path, the videos that have no frames under framesPath. Nothing is
    // changed.
    const auto found = Maintenance::FindVideosWithoutFrames(Maintenance::SnapshotFiles(s.library),
                                                            s.context().framesPath, progress(ctx));
    endProgress(ctx);
    if (interrupted) return cancelledStatus(ctx);
    for (const auto& f : found)
        ctx.out << f.fullPath() << "\n";
    return CliOk;
}

int deleted(CliContext& ctx, Session& s, bool clean, bool yes) {
    const auto listed = Maintenance::FindDeletedVideos(Maintenance::SnapshotFiles(s.library),
                                                       s.libraryRoots(), progress(ctx));
    endProgress(ctx);
    if (interrupted) return cancelledStatus(ctx);
    for (const auto& f : listed)
        ctx.out << f.fullPath() << "\n";
    // No question is asked when nothing is listed, even with --clean.
    if (!clean || listed.isEmpty()) return CliOk;
    const QString question = QStringLiteral("Remove %1 deleted files from the library?").arg(listed.size());
    // Without --yes the question is answered No on stderr and the status stays CliOk. Example:
    // with 3 listed, it prints "Remove 3 deleted files from the library? No (add --yes to remove
    // them)".
    if (!yes) {
        ctx.err << question << " No (add --yes to remove them)\n";
        return CliOk;
    }
    QString error;
    // A negative count means the clean failed as a whole. A count below listed.size() means some
    // records stayed, which is reported as CliSomeFailed.
    const int removed = Maintenance::CleanDeletedVideos(s.library, s.db, listed, &error);
    if (removed < 0) {
        ctx.err << error << "\n";
        return CliSomeFailed;
    }
    ctx.err << "removed: " << removed << "\n";
    return removed == listed.size() ? CliOk : CliSomeFailed;
}

int orphanSnapshots(CliContext& ctx, Session& s, bool del, bool yes) {
    QList<Maintenance::SnapshotRow> rows;
    QString error;
    if (!Maintenance::FindOrphanSnapshots(s.db, s.context().snapshotsPath, s.context().videomarksPath, &rows,
                                          &error)) {
        ctx.err << error << "\n";
        // A failed search here returns CliUsageError, whereas the other tools' failures return
        // CliSomeFailed.
        return CliUsageError;
    }
    for (const auto& r : std::as_const(rows))
        ctx.out << r.fileName << "\n";
    if (!del || rows.isEmpty()) return CliOk;
    if (!yes) {
        ctx.err << "Delete " << rows.size() << " orphan user-frame rows? No (add --yes to delete them)\n";
        return CliOk;
    }
    // The rows deleted are exactly the ones printed above.
    const int deleted = Maintenance::DeleteOrphanSnapshots(s.db, s.context().snapshotsPath,
                                                           s.context().videomarksPath, rows, &error);
    if (deleted < 0) {
        ctx.err << error << "\n";
        return CliSomeFailed;
    }
    ctx.err << "deleted: " << deleted << "\n";
    // Any non-negative count gives CliOk; the count is not compared with rows.size().
    return CliOk;
}

int sameNames(CliContext& ctx, Session& s) {
    QStringList names;
    QString error;
    // Read-only: it prints each name that SameNameDifferentChecksum reports, one per line.
    if (!Maintenance::SameNameDifferentChecksum(s.db, &names, &error)) {
        ctx.err << error << "\n";
        return CliSomeFailed;
    }
    for (const QString& n : std::as_const(names))
        ctx.out << n << "\n";
    return CliOk;
}

int repairChecksums(CliContext& ctx, Session& s) {
    Maintenance::RepairReport report;
    QString error;
    // An empty value is passed as the fourth argument. On success the report's videos and files
    // counts go to stdout.
    if (!Maintenance::RepairChecksums(s.library, s.db, &report, {}, &error)) {
        ctx.err << error << "\n";
        return CliSomeFailed;
    }
    ctx.out << "videos: " << report.videos << "\nfiles: " << report.files << "\n";
    return CliOk;
}

int runMaintenance(CliContext& ctx) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kSynopsis));
    parser.addHelpOption();
    const QCommandLineOption cannotOpenOpt("cannot-open",
                                           "locked: the files that could not be opened (default)");
    const QCommandLineOption cannotProcessOpt("cannot-process", "locked: the files whose frames failed");
    const QCommandLineOption allOpt("all", "unlock: every locked or cannot-open file");
    const QCommandLineOption fixOpt("fix", "orphan-frames: rename the frames that have a proposal");
    const QCommandLineOption cleanOpt("clean", "deleted: remove the listed records from the library");
    const QCommandLineOption deleteOpt("delete", "orphan-snapshots: delete the listed rows");
    const QCommandLineOption yesOpt("yes", "answer Yes to the question of --clean or --delete");
    parser.addOptions({cannotOpenOpt, cannotProcessOpt, allOpt, fixOpt, cleanOpt, deleteOpt, yesOpt});
    parser.addPositionalArgument("TOOL", "locked, unlock, orphan-frames, without-frames, deleted, "
                                         "orphan-snapshots, same-names, repair-checksums, arrange-frames");
    // parse, unlike process, leaves error handling and --help to this code, so the command returns
    // a status instead of exiting.
    if (!parser.parse(ctx.args)) {
        ctx.err << parser.errorText() << "\n";
        return CliUsageError;
    }
    if (parser.isSet("help")) {
        ctx.out << parser.helpText();
        return CliOk;
    }
    QStringList args = parser.positionalArguments();
    if (args.isEmpty()) {
        ctx.err << "maintenance needs a tool: " << kSynopsis << "\n";
        return CliUsageError;
    }
    // Removing the tool name leaves args holding only the tool's own positional arguments.
    const QString tool = args.takeFirst();
    // Which options and arguments each tool takes.
    const QHash<QString, QList<const QCommandLineOption*>> allowed{
        {"locked", {&cannotOpenOpt, &cannotProcessOpt}},
        {"unlock", {&allOpt}},
        {"orphan-frames", {&fixOpt}},
        {"without-frames", {}},
        {"deleted", {&cleanOpt, &yesOpt}},
        {"orphan-snapshots", {&deleteOpt, &yesOpt}},
        {"same-names", {}},
        {"repair-checksums", {}},
        {"arrange-frames", {}}};
    // The hash doubles as the list of known tools. arrange-frames has no branch of its own below
    // and is handled by the last lines.
    if (!allowed.contains(tool)) {
        ctx.err << "Unknown maintenance tool: " << tool << "\n";
        return CliUsageError;
    }
    // Every option set on the command line must appear in the tool's list, so "maintenance deleted
    // --fix" fails with "does not take --fix". Pointers to these local option objects are
    // compared, so the hash must use the same objects.
    for (const QCommandLineOption* o :
         {&cannotOpenOpt, &cannotProcessOpt, &allOpt, &fixOpt, &cleanOpt, &deleteOpt, &yesOpt})
        if (parser.isSet(*o) && !allowed[tool].contains(o)) {
            ctx.err << "maintenance " << tool << " does not take --" << o->names().first() << "\n";
            return CliUsageError;
        }
    // Exactly one of FILE arguments or --all is required. No files without --all, and files with
    // --all, both make the two sides equal and are refused.
    if (tool == "unlock" && args.isEmpty() == !parser.isSet(allOpt)) {
        ctx.err << "maintenance unlock takes FILE... or --all\n";
        return CliUsageError;
    }
    if (tool != "unlock" && !args.isEmpty()) {
        ctx.err << "maintenance " << tool << " takes no arguments\n";
        return CliUsageError;
    }
    // Both flags are allowed for locked, so they need this separate check. With neither flag,
    // locked lists the cannot-open files.
    if (parser.isSet(cannotOpenOpt) && parser.isSet(cannotProcessOpt)) {
        ctx.err << "--cannot-open and --cannot-process exclude each other\n";
        return CliUsageError;
    }
    // For deleted or orphan-snapshots, --yes does nothing without --clean or --delete, so it is
    // refused instead.
    if (parser.isSet(yesOpt) && !parser.isSet(cleanOpt) && !parser.isSet(deleteOpt)) {
        ctx.err << "--yes goes with --clean or --delete\n";
        return CliUsageError;
    }

    // All the argument checks run before the session opens, so bad arguments never load the
    // settings or the library.
    Session s;
    // Every open failure, including a read-only library, is reported as a usage error.
    if (!s.open(ctx)) return CliUsageError;
    // From here on, an interrupt only sets the flag, which the scan tools poll.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    // !cannotProcess makes cannot-open the default when neither flag is given.
    if (tool == "locked") return locked(ctx, s, !parser.isSet(cannotProcessOpt));
    if (tool == "unlock") return unlock(ctx, s, args, parser.isSet(allOpt));
    if (tool == "orphan-frames") return orphanFrames(ctx, s, parser.isSet(fixOpt));
    if (tool == "without-frames") return withoutFrames(ctx, s);
    if (tool == "deleted") return deleted(ctx, s, parser.isSet(cleanOpt), parser.isSet(yesOpt));
    if (tool == "orphan-snapshots")
        return orphanSnapshots(ctx, s, parser.isSet(deleteOpt), parser.isSet(yesOpt));
    if (tool == "same-names") return sameNames(ctx, s);
    if (tool == "repair-checksums") return repairChecksums(ctx, s);
    // Reached only for arrange-frames, since the allowed check has already rejected every other
    // name. It prints the count ArrangeFrameFiles returns.
    ctx.out << "moved: " << FrameFiles::ArrangeFrameFiles(s.context().framesPath) << "\n";
    return CliOk;
}

// A namespace-scope CliRegistrar, built during static initialisation from the name, synopsis,
// description and handler.
const CliRegistrar
    maintenanceCommand({"maintenance", kSynopsis,
                        "the maintenance tools: locked files, orphan frames, videos without "
                        "frames, deleted files, orphan user frames, shared names, checksum repair, "
                        "frame buckets",
                        runMaintenance});

} // namespace
