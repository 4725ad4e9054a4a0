#pragma once
// The native plug-ins' registration functions that the host looks up in the library, and what they
// have registered, by name, in the order the host called them.
#include "corvane_embedding.h"

#include <QtGlobal>
#include <QStringList>

extern "C" {
Q_DECL_EXPORT void corvane_register_mdk_video_backend(const CorvanePluginRegistrar *registrar);
Q_DECL_EXPORT void corvane_register_libmpv_carrier(const CorvanePluginRegistrar *registrar);
Q_DECL_EXPORT void corvane_register_mpv_video_output(const CorvanePluginRegistrar *registrar);
Q_DECL_EXPORT void corvane_register_display_geometry(const CorvanePluginRegistrar *registrar);
Q_DECL_EXPORT void corvane_register_url_launcher(const CorvanePluginRegistrar *registrar);
Q_DECL_EXPORT void corvane_register_media_foundation_video_backend(const CorvanePluginRegistrar *registrar);
// Attaches window control to the registrar's view.
Q_DECL_EXPORT void corvane_register_window_control(const CorvanePluginRegistrar *registrar);
}

QStringList registeredNativePlugins();
