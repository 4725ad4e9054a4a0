/*
 * Runs the download queue: keeps the item list and queue settings, starts transfers up to a limit
 * and saves changes to the preference store. The process that holds a lock file drives the queue;
 * another one can show the list and poll for the lock. restore loads the state; later calls change
 * fields, save, notify and, where it matters, call pumpQueue, which spawns a runTransfer per free
 * slot. A running transfer learns of pause and cancel from sets of marked ids that it polls. The
 * manager can be destroyed during a co_await, so coroutines test a QPointer before touching
 * members again.
 */
#include "data/download_manager.h"

#include "core/app_logger.h"
#include "core/async.h"
#include "core/owner_only_file.h"
#include "data/api_client.h"
#include "data/download_links_p.h"
#include "data/download_files.h"
#include "data/download_subtitles.h"
#include "data/download_transfer.h"
#include "platform/known_folders.h"
#include "platform/preference_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QRegularExpression>
#include <QTimeZone>
#include <QTimer>
#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString kItemsKey = QStringLiteral("managed_downloads");
const QString kMaxConcurrentKey = QStringLiteral("download_max_concurrent");
const QString kQueuePausedKey = QStringLiteral("download_queue_paused");
const QString kScheduledStartKey = QStringLiteral("download_scheduled_start");
const QString kQueueOrderKey = QStringLiteral("download_queue_order");
const QString kAutoRetryCountKey = QStringLiteral("download_auto_retry_count");
const QString kRetryDelayKey = QStringLiteral("download_retry_delay_seconds");
const QString kResumeOnLaunchKey = QStringLiteral("download_resume_on_launch");

// Indexed by the numeric value of DownloadState and cast back from the index, so the order must
// match the enum. These words are also what the saved list holds: renaming one makes older entries
// load as queued.
const char *const kStateNames[] = {"queued", "downloading", "paused", "completed", "failed", "canceled"};

qint64 nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Local time as 2024-03-05T14:07:09.250, with three more digits only for non-zero microseconds.
QString isoLocal(const QDateTime &time, int micros = 0)
{
    // Qt formats down to milliseconds, so the microseconds are appended as three padded digits:
    // 250 ms and 7 µs end in ".250007".
    QString text = time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (micros > 0)
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text;
}

struct ParsedTime {
    QDateTime time;
    int micros = 0;
};

// ISO-8601 as written by isoLocal, and the usual variants (a space for "T", no seconds, any number
// of fraction digits, a zone designator: then converted to local time).
std::optional<ParsedTime> parseIso(const QString &raw)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?)?\\s*(Z|[+-]\\d{2}(?::?\\d{2})?)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(raw.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // Padding and cutting to six digits makes any fraction length readable: "25" becomes "250000",
    // which is 250 ms and 0 µs, and "1234567" becomes "123456", which is 123 ms and 456 µs. Groups
    // that did not match convert to 0, so a date alone means midnight.
    const QString fraction = (match.captured(7) + QStringLiteral("000000")).left(6);
    const int millis = fraction.left(3).toInt();
    const int micros = fraction.mid(3, 3).toInt();
    const QTime clock(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), millis);
    if (!date.isValid() || !clock.isValid())
        return std::nullopt;
    const QString zone = match.captured(8);
    QDateTime time;
    if (zone.isEmpty()) {
        time = QDateTime(date, clock, Qt::LocalTime);
    } else if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0) {
        time = QDateTime(date, clock, Qt::UTC).toLocalTime();
    } else {
        // "+03:30" becomes "+0330": 3 hours and 30 minutes, an offset of 12600 seconds. Without
        // minutes, as in "+03", they count as 0.
        const QString digits = QString(zone).remove(QLatin1Char(':'));
        const int sign = digits.startsWith(QLatin1Char('-')) ? -1 : 1;
        const int hours = digits.mid(1, 2).toInt();
        const int minutes = digits.size() >= 5 ? digits.mid(3, 2).toInt() : 0;
        time = QDateTime(date, clock, QTimeZone(sign * (hours * 3600 + minutes * 60))).toLocalTime();
    }
    if (!time.isValid())
        return std::nullopt;
    return ParsedTime{time, micros};
}

// The text form of a stored value; nothing for a missing or null one.
std::optional<QString> storedText(const Json &object, std::string_view key)
{
    const Json &value = jsonAt(object, key);
    if (value.is_null())
        return std::nullopt;
    return jsonText(value);
}

// Missing, null and non-numeric values all read as 0, which the size and id fields treat as
// unknown.
qint64 storedInt(const Json &object, std::string_view key)
{
    const auto text = storedText(object, key);
    if (!text)
        return 0;
    return parseIntText(*text).value_or(0);
}

QString lockFilePath()
{
    return QDir(KnownFolders::applicationSupport()).filePath(QStringLiteral("managed_downloads.lock"));
}

} // namespace

QString downloadStateName(DownloadState state)
{
    return QString::fromLatin1(kStateNames[int(state)]);
}

