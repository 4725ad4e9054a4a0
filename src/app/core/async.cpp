#include "core/async.h"

#include <QCoreApplication>
#include <QDebug>

#include <unordered_map>

namespace {
UncaughtErrorHandler &handlerSlot()
{
    static UncaughtErrorHandler handler;
    return handler;
}

bool g_closing = false;

// Every coroutine suspended in one of our awaiters, until it is resumed.
using PendingWaits = std::unordered_map<const detail::Suspension *, std::shared_ptr<detail::Suspension>>;
PendingWaits &pendingWaits()
{
    // Never destroyed: a wait left at exit must not take its timer down after the application.
    static auto *waits = new PendingWaits;
    return *waits;
}

// Unwinding one coroutine can end the waits of others in turn (a failed shared future wakes its
// awaiters from the event loop); a wait that starts anew while closing ends at once, so this is a
// bound for safety, not a number of rounds that is ever reached.
constexpr int kClosingRounds = 1000;

void runQueuedWork()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

struct DelayAwaiter {
    std::chrono::milliseconds duration;
    std::shared_ptr<detail::Suspension> suspension;

    bool await_ready() const { return isClosing(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        suspension = detail::Suspension::begin(handle);
        suspension->limitTo(duration, Qt::CoarseTimer);
    }
    void await_resume() const { detail::throwIfClosed(suspension); }
};
} // namespace

bool isClosing()
{
    return g_closing;
}

void endPendingWaits()
{
    g_closing = true;
    for (int round = 0; round < kClosingRounds; ++round) {
        runQueuedWork();
        auto &waits = pendingWaits();
        if (waits.empty()) {
            // What the last resumptions queued may start, and at once end, further waits.
            runQueuedWork();
            if (pendingWaits().empty())
                return;
            continue;
        }
        const PendingWaits ended = std::exchange(waits, {});
        for (const auto &[key, suspension] : ended)
            suspension->resume(detail::Suspension::Ending::closing);
    }
    qWarning() << "closing left" << pendingWaits().size() << "waits pending";
}

namespace detail {

std::shared_ptr<Suspension> Suspension::begin(std::coroutine_handle<> handle)
{
    auto suspension = std::make_shared<Suspension>(handle);
    pendingWaits().emplace(suspension.get(), suspension);
    return suspension;
}

Suspension::~Suspension() = default;

bool Suspension::settle(Ending ending)
{
    if (settled())
        return false;
    m_ending = ending;
    if (m_limit)
        m_limit->stop();
    // Keeps this alive through the erase: the registry may hold the last reference.
    const auto self = shared_from_this();
    pendingWaits().erase(this);
    return true;
}

bool Suspension::resume(Ending ending)
{
    if (!settle(ending))
        return false;
    m_handle.resume();
    return true;
}

bool Suspension::resumeLater(Ending ending)
{
    if (!settle(ending))
        return false;
    QTimer::singleShot(0, [self = shared_from_this()] { self->m_handle.resume(); });
    return true;
}

void Suspension::limitTo(std::chrono::milliseconds limit, Qt::TimerType type)
{
    m_limit = std::make_unique<QTimer>();
    m_limit->setSingleShot(true);
    m_limit->setTimerType(type);
    // Resumed later: the timer belongs to this wait, which may end as the coroutine goes on.
    QObject::connect(m_limit.get(), &QTimer::timeout, [this] { resumeLater(Ending::limit); });
    m_limit->start(limit);
}

} // namespace detail

TimeoutException::TimeoutException(std::chrono::milliseconds limit)
    : std::runtime_error("timed out after " + std::to_string(limit.count()) + " ms"), m_limit(limit)
{
}

void setUncaughtErrorHandler(UncaughtErrorHandler handler)
{
    handlerSlot() = std::move(handler);
}

QString describeException(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (const ClosingException &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

void reportUncaughtError(std::exception_ptr error)
{
    if (auto &handler = handlerSlot()) {
        try {
            handler(error);
        } catch (...) {
        }
        return;
    }
    qWarning().noquote() << "uncaught platform error:" << describeException(error);
}

QCoro::Task<> delay(std::chrono::milliseconds duration)
{
    // A named awaiter: GCC 12 mishandles aggregate temporaries awaited in place.
    DelayAwaiter wait{duration, {}};
    co_await wait;
}
