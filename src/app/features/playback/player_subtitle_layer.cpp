/*
 * Lays out, renders and paints the subtitle text over the area of the parent widget. Each setter
 * that changes the result ends in invalidate, which drops the layout and the cached picture and
 * announces the change. Nothing is rebuilt until a getter or a paint asks for it: the layout comes
 * first, since the picture is drawn from its lines and bounds. The same cached picture serves the
 * layer's own painting and outside callers of composedImage.
 */
#include "features/playback/player_subtitle_layer.h"

#include "core/theme.h"
#include "features/playback/player_subtitle_appearance.h"
#include "shared/backdrop_blur.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kReferenceArea = 1920.0 * 1080.0;
constexpr double kLiftWithControls = 88, kLiftWithoutControls = 12, kMaxLift = 220;
// The two shadows' blur radii, and the sigma a radius stands for.
constexpr double kShadowRadii[] = {8, 12};
// Gives about 5.12 for radius 8 and 7.43 for radius 12.
double sigmaOf(double radius)
{
    return radius * 0.57735 + 0.5;
}

} // namespace

QString playerSubtitleDisplayText(const QStringList &entries)
{
    QStringList kept;
    for (const QString &entry : entries) {
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    return kept.join(u'\n');
}

double playerSubtitleScale(QSizeF viewSize)
{
    // Each side is floored at 0 first, so two negative sides cannot multiply into a positive area.
    // A 1280×720 view has 0.444 of the reference area, which gives a factor of 0.667.
    const double area = std::max(0.0, viewSize.width()) * std::max(0.0, viewSize.height());
    return std::sqrt(std::min(1.0, area / kReferenceArea));
}

double playerSubtitleLift(bool controlsVisible, double verticalOffset, double controlsClearance)
{
    const double room = controlsVisible ? std::max(kLiftWithControls, controlsClearance) : kLiftWithoutControls;
    const double lift = room + verticalOffset;
    // NaN is replaced before clamping, because std::clamp would pass it through. Shown controls
    // with clearance 120 and offset 10 lift by 130; hidden ones with offset -20 come to -8, raised
    // to 0.
    return std::clamp(std::isnan(lift) ? 0.0 : lift, 0.0, kMaxLift);
}

PlayerSubtitleLayer::PlayerSubtitleLayer(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("player-subtitle-layer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // While the base constructor runs, events cannot reach this class's overrides, so the initial
    // parent has to be picked up here.
    followParent();
}

PlayerSubtitleLayer::~PlayerSubtitleLayer() = default;

void PlayerSubtitleLayer::setAppearance(const PlayerSubtitleAppearanceController *appearance)
{
    if (m_appearance == appearance)
        return;
    // The old controller is cut off first; otherwise its later changes would still invalidate a
    // layer that no longer reads it.
    disconnect(m_appearanceConnection);
    m_appearance = appearance;
    if (appearance)
        m_appearanceConnection = connect(appearance, &PlayerSubtitleAppearanceController::changed, this,
                                         &PlayerSubtitleLayer::invalidate);
    invalidate();
}

void PlayerSubtitleLayer::setLines(const QString &primary, const QString &secondary)
{
    const QString text = playerSubtitleDisplayText({primary, secondary});
    if (text == m_text)
        return;
    m_text = text;
    invalidate();
}

void PlayerSubtitleLayer::setControlsVisible(bool visible)
{
    if (visible == m_controlsVisible)
        return;
    m_controlsVisible = visible;
    invalidate();
}

void PlayerSubtitleLayer::setControlsClearance(double clearance)
{
    if (clearance == m_controlsClearance)
        return;
    m_controlsClearance = clearance;
    // With the controls hidden the clearance plays no part in the lift, so it is only stored;
    // showing them later invalidates anyway.
    if (m_controlsVisible)
        invalidate();
}

double PlayerSubtitleLayer::scaledFontSize() const
{
    const double fontSize = m_appearance ? m_appearance->fontSize() : PlayerSubtitleSettings::kDefaultFontSize;
    return fontSize * playerSubtitleScale(QSizeF(size()));
}

double PlayerSubtitleLayer::lift() const
{
    return playerSubtitleLift(m_controlsVisible, m_appearance ? m_appearance->verticalOffset() : 0.0, m_controlsClearance);
}

int PlayerSubtitleLayer::lineCount() const
{
    layOut();
    return int(m_layouts.size());
}

const QTextLayout &PlayerSubtitleLayer::lineLayout(int index) const
{
    layOut();
    return *m_layouts.at(size_t(index));
}

QRectF PlayerSubtitleLayer::textBounds() const
{
    layOut();
    return m_bounds;
}

QImage PlayerSubtitleLayer::composedImage(QPointF *origin) const
{
    if (!m_cacheValid)
        renderCache();
    // The origin has a meaning only when the returned image is not null, as it is not reset when
    // there is no text.
    if (origin)
        *origin = m_cacheOrigin;
    return m_cache;
}

void PlayerSubtitleLayer::invalidate()
{
    m_laidOut = false;
    m_cacheValid = false;
    update();
    Q_EMIT composedImageChanged();
}

void PlayerSubtitleLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    invalidate();
}

void PlayerSubtitleLayer::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        invalidate();
}

