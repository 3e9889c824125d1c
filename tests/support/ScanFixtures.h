#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Small file trees for the scanner and frame-file tests. Paths are native bytes so that
// names in any encoding can be made.
namespace ScanFixtures {

// Creates the file (and its folders) with the given content; returns false on failure.
bool WriteFile(const QByteArray& path, const QByteArray& content = "x");
bool MakeDir(const QByteArray& path);
bool MakeSymlink(const QByteArray& target, const QByteArray& link);
bool MakeFifo(const QByteArray& path);
// A file of `size` bytes that takes no disk space.
bool MakeSparse(const QByteArray& path, qint64 size);
// Sets the last-write time (seconds since the Unix epoch).
bool SetMTime(const QByteArray& path, qint64 seconds);

// Removes a tree by its native bytes (QDir cannot remove names that are not UTF-8).
bool RemoveTree(const QByteArray& path);
struct RemoveTreeLater {
    explicit RemoveTreeLater(QByteArray p) : path(std::move(p)) {}
    ~RemoveTreeLater() { RemoveTree(path); }
    QByteArray path;
};

// Every name relative to `root` (with "/"), sorted, for comparing found sets.
QStringList RelativeSorted(const QString& root, const QStringList& fullPaths);

} // namespace ScanFixtures
