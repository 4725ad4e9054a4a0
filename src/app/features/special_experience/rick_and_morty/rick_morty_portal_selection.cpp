/*
 * Shows two portals being shot open over a page and lets the user pick one. The firing animation
 * moves the sequence of gun, beams, openings and heading, and the ambient one turns and drifts
 * what stays. A tick of either runs relayout, which hands each portal its geometry, backdrop and
 * state and asks for a repaint. The overlay paints the leaning page, the beams and the fragments,
 * and each portal draws the same scene again, magnified, inside its lens. Hovers and clicks go out
 * through callbacks while choosing is on; the selected index comes back through setSelectedIndex.
 */
#include "features/special_experience/rick_and_morty/rick_morty_portal_selection.h"

#include "features/special_experience/experience_assets.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/rick_and_morty/rick_morty_chrome.h"
#include "shared/controls.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

using ExperienceKit::Curve;
using ExperienceKit::interval;
using RickMortyColors::withAlpha;
using RickMortyPaint::drawCovering;
using RickMortyPaint::weighted;

namespace {

constexpr double kPi = std::numbers::pi;
// The firing values at which the two beams are brightest. paintGun's recoil and rickPortalLayout's
// openings repeat 0.16 and 0.43 as literals, so all three places have to change together for a
// portal to open when its beam lands.
constexpr double kShotTimes[2] = {0.16, 0.43};
// The heading and the cancel button are both placed from this: the title begins at 74 and the
// button at 68.
constexpr qreal kTopBar = 56;
constexpr int kCancelInset = 18;

double degrees(double radians)
{
    return radians * 180 / kPi;
}

// A glow around `path`'s stroke of `width`.
void paintStrokeGlow(QPainter &painter, const QPainterPath &path, qreal width, const QColor &color, double sigma)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    ExperienceKit::paintBoxShadow(painter, stroker.createStroke(path), {color, {}, 2 * sigma, 0});
}


QColor scrimColor(double f)
{
    // The overlay's ground and the portals' lenses both take their scrim from here, so the page is
    // equally dark inside and outside a portal. Alpha runs from 0.36 at the start to 0.54 at the
    // end.
    return withAlpha(Qt::black, 0.36 + 0.18 * f);
}

// Text with a soft dark halo, so it reads over any picture.
void paintShadowedText(QPainter &painter, const QRectF &box, int flags, const QString &text, const QColor &color)
{
    // Four faint copies, shifted by up to 1.5 units, form the halo. The real text has to come last
    // to lie on top of them.
    painter.setPen(QColor(0, 0, 0, 120));
    for (const QPointF offset : {QPointF(0, 1.5), QPointF(0, -1), QPointF(1, 0), QPointF(-1, 0)})
        painter.drawText(box.translated(offset), flags, text);
    painter.setPen(color);
    painter.drawText(box, flags, text);
}

class CancelButton : public QAbstractButton {
public:
    explicit CancelButton(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("rick-morty-cancel-portals"));
        setToolTip(QStringLiteral("بستن پورتال\u200Cها"));
        setAccessibleName(toolTip());
        setCursor(Qt::PointingHandCursor);
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The overlay beneath repaints on every frame of the portals: the button is one copy.
        m_look.draw(painter, this, 0, [this](QPainter &p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(withAlpha(RickMortyColors::onAccent, 0.84));
            p.setPen(QPen(withAlpha(RickMortyColors::portalLime, 0.46), 1));
            p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
            paintIcon(p, AppIcon::CloseRounded, QRectF(8, 8, 24, 24), RickMortyColors::portalLimeLight);
        });
        // The look above is cached under the constant key 0, so whatever can change, such as the
        // focus, has to be painted outside it.
        paintFocusRing(painter, this, QRectF(rect()), width() / 2.0);
    }

private:
    PaintCache m_look;
};

// The gun and the heading; they never take the pointer.
class TopLayer : public QWidget {
public:
    TopLayer(RickPortalSelectionOverlay *overlay) : QWidget(overlay), m_overlay(overlay)
    {
        // This layer covers the whole overlay and is raised above the portals; without this it
        // would take their hovers and clicks.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_gun = ExperienceAssets::picture(QStringLiteral(":/assets/rick_and_morty/portal-gun.png"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double f = m_overlay->firingValue();
        paintGun(painter, f);
        paintHeading(painter, f);
    }

private:
    // The gun slides in from the left while the firing value runs from 0 to 0.14, kicks at each
    // shot, then rises and fades between 0.66 and 0.88.
    void paintGun(QPainter &painter, double p) const
    {
        if (m_gun.isNull())
            return;
        const qreal w = width(), h = height();
        const qreal g = std::clamp(0.32 * w, 286.0, 390.0);
        const qreal gunHeight = g * m_gun.height() / std::max(1, m_gun.width());
        // This curve overshoots 1 before it settles, which carries the gun slightly past its
        // resting place. The opacity built from it is clamped for the same reason.
        const double e = ExperienceKit::curveAt(Curve::EaseOutBack, interval(p, 0, 0.14));
        const double l = ExperienceKit::curveAt(Curve::EaseInCubic, interval(p, 0.66, 0.88));
        const double opacity = std::clamp(e * (1 - l), 0.0, 1.0);
        if (opacity <= 0)
            return;
        const int k = p < 0.43 ? 0 : 1;
        // Half a sine wave over 0.09 of the firing value, so the kick begins and ends at rest. The
        // first shot's peak is at 0.205, with the gun pushed 13 units back and 4 down along its
        // own tilted axes.
        const double r = std::sin(kPi * interval(p, 0.16 + 0.27 * k, 0.25 + 0.27 * k));
        // With a width of 320 the left edge goes from about -326, wholly outside, to -64. The
        // bottom edge rests 48 below the overlay's and rises by 160 as the gun leaves.
        const QRectF box(-0.2 * g - 0.82 * g * (1 - e), h - (-0.15 * g + 0.5 * g * l) - gunHeight, g, gunHeight);
        const QPointF pivot = ExperienceKit::alignmentPoint(box, {-0.72, 0.62});
        // The aim changes from about -17 to -7 degrees at 0.43, the moment the second beam peaks.
        const double angle = (k == 0 ? -0.3 : -0.12) - 0.035 * r;
        painter.save();
        painter.setOpacity(opacity);
        painter.translate(pivot);
        painter.rotate(degrees(angle));
        painter.translate(-pivot);
        painter.drawImage(box.translated(-13 * r, 4 * r), m_gun);
        painter.restore();
    }

