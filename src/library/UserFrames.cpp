/*
 * Keeps the user's frames (snapshots, favourites, video marks and comment records) in step across
 * three places: the picture files in the two frame folders, the video_snapshots rows in db_, and
 * the records in the library's snapshotsAr(). A new snapshot or mark is planned first, its picture
 * is written by the caller's ImageWriter at the planned path, and Commit then adds the row and the
 * record, removing the picture if that fails. Deleting a frame removes its rows and blanks the
 * FileName of the matching records instead of removing them, so indexes into snapshotsAr() stay
 * valid, and the lookups and lists skip blank names. Every change first checks that the database
 * still accepts writes, and each successful change calls the listeners with the type letters it
 * touched.
 */
#include "library/UserFrames.h"

#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "library/FrameFiles.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "library/Records.h"
#include "util/Formats.h"
#include "util/Paths.h"
#include "util/Strings.h"

namespace {

using SnapshotListRef = const Library::SnapshotList&;

QString fileNamePart(const QString& text) {
    return Library::FileNamePart(text);
}

// The frame name a menu, panel or command hands over: the file-name part of a path, taken as
// it stands (a name may itself hold " --- ", so it is never read as a display line).
QString frameNameOf(const QString& text) {
    return fileNamePart(text);
}

} // namespace

// Both folders are stored with a trailing slash, so the code below builds a picture path as folder
// + name.
UserFrameStore::UserFrameStore(Library& library, LibraryDatabase& db, QString snapshotsPath,
                               QString videomarksPath)
    : library_(library), db_(db), snapshotsPath_(Paths::IncludeSlash(snapshotsPath)),
      videomarksPath_(Paths::IncludeSlash(videomarksPath)) {}

// Only later plans see the new folders; a Plan already made keeps the full path it was given.
void UserFrameStore::setFolders(const QString& snapshotsPath, const QString& videomarksPath) {
    snapshotsPath_ = Paths::IncludeSlash(snapshotsPath);
    videomarksPath_ = Paths::IncludeSlash(videomarksPath);
}

// ---- names ------------------------------------------------------------------------------------

bool UserFrameStore::IsSingleComponent(const QString& name) {
    // A name that passes is used as one path part after a folder: it is not empty, not "." or
    // "..", and holds no '/' or NUL.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(u'/') && !name.contains(QChar(0));
}

// An empty result means there is no usable name, and planFrame reports it as such; for example, a
// video text that ends in "/" has an empty file-name part.
QString UserFrameStore::FrameNameFor(const QString& video, qint64 position) {
    const QString videoName = fileNamePart(video);
    if (videoName.isEmpty() || videoName.contains(QChar(0))) return QString();
    const QString name = videoName + FrameFiles::FrameSuffix(0, position);
    return IsSingleComponent(name) ? name : QString();
}

// NaN, the infinities, zero and negative times all give 0 (for example -1.5 gives 0); any other
// value is converted by Formats::SecondsToTicks.
qint64 UserFrameStore::PositionUnits(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    return Formats::SecondsToTicks(seconds);
}

// ---- helpers ----------------------------------------------------------------------------------

bool UserFrameStore::ensureFolder(const QString& folder, Outcome* out) const {
    // The result of mkpath is ignored; the isDir test decides, so a folder that already exists
    // also passes.
    QDir().mkpath(folder);
    if (QFileInfo(folder).isDir()) return true;
    out->message = QStringLiteral("Could not create directory: ") + folder;
    return false;
}

bool UserFrameStore::writable(Outcome* out) const {
    // After a failed load the database refuses writes, and each method that changes frames stops
    // here, before it touches a file or a row.
    if (!db_.WritesRefused()) return true;
    out->message = LibraryDatabase::ReadOnlyText();
    return false;
}

int UserFrameStore::insertRecord(QChar type, const QString& name, const QString& position,
                                 const QString& comment, QString* error) {
    // The row is inserted first and the record is made only after that succeeds, so a failed
    // insert leaves the library unchanged; -1 means no row was inserted. The index returned is the
    // last slot of snapshotsAr().
    if (!db_.InsertSnapshotRecord(type, name, position, 0, comment, nullptr, error)) return -1;
    TSnapshotsRecord* rec = library_.NewSnapshotRecord();
    rec->SnapshotType = type;
    rec->FileName = name;
    rec->Position = position;
    rec->Comments = comment;
    return int(library_.snapshotsAr().size()) - 1;
}

