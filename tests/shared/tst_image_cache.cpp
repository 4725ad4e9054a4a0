/*
 * Follows a picture from its address to the screen: the address is normalised, the bytes are
 * downloaded into a file cache, decoded to a target size, kept in memory and painted by the view.
 * A local test server counts requests, which shows when a download is shared, repeated or avoided.
 * Age limits are tested by replacing the cache's clock, so no test waits for days. Clock, timings
 * and memory limits are process-wide and are reset after each test, while behaviour that belongs
 * to a fresh process or to several at once runs in child processes.
 */
#include "shared/decoded_image_cache.h"
#include "shared/image_file_cache.h"
#include "shared/network_image.h"

#include "build_config.h"
#include "child_process.h"
#include "data/api_client.h"
#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The format has no alpha, so the colour read back from a painted view is exactly the one filled
// in here.
QByteArray pngOf(QColor color, QSize size = {66, 100})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return pngOf(image);
}

// Places bytes under the very name the cache would use, with a chosen modification time, as if an
// earlier run had stored them. Gives false if opening, writing in full or setting the time fails.
bool writeCacheFile(const QString &url, const QByteArray &bytes, const QDateTime &modified)
{
    QDir().mkpath(ImageFileCache::cacheDirectory());
    QFile file(ImageFileCache::filePath(url));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.flush();   // a later flush would touch the time again
    return file.setFileTime(modified, QFileDevice::FileModificationTime);
}

QStringList temporaryFiles()
{
    return QDir(ImageFileCache::cacheDirectory()).entryList({QStringLiteral("*.tmp")}, QDir::Files);
}

QColor centreColour(QWidget &widget)
{
    const QImage shot = widget.grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

// None of the test pictures uses this colour, so a view's centre pixel tells whether it still
// shows the placeholder.
const QColor kPlaceholder(20, 30, 40);

// A fresh process: its first download prepares the folder and sweeps it.
int firstDownloadChild(const QStringList &arguments)
{
    // The address is a parameter and not a capture: a coroutine copies its parameters into its own
    // frame, while captures stay in the lambda object. The other load calls here do the same.
    testsupport::waitTask([](QString url) -> QCoro::Task<> { co_await ImageFileCache::load(url); }(arguments.value(0)));
    return 0;
}
// The comma expression makes the registration a side effect of initialising a constant, so it
// happens during static initialisation. The test that starts the child checks the constant first.
const bool kChildRegistered = (testsupport::registerChild("first-download", firstDownloadChild), true);

// One of several processes that fetch the same image at the same moment.
int racingWriterChild(const QStringList &arguments)
{
    // Reports ready and then holds back until the parent says go, so that the racing processes
    // start their downloads together.
    if (!testsupport::announceAndAwaitGo("ready"))
        return 1;
    const auto file = testsupport::waitTask([](QString url) -> QCoro::Task<ImageFileCache::File> {
        co_return co_await ImageFileCache::load(url);
    }(arguments.value(0)), std::chrono::seconds(40));
    // The parent reads this line to learn whether this process's own load gave a file.
    std::puts(file ? "file" : "none");
    return 0;
}
const bool kRacingWriterRegistered = (testsupport::registerChild("racing-writer", racingWriterChild), true);

} // namespace

// Lets the input struct be a data column in the decode size test.
Q_DECLARE_METATYPE(AppNetworkImage::DecodeInput)

namespace {

} // namespace

class ImageCacheTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();

    void cacheFileName_data();
    void cacheFileName();
    void normalizesFormerHost_data();
    void normalizesFormerHost();
    void freshness_data();
    void freshness();
    void decodeSize_data();
    void decodeSize();

    void blankUrlTouchesNothing();
    void onlyWebUrlsAreFetched();
    void twoViewsShareOneDownload();
    void formerHostMovesToTheClientsService();
    void failedDownloadLeavesNoFile_data();
    void failedDownloadLeavesNoFile();
    void silentServerGivesNone_data();
    void silentServerGivesNone();
    void fileOnDiskAtFreshnessBoundary_data();
    void fileOnDiskAtFreshnessBoundary();
    void rememberedFileAtFreshnessBoundary();
    void firstDownloadSweepsStaleFiles();
    void processesRacingOnOneImageLeaveOneWholeFile();
    void remembersAtMost320Files();
    void secondViewPaintsDecodedImageAtOnce();
    void pictureCoversTheBoxWithRoundedCorners();
    void decodedCacheKeepsItsLimits();
};

