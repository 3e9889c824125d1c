#pragma once

#include <QString>
#include <QStringList>

#include "library/LibraryLoader.h"

class AppContext;
class Library;
class LibraryDatabase;

// Opening the library as start-up does, shared by the desktop program and the CLI so both
// create, check, upgrade and load the database the same way.
//
// Desktop: PrepareDatabase when the main window is first shown (exit on failure), then the
// load on a worker thread behind the progress window (LibraryLoadProgress in library/ui),
// then ApplyLoadReport. CLI and benchmarks: Open, which does all of it and waits.
namespace LibrarySession {

// The database of the settings folder: created when missing (temporary file renamed into
// place), the two start-up checks, the schema upgrade. db (not yet open, for the calling
// thread) is left open. On failure *message holds the text to show before exiting:
// "Could not initialize database (code#101). Program will now exit" (or 102), or the
// upgrade's error; *code gets 101, 102 or 103 (upgrade failed), 0 on success.
bool PrepareDatabase(LibraryDatabase& db, QString* message = nullptr, int* code = nullptr);

// Loads the library on a new thread with its own connection to dbPath and waits for it.
// stage is called on that thread at the start of each step.
LibraryLoadReport LoadOnWorkerThread(const QString& dbPath, Library& library,
                                     const LibraryLoader::StageCallback& stage = {});

// After a load: a failed load marks the library read-only for the session (nothing may
// write over data that was not read: LibraryDatabase::RefuseWrites on the settings folder's
// database) and puts the failure text first in report.messages.
void ApplyLoadReport(AppContext& context, LibraryLoadReport& report);

// The text shown when a load failed.
QString LoadFailedText(const QString& error);

// PrepareDatabase on db (for the calling thread; normally
// LibraryDatabase::PathIn(context.settingsFolder)), then
// LoadOnWorkerThread, then ApplyLoadReport. Returns false only when the database could not
// be prepared (*error); a failed load returns true with context.libraryReadOnly set and the
// failure in *messages. *messages gets everything the user should be told.
bool Open(AppContext& context, LibraryDatabase& db, Library& library, QString* error = nullptr,
          QStringList* messages = nullptr, const LibraryLoader::StageCallback& stage = {});

} // namespace LibrarySession
