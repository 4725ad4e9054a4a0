/*
 * Takes a page through the phases dormant, hatching, forged, cooling and back to dormant. hatch()
 * and coolFire() start an animation whose finished signal leads to the next phase; under reduced
 * motion they skip it and go straight there. Phase changes go through setPhase(), which brings the
 * scope's flags and the layers over the page into line. The button at the end reads that scope to
 * choose between egg and flame, and blends its frame between the two looks.
 */
#include "features/special_experience/house_of_the_dragon/house_dragon_experience.h"

#include "features/special_experience/experience_animation.h"
#include "features/special_experience/experience_assets.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/house_of_the_dragon/house_dragon_forged.h"
#include "features/special_experience/house_of_the_dragon/house_dragon_hatching.h"
#include "features/special_experience/themed_skin_support.h"
#include "shared/controls.h"
#include "shared/icons.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <utility>

using namespace DragonColors;

using namespace ExperienceAnimation;

namespace {

// Built during static initialisation, so the factory is registered without anything here having to
// be called.
const ExperienceRegistration kRegistration(ExperienceKind::HouseOfDragon, [](const QString &key, QWidget *child) -> ExperienceHost * {
    return new HouseOfDragonExperience(key, child);
});

const QString kEggPicture = QStringLiteral(":/assets/house_of_the_dragon/dragon-egg.png");

} // namespace

AppTheme houseDragonTheme(const AppTheme &base)
{
    // Starts as a copy, so whatever isn't overwritten below keeps the base theme's value.
    AppTheme theme = base;
    theme.primary = brass;
    theme.onPrimary = ink;
    theme.secondary = crimson;
    theme.surface = QColor::fromRgba(0xFF16100F);
    theme.onSurface = QColor::fromRgba(0xFFF2E4CF);
    theme.outline = withAlpha(brass, 0.52);
    theme.background = ink;
    theme.canvas = QColor::fromRgba(0xFF120D0C);
    theme.divider = withAlpha(brass, 0.24);
    theme.icon = gold;
    theme.filled = AppTheme::ButtonStyle{blood, blood, QColor::fromRgba(0xFFFFE5BD), withAlpha(brass, 0.62), {7, 1}};
    theme.outlined = AppTheme::ButtonStyle{Qt::transparent, Qt::transparent, gold, withAlpha(brass, 0.72), {7, 1}};
    theme.chip = {QColor::fromRgba(0xFF211311), withAlpha(blood, 0.72), withAlpha(brass, 0.48), {5, 1}};
    theme.bodyText = QColor::fromRgba(0xFFEADCC8);
    theme.displayText = gold;

    // fromRgba() keeps the alpha byte, which QColor's QRgb constructor drops: 0xEE26110F below is
    // 238 of 255, about 93% opaque.
    const auto rgb = [](QRgb value) { return QColor::fromRgba(value); };
    DetailPageRoles &page = theme.detailPage;
    page.page = page.scrim = ink;
    page.playAccent = brass;
    // The braced lists here and below are matched to fields by position, so they depend on the
    // order in which the structs declare them.
    page.header = {withAlpha(rgb(0xFF1A0D0C), 0.97), withAlpha(brass, 0.58), gold, true, false};
    page.actions = {gold, withAlpha(rgb(0xFF25120F), 0.94), withAlpha(brass, 0.7), 2, true};
    page.playPill = {1.8, 9.0, 0.92, rgb(0xEE26110F), 12, 15, gold};
    page.chips = {DetailPageRoles::Chips::Genre{withAlpha(rgb(0xFF2A1110), 0.94), withAlpha(brass, 0.62), 5}, 6,
                  withAlpha(brass, 0.82)};
    DetailPageRoles::InfoCard &card = page.infoCard;
    card.radius = 8;
    card.border = withAlpha(brass, 0.62);
    card.borderWidth = 1.8;
    card.fill = ExperienceKit::evenStops({rgb(0xFF30201A), rgb(0xFF120C0B), rgb(0xFF371213)});
    card.from = {0, 0}, card.to = {1, 1};
    card.stripFill = rgb(0xFF27100E);
    card.stripBorder = withAlpha(brass, 0.58);
    card.stripRadius = 4;
    card.glowInner = withAlpha(gold, 0.08);
    card.glowMiddle = withAlpha(crimson, 0.08);
    card.divider = withAlpha(brass, 0.28);
    card.iconColors = {{0xFFC58B48, 0xFF5B1719}};
    page.tabs = {gold, 50, 5, 0.22, withAlpha(rgb(0xFF160C0B), 0.82), withAlpha(brass, 0.46), withAlpha(gold, 0.84),
                 withAlpha(crimson, 0.28), rgb(0xFFC5A987), true, withAlpha(brass, 0.72), gold};
    DetailPageRoles::Files &files = page.files;
    files.cardFill = rgb(0xFF1C0F0D), files.cardBorder = withAlpha(brass, 0.28);
    files.episodeFill = rgb(0xFF1B0F0D), files.episodeBorder = withAlpha(brass, 0.25);
    files.qualityFill = rgb(0xFF1D100E), files.qualityBorder = withAlpha(brass, 0.58);
    files.qualityBorderWidth = 1.5, files.qualityRadius = 7;
    files.buttons.fill({gold, rgb(0xFF2A1110), withAlpha(brass, 0.72), 1.5, 6});
    return theme;
}

