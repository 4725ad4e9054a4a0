/*
 * Checks the switchable Harry Potter look of a post page through Qt Test: switching on and off,
 * choosing a house, the moving layer, the wand pointer, and what is really painted. Tests of the
 * live look put a page inside a HarryPotterExperience, drive it with toggle() and selectHouse(),
 * then read its scope, stage, theme or child widgets. The painter tests skip the window and call
 * the paint functions straight into a QImage, so their result depends on the input alone. Shared
 * between tests are the window in m_window and the application-wide reduced motion preference;
 * cleanup() puts both back.
 */
#include "features/detail/post_detail_page.h"
#include "features/special_experience/harry_potter/harry_potter_experience.h"
#include "features/special_experience/harry_potter/harry_potter_house.h"
#include "features/special_experience/harry_potter/harry_potter_painters.h"
#include "features/special_experience/harry_potter/harry_potter_skins.h"
#include "features/special_experience/harry_potter/harry_potter_stage.h"
#include "features/special_experience/open_experience.h"
#include "platform/reduced_motion.h"
#include "shared/app_theme.h"
#include "shared/navigation.h"
#include "shared/themed_look.h"

#include "manual_animation_clock.h"
#include "test_main.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QAbstractScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <QAccessible>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

using testsupport::ManualAnimationClock;

// QTest::addColumn and QFETCH carry row values through Qt's metatype system, so each custom type
// used as a column is declared here. The macro has to stand at global scope, before the first use
// of the type as a column.
Q_DECLARE_METATYPE(WizardHouse)
Q_DECLARE_METATYPE(WizardFloatingItem)
Q_DECLARE_METATYPE(std::optional<QPointF>)

class HarryPotterExperienceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this slot by its name after each test function and after each data row, also
    // when a check failed and the test returned early.
    void cleanup();
    void switchingOnStartsWithGryffindor();
    void twoSwitchOnsNeverShowTheSameObject();
    // A slot ending in _data is not a test itself: Qt Test runs it first to fill the rows for the
    // slot of the same name without the suffix, which then runs once per row.
    void housesChangeOnlyWhileOn_data();
    void housesChangeOnlyWhileOn();
    void backTurnsItOffFirst();
    void escapeOnlyWithTheFocusInside();
    void switchingOnLeavesTheFocusWhereItIs();
    void loopRunsOnlyWhileOnWithMotion();
    void withoutMotion();
    void pointerBecomesTheWand();
    void objectStaysWithinOnePixelInAShortView_data();
    void objectStaysWithinOnePixelInAShortView();
    void withoutTheSpriteSheetOnlyTheGlow();
    void spriteSheetHoldsEachObjectWholeInItsCell_data();
    void spriteSheetHoldsEachObjectWholeInItsCell();
    void equalInputsPaintEqualPictures();
    void aFrameRepaintsEveryPixelThatChanged_data();
    void aFrameRepaintsEveryPixelThatChanged();
    void shortPageShowsOnlyTheGradient_data();
    void shortPageShowsOnlyTheGradient();
    void buttonFollowsTheScope();
    void identityCardOfEachHouse_data();
    void identityCardOfEachHouse();
    void cardTextsFollowTheThemeText_data();
    void cardTextsFollowTheThemeText();
    void titleReadsTheTitle();
    void themeTakesTheHouseColours();
    void detailPageTakesTheHouseLook();
    void scrolledHousePageKeepsNoEarlierFrame_data();
    void scrolledHousePageKeepsNoEarlierFrame();

private:
    // Returns a pointer that m_window owns: it is valid until the next show() or cleanup(), and a
    // test must not delete it. Without a page, an empty widget stands in for one.
    HarryPotterExperience *show(QWidget *page = nullptr);
    // The top-level widget of the running test. It is usually the experience itself, but
    // escapeOnlyWithTheFocusInside() stores a holder that has the experience as a child.
    std::unique_ptr<QWidget> m_window;
};

void HarryPotterExperienceTest::cleanup()
{
    // The window goes first, so it is destroyed under the motion setting the test ran with.
    // Afterwards the preference returns to false, since it outlives the window and would otherwise
    // reach the next test.
    m_window.reset();
    reducedMotion().setPrefersReducedMotion(false);
}

HarryPotterExperience *HarryPotterExperienceTest::show(QWidget *page)
{
    // The string is the identity handed to the experience; the tests never read it back.
    auto *experience = new HarryPotterExperience(QStringLiteral("harry-potter-post-goblet-7"), page ? page : new QWidget);
    // The size is fixed before showing because the layout and the stale pixel limit of the
    // scrolling test both follow from it.
    experience->resize(1280, 720);
    // Ownership passes here, before anything can fail, so a QVERIFY that returns early from a test
    // still leaves the window to cleanup().
    m_window.reset(experience);
    experience->show();
    return experience;
}

// The chosen house does not survive switching off: after Slytherin, off and on again, the
// experience is back at Gryffindor. The first switch-on is read through the scope's content, which
// is what the widgets below it see.
void HarryPotterExperienceTest::switchingOnStartsWithGryffindor()
{
    HarryPotterExperience *experience = show();
    HarryPotterScope *scope = experience->harryPotterScope();
    QVERIFY(!scope->active());
    experience->toggle();
    QVERIFY(scope->active());
    QCOMPARE(HarryPotterScope::houseOf(scope->content()), WizardHouse::Gryffindor);
    experience->selectHouse(WizardHouse::Slytherin);
    QCOMPARE(experience->house(), WizardHouse::Slytherin);
    experience->toggle();
    QVERIFY(!scope->active());
    experience->toggle();
    QCOMPARE(experience->house(), WizardHouse::Gryffindor);
}

