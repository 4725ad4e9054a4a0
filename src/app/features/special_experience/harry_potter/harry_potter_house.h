#pragma once
// The three houses of the Harry Potter experience: their colours, words and lore. Everything that
// depends on the house is chosen by its index.
#include "shared/experience_scopes.h"
#include "shared/icons.h"

#include <QColor>
#include <QFont>
#include <QString>

namespace WizardHouses {

inline constexpr WizardHouse kAll[] = {WizardHouse::Gryffindor, WizardHouse::Hufflepuff, WizardHouse::Slytherin};

struct Palette {
    QColor accent;
    QColor deep;
    QColor onAccent;
    QColor surface;
    QColor background;
};
const Palette &palette(WizardHouse house);

// The same for every house.
QColor parchment();
QColor displayText();

QString keyName(WizardHouse house);   // "gryffindor"
QString initial(WizardHouse house);   // "G"
QString persianName(WizardHouse house);
QString latinName(WizardHouse house);
QString element(WizardHouse house);
QString motto(WizardHouse house);
QString place(WizardHouse house);
QString entrance(WizardHouse house);
QString traits(WizardHouse house);

struct LoreChip {
    AppIcon icon;
    QString label;
};
// Animal, element, founder, relic, gem and ghost, in that order.
QList<LoreChip> loreChips(WizardHouse house);
AppIcon houseIcon(WizardHouse house);

// The display family and its fallbacks.
QStringList displayFamilies();
// The application's font at `size` logical pixels, or the given families.
QFont font(qreal size, int weight, bool italic = false, const QStringList &families = {});

} // namespace WizardHouses
