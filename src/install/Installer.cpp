/*
 * Installs the program's files into a folder the user picks, records every file and folder it
 * creates in a manifest there, and removes exactly those again on uninstall. InitInstaller builds
 * the Identity: home, XDG data and config folders, the desktop and the folder remembered from the
 * last install. RefusedLocation and NeedsElevation vet the chosen folder; FindSourceTree lists
 * what to copy; InstallFiles copies and writes the manifest; RememberInstallation and
 * CreateShortcuts follow. Desktop entries carry the installation folder under a private key, so
 * only entries naming that folder are replaced or removed. When elevation is needed, RunElevated
 * restarts the program through pkexec with switches that RunHeadlessIfElevated parses to do the
 * install or uninstall without a window.
 */
#include "install/Installer.h"

#include <cstdio>

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include "settings/CommandLine.h"
#include "settings/DataLocations.h"
#include "settings/InstanceGuard.h"

namespace Installer {

namespace {

// Kept at the top of the installation folder; see ManifestPath.
const QString kManifestName = QStringLiteral("lumivault.install-manifest");
const QString kMenuEntry = QStringLiteral("lumivault.desktop");
const QString kUninstallEntry = QStringLiteral("lumivault-uninstall.desktop");
// A private desktop-entry key whose value is the installation folder that wrote the entry, read
// back by installationOfEntry.
const QString kInstallationKey = QStringLiteral("X-Lumivault-Installation");
// Relative to the installation folder; also one of installTreeFiles' sized icons, so an install
// tree copies it like any other file.
const QString kIconRelative = QStringLiteral("share/icons/hicolor/256x256/apps/lumivault.png");

// The trailing slash lets callers append names directly and keeps prefix tests exact: "/opt/a/" is
// not a prefix of "/opt/ab/".
QString withSlash(QString folder) {
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

QString cleanFolder(const QString& folder) {
    // Relative input resolves against the current directory and "." and ".." are folded, so
    // "/home/u/x/../y" gives "/home/u/y/".
    return withSlash(QDir::cleanPath(QDir(folder).absolutePath()));
}

// Both arguments are expected to end in a slash, which makes startsWith a test for "this folder or
// inside it".
bool under(const QString& folder, const QString& prefix) {
    return folder == prefix || folder.startsWith(prefix);
}

QString envFolder(const char* name, const QString& fallback) {
    const QString v = qEnvironmentVariable(name);
    // Empty or relative values are ignored and the fallback is used.
    return withSlash(v.isEmpty() || !QDir::isAbsolutePath(v) ? fallback : v);
}

// The files of an install tree laid out by `cmake --install`, relative to its prefix. Only
// these are copied: a tree under /usr shares share/ with every other package.
QStringList installTreeFiles() {
    QStringList files = {
        QStringLiteral("bin/lumivault"),
        QStringLiteral("bin/lumivault-cli"),
        QStringLiteral("libexec/lumivault/lumivault-cli-media"),
        QStringLiteral("libexec/lumivault/lumivault-grab-worker"),
        QStringLiteral("share/applications/lumivault.desktop"),
        QStringLiteral("share/metainfo/org.lumivault.LumiVault.metainfo.xml"),
        QStringLiteral("share/icons/hicolor/scalable/apps/lumivault.svg"),
        QStringLiteral("share/man/man1/lumivault.1.gz"),
        QStringLiteral("share/man/man1/lumivault-cli.1.gz"),
        QStringLiteral("share/bash-completion/completions/lumivault-cli"),
        QStringLiteral("share/doc/lumivault/copyright"),
        QStringLiteral("share/doc/lumivault/changelog.gz"),
    };
    // One PNG per hicolor size, the 256 one being kIconRelative.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        files << QStringLiteral("share/icons/hicolor/%1x%1/apps/lumivault.png").arg(size);
    return files;
}

// Reads the manifest: "F path" for a file, "D path" for a folder the install created, both
// relative to the installation folder.
struct Manifest {
    QStringList files;
    QStringList folders;
};

// Returns false only when the manifest cannot be opened; a missing manifest therefore leaves out
// empty. Lines with any first letter but F or D, including the '#' header, are ignored.
bool readManifest(const QString& folder, Manifest* out) {
    QFile f(ManifestPath(folder));
    if (!f.open(QIODevice::ReadOnly)) return false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.size() < 3 || line[1] != u' ') continue;
        const QString path = line.mid(2);
        // Only plain relative paths inside the folder: a manifest never sends a delete outside.
        if (QDir::isAbsolutePath(path) || QDir::cleanPath(path).startsWith(QStringLiteral("..")) ||
            QDir::cleanPath(path) != path)
            continue;
        if (line[0] == u'F') out->files << path;
        if (line[0] == u'D') out->folders << path;
    }
    return true;
}

bool writeManifest(const QString& folder, const Manifest& m, QString* error) {
    // QSaveFile replaces the manifest only on a successful commit, so a failed write leaves the
    // earlier one whole.
    QSaveFile f(ManifestPath(folder));
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = QStringLiteral("Could not write ") + f.fileName() + QStringLiteral(": ") + f.errorString();
        return false;
    }
    QByteArray text = "# Files written by the Lumi Vault installation wizard; uninstall deletes them.\n";
    for (const QString& d : m.folders) text += "D " + d.toUtf8() + '\n';
    for (const QString& p : m.files) text += "F " + p.toUtf8() + '\n';
    f.write(text);
    if (!f.commit()) {
        if (error) *error = QStringLiteral("Could not write ") + f.fileName() + QStringLiteral(": ") + f.errorString();
        return false;
    }
    return true;
}

