/*
 * Draws one poster card and turns the pointer over it into hover effects and clicks. setSlot fixes
 * the width and geometry, contentRect and posterRect derive the column and the poster from them,
 * and layoutChildren places the image, overlay and badges accordingly; the card itself paints only
 * the shadow and text beneath them. Hovering drives two animations whose values scale the card and
 * fade the overlay. Shadows, resting overlays and badges are shared through QPixmapCache, while
 * the text picture belongs to its card. setResource returns a card to rest, so it can show one
 * resource after another.
 */
#include "shared/poster_card.h"

#include "core/theme.h"
#include "shared/feature_hooks.h"
#include "shared/icons.h"
#include "shared/network_image.h"
#include "shared/text_bounds.h"
#include "shared/window_width.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

constexpr qreal kMinCardWidth = 118;
constexpr qreal kMaxCardWidth = 180;
constexpr qreal kTextBlockHeight = 70;   // what the height limit leaves for the lines under the poster
constexpr qreal kPosterRadius = 16;
constexpr qreal kHoverScale = 1.035;
constexpr int kScaleMs = 180;
constexpr int kHoverFadeMs = 160;
constexpr int kBadgeSize = 36;
constexpr int kBadgeInset = 8;
constexpr int kBadgeGap = 6;
constexpr int kPlayCircle = 54;

// A soft shadow under a rounded box, blurred once per size and kept.
QPixmap shadowFor(QSize box, qreal radius)
{
    constexpr int kSpread = PosterCard::kBleed;
    // The key names the size but not the radius, as paintShadow, the one caller, passes
    // kPosterRadius every time.
    const QString key = QStringLiteral("poster-shadow-%1x%2").arg(box.width()).arg(box.height());
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QImage image(box + QSize(2 * kSpread, 2 * kSpread), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Concentric rounded boxes of falling alpha make a cheap blur.
        for (int i = kSpread; i >= 1; --i) {
            // The widest ring is the faintest and the rings pile up inwards, so the shadow darkens
            // towards the box. The 2 added to y lowers it a little.
            const qreal alpha = 0.05 * (1.0 - qreal(i) / (kSpread + 1));
            p.setBrush(QColor(0, 0, 0, int(255 * alpha)));
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(QRectF(kSpread - i, kSpread - i + 2, box.width() + 2 * i, box.height() + 2 * i),
                              radius + i, radius + i);
        }
    }
    cached = QPixmap::fromImage(image);
    QPixmapCache::insert(key, cached);
    return cached;
}

// The shade, the hover layer and the border above the picture; the pointer goes to the card.
class PosterOverlay : public QWidget {
public:
    explicit PosterOverlay(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setHoverOpacity(qreal opacity)
    {
        m_hover = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (m_hover <= 0) {
            paintResting(p);
            return;
        }
        paintLayer(p, rect(), m_hover);
    }

private:
    // Paints the complete layer at r: shade, hover parts at the given opacity, then the border.
    // With hover at 0 it yields the resting picture, so the cached and the live path look alike
    // where they meet.
    static void paintLayer(QPainter &p, const QRectF &r, qreal hover)
    {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(r, kPosterRadius, kPosterRadius);

        // Black fades from alpha 115 at the top to clear at 28% of the height, stays clear to 70%,
        // then rises to 70 at the bottom. paintResting relies on that clear stretch.
        QLinearGradient shade(r.topLeft(), r.bottomLeft());
        shade.setColorAt(0, QColor(0, 0, 0, 115));
        shade.setColorAt(kClearFrom, QColor(0, 0, 0, 0));
        shade.setColorAt(kClearTo, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 70));
        p.fillPath(clip, shade);

        if (hover > 0) {
            p.setOpacity(hover);
            QLinearGradient darken(r.topLeft(), r.bottomLeft());
            darken.setColorAt(0, QColor(0, 0, 0, 40));
            darken.setColorAt(1, QColor(0, 0, 0, 170));
            p.fillPath(clip, darken);
            QRectF circle(0, 0, kPlayCircle, kPlayCircle);
            circle.moveCenter(r.center());
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::accentGradient(circle.topLeft(), circle.bottomRight()));
            p.drawEllipse(circle);
            paintIcon(p, AppIcon::Play, circle.adjusted(13, 13, -13, -13), Qt::white);
            // Full opacity again, or the border would fade with the hover layer.
            p.setOpacity(1);
        }

