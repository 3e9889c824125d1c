/*
 * Holds the library in memory: video files and video entries owned in lists whose positions are
 * their ListIndex values, snapshot records, and a sorted list of processed names. Files are
 * indexed by ASCII-folded name and entries by checksum. Each index vector stays ordered by
 * ListIndex, so a look-up gives the earliest record, and a name or checksum changes only by
 * unindexing, changing and indexing again. Equal checksum texts are pooled into one buffer.
 * MatchFilesToVideos links each file to the entry with its checksum, creating and saving missing
 * entries, and GetVideoEntryOfFile answers only after it has succeeded.
 */
#include "library/Library.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include <QSqlDatabase>
#include <QSqlError>

#include "library/LibraryDatabase.h"
#include "util/Formats.h"

namespace {

// Compares two names with ASCII letters folded; ties broken by the exact text so the order is
// total and stable.
int compareFolded(const QString& a, const QString& b) {
    // Only A–Z are folded (+32); every other character compares by UTF-16 code unit, and a text
    // that is a prefix of the other sorts first. "A.avi" and "a.avi" give 0.
    const qsizetype n = std::min(a.size(), b.size());
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t ca = pa[i].unicode();
        char16_t cb = pb[i].unicode();
        if (ca >= u'A' && ca <= u'Z') ca += 32;
        if (cb >= u'A' && cb <= u'Z') cb += 32;
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return 0;
}

// For "A.avi" and "a.avi" the folded compare ties, so the exact compare puts "A.avi" first ('A' is
// 65, 'a' is 97).
bool lessProcessed(const QString& a, const QString& b) {
    const int c = compareFolded(a, b);
    return c != 0 ? c < 0 : a < b;
}

// The binary search needs the list sorted by ListIndex. A pointer already found at its place is
// not added twice.
template <typename T> void insertInListOrder(std::vector<T*>& list, T* item) {
    auto it = std::lower_bound(list.begin(), list.end(), item,
                               [](const T* x, const T* y) { return x->ListIndex < y->ListIndex; });
    if (it != list.end() && *it == item) return;
    list.insert(it, item);
}

} // namespace

Library::Library() = default;
Library::~Library() = default;

// Returns the input unchanged when it holds no A–Z. Otherwise it copies once and folds from the
// first capital on, so "Clip.AVI" becomes "clip.avi".
QString Library::FoldName(const QString& name) {
    const QChar* p = name.constData();
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (p[i].unicode() >= u'A' && p[i].unicode() <= u'Z') {
            QString folded = name;
            QChar* q = folded.data();
            for (qsizetype j = i; j < folded.size(); ++j)
                if (q[j].unicode() >= u'A' && q[j].unicode() <= u'Z') q[j] = QChar(q[j].unicode() + 32);
            return folded;
        }
    }
    return name;
}

QString Library::FileNamePart(const QString& name) {
    // Only '/' separates folders. Without one, the whole text is the name.
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? name : name.mid(slash + 1);
}

void Library::Clear() {
    filesByName_.clear();
    entriesByChecksum_.clear();
    checksumPool_.clear();
    processedFilesSl_.clear();
    snapshotsAr_.clear();
    videoEntriesAr_.clear();
    videoFilesAr_.clear();
    // Resetting the counters lets MayHaveDuplicateRows start clean after a reload.
    filesMatched_ = false;
    unnamedFilesAdded_ = 0;
    filesAddedWithoutId_ = 0;
    filesRemoved_ = 0;
}

void Library::Reserve(qsizetype files, qsizetype entries) {
    videoFilesAr_.reserve(size_t(files));
    videoEntriesAr_.reserve(size_t(entries));
    filesByName_.reserve(files);
    // One pooled text per file and per entry. Reserve(1000, 800) asks the pool for 1800 texts,
    // which doubles 16 slots up to 4096, the first power of two not below 3600. entriesByChecksum
    // gets room for 900.
    checksumPool_.reserve(size_t(files + entries));
    entriesByChecksum_.reserve(size_t(entries + entries / 8));
}

// ---------------------------------------------------------------------------------------
// Building

