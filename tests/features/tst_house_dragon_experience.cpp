/*
 * These tests take the dragon experience through its cycle of dormant, hatching, forged and
 * cooling, and check its painting and its themed widgets. Time comes from a manual clock made
 * before each test, so animations move only as far as a test advances it. Tests of the whole page
 * call show(), which builds a window with a key field beside the experience, and then start the
 * cycle by method, button, Escape or back. Tests of the pure functions and of single widgets need
 * no such window. Reduced motion and the app's lifecycle state are shared by the process, so
 * cleanup() puts both back after each test.
 */
#include "features/special_experience/hero_title_block.h"
#include "features/special_experience/house_of_the_dragon/house_dragon_experience.h"
#include "features/special_experience/house_of_the_dragon/house_dragon_forged.h"
#include "features/special_experience/house_of_the_dragon/house_dragon_hatching.h"
#include "features/special_experience/open_detail_look.h"
#include "features/special_experience/open_experience.h"
#include "features/special_experience/themed_pieces.h"
#include "platform/app_lifecycle.h"
#include "platform/reduced_motion.h"
#include "shared/layout.h"
#include "shared/navigation.h"

#include "key_field.h"
#include "manual_animation_clock.h"
#include "test_main.h"
#include "wait.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

using testsupport::KeyField;
using testsupport::ManualAnimationClock;
using testsupport::waitUntil;
using Phase = DragonExperiencePhase;

// Needed for the phase columns of the test tables, whose values are stored as QVariant.
Q_DECLARE_METATYPE(DragonExperiencePhase)

namespace {

// The switch has no default, so a compiler can warn when a phase is added and not named here. The
// "?" after it serves values outside the enum.
const char *phaseName(Phase phase)
{
    switch (phase) {
    case Phase::dormant: return "dormant";
    case Phase::hatching: return "hatching";
    case Phase::forged: return "forged";
    case Phase::cooling: return "cooling";
    }
    return "?";
}

} // namespace

namespace QTest {
// With this, a failed QCOMPARE on phases prints their names.
template<>
char *toString(const DragonExperiencePhase &phase)
{
    // QTest frees the returned text with delete[], so it must be a heap copy; the literal itself
    // may not be returned.
    return qstrdup(phaseName(phase));
}
} // namespace QTest

// One clock, and at most one window, per test. The window owns the whole widget tree, and the raw
// pointers look into it.
class HouseDragonExperienceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Done once for the whole run, ahead of the tests that create themed widgets.
    void initTestCase() { installThemedPieces(); }
    // The clock must exist before any widget starts an animation, so it is made here and not in
    // show().
    void init() { m_clock = std::make_unique<ManualAnimationClock>(); }
    void cleanup();

    void createdThroughTheRegistry();
    void hatchForgesThePage();
    void leavingHalfwayThroughTheHatch_data();
    void leavingHalfwayThroughTheHatch();
    void escapeByPhase_data();
    void escapeByPhase();
    void buttonFollowsThePhase();
    void buttonGlowFadesInsideItsBox_data();
    void buttonGlowFadesInsideItsBox();
    void reducedMotionForgesAtOnce();
    void pauseAndResume_data();
    void pauseAndResume();
    void eggBreaksIntoFragments();
    void trembleOnlyBeforeTheBreak_data();
    void trembleOnlyBeforeTheBreak();
    void hatchEndsInDarkness();
    void emberPaintsRepeat();
    void rivetsNeedRoom_data();
    void rivetsNeedRoom();
    void glassPanelBecomesForged();
    void heroTitleSizes_data();
    void heroTitleSizes();
    void heroTitleKeepsItsDescenders_data();
    void heroTitleKeepsItsDescenders();
    void skinsOfThePage();

private:
    HouseOfDragonExperience *show();
    // Presses the key in the field and tells whether it was left for others: false means that the
    // experience took it.
    bool pressPassesOn(int key);
    // Looked up at each call, so it needs a window from show() first.
    RoutePopGuard *popGuard() const { return m_experience->findChild<RoutePopGuard *>(); }
    void forge();

    // Declared before the window, so that the window is destroyed first should cleanup() not have
    // run.
    std::unique_ptr<ManualAnimationClock> m_clock;
    std::unique_ptr<QWidget> m_window;
    // Owned by the window, like the experience below; show() sets both.
    KeyField *m_field = nullptr;
    HouseOfDragonExperience *m_experience = nullptr;
};

void HouseDragonExperienceTest::cleanup()
{
    // The window goes while the clock still exists, since its widgets may hold running animations.
    // The pointer into it is cleared right after.
    m_window.reset();
    m_experience = nullptr;
    m_clock.reset();
    // These two settings outlive the window. Left as a test set them, the next test would start
    // reduced or paused.
    reducedMotion().setPrefersReducedMotion(false);
    appLifecycle().setState(AppLifecycleState::resumed);
}

