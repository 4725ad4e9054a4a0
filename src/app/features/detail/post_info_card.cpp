#include "features/detail/post_info_card.h"

#include "core/theme.h"
#include "features/detail/detail_icons.h"
#include "shared/controls.h"
#include "shared/experience_scopes.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

using Theme::color;
using Theme::withAlpha;

constexpr int kStripHeight = 28;
constexpr int kStripInset = 22;

struct CardLook {
    qreal radius = 30;
    QColor border = Theme::white(0.12);
    qreal borderWidth = 1.2;
    QGradientStops fill;
    QPointF from{0, 0}, to{0, 1};   // fractions of the card
    QColor stripFill = color(0xFF091122);
    QColor stripBorder = Theme::white(0.13);
    qreal stripRadius = 14;
    QColor glowInner = Theme::white(0.09);
    QColor glowMiddle = Theme::white(0.035);
    QColor divider = Theme::white(0.075);
    std::optional<std::pair<QRgb, QRgb>> iconColors;   // none: each row's own
};

QGradientStops stops(std::initializer_list<QColor> colors)
{
    QGradientStops out;
    const int n = int(colors.size());
    int i = 0;
    for (const QColor &c : colors)
        out.append({n == 1 ? 0.0 : qreal(i++) / (n - 1), c});
    return out;
}

const QPointF kTopRight{1, 0}, kBottomLeft{0, 1}, kTopLeft{0, 0}, kBottomRight{1, 1};

CardLook cardLook(const QWidget *context)
{
    CardLook look;
    look.fill = stops({color(0xFF111B2E), color(0xFF081221)});
    if (BreakingBadScope::isThemed(context)) {
        look.border = color(0xFF476B50);
        look.fill = stops({color(0xFF1B3423), color(0xFF091711)});
        look.from = kTopRight, look.to = kBottomLeft;
        look.stripFill = color(0xFF0A1B12);
        look.stripBorder = withAlpha(color(0xFFD5F08A), 0.24);
        look.glowInner = withAlpha(color(0xFFD5F08A), 0.10);
        look.glowMiddle = withAlpha(color(0xFF9DCC48), 0.035);
        look.iconColors = {{0xFF719847, 0xFF193B26}};
    } else if (HarryPotterScope::isActive(context)) {
        static const struct { QRgb border, a, b, c; } houses[] = {
            {0xFFFFD36A, 0xFF291016, 0xFF16080C, 0xFF8B1E2D},
            {0xFFFFE79A, 0xFF282009, 0xFF171306, 0xFFD5A62E},
            {0xFFD8E1E8, 0xFF0B261C, 0xFF061510, 0xFF176B4D},
        };
        const auto &house = houses[int(HarryPotterScope::houseOf(context))];
        look.border = withAlpha(color(house.border), 0.32);
        look.fill = stops({color(house.a), color(house.b), withAlpha(color(house.c), 0.72)});
        look.from = kTopRight, look.to = kBottomLeft;
    } else if (HouseDragonScope::isThemed(context)) {
        look.radius = 8;
        look.border = withAlpha(color(0xFFAA7137), 0.62);
        look.borderWidth = 1.8;
        look.fill = stops({color(0xFF30201A), color(0xFF120C0B), color(0xFF371213)});
        look.from = kTopLeft, look.to = kBottomRight;
        look.stripFill = color(0xFF27100E);
        look.stripBorder = withAlpha(color(0xFFAA7137), 0.58);
        look.stripRadius = 4;
        look.glowInner = withAlpha(color(0xFFE0B66A), 0.08);
        look.glowMiddle = withAlpha(color(0xFFA93439), 0.08);
        look.divider = withAlpha(color(0xFFAA7137), 0.28);
        look.iconColors = {{0xFFC58B48, 0xFF5B1719}};
    } else if (InterstellarScope::isThemed(context)) {
        look.radius = 12;
        look.border = withAlpha(color(0xFF74879A), 0.52);
        look.borderWidth = 1.8;
        look.fill = stops({color(0xFF142231), color(0xFF07111A), color(0xFF0D1823)});
        look.from = kTopRight, look.to = kBottomLeft;
        look.stripFill = color(0xFF0B1722);
        look.stripBorder = withAlpha(color(0xFFD9A35F), 0.48);
        look.stripRadius = 7;
        look.glowInner = withAlpha(color(0xFFD9A35F), 0.07);
        look.glowMiddle = withAlpha(color(0xFF74879A), 0.055);
        look.divider = withAlpha(color(0xFF74879A), 0.25);
        look.iconColors = {{0xFFD9A35F, 0xFF24384A}};
    } else if (SiloScope::isActive(context)) {
        look.radius = 8;
        look.border = color(0xFF887B61);
        look.borderWidth = 1.8;
        look.fill = stops({color(0xFF3A3D36), color(0xFF171A17), color(0xFF292C27)});
        look.from = kTopLeft, look.to = kBottomRight;
        look.stripFill = color(0xFF252822);
        look.stripBorder = withAlpha(color(0xFFE3A63A), 0.52);
        look.stripRadius = 4;
        look.glowInner = Theme::white(0.035);
        look.glowMiddle = withAlpha(color(0xFFE3A63A), 0.06);
        look.divider = withAlpha(color(0xFFE3A63A), 0.22);
        look.iconColors = {{0xFFE3A63A, 0xFF3D321F}};
    }
    return look;
}

