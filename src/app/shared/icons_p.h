#pragma once
// The icons the experiences name, drawn like the rest on a 24 by 24 grid with a 2-pixel round pen
// already set on `painter`.
#include "shared/icons.h"

#include <QColor>
#include <QPainterPath>

class QPainter;

// A four-pointed sparkle with pinched sides.
QPainterPath iconStar(QPointF centre, qreal radius);

void paintExperienceIcon(QPainter &painter, AppIcon icon, const QColor &color);