std::optional<DownloadState> downloadStateFromName(const QString &name)
{
    // The bound 6 is the length of kStateNames and has to grow with it.
    for (int i = 0; i < 6; ++i) {
        if (name == QLatin1String(kStateNames[i]))
            return DownloadState(i);
    }
    return std::nullopt;
}

QString downloadQueueOrderName(DownloadQueueOrder order)
{
    return order == DownloadQueueOrder::newestFirst ? QStringLiteral("newestFirst") : QStringLiteral("oldestFirst");
}

DownloadQueueOrder downloadQueueOrderFromName(const QString &name)
{
    return name == QLatin1String("newestFirst") ? DownloadQueueOrder::newestFirst : DownloadQueueOrder::oldestFirst;
}

// ---------------------------------------------------------------------------------------------

double ManagedDownload::progress() const
{
    // Without a known size no fraction can be given, so the state decides: a completed item shows
    // full, any other shows empty.
    if (m.totalBytes < 1)
        return m.state == DownloadState::completed ? 1.0 : 0.0;
    return std::clamp(double(m.receivedBytes) / double(m.totalBytes), 0.0, 1.0);
}

Json ManagedDownload::toJson() const
{
    return Json{
        {"id", toStd(m.id)},
        {"title", toStd(m.title)},
        {"subtitle", toStd(m.subtitle)},
        {"subtitle_url", toStd(m.subtitleUrl)},
        {"subtitle_path", toStd(m.subtitlePath)},
        {"url", toStd(m.url)},
        {"file_id", m.fileId},
        {"created_at", toStd(isoLocal(m.createdAt, m.createdAtMicros))},
        {"file_path", toStd(m.filePath)},
        {"received_bytes", m.receivedBytes},
        {"total_bytes", m.totalBytes},
        {"speed_bytes_per_second", m.speedBytesPerSecond},
        {"state", toStd(downloadStateName(m.state))},
        {"error", toStd(m.error)},
        {"retry_attempts", m.retryAttempts},
    };
}

// Tolerant by design of its defaults: each missing field gets a usable value, and an unknown state
// becomes queued. An entry without a URL still yields an item; restore drops it.
std::shared_ptr<ManagedDownload> ManagedDownload::fromJson(const Json &value)
{
    ManagedDownloadPtr item(new ManagedDownload);
    auto &f = item->m;
    // An entry without an id gets the current time in microseconds, the same form newItemId uses.
    f.id = storedText(value, "id").value_or(QString::number(nowMicros()));
    f.title = storedText(value, "title").value_or(QStringLiteral("دانلود"));
    f.subtitle = storedText(value, "subtitle").value_or(QString());
    f.subtitleUrl = storedText(value, "subtitle_url").value_or(QString());
    f.subtitlePath = storedText(value, "subtitle_path").value_or(QString());
    f.url = storedText(value, "url").value_or(QString());
    f.filePath = storedText(value, "file_path").value_or(QString());
    f.error = storedText(value, "error").value_or(QString());
    f.fileId = storedInt(value, "file_id");
    f.receivedBytes = storedInt(value, "received_bytes");
    f.totalBytes = storedInt(value, "total_bytes");
    f.speedBytesPerSecond = storedInt(value, "speed_bytes_per_second");
    // Clamped while still 64 bits wide, since narrowing a larger stored number to int would change
    // its value.
    f.retryAttempts = int(std::clamp<qint64>(storedInt(value, "retry_attempts"), 0, std::numeric_limits<int>::max()));
    if (const auto text = storedText(value, "created_at"); text && parseIso(*text)) {
        const auto parsed = *parseIso(*text);
        f.createdAt = parsed.time;
        f.createdAtMicros = parsed.micros;
    } else {
        f.createdAt = QDateTime::currentDateTime();
    }
    f.state = downloadStateFromName(storedText(value, "state").value_or(QString())).value_or(DownloadState::queued);
    return item;
}

// ---------------------------------------------------------------------------------------------

DownloadManager &downloads()
{
    // The application object owns the manager. The QPointer turns null when that owner deletes it,
    // so a later call makes a new manager instead of returning a dangling reference.
    static QPointer<DownloadManager> instance;
    if (!instance)
        instance = new DownloadManager(QCoreApplication::instance());
    return *instance;
}

DownloadManager::DownloadManager(QObject *parent) : QObject(parent) {}

DownloadManager::~DownloadManager() = default;

// Throws when the system names no downloads folder. Inside download the throw lands in the try
// block and marks the item failed.
QString DownloadManager::downloadsFolder()
{
    const QString base = KnownFolders::downloads();
    if (base.trimmed().isEmpty())
        throw DownloadFailure(QStringLiteral("Downloads directory is unavailable."));
    return QDir(base).filePath(QStringLiteral("Corvane"));
}

// Sits beside the preference file whose damaged list it preserves.
QString DownloadManager::damagedListBackupPath()
{
    return QFileInfo(PreferenceStore::filePath()).dir().filePath(QStringLiteral("managed_downloads.corrupt.bak"));
}

QString DownloadManager::subtitlesFolder()
{
    return QDir(KnownFolders::applicationSupport()).filePath(QStringLiteral("download_subtitles"));
}

