/*
 * Draws media posters as cards and arranges them in a sideways rail and a grid, and draws single
 * records as list tiles. Rail and grid work alike: new items yield keys, the scroll bar's value
 * gives a range of indexes, and one pool pass (beginPass, a take per index, endPass) supplies
 * cards for that range, which then get their slots. A card paints its shadow and text itself and
 * leaves picture, shade and badges to child widgets. Rendered pixmaps are shared through
 * QPixmapCache, while each widget holds on to the one it uses, so an eviction does not disturb it.
 */
#include "shared/media_widgets.h"

#include "core/theme.h"
#include "shared/controls.h"
#include "shared/feature_hooks.h"
#include "shared/icons.h"
#include "shared/layout.h"
#include "shared/network_image.h"
#include "shared/state_widgets.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr qreal kMinCardWidth = 118;
constexpr qreal kMaxCardWidth = 180;
constexpr qreal kTextBlockHeight = 70;   // what the height limit leaves for the lines under the poster
// Picture, shade, border and shadow of a card all take this radius; if one differed, its corners
// would stick out from behind the others.
constexpr qreal kPosterRadius = 16;
constexpr qreal kHoverScale = 1.035;
constexpr int kScaleMs = 180;
constexpr int kHoverFadeMs = 160;
constexpr int kBadgeSize = 36;
constexpr int kBadgeInset = 8;
constexpr int kBadgeGap = 6;
constexpr int kPlayCircle = 54;

const QColor kPlaceholder(0x1b, 0x26, 0x3b);

