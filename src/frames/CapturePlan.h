#pragma once

#include <stdexcept>

#include <QString>
#include <QtGlobal>

// The frame-generation settings of the settings page "Frames generation"; not stored: every
// start begins with these defaults.
struct CaptureSettings {
    enum class Mode { Interval, ExactFrames, Logarithmic };
    Mode mode = Mode::Logarithmic;
    double captureSeconds = 60; // edCaptureSeconds
    int captureUnitItem = 0;    // cbCaptureSeconds: 0 "seconds", any other item minutes
    double captureFrames = 15;  // edCaptureFrames
};

// A capture setting that cannot produce a plan; raised before any file is touched.
class CaptureConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How many frames a videostrip gets and where they are taken. All real arithmetic is done
// in extended precision (long double, 64-bit significand on x86-64): the positions end up
// in frame file names and must be reproduced to the last 100-ns unit.
namespace CapturePlan {

inline constexpr qint64 kStartOffset = qint64(10000) * 10000; // A: 10 s
inline constexpr qint64 kEndMargin = qint64(10000) * 10000;   // B: 10 s
// The most frames "Capture exactly" takes: a count that large already means a picture every
// second of a three-hour video, and a count beyond it would be planned (and the old strip
// deleted) before the memory for it ran out.
inline constexpr int kMaxExactFrames = 10000;

// Checks the settings once per run: an interval below 1 second or one whose length in
// milliseconds does not fit 32 bits, and a fixed frame count that is not a number or lies
// above kMaxExactFrames, are configuration errors. Throws CaptureConfigError.
void ValidateSettings(const CaptureSettings& settings);

// The frame count n (at least 3) for a video of lengthMs milliseconds. Throws
// CaptureConfigError for the settings ValidateSettings refuses.
int GetCaptureFrameCount(double lengthMs, const CaptureSettings& settings);

// The position of frame i (1-based) of n, in 100-ns units, for a video of length L (100-ns
// units); always between 0 and L. Throws std::overflow_error when the sum overflows.
qint64 GetCapturePosition(int i, int n, qint64 stopPosition);

} // namespace CapturePlan
