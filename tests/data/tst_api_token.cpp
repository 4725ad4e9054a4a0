// Token restore and sign-out, the device identity, the start-up clean-up of the store and the
// response-cache keys.
#include "api_test_support.h"
#include "test_main.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace apitest;
using testsupport::waitTask;

// Puts the preference store's file into a chosen state, starts an ApiClient on it and checks what
// the client holds, what the store holds and what is left on disk. Restarting the store between
// two clients stands for a new start of the program: what is held in memory goes and the file
// stays. Keys carry a prefix in the file but not when the store is asked, so checks on the file go
// through prefixed() or add keyPrefix() themselves. Clients that need no answer are given a
// made-up address, while a TestServer is used where requests are answered or counted.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Replaces the store's file as another run would have left it, and makes the next open read it.
void writeStoreFile(const Json &object)
{
    restartStore();
    QFile file(PreferenceStore::filePath());
    // QVERIFY returns from this helper only. The calling test is marked as failed but still runs
    // on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(object.dump()));
}

// Reads the disk and not the store's memory, so it shows what a next start would find. A missing
// file or one that does not parse gives a null Json instead of ending the test.
Json readStoreFile()
{
    QFile file(PreferenceStore::filePath());
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return jsonParse(file.readAll()).value_or(Json());
}

// Gives a key as the file spells it. The store adds the prefix itself, so store->contains() takes
// the bare key and the parsed file the prefixed one.
QString prefixed(const char *key)
{
    return PreferenceStore::keyPrefix() + QString::fromUtf8(key);
}

} // namespace

class ApiTokenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        restartStore();
        QFile::remove(PreferenceStore::filePath());
        // A copy left by an earlier run would let corruptStoreFileIsSetAside() pass without the
        // client having set anything aside.
        QFile::remove(PreferenceStore::filePath() + QStringLiteral(".corrupt.bak"));
    }

    void firstStartStoresDeviceIdentity();
    void tokenSources_data();
    void tokenSources();
    void clearTokenRemovesTokenKeysAndUserCaches();
    void startupCleanupRemovesCacheFamilies();
    void cacheFamiliesGoneBeforeFirstCachedRead();
    void cacheFamiliesGoneWhenTheStoreLoadBeganFirst();
    void legacyJsonCachesRemovedAtRestore();
    void corruptStoreFileIsSetAside();
    void saveAuthHoldsAndStoresToken();
    void saveAuthWithoutTokenKeepsTheSignIn_data();
    void saveAuthWithoutTokenKeepsTheSignIn();
    void currentUserIdSignedOutSendsNothing();
    void currentUserIdAsksTheServiceOnce();
    void userIdFromAccount_data();
    void userIdFromAccount();
    void cacheHash_data();
    void cacheHash();
    void cacheKeys_data();
    void cacheKeys();
    void cachedTwinsReadTheStore();
};

void ApiTokenTest::firstStartStoresDeviceIdentity()
{
    // The server has no answers to give and is only there to count: drawing an identity and
    // restoring a token must work without any request.
    TestServer server;
    ApiClient first(apiBase(server));
    waitTask(first.restoreToken());
    const QString id = first.deviceId();
    QCOMPARE(id.size(), 32);
    // Letters, digits, '-' and '_' only, so the identity can go into a header or an address
    // without escaping.
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{32}$")).match(id).hasMatch());
    QVERIFY(!first.token());
    // The identity must be on disk once restoreToken() has ended, as the second client below finds
    // it nowhere else.
    QCOMPARE(readStoreFile()[toStd(prefixed("stable_install_device_id"))], toStd(id));

    // Drops the store's memory but keeps its file, so the same identity can only have come from
    // the disk.
    restartStore();
    ApiClient next(apiBase(server));
    waitTask(next.restoreToken());
    QCOMPARE(next.deviceId(), id);

    // Another installation draws its own identity.
    restartStore();
    QFile::remove(PreferenceStore::filePath());
    ApiClient other(apiBase(server));
    waitTask(other.restoreToken());
    QVERIFY(other.deviceId() != id);
    QCOMPARE(server.requestCount(), 0);
}

