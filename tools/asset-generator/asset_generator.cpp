// Paints the pictures that the special experiences load by name: backgrounds, props and the
// Harry Potter sprite sheet, in the folder of each theme under the given assets folder. Every
// picture comes from a fixed seed, so a second run writes the same files.
//   asset-generator ASSETS_FOLDER [PATH_PREFIX]   (only the pictures whose path starts so)
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include "picture_kit.h"

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

using Painter = std::function<void(QPainter &, const QRectF &)>;

struct Asset {
    const char *path;
    QSize size;
    Painter paint;
};

QColor rgb(QRgb value, int alpha = 255)
{
    QColor c = QColor::fromRgba(value);
    c.setAlpha(alpha);
    return c;
}

void stars(QPainter &p, const QRectF &box, quint32 seed, int count, QColor color)
{
    QRandomGenerator random(seed);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const QPointF at(random.bounded(box.width()), random.bounded(box.height()));
        color.setAlpha(60 + int(random.bounded(180)));
        p.setBrush(color);
        const double r = 0.4 + random.bounded(1.4);
        p.drawEllipse(at, r, r);
    }
}

void sky(QPainter &p, const QRectF &box, QColor top, QColor bottom)
{
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(box, g);
}

void gargantua(QPainter &p, const QRectF &box)
{
    sky(p, box, rgb(0xFF02040A), rgb(0xFF0A0E1A));
    stars(p, box, 14, 420, Qt::white);
    const QPointF c = box.center();
    const double r = box.height() * 0.22;
    for (int ring = 0; ring < 3; ++ring) {
        QRadialGradient glow(c, r * (2.4 - ring * 0.4));
        glow.setColorAt(0, rgb(0xFFFFD9A0, 200 - ring * 50));
        glow.setColorAt(0.45, rgb(0xFFF5B041, 120 - ring * 30));
        glow.setColorAt(1, Qt::transparent);
        p.setBrush(glow);
        p.setPen(Qt::NoPen);
        p.drawEllipse(c, r * (2.4 - ring * 0.4), r * (0.7 - ring * 0.12));
    }
    p.setBrush(Qt::black);
    p.drawEllipse(c, r, r);
    p.setPen(QPen(rgb(0xFFFFE2B0, 220), r * 0.06));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r * 1.04, r * 1.04);
}

void ringProp(QPainter &p, const QRectF &box)
{
    const QPointF c = box.center();
    const double r = box.width() * 0.42;
    p.setPen(QPen(rgb(0xFFB8C4D0), r * 0.12));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
    p.setPen(QPen(rgb(0xFF5A6672), r * 0.03));
    for (int i = 0; i < 12; ++i) {
        const double a = i * M_PI / 6;
        p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * (r * 0.88), c + QPointF(std::cos(a), std::sin(a)) * (r * 1.12));
    }
}

void robot(QPainter &p, const QRectF &box)
{
    const double w = box.width();
    p.setPen(QPen(rgb(0xFF1E252D), 3));
    for (int i = 0; i < 4; ++i) {
        QLinearGradient g(0, 0, 0, box.height());
        g.setColorAt(0, rgb(0xFF9AA4AE));
        g.setColorAt(1, rgb(0xFF4A545E));
        p.setBrush(g);
        p.drawRect(QRectF(w * (0.14 + i * 0.18), box.height() * 0.08, w * 0.16, box.height() * 0.84));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0xFFE8EEF3));
    p.drawRect(QRectF(w * 0.2, box.height() * 0.2, w * 0.6, box.height() * 0.06));
}

void houseOverlay(QPainter &p, const QRectF &box, QRgb deep, QRgb accent)
{
    QRadialGradient g(box.center(), box.width() * 0.6);
    g.setColorAt(0, rgb(accent, 90));
    g.setColorAt(0.6, rgb(deep, 160));
    g.setColorAt(1, rgb(deep, 0));
    p.fillRect(box, g);
    QPainterPath crest;
    const double w = box.width(), h = box.height();
    crest.moveTo(w * 0.3, h * 0.25);
    crest.lineTo(w * 0.7, h * 0.25);
    crest.lineTo(w * 0.7, h * 0.55);
    crest.quadTo(w * 0.7, h * 0.75, w * 0.5, h * 0.82);
    crest.quadTo(w * 0.3, h * 0.75, w * 0.3, h * 0.55);
    crest.closeSubpath();
    p.setPen(QPen(rgb(accent, 200), 6));
    p.setBrush(rgb(deep, 180));
    p.drawPath(crest);
}

void spriteAtlas(QPainter &p, const QRectF &box)
{
    const double cell = box.width() / 3;
    const QRgb colors[] = {0xFFFFD36A, 0xFFE0B84F, 0xFFF2C94C, 0xFF9FD8B5, 0xFFD8E1E8, 0xFFFF9A5C, 0xFFB58CFF, 0xFF7FD1FF, 0xFFFFFFFF};
    for (int k = 1; k < 9; ++k) {
        const QPointF c(cell * (k % 3) + cell / 2, cell * (k / 3) + cell / 2);
        QRadialGradient g(c, cell * 0.45);
        g.setColorAt(0, rgb(colors[k]));
        g.setColorAt(0.35, rgb(colors[k], 160));
        g.setColorAt(1, Qt::transparent);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, cell * 0.45, cell * 0.45);
    }
}