// Folders of path (relative) that do not exist yet under root, outermost first.
QStringList missingFolders(const QString& root, const QString& relativeFile) {
    QStringList out;
    QString rel = QFileInfo(relativeFile).path();
    QStringList chain;
    while (!rel.isEmpty() && rel != QStringLiteral(".")) {
        chain.prepend(rel);
        rel = QFileInfo(rel).path();
    }
    for (const QString& c : chain)
        if (!QFileInfo(root + c).isDir()) out << c;
    return out;
}

bool copyFile(const QString& from, const QString& to, QString* error) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Could not read ") + from + QStringLiteral(": ") + in.errorString();
        return false;
    }
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("Could not write ") + to + QStringLiteral(": ") + out.errorString();
        return false;
    }
    while (!in.atEnd()) {
        // Copies in 1 MiB chunks; a read error or a short write ends the loop and the file is not
        // committed.
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) break;
        if (out.write(chunk) != chunk.size()) break;
    }
    if (in.error() != QFileDevice::NoError || !out.commit()) {
        *error = QStringLiteral("Could not write ") + to + QStringLiteral(": ") + out.errorString();
        return false;
    }
    // Applied after the commit so the copied programs keep their execute bits.
    QFile::setPermissions(to, in.permissions());
    return true;
}

// Undoes a partly written install: the files, then the folders, innermost first.
void rollBack(const QString& root, const Manifest& m) {
    for (const QString& p : m.files) QFile::remove(root + p);
    for (auto it = m.folders.crbegin(); it != m.folders.crend(); ++it) QDir(root).rmdir(*it);
}

// Escapes backslash, newline, carriage return and tab for a desktop-entry string value.
QString desktopEscape(const QString& value) {
    QString out;
    for (QChar c : value) {
        if (c == u'\\') out += QStringLiteral("\\\\");
        else if (c == u'\n') out += QStringLiteral("\\n");
        else if (c == u'\r') out += QStringLiteral("\\r");
        else if (c == u'\t') out += QStringLiteral("\\t");
        else out += c;
    }
    return out;
}

