/*
 * Paints the stage layers that surround a chosen world: the leaning still and faint wash over the
 * page, the reveal and closing overlays, the drifting motes with their arc, and the badge with its
 * exit button. Animations owned elsewhere drive it: their ticks only request repaints, and the
 * paint code reads the current value again, so a frame depends on the animation and not on how
 * many ticks arrived. Costly drawing is kept as images keyed by what can change them, such as
 * size, pixel ratio, world or accent. RickMortyPageChrome assembles the themed page's layers on
 * the host and takes them down again; the page surface and the two overlays are separate widgets.
 */
#include "features/special_experience/rick_and_morty/rick_morty_chrome.h"

#include "features/special_experience/experience_assets.h"
#include "features/special_experience/experience_host.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/rick_and_morty/rick_morty_portal_selection.h"
#include "features/special_experience/rick_and_morty/rick_morty_world_events.h"
#include "features/special_experience/themed_skin_support.h"
#include "shared/controls.h"

#include <QAbstractButton>
#include <QHash>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

using ExperienceKit::Curve;
using RickMortyColors::withAlpha;
using RickMortyPaint::drawCovering;
using RickMortyPaint::weighted;

namespace {

constexpr double kPi = std::numbers::pi;
// Height kept free above the badge; with the further gap of 14 in badgeGeometry the badge starts
// at y = 70.
constexpr qreal kTopBar = 56;
// The icon tile and the margins of 10 above and below it.
constexpr int kBadgeHeight = 52 + 20;

// An animation with no current value yet reads as 0, since an invalid QVariant converts to 0.0.
double valueOf(const QVariantAnimation *animation)
{
    return animation->currentValue().toDouble();
}



// Round way out inside the badge. It only paints itself and reports clicks; RickMortyWorldBadge
// places it and connects the click to the exit callback.
class ExitButton : public QAbstractButton {
public:
    ExitButton(RickMortyWorld world, QWidget *parent) : QAbstractButton(parent), m_world(world)
    {
        setObjectName(QStringLiteral("rick-morty-exit-button"));
        setToolTip(QStringLiteral("بازگشت از پورتال"));
        setAccessibleName(toolTip());
        setCursor(Qt::PointingHandCursor);
        setFixedSize(50, 50);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        // It stands over the scrolled page, so it repaints with every frame: its ring and icon are one copy.
        ExperienceKit::paintPerRect(painter, event->region(), [&](const QRect &) {
            // The key stays 0 because the world is fixed for the button's life, so its picture has
            // no variants to tell apart.
            m_cache.draw(painter, this, 0, [this](QPainter &p) {
                const QColor accent = rickMortyWorldData(m_world).accent;
                p.setRenderHint(QPainter::Antialiasing);
                p.setBrush(withAlpha(accent, 0.12));
                p.setPen(QPen(withAlpha(accent, 0.32), 1));
                // Insetting by half a pixel centres the one-pixel pen on pixel centres, keeping
                // the outline crisp and inside the widget.
                p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
                paintIcon(p, AppIcon::LogoutRounded, QRectF(14, 14, 22, 22), accent);
            });
            // Drawn outside the cached copy because focus comes and goes while the ring and icon
            // stay the same.
            paintFocusRing(painter, this, QRectF(rect()), width() / 2.0);
        });
    }

private:
    RickMortyWorld m_world;
    PaintCache m_cache;
};

} // namespace

// The oval is sized from the distance between its origin and the farthest corner, then stretched
// taller than wide. For a 1000 by 500 box and origin (-0.38, 0.08), the centre is (310, 270) and
// the farthest corner about 741 away. At progress 0.5, r is about 393, giving an oval of about 675
// by 856.
QRectF rickPortalRevealClip(QSizeF box, double progress, QPointF origin)
{
    const qreal w = box.width(), h = box.height();
    // Alignment units run from -1 at the left or top edge to 1 at the right or bottom, so 0 is the
    // middle.
    const QPointF o((1 + origin.x()) / 2 * w, (1 + origin.y()) / 2 * h);
    const qreal dx = std::max(o.x(), w - o.x());
    const qreal dy = std::max(o.y(), h - o.y());
    const qreal r = std::sqrt(dx * dx + dy * dy) * progress * 1.06;
    // The floor of 2 keeps the oval from being empty at progress 0, when r is 0.
    const qreal width = std::max<qreal>(2, 1.72 * r);
    const qreal height = std::max<qreal>(2, 2.18 * r);
    return {o.x() - width / 2, o.y() - height / 2, width, height};
}

