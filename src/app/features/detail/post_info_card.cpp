/*
 * Builds and paints the post's specification card: rows of icon, label and value, with an optional
 * strip of checked labels joined to its top edge. PostDetailInlineSpecs turns the post into row
 * and chip data and hides itself when both are empty; otherwise it hands them to PostInfoCard,
 * which creates the strip and the rows. Constructors read the look through their parent and store
 * what painting needs, so paint events work from stored values. The card paints its background
 * only below the strip, so the strip's fixed height and the card's offset have to agree.
 */
#include "features/detail/post_info_card.h"

#include "core/theme.h"
#include "features/detail/soft_shadow.h"
#include "shared/icons.h"
#include "shared/controls.h"
#include "features/special_experience/open_detail_look.h"
#include "shared/text_bounds.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

using Theme::color;
using Theme::withAlpha;

// Shared by the strip's size and cardRect(); the two must use the same height or the strip and
// card would overlap or part.
constexpr int kStripHeight = 28;
constexpr int kStripInset = 22;

using CardLook = DetailLook::InfoCard;

CardLook cardLook(const QWidget *context)
{
    return DetailLook::of(context).infoCard;
}

// An icon value outside the listed cases falls back to the film picture.
AppIcon pictureOf(SpecIcon icon)
{
    switch (icon) {
    case SpecIcon::CalendarMonth: return AppIcon::CalendarMonth;
    case SpecIcon::Clock: return AppIcon::Schedule;
    case SpecIcon::Microphone: return AppIcon::MicOutline;
    case SpecIcon::Flag: return AppIcon::Flag;
    case SpecIcon::Translate: return AppIcon::Translate;
    case SpecIcon::VideoCamera: return AppIcon::VideoCameraFront;
    }
    return AppIcon::Movie;
}

// Converts pixels to points at 96 dpi, where 12 pixels are 9 points. Going through points keeps
// fractional sizes such as 14.5, which setPixelSize() cannot take as it accepts whole numbers.
QFont textFont(qreal pixels, QFont::Weight weight)
{
    QFont font(Theme::kFontFamily);
    font.setPointSizeF(pixels * 0.75);
    font.setWeight(weight);
    return font;
}

} // namespace

GlossyInfoIcon::GlossyInfoIcon(SpecIcon icon, QRgb top, QRgb bottom, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_top(color(top)), m_bottom(color(bottom))
{
    setFixedSize(sizeHint());
}

void GlossyInfoIcon::paintEvent(QPaintEvent *)
{
    QPainter target(this);
    // The key holds the icon and both colours, the only inputs that vary between these discs; the
    // geometry is constant.
    m_paintCache.draw(target, this, qHashMulti(0, m_top.rgba(), m_bottom.rgba(), int(m_icon)), [&](QPainter &painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF disc(3, 2, 34, 34);
        paintSoftShadow(painter, disc, 17, withAlpha(m_bottom, 0.45), 3, 8);
        QLinearGradient gradient(disc.topRight(), disc.bottomLeft());
        gradient.setColorAt(0, m_top);
        gradient.setColorAt(1, m_bottom);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(disc);
        // Half of 17 is taken from the disc's centre at (20, 19), so the picture starts at (11.5,
        // 10.5).
        paintIcon(painter, pictureOf(m_icon), QRectF(disc.center() - QPointF(8.5, 8.5), QSizeF(17, 17)), Qt::white);
    });
}

InfoRow::InfoRow(const PostInfoRowData &row, bool showDivider, QColor divider, QWidget *parent)
    : QWidget(parent), m_showDivider(showDivider), m_divider(divider)
{
    setObjectName(QStringLiteral("detail-info-row"));
    // A minimum rather than a fixed height, so a value that wraps to its second line can make the
    // row taller.
    setMinimumHeight(76);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(18, 8, 18, 8);
    line->setSpacing(13);
    const CardLook look = cardLook(parent);
    // A look with its own icon colours overrides the pair that came with the row.
    const auto colors = look.iconColors.value_or(std::pair{row.colors[0], row.colors[1]});
    line->addWidget(new GlossyInfoIcon(row.icon, colors.first, colors.second, this), 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *label = new ElidedLabel(row.label, this);
    label->setTextFont(textFont(12, QFont::Normal));
    label->setColor(color(0xFF95A3B8));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute);
    m_value = new ElidedLabel(row.value, this);
    m_value->setObjectName(QStringLiteral("detail-info-value"));
    m_value->setTextFont(textFont(14.5, QFont::Black));
    m_value->setColor(QColor(Qt::white));
    m_value->setMaxLines(2);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute);
    // Mostly Latin values are laid out left to right so their words and punctuation keep their
    // order. The absolute alignment above still holds them to the right edge.
    m_value->setTextDirection(DetailMetadata::isMostlyLatin(row.value) ? Qt::LeftToRight : Qt::RightToLeft);
    // The equal stretches above and below keep the label and value centred as a pair.
    texts->addStretch();
    texts->addWidget(label);
    texts->addWidget(m_value);
    texts->addStretch();
    line->addLayout(texts, 1);
}

