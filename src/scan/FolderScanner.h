#pragma once

#include <atomic>
#include <functional>

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(lcScan)

// One file found by the folder scanner.
struct TFileType {
    QString FileName;      // the name without folder, as the file system spells it
    QString Path;          // the folder, ending in "/"
    qint64 Size = 0;       // bytes
    double DateM = 0;      // last-write time, local, days since 1899-12-30; 0 when out of range
    QByteArray CheckSumK;  // empty after a scan; the merge fills it (ASCII)
    QByteArray NativePath; // full path in the file system's own bytes (exact for any name)

    QString FullFileName() const { return Path + FileName; }
};
// Moved with memcpy when a list of found files grows (every member is relocatable).
Q_DECLARE_TYPEINFO(TFileType, Q_RELOCATABLE_TYPE);

// What the library scan returns: the same fields as a found file.
using TFileEntry = TFileType;
using TFileTypeList = QList<TFileEntry>;

// A compiled file mask. "*" matches any run of characters, "?" exactly one character, the
// letters a to z match either case, every other character only itself. "[" and "]" are read
// as "?", and a mask without "*" is looked for anywhere in the name ("*" + mask + "*").
class FileMask {
public:
    explicit FileMask(const QString& maskItem);
    // lowerName: the name's bytes with A to Z already lower-cased.
    bool matchesLower(const char* lowerName, qsizetype length) const;
    bool matches(const QString& name) const;
    const QByteArray& pattern() const { return pattern_; }

private:
    // Most masks are "*.ext" or "*word*": those are compared without the general matcher.
    enum class Kind { General, Suffix, Contains, Exact };
    QByteArray pattern_; // UTF-8, ASCII lower-cased
    QByteArray literal_; // the pattern without its stars, for the plain kinds
    Kind kind_ = Kind::General;
};

// The include/exclude rule of a scan, compiled once.
class MaskSet {
public:
    MaskSet(const QStringList& includeItems, const QStringList& excludeItems);
    // The name's bytes as listed; A to Z are folded here.
    bool accepts(const QByteArray& name) const;
    bool accepts(const QString& name) const;

private:
    QList<FileMask> include_;
    QList<FileMask> exclude_;
    bool includeAll_ = true;
};

// Called with every folder the scan enters (ending in "/").
using ScanFolderCallback = std::function<void(const QString& folder)>;

// Walks folders and returns the files whose names pass the masks, depth first: a folder's
// files in directory order, then its subfolders in the order found.
//
// - paths: folders to walk, in order. An item starting with "-" names a folder to skip
//   (with everything below it, wherever its text occurs in a path). An item lying inside a
//   later one is dropped when the walk is recursive (it would be found twice); of two equal
//   items the later one stays.
// - includeItems/excludeItems: mask items (trailing empty items are ignored). No include
//   item: every name is included. The name is matched before the file is asked for its
//   size and date, so non-matching files cost the directory read only.
// - Only regular files (also through a symbolic link to a file) are listed. Symbolically
//   linked folders are not entered, and a folder already entered in this walk (a bind
//   mount loop) is not entered again.
// - abortRequested: checked at every folder and after every file; the scan stops early.
// - parallel: subfolders are walked on up to four threads (the result and its order stay the
//   same); the callback is then called from those threads too.
TFileTypeList ScanFolders(const QStringList& paths, bool recursive, const QStringList& includeItems,
                          const QStringList& excludeItems, const ScanFolderCallback& callback = {},
                          const std::atomic_bool* abortRequested = nullptr, bool parallel = false);

namespace ScanTime {
// Seconds and nanoseconds since the Unix epoch as a local day count since 1899-12-30 (the
// time of day as the fraction); 0 when the conversion fails or the year is before 1800 or
// after 3000.
double UnixToDateM(qint64 seconds, qint64 nanoseconds);

// UnixToDateM for many times that mostly lie close together (the files of a scan): the
// offset from UTC is looked up once per quarter hour of UTC and reused while both ends of
// that quarter hour have the same offset. One object per thread.
class LocalDays {
public:
    double operator()(qint64 seconds, qint64 nanoseconds);

private:
    qint64 window_ = -1; // seconds / 900 of the cached quarter hour; -1: none
    qint64 offset_ = 0;  // seconds east of UTC in that quarter hour
    bool steady_ = false;
};
} // namespace ScanTime
