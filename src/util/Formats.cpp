/*
 * Converts between local date-times, day counts from 1899-12-30 and 100-nanosecond ticks, and
 * renders timestamps, durations, counts and file sizes as text. The day-count and tick conversions
 * share kOrigin and one sign rule: before the origin, the time of day moves the value further from
 * zero rather than toward it. SpanText and SpanUntil both hand a count of seconds to spanParts,
 * which drops zero units.
 */
#include "util/Formats.h"

#include <cmath>
#include <limits>

#include <QLocale>
#include <QRegularExpression>

namespace Formats {

// Whole seconds build up with overflow checks, and the fraction is kept as up to seven decimal
// digits, then padded. For "8.04": whole 8, fraction 4 after two digits, padded to 400,000, giving
// 80,000,000 + 400,000 = 80,400,000. A second point is not a digit, so it fails the next check.
bool ParseSecondsToTicks(QStringView text, qint64* ticks) {
    qint64 whole = 0;
    qint64 fraction = 0;
    int fractionDigits = 0;
    bool seenDigit = false, seenPoint = false;
    for (const QChar c : text) {
        if (c == u'.' && !seenPoint) {
            seenPoint = true;
            continue;
        }
        if (c < u'0' || c > u'9') return false;
        const int digit = c.unicode() - u'0';
        seenDigit = true;
        if (!seenPoint) {
            if (__builtin_mul_overflow(whole, qint64(10), &whole) || __builtin_add_overflow(whole, digit, &whole))
                return false;
        } else if (fractionDigits < 7) {
            fraction = fraction * 10 + digit;
            ++fractionDigits;
        }
    }
    // A lone "." or empty text has no digit and is rejected.
    if (!seenDigit) return false;
    // "0.5" keeps fraction 5 with one digit, padded to 5,000,000 ticks.
    for (; fractionDigits < 7; ++fractionDigits) fraction *= 10;
    qint64 result = 0;
    if (__builtin_mul_overflow(whole, kTicksPerSecond, &result) || __builtin_add_overflow(result, fraction, &result))
        return false;
    if (ticks) *ticks = result;
    return true;
}

qint64 SecondsToTicks(double seconds) {
    // Zero also returns 0 here.
    if (!(seconds > 0)) return 0; // negative and NaN
    const double ticks = std::round(seconds * double(kTicksPerSecond));
    // 9.2e18 lies just under the qint64 maximum, so the cast below it cannot overflow.
    return ticks >= 9.2e18 ? std::numeric_limits<qint64>::max() : qint64(ticks);
}

namespace {

const QDate kOrigin(1899, 12, 30);
constexpr qint64 kMsPerDay = 86'400'000;

// Zero units are left out, and seconds appear only when nonzero or when nothing else was written:
// 90,061 gives "1d 1h 1m 1s", 3,600 gives "1h", and 0 gives "0s".
QString spanParts(qint64 s) {
    const qint64 d = s / 86400;
    const qint64 h = (s % 86400) / 3600;
    const qint64 m = (s % 3600) / 60;
    const qint64 sec = s % 60;
    QStringList parts;
    if (d > 0) parts << QString::number(d) + u'd';
    if (h > 0) parts << QString::number(h) + u'h';
    if (m > 0) parts << QString::number(m) + u'm';
    if (sec > 0 || parts.isEmpty()) parts << QString::number(sec) + u's';
    return parts.join(u' ');
}

} // namespace

qint64 DateTimeToTicks(const QDateTime& dt) {
    if (!dt.isValid()) return 0;
    const QDateTime local = dt.toLocalTime();
    const qint64 day = kOrigin.daysTo(local.date());
    const qint64 ms = local.time().msecsSinceStartOfDay();
    const qint64 t = ms * kTicksPerMs;
    // Before the origin the time is subtracted, so 1899-12-29 06:00 is day -1 and gives minus one
    // day minus six hours in ticks.
    return day >= 0 ? day * kTicksPerDay + t : day * kTicksPerDay - t;
}

QDateTime TicksToDateTime(qint64 ticks) {
    const qint64 day = ticks / kTicksPerDay; // truncates toward zero, like the day count
    // The magnitude of the remainder is the time of day. For minus 1.25 days of ticks: day -1,
    // rest a quarter day, so 06:00 on 1899-12-29.
    const qint64 rest = std::llabs(ticks - day * kTicksPerDay);
    return QDateTime(kOrigin.addDays(day), QTime::fromMSecsSinceStartOfDay(int(rest / kTicksPerMs)),
                     Qt::LocalTime);
}

double DateTimeToDays(const QDateTime& dt) {
    if (!dt.isValid()) return 0.0;
    const QDateTime local = dt.toLocalTime();
    const qint64 day = kOrigin.daysTo(local.date());
    const double frac = double(local.time().msecsSinceStartOfDay()) / double(kMsPerDay);
    // This uses the same sign rule as DateTimeToTicks, so 1899-12-29 06:00 gives -1.25.
    return day >= 0 ? double(day) + frac : double(day) - frac;
}

QDateTime DaysToDateTime(double days) {
    if (!std::isfinite(days)) return {};
    qint64 day = qint64(std::trunc(days));
    qint64 ms = std::llround(std::fabs(days - double(day)) * double(kMsPerDay));
    // A fraction such as 0.9999999999 rounds to 86,400,000 ms. That becomes 00:00 of the next day
    // away from zero.
    if (ms >= kMsPerDay) { // rounding reached the next day
        ms -= kMsPerDay;
        day += days >= 0 ? 1 : -1;
    }
    return QDateTime(kOrigin.addDays(day), QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::LocalTime);
}

qint64 DaysToTicks(double days) {
    return std::llround(days * double(kTicksPerDay));
}

double TicksToDays(qint64 ticks) {
    return double(ticks) / double(kTicksPerDay);
}

QString FormatTimestampMs(const QDateTime& dt) {
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString FormatTimestamp(const QDateTime& dt) {
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime ParseIsoDateTime(const QString& text) {
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(\d{1,4})-(\d{1,2})-(\d{1,2})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3}))?)?)?\s*$)"));
    // Each "T" becomes a blank before matching.
    QString t = text;
    t.replace(u'T', u' ');
    const auto m = re.match(t);
    if (!m.hasMatch()) return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Time fields that are not present capture as empty text, and toInt turns them into 0.
    QString msText = m.captured(7);
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), msText.toInt());
    // Fields out of range, such as month 13 or hour 25, yield an invalid QDateTime.
    if (!date.isValid() || !time.isValid()) return {};
    return QDateTime(date, time, Qt::LocalTime);
}

