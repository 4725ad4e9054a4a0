// The categories page: its shortcuts and genre cards open browse with the right filters, its grids
// follow the width, and the genre posters are searched for once and then read from the stored map.
#include "features/browse/categories_screen.h"
#include "features/browse/genre_posters.h"

#include "core/json.h"
#include "data/api_client.h"
#include "platform/preference_store.h"
#include "shared/controls.h"
#include "shared/layout.h"
#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QtTest>

using namespace testsupport;

// Makes Json known to Qt's meta-type system, so that decodeStoredMap_data() can declare a Json
// column and QFETCH can read it back. It has to stand at global scope and ahead of the first use
// of Json in a test column.
Q_DECLARE_METATYPE(Json)

namespace {

// The JSON text is already UTF-8 and its bytes are copied as they are, so the Persian titles reach
// the client unchanged.
QByteArray dump(const Json &value)
{
    return QByteArray::fromStdString(value.dump());
}

// Builds the reply of the genre list. Ids count up from 1 in the order of the slugs, so
// genreList({"crime", "drama"}) gives crime the id 1 and drama the id 2.
Json genreList(std::initializer_list<const char *> slugs)
{
    // Started as an array on purpose: a default Json is null, and genreList({}) would then send
    // "data": null in place of an empty list.
    Json list = Json::array();
    int id = 1;
    for (const char *slug : slugs)
        list.push_back({{"id", id++}, {"slug", slug}, {"title", std::string("ژانر ") + slug}});
    return Json{{"data", list}};
}

Json film(int id, const char *title, const char *original, const char *genre, bool thumbnail = true)
{
    Json post = {{"id", id}, {"title", title}, {"title_original", original}, {"genres", Json::array({{{"slug", genre}}})}};
    if (thumbnail)
        post["images"] = Json::array({{{"collection", "post_thumbnail"}, {"url", "http://img/" + std::to_string(id) + ".png"}}});
    return post;
}

// Waits for the store to open and hands it out. Tests change a value through one call and flush
// through the next, so the calls have to reach the same stored data.
PreferenceStore *store()
{
    return waitTask(PreferenceStore::open());
}

// A card without a poster gives an empty string, so a missing poster fails a comparison with a
// clear message and no null pointer is followed.
QString posterTitle(const GenreCardData &card)
{
    return card.poster ? card.poster->title() : QString();
}

QString posterUrl(const GenreCardData &card)
{
    return card.poster ? card.poster->image(QStringLiteral("post_thumbnail")) : QString();
}

} // namespace

// Runs the page in a real window against a server of its own for each test. A slot ending in _data
// feeds rows to the slot of the same name, and init() and cleanup() run around every row, so no
// row sees the requests or opened filters of the one before.
class CategoriesScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void shortcutsOpenBrowse_data();
    void shortcutsOpenBrowse();
    void genreCardOpensGenreAlone_data();
    void genreCardOpensGenreAlone();
    void gridsFollowWidth();
    void heroStacksBelow720();
    void firstVisitSearchesThenStores();
    void curatedSearchesFourAtATime();
    void storedPostersNeedNoSearch();
    void corruptStoredValueIsOverwritten();
    void decodeStoredMap_data();
    void decodeStoredMap();
    void failedWriteStillShowsCardsAndWritesAgain();

private:
    // The returned screen belongs to m_window through its layout. It is valid until cleanup() or
    // the next open(), and callers must not delete it.
    CategoriesScreen *open();
    QStringList targets(const QString &path) const;

    // Declared ahead of m_window, so that even without cleanup() the window would be destroyed
    // first and the server after it.
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QWidget> m_window;
    // The filters handed to openBrowse, in the order of the clicks. Tests check its size as well,
    // so a click that opens browse twice fails.
    QList<BrowseFilters> m_opened;
};