        p.setPen(QPen(QColor(255, 255, 255, 36), 1));
        p.setBrush(Qt::NoBrush);
        // Half a pixel inwards puts the one-pixel pen wholly inside the rectangle instead of half
        // over its edge.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), kPosterRadius, kPosterRadius);
    }

    // Every resting card of one size has the same layer: drawn once and shared.
    static QPixmap restingLayer(QSize size, qreal ratio)
    {
        // The ratio is part of the key because screens of different ratios need different pixel
        // counts: 156 x 234 at ratio 2 is a canvas of 312 x 468.
        const QString key = QStringLiteral("poster-layer-%1x%2@%3").arg(size.width()).arg(size.height()).arg(ratio);
        QPixmap layer;
        if (QPixmapCache::find(key, &layer))
            return layer;
        QImage canvas((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        paintLayer(p, QRectF(QPointF(0, 0), QSizeF(size)), 0);
        p.end();
        layer = QPixmap::fromImage(std::move(canvas));
        QPixmapCache::insert(key, layer);
        return layer;
    }

    // The shade is clear between these parts of the height, where only the border's columns show.
    static constexpr qreal kClearFrom = 0.28;
    static constexpr qreal kClearTo = 0.7;

    void paintResting(QPainter &p)
    {
        const qreal ratio = devicePixelRatioF();
        if (m_resting.isNull() || m_resting.deviceIndependentSize().toSize() != size()
            || m_resting.devicePixelRatio() != ratio)
            m_resting = restingLayer(size(), ratio);
        // Only the parts that are not clear are drawn: the top and bottom shades and the border's
        // sides between them.
        const int w = width();
        const int h = height();
        // For a height of 234 these are 67 and 162: the 95 rows between them need only the side
        // strips. The extra pixel each way keeps the gradient's ends inside the drawn parts.
        const int top = int(std::ceil(h * kClearFrom)) + 1;
        const int bottom = int(std::floor(h * kClearTo)) - 1;
        // The target is in logical pixels, but a pixmap's source rectangle counts device pixels,
        // hence the ratio.
        const auto part = [&](const QRect &r) { p.drawPixmap(QRectF(r), m_resting, QRectF(r.topLeft() * ratio, r.size() * ratio)); };
        // In a very small card the parts would leave next to nothing out, or even overlap, so the
        // whole layer is drawn once.
        if (bottom - top < 4 || w < 8) {
            p.drawPixmap(0, 0, m_resting);
            return;
        }
        constexpr int kSide = 2;
        part(QRect(0, 0, w, top));
        part(QRect(0, bottom, w, h - bottom));
        part(QRect(0, top, kSide, bottom - top));
        part(QRect(w - kSide, top, kSide, bottom - top));
    }

    qreal m_hover = 0;
    QPixmap m_resting;
};

// A dark translucent circle with a white icon; the label is its tooltip.
class PostFeatureIcon : public QWidget {
public:
    PostFeatureIcon(AppIcon icon, const QString &label, QWidget *parent) : QWidget(parent), m_icon(icon)
    {
        setFixedSize(kBadgeSize, kBadgeSize);
        setToolTip(label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal ratio = devicePixelRatioF();
        if (m_badge.isNull() || m_badge.devicePixelRatio() != ratio)
            m_badge = badge(ratio);
        QPainter(this).drawPixmap(0, 0, m_badge);
    }

private:
    QPixmap badge(qreal ratio) const
    {
        const QString key = QStringLiteral("poster-badge-%1@%2").arg(int(m_icon)).arg(ratio);
        QPixmap badge;
        if (!QPixmapCache::find(key, &badge)) {
            QImage canvas((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            canvas.setDevicePixelRatio(ratio);
            canvas.fill(Qt::transparent);
            QPainter p(&canvas);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(8, 12, 24, 170));
            p.drawEllipse(QRectF(rect()));
            paintIcon(p, m_icon, QRectF(rect()).adjusted(8, 8, -8, -8), Qt::white);
            p.end();
            badge = QPixmap::fromImage(std::move(canvas));
            QPixmapCache::insert(key, badge);
        }
        return badge;
    }

    AppIcon m_icon;
    QPixmap m_badge;
};

// Only a JSON true counts: 1 or the text "true" reads as false. The type test comes first, so get
// meets nothing but booleans.
bool flagIsTrue(const Json &flags, std::string_view key)
{
    const Json &value = jsonAt(flags, key);
    return value.is_boolean() && value.get<bool>();
}

} // namespace

PosterCard::PosterCard(QWidget *parent) : PosterCard(Resource(), parent) {}

PosterCard::PosterCard(const Resource &resource, QWidget *parent) : QWidget(parent)
{
    // Move events are needed without a button held, since hover is decided from the pointer's
    // position in mouseMoveEvent.
    setMouseTracking(true);

    // Creation order is stacking order: image, then overlay, then badges on top.
    m_image = new AppNetworkImage(this);
    m_image->setCacheSize(kPosterDecodeWidth, kPosterDecodeHeight);
    m_image->setPlaceholderColor(QColor::fromRgb(kPlaceholder));
    m_image->setCornerRadius(kPosterRadius);
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_overlay = new PosterOverlay(this);

    m_badges = new QWidget(this);
    m_subtitleBadge = new PostFeatureIcon(AppIcon::ClosedCaption, QStringLiteral("زیرنویس"), m_badges);
    m_subtitleBadge->setObjectName(QStringLiteral("poster-badge-subtitle"));
    m_dubbingBadge = new PostFeatureIcon(AppIcon::Mic, QStringLiteral("دوبله"), m_badges);
    m_dubbingBadge->setObjectName(QStringLiteral("poster-badge-dubbed"));

    m_scaleAnimation = new QVariantAnimation(this);
    m_scaleAnimation->setDuration(kScaleMs);
    m_scaleAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // The poster's rectangle depends on m_scale, so the children are placed again at each step;
    // update repaints the shadow and text, which the card draws itself.
    connect(m_scaleAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_scale = value.toReal();
        layoutChildren();
        update();
    });
    m_hoverAnimation = new QVariantAnimation(this);
    m_hoverAnimation->setDuration(kHoverFadeMs);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverOpacity = value.toReal();
        static_cast<PosterOverlay *>(m_overlay)->setHoverOpacity(m_hoverOpacity);
    });

    // Last, because it touches the children and animations made above.
    setResource(resource);
}

