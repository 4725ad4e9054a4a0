#pragma once
// The application-wide keyboard handlers: every key press, wherever the focus is, is offered to each
// handler in the order they were added. When one takes it, the press is consumed, and so is the
// shortcut check before it, so no shortcut acts on it either. While a menu, a sheet or dialog of the
// window, or a modal window is open, the keyboard is that layer's: the handlers hear nothing; nor do
// they hear a press inside a page that keeps its keys.
#include <QObject>

#include <functional>

class QKeyEvent;
class QWidget;

class AppKeyDispatcher : public QObject {
    Q_OBJECT
public:
    // True when the handler takes the press. Handlers see repeats too (QKeyEvent::isAutoRepeat).
    using Handler = std::function<bool(const QKeyEvent &press)>;

    // The handler lives as long as `owner`, or until removed.
    int addHandler(QObject *owner, Handler handler);
    void removeHandler(int id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend AppKeyDispatcher &appKeyDispatcher();
    AppKeyDispatcher();
    bool offer(const QKeyEvent &press);

    struct Entry {
        int id;
        QObject *owner;
        Handler handler;
    };
    QList<Entry> m_handlers;
    int m_nextId = 1;
    // The press whose shortcut check was offered, and whether a handler took it.
    int m_checkedKey = 0;
    bool m_checkedTaken = false;
};

// Installed on the application on first use.
AppKeyDispatcher &appKeyDispatcher();

// `page` binds keys of its own (the player: Escape leaves it), so a press whose focus is inside it is
// its own and no application-wide handler hears it, whatever stands beneath the page.
void keepKeysWithin(QWidget *page);
