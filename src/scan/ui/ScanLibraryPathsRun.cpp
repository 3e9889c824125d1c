/*
 * Runs one library scan from the window thread. start() opens the wait window, then starts the
 * worker and a 100 ms timer. Each poll() tick advances the window and copies the worker's step and
 * detail into it. The worker's finished signal stops the timer, closes the window and emits the
 * files, the cancel state and the error.
 */
#include "scan/ui/ScanLibraryPathsRun.h"

#include <QWidget>

#include "util/ui/FormPleaseWait.h"

ScanLibraryPathsRun::ScanLibraryPathsRun(QWidget* mainWindow, QList<LibraryPathRow> rows,
                                         std::atomic_bool* flagCancelPressed, QObject* parent)
    : QObject(parent), mainWindow_(mainWindow),
      flagCancelPressed_(flagCancelPressed ? flagCancelPressed : &ownCancel_),
      worker_(std::make_unique<LibraryScanWorker>(std::move(rows))) {
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, &ScanLibraryPathsRun::poll);
    connect(worker_.get(), &LibraryScanWorker::finished, this, &ScanLibraryPathsRun::onWorkerFinished);
}

ScanLibraryPathsRun::~ScanLibraryPathsRun() {
    if (wait_) {
        wait_->CloseX();
        delete wait_;
    }
}

void ScanLibraryPathsRun::start() {
    if (running_) return;
    running_ = true;
    *flagCancelPressed_ = false;
    wait_ = new FormPleaseWait(mainWindow_);
    wait_->setStatus(QString(), QString());
    connect(wait_, &FormPleaseWait::cancelPressed, this, [this] { *flagCancelPressed_ = true; });
    wait_->centreInParent();
    wait_->show();
    wait_->raise();
    worker_->start();
    timer_.start();
}

void ScanLibraryPathsRun::poll() {
    // wait_ is a QPointer, so it reads null once the window has been deleted, and a late tick then
    // does nothing.
    if (!wait_) return;
    wait_->StepIt();
    wait_->setStatus(worker_->progress().step(), worker_->progress().detail());
    // Cancel reaches the worker only through this poll, so it takes effect within one 100 ms tick.
    if (flagCancelPressed_->load()) worker_->requestCancel();
}

void ScanLibraryPathsRun::onWorkerFinished() {
    timer_.stop();
    if (wait_) {
        wait_->CloseX();
        // deleteLater defers the deletion to the event loop instead of deleting during this slot.
        wait_->deleteLater();
    }
    running_ = false;
    const bool cancelled = flagCancelPressed_->load();
    if (cancelled) worker_->requestCancel();
    const QString error = worker_->errorMessage();
    TFileTypeList files = worker_->takeResult();
    emit finished(files, cancelled, error);
}
