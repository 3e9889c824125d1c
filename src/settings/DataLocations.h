#pragma once

#include <QString>

// Where the program keeps its files: the settings folder and names resolved inside it.
namespace DataLocations {

// The folder of the running executable, ending in "/".
QString GetAppFolder();

// The settings folder, ending in "/", created when missing.
// LUMIVAULT_SETTINGS_DIR overrides every other rule (tests and scripts).
QString GetSettingsFolder();

// Forces the settings folder for this process (the CLI's --settings-dir).
void SetSettingsFolderOverride(const QString& folder);

// An absolute name stays as it is; a relative one is taken inside the settings folder.
QString ResolveInSettingsFolder(const QString& fileName);

} // namespace DataLocations
