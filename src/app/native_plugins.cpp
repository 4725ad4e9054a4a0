// The native plug-ins' registration functions, which the host calls in its fixed order before the
// entry point.
#include "corvane_embedding.h"
#include "native_plugins.h"
#include "platform/window_control.h"

#include <QWidget>

namespace {

QStringList &registered()
{
    static QStringList names;
    return names;
}

void note(const CorvanePluginRegistrar *registrar)
{
    if (registrar && registrar->name)
        registered() << QString::fromUtf8(registrar->name);
}

} // namespace

QStringList registeredNativePlugins()
{
    return registered();
}

// Our layers need nothing of the engine for these, so their registration only takes note:
// - the closed multimedia SDK's back-end: the application registers it itself (MdkVideoBackend);
// - the libmpv carrier: libmpv is linked into the application library;
// - the mpv video output: MpvVideoOutput makes its views itself, inside the engine's view;
// - display geometry: the toolkit's screens answer for the monitors;
// - the URL launcher: UrlLauncher opens links through the toolkit's desktop services;
// - the Media Foundation back-end: no playback uses it.
#define NOTED_PLUGIN(name)                                                                         \
    Q_DECL_EXPORT void corvane_register_##name(const CorvanePluginRegistrar *registrar)            \
    {                                                                                              \
        note(registrar);                                                                           \
    }

extern "C" {

NOTED_PLUGIN(mdk_video_backend)
NOTED_PLUGIN(libmpv_carrier)
NOTED_PLUGIN(mpv_video_output)
NOTED_PLUGIN(display_geometry)
NOTED_PLUGIN(url_launcher)
NOTED_PLUGIN(media_foundation_video_backend)

Q_DECL_EXPORT void corvane_register_window_control(const CorvanePluginRegistrar *registrar)
{
    note(registrar);
    if (registrar && registrar->view)
        windowControl().attachWindow(static_cast<QWidget *>(registrar->view));
}

} // extern "C"
