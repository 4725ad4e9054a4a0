// Owning and awaiting a network reply: what letting go of a running reply does, when its head
// counts as in, and how one wait's deadline differs from the reply's own limits.
#include "data/reply_wait.h"
#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QNetworkAccessManager>
#include <QPointer>

using namespace std::chrono_literals;
using testsupport::waitTask;
using testsupport::waitUntil;

Q_DECLARE_METATYPE(netreply::Unfinished)

namespace {

QCoro::Task<bool> waitFor(netreply::Waiter &waiter, netreply::Stage stage, QDeadlineTimer deadline)
{
    co_return co_await waiter.until(stage, deadline);
}

} // namespace

class ReplyWaitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void guardLetsGoOfRunningReply_data()
    {
        QTest::addColumn<netreply::Unfinished>("unfinished");
        QTest::newRow("abandoned: runs on, then goes") << netreply::Unfinished::abandon;
        QTest::newRow("aborted at once") << netreply::Unfinished::abort;
    }
    void guardLetsGoOfRunningReply()
    {
        QFETCH(netreply::Unfinished, unfinished);
        TestServer server;
        server.on("GET", QStringLiteral("/slow"), TestResponse::hold());
        QNetworkAccessManager network;
        QPointer<QNetworkReply> reply = network.get(QNetworkRequest(server.url(QStringLiteral("/slow"))));
        bool answered = false;
        connect(reply, &QNetworkReply::finished, this, [&] { answered = reply->error() == QNetworkReply::NoError; });
        QVERIFY(server.waitForRequests(1));
        {
            netreply::Guard guard(reply, unfinished);
        }
        if (unfinished == netreply::Unfinished::abort) {
            QVERIFY(reply && reply->isFinished());
            QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
            QVERIFY(!answered);   // no one hears it end
        } else {
            QVERIFY(reply && !reply->isFinished());
            QVERIFY(server.answerHeld(TestResponse::ok("late")));
            QVERIFY(waitUntil([&] { return answered; }));
        }
        QVERIFY(waitUntil([&] { return reply.isNull(); }));
    }

    void headersOfRedirect_data()
    {
        QTest::addColumn<int>("policy");
        QTest::addColumn<int>("status");
        QTest::newRow("followed: a hop") << int(QNetworkRequest::NoLessSafeRedirectPolicy) << 200;
        QTest::newRow("left to the caller: the answer") << int(QNetworkRequest::ManualRedirectPolicy) << 302;
    }
    void headersOfRedirect()
    {
        QFETCH(int, policy);
        QFETCH(int, status);
        TestServer server;
        server.on("GET", QStringLiteral("/hop"), TestResponse::redirect(302, QByteArray("/end")));
        // The final body never ends, so only its head can end the wait.
        TestResponse endless = TestResponse::ok(QByteArray(4096, 'x'));
        endless.stallAfter = 0;
        server.on("GET", QStringLiteral("/end"), endless);
        QNetworkAccessManager network;
        QNetworkRequest request(server.url(QStringLiteral("/hop")));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, policy);
        netreply::Guard reply(network.get(request), netreply::Unfinished::abort);
        netreply::Waiter waiter(reply.get(), {});
        QVERIFY(waitTask(waitFor(waiter, netreply::Stage::headers, QDeadlineTimer(QDeadlineTimer::Forever))));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        server.closeAllConnections();
    }

    void deadlineEndsOneWaitAndIdleLimitAll()
    {
        TestServer server;
        server.on("GET", QStringLiteral("/slow"), TestResponse::hold());
        QNetworkAccessManager network;
        netreply::Guard reply(network.get(QNetworkRequest(server.url(QStringLiteral("/slow")))),
                              netreply::Unfinished::abort);
        netreply::Waiter waiter(reply.get(), {std::nullopt, 500ms});
        QVERIFY(server.waitForRequests(1));

        QVERIFY(!waitTask(waitFor(waiter, netreply::Stage::headers, QDeadlineTimer(10ms))));
        QCOMPARE(waiter.passed(), netreply::Passed::none);
        QVERIFY(!reply->isFinished());

        // With the reply silent, the idle limit ends this wait and every later one.
        QVERIFY(!waitTask(waitFor(waiter, netreply::Stage::headers, QDeadlineTimer(QDeadlineTimer::Forever))));
        QCOMPARE(waiter.passed(), netreply::Passed::idle);
        QVERIFY(waiter.until(netreply::Stage::finished).await_ready());
        server.closeAllConnections();
    }
};

APP_TEST_MAIN(ReplyWaitTest)
#include "tst_reply_wait.moc"
