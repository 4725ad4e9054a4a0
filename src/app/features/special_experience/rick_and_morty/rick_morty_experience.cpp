/*
 * Leads a page through idle, firing, choosing, entering, themed and exiting, with a separate
 * toggle button that shows where it stands. Each phase change goes through rebuild(), which hands
 * the world to the scope first and then steps the phase, its flags and its layers together. The
 * finished signals of the firing and transition animations drive the timed phases on; clicks and
 * keys drive the rest, and reduced motion skips the timed ones. m_world has to be set before
 * rebuild() is asked for entering or themed, because the layers of those phases are built from it.
 */
#include "features/special_experience/rick_and_morty/rick_morty_experience.h"

#include "features/special_experience/experience_animation.h"
#include "features/special_experience/experience_assets.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/rick_and_morty/rick_morty_artifacts.h"
#include "features/special_experience/rick_and_morty/rick_morty_chrome.h"
#include "features/special_experience/rick_and_morty/rick_morty_portal_selection.h"
#include "features/special_experience/rick_and_morty/rick_morty_world_events.h"
#include "platform/reduced_motion.h"
#include "shared/controls.h"
#include "shared/key_dispatcher.h"
#include "shared/paint_cache.h"
#include "shared/scroll_source.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QWindow>

#include <utility>
#include <QPainter>
#include <QPainterPath>

using namespace std::chrono_literals;

namespace {

// The detail page's top bar; the stage has no top inset of its own.
constexpr qreal kTopBar = 56;

// Registers the factory while static objects are initialised, so nothing has to call into this
// code to make the kind known. The factory passes no parent, so the new experience starts
// parentless.
const ExperienceRegistration kRegistration(ExperienceKind::RickAndMorty, [](const QString &key, QWidget *child) -> ExperienceHost * {
    return new RickAndMortyExperience(key, child);
});

} // namespace

using namespace ExperienceAnimation;

// The three animations are made before the surface and the layers that are handed pointers to
// them. The scope created here is a RickMortyScope, which is what rickMortyScope() counts on.
RickAndMortyExperience::RickAndMortyExperience(const QString &key, QWidget *child, QWidget *parent)
    : ExperienceHost(experienceFrameValues(ExperienceKind::RickAndMorty), key, child, new RickMortyScope, parent)
{
    focusNode()->setProperty("debugLabel", QStringLiteral("Rick and Morty portal selector"));
    m_artifacts = new RickMortyArtifactController(this);
    m_firing = controller(this, kFiringMs);
    connect(m_firing, &QAbstractAnimation::finished, this, &RickAndMortyExperience::handleFiringFinished);
    m_transition = controller(this, kTransitionMs);
    connect(m_transition, &QAbstractAnimation::finished, this, &RickAndMortyExperience::handleTransitionFinished);
    connect(m_transition, &QVariantAnimation::valueChanged, this, &RickAndMortyExperience::prepareWhileEntering);
    m_ambient = controller(this, kAmbientMs, -1);
    m_surface = new RickMortyLivePageSurface(child, m_firing, m_ambient);
    addLayer(m_surface, true);
    // The handler captures this, so its id is kept and the destructor takes it out of the
    // application-wide dispatcher.
    m_keyHandler = appKeyDispatcher().addHandler(this, [this](const QKeyEvent &press) { return handleKey(press); });

    RickMortyScope *scope = rickMortyScope();
    scope->setArtifacts(m_artifacts);
    scope->onToggle = [this] { toggle(); };
    precache();
    // A page without a scroll feed gives null; the scroll-driven parts then simply never run.
    if (ScrollOffsetFeed *feed = pageScroll())
        connect(feed, &ScrollOffsetFeed::offsetChanged, this, &RickAndMortyExperience::handlePageScroll);
    // The frame read the motion wish before this object was whole.
    m_reduceMotion = reduceMotion();
}

