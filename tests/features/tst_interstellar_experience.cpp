/*
 * Takes the Interstellar experience through its phases on a clock that the tests advance by hand,
 * and checks keys, buttons, theme, overlays and layout at each stop. Most tests call show() for a
 * window, then driveTo() or the experience's own calls to reach a phase, and move m_clock to let
 * the animations run. The orbit offset links the steps: it starts at 3 on a ring of eight, and
 * only at 0 does the pass-through start the transit. The clock is made before any window and
 * outlives it. Two tests at the end examine single widgets, the control panel and the black hole
 * plate, without an experience around them.
 */
#include "core/async.h"
#include "core/utils.h"
#include "features/special_experience/interstellar/interstellar_alignment.h"
#include "features/special_experience/interstellar/interstellar_chrome.h"
#include "features/special_experience/interstellar/interstellar_experience.h"
#include "features/special_experience/interstellar/interstellar_painters.h"
#include "features/special_experience/interstellar/interstellar_skins.h"
#include "features/special_experience/open_experience.h"
#include "features/special_experience/themed_pieces.h"
#include "platform/app_lifecycle.h"
#include "platform/reduced_motion.h"
#include "shared/controls.h"
#include "shared/navigation.h"

#include "key_field.h"
#include "manual_animation_clock.h"
#include "test_main.h"
#include "wait.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

using testsupport::ManualAnimationClock;
using testsupport::waitUntil;
using Phase = InterstellarPhase;

// Lets a phase be a column of a data table and be read back by QFETCH. The macro has to stand at
// global scope, ahead of the first use of the type in a table.
Q_DECLARE_METATYPE(InterstellarPhase)

namespace {

constexpr double kPi = std::numbers::pi;

// There is no default case, so a compiler that checks switches can point out a phase added later
// without a name here. The "?" after the switch answers for a value outside the enumeration.
const char *phaseName(Phase phase)
{
    switch (phase) {
    case Phase::idle: return "idle";
    case Phase::aligning: return "aligning";
    case Phase::transiting: return "transiting";
    case Phase::themed: return "themed";
    case Phase::exiting: return "exiting";
    }
    return "?";
}

} // namespace

namespace QTest {
// QCOMPARE calls this to print the phases of a failed comparison by name. It frees the result with
// delete[], so the literal from phaseName() must be copied with qstrdup() and not returned itself.
template<>
char *toString(const InterstellarPhase &phase)
{
    return qstrdup(phaseName(phase));
}
} // namespace QTest

// Each test starts from a fresh clock and leaves no window behind. The slots ending in _data fill
// the table for the test of the same name, which then runs once per row, with init() and cleanup()
// around each row.
class InterstellarExperienceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { installThemedPieces(); }
    // The clock has to exist before a test builds anything, so that the animations started later
    // run on it.
    void init() { m_clock = std::make_unique<ManualAnimationClock>(); }
    void cleanup();

    void createdThroughTheRegistry();
    void phasesFollowTheControllers();
    void orbitKeys_data();
    void orbitKeys();
    void enterOrSpace_data();
    void enterOrSpace();
    void keysDoNothingWhileIdle();
    void escapeByPhase_data();
    void escapeByPhase();
    void backLeavesTheExperienceFirst();
    void reducedMotionTurnedOnMidway_data();
    void reducedMotionTurnedOnMidway();
    void reducedMotionSwitchesAtOnce();
    void pauseResumesTheTransit();
    void buttonFollowsThePhase();
    void layoutByWindowWidth_data();
    void layoutByWindowWidth();
    void robotCountsCorrections_data();
    void robotCountsCorrections();
    void passButtonOnlyWhenAligned();
    void transitSwapsControlsForTheNotice();
    void largeTextStacksTheControls();
    void ringTurnsBackFromSevenToZero();
    void blackHoleSitsInsideTheOrbits_data();
    void blackHoleSitsInsideTheOrbits();

private:
    // Returns null if the registry made something other than an InterstellarExperience.
    InterstellarExperience *show(int width = 1280, int height = 720);
    void driveTo(Phase phase);
    bool pressPassesOn(int key);

    std::unique_ptr<ManualAnimationClock> m_clock;
    std::unique_ptr<QWidget> m_window;
    // Both pointers only look into the widget tree that m_window owns, so they are valid no longer
    // than that window. The navigator test sets neither of them.
    testsupport::KeyField *m_field = nullptr;
    InterstellarExperience *m_experience = nullptr;
};

