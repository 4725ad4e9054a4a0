// Every service operation: its request (method, path, query, body) and the results it computes.
#include "api_test_support.h"
#include "test_main.h"

#include <functional>

using namespace apitest;
using testsupport::waitTask;

// Qt Test carries table cells and fetched values as QVariant, so a type used in addColumn() and
// QFETCH() must be known to the meta-type system.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(std::optional<qint64>)

using Call = std::function<QCoro::Task<>(ApiClient &)>;
// The client is a parameter, not a capture, because the tables are built before requests() creates
// the client for its row.
Q_DECLARE_METATYPE(Call)

namespace {

// Wraps an operation so that a table row can hold it; the result is dropped.
template<typename Operation>
Call call(Operation operation)
{
    // This lambda is a coroutine, and `operation` lives in the closure object, not in the
    // coroutine frame. The Call must therefore outlive the task it returns; requests() ensures
    // this by holding the fetched Call in a local until waitTask() is done. The same goes for
    // `client`, which is held by reference.
    return [operation](ApiClient &client) -> QCoro::Task<> { co_await operation(client); };
}

// A page of watch-history records, the target file (if any) at `at`.
QByteArray historyPage(int count, int at = -1, const Json &match = Json())
{
    // Starting from an explicit array makes a count of 0 give "data": [] and not null.
    Json records = Json::array();
    // Filler records use file ids from 100000 up, so they can't match the file 9 that the searches
    // look for. With the default `at` of -1 no index matches and the page holds fillers alone.
    for (int i = 0; i < count; ++i)
        records.push_back(i == at ? match : Json{{"id", i + 1}, {"file_id", 100000 + i}, {"position", 1}});
    return QByteArray::fromStdString(Json{{"data", records}}.dump());
}

} // namespace

// Qt Test runs a slot with a `_data` twin once for each row of that table, and the other slots
// once. The class is defined in a .cpp file, so the moc output for Q_OBJECT has to be included at
// the end of it.
class ApiOperationsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and every table row, so a token stored by one case, such as
    // "signed-in", is not left in the preference file for the next.
    void init()
    {
        restartStore();
        // remove() returns false when there is no file yet; that is a normal start, so the result
        // is ignored.
        QFile::remove(PreferenceStore::filePath());
    }

    void requests_data();
    void requests();
    void results();
    void signInHoldsAndStoresToken();
    void watchPositionForFile_data();
    void watchPositionForFile();
    void watchPositionSignedOutSendsNothing();
    void watchPositionPageFailureFails();
    void watchHistoryRecords_data();
    void watchHistoryRecords();
    void followedPostsCount_data();
    void followedPostsCount();
    void qrLoginToken();
    void qrValidation();
};

