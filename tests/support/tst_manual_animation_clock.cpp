// The hand-moved animation clock: an animation started under it runs for exactly the time the test
// advances, whatever clock ran before it and however long ago that clock last ticked.
#include "manual_animation_clock.h"
#include "test_main.h"
#include "wait.h"

#include <QElapsedTimer>
#include <QTest>
#include <QVariantAnimation>

#include <memory>

using testsupport::ManualAnimationClock;

class ManualAnimationClockTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void animationsRunOnlyTheTimeAdvanced_data()
    {
        QTest::addColumn<bool>("clockBefore");
        QTest::newRow("after the wall clock") << false;
        QTest::newRow("after another test's clock") << true;
    }

    void animationsRunOnlyTheTimeAdvanced()
    {
        QFETCH(bool, clockBefore);
        // What an earlier test may leave behind: an animation still running, on the wall clock or
        // on a clock of its own that is gone now.
        QVariantAnimation lingering;
        lingering.setDuration(60000);
        lingering.start();
        if (clockBefore) {
            ManualAnimationClock earlier;
            earlier.advance(100);
        }
        QVERIFY(testsupport::waitUntil([&] { return lingering.currentTime() > 0; }));
        // The wall clock moves on with no tick of it before this test's clock takes over.
        QElapsedTimer gap;
        gap.start();
        while (gap.elapsed() < 40) {
        }

        ManualAnimationClock clock;
        QVariantAnimation short_, endless;
        short_.setDuration(500);
        endless.setDuration(10000);
        endless.setLoopCount(-1);
        short_.start();
        endless.start();
        QCOMPARE(clock.advanceUntil(2000, [&] { return short_.state() == QAbstractAnimation::Stopped; }, 50), 500);
        QCOMPARE(endless.currentTime(), 500);
    }
};

APP_TEST_MAIN(ManualAnimationClockTest)
#include "tst_manual_animation_clock.moc"
