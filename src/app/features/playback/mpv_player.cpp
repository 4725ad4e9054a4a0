#include "features/playback/mpv_player.h"

#include "core/async.h"
#include "core/owner_only_file.h"
#include "core/signal_wait.h"
#include "features/playback/mpv_library.h"
#include "platform/known_folders.h"

#include <QCoroFuture>
#include <QDir>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>
#include <clocale>
#include <cmath>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr int kDisposedCode = -1000;
constexpr int kLibraryUnavailableCode = -1001;

// The one queue every engine call goes through: a single thread, first in first out.
QThreadPool &engineQueue()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;   // deliberately leaked: calls may still drain at exit
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

#ifdef __GLIBC__
// The C library raises the size from which it maps a block for itself, and the free top it lets a
// heap keep, each time it sees a large block freed, up to 32 and 64 MB. libmpv makes a few dozen
// threads for every file, each served from one of the library's per-thread heaps, and every heap a
// file's threads touched kept such a top resident: some 2 MB more for each file played. While a
// handle lives the library's starting values hold, so a large block goes back to the system as it
// is freed and a heap gives back its top; without one, the highest values the library would raise
// them to itself, so the pages' large pictures reuse their memory.
int g_liveHandles = 0;   // on the engine queue only

void followLiveHandles(int change)
{
    const int before = std::exchange(g_liveHandles, g_liveHandles + change);
    if (before == 0 && g_liveHandles > 0) {
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    } else if (before > 0 && g_liveHandles == 0) {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    }
}
#else
void followLiveHandles(int) {}
#endif

// Makes a handle, on the engine queue.
mpv_handle *createHandle(const MpvClientFunctions *api)
{
    mpv_handle *handle = api->create();
    if (handle)
        followLiveHandles(1);
    return handle;
}

// Ends a handle, on the engine queue. libmpv's decoder and demuxer threads free a file's frames and
// packets into the C library's per-thread heaps, which keep the pages for threads that are gone: each
// file played would stay resident. Handing them back to the system here keeps memory flat over any
// number of files.
void destroyHandle(const MpvClientFunctions *api, mpv_handle *handle)
{
    api->terminateDestroy(handle);
    followLiveHandles(-1);
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// Not a coroutine: the call is queued at once, and the caller awaits the future.
template<typename F>
auto onQueue(F fn)
{
    return QtConcurrent::run(&engineQueue(), std::move(fn));
}

QList<QPair<QString, QString>> &testOverrides()
{
    static QList<QPair<QString, QString>> overrides;
    return overrides;
}

MpvPlayer::CallRecorder &callRecorder()
{
    static MpvPlayer::CallRecorder recorder;
    return recorder;
}

QVariant toVariant(const mpv_node &node)
{
    switch (node.format) {
    case MPV_FORMAT_STRING:
        return QString::fromUtf8(node.u.string);
    case MPV_FORMAT_FLAG:
        return bool(node.u.flag);
    case MPV_FORMAT_INT64:
        return qlonglong(node.u.int64);
    case MPV_FORMAT_DOUBLE:
        return node.u.double_;
    case MPV_FORMAT_NODE_ARRAY: {
        QVariantList list;
        for (int i = 0; i < node.u.list->num; ++i)
            list.append(toVariant(node.u.list->values[i]));
        return list;
    }
    case MPV_FORMAT_NODE_MAP: {
        QVariantMap map;
        for (int i = 0; i < node.u.list->num; ++i)
            map.insert(QString::fromUtf8(node.u.list->keys[i]), toVariant(node.u.list->values[i]));
        return map;
    }
    default:
        return {};
    }
}

struct Outcome {
    int error = 0;
    QString text;
};

QString errorText(const MpvClientFunctions *api, int error)
{
    return api ? QString::fromUtf8(api->errorString(error)) : QStringLiteral("error %1").arg(error);
}

void check(const MpvClientFunctions *api, const Outcome &outcome, const QString &what)
{
    if (outcome.error < 0)
        throw MpvError(what + QStringLiteral(": ") + errorText(api, outcome.error), outcome.error);
}

// Called on libmpv's threads: only posts to the GUI thread.
void onWakeup(void *context);

} // namespace

