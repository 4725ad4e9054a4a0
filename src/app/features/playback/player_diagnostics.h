#pragma once
// A player session's bounded, time-stamped record of what happened (phases, playback states,
// metrics, errors, engine log lines), redacted as it is recorded, and its plain-text report for the
// clipboard. Used on the GUI thread; no locks.
#include "core/json.h"

#include <QString>

#include <chrono>
#include <concepts>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

enum class PlayerDiagnosticEventKind { phase, state, metrics, error, engineLog };
enum class PlayerDiagnosticPhase { session, sourceResolution, engineInitialization, mediaOpen, subtitleLoad, playback, teardown };
enum class PlayerDiagnosticPlaybackState { loading, playing, paused, buffering, completed, stopped };
enum class PlayerDiagnosticErrorCategory { decode, network, source, subtitle, watchHistory };
enum class PlayerDiagnosticLogLevel { trace, debug, info, warning, error };

// The member's name, the only form ever written.
QString playerDiagnosticName(PlayerDiagnosticEventKind value);
QString playerDiagnosticName(PlayerDiagnosticPhase value);
QString playerDiagnosticName(PlayerDiagnosticPlaybackState value);
QString playerDiagnosticName(PlayerDiagnosticErrorCategory value);
QString playerDiagnosticName(PlayerDiagnosticLogLevel value);

// Redaction of everything a diagnostic records: URLs, paths, tokens, credentials, e-mail addresses,
// identifiers, addresses and phone numbers are replaced, control characters and runs of white space
// become single spaces, and the result is cut to maxLength UTF-16 units ("…" last).
class PlayerDiagnosticSanitizer {
public:
    static constexpr int kDefaultMaxLength = 768;
    // Throws std::invalid_argument for a maxLength below 1.
    static QString text(const QString &value, int maxLength = kDefaultMaxLength);
    static QString text(const std::optional<QString> &value, int maxLength = kDefaultMaxLength);
    // Nothing when the redacted text is empty.
    static std::optional<QString> optionalText(const std::optional<QString> &value, int maxLength = kDefaultMaxLength);
};

// The dynamic type of a failure, as its class is named in the code.
QString playerExceptionTypeName(std::exception_ptr error);

// The common base of the five immutable kinds of data. fields() is the key-value form: keys in their
// fixed order, absent optional values left out.
class PlayerDiagnosticData {
public:
    virtual ~PlayerDiagnosticData() = default;
    virtual PlayerDiagnosticEventKind kind() const = 0;
    virtual Json fields() const = 0;
};

class PlayerPhaseDiagnostic final : public PlayerDiagnosticData {
public:
    explicit PlayerPhaseDiagnostic(PlayerDiagnosticPhase phase, std::optional<QString> summary = {});
    PlayerDiagnosticPhase phase() const { return m_phase; }
    const std::optional<QString> &summary() const { return m_summary; }
    PlayerDiagnosticEventKind kind() const override { return PlayerDiagnosticEventKind::phase; }
    Json fields() const override;

private:
    PlayerDiagnosticPhase m_phase;
    std::optional<QString> m_summary;
};

class PlayerStateDiagnostic final : public PlayerDiagnosticData {
public:
    explicit PlayerStateDiagnostic(PlayerDiagnosticPlaybackState state, std::optional<QString> reason = {});
    PlayerDiagnosticPlaybackState state() const { return m_state; }
    const std::optional<QString> &reason() const { return m_reason; }
    PlayerDiagnosticEventKind kind() const override { return PlayerDiagnosticEventKind::state; }
    Json fields() const override;

private:
    PlayerDiagnosticPlaybackState m_state;
    std::optional<QString> m_reason;
};

class PlayerMetricsDiagnostic final : public PlayerDiagnosticData {
public:
    // Times are written in whole milliseconds (truncated); reals only when finite.
    struct Values {
        std::optional<std::chrono::microseconds> position{};
        std::optional<std::chrono::microseconds> duration{};
        std::optional<std::chrono::microseconds> bufferedPosition{};   // end of the buffered range
        std::optional<std::chrono::microseconds> bufferAhead{};
        std::optional<qint64> droppedFrames{};
        std::optional<qint64> lateFrames{};
        std::optional<qint64> videoWidth{};
        std::optional<qint64> videoHeight{};
        std::optional<bool> hardwareDecoding{};
        std::optional<bool> isBuffering{};
        std::optional<double> fps{};
        std::optional<double> playbackRate{};
        std::optional<double> displayRefreshRateHz{};
        std::optional<double> frameBudgetMs{};
        std::optional<double> uiFrameTimeMs{};       // worst build time of a frame
        std::optional<double> rasterFrameTimeMs{};   // worst raster time of a frame
    };

    explicit PlayerMetricsDiagnostic(Values values);
    const Values &values() const { return m_values; }
    PlayerDiagnosticEventKind kind() const override { return PlayerDiagnosticEventKind::metrics; }
    Json fields() const override;

private:
    Values m_values;
};