// The stored keys are written here without their prefix; tokenSources() adds it. An empty optional
// means nobody is signed in, which is not the same as a token that is an empty string.
void ApiTokenTest::tokenSources_data()
{
    QTest::addColumn<Json>("stored");
    QTest::addColumn<std::optional<QString>>("token");
    QTest::newRow("nothing stored") << Json::object() << std::optional<QString>();
    QTest::newRow("only token") << Json{{"token", "legacy"}} << std::optional<QString>(QStringLiteral("legacy"));
    // user_data is a string that itself holds JSON, so it is parsed a second time to reach the
    // token in it.
    QTest::newRow("only user_data with a token")
        << Json{{"user_data", R"({"id": 1, "token": "from-user"})"}} << std::optional<QString>(QStringLiteral("from-user"));
    QTest::newRow("user_data with a number token is its text")
        << Json{{"user_data", R"({"token": 42})"}} << std::optional<QString>(QStringLiteral("42"));
    // Two blanks count as no token here, while an empty remember_token below is taken as it
    // stands.
    QTest::newRow("user_data with a blank token") << Json{{"user_data", R"({"token": "  "})"}} << std::optional<QString>();
    QTest::newRow("user_data that is not JSON") << Json{{"user_data", "{oops"}} << std::optional<QString>();
    QTest::newRow("remember_token wins")
        << Json{{"token", "legacy"}, {"remember_token", "current"}} << std::optional<QString>(QStringLiteral("current"));
    // The search stops at remember_token once it is there, even if empty, so "legacy" is not used.
    // The client then counts as signed in but without a usable token: isSignedIn() is true and
    // hasNonEmptyToken() false.
    QTest::newRow("an empty remember_token is used unchanged")
        << Json{{"remember_token", ""}, {"token", "legacy"}} << std::optional<QString>(QString());
}

void ApiTokenTest::tokenSources()
{
    QFETCH(Json, stored);
    QFETCH(std::optional<QString>, token);
    Json file = Json::object();
    for (const auto &[key, value] : stored.items())
        file[toStd(PreferenceStore::keyPrefix()) + key] = value;
    writeStoreFile(file);
    ApiClient client(QStringLiteral("https://service.test/api"));
    waitTask(client.restoreToken());
    QCOMPARE(client.token(), token);
    QCOMPARE(client.isSignedIn(), token.has_value());
    // Here, and only here, the empty token parts from a real one; the line above treats both as
    // signed in.
    QCOMPARE(client.hasNonEmptyToken(), token && !token->isEmpty());
}

void ApiTokenTest::clearTokenRemovesTokenKeysAndUserCaches()
{
    // The token comes from the two older keys and there is no remember_token, so clearing has to
    // remove these as well, or the next start would sign in from them again.
    writeStoreFile(Json{
        {toStd(prefixed("token")), "legacy"},
        {toStd(prefixed("user_data")), R"({"token": "legacy"})"},
        {toStd(prefixed("keep")), "yes"},
    });
    TestServer server;
    ApiClient client(apiBase(server));
    waitTask(client.restoreToken());
    QCOMPARE(client.token(), std::optional<QString>(QStringLiteral("legacy")));
    PreferenceStore *store = waitTask(PreferenceStore::open());
    // Three shapes of a user's cache key: one the client builds itself, one with "user" in the
    // middle of the path, and one where a query follows it directly. The last two name no sign-in,
    // so they can only be found by their path.
    const QString userList = ApiClientInternals::listCacheKey(client, QStringLiteral("/user/posts/marked"));
    const QString anonymous = QStringLiteral("api_list_cache:x:/posts/user/1:{}");
    const QString query = QStringLiteral("api_list_cache:x:/me/user?page=1:{}");
    for (const QString &key : {userList, anonymous, query})
        store->setString(key, QStringLiteral("[]"));
    // Written out before the sign-out, so that clearToken() works on a store with nothing left
    // pending.
    QVERIFY(waitTask(store->flush()));

    waitTask(client.clearToken());
    QVERIFY(!client.token());
    for (const QString &key : {QStringLiteral("remember_token"), QStringLiteral("token"), QStringLiteral("user_data"),
                               userList, anonymous, query})
        QVERIFY2(!store->contains(key), qPrintable(key));
    // Signing out is no reset: unrelated settings stay, and so does the device identity, which
    // belongs to the installation and not to the user.
    QVERIFY(store->contains(QStringLiteral("keep")));
    QVERIFY(store->contains(QStringLiteral("stable_install_device_id")));
    const Json file = readStoreFile();
    QVERIFY(!file.contains(toStd(prefixed("token"))));
    QCOMPARE(file[toStd(prefixed("keep"))], "yes");

    // The next start finds nobody signed in.
    restartStore();
    ApiClient next(apiBase(server));
    waitTask(next.restoreToken());
    QVERIFY(!next.token());
}

