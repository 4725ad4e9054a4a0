/*
 * Measures the window around a widget, reports changes of its width and sizes page content by
 * width. The watcher filters events of both the widget and its window: the widget's events tell it
 * when to look for a new window, the window's resizes when to call back. The frame hands its child
 * to a private layout, which goes by the frame's own width, not the window's.
 */
#include "shared/window_width.h"

#include <QEvent>
#include <QLayout>
#include <QResizeEvent>

#include <algorithm>

int windowWidth(const QWidget *widget)
{
    return widget ? widget->window()->width() : 0;
}

bool isWideWindow(const QWidget *widget)
{
    return windowWidth(widget) >= kWideWindowWidth;
}

// The callback is called unchecked and not during construction, so pass a real function and read
// the first width separately.
WindowWidthWatcher::WindowWidthWatcher(QWidget *widget, std::function<void()> onChange)
    : QObject(widget), m_widget(widget), m_onChange(std::move(onChange))
{
    widget->installEventFilter(this);
    retarget();
}

void WindowWidthWatcher::retarget()
{
    QWidget *window = m_widget->window();
    if (window == m_window)
        return;
    // The widget's own filter stays even if it was its own window, since it reports later moves.
    if (m_window && m_window != m_widget)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window != m_widget)
        window->installEventFilter(this);
}

bool WindowWidthWatcher::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    // Show rechecks the window, because moving an ancestor sends the widget no ParentChange.
    if (watched == m_widget && (type == QEvent::ParentChange || type == QEvent::Show)) {
        QPointer<QWidget> before = m_window;
        retarget();
        if (before != m_window)
            m_onChange();
    }
    if (watched == m_window && type == QEvent::Resize) {
        auto *resize = static_cast<QResizeEvent *>(event);
        // A height-only resize calls nothing.
        if (resize->size().width() != resize->oldSize().width())
            m_onChange();
    }
    return QObject::eventFilter(watched, event);
}

namespace {

// Lays out one child: filling the frame below the wide width, else capped and centred at the top.
class ContentCapLayout : public QLayout {
public:
    explicit ContentCapLayout(QWidget *parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~ContentCapLayout() override { delete m_item; }

    void addItem(QLayoutItem *item) override
    {
        delete m_item;
        m_item = item;
    }
    int count() const override { return m_item ? 1 : 0; }
    QLayoutItem *itemAt(int index) const override { return index == 0 ? m_item : nullptr; }
    QLayoutItem *takeAt(int index) override
    {
        if (index != 0 || !m_item)
            return nullptr;
        QLayoutItem *item = m_item;
        // The caller now owns the item; clearing the pointer keeps the destructor from deleting it
        // too.
        m_item = nullptr;
        return item;
    }
    QSize sizeHint() const override { return m_item ? m_item->sizeHint() : QSize(); }
    QSize minimumSize() const override { return m_item ? m_item->minimumSize() : QSize(); }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }

    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        if (!m_item)
            return;
        if (rect.width() < kWideWindowWidth) {
            m_item->setGeometry(rect);
            return;
        }
        // A frame 1600 wide gives the child 1440, with 80 left on each side; at 1200 the child
        // gets the full width.
        const int width = std::min(rect.width(), kContentMaxWidth);
        m_item->setGeometry(QRect(rect.x() + (rect.width() - width) / 2, rect.y(), width, rect.height()));
    }

private:
    QLayoutItem *m_item = nullptr;
};

} // namespace

WindowsContentFrame::WindowsContentFrame(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    auto *layout = new ContentCapLayout(this);
    if (child)
        layout->addWidget(child);
}
