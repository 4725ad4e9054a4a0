/*
 * Drives the vault feature through its phases (idle, cracking, opening, themed, exiting) and
 * checks the widgets, theme and painters that go with them. The tests that need a live page call
 * show() to build a window around an experience and driveTo() to walk it to a phase; the others
 * build a single widget, painter or layout directly. Time passes for the animations and timers
 * through a manual clock made before each test, so the tests step to exact moments instead of
 * sleeping. Reduced motion and the app lifecycle are shared state outside the test object, which
 * is why cleanup() puts both back after each test.
 */
#include "features/special_experience/experience_timer.h"
#include "features/special_experience/hero_title_block.h"
#include "features/special_experience/money_heist/money_heist_chrome.h"
#include "features/special_experience/money_heist/money_heist_experience.h"
#include "features/special_experience/money_heist/money_heist_painters.h"
#include "features/special_experience/money_heist/money_heist_vault.h"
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
#include <numbers>

using testsupport::KeyField;
using testsupport::ManualAnimationClock;
using testsupport::waitUntil;
using Phase = MoneyHeistPhase;

// Has to stand at global scope, outside the anonymous namespace, because the macro specialises a
// Qt template for the type.
Q_DECLARE_METATYPE(MoneyHeistPhase)

namespace {

// Gives failure messages a readable phase. The switch has no default, so a compiler that checks
// enum switches can report an enumerator without a case; "?" is reached only by a value outside
// the five.
const char *phaseName(Phase phase)
{
    switch (phase) {
    case Phase::idle: return "idle";
    case Phase::cracking: return "cracking";
    case Phase::opening: return "opening";
    case Phase::themed: return "themed";
    case Phase::exiting: return "exiting";
    }
    return "?";
}

// Compares channel by channel with a strict bound, so at the default tolerance a difference of 39
// matches and 40 does not. Alpha is ignored, which means a transparent pixel is judged by its
// colour values alone.
bool near(const QColor &a, const QColor &b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) < tolerance && std::abs(a.green() - b.green()) < tolerance
        && std::abs(a.blue() - b.blue()) < tolerance;
}

} // namespace

namespace QTest {
// QCOMPARE uses this to print phases when they differ. The result has to come from qstrdup because
// QTest frees the returned string with delete[]; handing back the literal itself would break that.
template<>
char *toString(const MoneyHeistPhase &phase)
{
    return qstrdup(phaseName(phase));
}
} // namespace QTest

// QTest runs the private slots in declaration order, calling init() and cleanup() around each test
// function and around each data row. A slot ending in _data only supplies rows to the slot with
// the same name before the suffix.
class MoneyHeistExperienceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all tests, so the pieces are installed by the time a test builds a themed
    // widget.
    void initTestCase() { installThemedPieces(); }
    // A new clock for each function or row, made before the test body creates its widgets, so no
    // time carries over from the test before.
    void init() { m_clock = std::make_unique<ManualAnimationClock>(); }
    void cleanup();

    void createdThroughTheRegistry();
    void ringsTurnAndSelect();
    void keysCountOnlyWhileCracking();
    void wrongRingsAreFlagged_data();
    void wrongRingsAreFlagged();
    void flagsClearOrStayUntilTurned();
    void secondTryKeepsItsFlagsFullTime();
    void rightCodeOpensTheVault();
    void reducedMotionThemesAtOnce();
    void leavingDuringTheOpening_data();
    void leavingDuringTheOpening();
    void pauseFreezesTheDoor();
    void sweepCannotBeInterrupted();
    void reducedMotionEndsTheSweep();
    void buttonFollowsTheScope();
    void vaultLayout_data();
    void vaultLayout();
    void textsFollowTheCode();
    void planChipReadsAsThreeValues();
    void wrongRingGlowsInsideItsBox_data();
    void wrongRingGlowsInsideItsBox();
    void openingStatusAndFlash();
    void telemetryOnlyOnWideWindows_data();
    void telemetryOnlyOnWideWindows();
    void doorPainterDrawsTheCode();
    void doorRepaintsOnlyOnChanges();
    void routeBreathes_data();
    void routeBreathes();
    void glassPanelBecomesVaultPanel();
    void playButtonGear();
    void skinsOfThePage();

private:
    MoneyHeistExperience *show(QSize size = {1280, 760});
    void setCode(int a, int b, int c);
    void driveTo(Phase phase);
    bool pressPassesOn(int key);
    // Looks the guard up on each call, so it needs a live experience: call it only after show().
    RoutePopGuard *popGuard() const { return m_experience->findChild<RoutePopGuard *>(); }

    std::unique_ptr<ManualAnimationClock> m_clock;
    // Owns the whole widget tree, including the field and the experience below, which are plain
    // pointers into it and are usable only between show() and cleanup().
    std::unique_ptr<QWidget> m_window;
    KeyField *m_field = nullptr;
    MoneyHeistExperience *m_experience = nullptr;
};

// The window goes first, while the clock its animations run on still exists. The shared settings
// are put back last, when no experience is left to react to the change, so the next test starts
// with full motion and a resumed app.
void MoneyHeistExperienceTest::cleanup()
{
    m_window.reset();
    m_experience = nullptr;
    m_clock.reset();
    reducedMotion().setPrefersReducedMotion(false);
    appLifecycle().setState(AppLifecycleState::resumed);
}

// Builds a window with a key field on top and the experience below, with the experience button
// inside the page it wraps. The layouts give every widget a parent, so m_window ends up owning
// them all. Returns null if the registry made another type, since the cast is checked at run time.
MoneyHeistExperience *MoneyHeistExperienceTest::show(QSize size)
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    m_field = new KeyField;
    layout->addWidget(m_field);
    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(createExperienceButton(ExperienceKind::MoneyHeist));
    pageLayout->addStretch();
    QWidget *made = createExperience(ExperienceKind::MoneyHeist, QStringLiteral("money-heist-money-heist-2017-407"), page);
    m_experience = qobject_cast<MoneyHeistExperience *>(made);
    layout->addWidget(made, 1);
    m_window.reset(holder);
    holder->resize(size);
    holder->show();
    // The key tests send their presses through the field, so the window is made active and the
    // focus is awaited before the test goes on.
    QApplication::setActiveWindow(holder);
    m_field->setFocus();
    waitUntil([this] { return m_field->hasFocus(); });
    return m_experience;
}