    void paintHeading(QPainter &painter, double f)
    {
        const double opacity = interval(f, 0.68, 0.84);
        if (opacity <= 0)
            return;
        // It fades in whole and then stays as it is while the portals turn: shaped once, then copied.
        const qreal ratio = devicePixelRatioF();
        const QRect area = headingArea();
        // Bit 0 tells which hint is shown and the bits above it hold the width: choosing at a
        // width of 1000 gives 2001. The height is left out because neither text box depends on it.
        const quint64 key = (m_overlay->isChoosing() ? 1u : 0u) | quint64(width()) << 1;
        if (m_heading.isNull() || key != m_headingKey || m_heading.devicePixelRatio() != ratio) {
            m_heading = QImage((QSizeF(area.size()) * ratio).toSize().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
            m_heading.setDevicePixelRatio(ratio);
            m_heading.fill(Qt::transparent);
            QPainter p(&m_heading);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(-area.topLeft());
            drawHeading(p);
            m_headingKey = key;
        }
        painter.save();
        // The fade is applied to the finished copy, so halo and glyphs fade as one and the picture
        // need not be made again at each step.
        painter.setOpacity(opacity);
        painter.drawImage(area.topLeft(), m_heading);
        painter.restore();
    }

    // The 92 units on each side keep the title clear of the cancel button, which takes up the last
    // 58. The max stops the box from turning negative on a very narrow overlay.
    QRectF titleBox() const { return QRectF(92, kTopBar + 18, std::max(0.0, width() - 184.0), 34); }

    QRectF hintBox() const
    {
        const QRectF title = titleBox();
        return QRectF(title.left(), title.bottom() + 4, title.width(), 22);
    }

    // The texts' boxes and what their glyphs and halos may reach beyond them.
    QRect headingArea() const { return titleBox().united(hintBox()).adjusted(-24, -24, 24, 24).toAlignedRect(); }

    void drawHeading(QPainter &painter) const
    {
        painter.setFont(weighted(font(), 22, QFont::Black));
        paintShadowedText(painter, titleBox(), Qt::AlignCenter, QStringLiteral("یک جهان را انتخاب کن"), Qt::white);
        painter.setFont(weighted(font(), 13, QFont::Bold));
        const QString hint = m_overlay->isChoosing()
            ? QStringLiteral("با ماوس انتخاب کن؛ با ← و → جابه\u200Cجا شو و Enter بزن")
            : QStringLiteral("تفنگ پورتالی در حال قفل\u200Cکردن مختصات است…");
        painter.setPen(withAlpha(RickMortyColors::portalLimeLight, 0.92));
        painter.drawText(hintBox(), Qt::AlignCenter, hint);
    }

    RickPortalSelectionOverlay *m_overlay;
    QImage m_gun;
    QImage m_heading;
    quint64 m_headingKey = 0;
};

} // namespace

// Depends on its arguments alone, so relayout, paintEvent and the lenses can each work it out and
// agree within a frame. For an overlay of 1000 by 700 a portal is 210 wide and 268.8 high, with
// its top at 197.6 and its centre at (340, 332) or (660, 332).
RickPortalLayout rickPortalLayout(QSizeF size, double f, qreal topInset)
{
    RickPortalLayout layout;
    layout.width = std::clamp(0.21 * size.width(), 186.0, 238.0);
    layout.height = 1.28 * layout.width;
    // The 104 is the strip under the oval that holds the title and tagline. relayout adds the same
    // number to a portal's height, so the two have to stay equal.
    layout.top = std::clamp((size.height() - (104 + layout.height)) / 2 + 34, 124.0, 250.0);
    Q_UNUSED(topInset);
    const qreal cy = layout.top + layout.height / 2;
    layout.centers[0] = {0.34 * size.width(), cy};
    layout.centers[1] = {0.66 * size.width(), cy};
    // Each opening starts at its shot. The curve passes 1 before settling, so readers of an
    // opening must allow for values slightly above it.
    layout.openings[0] = interval(f, 0.16, 0.38, Curve::EaseOutBack);
    layout.openings[1] = interval(f, 0.43, 0.66, Curve::EaseOutBack);
    return layout;
}

