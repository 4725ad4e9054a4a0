/*
 * Drives the two-portal experience around a page through its phases, from idle over firing,
 * choosing, entering, themed and exiting back to idle, and checks state, keys, layers and drawn
 * pixels on the way. Most tests call show() to build a window and then driveTo() to reach a phase
 * through the experience's own calls, with time moved by a manual clock. Pixel tests grab the
 * stage or a page and compare places whose colour they can work out. init() sets up the clock
 * before a widget exists; cleanup() destroys the window first and then restores the reduced-motion
 * and lifecycle state shared by the process.
 */
#include "data/resource.h"
#include "features/detail/post_detail_hero.h"
#include "features/detail/post_detail_page.h"
#include "features/special_experience/open_experience.h"
#include "features/special_experience/rick_and_morty/rick_morty_artifacts.h"
#include "features/special_experience/rick_and_morty/rick_morty_chrome.h"
#include "features/special_experience/rick_and_morty/rick_morty_experience.h"
#include "features/special_experience/rick_and_morty/rick_morty_portal_selection.h"
#include "features/special_experience/themed_pieces.h"
#include "shared/layout.h"
#include "platform/app_lifecycle.h"
#include "platform/reduced_motion.h"
#include "shared/key_dispatcher.h"

#include "key_field.h"
#include "manual_animation_clock.h"
#include "test_main.h"
#include "wait.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineF>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using testsupport::ManualAnimationClock;
using testsupport::waitUntil;
using Phase = RickMortyPhase;

// Lets the two enums travel as test data columns through QFETCH. The declarations have to stand
// outside any namespace.
Q_DECLARE_METATYPE(RickMortyPhase)
Q_DECLARE_METATYPE(RickMortyWorld)

namespace {

// Has no default branch, so a compiler that checks enum switches can point out a phase added
// later. The "?" covers a value outside the enum.
const char *phaseName(Phase phase)
{
    switch (phase) {
    case Phase::idle: return "idle";
    case Phase::firing: return "firing";
    case Phase::choosing: return "choosing";
    case Phase::entering: return "entering";
    case Phase::themed: return "themed";
    case Phase::exiting: return "exiting";
    }
    return "?";
}

// A black page with one small white square where the test wants to find it again.
class SquarePage : public QWidget {
public:
    // The centre of the square in the page's own coordinates; the paint code puts 2.5 px on either
    // side of it.
    QPointF square;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.fillRect(QRectF(square - QPointF(2.5, 2.5), QSizeF(5, 5)), Qt::white);
    }
};

// Text-like stripes, one pixel dark and one light, over the whole page; or all light.
class StripedPage : public QWidget {
public:
    // Setting it repaints nothing by itself: the test has to call update() afterwards.
    bool blank = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (blank)
            return;
        // Even columns turn black and odd ones stay white, so neighbouring pixels differ by the
        // full 255 wherever the page shows unblurred.
        for (int x = 0; x < width(); x += 2)
            painter.fillRect(x, 0, 1, height(), Qt::black);
    }
};

// Takes the strongest channel, so a saturated tint counts as bright as a white of the same
// strength.
int brightness(QRgb pixel)
{
    return std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
}

} // namespace

namespace QTest {
// Makes a failed QCOMPARE of phases print their names. The text is a fresh copy because the test
// framework frees what toString returns.
template<>
char *toString(const RickMortyPhase &phase)
{
    return qstrdup(phaseName(phase));
}
} // namespace QTest

// init() and cleanup() run around each data row as well as each plain test, so a row starts with a
// new clock, no window and normal motion settings.
class RickMortyExperienceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { installThemedPieces(); }
    void init();
    void cleanup();

    void createdThroughTheRegistry();
    void phasesFollowTheControllers();
    void reducedMotionSkipsEveryAnimation();
    void reducedMotionTurnedOnMidway_data();
    void reducedMotionTurnedOnMidway();
    void escapeByPhase_data();
    void escapeByPhase();
    void keysCountOnlyWhileChoosing();
    void hoverSelectionThenEnter();
    void buttonFollowsTheScope();
    void buttonBorderBlendsWithTheWorld();
    void pauseResumesOnlyTheCurrentController();
    void artifactsResetAndDispose();
    void closingTheWindowAroundThePage();
    void portalLayout_data();
    void portalLayout();
    void portalsWaitForTheFiringToEnd();
    void cancelWorksInBothPhases_data();
    void cancelWorksInBothPhases();
    void cancelLeavesTheTitleClear_data();
    void cancelLeavesTheTitleClear();
    void portalPressChoosesItsWorld();
    void revealClipNeverBelowTwo_data();
    void revealClipNeverBelowTwo();
    void surfaceLeansOnlyWhileTilting();
    void lensMagnifiesThePageBehind_data();
    void lensMagnifiesThePageBehind();
    void ringGlowReachesBeyondThePortal();
    void layersFollowThePhase();
    void exitOverlayAbsorbsTheBadge();
    void badgeBlursThePageBehindIt();
    void panelsTakeThePortalSkinOnceThemed();
    void portalPanelBlursThePageBehindIt();
    void ambientArcIsTheStrokeItStandsFor_data();
    void ambientArcIsTheStrokeItStandsFor();
    void skinsAreTheWorlds();
    void themedBodyShowsTheWorldToTheEnd_data();
    void themedBodyShowsTheWorldToTheEnd();
    void stillShowsTheBodyAsLaidOut_data();
    void stillShowsTheBodyAsLaidOut();

private:
    // Shows a window with a focusable field and the experience around `page` under it.
    RickAndMortyExperience *show(QWidget *page = nullptr);
    // Expects the experience to be idle: it starts with openPortals(), so a test that wants a
    // second phase calls resetExperience() first.
    void driveTo(Phase phase);
    // Sends one key press to the focused field; answers whether a handler after ours saw it.
    bool pressPassesOn(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // Declared before the window, so that on destruction too the window goes first and the clock
    // outlives the animations in it.
    std::unique_ptr<ManualAnimationClock> m_clock;
    std::unique_ptr<QWidget> m_window;
    // This and the next pointer own nothing. Both point into the window's widget tree and are good
    // only while m_window holds the window built by show().
    testsupport::KeyField *m_field = nullptr;
    RickAndMortyExperience *m_experience = nullptr;
};

// The clock has to stand before any animation starts, or the first steps of that animation would
// run on real time.
void RickMortyExperienceTest::init()
{
    m_clock = std::make_unique<ManualAnimationClock>();
}

// Runs after a failed test too, so tests may change the process-wide settings and return early
// without restoring them.
void RickMortyExperienceTest::cleanup()
{
    // The widgets go while the clock is still there. Resetting the settings comes last, when no
    // experience of this test is left to react to the change.
    m_window.reset();
    m_experience = nullptr;
    m_clock.reset();
    reducedMotion().setPrefersReducedMotion(false);
    appLifecycle().setState(AppLifecycleState::resumed);
}

// Builds a column with the key field on top and the experience below it, so the stage is lower
// than the window's 700 px. Tests therefore ask the stage for its size instead of assuming one.
RickAndMortyExperience *RickMortyExperienceTest::show(QWidget *page)
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    m_field = new testsupport::KeyField;
    layout->addWidget(m_field);
    QWidget *made = createExperience(ExperienceKind::RickAndMorty, QStringLiteral("rick-morty-rick-and-morty-408"), page ? page : new QWidget);
    // Null if the factory made some other type, which is what the QVERIFY on show() in the first
    // test would catch.
    m_experience = qobject_cast<RickAndMortyExperience *>(made);
    layout->addWidget(made);
    // From here m_window owns the holder and, through it, the field, the experience and the page.
    m_window.reset(holder);
    holder->resize(1024, 700);
    holder->show();
    // A widget gets keyboard focus only in the active window, and the key tests depend on the
    // field having it.
    QApplication::setActiveWindow(holder);
    m_field->setFocus();
    waitUntil([this] { return m_field->hasFocus(); });
    return m_experience;
}

// Sends the press to the field and looks at whether the field's own count rose. If a key handler
// consumes the press, the count stays as it was and the answer is false.
bool RickMortyExperienceTest::pressPassesOn(int key, Qt::KeyboardModifiers modifiers)
{
    // The handlers are application-wide: where the press is sent does not matter to them.
    // Only the focus widget offers a press to the handlers.
    m_field->setFocus();
    const int before = m_field->presses;
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(m_field, &press);
    // The release completes the stroke, so the next press of the same key does not follow on one
    // still held down.
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(m_field, &release);
    return m_field->presses > before;
}

