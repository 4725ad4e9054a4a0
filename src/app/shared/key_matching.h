#pragma once
// Key matching that survives the keyboard layout: under a Persian layout the letter keys give Persian
// letters, so shortcuts bound to Latin letters are also matched by the physical key.
#include <QKeyEvent>

#include <initializer_list>

// Which native key code identifies a physical key: Windows reports its virtual-key code, X11 and
// Wayland a hardware key code. Both stay the same whatever keyboard layout is active.
enum class NativeKeyScheme { WindowsVirtualKey, XkbKeyCode };
NativeKeyScheme nativeKeySchemeOfPlatform();

// Whether the event comes from the physical key that carries `key` on a US layout, by its native code
// alone. Known: the letters A-Z (on X11 only F, H, J, K and S) and the two square brackets.
bool isPhysicalKey(const QKeyEvent &event, Qt::Key key, NativeKeyScheme scheme = nativeKeySchemeOfPlatform());

// Ctrl with the key that carries `letter` (A-Z) on a US layout; Shift, Alt and Meta not held, Num
// Lock ignored. Matches by character and also by the native key, so it holds under a Persian layout.
bool isControlLetter(const QKeyEvent &event, char letter, NativeKeyScheme scheme = nativeKeySchemeOfPlatform());

// The event's logical key; but where the layout put a character outside Latin-1 on the physical key
// of one of `candidates`, that candidate. Latin layouts keep their own meaning of every key.
int keyOnLatinLayout(const QKeyEvent &event, std::initializer_list<Qt::Key> candidates,
                     NativeKeyScheme scheme = nativeKeySchemeOfPlatform());