class PlayerErrorDiagnostic final : public PlayerDiagnosticData {
public:
    PlayerErrorDiagnostic(PlayerDiagnosticErrorCategory category, QString summary, std::optional<QString> exceptionType,
                          bool recoverable);
    PlayerDiagnosticErrorCategory category() const { return m_category; }
    const QString &summary() const { return m_summary; }
    const std::optional<QString> &exceptionType() const { return m_exceptionType; }
    bool recoverable() const { return m_recoverable; }
    PlayerDiagnosticEventKind kind() const override { return PlayerDiagnosticEventKind::error; }
    Json fields() const override;

private:
    PlayerDiagnosticErrorCategory m_category;
    QString m_summary;
    std::optional<QString> m_exceptionType;
    bool m_recoverable;
};

class PlayerEngineLogDiagnostic final : public PlayerDiagnosticData {
public:
    PlayerEngineLogDiagnostic(PlayerDiagnosticLogLevel level, std::optional<QString> component, QString summary);
    PlayerDiagnosticLogLevel level() const { return m_level; }
    const std::optional<QString> &component() const { return m_component; }
    const QString &summary() const { return m_summary; }
    PlayerDiagnosticEventKind kind() const override { return PlayerDiagnosticEventKind::engineLog; }
    Json fields() const override;

private:
    PlayerDiagnosticLogLevel m_level;
    std::optional<QString> m_component;
    QString m_summary;
};

struct PlayerDiagnosticEvent {
    qint64 sequence = 0;
    std::chrono::microseconds elapsed{0};   // since the record was created
    std::shared_ptr<const PlayerDiagnosticData> data;

    PlayerDiagnosticEventKind kind() const { return data->kind(); }
    // One line of the report, without its line end.
    QString toText() const;
};

class PlayerDiagnostics {
public:
    static constexpr int kMaxEvents = 320;
    // The time since the record was created.
    using Clock = std::function<std::chrono::microseconds()>;

    PlayerDiagnostics();   // a monotonic stopwatch started now
    explicit PlayerDiagnostics(Clock clock);

    // Times never go back along the record: an earlier (or negative) time takes the last one.
    PlayerDiagnosticEvent record(std::shared_ptr<const PlayerDiagnosticData> data);
    template<typename Data>
        requires std::derived_from<Data, PlayerDiagnosticData>
    PlayerDiagnosticEvent record(Data data)
    {
        return record(std::shared_ptr<const PlayerDiagnosticData>(std::make_shared<const Data>(std::move(data))));
    }

    // The texts below are redacted before they are recorded.
    PlayerDiagnosticEvent recordPhase(PlayerDiagnosticPhase phase, std::optional<QString> summary = {});
    // Nothing when state and reason repeat the last recorded state.
    std::optional<PlayerDiagnosticEvent> recordState(PlayerDiagnosticPlaybackState state, std::optional<QString> reason = {});
    PlayerDiagnosticEvent recordError(PlayerDiagnosticErrorCategory category, bool recoverable, const QString &message,
                                      std::optional<QString> exceptionType = {});
    // The failure's text as message and its type's name as exception type.
    PlayerDiagnosticEvent recordException(std::exception_ptr error, PlayerDiagnosticErrorCategory category,
                                          bool recoverable = false);
    PlayerDiagnosticEvent recordEngineLog(const std::optional<QString> &component, PlayerDiagnosticLogLevel level,
                                          const QString &text);

    const std::deque<PlayerDiagnosticEvent> &events() const { return m_events; }
    QString exportText() const;

private:
    Clock m_clock;
    std::deque<PlayerDiagnosticEvent> m_events;
    qint64 m_nextSequence = 1;
    std::chrono::microseconds m_lastElapsed{0};
    std::optional<PlayerDiagnosticPlaybackState> m_lastState;
    std::optional<QString> m_lastReason;
};

// Folds the toolkit's frame timings into at most one metrics datum every 2 s, only after a frame at
// or over the threshold, carrying the worst build and raster times since the previous report.
class PlayerFrameTimingAggregator {
public:
    // Throws std::invalid_argument unless the threshold is finite and above 0.
    explicit PlayerFrameTimingAggregator(double jankThresholdMilliseconds);

    std::optional<PlayerMetricsDiagnostic> addFrame(std::chrono::microseconds time, double worstRasterMilliseconds,
                                                    double worstBuildMilliseconds);

private:
    double m_threshold;
    std::chrono::microseconds m_latest{0};
    std::chrono::microseconds m_lastReport{0};
    double m_worstBuild = 0;
    double m_worstRaster = 0;
    bool m_janky = false;
};

// The rate when it is given, finite and within 30..500 Hz, else 60.
double normalizedPlayerDisplayRefreshRate(std::optional<double> hertz);
double playerFrameBudgetMilliseconds(std::optional<double> hertz);