// A soft shadow under a rounded box, blurred once per size and kept.
QPixmap shadowFor(QSize box, qreal radius)
{
    // The margin around the box equals the card's own bleed, so paintShadow() can place the pixmap
    // at the poster's corner minus kBleed.
    constexpr int kSpread = PosterCard::kBleed;
    // The radius is not part of the key: the cache holds one shadow per box size, which works
    // while callers pass the same radius.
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
            // The boxes overlap, so their alphas add up towards the poster. The innermost comes
            // near 0.05, about 12 of 255, and the outermost is almost clear.
            const qreal alpha = 0.05 * (1.0 - qreal(i) / (kSpread + 1));
            p.setBrush(QColor(0, 0, 0, int(255 * alpha)));
            p.setPen(Qt::NoPen);
            // Grows by i on each side, and the extra 2 on the top coordinate drops the shadow two
            // pixels so that it looks lit from above.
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
        // Without this the overlay, lying over the picture, would receive the moves and clicks
        // that the card needs for its hover and press handling.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setHoverOpacity(qreal opacity)
    {
        m_hover = opacity;
        update();
    }

protected:
    // At rest the shared pixmap is enough. As soon as the fade is above 0 the whole layer is
    // painted live, because its look changes with each animation step.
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
    // Paints the layer from bottom to top: shade, then the hover darkening with the play circle,
    // then the border. With hover at 0 the middle group is skipped, and that result is what
    // restingLayer() caches.
    static void paintLayer(QPainter &p, const QRectF &r, qreal hover)
    {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(r, kPosterRadius, kPosterRadius);

        QLinearGradient shade(r.topLeft(), r.bottomLeft());
        shade.setColorAt(0, QColor(0, 0, 0, 115));
        shade.setColorAt(kClearFrom, QColor(0, 0, 0, 0));
        shade.setColorAt(kClearTo, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 70));
        p.fillPath(clip, shade);

        if (hover > 0) {
            // The opacity covers the darkening, the circle and the icon together, so they fade as
            // one. It goes back to 1 before the border, which must look the same hovered or not.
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
            // 13 pixels off each side of the 54-pixel circle leave a 28-pixel icon.
            paintIcon(p, AppIcon::Play, circle.adjusted(13, 13, -13, -13), Qt::white);
            p.setOpacity(1);
        }

        p.setPen(QPen(QColor(255, 255, 255, 36), 1));
        p.setBrush(Qt::NoBrush);
        // Half a pixel inwards puts the one-pixel pen on pixel centres and inside the widget; on
        // the bare edge half of the line would be cut off.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), kPosterRadius, kPosterRadius);
    }

    // Every resting card of one size has the same layer: drawn once and shared.
    static QPixmap restingLayer(QSize size, qreal ratio)
    {
        // The ratio belongs in the key because the canvas is allocated in device pixels: the same
        // logical size needs a different bitmap on a screen with another scale.
        const QString key = QStringLiteral("poster-layer-%1x%2@%3").arg(size.width()).arg(size.height()).arg(ratio);
        QPixmap layer;
        if (QPixmapCache::find(key, &layer))
            return layer;
        QImage canvas((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        paintLayer(p, QRectF(QPointF(0, 0), QSizeF(size)), 0);
        // The painter must let go of the image before it is moved into the pixmap.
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
        // The member spares a cache lookup per paint. It is fetched again after a resize or when
        // the widget moves to a screen with another pixel ratio.
        if (m_resting.isNull() || m_resting.deviceIndependentSize().toSize() != size()
            || m_resting.devicePixelRatio() != ratio)
            m_resting = restingLayer(size(), ratio);
        // Only the parts that are not clear are drawn: the top and bottom shades and the border's
        // sides between them.
        const int w = width();
        const int h = height();
        // Rounded outwards by a pixel so that no faint shade row is lost. For a height of 245, top
        // is ceil(68.6) + 1 = 70 and bottom is floor(171.5) - 1 = 170, which leaves 100 rows where
        // only the sides are drawn.
        const int top = int(std::ceil(h * kClearFrom)) + 1;
        const int bottom = int(std::floor(h * kClearTo)) - 1;
        // The target is in logical pixels but the source rectangle counts the pixmap's device
        // pixels, hence the multiplication by the ratio.
        const auto part = [&](const QRect &r) { p.drawPixmap(QRectF(r), m_resting, QRectF(r.topLeft() * ratio, r.size() * ratio)); };
        // On a very small poster the strips would meet or overlap and blend twice, so the layer is
        // drawn whole.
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
        // Rendered on first paint and again only when the pixel ratio changes; icon and size are
        // fixed from construction on.
        if (m_badge.isNull() || m_badge.devicePixelRatio() != ratio)
            m_badge = badge(ratio);
        QPainter(this).drawPixmap(0, 0, m_badge);
    }

private:
    QPixmap badge(qreal ratio) const
    {
        // The key leaves out the size, since each badge is kBadgeSize square. Cards with the same
        // icon share one bitmap.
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

// The thin bars of rails and grids, drawn here: a style sheet restyles a bar on every paint, which
// showed in every scrolled frame. Only the handle is drawn; there are no arrow buttons.
class ThinScrollBarStyle : public QProxyStyle {
public:
    // Filled by position in gridBarStyle() and railBarStyle(), so the order of these fields
    // matters. The margin is taken off on each side of the thickness: 8 with a margin of 2 gives a
    // handle 4 pixels wide.
    struct Look {
        int thickness;
        int margin;
        qreal radius;
        int minimumLength;
        QColor handle;
        QColor hovered;
    };
    explicit ThinScrollBarStyle(const Look &look) : m_look(look) {}

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_ScrollBarExtent)
            return m_look.thickness;
        if (metric == PM_ScrollBarSliderMin)
            return m_look.minimumLength;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    // Computes the geometry that both painting and Qt's hit testing use, so the handle is grabbed
    // exactly where it is drawn. Other controls, or an option of another type, go to the base
    // style.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                         const QWidget *widget) const override
    {
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (control != CC_ScrollBar || !bar)
            return QProxyStyle::subControlRect(control, option, part, widget);
        const int m = m_look.margin;
        const QRect groove = bar->rect.adjusted(m, m, -m, -m);
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const int length = horizontal ? groove.width() : groove.height();
        // The handle's share of the groove is the page's share of range plus page. With a groove
        // of 400, a range of 0 to 1200 and a page of 400, the handle is 400 * 400 / 1600 = 100
        // long, and at value 600 it starts at 150. The 64-bit arithmetic keeps long ranges from
        // overflowing.
        const qint64 span = qint64(bar->maximum) - bar->minimum + bar->pageStep;
        const int wanted = span > 0 ? int(length * qint64(bar->pageStep) / span) : length;
        // The lower bound is itself capped at the groove's length, because std::clamp needs its
        // low bound not above its high one, which a groove shorter than the minimum handle would
        // break.
        const int handle = std::clamp(wanted, std::min(length, m_look.minimumLength), std::max(0, length));
        const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - handle,
                                                  bar->upsideDown);
        // Along the bar: [0, start) the page before, [start, start + handle) the handle, the rest after.
        const auto along = [&](int from, int size) {
            return horizontal ? QRect(groove.left() + from, groove.top(), size, groove.height())
                              : QRect(groove.left(), groove.top() + from, groove.width(), size);
        };
        QRect result;
        switch (part) {
        case SC_ScrollBarGroove:
            result = groove;
            break;
        case SC_ScrollBarSlider:
            result = along(start, handle);
            break;
        case SC_ScrollBarSubPage:
            result = along(0, start);
            break;
        case SC_ScrollBarAddPage:
            result = along(start + handle, length - start - handle);
            break;
        default:
            // Parts such as the arrow buttons get an empty rectangle, so they take no room and
            // cannot be hit.
            return {};
        }
        // The positions above are worked out left to right; this mirrors them inside the bar for
        // right-to-left layouts.
        return visualRect(bar->direction, bar->rect, result);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        if (control != CC_ScrollBar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // Being over the bar is not enough: the handle takes its hover colour only when the handle
        // itself is the active part.
        const bool hovered = (option->state & State_MouseOver) && (option->activeSubControls & SC_ScrollBarSlider);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(hovered ? m_look.hovered : m_look.handle);
        painter->drawRoundedRect(QRectF(subControlRect(control, option, SC_ScrollBarSlider, widget)), m_look.radius,
                                 m_look.radius);
        painter->restore();
    }

private:
    Look m_look;
};

// One style per look for the whole process, created on first use and owned by the application.
QStyle *thinBarStyle(QPointer<QStyle> &slot, const ThinScrollBarStyle::Look &look)
{
    if (!slot) {
        slot = new ThinScrollBarStyle(look);
        slot->setParent(qApp);
    }
    return slot;
}

void useThinBarStyle(QScrollBar *bar, QStyle *style)
{
    bar->setStyle(style);
    bar->setAttribute(Qt::WA_Hover);   // the hovered handle is lighter
    bar->setAutoFillBackground(false);
}

QStyle *gridBarStyle()
{
    static QPointer<QStyle> style;
    // A radius of 2 is half of the 4 pixels left after the margins, which makes the handle's ends
    // round.
    return thinBarStyle(style, {8, 2, 2, 40, QColor(255, 255, 255, 60), QColor(255, 255, 255, 110)});
}

QStyle *railBarStyle()
{
    static QPointer<QStyle> style;
    // Without a margin the handle fills all 6 pixels, with a radius of half that. Both colours are
    // equal, so the rail's handle does not react to the pointer.
    return thinBarStyle(style, {6, 0, 3, 40, QColor(255, 255, 255, 70), QColor(255, 255, 255, 70)});
}

// Only a real boolean true counts; a number 1 or the string "true" gives false. The type is
// checked before the value is read as bool.
bool flagIsTrue(const Json &flags, std::string_view key)
{
    const Json &value = jsonAt(flags, key);
    return value.is_boolean() && value.get<bool>();
}

} // namespace

// ---- PosterCard ----

PosterCard::PosterCard(QWidget *parent) : PosterCard(Resource(), parent) {}

// Creation order is stacking order: picture, then overlay, then badges on top. setResource() comes
// last because it uses all of these children and both animations.
PosterCard::PosterCard(const Resource &resource, QWidget *parent) : QWidget(parent)
{
    // Hover depends on the position within the card, so moves must arrive without a button held;
    // enter and leave events alone would not tell the content from the margin around it.
    setMouseTracking(true);

    m_image = new AppNetworkImage(this);
    m_image->setCacheSize(kPosterDecodeWidth, kPosterDecodeHeight);
    m_image->setPlaceholderColor(kPlaceholder);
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
    // The poster is a child widget, so each step has to move the children as well as repaint the
    // shadow and the text.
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

    setResource(resource);
}

// Returns the card to a resting state for a record, which also lets PosterCardPool hand a used
// card to another item. Hover starts again at the next mouse move, even if the pointer already
// rests on the card.
void PosterCard::setResource(const Resource &resource)
{
    m_resource = resource;
    m_image->setUrl(resource.poster());
    // Both animations stop before the values are reset, otherwise the next step of a running one
    // would overwrite them.
    m_scaleAnimation->stop();
    m_hoverAnimation->stop();
    m_hovered = false;
    m_pressed = false;
    m_scale = 1.0;
    m_hoverOpacity = 0.0;
    // textBlock() checks only size and pixel ratio, so a new title or rating has to drop the old
    // pixmap here.
    m_textBlock = {};
    static_cast<PosterOverlay *>(m_overlay)->setHoverOpacity(0);
    unsetCursor();
    // Badges come before the layout, since layoutChildren() anchors them by the width set here.
    updateBadges();
    layoutChildren();
    update();
}

// The result lies between 118 and 180 and is the smaller of what width and height allow. An
// offered width of 200 gives 180 and one of 100 gives 118, even though that is wider than the
// offer. With no width the start value is 176 in a wide window, else 156; with no height the width
// alone decides.
qreal PosterCard::widthFor(std::optional<qreal> maxWidth, std::optional<qreal> maxHeight, bool wideWindow)
{
    const qreal fromWidth = maxWidth ? std::clamp(*maxWidth, kMinCardWidth, kMaxCardWidth) : (wideWindow ? 176 : 156);
    const qreal fromHeight =
        maxHeight ? std::clamp((*maxHeight - kTextBlockHeight) * kPosterAspect, kMinCardWidth, kMaxCardWidth) : fromWidth;
    return std::min(fromWidth, fromHeight);
}

// The slot is the area the card may fill, in the parent's coordinates. The widget itself reaches
// kBleed further on each side, so that the shadow and the hover growth are not cut off, and
// neighbouring widgets may overlap there.
void PosterCard::setSlot(const QRect &slot, std::optional<qreal> offeredWidth, std::optional<qreal> offeredHeight)
{
    const qreal width = widthFor(offeredWidth, offeredHeight, isWideWindow(this));
    const QRect outer = slot.adjusted(-kBleed, -kBleed, kBleed, kBleed);
    // Rail and grid call this for each card in each pass, so an unchanged card leaves at once.
    if (slot == m_slot && qFuzzyCompare(width, m_cardWidth) && geometry() == outer)
        return;
    m_slot = slot;
    // textBlock() compares widths rounded up, so a change from 156.2 to 156.8 would look the same
    // to it; the pixmap is dropped here instead.
    if (!qFuzzyCompare(width, m_cardWidth))
        m_textBlock = {};
    // Slot and width are stored before the geometry changes, because the resize event may run at
    // once and lays the children out from both.
    m_cardWidth = width;
    // With the geometry unchanged no resize event would come, so the children are laid out
    // directly.
    if (geometry() == outer) {
        layoutChildren();
        update();
    } else {
        setGeometry(outer);   // the resize event lays the children out
    }
}

// The poster, the gap of 8 and the text lines, plus the bleed on both sides.
QSize PosterCard::sizeHint() const
{
    const qreal w = m_cardWidth;
    return QSize(int(std::ceil(w)) + 2 * kBleed, int(std::ceil(w / kPosterAspect + 8 + kTextBlockPixels)) + 2 * kBleed);
}

// The unscaled column of poster, gap and text, centred in the slot and cut to its height. Before
// setSlot() was called, the widget's area inside the bleed stands in for the slot. The pointer
// handlers test against this rectangle, so the bleed does not react and the target does not change
// size during the hover animation.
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
    if (m_scale != 1.0) {
        const QPointF centre = column.center();
        poster = QRectF(centre + (poster.topLeft() - centre) * m_scale, poster.size() * m_scale);
    }
    return poster;
}

