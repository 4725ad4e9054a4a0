#pragma once
// The pictures the detail benchmarks serve for a title's cover and poster, and whether a page shows
// both.
#include "features/detail/post_detail_hero.h"
#include "features/detail/post_detail_page.h"
#include "shared/network_image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

// A JPEG of a diagonal gradient from `hue`.
inline QByteArray picture(QSize size, int hue)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor::fromHsv(hue, 160, 210));
    g.setColorAt(1, QColor::fromHsv((hue + 70) % 360, 200, 50));
    p.fillRect(image.rect(), g);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

inline bool imagesShown(PostDetailPage *page)
{
    return page && page->hero()->cover()->showsImage() && page->hero()->poster()->image()->showsImage();
}
