#pragma once

#include <atomic>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "scan/LibraryScan.h"

class FormPleaseWait;
class QWidget;

// One library scan with its wait window: starts the worker, shows "Please wait" centred in
// the main window, copies the worker's texts to it every 100 ms, and reports the files found
// (an empty list when "Cancel" was pressed). The window thread is never blocked.
class ScanLibraryPathsRun : public QObject {
    Q_OBJECT
public:
    // flagCancelPressed: the main window's cancel request (cleared at start, set by
    // "Cancel"); may be null.
    ScanLibraryPathsRun(QWidget* mainWindow, QList<LibraryPathRow> rows,
                        std::atomic_bool* flagCancelPressed = nullptr, QObject* parent = nullptr);
    ~ScanLibraryPathsRun() override;

    void start();
    bool isRunning() const { return running_; }
    FormPleaseWait* waitWindow() const { return wait_; }

signals:
    // files: empty when cancelled or failed; error: why it failed, empty otherwise.
    void finished(const TFileTypeList& files, bool cancelled, const QString& error);

private:
    void poll();
    void onWorkerFinished();

    QWidget* mainWindow_;
    std::atomic_bool* flagCancelPressed_;
    std::atomic_bool ownCancel_{false};
    std::unique_ptr<LibraryScanWorker> worker_;
    QPointer<FormPleaseWait> wait_;
    QTimer timer_;
    bool running_ = false;
};
