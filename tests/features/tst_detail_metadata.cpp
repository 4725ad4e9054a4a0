/*
 * Checks the DetailMetadata functions that turn a title's JSON record into the texts of its detail
 * view. A slot ending in `_data` fills a table with one input and its expected result per row; Qt
 * Test then runs the slot of the same name once per row, which fetches the columns by name and
 * compares. Records reach the functions through Resource::fromJson, from a raw JSON string or, for
 * deep nesting, from a chain built in a loop. An empty expected text means that there is nothing
 * to show. Expected numbers are largely in Persian digits, so digit conversion is tested along
 * with the choice of value.
 */
#include "features/detail/detail_metadata.h"
#include "core/utils.h"
#include "shared/truthy.h"

#include <QTest>

using namespace DetailMetadata;

namespace {

// Test bodies that fetch a column named `post` hide this function behind a local variable, so
// there the name means the record; in the `_data` slots and in specRowOrder() it is this call.
Resource post(const char *json)
{
    return Resource::fromJson(Json::parse(json));
}

// A "fast_meta" chain `levels` deep with a score, rank, flag and award text at its bottom.
Resource deeplyNested(int levels)
{
    Json bottom = {{"rotten_tomatoes", 93}, {"top250_rank", 7}, {"top250_imdb", true}, {"awards_text", "Won 2"},
                   {"metascore", 74}};
    // Wraps from the inside out in a loop, so building 100000 levels takes no deep call stack, and
    // the moves avoid copying the growing chain on each turn. With 2 levels the result is
    // {"inner": {"inner": {...}}}; with 0 the bottom itself goes under "fast_meta".
    for (int i = 0; i < levels; ++i) {
        Json wrapper = Json::object();
        wrapper["inner"] = std::move(bottom);
        bottom = std::move(wrapper);
    }
    Json record = {{"id", 1}};
    record["fast_meta"] = std::move(bottom);
    return Resource::fromJson(std::move(record));
}

// A list under `key` whose one record, titled Ana, also holds a chain `levels` deep.
Resource deepUnder(const char *key, int levels)
{
    Json bottom = "deep";
    for (int i = 0; i < levels; ++i) {
        Json wrapper = Json::object();
        wrapper["next"] = std::move(bottom);
        bottom = std::move(wrapper);
    }
    // The title sits beside the chain, not below it, so the expected "Ana" can be read without
    // going down into "extra".
    Json entry = {{"title", "Ana"}};
    entry["extra"] = std::move(bottom);
    Json list = Json::array();
    list.push_back(std::move(entry));
    Json record = {{"id", 1}};
    record[key] = std::move(list);
    return Resource::fromJson(std::move(record));
}

} // namespace

