#pragma once
// The player's small durable state in one JSON file in the application-support folder: the last
// position of every file played, the last playback and the subtitle appearance. Members this
// client does not know are kept on every rewrite.
#include "core/json.h"
#include "data/player_subtitle_settings.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The key a file's position is stored under: "file:" and the identifier when it is above 0, else
// "local:" or "url:" and the URL-safe base64 (padded) of the trimmed path or URL; empty when the
// playback has none of them and so keeps no position.
QString playbackWatchKey(qint64 fileId, const QString &localPath, const QString &url);

// Used on the GUI thread. Saves run one after another in call order, each a read-modify-write of
// the whole file on a worker thread under a lock file shared with the other process; reads wait
// for every save issued before them. Failures are std::runtime_error.
class PlaybackStateFileStore : public QObject {
    Q_OBJECT
public:
    struct Settings {
        // The folder of the file; called on the worker thread. Empty means no folder is known.
        std::function<QString()> directory;
    };

    static QString fileName() { return QStringLiteral("playback_state.v1.json"); }

    explicit PlaybackStateFileStore(Settings settings, QObject *parent = nullptr);
    ~PlaybackStateFileStore() override;

    QString filePath() const;

    // Each member given is merged into the file; a watch key counts only with a position.
    struct Changes {
        std::optional<QString> watchKey{};
        std::optional<qint64> position{};
        std::optional<Json> lastPlayback{};   // replaces the stored one whole
        std::optional<PlayerSubtitleSettings> subtitleSettings{};   // stored clamped
    };
    // Completes when this save has ended; fails with its failure. Later saves run regardless.
    QCoro::Task<> save(Changes changes);

    // A file that is missing, blank, not JSON or not an object reads as empty; any other failure to
    // read it reaches the caller.
    QCoro::Task<std::optional<Json>> lastPlayback();
    QCoro::Task<std::optional<qint64>> watchPosition(QString watchKey);
    QCoro::Task<std::optional<PlayerSubtitleSettings>> subtitleSettings();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The process-wide store over the application-support folder, created on first use.
PlaybackStateFileStore &windowsPlaybackStateStore();
