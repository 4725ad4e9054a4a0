/*
 * Runs the experience as a cycle of phases: idle, aligning, transiting, themed, exiting and idle
 * again. The button, the keys and the overlay's callbacks lead to the same few methods, which
 * check the phase before they act. Changes go through setPhase(), which updates the scope's flags,
 * syncs the layers and announces the phase. The transit and exit animations move the phase on when
 * they finish, while the ambient one is shared by the overlay and the chrome. Reduced motion skips
 * the transiting and exiting phases. The themed look is rehearsed during aligning, so its cost
 * does not fall on the end of the transit.
 */
#include "features/special_experience/interstellar/interstellar_experience.h"

#include "features/special_experience/experience_animation.h"
#include "features/special_experience/experience_assets.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/interstellar/interstellar_alignment.h"
#include "features/special_experience/interstellar/interstellar_chrome.h"
#include "features/special_experience/interstellar/interstellar_painters.h"
#include "features/special_experience/interstellar/interstellar_skins.h"
#include "features/special_experience/themed_skin_support.h"
#include "shared/controls.h"
#include "shared/key_dispatcher.h"
#include "shared/layout.h"

#include <QKeyEvent>
#include <QPainter>

#include <utility>

using Interstellar::color;

namespace {

// Where the tabs stand, in `in`'s coordinates: their bar and the headings of the tab's body, the
// controls and titles the robot's corner must never hide.
QList<QRect> tabsHead(const QWidget *tabs, const QWidget *in)
{
    // A missing or hidden tabs widget gives an empty list, which leaves the robot's corner clear.
    QList<QRect> boxes;
    if (!tabs || !tabs->isVisible())
        return boxes;
    // Goes through global coordinates, because the tabs need not be an ancestor or descendant of
    // `in`.
    const auto place = [in](const QWidget *widget) { return QRect(in->mapFromGlobal(widget->mapToGlobal(QPoint())), widget->size()); };
    if (const auto *bar = tabs->findChild<const QWidget *>(QStringLiteral("detail-tabs-bar")))
        boxes.append(place(bar));
    // The search goes through the whole subtree, so hidden headings turn up as well and must be
    // left out.
    for (const SectionHeader *heading : tabs->findChildren<const SectionHeader *>()) {
        if (heading->isVisible())
            boxes.append(place(heading));
    }
    return boxes;
}

// A constant at namespace scope, constructed as the program starts; it hands over the factory for
// this kind, so nothing else here has to name it.
const ExperienceRegistration kRegistration(ExperienceKind::Interstellar, [](const QString &key, QWidget *child) -> ExperienceHost * {
    return new InterstellarExperience(key, child);
});

} // namespace

using namespace ExperienceAnimation;

// The scope given to the base must be an InterstellarScope, since interstellarScope() casts to
// that type without a check.
InterstellarExperience::InterstellarExperience(const QString &key, QWidget *child, QWidget *parent)
    : ExperienceHost(experienceFrameValues(ExperienceKind::Interstellar), key, child, new InterstellarScope, parent)
{
    focusNode()->setProperty("debugLabel", QStringLiteral("Interstellar orbital alignment"));
    m_transit = controller(this, kTransitMs);
    connect(m_transit, &QAbstractAnimation::finished, this, &InterstellarExperience::handleTransitFinished);
    m_ambient = controller(this, kAmbientMs, -1);
    m_exit = controller(this, kExitMs);
    connect(m_exit, &QAbstractAnimation::finished, this, &InterstellarExperience::handleExitFinished);
    // The returned handle is kept because the destructor needs it to remove the handler.
    m_keyHandler = appKeyDispatcher().addHandler(this, [this](const QKeyEvent &press) { return handleKey(press); });
    interstellarScope()->onToggle = [this] { toggle(); };
    precache();
}

InterstellarExperience::~InterstellarExperience()
{
    delete m_rehearsal;
    appKeyDispatcher().removeHandler(m_keyHandler);
    // The QObject base, with the children it still owns, is torn down after this class's part is
    // gone. The animations are therefore cut off from this object first and stopped after, so
    // their signals cannot reach its handlers during destruction.
    for (QVariantAnimation *animation : {m_transit, m_ambient, m_exit}) {
        animation->disconnect(this);
        animation->stop();
    }
}

InterstellarScope *InterstellarExperience::interstellarScope() const
{
    return static_cast<InterstellarScope *>(scope());
}