struct MpvPlayer::Private {
    std::atomic<mpv_handle *> handle{nullptr};
    const MpvClientFunctions *api = nullptr;   // set before the handle
    std::atomic<bool> drainPosted{false};
    MpvPlayer *owner = nullptr;   // touched by the wake-up callback until it is cleared
    SharedFuture<void> creation;
    bool created = false;
    std::function<void()> releaseRenderContext;

    // Called on libmpv's threads.
    void postDrain() { QMetaObject::invokeMethod(owner, &MpvPlayer::drainEvents, Qt::QueuedConnection); }
};

namespace {
void onWakeup(void *context)
{
    auto *d = static_cast<MpvPlayer::Private *>(context);
    if (d->drainPosted.exchange(true))
        return;
    d->postDrain();
}
} // namespace

MpvError::MpvError(const QString &what, int code)
    : std::runtime_error(what.toStdString()), m_code(code)
{
}

bool MpvError::disposed() const
{
    return m_code == kDisposedCode;
}

void ensureMpvInitialized()
{
    static std::atomic<bool> done{false};
    if (done.exchange(true))
        return;
    // libmpv parses and prints numbers with the C locale and refuses to start under another one.
    std::setlocale(LC_NUMERIC, "C");
}

QList<QPair<QString, QString>> MpvPlayer::creationOptions(const MpvPlayerConfiguration &configuration)
{
    const QStringList whitelist{"udp", "rtp", "tcp", "tls", "data", "file", "http", "https", "crypto"};
    const QString buffer = QString::number(configuration.bufferSize);
    QList<QPair<QString, QString>> options{
        {"vo", "null"},
        {"title", configuration.title},
        {"demuxer-max-bytes", buffer},
        {"demuxer-max-back-bytes", buffer},
        {"demuxer-lavf-o", QStringLiteral("seg_max_retry=5,strict=experimental,allowed_extensions=ALL,"
                                          "protocol_whitelist=[%1]")
                               .arg(whitelist.join(','))},
        {"vid", "no"},
    };
    for (const char *name : {"idle", "pause", "keep-open", "cache", "cache-on-disk", "hr-seek", "subs-fallback",
                             "subs-with-matching-audio"})
        options.append({QString::fromLatin1(name), QStringLiteral("yes")});
    for (const char *name : {"audio-display", "dither", "hr-seek-framedrop", "correct-downscaling",
                             "linear-downscaling", "sigmoid-upscaling", "hdr-compute-peak", "osc", "sub-ass",
                             "sub-visibility", "secondary-sub-visibility"})
        options.append({QString::fromLatin1(name), QStringLiteral("no")});
    options.append({QStringLiteral("network-timeout"), QStringLiteral("5")});
    options.append({QStringLiteral("scale"), QStringLiteral("bilinear")});
    options.append({QStringLiteral("dscale"), QStringLiteral("bilinear")});
    options.append({QStringLiteral("osd-level"), QStringLiteral("0")});
    // loadfile would otherwise hand unknown links to script hooks (youtube-dl) that start programs.
    options.append({QStringLiteral("ytdl"), QStringLiteral("no")});
    options.append({QStringLiteral("load-scripts"), QStringLiteral("no")});
    // The disk cache needs a folder of its own; the user's own temporary folder is where caches belong.
    options.append(
        {QStringLiteral("cache-dir"), QDir(KnownFolders::temporary()).filePath(QStringLiteral("corvane_player_cache"))});
    return options;
}

