/*
 * Tests which key presses act on the player and which are left to other widgets. The key table is
 * checked first as a plain function; the other tests send key events to a real window holding a
 * PlayerKeyboardScope. PlayerWindow collects the scope's commands and seeks in one list, and
 * KeyRecording notes the presses that get through to a widget, so comparing the two shows whether
 * a key was taken or passed on. The later tests change what has the focus or what lies above the
 * player, down to handlers that listen to the whole application.
 */
#include "core/async.h"
#include "features/playback/player_keyboard_scope.h"
#include "shared/key_dispatcher.h"
#include "shared/overlays.h"
#include "test_main.h"
#include "wait.h"

#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

using testsupport::waitUntil;

namespace {

// Notes a key press that reaches the widget and then lets Base act on it, so a recorded button can
// still be clicked by key. Releases are not recorded.
template<typename Base>
class KeyRecording : public Base {
public:
    using Base::Base;
    QList<int> pressed;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        pressed << event->key();
        Base::keyPressEvent(event);
    }
};

// A window with the player page in it: the video surface and one button of the controls.
struct PlayerWindow {
    // Owns the widgets below through Qt's parent chain, so the raw pointers must not be deleted by
    // hand. The lambdas in the constructor hold this, so the struct must stay where it was built;
    // the QWidget member already prevents copying.
    QWidget window;
    QWidget *player = nullptr;
    KeyRecording<QWidget> *surface = nullptr;
    KeyRecording<QPushButton> *button = nullptr;
    PlayerKeyboardScope *scope = nullptr;
    // Read by the scope's callback when it asks, so a test can change it after construction to act
    // as if another route were on top.
    bool active = true;
    QStringList received;   // commands by name, seeks in signed seconds

    PlayerWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        player = new QWidget;
        layout->addWidget(player);
        auto *column = new QVBoxLayout(player);
        surface = new KeyRecording<QWidget>;
        // A plain QWidget takes no focus by default; without this the setFocus() at the end would
        // have no effect.
        surface->setFocusPolicy(Qt::StrongFocus);
        surface->setMinimumSize(320, 180);
        column->addWidget(surface);
        button = new KeyRecording<QPushButton>(QStringLiteral("play"));
        column->addWidget(button);
        scope = new PlayerKeyboardScope(player, surface, [this] { return active; });
        QObject::connect(scope, &PlayerKeyboardScope::commandPressed, [this](PlayerKeyboardCommand command) {
            // Drops the part before the first dot: "PlayerKeyboardCommand.back" is kept as "back".
            received << playerKeyboardCommandText(command).section(u'.', 1);
        });
        QObject::connect(scope, &PlayerKeyboardScope::seekPressed, [this](std::chrono::milliseconds offset) {
            // A negative number brings its own minus sign, so only the plus is added: 10000 ms
            // gives "+10" and -10000 ms gives "-10".
            received << QStringLiteral("%1%2").arg(offset.count() < 0 ? "" : "+").arg(offset.count() / 1000);
        });
        window.resize(400, 300);
        window.show();
        surface->setFocus();
    }

    // Uses the window's own focus widget, which is known even when the window is not the active
    // one, so most tests need not wait for activation. With nothing focused the key goes to the
    // window itself, as Qt does it.
    QWidget *firstReceiver() const
    {
        QWidget *focus = window.focusWidget();
        return focus ? focus : const_cast<QWidget *>(&window);
    }
};

void send(QWidget *target, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = {}, bool autoRepeat = false,
          const QString &text = {}, quint32 scanCode = 0)
{
    // The scan code is the first of the three native values; the other two are left at 0.
    // sendEvent() delivers before it returns and does not take ownership, so the event may live on
    // the stack.
    QKeyEvent event(type, key, modifiers, scanCode, 0, 0, text, autoRepeat);
    QApplication::sendEvent(target, &event);
}

// The release is needed as well: a push button reacts to Space when the key comes up, not when it
// goes down.
void click(QWidget *target, int key, Qt::KeyboardModifiers modifiers = {}, const QString &text = {}, quint32 scanCode = 0)
{
    send(target, QEvent::KeyPress, key, modifiers, false, text, scanCode);
    send(target, QEvent::KeyRelease, key, modifiers, false, text, scanCode);
}