// Runs after every test, failed ones too, so the application-wide settings a test changed do not
// reach the next one. The window goes first: its widgets then neither outlive the clock nor react
// to the settings being put back.
void InterstellarExperienceTest::cleanup()
{
    m_window.reset();
    m_experience = nullptr;
    m_clock.reset();
    reducedMotion().setPrefersReducedMotion(false);
    reducedMotion().setAccessibleNavigation(false);
    appLifecycle().setState(AppLifecycleState::resumed);
}

// Stacks a key-counting field above the experience in one window. The field stands for the rest of
// the application: a press it counts is one the experience did not take.
InterstellarExperience *InterstellarExperienceTest::show(int width, int height)
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    m_field = new testsupport::KeyField;
    layout->addWidget(m_field);
    QWidget *made = createExperience(ExperienceKind::Interstellar, QStringLiteral("interstellar-interstellar-406"), new QWidget);
    m_experience = qobject_cast<InterstellarExperience *>(made);
    layout->addWidget(made);
    // From here m_window owns the holder and, through it, the field and the experience.
    m_window.reset(holder);
    holder->resize(width, height);
    holder->show();
    QApplication::setActiveWindow(holder);
    m_field->setFocus();
    // Window activation may arrive through the event loop, so focus is waited for and not expected
    // right after setFocus().
    waitUntil([this] { return m_field->hasFocus(); });
    return m_experience;
}

