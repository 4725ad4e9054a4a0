/*
 * Checks a showNotification call from method name to argument map to body, and hands the sink a
 * balloon only when the body is a non-empty text.
 */
#include "notification_channel.h"

#include <QVariantMap>

QString cutToUnits(const QString &text, int units)
{
    if (text.size() <= units)
        return text;
    int length = units;
    // at(length) exists because the text is longer than units. With units 63 and a pair at indexes
    // 62 and 63, the cut moves back to 62 and drops the whole pair.
    if (length > 0 && text.at(length - 1).isHighSurrogate() && text.at(length).isLowSurrogate())
        --length;
    return text.left(length);
}

MethodResult handleNotificationCall(const MethodCall &call, BalloonSink &sink)
{
    if (call.method != QLatin1String("showNotification"))
        return MethodResult::notImplemented();
    if (call.arguments.typeId() != QMetaType::QVariantMap)
        return MethodResult::error(QStringLiteral("invalid_arguments"), QStringLiteral("Notification data is missing."));
    const QVariantMap arguments = call.arguments.toMap();
    // Stands when the title is missing or not a text: unlike the body, a wrong title is no error.
    QString title = QStringLiteral("Corvane");
    if (const auto given = arguments.constFind(QStringLiteral("title"));
        given != arguments.constEnd() && given->typeId() == QMetaType::QString)
        title = given->toString();
    const auto body = arguments.constFind(QStringLiteral("body"));
    if (body == arguments.constEnd() || body->typeId() != QMetaType::QString)
        return MethodResult::error(QStringLiteral("invalid_arguments"), QStringLiteral("Notification body is required."));
    if (!body->toString().isEmpty())
        sink.showBalloon(cutToUnits(title, kBalloonTitleUnits), cutToUnits(body->toString(), kBalloonBodyUnits));
    return MethodResult::success();
}
