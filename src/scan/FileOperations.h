#pragma once

#include <functional>

#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include "scan/UserDecider.h"

class AppContext;
class Library;
class LibraryDatabase;
struct TVideoFile;

// The names a rename carries along when they name the renamed file: the current video of the
// library view (`selectedVideoFn`) and the video last loaded into the player
// (`lastLoadedVideoFn`), both full paths.
struct CurrentVideoNames {
    QString selectedVideoFn;
    QString lastLoadedVideoFn;
};

// The parts a file operation calls outside itself; every member but decider is optional.
struct FileOperationHooks {
    UserDecider* decider = nullptr;
    // The refresh of the library view (RefilterNoDelay).
    std::function<void()> refreshView;
    // The refresh of the two user-frame lists.
    std::function<void()> userFramesChanged;
    // Updated in place by a rename of that file.
    CurrentVideoNames* current = nullptr;
};

// Renaming a video file, removing files from the library (and the disk), and the name
// cleaning of "remove dots". A rename carries the new name through the file record, the
// frames, the user frames (images, rows and records), the video title and the processed
// list; the frames and user frames touched are exactly those the ownership rule gives the
// video (FrameFiles::IsFrameOfVideo), never those of a video whose name merely contains the
// old one. A rename never replaces an existing file, and a failed rename changes nothing.
//
// One thread at a time (the window thread), with db opened on it.
class FileOperations {
public:
    FileOperations(Library& library, LibraryDatabase& db, const AppContext& context,
                   FileOperationHooks hooks);

    enum class RenameResult {
        Renamed,   // the file and the library carry the new name
        Unchanged, // the new name is the old one
        Refused,   // an invalid name, or a name another video uses (told)
        Declined,  // the user did not answer Yes
        Failed     // the file could not be renamed (told); nothing changed
    };

    // Renames the file of a record ("OK" of the rename panel): checks the typed name
    // (trimmed), asks, renames the file on disk without replacing anything, then applies the
    // new name to the library. *trimmedName gets the name as it is put back into the edit.
    RenameResult RenameVideo(TVideoFile* file, const QString& typedName, QString* trimmedName = nullptr);

    // Carries a rename already done on disk (old -> new, both file names without folder)
    // through the library. file: the record of the renamed file; null takes the first record
    // named old exactly. Returns false when it stopped before changing anything (told).
    bool ApplyRenameToLibrary(const QString& oldName, const QString& newName, TVideoFile* file = nullptr);

    // "Remove from Library" / "Remove from Library and Disk": asks once for all files (from the
    // disk: with "No" preselected), then removes each. Returns how many were removed (0 when
    // the user did not agree).
    int RemoveFiles(const QList<TVideoFile*>& files, bool fromDisk);
    // Moves the file into the desktop's trash; false when it stayed.
    static bool MoveToTrash(const QString& path);
    // Removes one file from the library (and from the disk: into the desktop's trash, where the
    // user can get it back): its own row (by ID), its frames and user frames unless another
    // record still uses them, its processed entry; the record stays with an empty name. When
    // the row cannot be deleted, the error is told and nothing else changes (false); a file
    // that cannot be moved to the trash stays where it is (told). single: exactly one file
    // was selected.
    bool RemoveFileFromLibrary(TVideoFile* file, bool single, bool fromDisk);

    // "remove dots": Artist_-_Song.feat.Guest.avi -> Artist - Song feat.Guest.avi.
    static QString RemoveDots(const QString& name);
    // Whether a typed name can name a file in the same folder: not empty, not "." or "..",
    // no "/" and no NUL character.
    static bool IsValidFileName(const QString& name);
    // The rename log "RenamedFiles3.log" in the settings folder.
    static QString RenameLogPath(const QString& settingsFolder);

private:
    void tell(const QString& text);
    bool refusedReadOnly();
    void moveFrames(const QString& oldName, const QString& newName);
    void renameUserFrames(const QString& oldName, const QString& newName);
    bool deleteUserFrames(const QString& name);

    Library& library_;
    LibraryDatabase& db_;
    const AppContext& context_;
    FileOperationHooks hooks_;
};

// Showing a file or a folder in the file manager.
namespace FileManager {

// A program and its arguments, started without a shell.
struct Command {
    QString program;
    QStringList arguments;
};

// The alternative file manager named in "ExplorerExPath.ini" in the user data folder
// ($XDG_DATA_HOME/Lumivault/); empty when there is none or its program does not exist.
QString AlternativeFileManager();

// The command that shows path: with the alternative program alt, alt with the file, or alt
// with the parent folder and "/select=" + the folder's name; without one, the desktop's file
// manager through its D-Bus interface (org.freedesktop.FileManager1.ShowItems). No command
// (empty program) when path is neither a file nor a folder.
Command LocateCommand(const QString& path, const QString& alt);

// Shows the file (or folder) in the file manager; a failed D-Bus call falls back to opening
// the folder. Returns false when path does not exist or nothing could be started.
bool LocateInFileManager(const QString& path);
// Opens a folder (one pair of enclosing double quotes removed) in the alternative file
// manager or the desktop's.
bool OpenInFileManager(const QString& folder);

} // namespace FileManager
