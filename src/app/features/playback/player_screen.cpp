// The player page over its playback session: the content layers with the libmpv view, the volume
// indicator, the hint, the snack bars, the cursor, the focus and the keyboard scope, each following
// the session's signal for what it shows.
#include "features/playback/player_screen.h"

#include "features/playback/mpv_video_output.h"
#include "features/playback/playback_session.h"
#include "features/playback/player_controls.h"
#include "features/playback/player_keyboard_scope.h"
#include "features/playback/player_view_layers.h"
#include "features/playback/player_volume_indicator.h"
#include "features/playback/software_player_view.h"
#include "platform/window_control.h"
#include "shared/navigation.h"
#include "shared/overlays.h"
#include "shared/state_widgets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>

using namespace std::chrono;

namespace {

// The display the page is on, else the platform's first one.
std::optional<double> displayRefreshRate(const QWidget *page)
{
    const QWindow *handle = page->window() ? page->window()->windowHandle() : nullptr;
    const QScreen *screen = handle ? handle->screen() : nullptr;
    if (!screen && !QGuiApplication::screens().isEmpty())
        screen = QGuiApplication::screens().first();
    if (!screen)
        return std::nullopt;
    return screen->refreshRate();
}

} // namespace

PlayerScreen::PlayerScreen(PlayerSource source, bool standaloneWindow, QWidget *parent, PlayerScreenTimings timings,
                           PlayerScreenEnvironment environment)
    : QWidget(parent), m_timings(timings)
{
    setObjectName(QStringLiteral("player-screen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    m_session = std::make_unique<PlaybackSession>(std::move(source), standaloneWindow, timings, std::move(environment));
    PlaybackSession *session = m_session.get();
    // The navigator asks it before popping the page's route.
    new RoutePopGuard(this, [session] { return session->canPop(); }, [session] { session->handleRefusedPop(); });

    m_volumeIndicator = new PlayerVolumeIndicator(session->volume(), session->volumeRevision(), this,
                                                  PlayerVolumeIndicatorTimings{.visibleTime = timings.volumeIndicator});
    m_volumeIndicator->setObjectName(QStringLiteral("player-volume-indicator"));
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("player-hint"));
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hint->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 150); border-radius: 10px;"
                                         " padding: 6px 14px; font-size: 15px; }"));
    m_hint->hide();
    connect(session, &PlaybackSession::volumeChanged, m_volumeIndicator, &PlayerVolumeIndicator::setVolume);
    connect(session, &PlaybackSession::hintChanged, this, &PlayerScreen::showHint);
    connect(session, &PlaybackSession::cursorVisibleChanged, this,
            [this](bool visible) { setCursor(visible ? Qt::ArrowCursor : Qt::BlankCursor); });
    connect(session, &PlaybackSession::contentChanged, this, &PlayerScreen::showContent);
    connect(session, &PlaybackSession::messageRequested, this,
            [this](const QString &text, std::optional<milliseconds> duration) {
                SnackBarOptions options;
                options.duration = duration;
                spawn(showSnackBar(this, text, std::move(options)));
            });
    connect(session, &PlaybackSession::popRequested, this, &PlayerScreen::popOwnRoute);

    // The pointer over any part of the page counts, whichever child it is over.
    qApp->installEventFilter(this);
    installKeyboardScope();
    holdWindow();
    session->start(displayRefreshRate(this));
    showContent();
}

PlayerScreen::~PlayerScreen()
{
    qApp->removeEventFilter(this);
    delete m_keyboardScope;
    m_session->dispose();
    // The view reports into the session until it goes.
    delete m_view.data();
    m_session.reset();
}

SoftwarePlayerView *PlayerScreen::view() const
{
    return m_view.data();
}

void PlayerScreen::performPlayerKeyboardCommand(PlayerKeyboardCommand command)
{
    m_session->performPlayerKeyboardCommand(command);
}

void PlayerScreen::performPlayerKeyboardSeek(milliseconds offset)
{
    m_session->performPlayerKeyboardSeek(offset);
}

void PlayerScreen::showHint(const QString &text)
{
    if (text.isEmpty()) {
        m_hint->hide();
        m_hint->clear();
        return;
    }
    m_hint->setText(text);
    placeHint();
    m_hint->show();
    m_hint->raise();
}

void PlayerScreen::placeHint()
{
    m_hint->adjustSize();
    m_hint->move((width() - m_hint->width()) / 2, std::max(24, height() / 8));
}

