// Groups a 5,000-file series tree (10 seasons, 5 versions each, 100 episodes per version) and prints
// the time; exits non-zero when the grouping is wrong, whatever the time.
#include "data/download_groups.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The tree, the expected ids and the printed figures are all computed from these sizes, so the
// seasons, episodes or runs can change here alone.
constexpr int kSeasons = 10;
constexpr int kEpisodes = 100;
constexpr int kRuns = 20;

struct VersionNode {
    const char *key;
    const char *fileType;
    const char *codec;
};
// The order of the rows decides the ids: in season 1 the first row gets 1 to 100 and the second
// 101 to 200. check() refers to rows by index and expects three soft-subtitled qualities, so
// adding, removing or moving a row means changing it too.
constexpr VersionNode kVersions[] = {{"1080p", "SoftSub", "x264"},
                                     {"1080p_x265", "SoftSub", "x265"},
                                     {"720p", "SoftSub", "x264"},
                                     {"480p", "SoftSub", "x264"},
                                     {"dubbed_720p", "Dubbed", "x264"}};
constexpr int kFiles = kSeasons * int(std::size(kVersions)) * kEpisodes;

// Nests season key, version key, then info and urls, and numbers the files with one counter that
// runs through the whole tree. An id is therefore (season - 1) x 500 + row x 100 + episode: season
// 2, 720p (row 2), episode 1 is 500 + 200 + 1 = 701. check() relies on this numbering.
Json seriesTree()
{
    Json seasons = Json::object();
    int id = 0;
    for (int season = 1; season <= kSeasons; ++season) {
        Json versions = Json::object();
        for (const VersionNode &version : kVersions) {
            Json urls = Json::array();
            for (int episode = 1; episode <= kEpisodes; ++episode) {
                ++id;
                // The episode is text, not a number, and id % 4 spreads the urls over dl1 to dl4:
                // id 1 becomes dl2/series/s1/e1.1080p.mkv.
                urls.push_back({{"id", id},
                                {"episode", std::to_string(episode)},
                                {"size", "420 MB"},
                                {"file_url", "dl" + std::to_string(1 + id % 4) + "/series/s" + std::to_string(season)
                                                 + "/e" + std::to_string(episode) + "." + version.key + ".mkv"}});
            }
            // File type and codec are given once per version, in info; the file entries have
            // neither field.
            versions[version.key] = {{"info", {{"file_type", version.fileType},
                                               {"codec", version.codec},
                                               {"title_extra", "WEB-DL"}}},
                                     {"urls", std::move(urls)}};
        }
        seasons["season_" + std::to_string(season)] = std::move(versions);
    }
    return Json{{"data", std::move(seasons)}};
}

// Empty when the groups are right, else what is wrong.
QString check(const QList<DownloadGroup> &groups)
{
    // Checked first because the loop indexes groups by season.
    if (groups.size() != kSeasons)
        return QStringLiteral("%1 groups, not %2").arg(groups.size()).arg(kSeasons);
    qint64 expectedId = 0;
    for (int season = 1; season <= kSeasons; ++season) {
        // Seasons must come in numeric order. Sorted as text, season_10 would precede season_2,
        // and the title of the second group would then be wrong.
        const DownloadGroup &group = groups[season - 1];
        if (group.title != QStringLiteral("فصل %1").arg(season))
            return QStringLiteral("group %1 is titled %2").arg(season).arg(group.title);
        // x265 files apart from the others of their version, the dubbed version last.
        if (group.fileTypeGroups.size() != 3)
            return QStringLiteral("season %1 has %2 file-type groups").arg(season).arg(group.fileTypeGroups.size());
        if (group.fileTypeGroups[0].qualityGroups.size() != 3)
            return QStringLiteral("season %1 has %2 soft-subtitled qualities")
                .arg(season)
                .arg(group.fileTypeGroups[0].qualityGroups.size());
        // Files come out in version order (1080p, 720p and 480p, then x265, then dubbed): ids per version.
        const int order[] = {0, 2, 3, 1, 4};
        // Runs on across the file-type groups, since order lists the qualities of the whole season
        // in one sequence.
        int slot = 0;
        for (const DownloadFileTypeGroup &type : group.fileTypeGroups) {
            for (const DownloadQualityGroup &quality : type.qualityGroups) {
                // Turns the output position back into a row of kVersions. For season 3 the fourth
                // quality is x265: expectedId is 1000 and order[3] is 1, so its files start at
                // 1000 + 100 + 1 = 1101.
                const qint64 first = expectedId + order[slot++] * kEpisodes + 1;
                if (quality.files.size() != kEpisodes)
                    return QStringLiteral("season %1, %2: %3 files").arg(season).arg(quality.title).arg(quality.files.size());
                for (int i = 0; i < kEpisodes; ++i) {
                    const Resource &file = quality.files[i];
                    if (file.id() != first + i)
                        return QStringLiteral("season %1: file %2 where %3 belongs").arg(season).arg(file.id()).arg(first + i);
                    // seriesTree() puts no season_number on a file, so the grouping has to add it.
                    if (file.string("season_number") != QString::number(season))
                        return QStringLiteral("file %1 lost its season").arg(file.id());
                }
            }
        }
        expectedId += qint64(std::size(kVersions)) * kEpisodes;
    }
    return expectedId == kFiles ? QString() : QStringLiteral("%1 files, not %2").arg(expectedId).arg(kFiles);
}

} // namespace

int main()
{
    const Json tree = seriesTree();
    std::vector<double> times;
    QList<DownloadGroup> groups;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        // From the second run on, the assignment also frees the previous result, and that time is
        // counted too.
        groups = buildDownloadGroups(tree);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const QString problem = check(groups);
    // Read before the sort, after which front() is the fastest run instead.
    const double first = times.front();
    std::sort(times.begin(), times.end());
    std::printf("buildDownloadGroups: %d files in %d seasons: first run %.2f ms, median %.2f ms, best %.2f ms "
                "(goal: under 20 ms)\n",
                kFiles, kSeasons, first, times[times.size() / 2], times.front());
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "wrong grouping: %s\n", qPrintable(problem));
        return 1;
    }
    return 0;
}
