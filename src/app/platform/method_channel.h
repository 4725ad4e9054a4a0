#pragma once
// Named method channels to the host, through the engine's messenger. QVariant (maps, lists, texts,
// numbers, booleans, null) carries arguments and results.
#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>

struct MethodReply {
    enum class Kind { success, error, notImplemented };

    Kind kind = Kind::notImplemented;
    QVariant value;
    QString errorCode;
    QString errorMessage;
    QVariant errorDetails;
};

class MethodMessenger {
public:
    virtual ~MethodMessenger() = default;
    // `done` runs once, on the GUI thread, at once or later.
    virtual void invokeMethod(const QString &channel, const QString &method, const QVariant &arguments,
                              std::function<void(const MethodReply &)> done) = 0;
};

// The call's answer; without a messenger every channel answers not implemented.
QCoro::Task<MethodReply> invokeMethod(MethodMessenger *messenger, QString channel, QString method, QVariant arguments);
