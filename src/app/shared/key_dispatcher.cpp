#include "shared/key_dispatcher.h"

#include "shared/overlays.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include <algorithm>
#include <QKeyEvent>

namespace {

constexpr char keepsKeysProperty[] = "corvane-keeps-keys";

bool insidePageThatKeepsKeys(const QWidget *receiver)
{
    for (const QWidget *widget = receiver; widget; widget = widget->parentWidget()) {
        if (widget->property(keepsKeysProperty).toBool())
            return true;
    }
    return false;
}

// Whether a layer that takes the keyboard stands above the widget a press goes to, or the press is
// a page's own.
bool underModalLayer(const QWidget *receiver)
{
    return QApplication::activePopupWidget() || QApplication::activeModalWidget() || isModalOverlayOpen(receiver)
           || insidePageThatKeepsKeys(receiver);
}

} // namespace

AppKeyDispatcher::AppKeyDispatcher() : QObject(QCoreApplication::instance())
{
    QCoreApplication::instance()->installEventFilter(this);
}

int AppKeyDispatcher::addHandler(QObject *owner, Handler handler)
{
    const int id = m_nextId++;
    m_handlers.append({id, owner, std::move(handler)});
    if (owner)
        connect(owner, &QObject::destroyed, this, [this, id] { removeHandler(id); });
    return id;
}

void AppKeyDispatcher::removeHandler(int id)
{
    m_handlers.removeIf([id](const Entry &entry) { return entry.id == id; });
}

bool AppKeyDispatcher::offer(const QKeyEvent &press)
{
    bool taken = false;
    // A handler may add or remove handlers; the press goes to those there when it came.
    const QList<Entry> handlers = m_handlers;
    for (const Entry &entry : handlers) {
        const bool stillThere = std::any_of(m_handlers.cbegin(), m_handlers.cend(),
                                            [&](const Entry &e) { return e.id == entry.id; });
        if (stillThere && entry.handler(press))
            taken = true;
    }
    return taken;
}

bool AppKeyDispatcher::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || m_handlers.isEmpty())
        return QObject::eventFilter(watched, event);
    // A press passes the filter once for its window and once for every widget it propagates to;
    // only its first widget, the focus widget (else the window itself), offers it.
    if (!watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    const QWidget *focus = QApplication::focusWidget();
    auto *widget = static_cast<QWidget *>(watched);
    if (focus ? widget != focus : !widget->isWindow())
        return QObject::eventFilter(watched, event);

    auto *key = static_cast<QKeyEvent *>(event);
    if (type == QEvent::KeyPress && m_checkedKey != 0) {
        // The shortcut check before this press was offered already: its answer holds.
        const bool same = m_checkedKey == key->key();
        const bool taken = m_checkedTaken;
        m_checkedKey = 0;
        if (same)
            return taken || QObject::eventFilter(watched, event);
    }
    const bool taken = !underModalLayer(widget) && offer(*key);
    if (type == QEvent::ShortcutOverride) {
        m_checkedKey = key->key();
        m_checkedTaken = taken;
        // Accepting the check keeps shortcuts off the press, which the toolkit then delivers to the
        // focus widget, where it is consumed above.
        if (taken)
            event->accept();
    }
    return taken || QObject::eventFilter(watched, event);
}

void keepKeysWithin(QWidget *page)
{
    page->setProperty(keepsKeysProperty, true);
}

AppKeyDispatcher &appKeyDispatcher()
{
    static auto *dispatcher = new AppKeyDispatcher;
    return *dispatcher;
}
