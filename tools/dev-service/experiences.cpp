/*
 * Joins two tables by title id: the list in experienceTitles() holds what postRecord needs, and
 * kExtras holds what a detail page shows beyond that. record() does the joining, starting from
 * postRecord and laying the extra fields over it. The lookup by slug, the home section and the
 * routes all go through it, so a title looks the same wherever it is served. Nothing is cached but
 * the title list; each record is built anew from the media base passed in.
 */
#include "experiences.h"

namespace {

std::string s(const QString &text)
{
    return text.toStdString();
}

// One row per title, matched by id. An endYear of 0 means that no end year is sent. Fill all three
// genre slots, because record() passes every one of them to genreRecord.
struct ExperienceExtras {
    int id;
    const char *originalTitle;   // empty: the record carries its Persian title alone
    const char *persianTitle;
    int endYear;
    const char *genres[3];   // the service's slugs, so a genre's chip searches the catalogue's genre
};

// Two of them (Silo and Money Heist) name themselves only in Persian.
const ExperienceExtras kExtras[] = {
    {401, "Breaking Bad", "بریکینگ بد", 2013, {"drama", "crime", "thriller"}},
    {402, "Harry Potter and the Goblet of Fire", "هری پاتر و جام آتش", 0, {"fantasy", "adventure", "family"}},
    {403, "Stranger Things", "چیزهای عجیب", 2025, {"sci-fi", "horror", "drama"}},
    {404, "House of the Dragon", "خاندان اژدها", 0, {"fantasy", "drama", "action"}},
    {405, "", "سیلو", 0, {"sci-fi", "drama", "mystery"}},
    {406, "Interstellar", "میان ستاره ای", 0, {"sci-fi", "drama", "adventure"}},
    {407, "", "خانه کاغذی", 2021, {"crime", "thriller", "drama"}},
    {408, "Rick and Morty", "ریک و مورتی", 0, {"animation", "comedy", "sci-fi"}},
};

// Null for an id without a row. Callers that dereference the result depend on kExtras covering
// each id of experienceTitles().
const ExperienceExtras *extrasOf(int id)
{
    for (const ExperienceExtras &extras : kExtras) {
        if (extras.id == id)
            return &extras;
    }
    return nullptr;
}

SampleJson record(const SampleTitle &title, const QUrl &mediaBase)
{
    // Dereferenced without a check: a title added to experienceTitles() needs its row in kExtras
    // too.
    const ExperienceExtras &extras = *extrasOf(title.id);
    SampleJson post = postRecord(title, mediaBase);
    // Tests the first character, so "" counts as no original title. For 405 and 407 neither key is
    // written here and their persianTitle column goes unread.
    if (*extras.originalTitle) {
        post["original_title"] = extras.originalTitle;
        post["title_fa"] = extras.persianTitle;
    }
    post["english_plot"] = s(title.title);
    // 9960 seconds is 2 h 46 min and 3000 is 50 min. The playback files of these titles carry the
    // same durations, so change both together.
    post["runtime_seconds"] = title.postType == QLatin1String("movie") ? 9960 : 3000;
    if (extras.endYear)
        post["end_year"] = extras.endYear;
    post["is_subtitled"] = true;
    // Even ids are dubbed (402, 404, 406, 408) and odd ones are not, which puts both cases in the
    // list.
    post["is_dubbed"] = title.id % 2 == 0;
    SampleJson genres = SampleJson::array();
    for (const char *genre : extras.genres)
        genres.push_back(genreRecord(genre));
    // Assigned, not appended: any genres postRecord supplied give way to these three.
    post["genres"] = std::move(genres);
    post["fast_meta"] = {{"imdb_rating_value", title.imdb},
                         {"ratings", SampleJson::array({{{"source", "Rotten Tomatoes"}, {"value", "91%"}}})}};
    // The ids are offset by the title's: 401 gets 9401 and 9501. The two ranges, 9401 to 9408 and
    // 9501 to 9508, never meet, so no two cast entries share an id.
    post["cast"] = SampleJson::array({{{"id", 9000 + title.id}, {"name", "بازیگر نخست"}, {"cast_type", "actor"}, {"role", "نقش اول"}},
                                      {{"id", 9100 + title.id}, {"name", "بازیگر دوم"}, {"cast_type", "actor"}, {"role", "نقش دوم"}}});
    if (title.id == 402)
        post["collections"] = SampleJson::array({{{"id", 61}, {"slug", "harry-potter"}, {"title", "Harry Potter"}}});
    return post;
}

} // namespace

