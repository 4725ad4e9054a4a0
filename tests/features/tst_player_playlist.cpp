/*
 * Drives the playlist helpers with small JSON records and compares what they return as short
 * strings. Each `_data` slot fills a table, and the slot of the same name runs once per row. For
 * quality choices and episode steps, `source()` turns a row's post type, records and current file
 * into a `PlayerSource`, and `ids()` or `id()` flattens the answer to file ids. The rows share no
 * state, so their order does not matter.
 */
#include "features/playback/player_playlist_p.h"
#include "test_main.h"

// Table columns travel through QVariant, so `Json` must be a metatype before `addColumn<Json>` and
// `QFETCH` can carry it.
Q_DECLARE_METATYPE(Json)

namespace {

// One file record of a title: season and episode may be null (left out).
Json file(qint64 id, Json season, Json episode, const char *quality, const char *type = "SoftSub", const char *codec = "")
{
    Json record{{"id", id}, {"quality", quality}, {"file_type", type}};
    // A null leaves the key out, so the record looks like one that came without a season, not like
    // one holding an explicit null.
    if (!season.is_null())
        record["season"] = season;
    if (!episode.is_null())
        record["episode"] = episode;
    if (*codec)
        record["codec"] = codec;
    return record;
}

// Keeps the order of the records, which lets the tie-break rows list a worse candidate first.
QList<PlayerPlaylistItem> items(const Json &files)
{
    QList<PlayerPlaylistItem> list;
    for (const Json &record : files)
        list.append(PlayerPlaylistItem(Resource::fromJson(record), QStringLiteral("https://files.test/%1").arg(jsonText(record["id"]))));
    return list;
}

// `current` is a file id of the playlist, or a record of its own.
PlayerSource source(const QString &postType, const Json &files, const Json &current)
{
    PlayerSource::Fields fields;
    fields.postType = postType;
    fields.playlist = items(files);
    // An object becomes the playing file as it stands, even when it differs from the playlist's
    // record with the same id; anything else is read as an id.
    if (current.is_object()) {
        fields.file = Resource::fromJson(current);
    } else {
        // An id that matches no item, such as 0, leaves `fields.file` empty: that is how a row
        // asks for a source without a file record.
        for (const PlayerPlaylistItem &item : fields.playlist) {
            if (item.fileId() == current.get<qint64>())
                fields.file = item.file();
        }
    }
    fields.fileId = fields.file ? fields.file->id() : 0;
    return PlayerSource(std::move(fields));
}

// Joined in list order, so one comparison checks both the selection and the sorting; an empty list
// gives an empty string.
QString ids(const QList<PlayerPlaylistItem> &list)
{
    QStringList out;
    for (const PlayerPlaylistItem &item : list)
        out << QString::number(item.fileId());
    return out.join(u',');
}

QString id(const std::optional<PlayerPlaylistItem> &item)
{
    return item ? QString::number(item->fileId()) : QStringLiteral("none");
}

// A default-constructed `Json` is null, which `file()` takes as "leave this key out".
const Json kNull;

// Season 1 with episodes 1, 2 and 4, each in 720 and 1080, then season 2 with episodes 1 and 2.
Json series()
{
    // The stepping rows lean on two gaps: season 1 has no episode 3, and season 2 has no 720 file,
    // so a step from 41 (720) into season 2 has to change quality.
    return Json::array({
        file(11, 1, 1, "720"), file(12, 1, 1, "1080"),
        file(21, 1, 2, "720"), file(22, 1, 2, "1080"),
        file(41, 1, 4, "720"), file(42, 1, 4, "1080"),
        file(51, 2, 1, "1080"), file(52, 2, 2, "1080"),
    });
}

} // namespace

class PlayerPlaylistTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void intFromText_data();
    void intFromText();
    void qualityRank_data();
    void qualityRank();
    void episodeKey_data();
    void episodeKey();
    void qualityOptions_data();
    void qualityOptions();
    void nearEpisode_data();
    void nearEpisode();
    void sourcePostId_data();
    void sourcePostId();
};

