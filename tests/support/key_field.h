#pragma once
// A focusable field that counts the key presses reaching it, so a press that an application-wide
// handler took is seen never to arrive.
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace testsupport {

class KeyField : public QWidget {
public:
    KeyField()
    {
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(20);
    }
    int presses = 0;

    // Sends one press and release of `key` to the field; answers whether the press reached it.
    bool pressPassesOn(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        setFocus();
        const int before = presses;
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(this, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(this, &release);
        return presses > before;
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        ++presses;
        event->accept();
    }
};

} // namespace testsupport
