// The libmpv view with the OpenGL output, under a virtual X display with Mesa's software GL.
#include "features/playback/mpv_player.h"
#include "features/playback/mpv_video_output.h"
#include "features/playback/software_player_view.h"
#include "player_test_media.h"
#include "player_view_session.h"
#include "test_main.h"
#include "wait.h"

#include <QDir>

using namespace std::chrono;
using testsupport::waitTask;
using testsupport::waitUntil;

using playertest::fixture;

// Plays a fixture clip through the whole player view, from engine start to disposal, and checks
// the picture drawn. The steps build on each other: the accelerated output must be the preferred
// kind before the view is made, a frame must be drawn and half a second played before the pause,
// and the snapshot is taken before the player is disposed.
class GlPlayerViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFile::exists(fixture("clip.mkv")));
        // Set before the view makes its player, so that playback needs neither a sound device nor
        // hardware decoding.
        MpvPlayer::setOptionOverridesForTesting({{"ao", "null"}, {"hwdec", "no"}});
    }

    void playsThroughOpenGl()
    {
        QCOMPARE(preferredMpvVideoOutputKind(), MpvVideoOutputKind::accelerated);
        bool ready = false;
        playertest::ViewStart inputs;
        inputs.source.localPath = fixture("clip.mkv");
        const std::unique_ptr<PlaybackSession> session = playertest::viewSession(inputs);
        SoftwarePlayerView view(std::make_shared<PlaybackEngine>(inputs.source.title, inputs.diagnostics, 0), session.get());
        QObject::connect(&view, &SoftwarePlayerView::ready, [&ready](milliseconds) { ready = true; });
        view.resize(400, 400);
        view.show();
        // A terminal error ends the wait too, so a failed start is reported with its own text and
        // not as a 20-second timeout.
        QVERIFY(waitUntil([&] { return ready || view.hasTerminalError(); }, seconds(20)));
        QVERIFY2(!view.hasTerminalError(), qPrintable(view.terminalErrorText()));
        QCOMPARE(view.videoOutput()->kind(), MpvVideoOutputKind::accelerated);
        QVERIFY(waitUntil([&] { return view.firstFrameRendered(); }, seconds(20)));
        QVERIFY(waitUntil([&] { return view.position() > milliseconds(500); }, seconds(20)));
        waitTask(view.player()->pause());
        const QImage image = view.videoOutput()->snapshot();
        playertest::saveScreenshot(image, QStringLiteral("player-opengl.png"));
        for (const QString &problem : {playertest::colourBarsProblem(image), playertest::pictureUprightProblem(image)})
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // The future is a by-value parameter, not a capture, so the coroutine frame keeps it alive
        // across co_await.
        waitTask([](SharedFuture<void> f) -> QCoro::Task<> { co_await f; }(view.prepareForReplacement()));
        QVERIFY(view.player()->isDisposed());
    }
};

APP_TEST_MAIN(GlPlayerViewTest)
#include "gl_player_view.moc"
