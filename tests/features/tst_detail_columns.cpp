/*
 * Tests the parts of a post's detail page, from single pieces such as the quick facts, info card
 * and cast rail up to the tabs, the related posts and both columns laid out at page sizes. Posts
 * are built from JSON, handed to real widgets, and checked through what the widgets report and
 * what a local HTTP server has logged. That server and the global API client are shared state:
 * initTestCase joins them, and init signs out and clears the log before each test, so request
 * counts start at zero. Tests that bring their own server must point the client back at the shared
 * one before they end.
 */
#include "core/theme.h"
#include "core/utils.h"
#include "data/api_client.h"
#include "data/api_client_internal.h"
#include "features/browse/open_browse.h"
#include "features/detail/comments_section.h"
#include "features/detail/detail_columns.h"
#include "features/detail/post_detail_badges.h"
#include "features/detail/post_detail_quick_meta.h"
#include "features/detail/post_detail_tabs.h"
#include "features/detail/post_info_card.h"
#include "features/detail/post_info_section.h"
#include "features/detail/related_posts_section.h"
#include "features/special_experience/harry_potter/harry_potter_experience.h"
#include "features/special_experience/open_experience.h"
#include "features/special_experience/themed_pieces.h"
#include "shared/controls.h"
#include "shared/poster_card.h"
#include "shared/poster_rail.h"
#include "shared/state_widgets.h"
#include "shared/themed_look.h"
#include "test_server.h"
#include "themed_scope.h"
#include "wait.h"

#include <QAbstractButton>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

// Takes the JSON as text, so a row can state just the fields it depends on; several rows turn on a
// field being absent or of an odd type.
Resource post(const char *json)
{
    return Resource::fromJson(Json::parse(json));
}

// The genres value goes in as given, so a caller can pass objects with a slug or bare strings.
Resource withGenres(const Json &genres)
{
    Json record = {{"id", 5}, {"slug", "p"}, {"title", "P"}};
    record["genres"] = genres;
    return Resource::fromJson(std::move(record));
}

// Each person gets an episode count of 12 whatever the post type is. That lets the film row of
// castRail show that the type hides the count, not a lack of data.
Resource withCast(int people, const char *type)
{
    Json record = {{"id", 5}, {"slug", "p"}, {"title", "P"}, {"post_type", type}};
    record["cast"] = Json::array();
    for (int i = 0; i < people; ++i)
        record["cast"].push_back({{"name", "Person " + std::to_string(i)}, {"slug", "person-" + std::to_string(i)},
                                  {"character", "Role"}, {"episode_count", 12}});
    return Resource::fromJson(std::move(record));
}

// A page-like frame: a scroll area whose content holds a tall block and the tabs column.
struct Page {
    // Held by value, so leaving the test destroys the window and, through Qt parenting, the scroll
    // area, the content and the tabs placed in it.
    QWidget window;
    QScrollArea *scroll;
    QWidget *content;
    QVBoxLayout *column;

    explicit Page(int width = 1100, int height = 700)
    {
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(width, height);
        auto *outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        scroll = new QScrollArea(&window);
        // The content then follows the size its layout asks for, so the scroll range grows and
        // shrinks with the tab body. scrollClampedToNewExtent depends on that.
        scroll->setWidgetResizable(true);
        // Made without a parent because setWidget below hands it to the scroll area, which then
        // owns it.
        content = new QWidget;
        column = new QVBoxLayout(content);
        column->setContentsMargins(16, 18, 16, 110);
        scroll->setWidget(content);
        outer->addWidget(scroll);
    }
};

// Gives the target of the latest request for the path, query included. An empty string stands for
// no request, so a comparison fails cleanly instead of last() being called on an empty list.
QString lastPathOf(const TestServer &server, const QString &path)
{
    const QList<TestRequest> requests = server.requests(path);
    return requests.isEmpty() ? QString() : QString::fromUtf8(requests.last().target);
}

enum class Look { Plain, BreakingBad, Silo, Dragon, Interstellar, MoneyHeist };

// A scope of the look, switched on with its theme, with `content` inside.
std::unique_ptr<QWidget> scopeOf(Look look, QWidget *content)
{
    switch (look) {
    case Look::Plain: {
        auto scope = std::make_unique<RickMortyScope>();   // a scope that changes no tab
        scope->setContent(content);
        return scope;
    }
    case Look::BreakingBad: return testsupport::underTheme(QStringLiteral("breaking bad"), content);
    case Look::Silo: return testsupport::underTheme(QStringLiteral("silo"), content);
    case Look::Dragon: return testsupport::underTheme(QStringLiteral("house of the dragon"), content);
    case Look::Interstellar: return testsupport::underTheme(QStringLiteral("interstellar"), content);
    case Look::MoneyHeist: return testsupport::underTheme(QStringLiteral("money heist"), content);
    }
    // The cases above return for each enumerator; this return serves a value outside the enum and
    // satisfies the compiler.
    return nullptr;
}

// The tabs' own tallest body: a tall block the test sizes.
class SizedBlock : public QWidget {
public:
    // The height is just a starting value: scrollClampedToNewExtent sets it again later to bring
    // the scroll range to an exact number.
    explicit SizedBlock(int height) { setFixedHeight(height); }
};

} // namespace

// Lets tabLooks_data put a Look in a test column and QFETCH read it back. The macro specializes a
// Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Look)

