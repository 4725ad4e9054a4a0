#include "features/playback/player_screen.h"

#include "core/app_logger.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/playback_quality_preferences.h"
#include "data/playback_state_store.h"
#include "features/playback/mpv_player.h"
#include "features/playback/mpv_video_output.h"
#include "features/playback/playback_resume.h"
#include "features/playback/player_controls.h"
#include "features/playback/player_screen_p.h"
#include "features/playback/player_subtitle_appearance.h"
#include "features/playback/player_view_layers.h"
#include "features/playback/player_volume_indicator.h"
#include "features/playback/video_backend.h"
#include "platform/url_launcher.h"
#include "platform/window_control.h"
#include "shared/navigation.h"
#include "shared/overlays.h"
#include "shared/state_widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

const char kEngineSummary[] = "libmpv track-aware engine";

qint64 wholeSeconds(milliseconds value)
{
    return duration_cast<seconds>(value).count();
}

// The display the page is on, else the platform's first one.
std::optional<double> displayRefreshRate(const QWidget *page)
{
    const QWindow *handle = page->window() ? page->window()->windowHandle() : nullptr;
    const QScreen *screen = handle ? handle->screen() : nullptr;
    if (!screen && !QGuiApplication::screens().isEmpty())
        screen = QGuiApplication::screens().first();
    if (!screen)
        return std::nullopt;
    return screen->refreshRate();
}

} // namespace

// ---- The page ----

PlayerScreen::PlayerScreen(PlayerSource source, bool standaloneWindow, QWidget *parent, PlayerScreenTimings timings,
                           PlayerScreenEnvironment environment)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("player-screen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    m_state = std::make_unique<PlayerScreenState>(this, std::move(source), standaloneWindow, timings, std::move(environment));
    // The pointer over any part of the page counts, whichever child it is over.
    qApp->installEventFilter(this);
    m_state->installKeyboardScope();
    m_state->start();
}

PlayerScreen::~PlayerScreen()
{
    qApp->removeEventFilter(this);
    m_state->dispose();
    m_state.reset();
}

void PlayerScreen::performPlayerKeyboardCommand(PlayerKeyboardCommand command)
{
    m_state->performPlayerKeyboardCommand(command);
}

void PlayerScreen::performPlayerKeyboardSeek(milliseconds offset)
{
    m_state->performPlayerKeyboardSeek(offset);
}

bool PlayerScreen::event(QEvent *event)
{
    if (event->type() == QEvent::Enter)
        m_state->onMouseActivity(true);
    return QWidget::event(event);
}

void PlayerScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void PlayerScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_state->placeLayers();
}

void PlayerScreen::keyPressEvent(QKeyEvent *event)
{
    // What reaches the page itself: Escape when no view took it, and F from anywhere on the page. A
    // sheet or dialog over a stand-alone window passes its keys up to the page: they are not the player's.
    if (QApplication::activePopupWidget() || isModalOverlayOpen(this))
        return QWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_state->performPlayerKeyboardCommand(PlayerKeyboardCommand::back);
        return event->accept();
    }
    if (event->key() == Qt::Key_F && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        spawn(m_state->toggleFullScreen());
        return event->accept();
    }
    QWidget::keyPressEvent(event);
}

bool PlayerScreen::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // The toolkit times no frames: the window's repaint, the page's included, is handled here and
    // timed as the frame's build.
    if (type == QEvent::UpdateRequest && watched == window() && !m_timingFrame) {
        m_timingFrame = true;
        QElapsedTimer clock;
        clock.start();
        watched->event(event);
        const double build = double(clock.nsecsElapsed()) / 1e6;
        m_timingFrame = false;
        m_state->recordFrameTimings({PlayerFrameTiming{build, 0}});
        return true;
    }
    if ((type == QEvent::MouseMove || type == QEvent::HoverMove) && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget == this || isAncestorOf(widget))
            m_state->onMouseActivity(false);
    }
    return QWidget::eventFilter(watched, event);
}

// ---- The session: start and end ----

