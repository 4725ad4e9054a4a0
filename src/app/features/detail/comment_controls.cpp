/*
 * Draws and sizes the input controls around comments: a right to left text field, a check box and
 * two kinds of outlined button. The buttons share their outline, hover fill and centring through
 * the helpers at the top, and look the theme up at each paint. The text field is styled by a sheet
 * instead, which is rebuilt when the theme reports a change. The reaction button also swaps its
 * icon for a spinner, and both are placed by the same geometry helper so they land on the same
 * spot.
 */
#include "features/detail/comment_controls.h"

#include "core/theme.h"
#include "core/utils.h"
#include "shared/app_theme.h"
#include "shared/controls.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kIconGap = 6;
constexpr int kPad = 14;
constexpr int kHeight = 36;
constexpr int kReactionIcon = 18;
constexpr int kReactionRing = 16;
constexpr int kCheckGap = 8;
constexpr int kCheckInset = 2;

// The theme's outlined button where its table names one; else the application's own pill over the
// theme's colours, its label in the on-surface colour within a faint edge.
AppTheme::ButtonStyle outlinedStyle(const QWidget *button)
{
    const AppTheme theme = AppTheme::of(button);
    if (theme.outlined)
        return *theme.outlined;
    return {Qt::transparent, Qt::transparent, theme.onSurface, Theme::white(0.22), {AppTheme::Shape::kFullyRounded, 1}};
}

// Read as it paints, so the button follows an experience's blend. Answers the label's colour.
QColor paintOutline(QPainter &painter, const QAbstractButton *button)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme::ButtonStyle style = outlinedStyle(button);
    const bool enabled = button->isEnabled();
    // Half a pixel in on each side, so a line one pixel wide falls on whole pixels instead of
    // smearing over two.
    const QRectF box = QRectF(button->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = style.shape.radiusFor(box.height());
    const qreal width = std::max<qreal>(1, style.shape.outlineWidth);
    // A disabled button keeps its edge at half strength: the fallback's 0.22 becomes 0.11.
    painter.setPen(QPen(enabled ? style.outline : Theme::withAlpha(style.outline, style.outline.alphaF() / 2), width));
    QColor fill(Qt::transparent);
    // Only an enabled button reacts to the pointer, and pressing gives a stronger fill than
    // hovering.
    if (enabled && (button->isDown() || button->underMouse()))
        fill = Theme::withAlpha(style.foreground, button->isDown() ? 0.12 : 0.06);
    painter.setBrush(fill);
    // Moves a thicker edge inwards so that it is not clipped: a width of 1 adds nothing, a width
    // of 3 adds 1, which puts the line's centre 1.5 from the border. The radius shrinks by the
    // same amount to keep the corners parallel.
    const qreal inset = width / 2 - 0.5;
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    paintFocusRing(painter, button, box, radius);
    return enabled ? style.foreground : AppTheme::of(button).onSurfaceMuted;
}

// The theme's text field: its fill, edges and corners, its text in the theme's body colour.
QString fieldSheet(const AppTheme &theme)
{
    const AppTheme::InputStyle field = theme.inputField();
    // A wider focused edge takes its room from the padding, so the text stays put.
    const int edge = std::max(1, qRound(field.focusedWidth));
    // Each arg call fills the lowest markers still left, so the calls have to stay in the order of
    // the numbers.
    return QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid %2; border-radius: %3px;"
                          " padding: 6px 8px; color: %4; }"
                          "QPlainTextEdit:focus { border: %5px solid %6; padding: %7px %8px; }"
                          "QPlainTextEdit:disabled { color: %9; }")
        .arg(cssColor(field.fill), cssColor(field.border))
        .arg(field.radius)
        .arg(cssColor(theme.bodyText))
        .arg(edge)
        .arg(cssColor(field.focusedBorder))
        .arg(6 - (edge - 1))
        .arg(8 - (edge - 1))
        .arg(cssColor(theme.onSurfaceMuted));
}

// Lays an icon box and a text out in reading order, centred; answers both boxes.
std::pair<QRectF, QRectF> centredContent(const QWidget *widget, int iconSize, int textWidth)
{
    // With a widget 100 wide, an icon of 18 and a text of 30, the content takes 54 and starts at
    // 23. Left to right puts the icon at 23 and the text at 47; right to left puts the text at 23
    // and the icon at 59.
    const bool rtl = widget->layoutDirection() == Qt::RightToLeft;
    const int content = iconSize + kIconGap + textWidth;
    const qreal x = (widget->width() - content) / 2.0;
    const qreal iconY = (widget->height() - iconSize) / 2.0;
    QRectF icon(rtl ? x + textWidth + kIconGap : x, iconY, iconSize, iconSize);
    QRectF text(rtl ? x : x + iconSize + kIconGap, 0, textWidth, widget->height());
    return {icon, text};
}

} // namespace