void PlayerScreen::showContent()
{
    PlaybackSession *session = m_session.get();
    const PlaybackSession::Content shown = session->content();
    QWidget *target = nullptr;
    switch (shown) {
    case PlaybackSession::Content::loading:
        if (!m_loading) {
            m_loading = new PlayerLoadingLayer([session] { session->leave(); }, this);
            m_loading->setObjectName(QStringLiteral("player-screen-loading"));
        }
        target = m_loading;
        break;
    case PlaybackSession::Content::playing:
        if (!m_view) {
            m_view = new SoftwarePlayerView(session->engine(), session, this, m_timings.view);
            connectView(m_view);
        }
        target = m_view;
        break;
    case PlaybackSession::Content::error:
        if (!m_errorView || m_errorViewText != session->errorText()) {
            delete m_errorView;
            m_errorView = new PlayerPlaybackErrorView(
                session->errorText(), [session] { session->leave(); }, [session] { session->launchExternalPlayer(); }, this);
            m_errorView->setObjectName(QStringLiteral("player-screen-error"));
            m_errorViewText = session->errorText();
        }
        target = m_errorView;
        break;
    case PlaybackSession::Content::empty:
        if (!m_empty) {
            m_empty = new EmptyState(QStringLiteral("فایل قابل پخش نیست."), {}, {}, this);
            m_empty->setObjectName(QStringLiteral("player-screen-empty"));
        }
        target = m_empty;
        break;
    }
    // A view that is no longer shown has been replaced or has failed: its engine is already let go.
    if (shown != PlaybackSession::Content::playing && m_view) {
        SoftwarePlayerView *old = m_view;
        m_view = nullptr;
        old->hide();
        old->deleteLater();
    }
    for (QWidget *widget : {static_cast<QWidget *>(m_loading), static_cast<QWidget *>(m_view.data()),
                            static_cast<QWidget *>(m_errorView), static_cast<QWidget *>(m_empty)}) {
        if (widget && widget != target)
            widget->hide();
    }
    if (target != m_content || !target->isVisible()) {
        m_content = target;
        target->setGeometry(rect());
        target->show();
        target->lower();
    }
    // The content layers are made as they are first needed: the indicator and hint stay above them.
    m_volumeIndicator->raise();
    m_hint->raise();
    followKeyboardSurface();
}

void PlayerScreen::connectView(SoftwarePlayerView *view)
{
    PlaybackSession *session = m_session.get();
    connect(view, &SoftwarePlayerView::ready, session, &PlaybackSession::onViewReady);
    connect(view, &SoftwarePlayerView::exitRequested, session, &PlaybackSession::leave);
    connect(view, &SoftwarePlayerView::externalPlayerRequested, session, &PlaybackSession::launchExternalPlayer);
    connect(view, &SoftwarePlayerView::toggleSubtitlesRequested, session, &PlaybackSession::toggleSubtitles);
    connect(view, &SoftwarePlayerView::audioOptionChosen, session, &PlaybackSession::rememberAudioOption);
    connect(view, &SoftwarePlayerView::subtitleOptionChosen, session, &PlaybackSession::rememberSubtitleChoice);
    connect(view, &SoftwarePlayerView::frameTimed, session,
            [session](double raster) { session->recordFrameTimings({PlayerFrameTiming{0, raster}}); });

    // The overlay's commands that belong to the session, each straight to its slot.
    const PlayerControls *controls = view->controls();
    if (!controls)
        return;
    const PlayerControlCommands *commands = controls->commands();
    connect(commands, &PlayerControlCommands::back, session, &PlaybackSession::leave);
    connect(commands, &PlayerControlCommands::toggleSubtitles, session, &PlaybackSession::toggleSubtitles);
    connect(commands, &PlayerControlCommands::externalPlayer, session, &PlaybackSession::launchExternalPlayer);
    connect(commands, &PlayerControlCommands::toggleFullScreen, session, &PlaybackSession::toggleFullScreen);
    connect(commands, &PlayerControlCommands::subtitleSizeDown, session, &PlaybackSession::subtitleSizeDown);
    connect(commands, &PlayerControlCommands::subtitleSizeUp, session, &PlaybackSession::subtitleSizeUp);
    connect(commands, &PlayerControlCommands::subtitlePositionDown, session, &PlaybackSession::subtitlePositionDown);
    connect(commands, &PlayerControlCommands::subtitlePositionUp, session, &PlaybackSession::subtitlePositionUp);
    connect(commands, &PlayerControlCommands::subtitleShiftBack, session, &PlaybackSession::subtitleShiftBack);
    connect(commands, &PlayerControlCommands::subtitleShiftForward, session, &PlaybackSession::subtitleShiftForward);
    connect(commands, &PlayerControlCommands::volumeChanged, session, &PlaybackSession::setVolume);
    connect(commands, &PlayerControlCommands::copyDiagnostics, session, &PlaybackSession::copyDiagnostics);
    connect(commands, &PlayerControlCommands::selectQuality, session, &PlaybackSession::selectQuality);
    connect(commands, &PlayerControlCommands::previousEpisode, session, &PlaybackSession::previousEpisode);
    connect(commands, &PlayerControlCommands::nextEpisode, session, &PlaybackSession::nextEpisode);
}

// The early key handler over the page, for its whole life: it takes keys only while the page is what
// the user looks at.
void PlayerScreen::installKeyboardScope()
{
    m_keyboardScope = new PlayerKeyboardScope(this, this, [this] { return keyboardScopeActive(); });
    connect(m_keyboardScope, &PlayerKeyboardScope::commandPressed, m_session.get(),
            &PlaybackSession::performPlayerKeyboardCommand);
    connect(m_keyboardScope, &PlayerKeyboardScope::seekPressed, m_session.get(), &PlaybackSession::performPlayerKeyboardSeek);
    m_keyboardSurface = this;
}

