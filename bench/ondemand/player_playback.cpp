// Plays one clip in the libmpv view and prints, on one line:
//   first_frame_ms  from the media-open phase to the first frame the view counted as drawn
//   seen_ms         from the media-open phase to the first grab of the window (from the X server,
//                   every few milliseconds) that holds the picture
//   counted_late_ms first_frame_ms minus seen_ms: above 0 the view counted the frame after a user
//                   could see it; below minus the grab interval, before it was on screen
//   start_ms        from the view's creation (engine start, video output, opening) to the counted
//                   first frame
//   cpu_s           CPU time of the whole process over the playing window (from the first frame on)
//   dropped         frames the engine dropped over that window (output plus decoder)
//   frame_ms, frame_p95_ms  a frame's raster time over that window, median and 95th percentile: the
//                   OpenGL output renders and reads back on the GUI thread, the software one
//                   renders on its own thread; both then paint the image
// Usage: player_playback CLIP gl|sw SECONDS WIDTHxHEIGHT [FOLDER]. Run by run_player_bench.sh; with
// FOLDER, the window when the first frame was counted and 200 ms later, and the last band grabbed
// before the picture, are saved there.
#include "features/playback/mpv_player.h"
#include "features/playback/mpv_video_output.h"
#include "features/playback/playback_session.h"
#include "features/playback/player_diagnostics.h"
#include "features/playback/software_player_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::optional<double> phaseSeconds(const PlayerDiagnostics &diagnostics, PlayerDiagnosticPhase phase,
                                   std::optional<QString> summary)
{
    for (const auto &event : diagnostics.events()) {
        const auto *data = dynamic_cast<const PlayerPhaseDiagnostic *>(event.data.get());
        if (data && data->phase() == phase && data->summary() == summary)
            return double(event.elapsed.count()) / 1e6;
    }
    return std::nullopt;
}

// The picture has come when most of the band between the controls' bars, left of the loading ring,
// is bright: the test clip is colour bars and a gradient, and everything drawn before it is black or
// dark and translucent.
QRect pictureBand(QSize window)
{
    return QRect(window.width() / 20, window.height() / 4, window.width() * 7 / 20, window.height() * 2 / 5);
}

bool holdsPicture(const QImage &grab)
{
    const QImage image = grab.convertToFormat(QImage::Format_RGB32);
    qint64 bright = 0, all = 0;
    for (int y = 0; y < image.height(); y += 4) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 4, ++all)
            bright += std::max({qRed(line[x]), qGreen(line[x]), qBlue(line[x])}) > 64;
    }
    return all > 0 && bright * 2 > all;
}

