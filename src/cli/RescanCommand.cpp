// lumivault-cli rescan: merges a library scan into the library, answering every question No
// (or Yes with --yes), and prints what the merge reports.
#include "cli/CliCommand.h"

#include <atomic>
#include <csignal>

#include <unistd.h>

#include <QCommandLineParser>
#include <QElapsedTimer>

#include "library/FrameFiles.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "scan/LibraryPath.h"
#include "scan/LibraryScan.h"
#include "scan/RescanMerge.h"
#include "settings/AppContext.h"
#include "settings/DataLocations.h"
#include "settings/InstanceGuard.h"
#include "settings/SettingsStore.h"

namespace {

// Reset to false before the merge and installed only for SIGINT, only around ScanAndRescan.
std::atomic_bool interrupted{false};

void onInterrupt(int) {
    interrupted = true;
}

// A message as lines: the program's texts break lines with CR LF or CR.
QStringList textLines(const QString& text) {
    // Example: "a\r\nb\rc\r\n" becomes "a\nb\nc\n", the trailing newlines are chopped, and the
    // result is ["a", "b", "c"]. An empty text gives one empty line.
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    return t.split(QLatin1Char('\n'));
}

// Any answer other than Yes or No prints as Cancel.
QString answerText(MessageAnswer a) {
    return a == MessageAnswer::Yes  ? QStringLiteral("Yes")
           : a == MessageAnswer::No ? QStringLiteral("No")
                                    : QStringLiteral("Cancel");
}

int runRescan(CliContext& ctx) {
    QCommandLineParser parser;
    parser.setApplicationDescription("Merges a scan of the library paths into the library.");
    parser.addHelpOption();
    const QCommandLineOption yesOpt("yes", "answer Yes to every question the merge asks (default: No)");
    parser.addOption(yesOpt);
    if (!parser.parse(ctx.args)) {
        ctx.err << parser.errorText() << "\n";
        return CliUsageError;
    }
    if (parser.isSet("help")) {
        ctx.out << parser.helpText();
        return CliOk;
    }
    if (!parser.positionalArguments().isEmpty()) {
        ctx.err << "rescan takes no arguments besides --yes\n";
        return CliUsageError;
    }

    CliSession session;
    // The setup runs in order: acquire, load settings, check rows, apply frame folders, open the
    // library, refuse read-only. Every failure is a usage error.
    if (!session.Acquire(ctx)) return CliUsageError;
    AppContext& context = session.context;
    QString error;

    SettingsStore store(context.settingsFolder);
    if (!store.load(&error)) {
        ctx.err << error << "\n";
        return CliUsageError;
    }
    const QList<LibraryPathRow> rows = LibraryPaths::StoredRows(store);
    QString invalid;
    // The rows are checked before the library opens, so a bad row stops the run without touching
    // the database.
    if (LibraryScan::HasInvalidRow(rows, &invalid)) {
        ctx.err << invalid << "\n";
        return CliUsageError;
    }
    FrameFiles::ApplyFolders(
        context, FrameFiles::FoldersFor(store.value(SettingsKeys::FramesPath), context.settingsFolder));

    LibraryDatabase db(LibraryDatabase::PathIn(context.settingsFolder));
    Library library;
    if (!OpenCliLibrary(ctx, context, db, library)) return CliUsageError;
    if (context.libraryReadOnly) {
        ctx.err << RescanMerge::ReadOnlyText() << "\n";
        return CliUsageError;
    }

    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    // Every question gets the same fixed answer. onTell prints messages on stdout, and onAsk
    // echoes each question with the given answer on stderr.
    FixedAnswerDecider decider(parser.isSet(yesOpt) ? MessageAnswer::Yes : MessageAnswer::No);
    decider.onTell = [&ctx](const QString& text) {
        for (const QString& line : textLines(text))
            ctx.out << line << "\n";
        ctx.out.flush();
    };
    decider.onAsk = [&ctx, terminal](const QString& text, MessageAnswer answer) {
        // Clears any progress line first, so the question does not start mid-line.
        if (terminal) ctx.err << "\r\033[K";
        for (const QString& line : textLines(text))
            ctx.err << "? " << line << "\n";
        ctx.err << "-> " << answerText(answer) << "\n";
        ctx.err.flush();
    };

    QElapsedTimer sinceLine;
    sinceLine.start();
    QString lastStep;
    RescanHooks hooks;
    hooks.decider = &decider;
    hooks.cancel = &interrupted;
    // Captures by reference. lastStep, sinceLine and terminal are locals of runRescan that outlive
    // the merge.
    hooks.progress = [&](const QString& text) {
        if (terminal) {
            ctx.err << "\r\033[K" << text.left(100);
            ctx.err.flush();
            return;
        }
        // Plain lines: each step once, and its count at most every two seconds.
        QString step = text;
        // Digits are removed so that a changing count is not a new step. "scanned 120 files" and
        // "scanned 4500 files" both become "scanned  files", so the second prints only if two
        // seconds have passed since the last line.
        step.removeIf([](QChar c) { return c.isDigit(); });
        if (step == lastStep && sinceLine.elapsed() < 2000) return;
        lastStep = step;
        sinceLine.restart();
        ctx.err << text << "\n";
        ctx.err.flush();
    };

    // Cleared so that a flag left set earlier in the process does not cancel this merge at once.
    interrupted = false;
    auto previous = std::signal(SIGINT, onInterrupt);
    RescanMerge merge(library, db, context, hooks);
    const RescanReport report = merge.ScanAndRescan(rows);
    // Restores the handler in force before, so an interrupt after the merge acts as it did before
    // the merge.
    std::signal(SIGINT, previous);
    if (terminal) ctx.err << "\r\033[K";

    // This summary line is printed whatever the outcome.
    ctx.err << "rescan: " << report.lvMaintenanceNew.size() << " new, " << report.lvMaintenanceRenamed.size()
            << " renamed, " << report.nameConflicts.size() << " name conflicts, " << report.unreadable.size()
            << " unreadable, " << report.duplicatesDeleted << " duplicate rows deleted\n";
    // Completed and ConflictsRenamed fall through to the check below, while every other outcome
    // returns here. ChecksumsRepaired prints nothing more but counts as partly failed, and Refused
    // is a usage error.
    switch (report.outcome) {
    case RescanOutcome::Completed:
    case RescanOutcome::ConflictsRenamed:
        break;
    case RescanOutcome::Cancelled:
        // changed or inserted tells whether anything was merged before the cancel.
        if (report.changed || report.inserted)
            ctx.err << "rescan cancelled: what was merged before the cancel was kept; rescan again for the rest\n";
        else
            ctx.err << "rescan cancelled: nothing was merged\n";
        return CliSomeFailed;
    case RescanOutcome::ChecksumsRepaired:
        return CliSomeFailed;
    case RescanOutcome::Refused:
        return CliUsageError;
    case RescanOutcome::Failed:
        ctx.err << report.error << "\n";
        return CliSomeFailed;
    }
    // Even a completed merge ends with CliSomeFailed when a file could not be read or its time
    // could not be set. Each such path gets its own line.
    if (!report.unreadable.isEmpty() || !report.timesNotSet.isEmpty()) {
        for (const QString& path : report.unreadable)
            ctx.err << path << ": could not be read (no checksum); not added\n";
        for (const QString& path : report.timesNotSet)
            ctx.err << path << ": could not set the last-write time\n";
        return CliSomeFailed;
    }
    return CliOk;
}

const CliRegistrar rescanCommand({"rescan", "rescan [--yes]",
                                  "merges a scan of the library paths into the library and prints the "
                                  "merge's report; questions are answered No, or Yes with --yes",
                                  runRescan});

} // namespace
