/*
 * Paints the hatching of the egg as a pure function of one animation value. DragonHatchValues::at
 * turns that value into the strength of each effect, and the overlay paints them from back to
 * front: chamber, flash, glow and egg, embers, title. The egg is one picture, drawn whole at first
 * and then once per fragment through a moving clip. Since nothing is carried from frame to frame,
 * frames may be skipped or repeated without harm. The ember painter also works apart from the
 * overlay, from just a progress and a size.
 */
#include "features/special_experience/house_of_the_dragon/house_dragon_hatching.h"

#include "core/theme.h"
#include "features/special_experience/experience_assets.h"
#include "features/special_experience/experience_kit.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

using ExperienceKit::Curve;
using ExperienceKit::curveAt;
using namespace DragonColors;

namespace {

constexpr double kPi = std::numbers::pi;
const QString kEggPicture = QStringLiteral(":/assets/house_of_the_dragon/dragon-egg.png");

// Fits the image inside the box without distortion and centres it: a 200 x 400 image in a 100 x
// 100 box becomes 50 x 100, starting at x = 25.
QRectF containedIn(QSizeF image, const QRectF &box)
{
    const QSizeF fitted = image.scaled(box.size(), Qt::KeepAspectRatio);
    return {box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted};
}

// Blends each channel in a straight line, from a at t = 0 to b at t = 1. It does not clamp t, so
// callers keep it within that range.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

} // namespace

QColor DragonColors::withAlpha(QColor color, double alpha)
{
    // Replaces the colour's own alpha rather than multiplying it. The clamp keeps an overshooting
    // value within what QColor accepts.
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

double dragonInterval(double t, double a, double b)
{
    return ExperienceKit::interval(t, a, b);
}

const QList<EggFragmentSpec> &eggFragmentSpecs()
{
    // Points are fractions of the egg's box. The six outlines tile it without gap or overlap
    // because neighbours repeat the same corners: {0.46, 0.55} belongs to four of them. Move a
    // corner in every outline that uses it, or a slit shows as soon as the egg breaks.
    static const QList<EggFragmentSpec> specs = {
        {{{0, 0}, {1, 0}, {1, 0.25}, {0.68, 0.32}, {0.5, 0.27}, {0.28, 0.33}, {0, 0.25}}, {0, -0.72}, {0.02, -0.42}, 0.1},
        {{{0, 0.25}, {0.28, 0.33}, {0.5, 0.27}, {0.46, 0.55}, {0.22, 0.62}, {0, 0.54}}, {-0.55, -0.12}, {-0.42, -0.1}, -0.25},
        {{{1, 0.25}, {0.68, 0.32}, {0.5, 0.27}, {0.46, 0.55}, {0.74, 0.62}, {1, 0.52}}, {0.54, -0.1}, {0.44, -0.08}, 0.28},
        {{{0, 0.54}, {0.22, 0.62}, {0.46, 0.55}, {0.53, 0.82}, {0.3, 1}, {0, 1}}, {-0.48, 0.48}, {-0.38, 0.3}, -0.31},
        {{{1, 0.52}, {0.74, 0.62}, {0.46, 0.55}, {0.53, 0.82}, {0.72, 1}, {1, 1}}, {0.48, 0.48}, {0.4, 0.32}, 0.33},
        {{{0.3, 1}, {0.53, 0.82}, {0.72, 1}}, {0.04, 0.84}, {0.04, 0.48}, -0.12},
    };
    return specs;
}

QPainterPath eggFragmentPath(const QList<QPointF> &points, QSizeF size)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first().x() * size.width(), points.first().y() * size.height());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points[i].x() * size.width(), points[i].y() * size.height());
    // The lists do not repeat their first point, so the last edge is added here.
    path.closeSubpath();
    return path;
}

QTransform eggFragmentTransform(const EggFragmentSpec &spec, QSizeF size, double p)
{
    // Maps -1..1 to the box: -1 is the left or top edge, 0 the middle, 1 the right or bottom edge.
    const QPointF pivot((1 + spec.pivot.x()) / 2 * size.width(), (1 + spec.pivot.y()) / 2 * size.height());
    // At p = 0 the whole transform is the identity, so the pieces start exactly in place. At p = 1
    // a piece has its full drift and turn and is 0.965 of its size. A drift of 0.4 in a box 100
    // wide gives 20 px at p = 0.5.
    const double scale = 1 - 0.035 * p;
    QTransform transform;
    // Applied to a point from the right: scaled and turned about the pivot, then shifted.
    transform.translate(spec.drift.x() * size.width() * p, spec.drift.y() * size.height() * p);
    transform.translate(pivot.x(), pivot.y());
    transform.rotateRadians(spec.turn * p);
    transform.scale(scale, scale);
    transform.translate(-pivot.x(), -pivot.y());
    return transform;
}

