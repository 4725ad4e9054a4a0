/*
 * Checks how loosely shaped file records become download addresses: recognising web links,
 * normalising paths against a media base, searching nested JSON by key, and the whole way from a
 * record to an address. Apart from the nesting test, a slot runs once per row of its _data partner
 * and fetches the values by column name, so names and types must agree on both sides. Expected
 * addresses that depend on the build carry {domain}, which is filled in just before comparing. The
 * nesting test instead builds very deep JSON and runs the searches on a thread with little stack.
 */
#include "build_config.h"
#include "data/download_links.h"
#include "data/download_links_p.h"
#include "test_main.h"

#include <QThread>

#include <functional>

// Test columns keep their values by meta type, and Json is used as a column type below.
Q_DECLARE_METATYPE(Json)

namespace {

Json parse(const char *text)
{
    return Json::parse(text);
}

// Rows write the build's download domain as {domain}.
QString withDomain(QString text)
{
    // Text without the mark comes back unchanged, so rows with and without it can go through the
    // same comparison.
    return text.replace(QLatin1String("{domain}"), BuildConfig::downloadDomain());
}

// Runs the work on a thread with a small stack, where depth-bound recursion would overflow.
void onSmallStack(const std::function<void()> &work)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    // The size counts only when set before start. 262144 bytes over the 200000 levels of
    // deepNesting leave about 1.3 bytes a level, so a call per level can't fit.
    thread->setStackSize(256 * 1024);
    thread->start();
    // The wait blocks the caller until the work is over, which lets the work write to the caller's
    // locals by reference.
    QVERIFY(thread->wait(30000));
}

// The order is a priority: with base_url written first in an object and media_url second,
// media_url still wins.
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
};

void DownloadLinksTest::normalize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mediaUrl");
    QTest::addColumn<QString>("expected");
    QTest::newRow("https with spaces") << "  https://cdn.x/a.mkv \n" << "" << "https://cdn.x/a.mkv";
    // The scheme is recognised in either case, and the text is returned as written, not lowered.
    QTest::newRow("upper-case scheme") << "HTTP://cdn.x/a.mkv" << "" << "HTTP://cdn.x/a.mkv";
    // The word null counts as no link, so it isn't joined to the base even though there is one.
    QTest::newRow("text null") << "null" << "https://m.x" << "";
    QTest::newRow("blank") << "   " << "https://m.x" << "";
    // Two leading slashes mean a host follows: it gets http, and the base is ignored.
    QTest::newRow("two leading slashes") << "//cdn.x/a.mkv" << "https://m.x" << "http://cdn.x/a.mkv";
    // "dl", digits and a slash name a host under the build's domain. Here dl3 becomes
    // dl3.{domain}, and the doubled slashes in the rest shrink to one.
    QTest::newRow("numbered host") << "dl3//a/b//c.mkv" << "" << "http://dl3.{domain}/a/b/c.mkv";
    QTest::newRow("numbered host, two digits") << "dl12/a.mkv" << "https://m.x" << "http://dl12.{domain}/a.mkv";
    // With nothing after the slash the text is an ordinary relative path, so the result depends on
    // the base: empty here, joined in the next row.
    QTest::newRow("numbered host alone needs a base") << "dl3/" << "" << "";
    QTest::newRow("numbered host alone with a base") << "dl3/" << "https://m.x" << "https://m.x/dl3/";
    QTest::newRow("host form is case-sensitive") << "DL3/a.mkv" << "https://m.x" << "https://m.x/DL3/a.mkv";
    // Backslashes turn into slashes, and a base without a scheme gets https, unlike the http given
    // to a text with two leading slashes.
    QTest::newRow("backslashes, base without scheme") << "\\movies\\a.mkv" << "files/media/"
                                                      << "https://files/media/movies/a.mkv";
    QTest::newRow("relative without a base") << "\\movies\\a.mkv" << "" << "";
    QTest::newRow("slashes collapsed on both sides") << "/a//b.mkv" << " https://m.x/// " << "https://m.x/a/b.mkv";
    QTest::newRow("base outer slashes removed") << "a.mkv" << " /cdn.x/media/ " << "https://cdn.x/media/a.mkv";
    // Just http and https count as schemes. Anything else is a path under the base, where its
    // double slash collapses like any other.
    QTest::newRow("other schemes are paths") << "ftp://h/a" << "https://m.x" << "https://m.x/ftp:/h/a";
}