void ApiOperationsTest::requests_data()
{
    // The cells of a row must be streamed in the order of these columns, with exactly these types,
    // and QFETCH() finds them by these names.
    QTest::addColumn<Call>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("body");

    // A row without a body argument expects an empty body, as the GET and DELETE rows do. A POST
    // that has nothing to say expects "{}" instead. The explicit QByteArray conversions are needed
    // because the columns don't hold const char *.
    auto row = [](const char *name, Call operation, const char *method, const char *target, const char *body = "") {
        QTest::newRow(name) << operation << QByteArray(method) << QByteArray(target) << QByteArray(body);
    };
    // The lambdas that use this capture it by copy: they run in requests(), after this function
    // has returned.
    const QString email = QStringLiteral("a@b.c");

    // Catalogue
    row("mainPageLists", call([](ApiClient &c) { return c.mainPageLists(); }), "GET",
        "/api/main-page-lists?page=1&per_page=12");
    // std::nullopt for the post types and untouched filters leave their parameters out of the
    // query altogether.
    row("posts, few filters", call([](ApiClient &c) { return c.posts(QStringLiteral("desc"), 30, std::nullopt); }),
        "GET", "/api/posts?page=1&per_page=30&direction=desc");
    // Shows how each kind of filter value is written. A text that is set but empty is still sent
    // as "q=", while the empty countries list is dropped. List items are joined by a comma,
    // encoded as %2C. Rates get a decimal, so 7 becomes 7.0, and a false flag is sent, not
    // skipped. The direction is the call's first argument but the last parameter.
    row("posts, every filter in its place", call([](ApiClient &c) {
            PostFilters f;
            f.q = QString();
            f.statuses = QStringList{QStringLiteral("published"), QStringLiteral("coming_soon")};
            f.genres = QStringList{QStringLiteral("drama")};
            f.countries = QStringList{};
            f.streamingChannels = QStringList{QStringLiteral("hbo")};
            f.casts = QStringList{QStringLiteral("12")};
            f.directors = QStringList{QStringLiteral("d")};
            f.imdbRateMin = 7;
            f.imdbRateMax = 9.5;
            f.neskRateMin = 1;
            f.neskRateMax = 10;
            f.top250Imdb = true;
            f.hasSubtitles = true;
            f.hasHdr = false;
            f.has4k = true;
            f.sort = QStringLiteral("latest");
            return c.posts(QStringLiteral("asc"), 24, QStringList{QStringLiteral("movie"), QStringLiteral("series")}, f, 3);
        }),
        "GET",
        "/api/posts?page=3&per_page=24&q=&post_types=movie%2Cseries&statuses=published%2Ccoming_soon&genres=drama"
        "&streaming_channels=hbo&casts=12&directors=d&imdb_rate_min=7.0&imdb_rate_max=9.5&nesk_rate_min=1.0"
        "&nesk_rate_max=10.0&top_250_imdb=true&has_subtitles=true&has_hdr=false&has_4k=true&sort=latest&direction=asc");
    row("post", call([](ApiClient &c) { return c.post(QStringLiteral("dark")); }), "GET", "/api/posts/dark");
    row("relatedPosts", call([](ApiClient &c) { return c.relatedPosts(5); }), "GET", "/api/posts/5/related");
    row("postComments", call([](ApiClient &c) { return c.postComments(QStringLiteral("dark")); }), "GET",
        "/api/posts/dark/comments?page=1&per_page=20");
    row("streaming", call([](ApiClient &c) { return c.streaming(); }), "GET", "/api/posts/streaming?page=1&per_page=70");
    row("postFilters", call([](ApiClient &c) { return c.postFilters(); }), "GET", "/api/posts/filters");
    // Three spaces trim to nothing, so no q parameter is sent; compare the next row, where " Al "
    // becomes q=Al.
    row("filterCast, a blank search text", call([](ApiClient &c) { return c.filterCast(QStringLiteral("   ")); }),
        "GET", "/api/posts/filters/cast?page=1&per_page=30");
    row("filterCast, trimmed", call([](ApiClient &c) { return c.filterCast(QStringLiteral(" Al "), 2, 10); }), "GET",
        "/api/posts/filters/cast?q=Al&page=2&per_page=10");
    row("filterCountries", call([](ApiClient &c) { return c.filterCountries(QStringLiteral("ir")); }), "GET",
        "/api/posts/filters/countries?q=ir&page=1&per_page=100");
    row("filterGenres", call([](ApiClient &c) { return c.filterGenres(); }), "GET",
        "/api/posts/filters/genres?page=1&per_page=100");
    row("filterDirectors", call([](ApiClient &c) { return c.filterDirectors(); }), "GET", "/api/posts/filters/directors");
    row("filterStreamingChannels", call([](ApiClient &c) { return c.filterStreamingChannels(); }), "GET",
        "/api/posts/filters/streaming-channels");
    row("genres", call([](ApiClient &c) { return c.genres(); }), "GET", "/api/genres?page=1&per_page=100");
    row("collection", call([](ApiClient &c) { return c.collection(QStringLiteral("hp")); }), "GET", "/api/collections/hp");
    // The call takes the direction before the sort, but the query has them the other way round.
    // With neither given, as in the next row, both parameters are absent.
    row("collectionPosts with sort", call([](ApiClient &c) {
            return c.collectionPosts(QStringLiteral("hp"), QStringLiteral("asc"), QStringLiteral("year"));
        }),
        "GET", "/api/collections/hp/posts?page=1&per_page=30&sort=year&direction=asc");
    row("collectionPosts plain", call([](ApiClient &c) { return c.collectionPosts(QStringLiteral("hp")); }), "GET",
        "/api/collections/hp/posts?page=1&per_page=30");
    row("latestAppVersion", call([](ApiClient &c) { return c.latestAppVersion(); }), "GET", "/api/app-versions/windows");

    // The signed-in user
    row("me", call([](ApiClient &c) { return c.me(); }), "GET", "/api/user/me");
    row("file", call([](ApiClient &c) { return c.file(3); }), "GET", "/api/user/files/3");
    row("postFiles", call([](ApiClient &c) { return c.postFiles(3); }), "GET", "/api/user/posts/3/files");
    row("postStatus", call([](ApiClient &c) { return c.postStatus(3); }), "GET", "/api/user/posts/3/status");
    // The single argument is the page here, giving page=2, while followedPosts() and
    // userPostCollections() take the page size first.
    row("viewedPosts", call([](ApiClient &c) { return c.viewedPosts(2); }), "GET", "/api/user/posts/viewed?page=2&per_page=30");
    row("markedPosts", call([](ApiClient &c) { return c.markedPosts(); }), "GET", "/api/user/posts/marked?page=1&per_page=30");
    // isUpdated has three states: unset leaves is_updated out, and the next two rows show that
    // false and true are both sent.
    row("followedPosts without isUpdated", call([](ApiClient &c) { return c.followedPosts(); }), "GET",
        "/api/user/posts/followed?page=1&per_page=30");
    row("followedPosts, not updated", call([](ApiClient &c) { return c.followedPosts(30, false); }), "GET",
        "/api/user/posts/followed?page=1&per_page=30&is_updated=false");
    row("followedPosts, updated", call([](ApiClient &c) { return c.followedPosts(10, true); }), "GET",
        "/api/user/posts/followed?page=1&per_page=10&is_updated=true");
    // One record per page is enough, since the count is read from the answer's total;
    // followedPostsCount_data() covers how that is done.
    row("followedPostsCount", call([](ApiClient &c) { return c.followedPostsCount(); }), "GET",
        "/api/user/posts/followed?page=1&per_page=1&is_updated=true");
    row("watchHistory", call([](ApiClient &c) { return c.watchHistory(); }), "GET",
        "/api/user/watch-history?page=1&per_page=30");
    // The leading false has no trace in the target; 3 and 50 are the page and the page size.
    row("watchHistory paged", call([](ApiClient &c) { return c.watchHistory(false, 3, 50); }), "GET",
        "/api/user/watch-history?page=3&per_page=50");
    row("avatars", call([](ApiClient &c) { return c.avatars(); }), "GET", "/api/user/avatars?page=1&per_page=80");
    row("subscriptions", call([](ApiClient &c) { return c.subscriptions(); }), "GET",
        "/api/user/subscriptions?page=1&per_page=30");
    row("userPostCollections", call([](ApiClient &c) { return c.userPostCollections(80); }), "GET",
        "/api/user/post-collections?page=1&per_page=80");
    row("userPostCollection", call([](ApiClient &c) { return c.userPostCollection(4); }), "GET",
        "/api/user/post-collections/4");

    // Sign-in, sign-up and account
    row("login", call([email](ApiClient &c) { return c.login(email, QStringLiteral("p")); }), "POST",
        "/api/user/auth/login", R"({"email":"a@b.c","password":"p","token_name":"windows:qt:1"})");
    // A missing name is sent as an explicit null, and so is parent_id. The confirmation is filled
    // from the one password the caller gives.
    row("signup without a name", call([email](ApiClient &c) { return c.signup(email, std::nullopt, QStringLiteral("p")); }),
        "POST", "/api/user/auth/signup",
        R"({"name":null,"email":"a@b.c","password":"p","password_confirmation":"p","parent_id":null,)"
        R"("signup_platform":"mobile_app","token_name":"windows:qt:1"})");
    // Unlike the null name of a sign-up, the two optional tokens are left out when they are not
    // given; the next row shows them added after the fixed fields.
    row("googleLogin with the identity token only",
        call([](ApiClient &c) { return c.googleLogin(QStringLiteral("idt")); }), "POST", "/api/user/auth/google",
        R"({"id_token":"idt","signup_platform":"mobile_app","token_name":"windows:qt:1"})");
    row("googleLogin with every token", call([](ApiClient &c) {
            return c.googleLogin(QStringLiteral("idt"), QStringLiteral("acc"), QStringLiteral("aud"));
        }),
        "POST", "/api/user/auth/google",
        R"({"id_token":"idt","signup_platform":"mobile_app","token_name":"windows:qt:1","access_token":"acc",)"
        R"("token_audience":"aud"})");
    row("createAndroidTvLoginToken", call([](ApiClient &c) { return c.createAndroidTvLoginToken(); }), "POST",
        "/api/user/auth/android-tv/tokens", "{}");
    row("validateAndroidTvLoginToken",
        call([](ApiClient &c) { return c.validateAndroidTvLoginToken(QStringLiteral("qr")); }), "POST",
        "/api/user/auth/android-tv/tokens/validate", R"({"token":"qr"})");
    row("forgotPassword", call([email](ApiClient &c) { return c.forgotPassword(email); }), "POST",
        "/api/user/auth/password/forgot", R"({"email":"a@b.c"})");
    row("resendEmailVerification", call([](ApiClient &c) { return c.resendEmailVerification(); }), "POST",
        "/api/user/auth/email/verification/resend", "{}");
    row("telegramAccountSyncToken", call([](ApiClient &c) { return c.telegramAccountSyncToken(); }), "POST",
        "/api/user/account-sync/telegram/token", "{}");
    row("updateAvatar", call([](ApiClient &c) { return c.updateAvatar(5); }), "PATCH", "/api/user/profile/avatar",
        R"({"avatar_id":5})");
    // No avatar must be sent as null: the key has to be present for the request to say that the
    // avatar is cleared.
    row("updateAvatar to none", call([](ApiClient &c) { return c.updateAvatar(std::nullopt); }), "PATCH",
        "/api/user/profile/avatar", R"({"avatar_id":null})");
    row("updateName", call([](ApiClient &c) { return c.updateName(QStringLiteral("نام")); }), "PATCH",
        "/api/user/profile/name", "{\"name\":\"\xd9\x86\xd8\xa7\xd9\x85\"}");
    // The new password "n" is repeated as its own confirmation; the caller passes just the old and
    // the new one.
    row("updatePassword", call([](ApiClient &c) { return c.updatePassword(QStringLiteral("o"), QStringLiteral("n")); }),
        "PATCH", "/api/user/profile/password", R"({"current_password":"o","password":"n","password_confirmation":"n"})");

    // Collections, marks, follows, comments and history
    row("createUserPostCollection", call([](ApiClient &c) {
            return c.createUserPostCollection(QStringLiteral("t"), QStringLiteral("d"), true);
        }),
        "POST", "/api/user/post-collections", R"({"title":"t","description":"d","is_public":true})");
    // The caller's Json is sent as it stands. The expected text has title before description, so
    // the keys must keep the order in which they were inserted, not be sorted.
    row("updateUserPostCollection", call([](ApiClient &c) {
            return c.updateUserPostCollection(4, Json{{"title", "t"}, {"description", "d"}, {"is_public", false}});
        }),
        "PATCH", "/api/user/post-collections/4", R"({"title":"t","description":"d","is_public":false})");
    row("deleteUserPostCollection", call([](ApiClient &c) { return c.deleteUserPostCollection(4); }), "DELETE",
        "/api/user/post-collections/4");
    row("addPostToCollection", call([](ApiClient &c) { return c.addPostToCollection(4, 9); }), "POST",
        "/api/user/post-collections/4/posts/9", "{}");
    row("removePostFromCollection", call([](ApiClient &c) { return c.removePostFromCollection(4, 9); }), "DELETE",
        "/api/user/post-collections/4/posts/9");
    row("markPost", call([](ApiClient &c) { return c.markPost(9); }), "POST", "/api/user/posts/9/mark", "{}");
    row("unmarkPost", call([](ApiClient &c) { return c.unmarkPost(9); }), "DELETE", "/api/user/posts/9/mark");
    row("followPost", call([](ApiClient &c) { return c.followPost(9); }), "POST", "/api/user/posts/9/follow", "{}");
    row("unfollowPost", call([](ApiClient &c) { return c.unfollowPost(9); }), "DELETE", "/api/user/posts/9/follow");
    // An unset rating and spoiler flag are sent as null, but an unset parent is left out.
    row("addComment without a parent", call([](ApiClient &c) { return c.addComment(9, QStringLiteral("b")); }), "POST",
        "/api/user/posts/9/comments", R"({"body":"b","nesk_rate":null,"is_spoiler":null})");
    // The arguments are spoiler, rating, parent (true, 4, 12), whereas the body puts the rating
    // before the spoiler flag.
    row("addComment as a reply", call([](ApiClient &c) { return c.addComment(9, QStringLiteral("b"), true, 4, 12); }),
        "POST", "/api/user/posts/9/comments", R"({"body":"b","nesk_rate":4,"is_spoiler":true,"parent_id":12})");
    row("likeComment", call([](ApiClient &c) { return c.likeComment(7); }), "POST", "/api/user/comments/7/like", "{}");
    row("dislikeComment", call([](ApiClient &c) { return c.dislikeComment(7); }), "POST", "/api/user/comments/7/dislike",
        "{}");
    // Without a user the user_id key is absent, not null; the next row adds it at the end.
    row("saveWatchHistory without a user", call([](ApiClient &c) { return c.saveWatchHistory(3, 61); }), "POST",
        "/api/user/watch-history", R"({"file_id":3,"position":61})");
    row("saveWatchHistory with a user", call([](ApiClient &c) { return c.saveWatchHistory(3, 61, 8); }), "POST",
        "/api/user/watch-history", R"({"file_id":3,"position":61,"user_id":8})");
}

