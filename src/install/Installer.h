#pragma once

#include <functional>

#include <QString>
#include <QStringList>

// The program installs and uninstalls itself: the installation wizard copies the program's
// install tree (bin/, libexec/lumivault/, its files under share/) into a folder the user picks,
// writes the menu entries and a desktop icon, and remembers the folder. Everything it writes
// inside the folder is listed in a manifest beside the program, so that uninstalling deletes
// exactly those files; menu entries and the desktop icon carry the installation folder in a key
// of their own and are deleted only when it names this installation. No shell is ever used.
namespace Installer {

// Exit codes of an elevated copy (AutoExit).
constexpr int ExitInstalled = 10;
constexpr int ExitUninstalled = 11;

// The installer identity: set once at start-up from the user's folders.
struct Identity {
    QString defaultFolder;        // ~/.local/opt/Lumivault/
    QString executableName;       // "lumivault"
    QString displayName;          // "Lumi Vault"
    QString rememberedFolderFile; // $XDG_CONFIG_HOME/Lumivault/lumivault.install.ini
    QString installationPath;     // the default or remembered folder, ending in "/"
    QString menuFolder;           // $XDG_DATA_HOME/applications/
    QString desktopFolder;        // the XDG desktop folder, ending in "/"
    QString homeFolder;           // ending in "/"

    QString targetExecutable() const { return installationPath + QStringLiteral("bin/") + executableName; }
    QString uninstallEntryName() const { return QStringLiteral("Uninstall ") + displayName; }
};

// Fills the identity from the environment (XDG variables, home and desktop folders); the
// remembered folder replaces the default when it names an existing folder.
Identity InitInstaller();

// Whether this start is an installation run: never with `noinstall`; always with
// `ForceInstall`; otherwise when the executable's path, lower-cased, contains "_setup", or the
// program's folder is the desktop folder.
bool IsInstallationWanted(const QStringList& args, const QString& executablePath, const QString& desktopFolder);

// Why a folder cannot take an installation (empty when it can): the filesystem root, the home
// folder itself, the desktop folder, and system folders other than those under /opt and
// /usr/local. The message is "Cannot install at this location".
QString RefusedLocation(const QString& folder, const Identity& identity);

// Whether installing into folder needs another user's rights: its nearest existing folder is
// not writable by this process.
bool NeedsElevation(const QString& folder);

// What the wizard's boxes chose.
struct Choices {
    QString folder;           // the installation path, ending in "/"
    bool desktopIcon = true;  // cbDesktopIcon
    bool startMenu = true;    // cbStartMenuIcon
    bool roaming = false;     // settings in the per-user data folder (the roaming marker)
};

// The install tree the running program belongs to: relative paths of the files to copy, for a
// tree laid out by `cmake --install` (bin/, libexec/lumivault/, share/...) or, in a build
// folder, the programs beside each other.
struct SourceTree {
    QString root;                // ending in "/"
    QStringList files;           // relative to root
};
SourceTree FindSourceTree(const QString& appFolder);

// The manifest beside the installed program, listing what the install wrote in its folder.
QString ManifestPath(const QString& installationPath);

// Copies the tree into choices.folder and writes the manifest; a failure removes what this call
// wrote and returns false with *error set. Does not write menu entries.
bool InstallFiles(const SourceTree& source, const Choices& choices, QString* error);

// Writes the remembered-folder file and the roaming marker (created or removed).
bool RememberInstallation(const Identity& identity, const Choices& choices, QString* error);

// The menu entry, the uninstall menu entry and the desktop icon for the installation in
// folder (desktop icon and menu entries as chosen). Returns the files written.
QStringList CreateShortcuts(const Identity& identity, const Choices& choices, QString* error);

// Removes the shortcuts that name the installation in folder; others stay.
void RemoveShortcuts(const Identity& identity, const QString& folder);

// Deletes the files the manifest lists (regular files inside folder only), then the folders the
// install created when they are empty, then the manifest and the folder itself when empty.
// A folder without a manifest is left alone (false, *error set).
bool UninstallFiles(const QString& folder, QString* error);

// Whether a desktop program runs on the settings folder the installation in folder uses.
bool InstallationRunning(const QString& folder);

// Quotes a path for the Exec key of a desktop entry.
QString DesktopExecQuote(const QString& path);

// The arguments of the elevated copy, after the executable: the switches of an install or an
// uninstall run.
QStringList ElevatedInstallArguments(const Choices& choices);
QStringList ElevatedUninstallArguments(const QString& folder, bool removeSettings);

// Runs executable with args through pkexec (found on PATH) and waits for it. Returns the exit
// code, or -1 when pkexec is missing or could not start; 126 and 127 are pkexec's own refusals.
int RunElevated(const QString& executable, const QStringList& args);

// The elevated copy without a window (pkexec gives it no display): with `ForceInstall`,
// `AutoStart` and `AutoExit` it installs or uninstalls as its switches say and returns the
// exit code (10, 11, or 1 with the reason on standard error). Returns -1 when this is not
// such a run.
int RunHeadlessIfElevated(const QStringList& args);

} // namespace Installer
