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

// Thrown by a wait of ours that was ended because the program, or a test run, is closing. Not a
// std::exception: handlers of failures leave it alone, and the coroutines unwind up to their start.
class ClosingException {
public:
    const char *what() const noexcept { return "the program is closing"; }
};

// Whether endPendingWaits has run: from then on every wait of ours ends at once.
bool isClosing();

// Ends every wait still pending in delay, SharedFuture, the network replies and the other awaiters
// built on detail::Suspension: each resumes and throws ClosingException, so coroutines still
// suspended unwind and free their frames (QCoro cannot destroy a suspended task from outside). Runs
// the resumptions and deferred deletions this sets off until nothing is left waiting. Called once, on
// the GUI thread, as the program or a test run ends, while the objects coroutines touch still exist.
void endPendingWaits();

// The one last-resort handler for failures nobody awaited. The entry point connects it to the log.
using UncaughtErrorHandler = std::function<void(std::exception_ptr)>;
void setUncaughtErrorHandler(UncaughtErrorHandler handler);
void reportUncaughtError(std::exception_ptr error);
// The failure's own text, for logs and snack bars.
QString describeException(std::exception_ptr error);

namespace detail {
// One suspended coroutine, resumed once: by what it waits for, by its time limit, or by
// endPendingWaits. Held by the registry of pending waits until then. GUI thread only.
class Suspension : public std::enable_shared_from_this<Suspension> {
public:
    enum class Ending { pending, event, limit, closing };

    static std::shared_ptr<Suspension> begin(std::coroutine_handle<> handle);
    explicit Suspension(std::coroutine_handle<> handle) : m_handle(handle) {}
    ~Suspension();

    // Resumes now, unless the wait has ended already; answers whether it did.
    bool resume(Ending ending = Ending::event);
    // Resumes from the event loop, so a completing party never runs its awaiters inside itself.
    bool resumeLater(Ending ending = Ending::event);
    // Ends the wait with Ending::limit after `limit`, unless it has ended before. Precise: a coarse
    // timer may fire up to 5 % early, and a limit is a promise.
    void limitTo(std::chrono::milliseconds limit, Qt::TimerType type = Qt::PreciseTimer);
    bool settled() const { return m_ending != Ending::pending; }
    Ending ending() const { return m_ending; }

private:
    bool settle(Ending ending);

    std::coroutine_handle<> m_handle;
    Ending m_ending = Ending::pending;
    std::unique_ptr<QTimer> m_limit;
};

// At the end of an awaiter's wait: throws ClosingException when closing ended it, or came first.
inline void throwIfClosed(const std::shared_ptr<Suspension> &suspension)
{
    if (suspension ? suspension->ending() == Suspension::Ending::closing : isClosing())
        throw ClosingException();
}

template<typename T>
QCoro::Task<> spawnWrapper(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (const ClosingException &) {
        // Work cut short by closing is no failure to report.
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

// Waits without blocking the event loop; throws ClosingException when closing ends the wait.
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
        std::shared_ptr<detail::Suspension> suspension;

        bool await_ready() const noexcept { return state->done || isClosing(); }
        void await_suspend(std::coroutine_handle<> handle)
        {
            suspension = detail::Suspension::begin(handle);
            state->waiters.push_back([suspension = suspension] { suspension->resumeLater(); });
            if (limit)
                suspension->limitTo(*limit);
        }
        auto await_resume()
        {
            if (suspension && suspension->ending() == detail::Suspension::Ending::limit)
                throw TimeoutException(*limit);
            if (!state->done)
                throw ClosingException();
            if (state->error)
                std::rethrow_exception(state->error);
            if constexpr (!std::is_void_v<T>)
                return *state->value;
        }
    };

    Awaiter operator co_await() const { return Awaiter{m_state, std::nullopt, {}}; }

    // Awaits at most `limit`; throws TimeoutException then, while the work itself goes on.
    Awaiter within(std::chrono::milliseconds limit) const { return Awaiter{m_state, limit, {}}; }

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