QString desktopEntry(const Identity& id, const QString& name, const QString& folder, const QString& extraArg) {
    // The path is quoted for Exec first and escaped as a string afterwards, so one backslash from
    // DesktopExecQuote becomes two in the file. extraArg is appended unquoted, as in "uninstall".
    QString exec = DesktopExecQuote(folder + QStringLiteral("bin/") + id.executableName);
    if (!extraArg.isEmpty()) exec += u' ' + extraArg;
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Comment=Catalogue a video collection by its still frames\n"
                          "Exec=%2\n"
                          "Icon=%3\n"
                          "Terminal=false\n"
                          "Categories=AudioVideo;Video;Qt;\n"
                          "%4=%5\n")
        .arg(desktopEscape(name), desktopEscape(exec), desktopEscape(folder + kIconRelative), kInstallationKey,
             desktopEscape(folder));
}

// The installation a desktop entry we wrote names, or empty.
QString installationOfEntry(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray key = kInstallationKey.toUtf8() + '=';
    while (!f.atEnd()) {
        QByteArray line = f.readLine();
        if (line.endsWith('\n')) line.chop(1);
        if (!line.startsWith(key)) continue;
        QString v = QString::fromUtf8(line.mid(key.size()));
        v.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        return v;
    }
    return {};
}

// Written through QSaveFile, then set to mode 0755.
bool writeEntry(const QString& path, const QString& text, QString* error) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit()) {
        if (error) *error = QStringLiteral("Could not write ") + path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    // Desktops start only executable launchers from the desktop folder.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther);
    return true;
}

} // namespace

Identity InitInstaller() {
    Identity id;
    id.executableName = QStringLiteral("lumivault");
    id.displayName = QStringLiteral("Lumi Vault");
    // The home folder gets a trailing slash so the defaults below are plain concatenations.
    id.homeFolder = withSlash(QDir::homePath());
    const QString dataHome = envFolder("XDG_DATA_HOME", id.homeFolder + QStringLiteral(".local/share"));
    const QString configHome = envFolder("XDG_CONFIG_HOME", id.homeFolder + QStringLiteral(".config"));
    id.defaultFolder = id.homeFolder + QStringLiteral(".local/opt/Lumivault/");
    id.rememberedFolderFile = configHome + QStringLiteral("Lumivault/lumivault.install.ini");
    id.menuFolder = dataHome + QStringLiteral("applications/");
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    id.desktopFolder = desktop.isEmpty() ? QString() : withSlash(desktop);
    id.installationPath = id.defaultFolder;
    QFile f(id.rememberedFolderFile);
    // Uses the first non-empty line of the [installation_path] section, and only when it is an
    // absolute path to an existing folder; otherwise the default folder stays.
    if (f.open(QIODevice::ReadOnly)) {
        bool inSection = false;
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            if (line.startsWith(u'[')) {
                inSection = line == QStringLiteral("[installation_path]");
                continue;
            }
            if (inSection && !line.isEmpty()) {
                if (QDir::isAbsolutePath(line) && QFileInfo(line).isDir()) id.installationPath = cleanFolder(line);
                break;
            }
        }
    }
    return id;
}

// Order matters: "noinstall" wins over "ForceInstall". Next, "_setup" anywhere in the executable
// path, in any case, asks for an install. Otherwise the program wants installing only when it runs
// straight from the desktop folder, such as /home/u/Desktop/lumivault with desktop
// /home/u/Desktop.
bool IsInstallationWanted(const QStringList& args, const QString& executablePath, const QString& desktopFolder) {
    if (CommandLine::HasSwitch(args, QStringLiteral("noinstall"))) return false;
    if (CommandLine::HasSwitch(args, QStringLiteral("ForceInstall"))) return true;
    if (executablePath.toLower().contains(QStringLiteral("_setup"))) return true;
    if (desktopFolder.isEmpty()) return false;
    const QString appFolder = withSlash(QFileInfo(executablePath).absolutePath());
    return appFolder.toLower() == withSlash(desktopFolder).toLower();
}

