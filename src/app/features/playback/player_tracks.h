#pragma once
// Audio and subtitle tracks as the player's menus offer them.
#include <QString>

// One menu entry; immutable once built.
struct PlayerMediaTrackOption {
    QString id;
    QString label;
    QString detail;
    bool isDefault = false;

    bool operator==(const PlayerMediaTrackOption &) const = default;
};
