/*
 * Names the file for a download, fetches its bytes over HTTP and leaves the finished file in the
 * downloads folder. DownloadAttempt::run measures what is already on disk: with no bytes at the
 * held path it tries segmented(), which probes the server and fetches up to four ranges side by
 * side into part files, and otherwise, or when ranges do not qualify, singleStream() fetches or
 * continues one file. Both work on one shared Private::state, report changes through the progress
 * hook and read the mark hook to learn of a pause or cancel. A small ".resume" note beside the
 * file holds the validators and size its bytes were written under; later attempts compare it with
 * the server's answer before adding to those bytes.
 */
#include "data/download_transfer.h"

#include "build_config.h"
#include "core/owner_only_file.h"
#include "data/download_files.h"
#include "data/download_reply.h"
#include "data/reply_wait.h"

#include "core/async.h"
#include "core/json.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QtConcurrent>

#include <vector>

const char kDownloaderUserAgent[] = "Corvane-Downloader/" CORVANE_APP_VERSION_TEXT;

namespace {

// Names the platform forbids in file names; the rest of the cleaning is ours.
bool isForbiddenNameCharacter(QChar c)
{
    switch (c.unicode()) {
    case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        return true;
    default:
        return false;
    }
}

// A run of blanks is held as a flag and written as one space when the next kept character arrives,
// so blanks at either end vanish. For example, "  a \t b/c " gives "a b-c". The result can be
// empty, and callers must then pick another name.
QString cleanedName(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool inSpace = false;
    for (QChar c : text) {
        if (c.isSpace()) {
            inSpace = true;
            continue;
        }
        if (c.category() == QChar::Other_Control)
            continue;
        if (inSpace && !out.isEmpty())
            out.append(QLatin1Char(' '));
        inSpace = false;
        out.append(isForbiddenNameCharacter(c) ? QLatin1Char('-') : c);
    }
    // A name of dots alone would name the folder or its parent.
    if (!out.isEmpty() && out.count(QLatin1Char('.')) == out.size())
        return {};
    return out;
}

// Counts UTF-16 units, so the result may be one unit shorter than count when the cut falls inside
// a surrogate pair. count must be at least 1, because back() needs a character to look at.
QString leftChars(const QString &text, int count)
{
    if (text.size() <= count)
        return text;
    QString cut = text.left(count);
    // Never leave half of a surrogate pair behind.
    if (cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}

// The last prefix downloadFilePath gave out. The next search starts above it, so prefixes keep
// rising within one run of the program even if the system clock steps back. It has no lock, so
// calls belong on one thread.
qint64 g_lastPrefixMillis = 0;

} // namespace

namespace downloadnaming {

// The path "/v/a%2Fb.mp4" gives "a/b.mp4": the last real slash is the cut, and decoding comes
// after it. The result is raw and may hold characters a file name cannot, so downloadFileName
// passes it through the cleaning before use. A path that ends in a slash has an empty last segment
// and gives the default name.
QString fileNameFromUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    // The segment is cut from the encoded path first: an encoded "/" belongs to the name (and is
    // cleaned out of it later), it never makes a segment of its own.
    const QString path = url.isValid() ? url.path(QUrl::FullyEncoded) : QString();
    QString name;
    if (!path.isEmpty()) {
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        name = QUrl::fromPercentEncoding((slash >= 0 ? path.mid(slash + 1) : path).toUtf8());
    }
    if (name.trimmed().isEmpty())
        return QStringLiteral("download.bin");
    return name;
}

// Cleaning comes before the cut, so the limit of 90 counts characters that are really kept.
QString safeFileName(const QString &title, const QString &fallback)
{
    QString name = cleanedName(title);
    if (name.isEmpty()) {
        name = cleanedName(fallback);
        if (name.isEmpty())
            name = QStringLiteral("download.bin");
        return leftChars(name, 90);
    }
    return leftChars(name, 90);
}

// The title gives the name and the URL gives the extension: "Film" with "x.mp4" becomes
// "Film.mp4", while "Film.MP4" stays as it is. The extension is added after safeFileName has cut
// the title, so a long title cannot push it out.
QString downloadFileName(const QString &url, const QString &title)
{
    const QString urlName = fileNameFromUrl(url);
    const QString safeTitle = safeFileName(title, urlName);
    const int dot = urlName.lastIndexOf(QLatin1Char('.'));
    // A dot in first place starts a hidden file's name, not an extension, so ".config" yields
    // none.
    QString extension = dot >= 1 ? urlName.mid(dot) : QString();
    if (!extension.isEmpty()) {
        extension = cleanedName(extension);
        if (!extension.startsWith(QLatin1Char('.')))
            extension.clear();
    }
    if (extension.isEmpty() || safeTitle.endsWith(extension, Qt::CaseInsensitive))
        return safeTitle;
    return safeTitle + extension;
}

// Compares cleaned absolute paths as text, so nothing has to exist on disk. A relative path is
// taken from the folder, and ".." is folded away first: "/d/../x" becomes "/x" and is refused for
// "/d". The slash added to the base keeps "/data2/f" from passing as a child of "/data".
bool isInsideFolder(const QString &path, const QString &folder)
{
    if (path.trimmed().isEmpty() || folder.trimmed().isEmpty())
        return false;
    const QString base = QDir::cleanPath(QDir(folder).absolutePath());
    const QString full = QDir::cleanPath(QDir(base).absoluteFilePath(path));
    return full.startsWith(base + QLatin1Char('/')) && full.size() > base.size() + 1;
}

// Picks a name but creates nothing, so the path is free at the time of the call and not reserved
// on disk.
QString downloadFilePath(const QString &folder, const QString &url, const QString &title)
{
    const QString name = downloadFileName(url, title);
    // Two files named in the same millisecond still get distinct paths.
    qint64 prefix = std::max(QDateTime::currentMSecsSinceEpoch(), g_lastPrefixMillis + 1);
    QString path;
    for (;; ++prefix) {
        path = QDir(folder).filePath(QString::number(prefix) + QLatin1Char('-') + name);
        // A segmented download has part files before its target exists, so the first part's name
        // must be free too.
        if (!QFileInfo::exists(path) && !QFileInfo::exists(partFilePath(path, 0)))
            break;
    }
    g_lastPrefixMillis = prefix;
    // The second test demands a direct child of the folder, which is stricter than isInsideFolder
    // alone.
    if (!isInsideFolder(path, folder) || QFileInfo(path).absolutePath() != QDir(folder).absolutePath())
        throw DownloadFailure(QStringLiteral("The file name would leave the downloads folder."));
    return path;
}

QString partFilePath(const QString &target, int index)
{
    return target + QStringLiteral(".part") + QString::number(index);
}

QString resumeInfoPath(const QString &path)
{
    return path + QStringLiteral(".resume");
}

} // namespace downloadnaming

