// grab: one exact picture of a video file, written as PNG.
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>

#include "cli/CliCommand.h"
#include "cli/CliNumbers.h"
#include "frames/engines/FfmpegEngine.h"
#include "frames/engines/VideoEngine.h"
#include "util/Paths.h"

namespace {

int runGrab(CliContext& ctx) {
    QCommandLineParser parser;
    parser.addOption({"engine", "ffmpeg or vlc", "ENGINE", "ffmpeg"});
    parser.addOption({"stats", "print how much the grab decoded"});
    parser.addPositionalArgument("FILE", "video file");
    parser.addPositionalArgument("SECONDS", "position in seconds");
    parser.addPositionalArgument("OUT", "PNG file to write");
    if (!parser.parse(ctx.args)) {
        ctx.err << parser.errorText() << "\n";
        return CliUsageError;
    }
    const QStringList pos = parser.positionalArguments();
    QString rangeError;
    if (pos.size() == 3 && !CliNumbers::CheckNumber(pos[1], 0, CliNumbers::kMaxSeconds, false, "SECONDS", &rangeError)) {
        ctx.err << rangeError << "\n";
        return CliUsageError;
    }
    EngineKind kind;
    bool ok = false;
    const double seconds = pos.size() == 3 ? pos[1].toDouble(&ok) : 0;
    if (pos.size() != 3 || !ok || seconds < 0 || !Engines::ParseKind(parser.value("engine"), &kind)) {
        ctx.err << "Usage: lumivault-cli grab [--engine ffmpeg|vlc] FILE SECONDS OUT.png\n";
        return CliUsageError;
    }
    auto engine = Engines::Create(kind, false);
    if (!engine) {
        ctx.err << "VLC is not available\n";
        return CliUsageError;
    }
    const QString file = pos[0];
    if (const QString unusable = Paths::VideoFileUnusableText(file); !unusable.isEmpty()) {
        ctx.err << file << ": " << unusable << "\n";
        return CliSomeFailed;
    }
    QString error;
    if (!engine->Open(file, QDeadlineTimer(4000), &error)) {
        ctx.err << file << ": " << error << "\n";
        return CliSomeFailed;
    }
    QElapsedTimer timer;
    timer.start();
    const QImage picture = engine->Grab(qint64(seconds * 10000000.0), QDeadlineTimer(10000), nullptr, &error);
    if (picture.isNull()) {
        ctx.err << file << ": " << error << "\n";
        return CliSomeFailed;
    }
    if (parser.isSet("stats")) {
        ctx.out << "grab_ms\t" << timer.elapsed() << "\n";
        if (auto* ff = dynamic_cast<FfmpegEngine*>(engine.get())) {
            const GrabStats s = ff->LastGrabStats();
            ctx.out << "seeks\t" << s.seeks << "\npackets_sent\t" << s.packetsSent << "\npictures_decoded\t"
                    << s.picturesDecoded << "\n";
        }
    }
    QSaveFile out(pos[2]);
    if (!out.open(QIODevice::WriteOnly) || !picture.save(&out, "PNG") || !out.commit()) {
        ctx.err << pos[2] << ": could not write the picture: " << out.errorString() << "\n";
        return CliSomeFailed;
    }
    return CliOk;
}

const CliRegistrar reg({"grab", "grab [--engine ffmpeg|vlc] FILE SECONDS OUT.png",
                        "opens FILE in the engine, grabs the picture at that position, writes it as PNG",
                        runGrab});

} // namespace