void PosterCard::layoutChildren()
{
    // Rounded outwards to whole pixels, because child widgets cannot have fractional geometry.
    const QRect poster = posterRect().toAlignedRect();
    m_image->setGeometry(poster);
    m_overlay->setGeometry(poster);
    // Anchored to the right edge and ordered left to right whatever the reading direction.
    const int width = m_badges->width();
    // QRect::right() is the last pixel inside, hence the + 1. For a poster at x 0 and 156 wide
    // with both badges (78 wide), x is 155 + 1 - 8 - 78 = 70. Badges move with the scaled poster
    // but keep their size.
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
    // The dubbing badge moves to the left end when it is alone. The container is then 36 wide,
    // against 36 + 6 + 36 = 78 for both.
    m_dubbingBadge->move(subtitled ? kBadgeSize + kBadgeGap : 0, 0);
    m_badges->resize((subtitled ? kBadgeSize : 0) + (subtitled && dubbed ? kBadgeGap : 0) + (dubbed ? kBadgeSize : 0),
                     kBadgeSize);
}

// One decimal, so 8 becomes "8.0". A rating of 0 or less counts as absent and gives an empty
// string, which paintTextBlock() leaves out of the row.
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
    // Direction is set explicitly so that a right-to-left interface does not reorder the line.
    titleOption.setTextDirection(Qt::LeftToRight);
    titleOption.setWrapMode(QTextOption::NoWrap);
    p.setPen(Theme::color(Theme::kOnSurface));
    p.drawText(titleBox, titleMetrics.elidedText(m_resource.title(), Qt::ElideRight, width), titleOption);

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
    // The score keeps its full width and the year is elided to what remains, never below zero.
    const qreal yearRoom = std::max<qreal>(0, width - scoreWidth - separatorSpace);
    const QString yearShown = metaMetrics.elidedText(year, Qt::ElideRight, yearRoom);
    const qreal yearWidth = year.isEmpty() ? 0 : metaMetrics.horizontalAdvance(yearShown);
    const qreal rowHeight = std::max(scoreMetrics.height(), metaMetrics.height());
    const qreal rowTop = titleBox.bottom() + 3;
    // Centres the row as a whole. On a card 156 wide, a score of 20, the separator's 13 and a year
    // of 30 make 63, so the row starts at 78 - 31.5 = 46.5.
    qreal x = width / 2 - (scoreWidth + separatorSpace + yearWidth) / 2;
    QTextOption left(Qt::AlignLeft | Qt::AlignVCenter);
    left.setTextDirection(Qt::LeftToRight);
    left.setWrapMode(QTextOption::NoWrap);
    if (!score.isEmpty()) {
        p.setFont(scoreFont);
        p.setPen(Theme::color(Theme::kImdbYellow));
        // The extra pixel of width keeps rounding in the text layout from clipping the last digit.
        p.drawText(QRectF(x, rowTop, scoreWidth + 1, rowHeight), score, left);
        x += scoreWidth;
    }
    if (showsSeparator()) {
        p.setPen(QPen(QColor(255, 255, 255, 70), 1));
        // Rounded to a whole pixel plus a half, so that the one-pixel line falls on a single
        // column and stays sharp: 66.5 + 6.5 = 73 gives 73.5.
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

// What is painted here lies beneath the child widgets, so the shadow falls behind the picture
// without further ordering.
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
    const QPointF c = column.center();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Moving the centre to the origin, scaling and moving back scales around that centre, the same
    // one posterRect() uses; with another centre the text would drift away from the poster.
    p.translate(c);
    p.scale(m_scale, m_scale);
    p.translate(-c);
    p.drawPixmap(textOrigin, text);
}