void DownloadManager::setReadOnly(bool readOnly)
{
    // Affects later attempts to take the queue; a lock that is already held stays held, as
    // tryTakeQueue tests m_driving first.
    m_readOnly = readOnly;
}

// Returns true when this process drives the queue, either already or from now on. The lock object
// stays in m_lock, because destroying a QLockFile releases the lock.
bool DownloadManager::tryTakeQueue()
{
    if (m_driving)
        return true;
    if (m_readOnly)
        return false;
    if (!m_lock) {
        m_lock = std::make_unique<QLockFile>(lockFilePath());
        // Never stale by age: only a holder that is gone gives the lock up.
        m_lock->setStaleLockTime(0);
    }
    // A wait of 0 makes this a single try, so the calling thread is not held up while another
    // process has the lock.
    if (!m_lock->tryLock(0))
        return false;
    // QLockFile makes its file with the process's default mode.
    restrictToOwner(lockFilePath());
    m_driving = true;
    if (m_lockTimer)
        m_lockTimer->stop();
    return true;
}

void DownloadManager::watchForQueue()
{
    if (m_readOnly || m_driving)
        return;
    if (!m_lockTimer) {
        m_lockTimer = new QTimer(this);
        // The timer repeats until tryTakeQueue succeeds, which also stops it. takeOverQueue
        // therefore starts once per takeover.
        connect(m_lockTimer, &QTimer::timeout, this, [this] {
            if (tryTakeQueue())
                spawn(takeOverQueue());
        });
    }
    m_lockTimer->start(m_tuning.lockRetryInterval);
}

QCoro::Task<> DownloadManager::takeOverQueue()
{
    appLogger().info(QStringLiteral("download queue taken over"));
    QPointer self(this);
    // The reload has to come before restore, which reads its settings and list from the store's
    // values in memory.
    co_await refreshStoredKeys();
    if (self)
        co_await restore();
}

QCoro::Task<> DownloadManager::refreshStoredKeys()
{
    // The store read its file when this process started; the former holder has saved since.
    PreferenceStore *store = co_await PreferenceStore::open();
    // Must name each key that restore reads; one left out would keep the value from this process's
    // start and then be saved over the former holder's.
    const QStringList keys{kItemsKey, kMaxConcurrentKey, kQueuePausedKey, kScheduledStartKey, kQueueOrderKey,
                           kAutoRetryCountKey, kRetryDelayKey, kResumeOnLaunchKey};
    co_await store->reload(keys);
}

// Used by start, which has to report why no item was made. The other changing calls return quietly
// when this process does not drive.
void DownloadManager::requireDriver() const
{
    if (!m_driving)
        throw std::runtime_error("Another window of the application is running the downloads.");
}

DownloadManager::Mark DownloadManager::markOf(const QString &id) const
{
    // Cancel is tested first and so wins if both marks are set.
    if (m_canceledIds.contains(id))
        return Mark::canceled;
    if (m_pausedIds.contains(id))
        return Mark::paused;
    return Mark::none;
}

void DownloadManager::unmark(const QString &id)
{
    m_canceledIds.remove(id);
    m_pausedIds.remove(id);
}

ManagedDownloadPtr DownloadManager::listedItem(const QString &id) const
{
    for (const auto &item : m_items) {
        if (item->id() == id)
            return item;
    }
    return nullptr;
}

QString DownloadManager::newItemId()
{
    // Two items queued in the same microsecond (or a clock that stepped back) still differ.
    qint64 id = std::max(nowMicros(), m_lastIdMicros + 1);
    while (listedItem(QString::number(id)))
        ++id;
    m_lastIdMicros = id;
    return QString::number(id);
}

// Static form for the save hook of a transfer: it holds a weak pointer, so a save asked for after
// the manager is gone does nothing.
QCoro::Task<> DownloadManager::persistIfAlive(QPointer<DownloadManager> manager)
{
    if (manager)
        co_await manager->persist();
}

QCoro::Task<> DownloadManager::persist()
{
    // A process without the lock must not save, or its older list would replace the one the
    // driving process keeps.
    if (!m_driving)
        co_return;
    // The list is put into JSON before the first co_await, so what is saved is the state at the
    // time of the call, and m_items cannot change under the loop.
    Json list = Json::array();
    for (const auto &item : m_items)
        list.push_back(item->toJson());
    QPointer self(this);
    PreferenceStore *store = co_await PreferenceStore::open();
    if (!self)
        co_return;
    store->setString(kItemsKey, jsonDump(list));
    if (!co_await store->flush())
        appLogger().warning(QStringLiteral("download list not saved"));
}

QCoro::Task<> DownloadManager::persistSettings()
{
    if (!m_driving)
        co_return;
    QPointer self(this);
    PreferenceStore *store = co_await PreferenceStore::open();
    if (!self)
        co_return;
    store->setInt(kMaxConcurrentKey, m_maxConcurrent);
    store->setBool(kQueuePausedKey, m_queuePaused);
    store->setString(kQueueOrderKey, downloadQueueOrderName(m_queueOrder));
    store->setInt(kAutoRetryCountKey, m_autoRetryCount);
    store->setInt(kRetryDelayKey, m_retryDelaySeconds);
    store->setBool(kResumeOnLaunchKey, m_resumeOnLaunch);
    if (m_scheduledStart)
        store->setString(kScheduledStartKey, isoLocal(*m_scheduledStart));
    else
        store->remove(kScheduledStartKey);
    if (!co_await store->flush())
        appLogger().warning(QStringLiteral("download settings not saved"));
}