int keyNamed(const QString &name)
{
    static const QHash<QString, int> keys{{QStringLiteral("Left"), Qt::Key_Left}, {QStringLiteral("Right"), Qt::Key_Right},
                                          {QStringLiteral("Up"), Qt::Key_Up},     {QStringLiteral("Space"), Qt::Key_Space},
                                          {QStringLiteral("G"), Qt::Key_G}};
    // An unknown name gives 0, which play() reports as a failure together with the token.
    return keys.value(name);
}

// "Right" presses the key, "Right*" is one auto-repeat as X11 sends it (a release and a press, both
// flagged), "Right^" releases it.
void play(QWidget *target, const QString &script)
{
    for (const QString &token : script.split(u' ', Qt::SkipEmptyParts)) {
        const QChar last = token.back();
        // A trailing * or ^ is cut off before the lookup, so "Right*" looks up "Right". Empty
        // parts were skipped in the split, so back() always has a character to read.
        const int key = keyNamed(last == u'*' || last == u'^' ? token.chopped(1) : token);
        QVERIFY2(key, qPrintable(token));
        if (last == u'*') {
            // The flagged release comes before its press, so a scope that took it for the end of
            // the hold would never reach the larger seek steps.
            send(target, QEvent::KeyRelease, key, {}, true);
            send(target, QEvent::KeyPress, key, {}, true);
        } else if (last == u'^') {
            send(target, QEvent::KeyRelease, key);
        } else {
            send(target, QEvent::KeyPress, key);
        }
    }
}

QString repeated(const QString &token, int count)
{
    QStringList tokens;
    for (int i = 0; i < count; ++i)
        tokens << token;
    return tokens.join(u' ');
}

// No command becomes an empty string, which is also what the rows with an empty member name
// expect.
QString tableText(const std::optional<PlayerKeyboardCommand> &command)
{
    return command ? playerKeyboardCommandText(*command) : QString();
}

} // namespace

class PlayerKeyboardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keyTable_data();
    void keyTable();
    void keysReachThePlayer_data();
    void keysReachThePlayer();
    void heldKeys_data();
    void heldKeys();
    void focusedControlKeepsItsKeys_data();
    void focusedControlKeepsItsKeys();
    void nothingActsUnderWhatIsAbove_data();
    void nothingActsUnderWhatIsAbove();
    void applicationHandlersHearNothingOfThePlayer();
};

