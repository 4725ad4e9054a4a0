/*
 * Keeps decoded images in a least-recently-used list with a hash index into it, all in one
 * process-wide state. A request is answered from the list first, then by joining a decode already
 * registered as pending, and otherwise by a new worker decode. When that decode finishes, its
 * coroutine takes it off the pending table and stores the picture, and trimming drops the oldest
 * entries until both limits hold. Eviction clears both the stored entries and the pending
 * registrations.
 */
#include "shared/decoded_image_cache.h"

#include <QCoroFuture>
#include <QHash>
#include <QImageReader>
#include <QtConcurrent>

#include <list>

namespace {

// The size is the requested box, not the decoded one, so two boxes for one file make two entries
// even if both give the same pixels.
struct Key {
    QString path;
    QSize size;
    friend bool operator==(const Key &a, const Key &b) { return a.path == b.path && a.size == b.size; }
};

size_t qHash(const Key &key, size_t seed = 0)
{
    return qHashMulti(seed, key.path, key.size.width(), key.size.height());
}

struct Entry {
    Key key;
    QImage image;
    qint64 bytes = 0;
};

// Each list entry has one index item pointing at it, and the byte total is the sum over the
// entries. A list is used because its iterators stay valid while other entries come and go.
struct State {
    int maximumImages = DecodedImageCache::kDefaultMaximumImages;
    qint64 maximumBytes = DecodedImageCache::kDefaultMaximumBytes;
    std::list<Entry> entries;   // least recently used first
    QHash<Key, std::list<Entry>::iterator> index;
    qint64 bytes = 0;
    struct Pending {
        // Tells a decode apart from a later one for the same key, started after an eviction.
        quint64 ticket = 0;
        SharedFuture<QImage> future;
    };
    QHash<Key, Pending> pending;
    quint64 decodings = 0;
};

State &state()
{
    static State *instance = new State;   // kept for the life of the process
    return *instance;
}

void removeEntry(State &s, std::list<Entry>::iterator it)
{
    s.bytes -= it->bytes;
    s.index.remove(it->key);
    // Erased last, because the key used for the index lives in this node.
    s.entries.erase(it);
}

void trim(State &s)
{
    while (!s.entries.empty() && (int(s.entries.size()) > s.maximumImages || s.bytes > s.maximumBytes))
        removeEntry(s, s.entries.begin());
}

void insert(const Key &key, const QImage &image)
{
    State &s = state();
    if (auto it = s.index.find(key); it != s.index.end())
        removeEntry(s, it.value());
    // A 1000x500 image at 4 bytes a pixel takes 2,000,000 bytes, so the default byte limit holds
    // 52 of them, far below the count limit.
    const qint64 bytes = image.sizeInBytes();
    if (s.maximumImages <= 0 || bytes > s.maximumBytes)
        return;
    s.entries.push_back(Entry{key, image, bytes});
    s.index.insert(key, std::prev(s.entries.end()));
    s.bytes += bytes;
    trim(s);
}

// The size to ask the reader for: the requested box, kept to the image's aspect ratio, covering
// the box when both sides are given, and never larger than the image itself.
QSize targetSize(QSize natural, QSize requested)
{
    if (!natural.isValid() || natural.isEmpty())
        return {};
    const int w = requested.width();
    const int h = requested.height();
    // For a 1000x500 image, a 200x200 box gives 400x200 and a width of 200 alone gives 200x100. A
    // very flat image keeps at least one pixel: 4000x1 at width 100 rounds to 0 and becomes 1.
    QSize target = natural;
    if (w > 0 && h > 0)
        target = natural.scaled(w, h, Qt::KeepAspectRatioByExpanding);
    else if (w > 0)
        target = QSize(w, qMax(1, int(std::lround(double(natural.height()) * w / natural.width()))));
    else if (h > 0)
        target = QSize(qMax(1, int(std::lround(double(natural.width()) * h / natural.height()))), h);
    if (target.width() > natural.width() || target.height() > natural.height())
        return natural;
    return target;
}

// Worker thread.
QImage decodeFile(const QString &path, QSize requested)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize target = targetSize(reader.size(), requested);
    if (target.isValid() && target != reader.size())
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Formats the raster painter draws without converting on every paint.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

// The key is taken by value because the coroutine outlives the call that started it.
QCoro::Task<QImage> runDecode(Key key, quint64 ticket)
{
    QImage image = co_await QtConcurrent::run(decodeFile, key.path, key.size);
    State &s = state();
    // Only the decode still registered for its key fills the cache: when the file was evicted
    // while it ran, the picture may be of the replaced file.
    if (auto it = s.pending.find(key); it != s.pending.end() && it->ticket == ticket) {
        // A failed decode is unregistered too, so the next request tries again.
        s.pending.erase(it);
        if (!image.isNull())
            insert(key, image);
    }
    // Waiting callers get the picture even when it was evicted meanwhile and not stored.
    co_return image;
}

} // namespace

