#include "features/detail/comment_controls.h"

#include "core/theme.h"
#include "core/utils.h"
#include "shared/controls.h"

#include <QPainter>

namespace {

constexpr int kIconGap = 6;
constexpr int kPad = 14;
constexpr int kHeight = 36;
constexpr int kReactionIcon = 18;
constexpr int kReactionRing = 16;

void paintOutline(QPainter &painter, const QAbstractButton *button)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(button->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    painter.setPen(QPen(Theme::white(button->isEnabled() ? 0.22 : 0.1), 1));
    QColor fill(Qt::transparent);
    if (button->isEnabled() && (button->isDown() || button->underMouse()))
        fill = Theme::white(button->isDown() ? 0.12 : 0.06);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
}

// Lays an icon box and a text out in reading order, centred; answers both boxes.
std::pair<QRectF, QRectF> centredContent(const QWidget *widget, int iconSize, int textWidth)
{
    const bool rtl = widget->layoutDirection() == Qt::RightToLeft;
    const int content = iconSize + kIconGap + textWidth;
    const qreal x = (widget->width() - content) / 2.0;
    const qreal iconY = (widget->height() - iconSize) / 2.0;
    QRectF icon(rtl ? x + textWidth + kIconGap : x, iconY, iconSize, iconSize);
    QRectF text(rtl ? x : x + iconSize + kIconGap, 0, textWidth, widget->height());
    return {icon, text};
}

} // namespace

OutlinedPillButton::OutlinedPillButton(const QString &label, std::optional<AppIcon> icon, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon)
{
    setText(label);
    setAccessibleName(label);
    setFont(Theme::font(Theme::TextStyle::LabelLarge));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

QSize OutlinedPillButton::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()) + 2 * kPad + (m_icon ? 18 + kIconGap : 0), kHeight};
}

void OutlinedPillButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintOutline(painter, this);
    const QColor foreground = isEnabled() ? Theme::color(Theme::kOnSurface) : Theme::color(Theme::kOnSurfaceMuted);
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
    if (reacting == m_reacting && (m_spinner != nullptr) == reacting)
        return;
    m_reacting = reacting;
    setEnabled(!reacting);
    if (reacting && !m_spinner) {
        // Made only when needed: most buttons never react while shown.
        m_spinner = new ProgressSpinner(kReactionRing, this);
        m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (m_spinner) {
        m_spinner->setVisible(reacting);
        resizeEvent(nullptr);
    }
    update();
}

QSize CommentReactionButton::sizeHint() const
{
    return {std::max(64, fontMetrics().horizontalAdvance(text()) + 2 * kPad + kReactionIcon + kIconGap), kHeight};
}

void CommentReactionButton::resizeEvent(QResizeEvent *)
{
    if (!m_spinner)
        return;
    const auto [iconBox, textBox] = centredContent(this, kReactionIcon, fontMetrics().horizontalAdvance(text()));
    m_spinner->setGeometry(QRectF(iconBox.center() - QPointF(kReactionRing / 2.0, kReactionRing / 2.0),
                                  QSizeF(kReactionRing, kReactionRing)).toRect());
}

void CommentReactionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintOutline(painter, this);
    const QColor foreground = Theme::color(Theme::kOnSurface);
    const auto [iconBox, textBox] = centredContent(this, kReactionIcon, fontMetrics().horizontalAdvance(text()));
    if (!m_reacting)
        paintIcon(painter, m_icon, iconBox, foreground);
    painter.setPen(isEnabled() ? foreground : Theme::color(Theme::kOnSurfaceMuted));
    painter.drawText(textBox, Qt::AlignCenter, text());
}