// Resets what belonged to the previous resource. The animations stop before the values are reset,
// or a running one would overwrite them at its next step, and clearing m_pressed keeps a press on
// the old resource from counting as a click on the new one.
void PosterCard::setResource(const Resource &resource)
{
    m_resource = resource;
    m_image->setUrl(resource.poster());
    m_scaleAnimation->stop();
    m_hoverAnimation->stop();
    m_hovered = false;
    m_pressed = false;
    m_scale = 1.0;
    m_hoverOpacity = 0.0;
    // textBlock checks size and ratio but not the title, so a new resource has to drop the picture
    // here.
    m_textBlock = {};
    static_cast<PosterOverlay *>(m_overlay)->setHoverOpacity(0);
    unsetCursor();
    // Before layoutChildren, which places the badges by the width set here.
    updateBadges();
    layoutChildren();
    update();
}

// Clamps each given limit on its own and takes the smaller result: an offered width of 200 counts
// as 180, one of 100 as 118. A missing width falls back to 176 or 156 by window, and a missing
// height adds no limit.
qreal PosterCard::widthFor(std::optional<qreal> maxWidth, std::optional<qreal> maxHeight, bool wideWindow)
{
    const qreal fromWidth = maxWidth ? std::clamp(*maxWidth, kMinCardWidth, kMaxCardWidth) : (wideWindow ? 176 : 156);
    const qreal fromHeight =
        maxHeight ? std::clamp((*maxHeight - kTextBlockHeight) * kPosterAspect, kMinCardWidth, kMaxCardWidth) : fromWidth;
    return std::min(fromWidth, fromHeight);
}

