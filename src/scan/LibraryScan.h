#pragma once

#include <atomic>
#include <memory>

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include "scan/FolderScanner.h"
#include "scan/LibraryPath.h"

// The two texts a running library scan shows ("Scanning folder" and the folder entered,
// "Merging files: 3 of 10"), written by the worker and read by the window every 100 ms.
class ScanProgress {
public:
    void setStep(const QString& text);
    void setDetail(const QString& text);
    void set(const QString& step, const QString& detail);
    QString step() const;
    QString detail() const;

private:
    mutable QMutex mutex_;
    QString step_;
    QString detail_;
};

namespace LibraryScan {

// Rows the library scan walks: invalid rows are refused by the caller; a row whose folder
// the walk of another row with the same masks really reaches (the same real folder, or one
// below it when that row is recursive; compared as LibraryPaths::CanonicalFolder, so a folder
// reached through a link inside the other row's folder is walked on its own) is left out,
// because that row's walk finds its files already (of two identical rows the later one
// stays). Rows with other masks are always walked.
QList<LibraryPathRow> RowsToWalk(const QList<LibraryPathRow>& rows);

// The library scan: every row in order through ScanFolders (an empty include list takes the
// default video extensions), then the found files without names containing ".lock" or
// ".png" and without zero-byte files. Cancelled scans return what was found so far; the
// caller decides (the window drops it).
TFileTypeList ScanLibraryRows(const QList<LibraryPathRow>& rows,
                              const std::atomic_bool* abortRequested = nullptr,
                              ScanProgress* progress = nullptr);

// True when a library scan would refuse the rows; message: "Invalid entry in MonitorPaths".
bool HasInvalidRow(const QList<LibraryPathRow>& rows, QString* message = nullptr);

} // namespace LibraryScan

// Runs the library scan on its own thread. The owner polls progress() (or waits for
// finished()) and then takes the result; requestCancel() makes the result empty.
class LibraryScanWorker : public QObject {
    Q_OBJECT
public:
    explicit LibraryScanWorker(QList<LibraryPathRow> rows, QObject* parent = nullptr);
    // Asks a running scan to stop and waits for its thread.
    ~LibraryScanWorker() override;

    void start();
    void requestCancel();
    bool isRunning() const { return threadRunning_.load(); }
    bool cancelRequested() const { return abortRequested_.load(); }
    const ScanProgress& progress() const { return progress_; }

    // After finished(): the files found, or an empty list when cancelled or failed.
    TFileTypeList takeResult();
    // After finished(): why the scan failed; empty when it did not.
    QString errorMessage() const { return error_; }

signals:
    void finished();

private:
    void run();

    QList<LibraryPathRow> rows_;
    std::atomic_bool abortRequested_{false};
    std::atomic_bool threadRunning_{false};
    ScanProgress progress_;
    TFileTypeList result_;
    QString error_;
    std::unique_ptr<QThread> thread_;
};
