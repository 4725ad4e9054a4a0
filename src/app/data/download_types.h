#pragma once
// What the download transfers are tuned by and fail with, apart from the queue, so the transfer
// and reply units need not include the manager.
#include <QString>

#include <chrono>
#include <stdexcept>

// Durations and sizes of the queue and its transfers; tests shorten them instead of sleeping.
struct DownloadTuning {
    std::chrono::milliseconds retryDelayUnit{1000};   // one "second" of retryDelaySeconds
    std::chrono::milliseconds notifyInterval{250};
    std::chrono::milliseconds speedSampleInterval{1000};
    std::chrono::milliseconds connectTimeout{60000};
    std::chrono::milliseconds idleTimeout{30000};
    std::chrono::milliseconds subtitleTimeout{20000};
    std::chrono::milliseconds lockRetryInterval{2000};   // how often a reading process asks for the queue
    qint64 segmentedThreshold = 41943040;   // 40 MiB: smaller files go as one stream
    qint64 segmentSize = 20971520;          // 20 MiB: at least this much per segment
    qint64 readBufferSize = 1 << 20;        // bytes a reply may hold before it stops reading
    // A transfer reads when this much is buffered, or this long after it began to wait with some
    // bytes in: under a rate cap the bytes come in small packets, each a wakeup, a copy and a write.
    qint64 readBatchBytes = 256 << 10;
    std::chrono::milliseconds readBatchDelay{40};
    qint64 subtitleMaxBytes = 8 << 20;
};

// A failure the transfer raises itself, or a network failure sorted by kind for its message.
class DownloadFailure : public std::runtime_error {
public:
    enum class Kind { connection, timeout, other };
    DownloadFailure(Kind kind, const QString &text)
        : std::runtime_error(text.toStdString()), m_kind(kind), m_text(text)
    {
    }
    explicit DownloadFailure(const QString &text) : DownloadFailure(Kind::other, text) {}
    Kind kind() const { return m_kind; }
    QString text() const { return m_text; }

private:
    Kind m_kind;
    QString m_text;
};