// The order matters: keys are cut off first, the chrome goes while the artifact controller is
// still whole, the animations fall silent, and the scope lets go of the controller before it is
// disposed.
RickAndMortyExperience::~RickAndMortyExperience()
{
    appKeyDispatcher().removeHandler(m_keyHandler);
    // Its going away gives the parts back, while the controller still listens.
    delete m_chrome;
    // ambientLayer(), badgeLayer() and worldEvent() go through this pointer, so from here on they
    // answer null instead of following a deleted object.
    m_chrome = nullptr;
    // Disconnected before being stopped, so no finished or valueChanged can start a phase change
    // in a half-destroyed experience.
    m_firing->disconnect(this);
    m_transition->disconnect(this);
    m_firing->stop();
    m_transition->stop();
    m_ambient->stop();
    {
        // The page below is being destroyed with this experience, maybe inside a window that is
        // going too: no one restyles for the controller's leaving.
        const QSignalBlocker quiet(rickMortyScope());
        rickMortyScope()->setArtifacts(nullptr);
    }
    m_artifacts->dispose();
}

// The cast is unchecked; it holds because the constructor gives the base a RickMortyScope.
RickMortyScope *RickAndMortyExperience::rickMortyScope() const
{
    return static_cast<RickMortyScope *>(scope());
}

void RickAndMortyExperience::precache()
{
    // Later calls cost nothing: the five pictures are asked for once per experience.
    if (m_precached)
        return;
    m_precached = true;
    // Decoded ahead, so the firing, the transit and the world's restyle draw them at once; a picture
    // that fails to decode is simply left out later.
    QStringList pictures{rickMortyWorldData(RickMortyWorld::Froopyland).asset, rickMortyWorldData(RickMortyWorld::Microverse).asset};
    for (const char *name : {"portal-gun.png", "froopy-hand-purple.png", "froopy-hand-coral.png"})
        pictures << QStringLiteral(":/assets/rick_and_morty/") + QLatin1String(name);
    ExperienceAssets::hold(this, pictures);
}

void RickAndMortyExperience::toggle()
{
    if (m_phase == RickMortyPhase::idle)
        openPortals();
    else
        exit();
}

// Starts a visit, from idle only. With reduced motion the firing is skipped and the choice is open
// at once, with the firing animation set to its end because the selection overlay draws from it.
void RickAndMortyExperience::openPortals()
{
    if (m_phase != RickMortyPhase::idle)
        return;
    focusNode()->setFocus(Qt::OtherFocusReason);
    // No signal is needed: idle is either the initial state or reached through resetExperience(),
    // and both leave the selection at 0.
    m_selectedPortal = 0;
    m_world.reset();
    if (m_reduceMotion) {
        stopAt(m_firing, kFiringMs);
        rebuild(RickMortyPhase::choosing);
        return;
    }
    rebuild(RickMortyPhase::firing);
    runAmbient();
    // start() rewinds only from the stopped state and does nothing while running, so stopping
    // first guarantees a run from the beginning.
    m_firing->stop();
    m_firing->start();
}

// Counts only while choosing, so a second click or key press during the transit cannot swap the
// world under it.
void RickAndMortyExperience::chooseWorld(RickMortyWorld world)
{
    if (m_phase != RickMortyPhase::choosing)
        return;
    m_artifacts->reset();
    // Set before rebuild(), which passes it to the scope and whose layer factories dereference it.
    m_world = world;
    if (m_reduceMotion) {
        rebuild(RickMortyPhase::themed);
        return;
    }
    rebuild(RickMortyPhase::entering);
    // Each entry prepares its own ring, since the world may differ from the last one.
    m_exitRingPrepared = false;
    m_transition->stop();
    m_transition->start();
}

// Ignores an index outside 0 and 1 as well as the one already selected, so the signal means a real
// change. The phase stays the same, so the layers are synced directly instead of through
// rebuild().
void RickAndMortyExperience::selectPortal(int index)
{
    if (m_phase != RickMortyPhase::choosing || index == m_selectedPortal || index < 0 || index > 1)
        return;
    m_selectedPortal = index;
    syncLayers();
    Q_EMIT selectedPortalChanged(index);
}