// Qt Test calls this after each test and each data row, also after a failed one. It resets the
// settings but not the files or remembered entries, so the tests keep to addresses of their own.
void ImageCacheTest::cleanup()
{
    ImageFileCache::setClock({});
    ImageFileCache::setTimings({});
    DecodedImageCache::setLimits(DecodedImageCache::kDefaultMaximumImages, DecodedImageCache::kDefaultMaximumBytes);
}

// A name that starts with a dot is only the expected ending; any other is the whole file name.
void ImageCacheTest::cacheFileName_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("negative hash keeps its sign, no padding") << "abc" << "-18e05de6fabea8b5.img";
    QTest::newRow("short hash padded to 16") << "aa" << "089c4307b54596b7.img";
    QTest::newRow("upper-case extension lower-cased") << "http://h/a/POSTER.JPEG" << ".jpeg";
    QTest::newRow("unknown extension") << "http://h/a/poster.gif" << ".img";
    // The extension comes from the path alone: the .jpg inside the query must not win over .png.
    QTest::newRow("query does not count") << "http://h/a/poster.png?x=.jpg" << ".png";
    QTest::newRow("webp") << "http://h/a/p.webp" << ".webp";
    QTest::newRow("avif") << "http://h/a/p.avif" << ".avif";
}

void ImageCacheTest::cacheFileName()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    const QFileInfo file(ImageFileCache::filePath(url));
    // Whatever the address contains, the file must lie directly in the cache folder.
    QCOMPARE(QDir(file.absolutePath()), QDir(ImageFileCache::cacheDirectory()));
    QVERIFY2(file.fileName().endsWith(name), qPrintable(file.fileName()));
    if (name.startsWith(u'.'))
        QVERIFY(file.fileName().size() - name.size() >= 16);   // the key, at least 16 characters
    else
        QCOMPARE(file.fileName(), name);
}

void ImageCacheTest::normalizesFormerHost_data()
{
    // The expected addresses are built from the configured service, including its port if it has
    // one, so the rows hold for whatever the build is set to.
    const QUrl base(BuildConfig::apiBaseUrl());
    const QString legacy = BuildConfig::legacyApiHost();
    const QString current = base.scheme() + QStringLiteral("://") + base.authority();
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    // Several steps in one row: surrounding spaces go, scheme and host are replaced, and path,
    // query and fragment stay.
    QTest::newRow("former host storage path moves")
        << QStringLiteral("  http://%1/storage/p/a.jpg?w=1#top ").arg(legacy)
        << current + QStringLiteral("/storage/p/a.jpg?w=1#top");
    QTest::newRow("former host in capitals")
        << QStringLiteral("http://%1/storage/a.jpg").arg(legacy.toUpper()) << current + QStringLiteral("/storage/a.jpg");
    // The former host alone is not enough: outside the storage path only the spaces are removed.
    QTest::newRow("other path on the former host")
        << QStringLiteral(" http://%1/media/a.jpg").arg(legacy) << QStringLiteral("http://%1/media/a.jpg").arg(legacy);
    QTest::newRow("storage path on another host")
        << QStringLiteral("http://cdn.example.test/storage/a.jpg ") << QStringLiteral("http://cdn.example.test/storage/a.jpg");
    // Text that does not parse as an address is handed back trimmed, not dropped.
    QTest::newRow("not a URL") << QStringLiteral(" http://[bad ") << QStringLiteral("http://[bad");
    QTest::newRow("empty") << QStringLiteral("   ") << QString();
}

void ImageCacheTest::normalizesFormerHost()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(normalizeAppImageUrl(url), expected);
}

void ImageCacheTest::formerHostMovesToTheClientsService()
{
    TestServer server;
    server.on("GET", QStringLiteral("/storage/p/moved.png"), TestResponse::ok(pngOf(Qt::blue), "image/png"));
    // Points the shared client at the test server. The moved address has to follow the client's
    // current service and not the value built in, and it keeps only the origin: /api does not
    // appear in the result.
    api().resetForTests(server.url(QStringLiteral("/api")).toString());
    // A failing check returns from the test early, and the guard restores the shared client then
    // too.
    const auto restore = qScopeGuard([] { api().resetForTests(BuildConfig::apiBaseUrl()); });
    const QString former = QStringLiteral("http://%1/storage/p/moved.png").arg(BuildConfig::legacyApiHost());
    QCOMPARE(normalizeAppImageUrl(former), server.url(QStringLiteral("/storage/p/moved.png")).toString());

    AppNetworkImage view;
    view.setPlaceholderColor(kPlaceholder);
    view.resize(66, 100);
    view.setUrl(former);
    QVERIFY(testsupport::waitUntil([&] { return view.showsImage(); }));
    QCOMPARE(server.requests(QStringLiteral("/storage/p/moved.png")).size(), 1);
    QCOMPARE(centreColour(view), QColor(Qt::blue));
}