// Sixty rounds of on and off, each compared with the one before. The first round has nothing to
// compare with, hence the optional.
void HarryPotterExperienceTest::twoSwitchOnsNeverShowTheSameObject()
{
    HarryPotterExperience *experience = show();
    std::set<int> seen;
    std::optional<WizardFloatingItem> last;
    for (int i = 0; i < 60; ++i) {
        experience->toggle();
        const WizardFloatingItem item = experience->houseStage()->sceneItem();
        if (last)
            QVERIFY2(item != *last, qPrintable(QStringLiteral("switch-on %1").arg(i)));
        const WizardMotionSeed seed = experience->houseStage()->motionSeed();
        // Both phases keep 0.08 away from either end of the 0 to 1 range, and the horizontal speed
        // is 1 or 2. The spin is a direction, so 0 would be wrong.
        QVERIFY(seed.phaseX >= 0.08 && seed.phaseX <= 0.92);
        QVERIFY(seed.phaseY >= 0.08 && seed.phaseY <= 0.92);
        QVERIFY(seed.speedX == 1 || seed.speedX == 2);
        QVERIFY(seed.spin == 1 || seed.spin == -1);
        last = item;
        seen.insert(int(item));
        experience->toggle();
    }
    // Every object turns up over sixty switch-ons; none is left out by the redraw rule.
    QCOMPARE(int(seen.size()), kWizardFloatingItems);
}

void HarryPotterExperienceTest::housesChangeOnlyWhileOn_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<WizardHouse>("asked");
    QTest::addColumn<WizardHouse>("shown");
    // While the experience is off a request is dropped, so the house stays at the default,
    // Gryffindor.
    QTest::newRow("off: the comments tab changes nothing") << false << WizardHouse::Slytherin << WizardHouse::Gryffindor;
    QTest::newRow("on: the comments tab gives slytherin") << true << WizardHouse::Slytherin << WizardHouse::Slytherin;
    QTest::newRow("on: the download tab gives hufflepuff") << true << WizardHouse::Hufflepuff << WizardHouse::Hufflepuff;
}

void HarryPotterExperienceTest::housesChangeOnlyWhileOn()
{
    QFETCH(bool, on);
    QFETCH(WizardHouse, asked);
    QFETCH(WizardHouse, shown);
    HarryPotterExperience *experience = show();
    if (on)
        experience->toggle();
    int changes = 0;
    // Connected after the toggle on purpose: switching on may announce a change of its own, and
    // only the changes caused by onSelectHouse() are to be counted.
    connect(experience->harryPotterScope(), &ExperienceScope::changed, this, [&] { ++changes; });
    // The request goes through the scope, the way a widget inside the page asks, and the result is
    // read from the experience. That covers the path between the two.
    experience->harryPotterScope()->onSelectHouse(asked);
    QCOMPARE(experience->house(), shown);
    QCOMPARE(changes, on ? 1 : 0);
    // Asking again for the house on show is no change.
    experience->harryPotterScope()->onSelectHouse(asked);
    QCOMPARE(changes, on ? 1 : 0);
}

void HarryPotterExperienceTest::backTurnsItOffFirst()
{
    HarryPotterExperience *experience = show();
    auto *guard = experience->findChild<RoutePopGuard *>();
    QVERIFY(guard);
    QVERIFY(guard->allowsPop());
    experience->toggle();
    QVERIFY(!guard->allowsPop());
    // Plays the part of a back navigation that the guard has stopped. The first one switches the
    // experience off and so opens the guard again; the next one may then leave the page.
    guard->refuse();
    QVERIFY(!experience->isActive());
    QVERIFY(guard->allowsPop());
}

// The field is a sibling of the experience, not a child. An unhandled key event travels up through
// parents, so Escape pressed in the field reaches the holder but passes the experience by.
void HarryPotterExperienceTest::escapeOnlyWithTheFocusInside()
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    auto *field = new QWidget;
    field->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(field);
    auto *experience = new HarryPotterExperience(QStringLiteral("harry-potter-harry-potter-3"), new QWidget);
    layout->addWidget(experience);
    m_window.reset(holder);
    holder->resize(800, 600);
    holder->show();
    // Focus and key events need a window that is really there, so the test waits for it before
    // touching either.
    QVERIFY(QTest::qWaitForWindowExposed(holder));
    // The focus node takes no focus while the experience is off. While it is on it accepts a
    // click, but ClickFocus keeps it out of the Tab order.
    QCOMPARE(experience->focusNode()->focusPolicy(), Qt::NoFocus);
    experience->toggle();
    QCOMPARE(experience->focusNode()->focusPolicy(), Qt::ClickFocus);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(experience->isActive());
    experience->focusNode()->setFocus();
    QTest::keyClick(experience->focusNode(), Qt::Key_Escape);
    QVERIFY(!experience->isActive());
    QCOMPARE(experience->focusNode()->focusPolicy(), Qt::NoFocus);
}

