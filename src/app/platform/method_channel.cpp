#include "platform/method_channel.h"

#include "core/async.h"

#include <coroutine>
#include <memory>
#include <optional>

namespace {

struct ReplyAwaiter {
    struct State {
        std::optional<MethodReply> reply;
        std::shared_ptr<detail::Suspension> waiting;
    };

    MethodMessenger *messenger;
    QString channel;
    QString method;
    QVariant arguments;
    std::shared_ptr<State> state = std::make_shared<State>();

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle)
    {
        messenger->invokeMethod(channel, method, arguments, [state = state](const MethodReply &reply) {
            if (state->reply)
                return;
            state->reply = reply;
            // Resumed from the event loop, so the caller never runs inside the host's reply.
            if (state->waiting)
                state->waiting->resumeLater();
        });
        if (state->reply)
            return false;
        state->waiting = detail::Suspension::begin(handle);
        return true;
    }
    // A host that has not answered by the time the program closes never will.
    MethodReply await_resume() const
    {
        if (!state->reply)
            throw ClosingException();
        return *state->reply;
    }
};

} // namespace

QCoro::Task<MethodReply> invokeMethod(MethodMessenger *messenger, QString channel, QString method, QVariant arguments)
{
    if (!messenger)
        co_return MethodReply{};
    // A named awaiter: GCC 12 mishandles aggregate temporaries awaited in place.
    ReplyAwaiter awaiter{messenger, std::move(channel), std::move(method), std::move(arguments)};
    MethodReply reply = co_await awaiter;
    co_return reply;
}
