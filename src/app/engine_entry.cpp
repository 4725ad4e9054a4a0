// The C entry point the host looks up in data/app.so.
#include "core/async.h"
#include "corvane_embedding.h"
#include "main.h"
#include "platform/method_channel.h"
#include "platform/share_channel.h"

#include <QStringList>
#include <QWidget>

#include <memory>

namespace {

// The host's messenger as the application's channels see it.
class EmbeddedMessenger final : public MethodMessenger {
public:
    // Only the pointer is kept, so the table must outlive this object.
    explicit EmbeddedMessenger(const CorvaneMessenger *table) : m_table(table) {}

    void invokeMethod(const QString &channel, const QString &method, const QVariant &arguments,
                      std::function<void(const MethodReply &)> done) override
    {
        const QByteArray channelName = channel.toUtf8();
        const QByteArray methodName = method.toUtf8();
        // The names and the arguments are passed as pointers that are good only during this call.
        // Pending goes on the heap because the answer may come later; answer takes over its
        // ownership.
        m_table->invokeMethod(m_table->context, channelName.constData(), methodName.constData(), &arguments,
                              &EmbeddedMessenger::answer, new Pending{std::move(done)});
    }

private:
    struct Pending {
        std::function<void(const MethodReply &)> done;
    };

    static void answer(void *context, const CorvaneMethodResult *result)
    {
        // Frees the request on return, so the host must answer each call exactly once: a second
        // answer would use freed memory, and none would leak it.
        std::unique_ptr<Pending> pending(static_cast<Pending *>(context));
        // The host's untyped pointers are read as QVariant objects, so both sides need
        // binary-compatible Qt libraries. Null becomes an invalid QVariant.
        const auto variant = [](const void *value) { return value ? *static_cast<const QVariant *>(value) : QVariant(); };
        MethodReply reply;
        // A null result or another status leaves the reply at its defaults, and the callback still
        // runs.
        if (result && result->status == CORVANE_METHOD_SUCCESS) {
            reply.kind = MethodReply::Kind::success;
            reply.value = variant(result->value);
        } else if (result && result->status == CORVANE_METHOD_ERROR) {
            reply.kind = MethodReply::Kind::error;
            reply.errorCode = QString::fromUtf8(result->errorCode ? result->errorCode : "");
            reply.errorMessage = QString::fromUtf8(result->errorMessage ? result->errorMessage : "");
            reply.errorDetails = variant(result->errorDetails);
        }
        pending->done(reply);
    }

    const CorvaneMessenger *m_table;
};

} // namespace

// Returns 1 for a null table, a different version or a missing view; the version is compared
// before later fields are read. The messenger is optional.
extern "C" Q_DECL_EXPORT int corvane_app_entry(const CorvaneEmbedding *embedding)
{
    if (!embedding || embedding->version != CORVANE_EMBEDDING_VERSION || !embedding->view)
        return 1;
    QStringList arguments;
    for (int i = 0; i < embedding->argumentCount; ++i)
        arguments << QString::fromUtf8(embedding->arguments[i] ? embedding->arguments[i] : "");
    if (embedding->messenger) {
        // One host and one messenger per process, alive until the process ends.
        static EmbeddedMessenger messenger(embedding->messenger);
        // Set before app::main is started, so that its code finds the messenger in place.
        ShareChannel::setMessenger(&messenger);
    }
    spawn(app::main(arguments, static_cast<QWidget *>(embedding->view)));
    return 0;
}
