/*
 * Sorts engine log lines and errors by fixed rules: text comparisons give a line its diagnostic
 * level and tell errors from harmless noise, and a small table of times holds back repeats. Only
 * the rate limiter keeps state; the other functions depend on their arguments alone. An error is
 * judged from a snapshot of the player's state, so it can be judged again while the answer is
 * wait.
 */
#include "features/playback/player_engine_events.h"

#include "features/playback/mpv_player.h"

using namespace std::chrono;

namespace {
// Playback past the error by this much means the engine got over it.
constexpr milliseconds kRecoveredAfter{500};
} // namespace

bool PlayerEngineLogRateLimiter::shouldRecord(milliseconds now, const QString &key)
{
    now = std::max(now, milliseconds::zero());
    const auto known = std::find_if(m_keys.begin(), m_keys.end(), [&key](const auto &entry) { return entry.first == key; });
    if (known != m_keys.end()) {
        // The stored time stays: a message repeated without pause passes once every interval.
        if (now >= known->second && now - known->second < kInterval)
            return false;
        // Removed here and appended below, so the list stays ordered by last pass and its front is
        // the key to evict. A time earlier than the stored one also gets here and restarts the
        // interval.
        m_keys.erase(known);
    }
    // A known key is already gone, so only a new one can push out another.
    if (m_keys.size() >= kMaxKeys)
        m_keys.removeFirst();
    m_keys.append({key, now});
    return true;
}

PlayerDiagnosticLogLevel playerEngineDiagnosticLevel(const QString &level)
{
    const QString l = level.trimmed().toLower();
    if (l == QLatin1String("fatal") || l == QLatin1String("error"))
        return PlayerDiagnosticLogLevel::error;
    if (l == QLatin1String("warn") || l == QLatin1String("warning"))
        return PlayerDiagnosticLogLevel::warning;
    if (l == QLatin1String("debug"))
        return PlayerDiagnosticLogLevel::debug;
    if (l == QLatin1String("trace"))
        return PlayerDiagnosticLogLevel::trace;
    return PlayerDiagnosticLogLevel::info;
}

bool isBenignPlayerEngineLog(const QString &prefix, const QString &text)
{
    const QString t = text.trimmed().toLower();
    return prefix.trimmed().toLower() == QLatin1String(kMpvBindingLogPrefix) && t.contains(QLatin1String("property not found"))
        && t.contains(QLatin1String("_setproperty(osc"));
}

bool isPlayerEngineError(const QString &prefix, const QString &level, const QString &text)
{
    if (level.trimmed().toLower() != QLatin1String("error"))
        return false;
    // Unlike the level, the prefix is compared with its case.
    const QString p = prefix.trimmed();
    for (const char *source : {"file", "vd", "ad", "cplayer", "stream"})
        if (p == QLatin1String(source))
            return true;
    return p == QLatin1String("ffmpeg") && text.trimmed().startsWith(QLatin1String("tcp:"));
}

SoftwarePlaybackErrorDisposition softwarePlaybackErrorDisposition(const SoftwarePlaybackErrorFacts &f)
{
    using D = SoftwarePlaybackErrorDisposition;
    if (f.completed)
        return D::recovered;
    if (f.errorBeforeFirstFrame) {
        if (f.firstFrameRendered)
            return D::recovered;
        if (!f.applicationActive || f.pausedByUser || f.buffering)
            return D::wait;
        if (f.seekPending || f.bufferingFollowsUserSeek)
            return D::wait;
        return D::terminal;
    }
    // Checked before the position, so that a jump made by the seek is not taken for recovery.
    if (f.seekPending || f.bufferingFollowsUserSeek)
        return D::wait;
    // An error at 10000 ms counts as overcome from 10500 ms on, even when paused, buffering or
    // inactive, as those are tested later.
    if (f.position >= f.errorPosition + kRecoveredAfter)
        return D::recovered;
    if (!f.applicationActive)
        return D::wait;
    if (f.pausedByUser || f.buffering)
        return D::wait;
    return D::terminal;
}
