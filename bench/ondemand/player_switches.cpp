// A long evening in the player: one page, signed in, plays a series of episodes from a local stand-in
// service (the playlist it asks for, a subtitle for each episode, the watch history it reports to),
// and goes to the next and the previous episode COUNT times through its overlay, as a user's clicks
// do, each once the picture is on screen and it has played a moment. Prints, on one line:
//   rss_mb_after_5, rss_mb_after_20, rss_mb_after_N   resident memory of the process after those
//                                                      switches (20 only when COUNT reaches it)
//   growth_mb        the last less the first: what the switches in between kept
//   switch_ms        the median time from a click to the new episode's first frame
//   page_children    the page's widgets and objects at the end, beside those after the fifth switch:
//                    a switch that keeps a layer or a list of the page shows here
// Usage: player_switches CLIP gl|sw [COUNT (40)] [WIDTHxHEIGHT (1280x720)]. Run by
// run_switch_bench.sh, under heaptrack or valgrind too (the switch count alone keeps such a run short).
#include "../../tests/data/api_test_support.h"
#include "../../tests/features/player_state_bench.h"
#include "features/playback/mpv_player.h"
#include "features/playback/mpv_video_output.h"
#include "features/playback/playback_session.h"
#include "features/playback/player_controls.h"
#include "features/playback/player_screen.h"
#include "features/playback/software_player_view.h"

#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kPost = 77;
constexpr qint64 kFirstFile = 7000;
constexpr int kEpisodes = 3;

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

Json episodeRecord(int episode, const QString &url, const QString &subtitleUrl)
{
    return Json{{"id", kFirstFile + episode}, {"title", "Episode " + std::to_string(episode)}, {"season", 1},
                {"episode", episode}, {"quality", "720"}, {"codec", "x264"}, {"file_type", "SoftSub"},
                {"url", url.toStdString()}, {"subtitle_url", subtitleUrl.toStdString()}};
}

int objectsUnder(const QObject *page)
{
    return int(page->findChildren<QObject *>().size());
}

} // namespace

