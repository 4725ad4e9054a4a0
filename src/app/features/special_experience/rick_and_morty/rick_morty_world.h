#pragma once
// The two worlds of the Rick and Morty experience with their texts, pictures and palette: every view
// of the theme, and the detail page's looks, read their colours from here.
#include "shared/app_theme.h"
#include "shared/experience_scopes.h"
#include "shared/icons.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

struct RickMortyWorldData {
    RickMortyWorld world;
    const char *member;   // suffix of the views' keys
    QString title;
    QString tagline;
    QString label;        // the world's English name
    AppIcon icon;
    QString asset;
    QColor base;          // the page's ground
    QColor accent;
    QColor secondary;
};

const RickMortyWorldData &rickMortyWorldData(RickMortyWorld world);
// In index order: Froopyland, then the Microverse.
RickMortyWorld rickMortyWorldAt(int index);

namespace RickMortyColors {
inline const QColor portalLime = QColor::fromRgba(0xFF7DFF42);
inline const QColor portalLimeLight = QColor::fromRgba(0xFFC5FF5B);
// Text and icons on an accent fill.
inline const QColor onAccent = QColor::fromRgba(0xFF07100D);
// `color` with its alpha replaced.
QColor withAlpha(QColor color, double alpha);
} // namespace RickMortyColors

namespace RickMortyPaint {
// `image` covering `box`, centred across and at the top or the middle down.
void drawCovering(QPainter &painter, const QImage &image, const QRectF &box, bool alignTop = false);
QFont weighted(const QFont &base, qreal pixelSize, QFont::Weight weight);
} // namespace RickMortyPaint

// The enclosing theme as a world has it.
AppTheme rickMortyTheme(const AppTheme &enclosing, RickMortyWorld world);
