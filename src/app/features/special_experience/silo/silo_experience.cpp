/*
 * Runs the fogged window from entry to exit as a few flags and three animations. enter() fogs the
 * glass, wipes feed the grid until its coverage starts the reveal, and exit() plays the hatch,
 * whose end clears the flags. Flag changes and animation ticks alike pass through changed(), which
 * brings the scope, the theme and the stage up to date in that order. Those ticks can arrive while
 * a transition is still being made, so the flags are set before an animation is started.
 */
#include "features/special_experience/silo/silo_experience.h"

#include "features/special_experience/experience_animation.h"
#include "features/special_experience/experience_assets.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/silo/silo_stage.h"
#include "shared/controls.h"

#include <QAbstractButton>
#include <QPainter>
#include <QRandomGenerator>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// A negative alpha keeps the alpha byte held in `value`; zero or more replaces it.
QColor argb(QRgb value, double alpha = -1)
{
    QColor color = QColor::fromRgba(value);
    if (alpha >= 0)
        color.setAlphaF(float(alpha));
    return color;
}

// Moves a controller to `value` and holds it there.
void setValue(QVariantAnimation *animation, double value)
{
    // `value` is a fraction of the duration: 0.5 on the 1050 ms hatch stops it at 525 ms.
    ExperienceAnimation::stopAt(animation, int(std::lround(value * animation->duration())));
}

double valueOf(const QVariantAnimation *animation)
{
    // The loop's own time, not the total, keeps the endless ambient run between 0 and 1.
    return animation->duration() > 0 ? double(animation->currentLoopTime()) / animation->duration() : 0.0;
}

// Runs a controller forward from where it stands.
void forward(QVariantAnimation *animation)
{
    // start() does nothing while running and rewinds a stopped animation, so the time is read
    // first and put back last.
    const int time = animation->currentTime();
    animation->stop();
    animation->start();
    animation->setCurrentTime(time);
}

} // namespace

SiloExperienceButton::SiloExperienceButton(QWidget *parent)
    : ExperienceToggleButton(QStringLiteral("silo-experience-button"), {56, 48}, 0, parent)
{
    setFocusPolicy(Qt::StrongFocus);
    follow();
}

void SiloExperienceButton::paintEvent(QPaintEvent *)
{
    if (!SiloScope::maybeOf(this))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The circle leaves 8 px free on its leading side: at a width of 56 it spans 8 to 56, or 0 to
    // 48 right to left.
    QRectF box(isRightToLeft() ? width() - 56 : 8, 0, 48, 48);
    const double border = m_active ? 2 : 1;
    // Drawn in by half the pen, so the outline stays within the 48 px box.
    box.adjust(border / 2, border / 2, -border / 2, -border / 2);
    painter.setPen(QPen(m_active ? argb(0xFFD26A2E) : argb(0xFFE3A63A, 0.72), border));
    painter.setBrush(m_active ? argb(0xFF7A1712) : argb(0xFF222522, 0.88));
    painter.drawEllipse(box);
    const QRectF icon(box.center().x() - 12, box.center().y() - 12, 24, 24);
    paintIcon(painter, m_active ? AppIcon::WarningAmberRounded : AppIcon::WindowRounded, icon,
              m_active ? argb(0xFFFFC16A) : argb(0xFFFFD47B));
    // The focus ring goes round the whole box, not the one drawn in for the pen.
    const QRectF ring(isRightToLeft() ? width() - 56 : 8, 0, 48, 48);
    paintFocusRing(painter, this, ring, 24);
}

SiloExperienceButton::Face SiloExperienceButton::face(const SiloScope &scope) const
{
    return {scope.active() ? QStringLiteral("بازکردن دریچه و خروج") : QStringLiteral("دید بیرون را پاک کن")};
}

void SiloExperienceButton::refreshed(const SiloScope *scope)
{
    // Without a scope the button counts as inactive.
    m_active = scope && scope->active();
}

QString siloSurfacePicture(SiloSurfaceVariant variant)
{
    return variant == SiloSurfaceVariant::Green ? QStringLiteral("assets/silo/surface-green.jpg")
                                                : QStringLiteral("assets/silo/surface-observation.jpg");
}

void SiloFogGrid::reset()
{
    m_cleared.fill(false);
    m_count = 0;
    m_points.clear();
}

