/*
 * Builds the controls of a lab console: plain labels, an icon button, a card for each drop, the
 * container that lays the cards out, and the picture shown while a drop is dragged. The container
 * picks between a row of tall cards and a stack of compact ones from its width and text scale,
 * then pushes that mode and a geometry to each card on resize. Cards measure themselves with the
 * same fonts and spacings they paint with, so a change to one must be made in the other.
 */
#include "features/special_experience/breaking_bad/breaking_bad_console_parts.h"

#include "core/utils.h"
#include "features/special_experience/breaking_bad/breaking_bad_painters.h"
#include "shared/controls.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace LabParts {

// Whatever alpha `rgb` carries is replaced by `a`, which must lie in 0..1.
QColor alpha(QRgb rgb, qreal a)
{
    QColor color = QColor::fromRgba(rgb);
    color.setAlphaF(float(a));
    return color;
}

// Takes a zero-based index: 2 becomes "03" before the digits are converted. The zero is fixed
// text, so two digits result only for 0..8.
QString orderLabel(int index)
{
    return faDigits(QStringLiteral("0%1").arg(index + 1));
}

// The label is returned without a parent, so the caller must give it one or put it in a layout.
// The pixel size is held to at least 1 because Qt rejects a size of zero or less.
QLabel *label(const QString &text, QRgb color, qreal px, int weight)
{
    auto *l = new QLabel(text);
    QFont font = l->font();
    font.setPixelSize(std::max(1, int(std::lround(px))));
    font.setWeight(QFont::Weight(weight));
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
    l->setPalette(palette);
    l->setWordWrap(true);
    return l;
}

LabButton::LabButton(AppIcon icon, const QString &text, QRgb color, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_color(color)
{
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(48, 48);
}

namespace {

constexpr qreal kLabIcon = 22;
constexpr int kLabIconStart = 12; // the icon's inset on the start side
constexpr int kLabGap = 8;        // between the icon and the label
constexpr int kLabEnd = 14;       // the label's inset on the end side

// The width the label's ink takes: a glyph of the script may reach past its advance.
int labelWidth(const QFontMetrics &metrics, const QString &text)
{
    return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).width()) + 2;
}

} // namespace

QSize LabButton::sizeHint() const
{
    if (text().isEmpty())
        return {48, 48};
    // Adds up the same insets paintEvent uses: 12 + 22 + 8 + 14 = 56 pixels around the label's
    // width.
    return {kLabIconStart + int(kLabIcon) + kLabGap + labelWidth(fontMetrics(), text()) + kLabEnd, 48};
}

void LabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Keyboard focus wins over hover when both hold, giving the stronger tint.
    if (showsKeyboardFocus(this) || underMouse()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 24, 24);
        painter.fillPath(shape, alpha(m_color, showsKeyboardFocus(this) ? 0.16 : 0.08));
    }
    const QColor color = QColor::fromRgba(m_color);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal iconSize = kLabIcon;
    QRectF iconBox(0, (height() - iconSize) / 2, iconSize, iconSize);
    if (text().isEmpty())
        iconBox.moveLeft((width() - iconSize) / 2);
    else
        iconBox.moveLeft(rtl ? width() - kLabIconStart - iconSize : kLabIconStart);
    // A custom icon draws with this same painter, so a transform, clip or font it leaves behind
    // would carry over to the text below.
    if (customIcon)
        customIcon(painter, iconBox);
    else
        paintIcon(painter, m_icon, iconBox, color);
    if (!text().isEmpty()) {
        painter.setPen(color);
        const qreal start = kLabIconStart + iconSize + kLabGap;
        // The text starts 12 + 22 + 8 = 42 pixels from the start side. In a button 200 wide that
        // is 42..186 left to right, and 14..158 mirrored.
        const QRectF textBox = QRectF(rect()).adjusted(rtl ? kLabEnd : start, 0, rtl ? -start : -kLabEnd, 0);
        painter.drawText(textBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), text());
    }
    paintFocusRing(painter, this, QRectF(rect()), std::min<qreal>(24, height() / 2.0));
}

LabDropCard::LabDropCard(const DropLook &look, qreal textScale, QWidget *parent)
    : QAbstractButton(parent), m_look(look), m_textScale(textScale)
{
    setObjectName(QLatin1String(look.key));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the card as the pointer enters and leaves, which the hover fill in
    // paintEvent relies on.
    setAttribute(Qt::WA_Hover);
    setMinimumSize(48, 64);
}

