/*
 * Builds the detailed JSON records of two titles and registers the routes that serve them, along
 * with the routes that read and change follow and mark state. A record starts as the title's
 * catalogue post and is then overwritten and extended field by field, with helpers producing its
 * cast and genre lists. The two records carry similar facts under different keys and types, so an
 * edit to one does not carry over to the other. Records are built anew for each request, while the
 * follow and mark sets live in the SampleDetail object. The handlers keep its address, so it must
 * stay alive and in place while the server can call them.
 */
#include "detail.h"

#include "catalogue.h"
#include "experiences.h"

namespace {

// Converts to UTF-8, the encoding the JSON strings need, so text outside ASCII survives.
std::string s(const QString &text)
{
    return text.toStdString();
}

// One row of the cast tables below. An episode count of 0 means that the entry carries no count at
// all, not that it reports zero.
struct CastMember {
    const char *name;
    const char *role;
    const char *type;   // actor, director or creator
    int episodes;
};

// Numbers the members consecutively from firstAvatar in table order, and uses the number both as
// the entry's id and as its picture's file name. With 5001 the third member becomes 5003 and
// points to /avatars/5003.png under the media base. Inserting a row therefore shifts the ids and
// pictures of the rows after it.
SampleJson castList(const QUrl &mediaBase, int firstAvatar, const std::vector<CastMember> &members)
{
    SampleJson list = SampleJson::array();
    int n = 0;
    for (const CastMember &m : members) {
        const int id = firstAvatar + n++;
        // The slug is only lowercased and has its spaces replaced, so "Nils Åberg" becomes
        // "nils-åberg" with its letter kept. The role is sent under two keys, for directors and
        // creators as well as for actors.
        SampleJson entry = {{"id", id},
                            {"name", m.name},
                            {"slug", QString::fromUtf8(m.name).toLower().replace(u' ', u'-').toStdString()},
                            {"cast_type", m.type},
                            {"role", m.role},
                            {"character_name", m.role},
                            {"avatar", {{"url", s(mediaBase.toString() + QStringLiteral("/avatars/%1.png").arg(id))}}}};
        // The key is left out for a film's cast, so a reader has to cope with its absence.
        if (m.episodes > 0)
            entry["episode_count"] = m.episodes;
        list.push_back(std::move(entry));
    }
    return list;
}

// The ids are positions in the given list, starting at 1, and not lasting genre numbers:
// "thriller" is 3 in the film's record and 4 in the series'. Only the slug identifies a genre
// across titles.
SampleJson genres(std::initializer_list<std::pair<const char *, const char *>> list)
{
    SampleJson result = SampleJson::array();
    int id = 1;
    for (const auto &[slug, title] : list)
        result.push_back({{"id", id++}, {"slug", slug}, {"title", title}});
    return result;
}

// The film's record. Title 101 must stay in the catalogue, because the pointer from the lookup is
// dereferenced straight away.
SampleJson silentHarbor(const QUrl &mediaBase)
{
    const SampleTitle *title = catalogueTitle(101);
    // The catalogue post has to come first: the assignments below replace its values where a key
    // exists already and add the key where it does not.
    SampleJson post = cataloguePost(*title, mediaBase);
    post["title_fa"] = "بندر خاموش";
    post["original_title"] = "Silent Harbor";
    post["persian_plot"] =
        "در شبی طوفانی، نگهبان فانوسی دورافتاده نور کشتی‌ای را می‌بیند که سی سال پیش غرق شده است. "
        "او برای پیدا کردن راز کشتی گمشده، به گذشته‌ی شهری کوچک و ساکنانی سفر می‌کند که هر کدام تکه‌ای از "
        "حقیقت را پنهان کرده‌اند؛ حقیقتی که می‌تواند آرامش بندر را برای همیشه بر هم بزند.";
    post["english_plot"] = "A lighthouse keeper sees the light of a ship that sank thirty years ago.";
    post["imdb_rate"] = 7.8;
    post["release_year"] = 2023;
    // In seconds: 7860 is 2 hours and 11 minutes.
    post["runtime_seconds"] = 7860;
    post["is_subtitled"] = true;
    // A string here, while the series sends a boolean under the same key, so a reader meets both
    // types.
    post["is_dubbed"] = "1";
    post["top250_imdb_rank"] = 45;
    // The text and the two counts below state the same 14 wins and 37 nominations, so they have to
    // be changed together.
    post["awards_text"] = "Won 2 Oscars. 14 wins & 37 nominations total";
    post["award_count"] = 14;
    post["nomination_count"] = 37;
    post["genres"] = genres({{"drama", "درام"}, {"mystery", "معمایی"}, {"thriller", "هیجانی"},
                             {"crime", "جنایی"}, {"romance", "عاشقانه"}, {"history", "تاریخی"}});
    // Ids belong to their list and not to the person: Mara Lindqvist is 601 here, 602 among the
    // creators and 5001 in the cast.
    post["directors"] = SampleJson::array({{{"id", 601}, {"title", "Mara Lindqvist"}}});
    post["creators"] = SampleJson::array({{{"id", 602}, {"title", "Mara Lindqvist"}},
                                          {{"id", 603}, {"title", "Jonas Ekdahl"}},
                                          {{"id", 604}, {"title", "Ida Brandt"}}});
    post["countries"] = SampleJson::array({{{"id", 1}, {"title", "🇸🇪 Sweden"}},
                                           {{"id", 2}, {"title", "🇳🇴 Norway"}},
                                           {{"id", 3}, {"title", "🇩🇰 Denmark"}}});
    post["languages"] = SampleJson::array({{{"id", 1}, {"title", "سوئدی"}}, {{"id", 2}, {"title", "انگلیسی"}}});
    post["streaming_channels"] = SampleJson::array({{{"id", 1}, {"title", "Nordlys Pictures"}}});
    // The three shapes of scores: a number in the quick metadata, a text under its own key and
    // entries of a ratings list.
    post["fast_meta"] = {{"rotten_tomatoes", 93},
                         {"metacritic", "74/100"},
                         {"imdb_rating_value", 7.8},
                         {"ratings", SampleJson::array({{{"source", "Internet Movie Database"}, {"value", "7.8/10"}},
                                                        {{"source", "Rotten Tomatoes"}, {"value", "93%"}},
                                                        {{"source", "Metacritic"}, {"value", "74/100"}}})}};
    // Twenty rows take the ids 5001 to 5020. The series starts at 5101, so the two ranges stay
    // apart as long as this table has at most 100 rows.
    post["cast"] = castList(
        mediaBase, 5001,
        {{"Mara Lindqvist", "کارگردان", "director", 0}, {"Jonas Ekdahl", "نویسنده", "creator", 0},
         {"Erik Holm", "Anders Vik", "actor", 0},       {"Sofia Berg", "Lena Vik", "actor", 0},
         {"Nils Åberg", "Captain Rask", "actor", 0},    {"Karin Dahl", "Mrs. Rask", "actor", 0},
         {"Olle Strand", "Young Anders", "actor", 0},   {"Freja Lund", "Elsa", "actor", 0},
         {"Gustav Nyberg", "Harbor Master", "actor", 0}, {"Astrid Falk", "Doctor Ström", "actor", 0},
         {"Henrik Sjö", "Priest", "actor", 0},          {"Tove Ek", "Teacher", "actor", 0},
         {"Axel Wiik", "Fisherman", "actor", 0},        {"Linnea Borg", "Innkeeper", "actor", 0},
         {"Viktor Hed", "Sailor", "actor", 0},          {"Maja Sund", "Radio Operator", "actor", 0},
         {"Emil Kask", "Policeman", "actor", 0},        {"Greta Alm", "Old Woman", "actor", 0},
         {"Oskar Frid", "Smuggler", "actor", 0},        {"Ebba Rund", "Narrator", "actor", 0}});
    return post;
}

// The series' record, built in the same way from title 201, which must likewise be in the
// catalogue. Only here are an end year and episode counts set.
SampleJson northStation(const QUrl &mediaBase)
{
    const SampleTitle *title = catalogueTitle(201);
    SampleJson post = cataloguePost(*title, mediaBase);
    post["title_fa"] = "ایستگاه شمالی";
    post["original_title"] = "North Station";
    post["persian_plot"] =
        "کارکنان یک ایستگاه تحقیقاتی در دورترین نقطه‌ی شمال، با ناپدید شدن یکی از همکارانشان در دل زمستان قطبی "
        "روبه‌رو می‌شوند و هر قسمت، پرده‌ای تازه از رازهای ایستگاه را کنار می‌زند.";
    post["imdb_rate"] = 8.5;
    post["release_year"] = 2022;
    post["end_year"] = 2025;
    // 45 minutes, in seconds.
    post["runtime_seconds"] = 2700;
    post["is_subtitled"] = true;
    post["is_dubbed"] = true;
    post["top250_imdb"] = true;
    post["top250_imdb_rank"] = 300;
    post["genres"] = genres({{"drama", "درام"}, {"mystery", "معمایی"}, {"sci-fi", "علمی تخیلی"},
                             {"thriller", "هیجانی"}, {"adventure", "ماجرایی"}, {"horror", "وحشت"}});
    // The makers come under another key than the film's creators, and each is named by "name"
    // instead of "title".
    post["created_by"] = SampleJson::array({{{"id", 701}, {"name", "Aino Virtanen"}}, {{"id", 702}, {"name", "Leo Koski"}}});
    post["countries"] = SampleJson::array({{{"id", 4}, {"title", "🇫🇮 Finland"}}, {{"id", 5}, {"title", "🇮🇸 Iceland"}}});
    // A single text, where the film has a list of objects under "languages". The network below is
    // likewise one object instead of a list of channels.
    post["language"] = "فنلاندی";
    post["network"] = {{"id", 9}, {"title", "Polar One"}};
    post["metacritic"] = {{"score", 7.4}};
    // The ratings list holds one source only, and the Metacritic score stands outside this block,
    // as a number in an object of its own.
    post["fast_meta"] = {{"streaming_status", "در حال پخش"},
                         {"streaming_day", "شنبه"},
                         {"prizes", {{"wins", 3}}},
                         {"awards", SampleJson::array({{{"title", "Emmy"}, {"wins", 2}}})},
                         {"ratings", SampleJson::array({{{"source", "Rotten Tomatoes"}, {"value", "88%"}}})}};
    // The counts fall from 24 to 2 down the table. The two creators have 0, so their entries come
    // without one.
    post["cast"] = castList(
        mediaBase, 5101,
        {{"Aino Virtanen", "سازنده", "creator", 0}, {"Leo Koski", "سازنده", "creator", 0},
         {"Mikko Laine", "Dr. Halla", "actor", 24},  {"Saara Niemi", "Ilona", "actor", 24},
         {"Juho Heikkinen", "Tero", "actor", 22},   {"Emilia Salo", "Kaisa", "actor", 20},
         {"Ville Mäkinen", "Commander", "actor", 18}, {"Noora Aalto", "Pilot", "actor", 16},
         {"Antti Korhonen", "Engineer", "actor", 16}, {"Helmi Rantanen", "Medic", "actor", 14},
         {"Oskari Lehto", "Radio", "actor", 12},     {"Venla Kallio", "Cook", "actor", 12},
         {"Eero Hiltunen", "Geologist", "actor", 10}, {"Iida Lahti", "Biologist", "actor", 9},
         {"Topi Peltonen", "Guard", "actor", 8},     {"Aada Hakala", "Journalist", "actor", 6},
         {"Lauri Jokinen", "Driver", "actor", 5},    {"Siiri Ojala", "Daughter", "actor", 4},
         {"Kalle Manninen", "Stranger", "actor", 3}, {"Elli Vainio", "Narrator", "actor", 2}});
    return post;
}

} // namespace