// Eased firing sets the strength k of the lean and ambient sets its sway. The scaling depends on k
// alone, so the page stays slightly stretched even when the sine passes through 0.
QTransform rickMortySurfaceTransform(QSizeF size, bool tilting, double firing, double ambient)
{
    const double k = tilting ? ExperienceKit::curveAt(Curve::EaseOutCubic, firing) : 0;
    if (k == 0)
        return {};
    // Three full sways fit in one unit of ambient, so the sine has the same value at 0 and at 1
    // and the lean does not jump if the cycle restarts there.
    const double s = std::sin(6 * kPi * ambient);
    const QPointF c(size.width() / 2, size.height() / 2);
    // The page is flat, so the perspective entry leaves it as the rotation and scale make it.
    QTransform transform;
    // Points go through these steps last to first: the centre moves to the origin, then scale,
    // rotation and the move back. At full strength and no sway, a 1000 by 800 page reaches 3.5
    // beyond its left and right edges and falls 1.2 short at the top and bottom.
    transform.translate(c.x(), c.y());
    transform.rotateRadians(0.0025 * s * k);
    transform.scale(1 + 0.007 * k, 1 - 0.003 * k);
    transform.translate(-c.x(), -c.y());
    return transform;
}

// The animations are held as plain pointers and read while painting, so they must outlive this
// widget. The page is held by a QPointer and may go first. The surface starts hidden, with neither
// tilt nor world set.
RickMortyLivePageSurface::RickMortyLivePageSurface(QWidget *page, QVariantAnimation *firing, QVariantAnimation *ambient,
                                                   QWidget *parent)
    : QWidget(parent), m_page(page), m_firing(firing), m_ambient(ambient)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    syncShown();
}

