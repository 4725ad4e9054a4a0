#include "features/special_experience/experience_host.h"

#include "features/special_experience/stage_layers.h"
#include "platform/memory_release.h"
#include "platform/reduced_motion.h"
#include "shared/controls.h"
#include "shared/key_dispatcher.h"
#include "shared/navigation.h"
#include "shared/scroll_source.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Values = ExperienceFrameValues;
using Focus = ExperienceFrameValues::Focus;
const QEasingCurve kOutCubic(QEasingCurve::OutCubic);

const Values kValues[] = {
    // The lab keeps the application's colour scheme; its theme carries only the solved page's look,
    // which comes and goes at once.
    {ExperienceKind::BreakingBad, Values::ThemeBlend{0ms, QEasingCurve(QEasingCurve::Linear)}, {}, Focus::NeverFocused,
     Values::FocusHandler, 36s},
    {ExperienceKind::HarryPotter, Values::ThemeBlend{420ms, kOutCubic}, {}, Focus::AutofocusWhileActive,
     Values::FocusHandler, 0s},
    {ExperienceKind::StrangerThings, std::nullopt, QStringLiteral("stranger-things-stage"), Focus::Autofocus,
     Values::FocusHandler | Values::AppWideHandler, 28s},
    {ExperienceKind::HouseOfDragon, Values::ThemeBlend{520ms, kOutCubic}, QStringLiteral("house-dragon-stage"),
     Focus::NoAutofocus, Values::AppWideHandler, 16s},
    {ExperienceKind::Silo, Values::ThemeBlend{420ms, kOutCubic}, QStringLiteral("silo-stage"), Focus::Autofocus,
     Values::AppWideHandler, 18s},
    {ExperienceKind::Interstellar, Values::ThemeBlend{480ms, kOutCubic}, QStringLiteral("interstellar-stage"),
     Focus::Autofocus, Values::AppWideHandler, 26s},
    {ExperienceKind::MoneyHeist, Values::ThemeBlend{460ms, kOutCubic}, QStringLiteral("money-heist-stage"),
     Focus::Autofocus, Values::AppWideHandler, 16s},
    {ExperienceKind::RickAndMorty, Values::ThemeBlend{420ms, QEasingCurve(QEasingCurve::Linear)},
     QStringLiteral("rick-morty-stage"), Focus::NoAutofocus, Values::AppWideHandler, 10s},
};

struct Registered {
    ExperienceKind kind;
    int id;
    ExperienceFactory factory;
};

struct KeptPictures {
    std::optional<ExperienceKind> kind;
    std::function<void()> release;
};

// GUI thread only; the caches it names live as long as the process.
std::vector<KeptPictures> &keptPictures()
{
    static auto *caches = new std::vector<KeptPictures>;
    return *caches;
}

std::vector<Registered> &registry()
{
    static auto *entries = new std::vector<Registered>;
    return *entries;
}

// Holds the keyboard focus for the experience; draws nothing.
class FocusNode : public QWidget {
public:
    explicit FocusNode(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("experience-focus-node"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(0, 0);
    }
};

} // namespace

const ExperienceFrameValues &experienceFrameValues(ExperienceKind kind)
{
    return *std::find_if(std::begin(kValues), std::end(kValues), [kind](const Values &v) { return v.kind == kind; });
}

ExperienceHost::ExperienceHost(const ExperienceFrameValues &values, const QString &key, QWidget *child,
                               ExperienceScope *scope, QWidget *parent)
    : QWidget(parent), m_values(values), m_key(key), m_child(child), m_scope(scope)
{
    setProperty("experienceKey", key);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    scope->setParent(this);
    layout->addWidget(scope);
    if (values.theme) {
        m_theme = new AnimatedTheme(scope, values.theme->duration, values.theme->curve);
        connect(m_theme, &AnimatedTheme::settled, this, &ExperienceHost::noteEnded);
    }

    m_stage = new QWidget;
    if (!values.stageKey.isEmpty())
        m_stage->setObjectName(values.stageKey);
    m_stack = new QStackedLayout(m_stage);
    m_stack->setStackingMode(QStackedLayout::StackAll);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // It holds the focus for the experience's keys but shows nothing, so it is no stop of Tab; made
    // before the page goes in, it stands before the page's controls, and the first Tab from it lands
    // on the page's first one.
    m_focus = new FocusNode(m_stage);
    m_focus->setFocusPolicy(values.focus == Focus::NeverFocused ? Qt::NoFocus : Qt::ClickFocus);
    if (child)
        m_stack->addWidget(child);
    scope->setContent(m_stage);
    // Shown or hidden with the route that holds the page.
    m_stage->installEventFilter(this);

    // A control of the stage that goes or turns itself off under the focus (an exit button) leaves it here.
    setFocusRestingPlace(this, m_focus);
    // The focus handler holds the whole region: a press counts wherever the focus is inside it. One
    // handler for both ways, so a press is decided once.
    m_keyHandler = appKeyDispatcher().addHandler(this, [this](const QKeyEvent &press) {
        if (!(m_values.escapeVia & Values::AppWideHandler) && !hasFocusInRegion())
            return false;
        return handleEscape(press);
    });

    // A refused pop of the page's route runs the way out; the navigator finds the guard within the page.
    new RoutePopGuard(this, [this] { return isIdle(); }, [this] { runWayOut(); });

    connect(&reducedMotion(), &ReducedMotionSource::changed, this, &ExperienceHost::updateReduceMotion);
    connect(&appLifecycle(), &AppLifecycleSource::changed, this, [this](AppLifecycleState state) { onLifecycleChanged(state); });
    updateReduceMotion();
}

