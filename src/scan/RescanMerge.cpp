#include "scan/RescanMerge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "library/VideoChecksum.h"
#include "scan/FileOperations.h"
#include "scan/LibraryScan.h"
#include "settings/AppContext.h"
#include "util/Formats.h"
#include "util/Paths.h"

namespace {

// A database or file-system failure that ends the rescan.
struct MergeError {
    QString message;
};

constexpr qsizetype kProgressEvery = 1024;

qint64 daysToMs(double days) {
    return std::llround(days * 86'400'000.0);
}

QString dateText(double days) {
    return Formats::FormatTimestampMs(Formats::DaysToDateTime(days));
}

bool pathExists(const QString& path) {
    struct stat st;
    return ::stat(Paths::EncodeName(path).constData(), &st) == 0;
}

// Two checksum texts are equal; shared buffers (the usual case after loading) need no compare.
bool sameChecksum(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    if (a.constData() == b.constData()) return true;
    return std::memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

// Hash key for a checksum text; equality compares the whole text (shared buffers at once).
struct ChecksumKey {
    QByteArray text;
    bool operator==(const ChecksumKey& other) const { return sameChecksum(text, other.text); }
};

// Every byte counts: the checksums of small or sparse files differ in a few digits only.
// Multiply-mix over 8-byte words in four lanes, a few hundred nanoseconds for 2 KB.
size_t qHash(const ChecksumKey& key, size_t seed = 0) {
    const char* p = key.text.constData();
    qsizetype n = key.text.size();
    constexpr quint64 k = 0x9FB21C651E98DF25ull;
    quint64 h[4] = {0x243F6A8885A308D3ull ^ quint64(n) ^ quint64(seed), 0x13198A2E03707344ull,
                    0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull};
    for (; n >= 32; p += 32, n -= 32)
        for (int lane = 0; lane < 4; ++lane) {
            quint64 w;
            std::memcpy(&w, p + 8 * lane, 8);
            h[lane] = (h[lane] ^ w) * k;
            h[lane] ^= h[lane] >> 29;
        }
    quint64 tail[4] = {0, 0, 0, 0};
    std::memcpy(tail, p, size_t(n));
    quint64 r = 0;
    for (int lane = 0; lane < 4; ++lane) {
        const quint64 x = (h[lane] ^ tail[lane]) * k;
        r = (r ^ x ^ (x >> 31)) * 0xD6E8FEB86659FD93ull;
    }
    return size_t(r ^ (r >> 32));
}

QString pathOf(const TVideoFile* f) {
    return f->FullPath();
}

QString extensionLower(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

// Sets the last-write time of a file to a local day count, at the two-second resolution of
// the time stamps the copies were compared by.
bool setFileModified(const QString& path, double days) {
    const QDateTime when = Formats::DaysToDateTime(days);
    if (!when.isValid()) return false;
    qint64 seconds = when.toSecsSinceEpoch();
    seconds -= ((seconds % 2) + 2) % 2;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(seconds);
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, Paths::EncodeName(path).constData(), times, 0) == 0;
}

// The exact row of a record: the file name compared with letter case (two names that differ
// only in case are two files here), the folder exactly; the oldest such row.
const QString kRowOfNameAndPath = QStringLiteral(
    "SELECT ID FROM video_files WHERE Path = ? AND Filename = ? AND Filename = ? COLLATE BINARY");

} // namespace

// ---------------------------------------------------------------------------------------

class RescanMerge::Run {
public:
    Run(Library& library, LibraryDatabase& db, AppContext& context, const RescanHooks& hooks)
        : library_(library), db_(db), context_(context), hooks_(hooks), connection_(db.connection()) {}

    ~Run() {
        try {
            commit();
        } catch (const MergeError& e) {
            qCWarning(lcScan) << "rescan: final commit failed:" << e.message;
        }
    }

    RescanReport report;

    void merge(TFileTypeList& found);

private:
    // --- texts and questions ---------------------------------------------------------
    void progress(const QString& text) {
        if (hooks_.progress) hooks_.progress(text);
    }
    void progressCount(const QString& prefix, qsizetype i, qsizetype n) {
        if (hooks_.progress && (i == 1 || i == n || i % kProgressEvery == 0))
            hooks_.progress(prefix + QString::number(i) + QStringLiteral(" of ") + QString::number(n));
    }
    void tell(const QString& text) {
        report.told << text;
        hooks_.decider->tell(text);
    }
    // Everything written so far is committed before the user is asked anything.
    bool askYes(const QString& text) {
        commit();
        return hooks_.decider->ask(text) == MessageAnswer::Yes;
    }
    bool cancelled() const { return hooks_.cancel && hooks_.cancel->load(); }

