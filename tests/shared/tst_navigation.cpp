/*
 * Drives a real Navigator widget and checks what a push or pop does to its routes, pages and
 * awaiting coroutines. A new 800 by 600 navigator with one "home" route is set up before a test
 * runs, so the pop of a further route uncovers a known page. Transitions are watched by polling
 * the route's status and animation while events run, with measured times bounded from below. The
 * later tests cover state reached through free functions, such as the player screen depth and the
 * fullscreen flag, which outlives a navigator and therefore has to be put back.
 */
#include "shared/navigation.h"

#include "core/async.h"

#include "child_process.h"
#include "test_main.h"
#include "wait.h"

#include <QElapsedTimer>
#include <QVariantAnimation>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The text serves as label and as object name; the tests recognise a page by that name. The page
// starts as a child of the navigator, so findChild() on the navigator reaches it.
QWidget *labelledPage(const QString &text, Navigator *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(text);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(text));
    page->setAutoFillBackground(true);
    return page;
}

// The route is read through a raw pointer on each poll, so it must outlive the wait. That suits a
// route on its way to Shown, not one being popped, which is deleted when it has left.
bool waitForStatus(Route *route, Route::Status status)
{
    return testsupport::waitUntil([&] { return route->status() == status; }, std::chrono::seconds(3));
}

// Answers once the events queued before the call have been handled: a marker queued behind them ran.
bool handleQueuedEvents()
{
    // The flag is shared because the queued call may run after a timed-out wait has returned; a
    // reference to a local would dangle by then.
    auto ran = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(qApp, [ran] { *ran = true; }, Qt::QueuedConnection);
    return testsupport::waitUntil([ran] { return *ran; });
}

// The duration the route's transition runs for: the bound the code itself sets. How late a loaded
// machine lets it end is not, so the measured time is held only to this from below.
int transitionDuration(Route *route)
{
    // Without an animation the answer is -1, so a comparison with an expected duration fails
    // instead of dereferencing null.
    auto *animation = route->findChild<QVariantAnimation *>();
    return animation ? animation->duration() : -1;
}

// A push awaited while the run closes with its navigator still up: the awaiter ends there.
int closingChild(const QStringList &)
{
    Navigator navigator;
    spawn(navigator.push(fastRoute([](Navigator *n) { return labelledPage(QStringLiteral("home"), n); })));
    QString outcome = QStringLiteral("pending");
    // The pointers are passed as parameters, which are copied into the coroutine frame. Captures
    // would live in the temporary lambda, which is gone once this statement ends while the
    // coroutine is still suspended.
    spawn([](Navigator *navigator, QString *outcome) -> QCoro::Task<> {
        try {
            co_await navigator->push(fastRoute<int>([](Navigator *n) { return labelledPage("sheet", n); }));
            *outcome = QStringLiteral("popped");
        } catch (const ClosingException &) {
            *outcome = QStringLiteral("closed");
        }
    }(&navigator, &outcome));
    // The navigator is still alive here, so a "closed" outcome cannot come from its destruction.
    // The outcome is printed right afterwards without running events, so the awaiter has to be
    // resumed within this call; otherwise "pending" is printed.
    endPendingWaits();
    std::printf("%s\n", qPrintable(outcome));
    std::fflush(stdout);
    return 0;
}

// The comma expression registers the child during static initialisation and yields true. The name
// must match the one given to startChild() in closingEndsPushesOfALiveNavigator().
const bool kChildRegistered = (testsupport::registerChild("closing", closingChild), true);

} // namespace

// QTest runs the private slots in declaration order, with init() and cleanup() around each test
// and each data row. A slot ending in _data supplies the rows for the test of the same name.
class NavigationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void firstRouteAppearsAtOnce();
    void fastRouteTimings();
    void transitionFadesAndSlidesSnapshot();
    void popDuringEntranceReverses();
    void pushYieldsPopValue_data();
    void pushYieldsPopValue();
    void destroyedNavigatorCompletesPushes();
    void closingEndsPushesOfALiveNavigator();
    void coveredPagesKeepState();
    void lastRouteCannotBePopped();
    void popGuardRefusesUntilAllowed();
    void navigatorOfAndRootKey();
    void openNotificationsPushesPage();
    void playerScreenDepthStaysInRange_data();
    void playerScreenDepthStaysInRange();
    void notifiersSignalOnlyRealChanges();
    void fullscreenResetAfterFrame();