PlayerScreenState::PlayerScreenState(PlayerScreen *page, PlayerSource source, bool standaloneWindow,
                                     PlayerScreenTimings timings, PlayerScreenEnvironment environment)
    : m_page(page), m_source(source), m_standaloneWindow(standaloneWindow), m_timings(timings),
      m_environment(std::move(environment)),
      m_store(m_environment.store ? m_environment.store : &windowsPlaybackStateStore()),
      m_lifecycle(m_environment.lifecycle ? m_environment.lifecycle : &appLifecycle()),
      m_clock(m_environment.clock ? m_environment.clock : makeSteadyPlayerViewClock()),
      m_positions(std::move(source), m_diagnostics, {m_environment.store, m_environment.queue}),
      m_subtitleAppearance(std::make_shared<PlayerSubtitleAppearanceController>())
{
    m_volumeIndicator = new PlayerVolumeIndicator(m_volume, m_volumeRevision, page,
                                                  PlayerVolumeIndicatorTimings{.visibleTime = m_timings.volumeIndicator});
    m_volumeIndicator->setObjectName(QStringLiteral("player-volume-indicator"));
    m_hint = new QLabel(page);
    m_hint->setObjectName(QStringLiteral("player-hint"));
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hint->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 150); border-radius: 10px;"
                                         " padding: 6px 14px; font-size: 15px; }"));
    m_hint->hide();
    // Owned by the page: the navigator asks it before popping the page's route.
    new RoutePopGuard(page, [this] { return m_canPop; }, [this] { handleRefusedPop(); });
}

PlayerScreenState::~PlayerScreenState()
{
    dispose();
    // The view reports into this object until it goes.
    delete m_view.data();
}

void PlayerScreenState::start()
{
    m_displayRefreshRateHertz = normalizedPlayerDisplayRefreshRate(displayRefreshRate(m_page));
    m_frameTimingAggregator = std::make_unique<PlayerFrameTimingAggregator>(
        playerFrameBudgetMilliseconds(m_displayRefreshRateHertz));
    connect(m_lifecycle, &AppLifecycleSource::changed, this, &PlayerScreenState::didChangeAppLifecycleState);

    m_diagnostics->recordPhase(PlayerDiagnosticPhase::session, QStringLiteral("player opened"));
    m_diagnostics->recordState(PlayerDiagnosticPlaybackState::loading);
    m_diagnostics->record(PlayerMetricsDiagnostic({.displayRefreshRateHz = m_displayRefreshRateHertz,
                                                   .frameBudgetMs = playerFrameBudgetMilliseconds(m_displayRefreshRateHertz)}));
    schedulePlayerScreenDepthDelta(1);
    if (m_standaloneWindow) {
        connect(&windowControl(), &WindowControl::windowEvent, this, [this](WindowEvent event) {
            if (event == WindowEvent::Close)
                onWindowClose();
        });
        windowControl().setPreventClose(true);
    }
    if (const std::optional<Resource> &file = m_source.file())
        spawn(PlaybackQualityPreferences::remember(m_source.postType(), *file));

    spawn(init());
    spawn(m_positions.restoreAndFlush());
    m_subtitleSettingsRestoreFuture = SharedFuture<void>(restoreSubtitleSettings());
    scheduleMouseHide();
    rebuild();
}

void PlayerScreenState::dispose()
{
    if (m_disposed)
        return;
    ++m_epoch;
    m_disposed = true;
    const milliseconds sessionElapsed = m_clock->now();
    disconnect(m_lifecycle, nullptr, this, nullptr);
    if (m_timedOutput)
        disconnect(m_timedOutput, nullptr, this, nullptr);
    schedulePlayerScreenDepthDelta(-1);
    if (m_standaloneWindow)
        disconnect(&windowControl(), nullptr, this, nullptr);
    cancelTimer(m_mouseHideTimer);
    cancelTimer(m_hintTimer);
    // The pending subtitle save is not dropped: the flush writes it now.
    spawn(flushPendingSubtitleSettings());
    spawn(saveCurrentWatchPosition(true));
    if (m_view)
        m_view->prepareForReplacement();
    m_diagnostics->recordState(PlayerDiagnosticPlaybackState::stopped);
    m_diagnostics->recordPhase(PlayerDiagnosticPhase::teardown);
    const QString backend = m_trackAwareActive ? QString::fromLatin1(kPlayerEngineLabel)
                                               : videoBackendName(WindowsPrimaryVideoBackend::mdk);
    appLogger().info(QStringLiteral("player disposed"), Json{{"post_id", m_source.postId()},
                                                             {"file_id", currentFileId()},
                                                             {"backend", backend.toStdString()},
                                                             {"initializing", m_initializing},
                                                             {"position_seconds", wholeSeconds(m_softwarePosition)},
                                                             {"session_elapsed_ms", sessionElapsed.count()}});
    if (m_isFullScreen) {
        scheduleDesktopPlayerFullscreenReset();
        windowControl().setFullScreen(false);
    }
}

