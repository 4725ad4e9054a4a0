// The profile pages' readers: loosely typed members, the date-time texts, the remaining-days label,
// the Telegram link of a token answer and the avatar ids and pictures.
#include "core/json.h"
#include "features/account/account_link_panels.h"
#include "features/account/profile_edit_pages.h"
#include "features/account/profile_values.h"
#include "shared/top_bar.h"

#include "test_main.h"

#include <QTest>

#include <ctime>

namespace {

// A fixed day handed to the label as today, so the expected day counts do not depend on when the
// tests run.
const QDate kToday(2026, 12, 19);
const QString kBot = QStringLiteral("https://t.me/sample_bot");

Json parsed(const char *text)
{
    return Json::parse(text);
}

} // namespace

// A slot and its _data twin belong together: the twin names the columns and fills the rows, and
// the slot runs once for each row and fetches the columns by the same names. A renamed column has
// to change in both.
class ProfileValuesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void stringAndMap_data();
    void stringAndMap();
    void remainingLabel_data();
    void remainingLabel();
    void dateTimeGrammar_data();
    void dateTimeGrammar();
    void telegramLink_data();
    void telegramLink();
    void avatarIds_data();
    void avatarIds();
    void avatarUrls_data();
    void avatarUrls();
};

// Runs ahead of the data functions as well, so the local instants built in dateTimeGrammar_data
// are already in this zone.
void ProfileValuesTest::initTestCase()
{
    // A zone far from UTC, so a zoned text and a local one fall on different dates.
    qputenv("TZ", "Asia/Tehran");
    // Makes the C library take up the TZ just set; a zone it had read earlier could otherwise stay
    // in use.
    tzset();
}

void ProfileValuesTest::stringAndMap_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text kept untrimmed") << QByteArray(R"({"v":" Sara "})") << " Sara ";
    QTest::newRow("integer") << QByteArray(R"({"v":12})") << "12";
    // A text of spaces alone counts as absent, although a text with content keeps its spaces.
    QTest::newRow("blank falls back") << QByteArray(R"({"v":"   "})") << "fallback";
    QTest::newRow("null falls back") << QByteArray(R"({"v":null})") << "fallback";
    QTest::newRow("missing falls back") << QByteArray(R"({})") << "fallback";
    // An array turns into an empty map, so the lookup of "v" finds nothing and gives the fallback.
    QTest::newRow("not a map") << QByteArray(R"([1,2])") << "fallback";
}

void ProfileValuesTest::stringAndMap()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    const Json value = Json::parse(json.toStdString());
    QCOMPARE(ProfileValues::string(ProfileValues::map(value), "v", QStringLiteral("fallback")), expected);
    // These two checks do not depend on the row: a value that is no object still yields an object,
    // and null yields an empty one.
    QVERIFY(ProfileValues::map(Json("text")).is_object());
    QVERIFY(ProfileValues::map(Json()).empty());
}

void ProfileValuesTest::remainingLabel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString left = QStringLiteral(" روز باقی‌مانده");
    const QString expired = QStringLiteral("اشتراک منقضی شده");
    const QString today = QStringLiteral("امروز تمام می‌شود");
    // 13 days to 2027-01-01, then 365 + 366 + 365 for 2027 to 2029, makes 1109.
    QTest::newRow("far date") << "2030-01-01" << QStringLiteral("۱۱۰۹") + left;
    QTest::newRow("tomorrow") << "2026-12-20" << QStringLiteral("۱") + left;
    QTest::newRow("yesterday") << "2026-12-18" << expired;
    QTest::newRow("today") << "2026-12-19" << today;
    // Dates are compared, not moments: a time late in the day still ends today.
    QTest::newRow("today with a time") << "2026-12-19 23:59:59" << today;
    QTest::newRow("word unchanged") << " soon " << "soon";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blank") << "   " << "";
    // 1797854400 seconds is 2026-12-21 12:00 UTC, two days after kToday. The next row is the same
    // moment in milliseconds.
    QTest::newRow("ten digits are seconds") << "1797854400" << QStringLiteral("۲") + left;
    QTest::newRow("thirteen digits are milliseconds") << "1797854400000" << QStringLiteral("۲") + left;
    // Taken as seconds this falls in August 1970, hence expired; read as a compact date it would
    // be tomorrow.
    QTest::newRow("digits only never read as a date") << "20261220" << expired;
    // 01:00 at +03:30 is 21:30 UTC on the 19th, so the date used is the 19th.
    QTest::newRow("zone gives the UTC date") << "2026-12-20T01:00:00+03:30" << today;
    QTest::newRow("no zone gives the local date") << "2026-12-20T01:00:00" << QStringLiteral("۱") + left;
    // In Tehran this is already 01:30 on the 20th, yet the UTC date counts because the text names
    // a zone.
    QTest::newRow("Z gives the UTC date") << "2026-12-19T22:00:00Z" << today;
    QTest::newRow("lower-case z") << "2026-12-20t" << "2026-12-20t";
    // Month 13 of 2026 is January 2027, and day 32 of December is the same 1 January: 13 days
    // either way.
    QTest::newRow("month 13 rolls over") << "2026-13-01" << QStringLiteral("۱۳") + left;
    QTest::newRow("day 32 rolls over") << "2026-12-32" << QStringLiteral("۱۳") + left;
    // A number too large to be a moment comes back unchanged, as a word does.
    QTest::newRow("out of range integer") << "99999999999999999" << "99999999999999999";
}