// Sends a full press and release of the key to the field and answers whether the press got through
// to it. False means a handler of the experience consumed it.
bool InterstellarExperienceTest::pressPassesOn(int key)
{
    // The handlers are application-wide; only the focus widget offers a press to them.
    m_field->setFocus();
    // The field's count adds up over the whole test, so only the difference across this one press
    // tells anything.
    const int before = m_field->presses;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(m_field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(m_field, &release);
    return m_field->presses > before;
}

// Expects an idle experience and walks it forward with the calls a user's actions lead to,
// stopping at the phase asked for. Each later phase is reached through all the earlier ones, so
// the overlays and controllers are in the state they would really have.
void InterstellarExperienceTest::driveTo(Phase phase)
{
    InterstellarExperience *e = m_experience;
    if (phase == Phase::idle)
        return;
    e->startAlignment();
    if (phase == Phase::aligning)
        return;
    // A new alignment starts at offset 3, so three steps of -1 give 2, 1, 0. Without reaching 0,
    // passThrough() would do nothing and the later phases would never come.
    for (int i = 0; i < 3; ++i)
        e->rotateOrbit(-1);
    e->passThrough();
    if (phase == Phase::transiting)
        return;
    // The transit lasts 1900 ms. The limit of 3000 ms leaves room for it and still ends the loop
    // if the phase never changes.
    m_clock->advanceUntil(3000, [e] { return e->phase() == Phase::themed; }, 50);
    if (phase == Phase::themed)
        return;
    e->exit();
}

void InterstellarExperienceTest::createdThroughTheRegistry()
{
    QVERIFY(show());
    QCOMPARE(m_experience->objectName(), QStringLiteral("interstellar-experience"));
    QCOMPARE(m_experience->property("experienceKey").toString(), QStringLiteral("interstellar-interstellar-406"));
    QCOMPARE(m_experience->stage()->objectName(), QStringLiteral("interstellar-stage"));
    QCOMPARE(m_experience->phase(), Phase::idle);
    // Many of the tests below count their rotations from this 3; a different start would change
    // their expected offsets.
    QCOMPARE(m_experience->orbitOffset(), 3);
    InterstellarScope *scope = m_experience->interstellarScope();
    QVERIFY(!scope->active() && !scope->themed() && !scope->transitioning());
    // The durations are written out as numbers here, while other tests use the class's constants,
    // so a changed constant shows up in this test.
    QCOMPARE(m_experience->ambientController()->duration(), 26000);
    QCOMPARE(m_experience->transitController()->duration(), 1900);
    QCOMPARE(m_experience->exitController()->duration(), 720);

    std::unique_ptr<QWidget> loose(createExperienceButton(ExperienceKind::Interstellar));
    QVERIFY(qobject_cast<InterstellarExperienceButton *>(loose.get()));
    // A button with no experience around it takes no room. Placed inside one it measures 56 by 48,
    // as buttonFollowsThePhase() checks.
    QCOMPARE(loose->size(), QSize(0, 0));
}

// Follows one whole round from idle back to idle and checks at each phase that the scope's three
// flags, the overlays, the theme and the controllers agree with it.
void InterstellarExperienceTest::phasesFollowTheControllers()
{
    show();
    InterstellarExperience *e = m_experience;
    InterstellarScope *scope = e->interstellarScope();
    e->toggle();
    QCOMPARE(e->phase(), Phase::aligning);
    QVERIFY(scope->active() && !scope->themed() && !scope->transitioning());
    QCOMPARE(e->ambientController()->state(), QAbstractAnimation::Running);
    QVERIFY(e->alignmentOverlay());
    // Not aligned: passing does nothing.
    e->passThrough();
    QCOMPARE(e->phase(), Phase::aligning);
    // Going up from 3 the offset passes 4, 5, 6 and 7 and wraps to 0, so five steps one way align
    // the orbit just as three steps the other way do.
    for (int i = 0; i < 5; ++i)
        e->rotateOrbit(1);
    QCOMPARE(e->orbitOffset(), 0);
    e->passThrough();
    QCOMPARE(e->phase(), Phase::transiting);
    QVERIFY(scope->transitioning() && !scope->themed());
    // The theme's target stays plain during the transit and changes only once the themed phase
    // begins.
    QCOMPARE(e->theme()->target(), AppTheme::plain());
    // The orbit stays where it was through the transit.
    e->rotateOrbit(1);
    QCOMPARE(e->orbitOffset(), 0);
    // advanceUntil() gives the time it needed, so this also proves that the phase did not change
    // before the transit had run its full length.
    QVERIFY(m_clock->advanceUntil(3000, [e] { return e->phase() == Phase::themed; }, 50) >= InterstellarExperience::kTransitMs);
    QCOMPARE(e->transitController()->currentValue().toDouble(), 1.0);
    QVERIFY(scope->themed() && !scope->transitioning());
    QVERIFY(!e->alignmentOverlay() && e->pageChrome());
    QCOMPARE(e->theme()->target(), InterstellarExperience::interstellarTheme(AppTheme::plain()));
    QCOMPARE(e->theme()->target().background, QColor::fromRgba(0xFF03070C));
    QVERIFY(e->theme()->isRunning());
    QCOMPARE(e->ambientController()->state(), QAbstractAnimation::Running);

    e->exit();
    QCOMPARE(e->phase(), Phase::exiting);
    // While exiting, the scope is themed and transitioning at once; in the transit it was
    // transitioning only. That pair is what tells the two moving phases apart.
    QVERIFY(scope->themed() && scope->transitioning() && e->exitOverlay());
    QCOMPARE(e->ambientController()->state(), QAbstractAnimation::Stopped);
    // Half of the 720 ms exit, where the pulse should cover the page almost fully.
    m_clock->advance(360, 20);
    auto *pulse = static_cast<InterstellarExitOverlay *>(e->exitOverlay());
    QVERIFY(pulse->shade() > 0.7);
    QVERIFY(m_clock->advanceUntil(1000, [e] { return e->phase() == Phase::idle; }, 20) > 0);
    // The exit controller is wound back on reaching idle, so the next exit starts from 0.
    QCOMPARE(e->exitController()->currentTime(), 0);
    QVERIFY(!scope->active() && !e->pageChrome() && !e->exitOverlay());
    QCOMPARE(e->theme()->target(), AppTheme::plain());
    // A fresh start is at offset 3 again.
    e->toggle();
    QCOMPARE(e->orbitOffset(), 3);
}

void InterstellarExperienceTest::orbitKeys_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("offset");
    QTest::newRow("three lefts align") << QList<int>{Qt::Key_Left, Qt::Key_Left, Qt::Key_Left} << 0;
    // The keys go 4, 5, 6, 7, 0. The wrap happens on the last press, where an offset that merely
    // counted up would read 8.
    QTest::newRow("five rights align, the last from 7 to 0") << QList<int>(5, Qt::Key_Right) << 0;
    QTest::newRow("four rights reach 7") << QList<int>(4, Qt::Key_Right) << 7;
    // The first three presses reach 0 and the fourth wraps downwards to 7, not to -1.
    QTest::newRow("left from 0 gives 7") << QList<int>{Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left} << 7;
    QTest::newRow("one left") << QList<int>{Qt::Key_Left} << 2;
}

void InterstellarExperienceTest::orbitKeys()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, offset);
    show();
    m_experience->startAlignment();
    QCOMPARE(m_experience->orbitOffset(), 3);
    // Every arrow press must be consumed while aligning; otherwise it would also move something on
    // the page behind.
    for (int key : keys)
        QVERIFY(!pressPassesOn(key));
    QCOMPARE(m_experience->orbitOffset(), offset);
}

