#include "platform/preference_store.h"

#include "core/app_logger.h"
#include "core/async.h"
#include "platform/known_folders.h"
#include "core/owner_only_file.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QLockFile>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

const char kFileName[] = "shared_preferences.json";

// What this process changed and has not yet seen on disk. Shared by the store on the GUI thread and
// the jobs on the worker, which may outlive the store.
struct SharedState {
    struct Change {
        std::optional<Json> value;     // nothing: removed
        std::vector<quint64> sequence; // the calls not yet on disk, ascending
    };

    explicit SharedState(QString path, PreferenceStore::Timings timings) : path(std::move(path)), timings(timings) {}

    const QString path;
    QMutex mutex;
    PreferenceStore::Timings timings;   // under mutex
    std::function<void()> writeHook;     // under mutex
    std::map<std::string, Change> pending;   // under mutex
    quint64 lastSequence = 0;                // under mutex
    std::atomic<bool> writeQueued{false};
};

struct Globals {
    QPointer<PreferenceStore> instance;
    SharedFuture<PreferenceStore *> loading;
    PreferenceStore::LoadHook hook;
    PreferenceStore::Timings timings;
    std::function<void()> writeHook;
    quint64 generation = 0;
    QPointer<QThreadPool> pool;
};

Globals &globals()
{
    static Globals g;
    return g;
}

// One thread, so loads, writes and flush markers run one at a time in the order they were queued.
QThreadPool *worker()
{
    auto &g = globals();
    if (!g.pool) {
        g.pool = new QThreadPool(QCoreApplication::instance());
        g.pool->setMaxThreadCount(1);
        g.pool->setExpiryTimeout(-1);
    }
    return g.pool;
}

std::string prefixed(const QString &key)
{
    return toStd(PreferenceStore::keyPrefix() + key);
}

bool hasPrefix(const std::string &key)
{
    static const std::string prefix = toStd(PreferenceStore::keyPrefix());
    return key.compare(0, prefix.size(), prefix) == 0;
}

// --- File work; worker thread only. ---

enum class FileState { Missing, Object, Corrupt, Unreadable };

struct FileContent {
    FileState state = FileState::Missing;
    Json object = Json::object();
};

FileContent readFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return {FileState::Unreadable};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {FileState::Unreadable};
    auto parsed = jsonParse(bytes);
    if (!parsed || !parsed->is_object())
        return {FileState::Corrupt};
    return {FileState::Object, std::move(*parsed)};
}

// Keeps the damaged file for inspection (it may hold the token, so it stays the user's alone); only
// the latest one is kept.
bool setAside(const QString &path)
{
    const QString backup = path + QStringLiteral(".corrupt.bak");
    QFile::remove(backup);
    if (!QFile::rename(path, backup))
        return false;
    restrictToOwner(backup);
    appLogger().warning(QStringLiteral("corrupt file set aside"),
                        Json{{"store", "preferences"}, {"file", toStd(path)}, {"backup", toStd(backup)}});
    return true;
}

bool writeFile(const QString &path, const Json &object)
{
    std::string text = jsonDumpUtf8(object);
    text += '\n';
    return writeOwnerOnlyFile(path, QByteArray::fromStdString(text));
}

// The file as the base for a write: a corrupt file is set aside first, an unreadable one refuses,
// since writing over it could drop keys that only it holds.
std::optional<Json> baseForWrite(const QString &path)
{
    FileContent content = readFile(path);
    switch (content.state) {
    case FileState::Missing:
    case FileState::Object:
        return std::move(content.object);
    case FileState::Corrupt:
        if (!setAside(path))
            return std::nullopt;
        return Json::object();
    case FileState::Unreadable:
        break;
    }
    return std::nullopt;
}

