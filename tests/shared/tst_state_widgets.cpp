/*
 * Checks the loading, empty and error states and the two panels that switch between them as
 * futures are answered. A test holds each answer back in a gate, opens the gates in the order it
 * wants to examine, runs the event loop until the answer has arrived, and then asks which child of
 * the panel is not hidden. For the panel with a cached and a live future this pins down which
 * value wins, when a failure is shown and how many views get built. Answers arrive through the
 * event loop, so a check made right after opening a gate would still see the old state.
 */
#include "shared/state_widgets.h"

#include "data/api_exception.h"
#include "shared/controls.h"

#include "test_main.h"
#include "wait.h"

using testsupport::waitUntil;

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <memory>
#include <optional>

// Lets the optional travel through a test data column and QFETCH; it has to stand before the first
// use of the type there.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A future that completes when the test says so.
template<typename T>
class Gate {
public:
    // The coroutine is started here and the future wraps it, so the future can be handed out and
    // copied before an answer exists.
    Gate() : m_state(std::make_shared<State>()), m_future(wait(m_state)) {}
    SharedFuture<T> future() const { return m_future; }
    // Only stores the value and raises the flag; the future is done when the coroutine next wakes,
    // not when this returns. A gate is meant to be opened once, by this or by fail.
    void complete(T value)
    {
        m_state->value = std::move(value);
        open();
    }
    // The error must not be null, because wait tells a failure from a success by it and would
    // otherwise read a value that was not set.
    void fail(std::exception_ptr error)
    {
        m_state->error = error;
        open();
    }

private:
    // Shared by the gate and its coroutine, so the coroutine can still read it if the gate goes
    // away first.
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool open = false;
    };
    void open()
    {
        m_state->open = true;
    }
    // Static, with the state passed by value, so the coroutine frame owns a share of the state and
    // does not depend on the gate's address or lifetime.
    static QCoro::Task<T> wait(std::shared_ptr<State> state)
    {
        // Each wait of 2 milliseconds gives control back to the event loop, so the test goes on
        // while the gate is closed.
        while (!state->open)
            co_await delay(std::chrono::milliseconds(2));
        if (state->error)
            std::rethrow_exception(state->error);
        co_return *state->value;
    }
    // Declared before the future because members are initialised in this order and the future's
    // initialiser reads it.
    std::shared_ptr<State> m_state;
    SharedFuture<T> m_future;
};

// Answers once every party that awaited `future` before the call has had its answer: a future
// resumes its awaiters from queued events in the order they came, and this marker comes after them.
template<typename T>
bool answeredAll(const SharedFuture<T> &future)
{
    // Held by shared pointer because the marker may still run after a timed-out wait has left this
    // function.
    auto ran = std::make_shared<bool>(false);
    // The callback does not set the flag itself: it queues the marker, which puts it behind the
    // events that resume the earlier awaiters.
    future.onDone([ran] { QMetaObject::invokeMethod(qApp, [ran] { *ran = true; }, Qt::QueuedConnection); });
    return waitUntil([ran] { return *ran; });
}

// The object name is what shownText searches for. The parent argument is not used here.
QWidget *textView(QWidget *, const QString &value)
{
    auto *label = new QLabel(value);
    label->setObjectName(QStringLiteral("content"));
    return label;
}

// Text of the first content label that is not hidden, or an empty string when there is none.
QString shownText(QWidget *panel)
{
    for (auto *label : panel->findChildren<QLabel *>(QStringLiteral("content"))) {
        // The panels in these tests are not put on screen, so isVisible would be false for all
        // their children. isHidden looks at the widget's own state.
        if (!label->isHidden())
            return label->text();
    }
    return {};
}

// Knows the default page loading view only; a panel given its own loading view counts as not
// loading here.
bool showsLoading(QWidget *panel)
{
    auto *loading = panel->findChild<PageLoadingState *>();
    return loading && !loading->isHidden();
}

// Returns null when no error is showing, so it also serves as a condition in waits.
ErrorState *shownError(QWidget *panel)
{
    for (auto *error : panel->findChildren<ErrorState *>()) {
        if (!error->isHidden())
            return error;
    }
    return nullptr;
}

