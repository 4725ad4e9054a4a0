/*
 * Holds the sidebar beside a stack of four pages and switches between them. The sidebar, the
 * shortcuts and outside callers all go through selectPage, which builds a page on its first visit,
 * shows it, marks it in the sidebar and then emits the signal. Until that visit a blank widget
 * keeps the page's place, so stack positions and page indexes agree. Shortcuts are caught by an
 * event filter on the whole application, which lives as long as the shell.
 */
#include "shell/shell.h"

#include "features/browse/open_browse.h"
#include "shared/key_matching.h"
#include "shared/layout.h"
#include "shared/screens.h"
#include "shell/shell_sidebar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QStackedLayout>
#include <QTimer>

ShellScreen::ShellScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shell-screen"));
    // It holds the focus for the shortcuts but is no stop of Tab: it shows nothing of its own.
    setFocusPolicy(Qt::ClickFocus);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    content->setLayoutDirection(Qt::RightToLeft);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    // The initial index is 0, and m_visited starts with 0 in it, matching the home page built just
    // below.
    row->setSpacing(0);
    // The row runs from the reading start: in right to left the sidebar stands at the right edge.
    m_sidebar = new DesktopSidebar(m_currentIndex, [this](int index) { selectPage(index); }, content);
    row->addWidget(m_sidebar);
    auto *stackHolder = new QWidget(content);
    m_stack = new QStackedLayout(stackHolder);
    for (int i = 0; i < kPageCount; ++i) {
        m_slots[size_t(i)] = i == 0 ? buildPage(0) : new QWidget(stackHolder);
        m_stack->addWidget(m_slots[size_t(i)]);
    }
    m_stack->setCurrentIndex(0);
    row->addWidget(stackHolder, 1);

    auto *background = new CinematicBackground(content, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(background);

    // Seen before any widget inside the shell, so the shortcuts hold wherever the focus is within it.
    qApp->installEventFilter(this);
}

ShellScreen::~ShellScreen()
{
    // Done before the members go, so no application event reaches a shell that is being torn down.
    qApp->removeEventFilter(this);
}

// Pages are created without a parent; adding them to the stack gives them one.
QWidget *ShellScreen::buildPage(int index)
{
    QWidget *page = nullptr;
    switch (index) {
    case 0:
        page = Screens::homeScreen(nullptr);
        break;
    case 1:
        page = Screens::categoriesScreen(nullptr);
        break;
    case 2:
        page = Screens::downloadsScreen(false, nullptr);
        break;
    case 3:
        page = Screens::streamingScreen(nullptr);
        break;
    }
    // Kept as a QPointer, so page() and isPageBuilt() report a destroyed page as not built.
    m_pages[size_t(index)] = page;
    return page;
}

bool ShellScreen::isPageBuilt(int index) const
{
    return index >= 0 && index < kPageCount && m_pages[size_t(index)];
}

QWidget *ShellScreen::page(int index) const
{
    return isPageBuilt(index) ? m_pages[size_t(index)].data() : nullptr;
}

void ShellScreen::selectPage(int index)
{
    if (index < 0 || index >= kPageCount)
        return;
    // Selecting the page already on show does nothing and emits no signal.
    if (index == m_currentIndex && m_visited.contains(index))
        return;
    if (!m_visited.contains(index)) {
        QWidget *placeholder = m_slots[size_t(index)];
        QWidget *page = buildPage(index);
        // For index 2, the new page takes position 2 and the placeholder moves to 3; removing the
        // placeholder moves the last page back from 4 to 3.
        m_stack->insertWidget(index, page);
        m_stack->removeWidget(placeholder);
        // Taking a widget out of the layout does not delete it, so that is done here.
        placeholder->deleteLater();
        m_slots[size_t(index)] = page;
        m_visited.insert(index);
    }
    // Set before the signal, so a listener that reads currentIndex() gets the new page.
    m_currentIndex = index;
    m_stack->setCurrentIndex(index);
    m_sidebar->setCurrentIndex(index);
    Q_EMIT currentIndexChanged(index);
}

void ShellScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Waits until the show has been handled, then takes the focus only if no widget inside the
    // shell has it. Without a focus here the shortcuts would not be heard.
    QTimer::singleShot(0, this, [this] {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || (focus != this && !isAncestorOf(focus)))
            setFocus(Qt::OtherFocusReason);
    });
}

bool ShellScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees events of the whole application, so the cheap tests come first.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto *target = static_cast<QWidget *>(watched);
    // isAncestorOf covers only the same window, so keys typed in a separate dialog are left alone.
    if (target != this && !isAncestorOf(target))
        return false;
    // Only where the key goes first: a key passed on to the parents must not trigger twice.
    if (target != QApplication::focusWidget() && !(target == this && !QApplication::focusWidget()))
        return false;
    return handleShortcut(static_cast<QKeyEvent *>(event));
}

// Returns true for a key it has used, which keeps that key from the focused widget.
bool ShellScreen::handleShortcut(QKeyEvent *event)
{
    if (isControlLetter(*event, 'K') || isControlLetter(*event, 'F')) {
        openBrowse(this);
        return true;
    }
    if (isControlLetter(*event, 'J')) {
        selectPage(2);
        return true;
    }
    if (isControlLetter(*event, 'H')) {
        selectPage(0);
        return true;
    }
    return false;
}
