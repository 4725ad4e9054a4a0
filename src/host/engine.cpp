/*
 * Turns an engine project into a running application: the library is loaded and its entry point
 * resolved, the application object is built, and the view is handed over through the C interface.
 * The calls go create, createView, registrarFor for the plug-ins, then runEntrypoint and exec.
 * Registrars and the embedding both carry the current view, so it has to exist before either is
 * made.
 */
#include "engine.h"

#include "corvane_embedding.h"

#include <QApplication>
#include <QChildEvent>
#include <QTimer>

#include <cstdio>

bool EngineView::event(QEvent *event)
{
    // The child is still being constructed when it is announced, so it is sized on the next turn.
    if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(event)->child()->isWidgetType()) {
        // With the view as context, the timer is dropped if the view dies first. The flag is set
        // even without a callback, so one installed after this turn would never run.
        QTimer::singleShot(0, this, [this] {
            fillWithChildren();
            if (!m_frameScheduled) {
                m_frameScheduled = true;
                if (m_onFirstFrame)
                    m_onFirstFrame();
            }
        });
    }
    return QWidget::event(event);
}

void EngineView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fillWithChildren();
}

void EngineView::fillWithChildren()
{
    for (QObject *child : children()) {
        if (auto *widget = qobject_cast<QWidget *>(child); widget && !widget->isWindow())
            widget->setGeometry(rect());
    }
}

std::unique_ptr<Engine> Engine::create(const EngineProject &project, const char *programPath)
{
    std::unique_ptr<Engine> engine(new Engine);
    engine->m_project = project;
    const std::string path = hostplatform::resolveBesideExecutable(project.aotLibraryPath);
    if (!engine->m_library.open(path)) {
        std::fprintf(stderr, "tarnel: cannot load the application library %s: %s\n", path.c_str(),
                     engine->m_library.errorText().c_str());
        return nullptr;
    }
    const std::string entry = project.entrypoint.empty() ? std::string(CORVANE_APP_ENTRY_SYMBOL) : project.entrypoint;
    engine->m_entry = engine->m_library.symbol(entry.c_str());
    if (!engine->m_entry) {
        std::fprintf(stderr, "tarnel: %s has no entry point %s\n", path.c_str(), entry.c_str());
        return nullptr;
    }
    // The toolkit sees only the program path: every other argument belongs to the application.
    engine->m_programPath = programPath ? programPath : "tarnel";
    // The toolkit keeps using the count and the array, so both are members. The array points into
    // m_programPath, which must not change from here on.
    engine->m_qtArguments = {engine->m_programPath.data(), nullptr};
    engine->m_qtArgumentCount = 1;
    engine->m_application = std::make_unique<QApplication>(engine->m_qtArgumentCount, engine->m_qtArguments.data());
    return engine;
}

Engine::~Engine()
{
    // The QPointer does not own the view, so it is deleted by hand, and before the application
    // object, which widgets need while they are destroyed.
    delete m_view.data();
    m_application.reset();
}

EngineView *Engine::createView(const QSize &size)
{
    delete m_view.data();
    m_view = new EngineView;
    m_view->resize(size);
    return m_view;
}

const CorvanePluginRegistrar *Engine::registrarFor(const char *pluginName)
{
    for (const auto &registrar : m_registrars) {
        if (registrar->name == pluginName)
            return &registrar->record;
    }
    // The record's name points into the string beside it; keeping each registrar on the heap holds
    // both addresses steady as the vector grows.
    auto registrar = std::make_unique<Registrar>();
    registrar->name = pluginName;
    registrar->record = {registrar->name.c_str(), this, static_cast<QWidget *>(m_view.data()), m_messenger.table()};
    m_registrars.push_back(std::move(registrar));
    return &m_registrars.back()->record;
}

CorvanePluginRegistration Engine::registrationFunction(const char *pluginName) const
{
    const std::string symbol = std::string(CORVANE_PLUGIN_REGISTRATION_PREFIX) + pluginName;
    return reinterpret_cast<CorvanePluginRegistration>(m_library.symbol(symbol.c_str()));
}

bool Engine::runEntrypoint()
{
    if (!m_view)
        return false;
    std::vector<const char *> arguments;
    for (const auto &argument : m_project.entrypointArguments)
        arguments.push_back(argument.c_str());
    // The embedding and the argument array live only for this call, so the application has to copy
    // whatever it needs later.
    const CorvaneEmbedding embedding{CORVANE_EMBEDDING_VERSION, static_cast<QWidget *>(m_view.data()),
                                     int(arguments.size()), arguments.data(), m_messenger.table()};
    return reinterpret_cast<CorvaneAppEntry>(m_entry)(&embedding) == 0;
}

int Engine::exec()
{
    return m_application ? m_application->exec() : 1;
}