// Order matters here: the server must exist before the client can be pointed at it, and the stored
// posters must be gone before a test opens the page.
void CategoriesScreenTest::init()
{
    m_server = std::make_unique<TestServer>();
    // The base address ends in "/api", which is why the tests register their replies under paths
    // such as "/api/genres".
    api().resetForTests(m_server->baseUrl().toString() + QStringLiteral("/api"));
    // A map left by an earlier test would supply posters without a search and break the request
    // counts. The flush is awaited so the removal is finished before the test writes a value of
    // its own.
    store()->remove(kGenrePosterUrlsKey);
    QVERIFY(waitTask(store()->flush()));
    m_opened.clear();
}

// The window goes first, so the page and its widgets are gone before the server they send requests
// to.
void CategoriesScreenTest::cleanup()
{
    m_window.reset();
    m_server.reset();
}

// Builds the page in a right-to-left window and shows it. The page starts loading on its own, so a
// test sets the server's replies and any stored map before it calls this.
CategoriesScreen *CategoriesScreenTest::open()
{
    m_window = std::make_unique<QWidget>();
    m_window->setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    CategoriesScreenServices services;
    // Stands in for the real navigation: nothing is opened, the filters are just noted. The
    // callback holds this, which is fine because the screen is destroyed in cleanup(), before the
    // test object.
    services.openBrowse = [this](QWidget *, const BrowseFilters &filters) { m_opened << filters; };
    auto *screen = new CategoriesScreen(services);
    layout->addWidget(screen);
    m_window->resize(1280, 900);
    m_window->show();
    // Lets the show and layout events run, so the widgets have their final places before a test
    // clicks on them.
    QCoreApplication::processEvents();
    return screen;
}

// Gives the full targets, query included, in the order the server logged them, so one comparison
// covers the parameters, their order and the number of requests.
QStringList CategoriesScreenTest::targets(const QString &path) const
{
    QStringList out;
    for (const TestRequest &request : m_server->requests(path))
        out << QString::fromUtf8(request.target);
    return out;
}

// "دوبله فارسی" appears under both kinds and must lead to different types, "movie" and "tv_show".
// The label alone therefore doesn't name a card; the row's kind has to be selected first.
void CategoriesScreenTest::shortcutsOpenBrowse_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("dubbed");
    QTest::addColumn<bool>("top250");
    const int movies = int(CategoryContentKind::movies);
    const int series = int(CategoryContentKind::series);
    QTest::newRow("all movies") << movies << QStringLiteral("همه فیلم‌ها") << "movie" << "" << false << false;
    QTest::newRow("dubbed movies") << movies << QStringLiteral("دوبله فارسی") << "movie" << "" << true << false;
    QTest::newRow("top movies") << movies << QStringLiteral("۲۵۰ فیلم برتر") << "movie" << "" << false << true;
    QTest::newRow("coming soon") << movies << QStringLiteral("به‌زودی") << "movie" << "coming_soon" << false << false;
    QTest::newRow("all series") << series << QStringLiteral("همه سریال‌ها") << "tv_show" << "" << false << false;
    QTest::newRow("mini-series") << series << QStringLiteral("مینی‌سریال") << "mini_series" << "" << false << false;
    QTest::newRow("dubbed series") << series << QStringLiteral("دوبله فارسی") << "tv_show" << "" << true << false;
    QTest::newRow("top series") << series << QStringLiteral("۲۵۰ سریال برتر") << "tv_show" << "" << false << true;
}

