/*
 * Lets widgets find the themed scopes above them and follow their changes. Lookups climb through
 * enclosingWidget one step at a time, and the static queries fall back to a plain answer when they
 * find no scope. A scope's setters emit changed at once, or hold it back until the last NotifyOnce
 * ends. ExperienceScopeWatcher passes the followed signal on to a callback and looks the scopes up
 * again when its widget is moved or shown.
 */
#include "shared/experience_scopes.h"

#include "shared/navigation.h"

#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

// The proxy is known only to the top widget of an embedded page, so it is asked for once the
// parents run out. The climb ends with null when there is no proxy, no scene or no view; of
// several views, the first is taken. The widget itself must not be null.
QWidget *enclosingWidget(const QWidget *widget)
{
    if (QWidget *parent = widget->parentWidget())
        return parent;
    const QGraphicsProxyWidget *proxy = widget->graphicsProxyWidget();
    if (!proxy || !proxy->scene())
        return nullptr;
    const QList<QGraphicsView *> views = proxy->scene()->views();
    return views.isEmpty() ? nullptr : views.first();
}

// Holders nest by count: with two alive, the end of the first only lowers the count from 2 to 1,
// and the end of the second notifies.
ExperienceScope::NotifyOnce::NotifyOnce(ExperienceScope *scope) : m_scope(scope)
{
    if (scope)
        ++scope->m_holding;
}

ExperienceScope::NotifyOnce::~NotifyOnce()
{
    // The pointer reads null if the scope died first, and then nothing is left to do. The count
    // must drop before the held flag is looked at, or a hold without changes would never end.
    if (!m_scope || --m_scope->m_holding > 0 || !m_scope->m_held)
        return;
    // Cleared before emitting, so that a slot opening its own NotifyOnce does not find the old
    // flag and notify a second time.
    m_scope->m_held = false;
    Q_EMIT m_scope->changed();
}