namespace {

QRectF ringOval(const QRectF &box)
{
    // The ring is 84 percent of the box's width and 91 percent of its height, about the same
    // centre. The glow, the outline and the sparks all start from this oval, which keeps them
    // aligned.
    return {box.center().x() - 0.42 * box.width(), box.center().y() - 0.455 * box.height(), 0.84 * box.width(), 0.91 * box.height()};
}

} // namespace

namespace {

// Room for three sigmas of the 12 unit blur, 36, and half of the widest stroke, 4.
constexpr int kGlowMargin = 40;

// The glow does not turn with the sparks: blurred once per size and colour, then reused.
const QImage &ringGlow(const QRectF &box, const QColor &color, bool highlighted)
{
    const QRectF oval = ringOval(box);
    const QSize size = box.size().toSize();
    // The box's position is not in the key, since the glow is drawn relative to its corner. Equal
    // rounded sizes share a picture.
    const QString key = QStringLiteral("%1x%2 %3 %4").arg(size.width()).arg(size.height()).arg(color.rgba()).arg(highlighted);
    static QHash<QString, QImage> glows;
    auto found = glows.constFind(key);
    if (found == glows.constEnd()) {
        // Dragging the window's edge produces a new size at almost every step, so the store is
        // emptied once it holds more than 32 pictures. What is still needed is simply blurred
        // again.
        if (glows.size() > 32)
            glows.clear();
        QImage glow(size + QSize(2 * kGlowMargin, 2 * kGlowMargin), QImage::Format_ARGB32_Premultiplied);
        glow.fill(Qt::transparent);
        QPainter glowPainter(&glow);
        glowPainter.setRenderHint(QPainter::Antialiasing);
        glowPainter.translate(kGlowMargin, kGlowMargin);
        QPainterPath local;
        local.addEllipse(oval.translated(-box.topLeft()));
        paintStrokeGlow(glowPainter, local, highlighted ? 8 : 5, withAlpha(color, highlighted ? 0.42 : 0.3), 12);
        // The painter has to end before the image is copied into the hash.
        glowPainter.end();
        found = glows.insert(key, glow);
    }
    // The reference points into the static hash and may dangle after the next call, which can
    // insert or clear. Draw from it at once.
    return *found;
}

} // namespace

// The ring's glow and outline, which stand still while its sparks turn.
void paintRickPortalRingBase(QPainter &painter, const QRectF &box, const QColor &color, bool highlighted)
{
    const QRectF oval = ringOval(box);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // ringGlow drew the box's corner at (kGlowMargin, kGlowMargin), so the picture is moved back
    // by as much.
    painter.drawImage(box.topLeft() - QPointF(kGlowMargin, kGlowMargin), ringGlow(box, color, highlighted));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(color, 0.92), highlighted ? 3.2 : 2.3));
    painter.drawEllipse(oval);
    painter.restore();
}

void paintRickPortalRingSparks(QPainter &painter, const QRectF &box, double spin, const QColor &color)
{
    const QRectF oval = ringOval(box);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The sparks of one pen never touch one another: each pen strokes all of its sparks at once,
    // as one path, rather than fifteen strokes one by one.
    QPainterPath sparks[2][2];   // by colour, then by width
    // Fifteen sparks stand 24 degrees apart on two tracks, even ones 4 units outside the oval and
    // odd ones 7. A spin of 1 is one whole turn, so going from 1 back to 0 does not show.
    for (int n = 0; n < 15; ++n) {
        const qreal grow = n % 2 == 0 ? 4 : 7;
        const QRectF arcBox = oval.adjusted(-grow, -grow, grow, grow);
        const double start = 2 * kPi * n / 15 + 2 * kPi * spin;
        const double sweep = 0.1 + 0.035 * (n % 3);
        // Angles run clockwise on screen; the painter's run the other way. Whole sixteenths of a
        // degree, as an arc of the painter takes them.
        const qreal from = int(-degrees(start) * 16) / 16.0, length = int(-degrees(sweep) * 16) / 16.0;
        QPainterPath &path = sparks[n % 2][n % 3 == 0 ? 1 : 0];
        // Starts a separate piece of the path. Without the move, arcTo would join this spark to
        // the one before it with a straight line.
        path.arcMoveTo(arcBox, from);
        path.arcTo(arcBox, from, length);
    }
    for (int light = 0; light < 2; ++light) {
        for (int wide = 0; wide < 2; ++wide) {
            QPen pen(withAlpha(light ? RickMortyColors::portalLimeLight : color, 0.72), wide ? 4 : 2);
            pen.setCapStyle(Qt::RoundCap);
            painter.strokePath(sparks[light][wide], pen);
        }
    }
    painter.restore();
}

void paintRickPortalRing(QPainter &painter, const QRectF &box, double spin, const QColor &color, bool highlighted)
{
    paintRickPortalRingBase(painter, box, color, highlighted);
    paintRickPortalRingSparks(painter, box, spin, color);
}

RickPortalChoice::RickPortalChoice(RickMortyWorld world, QWidget *parent) : QAbstractButton(parent), m_world(world)
{
    const RickMortyWorldData &data = rickMortyWorldData(world);
    setObjectName(QStringLiteral("rick-morty-portal-") + QLatin1String(data.member));
    setAccessibleName(QStringLiteral("ورود به ") + data.title + QStringLiteral("؛ ") + data.tagline);
    setCheckable(false);
    setAttribute(Qt::WA_Hover);
    // Moves have to arrive with no button held, because the pointer can cross from the margin into
    // the column without entering or leaving the widget.
    setMouseTracking(true);
    m_preview = ExperienceAssets::picture(data.asset);
}

