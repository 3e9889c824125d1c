#include "cli/CliNumbers.h"

#include <cmath>

#include <QLocale>

namespace CliNumbers {

namespace {

QString formatBound(double v) {
    return QLocale::c().toString(v, 'f', QLocale::FloatingPointShortest);
}

} // namespace

bool CheckNumber(const QString& text, double min, double max, bool wholeOnly, const QString& name,
                 QString* error) {
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    // toDouble takes "nan" and "inf" as numbers; neither is a count, an interval or a position.
    ok = ok && std::isfinite(value) && value >= min && value <= max && (!wholeOnly || std::trunc(value) == value);
    if (!ok && error)
        *error = QStringLiteral("%1 must be %2 from %3 to %4, not %5")
                     .arg(name, wholeOnly ? QStringLiteral("a whole number") : QStringLiteral("a number"),
                          formatBound(min), formatBound(max), text);
    return ok;
}

} // namespace CliNumbers
