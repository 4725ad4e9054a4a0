#include "data/api_exception.h"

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
