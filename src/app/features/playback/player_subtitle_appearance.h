#pragma once
// How the client-drawn subtitle looks: the live size and height one player session shares with every
// view it creates.
#include "data/player_subtitle_settings.h"

#include <QObject>

// Font size and vertical offset, always within their bounds; notifies on every real change.
class PlayerSubtitleAppearanceController : public QObject {
    Q_OBJECT
public:
    explicit PlayerSubtitleAppearanceController(QObject *parent = nullptr) : QObject(parent) {}

    double fontSize() const { return m_settings.fontSize(); }
    double verticalOffset() const { return m_settings.verticalOffset(); }
    PlayerSubtitleSettings settings() const { return m_settings; }

    // Each clamps; false (and no notice) when the clamped value is the current one.
    bool setFontSize(double value);
    bool setVerticalOffset(double value);
    // Both at once, with one notice.
    bool update(double fontSize, double verticalOffset);

Q_SIGNALS:
    void changed();

private:
    PlayerSubtitleSettings m_settings;
};
