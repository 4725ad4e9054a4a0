/*
 * Serves what the player needs: file lists, single files, watch history, subtitles and clips. The
 * constructor fills m_files, pairs of a title id and a JSON record, and seeds m_history; install()
 * then registers handlers that read both and turn to m_titleFiles for files that m_files lacks. Of
 * these handlers only the history POST changes state, and it keeps m_history newest first with one
 * entry per file. The handlers capture `this`, so the object must live as long as the server may
 * call them.
 */
#include "playback.h"

#include "experiences.h"
#include "profile_lists.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

std::string s(const QString &text)
{
    return text.toStdString();
}

// The same two cues as kVtt. SRT numbers its cues and writes milliseconds after a comma, while
// WebVTT needs its header line and a dot.
const char kSrt[] = "1\n00:00:01,000 --> 00:00:04,000\nسلام، به پخش آزمایشی خوش آمدید.\n\n"
                    "2\n00:00:05,000 --> 00:00:09,000\nاین زیرنویس فارسی برای آزمایش است.\n";
const char kVtt[] = "WEBVTT\n\n00:00:01.000 --> 00:00:04.000\nسلام، به پخش آزمایشی خوش آمدید.\n\n"
                    "00:00:05.000 --> 00:00:09.000\nاین زیرنویس فارسی برای آزمایش است.\n";

// The clip names the run script makes.
const char kPlainClip[] = "testsrc.mp4";
const char kTracksClip[] = "tracks.mkv";

// The Persian digits run from U+06F0 in order, so 12 becomes U+06F1 U+06F2. For non-negative
// numbers only: a minus sign has no digit value.
QString persianDigits(int number)
{
    QString text = QString::number(number);
    for (QChar &c : text)
        c = QChar(0x06F0 + c.digitValue());
    return text;
}

SampleJson message(const char *text)
{
    return {{"message", text}};
}

TestResponse json(const SampleJson &value, int status = 200)
{
    return TestResponse::json(QByteArray::fromStdString(value.dump()), status);
}

// A title whose page the stand-in serves from its list of titles: a sample or a franchise title.
const SampleTitle *servedTitle(int id)
{
    // Sample titles are tried first, so one would win if a franchise title had the same id. Null
    // if neither list has it.
    const SampleTitle *title = sampleTitle(id);
    return title ? title : experienceTitle(id);
}

// A missing, non-numeric, zero or negative value gives the fallback: page=0 reads as 1 and
// per_page=-5 as 30. historyPage divides by the page size and relies on this.
int intQuery(const TestRequest &request, const QString &key, int fallback)
{
    bool ok = false;
    const int value = request.queryValue(key).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

} // namespace

