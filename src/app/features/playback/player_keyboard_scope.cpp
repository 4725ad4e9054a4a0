#include "features/playback/player_keyboard_scope.h"

#include "shared/key_dispatcher.h"
#include "shared/key_matching.h"
#include "shared/overlays.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

using namespace std::chrono_literals;

// The longer a seek key is held, the further each repeat seeks.
std::chrono::milliseconds seekStep(int repeatCount)
{
    if (repeatCount < 4)
        return 10s;
    if (repeatCount < 10)
        return 20s;
    if (repeatCount < 18)
        return 30s;
    if (repeatCount < 28)
        return 60s;
    return 120s;
}

// The widget a key event goes to first: the focused widget of its window, else the window itself.
const QWidget *firstReceiver(const QWidget *widget)
{
    const QWidget *window = widget->window();
    const QWidget *focus = window->focusWidget();
    return focus ? focus : window;
}

} // namespace

PlayerKeyboardScope::PlayerKeyboardScope(QWidget *player, QWidget *surface, ActiveRule isActive)
    : QObject(player), m_player(player), m_surface(surface), m_isActive(std::move(isActive))
{
    qApp->installEventFilter(this);
    // An experience behind the player listens to the whole application; Escape here is the player's.
    keepKeysWithin(player);
}

PlayerKeyboardScope::~PlayerKeyboardScope()
{
    qApp->removeEventFilter(this);
}

bool PlayerKeyboardScope::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (type == QEvent::KeyRelease) {
        // X11 sends a held key's repeats as release and press pairs flagged as repeats: only a real
        // release ends a held seek. Releases always pass on.
        if (!key->isAutoRepeat() && m_heldSeekKey == key->key()) {
            m_heldSeekKey.reset();
            m_seekRepeatCount = 0;
        }
        return false;
    }
    auto *receiver = static_cast<QWidget *>(watched);
    // A key passed on to the parents comes by again: only its first delivery counts.
    if (receiver != firstReceiver(receiver) || !takesKeysFor(receiver))
        return false;
    if (!handleKeyPress(key, receiver))
        return false;
    key->accept();
    return true;
}

bool PlayerKeyboardScope::takesKeysFor(const QWidget *receiver) const
{
    if (!m_player || receiver->window() != m_player->window())
        return false;
    if (m_isActive && !m_isActive())
        return false;
    // Menus, dialogs and sheets above the player get their keys.
    if (QApplication::activePopupWidget())
        return false;
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != m_player->window())
        return false;
    return !isModalOverlayOpen(m_player);
}

bool PlayerKeyboardScope::handleKeyPress(QKeyEvent *event, const QWidget *receiver)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool alt = modifiers & Qt::AltModifier;
    const bool control = modifiers & Qt::ControlModifier;
    const bool meta = modifiers & Qt::MetaModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool repeat = event->isAutoRepeat();
    const int key = keyOnLatinLayout(*event, {Qt::Key_F, Qt::Key_S, Qt::Key_BracketLeft, Qt::Key_BracketRight});

    // A focused button, menu or slider keeps Space, Enter and the arrows; with nothing focused there is
    // nobody to keep them.
    const bool controlFocused = receiver != m_surface && !receiver->isWindow();
    if (controlFocused && !control && !alt && !meta && playerKeyRequiresSurfaceFocus(key))
        return false;

    const std::optional<PlayerKeyboardCommand> command = resolvePlayerKeyboardCommand(alt, control, key, meta, shift, repeat);
    if (!command) {
        // The held key of a one-shot command is swallowed; anything else passes on.
        return repeat && resolvePlayerKeyboardCommand(alt, control, key, meta, shift, false).has_value();
    }
    if (*command == PlayerKeyboardCommand::seekBack || *command == PlayerKeyboardCommand::seekForward) {
        if (repeat && m_heldSeekKey == key) {
            ++m_seekRepeatCount;
        } else {
            m_heldSeekKey = key;
            m_seekRepeatCount = 0;
        }
        const std::chrono::milliseconds step = seekStep(m_seekRepeatCount);
        Q_EMIT seekPressed(*command == PlayerKeyboardCommand::seekBack ? -step : step);
        return true;
    }
    Q_EMIT commandPressed(*command);
    return true;
}
