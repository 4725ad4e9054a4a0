/*
 * Reads a post's metadata to decide whether a series is airing, builds the banner line for it and
 * shows that line in a rounded pill with a pulsing dot. PostAiringStatusBanner::setPost drives
 * this: the info sets the text, the height and the pill's visibility, then place() sizes the pill
 * and its cached glow. The banner paints the glow and the pill's ground itself; the dot and the
 * label are child widgets drawn on top. The dot runs its own animation, tied to being shown and
 * hidden.
 */
#include "features/detail/post_airing_banner.h"

#include "core/json.h"
#include "core/theme.h"
#include "shared/backdrop_blur.h"
#include "shared/controls.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

constexpr QRgb kGreen = 0xFF22C55E;
constexpr int kSide = 16, kTop = 8, kBottom = 4;
constexpr int kPillHeight = 40;
constexpr qreal kPillRadius = 16;
constexpr int kGlowBlur = 18, kGlowDrop = 8;

// The zero-width non-joiner keeps the plural ending unconnected to the word before it without a
// visible space.
const QString kJoiner = QString(QChar(0x200C));

} // namespace

std::optional<PostAiringInfo> postAiringInfo(const Resource &post)
{
    // A present but empty "post_type" is neither kind.
    const QString type = post.string("post_type", post.string("type", QStringLiteral("movie")));
    if (type != QLatin1String("tv_show") && type != QLatin1String("mini_series"))
        return std::nullopt;
    const Json &meta = jsonAt(post.json(), "fast_meta");
    if (!meta.is_object())
        return std::nullopt;
    const auto text = [&](std::string_view key) {
        const Json &value = jsonAt(meta, key);
        return value.is_null() ? QString() : jsonText(value).trimmed();
    };
    // Only blanks are dropped: a joiner inside the words still tells another text.
    const QString status = text("streaming_status").remove(u' ');
    // With the blanks gone, "درحال پخش" and "در حال پخش" both read "درحالپخش". The Latin word
    // matches in either case.
    if (!status.contains(QStringLiteral("درحالپخش")) && !status.toLower().contains(QLatin1String("airing")))
        return std::nullopt;
    const QString day = text("streaming_day");
    return PostAiringInfo{day.isEmpty() ? QStringLiteral("پخش هفتگی") : day};
}

QString airingBannerText(const QString &dayText)
{
    QString day = dayText;
    // A plural ending already joined on is set apart, then the ending is joined again.
    day.replace(kJoiner + QStringLiteral("ها"), QStringLiteral(" ها"));
    // The trim comes before the ending is added, so a blank after the day cannot part the two:
    // "شنبه " is cut to "شنبه" and then takes the joiner and "ها".
    return (QStringLiteral("درحال پخش | ") + day).trimmed() + kJoiner + QStringLiteral("ها");
}

LiveBroadcastDot::LiveBroadcastDot(QWidget *parent) : QWidget(parent), m_controller(new QVariantAnimation(this))
{
    // 17 is the ring's widest diameter, 8 + 9 at the end of a cycle.
    setFixedSize(17, 17);
    m_controller->setStartValue(0.0);
    m_controller->setEndValue(1.0);
    m_controller->setDuration(1400);
    // -1 loops until stopped. Nothing runs yet: showEvent starts the animation.
    m_controller->setLoopCount(-1);
    connect(m_controller, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

bool LiveBroadcastDot::isAnimating() const
{
    return m_controller->state() == QAbstractAnimation::Running;
}

void LiveBroadcastDot::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A paused dot goes on from where its ring stood; only a stopped one starts from the
    // beginning.
    if (m_controller->state() == QAbstractAnimation::Paused)
        m_controller->resume();
    else if (m_controller->state() == QAbstractAnimation::Stopped)
        m_controller->start();
}

void LiveBroadcastDot::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hidden, also when the page is covered by another route: the dot costs nothing.
    if (m_controller->state() == QAbstractAnimation::Running)
        m_controller->pause();
}

void LiveBroadcastDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The centre is taken in floating point, 8.5 by 8.5; QRect's own centre would round to 8 by 8
    // and set the rings off balance.
    const QPointF centre = QRectF(rect()).center();
    const double t = m_controller->currentValue().toDouble();
    const QColor green = Theme::color(kGreen);
    // A soft glow, then the disc.
    for (int i = 4; i >= 1; --i) {
        painter.setPen(Qt::NoPen);
        // The four discs, of radius 8.5 down to 5.5, lie over each other, so their faint alpha of
        // about 0.09 builds up to about 0.3 next to the solid disc.
        painter.setBrush(Theme::withAlpha(green, 0.48 * 0.18));
        painter.drawEllipse(centre, 4.5 + i, 4.5 + i);
    }
    painter.setBrush(green);
    painter.drawEllipse(centre, 4.5, 4.5);
    // The radius goes from 4, hidden inside the disc's 4.5, to 8.5, while the alpha falls from
    // 0.42 to 0, so the jump back to the start of the loop is not seen.
    const double ring = (8 + 9 * t) / 2;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::withAlpha(green, (1 - t) * 0.42), 1.5));
    painter.drawEllipse(centre, ring, ring);
}