bool PlayerScreen::keyboardScopeActive() const
{
    if (!m_session || m_session->isDisposed())
        return false;
    if (m_session->standaloneWindow())
        return window()->isActiveWindow();
    // A page pushed on a navigator takes keys only while its route is on top.
    const Navigator *navigator = Navigator::of(this);
    return !navigator || navigator->topPage() == this;
}

// The video surface is the view while one plays, else the page itself. The page hands its focus to
// the view, and a new view takes the focus that its predecessor or the page held, so the keys that
// need the surface keep working.
void PlayerScreen::followKeyboardSurface()
{
    QWidget *surface = m_view ? static_cast<QWidget *>(m_view.data()) : this;
    if (surface == m_keyboardSurface)
        return;
    m_keyboardSurface = surface;
    m_keyboardScope->setSurface(surface);
    setFocusProxy(m_view);
    if (!m_view)
        return;
    const QWidget *focus = window()->focusWidget();
    if (!focus || focus == this || (isAncestorOf(focus) && !m_view->isAncestorOf(focus)))
        m_view->setFocus(Qt::OtherFocusReason);
}

void PlayerScreen::popOwnRoute()
{
    Navigator *navigator = Navigator::of(this);
    if (navigator && navigator->canPop() && navigator->topPage() == this) {
        releaseWindow();
        navigator->pop();
        return;
    }
    // Unless the page is already going out, the exit gave up and the page plays on.
    const QList<Route *> staying = navigator ? navigator->routes() : QList<Route *>();
    if (!navigator || std::any_of(staying.begin(), staying.end(), [this](Route *route) { return route->page() == this; }))
        m_session->exitDeclined();
}

void PlayerScreen::holdWindow()
{
    PlaybackSession *session = m_session.get();
    m_holdsWindow = true;
    // Either window waits for the last position before it closes: the stand-alone window's process
    // ends with it, and the main window's process ends as its last window closes.
    connect(&windowControl(), &WindowControl::windowEvent, this, [session](WindowEvent event) {
        if (event == WindowEvent::Close)
            session->onWindowClose();
    });
    windowControl().setPreventClose(true);
    connect(session, &PlaybackSession::fullScreenChanged, this, [this](bool fullScreen) {
        if (!m_holdsWindow || fullScreen == m_windowFullScreen)
            return;
        m_windowFullScreen = fullScreen;
        windowControl().setFullScreen(fullScreen);
    });
    connect(session, &PlaybackSession::windowCloseRequested, this, &PlayerScreen::closeWindow);
}

void PlayerScreen::releaseWindow()
{
    if (!m_holdsWindow)
        return;
    m_holdsWindow = false;
    disconnect(&windowControl(), nullptr, this, nullptr);
    if (std::exchange(m_windowFullScreen, false))
        windowControl().setFullScreen(false);
    windowControl().setPreventClose(false);
}

void PlayerScreen::closeWindow()
{
    releaseWindow();
    if (m_session->standaloneWindow())
        windowControl().destroy();
    else
        windowControl().close();
}

void PlayerScreen::placeLayers()
{
    for (QWidget *widget : {static_cast<QWidget *>(m_loading), static_cast<QWidget *>(m_view.data()),
                            static_cast<QWidget *>(m_errorView), static_cast<QWidget *>(m_empty)}) {
        if (widget)
            widget->setGeometry(rect());
    }
}

bool PlayerScreen::event(QEvent *event)
{
    if (event->type() == QEvent::Enter)
        m_session->onMouseActivity(true);
    return QWidget::event(event);
}

void PlayerScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void PlayerScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeLayers();
    m_volumeIndicator->setGeometry(rect());
    placeHint();
}

void PlayerScreen::keyPressEvent(QKeyEvent *event)
{
    // What reaches the page itself: Escape when no view took it, and F from anywhere on the page. A
    // sheet or dialog over a stand-alone window passes its keys up to the page: they are not the player's.
    if (QApplication::activePopupWidget() || isModalOverlayOpen(this))
        return QWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_session->performPlayerKeyboardCommand(PlayerKeyboardCommand::back);
        return event->accept();
    }
    if (event->key() == Qt::Key_F && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        m_session->toggleFullScreen();
        return event->accept();
    }
    QWidget::keyPressEvent(event);
}

bool PlayerScreen::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // The toolkit times no frames: the window's repaint, the page's included, is handled here and
    // timed as the frame's build.
    if (type == QEvent::UpdateRequest && watched == window() && !m_timingFrame) {
        m_timingFrame = true;
        QElapsedTimer clock;
        clock.start();
        watched->event(event);
        const double build = double(clock.nsecsElapsed()) / 1e6;
        m_timingFrame = false;
        m_session->recordFrameTimings({PlayerFrameTiming{build, 0}});
        return true;
    }
    if ((type == QEvent::MouseMove || type == QEvent::HoverMove) && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget == this || isAncestorOf(widget))
            m_session->onMouseActivity(false);
    }
    return QWidget::eventFilter(watched, event);
}