TVideoFile* Library::AddVideoFile(const QString& fileName, const QString& path, qint64 size, double dateM,
                                  const QByteArray& checksum, qint64 id) {
    auto file = std::make_unique<TVideoFile>();
    file->Id = id;
    file->FileName = fileName;
    file->Path = path;
    file->Size = size;
    file->DateM = dateM;
    file->ChecksumK = checksum;
    // The record's position in videoFilesAr_, which the indexes sort by and FilesWithSharedNames
    // uses as a slot number.
    file->ListIndex = qsizetype(videoFilesAr_.size());
    // These counters make MayHaveDuplicateRows answer true without comparing records.
    if (fileName.isEmpty()) ++unnamedFilesAdded_;
    if (id == 0) ++filesAddedWithoutId_;
    TVideoFile* raw = file.get();
    videoFilesAr_.push_back(std::move(file));
    indexFile(raw);
    return raw;
}

TVideoEntry* Library::AddVideoEntry(std::unique_ptr<TVideoEntry> entry) {
    // Entries are removed only from the end (as MatchFilesToVideos does), which keeps ListIndex
    // equal to the position.
    entry->ListIndex = qsizetype(videoEntriesAr_.size());
    TVideoEntry* raw = entry.get();
    videoEntriesAr_.push_back(std::move(entry));
    indexEntry(raw);
    return raw;
}

TSnapshotsRecord* Library::NewSnapshotRecord() {
    auto record = std::make_unique<TSnapshotsRecord>();
    record->DateAdded = Formats::DateTimeToDays(QDateTime::currentDateTime());
    return AddSnapshotRecord(std::move(record));
}

TSnapshotsRecord* Library::AddSnapshotRecord(std::unique_ptr<TSnapshotsRecord> record) {
    TSnapshotsRecord* raw = record.get();
    snapshotsAr_.push_back(std::move(record));
    return raw;
}

namespace {

// Multiply-mix over 8-byte words in four independent lanes; every byte of the range counts.
struct Mixer {
    // Each 32-byte block gives one 8-byte word to each of four lanes. The part under 32 bytes is
    // zero-padded and mixed once more, even when empty. The seed is the length, so texts that
    // differ only by trailing zero bytes still hash apart.
    static constexpr quint64 k = 0xFF51AFD7ED558CCDull;
    quint64 h[4];
    explicit Mixer(quint64 seed)
        : h{0x9E3779B97F4A7C15ull ^ seed, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull, 0x27D4EB2F165667C5ull} {}
    void add(const char* p, qsizetype n) {
        for (; n >= 32; p += 32, n -= 32) {
            for (int lane = 0; lane < 4; ++lane) {
                quint64 w;
                memcpy(&w, p + 8 * lane, 8);
                h[lane] = (h[lane] ^ w) * k;
                h[lane] ^= h[lane] >> 31;
            }
        }
        quint64 tail[4] = {0, 0, 0, 0};
        memcpy(tail, p, size_t(n));
        for (int lane = 0; lane < 4; ++lane) {
            h[lane] = (h[lane] ^ tail[lane]) * k;
            h[lane] ^= h[lane] >> 31;
        }
    }
    // Lanes are combined in a fixed order, so swapping two lanes' contents changes the result.
    size_t result() const {
        quint64 r = 0;
        for (int lane = 0; lane < 4; ++lane) {
            const quint64 x = h[lane] * k;
            r = (r ^ x ^ (x >> 29)) * 0xC4CEB9FE1A85EC53ull;
        }
        return size_t(r ^ (r >> 32));
    }
};

// A checksum as ComputeVideoChecksum writes it: 16 characters of size, " - ", then five
// samples of 400 hexadecimal digits.
constexpr qsizetype kSizeChars = 16;
constexpr qsizetype kSampleDigits = 400;
constexpr qsizetype kSamples = 5;
// 16 + 3 + 5 × 400 = 2019 characters. Only texts of exactly this length take the sampled path.
constexpr qsizetype kChecksumChars = kSizeChars + 3 + kSamples * kSampleDigits;

} // namespace

