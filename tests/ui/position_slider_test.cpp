// The position slider's press rule on the widget itself: a press within 1 pixel of the thumb
// leaves the value alone, a press further away jumps there (maximum = width in pixels).
#include <QSignalSpy>
#include <QtTest>

#include "frames/ui/PlayerArea.h"

class PositionSliderTest : public QObject {
    Q_OBJECT
private slots:
    void pressJumpsOnlyAwayFromTheThumb_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("value");
        QTest::newRow("on the thumb") << 100 << 100;
        QTest::newRow("1 px off") << 101 << 100;
        QTest::newRow("2 px off") << 102 << 102;
        QTest::newRow("far") << 350 << 350;
    }
    void pressJumpsOnlyAwayFromTheThumb() {
        QFETCH(int, x);
        QFETCH(int, value);
        PositionSlider slider;
        slider.resize(400, 20);
        slider.setMaximum(400);
        slider.setValue(100);
        slider.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slider));
        QSignalSpy changed(&slider, &QSlider::valueChanged);
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(x, 10));
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(x, 10));
        QCOMPARE(slider.value(), value);
        QCOMPARE(changed.size(), value == 100 ? 0 : 1);
    }
};

QTEST_MAIN(PositionSliderTest)
#include "position_slider_test.moc"