void paintBreakingDragonEgg(QPainter &painter, const QRectF &box, double progress, const QImage &egg)
{
    if (egg.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    const QRectF local(QPointF(0, 0), box.size());
    const QRectF picture = containedIn(egg.size(), local);
    // Until the break the picture is drawn in one go, so no antialiased clip edges show as seams
    // on the intact shell.
    if (!eggIsBroken(progress)) {
        painter.drawImage(picture, egg);
        painter.restore();
        return;
    }
    for (const EggFragmentSpec &spec : eggFragmentSpecs()) {
        painter.save();
        // Combined with the current transform, which keeps the box's offset and whatever the
        // caller has set, such as the tremble.
        painter.setTransform(eggFragmentTransform(spec, box.size(), progress), true);
        // Set after the transform, so the clip travels with its piece of the picture. The restore
        // at the end of each round drops both before the next piece.
        painter.setClipPath(eggFragmentPath(spec.points, box.size()), Qt::IntersectClip);
        painter.drawImage(picture, egg);
        painter.restore();
    }
    painter.restore();
}

QList<DragonEmberPainter::Ember> DragonEmberPainter::embers(QSizeF size) const
{
    // The fixed seed gives the same embers on every call; only progress moves them. The order of
    // the draws is part of the look: adding or swapping one changes all the values after it.
    ExperienceKit::SeededRandom random(kSeed);
    const double w = size.width(), h = size.height();
    QList<Ember> out;
    out.reserve(kEmbers);
    for (int i = 0; i < kEmbers; ++i) {
        const double speed = 0.45 + 0.8 * random.nextDouble();
        const double x = random.nextDouble() * w;
        const double phase = random.nextDouble();
        // Keeps the fraction of the climb: speed 0.85, phase 0.6 and progress 0.5 give 1.025, so
        // 0.025 of a new climb. fmod keeps the sign, hence the correction for a negative progress.
        double rise = std::fmod(speed * progress + phase, 1.0);
        if (rise < 0)
            rise += 1;
        const QColor base = i % 2 ? crimson : gold;
        const QColor color = withAlpha(base, 0.12 + 0.25 * random.nextDouble());
        const double radius = 0.8 + 1.8 * random.nextDouble();
        // An ember climbs from 30 px below the area to 30 px above it, for a height of 600 from y
        // = 630 to -30. With radii under 2.6 it is out of sight when it wraps.
        out.push_back({{x, h + 30 - rise * (h + 60)}, radius, color});
    }
    return out;
}

void DragonEmberPainter::paint(QPainter &painter, QSizeF size) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const Ember &ember : embers(size)) {
        painter.setBrush(ember.color);
        painter.drawEllipse(ember.center, ember.radius, ember.radius);
    }
    painter.restore();
}

DragonHatchValues DragonHatchValues::at(double t)
{
    DragonHatchValues v{};
    // This curve overshoots, so the egg swells a little past its final size before it settles.
    v.grow = curveAt(Curve::EaseOutBack, dragonInterval(t, 0, 0.32));
    v.shake = curveAt(Curve::EaseInCubic, dragonInterval(t, 0.14, 0.42));
    // Breaking starts at 0.42, just where the shake's window ends, and is over at 0.76, before the
    // egg starts to fade at 0.78. Keep these bounds in step when retiming.
    v.breakProgress = curveAt(Curve::EaseInOutCubic, dragonInterval(t, 0.42, 0.76));
    v.ignite = curveAt(Curve::EaseOutCubic, dragonInterval(t, 0.34, 0.56));
    // Rises with the ignition until 0.56, holds, and then fades from 0.62 to 0.9.
    v.flash = v.ignite * (1 - curveAt(Curve::EaseInCubic, dragonInterval(t, 0.62, 0.9)));
    v.eggFade = curveAt(Curve::EaseInCubic, dragonInterval(t, 0.78, 0.96));
    v.embers = curveAt(Curve::EaseIn, dragonInterval(t, 0.42, 0.66)) * (1 - dragonInterval(t, 0.9, 1));
    v.title = curveAt(Curve::EaseOutCubic, dragonInterval(t, 0.48, 0.68))
        * (1 - curveAt(Curve::EaseInCubic, dragonInterval(t, 0.88, 1)));
    v.chamberWarmth = curveAt(Curve::EaseOutCubic, dragonInterval(t, 0.38, 0.86));
    // The tremble stops the moment the shell starts to break.
    v.dx = v.breakProgress == 0 ? 7 * v.shake * std::sin(76 * kPi * t) : 0;
    // A slow bob of 2 px around a point 42 px above the centre, so dy stays between -44 and -40.
    v.dy = 2 * std::sin(32 * t) - 42;
    return v;
}

