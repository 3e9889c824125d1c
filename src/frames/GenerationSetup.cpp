/*
 * Builds what a generation run needs: grabbing engines, how many files a batch takes at once, and
 * the plan that turns a video's length into a frame count and frame positions. A process-wide
 * atomic flag chooses where engines decode. With the flag on and the worker program found, they
 * run in a worker process. Otherwise they run in this process, through a thin wrapper over a
 * VideoEngine. PlanFor wraps capture settings into callables that the run calls for each file.
 * OptionsFor puts an engine factory, a plan, the two paths and a grab thread count into one
 * GenerationOptions.
 */
#include "frames/GenerationSetup.h"

#include <atomic>
#include <stdexcept>

#include <QThread>

#include "frames/WorkerGrabEngine.h"

namespace {

// The run's view of a VideoEngine.
class VideoEngineGrabber : public GrabEngine {
public:
    // Takes sole ownership of the engine, and every GrabEngine call passes straight through to it.
    explicit VideoEngineGrabber(std::unique_ptr<VideoEngine> engine) : engine_(std::move(engine)) {}
    // Closes the engine before engine_ destroys it, so the engine is closed even when the run
    // never called Close.
    ~VideoEngineGrabber() override { engine_->Close(); }
    bool Open(const QString& path, QDeadlineTimer deadline, QString* error) override {
        return engine_->Open(path, deadline, error);
    }
    void Close() override { engine_->Close(); }
    double LengthMs() const override { return engine_->LengthMs(); }
    qint64 StopPosition() const override { return engine_->StopPosition(); }
    QSize PictureSize() const override { return engine_->PictureSize(); }
    QImage Grab(qint64 position, QDeadlineTimer deadline, const std::atomic_bool* cancel,
                QString* error) override {
        return engine_->Grab(position, deadline, cancel, error);
    }
    bool SupportsKeyframeGrabs() const override { return engine_->SupportsKeyframeGrabs(); }
    QImage GrabKeyframe(qint64 position, qint64* shown, QDeadlineTimer deadline, const std::atomic_bool* cancel,
                        QString* error) override {
        return engine_->GrabKeyframe(position, shown, deadline, cancel, error);
    }

private:
    std::unique_ptr<VideoEngine> engine_;
};

} // namespace

namespace GenerationSetup {

namespace {
// Atomic so the window or CLI can set it while run threads read it, without a lock.
std::atomic_bool g_grabWorkers{false};
}

void SetGrabWorkers(bool on) {
    g_grabWorkers = on;
}

bool GrabWorkers() {
    return g_grabWorkers.load();
}

std::unique_ptr<GrabEngine> CreateGrabEngine(EngineKind kind) {
    // Fake engines always stay in this process, whatever the flag says.
    if (g_grabWorkers && kind != EngineKind::Fake) {
        // The worker has the same engines as this process: a kind missing here is missing there.
        if (kind == EngineKind::Vlc) {
            // For libVLC, the check reads the second entry of Engines::Choices(); with fewer than
            // two entries, or that one unavailable, no engine is made at all.
            const QList<EngineChoice> choices = Engines::Choices();
            if (choices.size() < 2 || !choices[1].available) return nullptr;
        }
        const QString program = WorkerGrabEngine::WorkerProgram();
        // When the worker program is not found, control falls through and the engine is built in
        // this process instead.
        if (!program.isEmpty()) return std::make_unique<WorkerGrabEngine>(kind, program);
    }
    std::unique_ptr<VideoEngine> engine = Engines::Create(kind, false);
    // Null when Engines::Create has no engine of this kind, and the caller gets the same null.
    if (!engine) return nullptr;
    return std::make_unique<VideoEngineGrabber>(std::move(engine));
}

int DefaultJobs() {
    // idealThreadCount can report 0 or -1 when the count is unknown; the bound turns that into 1,
    // and a large core count into kMaxJobs.
    return qBound(1, QThread::idealThreadCount(), GenerationRun::kMaxJobs);
}

int JobsFor(EngineKind kind, int wanted) {
    const int jobs = qBound(1, wanted, GenerationRun::kMaxJobs);
    // Same three conditions CreateGrabEngine uses to pick a worker process, so the job count
    // matches where the engines will really run.
    const bool workers = GrabWorkers() && kind != EngineKind::Fake && !WorkerGrabEngine::WorkerProgram().isEmpty();
    // With libVLC in this process, wanted 4 gives 1; with workers, the same 4 stays 4 if kMaxJobs
    // allows it.
    if (kind == EngineKind::Vlc && !workers) return 1;
    return jobs;
}

void SharedCaptureSettings::Set(const CaptureSettings& settings) {
    // The same mutex guards Get, so the run's thread never copies a half-assigned CaptureSettings.
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

CaptureSettings SharedCaptureSettings::Get() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

GenerationPlan PlanFor(const CaptureSettings& settings) {
    // The lambda holds its own copy of settings, so every file of the batch uses these values,
    // whatever changes later.
    return PlanFor([settings] { return settings; }, settings);
}

GenerationPlan PlanFor(std::function<CaptureSettings()> current, const CaptureSettings& atStart) {
    GenerationPlan plan;
    plan.frameCount = [current = std::move(current), atStart](double lengthMs, int* count, QString* error) {
        // An empty current function reads as "no live settings", and atStart is used for every
        // file.
        CaptureSettings settings = current ? current() : atStart;
        try {
            // Only the current settings are checked here; atStart is not checked again, per the
            // header's precondition.
            CapturePlan::ValidateSettings(settings);
        } catch (const CaptureConfigError&) {
            // Changed to something unusable while the batch runs: the batch's own settings,
            // which were checked before it started, stay in force.
            settings = atStart;
        }
        try {
            *count = CapturePlan::GetCaptureFrameCount(lengthMs, settings);
            return true;
        } catch (const std::exception& e) {
            if (error) *error = QString::fromUtf8(e.what());
            return false;
        }
    };
    plan.position = [](int index, int count, qint64 stop) {
        try {
            return CapturePlan::GetCapturePosition(index, count, stop);
        } catch (const std::exception&) {
            // When no position can be computed, the frame is taken from the middle: a stop of 1000
            // gives 500.
            return stop / 2;
        }
    };
    return plan;
}

GenerationOptions OptionsFor(EngineKind kind, const CaptureSettings& settings, const QString& databasePath,
                             const QString& framesPath) {
    return OptionsFor(kind, PlanFor(settings), databasePath, framesPath);
}

GenerationOptions OptionsFor(EngineKind kind, GenerationPlan plan, const QString& databasePath,
                             const QString& framesPath) {
    GenerationOptions options;
    options.databasePath = databasePath;
    options.framesPath = framesPath;
    options.createEngine = [kind] { return CreateGrabEngine(kind); };
    options.plan = std::move(plan);
    // libVLC gets one grab thread and every other kind gets two, apart from the job count that
    // JobsFor gives.
    options.grabThreads = kind == EngineKind::Vlc ? 1 : 2;
    return options;
}

} // namespace GenerationSetup