// slot is in the parent's coordinates, and the widget reaches kBleed beyond it on each side to
// leave room for the shadow and the hover growth. An unchanged slot, width and geometry return
// early, so repeated layout passes cost little.
void PosterCard::setSlot(const QRect &slot, std::optional<qreal> offeredWidth, std::optional<qreal> offeredHeight)
{
    const qreal width = widthFor(offeredWidth, offeredHeight, isWideWindow(this));
    const QRect outer = slot.adjusted(-kBleed, -kBleed, kBleed, kBleed);
    if (slot == m_slot && qFuzzyCompare(width, m_cardWidth) && geometry() == outer)
        return;
    m_slot = slot;
    // Needed although textBlock checks the width too: it compares rounded-up sizes, so a change
    // from 132.2 to 132.8 gives 133 both times and would go unnoticed.
    if (!qFuzzyCompare(width, m_cardWidth))
        m_textBlock = {};
    m_cardWidth = width;
    // Setting the same geometry sends no resize event, so the children are laid out by hand.
    if (geometry() == outer) {
        layoutChildren();
        update();
    } else {
        setGeometry(outer);   // the resize event lays the children out
    }
}

QSize PosterCard::sizeHint() const
{
    const qreal w = m_cardWidth;
    return QSize(int(std::ceil(w)) + 2 * kBleed, int(std::ceil(w / kPosterAspect + 8 + kTextBlockPixels)) + 2 * kBleed);
}

// The card's resting column in its own coordinates: poster, gap of 8 and text, centred in the
// slot. It ignores m_scale, so the area that answers the pointer does not grow or shrink during
// the hover animation. Without a valid slot the widget's rectangle less the bleed is used.
QRectF PosterCard::contentRect() const
{
    const QRectF slotArea = m_slot.isValid() ? QRectF(kBleed, kBleed, m_slot.width(), m_slot.height())
                                             : QRectF(rect()).adjusted(kBleed, kBleed, -kBleed, -kBleed);
    const qreal posterHeight = m_cardWidth / kPosterAspect;
    const qreal height = std::min(slotArea.height(), posterHeight + 8 + kTextBlockPixels);
    QRectF column(0, 0, m_cardWidth, height);
    column.moveCenter(slotArea.center());
    return column;
}

QRectF PosterCard::posterRect() const
{
    const QRectF column = contentRect();
    QRectF poster(column.topLeft(), QSizeF(m_cardWidth, m_cardWidth / kPosterAspect));
    // Scales about the column's centre rather than the poster's, as paintEvent does for the text,
    // so both move as one. A corner 80 pixels left of the centre ends 82.8 left at scale 1.035.
    if (m_scale != 1.0) {
        const QPointF centre = column.center();
        poster = QRectF(centre + (poster.topLeft() - centre) * m_scale, poster.size() * m_scale);
    }
    return poster;
}

void PosterCard::layoutChildren()
{
    const QRect poster = posterRect().toAlignedRect();
    m_image->setGeometry(poster);
    m_overlay->setGeometry(poster);
    // Anchored to the right edge and ordered left to right whatever the reading direction.
    const int width = m_badges->width();
    // QRect::right() is the last pixel inside, hence the + 1. For a poster at x 20, 133 wide, two
    // badges 78 wide start at 153 - 8 - 78 = 67.
    m_badges->move(poster.right() + 1 - kBadgeInset - width, poster.top() + kBadgeInset);
}

void PosterCard::updateBadges()
{
    const Json flags = m_resource.flags();
    const bool subtitled = flagIsTrue(flags, "is_subtitled");
    const bool dubbed = flagIsTrue(flags, "is_dubbed");
    m_subtitleBadge->setVisible(subtitled);
    m_dubbingBadge->setVisible(dubbed);
    m_badges->setVisible(subtitled || dubbed);
    m_subtitleBadge->move(0, 0);
    // With both badges this one starts at 42 and the row is 78 wide; alone it moves to 0 and the
    // row is 36.
    m_dubbingBadge->move(subtitled ? kBadgeSize + kBadgeGap : 0, 0);
    m_badges->resize((subtitled ? kBadgeSize : 0) + (subtitled && dubbed ? kBadgeGap : 0) + (dubbed ? kBadgeSize : 0),
                     kBadgeSize);
}

