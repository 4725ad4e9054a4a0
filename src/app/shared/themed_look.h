#pragma once
// The looks that shared panels, section headings and pills take under a themed experience. The
// special experiences fill this hook at start; the pieces ask it only while a themed scope is above
// them, and only an experience puts one there.
#include "shared/experience_scopes.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

enum class PanelSkin { Plain, DragonForged, InterstellarGlass, MoneyHeistVault, RickMortyPortal, SiloSteel };
enum class RickMortyArtifact { Poster, Synopsis, Metadata };
enum class HeadingTheme { Plain, Lab, Dragon, Interstellar, MoneyHeist, Silo };

namespace ThemedPieces {
// Colours the plain pieces borrow from the experiences.
struct PanelPalette {
    QColor fill;
    QColor border;
    QColor glow;
};
} // namespace ThemedPieces

struct ThemedLook {
    // Each skin takes the already padded `content` and draws its theme around it within `radius`.
    std::function<QWidget *(QWidget *content, qreal radius, bool highlight)> dragonForgedPanel;
    std::function<QWidget *(QWidget *content, qreal radius)> interstellarGlassPanel;
    std::function<QWidget *(QWidget *content, qreal radius, bool highlight)> moneyHeistVaultPanel;
    std::function<QWidget *(RickMortyWorld world, qreal radius, QWidget *content)> rickMortyPortalPanel;
    std::function<QWidget *(QWidget *content, qreal radius, bool highlight)> siloSteelPanel;

    // Section headings in a theme's manner, built with the title alone.
    std::function<QWidget *(const QString &title)> labSectionHeading;
    std::function<QWidget *(const QString &title)> dragonSectionHeading;
    std::function<QWidget *(const QString &title)> interstellarSectionHeading;
    std::function<QWidget *(const QString &title)> moneyHeistSectionHeading;
    std::function<QWidget *(const QString &title)> siloSectionHeading;

    std::function<ThemedPieces::PanelPalette()> labPanelPalette;
    std::function<ThemedPieces::PanelPalette(WizardHouse house)> housePanelPalette;
    // The Harry Potter page header: its dark red strip and gold border.
    std::function<QColor()> harryPotterHeaderFill;
    std::function<QColor()> harryPotterHeaderBorder;

    // Ornaments of the detail page's metadata and tabs.
    std::function<QWidget *(const QString &symbol, const QString &number, int size)> labElementTile;
    std::function<QWidget *(WizardHouse house)> wizardHouseIdentityCard;
    std::function<QWidget *(int width)> siloVent;
    std::function<QWidget *(const QString &text)> siloFilePlate;
    // The Rick and Morty slot of one part of the page; the child unchanged until that theme is on.
    std::function<QWidget *(RickMortyArtifact artifact, QWidget *child)> rickMortyArtifactSlot;
};

ThemedLook &themedLook();
