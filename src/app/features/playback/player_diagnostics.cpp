/*
 * Keeps a bounded history of playback events and writes it out as text. The record methods for
 * phases, states, errors and engine logs clean their texts with the sanitizer, wrap them in a data
 * object and pass it to record(), which numbers it, stamps the time and stores it. exportText()
 * later asks each stored event for its line, built from the fields() of its data. Apart from that
 * history, an aggregator condenses frame timings into occasional metrics, and two functions derive
 * a usable refresh rate and frame budget.
 */
#include "features/playback/player_diagnostics.h"

#include "core/async.h"

#include <QElapsedTimer>

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <typeinfo>

namespace {

// The enum's value is the index, so each list of names must keep the order of its enum. A value
// past the end gives an empty string, and so does a negative one, which the cast makes huge.
template<typename Enum, size_t N>
QString nameOf(Enum value, const char *const (&names)[N])
{
    const auto index = size_t(value);
    return index < N ? QString::fromLatin1(names[index]) : QString();
}

// A missing value leaves its key out instead of writing null; the other put functions do the same.
void putText(Json &fields, const char *key, const std::optional<QString> &value)
{
    if (value)
        fields[key] = toStd(*value);
}

void putMilliseconds(Json &fields, const char *key, const std::optional<std::chrono::microseconds> &value)
{
    // Whole milliseconds, cut and not rounded: 1999 microseconds give 1.
    if (value)
        fields[key] = qint64(value->count() / 1000);
}

template<typename T>
void putValue(Json &fields, const char *key, const std::optional<T> &value)
{
    if (value)
        fields[key] = *value;
}

void putReal(Json &fields, const char *key, const std::optional<double> &value)
{
    // JSON has no form for infinity or NaN.
    if (value && std::isfinite(*value))
        fields[key] = *value;
}

QString typeName(const std::type_info *type)
{
    if (!type)
        return QStringLiteral("unknown");
    int status = 0;
    // The result is allocated with malloc, hence std::free below, which accepts null. When
    // demangling fails, the raw name is used.
    char *demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : type->name());
    std::free(demangled);
    return name;
}

} // namespace

// Rethrows the error to reach its real type: typeid on the caught reference gives the derived
// class, and for things not derived from std::exception the runtime is asked while the handler is
// active. The pointer must hold an exception.
QString playerExceptionTypeName(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &known) {
        return typeName(&typeid(known));
    } catch (...) {
        return typeName(abi::__cxa_current_exception_type());
    }
}

QString playerDiagnosticName(PlayerDiagnosticEventKind value)
{
    static const char *const names[] = {"phase", "state", "metrics", "error", "engineLog"};
    return nameOf(value, names);
}

QString playerDiagnosticName(PlayerDiagnosticPhase value)
{
    static const char *const names[] = {"session", "sourceResolution", "engineInitialization", "mediaOpen",
                                        "subtitleLoad", "playback", "teardown"};
    return nameOf(value, names);
}

QString playerDiagnosticName(PlayerDiagnosticPlaybackState value)
{
    static const char *const names[] = {"loading", "playing", "paused", "buffering", "completed", "stopped"};
    return nameOf(value, names);
}

QString playerDiagnosticName(PlayerDiagnosticErrorCategory value)
{
    static const char *const names[] = {"decode", "network", "source", "subtitle", "watchHistory"};
    return nameOf(value, names);
}

QString playerDiagnosticName(PlayerDiagnosticLogLevel value)
{
    static const char *const names[] = {"trace", "debug", "info", "warning", "error"};
    return nameOf(value, names);
}

// --- The kinds of data. ---

PlayerPhaseDiagnostic::PlayerPhaseDiagnostic(PlayerDiagnosticPhase phase, std::optional<QString> summary)
    : m_phase(phase), m_summary(std::move(summary))
{
}

Json PlayerPhaseDiagnostic::fields() const
{
    Json fields = {{"phase", toStd(playerDiagnosticName(m_phase))}};
    putText(fields, "summary", m_summary);
    return fields;
}

PlayerStateDiagnostic::PlayerStateDiagnostic(PlayerDiagnosticPlaybackState state, std::optional<QString> reason)
    : m_state(state), m_reason(std::move(reason))
{
}

Json PlayerStateDiagnostic::fields() const
{
    Json fields = {{"state", toStd(playerDiagnosticName(m_state))}};
    putText(fields, "reason", m_reason);
    return fields;
}

PlayerMetricsDiagnostic::PlayerMetricsDiagnostic(Values values) : m_values(std::move(values)) {}