    // --- transactions ------------------------------------------------------------------
    void write(const QString& statement, const QVariantList& args, int* rows = nullptr) {
        if (!inTransaction_) inTransaction_ = connection_.transaction();
        QString error;
        if (!db_.Exec(statement, args, rows, &error)) throw MergeError{error};
    }
    bool rowExists(const QString& statement, const QVariantList& args) {
        QSqlQuery q;
        QString error;
        if (!db_.Select(q, statement, args, &error)) throw MergeError{error};
        return q.next();
    }
    void commit() {
        if (!inTransaction_) return;
        inTransaction_ = false;
        if (!connection_.commit()) {
            const QString error = connection_.lastError().text();
            connection_.rollback();
            forgetUncommittedFiles();
            throw MergeError{error};
        }
        committedNew_ = report.lvMaintenanceNew.size();
        uncommittedFiles_.clear();
    }
    // A commit that failed (a full disk) took the new rows back: their records go too, and
    // the report counts only the files that are in the database.
    void forgetUncommittedFiles() {
        for (TVideoFile* f : uncommittedFiles_)
            library_.RemoveVideoFile(f);
        uncommittedFiles_.clear();
        report.lvMaintenanceNew.resize(committedNew_);
        report.inserted = committedNew_ > 0;
    }

    // --- indexes -------------------------------------------------------------------------
    void buildIndexes();
    void indexRecord(TVideoFile* f);
    TVideoFile* exactRecord(const TFileEntry& e) const;
    void findExactRecords(const TFileTypeList& found);
    std::vector<TVideoFile*> recordsWithChecksum(const QByteArray& checksum) const;
    std::vector<std::vector<TVideoFile*>> checksumGroups() const;

    TVideoFile* recordAtPath(const TFileEntry& e) const;
    void followNewChecksum(TVideoFile* f, const QByteArray& fresh);

    // --- steps ---------------------------------------------------------------------------
    void checkDates(const TFileTypeList& found);
    bool computeChecksums(TFileTypeList& found);
    void mergeFiles(TFileTypeList& found);
    bool renameConflicts();
    bool checkChecksumsAgainstSizes();
    void checkTimestampsOfCopies();
    void relink();
    void reportNewFiles();
    void applyRenames();
    void deleteDuplicateRows();

    Library& library_;
    LibraryDatabase& db_;
    AppContext& context_;
    const RescanHooks& hooks_;
    QSqlDatabase connection_;
    bool inTransaction_ = false;
    qsizetype committedNew_ = 0;                 // new files whose rows are committed
    std::vector<TVideoFile*> uncommittedFiles_; // records added since the last commit

