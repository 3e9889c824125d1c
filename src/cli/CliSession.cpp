#include "cli/CliCommand.h"

#include "settings/DataLocations.h"

CliSession::CliSession() : lock_(DataLocations::GetSettingsFolder()) {
    context.settingsFolder = DataLocations::GetSettingsFolder();
}

bool CliSession::Acquire(CliContext& ctx) {
    QString error;
    if (lock_.acquire(&error)) return true;
    ctx.err << error << "\n";
    return false;
}