Json PlayerMetricsDiagnostic::fields() const
{
    const Values &v = m_values;
    // An object from the start, so metrics without values give an empty object and not null.
    Json fields = Json::object();
    putMilliseconds(fields, "position_ms", v.position);
    putMilliseconds(fields, "duration_ms", v.duration);
    putMilliseconds(fields, "buffered_position_ms", v.bufferedPosition);
    putMilliseconds(fields, "buffer_ahead_ms", v.bufferAhead);
    putValue(fields, "dropped_frames", v.droppedFrames);
    putValue(fields, "late_frames", v.lateFrames);
    putValue(fields, "video_width", v.videoWidth);
    putValue(fields, "video_height", v.videoHeight);
    putValue(fields, "hardware_decoding", v.hardwareDecoding);
    putValue(fields, "is_buffering", v.isBuffering);
    putReal(fields, "fps", v.fps);
    putReal(fields, "playback_rate", v.playbackRate);
    putReal(fields, "display_refresh_rate_hz", v.displayRefreshRateHz);
    putReal(fields, "frame_budget_ms", v.frameBudgetMs);
    putReal(fields, "ui_frame_time_ms", v.uiFrameTimeMs);
    putReal(fields, "raster_frame_time_ms", v.rasterFrameTimeMs);
    return fields;
}

PlayerErrorDiagnostic::PlayerErrorDiagnostic(PlayerDiagnosticErrorCategory category, QString summary,
                                             std::optional<QString> exceptionType, bool recoverable)
    : m_category(category), m_summary(std::move(summary)), m_exceptionType(std::move(exceptionType)),
      m_recoverable(recoverable)
{
}

Json PlayerErrorDiagnostic::fields() const
{
    Json fields = {{"category", toStd(playerDiagnosticName(m_category))}, {"summary", toStd(m_summary)}};
    putText(fields, "exception_type", m_exceptionType);
    fields["recoverable"] = m_recoverable;
    return fields;
}

PlayerEngineLogDiagnostic::PlayerEngineLogDiagnostic(PlayerDiagnosticLogLevel level, std::optional<QString> component,
                                                     QString summary)
    : m_level(level), m_component(std::move(component)), m_summary(std::move(summary))
{
}

Json PlayerEngineLogDiagnostic::fields() const
{
    Json fields = {{"level", toStd(playerDiagnosticName(m_level))}};
    putText(fields, "component", m_component);
    fields["summary"] = toStd(m_summary);
    return fields;
}

// --- The record. ---

QString PlayerDiagnosticEvent::toText() const
{
    // With 1234567 microseconds, number 4 and a paused state, the line reads: [+1.235s] #4 state
    // state="paused".
    QString line = QStringLiteral("[+") + QString::number(double(elapsed.count()) / 1e6, 'f', 3) + QStringLiteral("s] #")
        + QString::number(sequence) + u' ' + playerDiagnosticName(kind());
    // Held in a variable because items() only refers to it, and it must outlast the loop.
    const Json fields = data->fields();
    for (const auto &[key, value] : fields.items()) {
        // Texts as JSON string literals, so a value can never pass for another field.
        line += u' ' + toQString(key) + u'=' + (value.is_string() ? jsonDump(value) : jsonText(value));
    }
    return line;
}

PlayerDiagnostics::PlayerDiagnostics()
{
    // The clock function shares ownership of the timer, which therefore outlives the constructor;
    // copies of the function keep the same starting point.
    auto stopwatch = std::make_shared<QElapsedTimer>();
    stopwatch->start();
    m_clock = [stopwatch] { return std::chrono::microseconds(stopwatch->nsecsElapsed() / 1000); };
}

PlayerDiagnostics::PlayerDiagnostics(Clock clock) : m_clock(std::move(clock)) {}

// Stores the data as given. Texts are cleaned by the specific record methods, so whoever calls
// this directly must clean them first.
PlayerDiagnosticEvent PlayerDiagnostics::record(std::shared_ptr<const PlayerDiagnosticData> data)
{
    const std::chrono::microseconds now = std::max(m_clock(), std::chrono::microseconds(0));
    // Times never run backwards: clock readings of 5, 3 and 8 are recorded as 5, 5 and 8, and a
    // negative one counts as 0.
    m_lastElapsed = std::max(now, m_lastElapsed);
    PlayerDiagnosticEvent event{m_nextSequence++, m_lastElapsed, std::move(data)};
    // Makes room first, so the history stays within kMaxEvents. The numbering goes on regardless,
    // and the first number left shows that older events were dropped.
    if (m_events.size() >= size_t(kMaxEvents))
        m_events.pop_front();
    m_events.push_back(event);
    return event;
}

PlayerDiagnosticEvent PlayerDiagnostics::recordPhase(PlayerDiagnosticPhase phase, std::optional<QString> summary)
{
    return record(PlayerPhaseDiagnostic(phase, PlayerDiagnosticSanitizer::optionalText(summary)));
}

std::optional<PlayerDiagnosticEvent> PlayerDiagnostics::recordState(PlayerDiagnosticPlaybackState state,
                                                                     std::optional<QString> reason)
{
    std::optional<QString> redacted = PlayerDiagnosticSanitizer::optionalText(reason);
    // Compares the cleaned reasons, so two that differ only in a redacted part count as a repeat
    // and add no event. Events of other kinds in between don't matter.
    if (m_lastState == state && m_lastReason == redacted)
        return std::nullopt;
    m_lastState = state;
    // A copy, taken before the reason is moved into the event below.
    m_lastReason = redacted;
    return record(PlayerStateDiagnostic(state, std::move(redacted)));
}

