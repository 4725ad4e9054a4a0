/*
 * Routes each single-value setter through one update, which swaps in a clamped pair and notifies
 * listeners.
 */
#include "features/playback/player_subtitle_appearance.h"

#include <cmath>

bool PlayerSubtitleAppearanceController::setFontSize(double value)
{
    return update(value, m_settings.verticalOffset());
}

bool PlayerSubtitleAppearanceController::setVerticalOffset(double value)
{
    return update(m_settings.fontSize(), value);
}

bool PlayerSubtitleAppearanceController::update(double fontSize, double verticalOffset)
{
    // Not a number leaves that value as it is.
    const PlayerSubtitleSettings next =
        PlayerSubtitleSettings(std::isnan(fontSize) ? m_settings.fontSize() : fontSize,
                               std::isnan(verticalOffset) ? m_settings.verticalOffset() : verticalOffset)
            .clamped();
    // Compared after clamping, so pushing a value further past a bound it already sits at causes
    // no notice and no redraw.
    if (next == m_settings)
        return false;
    m_settings = next;
    Q_EMIT changed();
    return true;
}
