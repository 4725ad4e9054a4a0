/*
 * Shows the volume for a short while as a glass panel that slides and fades in at the right edge.
 * Each setVolume call refreshes the value, but only a new change counter reveals the panel and
 * restarts the hide timer, whose end calls show(false). The transition feeds applyProgress, which
 * sets the opacity and calls place for the slide. m_showing is the state being headed for and
 * m_progress is how far the panel has come, so a change of direction can start from the middle.
 */
#include "features/playback/player_volume_indicator.h"

#include "core/theme.h"
#include "core/utils.h"
#include "features/playback/player_controls_p.h"
#include "platform/reduced_motion.h"

#include <QAccessible>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPauseAnimation>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr int kEdgeInset = 16;
constexpr int kFaceWidth = 44;

double clamped(double volume)
{
    // The finite check comes first because std::clamp would hand NaN back unchanged. An infinite
    // volume also counts as 0, not as full.
    return std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0;
}

int percentOf(double volume)
{
    // Rounds to the nearest percent, so 0.456 gives 46; the clamp keeps the result within 0 to
    // 100.
    return int(std::lround(100 * clamped(volume)));
}

// Icon, bar and percentage, painted in one go.
class VolumeFace : public QWidget {
public:
    // The face stores no values of its own but asks the indicator on each paint, so an update() is
    // enough after a change. The indicator is passed separately because it is not the face's
    // parent.
    explicit VolumeFace(PlayerVolumeIndicator *indicator, QWidget *parent) : QWidget(parent), m_indicator(indicator)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFont(Theme::font(Theme::TextStyle::LabelSmall, QFont::Bold));
    }
    QSize sizeHint() const override
    {
        // From top to bottom: icon, gap, bar, gap, text. The sum has to agree with the positions
        // in paintEvent, where the bar starts at 32 = 22 + 10.
        return {kFaceWidth, 22 + 10 + m_indicator->barHeight() + 8 + fontMetrics().height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int iconX = (width() - 22) / 2;
        painter.drawPixmap(iconX, 0, iconPixmap(m_indicator->icon(), 22, m_indicator->iconColor(), devicePixelRatioF()));
        const int barHeight = m_indicator->barHeight();
        const QRectF bar((width() - 6) / 2.0, 32, 6, barHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::white(0.18));
        painter.drawRoundedRect(bar, 3, 3);
        // The fill grows up from the bottom. With a bar of 112 and a volume of 0.25 it is 28 high
        // and starts at 32 + 112 - 28 = 116.
        const qreal filled = bar.height() * clamped(m_indicator->volume());
        painter.setBrush(Theme::color(Theme::kPrimary));
        painter.drawRoundedRect(QRectF(bar.left(), bar.bottom() - filled, bar.width(), filled), 3, 3);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(0, bar.bottom() + 8, width(), fontMetrics().height()), Qt::AlignCenter,
                         m_indicator->percentageText());
    }

private:
    PlayerVolumeIndicator *m_indicator;
};

} // namespace