void InterstellarExperienceTest::enterOrSpace_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("aligned");
    QTest::addColumn<bool>("passesOn");
    QTest::addColumn<Phase>("phase");
    // While the orbit is not aligned, Enter and Space have nothing to do here, so they are left to
    // the focus widget.
    QTest::newRow("enter, not aligned") << int(Qt::Key_Return) << false << true << Phase::aligning;
    QTest::newRow("space, not aligned") << int(Qt::Key_Space) << false << true << Phase::aligning;
    QTest::newRow("enter, aligned") << int(Qt::Key_Return) << true << false << Phase::transiting;
    QTest::newRow("space, aligned") << int(Qt::Key_Space) << true << false << Phase::transiting;
    // Qt reports the keypad's Enter as Key_Enter and the main one as Key_Return. Only the latter
    // passes through, so this press goes on to the page and the phase stays.
    QTest::newRow("keypad enter, aligned") << int(Qt::Key_Enter) << true << true << Phase::aligning;
}

void InterstellarExperienceTest::enterOrSpace()
{
    QFETCH(int, key);
    QFETCH(bool, aligned);
    QFETCH(bool, passesOn);
    QFETCH(Phase, phase);
    show();
    m_experience->startAlignment();
    if (aligned) {
        for (int i = 0; i < 3; ++i)
            m_experience->rotateOrbit(-1);
    }
    QCOMPARE(pressPassesOn(key), passesOn);
    QCOMPARE(m_experience->phase(), phase);
}

void InterstellarExperienceTest::keysDoNothingWhileIdle()
{
    show();
    // The key handlers are application-wide, so an idle experience must let each of its keys
    // through, or the rest of the application would lose them.
    for (int key : {Qt::Key_Escape, Qt::Key_Left, Qt::Key_Right, Qt::Key_Return, Qt::Key_Space})
        QVERIFY(pressPassesOn(key));
    QCOMPARE(m_experience->phase(), Phase::idle);
    QCOMPARE(m_experience->orbitOffset(), 3);
    // Themed, the arrows and Enter belong to the page again.
    driveTo(Phase::themed);
    for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Return, Qt::Key_Space})
        QVERIFY(pressPassesOn(key));
    QCOMPARE(m_experience->phase(), Phase::themed);
}

void InterstellarExperienceTest::escapeByPhase_data()
{
    QTest::addColumn<Phase>("from");
    QTest::addColumn<Phase>("to");
    QTest::addColumn<bool>("passesOn");
    // Escape cancels an alignment or a transit straight to idle, but leaves the themed page by way
    // of the exit pulse. During that pulse it is consumed without effect.
    QTest::newRow("idle") << Phase::idle << Phase::idle << true;
    QTest::newRow("aligning") << Phase::aligning << Phase::idle << false;
    QTest::newRow("transiting") << Phase::transiting << Phase::idle << false;
    QTest::newRow("themed") << Phase::themed << Phase::exiting << false;
    QTest::newRow("exiting") << Phase::exiting << Phase::exiting << false;
}

void InterstellarExperienceTest::escapeByPhase()
{
    QFETCH(Phase, from);
    QFETCH(Phase, to);
    QFETCH(bool, passesOn);
    show();
    driveTo(from);
    // Puts the moving phases midway: 200 ms is well short of both the 1900 ms transit and the 720
    // ms exit.
    m_clock->advance(200, 20);
    const int exitAt = m_experience->exitController()->currentTime();
    QCOMPARE(pressPassesOn(Qt::Key_Escape), passesOn);
    QCOMPARE(m_experience->phase(), to);
    // A second Escape must not restart the pulse, so the exit controller has to stand exactly
    // where it stood before the press.
    if (from == Phase::exiting)
        QCOMPARE(m_experience->exitController()->currentTime(), exitAt);
    if (from == Phase::transiting)
        QCOMPARE(m_experience->transitController()->state(), QAbstractAnimation::Stopped);
    if (to == Phase::exiting) {
        QCOMPARE(m_experience->exitController()->state(), QAbstractAnimation::Running);
        // An exit already under way has used 200 ms, which leaves 520 of its 720. One that has
        // just begun from the themed page has all 720 left, so the lower bound holds for both
        // rows.
        QVERIFY(m_clock->advanceUntil(1000, [this] { return m_experience->isIdle(); }, 20) >= InterstellarExperience::kExitMs - 200);
    }
}