// Draws the shadow around the given, possibly scaled, poster. During the hover animation the
// rounded size changes, and a shadow of the new size is then fetched or made.
void PosterCard::paintShadow(QPainter &p, const QRectF &poster)
{
    const QSize box = poster.size().toSize();
    if (m_shadow.isNull() || m_shadow.size() != box + QSize(2 * kBleed, 2 * kBleed))
        m_shadow = shadowFor(box, kPosterRadius);
    const QPoint origin = (poster.topLeft() - QPointF(kBleed, kBleed)).toPoint();
    // Until a picture is shown the placeholder counts as opaque. A picture with an alpha channel
    // gets the full shadow, since its middle can be seen through it.
    const bool opaquePoster = m_image->showsImage() ? !m_image->image().hasAlphaChannel() : true;
    if (!opaquePoster) {
        p.drawPixmap(origin, m_shadow);
        return;
    }
    // Under an opaque poster only the rim of the shadow shows; blending the hidden middle of every
    // card was most of a scrolled frame.
    const int width = m_shadow.width();
    const int height = m_shadow.height();
    // Top and bottom strips reach past the rounded corners, where the shadow shows inside the
    // poster's bounding box; below the corners a narrow side strip is enough.
    const int band = kBleed + int(std::ceil(kPosterRadius));
    const int side = kBleed + 1;   // one pixel more for the rounding of the poster's edge
    const int middle = height - 2 * band;
    p.drawPixmap(origin, m_shadow, QRect(0, 0, width, band));
    p.drawPixmap(origin + QPoint(0, height - band), m_shadow, QRect(0, height - band, width, band));
    // A poster too low to have a part between the two bands needs no side strips.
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
    // Each animation starts from the value reached so far and not from its resting end, so leaving
    // halfway, say at scale 1.02, shrinks smoothly from there without a jump.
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
    // Tested at each move, because the pointer can pass from the content into the bleed without
    // leaving the widget.
    setHovered(contentRect().contains(event->position()));
    QWidget::mouseMoveEvent(event);
}

