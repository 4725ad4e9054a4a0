// The libmpv view with the OpenGL output, under a virtual X display with Mesa's software GL.
#include "features/playback/mpv_player.h"
#include "features/playback/mpv_video_output.h"
#include "features/playback/software_player_view.h"
#include "test_main.h"
#include "wait.h"

#include <QDir>

using namespace std::chrono;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(PLAYER_FIXTURE_DIR "/") + name;
}

QColor pixelAt(const QImage &image, double fx, double fy, QRect area)
{
    return image.pixelColor(area.x() + int(fx * area.width()), area.y() + int(fy * area.height()));
}

bool similar(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 60 && std::abs(a.green() - b.green()) < 60 && std::abs(a.blue() - b.blue()) < 60;
}

} // namespace

class GlPlayerViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFile::exists(fixture("clip.mkv")));
        MpvPlayer::setOptionOverridesForTesting({{"ao", "null"}, {"hwdec", "no"}});
    }

    void playsThroughOpenGl()
    {
        QCOMPARE(preferredMpvVideoOutputKind(), MpvVideoOutputKind::accelerated);
        bool ready = false;
        SoftwarePlayerViewInputs inputs;
        inputs.localPath = fixture("clip.mkv");
        SoftwarePlayerViewCallbacks callbacks;
        callbacks.ready = [&ready](milliseconds) { ready = true; };
        SoftwarePlayerView view(inputs, callbacks);
        view.resize(400, 400);
        view.show();
        QVERIFY(waitUntil([&] { return ready || view.hasTerminalError(); }, seconds(20)));
        QVERIFY2(!view.hasTerminalError(), qPrintable(view.terminalErrorText()));
        QCOMPARE(view.videoOutput()->kind(), MpvVideoOutputKind::accelerated);
        QVERIFY(waitUntil([&] { return view.firstFrameRendered(); }, seconds(20)));
        QVERIFY(waitUntil([&] { return view.position() > milliseconds(500); }, seconds(20)));
        waitTask(view.player()->pause());
        const QImage image = view.videoOutput()->snapshot();   // a GL window is not in a widget grab
        QDir().mkpath(QStringLiteral(PLAYER_FIXTURE_DIR "/../screenshots"));
        image.save(QStringLiteral(PLAYER_FIXTURE_DIR "/../screenshots/player-opengl.png"));   // for looking at
        QVERIFY(similar(pixelAt(image, 0.5, 0.05, image.rect()), Qt::black));
        QVERIFY(similar(pixelAt(image, 0.5, 0.95, image.rect()), Qt::black));
        const QRect picture(0, (400 - 225) / 2, 400, 225);
        const QList<QColor> bars{Qt::red, Qt::green, Qt::yellow, Qt::blue, Qt::magenta, Qt::cyan};
        for (int i = 0; i < bars.size(); ++i) {
            int matching = 0;
            for (double fy : {0.3, 0.5, 0.7})
                matching += similar(pixelAt(image, (i + 0.5) / 6.0, fy, picture), bars[i]);
            QVERIFY2(matching >= 2, qPrintable(QStringLiteral("bar %1").arg(i)));
        }
        waitTask([](SharedFuture<void> f) -> QCoro::Task<> { co_await f; }(view.prepareForReplacement()));
        QVERIFY(view.player()->isDisposed());
    }
};

APP_TEST_MAIN(GlPlayerViewTest)
#include "gl_player_view.moc"