QRectF RickPortalChoice::column() const
{
    // relayout makes the widget larger than its portal by kMargin on every side, to leave room for
    // the glow and the overshoot. This takes that margin off again.
    return QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
}

bool RickPortalChoice::hitButton(const QPoint &pos) const
{
    // QAbstractButton asks this before it accepts a press, so a click on the transparent margin
    // does not choose the portal.
    return column().contains(pos);
}

void RickPortalChoice::setFrame(QSizeF oval, double opening, double ambient, bool selected, bool interactive)
{
    m_oval = oval;
    m_opening = opening;
    m_ambient = ambient;
    if (selected != m_selected) {
        m_selected = selected;
        // Marked for assistive technology as the selected one.
        setProperty("selected", selected);
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
    // A widget the pointer passes through cannot count on a leave event, so the hover is ended
    // here.
    if (!interactive && m_hovered)
        setHovered(false);
    update();
}

// Stores the values without asking for a repaint. relayout calls setFrame straight after, and that
// one does.
void RickPortalChoice::setBackdrop(const QImage &page, const QTransform &pageToOverlay, const QColor &scrim)
{
    m_backdrop = page;
    m_backdropToOverlay = pageToOverlay;
    m_scrim = scrim;
}

QSizeF RickPortalChoice::lensScale(double ambient)
{
    // The width swings twice per ambient cycle between 1.055 and 1.105, and the height follows
    // with 55 percent of the excess. At ambient 0 they are 1.08 and 1.044. Whole swings make the
    // cycle's end meet its start.
    const double sx = 1.08 + 0.025 * std::sin(4 * kPi * ambient);
    return {sx, 1 + 0.55 * (sx - 1)};
}

void RickPortalChoice::paintLens(QPainter &painter, const QTransform &place, const QRectF &box, const QColor &accent)
{
    // The lens is laid out in a picture of its own and cut to its oval once, then copied: filling the
    // oval through the page, the scrim and the tint one by one rasterised its edge four times a frame.
    const QRectF oval = place.mapRect(box.adjusted(4, 4, -4, -4));
    const qreal ratio = devicePixelRatioF();
    // In device pixels and rounded outwards, so the lens can later be copied pixel for pixel
    // without resampling.
    const QRect area = QRectF(oval.topLeft() * ratio, oval.size() * ratio).toAlignedRect();
    if (area.isEmpty())
        return;
    // The size alone would not do: an oval moved by a fraction of a pixel can need the same number
    // of pixels and still have different edges.
    if (m_lensMask.size() != area.size() || m_lensOval != oval) {
        // Kept while the portal's scale holds, as it does once it stands open.
        m_lensMask = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        m_lensMask.fill(Qt::transparent);
        QPainter mask(&m_lensMask);
        mask.setRenderHint(QPainter::Antialiasing);
        mask.translate(-area.topLeft());
        mask.scale(ratio, ratio);
        mask.setPen(Qt::NoPen);
        mask.setBrush(Qt::white);
        mask.drawEllipse(oval);
        m_lensOval = oval;
    }
    if (m_lens.size() != area.size())
        m_lens = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    // While the lens is painted, its transforms already count in pixels. A ratio left from the
    // previous paint would scale everything again.
    m_lens.setDevicePixelRatio(1);
    // The widget's coordinates onto the lens's pixels, and the overlay's onto the widget's.
    const QTransform widgetToLens = QTransform::fromScale(ratio, ratio) * QTransform::fromTranslate(-area.left(), -area.top());
    // Qt applies the left factor first. With the portal at (200, 100), overlay point (500, 300)
    // becomes (300, 200) in the widget, then (600, 400) at a ratio of 2, less the area's corner.
    const QTransform overlayToLens = QTransform::fromTranslate(-x(), -y()) * widgetToLens;
    // Everything behind the portal, magnified about the oval's centre as it stands on the overlay.
    const QPointF centre = place.map(box.center()) + QPointF(x(), y());
    const QSizeF scale = lensScale(m_ambient);
    // Moves the centre to the origin, scales and moves it back, so the centre stays put and a
    // point 100 units to its right lands at 108 when the scale is 1.08.
    QTransform magnify = QTransform::fromTranslate(-centre.x(), -centre.y());
    magnify *= QTransform::fromScale(scale.width(), scale.height());
    magnify *= QTransform::fromTranslate(centre.x(), centre.y());
    m_lens.fill(Qt::transparent);
    QPainter lens(&m_lens);
    const QRect whole = m_lens.rect();
    if (!m_backdrop.isNull()) {
        // The page's still, so the page itself never repaints for it.
        lens.save();
        lens.setRenderHint(QPainter::SmoothPixmapTransform);
        // Read from left to right: page pixels go to the overlay, are magnified there, then land
        // on the lens's pixels.
        lens.setWorldTransform(m_backdropToOverlay * magnify * overlayToLens);
        lens.drawImage(QPointF(0, 0), m_backdrop);
        lens.restore();
        lens.fillRect(whole, m_scrim);
    }
    if (m_paintBehind) {
        lens.save();
        lens.setRenderHint(QPainter::Antialiasing);
        lens.setRenderHint(QPainter::SmoothPixmapTransform);
        const QTransform behind = magnify * overlayToLens;
        lens.setWorldTransform(behind);
        // Mapping the lens's pixels back gives the part of the overlay that shows through it, so
        // beams, rays and fragments outside it can be skipped.
        m_paintBehind(lens, behind.inverted().mapRect(QRectF(whole)));
        lens.restore();
    }
    lens.fillRect(whole, withAlpha(accent, 0.05));
    // Multiplies what is there by the mask's alpha, which cuts out the oval with a smooth edge. It
    // has to follow all the fills above, since they cover the full rectangle.
    lens.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    lens.drawImage(0, 0, m_lensMask);
    lens.end();
    // Set back after the painter has ended, so the copy below comes out at the widget's size
    // rather than `ratio` times larger.
    m_lens.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(area.topLeft()) / ratio, m_lens);
}