void InfoRow::paintEvent(QPaintEvent *)
{
    if (!m_showDivider)
        return;
    QPainter painter(this);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), m_divider);
}

// The labels are stored in the initialiser list because sizeHint() measures them before the
// constructor ends.
PostInfoTab::PostInfoTab(const PostInfoTabData &data, QWidget *parent) : QWidget(parent), m_labels(data.labels)
{
    setObjectName(QStringLiteral("detail-info-strip"));
    const CardLook look = cardLook(parent);
    m_fill = look.stripFill;
    m_border = look.stripBorder;
    m_radius = look.stripRadius;
    setFixedSize(sizeHint());
}

// Adds up the same advances that paintEvent() subtracts, so a change to a gap must be made in
// both. Labels 40 and 30 wide with a 4-wide bar give 18 + 56 + 46 + 16 = 136.
QSize PostInfoTab::sizeHint() const
{
    const QFontMetrics metrics(textFont(11, QFont::Black));
    int width = 18;
    for (int i = 0; i < m_labels.size(); ++i) {
        width += lineAdvance(metrics, m_labels[i]) + 5 + 11;
        if (i > 0)
            width += 12 + metrics.horizontalAdvance(QLatin1Char('|'));
    }
    return {width, kStripHeight};
}

void PostInfoTab::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Rounded top corners, square bottom, joining the card below.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, 0);
    // The path is left open at the bottom: filling closes it implicitly, but the stroke draws no
    // line there, so no border separates the strip from the card.
    QPainterPath outline;
    outline.moveTo(box.bottomLeft());
    outline.lineTo(box.left(), box.top() + m_radius);
    outline.quadTo(box.topLeft(), QPointF(box.left() + m_radius, box.top()));
    outline.lineTo(box.right() - m_radius, box.top());
    outline.quadTo(box.topRight(), QPointF(box.right(), box.top() + m_radius));
    outline.lineTo(box.bottomRight());
    painter.setPen(QPen(m_border, 1));
    painter.setBrush(m_fill);
    painter.drawPath(outline);

    const QFont font = textFont(11, QFont::Black);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    // Walks leftwards from the right padding, each label followed by its check disc. In the
    // 136-wide example it goes from 127 to 71 after the first label, 55 after the bar and 9 after
    // the second, which is the left padding.
    qreal right = width() - 9;
    for (int i = 0; i < m_labels.size(); ++i) {
        if (i > 0) {
            const qreal bar = metrics.horizontalAdvance(QLatin1Char('|'));
            painter.setPen(Theme::white(0.42));
            painter.drawText(QRectF(right - 6 - bar, 0, bar, height()), Qt::AlignCenter, QStringLiteral("|"));
            right -= bar + 12;
        }
        const qreal w = lineAdvance(metrics, m_labels[i]);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(right - w, 0, w, height()), Qt::AlignCenter, cutText(m_labels[i], kLongestLine));
        right -= w + 5;
        const QRectF disc(right - 11, (height() - 11) / 2.0, 11, 11);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color(0xFF0F8F5B));
        painter.drawEllipse(disc);
        paintIcon(painter, AppIcon::Check, disc.adjusted(1.5, 1.5, -1.5, -1.5), Qt::white);
        right -= 11;
    }
}