// The focus node takes the focus on switching on only when nothing of the page holds it: the button
// the user pressed from the keyboard keeps it, and Escape from there still turns the experience off.
void HarryPotterExperienceTest::switchingOnLeavesTheFocusWhereItIs()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *button = new QPushButton(QStringLiteral("toggle"));
    column->addWidget(button);
    HarryPotterExperience *experience = show(page);
    QObject::connect(button, &QPushButton::clicked, experience, [experience] { experience->toggle(); });
    // QApplication::focusWidget() is null as long as no window of the application is active, so
    // the focus checks below would fail without this wait.
    QVERIFY(QTest::qWaitForWindowActive(experience));
    button->setFocus(Qt::TabFocusReason);
    // Space presses a focused push button, so the experience is switched on by the keyboard with
    // the focus still on the button.
    QTest::keyClick(button, Qt::Key_Space);
    QVERIFY(experience->isActive());
    QCOMPARE(QApplication::focusWidget(), button);
    QTest::keyClick(button, Qt::Key_Escape);
    QVERIFY(!experience->isActive());

    // With the focus nowhere in the page, switching on gives it to the focus node.
    button->clearFocus();
    // The Escape above left the experience off, so this toggle switches it on again.
    experience->toggle();
    QCOMPARE(QApplication::focusWidget(), experience->focusNode());
}

void HarryPotterExperienceTest::loopRunsOnlyWhileOnWithMotion()
{
    // The manual clock exists before the experience, so the loop that toggle() starts follows
    // clock.advance() instead of real time, and the test does not wait 38 seconds.
    ManualAnimationClock clock;
    HarryPotterExperience *experience = show();
    WizardHouseStage *stage = experience->houseStage();
    // No controller exists while the experience is off, so an idle page has no animation running;
    // the loop value then reads 0.
    QVERIFY(!stage->motionController());
    QCOMPARE(stage->loopValue(), 0.0);
    experience->toggle();
    QVERIFY(stage->motionController());
    // Half of the 38 s loop: 19000 / 38000 = 0.5.
    clock.advance(19000);
    QVERIFY(qAbs(stage->loopValue() - 0.5) < 0.01);
    // 41800 ms have now passed in all. One loop of 38000 is taken off, which leaves 3800 / 38000 =
    // 0.1.
    clock.advance(19000 + 3800);
    // Repeats from 0 after 38 s.
    QVERIFY(qAbs(stage->loopValue() - 0.1) < 0.01);
    experience->toggle();
    QVERIFY(!stage->motionController());
    QVERIFY(!stage->magicLayer()->isVisible());
}

void HarryPotterExperienceTest::withoutMotion()
{
    // Set before the experience is built, so it starts without motion rather than having to stop
    // one that already runs.
    reducedMotion().setPrefersReducedMotion(true);
    ManualAnimationClock clock;
    HarryPotterExperience *experience = show();
    experience->toggle();
    WizardHouseStage *stage = experience->houseStage();
    QVERIFY(!experience->harryPotterScope()->motionEnabled());
    QVERIFY(!stage->motionController());
    // The layer input holds all that the moving layer is painted from. If it is equal after five
    // seconds of clock time, there is nothing new to paint.
    const WizardLayerInput before = stage->layerInput();
    clock.advance(5000);
    QVERIFY(stage->layerInput() == before);
    // Without motion there is no wand, so the pointer is not taken up and the system cursor has to
    // stay visible.
    stage->movePointer(QPointF(300, 300));
    QVERIFY(!stage->pointer());
    QVERIFY(!QGuiApplication::overrideCursor());
    // The theme switches at once.
    QVERIFY(!experience->theme()->isRunning());
    QCOMPARE(experience->theme()->current(), HarryPotterExperience::wizardTheme(WizardHouse::Gryffindor));
    experience->selectHouse(WizardHouse::Slytherin);
    QCOMPARE(experience->theme()->current(), HarryPotterExperience::wizardTheme(WizardHouse::Slytherin));
    // The stage's picture follows the house as well, not just the theme; its key names the house
    // on show.
    QCOMPARE(stage->pictureLayer()->property("pictureKey").toString(), QStringLiteral("harry-potter-realistic-overlay-slytherin"));
}

void HarryPotterExperienceTest::pointerBecomesTheWand()
{
    ManualAnimationClock clock;
    HarryPotterExperience *experience = show();
    WizardHouseStage *stage = experience->houseStage();
    // While the experience is off the stage ignores the pointer. The same call after toggle() is
    // taken.
    stage->movePointer(QPointF(300, 300));
    QVERIFY(!stage->pointer());
    experience->toggle();
    stage->movePointer(QPointF(300, 300));
    QCOMPARE(stage->pointer(), std::optional(QPointF(300, 300)));
    // The wand stands in for the cursor, so the cursor is blanked. Falling back to ArrowCursor
    // when there is no override makes the comparison fail instead of dereferencing null.
    QCOMPARE(QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : Qt::ArrowCursor, Qt::BlankCursor);
    stage->movePointer(std::nullopt);
    QVERIFY(!QGuiApplication::overrideCursor());
    // The pointer is put back so that switching off has something to clear. The override cursor
    // belongs to the whole application: left blank, it would stay hidden everywhere after the
    // experience is off.
    stage->movePointer(QPointF(310, 300));
    experience->toggle();
    QVERIFY(!stage->pointer());
    QVERIFY(!QGuiApplication::overrideCursor());
}

void HarryPotterExperienceTest::objectStaysWithinOnePixelInAShortView_data()
{
    QTest::addColumn<WizardFloatingItem>("item");
    QTest::addColumn<double>("height");
    QTest::newRow("snitch, 200 high") << WizardFloatingItem::goldenSnitch << 200.0;
    // With the car's size of 178 the height is 285 + 256.32 - 0.5 = 540.82, half a pixel under the
    // limit named in the row.
    QTest::newRow("car, just below 285 + 2g") << WizardFloatingItem::flyingCar << 285 + 2 * 0.72 * 178 - 0.5;
}