void PlayerKeyboardTest::keyTable_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("needsSurface");
    const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier, meta = Qt::MetaModifier;
    // An empty member name means no command; otherwise the prefix is added, so "back" stands for
    // "PlayerKeyboardCommand.back".
    const auto row = [](const char *name, int modifiers, int key, bool repeat, const char *member, bool needsSurface) {
        QTest::newRow(name) << modifiers << key << repeat
                            << (*member ? QStringLiteral("PlayerKeyboardCommand.") + QLatin1String(member) : QString())
                            << needsSurface;
    };
    row("Ctrl with = grows", ctrl, Qt::Key_Equal, false, "subtitleSizeUp", false);
    row("Ctrl with + grows", ctrl, Qt::Key_Plus, false, "subtitleSizeUp", false);
    // On many layouts Shift turns = into +, so the combination can arrive under either key.
    // Growing therefore allows Shift with both, while shrinking does not.
    row("Ctrl+Shift with = (arriving as +) grows", ctrl | shift, Qt::Key_Plus, false, "subtitleSizeUp", false);
    row("Ctrl+Shift with = grows", ctrl | shift, Qt::Key_Equal, false, "subtitleSizeUp", false);
    row("Ctrl+Shift with - does nothing", ctrl | shift, Qt::Key_Minus, false, "", false);
    row("Ctrl+Shift with Up does nothing", ctrl | shift, Qt::Key_Up, false, "", true);
    row("Ctrl with - shrinks", ctrl, Qt::Key_Minus, false, "subtitleSizeDown", false);
    // The last column depends on the key alone, so Up is true here although Ctrl with Up also
    // works while a button has the focus; focusedControlKeepsItsKeys covers that case.
    row("Ctrl with Up raises the subtitles", ctrl, Qt::Key_Up, false, "subtitlePositionUp", true);
    row("Ctrl with Down lowers them", ctrl, Qt::Key_Down, false, "subtitlePositionDown", true);
    row("Ctrl with another key", ctrl, Qt::Key_F, false, "", false);
    row("Ctrl with Space", ctrl, Qt::Key_Space, false, "", true);
    row("Shift with Space", shift, Qt::Key_Space, false, "", true);
    row("Shift with F", shift, Qt::Key_F, false, "", false);
    row("Alt with F", alt, Qt::Key_F, false, "", false);
    row("Alt+Ctrl with =", alt | ctrl, Qt::Key_Equal, false, "", false);
    row("Meta with Space", meta, Qt::Key_Space, false, "", true);
    row("Meta+Ctrl with Up", meta | ctrl, Qt::Key_Up, false, "", true);
    row("Meta with Right", meta, Qt::Key_Right, false, "", true);
    row("Space", 0, Qt::Key_Space, false, "togglePlayback", true);
    row("Select", 0, Qt::Key_Select, false, "togglePlayback", true);
    row("Media Play/Pause", 0, Qt::Key_MediaTogglePlayPause, false, "togglePlayback", false);
    row("F", 0, Qt::Key_F, false, "toggleFullscreen", false);
    row("Enter", 0, Qt::Key_Return, false, "toggleFullscreen", true);
    row("Numpad Enter", 0, Qt::Key_Enter, false, "toggleFullscreen", true);
    row("Left", 0, Qt::Key_Left, false, "seekBack", true);
    row("Right", 0, Qt::Key_Right, false, "seekForward", true);
    row("Escape", 0, Qt::Key_Escape, false, "back", false);
    row("Go Back", 0, Qt::Key_Back, false, "back", false);
    row("S", 0, Qt::Key_S, false, "toggleSubtitles", false);
    row("[", 0, Qt::Key_BracketLeft, false, "subtitleShiftBack", false);
    row("]", 0, Qt::Key_BracketRight, false, "subtitleShiftForward", false);
    row("Up", 0, Qt::Key_Up, false, "volumeUp", true);
    row("Down", 0, Qt::Key_Down, false, "volumeDown", true);
    row("another key", 0, Qt::Key_G, false, "", false);
    // Among the rows with repeat set, just the four plain arrows give a command. Toggles would
    // flip back and forth while held, and Ctrl with an arrow or = is refused as well.
    row("Left repeats", 0, Qt::Key_Left, true, "seekBack", true);
    row("Right repeats", 0, Qt::Key_Right, true, "seekForward", true);
    row("Up repeats", 0, Qt::Key_Up, true, "volumeUp", true);
    row("Down repeats", 0, Qt::Key_Down, true, "volumeDown", true);
    row("Space does not repeat", 0, Qt::Key_Space, true, "", true);
    row("F does not repeat", 0, Qt::Key_F, true, "", false);
    row("Ctrl with Up does not repeat", ctrl, Qt::Key_Up, true, "", true);
    row("Ctrl with = does not repeat", ctrl, Qt::Key_Equal, true, "", false);
}

void PlayerKeyboardTest::keyTable()
{
    QFETCH(int, modifiers);
    QFETCH(int, key);
    QFETCH(bool, repeat);
    QFETCH(QString, command);
    QFETCH(bool, needsSurface);
    const auto held = [&](Qt::KeyboardModifier modifier) { return (modifiers & modifier) != 0; };
    // The modifiers go in as alt, control, key, meta, shift, repeat. Bools and ints convert into
    // each other silently, so the compiler would not notice two swapped arguments.
    QCOMPARE(tableText(resolvePlayerKeyboardCommand(held(Qt::AltModifier), held(Qt::ControlModifier), key,
                                                    held(Qt::MetaModifier), held(Qt::ShiftModifier), repeat)),
             command);
    QCOMPARE(playerKeyRequiresSurfaceFocus(key), needsSurface);
}

