#pragma once
// The host's one top-level window: the engine's view, created hidden and shown on the first frame.
#include "engine.h"

#include <QPoint>
#include <QSize>
#include <QString>

#include <memory>

class EngineWindow {
public:
    EngineWindow(EngineProject project, bool startHidden);
    ~EngineWindow();

    // Creates the engine, its view at `origin` with `size` (logical pixels) and starts the
    // application; false when the engine or the view cannot be created.
    bool open(const QString &title, const QPoint &origin, const QSize &size, const char *programPath);

    // Closing the window ends the event loop.
    void setQuitOnDestroy(bool quit);

    // Runs until the window is gone; answers the exit code.
    int runMessageLoop();

private:
    void onFirstFrame();

    EngineProject m_project;
    bool m_startHidden;
    std::unique_ptr<Engine> m_engine;
};