// A lock file that holds no owner was left by a process that died between creating and filling
// it; QLockFile can only judge its owner when it names one, so such a file would block every writer
// until it is old enough to count as stale. Removal is guarded so that two processes taking it over
// cannot remove the lock the first of them has just created.
bool removeAbandonedLock(const QString &lockPath, std::chrono::milliseconds minimumAge)
{
    QLockFile guard(lockPath + QStringLiteral(".takeover"));
    if (!guard.tryLock(0))
        return false;
    restrictToOwner(lockPath + QStringLiteral(".takeover"));
    const QFileInfo info(lockPath);
    if (!info.exists())
        return true;
    qint64 pid = 0;
    QString host;
    QString application;
    if (QLockFile(lockPath).getLockInfo(&pid, &host, &application))
        return false;
    const qint64 age = info.lastModified().msecsTo(QDateTime::currentDateTimeUtc());
    if (std::abs(age) < minimumAge.count())
        return false;
    return QFile::remove(lockPath);
}

std::unique_ptr<QLockFile> takeLock(const QString &lockPath, const PreferenceStore::Timings &timings)
{
    auto lock = std::make_unique<QLockFile>(lockPath);
    lock->setStaleLockTime(int(timings.staleLockAge.count()));
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Waits in slices so that an abandoned lock is noticed while waiting.
        const qint64 left = std::max<qint64>(0, timings.lockWait.count() - clock.elapsed());
        if (lock->tryLock(int(std::min<qint64>(left, 200)))) {
            // QLockFile makes its file with the process's default mode; it names this process.
            restrictToOwner(lockPath);
            return lock;
        }
        if (lock->error() != QLockFile::LockFailedError)
            return nullptr;
        if (removeAbandonedLock(lockPath, timings.abandonedLockAge))
            continue;
        if (left == 0)
            return nullptr;
    }
}

std::unique_ptr<QLockFile> takeLock(SharedState &state)
{
    PreferenceStore::Timings timings;
    {
        QMutexLocker locker(&state.mutex);
        timings = state.timings;
    }
    return takeLock(state.path + QStringLiteral(".lock"), timings);
}

struct BatchEntry {
    std::string key;
    std::optional<Json> value;
    quint64 sequence;
};

// Applies the batch, then the edit, to the file as it is now, under the lock.
bool writeBatch(SharedState &state, const std::vector<BatchEntry> &batch, const std::function<void(Json &)> &edit = {})
{
    const auto lock = takeLock(state);
    if (!lock)
        return false;
    std::function<void()> hook;
    {
        QMutexLocker locker(&state.mutex);
        hook = state.writeHook;
    }
    if (hook)
        hook();
    std::optional<Json> object = baseForWrite(state.path);
    if (!object)
        return false;
    for (const auto &entry : batch) {
        if (entry.value)
            (*object)[entry.key] = *entry.value;
        else
            object->erase(entry.key);
    }
    if (edit)
        edit(*object);
    return writeFile(state.path, *object);
}

std::vector<BatchEntry> pendingBatch(SharedState &state)
{
    std::vector<BatchEntry> batch;
    QMutexLocker locker(&state.mutex);
    for (const auto &[key, change] : state.pending)
        batch.push_back({key, change.value, change.sequence.back()});
    return batch;
}

// The batch reached the file: its changes are no longer pending, unless changed again since.
void settleBatch(SharedState &state, const std::vector<BatchEntry> &batch)
{
    QMutexLocker locker(&state.mutex);
    for (const auto &entry : batch) {
        auto it = state.pending.find(entry.key);
        if (it == state.pending.end())
            continue;
        auto &sequence = it->second.sequence;
        sequence.erase(sequence.begin(), std::upper_bound(sequence.begin(), sequence.end(), entry.sequence));
        if (sequence.empty())
            state.pending.erase(it);
    }
}

void runWrite(const std::shared_ptr<SharedState> &state)
{
    // Cleared before the snapshot: a change made after it queues a write of its own.
    state->writeQueued.store(false);
    const std::vector<BatchEntry> batch = pendingBatch(*state);
    if (batch.empty())
        return;
    bool written = false;
    try {
        written = writeBatch(*state, batch);
    } catch (...) {
        written = false;
    }
    if (written)
        settleBatch(*state, batch);
    // Otherwise the changes stay pending and go out with the next write.
}