SampleDetail::SampleDetail(QUrl mediaBase) : m_mediaBase(std::move(mediaBase)) {}

// A free function, so a record can be had without a SampleDetail object. The slug must match
// exactly, case included.
SampleJson sampleFullRecord(const QString &slug, const QUrl &mediaBase)
{
    if (slug == QLatin1String("silent-harbor"))
        return silentHarbor(mediaBase);
    if (slug == QLatin1String("north-station"))
        return northStation(mediaBase);
    // Becomes a JSON null, not an empty object, so callers can tell an unknown slug by is_null().
    return nullptr;
}

SampleJson SampleDetail::fullRecord(const QString &slug) const
{
    return sampleFullRecord(slug, m_mediaBase);
}

void SampleDetail::install(TestServer &server, std::function<bool(const TestRequest &)> authorized,
                           std::function<TestResponse(const SampleJson &body, int status)> answer)
{
    for (const char *slug : {"silent-harbor", "north-station"}) {
        const QString path = QStringLiteral("/api/posts/") + QLatin1String(slug);
        // The slug is copied into a QString of the handler's own, and the record is built when the
        // request comes in. This route does not check the token, unlike those under /api/user/.
        server.on("GET", path, [this, answer, slug = QString::fromLatin1(slug)](const TestRequest &) {
            return answer({{"data", fullRecord(slug)}}, 200);
        });
    }
    // Wraps a handler so that the token is checked first: a refused request gets 401 and never
    // reaches the code that changes a set. The callbacks are captured by value because the
    // handlers run long after install has returned.
    const auto guarded = [authorized, answer](std::function<TestResponse(const TestRequest &)> handler) {
        return [authorized, answer, handler](const TestRequest &request) {
            if (!authorized(request))
                return answer({{"message", "Unauthenticated."}}, 401);
            return handler(request);
        };
    };
    // Exact paths per title: the files route of the playback data holds the prefix. Every title the
    // stand-in serves a page of has them, the franchise titles too: a signed-in page asks for its
    // status as it opens.
    std::vector<int> ids;
    // Pointers to the two lists let one loop walk both without copying them.
    for (const auto *titles : {&catalogueTitles(), &experienceTitles()}) {
        for (const SampleTitle &title : *titles)
            ids.push_back(title.id);
    }
    for (const int id : ids) {
        const QString base = QStringLiteral("/api/user/posts/%1/").arg(id);
        // Reads the sets at the time of the request, so it reflects each earlier POST or DELETE.
        // The sets hold title ids only, so the state is common to all accounts and tokens.
        server.on("GET", base + QStringLiteral("status"), guarded([this, id, answer](const TestRequest &) {
            return answer({{"data", {{"is_followed", m_followed.contains(id)}, {"is_marked", m_marked.contains(id)}}}}, 200);
        }));
        // Each name is paired with the address of its member set. The handlers copy that pointer,
        // not the set, so they change the same state that status, followed() and marked() read.
        for (const auto &[name, set] : {std::pair{"follow", &m_followed}, std::pair{"mark", &m_marked}}) {
            server.on("POST", base + QLatin1String(name), guarded([set, id, answer](const TestRequest &) {
                // Inserting an id that is already there changes nothing, so a repeated POST still
                // answers 200.
                set->insert(id);
                return answer({{"message", "ok"}}, 200);
            }));
            server.on("DELETE", base + QLatin1String(name), guarded([set, id, answer](const TestRequest &) {
                // Removing an id that is not in the set is no error either: the answer is the same
                // 200.
                set->remove(id);
                return answer({{"message", "ok"}}, 200);
            }));
        }
    }
}
