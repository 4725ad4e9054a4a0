/*
 * Shows snack bars, modal sheets and dialogs, and tooltips inside one layer widget per window,
 * which is looked up among the window's children and created on first need. A snack bar entry, a
 * modal and a tooltip each carry a shared RouteCompletion, completed when they close or are
 * destroyed, and the public coroutines wait on it. Snack bars queue and show one at a time, a new
 * tooltip replaces the window's current one, and modals may lie on top of each other. A modal is
 * closed from within by walking up the parents from a widget of its content.
 */
#include "shared/overlays.h"
#include "shared/plain_label.h"

#include "core/theme.h"
#include "shared/app_theme.h"
#include "shared/controls.h"
#include "shared/full_window_layer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <deque>

// One set for the whole process, open to change. A duration is read when an overlay is shown, so a
// change reaches only those shown later.
OverlayTimings &overlayTimings()
{
    static OverlayTimings timings;
    return timings;
}

namespace {

// Keeps an overlay laid over the whole of its parent.
class WindowCover : public QObject {
public:
    // Calls `place` before returning, so the overlay must have set up whatever `place` uses before
    // it creates its cover. The overlay needs a parent by then, and owns the cover.
    WindowCover(QWidget *overlay, std::function<void(const QRect &)> place)
        : QObject(overlay), m_overlay(overlay), m_place(std::move(place))
    {
        overlay->parentWidget()->installEventFilter(this);
        m_place(overlay->parentWidget()->rect());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only watches: the event goes on to the parent as usual.
        if (watched == m_overlay->parentWidget() && event->type() == QEvent::Resize)
            m_place(m_overlay->parentWidget()->rect());
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_overlay;
    std::function<void(const QRect &)> m_place;
};

// The one child of a window that holds its overlays. Whatever lays out the window's own children
// (the host's view spreads each of them over itself) then sizes this layer, which is meant to cover
// the window, and never an overlay.
class OverlayLayer : public FullWindowLayer {
public:
    explicit OverlayLayer(QWidget *window) : FullWindowLayer(window)
    {
        setObjectName(QStringLiteral("overlay-layer"));
    }

    // Searches the direct children of the context's window. The cast is dynamic because the class
    // has no Q_OBJECT for qobject_cast to go by. With `create` the answer is null only for a null
    // context; without it, also when the window has had no overlay yet.
    static OverlayLayer *of(QWidget *context, bool create)
    {
        if (!context)
            return nullptr;
        QWidget *window = context->window();
        for (QObject *child : window->children()) {
            if (auto *layer = dynamic_cast<OverlayLayer *>(child))
                return layer;
        }
        return create ? new OverlayLayer(window) : nullptr;
    }

    template<typename T>
    T *find() const
    {
        for (QObject *child : children()) {
            if (auto *overlay = dynamic_cast<T *>(child))
                return overlay;
        }
        return nullptr;
    }
};

// ---- Snack bars ----------------------------------------------------------------------------

constexpr int kSnackMaxWidth = 560;
constexpr int kSnackMargin = 24;

// One per layer, reused for all of the window's messages and hidden between them. m_current is the
// message on show and m_queue holds those after it; nothing stays queued while m_current is empty,
// because enqueue and finish both go on to showNext.
class SnackBarHost : public QWidget {
public:
    explicit SnackBarHost(OverlayLayer *layer) : QWidget(layer)
    {
        setObjectName(QStringLiteral("snack-bar-host"));
        hide();
        auto *fill = new QVBoxLayout(this);
        fill->setContentsMargins(0, 0, 0, 0);
        // The cover calls place() at once, which returns early as there is no bar yet.
        new WindowCover(this, [this](const QRect &) { place(); });
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { finish(SnackBarClosedReason::Timeout); });
    }

    // A window closed with messages pending still answers everyone who waits, for the bar on show
    // as well as for those never shown.
    ~SnackBarHost() override
    {
        for (auto &entry : m_queue)
            entry.completion->complete(SnackBarClosedReason::Hidden);
        if (m_current)
            m_current->completion->complete(SnackBarClosedReason::Hidden);
    }

    static SnackBarHost *of(QWidget *context, bool create)
    {
        OverlayLayer *layer = OverlayLayer::of(context, create);
        if (!layer)
            return nullptr;
        if (auto *host = layer->find<SnackBarHost>())
            return host;
        return create ? new SnackBarHost(layer) : nullptr;
    }

