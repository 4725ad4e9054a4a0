#include "shared/navigation.h"

#include "core/async.h"
#include "data/api_client.h"
#include "shared/experience_scopes.h"
#include "shared/feature_hooks.h"
#include "shared/overlays.h"
#include "shared/screens.h"

#include <QApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// Draws a route's snapshot while it comes in or goes out; it also keeps clicks away from the pages
// below during the transition.
class RouteLayer : public QWidget {
public:
    RouteLayer(Route *route, QWidget *parent) : QWidget(parent), m_route(route) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(m_route->opacity());
        painter.drawPixmap(QPointF(0, m_route->slideOffset()), m_route->snapshot());
    }

private:
    Route *m_route;
};

// Where a page waits, shown but out of sight, while its snapshot stands in for it.
QRect outOfSight(const QRect &rect)
{
    return rect.translated(-(rect.width() + rect.x() + 64), 0);
}

// Runs `action` once the events already queued (a pending repaint among them) have been handled.
void afterNextFrame(std::function<void()> action)
{
    QTimer::singleShot(0, std::move(action));
}

} // namespace

RouteTimings fastRouteTimings()
{
    return RouteTimings{std::chrono::milliseconds(145), std::chrono::milliseconds(105), 0.025};
}

void detail::RouteCompletion::complete(std::any result)
{
    if (done)
        return;
    done = true;
    value = std::move(result);
    auto pending = std::move(waiters);
    waiters.clear();
    for (auto &waiter : pending)
        waiter();
}

Route::Route(Builder builder, RouteTimings timings) : m_builder(std::move(builder)), m_timings(timings) {}

Route::~Route()
{
    m_completion->complete({});
    if (m_animation)
        m_animation->stop();
    QObject::disconnect(m_pageConnection);
    delete m_layer.data();
    delete m_page.data();
}

double Route::curvedValue() const
{
    const double t = std::clamp(m_value, 0.0, 1.0);
    if (m_reverseCurve)
        return t * t * t;
    const double u = 1.0 - t;
    return 1.0 - u * u * u;
}

double Route::slideOffset() const
{
    const double height = m_layer ? m_layer->height() : (m_page ? m_page->height() : 0);
    return (1.0 - curvedValue()) * m_timings.slideFraction * height;
}

void Route::build(Navigator *navigator)
{
    QWidget *page = m_builder ? m_builder(navigator) : nullptr;
    if (!page)
        page = new QWidget;
    if (page->parentWidget() != navigator)
        page->setParent(navigator);
    m_page = page;
    m_layer = new RouteLayer(this, navigator);
    m_layer->hide();
}

void Route::setStatus(Status status)
{
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged(status);
}

void Route::runTo(double target)
{
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_value = value.toDouble();
            if (m_layer)
                m_layer->update();
        });
        connect(m_animation, &QVariantAnimation::finished, this, [this] {
            if (m_onSettled)
                m_onSettled();
        });
    }
    m_animation->stop();
    const double from = m_value;
    const double distance = std::abs(target - from);
    const auto duration = target > from ? m_timings.forward : m_timings.reverse;
    const int ms = int(std::lround(double(duration.count()) * distance));
    if (ms <= 0) {
        m_value = target;
        QTimer::singleShot(0, this, [this] {
            if (m_onSettled)
                m_onSettled();
        });
        return;
    }
    m_animation->setStartValue(from);
    m_animation->setEndValue(target);
    m_animation->setDuration(ms);
    m_animation->start();
}

RoutePopGuard::RoutePopGuard(QWidget *page, std::function<bool()> canPop, std::function<void()> onRefused)
    : QObject(page), m_canPop(std::move(canPop)), m_onRefused(std::move(onRefused))
{
}

void RoutePopGuard::refuse() const
{
    if (m_onRefused)
        m_onRefused();
}

NavigatorKey &rootNavigatorKey()
{
    static auto *key = new NavigatorKey;
    return *key;
}

Navigator::Navigator(QWidget *parent, NavigatorKey *key) : QWidget(parent), m_key(key)
{
    if (m_key)
        m_key->m_navigator = this;
}