void ImageCacheTest::freshness_data()
{
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<bool>("fresh");
    // 7 x 24 x 3600 x 1000 = 604,800,000 ms. The limit itself still counts as fresh; one
    // millisecond more does not.
    const qint64 week = 7LL * 24 * 3600 * 1000;
    QTest::newRow("exactly seven days") << week << true;
    QTest::newRow("one millisecond older") << week + 1 << false;
    QTest::newRow("one second older") << week + 1000 << false;
    QTest::newRow("just written") << qint64(0) << true;
    // A negative age puts the file an hour ahead of the clock, which counts as fresh.
    QTest::newRow("in the future") << qint64(-3600 * 1000) << true;
}

void ImageCacheTest::freshness()
{
    QFETCH(qint64, ageMs);
    QFETCH(bool, fresh);
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);
    // The cache's clock is fixed to the same instant the age is subtracted from, so the boundary
    // is exact to the millisecond.
    ImageFileCache::setClock([now] { return now; });
    QCOMPARE(isImageCacheEntryFresh(now.addMSecs(-ageMs)), fresh);
}

void ImageCacheTest::decodeSize_data()
{
    using Input = AppNetworkImage::DecodeInput;
    QTest::addColumn<Input>("input");
    QTest::addColumn<QSize>("expected");
    // Fills the input from positional values; an empty optional means that the caller gave no such
    // size.
    const auto make = [](qreal ratio, std::optional<qreal> w, std::optional<qreal> h, std::optional<int> cw,
                         std::optional<int> ch, bool single, std::optional<qreal> maxW = {}, std::optional<qreal> maxH = {}) {
        Input input;
        input.devicePixelRatio = ratio;
        input.width = w;
        input.height = h;
        input.cacheWidth = cw;
        input.cacheHeight = ch;
        input.singleDimension = single;
        input.maxWidth = maxW;
        input.maxHeight = maxH;
        return input;
    };
    // 44 x 1.25 = 55 exactly, and 58 x 1.25 = 72.5 goes up to 73.
    QTest::newRow("layout size times ratio, halves rounded up") << make(1.25, 44, 58, {}, {}, false) << QSize(55, 73);
    // The explicit 330 x 500 is taken as it is, not multiplied by the ratio of 2.
    QTest::newRow("explicit decode size wins") << make(2, 44, 58, 330, 500, false) << QSize(330, 500);
    // A ratio of 4 counts as 3, so 10 x 20 becomes 30 x 60.
    QTest::newRow("ratio clamped to 3") << make(4, 10, 20, {}, {}, false) << QSize(30, 60);
    QTest::newRow("ratio clamped to 1") << make(0.5, 10, 20, {}, {}, false) << QSize(10, 20);
    QTest::newRow("offered space when no layout size") << make(1, {}, {}, {}, {}, false, 120, 80) << QSize(120, 80);
    // Infinite space says nothing about the width, so that side becomes 0 and only the height is
    // bound.
    QTest::newRow("unbounded space leaves a side open")
        << make(1, {}, {}, {}, {}, false, std::numeric_limits<qreal>::infinity(), 80) << QSize(0, 80);
    // With a single dimension one side is always left at 0. The height is kept only when a decode
    // height is given without a decode width; in the other cases the width is.
    QTest::newRow("single: only cache height given keeps the height")
        << make(1, 44, 58, {}, 200, true) << QSize(0, 200);
    QTest::newRow("single: cache width given keeps the width") << make(1, 44, 58, 100, 200, true) << QSize(100, 0);
    QTest::newRow("single: nothing explicit keeps the width") << make(1, 44, 58, {}, {}, true) << QSize(44, 0);
}

void ImageCacheTest::decodeSize()
{
    QFETCH(AppNetworkImage::DecodeInput, input);
    QFETCH(QSize, expected);
    QCOMPARE(AppNetworkImage::decodeSize(input), expected);
}

void ImageCacheTest::blankUrlTouchesNothing()
{
    TestServer server;
    // Removed beforehand so that its absence afterwards means something: a blank address must not
    // even cause the folder to be created.
    QDir(ImageFileCache::cacheDirectory()).removeRecursively();
    const auto file = testsupport::waitTask([]() -> QCoro::Task<ImageFileCache::File> {
        co_return co_await ImageFileCache::load(QStringLiteral("   "));
    }());
    QVERIFY(!file);
    QVERIFY(!QFileInfo::exists(ImageFileCache::cacheDirectory()));
    QCOMPARE(server.requestCount(), 0);
}