void InterstellarExperience::precache()
{
    if (m_precached)
        return;
    m_precached = true;
    // Decoded ahead, so the transit's restyle draws them at once; one that fails is left out later.
    ExperienceAssets::hold(this, {QLatin1String(Interstellar::kGargantua), QLatin1String(Interstellar::kEnduranceRing),
                                    QLatin1String(Interstellar::kMissionRobot)});
}

// Gathers small steps that make the themed page's costly pieces ahead of time and gives them to
// runAhead(). Sizes and radii are read from the live page now, while the painting happens when a
// step runs.
void InterstellarExperience::prepareThemedPage()
{
    auto *themed = themedRehearsalScope<InterstellarScope>(m_rehearsal);
    QList<std::function<void()>> steps = lookRehearsal(themed, child() ? child()->size() : QSize(), child());
    // The hero's frame and the page's glass panels keep their pictures by size: painted now at the
    // sizes this page shows them, the themed page lands with them made.
    const auto paintAt = [content = QPointer<QWidget>(themed->content())](QWidget *piece, QSize size) {
        if (!content || size.isEmpty()) {
            delete piece;
            return;
        }
        // Parented under the themed content, so the piece is painted as a descendant of the themed
        // scope and not of the live page.
        piece->setParent(content);
        piece->resize(size);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        piece->render(&image);
        delete piece;
    };
    if (const QWidget *scrim = child() ? child()->findChild<const QWidget *>(QStringLiteral("detail-scrim")) : nullptr) {
        const QSize hero = scrim->parentWidget()->size();
        steps.append([paintAt, hero] { paintAt(new InterstellarHeroFrame, hero); });
    }
    // A themed glass panel rounds its corners by at most 14.
    QList<std::pair<QSize, qreal>> panels;
    for (const GlassPanel *panel : child() ? child()->findChildren<const GlassPanel *>() : QList<const GlassPanel *>()) {
        // Pairs are compared after the cap: two panels of one size with radii 20 and 16 both
        // become 14 and need one painting, while a radius of 8 stays 8.
        const std::pair<QSize, qreal> shown{panel->size(), std::min<qreal>(panel->effectiveRadius(), 14)};
        if (!panels.contains(shown))
            panels.append(shown);
    }
    for (const auto &[size, radius] : std::as_const(panels))
        steps.append([paintAt, size, radius] { paintAt(new InterstellarGlassPanel(nullptr, radius), size); });
    // These factories match the ones in syncLayers(), which takes its layers from the same two
    // holders. A change to how a layer is made belongs in both places.
    steps.append(m_nextChrome.step(m_chrome, [this] { return makeChrome(); }));
    steps.append(m_nextExitButtonLayer.step(m_exitButtonLayer, [this] { return new InterstellarExitButtonLayer([this] { exit(); }); }));
    runAhead(this, std::move(steps));
}

InterstellarPageChrome *InterstellarExperience::makeChrome()
{
    auto *chrome = new InterstellarPageChrome(m_ambient);
    QWidget *tabs = child() ? child()->findChild<QWidget *>(QStringLiteral("detail-tabs")) : nullptr;
    // The callback is stored in the chrome it points to, so the plain pointer is good for as long
    // as the chrome can call it. The tabs may go earlier, hence the guarded pointer, and
    // tabsHead() then answers with no boxes.
    chrome->keepRobotClearOf(tabs, [chrome, tabs = QPointer<QWidget>(tabs)] { return tabsHead(tabs, chrome); });
    return chrome;
}