QString SecondsToHms(qint64 seconds) {
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    const qint64 s = seconds % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(h, 2, 10, QChar(u'0'))
        .arg(m, 2, 10, QChar(u'0'))
        .arg(s, 2, 10, QChar(u'0'));
}

QString FormatCount(qint64 n) {
    // Writing -(n + 1) + 1ULL avoids negating the qint64 minimum. For that value, -(n + 1) is the
    // maximum, and adding 1ULL gives 2^63 as an unsigned number.
    QString digits = QString::number(n < 0 ? -(n + 1) + 1ULL : quint64(n));
    // Commas are inserted from the right: "1234567" gets one at index 4, then at index 1, giving
    // "1,234,567".
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return n < 0 ? u'-' + digits : digits;
}

QString FormatFileSize(qint64 n) {
    return FormatFileSize(n, QLocale());
}

QString FormatFileSize(qint64 n, const QLocale& loc) {
    // The thresholds are binary: 2,621,440 bytes gives 2.50MB.
    if (n < 1024) return loc.toString(n) + QStringLiteral("b");
    if (n < 1048576) return loc.toString(double(n) / 1024.0, 'f', 2) + QStringLiteral("KB");
    if (n < 1073741824) return loc.toString(double(n) / 1048576.0, 'f', 2) + QStringLiteral("MB");
    return loc.toString(double(n) / 1073741824.0, 'f', 2) + QStringLiteral("GB");
}

QString SpanText(const QDateTime& d, const QDateTime& now) {
    if (d.date() > now.date()) return QStringLiteral("<expired>");
    // The date of d is paired with now's time of day, so the times cancel and apart from clock
    // changes only whole days count. A d three days back gives 259,200 seconds, which is "3d".
    const QDateTime from(d.date(), now.time(), now.timeSpec());
    return spanParts(from.secsTo(now));
}

QString SpanUntil(const QDateTime& d, bool allowPast, const QDateTime& now) {
    // The result is positive when d lies ahead of now.
    const qint64 s = now.secsTo(d);
    if (s >= 0) return spanParts(s);
    if (!allowPast) return QStringLiteral("<expired>");
    return spanParts(-s) + QStringLiteral(" ago");
}

} // namespace Formats