void ImageCacheTest::onlyWebUrlsAreFetched()
{
    // A real, readable picture, so that the refusal can only come from the kind of address and not
    // from a missing file.
    const QString local = QDir(QDir::tempPath()).filePath(QStringLiteral("local.png"));
    QFile out(local);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(pngOf(Qt::red));
    out.close();
    const QString url = QUrl::fromLocalFile(local).toString();
    const auto file = testsupport::waitTask([](QString url) -> QCoro::Task<ImageFileCache::File> {
        co_return co_await ImageFileCache::load(url);
    }(url));
    QVERIFY(!file);
    QVERIFY(!QFileInfo::exists(ImageFileCache::filePath(url)));
}

void ImageCacheTest::twoViewsShareOneDownload()
{
    TestServer server;
    server.on("GET", QStringLiteral("/storage/shared.png"), TestResponse::ok(pngOf(Qt::red), "image/png"));
    const QString url = server.url(QStringLiteral("/storage/shared.png")).toString();

    AppNetworkImage first, second;
    // Both views get the address before any event is processed, so the second asks while the first
    // one's download is still under way.
    for (AppNetworkImage *view : {&first, &second}) {
        view->setPlaceholderColor(kPlaceholder);
        view->resize(66, 100);
        view->setUrl(url);
    }
    QVERIFY(testsupport::waitUntil([&] { return first.showsImage() && second.showsImage(); }));
    // One request for two views: the second waits for the first download and does not start its
    // own.
    QCOMPARE(server.requests(QStringLiteral("/storage/shared.png")).size(), 1);
    QCOMPARE(server.lastRequest().header("accept"), QByteArray("image/avif,image/webp,image/*,*/*"));
    QCOMPARE(centreColour(first), QColor(Qt::red));
    QCOMPARE(centreColour(second), QColor(Qt::red));
    QVERIFY(QFileInfo(ImageFileCache::filePath(url)).size() > 0);
    QVERIFY(temporaryFiles().isEmpty());
}

// A declared length of -1 leaves the answer as it is. The last row declares 1,048,576 bytes but
// sends only a small picture, so the body ends early although the status is 200.
void ImageCacheTest::failedDownloadLeavesNoFile_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("declaredLength");
    QTest::newRow("404") << 404 << QByteArray("missing") << qint64(-1);
    QTest::newRow("empty 200") << 200 << QByteArray() << qint64(-1);
    QTest::newRow("500") << 500 << QByteArray("broken") << qint64(-1);
    QTest::newRow("200 cut short") << 200 << pngOf(Qt::red) << qint64(1 << 20);
}

void ImageCacheTest::failedDownloadLeavesNoFile()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(qint64, declaredLength);
    TestServer server;
    // Status and body size give each row its own path, such as failing-404-7 and failing-200-0.
    const QString path = QStringLiteral("/storage/failing-%1-%2.png").arg(status).arg(body.size());
    TestResponse response = TestResponse::withStatus(status, body, "image/png");
    response.declaredLength = declaredLength;
    server.on("GET", path, response);
    const QString url = server.url(path).toString();

    AppNetworkImage first, second;
    for (AppNetworkImage *view : {&first, &second}) {
        view->setPlaceholderColor(kPlaceholder);
        view->resize(40, 40);
        view->setUrl(url);
    }
    // The third to ask for the same address, so a single failing answer has to serve both views
    // and this load.
    const auto file = testsupport::waitTask([](QString url) -> QCoro::Task<ImageFileCache::File> {
        co_return co_await ImageFileCache::load(url);
    }(url));
    QVERIFY(!file);
    if (declaredLength < 0)
        QCOMPARE(server.requests(path).size(), 1);
    else   // the network layer itself may send a request again once after a closed connection
        QVERIFY(server.requests(path).size() >= 1);
    // The views waited on this download before the test did, and waiters resume in that order: both
    // have seen the answer.
    QVERIFY(!first.showsImage());
    QVERIFY(!second.showsImage());
    QCOMPARE(centreColour(first), kPlaceholder);
    QCOMPARE(centreColour(second), kPlaceholder);
    QVERIFY(!QFileInfo::exists(ImageFileCache::filePath(url)));
    QVERIFY(temporaryFiles().isEmpty());

    // A failure is not remembered: the next load asks again.
    const qsizetype before = server.requests(path).size();
    // The result does not matter here; only the additional request does.
    testsupport::waitTask([](QString url) -> QCoro::Task<> { co_await ImageFileCache::load(url); }(url));
    QVERIFY(server.requests(path).size() > before);
}