    std::shared_ptr<detail::RouteCompletion> enqueue(const QString &message, SnackBarOptions options)
    {
        Entry entry{message, std::move(options), std::make_shared<detail::RouteCompletion>()};
        // Copied before the entry is moved into the queue; the caller's share keeps the completion
        // alive after the entry is gone.
        auto completion = entry.completion;
        m_queue.push_back(std::move(entry));
        if (!m_current)
            showNext();
        return completion;
    }

    // The single way a bar ends, whether by timeout, by its action or by hideCurrentSnackBar.
    // Without a current bar it does nothing.
    void finish(SnackBarClosedReason reason)
    {
        if (!m_current)
            return;
        m_timer.stop();
        // Moved out and cleared first, so that showNext can fill m_current again while the old
        // completion is still at hand.
        auto done = std::move(*m_current);
        m_current.reset();
        if (m_bar) {
            layout()->removeWidget(m_bar);
            m_bar->hide();
            // Deleted later, not here: this may run inside the click of a button that belongs to
            // the bar.
            m_bar->deleteLater();
        }
        hide();
        done.completion->complete(reason);
        if (!m_queue.empty())
            showNext();
    }

private:
    struct Entry {
        QString message;
        SnackBarOptions options;
        std::shared_ptr<detail::RouteCompletion> completion;
    };

    // The queue must not be empty.
    void showNext()
    {
        m_current = std::move(m_queue.front());
        m_queue.pop_front();
        m_bar = new QWidget(this);
        m_bar->setObjectName(QStringLiteral("snack-bar"));
        auto *row = new QHBoxLayout(m_bar);
        row->setContentsMargins(18, 12, 12, 12);
        row->setSpacing(12);
        auto *text = plainLabel(m_current->message, Theme::font(Theme::TextStyle::BodyMedium), Theme::color(Theme::kOnSurface));
        text->setObjectName(QStringLiteral("snack-bar-text"));
        row->addWidget(text, 1);
        // A label without a callback, or a callback without a label, gives no button.
        if (!m_current->options.actionLabel.isEmpty() && m_current->options.onAction) {
            auto *action = new AccentButton(m_current->options.actionLabel, std::nullopt, AccentButton::Kind::Text);
            action->setObjectName(QStringLiteral("snack-bar-action"));
            connect(action, &QAbstractButton::clicked, this, [this] {
                // Copied before finish(), which clears m_current and may already put the next
                // message in its place. The callback then runs with this bar gone.
                auto onAction = m_current ? m_current->options.onAction : nullptr;
                finish(SnackBarClosedReason::Action);
                if (onAction)
                    onAction();
            });
            row->addWidget(action);
        }
        layout()->addWidget(m_bar);
        show();
        raise();
        m_bar->show();
        place();
        // The time counts from the showing, so a message that waited in the queue still gets its
        // full duration.
        m_timer.start(m_current->options.duration.value_or(overlayTimings().snackBarDisplay));
    }

    void place()
    {
        const QWidget *area = parentWidget();
        if (!m_bar)
            return;
        // In a window 800 wide the bar is 560 wide at x = 120; in one 400 wide it is 352 wide at x
        // = 24.
        const int width = std::min(kSnackMaxWidth, area->width() - 2 * kSnackMargin);
        // 48 is the least height, and also the result when the layout answers -1 because its
        // height does not depend on the width.
        const int height = std::max(48, m_bar->layout()->heightForWidth(width));
        setGeometry((area->width() - width) / 2, area->height() - kSnackMargin - height, width, height);
        raise();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::white(0.1), 1));
        // The half-pixel inset puts the one-pixel outline on whole pixels and keeps it inside the
        // widget.
        painter.setBrush(Theme::color(Theme::kSurface).lighter(135));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }

    std::deque<Entry> m_queue;
    std::optional<Entry> m_current;
    QPointer<QWidget> m_bar;
    QTimer m_timer;
};

QCoro::Task<SnackBarClosedReason> awaitSnackBar(std::shared_ptr<detail::RouteCompletion> completion)
{
    const auto reason = co_await detail::awaitRoute<SnackBarClosedReason>(std::move(completion));
    // A completion that carries no reason counts as hidden.
    co_return reason.value_or(SnackBarClosedReason::Hidden);
}

// ---- Sheets and dialogs --------------------------------------------------------------------

