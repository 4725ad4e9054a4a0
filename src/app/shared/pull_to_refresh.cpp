/*
 * Turns a left-button drag from the top of a scrolling view into a refresh. The event filter on
 * the viewport feeds the drag into m_pull, release() decides whether it went far enough, and
 * refresh() runs the callback or joins the run held in m_running. RefreshIndicator keeps no pull
 * state of its own: sync() reads the owner's distance and refreshing flag, so a change to either
 * has to be followed by sync().
 */
#include "shared/pull_to_refresh.h"

#include "core/theme.h"
#include "shared/app_theme.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <exception>

class RefreshIndicator : public QWidget {
public:
    explicit RefreshIndicator(PullToRefresh *owner) : QWidget(owner), m_owner(owner)
    {
        setObjectName(QStringLiteral("refresh-indicator"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(40, 40);
        m_spin.setStartValue(0.0);
        m_spin.setEndValue(1.0);
        m_spin.setDuration(900);
        m_spin.setLoopCount(-1);
        QObject::connect(&m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

    void sync()
    {
        const double pull = m_owner->pullDistance();
        const bool refreshing = m_owner->isRefreshing();
        setVisible(refreshing || pull > 0);
        if (refreshing && m_spin.state() != QAbstractAnimation::Running)
            m_spin.start();
        if (!refreshing)
            m_spin.stop();
        // During a refresh the indicator rests where a full pull leaves it: 80 * 0.6 - 20 puts its
        // top at 28. A pull of 20 gives -8, still partly above the edge.
        const double reach = refreshing ? PullToRefresh::kTriggerDistance : pull;
        move((m_owner->width() - width()) / 2, int(reach * 0.6) - height() / 2);
        // The view is a sibling filling the same area and would otherwise be able to cover the
        // indicator.
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const AppTheme theme = AppTheme::of(this);
        painter.setBrush(theme.surface.lighter(140));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        const QRectF arc = QRectF(rect()).adjusted(11, 11, -11, -11);
        painter.setPen(QPen(theme.primary, 2.5, Qt::SolidLine, Qt::RoundCap));
        if (m_owner->isRefreshing()) {
            const double t = m_spin.currentValue().toDouble();
            // QPainter counts angles in sixteenths of a degree, counterclockwise, so the negative
            // start turns the 270-degree arc clockwise.
            painter.drawArc(arc, int(-t * 360 * 16), 270 * 16);
        } else {
            // The arc grows clockwise from twelve o'clock: a pull of 40 is half of 80 and draws
            // 165 degrees, and a full pull stops at 330, short of a closed ring.
            const double share = m_owner->pullDistance() / PullToRefresh::kTriggerDistance;
            painter.drawArc(arc, 90 * 16, int(-share * 330 * 16));
        }
    }

private:
    PullToRefresh *m_owner;
    QVariantAnimation m_spin;
};

PullToRefresh::PullToRefresh(QAbstractScrollArea *view, std::function<QCoro::Task<>()> onRefresh, QWidget *parent)
    : QWidget(parent), m_view(view), m_onRefresh(std::move(onRefresh))
{
    setObjectName(QStringLiteral("pull-to-refresh"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    m_indicator = new RefreshIndicator(this);
    m_indicator->hide();
    // A scroll area receives its mouse events on the viewport, so the filter sits there and not on
    // the view.
    view->viewport()->installEventFilter(this);
}

PullToRefresh::~PullToRefresh() = default;

// A list too short to scroll has its value at the minimum and counts as being at the top.
bool PullToRefresh::atTop() const
{
    return m_view->verticalScrollBar()->value() <= m_view->verticalScrollBar()->minimum();
}

void PullToRefresh::setPull(double distance)
{
    // The upper clamp lets a long drag land exactly on kTriggerDistance, which is what release()
    // tests for.
    m_pull = std::clamp(distance, 0.0, double(kTriggerDistance));
    m_indicator->sync();
}

// If refresh() was called from elsewhere during the drag, the pull is left alone here and the end
// of that run clears it.
void PullToRefresh::release()
{
    if (m_pull >= kTriggerDistance && !m_refreshing)
        spawn(refresh());
    else if (!m_refreshing)
        setPull(0);
}

QCoro::Task<> PullToRefresh::refresh()
{
    if (!m_running) {
        m_refreshing = true;
        m_indicator->sync();
        // The lambda captures nothing and takes its state as parameters, because those are copied
        // into the coroutine frame while captures would die with the lambda object. The QPointer
        // covers a widget destroyed while the callback is still running.
        auto run = [](QPointer<PullToRefresh> self, std::function<QCoro::Task<>()> onRefresh) -> QCoro::Task<> {
            std::exception_ptr failure;
            try {
                if (onRefresh)
                    co_await onRefresh();
            } catch (...) {
                // The exception is held back so that the refreshing flag and the pull are reset
                // first, then rethrown out of the task.
                failure = std::current_exception();
            }
            if (self) {
                self->m_refreshing = false;
                self->m_running.reset();
                self->setPull(0);
            }
            if (failure)
                std::rethrow_exception(failure);
        };
        m_running = std::make_shared<SharedFuture<void>>(run(QPointer<PullToRefresh>(this), m_onRefresh));
    }
    // The run resets m_running when it ends, so this local copy keeps the future alive while it is
    // awaited. Members are not touched after the await, as the widget may be gone by then.
    const std::shared_ptr<SharedFuture<void>> running = m_running;
    co_await *running;
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The press is noted but still passed on, so an ordinary click reaches the view.
        if (mouse->button() == Qt::LeftButton && atTop() && !m_refreshing) {
            m_dragging = true;
            m_dragStart = mouse->position();
        }
        break;
    }
    case QEvent::MouseMove: {
        if (!m_dragging)
            break;
        auto *mouse = static_cast<QMouseEvent *>(event);
        const double dy = mouse->position().y() - m_dragStart.y();
        if (dy > 0 && atTop()) {
            // The pull follows at half speed: 80 pixels down give 40, and 160 reach the trigger
            // distance.
            setPull(dy * 0.5);
            return true;
        }
        // Moving back above the starting point clears the pull but leaves m_dragging set, so the
        // same drag can pull again.
        if (m_pull > 0)
            setPull(0);
        break;
    }
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            m_dragging = false;
            // Only a release that ends a pull is swallowed; after a plain click the view still
            // gets it.
            if (m_pull > 0) {
                release();
                return true;
            }
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void PullToRefresh::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_indicator->sync();
}
