/*
 * Runs the vault-code game and the themed page it unlocks as one state machine: idle, cracking,
 * opening, themed, exiting, then idle again. The toggle, the keys and the vault overlay's
 * callbacks end in the same few methods, which check the phase first and ignore calls that do not
 * fit it. Phase changes go through setPhase(), which updates the scope's flags and has
 * syncLayers() match the overlays to the phase. Animations carry the timed steps, and their
 * finished handlers move the phase on; reduced motion jumps over them.
 */
#include "features/special_experience/money_heist/money_heist_experience.h"

#include "features/special_experience/experience_animation.h"
#include "features/special_experience/experience_assets.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/experience_timer.h"
#include "features/special_experience/money_heist/money_heist_chrome.h"
#include "features/special_experience/money_heist/money_heist_vault.h"
#include "features/special_experience/themed_skin_support.h"
#include "shared/controls.h"
#include "shared/icons.h"
#include "shared/key_dispatcher.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <utility>

using namespace MoneyHeistColors;

using namespace ExperienceAnimation;

namespace {

const ExperienceRegistration kRegistration(ExperienceKind::MoneyHeist, [](const QString &key, QWidget *child) -> ExperienceHost * {
    return new MoneyHeistExperience(key, child);
});

const QString kMaskPicture = QStringLiteral(":/assets/money_heist/velmo-mask.png");
const QString kChamberPicture = QStringLiteral(":/assets/money_heist/vault-chamber.png");

} // namespace

AppTheme moneyHeistTheme(const AppTheme &enclosing)
{
    AppTheme theme = enclosing;
    theme.primary = vaultRed;
    theme.onPrimary = Qt::white;
    theme.secondary = brass;
    theme.surface = darkSurface;
    theme.onSurface = boneWhite;
    theme.outline = withAlpha(steelGrey, 0.56);
    theme.background = vaultBlack;
    theme.canvas = darkSurface;
    theme.divider = withAlpha(vaultRed, 0.24);
    theme.icon = lightGold;
    theme.filled = AppTheme::ButtonStyle{vaultRed, vaultRed, Qt::white, withAlpha(vaultRed, 0.62), {8, 1}};
    theme.outlined = AppTheme::ButtonStyle{Qt::transparent, Qt::transparent, lightGold, withAlpha(steelGrey, 0.72), {8, 1}};
    theme.chip = {QColor::fromRgba(0xFF191716), withAlpha(vaultRed, 0.34), withAlpha(steelGrey, 0.40), {6, 1}};
    theme.bodyText = boneWhite;
    theme.displayText = boneWhite;

    // The detail page's warnings and accents are the alarm red; the vault red fills.
    DetailPageRoles &page = theme.detailPage;
    page.page = vaultBlack;
    page.header = {withAlpha(QColor::fromRgba(0xFF140E0D), 0.97), withAlpha(alarmRed, 0.58), lightGold, true, false};
    page.actions = {alarmRed, QColor::fromRgba(0xF21A1211), withAlpha(alarmRed, 0.66), 2, true};
    // The braces are evaluated before the assignment, so the tabs' own label setting is carried
    // over while the rest is replaced.
    page.tabs = {alarmRed, 50, 5, 0.22, QColor::fromRgba(0xE6181211), withAlpha(alarmRed, 0.48), withAlpha(alarmRed, 0.48),
                 std::nullopt, page.tabs.label, false, {}, {}};
    return theme;
}

MoneyHeistExperience::MoneyHeistExperience(const QString &key, QWidget *child, QWidget *parent)
    : ExperienceHost(experienceFrameValues(ExperienceKind::MoneyHeist), key, child, new MoneyHeistScope, parent)
{
    focusNode()->setProperty("debugLabel", QStringLiteral("Money Heist vault code"));
    m_open = controller(this, kOpenMs);
    // Only an opening that is still under way leads to the themed page; a finish arriving in
    // another phase is ignored.
    connect(m_open, &QAbstractAnimation::finished, this, [this] {
        if (m_phase == MoneyHeistPhase::opening)
            setPhase(MoneyHeistPhase::themed);
    });
    m_ambient = controller(this, kAmbientMs, -1);
    m_exitSweep = controller(this, kExitMs);
    connect(m_exitSweep, &QAbstractAnimation::finished, this, [this] {
        if (m_phase != MoneyHeistPhase::exiting)
            return;
        // The phase changes first and the sweep is rewound after, so the exit overlay is no longer
        // wanted when the scan line jumps back to the top.
        setPhase(MoneyHeistPhase::idle);
        stopAt(m_exitSweep, 0);
    });
    m_wrongTimer = new ExperienceTimer(this);
    m_wrongTimer->setSingleShot(true);
    m_wrongTimer->setInterval(std::chrono::milliseconds(kWrongRingMs));
    connect(m_wrongTimer, &ExperienceTimer::timeout, this, [this] {
        if (m_phase != MoneyHeistPhase::cracking)
            return;
        m_wrong.clear();
        syncCode();
    });
    m_keyHandler = appKeyDispatcher().addHandler(this, [this](const QKeyEvent &press) { return handleKey(press); });

    moneyHeistScope()->onToggle = [this] { toggle(); };
    precache();
    // The frame read the motion wish before this object was whole.
    m_reduceMotion = reduceMotion();
}

