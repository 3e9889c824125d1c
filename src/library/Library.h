#pragma once

#include <memory>
#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <QHash>
#include <QStringList>

#include "library/Records.h"

class LibraryDatabase;

// The library in memory: owns every file, video and user-frame record and the sorted list of
// processed file names, and answers the look-ups by name and checksum in constant time.
//
// Records live as long as the Library; pointers to them stay valid (records are never
// deleted: a removed file keeps its record with an empty FileName). Fields that an index
// depends on (TVideoFile::FileName, TVideoEntry::VideoChecksumId) change only through the
// methods below. The object is not locked: one thread at a time (the loader during start-up,
// the window thread afterwards).
//
// Name look-ups fold ASCII letter case, like COLLATE NOCASE in the database.
class Library {
public:
    using FileList = std::vector<std::unique_ptr<TVideoFile>>;
    using EntryList = std::vector<std::unique_ptr<TVideoEntry>>;
    using SnapshotList = std::vector<std::unique_ptr<TSnapshotsRecord>>;

    Library();
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Every file record, in database order then in the order added.
    const FileList& videoFilesAr() const { return videoFilesAr_; }
    // Every video record, in database order then in the order created.
    const EntryList& videoEntriesAr() const { return videoEntriesAr_; }
    // Every user-frame record, in database order then in the order created.
    const SnapshotList& snapshotsAr() const { return snapshotsAr_; }
    // FileName of every processed file, sorted by ASCII-folded name (see FindProcessedName).
    const QStringList& processedFilesSl() const { return processedFilesSl_; }

    // True once MatchFilesToVideos has completed.
    bool filesMatched() const { return filesMatched_; }

    // Empties everything (the lists, the indexes, filesMatched).
    void Clear();
    // Makes room for that many file and video records (bulk loading).
    void Reserve(qsizetype files, qsizetype entries);

    // --- building ------------------------------------------------------------------------
    // Appends a file record (all six values at once; no video yet). Returns it.
    TVideoFile* AddVideoFile(const QString& fileName, const QString& path, qint64 size, double dateM,
                             const QByteArray& checksum, qint64 id = 0);
    // Appends a video record made by the caller. Returns it.
    TVideoEntry* AddVideoEntry(std::unique_ptr<TVideoEntry> entry);
    // Appends a user-frame record with DateAdded = now and the other fields empty.
    TSnapshotsRecord* NewSnapshotRecord();
    // Appends a user-frame record made by the caller (the loader).
    TSnapshotsRecord* AddSnapshotRecord(std::unique_ptr<TSnapshotsRecord> record);

    // Returns a checksum that shares its buffer with an equal one already held, so a file and
    // its video (and copies of one video) keep one 2 KB text. Two threads may call it at once
    // (the loader reads file and video rows side by side): while one adds file records
    // (AddVideoFile, AppendProcessedNameUnsorted), the other may add video records
    // (AddVideoEntry), since they touch separate members; nothing else runs meanwhile.
    QByteArray InternChecksum(QByteArrayView checksum);
    // The same with the hash already computed (HashChecksum), outside the pool's lock.
    QByteArray InternChecksum(QByteArrayView checksum, size_t hash);
    // The hash the checksum look-ups use; any thread.
    static size_t HashChecksum(QByteArrayView checksum);
    // Drops the sharing table used while loading (the records keep their shared buffers).
    void ReleaseChecksumPool();

    // --- changing indexed fields -----------------------------------------------------------
    // Gives a file record another name (a rename on disk) and keeps the name index in step.
    void RenameVideoFile(TVideoFile* file, const QString& newName);
    // Removes a file from the library: its FileName and ChecksumK become empty and it leaves
    // its video's file list; the record stays (and is skipped everywhere).
    void RemoveVideoFile(TVideoFile* file);
    // Changes a video's checksum (checksum repair) and keeps the checksum index in step.
    void SetVideoChecksum(TVideoEntry* entry, const QByteArray& checksum);

    // --- look-ups --------------------------------------------------------------------------
    // The first file record in list order whose FileName equals the file-name part of name
    // (after the last "/"), ASCII case folded; null when none.
    TVideoFile* FindVideoFileByName(const QString& name) const;
    // Every file record whose FileName equals the file-name part of name with ASCII letter
    // case folded, in list order; null when none. Valid until the next change of a name.
    const std::vector<TVideoFile*>* FindVideoFilesByName(const QString& name) const;
    // The first video record in list order whose checksum equals checksum byte for byte;
    // null when none and always for an empty checksum.
    TVideoEntry* FindVideoEntryByChecksum(const QByteArray& checksum) const;
    // The file's video once the files are matched. Before that: null and *message =
    // "MatchFilesToVideos not initialized". Null also for a file without a checksum.
    TVideoEntry* GetVideoEntryOfFile(const TVideoFile* file, QString* message = nullptr) const;
    // GetVideoEntryOfFile of FindVideoFileByName. No file: null and *message =
    // "File " + file name + " not found in library".
    TVideoEntry* GetVideoEntryByFileName(const QString& name, QString* message = nullptr) const;

    // Whether the video_files rows may hold one folder and name (exact text) twice. False only
    // when no two live records share folder and name and the records can vouch for the rows:
    // every live record has a row ID, no row was read without a name and no record was removed
    // since the library was filled (a failed row delete may have left its rows behind).
    bool MayHaveDuplicateRows() const;
    // Flags by ListIndex: true for each live record whose name (ASCII case folded) another live
    // record also has; a look-up by name can give only the others.
    std::vector<bool> FilesWithSharedNames() const;