// The status is fixed at 500; the tests that use this look at the message alone.
std::exception_ptr apiFailure(const QString &message)
{
    return std::make_exception_ptr(ApiException(500, message));
}

using TextPanel = CachedFuturePanel<QString>;

} // namespace

class StateWidgetsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void errorMessages_data();
    void errorMessages();
    void errorRetryButton();
    void emptyStateAction_data();
    void emptyStateAction();
    void shortTextsStayOnOneLine_data();
    void shortTextsStayOnOneLine();
    void wrappedMessagesShowEveryLine_data();
    void wrappedMessagesShowEveryLine();
    void inlineLoadingByWidth_data();
    void inlineLoadingByWidth();

    void futurePanelFollowsFuture();
    void futurePanelShowsFailure();

    void cachedThenLive();
    void staleValueHidesLiveFailure();
    void failureWithoutValueShowsError();
    void loadingUntilLiveAnswers();
    void newFuturesAfterFailureLoadAgain();
    void newerLoadWins();
    void sameFuturesStartNoLoad();
    void ownLoadingView();
    void oneValueBuildsOneView_data();
    void oneValueBuildsOneView();
    void updaterKeepsTheView_data();
    void updaterKeepsTheView();
    void failingCachedFutureGoesToLastResort();
};

void StateWidgetsTest::initTestCase()
{
    // Set before the widgets are built, so they are laid out as they are for right-to-left text.
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

void StateWidgetsTest::errorMessages_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a service failure shows its message") << 0 << QStringLiteral("سرویس در دسترس نیست");
    QTest::newRow("any other failure shows the generic text")
        << 1 << QStringLiteral("خطای غیرمنتظره‌ای رخ داد. لطفاً دوباره تلاش کنید.");
    QTest::newRow("no failure object at all") << 2 << QStringLiteral("خطای غیرمنتظره‌ای رخ داد. لطفاً دوباره تلاش کنید.");
}

void StateWidgetsTest::errorMessages()
{
    QFETCH(int, kind);
    QFETCH(QString, expected);
    // Stays null for kind 2, which is the row without a failure object.
    std::exception_ptr error;
    if (kind == 0)
        error = std::make_exception_ptr(ApiException(503, QStringLiteral("سرویس در دسترس نیست"), Json{{"a", 1}}));
    else if (kind == 1)
        error = std::make_exception_ptr(std::runtime_error("socket"));
    ErrorState state(error);
    QCOMPARE(state.findChild<QLabel *>("error-title")->text(), QStringLiteral("خطا در دریافت اطلاعات"));
    auto *message = state.findChild<QLabel *>("error-message");
    // For the runtime_error row this also proves that its internal text, "socket", does not reach
    // the screen.
    QCOMPARE(message->text(), expected);
    // Plain text is asked for because a label left to detect the format could read a service's
    // message as markup.
    QCOMPARE(message->textFormat(), Qt::PlainText);
    // The status and the payload stay off the screen.
    for (auto *label : state.findChildren<QLabel *>())
        QVERIFY(!label->text().contains("503"));
    // No retry handler was passed, so no button may be offered.
    QVERIFY(!state.findChild<QAbstractButton *>("error-retry"));
}

void StateWidgetsTest::errorRetryButton()
{
    int retries = 0;
    ErrorState state(apiFailure("x"), [&] { ++retries; });
    // Showing the state runs its layout, which gives the button its size and place before the
    // click.
    state.show();
    auto *retry = state.findChild<QAbstractButton *>("error-retry");
    QVERIFY(retry);
    QCOMPARE(retry->text(), QStringLiteral("تلاش دوباره"));
    QTest::mouseClick(retry, Qt::LeftButton);
    QCOMPARE(retries, 1);
}

