#pragma once

#include <atomic>

#include <QString>

class Library;
class LibraryDatabase;
class SettingsStore;
class UserFrameStore;
class VideoEngine;

// Process-wide state shared by the desktop program and the CLI: data locations and flags.
// Owned by main(); parts receive a reference instead of reaching for globals.
class AppContext {
public:
    // The settings folder, always ending in "/". Everything the program writes lives here
    // unless the user picked another frames root.
    QString settingsFolder;

    // Frame folders, each ending in "/"; empty until start-up has fixed them.
    QString framesPath;
    QString snapshotsPath;
    QString videomarksPath;

    // The settings store of the desktop program (owned by the main window); null in the CLI,
    // which makes its own SettingsStore.
    SettingsStore* settings = nullptr;

    // The desktop program's library and the window thread's database connection, set by the
    // start-up steps (owned by the main window); null before and in the CLI.
    Library* library = nullptr;
    LibraryDatabase* database = nullptr;
    // The user-frame commands over that library and connection (see library/UserFrames.h);
    // window thread only. Null before start-up and in the CLI.
    UserFrameStore* userFrames = nullptr;

    // The player's engine (the one chosen under "Video Rendering Mode"), set by start-up and
    // owned by the main window; null before and in the CLI. Window thread only.
    VideoEngine* playerEngine = nullptr;
    // The chosen engine's settings item (0 FFmpeg, 1 VLC); frame generation reads it when a
    // batch starts.
    std::atomic_int engineKind{0};

    std::atomic_bool startupDone{false};
    std::atomic_bool appTerminating{false};
    std::atomic_bool flagCancelPressed{false};

    // True when the library could not be loaded: nothing may write over what was not read.
    std::atomic_bool libraryReadOnly{false};
};
