// What the screens load (home's lists, a browse page, a title, the profile, a title's related titles,
// a file, a title's comments and its files) from a successful answer that cannot be read: a body that
// is not JSON, or JSON of the wrong shape, fails with the unreadable-answer error and one log entry
// naming the operation; a real empty list stays empty. An item of a list that is not of the list's
// kind is left out (a title of the wrong types from a section too, a reply from its comment), and a
// list left with none of the items it had is of the wrong shape. Every write likewise: a successful
// status with a page in place of the service's answer (a captive portal's) is a failed request, and a
// sign-in whose answer holds no token signs no one in, while a write that expects nothing back takes
// an empty answer.
#include "api_test_support.h"
#include "test_main.h"

using namespace apitest;
using namespace std::chrono_literals;
using testsupport::waitTask;

namespace {

struct Operation {
    const char *name;
    QString path;   // as the log names it
    bool list;      // a list read, else a record read
    QByteArray good;   // an answer it reads
    std::function<QCoro::Task<int>(ApiClient &)> run;   // the number of records read
};

QCoro::Task<int> count(QCoro::Task<ResourceList> task)
{
    co_return int((co_await std::move(task)).size());
}

QCoro::Task<int> one(QCoro::Task<Resource> task)
{
    co_return (co_await std::move(task)).isEmpty() ? 0 : 1;
}

// What a list read answers, one line per record: a section's title and its titles, a title, a
// comment's text and its replies' texts.
QCoro::Task<QStringList> sectionsRead(QCoro::Task<ResourceList> task)
{
    QStringList lines;
    for (const Resource &section : co_await std::move(task)) {
        QStringList titles;
        for (const Resource &post : section.posts())
            titles << post.title();
        lines << section.title() + u':' + titles.join(u',');
    }
    co_return lines;
}

QCoro::Task<QStringList> titlesRead(QCoro::Task<ResourceList> task)
{
    QStringList lines;
    for (const Resource &post : co_await std::move(task))
        lines << post.title();
    co_return lines;
}

QString commentLine(const Resource &comment)
{
    QStringList replies;
    for (const Resource &reply : resourceList(jsonAt(comment.json(), "children")))
        replies << commentLine(reply);
    return comment.string("body") + u'[' + replies.join(u',') + u']';
}

QCoro::Task<QStringList> commentsRead(QCoro::Task<ResourceList> task)
{
    QStringList lines;
    for (const Resource &comment : co_await std::move(task))
        lines << commentLine(comment);
    co_return lines;
}

enum class ListRead { sections, titles, related, comments };

QCoro::Task<QStringList> readList(ApiClient &client, ListRead which)
{
    switch (which) {
    case ListRead::sections: return sectionsRead(client.mainPageLists());
    case ListRead::titles: return titlesRead(client.posts(QStringLiteral("desc"), 30, std::nullopt));
    case ListRead::related: return titlesRead(client.relatedPosts(5));
    case ListRead::comments: break;
    }
    return commentsRead(client.postComments(QStringLiteral("dune")));
}

QString listPath(ListRead which)
{
    switch (which) {
    case ListRead::sections: return QStringLiteral("/main-page-lists");
    case ListRead::titles: return QStringLiteral("/posts");
    case ListRead::related: return QStringLiteral("/posts/5/related");
    case ListRead::comments: break;
    }
    return QStringLiteral("/posts/dune/comments");
}

const std::vector<Operation> &operations()
{
    static const std::vector<Operation> all{
        {"home lists", QStringLiteral("/main-page-lists"), true,
         R"({"data": [{"id": 1, "title": "Section", "posts": [{"id": 5, "title": "A"}]}]})",
         [](ApiClient &c) { return count(c.mainPageLists()); }},
        {"browse page", QStringLiteral("/posts"), true, R"({"data": [{"id": 5, "title": "A"}], "meta": {"total": 1}})",
         [](ApiClient &c) { return count(c.posts(QStringLiteral("desc"), 30, std::nullopt)); }},
        {"title", QStringLiteral("/posts/dune"), false, R"({"data": {"id": 5, "title": "Dune"}})",
         [](ApiClient &c) { return one(c.post(QStringLiteral("dune"))); }},
        {"profile", QStringLiteral("/user/me"), false, R"({"data": {"user": {"id": 3, "name": "Sara"}}})",
         [](ApiClient &c) { return one(c.me()); }},
        {"related titles", QStringLiteral("/posts/5/related"), true, R"({"data": [{"id": 6, "title": "B"}]})",
         [](ApiClient &c) { return count(c.relatedPosts(5)); }},
        {"a file", QStringLiteral("/user/files/7"), false, R"({"data": {"id": 7, "quality": "1080p"}})",
         [](ApiClient &c) { return one(c.file(7)); }},
        {"comments", QStringLiteral("/posts/dune/comments"), true, R"({"data": [{"id": 1, "body": "خوب"}]})",
         [](ApiClient &c) { return count(c.postComments(QStringLiteral("dune"))); }},
    };
    return all;
}

// Every value under the answer's own map takes another type: maps become lists, lists maps, texts
// numbers and the rest texts.
Json swapped(const Json &value)
{
    if (value.is_object()) {
        Json list = Json::array();
        for (const Json &member : value)
            list.push_back(swapped(member));
        return list;
    }
    if (value.is_array()) {
        Json map = Json::object();
        for (size_t i = 0; i < value.size(); ++i)
            map[std::to_string(i)] = swapped(value[i]);
        return map;
    }
    if (value.is_string())
        return 42;
    return "x";
}

QByteArray swappedThroughout(const QByteArray &good)
{
    Json answer = jsonParse(good).value();
    for (auto &[key, member] : answer.items())
        member = swapped(member);
    return QByteArray::fromStdString(answer.dump());
}

// What a write's caller takes from its answer.
enum class Expects {
    nothing,   // the answer as it came; screens read its "message" and "data" when there
    signIn,    // a token, held and stored
    qrData,    // the QR sign-in's "data" map
    qrPoll,    // a sign-in once confirmed, nothing while pending
};

struct Write {
    const char *name;
    QByteArray method;
    QString path;   // as the log names it
    Expects expects;
    std::function<QCoro::Task<>(ApiClient &)> run;
};

template<typename T>
QCoro::Task<> done(QCoro::Task<T> task)
{
    co_await std::move(task);
}

const std::vector<Write> &writes()
{
    const auto post = [](qint64 id, const char *what) { return QStringLiteral("/user/posts/%1/%2").arg(id).arg(what); };
    static const std::vector<Write> all{
        {"sign-in", "POST", QStringLiteral("/user/auth/login"), Expects::signIn,
         [](ApiClient &c) { return done(c.login(QStringLiteral("a@b.test"), QStringLiteral("secret-1"))); }},
        {"sign-up", "POST", QStringLiteral("/user/auth/signup"), Expects::signIn,
         [](ApiClient &c) { return done(c.signup(QStringLiteral("a@b.test"), std::nullopt, QStringLiteral("secret-1"))); }},
        {"Google sign-in", "POST", QStringLiteral("/user/auth/google"), Expects::signIn,
         [](ApiClient &c) { return done(c.googleLogin(QStringLiteral("id-token"))); }},
        {"QR code", "POST", QStringLiteral("/user/auth/android-tv/tokens"), Expects::qrData,
         [](ApiClient &c) { return done(c.createAndroidTvLoginToken()); }},
        {"QR poll", "POST", QStringLiteral("/user/auth/android-tv/tokens/validate"), Expects::qrPoll,
         [](ApiClient &c) { return done(c.validateAndroidTvLoginToken(QStringLiteral("qr-1"))); }},
        {"password reset", "POST", QStringLiteral("/user/auth/password/forgot"), Expects::nothing,
         [](ApiClient &c) { return done(c.forgotPassword(QStringLiteral("a@b.test"))); }},
        {"verification resend", "POST", QStringLiteral("/user/auth/email/verification/resend"), Expects::nothing,
         [](ApiClient &c) { return done(c.resendEmailVerification()); }},
        {"Telegram link", "POST", QStringLiteral("/user/account-sync/telegram/token"), Expects::nothing,
         [](ApiClient &c) { return done(c.telegramAccountSyncToken()); }},
        {"avatar", "PATCH", QStringLiteral("/user/profile/avatar"), Expects::nothing,
         [](ApiClient &c) { return done(c.updateAvatar(4)); }},
        {"name", "PATCH", QStringLiteral("/user/profile/name"), Expects::nothing,
         [](ApiClient &c) { return done(c.updateName(QStringLiteral("Sara"))); }},
        {"password change", "PATCH", QStringLiteral("/user/profile/password"), Expects::nothing,
         [](ApiClient &c) { return done(c.updatePassword(QStringLiteral("old-pass"), QStringLiteral("new-pass-1"))); }},
        {"new collection", "POST", QStringLiteral("/user/post-collections"), Expects::nothing,
         [](ApiClient &c) { return done(c.createUserPostCollection(QStringLiteral("t"), QStringLiteral("d"), true)); }},
        {"collection edit", "PATCH", QStringLiteral("/user/post-collections/8"), Expects::nothing,
         [](ApiClient &c) { return done(c.updateUserPostCollection(8, Json{{"title", "t"}})); }},
        {"collection removal", "DELETE", QStringLiteral("/user/post-collections/8"), Expects::nothing,
         [](ApiClient &c) { return done(c.deleteUserPostCollection(8)); }},
        {"title into a collection", "POST", QStringLiteral("/user/post-collections/8/posts/5"), Expects::nothing,
         [](ApiClient &c) { return done(c.addPostToCollection(8, 5)); }},
        {"title out of a collection", "DELETE", QStringLiteral("/user/post-collections/8/posts/5"), Expects::nothing,
         [](ApiClient &c) { return done(c.removePostFromCollection(8, 5)); }},
        {"mark", "POST", post(5, "mark"), Expects::nothing, [](ApiClient &c) { return done(c.markPost(5)); }},
        {"unmark", "DELETE", post(5, "mark"), Expects::nothing, [](ApiClient &c) { return done(c.unmarkPost(5)); }},
        {"follow", "POST", post(5, "follow"), Expects::nothing, [](ApiClient &c) { return done(c.followPost(5)); }},
        {"unfollow", "DELETE", post(5, "follow"), Expects::nothing,
         [](ApiClient &c) { return done(c.unfollowPost(5)); }},
        {"comment", "POST", post(5, "comments"), Expects::nothing,
         [](ApiClient &c) { return done(c.addComment(5, QStringLiteral("nice"), false, 4)); }},
        {"like", "POST", QStringLiteral("/user/comments/9/like"), Expects::nothing,
         [](ApiClient &c) { return done(c.likeComment(9)); }},
        {"dislike", "POST", QStringLiteral("/user/comments/9/dislike"), Expects::nothing,
         [](ApiClient &c) { return done(c.dislikeComment(9)); }},
        {"watch position", "POST", QStringLiteral("/user/watch-history"), Expects::nothing,
         [](ApiClient &c) { return done(c.saveWatchHistory(7, 61, 3)); }},
    };
    return all;
}

QByteArray deeplyNested()
{
    constexpr int kDepth = 20000;   // past the parser's limit of 10,000
    return "{\"data\": " + QByteArray(kDepth, '[') + QByteArray(kDepth, ']') + "}";
}

// A member that nests as deep as the reader takes, under the answer's map, its list and the record; the
// record's first, so that every member after it moves it along as the record grows.
QByteArray deepMember()
{
    constexpr int kDepth = 9990;
    return QByteArray("{\"data\": ").repeated(kDepth) + "1" + QByteArray(kDepth, '}');
}

} // namespace

