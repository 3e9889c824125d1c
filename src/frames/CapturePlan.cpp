/*
 * Checks the frame-generation settings, then derives the number of frames for a video and where
 * each one is taken. ValidateSettings and GetCaptureFrameCount share the same two helpers, so a
 * setting refused before a run is refused in the same way during it. Positions are spread evenly
 * between a 10 s start offset and a 10 s end margin, and real arithmetic runs in long double.
 */
#include "frames/CapturePlan.h"

#include <cmath>
#include <limits>

namespace CapturePlan {

namespace {

// The interval in milliseconds; refuses what cannot be a valid divisor.
qint32 intervalDivisor(const CaptureSettings& settings) {
    // The value is truncated before it is checked, so 1.9 counts as 1 second and 0.9 is refused.
    // NaN and infinity fail the isfinite test.
    const long double value = std::trunc(static_cast<long double>(settings.captureSeconds));
    if (!std::isfinite(static_cast<double>(value)) || value < 1)
        throw CaptureConfigError("The capture interval must be at least 1 second.");
    if (value > std::numeric_limits<qint32>::max())
        throw CaptureConfigError("The capture interval is too large.");
    const qint32 seconds = static_cast<qint32>(value);
    qint32 divisor = 0;
    // Unit item 0 means seconds and multiplies by 1000; any other item means minutes and
    // multiplies by 60 and then by 1000. For example, 60 minutes gives 3,600,000 ms. In seconds
    // mode, anything above 2,147,483 overflows and is refused.
    const bool overflow = settings.captureUnitItem == 0
                              ? __builtin_mul_overflow(seconds, qint32(1000), &divisor)
                              : (__builtin_mul_overflow(seconds, qint32(60), &divisor) ||
                                 __builtin_mul_overflow(divisor, qint32(1000), &divisor));
    if (overflow) throw CaptureConfigError("The capture interval is too large.");
    return divisor;
}

// A count below 3 is raised to 3 by the plan; one that is not a number or lies beyond the cap
// is refused.
void checkFrameCount(const CaptureSettings& settings) {
    // A low or negative count passes here, because GetCaptureFrameCount raises it to 3.
    const double n = std::trunc(settings.captureFrames);
    if (!std::isfinite(n))
        throw CaptureConfigError(QStringLiteral("The frame count must be a number from 3 to %1.")
                                     .arg(kMaxExactFrames)
                                     .toStdString());
    if (n > kMaxExactFrames)
        throw CaptureConfigError(QStringLiteral("The frame count must be at most %1.")
                                     .arg(kMaxExactFrames)
                                     .toStdString());
}

} // namespace

void ValidateSettings(const CaptureSettings& settings) {
    if (settings.mode == CaptureSettings::Mode::Interval) intervalDivisor(settings);
    if (settings.mode == CaptureSettings::Mode::ExactFrames) checkFrameCount(settings);
}

int GetCaptureFrameCount(double lengthMs, const CaptureSettings& settings) {
    qint64 n = 0;
    switch (settings.mode) {
    case CaptureSettings::Mode::Interval: {
        const qint32 divisor = intervalDivisor(settings);
        // Truncated length over interval, plus one. Example: 125,000 ms with a 60 s divisor gives
        // 125000/60000 = 2.08, truncated to 2, so 3 frames.
        n = static_cast<qint64>(std::trunc(static_cast<long double>(lengthMs) / divisor)) + 1;
        break;
    }
    case CaptureSettings::Mode::ExactFrames:
        checkFrameCount(settings);
        n = static_cast<qint64>(std::trunc(static_cast<long double>(settings.captureFrames)));
        break;
    case CaptureSettings::Mode::Logarithmic: {
        // Grows with the logarithm of the length in minutes. Example: 60 minutes gives 6·ln 60 ≈
        // 24.57, truncated to 24. Anything under about 1.65 minutes gives less than 3.
        const float minutes = static_cast<float>(static_cast<long double>(lengthMs) / 60000.0L);
        n = static_cast<qint64>(std::trunc(6.0L * std::log(static_cast<long double>(minutes))));
        break;
    }
    }
    // Every mode ends with at least 3 frames.
    if (n < 3) n = 3;
    if (n > std::numeric_limits<qint32>::max()) throw CaptureConfigError("Too many frames for one video.");
    return static_cast<int>(n);
}

qint64 GetCapturePosition(int i, int n, qint64 stopPosition) {
    // d is the span left after the 10 s start offset and the 10 s end margin. Because i/(n+1) is
    // used, frames 1..n fall strictly inside the span. Example: a 120 s stop (1,200,000,000), n=3
    // and i=1 give d=1,000,000,000 and q=0.25, so pos is 350,000,000 (35 s).
    const qint64 d = stopPosition - (kStartOffset + kEndMargin);
    const long double q = static_cast<long double>(i) / static_cast<long double>(n + 1);
    const long double p = q * static_cast<long double>(d);
    qint64 pos = 0;
    if (__builtin_add_overflow(static_cast<qint64>(std::trunc(p)), kStartOffset, &pos))
        throw std::overflow_error("Frame position out of range");
    // A video shorter than 20 s makes d negative, which can land outside 0..stopPosition. Such a
    // position falls back to the middle of the video.
    if (pos > stopPosition || pos < 0) pos = stopPosition / 2;
    return pos;
}

} // namespace CapturePlan