AnyIcon pictureOf(SpecIcon icon)
{
    switch (icon) {
    case SpecIcon::CalendarMonth: return AppIcon::Calendar;
    case SpecIcon::Clock: return AppIcon::Clock;
    case SpecIcon::Microphone: return AppIcon::Mic;
    case SpecIcon::Flag: return DetailIcon::Flag;
    case SpecIcon::Translate: return DetailIcon::Translate;
    case SpecIcon::VideoCamera: return DetailIcon::VideoCamera;
    }
    return AppIcon::Movie;
}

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
        paintDetailIcon(painter, pictureOf(m_icon), QRectF(disc.center() - QPointF(8.5, 8.5), QSizeF(17, 17)), Qt::white);
    });
}

InfoRow::InfoRow(const PostInfoRowData &row, bool showDivider, QColor divider, QWidget *parent)
    : QWidget(parent), m_showDivider(showDivider), m_divider(divider)
{
    setObjectName(QStringLiteral("detail-info-row"));
    setMinimumHeight(76);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(18, 8, 18, 8);
    line->setSpacing(13);
    const CardLook look = cardLook(parent);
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
    m_value->setTextDirection(DetailMetadata::isMostlyLatin(row.value) ? Qt::LeftToRight : Qt::RightToLeft);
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

PostInfoTab::PostInfoTab(const PostInfoTabData &data, QWidget *parent) : QWidget(parent), m_labels(data.labels)
{
    setObjectName(QStringLiteral("detail-info-strip"));
    const CardLook look = cardLook(parent);
    m_fill = look.stripFill;
    m_border = look.stripBorder;
    m_radius = look.stripRadius;
    setFixedSize(sizeHint());
}

QSize PostInfoTab::sizeHint() const
{
    const QFontMetrics metrics(textFont(11, QFont::Black));
    int width = 18;
    for (int i = 0; i < m_labels.size(); ++i) {
        width += metrics.horizontalAdvance(m_labels[i]) + 5 + 11;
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
    qreal right = width() - 9;
    for (int i = 0; i < m_labels.size(); ++i) {
        if (i > 0) {
            const qreal bar = metrics.horizontalAdvance(QLatin1Char('|'));
            painter.setPen(Theme::white(0.42));
            painter.drawText(QRectF(right - 6 - bar, 0, bar, height()), Qt::AlignCenter, QStringLiteral("|"));
            right -= bar + 12;
        }
        const qreal w = metrics.horizontalAdvance(m_labels[i]);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(right - w, 0, w, height()), Qt::AlignCenter, m_labels[i]);
        right -= w + 5;
        const QRectF disc(right - 11, (height() - 11) / 2.0, 11, 11);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color(0xFF0F8F5B));
        painter.drawEllipse(disc);
        paintDetailIcon(painter, DetailIcon::Check, disc.adjusted(1.5, 1.5, -1.5, -1.5), Qt::white);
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
        auto *row = new InfoRow(rows[i], i + 1 < rows.size(), look.divider, this);
        column->addWidget(row);
        m_rows.append(row);
    }
    if (rows.isEmpty())
        column->addSpacing(12);   // a strip alone still closes on a visible card edge
}

QRectF PostInfoCard::cardRect() const
{
    const int top = m_strip ? kStripHeight : 0;
    return QRectF(0, top, width(), height() - top);
}

quint64 PostInfoCard::paintKey() const
{
    size_t key = qHashMulti(0, m_strip != nullptr, m_radius, m_border.rgba(), m_borderWidth, m_fillFrom.x(), m_fillFrom.y(),
                            m_fillTo.x(), m_fillTo.y(), m_glowInner.rgba(), m_glowMiddle.rgba());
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
        QLinearGradient fill(card.left() + m_fillFrom.x() * card.width(), card.top() + m_fillFrom.y() * card.height(),
                             card.left() + m_fillTo.x() * card.width(), card.top() + m_fillTo.y() * card.height());
        fill.setStops(m_fill);
        painter.fillPath(outline, fill);

        painter.save();
        painter.setClipPath(outline);
        const QPointF centre(card.left() + 75, card.top() + 95);
        QRadialGradient glow(centre, 140);
        glow.setColorAt(0, m_glowInner);
        glow.setColorAt(0.45, m_glowMiddle);
        glow.setColorAt(1, Qt::transparent);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(centre, 140, 140);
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
    if (rows.isEmpty() && chips.isEmpty()) {
        layout->setContentsMargins(0, 0, 0, 0);
        hide();
        return;
    }
    layout->setContentsMargins(16, 4, 16, 8);
    m_card = new PostInfoCard(rows, chips, this);
    layout->addWidget(m_card);
}