HouseOfDragonExperience::HouseOfDragonExperience(const QString &key, QWidget *child, QWidget *parent)
    : ExperienceHost(experienceFrameValues(ExperienceKind::HouseOfDragon), key, child, new HouseDragonScope, parent)
{
    focusNode()->setProperty("debugLabel", QStringLiteral("House of the Dragon experience"));
    m_hatch = controller(this, kHatchMs);
    connect(m_hatch, &QAbstractAnimation::finished, this, &HouseOfDragonExperience::finishHatch);
    // Gets no finished handler, unlike the other two: the ember cycle leads to no phase and is
    // stopped by hand.
    m_ambient = controller(this, kAmbientMs, -1);
    m_cooling = controller(this, kCoolingMs);
    connect(m_cooling, &QAbstractAnimation::finished, this, &HouseOfDragonExperience::finishCooling);
    houseDragonScope()->onToggle = [this] { toggle(); };
    if (!m_eggPrecached) {
        m_eggPrecached = true;
        // Decoded ahead, so the hatch draws it at once; a missing picture interrupts nothing.
        ExperienceAssets::hold(this, {kEggPicture});
    }
    m_reduceMotion = reduceMotion();
}

HouseOfDragonExperience::~HouseOfDragonExperience()
{
    // The rehearsal scope is separate from the live one and is deleted here or at the next hatch,
    // whichever comes first.
    delete m_rehearsal;
    for (QVariantAnimation *animation : {m_hatch, m_ambient, m_cooling}) {
        // Disconnected before stopping, so no finished signal can start a phase change on a host
        // that is being destroyed.
        animation->disconnect(this);
        animation->stop();
    }
}

HouseDragonScope *HouseOfDragonExperience::houseDragonScope() const
{
    // Holds because the constructor gives the base class a HouseDragonScope.
    return static_cast<HouseDragonScope *>(scope());
}

void HouseOfDragonExperience::toggle()
{
    // A toggle while hatching or cooling does nothing; those phases end through their animations
    // or, for hatching, through runWayOut().
    if (m_phase == DragonExperiencePhase::dormant)
        hatch();
    else if (m_phase == DragonExperiencePhase::forged)
        coolFire();
}

void HouseOfDragonExperience::hatch()
{
    if (m_phase != DragonExperiencePhase::dormant)
        return;
    focusNode()->setFocus(Qt::OtherFocusReason);
    if (m_reduceMotion) {
        setPhase(DragonExperiencePhase::forged);
        return;
    }
    // The phase changes first, so the hatching overlay is already set up with m_hatch when it
    // starts to run.
    setPhase(DragonExperiencePhase::hatching);
    // start() does nothing on a running animation and goes on from where a paused one stood; only
    // from stopped does it begin again at zero.
    m_hatch->stop();
    m_hatch->start();
    // The forged page lands when the egg has hatched; what it needs for the first time is made now.
    prepareForgedPage();
}

