/*
 * Position arithmetic with no shared state: each function clamps its own result, so the player can
 * call them in any order.
 */
#include "frames/PlayerPosition.h"

#include <algorithm>
#include <cmath>

namespace PlayerPosition {

double Step(double position, double delta) {
    const double next = position + delta;
    // A NaN or infinite sum also gives 0.
    return std::isfinite(next) && next > 0 ? next : 0.0;
}

qint64 SeekUnits(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    // A product a hair above a whole unit (10.0 s after a step back and forth) stays on it.
    const double units = seconds * 1e7;
    const double whole = std::nearbyint(units);
    // Example: 100000000.0000002 units lies within 1e-3 of 100000000 and stays there instead of
    // rising to 100000001.
    if (std::abs(units - whole) < 1e-3) return qint64(whole);
    return qint64(std::ceil(units));
}

int SliderValue(double seconds, double lengthSeconds, int maximum) {
    if (lengthSeconds <= 0 || maximum <= 0) return 0;
    return std::clamp(int(std::trunc(seconds / lengthSeconds * maximum)), 0, maximum);
}

double SliderSeconds(int value, double lengthSeconds, int maximum) {
    if (maximum <= 0) return 0;
    return lengthSeconds * value / maximum;
}

int JumpValue(int x, int width, int value, int maximum) {
    if (width <= 0 || maximum <= 0) return -1;
    const int thumbX = int(std::lround(double(value) / maximum * width));
    // Example: value 50 of 100 on a 200-pixel slider puts the thumb at x 100, so presses at 99 to
    // 101 return -1 and one at 150 returns 75.
    if (std::abs(x - thumbX) < 2) return -1;
    return std::clamp(int(std::lround(double(maximum) * x / width)), 0, maximum);
}

} // namespace PlayerPosition
