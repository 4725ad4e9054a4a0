// The view's audio and subtitle tracks: the engine's track list, the choices made when a file opens,
// the menus' choices, subtitles shown and hidden, and the client-drawn subtitle layer.
#include "features/playback/software_player_view.h"

#include "core/signal_wait.h"
#include "features/playback/mpv_video_output.h"
#include "features/playback/playback_session.h"
#include "features/playback/player_diagnostics.h"
#include "features/playback/player_subtitle_appearance.h"
#include "features/playback/player_subtitle_layer.h"
#include "platform/file_picker.h"
#include "platform/known_folders.h"
#include "shared/overlays.h"

#include <QCoroFuture>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>
#include <QtConcurrent>

using namespace std::chrono;

namespace {

const QString kTrackListProperty = QStringLiteral("track-list");

// Takes the task by value, so the coroutine owns it until it ends. An exception thrown by the task
// stops here and is dropped, which suits work that is spawned with nobody awaiting it.
QCoro::Task<> swallow(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace

void SoftwarePlayerView::setUpSubtitles()
{
    // Shared, because releaseSubtitleFiles hands a copy of this pointer to a callback that may run
    // after the view is gone.
    m_subtitleFiles = std::make_shared<std::vector<std::unique_ptr<QTemporaryFile>>>();
    auto *layer = new PlayerSubtitleLayer;
    layer->setAppearance(&m_session->subtitleAppearance());
    m_subtitles = layer;
    setSubtitleLayer(layer);
}

// Takes a track list reported by libmpv and brings the view's three pieces of track state in line
// with it: the list, the loaded subtitle and the current tracks. The order of the steps matters,
// as noted below.
void SoftwarePlayerView::handleTrackList(const QVariant &value)
{
    const PlayerTrackList tracks = playerTrackListFromMpv(value);
    // A loaded subtitle is replaced by the entry that stands for it once libmpv lists it.
    std::optional<PlayerTrack> equivalent;
    if (m_loadedSubtitleTrack)
        equivalent = equivalentLoadedPlayerSubtitleTrack(*m_loadedSubtitleTrack, concretePlayerSubtitleTracks(tracks));
    m_tracks = tracks;
    // Without a match the loaded choice stays as it was, so a list that does not contain it yet
    // does not lose the viewer's subtitle.
    if (equivalent)
        m_loadedSubtitleTrack = equivalent;
    m_currentTracks = playerCurrentTracksFromMpv(value);
    applyState();
    // Emitted last: waitForTrackList wakes on this signal and tests m_tracks, which must already
    // hold the new list.
    Q_EMIT trackListReported();
}

// The primary and secondary texts are stored apart, so a change in one redraws the layer with the
// other still in place.
void SoftwarePlayerView::handleSubtitleText(const QString &text, bool secondary)
{
    (secondary ? m_secondarySubtitleText : m_subtitleText) = text;
    updateSubtitleLayer();
}

PlayerSubtitleLayer *SoftwarePlayerView::subtitleLayer() const
{
    return m_subtitles;
}

// The layer is shown while the session wants subtitles, a video output exists, and the player is
// neither disposed nor stopped by a terminal error.
bool SoftwarePlayerView::subtitleLayerShown() const
{
    return m_session->subtitlesVisible() && m_output && !m_state->isDisposed() && !m_state->hasTerminalError();
}

// Does nothing until setUpSubtitles has made the layer. The lines are set before the visibility,
// so a layer that becomes visible already carries the current text.
void SoftwarePlayerView::updateSubtitleLayer()
{
    if (!m_subtitles)
        return;
    m_subtitles->setLines(m_subtitleText, m_secondarySubtitleText);
    const bool shown = subtitleLayerShown();
    if (shown != m_subtitles->isVisible())
        m_subtitles->setVisible(shown);
}

// The client-drawn layer follows at once, while the engine's track is switched by a spawned task.
// A failure of that task is swallowed, so it is not reported to the viewer.
void SoftwarePlayerView::followSubtitleVisibility()
{
    if (m_state->isDisposed())
        return;
    updateSubtitleLayer();
    spawn(swallow(applySubtitleVisibility()));
    applyState();
}

// The callback captures the file list and not the view, so it still works once the view is
// destroyed. Clearing the list destroys the QTemporaryFile objects, and they remove their files
// from disk.
void SoftwarePlayerView::releaseSubtitleFiles(SharedFuture<void> engineClosed)
{
    // libmpv may hold the files open until it is closed.
    engineClosed.onDone([files = m_subtitleFiles] { files->clear(); });
}

// Asks the engine for its list and returns it without storing it. Nothing of the view is touched
// after the co_await, but callers must check that the view still exists before they use the
// answer.
QCoro::Task<PlayerTrackList> SoftwarePlayerView::readEngineTracks()
{
    // The local pointer keeps the player alive during the co_await, even if the view drops its
    // own.
    std::shared_ptr<MpvPlayer> player = m_player;
    const QString text = co_await player->property(kTrackListProperty);
    co_return playerTrackListFromMpv(playerTrackListVariantFromText(text));
}

// Unlike readEngineTracks, this stores the answer. The list and the current tracks come from one
// reply, so they describe the same moment.
QCoro::Task<> SoftwarePlayerView::takeEngineTracks()
{
    QPointer<SoftwarePlayerView> self(this);
    std::shared_ptr<MpvPlayer> player = m_player;
    const QString text = co_await player->property(kTrackListProperty);
    // The order of the test matters: m_state is a member and may be read only after the QPointer
    // has shown that the view still exists.
    if (!self || m_state->isDisposed())
        co_return;
    const QVariant list = playerTrackListVariantFromText(text);
    m_tracks = playerTrackListFromMpv(list);
    m_currentTracks = playerCurrentTracksFromMpv(list);
}

// Waits for a reported list that the predicate accepts and returns true with that list in
// m_tracks. It does not test the list already held before waiting, so callers look at the engine's
// tracks first. False means that time ran out or the view went away.
QCoro::Task<bool> SoftwarePlayerView::waitForTrackList(std::function<bool(const PlayerTrackList &)> accept)
{
    QPointer<SoftwarePlayerView> self(this);
    QElapsedTimer waited;
    waited.start();
    while (true) {
        // The limit covers the whole wait and not one signal. With a limit of 2000 ms and 1500 ms
        // gone, the next round waits at most 500 ms, so a stream of unsuitable reports cannot
        // extend it.
        const milliseconds left = m_timings.trackListWait - milliseconds(waited.elapsed());
        if (left <= milliseconds::zero())
            co_return false;
        co_await waitForSignal(this, &SoftwarePlayerView::trackListReported, left);
        if (!self || m_state->isDisposed())
            co_return false;
        // Tested whatever ended the wait, so the list held at the end of the time gets one last
        // look.
        if (accept(m_tracks))
            co_return true;
    }
}

// Looks for the remembered audio choice in the engine's list and, if it is not there yet, waits
// for a report that offers it. With nothing remembered or nothing matching, "aid" is left
// untouched and the engine keeps its own choice. An engine failure passes to the caller.
QCoro::Task<> SoftwarePlayerView::applyPreferredAudioTrack()
{
    const std::optional<PlayerMediaTrackOption> remembered = m_session->preferredAudioOption();
    if (!remembered || m_state->isDisposed())
        co_return;
    QPointer<SoftwarePlayerView> self(this);
    std::shared_ptr<MpvPlayer> player = m_player;
    PlayerTrackList engine = co_await readEngineTracks();
    if (!self || m_state->isDisposed())
        co_return;
    QString id = preferredPlayerTrackId(playerAudioTrackOptions(engine), remembered);
    const auto hasAudio = [](const PlayerTrackList &tracks, const QString &wanted) {
        const QList<PlayerTrack> audio = concretePlayerAudioTracks(tracks);
        return std::any_of(audio.begin(), audio.end(), [&wanted](const PlayerTrack &t) { return t.id == wanted; });
    };
    // A matched id must also belong to a concrete audio track, because the loop at the end picks
    // from those.
    if (id.isEmpty() || !hasAudio(engine, id)) {
        // Named before the co_await: g++ 12 destroys a capturing lambda made inside one twice.
        const auto offersRemembered = [remembered](const PlayerTrackList &tracks) {
            return !preferredPlayerTrackId(playerAudioTrackOptions(tracks), remembered).isEmpty();
        };
        const bool reported = co_await waitForTrackList(offersRemembered);
        if (!self || m_state->isDisposed())
            co_return;
        if (reported) {
            // handleTrackList stored this list before the wait ended, so the engine need not be
            // asked again. The id is worked out anew from the same list.
            engine = m_tracks;
            id = preferredPlayerTrackId(playerAudioTrackOptions(engine), remembered);
        } else {
            engine = co_await readEngineTracks();
            if (!self || m_state->isDisposed())
                co_return;
        }
    }
    if (id.isEmpty())
        co_return;
    for (const PlayerTrack &track : concretePlayerAudioTracks(engine)) {
        if (track.id != id)
            continue;
        co_await player->setProperty(QStringLiteral("aid"), track.id);
        // The current track changes after the engine has taken the new one, so a failed
        // setProperty leaves the old value in place.
        if (self && !m_state->isDisposed())
            m_currentTracks.audio = track;
        co_return;
    }
}

// Chooses the subtitle for a newly opened file. The first of these that yields a track wins: the
// file the viewer picked, the remembered option, the source's own path or address, the track
// marked as default, the first listed track. A failure is recorded and not thrown, so playback can
// go on without subtitles.
QCoro::Task<> SoftwarePlayerView::configureSubtitles()
{
    QPointer<SoftwarePlayerView> self(this);
    std::shared_ptr<MpvPlayer> player = m_player;
    // Tests self before m_state, so it may be called after any co_await, even when the view no
    // longer exists.
    const auto gone = [&] { return !self || m_state->isDisposed(); };
    std::exception_ptr failure;
    try {
        std::optional<PlayerTrack> candidate;
        if (m_session->pickedSubtitle()) {
            // A local copy, so the pick stays valid during the co_await even if the session's own
            // is replaced meanwhile.
            const PickedPlayerSubtitle picked = *m_session->pickedSubtitle();
            candidate = co_await picked.toMpvTrack();
            if (gone())
                co_return;
        }
        // If the remembered option matches no listed track, candidate stays empty and the source's
        // own subtitle is tried next.
        if (!candidate && m_session->preferredSubtitleOption()) {
            const QList<PlayerTrack> listed = concretePlayerSubtitleTracks(co_await readEngineTracks());
            if (gone())
                co_return;
            const QString id = preferredPlayerTrackId(playerSubtitleTrackOptions(listed), m_session->preferredSubtitleOption());
            for (const PlayerTrack &track : listed)
                if (!id.isEmpty() && track.id == id && !candidate)
                    candidate = track;
        }
        // This test guards the embedded tracks below as well. A source that skips external
        // subtitles, with no picked or remembered one, ends with subtitles off even when the file
        // has a default track.
        if (!candidate && !sourceSkipsExternalSubtitle(m_source.file())) {
            const QString path = m_source.subtitlePath().trimmed();
            const QString url = m_source.subtitleUrl().trimmed();
            // The path counts only if it names an existing file; otherwise the address is tried.
            // An address of "none" in any letter case counts as absent, so an empty path with
            // "None" goes on to the embedded tracks.
            if (!path.isEmpty() && QFileInfo(path).isFile()) {
                candidate = PlayerTrack::externalUri(playerSubtitleUriForPath(path), QStringLiteral("زیرنویس فایل"));
            } else if (!url.isEmpty() && url.toLower() != QLatin1String("none")) {
                candidate = PlayerTrack::externalUri(url, QStringLiteral("زیرنویس آنلاین"));
            } else {
                QList<PlayerTrack> listed = concretePlayerSubtitleTracks(co_await readEngineTracks());
                if (gone())
                    co_return;
                // An empty list may just mean that the engine has not listed the file's tracks
                // yet, so a later report gets its chance.
                if (listed.isEmpty()) {
                    const bool reported = co_await waitForTrackList(
                        [](const PlayerTrackList &tracks) { return !concretePlayerSubtitleTracks(tracks).isEmpty(); });
                    if (gone())
                        co_return;
                    if (!reported) {
                        // Read into a local: the view may be gone when the answer comes.
                        PlayerTrackList tracks = co_await readEngineTracks();
                        if (gone())
                            co_return;
                        m_tracks = std::move(tracks);
                    }
                    // Both ways lead here with a fresh m_tracks: a report stored it, or the direct
                    // read above did.
                    listed = concretePlayerSubtitleTracks(m_tracks);
                }
                // A track without a default flag counts as not default, and the first flagged one
                // wins when there are several.
                for (const PlayerTrack &track : listed)
                    if (!candidate && track.isDefault.value_or(false))
                        candidate = track;
                if (!candidate && !listed.isEmpty())
                    candidate = listed.first();
            }
        }
        if (gone())
            co_return;
        // "sid" is set to "no" explicitly, so the engine does not go on showing a track of its own
        // choosing.
        if (!candidate) {
            m_loadedSubtitleTrack.reset();
            co_await player->setProperty(QStringLiteral("sid"), QStringLiteral("no"));
            co_return;
        }
        // For an external candidate this returns the engine's own entry if one can be found, which
        // is what later selections should refer to.
        const PlayerTrack loaded = co_await loadAndResolveSubtitleTrack(*candidate);
        if (gone())
            co_return;
        m_loadedSubtitleTrack = loaded;
        m_currentTracks.subtitle = loaded;
        // Hidden subtitles keep the choice loaded; showing them selects it again.
        if (!m_session->subtitlesVisible())
            co_await player->setProperty(QStringLiteral("sid"), QStringLiteral("no"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !gone())
        m_diagnostics->recordError(PlayerDiagnosticErrorCategory::subtitle, true,
                                   QStringLiteral("initial subtitle configuration failed"),
                                   playerExceptionTypeName(failure));
}

// Makes the engine show the given track, in one of three ways according to where the track comes
// from. It reports no new track id, so callers that add an external subtitle find its entry
// through loadAndResolveSubtitleTrack.
QCoro::Task<> SoftwarePlayerView::selectSubtitleOnEngine(PlayerTrack track)
{
    QPointer<SoftwarePlayerView> self(this);
    std::shared_ptr<MpvPlayer> player = m_player;
    // The old lines go before the switch starts, so text of the previous track does not stay on
    // screen while the new one loads.
    m_subtitleText.clear();
    m_secondarySubtitleText.clear();
    updateSubtitleLayer();
    switch (track.source) {
    case PlayerTrackSource::engine:
        co_await player->setProperty(QStringLiteral("sid"), track.id);
        co_return;
    case PlayerTrackSource::externalUri: {
        const QStringList command = playerSubtitleAddCommand(track.id, track.title, track.language);
        co_await player->command(command);
        co_return;
    }
    case PlayerTrackSource::externalData: {
        // The text goes to a file of its own, kept until the engine is closed.
        const QDir folder(KnownFolders::temporary());
        auto file = std::make_unique<QTemporaryFile>(folder.filePath(QStringLiteral("corvane_subtitle_XXXXXX.srt")));
        // Opening creates the file and fills in its unique name, so fileName must come after it.
        if (!file->open())
            throw std::runtime_error("the subtitle could not be written");
        const QString path = file->fileName();
        file->close();
        // Closing leaves the file on disk as long as its object lives. Handing the object to the
        // shared list before the write also covers a failed write: the file is removed with the
        // others.
        m_subtitleFiles->push_back(std::move(file));
        const QByteArray bytes = track.data.toUtf8();
        // The writing runs on a worker thread with its own copies of the path and bytes, so it
        // needs nothing from the view.
        auto writing = QtConcurrent::run([path, bytes] {
            QFile out(path);
            return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
        });
        // False stands for a file that would not open and for a short write alike.
        if (!co_await writing)
            throw std::runtime_error("the subtitle could not be written");
        // Leaves by an exception and not a plain return, so awaiting code does not go on as if the
        // subtitle had been added.
        if (!self || m_state->isDisposed())
            throw MpvError(QStringLiteral("player disposed"), -1000);
        const QStringList command = playerSubtitleAddCommand(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded),
                                                             track.title, track.language);
        co_await player->command(command);
        co_return;
    }
    }
}

// Compares the engine's subtitle list from before the add with the one after it to find the entry
// that stands for the new file. Once the view is gone or disposed it returns the track it was
// given, so callers must check for that themselves.
QCoro::Task<PlayerTrack> SoftwarePlayerView::loadAndResolveSubtitleTrack(PlayerTrack track)
{
    QPointer<SoftwarePlayerView> self(this);
    const QList<PlayerTrack> earlier = concretePlayerSubtitleTracks(co_await readEngineTracks());
    if (!self || m_state->isDisposed())
        co_return track;
    co_await selectSubtitleOnEngine(track);
    // A track the engine already lists has its final id, so there is nothing to resolve.
    if (track.source == PlayerTrackSource::engine || !self || m_state->isDisposed())
        co_return track;
    const QList<PlayerTrack> now = concretePlayerSubtitleTracks(co_await readEngineTracks());
    if (!self || m_state->isDisposed())
        co_return track;
    std::optional<PlayerTrack> found = newlyLoadedPlayerSubtitleTrack(now, earlier, track);
    if (!found) {
        // The references point into this coroutine's frame, which lives on while the wait below
        // runs.
        const auto showsTheNewTrack = [&earlier, &track](const PlayerTrackList &tracks) {
            return newlyLoadedPlayerSubtitleTrack(concretePlayerSubtitleTracks(tracks), earlier, track).has_value();
        };
        const bool reported = co_await waitForTrackList(showsTheNewTrack);
        if (self && !m_state->isDisposed()) {
            if (reported) {
                found = newlyLoadedPlayerSubtitleTrack(concretePlayerSubtitleTracks(m_tracks), earlier, track);
            } else {
                PlayerTrackList engine = co_await readEngineTracks();
                if (self && !m_state->isDisposed()) {
                    m_tracks = engine;
                    // The last attempt matches by equivalence and not by comparing the lists,
                    // which can also find an entry that was there before the add.
                    found = equivalentLoadedPlayerSubtitleTrack(track, concretePlayerSubtitleTracks(engine));
                }
            }
        }
    }
    // Without an entry the external track itself is kept as the choice. handleTrackList swaps it
    // for the engine's entry if a later list brings one.
    co_return found.value_or(track);
}

// Loads a subtitle chosen by the viewer and goes back to the earlier state if that fails. True
// means the track was loaded and the view is still in use, so callers may announce the choice; on
// failure the message has already been shown here.
QCoro::Task<bool> SoftwarePlayerView::setSubtitleTrack(PlayerTrack track, QString successMessage)
{
    QPointer<SoftwarePlayerView> self(this);
    std::shared_ptr<MpvPlayer> player = m_player;
    const std::optional<PlayerTrack> before = m_loadedSubtitleTrack;
    const bool wasVisible = m_session->subtitlesVisible();
    std::exception_ptr failure;
    try {
        const PlayerTrack loaded = co_await loadAndResolveSubtitleTrack(track);
        if (!self || m_state->isDisposed())
            co_return false;
        m_loadedSubtitleTrack = loaded;
        m_currentTracks.subtitle = loaded;
        applyState();
        // Choosing a subtitle while subtitles are hidden also asks for them to be shown.
        if (!wasVisible)
            Q_EMIT toggleSubtitlesRequested();
        showMediaTrackMessage(successMessage);
        co_return true;
    } catch (...) {
        // Kept for later because the restoring below has to co_await, which C++ does not allow
        // inside a catch block.
        failure = std::current_exception();
    }
    if (!self || m_state->isDisposed())
        co_return false;
    m_loadedSubtitleTrack = before;
    PlayerTrack restored = PlayerTrack::none();
    try {
        // With subtitles hidden or none loaded before, going back means no track at all.
        if (!wasVisible || !before) {
            co_await player->setProperty(QStringLiteral("sid"), QStringLiteral("no"));
        } else {
            const PlayerTrackList engine = co_await readEngineTracks();
            // Looks the earlier track up in the current list, since its entry may have changed,
            // and falls back to the stored one.
            restored = equivalentLoadedPlayerSubtitleTrack(*before, concretePlayerSubtitleTracks(engine)).value_or(*before);
            if (self && !m_state->isDisposed())
                co_await selectSubtitleOnEngine(restored);
        }
    } catch (...) {
    }
    if (!self || m_state->isDisposed())
        co_return false;
    // With an earlier track and hidden subtitles the current track is none, while
    // m_loadedSubtitleTrack still holds the choice for when they are shown again.
    m_currentTracks.subtitle = before && wasVisible ? restored : PlayerTrack::none();
    applyState();
    m_diagnostics->recordError(PlayerDiagnosticErrorCategory::subtitle, true,
                               QStringLiteral("subtitle track selection failed"), playerExceptionTypeName(failure));
    showMediaTrackMessage(QStringLiteral("بارگذاری زیرنویس انجام نشد. دوباره تلاش کنید."));
    co_return false;
}

// Finds the menu's option by id among the available tracks, which include a loaded one the engine
// does not list. An id that is gone by now does nothing.
QCoro::Task<> SoftwarePlayerView::selectSubtitleTrack(PlayerMediaTrackOption option)
{
    std::optional<PlayerTrack> track;
    for (const PlayerTrack &available : availableSubtitleTracks())
        if (!track && available.id == option.id)
            track = available;
    if (!track || m_state->isDisposed())
        co_return;
    QPointer<SoftwarePlayerView> self(this);
    const bool chosen = co_await setSubtitleTrack(*track, QStringLiteral("زیرنویس «") + option.label + QStringLiteral("» انتخاب شد."));
    // The signal carries either an option or a picked file: here the option, in pickLocalSubtitle
    // the file.
    if (chosen && self)
        Q_EMIT subtitleOptionChosen(option, std::nullopt);
}

// Needs no way back, unlike the subtitle choice: the view's state changes after the engine has
// accepted the track, so a failure leaves it as it was.
QCoro::Task<> SoftwarePlayerView::selectAudioTrack(PlayerMediaTrackOption option)
{
    std::optional<PlayerTrack> track;
    for (const PlayerTrack &audio : concretePlayerAudioTracks(m_tracks))
        if (!track && audio.id == option.id)
            track = audio;
    if (!track || m_state->isDisposed())
        co_return;
    QPointer<SoftwarePlayerView> self(this);
    std::shared_ptr<MpvPlayer> player = m_player;
    std::exception_ptr failure;
    try {
        co_await player->setProperty(QStringLiteral("aid"), track->id);
        if (!self || m_state->isDisposed())
            co_return;
        m_currentTracks.audio = *track;
        applyState();
        Q_EMIT audioOptionChosen(option);
        showMediaTrackMessage(QStringLiteral("صدای «") + option.label + QStringLiteral("» انتخاب شد."));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self && !m_state->isDisposed()) {
        m_diagnostics->recordException(failure, PlayerDiagnosticErrorCategory::decode, true);
        showMediaTrackMessage(QStringLiteral("تغییر صدای فیلم انجام نشد. دوباره تلاش کنید."));
    }
}

// Lets the viewer pick a subtitle file, turns it into a track and loads it. Errors are first
// turned into a message, so one place below decides whether to show it or go on.
QCoro::Task<> SoftwarePlayerView::pickLocalSubtitle()
{
    QPointer<SoftwarePlayerView> self(this);
    std::optional<PickedPlayerSubtitle> picked;
    std::optional<PlayerTrack> track;
    QString message;
    std::exception_ptr failure;
    try {
        picked = co_await pickPlayerSubtitleFile(this);
        // Closing the picker without a choice leaves picked empty and ends here silently.
        if (!picked || !self || m_state->isDisposed())
            co_return;
        track = co_await picked->toMpvTrack();
        if (!self || m_state->isDisposed())
            co_return;
    } catch (const PlayerSubtitleFormatError &error) {
        // A wrong format or a missing picker is explained to the viewer but not recorded as an
        // error. Other failures are recorded below and get a general message.
        message = error.message();
    } catch (const FilePickerUnavailable &) {
        message = QStringLiteral("انتخاب فایل زیرنویس روی این دستگاه در دسترس نیست.");
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_state->isDisposed())
        co_return;
    if (failure) {
        m_diagnostics->recordError(PlayerDiagnosticErrorCategory::subtitle, true,
                                   QStringLiteral("local subtitle selection failed"),
                                   playerExceptionTypeName(failure));
        message = QStringLiteral("فایل زیرنویس باز نشد. دوباره تلاش کنید.");
    }
    if (!message.isEmpty()) {
        showMediaTrackMessage(message);
        co_return;
    }
    // Reached only when the try block ran to its end, so track holds a value.
    const bool chosen = co_await setSubtitleTrack(*track, QStringLiteral("زیرنویس انتخاب‌شده اضافه شد."));
    if (chosen && self)
        Q_EMIT subtitleOptionChosen(std::nullopt, picked);
}

// Brings the engine's "sid" in line with the session. Hiding turns the track off but keeps
// m_loadedSubtitleTrack, from which showing selects it again.
QCoro::Task<> SoftwarePlayerView::applySubtitleVisibility()
{
    if (m_state->isDisposed())
        co_return;
    QPointer<SoftwarePlayerView> self(this);
    std::shared_ptr<MpvPlayer> player = m_player;
    if (!m_session->subtitlesVisible() || !m_loadedSubtitleTrack) {
        co_await player->setProperty(QStringLiteral("sid"), QStringLiteral("no"));
        co_return;
    }
    const PlayerTrack loaded = *m_loadedSubtitleTrack;
    const PlayerTrackList engine = co_await readEngineTracks();
    if (!self || m_state->isDisposed())
        co_return;
    PlayerTrack result = loaded;
    // A listed equivalent is simply selected. An external subtitle missing from the list is added
    // again, and an engine track missing from it is still selected by its stored id.
    if (const auto equivalent = equivalentLoadedPlayerSubtitleTrack(loaded, concretePlayerSubtitleTracks(engine))) {
        result = *equivalent;
        co_await selectSubtitleOnEngine(result);
    } else if (loaded.source != PlayerTrackSource::engine) {
        result = co_await loadAndResolveSubtitleTrack(loaded);
    } else {
        co_await selectSubtitleOnEngine(loaded);
    }
    if (!self || m_state->isDisposed())
        co_return;
    m_loadedSubtitleTrack = result;
    m_currentTracks.subtitle = result;
    applyState();
}

// A message that comes while the view is hidden is dropped and not kept for later.
void SoftwarePlayerView::showMediaTrackMessage(const QString &text)
{
    if (m_state->isDisposed() || !window() || !isVisible())
        return;
    spawn(showSnackBar(this, text));
}

// The engine's subtitles plus the loaded one if the list lacks it, so the menu can offer a file
// that libmpv has not listed yet.
QList<PlayerTrack> SoftwarePlayerView::availableSubtitleTracks() const
{
    QList<PlayerTrack> available = concretePlayerSubtitleTracks(m_tracks);
    if (m_loadedSubtitleTrack) {
        const PlayerTrack shown =
            equivalentLoadedPlayerSubtitleTrack(*m_loadedSubtitleTrack, available).value_or(*m_loadedSubtitleTrack);
        const bool listed = std::any_of(available.begin(), available.end(),
                                        [&shown](const PlayerTrack &t) { return t.id == shown.id; });
        // The ids are compared after the equivalence lookup, so a loaded file that already has an
        // engine entry does not appear twice.
        if (isConcretePlayerTrackId(shown.id) && !listed)
            available.append(shown);
    }
    return available;
}

QList<PlayerMediaTrackOption> SoftwarePlayerView::subtitleTrackOptions() const
{
    return playerSubtitleTrackOptions(availableSubtitleTracks());
}

// The loaded choice goes before the engine's current track, so the menu still marks it while
// subtitles are hidden. An id that is not among the options gives an empty string.
QString SoftwarePlayerView::selectedSubtitleTrackId() const
{
    const QList<PlayerTrack> available = availableSubtitleTracks();
    QString id = m_currentTracks.subtitle.id;
    if (m_loadedSubtitleTrack) {
        const auto equivalent = equivalentLoadedPlayerSubtitleTrack(*m_loadedSubtitleTrack, available);
        id = equivalent ? equivalent->id : m_loadedSubtitleTrack->id;
    }
    const QList<PlayerMediaTrackOption> options = playerSubtitleTrackOptions(available);
    const bool offered = std::any_of(options.begin(), options.end(), [&id](const auto &o) { return o.id == id; });
    return offered ? id : QString();
}

QList<PlayerMediaTrackOption> SoftwarePlayerView::audioTrackOptions() const
{
    return playerAudioTrackOptions(m_tracks);
}

QString SoftwarePlayerView::selectedAudioTrackId() const
{
    return selectedConcretePlayerTrackId(audioTrackOptions(), m_currentTracks.audio.id);
}
