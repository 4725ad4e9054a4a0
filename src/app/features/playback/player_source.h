#pragma once
// What the player plays: one immutable value built by the play paths, the downloads page and a
// player-window request, and replaced by modified copies as the player loads a playlist or
// switches files.
#include "core/json.h"
#include "data/resource.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One file the player may switch to, with its playable URL. The getters read the record each time.
class PlayerPlaylistItem {
public:
    PlayerPlaylistItem(Resource file, QString url) : m_file(std::move(file)), m_url(std::move(url)) {}

    const Resource &file() const { return m_file; }
    const QString &url() const { return m_url; }
    qint64 fileId() const;
    QString quality() const;
    QString fileType() const;   // lower case
    QString codec() const;      // lower case
    // Quality and codec joined by a space; "کیفیت" when the file names neither.
    QString label() const;

private:
    Resource m_file;
    QString m_url;
};

class PlayerSource {
public:
    // Every text is non-null; empty means none.
    struct Fields {
        QString title;
        QString subtitle;
        QString url;
        QString localPath;   // played instead of url while the file exists
        QString subtitleUrl;
        QString subtitlePath;
        QString poster;
        QString cover;
        qint64 postId = 0;
        qint64 fileId = 0;
        qint64 resumePosition = 0;   // seconds
        QString postType = QStringLiteral("movie");
        std::optional<Resource> file;
        QList<PlayerPlaylistItem> playlist;
    };
    // What copyWith replaces; the title, artwork and type always stay.
    struct Changes {
        std::optional<QString> subtitle{};
        std::optional<QString> url{};
        std::optional<QString> localPath{};
        std::optional<QString> subtitleUrl{};
        std::optional<QString> subtitlePath{};
        std::optional<qint64> postId{};
        std::optional<qint64> fileId{};
        std::optional<qint64> resumePosition{};
        std::optional<Resource> file{};
        std::optional<QList<PlayerPlaylistItem>> playlist{};
    };

    explicit PlayerSource(Fields fields) : m(std::move(fields)) {}

    // The "source" object of a player-window request; odd member types never fail.
    static PlayerSource fromWindowJson(const Json &source);
    PlayerSource copyWith(Changes changes) const;

    const QString &title() const { return m.title; }
    const QString &subtitle() const { return m.subtitle; }
    const QString &url() const { return m.url; }
    const QString &localPath() const { return m.localPath; }
    const QString &subtitleUrl() const { return m.subtitleUrl; }
    const QString &subtitlePath() const { return m.subtitlePath; }
    const QString &poster() const { return m.poster; }
    const QString &cover() const { return m.cover; }
    qint64 postId() const { return m.postId; }
    qint64 fileId() const { return m.fileId; }
    qint64 resumePosition() const { return m.resumePosition; }
    const QString &postType() const { return m.postType; }
    const std::optional<Resource> &file() const { return m.file; }
    const QList<PlayerPlaylistItem> &playlist() const { return m.playlist; }

private:
    Fields m;
};

// A player-window request ({"window": "player", "source": {...}}); none for anything else.
std::optional<PlayerSource> playerSourceFromWindowArguments(const QString &text);

// The request carried by the last argument: a file named after "tarnel-player-source-file=" or
// "--player-source-file=", or the request inline. The file is read off the GUI thread, only when it
// is a regular file of at most kPlayerSourceFileLimit bytes, and deleted only when it held a request.
// Never fails.
inline constexpr qint64 kPlayerSourceFileLimit = 16 * 1024 * 1024;
QCoro::Task<std::optional<PlayerSource>> loadPlayerSourceFromEntrypointArguments(QStringList arguments);

// The title's files as a playlist, the current one with its playable URL; without an answer from
// the service, the current file alone.
QCoro::Task<QList<PlayerPlaylistItem>> playerPlaylistForPost(Resource post, Resource currentFile, QString currentUrl);
// Episode and quality of a file the player switches to, joined by " • ".
QString playerSubtitleForFile(const Resource &file);
// The known record with every non-empty member of the fresh one laid over it.
Resource mergeFileData(const Resource &known, const Resource &fresh);
