/*
 * Checks what a Resource answers for JSON records of uneven shape: keys missing, null, of the
 * wrong type, or present under several names. In the table tests a _data slot lists inputs with
 * their expected answers, and the slot of the same name builds a Resource with fromJson and
 * compares its getters. The last three tests have no table: they look at nested lists, at the
 * order of keys and at one JSON value shared between copies. The class holds no state, so a test
 * can run alone or in another order.
 */
#include "data/resource.h"
#include "test_main.h"

// Qt Test keeps table cells as QVariant, so a Json column needs Json to be a known metatype.
Q_DECLARE_METATYPE(Json)

namespace {
// Reads text as JSON. Json("[1]") would instead make a JSON string of three characters, so rows
// that need an object or a list come through here.
Json parse(const char *text)
{
    return Json::parse(text);
}
} // namespace

// Qt Test calls the private slots by name: a slot X that has an X_data slot runs once for each row
// of that table. A new table therefore needs both names to match exactly.
class ResourceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromJson_data();
    void fromJson();
    void resourceList_data();
    void resourceList();
    void integers_data();
    void integers();
    void texts_data();
    void texts();
    void postType_data();
    void postType();
    void rating_data();
    void rating();
    void images_data();
    void images();
    void postCount_data();
    void postCount();
    void nestedLists();
    void keyOrderIsKept();
    void copiesShareOneRecord();
};

// A record counts as empty when its JSON is not an object or is an object without keys. The first
// row shows that an array is not unwrapped, even when it holds exactly one object.
void ResourceTest::fromJson_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<bool>("empty");
    QTest::newRow("array") << parse(R"([{"id":1}])") << true;
    QTest::newRow("text") << Json("post") << true;
    QTest::newRow("nothing") << Json() << true;
    QTest::newRow("number") << Json(5) << true;
    QTest::newRow("empty object") << Json::object() << true;
    QTest::newRow("object") << parse(R"({"id":1})") << false;
}

void ResourceTest::fromJson()
{
    QFETCH(Json, value);
    QFETCH(bool, empty);
    const Resource record = Resource::fromJson(value);
    QCOMPARE(record.isEmpty(), empty);
    // Json(value) is a temporary copy, so the overload that takes its argument over cannot disturb
    // the fetched value.
    QCOMPARE(Resource::fromJson(Json(value)).json(), record.json());  // the moving overload agrees
    // An empty record must still be usable: json() gives an object even when the input was a list
    // or a number, and the getters give their defaults instead of failing.
    if (empty) {
        QVERIFY(record.json().is_object());
        QCOMPARE(record.id(), 0);
        QCOMPARE(record.title(), QStringLiteral("بدون عنوان"));
        QCOMPARE(record.postType(), QStringLiteral("movie"));
        QCOMPARE(record.poster(), QString());
    }
    QVERIFY(Resource().isEmpty());
}

// A list is accepted bare or under "data"; any other input gives an empty list. Elements that are
// not objects are dropped without ending the reading, so the ids after them still appear.
void ResourceTest::resourceList_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<QList<qint64>>("ids");
    // The nested list [{"id":9}] is skipped as a whole, not flattened, which is why 9 is missing
    // from the expected ids.
    QTest::newRow("array skips non-objects") << parse(R"([{"id":1},5,"x",null,[{"id":9}],{"id":2}])")
                                             << QList<qint64>{1, 2};
    QTest::newRow("data array") << parse(R"({"data":[{"id":3},5,{"id":4}]})") << QList<qint64>{3, 4};
    // Only one level of "data" is opened: here "data" is itself an object, so the 3 inside it is
    // not reached.
    QTest::newRow("data object holding data") << parse(R"({"data":{"data":[{"id":3}]}})") << QList<qint64>{};
    QTest::newRow("object without data") << parse(R"({"items":[{"id":3}]})") << QList<qint64>{};
    // JSON text that merely looks like a list is not parsed a second time.
    QTest::newRow("text") << Json("[]") << QList<qint64>{};
    QTest::newRow("number") << Json(5) << QList<qint64>{};
    QTest::newRow("nothing") << Json() << QList<qint64>{};
    QTest::newRow("empty array") << Json::array() << QList<qint64>{};
}

void ResourceTest::resourceList()
{
    QFETCH(Json, value);
    QFETCH(QList<qint64>, ids);
    QList<qint64> actual;
    // The leading :: is needed because the test slot has the same name and would hide the free
    // function.
    for (const Resource &record : ::resourceList(value))
        actual.append(record.id());
    // Comparing whole lists checks the order as well as the members.
    QCOMPARE(actual, ids);
}

