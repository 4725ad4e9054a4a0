#include "profile_lists.h"

#include "catalogue.h"

namespace sampleprofilelists {

namespace {

std::string s(const QString &text)
{
    return text.toStdString();
}

SampleJson titleRecord(int id, const QUrl &mediaBase)
{
    const SampleTitle *title = sampleTitle(id);
    return title ? postRecord(*title, mediaBase) : SampleJson::object();
}

} // namespace

SampleJson historyRecords(const QUrl &mediaBase)
{
    const QString clips = mediaBase.toString() + QStringLiteral("/clips/");
    SampleJson records = SampleJson::array();
    // Position 0, a file without id, link, quality or episode: only its page can open.
    records.push_back({{"id", 951},
                       {"position", 0},
                       {"file", {{"title", "Paper Orbit trailer"}}},
                       {"post", titleRecord(103, mediaBase)},
                       {"updated_at", "2024-04-20T18:00:00Z"}});
    // A link and no id; a minute and five seconds in.
    records.push_back({{"id", 952},
                       {"position_seconds", 65},
                       {"file", {{"title", "The Last Tram 720p"}, {"quality", "720"}, {"url", s(clips + QStringLiteral("testsrc.mp4"))}}},
                       {"resource", titleRecord(104, mediaBase)},
                       {"updated_at", "2024-04-18T18:00:00Z"}});
    // An hour, two minutes and five seconds into a film file the service knows by id.
    records.push_back({{"id", 953},
                       {"played_seconds", "3725"},
                       {"product_file", {{"id", 10202}, {"resolution", "720"}, {"title", "Desert Lights 720p"}}},
                       {"post_data", titleRecord(102, mediaBase)},
                       {"updated_at", "2024-04-15T18:00:00Z"}});
    // An episode of the second season, its title nested in the file.
    records.push_back({{"id", 954},
                       {"current_time", 1312.6},
                       {"product_file_id", 20232},
                       {"product_file",
                        {{"season", 2}, {"episode", 3}, {"quality", "720"}, {"title", "Glass City S2E3 720p"},
                         {"url", s(clips + QStringLiteral("testsrc.mp4"))}, {"post", titleRecord(202, mediaBase)}}},
                       {"updated_at", "2024-04-10T18:00:00Z"}});
    // "post" is a number: the title is built from the flat members.
    const SampleTitle *winter = sampleTitle(105);
    records.push_back({{"id", 955},
                       {"position", 0},
                       {"post", 105},
                       {"post_id", 105},
                       {"post_slug", s(winter ? winter->slug : QString())},
                       {"title", s(winter ? winter->title : QString())},
                       {"file", {{"episode_number", "4"}, {"label", "1080p"}}},
                       {"updated_at", "2024-04-01T18:00:00Z"}});
    return records;
}

void addVisitDates(SampleJson &viewed, const QUrl &mediaBase)
{
    const char *const dates[][2] = {{"last_viewed_at", "2024-03-05T10:07:00Z"},
                                    {"viewed_at", "2024-04-11 18:30:00"},
                                    {"created_at", "2 روز پیش"}};
    size_t i = 0;
    for (const auto &[key, value] : dates) {
        if (i < viewed.size())
            viewed[i][key] = value;
        ++i;
    }
    // A number as "post" beside another title's object: the record itself is the title.
    if (viewed.size() > 3) {
        viewed[3]["post"] = viewed[3].value("id", 0);
        viewed[3]["resource"] = titleRecord(201, mediaBase);
        viewed[3]["last_viewed_at"] = "2024-02-28T23:59:00+03:30";
    }
}

void install(TestServer &server, const QUrl &mediaBase, std::function<bool(const TestRequest &)> authorized,
             std::function<TestResponse(const SampleJson &body, int status)> answer,
             std::function<const QSet<int> &()> marked)
{
    server.on("GET", QStringLiteral("/api/user/posts/marked"), [=](const TestRequest &request) {
        if (!authorized(request))
            return answer({{"message", "Unauthenticated."}}, 401);
        SampleJson data = SampleJson::array();
        for (const SampleTitle &title : catalogueTitles()) {
            if (marked().contains(title.id))
                data.push_back(cataloguePost(title, mediaBase));
        }
        return answer({{"data", data}, {"meta", {{"current_page", 1}, {"per_page", 30}, {"total", data.size()}}}}, 200);
    });
}

} // namespace sampleprofilelists
