#pragma once
// The engine's messenger: named method channels between the host and the application library.
// QVariant (maps, lists, texts, numbers, booleans, null) carries arguments and results.
#include "corvane_embedding.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>

struct MethodCall {
    QString method;
    QVariant arguments;
};

struct MethodResult {
    enum class Kind { Success, Error, NotImplemented };

    Kind kind = Kind::NotImplemented;
    QVariant value;
    QString errorCode;
    QString errorMessage;
    QVariant errorDetails;

    static MethodResult success(QVariant value = {});
    static MethodResult error(QString code, QString message, QVariant details = {});
    static MethodResult notImplemented();
};

// Answers a call once; further answers are ignored.
using MethodResponder = std::function<void(const MethodResult &)>;
using MethodHandler = std::function<void(const MethodCall &, MethodResponder)>;

class Messenger {
public:
    Messenger();
    Messenger(const Messenger &) = delete;
    Messenger &operator=(const Messenger &) = delete;

    // A null handler removes the channel's.
    void setMethodHandler(const QString &channel, MethodHandler handler);
    bool hasHandler(const QString &channel) const { return m_handlers.contains(channel); }

    // A channel nobody answers replies not implemented, at once.
    void invokeMethod(const QString &channel, const MethodCall &call, MethodResponder reply);

    // The same messenger for the other side of the embedding; lives as long as this object.
    const CorvaneMessenger *table() const { return &m_table; }

private:
    QHash<QString, MethodHandler> m_handlers;
    CorvaneMessenger m_table;
};
