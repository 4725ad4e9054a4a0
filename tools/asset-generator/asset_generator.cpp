// Paints the pictures that the special experiences load by name: backgrounds, props and the
// Harry Potter sprite sheet, in the folder of each theme under the given assets folder. Every
// picture comes from a fixed seed, so a second run writes the same files.
//   asset-generator ASSETS_FOLDER
#include "picture_kit.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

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

void sky(QPainter &p, const QRectF &box, QColor top, QColor bottom)
{
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(box, g);
}

void world(QPainter &p, const QRectF &box, QRgb top, QRgb bottom, QRgb blob, quint32 seed)
{
    sky(p, box, rgb(top), rgb(bottom));
    QRandomGenerator random(seed);
    for (int i = 0; i < 24; ++i) {
        const QPointF at(random.bounded(box.width()), box.height() * (0.4 + random.bounded(0.6)));
        const double r = 30 + random.bounded(120.0);
        QRadialGradient g(at, r);
        g.setColorAt(0, rgb(blob, 150));
        g.setColorAt(1, Qt::transparent);
        p.setBrush(g);
        p.setPen(Qt::NoPen);
        p.drawEllipse(at, r, r * 0.7);
    }
}

void portalGun(QPainter &p, const QRectF &box)
{
    QPainterPath body;
    body.addRoundedRect(QRectF(box.width() * 0.1, box.height() * 0.35, box.width() * 0.6, box.height() * 0.3), 18, 18);
    p.setPen(QPen(rgb(0xFF2A3A2E), 4));
    p.setBrush(rgb(0xFFD9E3E0));
    p.drawPath(body);
    p.setBrush(rgb(0xFF9BFF4A));
    p.drawEllipse(QPointF(box.width() * 0.78, box.height() * 0.5), box.height() * 0.14, box.height() * 0.14);
    p.setBrush(rgb(0xFF8A9490));
    p.drawRect(QRectF(box.width() * 0.22, box.height() * 0.6, box.width() * 0.14, box.height() * 0.3));
}

void hand(QPainter &p, const QRectF &box, QRgb color)
{
    p.setPen(QPen(rgb(color).darker(160), 3));
    p.setBrush(rgb(color));
    p.drawEllipse(QRectF(box.width() * 0.25, box.height() * 0.45, box.width() * 0.5, box.height() * 0.45));
    for (int i = 0; i < 4; ++i)
        p.drawRoundedRect(QRectF(box.width() * (0.24 + i * 0.13), box.height() * 0.1, box.width() * 0.11,
                                 box.height() * 0.45),
                          box.width() * 0.05, box.width() * 0.05);
}

void surface(QPainter &p, const QRectF &box, QRgb skyTop, QRgb skyBottom, QRgb ground)
{
    sky(p, box, rgb(skyTop), rgb(skyBottom));
    QPainterPath hills;
    hills.moveTo(0, box.height() * 0.62);
    for (int i = 0; i <= 8; ++i)
        hills.quadTo(box.width() * (i + 0.5) / 8, box.height() * (0.52 + 0.05 * (i % 2)), box.width() * (i + 1) / 8,
                     box.height() * 0.6);
    hills.lineTo(box.width(), box.height());
    hills.lineTo(0, box.height());
    hills.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(ground));
    p.drawPath(hills);
}