// Before the world is themed there is nothing to close, so firing, choosing and entering drop
// straight to idle. Themed plays the closing transition first, and handleTransitionFinished() does
// the reset at its end. A repeated call while exiting is ignored and does not restart the closing.
void RickAndMortyExperience::exit()
{
    switch (m_phase) {
    case RickMortyPhase::idle:
    case RickMortyPhase::exiting:
        return;
    case RickMortyPhase::firing:
    case RickMortyPhase::choosing:
    case RickMortyPhase::entering:
        resetExperience();
        return;
    case RickMortyPhase::themed:
        m_ambient->stop();
        if (m_reduceMotion) {
            resetExperience();
            return;
        }
        rebuild(RickMortyPhase::exiting);
        m_transition->stop();
        m_transition->start();
        return;
    }
}

// The one way back to idle. World and selection are cleared before rebuild(), so the scope has no
// world left when the phase steps. A listener to selectedPortalChanged still sees the old phase,
// as phaseChanged comes later.
void RickAndMortyExperience::resetExperience()
{
    m_artifacts->reset();
    stopAt(m_firing, 0);
    stopAt(m_transition, 0);
    stopAt(m_ambient, 0);
    m_world.reset();
    const bool reselect = m_selectedPortal != 0;
    m_selectedPortal = 0;
    // Announced only when the highlight really moved: leaving with portal 1 selected emits 0,
    // leaving with portal 0 selected emits nothing.
    if (reselect)
        Q_EMIT selectedPortalChanged(0);
    rebuild(RickMortyPhase::idle);
}

// The scope's flags follow from the phase sets: themed gives active and themed without busy,
// exiting gives all three, and idle gives none. phaseChanged goes out only when stepPhase reports
// a step, after the call that also syncs the layers.
void RickAndMortyExperience::rebuild(RickMortyPhase phase)
{
    using P = RickMortyPhase;
    RickMortyScope *scope = rickMortyScope();
    scope->setWorld(m_world);
    if (stepPhase<P, RickMortyScope>(m_phase, phase, scope,
                                     {{&RickMortyScope::setActive, PhaseSet<P>::allBut(P::idle)},
                                      {&RickMortyScope::setThemed, {P::themed, P::exiting}},
                                      {&RickMortyScope::setBusy, {P::firing, P::entering, P::exiting}}},
                                     [this] { syncLayers(); }))
        Q_EMIT phaseChanged(phase);
}

RickMortyAmbientLayer *RickAndMortyExperience::ambientLayer() const
{
    return m_chrome ? m_chrome->motes() : nullptr;
}

RickMortyBadgeLayer *RickAndMortyExperience::badgeLayer() const
{
    return m_chrome ? m_chrome->badgeLayer() : nullptr;
}

RickMortyWorldEvent *RickAndMortyExperience::worldEvent() const
{
    return m_chrome ? m_chrome->event() : nullptr;
}

