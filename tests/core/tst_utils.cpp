/*
 * Checks how Latin digits become Persian ones in texts, JSON values and numbers, and which message
 * is shown for the answer to a successful request. A JSON value takes its text form first and then
 * has its digits swapped, so signs, points and brackets stay as they are. The table tests get
 * their rows from the _data function of the same name.
 */
#include "core/utils.h"
#include "test_main.h"

Q_DECLARE_METATYPE(Json)

class UtilsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void faDigitsOfText_data();
    void faDigitsOfText();
    void faDigitsOfValues_data();
    void faDigitsOfValues();
    void faDigitsOfIntegers();
    void successMessage_data();
    void successMessage();
};

void UtilsTest::faDigitsOfText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all ten digits") << "0123456789" << "۰۱۲۳۴۵۶۷۸۹";
    QTest::newRow("version text") << "version 1.2" << "version ۱.۲";
    QTest::newRow("persian digits pass") << "۱۴۰۵" << "۱۴۰۵";
    // An Arabic-Indic three is a different character from the Persian ۳ and is left as it is: the
    // conversion is for 0 to 9.
    QTest::newRow("arabic-indic digits pass") << "٣" << "٣";
    QTest::newRow("mixed text keeps order") << "فصل 2 • 1080p" << "فصل ۲ • ۱۰۸۰p";
    QTest::newRow("empty") << "" << "";
}

void UtilsTest::faDigitsOfText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(faDigits(text), expected);
}

void UtilsTest::faDigitsOfValues_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("integer") << Json(1405) << "۱۴۰۵";
    QTest::newRow("negative") << Json(-3) << "-۳";
    QTest::newRow("real") << Json(7.5) << "۷.۵";
    // The decimal of a whole real survives, as in the JSON text form "12.0".
    QTest::newRow("whole real") << Json(12.0) << "۱۲.۰";
    QTest::newRow("null") << Json() << "null";
    QTest::newRow("text") << Json("S01E02") << "S۰۱E۰۲";
    QTest::newRow("list") << Json::parse("[1,2]") << "[۱,۲]";
}

void UtilsTest::faDigitsOfValues()
{
    QFETCH(Json, value);
    QFETCH(QString, expected);
    QCOMPARE(faDigits(value), expected);
}

void UtilsTest::faDigitsOfIntegers()
{
    QCOMPARE(faDigits(1405), QStringLiteral("۱۴۰۵"));
    QCOMPARE(faDigits(qint64(-20)), QStringLiteral("-۲۰"));
    // quint8 is a character type in C++, so it must be taken as the number 7 and not as a
    // character code.
    QCOMPARE(faDigits(quint8(7)), QStringLiteral("۷"));
    QCOMPARE(faDigits("v 10"), QStringLiteral("v ۱۰"));
    QCOMPARE(faDigits(2.5), QStringLiteral("۲.۵"));  // a real goes through its JSON text form, never truncated
}

void UtilsTest::successMessage_data()
{
    QTest::addColumn<Json>("answer");
    QTest::addColumn<QString>("expected");
    const QString fixed = QStringLiteral("درخواست انجام شد");
    QTest::newRow("text message") << Json::parse(R"({"message":"ok"})") << "ok";
    QTest::newRow("number message") << Json::parse(R"({"message":5})") << "5";
    // An empty text is still a text and is kept, while a null or missing message gives way to the
    // fixed one.
    QTest::newRow("empty message is shown as sent") << Json::parse(R"({"message":""})") << "";
    QTest::newRow("null message") << Json::parse(R"({"message":null})") << fixed;
    QTest::newRow("no message") << Json::parse(R"({"status":"ok"})") << fixed;
    // The message is looked for in a map at the top, not in one inside a list.
    QTest::newRow("list") << Json::parse(R"([{"message":"ok"}])") << fixed;
    QTest::newRow("null") << Json() << fixed;
    QTest::newRow("plain text") << Json("ok") << fixed;
}

void UtilsTest::successMessage()
{
    QFETCH(Json, answer);
    QFETCH(QString, expected);
    // The leading :: reaches the free function, since inside the class the plain name means this
    // test slot.
    QCOMPARE(::successMessage(answer), expected);
}

APP_TEST_MAIN(UtilsTest)
#include "tst_utils.moc"