void InterstellarExperienceTest::backLeavesTheExperienceFirst()
{
    auto *navigator = new Navigator;
    // m_window owns the navigator here in place of show()'s holder, so cleanup() removes it in the
    // same way.
    m_window.reset(navigator);
    navigator->resize(1280, 720);
    navigator->show();
    spawn(navigator->push(fastRoute([](Navigator *) { return new QWidget; })));
    // The navigator's route holds the experience, so the test keeps a guarded pointer that turns
    // null if the widget is deleted.
    QPointer<InterstellarExperience> experience;
    spawn(navigator->push(fastRoute([&](Navigator *) {
        experience = qobject_cast<InterstellarExperience *>(
            createExperience(ExperienceKind::Interstellar, QStringLiteral("interstellar-interstellar-406"), new QWidget));
        return experience.data();
    })));
    QVERIFY(experience);
    // The route comes in on the test's clock.
    m_clock->advanceUntil(1000, [&] { return navigator->topRoute()->status() == Route::Status::Shown; });
    QCOMPARE(navigator->topRoute()->status(), Route::Status::Shown);
    experience->startAlignment();
    // The first pop is spent on ending the alignment: it reports false and the route stays, so the
    // depth is still 2. With the experience idle, the next pop really removes the route.
    QVERIFY(!navigator->pop());
    QCOMPARE(experience->phase(), Phase::idle);
    QCOMPARE(navigator->depth(), 2);
    QVERIFY(navigator->pop());
}

void InterstellarExperienceTest::reducedMotionTurnedOnMidway_data()
{
    QTest::addColumn<Phase>("from");
    QTest::addColumn<Phase>("to");
    // Alignment waits for the user and so has no end to jump to. The two timed phases jump to the
    // phase they were heading for: the transit to themed, the exit to idle.
    QTest::newRow("aligning") << Phase::aligning << Phase::aligning;
    QTest::newRow("transiting") << Phase::transiting << Phase::themed;
    QTest::newRow("themed") << Phase::themed << Phase::themed;
    QTest::newRow("exiting") << Phase::exiting << Phase::idle;
}

void InterstellarExperienceTest::reducedMotionTurnedOnMidway()
{
    QFETCH(Phase, from);
    QFETCH(Phase, to);
    show();
    driveTo(from);
    // 300 ms is less than both the transit and the exit, so each row is still in its starting
    // phase when the setting changes, as the next check confirms.
    m_clock->advance(300, 50);
    QCOMPARE(m_experience->phase(), from);
    reducedMotion().setPrefersReducedMotion(true);
    QCOMPARE(m_experience->phase(), to);
    QCOMPARE(m_experience->ambientController()->state(), QAbstractAnimation::Stopped);
    if (to == Phase::themed)
        QCOMPARE(m_experience->transitController()->currentValue().toDouble(), 1.0);
    if (to == Phase::idle)
        QCOMPARE(m_experience->exitController()->currentTime(), 0);
    QVERIFY(!m_experience->theme()->isRunning());
    // Motion allowed again: an active experience's ambient cycle comes back.
    reducedMotion().setPrefersReducedMotion(false);
    // Only the continuous ambient cycle returns with motion. The phase that was skipped to stays,
    // and an experience that ended up idle has no cycle to restart.
    QCOMPARE(m_experience->ambientController()->state(),
             to == Phase::idle ? QAbstractAnimation::Stopped : QAbstractAnimation::Running);
}

// The clock is never advanced here: each phase change has to be complete when the call returns.
// This test uses the accessible navigation setting and the one above the reduced motion
// preference, so either alone is seen to be enough.
void InterstellarExperienceTest::reducedMotionSwitchesAtOnce()
{
    reducedMotion().setAccessibleNavigation(true);
    show();
    InterstellarExperience *e = m_experience;
    e->startAlignment();
    QCOMPARE(e->ambientController()->state(), QAbstractAnimation::Stopped);
    // The ring jumps to each new angle.
    e->rotateOrbit(-1);
    // One step from 3 gives offset 2, and each offset is an eighth of a turn, so the ring stands
    // at 2 * 45 = 90 degrees with no animation between.
    QCOMPARE(e->alignmentOverlay()->displayedAngle(), 2 * kPi / 4);
    e->rotateOrbit(-1);
    e->rotateOrbit(-1);
    e->passThrough();
    QCOMPARE(e->phase(), Phase::themed);
    QVERIFY(!e->theme()->isRunning());
    QCOMPARE(e->theme()->current(), InterstellarExperience::interstellarTheme(AppTheme::plain()));
    QCOMPARE(e->pageChrome()->ambientValue(), 0.0);
    e->exit();
    QCOMPARE(e->phase(), Phase::idle);
    QVERIFY(!e->exitOverlay());
    QCOMPARE(e->theme()->current(), AppTheme::plain());

    InterstellarOrbitalPlayButton button(false, [] {});
    QVERIFY(!button.isTurning());
    QCOMPARE(button.turn(), InterstellarOrbitalPlayButton::kRestingTurn);
    // The button was made while motion was off, so this shows that it follows a later change of
    // the setting and does not read it only once.
    reducedMotion().setAccessibleNavigation(false);
    QVERIFY(button.isTurning());
}