// Brings the surface, the layers and the pointer in line with m_phase and m_world. It also runs
// when only the highlighted portal changed, so it must stay fit to be called repeatedly within one
// phase.
void RickAndMortyExperience::syncLayers()
{
    using P = RickMortyPhase;
    using Input = PhaseLayer<P>::Input;
    const bool selecting = m_phase == P::firing || m_phase == P::choosing;
    const bool themed = m_world && (m_phase == P::themed || m_phase == P::exiting);
    m_surface->setTilting(selecting);
    m_surface->setThemed(themed ? m_world : std::nullopt);
    // The transit reveals the world over the page: its wash is ready when the page takes it.
    if (m_phase == P::entering && m_world)
        m_surface->prepareWash(*m_world);
    // Guards the factories that dereference m_world; the selection overlay needs no world and goes
    // without it.
    const auto worldChosen = [this] { return m_world.has_value(); };
    syncPhaseLayers<P>(m_phase, {
        // Not a widget: it goes at once, so nothing its event still had due happens after the world is gone.
        {m_chrome, {P::themed, P::exiting}, Input::Takes,
         [this] { return new RickMortyPageChrome(*m_world, m_ambient, m_artifacts, [this] { exit(); }, this); }, worldChosen},
        {m_selection, {P::firing, P::choosing}, Input::Takes, [this] {
             // Input goes to the selection's scrim above the leaning page.
             auto *selection = new RickPortalSelectionOverlay(m_firing, m_ambient);
             // The surface lays its still on the window's ground; the overlay draws it on the same.
             selection->setBackdrop(m_surface->still(), m_surface->palette().window().color());
             selection->onSelect = [this](int index) { selectPortal(index); };
             selection->onChoose = [this](RickMortyWorld world) { chooseWorld(world); };
             selection->onCancel = [this] { exit(); };
             return selection;
         }},
        {m_transit, {P::entering}, Input::Takes, [this] { return new RickMortyTransitOverlay(*m_world, m_transition); }, worldChosen},
        {m_exitOverlay, {P::exiting}, Input::Takes, [this] { return new RickMortyExitOverlay(*m_world, m_transition); }, worldChosen},
    });
    // Done on every sync, so an overlay kept from firing into choosing learns of the new phase and
    // of a moved highlight.
    if (m_selection) {
        m_selection->setChoosing(m_phase == P::choosing);
        m_selection->setSelectedIndex(m_selectedPortal);
    }
    // The cable stands in for the pointer over the stage; the frame hands the pointer over while the
    // page is the one shown.
    setPointerWanted(microverseActive());
    // Outside the Microverse the pointer handlers return early, so a blank cursor they had set
    // would stay unless it were cleared here.
    if (!microverseActive())
        setStageCursor(std::nullopt);
}

// An empty m_world compares unequal to Microverse, so no separate check is needed. Exiting counts
// too, because the page keeps its world until the closing ends.
bool RickAndMortyExperience::microverseActive() const
{
    return m_world == RickMortyWorld::Microverse && (m_phase == RickMortyPhase::themed || m_phase == RickMortyPhase::exiting);
}

// The top right part of the stage, at most 430 wide. On a stage of 1000 by 800 it spans x 570 to
// 1000 and y 48 to 206; on one 400 wide the left edge is held at 0.
QRectF RickAndMortyExperience::badgeRect() const
{
    const qreal w = stage()->width(), h = stage()->height();
    return QRectF(QPointF(std::max<qreal>(0, w - 430), std::max<qreal>(0, kTopBar - 8)), QPointF(w, std::min(h, kTopBar + 150)));
}

void RickAndMortyExperience::handlePointerPosition(QPointF local)
{
    if (!microverseActive())
        return;
    m_artifacts->updateCableTip(local);
    const RickMortyBadgeLayer *badge = badgeLayer();
    // The badge's geometry is relative to its layer, so the stage point is mapped into that layer
    // before the test.
    const bool overBadge = badge && badge->badge()->geometry().contains(badge->mapFrom(stage(), local.toPoint()));
    setStageCursor(overBadge ? Qt::ArrowCursor : Qt::BlankCursor);
}

void RickAndMortyExperience::handlePointerExit()
{
    if (!microverseActive())
        return;
    m_artifacts->updateCableTip(std::nullopt);
    setStageCursor(std::nullopt);
}

// A press inside badgeRect() shocks nothing, which keeps the exit button usable. Elsewhere the
// cable tip moves to the pressed point before the shock is sent from there.
void RickAndMortyExperience::handlePointerDown(QPointF global, QPointF local)
{
    if (!microverseActive() || badgeRect().contains(local))
        return;
    m_artifacts->updateCableTip(local);
    m_artifacts->shockAt(global, local, stage()->window(), stage()->size());
}