bool DownloadManager::waitingForSchedule() const
{
    return m_scheduledStart && *m_scheduledStart > QDateTime::currentDateTime();
}

// Replaces the timer to match m_scheduledStart. A time that has already passed is cleared and that
// is saved, but the queue is not pumped here: the callers do so afterwards.
void DownloadManager::refreshSchedule()
{
    if (m_scheduleTimer) {
        m_scheduleTimer->stop();
        // Deleted later because this method also runs from the timer's own timeout handler, where
        // deleting the sender at once would destroy it during its signal.
        m_scheduleTimer->deleteLater();
        m_scheduleTimer = nullptr;
    }
    if (!m_scheduledStart)
        return;
    const qint64 remaining = QDateTime::currentDateTime().msecsTo(*m_scheduledStart);
    if (remaining > 0) {
        m_scheduleTimer = new QTimer(this);
        m_scheduleTimer->setSingleShot(true);
        constexpr qint64 longest = std::numeric_limits<int>::max();
        // An int holds about 24.8 days of milliseconds. A start 60 days away takes two full steps
        // and then a last wait of about 10.3 days, each step computing the remainder afresh.
        if (remaining > longest) {
            // A timer counts in int milliseconds: wait in steps.
            connect(m_scheduleTimer, &QTimer::timeout, this, [this] { refreshSchedule(); });
            m_scheduleTimer->start(int(longest));
            return;
        }
        connect(m_scheduleTimer, &QTimer::timeout, this, [this] {
            // A coarse timer may fire a little early: never start before the time asked for.
            if (waitingForSchedule()) {
                refreshSchedule();
                return;
            }
            // Cleared before pumpQueue, and saved so that a later launch does not read the elapsed
            // time again.
            m_scheduledStart.reset();
            spawn(persistSettings());
            notify();
            pumpQueue();
        });
        m_scheduleTimer->start(int(remaining));
        return;
    }
    m_scheduledStart.reset();
    spawn(persistSettings());
}

// Fills the free slots with queued items. Safe to call at any change: it returns at once when this
// process does not drive, the queue is paused, or a scheduled start lies ahead.
void DownloadManager::pumpQueue()
{
    if (!m_driving || m_queuePaused || waitingForSchedule())
        return;
    while (m_activeIds.size() < m_maxConcurrent) {
        ManagedDownloadPtr next;
        if (m_queueOrder == DownloadQueueOrder::oldestFirst) {
            // start puts new items at the front of m_items, so the oldest queued item is found
            // from the back. Position decides, not createdAt.
            for (auto it = m_items.crbegin(); it != m_items.crend() && !next; ++it) {
                // A paused item can be queued again while its former transfer is still ending. Its
                // id is active until then, and the test keeps a second transfer from starting on
                // the same item.
                if ((*it)->state() == DownloadState::queued && !m_activeIds.contains((*it)->id()))
                    next = *it;
            }
        } else {
            for (const auto &item : m_items) {
                if (item->state() == DownloadState::queued && !m_activeIds.contains(item->id())) {
                    next = item;
                    break;
                }
            }
        }
        if (!next)
            return;
        // Entered before the transfer is spawned, so the next pass of the loop counts this slot as
        // used and does not pick the item again.
        m_activeIds.insert(next->id());
        spawn(runTransfer(next));
    }
}

QCoro::Task<> DownloadManager::runTransfer(ManagedDownloadPtr item)
{
    QPointer self(this);
    co_await download(item);
    if (!self)
        co_return;
    // The slot is freed once download has fully ended, including its last save. When download
    // throws on closing, these lines are skipped and no further item is started.
    m_activeIds.remove(item->id());
    pumpQueue();
}

