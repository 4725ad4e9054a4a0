/*
 * Turns a Qt key code and its modifier flags into a player command through two tables, one for
 * Ctrl and one for bare keys, then drops automatic repeats of commands meant to fire once per
 * press. No state is kept between calls. The resolver knows nothing of focus, so a caller has to
 * ask the separate focus check first if a focused control is to keep its keys.
 */
#include "features/playback/player_keyboard_command.h"

#include <Qt>

#include <iterator>

namespace {

using Command = PlayerKeyboardCommand;

// Reached only without Shift; the caller handles Ctrl with plus or equals itself, because that
// pair works with Shift as well.
std::optional<Command> controlCommand(int key)
{
    switch (key) {
    case Qt::Key_Minus:
        return Command::subtitleSizeDown;
    case Qt::Key_Up:
        return Command::subtitlePositionUp;
    case Qt::Key_Down:
        return Command::subtitlePositionDown;
    default:
        return std::nullopt;
    }
}

std::optional<Command> plainCommand(int key)
{
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Select:
    case Qt::Key_MediaTogglePlayPause:
        return Command::togglePlayback;
    case Qt::Key_F:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Command::toggleFullscreen;
    case Qt::Key_Left:
        return Command::seekBack;
    case Qt::Key_Right:
        return Command::seekForward;
    case Qt::Key_Escape:
    case Qt::Key_Back:
        return Command::back;
    case Qt::Key_S:
        return Command::toggleSubtitles;
    case Qt::Key_BracketLeft:
        return Command::subtitleShiftBack;
    case Qt::Key_BracketRight:
        return Command::subtitleShiftForward;
    case Qt::Key_Up:
        return Command::volumeUp;
    case Qt::Key_Down:
        return Command::volumeDown;
    default:
        return std::nullopt;
    }
}

// A held Space would otherwise flip playback at each repeat.
bool repeats(Command command)
{
    return command == Command::seekBack || command == Command::seekForward || command == Command::volumeUp
           || command == Command::volumeDown;
}

} // namespace

QString playerKeyboardCommandText(PlayerKeyboardCommand command)
{
    // In the enumeration's order.
    static const char *const kNames[] = {
        "togglePlayback", "toggleFullscreen", "seekBack", "seekForward", "showControls", "back",
        "toggleSubtitles", "subtitleSizeUp", "subtitleSizeDown", "subtitlePositionUp", "subtitlePositionDown",
        "subtitleShiftBack", "subtitleShiftForward", "volumeUp", "volumeDown",
    };
    // Ties the table's length to the last member: volumeDown is 14, so 15 names are needed. A
    // changed order goes unnoticed here, and a member added after volumeDown must take its place
    // in this check.
    static_assert(std::size(kNames) == size_t(PlayerKeyboardCommand::volumeDown) + 1);
    return QStringLiteral("PlayerKeyboardCommand.") + QLatin1String(kNames[size_t(command)]);
}

std::optional<PlayerKeyboardCommand> resolvePlayerKeyboardCommand(bool alt, bool control, int key, bool meta, bool shift,
                                                                  bool repeat)
{
    if (alt || meta)
        return std::nullopt;
    std::optional<Command> command;
    // Ctrl never falls back to the bare keys: Ctrl+F gives nothing, not toggleFullscreen.
    if (control) {
        // Ctrl+Shift with = arrives as Key_Plus; it grows the subtitles too.
        if (key == Qt::Key_Equal || key == Qt::Key_Plus)
            command = Command::subtitleSizeUp;
        else if (!shift)
            command = controlCommand(key);
    } else if (!shift) {
        command = plainCommand(key);
    }
    // A caller can tell a dropped repeat from an unbound key by asking again with repeat false.
    if (command && repeat && !repeats(*command))
        return std::nullopt;
    return command;
}

bool playerKeyRequiresSurfaceFocus(int key)
{
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Select:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}
