/*
 * Counts usage events and grants a one-time discovery claim, both kept in the preference store.
 * Public calls wrap their read-and-write step in a lambda and hand it to run, which queues it as a
 * link behind m_tail. Each link waits for the one before, opens the store and applies the lambda,
 * so two updates of the same key cannot interleave. Errors end in a fallback value instead of
 * reaching the caller.
 */
#include "features/special_experience/special_experience_store.h"

#include "platform/preference_store.h"

#include <algorithm>
#include <memory>

namespace {

QCoro::Task<PreferenceStore *> openProcessStore()
{
    co_return co_await PreferenceStore::open();
}

// One link of the chain: waits for the link before it, then runs the operation on the store.
template<typename T>
QCoro::Task<T> link(SharedFuture<void> previous, SpecialExperienceStore::Opener open,
                    std::function<T(PreferenceStore &)> operation, T fallback)
{
    try {
        co_await previous;
    } catch (...) {
        // A failed link before this one does not stop this one.
    }
    try {
        PreferenceStore *store = co_await open();
        if (!store)
            co_return fallback;
        co_return operation(*store);
    } catch (...) {
        co_return fallback;
    }
}

// Turns a link's bool result into the void future that the tail holds, finishing when the link
// does, whatever its outcome.
QCoro::Task<> dropValue(SharedFuture<bool> link)
{
    try {
        co_await link;
    } catch (...) {
    }
}

} // namespace

QString specialExperienceEventName(SpecialExperienceEvent event)
{
    switch (event) {
    case SpecialExperienceEvent::seen: return QStringLiteral("seen");
    case SpecialExperienceEvent::started: return QStringLiteral("started");
    case SpecialExperienceEvent::replayed: return QStringLiteral("replayed");
    case SpecialExperienceEvent::completed: return QStringLiteral("completed");
    }
    return {};
}

SpecialExperienceStore::SpecialExperienceStore(Opener open) : m_open(open ? std::move(open) : Opener(openProcessStore))
{
}

QString SpecialExperienceStore::counterKey(SpecialExperienceEvent event)
{
    return QStringLiteral("special_experience.breaking_bad.") + specialExperienceEventName(event);
}

QString SpecialExperienceStore::discoveredKey()
{
    return QStringLiteral("special_experience.breaking_bad.discovered");
}

template<typename T>
QCoro::Task<T> SpecialExperienceStore::run(std::function<T(PreferenceStore &)> operation, T fallback)
{
    SharedFuture<T> next(link<T>(m_tail, m_open, std::move(operation), fallback));
    // The tail must move before the co_await below; otherwise a call made while this one waits
    // would queue behind the same old link and could run alongside it.
    if constexpr (std::is_same_v<T, bool>)
        m_tail = SharedFuture<void>(dropValue(next));
    co_return co_await next;
}

QCoro::Task<> SpecialExperienceStore::run(std::function<void(PreferenceStore &)> operation)
{
    auto asBool = [operation = std::move(operation)](PreferenceStore &store) {
        operation(store);
        return true;
    };
    // The bool is discarded, so a caller cannot tell a failed operation from a completed one.
    co_await run<bool>(std::move(asBool), false);
}

QCoro::Task<> SpecialExperienceStore::record(SpecialExperienceEvent event)
{
    const QString key = counterKey(event);
    auto increment = [key](PreferenceStore &store) {
        const std::optional<qint64> stored = store.getInt(key);
        // A value of another type is not ours to replace.
        if (!stored && store.contains(key))
            return;
        // Clamping before adding keeps the result within 1 and kMaxCount: absent or -5 gives 1,
        // 999,999 gives 1,000,000, and 1,000,000 stays there.
        store.setInt(key, std::clamp<qint64>(stored.value_or(0), 0, kMaxCount - 1) + 1);
    };
    return run(std::move(increment));
}

QCoro::Task<bool> SpecialExperienceStore::claimDiscovery()
{
    auto claim = [](PreferenceStore &store) {
        const QString key = discoveredKey();
        const std::optional<bool> stored = store.getBool(key);
        // A stored false can still be claimed; a value of another type counts as taken and is left
        // untouched.
        if (stored.value_or(false) || (!stored && store.contains(key)))
            return false;
        store.setBool(key, true);
        return true;
    };
    return run<bool>(std::move(claim), false);
}

SpecialExperienceStore &specialExperienceStore()
{
    static auto *store = new SpecialExperienceStore;
    return *store;
}
