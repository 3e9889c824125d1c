#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// Fixed text forms for dates, times, sizes and counts, and the program's date-time units:
// day counts since 1899-12-30 in local time (the fraction is the time of day) and
// 100-nanosecond ticks (10,000,000 per second).
namespace Formats {

constexpr qint64 kTicksPerSecond = 10'000'000;
constexpr qint64 kTicksPerMs = 10'000;
constexpr qint64 kTicksPerDay = 86'400LL * kTicksPerSecond;

// Local date-time <-> day count since 1899-12-30 00:00 local time. A negative count keeps
// the day in its whole part and the time of day in its fraction's magnitude. An invalid
// date-time gives 0; a day count gives a local QDateTime with millisecond precision.
double DateTimeToDays(const QDateTime& dt);
QDateTime DaysToDateTime(double days);

// Date-time <-> ticks counted from the same origin, without the rounding of a double.
qint64 DateTimeToTicks(const QDateTime& dt);
QDateTime TicksToDateTime(qint64 ticks);
// Durations: a day count as ticks and back, milliseconds and seconds as ticks.
qint64 DaysToTicks(double days);
double TicksToDays(qint64 ticks);
inline qint64 MsToTicks(qint64 ms) {
    return ms * kTicksPerMs;
}
inline qint64 TicksToMs(qint64 ticks) {
    return ticks / kTicksPerMs;
}
// Decimal seconds as written ("8.04", "12", "0.5", ".5") to ticks, digit by digit and never
// through a binary fraction, so 8.04 is exactly 80,400,000. Digits past the seventh decimal
// lie inside one tick and are dropped. False for anything else (signs, exponents, commas,
// blanks, too large).
bool ParseSecondsToTicks(QStringView text, qint64* ticks);
// Seconds held in a double (from decimal text with at most 7 decimals) to the nearest tick:
// 8.04 * 10^7 is 80,399,999.999... in binary and must not become 80,399,999.
qint64 SecondsToTicks(double seconds);

// "yyyy-mm-dd hh:nn:ss.zzz" and "yyyy-mm-dd hh:nn:ss".
QString FormatTimestampMs(const QDateTime& dt);
QString FormatTimestamp(const QDateTime& dt);
// Reads "yyyy-m-d[ h:n[:s[.z]]]" with "T" accepted in place of the blank; invalid when not.
QDateTime ParseIsoDateTime(const QString& text);

// 65 -> "00:01:05"; hours grow past two digits.
QString SecondsToHms(qint64 seconds);
// Digits grouped by thousands with ",", whatever the locale ("1,234,567").
QString FormatCount(qint64 n);
// "1,023b", "1.00KB", "2.50MB", "1.00GB", in the default locale's grouping and decimals.
QString FormatFileSize(qint64 bytes);
// The same in a given locale (a caller formatting many sizes makes the locale once).
QString FormatFileSize(qint64 bytes, const QLocale& locale);
// Time from the day of d at the current time of day until now: "1d 2h 3m", "0s";
// "<expired>" for a d after today.
QString SpanText(const QDateTime& d, const QDateTime& now = QDateTime::currentDateTime());
// From now until d; a d in the past gives "<expired>", or the elapsed text + " ago" when
// allowPast is set.
QString SpanUntil(const QDateTime& d, bool allowPast, const QDateTime& now = QDateTime::currentDateTime());

} // namespace Formats