// Takes one item from queued to its end state: completed, paused, canceled or failed. The item is
// passed as a shared pointer by value, which keeps the reference f valid across the awaits even if
// remove takes the item off the list meanwhile.
QCoro::Task<> DownloadManager::download(ManagedDownloadPtr item)
{
    QPointer self(this);
    auto &f = fieldsOf(item);
    const QString id = f.id;
    f.state = DownloadState::downloading;
    f.error.clear();
    co_await persist();
    if (!self)
        co_return;
    notify();

    bool retryArmed = false;
    auto client = std::make_unique<QNetworkAccessManager>();
    try {
        const QString folder = downloadsFolder();
        DownloadAttempt::Hooks hooks;
        // The attempt asks this hook whether to stop. A manager that no longer exists reads as
        // canceled, so the transfer does not run on without an owner.
        hooks.mark = [self, id]() {
            if (!self)
                return DownloadAttempt::Stop::canceled;
            switch (self->markOf(id)) {
            case Mark::canceled: return DownloadAttempt::Stop::canceled;
            case Mark::paused: return DownloadAttempt::Stop::paused;
            case Mark::none: break;
            }
            return DownloadAttempt::Stop::none;
        };
        // Copies the attempt's figures into the item. They are stored each time, but listeners
        // hear of them when the attempt asks for it.
        hooks.progress = [item](const TransferState &state, bool announce) {
            auto &fields = fieldsOf(item);
            fields.filePath = state.filePath;
            fields.receivedBytes = state.receivedBytes;
            fields.totalBytes = state.totalBytes;
            fields.speedBytesPerSecond = state.speedBytesPerSecond;
            if (announce)
                Q_EMIT item->changed();
        };
        hooks.save = [self]() { return persistIfAlive(self); };
        // Path and byte counts left by an earlier attempt go in with the URL, so the new attempt
        // knows what is already on disk.
        const TransferState start{f.url, f.title, f.filePath, f.receivedBytes, f.totalBytes, f.speedBytesPerSecond};
        DownloadAttempt attempt(start, client.get(), m_tuning, folder, std::move(hooks));
        const AttemptOutcome outcome = co_await attempt.run();
        if (!self)
            co_return;
        if (outcome == AttemptOutcome::canceled)
            f.state = DownloadState::canceled;
        else if (outcome == AttemptOutcome::paused)
            f.state = DownloadState::paused;
        else if (f.state != DownloadState::paused && f.state != DownloadState::canceled) {
            // The file is finished, so its connections are closed before the subtitle step, which
            // may take a while.
            client.reset();
            f.state = DownloadState::completed;
            // Makes progress come out as exactly 1 when the size is known. With an unknown size
            // the received count stays and progress goes by the state.
            if (f.totalBytes >= 1)
                f.receivedBytes = f.totalBytes;
            f.retryAttempts = 0;
            // Listeners hear of the completion only at the end, once the subtitle request has ended.
            co_await ensureOfflineSubtitle(item);
            if (!self)
                co_return;
        }
        f.speedBytesPerSecond = 0;
    } catch (const ClosingException &) {
        throw;   // cut short by the program closing, not failed: the next start takes the item up again
    } catch (...) {
        // C++ allows no co_await inside a catch block, so the handler sets fields and a flag, and
        // the saving follows after it.
        const auto failure = std::current_exception();
        if (!self)
            co_return;
        f.speedBytesPerSecond = 0;
        // Stopping a transfer can surface as an exception. If the user's mark is set, the item
        // takes that state and no error text or retry.
        switch (markOf(id)) {
        case Mark::canceled:
            f.state = DownloadState::canceled;
            break;
        case Mark::paused:
            f.state = DownloadState::paused;
            break;
        case Mark::none:
            f.state = DownloadState::failed;
            f.error = downloadErrorMessage(failure);
            // With a limit of 3, the first three failures raise the counter to 1, 2 and 3 and each
            // arms a retry; the fourth finds 3 < 3 false and the item stays failed.
            if (f.retryAttempts < m_autoRetryCount) {
                ++f.retryAttempts;
                retryArmed = true;
            }
            break;
        }
    }
    // Open connections go with the client at once.
    client.reset();
    // Cleared after the outcome has been read. A mark left behind would stop the item's next
    // attempt at its first check.
    unmark(id);
    co_await persist();
    if (!self)
        co_return;
    notify();
    Q_EMIT item->changed();
    if (retryArmed)
        armRetry(id);
}

void DownloadManager::armRetry(const QString &id)
{
    // The delay is read when the retry is armed, so a later change of the setting does not move a
    // wait in progress.
    const auto wait = m_tuning.retryDelayUnit * m_retryDelaySeconds;
    QTimer::singleShot(wait, this, [this, id] {
        // Much can happen during the wait, so the item is looked up again by id: if it was
        // removed, or someone has already retried it, nothing is done. The retry counter is kept,
        // unlike in a manual retry.
        const auto item = listedItem(id);
        if (!item || item->state() != DownloadState::failed)
            return;
        auto &f = fieldsOf(item);
        f.state = DownloadState::queued;
        f.error.clear();
        spawn(persist());
        notify();
        pumpQueue();
    });
}

QCoro::Task<> DownloadManager::deleteItemFiles(const QString &filePath)
{
    // Returns before downloadsFolder is called, which would throw on a system without such a
    // folder even though there is nothing to delete.
    if (filePath.isEmpty())
        co_return;
    co_await downloadfiles::deleteDownloadFiles(filePath, downloadsFolder());
}

// ---------------------------------------------------------------------------------------------