private:
    std::unique_ptr<Navigator> m_navigator;
};

void NavigationTest::init()
{
    m_navigator = std::make_unique<Navigator>();
    m_navigator->resize(800, 600);
    m_navigator->show();
    spawn(m_navigator->push(fastRoute([](Navigator *n) { return labelledPage(QStringLiteral("home"), n); })));
}

void NavigationTest::cleanup()
{
    // Destroys the navigator along with its child pages. The test that already reset it leaves a
    // null pointer, for which this does nothing.
    m_navigator.reset();
}

void NavigationTest::firstRouteAppearsAtOnce()
{
    // Nothing is awaited before these checks: the first route has to be Shown already, with its
    // page filling the navigator, whereas a second route starts as Entering.
    Route *home = m_navigator->topRoute();
    QVERIFY(home);
    QCOMPARE(home->status(), Route::Status::Shown);
    QVERIFY(home->page()->isVisible());
    QCOMPARE(home->page()->geometry(), m_navigator->rect());
}

void NavigationTest::fastRouteTimings()
{
    // The leading :: selects the free function; inside this class the plain name means the test
    // method.
    QCOMPARE(::fastRouteTimings().forward.count(), 145);
    QCOMPARE(::fastRouteTimings().reverse.count(), 105);

    QElapsedTimer clock;
    clock.start();
    spawn(m_navigator->push(fastRoute([](Navigator *n) { return labelledPage(QStringLiteral("second"), n); })));
    Route *second = m_navigator->topRoute();
    // Read before events run again, so the entrance must have begun within the push itself.
    QCOMPARE(second->status(), Route::Status::Entering);
    QCOMPARE(transitionDuration(second), 145);
    QVERIFY(waitForStatus(second, Route::Status::Shown));
    const qint64 in = clock.elapsed();
    // The bound is 5 ms below the 145 ms duration to allow for timer granularity. No upper bound
    // is set, since a busy machine may finish later.
    QVERIFY2(in >= 140, qPrintable(QString::number(in)));
    QCOMPARE(second->page()->geometry(), m_navigator->rect());
    QVERIFY(second->page()->isVisible());

    // The page is deleted once its route has left. The QPointer turns null then, which the wait
    // below uses as the sign that the exit is complete.
    QPointer<QWidget> page = second->page();
    clock.restart();
    QVERIFY(m_navigator->pop());
    QCOMPARE(second->status(), Route::Status::Leaving);
    QCOMPARE(transitionDuration(second), 105);
    QVERIFY(testsupport::waitUntil([&] { return m_navigator->topPage()->objectName() == "home" && !page; }));
    const qint64 out = clock.elapsed();
    QVERIFY2(out >= 100, qPrintable(QString::number(out)));
}

void NavigationTest::transitionFadesAndSlidesSnapshot()
{
    spawn(m_navigator->push(fastRoute([](Navigator *n) { return labelledPage(QStringLiteral("second"), n); })));
    Route *second = m_navigator->topRoute();
    // A picture of the laid-out page stands in for it; the live page waits out of sight.
    QCOMPARE(second->snapshot().size() / second->snapshot().devicePixelRatio(), m_navigator->size());
    // The home page must still be drawn here, because it shows through the picture while that
    // fades in.
    QVERIFY(!second->page()->geometry().intersects(m_navigator->rect()));
    QVERIFY(m_navigator->findChild<QWidget *>("home")->isVisible());

    // Starts below the range of opacity, so a first sample of 0 does not count as a fall.
    double lastOpacity = -1;
    // The poll also stops at the first bad sample. With an opacity of 0.4 the offset must be 0.6 *
    // 0.025 * 600 = 9 pixels; at opacity 0 it is 15.
    QVERIFY(testsupport::waitUntil([&] {
        const double opacity = second->opacity();
        // Opacity and slide follow the same eased value: 2.5 % of the height below, up to 0.
        if (std::abs(second->slideOffset() - (1 - opacity) * 0.025 * 600) > 1e-9)
            return true;
        if (opacity < lastOpacity)
            return true;
        lastOpacity = opacity;
        return second->status() == Route::Status::Shown;
    }));
    // Tells the two ways out of the poll apart: a bad sample ends it while the route is still
    // Entering, and this comparison then fails.
    QCOMPARE(second->status(), Route::Status::Shown);
    QCOMPARE(second->opacity(), 1.0);
    QCOMPARE(second->slideOffset(), 0.0);
    // Fully in: the page below is covered and no longer drawn.
    QVERIFY(!m_navigator->findChild<QWidget *>("home")->isVisible());
}