void StateWidgetsTest::emptyStateAction_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("withAction");
    QTest::addColumn<bool>("button");
    QTest::newRow("label and action") << QStringLiteral("ورود") << true << true;
    QTest::newRow("label without action") << QStringLiteral("ورود") << false << false;
    // A button needs both parts: without a label there is nothing to write on it, and without an
    // action nothing to run.
    QTest::newRow("action without label") << QString() << true << false;
}

void StateWidgetsTest::emptyStateAction()
{
    QFETCH(QString, label);
    QFETCH(bool, withAction);
    QFETCH(bool, button);
    int actions = 0;
    // The nullptr becomes an empty std::function, which is how a missing action is passed.
    EmptyState state(QStringLiteral("موردی نیست"), label, withAction ? std::function<void()>([&] { ++actions; }) : nullptr);
    state.show();
    QCOMPARE(state.findChild<QLabel *>("empty-message")->text(), QStringLiteral("موردی نیست"));
    auto *action = state.findChild<QAbstractButton *>("empty-action");
    QCOMPARE(bool(action), button);
    if (action) {
        QCOMPARE(action->text(), label);
        QTest::mouseClick(action, Qt::LeftButton);
        QCOMPARE(actions, 1);
    }
}

void StateWidgetsTest::shortTextsStayOnOneLine_data()
{
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("label");
    // QtTest converts a plain literal to QString, so it fits the column's type.
    QTest::newRow("the error panel's bold title") << true << "error-title";
    QTest::newRow("a short service message") << true << "error-message";
    QTest::newRow("a short empty message") << false << "empty-message";
}

// The panel is as small as its content, and its content is as wide as a one-line text needs.
void StateWidgetsTest::shortTextsStayOnOneLine()
{
    QFETCH(bool, error);
    QFETCH(QString, label);
    std::unique_ptr<QWidget> state;
    if (error)
        state = std::make_unique<ErrorState>(apiFailure(QStringLiteral("Server Error")));
    else
        state = std::make_unique<EmptyState>(QStringLiteral("موردی برای نمایش وجود ندارد."));
    state->resize(1280, 720);
    state->show();
    QVERIFY(QTest::qWaitForWindowExposed(state.get()));
    auto *text = state->findChild<QLabel *>(label);
    QVERIFY(text);
    const QFontMetrics metrics(text->font());
    // A label at least as wide as the text's advance has no need to break the line.
    QVERIFY2(text->width() >= metrics.horizontalAdvance(text->text()),
             qPrintable(QStringLiteral("%1 < %2").arg(text->width()).arg(metrics.horizontalAdvance(text->text()))));
    QVERIFY(text->height() < metrics.height() * 1.5);
}

void StateWidgetsTest::wrappedMessagesShowEveryLine_data()
{
    QTest::addColumn<bool>("error");
    QTest::addColumn<int>("width");
    QTest::newRow("empty state, narrow") << false << 300;
    QTest::newRow("empty state, wide") << false << 1000;
    QTest::newRow("error state, narrow") << true << 300;
    QTest::newRow("error state, wide") << true << 1000;
}

void StateWidgetsTest::wrappedMessagesShowEveryLine()
{
    QFETCH(bool, error);
    QFETCH(int, width);
    // Repeated six times so that the text has to wrap even in the 1000-pixel rows.
    const QString message = QStringLiteral("این بخش به‌زودی در دسترس قرار می‌گیرد. ").repeated(6);
    std::unique_ptr<QWidget> state;
    if (error)
        state = std::make_unique<ErrorState>(apiFailure(message));
    else
        state = std::make_unique<EmptyState>(message);
    state->resize(width, 700);
    state->show();
    QVERIFY(QTest::qWaitForWindowExposed(state.get()));
    auto *label = state->findChild<QLabel *>(error ? "error-message" : "empty-message");
    QVERIFY(label);
    // Laid out at the height its text needs at the width it got, so no line is cut off.
    QVERIFY(label->height() > label->fontMetrics().height() * 1.5);
    QVERIFY2(label->height() >= label->heightForWidth(label->width()),
             qPrintable(QStringLiteral("%1 < %2 at %3").arg(label->height()).arg(label->heightForWidth(label->width())).arg(label->width())));
}