Navigator::~Navigator()
{
    // Every route still on the stack completes with nothing, so no awaiter is left hanging.
    auto routes = std::move(m_routes);
    m_routes.clear();
    routes.clear();
    // What is left (a page whose route is still on its way in or out) goes while this is still a
    // navigator: its destroyed signal calls back into this object, which QWidget's destructor would
    // reach as a bare QWidget.
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
}

Navigator *Navigator::of(const QWidget *context)
{
    for (const QWidget *w = context; w; w = enclosingWidget(w)) {
        if (auto *navigator = qobject_cast<const Navigator *>(w))
            return const_cast<Navigator *>(navigator);
    }
    return nullptr;
}

QList<Route *> Navigator::routes() const
{
    QList<Route *> list;
    for (const auto &route : m_routes) {
        if (route->status() == Route::Status::Entering || route->status() == Route::Status::Shown)
            list.append(route.get());
    }
    return list;
}

bool Navigator::canPop() const
{
    return routes().size() > 1;
}

Route *Navigator::topRoute() const
{
    const auto list = routes();
    return list.isEmpty() ? nullptr : list.last();
}

QWidget *Navigator::topPage() const
{
    Route *route = topRoute();
    return route ? route->page() : nullptr;
}

std::shared_ptr<detail::RouteCompletion> Navigator::pushRoute(std::unique_ptr<Route> owned)
{
    Route *route = owned.get();
    auto completion = route->m_completion;
    const bool first = routes().isEmpty();
    route->build(this);
    route->m_onSettled = [this, route] { routeSettled(route); };
    route->m_pageConnection = connect(route->page(), &QObject::destroyed, this, [this, route] { pageDestroyed(route); });
    m_routes.push_back(std::move(owned));

    if (first) {
        route->m_value = 1.0;
        route->setStatus(Route::Status::Shown);
        updatePresentation();
    } else {
        route->m_reverseCurve = false;
        route->setStatus(Route::Status::Entering);
        // Lay the page out, out of sight, and take its picture for the transition.
        updatePresentation();
        route->m_snapshot = route->page()->grab();
        route->runTo(1.0);
    }
    Q_EMIT routesChanged();
    return completion;
}

bool Navigator::popWith(std::any value)
{
    if (!canPop())
        return false;
    Route *route = topRoute();
    if (QWidget *page = route->page()) {
        // A guard may sit anywhere within the page (an experience wraps the page's content).
        for (const RoutePopGuard *guard : page->findChildren<RoutePopGuard *>()) {
            if (!guard->allowsPop()) {
                guard->refuse();
                return false;
            }
        }
    }
    route->m_completion->complete(std::move(value));
    if (route->status() == Route::Status::Shown) {
        route->m_snapshot = route->page()->grab();
        route->m_reverseCurve = true;
    }
    route->setStatus(Route::Status::Leaving);
    updatePresentation();
    route->runTo(0.0);
    Q_EMIT routesChanged();
    return true;
}

void Navigator::routeSettled(Route *route)
{
    if (route->status() == Route::Status::Entering) {
        route->m_reverseCurve = false;
        route->setStatus(Route::Status::Shown);
        route->m_snapshot = QPixmap();
        updatePresentation();
        Q_EMIT routesChanged();
    } else if (route->status() == Route::Status::Leaving) {
        route->setStatus(Route::Status::Gone);
        auto it = std::find_if(m_routes.begin(), m_routes.end(), [route](const auto &r) { return r.get() == route; });
        if (it == m_routes.end())
            return;
        std::unique_ptr<Route> gone = std::move(*it);
        m_routes.erase(it);
        updatePresentation();
        if (QWidget *page = gone->page())
            page->hide();
        // Called from the route's own animation: it goes once that has returned.
        gone.release()->deleteLater();
        Q_EMIT routesChanged();
    }
}