// Turns each ring forward until it shows the wanted value, from wherever it stands. The loop ends
// only when the value comes up, so pass values from 0 to 5 and call it while the rings can turn.
// Going from 5 to 2 takes three turns: 0, 1, 2.
void MoneyHeistExperienceTest::setCode(int a, int b, int c)
{
    const int wanted[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        while (m_experience->ringValues()[i] != wanted[i])
            m_experience->adjustRing(i, +1);
    }
}

// Walks forward from idle and stops at the wanted phase, each stage building on the one before, so
// it must be called while the experience is idle. Under reduced motion tryOpen() goes straight to
// themed and exit() straight to idle, so opening and exiting cannot be held that way.
void MoneyHeistExperienceTest::driveTo(Phase phase)
{
    MoneyHeistExperience *e = m_experience;
    if (phase == Phase::idle)
        return;
    e->start();
    if (phase == Phase::cracking)
        return;
    setCode(2, 4, 1);
    e->tryOpen();
    if (phase == Phase::opening)
        return;
    // Steps 50 ms at a time for up to 3000 ms, which leaves room beyond the 1900 ms opening. The
    // result is not checked here, so callers that depend on the phase compare it themselves.
    m_clock->advanceUntil(3000, [e] { return e->phase() == Phase::themed; }, 50);
    if (phase == Phase::themed)
        return;
    e->exit();
}

// True means the experience left the key alone and it went on to others; false means it was
// consumed.
bool MoneyHeistExperienceTest::pressPassesOn(int key)
{
    return m_field->pressPassesOn(key);
}

// Pins the names and durations that other tests lean on: 1900 ms for the opening and 760 ms for
// the closing sweep.
void MoneyHeistExperienceTest::createdThroughTheRegistry()
{
    // Fails here if the registry returns something other than the expected type, before the
    // pointer is used below.
    QVERIFY(show());
    QCOMPARE(m_experience->objectName(), QStringLiteral("money-heist-experience"));
    QCOMPARE(m_experience->stage()->objectName(), QStringLiteral("money-heist-stage"));
    QCOMPARE(m_experience->focusNode()->property("debugLabel").toString(), QStringLiteral("Money Heist vault code"));
    MoneyHeistScope *scope = m_experience->moneyHeistScope();
    QVERIFY(!scope->active() && !scope->themed() && !scope->transitioning());
    QCOMPARE(m_experience->openController()->duration(), 1900);
    QCOMPARE(m_experience->ambientController()->duration(), 16000);
    QCOMPARE(m_experience->exitController()->duration(), 760);
}

// Covers the three ways to turn a ring: direct calls, arrow keys and the buttons of the control
// panel. Values and selection both wrap round, values over 0 to 5 and selection over rings 0 to 2.
void MoneyHeistExperienceTest::ringsTurnAndSelect()
{
    show();
    MoneyHeistExperience *e = m_experience;
    e->start();
    QCOMPARE(e->phase(), Phase::cracking);
    QCOMPARE(e->vaultOverlay()->objectName(), QStringLiteral("money-heist-vault-overlay"));
    // A ring starts at 0, so one step back wraps to 5, and a step forward from 5 returns to 0.
    e->adjustRing(0, -1);
    QCOMPARE(e->ringValues()[0], 5);
    e->adjustRing(0, +1);
    QCOMPARE(e->ringValues()[0], 0);
    while (e->ringValues()[0] != 5)
        e->adjustRing(0, +1);
    e->adjustRing(0, +1);
    QCOMPARE(e->ringValues()[0], 0);

    // The keyboard: Up from ring 1 goes round to ring 3, Down from ring 3 back to ring 1.
    QCOMPARE(e->selectedRing(), 0);
    QVERIFY(!pressPassesOn(Qt::Key_Up));
    QCOMPARE(e->selectedRing(), 2);
    QVERIFY(!pressPassesOn(Qt::Key_Down));
    QCOMPARE(e->selectedRing(), 0);
    QVERIFY(!pressPassesOn(Qt::Key_Left));
    QCOMPARE(e->ringValues()[0], 5);
    QVERIFY(!pressPassesOn(Qt::Key_Right));
    QCOMPARE(e->ringValues()[0], 0);

    // The ring control: the centre selects without turning, the chevrons turn and select.
    VaultControlPanel *panel = e->vaultOverlay()->controls();
    panel->findChild<QAbstractButton *>(QStringLiteral("money-heist-ring-1"))->click();
    QCOMPARE(e->selectedRing(), 1);
    // The extra parentheses keep the commas inside the braces from being taken as macro argument
    // separators.
    QCOMPARE(e->ringValues(), (MoneyCode{0, 0, 0}));
    panel->findChild<QAbstractButton *>(QStringLiteral("money-heist-ring-2-next"))->click();
    QCOMPARE(e->selectedRing(), 2);
    QCOMPARE(e->ringValues(), (MoneyCode{0, 0, 1}));
    panel->findChild<QAbstractButton *>(QStringLiteral("money-heist-ring-2-previous"))->click();
    QCOMPARE(e->ringValues(), (MoneyCode{0, 0, 0}));
    // The spoken name counts rings from one and uses Persian digits, so index 2 is announced as
    // ring ۳.
    QCOMPARE(panel->ring(2)->accessibleName(), QStringLiteral("حلقه ۳، مقدار ۰"));
    QVERIFY(panel->ring(2)->isSelected() && !panel->ring(0)->isSelected());
}

// Checks which keys the experience consumes in the idle, cracking and opening phases. Idle must
// let them all through so that the page beneath keeps its normal keyboard behaviour.
void MoneyHeistExperienceTest::keysCountOnlyWhileCracking()
{
    show();
    MoneyHeistExperience *e = m_experience;
    for (int key : {Qt::Key_Escape, Qt::Key_Left, Qt::Key_Up, Qt::Key_Return, Qt::Key_Space})
        QVERIFY2(pressPassesOn(key), qPrintable(QString::number(key)));
    e->start();
    // The right code is set first so that the Enter check means something: if Enter were taken as
    // Return, the vault would open and the phase comparison below would fail.
    setCode(2, 4, 1);
    // The keypad's Enter is another key.
    QVERIFY(pressPassesOn(Qt::Key_Enter));
    QCOMPARE(e->phase(), Phase::cracking);
    QVERIFY(pressPassesOn(Qt::Key_A));
    QVERIFY(!pressPassesOn(Qt::Key_Return));
    QCOMPARE(e->phase(), Phase::opening);
    // While opening only Escape counts.
    QVERIFY(pressPassesOn(Qt::Key_Left));
    // Escape in the opening is consumed and drops straight back to idle, without passing through
    // themed or exiting.
    QVERIFY(!pressPassesOn(Qt::Key_Escape));
    QCOMPARE(e->phase(), Phase::idle);
}