double percentile(QList<double> values, double share)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, qsizetype(share * double(values.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: player_playback CLIP gl|sw SECONDS WIDTHxHEIGHT\n");
        return 2;
    }
    const int seconds = args[3].toInt();
    const QStringList size = args[4].split('x');
    const QString shots = args.value(5);
    MpvPlayer::setOptionOverridesForTesting({{"ao", "null"}, {"hwdec", "no"}});
    setMpvVideoOutputKindForTesting(args[2] == QLatin1String("gl") ? MpvVideoOutputKind::accelerated
                                                                    : MpvVideoOutputKind::software);

    // One clock for the record and the grabs.
    QElapsedTimer clock;
    clock.start();
    auto diagnostics = std::make_shared<PlayerDiagnostics>(
        [&clock] { return std::chrono::microseconds(clock.nsecsElapsed() / 1000); });
    PlayerSource::Fields file;
    file.localPath = args[1];
    const PlaybackSession session{PlayerSource(file)};
    const double created = double(clock.nsecsElapsed()) / 1e9;
    SoftwarePlayerView view(std::make_shared<PlaybackEngine>(file.title, diagnostics, 0), &session, {});
    view.resize(size.value(0).toInt(), size.value(1).toInt());
    view.show();

    // What the X server holds of the window, as a user would see it: the band alone, so the grabs
    // take little from the GUI thread, which the OpenGL output renders on (whole ones, every 4 ms,
    // held the count back by tens of milliseconds).
    constexpr int kGrabIntervalMs = 4;
    std::optional<double> seen;
    QImage lastGrab, firstPicture, laterPicture;
    QTimer grabs;
    grabs.setInterval(kGrabIntervalMs);
    QObject::connect(&grabs, &QTimer::timeout, [&] {
        if (!view.windowHandle() || !view.windowHandle()->isExposed())
            return;
        const double at = double(clock.nsecsElapsed()) / 1e9;
        const QRect band = pictureBand(view.size());
        const QImage grab =
            view.screen()->grabWindow(view.winId(), band.x(), band.y(), band.width(), band.height()).toImage();
        if (!holdsPicture(grab)) {
            lastGrab = grab;
            return;
        }
        seen = at;
        grabs.stop();

    });
    grabs.start();

    double cpuAtFirstFrame = 0;
    QList<double> frameMilliseconds;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (view.hasTerminalError()) {
            std::fprintf(stderr, "failed: %s\n", qPrintable(view.terminalErrorText()));
            app.exit(1);
        }
        if (!view.firstFrameRendered())
            return;
        poll.stop();
        cpuAtFirstFrame = cpuSeconds();
        // Whole grabs only once the frame is counted (one taken before held the count back), written
        // out at the end: the window as the count left it, and a little later.
        if (!shots.isEmpty()) {
            firstPicture = view.screen()->grabWindow(view.winId()).toImage();
            QTimer::singleShot(200, &view, [&] { laterPicture = view.screen()->grabWindow(view.winId()).toImage(); });
        }
        QObject::connect(view.videoOutput(), &MpvVideoOutput::frameTimed, &app,
                         [&frameMilliseconds](double milliseconds) { frameMilliseconds.append(milliseconds); });
        QTimer::singleShot(seconds * 1000, [&] {
            const double cpu = cpuSeconds() - cpuAtFirstFrame;
            auto *player = view.player();
            [](MpvPlayer *player, std::shared_ptr<PlayerDiagnostics> diagnostics, double cpu,
               QList<double> frames, std::optional<double> seen, double created, QString shots, QImage firstPicture,
               QImage laterPicture, QImage lastGrab) -> QCoro::Task<> {
                const QString drops = co_await player->property(QStringLiteral("frame-drop-count"));
                const QString decoderDrops = co_await player->property(QStringLiteral("decoder-frame-drop-count"));
                const auto open = phaseSeconds(*diagnostics, PlayerDiagnosticPhase::mediaOpen, std::nullopt);
                const auto first = phaseSeconds(*diagnostics, PlayerDiagnosticPhase::playback,
                                                QStringLiteral("first frame rendered"));
                if (!shots.isEmpty()) {
                    QDir().mkpath(shots);
                    firstPicture.save(QDir(shots).filePath(QStringLiteral("counted.png")));
                    laterPicture.save(QDir(shots).filePath(QStringLiteral("counted-200ms-later.png")));
                    if (!lastGrab.isNull())
                        lastGrab.save(QDir(shots).filePath(QStringLiteral("band-before-picture.png")));
                }
                if (!seen) {
                    std::fprintf(stderr, "no grab of the window ever held the picture\n");
                    qApp->exit(1);
                    co_return;
                }
                std::printf("first_frame_ms=%.1f seen_ms=%.1f counted_late_ms=%.1f start_ms=%.1f cpu_s=%.3f "
                            "dropped=%lld frame_ms=%.2f frame_p95_ms=%.2f\n",
                            (first.value_or(0) - open.value_or(0)) * 1000, (*seen - open.value_or(0)) * 1000,
                            (first.value_or(0) - *seen) * 1000, (first.value_or(0) - created) * 1000, cpu,
                            drops.toLongLong() + decoderDrops.toLongLong(), percentile(frames, 0.5), percentile(frames, 0.95));
                std::fflush(stdout);
                qApp->exit(0);
            }(player, diagnostics, cpu, frameMilliseconds, seen, created, shots, firstPicture, laterPicture, lastGrab);
        });
    });
    poll.start();
    return app.exec();
}
