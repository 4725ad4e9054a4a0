// The player's controls over a playing clip in the software view, their overlay a sibling above it.
//   player_controls_overlay CLIP cpu shown|hidden SECONDS WxH
//       CPU seconds of the process over SECONDS of playback from the first frame, the controls shown
//       (and fed a position every 250 ms, as the view does) or hidden; prints cpu_s.
//   player_controls_overlay CLIP ticks COUNT WxH
//       With the clip paused: COUNT position ticks, each one second on, each painted at once; prints
//       the repaint time of each tick (median, p95, max), the paint events that reached the video
//       surface and the share of the surface they covered.
//   player_controls_overlay CLIP shots DIR WxH
//       Screenshots of the screen: the wide and the compact overlay, the settings and quality menus
//       and the volume indicator.
// Run by run_controls_bench.sh under Xvfb.
#include "features/playback/mpv_player.h"
#include "features/playback/mpv_video_output.h"
#include "features/playback/playback_session.h"
#include "features/playback/player_controls.h"
#include "features/playback/player_controls_p.h"
#include "features/playback/player_settings_menu.h"
#include "features/playback/player_volume_indicator.h"
#include "features/playback/software_player_view.h"

#include <QApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QScreen>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>

using namespace std::chrono;

namespace {

// Plays a clip in a window with the player's controls laid over it, and measures what the controls
// cost or takes pictures of them. main builds one Harness, and whenFirstFrame() starts the chosen
// mode's work only when the video is on show, so loading isn't part of a measurement. In each mode
// the work runs inside the event loop and ends it through qApp->exit(). The CPU figure here covers
// all threads of the process, decoding included, while the tick figures use the calling thread's
// clock.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Counts the paint events a widget receives and the area they cover.
class PaintCounter : public QObject {
public:
    int events = 0;
    qint64 area = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++events;
            // A region can consist of several rectangles: 100x20 and 50x10 add 2500 pixels but
            // count as one event.
            for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                area += qint64(r.width()) * r.height();
        }
        // Returning false lets the event go on to the widget, so the surface still paints while it
        // is counted.
        return false;
    }
};

// Fixed contents for the controls, so that every run draws the same thing. The ids must agree with
// one another: fileId 11 is the 1080p entry, and the selected audio and subtitle ids name the
// entries flagged true in their lists.
PlayerControlsValues sampleValues(const QString &title)
{
    PlayerSource::Fields fields;
    fields.title = title;
    fields.subtitle = QStringLiteral("فصل ۱ • قسمت ۲ • 1080p");
    fields.url = QStringLiteral("https://example.invalid/clip.mkv");
    PlayerControlsValues values;
    values.source = PlayerSource(fields);
    values.fileId = 11;
    values.qualityOptions = {
        PlayerPlaylistItem(Resource::fromJson(Json{{"id", 10}, {"quality", "720p"}, {"codec", "x264"}}), "a"),
        PlayerPlaylistItem(Resource::fromJson(Json{{"id", 11}, {"quality", "1080p"}, {"codec", "x265"}}), "b"),
        PlayerPlaylistItem(Resource::fromJson(Json{{"id", 12}, {"quality", "2160p"}, {"codec", "x265"}}), "c"),
    };
    // The quality entries double as neighbouring episodes; the controls only need some item on
    // each side.
    values.previousEpisode = values.qualityOptions[0];
    values.nextEpisode = values.qualityOptions[2];
    values.audioOptions = {{"1", "English", "aac · stereo", true}, {"2", "Persian", "aac · 5.1", false}};
    values.selectedAudioId = "1";
    values.subtitleOptions = {{"no", "خاموش", "", false}, {"3", "Persian subtitle", "srt", true}};
    values.selectedSubtitleId = "3";
    values.subtitleFontSize = 28;
    values.volume = 0.8;
    return values;
}

// The view, the controls and the indicator are siblings in one window, and the order of creation
// is their stacking order, with the indicator on top. The window owns all three. session is
// declared before window because members are destroyed in reverse: the view, which holds a bare
// pointer to the session, goes first.
struct Harness {
    std::unique_ptr<PlaybackSession> session;
    QWidget window;
    SoftwarePlayerView *view = nullptr;
    PlayerControls *controls = nullptr;
    PlayerVolumeIndicator *indicator = nullptr;
    PlayerControlsValues values;

