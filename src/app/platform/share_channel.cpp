#include "platform/share_channel.h"

namespace {

struct ChannelState {
    ShareChannel::Handler handler;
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
    if (!handler)
        co_return false;
    co_await handler(title, text);
    co_return true;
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