QCoro::Task<> DownloadManager::restore()
{
    QPointer self(this);
    PreferenceStore *store = co_await PreferenceStore::open();
    if (!self)
        co_return;

    // Stored numbers are held to the same ranges as in the setters, so an edited or damaged value
    // such as 50 becomes 4.
    m_maxConcurrent = int(std::clamp<qint64>(store->getInt(kMaxConcurrentKey).value_or(4), 1, 4));
    m_queuePaused = store->getBool(kQueuePausedKey).value_or(false);
    m_scheduledStart.reset();
    if (const auto text = store->getString(kScheduledStartKey)) {
        if (const auto parsed = parseIso(*text))
            m_scheduledStart = parsed->time;
    }
    m_queueOrder = downloadQueueOrderFromName(store->getString(kQueueOrderKey).value_or(QString()));
    m_autoRetryCount = int(std::clamp<qint64>(store->getInt(kAutoRetryCountKey).value_or(3), 0, 5));
    m_retryDelaySeconds = int(std::clamp<qint64>(store->getInt(kRetryDelayKey).value_or(30), 10, 120));
    m_resumeOnLaunch = store->getBool(kResumeOnLaunchKey).value_or(true);

    // Taken before the list is merged, since the subtitle repairs, the save and the pump below all
    // depend on m_driving.
    if (!m_driving && !m_readOnly && !tryTakeQueue())
        watchForQueue();
    refreshSchedule();

    const QString text = store->getString(kItemsKey).value_or(QString());
    if (text.trimmed().isEmpty()) {
        notify();
        co_return;
    }
    std::optional<Json> decoded = jsonParse(text);
    const bool damaged = !decoded || !decoded->is_array();
    if (damaged) {
        // The next save would write over the damaged text: it is kept first, with what can be read.
        const QByteArray bytes = text.toUtf8();
        Json whole = Json::array();
        for (Json &entry : wholeObjectsOfList(bytes))
            whole.push_back(std::move(entry));
        decoded = std::move(whole);
        const QString backup = damagedListBackupPath();
        // The file is written on a pool thread to keep the calling thread free. A failed write
        // does not stop the restore; the log then carries a null backup path.
        const bool kept = co_await QtConcurrent::run(writeOwnerOnlyFile, backup, bytes);
        if (!self)
            co_return;
        appLogger().warning(QStringLiteral("corrupt file set aside"),
                            Json{{"store", "download list"},
                                 {"key", toStd(kItemsKey)},
                                 {"backup", kept ? Json(toStd(backup)) : Json()},
                                 {"whole_entries", decoded->size()}});
    }

    QList<ManagedDownloadPtr> stored;
    for (const Json &element : *decoded) {
        if (!element.is_object())
            continue;
        auto item = ManagedDownload::fromJson(element);
        // An entry without a URL has nothing to download and is dropped, so the save at the end
        // removes it from the store too.
        if (item->url().trimmed().isEmpty())
            continue;
        stored.append(item);
    }

    // Items in flight stay the objects their transfers work on; the rest take the stored values.
    QList<ManagedDownloadPtr> merged;
    QSet<QString> storedIds;
    for (const auto &item : stored)
        storedIds.insert(item->id());
    // A damaged list may have lost entries this process still lists: those stay too.
    for (const auto &item : m_items) {
        if ((damaged || m_activeIds.contains(item->id())) && !storedIds.contains(item->id()))
            merged.append(item);
    }
    QSet<QString> placed;
    for (const auto &fresh : stored) {
        const QString id = fresh->id();
        // An id that occurs twice in the stored list is matched with the object in memory just
        // once. Otherwise the second entry would overwrite that object's fields and list the same
        // object twice.
        const auto existing = placed.contains(id) ? nullptr : listedItem(id);
        placed.insert(id);
        if (existing && m_activeIds.contains(id)) {
            merged.append(existing);
            continue;
        }
        ManagedDownloadPtr item = fresh;
        if (existing) {
            // The values are copied into the existing object instead of replacing it, so pointers
            // held elsewhere keep showing the listed item.
            fieldsOf(existing) = fieldsOf(fresh);
            item = existing;
        }
        auto &f = fieldsOf(item);
        // No transfer of this process stands behind a stored "downloading" here, as items in
        // flight were handled above. It is queued again or left paused by the user's setting.
        if (f.state == DownloadState::downloading)
            f.state = m_resumeOnLaunch ? DownloadState::queued : DownloadState::paused;
        f.speedBytesPerSecond = 0;
        merged.append(item);
    }
    m_items = merged;

    if (m_driving) {
        // Loops over a copy, because other calls can change m_items while a repair is awaited.
        // Completed items that have a service file id but no saved subtitle get another try.
        for (const auto &item : QList<ManagedDownloadPtr>(m_items)) {
            if (item->state() == DownloadState::completed && item->subtitlePath().isEmpty() && item->fileId() > 0
                && !m_activeIds.contains(item->id())) {
                co_await repairSubtitle(item);
                if (!self)
                    co_return;
            }
        }
    }
    co_await persist();
    if (!self)
        co_return;
    notify();
    pumpQueue();
}

