#include "features/playback/software_player_view.h"

#include "core/app_logger.h"
#include "data/api_client.h"
#include "features/playback/mpv_video_output.h"
#include "features/playback/playback_resume.h"
#include "features/playback/player_diagnostics.h"

#include <QCoroSignal>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QUrl>

#include <mpv/client.h>

#include <cmath>

using namespace std::chrono;

namespace {

const char kBackendName[] = "libmpv";

milliseconds fromSeconds(double seconds)
{
    return std::isfinite(seconds) ? milliseconds(qint64(std::llround(seconds * 1000))) : milliseconds(0);
}

// Seconds as a plain decimal number ("-0.5", "12.25"), never in exponent form.
QString decimalSeconds(double seconds)
{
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

PlayerDiagnosticLogLevel diagnosticLogLevel(const QString &level)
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

// Only streams and files reach libmpv: its loadfile also takes its own schemes (edl://, av://,
// memory://, ...) and hands unknown links to script hooks.
bool isStreamUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

class UnsupportedLink : public std::invalid_argument {
public:
    UnsupportedLink() : std::invalid_argument("this link cannot be played") {}
};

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

// Pauses, then disposes of the engine; runs on after the view is gone, holding what it needs.
QCoro::Task<> closeEngine(std::shared_ptr<MpvPlayer> player, std::shared_ptr<bool> closed)
{
    if (*closed)
        co_return;
    *closed = true;
    try {
        co_await player->pause();
    } catch (...) {
    }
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

MpvHeaderList playerRequestHeaders()
{
    return {{QStringLiteral("accept"), QStringLiteral("*/*")}, {QStringLiteral("user-agent"), playerUserAgent()}};
}

SoftwarePlayerView::SoftwarePlayerView(SoftwarePlayerViewInputs inputs, SoftwarePlayerViewCallbacks callbacks,
                                       QWidget *parent, Timings timings)
    : QWidget(parent), m_inputs(std::move(inputs)), m_callbacks(std::move(callbacks)), m_timings(timings)
{
    m_stopwatch.start();
    if (!m_inputs.diagnostics)
        m_inputs.diagnostics = std::make_shared<PlayerDiagnostics>();
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("player-terminal-error"));
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(QStringLiteral("color: white;"));
    m_errorLabel->hide();
    setUpSubtitles();

    m_applicationState = QGuiApplication::applicationState();
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { m_applicationState = state; });
    ensureMpvInitialized();
    m_inputs.diagnostics->recordPhase(PlayerDiagnosticPhase::engineInitialization,
                                      QStringLiteral("%1 windows_compatibility_renderer").arg(kBackendName));
    m_player = std::shared_ptr<MpvPlayer>(new MpvPlayer({m_inputs.title}), [](MpvPlayer *p) { p->deleteLater(); });
    subscribe();
    m_metricsTimer.setInterval(m_timings.metricsInterval);
    connect(&m_metricsTimer, &QTimer::timeout, this, [this] { spawn(sampleNativeMetrics()); });
    m_metricsTimer.start();
    spawn(initializeVideoAndOpen());
}

SoftwarePlayerView::~SoftwarePlayerView()
{
    disconnect(qApp, &QGuiApplication::applicationStateChanged, this, nullptr);
    prepareForReplacement();
    // The render context goes now, while its widget and GL context still exist.
    if (m_output)
        m_output->releaseRenderContext();
}

void SoftwarePlayerView::subscribe()
{
    subscribeTracks();
    MpvPlayer *player = m_player.get();
    const auto onProperty = [this, player](const char *property, auto handler) {
        m_subscriptions.append(connect(player, &MpvPlayer::propertyChanged, this,
                                       [this, property, handler](const QString &name, const QVariant &value) {
                                           if (name == QLatin1String(property) && !m_disposed)
                                               handler(value);
                                       }));
    };
    onProperty("time-pos", [this](const QVariant &value) {
        if (m_pendingSeekTarget || m_resumeSeeksInFlight > 0 || !value.isValid())
            return;
        m_position = fromSeconds(value.toDouble());
        const qint64 now = m_stopwatch.elapsed();
        if (!m_lastPositionReport || now - *m_lastPositionReport >= m_timings.playbackReportInterval.count()) {
            m_lastPositionReport = now;
            reportPlayback();
        }
    });
    onProperty("duration", [this](const QVariant &value) {
        m_duration = fromSeconds(value.toDouble());
        if (m_duration > milliseconds::zero())
            Q_EMIT durationKnown();
    });
    onProperty("pause", [this](const QVariant &value) {
        m_playing = !value.toBool();
        reportPlayback();
    });
    onProperty("paused-for-cache", [this](const QVariant &value) { m_buffering = value.toBool(); });
    onProperty("demuxer-cache-time", [this](const QVariant &value) { m_bufferEnd = fromSeconds(value.toDouble()); });
    onProperty("cache-buffering-state", [this](const QVariant &value) { m_bufferingPercentage = value.toDouble(); });
    onProperty("eof-reached", [this](const QVariant &value) {
        if (!value.toBool() || m_completed)
            return;
        m_completed = true;
        m_inputs.diagnostics->recordState(PlayerDiagnosticPlaybackState::completed);
        if (m_callbacks.completed)
            m_callbacks.completed();
    });
    onProperty("video-params", [this](const QVariant &value) {
        const QVariantMap params = value.toMap();
        if (!params.contains(QStringLiteral("dw")))
            return;
        int w = params.value(QStringLiteral("dw")).toInt(), h = params.value(QStringLiteral("dh")).toInt();
        const int rotate = params.value(QStringLiteral("rotate")).toInt();
        if (rotate != 0 && rotate != 180)
            std::swap(w, h);
        m_videoWidth = w;
        m_videoHeight = h;
    });
    m_subscriptions.append(connect(player, &MpvPlayer::logMessage, this, &SoftwarePlayerView::handleEngineLog));
}

void SoftwarePlayerView::handleEngineLog(const QString &prefix, const QString &level, const QString &text)
{
    if (m_disposed)
        return;
    const PlayerDiagnosticLogLevel mapped = diagnosticLogLevel(level);
    if (mapped != PlayerDiagnosticLogLevel::warning && mapped != PlayerDiagnosticLogLevel::error)
        return;
    m_inputs.diagnostics->recordEngineLog(prefix.trimmed(), mapped, text.trimmed());
}

void SoftwarePlayerView::reportPlayback()
{
    if (m_callbacks.playbackChanged)
        m_callbacks.playbackChanged(m_position, m_playing);
}

void SoftwarePlayerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_output)
        m_output->setGeometry(rect());
    m_errorLabel->setGeometry(rect().adjusted(24, 24, -24, -24));
}

