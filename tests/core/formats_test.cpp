// Day counts, ticks and the fixed text formats.
#include <QLocale>
#include <QtTest>

#include "util/Formats.h"

using namespace Formats;

// Data-driven QtTest cases for the Formats helpers: the rows from each _data slot feed the slot of
// the same name without the suffix.
class FormatsTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this after every test function, so the German and US English defaults set in
    // numbers() and fileSizes() do not carry into later tests.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void dayCounts_data() {
        QTest::addColumn<QDateTime>("dt");
        QTest::addColumn<double>("days");
        // Days count from 1899-12-30 00:00 as 0.0, with the time of day as the fraction;
        // 2000-01-01 is 36,526 days on, and 06:00 adds 0.25.
        QTest::newRow("origin") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 0.0;
        QTest::newRow("noon next day") << QDateTime(QDate(1899, 12, 31), QTime(12, 0)) << 1.5;
        QTest::newRow("2000-01-01 06:00") << QDateTime(QDate(2000, 1, 1), QTime(6, 0)) << 36526.25;
        // The expected value is -1.25, not -0.75: the whole part steps one day back and the
        // fraction still counts forward from that midnight, so 0.25 means 06:00 on 1899-12-29.
        QTest::newRow("before origin") << QDateTime(QDate(1899, 12, 29), QTime(6, 0)) << -1.25;
    }
    void dayCounts() {
        QFETCH(QDateTime, dt);
        QFETCH(double, days);
        QCOMPARE(DateTimeToDays(dt), days);
        // Each row must round-trip both ways, and the ticks reached from the date and from the day
        // count must agree exactly.
        QCOMPARE(DaysToDateTime(days), dt);
        QCOMPARE(TicksToDateTime(DateTimeToTicks(dt)), dt);
        QCOMPARE(DateTimeToTicks(dt), DaysToTicks(days));
    }

    void millisecondsSurvive() {
        const QDateTime dt(QDate(2024, 2, 29), QTime(23, 59, 59, 999));
        // 999 ms just before midnight must come back from a double day count without losing the
        // last millisecond.
        QCOMPARE(DaysToDateTime(DateTimeToDays(dt)), dt);
        QCOMPARE(TicksToDateTime(DateTimeToTicks(dt)), dt);
        // A tick is 100 ns: 1,500 ms is 15,000,000 ticks.
        QCOMPARE(MsToTicks(1500), qint64(15'000'000));
        // An invalid QDateTime gives 0.0.
        QCOMPARE(DateTimeToDays(QDateTime()), 0.0);
    }

    void timestamps() {
        const QDateTime dt(QDate(2013, 9, 15), QTime(14, 25, 1, 7));
        QCOMPARE(FormatTimestampMs(dt), QString("2013-09-15 14:25:01.007"));
        QCOMPARE(FormatTimestamp(dt), QString("2013-09-15 14:25:01"));
        QCOMPARE(ParseIsoDateTime("2013-09-15T14:25:01"), QDateTime(QDate(2013, 9, 15), QTime(14, 25, 1)));
        // Single-digit month and day are accepted, and a bare date means midnight.
        QCOMPARE(ParseIsoDateTime("2000-1-1"), QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
        // The fraction is read as a millisecond count as written, so ".5" gives 5 ms, not 500.
        QCOMPARE(ParseIsoDateTime("2013-09-15 14:25:01.5"),
                 QDateTime(QDate(2013, 9, 15), QTime(14, 25, 1, 5)));
        // A day-first dotted date is not accepted.
        QVERIFY(!ParseIsoDateTime("15.09.2013").isValid());
        // A well-formed but nonexistent date, 30 February, is rejected.
        QVERIFY(!ParseIsoDateTime("2013-02-30").isValid());
    }

    // Decimal seconds become ticks digit by digit; a double in seconds rounds to the nearest.
    void secondsToTicks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("ticks");
        // Whole and fractional digits are taken as text, so 8.04 gives exactly 80,400,000 ticks
        // with no binary rounding.
        QTest::newRow("8.04") << "8.04" << true << qint64(80'400'000);
        QTest::newRow("3.28") << "3.28" << true << qint64(32'800'000);
        QTest::newRow("whole") << "12" << true << qint64(120'000'000);
        QTest::newRow("point first") << ".5" << true << qint64(5'000'000);
        QTest::newRow("point last") << "7." << true << qint64(70'000'000);
        QTest::newRow("one tick") << "0.0000001" << true << qint64(1);
        // Digits past the seventh decimal are dropped, not rounded: 1.9 ticks becomes 1.
        QTest::newRow("below a tick") << "0.00000019" << true << qint64(1);
        // This is the largest qint64; one more tick in the next row overflows and must fail.
        QTest::newRow("large") << "922337203685.4775807" << true << qint64(9'223'372'036'854'775'807);
        QTest::newRow("too large") << "922337203685.4775808" << false << qint64(0);
        QTest::newRow("huge") << "99999999999999999999" << false << qint64(0);
        // Only plain digits with at most one point pass; signs, exponents, commas, spaces and a
        // lone point all fail.
        QTest::newRow("negative") << "-1" << false << qint64(0);
        QTest::newRow("plus") << "+1" << false << qint64(0);
        QTest::newRow("exponent") << "1e3" << false << qint64(0);
        QTest::newRow("comma") << "8,04" << false << qint64(0);
        QTest::newRow("blank") << " 8" << false << qint64(0);
        QTest::newRow("two points") << "1.2.3" << false << qint64(0);
        QTest::newRow("point alone") << "." << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
    }
    void secondsToTicks() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, ticks);
        // Seeded with -1; the value is checked only when parsing succeeds.
        qint64 got = -1;
        QCOMPARE(ParseSecondsToTicks(text, &got), ok);
        if (ok) QCOMPARE(got, ticks);
    }
    void secondsInADoubleRoundToTheNearestTick() {
        for (int frame = 0; frame < 100000; ++frame) {
            // Each 0.04 s frame is formatted to two decimals and read back as a double, e.g. frame
            // 201 gives 8.04; such doubles are not exact, and only rounding to the nearest tick
            // makes every one equal frame times 400,000.
            const double seconds = QString::number(frame * 0.04, 'f', 2).toDouble();
            QCOMPARE(SecondsToTicks(seconds), qint64(frame) * 400'000);
        }
        // Negative and NaN inputs give zero ticks.
        QCOMPARE(SecondsToTicks(-1), qint64(0));
        QCOMPARE(SecondsToTicks(std::nan("")), qint64(0));
    }

    void numbers() {
        QCOMPARE(SecondsToHms(0), QString("00:00:00"));
        QCOMPARE(SecondsToHms(65), QString("00:01:05"));
        // Hours are not wrapped at 24 and may exceed two digits: 360,000 s is 100 hours.
        QCOMPARE(SecondsToHms(360000), QString("100:00:00"));
        // The German default would group with dots; the comma results show FormatCount does not
        // follow the default locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(FormatCount(1234567), QString("1,234,567"));
        QCOMPARE(FormatCount(999), QString("999"));
        QCOMPARE(FormatCount(-1000), QString("-1,000"));
    }

    void fileSizes_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // Sizes under 1,024 stay in bytes with grouping and no decimals; larger ones are divided
        // by powers of 1,024 and get two decimals.
        QTest::newRow("bytes") << qint64(1023) << "1,023b";
        QTest::newRow("KB") << qint64(1024) << "1.00KB";
        // 2,621,440 bytes is 2.5 times 1,048,576, shown as 2.50MB.
        QTest::newRow("MB") << qint64(1048576 * 5 / 2) << "2.50MB";
        // GB is the top unit: 1,500 GiB stays 1,500.00GB with grouping.
        QTest::newRow("GB") << qint64(1073741824) * 1500 << "1,500.00GB";
        QTest::newRow("negative") << qint64(-5) << "-5b";
    }
    void fileSizes() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(FormatFileSize(bytes), text);
    }

    void spans() {
        const QDateTime now(QDate(2020, 5, 10), QTime(12, 0, 0));
        // now is 12:00 on 10 May; four hours earlier the same day shows "0s", 2 days 11 hours
        // earlier shows whole days only, and a time after now is "<expired>".
        QCOMPARE(SpanText(QDateTime(QDate(2020, 5, 10), QTime(8, 0)), now), QString("0s"));
        QCOMPARE(SpanText(QDateTime(QDate(2020, 5, 8), QTime(1, 0)), now), QString("2d"));
        QCOMPARE(SpanText(QDateTime(QDate(2020, 5, 11), QTime(1, 0)), now), QString("<expired>"));
        // 3,661 s splits into 1 h, 1 m and 1 s; the flag decides whether a past time is
        // "<expired>" or counted back with "ago", here 90 s as 1m 30s.
        QCOMPARE(SpanUntil(now.addSecs(3661), false, now), QString("1h 1m 1s"));
        QCOMPARE(SpanUntil(now.addSecs(-90), false, now), QString("<expired>"));
        QCOMPARE(SpanUntil(now.addSecs(-90), true, now), QString("1m 30s ago"));
    }
};

// Runs the test object under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(FormatsTest)
#include "formats_test.moc"
