/*
 * Turns the bytes of an HTTP answer into Json. The body is decoded to text in the charset its
 * content type names, then parsed. When the text is not JSON, a substitute object is built
 * instead, holding a readable message and a checkout address looked for in the headers, the
 * answer's URL and the text. The strict and the lenient decoder share one routine and differ only
 * in whether invalid bytes throw.
 */
#include "data/api_decoding.h"

#include "data/api_exception.h"

#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

const char kNonJsonMessage[] = "درخواست پرداخت پاسخ غیر JSON برگرداند.";

} // namespace

namespace apiinternal {

namespace {

// The charset an answer's bytes are read in: UTF-8 for JSON without one, a named charset the
// platform knows, else Latin-1.
QByteArray charsetOf(const HttpAnswer &answer)
{
    // Without a content type the result is empty, which decodeText reads as Latin-1.
    const QByteArray contentType = answer.header("content-type");
    if (contentType.isEmpty())
        return {};
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray mime = parts.value(0).trimmed().toLower();
    QByteArray charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        // The first charset parameter wins and its quotes are dropped, so charset="utf-8" gives
        // utf-8. An empty one falls through to the default chosen by MIME type.
        charset = parameter.mid(equals + 1).trimmed();
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
            charset = charset.mid(1, charset.size() - 2);
        break;
    }
    if (charset.isEmpty())
        return mime == "application/json" ? QByteArray("utf-8") : QByteArray();
    return charset;
}

// Qt's name for the process's locale codec is not a charset of the answer.
bool isUsableCharset(const QByteArray &charset)
{
    const QByteArray lower = charset.toLower();
    if (lower.isEmpty() || lower == "system" || lower == "locale")
        return false;
    return QStringDecoder(charset.constData()).isValid();
}

QString decodeText(const HttpAnswer &answer, bool strict)
{
    const QByteArray charset = charsetOf(answer);
    // Latin-1 gives every byte a character, so this branch cannot fail and strict makes no
    // difference here.
    if (!isUsableCharset(charset))
        return QString::fromLatin1(answer.body);
    // Stateless makes a multi-byte character cut off at the end of the body count as an error;
    // otherwise the decoder would hold it back for a next call.
    QStringDecoder decoder(charset.constData(), QStringConverter::Flag::Stateless);
    // The conversion runs when the result of decode() is assigned to a QString, so hasError() must
    // be asked after this line.
    QString text = decoder.decode(answer.body);
    if (strict && decoder.hasError())
        throw ResponseDecodingException(QStringLiteral("The answer body is not valid %1").arg(QString::fromLatin1(charset)));
    return text;
}

} // namespace

QString decodeBodyText(const HttpAnswer &answer)
{
    return decodeText(answer, true);
}

QString decodeBodyTextLeniently(const HttpAnswer &answer)
{
    return decodeText(answer, false);
}

QString plainTextResponseMessage(const QString &text)
{
    static const QRegularExpression script(QStringLiteral("<script[^>]*>.*?</script>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression style(QStringLiteral("<style[^>]*>.*?</style>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString plain = text;
    // Scripts and styles go first, together with their content; if the tag pattern ran before
    // them, their source would stay in the message. Each match becomes a space so that words
    // around a tag stay apart: "Failed<br>Retry" gives "Failed Retry".
    plain.replace(script, QStringLiteral(" "));
    plain.replace(style, QStringLiteral(" "));
    plain.replace(tag, QStringLiteral(" "));
    plain.replace(space, QStringLiteral(" "));
    plain = plain.trimmed();
    if (plain.isEmpty())
        return QString::fromUtf8(kNonJsonMessage);
    // Counted in UTF-16 units after the clean-up: 180 pass whole, 181 are cut to 180 plus three
    // dots.
    if (plain.size() <= 180)
        return plain;
    return plain.left(180) + QStringLiteral("...");
}

QString firstUrlFromNonJsonResponse(const HttpAnswer &answer, const QString &bodyText, const QString &baseUrl)
{
    auto isHttp = [](const QString &text) {
        return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
    };
    // Sources are tried from the most explicit to the least. A relative location fails isHttp and
    // the search goes on.
    for (const char *name : {"location", "x-redirect-url"}) {
        const QString value = QString::fromUtf8(answer.header(name)).trimmed();
        if (isHttp(value))
            return value;
    }
    // The URL after redirects counts only when it lies outside baseUrl; otherwise it is merely the
    // endpoint that was called.
    const QString requestUrl = answer.url.toString(QUrl::FullyEncoded);
    if (isHttp(requestUrl) && !requestUrl.startsWith(baseUrl))
        return requestUrl;
    static const QRegularExpression url(QStringLiteral("https?://[^\\s\"'<>]+"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = url.match(bodyText);
    return match.hasMatch() ? match.captured(0) : QString();
}

Json decodeResponse(const HttpAnswer &answer, const QString &baseUrl)
{
    // Strict decoding, so a ResponseDecodingException leaves from here before any summary is
    // built.
    const QString text = decodeBodyText(answer);
    if (!text.isEmpty()) {
        if (auto parsed = jsonParse(text))
            return std::move(*parsed);
        Json data = Json::object();
        const QString url = firstUrlFromNonJsonResponse(answer, text, baseUrl);
        if (!url.isEmpty())
            data["checkout_url"] = toStd(url);
        data["content_type"] = answer.hasHeader("content-type") ? Json(answer.header("content-type").toStdString()) : Json();
        data["status_code"] = answer.status;
        return Json{{"message", toStd(plainTextResponseMessage(text))}, {"data", std::move(data)}};
    }
    // With an empty body only the headers and the answer's URL can still yield an address.
    const QString url = firstUrlFromNonJsonResponse(answer, text, baseUrl);
    if (!url.isEmpty())
        return Json{{"message", kCheckoutCreated}, {"data", {{"checkout_url", toStd(url)}}}};
    return nullptr;
}

} // namespace apiinternal
