/*
 * Runs the Harry Potter theme of a page: its toggle button, its colours for each house and the
 * state that ties them to the stage. The experience owns two facts, whether it is active and which
 * house is chosen. toggle and selectHouse change them and end in changed(), which passes them on
 * to the scope, the theme, the phase, the stage and the pointer tracking. The button keeps copies
 * read from the scope, and its press comes back through the scope's onToggle.
 */
#include "features/special_experience/harry_potter/harry_potter_experience.h"

#include "core/theme.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/harry_potter/harry_potter_house.h"
#include "features/special_experience/harry_potter/harry_potter_stage.h"
#include "shared/controls.h"

#include <QAbstractButton>
#include <QPainter>
#include <QRandomGenerator>
#include <QVariantAnimation>

#include <array>

namespace {

using Theme::withAlpha;

// A static object, so the factory is registered during static initialization, before
// createExperience asks for this kind.
const ExperienceRegistration kRegistration(ExperienceKind::HarryPotter, [](const QString &key, QWidget *child) -> ExperienceHost * {
    return new HarryPotterExperience(key, child);
});

} // namespace

HarryPotterExperienceButton::HarryPotterExperienceButton(QWidget *parent)
    : ExperienceToggleButton(QStringLiteral("harry-potter-experience-button"), {48, 48}, 0, parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Repaints the button when the pointer enters or leaves, which the hover tint in paintEvent
    // depends on.
    setAttribute(Qt::WA_Hover);
    // Calls the virtual face and refreshed, which cannot be reached from the base class's
    // constructor, so it has to happen here.
    follow();
}

void HarryPotterExperienceButton::paintEvent(QPaintEvent *)
{
    // Without a scope there is no theme to show, and the base class has shrunk the button to
    // nothing.
    if (!HarryPotterScope::maybeOf(this))
        return;
    const WizardHouses::Palette &house = WizardHouses::palette(m_house);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on whole pixels and keeps it inside the
    // widget: 48 wide gives 0.5 to 47.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(m_active ? withAlpha(house.accent, 0.9) : withAlpha(QColor::fromRgba(0xFFE9C46A), 0.52), 1));
    painter.setBrush(m_active ? house.accent : withAlpha(QColor::fromRgba(0xFF5B1725), 0.74));
    painter.drawEllipse(box);
    // A second, translucent white disc over the first; a press is tested before hover, so it gets
    // the stronger tint, 40 against 22.
    if (underMouse() || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, isDown() ? 40 : 22));
        painter.drawEllipse(box);
    }
    // A 24-pixel square about the centre: in the 48-pixel button it spans 12 to 36 both ways.
    const QRectF icon(box.center().x() - 12, box.center().y() - 12, 24, 24);
    paintIcon(painter, m_active ? AppIcon::CloseRounded : AppIcon::AutoFixHighRounded, icon,
                    m_active ? house.onAccent : WizardHouses::displayText());
    // A corner radius of half the width makes the focus ring a circle like the button.
    paintFocusRing(painter, this, QRectF(rect()), width() / 2.0);
}

// The label names what the next press does, so it is the leaving text while active. The tooltip is
// left empty and falls back to the label, and held stays false, so the button is enabled whenever
// it has a scope.
HarryPotterExperienceButton::Face HarryPotterExperienceButton::face(const HarryPotterScope &scope) const
{
    return {scope.active() ? QStringLiteral("خروج از هاگوارتز") : QStringLiteral("ورود به هاگوارتز")};
}

// Caches what paintEvent needs, so painting reads no state from the scope. A null scope counts as
// inactive.
void HarryPotterExperienceButton::refreshed(const HarryPotterScope *scope)
{
    m_active = scope && scope->active();
    m_house = HarryPotterScope::houseOf(this);
}

HarryPotterExperience::HarryPotterExperience(const QString &key, QWidget *child, QWidget *parent)
    : ExperienceHost(experienceFrameValues(ExperienceKind::HarryPotter), key, child, new HarryPotterScope, parent)
{
    focusNode()->setAccessibleName(QStringLiteral("Harry Potter experience"));
    HarryPotterScope *scope = harryPotterScope();
    // The callbacks are in place before the first changed(), so whatever reacts to the scope can
    // already use them.
    scope->onToggle = [this] { toggle(); };
    scope->onSelectHouse = [this](WizardHouse house) { selectHouse(house); };
    // The stage's callback is guarded by m_active, so it can only leave the theme and never enter
    // it, even if it fires late. The random seed varies from one experience to the next.
    m_stage = new WizardHouseStage(this, [this] { if (m_active) toggle(); }, QRandomGenerator::global()->generate64());
    // Publishes the starting state; it comes after the stage is made so that the stage gets its
    // first sync too.
    changed();
}

HarryPotterExperience::~HarryPotterExperience() = default;

HarryPotterScope *HarryPotterExperience::harryPotterScope() const
{
    // Valid because the constructor gave the base class a HarryPotterScope.
    return static_cast<HarryPotterScope *>(scope());
}

