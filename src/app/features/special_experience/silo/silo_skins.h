#pragma once
// The measures of the Silo skins that the page and the hero take while the Silo look is on; the
// skins themselves are ThemedPieces (open_experience.h, themed_pieces.h).
#include <QList>
#include <QSizeF>

// Where the hazard stripes of a steel panel `width` wide start along its bottom left.
QList<double> siloHazardStripes(double width);
// The backdrop's grid on an area of `size`: the heights of its horizontal lines and the places of
// its vertical ones.
struct SiloBackdropGrid {
    QList<double> rows;
    QList<double> columns;
};
SiloBackdropGrid siloBackdropGrid(const QSizeF &size);
// The glyph's size on a dial of side `size`.
double siloDialGlyphSize(double size);

struct SiloHeroTitleStyle {
    int pixelSize;
    double letterSpacing;
};
SiloHeroTitleStyle siloHeroTitleStyle(bool compact);