    // --- matching ---------------------------------------------------------------------------
    // Links every file to the video with its checksum, creating a video record (and its
    // video_details row, through db) for a checksum that has none; the title is the first such
    // file's name. A file without a checksum is never linked nor given a video. Rebuilds every
    // VideoFilesAr in file-list order with no empty slots and no duplicates. *messages gets
    // "Could not find video association for file: " lines for files left without a video.
    // Returns false when writing a new video_details row failed (*error); the records made in
    // memory stay.
    bool MatchFilesToVideos(LibraryDatabase& db, QStringList* messages = nullptr, QString* error = nullptr);

    // --- processed names ---------------------------------------------------------------------
    // Inserts the name at its sorted place (binary search, no full re-sort).
    void AddProcessedName(const QString& fileName);
    // Appends without keeping order (bulk loading); call SortProcessedNames afterwards.
    void AppendProcessedNameUnsorted(const QString& fileName);
    void SortProcessedNames();
    // Index of the name (file-name part of name, ASCII case folded) in processedFilesSl, or -1.
    qsizetype FindProcessedName(const QString& name) const;
    // Removes the file-name part of name when FindProcessedName finds it. Returns whether it did.
    bool RemoveProcessedName(const QString& name);
    // Replaces every entry equal to oldName (exact text) by newName in one pass, then sorts
    // once. Returns how many entries changed.
    int RenameProcessedName(const QString& oldName, const QString& newName);
    // Removes the entries equal to fileName (exact text; names that differ in letter case
    // are other files). Returns whether one was removed.
    bool RemoveProcessedNameExact(const QString& fileName);

    // --- helpers ---------------------------------------------------------------------------
    // ASCII letters lower-cased, everything else unchanged (shares the text when unchanged).
    static QString FoldName(const QString& name);
    // The part after the last "/".
    static QString FileNamePart(const QString& name);

private:
    void indexFile(TVideoFile* file);
    void unindexFile(TVideoFile* file);
    void indexEntry(TVideoEntry* entry);
    void unindexEntry(TVideoEntry* entry);

    FileList videoFilesAr_;
    EntryList videoEntriesAr_;
    SnapshotList snapshotsAr_;
    QStringList processedFilesSl_;
    bool filesMatched_ = false;
    // For MayHaveDuplicateRows: records added without a name, records removed.
    qsizetype unnamedFilesAdded_ = 0;
    qsizetype filesAddedWithoutId_ = 0;
    qsizetype filesRemoved_ = 0;

    // Folded file name -> records with that name, in list order (first = the look-up's answer).
    QHash<QString, std::vector<TVideoFile*>> filesByName_;
    // A checksum's bytes with their hash already computed (a look-up before copying them).
    struct HashedChecksum {
        QByteArrayView text;
        size_t hash;
    };
    // A fast hash over a 2 KB checksum (Qt's own would dominate the load time). Not noexcept
    // on purpose: the standard containers then keep each hash and never recompute it.
    struct ChecksumHash {
        using is_transparent = void;
        static size_t Compute(QByteArrayView checksum);
        size_t operator()(const QByteArray& checksum) const { return Compute(checksum); }
        size_t operator()(const HashedChecksum& checksum) const { return checksum.hash; }
    };
    // The buffers shared while loading: an open-addressing table of (hash, text) filled by
    // hashes computed outside its lock, so a look-up compares a stored hash before any text
    // and nothing is hashed twice.
    class ChecksumPool {
    public:
        void reserve(size_t count);
        // The pooled buffer equal to text, or null.
        const QByteArray* find(QByteArrayView text, size_t hash) const;
        // Adds text (not in the pool) and returns the pooled copy.
        const QByteArray& insert(const QByteArray& text, size_t hash);
        void clear();

    private:
        struct Slot {
            size_t hash = 0;
            QByteArray text; // null: a free slot
        };
        void grow();
        std::vector<Slot> slots_;
        size_t used_ = 0;
    };
    // Equal without reading 2 KB when both share one buffer (a file and its video).
    struct ChecksumEqual {
        using is_transparent = void;
        bool operator()(const QByteArray& a, const QByteArray& b) const {
            return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
        }
        bool operator()(const QByteArray& a, const HashedChecksum& b) const { return QByteArrayView(a) == b.text; }
        bool operator()(const HashedChecksum& a, const QByteArray& b) const { return a.text == QByteArrayView(b); }
    };
    // Guards checksumPool_ in InternChecksum. Held for a look-up only, so a waiter spins a
    // little before it yields (a sleeping mutex cost thousands of context switches per load).
    class PoolLock {
    public:
        void lock() {
            for (int spins = 0; locked_.test_and_set(std::memory_order_acquire); ++spins)
                if (spins >= 64) std::this_thread::yield();
        }
        void unlock() { locked_.clear(std::memory_order_release); }

    private:
        std::atomic_flag locked_ = ATOMIC_FLAG_INIT;
    };
    PoolLock poolMutex_;
    // Checksum -> records with that checksum, in list order.
    std::unordered_map<QByteArray, std::vector<TVideoEntry*>, ChecksumHash, ChecksumEqual> entriesByChecksum_;
    ChecksumPool checksumPool_;
};

// The first status row whose FileName equals the file-name part of name (ASCII case folded);
// null when none.
const TFileWithErrorStatus* FindFileStatus(const QString& name, const QList<TFileWithErrorStatus>& list);
