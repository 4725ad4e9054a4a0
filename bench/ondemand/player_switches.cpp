// A long evening in the player: one page plays a series of episodes from a local stand-in service,
// and switches to the next episode COUNT times, each once its picture is on screen and it has played
// a moment. Prints, on one line:
//   rss_mb_after_5   resident memory of the process after the fifth switch
//   rss_mb_after_N   the same after the last one
//   growth_mb        the second less the first: what the switches in between kept
//   switch_ms        the median time from a switch's start to the new episode's first frame
// Usage: player_switches CLIP gl|sw [COUNT (50)] [WIDTHxHEIGHT (1280x720)]. Run by run_switch_bench.sh,
// under heaptrack or valgrind too (the switch count alone keeps such a run short).
#include "../../tests/data/api_test_support.h"
#include "features/playback/mpv_player.h"
#include "features/playback/mpv_video_output.h"
#include "features/playback/playback_session.h"
#include "features/playback/player_screen.h"
#include "features/playback/software_player_view.h"

#include "test_main.h"
#include "test_server.h"
#include "wait.h"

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

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

Json episodeRecord(int episode, const QString &url)
{
    return Json{{"id", kFirstFile + episode}, {"title", "Episode " + std::to_string(episode)}, {"season", 1},
                {"episode", episode}, {"quality", "720"}, {"codec", "x264"}, {"file_type", "SoftSub"},
                {"url", url.toStdString()}};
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
    const int switches = std::max(6, args.value(3, QStringLiteral("50")).toInt());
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
    const QString url = server.url(QStringLiteral("/episode.mkv")).toString();
    server.onPrefix("GET", QStringLiteral("/api/user/files/"), [url](const TestRequest &request) {
        const int episode = int(request.path.section(u'/', -1).toLongLong() - kFirstFile);
        return TestResponse::json(QByteArray::fromStdString(Json{{"data", episodeRecord(episode, url)}}.dump()));
    });
    api().resetForTests(apitest::apiBase(server), nullptr, apitest::fastTimings());

    // Every episode the run goes through, and one more, already in the playlist: no service list asked.
    QList<PlayerPlaylistItem> playlist;
    for (int episode = 1; episode <= switches + 1; ++episode)
        playlist.append(PlayerPlaylistItem(Resource::fromJson(episodeRecord(episode, url)), url));
    PlayerSource::Fields fields;
    fields.title = QStringLiteral("Glass City");
    fields.url = url;
    fields.postId = kPost;
    fields.fileId = kFirstFile + 1;
    fields.postType = QStringLiteral("tv_show");
    fields.file = playlist.first().file();
    fields.playlist = playlist;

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
    if (!playing(kFirstFile + 1)) {
        std::fprintf(stderr, "the first episode never played\n");
        return 1;
    }
    double afterFive = 0;
    QList<double> switchMilliseconds;
    for (int done = 1; done <= switches; ++done) {
        QElapsedTimer clock;
        clock.start();
        session->nextEpisode();
        if (!playing(kFirstFile + 1 + done)) {
            std::fprintf(stderr, "switch %d never played\n", done);
            return 1;
        }
        switchMilliseconds.append(double(clock.nsecsElapsed()) / 1e6);
        // Both read at the same point of a switch: the old engine may still be closing.
        if (done == 5)
            afterFive = residentMegabytes();
    }
    const double afterAll = residentMegabytes();
    std::sort(switchMilliseconds.begin(), switchMilliseconds.end());
    std::printf("rss_mb_after_5=%.1f rss_mb_after_%d=%.1f growth_mb=%.1f switch_ms=%.0f\n", afterFive, switches, afterAll,
                afterAll - afterFive, switchMilliseconds[switchMilliseconds.size() / 2]);
    std::fflush(stdout);
    return 0;
}
