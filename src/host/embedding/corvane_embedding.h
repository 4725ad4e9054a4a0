#pragma once
/* The C interface between the host and the application library data/app.so: the entry point, the
   native plug-ins' registration functions and the engine's messenger. Plain C so that the two
   deliverables share no C++ types; Qt is the engine, so the view is a QWidget and method arguments
   and results are QVariants, types both sides link against. Nothing allocated on one side is freed
   on the other: the application removes what it put into the view before the event loop returns. */

#ifdef __cplusplus
extern "C" {
#endif

#define CORVANE_EMBEDDING_VERSION 2
#define CORVANE_APP_ENTRY_SYMBOL "corvane_app_entry"

/* How a method call was answered. */
#define CORVANE_METHOD_SUCCESS 0
#define CORVANE_METHOD_ERROR 1
#define CORVANE_METHOD_NOT_IMPLEMENTED 2

/* Valid only while the reply function runs. */
typedef struct CorvaneMethodResult {
    int status;                 /* CORVANE_METHOD_* */
    const void *value;          /* success: a QVariant (null, text, number, boolean, list or map) */
    const char *errorCode;      /* error: UTF-8 */
    const char *errorMessage;   /* error: UTF-8 */
    const void *errorDetails;   /* error: a QVariant */
} CorvaneMethodResult;

/* Called exactly once per call, on the GUI thread, possibly after invokeMethod has returned. */
typedef void (*CorvaneMethodReply)(void *replyContext, const CorvaneMethodResult *result);

/* A channel's handler: `arguments` is a QVariant valid during the call; it answers through `reply`
   exactly once, at once or later. */
typedef void (*CorvaneMethodHandler)(void *handlerContext, const char *method, const void *arguments,
                                     CorvaneMethodReply reply, void *replyContext);

/* The engine's messenger: named method channels. A channel without a handler answers
   CORVANE_METHOD_NOT_IMPLEMENTED. Channel and method names are UTF-8. */
typedef struct CorvaneMessenger {
    void *context;
    void (*invokeMethod)(void *context, const char *channel, const char *method, const void *arguments,
                         CorvaneMethodReply reply, void *replyContext);
    /* A null handler removes the channel's handler. */
    void (*setMethodHandler)(void *context, const char *channel, CorvaneMethodHandler handler,
                             void *handlerContext);
} CorvaneMessenger;

typedef struct CorvaneEmbedding {
    int version;                   /* CORVANE_EMBEDDING_VERSION */
    void *view;                    /* the engine's view (a QWidget) that the application fills */
    int argumentCount;
    const char *const *arguments;  /* UTF-8, every command-line argument after the program path */
    const CorvaneMessenger *messenger;
} CorvaneEmbedding;

/* Starts the application logic on the GUI thread and returns at once; non-zero when it refused the
   embedding (an unknown version or no view). */
typedef int (*CorvaneAppEntry)(const CorvaneEmbedding *embedding);

/* What a native plug-in is handed when it registers: the registrar the engine keeps for its name. */
typedef struct CorvanePluginRegistrar {
    const char *name;
    const void *engine;            /* the engine the registrar belongs to */
    void *view;                    /* that engine's view (a QWidget) */
    const CorvaneMessenger *messenger;
} CorvanePluginRegistrar;

typedef void (*CorvanePluginRegistration)(const CorvanePluginRegistrar *registrar);

/* The native plug-ins, registered in this order before the entry point runs. Plug-in i's
   registration function is exported as CORVANE_PLUGIN_REGISTRATION_PREFIX followed by its name. */
#define CORVANE_NATIVE_PLUGIN_COUNT 7
#define CORVANE_PLUGIN_REGISTRATION_PREFIX "corvane_register_"
#define CORVANE_NATIVE_PLUGIN_NAMES                                                                  \
    {                                                                                                \
        "mdk_video_backend", "libmpv_carrier", "mpv_video_output", "display_geometry",               \
            "url_launcher", "media_foundation_video_backend", "window_control"                       \
    }

#ifdef __cplusplus
}
#endif