// An empty result means the folder is allowed; otherwise the refusal text is returned. The folder
// is refused when it is empty, relative, "/", exactly the home folder or exactly the desktop
// folder (compared in any case).
QString RefusedLocation(const QString& folder, const Identity& identity) {
    const QString refused = QStringLiteral("Cannot install at this location");
    if (folder.trimmed().isEmpty() || !QDir::isAbsolutePath(folder)) return refused;
    const QString f = cleanFolder(folder);
    if (f == QStringLiteral("/")) return refused;
    if (!identity.homeFolder.isEmpty() && f == cleanFolder(identity.homeFolder)) return refused;
    if (!identity.desktopFolder.isEmpty() && f.toLower() == cleanFolder(identity.desktopFolder).toLower())
        return refused;
    // Inside the home folder (and anywhere else the user owns) is fine; of the system's
    // folders only those for locally installed programs are.
    if (!identity.homeFolder.isEmpty() && under(f, cleanFolder(identity.homeFolder))) return {};
    // A folder inside /opt/ is allowed, but /opt/ itself falls through to the system list and is
    // refused; /usr/local/ and everything under it is allowed.
    if (f.startsWith(QStringLiteral("/opt/")) && f != QStringLiteral("/opt/")) return {};
    if (under(f, QStringLiteral("/usr/local/"))) return {};
    static const char* system[] = {"/bin/", "/boot/", "/dev/", "/etc/", "/lib/", "/lib32/", "/lib64/",
                                   "/libx32/", "/opt/", "/proc/", "/root/", "/run/", "/sbin/", "/snap/",
                                   "/srv/", "/sys/", "/usr/", "/var/"};
    // Any other folder under these is refused, such as /usr/share/x/; a folder outside them, such
    // as /data/x/, is allowed.
    for (const char* s : system)
        if (under(f, QString::fromLatin1(s))) return refused;
    return {};
}

bool NeedsElevation(const QString& folder) {
    QString f = QDir::cleanPath(QDir(folder).absolutePath());
    // The folder may not exist yet, so the test walks up to the nearest existing parent. For a
    // missing /opt/Lumivault/ it tests /opt; it stops at "/", whose parent is itself.
    while (!QFileInfo(f).isDir()) {
        const QString parent = QFileInfo(f).path();
        if (parent == f) break;
        f = parent;
    }
    // access() tests write and search rights for the real user; any failure counts as needing
    // elevation.
    return ::access(QFile::encodeName(f).constData(), W_OK | X_OK) != 0;
}

SourceTree FindSourceTree(const QString& appFolder) {
    SourceTree tree;
    const QString app = cleanFolder(appFolder);
    const QString prefix = cleanFolder(app + QStringLiteral(".."));
    // A bin/ folder whose parent holds the desktop file is taken as an install tree, and only its
    // listed files that exist are copied, with their paths kept.
    if (app.endsWith(QStringLiteral("/bin/")) && QFileInfo::exists(prefix + QStringLiteral("share/applications/lumivault.desktop"))) {
        tree.root = prefix;
        for (const QString& f : installTreeFiles())
            if (QFileInfo(prefix + f).isFile()) tree.files << f;
        return tree;
    }
    // A build folder: the programs lie side by side; the tree gets the installed layout.
    tree.root = app;
    for (const QString& name : {QStringLiteral("lumivault"), QStringLiteral("lumivault-cli"),
                                QStringLiteral("lumivault-cli-media"), QStringLiteral("lumivault-grab-worker")})
        if (QFileInfo(app + name).isFile()) tree.files << name;
    return tree;
}

QString ManifestPath(const QString& installationPath) {
    return withSlash(installationPath) + kManifestName;
}

