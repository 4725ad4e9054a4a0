#include "features/special_experience/silo/silo_stage.h"

#include "features/special_experience/experience_assets.h"
#include "features/special_experience/experience_host.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/silo/silo_experience.h"
#include "features/special_experience/stage_layers.h"
#include "features/special_experience/themed_skin_support.h"
#include "shared/app_theme.h"
#include "shared/controls.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

using ExperienceKit::Curve;
using ExperienceKit::curveAt;

const ColorMatrix kSiloColorMatrix({0.72, 0.18, 0.06, 0, -13, 0.1, 0.61, 0.08, 0, -17, 0.05, 0.1, 0.48, 0, -20, 0, 0, 0,
                                    1, 0});

namespace {

constexpr double kPi = std::numbers::pi;

QColor rgba(QRgb argb, double alpha = -1)
{
    QColor color = QColor::fromRgba(argb);
    if (alpha >= 0)
        color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

double h(double n)
{
    return ExperienceKit::scatterHash(n);
}

double positiveMod(double x, double y)
{
    const double r = std::fmod(x, y);
    return r < 0 ? r + y : r;
}

// An icon button painted as a box of `radius` (a circle when negative) with an icon of 24 in the
// middle; hovering, focus and a press lay the foreground over it at 0.08, 0.1 and 0.1, as a tonal
// button's state layers do.
class IconBox : public QAbstractButton {
public:
    IconBox(const char *key, AppIcon icon, QColor fg, QColor bg, QColor border, double radius, QWidget *parent)
        : QAbstractButton(parent), m_icon(icon), m_fg(fg), m_bg(bg), m_border(border), m_radius(radius)
    {
        setObjectName(QLatin1String(key));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        if (m_radius < 0)
            shape.addEllipse(box);
        else
            shape.addRoundedRect(box, m_radius, m_radius);
        painter.fillPath(shape, m_bg);
        const double state = isDown() ? 0.1 : showsKeyboardFocus(this) ? 0.1 : underMouse() ? 0.08 : 0;
        if (state > 0)
            painter.fillPath(shape, rgba(m_fg.rgba(), state));
        if (m_border.alpha()) {
            painter.setPen(QPen(m_border, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(shape);
        }
        paintIcon(painter, m_icon, QRectF(8, 8, 24, 24), m_fg);
        paintFocusRing(painter, this, QRectF(rect()), m_radius < 0 ? width() / 2.0 : m_radius);
    }

private:
    AppIcon m_icon;
    QColor m_fg, m_bg, m_border;
    double m_radius;
};

// The hatch button's outer plate: a dark box with an amber rim around the amber icon button. Its
// shadow lies on a layer of its own.
class HatchPlate : public QWidget {
public:
    static constexpr int kSide = 48;
    static constexpr qreal kRadius = 9;

    explicit HatchPlate(std::function<void()> onExit, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("silo-exit-plate"));
        setFixedSize(kSide, kSide);
        button = new IconBox("silo-exit-button", AppIcon::SensorDoorOutline, rgba(0xFF080A09), rgba(0xFFE3A63A), Qt::transparent, 7, this);
        button->move((kSide - button->width()) / 2, (kSide - button->height()) / 2);
        button->setToolTip(QStringLiteral("بازکردن دریچه و خروج"));
        button->setAccessibleName(QStringLiteral("خروج از سیلو و بازکردن دریچه"));
        connect(button, &QAbstractButton::clicked, this, [onExit] { onExit(); });
    }
    QAbstractButton *button;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(rgba(0xFFE3A63A, 0.72), 1));
        painter.setBrush(rgba(0xF21A1D1A));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    }
};

class Scrim : public QWidget {
public:
    Scrim() { setObjectName(QStringLiteral("silo-scrim")); setAttribute(Qt::WA_NoSystemBackground); }
    double eased = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), rgba(0xFF080A09, (1 - eased) * 0.74));
    }
};

