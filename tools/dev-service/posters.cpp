/*
 * Paints a picture in memory and returns it encoded as PNG: a two-hue gradient, a soft light, six
 * translucent circles and the caption on top. The id sets the hue and the circle positions, while
 * the kind sets the size, the font and the text box. Nothing is cached, so each call paints anew.
 */
#include "posters.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

QByteArray artworkPng(ArtworkKind kind, int id, const QString &caption)
{
    const QSize size = kind == ArtworkKind::Poster ? QSize(400, 600)
        : kind == ArtworkKind::Cover               ? QSize(1280, 720)
                                                   : QSize(256, 256);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Id 101 gives 4747 % 360 = 67, and the gradient ends 60 degrees further on, at 127.
    const int hue = (id * 47) % 360;
    QLinearGradient background(0, 0, size.width(), size.height());
    background.setColorAt(0, QColor::fromHsv(hue, 170, 150));
    background.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 200, 45));
    painter.fillRect(image.rect(), background);
    QRadialGradient light(size.width() * 0.7, size.height() * 0.25, size.width() * 0.8);
    light.setColorAt(0, QColor(255, 255, 255, 70));
    light.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillRect(image.rect(), light);
    for (int i = 0; i < 6; ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 18 + i * 4));
        const int r = size.width() / (3 + i);
        painter.drawEllipse(QPoint((id * 37 + i * 91) % size.width(), (id * 53 + i * 67) % size.height()), r, r);
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // Captions scale with the width: 44 pixels on a poster, 142 on a cover.
    font.setPixelSize(kind == ArtworkKind::Avatar ? 110 : size.width() / 9);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 235));
    const QString text = kind == ArtworkKind::Avatar ? caption.left(1).toUpper() : caption;
    // Poster text keeps to the lower half: x 24, y 300, 352 by 276 pixels.
    const QRect box = kind == ArtworkKind::Poster ? QRect(24, size.height() / 2, size.width() - 48, size.height() / 2 - 24)
                                                  : image.rect().adjusted(40, 40, -40, -40);
    painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, text);
    // Painting has to end before the image is read for encoding.
    painter.end();

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}
