// Owning and awaiting a network reply: what letting go of a running reply does, when its head
// counts as in, and how one wait's deadline differs from the reply's own limits.
#include "data/reply_wait.h"
#include "child_process.h"
#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QNetworkAccessManager>
#include <QPointer>

using namespace std::chrono_literals;
using testsupport::waitTask;
using testsupport::waitUntil;

// Needed for the enum to serve as a test column, and placed at global scope because it specializes
// a Qt template.
Q_DECLARE_METATYPE(netreply::Unfinished)

namespace {

// Wraps the awaitable from until() in a task that waitTask can run. The waiter is taken by
// reference and must outlive the task; the callers below wait for it in the same expression.
QCoro::Task<bool> waitFor(netreply::Waiter &waiter, netreply::Stage stage, QDeadlineTimer deadline)
{
    co_return co_await waiter.until(stage, deadline);
}

// The caller's outcome string is written when the wait ends, so it must outlive this coroutine.
QCoro::Task<> awaitEnd(QNetworkReply *reply, QString *outcome)
{
    // Left to run on unheard, as the service client leaves its replies.
    netreply::Guard guard(reply, netreply::Unfinished::abandon);
    // Declared after the guard, so it is destroyed first and never outlasts the guard's hold on
    // the reply. The empty limits leave the wait without one of its own.
    netreply::Waiter waiter(reply, {});
    try {
        const bool finished = co_await waiter.until(netreply::Stage::finished);
        *outcome = finished ? QStringLiteral("finished") : QStringLiteral("not finished");
    } catch (const ClosingException &) {
        *outcome = QStringLiteral("closed");
    }
}

// A request still in flight when the run closes: its wait ends, and the reply is cut off and deleted.
int closingChild(const QStringList &)
{
    TestServer server;
    server.on("GET", QStringLiteral("/slow"), TestResponse::hold());
    QNetworkAccessManager network;
    // A QPointer turns null when its object is deleted, which is how the last line can tell "kept"
    // from "deleted".
    QPointer<QNetworkReply> reply = network.get(QNetworkRequest(server.url(QStringLiteral("/slow"))));
    QString outcome = QStringLiteral("pending");
    // Runs up to its first wait and then stays suspended while this function goes on.
    spawn(awaitEnd(reply, &outcome));
    // Closing must meet a request already under way. If it never arrives, no line is printed and
    // the exit code is 2.
    if (!server.waitForRequests(1))
        return 2;
    // The outcome is printed straight afterwards with no event loop in between, so both the end of
    // the wait and the deletion have to happen inside this call.
    endPendingWaits();
    std::printf("%s, reply %s\n", qPrintable(outcome), reply ? "kept" : "deleted");
    // Output to a pipe is buffered, and the parent is waiting for this line.
    std::fflush(stdout);
    return 0;
}

// The comma expression registers the child and yields true, so the name is known before main looks
// for it.
const bool kChildRegistered = (testsupport::registerChild("closing", closingChild), true);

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
        // Set only by an end without error, so a cancelled reply leaves it false.
        connect(reply, &QNetworkReply::finished, this, [&] { answered = reply->error() == QNetworkReply::NoError; });
        QVERIFY(server.waitForRequests(1));
        {
            // The guard's destructor is what is being tested, hence the scope of its own.
            netreply::Guard guard(reply, unfinished);
        }
        if (unfinished == netreply::Unfinished::abort) {
            // The abort takes effect inside the scope, yet the object is still there: its deletion
            // waits for the event loop, which the last check runs.
            QVERIFY(reply && reply->isFinished());
            QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
            QVERIFY(!answered);   // no one hears it end
        } else {
            // Letting go must not disturb the reply: it is still running, and the late answer
            // reaches it as a normal end.
            QVERIFY(reply && !reply->isFinished());
            QVERIFY(server.answerHeld(TestResponse::ok("late")));
            QVERIFY(waitUntil([&] { return answered; }));
        }
        QVERIFY(waitUntil([&] { return reply.isNull(); }));
    }

    void closingEndsTheWaitAndCutsTheReplyOff()
    {
        // Closing is tried in a separate process, so the waits of this one are left alone. The
        // expected line joins the child's outcome, "closed", with the state of its reply.
        QProcess child;
        testsupport::startChild(child, QStringLiteral("closing"));
        testsupport::expectLine(child, "closed, reply deleted");
        testsupport::expectCleanExit(child);
    }

    void headersOfRedirect_data()
    {
        QTest::addColumn<int>("policy");
        QTest::addColumn<int>("status");
        // When the redirect is followed, the 302 is only a hop and the wait goes on to the 200 of
        // /end. Under the manual policy the 302 is itself the final head and ends the wait.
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
        // The head goes out, but no byte of the body follows.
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
        // No overall limit, and 500 ms of silence allowed.
        netreply::Waiter waiter(reply.get(), {std::nullopt, 500ms});
        QVERIFY(server.waitForRequests(1));

        // 10 ms is well short of the idle limit, so only this call's deadline can end the wait. It
        // leaves no mark on the waiter, and the reply runs on.
        QVERIFY(!waitTask(waitFor(waiter, netreply::Stage::headers, QDeadlineTimer(10ms))));
        QCOMPARE(waiter.passed(), netreply::Passed::none);
        QVERIFY(!reply->isFinished());

        // With the reply silent, the idle limit ends this wait and every later one.
        QVERIFY(!waitTask(waitFor(waiter, netreply::Stage::headers, QDeadlineTimer(QDeadlineTimer::Forever))));
        QCOMPARE(waiter.passed(), netreply::Passed::idle);
        // Ready without suspending: once a limit has passed, a later wait does not need the event
        // loop.
        QVERIFY(waiter.until(netreply::Stage::finished).await_ready());
        server.closeAllConnections();
    }

    // A batched reader wakes once the batch is buffered (never more than the reply's buffer
    // holds), or, on a stream that has stopped short of it, once the delay has passed.
    void dataBatch_data()
    {
        QTest::addColumn<qint64>("stallAfter");
        QTest::addColumn<qint64>("readBuffer");
        QTest::addColumn<qint64>("atLeast");
        QTest::addColumn<qint64>("below");
        // 1000 bytes never fill the 64 KiB batch, so the delay must wake the reader. At least 1000
        // and below 1001 means exactly the bytes sent.
        QTest::newRow("the stream stops short") << qint64(1000) << qint64(0) << qint64(1000) << qint64(1001);
        // A stallAfter of -1 lets the body run to its end, a readBuffer of 0 is Qt's value for no
        // limit, and a below of -1 skips the upper check.
        QTest::newRow("a whole batch") << qint64(-1) << qint64(0) << qint64(64 * 1024) << qint64(-1);
        // The test asks for 1 MiB here, but the buffer can hold only 16384 bytes. Waiting for the
        // full batch would never succeed, so the reader must wake at 16384.
        QTest::newRow("batch capped by the buffer") << qint64(-1) << qint64(16 * 1024) << qint64(16 * 1024) << qint64(-1);
    }

    void dataBatch()
    {
        QFETCH(qint64, stallAfter);
        QFETCH(qint64, readBuffer);
        QFETCH(qint64, atLeast);
        QFETCH(qint64, below);
        TestServer server;
        // 512 KiB is eight times the 64 KiB batch, so a batch can be reached well before the body
        // ends.
        TestResponse response = TestResponse::ok(QByteArray(512 * 1024, 'x'), "application/octet-stream");
        response.stallAfter = stallAfter;
        server.on("GET", QStringLiteral("/body"), response);
        QNetworkAccessManager network;
        netreply::Guard reply(network.get(QNetworkRequest(server.url(QStringLiteral("/body")))),
                              netreply::Unfinished::abort);
        if (readBuffer > 0)
            reply->setReadBufferSize(readBuffer);
        netreply::Waiter waiter(reply.get(), {std::nullopt, 10s});
        // Asked for more than the buffer holds, the batch is the buffer.
        waiter.setDataBatch(readBuffer > 0 ? 1024 * 1024 : 64 * 1024, 30ms);
        // The head is awaited first, so the second wait is about body bytes alone.
        QVERIFY(waitTask(waitFor(waiter, netreply::Stage::headers, QDeadlineTimer(QDeadlineTimer::Forever))));
        QVERIFY(waitTask(waitFor(waiter, netreply::Stage::data, QDeadlineTimer(QDeadlineTimer::Forever))));
        const qint64 available = reply->bytesAvailable();
        // A finished reply is accepted with fewer bytes, as no more can come.
        QVERIFY2(available >= atLeast || reply->isFinished(), qPrintable(QString::number(available)));
        if (below > 0)
            QVERIFY2(available < below, qPrintable(QString::number(available)));
        // The wake came from the batch or its delay, not from the 10 s idle limit.
        QCOMPARE(waiter.passed(), netreply::Passed::none);
        server.closeAllConnections();
    }
};

// The moc output is included below because a Q_OBJECT class defined in a .cpp file needs its
// generated code in the same unit.
APP_TEST_MAIN(ReplyWaitTest)
#include "tst_reply_wait.moc"