void ImageCacheTest::silentServerGivesNone_data()
{
    QTest::addColumn<bool>("headSent");
    QTest::newRow("no head: the connection limit ends it") << false;
    QTest::newRow("body stalls: the idle limit ends it") << true;
}

void ImageCacheTest::silentServerGivesNone()
{
    QFETCH(bool, headSent);
    // The other limit is far beyond the wait of the test, so only the limit of the case can end it.
    using std::chrono::hours, std::chrono::milliseconds;
    // The first value limits the wait for a connection and an answer, the second the pause between
    // pieces of the body. The case under test gets 150 ms and the other an hour.
    ImageFileCache::setTimings({headSent ? hours(1) : milliseconds(150), headSent ? milliseconds(150) : hours(1)});
    TestServer server;
    const QString path = QStringLiteral("/storage/silent-%1.png").arg(headSent);
    TestResponse response = headSent ? TestResponse::ok(pngOf(Qt::red), "image/png") : TestResponse::hold();
    // With the head sent, the body stops after 10 bytes, so a download has begun and must be given
    // up without leaving a partial file.
    response.stallAfter = headSent ? 10 : -1;
    response.stallFor = std::chrono::milliseconds(-1);
    server.on("GET", path, response);
    const QString url = server.url(path).toString();
    const auto file = testsupport::waitTask([](QString url) -> QCoro::Task<ImageFileCache::File> {
        co_return co_await ImageFileCache::load(url);
    }(url));
    QVERIFY(!file);
    QVERIFY(!QFileInfo::exists(ImageFileCache::filePath(url)));
    QVERIFY(temporaryFiles().isEmpty());
    server.closeAllConnections();
}

void ImageCacheTest::fileOnDiskAtFreshnessBoundary_data()
{
    QTest::addColumn<qint64>("ageSeconds");
    QTest::addColumn<bool>("fetched");
    QTest::newRow("exactly seven days old is fresh") << 7LL * 24 * 3600 << false;
    QTest::newRow("one second older is fetched again") << 7LL * 24 * 3600 + 1 << true;
}

void ImageCacheTest::fileOnDiskAtFreshnessBoundary()
{
    QFETCH(qint64, ageSeconds);
    QFETCH(bool, fetched);
    TestServer server;
    // The age is part of the path, so the second row does not meet the file that the first has
    // made known to this process.
    const QString path = QStringLiteral("/storage/aged-%1.png").arg(ageSeconds);
    const QByteArray served = pngOf(Qt::green);
    server.on("GET", path, TestResponse::ok(served, "image/png"));
    const QString url = server.url(path).toString();

    // A file left by an earlier run: on disk, not yet remembered by this process.
    const QDateTime modified = QDateTime::currentDateTimeUtc().addSecs(-3600);
    // Old and served pictures differ in colour, so the bytes on disk show at the end which of the
    // two was kept.
    const QByteArray old = pngOf(Qt::blue);
    QVERIFY(writeCacheFile(url, old, modified));
    // Moves the clock forward instead of dating the file back, which places the age exactly on the
    // boundary or one second past it.
    ImageFileCache::setClock([modified, ageSeconds] { return modified.addSecs(ageSeconds); });

    const auto file = testsupport::waitTask([](QString url) -> QCoro::Task<ImageFileCache::File> {
        co_return co_await ImageFileCache::load(url);
    }(url));
    QVERIFY(file);
    QCOMPARE(*file, ImageFileCache::filePath(url));
    QCOMPARE(server.requests(path).size(), fetched ? 1 : 0);
    QFile stored(*file);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), fetched ? served : old);
}

void ImageCacheTest::rememberedFileAtFreshnessBoundary()
{
    TestServer server;
    server.on("GET", QStringLiteral("/storage/remembered.png"), TestResponse::ok(pngOf(Qt::green), "image/png"));
    const QString url = server.url(QStringLiteral("/storage/remembered.png")).toString();
    const auto load = [](QString url) -> QCoro::Task<ImageFileCache::File> { co_return co_await ImageFileCache::load(url); };
    QVERIFY(testsupport::waitTask(load(url)));
    QCOMPARE(server.requestCount(), 1);

    // The time is read from the stored file, because the age is counted from its modification time
    // and not from when the test began.
    const QDateTime modified = QFileInfo(ImageFileCache::filePath(url)).lastModified();
    ImageFileCache::setClock([modified] { return modified.addSecs(7LL * 24 * 3600); });
    // At exactly seven days the remembered entry still answers at once, and the load that follows
    // sends no request.
    QCOMPARE(ImageFileCache::getSync(url), std::optional(ImageFileCache::filePath(url)));
    QVERIFY(testsupport::waitTask(load(url)));
    QCOMPARE(server.requestCount(), 1);

    ImageFileCache::setClock([modified] { return modified.addSecs(7LL * 24 * 3600 + 1); });
    // One second later the remembered entry no longer counts, so the following load goes back to
    // the server and the count rises to 2.
    QVERIFY(!ImageFileCache::getSync(url));
    QVERIFY(testsupport::waitTask(load(url)));
    QCOMPARE(server.requestCount(), 2);
}

