/*
 * Builds the title list once, on first use, from the fixed sample titles and a seeded run of
 * generated ones, and turns its entries into JSON records. catalogueTitles holds the list for the
 * rest of the run; catalogueTitle hands out pointers into it, and the home sections and
 * collections name their titles by id through that lookup. cataloguePost picks its variations by
 * remainders of the id, not by random draws, so the same title varies the same way on each call. A
 * generated count set after the first use of the list has no effect on it.
 */
#include "catalogue.h"

#include <QRandomGenerator>

#include <algorithm>

namespace {
std::string s(const QString &text)
{
    return text.toStdString();
}

// Also the mark that tells generated titles from fixed ones: generatedIds and the cover removal in
// cataloguePost test against it, so fixed ids have to stay below it.
constexpr int kFirstGeneratedId = 1000;
// Another seed gives other names, types, scores and years under the same ids, which changes what
// the rails and searches show.
constexpr quint32 kSeed = 20240611;

// This list and kGenreTitles are read with one index, so an entry added or moved in one needs the
// same change in the other.
const char *const kGenres[] = {"action", "drama", "comedy", "crime", "mystery", "family",
                               "sci-fi", "fantasy", "thriller", "animation", "documentary", "romance"};
const char *const kGenreTitles[] = {"اکشن", "درام", "کمدی", "جنایی", "معمایی", "خانوادگی",
                                    "علمی تخیلی", "فانتزی", "هیجانی", "انیمیشن", "مستند", "عاشقانه"};
const char *const kWords[] = {"Hidden", "River", "Echo", "Night", "Crown", "Glass", "Winter", "Signal",
                              "Garden", "Iron", "Velvet", "Harbor", "Storm", "Mirror", "Silent", "Golden"};
const char *const kCountries[] = {"ایران", "فرانسه", "کره جنوبی", "ژاپن", "آمریکا", "ترکیه"};

// Looks the title's genre text up among the Persian names. A text outside the list falls back to
// the id: 105 would give 105 % 12 = 9, animation.
int genreIndex(const SampleTitle &title)
{
    for (int i = 0; i < int(std::size(kGenreTitles)); ++i) {
        if (title.genre == QString::fromUtf8(kGenreTitles[i]))
            return i;
    }
    return title.id % int(std::size(kGenres));
}

// Mini series count as series too, since the test is for anything other than a movie.
bool isSeries(const SampleTitle &title)
{
    return title.postType != QLatin1String("movie");
}

// Ids missing from the catalogue are skipped silently, so a list that names generated titles such
// as 1003 gets shorter when fewer are generated.
SampleJson posts(const std::vector<int> &ids, const QUrl &mediaBase)
{
    SampleJson list = SampleJson::array();
    for (int id : ids) {
        if (const SampleTitle *title = catalogueTitle(id))
            list.push_back(cataloguePost(*title, mediaBase));
    }
    return list;
}

// The id doubles as sort_order, so renumbering a section also changes the order it reports.
SampleJson section(int id, const QString &title, const QString &slug, const QString &type,
                   const std::vector<int> &postIds, const QUrl &mediaBase, SampleJson collections = SampleJson::array())
{
    return {{"id", id},          {"title", s(title)},  {"slug", s(slug)},
            {"post_type", s(type)}, {"sort_order", id}, {"posts", posts(postIds, mediaBase)},
            {"collections", std::move(collections)}};
}

// Takes the first matches in catalogue order, so a smaller count gives the start of a larger one.
// Fewer ids come back when the catalogue runs out.
std::vector<int> generatedIds(const QString &postType, int count)
{
    std::vector<int> ids;
    for (const SampleTitle &title : catalogueTitles()) {
        if (title.id >= kFirstGeneratedId && title.postType == postType && int(ids.size()) < count)
            ids.push_back(title.id);
    }
    return ids;
}
} // namespace

static int &generatedTitleCount()
{
    static int count = 300;
    return count;
}

// A negative count is treated as 0, which leaves just the fixed titles.
void setGeneratedTitleCount(int count)
{
    generatedTitleCount() = std::max(0, count);
}

