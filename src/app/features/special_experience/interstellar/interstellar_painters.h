#pragma once
// The Interstellar palette and its painters: the alignment scene of the orbit puzzle, the themed
// page's twinkling chrome, the page backdrop, the hero's glow and the orbit around the play button.
// Each is a pure function of its inputs; seeded layouts are drawn afresh on every paint.
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace Interstellar {

inline constexpr QRgb kAmber = 0xFFD9A35F;
inline constexpr QRgb kLightAmber = 0xFFFFD79B;
inline constexpr QRgb kSteel = 0xFF74879A;
inline constexpr QRgb kSpace = 0xFF03070C;
inline constexpr QRgb kDeepBlue = 0xFF09131F;
inline constexpr QRgb kPanel = 0xE60A121C;
inline constexpr QRgb kOffWhite = 0xFFF1EEE7;

// `value` as a colour; with an alpha in 0..1 that alpha replaces the colour's own.
QColor color(QRgb value, double alpha = -1);

inline const char *const kGargantua = ":/assets/interstellar/gargantua.png";
inline const char *const kEnduranceRing = ":/assets/interstellar/endurance-ring.png";
inline const char *const kMissionRobot = ":/assets/interstellar/mission-robot.png";

struct AlignmentFrame {
    double rotation = 0;   // the outer orbit's displayed angle, radians
    double ambient = 0;    // 0..1 in the ambient cycle
    double transit = 0;    // 0..1 of the transit
    bool aligned = false;
    bool operator==(const AlignmentFrame &) const = default;
};

QPointF orbitCentre(QSizeF size);
double orbitBaseRadius(QSizeF size);
// The flash's strength; 0 outside 28 % to 92 % of the transit.
double transitFlash(double transit);
// How far the lattice has grown; 0 up to 58 % of the transit, 1 from 90 %.
double latticeGrowth(double transit);
// The stars turn into streaks past this much of the transit.
inline constexpr double kStreakThreshold = 0.04;

void paintAlignment(QPainter &painter, QSizeF size, const AlignmentFrame &frame);
// The lattice alone, as the scene draws it above 58 % of the transit.
void paintTesseractLines(QPainter &painter, QSizeF size, double transit);

// The themed page's chrome: twinkling star dust and three arcs.
void paintChrome(QPainter &painter, QSizeF size, double ambient);
// Where the chrome's stars stand, and their alpha in whole steps of 1/255, so a twinkle repaints
// only the stars whose alpha moved.
QList<QRectF> chromeStarBoxes(QSizeF size);
int chromeStarAlpha(int index, double ambient);
// The stars alone, those meeting `exposed` (all when it is null), and the arcs alone, within their box.
void paintChromeStars(QPainter &painter, QSizeF size, double ambient, const QRectF &exposed = {});
QRectF chromeArcsBox(QSizeF size);
void paintChromeArcs(QPainter &painter, QSizeF size);

void paintBackdrop(QPainter &painter, QSizeF size);
void paintHeroGlow(QPainter &painter, QSizeF size);
void paintPlayOrbit(QPainter &painter, QSizeF size);

} // namespace Interstellar
