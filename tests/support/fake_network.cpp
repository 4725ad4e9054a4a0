/*
 * Answers requests to chosen hosts from a script and passes the others to the real network stack.
 * createRequest looks up the host, records the request and returns a ScriptedReply, which plays
 * its answer through the usual QNetworkReply signals on a later turn of the event loop. The caller
 * therefore has time to connect to the reply before anything is emitted.
 */
#include "fake_network.h"

#include <QTimer>

namespace {

class ScriptedReply : public QNetworkReply {
public:
    ScriptedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                  const FakeAnswer &answer, QObject *parent)
        : QNetworkReply(parent), m_body(answer.body)
    {
        setOperation(operation);
        setRequest(request);
        setUrl(request.url());
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // Answers arrive from the event loop, as from a real connection.
        QTimer::singleShot(0, this, [this, answer] {
            // A failure skips status, headers and readyRead, but still ends in finished() like a
            // success.
            if (answer.error != QNetworkReply::NoError) {
                setError(answer.error, QStringLiteral("scripted failure"));
                Q_EMIT errorOccurred(answer.error);
            } else {
                // Status and headers are in place before metaDataChanged, so a slot connected to
                // it can read them.
                setAttribute(QNetworkRequest::HttpStatusCodeAttribute, answer.status);
                for (const auto &[name, value] : answer.headers)
                    setRawHeader(name, value);
                Q_EMIT metaDataChanged();
                if (!m_body.isEmpty())
                    Q_EMIT readyRead();
            }
            // Set before the signal, so slots see isFinished() as true and a read past the end
            // reports the end.
            setFinished(true);
            Q_EMIT finished();
        });
    }

    void abort() override {}
    qint64 bytesAvailable() const override { return m_body.size() - m_offset + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // 0 means nothing to read yet and -1 means the end, so -1 has to wait until the reply has
        // finished.
        if (m_offset >= m_body.size())
            return isFinished() ? -1 : 0;
        // A 10-byte body read 4 bytes at a time gives 4, 4 and 2.
        const qint64 count = std::min<qint64>(maxSize, m_body.size() - m_offset);
        memcpy(data, m_body.constData() + m_offset, size_t(count));
        m_offset += count;
        return count;
    }

private:
    QByteArray m_body;
    qint64 m_offset = 0;
};

QByteArray methodOf(QNetworkAccessManager::Operation operation, const QNetworkRequest &request)
{
    switch (operation) {
    case QNetworkAccessManager::GetOperation:
        return "GET";
    case QNetworkAccessManager::HeadOperation:
        return "HEAD";
    case QNetworkAccessManager::PostOperation:
        return "POST";
    case QNetworkAccessManager::PutOperation:
        return "PUT";
    case QNetworkAccessManager::DeleteOperation:
        return "DELETE";
    // Verbs without an operation of their own, such as PATCH, travel as a request attribute in Qt.
    default:
        return request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    }
}

} // namespace

FakeAnswer FakeAnswer::failure(QNetworkReply::NetworkError error)
{
    FakeAnswer answer;
    answer.error = error;
    return answer;
}

FakeAnswer FakeAnswer::withStatus(int status, QList<QPair<QByteArray, QByteArray>> headers, QByteArray body)
{
    FakeAnswer answer;
    answer.status = status;
    answer.headers = std::move(headers);
    answer.body = std::move(body);
    return answer;
}

FakeNetworkManager::FakeNetworkManager(QObject *parent) : QNetworkAccessManager(parent) {}

void FakeNetworkManager::script(const QString &host, const FakeAnswer &answer)
{
    // Stored in lower case and looked up the same way, so the host's case does not matter.
    // Scripting a host again replaces its answer.
    m_scripts.insert(host.toLower(), answer);
}

QNetworkReply *FakeNetworkManager::createRequest(Operation operation, const QNetworkRequest &request,
                                                 QIODevice *outgoingData)
{
    const auto script = m_scripts.constFind(request.url().host().toLower());
    if (script == m_scripts.constEnd())
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    FakeRequest recorded{methodOf(operation, request), request.url(), {}, {}};
    for (const QByteArray &name : request.rawHeaderList())
        recorded.headers.append({name, request.rawHeader(name)});
    // Reads the upload to its end; a request without a body is recorded with an empty one.
    if (outgoingData)
        recorded.body = outgoingData->readAll();
    m_requests.append(recorded);
    // The reply keeps copies of what it needs from the answer, so a later script() call does not
    // alter a reply already under way. The manager is its parent and deletes it at the latest.
    return new ScriptedReply(operation, request, *script, this);
}