void PlayerPlaylistTest::intFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected");   // -1: none
    QTest::newRow("an episode title in Persian digits") << QStringLiteral("قسمت ۱۲") << qint64(12);
    // The first run is "01", read as 1; the 07 behind the E is not looked at.
    QTest::newRow("the first run of digits") << QStringLiteral("S01E07") << qint64(1);
    QTest::newRow("a run mixing Persian and ASCII digits") << QStringLiteral("x۱2۳y45") << qint64(123);
    QTest::newRow("no digit") << QStringLiteral("قسمت آخر") << qint64(-1);
    // This three is a different character from the Persian one, however alike they look.
    QTest::newRow("Arabic-Indic digits are not read") << QStringLiteral("٣") << qint64(-1);
    // Twenty nines exceed the largest qint64, which has 19 digits; the result is none, not a
    // wrapped or clamped number.
    QTest::newRow("a run too long for a number") << QStringLiteral("99999999999999999999") << qint64(-1);
}

void PlayerPlaylistTest::intFromText()
{
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    // The leading `::` is needed because the slot of the same name hides the free function.
    QCOMPARE(::intFromText(text).value_or(-1), expected);
}

void PlayerPlaylistTest::qualityRank_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("rank");
    QTest::addColumn<qint64>("distanceTo1080");
    // The distance of a label without a rank: 2^30, far above the real differences in this table,
    // so such a label loses to a ranked one.
    const qint64 unranked = qint64(1) << 30;
    // The digit 4 alone would rank as 4; the label stands for 2160, which is 2160 - 1080 = 1080
    // away.
    QTest::newRow("4K") << QStringLiteral("4K") << 2160 << qint64(1080);
    QTest::newRow("4K as the file labels give it") << QStringLiteral("۴K") << 2160 << qint64(1080);
    QTest::newRow("2160p") << QStringLiteral("2160p") << 2160 << qint64(1080);
    QTest::newRow("Persian digits") << QStringLiteral("۷۲۰p") << 720 << qint64(360);
    // Arabic-Indic digits do count here, unlike in `intFromText`.
    QTest::newRow("Arabic-Indic digits") << QStringLiteral("٤٨٠p") << 480 << qint64(600);
    QTest::newRow("1440p from its digits") << QStringLiteral("1440p") << 1440 << qint64(360);
    QTest::newRow("a known rank wins over other digits") << QStringLiteral("1080p x265") << 1080 << qint64(0);
    QTest::newRow("360p") << QStringLiteral("360p") << 360 << qint64(720);
    QTest::newRow("no digits") << QStringLiteral("HD") << 0 << unranked;
    QTest::newRow("empty") << QString() << 0 << unranked;
}

void PlayerPlaylistTest::qualityRank()
{
    QFETCH(QString, label);
    QFETCH(int, rank);
    QFETCH(qint64, distanceTo1080);
    QCOMPARE(::qualityRank(label), rank);
    // The distance has no sign: 720 and 1440 are both 360 away from 1080.
    QCOMPARE(qualityDistance(label, 1080), distanceTo1080);
}

void PlayerPlaylistTest::episodeKey_data()
{
    QTest::addColumn<Json>("record");
    QTest::addColumn<qint64>("fallbackSeason");   // -1: none
    QTest::addColumn<QString>("key");             // season:episode
    QTest::newRow("numbers sent as text") << Json{{"season", "2"}, {"episode", "3"}} << qint64(-1) << "2:3";
    // With neither a season of its own nor a fallback, the season is 0 and the key still exists.
    QTest::newRow("episode from the title, season 0") << Json{{"title", "قسمت ۱۲"}} << qint64(-1) << "0:12";
    QTest::newRow("the caller's fallback season") << Json{{"title", "قسمت ۱۲"}} << qint64(3) << "3:12";
    QTest::newRow("a season of its own beats the fallback")
        << Json{{"episode_number", 4}, {"season_number", "فصل ۲"}} << qint64(3) << "2:4";
    QTest::newRow("a blank episode falls through to the title") << Json{{"episode", " "}, {"title", "E5"}} << qint64(-1) << "0:5";
    // Unlike the blank above, "x" counts as a given episode, so the search stops there and the 5
    // in the title is not used.
    QTest::newRow("an episode text without a number gives none") << Json{{"episode", "x"}, {"title", "E5"}} << qint64(-1) << "none";
    QTest::newRow("a season alone gives none") << Json{{"season", 1}} << qint64(-1) << "none";
}

void PlayerPlaylistTest::episodeKey()
{
    QFETCH(Json, record);
    QFETCH(qint64, fallbackSeason);
    QFETCH(QString, key);
    // The table's -1 becomes an empty optional, since a fallback of -1 would otherwise be taken as
    // a season.
    const auto found = seriesEpisodeKey(Resource::fromJson(record),
                                        fallbackSeason < 0 ? std::nullopt : std::optional<qint64>(fallbackSeason));
    QCOMPARE(found ? QStringLiteral("%1:%2").arg(found->season).arg(found->episode) : QStringLiteral("none"), key);
}

