/*
 * Checks the JSON helpers from two sides: readers that turn a value into text or a number, with a
 * fallback for what isn't one, and parse, copy and dump functions that must manage very deep
 * trees. The table tests take their rows from the matching _data function, while the others build
 * their own input. For shallow values the library's own parse and dump give the input or the
 * expected text. Deep trees are walked level by level in a loop, so that the test doesn't recurse
 * either.
 */
#include "core/json.h"
#include "test_main.h"

// Lets a Json be stored in a test table column and fetched from it by type.
Q_DECLARE_METATYPE(Json)

class JsonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs the two by name and runs textForm once for each row that textForm_data adds.
    void textForm_data();
    void textForm();
    void tolerantReaders_data();
    void tolerantReaders();
    void deepValueReadsAsTheFallback();
    void deepTreeCopiesWithoutRecursion();
    void deepMapsWithSiblingsParse();
    void repeatedKeyKeepsItsPlaceAndLastValue();
    void dumpWritesAsTheLibraryDoes();
    void copyKeepsEveryMemberInOrder();
    void keyOrderSurvivesParseAndDump();
    void invalidInputParsesToNothing();
};

void JsonTest::textForm_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("integer") << Json(42) << "42";
    QTest::newRow("negative integer") << Json(-7) << "-7";
    // The largest 64-bit unsigned number: passing it through a signed integer or a double would
    // change it.
    QTest::newRow("large unsigned") << Json(18446744073709551615ull) << "18446744073709551615";
    // The decimal keeps a real apart from the integer 7, which would be written "7".
    QTest::newRow("whole real keeps one decimal") << Json(7.0) << "7.0";
    QTest::newRow("real") << Json(7.5) << "7.5";
    QTest::newRow("shortest round trip") << Json(0.1) << "0.1";
    // The sum is not the same double as 0.3, and these are the fewest digits that read back as
    // exactly that sum.
    QTest::newRow("no binary noise") << Json(0.1 + 0.2) << "0.30000000000000004";
    QTest::newRow("big real stays decimal") << Json(1e20) << "100000000000000000000.0";
    QTest::newRow("huge real uses exponent") << Json(1e21) << "1e+21";
    QTest::newRow("true") << Json(true) << "true";
    QTest::newRow("false") << Json(false) << "false";
    QTest::newRow("null") << Json(nullptr) << "null";
    // A text on its own gives its bare characters, with no quotes added and no spaces trimmed.
    // Inside a list, as in the next row, it keeps its quotes.
    QTest::newRow("text unchanged") << Json("  سلام ") << "  سلام ";
    QTest::newRow("list") << Json::parse(R"([1,"a",null])") << R"([1,"a",null])";
    QTest::newRow("map keeps order") << Json::parse(R"({"b":1,"a":2.0})") << R"({"b":1,"a":2.0})";
}

void JsonTest::textForm()
{
    QFETCH(Json, value);
    QFETCH(QString, expected);
    QCOMPARE(jsonText(value), expected);
}

void JsonTest::tolerantReaders_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<qint64>("asInt");
    QTest::addColumn<double>("asDouble");
    // fallbacks are -1 so that a fallback can't pass for a parsed value
    QTest::newRow("integer") << Json(42) << qint64(42) << 42.0;
    QTest::newRow("integer text") << Json("42") << qint64(42) << 42.0;
    QTest::newRow("integer text with spaces and sign") << Json(" +42 ") << qint64(42) << 42.0;
    QTest::newRow("negative text") << Json("-3") << qint64(-3) << -3.0;
    // The integer reader goes by the form, not the size of the fraction: 12.0 and "12.0" both give
    // the fallback, though the double reader takes both.
    QTest::newRow("whole real is no integer") << Json(12.0) << qint64(-1) << 12.0;
    QTest::newRow("whole real text is no integer") << Json("12.0") << qint64(-1) << 12.0;
    QTest::newRow("real text") << Json("7.8") << qint64(-1) << 7.8;
    QTest::newRow("non-numeric text") << Json("abc") << qint64(-1) << -1.0;
    QTest::newRow("empty text") << Json("") << qint64(-1) << -1.0;
    QTest::newRow("null") << Json(nullptr) << qint64(-1) << -1.0;
    // A boolean is not read as 1 or 0.
    QTest::newRow("true") << Json(true) << qint64(-1) << -1.0;
    QTest::newRow("list") << Json::array({1}) << qint64(-1) << -1.0;
    QTest::newRow("map") << Json::object({{"a", 1}}) << qint64(-1) << -1.0;
    // Twenty nines are beyond qint64, whose maximum is about 9.2e18, so the integer reader falls
    // back. The double reader still takes them, and the nearest double is 1e20.
    QTest::newRow("digits overflow") << Json("99999999999999999999") << qint64(-1) << 1e20;
}