// Selects the kind in the hero, finds the card by its label and clicks it. The filters must match
// the row in every field, so a shortcut that sets one flag too many fails too.
void CategoriesScreenTest::shortcutsOpenBrowse()
{
    QFETCH(int, kind);
    QFETCH(QString, label);
    QFETCH(QString, type);
    QFETCH(QString, status);
    QFETCH(bool, dubbed);
    QFETCH(bool, top250);
    // An empty genre list keeps posters out of this test, so no reply for "/api/posts" is needed.
    m_server->on("GET", "/api/genres", TestResponse::json(dump(genreList({}))));
    CategoriesScreen *screen = open();
    QTest::mouseClick(screen->hero()->segment(CategoryContentKind(kind)), Qt::LeftButton);
    QCOMPARE(int(screen->kind()), kind);

    QStringList labels;
    QWidget *card = nullptr;
    // Read after the click on the segment, since the cards belong to the selected kind. The loop
    // below compares each card with the place the grid computes for its index at the present
    // width.
    const QList<QWidget *> tiles = screen->shortcutGrid()->tiles();
    for (int i = 0; i < tiles.size(); ++i)   // the new kind's cards take their places at once
        QCOMPARE(tiles[i]->geometry(), screen->shortcutGrid()->tileRect(i, screen->shortcutGrid()->width()));
    for (QWidget *tile : tiles) {
        labels << tile->property("label").toString();
        if (tile->property("label").toString() == label)
            card = tile;
    }
    QCOMPARE(labels.size(), 4);
    // On a miss the message lists the labels that were found, which shows at once whether the
    // wrong kind was on display.
    QVERIFY2(card, qPrintable(labels.join(QLatin1Char(','))));
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    QCOMPARE(m_opened.size(), 1);
    const BrowseFilters &opened = m_opened.first();
    QCOMPARE(opened.initialType, type);
    QCOMPARE(opened.status, status);
    QCOMPARE(opened.dubbedOnly, dubbed);
    QCOMPARE(opened.top250Imdb, top250);
    // A shortcut sets type, status or flags and leaves the genre unset; a genre card does the
    // reverse.
    QVERIFY(!opened.genre);
}

void CategoriesScreenTest::genreCardOpensGenreAlone_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("movies") << int(CategoryContentKind::movies);
    QTest::newRow("series") << int(CategoryContentKind::series);
}

// The kind chosen in the hero must not leak into the filters: with series selected, a click on
// crime still opens browse with an empty type.
void CategoriesScreenTest::genreCardOpensGenreAlone()
{
    QFETCH(int, kind);
    m_server->on("GET", "/api/genres", TestResponse::json(dump(genreList({"crime"}))));
    // The searches find nothing, so crime has no poster from them. Its card must still be built
    // and open browse.
    m_server->on("GET", "/api/posts", TestResponse::json(dump(Json{{"data", Json::array()}})));
    CategoriesScreen *screen = open();
    screen->setKind(CategoryContentKind(kind));
    // The grid is tested for null first because it need not exist until the genres have arrived.
    QVERIFY(waitUntil([&] { return screen->genreGrid() && !screen->genreGrid()->tiles().isEmpty(); }));
    // The tile is a wrapper, and the click is sent to the glass panel inside it, at the panel's
    // own centre.
    auto *card = screen->genreGrid()->tiles().first()->findChild<GlassPanel *>();
    QVERIFY(card);
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    QCOMPARE(m_opened.size(), 1);
    QVERIFY(m_opened.first().genre);
    QCOMPARE(m_opened.first().genre->slug(), QStringLiteral("crime"));
    QVERIFY(m_opened.first().initialType.isEmpty());
    QVERIFY(m_opened.first().status.isEmpty());
    QVERIFY(!m_opened.first().dubbedOnly && !m_opened.first().top250Imdb);
}

// Checks both sides of the width limits, so an off-by-one in a comparison shows: 1250 still gives
// five genre columns and 1249 gives four.
void CategoriesScreenTest::gridsFollowWidth()
{
    QCOMPARE(CategoriesScreen::genreColumnsFor(1250), 5);
    QCOMPARE(CategoriesScreen::genreColumnsFor(1249), 4);
    QCOMPARE(CategoriesScreen::genreColumnsFor(899), 3);
    QCOMPARE(CategoriesScreen::genreColumnsFor(559), 2);
    QCOMPARE(CategoriesScreen::genreCardHeightFor(560), 174);
    QCOMPARE(CategoriesScreen::genreCardHeightFor(559), 154);
    QCOMPARE(CategoriesScreen::shortcutColumnsFor(1100), 4);
    QCOMPARE(CategoriesScreen::shortcutColumnsFor(1099), 2);
    QCOMPARE(CategoriesScreen::shortcutColumnsFor(619), 1);

    // The laid-out grid: the card width leaves 12 between cards.
    CatalogueTileGrid grid(&CategoriesScreen::genreColumnsFor, &CategoriesScreen::genreCardHeightFor);
    // Five columns have four gaps of 12, which is 48. That leaves 1202, and whole-number division
    // gives cards 240 wide.
    QCOMPARE(grid.tileRect(4, 1250).width(), (1250 - 48) / 5);
    // With four columns the tile of index 4 is the first of the second row, so it starts one card
    // and one gap down, at 186.
    QCOMPARE(grid.tileRect(4, 1249).top(), 174 + 12);
    QCOMPARE(grid.tileRect(1, 559).height(), 154);
}