ExperienceScope::ExperienceScope(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void ExperienceScope::setContent(QWidget *content)
{
    // Without this check, passing the current content again would delete the very widget being
    // set.
    if (content == m_content)
        return;
    // Deleting the widget also takes it out of the layout. If it was already destroyed elsewhere,
    // the guarded pointer is null and the delete does nothing.
    delete m_content;
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

void ExperienceScope::setChromeRects(const QList<QRect> &rects)
{
    if (rects == m_chromeRects)
        return;
    m_chromeRects = rects;
    Q_EMIT chromeChanged();
}

// Works in the widget's own coordinates and only ever moves the box down. With chrome covering y 0
// to 29 and a gap of 8, a box at y 0 moves to 29 + 1 + 8 = 38.
QRect clearOfExperienceChrome(const QWidget *widget, QRect box, int gap)
{
    const QList<ExperienceScope *> scopes = ExperienceScope::scopesAbove(widget);
    const QWidget *content = scopes.isEmpty() ? nullptr : scopes.first()->content();
    // mapTo below needs the content to be a real ancestor. A widget outside it, such as the chrome
    // itself, or one reached only through a graphics proxy, gets its box back unchanged.
    if (!content || !content->isAncestorOf(widget) || scopes.first()->chromeRects().isEmpty())
        return box;
    // Where the widget stands in the content with the page scrolled to its top: the chrome stays in
    // place while the page scrolls under it.
    QPoint offset = widget->mapTo(content, QPoint());
    for (const QWidget *w = widget->parentWidget(); w && w != content; w = w->parentWidget()) {
        const auto *area = qobject_cast<const QAbstractScrollArea *>(w);
        const QScrollArea *scroll = qobject_cast<const QScrollArea *>(area);
        if (scroll && scroll->widget() && scroll->widget()->isAncestorOf(widget)) {
            // Position within the scrolled page plus the viewport's place, leaving the scroll
            // offset out. A widget 600 down the page in a viewport at 50 counts as 650, however
            // far the page is scrolled. Only the innermost scroll area around the widget is
            // treated this way.
            offset = scroll->viewport()->mapTo(content, widget->mapTo(scroll->widget(), QPoint()));
            break;
        }
    }
    QList<QRect> chrome = scopes.first()->chromeRects();
    // From content coordinates into the widget's, where the box already is.
    for (QRect &rect : chrome)
        rect.translate(-offset);
    // Moving below one box may meet another: until none is met, at most once per box.
    for (qsizetype round = 0; round <= chrome.size(); ++round) {
        bool moved = false;
        for (const QRect &rect : std::as_const(chrome)) {
            // The chrome is grown by the gap on all sides, so a box that is merely too close
            // counts as a hit too.
            if (rect.adjusted(-gap, -gap, gap, gap).intersects(box)) {
                box.moveTop(rect.bottom() + 1 + gap);
                moved = true;
            }
        }
        if (!moved)
            break;
    }
    return box;
}

QList<ExperienceScope *> ExperienceScope::scopesAbove(const QWidget *context)
{
    QList<ExperienceScope *> scopes;
    // Starts one step above the context, and a null context gives an empty list.
    for (QWidget *w = context ? enclosingWidget(context) : nullptr; w; w = enclosingWidget(w)) {
        if (auto *scope = qobject_cast<ExperienceScope *>(w))
            scopes.append(scope);
    }
    return scopes;
}

BreakingBadScope::BreakingBadScope(QWidget *parent) : ExperienceScope(parent) {}

void BreakingBadScope::setActiveFlag(BoolNotifier *active)
{
    if (active == m_active)
        return;
    // Read before the swap, so that replacing one flag by another of equal value, or null by a
    // false one, notifies nobody.
    const bool before = this->active();
    disconnect(m_activeConnection);
    m_active = active;
    if (active)
        m_activeConnection = connect(active, &BoolNotifier::changed, this, &ExperienceScope::changed);
    if (this->active() != before)
        Q_EMIT changed();
}

bool BreakingBadScope::active() const
{
    // The flag is not owned; once it is destroyed the guarded pointer is null and this reads
    // false.
    return m_active && m_active->value();
}

bool BreakingBadScope::isThemed(const QWidget *context)
{
    // Only the nearest scope of this type decides: a plain one hides a themed one further out. The
    // other static queries work the same way.
    const auto *scope = nearest<BreakingBadScope>(context);
    return scope && scope->themed();
}

HarryPotterScope::HarryPotterScope(QWidget *parent) : ExperienceScope(parent) {}

bool HarryPotterScope::isActive(const QWidget *context)
{
    const auto *scope = nearest<HarryPotterScope>(context);
    return scope && scope->active();
}

WizardHouse HarryPotterScope::houseOf(const QWidget *context)
{
    const auto *scope = nearest<HarryPotterScope>(context);
    return scope && scope->house() ? *scope->house() : WizardHouse::Gryffindor;
}

StrangerThingsScope::StrangerThingsScope(QWidget *parent) : ExperienceScope(parent) {}

bool StrangerThingsScope::isOpened(const QWidget *context)
{
    const auto *scope = nearest<StrangerThingsScope>(context);
    return scope && scope->opened();
}

HouseDragonScope::HouseDragonScope(QWidget *parent) : ExperienceScope(parent) {}

bool HouseDragonScope::isThemed(const QWidget *context)
{
    const auto *scope = nearest<HouseDragonScope>(context);
    return scope && scope->themed();
}

InterstellarScope::InterstellarScope(QWidget *parent) : PhasedScope(parent) {}

bool InterstellarScope::isThemed(const QWidget *context)
{
    const auto *scope = nearest<InterstellarScope>(context);
    return scope && scope->themed();
}

MoneyHeistScope::MoneyHeistScope(QWidget *parent) : PhasedScope(parent) {}

bool MoneyHeistScope::isThemed(const QWidget *context)
{
    const auto *scope = nearest<MoneyHeistScope>(context);
    return scope && scope->themed();
}

RickMortyScope::RickMortyScope(QWidget *parent) : ExperienceScope(parent) {}

bool RickMortyScope::isThemed(const QWidget *context)
{
    const auto *scope = nearest<RickMortyScope>(context);
    return scope && scope->themed();
}

std::optional<RickMortyWorld> RickMortyScope::worldOf(const QWidget *context)
{
    const auto *scope = nearest<RickMortyScope>(context);
    // An empty result means either no scope or no world chosen. It does not depend on themed, so
    // check isThemed separately.
    return scope ? scope->world() : std::nullopt;
}

SiloScope::SiloScope(QWidget *parent) : ExperienceScope(parent) {}

bool SiloScope::isActive(const QWidget *context)
{
    const auto *scope = nearest<SiloScope>(context);
    return scope && scope->active();
}

ExperienceScopeWatcher::ExperienceScopeWatcher(QWidget *widget, std::function<void()> onChange,
                                               void (ExperienceScope::*signal)())
    : QObject(widget), m_widget(widget), m_onChange(std::move(onChange)), m_signal(signal)
{
    widget->installEventFilter(this);
    // Connects to the scopes already above without calling onChange; the caller applies the first
    // look itself. onChange must be callable, as invoking an empty std::function throws.
    relookup();
}

bool ExperienceScopeWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // ParentChange reaches only the widget that is itself reparented. When an ancestor moves, the
    // following Show is what reveals the new scopes.
    if (watched == m_widget && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
        // Connected anew only when the scopes differ: a page that shows its parts again while a
        // scope notifies would otherwise cut this watcher off from that very notification.
        const QList<ExperienceScope *> above = ExperienceScope::scopesAbove(m_widget);
        const bool same = std::equal(above.begin(), above.end(), m_scopes.begin(), m_scopes.end(),
                                     [](ExperienceScope *a, const QPointer<ExperienceScope> &b) { return a == b.data(); });
        if (!same) {
            relookup();
            m_onChange();
        }
    }
    return QObject::eventFilter(watched, event);
}

void ExperienceScopeWatcher::relookup()
{
    const QList<ExperienceScope *> now = ExperienceScope::scopesAbove(m_widget);
    // The connections to scopes that stay are kept: a page that rebuilds around this widget while a
    // scope notifies would otherwise drop the widget from that very notification.
    for (qsizetype i = m_scopes.size() - 1; i >= 0; --i) {
        if (!m_scopes.at(i) || !now.contains(m_scopes.at(i).data())) {
            disconnect(m_connections.at(i));
            m_scopes.removeAt(i);
            m_connections.removeAt(i);
        }
    }
    for (ExperienceScope *scope : now) {
        if (m_scopes.contains(scope))
            continue;
        m_scopes.append(scope);
        // With this as context object, the connection ends with the watcher and the lambda cannot
        // outlive it.
        m_connections.append(connect(scope, m_signal, this, [this] { m_onChange(); }));
    }
}