class TestDetailMetadata : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scores_data()
    {
        // Column names and types must agree with the QFETCH lines of scores(); a mismatch shows up
        // when the test runs, not when it is compiled.
        QTest::addColumn<Resource>("post");
        QTest::addColumn<QString>("imdb");
        QTest::addColumn<QString>("rotten");
        QTest::addColumn<QString>("metacritic");
        QTest::newRow("whole rating keeps one decimal") << post(R"({"imdb_rate": 8})") << "۸.۰" << "" << "";
        QTest::newRow("no rating, no scores") << post(R"({"imdb_rate": 0})") << "" << "" << "";
        QTest::newRow("rating as a word counts as none") << post(R"({"imdb_rate": "high"})") << "" << "" << "";
        // The size of the number picks the scale: 93 is above ten and reads as a percentage, while
        // 9.3 below reads as a mark out of ten. Zero counts as no score, not as 0%.
        QTest::newRow("tomatoes above ten under fast_meta")
            << post(R"({"fast_meta": {"rotten_tomatoes": 93}})") << "" << "۹۳%" << "";
        QTest::newRow("tomatoes as percent text") << post(R"({"fast_meta": {"rotten_tomatoes": "93%"}})") << "" << "۹۳%" << "";
        QTest::newRow("tomatoes of at most ten") << post(R"({"fast_meta": {"rotten_tomatoes": 9.3}})") << "" << "۹.۳/۱۰" << "";
        QTest::newRow("tomatoes zero") << post(R"({"fast_meta": {"rotten_tomatoes": 0}})") << "" << "" << "";
        QTest::newRow("labelled ratings entry")
            << post(R"({"ratings": [{"source": "Rotten Tomatoes", "value": "93%"}]})") << "" << "۹۳%" << "";
        // In a "ratings" list the keys "source" and "value" are matched by exact case. The next
        // row differs: there the score's own key is matched whatever its case, even inside a list
        // under an unrelated key.
        QTest::newRow("label and value keys are exact")
            << post(R"({"ratings": [{"Source": "Rotten Tomatoes", "Value": "93%"}]})") << "" << "" << "";
        QTest::newRow("alias matched after normalisation anywhere")
            << post(R"({"extra": [{"x": {"TomatoMeter": 88}}]})") << "" << "۸۸%" << "";
        QTest::newRow("metascore number") << post(R"({"metascore": 74})") << "" << "" << "۷۴";
        QTest::newRow("metacritic over hundred") << post(R"({"meta": {"metacritic": "74/100"}})") << "" << "" << "۷۴";
        QTest::newRow("metacritic object score") << post(R"({"metacritic": {"score": 7.4}})") << "" << "" << "۷.۴";
        QTest::newRow("a word is shown unchanged")
            << post(R"({"scores": {"tomatometer": "Fresh"}})") << "" << "Fresh" << "";
        // The depth limit lies somewhere between 20 and 100000 levels; these two rows pin both
        // sides of it, not the limit itself. Past it the scores come back empty instead of
        // failing.
        QTest::newRow("nesting past the record depth gives nothing") << deeplyNested(100000) << "" << "" << "";
        QTest::newRow("nesting within the record depth is found") << deeplyNested(20) << "" << "۹۳%" << "۷۴";
    }
    void scores()
    {
        QFETCH(Resource, post);
        QFETCH(QString, imdb);
        QFETCH(QString, rotten);
        QFETCH(QString, metacritic);
        // The IMDb text is compared as returned, so it must already hold Persian digits. The other
        // two are compared after faDigits, which has to leave a word such as "Fresh" alone.
        QCOMPARE(imdbScoreText(post), imdb);
        QCOMPARE(faDigits(rottenTomatoesScore(post)), rotten);
        QCOMPARE(faDigits(metacriticScoreText(post)), metacritic);
    }

    void titleLine_data()
    {
        QTest::addColumn<Resource>("post");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("leftToRight");
        QTest::newRow("latin") << post(R"({"title": "Inception"})") << "Inception" << true;
        QTest::newRow("latin with persian digits") << post(R"({"title": "Inception ۲۰۱۰"})") << "Inception ۲۰۱۰" << true;
        // Digits alone do not make a title Latin, and Persian digits after a Latin word, as in the
        // row above, do not stop it from being so.
        QTest::newRow("digits only") << post(R"({"title": "1917"})") << "1917" << false;
        QTest::newRow("persian title wins") << post(R"({"title": "Heat", "title_fa": "مخمصه"})") << "مخمصه" << false;
        QTest::newRow("blank persian title falls back") << post(R"({"title": "Heat", "title_fa": "  "})") << "Heat" << true;
        QTest::newRow("no title keys") << post(R"({"id": 3})") << "بدون عنوان" << false;
    }
    void titleLine()
    {
        QFETCH(Resource, post);
        QFETCH(QString, title);
        QFETCH(bool, leftToRight);
        // The qualifier is needed: inside the class the plain name finds this slot before the
        // function that the using-directive brings in.
        QCOMPARE(DetailMetadata::titleLine(post), title);
        QCOMPARE(isMostlyLatin(DetailMetadata::titleLine(post)), leftToRight);
    }

    void specRows_data()
    {
        QTest::addColumn<Resource>("post");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");   // empty: no row of that label
        // 5400 seconds are 1 hour (3600) and 30 minutes (1800). Whole hours keep their "0
        // minutes", and 30 seconds still give a row reading 0 minutes, while 0 or a negative
        // runtime gives no row.
        QTest::newRow("runtime hours and minutes") << post(R"({"runtime_seconds": 5400})") << "مدت زمان" << "۱ ساعت و ۳۰ دقیقه";
        QTest::newRow("runtime minutes only") << post(R"({"runtime_seconds": 2700})") << "مدت زمان" << "۴۵ دقیقه";
        QTest::newRow("runtime zero minutes written") << post(R"({"runtime_seconds": 7200})") << "مدت زمان" << "۲ ساعت و ۰ دقیقه";
        QTest::newRow("runtime under a minute") << post(R"({"runtime_seconds": 30})") << "مدت زمان" << "۰ دقیقه";
        QTest::newRow("runtime as text") << post(R"({"runtime_seconds": "5400"})") << "مدت زمان" << "۱ ساعت و ۳۰ دقیقه";
        QTest::newRow("runtime zero") << post(R"({"runtime_seconds": 0})") << "مدت زمان" << "";
        QTest::newRow("runtime negative") << post(R"({"runtime_seconds": -60})") << "مدت زمان" << "";
        QTest::newRow("year span") << post(R"({"release_year": 2019, "end_year": 2023})") << "سال انتشار" << "۲۰۱۹ تا ۲۰۲۳";
        QTest::newRow("equal years") << post(R"({"release_year": 2019, "end_year": 2019})") << "سال انتشار" << "۲۰۱۹";
        QTest::newRow("range text wins")
            << post(R"({"release_year_range": "2010-2012", "release_year": 2019})") << "سال انتشار" << "۲۰۱۰-۲۰۱۲";
        // 2020.5 is not a whole year, so "end_year" is passed over and the next key is tried; its
        // text "2021" is accepted, which gives 2019 to 2021.
        QTest::newRow("decimal end year passes on")
            << post(R"({"release_year": 2019, "end_year": 2020.5, "ended_year": "2021"})") << "سال انتشار" << "۲۰۱۹ تا ۲۰۲۱";
        QTest::newRow("year zero") << post(R"({"release_year": 0})") << "سال انتشار" << "";
        QTest::newRow("three creators give two")
            << post(R"({"creators": [{"title": "A"}, {"title": "B"}, {"title": "C"}]})") << "سازندگان" << "A، B";
        QTest::newRow("meta creators") << post(R"({"meta": {"creators": {"name": "M"}}})") << "سازندگان" << "M";
        // The cast type is compared without regard to case, so X and Z stay and the actor Y drops
        // out. These names are joined with a Latin comma, unlike the Persian one between listed
        // creators above.
        QTest::newRow("creator cast entries")
            << post(R"({"cast": [{"name": "X", "cast_type": "Creator"}, {"name": "Y", "cast_type": "actor"},
                                 {"name": "Z", "cast_type": "creator"}]})")
            << "سازندگان" << "X, Z";
        QTest::newRow("directors fill the creators row")
            << post(R"({"directors": [{"title": "D"}]})") << "سازندگان" << "D";
        // An object without a title or name yields no creator, and the search goes on to
        // "director" instead of stopping at the first key present.
        QTest::newRow("untitled creator object is refused")
            << post(R"({"creator": {"id": 1}, "director": "Nolan"})") << "سازندگان" << "Nolan";
        QTest::newRow("plain string languages give nothing") << post(R"({"languages": ["en", "fa"]})") << "زبان" << "";
        QTest::newRow("plain string language") << post(R"({"language": " English "})") << "زبان" << "English";
        QTest::newRow("three countries give two")
            << post(R"({"countries": [{"title": "A"}, {"title": "B"}, {"title": "C"}]})") << "کشور" << "A، B";
        // The two escaped surrogate pairs are the regional indicators U and S, which together draw
        // a flag. They are expected as the plain letters "us" in front of the name.
        QTest::newRow("flag and name")
            << post(R"({"countries": [{"title": "\ud83c\uddfa\ud83c\uddf8 United States"}]})") << "کشور" << "us United States";
        QTest::newRow("country text") << post(R"({"country": "Iran"})") << "کشور" << "Iran";
        QTest::newRow("network") << post(R"({"networks": [{"name": "HBO"}]})") << "شبکه پخش" << "HBO";
        QTest::newRow("a creator holding a chain past the record depth") << deepUnder("creators", 100000) << "سازندگان" << "Ana";
        QTest::newRow("a country holding a chain past the record depth") << deepUnder("countries", 100000) << "کشور" << "Ana";
    }
    void specRows()
    {
        QFETCH(Resource, post);
        QFETCH(QString, label);
        QFETCH(QString, value);
        const QList<PostInfoRowData> rows = postSpecRows(post);
        QString found;
        // An absent row leaves `found` a null string, which Qt compares equal to the empty text in
        // the table, so rows that expect nothing need no separate branch.
        for (const PostInfoRowData &row : rows) {
            if (row.label == label)
                found = row.value;
        }
        QCOMPARE(found, value);
    }

    void specRowOrder()
    {
        // The keys are written in exactly the reverse of the expected row order, so the order has
        // to come from postSpecRows() and not from the record.
        const Resource all = post(R"({"networks": "HBO", "language": "en", "country": "US", "director": "N",
                                      "runtime_seconds": 60, "release_year": 2001})");
        QStringList labels;
        for (const PostInfoRowData &row : postSpecRows(all))
            labels.append(row.label);
        QCOMPARE(labels, (QStringList{"سال انتشار", "مدت زمان", "سازندگان", "کشور", "زبان", "شبکه پخش"}));
    }

    void featureChips_data()
    {
        QTest::addColumn<Resource>("post");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("both") << post(R"({"flags": {"is_dubbed": true, "is_subtitled": true}})")
                              << QStringList{"زیرنویس", "دوبله"};
        // The dubbed flag needs a JSON true: the text "1" here and the number 1 in the last row
        // both count as not dubbed. This is stricter than detailTruthy(), which accepts "1".
        QTest::newRow("dubbed as text 1 is not dubbed")
            << post(R"({"flags": {"is_subtitled": true, "is_dubbed": "1"}})") << QStringList{"زیرنویس"};
        QTest::newRow("dubbed only") << post(R"({"flags": {"is_dubbed": true}})") << QStringList{"دوبله"};
        QTest::newRow("neither") << post(R"({"flags": {"is_dubbed": 1}})") << QStringList{};
    }
    void featureChips()
    {
        QFETCH(Resource, post);
        QFETCH(QStringList, labels);
        const QList<PostInfoTabData> chips = postFeatureChips(post);
        // Both labels share one entry of the result. The emptiness test has to come before
        // first(), which must not be called on an empty list.
        QCOMPARE(chips.isEmpty() ? QStringList() : chips.first().labels, labels);
        QVERIFY(chips.size() <= 1);
    }

    void top250_data()
    {
        QTest::addColumn<Resource>("post");
        QTest::addColumn<QString>("label");
        QTest::newRow("rank") << post(R"({"top250_imdb_rank": 45})") << "جزو ۲۵۰ عنوان برتر با رتبه ۴۵";
        QTest::newRow("rank as text") << post(R"({"top250_imdb_rank": "45"})") << "جزو ۲۵۰ عنوان برتر با رتبه ۴۵";
        QTest::newRow("rank out of range with flag")
            << post(R"({"top250_imdb_rank": 300, "top250_imdb": true})") << "جزو ۲۵۰ عنوان برتر IMDb";
        QTest::newRow("rank out of range alone") << post(R"({"top250_imdb_rank": 300})") << "";
        // At the top level the first integer found ends the search even if it is unusable: 0 is
        // found, so 12 is not tried. The nested nodes come next, where "Top_250_Rank" matches in
        // spite of its capitals and gives 7.
        QTest::newRow("first top-level integer decides, then the nodes")
            << post(R"({"top250_imdb_rank": 0, "top_ranking": 12, "fast_meta": {"rank": {"Top_250_Rank": 7}}})")
            << "جزو ۲۵۰ عنوان برتر با رتبه ۷";
        QTest::newRow("zero rank first: no rank from the top level")
            << post(R"({"top250_imdb_rank": 0, "top_ranking": 12})") << "";
        // Within a node the key written first decides, so Json has to keep the written order. With
        // sorted keys "top250_imdb_rank" would come first and the rank would be 30 instead of 12.
        QTest::newRow("document order inside a node")
            << post(R"({"meta": {"top_ranking": 12, "top250_imdb_rank": 30}})") << "جزو ۲۵۰ عنوان برتر با رتبه ۱۲";
        QTest::newRow("flag yes") << post(R"({"is_top250_imdb": "Yes"})") << "جزو ۲۵۰ عنوان برتر IMDb";
        QTest::newRow("flag 1 in a node") << post(R"({"metadata": [{"IMDB_Top250": "1"}]})") << "جزو ۲۵۰ عنوان برتر IMDb";
        QTest::newRow("flag no") << post(R"({"is_top250_imdb": "no", "top250_imdb": "false", "imdb_top250": 0})") << "";
        QTest::newRow("nesting past the record depth") << deeplyNested(100000) << "";
    }
    void top250()
    {
        QFETCH(Resource, post);
        QFETCH(QString, label);
        QCOMPARE(postTop250Label(post), label);
    }

    void awards_data()
    {
        QTest::addColumn<Resource>("post");
        QTest::addColumn<QString>("label");
        QTest::newRow("counts") << post(R"({"award_count": 5, "nomination_count": 12})") << "برنده ۵ جایزه و ۱۲ نامزدی";
        QTest::newRow("nominations only") << post(R"({"nomination_count": 12})") << "۱۲ نامزدی";
        QTest::newRow("oscar entry")
            << post(R"({"fast_meta": {"prizes": {"wins": 3, "awards": [{"title": "Oscar", "wins": 2}]}}})")
            << "برنده ۲ Oscar، برنده ۳ جایزه دیگر";
        QTest::newRow("prizes wins and nominations")
            << post(R"({"meta": {"prizes": {"wins": 4, "nominations_exclude_wins": 9}}})") << "برنده ۴ جایزه و ۹ نامزدی";
        QTest::newRow("latin digits in text") << post(R"({"awards_text": "Won 3 Oscars"})") << "Won ۳ Oscars";
        // Placeholder texts such as "N/A" and "none" count as no text. The search then moves on to
        // the nested nodes, or to the counts as in the row below.
        QTest::newRow("n/a skipped, node text used")
            << post(R"({"awards_text": "N/A", "meta": {"award_summary": "Nominated"}})") << "Nominated";
        QTest::newRow("none skipped, counts used") << post(R"({"awards_text": "none", "wins": 2})") << "برنده ۲ جایزه";
        QTest::newRow("persian no-awards skipped") << post(R"({"awards_text": "ندارد"})") << "";
        // The joiner is U+200C, the invisible zero-width non-joiner. The word has to be skipped
        // with it and, in the next row, without it.
        QTest::newRow("skip word with joiner") << post("{\"awards_text\": \"نا\u200cمشخص\"}") << "";
        QTest::newRow("skip word without joiner") << post(R"({"awards_text": "نامشخص"})") << "";
        QTest::newRow("nesting past the record depth") << deeplyNested(100000) << "";
        QTest::newRow("nesting within the record depth") << deeplyNested(10) << "Won ۲";
    }
    void awards()
    {
        QFETCH(Resource, post);
        QFETCH(QString, label);
        QCOMPARE(postAwardsLabel(post), label);
    }

    void truthy_data()
    {
        // The column holds JSON source, so a text value carries its own inner quotes: "\" YES \""
        // parses to the string YES with a space on either side, which still counts as yes. A list
        // is not truthy even when it has entries.
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("truthy");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("positive number") << "0.5" << true;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("text YES") << "\" YES \"" << true;
        QTest::newRow("text 1") << "\"1\"" << true;
        QTest::newRow("text no") << "\"no\"" << false;
        QTest::newRow("null") << "null" << false;
        QTest::newRow("list") << "[1]" << false;
    }
    void truthy()
    {
        QFETCH(QString, json);
        QFETCH(bool, truthy);
        QCOMPARE(detailTruthy(Json::parse(json.toStdString())), truthy);
    }

    void story_data()
    {
        QTest::addColumn<Resource>("post");
        QTest::addColumn<QString>("story");
        QTest::newRow("blank plot, summary filled") << post(R"({"plot": " ", "summary": " S "})") << "S";
        QTest::newRow("english plot inside fast_meta") << post(R"({"fast_meta": {"english_plot": "E"}})") << "E";
        QTest::newRow("english plot at the top is not read") << post(R"({"english_plot": "E"})") << "";
        // "fast_meta" is written first but "meta" still wins, so the order of the nodes is fixed
        // here and does not follow the record.
        QTest::newRow("meta wins over fast_meta")
            << post(R"({"fast_meta": {"plot": "F"}, "meta": {"plot": "M"}})") << "M";
    }
    void story()
    {
        QFETCH(Resource, post);
        QFETCH(QString, story);
        QCOMPARE(postStory(post), story);
    }

    void episodeCounts_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("count");
        // The explicit qint64 is needed because a plain 12 is an int, and Qt Test rejects data
        // whose type differs from the column's. A decimal count is not rounded: 12.5 gives 0, just
        // as a missing key does.
        QTest::newRow("number") << R"({"episode_count": 12})" << qint64(12);
        QTest::newRow("text") << R"({"episode_count": "12"})" << qint64(12);
        QTest::newRow("decimal") << R"({"episode_count": 12.5})" << qint64(0);
        QTest::newRow("zero") << R"({"episode_count": 0})" << qint64(0);
        QTest::newRow("missing") << R"({})" << qint64(0);
    }
    void episodeCounts()
    {
        QFETCH(QString, json);
        QFETCH(qint64, count);
        QCOMPARE(episodeCount(Resource::fromJson(Json::parse(json.toStdString()))), count);
    }

};

// This main creates a QCoreApplication only, so nothing called from here may need widgets, fonts
// or a screen.
QTEST_GUILESS_MAIN(TestDetailMetadata)
#include "tst_detail_metadata.moc"