void PlayerScreenState::setSource(PlayerSource source)
{
    m_source = source;
    m_positions.setSource(std::move(source));
}

void PlayerScreenState::cancelTimer(PlayerViewClock::TimerId &timer)
{
    if (timer != 0)
        m_clock->cancelTimer(std::exchange(timer, 0));
}

// ---- Initialisation ----

void PlayerScreenState::beginPlayerInitialization(int epoch, const QString &reason)
{
    m_initEpoch = epoch;
    m_initReason = reason;
    m_initStopwatch.start();
    appLogger().info(QStringLiteral("player initialization started"), Json{{"post_id", m_source.postId()},
                                                                           {"file_id", currentFileId()},
                                                                           {"offline", isOffline()},
                                                                           {"platform", "windows"},
                                                                           {"epoch", epoch},
                                                                           {"reason", reason.toStdString()}});
}

QCoro::Task<> PlayerScreenState::init(QString reason, bool startAtBeginning)
{
    const int e = ++m_epoch;
    beginPlayerInitialization(e, reason);
    m_requestedResumePosition.reset();
    m_positionFixed = false;
    if (startAtBeginning) {
        m_positions.requestStartPosition(0ms);
        m_positionFixed = true;
    }
    m_diagnostics->recordPhase(PlayerDiagnosticPhase::sourceResolution);
    m_diagnostics->recordPhase(PlayerDiagnosticPhase::engineInitialization, QString::fromLatin1(kEngineSummary));
    co_await activateTrackAwarePlayer(e);
}

QCoro::Task<> PlayerScreenState::activateTrackAwarePlayer(int e)
{
    if (!epochActive(e) || m_activationInProgress)
        co_return;
    m_activationInProgress = true;
    QPointer<PlayerScreenState> self(this);
    const std::shared_ptr<PlayerDiagnostics> diagnostics = m_diagnostics;
    std::exception_ptr failure;
    try {
        ensureMpvInitialized();
        milliseconds start{0};
        std::exception_ptr resumeFailure;
        try {
            start = co_await m_positions.localResumePosition(0ms);
        } catch (...) {
            resumeFailure = std::current_exception();
        }
        if (!self)
            co_return;
        if (resumeFailure) {
            diagnostics->recordException(resumeFailure, PlayerDiagnosticErrorCategory::watchHistory, true);
            start = 0ms;
        }
        if (!epochActive(e)) {
            m_activationInProgress = false;
            co_return;
        }
        m_softwarePosition = start;
        m_trackAwareActive = true;
        m_initializing = false;
        m_errorText.clear();
        rebuild();
        spawn(ensurePlaylistLoaded(e, m_source));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        appLogger().error(QStringLiteral("track-aware player initialization failed"), Json{{"file_id", currentFileId()}}, failure);
        diagnostics->recordException(failure, PlayerDiagnosticErrorCategory::decode, true);
    }
    m_activationInProgress = false;
}

QCoro::Task<> PlayerScreenState::loadRemoteResumePosition(int e, milliseconds duration)
{
    if (m_positionFixed || !api().isSignedIn() || currentFileId() <= 0)
        co_return;
    QPointer<PlayerScreenState> self(this);
    const std::shared_ptr<PlayerDiagnostics> diagnostics = m_diagnostics;
    try {
        const qint64 fileId = currentFileId();
        const std::optional<qint64> stored = co_await api().watchPositionForFile(fileId);
        if (!self || !epochActive(e) || !stored || *stored < 5)
            co_return;
        const milliseconds target = validatedPlaybackResumePosition(duration, seconds(*stored));
        if (target <= 0ms || !shouldApplyRemotePlaybackResume(m_softwarePosition, target, m_positionFixed))
            co_return;
        m_positions.setLastSavedSeconds(*stored);
        if (m_trackAwareActive) {
            m_requestedResumePosition = target;
            rebuild();
        }
        diagnostics->recordPhase(PlayerDiagnosticPhase::playback, QStringLiteral("remote resume applied"));
    } catch (...) {
        diagnostics->recordException(std::current_exception(), PlayerDiagnosticErrorCategory::watchHistory, true);
    }
}

