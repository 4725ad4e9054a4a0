#pragma once
// The looks that shared panels and section headings take under a themed experience. Every themed
// panel skin, heading and palette of the shared pieces comes from here, so the experiences can give
// them their full treatment in this one place.
#include "shared/themed_look.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace ThemedPieces {

// Each skin takes the already padded `content` and draws its theme around it within `radius`.
QWidget *dragonForgedPanel(QWidget *content, qreal radius, bool highlight);
QWidget *interstellarGlassPanel(QWidget *content, qreal radius);
QWidget *moneyHeistVaultPanel(QWidget *content, qreal radius, bool highlight);
QWidget *rickMortyPortalPanel(RickMortyWorld world, qreal radius, QWidget *content);
QWidget *siloSteelPanel(QWidget *content, qreal radius, bool highlight);

// Section headings in a theme's manner, built with the title alone.
QWidget *labSectionHeading(const QString &title);
QWidget *dragonSectionHeading(const QString &title);
QWidget *interstellarSectionHeading(const QString &title);
QWidget *moneyHeistSectionHeading(const QString &title);
QWidget *siloSectionHeading(const QString &title);

// Ornaments of the detail page; the experiences draw them in full.
QWidget *labElementTile(const QString &symbol, const QString &number, int size);
QWidget *wizardHouseIdentityCard(WizardHouse house);
QWidget *siloVent(int width);
QWidget *siloFilePlate(const QString &text);
QWidget *rickMortyArtifactSlot(RickMortyArtifact artifact, QWidget *child);

// Colours the plain pieces borrow from the experiences.
PanelPalette labPanelPalette();
PanelPalette housePanelPalette(WizardHouse house);
// The Harry Potter page header: its dark red strip and gold border.
QColor harryPotterHeaderFill();
QColor harryPotterHeaderBorder();

} // namespace ThemedPieces

// Fills the shared pieces' themed-look hook with the looks above.
void installThemedPieces();
