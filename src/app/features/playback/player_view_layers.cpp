/*
 * Draws and places what lies over the video while it loads or after playback has failed. The
 * loading layer and the error view each position their back button by hand in resizeEvent, in the
 * corner where reading starts, since no layout manages it. Callbacks are moved into the click
 * connections, and an empty one makes the click do nothing. The indicator animates only while it
 * is shown without a known fraction, so setFraction and the show and hide events share control of
 * one animation.
 */
#include "features/playback/player_view_layers.h"

#include "core/theme.h"
#include "shared/controls.h"
#include "shared/icons.h"
#include "shared/layout.h"
#include "shared/state_widgets.h"

#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

// The corner where reading starts: right in a right-to-left layout.
QPoint topStart(const QWidget *host, const QWidget *child, int inset)
{
    // Uses the child's present width, so the child must have its size first. A 44 wide button with
    // inset 12 in an 800 wide right-to-left host lands at x = 744.
    const int x = host->layoutDirection() == Qt::RightToLeft ? host->width() - child->width() - inset : inset;
    return {x, inset};
}

} // namespace

PlayerLoadingBackButton::PlayerLoadingBackButton(std::function<void()> onPress, bool autofocus, QWidget *parent)
    : QAbstractButton(parent), m_autofocus(autofocus)
{
    setObjectName(QStringLiteral("player-loading-back"));
    setToolTip(QStringLiteral("بازگشت"));
    setAccessibleName(toolTip());
    setCursor(Qt::PointingHandCursor);
    // Without autofocus the button is reached by Tab only, so clicking it does not move the
    // keyboard focus.
    setFocusPolicy(autofocus ? Qt::StrongFocus : Qt::TabFocus);
    // No layout will size the button, and topStart needs its width.
    resize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [onPress = std::move(onPress)] {
        if (onPress)
            onPress();
    });
}

void PlayerLoadingBackButton::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    // Runs on each show, so the button takes the focus again whenever the view reappears.
    if (m_autofocus)
        setFocus(Qt::OtherFocusReason);
}

void PlayerLoadingBackButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The one pixel inset keeps the outline and its smoothed edge inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(Theme::white(showsKeyboardFocus(this) ? 0.5 : 0.16), 1));
    painter.setBrush(Theme::black(isDown() ? 0.45 : underMouse() ? 0.4 : 0.32));
    painter.drawEllipse(box);
    const qreal icon = 22;
    paintIcon(painter, AppIcon::ArrowBack, QRectF(box.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)), Qt::white,
              layoutDirection() == Qt::RightToLeft);
    paintFocusRing(painter, this, QRectF(rect()), width() / 2.0);
}

PlayerProgressIndicator::PlayerProgressIndicator(QWidget *parent) : QWidget(parent), m_spin(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("player-loading-indicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    // The value is the phase of one turn of the pattern, from 0 to 1 in 1.4 seconds and repeated
    // without end. The signal only asks for a repaint; paintEvent reads the current value itself.
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(1.0);
    m_spin->setDuration(1400);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void PlayerProgressIndicator::setFraction(std::optional<double> fraction)
{
    // Two empty values compare equal, so repeated calls without a fraction do not disturb a
    // running spin.
    if (fraction == m_fraction)
        return;
    m_fraction = fraction;
    // A hidden indicator is not started here; showEvent does that once it appears.
    if (m_fraction)
        m_spin->stop();
    else if (isVisible())
        m_spin->start();
    update();
}

void PlayerProgressIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_fraction)
        m_spin->start();
}

void PlayerProgressIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Without this the endless animation would keep running for a widget nobody sees.
    m_spin->stop();
}

void PlayerProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = 4;
    // The pen is centred on the path, so half the stroke falls outside this box and needs the
    // room.
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    painter.setPen(QPen(Theme::white(0.16), stroke));
    painter.drawEllipse(box);
    painter.setPen(QPen(Qt::white, stroke, Qt::SolidLine, Qt::RoundCap));
    if (m_fraction) {
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
        // therefore starts at the top (90) and a negative span runs clockwise: 0.25 gives -1440, a
        // quarter turn.
        painter.drawArc(box, 90 * 16, -int(std::clamp(*m_fraction, 0.0, 1.0) * 360 * 16));
        return;
    }
    const double t = m_spin->currentValue().toDouble();
    // The start makes two full clockwise turns per loop while the span swells from 90 degrees at t
    // = 0 to 270 at t = 0.5 and back. Both ends of the loop draw the same arc, so the restart does
    // not show as a jump.
    const int start = int(-t * 360 * 16 * 2);
    const int span = int((90 + 180 * (0.5 - 0.5 * std::cos(t * 2 * M_PI))) * 16);
    painter.drawArc(box, start, span);
}

// The back button is created after the indicator and so lies above it. It is built without
// autofocus, so showing the loading layer leaves the keyboard focus where it was.
PlayerLoadingLayer::PlayerLoadingLayer(std::function<void()> onBack, QWidget *parent)
    : QWidget(parent), m_indicator(new PlayerProgressIndicator(this)),
      m_back(new PlayerLoadingBackButton(std::move(onBack), false, this))
{
    setObjectName(QStringLiteral("player-loading-layer"));
}

void PlayerLoadingLayer::setBackVisible(bool visible)
{
    m_back->setVisible(visible);
}

void PlayerLoadingLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The indicator has a fixed size, so it needs centring again only when the layer itself
    // changes size.
    m_indicator->move((width() - m_indicator->width()) / 2, (height() - m_indicator->height()) / 2);
    m_back->move(topStart(this, m_back, PlayerLoadingBackButton::kInset));
}

PlayerPlaybackErrorView::PlayerPlaybackErrorView(const QString &message, std::function<void()> onBack,
                                                 std::function<void()> onExternalPlayer, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("player-playback-error"));
    // Over the black of the player, whatever the window's own palette.
    QPalette light = palette();
    light.setColor(QPalette::WindowText, Theme::color(Theme::kOnSurface));
    setPalette(light);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *empty = new EmptyState(message);
    column->addWidget(empty);
    auto *external = new AccentButton(QStringLiteral("پخش با پلیر خارجی"), AppIcon::OpenInNew, AccentButton::Kind::Filled);
    external->setObjectName(QStringLiteral("player-external-player"));
    connect(external, &QAbstractButton::clicked, external, [onExternalPlayer = std::move(onExternalPlayer)] {
        if (onExternalPlayer)
            onExternalPlayer();
    });
    column->addWidget(external, 0, Qt::AlignHCenter);
    auto *panel = new GlassPanel(content);
    panel->setMaximumWidth(460);
    // The stretches above and below centre the panel vertically, and the alignment keeps it from
    // being widened to fill the row.
    auto *centre = new QVBoxLayout(this);
    centre->addStretch();
    centre->addWidget(panel, 0, Qt::AlignHCenter);
    centre->addStretch();
    // Made last, so it stands above the panel and takes the focus when shown.
    m_back = new PlayerLoadingBackButton(std::move(onBack), true, this);
}

void PlayerPlaybackErrorView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_back->move(topStart(this, m_back, PlayerLoadingBackButton::kInset));
    m_back->raise();
}