class SiloObservationWindow : public QWidget {
public:
    explicit SiloObservationWindow(std::function<void(QPointF, QSizeF)> onWipe, QWidget *parent)
        : QWidget(parent), m_onWipe(std::move(onWipe))
    {
        setObjectName(QStringLiteral("silo-observation-window"));
        setAccessibleName(QStringLiteral("شیشهٔ غبارگرفتهٔ دریچهٔ مشاهده"));
        setCursor(Qt::CrossCursor);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Answers whether the window's picture changed.
    bool setState(SiloSurfaceVariant variant, double ambient, const QList<QPointF> &points)
    {
        bool changed = false;
        if (variant != m_variant || m_picture.isNull()) {
            changed = true;
            m_variant = variant;
            m_picture = ExperienceAssets::picture(QStringLiteral(":/") + siloSurfacePicture(variant));
            setProperty("surfaceKey", variant == SiloSurfaceVariant::Green ? QStringLiteral("silo-view-green")
                                                                          : QStringLiteral("silo-view-contaminated"));
            m_scaled = {};
        }
        if (ambient != m_ambient || points != m_points) {
            // The fog loses each wipe's disc as the wipe comes, not in the next frame's paint.
            if (points != m_points && isVisible() && !size().isEmpty())
                m_fog.image(QSizeF(size()), devicePixelRatioF(), points);
            m_ambient = ambient;
            m_points = points;
            update();
            changed = true;
        }
        return changed;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (!m_picture.isNull()) {
            // Scaled once per size, to cover the window.
            if (m_scaled.size() != size() * devicePixelRatioF()) {
                const QSize target = size() * devicePixelRatioF();
                m_scaled = m_picture.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
                m_scaled = m_scaled.copy((m_scaled.width() - target.width()) / 2, (m_scaled.height() - target.height()) / 2,
                                         target.width(), target.height());
                m_scaled.setDevicePixelRatio(devicePixelRatioF());
            }
            painter.drawImage(QPointF(0, 0), m_scaled);
        }
        paintSiloGlassAtmosphere(painter, size(), m_ambient);
        painter.drawImage(QPointF(0, 0), m_fog.image(QSizeF(size()), devicePixelRatioF(), m_points));
        paintSiloWindowFrame(painter, size());
    }
    void mousePressEvent(QMouseEvent *event) override { handle(event->position()); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (event->buttons() != Qt::NoButton)
            handle(event->position());
    }

private:
    void handle(QPointF position)
    {
        if (width() <= 0 || height() <= 0 || !m_onWipe)
            return;
        m_onWipe(QPointF(position.x() / width(), position.y() / height()), QSizeF(size()));
    }

    std::function<void(QPointF, QSizeF)> m_onWipe;
    SiloSurfaceVariant m_variant = SiloSurfaceVariant::Contaminated;
    QImage m_picture;
    QImage m_scaled;
    double m_ambient = -1;
    QList<QPointF> m_points;
    SiloFogCache m_fog;
};

// Fades the observation scene. The scene changes only with the window's state and the close
// button's looks, so the fade draws one kept picture of it at each opacity, where Qt's opacity effect
// would paint the whole scene again for every frame.
class KeptFade : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    void setOpacity(double opacity)
    {
        if (opacity == m_opacity)
            return;
        m_opacity = opacity;
        update();
    }
    double opacity() const { return m_opacity; }
    void invalidate()
    {
        m_kept = {};
        update();
    }

protected:
    void draw(QPainter *painter) override
    {
        if (m_opacity <= 0)
            return;
        if (m_kept.isNull() || m_kept.devicePixelRatio() != painter->device()->devicePixelRatio())
            m_kept = sourcePixmap(Qt::LogicalCoordinates, &m_offset, QGraphicsEffect::NoPad);
        painter->save();
        painter->setOpacity(m_opacity);
        painter->drawPixmap(m_offset, m_kept);
        painter->restore();
    }
    void sourceChanged(ChangeFlags flags) override
    {
        if (flags & SourceBoundingRectChanged)
            m_kept = {};
    }

private:
    double m_opacity = 1;
    QPixmap m_kept;
    QPoint m_offset;
};

// The page's tint. While the reveal fades the fog and the scrim above the page, the whole window
// repaints on every frame, and with it the page through the tint, though the page takes no input
// then and mostly stands still: the tinted page is kept as a picture and made again every few
// frames, so what moves on it still shows within them. Its first picture is made ahead in bands
// while the fog hides the page.
class SiloTint : public ColorMatrixEffect {
public:
    static constexpr int kFramesKept = 4;

