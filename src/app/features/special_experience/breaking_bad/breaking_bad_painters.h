#pragma once
// The painted pieces of the colour lab: the workbench with its filling flask, the drop vials, the
// flask and fan glyphs, the bubbles of a wrong drop and the mist of a solved lab.
#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace LabPaint {

inline constexpr QSizeF kWorkbenchGrid{380, 184};
inline constexpr QRgb kLime = 0xFFD5F08A;

// The liquid's level on the workbench grid for `fill` drops (clamped to 0..3).
qreal workbenchLevel(qreal fill);
// Blue to lime as the flask fills.
QColor workbenchLiquid(qreal fill);
// The flask's outline on the workbench grid.
QPainterPath flaskPath();

void paintWorkbench(QPainter &painter, const QSizeF &size, qreal fill);
void paintVial(QPainter &painter, const QSizeF &size, const QColor &color);
void paintFlaskIcon(QPainter &painter, const QSizeF &size);
void paintVent(QPainter &painter, const QSizeF &size);
void paintBubbles(QPainter &painter);
// How many ovals the mist draws across `width`.
int mistOvalCount(qreal width);
void paintMist(QPainter &painter, const QSizeF &size);

} // namespace LabPaint
