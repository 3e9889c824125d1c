// The capture plan: counts of every mode, the worked plans to the last unit, the bounds.
#include <cmath>

#include <QtTest>

#include "frames/CapturePlan.h"

using Mode = CaptureSettings::Mode;

namespace {

// A default CaptureSettings serves as the logarithmic mode, which these rows label "log".
CaptureSettings logarithmic() {
    return {};
}
// unit 0 means seconds and 1 means minutes, as the rows pair (60, 0) with "60 s" and (1, 1) with
// "1 min".
CaptureSettings interval(double value, int unit) {
    CaptureSettings s;
    s.mode = Mode::Interval;
    s.captureSeconds = value;
    s.captureUnitItem = unit;
    return s;
}
CaptureSettings exactly(double frames) {
    CaptureSettings s;
    s.mode = Mode::ExactFrames;
    s.captureFrames = frames;
    return s;
}

// Positions for frames 1 to n; stop and the positions are in 100 ns units, with 1 s being
// 10000000, as the row names show.
QList<qint64> plan(qint64 stop, int n) {
    QList<qint64> positions;
    for (int i = 1; i <= n; ++i)
        positions << CapturePlan::GetCapturePosition(i, n, stop);
    return positions;
}

// n evenly spaced positions: steps(10, 5, 3) gives 10, 15, 20.
QList<qint64> steps(qint64 first, qint64 step, int n) {
    QList<qint64> positions;
    for (int i = 0; i < n; ++i)
        positions << first + i * step;
    return positions;
}

} // namespace

// Lets QTest carry CaptureSettings in a data column.
Q_DECLARE_METATYPE(CaptureSettings)

class CapturePlanTest : public QObject {
    Q_OBJECT
private slots:
    void frameCount_data() {
        QTest::addColumn<double>("lengthMs");
        QTest::addColumn<CaptureSettings>("settings");
        QTest::addColumn<int>("count");
        // Short clips get 3 frames; the pairs 116864/116865 ms and 138058/138059 ms fix to the
        // millisecond where the count rises to 4 and to 5.
        QTest::newRow("log 1 s") << 1000.0 << logarithmic() << 3;
        QTest::newRow("log 59 s") << 59000.0 << logarithmic() << 3;
        QTest::newRow("log 116864 ms") << 116864.0 << logarithmic() << 3;
        QTest::newRow("log 116865 ms") << 116865.0 << logarithmic() << 4;
        QTest::newRow("log 138058 ms") << 138058.0 << logarithmic() << 4;
        QTest::newRow("log 138059 ms") << 138059.0 << logarithmic() << 5;
        QTest::newRow("log 5 min") << 300000.0 << logarithmic() << 9;
        QTest::newRow("log 10 min") << 600000.0 << logarithmic() << 13;
        QTest::newRow("log 30 min") << 1800000.0 << logarithmic() << 20;
        QTest::newRow("log 45 min") << 2700000.0 << logarithmic() << 22;
        QTest::newRow("log 60 min") << 3600000.0 << logarithmic() << 24;
        QTest::newRow("log 90 min") << 5400000.0 << logarithmic() << 26;
        QTest::newRow("log 120 min") << 7200000.0 << logarithmic() << 28;
        QTest::newRow("log 180 min") << 10800000.0 << logarithmic() << 31;
        // The interval rows agree with length divided by interval, truncated, plus one, with a
        // floor of 3: 5 min every 60 s gives 5 + 1 = 6, and 60 s every 60 s gives 2, raised to 3.
        QTest::newRow("60 s every 60 s") << 60000.0 << interval(60, 0) << 3;
        QTest::newRow("120 s every 60 s") << 120000.0 << interval(60, 0) << 3;
        // 9999 / 1000 truncates to 9; plus one gives 10.
        QTest::newRow("9999 ms every 1 s") << 9999.0 << interval(1, 0) << 10;
        QTest::newRow("60 min every 1 min") << 3600000.0 << interval(1, 1) << 61;
        QTest::newRow("60 min every 5 min") << 3600000.0 << interval(5, 1) << 13;
        QTest::newRow("5 min every 60 s") << 300000.0 << interval(60, 0) << 6;
        // 2.9 s is taken as 2 s: 10000 / 2000 = 5, plus one gives 6.
        QTest::newRow("interval fraction truncated") << 10000.0 << interval(2.9, 0) << 6;
        QTest::newRow("exactly 15") << 3600000.0 << exactly(15) << 15;
        // A fixed count is truncated (7.9 becomes 7) and kept at a floor of 3.
        QTest::newRow("exactly 7.9") << 3600000.0 << exactly(7.9) << 7;
        QTest::newRow("exactly 2 raised") << 3600000.0 << exactly(2) << 3;
    }
    void frameCount() {
        QFETCH(double, lengthMs);
        QFETCH(CaptureSettings, settings);
        QFETCH(int, count);
        QCOMPARE(CapturePlan::GetCaptureFrameCount(lengthMs, settings), count);
    }