void PosterCard::leaveEvent(QEvent *event)
{
    setHovered(false);
    m_pressed = false;
    QWidget::leaveEvent(event);
}

// Accepting the press makes the card receive the matching release. Other buttons and presses in
// the bleed go to the base class, which lets the parent have them.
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
    // A click needs both ends: a left press that began on the content and a release that is still
    // on it. Dragging off before letting go cancels it.
    const bool click = m_pressed && event->button() == Qt::LeftButton && contentRect().contains(event->position());
    m_pressed = false;
    if (!click) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // The hook may be unset. When set it runs first, and the signal is emitted in either case.
    if (featureHooks().openDetails)
        featureHooks().openDetails(this, m_resource);
    emit activated(m_resource);
}

// ---- PosterCardPool ----

QString posterCardKey(const Resource &resource)
{
    // The poster is part of the key, so a record whose picture changed counts as a new card.
    return QStringLiteral("post-%1-%2").arg(resource.id()).arg(resource.poster());
}

// Makes one key per item, in item order, numbering repeats: three equal records get the base key,
// then "#2" and "#3". The pool relies on this uniqueness, because a second take() with the same
// key in a pass would replace the first card's entry and lose track of that card.
QStringList posterCardKeys(const QList<Resource> &items)
{
    QStringList keys;
    keys.reserve(items.size());
    QSet<QString> used;
    for (const Resource &item : items) {
        const QString base = posterCardKey(item);
        QString key = base;
        for (int n = 2; used.contains(key); ++n)
            key = base + QStringLiteral("#%1").arg(n);
        used.insert(key);
        keys << key;
    }
    return keys;
}

// Sets the current cards aside so that take() can claim them back by key. Each call needs its
// endPass() before the next one, otherwise cards left in m_previous would drop out of the pool's
// books.
void PosterCardPool::beginPass()
{
    m_previous = std::move(m_cards);
    m_cards.clear();
}

// Looks in three places, cheapest first: the card that showed this key in the last pass, then a
// hidden spare given the new record, then a newly built card. A card found by its key keeps its
// hover state as long as its record is the same.
PosterCard *PosterCardPool::take(const QString &key, const Resource &resource)
{
    if (PosterCard *card = m_previous.take(key)) {
        m_cards.insert(key, card);
        // The same record object is the common case of every pass; comparing it whole is not cheap.
        if (&card->resource().json() != &resource.json() && !(card->resource() == resource))
            card->setResource(resource);
        return card;
    }
    PosterCard *card = nullptr;
    if (!m_spare.isEmpty()) {
        card = m_spare.takeLast();
        card->setResource(resource);
    } else {
        card = new PosterCard(resource, m_host);
    }
    card->setObjectName(key);
    m_cards.insert(key, card);
    // A spare was hidden by endPass(), and a child created under a visible parent stays hidden
    // until it is shown.
    card->show();
    return card;
}

// Cards not claimed in this pass are hidden and kept for reuse, and lose their name so that a
// lookup by key does not find them. Spares are then trimmed from the oldest on to the larger of 8
// and half the live cards: 30 live cards keep up to 15, 10 keep up to 8.
void PosterCardPool::endPass()
{
    for (PosterCard *card : std::as_const(m_previous)) {
        card->hide();
        card->setObjectName(QString());
        m_spare.append(card);
    }
    m_previous.clear();
    // Spare cards beyond what the range needs again would only hold memory.
    while (m_spare.size() > std::max<qsizetype>(8, m_cards.size() / 2))
        delete m_spare.takeFirst();
}