// A twenty-sided die seen face-on, its "1" on the face towards the viewer: the hexagonal outline of
// the icosahedron, the front face, its three neighbours and the six faces at the rim, each lit from
// the top left.
void d20(QPainter &p, const QRectF &box)
{
    const QPointF c = box.center();
    const double r = std::min(box.width(), box.height()) * 0.47;
    auto at = [&](double degrees, double radius) {
        const double a = degrees * M_PI / 180;
        return QPointF(c.x() + std::cos(a) * radius, c.y() + std::sin(a) * radius);
    };
    QPointF rim[6];
    for (int i = 0; i < 6; ++i)
        rim[i] = at(-90 + 60 * i, r);
    const QPointF front[3] = {at(-90, r * 0.56), at(30, r * 0.56), at(150, r * 0.56)};
    struct Face {
        QPointF a, b, c;
        double light;
    };
    const Face faces[] = {
        {front[0], rim[0], rim[1], 0.92}, {front[0], rim[5], rim[0], 1.0},  {front[1], rim[1], rim[2], 0.62},
        {front[1], rim[2], rim[3], 0.42}, {front[2], rim[3], rim[4], 0.36}, {front[2], rim[4], rim[5], 0.7},
        {front[0], front[1], rim[1], 0.8}, {front[1], front[2], rim[3], 0.5}, {front[2], front[0], rim[5], 0.86},
        {front[0], front[1], front[2], 0.74},
    };
    // A soft shadow under the die.
    QRadialGradient shade(c + QPointF(0, r * 0.08), r * 1.05);
    shade.setColorAt(0.8, rgb(0xFF000000, 110));
    shade.setColorAt(1, rgb(0xFF000000, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawEllipse(c + QPointF(0, r * 0.08), r * 1.05, r * 1.05);
    for (const Face &face : faces) {
        QPainterPath path;
        path.moveTo(face.a);
        path.lineTo(face.b);
        path.lineTo(face.c);
        path.closeSubpath();
        const QRectF bounds = path.boundingRect();
        QLinearGradient fill(bounds.topLeft(), bounds.bottomRight());
        const QColor base = QColor::fromHsvF(0.985, 0.86, 0.28 + 0.62 * face.light);
        fill.setColorAt(0, base.lighter(128));
        fill.setColorAt(1, base.darker(135));
        p.setBrush(fill);
        p.setPen(QPen(rgb(0xFFFF9AA6, int(70 + 90 * face.light)), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    }
    // A gloss along the upper left rim.
    QLinearGradient gloss(rim[5], c);
    gloss.setColorAt(0, rgb(0xFFFFFFFF, 80));
    gloss.setColorAt(1, rgb(0xFFFFFFFF, 0));
    QPainterPath shine;
    shine.moveTo(rim[5]);
    shine.lineTo(rim[0]);
    shine.lineTo(front[0]);
    shine.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(gloss);
    p.drawPath(shine);
    // The numbers: the one on the front face, smaller ones on its neighbours.
    auto number = [&](const QString &text, QPointF at, double size, double angle, int alpha) {
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setPixelSize(int(size));
        font.setBold(true);
        p.save();
        p.translate(at);
        p.rotate(angle);
        p.setFont(font);
        p.setPen(rgb(0xFFFFF1E6, alpha));
        p.drawText(QRectF(-size, -size, 2 * size, 2 * size), Qt::AlignCenter, text);
        p.restore();
    };
    const QPointF centre = (front[0] + front[1] + front[2]) / 3;
    number(QStringLiteral("1"), centre + QPointF(0, r * 0.04), r * 0.42, 0, 255);
    number(QStringLiteral("7"), (front[0] + front[1] + rim[1]) / 3, r * 0.16, 60, 190);
    number(QStringLiteral("13"), (front[1] + front[2] + rim[3]) / 3, r * 0.16, 180, 150);
    number(QStringLiteral("19"), (front[2] + front[0] + rim[5]) / 3, r * 0.16, -60, 200);
}

const Asset kAssets[] = {
    {"interstellar/gargantua.png", {1600, 900}, Pictures::gargantua},
    {"interstellar/endurance-ring.png", {256, 256}, Pictures::enduranceRing},
    {"interstellar/mission-robot.png", {208, 420}, Pictures::missionRobot},
    {"rick_and_morty/froopyland.jpg", {1280, 720}, [](QPainter &p, const QRectF &b) { world(p, b, 0xFFFFB3E6, 0xFF5A2A7A, 0xFFFF86D7, 3); }},
    {"rick_and_morty/microverse.jpg", {1280, 720}, [](QPainter &p, const QRectF &b) { world(p, b, 0xFF062032, 0xFF020810, 0xFF57CFFF, 5); }},
    {"rick_and_morty/portal-gun.png", {320, 200}, portalGun},
    {"rick_and_morty/froopy-hand-purple.png", {200, 240}, [](QPainter &p, const QRectF &b) { hand(p, b, 0xFFB58CFF); }},
    {"rick_and_morty/froopy-hand-coral.png", {200, 240}, [](QPainter &p, const QRectF &b) { hand(p, b, 0xFFFF8A7A); }},
    {"harry_potter/gryffindor-overlay.png", {1280, 448}, [](QPainter &p, const QRectF &b) { Pictures::houseOverlay(p, b, Pictures::House::Gryffindor); }},
    {"harry_potter/hufflepuff-overlay.png", {1280, 448}, [](QPainter &p, const QRectF &b) { Pictures::houseOverlay(p, b, Pictures::House::Hufflepuff); }},
    {"harry_potter/slytherin-overlay.png", {1280, 448}, [](QPainter &p, const QRectF &b) { Pictures::houseOverlay(p, b, Pictures::House::Slytherin); }},
    {"harry_potter/realistic-sprite-atlas.png", {768, 768}, Pictures::spriteAtlas},
    {"house_of_the_dragon/dragon-egg.png", {300, 360}, Pictures::dragonEgg},
    {"money_heist/vault-chamber.png", {1280, 720}, Pictures::vaultChamber},
    {"money_heist/velmo-mask.png", {320, 400}, Pictures::heistMask},
    {"stranger_things/realistic-d20.png", {256, 256}, d20},
    {"silo/surface-green.jpg", {1280, 720}, [](QPainter &p, const QRectF &b) { surface(p, b, 0xFF7FC8F8, 0xFFDDEFD0, 0xFF4E8A3A); }},
    {"silo/surface-observation.jpg", {1280, 720}, [](QPainter &p, const QRectF &b) { surface(p, b, 0xFF4A4A40, 0xFF8A8470, 0xFF3A3228); }},
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: asset-generator ASSETS_FOLDER\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    int failures = 0;
    for (const Asset &asset : kAssets) {
        const QString path = root.filePath(QLatin1String(asset.path));
        QDir().mkpath(QFileInfo(path).path());
        const bool jpeg = path.endsWith(QLatin1String(".jpg"));
        QImage image(asset.size, jpeg ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        image.fill(jpeg ? Qt::black : Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        asset.paint(painter, QRectF(QPointF(0, 0), QSizeF(asset.size)));
        painter.end();
        if (!image.save(path, nullptr, jpeg ? 82 : -1)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
