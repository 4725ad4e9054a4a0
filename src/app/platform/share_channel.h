#pragma once
// The native share sheet, reached as the method "shareText" of the channel "co.corvane/share" with
// a title and a text, through the host's messenger. No host of this client answers it today, so the
// call comes back not implemented and callers fall back to the clipboard; the channel still records
// every call so that the fallback can be told apart in tests.
#include "platform/method_channel.h"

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

// True once a native handler has taken the text; false when none answers. A handler's own failure
// is passed on.
QCoro::Task<bool> shareText(QString title, QString text);

// The host's messenger, handed over by the entry point; null leaves the channel unanswered.
void setMessenger(MethodMessenger *messenger);

// Tests put an in-process handler in place of the host's; null removes it.
using Handler = std::function<QCoro::Task<>(const QString &title, const QString &text)>;
void setHandler(Handler handler);

QList<Call> recordedCalls();
void clearRecordedCalls();

} // namespace ShareChannel
