#pragma once

#include <memory>

#include <QCommandLineParser>
#include <QFileInfo>

#include "cli/CliCommand.h"
#include "library/FrameFiles.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "library/UserFrames.h"
#include "settings/SettingsStore.h"

// Parses a user-frame command's arguments (only --help as an option); false with the message.
inline bool ParseUserFrameArgs(QCommandLineParser& parser, CliContext& ctx) {
    parser.addHelpOption();
    if (!parser.parse(ctx.args)) {
        ctx.err << parser.errorText() << "\n";
        return false;
    }
    return true;
}

// The library and user frames of one CLI command that reads or changes user frames: the
// settings folder held against the desktop program, the loaded library, the frame folders of
// the settings, and a UserFrameStore over them.
struct CliUserFrames {
    CliSession session;
    std::unique_ptr<LibraryDatabase> db;
    Library library;
    std::unique_ptr<UserFrameStore> store;

    // False, with the message on standard error, when the library cannot be opened.
    bool Open(CliContext& ctx) {
        if (!session.Acquire(ctx)) return false;
        AppContext& context = session.context;
        SettingsStore settings(context.settingsFolder);
        settings.load();
        const FrameFiles::FrameFolders folders =
            FrameFiles::FoldersFor(settings.value(SettingsKeys::FramesPath), context.settingsFolder);
        FrameFiles::ApplyFolders(context, folders);
        db = std::make_unique<LibraryDatabase>(LibraryDatabase::PathIn(context.settingsFolder));
        if (!OpenCliLibrary(ctx, context, *db, library) || context.libraryReadOnly) return false;
        store = std::make_unique<UserFrameStore>(library, *db, folders.snapshotsPath, folders.videomarksPath);
        return true;
    }

    // A frame named on the command line: an existing file as it stands; a bare name is looked
    // for among the user frames and in its bucket of generated frames.
    QString FramePath(const QString& frame) const {
        if (QFileInfo(frame).isFile()) return frame;
        const QString name = Library::FileNamePart(frame);
        const AppContext& c = session.context;
        for (const QString& candidate :
             {c.snapshotsPath + name, c.videomarksPath + name,
              c.framesPath + FrameFiles::FrameBucket(name) + QStringLiteral("/") + name})
            if (QFileInfo(candidate).isFile()) return candidate;
        return frame;
    }
};
