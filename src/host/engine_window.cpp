#include "engine_window.h"

#include "expose_watch.h"

#include <QGuiApplication>

EngineWindow::EngineWindow(EngineProject project, bool startHidden)
    : m_project(std::move(project)), m_startHidden(startHidden)
{
}

EngineWindow::~EngineWindow() = default;

bool EngineWindow::open(const QString &title, const QPoint &origin, const QSize &size, const char *programPath)
{
    m_engine = Engine::create(m_project, programPath);
    if (!m_engine)
        return false;
    EngineView *view = m_engine->createView(size, [this] { onFirstFrame(); });
    view->setWindowTitle(title);
    view->move(origin);
    new ExposeWatch(view);
    return m_engine->runEntrypoint();
}

void EngineWindow::setQuitOnDestroy(bool quit)
{
    QGuiApplication::setQuitOnLastWindowClosed(quit);
}

int EngineWindow::runMessageLoop()
{
    return m_engine ? m_engine->exec() : 1;
}

void EngineWindow::onFirstFrame()
{
    if (!m_startHidden && m_engine && m_engine->view())
        m_engine->view()->show();
}