size_t Library::ChecksumHash::Compute(QByteArrayView checksum) {
    const char* p = checksum.data();
    const qsizetype n = checksum.size();
    Mixer mix{quint64(n)};
    // Any other length is hashed in full.
    if (n != kChecksumChars) {
        mix.add(p, n);
        return mix.result();
    }
    // The size and three windows of every sample: the samples come from the inside of the
    // file, so files that differ differ there. Equal hashes are still compared in full, so
    // this only saves reading 2 KB for every look-up (the load does hundreds of thousands).
    char picked[kSizeChars + kSamples * 3 * 32];
    // picked holds 16 + 5 × 3 × 32 = 496 bytes. Sample s starts at 19 + 400·s, and its windows
    // start 0, 184 and 368 bytes into it, so sample 1 gives the bytes from 419, 603 and 787.
    memcpy(picked, p, kSizeChars);
    char* out = picked + kSizeChars;
    for (qsizetype s = 0; s < kSamples; ++s) {
        const char* sample = p + kSizeChars + 3 + s * kSampleDigits;
        for (const qsizetype at : {qsizetype(0), kSampleDigits / 2 - 16, kSampleDigits - 32}) {
            memcpy(out, sample + at, 32);
            out += 32;
        }
    }
    mix.add(picked, qsizetype(sizeof picked));
    return mix.result();
}

QByteArray Library::InternChecksum(QByteArrayView checksum) {
    // An empty text yields a null array and is never pooled, because a null text marks a free slot
    // in the pool.
    if (checksum.isEmpty()) return QByteArray();
    return InternChecksum(checksum, ChecksumHash::Compute(checksum));
}

QByteArray Library::InternChecksum(QByteArrayView checksum, size_t hash) {
    if (checksum.isEmpty()) return QByteArray();
    // Looked up without copying; only a text not seen before is copied, outside the lock
    // (the other thread may pool the same text meanwhile: then its buffer is taken).
    {
        std::lock_guard<PoolLock> lock(poolMutex_);
        if (const QByteArray* pooled = checksumPool_.find(checksum, hash)) return *pooled;
    }
    const QByteArray copy = checksum.toByteArray();
    std::lock_guard<PoolLock> lock(poolMutex_);
    // Searched again after copying, since another thread may have pooled the same text between the
    // two locks. That buffer is then returned and the copy dropped.
    if (const QByteArray* pooled = checksumPool_.find(checksum, hash)) return *pooled;
    return checksumPool_.insert(copy, hash);
}

size_t Library::HashChecksum(QByteArrayView checksum) {
    return ChecksumHash::Compute(checksum);
}

// Pooled buffers that records already hold stay with them. Later interns no longer share buffers
// with texts pooled before.
void Library::ReleaseChecksumPool() {
    checksumPool_.clear();
}

void Library::ChecksumPool::reserve(size_t count) {
    // The size is a power of two (the probe masks with size − 1) of at least 16 and at least twice
    // the count, so at most half the slots are used. Old texts are inserted again because their
    // slots depend on the mask.
    size_t size = 16;
    while (size < 2 * count)
        size *= 2;
    if (size <= slots_.size()) return;
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.resize(size);
    used_ = 0;
    for (Slot& slot : old)
        if (!slot.text.isNull()) insert(slot.text, slot.hash);
}

// Doubles the table: with 16 slots, reserve(16) wants 32 and moves every text over.
void Library::ChecksumPool::grow() {
    reserve(std::max<size_t>(16, slots_.size()));
}

// Linear probing from hash & mask. A null slot ends the search; one always exists because insert
// keeps the table at most half full. The full text is compared only when the stored hash matches.
const QByteArray* Library::ChecksumPool::find(QByteArrayView text, size_t hash) const {
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.text.isNull()) return nullptr;
        if (slot.hash == hash && QByteArrayView(slot.text) == text) return &slot.text;
    }
}

