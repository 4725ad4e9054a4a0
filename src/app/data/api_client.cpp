/*
 * Sends the service's requests and turns the answers into JSON, records or exceptions. list, data,
 * fileTree and mutation all go through send, which builds the URL and headers, runs the attempts,
 * logs them and sorts the outcome by status. The three reading calls then check the shape of what
 * came back before handing it on. Address, token, device id and timings live in the private state
 * and are read as a request is built or run; a 401 can clear the token on the way out.
 */
#include "data/api_client.h"

#include "build_config.h"
#include "core/app_logger.h"
#include "core/async.h"
#include "data/api_client_internal.h"
#include "data/api_decoding.h"
#include "data/api_failure.h"
#include "data/api_query.h"
#include "data/api_transport.h"
#include "data/record_checks.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>

#include <algorithm>
#include <stdexcept>
#include <variant>

namespace {

const char kNoConnectionMessage[] =
    "ارتباط با سرور برقرار نشد. لطفاً اتصال اینترنت را بررسی کرده و دوباره تلاش کنید.";

// The body of a successful answer as JSON, for the reads that need it; the reason it is not, else.
std::variant<Json, const char *> jsonBody(const apiinternal::HttpAnswer &answer)
{
    QString text;
    try {
        // A charset failure becomes a reason like the others here, while writeBody lets the same
        // exception escape.
        text = apiinternal::decodeBodyText(answer);
    } catch (const ResponseDecodingException &) {
        return "charset";
    }
    if (text.trimmed().isEmpty())
        return "empty";
    std::optional<Json> parsed = jsonParse(text);
    if (!parsed)
        return "not_json";
    // The text "null" is valid JSON, but a read has nothing to take from it.
    if (parsed->is_null())
        return "null";
    // Moved rather than copied: Json's own copy recurses once per level, and a deeply nested
    // answer could use up the stack.
    return std::move(*parsed);
}

// The body of a successful answer to a write: nothing, or the service's JSON, which each operation
// reads as its own; the reason it is neither, else. Bytes invalid in their charset fail the call with
// the decoding failure itself.
std::variant<Json, const char *> writeBody(const apiinternal::HttpAnswer &answer)
{
    const QString text = apiinternal::decodeBodyText(answer);
    // A blank body counts as success for a write and comes back as a null Json. A literal "null"
    // passes too, further down.
    if (text.trimmed().isEmpty())
        return Json();
    std::optional<Json> parsed = jsonParse(text);
    if (!parsed)
        return "not_json";
    return std::move(*parsed);
}

// A list answer: a list, or a map whose "data" is one. A list that is not empty holds at least one
// record; one of nothing but other values is a damaged answer, not an empty page.
bool isReadableList(const Json &decoded)
{
    // A map without "data" gives null here and fails the array test. Both branches are references,
    // so nothing is copied.
    const Json &list = decoded.is_object() ? jsonAt(decoded, "data") : decoded;
    if (!list.is_array())
        return false;
    // [] passes, [1, {}] passes, [1, "a"] does not.
    return list.empty() || std::any_of(list.begin(), list.end(), [](const Json &item) { return item.is_object(); });
}

} // namespace

namespace apiinternal {

// Logs the reason and builds the exception, but leaves the throwing to the caller. It carries
// status 0, as a connection failure does, not the status of the answer. A read is logged as an
// error, a write as a warning.
ApiException unreadableAnswer(AnswerOf kind, const Json &method, const Json &path, const char *reason)
{
    const Json data{{"method", method}, {"path", path}, {"reason", reason}};
    if (kind == AnswerOf::read)
        appLogger().error(QStringLiteral("api answer unreadable"), data);
    else
        appLogger().warning(QStringLiteral("api answer unreadable"), data);
    return ApiException(0, QString::fromUtf8(kUnreadableAnswerMessage));
}

} // namespace apiinternal

using namespace apiinternal;

QString ApiClient::appVersion()
{
    return BuildConfig::appVersion();
}

int ApiClient::appBuild()
{
    return BuildConfig::appBuild();
}

ApiClient::ApiClient(const QString &baseUrl, QNetworkAccessManager *network, ApiTimings timings)
    : d(std::make_unique<Private>())
{
    installPreferenceCleanup();
    d->baseUrl = baseUrl;
    d->network = network ? network : d->ownedNetwork();
    d->timings = std::move(timings);
}

