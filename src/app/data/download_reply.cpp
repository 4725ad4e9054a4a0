#include "data/download_reply.h"

#include "data/download_transfer.h"

#include <utility>

namespace {

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

} // namespace

ReplyWaiter::ReplyWaiter(QNetworkReply *reply, const DownloadTuning &tuning) : m_reply(reply), m_tuning(tuning)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ReplyWaiter::timerExpired);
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
    m_sinceActivity.start();
    armTimer();
}

void ReplyWaiter::Awaiter::await_suspend(std::coroutine_handle<> handle)
{
    waiter->m_handle = handle;
    waiter->m_ready = ready;
    // The limit counts from the moment the reader waits, not from its last read.
    if (!waiter->m_expired)
        waiter->m_sinceActivity.start();
}

bool ReplyWaiter::hasHeaders() const
{
    if (m_reply->isFinished())
        return true;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return false;
    // A redirect is a hop while the client follows it (Qt keeps its status after clearing its
    // headers) and an answer only once the reply ends on it.
    return !isRedirect(status.toInt());
}

bool ReplyWaiter::hasData() const
{
    return m_reply->isFinished() || m_reply->bytesAvailable() > 0;
}

void ReplyWaiter::activity()
{
    if (m_expired)
        return;
    if (m_reply->isFinished())
        m_timer.stop();
    else
        m_sinceActivity.start();
    wake();
}

void ReplyWaiter::armTimer()
{
    if (m_expired || m_reply->isFinished()) {
        m_timer.stop();
        return;
    }
    const qint64 limit = (m_sent ? m_tuning.idleTimeout : m_tuning.connectTimeout).count();
    m_timer.start(int(std::max<qint64>(0, limit - m_sinceActivity.elapsed())));
}

void ReplyWaiter::timerExpired()
{
    if (m_expired || m_reply->isFinished())
        return;
    const qint64 limit = (m_sent ? m_tuning.idleTimeout : m_tuning.connectTimeout).count();
    if (m_sinceActivity.elapsed() < limit) {
        armTimer();   // something happened meanwhile: the limit counts from then
        return;
    }
    m_expired = true;
    m_expiredBeforeSent = !m_sent;
    wake();
}

void ReplyWaiter::wake()
{
    if (!m_handle || !(m_expired || (this->*m_ready)()))
        return;
    const auto handle = std::exchange(m_handle, {});
    // Resumed from the event loop, never inside the reply's own signal.
    QMetaObject::invokeMethod(this, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

void ReplyWaiter::throwIfFailed() const
{
    if (m_expired) {
        if (m_expiredBeforeSent)
            throw DownloadFailure(DownloadFailure::Kind::connection, QStringLiteral("Connecting timed out."));
        throw DownloadFailure(DownloadFailure::Kind::timeout, QStringLiteral("The download server stopped answering."));
    }
    if (!m_reply->isFinished())
        return;
    switch (m_reply->error()) {
    case QNetworkReply::NoError:
        return;
    case QNetworkReply::RemoteHostClosedError:
        // Closed after the answer's head: the body ended early, which is no unreachable server.
        if (m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            throw DownloadFailure(m_reply->errorString());
        throw DownloadFailure(DownloadFailure::Kind::connection, m_reply->errorString());
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        throw DownloadFailure(DownloadFailure::Kind::connection, m_reply->errorString());
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        // The socket's own limit: no connection came about.
        throw DownloadFailure(DownloadFailure::Kind::connection, m_reply->errorString());
    default:
        // An HTTP status is judged by the caller; anything else fails with its own text.
        if (const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            status.isValid() && (status.toInt() < 200 || status.toInt() >= 300))
            return;
        throw DownloadFailure(m_reply->errorString());
    }
}

void ReplyWaiter::throwIfFailedBeforeHeaders() const
{
    // With an answer in hand, a failure later on is the body's: its bytes are read first.
    if (!m_expired && hasHeaders() && m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return;
    throwIfFailed();
    throw DownloadFailure(DownloadFailure::Kind::connection, m_reply->errorString());
}