std::optional<ContentRange> contentRangeFromHeader(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("^bytes\\s+(\\d+)-(\\d+)/(\\d+)$"));
    const auto match = pattern.match(text->trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    bool ok1 = false, ok2 = false, ok3 = false;
    ContentRange range{match.captured(1).toLongLong(&ok1), match.captured(2).toLongLong(&ok2),
                       match.captured(3).toLongLong(&ok3)};
    // Digits that overflow 64 bits fail the conversion. The end is inclusive, so it must stay
    // below the total.
    if (!ok1 || !ok2 || !ok3 || range.end < range.start || range.end >= range.total)
        return std::nullopt;
    return range;
}

// Ranges are adjacent, inclusive and cover the whole size. The length is rounded up: 10 bytes in 4
// gives a length of 3 and the ranges 0-2, 3-5, 6-8 and 9-9. Rounding can also yield fewer ranges
// than asked, as 5 bytes in 4 gives 0-1, 2-3 and 4-4, so callers must go by the list's size and
// not by count.
QList<ByteRange> downloadRanges(qint64 size, int count)
{
    QList<ByteRange> ranges;
    if (size <= 0 || count <= 0)
        return ranges;
    const qint64 length = (size + count - 1) / count;
    for (qint64 start = 0; start < size; start += length)
        ranges.append({start, std::min(start + length - 1, size - 1)});
    return ranges;
}

// Division rounds down and the cap is 4: a total of 50 with a segment size of 20 gives 2, and a
// total of 200 still gives 4. The cap must match the number of part names in segmentFiles.
int segmentCount(qint64 total, qint64 segmentSize)
{
    if (segmentSize <= 0)
        return 1;
    return int(std::min<qint64>(4, total / segmentSize));
}

