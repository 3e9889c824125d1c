/*
 * Runs a library rescan on a worker thread while a please-wait window and a 100 ms timer report
 * its progress on the owner's thread. The worker opens its own LibraryDatabase, runs
 * RescanMerge::ScanAndRescan over the rows and, when a queue hook is set and the scan completed,
 * collects the unprocessed files. It writes report_ and unprocessed_, which onThreadFinished reads
 * after the thread has ended. Questions from the worker go through WindowDecider, which blocks the
 * worker until the owner's thread has shown the message box. onThreadFinished closes the window,
 * calls the hooks and emits finished.
 */
#include "scan/ui/RescanRun.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include "library/LibraryDatabase.h"
#include "util/ui/FormPleaseWait.h"
#include "settings/AppContext.h"
#include "util/Messages.h"

// Runs fn on the decider's own thread, directly when already there and otherwise queued and waited
// for; because the call blocks, lambdas that capture locals by reference stay valid.
void WindowDecider::runHere(const std::function<void()>& fn) {
    if (QThread::currentThread() == thread())
        fn();
    else
        QMetaObject::invokeMethod(this, fn, Qt::BlockingQueuedConnection);
}

MessageAnswer WindowDecider::ask(const QString& text) {
    // Cancel stays the answer only if the box never runs.
    MessageAnswer answer = MessageAnswer::Cancel;
    runHere([&] { answer = Messages::AskYesNoCancel(text); });
    return answer;
}

void WindowDecider::tell(const QString& text) {
    runHere([&] { Messages::ShowInfo(text); });
}

RescanRun::RescanRun(QWidget* mainWindow, Library& library, AppContext& context, QList<LibraryPathRow> rows,
                     Hooks hooks, QObject* parent)
    : QObject(parent), mainWindow_(mainWindow), library_(library), context_(context), rows_(std::move(rows)),
      hooks_(std::move(hooks)) {
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, &RescanRun::poll);
}

// Setting cancel_ asks the worker to stop early; here the wait window is closed and deleted at
// once, where onThreadFinished defers its deletion.
RescanRun::~RescanRun() {
    if (thread_) {
        cancel_ = true;
        // A question waiting for this thread cannot be answered any more: the worker is let
        // go by the event loop's end only, so wait while processing its calls.
        while (!thread_->wait(50))
            QCoreApplication::processEvents();
        delete thread_;
    }
    if (wait_) {
        wait_->CloseX();
        delete wait_;
    }
}

// A second call while running does nothing. progress_ is seeded with the first step, so poll has a
// step to show before the worker reports one.
void RescanRun::start() {
    if (running_) return;
    running_ = true;
    cancel_ = false;
    wait_ = new FormPleaseWait(mainWindow_);
    wait_->setWindowTitle(QStringLiteral("Please wait..."));
    const QString first = QStringLiteral("Scanning library paths...");
    progress_.set(first, QString());
    wait_->setStatus(first, QString());
    if (hooks_.showProgress) hooks_.showProgress(first, QString());
    // Cancel only sets the flag; the worker reads it through the hooks and stops on its own.
    connect(wait_, &FormPleaseWait::cancelPressed, this, [this] { cancel_ = true; });
    wait_->centreInParent();
    wait_->show();
    wait_->raise();

    // Read once here, and the worker captures the flag by value.
    const bool queue = bool(hooks_.queueUnprocessed);
    thread_ = QThread::create([this, queue] {
        // The worker opens its own database connection from the settings folder and closes it
        // before the thread ends.
        LibraryDatabase db(LibraryDatabase::PathIn(context_.settingsFolder));
        QString error;
        if (!db.Open(&error)) {
            report_.outcome = RescanOutcome::Failed;
            report_.error = error;
            // A failed open is recorded in the report and told through the decider, which blocks
            // until the message has been shown.
            decider_.tell(error);
            return;
        }
        RescanHooks hooks;
        hooks.decider = &decider_;
        hooks.cancel = &cancel_;
        // The merge's steps name no folder: the last folder of the walk goes.
        hooks.progress = [this](const QString& text) { progress_.set(text, QString()); };
        hooks.scanProgress = &progress_;
        RescanMerge merge(library_, db, context_, hooks);
        report_ = merge.ScanAndRescan(rows_);
        if (queue && report_.outcome == RescanOutcome::Completed)
            unprocessed_ = RescanMerge::UnprocessedFiles(db);
        db.Close();
    });
    thread_->setObjectName(QStringLiteral("TThreadRescan"));
    connect(thread_, &QThread::finished, this, &RescanRun::onThreadFinished);
    thread_->start();
    timer_.start();
}

// Advances the wait window on each tick; the status and the showProgress hook are updated only
// while a step is set.
void RescanRun::poll() {
    if (!wait_) return;
    wait_->StepIt();
    const QString step = progress_.step();
    const QString detail = progress_.detail();
    if (step.isEmpty()) return; // between the walk and the merge
    wait_->setStatus(step, detail);
    if (hooks_.showProgress) hooks_.showProgress(step, detail);
}

void RescanRun::onThreadFinished() {
    timer_.stop();
    // wait() makes sure the thread has fully stopped before the QThread object is deleted.
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    if (wait_) {
        wait_->CloseX();
        wait_->deleteLater();
    }
    running_ = false;
    // Whatever the run changed (new, moved or renamed files, fixed times, duplicate rows
    // deleted), the view shows the library as it now stands.
    if (hooks_.refreshView) hooks_.refreshView();
    if (!unprocessed_.isEmpty() && hooks_.queueUnprocessed) hooks_.queueUnprocessed(unprocessed_);
    // A terminate request quits the application once the event loop resumes, after finished has
    // been emitted below.
    if (report_.terminateRequested)
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    emit finished(report_);
}
