// The two views the Silo observation window opens on: the same hillside seen from the top of the
// shelter, once as the grey, dust-blown waste with a ruined city on the horizon, once as the green
// land under a blue sky that the window may show instead.
#include "scene_kit.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace pictures {

namespace {

// Colours and mode for one view. The instances below fill it by position, so a field added or
// moved here must be matched in both. green also selects seeds, shapes and props.
struct Palette {
    QRgb skyTop, skyHorizon, cloudLight, cloudShade;
    QRgb farHills, midGround, nearGround, groundDark;
    QRgb city, cityLit, haze, trunk;
    bool green;
};

const Palette kWaste{0xFF34342F, 0xFF8C8570, 0xFFA29B84, 0xFF3E3C35, 0xFF6E685A, 0xFF564B3F,
                     0xFF3A3128, 0xFF1A1612, 0xFF56534A, 0xFF6E6A5E, 0xFF9A8F74, 0xFF2A241F, false};
const Palette kGreen{0xFF2F6FC4, 0xFFCDE7F4, 0xFFFFFFFF, 0xFF9FB3C9, 0xFF86A98A, 0xFF5E9A45,
                     0xFF3F7D2C, 0xFF1E4416, 0xFF8098AE, 0xFFDCEBF5, 0xFFD7E9F2, 0xFF4A3522, true};

// In units of the 1280 by 720 layout, measured down from the top; code that walks image rows must
// scale it by sy.
const double kHorizon = 372;

// Height of a crest at x. y grows downwards, so noise above 0.5 lifts the land, and the result
// stays within amplitude of base. Callers find the same surface again by repeating the same
// arguments.
double ridgeY(double x, double base, double amplitude, double wavelength, quint32 seed)
{
    return base - amplitude * (fbm(x / wavelength, 0.37, 4, seed) - 0.5) * 2;
}

// A closed band of land from its crest to the bottom edge. tilt pivots around x = 640: 0.05 raises
// the left edge by 32 units and lowers the right by 32. ridgeY leaves it out, so anything placed
// on the band must add the same term.
QPainterPath ground(double base, double amplitude, double wavelength, quint32 seed, double tilt = 0)
{
    QPainterPath path;
    path.moveTo(0, 720);
    for (int x = 0; x <= 1280; x += 4)
        path.lineTo(x, ridgeY(x, base, amplitude, wavelength, seed) + tilt * (x - 640));
    path.lineTo(1280, 720);
    path.closeSubpath();
    return path;
}

// Sky: a gradient with clouds from layered noise, stretched along the horizon.
void paintSky(QImage &image, const Palette &c)
{
    const QColor top = rgba(c.skyTop), horizon = rgba(c.skyHorizon);
    const QColor light = rgba(c.cloudLight), shade = rgba(c.cloudShade);
    const double sx = image.width() / 1280.0, sy = image.height() / 720.0;
    for (int y = 0; y < int(kHorizon * sy) + 2 && y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        const double v = y / sy / kHorizon;
        const QColor base = mix(top, horizon, std::pow(v, 0.8));
        for (int x = 0; x < image.width(); ++x) {
            const double u = x / sx;
            // Perspective: clouds flatten and shrink towards the horizon.
            const double depth = 1 / (0.25 + v * 1.4);
            // depth falls from 4 at the top to about 0.6 at the horizon, so a cloud cell shrinks
            // from 1040 by 280 units to roughly 158 by 42.
            const double n = fbm(u / (260 * depth) + 3.1, y / sy / (70 * depth) + 1.7, 6, c.green ? 3 : 7);
            QColor px = base;
            if (c.green) {
                const double cover = std::clamp((n - 0.52) * 5.5, 0.0, 1.0) * (1 - v * 0.55);
                const double lit = std::clamp((fbm(u / 180 + 9, y / sy / 50 + 2, 4, 19) - 0.35) * 2, 0.0, 1.0);
                px = mix(px, mix(shade, light, 0.35 + 0.65 * lit), cover);
            } else {
                // A low ceiling of dust and cloud: banded, murky, lighter near the horizon.
                const double band = std::clamp((n - 0.3) * 1.8, 0.0, 1.0);
                // The inner blend can pass 1 near the horizon and relies on mix not clamping: n =
                // 0.9 at v = 1 gives about 1.14. The outer weight runs from 0.2 to 0.75.
                px = mix(px, mix(shade, light, std::pow(n, 1.6) + v * 0.3), 0.55 * band + 0.2);
            }
            row[x] = px.rgba();
        }
    }
}

// A texture over the land: mottled light and dark, streaked along the slope.
void paintGroundTexture(QImage &image, const std::function<double(double)> &landTop, const Palette &c, quint32 seed)
{
    const double sx = image.width() / 1280.0, sy = image.height() / 720.0;
    std::vector<double> tops;
    for (int x = 0; x < image.width(); ++x)
        tops.push_back(landTop(x / sx));
    for (int y = int(*std::min_element(tops.begin(), tops.end()) * sy); y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        const double gy = y / sy;
        const double near = std::clamp((gy - kHorizon) / (720 - kHorizon), 0.0, 1.0);
        for (int x = 0; x < image.width(); ++x) {
            const double gx = x / sx;
            if (gy < tops[size_t(x)])
                continue;
            // The scale grows from 0.25 at the horizon to 2.05 at the bottom edge. Cells are wider
            // than tall, 82 by about 20 units up front, which makes the streaks.
            const double scale = 0.25 + near * 1.8;
            const double n = fbm(gx / (40 * scale), gy / (9 * scale + 2), 5, seed);
            const double fine = noise(gx / (3 * scale), gy / (2 * scale), seed + 5);
            double k = (n - 0.5) * (c.green ? 0.5 : 0.62) + (fine - 0.5) * 0.16 * near;
            QColor px = QColor::fromRgba(row[x]);
            px = k > 0 ? mix(px, QColor(c.green ? 0xFFB5D77A : 0xFF9C907A), k) : mix(px, rgba(c.groundDark), -k * 1.4);
            row[x] = px.rgba();
        }
    }
}

void skyline(QPainter &p, const Palette &c)
{
    // The towers draw from this one sequence in order, so an added, removed or reordered call
    // changes the towers after it.
    QRandomGenerator random(c.green ? 401 : 401);
    const double ground = kHorizon + 4;
    for (int i = 0; i < 46; ++i) {
        const double x = 640 + random.bounded(420.0);
        const double w = 6 + random.bounded(16.0);
        // Towers peak near x = 860. x stays within 220 of that, so the last factor remains
        // positive and h is at least 12; the 1.6 power makes low towers more common.
        const double h = 12 + std::pow(random.bounded(1.0), 1.6) * 88 * (1 - std::abs(x - 860) / 260);
        const double lean = c.green ? 0 : (random.bounded(1.0) < 0.25 ? random.bounded(8.0) - 4 : 0);
        QPainterPath t;
        t.moveTo(x, ground);
        t.lineTo(x + lean, ground - h);
        if (c.green) {
            t.lineTo(x + w * 0.5, ground - h - (random.bounded(1.0) < 0.3 ? 10 : 0));
            t.lineTo(x + w, ground - h);
        } else {
            // Broken tops: jagged, some floors gone.
            const int teeth = 2 + int(random.bounded(3));
            for (int k = 1; k <= teeth; ++k)
                t.lineTo(x + lean + w * k / teeth, ground - h + random.bounded(h * 0.35));
        }
        t.lineTo(x + w, ground);
        t.closeSubpath();
        const double fade = 0.55 + 0.45 * random.bounded(1.0);
        p.setPen(Qt::NoPen);
        p.setBrush(mix(rgba(c.city), rgba(c.haze), 1 - fade));
        p.drawPath(t);
        if (c.green) {
            // The sunlit face of each glass tower.
            p.setBrush(rgba(c.cityLit, 0.55));
            p.drawRect(QRectF(x + w * 0.55, ground - h, w * 0.45, h));
        } else {
            // Empty window holes.
            p.setBrush(rgba(0xFF1E1C18, 0.45));
            for (double y = ground - h + 6; y < ground - 3; y += 6)
                for (double wx = x + 2; wx < x + w - 2; wx += 4)
                    if (random.bounded(1.0) < 0.35)
                        p.drawRect(QRectF(wx, y, 1.5, 2.5));
        }
    }
}

// Draws one limb and recurses from its end, varying by hash of the seed, so a seed repeats its
// tree. Angles are in radians with y downwards, so minus half pi points up. tips may be null.
void branch(QPainter &p, QPointF from, double angle, double length, double width, int depth, quint32 seed,
            std::vector<QPointF> *tips, const QColor &colour)
{
    const QPointF to = from + QPointF(std::cos(angle), std::sin(angle)) * length;
    QPainterPath limb;
    limb.moveTo(from);
    const QPointF bend = (from + to) / 2 + QPointF(std::cos(angle + M_PI / 2), std::sin(angle + M_PI / 2)) * (hash(seed) - 0.5) * length * 0.3;
    limb.quadTo(bend, to);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(limb);
    // Depth 0 is left out because the stop below records that end itself.
    if (tips && depth <= 2 && depth > 0)
        tips->push_back(to);
    if (depth == 0 || length < 6) {
        if (tips)
            tips->push_back(to);
        return;
    }
    const int children = 2 + int(hash(seed * 3) * 1.6);
    for (int i = 0; i < children; ++i) {
        // Two children fan out at -0.275 and 0.275 radians, three at -0.55, 0 and 0.55, each with
        // up to 0.2 of jitter.
        const double spread = (i - (children - 1) / 2.0) * 0.55 + (hash(seed * 7 + i) - 0.5) * 0.4;
        // A separate seed per child keeps siblings from repeating one another, and the falling
        // depth ends the recursion.
        branch(p, to, angle + spread, length * (0.68 + hash(seed * 11 + i) * 0.16), width * 0.66, depth - 1, seed * 13 + i + 1, tips, colour);
    }
}

// grid is the image size in pixels, because softly uses it for its layer; foot and height are in
// layout units. On the waste only the bare branches are drawn.
void tree(QPainter &p, QPointF foot, double height, const Palette &c, QSize grid, const QTransform &toImage)
{
    std::vector<QPointF> tips;
    const QColor bark = rgba(c.trunk);
    branch(p, foot, -M_PI / 2 - 0.06, height * 0.34, height * 0.07, 6, 7, &tips, bark);
    if (!c.green)
        return;
    // Foliage: clustered leaf masses on the branch tips, lit from the upper right.
    softly(p, grid, 4, [&](QPainter &q) {
        q.setTransform(toImage);
        q.setPen(Qt::NoPen);
        q.setBrush(rgba(0xFF0F2A0C, 0.3));
        for (const QPointF &t : tips)
            q.drawEllipse(t + QPointF(-3, 6), height * 0.09, height * 0.075);
    });
    // Fill the crown between the tips, so it reads as one mass of leaves and not a ring.
    QPointF crown;
    for (const QPointF &t : tips)
        crown += t / double(tips.size());
    // n is fixed before the loop because the loop appends to tips. Each tip gains a partner 40 per
    // cent of the way to the centre and a little higher.
    for (size_t i = 0, n = tips.size(); i < n; ++i)
        tips.push_back((tips[i] * 0.6 + crown * 0.4) + QPointF(0, -height * 0.04));
    // Three coats from dark to light, each with smaller leaves. The last skips leaves whose hash
    // is 0.45 or lower, so the darker coats show through.
    for (int pass = 0; pass < 3; ++pass) {
        const QColor colour = pass == 0 ? rgba(0xFF2E5E21) : pass == 1 ? rgba(0xFF4C8A32) : rgba(0xFF8FC45A);
        const double r = height * (pass == 0 ? 0.075 : pass == 1 ? 0.058 : 0.028);
        const QPointF shift = pass == 2 ? QPointF(4, -5) : pass == 1 ? QPointF(2, -2) : QPointF();
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (size_t i = 0; i < tips.size(); ++i)
            if (pass < 2 || hash(quint32(i) * 5 + 3) > 0.45)
                p.drawEllipse(tips[i] + shift, r * (0.8 + 0.4 * hash(quint32(i))), r * (0.7 + 0.3 * hash(quint32(i) + 9)));
    }
}

void rock(QPainter &p, QPointF at, double r, const Palette &c, quint32 seed)
{
    QPainterPath shape;
    const int n = 9;
    for (int i = 0; i <= n; ++i) {
        // From pi to two pi with y downwards is the upper half, so closing the outline leaves a
        // flat base. The modulo below gives both ends the same factor, which centres that base on
        // at.
        const double a = M_PI + i * M_PI / n;
        const double k = 0.75 + 0.35 * hash(seed + quint32(i % n));
        const QPointF pt = at + QPointF(std::cos(a) * r * k * 1.3, std::sin(a) * r * k * 0.8);
        if (i == 0)
            shape.moveTo(pt);
        else
            shape.lineTo(pt);
    }
    shape.closeSubpath();
    QLinearGradient fill(at + QPointF(r, -r), at + QPointF(-r, r * 0.3));
    fill.setColorAt(0, c.green ? rgba(0xFF8E9080) : rgba(0xFF5E564A));
    fill.setColorAt(1, c.green ? rgba(0xFF2F352A) : rgba(0xFF15110E));
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(0xFF000000, 0.3));
    p.drawEllipse(at + QPointF(-r * 0.2, 0), r * 1.4, r * 0.22);
    p.setBrush(fill);
    p.drawPath(shape);
}

