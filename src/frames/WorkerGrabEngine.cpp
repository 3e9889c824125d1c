/*
 * Runs grabs in a separate worker process and exchanges framed messages with it over the worker's
 * standard input and output. Each public call wraps its work in a job and passes it through call()
 * to this object's own thread, where serve() runs jobs in order, so the QProcess and its read
 * buffer are touched only there. Open starts a worker when none is running and sends an open
 * request, and Grab and GrabKeyframe send grab requests. request() waits for one reply and ends
 * the worker on a broken message, an exit, a cancel or a missed deadline.
 */
#include "frames/WorkerGrabEngine.h"

#include <csignal>

#include <sys/types.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>

#include "frames/GrabWorkerProtocol.h"

Q_LOGGING_CATEGORY(lcGrabWorker, "lumivault.grabworker", QtInfoMsg)

namespace P = GrabWorkerProtocol;

WorkerGrabEngine::WorkerGrabEngine(EngineKind kind, QString program)
    : kind_(kind), program_(std::move(program)) {
    // Started in the body, after every member is built, because serve() reads mutex_, jobs_ and
    // quit_ at once.
    thread_ = std::thread([this] { serve(); });
}

WorkerGrabEngine::~WorkerGrabEngine() {
    // Stopping the worker runs as a job because the QProcess belongs to the worker thread; this
    // must happen before quit_ is set, since once quit_ is set and the queue is empty serve()
    // returns and a later call() would wait forever.
    call([this] {
        if (process_ && process_->state() != QProcess::NotRunning) {
            // End of input ends the worker; one that does not leave is ended.
            process_->closeWriteChannel();
            // The worker gets up to 2 s to leave on end of input before it is killed.
            if (!process_->waitForFinished(2000)) endWorker();
        }
        process_.reset();
    });
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    // serve() returns only when quit_ is set and the queue is empty, so no job is running after
    // the join.
    thread_.join();
}

QString WorkerGrabEngine::WorkerProgram() {
    // The override is used only when it names an existing executable file; otherwise the two fixed
    // places relative to the program are tried in order.
    if (const QString chosen = qEnvironmentVariable("LUMIVAULT_GRAB_WORKER"); !chosen.isEmpty()) {
        const QFileInfo info(chosen);
        if (info.isFile() && info.isExecutable()) return info.absoluteFilePath();
    }
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {dir + QStringLiteral("/lumivault-grab-worker"),
                                     dir + QStringLiteral("/../libexec/lumivault/lumivault-grab-worker")}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) return info.absoluteFilePath();
    }
    return {};
}

qint64 WorkerGrabEngine::WorkerPid() const {
    // pid_ is atomic, so any thread can read it while the worker thread starts or ends processes.
    return pid_.load();
}

void WorkerGrabEngine::serve() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            // Wakes on a new job or on quit; with quit set, queued jobs still run first, and the
            // loop returns only when the queue is empty.
            changed_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The job runs outside the lock, so the job itself can lock mutex_ to signal that it is
        // done.
        job();
    }
}

void WorkerGrabEngine::call(const std::function<void()>& job) {
    // Jobs are queued only here, and callMutex_ lets one caller in at a time, so at most one job
    // is queued or running.
    std::lock_guard one(callMutex_);
    bool done = false;
    {
        std::lock_guard lock(mutex_);
        // The wrapper refers to this call's job and done; both stay alive because call() waits
        // below until the wrapper has set done.
        jobs_.push_back([&] {
            job();
            std::lock_guard inner(mutex_);
            done = true;
            changed_.notify_all();
        });
    }
    changed_.notify_all();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done; });
}

bool WorkerGrabEngine::ensureWorker(QString* error) {
    // A running worker is reused for the next file. One that has ended is replaced, and the old
    // read buffer is dropped with it.
    if (process_ && process_->state() == QProcess::Running) return true;
    process_ = std::make_unique<QProcess>();
    buffer_.clear();
    // Standard error passes straight through to this program's, so only standard output carries
    // protocol messages.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(program_, QStringList());
    // The worker gets up to 10 s to start. On failure process_ is null again, which grab() reports
    // as no open video.
    if (!process_->waitForStarted(10000)) {
        *error = QStringLiteral("The grab worker could not be started: ") + process_->errorString();
        process_.reset();
        pid_ = 0;
        return false;
    }
    pid_ = process_->processId();
    return true;
}

void WorkerGrabEngine::endWorker() {
    if (!process_) return;
    // A SIGKILL by PID, sent only while the process has not finished.
    if (const qint64 pid = process_->processId(); pid > 0 && process_->state() != QProcess::NotRunning)
        ::kill(pid_t(pid), SIGKILL);
    // Waits up to 5 s for the process to end. The buffer is cleared so that a partial message from
    // the ended worker is never read as the start of the next worker's reply.
    process_->waitForFinished(5000);
    process_.reset();
    buffer_.clear();
    pid_ = 0;
}

