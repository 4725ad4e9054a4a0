/*
 * Draws an animated splash from three values that run from 0 to 1: an entrance, a looping idle and
 * an exit. The SplashScene functions are pure and turn those values into offsets, scales and
 * opacities; paintEvent takes one set of values per frame and layers background, particles,
 * picture pieces, text and progress bar. The entrance hands over to the idle loop, and becoming
 * ready stops the loop and starts the exit, whose end runs the caller's callback. Reduced motion
 * replaces the running values with fixed ones. The sprite sheet is decoded on a worker thread, so
 * early frames may lack the pieces.
 */
#include "shell/splash.h"

#include "core/theme.h"
#include "platform/reduced_motion.h"

#include <QEasingCurve>
#include <QFutureWatcher>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace SplashScene {
namespace {
// Maps value to its progress through begin..end, clamped to 0..1: interval(0.20, 0.08, 0.32) is
// 0.5. Equal bounds cannot divide by zero, because one of the two early returns catches every
// ordinary value.
double interval(double value, double begin, double end)
{
    if (value <= begin)
        return 0.0;
    if (value >= end)
        return 1.0;
    return (value - begin) / (end - begin);
}

double ease(QEasingCurve::Type type, double value)
{
    return QEasingCurve(type).valueForProgress(value);
}
} // namespace

// The entrance windows start in list order and overlap; the last one closes at 0.48 of the
// entrance. The boxes must stay square, since paintScene uses only their width, and it caches the
// scaled pixmaps under the same indexes.
const std::array<Piece, 4> &pieces()
{
    // Positions by the box's physical edges: 350 x 355, "right 20" is x = 350 - 20 - side.
    static const std::array<Piece, 4> list{{
        {Piece::TopLeft, QRectF(16, 20, 205, 205), 0.00, 0.24, {-42, -26}, {0, -3}, -0.010, {-440, -210}},
        {Piece::TopRight, QRectF(kSceneWidth - 20 - 142, 112, 142, 142), 0.08, 0.32, {48, -34}, {0, 3}, 0.008,
         {430, -190}},
        {Piece::BottomLeft, QRectF(57, kSceneHeight - 8 - 130, 130, 130), 0.16, 0.40, {-38, 48}, {-2, 2}, -0.007,
         {-380, 390}},
        {Piece::BottomRight, QRectF(kSceneWidth - 27 - 148, kSceneHeight - 3 - 148, 148, 148), 0.22, 0.48, {42, 44},
         {2, -2}, 0.008, {420, 370}},
    }};
    return list;
}

// Positions are fractions of the whole widget, not of the scene box, so the dots spread with the
// window: at a width of 1000 the first one starts at x 160. Diameters stay in pixels.
const std::array<Particle, 6> &particles()
{
    static const std::array<Particle, 6> list{{
        {0.16, 0.22, 3.0, 0.10},
        {0.82, 0.28, 2.0, 0.34},
        {0.24, 0.68, 2.5, 0.58},
        {0.76, 0.73, 3.0, 0.78},
        {0.12, 0.52, 1.8, 0.46},
        {0.88, 0.58, 2.2, 0.90},
    }};
    return list;
}

// Adds up three movements: the way in, the idle float and the flight out. OutBack overshoots 1, so
// a piece briefly passes its place and its full scale before settling. The flight is cubic,
// covering only 0.125 of flyOut at x = 0.5, and the fade waits for the last 22 percent of the
// exit: x = 0.89 gives half opacity. Reduced motion zeroes only the float here; the rotation
// vanishes because drawnValues then passes i = 0.
PieceState pieceState(const Piece &piece, double e, double i, double x, bool reducedMotion)
{
    const double p = interval(e, piece.entranceStart, piece.entranceEnd);
    const double s = ease(QEasingCurve::OutBack, p);
    const double w = std::sin(2 * M_PI * i);
    const double k = ease(QEasingCurve::InCubic, x);
    const double f = interval(x, 0.78, 1.0);
    const QPointF amplitude = reducedMotion ? QPointF() : piece.floatAmplitude;
    PieceState state;
    state.offset = piece.startOffset * (1 - s) + amplitude * w + piece.flyOut * k;
    state.scale = 0.72 + 0.28 * s;
    state.rotation = piece.wobble * w;
    state.opacity = std::clamp(p, 0.0, 1.0) * (1 - f);
    return state;
}

