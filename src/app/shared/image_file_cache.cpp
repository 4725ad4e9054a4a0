#include "shared/image_file_cache.h"

#include "build_config.h"
#include "core/app_teardown.h"
#include "core/owner_only_file.h"
#include "core/signal_wait.h"
#include "data/api_client.h"
#include "platform/known_folders.h"
#include "shared/decoded_image_cache.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryFile>
#include <QUrl>
#include <QtConcurrent>

#include <filesystem>
#include <list>

namespace {

constexpr qint64 kFreshForMs = 7LL * 24 * 60 * 60 * 1000;
constexpr int kRememberedFiles = 320;
const QByteArray kAccept = QByteArrayLiteral("image/avif,image/webp,image/*,*/*");

struct CacheState {
    // URL to file, least recently remembered first.
    std::list<std::pair<QString, QString>> memory;
    QHash<QString, std::list<std::pair<QString, QString>>::iterator> memoryIndex;
    QHash<QString, SharedFuture<ImageFileCache::File>> pending;
    std::optional<SharedFuture<bool>> preparation;
    QPointer<QNetworkAccessManager> client;
    std::function<QDateTime()> clock;
    ImageFileCache::Timings timings;
};

CacheState &cache()
{
    static CacheState *instance = new CacheState;   // kept for the life of the process
    return *instance;
}

QNetworkAccessManager *client()
{
    CacheState &s = cache();
    if (!s.client) {
        s.client = new QNetworkAccessManager(QCoreApplication::instance());
        deleteBeforeApplicationEnds(s.client);
    }
    return s.client;
}

QString cacheKey(const QString &url)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : url.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 0x100000001b3ULL;
    }
    const qint64 value = qint64(hash);
    // The magnitude of a negative value, also of the smallest one, in unsigned arithmetic.
    const QString digits = value < 0 ? QStringLiteral("-") + QString::number(~hash + 1, 16)
                                     : QString::number(hash, 16);
    return digits.rightJustified(16, QLatin1Char('0'));
}

QString extension(const QString &url)
{
    const QUrl parsed(url);
    const QString path = parsed.isValid() ? parsed.path().toLower() : QString();
    for (const char *candidate : {".avif", ".webp", ".jpg", ".jpeg", ".png"}) {
        if (path.endsWith(QLatin1String(candidate)))
            return QLatin1String(candidate);
    }
    return QStringLiteral(".img");
}

bool isUsableFile(const QFileInfo &info)
{
    return info.exists() && info.isFile() && info.size() > 0;
}

void remember(const QString &url, const QString &file)
{
    CacheState &s = cache();
    if (auto it = s.memoryIndex.find(url); it != s.memoryIndex.end()) {
        s.memory.erase(it.value());
        s.memoryIndex.erase(it);
    }
    s.memory.emplace_back(url, file);
    s.memoryIndex.insert(url, std::prev(s.memory.end()));
    while (int(s.memory.size()) > kRememberedFiles) {
        s.memoryIndex.remove(s.memory.front().first);
        s.memory.pop_front();
    }
}

// Worker thread. Creates the folder and deletes its own files older than the freshness limit; the
// first failure while sweeping ends the sweep, not the preparation.
bool prepareFolder(const QString &folder, const QDateTime &now)
{
    // What the user browsed is theirs alone: the folder 0700, each file 0600.
    if (!makeOwnerOnlyPath(folder) || !restrictToOwner(folder))
        return false;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo info = entries.fileInfo();
        const QDateTime modified = info.lastModified();
        if (modified.isValid() && modified.msecsTo(now) > kFreshForMs && !QFile::remove(info.filePath()))
            break;
    }
    return true;
}

QCoro::Task<bool> prepareCache()
{
    co_return co_await QtConcurrent::run(prepareFolder, ImageFileCache::cacheDirectory(), ImageFileCache::now());
}

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

bool isShortOfDeclaredLength(const QNetworkReply &reply, qint64 written)
{
    const QVariant declared = reply.header(QNetworkRequest::ContentLengthHeader);
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    // A decompressed body is longer than the length declared for its encoded form.
    if (!declared.isValid() || (!encoding.isEmpty() && encoding != "identity"))
        return false;
    return written != declared.toLongLong();
}

