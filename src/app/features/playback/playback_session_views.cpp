// What the player page shows of its session: the content layer on show, the view's inputs, and the
// view's reports and commands, each connected straight to the session's handler.
#include "features/playback/playback_session.h"

#include "features/playback/player_controls.h"
#include "features/playback/player_subtitle_appearance.h"
#include "features/playback/player_view_layers.h"
#include "shared/state_widgets.h"

#include <algorithm>

using namespace std::chrono;

// ---- What the page shows ----

PlaybackSession::Content PlaybackSession::content() const
{
    if (m_initializing)
        return Content::loading;
    if (m_trackAwareActive)
        return Content::playing;
    return m_errorText.isEmpty() ? Content::empty : Content::error;
}

void PlaybackSession::rebuild()
{
    if (m_disposed)
        return;
    showContent();
    if (m_view)
        m_view->setInputs(viewInputs());
    followViewOutput();
    Q_EMIT rebuilt();
}

void PlaybackSession::showContent()
{
    const Content shown = content();
    QWidget *target = nullptr;
    switch (shown) {
    case Content::loading:
        if (!m_loading) {
            m_loading = new PlayerLoadingLayer([this] { leave(); }, m_page);
            m_loading->setObjectName(QStringLiteral("player-screen-loading"));
        }
        target = m_loading;
        break;
    case Content::playing:
        if (!m_view) {
            SoftwarePlayerViewInputs inputs = viewInputs();
            m_engine = std::make_shared<PlaybackEngine>(
                inputs.title, inputs.diagnostics, inputs.fileId, m_timings.view,
                SoftwarePlayerViewEnvironment{m_environment.viewClock, m_environment.lifecycle, m_environment.engineLibrary});
            m_view = new SoftwarePlayerView(m_engine, std::move(inputs), m_page, m_timings.view);
            connectView(m_view);
        }
        target = m_view;
        break;
    case Content::error:
        if (!m_errorView || m_errorViewText != m_errorText) {
            delete m_errorView;
            m_errorView = new PlayerPlaybackErrorView(
                m_errorText, [this] { leave(); }, [this] { launchExternalPlayer(); }, m_page);
            m_errorView->setObjectName(QStringLiteral("player-screen-error"));
            m_errorViewText = m_errorText;
        }
        target = m_errorView;
        break;
    case Content::empty:
        if (!m_empty) {
            m_empty = new EmptyState(QStringLiteral("فایل قابل پخش نیست."), {}, {}, m_page);
            m_empty->setObjectName(QStringLiteral("player-screen-empty"));
        }
        target = m_empty;
        break;
    }
    // A view that is no longer shown has been replaced or has failed: the next activation makes a new one.
    if (shown != Content::playing && m_view) {
        SoftwarePlayerView *old = m_view;
        m_view = nullptr;
        m_engine.reset();
        old->hide();
        old->deleteLater();
    }
    for (QWidget *widget : {static_cast<QWidget *>(m_loading), static_cast<QWidget *>(m_view.data()),
                            static_cast<QWidget *>(m_errorView), static_cast<QWidget *>(m_empty)}) {
        if (widget && widget != target)
            widget->hide();
    }
    if (target != m_content || !target->isVisible()) {
        m_content = target;
        target->setGeometry(m_page->rect());
        target->show();
        target->lower();
    }
}

void PlaybackSession::showItemSwitchFailure(const QString &message)
{
    m_initializing = false;
    m_errorText = message;
    rebuild();
}

void PlaybackSession::placeLayers()
{
    for (QWidget *widget : {static_cast<QWidget *>(m_loading), static_cast<QWidget *>(m_view.data()),
                            static_cast<QWidget *>(m_errorView), static_cast<QWidget *>(m_empty)}) {
        if (widget)
            widget->setGeometry(m_page->rect());
    }
}

SoftwarePlayerViewInputs PlaybackSession::viewInputs() const
{
    SoftwarePlayerViewInputs inputs;
    inputs.title = m_source.title();
    inputs.url = m_source.url();
    inputs.localPath = m_source.localPath();
    inputs.subtitleUrl = m_source.subtitleUrl();
    inputs.subtitlePath = m_source.subtitlePath();
    inputs.requestHeaders = playerRequestHeaders();
    inputs.startPosition = m_softwarePosition;
    inputs.requestedResumePosition = m_requestedResumePosition;
    inputs.diagnostics = m_diagnostics;
    inputs.fileId = int(m_source.fileId());
    inputs.source = m_source;
    inputs.file = m_source.file();
    inputs.qualityOptions = qualityOptions();
    inputs.previousEpisode = nearEpisode(-1);
    inputs.nextEpisode = nearEpisode(1);
    inputs.offline = isOffline();
    inputs.subtitlesVisible = m_subtitlesVisible;
    inputs.subtitleAppearance = m_subtitleAppearance;
    inputs.subtitleDelay = m_subtitleDelaySeconds;
    inputs.rate = m_playbackSpeed;
    inputs.volume = m_volume;
    inputs.rememberedAudioOption = m_preferredAudioOption;
    inputs.rememberedSubtitleOption = m_preferredSubtitleOption;
    inputs.pickedSubtitle = m_pickedSubtitle;
    inputs.fullScreen = m_isFullScreen;
    return inputs;
}

