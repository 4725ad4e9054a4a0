// The engine's messenger, from the host's side and through the table the application library gets.
#include "messenger.h"
#include "test_main.h"

#include <QTest>

namespace {
// Exercises a Messenger in both directions without an engine. Host handlers are called through the
// C table, with record() copying the reply into an Answer; the application's handler is installed
// through the same table and called with Messenger::invokeMethod. Each test builds its own
// Messenger, so no handler carries over to the next. The checks read the outcome as soon as the
// call returns, so they hold only while replies come synchronously.
struct Answer {
    int status = -1;
    QVariant value;
    QByteArray code;
    QByteArray message;
    int replies = 0;
};

void record(void *context, const CorvaneMethodResult *result)
{
    auto *answer = static_cast<Answer *>(context);
    ++answer->replies;
    answer->status = result->status;
    // The value crosses the table as an untyped pointer and has to point at a QVariant. It is
    // copied here, so the Answer does not depend on that pointer after the callback; a null one
    // leaves the value invalid.
    if (result->value)
        answer->value = *static_cast<const QVariant *>(result->value);
    answer->code = result->errorCode ? QByteArray(result->errorCode) : QByteArray();
    answer->message = result->errorMessage ? QByteArray(result->errorMessage) : QByteArray();
}

Answer callThroughTable(const Messenger &messenger, const char *channel, const char *method, const QVariant &arguments)
{
    Answer answer;
    const CorvaneMessenger *table = messenger.table();
    // Both the arguments and the Answer are passed as addresses of locals, which works because the
    // reply comes before this call returns. A handler that answered later would write into an
    // Answer that is gone.
    table->invokeMethod(table->context, channel, method, &arguments, &record, &answer);
    return answer;
}

// A handler on the application's side that echoes the arguments, fails "fail" and declines the rest.
void applicationHandler(void *, const char *method, const void *arguments, CorvaneMethodReply reply, void *replyContext)
{
    CorvaneMethodResult result{};
    if (qstrcmp(method, "echo") == 0) {
        result.status = CORVANE_METHOD_SUCCESS;
        // The arguments go back by pointer, uncopied, which is enough because the reply below runs
        // while they are still alive.
        result.value = arguments;
    } else if (qstrcmp(method, "fail") == 0) {
        result.status = CORVANE_METHOD_ERROR;
        result.errorCode = "bad";
        result.errorMessage = "it failed";
    } else {
        result.status = CORVANE_METHOD_NOT_IMPLEMENTED;
    }
    // The result lives in this stack frame, so the receiver must copy what it wants before reply()
    // returns.
    reply(replyContext, &result);
}
} // namespace

class MessengerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aChannelWithoutHandlerIsNotImplemented()
    {
        Messenger messenger;
        const Answer answer = callThroughTable(messenger, "co.corvane/windows_notifications", "showNotification",
                                               QVariantMap{{"body", "x"}});
        QCOMPARE(answer.status, CORVANE_METHOD_NOT_IMPLEMENTED);
        // A missing handler still produces an answer, and exactly one, so the caller is not left
        // waiting.
        QCOMPARE(answer.replies, 1);
    }

    void handlersAnswerValuesErrorsAndNotImplemented()
    {
        Messenger messenger;
        messenger.setMethodHandler(QStringLiteral("co.corvane/test"), [](const MethodCall &call, MethodResponder reply) {
            if (call.method == QLatin1String("echo"))
                reply(MethodResult::success(call.arguments));
            else if (call.method == QLatin1String("fail"))
                reply(MethodResult::error(QStringLiteral("bad"), QStringLiteral("it failed")));
            else
                reply(MethodResult::notImplemented());
            // Each branch has answered by now, so this reply must be dropped. If it got through,
            // "fail" would end as a success and the count of replies would be 2.
            reply(MethodResult::success(QStringLiteral("a second answer")));
        });
        // A list inside a map, with a number, a bool, non-Latin text and an invalid QVariant,
        // shows that nested values come through unchanged.
        const QVariant nested = QVariantMap{{"list", QVariantList{1, true, QString("سلام"), QVariant()}}};
        Answer answer = callThroughTable(messenger, "co.corvane/test", "echo", nested);
        QCOMPARE(answer.status, CORVANE_METHOD_SUCCESS);
        QCOMPARE(answer.value, nested);
        QCOMPARE(answer.replies, 1);
        answer = callThroughTable(messenger, "co.corvane/test", "fail", {});
        QCOMPARE(answer.status, CORVANE_METHOD_ERROR);
        QCOMPARE(answer.code, QByteArray("bad"));
        QCOMPARE(answer.message, QByteArray("it failed"));
        QCOMPARE(callThroughTable(messenger, "co.corvane/test", "other", {}).status, CORVANE_METHOD_NOT_IMPLEMENTED);
        // Handlers are looked up by channel: "echo" is known, but not on this one.
        QCOMPARE(callThroughTable(messenger, "co.corvane/other", "echo", {}).status, CORVANE_METHOD_NOT_IMPLEMENTED);

        // An empty handler takes the registration away, and the channel answers as if it had never
        // had one.
        messenger.setMethodHandler(QStringLiteral("co.corvane/test"), {});
        QCOMPARE(callThroughTable(messenger, "co.corvane/test", "echo", nested).status, CORVANE_METHOD_NOT_IMPLEMENTED);
    }

    void aHandlerSetThroughTheTableAnswersTheHost()
    {
        Messenger messenger;
        const CorvaneMessenger *table = messenger.table();
        table->setMethodHandler(table->context, "co.corvane/app", &applicationHandler, nullptr);
        QList<MethodResult> results;
        const auto collect = [&results](const MethodResult &result) { results << result; };
        messenger.invokeMethod(QStringLiteral("co.corvane/app"), {QStringLiteral("echo"), 42}, collect);
        messenger.invokeMethod(QStringLiteral("co.corvane/app"), {QStringLiteral("fail"), {}}, collect);
        messenger.invokeMethod(QStringLiteral("co.corvane/app"), {QStringLiteral("other"), {}}, collect);
        // The size comes first, because a failed QCOMPARE leaves the test before the indexing
        // below can run past the end.
        QCOMPARE(results.size(), 3);
        QCOMPARE(results[0].kind, MethodResult::Kind::Success);
        QCOMPARE(results[0].value, QVariant(42));
        QCOMPARE(results[1].kind, MethodResult::Kind::Error);
        QCOMPARE(results[1].errorCode, QStringLiteral("bad"));
        QCOMPARE(results[1].errorMessage, QStringLiteral("it failed"));
        QCOMPARE(results[2].kind, MethodResult::Kind::NotImplemented);

        // A null function pointer removes the handler, as the empty one does on the host's side.
        table->setMethodHandler(table->context, "co.corvane/app", nullptr, nullptr);
        QVERIFY(!messenger.hasHandler(QStringLiteral("co.corvane/app")));
    }
};

APP_TEST_MAIN(MessengerTest)
#include "tst_messenger.moc"