    // Live records with a checksum that are not in their video's file list (new files, files
    // the last matching left without a video): checksum -> records in list order.
    QHash<ChecksumKey, std::vector<TVideoFile*>> unlinked_;
    // Records a renamed-files row already claims.
    QSet<TVideoFile*> claimed_;
    // Per found entry: the record with its name, size and folder when the run started.
    std::vector<TVideoFile*> exact_;
    // Time of each step (wall clock and this thread's CPU), for the debug log.
    QElapsedTimer clock_;
    qint64 cpuMark_ = 0;
    QStringList laps_;
    static qint64 threadCpuUs() {
        struct timespec ts;
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
    }
    void lap(const char* step) {
        const qint64 cpu = threadCpuUs();
        laps_ << QStringLiteral("%1 %2/%3 ms")
                     .arg(QLatin1String(step))
                     .arg(clock_.restart())
                     .arg(double(cpu - cpuMark_) / 1000.0, 0, 'f', 1);
        cpuMark_ = cpu;
    }
};

void RescanMerge::Run::indexRecord(TVideoFile* f) {
    if (f->FileName.isEmpty() || f->ChecksumK.isEmpty()) return;
    const TVideoEntry* video = f->VideoEntryIdx;
    if (video && sameChecksum(video->VideoChecksumId, f->ChecksumK)) return;
    unlinked_[ChecksumKey{f->ChecksumK}].push_back(f);
}

void RescanMerge::Run::buildIndexes() {
    for (const auto& f : library_.videoFilesAr())
        indexRecord(f.get());
}

TVideoFile* RescanMerge::Run::exactRecord(const TFileEntry& e) const {
    if (const std::vector<TVideoFile*>* named = library_.FindVideoFilesByName(e.FileName))
        for (TVideoFile* f : *named)
            if (f->Size == e.Size && f->FileName == e.FileName && f->Path == e.Path) return f;
    return nullptr;
}

// One pass on this thread: handing chunks to the thread pool cost more in waiting (about
// 40 ms on 100,000 files) than the look-ups themselves (about 10 ms).
void RescanMerge::Run::findExactRecords(const TFileTypeList& found) {
    const qsizetype n = found.size();
    exact_.assign(size_t(n), nullptr);
    const Library::FileList& files = library_.videoFilesAr();
    const std::vector<bool> shared = library_.FilesWithSharedNames();
    // A scan mostly finds the files in the order their records were made, so the record after
    // the last one found is tried first: when it matches and no other live record has its
    // name, the name look-up could give no other answer. Reading the records in order instead
    // of through the hash saves a cache miss or two per file.
    size_t next = files.size();
    for (qsizetype i = 0; i < n; ++i) {
        const TFileEntry& e = found.at(i);
        if (next < files.size() && !shared[next]) {
            TVideoFile* f = files[next].get();
            if (f->Size == e.Size && f->FileName == e.FileName && f->Path == e.Path) {
                exact_[size_t(i)] = f;
                ++next;
                continue;
            }
        }
        TVideoFile* f = exactRecord(e);
        exact_[size_t(i)] = f;
        if (f) next = size_t(f->ListIndex) + 1;
    }
}

// The live record of exactly this folder and name (letter case counts), whatever its size.
TVideoFile* RescanMerge::Run::recordAtPath(const TFileEntry& e) const {
    if (const std::vector<TVideoFile*>* named = library_.FindVideoFilesByName(e.FileName))
        for (TVideoFile* f : *named)
            if (f->FileName == e.FileName && f->Path == e.Path) return f;
    return nullptr;
}

// A known file whose content changed in place takes its new checksum (its row was written by
// the caller). Its video follows: when the file was the video's only one and no video has the
// new checksum yet, the video (with the user's details) moves to the new checksum; otherwise
// the file is linked by the matching like any copy of that content (to the video that has
// the checksum, or to a new one), and the other files keep the old video.
void RescanMerge::Run::followNewChecksum(TVideoFile* f, const QByteArray& fresh) {
    const QByteArray old = f->ChecksumK;
    if (sameChecksum(old, fresh)) return;
    TVideoEntry* video = f->VideoEntryIdx;
    bool alone =
        video && sameChecksum(video->VideoChecksumId, old) && !library_.FindVideoEntryByChecksum(fresh);
    if (alone)
        for (const TVideoFile* other : std::as_const(video->VideoFilesAr))
            if (other != f && !other->FileName.isEmpty()) alone = false;
    if (alone) {
        int rows = 0;
        write(QStringLiteral("UPDATE video_details SET CheckSum = ? WHERE ID = (SELECT ID FROM video_details"
                             " WHERE CheckSum = ? ORDER BY ID LIMIT 1)"),
              {QString::fromLatin1(fresh), QString::fromLatin1(old)}, &rows);
        if (rows > 0) library_.SetVideoChecksum(video, fresh);
    }
    f->ChecksumK = video && sameChecksum(video->VideoChecksumId, fresh) ? video->VideoChecksumId : fresh;
    indexRecord(f);
    report.changed = true;
}

std::vector<TVideoFile*> RescanMerge::Run::recordsWithChecksum(const QByteArray& checksum) const {
    std::vector<TVideoFile*> out;
    if (checksum.isEmpty()) return out;
    if (const TVideoEntry* video = library_.FindVideoEntryByChecksum(checksum))
        for (TVideoFile* f : video->VideoFilesAr)
            if (!f->FileName.isEmpty() && f->VideoEntryIdx == video && sameChecksum(f->ChecksumK, checksum))
                out.push_back(f);
    const auto it = unlinked_.constFind(ChecksumKey{checksum});
    if (it != unlinked_.constEnd()) {
        for (TVideoFile* f : it.value())
            if (!f->FileName.isEmpty() && sameChecksum(f->ChecksumK, checksum)) out.push_back(f);
        std::sort(out.begin(), out.end(),
                  [](const TVideoFile* a, const TVideoFile* b) { return a->ListIndex < b->ListIndex; });
    }
    return out;
}

// Every set of two or more live records that share a non-empty checksum, each in list order,
// the sets ordered by their first record.
std::vector<std::vector<TVideoFile*>> RescanMerge::Run::checksumGroups() const {
    std::vector<std::vector<TVideoFile*>> groups;
    QSet<const TVideoEntry*> merged;
    for (auto it = unlinked_.constBegin(); it != unlinked_.constEnd(); ++it) {
        std::vector<TVideoFile*> g = recordsWithChecksum(it.key().text);
        if (const TVideoEntry* video = library_.FindVideoEntryByChecksum(it.key().text)) merged.insert(video);
        if (g.size() >= 2) groups.push_back(std::move(g));
    }
    for (const auto& video : library_.videoEntriesAr()) {
        if (video->VideoFilesAr.size() < 2 || merged.contains(video.get())) continue;
        std::vector<TVideoFile*> g = recordsWithChecksum(video->VideoChecksumId);
        if (g.size() >= 2) groups.push_back(std::move(g));
    }
    std::sort(groups.begin(), groups.end(),
              [](const auto& a, const auto& b) { return a.front()->ListIndex < b.front()->ListIndex; });
    return groups;
}

// ---------------------------------------------------------------------------------------
// Steps

void RescanMerge::Run::checkDates(const TFileTypeList& found) {
    const qsizetype n = found.size();
    for (qsizetype i = 0; i < n && !cancelled(); ++i) {
        progressCount(QStringLiteral("Checking file dates: "), i + 1, n);
        const TFileEntry& e = found.at(i);
        TVideoFile* v = exact_[size_t(i)];
        if (!v || RescanMerge::SameFileTime(e.DateM, v->DateM)) continue;
        const QString question = QStringLiteral("Date for file ") + v->FileName + QStringLiteral("\r>: ") +
                                 dateText(v->DateM) + QStringLiteral(" <from> ") + QStringLiteral("\r>: ") +
                                 dateText(e.DateM) + QStringLiteral(" <to> ") + QStringLiteral("\r 1: ") +
                                 v->Path + QStringLiteral(" -- ") + v->FileName + QStringLiteral("\r 2: ") +
                                 e.Path + QStringLiteral(" -- ") + e.FileName +
                                 QStringLiteral("\rupdate database?");
        if (!askYes(question)) continue;
        v->DateM = e.DateM;
        report.changed = true;
        int rows = 0;
        write(QStringLiteral("UPDATE video_files SET File_Modified = ? WHERE ID = (") + kRowOfNameAndPath +
                  QStringLiteral(" AND Size = ? ORDER BY ID LIMIT 1)"),
              {e.DateM, v->Path, v->FileName, v->FileName, v->Size}, &rows);
        if (rows == 0) {
            tell(QStringLiteral("Could not locate file = ") + v->FileName + QStringLiteral(", path = ") +
                 v->Path + QStringLiteral(", size = ") + QString::number(v->Size));
            continue;
        }
        // A new time may mean new content of the same size: the checksum follows the file.
        const QByteArray fresh = ComputeVideoChecksum(e.FullFileName());
        if (fresh.isEmpty() || sameChecksum(fresh, v->ChecksumK)) continue;
        write(QStringLiteral("UPDATE video_files SET CheckSum = ? WHERE ID = (") + kRowOfNameAndPath +
                  QStringLiteral(" AND Size = ? ORDER BY ID LIMIT 1)"),
              {QString::fromLatin1(fresh), v->Path, v->FileName, v->FileName, v->Size}, &rows);
        if (rows == 0) continue;
        followNewChecksum(v, fresh);
        report.changedInPlace << e.FullFileName();
    }
}

// Reads the checksums of every found file that no record knows by name, size and folder, on
// worker threads. False when cancelled.
bool RescanMerge::Run::computeChecksums(TFileTypeList& found) {
    TFileEntry* entries = found.data(); // detached here, before the workers write into it
    std::vector<qsizetype> need;
    for (qsizetype i = 0; i < found.size(); ++i)
        if (!exact_[size_t(i)]) need.push_back(i);
    if (need.empty()) return true;

    const qsizetype n = qsizetype(need.size());
    std::atomic<qsizetype> done{0};
    const std::atomic_bool* cancel = hooks_.cancel;
    auto sum = [entries, &done, cancel](qsizetype i) {
        if (cancel && cancel->load()) return;
        entries[i].CheckSumK = ComputeVideoChecksum(entries[i].FullFileName());
        ++done;
    };
    QThreadPool ownPool;
    QThreadPool* pool = QThreadPool::globalInstance();
    if (hooks_.checksumThreads > 0) {
        ownPool.setMaxThreadCount(hooks_.checksumThreads);
        pool = &ownPool;
    }
    const QString prefix = QStringLiteral("Reading checksums: ");
    progress(prefix + QStringLiteral("0 of ") + QString::number(n));
    QFuture<void> future = QtConcurrent::map(pool, need, sum);
    QElapsedTimer shown;
    shown.start();
    while (!future.isFinished()) {
        QThread::msleep(2);
        if (hooks_.progress && shown.elapsed() >= 100) {
            progress(prefix + QString::number(done.load()) + QStringLiteral(" of ") + QString::number(n));
            shown.restart();
        }
    }
    future.waitForFinished();
    report.checksumsComputed = int(done.load());
    return !cancelled();
}

void RescanMerge::Run::mergeFiles(TFileTypeList& found) {
    const qsizetype n = found.size();
    // Each file's rows and records are written together, so a cancel between two files
    // leaves both in step.
    for (qsizetype i = 0; i < n && !cancelled(); ++i) {
        progressCount(QStringLiteral("Processing file "), i + 1, n);
        TFileEntry& e = found[i];
        // Known in this folder: nothing to do (its time was checked above). A file found twice
        // may have become known by its first finding.
        if (exact_[size_t(i)] || exactRecord(e)) continue;

        if (e.CheckSumK.isEmpty()) e.CheckSumK = ComputeVideoChecksum(e.FullFileName());
        // Gone or unreadable since the scan: never added without a checksum; the next rescan
        // tries it again.
        if (e.CheckSumK.isEmpty()) {
            report.unreadable << e.FullFileName();
            continue;
        }

        // A known folder and name with another size: the same file, changed in place (edited,
        // re-encoded). Its record, row and checksum follow it; it is never taken for a new
        // video whose name clashes, and it is never renamed.
        if (TVideoFile* same = recordAtPath(e)) {
            int rows = 0;
            write(QStringLiteral(
                      "UPDATE video_files SET Size = ?, File_Modified = ?, CheckSum = ? WHERE ID = (") +
                      kRowOfNameAndPath + QStringLiteral(" ORDER BY ID LIMIT 1)"),
                  {e.Size, e.DateM, QString::fromLatin1(e.CheckSumK), same->Path, same->FileName,
                   same->FileName},
                  &rows);
            if (rows == 0) {
                tell(QStringLiteral("Could not locate file = ") + same->FileName +
                     QStringLiteral(", path = ") + same->Path + QStringLiteral(", size = ") +
                     QString::number(same->Size));
                continue;
            }
            same->Size = e.Size;
            same->DateM = e.DateM;
            followNewChecksum(same, e.CheckSumK);
            report.changedInPlace << e.FullFileName();
            report.changed = true;
            continue;
        }

        // The same name and size elsewhere: the same file only when the content agrees.
        TVideoFile* known = nullptr;
        if (const std::vector<TVideoFile*>* named = library_.FindVideoFilesByName(e.FileName))
            for (TVideoFile* f : *named)
                if (f->Size == e.Size && f->FileName == e.FileName &&
                    sameChecksum(f->ChecksumK, e.CheckSumK)) {
                    known = f;
                    break;
                }
        if (known) {
            if (pathExists(pathOf(known))) continue; // another copy: not added
            int rows = 0;
            write(QStringLiteral("UPDATE video_files SET Path = ? WHERE ID = (") + kRowOfNameAndPath +
                      QStringLiteral(" ORDER BY ID LIMIT 1)"),
                  {e.Path, known->Path, known->FileName, known->FileName}, &rows);
            if (rows == 0)
                tell(QStringLiteral("Could not locate file with checksum = ") +
                     QString::fromLatin1(known->ChecksumK));
            known->Path = e.Path;
            report.changed = true;
            continue;
        }

        // The same content under another name.
        TVideoFile* candidate = nullptr;
        for (TVideoFile* f : recordsWithChecksum(e.CheckSumK))
            if (f->Size != 0 && f->Size == e.Size) {
                candidate = f;
                break;
            }
        if (candidate) {
            if (pathExists(pathOf(candidate)) || claimed_.contains(candidate)) continue; // a copy
            claimed_.insert(candidate);
            report.lvMaintenanceRenamed << RenamedFileRow{candidate->FileName, e.FileName, candidate};
            continue;
        }

        if (extensionLower(e.FileName) == QStringLiteral(".png")) continue;
        if (rowExists(
                QStringLiteral("SELECT 1 FROM video_files WHERE Filename = ? AND CheckSum <> ? LIMIT 1"),
                {e.FileName, QString::fromLatin1(e.CheckSumK)})) {
            report.nameConflicts << e.FullFileName();
            continue;
        }

        // New.
        TVideoFile probe;
        probe.FileName = e.FileName;
        probe.Path = e.Path;
        probe.Size = e.Size;
        probe.DateM = e.DateM;
        probe.ChecksumK = e.CheckSumK;
        if (!inTransaction_) inTransaction_ = connection_.transaction();
        qint64 id = 0;
        QString error;
        if (!db_.InsertVideoFile(probe, &id, &error)) throw MergeError{error};
        TVideoFile* added = library_.AddVideoFile(e.FileName, e.Path, e.Size, e.DateM, e.CheckSumK, id);
        uncommittedFiles_.push_back(added);
        indexRecord(added);
        report.lvMaintenanceNew << NewFileRow{e.FileName, e.Path, e.Size, e.DateM, e.CheckSumK};
        report.inserted = true;
    }
}

// True when the rescan ends here (the conflicting files were renamed).
bool RescanMerge::Run::renameConflicts() {
    const QStringList& list = report.nameConflicts;
    if (list.isEmpty()) return false;
    QString text = Formats::FormatCount(list.size()) +
                   QStringLiteral(" new videos have the same names with existing videos. ") +
                   QStringLiteral("\r\n\r\n") +
                   QStringLiteral("Do you want to make these filenames unique?") + QStringLiteral("\r\n\r\n");
    for (qsizetype i = 0; i < list.size() && i < 20; ++i)
        text += list.at(i) + QStringLiteral("\r\n");
    if (list.size() > 20) text += QStringLiteral("...") + QStringLiteral("\r\n");
    if (!askYes(text)) return false;
    for (const QString& path : list) {
        // Only the file name gets the stamp; the rename never replaces an existing file and a
        // failed one is passed over.
        const QFileInfo info(path);
        const QString folder = Paths::IncludeSlash(info.path());
        const QString stamped = Paths::DateStampedName(info.fileName(), info.lastModified());
        Paths::RenameFileEnsure(path, folder + stamped);
    }
    tell(Formats::FormatCount(list.size()) +
         QStringLiteral(" videos have been renamed and are ready to be inserted to the library") +
         QStringLiteral("\r\n\r\nPlease rescan the library"));
    report.outcome = RescanOutcome::ConflictsRenamed;
    return true;
}

// True when the rescan ends here (checksums were repaired and the program must end).
bool RescanMerge::Run::checkChecksumsAgainstSizes() {
    progress(QStringLiteral("Checking file checksums and sizes"));
    const QLocale locale;
    auto repair = [this](const TVideoFile* f) {
        const QByteArray fresh = ComputeVideoChecksum(pathOf(f));
        // A file that cannot be read now keeps its row as it is.
        if (fresh.isEmpty()) {
            tell(QStringLiteral("Could not compute the checksum of file: ") + pathOf(f));
            return;
        }
        int rows = 0;
        write(QStringLiteral("UPDATE video_files SET CheckSum = ? WHERE ID = (") + kRowOfNameAndPath +
                  QStringLiteral(" ORDER BY ID LIMIT 1)"),
              {QString::fromLatin1(fresh), f->Path, f->FileName, f->FileName}, &rows);
        if (rows == 0) tell(QStringLiteral("Could not locate file"));
    };
    for (const auto& group : checksumGroups()) {
        for (size_t j = 0; j < group.size(); ++j)
            for (size_t k = j + 1; k < group.size(); ++k) {
                const TVideoFile* a = group[j];
                const TVideoFile* b = group[k];
                if (a->Size == b->Size) continue;
                report.sizeConflict = true;
                tell(QStringLiteral(
                         "FATAL ERROR: These files have the same checksums but different sizes\r\nfile1: ") +
                     pathOf(a) + QStringLiteral("\r\n") + QStringLiteral("size1: ") +
                     locale.toString(a->Size) + QStringLiteral("\r\n") + QStringLiteral("\r\n") +
                     QStringLiteral("file2: ") + pathOf(b) + QStringLiteral("\r\n") +
                     QStringLiteral("size2: ") + locale.toString(b->Size) + QStringLiteral("\r\n") +
                     QStringLiteral("\r\n"));
                repair(a);
                repair(b);
            }
    }
    if (!report.sizeConflict) return false;
    commit();
    tell(QStringLiteral("Problems found and fixed in checksums. Program will not exit"));
    report.terminateRequested = true;
    report.outcome = RescanOutcome::ChecksumsRepaired;
    return true;
}

void RescanMerge::Run::checkTimestampsOfCopies() {
    progress(QStringLiteral("Checking timestamps"));
    for (const auto& group : checksumGroups()) {
        for (const TVideoFile* m : group) {
            if (m->FileName.contains(QStringLiteral(".vob"), Qt::CaseInsensitive)) continue;
            for (TVideoFile* c : group) {
                if (c == m || RescanMerge::SameFileTime(m->DateM, c->DateM)) continue;
                const double s = std::min(m->DateM, c->DateM);
                const QString question =
                    QStringLiteral(
                        "These files have the same checksums but different timestamps\r\nfile1: ") +
                    pathOf(m) + QStringLiteral("\r\n") + QStringLiteral("date1: ") + dateText(m->DateM) +
                    QStringLiteral("\r\n") + QStringLiteral("\r\n") + QStringLiteral("file2: ") + pathOf(c) +
                    QStringLiteral("\r\n") + QStringLiteral("date2: ") + dateText(c->DateM) +
                    QStringLiteral("\r\n") + QStringLiteral("\r\n") +
                    QStringLiteral("Date will be set to the smallest: ") + dateText(s);
                if (!askYes(question)) continue;
                // The row follows the disk only when the disk took the time.
                if (!setFileModified(pathOf(c), s)) {
                    report.timesNotSet << pathOf(c);
                    tell(QStringLiteral("Could not set the date of file: ") + pathOf(c));
                    continue;
                }
                int rows = 0;
                write(QStringLiteral("UPDATE video_files SET File_Modified = ? WHERE ID = (") +
                          kRowOfNameAndPath + QStringLiteral(" AND CheckSum = ? ORDER BY ID LIMIT 1)"),
                      {s, c->Path, c->FileName, c->FileName, QString::fromLatin1(c->ChecksumK)}, &rows);
                if (rows == 0) tell(QStringLiteral("Could not locate file"));
                // The record follows its file and row, so the pair in the other order is not
                // asked again and a later pair cannot move the time back up.
                c->DateM = s;
            }
        }
    }
}

void RescanMerge::Run::relink() {
    if (report.lvMaintenanceNew.isEmpty() && !report.changed && !report.inserted) return;
    commit();
    QStringList messages;
    QString error;
    if (!library_.MatchFilesToVideos(db_, &messages, &error)) throw MergeError{error};
    if (!messages.isEmpty()) tell(messages.join(QStringLiteral("\r\n")));
}

void RescanMerge::Run::reportNewFiles() {
    const QList<NewFileRow>& rows = report.lvMaintenanceNew;
    if (rows.isEmpty()) return;
    QString text;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i == 12) {
            text += QStringLiteral("...");
            break;
        }
        text += rows.at(i).Path + rows.at(i).FileName + QStringLiteral("\r\n");
    }
    tell(Formats::FormatCount(rows.size()) + QStringLiteral(" new videos inserted into your library") +
         QStringLiteral("\r\n") + text);
}