QCoro::Task<ManagedDownloadPtr> DownloadManager::start(qint64 fileId, QString subtitle, QString subtitleUrl,
                                                       QString title, QString url, bool allowDuplicate)
{
    const QString trimmedUrl = url.trimmed();
    if (trimmedUrl.isEmpty())
        throw std::invalid_argument("لینک دانلود خالی است.");
    // The comparison is with the trimmed text because that is what items store. The exception
    // carries the listed item, and the test precedes requireDriver, so a process that does not
    // drive also learns of the duplicate.
    if (!allowDuplicate) {
        for (const auto &item : m_items) {
            if (item->url() == trimmedUrl)
                throw DuplicateDownloadException(item);
        }
    }
    requireDriver();
    ManagedDownloadPtr item(new ManagedDownload);
    auto &f = fieldsOf(item);
    f.id = newItemId();
    // The id doubles as the creation time: 1709647629250123 gives 1709647629250 ms and 123 µs.
    const qint64 micros = f.id.toLongLong();
    f.createdAt = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    f.createdAtMicros = int(micros % 1000);
    f.title = title.trimmed().isEmpty() ? downloadnaming::fileNameFromUrl(trimmedUrl) : title.trimmed();
    f.subtitle = subtitle.trimmed();
    f.subtitleUrl = subtitleUrl.trimmed();
    f.fileId = fileId;
    f.url = trimmedUrl;
    f.state = DownloadState::queued;
    // The front of the list is the newest item; pumpQueue relies on this for both queue orders.
    m_items.prepend(item);
    QPointer self(this);
    co_await persist();
    if (!self)
        co_return item;
    notify();
    pumpQueue();
    co_return item;
}

// Applies to a downloading item; a queued one is left alone, unlike in pauseAll. The state changes
// at once, while the transfer stops when it next reads the mark and holds its slot until then.
QCoro::Task<> DownloadManager::pause(ManagedDownloadPtr item)
{
    if (!item || item->state() != DownloadState::downloading || !m_driving)
        co_return;
    auto &f = fieldsOf(item);
    m_pausedIds.insert(f.id);
    f.state = DownloadState::paused;
    f.speedBytesPerSecond = 0;
    f.error.clear();
    QPointer self(this);
    co_await persist();
    if (self)
        notify();
}

QCoro::Task<> DownloadManager::resume(ManagedDownloadPtr item)
{
    if (!item || item->state() != DownloadState::paused || !m_driving)
        co_return;
    // The retry counter is kept, so resuming does not grant further automatic retries.
    co_await requeue(item, false);
}

QCoro::Task<> DownloadManager::cancel(ManagedDownloadPtr item)
{
    if (!item || !m_driving)
        co_return;
    auto &f = fieldsOf(item);
    const DownloadState state = f.state;
    if (state != DownloadState::queued && state != DownloadState::downloading && state != DownloadState::paused)
        co_return;
    m_canceledIds.insert(f.id);
    m_pausedIds.remove(f.id);
    QPointer self(this);
    // A paused item's partial file is deleted here. Path and count are then reset, so a later
    // retry does not start from a file that is gone.
    if (state == DownloadState::paused && !f.filePath.isEmpty()) {
        co_await deleteItemFiles(f.filePath);
        if (!self)
            co_return;
        f.filePath.clear();
        f.receivedBytes = 0;
    }
    f.state = DownloadState::canceled;
    f.speedBytesPerSecond = 0;
    f.error.clear();
    // For a paused item the mark has served its purpose once the file is dealt with. In the other
    // states it stays for the transfer to find, and is cleared when that ends or when the item is
    // queued again.
    if (state == DownloadState::paused)
        m_canceledIds.remove(f.id);
    co_await persist();
    if (self)
        notify();
}

// Also resets the retry counter, so the item gets its full number of automatic retries again.
QCoro::Task<> DownloadManager::retry(ManagedDownloadPtr item)
{
    if (!item || !m_driving)
        co_return;
    co_await requeue(item, true);
}

QCoro::Task<> DownloadManager::requeue(ManagedDownloadPtr item, bool resetRetries)
{
    auto &f = fieldsOf(item);
    f.state = DownloadState::queued;
    f.error.clear();
    f.speedBytesPerSecond = 0;
    if (resetRetries)
        f.retryAttempts = 0;
    // Must precede pumpQueue: a new attempt that finds an old pause or cancel mark would stop at
    // once.
    unmark(f.id);
    QPointer self(this);
    co_await persist();
    if (!self)
        co_return;
    notify();
    pumpQueue();
}

// Marks the id as canceled for a transfer that may be running, takes the item off the list, then
// deletes its files. Unlisting comes before the first await, so a pending retry no longer finds
// the item.
QCoro::Task<> DownloadManager::remove(ManagedDownloadPtr item)
{
    if (!item || !m_driving)
        co_return;
    const QString id = item->id();
    m_canceledIds.insert(id);
    m_pausedIds.remove(id);
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                 [&id](const ManagedDownloadPtr &each) { return each->id() == id; }),
                  m_items.end());
    QPointer self(this);
    // The shared pointer keeps the paths readable after the item has left the list. Video and
    // subtitle are each deleted with their own folder given as the boundary.
    if (!item->filePath().isEmpty())
        co_await deleteItemFiles(item->filePath());
    if (!item->subtitlePath().trimmed().isEmpty())
        co_await downloadfiles::deleteFileInside(item->subtitlePath().trimmed(), subtitlesFolder());
    if (!self)
        co_return;
    co_await persist();
    if (self)
        notify();
}