ApiClient::ApiClient() : ApiClient(BuildConfig::apiBaseUrl()) {}

// Defaulted here because unique_ptr needs the complete Private type to delete it.
ApiClient::~ApiClient() = default;

// Works in place, since api() hands out the same client each time. Besides the settings the
// constructor takes, it drops the token, user id and device id, so nothing of an earlier sign-in
// carries over.
void ApiClient::resetForTests(const QString &baseUrl, QNetworkAccessManager *network, ApiTimings timings)
{
    d->baseUrl = baseUrl;
    d->network = network ? network : d->ownedNetwork();
    d->timings = std::move(timings);
    d->token.reset();
    d->userId.reset();
    d->deviceId.clear();
}

QString ApiClient::baseUrl() const
{
    return d->baseUrl;
}

const std::optional<QString> &ApiClient::token() const
{
    return d->token;
}

bool ApiClient::isSignedIn() const
{
    // Presence alone counts: an empty token is signed in here but fails hasNonEmptyToken.
    return d->token.has_value();
}

bool ApiClient::hasNonEmptyToken() const
{
    return d->token && !d->token->isEmpty();
}

QString ApiClient::deviceId() const
{
    return d->deviceId;
}

ApiHeaders ApiClient::defaultHeaders() const
{
    ApiHeaders headers{
        {"Accept", "application/json"},
        {"Content-Type", "application/json"},
        {"X-Client-Platform", "windows"},
        {"X-Client-Version", appVersion().toLatin1()},
        {"X-Client-Build", QByteArray::number(appBuild())},
    };
    // No header goes out while the device id is still empty.
    if (!d->deviceId.isEmpty())
        headers.append({"X-Device-Id", d->deviceId.toUtf8()});
    if (d->token)
        headers.append({"Authorization", "Bearer " + d->token->toUtf8()});
    return headers;
}

QUrl ApiClient::uri(const QString &path, const Json &query) const
{
    QUrl url(d->baseUrl + path);
    const QByteArray encoded = encodeQuery(query);
    // The query is already encoded, and strict mode takes it as such, where tolerant mode would
    // try to repair stray percent signs. With an empty query the URL gets no "?" at all.
    if (!encoded.isEmpty())
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    return url;
}