// Entering takes the still and follows both animations; leaving drops the still and stops
// following them. A repeated call with the same value does nothing, so it neither takes a new
// still nor connects the ticks twice.
void RickMortyLivePageSurface::setTilting(bool tilting)
{
    if (tilting == m_tilting)
        return;
    m_tilting = tilting;
    // The leaning still covers the page whole: the page beneath is not painted under it.
    setAttribute(Qt::WA_OpaquePaintEvent, tilting);
    // Disconnecting first also covers the first call, when the handles are still empty and this
    // has no effect.
    disconnect(m_firingTicks);
    disconnect(m_ambientTicks);
    m_still = QImage();
    if (tilting) {
        // If the page is already gone, the still stays null and paintEvent shows only the window's
        // ground.
        if (m_page) {
            // Laid on the window's ground once, as the surface shows it: an opaque still is copied
            // onto the screen rather than blended on every frame.
            const QImage page = m_page->grab().toImage();
            m_still = QImage(page.size(), QImage::Format_RGB32);
            // The still keeps the page's pixel ratio, so drawing at (0, 0) below covers it in
            // logical units without scaling.
            m_still.setDevicePixelRatio(page.devicePixelRatio());
            m_still.fill(palette().window().color());
            QPainter ground(&m_still);
            ground.drawImage(QPoint(0, 0), page);
        }
        m_firingTicks = connect(m_firing, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        m_ambientTicks = connect(m_ambient, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    syncShown();
}

// Only records the world and shows or hides the surface. The wash is built on the next paint
// unless prepareWash has already done it for this world, size and ratio.
void RickMortyLivePageSurface::setThemed(std::optional<RickMortyWorld> world)
{
    if (world == m_world)
        return;
    m_world = world;
    syncShown();
}

// Fills the same cache that paintEvent reads, for the surface's present size and pixel ratio. If
// either changes before the wash is shown, the final picture is composed again, but the small
// tinted copy is kept.
void RickMortyLivePageSurface::prepareWash(RickMortyWorld world)
{
    washPicture(world);
}

// Works in two stages: m_wash is the reduced, tinted picture and depends only on the world;
// m_washPicture is the finished wash and also depends on size and pixel ratio. A resize therefore
// repeats only the second stage. The returned reference is to a member that a later call may
// replace.
const QImage &RickMortyLivePageSurface::washPicture(RickMortyWorld world)
{
    const qreal ratio = devicePixelRatioF();
    // The image is measured in device pixels: 800 by 600 at a ratio of 1.5 gives 1200 by 900. The
    // minimum of 1 by 1 keeps the image valid for the painter below while the widget has no size.
    const QSize pixels = (QSizeF(size()) * ratio).toSize().expandedTo({1, 1});
    if (m_washWorld == world && m_washPicture.size() == pixels && m_washPicture.devicePixelRatio() == ratio)
        return m_washPicture;
    if (m_washWorld != world) {
        m_wash = QImage();
        // Drawn faintly, so a small copy serves; tinted once, not on every repaint of the page.
        const QImage full = ExperienceAssets::picture(rickMortyWorldData(world).asset);
        if (!full.isNull()) {
            // The minimum means a picture narrower than 640 is never enlarged here.
            m_wash = full.scaledToWidth(std::min(640, full.width()), Qt::FastTransformation)
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QPainter tint(&m_wash);
            tint.setCompositionMode(QPainter::CompositionMode_SoftLight);
            tint.fillRect(m_wash.rect(), withAlpha(rickMortyWorldData(world).accent, 0.3));
        }
        // Set even when the picture was null, so a failed load is not tried again while this world
        // stays current; paintWash then draws the gradient alone.
        m_washWorld = world;
    }
    m_washPicture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_washPicture.setDevicePixelRatio(ratio);
    m_washPicture.fill(Qt::transparent);
    QPainter painter(&m_washPicture);
    paintWash(painter, world);
    return m_washPicture;
}

// Brings the name and visibility into line with the state, and must follow any change to m_tilting
// or m_world. Tilting takes precedence over a set world, as it does in paintEvent.
void RickMortyLivePageSurface::syncShown()
{
    setObjectName(m_tilting ? QStringLiteral("rick-morty-tilted-page")
                  : m_world ? QStringLiteral("rick-morty-themed-page")
                            : QStringLiteral("rick-morty-page-surface"));
    setVisible(m_tilting || m_world);
    update();
}

QTransform RickMortyLivePageSurface::transform() const
{
    return rickMortySurfaceTransform(size(), m_tilting, valueOf(m_firing), valueOf(m_ambient));
}

void RickMortyLivePageSurface::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (m_tilting) {
        // The lean can leave thin strips at the edges uncovered. As the widget is marked opaque
        // while tilting, it must fill those pixels itself, so the ground goes down before the
        // transform is set.
        painter.fillRect(rect(), palette().window());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(transform());
        // The target is in logical units and the source in the still's own pixels, so the still
        // fills the surface at any pixel ratio, and also if the surface has been resized since it
        // was taken.
        painter.drawImage(QRectF(rect()), m_still, QRectF(m_still.rect()));
        return;
    }
    if (!m_world)
        return;
    // It lies over the whole page, which repaints on every scrolled frame: one copy per size, laid
    // on box by box, as a copy under a clip of many boxes is far slower than the boxes one by one.
    const QImage &wash = washPicture(*m_world);
    ExperienceKit::paintPerRect(painter, event->region(), [&](const QRect &) { painter.drawImage(QPoint(0, 0), wash); });
}

void RickMortyLivePageSurface::paintWash(QPainter &painter, RickMortyWorld world) const
{
    const RickMortyWorldData &data = rickMortyWorldData(world);
    if (!m_wash.isNull()) {
        // Opacity applies only to the picture and is put back to 1, as the gradient's colours
        // carry their own alpha.
        painter.setOpacity(0.1);
        drawCovering(painter, m_wash, rect());
        painter.setOpacity(1);
    }
    painter.fillRect(rect(), ExperienceKit::linearGradient(rect(), {1, -1}, {-1, 1},
                                                           {withAlpha(data.accent, 0.055), Qt::transparent, withAlpha(data.secondary, 0.045)}));
}

// The picture is fetched once here rather than per frame. The transition is not owned and must
// outlive the overlay, because clip and paintEvent read it.
RickMortyTransitOverlay::RickMortyTransitOverlay(RickMortyWorld world, QVariantAnimation *transition, QWidget *parent)
    : QWidget(parent), m_world(world), m_transition(transition)
{
    setObjectName(QStringLiteral("rick-morty-world-transit"));
    m_image = ExperienceAssets::picture(rickMortyWorldData(world).asset);
    connect(transition, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

// The oval grows from the side its world is assigned: an x of 0.38 lies at 69% of the width and
// -0.38 at 31%, while 0.08 puts the centre at 54% of the height.
QRectF RickMortyTransitOverlay::clip() const
{
    const double p = ExperienceKit::curveAt(Curve::EaseInOutCubic, valueOf(m_transition));
    return rickPortalRevealClip(size(), p, {m_world == RickMortyWorld::Microverse ? 0.38 : -0.38, 0.08});
}

void RickMortyTransitOverlay::paintEvent(QPaintEvent *)
{
    const double p = ExperienceKit::curveAt(Curve::EaseInOutCubic, valueOf(m_transition));
    const RickMortyWorldData &data = rickMortyWorldData(m_world);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath oval;
    oval.addEllipse(clip());
    // Set before the picture's transform, so the oval stays in widget coordinates and bounds both
    // the picture and the shade.
    painter.setClipPath(oval);
    const QRectF box = rect();
    painter.save();
    // The picture settles from 1.22 times its size to 1 as the oval opens, passing 1.11 at the
    // halfway point. Scaling about the box's centre keeps it from drifting sideways.
    const double scale = 1.22 - 0.22 * p;
    painter.translate(box.center());
    painter.scale(scale, scale);
    painter.translate(-box.center());
    drawCovering(painter, m_image, box);
    // Drops the zoom but keeps the clip, so the shade is laid out on the unscaled box.
    painter.restore();
    // Half the shorter side: in a 1600 by 900 box the radius is 450, and whatever lies farther out
    // takes the last stop, black at 0.72.
    const qreal radius = std::min(box.width(), box.height()) / 2;
    QRadialGradient shade(box.center(), radius);
    shade.setStops({{0, Qt::transparent}, {0.62, withAlpha(data.base, 0.28)}, {1, withAlpha(Qt::black, 0.72)}});
    shade.setSpread(QGradient::PadSpread);
    painter.fillRect(box, shade);
}

// QWidget ignores presses by default and passes them on to its parent; accepting stops them here
// while the reveal runs.
void RickMortyTransitOverlay::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

RickMortyAmbientLayer::RickMortyAmbientLayer(RickMortyWorld world, QVariantAnimation *ambient, QWidget *parent)
    : QWidget(parent), m_world(world), m_ambient(ambient)
{
    setObjectName(QStringLiteral("rick-morty-ambient"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(ambient, &QVariantAnimation::valueChanged, this, &RickMortyAmbientLayer::moved);
}

// Start positions are spread by index and the drift speeds vary with n % 4 and n % 3, so
// neighbouring motes move apart. Taking away the floor wraps a mote to the opposite edge. For n =
// 5 and a = 2, x is 0.386 + 0.128 = 0.514 and y is 0.705 + 0.26 = 0.965, as shares of the size.
QPointF RickMortyAmbientLayer::moteCenter(int n, double a, QSizeF size)
{
    double x = 1.7 * n / kMotes + (0.05 + 0.014 * (n % 4)) * a;
    double y = 3.1 * n / kMotes + (0.09 + 0.02 * (n % 3)) * a;
    x -= std::floor(x);
    y -= std::floor(y);
    return {x * size.width(), y * size.height()};
}

// Half the side of a mote's sprite; for n = 3 it is 3.36 + 12 = 15.36. The sprite's size, its
// placement and the repainted region all rely on this value, so they must keep using the same one.
qreal RickMortyAmbientLayer::moteReach(int n)
{
    // The dot and three sigmas of its blur of 4.
    return 1.2 + 0.72 * (n % 4) + 12;
}

// A square of 152 centred at 88% of the width and 22% of the height: in a 1000 by 800 layer its
// centre is (880, 176). Its position is often fractional, which matters to the copies in paintArc.
QRectF RickMortyAmbientLayer::arcBox() const
{
    return QRectF(0.88 * width() - 76, 0.22 * height() - 76, 152, 152);
}

// Must cover whatever paintEvent can draw for this ambient value, or moved would leave trails
// behind. The extra 1 or 2 around the shapes takes in the pen's width and antialiasing, and the
// boxes are rounded outwards to whole pixels.
QRegion RickMortyAmbientLayer::paintedRegion(double a) const
{
    QRegion region(arcBox().adjusted(-2, -2, 2, 2).toAlignedRect());
    for (int n = 0; n < kMotes; ++n) {
        const qreal reach = moteReach(n) + 1;
        region += QRectF(moteCenter(n, a, size()) - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)).toAlignedRect();
    }
    return region;
}

void RickMortyAmbientLayer::moved()
{
    // Only where the motes were and are now: the page beneath keeps the rest.
    const double a = valueOf(m_ambient);
    const QRegion now = paintedRegion(a);
    // The union clears the old places and draws the new ones, and it also holds when a mote wraps
    // to the far edge between two ticks.
    update(m_shown.united(now));
    m_shown = now;
}

void RickMortyAmbientLayer::resizeEvent(QResizeEvent *)
{
    // The recorded region belonged to the old size, so the next tick repaints the whole layer once
    // and then returns to small regions.
    m_shown = QRegion(rect());
}

// Builds the whole set on first use, or when the widget's pixel ratio changes, then returns entry
// n. The world never changes within a layer, so the ratio is the only key. The returned reference
// lasts until the next rebuild.
const QImage &RickMortyAmbientLayer::sprite(int n)
{
    const qreal ratio = devicePixelRatioF();
    if (m_spriteRatio != ratio) {
        m_sprites.clear();
        m_spriteRatio = ratio;
    }
    if (m_sprites.isEmpty()) {
        const RickMortyWorldData &data = rickMortyWorldData(m_world);
        // A soft dot blurred once per mote, then only copied.
        for (int k = 0; k < kMotes; ++k) {
            const qreal radius = 1.2 + 0.72 * (k % 4);
            const qreal reach = moteReach(k);
            QImage dot((QSizeF(2 * reach, 2 * reach) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            dot.setDevicePixelRatio(ratio);
            dot.fill(Qt::transparent);
            {
                QPainter p(&dot);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                // Even motes take the accent and odd ones the secondary colour, with an alpha of
                // 0.12, 0.155 or 0.19 by n % 3.
                p.setBrush(withAlpha(k % 2 ? data.secondary : data.accent, 0.12 + 0.035 * (k % 3)));
                p.drawEllipse(QPointF(reach, reach), radius, radius);
            }
            // The blur works on the image's pixels, so its sigma is scaled by the ratio to look
            // the same on a denser screen.
            m_sprites << ExperienceKit::blurred(dot, 4 * ratio);
            m_sprites.last().setDevicePixelRatio(ratio);
        }
    }
    return m_sprites[n];
}

void RickMortyAmbientLayer::paintEvent(QPaintEvent *)
{
    const double a = valueOf(m_ambient);
    QPainter painter(this);
    for (int n = 0; n < kMotes; ++n) {
        const qreal reach = moteReach(n);
        // The dot sits at (reach, reach) within its sprite, so subtracting the reach puts it on
        // the mote's centre.
        painter.drawImage(moteCenter(n, a, size()) - QPointF(reach, reach), sprite(n));
    }
    paintArc(painter, a);
}

namespace {

constexpr int kArcPieces = 48;
// 7.5 degrees a piece. Piece k starts at k times this angle, which ties the cached images to the
// index arithmetic in paintArc.
constexpr double kArcPiece = 360.0 / kArcPieces;   // degrees

// A flat-ended stroke of the arc of `box` from `from` to `to` degrees, counterclockwise.
void strokeArcPiece(QPainter &painter, const QRectF &box, double from, double to, const QColor &color)
{
    QPainterPath path;
    path.arcMoveTo(box, from);
    path.arcTo(box, from, to - from);
    QPen pen(color, 1.2);
    // Caps reaching beyond the ends would overlap the neighbouring piece, and the translucent
    // colour would show darker spots at the joints.
    pen.setCapStyle(Qt::FlatCap);
    painter.strokePath(path, pen);
}

} // namespace

// Covers the visible span with whole pieces cut at fixed angles and strokes only the remainder at
// either end. The pieces stay where they are as the arc turns; only the choice of pieces changes.
void RickMortyAmbientLayer::paintArc(QPainter &painter, double a)
{
    // Rasterising the antialiased stroke took as long as all the motes; it repaints on every
    // frame, so the whole pieces it covers are copies and only its two ends are stroked.
    const QColor color = withAlpha(rickMortyWorldData(m_world).accent, 0.12);
    const QRectF box = arcBox();
    const qreal ratio = devicePixelRatioF();
    const QTransform toDevice = painter.deviceTransform();
    // A copy matches a stroke only under a plain shift by whole device pixels. Any scaling,
    // rotation or fractional shift takes the stroking path further down, and the cache is left
    // alone.
    const bool copies = toDevice.type() <= QTransform::TxTranslate && toDevice.dx() == std::round(toDevice.dx())
                        && toDevice.dy() == std::round(toDevice.dy());
    // Box and ratio are enough as keys, because the colour comes from the layer's fixed world.
    if (copies && (m_arcPiecesFor != box || m_arcPieces.isEmpty() || m_arcPieces.first().devicePixelRatio() != ratio)) {
        m_arcPieces.clear();
        m_arcPiecesAt.clear();
        m_arcPiecesFor = box;
        for (int k = 0; k < kArcPieces; ++k) {
            // Each piece keeps the box's fraction of a pixel, so a copy lands where a stroke would.
            const double from = k * kArcPiece, to = from + kArcPiece;
            QPainterPath piece;
            piece.arcMoveTo(box, from);
            piece.arcTo(box, from, kArcPiece);
            // The bounds are those of the bare path, so the 3 pixels on each side leave room for
            // the pen's width and its soft edge.
            const QRect pixels = QRectF(piece.boundingRect().topLeft() * ratio, piece.boundingRect().size() * ratio).adjusted(-3, -3, 3, 3).toAlignedRect();
            QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // Points are scaled to device pixels first and then shifted by the image's corner, so
            // the piece keeps its exact place on the pixel grid.
            p.translate(-pixels.topLeft());
            p.scale(ratio, ratio);
            strokeArcPiece(p, box, from, to, color);
            p.end();
            // Set only after painting has ended: the drawing above works in raw pixels, and the
            // ratio matters only when the piece is copied out.
            image.setDevicePixelRatio(ratio);
            m_arcPieces << image;
            m_arcPiecesAt << pixels.topLeft();
        }
    }
    // As the stroke it stands for: from 2 pi a, clockwise through 1.18 pi, both in whole sixteenths
    // of a degree, its ends squared off half the pen's width beyond.
    const double start = 2 * kPi * a;
    // Angles grow counterclockwise in Qt, so the clockwise turn makes them negative. With a =
    // 0.25, high is -90 and low is -90 - 212.375 = -302.375.
    const double high = int(-start * 180 / kPi * 16) / 16.0, low = high + int(-1.18 * 180 * 16) / 16.0;
    // Converts half the pen's width of 1.2 into degrees along the circle: 0.6 over a radius of 76
    // is about 0.45.
    const double cap = 0.6 / (box.width() / 2) * 180 / kPi;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!copies) {
        strokeArcPiece(painter, box, low - cap, high + cap, color);
        painter.restore();
        return;
    }
    // Rounding inwards picks only pieces that lie wholly within the span. From low -302.375 and
    // high -90 come first = -40 and last = -12, so 28 pieces are copied, from -300 to -90 degrees.
    const int first = int(std::ceil(low / kArcPiece)), last = int(std::floor(high / kArcPiece));
    for (int k = first; k < last; ++k) {
        // The remainder keeps its sign in C++, so 48 is added before the second one: k = -40
        // becomes piece 8 and k = -13 becomes piece 35.
        const int piece = ((k % kArcPieces) + kArcPieces) % kArcPieces;
        // The stored corner is in device pixels and the painter takes logical units, hence the
        // division.
        painter.drawImage(QPointF(m_arcPiecesAt[piece]) / ratio, m_arcPieces[piece]);
    }
    // The two ends meet the copied pieces exactly at first and last and carry the caps. In the
    // example above they run from about -302.83 to -300 and from -90 to about -89.55.
    strokeArcPiece(painter, box, low - cap, first * kArcPiece, color);
    strokeArcPiece(painter, box, last * kArcPiece, high + cap, color);
    painter.restore();
}

// The limits of 350 and 410 repeat the clamp in badgeGeometry, so both must change together, or
// the widget would refuse the width its layer asks for.
RickMortyWorldBadge::RickMortyWorldBadge(RickMortyWorld world, std::function<void()> onExit, QWidget *parent)
    : QWidget(parent), m_world(world), m_blur(this, kBlurSigma)
{
    const RickMortyWorldData &data = rickMortyWorldData(world);
    setObjectName(QStringLiteral("rick-morty-world-badge"));
    setAccessibleName(data.title + QStringLiteral("، ") + data.tagline);
    setCursor(Qt::ArrowCursor);
    setFixedHeight(kBadgeHeight);
    setMinimumWidth(350);
    setMaximumWidth(410);
    m_exit = new ExitButton(world, this);
    connect(m_exit, &QAbstractButton::clicked, this, [onExit = std::move(onExit)] {
        // An empty callback is allowed; the button then does nothing.
        if (onExit)
            onExit();
    });
}

// paintBadge reads the button's position to place the divider and the text, so the button has to
// be moved here before the badge is drawn.
void RickMortyWorldBadge::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The end side is the left in a right-to-left page.
    const int y = (height() - m_exit->height()) / 2;
    m_exit->move(isRightToLeft() ? 12 : width() - 12 - m_exit->width(), y);
}

void RickMortyWorldBadge::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
        // The rounded clip is only for the blur. Restoring removes it, so the cached copy brings
        // its own antialiased outline without being cut a second time.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipPath(shape);
        m_blur.paint(painter, event->region());
        painter.restore();
    }
    // The page scrolls beneath it on every frame; its gradients and shaped texts are one copy.
    ExperienceKit::paintPerRect(painter, event->region(), [&](const QRect &) {
        // The layout is mirrored by direction, so the two directions use different keys.
        m_cache.draw(painter, this, isRightToLeft() ? 1 : 0, [this](QPainter &p) { paintBadge(p); });
    });
}

// Lays the row out from both ends: the tile fixes where the text starts and the exit button where
// it ends. In a left-to-right badge 410 wide, the tile ends at 62.5, the button starts at 348 and
// the divider is at 339, so the text runs from 74.5 to 329.
void RickMortyWorldBadge::paintBadge(QPainter &painter) const
{
    const RickMortyWorldData &data = rickMortyWorldData(m_world);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    painter.fillPath(shape, ExperienceKit::linearGradient(box, {1, -1}, {-1, 1},
                                                          {withAlpha(data.accent, 0.17), withAlpha(data.base, 0.94), withAlpha(data.secondary, 0.1)},
                                                          {0, 0.52, 1}));
    painter.setPen(QPen(withAlpha(data.accent, 0.42), 1));
    painter.drawPath(shape);

    const bool rtl = isRightToLeft();
    // In reading order from the start side: icon tile, text, divider, exit button.
    const qreal startX = rtl ? box.right() - 10 - 52 : box.left() + 10;
    const QRectF tile(startX, 10, 52, 52);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 17, 17);
    painter.fillPath(tilePath, ExperienceKit::linearGradient(tile, {1, -1}, {-1, 1}, {withAlpha(data.accent, 0.32), withAlpha(data.secondary, 0.12)}));
    painter.setPen(QPen(withAlpha(data.accent, 0.52), 1));
    painter.drawPath(tilePath);
    paintIcon(painter, data.icon, QRectF(tile.center() - QPointF(12.5, 12.5), QSizeF(25, 25)), data.accent);

    const qreal exitLeft = m_exit->x(), exitRight = m_exit->x() + m_exit->width();
    const qreal dividerX = rtl ? exitRight + 8 : exitLeft - 8 - 1;
    painter.fillRect(QRectF(dividerX, (height() - 38) / 2.0, 1, 38), withAlpha(data.accent, 0.22));
    const qreal textStart = rtl ? tile.left() - 12 : tile.right() + 12;
    const qreal textEnd = rtl ? dividerX + 1 + 10 : dividerX - 10;
    // In a right-to-left badge the start lies to the right of the end, so the smaller value
    // becomes the left edge and the width is taken as an absolute difference.
    const QRectF text(std::min(textStart, textEnd), 14, std::abs(textEnd - textStart), 44);
    const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;

    QFont english = weighted(font(), 8, QFont::Black);
    english.setLetterSpacing(QFont::AbsoluteSpacing, 1.25);
    const QFontMetricsF englishMetrics(english);
    const QSizeF pill(englishMetrics.horizontalAdvance(data.label) + 14, englishMetrics.height() + 6);
    const QFont titleFont = weighted(font(), 15, QFont::Black);
    // The pill and its gap of 7 are set aside first, so a long title is elided while the label
    // stays whole. The floor of 0 covers a label that leaves no room.
    const qreal titleRoom = std::max<qreal>(0, text.width() - pill.width() - 7);
    const QString title = QFontMetricsF(titleFont).elidedText(data.title, Qt::ElideRight, titleRoom);
    const qreal titleWidth = std::min(titleRoom, QFontMetricsF(titleFont).horizontalAdvance(title));
    painter.setFont(titleFont);
    painter.setPen(Qt::white);
    // The box is one unit wider than the measured title, leaving slack for rounding. The pill is
    // placed against this box and so follows a short title closely.
    const QRectF titleBox(rtl ? text.right() - titleWidth : text.left(), text.top(), titleWidth + 1, 22);
    painter.drawText(titleBox, start | Qt::AlignVCenter, title);
    const QRectF pillBox(rtl ? titleBox.left() - 7 - pill.width() : titleBox.right() + 7, titleBox.center().y() - pill.height() / 2,
                         pill.width(), pill.height());
    painter.setBrush(withAlpha(data.accent, 0.12));
    painter.setPen(QPen(withAlpha(data.accent, 0.28), 1));
    painter.drawRoundedRect(pillBox, pill.height() / 2, pill.height() / 2);
    painter.setFont(english);
    painter.setPen(withAlpha(data.accent, 0.92));
    painter.drawText(pillBox, Qt::AlignCenter, data.label);

    const QFont taglineFont = weighted(font(), 10.5, QFont::DemiBold);
    painter.setFont(taglineFont);
    painter.setPen(withAlpha(Qt::white, 0.64));
    // Starts at 14 + 22 + 5 = 41 and ends at 57, just within the text area that ends at 58.
    painter.drawText(QRectF(text.left(), titleBox.bottom() + 5, text.width(), 16), start | Qt::AlignVCenter,
                     QFontMetricsF(taglineFont).elidedText(data.tagline, Qt::ElideRight, text.width()));
}

RickMortyBadgeLayer::RickMortyBadgeLayer(RickMortyWorld world, std::function<void()> onExit, QWidget *parent)
    : StageControlLayer(QStringLiteral("rick-morty-page-chrome"), parent)
{
    m_badge = new RickMortyWorldBadge(world, std::move(onExit), this);
    // The callback supplies only the position; the size is set in resizeEvent from the same
    // geometry, so the two agree.
    addControl(m_badge, [](QSize size, const QWidget &) { return badgeGeometry(size).topLeft(); });
}

// Keeps a margin of 18 on both sides while the width stays within the badge's limits. A stage 420
// wide gives a badge of 384 at x = 18; one 1000 wide gives 410 at x = 572.
QRect RickMortyBadgeLayer::badgeGeometry(QSize size)
{
    const int badgeWidth = std::clamp(size.width() - 36, 350, 410);
    return {size.width() - 18 - badgeWidth, int(kTopBar + 14), badgeWidth, kBadgeHeight};
}

void RickMortyBadgeLayer::resizeEvent(QResizeEvent *event)
{
    // The badge takes its new size before the base class handles the resize.
    m_badge->resize(badgeGeometry(size()).size());
    StageControlLayer::resizeEvent(event);
}

// The order of the addLayer calls is the stacking order, bottom first. The badge layer is created
// before its shadow, which needs the badge as its target, but is added after it so that it lies on
// top.
RickMortyPageChrome::RickMortyPageChrome(RickMortyWorld world, QVariantAnimation *ambient, RickMortyArtifactController *artifacts,
                                         std::function<void()> onExit, ExperienceHost *host)
    : QObject(host)
{
    m_motes = new RickMortyAmbientLayer(world, ambient);
    host->addLayer(m_motes, true);
    m_event = new RickMortyWorldEvent(world, artifacts);
    host->addLayer(m_event, true);
    m_badge = new RickMortyBadgeLayer(world, std::move(onExit));
    const QColor accent = rickMortyWorldData(world).accent;
    m_badgeShadow = new TargetShadowLayer(m_badge->badge(), RickMortyWorldBadge::kRadius,
                                          {{withAlpha(Qt::black, 0.38), {0, 10}, 30, 0}, {withAlpha(accent, 0.16), {}, 24, 1}});
    m_badgeShadow->setObjectName(QStringLiteral("rick-morty-world-badge-shadow"));
    host->addLayer(m_badgeShadow, true);
    host->addLayer(m_badge, false);
    // What lies under the badge changes as the world's event takes and burns the page's parts.
    if (artifacts)
        connect(artifacts, &RickMortyArtifactController::changed, m_badge->badge(), &RickMortyWorldBadge::backdropMoved);
    // Once the world is shown, so the way out is ready before it is asked for.
    QTimer::singleShot(0, m_badge, [world, badge = m_badge] { prepareRickMortyExitRing(world, badge->devicePixelRatioF()); });
}

RickMortyPageChrome::~RickMortyPageChrome()
{
    // Deleting a null pointer does nothing, so this holds even if the event has already been
    // destroyed elsewhere.
    delete m_event.data();
    for (QWidget *layer : {static_cast<QWidget *>(m_motes.data()), static_cast<QWidget *>(m_badgeShadow.data()),
                           static_cast<QWidget *>(m_badge.data())}) {
        if (!layer)
            continue;
        // Hiding takes effect at once, while deletion waits for the event loop: this destructor
        // may be running inside the exit button's own click, and the button must survive until
        // that signal returns.
        layer->hide();
        layer->deleteLater();
    }
}

namespace {

// The exit's ring at its widest, glow and outline, as the overlay shows it.
constexpr qreal kExitRingScale = 1.7;
// Centred on the origin, so scaling it keeps the ring in place around the point the painter was
// moved to.
const QRectF kExitRingBox(-130, -170, 260, 340);
constexpr qreal kExitRingMargin = 40;

// The standing half of the exit's ring, drawn once per accent at its widest and then only scaled
// down and copied, so the closing frames do not blend the blurred glow and stroke the outline anew.
QImage exitRingPicture(const QColor &accent, qreal ratio)
{
    // Shared by the whole process and never emptied: one picture stays for each pair of accent and
    // pixel ratio. Returning a QImage by value is cheap, as its pixels are shared.
    static QHash<QPair<QRgb, qreal>, QImage> pictures;
    const auto key = qMakePair(accent.rgba(), ratio);
    if (auto found = pictures.constFind(key); found != pictures.constEnd())
        return *found;
    const QRectF area = kExitRingBox.adjusted(-kExitRingMargin, -kExitRingMargin, kExitRingMargin, kExitRingMargin);
    // The box with its margins is 340 by 420, so at a ratio of 1 the picture is 578 by 714 pixels.
    QImage picture((area.size() * kExitRingScale * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(kExitRingScale, kExitRingScale);
    painter.translate(-area.topLeft());
    paintRickPortalRingBase(painter, kExitRingBox, accent, true);
    painter.end();
    return pictures.insert(key, picture).value();
}

} // namespace

// The result is dropped on purpose; the call only fills the cache. It helps only if the overlay
// later asks with the same ratio, otherwise the ring is drawn on its first frame.
void prepareRickMortyExitRing(RickMortyWorld world, qreal ratio)
{
    exitRingPicture(rickMortyWorldData(world).accent, ratio);
}

RickMortyExitOverlay::RickMortyExitOverlay(RickMortyWorld world, QVariantAnimation *transition, QWidget *parent)
    : QWidget(parent), m_world(world), m_transition(transition)
{
    setObjectName(QStringLiteral("rick-morty-exit-transition"));
    connect(transition, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

// As p goes from 0 to 1 the ring shrinks from 1.7 to 0.18 and fades from 1 to 0.36, while the
// black behind it deepens to 0.74. At p = 0.5 the scale is 0.94 and the opacity 0.68.
void RickMortyExitOverlay::paintEvent(QPaintEvent *)
{
    const double p = ExperienceKit::curveAt(Curve::EaseInOutCubic, valueOf(m_transition));
    QPainter painter(this);
    // Drawn before the opacity is set, so the darkening does not fade along with the ring.
    painter.fillRect(rect(), withAlpha(Qt::black, 0.74 * p));
    const QPointF c = QRectF(rect()).center();
    painter.setOpacity(std::clamp(1 - 0.64 * p, 0.0, 1.0));
    const double scale = 1.7 - 1.52 * p;
    const QColor accent = rickMortyWorldData(m_world).accent;
    const QRectF area = kExitRingBox.adjusted(-kExitRingMargin, -kExitRingMargin, kExitRingMargin, kExitRingMargin);
    // Placed by hand in widget coordinates: the area is centred on the origin, so adding its
    // scaled corner to c centres the picture on the widget.
    painter.drawImage(QRectF(c + area.topLeft() * scale, area.size() * scale), exitRingPicture(accent, devicePixelRatioF()));
    painter.setRenderHint(QPainter::Antialiasing);
    // From here the painter uses the ring's own coordinates, so the sparks shrink with the picture
    // and share its opacity. They depend on p and so are painted anew rather than cached.
    painter.translate(c);
    painter.scale(scale, scale);
    paintRickPortalRingSparks(painter, kExitRingBox, p, accent);
}

void RickMortyExitOverlay::mousePressEvent(QMouseEvent *event)
{
    // Keeps presses from reaching the parent while the portal closes.
    event->accept();
}