void JsonTest::tolerantReaders()
{
    QFETCH(Json, value);
    QFETCH(qint64, asInt);
    QFETCH(double, asDouble);
    QCOMPARE(jsonInt(value, -1), asInt);
    QCOMPARE(jsonDouble(value, -1.0), asDouble);
}

// A hostile answer nests a list as deep as the reader takes; reading a number from it gives the
// fallback without building its text. One level more is refused.
void JsonTest::deepValueReadsAsTheFallback()
{
    // The deepest nesting that jsonParse accepts: 10000 levels pass and 10001 are refused.
    constexpr int kDepth = 10000;
    const auto parsed = jsonParse(QByteArray(kDepth, '[') + '1' + QByteArray(kDepth, ']'));
    QVERIFY(parsed);
    QCOMPARE(jsonInt(*parsed, -1), qint64(-1));
    QCOMPARE(jsonDouble(*parsed, -1.0), -1.0);
    QVERIFY(!jsonParse(QByteArray(kDepth + 1, '[') + '1' + QByteArray(kDepth + 1, ']')));
    // Lists and maps count towards one depth: 5000 lists around 5001 maps make 10001 levels. Each
    // placeholder brace is replaced by the start of a map with one key.
    QVERIFY(!jsonParse(QByteArray(kDepth / 2, '[') + QByteArray(kDepth / 2 + 1, '{').replace("{", R"({"a":)") + '1' +
                       QByteArray(kDepth / 2 + 1, '}') + QByteArray(kDepth / 2, ']')));
}

void JsonTest::deepTreeCopiesWithoutRecursion()
{
    // Built by hand, far deeper than Json's own recursive copy could walk.
    constexpr int kDepth = 200000;
    Json tree = 1;
    // Wraps the tree from the inside out, a map on even passes and a list on odd ones. Moving the
    // tree in at each pass avoids copying what is already built.
    for (int i = 0; i < kDepth; ++i) {
        Json level = i % 2 ? Json::array() : Json::object();
        if (level.is_array())
            level.push_back(std::move(tree));
        else
            level["k"] = std::move(tree);
        tree = std::move(level);
    }
    const Json copy = jsonCopy(tree);
    const Json *inner = &copy;
    int depth = 0;
    // Every level holds exactly one child, so the loop goes straight down and stops at the number
    // 1. A level lost in the copy would show in `depth`.
    while (inner->is_structured() && inner->size() == 1) {
        inner = inner->is_array() ? &inner->front() : &jsonAt(*inner, "k");
        ++depth;
    }
    QCOMPARE(depth, kDepth);
    QCOMPARE(*inner, Json(1));
    // Compared as text, because the library's == would recurse through all the levels.
    QCOMPARE(jsonDumpUtf8(copy), jsonDumpUtf8(tree));
}

