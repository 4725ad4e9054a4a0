#include "shell/player_window_app.h"

#include "core/async.h"
#include "data/api_client.h"
#include "data/download_manager.h"
#include "platform/window_control.h"
#include "shared/screens.h"
#include "shell/window_frame.h"

#include <QPalette>
#include <QPointer>
#include <QTimer>

CorvanePlayerWindowApp::CorvanePlayerWindowApp(PlayerSource source, QWidget *parent)
    : QWidget(parent), m_source(std::move(source))
{
    setObjectName(QStringLiteral("player-window-app"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setLayoutDirection(Qt::RightToLeft);
    // On the next turn, once the page is in place: the window's own start.
    QTimer::singleShot(0, this, [this] { spawn(start()); });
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
    windowControl().ensureInitialized();
    co_await api().restoreToken();
    // This process only reads the queue: the main window's process drives the downloads.
    downloads().setReadOnly(true);
    spawn(downloads().restore());
    if (!self)
        co_return;
    windowControl().waitUntilReadyToShow(windowOptions(), [self] {
        windowControl().setSkipTaskbar(false);
        if (self) {
            windowControl().setTitle(self->m_source.title());
            self->showPlayer();
        }
        windowControl().show();
        windowControl().focus();
    });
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