QString PosterCard::scoreText() const
{
    const double rating = m_resource.rating();
    return rating > 0 ? QString::number(rating, 'f', 1) : QString();
}

QString PosterCard::yearText() const
{
    const qint64 year = m_resource.integer("release_year");
    return year > 0 ? QString::number(m_resource.year()) : QString();
}

void PosterCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

// The title and the line under it, in a block of the card's width from (0, 0).
void PosterCard::paintTextBlock(QPainter &p) const
{
    const qreal width = m_cardWidth;
    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPixelSize(13);
    p.setFont(titleFont);
    const QFontMetricsF titleMetrics(titleFont);
    const QRectF titleBox(0, 0, width, titleMetrics.height() + 2);
    QTextOption titleOption(Qt::AlignHCenter | Qt::AlignVCenter);
    titleOption.setTextDirection(Qt::LeftToRight);
    titleOption.setWrapMode(QTextOption::NoWrap);
    p.setPen(Theme::color(Theme::kOnSurface));
    p.drawText(titleBox, elidedLine(titleMetrics, m_resource.title(), width), titleOption);

    const QString score = scoreText();
    const QString year = yearText();
    if (score.isEmpty() && year.isEmpty())
        return;
    QFont metaFont = font();
    metaFont.setPixelSize(12);
    QFont scoreFont = metaFont;
    scoreFont.setBold(true);
    const QFontMetricsF scoreMetrics(scoreFont);
    const QFontMetricsF metaMetrics(metaFont);
    const qreal separatorSpace = showsSeparator() ? 13 : 0;
    const qreal scoreWidth = score.isEmpty() ? 0 : scoreMetrics.horizontalAdvance(score);
    // The year gets what score and separator leave, and is shortened before its width is measured
    // so the centring below uses what is drawn.
    const qreal yearRoom = std::max<qreal>(0, width - scoreWidth - separatorSpace);
    const QString yearShown = metaMetrics.elidedText(year, Qt::ElideRight, yearRoom);
    const qreal yearWidth = year.isEmpty() ? 0 : metaMetrics.horizontalAdvance(yearShown);
    const qreal rowHeight = std::max(scoreMetrics.height(), metaMetrics.height());
    const qreal rowTop = titleBox.bottom() + 3;
    // Centres score, separator and year as a group: widths of 20, 13 and 28 in a card of 133 start
    // at 66.5 - 30.5 = 36, and x then steps to 56 and 69.
    qreal x = width / 2 - (scoreWidth + separatorSpace + yearWidth) / 2;
    QTextOption left(Qt::AlignLeft | Qt::AlignVCenter);
    left.setTextDirection(Qt::LeftToRight);
    left.setWrapMode(QTextOption::NoWrap);
    if (!score.isEmpty()) {
        p.setFont(scoreFont);
        p.setPen(Theme::color(Theme::kImdbYellow));
        p.drawText(QRectF(x, rowTop, scoreWidth + 1, rowHeight), score, left);
        x += scoreWidth;
    }
    if (showsSeparator()) {
        p.setPen(QPen(QColor(255, 255, 255, 70), 1));
        const qreal lineX = std::round(x + separatorSpace / 2) + 0.5;
        p.drawLine(QPointF(lineX, rowTop + rowHeight * 0.22), QPointF(lineX, rowTop + rowHeight * 0.78));
        x += separatorSpace;
    }
    if (!year.isEmpty()) {
        p.setFont(metaFont);
        p.setPen(Theme::color(Theme::kOnSurfaceMuted));
        p.drawText(QRectF(x, rowTop, yearWidth + 1, rowHeight), yearShown, left);
    }
}

