/*
 * Takes a URL through three stages: a file path, an image decoded near the shown size, and a
 * picture scaled and cut to the widget's exact device pixels. The first two stages use a result
 * that is ready at once and otherwise wait for it in a coroutine. Late results are recognised by
 * the generation counter, the requested decode size or the picture key, and dropped. The members
 * are touched on the GUI thread only; the worker gets copies. A resize or a new radius restarts
 * only the stages whose input it changes.
 */
#include "shared/network_image.h"

#include "shared/decoded_image_cache.h"
#include "shared/image_file_cache.h"

#include <QCoroFuture>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QtConcurrent>

#include <cmath>
#include <utility>

namespace {

// Any thread. The image covering a box of `pixels`, centred, with its corners cut to `radius`.
QImage coverPicture(const QImage &image, QSize pixels, qreal radius, qreal ratio)
{
    // Needs a non-null image and a non-empty box, or the divisions below have no meaning. The
    // larger ratio wins so that the box is filled: a 200x100 image in a 100x100 box gives max(0.5,
    // 1.0) = 1, so a 100x100 crop is taken from x = 50.
    const QSizeF source = image.size();
    const qreal scale = std::max(pixels.width() / source.width(), pixels.height() / source.height());
    // The part of the image the box shows, at least one pixel each way however thin the image.
    const int usedWidth = std::clamp(int(std::lround(pixels.width() / scale)), 1, image.width());
    const int usedHeight = std::clamp(int(std::lround(pixels.height() / scale)), 1, image.height());
    const QRect crop((image.width() - usedWidth) / 2, (image.height() - usedHeight) / 2, usedWidth, usedHeight);
    // The corners can only be cleared in a format with an alpha channel, which a decoded photo may
    // lack.
    QImage picture = image.copy(crop)
                         .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius > 0) {
        // Only the corners are touched: the area between the box and its rounded outline is cleared.
        QPainterPath corners;
        // Under the odd-even rule a point inside both shapes counts twice and is left out, so just
        // the four corners remain.
        corners.setFillRule(Qt::OddEvenFill);
        const QRectF box(QPointF(0, 0), QSizeF(pixels));
        corners.addRect(box);
        corners.addRoundedRect(box, radius, radius);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        // Removes as much of the picture as the fill is opaque: the black itself never shows, and
        // antialiased edge pixels are cleared in part.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.fillPath(corners, Qt::black);
    }
    // Set after the painting, because the box and radius above are in device pixels; from here on
    // the picture measures itself in logical ones.
    picture.setDevicePixelRatio(ratio);
    return picture;
}

} // namespace

