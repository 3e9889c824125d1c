/*
 * Works out where the program keeps its files. GetSettingsFolder gathers the override, the
 * environment variable, the noinstall switch, the roaming marker, XDG_DATA_HOME and the home
 * folder. ComputeSettingsFolder then applies the first rule that matches, and GetSettingsFolder
 * creates the folder it gets back. The override is process state behind a mutex, and the program
 * folder is worked out once and cached.
 */
#include "settings/DataLocations.h"

#include <atomic>
#include <mutex>

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "settings/CommandLine.h"
#include "util/Messages.h"

namespace DataLocations {

namespace {

std::mutex overrideMutex;
QString& overrideFolder() {
    static QString folder;
    return folder;
}

QString withSlash(QString folder) {
    if (!folder.endsWith('/')) folder += '/';
    return folder;
}

QString absoluteFolder(const QString& folder) {
    return withSlash(QDir::cleanPath(QDir(folder).absolutePath()));
}

// Matches the prefix itself or anything below it. With "/usr", both "/usr/" and "/usr/lib/" match,
// but "/usrx/" does not. Callers pass folders that end in "/".
bool underPrefix(const QString& folder, const QString& prefix) {
    return folder == prefix + '/' || folder.startsWith(prefix + '/');
}

} // namespace

QString GetAppFolder() {
    // Evaluated once per process. It falls back to the unresolved absolute path when canonicalPath
    // is empty, which happens when the executable's file cannot be found.
    static const QString folder = [] {
        const QString exe = QCoreApplication::applicationFilePath();
        const QString canonical = QFileInfo(exe).canonicalPath();
        return withSlash(canonical.isEmpty() ? QFileInfo(exe).absolutePath() : canonical);
    }();
    return folder;
}

bool IsProtectedInstallFolder(const QString& appFolder) {
    const QString f = withSlash(QDir::cleanPath(appFolder));
    if (underPrefix(f, "/usr") || underPrefix(f, "/opt") || underPrefix(f, "/snap")) return true;
    // Outside those prefixes, a folder this user cannot write to also counts as protected.
    return ::access(QFile::encodeName(f).constData(), W_OK) != 0;
}

QString ComputeSettingsFolder(const SettingsFolderInputs& in) {
    if (!in.forcedFolder.isEmpty()) return absoluteFolder(in.forcedFolder);
    if (!in.envFolder.isEmpty()) return absoluteFolder(in.envFolder);
    // The program's own folder is used always with noinstall. Otherwise it is used only when there
    // is no roaming marker and the folder is writable and outside the protected prefixes.
    if (in.noinstall || (!in.roamingMarker && !IsProtectedInstallFolder(in.appFolder)))
        return withSlash(in.appFolder);
    QString base = in.xdgDataHome;
    // A relative or empty XDG_DATA_HOME is ignored. For example, home "/home/a" gives
    // "/home/a/.local/share/Lumivault/".
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = withSlash(in.homeFolder) + ".local/share";
    return withSlash(QDir::cleanPath(base)) + "Lumivault/";
}

QString RoamingMarkerPath(const QString& appFolder) {
    return withSlash(appFolder) + QStringLiteral("lumivault.roaming");
}

QString UserDataFolder() {
    SettingsFolderInputs in;
    in.appFolder = "/usr/"; // forces the per-user branch
    // The forced folder, the environment variable, noinstall and the marker stay at their
    // defaults, so only XDG_DATA_HOME or the home folder decides the result.
    in.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    in.homeFolder = QDir::homePath();
    return ComputeSettingsFolder(in);
}

void SetSettingsFolderOverride(const QString& folder) {
    std::lock_guard lock(overrideMutex);
    // Stored already absolute with a trailing "/", and absoluteFolder leaves such a folder
    // unchanged when ComputeSettingsFolder applies it again.
    overrideFolder() = folder.isEmpty() ? QString() : absoluteFolder(folder);
}

QString GetSettingsFolder() {
    SettingsFolderInputs in;
    {
        std::lock_guard lock(overrideMutex);
        // Only this copy is taken under the lock; the rest of the look-up runs without it.
        in.forcedFolder = overrideFolder();
    }
    in.appFolder = GetAppFolder();
    in.envFolder = qEnvironmentVariable("LUMIVAULT_SETTINGS_DIR");
    in.noinstall = CommandLine::HasSwitch("noinstall");
    in.roamingMarker = QFileInfo::exists(RoamingMarkerPath(in.appFolder));
    in.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    in.homeFolder = QDir::homePath();
    const QString folder = ComputeSettingsFolder(in);
    // The notice applies only when noinstall actually chose the folder (no override or variable
    // came first) and that folder is a protected one.
    if (in.forcedFolder.isEmpty() && in.envFolder.isEmpty() && in.noinstall &&
        IsProtectedInstallFolder(in.appFolder)) {
        // Told once per process rather than at every look-up.
        static std::atomic_bool told{false};
        if (!told.exchange(true))
            Messages::ShowInfo("You have specified \"noinstall\" while in \"" + in.appFolder + "\".\r" +
                               "Some settings will be created in " + in.appFolder);
    }
    QDir().mkpath(folder);
    return folder;
}

QString ResolveInSettingsFolder(const QString& fileName) {
    // Each relative name recomputes the settings folder, reading the environment and the marker
    // file again.
    if (QDir::isAbsolutePath(fileName)) return fileName;
    return GetSettingsFolder() + fileName;
}

QString GetDownloadFolder() {
    return GetSettingsFolder() + "downloads/";
}

} // namespace DataLocations
