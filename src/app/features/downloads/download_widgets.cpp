/*
 * Draws the buttons, chips and single-line texts by hand. Setters and pointer state lead to a
 * repaint, and each paintEvent works out its colours and boxes from the current size, state and
 * layout direction. Size hints and painting share the same numbers for glyph, gap and text width,
 * so a change to one needs the same change in the other. Right-to-left layouts are handled by
 * mirroring x positions, not by transforming the painter.
 */
#include "features/downloads/download_widgets.h"

#include "core/theme.h"
#include "shared/controls.h"
#include "shared/overlays.h"
#include "shared/text_bounds.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int kPillHeight = 36;

// Used as the painter's opacity, so a disabled control fades as a whole: fill, glyph and text
// together.
qreal enabledAlpha(const QWidget *widget)
{
    return widget->isEnabled() ? 1.0 : 0.38;
}

} // namespace

RoundGlyphButton::RoundGlyphButton(DownloadGlyph glyph, const QString &tooltip, QWidget *parent, int diameter)
    : QAbstractButton(parent), m_glyph(glyph), m_diameter(diameter)
{
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tooltip);
    setAppTooltip(this, tooltip);
    // Hover attributes make Qt repaint when the pointer enters or leaves; paintEvent depends on
    // that, since it asks underMouse() only while painting.
    setAttribute(Qt::WA_Hover);
}

void RoundGlyphButton::setTonal(bool tonal)
{
    m_tonal = tonal;
    update();
}

void RoundGlyphButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(enabledAlpha(this));
    QColor fill = m_tonal ? Theme::withAlpha(Theme::color(Theme::kPrimary), 0.22) : Theme::white(0.06);
    // Hover and press add to whichever fill was chosen, so the tonal 0.22 becomes 0.30. A disabled
    // button does not react.
    if (isEnabled() && (underMouse() || isDown()))
        fill = Theme::withAlpha(fill, fill.alphaF() + 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(rect().adjusted(1, 1, -1, -1));
    // A diameter of 40 gives a glyph of 22, placed 9 from each edge.
    const qreal glyph = m_diameter * 0.55;
    const QRectF box((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph);
    paintIcon(p, m_glyph, box, Theme::color(Theme::kOnSurface));
    paintFocusRing(p, this, QRectF(rect()), width() / 2.0);
}

PaintedLine::PaintedLine(const QFont &font, const QColor &color, Qt::LayoutDirection direction, QWidget *parent)
    : QWidget(parent), m_font(font), m_color(color), m_direction(direction)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(QFontMetrics(font).height() + 2);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PaintedLine::setText(const QString &text)
{
    if (text == m_text)
        return;
    // The layout is not told of the new text, so the width stays as it was until the next layout
    // pass; a longer text is elided by paintEvent meanwhile.
    m_text = text;
    update();
}

void PaintedLine::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize PaintedLine::sizeHint() const
{
    return {lineAdvance(QFontMetrics(m_font), m_text) + 2, height()};
}

QSize PaintedLine::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout squeeze the line to any width, with eliding taking up the
    // loss.
    return {0, height()};
}

void PaintedLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(m_font);
    p.setPen(m_color);
    p.setLayoutDirection(m_direction);
    const QString shown = elidedLine(QFontMetrics(m_font), m_text, width());
    // The line starts at the page's reading start even when its own text runs left to right.
    const Qt::Alignment side = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    QTextOption option(side | Qt::AlignVCenter);
    option.setTextDirection(m_direction);
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(QRectF(rect()), shown, option);
}

