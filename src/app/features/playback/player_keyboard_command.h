#pragma once
// The player's keyboard commands, in their fixed index order, and the fixed table that turns a key
// with its modifiers into one.
#include <QString>

#include <optional>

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

// "PlayerKeyboardCommand." followed by the member's name.
QString playerKeyboardCommandText(PlayerKeyboardCommand command);

// The command for a Qt key with the modifiers held, or none. `repeat` is true for the automatic
// repeats of a held key: only seeking and volume repeat. The numpad's Add, Subtract and Enter are
// Qt::Key_Plus, Key_Minus and Key_Enter; Qt::KeypadModifier is no modifier here.
std::optional<PlayerKeyboardCommand> resolvePlayerKeyboardCommand(bool alt, bool control, int key, bool meta, bool shift,
                                                                  bool repeat = false);

// The keys that a focused control of the player keeps unless the video surface has the focus.
bool playerKeyRequiresSurfaceFocus(int key);
