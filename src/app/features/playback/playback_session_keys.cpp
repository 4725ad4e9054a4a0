// The early key handler over the player page: it lives as long as the page, and takes keys only while
// the page is what the user looks at.
#include "features/playback/playback_session.h"

#include "features/playback/player_keyboard_scope.h"
#include "shared/navigation.h"

void PlaybackSession::installKeyboardScope()
{
    if (m_keyboardScope)
        return;
    QPointer<PlaybackSession> self(this);
    m_keyboardScope = new PlayerKeyboardScope(m_page, m_page, [self] { return self && self->keyboardScopeActive(); });
    connect(m_keyboardScope, &PlayerKeyboardScope::commandPressed, this, &PlaybackSession::performPlayerKeyboardCommand);
    connect(m_keyboardScope, &PlayerKeyboardScope::seekPressed, this, &PlaybackSession::performPlayerKeyboardSeek);
    m_keyboardSurface = m_page;
    connect(this, &PlaybackSession::rebuilt, this, &PlaybackSession::followKeyboardSurface);
}

bool PlaybackSession::keyboardScopeActive() const
{
    if (m_disposed)
        return false;
    if (m_standaloneWindow)
        return m_page->window()->isActiveWindow();
    // A page pushed on a navigator takes keys only while its route is on top.
    const Navigator *navigator = Navigator::of(m_page);
    return !navigator || navigator->topPage() == m_page;
}

// The video surface is the view while one plays, else the page itself. The page hands its focus to
// the view, and a new view takes the focus that its predecessor or the page held, so the keys that
// need the surface keep working.
void PlaybackSession::followKeyboardSurface()
{
    QWidget *surface = m_view ? static_cast<QWidget *>(m_view.data()) : m_page;
    if (surface == m_keyboardSurface)
        return;
    m_keyboardSurface = surface;
    m_keyboardScope->setSurface(surface);
    m_page->setFocusProxy(m_view);
    if (!m_view)
        return;
    const QWidget *focus = m_page->window()->focusWidget();
    if (!focus || focus == m_page || (m_page->isAncestorOf(focus) && !m_view->isAncestorOf(focus)))
        m_view->setFocus(Qt::OtherFocusReason);
}
