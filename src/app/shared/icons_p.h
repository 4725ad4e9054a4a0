#pragma once
// The icons the experiences name, drawn like the rest on a 24 by 24 grid with a 2-pixel round pen
// already set on `painter`.
#include "shared/icons.h"

#include <QColor>

class QPainter;

void paintExperienceIcon(QPainter &painter, AppIcon icon, const QColor &color);