void DownloadLinksTest::normalize()
{
    QFETCH(QString, path);
    QFETCH(QString, mediaUrl);
    QFETCH(QString, expected);
    QCOMPARE(normalizeDownloadUrl(path, mediaUrl), withDomain(expected));
    // Rows with an empty base also go through the one-argument form, so leaving the base out must
    // equal passing an empty one.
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
    // False although normalizeDownloadUrl accepts such text: this check wants the scheme to be
    // written out.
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
    // All keys of an object are tried before its children, so "own" wins although the child comes
    // first.
    QTest::newRow("own keys before children") << parse(R"({"x":{"media_url":"child"},"base_url":"own"})") << "own";
    QTest::newRow("key list order") << parse(R"({"base_url":"b","media_url":"m"})") << "m";
    // Blank text, the word null and a JSON null each let the search go on, here down into the list
    // under x.
    QTest::newRow("blank and null text skipped, result trimmed")
        << parse(R"({"media_url":"  ","mediaUrl":" null ","base_url":null,"x":[{"baseUrl":" https://m.x "}]})")
        << "https://m.x";
    QTest::newRow("depth first, in order")
        << parse(R"({"a":{"b":{"media_url":"deep"}},"c":{"media_url":"later"}})") << "deep";
    QTest::newRow("through lists") << parse(R"([5,{"a":1},[{"media_url":"m2"}]])") << "m2";
    // A number is taken as text here, whereas findDownloadPath passes over it.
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
    // The search goes down through a key it knows, such as link. The next row has the same shape
    // under media and finds nothing.
    QTest::newRow("url inside a link object") << parse(R"({"link":{"url":"https://a.x/c"}})") << "https://a.x/c";
    QTest::newRow("other keys are not followed") << parse(R"({"media":{"url":"https://a.x/d"}})") << "";
    QTest::newRow("key list order, not object order") << parse(R"({"url":"u","file_url":"f"})") << "f";
    QTest::newRow("a number is no link") << parse(R"({"file_url":5,"url":"u"})") << "u";
    // An empty text, a blank one and then an object come before "z"; the object yields "y", so the
    // search ends there.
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
    // The link sits at the top and its base two levels down, so the base is searched through the
    // whole record.
    QTest::newRow("relative link, media base nested")
        << parse(R"({"file_url":"/m/a.mkv","meta":{"info":{"media_url":"https://cdn.x/"}}})") << ""
        << "https://cdn.x/m/a.mkv";
    QTest::newRow("numbered host under url") << parse(R"({"url":"dl2/a.mkv"})") << "" << "http://dl2.{domain}/a.mkv";
    QTest::newRow("url inside a link object") << parse(R"({"link":{"url":"https://a.x/c"}})") << ""
                                              << "https://a.x/c";
    QTest::newRow("inside a media object: not found") << parse(R"({"media":{"url":"https://a.x/d"}})") << "" << "";
    // A blank file_url doesn't end the search: the record is then searched as findDownloadPath
    // does, which finds link.
    QTest::newRow("blank direct key falls to the deep search") << parse(R"({"file_url":" ","link":"https://z.x"})")
                                                               << "" << "https://z.x";
    QTest::newRow("fallback when no link") << parse(R"({"id":1})") << "//h.x/a" << "http://h.x/a";
    QTest::newRow("fallback under the media base") << parse(R"({"base_url":"https://m.x"})") << "a.mkv"
                                                   << "https://m.x/a.mkv";
    QTest::newRow("fallback unused when there is a link") << parse(R"({"file":"https://a.x/f"})") << "//h.x/a"
                                                          << "https://a.x/f";
    // A link was found, but without a base it can't become an address, so the result is empty
    // rather than a bare path.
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
    // The path is returned as stored, not joined to a base.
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
    // The innermost object holds both a link and a media base, so one chain serves both searches.
    Json objects = parse(R"({"url":"https://a.x/deep","media_url":"https://m.x"})");
    Json lists = parse(R"({"url":"https://a.x/deep"})");
    for (int i = 0; i < 200000; ++i) {
        Json level = Json::object();
        // Moving hands the chain built so far to the new level. A copy would clone all of it on
        // each pass.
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
    // Compared here, after the worker has ended, so a mismatch is reported from the test's own
    // thread.
    QCOMPARE(viaLinks, QStringLiteral("https://a.x/deep"));
    QCOMPARE(viaLists, QStringLiteral("https://a.x/deep"));
    QCOMPARE(base, QStringLiteral("https://m.x"));
}

// The class with Q_OBJECT is defined in a source file, so its generated code has to be included
// below.
APP_TEST_MAIN(DownloadLinksTest)
#include "tst_download_links.moc"