void ProfileValuesTest::remainingLabel()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ProfileValues::subscriptionRemainingLabel(text, kToday), expected);
}

void ProfileValuesTest::dateTimeGrammar_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("zoned");
    QTest::addColumn<QDateTime>("instant");
    // States UTC outright, while `local` below leaves the spec out and so gets the system zone set
    // in initTestCase.
    const auto utc = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
    };
    const auto local = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
    };
    QTest::newRow("date") << "2026-12-20" << true << false << local(2026, 12, 20);
    QTest::newRow("compact") << "20261220T0130" << true << false << local(2026, 12, 20, 1, 30);
    QTest::newRow("six-digit year") << "+020261-01-02" << true << false << local(20261, 1, 2);
    // The comma serves as the decimal sign: ,5 is half a second, 500 ms.
    QTest::newRow("fraction with comma") << "2026-12-20T10:11:12,5Z" << true << true << utc(2026, 12, 20, 10, 11, 12, 500);
    QTest::newRow("lower z") << "2026-12-20 10:00z" << true << true << utc(2026, 12, 20, 10);
    // An offset of -01:30 lies behind UTC, so 10:00 becomes 11:30 UTC.
    QTest::newRow("spaced offset without colon") << "2026-12-20 10:00 -0130" << true << true << utc(2026, 12, 20, 11, 30);
    QTest::newRow("hours-only offset") << "2026-12-20T10+02" << true << true << utc(2026, 12, 20, 8);
    QTest::newRow("month rolls into next year") << "2026-13-01" << true << false << local(2027, 1, 1);
    // Digit counts are strict even though values may roll over: month 13 is accepted, month 1
    // written with one digit is not.
    QTest::newRow("one-digit month") << "2026-1-01" << false << false << QDateTime();
    QTest::newRow("three-digit year") << "202-01-01" << false << false << QDateTime();
    QTest::newRow("trailing text") << "2026-12-20 tomorrow" << false << false << QDateTime();
    QTest::newRow("seconds without minutes") << "2026-12-20T10::12" << false << false << QDateTime();
}

void ProfileValuesTest::dateTimeGrammar()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(bool, zoned);
    QFETCH(QDateTime, instant);
    const auto parsed = ProfileValues::parseDateTime(text);
    QCOMPARE(parsed.has_value(), valid);
    // An invalid row has no instant to compare, and reading through the empty optional would be
    // undefined.
    if (!valid)
        return;
    QCOMPARE(parsed->hasZone, zoned);
    // Milliseconds since the epoch compare the moment itself, whatever zone either QDateTime is
    // expressed in.
    QCOMPARE(parsed->instant.toMSecsSinceEpoch(), instant.toMSecsSinceEpoch());
}

