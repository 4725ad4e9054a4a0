/*
 * Lets a coroutine wait for a network reply's headers, data or end under a connection limit, an
 * idle limit and a deadline per wait. The reply's signals stamp m_sinceActivity and call wake(),
 * which resumes the waiting coroutine once reached() holds; m_timer covers whichever time bound
 * comes first. A passed limit stays in m_passed and ends later waits too, whereas a passed
 * deadline ends one wait. Guard separately decides how the reply is let go.
 */
#include "data/reply_wait.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace netreply {

namespace {

// 304 is left out, so a Not Modified reply counts as an answer in reached().
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

} // namespace

Waiter::Waiter(QNetworkReply *reply, Limits limits) : m_reply(reply), m_limits(limits)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Waiter::timerExpired);
    // Whichever signal comes first proves the request went out. m_sent must be set before
    // armTimer(), since phaseLimit() picks the limit by it.
    auto answered = [this] {
        if (!m_sent) {
            m_sent = true;
            // The idle limit replaces the connection limit.
            m_sinceActivity.start();
            armTimer();
        }
        activity();
    };
    connect(reply, &QNetworkReply::requestSent, this, answered);
    connect(reply, &QNetworkReply::readyRead, this, answered);
    connect(reply, &QNetworkReply::metaDataChanged, this, answered);
    connect(reply, &QNetworkReply::finished, this, answered);
    // The QPointer is already null when destroyed is emitted, so reached() answers true and the
    // wait ends.
    connect(reply, &QObject::destroyed, this, [this] {
        m_timer.stop();
        wake();
    });
    m_sinceActivity.start();
    armTimer();
    m_batchTimer.setSingleShot(true);
    connect(&m_batchTimer, &QTimer::timeout, this, [this] {
        m_batchDue = true;
        wake();
    });
}

// Asking for 65536 bytes with a 16384-byte read buffer waits for 16384; a buffer size of 0 means
// unlimited, and a request for 0 bytes becomes 1.
void Waiter::setDataBatch(qint64 bytes, std::chrono::milliseconds delay)
{
    const qint64 buffer = m_reply ? m_reply->readBufferSize() : 0;
    // More than the buffer holds would never come: the reply stops reading once it is full.
    m_batchBytes = std::max<qint64>(1, buffer > 0 ? std::min(bytes, buffer) : bytes);
    m_batchDelay = delay;
}

void Waiter::Awaiter::await_suspend(std::coroutine_handle<> handle)
{
    waiter->m_waiting = detail::Suspension::begin(handle);
    waiter->m_stage = stage;
    // The idle limit counts from the moment the reader waits, not from its last read.
    waiter->m_sinceActivity.start();
    if (!deadline.isForever()) {
        waiter->m_deadline = deadline;
        waiter->armTimer();
    }
    if (stage == Stage::data && waiter->m_batchBytes > 1) {
        waiter->m_batchDue = false;
        waiter->m_batchTimer.start(waiter->m_batchDelay);
    }
}

bool Waiter::Awaiter::await_resume() const
{
    if (waiter->m_waiting && waiter->m_waiting->ending() == detail::Suspension::Ending::closing)
        throw ClosingException();
    if (!deadline.isForever())
        waiter->m_deadline = QDeadlineTimer(QDeadlineTimer::Forever);
    // Read before m_batchDue is cleared: 10 bytes of a 100-byte batch count as reached only while
    // it is set.
    const bool done = waiter->reached(stage);
    waiter->m_batchTimer.stop();
    waiter->m_batchDue = false;
    return done;
}

bool Waiter::reached(Stage stage) const
{
    // An ended reply satisfies every stage, even data with no bytes left, so true alone does not
    // tell the caller that bytes are there.
    if (!m_reply || m_reply->isFinished())
        return true;
    switch (stage) {
    case Stage::headers: {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return false;
        // Qt keeps a followed redirect's status after clearing its headers: only a reply that
        // leaves redirects to its caller ends on one.
        return !isRedirect(status.toInt())
            || m_reply->request().attribute(QNetworkRequest::RedirectPolicyAttribute).toInt()
                   == QNetworkRequest::ManualRedirectPolicy;
    }
    case Stage::data: {
        const qint64 available = m_reply->bytesAvailable();
        return available >= m_batchBytes || (available > 0 && m_batchDue);
    }
    case Stage::finished:
        return false;
    }
    return false;
}

void Waiter::activity()
{
    if (m_passed != Passed::none)
        return;
    if (m_reply->isFinished())
        m_timer.stop();
    else
        m_sinceActivity.start();
    wake();
}

void Waiter::armTimer()
{
    if (m_passed != Passed::none || !m_reply || m_reply->isFinished()) {
        m_timer.stop();
        return;
    }
    std::optional<qint64> remaining;
    if (const auto limit = phaseLimit())
        remaining = limit->count() - m_sinceActivity.elapsed();
    if (!m_deadline.isForever()) {
        // Rounded up, since 0.4 ms cut to 0 would fire the timer before the deadline and spin.
        // With 18000 ms of idle time left and 5000 ms to the deadline, the timer gets 5000.
        const qint64 left = std::chrono::ceil<std::chrono::milliseconds>(m_deadline.remainingTimeAsDuration()).count();
        remaining = remaining ? std::min(*remaining, left) : left;
    }
    if (!remaining) {
        m_timer.stop();
        return;
    }
    m_timer.start(int(std::clamp<qint64>(*remaining, 0, std::numeric_limits<int>::max())));
}

void Waiter::timerExpired()
{
    if (m_passed != Passed::none || !m_reply || m_reply->isFinished())
        return;
    if (!m_deadline.isForever() && m_deadline.hasExpired()) {
        // Only this wait ends; the reply runs on under its own limits.
        m_deadline = QDeadlineTimer(QDeadlineTimer::Forever);
        if (m_waiting)
            m_waiting->resumeLater();
        armTimer();
        return;
    }
    const auto limit = phaseLimit();
    // With a 30000 ms limit and a byte at 20000, the timer fires at 30000, finds 10000 elapsed and
    // is set for another 20000.
    if (!limit || m_sinceActivity.elapsed() < limit->count()) {
        armTimer();   // something happened meanwhile: the limit counts from then
        return;
    }
    m_passed = m_sent ? Passed::idle : Passed::connect;
    wake();
}

void Waiter::wake()
{
    if (!m_waiting || m_waiting->settled() || !(m_passed != Passed::none || reached(m_stage)))
        return;
    m_waiting->resumeLater();
}

void Guard::close()
{
    QNetworkReply *reply = m_reply.data();
    // Cleared first, so the destructor does nothing after an explicit close().
    m_reply.clear();
    if (!reply)
        return;
    if (m_unfinished == Unfinished::abort || isClosing()) {
        // abort() emits finished; disconnecting beforehand keeps that from reaching any listener.
        reply->disconnect();
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    } else if (reply->isFinished()) {
        reply->deleteLater();
    } else {
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }
}

} // namespace netreply