CommentTextField::CommentTextField(const QString &hint, AppIcon icon, QWidget *parent) : QPlainTextEdit(parent)
{
    setPlaceholderText(hint);
    setFont(Theme::font(Theme::TextStyle::BodyLarge));
    setLayoutDirection(Qt::RightToLeft);
    // Tab moves on to the next control rather than being typed into the comment.
    setTabChangesFocus(true);
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    option.setAlignment(Qt::AlignRight);
    document()->setDefaultTextOption(option);
    const int line = QFontMetrics(font()).lineSpacing();
    // Comes to 20, of which 12 is the sheet's padding above and below. With a line spacing of 24
    // the field may be 92 to 164 high, that is three to six lines.
    const int frame = 2 * 6 + 2 * 4;
    setMinimumHeight(3 * line + frame);
    setMaximumHeight(6 * line + frame);
    // Reserves a strip at the right, where right to left text begins, so that the text does not
    // run under the icon.
    setViewportMargins(0, 0, kIconRoom, 0);
    // A child of the field and not of its viewport, so it stays put while the text scrolls. It has
    // to exist before the theme callback below, which colours it.
    m_icon = new IconView(icon, 20, AppTheme::plain().onSurfaceMuted, this);
    followTheme(this, [this](const AppTheme &theme) {
        const QString sheet = fieldSheet(theme);
        // Setting a style sheet makes Qt polish the widget again, so an unchanged one is skipped.
        if (sheet != styleSheet())
            setStyleSheet(sheet);
        m_icon->setColor(theme.onSurfaceMuted);
    });
}

AppTheme::InputStyle CommentTextField::fieldStyle() const
{
    return AppTheme::of(this).inputField();
}

void CommentTextField::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // Measured from the right edge, so it has to be redone at each resize to stay inside the
    // reserved strip.
    m_icon->move(width() - kIconRoom + 4, 12);
}

SpoilerCheckBox::SpoilerCheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent)
{
    setFont(Theme::font(Theme::TextStyle::BodyMedium));
    setLayoutDirection(Qt::RightToLeft);
    setCursor(Qt::PointingHandCursor);
    followTheme(this, [this](const AppTheme &theme) {
        // Only the label's colour goes through the palette, from which paintEvent reads it; the
        // box and tick take theirs from the theme directly.
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, theme.bodyText);
        palette.setColor(QPalette::Text, theme.bodyText);
        setPalette(palette);
        update();
    });
}

QSize SpoilerCheckBox::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {kBox + kCheckGap + metrics.horizontalAdvance(text()) + 2 * kCheckInset,
            std::max(kBox + 2 * kCheckInset, metrics.height())};
}

QSize SpoilerCheckBox::minimumSizeHint() const
{
    // The whole label counts as the minimum, so a layout that respects it does not shorten the
    // text. The eliding in paintEvent is for a box forced narrower.
    return sizeHint();
}

QRectF SpoilerCheckBox::boxRect() const
{
    // In front of the label: at the right when reading right to left.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal x = rtl ? width() - kCheckInset - kBox : kCheckInset;
    return {x, (height() - kBox) / 2.0, qreal(kBox), qreal(kBox)};
}

QColor SpoilerCheckBox::boxBorder() const
{
    const AppTheme theme = AppTheme::of(this);
    return isChecked() ? theme.primary : theme.outline;
}

QColor SpoilerCheckBox::boxFill() const
{
    const AppTheme theme = AppTheme::of(this);
    if (isChecked())
        return theme.primary;
    return theme.inputs ? theme.inputs->fill : theme.surface;
}

QColor SpoilerCheckBox::tickColor() const
{
    return AppTheme::of(this).onPrimary;
}

void SpoilerCheckBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    // Set before anything is drawn, so it dims the box, tick and label alike.
    if (!enabled)
        painter.setOpacity(0.5);
    const QRectF box = boxRect();
    const qreal edge = 2;
    painter.setPen(QPen(boxBorder(), edge));
    painter.setBrush(boxFill());
    // Pulled in by half the line's width, which keeps the whole stroke inside boxRect.
    painter.drawRoundedRect(box.adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2), 3, 3);
    if (isChecked()) {
        QPainterPath tick;
        // The corners are fractions of the box, so the tick scales with it: in a box of 20 it
        // would run from (4.4, 10.4) through (8.4, 14.4) to (15.6, 6).
        tick.moveTo(box.left() + 0.22 * kBox, box.top() + 0.52 * kBox);
        tick.lineTo(box.left() + 0.42 * kBox, box.top() + 0.72 * kBox);
        tick.lineTo(box.left() + 0.78 * kBox, box.top() + 0.30 * kBox);
        painter.setPen(QPen(tickColor(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    }
    paintFocusRing(painter, this, box.adjusted(-3, -3, 3, 3), 5);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int textStart = kCheckInset + kBox + kCheckGap;
    const QRect text = rtl ? QRect(0, 0, width() - textStart, height()) : QRect(textStart, 0, width() - textStart, height());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    const QString shown = fontMetrics().elidedText(this->text(), Qt::ElideRight, text.width());
    // AlignAbsolute stops Qt from mirroring left and right once more under right to left; the side
    // has already been chosen here.
    painter.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute, shown);
}

// The whole widget toggles, label and gap included, as the box is not drawn where the style would
// expect its indicator.
bool SpoilerCheckBox::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

OutlinedPillButton::OutlinedPillButton(const QString &label, std::optional<AppIcon> icon, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon)
{
    setText(label);
    setAccessibleName(label);
    setFont(Theme::font(Theme::TextStyle::LabelLarge));
    setCursor(Qt::PointingHandCursor);
    // Asks for a repaint when the pointer enters or leaves, without which the hover fill in
    // paintOutline would not keep up.
    setAttribute(Qt::WA_Hover);
}

QSize OutlinedPillButton::sizeHint() const
{
    // Has to agree with the room worked out in paintEvent: a label 40 wide with an icon needs 40 +
    // 28 + 24 = 92.
    return {fontMetrics().horizontalAdvance(text()) + 2 * kPad + (m_icon ? 18 + kIconGap : 0), kHeight};
}

AppTheme::ButtonStyle OutlinedPillButton::style() const
{
    return outlinedStyle(this);
}

void OutlinedPillButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor foreground = paintOutline(painter, this);
    // The label gives way when space is short: at a width of 80 with an icon, 28 is left, and a
    // label 40 wide is elided to that.
    const int textWidth = std::min(fontMetrics().horizontalAdvance(text()), width() - 2 * kPad - (m_icon ? 18 + kIconGap : 0));
    painter.setPen(foreground);
    if (!m_icon) {
        painter.drawText(rect(), Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width() - 2 * kPad));
        return;
    }
    const auto [iconBox, textBox] = centredContent(this, 18, textWidth);
    paintIcon(painter, *m_icon, iconBox, foreground, layoutDirection() == Qt::RightToLeft);
    painter.drawText(textBox, Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, textWidth));
}

CommentReactionButton::CommentReactionButton(AppIcon icon, int count, bool reacting, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_count(count)
{
    setText(faDigits(count));
    setFont(Theme::font(Theme::TextStyle::LabelLarge));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setReacting(reacting);
}

void CommentReactionButton::setReacting(bool reacting)
{
    // Returns early only if the flag is unchanged and a spinner exists exactly when one is needed.
    // Once made, the spinner is kept hidden, so a repeated false passes through again with the
    // same result.
    if (reacting == m_reacting && (m_spinner != nullptr) == reacting)
        return;
    m_reacting = reacting;
    // Disabled while a reaction runs, so a second click cannot start another.
    setEnabled(!reacting);
    if (reacting && !m_spinner) {
        // Made only when needed: most buttons never react while shown.
        m_spinner = new ProgressSpinner(kReactionRing, this);
        m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (m_spinner) {
        m_spinner->setVisible(reacting);
        // Called directly because showing the spinner does not resize the button, so no event
        // would come to place it. The event argument is not used, which makes null fine.
        resizeEvent(nullptr);
    }
    update();
}

QSize CommentReactionButton::sizeHint() const
{
    // Small counts share a width of 64: a number 10 wide would need only 62, while one 20 wide
    // takes 72.
    return {std::max(64, fontMetrics().horizontalAdvance(text()) + 2 * kPad + kReactionIcon + kIconGap), kHeight};
}

void CommentReactionButton::resizeEvent(QResizeEvent *)
{
    if (!m_spinner)
        return;
    const auto [iconBox, textBox] = centredContent(this, kReactionIcon, fontMetrics().horizontalAdvance(text()));
    // The ring of 16 is centred on the icon's box of 18, so it turns where the icon was. The
    // geometry must match paintEvent, which uses the same call.
    m_spinner->setGeometry(QRectF(iconBox.center() - QPointF(kReactionRing / 2.0, kReactionRing / 2.0),
                                  QSizeF(kReactionRing, kReactionRing)).toRect());
}

AppTheme::ButtonStyle CommentReactionButton::style() const
{
    return outlinedStyle(this);
}

void CommentReactionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor label = paintOutline(painter, this);
    const auto [iconBox, textBox] = centredContent(this, kReactionIcon, fontMetrics().horizontalAdvance(text()));
    // The icon is left out while reacting, as the spinner takes its place; the count stays
    // visible.
    if (!m_reacting)
        paintIcon(painter, m_icon, iconBox, outlinedStyle(this).foreground);
    painter.setPen(label);
    painter.drawText(textBox, Qt::AlignCenter, text());
}