const QByteArray& Library::ChecksumPool::insert(const QByteArray& text, size_t hash) {
    // Grows before placing. With 16 slots and 8 used, a 9th text gives 2 × 9 = 18 > 16, so the
    // table grows to 32. Duplicates are not checked here; InternChecksum looks up first.
    if (2 * (used_ + 1) > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (!slots_[i].text.isNull())
        i = (i + 1) & mask;
    slots_[i] = Slot{hash, text};
    ++used_;
    return slots_[i].text;
}

void Library::ChecksumPool::clear() {
    // Swapping with an empty vector frees the slots' memory, not just their contents.
    std::vector<Slot>().swap(slots_);
    used_ = 0;
}

// ---------------------------------------------------------------------------------------
// Indexes

void Library::indexFile(TVideoFile* file) {
    // Unnamed records, including removed ones, are kept out of the name index.
    if (file->FileName.isEmpty()) return;
    std::vector<TVideoFile*>& list = filesByName_[FoldName(file->FileName)];
    // Records added in order land at the back; only an older record takes the ordered insert.
    if (list.empty() || list.back()->ListIndex < file->ListIndex)
        list.push_back(file); // the usual case: appended records come last
    else
        insertInListOrder(list, file);
}

void Library::unindexFile(TVideoFile* file) {
    if (file->FileName.isEmpty()) return;
    const auto it = filesByName_.find(FoldName(file->FileName));
    if (it == filesByName_.end()) return;
    std::erase(it.value(), file);
    // The key goes with its last record, so an emptied name leaves no entry behind.
    if (it.value().empty()) filesByName_.erase(it);
}

void Library::indexEntry(TVideoEntry* entry) {
    if (entry->VideoChecksumId.isEmpty()) return;
    std::vector<TVideoEntry*>& list = entriesByChecksum_[entry->VideoChecksumId];
    if (list.empty() || list.back()->ListIndex < entry->ListIndex)
        list.push_back(entry);
    else
        insertInListOrder(list, entry);
}

void Library::unindexEntry(TVideoEntry* entry) {
    if (entry->VideoChecksumId.isEmpty()) return;
    const auto it = entriesByChecksum_.find(entry->VideoChecksumId);
    if (it == entriesByChecksum_.end()) return;
    std::erase(it->second, entry);
    if (it->second.empty()) entriesByChecksum_.erase(it);
}

void Library::RenameVideoFile(TVideoFile* file, const QString& newName) {
    // Unindexed under the old name first; changing the name before that would leave a stale
    // pointer under the old key.
    unindexFile(file);
    file->FileName = newName;
    indexFile(file);
}

void Library::RemoveVideoFile(TVideoFile* file) {
    // Counted only while the name is still set, so removing the same record twice counts once.
    if (!file->FileName.isEmpty()) ++filesRemoved_;
    unindexFile(file);
    // The record stays in videoFilesAr_, so other records keep their ListIndex. An empty name and
    // checksum mark it removed: not indexed, and skipped by MatchFilesToVideos.
    if (file->VideoEntryIdx) file->VideoEntryIdx->VideoFilesAr.removeAll(file);
    file->VideoEntryIdx = nullptr;
    file->FileName.clear();
    file->ChecksumK.clear();
}

void Library::SetVideoChecksum(TVideoEntry* entry, const QByteArray& checksum) {
    unindexEntry(entry);
    entry->VideoChecksumId = checksum;
    indexEntry(entry);
}

// ---------------------------------------------------------------------------------------
// Look-ups

TVideoFile* Library::FindVideoFileByName(const QString& name) const {
    // The folder is dropped and the name folded, so "/x/CLIP.avi" finds "clip.avi". The earliest
    // record by ListIndex wins.
    const QString key = FoldName(FileNamePart(name));
    if (key.isEmpty()) return nullptr;
    const auto it = filesByName_.constFind(key);
    return it == filesByName_.constEnd() || it.value().empty() ? nullptr : it.value().front();
}

const std::vector<TVideoFile*>* Library::FindVideoFilesByName(const QString& name) const {
    const QString key = FoldName(FileNamePart(name));
    if (key.isEmpty()) return nullptr;
    const auto it = filesByName_.constFind(key);
    return it == filesByName_.constEnd() || it.value().empty() ? nullptr : &it.value();
}

TVideoEntry* Library::FindVideoEntryByChecksum(const QByteArray& checksum) const {
    if (checksum.isEmpty()) return nullptr;
    const auto it = entriesByChecksum_.find(checksum);
    return it == entriesByChecksum_.end() || it->second.empty() ? nullptr : it->second.front();
}

TVideoEntry* Library::GetVideoEntryOfFile(const TVideoFile* file, QString* message) const {
    // VideoEntryIdx is answered only after a successful MatchFilesToVideos; before that the
    // message says why nothing came back.
    if (!filesMatched_) {
        if (message) *message = QStringLiteral("MatchFilesToVideos not initialized");
        return nullptr;
    }
    return file ? file->VideoEntryIdx : nullptr;
}

TVideoEntry* Library::GetVideoEntryByFileName(const QString& name, QString* message) const {
    const TVideoFile* file = FindVideoFileByName(name);
    if (!file) {
        if (message)
            *message = QStringLiteral("File ") + FileNamePart(name) + QStringLiteral(" not found in library");
        return nullptr;
    }
    return GetVideoEntryOfFile(file, message);
}

const TFileWithErrorStatus* FindFileStatus(const QString& name, const QList<TFileWithErrorStatus>& list) {
    // A linear scan that folds each status name on every call.
    const QString key = Library::FoldName(Library::FileNamePart(name));
    for (const TFileWithErrorStatus& s : list)
        if (Library::FoldName(s.FileName) == key) return &s;
    return nullptr;
}

bool Library::MayHaveDuplicateRows() const {
    // Any unnamed, id-less or removed record makes the answer true. Otherwise only records within
    // one folded-name list are compared, because equal names fold to the same key.
    if (unnamedFilesAdded_ != 0 || filesAddedWithoutId_ != 0 || filesRemoved_ != 0) return true;
    // Records of one folder and name share their folded name: only those lists are compared
    // (the others are passed over without reading their records).
    for (auto it = filesByName_.constBegin(); it != filesByName_.constEnd(); ++it) {
        const std::vector<TVideoFile*>& named = it.value();
        for (size_t i = 0; named.size() > 1 && i < named.size(); ++i)
            for (size_t j = i + 1; j < named.size(); ++j)
                if (named[i]->Path == named[j]->Path && named[i]->FileName == named[j]->FileName) return true;
    }
    return false;
}

std::vector<bool> Library::FilesWithSharedNames() const {
    // Indexed by ListIndex. Names that differ only in case share a key, so they count as shared.
    std::vector<bool> shared(videoFilesAr_.size(), false);
    for (auto it = filesByName_.constBegin(); it != filesByName_.constEnd(); ++it)
        if (it.value().size() > 1)
            for (const TVideoFile* f : it.value())
                shared[size_t(f->ListIndex)] = true;
    return shared;
}

// ---------------------------------------------------------------------------------------
// Matching

bool Library::MatchFilesToVideos(LibraryDatabase& db, QStringList* messages, QString* error) {
    // Emptied first, so a second run does not list a file twice.
    for (const auto& entry : videoEntriesAr_)
        entry->VideoFilesAr.clear();

    // The look-ups only read the index, so on a large library they run in two halves at once;
    // the files are then linked in list order on this thread.
    const size_t count = videoFilesAr_.size();
    std::vector<TVideoEntry*> found(count);
    const auto lookUp = [this, &found](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const TVideoFile* file = videoFilesAr_[i].get();
            if (!file->FileName.isEmpty()) found[i] = FindVideoEntryByChecksum(file->ChecksumK);
        }
    };
    // For example, 30000 files with more than one hardware thread: the other thread looks up
    // 15000–29999 while this one does 0–14999. Below 20000 files, everything runs here. Leaving
    // the block joins the thread before found is read.
    const size_t half = count >= 20000 && std::thread::hardware_concurrency() > 1 ? count / 2 : count;
    {
        std::jthread other;
        if (half < count) other = std::jthread(lookUp, half, count);
        lookUp(0, half);
    }

    // Videos for checksums that have none yet; their rows are written in one transaction.
    std::vector<TVideoEntry*> created;
    for (size_t i = 0; i < count; ++i) {
        TVideoFile* file = videoFilesAr_[i].get();
        file->VideoEntryIdx = nullptr;
        // A removed file, or one without a checksum: never linked to a video (all such files
        // would otherwise share one video's details).
        if (file->FileName.isEmpty() || file->ChecksumK.isEmpty()) continue;
        // A video made earlier in this pass is not in the first look-up.
        TVideoEntry* video = found[i] ? found[i] : FindVideoEntryByChecksum(file->ChecksumK);
        if (!video) {
            auto entry = std::make_unique<TVideoEntry>();
            entry->VideoChecksumId = file->ChecksumK;
            entry->Title = file->FileName;
            video = AddVideoEntry(std::move(entry));
            created.push_back(video);
        }
        // The file takes the entry's checksum buffer, so both share one buffer.
        file->ChecksumK = video->VideoChecksumId; // one shared buffer for the file and its video
        file->VideoEntryIdx = video;
        video->VideoFilesAr.append(file);
    }

    bool ok = true;
    if (!created.empty()) {
        QSqlDatabase connection = db.connection();
        // If no transaction starts, the inserts still run, but nothing is committed or rolled back
        // here.
        const bool inTransaction = connection.transaction();
        for (const TVideoEntry* entry : created) {
            if (!db.InsertVideoDetails(entry->VideoChecksumId, entry->Title, error)) {
                ok = false;
                break;
            }
        }
        if (inTransaction) {
            if (ok && !connection.commit()) {
                if (error) *error = connection.lastError().text();
                ok = false;
            }
            if (!ok) connection.rollback();
        }
    }
    if (!ok) {
        // The rows were not written: drop the new videos again (they are the last ones, and
        // nothing else knows them yet) and leave their files unlinked, as the database has them.
        for (TVideoEntry* entry : created) {
            for (TVideoFile* file : std::as_const(entry->VideoFilesAr)) {
                file->VideoEntryIdx = nullptr;
                if (messages)
                    messages->append(QStringLiteral("Could not find video association for file: ") +
                                     file->FullPath());
            }
        }
        // The created entries are the last ones in videoEntriesAr_, in the same order. Popping
        // them in reverse, each unindexed first, removes exactly them and leaves every other
        // ListIndex as it was.
        for (auto it = created.rbegin(); it != created.rend(); ++it) {
            unindexEntry(*it);
            videoEntriesAr_.pop_back();
        }
        return false;
    }
    // Set only on success; a failed run leaves the flag as it was.
    filesMatched_ = true;
    return true;
}

