#include "features/special_experience/color_matrix.h"

#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

int channel(double value)
{
    return std::clamp(int(std::lround(value)), 0, 255);
}

} // namespace

ColorMatrix ColorMatrix::fromIdentity(double t) const
{
    Entries mixed;
    for (std::size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = kIdentity[i] + (m_entries[i] - kIdentity[i]) * t;
    return ColorMatrix(mixed);
}

QRgb ColorMatrix::map(QRgb pixel) const
{
    const double in[4] = {double(qRed(pixel)), double(qGreen(pixel)), double(qBlue(pixel)), double(qAlpha(pixel))};
    int out[4];
    for (int row = 0; row < 4; ++row) {
        const double *m = &m_entries[std::size_t(row) * 5];
        out[row] = channel(m[0] * in[0] + m[1] * in[1] + m[2] * in[2] + m[3] * in[3] + m[4]);
    }
    return qRgba(out[0], out[1], out[2], out[3]);
}

QColor ColorMatrix::map(const QColor &color) const
{
    return QColor::fromRgba(map(color.rgba()));
}

void ColorMatrix::apply(QImage &image) const
{
    if (isIdentity() || image.isNull())
        return;
    const QImage::Format original = image.format();
    if (original != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    apply(image, image.rect());
    if (original == QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32);
}

void ColorMatrix::apply(QImage &image, const QRect &area) const
{
    const QRect rect = area & image.rect();
    if (isIdentity() || rect.isEmpty() || image.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    // A page is nearly all opaque pixels: where alpha stays as it is, they take a fixed-point path of
    // nine products (within one unit of map()); the rest go through map() unpremultiplied.
    const Entries &e = m_entries;
    const bool keepsAlpha = e[15] == 0 && e[16] == 0 && e[17] == 0 && e[18] == 1 && e[19] == 0;
    int fixed[3][4];
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            fixed[row][col] = int(std::lround(e[std::size_t(row * 5 + col)] * 65536));
        fixed[row][3] = int(std::lround((e[std::size_t(row * 5 + 3)] * 255 + e[std::size_t(row * 5 + 4)]) * 65536)) + 32768;
    }
    auto mixed = [&fixed](int row, int r, int g, int b) {
        const int v = (fixed[row][0] * r + fixed[row][1] * g + fixed[row][2] * b + fixed[row][3]) >> 16;
        return std::clamp(v, 0, 255);
    };
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb pixel = line[x];
            if (keepsAlpha && qAlpha(pixel) == 255) {
                const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
                line[x] = qRgba(mixed(0, r, g, b), mixed(1, r, g, b), mixed(2, r, g, b), 255);
            } else if (pixel != 0 || !keepsAlpha) {
                line[x] = qPremultiply(map(qUnpremultiply(pixel)));
            }
        }
    }
}

ColorMatrixEffect::ColorMatrixEffect(QObject *parent) : QGraphicsEffect(parent) {}

void ColorMatrixEffect::setMatrix(const ColorMatrix &matrix)
{
    if (matrix == m_matrix)
        return;
    m_matrix = matrix;
    update();
}

void ColorMatrixEffect::attachTo(QWidget *widget)
{
    m_widget = widget;
    widget->setGraphicsEffect(this);
}

void ColorMatrixEffect::draw(QPainter *painter)
{
    if (m_matrix.isIdentity()) {
        drawSource(painter);
        return;
    }
    if (m_widget && m_widget->graphicsEffect() == this) {
        // The painter stands in the widget's coordinates; what Qt repaints is its system clip (and
        // the clip of a cache being filled), anything else of the widget is left as it is.
        const QRect whole = m_widget->rect();
        QRegion region;
        if (QPaintEngine *engine = painter->paintEngine(); engine && !engine->systemClip().isEmpty())
            region = painter->deviceTransform().inverted().map(engine->systemClip());
        if (painter->hasClipping())
            region = region.isEmpty() ? painter->clipRegion() : region & painter->clipRegion();
        region = region.isEmpty() ? QRegion(whole) : region & whole;
        if (region.isEmpty())
            return;
        const qreal ratio = painter->device()->devicePixelRatioF();
        const QSize pixels = (QSizeF(whole.size()) * ratio).toSize();
        if (m_scratch.size() != pixels) {
            m_scratch = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_scratch.setDevicePixelRatio(ratio);
        }
        {
            QPainter clear(&m_scratch);
            clear.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect &rect : region)
                clear.fillRect(rect, Qt::transparent);
        }
        m_widget->render(&m_scratch, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
        for (const QRect &rect : region) {
            const QRect device = QRectF(QRectF(rect).topLeft() * ratio, QRectF(rect).size() * ratio).toAlignedRect();
            m_matrix.apply(m_scratch, device);
            painter->drawImage(QRectF(rect), m_scratch, QRectF(device));
        }
        return;
    }
    QPoint offset;
    QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull())
        return;
    QImage image = source.toImage();
    m_matrix.apply(image);
    const QTransform saved = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(offset, image);
    painter->setWorldTransform(saved);
}

QTransform toProjective2D(const QMatrix4x4 &m)
{
    // QTransform maps (x, y) as x' = m11 x + m21 y + dx over w = m13 x + m23 y + m33.
    return QTransform(m(0, 0), m(1, 0), m(3, 0), m(0, 1), m(1, 1), m(3, 1), m(0, 3), m(1, 3), m(3, 3));
}
