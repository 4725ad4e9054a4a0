#pragma once
// Decoded images of cache files, keyed by file and decode size, with count and byte limits.
// Decoding runs on a worker thread; the cache itself is touched only on the GUI thread.
#include "core/async.h"

#include <QImage>
#include <QSize>
#include <QString>

class DecodedImageCache {
public:
    // A decode size: each dimension in physical pixels, 0 where it follows from the image's
    // aspect ratio. Both 0 decodes at the natural size.
    using DecodeSize = QSize;

    static constexpr int kDefaultMaximumImages = 1000;
    static constexpr qint64 kDefaultMaximumBytes = 100 * 1024 * 1024;

    // Least recently used images are dropped until both limits hold; an image larger than the byte
    // limit on its own is not kept.
    static void setLimits(int maximumImages, qint64 maximumBytes);
    static int maximumImages();
    static qint64 maximumBytes();
    static int imageCount();
    static qint64 byteCount();

    // The cached decoding, marked as recently used, or a null image.
    static QImage find(const QString &path, DecodeSize size);
    // The decoding of the file at that size: from the cache, else from the one decode running for
    // that key, else a new one on a worker. A file that cannot be decoded gives a null image.
    static SharedFuture<QImage> decode(const QString &path, DecodeSize size);
    // The same decoding on the calling thread, kept like the others: for a picture needed within
    // this frame that nobody asked for ahead.
    static QImage decodeNow(const QString &path, DecodeSize size);
    // Forgets every decoding of the file, also one still running, because the file was replaced.
    static void evictFile(const QString &path);
    static void clear();

    // How many decodings this process has started.
    static quint64 decodingsStarted();

    DecodedImageCache() = delete;
};
