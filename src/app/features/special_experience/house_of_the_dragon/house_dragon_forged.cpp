/*
 * Draws the moving layers of the forged page and its fixed ornaments. An animation passed in
 * drives the layers: a value change schedules a repaint, and the paint code reads the current
 * value again to place the embers, so no ember is stored between frames. The ambient layer
 * remembers just the region it last painted, to keep repaints small, while the cooling layer
 * repaints whole over a still. The free painters at the end draw from the origin within a given
 * size and leave the painter's state as they found it.
 */
#include "features/special_experience/house_of_the_dragon/house_dragon_forged.h"

#include "features/special_experience/experience_kit.h"
#include "features/special_experience/house_of_the_dragon/house_dragon_hatching.h"
#include "features/special_experience/themed_skin_support.h"
#include "shared/controls.h"
#include "shared/icons.h"

#include "core/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace DragonColors;

namespace {

// Gap between the page's right edge and the button's visible box, not its widget edge.
constexpr int kSide = 18;
// Just under the page's 56 px header.
constexpr int kTop = 56 + 10;

// A null animation reads as 0. The pointers are raw, so this does not notice a deleted animation;
// it has to outlive the layers that read it.
double valueOf(const QVariantAnimation *animation)
{
    return animation ? animation->currentValue().toDouble() : 0;
}

QRegion emberRegion(const QList<DragonEmberPainter::Ember> &embers)
{
    QRegion region;
    for (const DragonEmberPainter::Ember &ember : embers) {
        // The 1.5 px margin and the outward rounding take in the antialiased rim; a tighter
        // rectangle would leave traces behind a moving ember.
        const double r = ember.radius + 1.5;
        region += QRectF(ember.center - QPointF(r, r), QSizeF(2 * r, 2 * r)).toAlignedRect();
    }
    return region;
}

// The lower half of the ellipse inscribed in `box`.
void lowerHalf(QPainterPath &path, const QRectF &box)
{
    // Moving to the arc's start first begins a new subpath, so neighbouring scales are not joined
    // by a line. Qt counts angles counter-clockwise from the right end, so -180 sweeps through the
    // bottom to the left end.
    path.arcMoveTo(box, 0);
    path.arcTo(box, 0, -180);
}

class CoolButton : public QAbstractButton {
public:
    explicit CoolButton(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("house-dragon-exit-button"));
        setText(QStringLiteral("آتش را سرد کن"));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        QFont font = Theme::font(Theme::TextStyle::LabelLarge, QFont::Bold);
        setFont(font);
        // The last 8 in each direction is the margin that paintEvent takes off for the shadow: 4 +
        // 4 across, 2 + 6 down. The height is 54 and the visible box 46. Change these together
        // with the insets there.
        setFixedSize(16 + 18 + 8 + QFontMetrics(font).horizontalAdvance(text()) + 16 + 8, 13 + 20 + 13 + 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Elevation 8: a soft shadow below the button, inside the widget's spare margin; drawn once.
        const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -6);
        QPainterPath shape;
        shape.addRoundedRect(box, 8, 8);
        m_cache.draw(painter, this, [&](QPainter &p) {
            ExperienceKit::paintBoxShadow(p, shape, {withAlpha(Qt::black, 0.5), {0, 4}, 8, 0});
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(0xE5230E0E));
            p.drawPath(shape);
            p.setPen(QPen(brass, 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(0.6, 0.6, -0.6, -0.6), 7.4, 7.4);
            // Right to left: the snowflake first, at the right.
            paintIcon(p, AppIcon::AcUnitRounded, QRectF(box.right() - 16 - 18, box.center().y() - 9, 18, 18), gold);
            p.setFont(font());
            p.setPen(gold);
            // After the paddings, icon and gap are taken off, exactly the measured text width is
            // left.
            p.drawText(QRectF(box.left() + 16, box.top(), box.width() - 32 - 18 - 8, box.height()), Qt::AlignCenter, text());
        });
        // The hover and press wash stays outside the cached drawing because it changes while the
        // size does not.
        if (isDown() || underMouse()) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(shape, withAlpha(gold, isDown() ? 0.14 : 0.07));
        }
        paintFocusRing(painter, this, box, 8);
    }

private:
    SizedPaintCache m_cache;
};

} // namespace

DragonPageChrome::DragonPageChrome(QVariantAnimation *ambient, QWidget *parent) : QWidget(parent), m_ambient(ambient)
{
    setObjectName(QStringLiteral("house-dragon-themed-page"));
    // Pointer events pass through to the page below, which stays usable under the embers.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(ambient, &QVariantAnimation::valueChanged, this, &DragonPageChrome::tick);
}