// Rethrows the stored exception to sort it by type. Connection and timeout failures get fixed
// Persian texts that ask the user to try again; other download failures show their own text. A
// null pointer, or an exception not derived from std::exception, ends at the last line.
QString downloadErrorMessage(std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const DownloadFailure &e) {
        switch (e.kind()) {
        case DownloadFailure::Kind::connection:
            return QStringLiteral("اتصال به سرور دانلود برقرار نشد. دوباره تلاش کنید یا با اینترنت دیگری امتحان کنید.");
        case DownloadFailure::Kind::timeout:
            return QStringLiteral("زمان اتصال به سرور دانلود تمام شد. دوباره تلاش کنید.");
        case DownloadFailure::Kind::other:
            return e.text();
        }
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown download failure.");
}

QNetworkRequest transferRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("User-Agent", kDownloaderUserAgent);
    // Lengths, ranges and bytes must be the server's own, so no transparent decompression.
    request.setRawHeader("Accept-Encoding", "identity");
    // Download links redirect to the storage that holds the bytes; never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

// ---------------------------------------------------------------------------------------------

struct DownloadAttempt::Private {
    // The attempt's own copy of the item's file side; the progress hook hands it to the caller
    // after changes.
    TransferState state;
    // Not owned: it must outlive the attempt.
    QNetworkAccessManager *client = nullptr;
    DownloadTuning tuning;
    QString folder;
    Hooks hooks;

    // Shared by every segment of the attempt.
    QElapsedTimer clock;
    // This and sampleMs are readings of clock in milliseconds, not wall time.
    qint64 lastNotifyMs = 0;
    qint64 sampleMs = 0;
    // Bytes that came over the network in this attempt. state.receivedBytes also counts bytes
    // already on disk, so measuring speed from it would show a false burst on resume.
    qint64 networkBytes = 0;
    qint64 sampleNetworkBytes = 0;
    bool bodyStarted = false;

    // The first transfer to reach its body starts the clock, and later segments return at once.
    // Without the flag each new segment would restart the clock and spoil the running speed
    // sample.
    void startBodyClocks()
    {
        if (bodyStarted)
            return;
        bodyStarted = true;
        clock.start();
        lastNotifyMs = 0;
        sampleMs = 0;
        sampleNetworkBytes = networkBytes;
    }

    // Needs startBodyClocks first, since an unstarted QElapsedTimer gives no defined time. Speed
    // is the average over the last sample: 300000 bytes in 600 ms give 500000 bytes per second.
    // Each chunk is reported, but announce is set only once notifyInterval has passed since the
    // last announcement.
    void countBytes(qint64 n)
    {
        networkBytes += n;
        state.receivedBytes += n;
        const qint64 now = clock.elapsed();
        if (now - sampleMs >= tuning.speedSampleInterval.count()) {
            // At least 1, so a sample interval of zero cannot lead to a division by zero.
            const qint64 elapsed = std::max<qint64>(1, now - sampleMs);
            state.speedBytesPerSecond = qRound64(double(networkBytes - sampleNetworkBytes) * 1000.0 / double(elapsed));
            sampleMs = now;
            sampleNetworkBytes = networkBytes;
        }
        const bool announce = now - lastNotifyMs > tuning.notifyInterval.count();
        if (announce)
            lastNotifyMs = now;
        report(announce);
    }

    void report(bool announce = false) const
    {
        if (hooks.progress)
            hooks.progress(state, announce);
    }

    // Forgets a partial file that cannot be continued, so the next request starts from nothing.
    QCoro::Task<> discardHeldFile(QString heldPath);

    Stop mark() const { return hooks.mark ? hooks.mark() : Stop::none; }

    // A non-zero read buffer size makes Qt stop taking data from the network while the buffer is
    // full, so a slow disk holds the server back instead of filling memory. Callers put the reply
    // under a netreply::Guard straight away.
    QNetworkReply *get(QNetworkRequest request)
    {
        QNetworkReply *reply = client->get(request);
        reply->setReadBufferSize(tuning.readBufferSize);
        return reply;
    }

    // An empty result means the server or file does not qualify for segments, and the caller goes
    // on with singleStream.
    QCoro::Task<std::optional<AttemptOutcome>> segmented();
    QCoro::Task<> segment(int index, ByteRange range, QString target, QByteArray etag, qint64 total);
    // An empty result means the held file was discarded and the caller should start again from
    // nothing; that happens only with have above 0.
    QCoro::Task<std::optional<AttemptOutcome>> singleStream(qint64 have);
};

