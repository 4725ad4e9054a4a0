#include "data/download_reply.h"

#include "data/download_types.h"

void TransferWaiter::throwIfFailed() const
{
    if (passed() != netreply::Passed::none) {
        if (passed() == netreply::Passed::connect)
            throw DownloadFailure(DownloadFailure::Kind::connection, QStringLiteral("Connecting timed out."));
        throw DownloadFailure(DownloadFailure::Kind::timeout, QStringLiteral("The download server stopped answering."));
    }
    if (!reply()->isFinished())
        return;
    switch (reply()->error()) {
    case QNetworkReply::NoError:
        return;
    case QNetworkReply::RemoteHostClosedError:
        // Closed after the answer's head: the body ended early, which is no unreachable server.
        if (reply()->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            throw DownloadFailure(reply()->errorString());
        throw DownloadFailure(DownloadFailure::Kind::connection, reply()->errorString());
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        throw DownloadFailure(DownloadFailure::Kind::connection, reply()->errorString());
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        // The socket's own limit: no connection came about.
        throw DownloadFailure(DownloadFailure::Kind::connection, reply()->errorString());
    default:
        // An HTTP status is judged by the caller; anything else fails with its own text.
        if (const QVariant status = reply()->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            status.isValid() && (status.toInt() < 200 || status.toInt() >= 300))
            return;
        throw DownloadFailure(reply()->errorString());
    }
}

void TransferWaiter::throwIfFailedBeforeHeaders() const
{
    // With an answer in hand, a failure later on is the body's: its bytes are read first.
    if (passed() == netreply::Passed::none && reached(netreply::Stage::headers) && reply()->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return;
    throwIfFailed();
    throw DownloadFailure(DownloadFailure::Kind::connection, reply()->errorString());
}