// Starts from the plain theme and overwrites roles with the house's palette; a role not set here
// keeps its plain value.
AppTheme HarryPotterExperience::wizardTheme(WizardHouse house)
{
    const WizardHouses::Palette &colours = WizardHouses::palette(house);
    AppTheme theme = AppTheme::plain();
    theme.primary = colours.accent;
    theme.onPrimary = colours.onAccent;
    theme.secondary = colours.deep;
    theme.surface = colours.surface;
    theme.onSurface = WizardHouses::parchment();
    theme.outline = Theme::withAlpha(colours.accent, 0.52);
    theme.background = colours.background;
    theme.canvas = colours.surface;
    theme.divider = Theme::withAlpha(colours.accent, 0.22);
    theme.icon = colours.accent;
    theme.bodyText = WizardHouses::parchment();
    theme.displayText = WizardHouses::displayText();
    // The same in each house, unlike the surface and background colours above.
    theme.menu = Theme::color(0xFF21131F);
    // The application's own filled button, in the house's accent alone with its on-accent label: the
    // light house colours carry no white text, nor a run into the application's violet.
    theme.filled = AppTheme::ButtonStyle{colours.accent, colours.accent, colours.onAccent, Qt::transparent, {}};

    // A reference into the theme, so the assignments below change the theme that is returned.
    DetailPageRoles &page = theme.detailPage;
    page.page = page.scrim = colours.background;
    page.playAccent = colours.accent;
    page.header = {Theme::withAlpha(colours.surface, 0.94), Theme::withAlpha(colours.accent, 0.38), colours.accent, false, true};
    page.actions = {colours.accent, Theme::withAlpha(colours.surface, 0.86), Theme::withAlpha(colours.accent, 0.34), 1, false};
    page.infoCard.border = Theme::withAlpha(colours.accent, 0.32);
    // No stops are given, so the three colours are spread evenly: at 0, 0.5 and 1.
    page.infoCard.fill = ExperienceKit::evenStops({colours.surface, colours.background, Theme::withAlpha(colours.deep, 0.72)});
    page.infoCard.from = {1, 0}, page.infoCard.to = {0, 1};
    // Each tab stands for its own house, whichever house the page is in.
    std::array<DetailPageRoles::TabButtons, 3> tabs;
    for (WizardHouse tabHouse : {WizardHouse::Gryffindor, WizardHouse::Hufflepuff, WizardHouse::Slytherin}) {
        const WizardHouses::Palette &own = WizardHouses::palette(tabHouse);
        // The enum value is the index into three slots, so these houses must keep the values 0 to
        // 2 between them.
        DetailPageRoles::TabButtons &tab = tabs[size_t(tabHouse)];
        tab.accent = own.accent;
        tab.height = 54;
        tab.fill = Theme::withAlpha(own.deep, 0.13);
        tab.label = Theme::withAlpha(own.accent, 0.82);
    }
    page.houseTabs = tabs;
    page.tabBar.tint = Theme::withAlpha(colours.surface, 0.94);
    page.files.promptAccent = colours.deep;
    page.comments = {Theme::withAlpha(colours.surface, 0.92), Theme::withAlpha(colours.surface, 0.78),
                     Theme::withAlpha(colours.accent, 0.24)};
    return theme;
}

void HarryPotterExperience::toggle()
{
    m_active = !m_active;
    // Each entry starts in Gryffindor. Leaving keeps the house, so the stage is still told the
    // last one when it is switched off.
    if (m_active)
        m_house = WizardHouse::Gryffindor;
    changed();
}

void HarryPotterExperience::selectHouse(WizardHouse house)
{
    // A house can be chosen only while the theme is on, and choosing the current one again does
    // not restyle the page.
    if (!m_active || house == m_house)
        return;
    m_house = house;
    changed();
}

// The argument is not needed: changed() asks motionEnabled() afresh and passes the answer to the
// scope, the stage and the pointer tracking.
void HarryPotterExperience::onReduceMotionChanged(bool)
{
    changed();
}

void HarryPotterExperience::onLifecycleChanged(AppLifecycleState state)
{
    // The loop waits while the application is away and goes on where it stood.
    if (QVariantAnimation *loop = m_stage ? m_stage->motionController() : nullptr) {
        // Only a running loop is paused and only a paused one resumed, so a stopped loop is not
        // started by coming back. A second state other than resumed finds it already paused and
        // does nothing.
        if (state != AppLifecycleState::resumed && loop->state() == QAbstractAnimation::Running)
            loop->pause();
        else if (state == AppLifecycleState::resumed && loop->state() == QAbstractAnimation::Paused)
            loop->resume();
    }
}

// The single way out for a change of state. It sends everything on each call, so callers set the
// members first and need not say what changed.
void HarryPotterExperience::changed()
{
    HarryPotterScope *scope = harryPotterScope();
    {
        // Lives until the inner block closes, so the three setters and syncTheme all fall within
        // one notification.
        ExperienceScope::NotifyOnce once(scope);
        scope->setMotionEnabled(motionEnabled());
        scope->setHouse(m_house);
        scope->setActive(m_active);
        // The theme's target first: what restyles on the scope's change finds the theme's roles.
        syncTheme();
    }
    // Stays outside the block, so the phase step runs after the scope and theme have their new
    // values.
    syncPhase();
    if (m_stage)
        m_stage->sync(m_active, motionEnabled(), m_house);
    // The wand follows the pointer anywhere over the page, while the page is the one shown.
    setPointerWanted(m_active && motionEnabled());
    // Comes last, so listeners find the scope, theme and stage already agreeing with the new
    // state.
    Q_EMIT stateChanged();
}

// Returns false for each event, so the page below still receives it; the wand only watches. The
// position arrives in the stage's coordinates and is mapped into those of this widget.
bool HarryPotterExperience::routePointer(QEvent::Type type, QPointF, QPointF local)
{
    if (type == QEvent::MouseMove && m_stage)
        m_stage->movePointer(stage()->mapTo(this, local));
    return false;
}

void HarryPotterExperience::pointerLeft()
{
    // An empty position tells the stage that there is no pointer to follow, instead of leaving it
    // with the last one.
    if (m_stage)
        m_stage->movePointer(std::nullopt);
}