// The parameters are taken by value because a coroutine keeps them in its frame; references could
// dangle once it suspends. It ends either with the JSON of a 2xx answer or with an exception.
QCoro::Task<Json> ApiClient::send(QByteArray method, QString path, Json query, std::optional<Json> body,
                                  ApiHeaders extraHeaders, Reading reading)
{
    const QUrl url = uri(path, query);
    // URL and headers are built once, before the loop, so a retry carries the same token as the
    // first attempt even if the token changes during the wait.
    ApiHeaders headers = defaultHeaders();
    for (const auto &extra : extraHeaders) {
        // An extra header replaces the default of the same name instead of being sent beside it.
        // Names must match in exact spelling.
        auto existing = std::find_if(headers.begin(), headers.end(),
                                     [&](const auto &header) { return header.first == extra.first; });
        if (existing != headers.end())
            existing->second = extra.second;
        else
            headers.append(extra);
    }
    // Runs across all attempts and the waits between them, so elapsed_ms is the time since the
    // call began, not that of the last attempt.
    QElapsedTimer clock;
    clock.start();
    const Json methodJson = method.toStdString();
    const Json pathJson = toStd(path);
    appLogger().info(QStringLiteral("api request"), {{"method", methodJson}, {"path", pathJson}});

    for (std::size_t attempt = 0;; ++attempt) {
        // The exception is kept and dealt with after the handler, because co_await is not allowed
        // inside a catch block and a retry has to wait.
        std::exception_ptr failure;
        HttpAnswer answer;
        try {
            // Checked inside the try, so that a bad method or path is logged like any other failed
            // attempt.
            if (method != "GET" && method != "POST" && method != "PATCH" && method != "DELETE")
                throw std::invalid_argument("Unsupported method " + method.toStdString());
            // Dot segments would let a value re-target the request once a server resolves them.
            if (hasDotSegment(url))
                throw std::invalid_argument("Request path holds a dot segment: " + path.toStdString());
            // Built anew in each round, as performAttempt takes it by move.
            Hop hop{method, url, headers, std::nullopt};
            // POST and PATCH always carry JSON, "{}" when no body was given. For GET and DELETE
            // the hop stays without a body, even if the caller passed one.
            if (method == "POST" || method == "PATCH")
                hop.body = body ? QByteArray::fromStdString(jsonDumpUtf8(*body)) : QByteArray("{}");
            answer = co_await performAttempt(d->network, std::move(hop), d->timings.attemptTimeout);
        } catch (const ClosingException &) {
            // The program ends the request itself as it closes: no failure to log.
            throw;
        } catch (...) {
            failure = std::current_exception();
        }

        if (failure) {
            const FailureKind kind = networkFailureKind(failure);
            // Only GET is repeated: a write may have reached the service before the connection
            // broke, and sending it again could apply it twice. With two delays there are at most
            // three attempts: attempts 0 and 1 wait retryDelays[0] and retryDelays[1], and attempt
            // 2 finds no delay left and fails.
            const bool retried = method == "GET" && kind.network && attempt < d->timings.retryDelays.size();
            const Json data{{"method", methodJson},
                            {"path", pathJson},
                            {"attempt", attempt + 1},
                            {"elapsed_ms", clock.elapsed()},
                            {"reason", toStd(kind.reason)}};
            if (retried) {
                appLogger().warning(QStringLiteral("api request retrying"), data);
                co_await delay(d->timings.retryDelays[attempt]);
                continue;
            }
            appLogger().error(QStringLiteral("api request failed"), data);
            // Anything but a network failure reaches the caller as it was thrown; network failures
            // become one ApiException with status 0 and a message fit to show.
            if (!kind.network)
                std::rethrow_exception(failure);
            throw ApiException(0, QString::fromUtf8(kNoConnectionMessage));
        }

        const Json data{{"method", methodJson},
                        {"path", pathJson},
                        {"status", answer.status},
                        {"elapsed_ms", clock.elapsed()}};
        // From here on there is no further round: each path below returns or throws, so a 503
        // answer is not retried.
        if (answer.status >= 500) {
            appLogger().error(QStringLiteral("api server response"), data);
        } else if (answer.status >= 400) {
            // Compared in nanoseconds, so no part of a millisecond is cut off. Waits for retries
            // count towards the limit too.
            appLogger().warning(QStringLiteral("api client response"), data);
        } else if (clock.nsecsElapsed() >= std::chrono::nanoseconds(d->timings.slowAnswer).count()) {
            appLogger().warning(QStringLiteral("slow api response"), data);
        } else {
            appLogger().info(QStringLiteral("api response"), data);
        }

        // Tested before the status ranges, so that the answer's body is never read as a result or
        // as a message.
        if (answer.refusedRedirect) {
            logRefusedRedirect(answer, methodJson, pathJson);
            // Whatever the redirect's own body says (it may even name its target as a checkout), the
            // request did not go through.
            throw ApiException(answer.status, QString::fromUtf8(kRequestFailedMessage));
        }

        if (answer.status >= 200 && answer.status <= 299) {
            const bool read = reading == Reading::strict;
            auto body = read ? jsonBody(answer) : writeBody(answer);
            // The variant holds either the JSON or the short reason it could not be used.
            if (const char *const *reason = std::get_if<const char *>(&body))
                throw unreadableAnswer(read ? AnswerOf::read : AnswerOf::write, methodJson, pathJson, *reason);
            co_return std::move(std::get<Json>(body));
        }
        // A refusal's message is whatever its body says, a page's visible text included.
        Json decoded = decodeResponse(answer, d->baseUrl);
        // Done before the throw, so a caller that catches the 401 already finds the rejected token
        // cleared.
        if (answer.status == 401)
            co_await clearTokenForUnauthorizedRequest(answer.requestHeaders);
        const Json &message = jsonAt(decoded, "message");
        std::optional<Json> errors;
        // An explicit null counts as no errors.
        if (const Json &errorsValue = jsonAt(decoded, "errors"); !errorsValue.is_null())
            errors = errorsValue;
        throw ApiException(answer.status,
                           message.is_null() ? QString::fromUtf8(kRequestFailedMessage) : jsonText(message),
                           std::move(errors));
    }
}

