/*
 * Keeps watch positions, the last playback and subtitle settings in one JSON file, with file
 * access on a single worker thread. Each save becomes a step that waits for the one before it,
 * then locks, rereads, merges and replaces the file. Reads wait for the saves already chained, so
 * a caller sees its own earlier writes. Errors travel as text from the worker and become
 * exceptions in the coroutines.
 */
#include "data/playback_state_store.h"

#include "core/app_logger.h"
#include "core/async.h"
#include "platform/known_folders.h"
#include "core/owner_only_file.h"
#include "platform/preference_store.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QPointer>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent>

#include <cmath>
#include <stdexcept>

// The file id wins over the path, and the path over the URL, so a title keeps its position when
// played from another place under the same id. Id 42 gives "file:42"; without an id, path "a"
// gives "local:YQ==". The result is empty when nothing identifies the playback, and applyChanges
// ignores an empty key.
QString playbackWatchKey(qint64 fileId, const QString &localPath, const QString &url)
{
    if (fileId > 0)
        return QStringLiteral("file:") + QString::number(fileId);
    const auto encoded = [](const QString &text) {
        return QString::fromLatin1(text.trimmed().toUtf8().toBase64(QByteArray::Base64UrlEncoding));
    };
    if (!localPath.trimmed().isEmpty())
        return QStringLiteral("local:") + encoded(localPath);
    if (!url.trimmed().isEmpty())
        return QStringLiteral("url:") + encoded(url);
    return {};
}