constexpr int kSheetMaxWidth = 640;
// A sheet's panel stands this far above the window's bottom edge.
constexpr int kSheetLift = 12;
constexpr int kDialogMaxWidth = 480;
constexpr qreal kModalRadius = 24;

// Covers the window with a darkening scrim and holds the content in m_panel. Whether it is open is
// told by the completion alone: close() marks it done at once, while the widget lives on until the
// event loop deletes it.
class ModalOverlay : public QWidget, public detail::ModalSurface {
public:
    ModalOverlay(OverlayLayer *layer, const AppTheme &theme, detail::ModalKind kind, const detail::OverlayBuilder &builder,
                 bool dismissible)
        : QWidget(layer), m_kind(kind), m_dismissible(dismissible),
          m_completion(std::make_shared<detail::RouteCompletion>()), m_returnFocus(QApplication::focusWidget())
    {
        // Opened from a themed page, it wears that page's theme as it stands, though it lies over
        // the whole window outside the page.
        (new AnimatedTheme(this, std::chrono::milliseconds(0), QEasingCurve::Linear))->setTarget(theme, true);
        setObjectName(kind == detail::ModalKind::BottomSheet ? QStringLiteral("modal-bottom-sheet")
                                                               : QStringLiteral("modal-dialog"));
        // Takes the focus for its keys, but Tab goes to its controls.
        setFocusPolicy(Qt::ClickFocus);
        // A control of the content that turns itself off under the focus leaves it here, not to the page below.
        setFocusRestingPlace(this, this);
        m_panel = new QWidget(this);
        m_panel->setObjectName(QStringLiteral("modal-panel"));
        auto *layout = new QVBoxLayout(m_panel);
        // A sheet's content is its own panel; a dialog's sits on the dialog's.
        if (kind == detail::ModalKind::BottomSheet)
            layout->setContentsMargins(0, 0, 0, 0);
        else
            layout->setContentsMargins(20, 22, 20, 22);
        // The builder runs once, here, and may return null, which leaves the panel empty.
        m_content = builder ? builder(m_panel) : nullptr;
        if (m_content)
            layout->addWidget(m_content);
        m_appear = new QVariantAnimation(this);
        m_appear->setStartValue(0.0);
        m_appear->setEndValue(1.0);
        m_appear->setDuration(int(kind == detail::ModalKind::BottomSheet ? overlayTimings().sheetSlide.count()
                                                                          : overlayTimings().fade.count()));
        m_appear->setEasingCurve(QEasingCurve::OutCubic);
        // Each step moves the sheet and repaints the scrim, both of which read the animation's
        // current value.
        connect(m_appear, &QVariantAnimation::valueChanged, this, [this] {
            place(rect());
            update();
        });
        // Comes after m_panel and m_content are set, since the cover places them immediately.
        new WindowCover(this, [this](const QRect &r) {
            setGeometry(r);
            place(r);
        });
        show();
        raise();
        m_panel->show();
        m_appear->start();
        // The focus chain is a ring through the whole window, so the next widget counts only if it
        // lies in the panel. Otherwise the overlay itself takes the focus, which lets Escape reach
        // keyPressEvent.
        QWidget *first = m_panel->nextInFocusChain();
        if (first && m_panel->isAncestorOf(first) && first->focusPolicy() != Qt::NoFocus)
            first->setFocus(Qt::PopupFocusReason);
        else
            setFocus(Qt::PopupFocusReason);
    }

    // A modal destroyed with its window, without close(), still releases its waiter, with no
    // value.
    ~ModalOverlay() override { m_completion->complete({}); }

    std::shared_ptr<detail::RouteCompletion> completion() const { return m_completion; }
    bool isOpen() const override { return !m_completion->done; }

