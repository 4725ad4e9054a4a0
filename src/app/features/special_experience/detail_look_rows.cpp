/*
 * Chooses how a title's detail page looks for the widget it stands in. Each theme supplies a row,
 * a function that returns a filled look when its scope covers the widget and nothing otherwise;
 * the rows sit in one process-wide list. DetailLook::of asks them in the order they were
 * registered and takes the first answer, then lays the roles of the nearest animated theme over
 * it. The looks mostly carry functions that build widgets, so choosing a look creates no page
 * pieces itself.
 */
#include "features/special_experience/open_detail_look.h"

#include "features/special_experience/harry_potter/harry_potter_experience.h"
#include "features/special_experience/interstellar/interstellar_skins.h"
#include "features/special_experience/themed_pieces.h"

#include <QVBoxLayout>

#include <functional>
#include <vector>

namespace {

std::vector<DetailLookRow> &rows()
{
    // Created on first use, so a static initialiser in another unit can register a row before this
    // unit's own statics have run. It is never deleted, so nothing depends on the order of
    // destruction at exit.
    static auto *registered = new std::vector<DetailLookRow>;
    return *registered;
}

// A row gives only the pieces its theme paints in place of the plain ones; the colours and manner
// of the page's controls are its theme's (AppTheme::detailPage).
DetailLook themed(const char *name)
{
    DetailLook look;
    look.name = QLatin1String(name);
    look.plain = false;
    return look;
}

// The metadata blocks within a theme's panel, `inner` from its edges (clear of what the panel draws
// along them), the panel 8 in from the column's sides and 12 above what follows.
QWidget *metadataInPanel(QWidget *blocks, QMargins inner, const std::function<QWidget *(QWidget *padded)> &panel)
{
    // Made without a parent: `panel` has to place it inside the widget it returns, since only that
    // result enters the outer layout. The layouts then own the whole chain, down to `blocks`.
    auto *padded = new QWidget;
    auto *padding = new QVBoxLayout(padded);
    padding->setContentsMargins(inner);
    padding->addWidget(blocks);
    auto *outer = new QWidget;
    auto *margins = new QVBoxLayout(outer);
    margins->setContentsMargins(8, 0, 8, 12);
    margins->addWidget(panel(padded));
    return outer;
}

std::optional<DetailLook> labLook(const QWidget *context)
{
    if (!BreakingBadScope::isThemed(context))
        return std::nullopt;
    DetailLook look = themed("lab");
    look.backdrop = ThemedPieces::labPageBackdrop;
    look.heroTitle = ThemedPieces::labBreakingBadTitle;
    look.heroFrame = ThemedPieces::labHeroGlow;
    look.tabTiles = true;
    return look;
}

std::optional<DetailLook> wizardLook(const QWidget *context)
{
    if (!HarryPotterScope::isActive(context))
        return std::nullopt;
    const WizardHouse house = HarryPotterScope::houseOf(context);
    // Indexed by the numeric value of the house, so the names must stay in the order of the
    // WizardHouse enumerators, and a further house needs a further entry.
    static const char *const names[] = {"wizard-gryffindor", "wizard-hufflepuff", "wizard-slytherin"};
    DetailLook look = themed(names[int(house)]);
    // Built once, at the first wizard look, and shared by all later ones. It holds the scrims of
    // all three houses, whichever house is active.
    static const QList<QColor> scrims = [] {
        QList<QColor> each;
        for (WizardHouse other : {WizardHouse::Gryffindor, WizardHouse::Hufflepuff, WizardHouse::Slytherin})
            each << HarryPotterExperience::wizardTheme(other).detailPage.scrim;
        return each;
    }();
    look.scrimsAhead = scrims;
    // The house is captured by value, because the backdrop is built after this function has
    // returned.
    look.backdrop = [house](QWidget *scrolling) { return ThemedPieces::wizardHousePageBackdrop(house, scrolling); };
    look.heroTitle = ThemedPieces::wizardHarryPotterTitle;
    return look;
}

std::optional<DetailLook> dragonLook(const QWidget *context)
{
    if (!HouseDragonScope::isThemed(context))
        return std::nullopt;
    DetailLook look = themed("dragon");
    look.backdrop = ThemedPieces::dragonDetailBackdrop;
    look.heroTitle = ThemedPieces::dragonHeroTitle;
    look.heroFrame = ThemedPieces::dragonHeroFrame;
    look.posterFrame = ThemedPieces::dragonPosterFrame;
    look.metadataPanel = [](QWidget *blocks) {
        // Margins run left, top, right, bottom. With the 8 outside the panel, the blocks start 8 +
        // 12 = 20 from the column's side, before anything the panel itself adds.
        return metadataInPanel(blocks, {12, 16, 12, 12}, [](QWidget *padded) { return ThemedPieces::dragonForgedPanel(padded, 8, true); });
    };
    return look;
}

std::optional<DetailLook> interstellarLook(const QWidget *context)
{
    if (!InterstellarScope::isThemed(context))
        return std::nullopt;
    DetailLook look = themed("interstellar");
    look.backdrop = ThemedPieces::interstellarDetailBackdrop;
    look.heroTitle = ThemedPieces::interstellarHeroTitle;
    look.heroFrame = ThemedPieces::interstellarHeroFrame;
    look.posterFrame = ThemedPieces::interstellarPosterFrame;
    look.metadataPanel = ThemedPieces::interstellarMetadataPanel;
    look.playButton = ThemedPieces::interstellarOrbitalPlayButton;
    return look;
}

std::optional<DetailLook> moneyHeistLook(const QWidget *context)
{
    if (!MoneyHeistScope::isThemed(context))
        return std::nullopt;
    DetailLook look = themed("money-heist");
    look.backdrop = ThemedPieces::moneyHeistDetailBackdrop;
    look.heroTitle = ThemedPieces::moneyHeistHeroTitle;
    look.heroFrame = ThemedPieces::moneyHeistHeroFrame;
    look.posterFrame = ThemedPieces::moneyHeistPosterFrame;
    // Inside the vault's frame and clear of its top bar, as the other themes' panels keep theirs.
    look.metadataPanel = [](QWidget *blocks) {
        return metadataInPanel(blocks, {12, 16, 12, 12}, [](QWidget *padded) { return ThemedPieces::moneyHeistVaultPanel(padded, 10, true); });
    };
    look.playButton = ThemedPieces::moneyHeistVaultPlayButton;
    return look;
}

std::optional<DetailLook> rickMortyLook(const QWidget *context)
{
    // A world's look counts only once a world is chosen.
    const std::optional<RickMortyWorld> world = RickMortyScope::worldOf(context);
    // The world is tested here, before it is dereferenced below; both conditions must hold for
    // this row to answer.
    if (!RickMortyScope::isThemed(context) || !world)
        return std::nullopt;
    const bool froopyland = *world == RickMortyWorld::Froopyland;
    // Every world other than Froopyland takes the microverse name, so a newly added world would
    // too until it gets a case here.
    DetailLook look = themed(froopyland ? "rick-morty-froopyland" : "rick-morty-microverse");
    // Copies the world out of the local optional, which is gone by the time the backdrop or the
    // frame is built.
    look.backdrop = [world = *world](QWidget *scrolling) { return ThemedPieces::rickMortyDetailBackdrop(world, scrolling); };
    look.heroFrame = [world = *world] { return ThemedPieces::rickMortyHeroFrame(world); };
    return look;
}

std::optional<DetailLook> siloLook(const QWidget *context)
{
    if (!SiloScope::isActive(context))
        return std::nullopt;
    DetailLook look = themed("silo");
    look.actionDials = 34;
    look.backdrop = ThemedPieces::siloDetailBackdrop;
    look.heroTitle = ThemedPieces::siloHeroTitle;
    look.heroFrame = ThemedPieces::siloHeroFrame;
    look.posterFrame = ThemedPieces::siloPosterConsole;
    look.sectionPlate = ThemedPieces::siloFilePlate;
    look.metadataPanel = [](QWidget *blocks) {
        // Built by hand instead of through metadataInPanel, because a plate goes above the blocks
        // inside the same panel, 5 apart from them. The outer margins match that helper's, so the
        // panel lines up in the column as the others do.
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
    look.tabVents = true;
    return look;
}

// Each theme's row until the theme's own unit registers it beside its experience.
const bool kRegistered = [] {
    // This order is the order of precedence where two scopes cover the same widget. The elements
    // of an initialiser list are const, so each is copied into `row`, and that copy is what gets
    // moved into the list.
    for (DetailLookRow row : {DetailLookRow(labLook), DetailLookRow(wizardLook), DetailLookRow(dragonLook),
                              DetailLookRow(interstellarLook), DetailLookRow(moneyHeistLook),
                              DetailLookRow(rickMortyLook), DetailLookRow(siloLook)})
        registerDetailLookRow(std::move(row));
    return true;
}();

} // namespace

// The result is always true, which lets a unit register its row by initialising a namespace-scope
// constant. A row must not call this while it is being asked: growing the list would invalidate
// the loop in DetailLook::of.
bool registerDetailLookRow(DetailLookRow row)
{
    rows().push_back(std::move(row));
    return true;
}

DetailLook DetailLook::of(const QWidget *context)
{
    // Stays the default look when no row answers.
    DetailLook look;
    for (const DetailLookRow &row : rows()) {
        if (std::optional<DetailLook> themedLook = row(context)) {
            look = std::move(*themedLook);
            break;
        }
    }
    // Assigns only the base part of the look and leaves the row's name and builders alone. It runs
    // whether or not a row answered, so any role a row had set would be overwritten here.
    static_cast<DetailPageRoles &>(look) = rolesOf(context);
    look.upsideDown = StrangerThingsScope::isOpened(context);
    return look;
}

DetailPageRoles DetailLook::rolesOf(const QWidget *context)
{
    // Reads the theme being moved to, not the blend on screen, so a look asked for during a
    // transition already has the final roles. Without an animated theme above the widget, the
    // roles are the defaults.
    const AnimatedTheme *theme = AnimatedTheme::nearest(context);
    return theme ? theme->target().detailPage : DetailPageRoles();
}
