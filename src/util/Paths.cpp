#include "util/Paths.h"

#include <cerrno>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "util/Formats.h"
#include "util/Messages.h"
#include "util/TextFiles.h"

namespace Paths {

QString VideoFileUnusableText(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return QStringLiteral("Video file is offline");
    if (!info.isFile()) return QStringLiteral("Not a video file: a device, folder or pipe, not a regular file");
    if (info.size() == 0) return QStringLiteral("Video file is empty (0 bytes)");
    return {};
}

QString IncludeSlash(const QString& path) {
    return path.isEmpty() || path.endsWith(u'/') ? path : path + u'/';
}

QString ExcludeSlash(const QString& path) {
    return path.endsWith(u'/') && path.size() > 1 ? path.chopped(1) : path;
}

QString JoinPath(const QString& folder, const QString& name) {
    return IncludeSlash(folder) + name;
}

QString ParentFolder(const QString& path) {
    const QString p = ExcludeSlash(path);
    const qsizetype at = p.lastIndexOf(u'/');
    if (at < 0 || p == QStringLiteral("/")) return path;
    return p.left(at + 1);
}

namespace {

QString stamped(const QString& name, const QDateTime& when) {
    const qsizetype dot = name.lastIndexOf(u'.');
    QString stem = dot >= 0 ? name.left(dot) : name;
    const QString ext = dot >= 0 ? name.mid(dot) : QString();
    if (!stem.endsWith(u'_')) stem += u'_';
    return stem + when.toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")) + ext;
}

void splitExtension(const QString& path, QString* stem, QString* ext) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot > slash + 1) {
        *stem = path.left(dot);
        *ext = path.mid(dot);
    } else {
        *stem = path;
        ext->clear();
    }
}

QStringList maskFilters(const QString& mask) {
    if (mask.isEmpty() || mask == QStringLiteral("*.*")) return {QStringLiteral("*")};
    return {mask};
}

} // namespace

QString DateStampedName(const QString& name, const QDateTime& when) {
    return stamped(name, when);
}

QString DateStampedNameOfFile(const QString& name) {
    return stamped(name, QFileInfo(name).lastModified());
}

QString UniqueFileName(const QString& path) {
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return path;
    QString stem, ext;
    splitExtension(path, &stem, &ext);
    for (int i = 1;; ++i) {
        const QString candidate = stem + u'_' + QStringLiteral("%1").arg(i, 5, 10, QChar(u'0')) + ext;
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) return candidate;
    }
}

QStringList ListFiles(const QString& folder, const QString& mask) {
    QDir dir(folder);
    return dir.entryList(maskFilters(mask), QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QStringList ListFilesDeep(const QString& folder, const QString& mask) {
    QStringList out = ListFiles(folder, mask);
    const QStringList subs =
        QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString& sub : subs) {
        if (sub.startsWith(u'.') || sub == QStringLiteral("thumbs")) continue;
        if (QFileInfo(JoinPath(folder, sub)).isSymLink()) continue; // no loops through links
        for (const QString& name : ListFilesDeep(JoinPath(folder, sub), mask))
            out << sub + u'/' + name;
    }
    return out;
}

bool EnsureFolderOf(const QString& path) {
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

bool CopyFileEnsure(const QString& source, const QString& target) {
    if (!EnsureFolderOf(target)) return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) return false;
    return TextFiles::WriteFileAtomic(target, bytes);
}

bool RenameFileEnsure(const QString& oldPath, const QString& newPath) {
    if (!EnsureFolderOf(newPath)) return false;
    const QByteArray from = QFile::encodeName(oldPath);
    const QByteArray to = QFile::encodeName(newPath);
    // renameat2(RENAME_NOREPLACE) refuses atomically when the target exists.
    if (::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST) return false;
    // Other file system, or no renameat2 here: QFile copies and removes, refusing an existing target.
    return QFile::rename(oldPath, newPath);
}

bool DeleteIfExists(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return true;
    return QFile::remove(path);
}

bool DeleteFileEx(const QString& path, bool withMessages) {
    if (DeleteIfExists(path)) return true;
    // A read-only file is removable on Linux; what blocks is its folder. Nothing to clear.
    if (withMessages && !Messages::IsCtrlDown()) Messages::ShowError("Could not delete file: " + path);
    return false;
}

bool DeleteFolderEx(const QString& path, bool withMessages) {
    QDir dir(path);
    if (!dir.exists() || dir.removeRecursively()) return true;
    if (withMessages && !Messages::IsCtrlDown()) Messages::ShowError("Could not delete directory: " + path);
    return false;
}

qint64 FileSize64(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

double FileDateTime(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return 0.0;
    return Formats::DateTimeToDays(info.lastModified());
}

} // namespace Paths