// The two rows sit on either side of the switch: 219 is the widest stacked width and 220 the
// narrowest side by side.
void StateWidgetsTest::inlineLoadingByWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("stacked");
    QTest::newRow("219 stacks") << 219 << true;
    QTest::newRow("220 side by side") << 220 << false;
}

void StateWidgetsTest::inlineLoadingByWidth()
{
    QFETCH(int, width);
    QFETCH(bool, stacked);
    InlineLoadingState loading;
    loading.resize(width, 140);
    loading.show();
    QCOMPARE(loading.isStacked(), stacked);
    auto *spinner = loading.findChild<ProgressSpinner *>();
    auto *text = loading.findChild<ElidedLabel *>("loading-text");
    // The text gets its width from a layout pass, so the geometry checks below wait for that.
    QVERIFY(testsupport::waitUntil([&] { return text->width() > 0; }, std::chrono::milliseconds(500)));
    QCOMPARE(text->text(), QStringLiteral("در حال دریافت اطلاعات..."));
    if (stacked) {
        QVERIFY(spinner->geometry().bottom() < text->geometry().top());
        QVERIFY(text->visibleLines().size() <= 2);
    } else {
        QCOMPARE(text->visibleLines().size(), 1);
        // Side by side means that the vertical extents overlap: each one begins above the other's
        // bottom.
        QVERIFY(spinner->geometry().top() < text->geometry().bottom() && text->geometry().top() < spinner->geometry().bottom());
    }
}

void StateWidgetsTest::futurePanelFollowsFuture()
{
    Gate<QString> gate;
    FuturePanel<QString> panel(gate.future(), textView);
    // The loading view is there straight from the constructor, before the event loop has run.
    QVERIFY(showsLoading(&panel));
    gate.complete(QStringLiteral("live"));
    QVERIFY(testsupport::waitUntil([&] { return shownText(&panel) == "live"; }));
    QVERIFY(!showsLoading(&panel));

    Gate<QString> next;
    panel.setFuture(next.future());
    // This panel drops its old answer for the loading view when it gets a new future. The cached
    // panel keeps the old value instead, as newerLoadWins shows.
    QVERIFY(showsLoading(&panel));
    next.complete(QStringLiteral("next"));
    QVERIFY(testsupport::waitUntil([&] { return shownText(&panel) == "next"; }));

    // An answer already there shows at once.
    FuturePanel<QString> ready(SharedFuture<QString>::ready(QStringLiteral("ready")), textView);
    // There is no wait here on purpose: a finished future has to be taken up inside the
    // constructor.
    QCOMPARE(shownText(&ready), QStringLiteral("ready"));
}

void StateWidgetsTest::futurePanelShowsFailure()
{
    Gate<QString> gate;
    int retries = 0;
    FuturePanel<QString> panel(gate.future(), textView, [&] { ++retries; });
    gate.fail(apiFailure(QStringLiteral("ناموفق")));
    QVERIFY(testsupport::waitUntil([&] { return shownError(&panel); }));
    QCOMPARE(shownError(&panel)->message(), QStringLiteral("ناموفق"));
    // The button appears because the panel was given a retry handler, which it passes on to the
    // error state.
    QVERIFY(shownError(&panel)->findChild<QAbstractButton *>("error-retry"));
}

// The ordinary course: the loading view gives way to the cached value, and the live value then
// replaces that.
void StateWidgetsTest::cachedThenLive()
{
    Gate<std::optional<QString>> cached;
    Gate<QString> live;
    TextPanel panel(cached.future(), live.future(), textView);
    QVERIFY(showsLoading(&panel));
    cached.complete(QStringLiteral("cached"));
    QVERIFY(testsupport::waitUntil([&] { return shownText(&panel) == "cached"; }));
    live.complete(QStringLiteral("live"));
    QVERIFY(testsupport::waitUntil([&] { return shownText(&panel) == "live"; }));
    QVERIFY(!panel.isLoading());
}

