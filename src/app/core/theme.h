/*
 * Holds the palette as constants and builds Qt colours, gradients, fonts and a whole QPalette from
 * them. The constants are plain 0xAARRGGBB numbers; color() turns one into a QColor, and
 * accentGradient() and palette() go through it, so changing a constant reaches both. Everything is
 * inline or constexpr, with no state that changes.
 */
#pragma once
// The application's look: a dark scheme around one accent blue, the "Irs" font family, right to left.
// Every piece that draws takes its colours and text styles from here.
#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPalette>
#include <QPointF>

namespace Theme {

constexpr QRgb kSeed = 0xFF4DA6FF;
constexpr QRgb kPrimary = 0xFF4DA6FF;
constexpr QRgb kSecondary = 0xFF60A5FA;
constexpr QRgb kTertiary = 0xFF8B5CF6;
constexpr QRgb kError = 0xFFEF4444;
constexpr QRgb kSurface = 0xFF131D32;
constexpr QRgb kBackground = 0xFF0F172A;
constexpr QRgb kOnSurface = 0xFFE2E8F0;        // body text on the dark surfaces
constexpr QRgb kOnSurfaceMuted = 0xFF94A3B8;   // secondary text
constexpr QRgb kOnPrimary = 0xFF00315C;
constexpr QRgb kLightAccent = 0xFF93C5FD;      // icons of an accent-less pill
constexpr QRgb kImdbYellow = 0xFFF5C518;

// Inline, so the including sources share one string object.
inline const QString kFontFamily = QStringLiteral("Irs");

// fromRgba keeps the top byte as alpha; the QColor constructor taking a QRgb would ignore it and
// give an opaque colour.
inline QColor color(QRgb rgb) { return QColor::fromRgba(rgb); }
inline QColor white(qreal alpha) { return QColor::fromRgbF(1, 1, 1, alpha); }
inline QColor black(qreal alpha) { return QColor::fromRgbF(0, 0, 0, alpha); }
// The colour comes in by value, so the caller's own stays unchanged. Alpha runs from 0 (clear) to
// 1 (opaque) and replaces the old alpha; it does not multiply it.
inline QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(alpha);
    return c;
}

// The accent gradient of buttons, bars and the play circle, from `from` to `to`.
inline QLinearGradient accentGradient(QPointF from, QPointF to)
{
    QLinearGradient gradient(from, to);
    gradient.setColorAt(0, color(kPrimary));
    gradient.setColorAt(1, color(kTertiary));
    return gradient;
}

// Text styles, in logical pixels.
enum class TextStyle { HeadlineSmall, TitleLarge, TitleMedium, BodyLarge, BodyMedium, BodySmall, LabelLarge, LabelSmall };

// Each style sets a pixel size and, for some, a natural weight of Medium; the starting values are
// 14 px and Normal.
inline QFont font(TextStyle style, QFont::Weight weight = QFont::Normal)
{
    QFont f(kFontFamily);
    int px = 14;
    QFont::Weight natural = QFont::Normal;
    switch (style) {
    case TextStyle::HeadlineSmall: px = 24; break;
    case TextStyle::TitleLarge: px = 22; break;
    case TextStyle::TitleMedium: px = 16; natural = QFont::Medium; break;
    case TextStyle::BodyLarge: px = 16; break;
    case TextStyle::BodyMedium: px = 14; break;
    case TextStyle::BodySmall: px = 12; break;
    case TextStyle::LabelLarge: px = 14; natural = QFont::Medium; break;
    case TextStyle::LabelSmall: px = 11; natural = QFont::Medium; break;
    }
    f.setPixelSize(px);
    // Normal doubles as "no weight asked for": TitleMedium with Normal comes out Medium, with Bold
    // it comes out Bold.
    f.setWeight(weight == QFont::Normal ? natural : weight);
    return f;
}

inline QPalette palette()
{
    QPalette p;
    const QColor text = color(kOnSurface);
    // Active and Inactive get the same colours, so a window looks no different when it loses
    // focus.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, color(kBackground));
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, color(kSurface));
        // lighter(115) raises the brightness by 15 percent, which sets alternate rows apart from
        // Base.
        p.setColor(group, QPalette::AlternateBase, color(kSurface).lighter(115));
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Button, color(kSurface));
        p.setColor(group, QPalette::Highlight, color(kPrimary));
        p.setColor(group, QPalette::HighlightedText, color(kOnPrimary));
        p.setColor(group, QPalette::PlaceholderText, color(kOnSurfaceMuted));
        p.setColor(group, QPalette::ToolTipBase, color(kSurface));
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Link, color(kSecondary));
    }
    // Disabled text is muted. Roles not set for this group keep what the default-constructed
    // palette holds.
    p.setColor(QPalette::Disabled, QPalette::WindowText, color(kOnSurfaceMuted));
    p.setColor(QPalette::Disabled, QPalette::Text, color(kOnSurfaceMuted));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, color(kOnSurfaceMuted));
    p.setColor(QPalette::Disabled, QPalette::Window, color(kBackground));
    return p;
}

} // namespace Theme