void PlaybackSession::connectView(SoftwarePlayerView *view)
{
    connect(view, &SoftwarePlayerView::redrawn, this, &PlaybackSession::followViewOutput);
    connect(view, &SoftwarePlayerView::ready, this, [this](milliseconds duration) {
        logPlayerReady(QString::fromLatin1(kPlayerEngineLabel), duration, m_epoch);
        m_remoteResume = SharedFuture<void>(loadRemoteResumePosition(m_epoch, duration));
    });
    connect(view, &SoftwarePlayerView::exitRequested, this, &PlaybackSession::leave);
    connect(view, &SoftwarePlayerView::externalPlayerRequested, this, &PlaybackSession::launchExternalPlayer);
    connect(view, &SoftwarePlayerView::toggleSubtitlesRequested, this, &PlaybackSession::toggleSubtitles);
    connect(view, &SoftwarePlayerView::audioOptionChosen, this,
            [this](const PlayerMediaTrackOption &option) { m_preferredAudioOption = option; });
    connect(view, &SoftwarePlayerView::subtitleOptionChosen, this,
            [this](const std::optional<PlayerMediaTrackOption> &option, const std::optional<PickedPlayerSubtitle> &picked) {
                m_preferredSubtitleOption = option;
                m_pickedSubtitle = picked;
            });

    const SoftwarePlayerViewState *state = m_engine->state();
    connect(state, &SoftwarePlayerViewState::playbackChanged, this, &PlaybackSession::onSoftwarePlaybackChanged);
    connect(state, &SoftwarePlayerViewState::explicitPause, this, &PlaybackSession::onSoftwareExplicitPause);
    connect(state, &SoftwarePlayerViewState::playbackCompleted, this, &PlaybackSession::onSoftwareCompleted);
    connect(state, &SoftwarePlayerViewState::userSeek, this, &PlaybackSession::markUserSeek);
    connect(state, &SoftwarePlayerViewState::rateChanged, this, [this](double rate) {
        m_playbackSpeed = rate;
        rebuild();
    });

    // The overlay's commands that belong to the session, each straight to its handler.
    const PlayerControls *controls = view->controls();
    if (!controls)
        return;
    const PlayerControlCommands *commands = controls->commands();
    connect(commands, &PlayerControlCommands::back, this, &PlaybackSession::leave);
    connect(commands, &PlayerControlCommands::toggleSubtitles, this, &PlaybackSession::toggleSubtitles);
    connect(commands, &PlayerControlCommands::externalPlayer, this, &PlaybackSession::launchExternalPlayer);
    connect(commands, &PlayerControlCommands::toggleFullScreen, this, &PlaybackSession::toggleFullScreen);
    connect(commands, &PlayerControlCommands::subtitleSizeDown, this, &PlaybackSession::subtitleSizeDown);
    connect(commands, &PlayerControlCommands::subtitleSizeUp, this, &PlaybackSession::subtitleSizeUp);
    connect(commands, &PlayerControlCommands::subtitlePositionDown, this, &PlaybackSession::subtitlePositionDown);
    connect(commands, &PlayerControlCommands::subtitlePositionUp, this, &PlaybackSession::subtitlePositionUp);
    connect(commands, &PlayerControlCommands::subtitleShiftBack, this, &PlaybackSession::subtitleShiftBack);
    connect(commands, &PlayerControlCommands::subtitleShiftForward, this, &PlaybackSession::subtitleShiftForward);
    connect(commands, &PlayerControlCommands::volumeChanged, this, &PlaybackSession::setVolume);
    connect(commands, &PlayerControlCommands::copyDiagnostics, this, &PlaybackSession::copyDiagnostics);
    connect(commands, &PlayerControlCommands::selectQuality, this, &PlaybackSession::selectQuality);
    connect(commands, &PlayerControlCommands::previousEpisode, this, &PlaybackSession::previousEpisode);
    connect(commands, &PlayerControlCommands::nextEpisode, this, &PlaybackSession::nextEpisode);
}

