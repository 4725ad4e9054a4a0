/*
 * Routes method calls by channel name to handlers, and opens the same registry to the other side
 * of the embedding through a C table. The table's context is the Messenger itself, and its two
 * functions turn UTF-8 texts and QVariant pointers into Qt types before they call invokeMethod and
 * setMethodHandler. Answers go back through a MethodResponder; for a handler set through the
 * table, that responder waits in a heap-allocated PendingReply until answerPending takes it.
 */
#include "messenger.h"

#include <QByteArray>

#include <memory>

MethodResult MethodResult::success(QVariant value)
{
    MethodResult result;
    result.kind = Kind::Success;
    result.value = std::move(value);
    return result;
}

MethodResult MethodResult::error(QString code, QString message, QVariant details)
{
    MethodResult result;
    result.kind = Kind::Error;
    result.errorCode = std::move(code);
    result.errorMessage = std::move(message);
    result.errorDetails = std::move(details);
    return result;
}

MethodResult MethodResult::notImplemented()
{
    return {};
}

namespace {

Messenger *messengerOf(void *context)
{
    return static_cast<Messenger *>(context);
}

void replyThroughTable(CorvaneMethodReply reply, void *replyContext, const MethodResult &result)
{
    // The answer only points into these two buffers and into result, so they must outlive the
    // reply call; a receiver copies whatever it keeps.
    const QByteArray code = result.errorCode.toUtf8();
    const QByteArray message = result.errorMessage.toUtf8();
    // Value-initialised, so the fields a status does not use stay null.
    CorvaneMethodResult answer{};
    switch (result.kind) {
    case MethodResult::Kind::Success:
        answer.status = CORVANE_METHOD_SUCCESS;
        answer.value = &result.value;
        break;
    case MethodResult::Kind::Error:
        answer.status = CORVANE_METHOD_ERROR;
        answer.errorCode = code.constData();
        answer.errorMessage = message.constData();
        answer.errorDetails = &result.errorDetails;
        break;
    case MethodResult::Kind::NotImplemented:
        answer.status = CORVANE_METHOD_NOT_IMPLEMENTED;
        break;
    }
    reply(replyContext, &answer);
}

MethodResult resultFromTable(const CorvaneMethodResult *answer)
{
    if (!answer)
        return MethodResult::notImplemented();
    // A missing value or missing details become an invalid QVariant, as missing texts become empty
    // ones below.
    const auto variant = [](const void *value) { return value ? *static_cast<const QVariant *>(value) : QVariant(); };
    switch (answer->status) {
    case CORVANE_METHOD_SUCCESS:
        return MethodResult::success(variant(answer->value));
    case CORVANE_METHOD_ERROR:
        return MethodResult::error(QString::fromUtf8(answer->errorCode ? answer->errorCode : ""),
                                   QString::fromUtf8(answer->errorMessage ? answer->errorMessage : ""),
                                   variant(answer->errorDetails));
    // A status unknown here counts as not implemented, never as a success.
    default:
        return MethodResult::notImplemented();
    }
}

void invokeFromTable(void *context, const char *channel, const char *method, const void *arguments,
                     CorvaneMethodReply reply, void *replyContext)
{
    // The call lives only for this invocation, so a handler that answers later must copy what it
    // needs from it; reply and replyContext are captured by value for such a late answer.
    const MethodCall call{QString::fromUtf8(method ? method : ""),
                          arguments ? *static_cast<const QVariant *>(arguments) : QVariant()};
    messengerOf(context)->invokeMethod(QString::fromUtf8(channel ? channel : ""), call,
                                       [reply, replyContext](const MethodResult &result) {
                                           if (reply)
                                               replyThroughTable(reply, replyContext, result);
                                       });
}

// What a handler on the other side answers comes back through a context this side owns.
struct PendingReply {
    MethodResponder reply;
};

void answerPending(void *replyContext, const CorvaneMethodResult *answer)
{
    // Takes ownership back, so the context is freed when this answer is done. The other side must
    // therefore answer exactly once per call.
    std::unique_ptr<PendingReply> pending(static_cast<PendingReply *>(replyContext));
    pending->reply(resultFromTable(answer));
}

void setHandlerFromTable(void *context, const char *channel, CorvaneMethodHandler handler, void *handlerContext)
{
    // Left empty for a null handler, which setMethodHandler takes as the removal of the channel's
    // entry.
    MethodHandler wrapped;
    if (handler) {
        wrapped = [handler, handlerContext](const MethodCall &call, MethodResponder reply) {
            // The method text and the arguments are lent only while handler runs; the responder
            // outlives that inside PendingReply.
            const QByteArray method = call.method.toUtf8();
            handler(handlerContext, method.constData(), &call.arguments, &answerPending,
                    new PendingReply{std::move(reply)});
        };
    }
    messengerOf(context)->setMethodHandler(QString::fromUtf8(channel ? channel : ""), std::move(wrapped));
}

} // namespace

// The table holds this as its context, so a copied table would still lead to the first object;
// that is why the class forbids copying.
Messenger::Messenger() : m_table{this, &invokeFromTable, &setHandlerFromTable}
{
}

void Messenger::setMethodHandler(const QString &channel, MethodHandler handler)
{
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

void Messenger::invokeMethod(const QString &channel, const MethodCall &call, MethodResponder reply)
{
    // Shared because std::function copies its captures: all copies of the responder see one flag,
    // so the first answer wins whichever copy gives it.
    auto answered = std::make_shared<bool>(false);
    MethodResponder once = [answered, reply = std::move(reply)](const MethodResult &result) {
        if (*answered)
            return;
        *answered = true;
        // The flag is already set here, so a second answer given from within reply is dropped. A
        // null reply discards the result.
        if (reply)
            reply(result);
    };
    const auto handler = m_handlers.constFind(channel);
    if (handler == m_handlers.constEnd()) {
        once(MethodResult::notImplemented());
        return;
    }
    // Copied: a handler may replace itself while it runs.
    const MethodHandler current = handler.value();
    current(call, std::move(once));
}
