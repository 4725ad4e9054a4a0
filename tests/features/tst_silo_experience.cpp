/*
 * Drives the silo experience through entering, wiping fog, revealing the view and leaving by the
 * hatch, checking state, geometry and painted pixels on the way. Fog rules are checked on a bare
 * SiloFogGrid, without a window, while the interactive tests build a SiloExperience with show()
 * and move time by hand with a ManualAnimationClock. The usual path is toggle() to enter, wipeAt()
 * until enough cells are clear, then exit() to start the hatch. Reduced motion and the app
 * lifecycle are global state, so cleanup() puts both back after each test.
 */
#include "features/special_experience/silo/silo_experience.h"
#include "features/special_experience/silo/silo_stage.h"
#include "platform/app_lifecycle.h"
#include "platform/reduced_motion.h"
#include "shared/experience_scopes.h"

#include "manual_animation_clock.h"
#include "test_main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using testsupport::ManualAnimationClock;

namespace {

// Same size as show() gives the experience, so fractions of kWindow and widget pixels agree. With
// 28 columns and 16 rows, one fog cell is about 45.7 by 45 px.
const QSizeF kWindow(1280, 720);

// A point `px` pixels to the right of `from`, in window units.
QPointF rightOf(QPointF from, double px)
{
    // Points are fractions of the window, so a pixel distance is divided by the width: 30 px
    // becomes 30 / 1280, about 0.0234.
    return {from.x() + px / kWindow.width(), from.y()};
}

} // namespace

// Qt Test runs each slot as a test, and wipeSpacing() once for each row that wipeSpacing_data()
// adds. m_window holds one experience at a time.
class SiloExperienceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void wipeSpacing_data();
    void wipeSpacing();
    void pointThatClearsNothingIsNotRecorded();
    void outsidePointsAreClamped();
    void cellAtExactlyTheRadiusIsCleared();
    void revealThreshold();
    void exitWhileObservingGoesToTheHatch();
    void reducedMotionIsImmediate();
    void tintOffDuringTheHatch();
    void scenePassesThePointerAtTheEnd();
    void hatchStoppedInTheBackgroundCanStillEnd();
    void buttonFollowsTheScope();
    void fogClearsDiscs();
    void closeButtonIsTonal();
    void fadingSceneShowsTheCloseButtonsFocus();
    void hatchButtonSitsOnItsPlate();

private:
    // The returned pointer is borrowed: m_window owns the window, and it dies in cleanup() or at
    // the next show(). Without a page, a blank widget is used. A page passed in is handed over, so
    // callers must not delete it.
    SiloExperience *show(QWidget *page = nullptr);
    // Wipes the whole window clean, row by row, until the view is revealed.
    static void wipeClean(SiloExperience *experience);
    std::unique_ptr<QWidget> m_window;
};

void SiloExperienceTest::cleanup()
{
    // The window goes first, so it is no longer there to react when the global settings below
    // change. This also runs after a failed check has returned early from a test.
    m_window.reset();
    reducedMotion().setPrefersReducedMotion(false);
    appLifecycle().setState(AppLifecycleState::resumed);
}

SiloExperience *SiloExperienceTest::show(QWidget *page)
{
    auto *experience = new SiloExperience(QStringLiteral("silo-silo-5"), page ? page : new QWidget);
    experience->resize(1280, 720);
    m_window.reset(experience);
    experience->show();
    return experience;
}

void SiloExperienceTest::wipeSpacing_data()
{
    QTest::addColumn<double>("step");
    QTest::addColumn<bool>("recorded");
    QTest::newRow("exactly 7 px counts") << 7.0 << true;
    QTest::newRow("just below 7 px is dropped") << 6.99 << false;
    QTest::newRow("farther") << 40.0 << true;
}