PillButton::PillButton(const QString &label, std::optional<DownloadGlyph> glyph, const QColor &color, Kind kind,
                       QWidget *parent)
    : QAbstractButton(parent), m_glyph(glyph), m_color(color), m_kind(kind)
{
    setText(label);
    setFont(Theme::font(Theme::TextStyle::LabelLarge));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // The fixed vertical policy holds the button at the height of its size hint, kPillHeight.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize PillButton::sizeHint() const
{
    const int textWidth = lineAdvance(QFontMetrics(font()), text());
    // 32 is 16 of padding at each end; 24 is the 18 glyph and a gap of 6. A text 60 wide with a
    // glyph asks for 116.
    return {textWidth + 32 + (m_glyph ? 24 : 0), kPillHeight};
}

QSize PillButton::minimumSizeHint() const
{
    // The label is never elided when painted, so the button refuses to shrink below its full text.
    return sizeHint();
}

void PillButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(enabledAlpha(this));
    // The half-pixel inset keeps the 1-wide outline inside the widget, where it would otherwise be
    // cut at the edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool hot = isEnabled() && (underMouse() || isDown());
    QColor content = m_color;
    switch (m_kind) {
    case Kind::Outlined:
        p.setPen(QPen(Theme::withAlpha(m_color, hot ? 0.7 : 0.4), 1));
        p.setBrush(hot ? Theme::withAlpha(m_color, 0.08) : Qt::transparent);
        break;
    case Kind::Filled:
        p.setPen(Qt::NoPen);
        p.setBrush(filledButtonGradient(box));
        // The gradient replaces m_color here, so the text and glyph turn white to stand out; the
        // other kinds draw their content in m_color.
        content = Qt::white;
        break;
    case Kind::Tonal:
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withAlpha(m_color, hot ? 0.3 : 0.2));
        break;
    }
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int textWidth = lineAdvance(QFontMetrics(font()), text());
    const int contentWidth = textWidth + (m_glyph ? 24 : 0);
    // `start` counts from the reading side. With width 116 and text 60 it is 16: left to right the
    // glyph stands at 16 and the text at 40; right to left they stand at 82 and 16.
    int start = (width() - contentWidth) / 2;
    if (m_glyph) {
        const QRectF glyphBox(rtl ? width() - start - 18 : start, (height() - 18) / 2.0, 18, 18);
        paintIcon(p, *m_glyph, glyphBox, content);
        start += 24;
    }
    p.setPen(content);
    p.setFont(font());
    const QRect textBox(rtl ? width() - start - textWidth : start, 0, textWidth, height());
    p.drawText(textBox, Qt::AlignCenter, text());
    paintFocusRing(p, this, box, box.height() / 2);
}

ChoiceChip::ChoiceChip(const QString &label, std::optional<DownloadGlyph> glyph, QWidget *parent)
    : QAbstractButton(parent), m_glyph(glyph)
{
    setText(label);
    setFont(Theme::font(Theme::TextStyle::LabelLarge));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    // Qt flips a checkable button before it emits clicked, and the handler below flips it back.
    // Being connected first, it runs before handlers added by callers, so they see the restored
    // state. Each tap emits toggled twice, which is why users of a chip should listen to clicked.
    setCheckable(true);
    setAutoExclusive(false);
    // A tap only reports; the chip shows whatever the store says afterwards.
    connect(this, &QAbstractButton::clicked, this, [this](bool) { setChecked(!isChecked()); });
}

QSize ChoiceChip::sizeHint() const
{
    // 28 is 14 at each end; 22 is the 16 glyph and a gap of 6.
    return {lineAdvance(QFontMetrics(font()), text()) + 28 + (m_glyph ? 22 : 0), 34};
}

void ChoiceChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = Theme::color(Theme::kPrimary);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(isChecked() ? Theme::withAlpha(accent, 0.8) : Theme::white(0.16), 1));
    // Selection wins over hover: a checked chip looks the same with the pointer on it.
    p.setBrush(isChecked() ? Theme::withAlpha(accent, 0.24) : (underMouse() ? Theme::white(0.06) : Qt::transparent));
    p.drawRoundedRect(box, 10, 10);
    const QColor content = isChecked() ? Qt::white : Theme::color(Theme::kOnSurface);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int textWidth = lineAdvance(QFontMetrics(font()), text());
    // Centres glyph and text as one block, so a chip stretched by its row keeps them together:
    // text 50 with a glyph starts at 14 in a width of 100 and at 44 in 160.
    int start = (width() - textWidth - (m_glyph ? 22 : 0)) / 2;
    if (m_glyph) {
        paintIcon(p, *m_glyph, QRectF(rtl ? width() - start - 16 : start, (height() - 16) / 2.0, 16, 16),
                           content);
        start += 22;
    }
    p.setPen(content);
    p.setFont(font());
    p.drawText(QRect(rtl ? width() - start - textWidth : start, 0, textWidth, height()), Qt::AlignCenter, text());
    paintFocusRing(p, this, box, 10);
}