// Runs one row: a fresh server and client, the operation, then a comparison of what the server
// received. The operation's result is dropped, so a row fails on its request or on an answer that
// the operation refuses.
void ApiOperationsTest::requests()
{
    QFETCH(Call, operation);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);
    TestServer server;
    // Every read takes the shape it reads: these a record, the others a list; the writes an answer.
    server.setFallback([](const TestRequest &request) {
        // The paths are compared without their query. A GET path that is not listed gets a list,
        // so a new row for an operation that reads a single record needs its path here as well.
        static const QStringList records{"/api/posts/dark",          "/api/posts/filters",
                                         "/api/collections/hp",      "/api/app-versions/windows",
                                         "/api/user/me",             "/api/user/files/3",
                                         "/api/user/posts/3/status", "/api/user/posts/3/files",
                                         "/api/user/post-collections/4"};
        if (request.method == "GET" && !records.contains(request.path))
            return TestResponse::json(R"({"data": [{"id": 1}]})");
        // One answer serves all the writes: sign-in finds its token and user in it, and the others
        // ignore the fields they don't need.
        return TestResponse::json(R"({"data": {"id": 1, "token": "t", "user": {"id": 1}}})");
    });
    ApiClient client(apiBase(server), nullptr, fastTimings());
    // Restoring comes first and must not send anything itself, or the count below would be off.
    waitTask(client.restoreToken());
    waitTask(operation(client));
    // Exactly one request: this also catches a repeated send or a follow-up call, for example
    // after a login.
    QCOMPARE(server.requestCount(), 1);
    const TestRequest request = server.lastRequest();
    QCOMPARE(request.method, method);
    // The target is the raw path with its query, so the order of the parameters and their
    // percent-encoding are part of the check.
    QCOMPARE(request.target, target);
    // The body is compared byte for byte, so the order of the JSON keys and the absence of spaces
    // matter too.
    QCOMPARE(request.body, body);
}

