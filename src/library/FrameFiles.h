#pragma once

#include <atomic>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "library/Library.h"

class AppContext;

// Frame file names and folders: the name grammar of generated frames and user frames, how a
// name is read back, whose frame a file is, the frame folders and buckets, the thumbnail
// cache name, and the look-ups and display lines of user frames.
//
// A frame of video file V (name only, extension included) with index i at position p
// (100-ns units) is named V + "_" + i (at least 3 digits) + "_p" + seconds + "," + 7 digits
// + ".png". Generated frames live in framesPath/<bucket>/, user frames flat in
// snapshotsPath or videomarksPath.
namespace FrameFiles {

// --- names and positions -------------------------------------------------------------------
// "_005_p12,5000000.png" for index 5 at 125,000,000.
QString FrameSuffix(qint64 index, qint64 position);
// Bucket folder name of a video or frame name (folders dropped): its first two characters
// with "." and " " made "_" ("Holiday 2012.avi" -> "Ho", ".hidden.avi" -> "_h").
QString FrameBucket(const QString& name);
// The same on the file system's bytes (a character is one UTF-8 sequence or one odd byte).
QByteArray FrameBucketNative(const QByteArray& name);

struct ParsedFrameName {
    QString videoName;   // empty when the text is not a frame name
    qint64 position = 0; // 100-ns units; 0 when not readable
    bool missingFrameNumber = false;
};
// Reads a frame name back (the last "_p" and the last "_" before it are the frame's own).
// A name with "_p" but no "_" before it shows "Missing frame number in frame: " + text.
ParsedFrameName ParseFrameFileName(const QString& text);
QString VideoNameOfFrame(const QString& text);
// Position in seconds read from the name ("..._p12,5000000.png" -> 12.5); 0 when none.
double FramePositionSeconds(const QString& text);
// That position rounded to whole seconds (halves to even) as "hh:mm:ss".
QString FramePositionHms(const QString& text);

// Whether a frame file name (no folder, the file system's bytes) belongs to the video named
// videoName: exactly videoName + "_" + 3 or more digits + "_p" + digits + "," + 7 digits +
// ".png", compared byte for byte. Never a substring or mask match.
bool FrameOwner(const QByteArray& frameName, QByteArray* owner);
bool IsFrameOfVideo(const QByteArray& frameName, const QByteArray& videoName);

// --- folders -------------------------------------------------------------------------------
struct FrameFolders {
    QString root;           // ends in "/"
    QString framesPath;     // root + "zr_frames/"
    QString snapshotsPath;  // root + "zr_snapshots/"
    QString videomarksPath; // root + "zr_videomarks/"
};
// The frames root is the frames-path setting when it names an existing folder, otherwise
// the settings folder.
FrameFolders FoldersFor(const QString& framesPathSetting, const QString& settingsFolder);
void ApplyFolders(AppContext& ctx, const FrameFolders& folders);
// Creates the three folders; false (with the folder that failed) when one cannot be made.
bool CreateFolders(const FrameFolders& folders, QString* error = nullptr);

// Whether path lies in the bucket folder of its own file name under framesPath. A path
// without a folder shows "no path entered in IsFrameAutoVideoFrame" and gives false.
bool IsFrameAutoVideoFrame(const QString& path, const QString& framesPath);
// The cached copy of a frame scaled to width: the frame's path relative to framesPath,
// under the sibling folder "zr_frames_cache_" + width. Empty when the frame is not under
// framesPath.
QString ThumbnailCachePath(const QString& framePath, const QString& framesPath, int width);

// --- frames of a video (through the shared frame index, see FrameIndex.h) -----------------
// The argument may be a path or a file name; only the file name counts.
QStringList ListFramesOfVideo(const QString& framesPath, const QString& video);
// No legacy fall-back folder on this platform: the same as ListFramesOfVideo.
QStringList GetFramesOfVideo(const QString& framesPath, const QString& video);
int CountFramesOfVideo(const QString& framesPath, const QString& video);
// Deletes the video's frames in its bucket and the ones still lying in framesPath itself.
// Returns how many were deleted; a file that cannot be deleted is left (no message).
int DeleteFramesOfVideo(const QString& framesPath, const QString& video);
// Moves every "*.png" lying directly in framesPath into its bucket (replacing a file of the
// same name there). A failure on one file is passed over. Returns how many were moved.
int ArrangeFrameFiles(const QString& framesPath);
// Orders frame paths by frame index, then position, then name.
void SortByFrameIndex(QStringList& framePaths);
// ListFramesOfVideo sorted by SortByFrameIndex, for many videos at once (one list per video,
// in the order given); the slideshow collects 100,000 videos' frames this way. Stops early
// (the lists after it empty) when cancel is set.
QList<QStringList> ListFramesOfVideosSorted(const QString& framesPath, const QStringList& videos,
                                            const std::atomic_bool* cancel = nullptr);

// --- user frames -----------------------------------------------------------------------------
using SnapshotList = Library::SnapshotList;

// Index of the first record whose type is in types and whose FileName equals the file name
// named by text (a path or a short display line will do), case-sensitive; -1 when none.
int FindSnapshotRecord(const SnapshotList& list, const QString& text, const QString& types);
int FindUserFrame(const SnapshotList& list, const QString& text); // types "F", "S", "X"
int FindVideoMark(const SnapshotList& list, const QString& text); // type "M"
int CountUserFrames(const SnapshotList& list, const QString& text);
// videomarksPath + FileName for "M", snapshotsPath + FileName otherwise. Index -1 shows
// "idx=-1 in GetSnapShotFullFilename" and gives an empty text.
QString GetSnapShotFullFilename(const SnapshotList& list, int index, const QString& snapshotsPath,
                                const QString& videomarksPath);
QString FullFileNameOfUserFrame(const SnapshotList& list, const QString& text, const QString& snapshotsPath,
                                const QString& videomarksPath);
QString FullFileNameOfVideoMark(const SnapshotList& list, const QString& text, const QString& snapshotsPath,
                                const QString& videomarksPath);

// Display lines of user frames ("F", "S", "X") and video marks ("M"), in list order:
// short form Position + " " + Comments + " --- " + FileName, long form Position + " --- " +
// Comments + " --- " + FileName. A record without a position gets the one read from its
// name followed by "~" (in memory; "auto" counts as none).
QStringList BuildUserFrameLines(const SnapshotList& list, const QString& prefix, const QString& searchText,
                                bool shortForm);
QStringList BuildVideoMarkLines(const SnapshotList& list, const QString& prefix, const QString& searchText,
                                bool shortForm);
QString ListLineFileName(const QString& line);
QString ListLinePosition(const QString& line);
// Multi-line hint: the record's comment, the position as "hh:mm:ss", the file name.
QString UserFrameHint(const SnapshotList& list, const QString& text, int index = -1);
QString VideoMarkHint(const SnapshotList& list, const QString& text, int index = -1);

} // namespace FrameFiles
