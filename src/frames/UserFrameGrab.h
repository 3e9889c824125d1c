#pragma once

#include <atomic>

#include <QString>

#include "library/UserFrames.h"

class VideoEngine;

// The image writer of snapshots and video marks: the exact picture an engine shows at a
// position, at its full picture size, written as a complete PNG under its final name.
namespace UserFrameGrab {

// Grabs the picture of engine at position (100-ns units) within timeoutMs and writes it to
// the path the writer is called with; false with the engine's or the writer's message.
// The engine must stay alive until the writer has run.
UserFrameStore::ImageWriter FromEngine(VideoEngine* engine, qint64 position, int timeoutMs = 10000,
                                       const std::atomic_bool* cancel = nullptr);

} // namespace UserFrameGrab