// With a letter that is not Latin, the position of the key decides: code 41 with a Persian letter
// counts as F. Modifiers still apply after that, so Shift or Ctrl with it gives nothing. The
// keypad flag must not count as a modifier.
void PlayerKeyboardTest::keysReachThePlayer_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<quint32>("scanCode");   // X11 key code
    QTest::addColumn<QString>("received");
    const int ctrl = Qt::ControlModifier, keypad = Qt::KeypadModifier;
    // Persian letters on the keys of F, S, [, ] and D.
    const int beh = 0x0628, seen = 0x0633, jeem = 0x062C, tcheh = 0x0686, yeh = 0x06CC;
    QTest::newRow("Numpad Enter") << int(Qt::Key_Enter) << keypad << 104u << "toggleFullscreen";
    QTest::newRow("Numpad Add with Ctrl") << int(Qt::Key_Plus) << (ctrl | keypad) << 86u << "subtitleSizeUp";
    QTest::newRow("Numpad Subtract with Ctrl") << int(Qt::Key_Minus) << (ctrl | keypad) << 82u << "subtitleSizeDown";
    QTest::newRow("Up on the numpad") << int(Qt::Key_Up) << keypad << 80u << "volumeUp";
    QTest::newRow("Persian layout: F") << beh << 0 << 41u << "toggleFullscreen";
    QTest::newRow("Persian layout: S") << seen << 0 << 39u << "toggleSubtitles";
    QTest::newRow("Persian layout: [") << jeem << 0 << 34u << "subtitleShiftBack";
    QTest::newRow("Persian layout: ]") << tcheh << 0 << 35u << "subtitleShiftForward";
    QTest::newRow("Persian layout: a letter of no command") << yeh << 0 << 40u << "";
    QTest::newRow("Persian layout: Shift with F") << beh << int(Qt::ShiftModifier) << 41u << "";
    QTest::newRow("Persian layout: Ctrl with F") << beh << ctrl << 41u << "";
    // Same key position as F, but a Latin letter is taken at its word, so U stays U and has no
    // command.
    QTest::newRow("a Latin layout keeps its letters") << int(Qt::Key_U) << 0 << 41u << "";
    QTest::newRow("Alt with F") << int(Qt::Key_F) << int(Qt::AltModifier) << 41u << "";
}

void PlayerKeyboardTest::keysReachThePlayer()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(quint32, scanCode);
    QFETCH(QString, received);
    PlayerWindow w;
    QCOMPARE(w.firstReceiver(), w.surface);
    click(w.surface, key, Qt::KeyboardModifiers(modifiers), QString(QChar(key)), scanCode);
    QCOMPARE(w.received.join(u' '), received);
    // What the player takes goes no further; the rest reaches the focused widget.
    QCOMPARE(w.surface->pressed, received.isEmpty() ? QList<int>{key} : QList<int>{});
}

void PlayerKeyboardTest::heldKeys_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("received");
    QTest::addColumn<int>("surfacePresses");
    // The step depends on how many presses the hold has had: the key-down and three repeats give
    // 10 s each, and the fifth press is the first to give 20.
    QTest::newRow("Right: key-down and three repeats +10, then +20")
        << "Right Right* Right* Right* Right*" << "+10 +10 +10 +10 +20" << 0;
    // One press and 30 repeats make 31 seeks: 4 of 10 s, 6 of 20, 8 of 30, 10 of 60, and 3 of 120.
    // The script ends there, so the row does not show how long the last step lasts.
    QTest::newRow("Right held long")
        << "Right " + repeated("Right*", 30)
        << QStringList{repeated("+10", 4), repeated("+20", 6), repeated("+30", 8), repeated("+60", 10), repeated("+120", 3)}.join(u' ')
        << 0;
    // Left starts its own count at -10, and the new press of Right does not resume the old one at
    // 20.
    QTest::newRow("Left in between, and Right anew, start again at 10")
        << "Right Right* Right* Right* Right* Left Right Right*" << "+10 +10 +10 +10 +20 -10 +10 +10" << 0;
    // This release does not carry the auto-repeat flag, unlike those sent for Right*, so the count
    // starts again.
    QTest::newRow("a real release ends the hold") << "Right Right* Right* Right* Right* Right^ Right"
                                                  << "+10 +10 +10 +10 +20 +10" << 0;
    // The repeats give no command but must not reach the surface either, hence 0 presses there. G
    // in the last row has no command at all, so its press and both repeats arrive: 3.
    QTest::newRow("held Space toggles once, its repeats are swallowed")
        << "Space Space* Space* Space* Space^" << "togglePlayback" << 0;
    QTest::newRow("held Up raises the volume on every repeat") << "Up Up* Up* Up*"
                                                               << "volumeUp volumeUp volumeUp volumeUp" << 0;
    QTest::newRow("a key of no command passes on, held or not") << "G G* G*" << "" << 3;
}

