/*
 * Paints a checkable button as a sliding switch. A change of the checked state emits toggled,
 * which runs slideTo; that moves m_position between 0 and 1, either at once or through m_slide,
 * and asks for a repaint at each new position. paintEvent derives the knob's place and size, the
 * colours and the outline from that one number, so they change together.
 */
#include "shared/toggle_switch.h"

#include "core/theme.h"
#include "platform/reduced_motion.h"
#include "shared/app_theme.h"
#include "shared/controls.h"

#include <QPainter>
#include <QVariantAnimation>

namespace {

constexpr int kRoom = 4;   // around the track: the focus ring and the hover halo
constexpr int kSlideMs = 150;
constexpr qreal kOffKnob = 16;
constexpr qreal kOnKnob = 24;

} // namespace

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent), m_slide(new QVariantAnimation(this))
{
    setCheckable(true);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_position = value.toReal();
        update();
    });
    // Tied to toggled and not to clicked, so setChecked called from code moves the knob too.
    connect(this, &QAbstractButton::toggled, this, &ToggleSwitch::slideTo);
}

QSize ToggleSwitch::sizeHint() const
{
    return {kTrackWidth + 2 * kRoom, kTrackHeight + 2 * kRoom};
}

QRectF ToggleSwitch::trackRect() const
{
    return QRectF((width() - kTrackWidth) / 2.0, (height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight);
}

void ToggleSwitch::slideTo(bool on)
{
    const qreal target = on ? 1 : 0;
    // Stopped first, or a slide still running would write over the position set below.
    m_slide->stop();
    // A switch not on screen yet, or with motion reduced, is simply in its place.
    if (!isVisible() || reducedMotion().prefersReducedMotion()) {
        m_position = target;
        update();
        return;
    }
    // Starting from the present position lets a switch flipped in mid-slide turn back from there
    // without a jump.
    m_slide->setStartValue(m_position);
    m_slide->setEndValue(target);
    m_slide->start();
}

bool ToggleSwitch::showsFocusRing() const
{
    return showsKeyboardFocus(this);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme theme = AppTheme::of(this);
    const qreal t = m_position;
    const QRectF track = trackRect();
    const qreal radius = track.height() / 2;

    // Off: a dark track with a clear outline. On: the accent fills it and the outline goes.
    painter.setPen(Qt::NoPen);
    painter.setBrush(mixColors(Theme::white(0.06), theme.primary, t));
    painter.drawRoundedRect(track, radius, radius);
    if (t < 1) {
        const qreal border = 2;
        QColor outline = Theme::white(0.5);
        outline.setAlphaF(outline.alphaF() * (1 - t));
        painter.setPen(QPen(outline, border));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the path moves in by 1 to keep the 2 pixel outline
        // inside the track, and the radius goes from 16 to 15 with it.
        const qreal half = border / 2;
        painter.drawRoundedRect(track.adjusted(half, half, -half, -half), radius - half, radius - half);
    }

    // "On" sits at the reading end: the left under right-to-left.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The centre runs from 16 to 36 across the 52 pixel track. At t = 0.25 under right-to-left,
    // `along` is 0.75 and the centre stands at 16 + 20 * 0.75 = 31.
    const qreal startX = track.left() + radius;
    const qreal endX = track.right() - radius;
    const qreal along = rtl ? 1 - t : t;
    const QPointF centre(startX + (endX - startX) * along, track.center().y());
    // The sizes are diameters until halved here: 16 off, 20 halfway, 24 on, and 28 while pressed
    // in either state.
    const qreal knob = (isDown() ? kOnKnob + 4 : kOffKnob + (kOnKnob - kOffKnob) * t) / 2;
    if (underMouse() || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::withAlpha(t > 0.5 ? theme.primary : theme.onSurface, isDown() ? 0.16 : 0.08));
        // A radius of 20 reaches 4 pixels past the 32 pixel track, which is just the room kRoom
        // keeps; a larger halo would be cut off.
        painter.drawEllipse(centre, 20, 20);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(mixColors(Theme::white(0.62), Qt::white, t));
    painter.drawEllipse(centre, knob, knob);

    // Around the track, in the room kept for it.
    const QRectF ring = track.adjusted(-kRoom, -kRoom, kRoom, kRoom);
    paintFocusRing(painter, this, ring, ring.height() / 2);
}