void NavigationTest::popDuringEntranceReverses()
{
    spawn(m_navigator->push(fastRoute([](Navigator *n) { return labelledPage(QStringLiteral("second"), n); })));
    Route *second = m_navigator->topRoute();
    // Halfway is far enough in for the reverse run to last a measurable time, at least 52.5 ms.
    QVERIFY(testsupport::waitUntil([&] { return second->animationValue() >= 0.5; }));
    const double raw = second->animationValue();
    const double before = second->curvedValue();
    // A precondition: had the poll come back after the entrance was over, the pop would be an
    // ordinary one and prove nothing about reversing.
    QVERIFY(raw < 1.0);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(m_navigator->pop());
    // It turns back from where it stands, on the curve it came in on, for the part it had run.
    QCOMPARE(second->curvedValue(), before);
    // The full reverse time is scaled by the raw progress, not the curved one. A pop at 0.6 gives
    // 105 * 0.6 = 63 ms.
    const double expected = 105 * raw;
    QCOMPARE(transitionDuration(second), int(std::lround(expected)));
    // The route is deleted when the reverse run ends, so the poll checks this pointer before it
    // reads through the raw one.
    QPointer<Route> alive = second;
    double last = before;
    bool monotonic = true;
    QVERIFY(testsupport::waitUntil([&] {
        if (!alive)
            return true;
        if (second->curvedValue() > last + 1e-12)
            monotonic = false;
        last = second->curvedValue();
        // The wait ends only when the route has gone. A rise in the value is noted in the flag
        // instead, so that the whole run is sampled.
        return false;
    }));
    QVERIFY(monotonic);
    const qint64 back = clock.elapsed();
    QVERIFY2(back >= expected - 10, qPrintable(QString::number(back)));
    QCOMPARE(m_navigator->topPage()->objectName(), QStringLiteral("home"));
}

void NavigationTest::pushYieldsPopValue_data()
{
    // The number picks a case of the switch in the test: 0 pops an int, 1 pops nothing, 2 pops a
    // string where an int is awaited, and 3 pops an int before the entrance has ended.
    QTest::addColumn<int>("how");
    QTest::addColumn<std::optional<int>>("expected");
    QTest::newRow("popped with a value") << 0 << std::optional(42);
    QTest::newRow("popped without a value") << 1 << std::optional<int>();
    QTest::newRow("popped with a value of another type") << 2 << std::optional<int>();
    QTest::newRow("popped during its entrance") << 3 << std::optional(7);
}

void NavigationTest::pushYieldsPopValue()
{
    QFETCH(int, how);
    QFETCH(std::optional<int>, expected);

    // A QCoro task starts running when it is called, so the sheet's route is already on top in the
    // next statement. The navigator is a parameter because the lambda object does not outlive this
    // statement.
    auto pushed = [](Navigator *navigator) -> QCoro::Task<std::optional<int>> {
        co_return co_await navigator->push(fastRoute<int>([](Navigator *n) { return labelledPage("sheet", n); }));
    }(m_navigator.get());
    Route *route = m_navigator->topRoute();
    // Case 3 skips the wait, so its pop meets the route while it is still entering.
    if (how != 3)
        QVERIFY(waitForStatus(route, Route::Status::Shown));
    switch (how) {
    case 0: m_navigator->pop(42); break;
    case 1: m_navigator->pop(); break;
    case 2: m_navigator->pop(QStringLiteral("text")); break;
    case 3: m_navigator->pop(7); break;
    }
    QCOMPARE(testsupport::waitTask(std::move(pushed), std::chrono::seconds(3)), expected);
}

