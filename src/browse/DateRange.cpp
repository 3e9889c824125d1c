/*
 * Maps slider positions 0..100 to dates and back. For example, position 69 gives d = 31, one day
 * each for 31 days back, while position 68 gives d = 32 and (32 - 28) * 10 = 40 days back.
 */
#include "browse/DateRange.h"

#include <algorithm>

#include "util/Formats.h"

namespace DateRange {

QDate FirstDay() {
    return QDate(2000, 1, 1);
}

QDateTime SliderToDate(int position, const QDateTime& now) {
    position = std::clamp(position, 0, kMaximum);
    // Position 0 keeps the time spec of now but resets the time to midnight.
    if (position == 0) return QDateTime(FirstDay(), QTime(0, 0), now.timeSpec());
    const int d = kMaximum - position;
    const int daysBack = d <= 31 ? d : (d - 28) * 10;
    return now.addDays(-daysBack);
}

int DateToSlider(const QDate& day, const QDateTime& now, bool fromBar) {
    // Dates grow with the position, so walk once and keep the best match.
    if (fromBar) {
        // Starting at 0 means a day before FirstDay gives position 0 on the From bar.
        int best = 0;
        for (int p = 0; p <= kMaximum; ++p) {
            const QDate d = SliderToDate(p, now).date();
            if (d == day) return p;
            if (d < day) best = p;
        }
        return best;
    }
    for (int p = 0; p <= kMaximum; ++p) {
        const QDate d = SliderToDate(p, now).date();
        if (d >= day) return p;
    }
    // A day after now finds no position on or after it, so the To bar gives 100.
    return kMaximum;
}

QString RangeLabel(const QDate& day, const QDateTime& now) {
    return Formats::SpanText(QDateTime(day, now.time(), now.timeSpec()), now);
}

} // namespace DateRange
