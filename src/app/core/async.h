#pragma once
// Start-without-waiting, shared futures, time limits and delays over QCoro tasks.
#include <QCoroTask>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

// Thrown by withTimeout when the limit passes first.
class TimeoutException : public std::runtime_error {
public:
    explicit TimeoutException(std::chrono::milliseconds limit);
    std::chrono::milliseconds limit() const { return m_limit; }

private:
    std::chrono::milliseconds m_limit;
};

// The one last-resort handler for failures nobody awaited. The entry point connects it to the log.
using UncaughtErrorHandler = std::function<void(std::exception_ptr)>;
void setUncaughtErrorHandler(UncaughtErrorHandler handler);
void reportUncaughtError(std::exception_ptr error);
// The failure's own text, for logs and snack bars.
QString describeException(std::exception_ptr error);

namespace detail {
template<typename T>
QCoro::Task<> spawnWrapper(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaughtError(std::current_exception());
    }
}
} // namespace detail

// Lets a started task run on without waiting for it; a failure goes to the last-resort handler.
template<typename T>
void spawn(QCoro::Task<T> &&task)
{
    detail::spawnWrapper(std::move(task));
}

// Waits without blocking the event loop.
QCoro::Task<> delay(std::chrono::milliseconds duration);

// A result started once and awaitable by any number of parties; a failure is seen by every awaiter.
// Copies share one state and compare equal by identity.
template<typename T>
class SharedFuture {
    struct State {
        bool done = false;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        std::exception_ptr error;
        std::vector<std::function<void()>> waiters;

        void complete()
        {
            done = true;
            auto pending = std::move(waiters);
            waiters.clear();
            for (auto &waiter : pending)
                waiter();
        }
    };

public:
    SharedFuture() = default;
    explicit SharedFuture(QCoro::Task<T> &&task) : m_state(std::make_shared<State>())
    {
        drive(m_state, std::move(task));
    }

    // An already-completed future.
    static SharedFuture ready(std::conditional_t<std::is_void_v<T>, bool, T> value = {})
        requires(!std::is_void_v<T>)
    {
        SharedFuture f;
        f.m_state = std::make_shared<State>();
        f.m_state->value = std::move(value);
        f.m_state->done = true;
        return f;
    }
    static SharedFuture ready()
        requires std::is_void_v<T>
    {
        SharedFuture f;
        f.m_state = std::make_shared<State>();
        f.m_state->value = true;
        f.m_state->done = true;
        return f;
    }

    bool isValid() const { return bool(m_state); }
    bool isDone() const { return m_state && m_state->done; }
    bool hasFailed() const { return m_state && m_state->done && m_state->error; }

    friend bool operator==(const SharedFuture &a, const SharedFuture &b) { return a.m_state == b.m_state; }

    // Calls fn once the future completes (at once when it already has). fn runs on the GUI thread.
    void onDone(std::function<void()> fn) const
    {
        if (m_state->done)
            fn();
        else
            m_state->waiters.push_back(std::move(fn));
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        std::optional<std::chrono::milliseconds> limit;
        std::shared_ptr<bool> settled = std::make_shared<bool>(false);
        bool timedOut = false;

        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            auto settled = this->settled;
            state->waiters.push_back([settled, handle] {
                if (*settled)
                    return;
                *settled = true;
                // Resume from the event loop so a completing task never runs its awaiters inside itself.
                QTimer::singleShot(0, [handle] { handle.resume(); });
            });
            if (limit) {
                // Precise: a coarse timer may fire up to 5 % early, and a limit is a promise.
                QTimer::singleShot(*limit, Qt::PreciseTimer, [settled, handle, this] {
                    if (*settled)
                        return;
                    *settled = true;
                    timedOut = true;
                    handle.resume();
                });
            }
        }
        auto await_resume()
        {
            if (timedOut)
                throw TimeoutException(*limit);
            if (state->error)
                std::rethrow_exception(state->error);
            if constexpr (!std::is_void_v<T>)
                return *state->value;
        }
    };

    Awaiter operator co_await() const { return Awaiter{m_state, std::nullopt}; }

    // Awaits at most `limit`; throws TimeoutException then, while the work itself goes on.
    Awaiter within(std::chrono::milliseconds limit) const { return Awaiter{m_state, limit}; }

private:
    static QCoro::Task<> drive(std::shared_ptr<State> state, QCoro::Task<T> task)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                state->value = true;
            } else {
                state->value = co_await std::move(task);
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->complete();
    }

    std::shared_ptr<State> m_state;
};

// Awaits `task` for at most `limit`; on a time-out throws TimeoutException while the task runs on.
template<typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    SharedFuture<T> future(std::move(task));
    if constexpr (std::is_void_v<T>)
        co_await future.within(limit);
    else
        co_return co_await future.within(limit);
}

template<typename T>
QCoro::Task<T> withTimeout(SharedFuture<T> future, std::chrono::milliseconds limit)
{
    if constexpr (std::is_void_v<T>)
        co_await future.within(limit);
    else
        co_return co_await future.within(limit);
}
