/*
 * Draws two handles over a range and turns presses, drags and keys into values on its grid.
 * positionOf() and valueAt() convert between values and pixels over the same track() and mirror
 * alike under right-to-left. Pointer and key input goes through moveActive(), which moves the
 * handle named by m_active, stops it at the other one and emits valuesChanged() if something
 * changed. setValues() stores what it is given and emits nothing.
 */
#include "shared/range_slider.h"

#include "core/theme.h"
#include "shared/controls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kHandleRadius = 10;
constexpr double kTrackHeight = 4;
} // namespace

RangeSlider::RangeSlider(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setObjectName(QStringLiteral("range-slider"));
}

void RangeSlider::setRange(double minimum, double maximum, int divisions)
{
    m_min = minimum;
    // A maximum below the minimum collapses the range to one point; std::clamp() in snap() and
    // positionOf() needs its bounds in order.
    m_max = std::max(minimum, maximum);
    m_divisions = std::max(0, divisions);
    update();
}

void RangeSlider::setValues(double start, double end)
{
    if (start == m_start && end == m_end)
        return;
    m_start = start;
    m_end = end;
    update();
}

void RangeSlider::setActiveHandle(Handle handle)
{
    m_active = handle;
    update();
}

double RangeSlider::step() const
{
    return m_divisions > 0 ? (m_max - m_min) / m_divisions : (m_max - m_min) / 100.0;
}

double RangeSlider::snap(double value) const
{
    value = std::clamp(value, m_min, m_max);
    // An empty range has a step of 0, so it must return before the division below.
    if (m_divisions <= 0 || m_max <= m_min)
        return value;
    // Over 0 to 10 with 4 divisions the step is 2.5: 6 gives round(2.4) = 2 and snaps to 5, while
    // 9 gives round(3.6) = 4 and takes the maximum.
    const double k = std::round((value - m_min) / step());
    // Computed from the index, not accumulated, so the last division lands on the maximum exactly.
    return k >= m_divisions ? m_max : m_min + k * step();
}

QRectF RangeSlider::track() const
{
    const double y = height() / 2.0;
    // The inset of 12 at each end keeps a handle's disc inside the widget at the bounds. The
    // minimum width of 1 keeps valueAt() from dividing by zero.
    return QRectF(kHandleRadius + 2, y - kTrackHeight / 2, std::max(1.0, width() - 2 * (kHandleRadius + 2)), kTrackHeight);
}

double RangeSlider::positionOf(double value) const
{
    const QRectF t = track();
    const double span = m_max - m_min;
    // In a widget 200 wide the track runs from 12 to 188, so 2.5 in 0 to 10 lies at 12 + 0.25 *
    // 176 = 56, or at 144 under right-to-left. An empty range puts both handles at the minimum's
    // end.
    double fraction = span > 0 ? (std::clamp(value, m_min, m_max) - m_min) / span : 0;
    if (layoutDirection() == Qt::RightToLeft)
        fraction = 1 - fraction;
    return t.left() + fraction * t.width();
}

QPointF RangeSlider::handleCentre(Handle handle) const
{
    return {positionOf(handle == Handle::Start ? m_start : m_end), height() / 2.0};
}

double RangeSlider::valueAt(double x) const
{
    const QRectF t = track();
    // The inverse of positionOf(), with positions beyond the track counting as its ends. On that
    // same track x = 60 gives 48 / 176, or about 2.73, which snaps to 2.5 with 4 divisions.
    double fraction = std::clamp((x - t.left()) / t.width(), 0.0, 1.0);
    if (layoutDirection() == Qt::RightToLeft)
        fraction = 1 - fraction;
    return snap(m_min + fraction * (m_max - m_min));
}

void RangeSlider::moveActive(double value)
{
    double start = m_start;
    double end = m_end;
    // The handle stops at the other instead of pushing it: with 5 and 7.5 set, dragging the start
    // to 10 leaves both at 7.5.
    if (m_active == Handle::Start)
        start = std::min(value, end);
    else
        end = std::max(value, start);
    if (start == m_start && end == m_end)
        return;
    m_start = start;
    m_end = end;
    update();
    Q_EMIT valuesChanged(m_start, m_end);
}

void RangeSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF t = track();
    const QColor accent = Theme::color(Theme::kPrimary);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::white(0.16));
    painter.drawRoundedRect(t, kTrackHeight / 2, kTrackHeight / 2);
    const double a = positionOf(m_start);
    const double b = positionOf(m_end);
    painter.setBrush(isEnabled() ? accent : Theme::white(0.3));
    // Under right-to-left the start lies to the right of the end, hence the smaller position and
    // the absolute width.
    painter.drawRoundedRect(QRectF(std::min(a, b), t.top(), std::abs(b - a), t.height()), kTrackHeight / 2, kTrackHeight / 2);
    if (m_divisions > 0 && m_divisions <= 40) {
        painter.setBrush(Theme::white(0.35));
        for (int i = 0; i <= m_divisions; ++i) {
            const double x = positionOf(m_min + i * step());
            painter.drawEllipse(QPointF(x, t.center().y()), 1, 1);
        }
    }
    // The end handle is drawn last and so lies on top when both share a spot.
    for (Handle handle : {Handle::Start, Handle::End}) {
        const QPointF centre = handleCentre(handle);
        if (showsKeyboardFocus(this) && handle == m_active) {
            painter.setBrush(Theme::withAlpha(accent, 0.25));
            painter.drawEllipse(centre, kHandleRadius + 6, kHandleRadius + 6);
        }
        painter.setBrush(isEnabled() ? accent : Theme::white(0.4));
        painter.drawEllipse(centre, kHandleRadius, kHandleRadius);
        if (handle == m_active) {
            const qreal reach = kHandleRadius + 5;
            paintFocusRing(painter, this, QRectF(centre - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)), reach);
        }
    }
}

void RangeSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const double x = event->position().x();
    const double toStart = std::abs(x - positionOf(m_start));
    const double toEnd = std::abs(x - positionOf(m_end));
    // A press exactly halfway between two separate handles is a tie as well; it does not lie
    // beyond the end handle, so it picks the start.
    if (toStart != toEnd) {
        m_active = toStart < toEnd ? Handle::Start : Handle::End;
    } else {
        // Handles on one spot: the side of the press picks the one that can move that way.
        const bool towardsMax = (layoutDirection() == Qt::RightToLeft) ? x < positionOf(m_end) : x > positionOf(m_end);
        m_active = towardsMax ? Handle::End : Handle::Start;
    }
    m_dragging = true;
    moveActive(valueAt(x));
    // moveActive() does not repaint when the value stays the same, yet the press may have changed
    // the active handle.
    update();
    event->accept();
}

void RangeSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    moveActive(valueAt(event->position().x()));
}

void RangeSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    // The last position is applied first, so valuesChanged() comes before dragFinished(), and
    // isDragging() is already false when the latter is emitted.
    moveActive(valueAt(event->position().x()));
    m_dragging = false;
    Q_EMIT dragFinished();
}

void RangeSlider::keyPressEvent(QKeyEvent *event)
{
    int direction = 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    switch (event->key()) {
    case Qt::Key_Up: direction = 1; break;
    case Qt::Key_Down: direction = -1; break;
    case Qt::Key_Right: direction = rtl ? -1 : 1; break;
    case Qt::Key_Left: direction = rtl ? 1 : -1; break;
    // With the end handle active, Home brings it only down to the start, since moveActive() stops
    // it there; End with the start handle active works the same way.
    case Qt::Key_Home: moveActive(m_min); return;
    case Qt::Key_End: moveActive(m_max); return;
    default: QWidget::keyPressEvent(event); return;
    }
    const double current = m_active == Handle::Start ? m_start : m_end;
    if ((direction < 0 && current <= m_min) || (direction > 0 && current >= m_max))
        return;
    // From a value off the grid (a start below the bounds) the first step lands on the grid.
    const double snapped = snap(current);
    double next = snapped;
    // A whole step is added when the value was on the grid or when snapping went against the key.
    // With a step of 2.5, Up from 6 snaps back to 5 and goes on to 7.5, while Down from 6 stops at
    // 5.
    if (snapped == current || (direction > 0) != (snapped > current))
        next = snap(snapped + direction * step());
    moveActive(next);
    Q_EMIT dragFinished();
}

void RangeSlider::focusInEvent(QFocusEvent *event)
{
    // Tab enters at the start handle and Shift+Tab at the end handle, so focusNextPrevChild() can
    // visit both before leaving. Focus gained in other ways keeps the active handle.
    if (event->reason() == Qt::TabFocusReason)
        m_active = Handle::Start;
    else if (event->reason() == Qt::BacktabFocusReason)
        m_active = Handle::End;
    QWidget::focusInEvent(event);
    update();
}

void RangeSlider::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

bool RangeSlider::focusNextPrevChild(bool next)
{
    // Tab walks from the start handle to the end handle before it leaves the slider.
    if (hasFocus()) {
        if (next && m_active == Handle::Start) {
            setActiveHandle(Handle::End);
            // Returning true tells Qt the key is dealt with, so focus stays on this widget while
            // the active handle changes.
            return true;
        }
        if (!next && m_active == Handle::End) {
            setActiveHandle(Handle::Start);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}