struct UpdateOutcome {
    bool written = false;
    std::optional<Json> value;
};

UpdateOutcome runUpdate(const std::shared_ptr<SharedState> &state, const std::string &key, const PreferenceStore::Merge &merge)
{
    UpdateOutcome outcome;
    try {
        const std::vector<BatchEntry> batch = pendingBatch(*state);
        outcome.written = writeBatch(*state, batch, [&](Json &object) {
            const auto it = object.find(key);
            outcome.value = merge(it == object.end() ? std::nullopt : std::optional<Json>(*it));
            if (outcome.value)
                object[key] = *outcome.value;
            else
                object.erase(key);
        });
        if (outcome.written)
            settleBatch(*state, batch);
    } catch (...) {
        outcome.written = false;
    }
    return outcome;
}

void queueWrite(const std::shared_ptr<SharedState> &state)
{
    if (!state->writeQueued.exchange(true))
        worker()->start([state] { runWrite(state); });
}

bool writtenUpTo(SharedState &state, quint64 sequence)
{
    QMutexLocker locker(&state.mutex);
    for (const auto &[key, change] : state.pending) {
        if (change.sequence.front() <= sequence)
            return false;
    }
    return true;
}

void addPending(SharedState &state, const std::string &key, std::optional<Json> value)
{
    auto &change = state.pending[key];
    change.value = std::move(value);
    change.sequence.push_back(++state.lastSequence);
}

// The first load: read under the lock, let the hook edit, write its edit back at once. An edit that
// cannot be written now stays pending, so it still reaches the file with the next write.
Json runLoad(const std::shared_ptr<SharedState> &state, const PreferenceStore::LoadHook &hook)
{
    try {
        const auto lock = takeLock(*state);
        FileContent content = readFile(state->path);
        bool writable = lock && content.state != FileState::Unreadable;
        // Without the lock a corrupt file is left where it is; the next locked write sets it aside.
        if (content.state == FileState::Corrupt && writable)
            writable = setAside(state->path);

        const Json original = content.object;
        Json object = std::move(content.object);
        if (hook) {
            try {
                hook(object);
                if (!object.is_object())
                    object = original;
            } catch (...) {
                object = original;
            }
        }
        if (object != original && !(writable && writeFile(state->path, object))) {
            QMutexLocker locker(&state->mutex);
            for (const auto &[key, value] : original.items()) {
                if (!object.contains(key))
                    addPending(*state, key, std::nullopt);
            }
            for (const auto &[key, value] : object.items()) {
                const auto it = original.find(key);
                if (it == original.end() || *it != value)
                    addPending(*state, key, value);
            }
        }

        Json values = Json::object();
        for (auto &[key, value] : object.items()) {
            if (hasPrefix(key))
                values[key] = std::move(value);
        }
        return values;
    } catch (...) {
        return Json::object();
    }
}

// Built outside the coroutines: GCC 12 mishandles lambdas that capture a coroutine's locals.
QFuture<Json> startLoad(std::shared_ptr<SharedState> state, PreferenceStore::LoadHook hook)
{
    return QtConcurrent::run(worker(), [state = std::move(state), hook = std::move(hook)] { return runLoad(state, hook); });
}

QFuture<UpdateOutcome> startUpdate(std::shared_ptr<SharedState> state, std::string key, PreferenceStore::Merge merge)
{
    return QtConcurrent::run(worker(), [state = std::move(state), key = std::move(key), merge = std::move(merge)] {
        return runUpdate(state, key, merge);
    });
}

