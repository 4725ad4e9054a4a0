/*
 * Answers title searches, the viewed list and the filter option lists from sample data held in
 * memory. install binds the routes; a search goes through searchPosts, which walks servedTitles,
 * drops a title at the first filter it fails, sorts what is left and hands it to page. Scores and
 * the 4K and HDR marks are computed from a title's id and IMDb score instead of being stored, so a
 * record and a filter get their value from the same function. The genre, country and score options
 * are gathered from the catalogue alone, whereas the search also covers the franchise titles.
 */
#include "browse.h"

#include "catalogue.h"
#include "detail.h"
#include "experiences.h"
#include "profile_lists.h"
#include "search.h"

#include <algorithm>
#include <cmath>

namespace samplebrowse {
namespace {

constexpr int kViewedCount = 75;
// Must equal the number of entries in kActorNames, which actors() indexes up to this count, and
// the literal 40 with which cataloguePost builds its cast slugs.
constexpr int kActorCount = 40;
// The named actors get 5000 to 5039, and 5040 goes to the one without a slug.
constexpr int kFirstActorId = 5000;
// The top-250 filter is a plain cut on the IMDb score: 8.3 passes, 8.2 does not.
constexpr double kTop250Score = 8.3;

const char *const kActorNames[] = {
    "Nora North",   "Ethan Northwood", "Ava Stone",    "Liam Harbor",   "Mina Rahimi", "Omar Vale",
    "Sara Glass",   "Daniel Frost",    "Leila Moradi", "Noah Winter",   "Yara Sol",    "Adam Reed",
    "Lina Park",    "Karim Nazari",    "Eva Lind",     "Samuel Cross",  "Dina Amini",  "Hugo Marsh",
    "Nadia Kaveh",  "Felix Gray",      "Rosa Bright",  "Arman Tehrani", "Clara Moss",  "Jonah West",
    "Parisa Sadr",  "Victor Lane",     "Maya Hill",    "Reza Kamali",   "Iris Quinn",  "Oscar Dale",
    "Shirin Jafari", "Leo Banks",      "Tara Azimi",   "Max Hale",      "Neda Rostami", "Ben Ford",
    "Zara Hayes",   "Kian Farahani",   "Elsa Moore",   "Ali Karimi",
};

struct Actor {
    int id;
    QString slug;   // empty for the one the service names by id alone
    QString name;
};

// An actor's position in the list is the number in the slug, which lets searchPosts index the list
// with titleActor; the record without a slug has to stay last to keep that true.
std::vector<Actor> actors()
{
    std::vector<Actor> list;
    for (int i = 0; i < kActorCount; ++i)
        list.push_back({kFirstActorId + i, QStringLiteral("actor-%1").arg(i), QString::fromLatin1(kActorNames[i])});
    // One record without a slug: filters name it by its id.
    list.push_back({kFirstActorId + kActorCount, QString(), QStringLiteral("Nika Northbrook")});
    return list;
}

// The actor of a title's first cast entry (cataloguePost names actor-<id % 40>).
int titleActor(const SampleTitle &title)
{
    return title.id % kActorCount;
}

// Every title the stand-in serves: the catalogue, then the franchise titles.
std::vector<const SampleTitle *> servedTitles()
{
    std::vector<const SampleTitle *> titles;
    for (const std::vector<SampleTitle> *list : {&catalogueTitles(), &experienceTitles()}) {
        for (const SampleTitle &title : *list)
            titles.push_back(&title);
    }
    return titles;
}

// Compares addresses, not ids, so the argument has to be a reference into the list itself; a
// copied SampleTitle would count as a catalogue title.
bool isFranchiseTitle(const SampleTitle &title)
{
    return experienceTitle(title.id) == &title;
}

// The record the title's own page shows: a sample title's or a franchise title's full record, else
// its listed record. The search finds a title by what its page shows, so every chip finds it.
SampleJson pageRecord(const SampleTitle &title, const SampleJson &listed, const QUrl &mediaBase)
{
    const SampleJson full = isFranchiseTitle(title) ? experienceRecord(title.slug, mediaBase)
                                                    : sampleFullRecord(title.slug, mediaBase);
    return full.is_object() ? full : listed;
}

// Whether a filter of genres or people (slugs, or ids as text for records without one) names one of
// the records.
bool namesAny(const SampleJson &records, const QStringList &wanted)
{
    for (const SampleJson &record : records) {
        if (!record.is_object())
            continue;
        // The second cast entry cataloguePost writes has neither slug nor id; ruling out the empty
        // slug and the id 0 keeps such records from matching.
        const QString slug = QString::fromStdString(record.value("slug", ""));
        const int id = record.value("id", 0);
        if ((!slug.isEmpty() && wanted.contains(slug)) || (id > 0 && wanted.contains(QString::number(id))))
            return true;
    }
    return false;
}

// The remainder by 6 keeps the sum in range but also makes it wrap, so a higher IMDb score can
// give a lower result. With imdb 7.0 and id 1003, 11.9 + 4 * 0.45 = 13.7, the remainder is 1.7 and
// the score 5.7. A title with an IMDb score of 0 still gets one, between 4.0 and 7.6.
double neskRate(const SampleTitle &title)
{
    // The service's own score: 4 to 10, loosely following IMDb.
    return std::round((4 + std::fmod(title.imdb * 1.7 + (title.id % 9) * 0.45, 6.0)) * 10) / 10;
}

bool has4k(const SampleTitle &title)
{
    return title.id % 7 == 0;
}

// Independent of has4k: id 1015 is divisible by 5 and 7 and has both marks, while 1010 has HDR
// alone.
bool hasHdr(const SampleTitle &title)
{
    return title.id % 5 == 0;
}

// Splits at commas, so "action, drama" gives two entries; searchPosts reads an empty list as a
// filter that is not set.
QStringList listQuery(const TestRequest &request, const QString &key)
{
    QStringList values;
    for (const QString &part : request.queryValue(key).split(u',', Qt::SkipEmptyParts))
        values << part.trimmed();
    return values;
}

// Text that is no number gives nullopt, which searchPosts reads as no bound, so a bound of 0 stays
// distinct from a missing one.
std::optional<double> realQuery(const TestRequest &request, const QString &key)
{
    bool ok = false;
    const double value = request.queryValue(key).toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// Zero, negative and unreadable numbers all give the fallback, which keeps page and per_page at 1
// or more.
int intQuery(const TestRequest &request, const QString &key, int fallback)
{
    bool ok = false;
    const int value = request.queryValue(key).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

bool flag(const TestRequest &request, const QString &key)
{
    const QString value = request.queryValue(key).toLower();
    return value == QLatin1String("true") || value == QLatin1String("1");
}

// A post carries only its country's name, so the slug is made from the name's place, counted from
// 1, among the distinct names of the catalogue in order of first appearance: the third name met is
// country-3. A missing country, or one that no catalogue title has, gives an empty string.
QString countrySlug(const SampleJson &post)
{
    const auto it = post.find("country");
    if (it == post.end() || !it->is_string())
        return {};
    // Built on the first call and kept, since it makes a full post for each catalogue title.
    static const SampleJson list = [] {
        SampleJson names = SampleJson::array();
        for (const SampleTitle &title : catalogueTitles()) {
            const SampleJson country = cataloguePost(title, QUrl())["country"];
            if (std::find(names.begin(), names.end(), country) == names.end())
                names.push_back(country);
        }
        return names;
    }();
    const auto found = std::find(list.begin(), list.end(), *it);
    return found == list.end() ? QString() : QStringLiteral("country-%1").arg(found - list.begin() + 1);
}

// A catalogue title says so in its flags, a franchise title in its own record.
bool isSubtitled(const SampleJson &post)
{
    // Accepts the text "true" beside the boolean, because cataloguePost writes the text for ids
    // divisible by 13: title 1001 is odd but still counts as subtitled. A number 1 does not count.
    const auto truthy = [](const SampleJson &value) { return value == true || value == "true"; };
    const auto flags = post.find("flags");
    if (flags != post.end() && flags->is_object() && truthy(flags->value("is_subtitled", SampleJson())))
        return true;
    return truthy(post.value("is_subtitled", SampleJson()));
}

bool matchesText(const QString &text, const QString &q)
{
    return text.contains(q, Qt::CaseInsensitive);
}

// Takes the score and the media marks from the functions the filters in searchPosts call, so a
// filtered title shows the values it was chosen by.
SampleJson searchRecord(const SampleTitle &title, const QUrl &mediaBase)
{
    SampleJson post = isFranchiseTitle(title) ? experienceRecord(title.slug, mediaBase) : cataloguePost(title, mediaBase);
    post["nesk_rate"] = neskRate(title);
    post["media_summary"] = {{"has_4k", has4k(title)}, {"has_hdr", hasHdr(title)}};
    return post;
}

SampleJson page(const SampleJson &all, const TestRequest &request, int defaultPerPage)
{
    const int number = intQuery(request, QStringLiteral("page"), 1);
    // A larger request is cut to 100, and meta reports the cut value, not the one asked for.
    const int perPage = std::min(100, intQuery(request, QStringLiteral("per_page"), defaultPerPage));
    SampleJson data = SampleJson::array();
    // page=3 with per_page=30 covers the indexes 60 to 89. A page past the end gives an empty
    // list, while total still counts everything.
    const int from = (number - 1) * perPage;
    for (int i = from; i < int(all.size()) && i < from + perPage; ++i)
        data.push_back(all[i]);
    return {{"data", data},
            {"meta", {{"current_page", number}, {"per_page", perPage}, {"total", all.size()}}}};
}

struct Option {
    QString slug;
    QString title;
    int id;
    // Compares as text, which puts the countries in number order only while their numbers have one
    // digit; kCountries holds six.
    bool operator<(const Option &other) const { return slug < other.slug; }
};

// The text may match the title or the slug, so a genre with a Persian title is also found by its
// Latin slug. Without text, all options are returned.
SampleJson optionRecords(const std::vector<Option> &options, const TestRequest &request)
{
    const QString q = request.queryValue(QStringLiteral("q")).trimmed();
    SampleJson list = SampleJson::array();
    for (const auto &[slug, title, id] : options) {
        if (!q.isEmpty() && !matchesText(title, q) && !matchesText(slug, q))
            continue;
        list.push_back({{"id", id}, {"title", title.toStdString()}, {"slug", slug.toStdString()}});
    }
    return list;
}

} // namespace

// Reads the catalogue from its start, so the list is shorter than kViewedCount when the catalogue
// holds fewer titles.
std::vector<int> viewedIds()
{
    std::vector<int> ids;
    for (const SampleTitle &title : catalogueTitles()) {
        if (int(ids.size()) == kViewedCount)
            break;
        ids.push_back(title.id);
    }
    return ids;
}

SampleJson actorRecords(const QUrl &mediaBase)
{
    SampleJson list = SampleJson::array();
    for (const Actor &actor : actors()) {
        int count = 0;
        // Adds each comparison as 0 or 1, which counts the titles whose generated cast entry has
        // this slug. The actor without a slug matches none and so gets no posts_count.
        for (const SampleTitle &title : catalogueTitles())
            count += actor.slug == QStringLiteral("actor-%1").arg(titleActor(title));
        SampleJson record = {{"id", actor.id}, {"title", actor.name.toStdString()}, {"name", actor.name.toStdString()}};
        if (!actor.slug.isEmpty())
            record["slug"] = actor.slug.toStdString();
        // Some carry a Persian name, one the same as the title; every third has no picture.
        if (actor.id % 4 == 1)
            record["name_fa"] = "بازیگر " + std::to_string(actor.id - kFirstActorId + 1);
        else if (actor.id % 4 == 2)
            record["name_fa"] = actor.name.toStdString();
        // Taken together, actor 5001 has a Persian name but no picture, 5002 has both fields and
        // 5040 has neither.
        if (actor.id % 3 != 0)
            record["avatar"] = {{"url", mediaBase.toString().toStdString() + "/avatars/" + std::to_string(actor.id) + ".png"}};
        if (count > 0)
            record["posts_count"] = count;
        list.push_back(std::move(record));
    }
    return list;
}

// Values within one list filter are alternatives, while the filters must all pass:
// genres=action,drama with has_4k=1 gives 4K titles of either genre. The text and type checks need
// only the title and come first, so no record is built for titles they drop.
SampleJson searchPosts(const TestRequest &request, const QUrl &mediaBase, SampleJson first)
{
    const QString q = request.queryValue(QStringLiteral("q")).trimmed();
    const QStringList types = listQuery(request, QStringLiteral("post_types"));
    const QStringList statuses = listQuery(request, QStringLiteral("statuses"));
    const QStringList genres = listQuery(request, QStringLiteral("genres"));
    const QStringList countries = listQuery(request, QStringLiteral("countries"));
    const QStringList casts = listQuery(request, QStringLiteral("casts"));
    const auto imdbMin = realQuery(request, QStringLiteral("imdb_rate_min"));
    const auto imdbMax = realQuery(request, QStringLiteral("imdb_rate_max"));
    const auto neskMin = realQuery(request, QStringLiteral("nesk_rate_min"));
    const auto neskMax = realQuery(request, QStringLiteral("nesk_rate_max"));
    const bool top250 = flag(request, QStringLiteral("top_250_imdb"));
    const bool subtitles = flag(request, QStringLiteral("has_subtitles"));
    const bool hdr = flag(request, QStringLiteral("has_hdr"));
    const bool uhd = flag(request, QStringLiteral("has_4k"));
    const std::vector<Actor> cast = actors();

    std::vector<std::pair<const SampleTitle *, SampleJson>> found;
    for (const SampleTitle *served : servedTitles()) {
        const SampleTitle &title = *served;
        if (!q.isEmpty() && !matchesText(title.title, q) && !matchesText(title.slug, q))
            continue;
        if (!types.isEmpty() && !types.contains(title.postType))
            continue;
        SampleJson post = searchRecord(title, mediaBase);
        if (!statuses.isEmpty() && !statuses.contains(QString::fromStdString(post.value("status", ""))))
            continue;
        // Hides the page() function inside the loop; the call at the end reaches the function
        // again. Genres and cast are tested on this record, status and country on the listed one.
        const SampleJson page = pageRecord(title, post, mediaBase);
        if (!genres.isEmpty() && !namesAny(page.value("genres", SampleJson::array()), genres))
            continue;
        if (!countries.isEmpty() && !countries.contains(countrySlug(post)))
            continue;
        if (!casts.isEmpty()) {
            // The generated actor of a catalogue title (also by id), or anyone its page lists.
            const Actor &actor = cast[titleActor(title)];
            // A franchise title is kept out of this match because its record does not come from
            // cataloguePost, which writes the generated slug. For a catalogue title both forms
            // work: actor-3 and 5003 each find title 1003, since 1003 % 40 = 3.
            const bool generated =
                !isFranchiseTitle(title) && (casts.contains(actor.slug) || casts.contains(QString::number(actor.id)));
            if (!generated && !namesAny(page.value("cast", SampleJson::array()), casts))
                continue;
        }
        // Both bounds are inclusive. An unscored title has 0.0, so a minimum above zero leaves it
        // out, while a maximum alone lets it through.
        if ((imdbMin && title.imdb < *imdbMin) || (imdbMax && title.imdb > *imdbMax))
            continue;
        const double nesk = neskRate(title);
        if ((neskMin && nesk < *neskMin) || (neskMax && nesk > *neskMax))
            continue;
        if (top250 && title.imdb < kTop250Score)
            continue;
        if (subtitles && !isSubtitled(post))
            continue;
        if ((hdr && !hasHdr(title)) || (uhd && !has4k(title)))
            continue;
        // The record is moved away here, so a check that reads it has to come earlier.
        found.emplace_back(&title, std::move(post));
    }

    const QString sort = request.queryValue(QStringLiteral("sort"));
    const bool ascending = request.queryValue(QStringLiteral("direction")) == QLatin1String("asc");
    // A key that compares a before b in ascending order; "oldest" is "latest" turned round.
    const auto before = [&sort](const SampleTitle &a, const SampleTitle &b) {
        // The id breaks ties, which gives titles of the same year a fixed order from one page
        // request to the next.
        if (sort == QLatin1String("release_year"))
            return a.year != b.year ? a.year < b.year : a.id < b.id;
        if (sort == QLatin1String("imdb_rate"))
            return a.imdb != b.imdb ? a.imdb < b.imdb : a.id < b.id;
        if (sort == QLatin1String("nesk_rate"))
            return neskRate(a) != neskRate(b) ? neskRate(a) < neskRate(b) : a.id < b.id;
        // Titles with the same name compare as equal here, and the stable sort leaves them in the
        // order of servedTitles in both directions.
        if (sort == QLatin1String("title"))
            return a.title.compare(b.title, Qt::CaseInsensitive) < 0;
        if (sort == QLatin1String("oldest"))
            return a.id > b.id;
        return a.id < b.id;
    };
    // Descending swaps the arguments instead of negating the result, because a negated comparison
    // would place equal titles before each other and break the ordering the sort requires. With
    // neither sort nor direction given, the highest id comes first; "oldest" without a direction
    // puts the lowest first.
    std::stable_sort(found.begin(), found.end(), [&](const auto &a, const auto &b) {
        return ascending ? before(*a.first, *b.first) : before(*b.first, *a.first);
    });
    SampleJson all = std::move(first);
    // With two records in first and per_page=30, page 1 holds those two and the first 28 finds,
    // and page 2 starts at the 29th. The total counts both groups.
    for (auto &[title, post] : found)
        all.push_back(std::move(post));
    return page(all, request, 30);
}

// The handlers capture copies of mediaBase, json and authorized, so they don't refer to this
// call's parameters after it returns.
void install(TestServer &server, const QUrl &mediaBase, Json json, Authorized authorized)
{
    server.on("GET", QStringLiteral("/api/posts"), [mediaBase, json](const TestRequest &request) {
        return json(searchPosts(request, mediaBase), 200);
    });
    server.on("GET", QStringLiteral("/api/user/posts/viewed"), [mediaBase, json, authorized](const TestRequest &request) {
        if (!authorized(request))
            return json({{"message", "Unauthenticated."}}, 401);
        SampleJson all = SampleJson::array();
        for (int id : viewedIds()) {
            if (const SampleTitle *title = catalogueTitle(id))
                all.push_back(searchRecord(*title, mediaBase));
        }
        // Runs on the whole list before paging, so it is given the same titles in the same order
        // whichever page is asked for.
        sampleprofilelists::addVisitDates(all, mediaBase);
        return json(page(all, request, 30), 200);
    });
    server.on("GET", QStringLiteral("/api/posts/filters/cast"), [mediaBase, json](const TestRequest &request) {
        const QString q = request.queryValue(QStringLiteral("q")).trimmed();
        SampleJson all = SampleJson::array();
        for (const SampleJson &actor : actorRecords(mediaBase)) {
            const QString name = QString::fromStdString(actor.value("title", ""));
            const QString nameFa = QString::fromStdString(actor.value("name_fa", ""));
            // Matching happens before page(), so total is the number of matching actors and not of
            // all actors.
            if (q.isEmpty() || matchesText(name, q) || matchesText(nameFa, q))
                all.push_back(actor);
        }
        return samplesearch::optionAnswer(request, json(page(all, request, 30), 200));
    });
    server.on("GET", QStringLiteral("/api/posts/filters/genres"), [json](const TestRequest &request) {
        std::vector<Option> genres;
        for (const SampleTitle &title : catalogueTitles()) {
            const SampleJson post = cataloguePost(title, QUrl());
            for (const SampleJson &genre : post["genres"]) {
                const QString slug = QString::fromStdString(genre.value("slug", ""));
                const QString name = QString::fromStdString(genre.value("title", ""));
                // Each slug is taken once, in order of first appearance. The nameless genre that
                // cataloguePost adds to ids divisible by 5 is passed over here.
                if (!name.isEmpty() && std::none_of(genres.begin(), genres.end(), [&](const Option &g) { return g.slug == slug; }))
                    genres.push_back({slug, name, genre.value("id", 0)});
            }
        }
        const SampleJson records =
            samplesearch::withUnnamedGenre(optionRecords(genres, request), request.queryValue(QStringLiteral("q")));
        return samplesearch::optionAnswer(request, json({{"data", records}}, 200));
    });
    server.on("GET", QStringLiteral("/api/posts/filters/countries"), [json](const TestRequest &request) {
        std::vector<Option> countries;
        for (const SampleTitle &title : catalogueTitles()) {
            // An empty media address is enough, since only the country is read from this record.
            const SampleJson post = cataloguePost(title, QUrl());
            const QString slug = countrySlug(post);
            // The id is the number after the dash, so country-3 gets the id 3.
            if (std::none_of(countries.begin(), countries.end(), [&](const Option &c) { return c.slug == slug; }))
                countries.push_back({slug, QString::fromStdString(post.value("country", "")), slug.section(u'-', 1).toInt()});
        }
        std::sort(countries.begin(), countries.end());
        return samplesearch::optionAnswer(request, json({{"data", optionRecords(countries, request)}}, 200));
    });
    server.on("GET", QStringLiteral("/api/posts/filters"), [json](const TestRequest &) {
        // The bounds start at opposite ends so that the first scored title sets both. Unscored
        // titles are skipped, as their 0.0 would otherwise become the minimum.
        double low = 10;
        double high = 0;
        for (const SampleTitle &title : catalogueTitles()) {
            if (title.imdb > 0) {
                low = std::min(low, title.imdb);
                high = std::max(high, title.imdb);
            }
        }
        return json({{"data", {{"ranges", {{"imdb_rate", {{"min", low}, {"max", high}}}, {"nesk_rate", {{"min", 0}, {"max", 10}}}}}}}},
                    200);
    });
}

} // namespace samplebrowse