// Walks through the phases in order and returns at the one asked for, so a later phase has passed
// through the earlier ones. The world it enters is always Microverse.
void RickMortyExperienceTest::driveTo(Phase phase)
{
    RickAndMortyExperience *e = m_experience;
    if (phase == Phase::idle)
        return;
    e->openPortals();
    if (phase == Phase::firing)
        return;
    // Moves the clock in steps of 50 ms until the phase is reached, with 4000 ms as the limit. If
    // the limit runs out the helper reports nothing, so callers that care compare the phase
    // themselves.
    m_clock->advanceUntil(4000, [e] { return e->phase() == Phase::choosing; }, 50);
    if (phase == Phase::choosing)
        return;
    e->chooseWorld(RickMortyWorld::Microverse);
    if (phase == Phase::entering)
        return;
    m_clock->advanceUntil(2000, [e] { return e->phase() == Phase::themed; }, 50);
    if (phase == Phase::themed)
        return;
    // Leaves the exit just begun, with its animation still to play.
    e->exit();
}

// Checks the resting state: no world, nothing active, and the scope handing out the same artifact
// controller as the experience.
void RickMortyExperienceTest::createdThroughTheRegistry()
{
    QVERIFY(show());
    QCOMPARE(m_experience->objectName(), QStringLiteral("rick-morty-experience"));
    QCOMPARE(m_experience->property("experienceKey").toString(), QStringLiteral("rick-morty-rick-and-morty-408"));
    QCOMPARE(m_experience->phase(), Phase::idle);
    RickMortyScope *scope = m_experience->rickMortyScope();
    QCOMPARE(scope->artifacts(), m_experience->artifacts());
    QVERIFY(!scope->active() && !scope->themed() && !scope->busy() && !scope->world());
    QCOMPARE(m_experience->stage()->objectName(), QStringLiteral("rick-morty-stage"));
    // The zero-width non-joiner inside the title is written as an escape, since it could not be
    // seen in the source.
    QCOMPARE(rickMortyWorldData(RickMortyWorld::Froopyland).title, QStringLiteral("فروپی\u200Cلند"));
}

// Goes once round the full cycle with animations on. After each step it looks at the phase, at the
// scope's flags and at the controllers, which have to agree.
void RickMortyExperienceTest::phasesFollowTheControllers()
{
    show();
    RickAndMortyExperience *e = m_experience;
    RickMortyScope *scope = e->rickMortyScope();
    e->openPortals();
    QCOMPARE(e->phase(), Phase::firing);
    QVERIFY(scope->active() && scope->busy() && !scope->themed());
    QVERIFY(e->ambientController()->state() == QAbstractAnimation::Running);
    // advanceUntil returns the time it spent, so this also proves that the firing does not end
    // before its full duration.
    QVERIFY(m_clock->advanceUntil(4000, [e] { return e->phase() == Phase::choosing; }, 50) >= RickAndMortyExperience::kFiringMs);
    QCOMPARE(e->firingController()->currentValue().toDouble(), 1.0);
    QVERIFY(!scope->busy() && scope->active());
    // A second open changes nothing.
    e->openPortals();
    QCOMPARE(e->phase(), Phase::choosing);

    e->chooseWorld(RickMortyWorld::Froopyland);
    QCOMPARE(e->phase(), Phase::entering);
    // The world is known already, but its look waits for the transit's end.
    QCOMPARE(scope->world(), std::optional(RickMortyWorld::Froopyland));
    QVERIFY(!scope->themed() && scope->busy());
    QCOMPARE(e->theme()->target(), AppTheme::plain());
    // A choice made while entering is ignored: the world stays the one chosen first.
    e->chooseWorld(RickMortyWorld::Microverse);
    QCOMPARE(scope->world(), std::optional(RickMortyWorld::Froopyland));
    QVERIFY(m_clock->advanceUntil(2000, [e] { return e->phase() == Phase::themed; }, 50) >= RickAndMortyExperience::kTransitionMs);
    QVERIFY(scope->themed() && !scope->busy());
    // The transit controller is wound back to the start once the page is themed, ready to be used
    // again for the exit.
    QCOMPARE(e->transitionController()->currentTime(), 0);
    // target() is the theme being headed for; current(), checked in the reduced-motion test, is
    // the one reached so far.
    QCOMPARE(e->theme()->target(), rickMortyTheme(AppTheme::plain(), RickMortyWorld::Froopyland));
    QCOMPARE(e->theme()->target().background, QColor::fromRgba(0xFF160D21));

    e->exit();
    QCOMPARE(e->phase(), Phase::exiting);
    QVERIFY(scope->themed() && scope->busy());
    QVERIFY(e->ambientController()->state() != QAbstractAnimation::Running);
    // A second exit neither restarts the phase nor cuts it short.
    e->exit();
    QCOMPARE(e->phase(), Phase::exiting);
    QVERIFY(m_clock->advanceUntil(2000, [e] { return e->phase() == Phase::idle; }, 50) >= RickAndMortyExperience::kTransitionMs);
    QVERIFY(!scope->active() && !scope->world());
    // Back at idle the three controllers are stopped and rewound, so the next opening begins from
    // zero.
    for (QVariantAnimation *controller : {e->firingController(), e->transitionController(), e->ambientController()}) {
        QCOMPARE(controller->state(), QAbstractAnimation::Stopped);
        QCOMPARE(controller->currentTime(), 0);
    }
    // Idle: an exit does nothing.
    e->exit();
    QCOMPARE(e->phase(), Phase::idle);
}

// With the preference set beforehand, each call lands directly in the resting phase after it:
// toggle() gives choosing, chooseWorld() themed, and toggle() again idle. The clock is never
// moved.
void RickMortyExperienceTest::reducedMotionSkipsEveryAnimation()
{
    reducedMotion().setPrefersReducedMotion(true);
    show();
    RickAndMortyExperience *e = m_experience;
    e->toggle();
    QCOMPARE(e->phase(), Phase::choosing);
    QCOMPARE(e->firingController()->currentValue().toDouble(), 1.0);
    QCOMPARE(e->ambientController()->state(), QAbstractAnimation::Stopped);
    e->chooseWorld(RickMortyWorld::Microverse);
    QCOMPARE(e->phase(), Phase::themed);
    // The theme is checked by current() here, since no blend may be left to run.
    QVERIFY(!e->theme()->isRunning());
    QCOMPARE(e->theme()->current(), rickMortyTheme(AppTheme::plain(), RickMortyWorld::Microverse));
    QCOMPARE(e->ambientController()->state(), QAbstractAnimation::Stopped);
    e->toggle();
    QCOMPARE(e->phase(), Phase::idle);
    QCOMPARE(e->theme()->current(), AppTheme::plain());
}

// The three animated phases jump to the resting phase they lead to; choosing and themed are at
// rest already and stay.
void RickMortyExperienceTest::reducedMotionTurnedOnMidway_data()
{
    QTest::addColumn<Phase>("from");
    QTest::addColumn<Phase>("to");
    QTest::newRow("firing") << Phase::firing << Phase::choosing;
    QTest::newRow("choosing") << Phase::choosing << Phase::choosing;
    QTest::newRow("entering") << Phase::entering << Phase::themed;
    QTest::newRow("themed") << Phase::themed << Phase::themed;
    QTest::newRow("exiting") << Phase::exiting << Phase::idle;
}

void RickMortyExperienceTest::reducedMotionTurnedOnMidway()
{
    QFETCH(Phase, from);
    QFETCH(Phase, to);
    show();
    driveTo(from);
    // Puts the animated phases part of the way in. The comparison that follows makes sure 300 ms
    // did not already finish one.
    m_clock->advance(300, 50);
    QCOMPARE(m_experience->phase(), from);
    reducedMotion().setPrefersReducedMotion(true);
    QCOMPARE(m_experience->phase(), to);
    QCOMPARE(m_experience->ambientController()->state(), QAbstractAnimation::Stopped);
    if (to == Phase::themed)
        QCOMPARE(m_experience->transitionController()->currentTime(), 0);
    // Lifting the wish restarts nothing.
    reducedMotion().setPrefersReducedMotion(false);
    QCOMPARE(m_experience->phase(), to);
    QCOMPARE(m_experience->ambientController()->state(), QAbstractAnimation::Stopped);
}