QCoro::Task<ImageFileCache::File> download(QString url)
{
    CacheState &s = cache();
    if (!s.preparation)
        s.preparation = SharedFuture<bool>(prepareCache());
    if (!co_await *s.preparation)
        co_return std::nullopt;

    const QString path = ImageFileCache::filePath(url);
    if (const QFileInfo existing(path); isUsableFile(existing)) {
        if (isImageCacheEntryFresh(existing.lastModified())) {
            remember(url, path);
            co_return path;
        }
        DecodedImageCache::evictFile(path);
        QFile::remove(path);
    }

    const QUrl target(url);
    // The network manager would read local files and other schemes too.
    if (!isWebUrl(target))
        co_return std::nullopt;

    QNetworkRequest request(target);
    request.setRawHeader("accept", kAccept);
    request.setTransferTimeout(int(s.timings.idle.count()));
    QNetworkReply *reply = client()->get(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(reply, [](QNetworkReply *r) { r->deleteLater(); });

    // A file of this download's own beside the target: processes fetching the same image at once
    // would otherwise write into one file, and one of them would rename the others' half-written
    // bytes into place.
    auto file = std::make_shared<QTemporaryFile>(path + QStringLiteral(".XXXXXX.tmp"));
    const auto openFile = [file] { return file->open() && restrictToOwner(*file); };
    auto writeFailed = std::make_shared<bool>(false);
    auto accepted = std::make_shared<std::optional<bool>>();
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, reply, &QNetworkReply::abort);
    // No response head within this time counts as a failed connection.
    connectTimer.start(s.timings.connect);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &connectTimer, &QTimer::stop);

    // Streams a successful body to the temporary file and discards any other.
    const auto drain = [reply, file, openFile, writeFailed, accepted] {
        if (!accepted->has_value()) {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            *accepted = status >= 200 && status <= 299;
            if (**accepted && !openFile()) {
                *writeFailed = true;
                reply->abort();
                return;
            }
        }
        const QByteArray chunk = reply->readAll();
        if (**accepted && !*writeFailed && file->write(chunk) != chunk.size()) {
            *writeFailed = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);

    if (!reply->isFinished())
        co_await waitForSignal(reply, &QNetworkReply::finished);
    connectTimer.stop();
    if (reply->bytesAvailable() > 0)
        drain();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool success = reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299;
    if (success && !accepted->has_value() && !openFile())
        *writeFailed = true;   // an empty body: the empty file is created and then found wanting
    // Asked while the file is open: the toolkit may keep a temporary file nameless until then.
    const QString temporary = file->isOpen() ? file->fileName() : QString();
    if (file->isOpen() && !file->flush())
        *writeFailed = true;
    // The network layer sometimes reports a body cut short by a closed connection as complete;
    // a truncated picture must not be kept for a week.
    if (success && isShortOfDeclaredLength(*reply, file->size()))
        *writeFailed = true;
    file->close();

    if (success && !*writeFailed && !temporary.isEmpty() && isUsableFile(QFileInfo(temporary))) {
        std::error_code error;
        // Replaces the old file in one step, so a reader sees either the old or the new file.
        std::filesystem::rename(std::filesystem::path(temporary.toStdU16String()),
                                std::filesystem::path(path.toStdU16String()), error);
        if (!error) {
            // The name is the cache file's now; removing it later would take that away.
            file->setAutoRemove(false);
            DecodedImageCache::evictFile(path);
            remember(url, path);
            co_return path;
        }
    }
    // At once rather than with the reply's connections, which hold the file until they go.
    if (!temporary.isEmpty())
        file->remove();
    co_return std::nullopt;
}

QCoro::Task<ImageFileCache::File> guardedDownload(QString url)
{
    try {
        co_return co_await download(std::move(url));
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace

QString normalizeAppImageUrl(const QString &url)
{
    const QString trimmed = url.trimmed();
    QUrl parsed(trimmed);
    if (!parsed.isValid())
        return trimmed;
    if (parsed.host().toLower() != BuildConfig::legacyApiHost().toLower()
        || !parsed.path().startsWith(QStringLiteral("/storage/")))
        return trimmed;
    const QUrl base(api().baseUrl());
    const QString scheme = base.scheme().toLower();
    if (!base.isValid() || base.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return trimmed;
    parsed.setScheme(base.scheme());
    parsed.setHost(base.host());
    parsed.setPort(base.port());
    return parsed.toString();
}

bool isImageCacheEntryFresh(const QDateTime &modified)
{
    return modified.isValid() && modified.msecsTo(ImageFileCache::now()) <= kFreshForMs;
}

ImageFileCache::File ImageFileCache::getSync(const QString &rawUrl)
{
    const QString url = rawUrl.trimmed();
    if (url.isEmpty())
        return std::nullopt;
    CacheState &s = cache();
    const auto it = s.memoryIndex.find(url);
    if (it == s.memoryIndex.end())
        return std::nullopt;
    const QString file = it.value()->second;
    s.memory.erase(it.value());
    s.memoryIndex.erase(it);
    const QFileInfo info(file);
    if (!isUsableFile(info) || !isImageCacheEntryFresh(info.lastModified()))
        return std::nullopt;
    remember(url, file);
    return file;
}

SharedFuture<ImageFileCache::File> ImageFileCache::load(const QString &rawUrl)
{
    const QString url = rawUrl.trimmed();
    if (url.isEmpty())
        return SharedFuture<File>::ready(std::nullopt);
    if (File file = getSync(url))
        return SharedFuture<File>::ready(file);
    CacheState &s = cache();
    if (auto it = s.pending.find(url); it != s.pending.end())
        return it.value();
    SharedFuture<File> future(guardedDownload(url));
    s.pending.insert(url, future);
    future.onDone([url, future] {
        CacheState &s = cache();
        if (auto it = s.pending.find(url); it != s.pending.end() && it.value() == future)
            s.pending.erase(it);
    });
    return future;
}

QString ImageFileCache::cacheDirectory()
{
    return QDir(KnownFolders::temporary()).filePath(QStringLiteral("corvane_ca_image_cache"));
}

QString ImageFileCache::filePath(const QString &url)
{
    return QDir(cacheDirectory()).filePath(cacheKey(url) + extension(url));
}

void ImageFileCache::setTimings(const Timings &timings)
{
    cache().timings = timings;
}

void ImageFileCache::setClock(std::function<QDateTime()> now)
{
    cache().clock = std::move(now);
}

QDateTime ImageFileCache::now()
{
    const auto &clock = cache().clock;
    return clock ? clock() : QDateTime::currentDateTimeUtc();
}