AppTheme InterstellarExperience::interstellarTheme(const AppTheme &base)
{
    const QColor amber = color(0xFFD9A35F), steel = color(0xFF74879A), lightAmber = color(0xFFFFD79B);
    const QColor offWhite = color(0xFFF1EEE7);
    // Starts as a copy, so whatever is not set below keeps the base theme's value.
    AppTheme theme = base;
    theme.primary = amber;
    theme.onPrimary = color(0xFF171109);
    theme.secondary = steel;
    theme.surface = color(0xFF09131F);
    theme.onSurface = offWhite;
    theme.outline = Theme::withAlpha(steel, 0.52);
    theme.background = color(0xFF03070C);
    theme.canvas = color(0xFF09131F);
    theme.divider = Theme::withAlpha(steel, 0.24);
    theme.icon = lightAmber;
    theme.filled = AppTheme::ButtonStyle{amber, amber, color(0xFF171109), Theme::withAlpha(amber, 0.48), {10, 1}};
    theme.outlined = AppTheme::ButtonStyle{Qt::transparent, Qt::transparent, lightAmber, Theme::withAlpha(steel, 0.68), {10, 1}};
    theme.chip = {color(0xFF101B27), Theme::withAlpha(amber, 0.24), Theme::withAlpha(steel, 0.44), {8, 1}};
    theme.bodyText = offWhite;
    theme.displayText = offWhite;

    const QColor space = color(0xFF03070C);
    DetailPageRoles &page = theme.detailPage;
    page.page = page.scrim = space;
    page.header = {Theme::withAlpha(color(0xFF07111B), 0.96), Theme::withAlpha(amber, 0.48), lightAmber, true, false};
    page.actions = {amber, color(0xEE09131D), Theme::withAlpha(steel, 0.72), 2, true};
    page.chips.genre = DetailPageRoles::Chips::Genre{color(0xE6111D28), Theme::withAlpha(steel, 0.62), 8};
    DetailPageRoles::InfoCard &card = page.infoCard;
    card.radius = 12;
    card.border = Theme::withAlpha(steel, 0.52);
    card.borderWidth = 1.8;
    card.fill = ExperienceKit::evenStops({color(0xFF142231), color(0xFF07111A), color(0xFF0D1823)});
    card.from = {1, 0}, card.to = {0, 1};
    card.stripFill = color(0xFF0B1722);
    card.stripBorder = Theme::withAlpha(amber, 0.48);
    card.stripRadius = 7;
    card.glowInner = Theme::withAlpha(amber, 0.07);
    card.glowMiddle = Theme::withAlpha(steel, 0.055);
    card.divider = Theme::withAlpha(steel, 0.25);
    card.iconColors = {{0xFFD9A35F, 0xFF24384A}};
    // The label role is carried over from the base. The right side is built in full before the
    // assignment, so page.tabs.label still reads the old value.
    page.tabs = {amber, 48, 8, 0.22, color(0xD90A151F), Theme::withAlpha(steel, 0.46), Theme::withAlpha(steel, 0.46),
                 std::nullopt, page.tabs.label, false, {}, {}};
    return theme;
}

bool InterstellarExperience::isThemeApplied() const
{
    // Exiting still counts, because the theme stays on under the dimming pulse and goes when the
    // phase turns idle.
    return m_phase == InterstellarPhase::themed || m_phase == InterstellarPhase::exiting;
}

// Outside idle a toggle means leaving, also in the middle of the puzzle or the transit; exit()
// ignores it once the way out has begun.
void InterstellarExperience::toggle()
{
    if (m_phase == InterstellarPhase::idle)
        startAlignment();
    else
        exit();
}

void InterstellarExperience::startAlignment()
{
    if (m_phase != InterstellarPhase::idle)
        return;
    // An earlier round can leave the transit at its end, so both animations are rewound before a
    // layer reads them.
    stopAt(m_transit, 0);
    stopAt(m_exit, 0);
    // Set before the phase, because setPhase() leads to syncLayers(), which hands this offset to
    // the overlay.
    m_offset = kStartOffset;
    setPhase(InterstellarPhase::aligning);
    Q_EMIT orbitOffsetChanged(m_offset);
    // The themed page lands at the end of the transit; what it needs for the first time is made now.
    prepareThemedPage();
    // Focus is taken just when the page is on screen, so a hidden one does not pull it away.
    if (isVisible())
        focusNode()->setFocus(Qt::OtherFocusReason);
    if (!reduceMotion())
        runAmbient();
}

void InterstellarExperience::rotateOrbit(int delta)
{
    if (m_phase != InterstellarPhase::aligning)
        return;
    // Wraps into 0 to 7. C++ keeps the sign in a remainder, so 8 is added before the second one:
    // from 0 a step of -1 gives -1, then 7, and from 7 a step of 1 gives 8, then 0.
    m_offset = ((m_offset + delta) % 8 + 8) % 8;
    // The phase does not change here, so the layers have to be told of the new offset directly.
    syncLayers();
    Q_EMIT orbitOffsetChanged(m_offset);
}