    // The first call decides the value and later ones are ignored. Hiding comes before the focus
    // goes back, and the deletion is left to the event loop, because the call often comes from a
    // button inside the panel.
    void close(std::any value) override
    {
        if (m_completion->done)
            return;
        m_completion->complete(std::move(value));
        hide();
        if (m_returnFocus)
            m_returnFocus->setFocus(Qt::PopupFocusReason);
        deleteLater();
    }

protected:
    // Tab keeps to the dialog: the page under the scrim is out of reach.
    bool focusNextPrevChild(bool next) override
    {
        moveFocusWithin(m_panel, next);
        // True tells Qt that the focus has been dealt with, so it does not look further in the
        // parent.
        return true;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double t = m_appear->currentValue().toDouble();
        // The scrim darkens with the animation, up to 54 % black.
        painter.fillRect(rect(), Theme::black(0.54 * t));
        if (m_kind == detail::ModalKind::BottomSheet)
            return;
        const QRectF box = QRectF(m_panel->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, kModalRadius, kModalRadius);
        // Fades the dialog's background and outline; the controls are child widgets and paint
        // themselves without it.
        painter.setOpacity(t);
        painter.setPen(QPen(Theme::white(0.1), 1));
        painter.setBrush(AppTheme::of(this).canvas);
        painter.drawPath(shape);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // Accepted even where it closes nothing, so that a press does not travel on to the parent
        // widgets.
        event->accept();
        // A press the content leaves unhandled arrives here too, so the position has to be checked
        // against the panel.
        if (m_dismissible && !m_panel->geometry().contains(event->position().toPoint()))
            close({});
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && m_dismissible) {
            close({});
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    void place(const QRect &area)
    {
        // The first placing happens before the animation has started, with the sheet fully below
        // the edge.
        const double t = m_appear ? m_appear->currentValue().toDouble() : 0.0;
        if (m_kind == detail::ModalKind::BottomSheet) {
            // The content can narrow the sheet through its own maximum width.
            int width = std::min(kSheetMaxWidth, area.width());
            if (m_content)
                width = std::min(width, m_content->maximumWidth());
            const int wanted = m_panel->layout()->hasHeightForWidth() ? m_panel->layout()->heightForWidth(width)
                                                                       : m_panel->sizeHint().height();
            // At least 120 high, but never above nine tenths of the window, which wins in a very
            // low one.
            const int height = std::min(std::max(wanted, 120), int(area.height() * 0.9));
            // For an area 600 high and a sheet of 300, y runs from 600, just out of sight, to 600
            // - 312 = 288, which leaves the 12 pixels of lift below it.
            const int y = area.height() - int((height + kSheetLift) * t);
            m_panel->setGeometry((area.width() - width) / 2, y, width, height);
        } else {
            // Keeps 24 pixels free on either side: 1000 wide gives a dialog of 480 at x = 260, 400
            // wide one of 352 at x = 24. A dialog does not move with the animation, it only fades.
            const int width = std::min(kDialogMaxWidth, area.width() - 48);
            const int wanted = m_panel->layout()->hasHeightForWidth() ? m_panel->layout()->heightForWidth(width)
                                                                       : m_panel->sizeHint().height();
            const int height = std::min(wanted, area.height() - 48);
            m_panel->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
        }
    }

    detail::ModalKind m_kind;
    bool m_dismissible;
    std::shared_ptr<detail::RouteCompletion> m_completion;
    // The widget that had the focus before the modal was built. It may be deleted while the modal
    // is open, hence the guarded pointer.
    QPointer<QWidget> m_returnFocus;
    QWidget *m_panel;
    QWidget *m_content = nullptr;
    QVariantAnimation *m_appear = nullptr;
};

// ---- Tooltips ------------------------------------------------------------------------------

class TooltipBubble : public QWidget {
public:
    TooltipBubble(OverlayLayer *layer, QWidget *anchor, const QString &text)
        : QWidget(layer), m_anchor(anchor), m_completion(std::make_shared<detail::RouteCompletion>())
    {
        setObjectName(QStringLiteral("app-tooltip"));
        // The mouse goes through the bubble to whatever lies under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 6, 10, 6);
        auto *label = plainLabel(text, Theme::font(Theme::TextStyle::BodySmall), Theme::color(Theme::kOnSurface));
        label->setObjectName(QStringLiteral("app-tooltip-text"));
        label->setWordWrap(false);
        layout->addWidget(label);
        // The placing below needs the final size.
        adjustSize();
        QWidget *window = anchor->window();
        const auto inLayer = [&](QPoint point) { return layer->mapFrom(window, anchor->mapTo(window, point)); };
        const QPoint below = inLayer(QPoint(anchor->width() / 2, anchor->height() + 6));
        // Centred under the anchor but kept 4 pixels from the sides: in a layer 300 wide, a bubble
        // of 120 under a centre at 280 moves from 220 to 176. The inner max keeps the upper bound
        // from falling below the lower one, which std::clamp does not allow, when the bubble is
        // wider than the layer.
        int x = std::clamp(below.x() - width() / 2, 4, std::max(4, layer->width() - width() - 4));
        int y = below.y();
        // No room below, so it goes above. With an anchor at 570, 24 high, a bubble of 28 would
        // end at 628 in a layer of 600, and is put at 570 - 28 - 6 = 536 instead.
        if (y + height() > layer->height())
            y = inLayer(QPoint(0, 0)).y() - height() - 6;
        move(x, y);
        show();
        raise();
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { dismiss(); });
        m_timer.start(overlayTimings().tooltipDisplay);
    }
    ~TooltipBubble() override { m_completion->complete({}); }

