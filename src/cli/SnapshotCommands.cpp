// snapshot and marks: user frames taken from a video, as the player's "Take Snapshot" and
// "Add mark" take them (the exact picture at the position, full size).
#include <QCommandLineParser>

#include "cli/CliNumbers.h"
#include "cli/CliUserFrames.h"
#include "frames/OpenVideo.h"
#include "frames/UserFrameGrab.h"
#include "frames/engines/VideoEngine.h"
#include "util/Formats.h"
#include "util/Paths.h"

namespace {

// Reads SECONDS as decimal text into 100-ns units, range-checked; false with the message.
bool readSeconds(CliContext& ctx, const QString& text, qint64* units) {
    // CheckNumber limits the text to the range 0 to kMaxSeconds before any conversion. Example:
    // "1.5" becomes 15,000,000 units of 100 ns.
    QString rangeError;
    if (!CliNumbers::CheckNumber(text, 0, CliNumbers::kMaxSeconds, false, "SECONDS", &rangeError)) {
        ctx.err << rangeError << "\n";
        return false;
    }
    if (!Formats::ParseSecondsToTicks(text, units)) {
        ctx.err << "SECONDS: not a number: " << text << "\n";
        return false;
    }
    return true;
}

// Opens the video in the engine of --engine; null with the message on standard error.
std::unique_ptr<VideoEngine> openVideo(CliContext& ctx, const QString& engineName, const QString& file) {
    // The checks run in order: engine name, engine availability, file usability, then an open
    // bounded by OpenVideo's timeout. Each failure prints its own message and returns null. A null
    // from Create is reported as VLC being unavailable.
    EngineKind kind;
    if (!Engines::ParseKind(engineName, &kind)) {
        ctx.err << "--engine: ffmpeg or vlc\n";
        return nullptr;
    }
    auto engine = Engines::Create(kind, false);
    if (!engine) {
        ctx.err << "VLC is not available\n";
        return nullptr;
    }
    if (const QString unusable = Paths::VideoFileUnusableText(file); !unusable.isEmpty()) {
        ctx.err << file << ": " << unusable << "\n";
        return nullptr;
    }
    QString error;
    if (!engine->Open(file, QDeadlineTimer(OpenVideo::kOpenTimeoutMs), &error)) {
        ctx.err << file << ": " << error << "\n";
        return nullptr;
    }
    return engine;
}

// On success prints the outcome's path on stdout. On failure prints the message on stderr and
// returns CliSomeFailed.
int finish(CliContext& ctx, const UserFrameStore::Outcome& out, const QString& file) {
    if (!out.ok) {
        ctx.err << file << ": " << out.message << "\n";
        return CliSomeFailed;
    }
    ctx.out << out.path << "\n";
    return CliOk;
}

int runSnapshot(CliContext& ctx) {
    QCommandLineParser parser;
    parser.addOption({"engine", "ffmpeg or vlc", "ENGINE", "ffmpeg"});
    parser.addPositionalArgument("FILE", "video file");
    parser.addPositionalArgument("SECONDS", "position in seconds");
    if (!ParseUserFrameArgs(parser, ctx)) return CliUsageError;
    const QStringList pos = parser.positionalArguments();
    // --help also prints the usage, on stderr, but returns CliOk.
    if (parser.isSet("help") || pos.size() != 2) {
        ctx.err << "Usage: lumivault-cli snapshot [--engine ffmpeg|vlc] FILE SECONDS\n";
        return parser.isSet("help") ? CliOk : CliUsageError;
    }
    qint64 units = 0;
    // The position is checked before the user-frame store or the video is opened.
    if (!readSeconds(ctx, pos[1], &units)) return CliUsageError;
    CliUserFrames frames;
    if (!frames.Open(ctx)) return CliUsageError;
    UserFrameStore::Plan plan;
    // Planning comes before opening the video, so a refusal by the store costs no decoding. Commit
    // is called with the result of the grab even when writing failed.
    UserFrameStore::Outcome out = frames.store->PlanSnapshot(pos[0], units, &plan);
    if (!out.ok) return finish(ctx, out, pos[0]);
    auto engine = openVideo(ctx, parser.value("engine"), pos[0]);
    if (!engine) return CliSomeFailed;
    QString error;
    // FromEngine returns a callable, which is invoked at once with the plan's path.
    const bool written = UserFrameGrab::FromEngine(engine.get(), units)(plan.path, &error);
    return finish(ctx, frames.store->Commit(plan, written, error), pos[0]);
}

int runMarks(CliContext& ctx) {
    QCommandLineParser parser;
    parser.addOption({"engine", "ffmpeg or vlc", "ENGINE", "ffmpeg"});
    parser.addOption({"comment", "the mark's comment", "TEXT"});
    parser.addPositionalArgument("ACTION", "list or add");
    parser.addPositionalArgument("FILE", "video file");
    parser.addPositionalArgument("SECONDS", "position in seconds (add)");
    if (!ParseUserFrameArgs(parser, ctx)) return CliUsageError;
    const QStringList pos = parser.positionalArguments();
    const QString action = pos.value(0);
    // list takes an optional FILE, while add needs exactly FILE and SECONDS.
    if (parser.isSet("help") || !((action == "list" && pos.size() <= 2) || (action == "add" && pos.size() == 3))) {
        ctx.err << "Usage: lumivault-cli marks list [FILE] | marks add [--engine ffmpeg|vlc] FILE SECONDS "
                   "[--comment TEXT]\n";
        return parser.isSet("help") ? CliOk : CliUsageError;
    }
    qint64 units = 0;
    // SECONDS is read only for add.
    if (action == "add" && !readSeconds(ctx, pos[2], &units)) return CliUsageError;
    CliUserFrames frames;
    if (!frames.Open(ctx)) return CliUsageError;
    if (action == "list") {
        // One line per mark: file name, position text, comment.
        const QString video = pos.size() == 2 ? Library::FileNamePart(pos[1]) : QString();
        for (const auto& rec : frames.library.snapshotsAr()) {
            // Skips null records, records of any type other than 'M', and blank file names.
            if (!rec || rec->SnapshotType != u'M' || rec->FileName.trimmed().isEmpty()) continue;
            if (!video.isEmpty() && FrameFiles::VideoNameOfFrame(rec->FileName) != video) continue;
            // A stored "auto" or empty position is replaced by the time taken from the frame file
            // name, followed by "~".
            QString position = rec->Position == QLatin1String("auto") ? QString() : rec->Position;
            if (position.isEmpty()) position = FrameFiles::FramePositionHms(rec->FileName) + QStringLiteral("~");
            QString comment = rec->Comments;
            // Newlines and tabs become spaces, so each mark stays one tab-separated line.
            comment.replace(u'\n', u' ').replace(u'\t', u' ');
            ctx.out << rec->FileName << '\t' << position << '\t' << comment << '\n';
        }
        return CliOk;
    }
    // The position text is what the player's position field shows there.
    const QString positionText = OpenVideo::Hhmmss(units / 10000000);
    UserFrameStore::Plan plan;
    UserFrameStore::Outcome out =
        frames.store->PlanVideoMark(pos[1], units, positionText, parser.value("comment"), &plan);
    if (!out.ok) return finish(ctx, out, pos[1]);
    auto engine = openVideo(ctx, parser.value("engine"), pos[1]);
    if (!engine) return CliSomeFailed;
    QString error;
    const bool written = UserFrameGrab::FromEngine(engine.get(), units)(plan.path, &error);
    return finish(ctx, frames.store->Commit(plan, written, error), pos[1]);
}

const CliRegistrar snapshotCommand({"snapshot", "snapshot [--engine ffmpeg|vlc] FILE SECONDS",
                                    "takes a snapshot of FILE at that position as the player's button does",
                                    runSnapshot});
const CliRegistrar marksCommand({"marks", "marks list [FILE] | marks add [--engine ffmpeg|vlc] FILE SECONDS [--comment TEXT]",
                                 "video marks", runMarks});

} // namespace
