#pragma once

#include <atomic>

#include <QString>

class SettingsStore;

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

    std::atomic_bool startupDone{false};
    std::atomic_bool appTerminating{false};
    std::atomic_bool flagCancelPressed{false};

    // True when the library could not be loaded: nothing may write over what was not read.
    std::atomic_bool libraryReadOnly{false};
};