void PlayerScreenState::logPlayerReady(const QString &backend, milliseconds duration, int e)
{
    if (e == m_readyLoggedEpoch)
        return;
    m_readyLoggedEpoch = e;
    Json elapsed = nullptr;
    QString reason = QStringLiteral("unknown");
    if (e == m_initEpoch && m_initStopwatch.isValid()) {
        elapsed = m_initStopwatch.elapsed();
        m_initStopwatch.invalidate();
        reason = m_initReason;
    }
    appLogger().info(QStringLiteral("player initialization completed"), Json{{"post_id", m_source.postId()},
                                                                             {"file_id", currentFileId()},
                                                                             {"backend", backend.toStdString()},
                                                                             {"epoch", e},
                                                                             {"reason", reason.toStdString()},
                                                                             {"elapsed_ms", elapsed},
                                                                             {"duration_seconds", wholeSeconds(duration)}});
}

// ---- What the page shows ----

PlayerScreenState::Content PlayerScreenState::content() const
{
    if (m_initializing)
        return Content::loading;
    if (m_trackAwareActive)
        return Content::playing;
    return m_errorText.isEmpty() ? Content::empty : Content::error;
}

void PlayerScreenState::rebuild()
{
    if (m_disposed)
        return;
    showContent();
    if (m_view)
        m_view->setInputs(viewInputs());
    m_volumeIndicator->setVolume(m_volume, m_volumeRevision);
    m_page->setCursor(m_cursorVisible ? Qt::ArrowCursor : Qt::BlankCursor);
    followViewOutput();
    Q_EMIT rebuilt();
}