// Integers are read from JSON integers and from text that holds one, with spaces around it
// allowed. In this table an expected 0 means that the value could not be read.
void ResourceTest::integers_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("integer") << Json(42) << qint64(42);
    QTest::newRow("integer as text") << Json("42") << qint64(42);
    QTest::newRow("text with spaces") << Json(" 42 ") << qint64(42);
    QTest::newRow("negative text") << Json("-7") << qint64(-7);
    // A real is not rounded or cut to an integer, even when it has no fraction: 42.0 gives the
    // default, and so does the text "12.0" below.
    QTest::newRow("whole real") << Json(42.0) << qint64(0);
    QTest::newRow("whole real as text") << Json("12.0") << qint64(0);
    QTest::newRow("non-numeric text") << Json("abc") << qint64(0);
    QTest::newRow("empty text") << Json("") << qint64(0);
    QTest::newRow("null") << Json() << qint64(0);
    // A naive conversion would turn true into 1; here it counts as unreadable.
    QTest::newRow("truth value") << Json(true) << qint64(0);
    QTest::newRow("list") << parse("[1]") << qint64(0);
}

void ResourceTest::integers()
{
    QFETCH(Json, value);
    QFETCH(qint64, expected);
    // The same value goes under three keys, so one row covers all three getters and shows that
    // they share the same rules.
    const Resource record = Resource::fromJson(Json{{"id", value}, {"release_year", value}, {"runtime_seconds", value}});
    QCOMPARE(record.id(), expected);
    QCOMPARE(record.year(), expected);
    QCOMPARE(record.runtimeSeconds(), expected);
    // With a default of -1 the unreadable rows must give -1, which shows that the 0 above was a
    // default too. A row for a genuine 0 would not fit this check, since it would be expected to
    // give -1.
    QCOMPARE(record.integer("id", -1), expected == 0 ? qint64(-1) : expected);
    // A missing key falls to the caller's default in the same way as an unreadable value.
    QCOMPARE(Resource::fromJson(Json::object()).integer("id", -1), qint64(-1));
}

// Each text getter tries several keys in a fixed order. Titles skip null and blank values, then
// fall to a fixed default; originalTitle falls back to the title; plot and slug fall back to empty
// text.
void ResourceTest::texts_data()
{
    QTest::addColumn<Json>("record");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("originalTitle");
    QTest::addColumn<QString>("plot");
    QTest::addColumn<QString>("slug");
    // The title of two spaces is passed over, but the name that replaces it keeps its own spaces.
    // Trimming serves only to decide whether a text is blank.
    QTest::newRow("blank title falls to name, spaces kept")
        << parse(R"({"title":"  ","name":"  Dune  "})") << "  Dune  " << "  Dune  " << "" << "";
    QTest::newRow("none of the keys") << parse(R"({"id":1})") << "بدون عنوان" << "بدون عنوان" << "" << "";
    QTest::newRow("null title is skipped") << parse(R"({"title":null,"title_fa":"تلماسه"})")
                                           << "تلماسه" << "تلماسه" << "" << "";
    QTest::newRow("number title in text form") << parse(R"({"title":1917})") << "1917" << "1917" << "" << "";
    // Both description and plot are present, and description wins.
    QTest::newRow("original title first")
        << parse(R"({"title":"تلماسه","title_original":"Dune","description":"d","plot":"p","slug":"dune"})")
        << "تلماسه" << "Dune" << "d" << "dune";
    QTest::newRow("persian plot first, untrimmed")
        << parse(R"({"summary":"s","persian_plot":" داستان "})") << "بدون عنوان" << "بدون عنوان" << " داستان " << "";
    QTest::newRow("slug in text form") << parse(R"({"slug":12})") << "بدون عنوان" << "بدون عنوان" << "" << "12";
    QTest::newRow("empty slug kept") << parse(R"({"slug":""})") << "بدون عنوان" << "بدون عنوان" << "" << "";
}

void ResourceTest::texts()
{
    QFETCH(Json, record);
    QFETCH(QString, title);
    QFETCH(QString, originalTitle);
    QFETCH(QString, plot);
    QFETCH(QString, slug);
    const Resource resource = Resource::fromJson(record);
    QCOMPARE(resource.title(), title);
    QCOMPARE(resource.originalTitle(), originalTitle);
    QCOMPARE(resource.plot(), plot);
    QCOMPARE(resource.slug(), slug);
}

