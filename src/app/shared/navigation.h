#pragma once
// The page stack of the main window; with it, through app_notifiers.h, the few process-wide values
// that several parts of the application share.
#include "core/async.h"
#include "data/resource.h"
#include "shared/app_notifiers.h"

#include <QCoroTask>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <any>
#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class Navigator;
class QVariantAnimation;

// How a route comes in and goes out.
struct RouteTimings {
    std::chrono::milliseconds forward{145};
    std::chrono::milliseconds reverse{105};
    double slideFraction = 0.025;   // of the page's height, from below
};

// The timings of fastRoute, the one transition of every pushed page.
RouteTimings fastRouteTimings();

namespace detail {
// The value a route was popped with, handed to whoever awaits its push.
struct RouteCompletion {
    bool done = false;
    std::any value;
    std::vector<std::function<void()>> waiters;

    void complete(std::any result);

    // Holds a plain pointer: the awaiting coroutine keeps the completion alive, and g++ 12 may
    // destroy temporaries of a co_await expression twice.
    struct Awaiter {
        RouteCompletion *completion;
        bool await_ready() const noexcept { return completion->done || isClosing(); }
        void await_suspend(std::coroutine_handle<> handle)
        {
            // Resumed from the event loop, never inside the pop that completes it.
            completion->waiters.push_back(
                [suspension = Suspension::begin(handle)] { suspension->resumeLater(); });
        }
        // A route never popped before the program closes ends its awaiter there.
        void await_resume() const
        {
            if (!completion->done)
                throw ClosingException();
        }
    };
};

template<typename T>
QCoro::Task<std::optional<T>> awaitRoute(std::shared_ptr<RouteCompletion> completion)
{
    co_await RouteCompletion::Awaiter{completion.get()};
    if (const T *value = std::any_cast<T>(&completion->value))
        co_return *value;
    co_return std::nullopt;
}
} // namespace detail

// One page of a Navigator. Its page is built when it is pushed; it is completed when popped. While it
// comes in or goes out, a snapshot of the page is drawn faded and slid, not the live page.
class Route : public QObject {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(Navigator *navigator)>;
    enum class Status { Pending, Entering, Shown, Leaving, Gone };
    Q_ENUM(Status)

    Route(Builder builder, RouteTimings timings);
    ~Route() override;

    QWidget *page() const { return m_page; }
    Status status() const { return m_status; }
    const RouteTimings &timings() const { return m_timings; }

    // The controller's value: 0 off screen, 1 in place.
    double animationValue() const { return m_value; }
    // The eased value: ease-out cubic while coming in, ease-in cubic going out. A route popped during
    // its entrance keeps the entrance curve, so it turns back from where it stands.
    double curvedValue() const;
    double opacity() const { return curvedValue(); }
    // Downward offset of the page in pixels.
    double slideOffset() const;
    // The picture drawn in place of the page while it animates.
    const QPixmap &snapshot() const { return m_snapshot; }

Q_SIGNALS:
    void statusChanged(Route::Status status);

private:
    friend class Navigator;
    void build(Navigator *navigator);
    void runTo(double target);
    void setStatus(Status status);

    Builder m_builder;
    RouteTimings m_timings;
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_layer;       // draws m_snapshot while animating
    QPixmap m_snapshot;
    QMetaObject::Connection m_pageConnection;
    std::function<void()> m_onSettled;
    Status m_status = Status::Pending;
    double m_value = 0.0;
    bool m_reverseCurve = false;
    QVariantAnimation *m_animation = nullptr;
    std::shared_ptr<detail::RouteCompletion> m_completion = std::make_shared<detail::RouteCompletion>();
};

// A route whose push yields a T (nothing when popped without a value of that type).
template<typename T>
class RouteOf {
public:
    RouteOf(Route::Builder builder, RouteTimings timings)
        : m_route(std::make_unique<Route>(std::move(builder), timings))
    {
    }
    Route *get() const { return m_route.get(); }

private:
    friend class Navigator;
    std::unique_ptr<Route> m_route;
};

// The page route of every pushed screen: a fade with a 2.5 % upward slide, 145 ms in and 105 ms out.
template<typename T = std::monostate>
RouteOf<T> fastRoute(Route::Builder builder)
{
    return RouteOf<T>(std::move(builder), fastRouteTimings());
}

// Gives code outside a navigator (placed above it) the navigator to push on.
class NavigatorKey {
public:
    Navigator *navigator() const { return m_navigator; }

private:
    friend class Navigator;
    QPointer<Navigator> m_navigator;
};

// The key of the main window's navigator.
NavigatorKey &rootNavigatorKey();

// Held by a page or by any object within it: while `canPop` says no, the navigator refuses to pop the page's
// route and calls `onRefused` instead (the page's own back handling).
class RoutePopGuard : public QObject {
    Q_OBJECT
public:
    RoutePopGuard(QWidget *page, std::function<bool()> canPop, std::function<void()> onRefused);
    bool allowsPop() const { return !m_canPop || m_canPop(); }
    void refuse() const;

private:
    std::function<bool()> m_canPop;
    std::function<void()> m_onRefused;
};

// A stack of full-page routes. The top route is the page on show; pages below it stay built (and
// keep their state) but are hidden once a page fully covers them. The first route comes in at once.
class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr, NavigatorKey *key = nullptr);
    ~Navigator() override;

    // The nearest navigator that encloses `context` (`context` itself included); null when none.
    static Navigator *of(const QWidget *context);

    // Pushes at once; the task completes when the route is popped, with the value it was popped with.
    template<typename T>
    QCoro::Task<std::optional<T>> push(RouteOf<T> route)
    {
        return detail::awaitRoute<T>(pushRoute(std::move(route.m_route)));
    }

    // Pops the top route unless it is the last one or its page's pop guard refuses; answers whether it did.
    bool pop() { return popWith({}); }
    template<typename T>
    bool pop(T value)
    {
        return popWith(std::any(std::move(value)));
    }
    bool canPop() const;

    // Routes that are not going out, bottom first.
    QList<Route *> routes() const;
    int depth() const { return int(routes().size()); }
    Route *topRoute() const;
    QWidget *topPage() const;

Q_SIGNALS:
    // The page on show changed (a push or pop began or ended).
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::shared_ptr<detail::RouteCompletion> pushRoute(std::unique_ptr<Route> route);
    bool popWith(std::any value);
    void routeSettled(Route *route);
    void pageDestroyed(Route *route);
    void updatePresentation();
    // The fully shown page on top gets the focus, unless it holds it already.
    void focusTopPage();

    std::vector<std::unique_ptr<Route>> m_routes;
    NavigatorKey *m_key = nullptr;
};

// Pushes the notifications page on the navigator enclosing `context`, without waiting for it to close.
void openNotifications(QWidget *context);

// True at once when the service client holds a non-empty token; otherwise opens the sign-in page and
// yields whether the user signed in there.
QCoro::Task<bool> ensureAuthenticated(QWidget *context, bool initialSignup = false);