void JsonTest::deepMapsWithSiblingsParse()
{
    // Every level's second key grows a map whose first member already holds the rest of the tree.
    constexpr int kDepth = 10000;
    // With two levels the text would be {"k":{"k":1,"z":0},"z":0}: the second keys are written
    // from the innermost map outwards.
    QByteArray text;
    for (int i = 0; i < kDepth; ++i)
        text += R"({"k":)";
    text += '1';
    for (int i = 0; i < kDepth; ++i)
        text += R"(,"z":0})";
    const auto parsed = jsonParse(text);
    QVERIFY(parsed);
    const Json *inner = &*parsed;
    int depth = 0;
    while (inner->is_object()) {
        QCOMPARE(jsonDump(jsonAt(*inner, "z")), QStringLiteral("0"));
        inner = &jsonAt(*inner, "k");
        ++depth;
    }
    QCOMPARE(depth, kDepth);
    QCOMPARE(*inner, Json(1));
    // Written back without recursion too, as a map's text form is (a reader of a text field may get one).
    QCOMPARE(jsonDumpUtf8(*parsed), text.toStdString());
}

void JsonTest::repeatedKeyKeepsItsPlaceAndLastValue()
{
    // The later "a" puts 5 where 1 stood, ahead of "b". The repeated "c" is settled within its own
    // map, so keys of different levels don't mix.
    const auto parsed = jsonParse(QByteArray(R"({"a":1,"b":[2,{"c":3,"c":4}],"a":5})"));
    QVERIFY(parsed);
    QCOMPARE(jsonDump(*parsed), QStringLiteral(R"({"a":5,"b":[2,{"c":4}]})"));
}

void JsonTest::dumpWritesAsTheLibraryDoes()
{
    Json value = Json::parse(R"({"a\"b":[1,-2,3.5,1e300,0.1,true,null,"x\ny\u0001",{},[],{"q":[[{}]]}],"ی":"\t"})");
    // Broken UTF-8 in three forms, in values and in a key: bytes that never occur in it, a
    // two-byte character without its second byte, and a three-byte one cut short. The replace
    // handler writes a replacement character for these where the default one would throw.
    value["bad"] = std::string("\xff\xfeok");
    value[std::string("\xc3")] = Json::array({std::string("\xe2\x82")});
    value["u"] = 18446744073709551615ull;
    QCOMPARE(jsonDumpUtf8(value), value.dump(-1, ' ', false, Json::error_handler_t::replace));
    QCOMPARE(jsonDumpUtf8(Json("plain")), std::string(R"("plain")"));
    QCOMPARE(jsonDumpUtf8(Json::array()), std::string("[]"));
}

void JsonTest::copyKeepsEveryMemberInOrder()
{
    const Json source = Json::parse(
        R"({"z":{"b":[1,{"c":null,"a":[[],{}]},"x"],"a":2.5},"e":[],"m":{},"t":true,"u":18446744073709551615})");
    const Json copy = jsonCopy(source);
    QCOMPARE(copy, source);
    QCOMPARE(jsonDump(copy), jsonDump(source));
    // A number and a null have no members to walk and must still come through.
    QCOMPARE(jsonCopy(Json(7)), Json(7));
    QCOMPARE(jsonCopy(Json()), Json());
}

void JsonTest::keyOrderSurvivesParseAndDump()
{
    // Sorting by key would put "a" before "z" in the inner map, and 4.0 must not shrink to 4.
    const QByteArray text = R"({"season 10":{"z":1,"a":2},"season 2":[3,4.0],"x":"ی"})";
    const auto parsed = jsonParse(text);
    QVERIFY(parsed);
    QCOMPARE(jsonDump(*parsed), QString::fromUtf8(text));
    QCOMPARE(jsonAt(*parsed, "x"), Json("ی"));
    // A missing key and a value that is no map both answer null, so a caller can look up a key
    // without checking the value's type first.
    QVERIFY(jsonAt(*parsed, "missing").is_null());
    QVERIFY(jsonAt(Json::array(), "x").is_null());
}

void JsonTest::invalidInputParsesToNothing()
{
    QVERIFY(!jsonParse(QByteArray("{")));
    QVERIFY(!jsonParse(QByteArray("")));
    // Parsing refuses invalid UTF-8, whereas dumping replaces it.
    QVERIFY(!jsonParse(QByteArray("\"\xff\"")));
    QVERIFY(jsonParse(QByteArray(" [] ")));
}

APP_TEST_MAIN(JsonTest)
#include "tst_json.moc"