// The plan is 2, 4, 1, and the flagged list holds the indexes of rings that differ from it. For 5
// 4 0 only the middle ring matches, so 0 and 2 are flagged.
void MoneyHeistExperienceTest::wrongRingsAreFlagged_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("c");
    QTest::addColumn<QList<int>>("flagged");
    QTest::newRow("0 0 0") << 0 << 0 << 0 << QList<int>{0, 1, 2};
    QTest::newRow("2 0 1") << 2 << 0 << 1 << QList<int>{1};
    QTest::newRow("5 4 0") << 5 << 4 << 0 << QList<int>{0, 2};
}

// A wrong try stays in cracking and marks the rings in three places at once: the list, the status
// text with the briefing's bubble border, and the accent of each ring control.
void MoneyHeistExperienceTest::wrongRingsAreFlagged()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, c);
    QFETCH(QList<int>, flagged);
    show();
    MoneyHeistExperience *e = m_experience;
    e->start();
    setCode(a, b, c);
    e->tryOpen();
    QCOMPARE(e->phase(), Phase::cracking);
    QCOMPARE(e->wrongRings(), flagged);
    QCOMPARE(e->vaultOverlay()->controls()->statusText(), QStringLiteral("رمز ناهماهنگ است"));
    QCOMPARE(e->vaultOverlay()->briefing()->bubbleBorder().rgb(), MoneyHeistColors::alarmRed.rgb());
    // Compares two truth values, so it fails both when a flagged ring is not red and when a right
    // ring is.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(e->vaultOverlay()->controls()->ring(i)->accent() == MoneyHeistColors::alarmRed, flagged.contains(i));
    // The flags are still up at 840 ms and gone at 860 ms, which brackets their lifetime without
    // depending on the exact tick that ends it.
    m_clock->advance(840);
    QCOMPARE(e->wrongRings(), flagged);
    m_clock->advance(20);
    QVERIFY(e->wrongRings().isEmpty());
    QCOMPARE(e->vaultOverlay()->controls()->statusText(), QStringLiteral("حلقه\u200Cها را با نقشه هم\u200Cتراز کن"));
}

// A turn removes the turned ring's flag whether or not the new value is right: ring 1 goes from 0
// to 1 while the plan wants 4, and its flag goes all the same.
void MoneyHeistExperienceTest::flagsClearOrStayUntilTurned()
{
    show();
    MoneyHeistExperience *e = m_experience;
    e->start();
    e->tryOpen();
    QCOMPARE(e->wrongRings(), (QList<int>{0, 1, 2}));
    m_clock->advance(300);
    // A turn cancels the timer: only the turned ring's flag goes, the others stay.
    e->adjustRing(1, +1);
    QCOMPARE(e->wrongRings(), (QList<int>{0, 2}));
    QVERIFY(!e->wrongRingTimer()->isActive());
    // Far longer than the flags' normal lifetime, so this shows that the cancelled timer leaves
    // the other flags up until their rings are turned.
    m_clock->advance(2000);
    QCOMPARE(e->wrongRings(), (QList<int>{0, 2}));
    e->adjustRing(0, +1);
    QCOMPARE(e->wrongRings(), (QList<int>{2}));
}

// The second try comes 500 ms after the first. Had the first try's timer lived on, it would have
// cleared the new flags roughly 350 ms into the second, well before the 840 ms check.
void MoneyHeistExperienceTest::secondTryKeepsItsFlagsFullTime()
{
    show();
    MoneyHeistExperience *e = m_experience;
    e->start();
    e->tryOpen();
    m_clock->advance(500);
    // Ring 0 now matches the plan, so the second try flags only rings 1 and 2, which also tells
    // its flags from those of the first try.
    setCode(2, 0, 0);
    e->tryOpen();
    QCOMPARE(e->wrongRings(), (QList<int>{1, 2}));
    m_clock->advance(840);
    QCOMPARE(e->wrongRings(), (QList<int>{1, 2}));
    m_clock->advance(20);
    QVERIFY(e->wrongRings().isEmpty());
}

// Follows one full visit from start to themed and back to idle, checking at each phase which
// overlay exists and what the scope reports. The scope stays active through the opening, but is
// themed only once the opening has ended.
void MoneyHeistExperienceTest::rightCodeOpensTheVault()
{
    show();
    MoneyHeistExperience *e = m_experience;
    MoneyHeistScope *scope = e->moneyHeistScope();
    e->start();
    QCOMPARE(e->ambientController()->state(), QAbstractAnimation::Running);
    setCode(2, 4, 1);
    QVERIFY(e->aligned());
    e->tryOpen();
    QCOMPARE(e->phase(), Phase::opening);
    QVERIFY(scope->active() && scope->transitioning() && !scope->themed());
    QVERIFY(e->vaultOverlay()->openingStatus()->isVisible());
    QVERIFY(!e->vaultOverlay()->controls()->isVisible());
    // The lower bound catches an opening that jumps to its end; the 3000 ms limit keeps the test
    // from waiting without end when the phase never comes.
    QVERIFY(m_clock->advanceUntil(3000, [e] { return e->phase() == Phase::themed; }, 20) >= MoneyHeistExperience::kOpenMs);
    QVERIFY(scope->themed() && !scope->transitioning());
    // The overlay is gone once the page is themed, so a pointer taken from vaultOverlay() earlier
    // must not be used from here on.
    QVERIFY(!e->vaultOverlay());
    QVERIFY(e->pageChrome() && e->exitButtonLayer());
    // The target is compared, not the current theme, because with full motion the theme may still
    // be moving towards it at this moment.
    QCOMPARE(e->theme()->target(), moneyHeistTheme(AppTheme::plain()));
    QCOMPARE(e->theme()->target().primary, MoneyHeistColors::vaultRed);
    QCOMPARE(DetailLook::of(e->child()).name, QStringLiteral("money-heist"));
    // The close-vault button starts the sweep.
    e->exitButtonLayer()->findChild<QAbstractButton *>(QStringLiteral("money-heist-exit-button"))->click();
    QCOMPARE(e->phase(), Phase::exiting);
    QVERIFY(e->exitOverlay());
    QVERIFY(m_clock->advanceUntil(2000, [e] { return e->phase() == Phase::idle; }, 20) >= MoneyHeistExperience::kExitMs);
    // The sweep's controller is rewound after use, so the next exit begins at the start again.
    QCOMPARE(e->exitController()->currentTime(), 0);
    QVERIFY(!e->pageChrome() && !e->exitOverlay());
    QCOMPARE(e->theme()->target(), AppTheme::plain());
}

