#pragma once
// The persistent download queue: items, settings, the pump with its concurrency, schedule and
// automatic retries, and the transfers that fill the files (download_transfer.h).
#include "core/json.h"
#include "data/download_types.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

class QLockFile;
class QTimer;

enum class DownloadState { queued, downloading, paused, completed, failed, canceled };
enum class DownloadQueueOrder { oldestFirst, newestFirst };

QString downloadStateName(DownloadState state);
std::optional<DownloadState> downloadStateFromName(const QString &name);
QString downloadQueueOrderName(DownloadQueueOrder order);
DownloadQueueOrder downloadQueueOrderFromName(const QString &name);   // unknown: oldestFirst

class DownloadManager;

// One download. Owned by the manager's list; screens and transfers share the same object. Notifies
// at most once per notifyInterval while its bytes flow; state and list changes are announced by the
// manager.
class ManagedDownload : public QObject {
    Q_OBJECT
public:
    // Tolerant: missing or unreadable values take their defaults.
    static std::shared_ptr<ManagedDownload> fromJson(const Json &value);
    Json toJson() const;

    QString id() const { return m.id; }
    QString title() const { return m.title; }
    QString subtitle() const { return m.subtitle; }         // the secondary display line
    QString subtitleUrl() const { return m.subtitleUrl; }   // the text track's link; "", "none" when there is none
    QString url() const { return m.url; }
    qint64 fileId() const { return m.fileId; }
    QDateTime createdAt() const { return m.createdAt; }
    QString filePath() const { return m.filePath; }
    QString subtitlePath() const { return m.subtitlePath; }
    qint64 receivedBytes() const { return m.receivedBytes; }
    qint64 totalBytes() const { return m.totalBytes; }
    qint64 speedBytesPerSecond() const { return m.speedBytesPerSecond; }
    DownloadState state() const { return m.state; }
    QString error() const { return m.error; }
    int retryAttempts() const { return m.retryAttempts; }
    double progress() const;

    struct Fields {
        QString id;
        QString title;
        QString subtitle;
        QString subtitleUrl;
        QString url;
        qint64 fileId = 0;
        QDateTime createdAt;
        int createdAtMicros = 0;   // below the millisecond, kept for "created_at"
        QString filePath;
        QString subtitlePath;
        qint64 receivedBytes = 0;
        qint64 totalBytes = 0;
        qint64 speedBytesPerSecond = 0;
        DownloadState state = DownloadState::queued;
        QString error;
        int retryAttempts = 0;
    };

Q_SIGNALS:
    void changed();

private:
    ManagedDownload() = default;
    // The manager alone changes an item; its transfers report to it. Page tests and benchmarks set
    // states no transfer of theirs could reach through the test support's accessor.
    friend class DownloadManager;
    friend struct ManagedDownloadTestAccess;
    Fields m;
};

using ManagedDownloadPtr = std::shared_ptr<ManagedDownload>;

// start() of a URL that is already listed.
class DuplicateDownloadException : public std::exception {
public:
    explicit DuplicateDownloadException(ManagedDownloadPtr existingItem) : existing(std::move(existingItem)) {}
    const char *what() const noexcept override { return "This link is already in the download list."; }
    ManagedDownloadPtr existing;
};

class DownloadManager : public QObject {
    Q_OBJECT
public:
    // The process has one, downloads(); tests make their own.
    explicit DownloadManager(QObject *parent = nullptr);
    ~DownloadManager() override;

    // Only one process transfers and saves the queue, the one holding the lock file in the
    // application-support folder. A stand-alone player window calls setReadOnly(true) before
    // restore(): it reads the stored list and never asks for the lock. Any other process that finds
    // the lock held reads only, and takes over once the holder has gone. In a reading process the
    // operations below change nothing (start throws).
    void setReadOnly(bool readOnly);
    bool drivesQueue() const { return m_driving; }

    QList<ManagedDownloadPtr> items() const { return m_items; }   // newest first