// The order is post_type, then type, then "movie". Unlike titles, only a missing or null post_type
// lets type be read.
void ResourceTest::postType_data()
{
    QTest::addColumn<Json>("record");
    QTest::addColumn<QString>("expected");
    // The empty text counts as present, so type is never looked at, and the answer is the default
    // rather than "series".
    QTest::newRow("empty post_type hides type") << parse(R"({"post_type":"","type":"series"})") << "movie";
    QTest::newRow("type alone") << parse(R"({"type":"series"})") << "series";
    QTest::newRow("null post_type falls to type") << parse(R"({"post_type":null,"type":"series"})") << "series";
    QTest::newRow("post_type first") << parse(R"({"post_type":"mini_series","type":"series"})") << "mini_series";
    QTest::newRow("neither") << parse(R"({})") << "movie";
    // One space is not empty, so it is returned unchanged.
    QTest::newRow("blank is kept as sent") << parse(R"({"post_type":" "})") << " ";
}

void ResourceTest::postType()
{
    QFETCH(Json, record);
    QFETCH(QString, expected);
    QCOMPARE(Resource::fromJson(record).postType(), expected);
}

// The rating comes from imdb_rate, then from imdb_rating_value inside fast_meta, each as a number
// or as text, and is 0.0 when neither can be read.
void ResourceTest::rating_data()
{
    QTest::addColumn<Json>("record");
    QTest::addColumn<double>("expected");
    QTest::newRow("real") << parse(R"({"imdb_rate":8.1})") << 8.1;
    QTest::newRow("integer") << parse(R"({"imdb_rate":8})") << 8.0;
    QTest::newRow("text") << parse(R"({"imdb_rate":"7.8"})") << 7.8;
    QTest::newRow("fast_meta") << parse(R"({"fast_meta":{"imdb_rating_value":6.5}})") << 6.5;
    QTest::newRow("fast_meta text") << parse(R"({"fast_meta":{"imdb_rating_value":"6.5"}})") << 6.5;
    // Being present is not enough: "N/A" does not parse as a number, so the search goes on and
    // finds 6.5.
    QTest::newRow("unparsable rate falls to fast_meta")
        << parse(R"({"imdb_rate":"N/A","fast_meta":{"imdb_rating_value":6.5}})") << 6.5;
    // A fast_meta that is not an object is ignored, so the 7 is not taken as a rating.
    QTest::newRow("fast_meta is a number") << parse(R"({"fast_meta":7})") << 0.0;
    QTest::newRow("fast_meta is a list") << parse(R"({"fast_meta":[{"imdb_rating_value":7}]})") << 0.0;
    QTest::newRow("nothing") << parse(R"({})") << 0.0;
}

void ResourceTest::rating()
{
    QFETCH(Json, record);
    QFETCH(double, expected);
    // QCOMPARE allows doubles a small relative difference, which shrinks to nothing at zero, so
    // the 0.0 rows need an exact zero.
    QCOMPARE(Resource::fromJson(record).rating(), expected);
}

// The poster prefers the image in the post_thumbnail collection and the cover the one in
// post_cover. Without its own image a getter takes another usable element, and only when the list
// has none does it read the plain keys of the record.
void ResourceTest::images_data()
{
    QTest::addColumn<Json>("record");
    QTest::addColumn<QString>("poster");
    QTest::addColumn<QString>("cover");
    // The collection decides, not the position: the thumbnail is found although it comes second.
    QTest::newRow("cover then thumbnail")
        << parse(R"({"images":[{"collection":"post_cover","url":"c.jpg"},{"collection":"post_thumbnail","url":"t.jpg"}]})")
        << "t.jpg" << "c.jpg";
    QTest::newRow("no cover element")
        << parse(R"({"images":[{"collection":"gallery","url":"g.jpg"},{"collection":"post_thumbnail","url":"t.jpg"}]})")
        << "t.jpg" << "t.jpg";
    // An image of an unrelated collection is still better than none, for both getters.
    QTest::newRow("one element of another collection")
        << parse(R"({"images":[{"collection":"gallery","url":"g.jpg"}]})") << "g.jpg" << "g.jpg";
    QTest::newRow("null urls and non-objects skipped")
        << parse(R"({"images":[5,{"collection":"post_thumbnail","url":null},{"collection":"x","url":"x.jpg"}]})")
        << "x.jpg" << "x.jpg";
    // An empty url is a text and so counts as found; it ends the search, and fallback.jpg is not
    // used. A null url, as in the row above, does not.
    QTest::newRow("empty url returned as it is")
        << parse(R"({"images":[{"collection":"post_thumbnail","url":""}],"thumbnail":"fallback.jpg"})") << "" << "";
    // A collection that is a number must neither match nor stop the search.
    QTest::newRow("collection compared as text")
        << parse(R"({"images":[{"collection":5,"url":"a.jpg"},{"collection":"post_thumbnail","url":"t.jpg"}]})")
        << "t.jpg" << "t.jpg";
    // Among the plain keys thumbnail comes before cover, for cover() as well, so both getters give
    // t.jpg.
    QTest::newRow("images not a list")
        << parse(R"({"images":{"url":"no.jpg"},"cover":"c.jpg","thumbnail":"t.jpg"})") << "t.jpg" << "t.jpg";
    // The only element has no url, so the plain keys are tried; the blank avatar is skipped and
    // image is taken.
    QTest::newRow("no usable element falls to keys")
        << parse(R"({"images":[{"collection":"post_cover"}],"avatar":" ","image":"i.jpg"})") << "i.jpg" << "i.jpg";
    QTest::newRow("nothing") << parse(R"({})") << "" << "";
}