double DragonPageChrome::progress() const
{
    return valueOf(m_ambient);
}

// Several ticks may come before one paint. Each adds its own old and new spots to the pending
// update, so the spots last on screen are still cleared.
void DragonPageChrome::tick()
{
    // Only where an ember was or now is: the page below repaints those small spots alone.
    const QRegion now = emberRegion(DragonEmberPainter{progress()}.embers(size()));
    update(m_painted + now);
    m_painted = now;
}

void DragonPageChrome::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    DragonEmberPainter{progress()}.paint(p, size());
    // Recorded again from what was really painted, since a resize or exposure can repaint without
    // a tick and the ember positions depend on the size.
    m_painted = emberRegion(DragonEmberPainter{progress()}.embers(size()));
}

DragonCoolButtonLayer::DragonCoolButtonLayer(std::function<void()> onCool, QWidget *parent)
    : StageControlLayer(QStringLiteral("house-dragon-cool-layer"), parent)
{
    m_button = new CoolButton(this);
    // The callback is called without a check, so it must hold a function.
    connect(m_button, &QAbstractButton::clicked, this, [onCool = std::move(onCool)] { onCool(); });
    // The +4 and -2 cancel the shadow margins: the visible box ends 18 px from the right edge and
    // starts at y = 66.
    addControl(m_button, [](QSize size, const QWidget &button) { return QPoint(size.width() - kSide - button.width() + 4, kTop - 2); });
}

