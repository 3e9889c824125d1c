// grab: one exact picture of a video file, written as PNG.
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>

#include "cli/CliCommand.h"
#include "cli/CliNumbers.h"
#include "frames/GenerationSetup.h"
#include "frames/engines/FfmpegEngine.h"
#include "frames/engines/VideoEngine.h"
#include "util/Formats.h"
#include "util/Paths.h"

namespace {

// Parses and checks the arguments, opens FILE in exactly one engine, grabs the picture at the
// position and writes it to OUT. Bad arguments and a missing engine return CliUsageError, while
// problems with the file, the grab or the output return CliSomeFailed.
int runGrab(CliContext& ctx) {
    QCommandLineParser parser;
    parser.addOption({"engine", "ffmpeg or vlc", "ENGINE", "ffmpeg"});
    parser.addOption({"stats", "print how much the grab decoded (decodes in this process)"});
    parser.addOption({"in-process", "decode in this process instead of a lumivault-grab-worker process"});
    parser.addPositionalArgument("FILE", "video file");
    parser.addPositionalArgument("SECONDS", "position in seconds");
    parser.addPositionalArgument("OUT", "PNG file to write");
    // parse() is used rather than process(), so a bad option puts its message on ctx.err and
    // returns a status instead of ending the program.
    if (!parser.parse(ctx.args)) {
        ctx.err << parser.errorText() << "\n";
        return CliUsageError;
    }
    const QStringList pos = parser.positionalArguments();
    QString rangeError;
    // SECONDS gets its range message only when there are exactly three positionals. Any other
    // count falls through to the usage line below.
    if (pos.size() == 3 && !CliNumbers::CheckNumber(pos[1], 0, CliNumbers::kMaxSeconds, false, "SECONDS", &rangeError)) {
        ctx.err << rangeError << "\n";
        return CliUsageError;
    }
    EngineKind kind;
    // The position is read digit by digit: 8.04 must be 80,400,000 ticks, the time of picture
    // 201 at 25 a second, not the 80,399,999 a binary fraction makes of it.
    qint64 position = 0;
    // A wrong argument count, seconds that do not parse as ticks and an unknown --engine name all
    // end with the same usage line.
    if (pos.size() != 3 || !Formats::ParseSecondsToTicks(pos[1], &position) ||
        !Engines::ParseKind(parser.value("engine"), &kind)) {
        ctx.err << "Usage: lumivault-cli grab [--engine ffmpeg|vlc] [--in-process] [--stats] FILE SECONDS OUT.png\n";
        return CliUsageError;
    }
    // A file of unknown origin: by default it is decoded in a worker process, so a decoder that
    // crashes or hangs on it ends in a message and status 2. The decoding statistics exist
    // only in this process.
    const bool inProcess = parser.isSet("in-process") || parser.isSet("stats");
    // Only one of these two is ever set. It is local when decoding in this process and worker
    // otherwise, and every later call checks local first.
    std::unique_ptr<VideoEngine> local;
    std::unique_ptr<GrabEngine> worker;
    if (inProcess) {
        local = Engines::Create(kind, false);
    } else {
        GenerationSetup::SetGrabWorkers(true);
        worker = GenerationSetup::CreateGrabEngine(kind);
    }
    // If the chosen path returns no engine, the command stops here, before the file is checked or
    // opened.
    if (!local && !worker) {
        ctx.err << "VLC is not available\n";
        return CliUsageError;
    }
    const QString file = pos[0];
    // An empty text means the file can be used. Otherwise the text is the reason it cannot,
    // printed after the path.
    if (const QString unusable = Paths::VideoFileUnusableText(file); !unusable.isEmpty()) {
        ctx.err << file << ": " << unusable << "\n";
        return CliSomeFailed;
    }
    QString error;
    // Opening has 4 seconds and the grab below has 10. The timer starts after opening, so grab_ms
    // counts only the grab.
    const bool opened = local ? local->Open(file, QDeadlineTimer(4000), &error)
                              : worker->Open(file, QDeadlineTimer(4000), &error);
    if (!opened) {
        ctx.err << file << ": " << error << "\n";
        return CliSomeFailed;
    }
    QElapsedTimer timer;
    timer.start();
    const QImage picture = local ? local->Grab(position, QDeadlineTimer(10000), nullptr, &error)
                                 : worker->Grab(position, QDeadlineTimer(10000), nullptr, &error);
    if (picture.isNull()) {
        ctx.err << file << ": " << error << "\n";
        return CliSomeFailed;
    }
    if (parser.isSet("stats")) {
        ctx.out << "grab_ms\t" << timer.elapsed() << "\n";
        // The cast gives null for any engine that is not an FfmpegEngine, for instance with
        // --engine vlc. In that case only grab_ms is printed.
        if (auto* ff = dynamic_cast<FfmpegEngine*>(local.get())) {
            const GrabStats s = ff->LastGrabStats();
            ctx.out << "seeks\t" << s.seeks << "\npackets_sent\t" << s.packetsSent << "\npictures_decoded\t"
                    << s.picturesDecoded << "\n";
        }
    }
    // QSaveFile writes to a temporary file and replaces OUT only on commit(). If open, save or
    // commit fails, an existing OUT is left as it was.
    QSaveFile out(pos[2]);
    if (!out.open(QIODevice::WriteOnly) || !picture.save(&out, "PNG") || !out.commit()) {
        ctx.err << pos[2] << ": could not write the picture: " << out.errorString() << "\n";
        return CliSomeFailed;
    }
    return CliOk;
}

// This is a namespace-scope object built during static initialisation. It carries the command
// name, the usage line, the description and the handler.
const CliRegistrar reg({"grab", "grab [--engine ffmpeg|vlc] [--in-process] [--stats] FILE SECONDS OUT.png",
                        "opens FILE in the engine, grabs the picture at that position, writes it as PNG",
                        runGrab});

} // namespace
