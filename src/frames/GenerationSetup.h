#pragma once

#include <memory>

#include "frames/CapturePlan.h"
#include "frames/GenerationRun.h"
#include "frames/engines/VideoEngine.h"

// The generation run on the program's own engines and capture plan.
namespace GenerationSetup {

// A grabbing engine of that kind without sound; null when the kind is not available.
std::unique_ptr<GrabEngine> CreateGrabEngine(EngineKind kind);

// The run's plan for these capture settings (read when the batch starts).
GenerationPlan PlanFor(const CaptureSettings& settings);

// Everything a run needs: two FFmpeg engines grab side by side; libVLC pictures come from
// one engine at a time.
GenerationOptions OptionsFor(EngineKind kind, const CaptureSettings& settings, const QString& databasePath,
                             const QString& framesPath);

} // namespace GenerationSetup
