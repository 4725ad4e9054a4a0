#pragma once
// One JSON object in one file in the application-support folder; every key is stored behind the
// prefix "corvane.". The main window and a stand-alone player window are two processes sharing the
// file, so every write re-reads it under a lock file and applies only this process's changes.
#include "core/json.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLockFile;

// Used on the GUI thread; file work runs on one serial worker thread of its own.
class PreferenceStore : public QObject {
    Q_OBJECT
public:
    // Loads the file once per process, off the GUI thread; concurrent first calls share the one
    // load and later calls answer at once.
    static QCoro::Task<PreferenceStore *> open();
    // The store once open() has completed, else null.
    static PreferenceStore *loaded();

    // Runs under the file lock while the file is first loaded, on the decoded object with prefixed
    // keys (an empty object when there is no readable file); may remove or change entries. A changed
    // object is written back atomically before use. Set it before the first open(); it runs on the
    // worker thread, so it must touch nothing but the object.
    using LoadHook = std::function<void(Json &fileObject)>;
    static void setLoadHook(LoadHook hook);

    // How long a write waits for another process's lock before it fails (its changes stay queued for
    // the next write); the age after which a lock whose owner still runs is taken over; and the age
    // after which a lock file that names no owner (its process died while creating it) is. A lock
    // naming a process that no longer runs is taken over at once.
    struct Timings {
        std::chrono::milliseconds lockWait{10000};
        std::chrono::milliseconds staleLockAge{30000};
        std::chrono::milliseconds abandonedLockAge{1000};
    };
    static void setTimings(const Timings &timings);
    static Timings timings();
    // Takes `lockPath` by the rules above, for another file that the two processes share. Blocks, so
    // worker threads only; null when it cannot be had within the wait.
    static std::unique_ptr<QLockFile> takeFileLock(const QString &lockPath, const Timings &timings);

    static QString keyPrefix() { return QStringLiteral("corvane."); }
    // The store's file; it lies in the application-support folder.
    static QString filePath();

    // Readers answer nothing when the key is missing or holds another type.
    std::optional<QString> getString(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;
    bool contains(const QString &key) const;
    QStringList keys() const;   // without the prefix

    // Writers apply at once in memory and queue the write to the file, in call order.
    void setString(const QString &key, const QString &value);
    void setInt(const QString &key, qint64 value);
    void setBool(const QString &key, bool value);
    void setDouble(const QString &key, double value);
    void setStringList(const QString &key, const QStringList &value);
    void remove(const QString &key);

    // For a value that both processes change, where this process's copy may be stale: `merge` gets
    // the key's value as the file holds it now (nothing when missing) and answers the value to store
    // (nothing removes the key), all under the file lock. It runs on the worker thread, so it touches
    // nothing but its argument and what it owns. Runs after the writes queued before it, and takes
    // their changes along. False when the file could not be written; the key then stays as it was.
    // On success the merged value is also the one read here from then on.
    using Merge = std::function<std::optional<Json>(const std::optional<Json> &stored)>;
    QCoro::Task<bool> update(const QString &key, Merge merge);

    // Takes the file's current values of `keys` (a key missing there is removed here), for a process
    // that learns another has saved since the load. A key changed here and not yet written keeps this
    // process's value. Runs after the writes queued before it; false, changing nothing, when the file
    // holds no readable object.
    QCoro::Task<bool> reload(QStringList keys);

    // Completes when every write queued before the call has reached the file; false when one failed.
    // A failed write's changes stay queued and go out with the next write.
    QCoro::Task<bool> flush();

    // For tests: waits for the worker, then forgets the loaded state so the next open() reads the
    // file again (a new "process"). The load hook and the timings stay.
    static void resetForTests();
    // For tests: runs on the worker thread in every write of changes once it holds the lock, before
    // the file is read and replaced, so a test can act while a write is in flight. Stays across resets.
    static void setWriteHookForTests(std::function<void()> hook);

    ~PreferenceStore() override;

private:
    PreferenceStore();
    struct Private;
    std::unique_ptr<Private> d;
};
