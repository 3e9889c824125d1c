// The generate command: the frame generation run without a window.
#include "cli/CliCommand.h"

#include <csignal>
#include <cstdio>

#include <unistd.h>

#include <QCommandLineParser>
#include <QFileInfo>
#include <QSqlQuery>

#include "cli/CliNumbers.h"
#include "frames/GenerationSetup.h"
#include "library/FrameFiles.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "library/LibrarySession.h"
#include "settings/AppContext.h"
#include "settings/DataLocations.h"
#include "settings/InstanceGuard.h"
#include "settings/SettingsStore.h"

namespace {

// The run the signal handler cancels; set only while run.Run executes, null otherwise.
GenerationRun* g_run = nullptr;

// First Ctrl+C: stop the current file as the window's cancel would; a second one kills.
extern "C" void onInterrupt(int) {
    // Outside a run the handler only puts the default handlers back.
    if (g_run) g_run->CancelFileAndBatch();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

// One progress line on a terminal, redrawn in place.
class ProgressBar {
public:
    // On a terminal it redraws one line on standard error using a carriage return and the
    // erase-line escape; otherwise it only prints each file's text on a line of its own.
    explicit ProgressBar(bool terminal) : terminal_(terminal) {}
    void file(const QString& text) {
        file_ = text;
        // A new file resets the frame counts, so the frame part stays hidden until frameProgress
        // reports again.
        frame_ = frames_ = 0;
        draw();
        if (!terminal_) std::fprintf(stderr, "%s\n", file_.toLocal8Bit().constData());
    }
    void overall(int percent) {
        percent_ = percent;
        draw();
    }
    void frame(int position, int maximum) {
        frame_ = position;
        frames_ = maximum;
        draw();
    }
    void clear() {
        // Erases the drawn line before other output is written, so log lines and messages do not
        // run into the bar.
        if (terminal_ && drawn_) std::fprintf(stderr, "\r\033[K");
        drawn_ = false;
    }

private:
    void draw() {
        if (!terminal_) return;
        constexpr int kWidth = 30;
        // 30 characters in all: at 40 percent, 40 * 30 / 100 = 12 '#' followed by 18 '.'.
        const int filled = percent_ * kWidth / 100;
        QString bar = QString(filled, QLatin1Char('#')) + QString(kWidth - filled, QLatin1Char('.'));
        QString text = QStringLiteral("[%1] %2%").arg(bar).arg(percent_, 3);
        // The frame part appears only once a maximum above 0 was reported.
        if (frames_ > 0) text += QStringLiteral(" frame %1/%2").arg(frame_).arg(frames_);
        text += QStringLiteral("  ") + file_;
        // The text is cut to 200 characters before it is drawn.
        std::fprintf(stderr, "\r\033[K%s", text.left(200).toLocal8Bit().constData());
        std::fflush(stderr);
        drawn_ = true;
    }
    bool terminal_;
    bool drawn_ = false;
    QString file_;
    int percent_ = 0;
    int frame_ = 0;
    int frames_ = 0;
};

// With pendingOnly, only rows not processed, not marked cannot_open and not locked are listed;
// otherwise every row is. Both lists are in ID order. Rows without a file name are skipped, and a
// slash is added to the folder when missing: "/v" and "a.mp4" give "/v/a.mp4".
bool queryFiles(LibraryDatabase& db, bool pendingOnly, QStringList* out, QString* error) {
    QSqlQuery q(db.connection());
    const QString statement =
        pendingOnly
            ? QStringLiteral("select Path, Filename from video_files where Processed=0 and cannot_open=0 and "
                             "Locked=0 order by ID")
            : QStringLiteral("select Path, Filename from video_files order by ID");
    if (!db.Select(q, statement, {}, error)) return false;
    while (q.next()) {
        const QString name = q.value(1).toString();
        if (name.isEmpty()) continue;
        QString folder = q.value(0).toString();
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
        *out << folder + name;
    }
    return true;
}

// A library file of another folder with the file name of path (the first by ID), when no
// library row is path itself; empty otherwise.
QString libraryNameClash(LibraryDatabase& db, const QString& path, QString* error) {
    // On a failed query it returns empty with *error set, so callers must check error, not only
    // the result. Example: for /x/a.mp4, rows /y/a.mp4 and /x/a.mp4 give empty, while row /y/a.mp4
    // alone gives "/y/a.mp4".
    const QFileInfo info(path);
    const QString folder = info.absolutePath() + QLatin1Char('/');
    QSqlQuery q(db.connection());
    if (!db.Select(q, QStringLiteral("select Path, Filename from video_files where Filename = ? order by ID"),
                   {info.fileName()}, error))
        return {};
    QString clash;
    while (q.next()) {
        QString rowFolder = q.value(0).toString();
        if (!rowFolder.endsWith(QLatin1Char('/'))) rowFolder += QLatin1Char('/');
        // A row in path's own folder makes path a library file, so there is no clash whatever the
        // other rows hold.
        if (rowFolder == folder) return {};
        if (clash.isEmpty()) clash = rowFolder + q.value(1).toString();
    }
    return clash;
}

// Every option is parsed and checked, the engine made, the settings folder held and the library
// opened and checked. The file list is then built, the database closed, the frame folders made,
// and the run driven with progress on standard error.
int runGenerate(CliContext& ctx) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Generates the videostrips (frames) of video files."));
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("engine"), QStringLiteral("ffmpeg (default) or vlc"), QStringLiteral("NAME")});
    parser.addOption(
        {QStringLiteral("interval"), QStringLiteral("one frame every SECONDS"), QStringLiteral("SECONDS")});
    parser.addOption({QStringLiteral("interval-minutes"), QStringLiteral("one frame every MINUTES"),
                      QStringLiteral("MINUTES")});
    parser.addOption(
        {QStringLiteral("frames"), QStringLiteral("exactly N frames (at least 3)"), QStringLiteral("N")});
    parser.addOption({QStringLiteral("logarithmic"), QStringLiteral("automatic count (the default)")});
    parser.addOption({QStringLiteral("fast"), QStringLiteral("nearest keyframes, named with their own positions "
                                                             "(FFmpeg engine; exact frames otherwise)")});
    parser.addOption({QStringLiteral("in-process"),
                      QStringLiteral("decode in this process instead of lumivault-grab-worker processes")});
    parser.addOption({QStringLiteral("jobs"),
                      QStringLiteral("files taken at once, 1 to %1 (default: the number of cores, %2 here); "
                                     "the vlc engine in this process takes one")
                          .arg(GenerationRun::kMaxJobs)
                          .arg(GenerationSetup::DefaultJobs()),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("pending"), QStringLiteral("the library's files without frames")});
    parser.addOption({QStringLiteral("all"), QStringLiteral("every file of the library")});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("video files"),
                                 QStringLiteral("[FILE...]"));
    if (!parser.parse(ctx.args)) {
        ctx.err << parser.errorText() << "\n";
        return CliUsageError;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        ctx.out << parser.helpText();
        return CliOk;
    }
    const QStringList files = parser.positionalArguments();
    // Exactly one source: --pending, --all, or one or more FILE arguments.
    const int sources = int(parser.isSet(QStringLiteral("pending"))) +
                        int(parser.isSet(QStringLiteral("all"))) + int(!files.isEmpty());
    if (sources != 1) {
        ctx.err << "generate needs exactly one of --pending, --all or FILE...\n";
        return CliUsageError;
    }
    const int modes = int(parser.isSet(QStringLiteral("interval"))) +
                      int(parser.isSet(QStringLiteral("interval-minutes"))) +
                      int(parser.isSet(QStringLiteral("frames"))) +
                      int(parser.isSet(QStringLiteral("logarithmic")));
    // None of the four leaves CaptureSettings as constructed; --logarithmic is only counted here
    // and sets nothing below, so it gives the same settings as no mode option.
    if (modes > 1) {
        ctx.err << "choose one of --interval, --interval-minutes, --frames, --logarithmic\n";
        return CliUsageError;
    }
    // Every number is checked before it is used, so a refused one touches nothing.
    const struct {
        const char* option;
        double min, max;
        bool whole;
    } ranges[] = {
        {"interval", 1, CliNumbers::kMaxSeconds, false},
        {"interval-minutes", 1, CliNumbers::kMaxSeconds / 60, false},
        {"frames", 3, CapturePlan::kMaxExactFrames, true},
        {"jobs", 1, GenerationRun::kMaxJobs, true},
    };
    for (const auto& r : ranges) {
        const QString option = QString::fromLatin1(r.option);
        QString rangeError;
        if (parser.isSet(option) &&
            !CliNumbers::CheckNumber(parser.value(option), r.min, r.max, r.whole, "--" + option, &rangeError)) {
            ctx.err << rangeError << "\n";
            return CliUsageError;
        }
    }
    CaptureSettings settings;
    bool numberOk = true;
    if (parser.isSet(QStringLiteral("interval"))) {
        settings.mode = CaptureSettings::Mode::Interval;
        // captureSeconds takes the typed number for both interval options; only captureUnitItem (0
        // here, 1 for minutes) tells seconds from minutes.
        settings.captureSeconds = parser.value(QStringLiteral("interval")).toDouble(&numberOk);
        settings.captureUnitItem = 0;
    } else if (parser.isSet(QStringLiteral("interval-minutes"))) {
        settings.mode = CaptureSettings::Mode::Interval;
        settings.captureSeconds = parser.value(QStringLiteral("interval-minutes")).toDouble(&numberOk);
        settings.captureUnitItem = 1;
    } else if (parser.isSet(QStringLiteral("frames"))) {
        settings.mode = CaptureSettings::Mode::ExactFrames;
        settings.captureFrames = parser.value(QStringLiteral("frames")).toDouble(&numberOk);
        if (numberOk && settings.captureFrames < 3) {
            ctx.err << "--frames needs at least 3\n";
            return CliUsageError;
        }
    }
    if (!numberOk) {
        ctx.err << "not a number\n";
        return CliUsageError;
    }
    try {
        // ValidateSettings reports a refused setting by throwing; its message becomes the usage
        // error.
        CapturePlan::ValidateSettings(settings);
    } catch (const std::exception& e) {
        ctx.err << e.what() << "\n";
        return CliUsageError;
    }
    EngineKind kind = EngineKind::FFmpeg;
    if (parser.isSet(QStringLiteral("engine")) &&
        !Engines::ParseKind(parser.value(QStringLiteral("engine")), &kind)) {
        ctx.err << "unknown engine: " << parser.value(QStringLiteral("engine")) << "\n";
        return CliUsageError;
    }
    // A file that crashes or hangs the decoder costs that file alone (worker processes).
    GenerationSetup::SetGrabWorkers(!parser.isSet(QStringLiteral("in-process")));
    // The engine is made before the settings folder is held or the library opened.
    if (!GenerationSetup::CreateGrabEngine(kind)) {
        // The printed name is empty when --engine was not given and the default engine is missing.
        ctx.err << "the engine is not available: " << parser.value(QStringLiteral("engine")) << "\n";
        return CliUsageError;
    }

    CliSession session;
    // Fails, with the message printed, while the desktop program holds the settings folder.
    if (!session.Acquire(ctx)) return CliUsageError;
    AppContext& context = session.context;
    QString error;
    const QString dbPath = LibraryDatabase::PathIn(context.settingsFolder);
    // The same checks as start-up, and the load: a library that cannot be loaded is never
    // written (its frames, marks and details stay as they are).
    LibraryDatabase db(dbPath);
    {
        // The library is loaded only for the checks and freed at the end of the block; db stays
        // open for the file queries below.
        Library library;
        QStringList messages;
        if (!LibrarySession::Open(context, db, library, &error, &messages)) {
            ctx.err << error << "\n";
            return CliUsageError;
        }
        if (context.libraryReadOnly) {
            // The loader's messages are printed only on this read-only path; after a normal open
            // they are not shown.
            for (const QString& m : std::as_const(messages))
                ctx.err << m << "\n";
            ctx.err << LibraryDatabase::ReadOnlyText() << "\n";
            return CliUsageError;
        }
    }
    QStringList list;
    if (files.isEmpty()) {
        if (!queryFiles(db, parser.isSet(QStringLiteral("pending")), &list, &error)) {
            ctx.err << error << "\n";
            return CliUsageError;
        }
    } else {
        for (const QString& f : files)
            list << QFileInfo(f).absoluteFilePath();
        // Frames and marks are kept by file name: a file outside the library named like a
        // library file of another folder would delete that video's frames and lock its row.
        error.clear();
        for (const QString& path : std::as_const(list)) {
            const QString clash = libraryNameClash(db, path, &error);
            // error was cleared before the loop, so a non-empty one means a query failed.
            if (!error.isEmpty()) {
                ctx.err << error << "\n";
                return CliUsageError;
            }
            if (!clash.isEmpty()) {
                ctx.err << "Refused: " << path << " has the file name of the library's " << clash
                        << ", and frames are kept by file name, so its frames would replace that video's. "
                           "Nothing was changed.\n";
                return CliUsageError;
            }
        }
    }
    // The connection is closed before the run; GenerationRun receives the database path through
    // its options instead.
    db.Close();

    SettingsStore store(context.settingsFolder);
    store.load();
    const FrameFiles::FrameFolders folders =
        FrameFiles::FoldersFor(store.value(SettingsKeys::FramesPath), context.settingsFolder);
    // The folders are created before ApplyFolders puts them into the context the run reads.
    if (!FrameFiles::CreateFolders(folders, &error)) {
        ctx.err << "Directory could not be created: " << error << "\n";
        return CliUsageError;
    }
    FrameFiles::ApplyFolders(context, folders);

    GenerationOptions options = GenerationSetup::OptionsFor(kind, settings, dbPath, folders.framesPath);
    options.fastKeyframes = parser.isSet(QStringLiteral("fast"));
    // JobsFor receives the engine with the count; the option's help says the vlc engine in this
    // process takes one file at a time.
    options.jobs = GenerationSetup::JobsFor(kind, parser.isSet(QStringLiteral("jobs"))
                                                      ? parser.value(QStringLiteral("jobs")).toInt()
                                                      : GenerationSetup::DefaultJobs());
    GenerationRun run(context, options);
    ProgressBar bar(::isatty(STDERR_FILENO) == 1);
    // The handlers capture bar and ctx by reference; both outlive run, which is destroyed when
    // this function returns.
    QObject::connect(&run, &GenerationRun::logLine, [&](const QString& line) {
        bar.clear();
        ctx.out << line << "\n";
        ctx.out.flush();
    });
    QObject::connect(&run, &GenerationRun::statusText, [&](const QString& text) {
        // Only status texts beginning "File " name a new file on the bar; other status texts are
        // dropped.
        if (text.startsWith(QLatin1String("File "))) bar.file(text);
    });
    QObject::connect(&run, &GenerationRun::overallProgress, [&](int percent) { bar.overall(percent); });
    QObject::connect(&run, &GenerationRun::frameProgress, [&](int position, int maximum, bool shown) {
        // Frame progress not flagged as shown is ignored.
        if (shown) bar.frame(position, maximum);
    });
    QObject::connect(&run, &GenerationRun::message, [&](const QString& text) {
        bar.clear();
        ctx.err << text << "\n";
        ctx.err.flush();
    });
    g_run = &run;
    // Both signals are caught only around Run and set back to their defaults afterwards, before
    // g_run is cleared.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    const GenerationSummary summary = run.Run(list);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    g_run = nullptr;
    // The last bar line is erased so that the failures and the summary start on a clean line.
    bar.clear();
    std::fflush(stderr);

    for (const QString& failure : summary.failures)
        ctx.err << failure << "\n";
    if (summary.canceled) ctx.err << "Canceled\n";
    ctx.err << QStringLiteral("%1 of %2 files processed, %3 failed\n")
                   .arg(summary.processed)
                   .arg(summary.files)
                   .arg(summary.failed);
    // Status 2 when any file failed or the run was canceled, 0 otherwise.
    return summary.failed > 0 || summary.canceled ? CliSomeFailed : CliOk;
}

// Registered while statics are initialized; the synopsis is the usage line shown by --help.
const CliRegistrar
    reg({"generate",
         "generate [--engine ffmpeg|vlc] [--interval SECONDS | --interval-minutes MINUTES | --frames N | "
         "--logarithmic] [--fast] [--in-process] [--jobs N] (--pending | --all | FILE...)",
         "generates the videostrips of files, printing the generation log", runGenerate});

} // namespace
