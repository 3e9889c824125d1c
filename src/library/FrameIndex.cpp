/*
 * Keeps, for each bucket folder, the frame file names found in it and its sub-folders, grouped by
 * the video each belongs to, so look-ups need not read the folder again. Every public method takes
 * the one mutex and reaches a bucket through bucketAt. bucketAt reads a bucket on first use and
 * reads it again when a folder no longer matches the DirStamp taken while reading. Names are
 * stored once in each bucket's arena string and reached through FrameRef offsets. The Note methods
 * change an already read bucket in place and then restamp the touched folder, so the program's own
 * writes are not taken as outside changes.
 */
#include "library/FrameIndex.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QLoggingCategory>

#include "library/FrameFiles.h"

// With QtInfoMsg as the lowest enabled level, the qCDebug line about reading a changed bucket
// again stays silent unless debug output of this category is switched on.
Q_LOGGING_CATEGORY(lcFrameIndex, "lumivault.library.frames", QtInfoMsg)

namespace {

// What a folder looked like when it was read: any change of these means it changed.
struct DirStamp {
    QByteArray relative; // "" for the bucket itself, else "sub/" or "sub/deeper/"
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    // Compared down to the nanosecond, so two changes within the same second still differ when the
    // file system keeps nanoseconds.
    timespec mtime{};

