#pragma once
// The pictures of the detail page's metadata and tabs that the shared icon set does not hold, drawn
// on the same 24-unit grid; the shared ones pass through to it.
#include "shared/icons.h"

#include <variant>

enum class DetailIcon { InfoOutline, Forum, Flag, Translate, VideoCamera, Trophy, Rosette, Check, Flame, Hexagon, Waves };

using AnyIcon = std::variant<AppIcon, DetailIcon>;

void paintDetailIcon(QPainter &painter, const AnyIcon &icon, const QRectF &box, const QColor &color);
// A rosette filled with a gradient instead of one colour: the awards badge's mark.
void paintRosette(QPainter &painter, const QRectF &box, const QBrush &brush);

// A blurred shadow under a rounded box, drawn as stacked translucent outlines (no offscreen pass).
void paintSoftShadow(QPainter &painter, const QRectF &box, qreal radius, const QColor &color, qreal dy, qreal blur);
