/*
 * Builds the subtitle appearance from two preference keys, each read as a real, then as an
 * integer, then as the default, and clamps the pair before returning it.
 */
#include "data/player_subtitle_settings.h"

#include "platform/preference_store.h"

#include <cmath>

QCoro::Task<PlayerSubtitleSettings> PlayerSubtitleSettings::load()
{
    PreferenceStore *store = co_await PreferenceStore::open();
    // A real, though a whole number may have been stored as an integer.
    const auto read = [store](const QString &key, double fallback) {
        // std::clamp lets NaN through unchanged, so a real that is not finite counts as absent.
        if (const auto real = store->getDouble(key); real && std::isfinite(*real))
            return *real;
        if (const auto whole = store->getInt(key))
            return double(*whole);
        return fallback;
    };
    co_return PlayerSubtitleSettings(read(QStringLiteral("player_subtitle_font_size"), kDefaultFontSize),
                                     read(QStringLiteral("player_subtitle_vertical_offset"), kDefaultVerticalOffset))
        .clamped();
}