bool SiloFogGrid::wipeAt(QPointF point, const QSizeF &size)
{
    const double x = std::clamp(point.x(), 0.0, 1.0);
    const double y = std::clamp(point.y(), 0.0, 1.0);
    const double w = size.width();
    const double h = size.height();
    // Measured in pixels from the last recorded point, not the last one tried. In a window 1400 px
    // wide, 0.503 after 0.5 on the same row is 4.2 px away and is dropped.
    if (!m_points.isEmpty()) {
        const QPointF last = m_points.last();
        if (std::hypot((last.x() - x) * w, (last.y() - y) * h) < kSpacing)
            return false;
    }
    int cleared = 0;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            bool &cell = m_cleared[r * kColumns + c];
            if (cell)
                continue;
            // From the wipe to the cell's centre, in pixels. At 1400 by 800 the cells are 50 px
            // square, so a wipe at the middle reaches the four centres 35.4 px away; the next
            // ones, at 79 px, stay fogged.
            const double dx = ((c + 0.5) / kColumns - x) * w;
            const double dy = ((r + 0.5) / kRows - y) * h;
            if (std::sqrt(dx * dx + dy * dy) <= kRadius) {
                cell = true;
                ++cleared;
            }
        }
    }
    if (cleared == 0)
        return false;
    // Just the newly cleared cells are added, so m_count stays equal to the number of true cells
    // and coverage() needs no scan.
    m_count += cleared;
    m_points.append(QPointF(x, y));
    return true;
}

void SiloFogGrid::clearCells(int count)
{
    // Goes row by row from the top left and stops at the last cell if `count` asks for more than
    // are left.
    for (int i = 0; i < kCells && count > 0; ++i) {
        if (!m_cleared[i]) {
            m_cleared[i] = true;
            ++m_count;
            --count;
        }
    }
}

SiloExperience::SiloExperience(const QString &key, QWidget *child, QWidget *parent)
    : ExperienceHost(experienceFrameValues(ExperienceKind::Silo), key, child, new SiloScope, parent),
      m_random(QRandomGenerator::global()->generate64())
{
    focusNode()->setAccessibleName(QStringLiteral("Silo experience shortcuts"));
    // The cast holds because the constructor above hands the host a SiloScope.
    static_cast<SiloScope *>(scope())->onToggle = [this] { toggle(); };
    m_ambient = ExperienceAnimation::controller(this, kAmbientMs, -1);
    m_reveal = ExperienceAnimation::controller(this, kRevealMs);
    m_hatch = ExperienceAnimation::controller(this, kHatchMs);
    // Each tick goes through changed(), so the stage gets the animation values together with the
    // flags.
    for (QVariantAnimation *animation : {m_ambient, m_reveal, m_hatch})
        connect(animation, &QVariantAnimation::valueChanged, this, &SiloExperience::changed);
    connect(m_hatch, &QAbstractAnimation::finished, this, &SiloExperience::hatchFinished);
    m_stage = new SiloStage(this, [this](QPointF point, QSizeF size) { wipeAt(point, size); }, [this] { exit(); });
    // Decoded ahead, so the observation view opens on its picture at once.
    ExperienceAssets::hold(this, {QStringLiteral(":/") + siloSurfacePicture(SiloSurfaceVariant::Green),
                                    QStringLiteral(":/") + siloSurfacePicture(SiloSurfaceVariant::Contaminated)});
    changed();
}

SiloExperience::~SiloExperience()
{
    // What the controllers emit while they are torn down must not reach changed() on a
    // half-destroyed object.
    for (QVariantAnimation *animation : {m_ambient, m_reveal, m_hatch})
        animation->disconnect(this);
}

double SiloExperience::ambientValue() const { return valueOf(m_ambient); }
double SiloExperience::revealValue() const { return valueOf(m_reveal); }
double SiloExperience::hatchValue() const { return valueOf(m_hatch); }
bool SiloExperience::isAmbientRunning() const { return m_ambient->state() == QAbstractAnimation::Running; }
bool SiloExperience::isHatchRunning() const { return m_hatch->state() == QAbstractAnimation::Running; }