void Navigator::pageDestroyed(Route *route)
{
    auto it = std::find_if(m_routes.begin(), m_routes.end(), [route](const auto &r) { return r.get() == route; });
    if (it == m_routes.end())
        return;
    std::unique_ptr<Route> gone = std::move(*it);
    m_routes.erase(it);
    // The page is being destroyed already; its guard is cleared only after this signal.
    gone->m_page = nullptr;
    gone.reset();
    updatePresentation();
    Q_EMIT routesChanged();
}

void Navigator::updatePresentation()
{
    // The page on top takes the focus before the pages under it hide. Hidden with the focus, a page
    // would have Qt move it on to the next control of the window, often the new page's first one,
    // which the first Tab would then pass over.
    focusTopPage();
    const int count = int(m_routes.size());
    // Pages below the highest fully shown route are covered: hidden, but kept with their state.
    int base = 0;
    for (int i = count - 1; i >= 0; --i) {
        if (m_routes[i]->status() == Route::Status::Shown) {
            base = i;
            break;
        }
    }
    for (int i = 0; i < count; ++i) {
        Route *route = m_routes[i].get();
        QWidget *page = route->page();
        if (!page)
            continue;
        if (i < base || route->status() == Route::Status::Gone) {
            page->hide();
            route->m_layer->hide();
        } else if (route->status() == Route::Status::Shown) {
            page->setGeometry(rect());
            page->show();
            page->raise();
            route->m_layer->hide();
        } else {
            page->setGeometry(outOfSight(rect()));
            page->show();
            route->m_layer->setGeometry(rect());
            route->m_layer->show();
            route->m_layer->raise();
        }
    }
    focusTopPage();
}

void Navigator::focusTopPage()
{
    QWidget *top = topPage();
    // A sheet or dialog over the window keeps the focus it holds: one opened as a route went (a reply
    // dialog after the sign-in page) would otherwise lose it to the page below.
    if (!top || topRoute()->status() != Route::Status::Shown || !isVisible() || !top->isVisible()
        || isModalOverlayOpen(this))
        return;
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !top->isAncestorOf(focus))
        top->setFocus(Qt::OtherFocusReason);
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updatePresentation();
}

void openNotifications(QWidget *context)
{
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        return;
    spawn(navigator->push(fastRoute([](Navigator *parent) { return Screens::notificationsScreen(parent); })));
}

QCoro::Task<bool> ensureAuthenticated(QWidget *context, bool initialSignup)
{
    if (api().hasNonEmptyToken())
        return []() -> QCoro::Task<bool> { co_return true; }();
    if (!featureHooks().openLogin)
        return []() -> QCoro::Task<bool> { co_return false; }();
    return featureHooks().openLogin(context, {}, initialSignup);
}

void IntNotifier::setValue(int value)
{
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT changed(value);
}

void BoolNotifier::setValue(bool value)
{
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT changed(value);
}

// The process-wide values are created on first use and deliberately never destroyed, so nothing
// touches them after the application object is gone.
IntNotifier &playerScreenDepth()
{
    static auto *notifier = new IntNotifier;
    return *notifier;
}

void schedulePlayerScreenDepthDelta(int delta)
{
    afterNextFrame([delta] {
        IntNotifier &depth = playerScreenDepth();
        const qint64 next = qint64(depth.value()) + delta;
        depth.setValue(int(std::clamp<qint64>(next, 0, kMaxPlayerScreenDepth)));
    });
}

IntNotifier &lastPlaybackRevision()
{
    static auto *notifier = new IntNotifier;
    return *notifier;
}

BoolNotifier &desktopPlayerFullscreen()
{
    static auto *notifier = new BoolNotifier;
    return *notifier;
}

void scheduleDesktopPlayerFullscreenReset()
{
    afterNextFrame([] { desktopPlayerFullscreen().setValue(false); });
}

std::optional<QList<Resource>> &preloadedHomeSections()
{
    static auto *slot = new std::optional<QList<Resource>>;
    return *slot;
}

std::optional<QList<LastPlaybackEntry>> &preloadedLastPlaybacks()
{
    static auto *slot = new std::optional<QList<LastPlaybackEntry>>;
    return *slot;
}