// With reduced motion tryOpen() reaches themed and toggle() reaches idle inside the call itself;
// the clock is never advanced here. The current theme can therefore be compared directly, as no
// transition is left running.
void MoneyHeistExperienceTest::reducedMotionThemesAtOnce()
{
    reducedMotion().setPrefersReducedMotion(true);
    show();
    MoneyHeistExperience *e = m_experience;
    e->toggle();
    QCOMPARE(e->ambientController()->state(), QAbstractAnimation::Stopped);
    setCode(2, 4, 1);
    e->tryOpen();
    QCOMPARE(e->phase(), Phase::themed);
    QVERIFY(!e->theme()->isRunning());
    QCOMPARE(e->theme()->current(), moneyHeistTheme(AppTheme::plain()));
    QCOMPARE(e->pageChrome()->routePhase(), 0.0);
    e->toggle();
    QCOMPARE(e->phase(), Phase::idle);
    QCOMPARE(e->theme()->current(), AppTheme::plain());
}

// Three ways out of the opening: the Escape key, the overlay's close button, and a back navigation
// that the pop guard turns down.
void MoneyHeistExperienceTest::leavingDuringTheOpening_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("escape") << QStringLiteral("escape");
    QTest::newRow("close button") << QStringLiteral("close");
    QTest::newRow("back") << QStringLiteral("back");
}

// Each way must cancel the opening and return to idle, and the next start must find the rings
// reset.
void MoneyHeistExperienceTest::leavingDuringTheOpening()
{
    QFETCH(QString, way);
    show();
    MoneyHeistExperience *e = m_experience;
    driveTo(Phase::opening);
    m_clock->advance(900);
    QCOMPARE(e->phase(), Phase::opening);
    // While the vault is opening, leaving the page is blocked; a refused pop closes the vault
    // instead, and the page can be left again once idle is reached.
    QVERIFY(!popGuard()->allowsPop());
    if (way == u"escape")
        QVERIFY(!pressPassesOn(Qt::Key_Escape));
    else if (way == u"close")
        e->vaultOverlay()->closeButton()->click();
    else
        popGuard()->refuse();
    QCOMPARE(e->phase(), Phase::idle);
    QVERIFY(!e->vaultOverlay());
    QVERIFY(popGuard()->allowsPop());
    QCOMPARE(e->openController()->state(), QAbstractAnimation::Stopped);
    // Longer than a whole 1900 ms opening, so a controller that was still running would have
    // themed the page by now.
    m_clock->advance(2000);
    QCOMPARE(e->phase(), Phase::idle);
    e->start();
    // The rings stood at 2, 4, 1 when the opening was left, so zeros here prove that start()
    // resets them.
    QCOMPARE(e->ringValues(), (MoneyCode{0, 0, 0}));
    QCOMPARE(e->selectedRing(), 0);
    QVERIFY(e->wrongRings().isEmpty());
}

// A paused app must hold the opening at its exact time and continue from there on resume, while
// the ambient animation stops running and then picks up again.
void MoneyHeistExperienceTest::pauseFreezesTheDoor()
{
    show();
    MoneyHeistExperience *e = m_experience;
    driveTo(Phase::opening);
    m_clock->advance(600);
    appLifecycle().setState(AppLifecycleState::paused);
    const int frozen = e->openController()->currentTime();
    const double progress = e->vaultOverlay()->openProgress();
    QVERIFY(progress > 0 && progress < 1);
    QVERIFY(e->ambientController()->state() != QAbstractAnimation::Running);
    m_clock->advance(3000);
    QCOMPARE(e->phase(), Phase::opening);
    QCOMPARE(e->openController()->currentTime(), frozen);
    appLifecycle().setState(AppLifecycleState::resumed);
    QCOMPARE(e->ambientController()->state(), QAbstractAnimation::Running);
    m_clock->advance(200);
    QVERIFY(e->openController()->currentTime() > frozen);
    // Tells resuming from restarting. Frozen near 600 of 1900 ms, the rest may take about 1300 ms
    // at most; an opening begun again on resume would still need about 1700 ms after the 200
    // already advanced.
    QVERIFY(m_clock->advanceUntil(3000, [e] { return e->phase() == Phase::themed; }, 20) <= MoneyHeistExperience::kOpenMs - frozen);
}

// Once the closing sweep runs, Escape, back and toggle() leave it running and the page button is
// disabled. Escape is still consumed, so it does not reach anything else.
void MoneyHeistExperienceTest::sweepCannotBeInterrupted()
{
    show();
    MoneyHeistExperience *e = m_experience;
    driveTo(Phase::exiting);
    QCOMPARE(e->phase(), Phase::exiting);
    auto *button = e->findChild<QAbstractButton *>(QStringLiteral("money-heist-experience-button"));
    QVERIFY(button && !button->isEnabled());
    m_clock->advance(300);
    QVERIFY(!pressPassesOn(Qt::Key_Escape));
    popGuard()->refuse();
    e->toggle();
    QCOMPARE(e->phase(), Phase::exiting);
    QVERIFY(!popGuard()->allowsPop());
    const double t = e->exitController()->currentValue().toDouble();
    // 300 of 760 ms is about 0.39, and the bounds leave room for how the clock's ticks fall.
    QVERIFY(t > 0.3 && t < 0.5);
    // The darkening starts only after the first fifth of the sweep and is scaled to 0.82 at its
    // end.
    QCOMPARE(e->exitOverlay()->darkening(), moneyInterval(t, 0.2) * 0.82);
    QVERIFY(m_clock->advanceUntil(2000, [e] { return e->phase() == Phase::idle; }, 20) > 0);
    QVERIFY(popGuard()->allowsPop());
    QVERIFY(button->isEnabled());
}

// Turning reduced motion on in mid-sweep ends it at once, within the setter and with no further
// clock time.
void MoneyHeistExperienceTest::reducedMotionEndsTheSweep()
{
    show();
    MoneyHeistExperience *e = m_experience;
    driveTo(Phase::exiting);
    m_clock->advance(200);
    reducedMotion().setPrefersReducedMotion(true);
    QCOMPARE(e->phase(), Phase::idle);
    QVERIFY(!e->exitOverlay() && !e->pageChrome());
    // Once reduced, closing the themed page is immediate.
    driveTo(Phase::themed);
    QCOMPARE(e->phase(), Phase::themed);
    e->exit();
    QCOMPARE(e->phase(), Phase::idle);
    QVERIFY(!e->exitOverlay());
}