bool RickAndMortyExperience::routePointer(QEvent::Type type, QPointF global, QPointF local)
{
    if (type == QEvent::MouseMove) {
        handlePointerPosition(local);
        return false;
    }
    // A dead control swallows its clicks, press and release alike; the click that kills it still lands.
    if (type == QEvent::MouseButtonPress) {
        // Asked before handlePointerDown(), whose shock may kill the control. A press on a live
        // control stores false, so its release passes too and the click lands; the next press
        // there stores true and both are swallowed.
        m_pressBlocked = m_artifacts->blocksPointerAt(local);
        handlePointerDown(global, local);
        return m_pressBlocked;
    }
    // Answers for the press, not for the place of the release, so a control never sees half a
    // click when the pointer moved in between. The flag is cleared for the next press.
    if (type == QEvent::MouseButtonRelease)
        return std::exchange(m_pressBlocked, false);
    return m_artifacts->blocksPointerAt(local);
}

// Matters only while the page wears a world. In the Microverse burns are measured again; in the
// other world the scroll only counts once it reaches the controller's threshold.
void RickAndMortyExperience::handlePageScroll(double offset)
{
    if (!m_world || (m_phase != RickMortyPhase::themed && m_phase != RickMortyPhase::exiting))
        return;
    // The badge stands still while the page moves beneath it.
    if (RickMortyBadgeLayer *badge = badgeLayer())
        badge->badge()->backdropMoved();
    if (*m_world == RickMortyWorld::Microverse)
        scheduleBurnPositionRefresh();
    else if (offset >= RickMortyArtifactController::kScrolledDownAt)
        m_artifacts->markScrolledDown();
}

// The flag folds a burst into one: three scroll signals before the event loop turns queue a single
// measuring. The phase is checked again when it runs, since the user may have left by then.
void RickAndMortyExperience::scheduleBurnPositionRefresh()
{
    if (m_burnRefreshScheduled)
        return;
    m_burnRefreshScheduled = true;
    // After the frame has laid the page out again; one measuring per frame however much it scrolled.
    QTimer::singleShot(0, this, [this] {
        m_burnRefreshScheduled = false;
        if (microverseActive())
            m_artifacts->refreshControlBurnPositions();
    });
}

// A paused run resumes where it stood, a stopped one starts over, and a running one is left alone,
// so callers need not know its state.
void RickAndMortyExperience::runAmbient()
{
    if (m_ambient->state() == QAbstractAnimation::Paused)
        m_ambient->resume();
    else if (m_ambient->state() == QAbstractAnimation::Stopped)
        m_ambient->start();
}

// Called for each value of the transition, in either direction of travel through the worlds, so it
// filters by phase. With values 0.20, 0.26 and 0.31 the ring is prepared at 0.26 and the flag
// stops the third.
void RickAndMortyExperience::prepareWhileEntering(const QVariant &value)
{
    // The frame that ends the transit restyles the page and lays the world's chrome over it; the
    // closing portal's ring is drawn a quarter of the way in, where a frame has time to spare.
    if (m_phase != RickMortyPhase::entering || !m_world || m_exitRingPrepared || value.toDouble() < 0.25)
        return;
    m_exitRingPrepared = true;
    prepareRickMortyExitRing(*m_world, devicePixelRatioF());
}

void RickAndMortyExperience::handleFiringFinished()
{
    if (m_phase == RickMortyPhase::firing)
        rebuild(RickMortyPhase::choosing);
}

// Both ways through the portal share this animation, so the phase tells which one ended. After
// entering it is put back to 0 and the ambient motion takes over; after exiting everything is
// reset.
void RickAndMortyExperience::handleTransitionFinished()
{
    if (m_phase == RickMortyPhase::entering && m_world) {
        rebuild(RickMortyPhase::themed);
        stopAt(m_transition, 0);
        if (!m_reduceMotion)
            runAmbient();
    } else if (m_phase == RickMortyPhase::exiting) {
        resetExperience();
    }
}

