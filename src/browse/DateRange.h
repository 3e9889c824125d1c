#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// The library view's date range as slider positions 0..100: 0 is 2000-01-01, the 31 rightmost
// steps are one day each back from now, the others ten days each (32 steps from the right is
// 40 days ago, 99 is 710 days ago). The clock is passed in, so tests fix "now".
namespace DateRange {

constexpr int kMaximum = 100;

// The earliest date of the range (slider position 0).
QDate FirstDay();

// The date-time a slider position stands for (the time of day of now, except for position 0,
// which is 2000-01-01 00:00). Positions outside 0..100 are clamped.
QDateTime SliderToDate(int position, const QDateTime& now);

// The slider position whose date falls on the day; when no position does, the nearest one
// that still covers the day: for the From bar the last position on or before it, for the To
// bar the first position on or after it (0 and 100 at the ends).
int DateToSlider(const QDate& day, const QDateTime& now, bool fromBar);

// The range label: the span from the day (at the current time of day) to now, "0s" for today,
// "<expired>" for a later day.
QString RangeLabel(const QDate& day, const QDateTime& now);

} // namespace DateRange
