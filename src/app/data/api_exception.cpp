/*
 * Builds the exception objects of service calls and picks the text shown for a failure.
 */
#include "data/api_exception.h"

#include "core/async.h"

// m_what must stay the last member declared: toString() reads m_statusCode and m_message, which
// have to be initialised before it.
ApiException::ApiException(int statusCode, QString message, std::optional<Json> errors)
    : m_statusCode(statusCode), m_message(std::move(message)), m_errors(std::move(errors)),
      m_what(toString().toUtf8())
{
}

QString ApiException::toString() const
{
    return QStringLiteral("ApiException(") + QString::number(m_statusCode) + QStringLiteral("): ") + m_message;
}

const char *ApiException::what() const noexcept
{
    return m_what.constData();
}

HttpClientException::HttpClientException(Kind kind, const QString &message)
    : std::runtime_error(message.toStdString()), m_kind(kind)
{
}

ResponseDecodingException::ResponseDecodingException(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QString failureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // The bare message, without the status prefix that what() carries. The pointer passed in
        // must not be null.
        return e.message();
    } catch (...) {
        return describeException(error);
    }
}