bool RickAndMortyExperience::handleKey(const QKeyEvent &press)
{
    // Escape is the frame's; the rest count only while choosing. The keypad's Enter is another key.
    if (press.isAutoRepeat() || m_phase != RickMortyPhase::choosing)
        return false;
    // Returning true claims the key. The arrows change the selection without selectPortal(), so
    // they sync the layers and emit the signal themselves.
    switch (press.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        // With two portals either arrow moves to the other one.
        m_selectedPortal = 1 - m_selectedPortal;
        syncLayers();
        Q_EMIT selectedPortalChanged(m_selectedPortal);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Space:
        chooseWorld(rickMortyWorldAt(m_selectedPortal));
        return true;
    default:
        return false;
    }
}

// Derived afresh from the plain theme each time, so one world's colours never build on another's.
AppTheme RickAndMortyExperience::appliedTheme() const
{
    return m_world ? rickMortyTheme(AppTheme::plain(), *m_world) : AppTheme::plain();
}

// Narrower than having a world: while entering, appliedTheme() already gives the world's theme,
// but it is not yet in force.
bool RickAndMortyExperience::isThemeApplied() const
{
    return m_world && (m_phase == RickMortyPhase::themed || m_phase == RickMortyPhase::exiting);
}

// A wish for less motion arriving mid-animation jumps to where that animation was heading: firing
// to choosing, entering to themed, exiting to idle. The other phases wait on no timed step, so
// stopping the ambient run is enough.
void RickAndMortyExperience::onReduceMotionChanged(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    // Lifting the wish restarts nothing.
    if (!reduce)
        return;
    m_ambient->stop();
    switch (m_phase) {
    case RickMortyPhase::firing:
        stopAt(m_firing, kFiringMs);
        rebuild(RickMortyPhase::choosing);
        break;
    case RickMortyPhase::entering:
        if (m_world) {
            stopAt(m_transition, 0);
            rebuild(RickMortyPhase::themed);
        }
        break;
    case RickMortyPhase::exiting:
        resetExperience();
        break;
    default:
        break;
    }
}

// Any state but resumed pauses whatever runs. On return the phase picks which animation goes on;
// with reduced motion none does.
void RickAndMortyExperience::onLifecycleChanged(AppLifecycleState state)
{
    if (state != AppLifecycleState::resumed) {
        pauseIfRunning(m_firing);
        pauseIfRunning(m_transition);
        pauseIfRunning(m_ambient);
        return;
    }
    if (m_reduceMotion)
        return;
    switch (m_phase) {
    case RickMortyPhase::firing:
        continueForward(m_firing);
        break;
    case RickMortyPhase::entering:
    case RickMortyPhase::exiting:
        continueForward(m_transition);
        break;
    case RickMortyPhase::choosing:
    case RickMortyPhase::themed:
        runAmbient();
        break;
    case RickMortyPhase::idle:
        break;
    }
}