// Members are initialised in the order the class declares them, so m_mediaBase must be declared
// before m_titleFiles, which is built from it.
SamplePlayback::SamplePlayback(Settings settings, QUrl mediaBase)
    : m_settings(std::move(settings)), m_mediaBase(std::move(mediaBase)), m_titleFiles(m_mediaBase)
{
    // install() serves this content under /media/clips/ and /media/subtitles/, so the links lead
    // there when the media base is this server's /media address.
    const QString base = m_mediaBase.toString();
    const auto clip = [&](const char *name) { return s(base + QStringLiteral("/clips/") + QLatin1String(name)); };
    const std::string srt = s(base + QStringLiteral("/subtitles/fa.srt"));
    const std::string vtt = s(base + QStringLiteral("/subtitles/fa.vtt"));

    // Desert Lights, a film in two qualities.
    addFile(102, {{"id", 10201}, {"title", "Desert Lights 1080p"}, {"quality", "1080"}, {"codec", "x264"},
                  {"file_type", "SoftSub"}, {"size", 1860000000}, {"url", clip(kTracksClip)}, {"subtitle_url", vtt},
                  {"duration_seconds", 6150}});
    addFile(102, {{"id", 10202}, {"title", "Desert Lights 720p"}, {"quality", "720"}, {"codec", "x264"},
                  {"file_type", "SoftSub"}, {"size", 980000000}, {"url", clip(kPlainClip)}, {"duration_seconds", 6150}});
    // Glass City, two seasons of three episodes in two qualities.
    for (int season = 1; season <= 2; ++season) {
        for (int episode = 1; episode <= 3; ++episode) {
            for (const int quality : {1080, 720}) {
                // The id encodes season, episode and quality: season 1, episode 2 in 720p is 20000
                // + 100 + 20 + 2 = 20122. The seeded history names that id, so changing the
                // formula means changing the seed.
                SampleJson file{{"id", 20000 + season * 100 + episode * 10 + (quality == 1080 ? 1 : 2)},
                                {"title", s(QStringLiteral("Glass City S%1E%2 %3p").arg(season).arg(episode).arg(quality))},
                                {"season", season},
                                {"episode", episode},
                                {"quality", std::to_string(quality)},
                                {"codec", quality == 1080 ? "x265" : "x264"},
                                {"file_type", "SoftSub"},
                                {"url", clip(episode == 2 ? kTracksClip : kPlainClip)},
                                {"duration_seconds", 2700}};
                // Covers each subtitle case: episode 1 has SRT, episode 2 has WebVTT and episode 3
                // has no subtitle_url at all.
                if (episode != 3)
                    file["subtitle_url"] = episode == 1 ? srt : vtt;
                addFile(202, std::move(file));
            }
        }
    }
    // The franchise titles play too: a film in two qualities, a series' first season of two
    // episodes in two qualities.
    for (const SampleTitle &title : experienceTitles()) {
        // Gives each title a block of 100 ids: 401 starts at 60100 and 408 at 60800. This `base`
        // hides the URL text of the same name, but `clip` still uses the outer one it captured.
        const int base = 60000 + (title.id - 400) * 100;
        const bool film = title.postType == QLatin1String("movie");
        for (int episode = 1; episode <= (film ? 1 : 2); ++episode) {
            for (const int quality : {1080, 720}) {
                const QString name = film ? QStringLiteral("%1 %2p").arg(title.title).arg(quality)
                                          : QStringLiteral("%1 S1E%2 %3p").arg(title.title).arg(episode).arg(quality);
                // Within the block a film uses offsets 1 and 2, a series 11, 12, 21 and 22.
                // Episode 2 of title 401 in 720p is 60122.
                SampleJson file{{"id", base + (film ? 0 : episode * 10) + (quality == 1080 ? 1 : 2)},
                                {"title", s(name)},
                                {"quality", std::to_string(quality)},
                                {"codec", "x264"},
                                {"file_type", "SoftSub"},
                                {"url", clip(quality == 1080 ? kTracksClip : kPlainClip)},
                                {"subtitle_url", srt},
                                {"duration_seconds", film ? 9960 : 3000}};
                // A film's record has neither key. For a series, filesOfPost groups by season.
                if (!film) {
                    file["season"] = 1;
                    file["episode"] = episode;
                }
                addFile(title.id, std::move(file));
            }
        }
    }
    // Nested records as the service sends them; one duration as "h:mm:ss".
    m_history.push_back({20122, 754, {{"updated_at", "2024-05-02T21:10:00Z"}}});
    // Added second because the list runs newest first. 1:42:30 is 6150 seconds, the
    // duration_seconds of the same file.
    m_history.push_back({10201, 1520, {{"duration", "1:42:30"}, {"updated_at", "2024-05-01T20:00:00Z"}}});
}

// Files are listed in the order they are added here, so callers add the better quality first.
void SamplePlayback::addFile(int postId, SampleJson file)
{
    m_files.emplace_back(postId, std::move(file));
}

// Looks only in m_files; callers try m_titleFiles when this gives null. The pointer goes stale if
// m_files grows, so don't keep it across addFile.
const SampleJson *SamplePlayback::file(int fileId) const
{
    for (const auto &[postId, record] : m_files) {
        if (record.at("id").get<int>() == fileId)
            return &record;
    }
    return nullptr;
}

// The shape of "data" depends on the title: an object of seasons for a series, a flat array for a
// film or an unknown id. Without files, either one is simply empty.
SampleJson SamplePlayback::filesOfPost(int postId) const
{
    const SampleTitle *title = servedTitle(postId);
    if (title && title->postType != QLatin1String("movie")) {
        // A series: its files by season.
        SampleJson seasons = SampleJson::object();
        for (const auto &[owner, record] : m_files) {
            if (owner != postId)
                continue;
            // Glass City yields season_1 and season_2 with six files each. A record without a
            // season counts as season 1.
            const std::string key = "season_" + std::to_string(record.value("season", 1));
            if (!seasons.contains(key))
                seasons[key] = {{"title", s(QStringLiteral("فصل ") + persianDigits(record.value("season", 1)))},
                                {"files", SampleJson::array()}};
            seasons[key]["files"].push_back(record);
        }
        return {{"data", seasons}};
    }
    SampleJson files = SampleJson::array();
    for (const auto &[owner, record] : m_files) {
        if (owner == postId)
            files.push_back(record);
    }
    return {{"data", files}};
}

