// One transfer attempt against the loopback server: naming, ranges, the probe and its segments,
// resume and the ways a server can answer one.
#include "test_files.h"
#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include "data/download_files.h"
#include "data/download_manager.h"
#include "data/download_transfer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>

using namespace std::chrono_literals;
using testsupport::contentOf;
using testsupport::fileBytes;
using testsupport::randomBytes;
using testsupport::waitTask;
using testsupport::writeFileBytes;

namespace {

// Typed qint64 so that products such as 4 * MiB stay 64-bit and match the qint64 test columns,
// which QtTest checks by exact type.
constexpr qint64 MiB = 1024 * 1024;

using ItemPtr = std::shared_ptr<TransferState>;

// What a transfer leaves beside its parts: the validator and size they were written under.
QByteArray resumeRecord(const char *etag, qint64 total)
{
    // The etag is passed with its quotes, since it is compared with the header as the server sends
    // it. last_modified stays empty, so a planted record identifies the file by its tag and total
    // alone.
    return QByteArray::fromStdString(jsonDumpUtf8(Json{{"etag", etag}, {"last_modified", ""}, {"total", total}}));
}

QByteArray rangeHeader(const TestRequest &request)
{
    return request.header("Range");
}

} // namespace

// Each test sets up the loopback server, makes an item and calls runAttempt or failureOf. The
// progress hook copies the reported state back into the item, so a second call on the same item
// continues where the first one ended; that is how the resume tests work. The checks then look at
// three places: the server's request log, the item's fields and the files in the folder.
class DownloadTransferTest : public QObject {
    Q_OBJECT

private:
    // Created in init and deleted in cleanup for each test function and data row, so neither the
    // request log nor the handlers carry over.
    TestServer *server = nullptr;
    QString folder;
    DownloadTuning tuning;
    // Returned by the mark hook. Once set it stays set, so a test that runs a second attempt after
    // a stop has to put it back to none.
    DownloadAttempt::Stop stop = DownloadAttempt::Stop::none;
    // When set, the mark turns to stopWith once the watched item has received stopAt bytes: a stop
    // in the middle of the body, however fast or slow the machine is.
    ItemPtr watched;
    qint64 stopAt = 0;
    DownloadAttempt::Stop stopWith = DownloadAttempt::Stop::none;
    // Counts calls of the save hook. The tests that check it expect exactly one for a whole fresh
    // transfer, whether it goes as one stream or in segments.
    int saves = 0;
    // Called for progress reports flagged as announcements, after the item has been updated. Empty
    // unless a test sets it.
    std::function<void(const TransferState &)> announced;

    // What the manager keeps of an item: the last state each attempt reported.
    ItemPtr makeItem(const QString &path, const QString &title = QStringLiteral("Film"))
    {
        // filePath and totalBytes are left at their defaults, which makes the item a fresh
        // download. Tests that play a resume without a first attempt fill them in afterwards.
        auto item = std::make_shared<TransferState>();
        item->title = title;
        item->url = server->url(path).toString();
        return item;
    }

    // A static coroutine with by-value parameters: the arguments are held in the coroutine frame,
    // so they outlive each suspension. The client and the attempt live in the same frame until
    // run() has finished, and the attempt, declared last, is destroyed before the client it points
    // to.
    static QCoro::Task<AttemptOutcome> attempt(TransferState start, DownloadTuning tuning, QString folder,
                                               DownloadAttempt::Hooks hooks)
    {
        QNetworkAccessManager client;
        DownloadAttempt run(std::move(start), &client, tuning, folder, std::move(hooks));
        co_return co_await run.run();
    }

    // Runs one attempt to its end and returns its outcome; an exception from the attempt passes
    // through to the caller. The attempt works on a copy of the item, and only the progress hook
    // brings changes back.
    AttemptOutcome runAttempt(const ItemPtr &item)
    {
        DownloadAttempt::Hooks hooks;
        // Judges by the bytes the attempt has already reported through progress, not by what the
        // server has sent. With stopAt at 262144, the first call made after a report of that many
        // bytes or more yields stopWith.
        hooks.mark = [this] {
            if (watched && watched->receivedBytes >= stopAt)
                stop = stopWith;
            return stop;
        };
        // The item is updated before the announcement, so a callback that looks at the item sees
        // the same state it is handed. The shared pointer is captured by value, which keeps the
        // item alive as long as the hook.
        hooks.progress = [this, item](const TransferState &state, bool announce) {
            *item = state;
            if (announce && announced)
                announced(state);
        };
        // co_return is what makes this lambda a coroutine, so it can give back the task the hook
        // type asks for without suspending on anything.
        hooks.save = [this]() -> QCoro::Task<> {
            ++saves;
            co_return;
        };
        return waitTask(attempt(*item, tuning, folder, std::move(hooks)), 30s);
    }

    // Turns the exception of a failed attempt into its message. An attempt that ends without
    // throwing gives an empty string, also when it was paused or canceled, so comparing with a
    // non-empty text proves the failure as well as its wording.
    QString failureOf(const ItemPtr &item)
    {
        try {
            runAttempt(item);
        } catch (...) {
            return downloadErrorMessage(std::current_exception());
        }
        return {};
    }

    // Names in the download folder that end in .resume or in .part and one digit. An empty list
    // means that the transfer tidied up after itself; the finished file does not match the
    // pattern.
    QStringList leftovers() const
    {
        QStringList names = QDir(folder).entryList(QDir::Files);
        return names.filter(QRegularExpression(QStringLiteral("\\.(part\\d|resume)$")));
    }

private Q_SLOTS:
    // QtTest calls this before every test function and every data row. stopAt and stopWith need no
    // reset, because the mark hook ignores them while watched is null.
    void init()
    {
        server = new TestServer(this);
        QVERIFY(server->isListening());
        folder = DownloadManager::downloadsFolder();
        // Files of an earlier row would otherwise show up in leftovers() and in the folder
        // listings.
        QDir(folder).removeRecursively();
        tuning = DownloadTuning{};
        // Small limits let a few MiB exercise segments. With these values a 4 MiB file goes as two
        // segments, 7 MiB and 123 bytes as three and 8 MiB as four, while a 1 MiB file goes as one
        // stream.
        tuning.segmentedThreshold = 4 * MiB;
        tuning.segmentSize = 2 * MiB;
        // Short, so that the test with a stalled body ends quickly. A server that is held up
        // longer than this in the middle of a body would fail a transfer too.
        tuning.idleTimeout = 400ms;
        tuning.connectTimeout = 2s;
        stop = DownloadAttempt::Stop::none;
        watched.reset();
        saves = 0;
        announced = nullptr;
    }