void HouseOfDragonExperience::prepareForgedPage()
{
    // Drops the scope left by an earlier hatch; deleting null is harmless.
    delete m_rehearsal;
    auto *forged = new HouseDragonScope;
    m_rehearsal = forged;
    // Themed from the start, so the rehearsal sees the forged look while the live scope still says
    // unthemed.
    forged->setThemed(true);
    QList<std::function<void()>> steps = lookRehearsal(forged, size(), child());
    // These makers have to build the same layers as the ones in syncLayers(), which takes the
    // prepared layers from the same two holders.
    steps.append(m_nextChrome.step(m_chrome, [this] { return new DragonPageChrome(m_ambient); }));
    steps.append(m_nextCoolLayer.step(m_coolLayer, [this] { return new DragonCoolButtonLayer([this] { coolFire(); }); }));
    runAhead(this, std::move(steps));
}

void HouseOfDragonExperience::finishHatch()
{
    // Reached from the finished signal and from onLifecycleChanged(), so a call that comes after
    // the phase has moved on must change nothing.
    if (m_phase != DragonExperiencePhase::hatching)
        return;
    setPhase(DragonExperiencePhase::forged);
    // No ember cycle under reduced motion: the forged page's embers stand still.
    if (!m_reduceMotion)
        runCycle(m_ambient);
    // Reset only after leaving the hatching phase; done earlier, the overlay could jump back to
    // its first frame.
    stopAt(m_hatch, 0);
}

void HouseOfDragonExperience::cancelHatching()
{
    // Stopped short of its end, the animation doesn't emit finished, so the page returns to
    // dormant without passing through forged.
    m_hatch->stop();
    stopAt(m_hatch, 0);
    setPhase(DragonExperiencePhase::dormant);
}

void HouseOfDragonExperience::coolFire()
{
    if (m_phase != DragonExperiencePhase::forged)
        return;
    // Comes before the phase change because syncLayers() grabs the stage during it, and the embers
    // have to be at rest by then.
    m_ambient->stop();
    if (m_reduceMotion) {
        setPhase(DragonExperiencePhase::dormant);
        return;
    }
    setPhase(DragonExperiencePhase::cooling);
    m_cooling->stop();
    m_cooling->start();
}

void HouseOfDragonExperience::finishCooling()
{
    if (m_phase != DragonExperiencePhase::cooling)
        return;
    // As after the hatch, the phase is left first and the animation rewound afterwards.
    setPhase(DragonExperiencePhase::dormant);
    stopAt(m_cooling, 0);
}

void HouseOfDragonExperience::runWayOut()
{
    // Only a hatch can be broken off. In the other phases coolFire() decides: it cools a forged
    // page and ignores dormant and cooling.
    if (m_phase == DragonExperiencePhase::hatching)
        cancelHatching();
    else
        coolFire();
}

void HouseOfDragonExperience::setPhase(DragonExperiencePhase phase)
{
    using P = DragonExperiencePhase;
    // Each setter is listed with the phases in which its flag is on. Hatching is busy but not yet
    // themed, forged is themed and free, cooling is both, dormant neither. The signal goes out
    // only when stepPhase() reports true.
    if (stepPhase<P, HouseDragonScope>(m_phase, phase, houseDragonScope(),
                                       {{&HouseDragonScope::setThemed, {P::forged, P::cooling}},
                                        {&HouseDragonScope::setBusy, {P::hatching, P::cooling}}},
                                       [this] { syncLayers(); }))
        Q_EMIT phaseChanged(phase);
}

void HouseOfDragonExperience::syncLayers()
{
    using P = DragonExperiencePhase;
    using Input = PhaseLayer<P>::Input;
    // Each row names a layer, the phases it belongs to, whether it takes the pointer, and how to
    // make it. The chrome and the cool button span forged and cooling, so the step between the two
    // keeps them; a press on the button while cooling is turned away by coolFire().
    syncPhaseLayers<P>(m_phase, {
        {m_chrome, {P::forged, P::cooling}, Input::PassesThrough, [this] {
             return m_nextChrome.take([this] { return new DragonPageChrome(m_ambient); });
         }},
        {m_coolLayer, {P::forged, P::cooling}, Input::Takes, [this] {
             return m_nextCoolLayer.take([this] { return new DragonCoolButtonLayer([this] { coolFire(); }); });
         }},
        {m_hatching, {P::hatching}, Input::Takes, [this] { return new DragonHatchingOverlay(m_hatch); }},
        {m_coolingOverlay, {P::cooling}, Input::PassesThrough, [this] {
             // The forged page's embers stand still while it cools: it is shown as a still.
             // The skins the phase change rebuilt are laid out before the page is taken as a still.
             QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
             // The grab is part of the maker, so the still is taken when the overlay is made,
             // after coolFire() has stopped the embers.
             return new DragonCoolingOverlay(m_cooling, stage()->grab());
         }},
    });
}