    Harness(const QString &clip, QSize size)
    {
        window.resize(size);
        window.setStyleSheet(QString());
        PlayerSource::Fields file;
        file.localPath = clip;
        session = std::make_unique<PlaybackSession>(PlayerSource(file));
        view = new SoftwarePlayerView(std::make_shared<PlaybackEngine>(file.title, nullptr, 0), session.get(), &window);
        view->setGeometry(window.rect());
        values = sampleValues(QStringLiteral("Colour Bars: The Long Test Pattern"));
        controls = new PlayerControls(values, &window);
        controls->setGeometry(window.rect());
        indicator = new PlayerVolumeIndicator(values.volume, 0, &window);
        indicator->setGeometry(window.rect());
        window.show();
    }
    // No layout manages the three children, so each change of the window's size must pass through
    // here to keep them covering it.
    void relayout(QSize size)
    {
        window.resize(size);
        view->setGeometry(window.rect());
        controls->setGeometry(window.rect());
        indicator->setGeometry(window.rect());
    }
    // What the view hands the controls on a redraw.
    void feed()
    {
        // Only the playback fields are refreshed; the sample titles, tracks and qualities stay in
        // values from the constructor. The buffered position is made up, 8 s ahead of the current
        // one.
        values.position = view->position();
        values.duration = view->duration();
        values.bufferedPosition = view->position() + 8s;
        values.playing = view->isPlaying();
        controls->update(values);
    }
};

// Polls every 5 ms, so done starts up to about that long after the first frame. A playback error
// ends the application with code 1. The timer refers to h, which must outlive it, and needs a
// running event loop, so callers enter app.exec() right after this.
template<typename Done>
void whenFirstFrame(Harness &h, Done done)
{
    auto *poll = new QTimer(&h.window);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [&h, poll, done] {
        if (h.view->hasTerminalError()) {
            std::fprintf(stderr, "failed: %s\n", qPrintable(h.view->terminalErrorText()));
            qApp->exit(1);
        }
        if (!h.view->firstFrameRendered())
            return;
        // Stopped before done runs, so that done is called once even if it lets further timer
        // events through.
        poll->stop();
        done();
    });
    poll->start();
}

// The window's area of the screen, pop-ups included.
void screenshot(QWidget *window, const QString &path)
{
    // Lets pending layout and paint events through first, or the picture could show the state
    // before the last change.
    QCoreApplication::processEvents();
    QRect area = window->geometry();
    // Menus are windows of their own and may reach past the main one. A window spanning x 0 to
    // 1280 and a menu spanning 1200 to 1400 give a picture 1400 wide.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->windowType() == Qt::Popup)
            area = area.united(top->geometry());
    }
    // Window 0 stands for the whole screen, which is how the pop-ups get into the picture;
    // grabbing the widget would leave them out.
    QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path);
    std::printf("saved %s\n", qPrintable(path));
}

// CPU time of the calling thread: a tick's cost without the time the machine gave to others.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Spread {
    double median, p95, p99, max;
};

