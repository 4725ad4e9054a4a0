#pragma once
// The painted parts of the Harry Potter experience: the magic layer over the page (mist, stars, the
// floating object, the wand) and the house backdrop behind it.
#include "shared/experience_scopes.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

enum class WizardFloatingItem { inflatedMarge, flyingCar, sortingHat, hogwartsLetter, goldenSnitch, wingedKey, broom, monsterBook };
inline constexpr int kWizardFloatingItems = 8;

// The name the toolbar shows and the side of the object's square in logical pixels.
QString wizardItemName(WizardFloatingItem item);
int wizardItemSize(WizardFloatingItem item);
// The cell of the 3 by 3 sprite sheet: the item's index + 1.
int wizardItemAtlasCell(WizardFloatingItem item);

struct WizardMotionSeed {
    double phaseX = 0.23;
    double phaseY = 0.61;
    int speedX = 1;
    int speedY = 2;
    int spin = 1;
    friend bool operator==(const WizardMotionSeed &, const WizardMotionSeed &) = default;
};

// 0 at whole numbers, 1 halfway between.
double wizardTriangle(double v);
// The object's centre at loop value t in a view of `size`.
QPointF wizardFloatingPosition(WizardFloatingItem item, const WizardMotionSeed &seed, double t, const QSizeF &size);

struct WizardLayerInput {
    double t = 0;
    WizardFloatingItem item = WizardFloatingItem::sortingHat;
    WizardMotionSeed seed;
    std::optional<QPointF> pointer;
    WizardHouse house = WizardHouse::Gryffindor;
    bool motionEnabled = true;
    QImage atlas;
    friend bool operator==(const WizardLayerInput &a, const WizardLayerInput &b)
    {
        return a.t == b.t && a.item == b.item && a.seed == b.seed && a.pointer == b.pointer && a.house == b.house
            && a.motionEnabled == b.motionEnabled && a.atlas.cacheKey() == b.atlas.cacheKey();
    }
};

// What each piece of the layer covers, so a frame repaints only the pieces that changed: a star's
// alpha moves in whole steps of 1/255 and the mist in whole pixels, the object and the wand with
// every frame.
inline constexpr int kWizardStars = 28;
inline constexpr int kWizardMists = 7;
QRect wizardStarBox(int index, const QSizeF &size);
int wizardStarAlpha(int index, double t);
QRect wizardMistBox(int index, const QSizeF &size, WizardHouse house, double t, bool motionEnabled);
QRect wizardItemBox(const WizardLayerInput &input, const QSizeF &size);
QRect wizardWandBox(QPointF tip);
// The part of a layer of `size` that differs between two inputs.
QRegion wizardLayerChange(const QSizeF &size, const WizardLayerInput &from, const WizardLayerInput &to);

// Each painter draws only the pieces that meet `exposed` (all of them when it is null).
void paintWizardAtmosphere(QPainter &painter, const QSizeF &size, WizardHouse house, double t, bool motionEnabled,
                           const QRect &exposed = {});
void paintWizardStars(QPainter &painter, const QSizeF &size, WizardHouse house, double t, const QRect &exposed = {});
void paintWizardFloatingItem(QPainter &painter, const QSizeF &size, const WizardLayerInput &input);
void paintWizardWand(QPainter &painter, QPointF tip, WizardHouse house);
// Atmosphere, stars, the object and, with a known pointer and motion, the wand.
void paintWizardLayer(QPainter &painter, const QSizeF &size, const WizardLayerInput &input, const QRect &exposed = {});

// `mask` in `color`, as if the shape under a blurred mask had been filled with it before the blur:
// a glow or shadow blurred once per size and coloured for each house.
QImage wizardTinted(const QImage &mask, const QColor &color);

// The house pattern behind the page: gradient, then bricks, honeycomb or stones and water.
void paintWizardBackdrop(QPainter &painter, const QSizeF &size, WizardHouse house);
