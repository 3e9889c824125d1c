#pragma once

#include <QString>

#include "install/Installer.h"

namespace InstallFixtures {

// An installer identity whose home, desktop, menu and config folders lie under root (the
// home and desktop folders are made), so that nothing of the real user's is touched.
Installer::Identity FakeIdentity(const QString& root);

} // namespace InstallFixtures
