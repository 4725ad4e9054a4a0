#pragma once
// What a theme gives the controls of a title's detail page: the page's ground and the hero's scrim,
// the header, the hero's action row and play pill, the poster's frame, the information card, the
// tabs, the file cards and their buttons, the comment pieces and the metadata's chips and badges.
// A part of the theme value (AppTheme::detailPage), so a theme's settings live in one place; the
// defaults are the plain page. What a theme paints in place of a control (its backdrop, hero title,
// frames, panels) is the experience's own and not here.
#include "core/theme.h"

#include <QColor>
#include <QGradient>
#include <QPointF>

#include <array>
#include <optional>
#include <utility>

struct DetailPageRoles {
    // The page's own ground, under its backdrop.
    QColor page = Theme::color(Theme::kBackground);
    // The colour the hero's scrim darkens the cover into.
    QColor scrim = Theme::color(Theme::kBackground);
    // The plain play pill's edge.
    QColor playAccent = Theme::color(Theme::kPrimary);

    struct Header {
        QColor fill = Theme::withAlpha(Theme::color(0xFF101827), 0.78);
        QColor border = Theme::white(0.14);
        QColor title = Qt::white;
        bool alwaysFilled = false;   // else filled only once collapsed
        bool houseTitle = false;     // the title in the house font and its display form
        bool operator==(const Header &) const = default;
    } header;

    // The hero's follow, mark and add-to-list buttons.
    struct Actions {
        QColor accent = Theme::color(Theme::kPrimary);
        QColor fill = Theme::black(0.34);     // while not active
        QColor border = Theme::white(0.2);
        qreal borderWidth = 1;
        bool accentIcon = false;              // the icon in the accent also when not active
        bool operator==(const Actions &) const = default;
    } actions;

    struct Poster {
        QColor shadow = Theme::black(0.6);
        qreal shadowSoftness = 11;
        QColor border = Theme::white(0.16);
        qreal borderWidth = 1.0;
        bool operator==(const Poster &) const = default;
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
        bool operator==(const InfoCard &) const = default;
    } infoCard;

    // The detail tabs' buttons.
    struct TabButtons {
        // The selected tab's: the application's blue unless the look names its own, whatever the
        // theme's primary colour.
        QColor accent = Theme::color(Theme::kPrimary);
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
        bool operator==(const TabButtons &) const = default;
    } tabs;
    // A theme whose tabs each stand for a house gives each house's tab, by WizardHouse.
    std::optional<std::array<TabButtons, 3>> houseTabs;

    // The strip behind the detail tabs' buttons.
    struct TabBar {
        QColor tint = Theme::color(0xCC0D1220);
        bool operator==(const TabBar &) const = default;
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
            bool operator==(const Button &) const = default;
        };
        // Download, play and share.
        std::array<Button, 3> buttons = {{{Qt::white, Theme::color(0xFF46A4FF), Theme::color(0xFF63B4FF)},
                                          {Qt::white, Theme::color(0xFF168A4A), Theme::color(0xFF35D07F)},
                                          {Qt::white, Theme::color(0xFF374257), Theme::color(0xFF59657A)}}};
        // The sign-in invitation's gradient runs from the primary colour to this; none: the
        // theme's tertiary colour.
        std::optional<QColor> promptAccent;
        bool operator==(const Files &) const = default;
    } files;

    struct Comments {
        std::optional<QColor> markFill;                  // the sign-in mark's inner disc; none: the primary
        QColor ratingFill = Theme::white(0.04);          // the rating sheet's choices
        QColor ratingBorder = Theme::white(0.1);
        bool operator==(const Comments &) const = default;
    } comments;

    // The genre chips and score badges of the metadata block.
    struct Chips {
        struct Genre {
            QColor fill, border;
            qreal radius = 18;
            bool operator==(const Genre &) const = default;
        };
        // The plain chips unless the look names its own, whatever the theme's chips.
        Genre genre{Theme::white(0.10), Theme::white(0.28), 18};
        qreal badgeRadius = 15;
        std::optional<QColor> badgeBorder;
        bool operator==(const Chips &) const = default;
    } chips;

    // The hero's play button where no theme puts its own in its place.
    struct PlayPill {
        qreal borderWidth = 1.2;
        std::optional<qreal> radius;          // none: fully rounded
        qreal borderAlpha = 0.72;
        QColor fill = Theme::black(0.34);
        int startPadding = 22;
        int endPadding = 18;
        QColor text = Qt::white;
        bool operator==(const PlayPill &) const = default;
    } playPill;

    bool operator==(const DetailPageRoles &) const = default;
};
