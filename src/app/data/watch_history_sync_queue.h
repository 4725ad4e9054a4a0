#pragma once
// Carries watch positions from the player to the service durably: queued per user and file (the
// newest position only), kept in the preference store across restarts, sent in the background and
// retried after a growing back-off. The main window and a stand-alone player window each run one;
// every save merges with what the other stored, so neither drops the other's items.
#include "platform/preference_store.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

struct WatchHistorySyncItem {
    qint64 userId = 0;
    qint64 fileId = 0;
    qint64 position = 0;   // seconds from the start

    friend bool operator==(const WatchHistorySyncItem &, const WatchHistorySyncItem &) = default;
};

struct WatchHistoryFlushResult {
    int failed = 0;      // sends that failed in this flush
    int remaining = 0;   // items left in the whole queue, all users

    friend bool operator==(const WatchHistoryFlushResult &, const WatchHistoryFlushResult &) = default;
};

// Used on the GUI thread.
class WatchHistorySyncQueue : public QObject {
    Q_OBJECT
public:
    struct Settings {
        int maxItems = 100;
        std::function<QCoro::Task<PreferenceStore *>()> store = [] { return PreferenceStore::open(); };
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
        std::chrono::seconds baseRetryDelay{30};
        std::chrono::seconds maxRetryDelay{300};
    };
    // Sends one item; true means the service has it.
    using SendStep = std::function<QCoro::Task<bool>(WatchHistorySyncItem)>;

    static QString preferenceKey() { return QStringLiteral("watch_history_sync_queue_v1"); }

    explicit WatchHistorySyncQueue(Settings settings, QObject *parent = nullptr);
    ~WatchHistorySyncQueue() override;

    // Loads the stored queue once per process; answers the number of items queued. Never fails.
    QCoro::Task<int> restore();
    // True when the position is queued and stored, or needed no change; false for a user or file
    // below 1, a position below 0, or when storing failed (the item stays queued here then).
    QCoro::Task<bool> enqueue(qint64 userId, qint64 fileId, qint64 position);
    // Sends the user's queued items one after another, unless backing off. While one flush runs,
    // every other call gets that flush's result, whatever its arguments.
    QCoro::Task<WatchHistoryFlushResult> flush(SendStep send, qint64 userId);

    std::chrono::milliseconds retryAfter() const;
    bool isBackingOff() const;
    bool isEmpty() const;

private:
    struct Private;
    // Shared with the operations under way, which finish (and store what they took) even when the
    // queue is destroyed meanwhile.
    std::shared_ptr<Private> d;
};

// The process-wide queue, created on first use with the default settings.
WatchHistorySyncQueue &watchHistorySyncQueue();
