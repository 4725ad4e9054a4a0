/*
 * Makes the home page's fonts and a layer widget that draws into a pixmap at device resolution and
 * afterwards copies it.
 */
#include "features/home/home_paint.h"

#include "core/theme.h"

#include <QPainter>

#include <algorithm>

QFont homeFont(qreal pixels, int weight)
{
    QFont font(Theme::kFontFamily);
    font.setPixelSize(std::max(1, qRound(pixels)));
    font.setWeight(QFont::Weight(weight));
    return font;
}

CachedPaintLayer::CachedPaintLayer(Draw draw, QWidget *parent) : QWidget(parent), m_draw(std::move(draw))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void CachedPaintLayer::invalidate()
{
    m_picture = QPixmap();
    update();
}

void CachedPaintLayer::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // A 100 × 50 layer needs 200 × 100 pixels at ratio 2, so a changed ratio also draws again.
    // invalidate() relies on this check: its null pixmap matches no visible size.
    if (m_picture.size() != pixels) {
        m_picture = QPixmap(pixels);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter painter(&m_picture);
        painter.setRenderHint(QPainter::Antialiasing);
        m_draw(painter, size());
    }
    QPainter(this).drawPixmap(0, 0, m_picture);
}