void ApiTokenTest::startupCleanupRemovesCacheFamilies()
{
    // Both cache families go and the sign-in stays. The last entry lacks the store's prefix, so it
    // is not the store's own key and has to survive although its name begins like a cache.
    writeStoreFile(Json{
        {toStd(prefixed("api_list_cache:a")), "[]"},
        {toStd(prefixed("api_list_cache:b")), "[]"},
        {toStd(prefixed("api_list_cache:c")), "[]"},
        {toStd(prefixed("api_data_cache:d")), "{}"},
        {toStd(prefixed("remember_token")), "kept"},
        {"api_list_cache:without-prefix", "left alone"},
    });
    ApiClient client(QStringLiteral("https://service.test/api"));
    waitTask(client.restoreToken());
    QCOMPARE(client.token(), std::optional<QString>(QStringLiteral("kept")));
    const Json file = readStoreFile();
    for (const char *key : {"api_list_cache:a", "api_list_cache:b", "api_list_cache:c", "api_data_cache:d"})
        QVERIFY2(!file.contains(toStd(prefixed(key))), key);
    QCOMPARE(file[toStd(prefixed("remember_token"))], "kept");
    QCOMPARE(file["api_list_cache:without-prefix"], "left alone");
    // The clean-up must leave no temporary file of its own beside the store.
    QVERIFY(!QFileInfo::exists(PreferenceStore::filePath() + QStringLiteral(".cleanup.tmp")));
}

void ApiTokenTest::cacheFamiliesGoneBeforeFirstCachedRead()
{
    // A cached read may run before the token restore (the start-up gate starts both at once).
    ApiClient client(QStringLiteral("https://service.test/api"));
    // Page 1 with 12 per page has to match what cachedMainPageLists() asks for. With other values
    // the read would find nothing even without a clean-up, and the first check would prove
    // nothing.
    const QString key = ApiClientInternals::listCacheKey(client, QStringLiteral("/main-page-lists"),
                                                         Json{{"page", 1}, {"per_page", 12}});
    writeStoreFile(Json{{toStd(PreferenceStore::keyPrefix() + key), R"([{"id": 1}])"}});
    // This read is the first thing to open the store, with no restoreToken() before it, so the
    // clean-up has to hang on the loading itself.
    QVERIFY(!waitTask(client.cachedMainPageLists()));
    QVERIFY(!readStoreFile().contains(toStd(PreferenceStore::keyPrefix() + key)));
}

void ApiTokenTest::cacheFamiliesGoneWhenTheStoreLoadBeganFirst()
{
    ApiClient client(QStringLiteral("https://service.test/api"));
    const QString key = ApiClientInternals::listCacheKey(client, QStringLiteral("/main-page-lists"),
                                                         Json{{"page", 1}, {"per_page", 12}});
    writeStoreFile(Json{{toStd(PreferenceStore::keyPrefix() + key), R"([{"id": 1}])"}});
    // Another unit begins loading the store before the hook is in place; the client comes meanwhile.
    PreferenceStore::setLoadHook({});
    // A QCoro task runs as soon as it is made, so the load is already under way here and the hook
    // below comes after its start. The task is kept because its result is wanted later.
    QCoro::Task<PreferenceStore *> loading = PreferenceStore::open();
    ApiClient::installPreferenceCleanup();
    QVERIFY(!waitTask(client.cachedMainPageLists()));
    // A task can only be moved, so waiting for it hands it over. Whoever began the load early must
    // also get a store without the old entry, not just the client.
    QVERIFY(!waitTask(std::move(loading))->contains(key));
    QVERIFY(!readStoreFile().contains(toStd(PreferenceStore::keyPrefix() + key)));
}