void ResourceTest::images()
{
    QFETCH(Json, record);
    QFETCH(QString, poster);
    QFETCH(QString, cover);
    const Resource resource = Resource::fromJson(record);
    QCOMPARE(resource.poster(), poster);
    QCOMPARE(resource.cover(), cover);
}

// post_count wins over posts_count, and the length of post_thumbnails is the last resort.
void ResourceTest::postCount_data()
{
    QTest::addColumn<Json>("record");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("three thumbnails") << parse(R"({"post_thumbnails":[{},{},{}]})") << qint64(3);
    QTest::newRow("post_count first") << parse(R"({"post_count":"9","posts_count":4,"post_thumbnails":[{}]})")
                                      << qint64(9);
    QTest::newRow("posts_count next") << parse(R"({"posts_count":4,"post_thumbnails":[{}]})") << qint64(4);
    // "many" is not an integer, so the thumbnails are counted; the 5 among them is not an object,
    // which leaves 1.
    QTest::newRow("unparsable counts fall through") << parse(R"({"post_count":"many","post_thumbnails":[{},5]})")
                                                    << qint64(1);
    QTest::newRow("nothing") << parse(R"({})") << qint64(0);
}

void ResourceTest::postCount()
{
    QFETCH(Json, record);
    QFETCH(qint64, expected);
    QCOMPARE(Resource::fromJson(record).postCount(), expected);
}

// Nested lists follow the same rules as resourceList: a bare list or one under "data", with
// non-objects dropped. Here genres loses its 7, cast is found one level down, and the text in
// posts gives an empty list.
void ResourceTest::nestedLists()
{
    const Resource record = Resource::fromJson(parse(
        R"({"genres":[{"id":1,"name":"درام"},7],"cast":{"data":[{"id":2}]},"posts":"none",
            "collections":[],"flags":{"dubbed":true,"b":1}})"));
    QCOMPARE(record.genres().size(), 1);
    QCOMPARE(record.genres().first().title(), QStringLiteral("درام"));
    QCOMPARE(record.cast().size(), 1);
    QVERIFY(record.posts().isEmpty());
    QVERIFY(record.collections().isEmpty());
    QCOMPARE(record.flags(), parse(R"({"dubbed":true,"b":1})"));
    // flags() gives an object whatever was sent, so callers can look up keys without checking its
    // type.
    QCOMPARE(Resource::fromJson(parse(R"({"flags":[1]})")).flags(), Json::object());
}

// The keys must come back in the order in which they were sent. Sorted, they would read a, id,
// season_10, season_2, so both the top level and the nested {"z","b"} would give the test away.
void ResourceTest::keyOrderIsKept()
{
    const Resource record = Resource::fromJson(parse(R"({"season_10":1,"season_2":2,"a":{"z":1,"b":2},"id":3})"));
    QStringList keys;
    for (const auto &[key, value] : record.json().items())
        keys.append(QString::fromStdString(key));
    QCOMPARE(keys, (QStringList{"season_10", "season_2", "a", "id"}));
    QCOMPARE(jsonDump(record.json()), QStringLiteral(R"({"season_10":1,"season_2":2,"a":{"z":1,"b":2},"id":3})"));
    QCOMPARE(jsonDump(record.flags()), QStringLiteral("{}"));
}

void ResourceTest::copiesShareOneRecord()
{
    const Json source = parse(R"({"id":1,"title":"a"})");
    const Resource record = Resource::fromJson(source);
    const Resource copy = record;
    // Compares addresses, not contents: copying a Resource must not copy its JSON. This relies on
    // json() returning a reference.
    QCOMPARE(&copy.json(), &record.json());
    QVERIFY(copy == record);
    QVERIFY(!(Resource::fromJson(parse(R"({"id":2})")) == record));
}

APP_TEST_MAIN(ResourceTest)
#include "tst_resource.moc"
