#include "features/detail/detail_looks.h"

#include "core/theme.h"
#include "features/special_experience/open_experience.h"
#include "shared/layout.h"

using Theme::withAlpha;

namespace {
QColor rgb(QRgb value)
{
    return QColor::fromRgba(value);
}
QColor rgb(QRgb value, qreal alpha)
{
    return withAlpha(QColor::fromRgba(value), alpha);
}
} // namespace

DetailLook DetailLook::of(const QWidget *context)
{
    DetailLook look;
    look.breakingBad = BreakingBadScope::isThemed(context);
    look.harryPotter = HarryPotterScope::isActive(context);
    look.house = HarryPotterScope::houseOf(context);
    look.houseDragon = HouseDragonScope::isThemed(context);
    look.silo = SiloScope::isActive(context);
    look.interstellar = InterstellarScope::isThemed(context);
    look.moneyHeist = MoneyHeistScope::isThemed(context);
    look.rickMorty = RickMortyScope::isThemed(context);
    look.world = RickMortyScope::worldOf(context);
    look.upsideDown = StrangerThingsScope::isOpened(context);
    return look;
}

namespace DetailLooks {

QColor mix(const QColor &a, const QColor &b, double t)
{
    const auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

QColor houseColor(WizardHouse house)
{
    switch (house) {
    case WizardHouse::Hufflepuff: return rgb(0xFFFFE79A);
    case WizardHouse::Slytherin: return rgb(0xFFD8E1E8);
    case WizardHouse::Gryffindor: break;
    }
    return rgb(0xFFFFD36A);
}

QColor houseDeep(WizardHouse house)
{
    switch (house) {
    case WizardHouse::Hufflepuff: return rgb(0xFF171306);
    case WizardHouse::Slytherin: return rgb(0xFF061510);
    case WizardHouse::Gryffindor: break;
    }
    return rgb(0xFF16080C);
}

QColor houseStrip(WizardHouse house)
{
    switch (house) {
    case WizardHouse::Hufflepuff: return rgb(0xFF282009);
    case WizardHouse::Slytherin: return rgb(0xFF0B261C);
    case WizardHouse::Gryffindor: break;
    }
    return rgb(0xFF291016);
}

QColor worldColor(RickMortyWorld world)
{
    return world == RickMortyWorld::Froopyland ? rgb(0xFFFF86D7) : rgb(0xFF57CFFF);
}

QColor worldDeep(RickMortyWorld world)
{
    return world == RickMortyWorld::Froopyland ? rgb(0xFF160D21) : rgb(0xFF06111D);
}

QColor pageColor(const DetailLook &look)
{
    if (look.breakingBad)
        return rgb(0xFF06110C);
    if (look.harryPotter)
        return houseDeep(look.house);
    if (look.houseDragon)
        return rgb(0xFF090707);
    if (look.interstellar)
        return rgb(0xFF03070C);
    if (look.moneyHeist)
        return rgb(0xFF070707);
    if (auto world = look.rickMortyWorld())
        return worldDeep(*world);
    if (look.silo)
        return rgb(0xFF080A09);
    return rgb(Theme::kBackground);
}

QWidget *pageBackdrop(const DetailLook &look, QWidget *child)
{
    if (look.breakingBad)
        return ThemedPieces::labPageBackdrop(child);
    if (look.harryPotter)
        return ThemedPieces::wizardHousePageBackdrop(look.house, child);
    if (look.houseDragon)
        return ThemedPieces::dragonDetailBackdrop(child);
    if (look.interstellar)
        return ThemedPieces::interstellarDetailBackdrop(child);
    if (look.moneyHeist)
        return ThemedPieces::moneyHeistDetailBackdrop(child);
    if (auto world = look.rickMortyWorld())
        return ThemedPieces::rickMortyDetailBackdrop(*world, child);
    if (look.silo)
        return ThemedPieces::siloDetailBackdrop(child);
    return new CinematicBackground(child);
}

HeaderColors headerColors(const DetailLook &look, bool collapsed)
{
    // The themes that fill the header at all times.
    if (look.houseDragon)
        return {rgb(0xFF1A0D0C, 0.97), rgb(0xFFAA7137, 0.58), rgb(0xFFE0B66A)};
    if (look.interstellar)
        return {rgb(0xFF07111B, 0.96), rgb(0xFFD9A35F, 0.48), rgb(0xFFFFD79B)};
    if (look.moneyHeist)
        return {rgb(0xFF140E0D, 0.97), rgb(0xFFE23A42, 0.58), rgb(0xFFFFD991)};
    if (auto world = look.rickMortyWorld()) {
        const QColor border = worldColor(*world);
        return {withAlpha(worldDeep(*world), 0.94), withAlpha(border, 0.52), border};
    }
    if (look.silo)
        return {rgb(0xFF20231F, 0.97), rgb(0xFFE3A63A, 0.48), rgb(0xFFFFD47B)};

    HeaderColors colors;
    if (look.breakingBad)
        colors = {rgb(0xFF0A1B12, 0.94), rgb(0xFFD5F08A, 0.26), Qt::white};
    else if (look.harryPotter)
        colors = {withAlpha(houseStrip(look.house), 0.94), withAlpha(houseColor(look.house), 0.38), houseColor(look.house)};
    else
        colors = {rgb(0xFF101827, 0.78), Theme::white(0.14), Qt::white};
    if (!collapsed) {
        colors.fill = Qt::transparent;
        colors.border = Qt::transparent;
    }
    return colors;
}

QColor scrimBase(const DetailLook &look)
{
    if (look.harryPotter)
        return houseDeep(look.house);
    if (look.houseDragon)
        return rgb(0xFF090707);
    if (look.interstellar)
        return rgb(0xFF03070C);
    if (look.silo)
        return rgb(0xFF080A09);
    return rgb(Theme::kBackground);
}

QColor playAccent(const DetailLook &look)
{
    if (look.harryPotter)
        return houseColor(look.house);
    if (look.houseDragon)
        return rgb(0xFFAA7137);
    if (auto world = look.rickMortyWorld())
        return worldColor(*world);
    return rgb(Theme::kPrimary);
}

ActionColors actionColors(const DetailLook &look, bool active)
{
    ActionColors colors;
    if (look.breakingBad)
        colors.accent = rgb(0xFFD5F08A);
    else if (look.harryPotter)
        colors.accent = houseColor(look.house);
    else if (look.houseDragon)
        colors.accent = rgb(0xFFE0B66A);
    else if (look.interstellar)
        colors.accent = rgb(0xFFD9A35F);
    else if (look.moneyHeist)
        colors.accent = rgb(0xFFE23A42);
    else if (auto world = look.rickMortyWorld())
        colors.accent = worldColor(*world);
    else if (look.silo)
        colors.accent = rgb(0xFFE3A63A);
    else
        colors.accent = rgb(Theme::kPrimary);

    const bool heavy = look.silo || look.houseDragon || look.interstellar || look.moneyHeist;
    colors.icon = active || heavy ? colors.accent : QColor(Qt::white);
    colors.borderWidth = heavy ? 2 : 1;
    if (active) {
        colors.fill = withAlpha(colors.accent, 0.22);
        colors.border = withAlpha(colors.accent, 0.48);
    } else if (look.breakingBad) {
        colors.fill = rgb(0xFF102719, 0.78);
        colors.border = rgb(0xFFD5F08A, 0.26);
    } else if (look.harryPotter) {
        colors.fill = withAlpha(houseStrip(look.house), 0.86);
        colors.border = withAlpha(houseColor(look.house), 0.34);
    } else if (look.houseDragon) {
        colors.fill = rgb(0xFF25120F, 0.94);
        colors.border = rgb(0xFFAA7137, 0.7);
    } else if (look.interstellar) {
        colors.fill = rgb(0xEE09131D);
        colors.border = rgb(0xFF74879A, 0.72);
    } else if (look.moneyHeist) {
        colors.fill = rgb(0xF21A1211);
        colors.border = rgb(0xFFE23A42, 0.66);
    } else if (look.silo) {
        colors.fill = rgb(0xFF20231F, 0.94);
        colors.border = rgb(0xFF8F7E5C);
    } else {
        colors.fill = Theme::black(0.34);
        colors.border = Theme::white(0.2);
    }
    return colors;
}

} // namespace DetailLooks
