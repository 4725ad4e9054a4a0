/*
 * Holds each world's record and turns it into what the views need. The records sit behind one
 * lookup, which rickMortyTheme() also goes through, so a changed colour reaches the theme without
 * further edits. The paint helpers keep no state of their own and work only on the arguments they
 * are given.
 */
#include "features/special_experience/rick_and_morty/rick_morty_world.h"

#include <QPainter>

#include <cmath>

namespace {

const RickMortyWorldData &froopyland()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const RickMortyWorldData data{RickMortyWorld::Froopyland,
                                         "froopyland",
                                         QStringLiteral("فروپی\u200Cلند"),
                                         QStringLiteral("دنیای شیرین و مشکوک بث"),
                                         QStringLiteral("FROOPYLAND"),
                                         AppIcon::AutoAwesomeRounded,
                                         QStringLiteral(":/assets/rick_and_morty/froopyland.jpg"),
                                         QColor::fromRgba(0xFF160D21),
                                         QColor::fromRgba(0xFFFF86D7),
                                         QColor::fromRgba(0xFF9E82FF)};
    return data;
}

const RickMortyWorldData &microverse()
{
    static const RickMortyWorldData data{RickMortyWorld::Microverse,
                                         "microverse",
                                         QStringLiteral("جهان داخل باتری"),
                                         QStringLiteral("تمدنی زنده در قلب باتری"),
                                         QStringLiteral("MICROVERSE"),
                                         AppIcon::BatteryChargingFullRounded,
                                         QStringLiteral(":/assets/rick_and_morty/microverse.jpg"),
                                         QColor::fromRgba(0xFF06111D),
                                         QColor::fromRgba(0xFF57CFFF),
                                         QColor::fromRgba(0xFFFFB34E)};
    return data;
}

} // namespace

const RickMortyWorldData &rickMortyWorldData(RickMortyWorld world)
{
    // Any value other than Froopyland gets the Microverse's record, so a world added to the enum
    // needs its own case here.
    return world == RickMortyWorld::Froopyland ? froopyland() : microverse();
}

RickMortyWorld rickMortyWorldAt(int index)
{
    // There is no range check: 0 is Froopyland, and every other index, negative ones included, is
    // the Microverse.
    return index == 0 ? RickMortyWorld::Froopyland : RickMortyWorld::Microverse;
}

QColor RickMortyColors::withAlpha(QColor color, double alpha)
{
    // The colour came by value, so the caller's own stays as it was. An alpha of 0.48 ends up as
    // about 122 of 255.
    color.setAlphaF(float(alpha));
    return color;
}

AppTheme rickMortyTheme(const AppTheme &enclosing, RickMortyWorld world)
{
    const RickMortyWorldData &data = rickMortyWorldData(world);
    const auto accentAt = [&data](double alpha) { return RickMortyColors::withAlpha(data.accent, alpha); };
    // Starting from a copy keeps the enclosing theme's value for every role not set below.
    AppTheme theme = enclosing;
    theme.primary = data.accent;
    theme.onPrimary = RickMortyColors::onAccent;
    theme.secondary = data.secondary;
    theme.surface = RickMortyColors::withAlpha(data.base, 0.94);
    theme.onSurface = Qt::white;
    theme.outline = accentAt(0.48);
    theme.background = data.base;
    theme.canvas = data.base;
    theme.divider = accentAt(0.2);
    theme.icon = data.accent;
    theme.filled = AppTheme::ButtonStyle{data.accent, data.accent, RickMortyColors::onAccent, Qt::transparent, {16, 0}};
    theme.outlined = AppTheme::ButtonStyle{Qt::transparent, Qt::transparent, data.accent, accentAt(0.72), {16, 1}};
    theme.chip = {RickMortyColors::withAlpha(data.base, 0.82), accentAt(0.24), accentAt(0.36), {14, 1}};

    DetailPageRoles &page = theme.detailPage;
    page.page = data.base;
    page.playAccent = data.accent;
    page.header = {RickMortyColors::withAlpha(data.base, 0.94), accentAt(0.52), data.accent, true, false};
    page.actions.accent = data.accent;
    return theme;
}

void RickMortyPaint::drawCovering(QPainter &painter, const QImage &image, const QRectF &box, bool alignTop)
{
    // Without this an empty image or box would give the scaling below no usable proportions.
    if (image.isNull() || box.isEmpty())
        return;
    // The picture keeps its proportions and may reach past the box: 1600x900 over 800x800 becomes
    // about 1422x800, with some 311 cut on each side. No clip is set here, so a box smaller than
    // the painted surface needs one from the caller.
    const QSizeF cover = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QPointF at(box.center().x() - cover.width() / 2, alignTop ? box.top() : box.center().y() - cover.height() / 2);
    painter.drawImage(QRectF(at, cover), image);
}

QFont RickMortyPaint::weighted(const QFont &base, qreal pixelSize, QFont::Weight weight)
{
    QFont font = base;
    // Pixel sizes are whole numbers in QFont, so 12.5 becomes 13. The size must round to at least
    // 1, as Qt rejects zero and below.
    font.setPixelSize(int(std::round(pixelSize)));
    font.setWeight(weight);
    return font;
}