const QStringList &MpvPlayer::observedProperties()
{
    static const QStringList names{
        "pause", "time-pos", "duration", "playlist-playing-pos", "volume", "speed", "core-idle",
        "paused-for-cache", "demuxer-cache-time", "cache-buffering-state", "audio-params", "audio-bitrate",
        "audio-device", "audio-device-list", "video-params", "track-list", "eof-reached", "idle-active",
        "sub-text", "secondary-sub-text"};
    return names;
}

void MpvPlayer::setOptionOverridesForTesting(QList<QPair<QString, QString>> overrides)
{
    testOverrides() = std::move(overrides);
}

void MpvPlayer::setCallRecorderForTesting(CallRecorder recorder)
{
    callRecorder() = std::move(recorder);
}

void MpvPlayer::record(const QString &call) const
{
    if (callRecorder())
        callRecorder()(this, call);
}

QString MpvPlayer::optionOverride(const QString &name)
{
    for (const auto &[key, value] : testOverrides())
        if (key == name)
            return value;
    return {};
}

namespace {
struct Creation {
    const MpvClientFunctions *api = nullptr;
    mpv_handle *handle = nullptr;
    QStringList failures;
    int error = 0;
    QString libraryError;
};
} // namespace

MpvPlayer::MpvPlayer(MpvPlayerConfiguration configuration, QObject *parent)
    : QObject(parent), d(std::make_shared<Private>())
{
    d->owner = this;
    auto options = creationOptions(configuration);
    options.append(testOverrides());
    const QByteArray level = configuration.logLevel.toUtf8();
    MpvLibrary *library = configuration.library ? configuration.library : &MpvLibrary::shared();
    auto create = [options, level, library]() -> Creation {
        Creation result;
        // At first need, here on the queue: a load begun elsewhere is waited for, off the GUI thread.
        const MpvClientFunctions *api = library->load();
        if (!api) {
            result.libraryError = library->error();
            return result;
        }
        result.api = api;
        mpv_handle *handle = createHandle(api);
        if (!handle) {
            result.error = MPV_ERROR_NOMEM;
            return result;
        }
        for (const auto &[name, value] : options) {
            if (name == QLatin1String("cache-dir") && makeOwnerOnlyPath(value))
                restrictToOwner(value);
            const int error = api->setOptionString(handle, name.toUtf8().constData(), value.toUtf8().constData());
            if (error < 0)
                result.failures.append(QStringLiteral("option %1 not set: %2").arg(name, errorText(api, error)));
        }
        api->requestLogMessages(handle, level.constData());
        if (int error = api->initialize(handle); error < 0) {
            destroyHandle(api, handle);
            result.error = error;
            return result;
        }
        const auto &names = observedProperties();
        for (int i = 0; i < names.size(); ++i)
            api->observeProperty(handle, quint64(i + 1), names[i].toUtf8().constData(), MPV_FORMAT_NODE);
        result.handle = handle;
        return result;
    };
    d->creation = SharedFuture<void>([](std::shared_ptr<Private> d, QPointer<MpvPlayer> self, auto create) -> QCoro::Task<> {
        auto pending = onQueue(std::move(create));
        const Creation result = co_await pending;
        if (!self || self->m_disposed) {
            // Disposed while it was being made: nothing may use it, so it goes at once.
            if (result.handle) {
                auto destroyed = onQueue([api = result.api, h = result.handle] { destroyHandle(api, h); });
                co_await destroyed;
            }
            if (!self)
                co_return;
            throw MpvError(QStringLiteral("player disposed"), kDisposedCode);
        }
        if (!result.api)
            throw MpvError(result.libraryError, kLibraryUnavailableCode);
        if (!result.handle)
            throw MpvError(QStringLiteral("libmpv could not be created: %1").arg(errorText(result.api, result.error)),
                           result.error);
        d->api = result.api;
        d->handle = result.handle;
        d->created = true;
        d->api->setWakeupCallback(result.handle, onWakeup, d.get());
        for (const QString &failure : result.failures)
            self->reportBinding(QStringLiteral("warn"), failure);
        self->drainEvents();
    }(d, QPointer<MpvPlayer>(this), std::move(create)));
}

