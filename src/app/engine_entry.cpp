// The C entry point the host looks up in data/app.so.
#include "core/async.h"
#include "corvane_embedding.h"
#include "main.h"

#include <QStringList>
#include <QWidget>

extern "C" Q_DECL_EXPORT int corvane_app_entry(const CorvaneEmbedding *embedding)
{
    if (!embedding || embedding->version != CORVANE_EMBEDDING_VERSION || !embedding->view)
        return 1;
    QStringList arguments;
    for (int i = 0; i < embedding->argumentCount; ++i)
        arguments << QString::fromUtf8(embedding->arguments[i] ? embedding->arguments[i] : "");
    spawn(app::main(arguments, static_cast<QWidget *>(embedding->view)));
    return 0;
}