    QWidget *anchor() const { return m_anchor; }
    std::shared_ptr<detail::RouteCompletion> completion() const { return m_completion; }

    // The completion is marked done first, so current() no longer finds this bubble while it waits
    // for its deletion.
    void dismiss()
    {
        m_completion->complete({});
        hide();
        deleteLater();
    }

    static TooltipBubble *current(QWidget *context)
    {
        OverlayLayer *layer = OverlayLayer::of(context, false);
        if (!layer)
            return nullptr;
        for (QObject *child : layer->children()) {
            auto *bubble = dynamic_cast<TooltipBubble *>(child);
            if (bubble && !bubble->m_completion->done)
                return bubble;
        }
        return nullptr;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::white(0.12), 1));
        painter.setBrush(Theme::color(Theme::kSurface).lighter(140));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    // The bubble belongs to the layer and not to the anchor, so the anchor can be deleted first;
    // anchor() is null then.
    QPointer<QWidget> m_anchor;
    std::shared_ptr<detail::RouteCompletion> m_completion;
    QTimer m_timer;
};

// Leaves at most one live bubble per window, since the old one is dismissed first. A tooltip for
// the window itself is not shown, and its completion is done at once.
std::shared_ptr<detail::RouteCompletion> openTooltip(QWidget *anchor, const QString &text)
{
    QWidget *window = anchor->window();
    if (TooltipBubble *old = TooltipBubble::current(window))
        old->dismiss();
    if (window == anchor) {
        auto done = std::make_shared<detail::RouteCompletion>();
        done->complete({});
        return done;
    }
    return (new TooltipBubble(OverlayLayer::of(window, true), anchor, text))->completion();
}

// Found again by its name: without Q_OBJECT, findChild<TooltipFilter *> would take any child for one.
const QString kTooltipFilterName = QStringLiteral("app-tooltip-filter");

