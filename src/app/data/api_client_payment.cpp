// The purchase request: its own road, without redirects, with a redacted dump of every answer.
#include "data/api_client.h"
#include "data/api_client_internal.h"
#include "data/api_decoding.h"
#include "data/api_transport.h"
#include "data/reply_wait.h"

#include "build_config.h"
#include "core/async.h"
#include "core/owner_only_file.h"
#include "platform/known_folders.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

using namespace apiinternal;

namespace {

// Sends the purchase as a single POST and turns its answer into JSON or an exception, leaving a
// masked record of the exchange on disk. paymentMutation waits for the head and the body under
// separate deadlines, starts the dump as a side task, then picks the result from status, Location
// header and content type. The dump masks headers and response text on the calling side and gives
// only finished bytes to a worker thread.
const char kRedacted[] = "<redacted>";

// A JSON object holds a key once, so headers that repeat a name are joined: values a and b under
// one name become "a, b". Names that differ in case stay separate keys.
Json headersObject(const ApiHeaders &headers)
{
    Json object = Json::object();
    for (const auto &[name, value] : headers) {
        const std::string key = name.toStdString();
        const std::string text = toStd(QString::fromUtf8(value));
        if (object.contains(key))
            object[key] = object[key].get<std::string>() + ", " + text;
        else
            object[key] = text;
    }
    return object;
}

// Runs on a worker thread: small files, but never written on the GUI thread.
void writeDumpFiles(const QString &stampedPath, const QString &lastPath, const QByteArray &content)
{
    // The dump holds the account's purchase and the service's answer: the user's alone.
    for (const QString &path : {stampedPath, lastPath}) {
        // The stamped file goes first. If it fails, the last-request file keeps its earlier
        // content.
        if (!writeOwnerOnlyFile(path, content))
            return;
    }
}

// The parameters are taken by value because the task is spawned and can outlive the caller's
// frame; references would dangle after the first suspension.
QCoro::Task<> writePaymentDebugFile(Json body, ApiHeaders headers, HttpAnswer answer, QUrl url)
{
    try {
        // The same masked list feeds both the headers object and the curl line, so the two can't
        // differ in what they hide.
        const ApiHeaders requestHeaders = redactedRequestHeaders(headers);
        const QString bodyText = jsonDump(body);
        const QString created = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
        const Json document{
            {"created_at", toStd(created)},
            {"request",
             {{"method", "POST"},
              {"url", toStd(url.toString(QUrl::FullyEncoded))},
              {"headers", headersObject(requestHeaders)},
              {"body", body},
              {"curl", toStd(paymentDebugCurl(url.toString(QUrl::FullyEncoded), requestHeaders, bodyText))}}},
            {"response",
             {{"status_code", answer.status},
              {"headers", headersObject(redactedResponseHeaders(answer.headers))},
              {"body", toStd(redactForLog(decodeBodyTextLeniently(answer)))}}},
        };
        // The replace handler puts a substitute character in place of invalid UTF-8, where the
        // default handler would throw and lose the dump.
        const QByteArray content = QByteArray::fromStdString(document.dump(2, ' ', false, Json::error_handler_t::replace));
        QString stamp = created;
        // Windows forbids colons in file names: a time of 10:20:30.123 becomes 10-20-30-123.
        stamp.replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
        const QString folder = paymentDumpFolder();
        // With an empty folder the paths would begin at the root, so nothing is written.
        if (folder.isEmpty())
            co_return;
        const QString stampedPath = folder + QStringLiteral("/corvane_payment_request_") + stamp + QStringLiteral(".json");
        co_await QtConcurrent::run(writeDumpFiles, stampedPath, paymentDumpLastPath(), content);
    } catch (...) {
        // A dump never affects the purchase.
    }
}

} // namespace

