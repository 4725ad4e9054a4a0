/*
 * Converts digits between scripts by their offset from each script's zero, and builds display
 * texts from JSON values through jsonText.
 */
#include "core/utils.h"

QString faDigits(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        // '7' lies 7 above '0', so it becomes U+06F0 + 7 = U+06F7.
        if (c >= u'0' && c <= u'9')
            c = QChar(u'\u06F0' + (c.unicode() - u'0'));
    }
    return result;
}

QString latinDigits(QString text)
{
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(u'0' + (u - 0x06F0));
        else if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
    }
    return text;
}

QString faDigits(const Json &value)
{
    return faDigits(jsonText(value));
}

QString successMessage(const Json &answer)
{
    const Json &message = jsonAt(answer, "message");
    // A missing key, an explicit null and an answer that is not an object all end here as null.
    return message.is_null() ? QStringLiteral("درخواست انجام شد") : jsonText(message);
}