void ImageCacheTest::firstDownloadSweepsStaleFiles()
{
    QVERIFY(kChildRegistered);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString stale = QStringLiteral("http://127.0.0.1:9/sweep/stale.png");
    const QString fresh = QStringLiteral("http://127.0.0.1:9/sweep/fresh.png");
    // A minute past the limit, so small differences between this clock and the child's cannot
    // matter; the fresh file has a whole day to spare.
    QVERIFY(writeCacheFile(stale, "x", now.addDays(-7).addSecs(-60)));
    QVERIFY(writeCacheFile(fresh, "x", now.addDays(-6)));
    // A leftover temporary file whose name belongs to no image: the sweep has to find it by
    // looking through the folder, not by address.
    QFile leftover(ImageFileCache::cacheDirectory() + QStringLiteral("/unrelated.tmp"));
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    QVERIFY(leftover.setFileTime(now.addDays(-30), QFileDevice::FileModificationTime));
    leftover.close();

    // The sweep comes with a process's first download, and this process may have had its own in an
    // earlier test. The child asks for a third address, so neither planted file is touched by the
    // load itself.
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                testsupport::childArguments(QStringLiteral("first-download"), {QStringLiteral("http://127.0.0.1:9/sweep/other.png")}));
    QVERIFY(child.waitForFinished(20'000));
    QCOMPARE(child.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(ImageFileCache::filePath(stale)));
    QVERIFY(!leftover.exists());
    QVERIFY(QFileInfo::exists(ImageFileCache::filePath(fresh)));
}

void ImageCacheTest::processesRacingOnOneImageLeaveOneWholeFile()
{
    QVERIFY(kRacingWriterRegistered);
    // Starts from an empty folder, so that whatever is listed at the end was left by the racing
    // processes.
    QDir(ImageFileCache::cacheDirectory()).removeRecursively();
    // Uninitialised because the loop below writes each byte. The pattern repeats every 251 bytes,
    // which does not line up with blocks of a power of two, so a missing or misplaced block
    // changes the content.
    QByteArray served(256 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < served.size(); ++i)
        served[i] = char((i * 7919) % 251);
    TestServer server;
    const QString path = QStringLiteral("/storage/raced.png");
    // Requests are held at first and answered by hand once all of them have arrived.
    server.on("GET", path, TestResponse::hold());
    const QString url = server.url(path).toString();
    const QString target = ImageFileCache::filePath(url);

    // Whatever a reader finds under the cache file's name must be the whole picture.
    std::atomic<bool> stop = false;
    // Counted on the reader thread and read on the test's own, hence atomic.
    std::atomic<int> partialReads = 0;
    std::atomic<int> wholeReads = 0;
    std::thread reader([&] {
        while (!stop) {
            QFile file(target);
            if (!file.open(QIODevice::ReadOnly)) {
                // Until the first writer is done there is no file, which is not a failure; the
                // thread gives way and tries again.
                std::this_thread::yield();
                continue;
            }
            if (file.readAll() == served)
                ++wholeReads;
            else
                ++partialReads;
        }
    });
    // A failed check leaves the test early, and destroying a thread that is still joinable ends
    // the whole program. Declared after the flag, the counters and the thread, the guard runs
    // before any of them is destroyed.
    const auto join = qScopeGuard([&] {
        stop = true;
        reader.join();
    });

    constexpr int kWriters = 8;
    // QProcess can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int i = 0; i < kWriters; ++i) {
        writers.push_back(std::make_unique<QProcess>());
        testsupport::startChild(*writers.back(), QStringLiteral("racing-writer"), {url});
    }
    // All the processes must be ready before the first is told to go, otherwise the early ones
    // could finish on their own.
    for (auto &writer : writers)
        testsupport::expectLine(*writer, "ready");
    for (auto &writer : writers)
        writer->write("go\n");
    // Every download is under way before any answer goes out. The answers then start one after
    // another, each taking a quarter of a second: every writer begins its file while the two before
    // it are still filling theirs.
    QVERIFY(testsupport::waitUntil([&] { return server.heldCount() == kWriters; }, std::chrono::seconds(30)));
    TestResponse body = TestResponse::ok(served, "image/png");
    // 256 KiB at 1 MiB a second gives the quarter of a second per download.
    body.bytesPerSecond = 1024 * 1024;
    for (int i = 0; i < kWriters; ++i) {
        // Download i runs from about 100 x i to 100 x i + 250 ms. Number 3 starts at 300, while
        // number 1 runs until 350 and number 2 until 450.
        body.headDelay = std::chrono::milliseconds(100 * i);
        QVERIFY(server.answerHeld(body));
    }
    QVERIFY(testsupport::waitUntil(
        [&] {
            return std::all_of(writers.begin(), writers.end(),
                               [](const auto &w) { return w->state() == QProcess::NotRunning; });
        },
        std::chrono::seconds(60)));
    for (auto &writer : writers)
        testsupport::expectCleanExit(*writer);
    stop = true;

    QCOMPARE(partialReads.load(), 0);
    // Without this the reader could have seen no file at all, and the absence of partial reads
    // would prove nothing.
    QVERIFY(wholeReads.load() > 0);
    QFile stored(target);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), served);
    // Nothing of the writers is left beside it.
    const QStringList left = QDir(ImageFileCache::cacheDirectory())
                                 .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Exactly one file may remain, the finished picture under its final name; hidden files are
    // listed as well.
    QCOMPARE(left, QStringList{QFileInfo(target).fileName()});
    // Each writer's own download ended in the file.
    for (auto &writer : writers)
        testsupport::expectLine(*writer, "file");
}