void SiloExperienceTest::wipeSpacing()
{
    QFETCH(double, step);
    QFETCH(bool, recorded);
    // Sizes and points exact in binary, so 7 px is exactly 7 px; a move of 7 px still reaches new
    // cells at the disc's edge.
    const QSizeF size(512, 256);
    // On a width of 512 a step of 7 is 0.013671875, which a double holds without rounding, so the
    // second point lands at 128 + 7 = 135 px. On a width of 1280 the division would round and
    // could fall on either side of the limit.
    SiloFogGrid fog;
    const QPointF first(0.25, 0.5);
    QVERIFY(fog.wipeAt(first, size));
    // The return value and the list must agree: a dropped point leaves only the first one
    // recorded.
    QCOMPARE(fog.wipeAt(QPointF(first.x() + step / 512, first.y()), size), recorded);
    QCOMPARE(fog.points().size(), recorded ? 2 : 1);
}

void SiloExperienceTest::pointThatClearsNothingIsNotRecorded()
{
    SiloFogGrid fog;
    const QPointF first(0.5, 0.5);
    QVERIFY(fog.wipeAt(first, kWindow));
    // Clears every cell without adding a point, so the list still holds just `first`.
    fog.clearCells(SiloFogGrid::kCells);
    // Far enough away, but nothing is left to clear: not recorded, and the reference stays put.
    QVERIFY(!fog.wipeAt(rightOf(first, 30), kWindow));
    QCOMPARE(fog.points(), QList<QPointF>{first});
}

void SiloExperienceTest::outsidePointsAreClamped()
{
    SiloFogGrid fog;
    // The point is pulled to (0, 1), the window's bottom-left corner. The centre of the nearest
    // cell is about 22.9 px across and 22.5 px up, so roughly 32 px away and well within the 70 px
    // radius.
    QVERIFY(fog.wipeAt(QPointF(-3, 2.5), kWindow));
    QCOMPARE(fog.points().last(), QPointF(0, 1));
    // The bottom-left corner cell is cleared.
    QVERIFY(fog.isCleared(SiloFogGrid::kRows - 1, 0));
    QVERIFY(!fog.isCleared(0, SiloFogGrid::kColumns - 1));
}

void SiloExperienceTest::cellAtExactlyTheRadiusIsCleared()
{
    // A 1120 by 640 window: the point sits on column 10's centre line, exactly 70 px (7/64 of the
    // height, exact in binary) above the centre of row 7.
    const QSizeF size(1120, 640);
    // Cells are 40 by 40 px here, which puts the point at (420, 230) and the centre of row 7 at y
    // = 300. Row 8 is 110 px away, and column 11 of row 7 about 80.6 px (40 across, 70 down), so
    // both stay fogged.
    SiloFogGrid fog;
    QVERIFY(fog.wipeAt(QPointF((10 + 0.5) / 28, 7.5 / 16 - 7.0 / 64), size));
    QVERIFY(fog.isCleared(7, 10));
    QVERIFY(!fog.isCleared(8, 10));
    QVERIFY(!fog.isCleared(7, 11));
}

void SiloExperienceTest::wipeClean(SiloExperience *experience)
{
    // The points are cell centres, at least 45 px apart, so the 7 px spacing rule drops none of
    // them, and the 70 px discs overlap without gaps. Both loops test isRevealed(), so no wipe
    // follows the reveal.
    for (int row = 0; row < 16 && !experience->isRevealed(); ++row)
        for (int column = 0; column < 28 && !experience->isRevealed(); ++column)
            experience->wipeAt(QPointF((column + 0.5) / 28, (row + 0.5) / 16), kWindow);
}

void SiloExperienceTest::closeButtonIsTonal()
{
    // Created before show(), so the animations start under the manual clock and move only when a
    // test advances it.
    ManualAnimationClock clock;
    SiloExperience *experience = show();
    // A widget has focus only while its window is active, and hasFocus() below depends on that.
    QApplication::setActiveWindow(experience);
    experience->toggle();
    auto *close = experience->findChild<QAbstractButton *>(QStringLiteral("silo-observation-exit-button"));
    QVERIFY(close && close->isVisible());
    QCOMPARE(close->toolTip(), QStringLiteral("خروج از نمای سیلو (Esc)"));
    // 16 from the top and from the end side, which is the right here.
    QCOMPARE(close->mapTo(experience, QPoint(close->width(), 0)), QPoint(experience->width() - 16, 16));
    // Inside its disc, clear of the icon: focus lays the light amber over the dark face.
    const auto face = [close] { return close->grab().toImage().pixelColor(5, 20); };
    const QColor plain = face();
    QVERIFY(plain.red() < 60);
    close->setFocus(Qt::TabFocusReason);
    QVERIFY(close->hasFocus());
    const QColor focused = face();
    // Red has to rise and also exceed blue, so a neutral grey highlight would not pass.
    QVERIFY2(focused.red() > plain.red() + 10 && focused.red() > focused.blue(),
             qPrintable(QStringLiteral("%1 -> %2").arg(plain.name(), focused.name())));
}

