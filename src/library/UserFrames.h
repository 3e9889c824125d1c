#pragma once

#include <functional>
#include <vector>

#include <QChar>
#include <QString>
#include <QStringList>

class Library;
class LibraryDatabase;
struct TSnapshotsRecord;

// The user's own frames: snapshots ("S"), favourites ("F"), video marks ("M") and comments on
// frames that had no record ("X"). Each is a PNG in a flat user-frame folder plus a
// video_snapshots row and a record in Library::snapshotsAr(); this class creates, comments and
// deletes them for the player, the frame menu, the lists and the CLI alike.
//
// Invariants kept here:
// - a record (row and in-memory record) is added only after its image is complete on disk;
//   a failed grab, write or copy leaves neither a new file nor a row, and says why;
// - an image name is always one path component inside its folder (no "/", not "." or "..",
//   no NUL), whatever the video's name holds;
// - names compare exactly (case-sensitive) in memory and in SQL; a delete removes exactly the
//   rows of that name and type, and empties the FileName of the matching records (records are
//   never removed from the list: indexes into it stay valid).
//
// Window thread (or the CLI's one thread) only, like the Library; the image writer of a
// Plan may run on a worker between PlanSnapshot/PlanVideoMark and Commit.
class UserFrameStore {
public:
    // Folders end in "/".
    UserFrameStore(Library& library, LibraryDatabase& db, QString snapshotsPath, QString videomarksPath);

    Library& library() const { return library_; }
    LibraryDatabase& database() const { return db_; }
    QString snapshotsPath() const { return snapshotsPath_; }
    QString videomarksPath() const { return videomarksPath_; }
    // The folders once start-up has fixed them (or the frames root changed).
    void setFolders(const QString& snapshotsPath, const QString& videomarksPath);

    // The outcome of a command. ok = false: nothing changed, message says why (the texts the
    // window shows as they stand). ok = true: message, when not empty, is an information the
    // window shows (e.g. "Creating frame in favorites list").
    struct Outcome {
        bool ok = false;
        QString message;
        int index = -1; // the record made or changed, in snapshotsAr()
        QString path;   // its image
    };

    // Called after every change of the records (any type), with the type letters touched.
    using Listener = std::function<void(const QString& types)>;
    void addListener(Listener listener) { listeners_.push_back(std::move(listener)); }

    // --- names -----------------------------------------------------------------------------
    // The name of a snapshot or mark of video (path or name) at position (100-ns units):
    // its file-name part + FrameSuffix(0, position). Empty when that is not one path
    // component (e.g. an empty video name).
    static QString FrameNameFor(const QString& video, qint64 position);
    // A position held in seconds as 100-ns units, to the nearest unit (83.04 s -> 830,400,000;
    // 8.04 s -> 80,400,000, never 80,399,999 through the binary fraction).
    static qint64 PositionUnits(double seconds);
    // Non-empty, not "." or "..", without "/" or NUL.
    static bool IsSingleComponent(const QString& name);

    // --- snapshots and marks ---------------------------------------------------------------
    // Writes the picture to path (complete, under its final name) or fails with *error.
    using ImageWriter = std::function<bool(const QString& path, QString* error)>;
    struct Plan {
        QChar type;
        QString name;
        QString path; // folder + name
        QString positionText;
        QString comment;
    };
    // Checks and names a snapshot of video at position: the folder exists (created), the name
    // is free of S, F and X records. ok = false with the message when refused.
    Outcome PlanSnapshot(const QString& video, qint64 position, Plan* plan);
    // The same for a video mark (name free of M records), with the position text the user
    // typed and the comment.
    Outcome PlanVideoMark(const QString& video, qint64 position, const QString& positionText,
                          const QString& comment, Plan* plan);
    // After the image of a plan is written (writeOk) or failed (writeError): adds the row and
    // the record, or, when the write failed or the name was taken meanwhile or the row cannot
    // be written, removes the file the plan wrote and reports why.
    Outcome Commit(const Plan& plan, bool writeOk, const QString& writeError);
    // Plan, write and commit in one go (CLI, tests).
    Outcome TakeSnapshot(const QString& video, qint64 position, const ImageWriter& write);
    Outcome AddVideoMark(const QString& video, qint64 position, const QString& positionText,
                         const QString& comment, const ImageWriter& write);

    // --- frame menu --------------------------------------------------------------------------
    // "Add to favorites": copies the frame into the snapshots folder and adds an "F" record.
    Outcome AddFavorite(const QString& framePath);

    // The four kinds in panel order: S, F, M, X.
    static constexpr int kKinds = 4;
    static QChar KindLetter(int kind) { return QStringLiteral("SFMX").at(kind); }
    static int KindOf(QChar type) { return int(QStringLiteral("SFMX").indexOf(type)); }

    // What the delete panel and the comment panel offer for a frame.
    struct Panel {
        bool enabled[kKinds] = {false, false, false, false};
        QString comment[kKinds];
        // "Unknown frame type: " + letter, one per record of another type.
        QStringList unknownTypes;
        // The comment panel's pre-selected kind: the first enabled in S, F, M, X; -1 none.
        int checked = -1;
        // CountUserFrames (S, F and X records of the name).
        int instances = 0;
    };
    // Delete panel: a kind is enabled when a record of it matches the frame's file name.
    Panel DeletePanel(const QString& frame) const;
    // Comment panel: as the delete panel, but "frame comment" (X) is enabled exactly when
    // neither S nor F is.
    Panel CommentPanel(const QString& frame) const;
    // The comment panel's "Multiple instances of frame NAME found", or empty.
    QString MultipleInstancesText(const QString& frame) const;

    // "Delete": removes the rows and records of the frame's name whose type is in types.
    // No type: "Select the frame you want to delete". The image files stay on disk.
    Outcome DeleteFrame(const QString& frame, const QString& types);
    // The comment panel's "OK": sets the comment of the last record of the frame's name of
    // that type; without one, copies the frame into the snapshots folder (unless a file of
    // that name is there) and adds an "X" record ("Creating frame in favorites list").
    Outcome SetComment(const QString& framePath, QChar type, const QString& comment);

    // --- lists -------------------------------------------------------------------------------
    // The first record whose type is in types and whose FileName is exactly name (no display
    // line parsing: a name may itself hold " --- "); -1 when none.
    int FindExact(const QString& name, const QString& types) const;
    // The records a list shows, in list order: types, a search text matched against name and
    // comment, as FrameFiles::BuildUserFrameLines filters them (a record without a position gets
    // the one read from its name + "~", in memory). Kept beside the lines, so a row maps to
    // its record without reading the line back.
    std::vector<int> ListRecords(const QString& types, const QString& searchText) const;
    // The short display line of a record: Position + " " + Comments + " --- " + FileName.
    QString ListLine(int index) const;

    // The lists' Delete key: the rows of that record's name and type.
    Outcome DeleteRecord(int index);
    // The comment strip's "update" and the marks' "Update": the record's comment.
    Outcome UpdateComment(int index, const QString& comment);

private:
    Outcome planFrame(QChar type, const QString& video, qint64 position, Plan* plan);
    bool ensureFolder(const QString& folder, Outcome* out) const;
    bool writable(Outcome* out) const;
    // Inserts the row, then the record; false with *error when the row cannot be written.
    int insertRecord(QChar type, const QString& name, const QString& position, const QString& comment,
                     QString* error);
    bool deleteRows(const QString& name, QChar type, QString* error);
    void changed(const QString& types) const;

    Library& library_;
    LibraryDatabase& db_;
    QString snapshotsPath_;
    QString videomarksPath_;
    std::vector<Listener> listeners_;
};