QCoro::Task<> DownloadManager::clearFinished()
{
    if (!m_driving)
        co_return;
    // Collected first because remove erases from m_items, which would upset a loop over it. Failed
    // items waiting for an automatic retry are included.
    QList<ManagedDownloadPtr> finished;
    for (const auto &item : m_items) {
        const DownloadState state = item->state();
        if (state == DownloadState::completed || state == DownloadState::failed || state == DownloadState::canceled)
            finished.append(item);
    }
    QPointer self(this);
    for (const auto &item : finished) {
        co_await remove(item);
        if (!self)
            co_return;
    }
}

QCoro::Task<> DownloadManager::pauseAll()
{
    if (!m_driving)
        co_return;
    bool changedAny = false;
    for (const auto &item : m_items) {
        auto &f = fieldsOf(item);
        // Just the downloading items have a transfer that must read a mark; queued ones only need
        // the new state. The loop has no await, so the list stays put, and one save covers all
        // items.
        if (f.state == DownloadState::downloading)
            m_pausedIds.insert(f.id);
        if (f.state == DownloadState::downloading || f.state == DownloadState::queued) {
            f.state = DownloadState::paused;
            f.speedBytesPerSecond = 0;
            f.error.clear();
            changedAny = true;
        }
    }
    if (!changedAny)
        co_return;
    QPointer self(this);
    co_await persist();
    if (self)
        notify();
}

QCoro::Task<> DownloadManager::startQueueNow()
{
    if (!m_driving)
        co_return;
    m_queuePaused = false;
    m_scheduledStart.reset();
    // With no start time set, this only drops the pending timer.
    refreshSchedule();
    co_await settingChanged(true);
}

QCoro::Task<> DownloadManager::scheduleQueueStart(std::optional<QDateTime> time)
{
    if (!m_driving)
        co_return;
    m_scheduledStart = time ? std::optional<QDateTime>(time->toLocalTime()) : std::nullopt;
    // Planning a start also lifts the pause, which would otherwise still hold the queue when the
    // time comes. Passing no time removes the plan and leaves the pause as it is.
    if (time)
        m_queuePaused = false;
    refreshSchedule();
    co_await settingChanged(true);
}

// Common end of the setters: save, notify and, for changes that may let an item start, pump the
// queue.
QCoro::Task<> DownloadManager::settingChanged(bool pump)
{
    QPointer self(this);
    co_await persistSettings();
    if (!self)
        co_return;
    notify();
    if (pump)
        pumpQueue();
}

QCoro::Task<> DownloadManager::setMaxConcurrentDownloads(int count)
{
    if (!m_driving)
        co_return;
    // A lower limit stops no running transfer. With four running and a limit of 2, pumpQueue
    // starts nothing until fewer than two are active.
    m_maxConcurrent = std::clamp(count, 1, 4);
    co_await settingChanged(true);
}

QCoro::Task<> DownloadManager::setQueuePaused(bool paused)
{
    if (!m_driving)
        co_return;
    // Holds back new starts; transfers already running go on. pauseAll is the call that stops
    // those.
    m_queuePaused = paused;
    co_await settingChanged(!paused);
}

QCoro::Task<> DownloadManager::setQueueOrder(DownloadQueueOrder order)
{
    if (!m_driving)
        co_return;
    m_queueOrder = order;
    co_await settingChanged(true);
}

QCoro::Task<> DownloadManager::setAutoRetryCount(int count)
{
    if (!m_driving)
        co_return;
    // 0 turns automatic retries off, since the counter is then never below the limit. The value is
    // read at the moment a transfer fails.
    m_autoRetryCount = std::clamp(count, 0, 5);
    co_await settingChanged(false);
}

QCoro::Task<> DownloadManager::setRetryDelaySeconds(int seconds)
{
    if (!m_driving)
        co_return;
    m_retryDelaySeconds = std::clamp(seconds, 10, 120);
    co_await settingChanged(false);
}

QCoro::Task<> DownloadManager::setResumeOnLaunch(bool resume)
{
    if (!m_driving)
        co_return;
    // Read by restore alone, so it takes effect the next time the list is loaded.
    m_resumeOnLaunch = resume;
    co_await settingChanged(false);
}

QCoro::Task<> DownloadManager::ensureOfflineSubtitle(ManagedDownloadPtr item)
{
    const QString saved = co_await downloadsubtitles::ensureOfflineSubtitle(item, m_tuning, subtitlesFolder());
    // An empty result leaves the path as it was, so a completed item without a subtitle is picked
    // up again by the next restore.
    if (!saved.isEmpty())
        fieldsOf(item).subtitlePath = saved;
}

QCoro::Task<> DownloadManager::repairSubtitle(ManagedDownloadPtr item)
{
    QPointer self(this);
    try {
        const Resource file = co_await api().file(item->fileId());
        if (!self)
            co_return;
        // The link from the fresh record replaces the stored one before the usual subtitle step
        // runs, the same step that follows a finished download.
        fieldsOf(item).subtitleUrl = subtitleUrlFromFile(file);
    } catch (...) {
        co_return;   // the item stays as it was; the next start asks again
    }
    co_await ensureOfflineSubtitle(item);
}