// The text arrives between 0.32 and 0.56 of the entrance, fast at first: at e = 0.44, halfway
// through, it is already at 0.875.
double textProgress(double e)
{
    return ease(QEasingCurve::OutCubic, interval(e, 0.32, 0.56));
}

double textOpacity(double e, double x)
{
    return textProgress(e) * (1 - x);
}

// Positive is downwards: the title rises 18 px into place on the way in and sinks up to 70 px on
// the way out.
double titleOffset(double e, double x)
{
    return (1 - textProgress(e)) * 18 + ease(QEasingCurve::InCubic, x) * 70;
}

// Starts at 0.24 so the bar is never empty. It follows the entrance alone, so a full bar does not
// mean that loading has finished.
double progressFraction(double e)
{
    return e * 0.76 + 0.24;
}

// The absolute sine pulses twice per idle loop between 0.18 and 0.46, and joins up where the loop
// restarts. The phase keeps the dots from pulsing together.
double particleOpacity(const Particle &particle, double i, double x, bool reducedMotion)
{
    const double b = reducedMotion ? 0.35 : std::abs(std::sin(2 * M_PI * (i + particle.phase))) * 0.28 + 0.18;
    return b * (1 - x);
}
} // namespace SplashScene

namespace {
const char kSpriteSheet[] = ":/assets/splash/cinema-sprites.png";

// Decoded once per process on a worker; every splash (a retry makes a new one) shares it.
QFuture<QImage> spriteSheet()
{
    // The worker produces a QImage because a QPixmap belongs to the GUI thread. If the file cannot
    // be read the image is null, and paintScene then draws no pieces.
    static QFuture<QImage> future = QtConcurrent::run([] {
        return QImage(QString::fromLatin1(kSpriteSheet)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    });
    return future;
}

// One quadrant of the sheet scaled to a square of `pixels`.
QImage quadrant(const QImage &sheet, SplashScene::Piece::Corner corner, int pixels)
{
    // Integer halves: with an odd width or height the last column or row belongs to no quadrant.
    const int half = sheet.width() / 2;
    const int halfHeight = sheet.height() / 2;
    const bool right = corner == SplashScene::Piece::TopRight || corner == SplashScene::Piece::BottomRight;
    const bool bottom = corner == SplashScene::Piece::BottomLeft || corner == SplashScene::Piece::BottomRight;
    return sheet.copy(right ? half : 0, bottom ? halfHeight : 0, half, halfHeight)
        .scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Heights and gaps of the column below the scene, in logical pixels. paintEvent uses them both to
// centre the column and to step down through it, so a new row has to enter both sums.
const qreal kColumnGapAfterScene = 26;
const qreal kTitleHeight = 52;
const qreal kTaglineHeight = 26;
const qreal kGapBeforeBar = 22;
const qreal kBarHeight = 4;
} // namespace

FastStartupFrame::FastStartupFrame(bool ready, std::function<void()> onExitComplete, QWidget *parent,
                                   SplashTimings timings)
    : QWidget(parent), m_ready(ready), m_reducedMotion(platformPrefersReducedMotion()),
      m_onExitComplete(std::move(onExitComplete)), m_timings(timings), m_entrance(new QVariantAnimation(this)),
      m_idle(new QVariantAnimation(this)), m_exit(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("fast-startup-frame"));
    // Qt does not erase the widget before painting, so paintBackground has to cover its whole area
    // on each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const auto controller = [this](QVariantAnimation *animation, std::chrono::milliseconds duration) {
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setDuration(int(duration.count()));
        connect(animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    };
    controller(m_entrance, m_timings.entrance);
    controller(m_idle, m_timings.idle);
    controller(m_exit, m_timings.exit);
    m_idle->setLoopCount(-1);
    // The flag is read when the entrance ends, since setReducedMotion may have changed it in the
    // meantime.
    connect(m_entrance, &QVariantAnimation::finished, this, [this] {
        if (!m_reducedMotion)
            startIdle();
    });
    connect(m_exit, &QVariantAnimation::finished, this, &FastStartupFrame::finishExit);

    QFuture<QImage> sheet = spriteSheet();
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
        m_sheet = watcher->result();
        // Ratio 0 marks the scaled pieces as missing, so the next paint cuts them from the new
        // sheet.
        m_piecesRatio = 0;
        update();
        watcher->deleteLater();
    });
    // Set the future only after connecting: it may already be finished when a later splash shares
    // it, and the signal must not be missed.
    watcher->setFuture(sheet);

    setUpControllers();
    if (m_ready && !m_reducedMotion) {
        // Built already finished: the exit plays over the entrance from its start.
        m_exit->start();
    }
}