// Laying text out is the dearest part of a card's paint; it changes only with the title or width.
const QPixmap &PosterCard::textBlock()
{
    const qreal ratio = devicePixelRatioF();
    const QSize logical(int(std::ceil(m_cardWidth)), kTextBlockPixels);
    if (m_textBlock.isNull() || m_textBlock.deviceIndependentSize().toSize() != logical
        || m_textBlock.devicePixelRatio() != ratio) {
        QImage canvas((QSizeF(logical) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        paintTextBlock(p);
        p.end();
        m_textBlock = QPixmap::fromImage(std::move(canvas));
    }
    return m_textBlock;
}

void PosterCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintShadow(p, posterRect());

    // The lines under the poster grow with the card, around the same centre.
    const QRectF column = contentRect();
    const QPointF textOrigin(column.left(), column.top() + m_cardWidth / kPosterAspect + 8);
    const QPixmap &text = textBlock();
    if (m_scale == 1.0) {
        p.drawPixmap(textOrigin, text);
        return;
    }
    // Moving the centre to the origin, scaling and moving back leaves the centre fixed, which
    // matches posterRect.
    const QPointF c = column.center();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(c);
    p.scale(m_scale, m_scale);
    p.translate(-c);
    p.drawPixmap(textOrigin, text);
}

void PosterCard::paintShadow(QPainter &p, const QRectF &poster)
{
    const QSize box = poster.size().toSize();
    if (m_shadow.isNull() || m_shadow.size() != box + QSize(2 * kBleed, 2 * kBleed))
        m_shadow = shadowFor(box, kPosterRadius);
    const QPoint origin = (poster.topLeft() - QPointF(kBleed, kBleed)).toPoint();
    // With no picture shown the poster is the placeholder colour, and fromRgb makes that fully
    // opaque.
    const bool opaquePoster = m_image->showsImage() ? !m_image->image().hasAlphaChannel() : true;
    if (!opaquePoster) {
        p.drawPixmap(origin, m_shadow);
        return;
    }
    // Under an opaque poster only the rim of the shadow shows; blending the hidden middle of every
    // card was most of a scrolled frame.
    const int width = m_shadow.width();
    const int height = m_shadow.height();
    // The bands include the corner radius, as the poster's rounded corners let the shadow through.
    // The bleed cancels out of the middle, so a poster 200 high leaves 200 - 32 = 168 rows there.
    const int band = kBleed + int(std::ceil(kPosterRadius));
    const int side = kBleed + 1;   // one pixel more for the rounding of the poster's edge
    const int middle = height - 2 * band;
    p.drawPixmap(origin, m_shadow, QRect(0, 0, width, band));
    p.drawPixmap(origin + QPoint(0, height - band), m_shadow, QRect(0, height - band, width, band));
    if (middle > 0) {
        p.drawPixmap(origin + QPoint(0, band), m_shadow, QRect(0, band, side, middle));
        p.drawPixmap(origin + QPoint(width - side, band), m_shadow, QRect(width - side, band, side, middle));
    }
}

void PosterCard::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    if (hovered)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    // Both start from the current value, so a pointer that leaves at scale 1.02 shrinks the card
    // from there without a jump.
    for (auto [animation, from, to] : {std::tuple{m_scaleAnimation, m_scale, hovered ? kHoverScale : 1.0},
                                       std::tuple{m_hoverAnimation, m_hoverOpacity, hovered ? 1.0 : 0.0}}) {
        animation->stop();
        animation->setStartValue(from);
        animation->setEndValue(to);
        animation->start();
    }
}

void PosterCard::mouseMoveEvent(QMouseEvent *event)
{
    // The widget is larger than its content, so the pointer can be over the card's margin without
    // hovering it.
    setHovered(contentRect().contains(event->position()));
    QWidget::mouseMoveEvent(event);
}

void PosterCard::leaveEvent(QEvent *event)
{
    setHovered(false);
    m_pressed = false;
    QWidget::leaveEvent(event);
}

void PosterCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && contentRect().contains(event->position())) {
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PosterCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Read before m_pressed is cleared. Press and release must both be the left button inside the
    // content, so sliding off cancels the click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && contentRect().contains(event->position());
    m_pressed = false;
    if (!click) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // The hook is optional; activated is emitted either way.
    if (featureHooks().openDetails)
        featureHooks().openDetails(this, m_resource);
    Q_EMIT activated(m_resource);
}
