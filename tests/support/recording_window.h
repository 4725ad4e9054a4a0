/*
 * Stands in for a real window: each request is appended by name to one list, and the state it
 * would change is kept in plain fields that the queries read back. Maximizing and unmaximizing
 * also report an event, while the other requests only leave their record. The install function
 * gives the recorder to the window control and returns a plain pointer, through which a test reads
 * the record and plays events.
 */
#pragma once
// A window backend that records every request and keeps the state a real window would, so widgets
// that talk to the window can be tested without one. `emitEvent` plays an event from outside.
#include "platform/window_control.h"

#include <QStringList>

namespace testsupport {

class RecordingWindowBackend : public WindowBackend {
public:
    QStringList calls;
    WindowOptions options;
    bool maximized = false;
    bool fullScreen = false;
    bool preventClose = false;
    Qt::Edges resizeEdges;

    void applyOptions(const WindowOptions &applied) override
    {
        options = applied;
        calls << QStringLiteral("applyOptions");
    }
    void show() override { calls << QStringLiteral("show"); }
    void focus() override { calls << QStringLiteral("focus"); }
    bool isMaximized() const override { return maximized; }
    void maximize() override
    {
        calls << QStringLiteral("maximize");
        // The request is recorded even when nothing changes, but the event goes out on a real
        // change alone. The flag is set first, so a listener that asks isMaximized gets the new
        // state.
        if (!maximized) {
            maximized = true;
            emitEvent(WindowEvent::Maximize);
        }
    }
    void unmaximize() override
    {
        calls << QStringLiteral("unmaximize");
        if (maximized) {
            maximized = false;
            emitEvent(WindowEvent::Unmaximize);
        }
    }
    void minimize() override { calls << QStringLiteral("minimize"); }
    // Recording is all that happens here; a test that wants a close event plays it through
    // emitEvent.
    void close() override { calls << QStringLiteral("close"); }
    bool isFullScreen() const override { return fullScreen; }
    void setFullScreen(bool on) override
    {
        calls << (on ? QStringLiteral("fullScreen on") : QStringLiteral("fullScreen off"));
        fullScreen = on;
    }
    void startDragging() override { calls << QStringLiteral("startDragging"); }
    void startResizing(Qt::Edges edges) override
    {
        calls << QStringLiteral("startResizing");
        resizeEdges = edges;
    }
    void setPreventClose(bool prevent) override
    {
        preventClose = prevent;
        calls << (prevent ? QStringLiteral("preventClose on") : QStringLiteral("preventClose off"));
    }
    QString title;
    bool skipTaskbar = false;
    bool destroyed = false;
    void setTitle(const QString &text) override
    {
        title = text;
        calls << QStringLiteral("setTitle");
    }
    void setSkipTaskbar(bool skip) override
    {
        skipTaskbar = skip;
        calls << (skip ? QStringLiteral("skipTaskbar on") : QStringLiteral("skipTaskbar off"));
    }
    void destroy() override
    {
        destroyed = true;
        calls << QStringLiteral("destroy");
    }

    void emitEvent(WindowEvent event)
    {
        // Without a listener the event is dropped.
        if (report)
            report(event);
    }
};

// Puts a recorder in place for the life of a test and hands it out.
inline RecordingWindowBackend *installRecordingWindow()
{
    auto backend = std::make_unique<RecordingWindowBackend>();
    // Taken before the move, which leaves `backend` null. The pointer does not own the recorder,
    // so it is good only while the window control keeps it.
    auto *raw = backend.get();
    windowControl().setBackend(std::move(backend));
    return raw;
}

} // namespace testsupport
