#pragma once
// The native share sheet, reached as the method "shareText" of the channel "co.corvane/share" with
// a title and a text. No host of this client answers it today, so callers fall back to the
// clipboard; the channel still records every call so that the fallback can be told apart in tests.
#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

namespace ShareChannel {

QString name();   // "co.corvane/share"

struct Call {
    QString method;
    QString title;
    QString text;
};

// True once a native handler has taken the text; false when none is registered. A handler's own
// failure is passed on.
QCoro::Task<bool> shareText(QString title, QString text);

// Tests (and a host that gains a share sheet) put a handler in place; null removes it.
using Handler = std::function<QCoro::Task<>(const QString &title, const QString &text)>;
void setHandler(Handler handler);

QList<Call> recordedCalls();
void clearRecordedCalls();

} // namespace ShareChannel