    void workedPlans_data() {
        QTest::addColumn<qint64>("stop");
        QTest::addColumn<int>("n");
        QTest::addColumn<QList<qint64>>("positions");
        // At 1 s and 5 s, all three positions sit at stop / 2.
        QTest::newRow("1 s") << qint64(10000000) << 3 << QList<qint64>{5000000, 5000000, 5000000};
        QTest::newRow("5 s") << qint64(50000000) << 3 << QList<qint64>{25000000, 25000000, 25000000};
        // The rows agree with 100000000 + i × (stop − 200000000) / (n + 1); here the step is
        // (100000000 − 200000000) / 4 = −25000000, so the positions fall from 75000000 to
        // 25000000.
        QTest::newRow("10 s descending")
            << qint64(100000000) << 3 << QList<qint64>{75000000, 50000000, 25000000};
        // (1200000000 − 200000000) / 5 = 200000000, so the positions are 300000000, 500000000,
        // 700000000 and 900000000.
        QTest::newRow("2 min") << qint64(1200000000) << 4
                               << QList<qint64>{300000000, 500000000, 700000000, 900000000};
        // The values are compared to the last unit, including the fifth position of 2099999999.
        QTest::newRow("5 min every 60 s")
            << qint64(3000000000) << 6
            << QList<qint64>{500000000, 900000000, 1300000000, 1700000000, 2099999999, 2500000000};
        // (36000000000 − 200000000) / 25 = 1432000000 and (36000000000 − 200000000) / 16 =
        // 2237500000; each plan starts one step past 100000000.
        QTest::newRow("60 min log") << qint64(36000000000) << 24 << steps(1532000000, 1432000000, 24);
        QTest::newRow("60 min exactly 15") << qint64(36000000000) << 15 << steps(2337500000, 2237500000, 15);
    }
    void workedPlans() {
        QFETCH(qint64, stop);
        QFETCH(int, n);
        QFETCH(QList<qint64>, positions);
        QCOMPARE(plan(stop, n), positions);
    }

    // Plans given by their ends only.
    void workedPlanEnds() {
        // (6000000000 − 200000000) / 14 = 414285714.28…, so the first position is 514285714, with
        // the fraction dropped.
        const QList<qint64> ten = plan(6000000000, 13);
        QCOMPARE(ten.mid(0, 3), (QList<qint64>{514285714, 928571428, 1342857142}));
        QCOMPARE(ten.last(), qint64(5485714285));
        const QList<qint64> thirty = plan(18000000000, 20);
        QCOMPARE(thirty.mid(0, 2), (QList<qint64>{947619047, 1795238095}));
        QCOMPARE(thirty.last(), qint64(17052380952));
        // These counts tie the two plans above to the logarithmic counts for 10 and 30 minutes.
        QCOMPARE(CapturePlan::GetCaptureFrameCount(600000, logarithmic()), 13);
        QCOMPARE(CapturePlan::GetCaptureFrameCount(1800000, logarithmic()), 20);
    }