DragonHatchingOverlay::DragonHatchingOverlay(QVariantAnimation *hatch, QWidget *parent)
    : QWidget(parent), m_hatch(hatch), m_egg(ExperienceAssets::picture(kEggPicture))
{
    setObjectName(QStringLiteral("house-dragon-hatching"));
    // Holds because paintEvent first fills the whole widget with a blend of two opaque colours.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(hatch, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

DragonHatchValues DragonHatchingOverlay::values() const
{
    return DragonHatchValues::at(m_hatch->currentValue().toDouble());
}

QRectF DragonHatchingOverlay::eggBox() const
{
    const DragonHatchValues v = values();
    const double S = std::min(width(), height());
    // The width grows from 0.12 to 0.45 of the shorter side, for 800 px from 96 to 360. The
    // tremble, the bob and the ignition scale are not included; paintEvent adds them.
    const double w = S * (0.12 + 0.33 * v.grow);
    const QPointF c = QRectF(rect()).center();
    return {c.x() - w / 2, c.y() - w * 1.2 / 2, w, w * 1.2};
}

void DragonHatchingOverlay::paintEvent(QPaintEvent *)
{
    const double t = m_hatch->currentValue().toDouble();
    const DragonHatchValues v = values();
    const QRectF box = rect();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(box, mix(QColor::fromRgba(0xFF050303), QColor::fromRgba(0xFF260B0D), v.chamberWarmth));

    if (v.flash > 0) {
        p.save();
        p.setOpacity(v.flash);
        const QPointF c = box.center();
        // The flash grows about the centre from 0.4 to 1.95 times its size; the two translations
        // keep the centre fixed.
        const double scale = 0.4 + 1.55 * v.ignite;
        p.translate(c);
        p.scale(scale, scale);
        p.translate(-c);
        p.fillRect(box, ExperienceKit::radialGradient(box, {0, 0}, 0.78,
                                                      {QColor::fromRgba(0xFFFFF1CA), QColor::fromRgba(0xFFFF9A35),
                                                       QColor::fromRgba(0xB3A93439), Qt::transparent},
                                                      {0, 0.18, 0.52, 1}));
        p.restore();
    }

    if (v.eggFade < 1) {
        const QRectF egg = eggBox();
        p.save();
        p.setOpacity(1 - v.eggFade);
        const QPointF c = egg.center();
        p.translate(v.dx, v.dy);
        p.translate(c);
        const double scale = 1 + 0.06 * v.ignite;
        p.scale(scale, scale);
        p.translate(-c);
        if (v.ignite > 0) {
            // The egg's glow: a shadow of its circle, grown by the spread and softened by the blur.
            const double radius = egg.width() / 2 + 24 * v.ignite;
            // With an egg 360 wide and full ignition the radius is 204 and the blur 80. The colour
            // holds up to (204 - 40) / 284, about 0.58 of the gradient, and is gone at 284 px. For
            // a very small egg that stop would be negative, so it is held at 0.
            const double blur = 80 * v.ignite;
            QRadialGradient glow(c, radius + blur);
            const QColor core = withAlpha(QColor::fromRgba(0xFFFF7A1A), 0.78 * v.ignite);
            glow.setColorAt(0, core);
            glow.setColorAt(std::max(0.0, (radius - blur / 2) / (radius + blur)), core);
            glow.setColorAt(1, withAlpha(core, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(c, radius + blur, radius + blur);
        }
        paintBreakingDragonEgg(p, egg, v.breakProgress, m_egg);
        p.restore();
    }

    if (v.embers > 0) {
        p.save();
        p.setOpacity(v.embers);
        // The embers move by the raw time; their eased value sets only the opacity.
        DragonEmberPainter{t}.paint(p, box.size());
        p.restore();
    }

    if (v.title > 0) {
        p.save();
        p.setOpacity(v.title);
        QFont font = Theme::font(Theme::TextStyle::BodyMedium, QFont::Black);
        font.setPixelSize(14);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 4.2);
        p.setFont(font);
        // Keeps the Latin words in order whatever direction the widget has.
        p.setLayoutDirection(Qt::LeftToRight);
        // A band 24 px high, centred at 0.79 of the height: 620 to 644 on a page 800 high.
        const QRectF line(0, box.top() + box.height() * 0.79 - 12, box.width(), 24);
        p.setPen(withAlpha(Qt::black, 0.6));
        p.drawText(line.translated(0, 2), Qt::AlignCenter, QStringLiteral("FIRE & BLOOD"));
        p.setPen(gold);
        p.drawText(line, Qt::AlignCenter, QStringLiteral("FIRE & BLOOD"));
        p.restore();
    }
}

// The page cannot be touched during the hatch.
void DragonHatchingOverlay::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void DragonHatchingOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

// Accepting the event stops it from going on to the parent, so the page does not scroll under the
// egg.
void DragonHatchingOverlay::wheelEvent(QWheelEvent *event)
{
    event->accept();
}
