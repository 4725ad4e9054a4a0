/*
 * Checks how a two-handled slider turns positions, drags and keys into a pair of values. The tests
 * build a slider of known size through one fixture, whose inverse mapping from value to pixel
 * tells them where to press. They then read the values back directly or through the change signal,
 * which carries the start and the end together. The rules pinned down are that values land on the
 * division grid, the start does not pass the end, and right to left mirrors both the track and the
 * arrow keys.
 */
#include "shared/range_slider.h"

#include <QSignalSpy>
#include <QTest>

#include "test_main.h"

class RangeSliderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void snapsToDivisions_data();
    void snapsToDivisions();
    void dragMovesNearerHandleAndKeepsOrder();
    void rightToLeftPutsMinimumAtRight();
    void keysStepActiveHandle();
    void startBelowBoundsIsDrawnAtStart();
};

namespace {
// Holds a slider whose geometry makes positions easy to work out: the width of 424 is 12 pixels of
// margin, 400 of track and 12 of margin.
struct Fixture {
    RangeSlider slider;
    Fixture(double min, double max, int divisions, double start, double end)
    {
        // Set explicitly so that the result does not hang on the application's direction; tests
        // that want the mirrored case switch it afterwards.
        slider.setLayoutDirection(Qt::LeftToRight);
        slider.resize(424, 54);   // a 400-pixel track between the handle margins
        slider.setRange(min, max, divisions);
        slider.setValues(start, end);
    }
    // Pixel for a value, on the slider's middle row. On 0 to 10, at(3) is 12 + 0.3 * 400 = 132. It
    // holds for left to right only, and the range must not be empty because its span is the
    // divisor.
    QPoint at(double value) const
    {
        const double span = slider.maximum() - slider.minimum();
        return QPoint(int(12 + (value - slider.minimum()) / span * 400), 27);
    }
};
} // namespace

void RangeSliderTest::snapsToDivisions_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");
    // The step is 10 / 20 = 0.5. This position stands for 3.7, which is 7.4 steps and rounds to 7,
    // hence 3.5.
    QTest::newRow("nearest tenth of 0..10") << 0.0 << 10.0 << 12.0 + 0.37 * 400 << 3.5;
    QTest::newRow("past the end is the maximum") << 0.0 << 10.0 << 900.0 << 10.0;
    QTest::newRow("before the start is the minimum") << 0.0 << 10.0 << -50.0 << 0.0;
    // The position is 19.98 steps along, so it rounds to the last one, which must give the maximum
    // itself.
    QTest::newRow("odd bounds end on the maximum exactly") << 1.2 << 9.4 << 12.0 + 0.999 * 400 << 9.4;
    // The step is 8.2 / 20 = 0.41, and a twentieth of the track is one step above 1.2. Snapping
    // from zero would give another value.
    QTest::newRow("odd bounds snap from their minimum") << 1.2 << 9.4 << 12.0 + 0.05 * 400 << 1.2 + 0.41;
}

void RangeSliderTest::snapsToDivisions()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, x);
    QFETCH(double, expected);
    Fixture f(min, max, 20, min, max);
    // The tolerance absorbs the rounding of steps such as 0.41, which have no exact binary form.
    QVERIFY(qAbs(f.slider.valueAt(x) - expected) < 1e-9);
}

void RangeSliderTest::dragMovesNearerHandleAndKeepsOrder()
{
    Fixture f(0, 10, 20, 2, 8);
    QSignalSpy changes(&f.slider, &RangeSlider::valuesChanged);
    // The press at 3 is 1 away from the start and 5 away from the end, so the start takes it and
    // jumps there at once.
    QTest::mousePress(&f.slider, Qt::LeftButton, {}, f.at(3));
    QCOMPARE(f.slider.activeHandle(), RangeSlider::Handle::Start);
    QCOMPARE(f.slider.start(), 3.0);
    // Dragged past the end, the start stops on it.
    QTest::mouseMove(&f.slider, f.at(9.5));
    QCOMPARE(f.slider.start(), 8.0);
    QCOMPARE(f.slider.end(), 8.0);
    QTest::mouseRelease(&f.slider, Qt::LeftButton, {}, f.at(9.5));
    QVERIFY(!changes.isEmpty());
    // Intermediate reports count too: a listener must not see a crossed pair even for a moment
    // during the drag.
    for (const QList<QVariant> &change : changes)
        QVERIFY(change.at(0).toDouble() <= change.at(1).toDouble());
    QCOMPARE(changes.last().at(0).toDouble(), 8.0);

    // A press near the end takes the end handle.
    QTest::mousePress(&f.slider, Qt::LeftButton, {}, f.at(9.9));
    QCOMPARE(f.slider.activeHandle(), RangeSlider::Handle::End);
    QCOMPARE(f.slider.end(), 10.0);
    QTest::mouseRelease(&f.slider, Qt::LeftButton, {}, f.at(9.9));
}

