/*
 * Takes a title and a text to be shared, records the call, then awaits the in-process handler if
 * one is set; otherwise it asks the messenger and turns the reply into true, false or an
 * exception. Handler, messenger and recorded calls sit in one static state that outlives each call
 * and has no lock.
 */
#include "platform/share_channel.h"

#include <QVariantMap>

#include <stdexcept>

namespace {

struct ChannelState {
    ShareChannel::Handler handler;
    // Borrowed: nothing here deletes it.
    MethodMessenger *messenger = nullptr;
    QList<ShareChannel::Call> calls;
};

ChannelState &state()
{
    static ChannelState s;
    return s;
}

} // namespace

namespace ShareChannel {

QString name()
{
    return QStringLiteral("co.corvane/share");
}

QCoro::Task<bool> shareText(QString title, QString text)
{
    state().calls.append({QStringLiteral("shareText"), title, text});
    // Copied: a handler replaced while this call waits must not be destroyed under it.
    const Handler handler = state().handler;
    if (handler) {
        co_await handler(title, text);
        co_return true;
    }
    QVariantMap arguments;
    arguments.insert(QStringLiteral("title"), title);
    arguments.insert(QStringLiteral("text"), text);
    const MethodReply reply =
        co_await invokeMethod(state().messenger, name(), QStringLiteral("shareText"), std::move(arguments));
    switch (reply.kind) {
    case MethodReply::Kind::success:
        co_return true;
    case MethodReply::Kind::notImplemented:
        co_return false;
    case MethodReply::Kind::error:
        break;
    }
    // Code "busy" with message "try later" is thrown as "busy: try later".
    throw std::runtime_error((reply.errorCode + QStringLiteral(": ") + reply.errorMessage).toStdString());
}

void setMessenger(MethodMessenger *messenger)
{
    state().messenger = messenger;
}

void setHandler(Handler handler)
{
    state().handler = std::move(handler);
}

QList<Call> recordedCalls()
{
    return state().calls;
}

void clearRecordedCalls()
{
    state().calls.clear();
}

} // namespace ShareChannel
