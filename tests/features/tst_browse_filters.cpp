// The browse filter set: defaults, the viewed-or-search choice with the exact request it makes,
// the active filter count, the dubbed flag, the sort direction and the IMDb bounds.
#include "features/browse/browse_filters.h"
#include "features/browse/browse_filters_p.h"

#include "data/api_client.h"
#include "data/api_client_internal.h"
#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QtTest>

#include <functional>

using namespace testsupport;
using namespace browseinternal;

// Needed for the Json columns of the dubbed flag and IMDb bounds tables.
Q_DECLARE_METATYPE(Json)

namespace {

// One row of the request table: how the filters differ from the defaults, what was typed, whether
// a user is signed in, and the request and filter count that must follow.
struct QueryCase {
    const char *name;
    // Receives a set at its defaults, so a row states only its differences.
    std::function<void(BrowseFilterSet &)> set;
    QString query;
    // Decides whether the viewed titles can be asked for; a search goes out either way.
    bool signedIn;
    QString target;   // empty: no request at all
    // Expected from activeAdvancedFilters(), which looks at the filters alone: a typed query adds
    // nothing to it.
    int count;
};

// Targets are compared as whole strings, so the order of the parameters, their encoding and the
// absence of others are all part of the expectation. A new parameter changes the rows that send
// it.
const QueryCase kQueryCases[] = {
    {"defaults and a blank query: the viewed titles", [](BrowseFilterSet &) {}, "", true,
     "/api/user/posts/viewed?page=1&per_page=30", 0},
    {"signed out at the defaults: nothing asked", [](BrowseFilterSet &) {}, "", false, "", 0},
    {"a query of spaces counts as blank", [](BrowseFilterSet &) {}, "   ", true,
     "/api/user/posts/viewed?page=1&per_page=30", 0},
    {"a query searches, trimmed", [](BrowseFilterSet &) {}, "  north ", true,
     "/api/posts?page=1&per_page=30&q=north&direction=desc", 0},
    {"a query searches signed out too", [](BrowseFilterSet &) {}, "north", false,
     "/api/posts?page=1&per_page=30&q=north&direction=desc", 0},
    {"the Top-250 shortcut searches with a blank query",
     [](BrowseFilterSet &f) {
         // Three fields are set, yet the expected count is 2.
         f.type = "movie";
         f.sort = "imdb_rate";
         f.top250Imdb = true;
     },
     "", true, "/api/posts?page=1&per_page=30&post_types=movie&top_250_imdb=true&sort=imdb_rate&direction=desc", 2},
    {"oldest goes out descending", [](BrowseFilterSet &f) { f.sort = "oldest"; }, "", true,
     "/api/posts?page=1&per_page=30&sort=oldest&direction=desc", 1},
    {"only title goes out ascending", [](BrowseFilterSet &f) { f.sort = "title"; }, "", true,
     "/api/posts?page=1&per_page=30&sort=title&direction=asc", 1},
    {"a mini-series type counts", [](BrowseFilterSet &f) { f.type = "mini_series"; }, "", true,
     "/api/posts?page=1&per_page=30&post_types=mini_series&direction=desc", 1},
    {"a series type does not count", [](BrowseFilterSet &f) { f.type = "tv_show"; }, "", true,
     "/api/posts?page=1&per_page=30&post_types=tv_show&direction=desc", 0},
    {"a status is sent and never counted", [](BrowseFilterSet &f) { f.status = "coming_soon"; }, "", true,
     "/api/posts?page=1&per_page=30&statuses=coming_soon&direction=desc", 0},
    {"a person without slug or id: counted, not sent, not viewed", [](BrowseFilterSet &f) { f.castSlug = ""; }, "",
     true, "/api/posts?page=1&per_page=30&direction=desc", 1},
    {"a person by slug", [](BrowseFilterSet &f) { f.castSlug = "ali-karimi"; }, "", true,
     "/api/posts?page=1&per_page=30&casts=ali-karimi&direction=desc", 1},
    {"an IMDb range wider than the bounds: neither sent nor counted, yet a search",
     [](BrowseFilterSet &f) {
         // The range 0 to 10 covers all of 2 to 8, so it excludes nothing and is neither sent nor
         // counted. It still differs from the bounds, so the set is not at its defaults and a
         // search is made.
         f.imdbBounds = {2, 8};
         f.imdbRange = {0, 10};
     },
     "", true, "/api/posts?page=1&per_page=30&direction=desc", 0},
    {"a narrowed IMDb range, reals with a decimal",
     [](BrowseFilterSet &f) { f.imdbRange = {7, 9}; }, "", true,
     "/api/posts?page=1&per_page=30&imdb_rate_min=7.0&imdb_rate_max=9.0&direction=desc", 1},
    {"a range at the reported bounds is the default",
     [](BrowseFilterSet &f) {
         // The default is measured against the reported bounds, not against 0 to 10. A range equal
         // to them leaves the set untouched, so the viewed titles are asked for.
         f.imdbBounds = {1.5, 9.5};
         f.imdbRange = {1.5, 9.5};
     },
     "", true, "/api/user/posts/viewed?page=1&per_page=30", 0},
    {"a narrowed brand score, lower end only", [](BrowseFilterSet &f) { f.neskRange = {2.5, 10}; }, "", true,
     "/api/posts?page=1&per_page=30&nesk_rate_min=2.5&direction=desc", 1},
    {"genres and countries as lists",
     [](BrowseFilterSet &f) {
         // A list is sent as one parameter, its comma encoded as %2C, and may mix slugs and ids.
         // It counts once however long it is: two genres and one country give 2.
         f.genres = {"drama", "4"};
         f.countries = {"iran"};
     },
     "", true, "/api/posts?page=1&per_page=30&genres=drama%2C4&countries=iran&direction=desc", 2},
    {"the file flags",
     [](BrowseFilterSet &f) {
         // The request has its own fixed order, subtitles, HDR, 4K, whatever the order of
         // assignment.
         f.hasSubtitlesOnly = true;
         f.hasHdrOnly = true;
         f.has4kOnly = true;
     },
     "", true, "/api/posts?page=1&per_page=30&has_subtitles=true&has_hdr=true&has_4k=true&direction=desc", 3},
    {"dubbed only is never sent, but counts and searches", [](BrowseFilterSet &f) { f.dubbedOnly = true; }, "", true,
     "/api/posts?page=1&per_page=30&direction=desc", 1},
    {"everything counted: twelve",
     [](BrowseFilterSet &f) {
         // Five choices (type, genres, countries, person, sort), two ranges and five flags make
         // twelve. The status is sent without being counted.
         f.type = "mini_series";
         f.genres = {"drama"};
         f.countries = {"iran"};
         f.castSlug = "ali";
         f.sort = "latest";
         // Each of the two ranges is narrowed at one end, so just that end is sent: 6.0 as the
         // IMDb minimum and 9.0 as the brand score maximum.
         f.imdbRange = {6, 10};
         f.neskRange = {0, 9};
         // Of these five flags dubbedOnly is the one missing from the target, though it is
         // counted.
         f.hasSubtitlesOnly = f.dubbedOnly = f.has4kOnly = f.hasHdrOnly = f.top250Imdb = true;
         f.status = "coming_soon";
     },
     "", true,
     "/api/posts?page=1&per_page=30&post_types=mini_series&statuses=coming_soon&genres=drama&countries=iran"
     "&casts=ali&imdb_rate_min=6.0&nesk_rate_max=9.0&top_250_imdb=true&has_subtitles=true&has_hdr=true"
     "&has_4k=true&sort=latest&direction=desc",
     12},
};

// Wraps the titles under "data", the form in which the list endpoints answer.
Json titleList(const Json &items)
{
    return Json{{"data", items}};
}

} // namespace