// ---------------------------------------------------------------------------------------
// Processed names

void Library::AddProcessedName(const QString& fileName) {
    // upper_bound puts the name after any equal ones, keeping the lessProcessed order.
    const auto it =
        std::upper_bound(processedFilesSl_.begin(), processedFilesSl_.end(), fileName, lessProcessed);
    processedFilesSl_.insert(it, fileName);
}

void Library::AppendProcessedNameUnsorted(const QString& fileName) {
    // Breaks the sort order, so SortProcessedNames must run before FindProcessedName is used
    // again.
    processedFilesSl_.append(fileName);
}

void Library::SortProcessedNames() {
    std::stable_sort(processedFilesSl_.begin(), processedFilesSl_.end(), lessProcessed);
}

// Compares folded text only, so lower_bound lands on the first case variant: "Clip.avi" finds
// "clip.avi". The folder is dropped before searching.
qsizetype Library::FindProcessedName(const QString& name) const {
    const QString part = FileNamePart(name);
    const auto it =
        std::lower_bound(processedFilesSl_.begin(), processedFilesSl_.end(), part,
                         [](const QString& a, const QString& b) { return compareFolded(a, b) < 0; });
    if (it == processedFilesSl_.end() || compareFolded(*it, part) != 0) return -1;
    return it - processedFilesSl_.begin();
}

bool Library::RemoveProcessedName(const QString& name) {
    const qsizetype i = FindProcessedName(name);
    if (i < 0) return false;
    processedFilesSl_.removeAt(i);
    return true;
}

int Library::RenameProcessedName(const QString& oldName, const QString& newName) {
    // Renames every exact match, then sorts again, because the new name may belong elsewhere.
    int changed = 0;
    for (QString& name : processedFilesSl_)
        if (name == oldName) {
            name = newName;
            ++changed;
        }
    if (changed) SortProcessedNames();
    return changed;
}

bool Library::RemoveProcessedNameExact(const QString& fileName) {
    // Removes every exact copy, whatever the order; case variants stay.
    return processedFilesSl_.removeIf([&](const QString& name) { return name == fileName; }) > 0;
}
