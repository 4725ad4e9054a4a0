#pragma once
// The Money Heist theme's colours and its three painters: the vault door with its code rings, the
// heist route drawn faintly behind the vault and the page, and the gear around the play button.
#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <array>

class QPainter;

namespace MoneyHeistColors {
inline const QColor vaultRed = QColor::fromRgba(0xFFB1121B);
inline const QColor alarmRed = QColor::fromRgba(0xFFE23A42);
inline const QColor brass = QColor::fromRgba(0xFFD8AA56);
inline const QColor lightGold = QColor::fromRgba(0xFFFFD991);
inline const QColor steelGrey = QColor::fromRgba(0xFF788087);
inline const QColor boneWhite = QColor::fromRgba(0xFFF4EFE8);
inline const QColor vaultBlack = QColor::fromRgba(0xFF070707);
inline const QColor darkSurface = QColor::fromRgba(0xFF11100F);
QColor withAlpha(QColor color, double alpha);
} // namespace MoneyHeistColors

// Three rings, each 0 to 5.
using MoneyCode = std::array<int, 3>;

// How one code ring is stroked.
struct MoneyRingStroke {
    QColor color;
    qreal width;
    qreal opacity;
};

// The door with its rings; it repaints only when the code, the selection or the flags change, the
// opening moving and fading it as a whole.
struct MoneyVaultDoorPainter {
    MoneyCode values{0, 0, 0};
    int selected = 0;
    QList<int> wrong;

    static MoneyRingStroke ringStroke(int ring, int selected, const QList<int> &wrong);
    // Clockwise from the top, in radians from the positive x axis with y down.
    static double notchAngle(int notch);
    // The radius of ring `ring` as a fraction of the door's radius.
    static double ringRadius(int ring) { return 0.63 - 0.16 * ring; }

    bool shouldRepaint(const MoneyVaultDoorPainter &old) const;
    void paint(QPainter &painter, QSizeF size) const;
};

// The route lines: they breathe with `phase` (the 16 s loop) between 0.37 and 0.73 of `intensity`.
struct MoneyRoutePainter {
    double phase = 0;
    double intensity = 1;

    static double lineOpacity(double phase, double intensity);
    // Where the drawing puts paint on a canvas of `size`, so a tick repaints only that.
    static QList<QRectF> bounds(QSizeF size);
    void paint(QPainter &painter, QSizeF size) const;
};

// The gear ring: never repainted, it turns by a rotation around it.
struct MoneyPlayGearPainter {
    void paint(QPainter &painter, QSizeF size) const;
};

// A light spinner arc turned by `turn` (whole turns), for the theme's busy marks.
void paintMoneySpinner(QPainter &painter, const QRectF &box, const QColor &color, qreal stroke, double turn);

// The application's family at `px`, `weight` and, when given, letter spacing in pixels.
QFont moneyHeistFont(qreal px, QFont::Weight weight, qreal letterSpacing = 0);
