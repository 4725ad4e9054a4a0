// The share channel over the host's messenger: what it asks and how each answer ends the call.
#include "platform/share_channel.h"
#include "test_main.h"
#include "wait.h"

#include <QTest>

using testsupport::waitTask;

namespace {
// Answers every call as told, at once or on a later turn of the event loop, and keeps what it was asked.
class ScriptedMessenger final : public MethodMessenger {
public:
    void invokeMethod(const QString &channel, const QString &method, const QVariant &arguments,
                      std::function<void(const MethodReply &)> done) override
    {
        // Recorded before the answer is given, so the call is on the list even when done runs at
        // once.
        calls << QStringList{channel, method};
        lastArguments = arguments;
        // The timer gets its own copies of the callback and the reply. It does not touch this
        // object again, so the answer still works if the messenger has gone by then.
        if (later)
            QTimer::singleShot(0, [done, reply = reply] { done(reply); });
        else
            done(reply);
    }

    // Set this and later before the call; the same reply answers every call.
    MethodReply reply;
    bool later = false;
    QList<QStringList> calls;
    QVariant lastArguments;
};
} // namespace

// Needed for the column of kinds and its QFETCH, and has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(MethodReply::Kind)

class ShareChannelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        // Tests install the address of a local messenger, which no longer exists once the test
        // function returns. Dropping it here also covers a test that stopped at a failed check.
        ShareChannel::setMessenger(nullptr);
        ShareChannel::clearRecordedCalls();
    }

    void withoutMessengerNobodyTakesTheText()
    {
        QCOMPARE(waitTask(ShareChannel::shareText(QStringLiteral("t"), QStringLiteral("x"))), false);
        // The call is recorded even though there was no messenger to pass it to.
        QCOMPARE(ShareChannel::recordedCalls().size(), 1);
    }

    // Each kind comes both at once and on a later turn, because shareText has to work whether done
    // runs inside invokeMethod or after it.
    void theAnswerDecides_data()
    {
        QTest::addColumn<MethodReply::Kind>("kind");
        QTest::addColumn<bool>("later");
        QTest::addColumn<bool>("shared");
        QTest::newRow("not implemented: the caller copies instead") << MethodReply::Kind::notImplemented << false << false;
        QTest::newRow("not implemented, answered later") << MethodReply::Kind::notImplemented << true << false;
        QTest::newRow("success") << MethodReply::Kind::success << false << true;
        QTest::newRow("success, answered later") << MethodReply::Kind::success << true << true;
    }

    void theAnswerDecides()
    {
        QFETCH(MethodReply::Kind, kind);
        QFETCH(bool, later);
        QFETCH(bool, shared);
        ScriptedMessenger messenger;
        messenger.reply.kind = kind;
        messenger.later = later;
        ShareChannel::setMessenger(&messenger);
        QCOMPARE(waitTask(ShareChannel::shareText(QStringLiteral("عنوان"), QStringLiteral("https://a.test/f"))), shared);
        // Comparing the whole list also shows that there was exactly one call.
        QCOMPARE(messenger.calls, (QList<QStringList>{{"co.corvane/share", "shareText"}}));
        QCOMPARE(messenger.lastArguments,
                 QVariant(QVariantMap{{"title", QStringLiteral("عنوان")}, {"text", QStringLiteral("https://a.test/f")}}));
    }

    void anErrorIsPassedOn()
    {
        ScriptedMessenger messenger;
        messenger.reply.kind = MethodReply::Kind::error;
        messenger.reply.errorCode = QStringLiteral("unavailable");
        messenger.reply.errorMessage = QStringLiteral("no share sheet");
        ShareChannel::setMessenger(&messenger);
        try {
            waitTask(ShareChannel::shareText(QStringLiteral("t"), QStringLiteral("x")));
            QFAIL("the error was swallowed");
        } catch (const std::runtime_error &error) {
            // The text joins the reply's code and message with a colon and a blank.
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("unavailable: no share sheet"));
        }
    }
};

APP_TEST_MAIN(ShareChannelTest)
#include "tst_share_channel.moc"