    // Every position of every plan lies within the video, whatever its length.
    void positionsStayInsideTheVideo() {
        QStringList outside;
        // An uneven step of 3333331 covers 1201 lengths from 0 to about 400 s, zero included, with
        // counts up to 1000.
        for (qint64 stop = 0; stop <= 4000000000LL; stop += 3333331) {
            for (int n : {3, 4, 7, 13, 31, 100, 1000}) {
                for (int i = 1; i <= n; ++i) {
                    const qint64 pos = CapturePlan::GetCapturePosition(i, n, stop);
                    if (pos < 0 || pos > stop)
                        outside << QString("L=%1 n=%2 i=%3 -> %4").arg(stop).arg(n).arg(i).arg(pos);
                }
            }
        }
        // Adds 61 frames over 10 and 100 hours, far beyond the range of the first loop.
        for (qint64 stop : {qint64(360000000000), qint64(3600000000000)})
            for (int i = 1; i <= 61; ++i)
                if (const qint64 pos = CapturePlan::GetCapturePosition(i, 61, stop); pos < 0 || pos > stop)
                    outside << QString::number(pos);
        // Only the first five positions outside the video are printed.
        QVERIFY2(outside.isEmpty(), qPrintable(outside.mid(0, 5).join("; ")));
    }

    void badIntervalsAreConfigurationErrors_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("unit");
        // 0.5 s and 0.9 min truncate to a zero interval, as the 2.9 s row above truncates to 2.
        QTest::newRow("zero seconds") << 0.0 << 0;
        QTest::newRow("half a second") << 0.5 << 0;
        QTest::newRow("zero minutes") << 0.9 << 1;
        QTest::newRow("negative") << -5.0 << 0;
        // In milliseconds, 40000 min is 2400000000 and 3000000 s is 3000000000, both above
        // 2147483647.
        QTest::newRow("minutes overflow 32 bits") << 40000.0 << 1;
        QTest::newRow("seconds overflow 32 bits") << 3000000.0 << 0;
        QTest::newRow("beyond 32 bits") << 1e12 << 0;
    }
    void badIntervalsAreConfigurationErrors() {
        QFETCH(double, value);
        QFETCH(int, unit);
        QVERIFY_THROWS_EXCEPTION(CaptureConfigError, CapturePlan::ValidateSettings(interval(value, unit)));
        // Counting throws as well as validating, so no count is ever produced from such an
        // interval.
        QVERIFY_THROWS_EXCEPTION(CaptureConfigError,
                                 CapturePlan::GetCaptureFrameCount(60000, interval(value, unit)));
    }
    // A fixed count that is not a number, or one beyond the cap, would be planned (and the old
    // strip deleted) before the memory ran out, or be read as any count at all.
    void badFrameCountsAreConfigurationErrors_data() {
        QTest::addColumn<double>("value");
        QTest::newRow("a billion") << 1e9;
        QTest::newRow("one above the cap") << double(CapturePlan::kMaxExactFrames + 1);
        QTest::newRow("1e300") << 1e300;
        QTest::newRow("nan") << std::nan("");
        // HUGE_VAL is positive infinity for double.
        QTest::newRow("inf") << HUGE_VAL;
        QTest::newRow("-inf") << -HUGE_VAL;
    }
    void badFrameCountsAreConfigurationErrors() {
        QFETCH(double, value);
        QVERIFY_THROWS_EXCEPTION(CaptureConfigError, CapturePlan::ValidateSettings(exactly(value)));
        QVERIFY_THROWS_EXCEPTION(CaptureConfigError, CapturePlan::GetCaptureFrameCount(60000, exactly(value)));
    }
    void frameCountUpToTheCap() {
        // kMaxExactFrames + 0.5 truncates to the cap, so it must validate without throwing.
        CapturePlan::ValidateSettings(exactly(CapturePlan::kMaxExactFrames + 0.5));
        QCOMPARE(CapturePlan::GetCaptureFrameCount(60000, exactly(CapturePlan::kMaxExactFrames)),
                 CapturePlan::kMaxExactFrames);
    }
    void otherModesIgnoreTheInterval() {
        // A zero captureSeconds would be an error in interval mode; in logarithmic mode it neither
        // throws nor changes the 5-minute count of 9.
        CaptureSettings s = logarithmic();
        s.captureSeconds = 0;
        CapturePlan::ValidateSettings(s);
        QCOMPARE(CapturePlan::GetCaptureFrameCount(300000, s), 9);
    }
};

// No QApplication is created: the plan is pure computation.
QTEST_APPLESS_MAIN(CapturePlanTest)
#include "capture_plan_test.moc"