AppTheme SiloExperience::siloTheme()
{
    const QColor amber = argb(0xFFE3A63A), lightAmber = argb(0xFFFFD47B), nearBlack = argb(0xFF080A09);
    const auto amberAt = [amber](qreal alpha) { return Theme::withAlpha(amber, alpha); };
    // Starts from the plain theme, so a role not set below keeps its plain value.
    AppTheme theme = AppTheme::plain();
    theme.primary = amber;
    theme.onPrimary = nearBlack;
    theme.secondary = argb(0xFF4A4D46);
    theme.surface = argb(0xFF171A18);
    theme.onSurface = argb(0xFFF2E8D4);
    theme.outline = amberAt(0.46);
    theme.background = nearBlack;
    theme.canvas = argb(0xFF151815);
    theme.divider = amberAt(0.22);
    theme.icon = lightAmber;
    theme.filled = AppTheme::ButtonStyle{amber, amber, nearBlack, Qt::transparent, {8, 0}};
    theme.outlined = AppTheme::ButtonStyle{Qt::transparent, Qt::transparent, lightAmber, amberAt(0.68), {8, 1}};
    theme.chip = {argb(0xFF232721), amberAt(0.26), amberAt(0.42), {6, 1}};
    theme.bodyText = argb(0xFFE8E0D0);
    theme.displayText = lightAmber;
    theme.inputs = AppTheme::InputStyle{Theme::withAlpha(argb(0xFF171A18), 0.88), Theme::white(0.16), amber, 8, 1.5};

    DetailPageRoles &page = theme.detailPage;
    page.page = page.scrim = nearBlack;
    page.header = {Theme::withAlpha(argb(0xFF20231F), 0.97), amberAt(0.48), lightAmber, true, false};
    page.actions = {amber, Theme::withAlpha(argb(0xFF20231F), 0.94), argb(0xFF8F7E5C), 2, true};
    page.chips = {DetailPageRoles::Chips::Genre{argb(0xFF282B26), argb(0xFF867858), 5}, 6, argb(0xFF8D7D5C)};
    DetailPageRoles::InfoCard &card = page.infoCard;
    card.radius = 8;
    card.border = argb(0xFF887B61);
    card.borderWidth = 1.8;
    card.fill = ExperienceKit::evenStops({argb(0xFF3A3D36), argb(0xFF171A17), argb(0xFF292C27)});
    card.from = {0, 0}, card.to = {1, 1};
    card.stripFill = argb(0xFF252822);
    card.stripBorder = amberAt(0.52);
    card.stripRadius = 4;
    card.glowInner = Theme::white(0.035);
    card.glowMiddle = amberAt(0.06);
    card.divider = amberAt(0.22);
    card.iconColors = {{0xFFE3A63A, 0xFF3D321F}};
    page.tabs = {amber, 50, 5, 0.22, Theme::withAlpha(argb(0xFF151714), 0.72), argb(0xFF77705F),
                 Theme::withAlpha(lightAmber, 0.78), amberAt(0.28), argb(0xFFB8AF9D), true, argb(0xFF9A907D), lightAmber};
    DetailPageRoles::Files &files = page.files;
    files.cardFill = argb(0xFF1B1E1A), files.cardBorder = amberAt(0.28);
    files.episodeFill = argb(0xFF1A1D1A), files.episodeBorder = amberAt(0.24);
    files.qualityFill = argb(0xFF20231F), files.qualityBorder = argb(0xFF756B56);
    files.qualityBorderWidth = 1.5, files.qualityRadius = 7;
    files.buttons.fill({lightAmber, argb(0xFF292C27), argb(0xFF857557), 1.5, 6});
    files.promptAccent = amber;
    return theme;
}

AppTheme SiloExperience::appliedTheme() const
{
    // exit() drops m_themed at once, while m_active, and with it isThemeApplied(), holds until the
    // hatch has finished; the mixed theme below serves that span.
    if (m_themed)
        return siloTheme();
    // The hatch is closing: the colours go back as it plays, while the page's controls keep Silo's
    // look with its skins until it has closed.
    AppTheme closing = AppTheme::plain();
    closing.detailPage = siloTheme().detailPage;
    return closing;
}

void SiloExperience::toggle()
{
    // While the hatch plays m_active is still true, so a toggle goes to exit(), which ignores it;
    // entering again has to wait for the end.
    if (m_active)
        exit();
    else
        enter();
}

void SiloExperience::enter()
{
    // A past visit may have left the reveal at its end, so both controllers go back to 0 before
    // the new one begins.
    setValue(m_hatch, 0);
    setValue(m_reveal, 0);
    m_fog.reset();
    m_active = true;
    m_revealed = false;
    m_exiting = false;
    m_themed = true;
    // Drawn anew on each entry, then fixed until the next.
    m_surface = m_random.nextBool() ? SiloSurfaceVariant::Green : SiloSurfaceVariant::Contaminated;
    if (isVisible())
        focusNode()->setFocus(Qt::OtherFocusReason);
    if (!reduceMotion())
        m_ambient->start();
    changed();
}