// The server is new for each test, while the sign-in state lives in the shared api() client. That
// is why both init() and cleanup() clear the token.
class BrowseFiltersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void query_data();
    void query();
    void laterPageAskedByNumber();
    void dubbedFilterKeepsOrderAndCountsTheSentPage();
    void resourceFlag_data();
    void resourceFlag();
    void sortDirection_data();
    void sortDirection();
    void viewedChoice_data();
    void viewedChoice();
    void imdbBounds_data();
    void imdbBounds();
    void clamp_data();
    void clamp();

private:
    void signIn();
    std::unique_ptr<TestServer> m_server;
};

void BrowseFiltersTest::init()
{
    m_server = std::make_unique<TestServer>();
    api().resetForTests(m_server->baseUrl().toString() + QStringLiteral("/api"));
    waitTask(api().clearToken());
    // Both endpoints answer with an empty list, so whichever one is chosen the load succeeds, and
    // the tests can look at the request alone.
    const QByteArray empty = QByteArray::fromStdString(titleList(Json::array()).dump());
    m_server->on("GET", "/api/posts", TestResponse::json(empty));
    m_server->on("GET", "/api/user/posts/viewed", TestResponse::json(empty));
}

void BrowseFiltersTest::cleanup()
{
    // Clears the sign-in while the server still exists, so that it does not reach the next test.
    waitTask(api().clearToken());
    m_server.reset();
}

