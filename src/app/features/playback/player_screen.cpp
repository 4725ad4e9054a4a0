// The player page: a view of its playback session. It shows the session's content layers, the volume
// indicator, the hint and the cursor as the session's signals say, and hands the pointer, the keys
// that reach it and the window's frame timings to the session.
#include "features/playback/player_screen.h"

#include "features/playback/playback_session.h"
#include "features/playback/player_volume_indicator.h"
#include "shared/overlays.h"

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
    // The session's content layers are made as they are first needed: the page's own stay above them.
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
    m_session->placeLayers();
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