// Builds the window as a field above the experience, with the experience's button inside the page
// it wraps. It returns once the field has the focus, or null from the cast if the registry made
// something else.
HouseOfDragonExperience *HouseDragonExperienceTest::show()
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    // The field is a sibling of the experience and not its child, so the Escape tests also show
    // that the key is caught while the focus is elsewhere in the window.
    m_field = new KeyField;
    layout->addWidget(m_field);
    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(createExperienceButton(ExperienceKind::HouseOfDragon));
    pageLayout->addStretch();
    QWidget *made = createExperience(ExperienceKind::HouseOfDragon, QStringLiteral("house-dragon-house-of-the-dragon-404"), page);
    m_experience = qobject_cast<HouseOfDragonExperience *>(made);
    layout->addWidget(made, 1);
    // From here the fixture owns the tree, through the holder; the layouts have made the other
    // widgets its descendants.
    m_window.reset(holder);
    holder->resize(1280, 760);
    holder->show();
    // A widget gets the keyboard focus only in the active window, so this has to precede
    // setFocus().
    QApplication::setActiveWindow(holder);
    m_field->setFocus();
    waitUntil([this] { return m_field->hasFocus(); });
    return m_experience;
}

bool HouseDragonExperienceTest::pressPassesOn(int key)
{
    return m_field->pressPassesOn(key);
}

// Hatches and runs the clock to the forged phase in steps of 50 ms. The limit of 4000 ms leaves
// room beyond the hatch's 2600 and stops a hatch that never ends from hanging the test.
void HouseDragonExperienceTest::forge()
{
    HouseOfDragonExperience *e = m_experience;
    e->hatch();
    m_clock->advanceUntil(4000, [e] { return e->phase() == Phase::forged; }, 50);
}

void HouseDragonExperienceTest::createdThroughTheRegistry()
{
    QVERIFY(show());
    QCOMPARE(m_experience->objectName(), QStringLiteral("house-dragon-experience"));
    QCOMPARE(m_experience->stage()->objectName(), QStringLiteral("house-dragon-stage"));
    QCOMPARE(m_experience->focusNode()->property("debugLabel").toString(), QStringLiteral("House of the Dragon experience"));
    // Here the durations are written out in milliseconds and not taken from the class's constants,
    // so changing one shows up as a failure.
    QCOMPARE(m_experience->hatchController()->duration(), 2600);
    QCOMPARE(m_experience->ambientController()->duration(), 16000);
    QCOMPARE(m_experience->coolingController()->duration(), 1300);
    HouseDragonScope *scope = m_experience->houseDragonScope();
    QVERIFY(!scope->themed() && !scope->busy());
    QVERIFY(popGuard()->allowsPop());
}

// Goes once round the full cycle. The two flags of the scope tell the four phases apart: dormant
// has neither, hatching is busy, forged is themed, and cooling is both.
void HouseDragonExperienceTest::hatchForgesThePage()
{
    show();
    HouseOfDragonExperience *e = m_experience;
    HouseDragonScope *scope = e->houseDragonScope();
    e->toggle();
    QCOMPARE(e->phase(), Phase::hatching);
    QVERIFY(scope->busy() && !scope->themed());
    QVERIFY(e->hatchingOverlay());
    // During the hatch the guard holds back navigation, so that going back ends the hatch and not
    // the page.
    QVERIFY(!popGuard()->allowsPop());
    // A second toggle during the hatch must neither cancel nor restart it.
    e->toggle();
    QCOMPARE(e->phase(), Phase::hatching);
    // The clock moves in steps of 20 ms and the result is the time that took, so reaching the
    // phase too early fails as well as never reaching it.
    QVERIFY(m_clock->advanceUntil(4000, [e] { return e->phase() == Phase::forged; }, 20) >= HouseOfDragonExperience::kHatchMs);
    QVERIFY(scope->themed() && !scope->busy());
    // The controller is back at its start once the hatch is over, ready for the next one.
    QCOMPARE(e->hatchController()->currentTime(), 0);
    QCOMPARE(e->ambientController()->state(), QAbstractAnimation::Running);
    QVERIFY(!e->hatchingOverlay() && e->pageChrome() && e->coolButtonLayer());
    // The target is the theme being blended to; the blend itself may still be under way here. The
    // reduced-motion test checks the current theme instead.
    QCOMPARE(e->theme()->target(), houseDragonTheme(AppTheme::plain()));
    QCOMPARE(DetailLook::of(e->child()).name, QStringLiteral("dragon"));

    e->coolButtonLayer()->button()->click();
    QCOMPARE(e->phase(), Phase::cooling);
    // The page stays themed until the cooling has ended, and only then returns to the plain theme.
    QVERIFY(scope->themed() && scope->busy());
    QVERIFY(e->coolingOverlay());
    QCOMPARE(e->ambientController()->state(), QAbstractAnimation::Stopped);
    // During the cooling the cool button is still there, and changes nothing.
    e->coolButtonLayer()->button()->click();
    QCOMPARE(e->phase(), Phase::cooling);
    QVERIFY(m_clock->advanceUntil(3000, [e] { return e->phase() == Phase::dormant; }, 20) >= HouseOfDragonExperience::kCoolingMs);
    QCOMPARE(e->coolingController()->currentTime(), 0);
    QVERIFY(!e->pageChrome() && !e->coolingOverlay());
    QCOMPARE(e->theme()->target(), AppTheme::plain());
}

