/*
 * Runs the start-up library load on a worker thread while a "Please wait" window stays up, then
 * hands the report back on the window thread. The constructor shows the form, starts the thread
 * and starts a 100 ms timer. On each tick the form's sign turns and the stage text is copied from
 * the TThreadStringList that the worker's progress callback writes into. When the thread ends,
 * onThreadFinished joins and frees it, closes the form, applies and shows the report, runs done,
 * emits finished and deletes the object later.
 */
#include "library/ui/LibraryLoadProgress.h"

#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "library/LibrarySession.h"
#include "util/ui/FormPleaseWait.h"
#include "settings/AppContext.h"
#include "util/Messages.h"
#include "util/ThreadStringList.h"

// The returned object is a QObject child of mainWindow and deletes itself with deleteLater once
// the load has ended, so the caller must not keep the pointer past finished.
LibraryLoadProgress* LibraryLoadProgress::Start(QWidget* mainWindow, AppContext& context, Library& library,
                                                const QString& dbPath, Done done) {
    return new LibraryLoadProgress(mainWindow, context, library, dbPath, std::move(done));
}

LibraryLoadProgress::LibraryLoadProgress(QWidget* mainWindow, AppContext& context, Library& library,
                                         const QString& dbPath, Done done)
    : QObject(mainWindow), context_(context), library_(library), dbPath_(dbPath), done_(std::move(done)),
      threadStageSl_(new TThreadStringList) {
    form_ = new FormPleaseWait(mainWindow);
    form_->setAttribute(Qt::WA_DeleteOnClose);
    form_->bCancel->setEnabled(false); // the load cannot be cancelled
    form_->setStatus(QString(), QString());
    form_->centreInParent();
    form_->show();
    form_->raise();

    // The worker touches only the library, its own connection and the stage list; the window
    // thread reads nothing of the library until the thread has finished.
    TThreadStringList* stage = threadStageSl_;
    Library* lib = &library_;
    LibraryLoadReport* report = &report_;
    const QString path = dbPath_;
    // The lambda captures plain pointers and a copy of the path rather than this, and opens its
    // own connection. A failed Open fills only report->error and skips the load.
    thread_ = QThread::create([stage, lib, report, path] {
        LibraryDatabase db(path);
        if (!db.Open(&report->error)) return;
        *report = LibraryLoader::Load(db, *lib, [stage](const QString& text) { stage->SetText(text); });
    });
    thread_->setObjectName(QStringLiteral("TThreadLoadLibrary"));
    // finished is emitted on the worker thread, so this connection is queued and onThreadFinished
    // runs on the window thread.
    connect(thread_, &QThread::finished, this, &LibraryLoadProgress::onThreadFinished);

    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, &LibraryLoadProgress::tick);
    timer_->start();
    thread_->start();
}

// This is reached with a live thread only if the object goes before the load ends, for example
// with its parent. Waiting first keeps the stage list alive while the worker may still write to
// it.
LibraryLoadProgress::~LibraryLoadProgress() {
    if (thread_) {
        thread_->wait();
        delete thread_;
    }
    delete threadStageSl_;
}

void LibraryLoadProgress::tick() {
    if (!form_) return;
    form_->StepIt();
    form_->setStatus(threadStageSl_->Text().trimmed(), QString());
}

void LibraryLoadProgress::onThreadFinished() {
    timer_->stop();
    // finished can be delivered before run has fully returned, so join before deleting the
    // QThread.
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    if (form_) {
        form_->CloseX();
        form_ = nullptr;
    }
    context_.flagCancelPressed = false;
    LibrarySession::ApplyLoadReport(context_, report_);
    for (const QString& message : std::as_const(report_.messages))
        Messages::ShowInfo(message);
    if (done_) done_(report_);
    emit finished();
    deleteLater();
}