QCoro::Task<ResourceList> ApiClient::list(QString path, Json query, ApiHeaders extraHeaders, RecordKind kind)
{
    // Taken for the log before path is moved into send.
    const Json pathJson = toStd(path);
    const Json decoded = co_await send("GET", std::move(path), std::move(query), std::nullopt, std::move(extraHeaders));
    if (!isReadableList(decoded))
        throw unreadableAnswer(AnswerOf::read, "GET", pathJson, "shape");
    const Json &items = decoded.is_object() ? jsonAt(decoded, "data") : decoded;
    // Gives the record to keep, or nothing when the item is unusable. Items kept whole go through
    // jsonCopy, which does not recurse and so copes with deep nesting.
    const auto read = [kind](const Json &item) -> std::optional<Json> {
        if (!item.is_object())
            return std::nullopt;
        switch (kind) {
        case RecordKind::title: return isReadableTitle(item) ? std::optional<Json>(jsonCopy(item)) : std::nullopt;
        case RecordKind::section: return readableSection(item);
        case RecordKind::comment: return readableComment(item);
        default: return jsonCopy(item);
        }
    };
    ResourceList records;
    int dropped = 0;
    // Only objects that fail their check count as dropped; other values are skipped silently. One
    // good title, the number 5 and one bad title give one record and a dropped count of 1.
    for (const Json &item : items) {
        if (std::optional<Json> record = read(item))
            records.append(Resource::fromJson(std::move(*record)));
        else if (item.is_object())
            ++dropped;
    }
    // An empty list is a valid empty page, but a list with items of which none is usable is
    // reported as a damaged answer.
    if (!items.empty() && records.isEmpty())
        throw unreadableAnswer(AnswerOf::read, "GET", pathJson, "shape");
    if (dropped > 0) {
        const Json data{{"method", "GET"}, {"path", pathJson}, {"dropped", dropped}, {"kept", records.size()}};
        appLogger().warning(QStringLiteral("api answer items dropped"), data);
    }
    co_return records;
}

QCoro::Task<Resource> ApiClient::data(QString path, RecordKind kind)
{
    const Json pathJson = toStd(path);
    const Json decoded = co_await send("GET", std::move(path));
    const Json &data = jsonAt(decoded, "data");
    // An empty map is accepted only for RecordKind::values; for the other kinds it means the
    // record is missing.
    bool readable = data.is_object() && (kind == RecordKind::values || !data.empty());
    if (readable && kind == RecordKind::title)
        readable = isReadableTitle(data);
    // A profile without its user's id would show an account that is not there.
    if (readable && kind == RecordKind::account)
        readable = userIdFromAccountResource(Resource::fromJson(data)) > 0;
    if (!readable)
        throw unreadableAnswer(AnswerOf::read, "GET", pathJson, "shape");
    co_return Resource::fromJson(data);
}

QCoro::Task<Json> ApiClient::fileTree(QString path)
{
    const Json pathJson = toStd(path);
    // Not const, so that co_return can move the tree out instead of copying it.
    Json decoded = co_await send("GET", std::move(path));
    if (!isReadableFilesAnswer(decoded))
        throw unreadableAnswer(AnswerOf::read, "GET", pathJson, "shape");
    co_return decoded;
}

QCoro::Task<Json> ApiClient::mutation(QByteArray method, QString path, Json body, ApiHeaders extraHeaders)
{
    // Reading::write lets an empty answer count as success; the empty object stands for no query.
    co_return co_await send(std::move(method), std::move(path), Json::object(), std::move(body), std::move(extraHeaders),
                            Reading::write);
}

// Clears the token only if it is the one the refused request carried. If a request left with token
// A and the user has since signed in with B, the late 401 leaves B in place.
QCoro::Task<> ApiClient::clearTokenForUnauthorizedRequest(ApiHeaders sentHeaders)
{
    QByteArray authorization;
    bool found = false;
    // Header names are compared exactly, so both spellings are tried; the capitalised one wins if
    // both are there.
    for (const char *name : {"Authorization", "authorization"}) {
        for (const auto &[key, value] : sentHeaders) {
            if (key == name) {
                authorization = value;
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    if (!authorization.startsWith("Bearer ") || !d->token)
        co_return;
    // mid(7) skips "Bearer ", which is 7 characters long with its space.
    if (QString::fromUtf8(authorization.mid(7)) == *d->token)
        co_await clearToken();
}

// The client is built on the first call; the language guarantees that a local static is
// initialised once, even when threads race to it.
ApiClient &api()
{
    // Leaked on purpose: the client outlives every screen and is never destroyed at exit.
    static ApiClient *client = new ApiClient();
    return *client;
}

