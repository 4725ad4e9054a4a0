#pragma once
// A small persisted tally of how the Breaking Bad experience is used, and the one-time claim that
// decides whether its button pulses. Every operation runs after the previous one, in call order,
// whether or not its caller awaits it; failures are swallowed.
#include "core/async.h"

#include <QCoroTask>
#include <QString>

#include <functional>

class PreferenceStore;

// The member names are part of the stored keys.
enum class SpecialExperienceEvent { seen, started, replayed, completed };
QString specialExperienceEventName(SpecialExperienceEvent event);

class SpecialExperienceStore {
public:
    // Where the preferences come from; the process's store by default.
    using Opener = std::function<QCoro::Task<PreferenceStore *>()>;
    explicit SpecialExperienceStore(Opener open = {});

    static constexpr qint64 kMaxCount = 1'000'000;
    static QString counterKey(SpecialExperienceEvent event);
    static QString discoveredKey();

    // Adds one to the event's counter, which never passes kMaxCount; callers need not await it.
    QCoro::Task<> record(SpecialExperienceEvent event);
    // True exactly once for a preference store; false afterwards and on any failure.
    QCoro::Task<bool> claimDiscovery();

private:
    template<typename T>
    QCoro::Task<T> run(std::function<T(PreferenceStore &)> operation, T fallback);
    QCoro::Task<> run(std::function<void(PreferenceStore &)> operation);

    Opener m_open;
    SharedFuture<void> m_tail = SharedFuture<void>::ready();
};

// The process's store, created on first use.
SpecialExperienceStore &specialExperienceStore();