// At 720 the switch shares the title's band, so its top is above the title's bottom. At 719 it
// moves below and takes the full width.
void CategoriesScreenTest::heroStacksBelow720()
{
    CategoriesHero hero(CategoryContentKind::movies, {});
    hero.show();
    // No layout manages this hero, so the test has to give it the height that belongs to the
    // width.
    hero.resize(720, hero.heightForWidth(720));
    QCoreApplication::processEvents();
    QVERIFY(!hero.isStacked());
    QCOMPARE(hero.kindSwitch()->geometry().top() < hero.titleBlock()->geometry().bottom(), true);
    hero.resize(719, hero.heightForWidth(719));
    QCoreApplication::processEvents();
    QVERIFY(hero.isStacked());
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height. The 1
    // steps past it and the 18 is the gap.
    QCOMPARE(hero.kindSwitch()->geometry().top(), hero.titleBlock()->geometry().bottom() + 1 + 18);
    QCOMPARE(hero.kindSwitch()->width(), 719);
}

// Follows each way to a poster. Crime is found by its own film search. The film found for drama
// has the right title but the genre comedy, so it is refused, and drama joins unlisted-x, which
// has no film of its own, in one batch search. The results of both ways must end up in the stored
// map.
void CategoriesScreenTest::firstVisitSearchesThenStores()
{
    m_server->on("GET", "/api/genres", TestResponse::json(dump(genreList({"crime", "drama", "unlisted-x"}))));
    m_server->on("GET", "/api/posts", [](const TestRequest &request) {
        // The reply depends on the query: a film search carries q, and the batch search is known
        // by per_page=100. A request that matches neither gets an empty list.
        const QString q = request.queryValue(QStringLiteral("q"));
        Json data = Json::array();
        if (q == QLatin1String("Scarface")) {
            // Listed first and in the right genre, but neither of its titles is "Scarface". Taking
            // the first result would give 1.png, where 2.png is expected.
            data.push_back(film(1, "صورت زخمی قدیمی", "Other Film", "crime"));
            data.push_back(film(2, "صورت زخمی", "Scarface", "crime"));
        } else if (q == QLatin1String("The Shawshank Redemption")) {
            data.push_back(film(3, "The Shawshank Redemption", "", "comedy"));   // another genre
        } else if (request.queryValue(QStringLiteral("per_page")) == QLatin1String("100")) {
            // The first drama in the batch has no picture, so the choice must pass over it to film
            // 5.
            data.push_back(film(4, "No picture", "", "drama", false));
            data.push_back(film(5, "Drama film", "", "drama"));
            data.push_back(film(6, "Unlisted film", "", "unlisted-x"));
        }
        return TestResponse::json(dump(Json{{"data", data}}));
    });
    CategoriesScreen *screen = open();
    // Both conditions are needed, as a panel may already hold a value while a load is still
    // running.
    QVERIFY(waitUntil([&] { return screen->genrePanel()->value().has_value() && !screen->genrePanel()->isLoading(); }));

    QCOMPARE(targets("/api/genres"), QStringList{"/api/genres?page=1&per_page=100"});
    // The film searches come in genre order and the batch comes last, because it asks just for the
    // genres still without a poster. Crime is therefore missing from its list; %2C is the encoded
    // comma.
    const QStringList searches = targets("/api/posts");
    QCOMPARE(searches,
             (QStringList{"/api/posts?page=1&per_page=10&q=Scarface&post_types=movie&statuses=published&genres=crime&sort=latest&direction=desc",
                          "/api/posts?page=1&per_page=10&q=The+Shawshank+Redemption&post_types=movie&statuses=published&genres=drama&sort=latest&direction=desc",
                          "/api/posts?page=1&per_page=100&post_types=movie&statuses=published&genres=drama%2Cunlisted-x&sort=latest&direction=desc"}));

    const GenreCards cards = *screen->genrePanel()->value();
    QCOMPARE(cards.size(), 3);
    QCOMPARE(posterUrl(cards[0]), QStringLiteral("http://img/2.png"));   // by its original title
    QCOMPARE(posterUrl(cards[1]), QStringLiteral("http://img/5.png"));   // the batch, first with a picture
    QCOMPARE(posterUrl(cards[2]), QStringLiteral("http://img/6.png"));
    const Json stored = decodeGenrePosterUrls(store()->getString(kGenrePosterUrlsKey));
    QCOMPARE(stored, (Json{{"crime", "http://img/2.png"}, {"drama", "http://img/5.png"}, {"unlisted-x", "http://img/6.png"}}));
}