MpvPlayer::~MpvPlayer()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (mpv_handle *h = d->handle.exchange(nullptr)) {
        d->api->setWakeupCallback(h, nullptr, nullptr);
        if (d->releaseRenderContext)
            std::exchange(d->releaseRenderContext, {})();
        [[maybe_unused]] auto destroyed = QtConcurrent::run(&engineQueue(), [api = d->api, h] { destroyHandle(api, h); });
    }
}

QCoro::Task<> MpvPlayer::ready()
{
    if (m_disposed)
        throw MpvError(QStringLiteral("player disposed"), kDisposedCode);
    if (!d->created)
        co_await d->creation;
}

mpv_handle *MpvPlayer::handle() const
{
    return d->handle;
}

const MpvClientFunctions *MpvPlayer::functions() const
{
    return d->handle ? d->api : nullptr;
}

void MpvPlayer::reportBinding(const QString &level, const QString &text)
{
    Q_EMIT logMessage(QString::fromLatin1(kMpvBindingLogPrefix), level, text);
}

void MpvPlayer::drainEvents()
{
    // Set back before reading, so a wake-up that races this drain posts another one.
    d->drainPosted = false;
    const auto &names = observedProperties();
    while (!m_disposed) {
        mpv_handle *h = d->handle;
        if (!h)
            return;
        mpv_event *event = d->api->waitEvent(h, 0);
        switch (event->event_id) {
        case MPV_EVENT_NONE:
            return;
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto *change = static_cast<mpv_event_property *>(event->data);
            const qsizetype index = qsizetype(event->reply_userdata) - 1;
            if (index < 0 || index >= names.size())
                break;
            const QVariant value = change->format == MPV_FORMAT_NODE
                ? toVariant(*static_cast<mpv_node *>(change->data)) : QVariant();
            if (names[index] == QLatin1String("duration"))
                m_duration = value.toDouble();
            else if (names[index] == QLatin1String("eof-reached"))
                m_endReached = value.toBool();
            Q_EMIT propertyChanged(names[index], value);
            break;
        }
        case MPV_EVENT_LOG_MESSAGE: {
            const auto *message = static_cast<mpv_event_log_message *>(event->data);
            Q_EMIT logMessage(QString::fromUtf8(message->prefix).trimmed(), QString::fromUtf8(message->level).trimmed(),
                              QString::fromUtf8(message->text).trimmed());
            break;
        }
        case MPV_EVENT_FILE_LOADED:
            Q_EMIT fileLoaded();
            break;
        case MPV_EVENT_PLAYBACK_RESTART:
            Q_EMIT playbackRestarted();
            Q_EMIT seekWaitWoken();
            break;
        case MPV_EVENT_END_FILE: {
            const auto *end = static_cast<mpv_event_end_file *>(event->data);
            Q_EMIT endFile(int(end->reason), end->error);
            break;
        }
        default:
            break;
        }
    }
}

namespace {
template<typename F>
QFuture<Outcome> run(std::shared_ptr<MpvPlayer::Private> d, F call)
{
    return onQueue([d, call]() -> Outcome {
        mpv_handle *h = d->handle;
        if (!h)
            return {kDisposedCode, {}};
        return call(d->api, h);
    });
}
} // namespace

QCoro::Task<> MpvPlayer::setProperty(QString name, QString value)
{
    record(QStringLiteral("set %1=%2").arg(name, value));
    co_await ready();
    const QByteArray key = name.toUtf8(), text = value.toUtf8();
    // Held in a variable: g++ 12 destroys a temporary in a co_await expression twice.
    auto pending = run(d, [key, text](const MpvClientFunctions *api, mpv_handle *h) {
        return Outcome{api->setPropertyString(h, key.constData(), text.constData()), {}};
    });
    const Outcome outcome = co_await pending;
    check(d->api, outcome, QStringLiteral("set %1").arg(name));
}

