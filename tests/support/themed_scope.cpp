/*
 * Builds a widget tree that shows given content under a named theme. The name picks one branch,
 * which creates the matching scope, switches it on and, for most themes, also works out an
 * AppTheme value. The shared tail then sets that value on the scope, places the content inside and
 * hands the result to the caller as the single owner. Names are compared exactly, case included.
 */
#include "themed_scope.h"

#include "features/special_experience/breaking_bad/breaking_bad_experience.h"
#include "features/special_experience/harry_potter/harry_potter_experience.h"
#include "features/special_experience/house_of_the_dragon/house_dragon_experience.h"
#include "features/special_experience/interstellar/interstellar_experience.h"
#include "features/special_experience/money_heist/money_heist_experience.h"
#include "features/special_experience/rick_and_morty/rick_morty_world.h"
#include "features/special_experience/silo/silo_experience.h"
#include "shared/app_theme.h"
#include "shared/experience_scopes.h"

#include <optional>

namespace testsupport {

std::unique_ptr<QWidget> underTheme(const QString &name, QWidget *content)
{
    // Both stay empty for "plain"; a null scope is what later marks the no-wrapper case.
    ExperienceScope *scope = nullptr;
    std::optional<AppTheme> theme;
    if (name == QLatin1String("breaking bad")) {
        auto *lab = new BreakingBadScope;
        lab->setThemed(true);
        scope = lab;
        theme = BreakingBadExperience::labTheme();
    } else if (name == QLatin1String("stranger things")) {
        // No theme value is set in this branch, so the tail adds no AnimatedTheme for it.
        auto *upsideDown = new StrangerThingsScope;
        upsideDown->setActive(true);
        upsideDown->setOpened(true);
        scope = upsideDown;
    } else if (name == QLatin1String("froopyland") || name == QLatin1String("microverse")) {
        // Only two names get in here, so whatever is not "froopyland" is "microverse". The same
        // world goes to the scope and to the theme, which keeps the two in step.
        const RickMortyWorld world = name == QLatin1String("froopyland") ? RickMortyWorld::Froopyland : RickMortyWorld::Microverse;
        auto *portal = new RickMortyScope;
        portal->setActive(true);
        portal->setThemed(true);
        portal->setWorld(world);
        scope = portal;
        theme = rickMortyTheme(AppTheme::plain(), world);
    } else if (name == QLatin1String("money heist")) {
        auto *vault = new MoneyHeistScope;
        vault->setActive(true);
        vault->setThemed(true);
        scope = vault;
        theme = moneyHeistTheme(AppTheme::plain());
    } else if (name == QLatin1String("interstellar")) {
        auto *orbit = new InterstellarScope;
        orbit->setActive(true);
        orbit->setThemed(true);
        scope = orbit;
        theme = InterstellarExperience::interstellarTheme(AppTheme::plain());
    } else if (name == QLatin1String("house of the dragon")) {
        auto *forge = new HouseDragonScope;
        forge->setThemed(true);
        scope = forge;
        theme = houseDragonTheme(AppTheme::plain());
    } else if (name == QLatin1String("silo")) {
        auto *silo = new SiloScope;
        silo->setActive(true);
        scope = silo;
        theme = SiloExperience::siloTheme();
    } else if (name != QLatin1String("plain")) {
        // Every name not matched earlier lands here, and Gryffindor is the default: "gryffindor"
        // and an unlisted spelling such as "Silo" both give it.
        const WizardHouse house = name == QLatin1String("hufflepuff") ? WizardHouse::Hufflepuff
            : name == QLatin1String("slytherin")                    ? WizardHouse::Slytherin
                                                                     : WizardHouse::Gryffindor;
        auto *wizard = new HarryPotterScope;
        wizard->setActive(true);
        wizard->setHouse(house);
        scope = wizard;
        theme = HarryPotterExperience::wizardTheme(house);
    }
    if (!scope)
        return std::unique_ptr<QWidget>(content);
    // Done before the content goes in, so the scope already has its theme target when the content
    // arrives.
    if (theme)
        (new AnimatedTheme(scope, std::chrono::milliseconds(420), QEasingCurve::OutCubic))->setTarget(*theme, true);
    scope->setContent(content);
    return std::unique_ptr<QWidget>(scope);
}

} // namespace testsupport
