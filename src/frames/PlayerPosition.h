#pragma once

#include <QtGlobal>

// The player's position arithmetic, apart from any widget: the position held as a double in
// seconds (the debug field edVideoPositionSeconds only shows it), the frame and second steps,
// the slider's mapping and its press-away-from-thumb jump, and the engine position a seek
// asks for.
namespace PlayerPosition {

// One frame step: 1/30 s as a single-precision value (0.033333335), so that ">" at 10.000 s
// gives 10.033333 and lands on the next picture of a 30 fps video.
inline constexpr double kFrameStep = double(float(1.0 / 30.0));
inline constexpr double kSecondStep = 1.0;

// position + delta, never below 0.
double Step(double position, double delta);

// The engine position (100-ns units) for seconds: rounded up to the next unit, so the picture
// whose time lies inside the last unit is the one shown (10.033333335 s is 100,333,334 and
// shows the picture at 10.0333333... s, which rounding down would miss by a third of a unit).
qint64 SeekUnits(double seconds);

// Slider value for a position: trunc(seconds / length * maximum); 0 without a length.
int SliderValue(double seconds, double lengthSeconds, int maximum);
// Position for a slider value: length * value / maximum.
double SliderSeconds(int value, double lengthSeconds, int maximum);

// A press at x on a slider of that width: the value it jumps to, or -1 when the press lies
// within 1 pixel of the thumb (thumb x = round(value / maximum * width)) and does nothing.
int JumpValue(int x, int width, int value, int maximum);

} // namespace PlayerPosition