void HouseDragonExperienceTest::leavingHalfwayThroughTheHatch_data()
{
    QTest::addColumn<bool>("back");
    QTest::newRow("escape") << false;
    QTest::newRow("back") << true;
}

// Escape and back must both break off the hatch and return to dormant at once, without passing
// through the cooling.
void HouseDragonExperienceTest::leavingHalfwayThroughTheHatch()
{
    QFETCH(bool, back);
    show();
    HouseOfDragonExperience *e = m_experience;
    e->hatch();
    // Half of the hatch's 2600 ms.
    m_clock->advance(1300);
    QCOMPARE(e->phase(), Phase::hatching);
    // Stands for a back navigation that the guard has turned down, which the experience takes as
    // the wish to leave.
    if (back)
        popGuard()->refuse();
    else
        QVERIFY(!pressPassesOn(Qt::Key_Escape));
    QCOMPARE(e->phase(), Phase::dormant);
    QVERIFY(!e->hatchingOverlay());
    QVERIFY(popGuard()->allowsPop());
    // More than the 1300 ms that were left: an animation still running would reach its end in this
    // time and forge the page after all.
    m_clock->advance(3000);
    QCOMPARE(e->phase(), Phase::dormant);
    // The next hatch replays from its start.
    e->hatch();
    QCOMPARE(e->phase(), Phase::hatching);
    // Starting near 0 and not at 1300 shows that the broken-off run was rewound.
    QVERIFY(e->hatchController()->currentTime() < 50);
    QVERIFY(m_clock->advanceUntil(4000, [e] { return e->phase() == Phase::forged; }, 20) >= HouseOfDragonExperience::kHatchMs);
}

// Each row gives the phase at the press, whether the key is left to the page, and the phase after
// it. Only the dormant experience lets Escape through; a cooling one takes the key and carries on.
void HouseDragonExperienceTest::escapeByPhase_data()
{
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<bool>("passesOn");
    QTest::addColumn<Phase>("after");
    QTest::newRow("dormant") << Phase::dormant << true << Phase::dormant;
    QTest::newRow("hatching") << Phase::hatching << false << Phase::dormant;
    QTest::newRow("forged") << Phase::forged << false << Phase::cooling;
    QTest::newRow("cooling") << Phase::cooling << false << Phase::cooling;
}

void HouseDragonExperienceTest::escapeByPhase()
{
    QFETCH(Phase, phase);
    QFETCH(bool, passesOn);
    QFETCH(Phase, after);
    show();
    HouseOfDragonExperience *e = m_experience;
    // Each phase is reached through the ones before it: cooling needs a full hatch first, then
    // coolFire().
    if (phase != Phase::dormant)
        e->hatch();
    if (phase == Phase::forged || phase == Phase::cooling)
        m_clock->advanceUntil(4000, [e] { return e->phase() == Phase::forged; }, 50);
    if (phase == Phase::cooling)
        e->coolFire();
    QCOMPARE(e->phase(), phase);
    // Kept so the check after the press can tell a cooling that goes on from one that was started
    // again: a restart would put the time back to 0.
    const int coolingTime = e->coolingController()->currentTime();
    QCOMPARE(pressPassesOn(Qt::Key_Escape), passesOn);
    QCOMPARE(e->phase(), after);
    if (phase == Phase::cooling) {
        QVERIFY(e->coolingController()->currentTime() >= coolingTime);
        QCOMPARE(e->coolingController()->state(), QAbstractAnimation::Running);
    }
    // Other keys are the page's.
    QVERIFY(pressPassesOn(Qt::Key_Left));
}