// Ten genres each have a film to search for. Holding those replies shows how many searches are
// open at a time: 4, then 4, then 2. None finds a picture, so one batch search follows.
void CategoriesScreenTest::curatedSearchesFourAtATime()
{
    m_server->on("GET", "/api/genres",
                 TestResponse::json(dump(genreList({"action", "adventure", "animation", "comedy", "crime", "documentary", "drama",
                                                    "family", "fantasy", "history"}))));
    // Film searches, known by their q, stay open until the test answers them. The batch search
    // gets its empty reply at once.
    m_server->on("GET", "/api/posts", [](const TestRequest &request) {
        if (request.hasQuery(QStringLiteral("q")))
            return TestResponse::hold();
        return TestResponse::json(dump(Json{{"data", Json::array()}}));
    });
    const TestResponse none = TestResponse::json(dump(Json{{"data", Json::array()}}));
    CategoriesScreen *screen = open();
    for (int batch : {4, 4, 2}) {
        QVERIFY(waitUntil([&] { return m_server->heldCount() == batch; }));
        // Gives a search beyond the limit the chance to arrive, so that the count below would show
        // it.
        QCoreApplication::processEvents();
        QCOMPARE(m_server->heldCount(), batch);   // the next batch waits for this one
        for (int i = 0; i < batch; ++i)
            QVERIFY(m_server->answerHeld(none));
    }
    QVERIFY(waitUntil([&] { return !screen->genrePanel()->isLoading(); }));
    QCOMPARE(targets("/api/posts").size(), 10 + 1);
    QVERIFY(targets("/api/posts").last().contains(QLatin1String("per_page=100")));
}

// With an address stored for both genres no search goes out. Drama takes its title from the
// built-in film choice, while unlisted-x has none and falls back to its slug.
void CategoriesScreenTest::storedPostersNeedNoSearch()
{
    store()->setString(kGenrePosterUrlsKey, QStringLiteral("{\"drama\":\"http://img/d.png\",\"unlisted-x\":\"http://img/u.png\"}"));
    QVERIFY(waitTask(store()->flush()));
    // The raw text is kept, not the decoded map, so even a rewrite that changed nothing but the
    // format would be noticed.
    const QString before = *store()->getString(kGenrePosterUrlsKey);
    m_server->on("GET", "/api/genres", TestResponse::json(dump(genreList({"drama", "unlisted-x"}))));
    CategoriesScreen *screen = open();
    QVERIFY(waitUntil([&] { return screen->genrePanel()->value().has_value() && !screen->genrePanel()->isLoading(); }));
    const GenreCards cards = *screen->genrePanel()->value();
    QCOMPARE(posterTitle(cards[0]), QStringLiteral("The Shawshank Redemption"));
    QCOMPARE(posterUrl(cards[0]), QStringLiteral("http://img/d.png"));
    QCOMPARE(posterTitle(cards[1]), QStringLiteral("unlisted-x"));
    QVERIFY(targets("/api/posts").isEmpty());
    QCOMPARE(*store()->getString(kGenrePosterUrlsKey), before);
}