bool InstallFiles(const SourceTree& source, const Choices& choices, QString* error) {
    QString err;
    const QString dest = cleanFolder(choices.folder);
    // A reinstall over an earlier installation keeps that one's list, so that uninstalling
    // still removes everything either wrote.
    Manifest previous;
    // A missing manifest is not an error here; previous simply stays empty.
    readManifest(dest, &previous);
    Manifest written;
    // Rolls back only what this run wrote, never the files listed in previous.
    auto fail = [&](const QString& why) {
        rollBack(dest, written);
        if (error) *error = why;
        return false;
    };
    if (!QFileInfo(dest).isDir()) {
        if (!QDir().mkpath(dest)) return fail(QStringLiteral("Could not create destination path"));
    }
    // Install-tree entries all contain a slash, so a bare first name marks a build folder.
    const bool buildTree = !source.files.isEmpty() && !source.files.first().contains(u'/');
    for (const QString& rel : source.files) {
        // In a build folder the programs are beside each other; installed, the helper programs
        // go to libexec/lumivault/ (their callers look in both places).
        QString target = rel;
        if (buildTree)
            target = (rel == QStringLiteral("lumivault") || rel == QStringLiteral("lumivault-cli")
                          ? QStringLiteral("bin/")
                          : QStringLiteral("libexec/lumivault/")) +
                     rel;
        // Only folders this run creates are recorded, so uninstall never removes a folder that
        // existed before.
        for (const QString& d : missingFolders(dest, target)) {
            if (!QDir(dest).mkdir(d)) return fail(QStringLiteral("Could not create folder ") + dest + d);
            written.folders << d;
        }
        // A folder standing where a file should go is a failure, as QSaveFile could not replace
        // it.
        if (QFileInfo(dest + target).isDir()) return fail(QStringLiteral("Could not write ") + dest + target);
        if (!copyFile(source.root + rel, dest + target, &err)) return fail(err);
        written.files << target;
    }
    // The icon the menu entries point at, also when the source is a build folder.
    if (!written.files.contains(kIconRelative)) {
        for (const QString& d : missingFolders(dest, kIconRelative)) {
            if (!QDir(dest).mkdir(d)) return fail(QStringLiteral("Could not create folder ") + dest + d);
            written.folders << d;
        }
        // The icon comes from the program's resources. If that resource cannot be opened, the step
        // is skipped without failing the install.
        QFile icon(QStringLiteral(":/lumivault/lumivault-256.png"));
        if (icon.open(QIODevice::ReadOnly)) {
            QSaveFile out(dest + kIconRelative);
            if (!out.open(QIODevice::WriteOnly) || out.write(icon.readAll()) < 0 || !out.commit())
                return fail(QStringLiteral("Could not write ") + dest + kIconRelative);
            written.files << kIconRelative;
        }
    }
    // The roaming marker's file name, placed in bin/. It is created empty when roaming and deleted
    // otherwise.
    const QString marker = QStringLiteral("bin/") + QFileInfo(DataLocations::RoamingMarkerPath(QStringLiteral("/"))).fileName();
    if (choices.roaming) {
        QFile m(dest + marker);
        if (!m.open(QIODevice::WriteOnly)) return fail(QStringLiteral("Could not write ") + dest + marker);
        written.files << marker;
    } else {
        QFile::remove(dest + marker);
    }
    // The earlier list is merged with this run's list without duplicates, and the marker is
    // dropped when not roaming. The manifest is written last, and its failure rolls back this run
    // as well.
    Manifest all = previous;
    for (const QString& d : written.folders)
        if (!all.folders.contains(d)) all.folders << d;
    for (const QString& f : written.files)
        if (!all.files.contains(f)) all.files << f;
    if (!choices.roaming) all.files.removeAll(marker);
    if (!writeManifest(dest, all, &err)) return fail(err);
    return true;
}

bool RememberInstallation(const Identity& identity, const Choices& choices, QString* error) {
    // The result of mkpath is not checked; a folder that could not be made shows up as the open
    // failure below.
    QDir().mkpath(QFileInfo(identity.rememberedFolderFile).path());
    QSaveFile f(identity.rememberedFolderFile);
    // Writes the same section format that InitInstaller reads back.
    if (!f.open(QIODevice::WriteOnly) ||
        f.write("[installation_path]\r\n" + cleanFolder(choices.folder).toUtf8()) < 0 || !f.commit()) {
        if (error) *error = QStringLiteral("Could not write ") + identity.rememberedFolderFile;
        return false;
    }
    return true;
}