void HouseDragonExperienceTest::buttonFollowsThePhase()
{
    // Outside an experience the button has no scope to follow and takes up no room.
    std::unique_ptr<QWidget> lone(createExperienceButton(ExperienceKind::HouseOfDragon));
    QCOMPARE(lone->size(), QSize(0, 0));
    show();
    HouseOfDragonExperience *e = m_experience;
    auto *button = e->findChild<QAbstractButton *>(QStringLiteral("house-dragon-experience-button"));
    QVERIFY(button);
    // The button may get its size only after it has found its experience and the layout has run.
    QVERIFY(waitUntil([button] { return button->width() > 0; }));
    QVERIFY(button->isEnabled());
    QCOMPARE(button->toolTip(), QStringLiteral("تخم اژدها را بیدار کن"));
    QCOMPARE(button->accessibleName(), QStringLiteral("شروع تجربه خاندان اژدها"));
    button->click();
    QCOMPARE(e->phase(), Phase::hatching);
    // Enabled in the two resting phases, dormant and forged, and disabled in the two that run by
    // themselves.
    QVERIFY(!button->isEnabled());
    m_clock->advanceUntil(4000, [e] { return e->phase() == Phase::forged; }, 50);
    QVERIFY(button->isEnabled());
    QCOMPARE(button->toolTip(), QStringLiteral("آتش را سرد کن"));
    button->click();
    QCOMPARE(e->phase(), Phase::cooling);
    // Cooling: still the fire's button, but it cannot be pressed.
    QVERIFY(!button->isEnabled());
    QCOMPARE(button->accessibleName(), QStringLiteral("آتش را سرد کن"));
}

void HouseDragonExperienceTest::buttonGlowFadesInsideItsBox_data()
{
    QTest::addColumn<bool>("forged");
    QTest::newRow("brass, dormant") << false;
    QTest::newRow("crimson, forged") << true;
}

void HouseDragonExperienceTest::buttonGlowFadesInsideItsBox()
{
    // The glow shows round the circle and fades out before the button's edges: the box never cuts it
    // into a square.
    QFETCH(bool, forged);
    // With reduced motion one toggle reaches the forged phase directly, so no hatch has to be run
    // for the crimson row.
    reducedMotion().setPrefersReducedMotion(true);
    show();
    if (forged)
        m_experience->toggle();
    auto *button = m_experience->findChild<QAbstractButton *>(QStringLiteral("house-dragon-experience-button"));
    QVERIFY(button);
    QVERIFY(waitUntil([button] { return button->width() > 0; }));
    // Past the blend of the frame's colour, which runs its own 240 ms.
    m_clock->advance(300);
    QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren without the window background flag keeps the image transparent wherever nothing
    // is painted, so alpha measures the button's own paint.
    button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The contents rectangle holds the circle, and the margins around it are the room for the
    // glow.
    const QPointF centre = QRectF(button->contentsRect()).center();
    const qreal radius = button->contentsRect().height() / 2.0;
    int edgeAlpha = 0, glowAlpha = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Half a pixel is added to measure from the middle of each pixel and not from its
            // corner.
            const qreal distance = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
            // Skips the circle and one pixel more, where its smoothed rim would be counted as
            // glow.
            if (distance <= radius + 1)
                continue;
            const int alpha = qAlpha(image.pixel(x, y));
            const bool edge = x == 0 || y == 0 || x == image.width() - 1 || y == image.height() - 1;
            // The outermost pixels count as edge even when they lie within 8 pixels of the circle,
            // so the two maxima never share a pixel.
            if (edge)
                edgeAlpha = std::max(edgeAlpha, alpha);
            else if (distance <= radius + 8)
                glowAlpha = std::max(glowAlpha, alpha);
        }
    }
    // Alpha runs to 255. The glow must reach at least 12 near the circle, and at the edge at most
    // 3 is let through.
    QVERIFY2(glowAlpha >= 12, qPrintable(QString::number(glowAlpha)));
    QVERIFY2(edgeAlpha <= 3, qPrintable(QString::number(edgeAlpha)));
}