// Stores a login answer directly in the client instead of going through a login request. The
// request counts rely on this: a signed-in row still expects exactly one request.
void BrowseFiltersTest::signIn()
{
    waitTask(ApiClientInternals::saveAuth(api(), Json{{"data", {{"token", "t"}, {"user", {{"id", 3}}}}}}));
}

// Passes just the index through Qt's table. The row itself, with its std::function, is read from
// the array, and its name labels the result.
void BrowseFiltersTest::query_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(kQueryCases)); ++i)
        QTest::newRow(kQueryCases[i].name) << i;
}

void BrowseFiltersTest::query()
{
    QFETCH(int, index);
    const QueryCase &row = kQueryCases[index];
    if (row.signedIn)
        signIn();
    BrowseFilterSet filters;
    row.set(filters);
    // Checked before loading, since the count depends on nothing from the service.
    QCOMPARE(filters.activeAdvancedFilters(), row.count);
    const BrowsePage page = waitTask(loadBrowsePage(filters, 1, row.query));
    QVERIFY(page.titles.isEmpty());
    // Signed out at the defaults, the load ends with an empty page and no request. The test
    // returns here because there is no last request to compare.
    if (row.target.isEmpty()) {
        QCOMPARE(m_server->requestCount(), 0);
        return;
    }
    // Exactly one request also means that the viewed titles and the search are never both asked
    // for.
    QCOMPARE(m_server->requestCount(), 1);
    QCOMPARE(QString::fromUtf8(m_server->lastRequest().target), row.target);
}

// Covers both endpoints: default filters with no query take the viewed titles, a sort and a query
// take the search. Each load is awaited before the next, so the requests can be compared by
// position.
void BrowseFiltersTest::laterPageAskedByNumber()
{
    signIn();
    waitTask(loadBrowsePage({}, 3, {}));
    BrowseFilterSet search;
    search.sort = QStringLiteral("title");
    waitTask(loadBrowsePage(search, 2, QStringLiteral("glass")));
    const auto requests = m_server->requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(QString::fromUtf8(requests[0].target), QStringLiteral("/api/user/posts/viewed?page=3&per_page=30"));
    QCOMPARE(QString::fromUtf8(requests[1].target),
             QStringLiteral("/api/posts?page=2&per_page=30&q=glass&sort=title&direction=asc"));
}

