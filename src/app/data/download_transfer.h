#pragma once
// The transfer of one download attempt (private to the download manager): file naming, the
// one-stream transfer with resume and the segmented ranged transfer with its part files.
#include "data/download_types.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;
class QNetworkRequest;
class QUrl;

namespace downloadnaming {
// The last path segment of a URL, percent-decoded; "download.bin" when there is none.
QString fileNameFromUrl(const QString &text);
// Characters that cannot stand in a file name become "-", blanks collapse, control characters
// go; a blank result gives the fallback, cleaned the same way (or "download.bin").
QString safeFileName(const QString &title, const QString &fallback);
QString downloadFileName(const QString &url, const QString &title);
// A new, unused path in `folder`: "<milliseconds>-<name>"; never outside the folder.
QString downloadFilePath(const QString &folder, const QString &url, const QString &title);
// Whether `path` names something inside `folder` (not the folder itself).
bool isInsideFolder(const QString &path, const QString &folder);
QString partFilePath(const QString &target, int index);
// Beside a partial file or a target's part files: the validator and size they were written under.
QString resumeInfoPath(const QString &path);
} // namespace downloadnaming

struct ContentRange {
    qint64 start = 0;
    qint64 end = 0;
    qint64 total = 0;
};
std::optional<ContentRange> contentRangeFromHeader(const std::optional<QString> &text);

struct ByteRange {
    qint64 start = 0;
    qint64 end = 0;   // inclusive
    qint64 length() const { return end - start + 1; }
};
QList<ByteRange> downloadRanges(qint64 size, int count);
// How many segments a file of `total` bytes gets: 2 to 4, one per segmentSize, at most 4.
int segmentCount(qint64 total, qint64 segmentSize);

// The text an item's error shows for a failure.
QString downloadErrorMessage(std::exception_ptr failure);

// The product's downloader, sent with every transfer and subtitle request.
extern const char kDownloaderUserAgent[];
// A GET request with the transfer headers: any type, our user agent, no content coding.
QNetworkRequest transferRequest(const QUrl &url);

enum class AttemptOutcome { completed, paused, canceled };

// The file side of an item: what an attempt starts from and reports as it goes.
struct TransferState {
    QString url;
    QString title;
    QString filePath;
    qint64 receivedBytes = 0;
    qint64 totalBytes = 0;
    qint64 speedBytesPerSecond = 0;
};

// One attempt of one item: the probe and segments, or one stream. It never touches the item: the
// caller (the manager) copies what it reports and owns the queue side: states before and after,
// marks, persistence, retries.
class DownloadAttempt {
public:
    enum class Stop { none, canceled, paused };
    struct Hooks {
        std::function<Stop()> mark;              // read at every received chunk
        // Every change of the state; `announce` at most once per notifyInterval while bytes flow.
        std::function<void(const TransferState &, bool announce)> progress;
        std::function<QCoro::Task<>()> save;     // persists the list; awaited when a path is first set
    };

    DownloadAttempt(TransferState start, QNetworkAccessManager *client, DownloadTuning tuning, QString folder,
                    Hooks hooks);
    ~DownloadAttempt();

    // Throws DownloadFailure (or a platform failure) when the attempt fails; the path and bytes
    // reported last stand then, for the next attempt.
    QCoro::Task<AttemptOutcome> run();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