DragonCoolingOverlay::DragonCoolingOverlay(QVariantAnimation *cooling, QPixmap still, QWidget *parent)
    : QWidget(parent), m_cooling(cooling), m_still(std::move(still))
{
    setObjectName(QStringLiteral("house-dragon-cooling"));
    // With a still the overlay promises to cover every pixel, so the pixmap, drawn unscaled from
    // the top left, must fill the widget. Without one, the page has to show through. The member is
    // tested because the parameter has already been moved from.
    setAttribute(Qt::WA_OpaquePaintEvent, !m_still.isNull());
    connect(cooling, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

double DragonCoolingOverlay::cooled() const
{
    return ExperienceKit::curveAt(ExperienceKit::Curve::EaseInOutCubic, valueOf(m_cooling));
}

void DragonCoolingOverlay::paintEvent(QPaintEvent *)
{
    const double c = cooled();
    QPainter p(this);
    if (!m_still.isNull())
        p.drawPixmap(0, 0, m_still);
    const QRectF box = rect();
    // The glow widens as it fades: at c = 0 the radius factor is 0.82 and the inner alpha 0.2, at
    // c = 0.5 they are 1.0 and 0.1, and at c = 1 the factor is 1.18 with nothing left to see.
    p.fillRect(box, ExperienceKit::radialGradient(box, {0, 0}, 0.82 + 0.36 * c,
                                                  {withAlpha(QColor::fromRgba(0xFFFF8A2B), 0.2 * (1 - c)),
                                                   withAlpha(blood, 0.1 * (1 - c)), Qt::transparent},
                                                  {0, 0.48, 1}));
    // Set after the glow, whose colours already carry the fade and would otherwise fade twice. The
    // embers move by the uneased value; only their opacity follows the curve.
    p.setOpacity(1 - c);
    DragonEmberPainter{valueOf(m_cooling)}.paint(p, box.size());
}

namespace DragonPaint {

void backdrop(QPainter &p, QSizeF size)
{
    const QRectF box(QPointF(0, 0), size);
    p.fillRect(box, ExperienceKit::radialGradient(box, {1, -1}, 1.25,
                                                  {QColor::fromRgba(0xFF4A1417), QColor::fromRgba(0xFF170C0B), ink},
                                                  {0, 0.48, 1}));
    QPainterPath scales;
    // Rows lie 31.16 px apart and each arc hangs 19 px below its y. The loops start and end beyond
    // the area so that cut scales fill the edges.
    for (double y = 0; y < size.height() + 38; y += 0.82 * 38) {
        // This is the rounded height, not a row count: y = 0, 31.16, 62.32 and 93.48 give 0, 1, 2
        // and 2, and odd values shift the row by half a scale.
        const long n = std::lround(y / 38);
        for (double x = -70; x < size.width() + 70; x += 70) {
            const double centre = n % 2 ? x + 35 : x;
            lowerHalf(scales, QRectF(centre - 35, y - 19, 70, 38));
        }
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(brass, 0.055), 0.8));
    p.drawPath(scales);
    p.restore();
}

void heroFrame(QPainter &p, QSizeF size)
{
    const double w = size.width(), h = size.height();
    const QRectF box(QPointF(0, 0), size);
    const QLinearGradient gilt = ExperienceKit::linearGradient(box, {-1, 0}, {1, 0},
                                                               {QColor::fromRgba(0xFF3A2416), gold, QColor::fromRgba(0xFF3A2416)});
    p.fillRect(QRectF(0, 0, w, 8), gilt);
    p.fillRect(QRectF(0, h - 10, w, 10), gilt);
    // The side strips fill the height between the bars: 8 + (h - 18) ends at h - 10, where the
    // bottom bar starts.
    p.fillRect(QRectF(0, 8, 4, h - 18), withAlpha(blood, 0.86));
    p.fillRect(QRectF(w - 4, 8, 4, h - 18), withAlpha(blood, 0.86));
    // Painted last, so the glow rising from the bottom centre also tints the frame.
    p.fillRect(box, ExperienceKit::radialGradient(box, {0, 1}, 0.9, {withAlpha(crimson, 0.22), Qt::transparent}));
}

void forgedPanel(QPainter &p, QSizeF size, bool glowing)
{
    const double w = size.width(), h = size.height();
    const QRectF box(QPointF(0, 0), size);
    p.fillRect(box, ExperienceKit::linearGradient(box, {-1, -1}, {1, 1},
                                                  {QColor::fromRgba(0xFF2C201C), QColor::fromRgba(0xFF120D0C),
                                                   QColor::fromRgba(0xFF24130F)}));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(glowing ? QPen(withAlpha(gold, 0.78), 2) : QPen(withAlpha(brass, 0.54), 1.2));
    // Inset by 1 so that the 2 px glowing line, centred on the rectangle, covers 0 to 2 and is not
    // cut at the panel's edge.
    p.drawRect(QRectF(1, 1, w - 2, h - 2));
    QPainterPath scales;
    for (double y = 16; y < h; y += 28) {
        // Rows at y = 16, 44 and 72 give 0, 1 and 2, so every second row is shifted by 19, half a
        // scale.
        const long n = long(std::floor(y / 28));
        for (double x = -12; x < w + 30; x += 38) {
            const double left = n % 2 ? x + 19 : x;
            lowerHalf(scales, QRectF(left, y, 38, 24));
        }
    }
    p.setPen(QPen(withAlpha(brass, 0.07), 0.8));
    p.drawPath(scales);
    p.restore();
}

QList<QPointF> rivetPositions(QSizeF size)
{
    if (size.width() < 22 || size.height() < 22)
        return {};
    const double w = size.width(), h = size.height();
    // Centres sit 8 px in, which leaves 4.8 px between a rivet of radius 3.2 and the edge.
    return {{8, 8}, {w - 8, 8}, {8, h - 8}, {w - 8, h - 8}};
}

void rivets(QPainter &p, QSizeF size)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (const QPointF &at : rivetPositions(size)) {
        p.setBrush(QColor::fromRgba(0xFF5E432A));
        p.drawEllipse(at, 3.2, 3.2);
        // A small highlight up and to the left of the centre makes the flat disc look raised.
        p.setBrush(withAlpha(gold, 0.48));
        p.drawEllipse(at - QPointF(0.7, 0.7), 0.8, 0.8);
    }
    p.restore();
}

void sigil(QPainter &p, QSizeF size)
{
    const double w = size.width(), h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(gold, 2.1);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Both radii come from the width, so this stays a circle in an area that is not square. The
    // shapes scale with the size, but the 2.1 pen does not.
    p.drawEllipse(QPointF(0.5 * w, 0.53 * h), 0.38 * w, 0.38 * w);
    QPainterPath dragon;
    dragon.moveTo(0.23 * w, 0.62 * h);
    dragon.quadTo(0.52 * w, 0.1 * h, 0.72 * w, 0.54 * h);
    dragon.quadTo(0.48 * w, 0.44 * h, 0.57 * w, 0.83 * h);
    dragon.moveTo(0.48 * w, 0.4 * h);
    dragon.lineTo(0.28 * w, 0.28 * h);
    dragon.moveTo(0.55 * w, 0.42 * h);
    dragon.lineTo(0.76 * w, 0.26 * h);
    p.drawPath(dragon);
    p.restore();
}

} // namespace DragonPaint