bool UserFrameStore::deleteRows(const QString& name, QChar type, QString* error) {
    // The columns fold letter case; names and types that differ in case are other frames.
    return db_.Exec(QStringLiteral("DELETE FROM video_snapshots WHERE filename = ? COLLATE BINARY"
                                   " AND type = ? COLLATE BINARY"),
                    {name, QString(type)}, nullptr, error);
}

// The listeners are called in order, each with the letters of the changed types, for example "S"
// or "FX".
void UserFrameStore::changed(const QString& types) const {
    for (const Listener& l : listeners_)
        l(types);
}

// ---- snapshots and marks ----------------------------------------------------------------------

UserFrameStore::Outcome UserFrameStore::planFrame(QChar type, const QString& video, qint64 position,
                                                  Plan* plan) {
    // The checks run in this order: writable, folder, name, duplicate; plan is filled only when
    // every check passes.
    Outcome out;
    if (!writable(&out)) return out;
    const bool mark = type == u'M';
    const QString folder = mark ? videomarksPath_ : snapshotsPath_;
    if (!ensureFolder(folder, &out)) return out;
    const QString name = FrameNameFor(video, position);
    if (name.isEmpty()) {
        out.message = QStringLiteral("Not a video file name: ") + video;
        return out;
    }
    // Snapshots, favourites and comment records all keep their pictures in snapshotsPath_, so a
    // snapshot clashes with any of F, S or X of the same name; a mark only clashes with another
    // mark.
    if (FindExact(name, mark ? QStringLiteral("M") : QStringLiteral("FSX")) >= 0) {
        out.message = mark ? QStringLiteral("A video mark at this position already exists")
                           : QStringLiteral("A snapshot at this position already exists");
        return out;
    }
    plan->type = type;
    plan->name = name;
    plan->path = folder + name;
    out.ok = true;
    out.path = plan->path;
    return out;
}

UserFrameStore::Outcome UserFrameStore::PlanSnapshot(const QString& video, qint64 position, Plan* plan) {
    return planFrame(u'S', video, position, plan);
}

UserFrameStore::Outcome UserFrameStore::PlanVideoMark(const QString& video, qint64 position,
                                                      const QString& positionText, const QString& comment,
                                                      Plan* plan) {
    Outcome out = planFrame(u'M', video, position, plan);
    if (out.ok) {
        plan->positionText = positionText;
        plan->comment = comment;
    }
    return out;
}

// writeOk and writeError are the ImageWriter's results for plan.path; the plan's checks are not
// repeated here except the duplicate test.
UserFrameStore::Outcome UserFrameStore::Commit(const Plan& plan, bool writeOk, const QString& writeError) {
    Outcome out;
    out.path = plan.path;
    auto dropFile = [&] {
        if (!plan.path.isEmpty()) QFile::remove(plan.path);
    };
    if (!writeOk) {
        // A writer that failed half-way must not leave a picture the records do not know.
        dropFile();
        out.message = QStringLiteral("Could not save the picture: ") + writeError;
        return out;
    }
    const bool mark = plan.type == u'M';
    // The duplicate test is repeated because another frame of the same name may have been
    // committed while the picture was being written.
    if (FindExact(plan.name, mark ? QStringLiteral("M") : QStringLiteral("FSX")) >= 0) {
        out.message = mark ? QStringLiteral("A video mark at this position already exists")
                           : QStringLiteral("A snapshot at this position already exists");
        return out; // the picture of the same name belongs to the record that won
    }
    QString error;
    // The picture is removed when the row cannot be added, so no file is left that has no record.
    const int index = insertRecord(plan.type, plan.name, plan.positionText, plan.comment, &error);
    if (index < 0) {
        dropFile();
        out.message = QStringLiteral("Could not add the frame to the library: ") + error;
        return out;
    }
    out.ok = true;
    out.index = index;
    changed(QString(plan.type));
    return out;
}

