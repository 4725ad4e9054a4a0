// The stand-in's search by cast: each person a sample title's page lists finds that title.
#include "../../tools/dev-service/browse.h"
#include "../../tools/dev-service/catalogue.h"
#include "../../tools/dev-service/detail.h"
#include "test_main.h"

#include <QTest>

namespace {

// No server is started: the tests call the sample functions in-process and pass this address along
// as the media base.
const QUrl kMedia(QStringLiteral("http://127.0.0.1:1/media"));

TestRequest searchFor(const QString &cast)
{
    TestRequest request;
    request.method = "GET";
    request.path = QStringLiteral("/api/posts");
    // Only the first page of the answer is read, so a large page size keeps a match from sitting
    // on a later page that nobody asks for.
    request.query = {{QStringLiteral("casts"), cast}, {QStringLiteral("per_page"), QStringLiteral("100")}};
    return request;
}

QList<int> foundIds(const QString &cast)
{
    QList<int> ids;
    const SampleJson answer = samplebrowse::searchPosts(searchFor(cast), kMedia);
    // Falls back to 0 for a record without an id, so such a record shows up as a wrong id and is
    // not skipped.
    for (const SampleJson &post : answer["data"])
        ids << post.value("id", 0);
    return ids;
}

} // namespace

class DevServiceSearchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void castOfASampleTitleFindsIt_data()
    {
        QTest::addColumn<QString>("slug");
        QTest::newRow("the film") << QStringLiteral("silent-harbor");
        QTest::newRow("the series") << QStringLiteral("north-station");
    }

    void castOfASampleTitleFindsIt()
    {
        QFETCH(QString, slug);
        const SampleJson record = sampleFullRecord(slug, kMedia);
        QVERIFY(record.is_object());
        const int id = record.value("id", 0);
        const SampleJson &cast = record["cast"];
        // An empty cast would let the loop below pass without a single search; this stops the test
        // first.
        QVERIFY(cast.size() > 4);
        for (const SampleJson &person : cast) {
            const QString key = QString::fromStdString(person.value("slug", ""));
            QVERIFY(!key.isEmpty());
            QVERIFY2(foundIds(key).contains(id), qPrintable(key));
        }
    }

    void castFindsOnlyTheTitlesThatListThem()
    {
        // A person of one sample title's page is not in the other's.
        const SampleJson film = sampleFullRecord(QStringLiteral("silent-harbor"), kMedia);
        const SampleJson series = sampleFullRecord(QStringLiteral("north-station"), kMedia);
        const QString person = QString::fromStdString(film["cast"][2].value("slug", ""));
        const QList<int> ids = foundIds(person);
        // An empty answer would pass here too, but castOfASampleTitleFindsIt searches for this
        // same person and requires the film among the results.
        QVERIFY(!ids.contains(series.value("id", 0)));
        // The generated actors still find the titles they are listed in.
        for (int found : foundIds(QStringLiteral("actor-7")))
            QCOMPARE(found % 40, 7);
        // The loop above also passes when nothing is found, so the answer must be shown to hold
        // titles. The ids it accepts leave 7 when divided by 40, such as 47 or 87.
        QVERIFY(!foundIds(QStringLiteral("actor-7")).isEmpty());
        QVERIFY(foundIds(QStringLiteral("nobody-at-all")).isEmpty());
    }
};

APP_TEST_MAIN(DevServiceSearchTest)
#include "tst_dev_service_search.moc"