    explicit SiloTint(QWidget *page) : ColorMatrixEffect(page), m_page(page)
    {
        setMatrix(kSiloColorMatrix);
        attachTo(page);
    }
    void setKept(bool kept)
    {
        if (kept && !m_keep)
            m_age = 0;
        m_keep = kept;
    }
    // The picture made ahead is of no use any more: the page is no longer observed.
    void forget()
    {
        m_kept = QImage();
        m_complete = false;
    }
    // Tints `band` of the page into the picture, the page drawn as it is; `last` completes it.
    void prime(const QRect &band, bool last)
    {
        if (!m_page || m_keep || band.isEmpty())
            return;
        const qreal ratio = m_page->devicePixelRatioF();
        if (!fits(ratio)) {
            m_kept = makePicture(ratio);
            m_complete = false;
        }
        QImage part = blankOf(QSizeF(band.size()) * ratio, ratio);
        // Drawn past the tint, as the tint draws the page for its own picture.
        setEnabled(false);
        renderAsOnScreen(m_page, &part, QPoint(), QRegion(band), QWidget::DrawChildren);
        setEnabled(true);
        kSiloColorMatrix.apply(part, part.rect());
        QPainter kept(&m_kept);
        kept.setCompositionMode(QPainter::CompositionMode_Source);
        kept.drawImage(QPointF(band.topLeft()), part);
        m_complete = m_complete || last;
    }

protected:
    void draw(QPainter *painter) override
    {
        if (!m_keep || !m_page) {
            ColorMatrixEffect::draw(painter);
            return;
        }
        const qreal ratio = painter->device()->devicePixelRatioF();
        if (!m_complete || !fits(ratio) || ++m_age >= kFramesKept) {
            m_kept = makePicture(ratio);
            QPainter kept(&m_kept);
            kSiloColorMatrix.drawTinted(&kept, m_page, QRegion(m_page->rect()), m_scratch, QWidget::DrawChildren, opaque());
            m_complete = true;
            m_age = 0;
        }
        painter->drawImage(QPointF(0, 0), m_kept);
    }

private:
    // An opaque page is copied, as the tint copies it.
    bool opaque() const { return m_page->testAttribute(Qt::WA_OpaquePaintEvent); }
    bool fits(qreal ratio) const
    {
        return !m_kept.isNull() && m_kept.size() == (QSizeF(m_page->size()) * ratio).toSize() && m_kept.devicePixelRatio() == ratio;
    }
    QImage blankOf(const QSizeF &pixels, qreal ratio) const
    {
        QImage image(pixels.toSize(), opaque() ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        if (!opaque())
            image.fill(Qt::transparent);
        return image;
    }
    QImage makePicture(qreal ratio) const { return blankOf(QSizeF(m_page->size()) * ratio, ratio); }

    QPointer<QWidget> m_page;
    bool m_keep = false;
    bool m_complete = false;
    int m_age = 0;
    QImage m_kept;
    QImage m_scratch;
};

// The observation window with its close button at the top end corner; fades with the reveal.
class SiloObservationScene : public QWidget {
public:
    SiloObservationScene(std::function<void(QPointF, QSizeF)> onWipe, std::function<void()> onExit)
    {
        setObjectName(QStringLiteral("silo-observation-scene"));
        // The window fills the scene: while the scene is not fading, nothing under it is painted.
        setAttribute(Qt::WA_OpaquePaintEvent);
        window = new SiloObservationWindow(std::move(onWipe), this);
        close = new IconBox("silo-observation-exit-button", AppIcon::CloseRounded, rgba(0xFFFFD47B), rgba(0xFF080A09, 0.78),
                            rgba(0xFFE3A63A, 0.54), -1, this);
        close->setToolTip(QStringLiteral("خروج از نمای سیلو (Esc)"));
        connect(close, &QAbstractButton::clicked, this, [onExit] { onExit(); });
        close->installEventFilter(this);
    }
    SiloObservationWindow *window;
    QAbstractButton *close;
    double opacity = 1;