AppNetworkImage::AppNetworkImage(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void AppNetworkImage::setUrl(const QString &url)
{
    const QString resolved = normalizeAppImageUrl(url);
    if (resolved == m_resolvedUrl)
        return;
    m_resolvedUrl = resolved;
    // Makes coroutines still waiting for the previous URL drop their results.
    ++m_generation;
    m_file.reset();
    // Without this the new file would be taken as already decoded whenever its size equals the old
    // one's.
    m_decodedSize.reset();
    // Another URL is another picture: the old one does not linger while the new one loads.
    setImage({});
    if (resolved.isEmpty())
        return;
    m_file = ImageFileCache::getSync(resolved);
    if (m_file)
        requestDecode();
    else
        spawn(followFile(ImageFileCache::load(resolved), m_generation));
}

void AppNetworkImage::setLayoutSize(std::optional<qreal> width, std::optional<qreal> height)
{
    if (m_width == width && m_height == height)
        return;
    m_width = width;
    m_height = height;
    if (width)
        setFixedWidth(qRound(*width));
    if (height)
        setFixedHeight(qRound(*height));
    updateGeometry();
    // The fixed sizes above may already have caused a resize and a request; a second one for the
    // same size does nothing.
    requestDecode();
}

void AppNetworkImage::setCacheSize(std::optional<int> cacheWidth, std::optional<int> cacheHeight)
{
    m_cacheWidth = cacheWidth;
    m_cacheHeight = cacheHeight;
    requestDecode();
}

void AppNetworkImage::setSingleDimension(bool single)
{
    m_singleDimension = single;
    requestDecode();
}

void AppNetworkImage::setCornerRadius(qreal radius)
{
    m_radius = radius;
    // The radius is part of the picture key, so the corners are cut again from the decoded image
    // without another decode.
    preparePicture();
    update();
}

void AppNetworkImage::setPlaceholderColor(const QColor &color)
{
    m_placeholderColor = color;
    update();
}

// Takes the view over as a child and deletes the previous one; null just removes it.
void AppNetworkImage::setPlaceholder(QWidget *view)
{
    delete m_placeholder;
    m_placeholder = view;
    if (view) {
        view->setParent(this);
        view->setGeometry(rect());
    }
    updatePlaceholder();
}

// An explicit size is used as it is, while a layout size is multiplied by the ratio, held between
// 1 and 3. A 100x50 view at ratio 2 gives 200x100, and with singleDimension 200x0.
QSize AppNetworkImage::decodeSize(const DecodeInput &input)
{
    const qreal ratio = std::clamp(input.devicePixelRatio, 1.0, 3.0);
    const auto layout = [](std::optional<qreal> fixed, std::optional<qreal> offered) -> std::optional<qreal> {
        if (fixed)
            return fixed;
        // An unbounded or empty offer says nothing about the size, so that side stays open.
        if (offered && std::isfinite(*offered) && *offered > 0)
            return offered;
        return std::nullopt;
    };
    const auto side = [ratio](std::optional<int> explicitSize, std::optional<qreal> layoutSize) -> int {
        if (explicitSize)
            return *explicitSize;
        if (layoutSize)
            return int(std::lround(*layoutSize * ratio));
        return 0;
    };
    int width = side(input.cacheWidth, layout(input.width, input.maxWidth));
    int height = side(input.cacheHeight, layout(input.height, input.maxHeight));
    if (input.singleDimension && width > 0 && height > 0) {
        // The width is the side kept, unless the height alone was given explicitly.
        if (input.cacheWidth || !input.cacheHeight)
            height = 0;
        else
            width = 0;
    }
    return {width, height};
}

std::optional<QSize> AppNetworkImage::currentDecodeSize() const
{
    const bool fixedSomewhere = m_width || m_height || m_cacheWidth || m_cacheHeight;
    // Before the first layout the offered space is unknown; decoding at the natural size then
    // would waste the work.
    if (!fixedSomewhere && (width() <= 0 || height() <= 0))
        return std::nullopt;
    DecodeInput input;
    input.devicePixelRatio = devicePixelRatioF();
    input.width = m_width;
    input.height = m_height;
    if (width() > 0)
        input.maxWidth = width();
    if (height() > 0)
        input.maxHeight = height();
    input.cacheWidth = m_cacheWidth;
    input.cacheHeight = m_cacheHeight;
    input.singleDimension = m_singleDimension;
    return decodeSize(input);
}

// May be called at any time and as often as wanted: without a file, without a known size or with
// an unchanged size it does nothing.
void AppNetworkImage::requestDecode()
{
    if (!m_file)
        return;
    const std::optional<QSize> size = currentDecodeSize();
    if (!size || size == m_decodedSize)
        return;
    // Recorded before the result is there, so that repeated requests start no second decode and
    // followDecode can tell whether its size is still the wanted one.
    m_decodedSize = size;
    if (QImage cached = DecodedImageCache::find(*m_file, *size); !cached.isNull()) {
        setImage(cached);
        return;
    }
    spawn(followDecode(DecodedImageCache::decode(*m_file, *size), m_generation, *size));
}

QCoro::Task<> AppNetworkImage::followFile(SharedFuture<std::optional<QString>> file, quint64 generation)
{
    // The widget may be deleted while this waits, so no member may be read after the co_await
    // until the pointer is checked.
    QPointer self(this);
    std::optional<QString> path = co_await file;
    if (!self || m_generation != generation)
        co_return;
    if (!path)
        co_return;   // the placeholder stays
    m_file = path;
    requestDecode();
}

QCoro::Task<> AppNetworkImage::followDecode(SharedFuture<QImage> decoding, quint64 generation, QSize size)
{
    QPointer self(this);
    QImage image = co_await decoding;
    // The generation catches a changed URL, the size a resize that has since asked for another
    // decode.
    if (!self || m_generation != generation || m_decodedSize != size)
        co_return;
    setImage(image);   // a file that does not decode shows the placeholder
}

void AppNetworkImage::setImage(const QImage &image)
{
    // Nothing was shown and nothing will be, so imageChanged is not emitted.
    if (image.isNull() && m_image.isNull()) {
        updatePlaceholder();
        return;
    }
    m_image = image;
    m_picture = {};
    m_pictureKey = {};
    preparePicture();
    updatePlaceholder();
    update();
    Q_EMIT imageChanged();
}

void AppNetworkImage::updatePlaceholder()
{
    if (m_placeholder)
        m_placeholder->setVisible(m_image.isNull());
}

QSize AppNetworkImage::sizeHint() const
{
    return QSize(m_width ? qRound(*m_width) : 0, m_height ? qRound(*m_height) : 0);
}

void AppNetworkImage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_placeholder)
        m_placeholder->setGeometry(rect());
    requestDecode();
    preparePicture();
}

