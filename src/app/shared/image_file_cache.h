#pragma once
// The process-wide disk cache of network images, kept in the temporary folder. Internal to the
// library: views show images through AppNetworkImage; routes that warm images call load.
#include "core/async.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// Image URLs under /storage/ on the service's former API host move onto the host the service client
// talks to; anything else comes back trimmed.
QString normalizeAppImageUrl(const QString &url);

// True when `modified` lies at most seven days before the cache's clock; future times are fresh.
bool isImageCacheEntryFresh(const QDateTime &modified);

class ImageFileCache {
public:
    // The path of a complete, non-empty cache file, or none.
    using File = std::optional<QString>;

    // The remembered fresh file of the URL, answered at once (a metadata check only), or none.
    static File getSync(const QString &url);
    // The URL's file, downloaded when there is no fresh one; one download per URL however many
    // ask. Only http and https URLs are fetched. The future never fails; any failure gives none.
    static SharedFuture<File> load(const QString &url);

    // "corvane_ca_image_cache" in the user's own temporary folder.
    static QString cacheDirectory();
    // Where the URL's file lives (it may not exist).
    static QString filePath(const QString &url);

    struct Timings {
        std::chrono::milliseconds connect{12'000};   // until the response head has come
        std::chrono::milliseconds idle{20'000};      // without a byte moving
    };
    static void setTimings(const Timings &timings);

    // The clock freshness is judged by. Tests move it; an empty function restores the system clock.
    static void setClock(std::function<QDateTime()> now);
    static QDateTime now();

    ImageFileCache() = delete;
};
