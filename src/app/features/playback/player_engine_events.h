#pragma once
// Pure rules over what libmpv reports while it plays: which log lines reach the diagnostics, which
// count as playback errors, and how a pending error is judged.
#include "features/playback/player_diagnostics.h"

#include <QList>
#include <QPair>
#include <QString>

#include <chrono>

// Lets a message with a given key through at most once every 2 s, remembering at most 32 keys (the
// oldest goes first).
class PlayerEngineLogRateLimiter {
public:
    static constexpr std::chrono::milliseconds kInterval{2000};
    static constexpr int kMaxKeys = 32;

    bool shouldRecord(std::chrono::milliseconds now, const QString &key);
    qsizetype keyCount() const { return m_keys.size(); }

private:
    QList<QPair<QString, std::chrono::milliseconds>> m_keys;   // oldest first
};

// The diagnostics level of an engine level text ("fatal", "warn", ...); unknown texts are info.
PlayerDiagnosticLogLevel playerEngineDiagnosticLevel(const QString &level);
// The binding's own failed attempt to set libmpv's on-screen controller: not worth recording.
bool isBenignPlayerEngineLog(const QString &prefix, const QString &text);
// An engine line that is a playback error: level "error" from the file, decoders, core or stream, or
// ffmpeg's network failures.
bool isPlayerEngineError(const QString &prefix, const QString &level, const QString &text);

enum class SoftwarePlaybackErrorDisposition { recovered, wait, terminal };

struct SoftwarePlaybackErrorFacts {
    bool applicationActive = true;
    bool buffering = false;
    bool completed = false;
    std::chrono::milliseconds position{0};
    bool errorBeforeFirstFrame = false;
    bool pausedByUser = false;
    bool firstFrameRendered = false;
    std::chrono::milliseconds errorPosition{0};
    bool bufferingFollowsUserSeek = false;
    bool seekPending = false;
};

SoftwarePlaybackErrorDisposition softwarePlaybackErrorDisposition(const SoftwarePlaybackErrorFacts &facts);