// Escape is left to others only when idle. It drops straight to idle from firing, choosing and
// entering, but starts the animated exit from themed. While exiting it is consumed without effect.
void RickMortyExperienceTest::escapeByPhase_data()
{
    QTest::addColumn<Phase>("from");
    QTest::addColumn<Phase>("to");
    QTest::addColumn<bool>("passesOn");
    QTest::newRow("idle") << Phase::idle << Phase::idle << true;
    QTest::newRow("firing") << Phase::firing << Phase::idle << false;
    QTest::newRow("choosing") << Phase::choosing << Phase::idle << false;
    QTest::newRow("entering") << Phase::entering << Phase::idle << false;
    QTest::newRow("themed") << Phase::themed << Phase::exiting << false;
    QTest::newRow("exiting") << Phase::exiting << Phase::exiting << false;
}

void RickMortyExperienceTest::escapeByPhase()
{
    QFETCH(Phase, from);
    QFETCH(Phase, to);
    QFETCH(bool, passesOn);
    show();
    driveTo(from);
    // Noted so that the exiting row can show that Escape neither restarts the running transit nor
    // moves it.
    const int transitionAt = m_experience->transitionController()->currentTime();
    QCOMPARE(pressPassesOn(Qt::Key_Escape), passesOn);
    QCOMPARE(m_experience->phase(), to);
    if (from == Phase::exiting)
        QCOMPARE(m_experience->transitionController()->currentTime(), transitionAt);
    if (to == Phase::exiting)
        QCOMPARE(m_experience->transitionController()->state(), QAbstractAnimation::Running);
    if (to == Phase::idle)
        QCOMPARE(m_experience->transitionController()->state(), QAbstractAnimation::Stopped);
}

// The four keys pass through untouched before the portals are ready and again once a world has
// been chosen; between those points they are consumed.
void RickMortyExperienceTest::keysCountOnlyWhileChoosing()
{
    show();
    const int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Return, Qt::Key_Space};
    for (int key : keys)
        QVERIFY(pressPassesOn(key));
    driveTo(Phase::firing);
    for (int key : keys)
        QVERIFY(pressPassesOn(key));
    QCOMPARE(m_experience->phase(), Phase::firing);
    m_clock->advanceUntil(4000, [this] { return m_experience->phase() == Phase::choosing; }, 50);

    QSignalSpy selected(m_experience, &RickAndMortyExperience::selectedPortalChanged);
    // With two portals, moving left from the first goes round to the second: the selection runs 0,
    // 1, 0 and, after the right key, 1, with one signal for each move.
    QVERIFY(!pressPassesOn(Qt::Key_Left));
    QCOMPARE(m_experience->selectedPortal(), 1);
    QVERIFY(!pressPassesOn(Qt::Key_Left));
    QCOMPARE(m_experience->selectedPortal(), 0);
    QVERIFY(!pressPassesOn(Qt::Key_Right));
    QCOMPARE(m_experience->selectedPortal(), 1);
    QCOMPARE(selected.count(), 3);
    // A repeat is no key-down.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(m_field, &repeat);
    QCOMPARE(m_experience->selectedPortal(), 1);
    // The keypad's Enter is another key.
    QVERIFY(pressPassesOn(Qt::Key_Enter, Qt::KeypadModifier));
    QCOMPARE(m_experience->phase(), Phase::choosing);
    // Space enters the selected portal, which is 1 by now, hence Microverse.
    QVERIFY(!pressPassesOn(Qt::Key_Space));
    QCOMPARE(m_experience->phase(), Phase::entering);
    QCOMPARE(m_experience->world(), std::optional(RickMortyWorld::Microverse));
    QVERIFY(pressPassesOn(Qt::Key_Return));
}

// Shows that Return enters the selected portal, whether the selection is the initial one or was
// set through the call that hovering makes.
void RickMortyExperienceTest::hoverSelectionThenEnter()
{
    show();
    driveTo(Phase::choosing);
    // Enter with nothing hovered takes Froopyland.
    QVERIFY(!pressPassesOn(Qt::Key_Return));
    QCOMPARE(m_experience->world(), std::optional(RickMortyWorld::Froopyland));

    // Returns to idle at once without playing the exit, which is what driveTo() needs as its
    // starting point.
    m_experience->resetExperience();
    driveTo(Phase::choosing);
    // What hovering a portal does: it stays selected when the pointer leaves.
    m_experience->selectPortal(1);
    QVERIFY(!pressPassesOn(Qt::Key_Return));
    QCOMPARE(m_experience->world(), std::optional(RickMortyWorld::Microverse));
}

// Checks the button outside an experience and then in each phase: whether it is enabled, its
// label, and where a click leads.
void RickMortyExperienceTest::buttonFollowsTheScope()
{
    std::unique_ptr<QWidget> loose(createExperienceButton(ExperienceKind::RickAndMorty));
    QCOMPARE(loose->objectName(), QStringLiteral("rick-morty-experience-button"));
    // With no experience around it the button takes up no room at all.
    QCOMPARE(loose->maximumSize(), QSize(0, 0));

    show();
    auto *button = qobject_cast<QAbstractButton *>(createExperienceButton(ExperienceKind::RickAndMorty));
    QVERIFY(button);
    // Placing it inside the experience's child is what connects it to the scope; the test passes
    // it no reference to the experience.
    button->setParent(m_experience->child());
    button->show();
    // The button starts without a size and grows once it has found its scope, which takes a turn
    // of the event loop.
    QVERIFY(waitUntil([&] { return button->width() > 0; }));
    QCOMPARE(button->height(), 50);

    struct Row {
        Phase phase;
        bool enabled;
        const char *label;
    };
    const QString open = QStringLiteral("باز کردن دو جهان");
    const QString close = QStringLiteral("بستن پورتال\u200Cها");
    // The label follows the look and not the portals: it still offers to open while choosing,
    // although a click then closes them.
    const Row rows[] = {{Phase::idle, true, "open"},     {Phase::firing, false, "open"},  {Phase::choosing, true, "open"},
                        {Phase::entering, false, "open"}, {Phase::themed, true, "close"}, {Phase::exiting, false, "close"}};
    for (const Row &row : rows) {
        // The click at the end of the previous row moved the phase on, so each row begins from
        // idle again.
        m_experience->resetExperience();
        driveTo(row.phase);
        QCOMPARE(m_experience->phase(), row.phase);
        QCOMPARE(button->isEnabled(), row.enabled);
        QCOMPARE(button->toolTip(), qstrcmp(row.label, "open") == 0 ? open : close);
        QCOMPARE(button->accessibleName(), button->toolTip());
        // A click on a busy button goes nowhere; while choosing it closes the portals.
        button->click();
        // For example themed is enabled and leads to exiting, while entering is disabled and stays
        // as it is.
        const Phase after = !row.enabled ? row.phase : row.phase == Phase::idle ? Phase::firing
                                                     : row.phase == Phase::themed ? Phase::exiting
                                                                                  : Phase::idle;
        QCOMPARE(m_experience->phase(), after);
    }
}

// The border keeps its colour through the transit and starts to blend only when the phase changes,
// in both directions. The test reads the colour value and also a pixel of the drawn ring.
void RickMortyExperienceTest::buttonBorderBlendsWithTheWorld()
{
    show();
    auto *button = qobject_cast<RickAndMortyExperienceButton *>(createExperienceButton(ExperienceKind::RickAndMorty));
    QVERIFY(button);
    button->setParent(m_experience->child());
    button->show();
    QVERIFY(waitUntil([&] { return button->width() > 0; }));
    const QColor lime = QColor::fromRgba(0xFF7DFF42), accent = QColor::fromRgba(0xFF57CFFF);
    // On the border's ring, halfway down the circle's start side.
    const QPoint ring(button->contentsRect().left() + 1, button->height() / 2);
    const QRgb idle = button->grab().toImage().pixel(ring);
    QCOMPARE(button->borderColor(), lime);

    driveTo(Phase::entering);
    // Steps of 10 ms stop close to the moment the phase changes, so the blend has barely begun
    // when the lime is compared.
    m_clock->advanceUntil(2000, [this] { return m_experience->phase() == Phase::themed; }, 10);
    QCOMPARE(button->borderColor(), lime);
    // After 110 ms the blend has to be under way and after 150 more, 260 in all, finished. Its
    // length must stay between the two for this test to hold.
    m_clock->advance(110);
    const QColor midway = button->borderColor();
    QVERIFY2(midway != lime && midway != accent, qPrintable(midway.name()));
    // Blue is the telling channel: it runs from 66 in the lime to 255 in the accent.
    QVERIFY(midway.blue() > lime.blue() && midway.blue() < accent.blue());
    m_clock->advance(150);
    QCOMPARE(button->borderColor(), accent);
    const QRgb themed = button->grab().toImage().pixel(ring);
    // Reads the painted ring, since borderColor() alone would not show that the button repainted.
    QVERIFY2(qBlue(themed) > qBlue(idle) + 40, qPrintable(QStringLiteral("%1 -> %2").arg(qBlue(idle)).arg(qBlue(themed))));

    // Leaving blends back.
    m_experience->exit();
    m_clock->advanceUntil(2000, [this] { return m_experience->phase() == Phase::idle; }, 10);
    m_clock->advance(110);
    QVERIFY(button->borderColor() != lime && button->borderColor() != accent);
    m_clock->advance(150);
    QCOMPARE(button->borderColor(), lime);
}