void PlayerKeyboardTest::heldKeys()
{
    QFETCH(QString, script);
    QFETCH(QString, received);
    QFETCH(int, surfacePresses);
    PlayerWindow w;
    play(w.surface, script);
    QCOMPARE(w.received.join(u' '), received);
    QCOMPARE(w.surface->pressed.size(), surfacePresses);
}

void PlayerKeyboardTest::focusedControlKeepsItsKeys_data()
{
    QTest::addColumn<bool>("buttonFocused");   // else nothing is focused
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("received");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("reaching");   // the key the button sees: Enter reaches buttons as Space
    const int ctrl = Qt::ControlModifier;
    const int space = Qt::Key_Space;
    QTest::newRow("Space presses the button") << true << space << 0 << "" << 1 << space;
    // The expected key is Space, not Return: Enter has been translated by the time the button
    // records it, and the button is clicked once.
    QTest::newRow("Enter stays with it and presses it") << true << int(Qt::Key_Return) << 0 << "" << 1 << space;
    QTest::newRow("Numpad Enter stays with it and presses it") << true << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << ""
                                                               << 1 << space;
    QTest::newRow("an arrow stays with it") << true << int(Qt::Key_Right) << 0 << "" << 0 << int(Qt::Key_Right);
    // Up alone would stay with the button, as Right does in the row above; with Ctrl the player
    // takes it and the button sees nothing.
    QTest::newRow("Ctrl with Up still moves the subtitles") << true << int(Qt::Key_Up) << ctrl << "subtitlePositionUp" << 0 << 0;
    QTest::newRow("F still toggles full screen") << true << int(Qt::Key_F) << 0 << "toggleFullscreen" << 0 << 0;
    QTest::newRow("with nothing focused the player takes Space") << false << space << 0 << "togglePlayback" << 0 << 0;
}

void PlayerKeyboardTest::focusedControlKeepsItsKeys()
{
    QFETCH(bool, buttonFocused);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, received);
    QFETCH(int, clicks);
    QFETCH(int, reaching);
    PlayerWindow w;
    int clicked = 0;
    QObject::connect(w.button, &QPushButton::clicked, [&] { ++clicked; });
    if (buttonFocused)
        w.button->setFocus();
    else
        w.surface->clearFocus();
    // Fetched after the focus change, since the receiver depends on it. With the focus cleared it
    // is the window, which lies outside the player page, and Space must still find the player.
    QWidget *target = w.firstReceiver();
    QCOMPARE(target, buttonFocused ? static_cast<QWidget *>(w.button) : &w.window);
    click(target, key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(w.received.join(u' '), received);
    if (buttonFocused)
        QCOMPARE(w.button->pressed, received.isEmpty() ? QList<int>{reaching} : QList<int>{});
    QCOMPARE(clicked, clicks);
}

void PlayerKeyboardTest::nothingActsUnderWhatIsAbove_data()
{
    QTest::addColumn<QString>("above");
    QTest::addColumn<QString>("received");
    // The control case: the same key acts when nothing is above, so the empty results in the other
    // rows mean something.
    QTest::newRow("nothing") << "nothing" << "toggleFullscreen";
    QTest::newRow("another route on top") << "route" << "";
    QTest::newRow("a pop-up menu") << "menu" << "";
    QTest::newRow("a modal dialog") << "dialog" << "";
    QTest::newRow("a bottom sheet") << "sheet" << "";
    QTest::newRow("a key for another window") << "window" << "";
    QTest::newRow("the scope is gone") << "gone" << "";
}