// The list is built on the first call and lives until the program ends, so pointers and references
// into it stay valid. The order matters to callers, as the home section repeats it.
const std::vector<SampleTitle> &experienceTitles()
{
    static const std::vector<SampleTitle> titles{
        {401, "breaking-bad", "Breaking Bad", "tv_show", 9.5, 2008, "معلم شیمی‌ای که پس از خبری تلخ، راهی تازه برای آینده‌ی خانواده‌اش پیدا می‌کند.", "درام"},
        {402, "harry-potter-and-the-goblet-of-fire-2005", "Harry Potter and the Goblet of Fire", "movie", 7.7, 2005,
         "نام هری از جام آتش بیرون می‌آید و او ناخواسته به مسابقه‌ی سه جادوگر کشیده می‌شود.", "فانتزی"},
        {403, "stranger-things", "Stranger Things", "tv_show", 8.7, 2016, "ناپدید شدن پسری در شهری کوچک، درِ دنیایی وارونه را باز می‌کند.", "علمی تخیلی"},
        {404, "house-of-the-dragon", "House of the Dragon", "tv_show", 8.4, 2022, "دویست سال پیش از سقوط خاندان تارگرین، جنگی بر سر تاج درمی‌گیرد.", "فانتزی"},
        {405, "silo", "سیلو", "tv_show", 8.1, 2023, "هزاران نفر در سیلویی زیر زمین زندگی می‌کنند و هیچ‌کس نمی‌داند بیرون چه خبر است.", "علمی تخیلی"},
        {406, "interstellar", "Interstellar", "movie", 8.7, 2014, "گروهی از کاوشگران از کرمچاله‌ای می‌گذرند تا خانه‌ای تازه برای بشر بیابند.", "علمی تخیلی"},
        {407, "money-heist-2017", "خانه کاغذی", "tv_show", 8.2, 2017, "مردی که خود را پروفسور می‌نامد، بزرگ‌ترین سرقت تاریخ اسپانیا را طراحی می‌کند.", "جنایی"},
        {408, "rick-and-morty", "Rick and Morty", "tv_show", 9.1, 2013, "دانشمندی نابغه و نوه‌اش به دنیاهای موازی سفر می‌کنند.", "انیمیشن"},
    };
    return titles;
}

// Points into the static list, so the caller neither owns nor frees it. Null for any other id.
const SampleTitle *experienceTitle(int id)
{
    for (const SampleTitle &title : experienceTitles()) {
        if (title.id == id)
            return &title;
    }
    return nullptr;
}

// The slug must match exactly, including case. The null result is a JSON null, not a pointer, so
// test it as a JSON value.
SampleJson experienceRecord(const QString &slug, const QUrl &mediaBase)
{
    for (const SampleTitle &title : experienceTitles()) {
        if (title.slug == slug)
            return record(title, mediaBase);
    }
    return nullptr;
}

// Lists each title as a plain postRecord, lighter than the detail record: cast, ratings and
// runtime are not added here, only the genres are.
SampleJson experienceHomeSection(const QUrl &mediaBase)
{
    SampleJson posts = SampleJson::array();
    for (const SampleTitle &title : experienceTitles()) {
        SampleJson post = postRecord(title, mediaBase);
        // The page shown from this record before its own arrives has the same chips.
        post["genres"] = record(title, mediaBase)["genres"];
        posts.push_back(std::move(post));
    }
    return {{"id", 40},
            {"title", "تجربه‌های ویژه"},
            {"slug", "special-experiences"},
            {"post_type", "movie"},
            {"sort_order", 2},
            {"posts", std::move(posts)},
            {"collections", SampleJson::array()}};
}

// Registers one exact route per title. Each handler holds its own copies of the slug, the media
// base and `answer`, so nothing passed in has to outlive this call.
void installExperienceTitles(TestServer &server, QUrl mediaBase, std::function<TestResponse(const SampleJson &body)> answer)
{
    for (const SampleTitle &title : experienceTitles()) {
        server.on("GET", QStringLiteral("/api/posts/") + title.slug,
                  [answer, mediaBase, slug = title.slug](const TestRequest &) {
                      // Built at request time. The slug comes from the list itself, so the lookup
                      // finds its title.
                      return answer({{"data", experienceRecord(slug, mediaBase)}});
                  });
    }
}