FastStartupFrame::~FastStartupFrame() = default;

double FastStartupFrame::entranceValue() const
{
    return m_entrance->currentValue().toDouble();
}

double FastStartupFrame::idleValue() const
{
    return m_idle->currentValue().toDouble();
}

double FastStartupFrame::exitValue() const
{
    return m_exit->currentValue().toDouble();
}

bool FastStartupFrame::isEntranceRunning() const
{
    return m_entrance->state() == QAbstractAnimation::Running;
}

bool FastStartupFrame::isIdleRunning() const
{
    return m_idle->state() == QAbstractAnimation::Running;
}

bool FastStartupFrame::isExitRunning() const
{
    return m_exit->state() == QAbstractAnimation::Running;
}

// Under reduced motion the entrance counts as complete and the idle rests at 0. The exit jumps
// from 0 to 1 with readiness, which leaves only the background visible.
FastStartupFrame::DrawnValues FastStartupFrame::drawnValues() const
{
    if (m_reducedMotion)
        return {1.0, 0.0, m_ready ? 1.0 : 0.0};
    return {entranceValue(), idleValue(), exitValue()};
}

// Brings the animations in line with the current flags. It runs at construction and after each
// reduced motion change, so it must leave animations that are already running alone.
void FastStartupFrame::setUpControllers()
{
    if (m_reducedMotion) {
        m_entrance->stop();
        // Parking the entrance at its end also means that turning reduced motion off later goes
        // straight to the idle loop and does not replay the entrance.
        m_entrance->setCurrentTime(m_entrance->duration());
        m_idle->stop();
        m_idle->setCurrentTime(0);
        if (m_ready) {
            // Stopped at its end, the exit reports nothing by itself: the frame after this one does.
            m_exit->stop();
            m_exit->setCurrentTime(m_exit->duration());
            m_exitAfterNextFrame = true;
            update();
        }
        return;
    }
    const bool entranceDone = m_entrance->currentTime() >= m_entrance->duration();
    if (!entranceDone && m_entrance->state() != QAbstractAnimation::Running)
        m_entrance->start();
    if (entranceDone && m_idle->state() != QAbstractAnimation::Running && m_exit->state() != QAbstractAnimation::Running)
        startIdle();
}

void FastStartupFrame::startIdle()
{
    // start() does nothing on a running animation; stopping first makes the loop begin at 0.
    m_idle->stop();
    m_idle->start();
}

// Repeating the same value is ignored, so a second true cannot restart the exit. Going back to
// false only stores the flag and leaves a running exit alone.
void FastStartupFrame::setReady(bool ready)
{
    if (ready == m_ready)
        return;
    m_ready = ready;
    if (!ready)
        return;
    // A stopped animation keeps its last value, so the pieces fly out from where they were
    // floating, without a jump.
    m_idle->stop();
    // The exit started below reports through its finished signal; a flag left over from an earlier
    // ready state would report a second time.
    m_exitAfterNextFrame = false;
    m_exit->stop();
    m_exit->start();
    update();
}

