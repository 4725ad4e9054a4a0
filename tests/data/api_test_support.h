#pragma once
// Shared by the service-client tests: a client against a loopback test server, short timings, and
// the log entries written since a point.
#include "core/app_logger.h"
#include "core/json.h"
#include "data/api_client.h"
#include "data/api_client_internal.h"
#include "data/api_decoding.h"
#include "data/api_failure.h"
#include "data/api_query.h"
#include "data/api_transport.h"
#include "platform/preference_store.h"
#include "test_server.h"
#include "wait.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace apitest {

using namespace std::chrono_literals;

// A short retry delay; limits far beyond any answer of the loopback server, even on a busy
// machine, so only the tests of a limit (which set their own) ever reach one.
inline ApiTimings fastTimings()
{
    ApiTimings timings;
    timings.attemptTimeout = 60s;
    timings.retryDelays = {40ms};
    timings.slowAnswer = 60s;
    timings.paymentHeadTimeout = 60s;
    timings.paymentBodyTimeout = 60s;
    return timings;
}

inline QString apiBase(const TestServer &server)
{
    return server.baseUrl().toString() + QStringLiteral("/api");
}

struct LogEntry {
    QString level;
    QString message;
    Json data;
};

// Reads the entries appended to the log after it was made.
class LogCursor {
public:
    LogCursor()
    {
        testsupport::waitTask(appLogger().flush());
        m_offset = QFileInfo(path()).size();
    }

    QList<LogEntry> entries() const
    {
        testsupport::waitTask(appLogger().flush());
        QFile file(path());
        QList<LogEntry> out;
        if (!file.open(QIODevice::ReadOnly))
            return out;
        file.seek(m_offset);
        for (const QByteArray &line : file.readAll().split('\n')) {
            const qsizetype open = line.indexOf("] ");
            if (line.isEmpty() || open < 0)
                continue;
            LogEntry entry;
            entry.level = QString::fromUtf8(line.mid(line.indexOf('[') + 1, open - line.indexOf('[') - 1));
            const QByteArray rest = line.mid(open + 2);
            const qsizetype json = rest.indexOf(" {");
            entry.message = QString::fromUtf8(json < 0 ? rest : rest.left(json));
            entry.data = json < 0 ? Json::object() : jsonParse(rest.mid(json + 1)).value_or(Json());
            out.append(entry);
        }
        return out;
    }

    QList<LogEntry> entries(const QString &message) const
    {
        QList<LogEntry> found;
        for (const LogEntry &entry : entries()) {
            if (entry.message == message)
                found << entry;
        }
        return found;
    }

    // The api entries only, as "LEVEL message" lines.
    QStringList summary() const
    {
        QStringList out;
        for (const LogEntry &entry : entries()) {
            if (entry.message.contains(QLatin1String("api")))
                out << entry.level + QLatin1Char(' ') + entry.message;
        }
        return out;
    }

private:
    static QString path() { return QDir(appLogger().directory()).filePath(QStringLiteral("corvane.log")); }
    qint64 m_offset = 0;
};

// Runs `task` and answers the ApiException it throws; fails the test when it throws none.
template<typename T>
std::optional<ApiException> apiFailure(QCoro::Task<T> &&task)
{
    try {
        testsupport::waitTask(std::move(task));
    } catch (const ApiException &e) {
        return e;
    }
    return std::nullopt;
}

// Our own header names, in the order a request carried them.
inline QList<QByteArray> clientHeaderNames(const TestRequest &request)
{
    static const QList<QByteArray> ours{"accept", "content-type", "x-client-platform", "x-client-version",
                                        "x-client-build", "x-device-id", "authorization", "cache-control",
                                        "pragma", "origin", "referer"};
    QList<QByteArray> names;
    for (const auto &[name, value] : request.headers) {
        if (ours.contains(name.toLower()))
            names << name;
    }
    return names;
}

inline Json bodyJson(const TestRequest &request)
{
    return jsonParse(request.body).value_or(Json());
}

// A fresh process as far as the store and the client's static state are concerned.
inline void restartStore()
{
    PreferenceStore::resetForTests();
}

} // namespace apitest