void RescanMerge::Run::applyRenames() {
    const QList<RenamedFileRow>& rows = report.lvMaintenanceRenamed;
    if (rows.isEmpty()) return;
    QString text;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i == 22) {
            text += QStringLiteral("...");
            break;
        }
        text += rows.at(i).NewFilename + QStringLiteral("\r\n");
    }
    if (!askYes(Formats::FormatCount(rows.size()) + QStringLiteral(" videos have been renamed: ") +
                QStringLiteral("\r\n") + text + QStringLiteral("\r\n\r\n") +
                QStringLiteral("Do you want to update the database?")))
        return;
    commit();
    for (const RenamedFileRow& row : rows) {
        if (hooks_.applyRename) {
            hooks_.applyRename(row);
            continue;
        }
        FileOperationHooks opHooks;
        opHooks.decider = hooks_.decider;
        FileOperations ops(library_, db_, context_, opHooks);
        ops.ApplyRenameToLibrary(row.PreviousFilename, row.NewFilename, row.Record);
    }
}

void RescanMerge::Run::deleteDuplicateRows() {
    progress(QStringLiteral("Checking for duplicate entries (path/file)"));
    commit();
    // Reading the whole (Path, Filename) index costs more than the rest of an unchanged rescan;
    // it is read only when the records cannot rule duplicate rows out.
    if (!library_.MayHaveDuplicateRows()) return;
    // Names that differ in letter case are different files here. The index on (Path,
    // Filename) finds the groups that fold alike without sorting the table; each is then
    // split by the exact name.
    QSqlQuery q;
    QString error;
    if (!db_.Select(q,
                    QStringLiteral("SELECT Path, Filename FROM video_files GROUP BY Path, Filename"
                                   " HAVING count(*) > 1"),
                    {}, &error))
        throw MergeError{error};
    QList<std::pair<QString, QString>> folded;
    while (q.next())
        folded.append({q.value(0).toString(), q.value(1).toString()});
    q.finish();
    struct Duplicate {
        qint64 maxId;
        QString path;
        QString name;
    };
    QList<Duplicate> duplicates;
    for (const auto& [path, name] : std::as_const(folded)) {
        if (!db_.Select(
                q, QStringLiteral("SELECT ID, Filename FROM video_files WHERE Path = ? AND Filename = ?"),
                {path, name}, &error))
            throw MergeError{error};
        QHash<QString, std::pair<int, qint64>> exact; // name -> rows, highest ID
        while (q.next()) {
            auto& slot = exact[q.value(1).toString()];
            ++slot.first;
            slot.second = std::max(slot.second, q.value(0).toLongLong());
        }
        q.finish();
        for (auto it = exact.constBegin(); it != exact.constEnd(); ++it)
            if (it.value().first > 1) duplicates.append({it.value().second, path, it.key()});
    }
    std::sort(duplicates.begin(), duplicates.end(),
              [](const Duplicate& a, const Duplicate& b) { return a.maxId < b.maxId; });
    QList<qint64> ids;
    for (const Duplicate& d : std::as_const(duplicates)) {
        ids << d.maxId;
        tell(QStringLiteral("Found duplicate video entry: \r\nPath:") + d.path + QStringLiteral("\r\n") +
             QStringLiteral("Filename: ") + d.name);
    }
    if (ids.isEmpty()) return;
    tell(QStringLiteral("Deleting ") + QString::number(ids.size()) + QStringLiteral(" duplicate entries"));
    QSet<qint64> idSet(ids.begin(), ids.end());
    for (qint64 id : std::as_const(ids))
        write(QStringLiteral("DELETE FROM video_files WHERE ID = ?"), {id});
    commit();
    // The records read from those rows leave the library with them.
    for (const auto& f : library_.videoFilesAr())
        if (f->Id != 0 && idSet.contains(f->Id) && !f->FileName.isEmpty()) library_.RemoveVideoFile(f.get());
    report.duplicatesDeleted = int(ids.size());
}