void InterstellarExperience::passThrough()
{
    // The pass opens at offset 0 alone; a call at another offset is ignored, whether it comes from
    // the keys or the overlay.
    if (m_phase != InterstellarPhase::aligning || m_offset != 0)
        return;
    if (reduceMotion()) {
        // Goes straight from aligning to themed with the transit put at its end.
        // handleTransitFinished() plays no part, as it acts in the transiting phase alone.
        stopAt(m_transit, kTransitMs);
        setPhase(InterstellarPhase::themed);
        return;
    }
    // The order matters: rewind, change the phase so the overlay shows the transit, then start.
    // The phase must be transiting by the time the animation finishes, or handleTransitFinished()
    // ignores it.
    stopAt(m_transit, 0);
    setPhase(InterstellarPhase::transiting);
    m_transit->start();
}

void InterstellarExperience::exit()
{
    if (m_phase == InterstellarPhase::idle || m_phase == InterstellarPhase::exiting)
        return;
    m_transit->stop();
    m_ambient->stop();
    // The pulse covers the change from the themed look back to the plain one. Leaving the puzzle
    // or the transit has no such look to undo, so it drops to idle at once, as does leaving with
    // reduced motion.
    if (m_phase != InterstellarPhase::themed || reduceMotion()) {
        stopAt(m_exit, 0);
        setPhase(InterstellarPhase::idle);
        return;
    }
    stopAt(m_exit, 0);
    setPhase(InterstellarPhase::exiting);
    m_exit->start();
}

void InterstellarExperience::handleTransitFinished()
{
    // Guards against a finish that arrives after the phase has moved on, which would otherwise
    // bring the theme back.
    if (m_phase == InterstellarPhase::transiting)
        setPhase(InterstellarPhase::themed);
}

void InterstellarExperience::handleExitFinished()
{
    if (m_phase != InterstellarPhase::exiting)
        return;
    // Rewound while still exiting, so the next way out starts from a clear page.
    stopAt(m_exit, 0);
    setPhase(InterstellarPhase::idle);
}