// The animations can outlive this destructor's body. Cutting their connections before stopping
// them keeps a late signal from calling a handler on an object that is half gone.
MoneyHeistExperience::~MoneyHeistExperience()
{
    delete m_rehearsal;
    appKeyDispatcher().removeHandler(m_keyHandler);
    m_wrongTimer->stop();
    for (QVariantAnimation *animation : {m_open, m_ambient, m_exitSweep}) {
        animation->disconnect(this);
        animation->stop();
    }
}

MoneyHeistScope *MoneyHeistExperience::moneyHeistScope() const
{
    return static_cast<MoneyHeistScope *>(scope());
}

void MoneyHeistExperience::precache()
{
    if (m_precached)
        return;
    m_precached = true;
    // Decoded ahead, so the overlay and the opening's restyle draw them at once.
    ExperienceAssets::hold(this, {kChamberPicture, kMaskPicture});
}

// Queues the first-time work in order: the look, the chrome, the exit button. The two layers wait
// in m_nextChrome and m_nextExitLayer until syncLayers() takes them. The factories here and there
// must build the same thing, since either may be the one that runs.
void MoneyHeistExperience::prepareThemedPage()
{
    QList<std::function<void()>> steps = lookRehearsal(themedRehearsalScope<MoneyHeistScope>(m_rehearsal), {}, child());
    steps.append(m_nextChrome.step(m_chrome, [this] { return new MoneyHeistPageChrome(m_ambient); }));
    steps.append(m_nextExitLayer.step(m_exitLayer, [this] { return new MoneyHeistExitButtonLayer([this] { exit(); }); }));
    runAhead(this, std::move(steps));
}

// While cracking or opening this cancels; while exiting it does nothing, because exit() turns the
// call away.
void MoneyHeistExperience::toggle()
{
    if (m_phase == MoneyHeistPhase::idle)
        start();
    else
        exit();
}

void MoneyHeistExperience::start()
{
    if (m_phase != MoneyHeistPhase::idle)
        return;
    m_wrongTimer->stop();
    // An opening cancelled by exit() leaves m_open stopped partway, and the new vault overlay is
    // given that animation, so it is rewound first.
    stopAt(m_open, 0);
    stopAt(m_exitSweep, 0);
    // Reset before the phase changes: setPhase() hands the code to the vault overlay through
    // syncCode().
    m_rings = {0, 0, 0};
    m_selected = 0;
    m_wrong.clear();
    setPhase(MoneyHeistPhase::cracking);
    focusNode()->setFocus(Qt::OtherFocusReason);
    // The themed page lands when the vault opens; what it needs for the first time is made now.
    prepareThemedPage();
    if (!m_reduceMotion)
        runCycle(m_ambient);
}

void MoneyHeistExperience::selectRing(int index)
{
    if (m_phase != MoneyHeistPhase::cracking || index == m_selected)
        return;
    m_selected = index;
    syncCode();
}

// Turning a ring also selects it and takes off its own wrong mark. With the timer stopped the
// other marks stay: if a failed try marks 0 and 2, turning 0 leaves 2 marked until it is turned or
// the vault is tried again.
void MoneyHeistExperience::adjustRing(int index, int delta)
{
    if (m_phase != MoneyHeistPhase::cracking || index < 0 || index > 2)
        return;
    m_wrongTimer->stop();
    m_selected = index;
    // Six positions, 0 to 5, wrapping both ways. The + 6 keeps the remainder from going negative:
    // from 0 by -1 gives 5 % 6 = 5, from 5 by +1 gives 12 % 6 = 0. This holds for a delta down to
    // -6.
    m_rings[index] = (m_rings[index] + delta + 6) % 6;
    m_wrong.removeAll(index);
    syncCode();
}