void RescanMerge::Run::merge(TFileTypeList& found) {
    clock_.start();
    cpuMark_ = threadCpuUs();
    try {
        buildIndexes();
        lap("unlinked");
        findExactRecords(found);
        lap("indexes");
        checkDates(found);
        commit();
        lap("dates");
        if (cancelled() || !computeChecksums(found)) {
            report.outcome = RescanOutcome::Cancelled;
            return;
        }
        lap("checksums");
        mergeFiles(found);
        commit();
        lap("files");
        if (cancelled()) {
            // What was merged stays, linked to its videos; the questions, renames and clean-ups
            // wait for the next rescan.
            relink();
            report.outcome = RescanOutcome::Cancelled;
            return;
        }
        if (!report.unreadable.isEmpty()) {
            QString text = Formats::FormatCount(report.unreadable.size()) +
                           QStringLiteral(" files could not be read and were not added; they will be tried "
                                          "again at the next rescan:\r\n");
            for (qsizetype i = 0; i < report.unreadable.size() && i < 20; ++i)
                text += report.unreadable.at(i) + QStringLiteral("\r\n");
            if (report.unreadable.size() > 20) text += QStringLiteral("...\r\n");
            tell(text);
        }
        if (renameConflicts()) return;
        if (checkChecksumsAgainstSizes()) return;
        lap("sizes");
        checkTimestampsOfCopies();
        commit();
        lap("timestamps");
        relink();
        lap("relink");
        reportNewFiles();
        applyRenames();
        lap("renames");
        deleteDuplicateRows();
        commit();
        lap("duplicates");
        qCDebug(lcScan).noquote() << "rescan of" << found.size()
                                  << "files (wall/cpu):" << laps_.join(QStringLiteral(", "));
    } catch (const MergeError& e) {
        try {
            commit();
        } catch (const MergeError&) {
        }
        report.outcome = RescanOutcome::Failed;
        report.error = e.message;
        tell(e.message);
    }
}