void RickPortalChoice::setHovered(bool hovered)
{
    // Moves arrive continually, and this check limits hoverChanged to real changes. The overlay
    // answers that signal by asking for a selection.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    if (hovered)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
    Q_EMIT hoverChanged(hovered);
}

void RickPortalChoice::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    // The pointer enters through the transparent margin first, so entering the widget does not yet
    // mean hovering over the portal.
    setHovered(column().contains(event->position()));
}

void RickPortalChoice::mouseMoveEvent(QMouseEvent *event)
{
    QAbstractButton::mouseMoveEvent(event);
    setHovered(column().contains(event->position()));
}

void RickPortalChoice::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void RickPortalChoice::paintEvent(QPaintEvent *)
{
    if (m_oval.isEmpty() || m_opening <= 0)
        return;
    const RickMortyWorldData &data = rickMortyWorldData(m_world);
    const bool lit = isHighlighted();
    // An opening just above 0 gives 0.04 and a full one gives 1. An overshoot to 1.1 gives 1.096,
    // and being lit adds another 3.5 percent.
    const double scale = (0.96 * m_opening + 0.04) * (lit ? 1.035 : 1.0);
    const QRectF box(0, 0, m_oval.width(), m_oval.height());
    // The column scaled about its centre, the portal's box at its margin.
    QTransform placement;
    const QPointF center = column().center();
    // Each call acts before the ones above it: a point of the box is first moved in by the margin,
    // then scaled about the column's centre.
    placement.translate(center.x(), center.y());
    placement.scale(scale, scale);
    placement.translate(-center.x(), -center.y());
    placement.translate(kMargin, kMargin);
    const auto place = [&placement](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Combined with the transform the painter already has, not put in its place, because the
        // cached face hands in a painter of its own.
        p.setWorldTransform(placement, true);
    };
    QPainter painter(this);
    // The lens: the page behind bulges faintly inside the portal.
    paintLens(painter, placement, box, data.accent);
    // The preview, the ring's glow and outline, the icon and the texts change only with the portal's
    // scale: one copy while it stands open. Only the sparks, which cross none of them, turn over it.
    const quint64 key = qHashMulti(0, scale, lit, m_oval.width(), m_oval.height());
    m_face.draw(painter, this, key, [&](QPainter &p) {
        place(p);
        paintFace(p, box, lit);
    });
    // Set only now, because paintLens maps the oval through the placement itself and would
    // otherwise be placed twice.
    place(painter);
    paintRickPortalRingSparks(painter, box, m_ambient, data.accent);
    paintFocusRing(painter, this, box, std::min(box.width(), box.height()) / 2);
}

void RickPortalChoice::paintFace(QPainter &painter, const QRectF &box, bool lit) const
{
    const RickMortyWorldData &data = rickMortyWorldData(m_world);
    QPainterPath preview;
    const QRectF previewBox = box.adjusted(14, 14, -14, -14);
    preview.addEllipse(previewBox);
    painter.save();
    painter.setClipPath(preview);
    if (!m_preview.isNull()) {
        // Scaled until it covers the box and centred, with the excess clipped. A picture of 400 by
        // 300 in a box of 182 by 240.8 becomes about 321 by 240.8 and loses its sides.
        const QSizeF cover = QSizeF(m_preview.size()).scaled(previewBox.size(), Qt::KeepAspectRatioByExpanding);
        painter.setOpacity(0.84);
        painter.drawImage(QRectF(previewBox.center() - QPointF(cover.width() / 2, cover.height() / 2), cover), m_preview);
        painter.setOpacity(1);
    }
    painter.fillRect(previewBox, ExperienceKit::linearGradient(previewBox, {0, -1}, {0, 1},
                                                               {Qt::transparent, withAlpha(data.base, 0.18), withAlpha(Qt::black, 0.54)}));
    // Drops the oval clip. The ring's glow and the texts below lie outside it and would be cut
    // away.
    painter.restore();

    paintRickPortalRingBase(painter, box, data.accent, lit);
    paintIcon(painter, data.icon, QRectF(box.center() - QPointF(15, 15), QSizeF(30, 30)), withAlpha(Qt::white, 0.82));

    // The title and tagline end 54 units under the box, well within the 104 that the layout
    // reserves there.
    const QRectF titleBox(0, box.bottom() + 9, box.width(), 24);
    painter.setFont(weighted(font(), 16, QFont::Black));
    // Measured with the font just set on the painter. The widget's own font has another size and
    // weight and would cut the text at the wrong place.
    const QString title = QFontMetrics(painter.font()).elidedText(data.title, Qt::ElideRight, int(titleBox.width()));
    paintShadowedText(painter, titleBox, Qt::AlignCenter, title, lit ? data.accent : QColor(Qt::white));
    painter.setFont(weighted(font(), 11, QFont::DemiBold));
    const QRectF taglineBox(0, titleBox.bottom() + 3, box.width(), 18);
    painter.setPen(withAlpha(Qt::white, 0.72));
    painter.drawText(taglineBox, Qt::AlignCenter,
                     QFontMetrics(painter.font()).elidedText(data.tagline, Qt::ElideRight, int(taglineBox.width())));
}