    // Loads the settings and the stored list (merging by id with transfers in flight), then starts
    // the queue. A stored list that is not a readable JSON list is set aside whole beside the
    // preference file ("managed_downloads.corrupt.bak"), logged, and its whole entries are kept;
    // nothing listed here is dropped for it.
    QCoro::Task<> restore();
    // Where restore() sets a damaged stored list aside.
    static QString damagedListBackupPath();
    // Throws std::invalid_argument for a blank URL and DuplicateDownloadException for a listed one
    // (unless allowDuplicate). In a reading process it throws std::runtime_error.
    QCoro::Task<ManagedDownloadPtr> start(qint64 fileId, QString subtitle, QString subtitleUrl, QString title,
                                          QString url, bool allowDuplicate = false);
    QCoro::Task<> pause(ManagedDownloadPtr item);
    QCoro::Task<> resume(ManagedDownloadPtr item);
    QCoro::Task<> cancel(ManagedDownloadPtr item);
    QCoro::Task<> retry(ManagedDownloadPtr item);
    QCoro::Task<> remove(ManagedDownloadPtr item);
    QCoro::Task<> clearFinished();
    QCoro::Task<> pauseAll();
    QCoro::Task<> startQueueNow();
    QCoro::Task<> scheduleQueueStart(std::optional<QDateTime> time);
    QCoro::Task<> setMaxConcurrentDownloads(int count);
    QCoro::Task<> setQueuePaused(bool paused);
    QCoro::Task<> setQueueOrder(DownloadQueueOrder order);
    QCoro::Task<> setAutoRetryCount(int count);
    QCoro::Task<> setRetryDelaySeconds(int seconds);
    QCoro::Task<> setResumeOnLaunch(bool resume);

    int maxConcurrentDownloads() const { return m_maxConcurrent; }
    bool queuePaused() const { return m_queuePaused; }
    std::optional<QDateTime> scheduledStart() const { return m_scheduledStart; }
    DownloadQueueOrder queueOrder() const { return m_queueOrder; }
    int autoRetryCount() const { return m_autoRetryCount; }
    int retryDelaySeconds() const { return m_retryDelaySeconds; }
    bool resumeOnLaunch() const { return m_resumeOnLaunch; }

    // Where new files go: the user's downloads folder and "Corvane". Throws when there is none.
    static QString downloadsFolder();
    // Where offline subtitles go, in the application-support folder.
    static QString subtitlesFolder();

    void setTuning(const DownloadTuning &tuning) { m_tuning = tuning; }
    const DownloadTuning &tuning() const { return m_tuning; }
    bool hasActiveTransfers() const { return !m_activeIds.isEmpty(); }

Q_SIGNALS:
    void changed();

private:
    enum class Mark { none, canceled, paused };
    Mark markOf(const QString &id) const;
    void unmark(const QString &id);

    QCoro::Task<> persist();
    static QCoro::Task<> persistIfAlive(QPointer<DownloadManager> manager);
    QCoro::Task<> persistSettings();
    // Saves the settings, tells listeners and, when asked, lets the queue start what it now may.
    QCoro::Task<> settingChanged(bool pump);
    void notify() { Q_EMIT changed(); }
    bool waitingForSchedule() const;
    void refreshSchedule();
    void pumpQueue();
    QCoro::Task<> runTransfer(ManagedDownloadPtr item);
    QCoro::Task<> download(ManagedDownloadPtr item);
    void armRetry(const QString &id);
    ManagedDownloadPtr listedItem(const QString &id) const;
    QString newItemId();
    bool tryTakeQueue();
    void watchForQueue();
    QCoro::Task<> takeOverQueue();
    QCoro::Task<> refreshStoredKeys();
    // Back in the queue, as resume and a manual retry put it.
    QCoro::Task<> requeue(ManagedDownloadPtr item, bool resetRetries);
    QCoro::Task<> ensureOfflineSubtitle(ManagedDownloadPtr item);
    QCoro::Task<> repairSubtitle(ManagedDownloadPtr item);
    QCoro::Task<> deleteItemFiles(const QString &filePath);
    void requireDriver() const;
    static ManagedDownload::Fields &fieldsOf(const ManagedDownloadPtr &item) { return item->m; }

    QList<ManagedDownloadPtr> m_items;
    QSet<QString> m_canceledIds;
    QSet<QString> m_pausedIds;
    QSet<QString> m_activeIds;
    QTimer *m_scheduleTimer = nullptr;
    QTimer *m_lockTimer = nullptr;
    std::unique_ptr<QLockFile> m_lock;
    bool m_readOnly = false;
    bool m_driving = false;
    qint64 m_lastIdMicros = 0;

    int m_maxConcurrent = 4;
    bool m_queuePaused = false;
    std::optional<QDateTime> m_scheduledStart;
    DownloadQueueOrder m_queueOrder = DownloadQueueOrder::oldestFirst;
    int m_autoRetryCount = 3;
    int m_retryDelaySeconds = 30;
    bool m_resumeOnLaunch = true;

    DownloadTuning m_tuning;
};

// The process's one download manager, created on first use and parented to the application.
DownloadManager &downloads();