const std::vector<SampleTitle> &catalogueTitles()
{
    // The count is read once, when this static is initialised. The vector is not changed
    // afterwards, which keeps the pointers from catalogueTitle valid.
    static const std::vector<SampleTitle> titles = [generatedCount = generatedTitleCount()] {
        std::vector<SampleTitle> all = sampleTitles();
        // All draws come from this one sequence, so adding, removing or moving a draw in the loop
        // changes the titles generated after it, too.
        QRandomGenerator random(kSeed);
        const char *const types[] = {"movie", "movie", "tv_show", "mini_series"};
        for (int i = 0; i < generatedCount; ++i) {
            const int id = kFirstGeneratedId + i;
            const QString name = QStringLiteral("%1 %2")
                                     .arg(QLatin1String(kWords[random.bounded(int(std::size(kWords)))]),
                                          QLatin1String(kWords[random.bounded(int(std::size(kWords)))]));
            const int genre = random.bounded(int(std::size(kGenres)));
            // Every seventh title has no score yet.
            const double imdb = i % 7 == 3 ? 0.0 : 5.0 + random.bounded(45) / 10.0;
            // Two of 16 words make only 256 names, so 300 titles must repeat some; the id at the
            // end keeps the slugs apart, as in iron-crown-1003. Scores run from 5.0 to 9.4 and
            // years from 1990 to 2025.
            all.push_back({id, QStringLiteral("%1-%2").arg(name.toLower().replace(QLatin1Char(' '), QLatin1Char('-'))).arg(id),
                           name, QLatin1String(types[random.bounded(4)]), imdb, 1990 + random.bounded(36),
                           QStringLiteral("داستانی از %1 که در %2 می‌گذرد.")
                               .arg(name, QString::fromUtf8(kCountries[random.bounded(int(std::size(kCountries)))])),
                           QString::fromUtf8(kGenreTitles[genre])});
        }
        return all;
    }();
    return titles;
}

// Gives a null pointer for an unknown id, which callers have to check.
const SampleTitle *catalogueTitle(int id)
{
    for (const SampleTitle &title : catalogueTitles()) {
        if (title.id == id)
            return &title;
    }
    return nullptr;
}

SampleJson cataloguePost(const SampleTitle &title, const QUrl &mediaBase)
{
    SampleJson post = postRecord(title, mediaBase);
    const int genre = genreIndex(title);
    post["genres"] = SampleJson::array({{{"id", genre + 1}, {"title", kGenreTitles[genre]}, {"slug", kGenres[genre]}}});
    if (title.id % 5 == 0)
        post["genres"].push_back({{"id", 99}, {"slug", "untitled"}});   // a genre without a title
    // Chosen by id and not tied to the country drawn for the description, so the two can differ.
    // Title 1003 gets index 1.
    post["country"] = kCountries[title.id % int(std::size(kCountries))];
    post["cast"] = SampleJson::array({{{"name", "بازیگر یک"}, {"slug", s(QStringLiteral("actor-%1").arg(title.id % 40))}},
                                      {{"name", "بازیگر دو"}}});
    // The service is loose about flag types: only a real true counts as set.
    SampleJson flags = {{"is_subtitled", title.id % 2 == 0}, {"is_dubbed", title.id % 3 == 0}};
    // This and the next check replace values set above, so they have to come after them. Title
    // 1001 is divisible by 11 and 13 and ends with is_dubbed 1 and is_subtitled "true" where both
    // were false.
    if (title.id % 11 == 0)
        flags["is_dubbed"] = 1;
    if (title.id % 13 == 0)
        flags["is_subtitled"] = "true";
    post["flags"] = flags;
    post["status"] = title.id % 4 == 0 ? "coming_soon" : "published";
    // The fixed digits keep the month within 01 to 09 and the day within 10 to 19, so the date is
    // always valid. Title 1003 with the year 2001 gives 2001-05-13; ids divisible by 6 have no
    // date.
    if (title.id % 6 != 0)
        post["release_date"] = s(QStringLiteral("%1-0%2-1%3").arg(title.year).arg(1 + title.id % 9).arg(title.id % 10));
    if (title.id >= kFirstGeneratedId && title.id % 9 == 0)
        post["images"] = SampleJson::array({post["images"][0]});   // no cover
    if (isSeries(title)) {
        // The remainder picks one of four shapes for a series' progress, among them padded texts
        // and "null" sent as text. A series with id 1002 falls in case 2 and gets season 1,
        // episode 7.
        switch (title.id % 4) {
        case 0:
            post["update_info"] = "  قسمت جدید  ";
            break;
        case 1:
            post["fast_meta"] = {{"latest_update", "null"}, {"release_update", " پخش هفتگی "}, {"streaming_days", {"شنبه", "سه‌شنبه"}}};
            break;
        case 2:
            post["latest_season"] = 1 + title.id % 3;
            post["latest_episode_number"] = 1 + title.id % 12;
            break;
        default:
            post["episode_number"] = 1 + title.id % 12;
            break;
        }
    }
    return post;
}

