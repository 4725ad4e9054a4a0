/*
 * Paints the round button that opens or leaves the experience, showing a flask while idle and a
 * vent while active. refreshed() ties it to a scope, registers it as that scope's focusNode so the
 * experience can return focus to it, and starts or stops the pulse and the spin from the scope's
 * flags; paintEvent() only reads their current values. Without a scope it asks for no space and
 * paints nothing.
 */
#include "features/special_experience/breaking_bad/breaking_bad_experience_button.h"

#include "features/special_experience/breaking_bad/breaking_bad_experience.h"
#include "features/special_experience/breaking_bad/breaking_bad_painters.h"
#include "shared/controls.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace {

constexpr int kDiameter = 48;
constexpr int kStartGap = 8;
constexpr std::chrono::milliseconds kPulse{1500};
constexpr std::chrono::milliseconds kFanSpin{600};

} // namespace

BreakingBadExperienceButton::BreakingBadExperienceButton(QWidget *parent)
    : ExperienceToggleButton(QStringLiteral("breaking-bad-experience-button"), {kDiameter + kStartGap, kDiameter}, 0, parent)
{
    setFocusPolicy(Qt::StrongFocus);
    m_pulse.setDuration(int(kPulse.count()));
    m_pulse.setStartValue(0.0);
    m_pulse.setEndValue(1.0);
    connect(&m_pulse, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    m_spin.setDuration(int(kFanSpin.count()));
    m_spin.setStartValue(0.0);
    m_spin.setEndValue(360.0);
    // Loops until stopped; refreshed() ends it when the exit is over.
    m_spin.setLoopCount(-1);
    connect(&m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    follow();
}

QSize BreakingBadExperienceButton::sizeHint() const
{
    return m_scope ? QSize(kDiameter + kStartGap, kDiameter) : QSize(0, 0);
}

void BreakingBadExperienceButton::paintEvent(QPaintEvent *)
{
    if (!m_scope)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The gap lies on the leading side: the circle starts at x = 8 left to right, and at 0 right
    // to left.
    QRectF circle(rtl ? 0 : kStartGap, 0, kDiameter, kDiameter);
    if (m_pulse.state() == QAbstractAnimation::Running) {
        // Half a sine wave, so the size starts and ends at 1 without a jump and peaks at 1.1
        // halfway.
        const qreal scale = 1 + 0.1 * std::sin(std::numbers::pi * m_pulse.currentValue().toReal());
        const QPointF c = circle.center();
        painter.translate(c);
        painter.scale(scale, scale);
        painter.translate(-c);
    }
    if (!isEnabled())
        painter.setOpacity(0.45);
    painter.setPen(QPen(QColor::fromRgba(0xFF638447), 1));
    painter.setBrush(QColor::fromRgba(0xD91A3024));
    // Inset by half the 1 px pen, which keeps the outline inside the circle.
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    paintFocusRing(painter, this, circle, circle.height() / 2);
    if (m_scope->active()) {
        painter.translate(circle.center());
        painter.rotate(m_spin.state() == QAbstractAnimation::Running ? m_spin.currentValue().toReal() : 0);
        // Back by half of the 22 px icon, so it turns about its own centre.
        painter.translate(-11, -11);
        LabPaint::paintVent(painter, QSizeF(22, 22));
    } else {
        painter.translate(circle.center() - QPointF(12.5, 12.5));
        LabPaint::paintFlaskIcon(painter, QSizeF(25, 25));
    }
}

BreakingBadExperienceButton::Face BreakingBadExperienceButton::face(const BreakingBadScope &scope) const
{
    const bool active = scope.active();
    const QString tip = active ? QStringLiteral("خروج از تجربه")
        : scope.downloadsSelected() ? QStringLiteral("برای تجربه ویژه، تب اطلاعات را باز کن")
                                    : QStringLiteral("تجربه ویژه • Breaking Bad");
    // The last value is true only when idle on the downloads tab, where start() refuses; an active
    // experience can be left from either tab.
    return {tip, {}, !active && scope.downloadsSelected()};
}

void BreakingBadExperienceButton::refreshed(const BreakingBadScope *found)
{
    auto *scope = const_cast<BreakingBadScope *>(found);
    if (scope != m_scope) {
        // Cleared only if it still names this button, as another may have registered since.
        if (m_scope && m_scope->focusNode == this)
            m_scope->focusNode = nullptr;
        m_scope = scope;
        if (scope)
            scope->focusNode = this;
        // A new scope may pulse once more; within one scope the pulse starts a single time,
        // however often this runs.
        m_pulseDone = false;
        updateGeometry();
    }
    if (!m_scope) {
        m_pulse.stop();
        m_spin.stop();
        return;
    }
    const bool active = m_scope->active();
    const bool pulse = m_scope->showDiscoveryPulse() && m_scope->motionEnabled() && !active;
    if (pulse && !m_pulseDone) {
        m_pulseDone = true;
        m_pulse.start();
    } else if (!pulse) {
        m_pulse.stop();
    }
    // The fan turns only during the ventilation; otherwise an active button shows it still.
    if (active && m_scope->exiting() && m_scope->motionEnabled()) {
        if (m_spin.state() != QAbstractAnimation::Running)
            m_spin.start();
    } else {
        m_spin.stop();
    }
}
