#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

// An in-memory index of the generated frames in the bucket folders, so that listing,
// counting and deleting one video's frames does not read its whole bucket each time.
//
// A bucket (framesPath + bucket + "/", with its sub-folders) is read once, on first use;
// its frame names are grouped by the video they belong to (FrameFiles::FrameOwner). Later
// look-ups cost one stat of each folder of the bucket: a folder whose modification time or
// inode changed since it was read is read again, so changes made by others are noticed.
// The program's own changes are noted (NoteFrameWritten, NoteFrameDeleted, NoteFrameMoved)
// and keep the index current without a re-read. InvalidateAll() (a rescan) forgets
// everything. Paths are the file system's bytes (QFile::encodeName). Thread-safe.
class FrameIndex {
public:
    FrameIndex();
    ~FrameIndex();
    FrameIndex(const FrameIndex&) = delete;
    FrameIndex& operator=(const FrameIndex&) = delete;

    // The index the frame-file operations use.
    static FrameIndex& Shared();

    // Full paths of the frames of videoName in its bucket under framesPath (ending in "/"),
    // in directory order, frames written later at the end.
    QList<QByteArray> FramesOfVideo(const QByteArray& framesPath, const QByteArray& videoName);
    // FramesOfVideo for many videos under one lock, each bucket checked once per call; one list
    // per name, in the order given. Stops early (the lists after it empty) when cancel is set.
    QList<QList<QByteArray>> FramesOfVideos(const QByteArray& framesPath, const QList<QByteArray>& videoNames,
                                            const std::atomic_bool* cancel = nullptr);
    qsizetype CountFramesOfVideo(const QByteArray& framesPath, const QByteArray& videoName);
    // Deletes those frames; returns how many were deleted (failures stay, and stay listed).
    int DeleteFramesOfVideo(const QByteArray& framesPath, const QByteArray& videoName);

    // The program wrote, deleted or moved a frame file (full paths). Buckets not read yet
    // are left alone; a path outside every read bucket is ignored.
    void NoteFrameWritten(const QByteArray& path);
    void NoteFrameDeleted(const QByteArray& path);
    void NoteFrameMoved(const QByteArray& from, const QByteArray& to);
    void NoteFrameWritten(const QString& path);
    void NoteFrameDeleted(const QString& path);
    void NoteFrameMoved(const QString& from, const QString& to);

    // Every frame of every bucket folder under framesPath (buckets read, or read again when
    // changed, as the look-ups do) whose file name passes match (null: every frame): pick is
    // called once, with the index still locked, with their count and a function giving the
    // full path of the i-th (0 <= i < count). match gets the video the frame belongs to (the
    // name's start; the same buffer for all frames of one video, which come one after another)
    // and the frame's file name. Frames lying in framesPath itself (not arranged yet) are not
    // listed. match and pick must not call back into the index.
    using FramePathAt = std::function<QByteArray(qsizetype)>;
    using FrameMatch = std::function<bool(QByteArrayView owner, QByteArrayView name)>;
    void SelectFrames(const QByteArray& framesPath, const FrameMatch& match,
                      const std::function<void(qsizetype count, const FramePathAt& pathAt)>& pick);

    // Forgets one bucket folder (full path ending in "/") or everything.
    void InvalidateBucket(const QByteArray& bucketFolder);
    void InvalidateAll();

    // How many times a bucket folder tree was read from disk (for tests and benchmarks).
    qint64 bucketReads() const;

private:
    struct Bucket;
    Bucket* bucketFor(const QByteArray& framesPath, const QByteArray& videoName);
    Bucket* bucketAt(const QByteArray& folder);
    Bucket* loadedBucketOf(const QByteArray& path, QByteArray* relative);
    void addLocked(const QByteArray& path);
    void removeLocked(const QByteArray& path);

    mutable QMutex mutex_;
    QHash<QByteArray, std::shared_ptr<Bucket>> buckets_; // by bucket folder
    qint64 reads_ = 0;
};