// Needs at least one value. With 50 values the median is index 25, p95 is index 47 (47.5 cut down)
// and p99 is index 49, the same as the maximum.
Spread spread(QList<double> values)
{
    std::sort(values.begin(), values.end());
    auto at = [&](double q) { return values[std::min<qsizetype>(values.size() - 1, qsizetype(values.size() * q))]; };
    return {values[values.size() / 2], at(0.95), at(0.99), values.back()};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: player_controls_overlay CLIP cpu|ticks|shots ARG WxH\n");
        return 2;
    }
    const QString clip = args[1], mode = args[2], arg = args[3];
    // The size is the last argument because its place differs by mode: args[4] is the number of
    // seconds in cpu mode but the size in the other two. "1280x720" splits into 1280 and 720.
    const QStringList sizeParts = args.value(args.size() - 1).split('x');
    const QSize size(sizeParts.value(0).toInt(), sizeParts.value(1).toInt());
    // Set before the Harness creates the player. Sound goes to a null output, so no audio device
    // is needed, and decoding stays on the CPU, where it is part of the measured time.
    MpvPlayer::setOptionOverridesForTesting({{"ao", "null"}, {"hwdec", "no"}});
    setMpvVideoOutputKindForTesting(MpvVideoOutputKind::software);

    Harness h(clip, size);
    QTimer feed;
    feed.setInterval(250);
    QObject::connect(&feed, &QTimer::timeout, [&h] { h.feed(); });

    if (mode == QLatin1String("cpu")) {
        const bool shown = arg == QLatin1String("shown");
        const int seconds = args[4].toInt();
        h.controls->setVisible(shown);
        whenFirstFrame(h, [&, shown, seconds] {
            // Hidden controls get no feed, so the hidden run is the baseline of playback alone.
            // The difference between the two runs is the cost of showing and updating the
            // controls.
            if (shown)
                feed.start();
            const double at = cpuSeconds();
            QTimer::singleShot(seconds * 1000, [at] {
                std::printf("cpu_s=%.3f\n", cpuSeconds() - at);
                std::fflush(stdout);
                qApp->exit(0);
            });
        });
        return app.exec();
    }

    if (mode == QLatin1String("ticks")) {
        const int count = arg.toInt();
        whenFirstFrame(h, [&, count] {
            // The coroutine lambda captures nothing and takes its data as parameters. Parameters
            // are copied into the coroutine's frame, whereas captures would vanish with the
            // temporary lambda at the first suspension. h itself lives in main, which stays in
            // app.exec() meanwhile.
            [](Harness *h, int count) -> QCoro::Task<> {
                co_await h->view->player()->pause();
                // Let the last frames settle: the paused picture no longer repaints itself.
                co_await QCoro::sleepFor(std::chrono::milliseconds(800));
                // Takes the paused position as the starting point and paints it now, before the
                // counter is installed, so that this repaint isn't counted with the first tick.
                h->feed();
                QCoreApplication::processEvents();
                MpvVideoOutput *surface = h->view->videoOutput();
                PaintCounter counter;
                surface->installEventFilter(&counter);
                // The difference at the end shows whether the video drew frames of its own during
                // the ticks, which would add paint events the controls didn't cause.
                const qint64 framesBefore = surface->framesRendered();
                QList<double> times, cpu;
                QElapsedTimer clock;
                for (int i = 0; i < count; ++i) {
                    // Only the values given to the controls move; the clip stays paused where it
                    // is. The duration is set to two hours in place of the clip's own.
                    h->values.position = h->values.position + 1s;
                    h->values.duration = 2h;
                    clock.start();
                    const double cpuAt = threadCpuMs();
                    h->controls->update(h->values);
                    // The repaint of the dirty regions, at once, as the next frame would do it.
                    QCoreApplication::sendPostedEvents(&h->window, QEvent::UpdateRequest);
                    // The time covers both the controls' update and the repaint it caused, but not
                    // the pause below, which gives the event loop a turn between ticks.
                    times << double(clock.nsecsElapsed()) / 1e6;
                    cpu << threadCpuMs() - cpuAt;
                    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
                }
                surface->removeEventFilter(&counter);
                const double surfaceArea = double(surface->width()) * surface->height();
                const Spread wall = spread(times), thread = spread(cpu);
                std::printf("tick_repaint_ms wall median=%.3f p95=%.3f p99=%.3f max=%.3f ticks=%d\n", wall.median,
                            wall.p95, wall.p99, wall.max, count);
                std::printf("tick_repaint_ms gui-thread cpu median=%.3f p95=%.3f p99=%.3f max=%.3f\n", thread.median,
                            thread.p95, thread.p99, thread.max);
                // area_share is the average part of the surface covered per event: 10 events
                // covering 460800 pixels on a 1280x720 surface are 46080 each, or 0.05. With no
                // events it is printed as 0.
                std::printf("video_surface paint_events=%d per_tick=%.2f area_share=%.4f frames_rendered=%lld\n",
                            counter.events, double(counter.events) / count,
                            counter.events ? double(counter.area) / counter.events / surfaceArea : 0.0,
                            surface->framesRendered() - framesBefore);
                std::fflush(stdout);
                qApp->exit(0);
            }(&h, count);
        });
        return app.exec();
    }

    if (mode == QLatin1String("shots")) {
        const QString dir = arg;
        whenFirstFrame(h, [&, dir] {
            // The clip keeps playing in this mode, so the controls are fed as in normal use and
            // the pictures show a moving position.
            feed.start();
            [](Harness *h, QString dir, QSize size) -> QCoro::Task<> {
                co_await QCoro::sleepFor(std::chrono::milliseconds(2500));
                screenshot(&h->window, dir + "/controls17-wide.png");
                h->controls->openSettingsMenu();
                co_await QCoro::sleepFor(std::chrono::milliseconds(600));
                screenshot(&h->window, dir + "/controls17-settings-menu.png");
                // Closed without a choice before the next menu opens, so each picture holds one
                // menu and the sample selection stays as it was.
                h->controls->openMenu()->closeWith(std::nullopt);
                h->controls->openQualityMenu();
                co_await QCoro::sleepFor(std::chrono::milliseconds(600));
                screenshot(&h->window, dir + "/controls17-quality-menu.png");
                h->controls->openMenu()->closeWith(std::nullopt);
                // Hidden so that the indicator is pictured without the controls; they come back
                // before the compact pictures.
                h->controls->hide();
                h->indicator->setVolume(0.35, 1);
                co_await QCoro::sleepFor(std::chrono::milliseconds(500));
                screenshot(&h->window, dir + "/controls17-volume-indicator.png");
                h->controls->show();
                // The smaller window is what brings out the compact overlay. The long pause after
                // it gives the new layout time to settle before the picture.
                h->relayout(QSize(560, 340));
                co_await QCoro::sleepFor(std::chrono::milliseconds(1500));
                screenshot(&h->window, dir + "/controls17-compact.png");
                h->controls->openSettingsMenu();
                co_await QCoro::sleepFor(std::chrono::milliseconds(600));
                screenshot(&h->window, dir + "/controls17-settings-menu-compact.png");
                h->controls->openMenu()->closeWith(std::nullopt);
                h->relayout(size);
                qApp->exit(0);
            }(&h, dir, size);
        });
        return app.exec();
    }
    // Each known mode returns from its own branch, so this is reached only by a mode that matched
    // none of them.
    std::fprintf(stderr, "unknown mode %s\n", qPrintable(mode));
    return 2;
}