Q_DECLARE_METATYPE(TestResponse)

class DamagedAnswersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        restartStore();
        QFile::remove(PreferenceStore::filePath());
    }

    void aDamagedAnswerIsAnErrorNotAnEmptyPage_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<TestResponse>("answer");
        QTest::addColumn<QString>("reason");
        for (int i = 0; i < int(operations().size()); ++i) {
            const Operation &op = operations()[size_t(i)];
            const auto row = [&](const char *kind, const TestResponse &answer, const char *reason) {
                QTest::addRow("%s: %s", op.name, kind) << i << answer << QString::fromLatin1(reason);
            };
            const auto json = [](const QByteArray &body) { return TestResponse::json(body); };
            row("malformed JSON", json(R"({"data": [{"id": 1} {"id": 2}]})"), "not_json");
            row("an HTML page", TestResponse::ok("<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>",
                                                 "text/html; charset=utf-8"),
                "not_json");
            row("an empty body", TestResponse::withStatus(200, {}, "application/json"), "empty");
            row("null", json("null"), "null");
            row("a body cut short with a matching length", json(op.good.left(op.good.size() / 2)), "not_json");
            row("nesting past the reader's limit", json(deeplyNested()), "not_json");
            row("plain text", TestResponse::ok("OK"), "not_json");
            row("invalid UTF-8", json("{\"data\": [{\"title\": \"\xff\xfe\"}]}"), "charset");
            row("a text", json(R"("hello")"), "shape");
            row("a number", json("42"), "shape");
            row("a truth value", json("true"), "shape");
            row("data a text", json(R"({"data": "x"})"), "shape");
            row("data null", json(R"({"data": null})"), "shape");
            row("no data", json(R"({"message": "ok"})"), "shape");
            row("data an empty map", json(R"({"data": {}})"), "shape");
            row("a list of no records", json(R"({"data": [[1, 2], "x", 3]})"), "shape");
            row("data of the other shape",
                json(op.list ? R"({"data": {"id": 5, "title": "A"}})" : R"({"data": [{"id": 5, "title": "A"}]})"),
                "shape");
            row("types swapped throughout", json(swappedThroughout(op.good)), "shape");
        }
        // A title its readers would draw with a field's text form or their fallbacks in its place.
        const int title = 2;
        QCOMPARE(operations()[size_t(title)].path, QStringLiteral("/posts/dune"));
        const auto titleRow = [&](const char *kind, const QByteArray &body) {
            QTest::addRow("title: %s", kind) << title << TestResponse::json(body) << QStringLiteral("shape");
        };
        titleRow("a number for its title", R"({"data": {"id": 5, "title": 12345}})");
        titleRow("a map for its name", R"({"data": {"id": 5, "name": {"fa": "Dune"}}})");
        titleRow("a number for its plot", R"({"data": {"id": 5, "title": "Dune", "persian_plot": 7}})");
        titleRow("a map where its genres list is read", R"({"data": {"id": 5, "title": "Dune", "genres": {"id": 1}}})");
        titleRow("a text where its images list is read", R"({"data": {"id": 5, "title": "Dune", "images": "x"}})");
        titleRow("a list where its flags map is read", R"({"data": {"id": 5, "title": "Dune", "flags": [true]}})");
        titleRow("a map for its year", R"({"data": {"id": 5, "title": "Dune", "release_year": {"y": 2021}}})");
        titleRow("no id", R"({"data": {"title": "Dune", "slug": "dune"}})");
        titleRow("an id that is no number", R"({"data": {"id": "five", "title": "Dune"}})");
        // A list whose every item is of the wrong kind has nothing left to show.
        const auto listRow = [&](int operation, const char *kind, const QByteArray &body) {
            QTest::addRow("%s: %s", operations()[size_t(operation)].name, kind)
                << operation << TestResponse::json(body) << QStringLiteral("shape");
        };
        listRow(0, "every title of the wrong type", R"({"data": [{"id": 1, "title": "S", "posts": [{"id": 5, "title": 5}]}]})");
        listRow(0, "every section of the wrong type", R"({"data": [{"id": 1, "title": {"fa": "S"}, "posts": [{"id": 5}]}]})");
        listRow(1, "every title of the wrong type", R"({"data": [{"id": 5, "title": 12345}, {"title": "no id"}]})");
        listRow(6, "every comment of the wrong type", R"({"data": [{"id": 1, "body": {"x": 1}}, {"id": 2, "rate": [5]}]})");
    }

    void aDamagedAnswerIsAnErrorNotAnEmptyPage()
    {
        QFETCH(int, operation);
        QFETCH(TestResponse, answer);
        QFETCH(QString, reason);
        const Operation &op = operations()[size_t(operation)];
        TestServer server;
        server.on("GET", QStringLiteral("/api") + op.path, answer);
        ApiClient client(apiBase(server), nullptr, fastTimings());
        waitTask(client.restoreToken());
        waitTask(ApiClientInternals::saveAuth(client, Json{{"data", {{"token", "tok"}, {"user", {{"id", 3}}}}}}));
        const LogCursor log;

        const auto failure = apiFailure(op.run(client));
        QVERIFY(failure);
        QCOMPARE(failure->statusCode(), 0);
        QCOMPARE(failure->message(), QString::fromUtf8(apiinternal::kUnreadableAnswerMessage));
        const auto logged = log.entries(QStringLiteral("api answer unreadable"));
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged.first().level, QStringLiteral("ERROR"));
        QCOMPARE(jsonAt(logged.first().data, "path"), Json(toStd(op.path)));
        QCOMPARE(jsonAt(logged.first().data, "reason"), Json(toStd(reason)));
        // Signed in still: a damaged answer is no reason to sign out.
        QCOMPARE(client.token(), std::optional<QString>(QStringLiteral("tok")));
    }

    void aWriteAnsweredByAnythingButTheServiceFails_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<TestResponse>("answer");
        QTest::addColumn<QString>("failure");   // empty: the write succeeds
        QTest::addColumn<QString>("reason");    // the unreadable answer's, when it is one
        const QString unreadable = QString::fromUtf8(apiinternal::kUnreadableAnswerMessage);
        const QString qrMissing = QStringLiteral("اطلاعات ورود با کد QR دریافت نشد.");
        const TestResponse portal = TestResponse::ok(
            "<!DOCTYPE html><html><head><title>Free Wi-Fi</title></head><body><h1>Welcome</h1>"
            "<p>Accept the terms of use to go online.</p></body></html>",
            "text/html; charset=utf-8");
        for (int i = 0; i < int(writes().size()); ++i) {
            const Write &op = writes()[size_t(i)];
            const auto row = [&](const char *kind, const TestResponse &answer, const QString &failure,
                                 const char *reason = "") {
                QTest::addRow("%s: %s", op.name, kind) << i << answer << failure << QString::fromLatin1(reason);
            };
            row("a portal page", portal, unreadable, "not_json");
            row("a portal page without a content type", TestResponse::withStatus(200, portal.body, {}), unreadable,
                "not_json");
            row("a body cut short", TestResponse::json("{\"message\": \"do"), unreadable, "not_json");
            switch (op.expects) {
            case Expects::nothing:
                row("an empty body", TestResponse::withStatus(200, {}, "application/json"), {});
                row("no content", TestResponse::withStatus(204), {});
                row("a map without its fields", TestResponse::json("{}"), {});
                row("JSON that is no map", TestResponse::json(R"(["ok"])"), {});
                break;
            case Expects::signIn:
                row("an empty body", TestResponse::withStatus(200, {}, "application/json"), unreadable, "no_token");
                row("no content", TestResponse::withStatus(204), unreadable, "no_token");
                row("a map without its fields", TestResponse::json(R"({"message": "ok"})"), unreadable, "no_token");
                row("a user without a token", TestResponse::json(R"({"data": {"user": {"id": 3}}})"), unreadable,
                    "no_token");
                row("a blank token", TestResponse::json(R"({"data": {"token": "  ", "user": {"id": 3}}})"), unreadable,
                    "no_token");
                row("a token that is no text", TestResponse::json(R"({"data": {"token": {"v": 1}}})"), unreadable,
                    "no_token");
                row("JSON that is no map", TestResponse::json(R"(["ok"])"), unreadable, "no_token");
                break;
            case Expects::qrData:
                row("an empty body", TestResponse::withStatus(200, {}, "application/json"), qrMissing);
                row("a map without its fields", TestResponse::json(R"({"message": "ok"})"), qrMissing);
                row("JSON that is no map", TestResponse::json(R"(["ok"])"), qrMissing);
                break;
            case Expects::qrPoll:
                row("an empty body: still pending", TestResponse::withStatus(200, {}, "application/json"), {});
                row("a map without its fields: still pending", TestResponse::json("{}"), {});
                row("JSON that is no map: still pending", TestResponse::json(R"(["ok"])"), {});
                row("a confirmation without a token", TestResponse::json(R"({"data": {"auth": {"user": {"id": 3}}}})"),
                    unreadable, "no_token");
                break;
            }
        }
    }

    void aWriteAnsweredByAnythingButTheServiceFails()
    {
        QFETCH(int, operation);
        QFETCH(TestResponse, answer);
        QFETCH(QString, failure);
        QFETCH(QString, reason);
        const Write &op = writes()[size_t(operation)];
        TestServer server;
        server.on(op.method, QStringLiteral("/api") + op.path, answer);
        ApiClient client(apiBase(server), nullptr, fastTimings());
        waitTask(client.restoreToken());
        waitTask(ApiClientInternals::saveAuth(client, Json{{"data", {{"token", "tok"}, {"user", {{"id", 3}}}}}}));
        const LogCursor log;

        const auto refused = apiFailure(op.run(client));
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(refused.has_value(), !failure.isEmpty());
        const auto logged = log.entries(QStringLiteral("api answer unreadable"));
        if (refused) {
            QCOMPARE(refused->statusCode(), 0);
            QCOMPARE(refused->message(), failure);
            // The portal's text is no message of the service's.
            QVERIFY(!refused->message().contains(QLatin1String("Wi-Fi")));
        }
        if (reason.isEmpty()) {
            QVERIFY(logged.isEmpty());
        } else {
            QCOMPARE(logged.size(), 1);
            QCOMPARE(logged.first().level, QStringLiteral("WARN"));
            QCOMPARE(jsonAt(logged.first().data, "method"), Json(op.method.toStdString()));
            QCOMPARE(jsonAt(logged.first().data, "path"), Json(toStd(op.path)));
            QCOMPARE(jsonAt(logged.first().data, "reason"), Json(toStd(reason)));
        }
        // Whoever was signed in stays so, in memory and in the store.
        QCOMPARE(client.token(), std::optional<QString>(QStringLiteral("tok")));
        PreferenceStore *store = waitTask(PreferenceStore::open());
        QCOMPARE(store->getString(QStringLiteral("remember_token")), std::optional<QString>(QStringLiteral("tok")));
    }

    void aListKeepsTheItemsOfItsKind_data()
    {
        QTest::addColumn<int>("list");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("read");
        QTest::addColumn<int>("dropped");
        const auto sections = [](const char *posts) {
            return QByteArray(R"({"data": [{"id": 1, "title": "S", "posts": [)") + posts + "]}]}";
        };
        const auto row = [](const char *name, ListRead list, const QByteArray &body, const QStringList &read, int dropped) {
            QTest::newRow(name) << int(list) << body << read << dropped;
        };
        row("home: a title that is a number beside one that is not", ListRead::sections,
            sections(R"({"id": 5, "title": 12345}, {"id": 6, "title": "B"})"), {"S:B"}, 0);
        row("home: a title without its id", ListRead::sections, sections(R"({"title": "A"}, {"id": 6, "title": "B"})"),
            {"S:B"}, 0);
        row("home: a name that is a map", ListRead::sections, sections(R"({"id": 5, "name": {"x": 1}}, {"id": 6, "title": "B"})"),
            {"S:B"}, 0);
        row("home: a section title that is a map", ListRead::sections,
            R"({"data": [{"id": 1, "title": {"x": 1}, "posts": [{"id": 5, "title": "A"}]},
                         {"id": 2, "title": "T", "posts": [{"id": 6, "title": "B"}]}]})",
            {"T:B"}, 1);
        row("home: a section whose titles are a map", ListRead::sections,
            R"({"data": [{"id": 1, "title": "S", "posts": {"id": 5, "title": "A"}},
                         {"id": 2, "title": "T", "posts": [{"id": 6, "title": "B"}]}]})",
            {"T:B"}, 1);
        row("home: a section whose every title is damaged", ListRead::sections,
            R"({"data": [{"id": 1, "title": "S", "posts": [{"id": 5, "title": 5}]},
                         {"id": 2, "title": "T", "posts": [{"id": 6, "title": "B"}]}]})",
            {"T:B"}, 1);
        row("home: a section of collections keeps them whatever its titles", ListRead::sections,
            R"({"data": [{"id": 1, "title": "C", "posts": [{"id": 5, "title": 5}], "collections": [{"id": 9}]}]})", {"C:"}, 0);
        row("home: a section with no titles yet", ListRead::sections, R"({"data": [{"id": 1, "title": "S", "posts": []}]})",
            {"S:"}, 0);
        row("browse: a title that is a number beside one that is not", ListRead::titles,
            R"({"data": [{"id": 5, "title": 12345}, {"id": 6, "title": "B"}]})", {"B"}, 1);
        row("browse: genres that are a map", ListRead::titles,
            R"({"data": [{"id": 5, "title": "A", "genres": {"id": 1}}, {"id": 6, "title": "B"}]})", {"B"}, 1);
        row("related: a plot that is a number", ListRead::related,
            R"({"data": [{"id": 5, "title": "A", "persian_plot": 7}, {"id": 6, "title": "B", "release_year": "2021"}]})",
            {"B"}, 1);
        row("comments: a body that is a map", ListRead::comments,
            R"({"data": [{"id": 1, "body": {"x": 1}}, {"id": 2, "body": "خوب"}]})", {"خوب[]"}, 1);
        row("comments: an author's name that is a map", ListRead::comments,
            R"({"data": [{"id": 1, "body": "بد", "user": {"name": {"x": 1}}}, {"id": 2, "body": "خوب"}]})", {"خوب[]"}, 1);
        row("comments: a reply whose body is a number, to any depth", ListRead::comments,
            R"({"data": [{"id": 1, "body": "خوب", "children": [{"id": 2, "body": "آری", "children": [{"id": 3, "body": 5}]},
                                                               {"id": 4, "body": [1]}]}]})",
            {"خوب[آری[]]"}, 0);
        row("home: a section with a member as deep as the reader takes", ListRead::sections,
            R"({"data": [{"extra": )" + deepMember() + R"(, "id": 1, "title": "S", "posts": [{"id": 6, "title": "B"}]}]})",
            {"S:B"}, 0);
        row("comments: a comment with a member as deep as the reader takes", ListRead::comments,
            R"({"data": [{"extra": )" + deepMember() + R"(, "id": 1, "body": "خوب", "children": [{"id": 2, "body": "آری"}]}]})",
            {"خوب[آری[]]"}, 0);
        row("comments: what their readers take as it comes", ListRead::comments,
            R"({"data": [{"id": "1", "body": "خوب", "nesk_rate": 4, "user": 3, "likes_count": "2", "is_spoiler": "yes"}]})",
            {"خوب[]"}, 0);
    }

    void aListKeepsTheItemsOfItsKind()
    {
        QFETCH(int, list);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, read);
        QFETCH(int, dropped);
        TestServer server;
        server.on("GET", QStringLiteral("/api") + listPath(ListRead(list)), TestResponse::json(body));
        ApiClient client(apiBase(server), nullptr, fastTimings());
        const LogCursor log;
        QCOMPARE(waitTask(readList(client, ListRead(list))), read);
        QVERIFY(log.entries(QStringLiteral("api answer unreadable")).isEmpty());
        const auto logged = log.entries(QStringLiteral("api answer items dropped"));
        QCOMPARE(logged.size(), dropped > 0 ? 1 : 0);
        if (dropped > 0) {
            QCOMPARE(logged.first().level, QStringLiteral("WARN"));
            QCOMPARE(jsonAt(logged.first().data, "dropped"), Json(dropped));
            QCOMPARE(jsonAt(logged.first().data, "path"), Json(toStd(listPath(ListRead(list)))));
        }
    }

    void aTitlesFilesAreReadAsTheirShape_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("readable");
        QTest::newRow("data a text") << QByteArray(R"({"data": "x"})") << false;
        QTest::newRow("data a number") << QByteArray(R"({"data": 5})") << false;
        QTest::newRow("data null") << QByteArray(R"({"data": null})") << false;
        QTest::newRow("a text") << QByteArray(R"("x")") << false;
        QTest::newRow("a list of nothing a file is made of") << QByteArray(R"({"data": [1, "x", true]})") << false;
        QTest::newRow("a list of files") << QByteArray(R"({"data": [{"id": 1, "quality": "1080"}]})") << true;
        QTest::newRow("a bare list of groups") << QByteArray(R"([[{"id": 1, "quality": "1080"}]])") << true;
        QTest::newRow("seasons by key") << QByteArray(R"({"season_1": {"1080p": {"urls": [{"id": 1}]}}})") << true;
        QTest::newRow("data a map of seasons") << QByteArray(R"({"data": {"season_1": []}})") << true;
        QTest::newRow("no files: an empty list") << QByteArray(R"({"data": []})") << true;
        QTest::newRow("no files: an empty map") << QByteArray(R"({})") << true;
    }

    void aTitlesFilesAreReadAsTheirShape()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, readable);
        TestServer server;
        server.on("GET", QStringLiteral("/api/user/posts/5/files"), TestResponse::json(body));
        ApiClient client(apiBase(server), nullptr, fastTimings());
        const LogCursor log;
        const auto failure = apiFailure(client.postFiles(5));
        QCOMPARE(!failure, readable);
        if (failure)
            QCOMPARE(failure->message(), QString::fromUtf8(apiinternal::kUnreadableAnswerMessage));
        QCOMPARE(log.entries(QStringLiteral("api answer unreadable")).size(), readable ? 0 : 1);
    }

    void whatTheOperationsReadStaysRead_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("records");
        for (int i = 0; i < int(operations().size()); ++i)
            QTest::addRow("%s: its answer", operations()[size_t(i)].name) << i << operations()[size_t(i)].good << 1;
        QTest::newRow("home lists: none") << 0 << QByteArray(R"({"data": []})") << 0;
        QTest::newRow("browse page: none") << 1 << QByteArray(R"({"data": [], "meta": {"total": 0}})") << 0;
        QTest::newRow("browse page: a bare list") << 1 << QByteArray(R"([{"id": 5}, {"id": 6}])") << 2;
        QTest::newRow("browse page: other values beside a record are skipped")
            << 1 << QByteArray(R"({"data": [5, {"id": 6}, "x"]})") << 1;
        QTest::newRow("title: an id and numbers sent as text")
            << 2 << QByteArray(R"({"data": {"id": "5", "title": "Dune", "release_year": "2021", "imdb_rate": "8.1"}})")
            << 1;
        QTest::newRow("title: nulls for what it lacks")
            << 2 << QByteArray(R"({"data": {"id": 5, "title": null, "name": "Dune", "genres": null, "flags": null}})")
            << 1;
        QTest::newRow("profile: the user's id as text") << 3 << QByteArray(R"({"data": {"user": {"id": "3"}}})") << 1;
    }

    void whatTheOperationsReadStaysRead()
    {
        QFETCH(int, operation);
        QFETCH(QByteArray, body);
        QFETCH(int, records);
        const Operation &op = operations()[size_t(operation)];
        TestServer server;
        server.on("GET", QStringLiteral("/api") + op.path, TestResponse::json(body));
        ApiClient client(apiBase(server), nullptr, fastTimings());
        const LogCursor log;
        QCOMPARE(waitTask(op.run(client)), records);
        QVERIFY(log.entries(QStringLiteral("api answer unreadable")).isEmpty());
    }
};

APP_TEST_MAIN(DamagedAnswersTest)
#include "tst_damaged_answers.moc"
