// Enter presses the application's buttons as Space does, whatever their kind: once per press and
// release, once for a held key, never with a modifier; a text field keeps its own Enter.
#include "shared/controls.h"
#include "shared/toggle_switch.h"

#include "test_main.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

enum class Kind { Filled, Text, Icon, Switch };

struct Key {
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    bool repeat = false;
};

// A press and its release.
QList<Key> click(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return {{QEvent::KeyPress, key, modifiers}, {QEvent::KeyRelease, key, modifiers}};
}

// A key held through `repeats` repeats, as X11 sends them (a release and a press each), then let go.
QList<Key> held(int key, int repeats)
{
    QList<Key> keys{{QEvent::KeyPress, key}};
    for (int i = 0; i < repeats; ++i)
        keys << Key{QEvent::KeyRelease, key, Qt::NoModifier, true} << Key{QEvent::KeyPress, key, Qt::NoModifier, true};
    keys << Key{QEvent::KeyRelease, key};
    return keys;
}

QAbstractButton *make(Kind kind)
{
    switch (kind) {
    case Kind::Filled:
        return new AccentButton(QStringLiteral("ذخیره"), std::nullopt, AccentButton::Kind::Filled);
    case Kind::Text:
        return new AccentButton(QStringLiteral("انصراف"), AppIcon::Close, AccentButton::Kind::Text);
    case Kind::Icon:
        return new IconButton(AppIcon::Close, QStringLiteral("بستن"));
    case Kind::Switch:
        return new ToggleSwitch;
    }
    return nullptr;
}

// Sends the keys to whatever holds the focus, as the window would.
void send(const QList<Key> &keys)
{
    for (const Key &key : keys) {
        QWidget *target = QApplication::focusWidget();
        QVERIFY(target);
        const bool text = key.key == Qt::Key_Space || key.key == Qt::Key_Return || key.key == Qt::Key_Enter;
        const QString typed = !text ? QString() : key.key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
        QKeyEvent event(key.type, key.key, key.modifiers, typed, key.repeat);
        QApplication::sendEvent(target, &event);
    }
}

} // namespace

Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(QList<Key>)

class ButtonKeysTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void enterInATextFieldStaysTheField();
};

void ButtonKeysTest::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QList<Key>>("keys");
    QTest::addColumn<int>("clicks");
    for (auto [kind, name] : {std::pair{Kind::Filled, "filled button"}, std::pair{Kind::Text, "text button"},
                              std::pair{Kind::Icon, "icon button"}, std::pair{Kind::Switch, "switch"}}) {
        const auto row = [name](const char *what) -> QTestData & { return QTest::newRow((QByteArray(what) + " on a " + name).constData()); };
        row("Space") << kind << click(Qt::Key_Space) << 1;
        row("Enter") << kind << click(Qt::Key_Return) << 1;
        row("the keypad's Enter") << kind << click(Qt::Key_Enter, Qt::KeypadModifier) << 1;
        row("Enter held through repeats") << kind << held(Qt::Key_Return, 3) << 1;
        row("Space held through repeats") << kind << held(Qt::Key_Space, 3) << 1;
        row("Enter twice") << kind << (click(Qt::Key_Return) + click(Qt::Key_Return)) << 2;
        row("Ctrl+Enter") << kind << click(Qt::Key_Return, Qt::ControlModifier) << 0;
        row("Enter pressed and not yet let go") << kind << QList<Key>{{QEvent::KeyPress, Qt::Key_Return}} << 0;
    }
}

void ButtonKeysTest::enterPressesTheFocusedButton()
{
    QFETCH(Kind, kind);
    QFETCH(QList<Key>, keys);
    QFETCH(int, clicks);
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    QAbstractButton *button = make(kind);
    layout->addWidget(button);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    button->setFocus(Qt::TabFocusReason);
    QVERIFY(button->hasFocus());
    const bool checked = button->isChecked();
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    send(keys);
    QCOMPARE(clicked.size(), clicks);
    if (button->isCheckable())
        QCOMPARE(button->isChecked(), clicks % 2 == 1 ? !checked : checked);
    // A press not let go leaves the button down, as Space does; nothing more happens.
    QCOMPARE(button->isDown(), keys.last().type == QEvent::KeyPress);
}

void ButtonKeysTest::enterInATextFieldStaysTheField()
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *field = new QLineEdit;
    auto *button = new AccentButton(QStringLiteral("ارسال"), std::nullopt, AccentButton::Kind::Filled);
    layout->addWidget(field);
    layout->addWidget(button);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Enter in the field moves the focus on to the button, as a form's next-field action does: the
    // release then reaching the button presses nothing.
    connect(field, &QLineEdit::returnPressed, button, [button] { button->setFocus(Qt::TabFocusReason); });
    QSignalSpy submitted(field, &QLineEdit::returnPressed);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    field->setFocus(Qt::TabFocusReason);
    send(click(Qt::Key_Return));
    QCOMPARE(submitted.size(), 1);
    QVERIFY(button->hasFocus());
    QCOMPARE(clicked.size(), 0);
    QVERIFY(!button->isDown());
    send(click(Qt::Key_Return));
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(submitted.size(), 1);
}

APP_TEST_MAIN(ButtonKeysTest)
#include "tst_button_keys.moc"