void StateWidgetsTest::staleValueHidesLiveFailure()
{
    Gate<std::optional<QString>> cached;
    Gate<QString> live;
    TextPanel panel(cached.future(), live.future(), textView, [] {});
    cached.complete(QStringLiteral("cached"));
    live.fail(apiFailure(QStringLiteral("ناموفق")));
    // The failure is recorded even though it is not drawn, so this is the sign that the live
    // answer has been handled.
    QVERIFY(testsupport::waitUntil([&] { return panel.hasFailure(); }));
    QCOMPARE(shownText(&panel), QStringLiteral("cached"));
    QVERIFY(!shownError(&panel));
}

void StateWidgetsTest::failureWithoutValueShowsError()
{
    Gate<std::optional<QString>> cached;
    Gate<QString> live;
    TextPanel panel(cached.future(), live.future(), textView, [] {});
    // An empty optional is a cache miss, which is an answer of its own and not a failure.
    cached.complete(std::nullopt);
    live.fail(apiFailure(QStringLiteral("ناموفق")));
    QVERIFY(testsupport::waitUntil([&] { return shownError(&panel); }));
    QCOMPARE(shownError(&panel)->message(), QStringLiteral("ناموفق"));
    QVERIFY(shownError(&panel)->findChild<QAbstractButton *>("error-retry"));
}

void StateWidgetsTest::loadingUntilLiveAnswers()
{
    Gate<std::optional<QString>> cached;
    Gate<QString> live;
    TextPanel panel(cached.future(), live.future(), textView);
    cached.complete(std::nullopt);
    // Without this the checks below would pass before the panel had even seen the miss.
    QVERIFY(answeredAll(cached.future()));
    QVERIFY(showsLoading(&panel));
    QVERIFY(panel.isLoading());
    live.complete(QStringLiteral("live"));
    QVERIFY(testsupport::waitUntil([&] { return shownText(&panel) == "live"; }));
}

void StateWidgetsTest::newFuturesAfterFailureLoadAgain()
{
    Gate<std::optional<QString>> cached;
    Gate<QString> live;
    TextPanel panel(cached.future(), live.future(), textView, [] {});
    cached.complete(std::nullopt);
    live.fail(apiFailure(QStringLiteral("ناموفق")));
    QVERIFY(testsupport::waitUntil([&] { return shownError(&panel); }));

    Gate<std::optional<QString>> cachedAgain;
    Gate<QString> liveAgain;
    // Until the new load has an answer the panel may still show the old error, so the test waits
    // for the loading view and does not expect it at once.
    panel.setFutures(cachedAgain.future(), liveAgain.future());
    cachedAgain.complete(std::nullopt);
    // The failure is cleared when the cached future answers none: loading again.
    QVERIFY(testsupport::waitUntil([&] { return showsLoading(&panel); }));
    QVERIFY(!panel.hasFailure());
    liveAgain.complete(QStringLiteral("again"));
    QVERIFY(testsupport::waitUntil([&] { return shownText(&panel) == "again"; }));
}

void StateWidgetsTest::newerLoadWins()
{
    Gate<std::optional<QString>> oldCached;
    Gate<QString> oldLive;
    TextPanel panel(oldCached.future(), oldLive.future(), textView);
    oldCached.complete(QStringLiteral("old cached"));
    QVERIFY(testsupport::waitUntil([&] { return shownText(&panel) == "old cached"; }));

    Gate<std::optional<QString>> newCached;
    Gate<QString> newLive;
    // The old live future is still open at this point, so two loads are under way and only the
    // second may decide what is shown.
    panel.setFutures(newCached.future(), newLive.future());
    // The earlier value stays on screen until the new load brings an answer.
    QCOMPARE(shownText(&panel), QStringLiteral("old cached"));
    newCached.complete(std::nullopt);
    newLive.complete(QStringLiteral("new live"));
    QVERIFY(testsupport::waitUntil([&] { return shownText(&panel) == "new live"; }));
    // The older live answer comes last and is dropped.
    oldLive.complete(QStringLiteral("old live"));
    // Waits until the late answer has been delivered, so the check after it shows that the value
    // was dropped and not merely still on its way.
    QVERIFY(answeredAll(oldLive.future()));
    QCOMPARE(shownText(&panel), QStringLiteral("new live"));
}