void InterstellarExperienceTest::pauseResumesTheTransit()
{
    show();
    driveTo(Phase::transiting);
    m_clock->advance(500, 50);
    appLifecycle().setState(AppLifecycleState::paused);
    // Read after the pause, so the comparison below is with the exact point at which the transit
    // was held.
    const int at = m_experience->transitController()->currentTime();
    QCOMPARE(m_experience->ambientController()->state(), QAbstractAnimation::Paused);
    // More than the whole 1900 ms transit: had it kept running, it would have finished and the
    // phase would be themed.
    m_clock->advance(3000, 100);
    QCOMPARE(m_experience->transitController()->currentTime(), at);
    QCOMPARE(m_experience->phase(), Phase::transiting);
    appLifecycle().setState(AppLifecycleState::resumed);
    QCOMPARE(m_experience->ambientController()->state(), QAbstractAnimation::Running);
    const qint64 rest = m_clock->advanceUntil(3000, [this] { return m_experience->phase() == Phase::themed; }, 50);
    // Held at 500 ms, the transit has 1400 ms left, so it must finish after 1350 to 1500 ms. The
    // slack covers the 50 ms steps; a transit begun again from 0 would need 1900 and fail.
    QVERIFY(rest >= InterstellarExperience::kTransitMs - at - 50 && rest <= InterstellarExperience::kTransitMs - at + 100);
}

void InterstellarExperienceTest::buttonFollowsThePhase()
{
    show();
    auto *button = new InterstellarExperienceButton;
    // The button goes inside the experience's child because it takes its phase from the experience
    // around it.
    m_experience->child()->setLayout(new QVBoxLayout);
    m_experience->child()->layout()->addWidget(button);
    button->show();
    QCOMPARE(button->size(), QSize(56, 48));
    QVERIFY(button->isEnabled());
    QCOMPARE(button->toolTip(), QStringLiteral("ورود به مدار"));
    button->click();
    QCOMPARE(m_experience->phase(), Phase::aligning);
    QCOMPARE(button->toolTip(), QStringLiteral("بازگشت از مدار"));
    QVERIFY(button->isEnabled());
    for (int i = 0; i < 3; ++i)
        m_experience->rotateOrbit(-1);
    m_experience->passThrough();
    // The button is disabled in the two phases that run on a timer, transiting and exiting, and
    // works in the other three.
    QVERIFY(!button->isEnabled());
    m_clock->advanceUntil(3000, [this] { return m_experience->phase() == Phase::themed; }, 50);
    QVERIFY(button->isEnabled());
    button->click();
    QCOMPARE(m_experience->phase(), Phase::exiting);
    QVERIFY(!button->isEnabled());
    m_clock->advanceUntil(1000, [this] { return m_experience->isIdle(); }, 20);
    QVERIFY(button->isEnabled());
    QCOMPARE(button->toolTip(), QStringLiteral("ورود به مدار"));
}

void InterstellarExperienceTest::layoutByWindowWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("robot");
    QTest::addColumn<bool>("telemetry");
    QTest::newRow("900") << 900 << false << false;
    // The rows stand on both sides of each limit: the robot appears from 960 and the telemetry
    // from 1080, with 959 and 1079 just below.
    QTest::newRow("959") << 959 << false << false;
    QTest::newRow("960") << 960 << true << false;
    QTest::newRow("1079") << 1079 << true << false;
    QTest::newRow("1080") << 1080 << true << true;
}

void InterstellarExperienceTest::layoutByWindowWidth()
{
    QFETCH(int, width);
    QFETCH(bool, robot);
    QFETCH(bool, telemetry);
    show(width, 720);
    m_experience->startAlignment();
    QCOMPARE(m_experience->alignmentOverlay()->robot() != nullptr, robot);
    for (int i = 0; i < 3; ++i)
        m_experience->rotateOrbit(-1);
    m_experience->passThrough();
    m_clock->advanceUntil(3000, [this] { return m_experience->phase() == Phase::themed; }, 50);
    InterstellarPageChrome *chrome = m_experience->pageChrome();
    QVERIFY(chrome);
    // The themed page decides about its robot at the same width as the alignment overlay, so one
    // column of the table serves both.
    QCOMPARE(chrome->robot() != nullptr, robot);
    QCOMPARE(chrome->telemetry() != nullptr, telemetry);
    QCOMPARE(chrome->objectName(), QStringLiteral("interstellar-themed-page"));
    auto *exit = m_experience->stage()->findChild<QAbstractButton *>(QStringLiteral("interstellar-exit-button"));
    QVERIFY(exit && exit->isVisible());
    exit->click();
    QCOMPARE(m_experience->phase(), Phase::exiting);
    // Pressed again during the pulse, it changes nothing.
    if (exit->isVisible())
        exit->click();
    QCOMPARE(m_experience->phase(), Phase::exiting);
}