// Paints a whole view from back to front. Painter coordinates are layout units mapped by toImage,
// while the passes that write pixels directly (sky, ground texture, grain) run only when no
// painter is open on the image.
QImage surface(QSize size, const Palette &c)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(rgba(c.skyHorizon));
    paintSky(image, c);
    QPainter p(&image);
    antialias(p);
    const QTransform toImage = onGrid(size, {1280, 720});
    p.setTransform(toImage);

    // The sun: bright in the clear sky, a pale smudge behind the dust.
    const QPointF sun(c.green ? 930 : 890, c.green ? 120 : 150);
    // softly paints on a separate layer, so the lambda sets toImage itself. The blur is in image
    // pixels and does not grow with the output size.
    softly(p, size, c.green ? 50 : 70, [&](QPainter &q) {
        q.setTransform(toImage);
        q.setPen(Qt::NoPen);
        q.setBrush(c.green ? rgba(0xFFFFF6D8, 0.95) : rgba(0xFFE8DCB8, 0.5));
        q.drawEllipse(sun, c.green ? 110 : 150, c.green ? 110 : 120);
    }, QPainter::CompositionMode_Screen, c.green ? 0.8 : 0.6);
    p.setPen(Qt::NoPen);
    p.setBrush(c.green ? rgba(0xFFFFFFF4) : rgba(0xFFE6DCC0, 0.16));
    p.drawEllipse(sun, c.green ? 26 : 30, c.green ? 26 : 30);
    if (c.green) {
        p.setPen(QPen(rgba(0xFF1E2A36, 0.8), 1.8, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        QRandomGenerator random(31);
        for (int i = 0; i < 7; ++i) {
            const QPointF at(420 + random.bounded(360.0), 110 + random.bounded(120.0));
            const double w = 5 + random.bounded(6.0);
            QPainterPath bird;
            bird.moveTo(at - QPointF(w, w * 0.3));
            bird.quadTo(at - QPointF(w * 0.4, w * 0.5), at);
            bird.quadTo(at + QPointF(w * 0.4, -w * 0.5), at + QPointF(w, -w * 0.3));
            p.drawPath(bird);
        }
    }

    // The far city and the hills before it, both paled by the air.
    skyline(p, c);
    // The ground texture call further down repeats these ridge arguments to find where the land
    // begins, so change both together.
    const QPainterPath far = ground(kHorizon + 6, 10, 120, 11);
    p.setPen(Qt::NoPen);
    p.setBrush(mix(rgba(c.farHills), rgba(c.haze), 0.35));
    p.drawPath(far);
    softly(p, size, 10, [&](QPainter &q) {
        q.setTransform(toImage);
        q.fillRect(QRectF(0, kHorizon - 26, 1280, 40), rgba(c.haze, c.green ? 0.5 : 0.75));
    });

    // Rolling land in three bands, the nearest darkest; the lone tree stands on the middle crest.
    const QPainterPath mid = ground(430, 34, 260, 12, -0.02);
    const QPainterPath near = ground(560, 60, 420, 13, 0.05);
    const QPainterPath front = ground(676, 30, 300, 14, -0.03);
    // Each band shades into the colour the next one starts with. The order matters, since nearer
    // bands cover farther ones, and the tuples hold references, so the paths must outlive this
    // array.
    const std::tuple<const QPainterPath &, QRgb, QRgb> bands[] = {
        {mid, c.farHills, c.midGround}, {near, c.midGround, c.nearGround}, {front, c.nearGround, c.groundDark}};
    for (const auto &[band, top, bottom] : bands) {
        const QRectF b = band.boundingRect();
        QLinearGradient fill(0, b.top(), 0, b.top() + 240);
        fill.setColorAt(0, rgba(top));
        fill.setColorAt(1, rgba(bottom));
        p.setBrush(fill);
        p.drawPath(band);
        // Light along each crest.
        p.setBrush(rgba(c.green ? 0xFFCDEB8E : 0xFFA89C82, 0.14));
        // Taking away the same shape moved down by 3 units leaves a thin strip along the crest.
        p.drawPath(band.subtracted(band.translated(0, 3)));
    }
    // The texture pass writes scan lines directly, so the painter is closed first. Reopening it
    // resets its state, which is why the hints and the transform are set again.
    p.end();
    paintGroundTexture(image, [](double x) { return ridgeY(x, kHorizon + 6, 10, 120, 11); }, c, c.green ? 21 : 23);
    p.begin(&image);
    antialias(p);
    p.setTransform(toImage);

    const double treeX = 318;
    // The foot repeats the middle band's ridge and tilt: at x = 318 the tilt adds 6.44, and 4 more
    // units sink the trunk into the ground.
    tree(p, QPointF(treeX, ridgeY(treeX, 430, 34, 260, 12) - 0.02 * (treeX - 640) + 4), 190, c, size, toImage);

    // Rocks, and on the waste the wreckage of fences and sheet metal; on the green land, flowers.
    QRandomGenerator random(c.green ? 51 : 52);
    for (int i = 0; i < 26; ++i) {
        const double x = random.bounded(1280.0);
        const double band = random.bounded(1.0);
        // About half the rocks go on the near band and the rest on the front one. Either branch
        // draws one random value, so the sequence stays in step.
        const double y = band < 0.5 ? ridgeY(x, 560, 60, 420, 13) + 0.05 * (x - 640) + 10 + random.bounded(90.0)
                                    : ridgeY(x, 676, 30, 300, 14) - 0.03 * (x - 640) + 8 + random.bounded(30.0);
        // 348 is the distance from the horizon to the bottom edge, so a rock halfway down, at y =
        // 546, gets half size, a radius of 3 to 10.
        const double r = (y - kHorizon) / 348 * (6 + random.bounded(14.0));
        rock(p, QPointF(x, y), r, c, quint32(i) * 17 + 3);
    }
    if (!c.green) {
        // A leaning line of fence posts and a torn panel half buried on the near slope.
        p.setPen(QPen(rgba(0xFF1E1A16), 3.2, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 7; ++i) {
            const double x = 780 + i * 52;
            const double y = ridgeY(x, 560, 60, 420, 13) + 0.05 * (x - 640) + 26 + i * 6;
            p.drawLine(QPointF(x, y), QPointF(x + (i % 3 - 1) * 4, y - 24 - i * 3));
        }
        p.setPen(QPen(rgba(0xFF2A2520, 0.8), 1.2));
        // Wires start 16 units above a post's foot. Six spans would join the seven posts, but the
        // one after the fourth post is left out.
        for (int i = 0; i < 6; ++i) {
            const double x = 780 + i * 52;
            const double y = ridgeY(x, 560, 60, 420, 13) + 0.05 * (x - 640) + 10 + i * 6;
            if (i != 3)
                p.drawLine(QPointF(x, y), QPointF(x + 52, y + 6 - 3));
        }
        QPainterPath sheet;
        sheet.moveTo(170, 690);
        sheet.lineTo(214, 652);
        sheet.lineTo(268, 664);
        sheet.lineTo(252, 700);
        sheet.closeSubpath();
        QLinearGradient metal(170, 650, 268, 700);
        metal.setColorAt(0, rgba(0xFF6A5A48));
        metal.setColorAt(0.5, rgba(0xFF4A3A2C));
        metal.setColorAt(1, rgba(0xFF2A2018));
        p.setPen(Qt::NoPen);
        p.setBrush(metal);
        p.drawPath(sheet);
        p.setPen(QPen(rgba(0xFF8A7A62, 0.6), 1));
        for (int i = 1; i < 5; ++i)
            p.drawLine(QPointF(170 + i * 10, 690 - i * 8.6), QPointF(252 + i * 3, 700 - i * 9));
        // Dust driven across the land.
        softly(p, size, 22, [&](QPainter &q) {
            q.setTransform(toImage);
            q.setPen(Qt::NoPen);
            for (int i = 0; i < 9; ++i) {
                const QPointF at(hash(700 + i) * 1280, 390 + hash(710 + i) * 260);
                q.setBrush(rgba(0xFFB0A284, 0.1 + 0.12 * hash(720 + i)));
                q.drawEllipse(at, 160 + hash(730 + i) * 200, 18 + hash(740 + i) * 26);
            }
        });
    } else {
        // Grass blades and wildflowers, larger towards the viewer.
        for (int i = 0; i < 900; ++i) {
            const double x = hash(1000 + i) * 1280;
            // The 0.7 power crowds plants towards the viewer: a hash of 0.5 lands at about 624,
            // not at the midpoint of 595.
            const double y = 470 + std::pow(hash(3000 + i), 0.7) * 250;
            const double near = (y - kHorizon) / 348;
            const bool flower = hash(5000 + i) > 0.86;
            if (flower) {
                p.setPen(Qt::NoPen);
                p.setBrush(hash(6000 + i) > 0.5 ? rgba(0xFFFFE066) : rgba(0xFFF4F4F0));
                p.drawEllipse(QPointF(x, y), 1 + near * 2.6, 1 + near * 2.2);
            } else {
                p.setPen(QPen(hash(7000 + i) > 0.5 ? rgba(0xFF8CC25A, 0.7) : rgba(0xFF2F5E22, 0.7), 0.6 + near, Qt::SolidLine, Qt::RoundCap));
                const double lean = (hash(8000 + i) - 0.3) * 6 * near;
                p.drawLine(QPointF(x, y), QPointF(x + lean, y - 3 - near * 12));
            }
        }
    }
    // The window looks out slightly downwards: the air thickens towards the horizon.
    QLinearGradient air(0, kHorizon - 80, 0, kHorizon + 120);
    // The peak at 0.4 of the 200-unit span falls exactly on the horizon, 292 + 80 = 372, and both
    // ends are clear, so the rectangle shows no edge.
    air.setColorAt(0, rgba(c.haze, 0));
    air.setColorAt(0.4, rgba(c.haze, c.green ? 0.22 : 0.35));
    air.setColorAt(1, rgba(c.haze, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(air);
    p.drawRect(QRectF(0, kHorizon - 80, 1280, 200));
    QRadialGradient vignette(QPointF(640, 360), 800);
    // Darkening starts 440 units from the centre. A corner is about 734 away, so the waste reaches
    // an alpha near 0.41 there.
    vignette.setColorAt(0.55, rgba(0xFF000000, 0));
    vignette.setColorAt(1, rgba(0xFF000000, c.green ? 0.3 : 0.5));
    p.setBrush(vignette);
    p.drawRect(QRectF(0, 0, 1280, 720));
    p.end();
    // Grain comes last so that it also covers the air and vignette gradients.
    grain(image, c.green ? 2.5 : 5, c.green ? 61 : 62);
    // The pictures are named as JPEG, which stores no alpha, so the channel is dropped here.
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Both entries run surface with the same ridge seeds, so the land keeps one outline and the views
// differ through the palette and its green flag.
std::vector<ThemePicture> siloPictures()
{
    return {
        {"silo/surface-green.jpg", {1280, 720}, [](QSize s) { return surface(s, kGreen); }},
        {"silo/surface-observation.jpg", {1280, 720}, [](QSize s) { return surface(s, kWaste); }},
    };
}

} // namespace pictures
