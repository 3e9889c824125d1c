#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include "library/Records.h"

Q_DECLARE_LOGGING_CATEGORY(lcLibrary)

class QSqlQuery;

// Outcome of an operation that may find no row to change.
enum class DbResult {
    Ok,       // done
    NotFound, // no matching row: nothing changed, *message holds the text to show
    Failed    // database error: *message holds the engine's message
};

// One connection to the library database "Lumivault.db" and the data-access operations on it.
//
// Qt SQL connections belong to the thread that opened them: create one LibraryDatabase per
// thread (each gets its own connection name) and use it only there. Every value travels as a
// bound parameter. Operations return false / DbResult::Failed on a database error and put the
// engine's message into *error; they never show anything themselves.
//
// Text comparisons on file names, snapshot names and snapshot types fold ASCII letter case
// (COLLATE NOCASE); folders and checksums compare exactly.
class LibraryDatabase {
public:
    // "Lumivault.db"
    static QString FileName();
    // The database file inside a settings folder (which ends in "/").
    static QString PathIn(const QString& settingsFolder);

    // Creates a missing database: the schema is written into a temporary file of this caller's
    // own in one transaction, synced, and the file then gets the database's name by a rename
    // that never replaces (renameat2 RENAME_NOREPLACE, else a hard link), so an interrupted
    // first start leaves nothing half-made and any number of concurrent starters agree on one
    // whole file: the first one in wins, the others discard theirs and use it. An existing
    // file is left alone. Temporary databases a killed creator left (its own naming, a minute
    // old) are removed first. On failure *error holds "Could not install resource. " followed
    // by the reason.
    static bool CreateIfMissing(const QString& filePath, QString* error = nullptr);

    // Maximum length of error_msg; longer messages are cut on write.
    static constexpr int kErrorMsgMaxLength = 200;

    // connectionName: a unique name for the Qt SQL connection; empty makes one up.
    explicit LibraryDatabase(const QString& filePath, const QString& connectionName = QString());
    ~LibraryDatabase();
    LibraryDatabase(const LibraryDatabase&) = delete;
    LibraryDatabase& operator=(const LibraryDatabase&) = delete;

    QString filePath() const { return filePath_; }
    QString connectionName() const { return connectionName_; }

    // Opens the connection (never creates the file). WAL journal (set only on a file that
    // has SQLite's header: on an empty file it would write one and make a database without
    // tables), 10 s busy timeout.
    bool Open(QString* error = nullptr);
    bool isOpen() const;
    void Close();

    // The start-up checks. Returns 0 when both pass, 101 when the file is missing, empty or
    // not a database (its schema cannot be read), 102 when table video_files cannot be read.
    // *message gets "Could not initialize database (code#101). Program will now exit" (or 102).
    int CheckDatabase(QString* message = nullptr);

    // Adds the error columns of video_files when they are missing (found from the table's
    // column list). Idempotent. Any error other than a missing column is passed on.
    bool UpgradeSchema(QString* error = nullptr);

    // --- libraries that could not be loaded --------------------------------------------
    // A library that could not be loaded is never written, whoever writes: after
    // RefuseWrites(filePath) every connection of this process to that file refuses every
    // statement but a SELECT (the operations below fail with ReadOnlyText() as their message)
    // and is switched to SQLite's query_only, so that a query made on connection() cannot
    // write either. Kept until the process ends.
    static void RefuseWrites(const QString& filePath);
    static bool WritesRefusedFor(const QString& filePath);
    bool WritesRefused() const { return WritesRefusedFor(filePath_); }
    static QString ReadOnlyText();

