// The session's volume, speed and subtitle operations, the track choices it remembers, the saving of
// the subtitle pair, the keyboard dispatch and the hints over the picture.
#include "features/playback/playback_session.h"

#include "core/utils.h"
#include "data/playback_state_store.h"
#include "features/playback/player_subtitle_appearance.h"

#include <algorithm>
#include <cmath>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// Waits for the writes before it and for the restore, then stores the pair as the session has it
// then: a value the user changed from the controller, the other as restored. Outlives the session.
template<typename Shared>
QCoro::Task<> writeSubtitleSettings(SharedFuture<void> before, SharedFuture<void> restore, PlaybackStateFileStore *store,
                                    std::shared_ptr<Shared> shared,
                                    std::shared_ptr<PlayerSubtitleAppearanceController> controller)
{
    // The write queued before this one finishes first, so pairs reach the store in the order they
    // were queued and the newest lands last. A failure there is swallowed, or it would stop this
    // write too.
    try {
        co_await before;
    } catch (...) {
    }
    // Until the restore has ended, the shared restored pair does not yet hold what was stored, and
    // saving it would overwrite the user's other value.
    try {
        co_await restore;
    } catch (...) {
    }
    // Read after both waits, not when the write was queued, so later changes are included. If only
    // the size was changed, to 30 say, the pair is 30 with the restored offset. The unchanged
    // value comes from the shared pair because a restore that ends after the session is gone
    // leaves the controller without it.
    const PlayerSubtitleSettings settings(shared->sizeChanged ? controller->fontSize() : shared->restored.fontSize(),
                                          shared->offsetChanged ? controller->verticalOffset()
                                                                : shared->restored.verticalOffset());
    try {
        PlaybackStateFileStore::Changes changes{.subtitleSettings = settings};
        co_await store->save(std::move(changes));
    } catch (...) {
        // The pair stays in the controller; the next write tries again.
    }
}

} // namespace

void PlaybackSession::setVolume(double value)
{
    // Callers may step past either end: 0.95 raised by 0.1 becomes 1.0.
    const double volume = std::clamp(value, 0.0, 1.0);
    if (m_disposed)
        return;
    m_volume = volume;
    // Rises on each accepted call, even when the clamped volume stays the same, so a listener can
    // tell two equal volumes apart.
    ++m_volumeRevision;
    Q_EMIT volumeChanged(m_volume, m_volumeRevision);
}

void PlaybackSession::setPlaybackSpeed(double rate)
{
    // The same rate again emits nothing. The rate is taken as given, with no clamping here.
    if (m_disposed || rate == m_playbackSpeed)
        return;
    m_playbackSpeed = rate;
    Q_EMIT speedChanged(rate);
}

void PlaybackSession::rememberAudioOption(const PlayerMediaTrackOption &option)
{
    m_preferredAudioOption = option;
}

void PlaybackSession::rememberSubtitleChoice(const std::optional<PlayerMediaTrackOption> &option,
                                             const std::optional<PickedPlayerSubtitle> &picked)
{
    // Both are replaced together, so an empty argument clears what an earlier choice left in that
    // field.
    m_preferredSubtitleOption = option;
    m_pickedSubtitle = picked;
}

// playItem calls this when the position is not preserved: an episode switch forgets the track
// choices, a quality switch keeps them.
void PlaybackSession::clearTrackPreferences()
{
    m_preferredAudioOption.reset();
    m_preferredSubtitleOption.reset();
    m_pickedSubtitle.reset();
}

void PlaybackSession::shiftSubtitles(double delta)
{
    // The total delay stays within ten seconds either way: 9.8 shifted by 0.5 gives 10.0, and a
    // further shift forward changes nothing.
    const double shifted = std::clamp(m_subtitleDelaySeconds + delta, -10.0, 10.0);
    if (shifted != m_subtitleDelaySeconds && !m_disposed) {
        m_subtitleDelaySeconds = shifted;
        Q_EMIT subtitleDelayChanged(shifted);
    }
    // Shown even when the limit stopped the shift, so the key press still gets an answer.
    showHint(QStringLiteral("زمان زیرنویس ") + QString::number(m_subtitleDelaySeconds, 'f', 1) + QLatin1Char('s'));
}