QCoro::Task<> MpvPlayer::setProperty(QString name, QStringList list)
{
    record(QStringLiteral("set %1=[%2]").arg(name, list.join('|')));
    co_await ready();
    const QByteArray key = name.toUtf8();
    std::vector<QByteArray> items;
    for (const QString &item : list)
        items.push_back(item.toUtf8());
    auto pending = run(d, [key, items](const MpvClientFunctions *api, mpv_handle *h) {
        std::vector<mpv_node> values(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            values[i].format = MPV_FORMAT_STRING;
            values[i].u.string = const_cast<char *>(items[i].constData());
        }
        mpv_node_list nodes{int(values.size()), values.data(), nullptr};
        mpv_node node;
        node.format = MPV_FORMAT_NODE_ARRAY;
        node.u.list = &nodes;
        return Outcome{api->setProperty(h, key.constData(), MPV_FORMAT_NODE, &node), {}};
    });
    const Outcome outcome = co_await pending;
    check(d->api, outcome, QStringLiteral("set %1").arg(name));
}

QCoro::Task<QString> MpvPlayer::property(QString name)
{
    record(QStringLiteral("get %1").arg(name));
    co_await ready();
    const QByteArray key = name.toUtf8();
    auto pending = run(d, [key](const MpvClientFunctions *api, mpv_handle *h) {
        char *value = nullptr;
        const int error = api->getProperty(h, key.constData(), MPV_FORMAT_STRING, &value);
        if (error == MPV_ERROR_PROPERTY_UNAVAILABLE || error == MPV_ERROR_PROPERTY_NOT_FOUND)
            return Outcome{};
        Outcome result{error, value ? QString::fromUtf8(value) : QString()};
        api->free(value);
        return result;
    });
    const Outcome outcome = co_await pending;
    check(d->api, outcome, QStringLiteral("get %1").arg(name));
    co_return outcome.text;
}

QCoro::Task<> MpvPlayer::command(QStringList arguments)
{
    record(arguments.join(' '));
    co_await ready();
    std::vector<QByteArray> items;
    for (const QString &item : arguments)
        items.push_back(item.toUtf8());
    auto pending = run(d, [items](const MpvClientFunctions *api, mpv_handle *h) {
        std::vector<const char *> argv;
        for (const QByteArray &item : items)
            argv.push_back(item.constData());
        argv.push_back(nullptr);
        return Outcome{api->command(h, argv.data()), {}};
    });
    const Outcome outcome = co_await pending;
    check(d->api, outcome, arguments.value(0));
}

QCoro::Task<> MpvPlayer::open(QString uri, MpvHeaderList headers)
{
    QStringList fields;
    for (const auto &[name, value] : headers)
        fields.append(name + QStringLiteral(": ") + value);
    // Lists are built before each co_await: g++ 12 cannot keep an initializer list across one.
    const QStringList stop{QStringLiteral("stop")};
    const QStringList load{QStringLiteral("loadfile"), uri, QStringLiteral("append")};
    co_await command(stop);
    co_await setProperty(QStringLiteral("pause"), QStringLiteral("yes"));
    // Set for every file, so a local file never inherits a stream's headers.
    co_await setProperty(QStringLiteral("http-header-fields"), fields);
    co_await command(load);
    co_await setProperty(QStringLiteral("playlist-pos"), QStringLiteral("0"));
}

QCoro::Task<> MpvPlayer::play()
{
    if (m_endReached) {
        const QStringList rewind{QStringLiteral("seek"), QStringLiteral("0"), QStringLiteral("absolute")};
        co_await command(rewind);
        co_await setProperty(QStringLiteral("playlist-pos"), QStringLiteral("0"));
    }
    co_await setProperty(QStringLiteral("pause"), QStringLiteral("no"));
}