// The file's values of `keys` (missing ones absent); nothing when it holds no readable object.
QFuture<std::optional<Json>> startReload(std::shared_ptr<SharedState> state, std::vector<std::string> keys)
{
    return QtConcurrent::run(worker(), [state = std::move(state), keys = std::move(keys)]() -> std::optional<Json> {
        FileContent content = readFile(state->path);
        if (content.state != FileState::Object)
            return std::nullopt;
        Json values = Json::object();
        for (const std::string &key : keys) {
            if (const auto it = content.object.find(key); it != content.object.end())
                values[key] = std::move(*it);
        }
        return values;
    });
}

QFuture<bool> startFlushMarker(std::shared_ptr<SharedState> state)
{
    quint64 sequence = 0;
    {
        QMutexLocker locker(&state->mutex);
        sequence = state->lastSequence;
    }
    // Runs behind every write queued so far.
    return QtConcurrent::run(worker(), [state = std::move(state), sequence] { return writtenUpTo(*state, sequence); });
}

} // namespace

struct PreferenceStore::Private {
    std::shared_ptr<SharedState> state;
    Json values = Json::object();   // prefixed keys, as in the file

    const Json *find(const QString &key) const
    {
        const auto it = values.find(prefixed(key));
        return it == values.end() ? nullptr : &*it;
    }

    void change(const QString &key, std::optional<Json> value)
    {
        const std::string name = prefixed(key);
        if (value)
            values[name] = *value;
        else
            values.erase(name);
        {
            QMutexLocker locker(&state->mutex);
            addPending(*state, name, std::move(value));
        }
        queueWrite(state);
    }

    static QCoro::Task<PreferenceStore *> load()
    {
        auto &g = globals();
        const quint64 generation = g.generation;
        auto state = std::make_shared<SharedState>(PreferenceStore::filePath(), g.timings);
        state->writeHook = g.writeHook;
        Json values = co_await startLoad(state, g.hook);
        if (generation != globals().generation)
            throw std::runtime_error("the preference store was reset while it loaded");

        auto *store = new PreferenceStore;
        store->setParent(QCoreApplication::instance());
        store->d->state = state;
        store->d->values = std::move(values);
        globals().instance = store;
        bool unsaved = false;
        {
            QMutexLocker locker(&state->mutex);
            unsaved = !state->pending.empty();
        }
        if (unsaved)
            queueWrite(state);
        co_return store;
    }
};

PreferenceStore::PreferenceStore() : d(std::make_unique<Private>()) {}

PreferenceStore::~PreferenceStore() = default;

QCoro::Task<PreferenceStore *> PreferenceStore::open()
{
    auto &g = globals();
    if (g.instance)
        co_return g.instance.data();
    if (!g.loading.isValid() || g.loading.hasFailed())
        g.loading = SharedFuture<PreferenceStore *>(Private::load());
    const auto loading = g.loading;
    co_return co_await loading;
}

PreferenceStore *PreferenceStore::loaded()
{
    return globals().instance.data();
}

void PreferenceStore::setLoadHook(LoadHook hook)
{
    globals().hook = std::move(hook);
}

void PreferenceStore::setTimings(const Timings &timings)
{
    auto &g = globals();
    g.timings = timings;
    if (g.instance) {
        QMutexLocker locker(&g.instance->d->state->mutex);
        g.instance->d->state->timings = timings;
    }
}

PreferenceStore::Timings PreferenceStore::timings()
{
    return globals().timings;
}

std::unique_ptr<QLockFile> PreferenceStore::takeFileLock(const QString &lockPath, const Timings &timings)
{
    return takeLock(lockPath, timings);
}

QString PreferenceStore::filePath()
{
    return QDir(KnownFolders::applicationSupport()).filePath(QLatin1String(kFileName));
}

std::optional<QString> PreferenceStore::getString(const QString &key) const
{
    const Json *value = d->find(key);
    if (!value || !value->is_string())
        return std::nullopt;
    return toQString(value->get_ref<const std::string &>());
}