int main(int argc, char **argv)
{
    testsupport::TestEnvironment environment;
    QApplication app(argc, argv);
    environment.applicationCreated();
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: player_switches CLIP gl|sw [COUNT] [WIDTHxHEIGHT]\n");
        return 2;
    }
    const int switches = std::max(6, args.value(3, QStringLiteral("40")).toInt());
    const QStringList size = args.value(4, QStringLiteral("1280x720")).split('x');
    MpvPlayer::setOptionOverridesForTesting({{"ao", "null"}, {"hwdec", "no"}});
    setMpvVideoOutputKindForTesting(args[2] == QLatin1String("gl") ? MpvVideoOutputKind::accelerated
                                                                    : MpvVideoOutputKind::software);

    QFile clip(args[1]);
    if (!clip.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the clip could not be read\n");
        return 2;
    }
    TestServer server;
    TestContent content;
    content.bytes = clip.readAll();
    content.contentType = "video/x-matroska";
    server.serveContent(QStringLiteral("/episode.mkv"), content);
    TestContent subtitle;
    subtitle.bytes = "1\n00:00:00,200 --> 00:00:20,000\nیک زیرنویس فارسی\n";
    subtitle.contentType = "application/x-subrip; charset=utf-8";
    server.serveContent(QStringLiteral("/episode.srt"), subtitle);
    const QString url = server.url(QStringLiteral("/episode.mkv")).toString();
    const QString subtitleUrl = server.url(QStringLiteral("/episode.srt")).toString();
    server.onPrefix("GET", QStringLiteral("/api/user/files/"), [url, subtitleUrl](const TestRequest &request) {
        const int episode = int(request.path.section(u'/', -1).toLongLong() - kFirstFile);
        return TestResponse::json(QByteArray::fromStdString(Json{{"data", episodeRecord(episode, url, subtitleUrl)}}.dump()));
    });
    server.onPrefix("GET", QStringLiteral("/api/user/posts/"), [url, subtitleUrl](const TestRequest &) {
        Json files = Json::array();
        for (int episode = 1; episode <= kEpisodes; ++episode)
            files.push_back(episodeRecord(episode, url, subtitleUrl));
        return TestResponse::json(
            QByteArray::fromStdString(Json{{"data", {{"season_1", {{"title", "فصل ۱"}, {"files", files}}}}}}.dump()));
    });
    server.on("GET", QStringLiteral("/api/user/watch-history"), TestResponse::json(R"({"data":[]})"));
    server.on("POST", QStringLiteral("/api/user/watch-history"), TestResponse::json(R"({"message":"ok"})"));
    api().resetForTests(apitest::apiBase(server), nullptr, apitest::fastTimings());
    playertest::signIn();

    // The first episode with its record alone, as a play request opens it: the page asks for the rest.
    const Json first = episodeRecord(1, url, subtitleUrl);
    PlayerSource::Fields fields;
    fields.title = QStringLiteral("Glass City");
    fields.url = url;
    fields.subtitleUrl = subtitleUrl;
    fields.postId = kPost;
    fields.fileId = kFirstFile + 1;
    fields.postType = QStringLiteral("tv_show");
    fields.file = Resource::fromJson(first);
    fields.playlist = {PlayerPlaylistItem(Resource::fromJson(first), url)};

    PlayerScreenTimings timings;
    timings.view.trackListWait = 0ms;   // the clip has no subtitle track to wait for
    PlayerScreen page(PlayerSource(fields), false, nullptr, timings);
    page.resize(size.value(0).toInt(), size.value(1).toInt());
    page.show();
    PlaybackSession *session = page.session();

    // The episode on show has its picture up and has played a little.
    const auto playing = [&page, session](qint64 fileId) {
        return testsupport::waitUntil([&] {
            const SoftwarePlayerView *view = page.view();
            return session->currentFileId() == fileId && !session->switchInProgress() && view &&
                   (view->hasTerminalError() || (view->firstFrameRendered() && view->position() >= 300ms));
        }, 30s) && !page.view()->hasTerminalError();
    };
    if (!playing(kFirstFile + 1) || !testsupport::waitUntil([&] { return session->nearEpisode(1).has_value(); }, 30s)) {
        std::fprintf(stderr, "the first episode never played with its playlist\n");
        return 1;
    }
    // The pointer over the picture brings the overlay up; the click goes to its episode button.
    int moves = 0;
    const auto click = [&page, &moves](const char *button) {
        SoftwarePlayerView *view = page.view();
        QTest::mouseMove(view, view->rect().center() + QPoint(++moves % 2 * 8, 0));
        if (!testsupport::waitUntil([view] { return view->controlsVisible(); }, 5s))
            return false;
        auto *target = view->controls()->findChild<QAbstractButton *>(QString::fromLatin1(button));
        if (!target || !target->isEnabled())
            return false;
        QTest::mouseClick(target, Qt::LeftButton);
        return true;
    };
    double afterFive = 0, afterTwenty = 0;
    int childrenAfterFive = 0;
    QList<double> switchMilliseconds;
    for (int done = 1; done <= switches; ++done) {
        const bool forward = done % 2 == 1;
        const qint64 to = session->nearEpisode(forward ? 1 : -1) ? session->nearEpisode(forward ? 1 : -1)->fileId() : 0;
        QElapsedTimer clock;
        clock.start();
        if (!to || !click(forward ? "player-next-episode" : "player-previous-episode")) {
            std::fprintf(stderr, "switch %d found no episode button to press\n", done);
            return 1;
        }
        if (!playing(to)) {
            std::fprintf(stderr, "switch %d never played\n", done);
            return 1;
        }
        switchMilliseconds.append(double(clock.nsecsElapsed()) / 1e6);
        // Each read at the same point of a switch: the old engine may still be closing.
        if (done == 5) {
            afterFive = residentMegabytes();
            childrenAfterFive = objectsUnder(&page);
        }
        if (done == 20)
            afterTwenty = residentMegabytes();
    }
    const double afterAll = residentMegabytes();
    std::sort(switchMilliseconds.begin(), switchMilliseconds.end());
    QString line = QStringLiteral("rss_mb_after_5=%1").arg(afterFive, 0, 'f', 1);
    if (switches >= 20)
        line += QStringLiteral(" rss_mb_after_20=%1").arg(afterTwenty, 0, 'f', 1);
    line += QStringLiteral(" rss_mb_after_%1=%2 growth_mb=%3 switch_ms=%4 page_children=%5/%6")
                .arg(switches)
                .arg(afterAll, 0, 'f', 1)
                .arg(afterAll - afterFive, 0, 'f', 1)
                .arg(switchMilliseconds[switchMilliseconds.size() / 2], 0, 'f', 0)
                .arg(childrenAfterFive)
                .arg(objectsUnder(&page));
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
    return 0;
}