void ApiOperationsTest::results()
{
    TestServer server;
    server.on("GET", "/api/posts/a", TestResponse::json(R"({"data": {"id": 2, "title": "A"}})"));
    server.on("GET", "/api/posts/b", TestResponse::json(R"([{"id": 2}])"));
    // The list has no "data" wrapper and holds a stray text between two records.
    server.on("GET", "/api/genres", TestResponse::json(R"([{"id": 1}, "x", {"id": 2}])"));
    server.on("GET", "/api/user/posts/3/files", TestResponse::json(R"({"data": {"seasons": []}})"));
    server.on("POST", "/api/user/posts/3/mark", TestResponse::json(R"({"message": "ok", "data": null})"));
    ApiClient client(apiBase(server), nullptr, fastTimings());

    QCOMPARE(waitTask(client.post(QStringLiteral("a"))).title(), QStringLiteral("A"));
    // Only a "data" map gives a title: a list where it belongs is an answer that cannot be read.
    const auto refused = apiFailure(client.post(QStringLiteral("b")));
    // QVERIFY leaves the function when it fails, so the result is not dereferenced below if the
    // call succeeded.
    QVERIFY(refused);
    QCOMPARE(refused->message(), QString::fromUtf8(apiinternal::kUnreadableAnswerMessage));
    const ResourceList genres = waitTask(client.genres());
    // The text "x" is skipped, not kept as an empty entry: the record with id 2 moves up to index
    // 1.
    QCOMPARE(genres.size(), 2);
    QCOMPARE(genres[1].id(), 2);
    // This operation hands back the whole answer, "data" wrapper included, and so does markPost()
    // below, where the null data is kept.
    QCOMPARE(waitTask(client.postFiles(3)), (Json{{"data", {{"seasons", Json::array()}}}}));
    QCOMPARE(waitTask(client.markPost(3)), (Json{{"message", "ok"}, {"data", nullptr}}));
    // The address is put together locally from the base and the storage path, without asking the
    // server.
    QCOMPARE(client.subtitleUri(QStringLiteral("12/en.vtt")),
             QUrl(apiBase(server) + QStringLiteral("/subtitles/storage/12/en.vtt")));
    // Two posts, the genres, the files and the mark make five; subtitleUri() adds none.
    QCOMPARE(server.requestCount(), 5);
}

