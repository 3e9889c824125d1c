#pragma once

#include <QString>

// Where the program keeps its files: the settings folder and names resolved inside it.
//
// Settings folder rule, first match wins:
//   1. a folder forced for this process (the CLI's --settings-dir);
//   2. the environment variable LUMIVAULT_SETTINGS_DIR (tests and scripts);
//   3. the switch `noinstall`: the program's own folder;
//   4. a program folder that is not a protected install folder and holds no roaming marker
//      ("lumivault.roaming", written by the installation wizard): the program's own folder;
//   5. otherwise $XDG_DATA_HOME/Lumivault/ (default ~/.local/share/Lumivault/).
// A protected install folder lies under /usr, /opt or /snap, or is not writable by the user.
namespace DataLocations {

// The folder of the running executable with symbolic links resolved, ending in "/".
QString GetAppFolder();

// The settings folder, ending in "/", created when missing.
QString GetSettingsFolder();

// Forces the settings folder for this process (the CLI's --settings-dir); empty clears it.
void SetSettingsFolderOverride(const QString& folder);

// An absolute name stays as it is; a relative one is taken inside the settings folder.
QString ResolveInSettingsFolder(const QString& fileName);

// Where the updater keeps downloaded installers: the settings folder + "downloads/".
QString GetDownloadFolder();

// Whether the program folder is a protected install folder (see above).
bool IsProtectedInstallFolder(const QString& appFolder);

// The per-user data folder used for a protected install: $XDG_DATA_HOME/Lumivault/.
QString UserDataFolder();

// The inputs of the settings folder rule, so that it can be checked without moving the program.
struct SettingsFolderInputs {
    QString appFolder;    // ending in "/"
    QString forcedFolder; // --settings-dir
    QString envFolder;    // LUMIVAULT_SETTINGS_DIR
    bool noinstall = false;
    QString xdgDataHome; // $XDG_DATA_HOME, may be empty
    QString homeFolder;
    bool roamingMarker = false; // "lumivault.roaming" beside the program
};
// The roaming marker beside a program in appFolder: its presence keeps the settings in the
// per-user data folder even when the program's folder is writable.
QString RoamingMarkerPath(const QString& appFolder);

// The settings folder the rule gives, ending in "/" (nothing is created).
QString ComputeSettingsFolder(const SettingsFolderInputs& in);

} // namespace DataLocations