    // The window's picture changed: a fade draws it anew.
    void contentChanged()
    {
        if (auto *fade = dynamic_cast<KeptFade *>(graphicsEffect()))
            fade->invalidate();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // What changes the close button's looks: hover, focus, a press, its state.
        switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::EnabledChange:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            contentChanged();
            break;
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent *) override
    {
        window->setGeometry(rect());
        // The end side is the left in a right-to-left layout.
        close->move(isRightToLeft() ? 16 : width() - 16 - close->width(), 16);
    }
    void paintEvent(QPaintEvent *) override {}
};

class PainterLayer : public QWidget {
public:
    PainterLayer(const char *key, void (*paint)(QPainter &, const QSizeF &, double)) : m_paint(paint)
    {
        setObjectName(QLatin1String(key));
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void setValue(double value)
    {
        if (value == m_value)
            return;
        m_value = value;
        update();
    }
    double value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_paint(painter, size(), m_value);
    }

private:
    void (*m_paint)(QPainter &, const QSizeF &, double);
    double m_value = -1;
};

// The radius the hatch stands open at `v`.
double hatchOpening(const QSizeF &size, double v)
{
    return 0.55 * std::hypot(size.width(), size.height()) * curveAt(Curve::EaseInOutCubic, std::clamp(v, 0.0, 1.0));
}

// Paints the hatch, on a layer of its own, where the hatch is opaque: past its opening's soft edge.
// Qt then leaves the page under it unpainted, where an overlay over the whole window would have it
// painted in full on every frame only to be covered.
class HatchCover : public QWidget {
public:
    explicit HatchCover(std::function<void(QPainter &)> paint) : m_paint(std::move(paint))
    {
        setObjectName(QStringLiteral("silo-hatch-cover"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_paint(painter);
    }

private:
    std::function<void(QPainter &)> m_paint;
};

// The hatch: its plate's gradient is painted once per size and then laid as a picture. This layer
// paints only the opening and its edge; its cover, beneath it, the rest.
class HatchLayer : public QWidget {
public:
    // Pixels this far beyond the opening's radius are plate, whatever the antialiasing left there.
    static constexpr double kEdge = 4;

    HatchLayer()
    {
        setObjectName(QStringLiteral("silo-hatch-transition"));
        setAttribute(Qt::WA_NoSystemBackground);
        m_cover = new HatchCover([this](QPainter &painter) { paintCover(painter); });
    }
    QWidget *cover() const { return m_cover; }

    void setState(bool shown, double value)
    {
        setVisible(shown);
        if (value != m_value) {
            m_value = value;
            update();
        }
        place(shown);
    }
    // Makes the plate's picture for `size` ahead of the hatch.
    void preparePlate(QSize size, qreal dpr)
    {
        if (m_plate.size() == size * dpr || size.isEmpty())
            return;
        m_plate = QImage(size * dpr, QImage::Format_RGB32);
        m_plate.setDevicePixelRatio(dpr);
        QPainter plate(&m_plate);
        plate.fillRect(QRect(QPoint(), size), siloHatchPlate(QSizeF(size)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (m_cover->isVisible()) {
            if (m_opening.isEmpty())
                return;
            painter.setClipRegion(m_opening);
            // The blades start beyond the opening's edge.
            paintHatch(painter, false);
            return;
        }
        paintHatch(painter, true);
    }
    void resizeEvent(QResizeEvent *) override { place(isVisible()); }

private:
    // The cover stays clear of the opening's soft edge, so all it shows of the plate is opaque: a
    // plain copy of the plate's picture, where a fill around the opening would blend every pixel.
    void paintCover(QPainter &painter)
    {
        preparePlate(size(), devicePixelRatioF());
        painter.drawImage(QPoint(), m_plate);
        paintSiloHatch(painter, QSizeF(size()), m_value, Qt::NoBrush, true);
    }
    void paintHatch(QPainter &painter, bool blades)
    {
        preparePlate(size(), devicePixelRatioF());
        paintSiloHatch(painter, QSizeF(size()), m_value, QBrush(m_plate), blades);
    }
    // Bands of kBand rows, each as wide as the disc at its row nearest the centre: a few rectangles
    // where Qt's ellipse region has one per row, and every clip and mask of the frame goes through
    // them. No band reaches more than kBand past the disc, so never the blades (from r + 9).
    static QRegion discCover(QPointF c, double reach)
    {
        QRegion region;
        const int top = int(std::floor(c.y() - reach)), bottom = int(std::ceil(c.y() + reach));
        for (int y = top; y < bottom; y += kBand) {
            const double nearest = std::clamp(c.y(), double(y), double(y + kBand)) - c.y();
            const double half = std::ceil(std::sqrt(std::max(0.0, reach * reach - nearest * nearest)));
            region += QRect(int(std::floor(c.x() - half)), y, int(2 * half) + 1, kBand);
        }
        return region;
    }
    static constexpr int kBand = 4;

    // The opening (with its edge) is this layer's; the cover takes the rest of the window.
    void place(bool shown)
    {
        QRegion opening;
        const double r = hatchOpening(QSizeF(size()), m_value);
        if (r > 0) {
            const double reach = r + kEdge;
            opening = discCover(QPointF(width() / 2.0, height() / 2.0), reach) & rect();
        }
        const QRegion covered = QRegion(rect()) - opening;
        m_cover->setVisible(shown && !covered.isEmpty());
        if (covered != m_covered || opening != m_opening) {
            m_opening = opening;
            m_covered = covered;
            if (!covered.isEmpty())
                m_cover->setMask(covered);
            m_cover->update();
        }
    }

    HatchCover *m_cover;
    double m_value = -1;
    QImage m_plate;
    QRegion m_opening;
    QRegion m_covered;
};

// Holds the hatch button's plate 70 from the top and 18 from the end side; the pointer passes
// elsewhere.
class ChromeButtonLayer : public StageControlLayer {
public:
    explicit ChromeButtonLayer(std::function<void()> onExit) : StageControlLayer(QStringLiteral("silo-themed-page-chrome-button"))
    {
        m_plate = new HatchPlate(std::move(onExit), this);
        // The end side is the left in a right-to-left layout.
        addControl(m_plate, [this](QSize size, const QWidget &plate) {
            return QPoint(isRightToLeft() ? 18 : size.width() - 18 - plate.width(), 70);
        });
    }
    QWidget *plate() const { return m_plate; }

    // While the page is observed the layer holds the plate's place with the plate hidden, so the
    // page's title moves clear of it while the fog hides the page, not in the reveal's first frame.
    void setShown(bool held, bool plate)
    {
        setVisible(held);
        if (m_plate->isHidden() == plate) {
            m_plate->setVisible(plate);
            place();
        }
    }
    QList<QRect> chromeRects() const override { return {m_plate->geometry()}; }

    // The whole chrome fades in with the reveal; the effect exists only while it fades.
    void setOpacity(double t)
    {
        if (t >= 1) {
            if (m_fade)
                setGraphicsEffect(nullptr);
            return;
        }
        if (!m_fade) {
            m_fade = new QGraphicsOpacityEffect;
            setGraphicsEffect(m_fade);
        }
        m_fade->setOpacity(std::max(0.0, t));
    }
    double opacity() const { return m_fade ? m_fade->opacity() : 1.0; }

private:
    HatchPlate *m_plate;
    QPointer<QGraphicsOpacityEffect> m_fade;
};

void chromeWithOpacity(QPainter &painter, const QSizeF &size, double t)
{
    paintSiloPageChrome(painter, size, t);
}

} // namespace

namespace {

// The fog before any wiping: its tint and the wisps, in a layer of its own so the clearing erases
// only the fog.
QImage siloFogBase(const QSizeF &size, qreal dpr)
{
    QImage layer((size * dpr).toSize().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), size);
    QLinearGradient fog(r.topLeft(), r.bottomRight());
    fog.setColorAt(0, rgba(0xADAAA597));
    fog.setColorAt(0.54, rgba(0x9A8A8A82));
    fog.setColorAt(1, rgba(0xB2B7B0A3));
    painter.fillRect(r, fog);
    for (int i = 0; i < 28; ++i) {
        QPainterPath wisp;
        const double w = h(19 * i) * 150 + 54;
        const double ht = h(29 * i) * 38 + 10;
        wisp.addEllipse(QPointF(h(31 * i + 4) * size.width(), h(47 * i + 9) * size.height()), w / 2, ht / 2);
        ExperienceKit::paintBoxShadow(painter, wisp, {rgba(0xFFFFFFFF, 0.04), {}, 26, 0});
    }
    return layer;
}

void clearFog(QImage &layer, const QSizeF &size, const QList<QPointF> &points, qsizetype from)
{
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (qsizetype i = from; i < points.size(); ++i) {
        const QPointF &p = points.at(i);
        painter.drawEllipse(QPointF(p.x() * size.width(), p.y() * size.height()), SiloFogGrid::kRadius, SiloFogGrid::kRadius);
    }
}

} // namespace

void paintSiloFog(QPainter &target, const QSizeF &size, const QList<QPointF> &points)
{
    const qreal dpr = target.device() ? target.device()->devicePixelRatioF() : 1.0;
    QImage layer = siloFogBase(size, dpr);
    clearFog(layer, size, points, 0);
    target.drawImage(QPointF(0, 0), layer);
}

const QImage &SiloFogCache::image(const QSizeF &size, qreal dpr, const QList<QPointF> &points)
{
    const QSize pixels = (size * dpr).toSize().expandedTo({1, 1});
    if (m_base.size() != pixels) {
        m_base = siloFogBase(size, dpr);
        m_fog = QImage();
    }
    // The wiping only adds points: clear the new ones; a new surface starts from the base again.
    const bool grows = !m_fog.isNull() && points.size() >= m_cleared.size() &&
                       std::equal(m_cleared.begin(), m_cleared.end(), points.begin());
    if (!grows) {
        m_fog = m_base.copy();
        m_cleared.clear();
    }
    if (points.size() > m_cleared.size()) {
        clearFog(m_fog, size, points, m_cleared.size());
        m_cleared = points;
    }
    return m_fog;
}

void paintSiloGlassAtmosphere(QPainter &painter, const QSizeF &size, double v)
{
    const QRectF r(QPointF(0, 0), size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(r, ExperienceKit::linearGradient(r, {2.4 * v - 1, -1}, {2.4 * v - 0.25, 1},
                                                      {Qt::transparent, rgba(0xFFFFFFFF, 0.08), Qt::transparent}));
    const QColor drop = rgba(0xFFDBD8CE, 0.14);
    painter.setPen(QPen(drop, 1.2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 16; ++i) {
        const double x = h(41 * i + 2) * size.width();
        const double s = 0.12 + 0.025 * (i % 4);
        const double y = positiveMod(h(23 * i + 6) * size.height() + positiveMod(v * size.height() * s, size.height()), size.height());
        painter.setPen(QPen(drop, 1.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(x, y), QPointF(x, y + 18 + 7 * (i % 5)));
        painter.setPen(Qt::NoPen);
        painter.setBrush(drop);
        const double radius = (i % 3) + 1.8;
        painter.drawEllipse(QPointF(x, y), radius, radius);
    }
    painter.restore();
}

void paintSiloWindowFrame(QPainter &painter, const QSizeF &size)
{
    const QRectF r(QPointF(0, 0), size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(rgba(0xFF161816), 18));
    painter.drawRect(r.adjusted(4, 4, -4, -4));
    painter.setPen(QPen(rgba(0xFF4A4D46), 7));
    painter.drawRect(r.adjusted(10, 10, -10, -10));
    painter.setPen(QPen(rgba(0xFFFFFFFF, 0.16), 1));
    painter.drawRect(r.adjusted(13, 13, -13, -13));
    painter.setPen(Qt::NoPen);
    painter.setBrush(rgba(0xFFE3A63A, 0.64));
    for (int j = 0; j <= 5; ++j) {
        const double y = 18 + j * (size.height() - 36) / 5;
        painter.drawEllipse(QPointF(15, y), 2.5, 2.5);
        painter.drawEllipse(QPointF(size.width() - 15, y), 2.5, 2.5);
    }
    painter.restore();
}

void paintSiloPageChrome(QPainter &painter, const QSizeF &size, double t)
{
    const double w = size.width();
    const double ht = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    auto rail = [&](const QRectF &box) {
        QLinearGradient g(box.topLeft(), box.topRight());
        g.setColorAt(0, rgba(0xFF343832, 0.82 * t));
        g.setColorAt(0.5, rgba(0xFF111412, 0.74 * t));
        g.setColorAt(1, rgba(0xFF3B3E37, 0.82 * t));
        painter.fillRect(box, g);
    };
    rail(QRectF(QPointF(0, 42), QPointF(10, ht)));
    rail(QRectF(QPointF(w - 10, 42), QPointF(w, ht)));
    rail(QRectF(QPointF(0, ht - 9), QPointF(w, ht)));
    painter.setPen(QPen(rgba(0xFFE3A63A, 0.68 * t), 1.5));
    painter.drawLine(QPointF(10, 43), QPointF(w - 10, 43));
    painter.drawLine(QPointF(10, ht - 10), QPointF(w - 10, ht - 10));
    painter.setPen(Qt::NoPen);
    painter.setBrush(rgba(0xFFFFD47B, t));
    for (int j = 0; j <= 7; ++j) {
        const double y = 72 + j * (ht - 110) / 7;
        painter.drawEllipse(QPointF(5, y), 2, 2);
        painter.drawEllipse(QPointF(w - 5, y), 2, 2);
    }
    painter.restore();
}

void paintSiloHatch(QPainter &painter, const QSizeF &size, double v)
{
    paintSiloHatch(painter, size, v, siloHatchPlate(size));
}

QBrush siloHatchPlate(const QSizeF &size)
{
    const QPointF c(size.width() / 2, size.height() / 2);
    QRadialGradient g(c, 0.9 * std::min(size.width(), size.height()));
    g.setColorAt(0, rgba(0xFF0D100E));
    g.setColorAt(0.5, rgba(0xFF343832));
    g.setColorAt(1, rgba(0xFF111311));
    return g;
}

void paintSiloHatch(QPainter &painter, const QSizeF &size, double v, const QBrush &plateBrush, bool blades)
{
    const double w = size.width();
    const double ht = size.height();
    const double e = curveAt(Curve::EaseInOutCubic, std::clamp(v, 0.0, 1.0));
    const double d = std::hypot(w, ht);
    const double r = hatchOpening(size, v);
    const QPointF c(w / 2, ht / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The area minus the disc: with the odd-even rule the disc's inside is left out; what of the
    // disc lies beyond the area is off the painted area anyway.
    QPainterPath plate;
    plate.addRect(QRectF(0, 0, w, ht));
    if (r > 0)
        plate.addEllipse(c, r, r);
    painter.setClipRect(QRectF(0, 0, w, ht), Qt::IntersectClip);
    if (plateBrush.style() != Qt::NoBrush)
        painter.fillPath(plate, plateBrush);
    const double k = std::clamp(1 - e, 0.0, 1.0);
    painter.setPen(QPen(rgba(0xFF000000, 0.48 * k), 18));
    for (int i = 0; i < 12 && blades; ++i) {
        const double a = i * kPi / 6;
        const QPointF dir(std::cos(a), std::sin(a));
        painter.drawLine(c + (18 + r) * dir, c + d * dir);
    }
    if (r < 0.54 * d) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(rgba(0xFF090B0A), 20));
        painter.drawEllipse(c, r + 13, r + 13);
        // Past what a painter clipped to the opening shows.
        if (blades) {
            painter.setPen(QPen(rgba(0xFFE3A63A, 0.82), 3));
            painter.drawEllipse(c, r + 13, r + 13);
        }
    }
    painter.fillRect(QRectF(QPointF(0, ht - 8), QPointF(w, ht)), rgba(0xFFE3A63A, 0.52 * k));
    painter.restore();
}

bool SiloStage::sceneTakesPointer(double reveal)
{
    return curveAt(Curve::EaseInOutCubic, reveal) < 0.999;
}

SiloStage::SiloStage(ExperienceHost *host, std::function<void(QPointF, QSizeF)> onWipe, std::function<void()> onExit)
    : QObject(host), m_host(host)
{
    if (QWidget *page = host->child()) {
        m_tint = new SiloTint(page);
        m_tint->setEnabled(false);
    }
    m_scrim = new Scrim;
    host->addLayer(m_scrim, true);
    m_scene = new SiloObservationScene(std::move(onWipe), onExit);
    host->addLayer(m_scene, false);
    m_chrome = new PainterLayer("silo-themed-page-chrome", chromeWithOpacity);
    host->addLayer(m_chrome, true);
    auto *chromeButton = new ChromeButtonLayer(onExit);
    m_chromeButton = chromeButton;
    auto *plateShadow = new TargetShadowLayer(chromeButton->plate(), HatchPlate::kRadius, {{rgba(0xDD000000), {}, 16, 0}});
    plateShadow->setObjectName(QStringLiteral("silo-exit-plate-shadow"));
    m_plateShadow = plateShadow;
    host->addLayer(m_plateShadow, true);
    host->addLayer(m_chromeButton, false);
    auto *hatch = new HatchLayer;
    m_hatch = hatch;
    host->addLayer(hatch->cover(), true);
    host->addLayer(m_hatch, true);
    sync({});
}

// The observation hides the page, so nothing paints it until the reveal, whose first frame would
// then make every skin's picture, shadow and text at once. Painted here a band an ambient frame into
// a picture nobody sees, once the theme has settled, the reveal finds them made (and the exit its
// hatch plate).
void SiloStage::warmPage(const SiloStageState &state)
{
    QWidget *page = m_host->child();
    if (!state.active || state.revealed || state.exiting) {
        if (m_tint && (!state.active || state.exiting))
            static_cast<SiloTint *>(m_tint.data())->forget();
        m_warmedTo = 0;
        m_warmedAt = -1;
        m_tintedTo = 0;
        return;
    }
    if (!page || state.ambient == m_warmedAt || (m_host->theme() && m_host->theme()->isRunning()))
        return;
    m_warmedAt = state.ambient;
    constexpr int kBand = 48;
    if (m_warmedTo > page->height()) {
        // Then the tinted picture the reveal starts from, over and over while the page is hidden,
        // so it is a few frames old at most.
        if (m_tintedTo >= page->height())
            m_tintedTo = 0;
        const QRect band(0, m_tintedTo, page->width(), std::min(kBand, page->height() - m_tintedTo));
        m_tintedTo += band.height();
        if (m_tint)
            static_cast<SiloTint *>(m_tint.data())->prime(band, m_tintedTo >= page->height());
        return;
    }
    if (m_warmedTo == page->height()) {
        // Last, the hatch's plate, so the exit's first frame finds it too.
        static_cast<HatchLayer *>(m_hatch)->preparePlate(m_host->size(), m_host->devicePixelRatioF());
        ++m_warmedTo;
        return;
    }
    const QRect band(0, m_warmedTo, page->width(), std::min(kBand, page->height() - m_warmedTo));
    m_warmedTo += band.height();
    const qreal dpr = page->devicePixelRatioF();
    QImage scratch((QSizeF(band.size()) * dpr).toSize().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    scratch.setDevicePixelRatio(dpr);
    // The children, not the page itself: that would paint them through the tint as well.
    for (QWidget *child : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const QRect part = band & child->geometry();
        if (child->isVisible() && !part.isEmpty())
            child->render(&scratch, QPoint(), QRegion(part.translated(-child->pos())), QWidget::DrawChildren);
    }
}

void SiloStage::sync(const SiloStageState &state)
{
    const bool observing = state.active && !state.exiting;
    if (m_tint)
        m_tint->setEnabled(observing);
    warmPage(state);
    const double e = curveAt(Curve::EaseInOutCubic, state.reveal);
    if (m_tint)
        static_cast<SiloTint *>(m_tint.data())->setKept(observing && state.revealed && e < 1);
    auto *scrim = static_cast<Scrim *>(m_scrim);
    scrim->setVisible(observing);
    if (scrim->eased != e) {
        scrim->eased = e;
        scrim->update();
    }
    auto *scene = static_cast<SiloObservationScene *>(m_scene);
    scene->setVisible(observing && e < 1);
    scene->setAttribute(Qt::WA_TransparentForMouseEvents, !sceneTakesPointer(state.reveal));
    if (scene->window->setState(state.variant, state.reduceMotion ? 0.0 : state.ambient, state.points))
        scene->contentChanged();
    if (scene->opacity != 1 - e) {
        scene->opacity = 1 - e;
        // Only a fading scene pays for the effect.
        auto *fade = dynamic_cast<KeptFade *>(scene->graphicsEffect());
        if (e > 0 && !fade) {
            fade = new KeptFade(scene);
            scene->setGraphicsEffect(fade);
        }
        if (fade)
            fade->setOpacity(1 - e);
        if (e <= 0 && fade)
            scene->setGraphicsEffect(nullptr);
    }
    const bool chrome = state.active && state.revealed && !state.exiting;
    m_chrome->setVisible(chrome);
    static_cast<PainterLayer *>(m_chrome)->setValue(curveAt(Curve::EaseOutCubic, state.reveal));
    auto *chromeButton = static_cast<ChromeButtonLayer *>(m_chromeButton);
    chromeButton->setShown(observing, chrome);
    m_plateShadow->setVisible(chrome);
    // Only the shown plate fades: an effect on the empty layer would paint it through a picture.
    chromeButton->setOpacity(chrome ? curveAt(Curve::EaseOutCubic, state.reveal) : 1.0);
    static_cast<TargetShadowLayer *>(m_plateShadow)->setOpacity(curveAt(Curve::EaseOutCubic, state.reveal));
    static_cast<HatchLayer *>(m_hatch)->setState(state.active && state.exiting, state.hatch);
}