PostInfoCard::PostInfoCard(const QList<PostInfoRowData> &rows, const QList<PostInfoTabData> &chips, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("detail-info-card"));
    const CardLook look = cardLook(parent);
    m_radius = look.radius;
    m_border = look.border;
    m_borderWidth = look.borderWidth;
    m_fill = look.fill;
    m_fillFrom = look.from;
    m_fillTo = look.to;
    m_glowInner = look.glowInner;
    m_glowMiddle = look.glowMiddle;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Only the first chip entry becomes a strip. Without one m_strip is not assigned, and
    // cardRect() then starts at the top.
    if (!chips.isEmpty()) {
        m_strip = new PostInfoTab(chips.first(), this);
        auto *line = new QHBoxLayout;
        line->setContentsMargins(kStripInset, 0, kStripInset, 0);
        // The end side of a right-to-left card: its left.
        line->addStretch();
        line->addWidget(m_strip);
        column->addLayout(line);
    }
    for (int i = 0; i < rows.size(); ++i) {
        // The divider is asked for on all rows but the last: with three rows, the first two have
        // it.
        auto *row = new InfoRow(rows[i], i + 1 < rows.size(), look.divider, this);
        column->addWidget(row);
        m_rows.append(row);
    }
    if (rows.isEmpty())
        column->addSpacing(12);   // a strip alone still closes on a visible card edge
}

// The painted card excludes the strip. With a strip and two 76-pixel rows the widget is 180 high
// and the card runs from 28 to 180.
QRectF PostInfoCard::cardRect() const
{
    const int top = m_strip ? kStripHeight : 0;
    return QRectF(0, top, width(), height() - top);
}

quint64 PostInfoCard::paintKey() const
{
    size_t key = qHashMulti(0, m_strip != nullptr, m_radius, m_border.rgba(), m_borderWidth, m_fillFrom.x(), m_fillFrom.y(),
                            m_fillTo.x(), m_fillTo.y(), m_glowInner.rgba(), m_glowMiddle.rgba());
    // Each stop is folded into the running key, so a change in a stop's position, colour or order
    // counts as well.
    for (const QGradientStop &stop : m_fill)
        key = qHashMulti(key, stop.first, stop.second.rgba());
    return key;
}

void PostInfoCard::paintEvent(QPaintEvent *)
{
    QPainter target(this);
    m_paintCache.draw(target, this, paintKey(), [&](QPainter &painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card = cardRect();
        QPainterPath outline;
        outline.addRoundedRect(card.adjusted(m_borderWidth / 2, m_borderWidth / 2, -m_borderWidth / 2, -m_borderWidth / 2),
                               m_radius, m_radius);
        // The gradient's end points are fractions of the card, not pixels: an x of 0.5 on a
        // 400-wide card is 200, whatever the strip takes above.
        QLinearGradient fill(card.left() + m_fillFrom.x() * card.width(), card.top() + m_fillFrom.y() * card.height(),
                             card.left() + m_fillTo.x() * card.width(), card.top() + m_fillTo.y() * card.height());
        fill.setStops(m_fill);
        painter.fillPath(outline, fill);

        painter.save();
        // The glow reaches 65 pixels past the card's left edge (75 - 140) and 45 above its top (95
        // - 140), so it needs the clip.
        painter.setClipPath(outline);
        const QPointF centre(card.left() + 75, card.top() + 95);
        QRadialGradient glow(centre, 140);
        glow.setColorAt(0, m_glowInner);
        glow.setColorAt(0.45, m_glowMiddle);
        glow.setColorAt(1, Qt::transparent);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(centre, 140, 140);
        // The clip must be lifted before the border is drawn, since it runs along the middle of
        // the stroke and would cut off its outer half. Drawing the border last also keeps it above
        // the glow.
        painter.restore();

        painter.setPen(QPen(m_border, m_borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
    });
}

PostDetailInlineSpecs::PostDetailInlineSpecs(const Resource &post, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("detail-inline-specs"));
    const QList<PostInfoRowData> rows = DetailMetadata::postSpecRows(post);
    const QList<PostInfoTabData> chips = DetailMetadata::postFeatureChips(post);
    auto *layout = new QVBoxLayout(this);
    // With nothing to show, the widget hides itself and drops its margins, and no card is created,
    // so m_card is not assigned on this path.
    if (rows.isEmpty() && chips.isEmpty()) {
        layout->setContentsMargins(0, 0, 0, 0);
        hide();
        return;
    }
    layout->setContentsMargins(16, 4, 16, 8);
    m_card = new PostInfoCard(rows, chips, this);
    layout->addWidget(m_card);
}