void ImageCacheTest::remembersAtMost320Files()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QByteArray bytes = pngOf(Qt::gray, {4, 4});
    QStringList urls;
    // One file more than the limit. They are written straight to disk, so the loads below find
    // them fresh and need no download.
    for (int i = 0; i < 321; ++i) {
        urls << QStringLiteral("http://127.0.0.1:9/remembered/%1.png").arg(i);
        QVERIFY(writeCacheFile(urls.last(), bytes, now));
    }
    for (const QString &url : urls) {
        const auto file = testsupport::waitTask([](QString url) -> QCoro::Task<ImageFileCache::File> {
            co_return co_await ImageFileCache::load(url);
        }(url));
        QVERIFY(file);
    }
    // The 321st load pushed out the entry remembered first. The file itself is still there, so
    // getSync answers from memory and does not look on the disk.
    QVERIFY(!ImageFileCache::getSync(urls.first()));
    QVERIFY(QFileInfo::exists(ImageFileCache::filePath(urls.first())));
    // The second entry is still known: exactly one was dropped.
    QVERIFY(ImageFileCache::getSync(urls[1]));
    QVERIFY(ImageFileCache::getSync(urls.last()));
}

void ImageCacheTest::secondViewPaintsDecodedImageAtOnce()
{
    TestServer server;
    // Twice the decode size in both directions, so a result of 330 x 500 shows that the picture
    // was scaled down and not kept whole.
    server.on("GET", QStringLiteral("/storage/poster.jpg"), TestResponse::ok(pngOf(Qt::magenta, {660, 1000}), "image/png"));
    const QString url = server.url(QStringLiteral("/storage/poster.jpg")).toString();

    AppNetworkImage first;
    first.setCacheSize(330, 500);
    first.resize(165, 250);
    first.setUrl(url);
    QVERIFY(testsupport::waitUntil([&] { return first.showsImage(); }));
    QCOMPARE(first.image().size(), QSize(330, 500));
    const int requests = server.requestCount();
    // Taken after the first view is done; if the number is unchanged at the end, the second view
    // reused the decoded picture.
    const quint64 decodings = DecodedImageCache::decodingsStarted();

    AppNetworkImage second;
    second.setPlaceholderColor(kPlaceholder);
    second.setCacheSize(330, 500);
    second.resize(165, 250);
    second.setUrl(url);
    // No event has been processed: the first paint already holds the picture.
    QVERIFY(second.showsImage());
    QCOMPARE(centreColour(second), QColor(Qt::magenta));
    QCOMPARE(server.requestCount(), requests);
    QCOMPARE(DecodedImageCache::decodingsStarted(), decodings);
}