void HarryPotterExperienceTest::objectStaysWithinOnePixelInAShortView()
{
    QFETCH(WizardFloatingItem, item);
    QFETCH(double, height);
    // The margin kept around the object's centre, 0.72 of its size. For a size of 178 that is
    // 128.16, so the centre's y must lie between 284.16 and 285.16.
    const double g = 0.72 * wizardItemSize(item);
    const QSizeF size(1280, height);
    // Next to the default seed, the second one uses 0.08, the lowest phase a switch-on may give,
    // together with the double speed and the reverse spin.
    for (const WizardMotionSeed seed : {WizardMotionSeed{}, WizardMotionSeed{0.5, 0.08, 2, 1, -1}}) {
        for (double t = 0; t <= 1.0; t += 0.05) {
            const QPointF p = wizardFloatingPosition(item, seed, t, size);
            QVERIFY(p.y() >= 156 + g);
            QVERIFY(p.y() <= 156 + g + 1);
            // Sideways there is room to move at any height, so x just has to keep the margin g to
            // both edges. The tiny tolerance absorbs floating point rounding.
            QVERIFY(p.x() >= g - 1e-9 && p.x() <= 1280 - g + 1e-9);
        }
    }
}

void HarryPotterExperienceTest::withoutTheSpriteSheetOnlyTheGlow()
{
    WizardLayerInput input;
    input.seed = {0.5, 0.5, 1, 1, 1};
    const QSize size(800, 700);
    // Paints one object on black with the given sheet. Everything but the sheet is equal between
    // the calls, so any difference between the pictures comes from the sheet.
    const auto paint = [&](const QImage &atlas) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        WizardLayerInput copy = input;
        copy.atlas = atlas;
        paintWizardFloatingItem(painter, size, copy);
        return image;
    };
    // An all-white sheet makes the check independent of which cell the item uses: each of them is
    // a white square of 100 by 100.
    QImage atlas(300, 300, QImage::Format_ARGB32_Premultiplied);
    atlas.fill(Qt::white);
    const QImage glowOnly = paint({});
    const QImage withPicture = paint(atlas);
    // The centre is computed with the function that places the object, at t = 0; input.t is left
    // at its default above, so the painted object and this point belong together.
    const QPoint centre = wizardFloatingPosition(input.item, input.seed, 0, size).toPoint();
    // The limits leave a wide gap on the 0 to 255 scale: the glow alone stays dark on black, while
    // the white picture is bright.
    QVERIFY(glowOnly.pixelColor(centre).lightness() < 80);
    QVERIFY(withPicture.pixelColor(centre).lightness() > 150);
    // Beyond the glow's radius nothing is drawn at all.
    QCOMPARE(glowOnly.pixelColor(5, 5), QColor(Qt::black));
}

void HarryPotterExperienceTest::spriteSheetHoldsEachObjectWholeInItsCell_data()
{
    QTest::addColumn<WizardFloatingItem>("item");
    for (int i = 0; i < kWizardFloatingItems; ++i) {
        const auto item = WizardFloatingItem(i);
        // Rows are named by cell number, which is also what has to be looked up in the sheet when
        // one fails. Two items sharing a cell would show up as two rows of the same name.
        QTest::newRow(qPrintable(QString::number(wizardItemAtlasCell(item)))) << item;
    }
}

// Each object's cell holds a solid picture, not a glow or nothing, and the picture lies wholly
// inside its cell: nothing of it is cut off at the cell's edge or spills into its neighbour.
void HarryPotterExperienceTest::spriteSheetHoldsEachObjectWholeInItsCell()
{
    QFETCH(WizardFloatingItem, item);
    // The conversion gives straight, not premultiplied, 32-bit pixels. Converting a null image
    // gives a null image, so the check that the sheet loaded can follow it.
    const QImage sheet = QImage(QStringLiteral(":/assets/harry_potter/realistic-sprite-atlas.png")).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!sheet.isNull());
    const int cell = wizardItemAtlasCell(item);
    // The sheet is a grid of three by three square cells, counted row by row. Cell 5, for example,
    // is column 5 % 3 = 2 in row 5 / 3 = 1, so its box starts at (2 * side, side).
    const int side = sheet.width() / 3;
    QCOMPARE(sheet.height() / 3, side);
    const QRect box((cell % 3) * side, (cell / 3) * side, side, side);
    int solid = 0, edge = 0;
    // QRect::bottom() and right() are the last pixel inside the box, hence <= in both loops.
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const int alpha = qAlpha(sheet.pixel(x, y));
            solid += alpha >= 200;
            // True in a frame two pixels wide along the inside of the cell. With a box from 0 to
            // 99 these are the columns 0, 1, 98 and 99, and the same rows.
            const bool atEdge = x - box.left() < 2 || box.right() - x < 2 || y - box.top() < 2 || box.bottom() - y < 2;
            if (atEdge)
                edge = std::max(edge, alpha);
        }
    }
    // At least a twentieth of the cell has to be nearly opaque: 4500 of 90000 pixels for a side of
    // 300. A soft glow does not get there, as its alpha stays under 200.
    QVERIFY2(solid >= side * side / 20, qPrintable(QStringLiteral("%1 solid pixels").arg(solid)));
    // The strongest alpha in the frame counts, not the average, so a single cut-off corner is
    // enough to fail. Up to 24 is allowed for faint soft edges.
    QVERIFY2(edge <= 24, qPrintable(QStringLiteral("alpha %1 at the cell's edge").arg(edge)));
}