QCoro::Task<> SoftwarePlayerView::initializeVideoAndOpen()
{
    QPointer<SoftwarePlayerView> self(this);
    std::shared_ptr<MpvPlayer> player = m_player;
    std::exception_ptr failure;
    try {
        if (const auto interop = softwarePlayerHardwareInterop()) {
            try {
                co_await player->setProperty(QStringLiteral("gpu-hwdec-interop"), *interop);
            } catch (...) {
                if (self && !m_disposed)
                    m_inputs.diagnostics->recordEngineLog(QStringLiteral("windows_renderer"), PlayerDiagnosticLogLevel::warning,
                                                          QStringLiteral("compatibility preconfiguration unavailable"));
            }
        }
        if (!self || m_disposed)
            co_return;
        MpvVideoOutput *output = MpvVideoOutput::create(preferredMpvVideoOutputKind(), player.get(), this);
        m_output = output;
        output->setGeometry(rect());
        output->lower();
        output->show();
        co_await output->ready();
        if (!self || m_disposed)
            co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self)
            fail(QStringLiteral("software player initialization failed"), failure);
        co_return;
    }
    co_await open();
}

QCoro::Task<> SoftwarePlayerView::open()
{
    QPointer<SoftwarePlayerView> self(this);
    std::shared_ptr<MpvPlayer> player = m_player;
    const auto gone = [&] { return !self || m_disposed; };
    std::exception_ptr failure;
    try {
        const QString localPath = m_inputs.localPath.trimmed();
        const bool local = !localPath.isEmpty() && QFileInfo(localPath).isFile();
        if (!local) {
            const QList<QPair<QString, QString>> properties{
                {"cache", "yes"}, {"cache-on-disk", "yes"}, {"demuxer-seekable-cache", "yes"},
                {"demuxer-max-bytes", "50331648"}, {"demuxer-max-back-bytes", "268435456"}, {"cache-secs", "300"},
                {"demuxer-hysteresis-secs", "30"}, {"cache-pause-wait", "1"}, {"hr-seek", "yes"},
                {"hr-seek-framedrop", "yes"}, {"secondary-sid", "no"}};
            // Sent together, awaited together.
            std::vector<QCoro::Task<>> sets;
            for (const auto &[name, value] : properties)
                sets.push_back(player->setProperty(name, value));
            std::exception_ptr firstFailure;
            for (auto &set : sets) {
                try {
                    co_await std::move(set);
                } catch (const MpvError &error) {
                    // An engine older than the settings: the property is left out and playback goes on.
                    if (error.code() == MPV_ERROR_PROPERTY_NOT_FOUND && self && !m_disposed)
                        m_inputs.diagnostics->recordEngineLog(QStringLiteral("binding"), PlayerDiagnosticLogLevel::warning,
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
            uri = QUrl::fromLocalFile(QFileInfo(localPath).absoluteFilePath()).toString(QUrl::FullyEncoded);
        } else {
            const QUrl url(m_inputs.url.trimmed());
            if (!isStreamUrl(url))
                throw UnsupportedLink();
            uri = url.toString(QUrl::FullyEncoded);
            headers = m_inputs.requestHeaders;
        }
        co_await player->open(uri, headers);
        if (gone())
            co_return;
        co_await takeEngineTracks();
        if (gone())
            co_return;
        co_await player->setProperty(QStringLiteral("sid"), QStringLiteral("no"));
        if (gone())
            co_return;
        m_inputs.diagnostics->recordPhase(PlayerDiagnosticPhase::mediaOpen);
        if (m_duration <= milliseconds::zero()) {
            // No duration in time is no failure: the resume then goes by the candidate alone.
            co_await qCoro(this, &SoftwarePlayerView::durationKnown, m_timings.durationWait);
            if (gone())
                co_return;
        }
        const milliseconds duration = m_duration;
        const milliseconds start = m_inputs.startPosition;
        const auto requested = m_inputs.requestedResumePosition;
        const milliseconds candidate = requested && *requested > start ? *requested : start;
        const milliseconds resume = validatedPlaybackResumePosition(duration, candidate);
        if (resume > milliseconds::zero()) {
            co_await resumeSeek(resume);
            if (gone())
                co_return;
        }
        co_await player->setProperty(QStringLiteral("sub-delay"), decimalSeconds(m_inputs.subtitleDelay));
        co_await player->setRate(m_inputs.rate);
        co_await player->setVolume(m_inputs.volume * 100);
        co_await applyPreferredAudioTrack();
        if (gone())
            co_return;
        co_await player->play();
        if (gone())
            co_return;
        co_await configureSubtitles();
        if (gone())
            co_return;
        m_playing = true;
        m_loading = false;
        update();
        reportPlayback();
        if (m_callbacks.ready)
            m_callbacks.ready(duration);
        m_inputs.diagnostics->recordPhase(PlayerDiagnosticPhase::playback);
        m_inputs.diagnostics->recordState(PlayerDiagnosticPlaybackState::playing);
        spawn(recordFirstFrame());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self)
        fail(QStringLiteral("software player media open failed"), failure);
}

QCoro::Task<> SoftwarePlayerView::resumeSeek(milliseconds target)
{
    QPointer<SoftwarePlayerView> self(this);
    std::shared_ptr<MpvPlayer> player = m_player;
    ++m_resumeSeeksInFlight;
    std::exception_ptr failure;
    try {
        co_await player->seek(toSeconds(target));
        const QString position = co_await player->property(QStringLiteral("time-pos"));
        // While the seek runs the engine may have no position yet; it is on its way to the target.
        if (self && !m_disposed)
            m_position = parseReal(position) ? fromSeconds(*parseReal(position)) : target;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        --m_resumeSeeksInFlight;
    if (failure)
        std::rethrow_exception(failure);
}

void SoftwarePlayerView::applyRemoteResume(milliseconds position)
{
    if (m_disposed || position <= milliseconds::zero())
        return;
    const milliseconds target = validatedPlaybackResumePosition(m_duration, position);
    if (m_position + m_timings.remoteResumeTolerance < target)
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
    if (!self || m_disposed)
        co_return;
    reportPlayback();
    update();
}

QCoro::Task<> SoftwarePlayerView::recordFirstFrame()
{
    QPointer<SoftwarePlayerView> self(this);
    QPointer<MpvVideoOutput> output = m_output;
    if (!output)
        co_return;
    if (!output->hasRenderedFirstFrame())
        co_await qCoro(output.data(), &MpvVideoOutput::firstFrameRendered);
    if (!self || m_disposed)
        co_return;
    m_firstFrameRendered = true;
    if (m_loading) {
        m_loading = false;
        update();
    }
    m_inputs.diagnostics->recordPhase(PlayerDiagnosticPhase::playback, QStringLiteral("first frame rendered"));
    co_await sampleNativeMetrics();
}

QCoro::Task<> SoftwarePlayerView::sampleNativeMetrics()
{
    if (m_disposed || m_samplingMetrics)
        co_return;
    m_samplingMetrics = true;
    QPointer<SoftwarePlayerView> self(this);
    std::shared_ptr<MpvPlayer> player = m_player;
    static const char *const names[] = {"hwdec-current", "frame-drop-count", "decoder-frame-drop-count",
                                        "mistimed-frame-count", "estimated-vf-fps", "demuxer-cache-duration"};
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
            values.append(QString());
        }
    }
    if (!self)
        co_return;
    m_samplingMetrics = false;
    if (m_disposed)
        co_return;
    PlayerMetricsDiagnostic::Values metrics;
    metrics.position = m_position;
    metrics.duration = m_duration;
    metrics.bufferedPosition = m_bufferEnd;
    const milliseconds ahead = std::max(m_bufferEnd - m_position, milliseconds::zero());
    metrics.bufferAhead = ahead;
    if (!failed) {
        const auto drops = parseCount(values[1]), decoderDrops = parseCount(values[2]);
        metrics.droppedFrames = drops.value_or(0) + decoderDrops.value_or(0);
        metrics.lateFrames = parseCount(values[3]);
        if (const auto fps = parseReal(values[4])) {
            metrics.fps = *fps;
            if (const auto cached = parseReal(values[5]); cached && std::isfinite(*cached) && *cached >= 0)
                metrics.bufferAhead = fromSeconds(*cached);
        }
        const QString hwdec = values[0].trimmed().toLower();
        if (!hwdec.isEmpty())
            metrics.hardwareDecoding = hwdec != QLatin1String("no") && hwdec != QLatin1String("none");
    }
    if (m_videoWidth)
        metrics.videoWidth = *m_videoWidth;
    if (m_videoHeight)
        metrics.videoHeight = *m_videoHeight;
    metrics.playbackRate = m_inputs.rate;
    metrics.isBuffering = m_buffering;
    m_inputs.diagnostics->record(PlayerMetricsDiagnostic(metrics));
}

void SoftwarePlayerView::fail(const QString &message, std::exception_ptr error)
{
    if (m_disposed)
        return;
    appLogger().error(message, Json{{"file_id", m_inputs.fileId}, {"reason", toStd(playerExceptionTypeName(error))}});
    m_inputs.diagnostics->recordException(error, PlayerDiagnosticErrorCategory::decode, false);
    m_loading = false;
    m_terminalErrorText = PlayerDiagnosticSanitizer::text(describeException(error));
    m_errorLabel->setText(m_terminalErrorText);
    m_errorLabel->show();
    m_errorLabel->raise();
    update();
}

void SoftwarePlayerView::setSetting(QCoro::Task<> task)
{
    [](QCoro::Task<> task) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            // Settings that follow the session never fail the view.
        }
    }(std::move(task));
}

