/*
 * Lists the regular files under given folders whose names pass include and exclude masks, with
 * size, raw path bytes and modification time as fractional local days since 1899-12-30.
 * ScanFolders drops folders a later walk reaches, turns "-" items into path exclusions, and runs
 * one Walker per remaining folder with its own VisitedFolders. A Walker reads each folder with
 * readdir, then its subfolders, sharing them out to child walkers on up to four threads and
 * joining their lists in order. FileMask reduces a mask to a literal test or a wildcard match on
 * ASCII-folded bytes; LocalDays caches the UTC offset per quarter hour.
 */
#include "scan/FolderScanner.h"

#include <cstring>
#include <algorithm>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "scan/LibraryPath.h"
#include "util/Paths.h"
#include "util/Strings.h"

Q_LOGGING_CATEGORY(lcScan, "lumivault.scan", QtInfoMsg)

namespace {

inline char lowerAscii(char c) {
    // Only ASCII letters fold, so masks match "A" and "a" alike but other letters only in the same
    // case.
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

// Steps over one character of UTF-8; a byte that does not start a well-formed sequence
// counts as one character, so names in other encodings still match "?" byte by byte.
inline const char* nextChar(const char* s, const char* end) {
    const auto lead = static_cast<unsigned char>(*s);
    int len = 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        len = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        len = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        len = 4;
    // A sequence cut off by the end of the name, or with a bad continuation byte, is stepped over
    // one byte at a time.
    if (len == 1 || end - s < len) return s + 1;
    for (int i = 1; i < len; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return s + 1;
    return s + len;
}

// Days from 1970-01-01 to a proleptic Gregorian date.
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
    // Years are counted from March so a leap day is the last day of its year; 400-year eras of
    // 146097 days keep the division exact for negative years. Traced for 1970-01-01: y 1969, era
    // 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

// Equals -25569, the day DateM numbers 0; subtracting it turns days since 1970 into DateM days.
const qint64 kDaysTo18991230 = daysFromCivil(1899, 12, 30);

struct FolderId {
    dev_t dev;
    ino_t ino;
    // Orders by device, then inode, the pair that identifies a folder on one system.
    bool operator<(const FolderId& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

// The folders already entered in one walk, shared by the threads of a parallel walk.
class VisitedFolders {
public:
    // True only the first time a folder's device and inode are seen; the mutex lets parallel
    // walkers share one set.
    bool insert(const struct stat& st) {
        std::lock_guard<std::mutex> lock(mutex_);
        return ids_.insert(FolderId{st.st_dev, st.st_ino}).second;
    }

private:
    std::mutex mutex_;
    std::set<FolderId> ids_;
};

// One walk over one top-level folder.
class Walker {
public:
    Walker(const MaskSet& masks, bool recursive, const QList<QByteArray>& excludes,
           const ScanFolderCallback& callback, const std::atomic_bool* abort, VisitedFolders& visited,
           int threads, TFileTypeList& out)
        : masks_(masks), recursive_(recursive), excludes_(excludes), callback_(callback), abort_(abort),
          visited_(visited), threads_(threads), out_(out) {}

    void walk(const QByteArray& dir) {
        // The callback hears every folder before the abort and exclusion checks, including folders
        // that are then skipped.
        if (callback_) callback_(QFile::decodeName(dir));
        if (aborted()) return;
        // An exclusion matches when its bytes occur anywhere in the folder's path, not only as a
        // prefix.
        for (const QByteArray& ex : excludes_)
            if (dir.contains(ex)) return;
        DIR* d = opendir(dir.constData());
        // A folder that cannot be opened is skipped without a message.
        if (!d) return;
        const int fd = dirfd(d);
        struct stat dst;
        // The identity comes from the open descriptor, so it is the folder actually read; a folder
        // already entered in this walk through another path is closed and skipped.
        if (fstat(fd, &dst) != 0 || !visited_.insert(dst)) {
            closedir(d);
            return;
        }
        QString folderText; // decoded once, when the first file of this folder is accepted
        std::vector<QByteArray> subfolders;
        while (const dirent* ent = readdir(d)) {
            const char* name = ent->d_name;
            // Skips only "." and ".."; other names starting with a dot are kept, so hidden files
            // and folders are scanned.
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            unsigned char type = ent->d_type;
            struct stat st;
            // When the file system does not report the type, a stat that does not follow links
            // supplies it; anything but a folder, link or regular file is mapped to DT_FIFO and so
            // ignored.
            if (type == DT_UNKNOWN) {
                if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = S_ISDIR(st.st_mode)   ? DT_DIR
                       : S_ISLNK(st.st_mode) ? DT_LNK
                       : S_ISREG(st.st_mode) ? DT_REG
                                             : DT_FIFO;
            }
            if (type == DT_DIR) {
                // Subfolder paths end in "/" so names can be appended directly; without recursion
                // none are collected.
                if (recursive_) subfolders.push_back(dir + QByteArray(name) + '/');
                continue;
            }
            if (type == DT_REG || type == DT_LNK) {
                // Wraps the dirent buffer without copying; it is used only before the next
                // readdir.
                const QByteArray nameBytes = QByteArray::fromRawData(name, qsizetype(strlen(name)));
                // Links are followed to files only; a link to a folder is never entered.
                if (masks_.accepts(nameBytes) &&
                    fstatat(fd, name, &st, type == DT_LNK ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISREG(st.st_mode)) {
                    // File names are decoded as UTF-8, as QFile::decodeName does on Linux with
                    // Qt 6, without its detour through the system codec.
                    if (folderText.isNull()) folderText = Paths::DecodeName(dir);
                    TFileType f;
                    f.FileName = Paths::DecodeName(nameBytes);
                    f.Path = folderText;
                    f.Size = qint64(st.st_size);
                    // Uses this walker's LocalDays, so files of the same quarter hour reuse one
                    // offset lookup.
                    f.DateM = localDays_(qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec));
                    // Keeps the undecoded bytes of folder and name, which stay usable when a name
                    // is not valid UTF-8.
                    f.NativePath.reserve(dir.size() + nameBytes.size());
                    f.NativePath.append(dir).append(nameBytes);
                    out_.append(std::move(f));
                }
            }
            // Abort is checked after each entry, so a stop keeps the files found so far in this
            // folder.
            if (aborted()) break;
        }
        // Closed before its subfolders are walked, so open descriptors do not pile up with depth.
        closedir(d);
        // Parallelism starts at the first folder with more than one subfolder; child walkers get a
        // thread count of 1, so threads never multiply with depth.
        if (threads_ > 1 && subfolders.size() > 1) {
            walkInParallel(subfolders);
            return;
        }
        for (const QByteArray& sub : subfolders) {
            if (aborted()) return;
            walk(sub);
        }
    }

private:
    // The subfolders are shared out among threads, each filling its own list; the lists are
    // joined in subfolder order, so the result is the same as a walk on one thread.
    void walkInParallel(const std::vector<QByteArray>& subfolders) {
        // One result list per subfolder, indexed like subfolders, so no list is shared between
        // threads.
        std::vector<TFileTypeList> parts(subfolders.size());
        std::atomic_size_t next{0};
        auto work = [&] {
            // Each thread claims the next unclaimed index until none is left; the callback can
            // therefore run on several threads at once.
            for (size_t i; (i = next.fetch_add(1)) < subfolders.size();) {
                if (aborted()) return;
                Walker child(masks_, recursive_, excludes_, callback_, abort_, visited_, 1, parts[i]);
                child.walk(subfolders[i]);
            }
        };
        std::vector<std::thread> helpers;
        // At most threads_ - 1 helpers and no more than one per subfolder beyond the first; the
        // calling thread works too.
        for (int t = 1; t < threads_ && size_t(t) < subfolders.size(); ++t)
            helpers.emplace_back(work);
        work();
        for (std::thread& t : helpers)
            t.join();
        // Joined only after every helper has finished, in subfolder order.
        for (TFileTypeList& part : parts)
            out_.append(std::move(part));
    }

    // Relaxed loads suffice because the flag is only polled to stop early; a null pointer means no
    // abort.
    bool aborted() const { return abort_ && abort_->load(std::memory_order_relaxed); }

    const MaskSet& masks_;
    const bool recursive_;
    const QList<QByteArray>& excludes_;
    const ScanFolderCallback& callback_;
    const std::atomic_bool* abort_;
    VisitedFolders& visited_;
    const int threads_;
    TFileTypeList& out_;
    // Not shared: each Walker, child walkers included, keeps its own offset cache.
    ScanTime::LocalDays localDays_;
};

} // namespace

FileMask::FileMask(const QString& maskItem) {
    QString m = Strings::TrimText(maskItem);
    // Brackets become "?", each matching any one character.
    m.replace(u'[', u'?').replace(u']', u'?');
    // A mask without "*" matches anywhere in the name: "avi" becomes "*avi*".
    if (!m.contains(u'*')) m = u'*' + m + u'*';
    pattern_ = m.toUtf8();
    for (char& c : pattern_)
        c = lowerAscii(c);
    const qsizetype n = pattern_.size();
    // trailingStar needs two characters, so a lone "*" leaves an empty literal and is matched as
    // General, which accepts every name.
    const bool leadingStar = n > 0 && pattern_[0] == '*';
    const bool trailingStar = n > 1 && pattern_[n - 1] == '*';
    literal_ = pattern_.mid(leadingStar ? 1 : 0, n - (leadingStar ? 1 : 0) - (trailingStar ? 1 : 0));
    // Examples: "*.mkv" is Suffix with literal ".mkv", "avi" (as "*avi*") is Contains with "avi",
    // and "a?c" (as "*a?c*") is General. A mask without a leading star but with a trailing one
    // keeps the kind_ it was declared with.
    if (literal_.contains('*') || literal_.contains('?') || literal_.isEmpty())
        kind_ = Kind::General;
    else if (leadingStar && trailingStar)
        kind_ = Kind::Contains;
    else if (leadingStar)
        kind_ = Kind::Suffix;
    else if (!trailingStar)
        kind_ = Kind::Exact;
}

// s must already be ASCII-folded like the pattern; the literal kinds compare bytes directly.
bool FileMask::matchesLower(const char* s, qsizetype length) const {
    const qsizetype n = literal_.size();
    switch (kind_) {
    case Kind::Suffix:
        return length >= n && std::memcmp(s + length - n, literal_.constData(), size_t(n)) == 0;
    case Kind::Contains:
        return length >= n && memmem(s, size_t(length), literal_.constData(), size_t(n)) != nullptr;
    case Kind::Exact:
        return length == n && std::memcmp(s, literal_.constData(), size_t(n)) == 0;
    case Kind::General:
        break;
    }
    const char* p = pattern_.constData();
    const char* const pe = p + pattern_.size();
    const char* const se = s + length;
    const char* starP = nullptr;
    const char* starS = nullptr;
    // Wildcard match with one backtrack point: at a mismatch the last "*" takes one more character
    // of the name and matching resumes after it. Example: "*a?c*" on "xabc" fails at "x", the star
    // takes "x", then "a" matches, "?" takes "b", "c" matches, and the final "*" matches the empty
    // rest.
    while (s < se) {
        if (p < pe && *p == '*') {
            starP = ++p;
            starS = s;
        } else if (p < pe && *p == '?') {
            ++p;
            // "?" consumes a whole UTF-8 character, as nextChar steps.
            s = nextChar(s, se);
        } else if (p < pe && *p == *s) {
            ++p;
            ++s;
        } else if (starP) {
            p = starP;
            // The star grows by whole characters as well.
            s = starS = nextChar(starS, se);
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match the empty rest of the name.
    while (p < pe && *p == '*')
        ++p;
    return p == pe;
}

bool FileMask::matches(const QString& name) const {
    // Encodes and folds the same way as the QString overload of accepts, so both entry points
    // agree.
    QByteArray lower = QFile::encodeName(name);
    for (char& c : lower)
        c = lowerAscii(c);
    return matchesLower(lower.constData(), lower.size());
}

MaskSet::MaskSet(const QStringList& includeItems, const QStringList& excludeItems) {
    for (const QString& s : LibraryPaths::MaskItemsForScan(includeItems))
        include_.append(FileMask(s));
    for (const QString& s : LibraryPaths::MaskItemsForScan(excludeItems))
        exclude_.append(FileMask(s));
    // No include masks means every name is included; exclude masks still apply.
    includeAll_ = include_.isEmpty();
}

bool MaskSet::accepts(const QByteArray& name) const {
    // Names up to 512 bytes are folded on the stack; longer ones use a heap buffer of their size.
    char buffer[512];
    QByteArray heap;
    char* lower = buffer;
    if (name.size() > qsizetype(sizeof buffer)) {
        heap.resize(name.size());
        lower = heap.data();
    }
    for (qsizetype i = 0; i < name.size(); ++i)
        lower[i] = lowerAscii(name[i]);
    bool included = includeAll_;
    // Stops at the first include mask that matches.
    for (qsizetype i = 0; !included && i < include_.size(); ++i)
        included = include_[i].matchesLower(lower, name.size());
    if (!included) return false;
    for (const FileMask& m : exclude_)
        if (m.matchesLower(lower, name.size())) return false;
    return true;
}

bool MaskSet::accepts(const QString& name) const {
    return accepts(QFile::encodeName(name));
}

TFileTypeList ScanFolders(const QStringList& paths, bool recursive, const QStringList& includeItems,
                          const QStringList& excludeItems, const ScanFolderCallback& callback,
                          const std::atomic_bool* abortRequested, bool parallel) {
    TFileTypeList out;
    // Up to four threads; hardware_concurrency returns 0 when unknown, which the clamp turns into
    // 1.
    const int threads = parallel ? int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)) : 1;
    const MaskSet masks(includeItems, excludeItems);

    QStringList items;
    // Empty entries are dropped and every folder gets a trailing slash before the comparisons
    // below.
    for (const QString& p : paths)
        if (!p.isEmpty()) items << LibraryPaths::WithTrailingSlash(p);
    // A folder inside a later one is found by the later one's walk, but only when that walk
    // goes down into subfolders and really reaches it (not through a linked folder, which
    // the walk never enters); otherwise dropping it would lose its files.
    QStringList real;
    // Items starting with "-" get no canonical folder, so they are never dropped as reached and
    // never drop another item.
    for (const QString& item : std::as_const(items))
        real << (item.startsWith(u'-') ? QString() : LibraryPaths::CanonicalFolder(item));
    // Only a later item can absorb an earlier one, and a cleared item is not checked further.
    for (int j = 0; j + 1 < items.size(); ++j) {
        for (int k = j + 1; k < items.size() && !items[j].isEmpty(); ++k) {
            if (real[j].isEmpty() || real[k].isEmpty()) continue;
            if (LibraryPaths::WalkReaches(real[k], recursive, real[j])) items[j].clear();
        }
    }
    QList<QByteArray> excludes;
    // Exclusions apply to every walk, whatever their position in the list; the text after "-" is
    // matched as bytes.
    for (QString& item : items) {
        if (item.startsWith(u'-')) {
            excludes << QFile::encodeName(item.mid(1));
            item.clear();
        }
    }
    for (const QString& item : std::as_const(items)) {
        if (item.isEmpty()) continue;
        // Abort is checked between top-level folders as well as inside each walk.
        if (abortRequested && abortRequested->load()) break;
        // A fresh set per top-level folder: the folder-identity check stops repeats only within
        // one walk.
        VisitedFolders visited;
        Walker walker(masks, recursive, excludes, callback, abortRequested, visited, threads, out);
        walker.walk(QFile::encodeName(item));
    }
    return out;
}

namespace ScanTime {

double UnixToDateM(qint64 seconds, qint64 nanoseconds) {
    const time_t t = time_t(seconds);
    struct tm local;
    // Returns 0 when the local time cannot be computed or its year lies outside 1800 to 3000.
    if (!localtime_r(&t, &local)) return 0;
    const qint64 year = qint64(local.tm_year) + 1900;
    if (year < 1800 || year > 3000) return 0;
    const qint64 days =
        daysFromCivil(year, unsigned(local.tm_mon + 1), unsigned(local.tm_mday)) - kDaysTo18991230;
    // Examples: local 1970-01-01 00:00 gives 25569.0 and noon of that day 25569.5; 1899-12-29
    // 06:00 gives days -1 and fraction 0.25, returned as -1.25.
    const double fraction =
        (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + double(nanoseconds) / 1e9) / 86400.0;
    // Before 1899-12-30 the day part counts down while the time of day still adds up.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

double LocalDays::operator()(qint64 seconds, qint64 nanoseconds) {
    // A quarter hour, in seconds.
    constexpr qint64 kWindow = 900;
    // Offsets from UTC change on quarter hours of UTC (whole minutes of local time in zones
    // whose offsets are multiples of 15 minutes); a window whose two ends agree has one offset.
    const qint64 window = seconds >= 0 ? seconds / kWindow : -1;
    // Times before 1970 skip the cache and take the general path.
    if (window < 0) return UnixToDateM(seconds, nanoseconds);
    // window_ and steady_ remember the last window, so a new window costs two localtime_r calls
    // and later times in it none.
    if (window != window_) {
        window_ = window;
        steady_ = false;
        struct tm first, last;
        const time_t a = time_t(window * kWindow);
        const time_t b = time_t(window * kWindow + kWindow - 1);
        // Both the UTC offset and the DST flag must agree at the first and last second of the
        // window before the offset is used for the whole window.
        if (localtime_r(&a, &first) && localtime_r(&b, &last) && first.tm_gmtoff == last.tm_gmtoff &&
            first.tm_isdst == last.tm_isdst) {
            offset_ = first.tm_gmtoff;
            steady_ = true;
        }
    }
    if (!steady_) return UnixToDateM(seconds, nanoseconds);
    const qint64 local = seconds + offset_;
    // Floor division keeps a negative local time on the right day. Example: seconds 0 with offset
    // +3600 gives local 3600, days 25569, and a result of 25569 + 3600/86400, about 25569.0417.
    const qint64 days = (local >= 0 ? local / 86400 : (local - 86399) / 86400) - kDaysTo18991230;
    // The cases the general path treats specially (before 1899-12-30, out of range) go there.
    if (days < 0 || days > 400'000) return UnixToDateM(seconds, nanoseconds);
    // Seconds since local midnight of that day, from 0 to 86399.
    const qint64 ofDay = local - (days + kDaysTo18991230) * 86400;
    return double(days) + (double(ofDay) + double(nanoseconds) / 1e9) / 86400.0;
}

} // namespace ScanTime