void ImageCacheTest::pictureCoversTheBoxWithRoundedCorners()
{
    // Three upright bands: a square box shows the middle one only.
    QImage bands(300, 100, QImage::Format_RGB32);
    bands.fill(Qt::green);
    // Each painter is a temporary that ends with its statement, which matters because an image can
    // have only one active painter at a time.
    QPainter(&bands).fillRect(100, 0, 100, 100, Qt::red);
    QPainter(&bands).fillRect(200, 0, 100, 100, Qt::blue);
    TestServer server;
    server.on("GET", QStringLiteral("/storage/bands.png"), TestResponse::ok(pngOf(bands), "image/png"));

    QWidget window;
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(QColor(Qt::white)));
    window.resize(220, 120);
    auto *view = new AppNetworkImage(&window);
    view->setCornerRadius(20);
    view->setCacheSize(300, 100);   // as poster cards do: a resize decodes nothing again
    view->setGeometry(0, 0, 100, 100);
    view->setUrl(server.url(QStringLiteral("/storage/bands.png")).toString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Grabs the whole window and not just the view, so that what lies outside the rounded corners
    // appears in the window's white.
    const auto at = [&window](int x, int y) { return window.grab().toImage().pixelColor(x, y); };
    // At 100 x 100 the picture fills the box at its own scale, and the middle 100 of its 300
    // columns remain: the red band.
    QVERIFY(testsupport::waitUntil([&] { return view->showsImage() && at(50, 50) == QColor(Qt::red); }));
    QCOMPARE(at(2, 50), QColor(Qt::red));     // the green band is cut away
    QCOMPARE(at(1, 1), QColor(Qt::white));    // outside the rounded corner
    QCOMPARE(at(98, 98), QColor(Qt::white));

    // Twice as wide, the box shows half of each outer band; the picture is made again at that size
    // rather than the square one stretched.
    view->resize(200, 100);
    // The height still fixes the scale at 1, so 200 columns show, from 50 to 249 of the picture:
    // green up to x = 49, red up to 149, then blue.
    QVERIFY(testsupport::waitUntil([&] { return at(25, 50) == QColor(Qt::green); }));
    QCOMPARE(at(100, 50), QColor(Qt::red));
    QCOMPARE(at(175, 50), QColor(Qt::blue));
    QCOMPARE(at(198, 98), QColor(Qt::white));

    // A box far wider than a sliver of an image still shows it, filling the box.
    QImage sliver(1, 400, QImage::Format_RGB32);
    sliver.fill(Qt::magenta);
    server.on("GET", QStringLiteral("/storage/sliver.png"), TestResponse::ok(pngOf(sliver), "image/png"));
    auto *wide = new AppNetworkImage(&window);
    // Filling a width of 200 from a single column scales the 400 rows to 80,000, of which only 10
    // can be seen.
    wide->setGeometry(0, 105, 200, 10);
    wide->setUrl(server.url(QStringLiteral("/storage/sliver.png")).toString());
    // A child added to a window that is already visible stays hidden until it is shown itself.
    wide->show();
    QVERIFY(testsupport::waitUntil([&] { return wide->showsImage() && at(100, 110) == QColor(Qt::magenta); }));
    QCOMPARE(at(1, 110), QColor(Qt::magenta));
}

void ImageCacheTest::decodedCacheKeepsItsLimits()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    DecodedImageCache::clear();
    // Each picture takes 50 x 50 x 4 = 10,000 bytes, far below the 1 MiB allowed here, so only the
    // limit of two images can push one out.
    DecodedImageCache::setLimits(2, 1 << 20);
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        const QString url = QStringLiteral("http://127.0.0.1:9/limits/%1.png").arg(i);
        QVERIFY(writeCacheFile(url, pngOf(Qt::cyan, {100, 100}), now));
        files << ImageFileCache::filePath(url);
        const QImage image = testsupport::waitTask([](QString file) -> QCoro::Task<QImage> {
            co_return co_await DecodedImageCache::decode(file, QSize(50, 50));
        }(files.last()));
        QCOMPARE(image.size(), QSize(50, 50));
    }
    QCOMPARE(DecodedImageCache::imageCount(), 2);
    // The third decoding pushes out the picture decoded first, and the newest is kept.
    QVERIFY(DecodedImageCache::find(files[0], QSize(50, 50)).isNull());
    QVERIFY(!DecodedImageCache::find(files[2], QSize(50, 50)).isNull());

    // 50 x 50 x 4 bytes: a limit of 15,000 bytes holds one.
    DecodedImageCache::setLimits(280, 15'000);
    // The new limit takes effect at once, without another decoding: two pictures come to 20,000
    // bytes, so one has to go.
    QCOMPARE(DecodedImageCache::imageCount(), 1);
    QVERIFY(DecodedImageCache::byteCount() <= 15'000);

    // Dropping the newest file's pictures empties the cache, which also shows that it was the
    // newest that survived the byte limit.
    DecodedImageCache::evictFile(files[2]);
    QCOMPARE(DecodedImageCache::imageCount(), 0);
}

APP_TEST_MAIN(ImageCacheTest)
#include "tst_image_cache.moc"
