#include "features/special_experience/rick_and_morty/rick_morty_cable.h"

#include "features/special_experience/experience_animation.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/rick_and_morty/rick_morty_artifacts.h"
#include "platform/reduced_motion.h"
#include "shared/backdrop_blur.h"

#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kSegments = CableSim::kPoints - 1;
const QColor kBlue = QColor::fromRgba(0xFF57CFFF);
const QColor kPale = QColor::fromRgba(0xFFB8F6FF);
const QColor kCasing = QColor::fromRgba(0xFF07141C);
// The glow's reach beyond the rope: half its stroke and three sigmas of its blur.
constexpr qreal kGlowReach = 9 + 3 * 12;
// Less than this of a rope point's shift shows nothing worth a repaint.
constexpr qreal kRestingShift = 0.05;

QColor alpha(QColor color, double a)
{
    color.setAlphaF(a);
    return color;
}

qreal length(QPointF v)
{
    return std::hypot(v.x(), v.y());
}

QList<QPointF> sagging(QSizeF size, QPointF tip, qreal sag)
{
    const QPointF anchor = CableSim::anchorFor(size);
    QList<QPointF> points;
    points.reserve(CableSim::kPoints);
    for (int i = 0; i < CableSim::kPoints; ++i) {
        const double t = double(i) / kSegments;
        points << anchor + (tip - anchor) * t + QPointF(0, sag * std::sin(kPi * i / kSegments));
    }
    return points;
}

QPainterPath smoothPath(const QList<QPointF> &points)
{
    QPainterPath path(points.first());
    for (qsizetype i = 1; i + 1 < points.size(); ++i)
        path.quadTo(points[i], (points[i] + points[i + 1]) / 2);
    path.lineTo(points.last());
    return path;
}

} // namespace

void blurMonochrome(QImage &image, qreal sigma, QColor color)
{
    // Four bands of rows go into the four channels of a picture a quarter as tall, each band with
    // the rows around it that the blur reaches (three boxes reach less than three sigmas and three
    // pixels), and come back as the colour at the blurred alpha.
    constexpr int kLanes = 4;
    const int w = image.width(), h = image.height();
    if (w <= 0 || h <= 0)
        return;
    const int band = (h + kLanes - 1) / kLanes;
    const int margin = int(std::ceil(3 * sigma)) + 3;
    QImage packed(w, band + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < packed.height(); ++y) {
        const QRgb *rows[kLanes];
        for (int lane = 0; lane < kLanes; ++lane)
            rows[lane] = reinterpret_cast<const QRgb *>(image.constScanLine(std::clamp(lane * band + y - margin, 0, h - 1)));
        auto *out = reinterpret_cast<QRgb *>(packed.scanLine(y));
        for (int x = 0; x < w; ++x)
            out[x] = QRgb(qAlpha(rows[0][x])) << 24 | qAlpha(rows[1][x]) << 16 | qAlpha(rows[2][x]) << 8 | qAlpha(rows[3][x]);
    }
    blurImage(packed, sigma);
    QRgb shades[256];
    for (int a = 0; a < 256; ++a)
        shades[a] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), a));
    for (int y = 0; y < h; ++y) {
        const int lane = y / band;
        const int shift = 24 - 8 * lane;
        const auto *in = reinterpret_cast<const QRgb *>(packed.constScanLine(y - lane * band + margin));
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            out[x] = shades[(in[x] >> shift) & 0xFF];
    }
}