void ProfileValuesTest::telegramLink_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("link");
    QTest::newRow("root link over a non-http data url")
        << QByteArray(R"({"data":{"url":"tg://resolve"},"link":"https://t.me/a"})") << "https://t.me/a";
    QTest::newRow("data wins over root")
        << QByteArray(R"({"sync_url":"https://root","data":{"link":"https://data"}})") << "https://data";
    QTest::newRow("key order within a map")
        << QByteArray(R"({"data":{"url":"https://url","sync_url":"https://sync"}})") << "https://sync";
    // The text is not trimmed before its start is checked, so the space disqualifies it and the
    // next key is used.
    QTest::newRow("leading space passed over")
        << QByteArray(R"({"data":{"sync_url":" https://spaced","link":"https://plain"}})") << "https://plain";
    QTest::newRow("sync token alone") << QByteArray(R"({"data":{"sync_token":"ab-C_9"}})")
                                      << kBot + "?start=sync_ab-C_9";
    QTest::newRow("data token before root token") << QByteArray(R"({"token":"root","data":{"token":"inner"}})")
                                                  << kBot + "?start=sync_inner";
    // Unencoded, the & would end the start parameter and begin another one.
    QTest::newRow("token percent-encoded") << QByteArray(R"({"token":"a&b=c d"})")
                                           << kBot + "?start=sync_a%26b%3Dc%20d";
    QTest::newRow("number token") << QByteArray(R"({"data":{"token":42}})") << kBot + "?start=sync_42";
    // Neither an ftp address nor a blank token counts, which leaves an empty link.
    QTest::newRow("nothing usable") << QByteArray(R"({"data":{"url":"ftp://x","token":"  "}})") << "";
    QTest::newRow("not an object") << QByteArray(R"("https://t.me/x")") << "";
}

void ProfileValuesTest::telegramLink()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, link);
    QCOMPARE(telegramSyncLinkFromResult(Json::parse(answer.toStdString()), kBot), link);
}

void ProfileValuesTest::avatarIds_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<qint64>("id");   // -1: none
    QTest::newRow("integer") << QByteArray(R"({"avatar_id":7})") << qint64(7);
    QTest::newRow("integer text") << QByteArray(R"({"avatar_id":"12"})") << qint64(12);
    QTest::newRow("avatar object") << QByteArray(R"({"avatar":{"id":"5"}})") << qint64(5);
    QTest::newRow("id before object") << QByteArray(R"({"avatar_id":3,"avatar":{"id":5}})") << qint64(3);
    // An avatar_id that is no integer does not end the search; the id inside the avatar object is
    // used.
    QTest::newRow("word falls to object") << QByteArray(R"({"avatar_id":"x","avatar":{"id":5}})") << qint64(5);
    QTest::newRow("none") << QByteArray(R"({"avatar":"face.png"})") << qint64(-1);
}

void ProfileValuesTest::avatarIds()
{
    QFETCH(QByteArray, user);
    QFETCH(qint64, id);
    // -1 stands for an empty optional here, so a row can expect no id without a second column.
    const std::optional<qint64> found = currentAvatarId(Json::parse(user.toStdString()));
    QCOMPARE(found.value_or(-1), id);
}

void ProfileValuesTest::avatarUrls_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QString>("url");
    QTest::newRow("text avatar gives none") << QByteArray(R"({"avatar":"https://x/a.png"})") << "";
    // An empty url that is present ends the search, whereas the null in the next row lets it go on
    // to image.
    QTest::newRow("empty url stays empty") << QByteArray(R"({"avatar":{"url":"","image":"https://x/i.png"}})") << "";
    QTest::newRow("null url passed over") << QByteArray(R"({"avatar":{"url":null,"image":"https://x/i.png"}})")
                                          << "https://x/i.png";
}

void ProfileValuesTest::avatarUrls()
{
    QFETCH(QByteArray, user);
    QFETCH(QString, url);
    QCOMPARE(avatarUrl(Json::parse(user.toStdString())), url);
    // The same on each row: a resource that carries nothing but a path gives that path as its
    // avatar.
    const Resource pathOnly = Resource::fromJson(parsed(R"({"path":"https://x/p.png"})"));
    QCOMPARE(resourceAvatarUrl(pathOnly), QStringLiteral("https://x/p.png"));
}

// The .moc include that follows is needed because the Q_OBJECT class is declared in this source
// file and not in a header.
APP_TEST_MAIN(ProfileValuesTest)
#include "tst_profile_values.moc"