void PlaybackSession::changeSubtitleSize(double delta)
{
    PlayerSubtitleAppearanceController &controller = *m_subtitleAppearance;
    const double target = PlayerSubtitleSettings::clampFontSize(controller.fontSize() + delta);
    // Only a set that the controller answers with true marks the size as the user's own and starts
    // a save. From then on the restore and the writer take the size from the controller instead of
    // the stored one.
    if (controller.setFontSize(target)) {
        m_subtitleShared->sizeChanged = true;
        scheduleSubtitleSettingsSave();
    }
    // Read back from the controller, so the hint gives the size in force, rounded to a whole
    // number.
    showHint(QStringLiteral("زیرنویس ") + faDigits(qRound64(controller.fontSize())));
}

void PlaybackSession::changeSubtitlePosition(double delta)
{
    PlayerSubtitleAppearanceController &controller = *m_subtitleAppearance;
    const double target = PlayerSubtitleSettings::clampVerticalOffset(controller.verticalOffset() + delta);
    // Flagged apart from the size, so that moving the subtitles before the restore ends does not
    // discard the stored size.
    if (controller.setVerticalOffset(target)) {
        m_subtitleShared->offsetChanged = true;
        scheduleSubtitleSettingsSave();
    }
    showHint(QStringLiteral("موقعیت زیرنویس ") + faDigits(qRound64(controller.verticalOffset())));
}

void PlaybackSession::toggleSubtitles()
{
    m_subtitlesVisible = !m_subtitlesVisible;
    if (!m_disposed)
        Q_EMIT subtitlesVisibleChanged(m_subtitlesVisible);
}

QCoro::Task<> PlaybackSession::restoreSubtitleSettings()
{
    // The session may be destroyed during any wait below, so the coroutine works on its own copies
    // and looks at the session only through this pointer. The store is held by plain pointer and
    // has to outlive the coroutine.
    QPointer<PlaybackSession> self(this);
    const std::shared_ptr<SubtitleShared> shared = m_subtitleShared;
    const std::shared_ptr<PlayerSubtitleAppearanceController> controller = m_subtitleAppearance;
    PlaybackStateFileStore *store = m_store;
    PlayerSubtitleSettings settings;
    bool restored = false;
    try {
        const std::optional<PlayerSubtitleSettings> stored = co_await store->subtitleSettings();
        if (stored) {
            settings = *stored;
        } else {
            // Kept under the older keys until now: moved into the state file.
            settings = co_await PlayerSubtitleSettings::load();
            PlaybackStateFileStore::Changes changes{.subtitleSettings = settings};
            co_await store->save(std::move(changes));
        }
        restored = true;
    } catch (...) {
    }
    // Reached when reading the state file, loading the older keys or moving them failed. The older
    // keys are tried once more, and the default pair is the last resort, so the restore always
    // ends with a usable pair.
    if (!restored) {
        try {
            settings = co_await PlayerSubtitleSettings::load();
        } catch (...) {
            settings = PlayerSubtitleSettings();
        }
    }
    // Set before the check on the session, because queued writes wait for this restore and need
    // the pair even when the session has gone.
    shared->restored = settings;
    if (!self || self->m_disposed)
        co_return;
    // A value the user changed meanwhile is kept; the other one is restored.
    controller->update(shared->sizeChanged ? controller->fontSize() : settings.fontSize(),
                       shared->offsetChanged ? controller->verticalOffset() : settings.verticalOffset());
}

void PlaybackSession::scheduleSubtitleSettingsSave()
{
    // Each change restarts the delay, so a run of key presses ends in one write.
    cancelTimer(m_subtitleSaveTimer);
    QPointer<PlaybackSession> self(this);
    m_subtitleSaveTimer = m_clock->startTimer(m_timings.subtitleSaveDelay, [self] {
        if (!self)
            return;
        // Zero means no save is waiting; flushPendingSubtitleSettings relies on it to avoid
        // queueing the same save twice.
        self->m_subtitleSaveTimer = 0;
        self->queueSubtitleSettingsSave();
    });
}

void PlaybackSession::queueSubtitleSettingsSave()
{
    // The new write receives the current chain as its predecessor and then becomes the chain, so
    // waiting for the last link waits for them all.
    m_subtitleSaveChain = SharedFuture<void>(writeSubtitleSettings(m_subtitleSaveChain, m_subtitleSettingsRestoreFuture,
                                                                   m_store, m_subtitleShared, m_subtitleAppearance));
}