void ApiTokenTest::legacyJsonCachesRemovedAtRestore()
{
    // This family is cleared for every path, the public /posts as well as /user/me, unlike the
    // sign-out, which goes by user paths.
    writeStoreFile(Json{
        {toStd(prefixed("api_json_cache:/posts")), "{}"},
        {toStd(prefixed("api_json_cache:/user/me")), "{}"},
        {toStd(prefixed("other")), "1"},
    });
    ApiClient client(QStringLiteral("https://service.test/api"));
    waitTask(client.restoreToken());
    PreferenceStore *store = waitTask(PreferenceStore::open());
    QVERIFY(!store->contains(QStringLiteral("api_json_cache:/posts")));
    QVERIFY(!store->contains(QStringLiteral("api_json_cache:/user/me")));
    QVERIFY(store->contains(QStringLiteral("other")));
}

void ApiTokenTest::corruptStoreFileIsSetAside()
{
    restartStore();
    {
        QFile file(PreferenceStore::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The object breaks off after the comma, so the whole text is invalid. The token in it is
        // not rescued: the client starts signed out and with a new identity, and the damaged file
        // is kept under another name.
        file.write("{\"corvane.remember_token\": \"x\", ");
    }
    ApiClient client(QStringLiteral("https://service.test/api"));
    waitTask(client.restoreToken());
    QVERIFY(!client.token());
    QCOMPARE(client.deviceId().size(), 32);
    QVERIFY(QFileInfo::exists(PreferenceStore::filePath() + QStringLiteral(".corrupt.bak")));
}

void ApiTokenTest::saveAuthHoldsAndStoresToken()
{
    TestServer server;
    ApiClient client(apiBase(server));
    waitTask(client.restoreToken());
    const Resource user = waitTask(ApiClientInternals::saveAuth(
        client, Json{{"data", {{"token", "tok-7"}, {"user", {{"id", 7}, {"name", "n"}}}}}}));
    QCOMPARE(user.id(), 7);
    QCOMPARE(client.token(), std::optional<QString>(QStringLiteral("tok-7")));
    QCOMPARE(readStoreFile()[toStd(prefixed("remember_token"))], "tok-7");
    // The user came with the sign-in, so the id 7 is already known and the server sees no request.
    QCOMPARE(waitTask(client.currentUserId()), 7);
    QCOMPARE(server.requestCount(), 0);
}

// Some rows bring a user with id 2. None of it may be taken over, so the test still expects id 7
// from the first sign-in.
void ApiTokenTest::saveAuthWithoutTokenKeepsTheSignIn_data()
{
    QTest::addColumn<Json>("answer");
    QTest::newRow("a user without a token") << Json{{"data", {{"user", {{"id", 2}}}}}};
    QTest::newRow("a null token") << Json{{"data", {{"token", nullptr}, {"user", {{"id", 2}}}}}};
    QTest::newRow("an empty token") << Json{{"data", {{"token", ""}}}};
    // Stricter than the restore: a stored user_data may hold the number 42 and is read as "42",
    // but a sign-in answer needs its token as text.
    QTest::newRow("a number for the token") << Json{{"data", {{"token", 12}}}};
    QTest::newRow("data not a map") << Json{{"data", {1, 2}}};
    QTest::newRow("no data") << Json{{"message", "ok"}};
    QTest::newRow("nothing") << Json();
}

// A sign-in whose answer holds no token failed: whoever was signed in stays so, in memory and stored.
void ApiTokenTest::saveAuthWithoutTokenKeepsTheSignIn()
{
    QFETCH(Json, answer);
    ApiClient client(QStringLiteral("https://service.test/api"));
    waitTask(client.restoreToken());
    waitTask(ApiClientInternals::saveAuth(client, Json{{"data", {{"token", "first"}, {"user", {{"id", 7}}}}}}));
    const auto failure = apiFailure(ApiClientInternals::saveAuth(client, answer));
    QVERIFY(failure);
    // Status 0 marks a failure that comes from reading the answer and not from an HTTP status.
    QCOMPARE(failure->statusCode(), 0);
    QCOMPARE(failure->message(), QString::fromUtf8(apiinternal::kUnreadableAnswerMessage));
    QCOMPARE(client.token(), std::optional<QString>(QStringLiteral("first")));
    QCOMPARE(readStoreFile()[toStd(prefixed("remember_token"))], "first");
    // The id must still be held in memory. A client that had forgotten it would have to ask the
    // service, and nothing answers at this made-up address.
    QCOMPARE(waitTask(client.currentUserId()), 7);
}

void ApiTokenTest::currentUserIdSignedOutSendsNothing()
{
    TestServer server;
    ApiClient client(apiBase(server));
    waitTask(client.restoreToken());
    // 0 stands for nobody, and with no token there is no point in asking the service.
    QCOMPARE(waitTask(client.currentUserId()), 0);
    QCOMPARE(server.requestCount(), 0);
}

void ApiTokenTest::currentUserIdAsksTheServiceOnce()
{
    TestServer server;
    // The outer id 0 counts as missing, so the user inside is used and its text "12" is read as a
    // number.
    server.on("GET", "/api/user/me", TestResponse::json(R"({"data": {"id": 0, "user": {"id": "12"}}})"));
    ApiClient client(apiBase(server));
    waitTask(client.restoreToken());
    // This sign-in names no user, so the first currentUserId() has to ask. The second is answered
    // from memory, which is why the count stays at 1.
    waitTask(ApiClientInternals::saveAuth(client, Json{{"data", {{"token", "t"}}}}));
    QCOMPARE(waitTask(client.currentUserId()), 12);
    QCOMPARE(waitTask(client.currentUserId()), 12);
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(server.lastRequest().path, QStringLiteral("/api/user/me"));

    // Signing out forgets the user.
    waitTask(client.clearToken());
    QCOMPARE(waitTask(client.currentUserId()), 0);
    QCOMPARE(server.requestCount(), 1);
}

void ApiTokenTest::userIdFromAccount_data()
{
    QTest::addColumn<Json>("record");
    QTest::addColumn<qint64>("id");
    // The record's own id wins over the user's as long as it is not 0.
    QTest::newRow("own id") << Json{{"id", 5}, {"user", {{"id", 9}}}} << qint64(5);
    QTest::newRow("the user's id") << Json{{"id", 0}, {"user", {{"id", 9}}}} << qint64(9);
    QTest::newRow("the user's id as text") << Json{{"user", {{"id", "11"}}}} << qint64(11);
    // A "user" that is no map gives 0, the same value as for nobody, and does not throw.
    QTest::newRow("nothing") << Json{{"user", "x"}} << qint64(0);
}

void ApiTokenTest::userIdFromAccount()
{
    QFETCH(Json, record);
    QFETCH(qint64, id);
    QCOMPARE(apiinternal::userIdFromAccountResource(Resource::fromJson(record)), id);
}

void ApiTokenTest::cacheHash_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hash");
    // The hash is 64-bit FNV-1a, written in hex as a signed number. Empty text leaves the offset
    // basis cbf29ce484222325, whose top bit is set, so it reads as minus 340d631b7bdddcdb: 17
    // characters, as the sign is not cut off.
    QTest::newRow("empty: the offset basis, negative") << "" << "-340d631b7bdddcdb";
    QTest::newRow("abc") << "abc" << "-18e05de6fabea8b5";
    QTest::newRow("positive, padded") << "k7700" << "03d1fa4ff2365c90";
    // Zeros fill up to 16 characters counting the sign, and go in front of it: "-5ba07dc3c3fa5"
    // has 14, so two are added. Padding behind the sign would give other keys than those expected
    // here.
    QTest::newRow("negative, padded in front of the sign") << "n10980" << "00-5ba07dc3c3fa5";
    QTest::newRow("positive, full length") << "p10" << "78da2c19575d887e";
    // The letters are hashed as their UTF-8 bytes, two for each of these, not as UTF-16 units.
    QTest::newRow("UTF-8 bytes") << "بد" << "26411685734c0210";
}