void egg(QPainter &p, const QRectF &box)
{
    QPainterPath shell;
    const double w = box.width(), h = box.height();
    shell.moveTo(w * 0.5, h * 0.06);
    shell.cubicTo(w * 0.86, h * 0.1, w * 0.94, h * 0.66, w * 0.5, h * 0.94);
    shell.cubicTo(w * 0.06, h * 0.66, w * 0.14, h * 0.1, w * 0.5, h * 0.06);
    QRadialGradient g(QPointF(w * 0.4, h * 0.35), w * 0.6);
    g.setColorAt(0, rgb(0xFFE8A35A));
    g.setColorAt(0.6, rgb(0xFF8A3A1C));
    g.setColorAt(1, rgb(0xFF2A0E08));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(shell);
    p.setClipPath(shell);
    p.setPen(QPen(rgb(0xFF3A140A, 160), 3));
    for (int i = 0; i < 7; ++i)
        p.drawArc(QRectF(w * (0.1 + i * 0.1), h * (0.2 + (i % 3) * 0.15), w * 0.3, h * 0.2), 0, 180 * 16);
}

void chamber(QPainter &p, const QRectF &box)
{
    sky(p, box, rgb(0xFF1A1212), rgb(0xFF060404));
    const QPointF c = box.center();
    for (int ring = 6; ring > 0; --ring) {
        p.setPen(QPen(rgb(0xFF8A6A4A, 80 + ring * 20), 4));
        p.setBrush(rgb(0xFF2A1E18, 200));
        p.drawEllipse(c, box.height() * 0.07 * ring, box.height() * 0.07 * ring);
    }
}

void mask(QPainter &p, const QRectF &box)
{
    const double w = box.width(), h = box.height();
    QPainterPath face;
    face.moveTo(w * 0.2, h * 0.2);
    face.quadTo(w * 0.5, h * 0.05, w * 0.8, h * 0.2);
    face.quadTo(w * 0.9, h * 0.6, w * 0.5, h * 0.95);
    face.quadTo(w * 0.1, h * 0.6, w * 0.2, h * 0.2);
    p.setPen(QPen(rgb(0xFF2A1A14), 4));
    p.setBrush(rgb(0xFFF2E6DA));
    p.drawPath(face);
    p.setBrush(rgb(0xFF1A1010));
    p.drawEllipse(QPointF(w * 0.37, h * 0.42), w * 0.07, h * 0.04);
    p.drawEllipse(QPointF(w * 0.63, h * 0.42), w * 0.07, h * 0.04);
    p.setPen(QPen(rgb(0xFF1A1010), 6));
    p.drawArc(QRectF(w * 0.32, h * 0.55, w * 0.36, h * 0.2), 200 * 16, 140 * 16);
}

const Asset kAssets[] = {
    {"interstellar/gargantua.png", {1280, 720}, gargantua},
    {"interstellar/endurance-ring.png", {256, 256}, ringProp},
    {"interstellar/mission-robot.png", {240, 320}, robot},
    {"harry_potter/gryffindor-overlay.png", {512, 512}, [](QPainter &p, const QRectF &b) { houseOverlay(p, b, 0xFF5C0E16, 0xFFE0B84F); }},
    {"harry_potter/hufflepuff-overlay.png", {512, 512}, [](QPainter &p, const QRectF &b) { houseOverlay(p, b, 0xFF3D2E07, 0xFFF2C94C); }},
    {"harry_potter/slytherin-overlay.png", {512, 512}, [](QPainter &p, const QRectF &b) { houseOverlay(p, b, 0xFF0B3D2A, 0xFF9FD8B5); }},
    {"harry_potter/realistic-sprite-atlas.png", {384, 384}, spriteAtlas},
    {"house_of_the_dragon/dragon-egg.png", {240, 320}, egg},
    {"money_heist/vault-chamber.png", {960, 540}, chamber},
    {"money_heist/velmo-mask.png", {256, 320}, mask},
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: asset-generator ASSETS_FOLDER [PATH_PREFIX]\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    const QString only = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString();
    int failures = 0;
    const auto write = [&](const char *name, const QImage &image) {
        const QString path = root.filePath(QLatin1String(name));
        QDir().mkpath(QFileInfo(path).path());
        if (!image.save(path, nullptr, path.endsWith(QLatin1String(".jpg")) ? 82 : -1)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        }
    };
    for (const Asset &asset : kAssets) {
        if (!QLatin1String(asset.path).startsWith(only))
            continue;
        const bool jpeg = QLatin1String(asset.path).endsWith(QLatin1String(".jpg"));
        QImage image(asset.size, jpeg ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        image.fill(jpeg ? Qt::black : Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        asset.paint(painter, QRectF(QPointF(0, 0), QSizeF(asset.size)));
        painter.end();
        write(asset.path, image);
    }
    for (const auto &theme : {pictures::rickAndMortyPictures(), pictures::strangerThingsPictures(), pictures::siloPictures()})
        for (const pictures::ThemePicture &picture : theme)
            if (QLatin1String(picture.path).startsWith(only))
                write(picture.path, picture.render(picture.size));
    return failures ? 1 : 0;
}