void StateWidgetsTest::sameFuturesStartNoLoad()
{
    Gate<std::optional<QString>> cached;
    Gate<QString> live;
    TextPanel panel(cached.future(), live.future(), textView);
    // The constructor starts the first load, hence 1. Futures taken again from the same gates
    // count as the same, while replacing just one of the pair starts a new load.
    QCOMPARE(panel.generation(), 1);
    panel.setFutures(cached.future(), live.future());
    QCOMPARE(panel.generation(), 1);
    Gate<QString> other;
    panel.setFutures(cached.future(), other.future());
    QCOMPARE(panel.generation(), 2);
}

void StateWidgetsTest::ownLoadingView()
{
    Gate<std::optional<QString>> cached;
    Gate<QString> live;
    // The empty braces stand in the place of the retry handler; the last argument builds the
    // loading view.
    TextPanel panel(cached.future(), live.future(), textView, {}, [](QWidget *) { return new InlineLoadingState; });
    QVERIFY(panel.findChild<InlineLoadingState *>());
    QVERIFY(!panel.findChild<PageLoadingState *>());
    cached.complete(QStringLiteral("cached"));
    QVERIFY(testsupport::waitUntil([&] { return shownText(&panel) == "cached"; }));
}

void StateWidgetsTest::updaterKeepsTheView_data()
{
    QTest::addColumn<bool>("accepts");
    QTest::addColumn<int>("builds");
    QTest::newRow("taken in place") << true << 1;
    QTest::newRow("declined: built anew") << false << 2;
}

// The updater is offered a new value before a view is built for it. Returning true keeps the
// current view, and returning false makes the panel build another.
void StateWidgetsTest::updaterKeepsTheView()
{
    QFETCH(bool, accepts);
    QFETCH(int, builds);
    int built = 0;
    QStringList offered;
    Gate<std::optional<QString>> firstCached;
    Gate<QString> firstLive;
    TextPanel panel(firstCached.future(), firstLive.future(), [&built](QWidget *parent, const QString &value) {
        ++built;
        return textView(parent, value);
    });
    panel.setUpdater([&offered, accepts](QWidget *view, const QString &value) {
        offered << value;
        if (accepts)
            static_cast<QLabel *>(view)->setText(value);
        return accepts;
    });
    firstCached.complete(std::nullopt);
    firstLive.complete(QStringLiteral("first"));
    QVERIFY(answeredAll(firstLive.future()));
    // Over the loading view there is nothing to take a value in place.
    QCOMPARE(offered, QStringList());
    QCOMPARE(built, 1);
    // QPointer turns null if the view is deleted. A raw pointer could happen to equal a new view
    // placed at the same address and spoil the last check.
    const QPointer<QWidget> firstView = panel.currentView();

    Gate<QString> live;
    // The cached side is a miss that is ready from the start, so the live value is the only one
    // offered.
    panel.setFutures(SharedFuture<std::optional<QString>>::ready(std::nullopt), live.future());
    live.complete(QStringLiteral("second"));
    QVERIFY(answeredAll(live.future()));
    QCOMPARE(shownText(&panel), QStringLiteral("second"));
    QCOMPARE(offered, QStringList{QStringLiteral("second")});
    QCOMPARE(built, builds);
    // The same widget remains only in the row where the updater accepted the value.
    QCOMPARE(panel.currentView() == firstView.data(), accepts);
}