void InterstellarExperienceTest::robotCountsCorrections_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("remaining");
    // The shorter way round counts: from 5 it is three steps up (6, 7, 0) and not five down, so
    // min(5, 3) = 3. Offset 0 is left out because the robot then says something else.
    for (int offset = 1; offset <= 7; ++offset)
        QTest::addRow("offset %d", offset) << offset << std::min(offset, 8 - offset);
}

void InterstellarExperienceTest::robotCountsCorrections()
{
    QFETCH(int, offset);
    QFETCH(int, remaining);
    // Written out by hand so that the formula in the table is itself checked, not just compared
    // with a like formula in the code. Index 0 only fills the place of the aligned offset.
    const int expected[] = {0, 1, 2, 3, 4, 3, 2, 1};
    QCOMPARE(remaining, expected[offset]);
    QCOMPARE(interstellarRemainingCorrections(offset), remaining);
    show();
    m_experience->startAlignment();
    // One call may turn several steps or none: the rows go from -2 for offset 1, through 0 for
    // offset 3, to +4 for offset 7.
    m_experience->rotateOrbit(offset - 3);
    MissionRobotAssistant *robot = m_experience->alignmentOverlay()->robot();
    QVERIFY(robot);
    QCOMPARE(robot->message(), faDigits(remaining) + QStringLiteral(" اصلاح مداری باقی مانده است."));
    QVERIFY(robot->accessibleName().startsWith(QStringLiteral("ربات راهنما: ")));
}

void InterstellarExperienceTest::passButtonOnlyWhenAligned()
{
    show();
    m_experience->startAlignment();
    OrbitControlPanel *controls = m_experience->alignmentOverlay()->controls();
    // Eight clicks go once round the ring. The check comes before the click, so it sees 3, 4, 5,
    // 6, 7, 0, 1, 2, each offset once, and the ring ends at 3 again.
    for (int step = 0; step < 8; ++step) {
        QCOMPARE(controls->passButton()->isEnabled(), m_experience->orbitOffset() == 0);
        controls->rotateRight()->click();
    }
    QCOMPARE(m_experience->orbitOffset(), 3);
    controls->rotateLeft()->click();
    QCOMPARE(m_experience->orbitOffset(), 2);
    // At offset 2 the button is disabled, and click() on a disabled button does nothing in Qt, so
    // the phase must stay.
    controls->passButton()->click();
    QCOMPARE(m_experience->phase(), Phase::aligning);
    controls->rotateLeft()->click();
    controls->rotateLeft()->click();
    QCOMPARE(controls->status()->text(), QStringLiteral("مدار هم\u200Cتراز است"));
    QCOMPARE(m_experience->alignmentOverlay()->robot()->message(), QStringLiteral("پنجره پایدار است. مسیر عبور تأیید شد."));
    controls->passButton()->click();
    QCOMPARE(m_experience->phase(), Phase::transiting);
}

void InterstellarExperienceTest::transitSwapsControlsForTheNotice()
{
    show();
    driveTo(Phase::transiting);
    OrbitalAlignmentOverlay *overlay = m_experience->alignmentOverlay();
    // Just past the time the switch takes, so that the notice has fully replaced the controls.
    m_clock->advance(OrbitalAlignmentOverlay::kSwitchMs + 40, 20);
    QCOMPARE(overlay->bottomPiece(), overlay->transitStatus());
    QVERIFY(overlay->transitStatus()->isVisible() && !overlay->controls()->isVisible());
    QVERIFY(overlay->robot()->message().startsWith(QStringLiteral("مسیر را نگه")));
    // The robot fades over the last 30 % of the transit.
    m_clock->advance(1200, 50);
    // In a 1900 ms transit the last 30 % begins at 1330 ms. The clock now stands at 1240 ms plus
    // the switch time, so a change to either duration can move this check out of the fade.
    QVERIFY(overlay->robot()->opacity() < 1);
    QVERIFY(overlay->closeButton()->isEnabled());
    overlay->closeButton()->click();
    QCOMPARE(m_experience->phase(), Phase::idle);
    QCOMPARE(m_experience->transitController()->state(), QAbstractAnimation::Stopped);
}

void InterstellarExperienceTest::largeTextStacksTheControls()
{
    OrbitControlPanel panel;
    // The panel picks its layout from its font's size. The test goes to 22 pixels and back to 14
    // to show that the choice is made anew on each font change, in both directions.
    QVERIFY(!panel.isStacked());
    QFont large = panel.font();
    large.setPixelSize(22);
    panel.setFont(large);
    QVERIFY(panel.isStacked());
    panel.resize(300, panel.heightForWidth(300));
    // More than two button heights can only come from rows set one above the other; a single row
    // would be about one button high.
    QVERIFY(panel.heightForWidth(300) > panel.passButton()->sizeHint().height() * 2);
    large.setPixelSize(14);
    panel.setFont(large);
    QVERIFY(!panel.isStacked());
}

