/*
 * Supplies the small parts the theme's screens are put together from: fonts, text labels, a
 * bordered panel and two kinds of button. Icons are passed as functions that are called during
 * painting with a box and a colour, so a button can recolour its icon by state. The panel and the
 * text button draw through a paint cache under a hash of their look, while the round button paints
 * afresh each time.
 */
#include "features/special_experience/interstellar/interstellar_widgets.h"

#include "core/theme.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/interstellar/interstellar_painters.h"
#include "shared/controls.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace Interstellar {

QFont textFont(qreal px, QFont::Weight weight, qreal spacing)
{
    QFont font = Theme::font(Theme::TextStyle::BodyMedium, weight);
    font.setPixelSize(std::max(1, int(std::lround(px))));
    font.setWeight(weight);
    if (spacing > 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

// AlignAbsolute matters here: without it Qt would mirror AlignRight to the left on a right-to-left
// page.
ElidedLabel *label(const QString &text, const QFont &font, const QColor &colour, bool leftToRight)
{
    auto *view = new ElidedLabel(text);
    view->setTextFont(font);
    view->setColor(colour);
    if (leftToRight)
        view->setTextDirection(Qt::LeftToRight);
    // Start-aligned on the right-to-left page, also for the English captions.
    view->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    return view;
}

MissionLabel::MissionLabel(const QString &code, const QString &title, QWidget *parent)
    : QWidget(parent), m_code(code), m_title(title)
{
    setObjectName(QStringLiteral("interstellar-mission-label"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 9, 14, 10);
    column->setSpacing(3);
    column->addWidget(label(code, textFont(9, QFont::Black, 2.1), color(kAmber), true));
    column->addWidget(label(title, textFont(14, QFont::ExtraBold), color(kOffWhite)));
    // Maximum makes the hinted width an upper limit, so the panel hugs its text instead of
    // stretching with the layout.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void MissionLabel::paintEvent(QPaintEvent *event)
{
    paintKeptPanel(this, event, m_cache, 9, color(kSteel, 0.42), color(kPanel));
}

void paintKeptPanel(QWidget *widget, QPaintEvent *event, PaintCache &cache, qreal radius, const QColor &border, const QColor &fill)
{
    QPainter target(widget);
    ExperienceKit::paintPerRect(target, event->region(), [&](const QRect &) {
        // The hash takes the radius and both colours with their alpha, so panels differing only in
        // translucency do not share a picture.
        cache.draw(target, widget, qHashMulti(0, radius, border.rgba(), fill.rgba()), [&](QPainter &painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(border, 1));
            painter.setBrush(fill);
            painter.drawRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        });
    });
}

MissionButton::MissionButton(Kind kind, IconPainter icon, const QString &text, const QString &key, QWidget *parent)
    : QAbstractButton(parent), m_kind(kind), m_icon(std::move(icon))
{
    setObjectName(key);
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Set on the widget so that sizeHint() and paintButton() measure the text with the same font.
    setFont(textFont(14, QFont::Bold));
    if (kind == Kind::Filled)
        m_style = {color(kAmber), color(0xFF171109), color(kAmber, 0.48)};
    else
        m_style = {Qt::transparent, color(kLightAmber), color(kSteel, 0.68)};
}

void MissionButton::setStyle(const Style &style)
{
    m_style = style;
    // Padding and icon size feed sizeHint(), so the layout must be told to ask again; a repaint
    // alone would keep the old size.
    updateGeometry();
    update();
}

QSize MissionButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    // The 8 is the gap between icon and text and has to match paintButton(). Padding of 16, an
    // icon of 19.5 and a text of 90 give 32 + 20 + 8 + 90 = 150.
    const int width = 2 * m_style.paddingX + int(std::ceil(m_style.iconSize)) + 8 + textWidth;
    const int height = 2 * m_style.paddingY + std::max(int(std::ceil(m_style.iconSize)), metrics.height());
    return {width, height};
}

void MissionButton::paintEvent(QPaintEvent *)
{
    QPainter target(this);
    const bool hot = isDown() || underMouse();
    // Pressed and hovered look alike and share one flag. A new state that changes the drawing must
    // join this hash, or the old picture would stay.
    const quint64 key = qHashMulti(0, isEnabled(), hot, showsKeyboardFocus(this), text(), m_style.fill.rgba(), m_style.foreground.rgba(),
                                   m_style.border.rgba(), layoutDirection());
    // The exit button stands over the themed page and repaints with every scrolled frame: kept.
    m_cache.draw(target, this, key, [&](QPainter &painter) { paintButton(painter); });
}

void MissionButton::paintButton(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_style.fill, foreground = m_style.foreground, border = m_style.border;
    // Tested before hover, so a disabled button under the pointer does not light up.
    if (!isEnabled()) {
        // Disabled: the shape stays, its colours recede.
        fill = m_kind == Kind::Filled ? color(kSteel, 0.18) : fill;
        foreground = color(kOffWhite, 0.38);
        border = color(kSteel, 0.3);
    } else if (isDown() || underMouse()) {
        // Lightening a transparent fill would show nothing, so the outlined kind gets a faint
        // amber wash instead.
        fill = m_kind == Kind::Filled ? fill.lighter(112) : color(kLightAmber, 0.08);
    }
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 10, 10);
    paintFocusRing(painter, this, box, 10);
    const QFontMetrics metrics(font());
    const qreal contentWidth = m_style.iconSize + 8 + metrics.horizontalAdvance(text());
    // Icon, gap and text are centred as one block. In a button 160 wide, an icon of 20 and a text
    // of 72 make 100, starting at 30: left to right the icon covers 30 to 50 and the text 58 to
    // 130, right to left the text 30 to 102 and the icon 110 to 130.
    const qreal left = (width() - contentWidth) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The icon leads: on the right of a right-to-left label.
    const qreal iconX = rtl ? left + contentWidth - m_style.iconSize : left;
    const QRectF icon(iconX, (height() - m_style.iconSize) / 2, m_style.iconSize, m_style.iconSize);
    // Without an icon function its space stays blank and the text does not move.
    if (m_icon)
        m_icon(painter, icon, foreground);
    painter.setPen(foreground);
    painter.setFont(font());
    const QRectF textBox(rtl ? left : left + m_style.iconSize + 8, 0, contentWidth - m_style.iconSize - 8, height());
    painter.drawText(textBox, Qt::AlignCenter, text());
}

RoundIconButton::RoundIconButton(MissionButton::IconPainter icon, QColor foreground, QColor fill, QColor border,
                                 int diameter, QWidget *parent)
    : QAbstractButton(parent), m_icon(std::move(icon)), m_foreground(foreground), m_fill(fill), m_border(border)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(diameter, diameter);
}

void RoundIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(m_border, 1));
    painter.setBrush(isDown() || underMouse() ? m_fill.lighter(130) : m_fill);
    painter.drawEllipse(circle);
    // The icon gets a centred square half the button's side: 20 in a button of 40.
    const qreal size = std::min(width(), height()) * 0.5;
    if (m_icon)
        m_icon(painter, QRectF(circle.center().x() - size / 2, circle.center().y() - size / 2, size, size), m_foreground);
    paintFocusRing(painter, this, QRectF(rect()), width() / 2.0);
}

MissionButton::IconPainter appIcon(AppIcon icon, bool rightToLeft)
{
    // Both values are captured by copy, so the function stays valid after this call returns.
    return [icon, rightToLeft](QPainter &painter, const QRectF &box, const QColor &colour) {
        paintIcon(painter, icon, box, colour, rightToLeft);
    };
}

} // namespace Interstellar
