#include "shared/backdrop_blur.h"

#include "core/theme.h"

#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

double PerformanceTuning::blurSigma(double requested)
{
    if (!(requested > 0))
        return 0.0;
    return std::clamp(requested, 0.0, 8.0);
}

namespace {

// Box widths whose three passes approximate a Gaussian (after W. Jarosz and I. Kuckir).
std::vector<int> boxesForGauss(double sigma, int passes)
{
    const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = std::round((12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes)
                                / (-4 * lower - 4));
    std::vector<int> sizes;
    for (int i = 0; i < passes; ++i)
        sizes.push_back(i < m ? lower : upper);
    return sizes;
}

void boxPass(const QImage &from, QImage &to, int radius, bool horizontal)
{
    const int w = from.width(), h = from.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    // Raw rows once: scanLine() on a shared image checks for a detach on every call.
    const uchar *source = from.constBits();
    uchar *target = to.bits();
    const qsizetype sourceLine = from.bytesPerLine(), targetLine = to.bytesPerLine();
    const qsizetype sourceStep = horizontal ? 4 : sourceLine, targetStep = horizontal ? 4 : targetLine;
    const int window = 2 * radius + 1;
    const int half = window / 2;
    for (int line = 0; line < lines; ++line) {
        const uchar *in = source + (horizontal ? line * sourceLine : line * 4);
        uchar *out = target + (horizontal ? line * targetLine : line * 4);
        auto pixel = [&](int i) {
            return *reinterpret_cast<const QRgb *>(in + std::clamp(i, 0, length - 1) * sourceStep);
        };
        int sum[4] = {0, 0, 0, 0};
        for (int i = -radius - 1; i < radius; ++i) {
            const QRgb p = pixel(i);
            sum[0] += qAlpha(p), sum[1] += qRed(p), sum[2] += qGreen(p), sum[3] += qBlue(p);
        }
        for (int i = 0; i < length; ++i) {
            const QRgb add = pixel(i + radius), drop = pixel(i - radius - 1);
            sum[0] += qAlpha(add) - qAlpha(drop);
            sum[1] += qRed(add) - qRed(drop);
            sum[2] += qGreen(add) - qGreen(drop);
            sum[3] += qBlue(add) - qBlue(drop);
            *reinterpret_cast<QRgb *>(out + i * targetStep) =
                qRgba((sum[1] + half) / window, (sum[2] + half) / window, (sum[3] + half) / window, (sum[0] + half) / window);
        }
    }
}

// Renders what lies behind `owner` (its ancestors without their other children, and the siblings
// stacked below the owner's branch) into `painter`, which is set up in window coordinates.
void renderBehind(QPainter &painter, QWidget *owner, const QRect &area)
{
    QList<QWidget *> chain;
    for (QWidget *w = owner->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        chain.prepend(w);
    QWidget *window = owner->window();
    for (int k = 0; k < chain.size(); ++k) {
        QWidget *ancestor = chain[k];
        QWidget *next = k + 1 < chain.size() ? chain[k + 1] : owner;
        const QPoint offset = ancestor == window ? QPoint() : ancestor->mapTo(window, QPoint());
        const QRect local = area.translated(-offset).intersected(ancestor->rect());
        if (local.isEmpty())
            continue;
        ancestor->render(&painter, offset + local.topLeft(), QRegion(local), QWidget::RenderFlags());
        for (QObject *object : ancestor->children()) {
            if (object == next)
                break;
            auto *child = qobject_cast<QWidget *>(object);
            if (!child || child->isWindow() || !child->isVisible())
                continue;
            const QRect overlap = child->geometry().intersected(local);
            if (overlap.isEmpty())
                continue;
            const QRect source = overlap.translated(-child->pos());
            // Only as it shows on screen: a child fills its background only when it asks to, so a
            // see-through layer must not lay its palette's window colour over what lies beneath.
            child->render(&painter, offset + overlap.topLeft(), QRegion(source), QWidget::DrawChildren);
        }
    }
}

} // namespace

void blurImage(QImage &image, double sigma)
{
    if (sigma <= 0 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage scratch(image.size(), image.format());
    for (int box : boxesForGauss(sigma, 3)) {
        const int radius = (box - 1) / 2;
        boxPass(image, scratch, radius, true);
        boxPass(scratch, image, radius, false);
    }
}

BackdropBlur::BackdropBlur(QWidget *owner, double sigma) : m_owner(owner), m_sigma(sigma) {}

void BackdropBlur::invalidate()
{
    m_builtSize = QSize();
    m_owner->update();
}

void BackdropBlur::paint(QPainter &painter)
{
    const QPoint at = m_owner->mapTo(m_owner->window(), QPoint());
    if ((at != m_builtAt || m_owner->size() != m_builtSize) && !m_rebuildQueued) {
        // Never render other widgets from inside a paint: build after it and paint again.
        m_rebuildQueued = true;
        QPointer<QWidget> owner = m_owner;
        QTimer::singleShot(0, m_owner, [this, owner] {
            if (!owner)
                return;
            m_rebuildQueued = false;
            rebuild();
            m_owner->update();
        });
    }
    if (m_picture.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(m_owner->rect()), m_picture);
    painter.restore();
}

void BackdropBlur::rebuild()
{
    const QSize size = m_owner->size();
    m_builtAt = m_owner->mapTo(m_owner->window(), QPoint());
    m_builtSize = size;
    if (size.isEmpty() || m_sigma <= 0) {
        m_picture = QImage();
        return;
    }
    // Small enough that the blur itself is a few pixels wide.
    const double scale = std::clamp(2.0 / m_sigma, 0.05, 0.5);
    const QSize small(std::max(1, int(std::ceil(size.width() * scale))), std::max(1, int(std::ceil(size.height() * scale))));
    QImage picture(small, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Theme::color(Theme::kBackground));
    {
        QPainter painter(&picture);
        painter.scale(double(small.width()) / size.width(), double(small.height()) / size.height());
        painter.translate(-m_builtAt);
        renderBehind(painter, m_owner, QRect(m_builtAt, size));
    }
    blurImage(picture, m_sigma * scale);
    m_picture = std::move(picture);
}