// `index` is zero-based and only feeds the spoken name; the printed number comes from the look's
// own drop. When both flags are set, the name says the drop was added and leaves out that it is
// next.
void LabDropCard::setState(bool added, bool isNext, int index)
{
    m_added = added;
    m_next = isNext;
    QString name = QStringLiteral("قطرهٔ ") + QString::fromUtf16(m_look.name) + QStringLiteral("، مرحلهٔ ") +
        faDigits(QString::number(index + 1));
    if (added)
        name += QStringLiteral("، اضافه شد");
    else if (isNext)
        name += QStringLiteral("، مرحلهٔ بعد");
    setAccessibleName(name);
    update();
}

void LabDropCard::setCompact(bool compact)
{
    // The container calls this on every resize, so an unchanged mode must not ask for layout and
    // painting again.
    if (compact == m_compact)
        return;
    m_compact = compact;
    updateGeometry();
    update();
}

QFont LabDropCard::nameFont() const
{
    QFont bold = font();
    bold.setPixelSize(int(std::lround(14 * m_textScale)));
    bold.setWeight(QFont::Bold);
    return bold;
}

QFont LabDropCard::orderFont() const
{
    QFont small = font();
    small.setPixelSize(int(std::lround(11 * m_textScale)));
    return small;
}

// The mode is a parameter, not m_compact, so the container can ask about a width it does not have
// yet. The tall sum follows paintEvent from top to bottom: order line, 6, vial 34, 7, name. With
// an order line of 15 and a name line of 20 it is 102, raised to 108; a name line of 30 gives 112.
int LabDropCard::naturalHeight(bool compact) const
{
    const qreal nameLine = QFontMetricsF(nameFont()).height();
    const qreal orderLine = QFontMetricsF(orderFont()).height();
    if (compact)
        return std::max(64, int(std::ceil(20 + std::max({34.0, nameLine, orderLine}))));
    return std::max(108, int(std::ceil(20 + std::max(15.0, orderLine) + 6 + 34 + 7 + nameLine)));
}

QSize LabDropCard::sizeHint() const
{
    return QSize(100, naturalHeight(m_compact));
}

void LabDropCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The one-pixel inset leaves room for the outer half of the two-pixel focus border, which
    // would otherwise be cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal fill = (underMouse() || showsKeyboardFocus(this)) ? 0.17 : m_next ? 0.10 : 0.035;
    const QPen border = showsKeyboardFocus(this) ? QPen(QColor::fromRgba(0xFFF0F3E5), 2)
                                   : QPen(alpha(m_look.color, (m_next || m_added) ? 0.65 : 0.2), 1);
    painter.setPen(border);
    painter.setBrush(alpha(m_look.color, fill));
    painter.drawRoundedRect(box, 16, 16);
    // Set after the frame is drawn, so a disabled card fades its contents but not its border and
    // fill.
    if (!isEnabled())
        painter.setOpacity(0.5);
    const QColor color = QColor::fromRgba(m_look.color);
    const QColor text = QColor::fromRgba(0xFFEBEFE8);
    const QString name = QString::fromUtf16(m_look.name);
    const QString order = orderLabel(int(m_look.drop));
    const QRectF inner = box.adjusted(10, 10, -10, -10);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Places along the row from its start side.
    const auto from = [&](qreal start, qreal length) {
        // For an inner box 0..200, a start of 38 and a length of 50 give a left edge of 38, or 112
        // when mirrored.
        return rtl ? inner.right() - start - length : inner.left() + start;
    };
    if (m_compact) {
        // Vial, 12, name taking the rest, tick when added, 12, order label.
        const QFontMetricsF orderMetrics(orderFont());
        const qreal orderWidth = orderMetrics.horizontalAdvance(order);
        const qreal tick = m_added ? 18 : 0;
        painter.save();
        // The vial is drawn from the origin, so the painter is moved there and restored
        // afterwards; the rest uses card coordinates.
        painter.translate(from(0, 26), inner.center().y() - 17);
        LabPaint::paintVial(painter, QSizeF(26, 34), color);
        painter.restore();
        const qreal nameStart = 26 + 12;
        // With an inner width of 300, an order label of 15 and a tick, the name gets 300 - 38 - 18
        // - 12 - 15 = 217: name 38..255, tick 255..273, order 285..300. A card too narrow for this
        // gets a name length of zero, not a negative one.
        const qreal nameLength = std::max<qreal>(0, inner.width() - nameStart - tick - 12 - orderWidth);
        painter.setFont(nameFont());
        painter.setPen(text);
        const QString shown = QFontMetricsF(nameFont()).elidedText(name, Qt::ElideRight, nameLength);
        painter.drawText(QRectF(from(nameStart, nameLength), inner.top(), nameLength, inner.height()),
                         Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
        if (m_added)
            paintIcon(painter, AppIcon::CheckCircle,
                      QRectF(from(nameStart + nameLength, 18), inner.center().y() - 9, 18, 18), color);
        painter.setFont(orderFont());
        painter.setPen(color);
        painter.drawText(QRectF(from(inner.width() - orderWidth, orderWidth), inner.top(), orderWidth, inner.height()),
                         Qt::AlignCenter, order);
        return;
    }
    // Order label and tick on top, the vial, then the name.
    const qreal orderLine = std::max<qreal>(15, QFontMetricsF(orderFont()).height());
    painter.setFont(orderFont());
    painter.setPen(color);
    painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), orderLine),
                     Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), order);
    if (m_added)
        paintIcon(painter, AppIcon::CheckCircle, QRectF(from(inner.width() - 15, 15), inner.top(), 15, 15), color);
    const qreal vialTop = inner.top() + orderLine + 6;
    painter.save();
    painter.translate(inner.center().x() - 13, vialTop);
    LabPaint::paintVial(painter, QSizeF(26, 34), color);
    painter.restore();
    painter.setFont(nameFont());
    painter.setPen(text);
    const qreal nameTop = vialTop + 34 + 7;
    painter.drawText(QRectF(inner.left(), nameTop, inner.width(), std::max<qreal>(0, inner.bottom() - nameTop)),
                     Qt::AlignHCenter | Qt::AlignTop, name);
}