// The page button takes its size, state and tooltip from the scope around it. With no scope it
// shrinks to nothing, so a page outside the experience shows no trace of it.
void MoneyHeistExperienceTest::buttonFollowsTheScope()
{
    std::unique_ptr<QWidget> lone(createExperienceButton(ExperienceKind::MoneyHeist));
    QCOMPARE(lone->size(), QSize(0, 0));
    show();
    MoneyHeistExperience *e = m_experience;
    auto *button = e->findChild<QAbstractButton *>(QStringLiteral("money-heist-experience-button"));
    QVERIFY(button);
    // The button gets its width only after the page is laid out, so this is awaited rather than
    // read at once.
    QVERIFY(waitUntil([button] { return button->width() > 0; }));
    QVERIFY(button->height() >= 48 && button->isEnabled());
    QCOMPARE(button->toolTip(), QStringLiteral("شروع عملیات"));
    button->click();
    QCOMPARE(e->phase(), Phase::cracking);
    setCode(2, 4, 1);
    e->tryOpen();
    // The same button both starts and closes, so it is disabled while the vault opens and comes
    // back with the closing tooltip when themed.
    QVERIFY(!button->isEnabled());
    m_clock->advanceUntil(3000, [e] { return e->phase() == Phase::themed; }, 50);
    QVERIFY(button->isEnabled());
    QCOMPARE(button->toolTip(), QStringLiteral("بستن گاوصندوق"));
    button->click();
    QCOMPARE(e->phase(), Phase::exiting);
}

// The layout turns wide somewhere above 899 and by 1000. The three narrow rows differ only in
// height, which shows the door following it: 320, then 282, then 210.
void MoneyHeistExperienceTest::vaultLayout_data()
{
    QTest::addColumn<QSizeF>("area");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<qreal>("door");
    QTest::newRow("1200 x 700") << QSizeF(1200, 700) << true << 430.0;
    QTest::newRow("1000 x 700") << QSizeF(1000, 700) << true << 400.0;
    QTest::newRow("899 x 700") << QSizeF(899, 700) << false << 320.0;
    QTest::newRow("899 x 300") << QSizeF(899, 300) << false << 282.0;
    QTest::newRow("899 x 150") << QSizeF(899, 150) << false << 210.0;
}

// Narrow areas centre the door and have no briefing; wide ones put the briefing left of the middle
// and the door right of it. At 899 x 150 the 210 door is taller than its area and still shares its
// centre.
void MoneyHeistExperienceTest::vaultLayout()
{
    QFETCH(QSizeF, area);
    QFETCH(bool, wide);
    QFETCH(qreal, door);
    const MoneyVaultLayout layout = moneyVaultLayout(QRectF(QPointF(0, 0), area));
    QCOMPARE(layout.wide, wide);
    QCOMPARE(layout.door, door);
    QCOMPARE(layout.briefing.has_value(), wide);
    if (!wide)
        QCOMPARE(layout.doorBox.center(), QRectF(QPointF(0, 0), area).center());
    else
        QVERIFY(layout.doorBox.center().x() > area.width() / 2 && layout.briefing->center().x() < area.width() / 2);
}

