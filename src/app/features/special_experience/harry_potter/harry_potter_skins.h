#pragma once
// The detail page in a house's look while the Harry Potter experience is on: the house backdrop, the
// house's lore card above each tab's body and the title in the house display font.
#include "shared/experience_scopes.h"

#include <QString>

class QWidget;

namespace WizardSkins {

// `child` (taken over) above the painted house pattern.
QWidget *housePageBackdrop(WizardHouse house, QWidget *child);
QWidget *houseIdentityCard(WizardHouse house);
// The hero's title: assistive technology reads `title`, the eye sees its display form.
QWidget *harryPotterTitle(const QString &title, bool compact);

} // namespace WizardSkins