void PlayerSubtitleLayer::followParent()
{
    if (m_followed == parentWidget())
        return;
    // Without this, a former parent's resizes would keep arriving at this filter after the layer
    // has moved.
    if (m_followed)
        m_followed->removeEventFilter(this);
    m_followed = parentWidget();
    if (m_followed) {
        m_followed->installEventFilter(this);
        setGeometry(m_followed->rect());
    }
}

bool PlayerSubtitleLayer::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        followParent();
    return QWidget::event(event);
}

bool PlayerSubtitleLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_followed && event->type() == QEvent::Resize)
        setGeometry(m_followed->rect());
    return QWidget::eventFilter(watched, event);
}

void PlayerSubtitleLayer::layOut() const
{
    if (m_laidOut)
        return;
    // Set before the early return, so an empty text counts as laid out too, with no lines and
    // empty bounds.
    m_laidOut = true;
    m_layouts.clear();
    m_bounds = {};
    if (m_text.isEmpty())
        return;
    QFont font(Theme::kFontFamily);
    font.setPixelSize(std::max(1, int(std::lround(scaledFontSize()))));
    font.setWeight(QFont::ExtraBold);
    const double width = std::max(1.0, double(this->width()) - 2 * kHorizontalMargin);
    // Each line on its own: the toolkit's bidi then starts from that line's first strong character.
    const QStringList lines = m_text.split(u'\n');
    // Runs on across all lines and their wrapped rows, so every layout can share one position
    // below and y ends as the total height.
    double y = 0;
    for (const QString &line : lines) {
        auto layout = std::make_unique<QTextLayout>(line, font);
        QTextOption option(Qt::AlignHCenter);
        option.setTextDirection(line.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
            row.setLineWidth(width);
            row.setPosition(QPointF(0, y));
            y += row.height();
        }
        layout->endLayout();
        m_layouts.push_back(std::move(layout));
    }
    // Bottom-centred, raised by the lift; lines are placed in layer coordinates.
    const double top = height() - lift() - y;
    for (auto &layout : m_layouts)
        layout->setPosition(QPointF(kHorizontalMargin, top));
    QRectF bounds;
    // Uses the natural text rectangles, not the full row width, so the cached picture covers only
    // the area the text occupies.
    for (auto &layout : m_layouts)
        for (int i = 0; i < layout->lineCount(); ++i)
            bounds |= layout->lineAt(i).naturalTextRect().translated(layout->position());
    m_bounds = bounds;
}

void PlayerSubtitleLayer::renderCache() const
{
    layOut();
    m_cacheValid = true;
    m_cache = {};
    if (m_bounds.isEmpty())
        return;
    // Three sigmas of the wider shadow leave room for its fade: 3 × 7.43 rounds up to 23 on each
    // side.
    const double pad = std::ceil(3 * sigmaOf(kShadowRadii[1]));
    const QRectF area = m_bounds.adjusted(-pad, -pad, pad, pad);
    const qreal ratio = devicePixelRatioF();
    m_cacheOrigin = area.topLeft();

    // `scale` below 1 draws a smaller picture of the same area.
    const auto draw = [&](const QColor &colour, double scale) {
        // A 400×100 area at device ratio 2 becomes 800×200 pixels at full scale and 400×100 at
        // half. At least one pixel is kept so the painter has a valid image.
        QImage image((area.size() * ratio * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(colour);
        painter.scale(ratio * scale, ratio * scale);
        // The layouts are placed in layer coordinates, so the area's corner is shifted to the
        // image's origin.
        painter.translate(-m_cacheOrigin);
        for (const auto &layout : m_layouts)
            layout->draw(&painter, QPointF());
        return image;
    };
    m_cache = draw(Qt::white, 1);
    // The shadows are soft, so they are blurred at half the size: a quarter of the work.
    constexpr double kShadowScale = 0.5;
    const QImage shape = draw(Qt::black, kShadowScale);
    QImage shadows(m_cache.size(), QImage::Format_ARGB32_Premultiplied);
    shadows.fill(Qt::transparent);
    {
        QPainter painter(&shadows);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (double radius : kShadowRadii) {
            // Each radius starts from a fresh copy of the sharp shape; blurring the same image
            // twice would add the blurs up.
            QImage shadow = shape;
            // Sigma is in layer units, so it is scaled by the same factors as the image it is
            // applied to.
            blurImage(shadow, sigmaOf(radius) * ratio * kShadowScale);
            painter.drawImage(QRect(QPoint(), shadows.size()), shadow);
        }
        // The text over its shadows.
        painter.drawImage(QPoint(), m_cache);
    }
    m_cache = shadows;
    // Set last, since the composition above works in raw pixels; from here on the image draws at
    // its size in layer units.
    m_cache.setDevicePixelRatio(ratio);
}

void PlayerSubtitleLayer::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty())
        return;
    QPointF origin;
    const QImage image = composedImage(&origin);
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(origin, image);
}
