#pragma once

#include <algorithm>
#include <cmath>

#include <QAudio>

// The one volume curve of the player: the slider's 0..100 on the perceptual (logarithmic)
// scale Qt uses for volume sliders, turned into what each engine's sound output expects, so
// that one slider position sounds the same on both engines.
namespace PlayerVolume {

// Amplitude factor 0..1 of a slider value (20 -> about -26 dB, 50 -> about -16 dB, 100 -> 0 dB).
inline double Gain(int slider) {
    const double v = std::clamp(slider, 0, 100) / 100.0;
    return double(QAudio::convertVolume(float(v), QAudio::LogarithmicVolumeScale, QAudio::LinearVolumeScale));
}

// libVLC's volume percent for a slider value. libVLC hands its percent to the sound server as
// the server's own volume, which is cubic in amplitude (20 % measured -42 dB): the percent is
// the cube root of the gain.
inline int VlcPercent(int slider) {
    return int(std::lround(100.0 * std::cbrt(Gain(slider))));
}

} // namespace PlayerVolume
