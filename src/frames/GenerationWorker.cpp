/*
 * Runs generation batches on a QThread made for each Start. The batch's GenerationRun is rebuilt
 * from options_() every time, and its signals are relayed to this object's own signals. When the
 * thread ends, onThreadFinished deletes the thread and the run, then emits finished with the
 * status the run reported. thread_ being non-null is what marks a batch as running. The destructor
 * cancels and waits, so the run never outlives this object.
 */
#include "frames/GenerationWorker.h"

#include <QThread>

#include "settings/AppContext.h"

GenerationWorker::GenerationWorker(AppContext& context, std::function<GenerationOptions()> options,
                                   QObject* parent)
    : QObject(parent), context_(context), options_(std::move(options)) {}

GenerationWorker::~GenerationWorker() {
    if (thread_) {
        // Cancels both the current file and the rest of the batch, so the wait below ends as soon
        // as the run notices.
        run_->CancelFileAndBatch();
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
}

bool GenerationWorker::Start(const QStringList& list) {
    // Refuses while this worker has a batch or a capture runs elsewhere, so at most one run works
    // at a time.
    if (thread_ || GenerationRun::CaptureRunning()) {
        emit message(GenerationRun::kAnotherVideoText);
        return false;
    }
    run_ = std::make_unique<GenerationRun>(context_, options_());
    GenerationRun* run = run_.get();
    // Emitted on the worker thread; queued to this object's thread.
    connect(run, &GenerationRun::logLine, this, &GenerationWorker::logLine);
    connect(run, &GenerationRun::overallProgress, this, &GenerationWorker::overallProgress);
    connect(run, &GenerationRun::statusText, this, &GenerationWorker::statusText);
    connect(run, &GenerationRun::frameProgress, this, &GenerationWorker::frameProgress);
    connect(run, &GenerationRun::processingChanged, this, &GenerationWorker::processingChanged);
    connect(run, &GenerationRun::fileProcessed, this, &GenerationWorker::fileProcessed);
    connect(run, &GenerationRun::videoDetailsRead, this, &GenerationWorker::videoDetailsRead);
    connect(run, &GenerationRun::message, this, &GenerationWorker::message);
    // The run emits this from inside Run, and both it and the thread's finished are queued to this
    // thread in emission order. So status_ is set before onThreadFinished emits it.
    connect(run, &GenerationRun::finished, this, [this](const QString& status) { status_ = status; });
    // Clears any cancel state before the thread starts, so the new batch is not stopped at once.
    run->ResetCancel();
    // summary_ is written on the worker thread; read lastSummary only after finished has been
    // emitted.
    thread_ = QThread::create([this, run, list] { summary_ = run->Run(list, false); });
    thread_->setObjectName(QStringLiteral("generation"));
    // Queued, because QThread::finished is emitted on the worker thread and the handler deletes
    // that very QThread.
    connect(thread_, &QThread::finished, this, &GenerationWorker::onThreadFinished, Qt::QueuedConnection);
    emit started();
    thread_->start();
    return true;
}

void GenerationWorker::Wait() {
    if (thread_) thread_->wait();
}

void GenerationWorker::CancelFileAndBatch() {
    if (run_) run_->CancelFileAndBatch();
}

void GenerationWorker::CancelBatch() {
    if (run_) run_->CancelBatch();
}

void GenerationWorker::onThreadFinished() {
    // A queued call can arrive after the destructor or a later Start has changed thread_, so it
    // acts only on a thread that has really stopped.
    if (!thread_ || thread_->isRunning()) return;
    delete thread_;
    thread_ = nullptr;
    // The run is destroyed only after its thread is gone, since Run used it until the end.
    run_.reset();
    emit finished(status_);
}