void HarryPotterExperienceTest::equalInputsPaintEqualPictures()
{
    WizardLayerInput input;
    input.t = 0.37;
    input.pointer = QPointF(400, 300);
    input.house = WizardHouse::Hufflepuff;
    const auto paint = [](const WizardLayerInput &in) {
        QImage image(900, 700, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintWizardLayer(painter, image.size(), in);
        return image;
    };
    const QImage first = paint(input);
    // QImage compares pixel by pixel, so the layer may depend on nothing but its input: no clock,
    // no random numbers, no state kept from the previous call.
    QCOMPARE(paint(input), first);
    WizardLayerInput noMotion = input;
    noMotion.motionEnabled = false;
    // The wand goes with the motion: the picture differs at the tip.
    QVERIFY(paint(noMotion).pixelColor(400, 300) != first.pixelColor(400, 300));
}

void HarryPotterExperienceTest::aFrameRepaintsEveryPixelThatChanged_data()
{
    using Pointer = std::optional<QPointF>;
    QTest::addColumn<double>("fromT");
    QTest::addColumn<double>("toT");
    QTest::addColumn<Pointer>("fromPointer");
    QTest::addColumn<Pointer>("toPointer");
    // The most of the layer the change may cover: the mist moves in whole pixels, now and then.
    QTest::addColumn<double>("share");
    // One frame of 17 ms as a part of the loop; the whole loop is 1.
    const double frame = 17.0 / WizardHouseStage::kLoopMs;
    const Pointer at(QPointF(400, 300));
    QTest::newRow("one frame") << 0.37 << 0.37 + frame << at << at << 0.2;
    QTest::newRow("two seconds: the mist moves") << 0.37 << 0.37 + 2000.0 / WizardHouseStage::kLoopMs << at << at << 1.0;
    // One frame across the seam, from half a frame before the end to half a frame after the start.
    // No pointer is given, so the loop alone makes the difference.
    QTest::newRow("the loop restarts") << 1 - frame / 2 << frame / 2 << Pointer() << Pointer() << 1.0;
    // The time stands still, so the wand is all that changes. The target has fractions of a pixel,
    // which makes the region cover soft edges that fall between whole pixels.
    QTest::newRow("the wand moves") << 0.5 << 0.5 << at << Pointer(QPointF(431.5, 287.25)) << 0.05;
    QTest::newRow("the pointer leaves") << 0.5 << 0.5 << at << Pointer() << 0.05;
    QTest::newRow("the pointer comes") << 0.5 << 0.5 + frame << Pointer() << at << 0.2;
}

// Paints the layer before and after a step and compares the two in full. wizardLayerChange() has
// to cover each differing pixel, or an old piece would stay on screen; it also has to stay small,
// or repainting just the change would gain nothing.
void HarryPotterExperienceTest::aFrameRepaintsEveryPixelThatChanged()
{
    using Pointer = std::optional<QPointF>;
    QFETCH(double, fromT);
    QFETCH(double, toT);
    QFETCH(Pointer, fromPointer);
    QFETCH(Pointer, toPointer);
    QFETCH(double, share);
    QImage atlas(300, 300, QImage::Format_ARGB32_Premultiplied);
    atlas.fill(Qt::white);
    WizardLayerInput from;
    from.seed = {0.3, 0.7, 2, 1, -1};
    from.house = WizardHouse::Slytherin;
    from.atlas = atlas;
    from.t = fromT;
    from.pointer = fromPointer;
    // A copy, so that house, seed and sheet are equal and only time and pointer can differ.
    WizardLayerInput to = from;
    to.t = toT;
    to.pointer = toPointer;
    const QSize size(1000, 700);
    const auto paint = [&](const WizardLayerInput &in) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        paintWizardLayer(painter, size, in);
        return image;
    };
    const QImage before = paint(from), after = paint(to);
    const QRegion change = wizardLayerChange(size, from, to);
    int changed = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (before.pixel(x, y) != after.pixel(x, y)) {
                ++changed;
                QVERIFY2(change.contains(QPoint(x, y)), qPrintable(QStringLiteral("(%1, %2) changed outside").arg(x).arg(y)));
            }
        }
    }
    // Without any difference the loop above would pass for an empty region and prove nothing.
    QVERIFY(changed > 0);
    // Only the pieces that moved.
    int area = 0;
    // The rectangles of a QRegion do not overlap, so their areas add up to the exact size of the
    // region. A share of 0.05 allows 35000 of the 700000 pixels, and 1.0 sets no limit.
    for (const QRect &box : change)
        area += box.width() * box.height();
    QVERIFY(area <= share * size.width() * size.height());
}

void HarryPotterExperienceTest::shortPageShowsOnlyTheGradient_data()
{
    QTest::addColumn<WizardHouse>("house");
    QTest::newRow("gryffindor") << WizardHouse::Gryffindor;
    QTest::newRow("hufflepuff") << WizardHouse::Hufflepuff;
    QTest::newRow("slytherin") << WizardHouse::Slytherin;
}