// The first counter is only stored, so construction shows nothing; the panel appears when
// setVolume brings a different one. The reduced motion preference is read once, here.
PlayerVolumeIndicator::PlayerVolumeIndicator(double volume, int changeCounter, QWidget *parent, Timings timings)
    : QWidget(parent), m_timings(timings), m_reducedMotion(platformPrefersReducedMotion()), m_volume(volume),
      m_counter(changeCounter)
{
    setObjectName(QStringLiteral("player-volume-indicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setLayoutDirection(Qt::RightToLeft);
    setAccessibleName(accessibleLabel());

    m_fader = new QWidget(this);
    m_fader->setObjectName(QStringLiteral("player-volume-indicator-opacity"));
    m_fader->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The effect sits on the inner fader, which holds the panel, so fading and sliding leave the
    // indicator's own geometry alone.
    m_opacity = new QGraphicsOpacityEffect(m_fader);
    m_opacity->setOpacity(0);
    m_fader->setGraphicsEffect(m_opacity);
    m_face = new VolumeFace(this, nullptr);
    m_panel = new PlayerGlassPanel(m_face, 10, 18, 14, Theme::black(0.56), m_fader);
    m_panel->setObjectName(QStringLiteral("player-volume-indicator-panel"));
    m_panel->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Serves as a one-shot timer. Stopping it before its end does not emit finished, so a restart
    // cannot hide the panel by accident.
    m_hideTimer = new QPauseAnimation(int(m_timings.visibleTime.count()), this);
    connect(m_hideTimer, &QAbstractAnimation::finished, this, [this] { show(false); });
    m_transition = new QVariantAnimation(this);
    m_transition->setDuration(int(m_timings.transition.count()));
    connect(m_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { applyProgress(v.toReal()); });
    // The same animation runs in both directions, so its end hides the widget only if hiding is
    // still the goal.
    connect(m_transition, &QAbstractAnimation::finished, this, [this] {
        if (!m_showing)
            setVisible(false);
    });
    setVisible(false);
}

PlayerVolumeIndicator::~PlayerVolumeIndicator()
{
    // Both animations are children and would outlive this body, so they are stopped while the
    // members their handlers use still exist.
    m_hideTimer->stop();
    m_transition->stop();
}

void PlayerVolumeIndicator::setVolume(double volume, int changeCounter)
{
    // Has to be compared before the member is overwritten.
    const bool valueChanged = volume != m_volume;
    m_volume = volume;
    setAccessibleName(accessibleLabel());
    if (valueChanged || changeCounter != m_counter) {
        m_face->update();
        if (isVisible()) {
            QAccessibleEvent event(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
    // With the same counter, a new value repaints the panel if it is up but neither reveals it nor
    // extends its time.
    if (changeCounter == m_counter)
        return;
    m_counter = changeCounter;
    show(true);
    // start() does nothing on a running animation, so it is stopped first to give the full visible
    // time again. Quick successive changes therefore keep the panel open.
    m_hideTimer->stop();
    m_hideTimer->start();
}

AppIcon PlayerVolumeIndicator::icon() const
{
    // Written as a negation so that NaN also counts as muted, along with zero and negative values;
    // iconColor uses the matching test.
    if (!(m_volume > 0))
        return AppIcon::VolumeOff;
    return m_volume < 0.5 ? AppIcon::VolumeDown : AppIcon::VolumeUp;
}

QColor PlayerVolumeIndicator::iconColor() const
{
    return m_volume > 0 ? Theme::color(Theme::kPrimary) : QColor(0x9C, 0xA3, 0xAF);
}

QString PlayerVolumeIndicator::percentageText() const
{
    return faDigits(percentOf(m_volume)) + QStringLiteral("٪");
}

QString PlayerVolumeIndicator::accessibleLabel() const
{
    return QStringLiteral("صدای پخش، ") + faDigits(percentOf(m_volume)) + QStringLiteral(" درصد");
}

int PlayerVolumeIndicator::barHeight() const
{
    const QSize window = this->window() ? this->window()->size() : size();
    // The small window check comes first and needs only one short side: 800 by 350 gives 88.
    // Beyond it, 1280 by 720 gives 132 and 1280 by 700 gives 112.
    if (window.width() < 600 || window.height() < 360)
        return 88;
    if (std::min(window.width(), window.height()) >= 720)
        return 132;
    return 112;
}

void PlayerVolumeIndicator::show(bool visible)
{
    // Being asked again for the same goal must not restart the transition, so a further change
    // while shown only renews the timer in setVolume.
    if (visible == m_showing)
        return;
    m_showing = visible;
    if (visible) {
        setVisible(true);
        raise();
        place();
        m_panel->invalidateBackdrop();
    }
    m_transition->stop();
    // No animation runs on this path, so its finished handler will not hide the widget; that has
    // to happen here.
    if (m_reducedMotion || m_timings.transition.count() <= 0) {
        applyProgress(visible ? 1 : 0);
        if (!visible)
            setVisible(false);
        return;
    }
    // Starting from the present progress avoids a jump when the direction turns. A hide that
    // begins at 0.6 goes from 0.6 to 0, over the full duration.
    m_transition->setStartValue(m_progress);
    m_transition->setEndValue(visible ? 1.0 : 0.0);
    m_transition->start();
}

void PlayerVolumeIndicator::applyProgress(qreal t)
{
    m_progress = t;
    // Progress itself stays linear; opacity and slide each apply their own curve to it, so
    // m_progress remains a valid start for a reversed transition.
    const qreal fade = QEasingCurve(QEasingCurve::OutQuad).valueForProgress(t);
    m_opacity->setOpacity(fade);
    // Fully shown, the panel is painted directly rather than through the effect's offscreen pass.
    m_opacity->setEnabled(t < 1);
    place();
}

void PlayerVolumeIndicator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void PlayerVolumeIndicator::place()
{
    // The bar height depends on the window's size, so the cached size hint is dropped before the
    // panel is measured.
    m_face->updateGeometry();
    const QSize panel = m_panel->sizeHint();
    const qreal slide = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(m_progress);
    // At progress 0 the panel sits 22 percent of its width to the right of its resting place, and
    // at 1 the offset is 0. A panel 100 wide starts 22 pixels off.
    const int offset = int(std::lround((1 - slide) * 0.22 * panel.width()));
    m_fader->setGeometry(width() - kEdgeInset - panel.width() + offset, (height() - panel.height()) / 2,
                         panel.width(), panel.height());
    // The fader carries the position, so the panel stays at the origin inside it.
    m_panel->setGeometry(QRect(QPoint(0, 0), panel));
}