void ApiTokenTest::cacheHash()
{
    QFETCH(QString, text);
    QFETCH(QString, hash);
    QCOMPARE(apiinternal::cacheHash(text), hash);
}

void ApiTokenTest::cacheKeys_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Json>("query");
    QTest::addColumn<QString>("key");
    const QString base = QStringLiteral("api_list_cache:https://service.test/api:");
    // A user path gets an auth part with a hash even when nobody is signed in; the /posts keys
    // below have none. Numbers in the query become text.
    QTest::newRow("a user path signed out")
        << "/user/watch-history" << Json{{"page", 1}, {"per_page", 30}}
        << base + R"(/user/watch-history:auth:-6940567c4aa35d81:{"page":"1","per_page":"30"})";
    QTest::newRow("keys sorted whatever the query order")
        << "/posts" << Json{{"per_page", 30}, {"page", 1}} << base + R"(/posts:{"page":"1","per_page":"30"})";
    // One query with every kind of value: q is null and e is empty, so both go; z loses its null
    // and becomes "a,b"; m turns into a string of JSON; 7.0 keeps its decimal.
    QTest::newRow("nulls and empty lists out, lists joined, maps as text")
        << "/posts" << Json{{"z", {"a", nullptr, "b"}}, {"q", nullptr}, {"e", Json::array()}, {"m", {{"k", 1}}}, {"b", true}, {"r", 7.0}}
        << base + R"(/posts:{"b":"true","m":"{\"k\":1}","r":"7.0","z":"a,b"})";
}

