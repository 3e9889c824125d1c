/*
 * Holds a writing command's settings folder against the desktop program, and opens the library for
 * any command, with every message on the command's error stream.
 */
#include "cli/CliCommand.h"

#include "library/LibrarySession.h"
#include "settings/DataLocations.h"

CliSession::CliSession() : lock_(DataLocations::GetSettingsFolder()) {
    context.settingsFolder = DataLocations::GetSettingsFolder();
}

bool CliSession::Acquire(CliContext& ctx) {
    QString error;
    if (lock_.acquire(&error)) return true;
    ctx.err << error << "\n";
    return false;
}

bool OpenCliLibrary(CliContext& ctx, AppContext& context, LibraryDatabase& db, Library& library) {
    QString error;
    QStringList messages;
    // The loader's messages are printed whether or not the open succeeds, after the reason when it
    // fails.
    const bool opened = LibrarySession::Open(context, db, library, &error, &messages);
    if (!opened) ctx.err << error << "\n";
    for (const QString& m : messages)
        ctx.err << m << "\n";
    return opened;
}
