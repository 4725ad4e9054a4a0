#pragma once
// libmpv is opened when playback first needs it, not by the program loader: mapping it with the two
// hundred libraries it pulls in before `main` ran held the splash back. Its headers give the types;
// the client functions the binding calls are looked up once, into one table.
#include <QString>

#include <mpv/client.h>
#include <mpv/render.h>

#include <atomic>
#include <mutex>

struct MpvClientFunctions {
    decltype(&mpv_client_api_version) clientApiVersion = nullptr;
    decltype(&mpv_error_string) errorString = nullptr;
    decltype(&mpv_free) free = nullptr;
    decltype(&mpv_create) create = nullptr;
    decltype(&mpv_initialize) initialize = nullptr;
    decltype(&mpv_terminate_destroy) terminateDestroy = nullptr;
    decltype(&mpv_set_option_string) setOptionString = nullptr;
    decltype(&mpv_command) command = nullptr;
    decltype(&mpv_set_property) setProperty = nullptr;
    decltype(&mpv_set_property_string) setPropertyString = nullptr;
    decltype(&mpv_get_property) getProperty = nullptr;
    decltype(&mpv_free_node_contents) freeNodeContents = nullptr;
    decltype(&mpv_observe_property) observeProperty = nullptr;
    decltype(&mpv_request_log_messages) requestLogMessages = nullptr;
    decltype(&mpv_wait_event) waitEvent = nullptr;
    decltype(&mpv_set_wakeup_callback) setWakeupCallback = nullptr;
    decltype(&mpv_render_context_create) renderContextCreate = nullptr;
    decltype(&mpv_render_context_set_update_callback) renderContextSetUpdateCallback = nullptr;
    decltype(&mpv_render_context_update) renderContextUpdate = nullptr;
    decltype(&mpv_render_context_render) renderContextRender = nullptr;
    decltype(&mpv_render_context_free) renderContextFree = nullptr;
};

class MpvLibrary {
public:
    // `fileName` as QLibrary takes it (a path, or a name it completes); empty: the engine's own
    // library of this platform.
    explicit MpvLibrary(QString fileName = {});
    // A library already loaded, with these functions: tests wrap the engine's calls with one.
    explicit MpvLibrary(const MpvClientFunctions &functions);
    MpvLibrary(const MpvLibrary &) = delete;
    MpvLibrary &operator=(const MpvLibrary &) = delete;

    // The process's libmpv, which every player uses unless given another.
    static MpvLibrary &shared();

    // Opens the library and looks its functions up on the first call, blocking the calling thread
    // meanwhile (keep it off the GUI thread); later calls answer at once. Null when it cannot be
    // loaded, with error() saying why. Safe from any thread; the library stays loaded.
    const MpvClientFunctions *load();
    // Starts load() on a worker thread and returns at once.
    void loadInBackground();
    // The table once a load has succeeded, else null; never blocks.
    const MpvClientFunctions *functions() const { return m_loaded ? &m_functions : nullptr; }
    // Why the load failed; empty before and after a successful one.
    QString error() const;

private:
    void open();

    QString m_fileName;
    std::once_flag m_once;
    std::atomic<bool> m_loaded{false};
    std::atomic<bool> m_finished{false};
    MpvClientFunctions m_functions;
    QString m_error;
};
