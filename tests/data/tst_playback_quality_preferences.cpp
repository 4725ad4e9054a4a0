/*
 * Checks how a remembered video quality picks one file out of a list. The preference is a JSON
 * object stored as text under one key, with a quality for "movie" and one for "series", written in
 * lower case with Persian digits. The tests put raw text there, let preferredFile() or remember()
 * work on it and compare the result. init() resets the store and deletes its file, so no row sees
 * what another one saved.
 */
#include "data/playback_quality_preferences.h"
#include "platform/preference_store.h"
#include "test_main.h"
#include "wait.h"

#include <QFile>

Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(std::optional<QString>)

using testsupport::waitTask;

namespace {

PreferenceStore *store()
{
    return waitTask(PreferenceStore::open());
}

void setStored(const std::optional<QString> &text)
{
    if (text)
        store()->setString(PlaybackQualityPreferences::preferenceKey(), *text);
    else
        store()->remove(PlaybackQualityPreferences::preferenceKey());
    QVERIFY(waitTask(store()->flush()));
}

QList<Resource> files(const QStringList &qualities)
{
    // Ids are one-based places in the list, as size() is read before the append: an expected id of
    // 2 means the second file.
    QList<Resource> result;
    for (const QString &quality : qualities)
        result << Resource::fromJson(Json{{"id", result.size() + 1}, {"quality", toStd(quality)}});
    return result;
}

} // namespace

class PlaybackQualityPreferencesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // The open store is dropped before its file is deleted, so the next open() starts with
        // nothing stored.
        PreferenceStore::resetForTests();
        QFile::remove(PreferenceStore::filePath());
    }

    void cleanupTestCase() { PreferenceStore::resetForTests(); }

    void preferredFile_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("postType");
        QTest::addColumn<QStringList>("qualities");
        QTest::addColumn<int>("expectedId");
        // Both "720P" and " 720p " match ۷۲۰p, so an expected 2 also shows that the earlier of two
        // matches wins. An expected 1 is the fallback to the first file.
        const QStringList list{"1080p", "720P", " 720p "};
        QTest::newRow("any type but movie is a series, and the match need not come first")
            << std::optional<QString>(R"({"movie":"۱۰۸۰p","series":"۷۲۰p"})") << "Series " << list << 2;
        // The two qualities are swapped against the row above, so reading the wrong member would
        // give 1.
        QTest::newRow("movie in any case")
            << std::optional<QString>(R"({"movie":"۷۲۰p","series":"۱۰۸۰p"})") << " MOVIE" << list << 2;
        QTest::newRow("nothing stored") << std::optional<QString>() << "movie" << list << 1;
        QTest::newRow("nothing for this kind") << std::optional<QString>(R"({"movie":"۷۲۰p"})") << "series" << list << 1;
        QTest::newRow("no file of that quality") << std::optional<QString>(R"({"series":"۴k"})") << "series" << list << 1;
        QTest::newRow("not JSON") << std::optional<QString>("{\"series\":") << "series" << list << 1;
        QTest::newRow("not an object") << std::optional<QString>(R"(["۷۲۰p"])") << "series" << list << 1;
    }

    void preferredFile()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, postType);
        QFETCH(QStringList, qualities);
        QFETCH(int, expectedId);
        setStored(stored);
        const auto chosen = waitTask(PlaybackQualityPreferences::preferredFile(postType, files(qualities)));
        QVERIFY(chosen.has_value());
        QCOMPARE(chosen->id(), expectedId);
    }

    void anEmptyListGivesNone()
    {
        // A matching preference is stored, so the empty list is the one reason for getting no
        // file.
        setStored(R"({"series":"۷۲۰p"})");
        QVERIFY(!waitTask(PlaybackQualityPreferences::preferredFile("series", {})).has_value());
    }

    void remember_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("postType");
        QTest::addColumn<QString>("quality");
        QTest::addColumn<Json>("expected");
        QTest::newRow("a film's quality, in lower case")
            << std::optional<QString>() << "movie" << "720P" << Json{{"movie", "۷۲۰p"}};
        QTest::newRow("any other type under series")
            << std::optional<QString>(R"({"movie":"۱۰۸۰p"})") << "anime" << " 480p "
            << Json{{"movie", "۱۰۸۰p"}, {"series", "۴۸۰p"}};
        // The number 5 comes back as the text "5", and a quality given without its "p" gains one.
        QTest::newRow("other members kept as text")
            << std::optional<QString>(R"({"n":5,"series":"old"})") << "Series" << "1080"
            << Json{{"n", "5"}, {"series", "۱۰۸۰p"}};
        QTest::newRow("an undecodable value is replaced")
            << std::optional<QString>("{oops") << "movie" << "4K" << Json{{"movie", "۴k"}};
        QTest::newRow("a file without a quality changes nothing")
            << std::optional<QString>(R"({"movie":"۷۲۰p"})") << "movie" << "" << Json{{"movie", "۷۲۰p"}};
    }

    void remember()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, postType);
        QFETCH(QString, quality);
        QFETCH(Json, expected);
        setStored(stored);
        waitTask(PlaybackQualityPreferences::remember(postType, files({quality}).first()));
        const auto text = store()->getString(PlaybackQualityPreferences::preferenceKey());
        QVERIFY(text.has_value());
        QCOMPARE(jsonParse(*text), std::optional<Json>(expected));

        // What was remembered is what the next choice picks.
        PreferenceStore::resetForTests();
        // "2160p" stands first, so id 2 must come from the remembered quality and not from the
        // fallback. In the row without a quality the stored ۷۲۰p matches neither file, which gives
        // 1.
        const auto chosen = waitTask(PlaybackQualityPreferences::preferredFile(postType, files({"2160p", quality})));
        QCOMPARE(chosen->id(), quality.isEmpty() ? 1 : 2);
    }
};

APP_TEST_MAIN(PlaybackQualityPreferencesTest)
#include "tst_playback_quality_preferences.moc"
