#pragma once
// Awaiting one signal of an object, with or without a time limit. Unlike QCoro's signal wait, this one
// also ends when the sender is destroyed meanwhile, and when the program closes (endPendingWaits), so
// the awaiting coroutine is never left suspended for good. GUI thread only, as the waits it builds on.
#include "core/async.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>

namespace detail {
template<typename Sender, typename Signal>
class SignalAwaiter {
public:
    SignalAwaiter(Sender *sender, Signal signal, std::optional<std::chrono::milliseconds> limit)
        : m_sender(sender), m_signal(signal), m_limit(limit)
    {
    }
    ~SignalAwaiter()
    {
        QObject::disconnect(m_emitted);
        QObject::disconnect(m_gone);
    }

    bool await_ready() const { return !m_sender || isClosing(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_suspension = Suspension::begin(handle);
        auto suspension = m_suspension;
        m_emitted = QObject::connect(m_sender.data(), m_signal, [suspension] { suspension->resumeLater(); });
        // Ends like a passed limit: the signal did not come.
        m_gone = QObject::connect(m_sender.data(), &QObject::destroyed,
                                  [suspension] { suspension->resumeLater(Suspension::Ending::limit); });
        if (m_limit)
            suspension->limitTo(*m_limit);
    }
    // Whether the signal came.
    bool await_resume() const
    {
        throwIfClosed(m_suspension);
        return m_suspension && m_suspension->ending() == Suspension::Ending::event;
    }

private:
    QPointer<Sender> m_sender;
    Signal m_signal;
    std::optional<std::chrono::milliseconds> m_limit;
    std::shared_ptr<Suspension> m_suspension;
    QMetaObject::Connection m_emitted;
    QMetaObject::Connection m_gone;
};
} // namespace detail

// Answers true once `signal` of `sender` is emitted, false when `limit` (if any) passes first or the
// sender is destroyed; resumed from the event loop. Throws ClosingException when closing ends the wait.
template<typename Sender, typename Signal>
QCoro::Task<bool> waitForSignal(Sender *sender, Signal signal,
                                std::optional<std::chrono::milliseconds> limit = std::nullopt)
{
    // A named awaiter: GCC 12 mishandles temporaries awaited in place.
    detail::SignalAwaiter<Sender, Signal> awaiter(sender, signal, limit);
    co_return co_await awaiter;
}