bool WorkerGrabEngine::request(const QByteArray& payload, QDeadlineTimer deadline,
                               const std::atomic_bool* cancel, QByteArray* reply, QString* error) {
    // buffer_ may already hold bytes, so each pass of the loop tries TakeMessage before it waits.
    process_->write(P::Frame(payload));
    // A worker that reports nothing by the request's deadline plus the grace is hung.
    QDeadlineTimer limit = QDeadlineTimer::Forever;
    qint64 allowedMs = -1;
    if (!deadline.isForever()) {
        // With 3000 ms left on the request, the limit is 3000 + 2000 = 5000 ms; a deadline that
        // has already passed still gets the 2000 ms grace.
        allowedMs = qMax<qint64>(0, deadline.remainingTime()) + kGraceMs;
        limit = QDeadlineTimer(allowedMs);
    }
    for (;;) {
        bool broken = false;
        if (P::TakeMessage(&buffer_, reply, &broken)) return true;
        if (broken) {
            *error = QStringLiteral("The grab worker sent a broken message; ended");
            endWorker();
            return false;
        }
        if (process_->state() == QProcess::NotRunning) {
            // Whatever it wrote before it went counts.
            buffer_ += process_->readAllStandardOutput();
            // An exit and the worker's last reply can arrive together; a complete reply counts as
            // success.
            if (P::TakeMessage(&buffer_, reply, &broken)) return true;
            if (process_->exitStatus() == QProcess::CrashExit)
                *error = QStringLiteral("The grab worker crashed on this file (signal %1)")
                             .arg(process_->exitCode());
            else
                *error = QStringLiteral("The grab worker ended on this file with exit code %1")
                             .arg(process_->exitCode());
            endWorker();
            return false;
        }
        // A cancel is handled by ending the worker, and the next Open starts a new one.
        if (cancel && cancel->load()) {
            *error = QStringLiteral("Canceled");
            endWorker();
            return false;
        }
        if (limit.hasExpired()) {
            const qint64 pid = pid_.load();
            *error = QStringLiteral("The grab worker did not answer within %1 s on this file and was ended (pid %2)")
                         .arg(QString::number(double(allowedMs) / 1000.0, 'f', 1))
                         .arg(pid);
            qCWarning(lcGrabWorker) << "ending hung worker" << pid << "on" << path_;
            endWorker();
            return false;
        }
        const qint64 wait =
            limit.isForever() ? 100 : qBound<qint64>(qint64(0), limit.remainingTime(), qint64(100));
        process_->waitForReadyRead(int(wait));
        buffer_ += process_->readAllStandardOutput();
    }
}

bool WorkerGrabEngine::Open(const QString& path, QDeadlineTimer deadline, QString* error) {
    bool ok = false;
    QString why;
    call([&] {
        path_ = path;
        lengthMs_ = 0;
        stop_ = 0;
        size_ = QSize();
        keyframes_ = false;
        if (!ensureWorker(&why)) return;
        P::OpenRequest r;
        r.engine = int(kind_);
        // The worker receives the remaining time in milliseconds as its own deadline, or -1 for
        // none; a deadline that has passed is sent as 0.
        r.deadlineMs = deadline.isForever() ? -1 : int(qMax<qint64>(0, deadline.remainingTime()));
        r.path = path;
        QByteArray reply;
        if (!request(P::Encode(r), deadline, nullptr, &reply, &why)) return;
        P::OpenedReply opened;
        // A reply can be of three kinds. An opened reply fills in the facts. A failure reply
        // carries the worker's reason and keeps the worker running. Any other reply ends the
        // worker.
        if (P::Decode(reply, &opened)) {
            lengthMs_ = opened.lengthMs;
            stop_ = opened.stop;
            size_ = opened.size;
            keyframes_ = opened.keyframes;
            ok = true;
        } else if (!P::DecodeFailure(reply, &why)) {
            why = QStringLiteral("The grab worker sent an unexpected reply; ended");
            endWorker();
        }
    });
    // why is written only on the worker thread and read after call() has returned through mutex_,
    // which orders the two.
    if (!ok && error) *error = why;
    return ok;
}

void WorkerGrabEngine::Close() {
    call([this] {
        // Close only tells a running worker to close its file; the process stays alive for the
        // next Open.
        if (process_ && process_->state() == QProcess::Running) process_->write(P::Frame(P::EncodeClose()));
        lengthMs_ = 0;
        stop_ = 0;
        size_ = QSize();
    });
}

QImage WorkerGrabEngine::grab(bool keyframe, qint64 position, qint64* shown, QDeadlineTimer deadline,
                              const std::atomic_bool* cancel, QString* error) {
    QImage image;
    QString why;
    call([&] {
        // With no running worker, nothing is open; this also holds after a request that failed,
        // timed out or was canceled and so ended the worker.
        if (!process_ || process_->state() != QProcess::Running) {
            why = QStringLiteral("No video is open");
            return;
        }
        P::GrabRequest r;
        r.keyframe = keyframe;
        r.position = position;
        r.deadlineMs = deadline.isForever() ? -1 : int(qMax<qint64>(0, deadline.remainingTime()));
        QByteArray reply;
        if (!request(P::Encode(r), deadline, cancel, &reply, &why)) return;
        qint64 at = -1;
        if (P::DecodePicture(reply, &image, &at)) {
            if (shown) *shown = at;
        } else if (!P::DecodeFailure(reply, &why)) {
            why = QStringLiteral("The grab worker sent an unexpected reply; ended");
            endWorker();
        }
    });
    // Only a decoded picture counts as success; every other path leaves image null and passes why
    // to the caller.
    if (image.isNull() && error) *error = why;
    return image;
}

QImage WorkerGrabEngine::Grab(qint64 position, QDeadlineTimer deadline, const std::atomic_bool* cancel,
                              QString* error) {
    return grab(false, position, nullptr, deadline, cancel, error);
}

QImage WorkerGrabEngine::GrabKeyframe(qint64 position, qint64* shown, QDeadlineTimer deadline,
                                      const std::atomic_bool* cancel, QString* error) {
    return grab(true, position, shown, deadline, cancel, error);
}