// Scans the rendered chip column by column and joins neighbouring lit columns into marks, then
// compares the marks' gaps, brightness and extent.
void MoneyHeistExperienceTest::planChipReadsAsThreeValues()
{
    // Left to right the chip shows ۱ | ۴ | ۲ and then the label: five marks with clear room between
    // them, the separators fainter and narrower than the digits and taller than them, so neither the
    // gaps nor the separators pass for a digit (the Persian zero is a dot, the one a short stroke).
    show();
    m_experience->start();
    auto *chip = m_experience->vaultOverlay()->findChild<QWidget *>(QStringLiteral("money-heist-plan-chip"));
    QVERIFY(chip);
    // Read as it shows on the vault, not on the widget's own default ground.
    QWidget *vault = m_experience->vaultOverlay();
    const QImage picture =
        vault->grab(QRect(chip->mapTo(vault, QPoint(0, 0)), chip->size())).toImage().convertToFormat(QImage::Format_RGB32);
    // The background grey is sampled near the top edge, above the scanned rows. A pixel counts as
    // lit from 20 grey levels above it, which keeps faint shading out of the marks.
    const int ground = qGray(picture.pixel(chip->width() / 2, 3));
    struct Mark {
        int from, to, brightest, top, bottom;
    };
    QList<Mark> marks;
    // Inside the border and its rounded corners.
    for (int x = 6; x < picture.width() - 6; ++x) {
        // top and bottom begin outside the picture so that the first lit pixel replaces both. A
        // column with no lit pixel keeps those values but is skipped below.
        int brightest = 0, top = picture.height(), bottom = -1;
        for (int y = 4; y < picture.height() - 4; ++y) {
            const int gray = qGray(picture.pixel(x, y));
            brightest = std::max(brightest, gray);
            if (gray >= ground + 20) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        if (brightest < ground + 20)
            continue;
        // A lit column directly after the last mark widens that mark; one unlit column in between
        // starts a new one. With a mark ending at 20, column 21 joins it and column 22 does not.
        if (!marks.isEmpty() && marks.last().to >= x - 1) {
            Mark &mark = marks.last();
            mark.to = x;
            mark.brightest = std::max(mark.brightest, brightest);
            mark.top = std::min(mark.top, top);
            mark.bottom = std::max(mark.bottom, bottom);
        } else {
            marks.append({x, x, brightest, top, bottom});
        }
    }
    // Five marks belong to the values, and the sixth is the start of the label; the loop below
    // reads up to index 5 to check the gap before the label too.
    QVERIFY2(marks.size() >= 6, qPrintable(QString::number(marks.size())));
    for (int i = 0; i < 5; ++i) {
        // A distance of 7 leaves at least six unlit columns: a mark ending at 20 and the next
        // starting at 27 have 21 to 26 between them.
        QVERIFY2(marks[i + 1].from - marks[i].to >= 7, qPrintable(QStringLiteral("gap after mark %1").arg(i)));
        // The odd marks, 1 and 3, are the separators, and each is compared with the digits on both
        // sides.
        if (i % 2 == 1) {
            for (const Mark &digit : {marks[i - 1], marks[i + 1]}) {
                QVERIFY(marks[i].brightest < digit.brightest);
                QVERIFY(marks[i].to - marks[i].from < digit.to - digit.from);
                QVERIFY(marks[i].bottom - marks[i].top > digit.bottom - digit.top);
            }
        }
    }
}

// The texts and colours must change as the rings turn, with no try needed: reaching 2 4 1 is
// enough to show the code as confirmed and mark the open button.
void MoneyHeistExperienceTest::textsFollowTheCode()
{
    show();
    MoneyHeistExperience *e = m_experience;
    e->start();
    VaultControlPanel *panel = e->vaultOverlay()->controls();
    QCOMPARE(panel->planText(), QStringLiteral("نقشه: ۲ • ۴ • ۱"));
    QCOMPARE(panel->statusText(), QStringLiteral("حلقه\u200Cها را با نقشه هم\u200Cتراز کن"));
    QCOMPARE(panel->statusColor(), MoneyHeistColors::boneWhite);
    QCOMPARE(e->vaultOverlay()->briefing()->message(), QStringLiteral("آرام پیش برو؛ هر حلقه را طبق نقشه تنظیم کن."));
    setCode(2, 4, 1);
    QCOMPARE(panel->statusText(), QStringLiteral("رمز تأیید شد"));
    QCOMPARE(panel->statusColor(), MoneyHeistColors::lightGold);
    QVERIFY(panel->openButton()->property("openLock").toBool());
    QCOMPARE(e->vaultOverlay()->briefing()->message(), QStringLiteral("قفل\u200Cها هم\u200Cترازند. فرمان بازشدن را صادر کن."));
    QCOMPARE(e->vaultOverlay()->briefing()->bubbleBorder().rgb(), MoneyHeistColors::brass.rgb());
    // The open button is never disabled: a wrong code is answered by the flags.
    e->adjustRing(0, +1);
    QVERIFY(panel->openButton()->isEnabled());
    panel->openButton()->click();
    QCOMPARE(e->wrongRings(), QList<int>{0});
    QVERIFY(e->vaultOverlay()->briefing()->message().startsWith(QStringLiteral("رمز با نقشه")));
}

void MoneyHeistExperienceTest::wrongRingGlowsInsideItsBox_data()
{
    QTest::addColumn<bool>("wrong");
    QTest::newRow("wrong: a red glow round it") << true;
    QTest::newRow("right: none") << false;
}

// Renders one ring control into a transparent image and measures the alpha outside its box,
// splitting the outermost pixels from the rest.
void MoneyHeistExperienceTest::wrongRingGlowsInsideItsBox()
{
    // A wrong ring's glow shows round its box and fades out before the widget's edges: never cut
    // into a square.
    QFETCH(bool, wrong);
    CodeRingControl ring(0, [] {}, [] {}, [] {});
    ring.setState(2, false, wrong, true);
    QImage image(ring.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the widget's window background; with that painted, the area
    // round the box would not stay transparent and its alpha would not measure the glow.
    ring.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRect box = ring.rect().adjusted(CodeRingControl::kGlowRoom, CodeRingControl::kGlowRoom, -CodeRingControl::kGlowRoom,
                                           -CodeRingControl::kGlowRoom);
    int edgeAlpha = 0, glowAlpha = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (box.contains(x, y))
                continue;
            const int alpha = qAlpha(image.pixel(x, y));
            if (x == 0 || y == 0 || x == image.width() - 1 || y == image.height() - 1)
                edgeAlpha = std::max(edgeAlpha, alpha);
            else
                glowAlpha = std::max(glowAlpha, alpha);
            // Very faint pixels are left out because premultiplied storage rounds their colour too
            // coarsely for the red to green ratio to mean anything.
            if (alpha > 8)
                QVERIFY2(qRed(image.pixel(x, y)) > 2 * qGreen(image.pixel(x, y)), "the glow is red");
        }
    }
    // A trace of up to 3 is allowed at the border, while the glow further in must reach at least
    // 12; a ring that is right must leave the surroundings fully empty.
    QVERIFY2(edgeAlpha <= 3, qPrintable(QString::number(edgeAlpha)));
    if (wrong)
        QVERIFY2(glowAlpha >= 12, qPrintable(QString::number(glowAlpha)));
    else
        QCOMPARE(glowAlpha, 0);
}

// Reads the overlay at chosen fractions of the 1900 ms opening: the status text changes between
// 0.44 and 0.46, and near the end the flash is almost at its peak while the door has nearly faded
// out.
void MoneyHeistExperienceTest::openingStatusAndFlash()
{
    show();
    MoneyHeistExperience *e = m_experience;
    driveTo(Phase::opening);
    MoneyHeistVaultOverlay *vault = e->vaultOverlay();
    m_clock->advance(int(0.44 * 1900));
    QCOMPARE(vault->openingStatus()->text(), QStringLiteral("زبانه\u200Cهای امنیتی آزاد می\u200Cشوند…"));
    QCOMPARE(vault->flashOpacity(), 0.0);
    m_clock->advance(int(0.02 * 1900));
    QCOMPARE(vault->openingStatus()->text(), QStringLiteral("مسیر ورود به خزانه باز است…"));
    QVERIFY(vault->backgroundScale() > 1);
    // Small steps matter here. Only 10 ms lie between 1890 and the end, and a 20 ms step could
    // pass over them into the themed phase, where the overlay that vault points to no longer
    // exists.
    m_clock->advanceUntil(2000, [e] { return e->openController()->currentTime() >= 1890; }, 5);
    QVERIFY(vault->flashOpacity() > 0.15 && vault->flashOpacity() <= 0.16);
    QVERIFY(vault->door()->opacity() < 0.1);
    // The ends of the two windows.
    QCOMPARE(moneyInterval(1, 0.7) * 0.16, 0.16);
    // A window gives 0 at its start and 1 at its end.
    QCOMPARE(moneyInterval(0.82, 0.82), 0.0);
    QCOMPARE(moneyInterval(1, 0.82), 1.0);
}

// The two rows sit on either side of the limit: telemetry needs a window at least 1080 wide.
void MoneyHeistExperienceTest::telemetryOnlyOnWideWindows_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("shown");
    QTest::newRow("1079") << 1079 << false;
    QTest::newRow("1080") << 1080 << true;
}

// Reduced motion brings the page to themed without running the opening. The width is awaited
// before the comparison because the resize may take effect only after the window is shown.
void MoneyHeistExperienceTest::telemetryOnlyOnWideWindows()
{
    QFETCH(int, width);
    QFETCH(bool, shown);
    reducedMotion().setPrefersReducedMotion(true);
    show({width, 720});
    driveTo(Phase::themed);
    QVERIFY(waitUntil([this, width] { return m_experience->window()->width() == width; }));
    QCOMPARE(m_experience->pageChrome()->showsTelemetry(), shown);
    QCOMPARE(m_experience->pageChrome()->telemetryBox().isEmpty(), !shown);
}

