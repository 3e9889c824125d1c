#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "frames/GenerationRun.h"
#include "frames/engines/VideoEngine.h"

class QProcess;

// A GrabEngine whose engine runs in a lumivault-grab-worker process: a decoder that crashes
// or hangs takes the worker with it, never the program. A worker that dies, or sends nothing
// for a request's deadline plus kGraceMs, is ended by its PID; the request fails with the
// reason, and the next Open starts a new worker.
//
// The worker's QProcess lives on a thread of this object's own, so that Open on the run's
// thread and Grab on the grabbing threads all reach it; calls are served one at a time.
class WorkerGrabEngine : public GrabEngine {
public:
    // program: the worker executable (WorkerProgram()).
    WorkerGrabEngine(EngineKind kind, QString program);
    ~WorkerGrabEngine() override;

    bool Open(const QString& path, QDeadlineTimer deadline, QString* error) override;
    void Close() override;
    double LengthMs() const override { return lengthMs_; }
    qint64 StopPosition() const override { return stop_; }
    QSize PictureSize() const override { return size_; }
    bool Isolated() const override { return true; }
    QImage Grab(qint64 position, QDeadlineTimer deadline, const std::atomic_bool* cancel,
                QString* error) override;
    bool SupportsKeyframeGrabs() const override { return keyframes_; }
    QImage GrabKeyframe(qint64 position, qint64* shown, QDeadlineTimer deadline,
                        const std::atomic_bool* cancel, QString* error) override;

    // The worker's process id; 0 while none runs.
    qint64 WorkerPid() const;

    // What the worker gets beyond a request's own deadline before it counts as hung.
    static constexpr int kGraceMs = 2000;

    // lumivault-grab-worker beside the running program, else in ../libexec/lumivault/;
    // empty when neither exists. The environment variable LUMIVAULT_GRAB_WORKER, when it names
    // an executable file, comes first (the tests point it at the worker built with its fault
    // switch).
    static QString WorkerProgram();

private:
    void call(const std::function<void()>& job);
    void serve();
    // On the worker thread:
    bool ensureWorker(QString* error);
    bool request(const QByteArray& payload, QDeadlineTimer deadline, const std::atomic_bool* cancel,
                 QByteArray* reply, QString* error);
    void endWorker();
    QImage grab(bool keyframe, qint64 position, qint64* shown, QDeadlineTimer deadline,
                const std::atomic_bool* cancel, QString* error);

    const EngineKind kind_;
    const QString program_;
    QString path_;
    double lengthMs_ = 0;
    qint64 stop_ = 0;
    QSize size_;
    bool keyframes_ = false;

    std::unique_ptr<QProcess> process_; // worker thread only
    QByteArray buffer_;                 // worker thread only
    std::atomic<qint64> pid_{0};

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    bool quit_ = false;
    std::mutex callMutex_; // one call at a time
    std::thread thread_;
};