// A toggle under reduced motion skips both animated phases: dormant goes to forged and forged to
// dormant, with the theme changed at once and not blended.
void HouseDragonExperienceTest::reducedMotionForgesAtOnce()
{
    reducedMotion().setPrefersReducedMotion(true);
    show();
    HouseOfDragonExperience *e = m_experience;
    e->toggle();
    QCOMPARE(e->phase(), Phase::forged);
    QVERIFY(!e->hatchingOverlay());
    QCOMPARE(e->theme()->current(), houseDragonTheme(AppTheme::plain()));
    QCOMPARE(e->ambientController()->state(), QAbstractAnimation::Stopped);
    // The chrome is still drawn, but at a fixed progress: 2000 ms later it must be exactly the
    // same.
    const double still = e->pageChrome()->progress();
    m_clock->advance(2000);
    QCOMPARE(e->pageChrome()->progress(), still);
    e->toggle();
    QCOMPARE(e->phase(), Phase::dormant);
    QCOMPARE(e->theme()->current(), AppTheme::plain());

    // A hatch already running when the wish comes goes on, but starts no ember cycle at its end.
    reducedMotion().setPrefersReducedMotion(false);
    e->hatch();
    m_clock->advance(500);
    reducedMotion().setPrefersReducedMotion(true);
    QCOMPARE(e->phase(), Phase::hatching);
    m_clock->advanceUntil(4000, [e] { return e->phase() == Phase::forged; }, 50);
    QCOMPARE(e->phase(), Phase::forged);
    QCOMPARE(e->ambientController()->state(), QAbstractAnimation::Stopped);
    // Lifting the wish lets the embers rise again.
    reducedMotion().setPrefersReducedMotion(false);
    QCOMPARE(e->ambientController()->state(), QAbstractAnimation::Running);
}

// The last column is the phase right after resuming. If motion was reduced during the pause, the
// animation is not continued but taken to its end: a hatch to forged, a cooling to dormant.
void HouseDragonExperienceTest::pauseAndResume_data()
{
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<bool>("reduce");
    QTest::addColumn<Phase>("afterResume");
    QTest::newRow("hatching") << Phase::hatching << false << Phase::hatching;
    QTest::newRow("cooling") << Phase::cooling << false << Phase::cooling;
    QTest::newRow("hatching, reduced meanwhile") << Phase::hatching << true << Phase::forged;
    QTest::newRow("cooling, reduced meanwhile") << Phase::cooling << true << Phase::dormant;
}

void HouseDragonExperienceTest::pauseAndResume()
{
    QFETCH(Phase, phase);
    QFETCH(bool, reduce);
    QFETCH(Phase, afterResume);
    show();
    HouseOfDragonExperience *e = m_experience;
    if (phase == Phase::cooling) {
        forge();
        e->coolFire();
    } else {
        e->hatch();
    }
    QVariantAnimation *running = phase == Phase::cooling ? e->coolingController() : e->hatchController();
    m_clock->advance(400);
    appLifecycle().setState(AppLifecycleState::paused);
    // Read after the pause, so the comparison is with the time at which the animation was stopped.
    const int frozen = running->currentTime();
    // Longer than either animation, 2600 and 1300 ms, so one that ignored the pause would have
    // finished.
    m_clock->advance(5000);
    QCOMPARE(e->phase(), phase);
    QCOMPARE(running->currentTime(), frozen);
    if (reduce)
        reducedMotion().setPrefersReducedMotion(true);
    appLifecycle().setState(AppLifecycleState::resumed);
    QCOMPARE(e->phase(), afterResume);
    if (reduce) {
        QCOMPARE(e->ambientController()->state(), QAbstractAnimation::Stopped);
        QVERIFY(!e->houseDragonScope()->busy());
        return;
    }
    // The run is at about 500 ms after this step, short of both ends, so its time must have grown
    // past the frozen value.
    m_clock->advance(100);
    QVERIFY(running->currentTime() > frozen);
}

// Checks the geometry of the break with plain numbers, without any widget.
void HouseDragonExperienceTest::eggBreaksIntoFragments()
{
    QVERIFY(!eggIsBroken(0));
    // The threshold itself still counts as whole; only a value above 0.001 is broken.
    QVERIFY(!eggIsBroken(0.001));
    QVERIFY(eggIsBroken(0.0011));
    QCOMPARE(eggFragmentSpecs().size(), 6);
    // The six polygons cover the egg box exactly once.
    const QSizeF size(100, 120);
    double area = 0;
    for (const EggFragmentSpec &spec : eggFragmentSpecs()) {
        // The fill polygon repeats its first point at the end. The loop over neighbouring pairs
        // thus takes in the closing side, and the shoelace sum gives twice the area.
        const QPolygonF polygon = eggFragmentPath(spec.points, size).toFillPolygon();
        double twice = 0;
        for (qsizetype i = 0; i + 1 < polygon.size(); ++i)
            twice += polygon[i].x() * polygon[i + 1].y() - polygon[i + 1].x() * polygon[i].y();
        // The sign depends only on the direction in which a polygon is drawn, so it is dropped
        // before adding up.
        area += std::abs(twice) / 2;
        // Just past the threshold a fragment still lies in place.
        const QTransform at = eggFragmentTransform(spec, size, 0.0011);
        QVERIFY(QLineF(at.map(QPointF(50, 60)), QPointF(50, 60)).length() < 0.2);
    }
    // The box measures 100 by 120, so the six areas must add up to 12000, within 1 for rounding.
    QVERIFY2(std::abs(area - size.width() * size.height()) < 1, qPrintable(QString::number(area)));
    // At full progress the crown has drifted up by 0.42 of the box.
    const QTransform crown = eggFragmentTransform(eggFragmentSpecs().first(), size, 1);
    // The pivot lies at 0.14 of the height, so at y = 16.8. The drift of 0.42 × 120 = 50.4 takes
    // it to y = -33.6, above the box.
    const QPointF pivot(50, (1 - 0.72) / 2 * 120);
    QVERIFY(std::abs(crown.map(pivot).y() - (pivot.y() - 0.42 * 120)) < 1e-6);
    // Three corners give four elements: one move, two lines and the line that closes the shape.
    QCOMPARE(eggFragmentPath({{0, 0}, {1, 0}, {1, 1}}, {10, 20}).elementCount(), 4);

    // The scene breaks the shell only after 42 % of the hatch.
    QCOMPARE(DragonHatchValues::at(0.42).breakProgress, 0.0);
    QVERIFY(eggIsBroken(DragonHatchValues::at(0.45).breakProgress));
}