// A stored value that can't be parsed counts as an empty map: the genre is searched for as on a
// first visit, and the good map replaces the broken text.
void CategoriesScreenTest::corruptStoredValueIsOverwritten()
{
    store()->setString(kGenrePosterUrlsKey, QStringLiteral("{not json"));
    QVERIFY(waitTask(store()->flush()));
    m_server->on("GET", "/api/genres", TestResponse::json(dump(genreList({"short-x"}))));
    m_server->on("GET", "/api/posts", TestResponse::json(dump(Json{{"data", Json::array({film(9, "Short", "", "short-x")})}})));
    CategoriesScreen *screen = open();
    QVERIFY(waitUntil([&] { return screen->genrePanel()->value().has_value() && !screen->genrePanel()->isLoading(); }));
    QCOMPARE(targets("/api/posts").size(), 1);   // not curated: the batch search alone
    QCOMPARE(decodeGenrePosterUrls(store()->getString(kGenrePosterUrlsKey)), (Json{{"short-x", "http://img/9.png"}}));
}

// The rows fix how the stored text is read: anything but an object gives an empty map, a value of
// white space alone is dropped, other text is kept with its spaces, and the number 5 becomes "5".
void CategoriesScreenTest::decodeStoredMap_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<Json>("expected");
    QTest::newRow("blank") << QStringLiteral("  ") << Json::object();
    QTest::newRow("not json") << QStringLiteral("[oops") << Json::object();
    QTest::newRow("not an object") << QStringLiteral("[1,2]") << Json::object();
    QTest::newRow("white-space value skipped") << QStringLiteral("{\"a\":\"  \",\"b\":\"u\"}") << Json{{"b", "u"}};
    QTest::newRow("surrounding white space kept") << QStringLiteral("{\"a\":\" u \"}") << Json{{"a", " u "}};
    QTest::newRow("number read as text") << QStringLiteral("{\"a\":5}") << Json{{"a", "5"}};
}

// Calls the decoder directly, without a page or a request.
void CategoriesScreenTest::decodeStoredMap()
{
    QFETCH(QString, stored);
    QFETCH(Json, expected);
    QCOMPARE(decodeGenrePosterUrls(stored), expected);
}

// Losing the write must not cost the user the posters, and must not be final either. The first
// load shows its cards although nothing can be saved, and a later refresh saves the map without
// searching again.
void CategoriesScreenTest::failedWriteStillShowsCardsAndWritesAgain()
{
    // A write fails while the store's file is a folder.
    QVERIFY(waitTask(store()->flush()));
    // The file is replaced by a folder of the same name, so the store can't write there. The flush
    // above comes first, so that no earlier write is still on its way to this path.
    const QString path = PreferenceStore::filePath();
    QFile::remove(path);
    QVERIFY(QDir().mkpath(path));
    m_server->on("GET", "/api/genres", TestResponse::json(dump(genreList({"short-x"}))));
    m_server->on("GET", "/api/posts", TestResponse::json(dump(Json{{"data", Json::array({film(9, "Short", "", "short-x")})}})));
    CategoriesScreen *screen = open();
    QVERIFY(waitUntil([&] { return screen->genrePanel()->value().has_value() && !screen->genrePanel()->isLoading(); }));
    // The failed write must not turn into a failure of the panel.
    QVERIFY(!screen->genrePanel()->hasFailure());
    QCOMPARE(posterUrl(screen->genrePanel()->value()->first()), QStringLiteral("http://img/9.png"));

    // Every genre is known now, yet the next load writes the map again.
    QVERIFY(QDir(path).removeRecursively());
    // The path is free again, so this load can write. The request count stays at 1, which shows
    // that the poster comes from what is already known.
    waitTask(screen->refresh());
    QCOMPARE(targets("/api/posts").size(), 1);
    // Read from disk and not through store(), because the store could give the value from memory
    // even if the write had failed again.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("img/9.png"));
}

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
APP_TEST_MAIN(CategoriesScreenTest)
#include "tst_categories_screen.moc"