void MoneyHeistExperience::tryOpen()
{
    if (m_phase != MoneyHeistPhase::cracking)
        return;
    m_wrongTimer->stop();
    if (aligned()) {
        // Without motion there is no opening to wait for, and no finished signal would move the
        // phase on.
        if (m_reduceMotion) {
            setPhase(MoneyHeistPhase::themed);
            return;
        }
        setPhase(MoneyHeistPhase::opening);
        m_open->stop();
        m_open->start();
        return;
    }
    // Rebuilt whole from the plan: rings at 2, 4, 1 against a plan of 2, 5, 1 would mark only
    // index 1.
    m_wrong.clear();
    for (int i = 0; i < 3; ++i) {
        if (m_rings[i] != kPlan[i])
            m_wrong << i;
    }
    m_wrongTimer->start();
    syncCode();
}

// Only the themed page with motion on gets the closing sweep; cracking, opening and reduced motion
// go straight to idle.
void MoneyHeistExperience::exit()
{
    if (m_phase == MoneyHeistPhase::idle || m_phase == MoneyHeistPhase::exiting)
        return;
    m_wrongTimer->stop();
    m_open->stop();
    m_ambient->stop();
    if (m_phase != MoneyHeistPhase::themed || m_reduceMotion) {
        setPhase(MoneyHeistPhase::idle);
        return;
    }
    // Entering the phase grabs the still, which takes time; starting the sweep afterwards keeps
    // that out of its run.
    setPhase(MoneyHeistPhase::exiting);
    m_exitSweep->stop();
    m_exitSweep->start();
}

void MoneyHeistExperience::setPhase(MoneyHeistPhase phase)
{
    using P = MoneyHeistPhase;
    // Themed stays on through exiting, so the page keeps its look under the sweep; transitioning
    // covers the two phases that an animation ends.
    if (stepPhase<P, MoneyHeistScope>(m_phase, phase, moneyHeistScope(),
                                      {{&MoneyHeistScope::setActive, PhaseSet<P>::allBut(P::idle)},
                                       {&MoneyHeistScope::setThemed, {P::themed, P::exiting}},
                                       {&MoneyHeistScope::setTransitioning, {P::opening, P::exiting}}},
                                      [this] { syncLayers(); }))
        Q_EMIT phaseChanged(phase);
}

void MoneyHeistExperience::syncLayers()
{
    using P = MoneyHeistPhase;
    using Input = PhaseLayer<P>::Input;
    syncPhaseLayers<P>(m_phase, {
        {m_chrome, {P::themed, P::exiting}, Input::PassesThrough, [this] {
             // A chrome made ahead has missed any change of the motion wish, since
             // onReduceMotionChanged() reaches only m_chrome; it is told again here.
             MoneyHeistPageChrome *chrome = m_nextChrome.take([this] { return new MoneyHeistPageChrome(m_ambient); });
             chrome->setReduceMotion(m_reduceMotion);
             return chrome;
         }},
        {m_exitLayer, {P::themed, P::exiting}, Input::Takes, [this] {
             return m_nextExitLayer.take([this] { return new MoneyHeistExitButtonLayer([this] { exit(); }); });
         }},
        {m_vault, {P::cracking, P::opening}, Input::Takes, [this] {
             auto *vault = new MoneyHeistVaultOverlay(m_open, m_ambient,
                                                      {[this](int i) { selectRing(i); }, [this](int i, int d) { adjustRing(i, d); },
                                                       [this] { tryOpen(); }, [this] { exit(); }});
             vault->setReduceMotion(m_reduceMotion);
             return vault;
         }},
        {m_exitOverlay, {P::exiting}, Input::PassesThrough, [this] {
             // The page stands still under the sweep: it is shown as a still, not repainted every tick.
             // The skins the phase change rebuilt are laid out before the page is taken as a still.
             QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
             return new MoneyHeistExitOverlay(m_exitSweep, stage()->grab());
         }},
    });
    // One overlay serves both cracking and opening, so after a phase change it is told which of
    // the two it is in.
    if (m_vault)
        m_vault->setOpening(m_phase == P::opening);
    syncCode();
}

void MoneyHeistExperience::syncCode()
{
    if (m_vault)
        m_vault->setCode({m_rings, kPlan, m_selected, m_wrong});
    Q_EMIT codeChanged();
}

// Returns true when the press was used. Auto-repeat is refused, so holding an arrow turns a ring
// by one step only.
bool MoneyHeistExperience::handleKey(const QKeyEvent &press)
{
    // Escape is the frame's; the rest count only while the rings can turn. The keypad's Enter is
    // another key.
    if (press.isAutoRepeat() || m_phase != MoneyHeistPhase::cracking)
        return false;
    switch (press.key()) {
    case Qt::Key_Left:
        adjustRing(m_selected, -1);
        return true;
    case Qt::Key_Right:
        adjustRing(m_selected, +1);
        return true;
    case Qt::Key_Up:
        // Adding 2 is one step back without going negative: from ring 0, Up gives 2 % 3 = 2, and
        // from ring 2, Down gives 3 % 3 = 0.
        selectRing((m_selected + 2) % 3);
        return true;
    case Qt::Key_Down:
        selectRing((m_selected + 1) % 3);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Space:
        tryOpen();
        return true;
    default:
        return false;
    }
}