void PlayerScreenState::showContent()
{
    const Content shown = content();
    QWidget *target = nullptr;
    switch (shown) {
    case Content::loading:
        if (!m_loading) {
            m_loading = new PlayerLoadingLayer([this] { spawn(exitPlayer()); }, m_page);
            m_loading->setObjectName(QStringLiteral("player-screen-loading"));
        }
        target = m_loading;
        break;
    case Content::playing:
        if (!m_view) {
            m_view = new SoftwarePlayerView(viewInputs(), m_page, m_timings.view,
                                            SoftwarePlayerViewEnvironment{m_environment.viewClock, m_environment.lifecycle,
                                                                          m_environment.engineLibrary});
            connectView(m_view);
        }
        target = m_view;
        break;
    case Content::error:
        if (!m_errorView || m_errorViewText != m_errorText) {
            delete m_errorView;
            m_errorView = new PlayerPlaybackErrorView(
                m_errorText, [this] { spawn(exitPlayer()); }, [this] { spawn(openExternalPlayer()); }, m_page);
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
    m_volumeIndicator->raise();
    m_hint->raise();
}

void PlayerScreenState::showItemSwitchFailure(const QString &message)
{
    m_initializing = false;
    m_errorText = message;
    rebuild();
}

void PlayerScreenState::placeLayers()
{
    for (QWidget *widget : {static_cast<QWidget *>(m_loading), static_cast<QWidget *>(m_view.data()),
                            static_cast<QWidget *>(m_errorView), static_cast<QWidget *>(m_empty),
                            static_cast<QWidget *>(m_volumeIndicator)}) {
        if (widget)
            widget->setGeometry(m_page->rect());
    }
    m_hint->adjustSize();
    m_hint->move((m_page->width() - m_hint->width()) / 2, std::max(24, m_page->height() / 8));
}

SoftwarePlayerViewInputs PlayerScreenState::viewInputs() const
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

void PlayerScreenState::connectView(SoftwarePlayerView *view)
{
    connect(view, &SoftwarePlayerView::redrawn, this, &PlayerScreenState::followViewOutput);
    connect(view, &SoftwarePlayerView::ready, this, [this](milliseconds duration) {
        logPlayerReady(QString::fromLatin1(kPlayerEngineLabel), duration, m_epoch);
        m_remoteResume = SharedFuture<void>(loadRemoteResumePosition(m_epoch, duration));
    });
    connect(view, &SoftwarePlayerView::exitRequested, this, [this] { spawn(exitPlayer()); });
    connect(view, &SoftwarePlayerView::externalPlayerRequested, this, [this] { spawn(openExternalPlayer()); });
    connect(view, &SoftwarePlayerView::toggleSubtitlesRequested, this, &PlayerScreenState::toggleSubtitles);
    connect(view, &SoftwarePlayerView::audioOptionChosen, this,
            [this](const PlayerMediaTrackOption &option) { m_preferredAudioOption = option; });
    connect(view, &SoftwarePlayerView::subtitleOptionChosen, this,
            [this](const std::optional<PlayerMediaTrackOption> &option, const std::optional<PickedPlayerSubtitle> &picked) {
                m_preferredSubtitleOption = option;
                m_pickedSubtitle = picked;
            });

    const SoftwarePlayerViewState *state = view->state();
    connect(state, &SoftwarePlayerViewState::playbackChanged, this, &PlayerScreenState::onSoftwarePlaybackChanged);
    connect(state, &SoftwarePlayerViewState::explicitPause, this, &PlayerScreenState::onSoftwareExplicitPause);
    connect(state, &SoftwarePlayerViewState::playbackCompleted, this, &PlayerScreenState::onSoftwareCompleted);
    connect(state, &SoftwarePlayerViewState::userSeek, this, &PlayerScreenState::markUserSeek);
    connect(state, &SoftwarePlayerViewState::rateChanged, this, [this](double rate) {
        m_playbackSpeed = rate;
        rebuild();
    });

    // The overlay's commands that belong to the session, each straight to its handler.
    const PlayerControls *controls = view->controls();
    if (!controls)
        return;
    const PlayerControlCommands *commands = controls->commands();
    connect(commands, &PlayerControlCommands::back, this, [this] { spawn(exitPlayer()); });
    connect(commands, &PlayerControlCommands::toggleSubtitles, this, &PlayerScreenState::toggleSubtitles);
    connect(commands, &PlayerControlCommands::externalPlayer, this, [this] { spawn(openExternalPlayer()); });
    connect(commands, &PlayerControlCommands::toggleFullScreen, this, [this] { spawn(toggleFullScreen()); });
    connect(commands, &PlayerControlCommands::subtitleSizeDown, this, [this] { changeSubtitleSize(-2); });
    connect(commands, &PlayerControlCommands::subtitleSizeUp, this, [this] { changeSubtitleSize(2); });
    connect(commands, &PlayerControlCommands::subtitlePositionDown, this, [this] { changeSubtitlePosition(-16); });
    connect(commands, &PlayerControlCommands::subtitlePositionUp, this, [this] { changeSubtitlePosition(16); });
    connect(commands, &PlayerControlCommands::subtitleShiftBack, this, [this] { shiftSubtitles(-0.5); });
    connect(commands, &PlayerControlCommands::subtitleShiftForward, this, [this] { shiftSubtitles(0.5); });
    connect(commands, &PlayerControlCommands::volumeChanged, this, &PlayerScreenState::setVolume);
    connect(commands, &PlayerControlCommands::copyDiagnostics, this, [this] { spawn(copyPlaybackDiagnostics()); });
    connect(commands, &PlayerControlCommands::selectQuality, this,
            [this](const PlayerPlaylistItem &item) { spawn(playItem(item, true)); });
    connect(commands, &PlayerControlCommands::previousEpisode, this, [this] {
        if (const std::optional<PlayerPlaylistItem> item = nearEpisode(-1))
            spawn(playItem(*item));
    });
    connect(commands, &PlayerControlCommands::nextEpisode, this, [this] {
        if (const std::optional<PlayerPlaylistItem> item = nearEpisode(1))
            spawn(playItem(*item));
    });
}

// ---- Diagnostics, errors and the external player ----

QString PlayerScreenState::playerErrorMessage(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &apiError) {
        return apiError.message();
    } catch (...) {
    }
    const QString text = describeException(error);
    if (text.contains(QLatin1String("Cleartext")) || text.contains(QLatin1String("cleartext")))
        return QStringLiteral("پخش HTTP روی این نصب اندروید مجاز نیست. برنامه را کامل rebuild و دوباره نصب کنید.");
    if (text.contains(QLatin1String("Source error")) || text.contains(QLatin1String("ExoPlaybackException")) ||
        text.contains(QLatin1String("PlatformException")))
        return QStringLiteral("پلیر داخلی نتوانست این لینک را پخش کند. در حال ارسال لینک به پلیر خارجی...");
    return PlayerDiagnosticSanitizer::text(text);
}

QCoro::Task<> PlayerScreenState::openExternalPlayer()
{
    const QString link = m_source.url().trimmed();
    if (m_externalPlayerOpened || link.isEmpty())
        co_return;
    m_externalPlayerOpened = true;
    QPointer<PlayerScreenState> self(this);
    std::exception_ptr failure;
    try {
        const QUrl url(link, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty())
            throw std::invalid_argument("نشانی فایل پخش معتبر نیست.");
        // Only web links leave the application: any other scheme finds no player.
        const bool opened = co_await UrlLauncher::openExternal(url);
        if (!opened)
            throw std::runtime_error("هیچ پخش‌کننده‌ای برای باز کردن این فایل پیدا نشد.");
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    m_externalPlayerOpened = false;
    if (!m_disposed)
        spawn(showSnackBar(m_page, playerErrorMessage(failure)));
}

QCoro::Task<> PlayerScreenState::copyPlaybackDiagnostics()
{
    PlayerMetricsDiagnostic::Values values;
    if (m_trackAwareActive)
        values.position = m_softwarePosition;
    values.playbackRate = m_playbackSpeed;
    values.displayRefreshRateHz = m_displayRefreshRateHertz;
    values.frameBudgetMs = playerFrameBudgetMilliseconds(m_displayRefreshRateHertz);
    m_diagnostics->record(PlayerMetricsDiagnostic(values));
    QGuiApplication::clipboard()->setText(m_diagnostics->exportText());
    if (!m_disposed) {
        SnackBarOptions options;
        options.duration = m_timings.copiedSnackBar;
        spawn(showSnackBar(m_page, QStringLiteral("گزارش ایمن پخش در حافظه کپی شد."), std::move(options)));
    }
    co_return;
}

// ---- Frame timings ----

void PlayerScreenState::recordFrameTimings(const QList<PlayerFrameTiming> &frames)
{
    if (frames.isEmpty() || m_disposed || !m_frameTimingAggregator)
        return;
    double build = 0, raster = 0;
    for (const PlayerFrameTiming &frame : frames) {
        build = std::max(build, frame.buildMilliseconds);
        raster = std::max(raster, frame.rasterMilliseconds);
    }
    const std::optional<PlayerMetricsDiagnostic> snapshot =
        m_frameTimingAggregator->addFrame(duration_cast<microseconds>(m_clock->now()), raster, build);
    if (!snapshot)
        return;
    m_diagnostics->record(PlayerMetricsDiagnostic({.displayRefreshRateHz = m_displayRefreshRateHertz,
                                                   .frameBudgetMs = playerFrameBudgetMilliseconds(m_displayRefreshRateHertz),
                                                   .uiFrameTimeMs = snapshot->values().uiFrameTimeMs,
                                                   .rasterFrameTimeMs = snapshot->values().rasterFrameTimeMs}));
}

void PlayerScreenState::followViewOutput()
{
    MpvVideoOutput *output = m_view ? m_view->videoOutput() : nullptr;
    if (output == m_timedOutput)
        return;
    if (m_timedOutput)
        disconnect(m_timedOutput, nullptr, this, nullptr);
    m_timedOutput = output;
    if (output) {
        connect(output, &MpvVideoOutput::frameTimed, this,
                [this](double raster) { recordFrameTimings({PlayerFrameTiming{0, raster}}); });
    }
}
