/*
 * Matches key events by native code as well as by character, so shortcuts work when the layout
 * yields non-Latin letters. The two public matchers below both rest on isPhysicalKey, which tests
 * one native code under the given scheme.
 */
#include "shared/key_matching.h"

#include <QGuiApplication>

namespace {

struct PhysicalKey {
    Qt::Key key;
    quint32 xkbKeyCode;   // evdev code + 8
    quint32 windowsVirtualKey;
};
// VK_A..VK_Z are the letters' own codes; the brackets are VK_OEM_4 and VK_OEM_6.
constexpr PhysicalKey kPhysicalKeys[] = {
    {Qt::Key_F, 41, 'F'},
    {Qt::Key_H, 43, 'H'},
    {Qt::Key_J, 44, 'J'},
    {Qt::Key_K, 45, 'K'},
    {Qt::Key_S, 39, 'S'},
    {Qt::Key_BracketLeft, 34, 0xDB},
    {Qt::Key_BracketRight, 35, 0xDD},
};

} // namespace

NativeKeyScheme nativeKeySchemeOfPlatform()
{
    return QGuiApplication::platformName() == QLatin1String("windows") ? NativeKeyScheme::WindowsVirtualKey
                                                                        : NativeKeyScheme::XkbKeyCode;
}

bool isPhysicalKey(const QKeyEvent &event, Qt::Key key, NativeKeyScheme scheme)
{
    // Qt's letter key values equal the Windows virtual-key codes, 0x41 to 0x5A, so letters need no
    // table row here.
    if (scheme == NativeKeyScheme::WindowsVirtualKey && key >= Qt::Key_A && key <= Qt::Key_Z)
        return event.nativeVirtualKey() == quint32(key);
    for (const PhysicalKey &physical : kPhysicalKeys) {
        if (physical.key == key) {
            return scheme == NativeKeyScheme::WindowsVirtualKey ? event.nativeVirtualKey() == physical.windowsVirtualKey
                                                                : event.nativeScanCode() == physical.xkbKeyCode;
        }
    }
    // A key without a table row never matches, so a new shortcut under the XKB scheme needs its
    // row first.
    return false;
}

bool isControlLetter(const QKeyEvent &event, char letter, NativeKeyScheme scheme)
{
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier)
        return false;
    // `letter` must be an upper-case A to Z: 'C' gives Key_A + 2, which is Key_C.
    const auto key = Qt::Key(Qt::Key_A + (letter - 'A'));
    return event.key() == key || isPhysicalKey(event, key, scheme);
}

int keyOnLatinLayout(const QKeyEvent &event, std::initializer_list<Qt::Key> candidates, NativeKeyScheme scheme)
{
    const int key = event.key();
    // Function keys (Escape and above) and Latin-1 characters mean what the layout says.
    if (key <= 0xFF || key >= Qt::Key_Escape)
        return key;
    // The first matching candidate wins; with none, the layout's key is returned unchanged.
    for (Qt::Key candidate : candidates) {
        if (isPhysicalKey(event, candidate, scheme))
            return candidate;
    }
    return key;
}