// Plan, write and commit in one call; write receives plan.path and fills error when it returns
// false.
UserFrameStore::Outcome UserFrameStore::TakeSnapshot(const QString& video, qint64 position,
                                                     const ImageWriter& write) {
    Plan plan;
    Outcome out = PlanSnapshot(video, position, &plan);
    if (!out.ok) return out;
    QString error;
    const bool ok = write(plan.path, &error);
    return Commit(plan, ok, error);
}

UserFrameStore::Outcome UserFrameStore::AddVideoMark(const QString& video, qint64 position,
                                                     const QString& positionText, const QString& comment,
                                                     const ImageWriter& write) {
    Plan plan;
    Outcome out = PlanVideoMark(video, position, positionText, comment, &plan);
    if (!out.ok) return out;
    QString error;
    const bool ok = write(plan.path, &error);
    return Commit(plan, ok, error);
}

// ---- frame menu -------------------------------------------------------------------------------

UserFrameStore::Outcome UserFrameStore::AddFavorite(const QString& framePath) {
    // Unlike planFrame, this checks the name and the duplicates before it checks that writes are
    // allowed.
    Outcome out;
    const QString name = fileNamePart(framePath);
    if (!IsSingleComponent(name)) {
        out.message = QStringLiteral("Not a frame file: ") + framePath;
        return out;
    }
    if (FindExact(name, QStringLiteral("FSX")) >= 0) {
        out.message = QStringLiteral("Frame ") + name + QStringLiteral(" already in favorites list");
        return out;
    }
    if (!writable(&out) || !ensureFolder(snapshotsPath_, &out)) return out;
    const QString target = snapshotsPath_ + name;
    out.path = target;
    if (!QFileInfo(framePath).isFile()) {
        out.message = QStringLiteral("Source frame: ") + framePath + QStringLiteral(" does not exist");
        return out;
    }
    const bool existed = QFileInfo::exists(target);
    // The copy is skipped when the source already is the target, that is, a frame already in the
    // snapshots folder.
    if (QFileInfo(framePath).absoluteFilePath() != QFileInfo(target).absoluteFilePath() &&
        !Paths::CopyFileEnsure(framePath, target)) {
        out.message = QStringLiteral("Could not copy frame: ") + framePath;
        return out;
    }
    QString error;
    out.index = insertRecord(u'F', name, QString(), QString(), &error);
    if (out.index < 0) {
        // A target that existed before this call is kept, so a picture already on disk is not lost
        // when the insert fails.
        if (!existed) QFile::remove(target);
        out.message = QStringLiteral("Could not add the frame to the library: ") + error;
        return out;
    }
    out.ok = true;
    changed(QStringLiteral("F"));
    return out;
}

// Every record with the frame's name enables its kind and supplies that kind's comment; a type
// that KindOf does not map adds a message instead. instances counts only F, S and X records of the
// name, and the first enabled kind is the one checked.
UserFrameStore::Panel UserFrameStore::DeletePanel(const QString& frame) const {
    Panel panel;
    const QString name = frameNameOf(frame);
    for (const auto& rec : library_.snapshotsAr()) {
        if (!rec || name.isEmpty() || rec->FileName != name) continue;
        const int kind = KindOf(rec->SnapshotType);
        if (kind < 0) {
            panel.unknownTypes << QStringLiteral("Unknown frame type: ") + rec->SnapshotType;
            continue;
        }
        panel.enabled[kind] = true;
        panel.comment[kind] = rec->Comments;
    }
    for (const auto& rec : library_.snapshotsAr())
        if (rec && !name.isEmpty() && rec->FileName == name && QStringLiteral("FSX").contains(rec->SnapshotType))
            ++panel.instances;
    for (int k = 0; k < kKinds && panel.checked < 0; ++k)
        if (panel.enabled[k]) panel.checked = k;
    return panel;
}

UserFrameStore::Panel UserFrameStore::CommentPanel(const QString& frame) const {
    Panel panel = DeletePanel(frame);
    // Kind 3 is offered only when neither kind 0 nor kind 1 has a record for the name; the checked
    // kind is then chosen again from the new set.
    panel.enabled[3] = !panel.enabled[0] && !panel.enabled[1];
    panel.checked = -1;
    for (int k = 0; k < kKinds && panel.checked < 0; ++k)
        if (panel.enabled[k]) panel.checked = k;
    return panel;
}

