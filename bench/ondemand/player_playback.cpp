// Plays one clip in the libmpv view and prints, on one line:
//   first_frame_ms  from the media-open phase to the first rendered frame
//   cpu_s           CPU time of the whole process over the playing window (from the first frame on)
//   dropped         frames the engine dropped over that window (output plus decoder)
//   frame_ms, frame_p95_ms  a frame's raster time over that window, median and 95th percentile: the
//                   OpenGL output renders and reads back on the GUI thread, the software one
//                   renders on its own thread; both then paint the image
// Usage: player_playback CLIP gl|sw SECONDS WIDTHxHEIGHT. Run by run_player_bench.sh.
#include "features/playback/mpv_player.h"
#include "features/playback/mpv_video_output.h"
#include "features/playback/player_diagnostics.h"
#include "features/playback/software_player_view.h"

#include <QApplication>
#include <QTimer>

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
    MpvPlayer::setOptionOverridesForTesting({{"ao", "null"}, {"hwdec", "no"}});
    setMpvVideoOutputKindForTesting(args[2] == QLatin1String("gl") ? MpvVideoOutputKind::accelerated
                                                                    : MpvVideoOutputKind::software);

    auto diagnostics = std::make_shared<PlayerDiagnostics>();
    SoftwarePlayerViewInputs inputs;
    inputs.localPath = args[1];
    inputs.diagnostics = diagnostics;
    SoftwarePlayerView view(inputs, {});
    view.resize(size.value(0).toInt(), size.value(1).toInt());
    view.show();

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
        QObject::connect(view.videoOutput(), &MpvVideoOutput::frameTimed, &app,
                         [&frameMilliseconds](double milliseconds) { frameMilliseconds.append(milliseconds); });
        QTimer::singleShot(seconds * 1000, [&] {
            const double cpu = cpuSeconds() - cpuAtFirstFrame;
            auto *player = view.player();
            [](MpvPlayer *player, std::shared_ptr<PlayerDiagnostics> diagnostics, double cpu,
               QList<double> frames) -> QCoro::Task<> {
                const QString drops = co_await player->property(QStringLiteral("frame-drop-count"));
                const QString decoderDrops = co_await player->property(QStringLiteral("decoder-frame-drop-count"));
                const auto open = phaseSeconds(*diagnostics, PlayerDiagnosticPhase::mediaOpen, std::nullopt);
                const auto first = phaseSeconds(*diagnostics, PlayerDiagnosticPhase::playback,
                                                QStringLiteral("first frame rendered"));
                std::printf("first_frame_ms=%.1f cpu_s=%.3f dropped=%lld frame_ms=%.2f frame_p95_ms=%.2f\n",
                            (first.value_or(0) - open.value_or(0)) * 1000, cpu, drops.toLongLong() + decoderDrops.toLongLong(),
                            percentile(frames, 0.5), percentile(frames, 0.95));
                std::fflush(stdout);
                qApp->exit(0);
            }(player, diagnostics, cpu, frameMilliseconds);
        });
    });
    poll.start();
    return app.exec();
}