// Both border colours start as the same lime, so a first refresh without a world finds nothing to
// blend.
RickAndMortyExperienceButton::RickAndMortyExperienceButton(QWidget *parent)
    : ExperienceToggleButton(QStringLiteral("rick-morty-experience-button"), {58, 50}, 8, parent),
      m_blend(new QVariantAnimation(this)), m_borderFrom(RickMortyColors::portalLime), m_borderTo(RickMortyColors::portalLime)
{
    m_blend->setStartValue(0.0);
    m_blend->setEndValue(1.0);
    m_blend->setDuration(kBlendMs);
    connect(m_blend, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    follow();
}

void RickAndMortyExperienceButton::paintEvent(QPaintEvent *)
{
    const RickMortyScope *scope = RickMortyScope::maybeOf(this);
    if (!scope)
        return;
    QPainter painter(this);
    // The glow's blur is costly and the row repaints with every scrolled frame: kept per look.
    const bool themed = scope->themed();
    // Packs the look into one number: themed with world value 1, left to right, gives 1 | 6 = 7,
    // and right to left adds 16 for 23. Anything else paintLook() comes to depend on needs its own
    // bits here, or an outdated picture would be drawn.
    const quint64 look = (themed ? 1 : 0) | (scope->world() ? 2 + 4 * int(*scope->world()) : 0) | (isRightToLeft() ? 16 : 0);
    m_look.draw(painter, this, look, [this, scope](QPainter &p) { paintLook(p, *scope); });
    // The border alone moves while the decoration blends: drawn over the kept picture.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // The ellipse is inset by 0.8, half the pen's width, so the stroke's outer edge meets the
    // contents rectangle instead of being clipped: 50 wide gives an ellipse of 48.4 plus 0.8 on
    // each side.
    painter.setPen(QPen(borderColor(), 1.6));
    painter.drawEllipse(QRectF(contentsRect()).adjusted(0.8, 0.8, -0.8, -0.8));
    paintFocusRing(painter, this, QRectF(contentsRect()), contentsRect().height() / 2.0);
}

QColor RickAndMortyExperienceButton::borderColor() const
{
    if (m_blend->state() != QAbstractAnimation::Running)
        return m_borderTo;
    return mixColors(m_borderFrom, m_borderTo, m_blend->currentValue().toDouble());
}

// Draws what is kept between repaints: shadow, disc, then icon or gun. The moving border must stay
// out of it, as its colour is not part of the look's number.
void RickAndMortyExperienceButton::paintLook(QPainter &painter, const RickMortyScope &scope) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle = QRectF(contentsRect()).adjusted(0.8, 0.8, -0.8, -0.8);
    QPainterPath shape;
    shape.addEllipse(circle);
    ExperienceKit::paintBoxShadow(painter, shape, {RickMortyColors::withAlpha(RickMortyColors::portalLime, 0.28), {}, 18, 1});
    const bool themed = scope.themed();
    painter.setBrush(RickMortyColors::withAlpha(QColor::fromRgba(0xFF07110D), 0.94));
    painter.setPen(Qt::NoPen);
    painter.drawPath(shape);
    // From contents 50 wide the disc is 48.4 and this square 32.4.
    const QRectF inner = circle.adjusted(8, 8, -8, -8);
    if (themed) {
        paintIcon(painter, AppIcon::CloseFullscreenRounded, inner, RickMortyColors::portalLimeLight);
        return;
    }
    const QImage gun = ExperienceAssets::picture(QStringLiteral(":/assets/rick_and_morty/portal-gun.png"));
    // Without the picture the plain disc remains, and the border is still drawn over it.
    if (gun.isNull())
        return;
    // Fits the gun without distortion and centres it: a picture of 200 by 100 becomes 32.4 by
    // 16.2.
    QSizeF fitted = QSizeF(gun.size()).scaled(inner.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(inner.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), gun);
}

// The text offers closing for as long as the scope is themed, which includes the exit animation;
// busy is reported during firing, entering and exiting.
RickAndMortyExperienceButton::Face RickAndMortyExperienceButton::face(const RickMortyScope &scope) const
{
    return {scope.themed() ? QStringLiteral("بستن پورتال\u200Cها") : QStringLiteral("باز کردن دو جهان"), {}, scope.busy()};
}

// Aims the border at the world's accent while themed and at lime otherwise, including when there
// is no scope. An unchanged target returns early, so a blend under way is not restarted by
// unrelated refreshes.
void RickAndMortyExperienceButton::refreshed(const RickMortyScope *scope)
{
    const QColor border = scope && scope->themed() && scope->world() ? rickMortyWorldData(*scope->world()).accent
                                                                      : RickMortyColors::portalLime;
    if (border == m_borderTo)
        return;
    // Read before the target changes and before the blend stops, because borderColor() gives the
    // mixed colour only while running. A blend turned round halfway thus continues from the colour
    // on screen without a jump.
    m_borderFrom = borderColor();
    m_borderTo = border;
    m_blend->stop();
    // Reduced motion takes the new border at once.
    if (!reducedMotion().prefersReducedMotion() && isVisible())
        m_blend->start();
}
