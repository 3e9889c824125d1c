#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "scan/LibraryScan.h"
#include "scan/RescanMerge.h"
#include "util/ui/FormPleaseWait.h"

class AppContext;
class Library;
class QThread;
class QWidget;

// Answers a worker thread's questions with the program's message boxes (Messages): each call
// is carried to the thread this object lives in (the window thread) and the worker waits for
// the answer there. Called on its own thread, it asks directly.
class WindowDecider : public QObject, public UserDecider {
    Q_OBJECT
public:
    explicit WindowDecider(QObject* parent = nullptr) : QObject(parent) {}
    MessageAnswer ask(const QString& text) override;
    void tell(const QString& text) override;
    // Runs fn on this object's thread and waits for it (directly when already there).
    void runHere(const std::function<void()>& fn);
};

// One rescan from the window: the scan and the merge on a worker thread with its own database
// connection, the "Please wait" window with the step's text and the folder being walked,
// questions through message boxes on the window thread (the worker waits meanwhile, so the
// window may read the library then), and at the end the refresh of the library view, the
// report, the queue of unprocessed files and, after a checksum repair, the end of the
// program. The window thread is never blocked; nothing else may change the library while the
// run is busy (the owner disables its rescan commands).
class RescanRun : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // The library view's refresh (RefilterNoDelay); runs on the window thread once at the
        // end of every run, after the worker is done with the library.
        std::function<void()> refreshView;
        // Offers the unprocessed files to the generation panel; when set, the run queues them
        // after a completed rescan (the "Rescan Library" commands, F5).
        std::function<void(const QStringList& fullPaths)> queueUnprocessed;
        // The run's step and, while the library paths are walked, the folder entered: on the
        // window thread when the run starts and every 100 ms (the window's wait panel).
        std::function<void(const QString& step, const QString& detail)> showProgress;
    };

    RescanRun(QWidget* mainWindow, Library& library, AppContext& context, QList<LibraryPathRow> rows,
              Hooks hooks, QObject* parent = nullptr);
    // Cancels a running rescan and waits for its thread.
    ~RescanRun() override;

    void start();
    bool isRunning() const { return running_; }
    // The wait window's "Cancel": stops this rescan only (its own flag, shared with no other
    // operation).
    void requestCancel() { cancel_ = true; }
    bool cancelRequested() const { return cancel_.load(); }
    FormPleaseWait* waitWindow() const { return wait_; }

signals:
    void finished(const RescanReport& report);

private:
    void poll();
    void onThreadFinished();

    QWidget* mainWindow_;
    Library& library_;
    AppContext& context_;
    QList<LibraryPathRow> rows_;
    Hooks hooks_;
    WindowDecider decider_;
    ScanProgress progress_;
    RescanReport report_;
    QStringList unprocessed_;
    QThread* thread_ = nullptr;
    QPointer<FormPleaseWait> wait_;
    QTimer timer_;
    bool running_ = false;
    std::atomic_bool cancel_{false};
};
