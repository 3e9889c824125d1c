// lumivault-cli: the library core without a window.
#include "cli/CliCommand.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>

#include "settings/DataLocations.h"
#include "settings/InstanceGuard.h"
#include "update/BuildInfo.h"

std::vector<CliCommand>& CliCommands() {
    static std::vector<CliCommand> commands;
    return commands;
}

namespace {

void printHelp(QTextStream& out) {
    out << "Usage: lumivault-cli [--settings-dir DIR] COMMAND [ARGS]\n       lumivault-cli --version\n\n"
        << "The settings folder is DIR, else $LUMIVAULT_SETTINGS_DIR, else the desktop program's own.\n"
        << "Output: one record a line, fields separated by a tab. Exit status: 0 success,\n"
        << "1 usage or set-up error, 2 some items failed.\n\nCommands:\n";
    auto commands = CliCommands();
    std::sort(commands.begin(), commands.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& c : commands)
        out << "  " << c.synopsis << "\n      " << c.summary << "\n";
    out.flush();
}

#ifndef LUMIVAULT_CLI_ALL_COMMANDS
// The commands that need the media libraries live in lumivault-cli-media, so that the others
// start without loading those libraries: beside this program in a build tree, in
// ../libexec/lumivault/ in an install tree. Replaces this process with it (same arguments, same
// environment); returns only when that fails.
void execAllCommandsProgram(char** argv) {
    const QString dir = QCoreApplication::applicationDirPath();
    std::fflush(stdout);
    std::fflush(stderr);
    for (const QString& candidate : {dir + QStringLiteral("/lumivault-cli-media"),
                                     dir + QStringLiteral("/../libexec/lumivault/lumivault-cli-media")}) {
        const QByteArray program = QFile::encodeName(candidate);
        ::execv(program.constData(), argv);
    }
}
#endif

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("lumivault-cli");
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList args = app.arguments().mid(1);
    while (!args.isEmpty() && args.first().startsWith('-')) {
        const QString opt = args.takeFirst();
        if (opt == "--help" || opt == "-h") {
#ifndef LUMIVAULT_CLI_ALL_COMMANDS
            execAllCommandsProgram(argv); // its help lists every command
#endif
            printHelp(out);
            return CliOk;
        }
        if (opt == "--version") {
            out << BuildInfo::GetVersionText() << "\n";
            return CliOk;
        }
        if (opt == "--settings-dir" || opt.startsWith("--settings-dir=")) {
            QString dir = opt.section('=', 1);
            if (!opt.contains('=')) {
                if (args.isEmpty()) {
                    err << "--settings-dir needs a folder\n";
                    return CliUsageError;
                }
                dir = args.takeFirst();
            }
            // An empty folder would silently mean the program's own folder.
            if (dir.trimmed().isEmpty()) {
                err << "--settings-dir needs a folder; an empty name is refused\n";
                return CliUsageError;
            }
            DataLocations::SetSettingsFolderOverride(dir);
            continue;
        }
        err << "Unknown option: " << opt << "\nTry lumivault-cli --help\n";
        return CliUsageError;
    }
    if (args.isEmpty()) {
#ifndef LUMIVAULT_CLI_ALL_COMMANDS
        execAllCommandsProgram(argv);
#endif
        printHelp(err);
        return CliUsageError;
    }
    for (const auto& c : CliCommands()) {
        if (c.name == args.first()) {
            CliContext ctx{args, out, err};
            CliWriteLock::SetCommandName(c.name); // a refused command is told who holds the lock
            const int status = c.run(ctx);
            out.flush();
            err.flush();
            return status;
        }
    }
#ifndef LUMIVAULT_CLI_ALL_COMMANDS
    execAllCommandsProgram(argv);
#endif
    err << "Unknown command: " << args.first() << "\nTry lumivault-cli --help\n";
    return CliUsageError;
}