void PlayerKeyboardTest::nothingActsUnderWhatIsAbove()
{
    QFETCH(QString, above);
    QFETCH(QString, received);
    PlayerWindow w;
    // The menu and the dialog are children of w.window but live on the stack. Declared after w,
    // they are destroyed first; in the other order the window would try to delete them itself.
    QMenu menu(&w.window);
    QDialog dialog(&w.window);
    QWidget other;
    QWidget *target = w.surface;
    if (above == u"route") {
        w.active = false;
    } else if (above == u"menu") {
        menu.addAction(QStringLiteral("x"));
        menu.popup(w.window.mapToGlobal(QPoint(20, 20)));
        // popup() returns at once, so the test waits until Qt reports the menu as the active
        // pop-up before it sends the key.
        QVERIFY(waitUntil([&] { return QApplication::activePopupWidget() == &menu; }));
    } else if (above == u"dialog") {
        // Has to come before show(): changing modality on a visible dialog has no effect until it
        // is hidden and shown again.
        dialog.setModal(true);
        dialog.show();
        QVERIFY(waitUntil([&] { return QApplication::activeModalWidget() == &dialog; }));
    } else if (above == u"sheet") {
        spawn(showModalBottomSheet(w.player, [](QWidget *) -> QWidget * { return new QPushButton(QStringLiteral("ok")); }));
        target = w.firstReceiver();
        // The sheet must have taken the focus away from the player page; otherwise the key would
        // go to the player and the row would not test the sheet.
        QVERIFY(w.player != target && !w.player->isAncestorOf(target));
    } else if (above == u"window") {
        other.setFocusPolicy(Qt::StrongFocus);
        other.show();
        target = &other;
    } else if (above == u"gone") {
        // Only the scope goes; the window and its surface stay and still receive the key. w.scope
        // must not be used after this.
        delete w.scope;
    }
    // F acts without focus on the surface, so an empty result comes from what lies above and not
    // from the focus rule.
    click(target, Qt::Key_F);
    QCOMPARE(w.received.join(u' '), received);
    // The sheet is closed while w and the target still exist, since both are destroyed at the end
    // of the test.
    if (above == u"sheet")
        QVERIFY(closeOverlay(target));
}

// An experience behind the player listens to the whole application for Escape: in the player the key
// leaves the player and the experience hears nothing; elsewhere it still hears it.
void PlayerKeyboardTest::applicationHandlersHearNothingOfThePlayer()
{
    QObject owner;
    QList<int> heard;
    // Notes every key it is offered and claims Escape by returning true. If the dispatcher asked
    // it before the player, heard would fill up and the first half would fail.
    appKeyDispatcher().addHandler(&owner, [&heard](const QKeyEvent &press) {
        heard << press.key();
        return press.key() == Qt::Key_Escape;
    });
    PlayerWindow w;
    w.window.activateWindow();
    // QApplication::focusWidget() reports a widget of the active window, so the check of the
    // surface needs this wait.
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QCOMPARE(QApplication::focusWidget(), w.surface);
    QTest::keyClick(w.surface, Qt::Key_Escape);
    QCOMPARE(w.received.join(u' '), QStringLiteral("back"));
    QCOMPARE(heard, QList<int>{});

    QWidget other;
    other.setFocusPolicy(Qt::StrongFocus);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    other.setFocus();
    QTest::keyClick(&other, Qt::Key_Escape);
    // The handler works when the key goes outside the player, so the empty list above was not due
    // to a handler that never runs. The unchanged "back" below shows that the player did not react
    // to this second Escape.
    QCOMPARE(heard, QList<int>{Qt::Key_Escape});
    QCOMPARE(w.received.join(u' '), QStringLiteral("back"));
}

APP_TEST_MAIN(PlayerKeyboardTest)
#include "tst_player_keyboard.moc"