// Builds the nested record for one history entry: the file, its title if one is served, then the
// entry's extra fields.
SampleJson SamplePlayback::record(const HistoryEntry &entry) const
{
    // The id depends on the file, not on the entry's place in the list: file 20122 adds 122 to
    // m_nextHistoryId.
    SampleJson out{{"id", m_nextHistoryId + entry.fileId % 1000}, {"position", entry.position}};
    int postId = 0;
    for (const auto &[owner, record] : m_files) {
        if (record.at("id").get<int>() == entry.fileId) {
            out["file"] = record;
            postId = owner;
        }
    }
    // Files of the title pages aren't in m_files, so they are looked up separately, along with the
    // title they belong to.
    if (!out.contains("file")) {
        if (const SampleJson *titleFile = m_titleFiles.file(entry.fileId)) {
            out["file"] = *titleFile;
            postId = m_titleFiles.postOf(entry.fileId);
        }
    }
    if (const SampleTitle *title = servedTitle(postId))
        out["post"] = postRecord(*title, m_mediaBase);
    // Merged last, so a key in `extra` replaces one of the same name set above.
    out.update(entry.extra);
    return out;
}

// Pages over two lists as if they were one: the played entries first, then the fixed older
// records.
SampleJson SamplePlayback::historyPage(int page, int perPage) const
{
    SampleJson data = SampleJson::array();
    const SampleJson older = sampleprofilelists::historyRecords(m_mediaBase);
    const int played = int(m_history.size());
    const int total = played + int(older.size());
    // Page 2 of 30 covers indexes 30 to 59, cut off at the total, so a page past the end is empty.
    // With two played entries, index 2 is the first older record.
    for (int i = (page - 1) * perPage; i < std::min(total, page * perPage); ++i)
        data.push_back(i < played ? record(m_history[size_t(i)]) : older[size_t(i - played)]);
    // last_page rounds up: 31 records at 30 a page give (31 + 29) / 30 = 2. With no records it is
    // still 1.
    return {{"data", data},
            {"meta", {{"current_page", page}, {"per_page", perPage}, {"total", total},
                      {"last_page", std::max(1, (total + perPage - 1) / perPage)}}}};
}

// Moves the file to the front of the history with its new position. Returns false and changes
// nothing for an unknown file or a negative position; 0 is accepted.
bool SamplePlayback::saveHistory(int fileId, int position)
{
    // The title pages' files are played too, so their positions are kept like the others'.
    if ((!file(fileId) && !m_titleFiles.file(fileId)) || position < 0)
        return false;
    // Starts as an empty object, not null, because record() merges it with update(), which takes
    // only objects. A file already in the history keeps its old extras, updated_at included.
    SampleJson extra = SampleJson::object();
    const auto it = std::find_if(m_history.begin(), m_history.end(), [&](const HistoryEntry &e) { return e.fileId == fileId; });
    if (it != m_history.end()) {
        extra = it->extra;
        // Erased before the new entry goes in, so a file never appears twice. The extras are
        // copied first, as erasing invalidates `it`.
        m_history.erase(it);
    }
    m_history.insert(m_history.begin(), {fileId, position, extra});
    return true;
}