void PlayerPlaylistTest::qualityOptions_data()
{
    QTest::addColumn<QString>("postType");
    QTest::addColumn<Json>("files");
    QTest::addColumn<Json>("current");
    QTest::addColumn<QString>("options");
    QTest::newRow("one film file is its one option") << "movie" << Json::array({file(1, kNull, kNull, "720")}) << Json(1) << "1";
    // File 3 drops out as another version, while "softsub" still matches "SoftSub", so case does
    // not count. Ranks 2160, 1080, 720 and 480 give 4,2,1,5.
    QTest::newRow("a film's files of its version, best first")
        << "movie"
        << Json::array({file(1, kNull, kNull, "720"), file(2, kNull, kNull, "1080"), file(3, kNull, kNull, "1080", "Dubbed"),
                        file(4, kNull, kNull, "4K"), file(5, kNull, kNull, "480", "softsub")})
        << Json(1) << "4,2,1,5";
    QTest::newRow("a series file's own season and episode") << "series" << series() << Json(41) << "42,41";
    // File 2 differs in version and file 3 in season, which leaves the current file alone.
    QTest::newRow("another version of the episode is left out")
        << "series" << Json::array({file(1, 1, 3, "720"), file(2, 1, 3, "1080", "Dubbed"), file(3, 2, 3, "1080")})
        << Json(1) << "1";
    // Without a season not even the current file is offered.
    QTest::newRow("a series file without a season has none")
        << "series" << Json::array({file(1, kNull, 3, "720"), file(2, kNull, 3, "1080")}) << Json(1) << "";
    QTest::newRow("without a file record") << "movie" << Json::array({file(1, kNull, kNull, "720")}) << Json(0) << "";
}

void PlayerPlaylistTest::qualityOptions()
{
    QFETCH(QString, postType);
    QFETCH(Json, files);
    QFETCH(Json, current);
    QFETCH(QString, options);
    QCOMPARE(ids(playerQualityOptions(source(postType, files, current))), options);
}

void PlayerPlaylistTest::nearEpisode_data()
{
    QTest::addColumn<QString>("postType");
    QTest::addColumn<Json>("files");
    QTest::addColumn<Json>("current");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("next");
    QTest::newRow("a film has none, whatever its files say") << "movie" << series() << Json(21) << "none" << "none";
    QTest::newRow("one film file") << "movie" << Json::array({file(1, kNull, kNull, "720")}) << Json(1) << "none" << "none";
    QTest::newRow("a missing episode is skipped forwards") << "series" << series() << Json(22) << "12" << "42";
    QTest::newRow("a missing episode is skipped backwards") << "series" << series() << Json(42) << "22" << "51";
    // The step keeps to episode order across the season boundary: 1:4 is followed by 2:1, taken in
    // 1080 because 720 does not exist there.
    QTest::newRow("after the last of season 1 comes the first of season 2") << "series" << series() << Json(41) << "21" << "51";
    QTest::newRow("the first and the last have one side") << "series" << series() << Json(52) << "51" << "none";
    QTest::newRow("the playing quality is kept")
        << "series" << Json::array({file(3, 1, 3, "1080"), file(40, 1, 4, "720"), file(41, 1, 4, "1080")}) << Json(3)
        << "none" << "41";
    // From 480 the 720 file is 240 away and the 1080 file 600, so 40 wins although 41 is listed
    // first.
    QTest::newRow("else the nearest quality")
        << "series" << Json::array({file(3, 1, 3, "480"), file(41, 1, 4, "1080"), file(40, 1, 4, "720")}) << Json(3)
        << "none" << "40";
    // All candidates are 1080: the version rules out 5, then the codec rules out 6.
    QTest::newRow("then the version and the codec")
        << "series"
        << Json::array({file(1, 1, 1, "1080", "SoftSub", "x265"), file(5, 1, 2, "1080", "Dubbed", "x265"),
                        file(6, 1, 2, "1080", "SoftSub", "x264"), file(7, 1, 2, "1080", "SoftSub", "x265")})
        << Json(1) << "none" << "7";
    // Files 8 and 9 tie at 1080 and the lower id decides, although 9 is listed first; 5 loses on
    // quality.
    QTest::newRow("without a label of its own the highest quality, then the lower id")
        << "series"
        << Json::array({Json{{"id", 1}, {"season", 1}, {"episode", 1}, {"file_type", "SoftSub"}}, file(9, 1, 2, "1080"),
                        file(5, 1, 2, "720"), file(8, 1, 2, "1080")})
        << Json(1) << "none" << "8";
    QTest::newRow("without seasons the episodes still step")
        << "series" << Json::array({file(1, kNull, 1, "720"), file(2, kNull, 2, "720"), file(3, kNull, 3, "720")})
        << Json(2) << "1" << "3";
    // File 3 borrows season 2 from the playing file and so sorts as 2:3, right after 2:2.
    QTest::newRow("a file without a season takes the current one's")
        << "series" << Json::array({file(1, 2, 1, "720"), file(2, 2, 2, "720"), file(3, kNull, 3, "720")}) << Json(2)
        << "1" << "3";
    // The current record has no season or episode, so its place, 1:2, comes from the playlist item
    // with id 2.
    QTest::newRow("a current record without numbers is found by its id")
        << "series" << Json::array({file(1, 1, 1, "720"), file(2, 1, 2, "720"), file(3, 1, 3, "720")})
        << Json{{"id", 2}, {"quality", "720"}} << "1" << "3";
    QTest::newRow("episode numbers in titles")
        << "series"
        << Json::array({Json{{"id", 1}, {"season", 1}, {"title", "قسمت ۱۱"}}, Json{{"id", 2}, {"season", 1}, {"title", "قسمت ۱۲"}}})
        << Json(1) << "none" << "2";
}

