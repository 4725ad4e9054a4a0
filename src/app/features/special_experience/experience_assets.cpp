/*
 * Keeps decoded pictures in a table keyed by path and size, counted by holder. Holding starts a
 * decoding only for a key with no holder and no cached picture; the finished image is stored in
 * the entry, which goes with its last holder.
 */
#include "features/special_experience/experience_assets.h"

#include "core/async.h"
#include "shared/decoded_image_cache.h"

#include <QHash>
#include <QObject>

namespace {

struct Key {
    QString path;
    QSize size;
    bool operator==(const Key &) const = default;
};

size_t qHash(const Key &key, size_t seed = 0)
{
    return qHashMulti(seed, key.path, key.size.width(), key.size.height());
}

struct Held {
    QImage image;
    int holders = 0;
};

// GUI thread only.
QHash<Key, Held> &held()
{
    static auto *pictures = new QHash<Key, Held>;
    return *pictures;
}

QCoro::Task<> keep(Key key, SharedFuture<QImage> decoding)
{
    const QImage image = co_await decoding;
    // Looked up afresh after the wait, since the entry may have been erased or the table rehashed
    // meanwhile. An image that picture() stored first is kept.
    if (auto it = held().find(key); it != held().end() && it->image.isNull())
        it->image = image;
}

} // namespace

void ExperienceAssets::hold(QObject *holder, const QStringList &paths, QSize size)
{
    QList<Key> keys;
    for (const QString &path : paths) {
        const Key key{path, size};
        keys << key;
        Held &entry = held()[key];
        if (entry.holders++ > 0 || !entry.image.isNull())
            continue;
        if (QImage cached = DecodedImageCache::find(path, size); !cached.isNull())
            entry.image = cached;
        else
            spawn(keep(key, DecodedImageCache::decode(path, size)));
    }
    // A path listed twice is counted twice and released twice, so the count still balances.
    QObject::connect(holder, &QObject::destroyed, [keys] {
        for (const Key &key : keys) {
            if (auto it = held().find(key); it != held().end() && --it->holders <= 0)
                held().erase(it);
        }
    });
}

QImage ExperienceAssets::picture(const QString &path, QSize size)
{
    const auto it = held().find(Key{path, size});
    if (it != held().end() && !it->image.isNull())
        return it->image;
    const QImage image = DecodedImageCache::decodeNow(path, size);
    if (it != held().end())
        it->image = image;
    return image;
}