namespace {

// --- File work; worker thread only. ---

struct FileOutcome {
    QString error;                 // empty: success
    Json object = Json::object();
    bool corrupt = false;          // the file held something other than a JSON object
};

// The caller must pass a valid error pointer; it is written only when no folder is known.
QString locateFile(const std::function<QString()> &directory, QString *error)
{
    const QString folder = directory ? directory() : QString();
    if (folder.isEmpty()) {
        *error = QStringLiteral("no folder is known for the playback state file");
        return {};
    }
    return QDir(folder).filePath(PlaybackStateFileStore::fileName());
}

// Three outcomes matter to the callers. A missing or blank file is a plain empty state, a failed
// read sets an error, and undecodable content sets only the corrupt flag. A save stops on the
// error but replaces corrupt content, while a read treats corrupt content as empty.
FileOutcome readState(const QString &path)
{
    FileOutcome outcome;
    QFile file(path);
    if (!file.exists())
        return outcome;
    if (!file.open(QIODevice::ReadOnly)) {
        outcome.error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return outcome;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        outcome.error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return outcome;
    }
    if (bytes.trimmed().isEmpty())
        return outcome;
    auto parsed = jsonParse(bytes);
    if (parsed && parsed->is_object())
        outcome.object = std::move(*parsed);
    else
        outcome.corrupt = true;
    return outcome;
}

FileOutcome readJob(const std::function<QString()> &directory)
{
    FileOutcome outcome;
    const QString path = locateFile(directory, &outcome.error);
    return path.isEmpty() ? outcome : readState(path);
}

void applyChanges(Json &object, const PlaybackStateFileStore::Changes &changes)
{
    // A position is stored only when both the key and the value are given; half a pair is ignored.
    if (changes.watchKey && !changes.watchKey->isEmpty() && changes.position) {
        Json &positions = object["watch_positions"];
        // Indexing creates a null member when none exists, and a stored value of another type may
        // be there too; both are replaced by an empty object before the key is set.
        if (!positions.is_object())
            positions = Json::object();
        positions[toStd(*changes.watchKey)] = *changes.position;
    }
    if (changes.lastPlayback)
        object["last_playback"] = *changes.lastPlayback;
    if (changes.subtitleSettings) {
        // Clamped before storing, so out-of-range settings do not reach the file.
        const PlayerSubtitleSettings settings = changes.subtitleSettings->clamped();
        object["subtitle_settings"] = {{"font_size", settings.fontSize()}, {"vertical_offset", settings.verticalOffset()}};
    }
}

// The file is replaced by rename, so a process killed mid-write leaves the old file or the new one;
// the lock keeps the other process's read-modify-write from overlapping this one.
QString saveJob(const std::function<QString()> &directory, const PreferenceStore::Timings &timings,
                const PlaybackStateFileStore::Changes &changes)
{
    QString error;
    const QString path = locateFile(directory, &error);
    if (path.isEmpty())
        return error;
    const QString folder = QFileInfo(path).absolutePath();
    // The folder must exist before the lock is taken, since the lock file lies beside the state
    // file.
    if (!makeOwnerOnlyPath(folder))
        return QStringLiteral("cannot create %1").arg(folder);
    const auto lock = PreferenceStore::takeFileLock(path + QStringLiteral(".lock"), timings);
    if (!lock)
        return QStringLiteral("the playback state file is locked by another process");

    // Read under the lock, so changes another process has just saved are merged instead of
    // overwritten. The lock stays held until this function returns, after the commit.
    FileOutcome current = readState(path);
    if (!current.error.isEmpty())
        return current.error;   // writing over it could drop what only it holds
    if (current.corrupt) {
        // Kept for inspection; the new file holds only what this save merges.
        const QString backup = path + QStringLiteral(".corrupt.bak");
        // QFile::rename does not overwrite an existing file, so the older backup goes first and
        // only the latest is kept. If the rename fails, the save still continues and the commit
        // replaces the corrupt file.
        QFile::remove(backup);
        if (QFile::rename(path, backup)) {
            restrictToOwner(backup);
            appLogger().warning(QStringLiteral("corrupt file set aside"),
                                Json{{"store", "playback state"}, {"file", toStd(path)}, {"backup", toStd(backup)}});
        }
    }
    applyChanges(current.object, changes);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    // Access is narrowed while the temporary file is still empty, before any playback data is
    // written to it.
    if (!restrictToOwner(file)) {
        file.cancelWriting();
        return QStringLiteral("cannot make %1 private: %2").arg(path, file.errorString());
    }
    const std::string text = jsonDumpUtf8(current.object);
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        // Cancelling discards the temporary file and leaves the previous state file in place.
        file.cancelWriting();
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    }
    if (!file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return {};
}

// Built outside the coroutines: GCC 12 mishandles lambdas that capture a coroutine's locals.
QFuture<FileOutcome> startRead(QThreadPool *pool, std::function<QString()> directory)
{
    return QtConcurrent::run(pool, [directory = std::move(directory)] { return readJob(directory); });
}

QFuture<QString> startSave(QThreadPool *pool, std::function<QString()> directory, PreferenceStore::Timings timings,
                           PlaybackStateFileStore::Changes changes)
{
    return QtConcurrent::run(pool, [directory = std::move(directory), timings, changes = std::move(changes)] {
        return saveJob(directory, timings, changes);
    });
}

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// Parameters are taken by value because the step may outlive the call that queued it. Waiting for
// the previous step gives saves their order, and its exception is dropped so that one failed save
// does not fail those behind it.
QCoro::Task<> saveStep(SharedFuture<void> previous, QPointer<QThreadPool> pool, std::function<QString()> directory,
                       PreferenceStore::Timings timings, PlaybackStateFileStore::Changes changes)
{
    try {
        co_await previous;
    } catch (...) {
        // An earlier save's failure is its own caller's.
    }
    // The pool belongs to the store and may have been destroyed during the wait; the QPointer is
    // then null.
    if (!pool)
        fail(QStringLiteral("the playback state store was closed"));
    const QString error = co_await startSave(pool, std::move(directory), timings, std::move(changes));
    if (!error.isEmpty())
        fail(error);
}

// A failed earlier save does not stop the read, which then returns whatever the file still holds.
QCoro::Task<Json> readAfter(SharedFuture<void> writes, QPointer<QThreadPool> pool, std::function<QString()> directory)
{
    try {
        co_await writes;
    } catch (...) {
    }
    if (!pool)
        fail(QStringLiteral("the playback state store was closed"));
    const FileOutcome outcome = co_await startRead(pool, std::move(directory));
    if (!outcome.error.isEmpty())
        fail(outcome.error);
    co_return outcome.object;
}

// Gives the caller a task of its own while the shared step stays in the chain for later saves and
// reads.
QCoro::Task<> awaitStep(SharedFuture<void> step)
{
    co_await step;
}

} // namespace