void SamplePlayback::install(TestServer &server, std::function<bool(const TestRequest &)> authorized)
{
    // Wraps a handler so that an unauthorized request gets 401 before its path or body is
    // examined. Each wrapper holds its own copies of the check and the handler.
    const auto guarded = [authorized](std::function<TestResponse(const TestRequest &)> handler) {
        return [authorized, handler](const TestRequest &request) {
            if (!authorized(request))
                return json(message("Unauthenticated."), 401);
            return handler(request);
        };
    };
    server.on("GET", QStringLiteral("/api/user/watch-history"), guarded([this](const TestRequest &request) {
        return json(historyPage(intQuery(request, QStringLiteral("page"), 1),
                                intQuery(request, QStringLiteral("per_page"), 30)));
    }));
    server.on("POST", QStringLiteral("/api/user/watch-history"), guarded([this](const TestRequest &request) {
        // Answered before the body is read, so a save that fails this way leaves the history as it
        // was.
        if (m_settings.failHistorySaves)
            return json(message("Server Error"), 500);
        SampleJson body;
        try {
            body = SampleJson::parse(request.body.toStdString());
        } catch (const std::exception &) {
            return json(message("The given data was invalid."), 422);
        }
        // The defaults make an absent field fail: a position of -1 is refused by saveHistory, and
        // a file_id of 0 matches nothing in m_files.
        const int fileId = body.value("file_id", 0);
        const int position = body.value("position", -1);
        if (!saveHistory(fileId, position))
            return json(message("The given data was invalid."), 422);
        return json({{"message", "ok"}});
    }));
    // /api/user/posts/{id}/files and /api/user/files/{id}
    server.onPrefix("GET", QStringLiteral("/api/user/posts/"), guarded([this](const TestRequest &request) {
        // "/api/user/posts/202/files" gives five parts, with the id at index 3. Any other shape
        // leaves `ok` false and ends in 404.
        const QStringList parts = request.path.split(u'/', Qt::SkipEmptyParts);
        bool ok = false;
        const int id = parts.size() == 5 && parts[4] == QLatin1String("files") ? parts[3].toInt(&ok) : 0;
        if (!ok || !servedTitle(id))
            return json(message("Not found"), 404);
        // m_titleFiles answers first, and only a title it has no answer for gets the list built
        // from m_files.
        if (const auto answer = m_titleFiles.answer(id))
            return json(*answer);
        return json(filesOfPost(id));
    }));
    server.onPrefix("GET", QStringLiteral("/api/user/files/"), guarded([this](const TestRequest &request) {
        bool ok = false;
        const int id = request.path.section(u'/', -1).toInt(&ok);
        // An id that isn't a number skips both lookups and ends in 404.
        const SampleJson *record = ok ? file(id) : nullptr;
        if (!record && ok)
            record = m_titleFiles.file(id);
        if (!record)
            return json(message("Not found"), 404);
        return json({{"data", *record}});
    }));
    // Needs no sign-in and knows only the sample titles. The franchise slugs have exact routes
    // from installExperienceTitles, which must be registered before this prefix.
    server.onPrefix("GET", QStringLiteral("/api/posts/"), [this](const TestRequest &request) {
        const QString slug = request.path.section(u'/', -1);
        for (const SampleTitle &title : sampleTitles()) {
            if (title.slug == slug)
                return json({{"data", postRecord(title, m_mediaBase)}});
        }
        return json(message("Not found"), 404);
    });

    // std::tuple turns each text array into a plain pointer. That lets two texts of different
    // length share one list, and their length is then found from the terminating zero.
    for (const auto &[name, text, type] : {std::tuple{"fa.srt", kSrt, "application/x-subrip; charset=utf-8"},
                                           std::tuple{"fa.vtt", kVtt, "text/vtt; charset=utf-8"}}) {
        TestContent content;
        content.bytes = QByteArray(text);
        content.contentType = type;
        // The quotes are part of an entity tag. The suffix is fixed, so raise it when a subtitle
        // text changes, or a client may keep using its cached copy.
        content.etag = "\"" + QByteArray(name) + "-1\"";
        server.serveContent(QStringLiteral("/media/subtitles/") + QLatin1String(name), content);
    }
    // Comes after the subtitles, which are served even without a clip folder.
    if (m_settings.clipFolder.isEmpty())
        return;
    for (const char *name : {kPlainClip, kTracksClip}) {
        QFile clip(QDir(m_settings.clipFolder).filePath(QLatin1String(name)));
        // A clip that can't be opened is skipped, and the other one is still served.
        if (!clip.open(QIODevice::ReadOnly))
            continue;
        TestContent content;
        // The whole clip is read into memory once, so a file replaced on disk is picked up only
        // after a restart.
        content.bytes = clip.readAll();
        content.contentType = QByteArray(name).endsWith(".mkv") ? "video/x-matroska" : "video/mp4";
        // Strong, so ranged resumes may use If-Range.
        content.etag = "\"" + QByteArray(name) + "-" + QByteArray::number(content.bytes.size()) + "\"";
        server.serveContent(QStringLiteral("/media/clips/") + QLatin1String(name), content);
    }
}
