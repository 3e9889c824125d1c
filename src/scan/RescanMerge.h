#pragma once

#include <atomic>
#include <functional>

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include "scan/FolderScanner.h"
#include "scan/LibraryPath.h"
#include "scan/UserDecider.h"

class AppContext;
class Library;
class LibraryDatabase;
class ScanProgress;
struct TVideoFile;

// One row of the new-files list (`lvMaintenanceNew`): a file the rescan added.
struct NewFileRow {
    QString FileName;
    QString Path;
    qint64 Size = 0;
    double DateM = 0;
    QByteArray CheckSumK;
};

// One row of the renamed-files list (`lvMaintenanceRenamed`): a record whose file is gone and
// whose content was found under another name.
struct RenamedFileRow {
    QString PreviousFilename;
    QString NewFilename;
    TVideoFile* Record = nullptr; // the record of the previous name
};

// How a rescan ended.
enum class RescanOutcome {
    Completed,         // every step ran
    Refused,           // the library was not loaded: nothing may be written over it
    Cancelled,         // cancelled: during the scan nothing was merged; during the merge what
                       // was merged before the cancel stays, committed and linked
    ConflictsRenamed,  // conflicting names were made unique; the next rescan adds them
    ChecksumsRepaired, // checksums contradicted sizes and were repaired; the program ends
    Failed             // a database or file-system error ended it (what was done stays)
};

// What a rescan did: the two lists, the run flags, and every text it told, in order.
struct RescanReport {
    RescanOutcome outcome = RescanOutcome::Completed;
    QList<NewFileRow> lvMaintenanceNew;
    QList<RenamedFileRow> lvMaintenanceRenamed;
    QStringList nameConflicts; // full paths
    QStringList unreadable;    // full paths of found files that gave no checksum (skipped)
    QStringList changedInPlace; // full paths of known files whose size or content changed
    QStringList timesNotSet;   // full paths whose last-write time could not be set
    QStringList told;
    bool changed = false;
    bool inserted = false;
    bool sizeConflict = false;
    bool terminateRequested = false;
    int duplicatesDeleted = 0;
    int checksumsComputed = 0;
    QString error;
};

Q_DECLARE_METATYPE(RescanReport)

// The parts a rescan calls outside itself; every member but decider is optional.
struct RescanHooks {
    // Questions and messages. Required.
    UserDecider* decider = nullptr;
    // The wait panel's text for the current step ("Processing file 3 of 10"); called on the
    // rescan's thread, at most every few hundred files.
    std::function<void(const QString& text)> progress;
    // The folder scan's step and folder ("Scanning folder", the folder entered) while
    // ScanAndRescan walks the library paths; may be null.
    ScanProgress* scanProgress = nullptr;
    // Applies one accepted rename (old name -> new name) to the library. Unset: the rename
    // is applied by FileOperations::ApplyRenameToLibrary with the same decider.
    std::function<void(const RenamedFileRow& row)> applyRename;
    // The cancel flag of the scan (flagCancelPressed).
    const std::atomic_bool* cancel = nullptr;
    // Threads for the checksums of new files; 0 takes the global thread pool.
    int checksumThreads = 0;
};

// Brings the library up to date with the disk: compares the files a library scan found with
// the file records, records moved files, adds new ones, lists renamed ones, corrects times,
// repairs checksums that contradict sizes, aligns the times of copies and deletes duplicate
// rows. Every change that is not plainly safe is asked through the decider first.
//
// Look-ups go through hash maps built once per run (no search over all records per file);
// checksums are read only for found files that no record knows by name, size and folder, in
// parallel on worker threads. Database writes are batched in transactions that are committed
// before every question and on error. Runs on any one thread; db must be that thread's
// connection and nothing else may touch the library meanwhile.
class RescanMerge {
public:
    RescanMerge(Library& library, LibraryDatabase& db, AppContext& context, RescanHooks hooks);

    // Merges the found list of a library scan (step 1 done by the caller).
    RescanReport RescanLibrary(TFileTypeList found);
    // Scans the rows on the calling thread (with the progress text "Scanning library
    // paths...") and merges the result.
    RescanReport ScanAndRescan(const QList<LibraryPathRow>& rows);

    // Whether two modification times count as the same: within 2 s, or a shift of about one
    // hour (more than 3598 s and less than 3602 s). Compared in whole milliseconds.
    static bool SameFileTime(double a, double b);

    // Full paths of the library's unprocessed files that exist (processed, cannot_open and
    // locked all clear), in row order: what the generation panel gets offered.
    static QStringList UnprocessedFiles(LibraryDatabase& db, QString* error = nullptr);

    // The text of a refused rescan on a library that was not loaded.
    static QString ReadOnlyText();

private:
    class Run;

    Library& library_;
    LibraryDatabase& db_;
    AppContext& context_;
    RescanHooks hooks_;
};

// After a rescan (`miRescanLibaryPathsClick`, F5): offers the library's unprocessed files to
// the frame generation. offer receives the full paths (never called with an empty list).
// Returns the paths offered.
QStringList QueueUnprocessedFiles(LibraryDatabase& db, const std::function<void(const QStringList&)>& offer,
                                  QString* error = nullptr);
