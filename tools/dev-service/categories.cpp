/*
 * Answers the genre list, the streaming feed and the post search of the test server with JSON
 * built afresh for each request. No mutable state is kept here: ids, pictures, ratings and
 * weekdays follow from a position in the sample tables, so the same request gives the same records
 * while those tables stay the same. For a post search the request is first matched against the
 * curated films, and the matches go with the request to the catalogue search. The handlers hold
 * their own copies of the media base and of the callable that wraps JSON into a response.
 */
#include "categories.h"

#include "browse.h"
#include "catalogue.h"

#include <QStringList>

namespace samplecategories {
namespace {

std::string s(const QString &text)
{
    return text.toStdString();
}

// The well-known film of each of the service's genres (sampleGenres); none: only the batch search
// can serve the genre.
const char *filmOf(std::string_view slug)
{
    // A null film means the same to the caller as a slug with no row, so a genre added to
    // sampleGenres() without a row here still gets a film, titled "Plain " and its slug.
    static const std::pair<std::string_view, const char *> films[] = {
        {"action", "Mad Max: Fury Road"},
        {"adventure", "Raiders of the Lost Ark"},
        {"animation", "Spider-Man: Into the Spider-Verse"},
        {"biography", "Oppenheimer"},
        {"comedy", "The Hangover"},
        {"crime", "Scarface"},
        {"documentary", "Free Solo"},
        {"drama", "The Shawshank Redemption"},
        {"family", "Paddington 2"},
        {"fantasy", "The Lord of the Rings: The Fellowship of the Ring"},
        {"film-noir", "Double Indemnity"},
        {"game-show", "Quiz Show"},
        {"history", "Gladiator"},
        {"horror", "The Exorcist"},
        {"music", "Whiplash"},
        {"musical", "La La Land"},
        {"mystery", "Knives Out"},
        {"reality-tv", "The Truman Show"},
        {"romance", "Titanic"},
        {"sci-fi", "Interstellar"},
        {"short", nullptr},
        {"sport", "Rocky"},
        {"talk-show", "Late Night"},
        {"thriller", "Se7en"},
        {"war", "Saving Private Ryan"},
        {"western", "The Good, the Bad and the Ugly"},
        {"anime", nullptr},
        {"kids", nullptr},
    };
    for (const auto &[genre, film] : films) {
        // Both sides are string views, so this compares characters and not pointers.
        if (genre == slug)
            return film;
    }
    return nullptr;
}

// Ids count up from here in the order of sampleGenres(): the first genre gets 7001, the sixth
// 7006. Reordering the genres therefore moves the ids.
constexpr int kFirstCuratedId = 7001;

// The curated films, with Persian titles and their English ones as "title_original"; the genres
// without one get a plain film that only the batch search finds.
std::vector<SampleJson> curatedFilms(const QUrl &mediaBase)
{
    // Must not be empty, since its size is the divisor when a picture is chosen. With ten titles,
    // index 2 gives 17 % 10 and takes the picture of entry 7.
    const std::vector<SampleTitle> &catalogue = catalogueTitles();
    std::vector<SampleJson> films;
    int index = 0;
    for (const SampleGenre &genre : sampleGenres()) {
        const int id = kFirstCuratedId + index;
        const char *known = filmOf(genre.slug);
        // Their pictures are those of catalogue titles, which the artwork route already draws.
        const int pictureOf = catalogue[size_t(index * 7 + 3) % catalogue.size()].id;
        // The paths appended below start with a slash, so a base that ends in one would give a
        // double slash.
        const QString base = mediaBase.toString();
        // The rating cycles through five values while the year keeps climbing: index 7 gets 7.5 +
        // 2 * 0.3 = 8.1 and the year 1997.
        SampleJson film = {
            {"id", id},
            {"slug", "curated-" + std::string(genre.slug)},
            {"title", std::string("فیلم منتخب ") + genre.name},
            {"title_original", known ? known : std::string("Plain ") + genre.slug},
            {"post_type", "movie"},
            {"status", "published"},
            {"imdb_rate", 7.5 + (index % 5) * 0.3},
            {"release_year", 1990 + index},
            {"genres", SampleJson::array({genreRecord(genre.slug)})},
            {"images",
             SampleJson::array({{{"collection", "post_thumbnail"}, {"url", s(base + QStringLiteral("/posters/%1.png").arg(pictureOf))}},
                                {{"collection", "post_cover"}, {"url", s(base + QStringLiteral("/covers/%1.png").arg(pictureOf))}}})},
        };
        films.push_back(std::move(film));
        ++index;
    }
    return films;
}

// Splits a comma-separated query value. An empty value gives an empty list, which curatedMatches()
// takes as "no filter" and not as "match nothing".
QStringList listQuery(const TestRequest &request, const QString &key)
{
    QStringList out;
    for (const QString &value : request.queryValue(key).split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << value.trimmed();
    return out;
}

// The spellings the service uses for each weekday: with a space, a joiner or nothing between words,
// and with a stray line break.
const char *const kDaySpellings[][3] = {
    {"شنبه", "شنبه\n", " شنبه"},
    {"یک شنبه", "یک‌شنبه", "یکشنبه"},
    {"دوشنبه", "دو شنبه", "دو‌شنبه"},
    {"سه شنبه", "سه‌شنبه", "سهشنبه"},
    {"چهارشنبه", "چهار شنبه", "چهار‌شنبه"},
    {"پنج شنبه", "پنج‌شنبه", "پنجشنبه\n"},
};

} // namespace

// A film has to pass each filter that is present, while the values inside one filter are
// alternatives. For example "genres=sport,war" keeps two films, and adding "q=rocky" leaves only
// the one for sport.
SampleJson curatedMatches(const TestRequest &request, const QUrl &mediaBase)
{
    const QString q = request.queryValue(QStringLiteral("q")).trimmed();
    const QStringList types = listQuery(request, QStringLiteral("post_types"));
    const QStringList statuses = listQuery(request, QStringLiteral("statuses"));
    const QStringList genres = listQuery(request, QStringLiteral("genres"));
    SampleJson out = SampleJson::array();
    // The films are a fresh temporary that lives as long as the loop, so a match can be moved out
    // of it at the end.
    for (SampleJson &film : curatedFilms(mediaBase)) {
        // Only the English title is searched; the Persian "title" plays no part in the match.
        const QString original = QString::fromStdString(film["title_original"].get<std::string>());
        if (!q.isEmpty() && !original.contains(q, Qt::CaseInsensitive))
            continue;
        if (q.isEmpty() && genres.isEmpty())
            continue;   // plain listings stay the catalogue's own
        // "movie" here and "published" below repeat what curatedFilms() writes into each record,
        // so a change there has to be made here too.
        if (!types.isEmpty() && !types.contains(QStringLiteral("movie")))
            continue;
        if (!statuses.isEmpty() && !statuses.contains(QStringLiteral("published")))
            continue;
        // Each curated film carries exactly one genre, so looking at the first entry is enough.
        if (!genres.isEmpty() && !genres.contains(QString::fromStdString(film["genres"][0]["slug"].get<std::string>())))
            continue;
        out.push_back(std::move(film));
    }
    return out;
}

SampleJson airingSeries(const QUrl &mediaBase)
{
    SampleJson list = SampleJson::array();
    // Holds pointers into the catalogue instead of copies, so the catalogue must not change while
    // the feed is built.
    std::vector<const SampleTitle *> series;
    for (const SampleTitle &title : catalogueTitles()) {
        if (title.postType == QLatin1String("movie"))
            continue;
        // north-station first, so it is always on the board.
        if (title.slug == QLatin1String("north-station"))
            series.insert(series.begin(), &title);
        else
            series.push_back(&title);
    }
    int index = 0;
    for (const SampleTitle *title : series) {
        // Of the 70 entries at most, 14 fall on Saturday and 56 are dealt over the next five days:
        // 12 on the first of them and 11 on each other.
        if (index == 70)
            break;
        SampleJson post = cataloguePost(*title, mediaBase);
        // Saturday gets the most titles; Friday gets none.
        const int day = index < 14 ? 0 : 1 + (index - 14) % 5;
        // Indexing creates a missing key as null, so this covers both a missing "fast_meta" and
        // one of another type, such as a string, on which setting a key would throw.
        if (!post["fast_meta"].is_object())
            post["fast_meta"] = SampleJson::object();
        // Index 20 gives day 1 + 6 % 5 = 2 and spelling 20 % 3 = 2, the third form in the third
        // row. The day stays within the six rows of the table, which has none for Friday.
        post["fast_meta"]["streaming_day"] = kDaySpellings[day][index % 3];
        post["release_year"] = title->year;
        list.push_back(std::move(post));
        ++index;
    }
    return list;
}

void install(TestServer &server, const QUrl &mediaBase, Json json)
{
    // The lambdas run long after install() has returned, so they capture by value.
    server.on("GET", QStringLiteral("/api/genres"), [json](const TestRequest &) {
        SampleJson list = SampleJson::array();
        for (const SampleGenre &genre : sampleGenres()) {
            SampleJson record = genreRecord(genre.slug);
            // Sets the name from the genre table, whatever genreRecord() put there.
            record["name"] = genre.name;
            list.push_back(std::move(record));
        }
        return json({{"data", list}}, 200);
    });
    server.on("GET", QStringLiteral("/api/posts/streaming"), [mediaBase, json](const TestRequest &) {
        return json({{"data", airingSeries(mediaBase)}}, 200);
    });
    // The same request drives both parts, so one set of query values selects the curated films and
    // the catalogue's.
    server.on("GET", QStringLiteral("/api/posts"), [mediaBase, json](const TestRequest &request) {
        return json(samplebrowse::searchPosts(request, mediaBase, curatedMatches(request, mediaBase)), 200);
    });
}

} // namespace samplecategories