void PlayerPlaylistTest::nearEpisode()
{
    QFETCH(QString, postType);
    QFETCH(Json, files);
    QFETCH(Json, current);
    QFETCH(QString, previous);
    QFETCH(QString, next);
    const PlayerSource playing = source(postType, files, current);
    QCOMPARE(id(playerNearEpisode(playing, -1)), previous);
    QCOMPARE(id(playerNearEpisode(playing, 1)), next);
    // A step of 0 leads nowhere, for films too. `file()` is dereferenced here, so every row of
    // this table must name a current file that exists.
    QCOMPARE(id(adjacentSeriesEpisode(*playing.file(), playing.playlist(), 0)), QStringLiteral("none"));
}

void PlayerPlaylistTest::sourcePostId_data()
{
    QTest::addColumn<qint64>("postId");
    QTest::addColumn<Json>("record");   // null: no file record
    QTest::addColumn<qint64>("expected");
    QTest::newRow("the source's own id") << qint64(7) << Json{{"post_id", 12}} << qint64(7);
    QTest::newRow("no file record") << qint64(0) << Json() << qint64(0);
    QTest::newRow("post_id as text") << qint64(0) << Json{{"post_id", "12"}} << qint64(12);
    QTest::newRow("a real is rounded") << qint64(0) << Json{{"post_id", 12.6}} << qint64(13);
    QTest::newRow("resource_id after an unreadable post_id") << qint64(0) << Json{{"post_id", "x"}, {"resource_id", 5}} << qint64(5);
    // A `post_id` of 0 is no id, so the search goes on to the nested object, whose id may be text.
    QTest::newRow("the post object's id") << qint64(0) << Json{{"post_id", 0}, {"post", {{"id", "9"}}}} << qint64(9);
    // The text under "post" is skipped, -3 is refused as an id, and the media object's 4 is the
    // first usable one.
    QTest::newRow("a member that is no object is passed over")
        << qint64(0) << Json{{"post", "9"}, {"resource", {{"id", -3}}}, {"media", {{"id", 4}}}} << qint64(4);
    QTest::newRow("a truth value is no id") << qint64(0) << Json{{"post_id", true}} << qint64(0);
}

void PlayerPlaylistTest::sourcePostId()
{
    QFETCH(qint64, postId);
    QFETCH(Json, record);
    QFETCH(qint64, expected);
    PlayerSource::Fields fields;
    fields.postId = postId;
    // A null record leaves the file unset, which is different from a file parsed out of an empty
    // record.
    if (!record.is_null())
        fields.file = Resource::fromJson(record);
    QCOMPARE(playerSourcePostId(PlayerSource(std::move(fields))), expected);
}

APP_TEST_MAIN(PlayerPlaylistTest)
#include "tst_player_playlist.moc"