void ApiOperationsTest::signInHoldsAndStoresToken()
{
    TestServer server;
    server.on("POST", "/api/user/auth/login",
              TestResponse::json(R"({"data": {"token": "signed-in", "user": {"id": 44, "name": "n"}}})"));
    ApiClient client(apiBase(server), nullptr, fastTimings());
    waitTask(client.restoreToken());
    // login() returns the user from the answer, while the token from the same answer goes to the
    // client and to the preference store.
    const Resource user = waitTask(client.login(QStringLiteral("a@b.c"), QStringLiteral("p")));
    QCOMPARE(user.id(), 44);
    QCOMPARE(client.token(), std::optional<QString>(QStringLiteral("signed-in")));
    // Reads the token back through the store, not the client, to show that it was saved and is not
    // just held in memory.
    QCOMPARE(waitTask(PreferenceStore::open())->getString(QStringLiteral("remember_token")),
             std::optional<QString>(QStringLiteral("signed-in")));
    // The id comes from what the login left behind: the request count below is still 1.
    QCOMPARE(waitTask(client.currentUserId()), 44);
    QCOMPARE(server.requestCount(), 1);
}

// Entry i of `pages` is the answer for page i + 1, and `requests` is how many pages the search may
// ask for before it stops.
void ApiOperationsTest::watchPositionForFile_data()
{
    QTest::addColumn<QList<QByteArray>>("pages");
    QTest::addColumn<qint64>("fileId");
    QTest::addColumn<std::optional<qint64>>("position");
    QTest::addColumn<int>("requests");

    const Json onFile9{{"file_id", 9}, {"position", 125}};
    // Page 1 is full and has no match, so the search goes on; page 2 has the file at index 57 and
    // ends it after two requests.
    QTest::newRow("found on the second page")
        << QList<QByteArray>{historyPage(100), historyPage(100, 57, onFile9)} << qint64(9)
        << std::optional<qint64>(125) << 2;
    // The third page has 40 records where 100 were asked for, so it counts as the last. The match
    // on page 4 is there to show that it isn't fetched.
    QTest::newRow("a short third page ends the search")
        << QList<QByteArray>{historyPage(100), historyPage(100), historyPage(40), historyPage(100, 0, onFile9)}
        << qint64(9) << std::optional<qint64>() << 3;
    QList<QByteArray> full;
    for (int i = 0; i < 11; ++i)
        full << historyPage(100);
    // The match sits on page 11, just past the limit: ten full pages are read and the result is
    // empty.
    full[10] = historyPage(100, 0, onFile9);
    QTest::newRow("at most ten pages") << full << qint64(9) << std::optional<qint64>() << 10;
    // A file_id of 0 is no id, so the id inside the file object is used, and 61.5 rounds to 62.
    QTest::newRow("matched through the file object, position rounded")
        << QList<QByteArray>{historyPage(3, 1, Json{{"file_id", 0}, {"file", {{"id", 9}}}, {"position", 61.5}})}
        << qint64(9) << std::optional<qint64>(62) << 1;
    // The id is accepted as text. The text "61.5" is not a whole number, so that field is passed
    // over and played_seconds gives 40; a JSON number 61.5 would have been rounded, as in the row
    // above.
    QTest::newRow("a position that is not whole text falls through")
        << QList<QByteArray>{historyPage(1, 0, Json{{"product_file_id", "9"}, {"position", "61.5"}, {"played_seconds", "40"}})}
        << qint64(9) << std::optional<qint64>(40) << 1;
}