void SiloExperienceTest::fadingSceneShowsTheCloseButtonsFocus()
{
    ManualAnimationClock clock;
    SiloExperience *experience = show();
    QApplication::setActiveWindow(experience);
    experience->toggle();
    wipeClean(experience);
    // Half the reveal time leaves the scene partly faded with its close button still showing.
    clock.advance(SiloExperience::kRevealMs / 2);
    auto *close = experience->findChild<QAbstractButton *>(QStringLiteral("silo-observation-exit-button"));
    QVERIFY(close && close->isVisible());
    const QPoint at = close->mapTo(experience, QPoint(5, 20));
    // Grabs the whole experience, not the button alone, so the pixel includes the scene's fade.
    // That fade weakens the focus colour too, hence a margin of 5 below where closeButtonIsTonal()
    // asks for 10.
    const QColor plain = experience->grab().toImage().pixelColor(at);
    close->setFocus(Qt::TabFocusReason);
    QVERIFY(close->hasFocus());
    const QColor focused = experience->grab().toImage().pixelColor(at);
    QVERIFY2(focused.red() > plain.red() + 5, qPrintable(QStringLiteral("%1 -> %2").arg(plain.name(), focused.name())));
}

void SiloExperienceTest::hatchButtonSitsOnItsPlate()
{
    ManualAnimationClock clock;
    SiloExperience *experience = show();
    experience->toggle();
    wipeClean(experience);
    // Long enough for the reveal to finish: revealThreshold() sees revealValue() at 1.0 after the
    // same step.
    clock.advance(2610);
    auto *button = experience->findChild<QAbstractButton *>(QStringLiteral("silo-exit-button"));
    QVERIFY(button && button->isVisible());
    QWidget *plate = button->parentWidget();
    QCOMPARE(plate->size(), QSize(48, 48));
    QCOMPARE(plate->mapTo(experience, QPoint(plate->width(), 0)), QPoint(experience->width() - 18, 70));
    // The 40 px button is centred on the 48 px plate: (48 - 40) / 2 = 4 px on each side.
    QCOMPARE(button->geometry(), QRect(4, 4, 40, 40));
    QCOMPARE(button->accessibleName(), QStringLiteral("خروج از سیلو و بازکردن دریچه"));
    const QImage shot = experience->grab().toImage();
    const QPoint at = plate->mapTo(experience, QPoint());
    // The plate's own dark face shows around the amber button, and its corners are rounded off.
    const QColor rim = shot.pixelColor(at + QPoint(2, 24));
    QVERIFY2(rim.red() < 0x40 && rim.green() < 0x40, qPrintable(rim.name()));
    const QColor amber = shot.pixelColor(at + QPoint(8, 24));
    QVERIFY2(amber.red() > 0xC0 && amber.blue() < 0x80, qPrintable(amber.name()));
    // Its shadow darkens the page just beside it, not further off.
    const int near = qGray(shot.pixel(at + QPoint(-4, 24)));
    const int far = qGray(shot.pixel(at + QPoint(-60, 24)));
    QVERIFY2(near < far - 10, qPrintable(QStringLiteral("near %1, far %2").arg(near).arg(far)));
}

