/*
 * Fetches a download's subtitle text over HTTP into memory and writes it to disk only once the
 * whole body has arrived. Failure is never thrown from the network part: it ends as an empty path,
 * the same result as when there is nothing to fetch, so callers cannot tell the two apart.
 */
#include "data/download_subtitles.h"

#include "core/owner_only_file.h"
#include "data/download_reply.h"
#include "data/download_transfer.h"
#include "data/reply_wait.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QtConcurrent>

namespace downloadsubtitles {
namespace {

// Ids are ours (digits), but a stored list is read tolerantly: keep the name a plain one.
QString fileSafeId(const QString &id)
{
    // Replacing separators and dots keeps the name inside its folder: "../7" becomes "___7".
    QString out;
    for (QChar c : id)
        out.append(c.isLetterOrNumber() && c.unicode() < 128 ? c : QLatin1Char('_'));
    return out.isEmpty() ? QStringLiteral("_") : out;
}

bool writeFile(const QString &path, const QByteArray &body)
{
    return makeOwnerOnlyPath(QFileInfo(path).absolutePath()) && writeOwnerOnlyFile(path, body);
}

} // namespace

QString subtitleFilePath(const QString &folder, const QString &itemId)
{
    return QDir(folder).filePath(QStringLiteral("subtitle_") + fileSafeId(itemId) + QStringLiteral(".vtt"));
}

// Parameters are taken by value because the coroutine outlives the call; the shared pointer keeps
// the item alive across each wait.
QCoro::Task<QString> ensureOfflineSubtitle(ManagedDownloadPtr item, DownloadTuning tuning, QString folder)
{
    const QString link = item->subtitleUrl().trimmed();
    if (link.isEmpty() || link == QLatin1String("none"))
        co_return {};
    const QString saved = item->subtitlePath();
    if (!saved.isEmpty() && QFileInfo::exists(saved))
        co_return {};
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return {};

    QNetworkAccessManager client;
    QNetworkRequest request = transferRequest(url);
    request.setRawHeader("Accept", "text/vtt,text/plain,*/*");
    netreply::Guard guard(client.get(request), netreply::Unfinished::abort);
    QNetworkReply *reply = guard.get();
    reply->setReadBufferSize(tuning.readBufferSize);
    // This deadline bounds the whole fetch, while the waiter limits connecting and idling; a
    // server that trickles bytes could otherwise hold it open. Aborting ends the reply, which
    // wakes the waiter.
    bool late = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, [&late, reply] {
        late = true;
        reply->abort();
    });
    deadline.start(tuning.subtitleTimeout);

    QByteArray body;
    bool ok = true;
    try {
        TransferWaiter waiter(reply, tuning);
        co_await waiter.headers();
        waiter.throwIfFailedBeforeHeaders();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status >= 300)
            ok = false;
        while (ok && !late) {
            co_await waiter.data();
            // Bytes are taken before the finished check, since the last ones can arrive together
            // with the end of the reply.
            body += reply->readAll();
            if (body.size() > tuning.subtitleMaxBytes) {
                ok = false;
                break;
            }
            if (reply->isFinished()) {
                waiter.throwIfFailed();
                break;
            }
            waiter.throwIfFailed();
        }
    } catch (...) {
        ok = false;
    }
    deadline.stop();
    guard.close();
    if (!ok || late)
        co_return {};

    const QString path = subtitleFilePath(folder, item->id());
    // Disk work runs on a pool thread with its own copies of path and body, so the calling thread
    // is not blocked.
    QFuture<bool> work = QtConcurrent::run(&writeFile, path, body);
    const bool written = co_await work;
    co_return written ? path : QString();
}

} // namespace downloadsubtitles