namespace apiinternal {

QString paymentDumpFolder()
{
    return KnownFolders::temporary();
}

QString paymentDumpLastPath()
{
    return paymentDumpFolder() + QStringLiteral("/corvane_payment_last_request.json");
}

// Cuts first, then masks addresses, then named values. Cutting first bounds the work of both
// patterns to 4000 characters plus the dots.
QString redactForLog(const QString &text)
{
    // The match ends at whitespace, a quote or an angle bracket, so the JSON string around an
    // address keeps its closing quote.
    static const QRegularExpression url(QStringLiteral("(?:https?://|dl\\d*//|/storage/)[^\\s\"<>]*"),
                                        QRegularExpression::CaseInsensitiveOption);
    // Groups 1 to 5 keep the quotes, the name and the separator; group 6 is the value that gets
    // dropped. The Bearer branch stands first because the general one stops at whitespace and
    // would leave the part after "Bearer " readable.
    static const QRegularExpression secret(
        QStringLiteral("(\"?)(id_token|access_token|server_auth_code|token|firebase_token|authorization|password|"
                       "file_url|payment_url)(\"?)(\\s*[:=]\\s*)(\"?)(Bearer\\s+[^\"\\s<>,}]+|[^\"\\s<>,}]*)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text.size() > 4000 ? text.left(4000) + QStringLiteral("...") : text;
    out.replace(url, QStringLiteral("<redacted-url>"));
    // "token": "abc" becomes "token": "<redacted>". A file_url already masked above matches with
    // an empty value, as the general branch stops at "<", and so ends up with both markers.
    out.replace(secret, QStringLiteral("\\1\\2\\3\\4\\5<redacted>"));
    return out;
}

QString paymentDebugCurl(const QString &url, const ApiHeaders &headers, const QString &bodyText)
{
    const QString continuation = QStringLiteral(" \\\n  ");
    QString out = QStringLiteral("curl '") + url + QLatin1Char('\'');
    for (const auto &[name, value] : headers) {
        out += continuation + QStringLiteral("-H '") + QString::fromUtf8(name) + QStringLiteral(": ")
            + QString::fromUtf8(value) + QLatin1Char('\'');
    }
    QString escaped = bodyText;
    // A shell can't escape a quote inside single quotes, so each one closes the string, adds an
    // escaped quote and reopens it: it's becomes it'\''s.
    escaped.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    out += continuation + QStringLiteral("--data-raw '") + escaped + QLatin1Char('\'');
    return out;
}

ApiHeaders redactedRequestHeaders(const ApiHeaders &headers)
{
    // Entries must be lower case, since the header name is lowered before the lookup. The output
    // keeps the name as it was sent.
    static const QList<QByteArray> secret{"authorization", "cookie", "x-device-id", "x-visitor-id", "x-client-key"};
    ApiHeaders out;
    for (const auto &[name, value] : headers)
        out.append({name, secret.contains(name.toLower()) ? QByteArray(kRedacted) : value});
    return out;
}

// Cookies are hidden whole. Other values pass through redactForLog, so an absolute address in a
// Location header is masked and a long value is cut.
ApiHeaders redactedResponseHeaders(const ApiHeaders &headers)
{
    ApiHeaders out;
    for (const auto &[name, value] : headers) {
        const QByteArray lower = name.toLower();
        if (lower == "set-cookie" || lower == "cookie")
            out.append({name, kRedacted});
        else
            out.append({name, redactForLog(QString::fromUtf8(value)).toUtf8()});
    }
    return out;
}

} // namespace apiinternal

// Throws TimeoutException when a deadline passes, HttpClientException when the reply disappears,
// and ApiException when the answer is an error or can't be used.
QCoro::Task<Json> ApiClient::paymentMutation(QString path, Json body)
{
    const QUrl url = uri(path);
    ApiHeaders headers = defaultHeaders();
    const QByteArray origin = BuildConfig::webOrigin().toUtf8();
    headers.append({"Origin", origin});
    headers.append({"Referer", origin + '/'});

    const Hop hop{"POST", url, headers, QByteArray::fromStdString(jsonDumpUtf8(body))};
    // Declared outside the block so that it outlives the reply; the guard and the waiter are gone
    // before the answer is dumped and decoded.
    HttpAnswer answer;
    {
        // Follows nothing, not even within the origin: a redirect's target is the checkout link.
        netreply::Guard reply(sendOnce(d->network, hop.method, makeRequest(hop.url, hop.headers), *hop.body),
                              netreply::Unfinished::abandon);
        netreply::Waiter wait(reply.get(), {});
        const bool headIn =
            co_await wait.until(netreply::Stage::headers, QDeadlineTimer(d->timings.paymentHeadTimeout));
        if (!headIn)
            throw TimeoutException(d->timings.paymentHeadTimeout);
        // A body that stalls after the head must not hold the purchase forever.
        if (reply.get() && !reply->isFinished()) {
            const bool bodyIn =
                co_await wait.until(netreply::Stage::finished, QDeadlineTimer(d->timings.paymentBodyTimeout));
            if (!bodyIn)
                throw TimeoutException(d->timings.paymentBodyTimeout);
        }
        // The reply can vanish while this coroutine is suspended, so the pointer is tested again
        // before it is read. A reply lost during the first wait skips the second one and ends
        // here.
        if (!reply.get())
            throw HttpClientException(HttpClientException::Kind::Client, QStringLiteral("request discarded"));
        answer = answerOf(reply.get(), hop);
    }

    // Spawned rather than awaited, so the purchase doesn't wait for the disk. It comes before the
    // status checks, so error answers are dumped too; a timeout throws earlier and leaves no dump.
    spawn(writePaymentDebugFile(body, headers, answer, url));

    const QString location = QString::fromUtf8(answer.header("location")).trimmed();
    // Stays null unless the content type names JSON. The test uses contains, so "application/json;
    // charset=utf-8" also passes.
    Json decoded;
    if (QString::fromUtf8(answer.header("content-type")).toLower().contains(QLatin1String("application/json")))
        decoded = decodeResponse(answer, d->baseUrl);

    // Redirects count as success because they aren't followed: a 302 with an absolute Location
    // yields that address as checkout_url. Such a Location wins over a JSON body.
    if (answer.status >= 200 && answer.status <= 399) {
        if (location.startsWith(QLatin1String("http://")) || location.startsWith(QLatin1String("https://")))
            co_return Json{{"message", kCheckoutCreated}, {"data", {{"checkout_url", toStd(location)}}}};
        if (!decoded.is_null())
            co_return decoded;
        // Neither a link nor JSON came back, so even a 200 ends as an exception carrying the plain
        // text.
        throw ApiException(answer.status, plainTextResponseMessage(decodeBodyText(answer)));
    }
    // Awaited before the throw below, so a caller that catches the ApiException finds the token
    // already cleared.
    if (answer.status == 401)
        co_await clearToken();
    const Json &message = jsonAt(decoded, "message");
    // Left empty when the answer has no errors value, so the exception can tell absent errors from
    // given ones.
    std::optional<Json> errors;
    if (const Json &errorsValue = jsonAt(decoded, "errors"); !errorsValue.is_null())
        errors = errorsValue;
    throw ApiException(answer.status, message.is_null() ? QString::fromUtf8(kRequestFailedMessage) : jsonText(message),
                       std::move(errors));
}
