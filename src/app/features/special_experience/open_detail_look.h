#pragma once
// The look of the detail page as one value: its colours, the pieces its hero and backdrop take and the
// manner of its poster, play pill and action buttons. Each theme registers one row that answers its
// look while its scope says the theme is on; the plain look is the default. Painters read the value.
#include "core/theme.h"
#include "features/special_experience/open_experience.h"
#include "shared/app_theme.h"

#include <QColor>
#include <QList>
#include <QGradient>
#include <QPointF>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <utility>

struct DetailLook {
    // The row and its state ("plain", "wizard-slytherin", ...): two looks of one name draw alike.
    QString name = QStringLiteral("plain");
    // No theme re-skins the page; the plain body paints its own ground.
    bool plain = true;
    // Stranger Things turns the page over without re-skinning it.
    bool upsideDown = false;

    // Two looks of one key draw alike.
    using Key = std::pair<QString, bool>;
    Key key() const { return {name, upsideDown}; }

    QColor page = Theme::color(Theme::kBackground);
    QColor scrim = Theme::color(Theme::kBackground);
    // The scrims a change within the theme turns to (its other houses), frosted ahead at idle.
    QList<QColor> scrimsAhead;
    QColor playAccent = Theme::color(Theme::kPrimary);

    struct Header {
        QColor fill = Theme::withAlpha(Theme::color(0xFF101827), 0.78);
        QColor border = Theme::white(0.14);
        QColor title = Qt::white;
        bool alwaysFilled = false;   // else filled only once collapsed
        bool houseTitle = false;     // the title in the house font and its display form
    } header;

    struct Actions {
        QColor accent = Theme::color(Theme::kPrimary);
        QColor fill = Theme::black(0.34);     // while not active
        QColor border = Theme::white(0.2);
        qreal borderWidth = 1;
        bool accentIcon = false;              // the icon in the accent also when not active
        qreal iconSize = 22;
        bool dials = false;                   // the icons sit in dials
    } actions;

    struct Poster {
        QColor shadow = Theme::black(0.6);
        qreal shadowSoftness = 11;
        QColor border = Theme::white(0.16);
        qreal borderWidth = 1.0;
    } poster;

    // The information card of the detail tabs.
    struct InfoCard {
        qreal radius = 30;
        QColor border = Theme::white(0.12);
        qreal borderWidth = 1.2;
        QGradientStops fill = {{0.0, Theme::color(0xFF111B2E)}, {1.0, Theme::color(0xFF081221)}};
        QPointF from{0, 0}, to{0, 1};   // fractions of the card
        QColor stripFill = Theme::color(0xFF091122);
        QColor stripBorder = Theme::white(0.13);
        qreal stripRadius = 14;
        QColor glowInner = Theme::white(0.09);
        QColor glowMiddle = Theme::white(0.035);
        QColor divider = Theme::white(0.075);
        std::optional<std::pair<QRgb, QRgb>> iconColors;   // none: each row's own
    } infoCard;

    // The detail tabs' buttons; a look whose tabs each take a house gives them per house.
    struct TabButtons {
        std::optional<QColor> accent;              // none: the theme's selected tab
        int height = 42;
        qreal radius = 15;
        qreal selectedFillAlpha = 0.22;
        QColor fill = Qt::transparent;             // while not selected
        std::optional<QColor> border;              // while not selected
        std::optional<QColor> selectedBorder;      // none: the accent at 0.3
        std::optional<QColor> selectedGlow;
        QColor label = Theme::color(0xFF94A3B8);   // while not selected
        bool showIcon = false;
        QColor icon, selectedIcon;
        bool elementTile = false;                  // an element tile before the label
    } tabs;
    std::function<TabButtons(WizardHouse house)> houseTabs;

    // The strip behind the detail tabs' buttons.
    struct TabBar {
        QColor tint = Theme::color(0xCC0D1220);
        bool vents = false;   // the theme's vents at either end
    } tabBar;

    // The download tab's cards, rows and the buttons of each file.
    struct Files {
        QColor cardFill = Theme::color(0xFF21304A);      // a film's file
        QColor cardBorder = Theme::white(0.18);
        QColor episodeFill = Theme::color(0xFF202C43);   // an episode's file
        QColor episodeBorder = Theme::white(0.10);
        QColor qualityFill = Theme::color(0xCC263249);   // a season's quality group
        QColor qualityBorder = Theme::white(0.12);
        qreal qualityBorderWidth = 1;
        qreal qualityRadius = 22;
        struct Button {
            QColor icon, fill, border;
            qreal borderWidth = 1;
            qreal radius = 16;
        };
        // Download, play and share.
        std::array<Button, 3> buttons = {{{Qt::white, Theme::color(0xFF46A4FF), Theme::color(0xFF63B4FF)},
                                          {Qt::white, Theme::color(0xFF168A4A), Theme::color(0xFF35D07F)},
                                          {Qt::white, Theme::color(0xFF374257), Theme::color(0xFF59657A)}}};
        // The sign-in invitation's gradient runs from the primary colour to this.
        QColor promptAccent = Theme::color(0xFF8B5CF6);
    } files;

    struct Comments {
        QColor markFill = Theme::color(Theme::kPrimary);   // the inner disc of the sign-in mark
        QColor ratingFill = Theme::white(0.04);           // the rating sheet's choices
        QColor ratingBorder = Theme::white(0.1);
    } comments;

    // The genre chips and score badges of the metadata block.
    struct Chips {
        std::optional<AppTheme::ChipStyle> genre;   // none: the theme's chips
        qreal badgeRadius = 15;
        std::optional<QColor> badgeBorder;
    } chips;

    struct PlayPill {
        qreal borderWidth = 1.2;
        std::optional<qreal> radius;          // none: fully rounded
        qreal borderAlpha = 0.72;
        QColor fill = Theme::black(0.34);
        int startPadding = 22;
        int endPadding = 18;
        QColor text = Qt::white;
    } playPill;

    // The theme's pieces; a missing one keeps the plain piece.
    std::function<QWidget *(QWidget *scrolling)> backdrop;
    std::function<QWidget *(const QString &title, bool compact)> heroTitle;
    std::function<QWidget *()> heroFrame;
    std::function<QWidget *(qreal width, QWidget *image)> posterFrame;
    std::function<ThemedPieces::ThemedPlayButton *(bool busy, std::function<void()> play)> playButton;
    // The metadata block (taken over) in the theme's panel, with the theme's plate where it has one.
    std::function<QWidget *(QWidget *blocks)> metadataPanel;
    // A label plate above a section (its text given), for the themes that label their sections.
    std::function<QWidget *(const QString &text)> sectionPlate;

    // The look that the scopes above `context` ask for.
    static DetailLook of(const QWidget *context);
    bool isPlain() const { return plain; }
    bool operator==(const DetailLook &other) const { return name == other.name && upsideDown == other.upsideDown; }
};

// A theme's row: its look while its theme is on above `context`, else nothing.
using DetailLookRow = std::function<std::optional<DetailLook>(const QWidget *context)>;
// Rows are asked in the order they were registered; only one theme is ever on.
bool registerDetailLookRow(DetailLookRow row);