PostAiringStatusBanner::PostAiringStatusBanner(const Resource &post, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("post-airing-status-banner"));
    m_pill = new QWidget(this);
    m_pill->setObjectName(QStringLiteral("post-airing-status-pill"));
    auto *row = new QHBoxLayout(m_pill);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(8);
    // Made without a parent: the row belongs to m_pill, which becomes the parent of what is added.
    m_dot = new LiveBroadcastDot;
    row->addWidget(m_dot);
    m_label = new ElidedLabel;
    QFont font = Theme::font(Theme::TextStyle::BodyLarge, QFont::Black);
    font.setPixelSize(15);
    m_label->setTextFont(font);
    m_label->setColor(Theme::color(0xFF2EE879));
    m_label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    row->addWidget(m_label, 1);
    // Comes last, since it needs the pill and the label to exist.
    setPost(post);
}

void PostAiringStatusBanner::setPost(const Resource &post)
{
    const std::optional<PostAiringInfo> info = postAiringInfo(post);
    m_label->setText(info ? airingBannerText(info->dayText) : QString());
    setFixedHeight(info ? kTop + kPillHeight + kBottom : 0);
    m_pill->setVisible(bool(info));
    // Needed even when the height stays the same and no resize follows. It comes after the text
    // and the visibility, because place() measures the pill and skips a hidden one.
    place();
}

QString PostAiringStatusBanner::text() const
{
    // isVisibleTo looks at the pill's own state, so the text is given even before the banner
    // itself is on screen.
    return m_pill->isVisibleTo(this) ? m_label->text() : QString();
}

void PostAiringStatusBanner::resizeEvent(QResizeEvent *)
{
    place();
}

void PostAiringStatusBanner::place()
{
    if (m_pill->isHidden())
        return;
    // The window's width also counts, as the banner may be wider than the window; the outer max
    // keeps a very narrow one from giving a negative width.
    const int available = std::max(0, std::min(width() - 2 * kSide, window()->width() - 32));
    const int wanted = m_pill->sizeHint().width();
    const int w = std::min(wanted, available);
    // Held to the right edge: in a banner 400 wide, a pill of 180 starts at 400 - 16 - 180 = 204.
    m_pill->setGeometry(width() - kSide - w, kTop, w, kPillHeight);
    // The glow follows the pill's size only, never the scrolling; it is soft, so a quarter of the
    // size is enough.
    const QSize glowSize(w + 2 * kGlowBlur, kPillHeight + 2 * kGlowBlur);
    if (m_glowSize != glowSize) {
        m_glowSize = glowSize;
        // For a pill of 180 the glow is 216 by 76, and this picture 54 by 19.
        QImage small(glowSize / 4, QImage::Format_ARGB32_Premultiplied);
        small.fill(Qt::transparent);
        QPainter p(&small);
        p.setRenderHint(QPainter::Antialiasing);
        // The drawing below can keep full-size coordinates.
        p.scale(0.25, 0.25);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::color(kGreen));
        p.drawRoundedRect(QRectF(kGlowBlur, kGlowBlur, w, kPillHeight), kPillRadius, kPillRadius);
        // The painter must let go of the image before the blur works on it.
        p.end();
        blurImage(small, kGlowBlur / 8.0);
        // Drawn back at full size once, so a scrolled frame only copies it.
        m_glow = QPixmap(glowSize);
        m_glow.fill(Qt::transparent);
        QPainter full(&m_glow);
        full.setRenderHint(QPainter::SmoothPixmapTransform);
        full.setOpacity(0.12);
        full.drawImage(QRectF(QPointF(0, 0), QSizeF(glowSize)), small);
    }
    update();
}

void PostAiringStatusBanner::paintEvent(QPaintEvent *)
{
    if (m_pill->isHidden())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 1.1 pen, so the outline stays within the pill's box.
    const QRectF pill = QRectF(m_pill->geometry()).adjusted(0.55, 0.55, -0.55, -0.55);
    // Moved back by the blur's room on the left and top, then 8 down, so the glow falls below the
    // pill.
    painter.drawPixmap(m_pill->x() - kGlowBlur, m_pill->y() - kGlowBlur + kGlowDrop, m_glow);
    painter.setPen(QPen(Theme::color(0xFF16A15F), 1.1));
    painter.setBrush(Theme::withAlpha(Theme::color(0xFF123F35), 0.86));
    painter.drawRoundedRect(pill, kPillRadius, kPillRadius);
}