void HarryPotterExperienceTest::shortPageShowsOnlyTheGradient()
{
    QFETCH(WizardHouse, house);
    // A horizontal hairline or a hexagon would break the smoothness of a row; below 110 there is none.
    const QSize size(640, 108);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    paintWizardBackdrop(painter, size, house);
    painter.end();
    // The counterpart for the check at the end: the same backdrop at a height that has room for
    // its pattern, which shows that roughness() can detect it.
    QImage tall(640, 400, QImage::Format_ARGB32_Premultiplied);
    tall.fill(Qt::black);
    QPainter tallPainter(&tall);
    paintWizardBackdrop(tallPainter, tall.size(), house);
    tallPainter.end();
    // The largest bend in a row of grey values, where b is compared with its two neighbours. An
    // even slope such as 10, 12, 14 gives |24 - 24| = 0, while one brighter pixel, 10, 20, 10,
    // gives |40 - 20| = 20. A gradient therefore stays near 0 however steep it is.
    const auto roughness = [](const QImage &picture, int y) {
        int worst = 0;
        for (int x = 1; x + 1 < picture.width(); ++x) {
            const int a = qGray(picture.pixel(x - 1, y)), b = qGray(picture.pixel(x, y)), c = qGray(picture.pixel(x + 1, y));
            worst = std::max(worst, std::abs(2 * b - a - c));
        }
        return worst;
    };
    // A bend of up to 2 is allowed, since rounding a gradient to whole colour levels already gives
    // small steps.
    for (int y = 0; y < size.height(); y += 3)
        QVERIFY2(roughness(image, y) <= 2, qPrintable(QString::number(y)));
    // The tall one does show its pattern further down.
    int rough = 0;
    for (int y = 110; y < 400; ++y)
        rough = std::max(rough, roughness(tall, y));
    QVERIFY(rough > 2);
}

void HarryPotterExperienceTest::buttonFollowsTheScope()
{
    // With no experience above it the button has nothing to switch and takes up no space. It has
    // no parent either, so the test owns it.
    std::unique_ptr<QWidget> alone(createExperienceButton(ExperienceKind::HarryPotter));
    QCOMPARE(alone->size(), QSize(0, 0));

    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    // The cast is not checked at run time: for this kind the factory has to return a
    // QAbstractButton.
    auto *button = static_cast<QAbstractButton *>(createExperienceButton(ExperienceKind::HarryPotter));
    layout->addWidget(button);
    // The button is made before the experience exists and gets its size once the page sits inside
    // one, so it has to pick up the scope when its ancestors change.
    HarryPotterExperience *experience = show(page);
    QCOMPARE(button->objectName(), QStringLiteral("harry-potter-experience-button"));
    QCOMPARE(button->size(), QSize(48, 48));
    QCOMPARE(button->toolTip(), QStringLiteral("ورود به هاگوارتز"));
    // The click goes the whole way: the button asks the scope, the experience switches, and the
    // button's tooltip follows. It stays enabled, as it is also the way out.
    button->click();
    QVERIFY(experience->isActive());
    QCOMPARE(button->toolTip(), QStringLiteral("خروج از هاگوارتز"));
    QVERIFY(button->isEnabled());
    button->click();
    QVERIFY(!experience->isActive());
}

void HarryPotterExperienceTest::identityCardOfEachHouse_data()
{
    QTest::addColumn<WizardHouse>("house");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("place");
    QTest::newRow("gryffindor") << WizardHouse::Gryffindor << QStringLiteral("harry-potter-house-card-gryffindor")
                                << QStringLiteral("برج گریفندور؛ پشت تابلوی بانوی چاق  •  ورودی مخفی: تابلوی بانوی چاق");
    QTest::newRow("hufflepuff") << WizardHouse::Hufflepuff << QStringLiteral("harry-potter-house-card-hufflepuff")
                                << QStringLiteral("زیرزمین؛ نزدیک آشپزخانه‌های هاگوارتز  •  ورودی: ضربهٔ ریتم‌دار روی بشکه‌ها");
    QTest::newRow("slytherin") << WizardHouse::Slytherin << QStringLiteral("harry-potter-house-card-slytherin")
                               << QStringLiteral("سیاه‌چال‌های سنگی؛ زیر دریاچهٔ سیاه  •  ورودی: دیوار سنگی مخفی با رمز");
}

void HarryPotterExperienceTest::identityCardOfEachHouse()
{
    QFETCH(WizardHouse, house);
    QFETCH(QString, key);
    QFETCH(QString, place);
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    QWidget *card = themedLook().wizardHouseIdentityCard(house);
    layout->addWidget(card);
    HarryPotterExperience *experience = show(page);
    experience->toggle();
    // For Gryffindor this changes nothing, since switching on already starts there; the other rows
    // need it so that the scope and the card agree on the house.
    experience->selectHouse(house);
    QCOMPARE(card->objectName(), key);
    QWidget *placeLine = card->findChild<QWidget *>(QStringLiteral("harry-potter-house-place"));
    QVERIFY(placeLine);
    QCOMPARE(placeLine->accessibleName(), place);
    const QList<QWidget *> chips = card->findChildren<QWidget *>(QStringLiteral("harry-potter-lore-chip"));
    QCOMPARE(chips.size(), 6);
    // The index ties the test to the order in which the card creates its chips: the second one has
    // to be the element.
    QCOMPARE(chips[1]->accessibleName(), QStringLiteral("عنصر ") + WizardHouses::element(house));
    // The chips take the scope's house.
    QCOMPARE(HarryPotterScope::houseOf(chips.front()), house);
}

void HarryPotterExperienceTest::cardTextsFollowTheThemeText_data()
{
    QTest::addColumn<QString>("piece");
    QTest::newRow("the traits line") << QStringLiteral("harry-potter-house-traits");
    QTest::newRow("a lore chip's label") << QStringLiteral("harry-potter-lore-chip");
}