// Both animations are read without a null check at every relayout and paint, so they must be real
// and outlive the overlay.
RickPortalSelectionOverlay::RickPortalSelectionOverlay(QVariantAnimation *firing, QVariantAnimation *ambient, QWidget *parent)
    : QWidget(parent), m_firing(firing), m_ambient(ambient)
{
    setObjectName(QStringLiteral("rick-morty-portal-overlay"));
    // Both portals stand left to right, whatever the reading direction.
    for (int i = 0; i < 2; ++i) {
        auto *portal = new RickPortalChoice(rickMortyWorldAt(i), this);
        m_portals[i] = portal;
        connect(portal, &RickPortalChoice::hoverChanged, this, [this, i](bool hovering) {
            // A hover merely reports the index and leaves m_selected alone. The highlight changes
            // when the owner calls setSelectedIndex.
            if (hovering && m_choosing && onSelect)
                onSelect(i);
        });
        connect(portal, &QAbstractButton::clicked, this, [this, portal] {
            if (m_choosing && onChoose)
                onChoose(portal->world());
        });
        // The lens calls this with its painter already set to overlay coordinates, so the same
        // code draws the scene outside and inside the portal.
        portal->setPaintBehind([this](QPainter &painter, const QRectF &visible) {
            const RickPortalLayout layout = rickPortalLayout(size(), firingValue());
            paintField(painter, layout, visible);
            paintFragments(painter, layout, visible);
        });
    }
    m_top = new TopLayer(this);
    m_cancel = new CancelButton(this);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (onCancel)
            onCancel();
    });
    for (QVariantAnimation *animation : {firing, ambient})
        connect(animation, &QVariantAnimation::valueChanged, this, &RickPortalSelectionOverlay::relayout);
    // Comes last because relayout uses the portals, the top layer and the cancel button without
    // checking them.
    relayout();
}

double RickPortalSelectionOverlay::firingValue() const
{
    return m_firing->currentValue().toDouble();
}

double RickPortalSelectionOverlay::ambientValue() const
{
    return m_ambient->currentValue().toDouble();
}

void RickPortalSelectionOverlay::setChoosing(bool choosing)
{
    if (choosing == m_choosing)
        return;
    m_choosing = choosing;
    relayout();
}

void RickPortalSelectionOverlay::setSelectedIndex(int index)
{
    if (index == m_selected)
        return;
    // Remembered even while choosing is off, but relayout highlights a portal only when it is on.
    // An index other than 0 or 1 highlights neither.
    m_selected = index;
    relayout();
}

void RickPortalSelectionOverlay::setBackdrop(const QImage &page, const QColor &ground)
{
    m_backdrop = page;
    m_ground = ground;
    // Drawn through a transform of its own: its pixel ratio must not scale it again.
    m_backdrop.setDevicePixelRatio(1);
    // A new page can come with the same size, lean and scrim, which paintGround would take for
    // unchanged. Dropping the picture forces it to draw.
    m_groundPicture = QImage();
    // The promise to cover every pixel holds only with a still, whose ground is copied without
    // alpha. Without one the scrim is translucent, and the widgets below have to be painted first.
    setAttribute(Qt::WA_OpaquePaintEvent, !m_backdrop.isNull());
    relayout();
}

QTransform RickPortalSelectionOverlay::pageToOverlay() const
{
    // The still fills the overlay as the leaning page beneath would draw it.
    if (m_backdrop.isNull())
        return {};
    // Scaling comes first because the lean is worked out for the overlay's size. A still of 2000
    // by 1200 on an overlay of 1000 by 600 is halved, then leaned.
    QTransform transform = QTransform::fromScale(qreal(width()) / m_backdrop.width(), qreal(height()) / m_backdrop.height());
    return transform * rickMortySurfaceTransform(size(), true, firingValue(), ambientValue());
}

void RickPortalSelectionOverlay::paintGround(QPainter &painter)
{
    const QColor scrim = scrimColor(firingValue());
    if (m_backdrop.isNull()) {
        painter.fillRect(rect(), scrim);
        return;
    }
    // The page rocks by a fraction of a pixel a frame: its leaning still is drawn again under the
    // scrim only once the lean has moved some pixel's corner by a fifth of a pixel, or the scrim's
    // alpha has changed; every other frame copies it.
    constexpr qreal kLeanStep = 0.2;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    const QTransform lean = pageToOverlay();
    // The scrim is compared in its 8 bit form. Its alpha moves by 0.18 in all, about 46 steps, so
    // many frames of the firing share one value.
    bool fresh = m_groundPicture.size() == pixels && m_groundPicture.devicePixelRatio() == ratio && m_groundScrim == scrim.rgba();
    if (fresh) {
        const QRectF page = QRectF(m_backdrop.rect());
        for (const QPointF corner : {page.topLeft(), page.topRight(), page.bottomLeft(), page.bottomRight()}) {
            // Measured against the lean of the kept picture, not that of the last frame. Tiny
            // moves therefore add up until they pass the limit, where comparing frame with frame
            // could let the picture drift away unnoticed.
            const QPointF moved = (lean.map(corner) - m_groundLean.map(corner)) * ratio;
            fresh = fresh && std::abs(moved.x()) <= kLeanStep && std::abs(moved.y()) <= kLeanStep;
        }
    }
    if (!fresh) {
        if (m_groundPicture.size() != pixels)
            m_groundPicture = QImage(pixels.expandedTo({1, 1}), QImage::Format_RGB32);
        m_groundPicture.setDevicePixelRatio(ratio);
        QPainter p(&m_groundPicture);
        // The leaning page may leave corners bare, and this format has no transparency, so the
        // ground colour fills them first.
        p.fillRect(rect(), m_ground);
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setTransform(lean);
        p.drawImage(QPointF(0, 0), m_backdrop);
        // Undoes the lean, so that the scrim covers the whole overlay and not just the page's
        // shape.
        p.restore();
        p.fillRect(rect(), scrim);
        m_groundLean = lean;
        m_groundScrim = scrim.rgba();
    }
    painter.drawImage(QPoint(0, 0), m_groundPicture);
}

void RickPortalSelectionOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The top layer draws in its own coordinates, which match the overlay's as long as both have
    // the same rectangle.
    m_top->setGeometry(rect());
    // At the start of the page's reading, the right: at the left it stood on the first letters of the
    // hero title (laid out left to right there), dimmed but still read.
    m_cancel->move(width() - kCancelInset - m_cancel->width(), int(kTopBar + 12));
    relayout();
}

void RickPortalSelectionOverlay::mousePressEvent(QMouseEvent *event)
{
    // The scrim: the page below gets no press while the portals are up.
    event->accept();
}

void RickPortalSelectionOverlay::relayout()
{
    const double f = firingValue();
    const RickPortalLayout layout = rickPortalLayout(size(), f);
    const QTransform lean = pageToOverlay();
    for (int i = 0; i < 2; ++i) {
        RickPortalChoice *portal = m_portals[i];
        // The portal and its text strip: for an overlay 1000 wide, the left column begins at 235
        // and is 210 wide. kMargin is then added outside, where RickPortalChoice::column expects
        // it.
        const QRect column = QRectF(layout.centers[i].x() - layout.width / 2, layout.top, layout.width, 104 + layout.height).toRect();
        const int m = RickPortalChoice::kMargin;
        portal->setGeometry(column.adjusted(-m, -m, m, m));
        portal->setBackdrop(m_backdrop, lean, scrimColor(f));
        portal->setFrame({layout.width, layout.height}, layout.openings[i], ambientValue(), m_choosing && i == m_selected,
                         m_choosing);
    }
    // Once both stand open, before the choosing highlights one: its brighter glow is blurred now,
    // not in the frame the choice begins.
    if (!m_glowsPrepared && f >= 0.7) {
        m_glowsPrepared = true;
        // Called for its side effect. The size, accent and highlight match what paintFace will ask
        // for, so the glow is then found ready.
        for (int i = 0; i < 2; ++i)
            ringGlow(QRectF(0, 0, layout.width, layout.height), rickMortyWorldData(rickMortyWorldAt(i)).accent, true);
    }
    // The order matters: the gun and heading go above the portals, then the cancel button above
    // them, where nothing covers it.
    m_top->raise();
    m_cancel->raise();
    m_top->update();
    update();
}

void RickPortalSelectionOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The ground goes first because it covers the whole widget. The portals are children and paint
    // after this, over the beams and fragments.
    paintGround(painter);
    painter.setRenderHint(QPainter::Antialiasing);
    const RickPortalLayout layout = rickPortalLayout(size(), firingValue());
    paintField(painter, layout, rect());
    paintFragments(painter, layout, rect());
}

void RickPortalSelectionOverlay::paintField(QPainter &painter, const RickPortalLayout &layout, const QRectF &visible) const
{
    const double f = firingValue();
    const double a = ambientValue();
    const qreal w = width(), h = height();
    for (int i = 0; i < 2; ++i) {
        const QPointF c = layout.centers[i];
        // A triangle that peaks at the shot and reaches 0 at 0.075 on either side. At 0.19 the
        // first beam has 1 - 0.03 / 0.075 = 0.6. The beams span 0.085 to 0.235 and 0.355 to 0.505,
        // so they never show together.
        const double b = std::clamp(1 - std::abs(f - kShotTimes[i]) / 0.075, 0.0, 1.0);
        if (b > 0.001) {
            QPainterPath beam(QPointF(0.19 * w, 0.76 * h));
            // The curve starts near the gun and bends through a point halfway across, 42 units
            // below the first portal's centre or 14 below the second's. For 1000 by 700 the first
            // runs from (190, 532) by (265, 374) to (340, 332).
            beam.quadTo(QPointF((0.19 * w + c.x()) / 2, c.y() + 42 - 28 * i), c);
            // With the glow's reach beyond the curve.
            if (visible.intersects(beam.controlPointRect().adjusted(-48, -48, 48, 48))) {
                paintBeamGlow(painter, i, beam, b);
                QPen core(withAlpha(Qt::white, 0.92 * b), 2.3);
                core.setCapStyle(Qt::RoundCap);
                painter.strokePath(beam, core);
            }
        }
        const double q = interval(f, kShotTimes[i], kShotTimes[i] + 0.2);
        // The rays' outer end plus a little for their stroke: 174.2 for a portal 210 wide. A lens
        // that does not touch this square skips them.
        const qreal reach = 0.82 * layout.width + 2;
        if (q > 0.001 && visible.intersects(QRectF(c - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)))) {
            // The rays of one width apart from each other: stroked together.
            QLineF rays[2][4];
            for (int k = 0; k < 8; ++k) {
                const double angle = k * kPi / 4 + 2 * kPi * a;
                const QPointF dir(std::cos(angle), std::sin(angle));
                // For a portal 210 wide, a ray runs from about 172 to 109 units from the centre. k
                // % 2 picks the width and k / 2 the place among its four.
                rays[k % 2][k / 2] = QLineF(c + dir * 0.82 * layout.width, c + dir * 0.52 * layout.width);
            }
            for (int odd = 0; odd < 2; ++odd) {
                painter.setPen(QPen(withAlpha(RickMortyColors::portalLime, 0.14 * q), odd ? 1.8 : 0.8));
                painter.drawLines(rays[odd], 4);
            }
        }
    }
}