// Replaces Qt's own tooltip for the widget it is a child of, and takes the bubble away when the
// pointer leaves, the widget hides or a button is pressed.
class TooltipFilter : public QObject {
public:
    explicit TooltipFilter(QWidget *widget) : QObject(widget) { setObjectName(kTooltipFilterName); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Holds because setAppTooltip installs the filter on the widget and on nothing else.
        auto *widget = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::ToolTip:
            if (!widget->toolTip().isEmpty())
                spawn(showTooltip(widget, widget->toolTip()));
            // Consumed even when the text is empty, so Qt's tooltip does not appear either way.
            return true;
        case QEvent::Leave:
        case QEvent::Hide:
        case QEvent::MouseButtonPress:
            // The window's bubble may belong to another widget by now, and is left alone then.
            if (TooltipBubble *bubble = TooltipBubble::current(widget->window()); bubble && bubble->anchor() == widget)
                bubble->dismiss();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Not a coroutine itself: the message is copied into the queue before this returns, so the
// reference is not needed while the caller waits.
QCoro::Task<SnackBarClosedReason> showSnackBar(QWidget *context, const QString &message, SnackBarOptions options)
{
    SnackBarHost *host = SnackBarHost::of(context, true);
    // Null only for a null context; the answer is then ready at once.
    if (!host)
        return []() -> QCoro::Task<SnackBarClosedReason> { co_return SnackBarClosedReason::Hidden; }();
    return awaitSnackBar(host->enqueue(message, std::move(options)));
}

void hideCurrentSnackBar(QWidget *context)
{
    // Without a host there is nothing to hide, and none is created. A queued message follows
    // straight away.
    if (SnackBarHost *host = SnackBarHost::of(context, false))
        host->finish(SnackBarClosedReason::Hidden);
}

std::shared_ptr<detail::RouteCompletion> detail::openModal(QWidget *context, ModalKind kind, OverlayBuilder builder,
                                                           bool dismissible)
{
    // A null context opens nothing and gives a finished completion with no value, so awaiting it
    // does not hang.
    if (!context) {
        auto none = std::make_shared<RouteCompletion>();
        none->complete({});
        return none;
    }
    return (new ModalOverlay(OverlayLayer::of(context, true), AppTheme::of(context), kind, builder, dismissible))->completion();
}

QWidget *detail::modalLayer(QWidget *context)
{
    return OverlayLayer::of(context, true);
}

bool detail::closeModal(QWidget *inside, std::any value)
{
    // Starts at `inside` itself and stops at the first modal on the way up, so with several open
    // only the one around the widget closes. False means that there was none.
    for (QWidget *w = inside; w; w = w->parentWidget()) {
        if (auto *overlay = dynamic_cast<detail::ModalSurface *>(w)) {
            overlay->close(std::move(value));
            return true;
        }
    }
    return false;
}

bool isModalOverlayOpen(const QWidget *context)
{
    // The const_cast changes nothing in the window, because the lookup is told not to create a
    // layer.
    const OverlayLayer *layer = OverlayLayer::of(const_cast<QWidget *>(context), false);
    if (!layer)
        return false;
    for (QObject *child : layer->children()) {
        // A closed modal stays a child until it is deleted, so finding one is not enough.
        if (auto *modal = dynamic_cast<detail::ModalSurface *>(child); modal && modal->isOpen())
            return true;
    }
    return false;
}

SheetDragHandle::SheetDragHandle(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sheet-drag-handle"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// A 36x4 bar in the middle: in a handle 400 wide and 12 high it starts at x = 182, y = 4.
QRectF SheetDragHandle::bar() const
{
    return {width() / 2.0 - 18, height() / 2.0 - 2, 36, 4};
}

void SheetDragHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::white(0.25));
    painter.drawRoundedRect(bar(), 2, 2);
}

QCoro::Task<bool> showConfirmDialog(QWidget *context, const QString &title, const QString &message,
                                    const QString &confirmLabel, const QString &cancelLabel)
{
    // The texts are captured by value, so the builder does not depend on the caller's strings.
    auto builder = [title, message, confirmLabel, cancelLabel](QWidget *) -> QWidget * {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        auto *heading = plainLabel(title, Theme::font(Theme::TextStyle::TitleMedium, QFont::Bold), QColor());
        heading->setObjectName(QStringLiteral("dialog-title"));
        followThemeText(heading, &AppTheme::bodyText);
        auto *text = plainLabel(message, Theme::font(Theme::TextStyle::BodyMedium), QColor());
        text->setObjectName(QStringLiteral("dialog-message"));
        followThemeText(text, &AppTheme::onSurfaceMuted);
        column->addWidget(heading);
        column->addWidget(text);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto *cancel = new AccentButton(cancelLabel, std::nullopt, AccentButton::Kind::Text);
        cancel->setObjectName(QStringLiteral("dialog-cancel"));
        auto *confirm = new AccentButton(confirmLabel, std::nullopt, AccentButton::Kind::Filled);
        confirm->setObjectName(QStringLiteral("dialog-confirm"));
        QObject::connect(cancel, &QAbstractButton::clicked, cancel, [cancel] { closeOverlay(cancel, false); });
        QObject::connect(confirm, &QAbstractButton::clicked, confirm, [confirm] { closeOverlay(confirm, true); });
        buttons->addWidget(cancel);
        buttons->addWidget(confirm);
        column->addLayout(buttons);
        return content;
    };
    auto completion = detail::openModal(context, detail::ModalKind::Dialog, builder, true);
    const std::optional<bool> answer = co_await detail::awaitRoute<bool>(std::move(completion));
    // Escape, a press beside the dialog or its destruction bring no bool, and count as a refusal
    // just like the cancel button.
    co_return answer.value_or(false);
}

void setAppTooltip(QWidget *widget, const QString &text)
{
    widget->setToolTip(text);
    // One filter per widget is enough: it reads the tooltip text when the event comes, so a later
    // call only has to change the text.
    if (!widget->findChild<QObject *>(kTooltipFilterName, Qt::FindDirectChildrenOnly))
        widget->installEventFilter(new TooltipFilter(widget));
}

QCoro::Task<> showTooltip(QWidget *anchor, const QString &text)
{
    auto completion = openTooltip(anchor, text);
    // The completion never carries a value here; awaiting it only tells when the bubble is gone,
    // be it by timeout, dismissal or replacement.
    co_await detail::awaitRoute<std::monostate>(std::move(completion));
}