void ApiTokenTest::cacheKeys()
{
    QFETCH(QString, path);
    QFETCH(Json, query);
    QFETCH(QString, key);
    ApiClient client(QStringLiteral("https://service.test/api"));
    QCOMPARE(ApiClientInternals::listCacheKey(client, path, query), key);
}

void ApiTokenTest::cachedTwinsReadTheStore()
{
    ApiClient client(QStringLiteral("https://service.test/api"));
    waitTask(client.restoreToken());
    waitTask(ApiClientInternals::saveAuth(client, Json{{"data", {{"token", "t"}}}}));
    // A data key is the list key of the same path with one more family name in front, and a
    // missing query is written as {}.
    QCOMPARE(ApiClientInternals::dataCacheKey(client, QStringLiteral("/posts/x")),
             QStringLiteral("api_data_cache:api_list_cache:https://service.test/api:/posts/x:{}"));
    // The hash of the current token is part of the key, so another sign-in does not read this
    // user's entries. A public path such as /posts/x is shared by all.
    QCOMPARE(ApiClientInternals::dataCacheKey(client, QStringLiteral("/user/me")),
             QStringLiteral("api_data_cache:api_list_cache:https://service.test/api:/user/me:auth:%1:{}")
                 .arg(apiinternal::cacheHash(QStringLiteral("t"))));

    PreferenceStore *store = waitTask(PreferenceStore::open());
    QVERIFY(!waitTask(client.cachedPost(QStringLiteral("x"))));
    QVERIFY(!waitTask(client.cachedWatchHistory()));
    store->setString(ApiClientInternals::dataCacheKey(client, QStringLiteral("/posts/x")), R"({"id": 3})");
    // The query must equal the one cachedWatchHistory() uses, page 1 with 30 entries, or the read
    // would miss this entry.
    store->setString(ApiClientInternals::listCacheKey(client, QStringLiteral("/user/watch-history"),
                                                      Json{{"page", 1}, {"per_page", 30}}),
                     R"({"data": [{"id": 1}, 2, {"id": 3}]})");
    // Text that does not parse has to count as nothing cached: cachedGenres() gives an empty
    // optional and does not throw.
    store->setString(ApiClientInternals::listCacheKey(client, QStringLiteral("/genres"), Json{{"page", 1}, {"per_page", 100}}),
                     QStringLiteral("not json"));
    QCOMPARE(waitTask(client.cachedPost(QStringLiteral("x")))->id(), 3);
    // Three entries are stored, but the bare 2 is no map and is left out, which makes two.
    QCOMPARE(waitTask(client.cachedWatchHistory())->size(), 2);
    QVERIFY(!waitTask(client.cachedGenres()));
    // Nothing was stored under the /user/me key. Saving a sign-in does not fill this cache.
    QVERIFY(!waitTask(client.cachedMe()));
}

APP_TEST_MAIN(ApiTokenTest)
#include "tst_api_token.moc"