void ApiOperationsTest::watchPositionForFile()
{
    QFETCH(QList<QByteArray>, pages);
    QFETCH(qint64, fileId);
    QFETCH(std::optional<qint64>, position);
    QFETCH(int, requests);
    TestServer server;
    server.on("GET", "/api/user/watch-history", [pages](const TestRequest &request) {
        // Pages are numbered from 1. A missing or unreadable page gives 0, which falls outside the
        // range and gets an empty list, as does a page past the end.
        const int page = request.queryValue(QStringLiteral("page")).toInt();
        return TestResponse::json(page >= 1 && page <= pages.size() ? pages[page - 1] : QByteArray(R"({"data": []})"));
    });
    ApiClient client(apiBase(server), nullptr, fastTimings());
    waitTask(client.restoreToken());
    // Signs the client in without a login request, so that the count below covers the history
    // pages alone.
    waitTask(ApiClientInternals::saveAuth(client, Json{{"data", {{"token", "t"}}}}));
    QCOMPARE(waitTask(client.watchPositionForFile(fileId)), position);
    QCOMPARE(server.requestCount(), requests);
    // The count has just been checked, so indexing up to `requests` stays in range. The pages must
    // be asked for in order, with none repeated, 100 records each.
    for (int i = 0; i < requests; ++i) {
        const TestRequest request = server.requests()[i];
        QCOMPARE(request.queryValue(QStringLiteral("page")), QString::number(i + 1));
        QCOMPARE(request.queryValue(QStringLiteral("per_page")), QStringLiteral("100"));
        QVERIFY(!request.hasHeader("Cache-Control"));
    }
}