void HarryPotterExperienceTest::cardTextsFollowTheThemeText()
{
    // The card's parchment texts are the theme's body text: drawn in it, and drawn again (not kept
    // from before) when it changes.
    QFETCH(QString, piece);
    // With motion off, neither a running theme change nor a moving layer can mix into the colours
    // that are counted below.
    reducedMotion().setPrefersReducedMotion(true);
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    QWidget *card = themedLook().wizardHouseIdentityCard(WizardHouse::Slytherin);
    layout->addWidget(card);
    // The page gets a theme of its own, which the test can set to any colour without going through
    // the houses.
    auto *theme = new AnimatedTheme(page, std::chrono::milliseconds(420), QEasingCurve::OutCubic);
    HarryPotterExperience *experience = show(page);
    experience->toggle();
    experience->selectHouse(WizardHouse::Slytherin);
    QWidget *shown = card->findChild<QWidget *>(piece);
    QVERIFY(shown);
    // Draws the piece on black and counts the pixels close to the given colour, with less than 24
    // difference in each channel. DrawChildren without DrawWindowBackground leaves the widget's
    // background out. Soft glyph edges blend into what lies behind them and mostly do not count.
    const auto inks = [shown](const QColor &colour) {
        QImage image(shown->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        shown->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                count += std::abs(pixel.red() - colour.red()) < 24 && std::abs(pixel.green() - colour.green()) < 24
                    && std::abs(pixel.blue() - colour.blue()) < 24;
            }
        }
        return count;
    };
    // The two colours are at least 160 apart in each channel, so text in one can't be counted as
    // the other. The second round is the real test of redrawing: text kept from the green round
    // would give no magenta pixels.
    for (const QColor &body : {QColor(40, 230, 60), QColor(230, 40, 220)}) {
        AppTheme look = HarryPotterExperience::wizardTheme(WizardHouse::Slytherin);
        look.bodyText = body;
        theme->setTarget(look, true);
        // Lets the updates queued by the theme change run before the piece is drawn.
        QCoreApplication::processEvents();
        QVERIFY2(inks(body) > 20, qPrintable(body.name()));
    }
}