void SiloExperience::wipeAt(QPointF point, const QSizeF &size)
{
    if (!m_active || m_revealed || m_exiting)
        return;
    if (!m_fog.wipeAt(point, size))
        return;
    // Of 448 cells, 313 give 0.699 and 314 give 0.701, so the 314th cleared cell starts the
    // reveal.
    if (m_fog.coverage() >= SiloFogGrid::kRevealCoverage) {
        // Set before the reveal moves, because its ticks run changed(), and so that later wipes
        // are turned away above.
        m_revealed = true;
        m_ambient->stop();
        if (reduceMotion())
            setValue(m_reveal, 1);
        else
            m_reveal->start();
    }
    changed();
}

void SiloExperience::exit()
{
    if (!m_active || m_exiting)
        return;
    m_ambient->stop();
    // Stopped but not rewound: the stage keeps the reveal value reached so far while the hatch
    // plays.
    m_reveal->stop();
    if (reduceMotion()) {
        m_active = false;
        m_revealed = false;
        m_themed = false;
    } else {
        // m_active stays true here; hatchFinished() clears it when the animation ends.
        m_exiting = true;
        m_themed = false;
        m_hatch->start();
    }
    changed();
}

void SiloExperience::hatchFinished()
{
    // Lets through just the end of a real exit; a second call after the flags are cleared does
    // nothing.
    if (!m_exiting)
        return;
    m_active = false;
    m_revealed = false;
    m_exiting = false;
    // Rewound after the flags are cleared, so a changed() run by the rewind already finds the
    // experience idle.
    setValue(m_hatch, 0);
    changed();
}

void SiloExperience::onReduceMotionChanged(bool reduce)
{
    // A running hatch or reveal is left to finish; the case below is a hatch paused while the app
    // was away.
    if (reduce) {
        m_ambient->stop();
        // A hatch that cannot go on ends the exit at once, as an exit under reduced motion does.
        if (m_exiting && !isHatchRunning()) {
            m_exiting = false;
            m_active = false;
            m_revealed = false;
            setValue(m_hatch, 0);
        }
    } else if (m_active && !m_revealed && !m_exiting && !isAmbientRunning()) {
        // The ambient loop belongs to the fogged state alone, so it comes back just there.
        m_ambient->start();
    }
    changed();
}

void SiloExperience::onLifecycleChanged(AppLifecycleState state)
{
    // The hatch is paused, not stopped, and m_exiting stays set, so the exit can go on after the
    // return.
    if (state != AppLifecycleState::resumed) {
        m_ambient->stop();
        if (m_hatch->state() == QAbstractAnimation::Running)
            m_hatch->pause();
        return;
    }
    // Tested before m_active, which is still true during an exit and would otherwise restart the
    // wrong animation.
    if (m_exiting) {
        if (!reduceMotion()) {
            // Goes on from where it paused: 400 ms into the hatch, 650 ms are left.
            forward(m_hatch);
        } else {
            // Stopped for good otherwise: back could never leave the page.
            m_hatch->stop();
            // Stopping partway emits no finished signal, so the end of the exit is called by hand.
            hatchFinished();
        }
        return;
    }
    if (!m_active || reduceMotion())
        return;
    if (m_revealed && revealValue() < 1 && m_reveal->state() != QAbstractAnimation::Running)
        forward(m_reveal);
    else if (!m_revealed)
        m_ambient->start();
}

void SiloExperience::changed()
{
    {
        // The braces end this guard's life before the phase and the stage are synced.
        ExperienceScope::NotifyOnce once(scope());
        static_cast<SiloScope *>(scope())->setActive(m_active);
        // The theme's target first: what restyles on the scope's change finds the theme's roles.
        syncTheme();
    }
    syncPhase();
    if (m_stage)
        m_stage->sync({m_active, m_revealed, m_exiting, reduceMotion(), valueOf(m_ambient), valueOf(m_reveal),
                       valueOf(m_hatch), m_surface, m_fog.points()});
    // Last, so that listeners find the scope, theme and stage already in step with the flags.
    Q_EMIT stateChanged();
}

namespace {
// Being a namespace-scope constant, it registers the factory during static initialisation, with no
// call from elsewhere.
const ExperienceRegistration kRegistration(ExperienceKind::Silo, [](const QString &key, QWidget *child) -> ExperienceHost * {
    return new SiloExperience(key, child);
});
} // namespace
