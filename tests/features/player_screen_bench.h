#pragma once
// The player page on a bench: a test server with the clips it plays, the local state, the app's
// lifecycle, session time on a manual clock, the window on a recorder, and a shown navigator with
// a first route to push the page over.
#include "features/playback/mpv_library.h"
#include "features/playback/mpv_player.h"
#include "features/playback/mpv_video_output.h"
#include "features/playback/player_screen.h"
#include "features/playback/playback_session.h"
#include "features/playback/software_player_view.h"
#include "manual_player_view_clock.h"
#include "platform/url_launcher.h"
#include "player_state_bench.h"
#include "player_test_media.h"
#include "recording_window.h"
#include "shared/navigation.h"

#include <QLabel>

namespace playertest {

inline QString snackText(QWidget *window)
{
    for (QLabel *label : window->findChildren<QLabel *>(QStringLiteral("snack-bar-text")))
        return label->text();
    return {};
}

// The page's view has loaded and `also` holds; false at once when the view failed for good.
inline bool waitViewReady(PlayerScreen *page, const std::function<bool()> &also = [] { return true; })
{
    return testsupport::waitUntil([&] {
        SoftwarePlayerView *view = page->view();
        return view && (!view->isLoading() || view->hasTerminalError()) && also();
    }, std::chrono::seconds(30)) && !page->view()->hasTerminalError();
}

class PlayerScreenBench : public PlayerStateBench {
public:
    std::unique_ptr<TestServer> server;
    std::unique_ptr<AppLifecycleSource> lifecycle;
    std::shared_ptr<ManualPlayerViewClock> clock;
    testsupport::RecordingWindowBackend *window = nullptr;
    std::unique_ptr<Navigator> navigator;
    std::function<void()> itemSwitchFault;   // handed to the pages pushed next
    MpvLibrary *engineLibrary = nullptr;     // the process's libmpv when null

    static void initTestCase()
    {
        MpvPlayer::setOptionOverridesForTesting({{"ao", "null"}, {"hwdec", "no"}});
        setMpvVideoOutputKindForTesting(MpvVideoOutputKind::software);
    }

    // A new server serving each fixture file at /<name>, with the client pointed at it; answers the
    // file that could not be read, if any.
    QString startServer(std::initializer_list<const char *> files)
    {
        server = std::make_unique<TestServer>();
        for (const char *name : files) {
            QFile file(fixture(QString::fromLatin1(name)));
            if (!file.open(QIODevice::ReadOnly))
                return QString::fromLatin1(name);
            TestContent content;
            content.bytes = file.readAll();
            content.contentType =
                QByteArray(name).endsWith(".srt") ? "application/x-subrip; charset=utf-8" : "video/x-matroska";
            server->serveContent(QLatin1Char('/') + QString::fromLatin1(name), content);
        }
        api().resetForTests(apitest::apiBase(*server), nullptr, apitest::fastTimings());
        return {};
    }

    // After startServer: false when the local state could not be reset.
    bool start()
    {
        if (!open())
            return false;
        lifecycle = std::make_unique<AppLifecycleSource>();
        clock = std::make_shared<ManualPlayerViewClock>();
        window = testsupport::installRecordingWindow();
        desktopPlayerFullscreen().setValue(false);
        navigator = std::make_unique<Navigator>();
        navigator->resize(800, 500);
        navigator->show();
        spawn(navigator->push(fastRoute([](Navigator *parent) { return new QWidget(parent); })));
        return true;
    }

    void finish()
    {
        navigator.reset();
        engineLibrary = nullptr;
        UrlLauncher::setOpenerForTests({});
        testsupport::waitTask(api().clearToken());
        // A page's last writes run on after it: its store and queue stay until the run ends.
        m_retiredFolders.push_back(std::move(folder));
        m_retiredStores.push_back(std::move(store));
        m_retiredQueues.push_back(std::move(queue));
        server.reset();
    }

    static PlayerScreenTimings timings()
    {
        PlayerScreenTimings timings;
        timings.view.trackListWait = std::chrono::milliseconds(0);   // the clips' subtitle tracks are not waited for
        return timings;
    }

    PlayerScreenEnvironment environment() const
    {
        return PlayerScreenEnvironment{store.get(), queue.get(), lifecycle.get(), clock, {}, engineLibrary, itemSwitchFault};
    }

    // The page pushed on the navigator, as openPlayerScreen pushes it.
    PlayerScreen *push(PlayerSource source, PlayerScreenTimings given = timings())
    {
        PlayerScreenEnvironment env = environment();
        spawn(navigator->push(fastRoute([source, given, env](Navigator *parent) {
            return new PlayerScreen(source, false, parent, given, env);
        })));
        return qobject_cast<PlayerScreen *>(navigator->topPage());
    }

    bool waitUntilPopped(const QPointer<PlayerScreen> &page)
    {
        return testsupport::waitUntil([&] { return !page && navigator->depth() == 1; }, std::chrono::seconds(10));
    }

private:
    std::vector<std::unique_ptr<QTemporaryDir>> m_retiredFolders;
    std::vector<std::unique_ptr<PlaybackStateFileStore>> m_retiredStores;
    std::vector<std::unique_ptr<WatchHistorySyncQueue>> m_retiredQueues;
};

} // namespace playertest