void InterstellarExperienceTest::ringTurnsBackFromSevenToZero()
{
    show();
    m_experience->startAlignment();
    OrbitalAlignmentOverlay *overlay = m_experience->alignmentOverlay();
    // The angle is the offset times 45 degrees: offset 3 stands at 135, offset 7 at 315.
    QCOMPARE(overlay->displayedAngle(), 3 * kPi / 4);
    for (int i = 0; i < 4; ++i)
        m_experience->rotateOrbit(1);
    m_clock->advance(500, 20);
    QCOMPARE(overlay->displayedAngle(), 7 * kPi / 4);
    m_experience->rotateOrbit(1);
    m_clock->advance(120, 20);
    // Not unwrapped: on its way from 315° back through the lower angles to 0.
    const double midway = overlay->displayedAngle();
    // A ring turning on the short way would pass above 315 degrees towards 360 and break the upper
    // bound. The lower bound shows that it has not yet arrived.
    QVERIFY(midway > 0.1 && midway < 7 * kPi / 4 - 0.1);
    m_clock->advance(300, 20);
    // It comes to rest at 0 and not at a full turn, which looks the same on screen but would make
    // the next step start from the wrong angle.
    QCOMPARE(overlay->displayedAngle(), 0.0);
    QCOMPARE(overlay->scene()->frame().rotation, 0.0);
    QVERIFY(overlay->scene()->frame().aligned);
}

void InterstellarExperienceTest::blackHoleSitsInsideTheOrbits_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("transit");
    QTest::newRow("1280x720 at rest") << QSize(1280, 720) << 0.0;
    QTest::newRow("1600x900 at rest") << QSize(1600, 900) << 0.0;
    QTest::newRow("1280x720 zooming in") << QSize(1280, 720) << 0.6;
    QTest::newRow("1600x900 zooming in") << QSize(1600, 900) << 0.6;
}

// The plate's picture is drawn for the scene above it: its hole, the one truly black patch,
// stands where the orbits are centred, and stays there while the transit zooms in.
void InterstellarExperienceTest::blackHoleSitsInsideTheOrbits()
{
    QFETCH(QSize, size);
    QFETCH(double, transit);
    InterstellarBlackHolePlate plate;
    plate.resize(size);
    plate.setValues(transit, 0);
    // Format_RGB32 stores each pixel as one QRgb, which is what allows the scan lines to be read
    // through that pointer type below.
    QImage picture(size, QImage::Format_RGB32);
    plate.render(&picture);

    QRect hole;
    for (int y = 0; y < picture.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        // A pixel counts as black when its brightest channel is at most 6. The box grows to take
        // in every such pixel, so a single one elsewhere in the picture would stretch it and fail
        // the checks on centre and shape.
        for (int x = 0; x < picture.width(); ++x)
            if (std::max({qRed(line[x]), qGreen(line[x]), qBlue(line[x])}) <= 6)
                hole |= QRect(x, y, 1, 1);
    }
    QVERIFY2(!hole.isEmpty(), "no black hole in the picture");
    const QPointF centre = Interstellar::orbitCentre(QSizeF(size));
    const QPointF shift = QRectF(hole).center() - centre;
    // The hole may be off by 1.2 % of each side: at 1280 by 720 that is about 15 pixels across and
    // 8 down.
    QVERIFY2(std::abs(shift.x()) <= 0.012 * size.width() && std::abs(shift.y()) <= 0.012 * size.height(),
             qPrintable(QStringLiteral("hole centred at %1,%2, orbits at %3,%4")
                            .arg(QRectF(hole).center().x()).arg(QRectF(hole).center().y()).arg(centre.x()).arg(centre.y())));
    // Round, and well inside the inner orbit.
    const double inner = 2.15 * Interstellar::orbitBaseRadius(QSizeF(size));
    QVERIFY(std::abs(hole.width() - hole.height()) <= 0.06 * hole.width());
    // Half the hole's width is its radius, which must lie between a fifth and three fifths of the
    // inner orbit's.
    QVERIFY2(hole.width() / 2.0 < 0.6 * inner && hole.width() / 2.0 > 0.2 * inner, qPrintable(QString::number(hole.width())));
}

APP_TEST_MAIN(InterstellarExperienceTest)
#include "tst_interstellar_experience.moc"
