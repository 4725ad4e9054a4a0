#pragma once
// The detail page's glows and drop shadows.
#include <QColor>
#include <QRectF>

class QPainter;

// A blurred shadow under a rounded box, drawn as stacked translucent outlines (no offscreen pass).
void paintSoftShadow(QPainter &painter, const QRectF &box, qreal radius, const QColor &color, qreal dy, qreal blur);