// The sideways shake belongs to a window of the hatch: still at 14 %, shaking at 30 % and 41 %,
// and still again at 43 %, just after the break begins.
void HouseDragonExperienceTest::trembleOnlyBeforeTheBreak_data()
{
    QTest::addColumn<double>("t");
    QTest::addColumn<bool>("trembles");
    QTest::newRow("10 %") << 0.10 << false;
    QTest::newRow("14 %") << 0.14 << false;
    QTest::newRow("30 %") << 0.3001 << true;
    QTest::newRow("41 %") << 0.4101 << true;
    QTest::newRow("43 %") << 0.43 << false;
    QTest::newRow("80 %") << 0.80 << false;
}

void HouseDragonExperienceTest::trembleOnlyBeforeTheBreak()
{
    QFETCH(double, t);
    QFETCH(bool, trembles);
    const DragonHatchValues v = DragonHatchValues::at(t);
    QCOMPARE(std::abs(v.dx) > 1e-6, trembles);
    // The vertical sway follows one formula in all rows, trembling or not. At t = 0.10 it is 2 ×
    // sin(3.2) - 42, about -42.12; it stays between -44 and -40.
    QVERIFY(std::abs(v.dy - (2 * std::sin(32 * t) - 42)) < 1e-9);
}

// The last frame of the overlay must show neither egg, title nor embers, so that taking the
// overlay away leaves nothing of them behind.
void HouseDragonExperienceTest::hatchEndsInDarkness()
{
    const DragonHatchValues end = DragonHatchValues::at(1);
    QCOMPARE(end.eggFade, 1.0);
    QCOMPARE(end.title, 0.0);
    QCOMPARE(end.embers, 0.0);
    // The egg is gone a little before the end, not only on the last frame.
    QCOMPARE(DragonHatchValues::at(0.96).eggFade, 1.0);
    const DragonHatchValues start = DragonHatchValues::at(0);
    QCOMPARE(start.flash, 0.0);
    QCOMPARE(start.grow, 0.0);
    QVERIFY(DragonHatchValues::at(0.6).title > 0.9);

    // The egg's size follows the shorter side of the overlay.
    show();
    m_experience->hatch();
    m_clock->advance(1000);
    DragonHatchingOverlay *overlay = m_experience->hatchingOverlay();
    // The expected width is worked out from the overlay's own grow value, so the check does not
    // depend on the exact frame the clock has reached.
    const double grow = overlay->values().grow;
    const double shorter = std::min(overlay->width(), overlay->height());
    // The egg grows from 12 % of the shorter side at grow 0 to 45 % at grow 1: on a side of 700
    // that is 84 to 315 pixels.
    QVERIFY(std::abs(overlay->eggBox().width() - shorter * (0.12 + 0.33 * grow)) < 1e-6);
    QCOMPARE(overlay->eggBox().height(), overlay->eggBox().width() * 1.2);
}