struct PlaybackStateFileStore::Private {
    Settings settings;
    QThreadPool *pool = nullptr;   // one thread: file work in the order it was queued
    // Starts as finished, so the first save or read needs no special case.
    SharedFuture<void> writeChain = SharedFuture<void>::ready();
};

PlaybackStateFileStore::PlaybackStateFileStore(Settings settings, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->settings = std::move(settings);
    d->pool = new QThreadPool(this);
    d->pool->setMaxThreadCount(1);
}

PlaybackStateFileStore::~PlaybackStateFileStore()
{
    // Lets jobs already given to the pool finish. A step still waiting for its predecessor is not
    // in the pool yet and fails later on the null pool pointer.
    d->pool->waitForDone();
}

QString PlaybackStateFileStore::filePath() const
{
    QString error;
    // The error text is dropped; an unknown folder shows as an empty path.
    return locateFile(d->settings.directory, &error);
}

QCoro::Task<> PlaybackStateFileStore::save(Changes changes)
{
    // This is not a coroutine: the step joins the chain before the call returns, so saves run in
    // call order. After saves A and B, B waits for A and a following read waits for B.
    SharedFuture<void> step(saveStep(d->writeChain, d->pool, d->settings.directory, PreferenceStore::timings(),
                                     std::move(changes)));
    d->writeChain = step;
    return awaitStep(step);
}

QCoro::Task<std::optional<Json>> PlaybackStateFileStore::lastPlayback()
{
    const Json object = co_await readAfter(d->writeChain, d->pool, d->settings.directory);
    const Json &value = jsonAt(object, "last_playback");
    if (!value.is_object())
        co_return std::nullopt;
    co_return value;
}

QCoro::Task<std::optional<qint64>> PlaybackStateFileStore::watchPosition(QString watchKey)
{
    if (watchKey.isEmpty())
        co_return std::nullopt;
    const Json object = co_await readAfter(d->writeChain, d->pool, d->settings.directory);
    const Json &positions = jsonAt(object, "watch_positions");
    if (!positions.is_object())
        co_return std::nullopt;
    const Json &value = jsonAt(positions, toStd(watchKey));
    // Fractions are rounded, so 61.5 becomes 62. Null covers an absent key, and other values are
    // tried as integer text, so a stored "90" can still be read.
    if (value.is_number())
        co_return std::llround(value.get<double>());
    if (value.is_null())
        co_return std::nullopt;
    co_return parseIntText(jsonText(value));
}

QCoro::Task<std::optional<PlayerSubtitleSettings>> PlaybackStateFileStore::subtitleSettings()
{
    const Json object = co_await readAfter(d->writeChain, d->pool, d->settings.directory);
    const Json &settings = jsonAt(object, "subtitle_settings");
    if (!settings.is_object())
        co_return std::nullopt;
    const Json &fontSize = jsonAt(settings, "font_size");
    const Json &offset = jsonAt(settings, "vertical_offset");
    // Each missing or non-numeric member falls back to its own default without discarding the
    // other. Clamping again covers values that were changed in the file by other means.
    co_return PlayerSubtitleSettings(fontSize.is_number() ? fontSize.get<double>() : PlayerSubtitleSettings::kDefaultFontSize,
                                     offset.is_number() ? offset.get<double>() : PlayerSubtitleSettings::kDefaultVerticalOffset)
        .clamped();
}

PlaybackStateFileStore &windowsPlaybackStateStore()
{
    static QPointer<PlaybackStateFileStore> instance;
    // The store is a child of the application and is destroyed with it. The QPointer then turns
    // null, so a later call does not return a dangling reference.
    if (!instance) {
        // Resolved here: naming the folder sets the application's identity, a GUI-thread matter.
        const QString folder = KnownFolders::applicationSupport();
        // The callback only returns the captured folder, because it is called on the worker
        // thread.
        instance = new PlaybackStateFileStore({[folder] { return folder; }}, QCoreApplication::instance());
    }
    return *instance;
}
