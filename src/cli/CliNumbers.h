#pragma once

#include <QString>

// Range checks of the numbers given on the command line, made before a command touches
// anything: a text that is not a finite number, or lies outside its range, is refused with a
// message naming the option and the range. They only check; each command reads the value
// its own way (positions, for one, are turned into 100-ns ticks from the decimal text).
namespace CliNumbers {

// The largest position in seconds a command takes (about 31 years): far beyond any video,
// and its 100-ns ticks stay far from the limits of 64 bits.
inline constexpr double kMaxSeconds = 1e9;

// True when text is a finite number from min to max (C locale, as typed: "2.5", "1e3");
// wholeOnly also refuses fractions. Otherwise false with *error, e.g.
// "--frames must be a whole number from 3 to 10000, not 1e9".
bool CheckNumber(const QString& text, double min, double max, bool wholeOnly, const QString& name,
                 QString* error);

} // namespace CliNumbers