ExperienceHost::~ExperienceHost()
{
    // A page closed while its experience ran: what the themed page kept goes with it.
    if (!m_ended) {
        for (const KeptPictures &kept : keptPictures()) {
            if (!kept.kind || *kept.kind == m_values.kind)
                kept.release();
        }
        releaseFreedMemoryLater();
    }
    if (m_keyHandler)
        appKeyDispatcher().removeHandler(m_keyHandler);
    if (m_routing)
        qApp->removeEventFilter(this);
    if (m_cursorShown)
        QGuiApplication::restoreOverrideCursor();
}

ScrollOffsetFeed *ExperienceHost::pageScroll() const
{
    const auto *source = dynamic_cast<const ScrollOffsetSource *>(m_child.data());
    return source ? source->scrollOffsetFeed() : nullptr;
}

void ExperienceHost::addLayer(QWidget *layer, bool decorative, QWidget *below)
{
    if (decorative)
        layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_stack->addWidget(layer);
    layer->show();
    if (below && below->parentWidget() == m_stage)
        layer->stackUnder(below);
    else
        layer->raise();
    if (auto *chrome = qobject_cast<StageChromeLayer *>(layer)) {
        m_chromeLayers.append(chrome);
        chrome->installEventFilter(this);
        connect(chrome, &StageChromeLayer::chromeMoved, this, &ExperienceHost::publishChrome);
        connect(chrome, &QObject::destroyed, this, &ExperienceHost::publishChrome, Qt::QueuedConnection);
        publishChrome();
    }
}

void ExperienceHost::dropLayer(QObject *layer)
{
    auto *widget = qobject_cast<QWidget *>(layer);
    if (!widget) {
        delete layer;
        return;
    }
    widget->hide();
    widget->deleteLater();
}

void ExperienceHost::publishChrome()
{
    QList<QRect> rects;
    m_chromeLayers.removeAll(nullptr);
    for (const QPointer<StageChromeLayer> &layer : std::as_const(m_chromeLayers)) {
        if (layer->isHidden())
            continue;
        const QPoint at = layer->mapTo(m_stage, QPoint());
        for (const QRect &rect : layer->chromeRects())
            rects.append(rect.translated(at));
    }
    m_scope->setChromeRects(rects);
}

void ExperienceHost::setPointerWanted(bool wanted)
{
    if (wanted == m_pointerWanted)
        return;
    m_pointerWanted = wanted;
    updateRouting();
}

void ExperienceHost::setStageCursor(std::optional<Qt::CursorShape> shape)
{
    m_cursorWanted = shape;
    showCursor();
}

void ExperienceHost::updateRouting()
{
    const bool routing = m_pointerWanted && !m_covered && m_stage->isVisible();
    if (routing == m_routing)
        return;
    m_routing = routing;
    // The window sees every move, also over widgets that track no mouse.
    if (routing) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
        if (std::exchange(m_pointerInside, false))
            pointerLeft();
    }
    showCursor();
}

void ExperienceHost::showCursor()
{
    const std::optional<Qt::CursorShape> shape = m_routing ? m_cursorWanted : std::nullopt;
    if (shape == m_cursorShown)
        return;
    if (!shape)
        QGuiApplication::restoreOverrideCursor();
    else if (!m_cursorShown)
        QGuiApplication::setOverrideCursor(*shape);
    else
        QGuiApplication::changeOverrideCursor(*shape);
    m_cursorShown = shape;
}

bool ExperienceHost::routeWindowPointer(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const QPointF global = static_cast<QMouseEvent *>(event)->globalPosition();
        const QPointF local = m_stage->mapFromGlobal(global);
        // Over the stage means over what the stage shows, not over a sheet or a page above it.
        QWidget *top = window();
        const QWidget *hit = top->childAt(top->mapFromGlobal(global).toPoint());
        const bool over = QRectF(m_stage->rect()).contains(local) && hit && (hit == m_stage || m_stage->isAncestorOf(hit));
        if (!over) {
            if (std::exchange(m_pointerInside, false))
                pointerLeft();
            return false;
        }
        m_pointerInside = true;
        return routePointer(event->type(), global, local);
    }
    case QEvent::Leave:
        if (std::exchange(m_pointerInside, false))
            pointerLeft();
        return false;
    default:
        return false;
    }
}