void SoftwarePlayerView::setInputs(SoftwarePlayerViewInputs inputs)
{
    if (!inputs.diagnostics)
        inputs.diagnostics = m_inputs.diagnostics;
    const SoftwarePlayerViewInputs previous = std::exchange(m_inputs, std::move(inputs));
    if (m_disposed)
        return;
    if (changed(previous.rate, m_inputs.rate))
        setSetting(m_player->setRate(m_inputs.rate));
    if (changed(previous.volume, m_inputs.volume))
        setSetting(m_player->setVolume(m_inputs.volume * 100));
    followSubtitleInputs(previous);
    if (changed(previous.subtitleDelay, m_inputs.subtitleDelay))
        setSetting(m_player->setProperty(QStringLiteral("sub-delay"), decimalSeconds(m_inputs.subtitleDelay)));
    if (m_inputs.requestedResumePosition && previous.requestedResumePosition != m_inputs.requestedResumePosition)
        applyRemoteResume(*m_inputs.requestedResumePosition);
}

QCoro::Task<> SoftwarePlayerView::pauseForExit()
{
    if (m_disposed || *m_engineClosed)
        co_return;
    try {
        co_await m_player->pause();
    } catch (...) {
    }
}

SharedFuture<void> SoftwarePlayerView::prepareForReplacement()
{
    if (m_cleanup.isValid())
        return m_cleanup;
    m_disposed = true;
    const qint64 elapsed = m_stopwatch.elapsed();
    m_stopwatch.invalidate();
    appLogger().info(QStringLiteral("player backend disposed"),
                     Json{{"file_id", m_inputs.fileId},
                          {"backend", kBackendName},
                          {"position_seconds", duration_cast<seconds>(m_position).count()},
                          {"elapsed_ms", elapsed}});
    m_metricsTimer.stop();
    for (const auto &subscription : std::as_const(m_subscriptions))
        disconnect(subscription);
    m_subscriptions.clear();
    m_cleanup = SharedFuture<void>(closeEngine(m_player, m_engineClosed));
    releaseSubtitleFiles();
    return m_cleanup;
}
