// The file manager part of the file operations, in its own object so that programs without
// a desktop (the command-line tool) do not link Qt GUI for it.
#include "scan/FileOperations.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "settings/DataLocations.h"
#include "util/Paths.h"
#include "util/TextFiles.h"

namespace FileManager {

namespace {

// Strips one pair of double quotes around the whole path: "\"/v/a b.mkv\"" becomes "/v/a b.mkv". A
// single '"' is shorter than two characters and stays as it is.
QString withoutEnclosingQuotes(const QString& path) {
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        return path.mid(1, path.size() - 2);
    return path;
}

// dbus-send splits array items at ","; a percent-encoded comma means the same in a URI.
QString fileUri(const QString& path) {
    return QUrl::fromLocalFile(path)
        .toString(QUrl::FullyEncoded)
        .replace(QLatin1Char(','), QStringLiteral("%2C"));
}

// --print-reply makes dbus-send wait for the answer, so its exit code shows whether a file manager
// took the call. The trailing empty "string:" is the startup-id argument of ShowItems/ShowFolders.
Command dbusCommand(const QString& method, const QString& path) {
    return {QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"),
             QStringLiteral("--dest=org.freedesktop.FileManager1"), QStringLiteral("--type=method_call"),
             QStringLiteral("/org/freedesktop/FileManager1"),
             QStringLiteral("org.freedesktop.FileManager1.") + method,
             QStringLiteral("array:string:") + fileUri(path), QStringLiteral("string:")}};
}

bool openFolder(const QString& folder) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace

// Returns empty when the ini is missing, cannot be read, is blank, or names no existing file;
// callers then use D-Bus or the desktop's default handler.
QString AlternativeFileManager() {
    const QString ini =
        Paths::IncludeSlash(DataLocations::UserDataFolder()) + QStringLiteral("ExplorerExPath.ini");
    if (!QFileInfo(ini).isFile()) return {};
    QString program;
    try {
        program = TextFiles::ReadTextFromFile_s_5x(ini, 50).trimmed();
    } catch (const TextFiles::FileError&) {
        return {};
    }
    return !program.isEmpty() && QFileInfo(program).isFile() ? program : QString();
}

// Returns an empty program when the path does not exist. With an alternative program, a folder is
// passed as its parent plus "/select=" and its last name, so "/v/clips/" becomes "/select=clips".
// A file is passed whole.
Command LocateCommand(const QString& rawPath, const QString& alt) {
    const QString path = withoutEnclosingQuotes(rawPath);
    const QFileInfo info(path);
    if (!info.exists()) return {};
    if (!alt.isEmpty()) {
        if (info.isDir())
            return {alt,
                    {Paths::ParentFolder(path),
                     QStringLiteral("/select=") + Paths::ExcludeSlash(path).section(QLatin1Char('/'), -1)}};
        return {alt, {path}};
    }
    return dbusCommand(info.isDir() ? QStringLiteral("ShowFolders") : QStringLiteral("ShowItems"), path);
}

bool LocateInFileManager(const QString& rawPath) {
    const QString path = withoutEnclosingQuotes(rawPath);
    const QString alt = AlternativeFileManager();
    const Command command = LocateCommand(path, alt);
    if (command.program.isEmpty()) return false;
    // For the alternative program, the result only says whether it could be started.
    if (!alt.isEmpty()) return QProcess::startDetached(command.program, command.arguments);
    const QString folder = QFileInfo(path).isDir() ? path : Paths::ParentFolder(path);
    // The process has no parent and deletes itself from one of the two handlers. true means the
    // call was launched, not that the item was shown.
    auto* process = new QProcess;
    QObject::connect(process, &QProcess::finished, process,
                     [process, folder](int code, QProcess::ExitStatus status) {
                         // A failed or refused D-Bus call falls back to opening the containing
                         // folder with the desktop's default handler.
                         if (status != QProcess::NormalExit || code != 0) openFolder(folder);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, folder](QProcess::ProcessError e) {
        // For crashes and other errors finished still follows and handles them; only FailedToStart
        // never emits finished.
        if (e != QProcess::FailedToStart) return;
        openFolder(folder);
        process->deleteLater();
    });
    process->start(command.program, command.arguments);
    return true;
}

bool OpenInFileManager(const QString& rawFolder) {
    const QString folder = withoutEnclosingQuotes(rawFolder);
    const QString alt = AlternativeFileManager();
    if (!alt.isEmpty()) return QProcess::startDetached(alt, {folder});
    return openFolder(folder);
}

} // namespace FileManager
