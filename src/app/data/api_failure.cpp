/*
 * Classifies failures in two steps. A reply without a usable answer is first turned into an
 * HttpClientException whose Kind comes from Qt's error code; later any caught exception is mapped
 * to a reason word and a flag that says whether it was a network failure. The Kind links the two,
 * so message texts are never parsed.
 */
#include "data/api_failure.h"

#include "core/async.h"

#include <QMetaEnum>

#include <cstdlib>
#include <typeinfo>
#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace {

QString typeName(const std::type_info &type)
{
#if defined(__GNUG__)
    int status = 0;
    // The demangler allocates the name with malloc, so it is copied and released with free. If
    // demangling fails, the raw type name is used.
    char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    if (status == 0 && demangled) {
        QString name = QString::fromUtf8(demangled);
        std::free(demangled);
        return name;
    }
#endif
    return QString::fromUtf8(type.name());
}

} // namespace

namespace apiinternal {

HttpClientException transportFailure(QNetworkReply *reply, const QUrl &url)
{
    using Kind = HttpClientException::Kind;
    const QString host = url.host();
    switch (reply->error()) {
    case QNetworkReply::HostNotFoundError:
        return {Kind::HostLookup, QStringLiteral("Failed host lookup: '%1'").arg(host)};
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return {Kind::ConnectionRefused, QStringLiteral("Connection refused: %1").arg(host)};
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return {Kind::ConnectionTimeout, QStringLiteral("Connection timeout: %1").arg(host)};
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionClosedError:
        return {Kind::Socket, QStringLiteral("Connection failed: ") + reply->errorString()};
    default:
        break;
    }
    // valueToKey returns null for a value the enum does not list, hence the "?" fallback.
    const char *key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
    return {Kind::Client, QStringLiteral("HTTP client failure (%1)").arg(QString::fromLatin1(key ? key : "?"))};
}

QString reasonWord(HttpClientException::Kind kind)
{
    using Kind = HttpClientException::Kind;
    switch (kind) {
    case Kind::Socket:
        return QStringLiteral("socket");
    case Kind::HostLookup:
        return QStringLiteral("dns");
    case Kind::ConnectionRefused:
        return QStringLiteral("connection_refused");
    case Kind::ConnectionTimeout:
        return QStringLiteral("socket_timeout");
    case Kind::Client:
        break;
    }
    return QStringLiteral("client");
}

FailureKind networkFailureKind(std::exception_ptr failure)
{
    try {
        // Handlers are tried in order, so the specific types must stand before std::exception,
        // which would otherwise take an HttpClientException too.
        std::rethrow_exception(failure);
    } catch (const TimeoutException &) {
        return {true, QStringLiteral("timeout")};
    } catch (const HttpClientException &e) {
        return {true, reasonWord(e.kind())};
    } catch (const std::exception &e) {
        // typeid on the reference gives the dynamic type, so a ResponseDecodingException is logged
        // under its own name and not as a network failure.
        return {false, typeName(typeid(e))};
    } catch (...) {
        return {false, QStringLiteral("unknown")};
    }
}

} // namespace apiinternal