// The summary is kept even when cleaning leaves it empty, whereas an empty exception type is left
// out. Type names can be very long, so they get a limit of their own.
PlayerDiagnosticEvent PlayerDiagnostics::recordError(PlayerDiagnosticErrorCategory category, bool recoverable,
                                                     const QString &message, std::optional<QString> exceptionType)
{
    return record(PlayerErrorDiagnostic(category, PlayerDiagnosticSanitizer::text(message),
                                        PlayerDiagnosticSanitizer::optionalText(exceptionType, 160), recoverable));
}

// Passes the raw description on, since recordError() does the cleaning. The pointer must hold an
// exception.
PlayerDiagnosticEvent PlayerDiagnostics::recordException(std::exception_ptr error, PlayerDiagnosticErrorCategory category,
                                                         bool recoverable)
{
    return recordError(category, recoverable, describeException(error), playerExceptionTypeName(error));
}

// Repeated messages aren't merged as states are, so a talkative engine pushes older events out of
// a full history.
PlayerDiagnosticEvent PlayerDiagnostics::recordEngineLog(const std::optional<QString> &component,
                                                         PlayerDiagnosticLogLevel level, const QString &text)
{
    return record(PlayerEngineLogDiagnostic(level, PlayerDiagnosticSanitizer::optionalText(component, 96),
                                            PlayerDiagnosticSanitizer::text(text)));
}

// One line for each event, oldest first, after the header. The count is of the events still held,
// not of all ever recorded, and exporting removes none.
QString PlayerDiagnostics::exportText() const
{
    QString text = QStringLiteral("Corvane player diagnostics (sanitized)\n"
                                  "schema=tarnel.player_diagnostics.v1\n"
                                  "time_origin=session_relative_monotonic\n"
                                  "event_count=")
        + QString::number(m_events.size()) + u'\n';
    for (const PlayerDiagnosticEvent &event : m_events)
        text += event.toText() + u'\n';
    return text;
}

// --- Frame timings and the refresh rate. ---

PlayerFrameTimingAggregator::PlayerFrameTimingAggregator(double jankThresholdMilliseconds)
    : m_threshold(jankThresholdMilliseconds)
{
    // Finiteness has to be tested as well, because NaN would pass the comparison with zero.
    if (!std::isfinite(jankThresholdMilliseconds) || jankThresholdMilliseconds <= 0)
        throw std::invalid_argument("jankThresholdMilliseconds: Must be finite and positive.");
}

// Reports the worst times since the last report, at most once in two seconds and only if some
// frame reached the threshold. Say the threshold is 16 and the last report came at 10 s. Frames at
// 11 s (build 20, raster 5) and 11.5 s (build 30, raster 4) are only noted; the next frame at 12
// s, even a smooth one, returns build 30 and raster 5.
std::optional<PlayerMetricsDiagnostic> PlayerFrameTimingAggregator::addFrame(std::chrono::microseconds time,
                                                                             double worstRasterMilliseconds,
                                                                             double worstBuildMilliseconds)
{
    using namespace std::chrono_literals;
    // The latest time seen so far, so a frame that arrives out of order can't shorten the
    // interval.
    m_latest = std::max({m_latest, time, std::chrono::microseconds(0)});
    // A negative or non-finite measurement counts as zero and can't spoil the maximum.
    const auto usable = [](double value) { return std::isfinite(value) && value >= 0 ? value : 0.0; };
    const double raster = usable(worstRasterMilliseconds);
    const double build = usable(worstBuildMilliseconds);
    if (build >= m_threshold || raster >= m_threshold) {
        m_janky = true;
        m_worstBuild = std::max(m_worstBuild, build);
        m_worstRaster = std::max(m_worstRaster, raster);
    }
    if (!m_janky || m_latest - m_lastReport < 2s)
        return std::nullopt;
    m_lastReport = m_latest;
    PlayerMetricsDiagnostic report({.uiFrameTimeMs = m_worstBuild, .rasterFrameTimeMs = m_worstRaster});
    // Starts afresh, so a smooth stretch after this gives no report, however long it lasts.
    m_worstBuild = 0;
    m_worstRaster = 0;
    m_janky = false;
    return report;
}

// Accepts 30 to 500 Hz, both included. A missing, non-finite or outlying rate, such as 0 or 1,
// becomes 60.
double normalizedPlayerDisplayRefreshRate(std::optional<double> hertz)
{
    if (hertz && std::isfinite(*hertz) && *hertz >= 30 && *hertz <= 500)
        return *hertz;
    return 60;
}

// The normalised rate is at least 30, so the division can't meet zero. 120 Hz gives about 8.33 ms,
// a missing rate about 16.67 ms.
double playerFrameBudgetMilliseconds(std::optional<double> hertz)
{
    return 1000.0 / normalizedPlayerDisplayRefreshRate(hertz);
}
