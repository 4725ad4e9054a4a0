#include "features/special_experience/open_detail_look.h"

#include "features/special_experience/experience_kit.h"
#include "features/special_experience/interstellar/interstellar_skins.h"
#include "features/special_experience/rick_and_morty/rick_morty_world.h"
#include "features/special_experience/themed_pieces.h"

#include <QVBoxLayout>

#include <vector>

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

using Theme::color;
using ExperienceKit::evenStops;
const QPointF kTopRight{1, 0}, kBottomLeft{0, 1}, kTopLeft{0, 0}, kBottomRight{1, 1};

std::vector<DetailLookRow> &rows()
{
    static auto *registered = new std::vector<DetailLookRow>;
    return *registered;
}

// The genre chips of a look that has its own: pressed, the fill deepens.
AppTheme::ChipStyle genreChips(const QColor &fill, const QColor &border, qreal radius)
{
    return {fill, withAlpha(fill, std::min(1.0, fill.alphaF() * 1.8)), border, {radius, 1}};
}

// The themes whose header, icons and borders are heavy and lit in the accent at all times.
void heavy(DetailLook &look, QColor headerFill, QColor headerBorder, QColor headerTitle)
{
    look.header = {headerFill, headerBorder, headerTitle, true, false};
    look.actions.accentIcon = true;
    look.actions.borderWidth = 2;
}

DetailLook themed(const char *name, QRgb page)
{
    DetailLook look;
    look.name = QLatin1String(name);
    look.plain = false;
    look.page = rgb(page);
    return look;
}

