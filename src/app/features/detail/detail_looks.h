#pragma once
// The looks of the detail page under each experience: what the scopes above a widget say, and the
// colours and pieces the page, its header, hero and actions take from that. Internal to the detail page.
#include "shared/experience_scopes.h"

#include <QColor>

#include <optional>

class QWidget;

// The theme flags, read from the scopes above a widget at each build.
struct DetailLook {
    bool breakingBad = false;        // themed
    bool harryPotter = false;        // active
    WizardHouse house = WizardHouse::Gryffindor;
    bool houseDragon = false;        // themed
    bool silo = false;               // active
    bool interstellar = false;       // themed
    bool moneyHeist = false;         // themed
    bool rickMorty = false;          // themed
    std::optional<RickMortyWorld> world;
    bool upsideDown = false;         // Stranger Things opened

    static DetailLook of(const QWidget *context);
    // Rick and Morty counts only with a world.
    std::optional<RickMortyWorld> rickMortyWorld() const { return rickMorty ? world : std::nullopt; }
    // No theme re-skins the page (Stranger Things only turns it over).
    bool isPlain() const
    {
        return !breakingBad && !harryPotter && !houseDragon && !silo && !interstellar && !moneyHeist && !rickMortyWorld();
    }
    bool operator==(const DetailLook &) const = default;
};

namespace DetailLooks {

// The colour t of the way from a to b (0 gives a), for the looks' fades.
QColor mix(const QColor &a, const QColor &b, double t);

QColor houseColor(WizardHouse house);
QColor houseDeep(WizardHouse house);     // the dark page colour of a house
QColor houseStrip(WizardHouse house);    // the house's header and button fill
QColor worldColor(RickMortyWorld world);
QColor worldDeep(RickMortyWorld world);

QColor pageColor(const DetailLook &look);
// The backdrop around the page's scrolling content (taken over).
QWidget *pageBackdrop(const DetailLook &look, QWidget *child);

struct HeaderColors {
    QColor fill;
    QColor border;
    QColor title;
};
// While one of the first five looks is on the header is filled collapsed or not.
HeaderColors headerColors(const DetailLook &look, bool collapsed);

QColor scrimBase(const DetailLook &look);
QColor playAccent(const DetailLook &look);

struct ActionColors {
    QColor accent;
    QColor icon;
    QColor fill;
    QColor border;
    qreal borderWidth = 1;
};
ActionColors actionColors(const DetailLook &look, bool active);

} // namespace DetailLooks
