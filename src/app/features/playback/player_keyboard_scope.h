#pragma once
// The player's early key handler: an event filter on the application that sees every key before the
// focused widget does, turns it into a command through the key table, and makes held seek keys seek
// further the longer they are held.
#include "features/playback/player_keyboard_command.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QKeyEvent;

class PlayerKeyboardScope : public QObject {
    Q_OBJECT
public:
    // Whether the player may take keys at all: its route is the navigator's top route. Unset: always.
    using ActiveRule = std::function<bool()>;

    // A child of `player`, filtering the application's events while it lives. `surface` is the video
    // surface: with the focus elsewhere, the keys it needs stay with the focused control.
    PlayerKeyboardScope(QWidget *player, QWidget *surface, ActiveRule isActive = {});
    ~PlayerKeyboardScope() override;

    void setSurface(QWidget *surface) { m_surface = surface; }

Q_SIGNALS:
    void commandPressed(PlayerKeyboardCommand command);
    void seekPressed(std::chrono::milliseconds offset);   // signed, growing while the key is held

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool takesKeysFor(const QWidget *receiver) const;
    bool handleKeyPress(QKeyEvent *event, const QWidget *receiver);

    QPointer<QWidget> m_player;
    QPointer<QWidget> m_surface;
    ActiveRule m_isActive;
    std::optional<int> m_heldSeekKey;
    int m_seekRepeatCount = 0;
};
