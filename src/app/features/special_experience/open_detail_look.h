#pragma once
// The look of the detail page as one value: the pieces its hero and backdrop take and the colours and
// manner of its controls. Each theme registers one row that answers its pieces while its scope says
// the theme is on; the plain look is the default. Painters read the value.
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

// The colours and manner of each control (header, actions, tabs, cards, chips) are the theme's
// (AppTheme::detailPage, one home per theme); a theme's row gives only what it paints in their place.
struct DetailLook : DetailPageRoles {
    // The row and its state ("plain", "wizard-slytherin", ...): two looks of one name draw alike.
    QString name = QStringLiteral("plain");
    // No theme re-skins the page; the plain body paints its own ground.
    bool plain = true;
    // Stranger Things turns the page over without re-skinning it.
    bool upsideDown = false;

    // Two looks of one key draw alike.
    using Key = std::pair<QString, bool>;
    Key key() const { return {name, upsideDown}; }

    // The scrims a change within the theme turns to (its other houses), frosted ahead at idle.
    QList<QColor> scrimsAhead;
    // An element tile before each tab's label.
    bool tabTiles = false;
    // The theme's vents at either end of the tab bar.
    bool tabVents = false;
    // The hero's action icons sit in dials of this size.
    std::optional<qreal> actionDials;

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

    // The pieces the scopes above `context` ask for, with the roles of the theme there.
    static DetailLook of(const QWidget *context);
    // The detail page roles of the theme above `context`: those it is blending to, which the page's
    // controls take as the blend begins.
    static DetailPageRoles rolesOf(const QWidget *context);
    bool isPlain() const { return plain; }
    bool operator==(const DetailLook &other) const { return name == other.name && upsideDown == other.upsideDown; }
};

// A theme's row: its look while its theme is on above `context`, else nothing.
using DetailLookRow = std::function<std::optional<DetailLook>(const QWidget *context)>;
// Rows are asked in the order they were registered; only one theme is ever on.
bool registerDetailLookRow(DetailLookRow row);