void RickPortalSelectionOverlay::paintBeamGlow(QPainter &painter, int index, const QPainterPath &beam, double strength) const
{
    // The overlay and both lenses draw the same glow in a frame: blurred once, then copied.
    BeamGlow &glow = m_beamGlows[index];
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The beam's path is not compared, because the overlay's size and the index settle it. Exact
    // comparison of the strength works as all drawings of one frame derive it from the same firing
    // value.
    if (glow.strength != strength || glow.ratio != ratio || glow.overlay != size()) {
        const qreal width = 11 * strength;
        QPainterPathStroker stroker;
        stroker.setWidth(width);
        stroker.setCapStyle(Qt::RoundCap);
        // Beyond the stroke by the blur's reach of three sigmas.
        const QRect area = stroker.createStroke(beam).boundingRect().adjusted(-40, -40, 40, 40).toAlignedRect();
        // The strength changes on every frame of a shot. A blur this wide is as smooth at a quarter of
        // the pixels, which then blur a sixteenth as many and are scaled up to the screen's.
        const qreal glowRatio = ratio / 4;
        glow.image = QImage((QSizeF(area.size()) * glowRatio).toSize().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
        glow.image.setDevicePixelRatio(glowRatio);
        glow.image.fill(Qt::transparent);
        QPainter p(&glow.image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-area.topLeft());
        paintStrokeGlow(p, beam, width, withAlpha(RickMortyColors::portalLime, 0.2 * strength), 12);
        p.end();
        glow.origin = area.topLeft();
        glow.strength = strength;
        glow.ratio = ratio;
        glow.overlay = size();
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The size comes from the picture's whole pixels, so the glow keeps its scale. An area 501
    // wide at a quarter of the pixels rounds to 125 and is laid over 500 units.
    painter.drawImage(QRectF(glow.origin, QSizeF(glow.image.size()) / glow.image.devicePixelRatio()), glow.image);
    painter.restore();
}

void RickPortalSelectionOverlay::paintFragments(QPainter &painter, const RickPortalLayout &layout, const QRectF &visible) const
{
    const double a = ambientValue();
    const qreal p = layout.width;
    for (int i = 0; i < 2; ++i) {
        const double opening = layout.openings[i];
        if (opening <= 0)
            continue;
        const QPointF c = layout.centers[i];
        for (int j = 0; j < 6; ++j) {
            // Spreads the twelve fragments over 41 slots with no slot used twice. It sets both the
            // direction a fragment comes from and how far along it starts.
            const double e = (11.0 * i + 7.0 * j) / 41.0;
            const double theta = 2 * kPi * e + 0.72 * i;
            const int g = j % 3;
            // Keeps the fraction, so a fragment that reaches the portal begins again outside. The
            // factor differs with `j`, so the six do not move in step. The cubic curve then makes
            // a fragment start slowly and rush in: 0.6 of the way becomes 0.216.
            double travel = (1.2 + 0.08 * j) * a + e;
            travel -= std::floor(travel);
            travel = ExperienceKit::curveAt(Curve::EaseInCubic, travel);
            const QPointF start = c + QPointF(std::cos(theta), std::sin(theta)) * (1.02 + 0.34 * g) * p;
            // Travel is scaled by the opening, so a half open portal draws its fragments no more
            // than half the way in. With a width of 210 they start 214, 286 or 357 units out.
            const QPointF at = start + (c - start) * travel * opening;
            const QSizeF size(12 + 7 * g, 7 + 5 * (j % 2));
            // Turned any way, it stays within its half diagonal of 16 and its outline.
            if (!visible.intersects(QRectF(at - QPointF(17, 17), QSizeF(34, 34))))
                continue;
            painter.save();
            // With the portal open, opacity falls from 0.72 at the start to 0.2 at the centre. The
            // clamp catches the opening's overshoot.
            painter.setOpacity(std::clamp(opening * (1 - 0.72 * travel * opening) * 0.72, 0.0, 1.0));
            painter.translate(at);
            // A fragment turns by up to 324 degrees on its way in, starting from its own
            // direction.
            painter.rotate(degrees(theta + 1.8 * kPi * travel * opening));
            painter.setBrush(withAlpha(RickMortyColors::portalLime, 0.1));
            painter.setPen(QPen(withAlpha(RickMortyColors::portalLimeLight, 0.46), 0.7));
            painter.drawRoundedRect(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), 3, 3);
            painter.restore();
        }
    }
}
