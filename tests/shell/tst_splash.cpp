// The splash: its scene as a function of the three controllers, the order in which they run, the
// exit that reports its end only while the splash exists, and reduced motion.
#include "shell/splash.h"
#include "core/theme.h"
#include "test_main.h"
#include "manual_animation_clock.h"
#include "wait.h"

#include <QTest>

using namespace std::chrono_literals;
using testsupport::ManualAnimationClock;
using testsupport::waitUntil;

namespace {
SplashTimings quick()
{
    return {300ms, 200ms, 150ms};
}
} // namespace

class SplashTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void textAndBarFollowTheEntranceAndExit_data()
    {
        QTest::addColumn<double>("e");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("fraction");
        QTest::newRow("before the text interval") << 0.0 << 0.0 << 0.0 << 18.0 << 0.24;
        QTest::newRow("at its start") << 0.32 << 0.0 << 0.0 << 18.0 << 0.4832;
        QTest::newRow("after its end") << 0.56 << 0.0 << 1.0 << 0.0 << 0.6656;
        QTest::newRow("entrance done") << 1.0 << 0.0 << 1.0 << 0.0 << 1.0;
        QTest::newRow("exit half way") << 1.0 << 0.5 << 0.5 << 70 * 0.125 << 1.0;
        QTest::newRow("exit done") << 1.0 << 1.0 << 0.0 << 70.0 << 1.0;
    }

    void textAndBarFollowTheEntranceAndExit()
    {
        QFETCH(double, e);
        QFETCH(double, x);
        QFETCH(double, opacity);
        QFETCH(double, offset);
        QFETCH(double, fraction);
        QVERIFY(qAbs(SplashScene::textOpacity(e, x) - opacity) < 1e-6);
        QVERIFY(qAbs(SplashScene::titleOffset(e, x) - offset) < 1e-6);
        QVERIFY(qAbs(SplashScene::progressFraction(e) - fraction) < 1e-6);
    }

    void particlesPulseBetweenTheirBounds()
    {
        const auto &first = SplashScene::particles()[0];
        double low = 1, high = 0;
        for (int n = 0; n <= 400; ++n) {
            const double value = SplashScene::particleOpacity(first, n / 400.0, 0, false);
            low = std::min(low, value);
            high = std::max(high, value);
        }
        QVERIFY(qAbs(low - 0.18) < 0.005);
        QVERIFY(qAbs(high - 0.46) < 0.005);
        QCOMPARE(SplashScene::particleOpacity(first, 0.3, 0, true), 0.35);
        QCOMPARE(SplashScene::particleOpacity(first, 0.3, 1, true), 0.0);
        QVERIFY(SplashScene::particleOpacity(SplashScene::particles()[1], 0, 0, false) !=
                SplashScene::particleOpacity(first, 0, 0, false));
    }

    void piecesFlyInInTheirIntervalsAndOffOnExit()
    {
        const auto &pieces = SplashScene::pieces();
        QCOMPARE(pieces[1].box, QRectF(188, 112, 142, 142));   // right 20, top 112 in the 350 x 355 box
        QCOMPARE(pieces[3].box, QRectF(175, 204, 148, 148));   // right 27, bottom 3
        const auto start = SplashScene::pieceState(pieces[2], 0.16, 0, 0, false);
        QCOMPARE(start.opacity, 0.0);
        QCOMPARE(start.offset, QPointF(-38, 48));
        QVERIFY(qAbs(start.scale - 0.72) < 1e-9);
        const auto settled = SplashScene::pieceState(pieces[2], 1, 0, 0, false);
        QCOMPARE(settled.opacity, 1.0);
        QVERIFY((settled.offset - QPointF()).manhattanLength() < 1e-9);
        QVERIFY(qAbs(settled.scale - 1.0) < 1e-9);
        // The back curve overshoots on the way in.
        bool overshoot = false;
        for (double e = 0.16; e <= 0.40; e += 0.005)
            overshoot = overshoot || SplashScene::pieceState(pieces[2], e, 0, 0, false).scale > 1.0;
        QVERIFY(overshoot);
        const auto bob = SplashScene::pieceState(pieces[0], 1, 0.25, 0, false);
        QCOMPARE(bob.offset, QPointF(0, -3));
        QVERIFY(qAbs(bob.rotation + 0.010) < 1e-9);
        QCOMPARE(SplashScene::pieceState(pieces[0], 1, 0.25, 0, true).offset, QPointF());
        const auto gone = SplashScene::pieceState(pieces[3], 1, 0, 1, false);
        QCOMPARE(gone.offset, QPointF(420, 370));
        QCOMPARE(gone.opacity, 0.0);
        QCOMPARE(SplashScene::pieceState(pieces[3], 1, 0, 0.78, false).opacity, 1.0);
    }

    void entranceThenIdleUntilReady()
    {
        ManualAnimationClock clock;
        int exits = 0;
        FastStartupFrame splash(false, [&] { ++exits; }, nullptr, quick());
        splash.setReducedMotion(false);
        splash.resize(800, 600);
        splash.show();
        QVERIFY(splash.isEntranceRunning());
        QVERIFY(!splash.isIdleRunning());
        // The 300 ms entrance, then the idle loop.
        QCOMPARE(clock.advanceUntil(2000, [&] { return splash.isIdleRunning(); }), 300);
        QCOMPARE(splash.entranceValue(), 1.0);
        clock.advance(450);   // more than two idle cycles: it loops
        QVERIFY(splash.isIdleRunning());
        QCOMPARE(exits, 0);
        splash.setReady(true);
        QVERIFY(!splash.isIdleRunning());
        QVERIFY(splash.isExitRunning());
        // The 150 ms exit reports its end once.
        QCOMPARE(clock.advanceUntil(2000, [&] { return exits > 0; }), 150);
        QCOMPARE(exits, 1);
        clock.advance(500);
        splash.repaint();
        QCoreApplication::processEvents();
        QCOMPARE(exits, 1);
    }

    void readyDuringTheEntranceExitsFromWhereThePiecesAre()
    {
        ManualAnimationClock clock;
        int exits = 0;
        FastStartupFrame splash(false, [&] { ++exits; }, nullptr, {2000ms, 500ms, 200ms});
        splash.setReducedMotion(false);
        splash.show();
        clock.advance(300);
        const double entranceAtReady = splash.entranceValue();
        QVERIFY(entranceAtReady > 0 && entranceAtReady < 1);
        splash.setReady(true);
        QVERIFY(splash.isEntranceRunning());   // the entrance goes on under the exit
        QVERIFY(splash.isExitRunning());
        QCOMPARE(clock.advanceUntil(2000, [&] { return exits > 0; }), 200);
        QCOMPARE(exits, 1);
        QVERIFY(splash.entranceValue() > entranceAtReady);
        QVERIFY(splash.entranceValue() < 1.0);
    }

    void aSplashRemovedBeforeItsExitEndsNeverReports()
    {
        ManualAnimationClock clock;
        int exits = 0;
        auto *splash = new FastStartupFrame(false, [&] { ++exits; }, nullptr, quick());
        splash->setReducedMotion(false);
        splash->show();
        splash->setReady(true);
        clock.advance(50);
        QVERIFY(splash->isExitRunning());
        delete splash;
        // Well past the end the exit would have had.
        clock.advance(300);
        QCOMPARE(exits, 0);
    }

    void reducedMotionStandsStillAndVanishesWhenReady()
    {
        ManualAnimationClock clock;
        int exits = 0;
        FastStartupFrame splash(false, [&] { ++exits; }, nullptr, quick());
        splash.setReducedMotion(true);
        splash.resize(800, 600);
        splash.show();
        QVERIFY(!splash.isEntranceRunning());
        QVERIFY(!splash.isIdleRunning());
        auto drawn = splash.drawnValues();
        QCOMPARE(drawn.e, 1.0);
        QCOMPARE(drawn.i, 0.0);
        QCOMPARE(drawn.x, 0.0);
        clock.advance(400);
        QCOMPARE(splash.drawnValues().e, 1.0);   // nothing moves
        splash.setReady(true);
        QCOMPARE(splash.drawnValues().x, 1.0);   // the content is gone at once
        QCOMPARE(exits, 0);                        // the exit controller still runs to its end
        QCOMPARE(clock.advanceUntil(2000, [&] { return exits > 0; }), 150);
        QCOMPARE(exits, 1);
    }

    void reducedMotionWhenAlreadyReadyReportsAfterTheNextFrame()
    {
        ManualAnimationClock clock;
        int exits = 0;
        FastStartupFrame splash(false, [&] { ++exits; }, nullptr, {5s, 5s, 5s});
        splash.setReducedMotion(false);
        splash.show();
        QVERIFY(waitUntil([&] { return splash.hasDrawnFirstFrame(); }));
        splash.setReady(true);
        QVERIFY(splash.isExitRunning());
        // The platform asks for less motion in the middle of a 5 s exit: it ends with the next frame.
        splash.setReducedMotion(true);
        QCOMPARE(splash.drawnValues().x, 1.0);
        QVERIFY(!splash.isExitRunning());
        QCOMPARE(exits, 0);
        QVERIFY(waitUntil([&] { return exits == 1; }, 5s));
        // Later frames and the rest of the 5 s report nothing more.
        splash.repaint();
        clock.advance(6000, 100);
        QCOMPARE(exits, 1);
    }

    void theSceneDrawsThePiecesAndTheFullBar()
    {
        FastStartupFrame splash(false, {}, nullptr, quick());
        splash.setReducedMotion(true);   // everything in place
        splash.resize(1000, 800);
        splash.show();
        QVERIFY(waitUntil([&] { return splash.hasDrawnFirstFrame(); }));
        QImage shot;
        const QColor background = Theme::color(Theme::kBackground);
        const auto differs = [&](QPoint p) {
            const QColor c = shot.pixelColor(p);
            return qAbs(c.red() - background.red()) + qAbs(c.green() - background.green()) +
                qAbs(c.blue() - background.blue()) > 60;
        };
        // The column is centred: scene 350 x 355, then 26 + 52 + 26 + 22 px down to the 4 px bar.
        const qreal top = (800 - (355 + 26 + 52 + 26 + 22 + 4)) / 2.0;
        const QPoint reel(int((1000 - 350) / 2.0 + 16 + 102), int(top + 20 + 102));
        // The sprite sheet is decoded on a worker; the pieces appear once it is in.
        QVERIFY(waitUntil([&] {
            shot = splash.grab().toImage();
            return differs(reel);
        }));
        const int barY = int(top + 355 + 26 + 52 + 26 + 22 + 2);
        QVERIFY(differs(QPoint(1000 / 2 - 60, barY)));   // the far end of the bar is filled: e = 1
        QVERIFY(!differs(QPoint(1000 / 2 - 80, barY)));  // the track is 126 px wide
    }
};

APP_TEST_MAIN(SplashTest)
#include "tst_splash.moc"
