#pragma once

#include <QString>
#include <QStringList>

// Files start-up looks after before the window exists: the updater's clean-up marker and the
// settings files left in a protected program folder.
namespace StartupFiles {

// "lumivault.delete_temp" in the settings folder: holds the path of an installer the updater
// downloaded. The installer is deleted only when it is a regular file (not a link) directly
// inside downloadFolder; retried every 200 ms for 4 s, then "Could not delete file: " + path.
// The marker itself is always deleted. Returns the installer path it deleted, or empty.
QString CleanUpAfterUpdate(const QString& settingsFolder, const QString& downloadFolder, int retryMs = 200,
                           int limitMs = 4000);
QString UpdateMarkerName();

// Names in the program folder that are settings files: lower-case name containing ".ini",
// ".log", ".txt", ".db" or ".positions", but not "bugreport.txt"; plain files only.
QStringList TransferCandidates(const QString& appFolder);

// Moves settings files out of a protected program folder into the settings folder; start-up
// calls it once. canMove: the program folder may be changed (write access, or `is_admin`);
// then the files are moved, asking before an existing target is replaced. Otherwise the user
// is asked once whether to copy them, and the answer is remembered in the settings folder.
// Never restarts the program elevated and never ends start-up. Nothing happens unless the
// program folder is its own (its name contains "lumivault"). Returns the names transferred.
QStringList TransferSettingsFromProgramFolder(const QString& appFolder, const QString& settingsFolder,
                                              bool canMove);
QString TransferAnswerFileName();

} // namespace StartupFiles
