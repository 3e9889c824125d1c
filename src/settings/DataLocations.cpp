#include "settings/DataLocations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace DataLocations {

namespace {
QString& overrideFolder() {
    static QString folder;
    return folder;
}

QString withSlash(QString folder) {
    if (!folder.endsWith('/')) folder += '/';
    return folder;
}
} // namespace

QString GetAppFolder() {
    static const QString folder =
        withSlash(QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath());
    return folder;
}

void SetSettingsFolderOverride(const QString& folder) {
    overrideFolder() = folder.isEmpty() ? QString() : withSlash(QDir(folder).absolutePath());
}

QString GetSettingsFolder() {
    QString folder = overrideFolder();
    if (folder.isEmpty()) {
        const QString env = qEnvironmentVariable("LUMIVAULT_SETTINGS_DIR");
        if (!env.isEmpty()) folder = withSlash(QDir(env).absolutePath());
    }
    if (folder.isEmpty()) {
        QString base = qEnvironmentVariable("XDG_DATA_HOME");
        if (base.isEmpty()) base = QDir::homePath() + "/.local/share";
        folder = withSlash(base) + "Lumivault/";
    }
    QDir().mkpath(folder);
    return folder;
}

QString ResolveInSettingsFolder(const QString& fileName) {
    if (QDir::isAbsolutePath(fileName)) return fileName;
    return GetSettingsFolder() + fileName;
}

} // namespace DataLocations