void SiloExperienceTest::revealThreshold()
{
    ManualAnimationClock clock;
    SiloExperience *experience = show();
    experience->toggle();
    QVERIFY(experience->isActive());
    QVERIFY(experience->isThemed());
    // Sweep along the rows until the last wipe brings the count past 313.
    bool sawThreshold = false;
    for (int row = 0; row < 16 && !experience->isRevealed(); ++row) {
        for (int column = 0; column < 28 && !experience->isRevealed(); ++column) {
            // One wipe can clear several cells, so the count may jump past 314. The test therefore
            // looks for the crossing, not for an exact value.
            const int before = experience->fog().clearedCount();
            experience->wipeAt(QPointF((column + 0.5) / 28, (row + 0.5) / 16), kWindow);
            const int after = experience->fog().clearedCount();
            if (before < 314 && after >= 314) {
                QVERIFY(experience->isRevealed());
                sawThreshold = true;
            } else if (after < 314) {
                QVERIFY(!experience->isRevealed());
            }
        }
    }
    // Without this check, a sweep that never crossed the threshold would pass unnoticed.
    QVERIFY(sawThreshold);
    // Exactly at the threshold: 313 keep the scene, 314 (0.7009) reveal it.
    SiloFogGrid fog;
    // The grid has 28 * 16 = 448 cells, and 313 / 448 is about 0.6987. clearCells() adds to what
    // is already clear, so the later call with 1 makes 314.
    fog.clearCells(313);
    QVERIFY(fog.coverage() < SiloFogGrid::kRevealCoverage);
    fog.clearCells(1);
    QVERIFY(fog.coverage() >= SiloFogGrid::kRevealCoverage);
    QVERIFY(std::abs(fog.coverage() - 0.7009) < 1e-4);

    // The ambient animation has to stop with the reveal itself, before the clock moves. The
    // experience stays active afterwards, until exit() is called.
    QVERIFY(!experience->isAmbientRunning());
    clock.advance(2610);
    QCOMPARE(experience->revealValue(), 1.0);
    QVERIFY(experience->isActive());
}

void SiloExperienceTest::exitWhileObservingGoesToTheHatch()
{
    ManualAnimationClock clock;
    SiloExperience *experience = show();
    experience->toggle();
    // A single disc clears a few cells, far from 314, so the exit starts while the scene is still
    // fogged.
    experience->wipeAt(QPointF(0.5, 0.5), kWindow);
    QVERIFY(experience->fog().clearedCount() > 0);
    experience->exit();
    QVERIFY(experience->isExiting());
    QVERIFY(!experience->isRevealed());
    // The theme goes off as soon as the exit starts, while the experience and its scope stay
    // active until the hatch ends.
    QVERIFY(!experience->isThemed());
    QVERIFY(experience->isActive());
    QVERIFY(SiloScope::isActive(experience->child()));
    QVERIFY(experience->isHatchRunning());
    // Escape-like repeats change nothing during the hatch.
    experience->exit();
    QVERIFY(experience->isExiting());
    clock.advance(1060);
    QVERIFY(!experience->isActive());
    QVERIFY(!SiloScope::isActive(experience->child()));
    QCOMPARE(experience->hatchValue(), 0.0);
    // The next entry starts fully fogged.
    experience->toggle();
    QCOMPARE(experience->fog().clearedCount(), 0);
    QVERIFY(experience->fog().points().isEmpty());
}

void SiloExperienceTest::reducedMotionIsImmediate()
{
    ManualAnimationClock clock;
    // The clock is never advanced in this test, so each change must be complete when the call that
    // causes it returns.
    reducedMotion().setPrefersReducedMotion(true);
    SiloExperience *experience = show();
    experience->toggle();
    QVERIFY(!experience->isAmbientRunning());
    for (int row = 0; row < 16 && !experience->isRevealed(); ++row)
        for (int column = 0; column < 28 && !experience->isRevealed(); ++column)
            experience->wipeAt(QPointF((column + 0.5) / 28, (row + 0.5) / 16), kWindow);
    QVERIFY(experience->isRevealed());
    QCOMPARE(experience->revealValue(), 1.0);
    QVERIFY(!experience->theme()->isRunning());
    experience->exit();
    QVERIFY(!experience->isActive());
    QVERIFY(!experience->isExiting());
    QVERIFY(!experience->isHatchRunning());
    QVERIFY(!experience->theme()->isRunning());
}

