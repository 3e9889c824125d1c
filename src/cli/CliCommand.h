#pragma once

#include <functional>
#include <vector>

#include <QString>
#include <QStringList>
#include <QTextStream>

// Exit statuses shared by every command.
enum CliStatus : int { CliOk = 0, CliUsageError = 1, CliSomeFailed = 2 };

// What a command receives: its own arguments (after the command word) and the two streams.
struct CliContext {
    QStringList args; // args[0] is the command word itself
    QTextStream& out;
    QTextStream& err;
};

// One top-level command of lumivault-cli; each command file registers its own.
struct CliCommand {
    QString name;     // the first word, e.g. "paths"
    QString synopsis; // shown by --help, e.g. "paths list | paths add DIR ..."
    QString summary;  // one line
    std::function<int(CliContext&)> run;
};

std::vector<CliCommand>& CliCommands();

struct CliRegistrar {
    explicit CliRegistrar(CliCommand command) { CliCommands().push_back(std::move(command)); }
};

#include "settings/AppContext.h"
#include "settings/InstanceGuard.h"

class Library;
class LibraryDatabase;

// Opens and loads the library as start-up does, the loader's messages to standard error;
// false, with the reason printed, when it cannot be opened.
bool OpenCliLibrary(CliContext& ctx, AppContext& context, LibraryDatabase& db, Library& library);

// The settings folder of one command that writes, held against the desktop program.
class CliSession {
public:
    CliSession();
    // False, with the message on standard error, while the desktop program holds the folder.
    bool Acquire(CliContext& ctx);

    AppContext context;

private:
    CliWriteLock lock_;
};
