#include "build_config.h"
#include "data/download_links.h"
#include "data/download_links_p.h"
#include "data/api_client.h"
#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QThread>

#include <functional>

Q_DECLARE_METATYPE(Json)

namespace {

Json parse(const char *text)
{
    return Json::parse(text);
}

// Rows write the build's download domain as {domain}.
QString withDomain(QString text)
{
    return text.replace(QLatin1String("{domain}"), BuildConfig::downloadDomain());
}

// Runs the work on a thread with a small stack, where depth-bound recursion would overflow.
void onSmallStack(const std::function<void()> &work)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->setStackSize(256 * 1024);
    thread->start();
    QVERIFY(thread->wait(30000));
}

const std::initializer_list<std::string_view> kMediaKeys = {"media_url", "mediaUrl", "media_base_url",
                                                            "mediaBaseUrl", "base_url", "baseUrl"};

} // namespace

class DownloadLinksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void normalize_data();
    void normalize();
    void httpUrl_data();
    void httpUrl();
    void firstString_data();
    void firstString();
    void downloadPath_data();
    void downloadPath();
    void fromResource_data();
    void fromResource();
    void subtitleSource_data();
    void subtitleSource();
    void deepNesting();
    void subtitleUrl_data();
    void subtitleUrl();
    void resolveFileUrl_data();
    void resolveFileUrl();
};

void DownloadLinksTest::normalize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mediaUrl");
    QTest::addColumn<QString>("expected");
    QTest::newRow("https with spaces") << "  https://cdn.x/a.mkv \n" << "" << "https://cdn.x/a.mkv";
    QTest::newRow("upper-case scheme") << "HTTP://cdn.x/a.mkv" << "" << "HTTP://cdn.x/a.mkv";
    QTest::newRow("text null") << "null" << "https://m.x" << "";
    QTest::newRow("blank") << "   " << "https://m.x" << "";
    QTest::newRow("two leading slashes") << "//cdn.x/a.mkv" << "https://m.x" << "http://cdn.x/a.mkv";
    QTest::newRow("numbered host") << "dl3//a/b//c.mkv" << "" << "http://dl3.{domain}/a/b/c.mkv";
    QTest::newRow("numbered host, two digits") << "dl12/a.mkv" << "https://m.x" << "http://dl12.{domain}/a.mkv";
    QTest::newRow("numbered host alone needs a base") << "dl3/" << "" << "";
    QTest::newRow("numbered host alone with a base") << "dl3/" << "https://m.x" << "https://m.x/dl3/";
    QTest::newRow("host form is case-sensitive") << "DL3/a.mkv" << "https://m.x" << "https://m.x/DL3/a.mkv";
    QTest::newRow("backslashes, base without scheme") << "\\movies\\a.mkv" << "files/media/"
                                                      << "https://files/media/movies/a.mkv";
    QTest::newRow("relative without a base") << "\\movies\\a.mkv" << "" << "";
    QTest::newRow("slashes collapsed on both sides") << "/a//b.mkv" << " https://m.x/// " << "https://m.x/a/b.mkv";
    QTest::newRow("base outer slashes removed") << "a.mkv" << " /cdn.x/media/ " << "https://cdn.x/media/a.mkv";
    QTest::newRow("other schemes are paths") << "ftp://h/a" << "https://m.x" << "https://m.x/ftp:/h/a";
}

void DownloadLinksTest::normalize()
{
    QFETCH(QString, path);
    QFETCH(QString, mediaUrl);
    QFETCH(QString, expected);
    QCOMPARE(normalizeDownloadUrl(path, mediaUrl), withDomain(expected));
    if (mediaUrl.isEmpty())
        QCOMPARE(normalizeDownloadUrl(path), withDomain(expected));
}

void DownloadLinksTest::httpUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("https trimmed") << "  https://a.x/b " << true;
    QTest::newRow("http") << "http://a.x" << true;
    QTest::newRow("upper case") << "HTTPS://A.X" << true;
    QTest::newRow("ftp") << "ftp://a.x" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("path") << "/a/b.mkv" << false;
    QTest::newRow("protocol-relative") << "//a.x/b" << false;
    QTest::newRow("empty") << "" << false;
}

void DownloadLinksTest::httpUrl()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(isHttpUrl(text), expected);
}