LabDoseChoices::LabDoseChoices(qreal textScale, QWidget *parent) : QWidget(parent), m_textScale(textScale)
{
    setObjectName(QStringLiteral("lab-drop-cards"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not call heightForWidth, and the switch to stacked
    // cards would not change the height it reserves.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The container becomes the card's parent and so its owner. Cards are placed only in resizeEvent,
// so add them before the container gets its size.
void LabDoseChoices::addCard(LabDropCard *card)
{
    card->setParent(this);
    m_cards.append(card);
    updateGeometry();
}

bool LabDoseChoices::compactFor(int width, qreal textScale)
{
    // Both conditions are needed: at 360 wide, a scale of 1.5 gives 21 and stacks the cards, while
    // 1.4 gives 19.6 and keeps the row.
    return width < 380 && 14 * textScale > 20;
}

bool LabDoseChoices::isCompact() const
{
    return compactFor(width(), m_textScale);
}

// Stacked cards add their heights plus the gaps between them; a row is as tall as its tallest
// card. The mode comes from the width asked about, not the current one. No cards give zero.
int LabDoseChoices::heightForWidth(int width) const
{
    const bool compact = compactFor(width, m_textScale);
    int height = 0;
    for (const LabDropCard *card : m_cards) {
        const int h = card->naturalHeight(compact);
        height = compact ? height + h : std::max(height, h);
    }
    if (compact && !m_cards.isEmpty())
        height += kGap * int(m_cards.size() - 1);
    return height;
}

QSize LabDoseChoices::sizeHint() const
{
    return QSize(3 * 100 + 2 * kGap, heightForWidth(3 * 100 + 2 * kGap));
}

QSize LabDoseChoices::minimumSizeHint() const
{
    return QSize(3 * 48 + 2 * kGap, 64);
}

void LabDoseChoices::resizeEvent(QResizeEvent *)
{
    const bool compact = isCompact();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int n = int(m_cards.size());
    // The column width below divides by the number of cards.
    if (n == 0)
        return;
    if (compact) {
        int y = 0;
        for (LabDropCard *card : m_cards) {
            card->setCompact(true);
            const int h = card->naturalHeight(true);
            card->setGeometry(0, y, width(), h);
            y += h + kGap;
        }
        return;
    }
    // Equal widths, tops aligned, in reading order.
    const qreal cell = (width() - kGap * (n - 1)) / qreal(n);
    for (int i = 0; i < n; ++i) {
        LabDropCard *card = m_cards[i];
        card->setCompact(false);
        // Both edges are rounded from exact positions, so rounding errors do not build up along
        // the row. For three cards in 321 pixels, a gap of 8 would give 0..102, 110..211 and
        // 219..321, ending exactly at the edge.
        const int left = int(std::lround(i * (cell + kGap)));
        const int right = int(std::lround(i * (cell + kGap) + cell));
        const int x = rtl ? width() - right : left;
        card->setGeometry(x, 0, right - left, card->naturalHeight(false));
    }
}

QPixmap dropDragImage(QRgb color, qreal ratio)
{
    QPixmap image(QSize(38, 38) * ratio);
    // Must come before the painter is opened: the pixmap holds 38 times `ratio` pixels a side, and
    // this lets the icon be drawn in 38 logical units. The transparent fill is needed because a
    // new pixmap's contents are undefined.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintIcon(painter, AppIcon::WaterDropRounded, QRectF(0, 0, 38, 38), QColor::fromRgba(color));
    return image;
}

} // namespace LabParts