void NavigationTest::destroyedNavigatorCompletesPushes()
{
    auto pushed = m_navigator->push(fastRoute<bool>([](Navigator *n) { return labelledPage("second", n); }));
    // The push is still unanswered when its navigator dies. Its task must then complete with an
    // empty optional; if it stayed suspended, waitTask() would run into its limit.
    m_navigator.reset();
    QCOMPARE(testsupport::waitTask(std::move(pushed), std::chrono::seconds(3)), std::optional<bool>());
}

void NavigationTest::closingEndsPushesOfALiveNavigator()
{
    // Ending the pending waits is done in a child process, apart from the one that runs the other
    // tests. Only the ClosingException branch of closingChild() prints "closed".
    QProcess child;
    testsupport::startChild(child, QStringLiteral("closing"));
    testsupport::expectLine(child, "closed");
    testsupport::expectCleanExit(child);
}

void NavigationTest::coveredPagesKeepState()
{
    QWidget *home = m_navigator->topPage();
    // A dynamic property stands for page state: it survives only if the widget itself is kept, not
    // rebuilt, while covered.
    home->setProperty("scroll", 340);
    spawn(m_navigator->push(fastRoute([](Navigator *n) { return labelledPage("second", n); })));
    QVERIFY(waitForStatus(m_navigator->topRoute(), Route::Status::Shown));
    QVERIFY(!home->isVisible());
    QVERIFY(m_navigator->pop());
    // Uncovered at once, the same widget with its state, under the page going out.
    QVERIFY(home->isVisible());
    QCOMPARE(home->property("scroll").toInt(), 340);
    QVERIFY(testsupport::waitUntil([&] { return m_navigator->topPage() == home; }));
}

void NavigationTest::lastRouteCannotBePopped()
{
    QVERIFY(!m_navigator->canPop());
    // With one route left a pop is refused and reported as false, and the page stays on show.
    QVERIFY(!m_navigator->pop());
    QCOMPARE(m_navigator->depth(), 1);
    QVERIFY(m_navigator->topPage()->isVisible());
}

void NavigationTest::popGuardRefusesUntilAllowed()
{
    bool allowed = false;
    int refused = 0;
    QPointer<QWidget> guarded;
    spawn(m_navigator->push(fastRoute([&](Navigator *n) {
        guarded = labelledPage(QStringLiteral("guarded"), n);
        // The guard takes a predicate and a callback for refusals. Both refer to locals of this
        // test, so the page is popped and its deletion awaited before they go out of scope.
        new RoutePopGuard(guarded, [&allowed] { return allowed; }, [&refused] { ++refused; });
        return guarded.data();
    })));
    QVERIFY(waitForStatus(m_navigator->topRoute(), Route::Status::Shown));
    QVERIFY(!m_navigator->pop());
    QCOMPARE(refused, 1);
    QCOMPARE(m_navigator->topPage(), guarded.data());
    QCOMPARE(m_navigator->topRoute()->status(), Route::Status::Shown);
    allowed = true;
    QVERIFY(m_navigator->pop());
    // The count is unchanged, so the callback does not run for a pop that is let through.
    QCOMPARE(refused, 1);
    QVERIFY(testsupport::waitUntil([&] { return !guarded; }));
    QCOMPARE(m_navigator->depth(), 1);
}