QString UserFrameStore::MultipleInstancesText(const QString& frame) const {
    const QString name = frameNameOf(frame);
    // Returns empty for one instance or none, so a caller shows the text only when it is not
    // empty.
    if (DeletePanel(frame).instances <= 1) return QString();
    return QStringLiteral("Multiple instances of frame ") + name + QStringLiteral(" found");
}

// types is filtered to known kinds without repeats, so "SS" becomes "S"; any kind not deleted
// because of an error stays as it was.
UserFrameStore::Outcome UserFrameStore::DeleteFrame(const QString& frame, const QString& types) {
    Outcome out;
    const QString name = frameNameOf(frame);
    QString wanted;
    for (QChar t : types)
        if (KindOf(t) >= 0 && !wanted.contains(t)) wanted += t;
    if (wanted.isEmpty()) {
        out.message = QStringLiteral("Select the frame you want to delete");
        return out;
    }
    // A refused write keeps the read-only message; only an empty frame name gets the selection
    // prompt.
    if (name.isEmpty() || !writable(&out)) {
        if (out.message.isEmpty()) out.message = QStringLiteral("Select the frame you want to delete");
        return out;
    }
    // Each type is deleted in the database first; only after that are the records of that type and
    // name blanked in memory.
    for (QChar t : wanted) {
        QString error;
        if (!deleteRows(name, t, &error)) {
            out.message = QStringLiteral("Could not delete the frame: ") + error;
            changed(wanted); // the types deleted before this one are gone
            return out;
        }
        for (const auto& rec : library_.snapshotsAr())
            if (rec && rec->SnapshotType == t && rec->FileName == name) rec->FileName.clear();
    }
    out.ok = true;
    changed(wanted);
    return out;
}

// The checks run in this order: comment text, type, name, writable; a comment made only of spaces
// counts as empty.
UserFrameStore::Outcome UserFrameStore::SetComment(const QString& framePath, QChar type, const QString& comment) {
    Outcome out;
    const QString name = frameNameOf(framePath);
    if (comment.trimmed().isEmpty()) {
        out.message = QStringLiteral("Please type a comment");
        return out;
    }
    if (KindOf(type) < 0) {
        out.message = QStringLiteral("Please select a frame type");
        return out;
    }
    if (!IsSingleComponent(name)) {
        out.message = QStringLiteral("Not a frame file: ") + framePath;
        return out;
    }
    if (!writable(&out)) return out;
    const SnapshotListRef list = library_.snapshotsAr();
    int found = -1;
    // The loop does not stop at a match, so the last matching record is the one updated.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] && list[i]->SnapshotType == type && list[i]->FileName == name) found = int(i);
    if (found >= 0) return UpdateComment(found, comment);

    // A frame without a record of that type gets a comment record ("X") and its own copy.
    if (!ensureFolder(snapshotsPath_, &out)) return out;
    const QString target = snapshotsPath_ + name;
    out.path = target;
    bool copied = false;
    // A picture already at the target is reused, and copied records whether this call made the
    // file, so only a file made here is removed when the insert fails.
    if (!QFileInfo::exists(target)) {
        if (!QFileInfo(framePath).isFile()) {
            out.message = QStringLiteral("Source frame: ") + framePath + QStringLiteral(" does not exist");
            return out;
        }
        if (!Paths::CopyFileEnsure(framePath, target)) {
            out.message = QStringLiteral("Could not copy frame: ") + framePath;
            return out;
        }
        copied = true;
    }
    QString error;
    out.index = insertRecord(u'X', name, QString(), comment, &error);
    if (out.index < 0) {
        if (copied) QFile::remove(target);
        out.message = QStringLiteral("Could not add the frame to the library: ") + error;
        return out;
    }
    out.ok = true;
    // The message is set on success as well, to tell the user that a new record was created.
    out.message = QStringLiteral("Creating frame in favorites list");
    changed(QStringLiteral("X"));
    return out;
}

// ---- lists ------------------------------------------------------------------------------------