void AppNetworkImage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    requestDecode();
}

// A 100x60 widget with radius 8 at ratio 1.5 gives 150x90 pixels and radius 12.
AppNetworkImage::PictureKey AppNetworkImage::pictureKey() const
{
    const qreal ratio = devicePixelRatioF();
    return {m_image.cacheKey(), (QSizeF(size()) * ratio).toSize(), m_radius * ratio, ratio};
}

void AppNetworkImage::preparePicture()
{
    const PictureKey key = pictureKey();
    // One worker runs at a time. A request made meanwhile is dropped here, and followPicture asks
    // again when it ends, so sizes passed through in between are skipped.
    if (m_image.isNull() || key.pixels.isEmpty() || key == m_pictureKey || m_preparing)
        return;
    m_preparing = true;
    spawn(followPicture(QtConcurrent::run(coverPicture, m_image, key.pixels, key.radius, key.ratio), key));
}

QCoro::Task<> AppNetworkImage::followPicture(QFuture<QImage> picture, PictureKey key)
{
    QPointer self(this);
    QImage prepared = co_await picture;
    if (!self)
        co_return;
    m_preparing = false;
    // Taken only if it still fits, and if paintEvent has not made the same picture itself in the
    // meantime.
    if (key == pictureKey() && !(key == m_pictureKey)) {
        m_picture = std::move(prepared);
        m_pictureKey = key;
        update();
        // What kept a copy of the stretched one (the hero's scrim draws the cover into its own
        // picture, over which this widget's repaint does not show) takes this one.
        if (std::exchange(m_stretchedShown, false))
            Q_EMIT imageChanged();
    }
    // The size or the image changed while this one was prepared.
    preparePicture();
}

void AppNetworkImage::paintEvent(QPaintEvent *)
{
    const QRectF box = rect();
    if (box.isEmpty())
        return;
    QPainter painter(this);
    if (m_image.isNull()) {
        if (m_placeholderColor.isValid()) {
            painter.setRenderHint(QPainter::Antialiasing, m_radius > 0);
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_placeholderColor);
            painter.drawRoundedRect(box, m_radius, m_radius);
        }
        return;
    }
    const PictureKey key = pictureKey();
    if (!(key == m_pictureKey)) {
        if (m_pictureKey.source == key.source && !m_picture.isNull()) {
            // Resized (a hover growth): the last picture stretched until the one of this size is ready.
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(box, m_picture);
            m_stretchedShown = true;
            return;
        }
        // Painted before the worker was done: prepared here, once.
        m_picture = coverPicture(m_image, key.pixels, key.radius, key.ratio);
        // With the key recorded, a worker's result for the same key is discarded.
        m_pictureKey = key;
    }
    painter.drawImage(QPointF(0, 0), m_picture);
}