    // A stamp of a folder that was missing never matches, so exists is tested first. A changed
    // device or inode catches a folder replaced by another of the same name even when the times
    // agree.
    bool sameAs(const struct stat& st) const {
        return exists && st.st_dev == dev && st.st_ino == ino && st.st_mtim.tv_sec == mtime.tv_sec &&
               st.st_mtim.tv_nsec == mtime.tv_nsec;
    }
    void take(const struct stat& st) {
        exists = true;
        dev = st.st_dev;
        ino = st.st_ino;
        mtime = st.st_mtim;
    }
};

// One frame name. offset and length locate its bytes in Bucket::arena, and dir indexes
// Bucket::dirs, whose relative part goes between the bucket folder and the name in pathOf.
struct FrameRef {
    quint32 offset; // into the bucket's name arena
    quint16 length;
    quint32 dir; // index into the bucket's folders
};

// Called only for names FrameOwner already accepted, so the fstatat needed for DT_UNKNOWN entries
// is paid only for frame names. Flags 0 follow the link, so a link counts when it leads to a
// regular file.
bool isRegularEntry(int dirFd, const dirent* ent) {
    struct stat st;
    switch (ent->d_type) {
    case DT_REG:
        return true;
    case DT_LNK: // a link to a frame file counts, like the scanner lists it
    case DT_UNKNOWN:
        return fstatat(dirFd, ent->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
    default:
        return false;
    }
}

// AT_SYMLINK_NOFOLLOW keeps a link of unknown type from being walked into, the same result the
// DT_LNK type gives through the early false.
bool isDirEntry(int dirFd, const dirent* ent) {
    if (ent->d_type == DT_DIR) return true;
    if (ent->d_type != DT_UNKNOWN) return false; // links to folders are not entered
    struct stat st;
    return fstatat(dirFd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// Invariants: no vector in byOwner is empty (add creates the key; remove and DeleteFramesOfVideo
// erase it with its last ref), and every FrameRef's dir indexes dirs. byOwner keys are the owner
// bytes FrameOwner gives.
struct FrameIndex::Bucket {
    QByteArray folder; // ends in "/"
    std::vector<DirStamp> dirs;
    std::unordered_map<std::string, std::vector<FrameRef>> byOwner;
    std::string arena;

    // Starts from nothing, so the arena only grows between reads. The visited set of (device,
    // inode) pairs keeps a folder reached twice from being read twice or walked in a loop.
    void read() {
        dirs.clear();
        byOwner.clear();
        arena.clear();
        std::set<std::pair<dev_t, ino_t>> visited;
        readFolder(QByteArray(), visited);
        // Without this stamp a missing bucket would have no folder to check, isCurrent would
        // always be true and frames written later would never be seen. A stamp with exists false
        // turns stale as soon as the folder appears.
        if (dirs.empty()) dirs.push_back(DirStamp{}); // missing: noticed when it appears
    }

    void readFolder(const QByteArray& relative, std::set<std::pair<dev_t, ino_t>>& visited) {
        const QByteArray full = folder + relative;
        // A folder that cannot be opened gets no stamp and is not watched afterwards.
        DIR* d = opendir(full.constData());
        if (!d) return;
        struct stat st;
        // The stamp is taken from the open folder before its entries are read, so a change made
        // during the read moves the mtime past the stamp and the next look-up reads again.
        if (fstat(dirfd(d), &st) != 0 || !visited.insert({st.st_dev, st.st_ino}).second) {
            closedir(d);
            return;
        }
        // Fixed before any recursion, because sub-folders push their own stamps after this one.
        const auto dirIndex = quint32(dirs.size());
        DirStamp stamp;
        stamp.relative = relative;
        stamp.take(st);
        dirs.push_back(stamp);
        std::vector<QByteArray> subfolders;
        QByteArray owner;
        while (const dirent* ent = readdir(d)) {
            const char* name = ent->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            // fromRawData does not copy: the bytes are valid only until the next readdir. add
            // copies them into the arena, and the sub-folder path is built as a new array.
            const QByteArray nameBytes = QByteArray::fromRawData(name, qsizetype(strlen(name)));
            if (isDirEntry(dirfd(d), ent)) {
                subfolders.push_back(relative + nameBytes + '/');
                continue;
            }
            // The name test comes before isRegularEntry, so files that are not frames cost no
            // stat.
            if (!FrameFiles::FrameOwner(nameBytes, &owner)) continue;
            if (isRegularEntry(dirfd(d), ent)) add(dirIndex, nameBytes, owner);
        }
        closedir(d);
        // Walked after closedir, so this folder's handle is not held open while deeper folders are
        // read.
        for (const QByteArray& sub : subfolders)
            readFolder(sub, visited);
    }

    // One stat per folder read. Adding or removing a file changes its folder's mtime, and a new
    // sub-folder changes its parent's, so both cause a read. stat follows links here.
    bool isCurrent() const {
        for (const DirStamp& s : dirs) {
            struct stat st;
            const bool exists = stat((folder + s.relative).constData(), &st) == 0 && S_ISDIR(st.st_mode);
            if (exists != s.exists || (exists && !s.sameAs(st))) return false;
        }
        return true;
    }

    // Takes the folder's present stat after the program itself changed it, so the next isCurrent
    // does not read again for that change. An index out of range or a failed stat keeps the old
    // stamp.
    void restamp(quint32 dirIndex) {
        struct stat st;
        if (dirIndex < dirs.size() && stat((folder + dirs[dirIndex].relative).constData(), &st) == 0)
            dirs[dirIndex].take(st);
    }

    // Linear over the folders. Only existing ones count, so the placeholder stamp of a missing
    // bucket is never returned.
    int dirIndexOf(const QByteArray& relative) const {
        for (size_t i = 0; i < dirs.size(); ++i)
            if (dirs[i].exists && dirs[i].relative == relative) return int(i);
        return -1;
    }

    std::string_view nameOf(const FrameRef& r) const {
        return std::string_view(arena).substr(r.offset, r.length);
    }

    QByteArray pathOf(const FrameRef& r) const {
        const std::string_view n = nameOf(r);
        return folder + dirs[r.dir].relative + QByteArray(n.data(), qsizetype(n.size()));
    }

    // Lets addLocked skip a name already listed, so noting an overwritten frame does not list it
    // twice.
    bool contains(quint32 dirIndex, const QByteArray& name, const QByteArray& owner) const {
        const auto it = byOwner.find(owner.toStdString());
        if (it == byOwner.end()) return false;
        const std::string_view wanted(name.constData(), size_t(name.size()));
        for (const FrameRef& r : it->second)
            if (r.dir == dirIndex && nameOf(r) == wanted) return true;
        return false;
    }

    void add(quint32 dirIndex, const QByteArray& name, const QByteArray& owner) {
        // Appends to the arena. For example, with 40 bytes already stored, a 27-byte name gets
        // offset 40 and length 27.
        FrameRef r{quint32(arena.size()), quint16(name.size()), dirIndex};
        arena.append(name.constData(), size_t(name.size()));
        byOwner[owner.toStdString()].push_back(r);
    }

    bool remove(quint32 dirIndex, const QByteArray& name, const QByteArray& owner) {
        const auto it = byOwner.find(owner.toStdString());
        if (it == byOwner.end()) return false;
        const std::string_view wanted(name.constData(), size_t(name.size()));
        auto& refs = it->second;
        for (auto r = refs.begin(); r != refs.end(); ++r) {
            if (r->dir == dirIndex && nameOf(*r) == wanted) {
                refs.erase(r);
                // Erasing the emptied key keeps the rule that no owner has an empty list.
                if (refs.empty()) byOwner.erase(it);
                return true;
            }
        }
        return false;
    }
};

FrameIndex::FrameIndex() = default;
FrameIndex::~FrameIndex() = default;

// A function-local static, built once on first call; C++ makes that first construction
// thread-safe.
FrameIndex& FrameIndex::Shared() {
    static FrameIndex index;
    return index;
}

// For example, "/f" and "Holiday 2012.avi" give "/f/Ho/". The trailing slash makes this key equal
// to the ones SelectFrames and InvalidateBucket use.
FrameIndex::Bucket* FrameIndex::bucketFor(const QByteArray& framesPath, const QByteArray& videoName) {
    QByteArray folder = framesPath;
    if (!folder.endsWith('/')) folder += '/';
    folder += FrameFiles::FrameBucketNative(videoName) + '/';
    return bucketAt(folder);
}

// Caller holds mutex_. operator[] inserts an empty slot for an unknown folder, which is then
// filled and read. A loaded bucket is returned as is when current and otherwise read again in
// place, so its pointer stays the same while the key is kept.
FrameIndex::Bucket* FrameIndex::bucketAt(const QByteArray& folder) {
    auto& slot = buckets_[folder];
    if (!slot) {
        slot = std::make_shared<Bucket>();
        slot->folder = folder;
    } else if (slot->isCurrent()) {
        return slot.get();
    } else {
        qCDebug(lcFrameIndex) << "bucket changed on disk, reading again:" << folder;
    }
    slot->read();
    ++reads_;
    return slot.get();
}

QList<QByteArray> FrameIndex::FramesOfVideo(const QByteArray& framesPath, const QByteArray& videoName) {
    QMutexLocker lock(&mutex_);
    const Bucket* b = bucketFor(framesPath, videoName);
    QList<QByteArray> out;
    // Frames come in the order they were added: read order first, then frames noted later.
    const auto it = b->byOwner.find(videoName.toStdString());
    if (it == b->byOwner.end()) return out;
    out.reserve(qsizetype(it->second.size()));
    for (const FrameRef& r : it->second)
        out << b->pathOf(r);
    return out;
}

QList<QList<QByteArray>> FrameIndex::FramesOfVideos(const QByteArray& framesPath,
                                                    const QList<QByteArray>& videoNames,
                                                    const std::atomic_bool* cancel) {
    QByteArray root = framesPath;
    if (!root.endsWith('/')) root += '/';
    QList<QList<QByteArray>> out(videoNames.size());
    QMutexLocker lock(&mutex_);
    // Each folder is validated once per call and then reused. Nothing in this method removes a
    // bucket, so the stored pointers stay valid for the whole loop.
    QHash<QByteArray, const Bucket*> checked; // one stat of a bucket's folders per call
    for (qsizetype v = 0; v < videoNames.size(); ++v) {
        // (v & 1023) == 0 tests cancel only at v = 0, 1024, 2048 and so on. A relaxed load is
        // enough because only the flag is read. Lists after the stop stay empty as created.
        if (cancel && (v & 1023) == 0 && cancel->load(std::memory_order_relaxed)) break;
        const QByteArray& name = videoNames[v];
        const QByteArray folder = root + FrameFiles::FrameBucketNative(name) + '/';
        // A reference into checked. A null value means this folder has not been checked in this
        // call yet.
        const Bucket*& b = checked[folder];
        if (!b) b = bucketAt(folder);
        const auto it = b->byOwner.find(name.toStdString());
        if (it == b->byOwner.end()) continue;
        QList<QByteArray>& list = out[v];
        list.reserve(qsizetype(it->second.size()));
        for (const FrameRef& r : it->second)
            list << b->pathOf(r);
    }
    return out;
}

qsizetype FrameIndex::CountFramesOfVideo(const QByteArray& framesPath, const QByteArray& videoName) {
    QMutexLocker lock(&mutex_);
    const Bucket* b = bucketFor(framesPath, videoName);
    const auto it = b->byOwner.find(videoName.toStdString());
    return it == b->byOwner.end() ? 0 : qsizetype(it->second.size());
}

int FrameIndex::DeleteFramesOfVideo(const QByteArray& framesPath, const QByteArray& videoName) {
    QMutexLocker lock(&mutex_);
    Bucket* b = bucketFor(framesPath, videoName);
    const auto it = b->byOwner.find(videoName.toStdString());
    if (it == b->byOwner.end()) return 0;
    std::vector<FrameRef> kept;
    std::set<quint32> touched;
    int deleted = 0;
    for (const FrameRef& r : it->second) {
        // ENOENT counts as deleted: the file is already gone, so it leaves the index too. Any
        // other failure keeps the ref listed.
        if (::unlink(b->pathOf(r).constData()) == 0 || errno == ENOENT) {
            ++deleted;
            touched.insert(r.dir);
        } else {
            kept.push_back(r);
        }
    }
    // Erasing an emptied owner keeps the no-empty-list rule.
    if (kept.empty())
        b->byOwner.erase(it);
    else
        it->second = std::move(kept);
    // Deletions change the folders' mtime. Restamping keeps the next look-up from reading the
    // bucket again.
    for (quint32 dir : touched)
        b->restamp(dir);
    return deleted;
}

// The root is listed before the lock is taken, so reading it does not hold up other look-ups.
// Every folder directly under the root is taken as a bucket, and files lying in the root itself
// are not listed.
void FrameIndex::SelectFrames(const QByteArray& framesPath, const FrameMatch& match,
                              const std::function<void(qsizetype count, const FramePathAt& pathAt)>& pick) {
    QByteArray root = framesPath;
    if (!root.endsWith('/')) root += '/';
    // The bucket folders as they are now (a bucket made since the last search is read too).
    std::vector<QByteArray> folders;
    if (DIR* d = opendir(root.constData())) {
        while (const dirent* ent = readdir(d)) {
            const char* name = ent->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            if (isDirEntry(dirfd(d), ent)) folders.push_back(root + QByteArray(name) + '/');
        }
        closedir(d);
    }
    // Buckets come in byte order of their folder paths. Within a bucket, videos come in byOwner's
    // hash order.
    std::sort(folders.begin(), folders.end());

    QMutexLocker lock(&mutex_);
    std::vector<const Bucket*> buckets;
    buckets.reserve(folders.size());
    for (const QByteArray& folder : folders)
        buckets.push_back(bucketAt(folder));

    // For example, videos with 3, 2 and 4 frames get before = 0, 3 and 5, and total 9. For i = 4,
    // upper_bound finds the group with before 5; one back is the group with before 3, and the ref
    // is number 4 − 3 = 1.
    if (!match) {
        // Every frame: one entry per video with the count before it, so no list of a million
        // entries is made; the i-th frame is found by a binary search.
        struct Group {
            const Bucket* bucket;
            const std::vector<FrameRef>* refs;
            qsizetype before;
        };
        std::vector<Group> groups;
        qsizetype total = 0;
        for (const Bucket* b : buckets) {
            for (const auto& [owner, refs] : b->byOwner) {
                groups.push_back({b, &refs, total});
                total += qsizetype(refs.size());
            }
        }
        // Captures groups by reference, so pathAt is valid only while pick runs.
        const FramePathAt pathAt = [&groups, total](qsizetype i) -> QByteArray {
            if (i < 0 || i >= total) return QByteArray();
            const auto g = std::upper_bound(groups.begin(), groups.end(), i,
                                            [](qsizetype v, const Group& x) { return v < x.before; }) - 1;
            return g->bucket->pathOf((*g->refs)[size_t(i - g->before)]);
        };
        pick(total, pathAt);
        return;
    }

    struct Hit {
        const Bucket* bucket;
        FrameRef ref;
    };
    std::vector<Hit> hits;
    for (const Bucket* b : buckets) {
        for (const auto& [owner, refs] : b->byOwner) {
            // The view points into the map key, so every frame of one video gets the same buffer.
            const QByteArrayView ownerView(owner.data(), qsizetype(owner.size()));
            for (const FrameRef& r : refs) {
                const std::string_view n = b->nameOf(r);
                if (match(ownerView, QByteArrayView(n.data(), qsizetype(n.size())))) hits.push_back({b, r});
            }
        }
    }
    const FramePathAt pathAt = [&hits](qsizetype i) {
        return i >= 0 && size_t(i) < hits.size() ? hits[size_t(i)].bucket->pathOf(hits[size_t(i)].ref) : QByteArray();
    };
    pick(qsizetype(hits.size()), pathAt);
}

FrameIndex::Bucket* FrameIndex::loadedBucketOf(const QByteArray& path, QByteArray* relative) {
    // The bucket is one of the path's ancestor folders; try each from the nearest.
    for (qsizetype slash = path.lastIndexOf('/'); slash > 0; slash = path.lastIndexOf('/', slash - 1)) {
        const auto it = buckets_.constFind(path.left(slash + 1));
        if (it != buckets_.constEnd()) {
            *relative = path.mid(slash + 1);
            return it.value().get();
        }
    }
    return nullptr;
}

void FrameIndex::addLocked(const QByteArray& path) {
    QByteArray relative;
    Bucket* b = loadedBucketOf(path, &relative);
    if (!b) return;
    const qsizetype slash = relative.lastIndexOf('/');
    const QByteArray dir = relative.left(slash + 1);
    const QByteArray name = relative.mid(slash + 1);
    QByteArray owner;
    const int dirIndex = b->dirIndexOf(dir);
    // Dropping the key destroys the bucket, so b is not used after this. The next look-up reads
    // the bucket fully, new folder included.
    if (dirIndex < 0) { // a folder the index has not seen: read the bucket again next time
        buckets_.remove(b->folder);
        return;
    }
    if (FrameFiles::FrameOwner(name, &owner) && !b->contains(quint32(dirIndex), name, owner))
        b->add(quint32(dirIndex), name, owner);
    // Restamped even when the name is not a frame name, so the write itself causes no read.
    b->restamp(quint32(dirIndex));
}

void FrameIndex::removeLocked(const QByteArray& path) {
    QByteArray relative;
    Bucket* b = loadedBucketOf(path, &relative);
    if (!b) return;
    const qsizetype slash = relative.lastIndexOf('/');
    const int dirIndex = b->dirIndexOf(relative.left(slash + 1));
    // Unknown folder: the index is left unchanged.
    if (dirIndex < 0) return;
    const QByteArray name = relative.mid(slash + 1);
    QByteArray owner;
    if (FrameFiles::FrameOwner(name, &owner)) b->remove(quint32(dirIndex), name, owner);
    b->restamp(quint32(dirIndex));
}

void FrameIndex::NoteFrameWritten(const QByteArray& path) {
    QMutexLocker lock(&mutex_);
    addLocked(path);
}

void FrameIndex::NoteFrameDeleted(const QByteArray& path) {
    QMutexLocker lock(&mutex_);
    removeLocked(path);
}

// Both steps run under one lock, so no look-up sees the frame missing from both places.
void FrameIndex::NoteFrameMoved(const QByteArray& from, const QByteArray& to) {
    QMutexLocker lock(&mutex_);
    removeLocked(from);
    addLocked(to);
}

// encodeName gives the file system's bytes, matching the byte paths used as keys.
void FrameIndex::NoteFrameWritten(const QString& path) {
    NoteFrameWritten(QFile::encodeName(path));
}

void FrameIndex::NoteFrameDeleted(const QString& path) {
    NoteFrameDeleted(QFile::encodeName(path));
}

void FrameIndex::NoteFrameMoved(const QString& from, const QString& to) {
    NoteFrameMoved(QFile::encodeName(from), QFile::encodeName(to));
}

void FrameIndex::InvalidateBucket(const QByteArray& bucketFolder) {
    // Keys match by exact bytes. The slash is added so a folder given without it still finds the
    // key bucketFor makes.
    QByteArray key = bucketFolder;
    if (!key.endsWith('/')) key += '/';
    QMutexLocker lock(&mutex_);
    buckets_.remove(key);
}

void FrameIndex::InvalidateAll() {
    QMutexLocker lock(&mutex_);
    buckets_.clear();
}

qint64 FrameIndex::bucketReads() const {
    QMutexLocker lock(&mutex_);
    return reads_;
}