    // --- user frames -------------------------------------------------------------------
    // Appends a video_snapshots row; date_added is now. *id gets the new row's ID.
    bool InsertSnapshotRecord(QChar type, const QString& fileName, const QString& position, int rating,
                              const QString& comments, qint64* id = nullptr, QString* error = nullptr);
    // Sets the comment of the first snapshot/favourite/comment row ("X", "F" or "S") of that
    // image name. NotFound: "Could not find snapshot: " + name.
    DbResult UpdateSnapshotComment(const QString& fileName, const QString& comment,
                                   QString* message = nullptr);
    // As above for the first video mark ("M") row.
    DbResult UpdateVideoMarkComment(const QString& fileName, const QString& comment,
                                    QString* message = nullptr);
    // Rows of video_snapshots whose filename is the file-name part of name (any letter case).
    bool CountSnapshotRecords(const QString& name, int* count, QString* error = nullptr);
    bool DeleteSnapshotRecords(const QString& name, QString* error = nullptr);
    // Clears the position "auto" of every row (done after the library load).
    bool ClearAutoPositions(QString* error = nullptr);

    // --- crash guards and status of video files ----------------------------------------
    // *marked = cannot_open of the first row with that file name; false when there is no row.
    bool GetCannotOpen(const QString& fileName, bool* marked, QString* error = nullptr);
    // These three change every row with that file name, in any folder. They commit at once,
    // so a mark is on disk before the risky step it guards.
    bool SetLocked(const QString& fileName, bool value, QString* error = nullptr);
    bool SetCannotOpen(const QString& fileName, bool value, QString* error = nullptr);
    bool SetProcessed(const QString& fileName, bool value, QString* error = nullptr);
    // Sets error_msg (cut to 200 characters) and error_dt = now on the row of that file in
    // that folder only (folder with its trailing "/", compared exactly).
    bool SetFileError(const QString& message, const QString& fileName, const QString& folder,
                      QString* error = nullptr);
    // Every video_files row ordered by file name.
    bool LoadFilesWithErrorStatus(QList<TFileWithErrorStatus>* out, QString* error = nullptr);

    // --- videos ------------------------------------------------------------------------
    // Writes the details of the first video_details row with the entry's checksum.
    // NotFound: "Video not found in database".
    DbResult UpdateVideoDetails(const TVideoEntry& entry, QString* message = nullptr);
    // Sets keywords on every video_details row of each checksum, all in one transaction: either
    // every write is committed or none (a failed statement or commit rolls the whole batch
    // back and returns false with the engine's message). found[i] tells whether writes[i]
    // matched a row; a checksum without a row is no error here (nothing is written for it).
    struct KeywordsWrite {
        QByteArray checksum;
        QString keywords;
    };
    bool UpdateKeywords(const QList<KeywordsWrite>& writes, QList<bool>* found = nullptr,
                        QString* error = nullptr);
    // Appends a video_details row with CheckSum and Title (used when a file's checksum has
    // no video yet).
    bool InsertVideoDetails(const QByteArray& checksum, const QString& title, QString* error = nullptr);

    // --- video files (for the merge and the file operations) ---------------------------
    // Appends a video_files row from the record (Processed, Locked, cannot_open false).
    bool InsertVideoFile(const TVideoFile& file, qint64* id = nullptr, QString* error = nullptr);

    // --- general -----------------------------------------------------------------------
    // Runs a statement with bound parameters ("?" placeholders, in order) and returns the
    // first column of the first row as an integer (0 when there is no row).
    bool QueryInteger(const QString& statement, const QVariantList& args, qint64* value,
                      QString* error = nullptr);
    // Runs a statement without result rows, with bound parameters. *rowsAffected optional.
    bool Exec(const QString& statement, const QVariantList& args = {}, int* rowsAffected = nullptr,
              QString* error = nullptr);
    // Prepares a statement with bound parameters and runs it; the query is positioned
    // before the first row. For callers that walk rows themselves.
    bool Select(QSqlQuery& query, const QString& statement, const QVariantList& args = {},
                QString* error = nullptr);

    // The connection itself, for transactions (transaction()/commit()) and own queries.
    QSqlDatabase connection() const;

private:
    // False (with ReadOnlyText()) for a statement that is not a SELECT on a refused file.
    bool allowed(const QString& statement, QString* error) const;
    bool setFlag(const char* column, const QString& fileName, bool value, QString* error);
    DbResult updateFirstSnapshotComment(const QString& statement, const QString& fileName,
                                        const QString& comment, QString* message);

    QString filePath_;
    QString connectionName_;
    // The refusal count last applied to the open connection (-1: not yet).
    mutable int refusalsSeen_ = -1;
};
