#pragma once
// Awaiting and owning a network reply inside a coroutine, for the service client and the download
// manager alike (private to data).
#include "core/async.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <optional>

namespace netreply {

enum class Stage {
    headers,    // status line and headers in; a redirect the reply follows itself is a hop, not an answer
    data,       // body bytes ready to read
    finished,
};

// Limits that hold across all the waits on one reply; once one passes, every wait ends at once.
struct Limits {
    std::optional<std::chrono::milliseconds> connect;   // until the request has gone out
    std::optional<std::chrono::milliseconds> idle;      // then, since the last sign of life or the wait's start
};

enum class Passed { none, connect, idle };

// Waits are resumed from the event loop, never inside one of the reply's own signals. Each wait also
// ends when the reply ends or is destroyed, and when the program closes.
class Waiter : public QObject {
public:
    Waiter(QNetworkReply *reply, Limits limits);

    struct Awaiter {
        Waiter *waiter;
        Stage stage;
        QDeadlineTimer deadline;
        bool await_ready() const { return waiter->m_passed != Passed::none || waiter->reached(stage); }
        void await_suspend(std::coroutine_handle<> handle);
        // Whether the stage was reached; throws ClosingException when closing ended the wait.
        bool await_resume() const;
    };

    // Until the stage is reached, a limit passes, or the deadline of this one wait passes.
    Awaiter until(Stage stage, QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever))
    {
        return {this, stage, deadline};
    }

    bool reached(Stage stage) const;
    Passed passed() const { return m_passed; }
    // From now on a wait for data ends only once `bytes` are buffered (at most the reply's read
    // buffer), the reply ends, or `delay` has passed with some bytes in: a reader of a slow stream
    // then wakes per batch instead of per arriving packet.
    void setDataBatch(qint64 bytes, std::chrono::milliseconds delay);
    QNetworkReply *reply() const { return m_reply.data(); }

private:
    std::optional<std::chrono::milliseconds> phaseLimit() const { return m_sent ? m_limits.idle : m_limits.connect; }
    void activity();
    void armTimer();
    void timerExpired();
    void wake();

    QPointer<QNetworkReply> m_reply;
    Limits m_limits;
    // Armed once per limit and moved on only when it fires: bytes arriving every few microseconds
    // only stamp the clock.
    QTimer m_timer;
    QElapsedTimer m_sinceActivity;
    bool m_sent = false;
    Passed m_passed = Passed::none;
    // The last wait, kept once it has ended: it tells its awaiter how it ended.
    std::shared_ptr<detail::Suspension> m_waiting;
    Stage m_stage = Stage::finished;
    QDeadlineTimer m_deadline{QDeadlineTimer::Forever};
    qint64 m_batchBytes = 1;
    std::chrono::milliseconds m_batchDelay{0};
    QTimer m_batchTimer;
    bool m_batchDue = false;
};

// What becomes of a reply still running when its owner lets go.
enum class Unfinished {
    abandon,   // runs on unheard and deletes itself once it finishes
    abort,     // cut off now
};
// While the program closes, an unfinished reply is cut off either way.

// Owns a reply for one scope, however the scope ends.
class Guard {
public:
    Guard(QNetworkReply *reply, Unfinished unfinished) : m_reply(reply), m_unfinished(unfinished) {}
    ~Guard() { close(); }
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;
    QNetworkReply *get() const { return m_reply.data(); }
    QNetworkReply *operator->() const { return m_reply.data(); }
    // Lets go now rather than at the end of the scope.
    void close();

private:
    QPointer<QNetworkReply> m_reply;
    Unfinished m_unfinished;
};

} // namespace netreply