void DecodedImageCache::setLimits(int maximumImages, qint64 maximumBytes)
{
    State &s = state();
    // Negative limits become 0, and a count of 0 stores nothing.
    s.maximumImages = qMax(0, maximumImages);
    s.maximumBytes = qMax<qint64>(0, maximumBytes);
    trim(s);
}

int DecodedImageCache::maximumImages() { return state().maximumImages; }
qint64 DecodedImageCache::maximumBytes() { return state().maximumBytes; }
int DecodedImageCache::imageCount() { return int(state().entries.size()); }
qint64 DecodedImageCache::byteCount() { return state().bytes; }
quint64 DecodedImageCache::decodingsStarted() { return state().decodings; }

QImage DecodedImageCache::find(const QString &path, DecodeSize size)
{
    State &s = state();
    const auto it = s.index.find(Key{path, size});
    if (it == s.index.end())
        return {};
    // Moves the node to the recently used end without invalidating the iterator held in the index.
    s.entries.splice(s.entries.end(), s.entries, it.value());
    return it.value()->image;
}

SharedFuture<QImage> DecodedImageCache::decode(const QString &path, DecodeSize size)
{
    if (QImage cached = find(path, size); !cached.isNull())
        return SharedFuture<QImage>::ready(cached);
    State &s = state();
    const Key key{path, size};
    if (auto it = s.pending.find(key); it != s.pending.end() && it->future.isValid())
        return it->future;
    const quint64 ticket = ++s.decodings;
    // Registered before the coroutine starts, so that it finds its ticket whenever it finishes.
    // The future is filled in afterwards, if the registration still stands.
    s.pending.insert(key, State::Pending{ticket, {}});
    SharedFuture<QImage> future(runDecode(key, ticket));
    if (auto it = s.pending.find(key); it != s.pending.end() && it->ticket == ticket)
        it->future = future;
    return future;
}

QImage DecodedImageCache::decodeNow(const QString &path, DecodeSize size)
{
    if (QImage cached = find(path, size); !cached.isNull())
        return cached;
    // Does not join a pending decode of the same key; when that one finishes, its picture replaces
    // this entry.
    QImage image = decodeFile(path, size);
    if (!image.isNull())
        insert(Key{path, size}, image);
    return image;
}

void DecodedImageCache::evictFile(const QString &path)
{
    State &s = state();
    for (auto it = s.entries.begin(); it != s.entries.end();) {
        // Taken first, since removal invalidates the current iterator.
        auto next = std::next(it);
        if (it->key.path == path)
            removeEntry(s, it);
        it = next;
    }
    // The worker keeps running, but without its registration the result is not stored.
    for (auto it = s.pending.begin(); it != s.pending.end();)
        it = it.key().path == path ? s.pending.erase(it) : std::next(it);
}

void DecodedImageCache::clear()
{
    State &s = state();
    s.entries.clear();
    s.index.clear();
    s.bytes = 0;
    s.pending.clear();
}
