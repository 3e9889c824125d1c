/*
 * Builds file trees with POSIX calls on raw byte paths, so names need not be valid UTF-8.
 * WriteFile and MakeSparse create parent folders through MakeDir; the rest expect their folders to
 * exist. RemoveTree removes a tree bottom-up without following symbolic links.
 */
#include "support/ScanFixtures.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

namespace ScanFixtures {

bool MakeDir(const QByteArray& path) {
    QByteArray partial;
    for (const QByteArray& piece : path.split('/')) {
        partial += piece + '/';
        // A leading "/" or doubled slashes give empty pieces, which are skipped.
        if (piece.isEmpty()) continue;
        // An existing entry counts as success, so the call can be repeated.
        if (::mkdir(partial.constData(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool WriteFile(const QByteArray& path, const QByteArray& content) {
    const qsizetype slash = path.lastIndexOf('/');
    // slash > 0 leaves out a file directly in "/" and a bare name.
    if (slash > 0 && !MakeDir(path.left(slash))) return false;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::close(fd);
    return ok;
}

bool MakeSymlink(const QByteArray& target, const QByteArray& link) {
    return ::symlink(target.constData(), link.constData()) == 0;
}

bool MakeFifo(const QByteArray& path) {
    return ::mkfifo(path.constData(), 0644) == 0;
}

bool MakeSparse(const QByteArray& path, qint64 size) {
    if (!WriteFile(path, QByteArray())) return false;
    // Extending an empty file leaves a hole, so the size is reported without data being written.
    return ::truncate(path.constData(), off_t(size)) == 0;
}

bool SetMTime(const QByteArray& path, qint64 seconds) {
    struct timespec times[2];
    times[0].tv_sec = time_t(seconds);
    times[0].tv_nsec = 0;
    // Access and modification times are set alike; AT_SYMLINK_NOFOLLOW sets a link's own time, not
    // its target's.
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool RemoveTree(const QByteArray& path) {
    auto removeOne = [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); };
    // FTW_DEPTH visits children before their folder, so remove() finds each folder empty; FTW_PHYS
    // removes links themselves; at most 32 descriptors stay open, and the walk stops at the first
    // failure.
    return ::nftw(path.constData(), removeOne, 32, FTW_DEPTH | FTW_PHYS) == 0;
}

QStringList RelativeSorted(const QString& root, const QStringList& fullPaths) {
    // The trailing slash keeps "/a/bc/x" from being read as lying under "/a/b".
    QString prefix = root.endsWith('/') ? root : root + '/';
    QStringList out;
    for (const QString& p : fullPaths)
        out << (p.startsWith(prefix) ? p.mid(prefix.size()) : p);
    out.sort();
    return out;
}

} // namespace ScanFixtures