// Pausing halts the controllers; resuming restarts only the one the current phase depends on,
// which is the firing controller first and the ambient one once themed.
void RickMortyExperienceTest::pauseResumesOnlyTheCurrentController()
{
    show();
    driveTo(Phase::firing);
    m_clock->advance(500, 50);
    appLifecycle().setState(AppLifecycleState::paused);
    const int firingAt = m_experience->firingController()->currentTime();
    const int ambientAt = m_experience->ambientController()->currentTime();
    // Longer than the 4000 ms that driveTo() allows for the whole firing, so a controller that had
    // kept running would have ended the phase.
    m_clock->advance(5000, 50);
    QCOMPARE(m_experience->phase(), Phase::firing);
    QCOMPARE(m_experience->firingController()->currentTime(), firingAt);
    appLifecycle().setState(AppLifecycleState::resumed);
    QCOMPARE(m_experience->firingController()->state(), QAbstractAnimation::Running);
    QVERIFY(m_experience->ambientController()->state() != QAbstractAnimation::Running);
    m_clock->advanceUntil(4000, [this] { return m_experience->phase() == Phase::choosing; }, 50);
    QCOMPARE(m_experience->phase(), Phase::choosing);
    // The ambient cycle stood still through the rest of the firing: its time is the one noted at
    // the pause.
    QCOMPARE(m_experience->ambientController()->currentTime(), ambientAt);

    // The transit's end starts the ambient cycle again.
    m_experience->chooseWorld(RickMortyWorld::Froopyland);
    m_clock->advanceUntil(2000, [this] { return m_experience->phase() == Phase::themed; }, 50);
    QCOMPARE(m_experience->ambientController()->state(), QAbstractAnimation::Running);

    // Themed: the ambient cycle is the one to resume.
    appLifecycle().setState(AppLifecycleState::hidden);
    QCOMPARE(m_experience->ambientController()->state(), QAbstractAnimation::Paused);
    appLifecycle().setState(AppLifecycleState::resumed);
    QCOMPARE(m_experience->ambientController()->state(), QAbstractAnimation::Running);
}

// The cable tip has its own signal, apart from the one for the parts, and each of them fires only
// for a real change.
void RickMortyExperienceTest::artifactsResetAndDispose()
{
    show();
    RickMortyArtifactController *artifacts = m_experience->artifacts();
    QSignalSpy tip(artifacts, &RickMortyArtifactController::cableTipChanged);
    artifacts->updateCableTip(QPointF(10, 20));
    // The same point again is no change, so the count below is 1 and not 2.
    artifacts->updateCableTip(QPointF(10, 20));
    QCOMPARE(tip.count(), 1);
    driveTo(Phase::choosing);
    QSignalSpy resets(artifacts, &RickMortyArtifactController::changed);
    // Choosing a world clears what was recorded, and clearing the tip is the second tip signal.
    m_experience->chooseWorld(RickMortyWorld::Microverse);
    // Only the tip had been recorded: the cable hears of it, the parts do not.
    QCOMPARE(resets.count(), 0);
    QVERIFY(!artifacts->cableTip());
    QCOMPARE(tip.count(), 2);

    // After dispose() an update is dropped, so a late pointer event cannot bring a tip back.
    artifacts->dispose();
    artifacts->updateCableTip(QPointF(1, 1));
    QVERIFY(!artifacts->cableTip());
}

// Destroys the window while a control deep inside the page has focus. Deleting it moves the focus
// about amid the teardown, which the experience has to survive.
void RickMortyExperienceTest::closingTheWindowAroundThePage()
{
    // The window goes with the page in it and a control of the page focused, as when the main window
    // closes on the title's page: the experience leaves without restyling the page that goes too.
    auto *page = new PostDetailPage(Resource::fromJson(Json{{"id", 408}, {"title", "Rick and Morty"}}),
                                    []() -> QCoro::Task<> { co_return; });
    show(page);
    QWidget *control = page->header()->backButton();
    control->setFocus();
    QVERIFY(waitUntil([control] { return control->hasFocus(); }));
    QPointer<RickAndMortyExperience> experience = m_experience;
    // Cleared before the reset, so the member does not point at a deleted widget; the QPointer
    // turns null by itself and shows that the experience is gone.
    m_experience = nullptr;
    m_window.reset();
    QVERIFY(!experience);
}

// The width is 0.21 of the stage held between 186 and 238: 1134 gives 238.14 and is cut to 238,
// 885 gives 185.85 and is raised to 186. The top centres a column of 104 + 1.28 times the width,
// adds 34, and is held between 124 and 250. At 1024 x 700 that gives about 194.4.
void RickMortyExperienceTest::portalLayout_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("top");
    QTest::newRow("1024") << QSizeF(1024, 700) << 215.04 << (700 - (104 + 1.28 * 215.04)) / 2 + 34;
    QTest::newRow("wide keeps 238") << QSizeF(1134, 700) << 238.0 << (700 - (104 + 1.28 * 238)) / 2 + 34;
    QTest::newRow("narrow keeps 186") << QSizeF(885, 700) << 186.0 << (700 - (104 + 1.28 * 186)) / 2 + 34;
    QTest::newRow("tall keeps the top at 250") << QSizeF(1024, 2000) << 215.04 << 250.0;
    QTest::newRow("short keeps the top at 124") << QSizeF(1024, 300) << 215.04 << 124.0;
}

// Compares the fully open layout with the row, then looks at a moment partway through the opening.
void RickMortyExperienceTest::portalLayout()
{
    QFETCH(QSizeF, size);
    QFETCH(qreal, width);
    QFETCH(qreal, top);
    const RickPortalLayout layout = rickPortalLayout(size, 1);
    QCOMPARE(layout.width, width);
    QCOMPARE(layout.height, 1.28 * width);
    QCOMPARE(layout.top, top);
    QCOMPARE(layout.centers[0], QPointF(0.34 * size.width(), top + layout.height / 2));
    QCOMPARE(layout.centers[1], QPointF(0.66 * size.width(), top + layout.height / 2));
    QCOMPARE(layout.openings[0], 1.0);
    QCOMPARE(layout.openings[1], 1.0);
    // 1.28 x 215.04 is 275.2512, within 0.005 of the rounded figure.
    if (size == QSizeF(1024, 700))
        QVERIFY(qAbs(layout.height - 275.25) < 0.005);
    // The portals open one after the other, the first before the second shot.
    const RickPortalLayout early = rickPortalLayout(size, 0.4);
    QVERIFY(early.openings[0] > 0.9);
    QCOMPARE(early.openings[1], 0.0);
}

