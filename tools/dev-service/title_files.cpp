/*
 * Builds the files of one film and one series in the constructor and answers lookups from them.
 * The film is a flat array; the series is an object of seasons, each split by version and quality
 * into episode lists, and answer() sends both shapes as they are. The constructor also flattens
 * them into m_records, film first, which file() and postOf() search by file id.
 */
#include "title_files.h"

namespace {

// Both ids must match entries of sampleTitles(), since answer() and postOf() identify the titles
// by these numbers.
constexpr int kFilmId = 101;     // silent-harbor
constexpr int kSeriesId = 201;   // north-station

std::string s(const QString &text)
{
    return text.toStdString();
}

} // namespace

SampleTitleFiles::SampleTitleFiles(const QUrl &mediaBase)
{
    const QString base = mediaBase.toString();
    const std::string plain = s(base + QStringLiteral("/clips/testsrc.mp4"));
    const std::string tracks = s(base + QStringLiteral("/clips/tracks.mkv"));
    const std::string srt = s(base + QStringLiteral("/subtitles/fa.srt"));
    const std::string vtt = s(base + QStringLiteral("/subtitles/fa.vtt"));

    // The records differ in the members they hold: the third and the last have no subtitle_url,
    // and the flags come as a boolean, a number and the text Yes.
    m_film = SampleJson::array({
        {{"id", 30101}, {"title", "Silent Harbor 1080p WEB-DL"}, {"quality", "1080"}, {"file_type", "SoftSub"},
         {"codec", "hevc"}, {"encode", "10bit"}, {"source", "WEB-DL"}, {"size", "2.1 GB"}, {"encoder", "PSA"},
         {"url", tracks}, {"subtitle_url", srt}},
        {{"id", 30102}, {"title", "Silent Harbor 720p"}, {"quality", "720"}, {"file_type", "SoftSub"},
         {"codec", "x264"}, {"source", "WEB-DL"}, {"size", "950 MB"}, {"url", plain}, {"subtitle_url", vtt}},
        {{"id", 30103}, {"title", "Silent Harbor Dubbed 1080p"}, {"quality", "1080"}, {"file_type", "Dubbed"},
         {"codec", "x264"}, {"source", "BluRay"}, {"size", "2.4 GB"}, {"url", plain}},
        {{"id", 30104}, {"title", "Silent Harbor 2160p"}, {"quality", "2160"}, {"file_type", "SoftSub"},
         {"codec", "hevc"}, {"encode", "10bit"}, {"source", "BluRay"}, {"is_4k", true}, {"is_hdr", 1},
         {"size", "7.8 GB"}, {"url", tracks}, {"subtitle_url", srt}},
        {{"id", 30105}, {"title", "Silent Harbor Extended Cut"}, {"quality", "1080"}, {"file_type", "Raw"},
         {"edition", "Extended Cut"}, {"extended", "Yes"}, {"source", "BluRay"}, {"size", "3.2 GB"}, {"url", plain}},
    });

    // Three seasons of eight to ten episodes, each in two versions and three qualities.
    m_series = SampleJson::object();
    // Incremented before use, so the series runs from 40001 to 40162: six variants of 8 + 10 + 9
    // episodes. The loop order decides which file gets which id.
    int nextId = 40000;
    const int episodesOf[] = {8, 10, 9};
    for (int season = 1; season <= 3; ++season) {
        SampleJson nodes = SampleJson::object();
        for (const char *version : {"SoftSub", "Dubbed"}) {
            for (const int quality : {1080, 720, 480}) {
                SampleJson urls = SampleJson::array();
                for (int episode = 1; episode <= episodesOf[season - 1]; ++episode) {
                    // version is a char pointer; the string_view makes the comparison look at the
                    // text instead of the address.
                    const bool soft = std::string_view(version) == "SoftSub";
                    // Only 1080p passes 1024 and is shown in GB: episode 1 has 1457, which gives
                    // 1.42 GB, while 720p starts at 725 MB.
                    const int megabytes = quality == 1080 ? 1450 + episode * 7 : quality == 720 ? 720 + episode * 5 : 310 + episode;
                    SampleJson file{{"id", ++nextId},
                                    {"title", s(QStringLiteral("North Station S%1E%2 %3p").arg(season).arg(episode).arg(quality))},
                                    {"episode", episode},
                                    {"season", season},
                                    {"quality", std::to_string(quality)},
                                    {"size", megabytes >= 1024 ? s(QString::number(megabytes / 1024.0, 'f', 2) + " GB")
                                                               : std::to_string(megabytes) + " MB"},
                                    {"url", episode % 2 ? plain : tracks}};
                    if (quality == 1080)
                        file["codec"] = "x264";
                    // Dubbed files get no subtitle_url at all. For SoftSub, odd episodes take the
                    // SRT and even ones the VTT.
                    if (soft)
                        file["subtitle_url"] = episode % 2 ? srt : vtt;
                    urls.push_back(file);
                }
                const std::string key = std::string(version) + "-" + std::to_string(quality) + "p";
                nodes[key] = {{"urls", urls},
                              {"info", {{"file_type", version}, {"quality", std::to_string(quality) + "p"},
                                        {"source", "WEB-DL"}}}};
            }
        }
        m_series["season_" + std::to_string(season)] = nodes;
    }

    for (const SampleJson &file : m_film) {
        // Members are added to a copy, so vtt_url shows up in file() but not in the lists from
        // answer().
        SampleJson record = file;
        record["vtt_url"] = vtt;
        m_records.push_back(record);
    }
    // Marks the boundary that postOf() relies on: indexes 0 to 4 are the film, later ones the
    // series. It has to be taken between the two loops.
    m_filmRecords = m_records.size();
    for (const auto &[seasonKey, nodes] : m_series.items()) {
        for (const auto &[nodeKey, node] : nodes.items()) {
            for (const SampleJson &file : node.at("urls")) {
                SampleJson record = file;
                // Episode files carry no file_type of their own; it is stored once per node, so it
                // is copied down for lookups of a single file.
                record["file_type"] = node.at("info").at("file_type");
                record["vtt_url"] = vtt;
                m_records.push_back(record);
            }
        }
    }
}

std::optional<SampleJson> SampleTitleFiles::answer(int postId) const
{
    if (postId == kFilmId)
        return SampleJson{{"data", m_film}};
    if (postId == kSeriesId)
        return SampleJson{{"data", m_series}};
    return std::nullopt;
}

// The result points into m_records, so it must not be used after this object is gone. An id that
// is not there gives null.
const SampleJson *SampleTitleFiles::file(int fileId) const
{
    for (const SampleJson &record : m_records) {
        if (record.at("id").get<int>() == fileId)
            return &record;
    }
    return nullptr;
}

int SampleTitleFiles::postOf(int fileId) const
{
    for (size_t i = 0; i < m_records.size(); ++i) {
        if (m_records[i].at("id").get<int>() == fileId)
            return i < m_filmRecords ? kFilmId : kSeriesId;
    }
    // Zero stands for an unknown file; no sample title has that id.
    return 0;
}