// Gives the cards of the latest pass. That includes those placed slightly beyond the view, and the
// order need not follow the items.
QList<PosterCard *> PosterCardPool::visibleCards() const
{
    return m_cards.values();
}

// A card is in just one of the three containers at a time, so none is deleted twice.
void PosterCardPool::clear()
{
    qDeleteAll(m_cards);
    qDeleteAll(m_previous);
    qDeleteAll(m_spare);
    m_cards.clear();
    m_previous.clear();
    m_spare.clear();
}

// ---- PosterRail ----

PosterRail::PosterRail(QWidget *parent) : PosterRail(QList<Resource>(), parent) {}

PosterRail::PosterRail(QList<Resource> items, QWidget *parent) : QAbstractScrollArea(parent), m_pool(viewport())
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area's own bar stays hidden but still holds range and value. The overlay bar mirrors it
    // and floats over the cards, so it takes no height from them.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    horizontalScrollBar()->setSingleStep(48);

    m_overlayBar = new QScrollBar(Qt::Horizontal, this);
    useThinBarStyle(m_overlayBar, railBarStyle());
    m_overlayBar->hide();
    QScrollBar *own = horizontalScrollBar();
    connect(own, &QScrollBar::rangeChanged, m_overlayBar, &QScrollBar::setRange);
    connect(own, &QScrollBar::valueChanged, m_overlayBar, &QScrollBar::setValue);
    // Values are linked both ways. This does not loop, because QScrollBar emits valueChanged only
    // when the value really changes.
    connect(m_overlayBar, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    // The rail's height and card width depend on the window's width class, which can change
    // without the rail itself being resized.
    new WindowWidthWatcher(this, [this] { relayout(); });
    // Last, since it runs relayout(), which uses the overlay bar.
    setItems(std::move(items));
}

int PosterRail::heightFor(bool wideWindow)
{
    return wideWindow ? 334 : 302;
}

bool PosterRail::wideWindow() const
{
    return isWideWindow(this);
}

void PosterRail::setItems(QList<Resource> items)
{
    m_items = std::move(items);
    // relayout() indexes keys and items with the same number, so both are replaced together.
    // Making the keys here keeps that work out of scrolling.
    m_keys = posterCardKeys(m_items);
    if (m_items.isEmpty() && !m_empty) {
        m_empty = new EmptyState(QStringLiteral("موردی برای نمایش وجود ندارد."), {}, {}, viewport());
        m_empty->show();
    } else if (!m_items.isEmpty() && m_empty) {
        delete m_empty;
        m_empty = nullptr;
    }
    relayout();
}

void PosterRail::enterEvent(QEnterEvent *event)
{
    QAbstractScrollArea::enterEvent(event);
    // Shown only if there is something to scroll; leaving the rail hides it again.
    m_overlayBar->setVisible(horizontalScrollBar()->maximum() > 0);
    m_overlayBar->raise();
}

void PosterRail::leaveEvent(QEvent *event)
{
    QAbstractScrollArea::leaveEvent(event);
    m_overlayBar->hide();
}

void PosterRail::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    relayout();
}

void PosterRail::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Six pixels high, matching the style's thickness, with two pixels left free below it.
    m_overlayBar->setGeometry(kEndPadding, height() - 8, std::max(0, width() - 2 * kEndPadding), 6);
    relayout();
}

// The deltas are ignored: relayout() places the cards from the bar's value, so nothing is shifted
// step by step and no error can build up.
void PosterRail::scrollContentsBy(int, int)
{
    relayout();
}

