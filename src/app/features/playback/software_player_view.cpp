/*
 * Plays one source through libmpv in a widget, with subtitles, controls and a loading or error
 * panel stacked over the picture. The engine object holds the player, its driver and the state.
 * Property changes of the player go to the state, whose redraw request comes back to applyState,
 * which decides what is visible. Construction starts a coroutine that prepares the video output
 * and then opens the file: load, seek, settings, play. Its steps can resume after the view has
 * gone or the state was disposed of, so they check for that before using the view again. Closing
 * disposes of the state first and then pauses and disposes of the player, which can outlast the
 * view.
 */
#include "features/playback/software_player_view.h"

#include "core/app_logger.h"
#include "core/signal_wait.h"
#include "data/api_client.h"
#include "features/playback/mpv_video_output.h"
#include "features/playback/playback_resume.h"
#include "features/playback/playback_session.h"
#include "features/playback/player_controls.h"
#include "features/playback/player_diagnostics.h"
#include "features/playback/player_session_rules.h"
#include "features/playback/player_subtitle_appearance.h"
#include "features/playback/player_subtitle_layer.h"
#include "features/playback/player_view_layers.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QUrl>

#include <mpv/client.h>

#include <cmath>

using namespace std::chrono;

namespace {

const char kBackendName[] = "libmpv";
const char kTerminalErrorMessage[] = "پلیر سازگار هم نتوانست این فایل را پخش کند.";

// Rounds to the nearest millisecond, so 1.2346 gives 1235. NaN and infinity become 0, since
// llround has no usable result for them.
milliseconds fromSeconds(double seconds)
{
    return std::isfinite(seconds) ? milliseconds(qint64(std::llround(seconds * 1000))) : milliseconds(0);
}

// Seconds as a plain decimal number ("-0.5", "12.25"), never in exponent form.
QString decimalSeconds(double seconds)
{
    // Six decimals always put a point in the text, so the loop stops there and 100 keeps its
    // zeros. 12.25 starts as "12.250000" and ends as "12.25"; a tiny negative value shrinks to
    // "-0", which becomes "0".
    QString text = QString::number(std::isfinite(seconds) ? seconds : 0.0, 'f', 6);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

double toSeconds(milliseconds value)
{
    return double(value.count()) / 1000.0;
}

// Two reals differ when they are unequal or either is not a number.
bool changed(double a, double b)
{
    return a != b || std::isnan(a) || std::isnan(b);
}

// Only streams and files reach libmpv: its loadfile also takes its own schemes (edl://, av://,
// memory://, ...) and hands unknown links to script hooks.
bool isStreamUrl(const QUrl &url)
{
    // Asked for links only: an existing local file becomes a file URL in open() without passing
    // here.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// Thrown within open(), whose handler passes it to the state as a failed open, just like an engine
// error.
class UnsupportedLink : public std::invalid_argument {
public:
    UnsupportedLink() : std::invalid_argument("this link cannot be played") {}
};

// None for text that is no whole number, which includes the empty string sampleNativeMetrics puts
// in place of a failed read.
std::optional<qint64> parseCount(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<double> parseReal(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// Pauses, then disposes of the player; runs on after the engine is gone, holding what it needs.
QCoro::Task<> closeEngine(std::shared_ptr<MpvPlayer> player)
{
    try {
        co_await player->pause();
    } catch (...) {
    }
    // A block of its own, so a pause that failed does not keep the player from being disposed of.
    try {
        co_await player->dispose();
    } catch (...) {
    }
}

} // namespace

QString playerUserAgent()
{
    return QStringLiteral("Corvane-Player/") + ApiClient::appVersion();
}

// Goes with links; for a local file open() passes an empty list.
MpvHeaderList playerRequestHeaders()
{
    return {{QStringLiteral("accept"), QStringLiteral("*/*")}, {QStringLiteral("user-agent"), playerUserAgent()}};
}

// The state's driver: the binding, with a seek that answers where the engine came to stand.
class PlaybackEngine::Driver final : public PlayerViewEngine {
public:
    explicit Driver(std::shared_ptr<MpvPlayer> player) : m_player(std::move(player)) {}

    QCoro::Task<milliseconds> seek(milliseconds target) override
    {
        // Holds the player through both waits, even when the driver is destroyed meanwhile.
        std::shared_ptr<MpvPlayer> player = m_player;
        co_await player->seek(toSeconds(target));
        const QString position = co_await player->property(QStringLiteral("time-pos"));
        // While the seek runs the engine may have no position yet; it is on its way to the target.
        const auto seconds = parseReal(position);
        // A position of "61.5" answers 61500 ms; text that is no number answers the target itself.
        co_return seconds ? fromSeconds(*seconds) : target;
    }
    QCoro::Task<> play() override { return m_player->play(); }
    QCoro::Task<> pause() override { return m_player->pause(); }
    QCoro::Task<> setRate(double rate) override { return m_player->setRate(rate); }
    void abandonSeekWait() override { m_player->abandonSeekWait(); }
    bool completed() const override { return m_player->endReached(); }

private:
    std::shared_ptr<MpvPlayer> m_player;
};

PlaybackEngine::PlaybackEngine(const QString &title, std::shared_ptr<PlayerDiagnostics> diagnostics, int fileId,
                               SoftwarePlayerViewTimings timings, SoftwarePlayerViewEnvironment environment)
    : m_diagnostics(diagnostics ? std::move(diagnostics) : std::make_shared<PlayerDiagnostics>()), m_fileId(fileId)
{
    m_stopwatch.start();
    ensureMpvInitialized();
    MpvPlayerConfiguration configuration;
    configuration.title = title;
    configuration.library = environment.engineLibrary;
    // deleteLater puts the deletion off to the event loop, so the last reference may be dropped
    // while one of the player's own signals is still being delivered.
    m_player = std::shared_ptr<MpvPlayer>(new MpvPlayer(configuration), [](MpvPlayer *p) { p->deleteLater(); });
    // The state is given a plain pointer to the driver, so the driver is made first and has to
    // outlive the state's use of it.
    m_driver = std::make_unique<Driver>(m_player);
    m_state = std::make_unique<SoftwarePlayerViewState>(
        m_driver.get(),
        SoftwarePlayerViewState::Context{m_diagnostics, fileId, timings, environment.clock, environment.lifecycle});
}

PlaybackEngine::~PlaybackEngine() = default;

PlayerViewEngine *PlaybackEngine::driver() const
{
    return m_driver.get();
}

// Pauses for leaving the page. Failures are logged and not thrown, so leaving goes on without a
// successful pause.
QCoro::Task<> PlaybackEngine::pauseForExit()
{
    if (m_state->isDisposed() || isShutDown())
        co_return;
    // Set before the first wait, so it already stands when an open under way reaches its play
    // step.
    m_exitPause = true;
    // After a wait only these locals are used, because the engine object may have been destroyed.
    std::shared_ptr<MpvPlayer> player = m_player;
    QPointer<SoftwarePlayerViewState> state(m_state.get());
    const int fileId = m_fileId;
    std::exception_ptr failure;
    // Two attempts at most. The failure is cleared before each, so a second try that works counts
    // as success; a state that is gone or disposed of ends the loop early.
    for (int attempt = 0; attempt < 2; ++attempt) {
        failure = nullptr;
        try {
            co_await player->pause();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure || !state || state->isDisposed())
            break;
    }
    // Shut down meanwhile: the engine closes, and is paused on the way.
    if (!state || state->isDisposed())
        co_return;
    if (failure) {
        appLogger().warning(QStringLiteral("player pause before leaving failed"),
                            Json{{"file_id", fileId}, {"error", toStd(describeException(failure))}});
        co_return;
    }
    // Reached only after a pause that worked, so the state is not told of one that did not happen.
    state->handlePlaying(false);
}

SharedFuture<void> PlaybackEngine::shutDown()
{
    // Later calls get the first call's future, so the player is closed once however often this is
    // asked for.
    if (m_shutDown.isValid())
        return m_shutDown;
    // Read before the state is disposed of, so the log line does not depend on what a disposed
    // state answers.
    const milliseconds position = m_state->position();
    m_state->dispose();
    appLogger().info(QStringLiteral("player backend disposed"),
                     Json{{"file_id", m_fileId},
                          {"backend", kBackendName},
                          {"position_seconds", duration_cast<seconds>(position).count()},
                          {"elapsed_ms", m_stopwatch.elapsed()}});
    // The coroutine holds its own reference to the player, so this object may be destroyed while
    // it runs.
    m_shutDown = SharedFuture<void>(closeEngine(m_player));
    return m_shutDown;
}

// Source, start position and volume are taken from the session once, here. The player, state and
// diagnostics are read through m_playback, so that member has to be declared before them.
SoftwarePlayerView::SoftwarePlayerView(std::shared_ptr<PlaybackEngine> engine, const PlaybackSession *session,
                                       QWidget *parent, Timings timings)
    : QWidget(parent), m_session(session), m_source(session->source()), m_startPosition(session->softwarePosition()),
      m_engineVolume(session->volume()), m_timings(timings), m_playback(std::move(engine)),
      m_player(m_playback->player()), m_state(m_playback->state()), m_diagnostics(m_playback->diagnostics())
{
    setObjectName(QStringLiteral("software-player-view"));
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends moves only while a button is held, and moving the pointer alone
    // would not count as activity.
    setMouseTracking(true);

    connect(m_state, &SoftwarePlayerViewState::redrawRequested, this, &SoftwarePlayerView::applyState);
    connect(m_state, &SoftwarePlayerViewState::focusRequested, this, [this] { setFocus(Qt::MouseFocusReason); });
    connect(m_state, &SoftwarePlayerViewState::exitRequested, this, &SoftwarePlayerView::exitRequested);
    m_diagnostics->recordPhase(PlayerDiagnosticPhase::engineInitialization,
                               QStringLiteral("%1 windows_compatibility_renderer").arg(kBackendName));

    // The layers, back to front. Only what takes input is open to the mouse.
    m_surfaceLayer = new QWidget(this);
    m_surfaceLayer->setObjectName(QStringLiteral("player-video-surface"));
    m_surfaceLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_loadingLayer = new PlayerLoadingLayer([this] { Q_EMIT exitRequested(); }, this);
    m_controlsLayer = new QWidget(this);
    m_controlsLayer->setObjectName(QStringLiteral("player-controls-layer"));
    m_controlsLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
    watchPointer(m_loadingLayer);
    // A click becomes a tap only after the double-click interval has passed, which gives a second
    // click the time to cancel it.
    m_tapTimer.setSingleShot(true);
    m_tapTimer.setInterval(QApplication::doubleClickInterval());
    connect(&m_tapTimer, &QTimer::timeout, this, [this] { m_state->handleTap(); });
    setUpSubtitles();
    setUpControls();

    subscribe();
    followSession();
    m_metricsTimer.setInterval(m_timings.metricsInterval);
    connect(&m_metricsTimer, &QTimer::timeout, this, [this] { spawn(sampleNativeMetrics()); });
    m_metricsTimer.start();
    applyState();
    // A QCoro task starts running inside the call, so the layers, subscriptions and first
    // applyState have to be in place before this line.
    spawn(initializeVideoAndOpen());
}

SoftwarePlayerView::~SoftwarePlayerView()
{
    // Comes first: it stops the timers and cuts the player's signals before the parts they use go
    // away.
    prepareForReplacement();
    // The overlay reports a menu closing as it goes: it goes while the state can still hear it.
    delete m_controlsContent.data();
    // The render context goes now, while its widget and GL context still exist.
    if (m_output)
        m_output->releaseRenderContext();
}

void SoftwarePlayerView::subscribe()
{
    MpvPlayer *player = m_player.get();
    // Every connection is recorded so that prepareForReplacement can cut it. The property name is
    // captured as a bare pointer, so pass string literals only. Changes that arrive after the
    // state was disposed of are dropped.
    const auto onProperty = [this, player](const char *property, auto handler) {
        m_subscriptions.append(connect(player, &MpvPlayer::propertyChanged, this,
                                       [this, property, handler](const QString &name, const QVariant &value) {
                                           if (name == QLatin1String(property) && !m_state->isDisposed())
                                               handler(value);
                                       }));
    };
    SoftwarePlayerViewState *state = m_state;
    onProperty("track-list", [this](const QVariant &value) { handleTrackList(value); });
    onProperty("sub-text", [this](const QVariant &value) { handleSubtitleText(value.toString(), false); });
    onProperty("secondary-sub-text", [this](const QVariant &value) { handleSubtitleText(value.toString(), true); });
    // An invalid value means there is no position at the moment. Read as a number it would be 0
    // and report a jump to the start.
    onProperty("time-pos", [state](const QVariant &value) {
        if (value.isValid())
            state->handlePosition(fromSeconds(value.toDouble()));
    });
    // Here an invalid value does go through as 0. The signal is sent for a positive duration only,
    // because open() takes it as the end of its wait.
    onProperty("duration", [this, state](const QVariant &value) {
        state->handleDuration(fromSeconds(value.toDouble()));
        if (state->duration() > milliseconds::zero())
            Q_EMIT durationKnown();
    });
    onProperty("pause", [state](const QVariant &value) { state->handlePlaying(!value.toBool()); });
    onProperty("paused-for-cache", [state](const QVariant &value) { state->handlePausedForCache(value.toBool()); });
    onProperty("core-idle", [state](const QVariant &value) { state->handleCoreIdle(value.toBool()); });
    onProperty("demuxer-cache-time", [state](const QVariant &value) { state->handleBufferEnd(fromSeconds(value.toDouble())); });
    onProperty("cache-buffering-state", [state](const QVariant &value) { state->handleBufferingPercentage(value.toDouble()); });
    onProperty("eof-reached", [state](const QVariant &value) { state->handleCompleted(value.toBool()); });
    // A map without a width is skipped, so the state is not given a size of 0 by 0.
    onProperty("video-params", [state](const QVariant &value) {
        const QVariantMap params = value.toMap();
        if (params.contains(QStringLiteral("dw")))
            state->handleVideoParams(params.value(QStringLiteral("dw")).toInt(), params.value(QStringLiteral("dh")).toInt(),
                                     params.value(QStringLiteral("rotate")).toInt());
    });
    m_subscriptions.append(connect(player, &MpvPlayer::logMessage, state, &SoftwarePlayerViewState::handleEngineLog));
    // Remembered because open() may ask for the load after the signal has already passed.
    m_subscriptions.append(connect(player, &MpvPlayer::fileLoaded, this, [this] { m_fileLoaded = true; }));
}

void SoftwarePlayerView::followSession()
{
    // Each setting the engine plays with goes to it when the session changes it; the overlay shows
    // them all.
    const PlaybackSession *session = m_session;
    connect(session, &PlaybackSession::speedChanged, this, [this](double rate) {
        if (m_state->isDisposed())
            return;
        setSetting(m_player->setRate(rate));
        refreshControls();
    });
    connect(session, &PlaybackSession::volumeChanged, this, [this](double volume) {
        // Compared with the value last given to the engine, so a repeated volume sends nothing.
        if (m_state->isDisposed() || !changed(m_engineVolume, volume))
            return;
        m_engineVolume = volume;
        // The session counts volume as a fraction and the engine in percent: 0.5 goes out as 50.
        setSetting(m_player->setVolume(volume * 100));
        refreshControls();
    });
    connect(session, &PlaybackSession::subtitleDelayChanged, this, [this](double delay) {
        if (m_state->isDisposed())
            return;
        setSetting(m_player->setProperty(QStringLiteral("sub-delay"), decimalSeconds(delay)));
        refreshControls();
    });
    connect(session, &PlaybackSession::subtitlesVisibleChanged, this, &SoftwarePlayerView::followSubtitleVisibility);
    connect(session, &PlaybackSession::resumePositionRequested, this, &SoftwarePlayerView::applyRemoteResume);
    connect(session, &PlaybackSession::sourceChanged, this, &SoftwarePlayerView::refreshControls);
    connect(session, &PlaybackSession::fullScreenChanged, this, &SoftwarePlayerView::refreshControls);
    connect(&session->subtitleAppearance(), &PlayerSubtitleAppearanceController::changed, this,
            &SoftwarePlayerView::refreshControls);
}

// Sets the visibility of each layer from the state. It runs on every redraw request and is safe to
// repeat, since it derives everything anew and builds the error panel only once.
void SoftwarePlayerView::applyState()
{
    const bool terminal = m_state->hasTerminalError();
    if (terminal && !m_errorView) {
        m_errorView = new PlayerPlaybackErrorView(
            QString::fromUtf8(kTerminalErrorMessage), [this] { Q_EMIT exitRequested(); },
            [this] { Q_EMIT externalPlayerRequested(); }, this);
        m_errorView->setGeometry(rect());
        m_errorView->show();
        m_errorView->raise();
    }
    // With a terminal error nothing but the panel shows.
    m_surfaceLayer->setVisible(!terminal);
    const bool controls = !terminal && m_state->controlsVisible();
    if (m_subtitleLayer)
        m_subtitleLayer->setVisible(subtitleLayerShown());
    // The subtitle line rises above the controls while they show.
    if (m_subtitles) {
        m_subtitles->setControlsVisible(controls);
        // Adds a gap of 12 pixels: controls that take 80 at the bottom put the clearance at 92.
        if (m_controls)
            m_subtitles->setControlsClearance(m_controls->bottomClearance() + 12);
    }
    const bool loading = !terminal && m_state->loadingLayerShown();
    m_loadingLayer->indicator()->setFraction(m_state->loadingFraction());
    m_loadingLayer->setVisible(loading);
    // The controls' top bar has a back button of its own a few pixels from the loading layer's.
    m_loadingLayer->setBackVisible(!controls || !m_controlsContent);
    m_controlsLayer->setVisible(controls);
    Q_EMIT redrawn();
}

// No layout manages the layers, so each gets the full rectangle by hand. Those not made yet are
// null and skipped.
void SoftwarePlayerView::placeLayers()
{
    for (QWidget *layer : {m_surfaceLayer, static_cast<QWidget *>(m_loadingLayer), m_controlsLayer,
                           static_cast<QWidget *>(m_errorView), m_subtitleLayer.data()})
        if (layer)
            layer->setGeometry(rect());
    // The output and the controls content are children of layers, so they take the layer's own
    // rectangle, which has to be set first.
    if (m_output)
        m_output->setGeometry(m_surfaceLayer->rect());
    if (m_controlsContent)
        m_controlsContent->setGeometry(m_controlsLayer->rect());
}

void SoftwarePlayerView::setSubtitleLayer(QWidget *layer)
{
    // Without this the same widget would be deleted below and then used.
    if (layer == m_subtitleLayer)
        return;
    // The view owns the layer: the old one is deleted and the new one becomes a child. Passing
    // null just removes it.
    delete m_subtitleLayer.data();
    m_subtitleLayer = layer;
    if (!layer)
        return;
    layer->setParent(this);
    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A newly parented child lies on top of its siblings, so it is moved down below the loading
    // layer.
    layer->stackUnder(m_loadingLayer);
    layer->setGeometry(rect());
    applyState();
}

void SoftwarePlayerView::setControlsContent(QWidget *content)
{
    if (content == m_controlsContent)
        return;
    delete m_controlsContent.data();
    m_controlsContent = content;
    // The attribute also shuts out child widgets, so the layer has to take the mouse once it has
    // content. While empty it lets clicks through to the view.
    m_controlsLayer->setAttribute(Qt::WA_TransparentForMouseEvents, content == nullptr);
    if (!content)
        return;
    content->setParent(m_controlsLayer);
    content->setGeometry(m_controlsLayer->rect());
    content->show();
    // Movement over the content's own widgets may not reach the view's mouseMoveEvent, so it is
    // picked up by the event filter.
    watchPointer(content);
    applyState();
}

// Covers the widget and the descendants it has now; those added later come in through the filter's
// ChildAdded case. Installing the same filter again does not make it run twice.
void SoftwarePlayerView::watchPointer(QWidget *widget)
{
    widget->installEventFilter(this);
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->installEventFilter(this);
}

// Only observes: pointer movement is reported to the state and the event then goes on to its
// target.
bool SoftwarePlayerView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::HoverMove:
        m_state->handlePointerActivity();
        break;
    case QEvent::ChildAdded:
        // The new child is watched with all its descendants, so children added to them later are
        // noticed as well.
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
            watchPointer(child);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SoftwarePlayerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeLayers();
}

void SoftwarePlayerView::keyPressEvent(QKeyEvent *event)
{
    // Escape, held or not, is the back intent.
    if (event->key() == Qt::Key_Escape) {
        m_state->handleKeyboardCommand(PlayerKeyboardCommand::back);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SoftwarePlayerView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // A double click arrives as press, release, double click, release. The first release starts
    // the tap timer, the double click stops it and sets this flag, and the last release uses the
    // flag up here; otherwise it would count as another tap.
    if (std::exchange(m_releaseEndsDoubleTap, false))
        return;
    m_tapTimer.start();
}

void SoftwarePlayerView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    m_tapTimer.stop();
    m_releaseEndsDoubleTap = true;
    m_state->handleDoubleTap(event->position().x(), width());
}

void SoftwarePlayerView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_state->revealControls();
}

void SoftwarePlayerView::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    m_state->handlePointerActivity();
}

QCoro::Task<> SoftwarePlayerView::initializeVideoAndOpen()
{
    QPointer<SoftwarePlayerView> self(this);
    std::shared_ptr<MpvPlayer> player = m_player;
    // The view pointer is tested first, because m_state is reached through the view and cannot be
    // read once that is destroyed.
    const auto gone = [&] { return !self || m_state->isDisposed(); };
    std::exception_ptr failure;
    try {
        // Set before the output is created. A refusal is only logged as a warning, and playback
        // goes on without the setting.
        if (const auto interop = softwarePlayerHardwareInterop()) {
            try {
                co_await player->setProperty(QStringLiteral("gpu-hwdec-interop"), *interop);
            } catch (...) {
                if (!gone())
                    m_diagnostics->recordEngineLog(QStringLiteral("windows_renderer"), PlayerDiagnosticLogLevel::warning,
                                                   QStringLiteral("compatibility preconfiguration unavailable"));
            }
        }
        if (gone())
            co_return;
        MpvVideoOutput *output = MpvVideoOutput::create(preferredMpvVideoOutputKind(), player.get(), m_surfaceLayer);
        m_output = output;
        output->setGeometry(m_surfaceLayer->rect());
        output->show();
        applyState();
        // Watched from here, not from the end of the open: the picture shows before that (the wait
        // for a subtitle track alone can take over a second), and once it plays the loading ends.
        // Heard at once, not through a coroutine's queued resume behind frames already on their way.
        connect(output, &MpvVideoOutput::firstFrameRendered, this, &SoftwarePlayerView::recordFirstFrame);
        connect(output, &MpvVideoOutput::frameTimed, this, &SoftwarePlayerView::frameTimed);
        co_await output->ready();
        if (gone())
            co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure ends the start here: the state is told and open() is not reached.
    if (failure) {
        if (self)
            m_state->fail(QStringLiteral("software player initialization failed"), failure);
        co_return;
    }
    co_await open();
}
QCoro::Task<> SoftwarePlayerView::open()
{
    QPointer<SoftwarePlayerView> self(this);
    std::shared_ptr<MpvPlayer> player = m_player;
    const auto gone = [&] { return !self || m_state->isDisposed(); };
    std::exception_ptr failure;
    try {
        const QString localPath = m_source.localPath().trimmed();
        // A local path counts only when a file is there now; otherwise the source's link is
        // played, with the cache settings below.
        const bool local = !localPath.isEmpty() && QFileInfo(localPath).isFile();
        if (!local) {
            // Set before the load, so the stream is read with them from its start. The byte limits
            // are 48 MiB ahead of the position and 256 MiB behind it.
            const QList<QPair<QString, QString>> properties{
                {"cache", "yes"}, {"cache-on-disk", "yes"}, {"demuxer-seekable-cache", "yes"},
                {"demuxer-max-bytes", "50331648"}, {"demuxer-max-back-bytes", "268435456"}, {"cache-secs", "300"},
                {"demuxer-hysteresis-secs", "30"}, {"cache-pause-wait", "1"}, {"hr-seek", "yes"},
                {"hr-seek-framedrop", "yes"}, {"secondary-sid", "no"}};
            // Sent together, awaited together.
            std::vector<QCoro::Task<>> sets;
            for (const auto &[name, value] : properties)
                sets.push_back(player->setProperty(name, value));
            // The loop awaits every task even after one has failed, so none is dropped half-way.
            // The first failure that matters is thrown after it.
            std::exception_ptr firstFailure;
            for (auto &set : sets) {
                try {
                    co_await std::move(set);
                } catch (const MpvError &error) {
                    // An engine older than the settings: the property is left out and playback goes on.
                    if (error.code() == MPV_ERROR_PROPERTY_NOT_FOUND && !gone())
                        m_diagnostics->recordEngineLog(QString::fromLatin1(kMpvBindingLogPrefix), PlayerDiagnosticLogLevel::warning,
                                                       QString::fromUtf8(error.what()));
                    else if (!firstFailure)
                        firstFailure = std::current_exception();
                }
            }
            if (firstFailure)
                std::rethrow_exception(firstFailure);
        }
        if (gone())
            co_return;
        QString uri;
        MpvHeaderList headers;
        if (local) {
            // Full encoding keeps special characters in file names from being read as URL syntax:
            // "a b#1.mkv" ends as "a%20b%231.mkv".
            uri = QUrl::fromLocalFile(QFileInfo(localPath).absoluteFilePath()).toString(QUrl::FullyEncoded);
        } else {
            const QUrl url(m_source.url().trimmed());
            if (!isStreamUrl(url))
                throw UnsupportedLink();
            uri = url.toString(QUrl::FullyEncoded);
            headers = playerRequestHeaders();
        }
        m_state->noteEngineStopped();
        co_await player->open(uri, headers);
        if (gone())
            co_return;
        co_await takeEngineTracks();
        if (gone())
            co_return;
        // Comes after the tracks were taken and turns the engine's own subtitle choice off;
        // configureSubtitles follows once playback has started.
        co_await player->setProperty(QStringLiteral("sid"), QStringLiteral("no"));
        if (gone())
            co_return;
        m_diagnostics->recordPhase(PlayerDiagnosticPhase::mediaOpen);
        // The duration may have arrived during the steps above. Its signal would then be past, and
        // waiting for it could use up the whole time limit.
        if (m_state->duration() <= milliseconds::zero()) {
            // No duration in time is no failure: the resume then goes by the candidate alone.
            co_await waitForSignal(this, &SoftwarePlayerView::durationKnown, m_timings.durationWait);
            if (gone())
                co_return;
        }
        const milliseconds duration = m_state->duration();
        const milliseconds start = m_startPosition;
        const auto requested = m_session->requestedResumePosition();
        // The later of the two wins: with a start of 60 s, a request for 90 s is taken and one for
        // 30 s is ignored.
        const milliseconds candidate = requested && *requested > start ? *requested : start;
        const milliseconds resume = validatedPlaybackResumePosition(duration, candidate);
        if (resume > milliseconds::zero()) {
            // libmpv refuses a seek until the file is loaded, and a duration can come before that.
            if (!m_fileLoaded) {
                co_await waitForSignal(player.get(), &MpvPlayer::fileLoaded, m_timings.fileLoadWait);
                if (gone())
                    co_return;
            }
            // Done before play(), so playback begins at the resume point instead of showing the
            // start first.
            co_await resumeSeek(resume);
            if (gone())
                co_return;
        }
        // The session's settings as they are now; a change meanwhile has gone to the engine already.
        co_await player->setProperty(QStringLiteral("sub-delay"), decimalSeconds(m_session->subtitleDelaySeconds()));
        if (gone())
            co_return;
        co_await player->setRate(m_session->playbackSpeed());
        if (gone())
            co_return;
        // Noted before the wait, so a volume change that comes during it is compared with the
        // value being sent.
        m_engineVolume = m_session->volume();
        co_await player->setVolume(m_engineVolume * 100);
        co_await applyPreferredAudioTrack();
        // Leaving paused the engine while it opened: its pause stands.
        if (gone() || m_playback->holdsExitPause())
            co_return;
        // An open that met an exit pause has ended above, without finishing the loading or
        // emitting ready.
        co_await player->play();
        if (gone())
            co_return;
        m_state->handleOpenPlaying();
        co_await configureSubtitles();
        if (gone())
            co_return;
        // Asked once more, because leaving may have paused the engine while the subtitles were set
        // up.
        if (!m_playback->holdsExitPause())
            m_state->handlePlaying(true);   // the view's own play is reported at once
        m_state->finishLoading();
        m_state->reportPlayback();
        // Carries the duration read before the seek, which is 0 when the wait for it ran out.
        Q_EMIT ready(duration);
        m_diagnostics->recordPhase(PlayerDiagnosticPhase::playback);
        m_diagnostics->recordState(PlayerDiagnosticPlaybackState::playing);
        m_state->scheduleControlsHide();
    } catch (...) {
        failure = std::current_exception();
    }
    // With the view gone there is nobody to show the failure to, so it is dropped.
    if (failure && self)
        m_state->fail(QStringLiteral("software player media open failed"), failure);
}

QCoro::Task<> SoftwarePlayerView::resumeSeek(milliseconds target)
{
    // Tracked on its own rather than through the view: after the wait only locals are used, so the
    // seek can end after the view has gone.
    QPointer<SoftwarePlayerViewState> state(m_state);
    PlayerViewEngine *engine = m_playback->driver();
    state->beginResumeSeek();
    std::optional<milliseconds> settled;
    // Kept so that endResumeSeek is told in either case, with no position after a failed seek.
    // Thrown at once, the exception would leave the state inside the resume seek.
    std::exception_ptr failure;
    try {
        settled = co_await engine->seek(target);
    } catch (...) {
        failure = std::current_exception();
    }
    if (state)
        state->endResumeSeek(settled);
    if (failure)
        std::rethrow_exception(failure);
}

void SoftwarePlayerView::applyRemoteResume(milliseconds position)
{
    if (m_state->isDisposed() || position <= milliseconds::zero())
        return;
    const milliseconds target = validatedPlaybackResumePosition(m_state->duration(), position);
    // Moves forward only, and only past the tolerance. Were that 5 s, playback at 100 s would
    // ignore a request for 105 s and seek for 106 s.
    if (m_state->position() + m_timings.remoteResumeTolerance < target)
        spawn(remoteResume(target));
}

QCoro::Task<> SoftwarePlayerView::remoteResume(milliseconds target)
{
    QPointer<SoftwarePlayerView> self(this);
    try {
        co_await resumeSeek(target);
    } catch (...) {
        co_return;   // a late resume that cannot be applied leaves playback where it is
    }
    if (!self || m_state->isDisposed())
        co_return;
    m_state->reportPlayback();
    if (m_state->controlsVisible())
        applyState();
}

void SoftwarePlayerView::recordFirstFrame()
{
    if (m_state->isDisposed())
        return;
    m_state->handleFirstFrame();
    // Takes a sample now instead of leaving it to the next timer tick.
    spawn(sampleNativeMetrics());
}

QCoro::Task<> SoftwarePlayerView::sampleNativeMetrics()
{
    // One sample at a time: a tick that comes while the reads still run is skipped.
    if (m_state->isDisposed() || m_samplingMetrics)
        co_return;
    m_samplingMetrics = true;
    QPointer<SoftwarePlayerView> self(this);
    std::shared_ptr<MpvPlayer> player = m_player;
    static const char *const names[] = {"hwdec-current", "frame-drop-count", "decoder-frame-drop-count",
                                        "mistimed-frame-count", "estimated-vf-fps", "demuxer-cache-duration"};
    // All reads are started before the first is awaited. Results are collected in the order of the
    // names, so values[i] belongs to names[i].
    std::vector<QCoro::Task<QString>> reads;
    for (const char *name : names)
        reads.push_back(player->property(QString::fromLatin1(name)));
    QStringList values;
    bool failed = false;
    for (auto &read : reads) {
        try {
            values.append(co_await std::move(read));
        } catch (...) {
            failed = true;
            // The empty entry keeps the later indexes in step with the names.
            values.append(QString());
        }
    }
    if (!self)
        co_return;
    // Cleared as soon as the view is known to exist, ahead of the check that may return.
    m_samplingMetrics = false;
    const SoftwarePlayerViewState &state = *m_state;
    if (state.isDisposed())
        co_return;
    PlayerMetricsDiagnostic::Values metrics;
    metrics.position = state.position();
    metrics.duration = state.duration();
    metrics.bufferedPosition = state.bufferEnd();
    metrics.bufferAhead = playerBufferAhead(state.bufferEnd(), state.position());
    // One failed read leaves out all of the engine's figures; the state's position, duration and
    // buffer are still recorded.
    if (!failed) {
        const auto drops = parseCount(values[1]), decoderDrops = parseCount(values[2]);
        // The two drop counts are added, with an unreadable one taken as 0: 3 and 2 give 5, 3 and
        // nothing give 3.
        metrics.droppedFrames = drops.value_or(0) + decoderDrops.value_or(0);
        metrics.lateFrames = parseCount(values[3]);
        if (const auto fps = parseReal(values[4])) {
            metrics.fps = *fps;
            if (const auto cached = parseReal(values[5]); cached && std::isfinite(*cached) && *cached >= 0)
                metrics.bufferAhead = fromSeconds(*cached);
        }
        const QString hwdec = values[0].trimmed().toLower();
        // An empty answer leaves the field unset. "no" and "none" mean software decoding, and
        // another name counts as hardware.
        if (!hwdec.isEmpty())
            metrics.hardwareDecoding = hwdec != QLatin1String("no") && hwdec != QLatin1String("none");
    }
    if (state.videoWidth())
        metrics.videoWidth = *state.videoWidth();
    if (state.videoHeight())
        metrics.videoHeight = *state.videoHeight();
    metrics.playbackRate = m_session->playbackSpeed();
    metrics.isBuffering = state.isBuffering();
    m_diagnostics->record(PlayerMetricsDiagnostic(metrics));
}

void SoftwarePlayerView::setSetting(QCoro::Task<> task)
{
    // The lambda object is gone at the end of this statement while its coroutine may still be
    // suspended, so it captures nothing. The task comes in as a parameter, which lives in the
    // coroutine's frame.
    [](QCoro::Task<> task) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            // Settings that follow the session never fail the view.
        }
    }(std::move(task));
}

QCoro::Task<> SoftwarePlayerView::pauseForExit()
{
    return m_playback->pauseForExit();
}

SharedFuture<void> SoftwarePlayerView::prepareForReplacement()
{
    // Stopping the timers and cutting the signals happens on the first call only. The destructor
    // calls this again after an earlier replacement and then gets the same closing future.
    if (!std::exchange(m_released, true)) {
        m_metricsTimer.stop();
        m_tapTimer.stop();
        // Cut before the shutdown, so the closing pause and disposal do not come back to the view
        // as property changes.
        for (const auto &subscription : std::as_const(m_subscriptions))
            disconnect(subscription);
        m_subscriptions.clear();
    }
    const SharedFuture<void> closed = m_playback->shutDown();
    releaseSubtitleFiles(closed);
    return closed;
}