std::optional<qint64> PreferenceStore::getInt(const QString &key) const
{
    const Json *value = d->find(key);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto number = value->get<quint64>();
        if (number > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(number);
    }
    return value->get<qint64>();
}

std::optional<bool> PreferenceStore::getBool(const QString &key) const
{
    const Json *value = d->find(key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<double> PreferenceStore::getDouble(const QString &key) const
{
    const Json *value = d->find(key);
    if (!value || !value->is_number_float())
        return std::nullopt;
    return value->get<double>();
}

std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const
{
    const Json *value = d->find(key);
    if (!value || !value->is_array())
        return std::nullopt;
    QStringList list;
    list.reserve(qsizetype(value->size()));
    for (const auto &item : *value) {
        if (!item.is_string())
            return std::nullopt;
        list << toQString(item.get_ref<const std::string &>());
    }
    return list;
}

bool PreferenceStore::contains(const QString &key) const
{
    return d->find(key) != nullptr;
}

QStringList PreferenceStore::keys() const
{
    const qsizetype prefixLength = keyPrefix().size();
    QStringList result;
    for (const auto &[key, value] : d->values.items())
        result << toQString(key).mid(prefixLength);
    return result;
}

void PreferenceStore::setString(const QString &key, const QString &value)
{
    d->change(key, Json(toStd(value)));
}

void PreferenceStore::setInt(const QString &key, qint64 value)
{
    d->change(key, Json(value));
}

void PreferenceStore::setBool(const QString &key, bool value)
{
    d->change(key, Json(value));
}

void PreferenceStore::setDouble(const QString &key, double value)
{
    d->change(key, Json(value));
}

void PreferenceStore::setStringList(const QString &key, const QStringList &value)
{
    Json list = Json::array();
    for (const QString &item : value)
        list.push_back(toStd(item));
    d->change(key, std::move(list));
}

// A removal is written even when the key is not known here: another process may have added it.
void PreferenceStore::remove(const QString &key)
{
    d->change(key, std::nullopt);
}

QCoro::Task<bool> PreferenceStore::update(const QString &key, Merge merge)
{
    QPointer<PreferenceStore> self(this);
    const std::string name = prefixed(key);
    const UpdateOutcome outcome = co_await startUpdate(d->state, name, std::move(merge));
    if (!self || !outcome.written)
        co_return outcome.written;
    bool changedSince = false;
    {
        QMutexLocker locker(&d->state->mutex);
        changedSince = d->state->pending.count(name) > 0;
    }
    // A change made here while the update ran is newer and stays what this process sees.
    if (!changedSince) {
        if (outcome.value)
            d->values[name] = *outcome.value;
        else
            d->values.erase(name);
    }
    co_return true;
}

QCoro::Task<bool> PreferenceStore::reload(QStringList keys)
{
    QPointer<PreferenceStore> self(this);
    std::vector<std::string> names;
    for (const QString &key : keys)
        names.push_back(prefixed(key));
    const std::optional<Json> fresh = co_await startReload(d->state, names);
    if (!self || !fresh)
        co_return false;
    QMutexLocker locker(&d->state->mutex);
    for (const std::string &name : names) {
        if (d->state->pending.count(name) > 0)
            continue;
        if (const auto it = fresh->find(name); it != fresh->end())
            d->values[name] = *it;
        else
            d->values.erase(name);
    }
    co_return true;
}

QCoro::Task<bool> PreferenceStore::flush()
{
    co_return co_await startFlushMarker(d->state);
}

void PreferenceStore::setWriteHookForTests(std::function<void()> hook)
{
    auto &g = globals();
    g.writeHook = hook;
    if (g.instance) {
        QMutexLocker locker(&g.instance->d->state->mutex);
        g.instance->d->state->writeHook = std::move(hook);
    }
}

void PreferenceStore::resetForTests()
{
    auto &g = globals();
    ++g.generation;
    if (g.pool)
        g.pool->waitForDone();
    delete g.instance.data();
    g.instance = nullptr;
    g.loading = {};
}
