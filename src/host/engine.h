#pragma once
// The engine layer of the host: Qt is the engine. It loads the application library from the project,
// owns the application object, the view the library fills and the messenger, hands out the plug-in
// registrars and reports the first frame.
#include "corvane_embedding.h"
#include "engine_project.h"
#include "host_platform.h"
#include "messenger.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QApplication;

// The top-level widget the application draws into. Its child widgets always fill it; the first one
// to arrive makes the first frame, after which the window may be shown.
class EngineView : public QWidget {
    Q_OBJECT
public:
    EngineView() = default;

    // Runs once, when the application has put its content in and the event loop has laid it out.
    void setFirstFrameCallback(std::function<void()> onFirstFrame) { m_onFirstFrame = std::move(onFirstFrame); }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fillWithChildren();

    std::function<void()> m_onFirstFrame;
    bool m_frameScheduled = false;
};

class Engine {
public:
    // Loads the application library and its entry point; null, with a line on stderr, when either is
    // missing. The application object is created only after that, so a broken install shows nothing.
    static std::unique_ptr<Engine> create(const EngineProject &project, const char *programPath);
    ~Engine();

    // The view of the given logical size, hidden.
    EngineView *createView(const QSize &size);
    EngineView *view() const { return m_view; }

    Messenger &messenger() { return m_messenger; }

    // The registrar the engine keeps for a plug-in's name, tied to this engine and its view.
    const CorvanePluginRegistrar *registrarFor(const char *pluginName);
    // The plug-in's registration function in the application library; null when it has none.
    CorvanePluginRegistration registrationFunction(const char *pluginName) const;

    // Hands the view, the arguments and the messenger to the application library; false when it
    // refuses them.
    bool runEntrypoint();

    // Runs the event loop until it is told to quit; answers its exit code.
    int exec();

private:
    Engine() = default;

    struct Registrar {
        std::string name;
        CorvanePluginRegistrar record;
    };

    EngineProject m_project;
    hostplatform::SharedLibrary m_library;
    void *m_entry = nullptr;
    std::unique_ptr<QApplication> m_application;
    Messenger m_messenger;
    std::vector<std::unique_ptr<Registrar>> m_registrars;
    QPointer<EngineView> m_view;
    std::vector<char *> m_qtArguments;
    std::string m_programPath;
    int m_qtArgumentCount = 0;
};
