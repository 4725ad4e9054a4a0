#include "features/playback/mpv_library.h"

#include <QLibrary>
#include <QStringList>
#include <QThreadPool>

#include <mutex>

namespace {

// The names libmpv's own builds give the library of client API 2.
QStringList candidateNames()
{
#ifdef Q_OS_WIN
    return {QStringLiteral("libmpv-2"), QStringLiteral("mpv-2")};
#else
    return {QStringLiteral("mpv")};
#endif
}

constexpr int kLibraryVersion = 2;

} // namespace

MpvLibrary::MpvLibrary(QString fileName) : m_fileName(std::move(fileName))
{
}

MpvLibrary::MpvLibrary(const MpvClientFunctions &functions) : m_functions(functions)
{
    m_loaded = true;
    m_finished = true;
}

MpvLibrary &MpvLibrary::shared()
{
    static auto *library = new MpvLibrary;   // deliberately leaked: players may still run at exit
    return *library;
}

const MpvClientFunctions *MpvLibrary::load()
{
    if (m_loaded)
        return functions();
    std::call_once(m_once, [this] { open(); });
    return functions();
}

void MpvLibrary::loadInBackground()
{
    if (m_finished)
        return;
    QThreadPool::globalInstance()->start([this] { load(); });
}

QString MpvLibrary::error() const
{
    return m_finished ? m_error : QString();
}

void MpvLibrary::open()
{
    // Never unloaded: handles, render contexts and libmpv's own threads outlive any owner here. Held
    // by a list that is never destroyed either, so the leak check at exit sees it kept on purpose.
    // Runs on a worker: loads of two players may overlap.
    static auto *const loaded = new QList<QLibrary *>;
    static std::mutex loadedMutex;
    auto *library = new QLibrary;
    {
        const std::lock_guard lock(loadedMutex);
        loaded->append(library);
    }
    library->setLoadHints(QLibrary::PreventUnloadHint);
    QStringList failures;
    const QStringList names = m_fileName.isEmpty() ? candidateNames() : QStringList{m_fileName};
    for (const QString &name : names) {
        if (m_fileName.isEmpty())
            library->setFileNameAndVersion(name, kLibraryVersion);
        else
            library->setFileName(name);
        if (library->load())
            break;
        failures.append(library->errorString());
    }
    if (!library->isLoaded()) {
        delete library;
        m_error = QStringLiteral("the playback engine library (libmpv) could not be loaded: %1").arg(failures.join(QStringLiteral("; ")));
        m_finished = true;
        return;
    }

    MpvClientFunctions f;
    QStringList missing;
    const auto bind = [&](const char *name, auto &slot) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(library->resolve(name));
        if (!slot)
            missing.append(QString::fromLatin1(name));
    };
    bind("mpv_client_api_version", f.clientApiVersion);
    bind("mpv_error_string", f.errorString);
    bind("mpv_free", f.free);
    bind("mpv_create", f.create);
    bind("mpv_initialize", f.initialize);
    bind("mpv_terminate_destroy", f.terminateDestroy);
    bind("mpv_set_option_string", f.setOptionString);
    bind("mpv_command", f.command);
    bind("mpv_set_property", f.setProperty);
    bind("mpv_set_property_string", f.setPropertyString);
    bind("mpv_get_property", f.getProperty);
    bind("mpv_free_node_contents", f.freeNodeContents);
    bind("mpv_observe_property", f.observeProperty);
    bind("mpv_request_log_messages", f.requestLogMessages);
    bind("mpv_wait_event", f.waitEvent);
    bind("mpv_set_wakeup_callback", f.setWakeupCallback);
    bind("mpv_render_context_create", f.renderContextCreate);
    bind("mpv_render_context_set_update_callback", f.renderContextSetUpdateCallback);
    bind("mpv_render_context_update", f.renderContextUpdate);
    bind("mpv_render_context_render", f.renderContextRender);
    bind("mpv_render_context_free", f.renderContextFree);
    if (!missing.isEmpty()) {
        m_error = QStringLiteral("the playback engine library (libmpv) at %1 lacks %2")
                      .arg(library->fileName(), missing.join(QStringLiteral(", ")));
        m_finished = true;
        return;   // stays loaded: unloading a library whose constructors ran is not safe either
    }
    // The structures in the headers this program was built with hold only within one major version.
    const unsigned long version = f.clientApiVersion();
    if (version >> 16 != MPV_CLIENT_API_VERSION >> 16) {
        m_error = QStringLiteral("the playback engine library (libmpv) speaks client API %1.%2, not %3.x")
                      .arg(version >> 16).arg(version & 0xffff).arg(MPV_CLIENT_API_VERSION >> 16);
        m_finished = true;
        return;
    }
    m_functions = f;
    m_loaded = true;
    m_finished = true;
}