// The embers depend on progress alone: the same value must paint the same image each time, with no
// random state kept between paints.
void HouseDragonExperienceTest::emberPaintsRepeat()
{
    const auto paint = [](double progress) {
        QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        DragonEmberPainter{progress}.paint(p, image.size());
        return image;
    };
    QCOMPARE(paint(0.37), paint(0.37));
    QVERIFY(paint(0.37) != paint(0.5));
    const QList<DragonEmberPainter::Ember> embers = DragonEmberPainter{0.2}.embers({320, 240});
    QCOMPARE(embers.size(), 28);
    for (int i = 0; i < embers.size(); ++i) {
        QVERIFY(embers[i].radius >= 0.8 && embers[i].radius < 2.6);
        // An ember may lie up to 30 pixels outside the area, above or below, which lets it enter
        // and leave without popping into view.
        QVERIFY(embers[i].center.y() > -30 && embers[i].center.y() <= 240 + 30);
        // Gold and crimson alternate, starting with gold. Only the colour is compared; rgb()
        // leaves out the alpha.
        QCOMPARE(embers[i].color.rgb(), (i % 2 ? DragonColors::crimson : DragonColors::gold).rgb());
    }
}

// Both sides must reach 22, so a panel 80 wide but 21 high gets no rivets at all, rather than
// fewer.
void HouseDragonExperienceTest::rivetsNeedRoom_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<int>("rivets");
    QTest::newRow("21 wide") << QSizeF(21, 80) << 0;
    QTest::newRow("21 high") << QSizeF(80, 21) << 0;
    QTest::newRow("22 square") << QSizeF(22, 22) << 4;
    QTest::newRow("panel") << QSizeF(300, 120) << 4;
}

void HouseDragonExperienceTest::rivetsNeedRoom()
{
    QFETCH(QSizeF, size);
    QFETCH(int, rivets);
    const QList<QPointF> at = DragonPaint::rivetPositions(size);
    QCOMPARE(at.size(), rivets);
    // The last rivet is the one at the bottom right, 8 in from both edges: (292, 112) on the 300
    // by 120 panel.
    if (rivets)
        QCOMPARE(at.last(), QPointF(size.width() - 8, size.height() - 8));
}

// Uses a bare scope without the experience around it: the themed flag alone must turn the panel's
// skin, and an existing panel must follow when the flag changes.
void HouseDragonExperienceTest::glassPanelBecomesForged()
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    auto *scope = new HouseDragonScope;
    layout->addWidget(scope);
    auto *panel = new GlassPanel(new QWidget, GlassPanelOptions{});
    scope->setContent(panel);
    m_window.reset(holder);
    holder->resize(600, 400);
    holder->show();
    // The panel is let settle as Plain first, so the later change can only come from the themed
    // flag.
    QVERIFY(waitUntil([&] { return panel->skin() == PanelSkin::Plain; }));
    scope->setThemed(true);
    QVERIFY(waitUntil([&] { return panel->skin() == PanelSkin::DragonForged; }));
    // The forged look brings its own radius of 9, and the skin widget has to be given the same
    // one.
    QCOMPARE(panel->effectiveRadius(), 9.0);
    // Exactly one skin: turning the panel must not stack a second one on it.
    const auto skins = panel->findChildren<QWidget *>(QStringLiteral("house-dragon-forged-panel"));
    QCOMPARE(skins.size(), 1);
    QCOMPARE(skins.first()->property("radius").toReal(), 9.0);
    QVERIFY(!skins.first()->property("glowing").toBool());
    QCOMPARE(skins.first()->findChildren<QWidget *>(QStringLiteral("house-dragon-rivets")).size(), 1);
    // The gold that the shared pieces borrow is the theme's icon colour.
    QCOMPARE(houseDragonTheme(AppTheme::plain()).icon, DragonColors::gold);
}

void HouseDragonExperienceTest::heroTitleSizes_data()
{
    QTest::addColumn<bool>("compact");
    QTest::addColumn<int>("size");
    QTest::newRow("compact") << true << 31;
    QTest::newRow("wide") << false << 50;
}

void HouseDragonExperienceTest::heroTitleSizes()
{
    QFETCH(bool, compact);
    QFETCH(int, size);
    std::unique_ptr<QWidget> title(ThemedPieces::dragonHeroTitle(
        QStringLiteral("House of the Dragon and a title far too long for two lines of the hero"), compact));
    // The factory returns a plain QWidget; the unchecked cast relies on the title being a
    // ThemedHeroTitle.
    auto *block = static_cast<ThemedHeroTitle *>(title.get());
    QCOMPARE(block->style().titleFont.pixelSize(), size);
    QCOMPARE(block->style().label, QStringLiteral("FIRE & BLOOD"));
    QVERIFY(block->style().kicker.isEmpty());
    // At a width of 260 this text needs more than its two lines, so the second one must end in an
    // ellipsis, U+2026.
    title->resize(260, title->heightForWidth(260));
    QCOMPARE(block->lines().size(), 2);
    QVERIFY(block->lines().last().endsWith(QChar(0x2026)));
}

