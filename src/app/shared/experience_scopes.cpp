#include "shared/experience_scopes.h"

#include "shared/navigation.h"

#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>

ExperienceScope::ExperienceScope(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void ExperienceScope::setContent(QWidget *content)
{
    if (content == m_content)
        return;
    delete m_content;
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

QList<ExperienceScope *> ExperienceScope::scopesAbove(const QWidget *context)
{
    QList<ExperienceScope *> scopes;
    for (QWidget *w = context ? context->parentWidget() : nullptr; w; w = w->parentWidget()) {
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
    return m_active && m_active->value();
}

bool BreakingBadScope::isThemed(const QWidget *context)
{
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
    return scope ? scope->world() : std::nullopt;
}

SiloScope::SiloScope(QWidget *parent) : ExperienceScope(parent) {}

bool SiloScope::isActive(const QWidget *context)
{
    const auto *scope = nearest<SiloScope>(context);
    return scope && scope->active();
}

ExperienceScopeWatcher::ExperienceScopeWatcher(QWidget *widget, std::function<void()> onChange)
    : QObject(widget), m_widget(widget), m_onChange(std::move(onChange))
{
    widget->installEventFilter(this);
    relookup();
}

bool ExperienceScopeWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
        QList<QPointer<ExperienceScope>> before = m_scopes;
        relookup();
        if (before != m_scopes)
            m_onChange();
    }
    return QObject::eventFilter(watched, event);
}

void ExperienceScopeWatcher::relookup()
{
    // The same scopes keep their connections: a page that rebuilds its skin while a scope notifies
    // (a backdrop made anew shows its content again) would otherwise drop the rest of that notice.
    const QList<ExperienceScope *> above = ExperienceScope::scopesAbove(m_widget);
    if (above.size() == m_scopes.size() && !m_connections.isEmpty()
        && std::equal(above.begin(), above.end(), m_scopes.begin(), [](ExperienceScope *a, const QPointer<ExperienceScope> &b) { return a == b; }))
        return;
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_scopes.clear();
    for (ExperienceScope *scope : above) {
        m_scopes.append(scope);
        m_connections.append(connect(scope, &ExperienceScope::changed, this, [this] { m_onChange(); }));
    }
}