SampleJson publicCollections(const QUrl &mediaBase)
{
    const struct {
        int id;
        const char *title;
        const char *slug;
        std::vector<int> posts;
    } collections[] = {
        {1, "شب‌های معمایی", "mystery-nights", {104, 301, 202, 1003, 1010}},
        {2, "سفر به شمال", "northbound", {201, 101, 302}},
        {3, "خانوادگی", "family-time", {105, 204}},
        {4, "برگزیده منتقدان", "critics-choice", {}},
        {5, "کلاسیک‌های دهه نود", "nineties-classics", {1001, 1002, 1004, 1005, 1006, 1007}},
        {6, "به انتخاب شما", "", {}},
    };
    SampleJson list = SampleJson::array();
    const QString base = mediaBase.toString();
    for (const auto &c : collections) {
        SampleJson thumbnails = SampleJson::array();
        for (int id : c.posts) {
            if (const SampleTitle *title = catalogueTitle(id)) {
                SampleJson record = cataloguePost(*title, mediaBase);
                // Some records carry their picture twice: under "image" and as the poster.
                if (id % 2 == 1)
                    record["image"] = {{"url", s(QStringLiteral(" %1/posters/%2.png").arg(base).arg(id))}};
                thumbnails.push_back(std::move(record));
            }
        }
        SampleJson record = {{"id", c.id}, {"title", c.title}, {"slug", c.slug}, {"is_public", true}};
        // Collection 2 lists three posts and reports 13, so the count exceeds the thumbnails sent.
        // Odd ids send no count.
        if (c.id % 2 == 0)
            record["posts_count"] = c.posts.size() + 10;
        record["post_thumbnails"] = thumbnails;
        if (c.posts.empty() && c.id == 4)
            record["image"] = {{"url", s(base + QStringLiteral("/covers/104.png"))}};
        list.push_back(std::move(record));
    }
    return list;
}

SampleJson catalogueHomeSections(const QUrl &mediaBase)
{
    std::vector<int> moreMovies = {101, 102, 103, 104, 105, 106};
    // These generated movies turn up again in section 9, which takes 14 from the same start of the
    // list; the series of sections 3 and 10 overlap in the same way.
    for (int id : generatedIds(QStringLiteral("movie"), 10))
        moreMovies.push_back(id);
    std::vector<int> updated = {201, 202, 203, 204};
    for (int id : generatedIds(QStringLiteral("tv_show"), 8))
        updated.push_back(id);
    // Section 6 alone passes collections, with no posts of its own; the other sections send an
    // empty collections array.
    return SampleJson::array({
        section(1, QStringLiteral("پیشنهاد ویژه"), QStringLiteral("featured"), QStringLiteral("movie"),
                {104, 201, 301, 101}, mediaBase),
        section(2, QStringLiteral("فیلم‌های تازه"), QStringLiteral("new-movies"), QStringLiteral("movie"), moreMovies,
                mediaBase),
        section(3, QStringLiteral("سریال‌های بروز شده"), QStringLiteral("updated-series"), QStringLiteral("tv_show"),
                updated, mediaBase),
        section(4, QStringLiteral("انتخاب هفته"), QStringLiteral("pick-of-the-week"), QStringLiteral("movie"), {203},
                mediaBase),
        section(5, QStringLiteral("سریال‌های داغ"), QStringLiteral("hot-series"), QStringLiteral("tv_show"),
                {202, 203, 201}, mediaBase),
        section(6, QStringLiteral("مجموعه‌ها"), QStringLiteral("featured-collections"), QStringLiteral("collections"), {},
                mediaBase, publicCollections(mediaBase)),
        section(7, QStringLiteral("مینی‌سریال"), QStringLiteral("mini-series"), QStringLiteral("mini_series"),
                {301, 302}, mediaBase),
        section(8, QStringLiteral("به‌زودی"), QStringLiteral("coming-soon"), QStringLiteral("movie"), {}, mediaBase),
        section(9, QStringLiteral("پرطرفدارترین‌ها"), QStringLiteral("most-popular"), QStringLiteral("movie"),
                generatedIds(QStringLiteral("movie"), 14), mediaBase),
        section(10, QStringLiteral("Trending series"), QStringLiteral("top-trending-series"), QStringLiteral("tv_show"),
                generatedIds(QStringLiteral("tv_show"), 10), mediaBase),
        section(11, QStringLiteral("مینی‌سریال‌های تازه"), QStringLiteral("new-mini-series"), QStringLiteral("mini_series"),
                generatedIds(QStringLiteral("mini_series"), 12), mediaBase),
    });
}