void ExperienceHost::syncTheme()
{
    if (m_theme)
        m_theme->setTarget(isThemeApplied() ? appliedTheme() : AppTheme::plain(), m_reduceMotion);
    noteEnded();
}

void ExperienceHost::noteEnded()
{
    if (!isIdle()) {
        m_ended = false;
        return;
    }
    // Once the theme has blended out: the plain page no longer draws what the themed page kept.
    if (m_ended || (m_theme && m_theme->isRunning()))
        return;
    m_ended = true;
    for (const KeptPictures &kept : keptPictures()) {
        if (!kept.kind || *kept.kind == m_values.kind)
            kept.release();
    }
    onEnded();
    // The exit let go of its layers and the themed page's pictures, tens of megabytes that the
    // allocator would otherwise keep resident.
    QMetaObject::invokeMethod(this, [] { releaseFreedMemoryLater(); }, Qt::QueuedConnection);
}

void ExperienceHost::syncPhase()
{
    if (m_values.focus == Focus::AutofocusWhileActive) {
        m_focus->setFocusPolicy(isIdle() ? Qt::NoFocus : Qt::ClickFocus);
        // A control of the page that holds the focus (the button just pressed from the keyboard)
        // keeps it: Escape counts anywhere in the region, and the user goes on from where they are.
        if (!isIdle() && isVisible() && !hasFocusInRegion())
            m_focus->setFocus(Qt::OtherFocusReason);
    }
    syncTheme();
}

bool ExperienceHost::focusNextPrevChild(bool next)
{
    // An overlay over the whole stage keeps Tab to itself: the page under it is out of sight. The
    // topmost counts; chrome and control layers leave the page in reach.
    const QObjectList &layers = m_stage->children();
    for (auto it = layers.crbegin(); it != layers.crend(); ++it) {
        auto *layer = qobject_cast<QWidget *>(*it);
        if (!layer || layer == m_child || layer == m_focus || !layer->isVisible() ||
            layer->testAttribute(Qt::WA_TransparentForMouseEvents) || qobject_cast<StageChromeLayer *>(layer))
            continue;
        if (layer->geometry().contains(m_stage->rect())) {
            moveFocusWithin(layer, next);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

bool ExperienceHost::hasFocusInRegion() const
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

bool ExperienceHost::handleEscape(const QKeyEvent &press)
{
    if (press.key() != Qt::Key_Escape || press.isAutoRepeat() || isIdle())
        return false;
    runWayOut();
    return true;
}

bool ExperienceHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_stage && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        updateRouting();
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::ShowToParent
        || event->type() == QEvent::HideToParent) {
        if (std::any_of(m_chromeLayers.cbegin(), m_chromeLayers.cend(), [watched](const auto &layer) { return layer == watched; }))
            publishChrome();
    }
    if (m_routing && watched->isWindowType() && watched == window()->windowHandle() && routeWindowPointer(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool ExperienceHost::event(QEvent *event)
{
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        watchNavigator();
        if (event->type() == QEvent::Show && m_values.focus == Focus::Autofocus)
            m_focus->setFocus(Qt::OtherFocusReason);
    }
    return result;
}

void ExperienceHost::watchNavigator()
{
    disconnect(m_navigatorConnection);
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        m_covered = false;
        updateReduceMotion();
        updateRouting();
        return;
    }
    auto sync = [this, navigator] {
        QWidget *top = navigator->topPage();
        m_covered = top && top != this && !top->isAncestorOf(this);
        updateReduceMotion();
        updateRouting();
    };
    m_navigatorConnection = connect(navigator, &Navigator::routesChanged, this, sync);
    sync();
}

void ExperienceHost::updateReduceMotion()
{
    const ReducedMotionSource &source = reducedMotion();
    const bool reduce = source.prefersReducedMotion() || source.accessibleNavigation() || m_covered;
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    if (reduce && m_theme)
        m_theme->finish();
    onReduceMotionChanged(reduce);
    Q_EMIT reduceMotionChanged(reduce);
}

ExperienceRegistration::ExperienceRegistration(ExperienceKind kind, ExperienceFactory factory) : m_kind(kind)
{
    static int nextId = 1;
    m_id = nextId++;
    registry().push_back({kind, m_id, std::move(factory)});
}

ExperienceRegistration::~ExperienceRegistration()
{
    std::erase_if(registry(), [this](const Registered &entry) { return entry.id == m_id; });
}

ExperienceHost *createRegisteredExperience(ExperienceKind kind, const QString &key, QWidget *child)
{
    const auto &entries = registry();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->kind == kind)
            return it->factory(key, child);
    }
    return nullptr;
}

void releaseKeptPicturesWhenEnded(std::optional<ExperienceKind> kind, std::function<void()> release)
{
    keptPictures().push_back({kind, std::move(release)});
}