void RangeSliderTest::rightToLeftPutsMinimumAtRight()
{
    Fixture f(0, 10, 20, 0, 10);
    f.slider.setLayoutDirection(Qt::RightToLeft);
    QVERIFY(f.slider.handleCentre(RangeSlider::Handle::Start).x() > f.slider.handleCentre(RangeSlider::Handle::End).x());
    // Pixel 412 is the right end of the track and now means the minimum, while pixel 12 means the
    // maximum.
    QCOMPARE(f.slider.valueAt(12 + 400), 0.0);
    QCOMPARE(f.slider.valueAt(12), 10.0);
}

void RangeSliderTest::keysStepActiveHandle()
{
    Fixture f(0, 10, 20, 2, 8);
    QSignalSpy changes(&f.slider, &RangeSlider::valuesChanged);
    f.slider.setActiveHandle(RangeSlider::Handle::End);
    QTest::keyClick(&f.slider, Qt::Key_Right);
    // One key press moves by one division, here 0.5; the two Down presses below bring 8.5 to 7.5.
    QCOMPARE(f.slider.end(), 8.5);
    QTest::keyClick(&f.slider, Qt::Key_Down);
    QTest::keyClick(&f.slider, Qt::Key_Down);
    QCOMPARE(f.slider.end(), 7.5);
    f.slider.setActiveHandle(RangeSlider::Handle::Start);
    QTest::keyClick(&f.slider, Qt::Key_End);
    QCOMPARE(f.slider.start(), 7.5);   // never past the end
    QTest::keyClick(&f.slider, Qt::Key_Home);
    QCOMPARE(f.slider.start(), 0.0);
    // The count is taken first to show that a key press which changes nothing sends no signal.
    const int before = int(changes.size());
    QTest::keyClick(&f.slider, Qt::Key_Left);   // already at the minimum
    QCOMPARE(changes.size(), before);
    f.slider.setLayoutDirection(Qt::RightToLeft);
    QTest::keyClick(&f.slider, Qt::Key_Left);   // under right-to-left, left is towards the maximum
    QCOMPARE(f.slider.start(), 0.5);
}

void RangeSliderTest::startBelowBoundsIsDrawnAtStart()
{
    // The start of 0 lies below the minimum of 1.2: the value is kept, and only the drawn handle
    // is held at the track's left edge, pixel 12.
    Fixture f(1.2, 9.4, 20, 0, 9.4);
    QCOMPARE(f.slider.start(), 0.0);   // kept as given
    QCOMPARE(f.slider.handleCentre(RangeSlider::Handle::Start).x(), 12.0);
    QSignalSpy changes(&f.slider, &RangeSlider::valuesChanged);
    f.slider.setActiveHandle(RangeSlider::Handle::End);
    QTest::keyClick(&f.slider, Qt::Key_Down);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.last().at(0).toDouble(), 0.0);   // the untouched start is reported unchanged
    f.slider.setActiveHandle(RangeSlider::Handle::Start);
    QTest::keyClick(&f.slider, Qt::Key_Up);   // the first step lands on the grid
    // Up goes from 0 to the minimum of 1.2, not to 0.41 or 1.61.
    QCOMPARE(f.slider.start(), 1.2);
}

APP_TEST_MAIN(RangeSliderTest)
#include "tst_range_slider.moc"
