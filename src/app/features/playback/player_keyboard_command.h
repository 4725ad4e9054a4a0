#pragma once
// The player's keyboard commands, in their fixed index order.
enum class PlayerKeyboardCommand {
    togglePlayback,
    toggleFullscreen,
    seekBack,
    seekForward,
    showControls,
    back,
    toggleSubtitles,
    subtitleSizeUp,
    subtitleSizeDown,
    subtitlePositionUp,
    subtitlePositionDown,
    subtitleShiftBack,
    subtitleShiftForward,
    volumeUp,
    volumeDown,
};