QCoro::Task<> PlaybackSession::flushPendingSubtitleSettings()
{
    // A save still in its delay is queued at once, since leaving would otherwise lose the last
    // change.
    if (m_subtitleSaveTimer != 0) {
        cancelTimer(m_subtitleSaveTimer);
        queueSubtitleSettingsSave();
    }
    // A local copy, as the session may go during the wait; nothing of it is touched afterwards.
    const SharedFuture<void> chain = m_subtitleSaveChain;
    try {
        co_await chain;
    } catch (...) {
    }
}

void PlaybackSession::performPlayerKeyboardCommand(PlayerKeyboardCommand command)
{
    if (m_disposed)
        return;
    // The state of the view on show, which carries out what it plays; none while no view shows.
    SoftwarePlayerViewState *shown = m_trackAwareActive && m_engine ? m_engine->state() : nullptr;
    switch (command) {
    case PlayerKeyboardCommand::togglePlayback:
        // Without a view there is nothing to play or pause, so the key is ignored.
        if (shown)
            shown->handleKeyboardCommand(command);
        break;
    case PlayerKeyboardCommand::seekBack:
    case PlayerKeyboardCommand::seekForward:
        if (shown)
            shown->handleKeyboardCommand(command);
        else
            performPlayerKeyboardSeek(command == PlayerKeyboardCommand::seekBack ? -10s : 10s);
        break;
    case PlayerKeyboardCommand::toggleFullscreen:
        toggleFullScreen();
        break;
    case PlayerKeyboardCommand::showControls:
        if (shown)
            shown->handleKeyboardCommand(command);
        else
            revealControls();
        break;
    case PlayerKeyboardCommand::back:
        // Without a view, the first press may only hide the controls and the next one leaves.
        if (shown)
            shown->handleKeyboardCommand(command);
        else
            backWithoutView();
        break;
    case PlayerKeyboardCommand::toggleSubtitles:
        toggleSubtitles();
        break;
    case PlayerKeyboardCommand::subtitleSizeUp:
        subtitleSizeUp();
        break;
    case PlayerKeyboardCommand::subtitleSizeDown:
        subtitleSizeDown();
        break;
    case PlayerKeyboardCommand::subtitlePositionUp:
        subtitlePositionUp();
        break;
    case PlayerKeyboardCommand::subtitlePositionDown:
        subtitlePositionDown();
        break;
    case PlayerKeyboardCommand::subtitleShiftBack:
        subtitleShiftBack();
        break;
    case PlayerKeyboardCommand::subtitleShiftForward:
        subtitleShiftForward();
        break;
    case PlayerKeyboardCommand::volumeUp:
    case PlayerKeyboardCommand::volumeDown:
        // One step is a tenth of the range; setVolume keeps the result between 0 and 1.
        setVolume(m_volume + (command == PlayerKeyboardCommand::volumeUp ? 0.1 : -0.1));
        if (shown)
            shown->handleKeyboardCommand(PlayerKeyboardCommand::showControls);
        break;
    }
}

void PlaybackSession::performPlayerKeyboardSeek(milliseconds offset)
{
    if (m_disposed)
        return;
    if (SoftwarePlayerViewState *shown = m_trackAwareActive && m_engine ? m_engine->state() : nullptr) {
        shown->handleKeyboardSeek(offset);
        return;
    }
    // Without a view nothing seeks: the page's own controls flag comes back.
    revealControls();
}

void PlaybackSession::showHint(const QString &text)
{
    if (m_disposed)
        return;
    setHint(text);
    // Without this, the timer of an earlier hint would clear the newer text too soon.
    cancelTimer(m_hintTimer);
    QPointer<PlaybackSession> self(this);
    m_hintTimer = m_clock->startTimer(m_timings.hintDuration, [self] {
        if (!self)
            return;
        self->m_hintTimer = 0;
        // An empty text tells listeners that the hint is over.
        self->setHint(QString());
    });
}

void PlaybackSession::setHint(const QString &text)
{
    m_hintText = text;
    Q_EMIT hintChanged(text);
}
