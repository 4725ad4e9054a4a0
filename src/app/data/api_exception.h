#pragma once
// The failures of service calls. ApiException carries the user-facing message; the other two are
// the raw failures of the HTTP layer that a caller may see unchanged (the payment request passes
// transport failures through; a body invalid in its charset fails any call).
#include "core/json.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

class ApiException : public std::exception {
public:
    // statusCode 0: no answer came from the service, or the application detected the failure.
    ApiException(int statusCode, QString message, std::optional<Json> errors = std::nullopt);

    int statusCode() const { return m_statusCode; }
    const QString &message() const { return m_message; }
    // The service's "errors" payload (validation details), when the answer had one.
    const std::optional<Json> &errors() const { return m_errors; }

    // "ApiException(<status>): <message>"
    QString toString() const;
    const char *what() const noexcept override;

private:
    int m_statusCode;
    QString m_message;
    std::optional<Json> m_errors;
    QByteArray m_what;
};

// No answer came: the connection failed before a complete answer arrived.
class HttpClientException : public std::runtime_error {
public:
    // Set where the failure is made, so nobody reads the message to tell them apart.
    enum class Kind {
        Socket,              // the connection broke or the network went away
        HostLookup,          // the host name did not resolve
        ConnectionRefused,   // nothing listens at the address
        ConnectionTimeout,   // the connection did not come up in time
        Client,              // any other failure of the HTTP client; its message names it
    };
    HttpClientException(Kind kind, const QString &message);
    Kind kind() const { return m_kind; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
};

// An answer body whose bytes are not valid in the charset it declares.
class ResponseDecodingException : public std::runtime_error {
public:
    explicit ResponseDecodingException(const QString &message);
};

// What a snack bar says about a failure: an ApiException's own message, else the failure's text.
QString failureText(std::exception_ptr error);
