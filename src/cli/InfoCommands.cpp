/*
 * Registers the settings-dir command, which prints DataLocations' settings folder and returns
 * CliOk.
 */
#include "cli/CliCommand.h"

#include "settings/DataLocations.h"

namespace {

int runSettingsDir(CliContext& ctx) {
    ctx.out << DataLocations::GetSettingsFolder() << "\n";
    return CliOk;
}

const CliRegistrar settingsDir({"settings-dir", "settings-dir", "prints the settings folder in use", runSettingsDir});

} // namespace
