// Passes the theme pictures share on top of QPainter: colours, smooth noise, blur and glow
// layers, and per-pixel rendering. Everything is deterministic: the same seed draws the same
// picture.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <cmath>
#include <functional>

namespace PictureKit {

constexpr double kPi = 3.14159265358979323846;

QColor rgba(QRgb value, double alpha = 1.0);
QColor mix(const QColor &a, const QColor &b, double t);
double clamp01(double x);
double smoothstep(double edge0, double edge1, double x);

// Smooth value noise in [0, 1] and its sum over octaves (each half the size of the last).
double noise(double x, double y, quint32 seed);
double fbm(double x, double y, quint32 seed, int octaves);
// A fixed pseudo-random value in [0, 1) for an integer lattice point.
double hash(int x, int y, quint32 seed);

QImage canvas(QSize size);
// A blur close to a Gaussian of the given radius (three box passes), of a premultiplied image.
QImage blurred(const QImage &image, double radius);

using Draw = std::function<void(QPainter &)>;
// Paints into a layer of its own, blurs it and lays it down: glows, haze and soft shadows.
void softLayer(QPainter &p, double radius, const Draw &draw, double opacity = 1.0,
               QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);
// Paints into a layer of its own and lays it down at an opacity (overlapping strokes do not add).
void layer(QPainter &p, const Draw &draw, double opacity,
           QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);
// Shading of a surface: fills `shape` with `base`, darkened away from the light and lit on the
// side that faces it; light runs from `lit` (bright) to `shade` (dark).
void shadedFill(QPainter &p, const QPainterPath &shape, const QColor &base, QPointF lit, QPointF shade,
                double highlight = 1.25, double shadow = 0.45);

// Renders a picture pixel by pixel: the function returns the premultiplied colour of (x, y).
QImage perPixel(QSize size, const std::function<QRgb(double x, double y)> &pixel);
QRgb premultiplied(double r, double g, double b, double a);

} // namespace PictureKit

// The painters of the theme pictures, each filling the box it is given.
namespace Pictures {
void gargantua(QPainter &p, const QRectF &box);
void enduranceRing(QPainter &p, const QRectF &box);
void missionRobot(QPainter &p, const QRectF &box);
void vaultChamber(QPainter &p, const QRectF &box);
void heistMask(QPainter &p, const QRectF &box);
void dragonEgg(QPainter &p, const QRectF &box);
void spriteAtlas(QPainter &p, const QRectF &box);
enum class House { Gryffindor, Hufflepuff, Slytherin };
void houseOverlay(QPainter &p, const QRectF &box, House house);
} // namespace Pictures
