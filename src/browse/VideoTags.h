#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class LibraryDatabase;
struct TVideoEntry;
struct TVideoFile;

// The tags of videos: one tag per line of TVideoEntry::Keywords (CR LF between lines), kept in
// the keywords column of video_details. Two tags are the same when their trimmed texts are
// equal with the 26 ASCII letters compared without case; every function here uses that rule.
namespace VideoTags {

// The text two tags are compared by: trimmed, ASCII letters lower-cased.
QString TagKey(const QString& tag);
bool SameTag(const QString& a, const QString& b);
// Index of the first line that is the same tag, -1 when none.
int IndexOfTag(const QStringList& tags, const QString& tag);
// Removes every line that is the same tag.
void RemoveTag(QStringList& tags, const QString& tag);

// The lines of the keywords (CR, LF or CR LF between them).
QStringList TagsOf(const QString& keywords);
bool HasTag(const QString& keywords, const QString& tag);
// The keywords with the tag added: trimmed, a CR LF when not empty, then the trimmed tag.
// Unchanged when the tag is empty after trimming or already there.
QString KeywordsWithTag(const QString& keywords, const QString& tag);
// The keywords without every line that is the same tag, each remaining line followed by CR LF.
// Unchanged when the tag is not there.
QString KeywordsWithoutTag(const QString& keywords, const QString& tag);

// The tags every file's video has (first spelling met wins), sorted as the tags panel lists
// them. Files without a video are left out; no video at all gives no tags.
QStringList CommonTags(const QList<TVideoFile*>& files);

// What a tag change did.
struct ChangeReport {
    // The videos whose keywords were written (their records now hold the new keywords).
    QList<TVideoEntry*> changed;
    // Files passed over: without a video, or whose video has another checksum; videos
    // without a video_details row. One text each.
    QStringList messages;
    // Set when the database refused the batch: nothing was written and no record changed.
    QString error;
};

// Adds each tag of add, then removes each tag of remove, on the videos of the files (a video
// shared by several files once). Only videos whose keywords change are written, all in one
// transaction; the records follow only when it committed, and a video without a row keeps its
// record as it was. Returns false (report->error) when the database refused the batch.
bool ApplyChange(LibraryDatabase& db, const QList<TVideoFile*>& files, const QStringList& add,
                 const QStringList& remove, ChangeReport* report);

} // namespace VideoTags