void BrowseFiltersTest::dubbedFilterKeepsOrderAndCountsTheSentPage()
{
    Json items = Json::array();
    // Fills a whole page of 30 titles in which every fourth one is dubbed: 4, 8 and so on up to
    // 28, seven in all.
    for (int i = 1; i <= 30; ++i)
        items.push_back({{"id", i}, {"title", "T" + std::to_string(i)}, {"flags", {{"is_dubbed", i % 4 == 0}}}});
    // Takes the place of the empty list that init() set for this path.
    m_server->on("GET", "/api/posts", TestResponse::json(QByteArray::fromStdString(titleList(items).dump())));
    BrowseFilterSet filters;
    filters.dubbedOnly = true;
    const BrowsePage page = waitTask(loadBrowsePage(filters, 1, {}));
    // The dubbed filter works on the answer, not in the request. received keeps the 30 titles that
    // were sent, not the seven left over, so a page thinned out by the filter still counts as
    // full.
    QCOMPARE(page.received, 30);
    QList<qint64> ids;
    for (const Resource &title : page.titles)
        ids << title.id();
    QCOMPARE(ids, (QList<qint64>{4, 8, 12, 16, 20, 24, 28}));

    // With the flag off the filters are back at their defaults, and a blank query would no longer
    // search. The "t" keeps the request on the posts endpoint, where all 30 titles now pass.
    filters.dubbedOnly = false;
    QCOMPARE(waitTask(loadBrowsePage(filters, 1, QStringLiteral("t"))).titles.size(), 30);
}

void BrowseFiltersTest::resourceFlag_data()
{
    QTest::addColumn<Json>("record");
    QTest::addColumn<bool>("dubbed");
    // Text is compared without its surrounding spaces and regardless of case.
    QTest::newRow("Yes with spaces under flags") << Json{{"flags", {{"is_dubbed", " Yes "}}}} << true;
    QTest::newRow("the number 0") << Json{{"dubbed", 0}} << false;
    QTest::newRow("the text false") << Json{{"dubbed", "false"}} << false;
    QTest::newRow("a top-level true") << Json{{"has_dubbed", true}} << true;
    // A number need not be 1 to count as true.
    QTest::newRow("a positive number") << Json{{"is_dubbed", 2}} << true;
    QTest::newRow("the text 1 in the media summary") << Json{{"media_summary", {{"dubbed", "1"}}}} << true;
    // The word "dubbed" as a plain value is no key, so it has no effect.
    QTest::newRow("a media summary that is not an object") << Json{{"media_summary", "dubbed"}} << false;
    QTest::newRow("no key anywhere") << Json{{"flags", {{"is_subtitled", true}}}} << false;
    // A false value does not end the lookup: the next key is still read, and one true value is
    // enough.
    QTest::newRow("a later key decides when the first is false")
        << Json{{"dubbed", false}, {"flags", {{"has_dubbed", "TRUE"}}}} << true;
}

void BrowseFiltersTest::resourceFlag()
{
    QFETCH(Json, record);
    QFETCH(bool, dubbed);
    QCOMPARE(browseinternal::resourceFlag(Resource::fromJson(record)), dubbed);
}

void BrowseFiltersTest::sortDirection_data()
{
    QTest::addColumn<QString>("sort");
    // A text column cannot hold a missing sort, so this flag tells "no sort" apart from an empty
    // one.
    QTest::addColumn<bool>("none");
    QTest::addColumn<QString>("direction");
    QTest::newRow("none") << QString() << true << "desc";
    QTest::newRow("title") << "title" << false << "asc";
    QTest::newRow("oldest") << "oldest" << false << "desc";
    QTest::newRow("imdb_rate") << "imdb_rate" << false << "desc";
    // Keys are compared with case, so "Title" misses the one ascending sort and goes out
    // descending.
    QTest::newRow("Title in capitals is another key") << "Title" << false << "desc";
}

void BrowseFiltersTest::sortDirection()
{
    QFETCH(QString, sort);
    QFETCH(bool, none);
    QFETCH(QString, direction);
    QCOMPARE(searchSortDirection(none ? std::nullopt : std::optional(sort)), direction);
}

