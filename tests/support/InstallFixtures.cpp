/*
 * Builds an installer identity whose every path lies under root + "/home/" and makes that home's
 * Desktop folder first. For root "/tmp/t" the default folder is
 * "/tmp/t/home/.local/opt/Lumivault/", and the installation path starts equal to it.
 */
#include "support/InstallFixtures.h"

#include <QDir>

namespace InstallFixtures {

Installer::Identity FakeIdentity(const QString& root) {
    const QString home = root + "/home/";
    QDir().mkpath(home + "Desktop");
    Installer::Identity identity;
    identity.executableName = "lumivault";
    identity.displayName = "Lumi Vault";
    identity.homeFolder = home;
    identity.defaultFolder = home + ".local/opt/Lumivault/";
    identity.installationPath = identity.defaultFolder;
    identity.rememberedFolderFile = home + ".config/Lumivault/lumivault.install.ini";
    identity.menuFolder = home + ".local/share/applications/";
    identity.desktopFolder = home + "Desktop/";
    return identity;
}

} // namespace InstallFixtures
