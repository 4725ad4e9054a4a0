#include "shell/player_window_app.h"

#include "core/async.h"
#include "data/api_client.h"
#include "data/download_manager.h"
#include "platform/window_control.h"
#include "shared/screens.h"
#include "shell/window_frame.h"

#include <QPalette>
#include <QPointer>

CorvanePlayerWindowApp::CorvanePlayerWindowApp(PlayerSource source, QWidget *parent)
    : QWidget(parent), m_source(std::move(source))
{
    setObjectName(QStringLiteral("player-window-app"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setLayoutDirection(Qt::RightToLeft);
    // The options go to the window now, before the host shows it on its first frame. Set on a window
    // already on screen, the frameless hint hides it and shows it again: the toolkit then no longer
    // counts it as active (the window system saw no change of focus to say otherwise), so no key
    // reaches the player, and it is centred by the frame it had before.
    windowControl().ensureInitialized();
    QPointer<CorvanePlayerWindowApp> self(this);
    windowControl().waitUntilReadyToShow(windowOptions(), [self] {
        if (self)
            spawn(self->start());
    });
}

WindowOptions CorvanePlayerWindowApp::windowOptions()
{
    WindowOptions options;
    options.size = QSize(1280, 760);
    options.center = true;
    options.minimumSize = QSize(800, 500);
    options.backgroundColor = Qt::black;
    options.skipTaskbar = false;
    options.title = QStringLiteral("Corvane Player");
    options.titleBarHidden = true;
    options.windowButtonsHidden = true;
    return options;
}

QCoro::Task<> CorvanePlayerWindowApp::start()
{
    QPointer<CorvanePlayerWindowApp> self(this);
    co_await api().restoreToken();
    // This process only reads the queue: the main window's process drives the downloads.
    downloads().setReadOnly(true);
    spawn(downloads().restore());
    windowControl().setSkipTaskbar(false);
    if (self) {
        windowControl().setTitle(m_source.title());
        showPlayer();
    }
    windowControl().show();
    windowControl().focus();
}

void CorvanePlayerWindowApp::showPlayer()
{
    if (m_windowReady)
        return;
    m_windowReady = true;
    m_player = Screens::playerScreen(m_source, true, nullptr);
    m_content = new DesktopWindowFrame(m_player, this);
    m_content->setGeometry(rect());
    m_content->show();
    Q_EMIT windowReady();
}

void CorvanePlayerWindowApp::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}