// Returns true for the keys it acts on. Auto-repeat is refused, so holding an arrow turns the
// orbit by one step and not around.
bool InterstellarExperience::handleKey(const QKeyEvent &press)
{
    // Escape is the frame's; the rest count only while aligning. The keypad's Enter is another key.
    if (m_phase != InterstellarPhase::aligning || press.isAutoRepeat())
        return false;
    switch (press.key()) {
    case Qt::Key_Left:
        rotateOrbit(-1);
        return true;
    case Qt::Key_Right:
        rotateOrbit(1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Space:
        // Until the orbit is aligned the key is reported as not handled, and the phase stays as it
        // is.
        if (m_offset != 0)
            return false;
        passThrough();
        return true;
    default:
        return false;
    }
}

void InterstellarExperience::setPhase(InterstellarPhase phase)
{
    using P = InterstellarPhase;
    // Works out the scope's three flags from the phase. Transiting is active and transitioning but
    // not yet themed, exiting is all three, and idle is none. The callback brings the layers in
    // line, and phaseChanged goes out when stepPhase() returns true.
    if (stepPhase<P, InterstellarScope>(m_phase, phase, interstellarScope(),
                                        {{&InterstellarScope::setActive, PhaseSet<P>::allBut(P::idle)},
                                         {&InterstellarScope::setThemed, {P::themed, P::exiting}},
                                         {&InterstellarScope::setTransitioning, {P::transiting, P::exiting}}},
                                        [this] { syncLayers(); }))
        Q_EMIT phaseChanged(phase);
}

void InterstellarExperience::syncLayers()
{
    using P = InterstellarPhase;
    using Input = PhaseLayer<P>::Input;
    // Each row gives a layer's pointer, the phases it belongs to, whether it takes the pointer and
    // how to make it. The chrome and the exit button stay through exiting, so the page keeps its
    // look beneath the pulse.
    syncPhaseLayers<P>(m_phase, {
        {m_chrome, {P::themed, P::exiting}, Input::PassesThrough, [this] { return m_nextChrome.take([this] { return makeChrome(); }); }},
        {m_exitButtonLayer, {P::themed, P::exiting}, Input::Takes, [this] {
             return m_nextExitButtonLayer.take([this] { return new InterstellarExitButtonLayer([this] { exit(); }); });
         }},
        {m_overlay, {P::aligning, P::transiting}, Input::Takes, [this] {
             auto *overlay = new OrbitalAlignmentOverlay(m_ambient, m_transit);
             // The callbacks use the same methods as the keys, so the checks on phase and offset
             // hold for both.
             overlay->onRotate = [this](int delta) { rotateOrbit(delta); };
             overlay->onPass = [this] { passThrough(); };
             overlay->onClose = [this] { exit(); };
             return overlay;
         }},
        {m_exitOverlay, {P::exiting}, Input::PassesThrough, [this] { return new InterstellarExitOverlay(m_exit); }},
    });
    // Layers may be absent in this phase, hence the checks. This part also runs without a phase
    // change, to pass on a new offset or motion setting.
    if (m_overlay)
        m_overlay->setState(m_offset, m_phase == P::transiting, reduceMotion());
    if (m_chrome)
        m_chrome->setReduceMotion(reduceMotion());
}

void InterstellarExperience::runAmbient()
{
    // A paused cycle goes on from where it stood, a stopped one begins again, and a running one is
    // left alone, so repeated calls cause no jump.
    if (m_ambient->state() == QAbstractAnimation::Paused)
        m_ambient->resume();
    else if (m_ambient->state() == QAbstractAnimation::Stopped)
        m_ambient->start();
}

void InterstellarExperience::onReduceMotionChanged(bool reduce)
{
    if (reduce) {
        m_ambient->stop();
        // A transition caught midway is completed at once: the transit lands on the themed page
        // and the exit on idle. In the other phases the layers just learn of the setting.
        if (m_phase == InterstellarPhase::transiting) {
            stopAt(m_transit, kTransitMs);
            setPhase(InterstellarPhase::themed);
        } else if (m_phase == InterstellarPhase::exiting) {
            stopAt(m_exit, 0);
            setPhase(InterstellarPhase::idle);
        } else {
            syncLayers();
        }
        return;
    }
    // Reduced motion had stopped the cycle, so it is started again unless the experience is idle.
    if (m_phase != InterstellarPhase::idle)
        runAmbient();
    syncLayers();
}

void InterstellarExperience::onLifecycleChanged(AppLifecycleState state)
{
    // Pausing keeps the phase and the animations' positions, so a transit or exit can go on from
    // the same point when the app returns.
    if (state != AppLifecycleState::resumed) {
        pauseIfRunning(m_transit);
        pauseIfRunning(m_ambient);
        pauseIfRunning(m_exit);
        return;
    }
    // With reduced motion there is nothing to continue: the ambient cycle is off and the timed
    // phases are skipped.
    if (reduceMotion())
        return;
    if (m_phase == InterstellarPhase::transiting)
        continueForward(m_transit);
    else if (m_phase == InterstellarPhase::exiting)
        continueForward(m_exit);
    if (m_phase != InterstellarPhase::idle)
        runAmbient();
}

InterstellarExperienceButton::InterstellarExperienceButton(QWidget *parent)
    : ExperienceToggleButton(QStringLiteral("interstellar-experience-button"), {56, 48}, 8, parent)
{
    follow();
}

InterstellarExperienceButton::Face InterstellarExperienceButton::face(const InterstellarScope &scope) const
{
    // The scope is active in every phase but idle, so the text offers the way back from the start
    // of the puzzle on, not just once the theme is applied.
    return {scope.active() ? QStringLiteral("بازگشت از مدار") : QStringLiteral("ورود به مدار"), {}, scope.transitioning()};
}

void InterstellarExperienceButton::refreshed(const InterstellarScope *scope)
{
    // Without a scope the button falls back to its plain look, and paintEvent() then draws nothing
    // at all.
    m_themed = scope && scope->themed();
}

void InterstellarExperienceButton::paintEvent(QPaintEvent *)
{
    if (!InterstellarScope::maybeOf(this))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.55);
    // Inset by half of the 1.2 wide pen, so the ring's outer edge stays within the button.
    const QRectF circle = QRectF(contentsRect()).adjusted(0.6, 0.6, -0.6, -0.6);
    painter.setPen(QPen(m_themed ? color(0xFFFFD79B) : color(0xFF74879A), 1.2));
    painter.setBrush(m_themed ? color(0xFFD9A35F) : color(0xE609131F));
    painter.drawEllipse(circle);
    const QRectF icon(circle.center().x() - 12, circle.center().y() - 12, 24, 24);
    paintIcon(painter, m_themed ? AppIcon::KeyboardReturnRounded : AppIcon::BlurCircular, icon,
              m_themed ? color(0xFF03070C) : color(0xFFFFD79B));
    // Restores full opacity after the 0.55 used for a disabled button, so the focus ring is not
    // dimmed with the face.
    painter.setOpacity(1);
    paintFocusRing(painter, this, QRectF(contentsRect()), contentsRect().height() / 2.0);
}