void SiloExperienceTest::tintOffDuringTheHatch()
{
    ManualAnimationClock clock;
    auto *page = new QWidget;
    SiloExperience *experience = show(page);
    // Looks the effect up on every call and counts both a missing and a disabled one as no tint.
    auto tinted = [&] { return page->graphicsEffect() && page->graphicsEffect()->isEnabled(); };
    QVERIFY(!tinted());
    experience->toggle();
    QVERIFY(tinted());
    experience->exit();
    QVERIFY(!tinted());
    auto *hatch = experience->findChild<QWidget *>(QStringLiteral("silo-hatch-transition"));
    QVERIFY(hatch && hatch->isVisible());
    QVERIFY(!experience->findChild<QWidget *>(QStringLiteral("silo-observation-scene"))->isVisible());
    clock.advance(1060);
    QVERIFY(!hatch->isVisible());
}

void SiloExperienceTest::scenePassesThePointerAtTheEnd()
{
    QVERIFY(SiloStage::sceneTakesPointer(0));
    QVERIFY(SiloStage::sceneTakesPointer(0.9));
    QVERIFY(!SiloStage::sceneTakesPointer(1));
    // Ease-in-out cubic reaches 0.999 where (2 - 2t)^3 = 0.002.
    const double at = 1 - std::cbrt(0.002) / 2;
    QVERIFY(SiloStage::sceneTakesPointer(at - 1e-3));
    QVERIFY(!SiloStage::sceneTakesPointer(at + 1e-6));
}

void SiloExperienceTest::hatchStoppedInTheBackgroundCanStillEnd()
{
    ManualAnimationClock clock;
    SiloExperience *experience = show();
    experience->toggle();
    experience->exit();
    // Stops partway: the other hatch tests advance 1060 ms to reach the end.
    clock.advance(300);
    appLifecycle().setState(AppLifecycleState::paused);
    QVERIFY(!experience->isHatchRunning());
    // Changed while paused, so the resume that follows finds a half-run hatch and motion no longer
    // wanted.
    reducedMotion().setPrefersReducedMotion(true);
    appLifecycle().setState(AppLifecycleState::resumed);
    // The hatch cannot go on: the exit ends at once, so back can leave the page.
    QVERIFY(!experience->isActive());
    QVERIFY(experience->isIdle());
}

void SiloExperienceTest::buttonFollowsTheScope()
{
    ManualAnimationClock clock;
    // With no scope above it, the button must take up no room.
    std::unique_ptr<QWidget> outside(new SiloExperienceButton);
    QCOMPARE(outside->maximumSize(), QSize(0, 0));

    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    // Made and laid out before the experience exists, so the button has to pick up its scope once
    // the page is placed inside.
    auto *button = new SiloExperienceButton;
    layout->addWidget(button);
    SiloExperience *experience = show(page);
    QVERIFY(button->width() >= 48 && button->height() >= 48);
    QCOMPARE(button->toolTip(), QStringLiteral("دید بیرون را پاک کن"));
    button->click();
    QVERIFY(experience->isActive());
    QCOMPARE(button->toolTip(), QStringLiteral("بازکردن دریچه و خروج"));
    button->click();
    QVERIFY(experience->isExiting());
    // Still enabled during the hatch; the press is ignored.
    button->click();
    QVERIFY(experience->isExiting());
}

void SiloExperienceTest::fogClearsDiscs()
{
    const QSize size(400, 300);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Starting fully transparent makes the alpha read below a measure of the fog alone.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&image);
        paintSiloFog(painter, size, {QPointF(0.5, 0.5)});
    }
    // Cleared within 70 px of the point, fogged beyond.
    QCOMPARE(qAlpha(image.pixel(200, 150)), 0);
    // The point is at (200, 150), so samples 60 and 80 px to its right lie on either side of the
    // 70 px radius. The corner sample is about 243 px away.
    QCOMPARE(qAlpha(image.pixel(200 + 60, 150)), 0);
    QVERIFY(qAlpha(image.pixel(200 + 80, 150)) > 0);
    QVERIFY(qAlpha(image.pixel(5, 5)) > 0);
}

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
APP_TEST_MAIN(SiloExperienceTest)
#include "tst_silo_experience.moc"