namespace {

// What the ".resume" note holds. An empty validator means the server gave none.
struct ResumeInfo {
    QByteArray etag;
    QByteArray lastModified;
    qint64 total = 0;
};

// No value means there is no readable note file; an empty ResumeInfo means a note exists but its
// content is useless. In segmented() both lead to dropping the parts, as an empty tag never equals
// the strong tag required there.
std::optional<ResumeInfo> readResumeInfo(const QString &path)
{
    QFile file(downloadnaming::resumeInfoPath(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto json = jsonParse(file.read(64 * 1024));
    if (!json || !json->is_object())
        return ResumeInfo{};   // unreadable: known to exist, so the parts cannot be trusted
    ResumeInfo info;
    info.etag = jsonText(jsonAt(*json, "etag")).toUtf8();
    info.lastModified = jsonText(jsonAt(*json, "last_modified")).toUtf8();
    info.total = jsonInt(jsonAt(*json, "total"));
    // A JSON null counts as no validator, which the callers recognise by an empty value.
    if (jsonAt(*json, "etag").is_null())
        info.etag.clear();
    if (jsonAt(*json, "last_modified").is_null())
        info.lastModified.clear();
    return info;
}

// Replaces any earlier note. A failure here ends the attempt, as bytes without a matching note
// could not be checked on resume.
void writeResumeInfo(const QString &path, const ResumeInfo &info)
{
    QFile file(downloadnaming::resumeInfoPath(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !restrictToOwner(file))
        throw DownloadFailure(file.errorString());
    const Json json{{"etag", info.etag.toStdString()},
                    {"last_modified", info.lastModified.toStdString()},
                    {"total", info.total}};
    const QByteArray bytes = QByteArray::fromStdString(jsonDumpUtf8(json));
    if (file.write(bytes) != bytes.size())
        throw DownloadFailure(file.errorString());
}

// A weak tag ("W/...") promises only equivalent content, not identical bytes, so it cannot vouch
// for joining byte ranges.
bool isStrongTag(const QByteArray &etag)
{
    return !etag.isEmpty() && !etag.startsWith("W/");
}

// Gives 0 when the reply carries no HTTP status, which the callers' checks treat as not
// successful.
int statusOf(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Keeps a missing header apart from an empty one; trimmedHeader gives an empty value for both.
std::optional<QString> headerText(QNetworkReply *reply, const QByteArray &name)
{
    if (!reply->hasRawHeader(name))
        return std::nullopt;
    return QString::fromLatin1(reply->rawHeader(name));
}

QByteArray trimmedHeader(QNetworkReply *reply, const QByteArray &name)
{
    return reply->rawHeader(name).trimmed();
}

// Gives -1 when the length is missing or unreadable, so that 0 still means an announced empty
// body.
qint64 announcedLength(QNetworkReply *reply)
{
    if (!reply->hasRawHeader("Content-Length"))
        return -1;
    // Qt 6.4 at times keeps the headers of a redirect it followed and joins a repeated one with the
    // final answer's ("0, 1048576"); the last value is the answer's own.
    const QByteArray joined = reply->rawHeader("Content-Length");
    bool ok = false;
    // With no comma lastIndexOf gives -1, so mid(0) takes the whole value and the plain case needs
    // no branch.
    const qint64 length = joined.mid(joined.lastIndexOf(',') + 1).trimmed().toLongLong(&ok);
    return ok ? length : -1;
}

DownloadFailure statusFailure(int status)
{
    return DownloadFailure(QStringLiteral("دانلود ناموفق بود: HTTP ") + QString::number(status));
}

// Writes the whole chunk or fails with the platform's text.
void writeChunk(QFile &file, const QByteArray &chunk)
{
    if (file.write(chunk) != chunk.size())
        throw DownloadFailure(file.errorString());
}

// Deletes on a pool thread to keep disk work off the caller's. Missing files and failed removals
// are ignored. The list is taken by value because the coroutine outlives the call expression that
// made it.
QCoro::Task<> deleteQuietly(QStringList paths)
{
    // The future is named before it is awaited: g++ 12 mishandles temporaries in co_await.
    QFuture<void> work = QtConcurrent::run([paths] {
        for (const QString &path : paths)
            QFile::remove(path);
    });
    co_await work;
}

// Lists all four possible part names whatever the real segment count was, so leftovers of a
// different split are found too. The target itself is not in the list.
QStringList segmentFiles(const QString &target)
{
    QStringList paths;
    for (int i = 0; i < 4; ++i)
        paths << downloadnaming::partFilePath(target, i);
    paths << downloadnaming::resumeInfoPath(target);
    return paths;
}

// Removes parts and note but leaves the target. The folder check keeps a stored path that points
// elsewhere from causing deletions there, and the existence check saves a trip to the thread pool
// when nothing is left over.
QCoro::Task<> dropSegmentFiles(QString target, QString folder)
{
    if (target.isEmpty() || !downloadnaming::isInsideFolder(target, folder))
        co_return;
    const QStringList paths = segmentFiles(target);
    if (std::none_of(paths.begin(), paths.end(), [](const QString &p) { return QFileInfo::exists(p); }))
        co_return;
    co_await deleteQuietly(paths);
}

} // namespace

// The state is cleared and reported before the deletion is awaited, so the caller does not keep
// showing a path whose file is going away.
QCoro::Task<> DownloadAttempt::Private::discardHeldFile(QString heldPath)
{
    state.filePath.clear();
    state.receivedBytes = 0;
    state.totalBytes = 0;
    report();
    const QStringList paths{heldPath, downloadnaming::resumeInfoPath(heldPath)};
    co_await deleteQuietly(paths);
}

DownloadAttempt::DownloadAttempt(TransferState start, QNetworkAccessManager *client, DownloadTuning tuning,
                                 QString folder, Hooks hooks)
    : d(std::make_unique<Private>())
{
    d->state = std::move(start);
    d->client = client;
    d->tuning = tuning;
    d->folder = std::move(folder);
    d->hooks = std::move(hooks);
}

// Defined here because unique_ptr needs the complete Private to delete it.
DownloadAttempt::~DownloadAttempt() = default;

// Only singleStream with held bytes can ask for another round, and it clears the path first. The
// second round therefore starts with have at 0 and ends in an outcome or an exception.
QCoro::Task<AttemptOutcome> DownloadAttempt::run()
{
    // A resume whose answer belongs to another file starts over once, from nothing.
    for (int round = 0; round < 2; ++round) {
        const QString held = d->state.filePath;
        qint64 have = 0;
        // A path outside the folder, a missing file, a directory and an empty file all count as
        // nothing held.
        if (!held.isEmpty() && downloadnaming::isInsideFolder(held, d->folder)) {
            const QFileInfo info(held);
            if (info.exists() && info.isFile())
                have = info.size();
        }
        // A paused segmented attempt has parts but no file at the held path, so it arrives here
        // with 0 and segmented() picks its parts up again.
        if (have == 0) {
            if (auto outcome = co_await d->segmented())
                co_return *outcome;
        }
        if (auto outcome = co_await d->singleStream(have))
            co_return *outcome;
    }
    throw DownloadFailure(QStringLiteral("The server answered the resume with another file."));
}

// Works in steps: probe, check the note, trim the parts, run the segments, then verify and join.
// It returns empty only before it touches the state, so singleStream can take over with the state
// as it was.
QCoro::Task<std::optional<AttemptOutcome>> DownloadAttempt::Private::segmented()
{
    // Part files of an earlier attempt are useless once the file goes as one stream.
    const QString earlierTarget = state.filePath;

    QNetworkRequest probeRequest = transferRequest(QUrl(state.url));
    // Asks for a single byte: a server that honours ranges answers 206, with the full size in
    // Content-Range.
    probeRequest.setRawHeader("Range", "bytes=0-0");
    QNetworkReply *probe = get(probeRequest);
    netreply::Guard probeGuard(probe, netreply::Unfinished::abort);
    TransferWaiter probeWaiter(probe, tuning);
    co_await probeWaiter.headers();
    probeWaiter.throwIfFailedBeforeHeaders();
    // Error statuses land here as well. singleStream sends its own request and reports the failure
    // if it persists.
    if (statusOf(probe) != 206) {
        probeGuard.close();
        co_await dropSegmentFiles(earlierTarget, folder);
        co_return std::nullopt;
    }
    const auto range = contentRangeFromHeader(headerText(probe, "Content-Range"));
    const qint64 total = range ? range->total : 0;
    const QByteArray etag = trimmedHeader(probe, "ETag");
    // The one byte (or whatever a careless server sends) is read and dropped, never kept whole.
    while (!probe->isFinished()) {
        co_await probeWaiter.data();
        probeWaiter.throwIfFailed();
        probe->skip(probe->bytesAvailable());
    }
    probeWaiter.throwIfFailed();
    // A strong tag is required because each segment sends it in If-Range; without it, parts from
    // two versions of the file could be joined.
    const bool qualifies = range && total >= tuning.segmentedThreshold && range->start == 0 && range->end == 0
        && isStrongTag(etag);
    if (!qualifies) {
        co_await dropSegmentFiles(earlierTarget, folder);
        co_return std::nullopt;
    }

    // An earlier target is kept when it lies inside the folder, since the part names derive from
    // it.
    QString target = state.filePath;
    if (target.isEmpty() || !downloadnaming::isInsideFolder(target, folder))
        target = downloadnaming::downloadFilePath(folder, state.url, state.title);
    if (!makeOwnerOnlyPath(QFileInfo(target).absolutePath()))
        throw DownloadFailure(QStringLiteral("Cannot create the downloads folder."));

    // Parts written under another entity or size are never joined with this one's.
    const auto recorded = readResumeInfo(target);
    // Old parts go before the new note is written. In the other order, an interruption in between
    // would leave old bytes under a note that vouches for them, and dropSegmentFiles would also
    // delete the new note.
    if (!recorded || recorded->etag != etag || recorded->total != total) {
        co_await dropSegmentFiles(target, folder);
        writeResumeInfo(target, {etag, {}, total});
    }

    const bool pathChanged = state.filePath != target;
    state.filePath = target;
    state.totalBytes = total;
    // Starts at 0 because each segment adds the bytes its part already holds.
    state.receivedBytes = 0;
    state.speedBytesPerSecond = 0;
    report();
    // Awaited before any segment starts, so the saved list already names the target when its parts
    // begin to appear.
    if (pathChanged && hooks.save)
        co_await hooks.save();

    const QList<ByteRange> ranges = downloadRanges(total, segmentCount(total, tuning.segmentSize));
    // A join cut short leaves the first part longer than its range; its head is still good.
    for (int i = 0; i < ranges.size(); ++i) {
        const QString part = downloadnaming::partFilePath(target, i);
        QFileInfo info(part);
        if (info.exists() && info.size() > ranges[i].length()) {
            QFile file(part);
            if (!file.resize(ranges[i].length()))
                QFile::remove(part);
        }
    }

    // QCoro tasks begin running when called, so all segments are under way before the first is
    // awaited.
    std::vector<SharedFuture<void>> running;
    running.reserve(ranges.size());
    for (int i = 0; i < ranges.size(); ++i)
        running.emplace_back(segment(i, ranges[i], target, etag, total));
    std::exception_ptr firstFailure;
    // Every segment is awaited even after one fails, because they all use this object and the part
    // files. Leaving early would let them run on while those are deleted or freed. The failure
    // kept is the first in index order, not in time.
    for (auto &future : running) {
        try {
            co_await future;
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }

    // The mark is read before the failure is rethrown, so a stop the user asked for wins over an
    // error that came with it. Cancel removes parts and note; pause keeps both for the next
    // attempt.
    if (mark() == Stop::canceled) {
        co_await deleteQuietly(segmentFiles(target));
        state.filePath.clear();
        report();
        co_return AttemptOutcome::canceled;
    }
    if (mark() == Stop::paused)
        co_return AttemptOutcome::paused;
    if (firstFailure)
        std::rethrow_exception(firstFailure);

    // segment() can return normally with a short part, so lengths are checked here; joining
    // without this would shift all later bytes.
    for (int i = 0; i < ranges.size(); ++i) {
        const QFileInfo info(downloadnaming::partFilePath(target, i));
        if (!info.exists() || info.size() != ranges[i].length())
            throw DownloadFailure(QStringLiteral("A download segment is incomplete."));
    }
    // Runs on a pool thread, as copying the parts can take long. An empty text means success.
    QFuture<QString> join = QtConcurrent::run(&downloadfiles::joinParts, target, ranges);
    const QString joinError = co_await join;
    if (!joinError.isEmpty())
        throw DownloadFailure(joinError);
    co_return AttemptOutcome::completed;
}

// Continues one part file from its present size. With range 3-5 and 1 byte held, it asks for
// "bytes=4-5" and wants 2 bytes. Parameters are by value because the coroutine is still running
// after the caller's loop moves on.
QCoro::Task<> DownloadAttempt::Private::segment(int index, ByteRange range, QString target, QByteArray etag,
                                                qint64 total)
{
    const QString partPath = downloadnaming::partFilePath(target, index);
    const QFileInfo info(partPath);
    const qint64 have = info.exists() ? info.size() : 0;
    // A full part needs no request, but its bytes still count towards the progress.
    if (have >= range.length()) {
        state.receivedBytes += range.length();
        report();
        co_return;
    }
    state.receivedBytes += have;
    report();

    QNetworkRequest request = transferRequest(QUrl(state.url));
    request.setRawHeader("Range", "bytes=" + QByteArray::number(range.start + have) + '-' + QByteArray::number(range.end));
    // If the file has changed, the server should answer with the whole new file and status 200,
    // which the check below refuses.
    request.setRawHeader("If-Range", etag);
    // Segments need connections of their own; HTTP/2 would put them all on one.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply *reply = get(request);
    netreply::Guard guard(reply, netreply::Unfinished::abort);
    TransferWaiter waiter(reply, tuning);
    co_await waiter.headers();
    waiter.throwIfFailedBeforeHeaders();

    const auto answered = contentRangeFromHeader(headerText(reply, "Content-Range"));
    const QByteArray answeredTag = trimmedHeader(reply, "ETag");
    // The answer must start exactly where the part ends, since the file is opened for appending. A
    // missing tag is tolerated, a different one is not.
    const bool accepted = statusOf(reply) == 206 && answered && answered->start == range.start + have
        && answered->end == range.end && answered->total == total && (answeredTag.isEmpty() || answeredTag == etag);
    if (!accepted)
        throw DownloadFailure(QStringLiteral("Server stopped supporting ranged download."));

    QFile file(partPath);
    // Unbuffered, so that the size on disk matches the bytes written; the next attempt takes that
    // size as its starting point.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered) || !restrictToOwner(file))
        throw DownloadFailure(file.errorString());
    startBodyClocks();
    const qint64 wanted = range.length() - have;
    qint64 written = 0;
    for (;;) {
        co_await waiter.data();
        // Returns without an error; segmented() reads the mark itself once all segments have
        // ended.
        if (mark() != Stop::none)
            co_return;
        // Never reads past the range, so a server that sends too much cannot make the part longer
        // than its share.
        const QByteArray chunk = reply->read(std::min(reply->bytesAvailable(), wanted - written));
        if (!chunk.isEmpty()) {
            writeChunk(file, chunk);
            written += chunk.size();
            countBytes(chunk.size());
        }
        if (written >= wanted)
            break;
        if (reply->isFinished() && reply->bytesAvailable() == 0) {
            waiter.throwIfFailed();
            break;
        }
        waiter.throwIfFailed();
    }
    // A short part is found by the length check before the join.
}

// Fetches the whole file, or its rest when have is above 0. A resume has three ways out: append to
// the held file, take a full answer into a new file, or discard and return empty.
QCoro::Task<std::optional<AttemptOutcome>> DownloadAttempt::Private::singleStream(qint64 have)
{
    const QString heldPath = state.filePath;
    const auto recorded = have > 0 ? readResumeInfo(heldPath) : std::nullopt;
    // Copied now because discardHeldFile resets the total. A value below 1 means the size was not
    // known.
    const qint64 expectedTotal = state.totalBytes;

    QNetworkRequest request = transferRequest(QUrl(state.url));
    if (have > 0) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(have) + '-');
        // A strong tag is preferred and the date is the fallback. With neither, the range is sent
        // without a condition and the answer is judged by its start, total and tag.
        if (recorded && isStrongTag(recorded->etag))
            request.setRawHeader("If-Range", recorded->etag);
        else if (recorded && !recorded->lastModified.isEmpty())
            request.setRawHeader("If-Range", recorded->lastModified);
    }
    QNetworkReply *reply = get(request);
    netreply::Guard guard(reply, netreply::Unfinished::abort);
    TransferWaiter waiter(reply, tuning);
    co_await waiter.headers();
    waiter.throwIfFailedBeforeHeaders();

    const int status = statusOf(reply);
    const QByteArray answeredTag = trimmedHeader(reply, "ETag");
    bool appending = false;
    if (have > 0) {
        if (status == 206) {
            const auto answered = contentRangeFromHeader(headerText(reply, "Content-Range"));
            // Servers that ignore If-Range answer with the range of whatever they hold now, so the
            // answer's own validator must match the one the held bytes were written under.
            const QByteArray answeredDate = trimmedHeader(reply, "Last-Modified");
            const bool resumedByDate = recorded && !isStrongTag(recorded->etag) && !recorded->lastModified.isEmpty();
            // The start must match; each other test is skipped when one side is unknown. With 1000
            // bytes held of 5000, "bytes 1000-4999/5000" passes this part and a total of 6000
            // fails.
            const bool sameFile = answered && answered->start == have
                && (expectedTotal < 1 || answered->total == expectedTotal)
                && (answeredTag.isEmpty() || !recorded || recorded->etag.isEmpty() || answeredTag == recorded->etag)
                && (!resumedByDate || answeredDate.isEmpty() || answeredDate == recorded->lastModified);
            if (!sameFile) {
                guard.close();
                co_await discardHeldFile(heldPath);
                co_return std::nullopt;   // start over from nothing
            }
            appending = true;
        } else if (status == 416) {
            // The held bytes are no prefix of this file; the next attempt starts clean.
            guard.close();
            co_await discardHeldFile(heldPath);
            throw statusFailure(status);
        } else if (status >= 200 && status < 300) {
            // The reply stays open, as its body is the new file. The path is cleared here, so a
            // new one is chosen below and saved.
            co_await discardHeldFile(heldPath);   // the whole file comes again
        } else {
            // Other statuses say nothing about the held bytes, so file and note stay for a later
            // attempt.
            throw statusFailure(status);
        }
    } else if (status < 200 || status >= 300) {
        throw statusFailure(status);
    }

    const QString path = appending ? heldPath : downloadnaming::downloadFilePath(folder, state.url, state.title);
    if (!makeOwnerOnlyPath(QFileInfo(path).absolutePath()))
        throw DownloadFailure(QStringLiteral("Cannot create the downloads folder."));
    QFile file(path);
    const QIODevice::OpenMode mode = appending ? (QIODevice::WriteOnly | QIODevice::Append)
                                               : (QIODevice::WriteOnly | QIODevice::Truncate);
    if (!file.open(mode | QIODevice::Unbuffered) || !restrictToOwner(file))
        throw DownloadFailure(file.errorString());
    const bool pathChanged = state.filePath != path;
    state.filePath = path;

    const qint64 length = announcedLength(reply);
    // The length of a 206 answer covers only the rest: 1000 held plus 4000 announced make 5000. An
    // unknown or zero length leaves the earlier total in place.
    if (length >= 1)
        state.totalBytes = length + (appending ? have : 0);
    state.receivedBytes = appending ? have : 0;
    state.speedBytesPerSecond = 0;
    report();
    // A resumed file keeps its first note, since its early bytes were written under those
    // validators. A weak tag may be stored beside a date; the resume then relies on the date.
    if (!appending) {
        const QByteArray lastModified = trimmedHeader(reply, "Last-Modified");
        if (isStrongTag(answeredTag) || !lastModified.isEmpty())
            writeResumeInfo(path, {answeredTag, lastModified, state.totalBytes});
        else
            QFile::remove(downloadnaming::resumeInfoPath(path));
    }
    if (pathChanged && hooks.save)
        co_await hooks.save();

    startBodyClocks();
    qint64 received = 0;
    for (;;) {
        co_await waiter.data();
        // Pending bytes are written before the end of the reply is looked at, so the tail of a
        // finished reply is not lost.
        if (reply->bytesAvailable() > 0) {
            if (mark() != Stop::none)
                break;
            const QByteArray chunk = reply->readAll();
            writeChunk(file, chunk);
            received += chunk.size();
            countBytes(chunk.size());
            continue;
        }
        if (reply->isFinished())
            break;
        waiter.throwIfFailed();
    }
    // Closed before the stop handling, because some platforms refuse to delete an open file.
    file.close();

    // A stop asked for while the last bytes came in still counts.
    const Stop stopped = mark();
    if (stopped == Stop::canceled) {
        guard.close();
        const QStringList written{path, downloadnaming::resumeInfoPath(path)};
        co_await deleteQuietly(written);
        state.filePath.clear();
        state.speedBytesPerSecond = 0;
        report();
        co_return AttemptOutcome::canceled;
    }
    // The file and its note stay, so the next attempt can continue from the file's size.
    if (stopped == Stop::paused) {
        state.speedBytesPerSecond = 0;
        report();
        co_return AttemptOutcome::paused;
    }
    // Comes after the stop checks, so a pause or cancel is not turned into an error by a
    // connection that broke at the same time.
    waiter.throwIfFailed();
    // Compares this answer's bytes with this answer's length, so held bytes play no part. An
    // unknown length of -1 skips the test.
    if (length >= 0 && received < length)
        throw DownloadFailure(QStringLiteral("The connection closed before the whole file arrived."));
    // The note describes a partial file, so it goes once the file is whole.
    QFile::remove(downloadnaming::resumeInfoPath(path));
    co_return AttemptOutcome::completed;
}