int UserFrameStore::FindExact(const QString& name, const QString& types) const {
    // Returns the first match, or -1; an empty name never matches, so blanked records are never
    // found.
    const SnapshotListRef list = library_.snapshotsAr();
    if (name.isEmpty()) return -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] && types.contains(list[i]->SnapshotType) && list[i]->FileName == name) return int(i);
    return -1;
}

std::vector<int> UserFrameStore::ListRecords(const QString& types, const QString& searchText) const {
    // The search words are lowercased (ASCII only) and split on spaces as Strings::SplitQuoted
    // does, then matched against the file name and comments joined by a space.
    const QStringList words = Strings::SplitQuoted(Strings::LowerAscii(searchText), u' ');
    std::vector<int> out;
    const SnapshotListRef list = library_.snapshotsAr();
    for (size_t i = 0; i < list.size(); ++i) {
        TSnapshotsRecord* rec = list[i].get();
        if (!rec || !types.contains(rec->SnapshotType) || Strings::TrimText(rec->FileName).isEmpty()) continue;
        if (!searchText.isEmpty() && !Strings::MatchSearchWords(words, rec->FileName + u' ' + rec->Comments))
            continue;
        // Only the in-memory record is changed: "auto" is cleared, and an empty position is filled
        // from the file name with '~' appended, which sets it apart from a position the user
        // entered.
        if (rec->Position == QLatin1String("auto")) rec->Position.clear();
        if (rec->Position.isEmpty()) rec->Position = FrameFiles::FramePositionHms(rec->FileName) + u'~';
        out.push_back(int(i));
    }
    return out;
}

QString UserFrameStore::ListLine(int index) const {
    const SnapshotListRef list = library_.snapshotsAr();
    if (index < 0 || index >= int(list.size()) || !list[size_t(index)]) return QString();
    const TSnapshotsRecord& rec = *list[size_t(index)];
    // For example, position "00:01:05~", comment "intro" and file "a.jpg" give "00:01:05~ intro
    // --- a.jpg".
    return rec.Position + u' ' + rec.Comments + QStringLiteral(" --- ") + rec.FileName;
}

UserFrameStore::Outcome UserFrameStore::DeleteRecord(int index) {
    Outcome out;
    const SnapshotListRef list = library_.snapshotsAr();
    if (index < 0 || index >= int(list.size()) || !list[size_t(index)] ||
        list[size_t(index)]->FileName.trimmed().isEmpty()) {
        out.message = QStringLiteral("invalid snapshot idx");
        return out;
    }
    const TSnapshotsRecord& rec = *list[size_t(index)];
    // This deletes every record with this name and type, not only the one at index.
    return DeleteFrame(rec.FileName, QString(rec.SnapshotType));
}

UserFrameStore::Outcome UserFrameStore::UpdateComment(int index, const QString& comment) {
    Outcome out;
    const SnapshotListRef list = library_.snapshotsAr();
    if (index < 0 || index >= int(list.size()) || !list[size_t(index)] ||
        list[size_t(index)]->FileName.isEmpty()) {
        out.message = QStringLiteral("invalid snapshot idx");
        return out;
    }
    if (!writable(&out)) return out;
    TSnapshotsRecord& rec = *list[size_t(index)];
    int rows = 0;
    QString error;
    // The statement updates every row with this name and type, compared byte for byte; rows == 0
    // means the record has no row in the database.
    if (!db_.Exec(QStringLiteral("UPDATE video_snapshots SET comments = ? WHERE filename = ? COLLATE BINARY"
                                 " AND type = ? COLLATE BINARY"),
                  {comment, rec.FileName, QString(rec.SnapshotType)}, &rows, &error)) {
        out.message = QStringLiteral("Could not update the comment: ") + error;
        return out;
    }
    if (rows == 0) {
        out.message = QStringLiteral("Could not find snapshot: ") + rec.FileName;
        return out;
    }
    // Every in-memory record of the same name and type gets the comment too, so memory matches the
    // rows that were just updated.
    for (const auto& other : list)
        if (other && other->SnapshotType == rec.SnapshotType && other->FileName == rec.FileName)
            other->Comments = comment;
    out.ok = true;
    out.index = index;
    out.path = FrameFiles::GetSnapShotFullFilename(list, index, snapshotsPath_, videomarksPath_);
    changed(QString(rec.SnapshotType));
    return out;
}
