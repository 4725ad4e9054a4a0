#pragma once
// Tools shared by the scene pictures (Rick and Morty, Stranger Things, Silo): a seeded noise for texture, a Gaussian blur for glows and
// soft shadows (the painter has none), and the layers they are drawn in.
#include "picture_kit.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <vector>

namespace pictures {

// One picture the generator writes: where under the assets folder, and how it is made.
struct ThemePicture {
    const char *path;
    QSize size;
    std::function<QImage(QSize)> render;
};

std::vector<ThemePicture> rickAndMortyPictures();
std::vector<ThemePicture> strangerThingsPictures();
std::vector<ThemePicture> siloPictures();

using PictureKit::rgba;
// Unclamped, unlike PictureKit::mix: the Silo views blend past an end, and their pictures are drawn so.
QColor mix(const QColor &a, const QColor &b, double t);

// Value noise in 0..1, smooth between integer lattice points; fbm sums octaves of it.
double noise(double x, double y, quint32 seed);
double fbm(double x, double y, int octaves, quint32 seed);
// A fixed pseudo-random value in 0..1 for an index.
double hash(quint32 n);

// The transform that draws a picture laid out on `grid` units into an image of `size`.
QTransform onGrid(QSize size, QSizeF grid);

// A transparent premultiplied layer, and a painter on it with antialiasing on.
QImage layer(QSize size);
void antialias(QPainter &p);

// The image blurred in place by about sigma pixels (three box passes each way).
void blur(QImage &image, double sigma);

// Paints into a fresh layer, blurs it and draws it onto p: glows, haze and soft shadows.
void softly(QPainter &p, QSize size, double sigma, const std::function<void(QPainter &)> &paint,
            QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver, double opacity = 1.0);

// Adds a faint monochrome grain, so large gradients do not band once compressed.
void grain(QImage &image, double amount, quint32 seed);

// A blob made of overlapping circles, for clouds, foliage and candy shapes.
QPainterPath blob(const std::vector<QPointF> &centres, const std::vector<double> &radii);

} // namespace pictures