void FastStartupFrame::setReducedMotion(bool reduced)
{
    if (reduced == m_reducedMotion)
        return;
    m_reducedMotion = reduced;
    setUpControllers();
    update();
}

// Reached from the exit's finished signal, or from the timer paintEvent queues when the exit was
// parked at its end. An empty callback is allowed.
void FastStartupFrame::finishExit()
{
    // The splash is a child of the gate and its controllers are children of the splash: once it is
    // gone nothing can call back.
    if (m_onExitComplete)
        m_onExitComplete();
}

void FastStartupFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The glows depend on the widget's size, so a null pixmap makes the next paint rebuild them.
    // The scaled pieces do not, and are kept.
    m_background = QPixmap();
}

void FastStartupFrame::paintBackground(QPainter &painter)
{
    const qreal ratio = devicePixelRatioF();
    if (m_background.isNull() || m_background.devicePixelRatio() != ratio) {
        // The cache is in device pixels: 800 x 600 at ratio 1.5 gives 1200 x 900. Setting the
        // ratio before the painter opens lets the drawing below use logical coordinates.
        m_background = QPixmap((QSizeF(size()) * ratio).toSize());
        m_background.setDevicePixelRatio(ratio);
        m_background.fill(Theme::color(Theme::kBackground));
        QPainter p(&m_background);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal w = width(), h = height();
        const auto glow = [&](QPointF centre, qreal radius, QColor colour, qreal alpha) {
            QRadialGradient gradient(centre, radius);
            gradient.setColorAt(0, Theme::withAlpha(colour, alpha));
            gradient.setColorAt(1, Theme::withAlpha(colour, 0));
            p.fillRect(rect(), gradient);
        };
        // Radii follow the longer side: at 1000 x 600 this glow is centred on (840, 84) with
        // radius 420.
        glow({w * 0.84, h * 0.14}, std::max(w, h) * 0.42, Theme::color(Theme::kPrimary), 0.20);
        glow({w * 0.16, h * 0.86}, std::max(w, h) * 0.40, Theme::color(Theme::kTertiary), 0.17);
    }
    painter.drawPixmap(0, 0, m_background);
}

void FastStartupFrame::paintScene(QPainter &painter, const DrawnValues &v, const QPointF &origin)
{
    const qreal ratio = devicePixelRatioF();
    // Scaling is costly, so it is done only when a new sheet has arrived or the screen's ratio has
    // changed, not on each frame.
    if (!m_sheet.isNull() && m_piecesRatio != ratio) {
        for (size_t n = 0; n < SplashScene::pieces().size(); ++n) {
            const auto &piece = SplashScene::pieces()[n];
            QPixmap pixmap = QPixmap::fromImage(
                quadrant(m_sheet, piece.corner, int(std::ceil(piece.box.width() * ratio))));
            pixmap.setDevicePixelRatio(ratio);
            m_pieces[n] = pixmap;
        }
        m_piecesRatio = ratio;
    }
    if (m_piecesRatio == 0)
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (size_t n = 0; n < SplashScene::pieces().size(); ++n) {
        const auto &piece = SplashScene::pieces()[n];
        const auto state = SplashScene::pieceState(piece, v.e, v.i, v.x, m_reducedMotion);
        if (state.opacity <= 0)
            continue;
        painter.save();
        painter.setOpacity(state.opacity);
        // Moving the origin to the piece's centre first makes the rotation and scale turn around
        // that centre; the pixmap is then drawn from -side / 2.
        painter.translate(origin + piece.box.center() + state.offset);
        painter.rotate(qRadiansToDegrees(state.rotation));
        painter.scale(state.scale, state.scale);
        const qreal side = piece.box.width();
        painter.drawPixmap(QRectF(-side / 2, -side / 2, side, side), m_pieces[n], m_pieces[n].rect());
        painter.restore();
    }
}

void FastStartupFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBackground(painter);
    const DrawnValues v = drawnValues();

    for (const auto &particle : SplashScene::particles()) {
        const qreal opacity = SplashScene::particleOpacity(particle, v.i, v.x, m_reducedMotion);
        if (opacity <= 0)
            continue;
        // The fractions place the dot's top left corner. The glow around its centre has a radius
        // of 2.6 diameters, 7.8 px for a dot of 3.
        const QRectF dot(particle.fx * width(), particle.fy * height(), particle.diameter, particle.diameter);
        QRadialGradient glow(dot.center(), particle.diameter * 2.6);
        glow.setColorAt(0, Theme::withAlpha(Theme::color(Theme::kLightAccent), opacity));
        glow.setColorAt(0.35, Theme::withAlpha(Theme::color(Theme::kLightAccent), opacity * 0.55));
        glow.setColorAt(1, Theme::withAlpha(Theme::color(Theme::kLightAccent), 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(dot.center(), particle.diameter * 2.6, particle.diameter * 2.6);
    }

    // With a scene height of 355 this is 485. A lower window gives a negative origin, so the
    // column is cut equally at top and bottom.
    const qreal columnHeight =
        SplashScene::kSceneHeight + kColumnGapAfterScene + kTitleHeight + kTaglineHeight + kGapBeforeBar + kBarHeight;
    const QPointF sceneOrigin((width() - SplashScene::kSceneWidth) / 2, (height() - columnHeight) / 2);
    paintScene(painter, v, sceneOrigin);

    const qreal opacity = SplashScene::textOpacity(v.e, v.x);
    if (opacity > 0) {
        qreal y = sceneOrigin.y() + SplashScene::kSceneHeight + kColumnGapAfterScene;
        painter.save();
        painter.setOpacity(opacity);
        QFont title(Theme::kFontFamily);
        title.setPixelSize(40);
        title.setWeight(QFont::Bold);
        painter.setFont(title);
        painter.setPen(Theme::color(Theme::kOnSurface));
        // The offset goes into the title's box and not into y, so the tagline and the bar hold
        // still while the title moves.
        const QRectF titleBox(0, y + SplashScene::titleOffset(v.e, v.x), width(), kTitleHeight);
        painter.drawText(titleBox, Qt::AlignCenter, QStringLiteral("Corvane"));
        y += kTitleHeight;
        QFont tagline(Theme::kFontFamily);
        tagline.setPixelSize(15);
        painter.setFont(tagline);
        painter.setPen(Theme::color(Theme::kOnSurfaceMuted));
        painter.drawText(QRectF(0, y, width(), kTaglineHeight), Qt::AlignCenter,
                         QStringLiteral("دنیای فیلم و سریال"));
        y += kTaglineHeight + kGapBeforeBar;

        const QRectF track((width() - SplashScene::kProgressWidth) / 2, y, SplashScene::kProgressWidth, kBarHeight);
        QPainterPath clip;
        clip.addRoundedRect(track, kBarHeight / 2, kBarHeight / 2);
        // The clip gives the straight-edged fill the track's round ends; the restore below removes
        // it again.
        painter.setClipPath(clip);
        painter.fillRect(track, Theme::white(0.10));
        const qreal filled = track.width() * SplashScene::progressFraction(v.e);
        const QRectF fill(track.right() - filled, track.top(), filled, track.height());   // from the reading start
        painter.fillRect(fill, Theme::accentGradient(fill.topRight(), fill.topLeft()));
        painter.restore();
    }

    if (!m_firstFrameDrawn) {
        m_firstFrameDrawn = true;
        m_firstFrameTime = std::chrono::steady_clock::now();
        // The zero timer sends the signal from the event loop, after this paint has returned, so
        // listeners do not run in the middle of it.
        QTimer::singleShot(0, this, &FastStartupFrame::firstFrameDrawn);
    }
    if (m_exitAfterNextFrame) {
        // Cleared first so that further paints do not queue another report. The callback waits for
        // the event loop, so one that deletes the splash does not do so during painting.
        m_exitAfterNextFrame = false;
        QTimer::singleShot(0, this, &FastStartupFrame::finishExit);
    }
}