// First checks the stroke chosen for a ring by selection and by fault, then paints a door and
// probes single pixels for the notches.
void MoneyHeistExperienceTest::doorPainterDrawsTheCode()
{
    const MoneyRingStroke selected = MoneyVaultDoorPainter::ringStroke(0, 0, {});
    QCOMPARE(selected.color, MoneyHeistColors::lightGold);
    QCOMPARE(selected.width, 4.0);
    QCOMPARE(selected.opacity, 0.92);
    // A ring both selected and wrong takes the alarm colour but keeps the width and opacity of a
    // selected ring.
    const MoneyRingStroke both = MoneyVaultDoorPainter::ringStroke(1, 1, {1});
    QCOMPARE(both.color, MoneyHeistColors::alarmRed);
    QCOMPARE(both.width, 4.0);
    QCOMPARE(both.opacity, 0.92);
    const MoneyRingStroke idle = MoneyVaultDoorPainter::ringStroke(2, 0, {});
    QCOMPARE(idle.color, MoneyHeistColors::steelGrey);
    QCOMPARE(idle.width, 2.0);
    QCOMPARE(idle.opacity, 0.58);

    // Rings 2, 4, 1 with ring 1 selected: each long notch stands where its value puts it, clockwise
    // from the top; only a value's notch reaches past d + 4.
    const int side = 400;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        MoneyVaultDoorPainter{{2, 4, 1}, 0, {}}.paint(p, QSizeF(side, side));
    }
    const double R = 0.47 * side;
    const QPointF c(side / 2.0, side / 2.0);
    // Finds the pixel just outside a ring at an angle counted clockwise from the top. Qt's y axis
    // points down, so growing angles already turn clockwise, and taking off 90 degrees moves zero
    // from the right to the top. The 5.5 offset lies beyond the reach of ordinary notches.
    const auto at = [&](int ring, double degreesFromTop) {
        const double angle = (degreesFromTop - 90) * std::numbers::pi / 180;
        const double d = MoneyVaultDoorPainter::ringRadius(ring) * R + 5.5;
        return image.pixelColor(QPointF(c.x() + d * std::cos(angle), c.y() + d * std::sin(angle)).toPoint());
    };
    // Each value is a sixth of a turn, so 2 stands at 120 degrees, 4 at 240 and 1 at 60.
    QVERIFY2(near(at(0, 120), MoneyHeistColors::lightGold), qPrintable(at(0, 120).name()));
    QVERIFY(!near(at(0, 60), MoneyHeistColors::lightGold));
    QVERIFY2(near(at(1, 240), MoneyHeistColors::steelGrey), qPrintable(at(1, 240).name()));
    QVERIFY2(near(at(2, 60), MoneyHeistColors::steelGrey), qPrintable(at(2, 60).name()));
    // The lower tolerance makes this negative check more lenient: a pixel that differs from the
    // grey by 25 in one channel already counts as different.
    QVERIFY(!near(at(2, 0), MoneyHeistColors::steelGrey, 20));
    QCOMPARE(MoneyVaultDoorPainter::notchAngle(0), -std::numbers::pi / 2);
}

// The painter asks for a repaint when a value, the selection or the wrong rings change, and for
// equal state it does not. The second half checks the live door: the opening moves on without
// rendering it again.
void MoneyHeistExperienceTest::doorRepaintsOnlyOnChanges()
{
    const MoneyVaultDoorPainter a{{2, 4, 1}, 0, {1}};
    QVERIFY(!a.shouldRepaint(MoneyVaultDoorPainter{{2, 4, 1}, 0, {1}}));
    QVERIFY(a.shouldRepaint(MoneyVaultDoorPainter{{2, 4, 0}, 0, {1}}));
    QVERIFY(a.shouldRepaint(MoneyVaultDoorPainter{{2, 4, 1}, 1, {1}}));
    QVERIFY(a.shouldRepaint(MoneyVaultDoorPainter{{2, 4, 1}, 0, {}}));

    show();
    MoneyHeistExperience *e = m_experience;
    driveTo(Phase::opening);
    MoneyVaultDoor *door = e->vaultOverlay()->door();
    // The first render has to be over before the count is taken, or it would be counted as one
    // caused by the animation.
    QVERIFY(waitUntil([door] { return door->renders() > 0; }));
    const int renders = door->renders();
    m_clock->advance(1000);
    QCOMPARE(door->renders(), renders);
}

// The opacities fit a middle of 0.55 that swings by 0.18, scaled by the intensity: 0.55 + 0.18 =
// 0.73 at phase 0.25, 0.55 - 0.18 = 0.37 at 0.75, and 0.73 * 0.5 = 0.365 for the faint row.
void MoneyHeistExperienceTest::routeBreathes_data()
{
    QTest::addColumn<double>("phase");
    QTest::addColumn<double>("intensity");
    QTest::addColumn<double>("opacity");
    QTest::newRow("strongest") << 0.25 << 1.0 << 0.73;
    QTest::newRow("weakest") << 0.75 << 1.0 << 0.37;
    QTest::newRow("chrome at rest") << 0.0 << 0.46 << 0.55 * 0.46;
    QTest::newRow("strongest, faint") << 0.25 << 0.5 << 0.365;
    QTest::newRow("none") << 0.25 << 0.0 << 0.0;
}

void MoneyHeistExperienceTest::routeBreathes()
{
    QFETCH(double, phase);
    QFETCH(double, intensity);
    QFETCH(double, opacity);
    // An absolute tolerance is used because QCOMPARE's relative comparison of doubles does not
    // suit an expected value of 0.
    QVERIFY(std::abs(MoneyRoutePainter::lineOpacity(phase, intensity) - opacity) < 1e-9);
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        MoneyRoutePainter{phase, intensity}.paint(p, image.size());
    }
    // The first polyline's level run at y = 0.31 h.
    const int alpha = image.pixelColor(int(0.10 * 200), 31).alpha();
    if (intensity == 0)
        QCOMPARE(alpha, 0);
    else
        QVERIFY2(alpha > 0, qPrintable(QString::number(alpha)));
}