QCoro::Task<> MpvPlayer::pause()
{
    co_await setProperty(QStringLiteral("pause"), QStringLiteral("yes"));
}

QCoro::Task<> MpvPlayer::seek(double seconds)
{
    const QStringList seek{QStringLiteral("seek"), QString::number(seconds, 'f', 4), QStringLiteral("absolute")};
    QPointer<MpvPlayer> self(this);
    const quint64 generation = ++m_seekGeneration;
    co_await command(seek);
    // The command only queues the seek, and a restart may still be the load's own: done once the
    // engine stands at the target, or after a few seconds at most.
    QElapsedTimer waited;
    waited.start();
    constexpr qint64 kLimitMs = 3000;
    // A newer seek, or one waiting behind this, ends the wait.
    while (self && m_seekGeneration == generation && !m_disposed && waited.elapsed() < kLimitMs) {
        const QString position = co_await property(QStringLiteral("time-pos"));
        bool ok = false;
        const double at = position.toDouble(&ok);
        if (!self || m_seekGeneration != generation || (ok && std::abs(at - seconds) < 1.0))
            break;
        co_await waitForSignal(this, &MpvPlayer::seekWaitWoken, std::chrono::milliseconds(kLimitMs - waited.elapsed()));
    }
}

void MpvPlayer::abandonSeekWait()
{
    ++m_seekGeneration;
    Q_EMIT seekWaitWoken();
}

QCoro::Task<> MpvPlayer::setRate(double rate)
{
    if (!(rate > 0))
        throw std::invalid_argument("rate must be greater than 0");
    co_await setProperty(QStringLiteral("speed"), QString::number(rate, 'g', 10));
}

QCoro::Task<> MpvPlayer::setVolume(double percent)
{
    co_await setProperty(QStringLiteral("volume"), QString::number(std::clamp(percent, 0.0, 100.0), 'g', 10));
}

QCoro::Task<bool> MpvPlayer::hasDecoder(QString codec)
{
    co_await ready();
    const QByteArray wanted = codec.toUtf8();
    auto pending = run(d, [wanted](const MpvClientFunctions *api, mpv_handle *h) {
        mpv_node node;
        const int error = api->getProperty(h, "decoder-list", MPV_FORMAT_NODE, &node);
        if (error < 0)
            return Outcome{error, {}};
        bool found = false;
        if (node.format == MPV_FORMAT_NODE_ARRAY) {
            for (int i = 0; i < node.u.list->num && !found; ++i) {
                const QVariantMap entry = toVariant(node.u.list->values[i]).toMap();
                found = entry.value(QStringLiteral("codec")).toString().toUtf8() == wanted;
            }
        }
        api->freeNodeContents(&node);
        return Outcome{0, found ? QStringLiteral("yes") : QString()};
    });
    const Outcome outcome = co_await pending;
    check(d->api, outcome, QStringLiteral("get decoder-list"));
    co_return !outcome.text.isEmpty();
}

void MpvPlayer::setRenderContextReleaser(std::function<void()> release)
{
    d->releaseRenderContext = std::move(release);
}

QCoro::Task<> MpvPlayer::dispose()
{
    record(QStringLiteral("dispose"));
    if (m_disposed)
        throw MpvError(QStringLiteral("player disposed"), kDisposedCode);
    m_disposed = true;
    // A seek reading the position now finds its generation passed once the answer comes, and one
    // waiting for its landing wakes: no restart will reach a disposed player.
    abandonSeekWait();
    mpv_handle *h = d->handle.exchange(nullptr);
    if (!h)
        co_return;   // creation still running: it destroys the handle itself
    // After this returns no wake-up runs or will run, so nothing posts to a dying player.
    d->api->setWakeupCallback(h, nullptr, nullptr);
    if (d->releaseRenderContext)
        std::exchange(d->releaseRenderContext, {})();
    auto destroyed = onQueue([api = d->api, h] { destroyHandle(api, h); });
    co_await destroyed;
}