// Brings height, range and cards in line with items, view and scroll position. Only cards in or
// near the view exist, so the cost does not grow with the length of the list.
void PosterRail::relayout()
{
    const int height = heightFor(wideWindow());
    // Setting the height can cause a resize event that leads back here; the comparison ends that
    // round.
    if (minimumHeight() != height || maximumHeight() != height)
        setFixedHeight(height);
    const QSize view = viewport()->size();
    if (m_empty) {
        m_empty->setGeometry(QRect(QPoint(0, 0), view));
        horizontalScrollBar()->setRange(0, 0);
        // A pass without a take turns the live cards into hidden spares.
        m_pool.beginPass();
        m_pool.endPass();
        return;
    }
    const int slotHeight = view.height();
    // Must use the same offers as the setSlot() call below, or the cards would not match the pitch
    // they are spaced by.
    const qreal cardWidth = PosterCard::widthFor(std::nullopt, slotHeight, wideWindow());
    const int pitch = int(std::ceil(cardWidth)) + kGap;
    const int count = int(m_items.size());
    const int contentWidth = 2 * kEndPadding + count * pitch - kGap;
    QScrollBar *bar = horizontalScrollBar();
    // Comes before the pass and before the value is read. A shorter range can clamp the value,
    // which calls scrollContentsBy() and so this method again; inside a pass that would nest two
    // passes.
    bar->setRange(0, std::max(0, contentWidth - view.width()));
    bar->setPageStep(view.width());
    // Only range and value are linked by signals, so the page step, which sets the handle's
    // length, is passed on by hand.
    m_overlayBar->setPageStep(view.width());
    const int offset = bar->value();
    const bool rtl = layoutDirection() == Qt::RightToLeft;

    // Index of the first card at or near the left end of the stretch. If the bracket comes to 500
    // with a pitch of 170, the first index is 2; near the start it is negative and becomes 0.
    const int from = std::max(0, (offset - kKeptBeyondView - kEndPadding) / pitch);
    const int to = std::min(count - 1, (offset + view.width() + kKeptBeyondView - kEndPadding) / pitch);
    m_pool.beginPass();
    for (int i = from; i <= to; ++i) {
        PosterCard *card = m_pool.take(m_keys[i], m_items[i]);
        const int logicalX = kEndPadding + i * pitch - offset;
        // Item 0 starts at the right in a right-to-left layout: in a view of 800, a logical x of
        // 20 and a card of 156 give 800 - 20 - 156 = 624.
        const int x = rtl ? view.width() - logicalX - int(std::ceil(cardWidth)) : logicalX;
        card->setSlot(QRect(x, 0, int(std::ceil(cardWidth)), slotHeight), std::nullopt, slotHeight);
    }
    m_pool.endPass();
}

// ---- PostGrid ----

PostGrid::PostGrid(QWidget *parent) : PostGrid(QList<Resource>(), nullptr, parent) {}

PostGrid::PostGrid(QList<Resource> items, QWidget *footer, QWidget *parent)
    : QAbstractScrollArea(parent), m_pool(viewport())
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    useThinBarStyle(verticalScrollBar(), gridBarStyle());
    setFooter(footer);
    setItems(std::move(items));
}

// The bounds are inclusive: 1024 gives 6 columns, 1023 gives 4, and anything under 600 gives 2.
int PostGrid::columnsFor(int width)
{
    if (width >= 1440)
        return 7;
    if (width >= 1024)
        return 6;
    if (width >= 600)
        return 4;
    return 2;
}

void PostGrid::setItems(QList<Resource> items)
{
    m_items = std::move(items);
    m_keys = posterCardKeys(m_items);
    if (m_items.isEmpty() && !m_empty) {
        m_empty = new EmptyState(QStringLiteral("نتیجه‌ای پیدا نشد."), {}, {}, viewport());
        m_empty->show();
    } else if (!m_items.isEmpty() && m_empty) {
        delete m_empty;
        m_empty = nullptr;
    }
    // The range comes first, because it can clamp the scroll value that relayout() reads. Items,
    // keys and the empty state already agree by then, as a clamp calls relayout() straight away.
    updateRange();
    relayout();
}

// The grid takes ownership: the previous footer is deleted and the new one becomes a child of the
// viewport. Null removes the footer, and passing the current one changes nothing, so it is not
// deleted by mistake.
void PostGrid::setFooter(QWidget *footer)
{
    if (m_footer == footer)
        return;
    delete m_footer;
    m_footer = footer;
    if (footer) {
        footer->setParent(viewport());
        footer->show();
    }
    updateRange();
    relayout();
}

// The footer takes one more cell after the last item, so 23 items and a footer make 24. With no
// items it has no cell, as relayout() hides it then.
int PostGrid::cellCount() const
{
    if (m_items.isEmpty())
        return 0;
    return int(m_items.size()) + (m_footer ? 1 : 0);
}

// Shares out the width left after the side paddings and the gaps between columns, and derives the
// height from it. A viewport narrower than the paddings gives a width of 0, not a negative one.
QSizeF PostGrid::cellSize() const
{
    const int cols = columns();
    const qreal width = std::max<qreal>(0, (viewport()->width() - 2 * kPaddingSide - (cols - 1) * kColumnSpacing)) / cols;
    return {width, width / kCellAspect};
}

// Gives a cell's place in viewport coordinates with the scroll offset already taken off. With 4
// columns, index 9 is row 2, column 1. An index equal to the item count is valid and is the
// footer's cell.
QRect PostGrid::cellRect(int index) const
{
    const int cols = columns();
    const QSizeF cell = cellSize();
    const int row = index / cols;
    const int column = index % cols;
    const qreal y = kPaddingTop + row * (cell.height() + kRowSpacing) - verticalScrollBar()->value();
    qreal x = kPaddingSide + column * (cell.width() + kColumnSpacing);
    if (layoutDirection() == Qt::RightToLeft)
        x = viewport()->width() - x - cell.width();
    return QRectF(QPointF(x, y), cell).toRect();
}

void PostGrid::updateRange()
{
    const int cells = cellCount();
    const int cols = columns();
    const QSizeF cell = cellSize();
    // Rounds up to whole rows: with 6 columns, 24 cells give 29 / 6 = 4 rows and 25 cells give 5.
    const int rows = (cells + cols - 1) / cols;
    const qreal content = kPaddingTop + rows * cell.height() + std::max(0, rows - 1) * kRowSpacing + kPaddingBottom;
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, std::max(0, int(std::ceil(content)) - viewport()->height()));
    bar->setPageStep(viewport()->height());
}

void PostGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
    relayout();
}

void PostGrid::scrollContentsBy(int, int)
{
    relayout();
}

// Places the cards of the rows in or near the view, and the footer. Unlike the rail's version it
// does not touch the range, so callers run updateRange() first when items, footer or size have
// changed.
void PostGrid::relayout()
{
    const QSize view = viewport()->size();
    if (m_empty) {
        m_empty->setGeometry(QRect(QPoint(0, 0), view));
        if (m_footer)
            m_footer->hide();
        m_pool.beginPass();
        m_pool.endPass();
        return;
    }
    const int cols = columns();
    const QSizeF cell = cellSize();
    const qreal pitch = cell.height() + kRowSpacing;
    const int offset = verticalScrollBar()->value();
    const int cells = cellCount();
    const int firstRow = std::max(0, int((offset - kKeptBeyondView - kPaddingTop) / pitch));
    const int lastRow = int((offset + view.height() + kKeptBeyondView - kPaddingTop) / pitch);
    const int from = firstRow * cols;
    // Ends at the last cell of lastRow, capped at the cells there are: with lastRow 3 and 6
    // columns that is index 23.
    const int to = std::min(cells - 1, (lastRow + 1) * cols - 1);

    m_pool.beginPass();
    // The second condition is for the footer, which counts as a cell but has no item or key.
    for (int i = from; i <= to && i < m_items.size(); ++i) {
        PosterCard *card = m_pool.take(m_keys[i], m_items[i]);
        card->setSlot(cellRect(i), cell.width(), cell.height());
    }
    m_pool.endPass();
    if (m_footer) {
        // Placed on each pass, even far outside the view, and shown again in case the empty state
        // had hidden it.
        m_footer->setGeometry(cellRect(int(m_items.size())));
        m_footer->show();
        m_footer->raise();
    }
}

// ---- ResourceTile ----

ResourceTile::ResourceTile(const Resource &resource, QWidget *icon, ResourceTileOptions options, QWidget *parent)
    : QWidget(parent), m_resource(resource)
{
    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(16, 8, 16, 8);
    rowLayout->setSpacing(16);

    const QString poster = resource.poster();
    if (!poster.isEmpty()) {
        m_image = new AppNetworkImage;
        m_image->setLayoutSize(44, 58);
        m_image->setCornerRadius(10);
        m_image->setPlaceholderColor(kPlaceholder);
        m_image->setUrl(poster);
        rowLayout->addWidget(m_image);
        delete icon;
    } else if (icon) {
        rowLayout->addWidget(icon);
    }

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    m_title = new ElidedLabel(resource.title());
    m_title->setObjectName(QStringLiteral("resource-tile-title"));
    m_title->setTextFont(Theme::font(Theme::TextStyle::TitleMedium));
    texts->addWidget(m_title);
    // A given subtitle wins even when it is empty, which then hides the line; only a missing one
    // falls back to the plot.
    m_subtitle = new ElidedLabel(options.subtitle.value_or(resource.plot()));
    m_subtitle->setObjectName(QStringLiteral("resource-tile-subtitle"));
    m_subtitle->setTextFont(Theme::font(Theme::TextStyle::BodySmall));
    m_subtitle->setColor(Theme::color(Theme::kOnSurfaceMuted));
    m_subtitle->setMaxLines(2);
    m_subtitle->setVisible(!m_subtitle->text().isEmpty());
    texts->addWidget(m_subtitle);
    // The stretch gives the texts the spare width and pushes the trailing widget or chevron to the
    // end of the row.
    rowLayout->addLayout(texts, 1);

    // A trailing widget takes the chevron's place, though the tile stays clickable if onTap is
    // set. Without either, nothing follows the texts.
    if (options.trailing) {
        rowLayout->addWidget(options.trailing);
    } else if (options.onTap) {
        m_chevron = new IconView(AppIcon::ChevronEnd, 22, Theme::color(Theme::kOnSurfaceMuted));
        m_chevron->setObjectName(QStringLiteral("resource-tile-chevron"));
        rowLayout->addWidget(m_chevron);
    }

    GlassPanelOptions panel;
    // The row has its own margins; the panel's default padding of 16 would be added to them.
    panel.padding = QMargins();
    panel.radius = 18;
    panel.blurSigma = 0;
    // Moved out only now, because the chevron's condition above still needs to see whether a
    // handler was given.
    panel.onTap = std::move(options.onTap);
    m_panel = new GlassPanel(row, std::move(panel));
    auto *outer = new QVBoxLayout(this);
    // Five pixels above and below put 10 between tiles that are stacked without spacing.
    outer->setContentsMargins(0, 5, 0, 5);
    outer->addWidget(m_panel);
}

QString ResourceTile::titleText() const
{
    return m_title->text();
}

QString ResourceTile::subtitleText() const
{
    return m_subtitle->text();
}