// The overlay is already up while the shots are fired, but its portals may not yet select or enter
// anything.
void RickMortyExperienceTest::portalsWaitForTheFiringToEnd()
{
    show();
    driveTo(Phase::firing);
    m_clock->advance(1500, 50);
    RickPortalSelectionOverlay *overlay = m_experience->selectionOverlay();
    QVERIFY(overlay);
    QCOMPARE(overlay->objectName(), QStringLiteral("rick-morty-portal-overlay"));
    RickPortalChoice *microverse = overlay->portal(1);
    QCOMPARE(microverse->objectName(), QStringLiteral("rick-morty-portal-microverse"));
    QVERIFY(microverse->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Emitting the signal and calling click() go round the mouse transparency, so this tests that
    // the experience itself refuses them during the firing.
    Q_EMIT microverse->hoverChanged(true);
    microverse->click();
    QCOMPARE(m_experience->phase(), Phase::firing);
    QCOMPARE(m_experience->selectedPortal(), 0);

    m_clock->advanceUntil(4000, [this] { return m_experience->phase() == Phase::choosing; }, 50);
    // Once choosing, the same portal takes the pointer, without having been made anew.
    QVERIFY(!microverse->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(microverse->accessibleName(), QStringLiteral("ورود به جهان داخل باتری؛ تمدنی زنده در قلب باتری"));
    // Hovering selects; leaving keeps the selection.
    Q_EMIT microverse->hoverChanged(true);
    QCOMPARE(m_experience->selectedPortal(), 1);
    QVERIFY(microverse->property("selected").toBool());
    Q_EMIT microverse->hoverChanged(false);
    QCOMPARE(m_experience->selectedPortal(), 1);
}

void RickMortyExperienceTest::cancelWorksInBothPhases_data()
{
    QTest::addColumn<Phase>("phase");
    QTest::newRow("firing") << Phase::firing;
    QTest::newRow("choosing") << Phase::choosing;
}

// Cancelling drops to idle at once in either phase and removes the overlay.
void RickMortyExperienceTest::cancelWorksInBothPhases()
{
    QFETCH(Phase, phase);
    show();
    driveTo(phase);
    QPointer<RickPortalSelectionOverlay> overlay = m_experience->selectionOverlay();
    QVERIFY(overlay && overlay->isVisible());
    QAbstractButton *cancel = overlay->cancelButton();
    QCOMPARE(cancel->objectName(), QStringLiteral("rick-morty-cancel-portals"));
    QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
    QCOMPARE(m_experience->phase(), Phase::idle);
    QVERIFY(!m_experience->selectionOverlay());
    // The experience lets go of the overlay immediately, but the widget itself may only be deleted
    // once the event loop runs, after the click on its own button has returned.
    QVERIFY(waitUntil([&] { return overlay.isNull(); }));
}

void RickMortyExperienceTest::cancelLeavesTheTitleClear_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("1280 wide") << 1280;
    QTest::newRow("1600 wide") << 1600;
}

// Uses a real detail page directly as the window, without the key field, and compares the two
// boxes in the coordinates of the experience.
void RickMortyExperienceTest::cancelLeavesTheTitleClear()
{
    // While the portals are up the hero title shows dimmed under them, and stays readable: the
    // cancel button stands clear of it.
    QFETCH(int, width);
    // Keeps the portals' opening from being animated, so the boxes are measured in their final
    // places.
    reducedMotion().setPrefersReducedMotion(true);
    auto *page = new PostDetailPage(Resource::fromJson(Json{{"id", 408}, {"title", "Rick and Morty"}}),
                                    [] () -> QCoro::Task<> { co_return; });
    QWidget *made = createExperience(ExperienceKind::RickAndMorty, QStringLiteral("rick-morty-rick-and-morty-408"), page);
    auto *e = qobject_cast<RickAndMortyExperience *>(made);
    m_window.reset(made);
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    // The direction is set for the whole application. The guard puts it back even when a failed
    // check returns early.
    const auto restore = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
    made->resize(width, 800);
    made->show();
    QCoreApplication::processEvents();
    e->openPortals();
    m_clock->advanceUntil(4000, [e] { return e->phase() == Phase::choosing; }, 50);
    QCOMPARE(e->phase(), Phase::choosing);
    QCoreApplication::processEvents();
    QAbstractButton *cancel = e->selectionOverlay()->cancelButton();
    QVERIFY(cancel->isVisible());
    const QWidget *title = page->hero()->title();
    // Both boxes have to be mapped to the same ancestor, since the title and the button have
    // different parents.
    const QRect titleBox(title->mapTo(made, QPoint()), title->size());
    const QRect cancelBox(cancel->mapTo(made, QPoint()), cancel->size());
    QVERIFY2(!titleBox.intersects(cancelBox), qPrintable(QStringLiteral("title at %1,%2 %3x%4, cancel at %5,%6")
                                                            .arg(titleBox.x()).arg(titleBox.y()).arg(titleBox.width())
                                                            .arg(titleBox.height()).arg(cancelBox.x()).arg(cancelBox.y())));
    // Still below the page's top bar.
    QCOMPARE(cancelBox.top(), 56 + 12);
}

// A real mouse click, unlike the direct calls elsewhere, so the portal has to be visible, sized
// and open to the pointer.
void RickMortyExperienceTest::portalPressChoosesItsWorld()
{
    show();
    driveTo(Phase::choosing);
    RickPortalChoice *microverse = m_experience->selectionOverlay()->portal(1);
    QVERIFY(microverse->isVisible() && microverse->width() > 0);
    QTest::mouseClick(microverse, Qt::LeftButton, {}, microverse->rect().center());
    QCOMPARE(m_experience->phase(), Phase::entering);
    QCOMPARE(m_experience->world(), std::optional(RickMortyWorld::Microverse));
    QVERIFY(!m_experience->selectionOverlay());
}

// The clip is an ellipse's box that grows with progress but is held at 2 x 2 at the least. Even at
// 0.0005 of the open size it would be under 1 px each way.
void RickMortyExperienceTest::revealClipNeverBelowTwo_data()
{
    QTest::addColumn<double>("progress");
    QTest::addColumn<QSizeF>("minimum");
    QTest::newRow("closed") << 0.0 << QSizeF(2, 2);
    QTest::newRow("a hair open") << 0.0005 << QSizeF(2, 2);
    // The clip's centre is at (690, 324), which makes the top-left corner the farthest one, about
    // 762 px off; 1.06 adds a margin. Open, the box is thus about 1390 by 1761.
    const double farthest = std::hypot(0.69 * 1000, 0.54 * 600) * 1.06;
    QTest::newRow("open") << 1.0 << QSizeF(1.72 * farthest, 2.18 * farthest);
}

void RickMortyExperienceTest::revealClipNeverBelowTwo()
{
    QFETCH(double, progress);
    QFETCH(QSizeF, minimum);
    const QRectF clip = rickPortalRevealClip(QSizeF(1000, 600), progress, {0.38, 0.08});
    QVERIFY(qAbs(clip.width() - minimum.width()) < 1e-6);
    QVERIFY(qAbs(clip.height() - minimum.height()) < 1e-6);
    // The anchor runs from -1 to 1 on each axis: (1 + 0.38) / 2 x 1000 is 690 and (1 + 0.08) / 2 x
    // 600 is 324.
    QCOMPARE(clip.center(), QPointF(690, 324));
}

// The page must be drawn untouched unless it is tilting and the portals are at least partly open;
// either condition missing gives the identity.
void RickMortyExperienceTest::surfaceLeansOnlyWhileTilting()
{
    for (double ambient : {0.0, 0.1, 0.37})
        QVERIFY(rickMortySurfaceTransform({1024, 700}, false, 1, ambient).isIdentity());
    QVERIFY(rickMortySurfaceTransform({1024, 700}, true, 0, 0.37).isIdentity());
    const QTransform open = rickMortySurfaceTransform({1024, 700}, true, 1, 0);
    // No rock at the cycle's start: only wider and shorter about the centre.
    QCOMPARE(open.map(QPointF(512, 350)), QPointF(512, 350));
    // The right edge moves from 1024 to about 1027.6 and the bottom from 700 to about 699, while
    // the centre stays put.
    QVERIFY(qAbs(open.map(QPointF(1024, 350)).x() - (512 + 512 * 1.007)) < 1e-6);
    QVERIFY(qAbs(open.map(QPointF(512, 700)).y() - (350 + 350 * 0.997)) < 1e-6);
}

void RickMortyExperienceTest::lensMagnifiesThePageBehind_data()
{
    QTest::addColumn<int>("portal");
    QTest::addColumn<bool>("reduced");
    // Reduced motion holds the ambient cycle at its start; otherwise the portals open with it at 0.27,
    // where the page also rocks.
    QTest::newRow("froopyland, highlighted, still") << 0 << true;
    QTest::newRow("microverse, still") << 1 << true;
    QTest::newRow("froopyland, highlighted, moving") << 0 << false;
    QTest::newRow("microverse, moving") << 1 << false;
}

// Works backwards from one pixel in the lens to the page point that should appear there, puts a
// white square at that point, and checks that the pixel is light and those above and below it are
// dark.
void RickMortyExperienceTest::lensMagnifiesThePageBehind()
{
    QFETCH(int, portal);
    QFETCH(bool, reduced);
    reducedMotion().setPrefersReducedMotion(reduced);
    auto *page = new SquarePage;
    show(page);
    // The ambient cycle starts with the firing, so by the time the portals can be chosen it has
    // run for kFiringMs. The cast keeps the division from being done in integers.
    const double ambient = reduced ? 0 : double(RickAndMortyExperience::kFiringMs) / RickAndMortyExperience::kAmbientMs;
    const QSizeF stage = m_experience->stage()->size();
    // The page fills the stage, so stage coordinates can be used for the page before any tilt.
    QCOMPARE(QSizeF(page->size()), stage);
    // Where the lens's oval stands on the stage once open: the portal's column scaled about its
    // centre, by 1.035 when highlighted.
    const RickPortalLayout layout = rickPortalLayout(stage, 1);
    // Rounded to whole pixels as widget geometry is; the fraction would otherwise shift the
    // expected point.
    const QRect column = QRectF(layout.centers[portal].x() - layout.width / 2, layout.top, layout.width, 104 + layout.height).toRect();
    const QPointF columnCentre = QRectF(column).center();
    const double scale = portal == 0 ? 1.035 : 1.0;
    // The oval is not at the middle of its column but 52 px above it, half of the 104 below the
    // oval. Scaling by 1.035 about the column's centre therefore lifts the oval by about 1.8 px as
    // well.
    const QPointF ovalCentre = columnCentre + (QPointF(column.topLeft()) + QPointF(layout.width / 2, layout.height / 2) - columnCentre) * scale;
    // A point in the ring of lens between its inset of 4 and the preview's of 14, on the oval's left.
    const QPointF seen = ovalCentre - QPointF((layout.width / 2 - 9) * scale, 0);
    const QSizeF magnify = RickPortalChoice::lensScale(ambient);
    // Undoes the magnification: what the lens shows at `seen` lies nearer to the oval's centre on
    // the page.
    const QPointF behind = ovalCentre + QPointF((seen.x() - ovalCentre.x()) / magnify.width(), (seen.y() - ovalCentre.y()) / magnify.height());
    // 7 px further in: an unmagnified lens would show plain black there.
    QVERIFY(std::abs(behind.x() - seen.x()) > 6);
    // The page behind the lens is itself leaned, so the point is taken back through that transform
    // to the page's own coordinates.
    page->square = rickMortySurfaceTransform(stage, true, 1, ambient).inverted().map(behind);

    driveTo(Phase::choosing);
    // Confirms that the fraction assumed above is the one the cycle really reached; the geometry
    // rests on it.
    QCOMPARE(m_experience->ambientController()->currentValue().toDouble(), ambient);
    const QImage shot = m_experience->stage()->grab().toImage();
    const int square = brightness(shot.pixel(seen.toPoint()));
    const int around = std::max(brightness(shot.pixel((seen + QPointF(0, 7)).toPoint())), brightness(shot.pixel((seen - QPointF(0, 7)).toPoint())));
    // The white square under the scrim's 0.54 black, against the black page around it.
    QVERIFY2(square > around + 50, qPrintable(QStringLiteral("square %1, around %2").arg(square).arg(around)));
}

// The page is black, so blue above the oval comes from the overlay. It has to be stronger 2 px
// above the top than 24 px above it, which a glow clipped at the column's edge would not give.
void RickMortyExperienceTest::ringGlowReachesBeyondThePortal()
{
    reducedMotion().setPrefersReducedMotion(true);
    show(new SquarePage);
    driveTo(Phase::choosing);
    // The microverse portal, not highlighted: the blue glow of its ring fades out above the oval,
    // past the column the portal takes the pointer in, rather than stopping at the column's top.
    const RickPortalLayout layout = rickPortalLayout(m_experience->stage()->size(), 1);
    const QPoint top = QPointF(layout.centers[1].x(), layout.top).toPoint();
    const QImage shot = m_experience->stage()->grab().toImage();
    const int beside = shot.pixelColor(top - QPoint(0, 2)).blue();
    const int away = shot.pixelColor(top - QPoint(0, 24)).blue();
    QVERIFY2(beside >= away + 4, qPrintable(QStringLiteral("beside %1, away %2").arg(beside).arg(away)));
}

// Follows which overlays exist in each phase, and whether the page under them is live, leaned or
// themed.
void RickMortyExperienceTest::layersFollowThePhase()
{
    show();
    RickAndMortyExperience *e = m_experience;
    // The order is selection overlay, transit overlay, themed page, badge, exit overlay.
    auto present = [e] {
        return QList<bool>{e->selectionOverlay() != nullptr, e->transitOverlay() != nullptr, e->pageSurface()->themedWorld().has_value(),
                           e->badgeLayer() != nullptr, e->exitOverlay() != nullptr};
    };
    QCOMPARE(present(), (QList<bool>{false, false, false, false, false}));
    driveTo(Phase::firing);
    QCOMPARE(present(), (QList<bool>{true, false, false, false, false}));
    // The page leans as a still while the portals are up, and takes no press meanwhile.
    QVERIFY(e->pageSurface()->isTilting() && e->pageSurface()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // A point near the bottom edge, away from the portals, still hits the overlay, which shows
    // that it covers the stage to its lower end.
    QCOMPARE(e->stage()->childAt(QPoint(e->stage()->width() / 2, e->stage()->height() - 5)), e->selectionOverlay());
    driveTo(Phase::idle);
    // Takes the experience back to idle from the firing, so that the next driveTo() starts where
    // it expects to.
    e->resetExperience();
    driveTo(Phase::entering);
    QCOMPARE(present(), (QList<bool>{false, true, false, false, false}));
    QVERIFY(!e->pageSurface()->isTilting());
    QCOMPARE(e->transitOverlay()->objectName(), QStringLiteral("rick-morty-world-transit"));
    // The page keeps its own look until the transit ends.
    QVERIFY(!RickMortyScope::isThemed(e->child()));
    // The world can already be asked for during the transit, so themed and world have to be read
    // as two separate answers.
    QCOMPARE(RickMortyScope::worldOf(e->child()), std::optional(RickMortyWorld::Microverse));
    m_clock->advanceUntil(2000, [e] { return e->phase() == Phase::themed; }, 50);
    QCOMPARE(present(), (QList<bool>{false, false, true, true, false}));
    QVERIFY(RickMortyScope::isThemed(e->child()));
    e->exit();
    // The exit lies over the look it is leaving: the themed page and its badge stay until idle.
    QCOMPARE(present(), (QList<bool>{false, false, true, true, true}));
    m_clock->advanceUntil(2000, [e] { return e->phase() == Phase::idle; }, 50);
    QCOMPARE(present(), (QList<bool>{false, false, false, false, false}));
}

void RickMortyExperienceTest::exitOverlayAbsorbsTheBadge()
{
    show();
    RickAndMortyExperience *e = m_experience;
    driveTo(Phase::themed);
    QAbstractButton *exitButton = e->badgeLayer()->badge()->exitButton();
    QCOMPARE(exitButton->objectName(), QStringLiteral("rick-morty-exit-button"));
    QVERIFY(exitButton->isVisible());
    // Kept in stage coordinates, so the same spot can be probed again after the click.
    const QPoint at = exitButton->mapTo(e->stage(), exitButton->rect().center());
    QCOMPARE(e->stage()->childAt(at), exitButton);
    // Away from the badge the page takes the pointer.
    QVERIFY(e->stage()->childAt(QPoint(20, e->stage()->height() - 20)) != exitButton);
    exitButton->click();
    QCOMPARE(e->phase(), Phase::exiting);
    // The overlay now lies on top of the button, so another press at the same place does not reach
    // it.
    QCOMPARE(e->stage()->childAt(at), e->exitOverlay());
}

// Measures the blur by how much neighbouring pixels differ: sharp stripes give large steps,
// blurred ones nearly none. It then changes the page to show that the blur is not a picture taken
// once.
void RickMortyExperienceTest::badgeBlursThePageBehindIt()
{
    auto *page = new StripedPage;
    show(page);
    driveTo(Phase::themed);
    RickMortyWorldBadge *badge = m_experience->badgeLayer()->badge();
    QCOMPARE(badge->objectName(), QStringLiteral("rick-morty-world-badge"));
    // Along the badge's lower edge, below its icon tile, where its fill lets most of the page through:
    // how far neighbouring pixels differ (text-like stripes make them differ widely), and how light
    // they are on the whole.
    const QPoint from = badge->mapTo(m_experience->stage(), QPoint(26, badge->height() - 6));
    struct Row {
        int roughness = 0;
        int sum = 0;
    };
    // Grabs the stage anew on each call, so it can be polled while the blur catches up. `dx` moves
    // the row sideways from the badge.
    const auto row = [this, from](int dx) {
        const QImage shot = m_experience->stage()->grab().toImage();
        Row measured;
        for (int x = 0; x < 30; ++x) {
            const int b = brightness(shot.pixel(from + QPoint(dx + x, 0)));
            measured.roughness = std::max(measured.roughness, std::abs(b - brightness(shot.pixel(from + QPoint(dx + x + 1, 0)))));
            measured.sum += b;
        }
        return measured;
    };
    // Beside the badge the stripes stand out; under it they melt into one even grey.
    QVERIFY(row(-120).roughness > 100);
    QVERIFY(waitUntil([&] {
        const Row under = row(0);
        // The second condition asks for an average above 40 a pixel, so an even but black strip
        // does not pass as a blur.
        return under.roughness < 8 && under.sum > 30 * 40;
    }));
    const int striped = row(0).sum;

    // The page changes beneath it as it scrolls: the blur follows.
    page->blank = true;
    page->update();
    // Tells the experience that the page has moved, as scrolling would.
    m_experience->handlePageScroll(120);
    QVERIFY(waitUntil([&] {
        const Row under = row(0);
        return under.roughness < 8 && under.sum > striped + 30 * 20;
    }));
}

// Uses a bare scope without the experience, so the flags can be set one at a time: a known world
// alone leaves the panel plain, and only `themed` changes its skin.
void RickMortyExperienceTest::panelsTakeThePortalSkinOnceThemed()
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    auto *scope = new RickMortyScope;
    layout->addWidget(scope);
    auto *panel = new GlassPanel(new QWidget, GlassPanelOptions{});
    scope->setContent(panel);
    m_window.reset(holder);
    holder->resize(600, 400);
    holder->show();
    // Entering: the world is known, the look waits.
    scope->setActive(true);
    scope->setWorld(RickMortyWorld::Froopyland);
    // The panel picks up the scope through the event loop, hence the waiting instead of a direct
    // comparison.
    QVERIFY(waitUntil([&] { return panel->skin() == PanelSkin::Plain; }));
    scope->setThemed(true);
    QVERIFY(waitUntil([&] { return panel->skin() == PanelSkin::RickMortyPortal; }));
    QCOMPARE(panel->effectiveRadius(), 24.0);
    // Exactly one: the skin must replace what was there and not be wrapped a second time.
    QCOMPARE(panel->findChildren<QWidget *>(QStringLiteral("rick-morty-portal-panel")).size(), 1);
    QVERIFY(panel->backdropBlurSigma() >= 0);
}

// The same measure of roughness and lightness as for the badge, with a panel placed directly on
// the striped page and no experience involved.
void RickMortyExperienceTest::portalPanelBlursThePageBehindIt()
{
    auto *page = new StripedPage;
    m_window.reset(page);
    page->resize(600, 300);
    QWidget *panel = ThemedPieces::rickMortyPortalPanel(RickMortyWorld::Microverse, 24, new QWidget);
    panel->setParent(page);
    // The panel spans 100 to 500 across and 60 to 220 down. The measured row at height 140 runs
    // through its middle; from x = 20 it lies outside and from 280 well inside.
    panel->setGeometry(100, 60, 400, 160);
    page->show();
    // Along a row of 40 pixels at `x`: how far neighbours differ, and how light they are on the whole.
    const auto row = [page](int x) {
        const QImage shot = page->grab().toImage();
        int roughness = 0, sum = 0;
        for (int dx = 0; dx < 40; ++dx) {
            const int b = brightness(shot.pixel(x + dx, 140));
            roughness = std::max(roughness, std::abs(b - brightness(shot.pixel(x + dx + 1, 140))));
            sum += b;
        }
        return std::pair(roughness, sum);
    };
    // Beside the panel the stripes stand out; inside it they melt into an even grey under its fill.
    QVERIFY(row(20).first > 100);
    QVERIFY(waitUntil([&] { return row(280).first < 8 && row(280).second > 40 * 40; }));
    const int striped = row(280).second;

    // The page changes beneath it: the blur follows on the next frame.
    page->blank = true;
    page->update();
    QVERIFY(waitUntil([&] { return row(280).first < 8 && row(280).second > striped + 40 * 20; }));
}

// The values sit at the start of the cycle, between round fractions, at half, and near the end,
// where the arc reaches across the zero angle.
void RickMortyExperienceTest::ambientArcIsTheStrokeItStandsFor_data()
{
    QTest::addColumn<RickMortyWorld>("world");
    QTest::addColumn<double>("ambient");
    QTest::newRow("froopyland at the start") << RickMortyWorld::Froopyland << 0.0;
    QTest::newRow("froopyland between pieces") << RickMortyWorld::Froopyland << 0.2371;
    QTest::newRow("microverse half way") << RickMortyWorld::Microverse << 0.5;
    QTest::newRow("microverse across the start") << RickMortyWorld::Microverse << 0.9613;
}

// Draws the arc a second time with one plain QPainter stroke and compares it with the layer pixel
// by pixel, however the layer puts its arc together.
void RickMortyExperienceTest::ambientArcIsTheStrokeItStandsFor()
{
    QFETCH(RickMortyWorld, world);
    QFETCH(double, ambient);
    QVariantAnimation cycle;
    cycle.setStartValue(0.0);
    cycle.setEndValue(1.0);
    cycle.setDuration(1000);
    // The cycle is never started, only set to a time, so the layer sees a value that does not
    // move. Times are whole milliseconds, so 0.2371 becomes 0.237.
    cycle.setCurrentTime(int(std::round(ambient * 1000)));
    RickMortyAmbientLayer layer(world, &cycle);
    layer.resize(1000, 640);
    QImage drawn(layer.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    // Empty flags leave out the window background, so pixels the layer does not paint stay
    // transparent.
    layer.render(&drawn, {}, {}, QWidget::RenderFlags());
    // The arc as one antialiased stroke, with its ends squared off.
    const double a = cycle.currentValue().toDouble();
    // A circle of radius 76 around the point at 88% of the width and 22% of the height, here (880,
    // 140.8).
    const QRectF box(0.88 * layer.width() - 76, 0.22 * layer.height() - 76, 152, 152);
    QImage stroke(layer.size(), QImage::Format_ARGB32_Premultiplied);
    stroke.fill(Qt::transparent);
    {
        QPainter p(&stroke);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(RickMortyColors::withAlpha(rickMortyWorldData(world).accent, 0.12), 1.2));
        // drawArc counts in sixteenths of a degree and counter-clockwise, so the negative values
        // go clockwise. At half the cycle the start is -180 degrees, or -2880; the sweep is 212.4
        // degrees.
        p.drawArc(box, int(-2 * M_PI * a * 180 / M_PI * 16), int(-1.18 * 180 * 16));
    }
    int covered = 0;
    // The 3 px margin takes in the stroke's width and soft edge, and would show anything drawn
    // just beside it.
    for (int y = int(box.top()) - 3; y <= int(box.bottom()) + 3; ++y) {
        for (int x = int(box.left()) - 3; x <= int(box.right()) + 3; ++x) {
            // Away from the motes, which drift across the same ground.
            bool nearMote = false;
            for (int n = 0; n < RickMortyAmbientLayer::kMotes; ++n)
                nearMote = nearMote || QLineF(RickMortyAmbientLayer::moteCenter(n, a, layer.size()), QPointF(x + 0.5, y + 0.5)).length() < 18;
            if (nearMote)
                continue;
            const QRgb want = stroke.pixel(x, y), got = drawn.pixel(x, y);
            covered += qAlpha(want) > 0;
            // The arc's alpha is at most about 31 of 255, so a tolerance of 5 takes up rounding
            // but not a missing piece.
            QVERIFY2(std::abs(qAlpha(want) - qAlpha(got)) <= 5 && std::abs(qRed(want) - qRed(got)) <= 5 && std::abs(qGreen(want) - qGreen(got)) <= 5
                         && std::abs(qBlue(want) - qBlue(got)) <= 5,
                     qPrintable(QStringLiteral("at %1,%2: %3 for %4").arg(x).arg(y).arg(got, 8, 16).arg(want, 8, 16)));
        }
    }
    // Guards against comparing nothing: the arc is about 282 px long, and the motes may hide only
    // part of it.
    QVERIFY(covered > 500);
}

// Builds the themed pieces directly for one world and checks their names, who owns the child, and
// the colour at the bottom.
void RickMortyExperienceTest::skinsAreTheWorlds()
{
    auto *child = new QWidget;
    // The backdrop becomes the parent of the child, so the one unique_ptr frees both.
    std::unique_ptr<QWidget> backdrop(ThemedPieces::rickMortyDetailBackdrop(RickMortyWorld::Microverse, child));
    QCOMPARE(backdrop->objectName(), QStringLiteral("rick-morty-detail-backdrop-microverse"));
    QCOMPARE(child->parentWidget(), backdrop.get());
    backdrop->resize(400, 300);
    const QImage shot = backdrop->grab().toImage();
    // The world's ground shows through at the bottom, where the gradient has all but closed over the picture.
    const QColor bottom = shot.pixelColor(shot.width() / 2, shot.height() - 2);
    const QColor base = rickMortyWorldData(RickMortyWorld::Microverse).base;
    QVERIFY2(qAbs(bottom.red() - base.red()) < 12 && qAbs(bottom.blue() - base.blue()) < 12,
             qPrintable(bottom.name()));

    std::unique_ptr<QWidget> hero(ThemedPieces::rickMortyHeroFrame(RickMortyWorld::Froopyland));
    QCOMPARE(hero->objectName(), QStringLiteral("rick-morty-hero-frame"));
    // The frame must not take presses meant for what it surrounds.
    QVERIFY(hero->testAttribute(Qt::WA_TransparentForMouseEvents));
}

void RickMortyExperienceTest::themedBodyShowsTheWorldToTheEnd_data()
{
    QTest::addColumn<RickMortyWorld>("world");
    QTest::newRow("froopyland") << RickMortyWorld::Froopyland;
    QTest::newRow("microverse") << RickMortyWorld::Microverse;
}

// Scrolls a themed detail page to its end and samples the ground there, since the themed look has
// to last over the whole height and not just the first screen.
void RickMortyExperienceTest::themedBodyShowsTheWorldToTheEnd()
{
    QFETCH(RickMortyWorld, world);
    reducedMotion().setPrefersReducedMotion(true);
    // The long story makes the body taller than the window; without it there would be nothing to
    // scroll, which the check on the bar's maximum guards.
    const Json record{{"id", 408}, {"title", "Rick and Morty"}, {"story", std::string(600, 'x')}};
    auto *page = new PostDetailPage(Resource::fromJson(record), [] () -> QCoro::Task<> { co_return; });
    QWidget *made = createExperience(ExperienceKind::RickAndMorty, QStringLiteral("rick-morty-rick-and-morty-408"), page);
    auto *e = qobject_cast<RickAndMortyExperience *>(made);
    m_window.reset(made);
    made->resize(1024, 700);
    made->show();
    QCoreApplication::processEvents();
    e->openPortals();
    // Possible at once because reduced motion has already brought openPortals() to choosing.
    e->chooseWorld(world);
    QCOMPARE(e->phase(), Phase::themed);
    QCoreApplication::processEvents();
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    // Below the hero, where the scrolled body has nothing of its own: the world, not a light fill.
    const QImage shot = made->grab().toImage();
    const QColor base = rickMortyWorldData(world).base;
    // One point in the middle and one near the left edge. The tolerance of 40 a channel leaves
    // room for light effects over the ground but not for a white fill.
    for (QPoint at : {QPoint(shot.width() / 2, shot.height() - 30), QPoint(30, shot.height() - 12)}) {
        const QColor seen = shot.pixelColor(at);
        QVERIFY2(qAbs(seen.red() - base.red()) < 40 && qAbs(seen.green() - base.green()) < 40 && qAbs(seen.blue() - base.blue()) < 40,
                 qPrintable(seen.name()));
    }
}

// The second row opens the portals after a full visit to a world, when the page has been themed
// and changed back.
void RickMortyExperienceTest::stillShowsTheBodyAsLaidOut_data()
{
    QTest::addColumn<bool>("afterAWorld");
    QTest::newRow("first opening") << false;
    QTest::newRow("after a world") << true;
}

// The page is shown as a picture while it leans. This compares that picture with a grab of the
// live page taken just before, column by column, so a still laid out differently is noticed.
void RickMortyExperienceTest::stillShowsTheBodyAsLaidOut()
{
    QFETCH(bool, afterAWorld);
    Json genres = Json::array();
    for (const char *genre : {"انیمیشن", "کمدی", "علمی تخیلی"})
        genres.push_back({{"id", genres.size() + 1}, {"slug", genre}, {"title", genre}});
    const Json record{{"id", 408},
                      {"title", "Rick and Morty"},
                      {"title_fa", "ریک و مورتی"},
                      {"story", std::string(600, 'x')},
                      {"genres", genres},
                      {"fast_meta", {{"imdb_rating_value", 9.1}, {"ratings", Json::array({{{"source", "Rotten Tomatoes"}, {"value", "91%"}}})}}}};
    auto *page = new PostDetailPage(Resource::fromJson(record), [] () -> QCoro::Task<> { co_return; });
    QWidget *made = createExperience(ExperienceKind::RickAndMorty, QStringLiteral("rick-morty-rick-and-morty-408"), page);
    auto *e = qobject_cast<RickAndMortyExperience *>(made);
    m_window.reset(made);
    // As the application runs: right to left from the top.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    const auto restore = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
    made->resize(1280, 720);
    made->show();
    QCoreApplication::processEvents();
    // This test builds its own window, and driveTo() works on the member, so it has to be set
    // here.
    m_experience = e;
    if (afterAWorld) {
        // Passes through each phase on the way, so the page has worn the world's look before the
        // clock brings it back to idle.
        driveTo(Phase::exiting);
        m_clock->advanceUntil(2000, [e] { return e->phase() == Phase::idle; }, 50);
        QCOMPARE(e->phase(), Phase::idle);
        QCoreApplication::processEvents();
    }
    const QWidget *metadata = page->findChild<QWidget *>(QStringLiteral("detail-metadata-column"));
    const QWidget *tabs = page->findChild<QWidget *>(QStringLiteral("detail-tabs-column"));
    const QRect metadataBox(metadata->mapTo(page, QPoint()), metadata->size());
    const QRect tabsBox(tabs->mapTo(page, QPoint()), tabs->size());
    // Two columns, the metadata on the right, beside the tabs.
    QVERIFY2(metadataBox.left() > tabsBox.right(), qPrintable(QStringLiteral("metadata at %1, tabs end at %2").arg(metadataBox.left()).arg(tabsBox.right())));
    // Taken before the portals open, while the page is still live. Both pictures are brought to
    // the same format so the channels compare directly.
    const QImage live = page->grab().toImage().convertToFormat(QImage::Format_RGB32);

    e->openPortals();
    const RickMortyLivePageSurface *tilt = e->pageSurface();
    QVERIFY(tilt->isTilting());
    const QImage still = tilt->still().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(still.size(), live.size());
    // The boxes may reach past the visible page, where neither picture has pixels, so they are cut
    // to it.
    const QRect visible = page->rect();
    for (const QRect &box : {metadataBox & visible, tabsBox & visible}) {
        // Makes sure enough of each column is in view for the comparison to mean something.
        QVERIFY(box.height() > 60);
        int differing = 0, seen = 0;
        // Every second pixel in both directions, a quarter of the box, keeps the loop short.
        for (int y = box.top(); y <= box.bottom(); y += 2) {
            for (int x = box.left(); x <= box.right(); x += 2) {
                const QRgb a = live.pixel(x, y), b = still.pixel(x, y);
                // A pixel counts as differing when its worst channel is off by more than 24, which
                // passes over slight differences in smoothing.
                differing += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) > 24;
                ++seen;
            }
        }
        // Fewer than one sample in fifty may differ: of 30000 samples, at most 599. A column that
        // had moved would shift its text and edges and go well beyond that.
        QVERIFY2(differing * 50 < seen, qPrintable(QStringLiteral("%1 of %2 pixels differ in (%3, %4, %5 x %6)")
                                                       .arg(differing).arg(seen).arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
    }
}

APP_TEST_MAIN(RickMortyExperienceTest)
#include "tst_rick_morty_experience.moc"