// Covers the part of the choice that rests on Top-250 and the typed text. Other changed filters
// also lead to a search, as the request table shows with a sort and a blank query.
void BrowseFiltersTest::viewedChoice_data()
{
    QTest::addColumn<bool>("top250");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("viewed");
    QTest::newRow("blank") << false << "" << true;
    // A tab is trimmed like a space, so the text counts as blank.
    QTest::newRow("spaces and a tab") << false << " \t " << true;
    QTest::newRow("Top-250 on") << true << "" << false;
    QTest::newRow("a query") << false << "a" << false;
}

void BrowseFiltersTest::viewedChoice()
{
    QFETCH(bool, top250);
    QFETCH(QString, query);
    QFETCH(bool, viewed);
    QCOMPARE(shouldUseViewedPostsForSearch(top250, query), viewed);
}

void BrowseFiltersTest::imdbBounds_data()
{
    // Holds the contents of the filters answer without the "data" wrapper around it.
    QTest::addColumn<Json>("filters");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    // Text is accepted when it parses as a number, even with spaces around it.
    QTest::newRow("min as text, max as a number")
        << Json{{"ranges", {{"imdb_rate", {{"min", " 1.2 "}, {"max", 9.4}}}}}} << 1.2 << 9.4;
    // The lower bound must be below the upper one; equal ends are refused just like reversed ones.
    QTest::newRow("equal ends") << Json{{"ranges", {{"imdb_rate", {{"min", 5}, {"max", 5}}}}}} << 0.0 << 10.0;
    QTest::newRow("min above max") << Json{{"ranges", {{"imdb_rate", {{"min", 9}, {"max", 2}}}}}} << 0.0 << 10.0;
    QTest::newRow("no ranges") << Json{{"genres", Json::array()}} << 0.0 << 10.0;
    QTest::newRow("ranges not an object") << Json{{"ranges", Json::array({1, 2})}} << 0.0 << 10.0;
    QTest::newRow("imdb_rate not an object") << Json{{"ranges", {{"imdb_rate", 7}}}} << 0.0 << 10.0;
    // One unusable bound discards the pair: the valid 9 is not kept, and the result is 0 to 10,
    // not 0 to 9.
    QTest::newRow("a bound that does not parse") << Json{{"ranges", {{"imdb_rate", {{"min", "low"}, {"max", 9}}}}}}
                                                 << 0.0 << 10.0;
    QTest::newRow("a missing bound") << Json{{"ranges", {{"imdb_rate", {{"max", 9}}}}}} << 0.0 << 10.0;
    // Both bounds have to be finite, so "inf" falls back to the default as well.
    QTest::newRow("an infinite bound") << Json{{"ranges", {{"imdb_rate", {{"min", 1}, {"max", "inf"}}}}}} << 0.0 << 10.0;
}

void BrowseFiltersTest::imdbBounds()
{
    QFETCH(Json, filters);
    QFETCH(double, min);
    QFETCH(double, max);
    const SearchScoreRange bounds = SearchScoreRange::imdbFromFilters(Resource::fromJson(filters));
    QCOMPARE(bounds.min, min);
    QCOMPARE(bounds.max, max);
}

void BrowseFiltersTest::clamp_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<double>("clampedStart");
    QTest::addColumn<double>("clampedEnd");
    // The bounds in clamp() are 2 to 8: 0 is raised to 2, and 9.5 is lowered to 8.
    QTest::newRow("both ends out") << 0.0 << 9.5 << 2.0 << 8.0;
    // Each end is treated on its own, so the start of 3 stays while 12 becomes 8.
    QTest::newRow("the end out") << 3.0 << 12.0 << 3.0 << 8.0;
    QTest::newRow("inside") << 4.0 << 5.0 << 4.0 << 5.0;
}

void BrowseFiltersTest::clamp()
{
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(double, clampedStart);
    QFETCH(double, clampedEnd);
    const ScoreRange range = SearchScoreRange{2, 8}.clamp({start, end});
    QCOMPARE(range.start, clampedStart);
    QCOMPARE(range.end, clampedEnd);
}

APP_TEST_MAIN(BrowseFiltersTest)
#include "tst_browse_filters.moc"
