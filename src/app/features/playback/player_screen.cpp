// The player page: a view of its playback session. It makes and shows the content layers (loading,
// view, error, empty), the volume indicator, the hint and the cursor as the session's signals say, and
// hands the pointer, the keys that reach it and the window's frame timings to the session.
#include "features/playback/player_screen.h"

#include "features/playback/playback_session.h"
#include "features/playback/player_view_layers.h"
#include "features/playback/player_volume_indicator.h"
#include "shared/overlays.h"
#include "shared/state_widgets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include <algorithm>

using namespace std::chrono;

PlayerScreen::PlayerScreen(PlayerSource source, bool standaloneWindow, QWidget *parent, PlayerScreenTimings timings,
                           PlayerScreenEnvironment environment)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("player-screen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    m_session = std::make_unique<PlaybackSession>(this, std::move(source), standaloneWindow, timings, std::move(environment));
    PlaybackSession *session = m_session.get();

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
    // The content layers are made as they are first needed: the indicator and hint stay above them.
    connect(session, &PlaybackSession::rebuilt, this, [this] {
        m_volumeIndicator->raise();
        m_hint->raise();
    });

    // The pointer over any part of the page counts, whichever child it is over.
    qApp->installEventFilter(this);
    session->installKeyboardScope();
    session->start();
}

PlayerScreen::~PlayerScreen()
{
    qApp->removeEventFilter(this);
    m_session->dispose();
    m_session.reset();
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
        if (!session->view()) {
            SoftwarePlayerViewInputs inputs = session->viewInputs();
            std::shared_ptr<PlaybackEngine> engine = session->startEngine(inputs);
            session->attachView(new SoftwarePlayerView(std::move(engine), std::move(inputs), this, session->timings().view));
        }
        target = session->view();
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
    // A view that is no longer shown has been replaced or has failed: the next activation makes a new one.
    if (shown != PlaybackSession::Content::playing && session->view()) {
        SoftwarePlayerView *old = session->detachView();
        old->hide();
        old->deleteLater();
    }
    for (QWidget *widget : {static_cast<QWidget *>(m_loading), static_cast<QWidget *>(session->view()),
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
}

void PlayerScreen::placeLayers()
{
    for (QWidget *widget : {static_cast<QWidget *>(m_loading), static_cast<QWidget *>(m_session->view()),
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