AppTheme MoneyHeistExperience::appliedTheme() const
{
    return moneyHeistTheme(AppTheme::plain());
}

// Must name the same phases as setThemed in setPhase(), or the theme and the scope's flag would
// disagree.
bool MoneyHeistExperience::isThemeApplied() const
{
    return m_phase == MoneyHeistPhase::themed || m_phase == MoneyHeistPhase::exiting;
}

void MoneyHeistExperience::onReduceMotionChanged(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    if (m_vault)
        m_vault->setReduceMotion(reduce);
    if (m_chrome)
        m_chrome->setReduceMotion(reduce);
    if (!reduce) {
        if (m_phase != MoneyHeistPhase::idle && m_ambient->state() != QAbstractAnimation::Running)
            runCycle(m_ambient);
        return;
    }
    m_ambient->stop();
    // A transition under way is brought to its end at once: an opening lands on the themed page,
    // an exit on idle with the sweep rewound for next time.
    if (m_phase == MoneyHeistPhase::opening) {
        stopAt(m_open, kOpenMs);
        setPhase(MoneyHeistPhase::themed);
    } else if (m_phase == MoneyHeistPhase::exiting) {
        stopAt(m_exitSweep, kExitMs);
        setPhase(MoneyHeistPhase::idle);
        stopAt(m_exitSweep, 0);
    }
}

// Any state but resumed pauses what is running. On return, the opening or the sweep goes on only
// in its own phase, so a vault still being cracked does not start to open.
void MoneyHeistExperience::onLifecycleChanged(AppLifecycleState state)
{
    if (state != AppLifecycleState::resumed) {
        pauseIfRunning(m_open);
        pauseIfRunning(m_ambient);
        pauseIfRunning(m_exitSweep);
        return;
    }
    if (m_reduceMotion)
        return;
    if (m_phase == MoneyHeistPhase::opening)
        continueForward(m_open);
    else if (m_phase == MoneyHeistPhase::exiting)
        continueForward(m_exitSweep);
    if (m_phase != MoneyHeistPhase::idle)
        runCycle(m_ambient);
}

MoneyHeistExperienceButton::MoneyHeistExperienceButton(QWidget *parent)
    : ExperienceToggleButton(QStringLiteral("money-heist-experience-button"), {56, 48}, 8, parent),
      m_mask(ExperienceAssets::picture(kMaskPicture))
{
    follow();
}

void MoneyHeistExperienceButton::paintEvent(QPaintEvent *)
{
    const MoneyHeistScope *scope = MoneyHeistScope::maybeOf(this);
    if (!scope)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle = QRectF(contentsRect()).adjusted(0.7, 0.7, -0.7, -0.7);
    const bool themed = scope->themed();
    painter.setOpacity(isEnabled() ? 1 : 0.5);
    painter.setBrush(themed ? vaultRed : QColor::fromRgba(0xED181313));
    painter.setPen(QPen(themed ? brass : alarmRed, 1.4));
    painter.drawEllipse(circle);
    if (isDown() || underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(lightGold, isDown() ? 0.16 : 0.08));
        painter.drawEllipse(circle);
    }
    paintFocusRing(painter, this, QRectF(contentsRect()), contentsRect().height() / 2.0);
    const QRectF inner(circle.center() - QPointF(15, 15), QSizeF(30, 30));
    if (themed) {
        paintIcon(painter, AppIcon::LockOpen, inner.adjusted(3, 3, -3, -3), Qt::white);
        return;
    }
    // Fitted on first use and again when the pixel ratio changes; without a picture the circle
    // stays empty.
    if (m_maskFitted.isNull() || m_maskFitted.devicePixelRatio() != devicePixelRatioF())
        m_maskFitted = fittedImage(m_mask, inner.size(), devicePixelRatioF());
    if (m_maskFitted.isNull())
        return;
    // Logical size, not pixels: at a ratio of 2, a 60 by 48 image counts as 30 by 24 and is
    // shifted by 15 and 12 to sit centred.
    const QSizeF fitted = m_maskFitted.deviceIndependentSize();
    painter.drawImage(inner.center() - QPointF(fitted.width() / 2, fitted.height() / 2), m_maskFitted);
}

MoneyHeistExperienceButton::Face MoneyHeistExperienceButton::face(const MoneyHeistScope &scope) const
{
    return {scope.themed() ? QStringLiteral("بستن گاوصندوق") : QStringLiteral("شروع عملیات"), {}, scope.transitioning()};
}