AppTheme HouseOfDragonExperience::appliedTheme() const
{
    // Built on the plain theme, not on whichever theme the app has on at the moment.
    return houseDragonTheme(AppTheme::plain());
}

bool HouseOfDragonExperience::isThemeApplied() const
{
    // Must name the same phases as setThemed in setPhase(), or the app's theme and the page's
    // skins would change at different moments.
    return m_phase == DragonExperiencePhase::forged || m_phase == DragonExperiencePhase::cooling;
}

void HouseOfDragonExperience::onReduceMotionChanged(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    // A running hatch or cooling goes on; only the ember cycle follows the wish.
    if (reduce) {
        m_ambient->stop();
        return;
    }
    if (m_phase == DragonExperiencePhase::forged || m_phase == DragonExperiencePhase::cooling) {
        if (m_ambient->state() != QAbstractAnimation::Running)
            runCycle(m_ambient);
    }
}

void HouseOfDragonExperience::onLifecycleChanged(AppLifecycleState state)
{
    // Every state but resumed pauses, so the animations don't run on unseen and a hatch can't
    // finish in the background.
    if (state != AppLifecycleState::resumed) {
        pauseIfRunning(m_hatch);
        pauseIfRunning(m_ambient);
        pauseIfRunning(m_cooling);
        return;
    }
    if (m_reduceMotion) {
        // A hatch or cooling the pause stopped would otherwise hold the page (and the button) for good.
        if (m_phase == DragonExperiencePhase::hatching && m_hatch->state() != QAbstractAnimation::Running) {
            // stop() on a half-run animation emits no finished, so the end is called by hand. A
            // hatch paused at 40% therefore lands on the forged page at once, and finishHatch()
            // leaves the embers still because motion is reduced.
            m_hatch->stop();
            finishHatch();
        } else if (m_phase == DragonExperiencePhase::cooling && m_cooling->state() != QAbstractAnimation::Running) {
            m_cooling->stop();
            finishCooling();
        }
        return;
    }
    // Each phase has one animation to take up again; dormant has none.
    switch (m_phase) {
    case DragonExperiencePhase::hatching:
        continueForward(m_hatch);
        break;
    case DragonExperiencePhase::cooling:
        continueForward(m_cooling);
        break;
    case DragonExperiencePhase::forged:
        runCycle(m_ambient);
        break;
    case DragonExperiencePhase::dormant:
        break;
    }
}

HouseOfDragonExperienceButton::HouseOfDragonExperienceButton(QWidget *parent)
    : ExperienceToggleButton(QStringLiteral("house-dragon-experience-button"), {58, 50}, 8, parent),
      m_egg(ExperienceAssets::picture(kEggPicture)), m_blend(new QVariantAnimation(this))
{
    m_blend->setStartValue(0.0);
    m_blend->setEndValue(1.0);
    m_blend->setDuration(240);
    // The blend runs from 0 to 1 whatever its direction, and m_look is worked out from it: going
    // from 1 to 0, a value of 0.25 gives 0.75.
    connect(m_blend, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_look = m_from + (m_to - m_from) * value.toDouble();
        update();
    });
    // Comes after the blend is set up, since refreshed() starts it.
    follow();
}