class TestDetailColumns : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A failure in initTestCase makes QTest skip the test functions, so a server that cannot
        // listen is reported once here.
        QVERIFY(m_server.isListening());
        QApplication::setPalette(Theme::palette());
        installThemedPieces();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        m_server.on("GET", QStringLiteral("/api/posts/p/comments"),
                    TestResponse::json(R"({"data": [{"id": 1, "body": "x"}]})"));
        m_server.on("GET", QStringLiteral("/api/user/posts/5/files"), TestResponse::json(R"({"data": []})"));
        // The answer for post 101 lists post 101 itself among the related ones, so the page tests
        // also meet that case.
        m_server.on("GET", QStringLiteral("/api/posts/101/related"),
                    TestResponse::json(R"({"data": [{"id": 101, "title": "Silent Harbor"}, {"id": 3, "title": "Glass Tide"},
                                                    {"id": 4, "title": "North Station", "imdb_rate": 8.5}]})"));
        m_server.on("GET", QStringLiteral("/api/posts/201/related"),
                    TestResponse::json(R"({"data": [{"id": 101, "title": "Silent Harbor", "imdb_rate": 7.8}]})"));
        // Paths with no handler of their own get an empty list, so side requests made by the
        // widgets do not turn into error states.
        m_server.setFallback([](const TestRequest &) { return TestResponse::json(R"({"data": []})"); });
        // The base address ends in /api, which is why the handler paths above begin with it.
        api().resetForTests(m_server.baseUrl().toString() + QStringLiteral("/api"));
    }
    // QTest runs this before each test function and each data row. The token goes first, so a
    // sign-in from an earlier test cannot trigger file requests, and the log is cleared last so
    // the counts cover the test alone.
    void init()
    {
        waitTask(api().clearToken());
        m_server.clearLog();
    }

    // The rows fix the rule for the title's direction: Latin letters make it left to right even
    // with Persian digits beside them, while digits alone, as in 1917, stay right to left.
    void titleDirection_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("latin") << "Inception" << Qt::LeftToRight;
        QTest::newRow("latin with persian digits") << "Inception ۲۰۱۰" << Qt::LeftToRight;
        QTest::newRow("digits only") << "1917" << Qt::RightToLeft;
        QTest::newRow("persian") << "مخمصه" << Qt::RightToLeft;
    }
    void titleDirection()
    {
        QFETCH(QString, title);
        QFETCH(Qt::LayoutDirection, direction);
        QWidget host;
        // The host is declared first, so meta is destroyed first and leaves its parent's child
        // list. In the other order the host would delete an object that lives on the stack.
        PostDetailQuickMeta meta(Resource::fromJson(Json{{"title", title.toStdString()}}), &host);
        QCOMPARE(meta.titleLine()->text(), title);
        // The label reports an optional direction, so the expected value is wrapped as well to
        // give QCOMPARE two operands of one type.
        QCOMPARE(meta.titleLine()->textDirection(), std::optional(direction));
    }

    void genreChips_data()
    {
        QTest::addColumn<Resource>("post");
        QTest::addColumn<QStringList>("chips");
        Json six = Json::array();
        // Six genres, G0 to G5, go in and the expected list stops at G3, which pins the limit of
        // four and the order.
        for (int i = 0; i < 6; ++i)
            six.push_back({{"title", "G" + std::to_string(i)}, {"slug", "g" + std::to_string(i)}});
        QTest::newRow("six genres give four") << withGenres(six) << QStringList{"G0", "G1", "G2", "G3"};
        QTest::newRow("a plain-text genre gives none") << withGenres(Json::array({"Drama"})) << QStringList{};
    }
    void genreChips()
    {
        QFETCH(Resource, post);
        QFETCH(QStringList, chips);
        QWidget host;
        PostDetailQuickMeta meta(post, &host);
        QStringList shown;
        // Collects the texts in display order and checks that each tooltip is the fixed phrase
        // followed by that chip's own text.
        for (DetailGenreChip *chip : meta.chips()) {
            shown.append(chip->text());
            QCOMPARE(chip->toolTip(), QStringLiteral("نمایش آثار ژانر ") + chip->text());
        }
        QCOMPARE(shown, chips);
    }

    void genreChipOpensBrowse()
    {
        QWidget host;
        QList<BrowseArguments> opened;
        // The third argument takes the place of opening the browse page: the callback records the
        // filters, turned into arguments that can be compared.
        PostDetailQuickMeta meta(withGenres(Json::array({{{"title", "درام"}, {"slug", "drama"}, {"id", 4}}})), &host,
                                 [&](QWidget *, const BrowseFilters &filters) { opened.append(BrowseArguments::from(filters)); });
        // Nothing is shown in this test, so the size is set by hand before the click, which QTest
        // aims at the centre of the chip.
        meta.resize(340, 200);
        QCOMPARE(meta.chips().size(), 1);
        QTest::mouseClick(meta.chips().first(), Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
        // The slug is what must travel to the browse page, not the Persian title or the id 4.
        QCOMPARE(opened.first().genre, QStringLiteral("drama"));
        QVERIFY(!opened.first().cast);
    }

    void scoreBadges()
    {
        QWidget host;
        // The three scores arrive in three shapes: a whole number, a number nested in fast_meta,
        // and text with a scale. They come out as 8 to ۸.۰, 93 to ۹۳% and "74/100" to ۷۴.
        PostDetailQuickMeta meta(post(R"({"title": "T", "imdb_rate": 8, "fast_meta": {"rotten_tomatoes": 93},
                                          "metascore": "74/100"})"),
                                 &host);
        QStringList values;
        for (DetailScoreBadge *badge : meta.badges())
            values.append(badge->value());
        QCOMPARE(values, (QStringList{"۸.۰", "۹۳%", "۷۴"}));
        QCOMPARE(meta.badges()[0]->label(), QStringLiteral("IMDb"));
        QCOMPARE(meta.badges()[1]->brandMark(), std::optional(ScoreBrandMark::RottenTomatoes));
        QCOMPARE(meta.badges()[2]->brandMark(), std::optional(ScoreBrandMark::Metacritic));

        // A rating of 0 counts as no rating, so no badge is made for it.
        PostDetailQuickMeta none(post(R"({"title": "T", "imdb_rate": 0})"), &host);
        QVERIFY(none.badges().isEmpty());
    }

    void brandMarksDraw()
    {
        // The marks come from the application's own vector files.
        for (ScoreBrandMark mark : {ScoreBrandMark::RottenTomatoes, ScoreBrandMark::Metacritic}) {
            ScoreBrandIcon icon(mark, Qt::white);
            QVERIFY(icon.hasArtwork());
        }
        ScoreBrandIcon tomato(ScoreBrandMark::RottenTomatoes, Qt::white);
        const QImage image = tomato.grab().toImage();
        // Samples the middle column at 62% of the height, below the centre; an image 40 pixels
        // high is read at row 24. The next check wants strong red and little green there, so a
        // blank or all-white icon fails.
        const QColor centre = image.pixelColor(image.width() / 2, int(image.height() * 0.62));
        QVERIFY2(centre.red() > 180 && centre.green() < 120, qPrintable(centre.name()));
        // The white disc shows at the edge, inside the circle.
        QCOMPARE(image.pixelColor(image.width() / 2, 1).lightness() > 200, true);
    }

    void themedBadgesAndChips()
    {
        // Allocated on the heap because it is placed inside the scope as its content. The scope is
        // declared before the two meta objects, so they are destroyed while their parent still
        // exists.
        auto *host = new QWidget;
        const std::unique_ptr<QWidget> scope = testsupport::underTheme(QStringLiteral("silo"), host);
        PostDetailQuickMeta meta(withGenres(Json::array({{{"title", "G"}, {"slug", "g"}}})), host);
        Q_UNUSED(meta);
        PostDetailQuickMeta rated(post(R"({"title": "T", "imdb_rate": 7.5})"), host);
        // This look gives the badge a radius of 6 and a border, and the chip a radius of 5, while
        // the badge keeps an opaque fill.
        QCOMPARE(rated.badges().first()->cornerRadius(), 6.0);
        QVERIFY(rated.badges().first()->borderColor().has_value());
        QCOMPARE(rated.badges().first()->background(), QColor::fromRgba(0xFFF5C518));
        QCOMPARE(meta.chips().first()->cornerRadius(), 5.0);
    }

    void metadataColumnUpdatesInPlace()
    {
        QWidget host;
        DetailColumn *column = createDetailMetadataColumn(post(R"({"id": 1, "title": "Old"})"), &host);
        QCOMPARE(column->findChild<ElidedLabel *>(QStringLiteral("detail-title-line"))->text(), QStringLiteral("Old"));
        column->setPost(post(R"({"id": 1, "title": "New"})"));
        // No event loop has run since setPost, so an old title label merely queued for deletion
        // would still be found here. A count of one shows that none was left beside the new one.
        const QList<ElidedLabel *> titles = column->findChildren<ElidedLabel *>(QStringLiteral("detail-title-line"));
        QCOMPARE(titles.size(), 1);
        QCOMPARE(titles.first()->text(), QStringLiteral("New"));
    }

    void infoCard_data()
    {
        QTest::addColumn<Resource>("post");
        // Here -1 means that no card exists, while 0 means a card without rows. The test treats
        // the two differently.
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("strip");
        // The flag holds the text "1", not a JSON true, and must not count as set; the title alone
        // gives no row either.
        QTest::newRow("no row and no flag: no card") << post(R"({"title": "T", "flags": {"is_dubbed": "1"}})") << -1
                                                     << QStringList{};
        QTest::newRow("flag only: a strip on an empty card")
            << post(R"({"flags": {"is_subtitled": true}})") << 0 << QStringList{"زیرنویس"};
        QTest::newRow("three rows")
            << post(R"({"release_year": 2019, "runtime_seconds": 5400, "country": "Iran"})") << 3 << QStringList{};
    }
    void infoCard()
    {
        QFETCH(Resource, post);
        QFETCH(int, rows);
        QFETCH(QStringList, strip);
        QWidget host;
        PostDetailInlineSpecs specs(post, &host);
        // Without a card the whole widget must be hidden so that it takes no room. The early
        // return also keeps the checks below from using a null card.
        if (rows < 0) {
            QVERIFY(!specs.card());
            QVERIFY(specs.isHidden());
            return;
        }
        QVERIFY(specs.card());
        QCOMPARE(specs.card()->rows().size(), rows);
        // Dividers stand between rows, not after the last: three rows give true, true, false.
        for (int i = 0; i < rows; ++i)
            QCOMPARE(specs.card()->rows()[i]->showsDivider(), i + 1 < rows);
        // The strip is null when no flag is set, so that case is compared as an empty list.
        QCOMPARE(specs.card()->strip() ? specs.card()->strip()->labels() : QStringList(), strip);
    }

    void infoValueDirection()
    {
        QWidget host;
        // The literal names the language first, yet the checks expect the right-to-left value in
        // row 0. That fixes the row order as country, then language, with each value's direction
        // taken from its own text.
        PostDetailInlineSpecs specs(post(R"({"language": "English", "country": "ایران"})"), &host);
        QCOMPARE(specs.card()->rows().size(), 2);
        QCOMPARE(specs.card()->rows()[0]->valueLabel()->textDirection(), std::optional(Qt::RightToLeft));
        QCOMPARE(specs.card()->rows()[1]->valueLabel()->textDirection(), std::optional(Qt::LeftToRight));
    }

    void pillBadges()
    {
        QWidget host;
        host.resize(340, 400);
        PostDetailTop250Badge top(post(R"({"top250_imdb_rank": 45})"), &host);
        // The text "N/A" stands for no awards, so this badge must hide itself, while the rank
        // badge beside it stays visible.
        PostDetailAwardsBadge awards(post(R"({"awards_text": "N/A"})"), &host);
        QCOMPARE(top.label(), QStringLiteral("جزو ۲۵۰ عنوان برتر با رتبه ۴۵"));
        QVERIFY(!top.isHidden());
        QVERIFY(awards.isHidden());
    }

    void castRail_data()
    {
        QTest::addColumn<int>("people");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("cards");
        // The expected height depends on the episode line: 248 with it and 220 without, a
        // difference of 28.
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("episodes");
        // Twenty people go in and 16 cards come out, so the rail has an upper limit; the shorter
        // casts below keep all their cards.
        QTest::newRow("twenty people in a series") << 20 << "tv_show" << 16 << 248 << "۱۲ قسمت";
        QTest::newRow("a film shows no episode counts") << 3 << "movie" << 3 << 220 << "";
        QTest::newRow("a mini series counts episodes") << 1 << "mini_series" << 1 << 248 << "۱۲ قسمت";
    }
    void castRail()
    {
        QFETCH(int, people);
        QFETCH(QString, type);
        QFETCH(int, cards);
        QFETCH(int, height);
        QFETCH(QString, episodes);
        QWidget host;
        // The byte array from toUtf8 is a temporary that lives until the end of this statement,
        // long enough for withCast to copy the text into its record.
        PostInfoSection section(withCast(people, type.toUtf8().constData()), &host);
        QVERIFY(section.castRail());
        QCOMPARE(section.castRail()->cards().size(), cards);
        QCOMPARE(section.castRail()->height(), height);
        // The host has no layout, so both widgets are sized by hand. Showing the window makes the
        // layout run, and the card and viewport heights below are read after that.
        host.resize(900, 600);
        section.resize(900, 600);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(section.castRail()->cards().first()->height(), height);
        // A viewport as tall as the rail means that neither a frame nor a horizontal scroll bar
        // takes height away from the cards.
        QCOMPARE(section.castRail()->viewport()->height(), height);
        QCOMPARE(section.castRail()->cards().first()->episodes(), episodes);
        QCOMPARE(section.castRail()->cards().first()->accessibleName(), QStringLiteral("نمایش آثار Person 0"));
        QVERIFY(section.castRail()->cards().first()->showsOutlineIcon());
    }

    void castCardOpensBrowse()
    {
        QWidget host;
        QList<BrowseArguments> opened;
        PostInfoSection section(withCast(2, "movie"), &host,
                                [&](QWidget *, const BrowseFilters &f) { opened.append(BrowseArguments::from(f)); });
        section.resize(800, 400);
        // The second card is clicked, not the first, so a handler that passed on the first person
        // regardless would be caught.
        QTest::mouseClick(section.castRail()->cards()[1], Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().cast, std::optional(QStringLiteral("person-1")));
    }

    void infoSectionParts_data()
    {
        QTest::addColumn<Resource>("post");
        QTest::addColumn<bool>("story");
        QTest::addColumn<bool>("cast");
        // The three rows cover the section with neither part, with just the cast and with just the
        // story; the story panel depends on the plot field.
        QTest::newRow("neither: empty") << post(R"({"title": "T"})") << false << false;
        QTest::newRow("cast only") << post(R"({"cast": [{"name": "A"}]})") << false << true;
        QTest::newRow("story only") << post(R"({"plot": "P"})") << true << false;
    }
    void infoSectionParts()
    {
        QFETCH(Resource, post);
        QFETCH(bool, story);
        QFETCH(bool, cast);
        QWidget host;
        PostInfoSection section(post, &host);
        QCOMPARE(bool(section.findChild<QWidget *>(QStringLiteral("detail-story-panel"))), story);
        QCOMPARE(bool(section.castRail()), cast);
        // With neither part the section must ask for no height, or an empty strip would remain in
        // the column.
        if (!story && !cast)
            QCOMPARE(section.sizeHint().height(), 0);
        if (cast && !story)   // the cast heading stands at the top, without the gap
            QCOMPARE(section.layout()->itemAt(0)->widget()->metaObject()->className(), "SectionHeader");
    }

    void labElements_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("information") << "اطلاعات" << "In";
        QTest::newRow("download") << "دانلود" << "Dl";
        // The label contains a zero-width non-joiner, written as an escape so that the invisible
        // character can be seen in the source.
        QTest::newRow("comments with joiner") << "دیدگاه\u200cها" << "Cm";
        QTest::newRow("cast") << "بازیگران و عوامل" << "Ac";
        // The label holds both the story word and the information word, with spaces around them.
        // The story must win, so it has to be matched before information.
        QTest::newRow("story before information") << " داستان اطلاعات " << "St";
        // A label that matches no known word still gets a symbol, the fallback Bb.
        QTest::newRow("anything else") << "x" << "Bb";
    }
    void labElements()
    {
        QFETCH(QString, label);
        QFETCH(QString, symbol);
        QCOMPARE(labSectionElement(label).symbol, symbol);
    }

    void tabLabels()
    {
        Page page;
        // The tabs receive the scroll area as well as a parent, since a switch of body has to keep
        // the scroll position inside the new range.
        auto *tabs = new PostDetailTabs(post(R"({"id": 5, "slug": "p"})"), page.scroll, page.content);
        page.column->addWidget(tabs);
        QStringList labels;
        for (TabButton *button : tabs->buttons())
            labels.append(button->label());
        QCOMPARE(labels, (QStringList{"اطلاعات", "دانلود", "دیدگاه\u200cها"}));
        // The body's object name carries the index of the tab on show; later tests use it to tell
        // which body was built.
        QCOMPARE(tabs->body()->objectName(), QStringLiteral("detail-tab-0"));
        QVERIFY(qobject_cast<PostInfoSection *>(tabs->body()));
    }

    void commentsRequestedOnce()
    {
        Page page;
        auto *tabs = new PostDetailTabs(post(R"({"id": 5, "slug": "p"})"), page.scroll, page.content);
        page.column->addWidget(tabs);
        // The comments are loaded on demand: until their tab is first selected there is no future,
        // and so no request.
        QVERIFY(!tabs->commentsFuture());
        tabs->selectTab(2);
        QCOMPARE(tabs->body()->objectName(), QStringLiteral("detail-tab-2"));
        const auto first = tabs->commentsFuture();
        QVERIFY(first);
        tabs->selectTab(0);
        tabs->selectTab(2);
        // Coming back to the tab must give the same stored future. A new one would mean a second
        // request, which the server's count below checks too.
        QVERIFY(tabs->commentsFuture() == first);
        QVERIFY(waitUntil([&] { return first->isDone(); }));
        QCOMPARE(m_server.requests(QStringLiteral("/api/posts/p/comments")).size(), 1);
        // Checks the query along with the path: the first page is asked for, with 20 comments to a
        // page.
        QCOMPARE(lastPathOf(m_server, QStringLiteral("/api/posts/p/comments")),
                 QStringLiteral("/api/posts/p/comments?page=1&per_page=20"));
    }

    void commentsWithoutSlugMakeNoRequest()
    {
        Page page;
        auto *tabs = new PostDetailTabs(post(R"({"id": 5})"), page.scroll, page.content);
        page.column->addWidget(tabs);
        tabs->selectTab(2);
        // The comments address is built from the slug. Without one the tab still gets a future,
        // but one that is finished already, so the body has a result to read without waiting.
        QVERIFY(tabs->commentsFuture() && tabs->commentsFuture()->isDone());
        // The future is passed as a parameter and not captured: a coroutine keeps its parameters
        // in its own frame, while the captures of this temporary lambda would be gone once it
        // suspended.
        QVERIFY(waitTask([](SharedFuture<ResourceList> f) -> QCoro::Task<ResourceList> { co_return co_await f; }(
                             *tabs->commentsFuture()))
                    .isEmpty());
        // Counts requests to every path, so a malformed address without a slug would be noticed
        // too.
        QCOMPARE(m_server.requestCount(), 0);
    }

    void filesOnlyWhenSignedIn()
    {
        Page page;
        const Resource shown = post(R"({"id": 5, "slug": "p"})");
        auto *tabs = new PostDetailTabs(shown, page.scroll, page.content);
        page.column->addWidget(tabs);
        tabs->selectTab(1);
        QCOMPARE(tabs->body()->objectName(), QStringLiteral("detail-tab-1"));
        QVERIFY(!tabs->filesFuture());
        // A request that does go out, made after the download tab was built, arrives alone.
        tabs->selectTab(2);
        // Waiting for the comments request gives a stray files request time to arrive, so the zero
        // checked next is not just a matter of looking too early.
        QVERIFY(m_server.waitForRequests(1));
        QCOMPARE(m_server.requests(QStringLiteral("/api/user/posts/5/files")).size(), 0);

        // Stores a token and a user as a login answer would. Choosing the download tab again after
        // this creates the files future that was missing while signed out.
        waitTask(ApiClientInternals::saveAuth(api(), Json::parse(R"({"data": {"token": "tok", "user": {"id": 1}}})")));
        tabs->selectTab(1);
        QVERIFY(tabs->filesFuture());
        QVERIFY(waitUntil([&] { return tabs->filesFuture()->isDone(); }));
        QCOMPARE(m_server.requests(QStringLiteral("/api/user/posts/5/files")).size(), 1);
        // Leaving the tab and returning must reuse the files already loaded, so the count stays at
        // one.
        tabs->selectTab(0);
        tabs->selectTab(1);
        QCOMPARE(m_server.requests(QStringLiteral("/api/user/posts/5/files")).size(), 1);
    }

    void signInThenPageUpdateBuildsDownloadTab()
    {
        Page page;
        const Resource shown = post(R"({"id": 5, "slug": "p"})");
        auto *tabs = new PostDetailTabs(shown, page.scroll, page.content);
        page.column->addWidget(tabs);
        tabs->selectTab(1);
        QVERIFY(!tabs->filesFuture());
        waitTask(ApiClientInternals::saveAuth(api(), Json::parse(R"({"data": {"token": "tok", "user": {"id": 1}}})")));
        // The download tab is already selected, and selecting it again would do nothing, so a page
        // update with the same post has to notice the sign-in. The call goes by name through the
        // meta-object system and returns false if setPost cannot be invoked that way, hence the
        // QVERIFY.
        QVERIFY(QMetaObject::invokeMethod(tabs, "setPost", Q_ARG(Resource, shown)));
        QVERIFY(tabs->filesFuture());
        QVERIFY(waitUntil([&] { return tabs->filesFuture()->isDone(); }));
        QCOMPARE(m_server.requests(QStringLiteral("/api/user/posts/5/files")).size(), 1);
    }

    void reselectingDoesNothing()
    {
        Page page;
        auto *tabs = new PostDetailTabs(post(R"({"id": 5, "slug": "p"})"), page.scroll, page.content);
        page.column->addWidget(tabs);
        // A QPointer turns null when its widget is deleted, so it reveals a rebuilt body even if
        // the new one happened to get the old address.
        QPointer<QWidget> body = tabs->body();
        QSignalSpy settled(tabs, &PostDetailTabs::bodySettled);
        QTest::mouseClick(tabs->buttons()[0], Qt::LeftButton);
        QVERIFY(body);
        QCOMPARE(tabs->body(), body.data());
        // A real switch settles; the reselection before it queued nothing.
        tabs->selectTab(2);
        QVERIFY(settled.wait());
        // One signal for two selections: had the click on the current tab queued a settle of its
        // own, the count would be two.
        QCOMPARE(settled.size(), 1);
    }

    void scrollClampedToNewExtent()
    {
        Page page(1100, 700);
        Json record = {{"id", 5}, {"slug", "p"}};
        std::string story;
        // Sixty sentences make the information body much taller than the comments body, so the two
        // tabs give clearly different scroll ranges.
        for (int i = 0; i < 60; ++i)
            story += "داستانی بلند برای آزمودن پیمایش صفحه. ";
        record["plot"] = story;
        auto *spacer = new SizedBlock(400);
        auto *tabs = new PostDetailTabs(Resource::fromJson(record), page.scroll, page.content);
        page.column->insertWidget(0, spacer);
        page.column->addWidget(tabs);
        page.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page.window));
        QScrollBar *bar = page.scroll->verticalScrollBar();
        QSignalSpy settled(tabs, &PostDetailTabs::bodySettled);

        // Size the page so that with the short comments body its extent ends at 600.
        tabs->selectTab(2);
        QVERIFY(settled.wait());
        // The comments section may be the body itself or sit deeper inside it, so both are tried.
        // The wait covers the tab's own request and the section's live one, as either answer may
        // still change the height.
        QVERIFY(waitUntil([&] {
            auto *section = qobject_cast<CommentsSection *>(tabs->body());
            if (!section)
                section = tabs->body()->findChild<CommentsSection *>();
            return tabs->commentsFuture()->isDone() && section && section->liveFuture().isDone();
        }));
        // The list follows its answer on a later turn, then lays out level by level.
        for (int level = 0; level < 8; ++level) {
            // A layout that changes size can post a new layout request to its parent, so one pass
            // may settle just one level of nesting. The loop allows for eight.
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        QCoreApplication::sendPostedEvents();
        // The range must be above zero before it is used: at zero, unused room in the viewport
        // would not show, and the sum below would be off.
        QVERIFY(waitUntil([&] { return bar->maximum() > 0; }));
        // Each pixel added to the spacer adds one to the scroll range. If the spacer is 400 high
        // and the maximum is 350, the new height is 400 + 600 - 350 = 650, and the maximum becomes
        // 600.
        spacer->setFixedHeight(spacer->height() + 600 - bar->maximum());
        QVERIFY2(waitUntil([&] { return bar->maximum() == 600; }),
                 qPrintable(QStringLiteral("%1 %2").arg(bar->maximum()).arg(spacer->height())));
        tabs->selectTab(0);
        QVERIFY(settled.wait());
        // The long story has to push the range past 900, or the next step could not scroll to 900.
        QVERIFY(waitUntil([&] { return bar->maximum() > 900; }));

        bar->setValue(900);
        tabs->selectTab(2);
        QVERIFY(settled.wait());
        // Read straight after the signal, with no further waiting: by the time bodySettled is
        // sent, the range must be the shorter one and the position must have come down from 900 to
        // its end at 600.
        QCOMPARE(bar->maximum(), 600);
        QCOMPARE(bar->value(), 600);
    }

    void tabLooks_data()
    {
        QTest::addColumn<Look>("look");
        QTest::addColumn<int>("height");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<bool>("vents");
        QTest::newRow("plain") << Look::Plain << 42 << 15.0 << false;
        QTest::newRow("breaking bad") << Look::BreakingBad << 46 << 15.0 << false;
        QTest::newRow("silo") << Look::Silo << 50 << 5.0 << true;
        QTest::newRow("house of the dragon") << Look::Dragon << 50 << 5.0 << false;
        QTest::newRow("interstellar") << Look::Interstellar << 48 << 8.0 << false;
        QTest::newRow("money heist") << Look::MoneyHeist << 50 << 5.0 << false;
    }
    void tabLooks()
    {
        QFETCH(Look, look);
        QFETCH(int, height);
        QFETCH(qreal, radius);
        QFETCH(bool, vents);
        // The page goes into the scope before the tabs are made, so they are built with the look
        // already around them.
        auto *page = new QWidget;
        auto scope = scopeOf(look, page);
        // There is no scroll area here, so the tabs must also work when given null; these tests
        // look at appearance alone.
        auto *tabs = new PostDetailTabs(post(R"({"id": 5, "slug": "p"})"), nullptr, page);
        for (TabButton *button : tabs->buttons()) {
            QCOMPARE(button->look().height, height);
            QCOMPARE(button->look().radius, radius);
        }
        // Only the selected tab is filled outside the framed looks.
        QVERIFY(tabs->buttons()[0]->look().fill.alpha() > 0);
        // The vents are looked up by object name. One look has a pair of them, and the others must
        // have none.
        QCOMPARE(tabs->findChildren<QWidget *>(QStringLiteral("silo-vent")).size(), vents ? 2 : 0);
    }

    void labTilesNeedRoom_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("tiles");
        // Three buttons share the width: 600 leaves about 200 for each, while 300 leaves at most
        // 100, which is under the limit of 110.
        QTest::newRow("wide buttons") << 600 << true;
        QTest::newRow("buttons under 110") << 300 << false;
    }
    void labTilesNeedRoom()
    {
        QFETCH(int, width);
        QFETCH(bool, tiles);
        auto *page = new QWidget;
        auto scope = scopeOf(Look::BreakingBad, page);
        auto *layout = new QVBoxLayout(page);
        auto *tabs = new PostDetailTabs(post(R"({"id": 5, "slug": "p"})"), nullptr, page);
        layout->addWidget(tabs);
        // The tiles depend on the real width of the buttons, so the scope must be sized, shown and
        // laid out before they are checked.
        scope->resize(width, 500);
        scope->show();
        QVERIFY(QTest::qWaitForWindowExposed(scope.get()));
        for (TabButton *button : tabs->buttons())
            QCOMPARE(button->showsLabTile(), tiles);
    }

    void breakingBadIsTold()
    {
        BreakingBadScope scope;
        auto *page = new QWidget;
        scope.setContent(page);
        QList<bool> reports;
        // Stands in for the listener of the scope and records what the tabs tell it about the
        // download tab.
        scope.onSelectDownloads = [&](bool selected) { reports.append(selected); };
        auto *tabs = new PostDetailTabs(post(R"({"id": 5, "slug": "p"})"), nullptr, page);
        tabs->selectTab(1);
        tabs->selectTab(1);
        tabs->selectTab(0);
        tabs->selectTab(2);
        // Four selections give three reports. Choosing the download tab twice reports once, while
        // going from information to comments reports false again, so a report follows each real
        // switch and not each change of value.
        QCOMPARE(reports, (QList<bool>{true, false, false}));
    }

    void harryPotterHouseRulesTheBody()
    {
        // The scope, and the theme the experience applies as it turns on.
        HarryPotterScope scope;
        auto *theme = new AnimatedTheme(&scope, std::chrono::milliseconds(420), QEasingCurve::OutCubic);
        auto *page = new QWidget;
        scope.setContent(page);
        QList<WizardHouse> asked;
        // Plays the part of the experience: it notes the house asked for, but applies it just
        // while the scope is active.
        scope.onSelectHouse = [&](WizardHouse house) {
            asked.append(house);
            if (scope.active())
                scope.setHouse(house);
        };
        auto *tabs = new PostDetailTabs(post(R"({"id": 5, "slug": "p"})"), nullptr, page);
        // Before the scope is active the tabs keep their own selection. Moving away from tab 0
        // first makes the later reset visible.
        tabs->selectTab(2);
        QCOMPARE(tabs->selectedTab(), 2);
        // Becoming active resets the selection; the house decides what shows.
        scope.setHouse(WizardHouse::Hufflepuff);
        // The house and its theme are set before the scope turns on, so the tabs find this house
        // in place when they react to it.
        theme->setTarget(HarryPotterExperience::wizardTheme(WizardHouse::Hufflepuff), true);
        scope.setActive(true);
        // From here the stored selection and the body on show part ways: the selection is back at
        // 0, yet this house shows index 1, and its button is the one marked as selected.
        QCOMPARE(tabs->selectedTab(), 0);
        QCOMPARE(tabs->shownIndex(), 1);
        QCOMPARE(tabs->body()->objectName(), QStringLiteral("detail-tab-1"));
        QCOMPARE(tabs->buttons()[1]->objectName(), QStringLiteral("harry-potter-tab-hufflepuff"));
        QVERIFY(tabs->buttons()[1]->isSelectedTab());
        QCOMPARE(tabs->buttons()[1]->height(), 54);
        // Information: the house follows, and the information body shows with its card.
        tabs->selectTab(0);
        // The stored selection was 0 already, so the call must not be dropped as a reselection. It
        // asks for the house of tab 0, the callback applies it, and the body changes from index 1
        // to index 0.
        QCOMPARE(asked.last(), WizardHouse::Gryffindor);
        QCOMPARE(tabs->body()->objectName(), QStringLiteral("detail-tab-0"));
        auto *card = tabs->findChild<QWidget *>(QStringLiteral("harry-potter-house-card-gryffindor"));
        QVERIFY(card);
        QCOMPARE(card->property("house").toInt(), int(WizardHouse::Gryffindor));
    }

    void relatedLeavesThePostOut()
    {
        TestServer server;
        // The answer holds the post itself, id 7, and an entry that is plain text. Both must be
        // dropped and the rest keep their order, leaving A, B, C and D.
        server.on("GET", QStringLiteral("/api/posts/7/related"),
                  TestResponse::json(R"({"data": [{"id": 1, "title": "A"}, {"id": 7, "title": "Self"}, "junk",
                                                  {"id": 2, "title": "B"}, {"id": 3, "title": "C"},
                                                  {"id": 4, "title": "D"}]})"));
        api().resetForTests(server.baseUrl().toString() + QStringLiteral("/api"));
        QWidget window;
        window.resize(1200, 800);
        auto *layout = new QVBoxLayout(&window);
        auto *section = new RelatedPostsSection(post(R"({"id": 7, "title": "Self"})"), &window);
        layout->addWidget(section);
        window.show();
        // The rail does not exist until the answer has arrived, so its presence marks the end of
        // loading.
        QVERIFY(waitUntil([&] { return section->rail() != nullptr; }));
        QStringList titles;
        for (const Resource &item : section->rail()->items())
            titles.append(item.title());
        QCOMPARE(titles, (QStringList{"A", "B", "C", "D"}));
        QCOMPARE(section->rail()->height(), RelatedPostsSection::kRailHeight);
        // A newer copy of the same post asks for nothing again.
        section->setPost(post(R"({"id": 7, "title": "Self", "plot": "new"})"));
        // The id is unchanged although the plot is new, so the related posts on show remain valid
        // and the count stays at one.
        QCOMPARE(server.requests(QStringLiteral("/api/posts/7/related")).size(), 1);
        // The client is global and the local server ends with this function, so later tests need
        // it back on the shared server.
        api().resetForTests(m_server.baseUrl().toString() + QStringLiteral("/api"));
    }

    void relatedFailureRetries()
    {
        TestServer server;
        int calls = 0;
        // The first call fails with status 500 and later ones succeed, so the rail can appear only
        // after a second request.
        server.on("GET", QStringLiteral("/api/posts/7/related"), [&](const TestRequest &) {
            return ++calls == 1 ? TestResponse::json(R"({"message": "خطای سرور"})", 500)
                                : TestResponse::json(R"({"data": [{"id": 9, "title": "Z"}]})");
        });
        ApiTimings timings;
        // The delays are emptied so that the client does not retry by itself. An automatic second
        // attempt would get the good answer, and the error view this test waits for would not
        // appear.
        timings.retryDelays = {};
        api().resetForTests(server.baseUrl().toString() + QStringLiteral("/api"), nullptr, timings);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *section = new RelatedPostsSection(post(R"({"id": 7})"), &window);
        layout->addWidget(section);
        window.show();
        QVERIFY(waitUntil([&] { return qobject_cast<ErrorState *>(section->panel()->currentView()) != nullptr; }));
        auto *error = qobject_cast<ErrorState *>(section->panel()->currentView());
        auto *retry = error->findChild<QAbstractButton *>();
        QVERIFY(retry);
        // Taken just before the click, so the check below measures what the click adds: exactly
        // one request.
        const int before = server.requests(QStringLiteral("/api/posts/7/related")).size();
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return section->rail() != nullptr; }));
        QCOMPARE(server.requests(QStringLiteral("/api/posts/7/related")).size(), before + 1);
        // Restores the shared server and also drops the changed timings, which would otherwise
        // carry over into later tests.
        api().resetForTests(m_server.baseUrl().toString() + QStringLiteral("/api"));
    }

    void columnsAtPageSizes_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Resource>("shown");
        QTest::newRow("wide") << 1280 << "wide" << silentHarbor();
        QTest::newRow("stacked") << 800 << "stacked" << silentHarbor();
        // The cast mixes the forms an episode count can take: a number, the text "12" and the
        // fraction 12.5. The last person has a role in place of a character.
        QTest::newRow("series cast") << 1280 << "series" << post(R"({"id": 201, "slug": "north-station",
            "title": "North Station", "title_fa": "ایستگاه شمالی", "post_type": "tv_show", "imdb_rate": 8.5,
            "release_year": 2022, "end_year": 2024, "plot": "ماجراهای کارکنان یک ایستگاه تحقیقاتی در شمال.",
            "creators": [{"title": "Mina Rad"}, {"title": "Omid Sal"}], "network": "Aurora",
            "award_count": 5, "nomination_count": 12,
            "cast": [{"name": "Sara Kian", "character": "Dr. Vale", "episode_count": 24},
                     {"name": "Reza Mo", "character": "Pilot", "episode_count": "12"},
                     {"name": "Nora Lin", "role": "Guest", "episode_count": 12.5}]})");
    }
    void columnsAtPageSizes()
    {
        QFETCH(int, width);
        QFETCH(QString, name);
        QFETCH(Resource, shown);
        Page page(width, 900);
        page.window.setAutoFillBackground(true);
        auto *row = new QWidget;
        // Mirrored under the right-to-left window: the first column stands on the right.
        auto *box = new QBoxLayout(width >= 1024 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, row);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(22);
        QWidget *metadata = createDetailMetadataColumn(shown, row);
        QWidget *tabsColumn = createDetailTabsColumn(shown, page.scroll, row);
        // The fixed width belongs to the side-by-side layout; in the stacked one the metadata
        // column is free to use the full width.
        if (width >= 1024)
            metadata->setFixedWidth(340);
        // Aligned to the top with no stretch, the metadata keeps its own height beside a longer
        // tabs column, which takes the remaining space.
        box->addWidget(metadata, 0, Qt::AlignTop);
        box->addWidget(tabsColumn, 1);
        page.column->addWidget(row);
        page.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page.window));
        auto *related = tabsColumn->findChild<RelatedPostsSection *>();
        QVERIFY(related);
        // The page is complete once the related rail is there; the shared server answers for the
        // two ids used here, 101 and 201.
        QVERIFY(waitUntil([&] { return related->rail() != nullptr; }));
        if (width >= 1024) {
            QCOMPARE(metadata->width(), 340);
            // In the mirrored window the first widget stands on the right, so its left edge must
            // lie beyond the right edge of the tabs column. When stacked, it must end above them
            // instead.
            QVERIFY(metadata->geometry().left() > tabsColumn->geometry().right());
        } else {
            QVERIFY(metadata->geometry().bottom() < tabsColumn->geometry().top());
        }
        // With this variable set, each row also saves a picture of the whole content, including
        // what is scrolled out of view, under the row's name. Unset, just the geometry is checked.
        const QString dir = qEnvironmentVariable("DETAIL_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            QVERIFY(page.content->grab().save(QDir(dir).filePath(QStringLiteral("meta23-columns-%1.png").arg(name))));
    }

