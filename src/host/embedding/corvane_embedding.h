#pragma once
/* The one C entry point through which the host starts the application library data/app.so.
   Plain C so that the two deliverables share no C++ types; Qt is the engine, so the view is a
   QWidget that both sides link against. Nothing allocated on one side is freed on the other: the
   application removes what it put into the view before the event loop returns. */

#ifdef __cplusplus
extern "C" {
#endif

#define CORVANE_EMBEDDING_VERSION 1
#define CORVANE_APP_ENTRY_SYMBOL "corvane_app_entry"

typedef struct CorvaneEmbedding {
    int version;                   /* CORVANE_EMBEDDING_VERSION */
    void *view;                    /* the engine's view (a QWidget) that the application fills */
    int argumentCount;
    const char *const *arguments;  /* UTF-8, every command-line argument after the program path */
} CorvaneEmbedding;

/* Starts the application logic on the GUI thread and returns at once; non-zero when it refused the
   embedding (an unknown version or no view). */
typedef int (*CorvaneAppEntry)(const CorvaneEmbedding *embedding);

#ifdef __cplusplus
}
#endif