void DownloadLinksTest::firstString_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("own keys before children") << parse(R"({"x":{"media_url":"child"},"base_url":"own"})") << "own";
    QTest::newRow("key list order") << parse(R"({"base_url":"b","media_url":"m"})") << "m";
    QTest::newRow("blank and null text skipped, result trimmed")
        << parse(R"({"media_url":"  ","mediaUrl":" null ","base_url":null,"x":[{"baseUrl":" https://m.x "}]})")
        << "https://m.x";
    QTest::newRow("depth first, in order")
        << parse(R"({"a":{"b":{"media_url":"deep"}},"c":{"media_url":"later"}})") << "deep";
    QTest::newRow("through lists") << parse(R"([5,{"a":1},[{"media_url":"m2"}]])") << "m2";
    QTest::newRow("number in text form") << parse(R"({"media_url":5})") << "5";
    QTest::newRow("none") << parse(R"({"url":"x"})") << "";
    QTest::newRow("scalar") << Json("media_url") << "";
}

void DownloadLinksTest::firstString()
{
    QFETCH(Json, value);
    QFETCH(QString, expected);
    QCOMPARE(findFirstString(value, kMediaKeys), expected);
}

void DownloadLinksTest::downloadPath_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text trimmed") << Json("  a/b.mkv ") << "a/b.mkv";
    QTest::newRow("under url") << parse(R"({"url":" https://a.x/b "})") << "https://a.x/b";
    QTest::newRow("url inside a link object") << parse(R"({"link":{"url":"https://a.x/c"}})") << "https://a.x/c";
    QTest::newRow("other keys are not followed") << parse(R"({"media":{"url":"https://a.x/d"}})") << "";
    QTest::newRow("key list order, not object order") << parse(R"({"url":"u","file_url":"f"})") << "f";
    QTest::newRow("a number is no link") << parse(R"({"file_url":5,"url":"u"})") << "u";
    QTest::newRow("lists: first non-empty") << parse(R"({"file":[""," ",{"url":"y"},"z"]})") << "y";
    QTest::newRow("nothing") << parse(R"({"id":1})") << "";
}

void DownloadLinksTest::downloadPath()
{
    QFETCH(Json, value);
    QFETCH(QString, expected);
    QCOMPARE(findDownloadPath(value), expected);
}

void DownloadLinksTest::fromResource_data()
{
    QTest::addColumn<Json>("file");
    QTest::addColumn<QString>("fallbackPath");
    QTest::addColumn<QString>("expected");
    QTest::newRow("direct absolute link") << parse(R"({"file_url":"https://a.x/b.mkv"})") << "" << "https://a.x/b.mkv";
    QTest::newRow("direct key order") << parse(R"({"direct_url":"https://a.x/2","url_file":"https://a.x/1"})") << ""
                                      << "https://a.x/1";
    QTest::newRow("relative link, media base nested")
        << parse(R"({"file_url":"/m/a.mkv","meta":{"info":{"media_url":"https://cdn.x/"}}})") << ""
        << "https://cdn.x/m/a.mkv";
    QTest::newRow("numbered host under url") << parse(R"({"url":"dl2/a.mkv"})") << "" << "http://dl2.{domain}/a.mkv";
    QTest::newRow("url inside a link object") << parse(R"({"link":{"url":"https://a.x/c"}})") << ""
                                              << "https://a.x/c";
    QTest::newRow("inside a media object: not found") << parse(R"({"media":{"url":"https://a.x/d"}})") << "" << "";
    QTest::newRow("blank direct key falls to the deep search") << parse(R"({"file_url":" ","link":"https://z.x"})")
                                                               << "" << "https://z.x";
    QTest::newRow("fallback when no link") << parse(R"({"id":1})") << "//h.x/a" << "http://h.x/a";
    QTest::newRow("fallback under the media base") << parse(R"({"base_url":"https://m.x"})") << "a.mkv"
                                                   << "https://m.x/a.mkv";
    QTest::newRow("fallback unused when there is a link") << parse(R"({"file":"https://a.x/f"})") << "//h.x/a"
                                                          << "https://a.x/f";
    QTest::newRow("relative link without a base") << parse(R"({"file_url":"movies/a.mkv"})") << "" << "";
}

void DownloadLinksTest::fromResource()
{
    QFETCH(Json, file);
    QFETCH(QString, fallbackPath);
    QFETCH(QString, expected);
    QCOMPARE(downloadUrlFromResource(Resource::fromJson(file), fallbackPath), withDomain(expected));
}

void DownloadLinksTest::subtitleSource_data()
{
    QTest::addColumn<Json>("file");
    QTest::addColumn<QString>("expected");
    QTest::newRow("storage path") << parse(R"({"subtitle_path":"/subtitles/storage/x.vtt"})")
                                  << "/subtitles/storage/x.vtt";
    QTest::newRow("key order") << parse(R"({"captionUrl":"c.vtt","vtt_url":"v.vtt"})") << "v.vtt";
    QTest::newRow("nested anywhere") << parse(R"({"tracks":[{"lang":"fa","subtitleUrl":" s.vtt "}]})") << "s.vtt";
    QTest::newRow("none") << parse(R"({"file_url":"a.mkv"})") << "";
}

void DownloadLinksTest::subtitleSource()
{
    QFETCH(Json, file);
    QFETCH(QString, expected);
    QCOMPARE(subtitleSourceFromFile(Resource::fromJson(file)), expected);
}

void DownloadLinksTest::deepNesting()
{
    Json objects = parse(R"({"url":"https://a.x/deep","media_url":"https://m.x"})");
    Json lists = parse(R"({"url":"https://a.x/deep"})");
    for (int i = 0; i < 200000; ++i) {
        Json level = Json::object();
        level["link"] = std::move(objects);
        objects = std::move(level);
        lists = Json::array({std::move(lists)});
    }
    QString viaLinks, viaLists, base;
    onSmallStack([&] {
        viaLinks = findDownloadPath(objects);
        viaLists = findDownloadPath(lists);
        base = findFirstString(objects, kMediaKeys);
    });
    QCOMPARE(viaLinks, QStringLiteral("https://a.x/deep"));
    QCOMPARE(viaLists, QStringLiteral("https://a.x/deep"));
    QCOMPARE(base, QStringLiteral("https://m.x"));
}

void DownloadLinksTest::subtitleUrl_data()
{
    QTest::addColumn<Json>("file");
    QTest::addColumn<QString>("expected");
    const QString storage = api().baseUrl() + QStringLiteral("/subtitles/storage/");
    QTest::newRow("none") << parse(R"({"file_url":"https://a.x/f.mkv"})") << "";
    QTest::newRow("absolute url kept") << parse(R"({"vtt_url":"https://s.x/a.vtt"})") << "https://s.x/a.vtt";
    QTest::newRow("relative to the media base")
        << parse(R"({"subtitle_path":"subs/a.vtt","info":{"media_url":"https://m.x/"}})") << "https://m.x/subs/a.vtt";
    QTest::newRow("storage path without a media base") << parse(R"({"subtitle_path":"/subtitles/storage/x.vtt"})")
                                                       << storage + "x.vtt";
    QTest::newRow("storage path with api prefix") << parse(R"({"subtitle_path":"api/subtitles/storage/y.vtt"})")
                                                  << storage + "y.vtt";
    QTest::newRow("bare storage name") << parse(R"({"vtt":"z.vtt"})") << storage + "z.vtt";
}

void DownloadLinksTest::subtitleUrl()
{
    QFETCH(Json, file);
    QFETCH(QString, expected);
    QCOMPARE(subtitleUrlFromFile(Resource::fromJson(file)), expected);
}

void DownloadLinksTest::resolveFileUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<qint64>("fileId");
    QTest::addColumn<Json>("file");
    QTest::addColumn<int>("fetches");
    QTest::addColumn<QString>("expected");
    // the service's record for file 5 links to https://cdn.x/five.mkv
    QTest::newRow("known absolute url, no request") << " https://a.x/k.mkv " << qint64(5) << Json::object() << 0
                                                    << "https://a.x/k.mkv";
    QTest::newRow("numbered-host url survives") << "dl2/a.mkv" << qint64(5) << Json::object() << 0
                                                << withDomain("http://dl2.{domain}/a.mkv");
    QTest::newRow("record's own link") << "" << qint64(5) << parse(R"({"file_url":"https://a.x/r.mkv"})") << 0
                                       << "https://a.x/r.mkv";
    QTest::newRow("no link: fetched once") << "" << qint64(5) << parse(R"({"id":5})") << 1 << "https://cdn.x/five.mkv";
    QTest::newRow("relative url: fetched once") << "movies/a.mkv" << qint64(5) << Json::object() << 1
                                                << "https://cdn.x/five.mkv";
    QTest::newRow("identifier 0: no request") << "" << qint64(0) << parse(R"({"id":0})") << 0 << "";
    QTest::newRow("relative url, identifier 0") << "movies/a.mkv" << qint64(0) << Json::object() << 0 << "";
}

void DownloadLinksTest::resolveFileUrl()
{
    QFETCH(QString, url);
    QFETCH(qint64, fileId);
    QFETCH(Json, file);
    QFETCH(int, fetches);
    QFETCH(QString, expected);
    TestServer server;
    server.on("GET", "/api/user/files/5",
              TestResponse::json(R"({"data":{"id":5,"file_url":"https://cdn.x/five.mkv"}})"));
    api().resetForTests(server.baseUrl().toString() + QStringLiteral("/api"));
    const QString result = testsupport::waitTask(::resolveFileUrl(url, fileId, Resource::fromJson(file)));
    QCOMPARE(result, expected);
    QCOMPARE(server.requestCount(), fetches);
}

APP_TEST_MAIN(DownloadLinksTest)
#include "tst_download_links.moc"