private:
    static Resource silentHarbor()
    {
        return post(R"({"id": 101, "slug": "silent-harbor", "title": "Silent Harbor",
            "title_fa": "بندر خاموش", "imdb_rate": 7.8, "post_type": "movie", "runtime_seconds": 6480,
            "release_year": 2023, "plot": "نگهبان فانوسی دورافتاده راز کشتی گمشده‌ای را پیدا می‌کند.",
            "genres": [{"title": "درام", "slug": "drama"}, {"title": "رازآلود", "slug": "mystery"}],
            "countries": [{"title": "\ud83c\uddfa\ud83c\uddf8 United States"}], "language": "English",
            "flags": {"is_subtitled": true, "is_dubbed": true}, "top250_imdb_rank": 45,
            "fast_meta": {"rotten_tomatoes": 93, "metascore": 74, "awards_text": "Won 2 Oscars"},
            "cast": [{"name": "Ava Stone", "character": "Keeper"}, {"name": "Leo Hart", "job": "Director"}]})");
    }

    // A member of the test object, so it stays up for the whole run; the client keeps using its
    // address from initTestCase on.
    TestServer m_server;
};

#include "test_main.h"
// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included after it, as the next line does.
APP_TEST_MAIN(TestDetailColumns)
#include "tst_detail_columns.moc"