void StateWidgetsTest::oneValueBuildsOneView_data()
{
    QTest::addColumn<QString>("earlier");   // the value of a load before this one, if any
    QTest::addColumn<std::optional<QString>>("cachedAnswer");
    QTest::addColumn<bool>("liveFails");
    QTest::addColumn<bool>("liveFirst");   // the live future is done before the cached one
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("builds");
    const std::optional<QString> cached(QStringLiteral("cached"));
    // Each value really shown costs one build, so showing the cached and then the live value makes
    // 2.
    QTest::newRow("cached, then live: two values") << QString() << cached << false << false << "live" << 2;
    // The live answer is known by the time the cached one arrives, so the cached value is skipped
    // and only 1 view is built.
    QTest::newRow("live in before the cached answer") << QString() << cached << false << true << "live" << 1;
    QTest::newRow("a live failure under the cached value") << QString() << cached << true << false << "cached" << 1;
    QTest::newRow("a cache miss over an earlier value")
        << QStringLiteral("old") << std::optional<QString>() << false << false << "live" << 1;
    // Nothing new to show: the old value stays on screen and the failure behind it builds no view.
    QTest::newRow("a cache miss and a live failure over an earlier value")
        << QStringLiteral("old") << std::optional<QString>() << true << false << "old" << 0;
}

void StateWidgetsTest::oneValueBuildsOneView()
{
    QFETCH(QString, earlier);
    QFETCH(std::optional<QString>, cachedAnswer);
    QFETCH(bool, liveFails);
    QFETCH(bool, liveFirst);
    QFETCH(QString, shown);
    QFETCH(int, builds);
    int built = 0;
    // Counts the builds; the count is compared with the row's number at the end.
    const auto countingView = [&built](QWidget *parent, const QString &value) {
        ++built;
        return textView(parent, value);
    };
    Gate<std::optional<QString>> cached;
    Gate<QString> live;
    std::unique_ptr<TextPanel> panel;
    // An empty earlier value means that no load came before the one under test.
    if (earlier.isEmpty()) {
        panel = std::make_unique<TextPanel>(cached.future(), live.future(), countingView, [] {});
    } else {
        // Both futures at hand: the one load builds one view at once.
        panel = std::make_unique<TextPanel>(SharedFuture<std::optional<QString>>::ready(earlier),
                                            SharedFuture<QString>::ready(earlier), countingView, [] {});
        QCOMPARE(built, 1);
        // Starts the count afresh, so that the view of the earlier load is not charged to the one
        // under test.
        built = 0;
        panel->setFutures(cached.future(), live.future());
    }
    // Returns the outcome and leaves the QVERIFY to the caller, because the macro's bare return
    // would leave only the lambda and does not fit its bool result.
    const auto settleLive = [&] {
        if (liveFails)
            live.fail(apiFailure(QStringLiteral("ناموفق")));
        else
            live.complete(QStringLiteral("live"));
        return answeredAll(live.future());
    };
    // Each gate is answered in full before the other is opened, which makes the order real and not
    // a matter of which timer fires first.
    if (liveFirst)
        QVERIFY(settleLive());
    cached.complete(cachedAnswer);
    QVERIFY(answeredAll(cached.future()));
    if (!liveFirst)
        QVERIFY(settleLive());
    QCOMPARE(shownText(panel.get()), shown);
    QCOMPARE(built, builds);
}

void StateWidgetsTest::failingCachedFutureGoesToLastResort()
{
    QStringList reported;
    // The handler refers to a local list, so it is taken out again at the end of the test.
    setUncaughtErrorHandler([&](std::exception_ptr error) { reported << describeException(error); });
    Gate<std::optional<QString>> cached;
    Gate<QString> live;
    TextPanel panel(cached.future(), live.future(), textView, [] {});
    // A broken cache is different from a miss: it is reported to the uncaught error handler and
    // does not reach the panel as an error view.
    cached.fail(std::make_exception_ptr(std::runtime_error("cache broke")));
    QVERIFY(waitUntil([&] { return !reported.isEmpty(); }));
    QVERIFY(reported.first().contains("cache broke"));
    // The load ended there: the live answer is not waited for, the panel keeps what it showed.
    live.complete(QStringLiteral("live"));
    // Gives the panel every chance to react to the live value before the checks say that it did
    // not.
    QVERIFY(answeredAll(live.future()));
    QVERIFY(showsLoading(&panel));
    QVERIFY(!shownError(&panel));
    setUncaughtErrorHandler({});
}

APP_TEST_MAIN(StateWidgetsTest)
#include "tst_state_widgets.moc"
