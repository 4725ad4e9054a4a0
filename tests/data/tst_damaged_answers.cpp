// What the screens load (home's lists, a browse page, a title, the profile, a title's related titles,
// a file) from a successful answer that cannot be read: a body that is not JSON, or JSON of the wrong
// shape, fails with the unreadable-answer error and one log entry naming the operation; a real empty
// list stays empty.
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

QByteArray deeplyNested()
{
    constexpr int kDepth = 20000;   // past the parser's limit of 10,000
    return "{\"data\": " + QByteArray(kDepth, '[') + QByteArray(kDepth, ']') + "}";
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