    // QtTest runs only slots without parameters as tests, so this helper is not taken for one.
    // Call it before runAttempt; the stop then stays armed until watched is reset.
    void stopOnceReceived(const ItemPtr &item, qint64 bytes, DownloadAttempt::Stop how)
    {
        watched = item;
        stopAt = bytes;
        stopWith = how;
    }

    // Runs after a failed test as well. connectionRefused may leave the pointer null, and deleting
    // null does nothing; clearing it here keeps a deleted server from being deleted again.
    void cleanup()
    {
        delete server;
        server = nullptr;
    }

    // For rows that are not valid the three numbers are fillers which the test does not read. The
    // LL suffix is needed because the columns are qint64 and QtTest insists on the exact type.
    void contentRange_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<qint64>("total");
        QTest::newRow("one byte of a file") << "bytes 0-0/1000" << true << 0LL << 0LL << 1000LL;
        QTest::newRow("blanks around and between") << "  bytes   5-9/10 " << true << 5LL << 9LL << 10LL;
        QTest::newRow("total unknown") << "bytes 0-0/*" << false << 0LL << 0LL << 0LL;
        QTest::newRow("end before start") << "bytes 9-5/10" << false << 0LL << 0LL << 0LL;
        // The end is inclusive: the last byte of a 10-byte file is number 9, so an end of 10 lies
        // outside it.
        QTest::newRow("end at the total") << "bytes 0-10/10" << false << 0LL << 0LL << 0LL;
        QTest::newRow("unsatisfied form") << "bytes */10" << false << 0LL << 0LL << 0LL;
        QTest::newRow("other unit") << "items 0-1/10" << false << 0LL << 0LL << 0LL;
        // Twenty nines exceed the largest qint64, 9223372036854775807. The header has to be
        // refused rather than read as a wrapped or clipped total.
        QTest::newRow("digits too long") << "bytes 0-1/99999999999999999999" << false << 0LL << 0LL << 0LL;
    }

    void contentRange()
    {
        QFETCH(QString, header);
        QFETCH(bool, valid);
        const auto range = contentRangeFromHeader(header);
        QCOMPARE(range.has_value(), valid);
        if (valid) {
            QFETCH(qint64, start);
            QFETCH(qint64, end);
            QFETCH(qint64, total);
            QCOMPARE(range->start, start);
            QCOMPARE(range->end, end);
            QCOMPARE(range->total, total);
        }
        // A reply without the header is treated like a malformed one: no range.
        QVERIFY(!contentRangeFromHeader(std::nullopt));
    }

    // The ends are inclusive, so each is one less than the start of the next range, and the last
    // is size - 1.
    void ranges_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<qint64>>("ends");
        QTest::newRow("40 MiB: two of 20 MiB") << 41943040LL << 2 << QList<qint64>{20971519, 41943039};
        QTest::newRow("60 MiB: three") << 62914560LL << 3 << QList<qint64>{20971519, 41943039, 62914559};
        QTest::newRow("80 MiB: four") << 83886080LL << 4 << QList<qint64>{20971519, 41943039, 62914559, 83886079};
        // 1 GiB would hold 51 whole pieces of 20 MiB, yet the count stays at four and the pieces
        // grow to 268435456 bytes instead.
        QTest::newRow("1 GiB: four of 256 MiB")
            << 1073741824LL << 4 << QList<qint64>{268435455, 536870911, 805306367, 1073741823};
        // The piece length is rounded up: 10 bytes in 3 pieces gives 4, so the ranges are 0-3, 4-7
        // and 8-9.
        QTest::newRow("uneven: the last is shorter") << 10LL << 3 << QList<qint64>{3, 7, 9};
    }

    void ranges()
    {
        QFETCH(qint64, size);
        QFETCH(int, count);
        QFETCH(QList<qint64>, ends);
        // The 10-byte row is far below one 20 MiB segment and only tests the splitting, so its
        // count goes straight to downloadRanges.
        if (size >= 41943040)
            QCOMPARE(segmentCount(size, 20971520), count);
        const auto ranges = downloadRanges(size, count);
        QCOMPARE(ranges.size(), ends.size());
        qint64 start = 0;
        for (int i = 0; i < ranges.size(); ++i) {
            QCOMPARE(ranges[i].start, start);
            QCOMPARE(ranges[i].end, ends[i]);
            // Each range must begin right after the one before. A gap would lose bytes in the
            // joined file, and an overlap would repeat them.
            start = ends[i] + 1;
        }
    }

    // The name comes from the title, or from the last part of the URL when the title is blank.
    // Either way it must end up as one plain file name, which is why many rows try to smuggle in
    // separators or odd characters.
    void fileNames_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        // 91 letters and .mkv make 95 characters. Cutting at 90 removes the extension along with
        // one letter, so the extension is added again and the result has 94 characters.
        const QString title95 = QString(91, QLatin1Char('x')) + QStringLiteral(".mkv");
        QTest::newRow("forbidden characters") << "http://h/v/movie.mkv" << "a/b:c*?" << "a-b-c--.mkv";
        QTest::newRow("blank title takes the URL's name") << "http://h/v/movie.mkv" << "  " << "movie.mkv";
        QTest::newRow("path ending in a slash") << "http://h/v/" << "" << "download.bin";
        // The extension is compared without regard to case: .mkv in the title counts as the URL's
        // .MKV, and no second one is added.
        QTest::newRow("title already has the extension") << "http://h/v/movie.MKV" << "Film.mkv" << "Film.mkv";
        QTest::newRow("long title cut to 90, extension again")
            << "http://h/v/movie.mkv" << title95 << QString(90, QLatin1Char('x')) + QStringLiteral(".mkv");
        QTest::newRow("blanks collapse") << "http://h/v/a.mp4" << " My \t  Film " << "My Film.mp4";
        // The joiner is invisible but part of correct Persian spelling, so the cleaning that drops
        // control characters must leave it alone.
        QTest::newRow("a zero-width non-joiner stays") << "http://h/v/a.mp4" << QStringLiteral("فیلم‌ها")
                                                       << QStringLiteral("فیلم‌ها.mp4");
        // Decodes to ../../.bashrc. The separators become dashes only after decoding, so the dots
        // that remain are harmless text within a single name.
        QTest::newRow("encoded slashes in the fallback")
            << "http://h/v/..%2F..%2F.bashrc" << "" << "..-..-.bashrc";
        // Decodes to two dots, which would name the parent folder, so the default name is used
        // instead.
        QTest::newRow("encoded dots alone") << "http://h/v/%2E%2E" << "" << "download.bin";
        QTest::newRow("control characters dropped") << "http://h/v/a%01b%07.mkv" << "" << "ab.mkv";
        QTest::newRow("a line break is white space") << "http://h/v/a%0Ab.mkv" << "" << "a b.mkv";
        // The extension is cleaned too. The decoded name is x.a/../../evil; what follows its last
        // dot is /evil, which becomes .-evil and is appended to the title.
        QTest::newRow("extension with an encoded slash")
            << "http://h/v/x.a%2F..%2F..%2Fevil" << "Film" << "Film.-evil";
        QTest::newRow("backslash in the fallback") << "http://h/v/..%5C..%5Cx.mkv" << "" << "..-..-x.mkv";
    }

    // downloadFilePath puts a prefix and a dash before the cleaned name. The parent of the path
    // must be the folder itself, which also rules out a name that opens a subfolder.
    void fileNames()
    {
        QFETCH(QString, url);
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(downloadnaming::downloadFileName(url, title), name);
        const QString path = downloadnaming::downloadFilePath(folder, url, title);
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(folder).absolutePath());
        QVERIFY(downloadnaming::isInsideFolder(path, folder));
        QVERIFY(QFileInfo(path).fileName().endsWith(QLatin1Char('-') + name));
    }

    // The set drops duplicates, so 50 entries after 50 calls with the same URL and title prove
    // that the prefix alone keeps the paths apart, even when the clock has not moved between
    // calls.
    void pathsNamedInOneMillisecondDiffer()
    {
        QSet<QString> paths;
        for (int i = 0; i < 50; ++i)
            paths.insert(downloadnaming::downloadFilePath(folder, QStringLiteral("http://h/a.mkv"), QString()));
        QCOMPARE(paths.size(), 50);
    }

    // These paths need not exist: the answer depends on the path's text. The sibling row would
    // pass a bare prefix comparison that ignores the separator, and the climbing row passes unless
    // the dots are resolved first.
    void insideFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inside");
        QTest::newRow("a file in it") << "/d/Corvane/1-a.mkv" << true;
        QTest::newRow("the folder itself") << "/d/Corvane" << false;
        QTest::newRow("climbing out") << "/d/Corvane/../x" << false;
        QTest::newRow("a sibling with the same prefix") << "/d/Corvane2/x" << false;
        QTest::newRow("empty") << "" << false;
    }

    void insideFolder()
    {
        QFETCH(QString, path);
        QFETCH(bool, inside);
        QCOMPARE(downloadnaming::isInsideFolder(path, QStringLiteral("/d/Corvane")), inside);
    }

    // Segments need both a size at or above the threshold and a strong tag. The first row is
    // 4194303 bytes, one under the limit. A weak tag does not promise identical bytes, so pieces
    // fetched under it could not be joined with confidence.
    void smallOrWeakFilesGoAsOneStream_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QByteArray>("etag");
        QTest::newRow("below the threshold, strong tag") << 4 * MiB - 1 << QByteArray("\"v1\"");
        QTest::newRow("large, weak tag") << 5 * MiB << QByteArray("W/\"v1\"");
        QTest::newRow("large, no tag") << 5 * MiB << QByteArray();
    }

    void smallOrWeakFilesGoAsOneStream()
    {
        QFETCH(qint64, size);
        QFETCH(QByteArray, etag);
        const QByteArray bytes = randomBytes(size, 7);
        server->serveContent(QStringLiteral("/f.bin"), contentOf(bytes, etag));
        auto item = makeItem(QStringLiteral("/f.bin"));
        QCOMPARE(runAttempt(item), AttemptOutcome::completed);
        const auto requests = server->requests();
        // The one-byte probe comes first, then a plain request for the whole body. Its missing
        // Range header is what shows that no segments were used.
        QCOMPARE(requests.size(), 2);
        QCOMPARE(rangeHeader(requests[0]), QByteArray("bytes=0-0"));
        QVERIFY(!requests[1].hasHeader("Range"));
        // identity matters because sizes and offsets are counted in bytes of the file itself; a
        // compressed body would make Content-Length and the ranges refer to something else.
        for (const auto &request : requests) {
            QCOMPARE(request.header("Accept-Encoding"), QByteArray("identity"));
            QCOMPARE(request.header("Accept"), QByteArray("*/*"));
            QCOMPARE(request.header("User-Agent"), QByteArray(kDownloaderUserAgent));
        }
        QCOMPARE(fileBytes(item->filePath), bytes);
        QCOMPARE(item->totalBytes, size);
        QCOMPARE(item->receivedBytes, size);
        QCOMPARE(saves, 1);
        QVERIFY(leftovers().isEmpty());
    }

    void segmentedTransferJoinsTheParts()
    {
        const QByteArray bytes = randomBytes(7 * MiB + 123, 11);
        server->serveContent(QStringLiteral("/big.bin"), contentOf(bytes, "\"big-1\""));
        auto item = makeItem(QStringLiteral("/big.bin"));
        QCOMPARE(runAttempt(item), AttemptOutcome::completed);
        const auto requests = server->requests();
        QCOMPARE(requests.size(), 4);   // the probe, then three segments
        QCOMPARE(rangeHeader(requests[0]), QByteArray("bytes=0-0"));
        // A set, because the segments are fetched side by side and their requests can reach the
        // server in either order.
        QSet<QByteArray> segmentRanges;
        for (int i = 1; i < requests.size(); ++i) {
            QCOMPARE(requests[i].header("If-Range"), QByteArray("\"big-1\""));
            QCOMPARE(requests[i].header("Accept-Encoding"), QByteArray("identity"));
            segmentRanges.insert(rangeHeader(requests[i]));
        }
        // Rounded up like in downloadRanges: 7340155 bytes in three gives 2446719. The ranges are
        // 0-2446718, 2446719-4893437 and 4893438-7340154, the last one two bytes shorter.
        const qint64 length = (bytes.size() + 2) / 3;
        QCOMPARE(segmentRanges, (QSet<QByteArray>{"bytes=0-" + QByteArray::number(length - 1),
                                                  "bytes=" + QByteArray::number(length) + "-" + QByteArray::number(2 * length - 1),
                                                  "bytes=" + QByteArray::number(2 * length) + "-" + QByteArray::number(bytes.size() - 1)}));
        QCOMPARE(QCryptographicHash::hash(fileBytes(item->filePath), QCryptographicHash::Sha256),
                 QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
        QCOMPARE(item->totalBytes, qint64(bytes.size()));
        QVERIFY(leftovers().isEmpty());
        QCOMPARE(saves, 1);
    }

    // What each part file already holds is subtracted from its range. Part 0 is full and gets no
    // request; part 1 goes on at 2097152 + 12345 = 2109497; the other two are fetched whole. With
    // the probe that makes four requests.
    void segmentsResumeFromTheirPartFiles()
    {
        const QByteArray bytes = randomBytes(8 * MiB, 12);
        server->serveContent(QStringLiteral("/big.bin"), contentOf(bytes, "\"big-1\""));
        auto item = makeItem(QStringLiteral("/big.bin"));
        const QString target = QDir(folder).filePath(QStringLiteral("1-Film.bin"));
        item->filePath = target;
        // Part 0 complete, part 1 with a prefix, parts 2 and 3 absent; the record says the same file.
        writeFileBytes(downloadnaming::partFilePath(target, 0), bytes.left(2 * MiB));
        writeFileBytes(downloadnaming::partFilePath(target, 1), bytes.mid(2 * MiB, 12345));
        writeFileBytes(downloadnaming::resumeInfoPath(target), resumeRecord("\"big-1\"", 8388608));
        QCOMPARE(runAttempt(item), AttemptOutcome::completed);
        const auto requests = server->requests();
        QCOMPARE(requests.size(), 4);
        QSet<QByteArray> asked;
        for (int i = 1; i < requests.size(); ++i)
            asked.insert(rangeHeader(requests[i]));
        QCOMPARE(asked, (QSet<QByteArray>{"bytes=" + QByteArray::number(2 * MiB + 12345) + "-" + QByteArray::number(4 * MiB - 1),
                                          "bytes=" + QByteArray::number(4 * MiB) + "-" + QByteArray::number(6 * MiB - 1),
                                          "bytes=" + QByteArray::number(6 * MiB) + "-" + QByteArray::number(8 * MiB - 1)}));
        QCOMPARE(item->filePath, target);
        QVERIFY(fileBytes(target) == bytes);
        QVERIFY(leftovers().isEmpty());
    }

    // The recorded total equals the new size, so the differing tag alone must rule the old part
    // out. Had the 1 MiB of x been kept, the first segment would ask for bytes=1048576-2097151 and
    // the content check would fail as well.
    void partsOfAnotherEntityAreDiscarded()
    {
        const QByteArray bytes = randomBytes(4 * MiB, 13);
        server->serveContent(QStringLiteral("/big.bin"), contentOf(bytes, "\"new\""));
        auto item = makeItem(QStringLiteral("/big.bin"));
        const QString target = QDir(folder).filePath(QStringLiteral("1-Film.bin"));
        item->filePath = target;
        writeFileBytes(downloadnaming::partFilePath(target, 0), QByteArray(MiB, 'x'));
        writeFileBytes(downloadnaming::resumeInfoPath(target), resumeRecord("\"old\"", 4194304));
        QCOMPARE(runAttempt(item), AttemptOutcome::completed);
        for (const auto &request : server->requests().mid(1))
            QVERIFY(rangeHeader(request) == "bytes=0-" + QByteArray::number(2 * MiB - 1)
                    || rangeHeader(request) == "bytes=" + QByteArray::number(2 * MiB) + "-" + QByteArray::number(4 * MiB - 1));
        QVERIFY(fileBytes(target) == bytes);
    }

    void fallingBackToOneStreamDeletesParts()
    {
        const QByteArray bytes = randomBytes(5 * MiB, 14);
        server->serveContent(QStringLiteral("/big.bin"), contentOf(bytes, "W/\"weak-now\""));
        auto item = makeItem(QStringLiteral("/big.bin"));
        const QString target = QDir(folder).filePath(QStringLiteral("1-Film.bin"));
        item->filePath = target;
        writeFileBytes(downloadnaming::partFilePath(target, 0), QByteArray(MiB, 'x'));
        writeFileBytes(downloadnaming::partFilePath(target, 1), QByteArray(MiB, 'y'));
        writeFileBytes(downloadnaming::resumeInfoPath(target), resumeRecord("\"old\"", 5242880));
        QCOMPARE(runAttempt(item), AttemptOutcome::completed);
        QVERIFY(leftovers().isEmpty());
        // The single stream gets a new path rather than reusing the one the old parts belonged to.
        QVERIFY(item->filePath != target);
        QVERIFY(fileBytes(item->filePath) == bytes);
    }

    void aSegmentAnsweredWithTheWholeFileFails()
    {
        const QByteArray bytes = randomBytes(4 * MiB, 15);
        int calls = 0;
        // The file changes after the probe: If-Range no longer matches, so the server sends it all.
        server->on("GET", QStringLiteral("/big.bin"), [&](const TestRequest &request) {
            const TestContent content = contentOf(bytes, ++calls == 1 ? "\"v1\"" : "\"v2\"");
            return TestServer::contentResponse(request, content);
        });
        auto item = makeItem(QStringLiteral("/big.bin"));
        QCOMPARE(failureOf(item), QStringLiteral("Server stopped supporting ranged download."));
        // The target is created only by joining full parts, so it must not exist here, while the
        // record stays for a later attempt.
        QVERIFY(QFileInfo::exists(downloadnaming::resumeInfoPath(item->filePath)));
        QVERIFY(!QFileInfo::exists(item->filePath));
    }

    void cancelDuringSegmentsDeletesParts()
    {
        const QByteArray bytes = randomBytes(4 * MiB, 16);
        server->serveContent(QStringLiteral("/big.bin"), contentOf(bytes, "\"v1\""));
        // Slowed down so that the stop at 256 KiB falls well before the end of the 4 MiB body.
        server->setBytesPerSecond(2 * MiB);
        auto item = makeItem(QStringLiteral("/big.bin"));
        stopOnceReceived(item, 256 * 1024, DownloadAttempt::Stop::canceled);
        QCOMPARE(runAttempt(item), AttemptOutcome::canceled);
        // Canceling also clears the path in the item, so that it no longer points to a deleted
        // file. The listing below is unfiltered: a target file would be caught too, not just
        // parts.
        QVERIFY(item->filePath.isEmpty());
        QVERIFY(leftovers().isEmpty());
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    }

    void pauseDuringSegmentsKeepsParts()
    {
        const QByteArray bytes = randomBytes(4 * MiB, 17);
        server->serveContent(QStringLiteral("/big.bin"), contentOf(bytes, "\"v1\""));
        server->setBytesPerSecond(2 * MiB);
        auto item = makeItem(QStringLiteral("/big.bin"));
        stopOnceReceived(item, 256 * 1024, DownloadAttempt::Stop::paused);
        QCOMPARE(runAttempt(item), AttemptOutcome::paused);
        QVERIFY(QFileInfo::exists(downloadnaming::partFilePath(item->filePath, 0)));
        QVERIFY(!QFileInfo::exists(item->filePath));

        // The next attempt asks each part only for what it lacks.
        const qint64 have0 = QFileInfo(downloadnaming::partFilePath(item->filePath, 0)).size();
        const qint64 have1 = QFileInfo(downloadnaming::partFilePath(item->filePath, 1)).size();
        // The bytes that had been reported when the stop took effect must be in the part files;
        // otherwise the progress shown would be ahead of what a resume can use.
        QVERIFY(have0 + have1 >= 256 * 1024);
        // Both parts must be unfinished, or the second attempt would have no request for one of
        // them and the set below would not match.
        QVERIFY(have0 < 2 * MiB && have1 < 2 * MiB);
        server->setBytesPerSecond(0);
        server->clearLog();
        // The item's receivedBytes is already past stopAt, so leaving watched set would pause the
        // second attempt at its first look at the mark. stop itself still says paused and has to
        // be cleared as well.
        watched.reset();
        stop = DownloadAttempt::Stop::none;
        QCOMPARE(runAttempt(item), AttemptOutcome::completed);
        QSet<QByteArray> asked;
        for (const auto &request : server->requests().mid(1))
            asked.insert(rangeHeader(request));
        // Part 1 begins at 2 MiB in the file, so its own size is added to that offset. With 150000
        // and 100000 bytes held, the requests are bytes=150000-2097151 and bytes=2197152-4194303.
        QCOMPARE(asked, (QSet<QByteArray>{"bytes=" + QByteArray::number(have0) + "-" + QByteArray::number(2 * MiB - 1),
                                          "bytes=" + QByteArray::number(2 * MiB + have1) + "-" + QByteArray::number(4 * MiB - 1)}));
        QVERIFY(fileBytes(item->filePath) == bytes);
    }

    // A single stream is written straight to the target, so here the target itself holds the first
    // 1000 bytes. Such a resume sends no probe: one open-ended request with the recorded tag in
    // If-Range both checks the file and fetches the rest.
    void resumeAppendsAMatchingRange()
    {
        const QByteArray bytes = randomBytes(MiB, 18);
        server->serveContent(QStringLiteral("/f.bin"), contentOf(bytes, "\"v1\""));
        auto item = makeItem(QStringLiteral("/f.bin"));
        const QString held = QDir(folder).filePath(QStringLiteral("1-Film.bin"));
        writeFileBytes(held, bytes.left(1000));
        writeFileBytes(downloadnaming::resumeInfoPath(held), resumeRecord("\"v1\"", 1048576));
        item->filePath = held;
        item->totalBytes = bytes.size();
        QCOMPARE(runAttempt(item), AttemptOutcome::completed);
        QCOMPARE(server->requestCount(), 1);
        QCOMPARE(rangeHeader(server->lastRequest()), QByteArray("bytes=1000-"));
        QCOMPARE(server->lastRequest().header("If-Range"), QByteArray("\"v1\""));
        QCOMPARE(item->filePath, held);
        QCOMPARE(item->totalBytes, qint64(bytes.size()));
        QVERIFY(fileBytes(held) == bytes);
        QVERIFY(leftovers().isEmpty());
    }

    void resumeOfAnotherFileStartsOver_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("the server ignores ranges (200)") << 0;
        QTest::newRow("the entity changed (If-Range fails, 200)") << 1;
        QTest::newRow("206 from another offset") << 2;
        QTest::newRow("206 with another total") << 3;
    }

    // The held 1000 bytes must not be joined to a reply that does not continue them. They are
    // filled with z, so a wrong append shows up in the content check. In each case the old file is
    // deleted and the whole body goes to a new path.
    void resumeOfAnotherFileStartsOver()
    {
        QFETCH(int, kind);
        const QByteArray bytes = randomBytes(MiB, 19);
        TestContent content = contentOf(bytes, kind == 1 ? "\"v2\"" : "\"v1\"");
        content.acceptRanges = kind != 0;
        server->on("GET", QStringLiteral("/f.bin"), [content, kind](const TestRequest &request) {
            TestResponse response = TestServer::contentResponse(request, content);
            // Only the resume request gets the forged 206; the requests of the fresh start are
            // answered normally, so the attempt can still complete.
            if (request.header("Range") == "bytes=1000-" && kind >= 2) {
                response.status = 206;
                response.body = content.bytes.mid(500);
                // The genuine header has to go first, or the reply would carry two Content-Range
                // values. Kind 2 starts at 500 instead of 1000; kind 3 starts where asked, but its
                // total of 2001000 contradicts the known 1048576.
                response.headers.removeIf([](const auto &h) { return h.first == "Content-Range"; });
                response.addHeader("Content-Range", kind == 2 ? "bytes 500-1048575/1048576" : "bytes 1000-2000999/2001000");
            }
            return response;
        });
        auto item = makeItem(QStringLiteral("/f.bin"));
        const QString held = QDir(folder).filePath(QStringLiteral("1-Film.bin"));
        writeFileBytes(held, QByteArray(1000, 'z'));
        writeFileBytes(downloadnaming::resumeInfoPath(held), resumeRecord("\"v1\"", 1048576));
        item->filePath = held;
        item->totalBytes = bytes.size();
        QCOMPARE(runAttempt(item), AttemptOutcome::completed);
        QVERIFY(item->filePath != held);
        QVERIFY(!QFileInfo::exists(held));
        QVERIFY(fileBytes(item->filePath) == bytes);
        QCOMPARE(item->receivedBytes, qint64(bytes.size()));
        QVERIFY(leftovers().isEmpty());
    }

    // The file holds 1000 bytes, numbered 0 to 999, so a resume asks for bytes=1000- and no such
    // byte exists. The attempt fails with the status in its message and clears the path, which
    // makes the next attempt a fresh one instead of repeating the same request.
    void resumeAnswered416StartsCleanNextTime()
    {
        const QByteArray bytes = randomBytes(1000, 20);
        server->serveContent(QStringLiteral("/f.bin"), contentOf(bytes, "\"v1\""));
        auto item = makeItem(QStringLiteral("/f.bin"));
        const QString held = QDir(folder).filePath(QStringLiteral("1-Film.bin"));
        writeFileBytes(held, bytes);   // complete already, but paused after its last chunk
        item->filePath = held;
        item->totalBytes = bytes.size();
        QCOMPARE(failureOf(item), QStringLiteral("دانلود ناموفق بود: HTTP 416"));
        QVERIFY(item->filePath.isEmpty());
        server->clearLog();
        QCOMPARE(runAttempt(item), AttemptOutcome::completed);
        QVERIFY(!server->lastRequest().hasHeader("Range"));
        QVERIFY(fileBytes(item->filePath) == bytes);
    }

    void aRedirectedLinkIsFollowedToTheFile_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("status");
        QTest::newRow("one stream, 302") << qint64(MiB) << 302;
        QTest::newRow("segments, 307") << 6 * MiB << 307;
    }

    void aRedirectedLinkIsFollowedToTheFile()
    {
        // Download hosts hand out links that redirect to the storage that holds the bytes.
        QFETCH(qint64, size);
        QFETCH(int, status);
        const QByteArray bytes = randomBytes(size, 31);
        server->serveContent(QStringLiteral("/store/f.bin"), contentOf(bytes, "\"v1\""));
        // The redirect target is a path without a host, so it has to be resolved against the
        // address of the request. The 307 row must be followed for the probe and for the segments.
        server->on("GET", QStringLiteral("/go/f.bin"), TestResponse::redirect(status, QByteArray("/store/f.bin")));
        auto item = makeItem(QStringLiteral("/go/f.bin"));
        QCOMPARE(runAttempt(item), AttemptOutcome::completed);
        QCOMPARE(item->totalBytes, size);
        QVERIFY(fileBytes(item->filePath) == bytes);
        QVERIFY(leftovers().isEmpty());
    }

    void statusFailure()
    {
        server->on("GET", QStringLiteral("/f.bin"), TestResponse::withStatus(503, "busy"));
        auto item = makeItem(QStringLiteral("/f.bin"));
        QCOMPARE(failureOf(item), QStringLiteral("دانلود ناموفق بود: HTTP 503"));
        QVERIFY(item->filePath.isEmpty());
    }

    // The item is made while the server still exists, because makeItem asks it for the URL.
    // Deleting the server then frees the port, and a connection to it on the loopback address is
    // refused at once.
    void connectionRefused()
    {
        auto item = makeItem(QStringLiteral("/f.bin"));
        const quint16 port = server->port();
        delete server;
        server = nullptr;
        item->url = QStringLiteral("http://127.0.0.1:%1/f.bin").arg(port);
        QCOMPARE(failureOf(item),
                 QStringLiteral("اتصال به سرور دانلود برقرار نشد. دوباره تلاش کنید یا با اینترنت دیگری امتحان کنید."));
        // Gives the fixture a server again for cleanup to delete.
        server = new TestServer(this);
    }

    void aDroppedBodyFailsAndStaysResumable()
    {
        const QByteArray bytes = randomBytes(MiB, 21);
        server->on("GET", QStringLiteral("/f.bin"), [bytes](const TestRequest &request) {
            TestResponse response = TestServer::contentResponse(request, contentOf(bytes, "\"v1\""));
            // The probe and the later resume both carry a Range header and are answered in full;
            // only the plain stream is cut.
            if (!request.hasHeader("Range"))
                response.dropAfter = 300000;
            return response;
        });
        auto item = makeItem(QStringLiteral("/f.bin"));
        const QString failure = failureOf(item);
        QVERIFY2(!failure.isEmpty(), "a cut body must not complete");
        QVERIFY(QFileInfo::exists(item->filePath));
        const qint64 have = QFileInfo(item->filePath).size();
        // No exact size is demanded, since how much of the sent data reaches the file before the
        // drop is noticed can vary. The resume must start from the size on disk, whatever it is.
        QVERIFY(have > 0 && have < bytes.size());
        QCOMPARE(item->totalBytes, qint64(bytes.size()));

        server->clearLog();
        QCOMPARE(runAttempt(item), AttemptOutcome::completed);
        QCOMPARE(rangeHeader(server->lastRequest()), "bytes=" + QByteArray::number(have) + "-");
        QCOMPARE(server->lastRequest().header("If-Range"), QByteArray("\"v1\""));
        QVERIFY(fileBytes(item->filePath) == bytes);
    }

    void aShortBodyWithoutAnErrorStillFails()
    {
        // Declares more than it sends and closes: the length check catches it.
        server->on("GET", QStringLiteral("/f.bin"), [](const TestRequest &request) {
            if (request.hasHeader("Range"))
                return TestResponse::withStatus(200);   // no ranges here: one stream follows
            TestResponse response = TestResponse::ok(QByteArray(1000, 'a'), "video/mp4");
            response.declaredLength = 5000;
            return response;
        });
        auto item = makeItem(QStringLiteral("/f.bin"));
        // The server was reached: the network layer's own text for a body cut short, not the
        // unreachable-server message.
        QCOMPARE(failureOf(item), QStringLiteral("Connection closed"));
        // The total comes from the declared length and is kept after the failure, although only
        // 1000 bytes were sent.
        QCOMPARE(item->totalBytes, qint64(5000));
        QVERIFY(item->receivedBytes < 5000);
    }

    void aStalledBodyTimesOut()
    {
        TestResponse response = TestResponse::ok(QByteArray(100000, 'a'), "video/mp4");
        response.stallAfter = 1000;
        response.stallFor = -1ms;
        server->on("GET", QStringLiteral("/f.bin"), response);
        auto item = makeItem(QStringLiteral("/f.bin"));
        QCOMPARE(failureOf(item), QStringLiteral("زمان اتصال به سرور دانلود تمام شد. دوباره تلاش کنید."));
        // The bytes that arrived before the stall stay on disk, so the 400 ms idle timeout costs
        // no progress.
        QCOMPARE(QFileInfo(item->filePath).size(), 1000);
    }

    void progressNotifiesAtABoundedRate()
    {
        const QByteArray bytes = randomBytes(3 * MiB, 22);
        server->serveContent(QStringLiteral("/f.bin"), contentOf(bytes, "\"v1\""));
        server->setBytesPerSecond(3 * MiB);
        // Set before runAttempt, which hands the attempt its own copy of the tuning. At 3 MiB per
        // second the body takes about a second, which leaves room for well over the three notices
        // required below.
        tuning.notifyInterval = 100ms;
        tuning.speedSampleInterval = 200ms;
        auto item = makeItem(QStringLiteral("/f.bin"));
        QList<qint64> noticedAt;
        qint64 bestSpeed = 0;
        QElapsedTimer clock;
        announced = [&](const TransferState &state) {
            noticedAt << clock.elapsed();
            bestSpeed = std::max(bestSpeed, state.speedBytesPerSecond);
        };
        clock.start();
        QCOMPARE(runAttempt(item), AttemptOutcome::completed);
        QVERIFY(noticedAt.size() >= 3);
        // Each notice waits out a whole interval after the one before, on a clock that started after
        // this one: the k-th comes k intervals after the start at the earliest, however slow the machine.
        for (qsizetype k = 0; k < noticedAt.size(); ++k)
            QVERIFY2(noticedAt[k] >= 100 * (k + 1), qPrintable(QStringLiteral("notice %1 at %2 ms").arg(k + 1).arg(noticedAt[k])));
        // Every sample spans at least its interval, so none can claim more than the whole file in it.
        QVERIFY(bestSpeed > 0);
        // The bound is 3145728 * 1000 / 200 = 15728640 bytes per second: the whole file within one
        // 200 ms sample.
        QVERIFY(bestSpeed <= bytes.size() * 1000 / 200);
    }

    void resumeWithOnlyALastModifiedDate_data()
    {
        QTest::addColumn<int>("server");
        QTest::addColumn<bool>("appends");
        QTest::newRow("unchanged: the range is appended") << 0 << true;
        QTest::newRow("changed: If-Range fails, the whole file again") << 1 << false;
        QTest::newRow("changed, a 206 that ignores If-Range: starts over") << 2 << false;
    }

    // Without an etag the date has to serve as the validator. The first attempt is cut at 300000
    // bytes, and the second must append only if the date still matches. The column named server
    // hides the member here, hence this->server.
    void resumeWithOnlyALastModifiedDate()
    {
        QFETCH(int, server);
        QFETCH(bool, appends);
        const QByteArray date = "Tue, 01 Oct 2024 10:00:00 GMT";
        TestContent first = contentOf(randomBytes(MiB, 40), {});
        first.lastModified = date;
        TestContent second = server == 0 ? first : contentOf(randomBytes(MiB, 41), {});
        if (server != 0)
            second.lastModified = "Wed, 02 Oct 2024 10:00:00 GMT";
        // Call 1 is the probe and call 2 the stream that gets cut; from call 3 on the server hands
        // out the second file, which equals the first in row 0.
        int calls = 0;
        this->server->on("GET", QStringLiteral("/f.bin"), [&](const TestRequest &request) {
            ++calls;
            TestResponse response = TestServer::contentResponse(request, calls <= 2 ? first : second);
            if (calls == 2)
                response.dropAfter = 300000;   // the first attempt's stream (after its probe) is cut
            // Offset and total are just what the resume expects, since both files are 1 MiB. Only
            // the differing Last-Modified in the reply tells that these bytes belong to another
            // file.
            if (server == 2 && calls > 2 && request.header("Range") == "bytes=300000-") {
                // A server that does not honour If-Range: the range of a file that changed.
                response.status = 206;
                response.body = second.bytes.mid(300000);
                response.headers.removeIf([](const auto &h) { return h.first == "Content-Range"; });
                response.addHeader("Content-Range", "bytes 300000-1048575/1048576");
            }
            return response;
        });
        auto item = makeItem(QStringLiteral("/f.bin"));
        QVERIFY(!failureOf(item).isEmpty());
        const QString held = item->filePath;
        QCOMPARE(QFileInfo(held).size(), 300000);

        this->server->clearLog();
        QCOMPARE(runAttempt(item), AttemptOutcome::completed);
        // The toolkit may still send its own retry of the cut stream late; the resume is the request
        // with a validator.
        const QList<TestRequest> requests = this->server->requests();
        const auto found = std::find_if(requests.begin(), requests.end(),
                                        [](const TestRequest &r) { return r.hasHeader("If-Range"); });
        QVERIFY(found != requests.end());
        const TestRequest resume = *found;
        QCOMPARE(resume.header("Range"), QByteArray("bytes=300000-"));
        QCOMPARE(resume.header("If-Range"), date);
        // An append keeps the held path, while starting over picks a new one, so the path shows
        // which way was taken.
        QCOMPARE(item->filePath == held, appends);
        QVERIFY(fileBytes(item->filePath) == second.bytes);
        QCOMPARE(item->receivedBytes, qint64(MiB));
        QVERIFY(leftovers().isEmpty());
    }

    void aSegmentShorterThanItsRangeIsResumed()
    {
        const QByteArray bytes = randomBytes(4 * MiB, 42);
        bool cut = false;
        // The second segment's answer is a whole, well-framed reply that carries too little.
        server->on("GET", QStringLiteral("/big.bin"), [&](const TestRequest &request) {
            TestResponse response = TestServer::contentResponse(request, contentOf(bytes, "\"v1\""));
            // The flag limits the shortened reply to the first time. No larger length is declared,
            // so the network layer sees no error, and only comparing the part with its range of
            // 2097152 bytes reveals the shortfall.
            if (!cut && request.header("Range") == "bytes=2097152-4194303") {
                cut = true;
                response.body = response.body.left(1000);
            }
            return response;
        });
        auto item = makeItem(QStringLiteral("/big.bin"));
        QCOMPARE(failureOf(item), QStringLiteral("A download segment is incomplete."));
        const QString target = item->filePath;
        // Part 0 is complete even though its neighbour failed, and part 1 keeps its 1000 bytes.
        // The next attempt therefore asks for a single range, starting at 2097152 + 1000 =
        // 2098152.
        QCOMPARE(QFileInfo(downloadnaming::partFilePath(target, 0)).size(), 2 * MiB);
        QCOMPARE(QFileInfo(downloadnaming::partFilePath(target, 1)).size(), 1000);
        QVERIFY(!QFileInfo::exists(target));

        server->clearLog();
        QCOMPARE(runAttempt(item), AttemptOutcome::completed);
        QCOMPARE(server->requestCount(), 2);   // the probe and the missing bytes of part 1
        QCOMPARE(rangeHeader(server->lastRequest()), QByteArray("bytes=2098152-4194303"));
        QVERIFY(fileBytes(target) == bytes);
        QVERIFY(leftovers().isEmpty());
    }

    void aJoinCutShortByACrashIsJoinedAgain()
    {
        // The process died while appending part 1 to part 0: part 0 runs past its range.
        const QByteArray bytes = randomBytes(4 * MiB, 43);
        server->serveContent(QStringLiteral("/big.bin"), contentOf(bytes, "\"v1\""));
        auto item = makeItem(QStringLiteral("/big.bin"));
        const QString target = QDir(folder).filePath(QStringLiteral("1-Film.bin"));
        item->filePath = target;
        // Part 0 is 5000 bytes longer than its range. It counts as complete, but has to be cut
        // back to 2 MiB before part 1 is appended, or those 5000 bytes would appear twice in the
        // result.
        writeFileBytes(downloadnaming::partFilePath(target, 0), bytes.left(2 * MiB + 5000));
        writeFileBytes(downloadnaming::partFilePath(target, 1), bytes.mid(2 * MiB));
        writeFileBytes(downloadnaming::resumeInfoPath(target), resumeRecord("\"v1\"", 4 * MiB));
        QCOMPARE(runAttempt(item), AttemptOutcome::completed);
        QCOMPARE(server->requestCount(), 1);   // the probe: both parts were whole
        QCOMPARE(item->filePath, target);
        QVERIFY(fileBytes(target) == bytes);
        QVERIFY(leftovers().isEmpty());
    }

    // Joining appends the later parts to part 0, and returns an error text, empty on success. The
    // ranges here are 0-9 and 10-19. After a failure part 0 must still be 10 bytes long and the
    // target absent, so the same call succeeds once part 1 is there.
    void joinFailureLeavesPartsJoinable()
    {
        const QString target = QDir(folder).filePath(QStringLiteral("1-x.bin"));
        writeFileBytes(downloadnaming::partFilePath(target, 0), QByteArray(10, 'a'));
        // Part 1 is missing: the append fails, part 0 keeps its own range only.
        const QString error = downloadfiles::joinParts(target, downloadRanges(20, 2));
        QVERIFY(!error.isEmpty());
        QCOMPARE(QFileInfo(downloadnaming::partFilePath(target, 0)).size(), 10);
        QVERIFY(!QFileInfo::exists(target));
        writeFileBytes(downloadnaming::partFilePath(target, 1), QByteArray(10, 'b'));
        QVERIFY(downloadfiles::joinParts(target, downloadRanges(20, 2)).isEmpty());
        QCOMPARE(fileBytes(target), QByteArray(10, 'a') + QByteArray(10, 'b'));
        QVERIFY(leftovers().isEmpty());
    }

    void deletionStaysInsideTheFolder()
    {
        // init removed the folder, and no attempt runs here that would create it again.
        QDir().mkpath(folder);
        // The path starts with the folder's own text but leads out of it, so the deletion must
        // resolve the dots before it decides.
        const QString outside = QDir(folder).filePath(QStringLiteral("../outside.bin"));
        writeFileBytes(outside, "keep");
        waitTask(downloadfiles::deleteDownloadFiles(outside, folder));
        QVERIFY(QFileInfo::exists(outside));
        const QString inside = QDir(folder).filePath(QStringLiteral("1-in.bin"));
        writeFileBytes(inside, "go");
        // Part 2 stands alone, without parts 0 and 1: the deletion must not stop at the first part
        // number that has no file.
        writeFileBytes(downloadnaming::partFilePath(inside, 2), "go");
        waitTask(downloadfiles::deleteDownloadFiles(inside, folder));
        QVERIFY(!QFileInfo::exists(inside));
        QVERIFY(!QFileInfo::exists(downloadnaming::partFilePath(inside, 2)));
        // This file lies next to the folder, where init does not clear up, so the test removes it
        // itself.
        QFile::remove(outside);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the output of moc has to be included after
// it for the meta-object and the test slots to be found.
APP_TEST_MAIN(DownloadTransferTest)
#include "tst_download_transfer.moc"
