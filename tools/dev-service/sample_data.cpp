/*
 * Holds the fixed genres and titles and turns them, and the account, into the JSON records the
 * routes send. Both tables are function-local statics, built on first use and only read
 * afterwards; lookups walk them from the front. Picture links are put together from mediaBase,
 * without checking that a picture exists.
 */
#include "sample_data.h"

namespace {
std::string s(const QString &text)
{
    return text.toStdString();
}

SampleJson images(const SampleTitle &title, const QUrl &mediaBase)
{
    // The paths below start with a slash, so mediaBase must end without one: title 101 gives
    // mediaBase plus /posters/101.png.
    const QString base = mediaBase.toString();
    return SampleJson::array({
        {{"collection", "post_thumbnail"}, {"url", s(base + QStringLiteral("/posters/%1.png").arg(title.id))}},
        {{"collection", "post_cover"}, {"url", s(base + QStringLiteral("/covers/%1.png").arg(title.id))}},
    });
}

// Genre ids count up from here by table position: action at index 0 is 300, drama at index 7 is
// 307.
constexpr int kFirstGenreId = 300;

} // namespace

// An entry's position sets its id in genreRecord(), so inserting or reordering entries renumbers
// the genres behind them. Adding at the end keeps the existing ids.
const std::vector<SampleGenre> &sampleGenres()
{
    // Every curated slug, plus two the client's table does not know.
    static const std::vector<SampleGenre> genres{
        {"action", "اکشن"},
        {"adventure", "ماجراجویی"},
        {"animation", "انیمیشن"},
        {"biography", "زندگی‌نامه"},
        {"comedy", "کمدی"},
        {"crime", "جنایی"},
        {"documentary", "مستند"},
        {"drama", "درام"},
        {"family", "خانوادگی"},
        {"fantasy", "فانتزی"},
        {"film-noir", "نوآر"},
        {"game-show", "مسابقه"},
        {"history", "تاریخی"},
        {"horror", "ترسناک"},
        {"music", "موسیقی"},
        {"musical", "موزیکال"},
        {"mystery", "معمایی"},
        {"reality-tv", "واقع‌نما"},
        {"romance", "عاشقانه"},
        {"sci-fi", "علمی تخیلی"},
        {"short", "کوتاه"},
        {"sport", "ورزشی"},
        {"talk-show", "گفتگو محور"},
        {"thriller", "هیجانی"},
        {"war", "جنگی"},
        {"western", "وسترن"},
        {"anime", "انیمه"},
        {"kids", "کودک"},
    };
    return genres;
}

SampleJson genreRecord(std::string_view slug)
{
    const std::vector<SampleGenre> &genres = sampleGenres();
    for (size_t index = 0; index < genres.size(); ++index) {
        if (slug == genres[index].slug)
            return {{"id", kFirstGenreId + int(index)}, {"slug", genres[index].slug}, {"title", genres[index].name}};
    }
    // This becomes a JSON null inside a SampleJson, not a null pointer, so callers test it with
    // is_null().
    return nullptr;
}

// Other code names these ids directly, such as 101 and 201 in title_files.cpp and 102 to 105 in
// profile_lists.cpp, so renumbering a title cuts it off from its files or history.
const std::vector<SampleTitle> &sampleTitles()
{
    static const std::vector<SampleTitle> titles{
        {101, "silent-harbor", "Silent Harbor", "movie", 7.8, 2023, "نگهبان فانوسی دورافتاده راز کشتی گمشده‌ای را پیدا می‌کند.", "درام"},
        {102, "desert-lights", "Desert Lights", "movie", 7.1, 2022, "سفری شبانه از میان کویر که همه چیز را تغییر می‌دهد.", "ماجرایی"},
        {103, "paper-orbit", "Paper Orbit", "movie", 6.9, 2024, "دانشجویی که ماهواره‌ای کاغذی به مدار می‌فرستد.", "علمی تخیلی"},
        {104, "the-last-tram", "The Last Tram", "movie", 8.2, 2021, "آخرین قطار شهری شب، مسافرانی با گذشته‌های گره‌خورده دارد.", "معمایی"},
        {105, "winter-garden", "Winter Garden", "movie", 7.4, 2020, "باغبانی پیر و باغی که فقط در زمستان شکوفه می‌دهد.", "خانوادگی"},
        {106, "copper-sky", "Copper Sky", "movie", 6.6, 2023, "خلبانی جوان در آسمانی مسی رنگ گم می‌شود.", "هیجانی"},
        {201, "north-station", "North Station", "tv_show", 8.5, 2022, "ماجراهای کارکنان یک ایستگاه تحقیقاتی در شمال.", "درام"},
        {202, "glass-city", "Glass City", "tv_show", 7.9, 2023, "شهری شیشه‌ای که هیچ رازی در آن پنهان نمی‌ماند.", "جنایی"},
        {203, "river-of-echoes", "River of Echoes", "tv_show", 8.0, 2024, "خانواده‌ای که صدای گذشته را از رودخانه می‌شنوند.", "فانتزی"},
        {204, "midnight-kitchen", "Midnight Kitchen", "tv_show", 7.6, 2021, "آشپزخانه‌ای که فقط نیمه‌شب باز است.", "کمدی"},
        {301, "seven-doors", "Seven Doors", "mini_series", 8.1, 2024, "هفت در، هفت داستان، یک شب.", "معمایی"},
        {302, "the-quiet-coast", "The Quiet Coast", "mini_series", 7.3, 2023, "ساحلی آرام که طوفانی در راه دارد.", "درام"},
    };
    return titles;
}

// The pointer leads into the static table and stays valid while the program runs. Callers must
// handle null for an id that is not in this table.
const SampleTitle *sampleTitle(int id)
{
    for (const auto &title : sampleTitles()) {
        if (title.id == id)
            return &title;
    }
    return nullptr;
}

SampleJson postRecord(const SampleTitle &title, const QUrl &mediaBase)
{
    return {{"id", title.id},
            {"slug", s(title.slug)},
            {"title", s(title.title)},
            {"post_type", s(title.postType)},
            {"imdb_rate", title.imdb},
            {"release_year", title.year},
            {"persian_plot", s(title.plot)},
            {"genres", SampleJson::array({{{"id", 1}, {"title", s(title.genre)}, {"slug", s(title.genre)}}})},
            {"images", images(title, mediaBase)}};
}

// The id and the avatar link agree with what DevProfile::user() gives before an avatar change.
// Verification and subscription are fixed here, whatever the DevProfile settings say.
SampleJson userRecord(const SampleAccount &account, const QUrl &mediaBase)
{
    return {{"id", 7},
            {"name", s(account.name)},
            {"email", s(account.email)},
            {"email_verified_at", "2024-01-01T00:00:00Z"},
            {"avatar", {{"url", s(mediaBase.toString() + QStringLiteral("/avatars/7.png"))}}},
            {"subscription", nullptr}};
}