namespace {

// The 18 px stroke blurred by sigma 12, drawn at a quarter of its size, where the blur is three
// pixels wide and costs next to nothing, then laid on stretched: a picture that blurred loses
// nothing at a quarter of its pixels. Wide translucent strokes at full size cost milliseconds.
void paintGlow(QPainter &painter, const QPainterPath &path)
{
    constexpr qreal kWidth = 18;
    constexpr qreal kSigma = 12;
    constexpr qreal kScale = 0.25;
    const QRectF area = path.controlPointRect().adjusted(-kGlowReach, -kGlowReach, kGlowReach, kGlowReach);
    const qreal scale = kScale * (painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    QImage glow((area.size() * scale).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    glow.fill(Qt::transparent);
    {
        QPainter p(&glow);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(-area.topLeft());
        p.strokePath(path, QPen(alpha(kBlue, 0.28), kWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    blurMonochrome(glow, kSigma * scale, kBlue);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretched band by band over only what each band's glow reaches: most of the rope's box is
    // empty, and the stretch costs by the pixel it covers.
    const QTransform up = QTransform::fromScale(1 / scale, 1 / scale) * QTransform::fromTranslate(area.left(), area.top());
    constexpr int kBand = 6;
    const int w = glow.width();
    for (int top = 0; top < glow.height(); top += kBand) {
        const int bottom = std::min(glow.height(), top + kBand);
        int left = w, right = -1;
        for (int y = top; y < bottom; ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(glow.constScanLine(y));
            for (int x = 0; x < left; ++x) {
                if (qAlpha(row[x])) {
                    left = x;
                    break;
                }
            }
            for (int x = w - 1; x > right; --x) {
                if (qAlpha(row[x])) {
                    right = x;
                    break;
                }
            }
        }
        if (right < left)
            continue;
        const QRectF source(QPointF(std::max(0, left - 1), top), QPointF(std::min(w, right + 2), bottom));
        painter.drawImage(up.mapRect(source), glow, source);
    }
    painter.restore();
}

// The core's gradient runs across the canvas, so along one piece of the rope it hardly changes: each
// piece takes the colour at its middle, which strokes far faster than a gradient pen.
void paintCore(QPainter &painter, const QList<QPointF> &points, QSizeF canvas)
{
    const QGradientStops stops{{0, QColor::fromRgba(0xFF194B5F)}, {0.5, kBlue}, {1, kPale}};
    const auto colorAt = [&stops, &canvas](qreal x) {
        const qreal t = canvas.width() > 0 ? std::clamp(x / canvas.width(), 0.0, 1.0) : 0.0;
        const int k = t < 0.5 ? 0 : 1;
        const qreal f = (t - stops[k].first) / (stops[k + 1].first - stops[k].first);
        const QColor a = stops[k].second, b = stops[k + 1].second;
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * f, a.greenF() + (b.greenF() - a.greenF()) * f,
                                a.blueF() + (b.blueF() - a.blueF()) * f);
    };
    // The same curve as the whole path, cut at the midpoints between the points.
    QPointF from = points.first();
    for (qsizetype i = 1; i < points.size(); ++i) {
        QPainterPath piece(from);
        const QPointF to = i + 1 < points.size() ? (points[i] + points[i + 1]) / 2 : points[i];
        if (i + 1 < points.size())
            piece.quadTo(points[i], to);
        else
            piece.lineTo(to);
        painter.strokePath(piece, QPen(colorAt((from.x() + to.x()) / 2), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        from = to;
    }
}

// A small picture drawn once per pixel ratio and then only copied: the socket and the plug's halo are
// the same on every frame, and each antialiased fill of them costs more than the copy. `kept` is
// shared by the rope's painters on the worker and on this thread.
QImage sprite(QImage &kept, QSizeF size, qreal ratio, const std::function<void(QPainter &)> &paint)
{
    static QMutex lock;
    const QMutexLocker locked(&lock);
    if (!kept.isNull() && kept.devicePixelRatio() == ratio)
        return kept;
    QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    p.end();
    kept = image;
    return image;
}

qreal ratioOf(const QPainter &painter)
{
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

void paintTerminal(QPainter &painter, QPointF at)
{
    static constexpr QSizeF kSize(56, 46);
    static QImage socket;
    const QImage shown = sprite(socket, kSize, ratioOf(painter), [](QPainter &p) {
        const QPointF c(kSize.width() / 2, kSize.height() / 2);
        p.setPen(QPen(alpha(kBlue, 0.78), 2));
        p.setBrush(kCasing);
        p.drawRoundedRect(QRectF(c - QPointF(26, 21), QSizeF(52, 42)), 12, 12);
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(kBlue, 0.72));
        p.drawEllipse(c, 8, 8);
        p.setBrush(Qt::white);
        p.drawEllipse(c, 3, 3);
    });
    painter.drawImage(at - QPointF(kSize.width() / 2, kSize.height() / 2), shown);
}

void paintCursorPlug(QPainter &painter, QPointF before, QPointF at)
{
    // The halo is round, so it needs no turning.
    static QImage halo;
    const QImage shown = sprite(halo, QSizeF(82, 82), ratioOf(painter), [](QPainter &p) {
        QRadialGradient fall(QPointF(41, 41), 17 + 24);
        // A disc of radius 17 blurred by sigma 8: full inside, fading over about three sigmas.
        fall.setStops({{0, alpha(kBlue, 0.3)}, {17.0 / 41 * 0.7, alpha(kBlue, 0.27)}, {17.0 / 41, alpha(kBlue, 0.15)}, {1, Qt::transparent}});
        p.setPen(Qt::NoPen);
        p.setBrush(fall);
        p.drawEllipse(QPointF(41, 41), 41, 41);
    });
    painter.drawImage(at - QPointF(41, 41), shown);
    painter.save();
    painter.translate(at);
    const QPointF direction = at - before;
    painter.rotate(std::atan2(direction.y(), direction.x()) * 180 / kPi);
    painter.setPen(QPen(kPale, 2));
    painter.setBrush(QColor::fromRgba(0xFF08161D));
    painter.drawRoundedRect(QRectF(QPointF(-22, -10), QPointF(3, 10)), 7, 7);
    painter.setPen(QPen(QColor::fromRgba(0xFFE6FCFF), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(2, -5), QPointF(13, -5));
    painter.drawLine(QPointF(2, 5), QPointF(13, 5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(), 3, 3);
    painter.restore();
}

} // namespace

QPointF CableSim::anchorFor(QSizeF size)
{
    return {size.width() - 26, size.height() - 30};
}

QPointF CableSim::fallbackTip(QSizeF size)
{
    return {0.58 * size.width(), 0.42 * size.height()};
}

qreal CableSim::ropeLength(QPointF anchor, QPointF tip)
{
    return std::max(1.08 * length(tip - anchor), 270.0);
}

QList<QPointF> CableSim::staticCable(QSizeF size, QPointF tip)
{
    return sagging(size, tip, 42);
}

void CableSim::clear()
{
    m_points.clear();
    m_previous.clear();
}

void CableSim::initialize(QSizeF size, QPointF tip)
{
    m_points = sagging(size, tip, 46);
    m_previous = m_points;
}

void CableSim::pin(QPointF anchor, QPointF tip)
{
    m_points.first() = anchor;
    m_points.last() = tip;
}

void CableSim::step(QSizeF size, QPointF tip)
{
    const QPointF anchor = anchorFor(size);
    if (!isInitialized())
        initialize(size, tip);
    pin(anchor, tip);
    for (int i = 1; i < kSegments; ++i) {
        const QPointF p = m_points[i];
        m_points[i] = p + (p - m_previous[i]) * kDamping + QPointF(0, kGravity);
        m_previous[i] = p;
    }
    const qreal rest = ropeLength(anchor, tip) / kSegments;
    for (int pass = 0; pass < kPasses; ++pass) {
        pin(anchor, tip);
        for (int j = 0; j < kSegments; ++j) {
            const QPointF delta = m_points[j + 1] - m_points[j];
            const qreal d = std::max(length(delta), 0.001);
            const QPointF c = delta * ((d - rest) / d);
            if (j == 0) {
                m_points[1] -= c;
            } else if (j == kSegments - 1) {
                m_points[j] += c;
            } else {
                m_points[j] += c / 2;
                m_points[j + 1] -= c / 2;
            }
        }
    }
    pin(anchor, tip);
}

void CableSim::moveTip(QPointF tip)
{
    if (!m_points.isEmpty())
        m_points.last() = tip;
}

QRectF microverseCableBounds(const QList<QPointF> &points)
{
    if (points.size() < 2)
        return {};
    qreal left = points.first().x(), right = left, top = points.first().y(), bottom = top;
    for (const QPointF &p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    // The socket (26 by 21 about its point), the plug's halo (41) and the glow.
    const qreal reach = kGlowReach;
    return QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-reach, -reach, reach, reach);
}

void paintMicroverseCable(QPainter &painter, const QList<QPointF> &points, QSizeF canvas)
{
    if (points.size() < 2)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = smoothPath(points);
    paintGlow(painter, path);
    painter.strokePath(path, QPen(kCasing, 11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    paintCore(painter, points, canvas);
    // A one-pixel pen takes the raster engine's fast stroker; as much light per length as 1.2 px.
    painter.strokePath(path, QPen(alpha(Qt::white, 0.48 * 1.2), 1, Qt::SolidLine, Qt::RoundCap));
    paintTerminal(painter, points.first());
    paintCursorPlug(painter, points[points.size() - 2], points.last());
    painter.restore();
}

MicroversePicture microverseCablePicture(const QList<QPointF> &points, QSizeF canvas, qreal ratio)
{
    const QRect bounds = microverseCableBounds(points).intersected(QRectF(QPointF(), canvas)).toAlignedRect();
    return microversePictureOver(bounds, ratio, [&](QPainter &p) { paintMicroverseCable(p, points, canvas); });
}

MicroverseCableLayer::MicroverseCableLayer(RickMortyArtifactController *artifacts, QWidget *parent)
    : QWidget(parent), m_ticker(ExperienceAnimation::controller(this, 1000, -1))
{
    setObjectName(QStringLiteral("rick-morty-microverse-cable"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(m_ticker, &QVariantAnimation::valueChanged, this, &MicroverseCableLayer::simulate);
    connect(&reducedMotion(), &ReducedMotionSource::changed, this, &MicroverseCableLayer::syncMotion);
    setController(artifacts);
    syncMotion();
}

void MicroverseCableLayer::setController(RickMortyArtifactController *artifacts)
{
    if (artifacts == m_artifacts)
        return;
    if (m_artifacts)
        m_artifacts->disconnect(this);
    m_artifacts = artifacts;
    m_sim.clear();
    if (artifacts)
        connect(artifacts, &RickMortyArtifactController::cableTipChanged, this, &MicroverseCableLayer::handleTipChanged);
    repaintCable();
}

QPointF MicroverseCableLayer::tip() const
{
    const std::optional<QPointF> tip = m_artifacts ? m_artifacts->cableTip() : std::nullopt;
    return tip.value_or(CableSim::fallbackTip(m_layoutSize));
}

bool MicroverseCableLayer::isSimulating() const
{
    return m_ticker->state() == QAbstractAnimation::Running;
}

QList<QPointF> MicroverseCableLayer::paintedPoints() const
{
    if (m_reducedMotion)
        return CableSim::staticCable(m_layoutSize, tip());
    return m_sim.points();
}

void MicroverseCableLayer::syncMotion()
{
    const bool reduced = reducedMotion().prefersReducedMotion();
    if (m_motionKnown && reduced == m_reducedMotion && (isSimulating() || reduced))
        return;
    m_motionKnown = true;
    m_reducedMotion = reduced;
    if (reduced)
        m_ticker->stop();
    else if (!isSimulating())
        m_ticker->start();
    repaintCable();
}

void MicroverseCableLayer::simulate()
{
    if (m_reducedMotion || m_layoutSize.width() <= 0 || m_layoutSize.height() <= 0)
        return;
    m_sim.step(m_layoutSize, tip());
    // A rope come to rest still moves by hundredths of a pixel each step: until that adds up to
    // something visible, the kept picture stays and the page under the rope is left alone.
    const QList<QPointF> &points = m_sim.points();
    if (points.size() == m_shownPoints.size()) {
        qreal moved = 0;
        for (qsizetype i = 0; i < points.size(); ++i)
            moved = std::max(moved, length(points[i] - m_shownPoints[i]));
        if (moved < kRestingShift)
            return;
    }
    repaintCable();
}

void MicroverseCableLayer::handleTipChanged()
{
    if (m_artifacts && m_artifacts->cableTip())
        m_sim.moveTip(*m_artifacts->cableTip());
    repaintCable();
}

void MicroverseCableLayer::resizeEvent(QResizeEvent *)
{
    m_layoutSize = size();
    repaintCable();
}

void MicroverseCableLayer::repaintCable()
{
    if (!m_reducedMotion && !m_sim.isInitialized() && !m_layoutSize.isEmpty())
        m_sim.initialize(m_layoutSize, tip());
    m_shownPoints = paintedPoints();
    // Only where the cable was and where it is now; the page beneath keeps the rest.
    const QRectF now = microverseCableBounds(m_shownPoints);
    update(m_shownBounds.united(now).toAlignedRect());
    m_shownBounds = now;
    // A rope on the move changes on every frame: its picture is made on a worker while the page
    // beneath it paints. One that stays keeps its picture.
    if (isVisible())
        m_picture.lay(m_shownPoints, size(), devicePixelRatioF());
}

void MicroverseCableLayer::paintEvent(QPaintEvent *event)
{
    const MicroversePicture &shown = m_picture.take(m_shownPoints, size(), devicePixelRatioF());
    if (shown.image.isNull())
        return;
    QPainter painter(this);
    // The page scrolled beneath exposes many small boxes: one plain copy each.
    ExperienceKit::paintPerRect(painter, event->region(), [&](const QRect &) { painter.drawImage(shown.at, shown.image); });
}