void ApiOperationsTest::watchPositionSignedOutSendsNothing()
{
    TestServer server;
    ApiClient client(apiBase(server), nullptr, fastTimings());
    waitTask(client.restoreToken());
    // The server has no handler here: being signed out must give an empty position, not a failure.
    QCOMPARE(waitTask(client.watchPositionForFile(9)), std::optional<qint64>());
    waitTask(ApiClientInternals::saveAuth(client, Json{{"data", {{"token", "t"}}}}));
    // Now a token is held, so it is the file id 0 that stops the search before it sends anything.
    QCOMPARE(waitTask(client.watchPositionForFile(0)), std::optional<qint64>());
    QCOMPARE(server.requestCount(), 0);
}

void ApiOperationsTest::watchPositionPageFailureFails()
{
    TestServer server;
    server.on("GET", "/api/user/watch-history", [](const TestRequest &request) {
        // The first page is full and has no match, which forces the search on to page 2, where the
        // server fails.
        return request.queryValue(QStringLiteral("page")) == QLatin1String("1")
            ? TestResponse::json(historyPage(100))
            : TestResponse::json(R"({"message": "down"})", 503);
    });
    ApiClient client(apiBase(server), nullptr, fastTimings());
    waitTask(client.restoreToken());
    waitTask(ApiClientInternals::saveAuth(client, Json{{"data", {{"token", "t"}}}}));
    // A failed page must surface as a failure. An empty position would wrongly say that the whole
    // history was searched and the file was not in it.
    const auto failure = apiFailure(client.watchPositionForFile(9));
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 503);
    QCOMPARE(failure->message(), QStringLiteral("down"));
}

// Each row is one record, read without a server. The rows pin down which field wins when several
// are present, and what a missing one gives: 0 for both the id and the position.
void ApiOperationsTest::watchHistoryRecords_data()
{
    QTest::addColumn<Json>("record");
    QTest::addColumn<qint64>("fileId");
    QTest::addColumn<qint64>("position");
    QTest::newRow("file_id and position") << Json{{"file_id", 4}, {"position", 10}} << qint64(4) << qint64(10);
    QTest::newRow("product_file_id as text") << Json{{"product_file_id", "5"}} << qint64(5) << qint64(0);
    // Shows two fallbacks at once: the file object's id replaces the 0, and position_seconds is
    // read from text.
    QTest::newRow("file_id 0 falls to the file object")
        << Json{{"file_id", 0}, {"file", {{"id", 9}}}, {"position_seconds", "33"}} << qint64(9) << qint64(33);
    // A file object whose id is 0 is passed over as well, so product_file is tried next; 2.5
    // rounds up to 3.
    QTest::newRow("the product_file object")
        << Json{{"file", {{"id", 0}}}, {"product_file", {{"id", "8"}}}, {"current_time", 2.5}} << qint64(8) << qint64(3);
    // Rounding is symmetric around zero: -2.5 gives -3, not -2. Negative positions are not
    // clamped.
    QTest::newRow("halves round away from zero") << Json{{"position", -2.5}} << qint64(0) << qint64(-3);
    // true must not be read as 1; the field is skipped and progress_seconds gives 7.
    QTest::newRow("a truth value is not a position")
        << Json{{"position", true}, {"progress_seconds", 7}} << qint64(0) << qint64(7);
}

void ApiOperationsTest::watchHistoryRecords()
{
    QFETCH(Json, record);
    QFETCH(qint64, fileId);
    QFETCH(qint64, position);
    const Resource resource = Resource::fromJson(record);
    QCOMPARE(apiinternal::watchHistoryFileId(resource), fileId);
    QCOMPARE(apiinternal::watchHistoryPosition(resource), position);
}

void ApiOperationsTest::followedPostsCount_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<qint64>("count");
    QTest::newRow("the total as text") << QByteArray(R"({"meta": {"total": "12"}, "data": [{"id": 1}]})") << qint64(12);
    // A total of 0 is a valid count and wins over the one record in the data.
    QTest::newRow("the total as a number") << QByteArray(R"({"meta": {"total": 0}, "data": [{"id": 1}]})") << qint64(0);
    // 12.5 is not a whole count, so it is ignored, not rounded, and the two records are counted.
    QTest::newRow("a real total counts the data")
        << QByteArray(R"({"meta": {"total": 12.5}, "data": [{"id": 1}, {"id": 2}]})") << qint64(2);
    QTest::newRow("a negative total counts the data")
        << QByteArray(R"({"meta": {"total": -1}, "data": [{"id": 1}]})") << qint64(1);
    // The bare 3 is not a record, so three entries count as two.
    QTest::newRow("no meta counts the data") << QByteArray(R"({"data": [{"id": 1}, 3, {"id": 2}]})") << qint64(2);
    // With no map around it there can be no total; the records of the list itself are counted.
    QTest::newRow("a list answer is counted") << QByteArray(R"([{"id": 1}, {"id": 2}, {"id": 3}])") << qint64(3);
}