void NavigationTest::navigatorOfAndRootKey()
{
    QWidget *home = m_navigator->topPage();
    // The lookup starts from a label nested inside the page, accepts the navigator itself, and
    // gives null for a widget outside a navigator.
    QCOMPARE(Navigator::of(home->findChild<QLabel *>()), m_navigator.get());
    QCOMPARE(Navigator::of(m_navigator.get()), m_navigator.get());
    QWidget loose;
    QCOMPARE(Navigator::of(&loose), nullptr);

    // m_navigator was built without the key, so the key is empty here. It refers to a navigator
    // for as long as that object lives and is empty again after the inner scope.
    QVERIFY(!rootNavigatorKey().navigator());
    {
        Navigator root(nullptr, &rootNavigatorKey());
        QCOMPARE(rootNavigatorKey().navigator(), &root);
    }
    QVERIFY(!rootNavigatorKey().navigator());
}

void NavigationTest::openNotificationsPushesPage()
{
    openNotifications(m_navigator->topPage());
    QCOMPARE(m_navigator->depth(), 2);
    QCOMPARE(m_navigator->topPage()->objectName(), QStringLiteral("notifications-screen"));
    QVERIFY(waitForStatus(m_navigator->topRoute(), Route::Status::Shown));
}

void NavigationTest::playerScreenDepthStaysInRange_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<int>("expected");
    QTest::newRow("one page opened and closed") << 0 << QList<int>{1, -1} << 0;
    // The plain sum would be -1, but the depth must stop at 0, so a surplus close cannot eat into
    // a later open.
    QTest::newRow("a page disposed twice") << 0 << QList<int>{1, -1, -1} << 0;
    QTest::newRow("closing with none open") << 0 << QList<int>{-1} << 0;
    QTest::newRow("two pages, one closed") << 0 << QList<int>{1, 1, -1} << 1;
    QTest::newRow("capped at the top") << kMaxPlayerScreenDepth << QList<int>{1} << kMaxPlayerScreenDepth;
}

void NavigationTest::playerScreenDepthStaysInRange()
{
    QFETCH(int, start);
    QFETCH(QList<int>, deltas);
    QFETCH(int, expected);
    playerScreenDepth().setValue(start);
    int lowest = start;
    // Records the lowest value signalled, so a dip below zero is caught even if a later change
    // hides it. The lambda refers to a local, hence the disconnect before the test ends.
    auto connection = connect(&playerScreenDepth(), &IntNotifier::changed, this, [&](int v) { lowest = std::min(lowest, v); });
    for (int delta : deltas)
        schedulePlayerScreenDepthDelta(delta);
    // Applied after the next frame, not at once.
    QCOMPARE(playerScreenDepth().value(), start);
    QVERIFY(handleQueuedEvents());
    QCOMPARE(playerScreenDepth().value(), expected);
    QVERIFY(lowest >= 0);
    disconnect(connection);
    // The counter is shared by the whole process, so it is put back to 0 for whatever runs next.
    playerScreenDepth().setValue(0);
}

void NavigationTest::notifiersSignalOnlyRealChanges()
{
    QSignalSpy revisions(&lastPlaybackRevision(), &IntNotifier::changed);
    // The revision is shared too, so the test counts from whatever value it finds. Setting start +
    // 1 twice must signal once.
    const int start = lastPlaybackRevision().value();
    lastPlaybackRevision().setValue(start + 1);
    lastPlaybackRevision().setValue(start + 1);
    QCOMPARE(revisions.size(), 1);
    QSignalSpy fullscreen(&desktopPlayerFullscreen(), &BoolNotifier::changed);
    // Relies on the flag being false at this point. The test that raises it comes later in the
    // declaration order and waits for the reset.
    desktopPlayerFullscreen().setValue(false);
    QCOMPARE(fullscreen.size(), 0);
}

void NavigationTest::fullscreenResetAfterFrame()
{
    desktopPlayerFullscreen().setValue(true);
    scheduleDesktopPlayerFullscreenReset();
    // Still true straight after the request: the reset is deferred, and the wait that follows lets
    // it happen.
    QVERIFY(desktopPlayerFullscreen().value());
    QVERIFY(testsupport::waitUntil([] { return !desktopPlayerFullscreen().value(); }, std::chrono::milliseconds(500)));
}

// The moc output is included below this line because the Q_OBJECT class is defined in a source
// file, not in a header.
APP_TEST_MAIN(NavigationTest)
#include "tst_navigation.moc"