// ---------------------------------------------------------------------------------------

RescanMerge::RescanMerge(Library& library, LibraryDatabase& db, AppContext& context, RescanHooks hooks)
    : library_(library), db_(db), context_(context), hooks_(std::move(hooks)) {}

QString RescanMerge::ReadOnlyText() {
    return QStringLiteral("The library was not loaded, so it cannot be rescanned: nothing is written over "
                          "data that was not read.");
}

bool RescanMerge::SameFileTime(double a, double b) {
    const qint64 d = std::llabs(daysToMs(a) - daysToMs(b));
    return d < 2000 || (d > 3'598'000 && d < 3'602'000);
}

RescanReport RescanMerge::RescanLibrary(TFileTypeList found) {
    Q_ASSERT(hooks_.decider);
    if (context_.libraryReadOnly) {
        RescanReport report;
        report.outcome = RescanOutcome::Refused;
        report.told << ReadOnlyText();
        hooks_.decider->tell(ReadOnlyText());
        return report;
    }
    if (hooks_.cancel && hooks_.cancel->load()) {
        RescanReport report;
        report.outcome = RescanOutcome::Cancelled;
        return report;
    }
    Run run(library_, db_, context_, hooks_);
    run.merge(found);
    return std::move(run.report);
}

RescanReport RescanMerge::ScanAndRescan(const QList<LibraryPathRow>& rows) {
    if (context_.libraryReadOnly) return RescanLibrary({});
    if (hooks_.progress) hooks_.progress(QStringLiteral("Scanning library paths..."));
    QElapsedTimer clock;
    clock.start();
    TFileTypeList found = LibraryScan::ScanLibraryRows(rows, hooks_.cancel, hooks_.scanProgress);
    const qint64 scanMs = clock.elapsed();
    const qsizetype count = found.size();
    RescanReport report = RescanLibrary(std::move(found));
    qCDebug(lcScan).noquote() << QStringLiteral("rescan of %1 files: %2 ms (scan %3 ms)")
                                     .arg(count)
                                     .arg(clock.elapsed())
                                     .arg(scanMs);
    return report;
}

QStringList RescanMerge::UnprocessedFiles(LibraryDatabase& db, QString* error) {
    QStringList out;
    QSqlQuery q;
    if (!db.Select(
            q,
            QStringLiteral("SELECT Path, Filename FROM video_files WHERE Processed = 0 AND cannot_open = 0"
                           " AND Locked = 0 ORDER BY ID"),
            {}, error))
        return out;
    while (q.next()) {
        const QString full = Paths::IncludeSlash(q.value(0).toString()) + q.value(1).toString();
        if (Paths::RegularFileSize(full) >= 0) out << full;
    }
    return out;
}

QStringList QueueUnprocessedFiles(LibraryDatabase& db, const std::function<void(const QStringList&)>& offer,
                                  QString* error) {
    const QStringList files = RescanMerge::UnprocessedFiles(db, error);
    if (!files.isEmpty() && offer) offer(files);
    return files;
}
