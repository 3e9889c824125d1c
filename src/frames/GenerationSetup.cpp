#include "frames/GenerationSetup.h"

#include <stdexcept>

namespace {

// The run's view of a VideoEngine.
class VideoEngineGrabber : public GrabEngine {
public:
    explicit VideoEngineGrabber(std::unique_ptr<VideoEngine> engine) : engine_(std::move(engine)) {}
    ~VideoEngineGrabber() override { engine_->Close(); }
    bool Open(const QString& path, QDeadlineTimer deadline, QString* error) override {
        return engine_->Open(path, deadline, error);
    }
    void Close() override { engine_->Close(); }
    double LengthMs() const override { return engine_->LengthMs(); }
    qint64 StopPosition() const override { return engine_->StopPosition(); }
    QImage Grab(qint64 position, QDeadlineTimer deadline, const std::atomic_bool* cancel,
                QString* error) override {
        return engine_->Grab(position, deadline, cancel, error);
    }

private:
    std::unique_ptr<VideoEngine> engine_;
};

} // namespace

namespace GenerationSetup {

std::unique_ptr<GrabEngine> CreateGrabEngine(EngineKind kind) {
    std::unique_ptr<VideoEngine> engine = Engines::Create(kind, false);
    if (!engine) return nullptr;
    return std::make_unique<VideoEngineGrabber>(std::move(engine));
}

GenerationPlan PlanFor(const CaptureSettings& settings) {
    GenerationPlan plan;
    plan.frameCount = [settings](double lengthMs, int* count, QString* error) {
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
            return stop / 2;
        }
    };
    return plan;
}

GenerationOptions OptionsFor(EngineKind kind, const CaptureSettings& settings, const QString& databasePath,
                             const QString& framesPath) {
    GenerationOptions options;
    options.databasePath = databasePath;
    options.framesPath = framesPath;
    options.createEngine = [kind] { return CreateGrabEngine(kind); };
    options.plan = PlanFor(settings);
    options.grabThreads = kind == EngineKind::Vlc ? 1 : 2;
    return options;
}

} // namespace GenerationSetup