void HarryPotterExperienceTest::titleReadsTheTitle()
{
    std::unique_ptr<QWidget> title(ThemedPieces::wizardHarryPotterTitle(QStringLiteral("Harry Potter and the Goblet of Fire"), false));
    // A screen reader gets the plain title, while the drawn text has some letters replaced by
    // other characters. In the expected string these are the second r of Harry and the second t
    // and the r of Potter; the words after them stay as they are.
    QCOMPARE(title->accessibleName(), QStringLiteral("Harry Potter and the Goblet of Fire"));
    QCOMPARE(wizardDisplayTitle(QStringLiteral("Harry Potter and the Goblet of Fire")),
             QStringLiteral("Har\u00A1y Pot\u00A4e\u00A5 and the Goblet of Fire"));
    title->resize(900, 160);
    QImage picture(title->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    title->render(&picture);
    // The visible text is drawn (outline and fill), whatever the font on this machine.
    int inked = 0;
    // Every second pixel in both directions is enough here, so 200 hits stand for roughly 800
    // inked pixels.
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
            inked += qAlpha(picture.pixel(x, y)) > 128;
    QVERIFY(inked > 200);
}

void HarryPotterExperienceTest::themeTakesTheHouseColours()
{
    const AppTheme theme = HarryPotterExperience::wizardTheme(WizardHouse::Hufflepuff);
    // The values are written as alpha, red, green, blue; the leading FF makes them opaque.
    QCOMPARE(theme.primary, QColor::fromRgba(0xFFFFE79A));
    QCOMPARE(theme.onPrimary, QColor::fromRgba(0xFF171000));
    QCOMPARE(theme.secondary, QColor::fromRgba(0xFFD5A62E));
    QCOMPARE(theme.surface, QColor::fromRgba(0xFF282009));
    QCOMPARE(theme.background, QColor::fromRgba(0xFF171306));
    QCOMPARE(theme.onSurface, QColor::fromRgba(0xFFF5E7C6));
    ManualAnimationClock clock;
    HarryPotterExperience *experience = show();
    experience->toggle();
    // With motion on the theme fades to the house instead of jumping, unlike in withoutMotion().
    // After 430 ms of clock time it must have arrived exactly, not just nearly.
    QVERIFY(experience->theme()->isRunning());
    clock.advance(430);
    QCOMPARE(experience->theme()->current(), HarryPotterExperience::wizardTheme(WizardHouse::Gryffindor));
}

void HarryPotterExperienceTest::detailPageTakesTheHouseLook()
{
    auto *page = new PostDetailPage(Resource::fromJson(Json{{"title", "Harry Potter and the Goblet of Fire"}, {"id", 402}}),
                                    [] () -> QCoro::Task<> { co_return; });
    HarryPotterExperience *experience = show(page);
    QVERIFY(!page->findChild<QWidget *>(QStringLiteral("wizard-harry-potter-title")));
    experience->toggle();
    // Looked up right after toggle(), with no event processing between, so the page has to rebuild
    // itself within the call.
    QVERIFY(page->findChild<QWidget *>(QStringLiteral("wizard-harry-potter-title")));
    QVERIFY(page->findChild<QWidget *>(QStringLiteral("harry-potter-house-backdrop")));
    QVERIFY(page->findChild<QWidget *>(QStringLiteral("harry-potter-house-card-gryffindor")));
    experience->selectHouse(WizardHouse::Hufflepuff);
    QVERIFY(page->findChild<QWidget *>(QStringLiteral("harry-potter-house-card-hufflepuff")));
    experience->toggle();
    // The same holds for the way back: a backdrop merely waiting for deleteLater() under the page
    // would still be found here.
    QVERIFY(!page->findChild<QWidget *>(QStringLiteral("harry-potter-house-backdrop")));
}

void HarryPotterExperienceTest::scrolledHousePageKeepsNoEarlierFrame_data()
{
    QTest::addColumn<WizardHouse>("house");
    QTest::newRow("gryffindor") << WizardHouse::Gryffindor;
    QTest::newRow("hufflepuff") << WizardHouse::Hufflepuff;
    QTest::newRow("slytherin") << WizardHouse::Slytherin;
}

void HarryPotterExperienceTest::scrolledHousePageKeepsNoEarlierFrame()
{
    // What the window shows after ten wheel steps (the backing store, repainted only where the
    // toolkit was told) is what a full paint of the same state shows: nothing of an earlier frame stays.
    QFETCH(WizardHouse, house);
    {
        // The backdrop says it paints every pixel opaquely, and it does.
        std::unique_ptr<QWidget> backdrop(WizardSkins::housePageBackdrop(house, nullptr));
        // The image starts transparent and the empty render flags leave out the window background
        // and the children. A pixel that the backdrop's own painting misses therefore keeps an
        // alpha below 255. Such a gap would matter on screen, as Qt paints nothing beneath a
        // widget that declares itself opaque.
        backdrop->resize(320, 200);
        QImage alone(backdrop->size(), QImage::Format_ARGB32_Premultiplied);
        alone.fill(Qt::transparent);
        backdrop->render(&alone, QPoint(), QRegion(), QWidget::RenderFlags());
        for (int y = 0; y < alone.height(); y += 3)
            for (int x = 0; x < alone.width(); x += 3)
                QCOMPARE(qAlpha(alone.pixel(x, y)), 255);
    }
    reducedMotion().setPrefersReducedMotion(true);
    QString story;
    // Forty sentences make the page taller than its window; otherwise there would be nothing to
    // scroll.
    for (int i = 0; i < 40; ++i)
        story += QStringLiteral("هری از جام آتش بیرون می\u200Cآید و به مسابقه کشیده می\u200Cشود. ");
    auto *page = new PostDetailPage(
        Resource::fromJson(Json{{"title", "Harry Potter and the Goblet of Fire"}, {"id", 402}, {"plot", story.toStdString()}}),
        []() -> QCoro::Task<> { co_return; });
    HarryPotterExperience *experience = show(page);
    QVERIFY(QTest::qWaitForWindowExposed(experience));
    experience->toggle();
    experience->selectHouse(house);
    QCoreApplication::processEvents();
    QAbstractScrollArea *scroller = nullptr;
    // A page can hold several scroll areas. The one with the tallest viewport is taken as the
    // page's own, and on a tie the first one found stays.
    for (QAbstractScrollArea *area : page->findChildren<QAbstractScrollArea *>()) {
        if (!scroller || area->viewport()->height() > scroller->viewport()->height())
            scroller = area;
    }
    QVERIFY(scroller);
    QVERIFY(scroller->verticalScrollBar()->maximum() > 0);
    QWidget *viewport = scroller->viewport();
    const QPointF at = viewport->rect().center();
    for (int step = 0; step < 10; ++step) {
        // An angle delta of -120 is one notch of an ordinary wheel, turned downwards.
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
        // Each step is painted before the next one is sent. Without this the ten steps could merge
        // into a single repaint, and frames left over between steps would go unnoticed.
        QCoreApplication::processEvents();
    }
    QVERIFY(scroller->verticalScrollBar()->value() > 0);
    // Pixels that a full paint draws alike twice around the look at the window; what moves with real
    // time (a floating object) is left out. Repaints still queued on a busy machine are waited for; an
    // earlier frame left in the window stays there.
    const auto fullPaint = [&] { return experience->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    // Sums the differences of the three channels. 8 in each makes 24 and still counts as alike; 9
    // in each makes 27 and does not.
    const auto apart = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 24;
    };
    const auto stalePixels = [&] {
        const QImage before = fullPaint();
        // This reads the window from the screen, whereas grab() paints the widgets afresh; the
        // test lives from that difference.
        const QImage shown = experience->screen()->grabWindow(experience->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage after = fullPaint();
        // Pictures of different size can't be compared point by point, so all pixels count as
        // stale and the check is tried again.
        if (shown.size() != before.size())
            return int(before.width() * before.height());
        int stale = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x)
                stale += !apart(before.pixel(x, y), after.pixel(x, y)) && apart(shown.pixel(x, y), before.pixel(x, y));
        }
        return stale;
    };
    // A thousandth of the window: 1280 * 720 / 1000 gives 921 pixels.
    const int tolerated = experience->width() * experience->height() / 1000;
    int stale = 0;
    // The macro repeats the condition, with events processed between the tries, until it holds or
    // time runs out. Assigning stale inside the condition makes the message report the latest
    // count.
    QTRY_VERIFY2((stale = stalePixels()) < tolerated, qPrintable(QStringLiteral("%1 stale pixels").arg(stale)));
}

// The class with Q_OBJECT is defined in a source file, not a header, so its moc output has to be
// included here, after the class.
APP_TEST_MAIN(HarryPotterExperienceTest)
#include "tst_harry_potter_experience.moc"