// Returns the entries actually written. A failed entry does not stop the others, and error keeps
// the message of the last failure.
QStringList CreateShortcuts(const Identity& identity, const Choices& choices, QString* error) {
    QStringList written;
    const QString folder = cleanFolder(choices.folder);
    if (choices.startMenu) {
        QDir().mkpath(identity.menuFolder);
        const QString entry = identity.menuFolder + kMenuEntry;
        const QString uninstall = identity.menuFolder + kUninstallEntry;
        if (writeEntry(entry, desktopEntry(identity, identity.displayName, folder, {}), error)) written << entry;
        if (writeEntry(uninstall, desktopEntry(identity, identity.uninstallEntryName(), folder, QStringLiteral("uninstall")),
                       error))
            written << uninstall;
    }
    if (choices.desktopIcon && !identity.desktopFolder.isEmpty() && QFileInfo(identity.desktopFolder).isDir()) {
        const QString icon = identity.desktopFolder + kMenuEntry;
        // Someone else's launcher of that name stays.
        if (!QFileInfo::exists(icon) || installationOfEntry(icon) == folder) {
            if (writeEntry(icon, desktopEntry(identity, identity.displayName, folder, {}), error)) {
                written << icon;
                // GNOME starts a desktop launcher only once it is marked trusted.
                const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
                if (!gio.isEmpty()) {
                    QProcess p;
                    p.setStandardOutputFile(QProcess::nullDevice());
                    p.setStandardErrorFile(QProcess::nullDevice());
                    p.start(gio, {QStringLiteral("set"), QStringLiteral("-t"), QStringLiteral("string"), icon,
                                  QStringLiteral("metadata::trusted"), QStringLiteral("true")});
                    // Waits at most 10 s; the outcome of gio is not checked.
                    p.waitForFinished(10000);
                }
            }
        }
    }
    return written;
}

void RemoveShortcuts(const Identity& identity, const QString& folder) {
    const QString f = cleanFolder(folder);
    QStringList candidates = {identity.menuFolder + kMenuEntry, identity.menuFolder + kUninstallEntry};
    if (!identity.desktopFolder.isEmpty()) candidates << identity.desktopFolder + kMenuEntry;
    // Only entries whose installation key names this folder are deleted; others of the same name
    // stay.
    for (const QString& c : candidates)
        if (installationOfEntry(c) == f) QFile::remove(c);
}

bool UninstallFiles(const QString& folder, QString* error) {
    const QString root = cleanFolder(folder);
    Manifest m;
    if (!readManifest(root, &m)) {
        if (error) *error = QStringLiteral("No installation of Lumi Vault was found in ") + root;
        return false;
    }
    bool ok = true;
    for (const QString& p : m.files) {
        const QFileInfo fi(root + p);
        // Paths already gone are skipped, and symlinks and anything that is not a regular file are
        // left in place.
        if (!fi.exists() && !fi.isSymLink()) continue;
        if (fi.isSymLink() || !fi.isFile()) continue; // never follow or remove what is not ours
        if (!QFile::remove(root + p)) {
            ok = false;
            if (error) *error = QStringLiteral("Could not delete ") + root + p;
        }
    }
    // Innermost first: a folder goes only when nothing else is left in it.
    QStringList folders = m.folders;
    // Sorting by length puts each folder before its parents, since a child path is longer than its
    // parent. rmdir then removes only folders left empty.
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& d : folders) QDir(root).rmdir(d);
    // The manifest stays when some file could not be deleted, so a later uninstall still has the
    // list; the installation folder goes only if it ends up empty.
    if (ok) QFile::remove(ManifestPath(root));
    QDir().rmdir(root);
    return ok;
}

bool InstallationRunning(const QString& folder) {
    DataLocations::SettingsFolderInputs in;
    // Derives the settings folder the installed copy would use, from its bin/ folder, the same
    // environment variables and its roaming marker, and passes it to DesktopHoldsSettingsFolder.
    in.appFolder = cleanFolder(folder) + QStringLiteral("bin/");
    in.envFolder = qEnvironmentVariable("LUMIVAULT_SETTINGS_DIR");
    in.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    in.homeFolder = QDir::homePath();
    in.roamingMarker = QFileInfo::exists(DataLocations::RoamingMarkerPath(in.appFolder));
    return DesktopHoldsSettingsFolder(DataLocations::ComputeSettingsFolder(in));
}