std::optional<DetailLook> labLook(const QWidget *context)
{
    if (!BreakingBadScope::isThemed(context))
        return std::nullopt;
    DetailLook look = themed("lab", 0xFF06110C);
    look.header = {rgb(0xFF0A1B12, 0.94), rgb(0xFFD5F08A, 0.26), Qt::white, false, false};
    look.actions.accent = rgb(0xFFD5F08A);
    look.actions.fill = rgb(0xFF102719, 0.78);
    look.actions.border = rgb(0xFFD5F08A, 0.26);
    look.poster = {rgb(0xFF9DCC48, 0.18), 14, rgb(0xFFD5F08A, 0.48), 1.4};
    look.backdrop = ThemedPieces::labPageBackdrop;
    look.heroTitle = ThemedPieces::labBreakingBadTitle;
    look.heroFrame = ThemedPieces::labHeroGlow;
    DetailLook::InfoCard &card = look.infoCard;
    card.border = color(0xFF476B50);
    card.fill = evenStops({color(0xFF1B3423), color(0xFF091711)});
    card.from = kTopRight, card.to = kBottomLeft;
    card.stripFill = color(0xFF0A1B12);
    card.stripBorder = withAlpha(color(0xFFD5F08A), 0.24);
    card.glowInner = withAlpha(color(0xFFD5F08A), 0.10);
    card.glowMiddle = withAlpha(color(0xFF9DCC48), 0.035);
    card.iconColors = {{0xFF719847, 0xFF193B26}};
    look.tabs.accent = rgb(0xFFD5F08A);
    look.tabs.height = 46;
    look.tabs.selectedFillAlpha = 0.15;
    look.tabs.label = rgb(0xFFAFBEAB);
    look.tabs.elementTile = true;
    look.chips = {genreChips(rgb(0xFF24452A, 0.86), rgb(0xFFD5F08A, 0.38), 18), 15, std::nullopt};
    look.tabBar.tint = rgb(0xF20A1B12);
    return look;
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

std::optional<DetailLook> wizardLook(const QWidget *context)
{
    if (!HarryPotterScope::isActive(context))
        return std::nullopt;
    const WizardHouse house = HarryPotterScope::houseOf(context);
    static const char *const names[] = {"wizard-gryffindor", "wizard-hufflepuff", "wizard-slytherin"};
    DetailLook look = themed(names[int(house)], 0);
    look.page = houseDeep(house);
    look.scrim = houseDeep(house);
    look.scrimsAhead = {houseDeep(WizardHouse::Gryffindor), houseDeep(WizardHouse::Hufflepuff), houseDeep(WizardHouse::Slytherin)};
    look.playAccent = houseColor(house);
    look.header = {withAlpha(houseStrip(house), 0.94), withAlpha(houseColor(house), 0.38), houseColor(house), false, true};
    look.actions.accent = houseColor(house);
    look.actions.fill = withAlpha(houseStrip(house), 0.86);
    look.actions.border = withAlpha(houseColor(house), 0.34);
    look.backdrop = [house](QWidget *scrolling) { return ThemedPieces::wizardHousePageBackdrop(house, scrolling); };
    look.heroTitle = ThemedPieces::wizardHarryPotterTitle;
    static const struct { QRgb border, a, b, c; } cards[] = {
        {0xFFFFD36A, 0xFF291016, 0xFF16080C, 0xFF8B1E2D},
        {0xFFFFE79A, 0xFF282009, 0xFF171306, 0xFFD5A62E},
        {0xFFD8E1E8, 0xFF0B261C, 0xFF061510, 0xFF176B4D},
    };
    const auto &houseCard = cards[int(house)];
    look.infoCard.border = withAlpha(color(houseCard.border), 0.32);
    look.infoCard.fill = evenStops({color(houseCard.a), color(houseCard.b), withAlpha(color(houseCard.c), 0.72)});
    look.infoCard.from = kTopRight, look.infoCard.to = kBottomLeft;
    look.houseTabs = [](WizardHouse tabHouse) {
        static const QRgb bases[] = {0xFF8B1E2D, 0xFFD5A62E, 0xFF176B4D};
        DetailLook::TabButtons tabs;
        tabs.accent = houseColor(tabHouse);
        tabs.height = 54;
        tabs.fill = withAlpha(rgb(bases[int(tabHouse)]), 0.13);
        tabs.label = withAlpha(houseColor(tabHouse), 0.82);
        return tabs;
    };
    look.tabBar.tint = withAlpha(houseStrip(house), 0.94);
    look.files.promptAccent = rgb(houseCard.c);
    look.comments = {withAlpha(houseStrip(house), 0.92), withAlpha(houseStrip(house), 0.78),
                     withAlpha(houseColor(house), 0.24)};
    return look;
}

std::optional<DetailLook> dragonLook(const QWidget *context)
{
    if (!HouseDragonScope::isThemed(context))
        return std::nullopt;
    DetailLook look = themed("dragon", 0xFF090707);
    look.scrim = look.page;
    look.playAccent = rgb(0xFFAA7137);
    heavy(look, rgb(0xFF1A0D0C, 0.97), rgb(0xFFAA7137, 0.58), rgb(0xFFE0B66A));
    look.actions.accent = rgb(0xFFE0B66A);
    look.actions.fill = rgb(0xFF25120F, 0.94);
    look.actions.border = rgb(0xFFAA7137, 0.7);
    look.playPill = {1.8, 9.0, 0.92, rgb(0xEE26110F), 12, 15, rgb(0xFFE0B66A)};
    look.backdrop = ThemedPieces::dragonDetailBackdrop;
    look.heroTitle = ThemedPieces::dragonHeroTitle;
    look.heroFrame = ThemedPieces::dragonHeroFrame;
    look.posterFrame = ThemedPieces::dragonPosterFrame;
    look.metadataPanel = [](QWidget *blocks) {
        if (blocks->layout())
            blocks->layout()->setContentsMargins(12, 16, 12, 12);
        auto *outer = new QWidget;
        auto *margins = new QVBoxLayout(outer);
        margins->setContentsMargins(8, 0, 8, 12);
        margins->addWidget(ThemedPieces::dragonForgedPanel(blocks, 8, true));
        return outer;
    };
    look.chips = {genreChips(rgb(0xFF2A1110, 0.94), rgb(0xFFAA7137, 0.62), 5), 6, rgb(0xFFAA7137, 0.82)};
    DetailLook::InfoCard &card = look.infoCard;
    card.radius = 8;
    card.border = withAlpha(color(0xFFAA7137), 0.62);
    card.borderWidth = 1.8;
    card.fill = evenStops({color(0xFF30201A), color(0xFF120C0B), color(0xFF371213)});
    card.from = kTopLeft, card.to = kBottomRight;
    card.stripFill = color(0xFF27100E);
    card.stripBorder = withAlpha(color(0xFFAA7137), 0.58);
    card.stripRadius = 4;
    card.glowInner = withAlpha(color(0xFFE0B66A), 0.08);
    card.glowMiddle = withAlpha(color(0xFFA93439), 0.08);
    card.divider = withAlpha(color(0xFFAA7137), 0.28);
    card.iconColors = {{0xFFC58B48, 0xFF5B1719}};
    look.tabs = {rgb(0xFFE0B66A), 50, 5, 0.22, rgb(0xFF160C0B, 0.82), rgb(0xFFAA7137, 0.46), rgb(0xFFE0B66A, 0.84),
                 rgb(0xFFA93439, 0.28), rgb(0xFFC5A987), true, rgb(0xFFAA7137, 0.72), rgb(0xFFE0B66A), false};
    DetailLook::Files &files = look.files;
    files.cardFill = rgb(0xFF1C0F0D), files.cardBorder = rgb(0xFFAA7137, 0.28);
    files.episodeFill = rgb(0xFF1B0F0D), files.episodeBorder = rgb(0xFFAA7137, 0.25);
    files.qualityFill = rgb(0xFF1D100E), files.qualityBorder = rgb(0xFFAA7137, 0.58);
    files.qualityBorderWidth = 1.5, files.qualityRadius = 7;
    files.buttons.fill({rgb(0xFFE0B66A), rgb(0xFF2A1110), rgb(0xFFAA7137, 0.72), 1.5, 6});
    return look;
}

std::optional<DetailLook> interstellarLook(const QWidget *context)
{
    if (!InterstellarScope::isThemed(context))
        return std::nullopt;
    DetailLook look = themed("interstellar", 0xFF03070C);
    look.scrim = look.page;
    heavy(look, rgb(0xFF07111B, 0.96), rgb(0xFFD9A35F, 0.48), rgb(0xFFFFD79B));
    look.actions.accent = rgb(0xFFD9A35F);
    look.actions.fill = rgb(0xEE09131D);
    look.actions.border = rgb(0xFF74879A, 0.72);
    look.backdrop = ThemedPieces::interstellarDetailBackdrop;
    look.heroTitle = ThemedPieces::interstellarHeroTitle;
    look.heroFrame = ThemedPieces::interstellarHeroFrame;
    look.posterFrame = ThemedPieces::interstellarPosterFrame;
    look.metadataPanel = ThemedPieces::interstellarMetadataPanel;
    look.chips = {genreChips(rgb(0xE6111D28), rgb(0xFF74879A, 0.62), 8), 15, std::nullopt};
    look.playButton = ThemedPieces::interstellarOrbitalPlayButton;
    DetailLook::InfoCard &card = look.infoCard;
    card.radius = 12;
    card.border = withAlpha(color(0xFF74879A), 0.52);
    card.borderWidth = 1.8;
    card.fill = evenStops({color(0xFF142231), color(0xFF07111A), color(0xFF0D1823)});
    card.from = kTopRight, card.to = kBottomLeft;
    card.stripFill = color(0xFF0B1722);
    card.stripBorder = withAlpha(color(0xFFD9A35F), 0.48);
    card.stripRadius = 7;
    card.glowInner = withAlpha(color(0xFFD9A35F), 0.07);
    card.glowMiddle = withAlpha(color(0xFF74879A), 0.055);
    card.divider = withAlpha(color(0xFF74879A), 0.25);
    card.iconColors = {{0xFFD9A35F, 0xFF24384A}};
    look.tabs = {rgb(0xFFD9A35F), 48, 8, 0.22, rgb(0xD90A151F), rgb(0xFF74879A, 0.46), rgb(0xFF74879A, 0.46),
                 std::nullopt, look.tabs.label, false, {}, {}, false};
    return look;
}

std::optional<DetailLook> moneyHeistLook(const QWidget *context)
{
    if (!MoneyHeistScope::isThemed(context))
        return std::nullopt;
    DetailLook look = themed("money-heist", 0xFF070707);
    heavy(look, rgb(0xFF140E0D, 0.97), rgb(0xFFE23A42, 0.58), rgb(0xFFFFD991));
    look.actions.accent = rgb(0xFFE23A42);
    look.actions.fill = rgb(0xF21A1211);
    look.actions.border = rgb(0xFFE23A42, 0.66);
    look.backdrop = ThemedPieces::moneyHeistDetailBackdrop;
    look.heroTitle = ThemedPieces::moneyHeistHeroTitle;
    look.heroFrame = ThemedPieces::moneyHeistHeroFrame;
    look.posterFrame = ThemedPieces::moneyHeistPosterFrame;
    look.metadataPanel = [](QWidget *blocks) { return ThemedPieces::moneyHeistVaultPanel(blocks, 10, true); };
    look.playButton = ThemedPieces::moneyHeistVaultPlayButton;
    look.tabs = {rgb(0xFFE23A42), 50, 5, 0.22, rgb(0xE6181211), rgb(0xFFE23A42, 0.48), rgb(0xFFE23A42, 0.48),
                 std::nullopt, look.tabs.label, false, {}, {}, false};
    return look;
}

std::optional<DetailLook> rickMortyLook(const QWidget *context)
{
    // A world's look counts only once a world is chosen.
    const std::optional<RickMortyWorld> world = RickMortyScope::worldOf(context);
    if (!RickMortyScope::isThemed(context) || !world)
        return std::nullopt;
    const bool froopyland = *world == RickMortyWorld::Froopyland;
    const QColor accent = rickMortyWorldData(*world).accent;
    const QColor deep = rickMortyWorldData(*world).base;
    DetailLook look = themed(froopyland ? "rick-morty-froopyland" : "rick-morty-microverse", 0);
    look.page = deep;
    look.playAccent = accent;
    look.header = {withAlpha(deep, 0.94), withAlpha(accent, 0.52), accent, true, false};
    look.actions.accent = accent;
    look.backdrop = [world = *world](QWidget *scrolling) { return ThemedPieces::rickMortyDetailBackdrop(world, scrolling); };
    look.heroFrame = [world = *world] { return ThemedPieces::rickMortyHeroFrame(world); };
    return look;
}

std::optional<DetailLook> siloLook(const QWidget *context)
{
    if (!SiloScope::isActive(context))
        return std::nullopt;
    DetailLook look = themed("silo", 0xFF080A09);
    look.scrim = look.page;
    heavy(look, rgb(0xFF20231F, 0.97), rgb(0xFFE3A63A, 0.48), rgb(0xFFFFD47B));
    look.actions.accent = rgb(0xFFE3A63A);
    look.actions.fill = rgb(0xFF20231F, 0.94);
    look.actions.border = rgb(0xFF8F7E5C);
    look.actions.iconSize = 34;
    look.actions.dials = true;
    look.backdrop = ThemedPieces::siloDetailBackdrop;
    look.heroTitle = ThemedPieces::siloHeroTitle;
    look.heroFrame = ThemedPieces::siloHeroFrame;
    look.posterFrame = ThemedPieces::siloPosterConsole;
    look.sectionPlate = ThemedPieces::siloFilePlate;
    look.chips = {genreChips(rgb(0xFF282B26), rgb(0xFF867858), 5), 6, rgb(0xFF8D7D5C)};
    look.metadataPanel = [](QWidget *blocks) {
        auto *inside = new QWidget;
        auto *stack = new QVBoxLayout(inside);
        stack->setContentsMargins(8, 14, 8, 12);
        stack->setSpacing(5);
        stack->addWidget(ThemedPieces::siloFilePlate(QStringLiteral("IDENTITY // LEVEL 18")));
        stack->addWidget(blocks);
        auto *outside = new QWidget;
        auto *inset = new QVBoxLayout(outside);
        inset->setContentsMargins(8, 0, 8, 12);
        inset->addWidget(ThemedPieces::siloSteelPanel(inside, 8, false));
        return outside;
    };
    look.playButton = ThemedPieces::siloMechanicalPlayButton;
    DetailLook::InfoCard &card = look.infoCard;
    card.radius = 8;
    card.border = color(0xFF887B61);
    card.borderWidth = 1.8;
    card.fill = evenStops({color(0xFF3A3D36), color(0xFF171A17), color(0xFF292C27)});
    card.from = kTopLeft, card.to = kBottomRight;
    card.stripFill = color(0xFF252822);
    card.stripBorder = withAlpha(color(0xFFE3A63A), 0.52);
    card.stripRadius = 4;
    card.glowInner = Theme::white(0.035);
    card.glowMiddle = withAlpha(color(0xFFE3A63A), 0.06);
    card.divider = withAlpha(color(0xFFE3A63A), 0.22);
    card.iconColors = {{0xFFE3A63A, 0xFF3D321F}};
    look.tabs = {rgb(0xFFE3A63A), 50, 5, 0.22, rgb(0xFF151714, 0.72), rgb(0xFF77705F), rgb(0xFFFFD47B, 0.78),
                 rgb(0xFFE3A63A, 0.28), rgb(0xFFB8AF9D), true, rgb(0xFF9A907D), rgb(0xFFFFD47B), false};
    look.tabBar.vents = true;
    DetailLook::Files &files = look.files;
    files.cardFill = rgb(0xFF1B1E1A), files.cardBorder = rgb(0xFFE3A63A, 0.28);
    files.episodeFill = rgb(0xFF1A1D1A), files.episodeBorder = rgb(0xFFE3A63A, 0.24);
    files.qualityFill = rgb(0xFF20231F), files.qualityBorder = rgb(0xFF756B56);
    files.qualityBorderWidth = 1.5, files.qualityRadius = 7;
    files.buttons.fill({rgb(0xFFFFD47B), rgb(0xFF292C27), rgb(0xFF857557), 1.5, 6});
    files.promptAccent = rgb(0xFFE3A63A);
    return look;
}

// Each theme's row until the theme's own unit registers it beside its experience.
const bool kRegistered = [] {
    for (DetailLookRow row : {DetailLookRow(labLook), DetailLookRow(wizardLook), DetailLookRow(dragonLook),
                              DetailLookRow(interstellarLook), DetailLookRow(moneyHeistLook),
                              DetailLookRow(rickMortyLook), DetailLookRow(siloLook)})
        registerDetailLookRow(std::move(row));
    return true;
}();

} // namespace

bool registerDetailLookRow(DetailLookRow row)
{
    rows().push_back(std::move(row));
    return true;
}

DetailLook DetailLook::of(const QWidget *context)
{
    DetailLook look;
    for (const DetailLookRow &row : rows()) {
        if (std::optional<DetailLook> themedLook = row(context)) {
            look = std::move(*themedLook);
            break;
        }
    }
    look.upsideDown = StrangerThingsScope::isOpened(context);
    return look;
}