void HouseOfDragonExperienceButton::paintEvent(QPaintEvent *)
{
    // Without a scope above it the button draws nothing at all.
    const HouseDragonScope *scope = HouseDragonScope::maybeOf(this);
    if (!scope)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Inset by half the 1.5 pen, so the ring's outer edge stays inside the box.
    const QRectF circle = QRectF(contentsRect()).adjusted(0.75, 0.75, -0.75, -0.75);
    const QColor accent = QColor::fromRgbF(brass.redF() + (crimson.redF() - brass.redF()) * m_look,
                                           brass.greenF() + (crimson.greenF() - brass.greenF()) * m_look,
                                           brass.blueF() + (crimson.blueF() - brass.blueF()) * m_look);
    QPainterPath shape;
    shape.addEllipse(circle);
    // Compared in device pixels, so a move to a screen with another ratio also renews it: 58 x 50
    // at a ratio of 2 is 116 x 100. While the blend runs, m_look differs from frame to frame and
    // the glow is made anew for each.
    if (m_glow.isNull() || m_glowLook != m_look || m_glow.size() != size() * devicePixelRatioF()) {
        // The glow is blurred once per look, not on every repaint of the action row.
        QImage glow(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        glow.setDevicePixelRatio(devicePixelRatioF());
        glow.fill(Qt::transparent);
        {
            // This block ends the painter before fadeToEdges() works on the image.
            QPainter glowPainter(&glow);
            glowPainter.setRenderHint(QPainter::Antialiasing);
            ExperienceKit::paintBoxShadow(glowPainter, shape, {withAlpha(accent, 0.28), {}, 16, 0});
        }
        // It reaches past the box: faded out before the box's edges, which would cut it square.
        ExperienceKit::fadeToEdges(glow, 6 * devicePixelRatioF());
        m_glow = QPixmap::fromImage(glow);
        m_glowLook = m_look;
    }
    p.drawPixmap(0, 0, m_glow);
    // Set after the glow is drawn, so a disabled button fades its disc, ring and icon but not the
    // glow.
    p.setOpacity(isEnabled() ? 1 : 0.6);
    p.setBrush(withAlpha(QColor::fromRgba(0xFF160C0B), 0.92));
    p.setPen(QPen(accent, 1.5));
    p.drawPath(shape);
    if (isDown() || underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(gold, isDown() ? 0.16 : 0.08));
        p.drawPath(shape);
    }
    // The icon keeps clear of the edge, where the ring runs.
    paintFocusRing(p, this, QRectF(contentsRect()), contentsRect().height() / 2.0);
    // The icon shrinks as the look turns forged: a circle 48.5 across leaves 38.5 at look 0 and
    // 26.5 at look 1.
    const double margin = 5 + 6 * m_look;
    const QRectF inner = circle.adjusted(margin, margin, -margin, -margin);
    // The picture switches with the scope at once, while its size still follows the blend, so the
    // flame appears large and shrinks into place.
    if (scope->themed()) {
        paintIcon(p, AppIcon::LocalFireDepartmentRounded, inner, gold);
        return;
    }
    // Fitted again only when the space or the pixel ratio changes, which during a blend back to
    // the egg means along with the margin.
    if (m_eggFor != inner.size() || m_eggFitted.devicePixelRatio() != devicePixelRatioF()) {
        m_eggFitted = fittedImage(m_egg, inner.size(), devicePixelRatioF());
        m_eggFor = inner.size();
    }
    // Nothing to draw when the picture is missing; ring and glow are already there.
    if (m_eggFitted.isNull())
        return;
    // Centred by its size in logical units, since the fitted image may fill only one side of the
    // square.
    const QSizeF fitted = m_eggFitted.deviceIndependentSize();
    p.drawImage(inner.center() - QPointF(fitted.width() / 2, fitted.height() / 2), m_eggFitted);
}

HouseOfDragonExperienceButton::Face HouseOfDragonExperienceButton::face(const HouseDragonScope &scope) const
{
    // Follows the themed flag, not the phase: the starting words stay through the hatch and the
    // cooling words until the page is dormant, both with the busy flag set.
    if (scope.themed())
        return {QStringLiteral("آتش را سرد کن"), {}, scope.busy()};
    return {QStringLiteral("شروع تجربه خاندان اژدها"), QStringLiteral("تخم اژدها را بیدار کن"), scope.busy()};
}

void HouseOfDragonExperienceButton::refreshed(const HouseDragonScope *scope)
{
    // Its frame and glow blend to the forged look and back.
    const double target = scope && scope->themed() ? 1 : 0;
    // A refresh that changes only the busy flag keeps the target, so a running blend isn't started
    // over.
    if (!scope || target == m_to)
        return;
    // Starts from the look on screen, so a turn midway doesn't jump: reversed at 0.6, it runs from
    // 0.6 down to 0.
    m_from = m_look;
    m_to = target;
    // Rewinds a blend still under way; start() alone would leave it running from its current
    // value.
    m_blend->stop();
    m_blend->start();
}