// For example, /a/50%$x becomes "/a/50%%\$x" inside double quotes.
QString DesktopExecQuote(const QString& path) {
    // Inside double quotes, '"', '`', '$' and '\' take a backslash; '%' is doubled everywhere.
    QString out = QStringLiteral("\"");
    for (QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') out += u'\\';
        if (c == u'%') out += u'%';
        out += c;
    }
    return out + u'"';
}

// The switches RunHeadlessIfElevated looks for: the three start switches select the headless path,
// and LocalProfile=1 means not roaming. The folder is passed untrimmed; the headless side trims
// it.
QStringList ElevatedInstallArguments(const Choices& choices) {
    return {QStringLiteral("/ForceInstall"),
            QStringLiteral("/AutoStart"),
            QStringLiteral("/AutoExit"),
            QStringLiteral("/InstallationPath=") + choices.folder,
            QStringLiteral("/DesktopIcon=") + (choices.desktopIcon ? u'1' : u'0'),
            QStringLiteral("/QuickLaunchIcon=0"),
            QStringLiteral("/StartMenuEntry=") + (choices.startMenu ? u'1' : u'0'),
            QStringLiteral("/LocalProfile=") + (choices.roaming ? u'0' : u'1')};
}

QStringList ElevatedUninstallArguments(const QString& folder, bool removeSettings) {
    return {QStringLiteral("/ForceInstall"), QStringLiteral("/AutoStart"), QStringLiteral("/AutoExit"),
            QStringLiteral("/Uninstall"), QStringLiteral("/InstallationPath=") + folder,
            QStringLiteral("/RemoveSettings=") + (removeSettings ? u'1' : u'0')};
}

// Returns -1 when pkexec is not found, does not start or ends abnormally; otherwise it returns the
// child's exit code. It waits with no time limit, and the child's output goes straight to this
// process's output.
int RunElevated(const QString& executable, const QStringList& args) {
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty()) return -1;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(pkexec, QStringList{executable} + args);
    if (!p.waitForStarted(-1)) return -1;
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit) return -1;
    return p.exitCode();
}

int RunHeadlessIfElevated(const QStringList& args) {
    using CommandLine::HasSwitch;
    // -1 tells the caller to start normally, as all three switches are needed for the headless
    // path.
    if (!HasSwitch(args, QStringLiteral("ForceInstall")) || !HasSwitch(args, QStringLiteral("AutoStart")) ||
        !HasSwitch(args, QStringLiteral("AutoExit")))
        return -1;
    bool given = false;
    const QString path = CommandLine::SwitchValue(args, QStringLiteral("InstallationPath"), &given).trimmed();
    QString error;
    Identity id = InitInstaller();
    // A missing, empty or refused folder gives exit code 1, whether the request is to install or
    // to uninstall.
    if (!given || path.isEmpty() || !RefusedLocation(path, id).isEmpty()) {
        std::fprintf(stderr, "Cannot install at this location\n");
        return 1;
    }
    Choices choices;
    choices.folder = cleanFolder(path);
    // Uninstall stops with code 1 while the installation's settings folder is held, or when
    // UninstallFiles fails.
    if (HasSwitch(args, QStringLiteral("Uninstall"))) {
        if (InstallationRunning(choices.folder)) {
            std::fprintf(stderr, "The program is already running. Please close all instances before uninstalling\n");
            return 1;
        }
        if (!UninstallFiles(choices.folder, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        return ExitUninstalled;
    }
    // Roaming unless LocalProfile is exactly "1", so leaving out the switch means roaming. Here
    // only the files are installed, from the tree around the running program.
    choices.roaming = CommandLine::SwitchValue(args, QStringLiteral("LocalProfile")) != QStringLiteral("1");
    const SourceTree tree = FindSourceTree(DataLocations::GetAppFolder());
    if (!InstallFiles(tree, choices, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return ExitInstalled;
}

} // namespace Installer
