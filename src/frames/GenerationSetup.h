#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "frames/CapturePlan.h"
#include "frames/GenerationRun.h"
#include "frames/engines/VideoEngine.h"

// The generation run on the program's own engines and capture plan.
namespace GenerationSetup {

// A grabbing engine of that kind without sound; null when the kind is not available. With
// grab workers on (and lumivault-grab-worker found) the engine runs in a worker process of
// its own (WorkerGrabEngine); otherwise in this process.
std::unique_ptr<GrabEngine> CreateGrabEngine(EngineKind kind);

// Grab workers for generation runs, process-wide. Off until the program turns them on (the
// window and the CLI do, from their setting), so tests and tools that build runs themselves
// decode in their own process unless they ask.
void SetGrabWorkers(bool on);
bool GrabWorkers();

// Files a batch takes at once by default: the number of cores, at most GenerationRun::kMaxJobs.
int DefaultJobs();
// The files at once a batch of this engine really takes for the wanted count (1 to kMaxJobs):
// grab workers run any engine side by side; in this process only FFmpeg engines are safe as
// several instances at once, so libVLC keeps one file at a time.
int JobsFor(EngineKind kind, int wanted);

// The capture settings as the window's settings page holds them, readable from the run's
// thread: the page sets them on every change, the run reads them for every file.
class SharedCaptureSettings {
public:
    void Set(const CaptureSettings& settings);
    CaptureSettings Get() const;

private:
    mutable std::mutex mutex_;
    CaptureSettings settings_;
};

// The run's plan for these capture settings, fixed for the batch.
GenerationPlan PlanFor(const CaptureSettings& settings);
// A plan that reads current() for every file, so a change made while a batch runs applies from
// the next file on. Settings that cannot give a plan (an interval changed to below 1 second)
// fall back to atStart, which the caller checked with ValidateSettings before the batch.
GenerationPlan PlanFor(std::function<CaptureSettings()> current, const CaptureSettings& atStart);

// Everything a run needs: two FFmpeg engines grab side by side; libVLC pictures come from
// one engine at a time.
GenerationOptions OptionsFor(EngineKind kind, const CaptureSettings& settings, const QString& databasePath,
                             const QString& framesPath);
GenerationOptions OptionsFor(EngineKind kind, GenerationPlan plan, const QString& databasePath,
                             const QString& framesPath);

} // namespace GenerationSetup