void ApiOperationsTest::followedPostsCount()
{
    QFETCH(QByteArray, answer);
    QFETCH(qint64, count);
    TestServer server;
    server.on("GET", "/api/user/posts/followed", TestResponse::json(answer));
    ApiClient client(apiBase(server), nullptr, fastTimings());
    QCOMPARE(waitTask(client.followedPostsCount()), count);
}

void ApiOperationsTest::qrLoginToken()
{
    TestServer server;
    QByteArray answer = R"({"data": {"token": "qr-1", "login_url": "https://x.test/l", "qr_code": "<svg/>", "expires_at": "t"}})";
    // The handler reads `answer` by reference, so assigning to it below changes the next reply
    // without registering a new handler.
    server.on("POST", "/api/user/auth/android-tv/tokens", [&](const TestRequest &) { return TestResponse::json(answer); });
    ApiClient client(apiBase(server), nullptr, fastTimings());
    const Json data = waitTask(client.createAndroidTvLoginToken());
    // The result is the content of "data" without its wrapper, unlike that of postFiles().
    QCOMPARE(data, (Json{{"token", "qr-1"}, {"login_url", "https://x.test/l"}, {"qr_code", "<svg/>"}, {"expires_at", "t"}}));
    // Creating the code does not sign anyone in: the token "qr-1" identifies the code and must not
    // become the client's own.
    QVERIFY(!client.token());

    // Three answers without a usable map: "data" as a list, "data" missing, and a bare list.
    for (const QByteArray &bad : {QByteArray(R"({"data": [1]})"), QByteArray(R"({"message": "x"})"), QByteArray("[]")}) {
        answer = bad;
        const auto failure = apiFailure(client.createAndroidTvLoginToken());
        QVERIFY(failure);
        // Status 0 marks a failure found while reading the answer, not one reported by the server.
        // The message is a fixed one, even when the answer carries its own, like "x".
        QCOMPARE(failure->statusCode(), 0);
        QCOMPARE(failure->message(), QStringLiteral("اطلاعات ورود با کد QR دریافت نشد."));
    }
}

void ApiOperationsTest::qrValidation()
{
    TestServer server;
    QByteArray answer = R"({"data": {"status": "pending"}})";
    server.on("POST", "/api/user/auth/android-tv/tokens/validate",
              [&](const TestRequest &) { return TestResponse::json(answer); });
    ApiClient client(apiBase(server), nullptr, fastTimings());
    waitTask(client.restoreToken());
    // Starting with a known token makes it visible whether a validation replaces it.
    waitTask(ApiClientInternals::saveAuth(client, Json{{"data", {{"token", "before"}}}}));

    // A pending code gives an empty result, not a failure, so a caller can ask again, and the
    // present token stays.
    QVERIFY(!waitTask(client.validateAndroidTvLoginToken(QStringLiteral("qr-1"))));
    QCOMPARE(client.token(), std::optional<QString>(QStringLiteral("before")));

    // Once confirmed, the token and user arrive one level deeper than in a login answer, under
    // data.auth.
    answer = R"({"data": {"status": "confirmed", "auth": {"token": "qr-signed", "user": {"id": 5}}}})";
    const auto user = waitTask(client.validateAndroidTvLoginToken(QStringLiteral("qr-1")));
    QVERIFY(user);
    QCOMPARE(user->id(), 5);
    QCOMPARE(client.token(), std::optional<QString>(QStringLiteral("qr-signed")));
    // Signing in by code must store the token just as login() does, replacing "before".
    QCOMPARE(waitTask(PreferenceStore::open())->getString(QStringLiteral("remember_token")),
             std::optional<QString>(QStringLiteral("qr-signed")));

    answer = R"({"message": "expired"})";
    // Registering the same method and path again takes the place of the earlier handler, which is
    // needed here to set the status as well as the body.
    server.on("POST", "/api/user/auth/android-tv/tokens/validate", TestResponse::json(answer, 422));
    const auto failure = apiFailure(client.validateAndroidTvLoginToken(QStringLiteral("qr-1")));
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 422);
    // A refused code must not sign the user out: the token from the confirmed validation is still
    // held.
    QCOMPARE(client.token(), std::optional<QString>(QStringLiteral("qr-signed")));
}

APP_TEST_MAIN(ApiOperationsTest)
#include "tst_api_operations.moc"
