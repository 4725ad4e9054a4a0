#pragma once
// The subtitle appearance the player remembers: font size and vertical offset (pixels; positive
// moves the text up).
#include <QCoroTask>

#include <algorithm>

class PlayerSubtitleSettings {
public:
    static constexpr double kMinFontSize = 18;
    static constexpr double kMaxFontSize = 48;
    static constexpr double kDefaultFontSize = 28;
    static constexpr double kMinVerticalOffset = -72;
    static constexpr double kMaxVerticalOffset = 160;
    static constexpr double kDefaultVerticalOffset = 0;

    constexpr PlayerSubtitleSettings() = default;
    constexpr PlayerSubtitleSettings(double fontSize, double verticalOffset)
        : m_fontSize(fontSize), m_verticalOffset(verticalOffset)
    {
    }

    constexpr double fontSize() const { return m_fontSize; }
    constexpr double verticalOffset() const { return m_verticalOffset; }

    static constexpr double clampFontSize(double value) { return std::clamp(value, kMinFontSize, kMaxFontSize); }
    static constexpr double clampVerticalOffset(double value)
    {
        return std::clamp(value, kMinVerticalOffset, kMaxVerticalOffset);
    }
    constexpr PlayerSubtitleSettings clamped() const
    {
        return {clampFontSize(m_fontSize), clampVerticalOffset(m_verticalOffset)};
    }

    // Reads the older preference keys "player_subtitle_font_size" and
    // "player_subtitle_vertical_offset" (the defaults where absent), clamped.
    static QCoro::Task<PlayerSubtitleSettings> load();

    friend constexpr bool operator==(const PlayerSubtitleSettings &, const PlayerSubtitleSettings &) = default;

private:
    double m_fontSize = kDefaultFontSize;
    double m_verticalOffset = kDefaultVerticalOffset;
};