void HouseDragonExperienceTest::heroTitleKeepsItsDescenders_data()
{
    QTest::addColumn<bool>("dragon");
    QTest::addColumn<bool>("compact");
    QTest::newRow("dragon, wide") << true << false;
    QTest::newRow("dragon, compact") << true << true;
    QTest::newRow("money heist, wide") << false << false;
}

void HouseDragonExperienceTest::heroTitleKeepsItsDescenders()
{
    // The title's lines stand closer than its font's height: a descender reaches below its line's box
    // whole, never cut flat at the box's edge.
    QFETCH(bool, dragon);
    QFETCH(bool, compact);
    // Each of these letters reaches below the baseline, so ink under the line's box must appear if
    // nothing cuts it off.
    const QString text = QStringLiteral("gjpqy");
    std::unique_ptr<QWidget> title(dragon ? ThemedPieces::dragonHeroTitle(text, compact) : ThemedPieces::moneyHeistHeroTitle(text, compact));
    auto *block = static_cast<ThemedHeroTitle *>(title.get());
    const int width = 400;
    block->resize(width, block->heightForWidth(width));
    QImage image(block->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    block->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const HeroTitleStyle &style = block->style();
    // A title with a kicker starts lower, by the kicker's height and the gap after it; without one
    // the first line starts at 0.
    const qreal top = style.kicker.isEmpty() ? 0 : QFontMetricsF(style.kickerFont).height() + style.kickerGap;
    // The line's box is the font's pixel size times the style's line height, rounded up, and not
    // the font's natural height.
    const int lineBottom = int(top + std::ceil(style.titleFont.pixelSize() * style.lineHeight));
    const QColor ink = style.titleColor;
    // The tolerance of 40 per channel takes in smoothed pixels near the title's colour and keeps
    // the black background out.
    const auto isInk = [&](QColor pixel) {
        return std::abs(pixel.red() - ink.red()) < 40 && std::abs(pixel.green() - ink.green()) < 40 && std::abs(pixel.blue() - ink.blue()) < 40;
    };
    // Stays at -1 when no pixel matches, which fails the check below instead of passing on an
    // empty picture.
    int lowest = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (isInk(image.pixelColor(x, y)))
                lowest = std::max(lowest, y);
        }
    }
    // More than two pixels below the box are asked for, so a blurred edge of a cut letter does not
    // count as a descender.
    QVERIFY2(lowest > lineBottom + 2, qPrintable(QStringLiteral("%1 %2").arg(lowest).arg(lineBottom)));
}

void HouseDragonExperienceTest::skinsOfThePage()
{
    auto *child = new QWidget;
    std::unique_ptr<QWidget> backdrop(ThemedPieces::dragonDetailBackdrop(child));
    QCOMPARE(backdrop->objectName(), QStringLiteral("house-dragon-detail-backdrop"));
    // The backdrop has taken the child in, so destroying the backdrop frees it too.
    QCOMPARE(child->parentWidget(), backdrop.get());
    backdrop->resize(400, 600);
    const QImage shot = backdrop->grab().toImage();
    // Warm at the top right, ink at the bottom left.
    QVERIFY(shot.pixelColor(396, 4).red() > shot.pixelColor(4, 596).red());

    std::unique_ptr<QWidget> hero(ThemedPieces::dragonHeroFrame());
    // The frame must let the mouse through, or it would take the clicks meant for what lies under
    // it.
    QVERIFY(hero->testAttribute(Qt::WA_TransparentForMouseEvents));
    hero->resize(300, 200);
    const QImage frame = hero->grab().toImage();
    // The gilded band at the top, gold in the middle.
    QVERIFY(frame.pixelColor(150, 3).green() > 120);

    auto *poster = new QWidget;
    std::unique_ptr<QWidget> posterFrame(ThemedPieces::dragonPosterFrame(180, poster));
    QCOMPARE(posterFrame->width(), 180);
    const auto panels = posterFrame->findChildren<QWidget *>(QStringLiteral("house-dragon-forged-panel"));
    QCOMPARE(panels.size(), 1);
    // The poster uses the same forged panel as the glass panel, but with a radius of 8 instead of
    // 9 and with the glow switched on.
    QCOMPARE(panels.first()->property("radius").toReal(), 8.0);
    QVERIFY(panels.first()->property("glowing").toBool());

    std::unique_ptr<QWidget> heading(ThemedPieces::dragonSectionHeading(QStringLiteral("بازیگران")));
    QCOMPARE(heading->height(), 48);
    QCOMPARE(heading->findChildren<QWidget *>(QStringLiteral("house-dragon-sigil")).size(), 1);
}

APP_TEST_MAIN(HouseDragonExperienceTest)
#include "tst_house_dragon_experience.moc"