// An active scope alone leaves the panel plain; only the themed flag swaps the skin, and the panel
// follows the scope without being rebuilt.
void MoneyHeistExperienceTest::glassPanelBecomesVaultPanel()
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    auto *scope = new MoneyHeistScope;
    layout->addWidget(scope);
    auto *panel = new GlassPanel(new QWidget, GlassPanelOptions{});
    scope->setContent(panel);
    m_window.reset(holder);
    holder->resize(600, 400);
    holder->show();
    scope->setActive(true);
    QVERIFY(waitUntil([&] { return panel->skin() == PanelSkin::Plain; }));
    scope->setThemed(true);
    QVERIFY(waitUntil([&] { return panel->skin() == PanelSkin::MoneyHeistVault; }));
    QCOMPARE(panel->effectiveRadius(), 9.0);
    // Exactly one skin widget may exist, so the change must not stack a second one on the panel.
    // By default it has radius 9 and no emphasis, while the direct call below sets both itself.
    const auto skins = panel->findChildren<QWidget *>(QStringLiteral("money-heist-vault-panel"));
    QCOMPARE(skins.size(), 1);
    QCOMPARE(skins.first()->property("radius").toReal(), 9.0);
    QVERIFY(!skins.first()->property("emphasised").toBool());

    std::unique_ptr<QWidget> metadata(ThemedPieces::moneyHeistVaultPanel(new QWidget, 10, true));
    QCOMPARE(metadata->property("radius").toReal(), 10.0);
    QVERIFY(metadata->property("emphasised").toBool());
}

// The button is created busy and its gear follows the reduced motion setting while it lives,
// standing still first and turning once the setting is off.
void MoneyHeistExperienceTest::playButtonGear()
{
    reducedMotion().setPrefersReducedMotion(true);
    int plays = 0;
    std::unique_ptr<ThemedPieces::ThemedPlayButton> button(ThemedPieces::moneyHeistVaultPlayButton(true, [&plays] { ++plays; }));
    QCOMPARE(button->objectName(), QStringLiteral("money-heist-vault-play-button"));
    QCOMPARE(button->size(), QSize(116, 116));
    QCOMPARE(button->toolTip(), QStringLiteral("پخش از داخل گاوصندوق"));
    QCOMPARE(button->accessibleName(), QStringLiteral("پخش یا ادامه تماشا از داخل گاوصندوق"));
    button->show();
    // Reduced motion: the gear stands still, a 0.08 turn round.
    QVERIFY(std::abs(button->property("gearTurn").toDouble() * 360 - 28.8) < 1e-6);
    m_clock->advance(1000);
    const QImage still = button->grab().toImage();
    m_clock->advance(1000);
    QCOMPARE(button->grab().toImage(), still);
    QTest::mouseClick(button.get(), Qt::LeftButton);
    // A busy button swallows the click, so the callback runs only for the second click, after
    // setBusy(false).
    QCOMPARE(plays, 0);
    button->setBusy(false);
    QTest::mouseClick(button.get(), Qt::LeftButton);
    QCOMPARE(plays, 1);

    reducedMotion().setPrefersReducedMotion(false);
    const QImage before = button->grab().toImage();
    m_clock->advance(1000);
    // The same button, not a new one, has to start turning after the setting changes.
    QVERIFY(button->grab().toImage() != before);
}

// Checks the themed pieces one by one: what each is called, what it takes over as a child, and how
// it is sized or painted.
void MoneyHeistExperienceTest::skinsOfThePage()
{
    auto *child = new QWidget;
    std::unique_ptr<QWidget> backdrop(ThemedPieces::moneyHeistDetailBackdrop(child));
    QCOMPARE(backdrop->objectName(), QStringLiteral("money-heist-detail-backdrop"));
    QCOMPARE(child->parentWidget(), backdrop.get());
    backdrop->resize(400, 600);
    const QImage shot = backdrop->grab().toImage();
    // Sampled just above the bottom edge, with a tolerance of 6, so the backdrop must have reached
    // almost exactly the vault's black there.
    QVERIFY(near(shot.pixelColor(200, 598), MoneyHeistColors::vaultBlack, 6));

    std::unique_ptr<QWidget> hero(ThemedPieces::moneyHeistHeroFrame());
    QCOMPARE(hero->objectName(), QStringLiteral("money-heist-hero-frame"));
    // The frame must let mouse events through to whatever lies beneath it.
    QVERIFY(hero->testAttribute(Qt::WA_TransparentForMouseEvents));

    for (bool compact : {true, false}) {
        std::unique_ptr<QWidget> title(ThemedPieces::moneyHeistHeroTitle(
            QStringLiteral("A very long heist title that cannot possibly fit into two lines of a compact hero"), compact));
        QCOMPARE(title->accessibleName().left(6), QStringLiteral("A very"));
        // An unchecked cast: it relies on the hero title being a ThemedHeroTitle, and has to
        // change along with the type that the piece returns.
        auto *block = static_cast<ThemedHeroTitle *>(title.get());
        QCOMPARE(block->style().titleFont.pixelSize(), compact ? 31 : 49);
        // The height is asked for the same width the title then gets, so the text is laid out in
        // the space it wanted. At 280 wide both sizes need more than two lines, so the second must
        // end in an ellipsis.
        title->resize(280, title->heightForWidth(280));
        QCOMPARE(block->lines().size(), 2);
        QVERIFY(block->lines().last().endsWith(QChar(0x2026)));
    }

    auto *poster = new QWidget;
    std::unique_ptr<QWidget> frame(ThemedPieces::moneyHeistPosterFrame(180, poster));
    QCOMPARE(frame->objectName(), QStringLiteral("money-heist-poster-frame"));
    QCOMPARE(frame->width(), 180);
    QCOMPARE(poster->parentWidget(), frame.get());
    // The rounded corners belong to the frame: the poster leaves it without them.
    QCOMPARE(frame->findChildren<QWidget *>(QStringLiteral("rounded-corner-cover")).size(), 1);
    // Taking the poster out of the frame has to remove the corner cover from it. From here nothing
    // owns the poster, so the test deletes it itself.
    poster->setParent(nullptr);
    QVERIFY(poster->findChildren<QWidget *>(QStringLiteral("rounded-corner-cover")).isEmpty());
    delete poster;

    std::unique_ptr<QWidget> heading(ThemedPieces::moneyHeistSectionHeading(QStringLiteral("بازیگران")));
    QCOMPARE(heading->height(), 48);
}

// The .moc file included after this is needed because the Q_OBJECT class is defined in a source
// file; without it the class's meta-object code would not be linked in.
APP_TEST_MAIN(MoneyHeistExperienceTest)
#include "tst_money_heist_experience.moc"
