// The libmpv video outputs on their own, under a virtual X display with Mesa's software GL.
#include "features/playback/mpv_player.h"
#include "features/playback/mpv_video_output.h"
#include "player_test_media.h"
#include "test_main.h"
#include "wait.h"

#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

using namespace std::chrono;
using testsupport::waitTask;
using testsupport::waitUntil;

using playertest::fixture;

namespace {

constexpr double kCheckedFrameSeconds = 2.0;

// What happens to the output's window while it plays.
enum WindowChange { moveOutput, embedTopLevel, hideAndShow };

// A player showing the test clip through one output, in a window of its own.
struct Playing {
    explicit Playing(MpvVideoOutputKind kind, QString logLevel = QStringLiteral("error"))
    {
        MpvPlayerConfiguration configuration;
        configuration.logLevel = std::move(logLevel);
        player = std::make_unique<MpvPlayer>(configuration);
        QObject::connect(player.get(), &MpvPlayer::logMessage, player.get(),
                         [this](const QString &, const QString &, const QString &text) { log.append(text); });
        window = std::make_unique<QWidget>();
        window->resize(480, 320);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        output = MpvVideoOutput::create(kind, player.get(), window.get());
        layout->addWidget(output);
        window->show();
    }

    ~Playing()
    {
        try {
            waitTask(player->dispose());
        } catch (...) {
        }
    }

    // Completes once the first frames have been shown.
    bool start()
    {
        waitTask(output->ready());
        waitTask(player->open(QUrl::fromLocalFile(fixture("clip.mkv")).toString(), {}));
        waitTask(player->play());
        return waitUntil([this] { return output->framesRendered() >= 5; }, seconds(20));
    }

    std::unique_ptr<MpvPlayer> player;
    std::unique_ptr<QWidget> window;
    MpvVideoOutput *output = nullptr;
    QStringList log;
};

void outputKinds()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("OpenGL") << int(MpvVideoOutputKind::accelerated);
    QTest::newRow("software") << int(MpvVideoOutputKind::software);
}

bool openGlMissing(MpvVideoOutputKind kind = MpvVideoOutputKind::accelerated)
{
    return kind == MpvVideoOutputKind::accelerated && preferredMpvVideoOutputKind() != MpvVideoOutputKind::accelerated;
}

} // namespace

class MpvVideoOutputTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFile::exists(fixture("clip.mkv")));
        MpvPlayer::setOptionOverridesForTesting({{"ao", "null"}, {"hwdec", "no"}});
    }

    // libmpv's video thread waits for each frame it flags until the frame has been rendered; a
    // frame held back (for want of the video's size, say) stalls it.
    void softwareOutputNeverKeepsLibmpvWaiting()
    {
        Playing playing(MpvVideoOutputKind::software, QStringLiteral("v"));
        QVERIFY(playing.start());
        const QStringList stalls = playing.log.filter(QStringLiteral("not being called or stuck"));
        QVERIFY2(stalls.isEmpty(), qPrintable(stalls.join('\n')));
        // Its scaler and dither follow the OpenGL renderer's creation options; a failure to set them
        // is only skipped, so this is where a wrong name would show.
        QCOMPARE(waitTask(playing.player->property(QStringLiteral("zimg-scaler"))), QStringLiteral("bilinear"));
        QCOMPARE(waitTask(playing.player->property(QStringLiteral("zimg-dither"))), QStringLiteral("no"));
    }

    void pictureIsOpaque_data() { outputKinds(); }

    // Painted onto a surface with alpha (a translucent window's), the picture stays opaque.
    void pictureIsOpaque()
    {
        QFETCH(int, kind);
        if (openGlMissing(MpvVideoOutputKind(kind)))
            QSKIP("no OpenGL context can be made on this display");
        Playing playing{MpvVideoOutputKind(kind)};
        QVERIFY(playing.start());
        QImage canvas(playing.output->size(), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        playing.output->render(&canvas);
        for (int bar = 0; bar < 6; ++bar) {
            const QColor colour = canvas.pixelColor(canvas.width() * (2 * bar + 1) / 12, canvas.height() / 2);
            QCOMPARE(colour.alpha(), 255);
            QVERIFY2(!playertest::similar(colour, Qt::black), "no picture was painted");
        }
    }

    // The controls and subtitles are sibling widgets above the picture: a native GL window would
    // cover them.
    void widgetsAboveThePictureShow_data() { outputKinds(); }

    void widgetsAboveThePictureShow()
    {
        QFETCH(int, kind);
        if (openGlMissing(MpvVideoOutputKind(kind)))
            QSKIP("no OpenGL context can be made on this display");
        Playing playing{MpvVideoOutputKind(kind)};
        auto *above = new QLabel(playing.window.get());
        above->setAutoFillBackground(true);
        QPalette white = above->palette();
        white.setColor(QPalette::Window, Qt::white);
        above->setPalette(white);
        above->setGeometry(0, 0, 60, 40);   // over the black band above the picture and the red bar
        above->raise();
        above->show();
        QVERIFY(playing.start());
        QCOMPARE(playing.output->kind(), MpvVideoOutputKind(kind));
        waitTask(playing.player->pause());
        const qint64 paused = playing.output->framesRendered();
        waitTask(playing.player->seek(kCheckedFrameSeconds));
        // A frame already on its way when the seek came may show first.
        QImage shown;
        QString problem = QStringLiteral("no frame after the seek");
        const bool barsShown = waitUntil([&] {
            if (playing.output->framesRendered() <= paused)
                return false;
            shown = playing.window->grab().toImage();
            problem = playertest::colourBarsProblem(shown);
            return problem.isEmpty();
        }, seconds(20));
        QVERIFY2(barsShown, qPrintable(problem));
        QCOMPARE(shown.pixelColor(30, 20), QColor(Qt::white));
        QCOMPARE(shown.pixelColor(30, 38), QColor(Qt::white));
        problem = playertest::pictureUprightProblem(shown);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void framesCountWhenDrawn_data() { outputKinds(); }

    // A frame counts once it is on the widget: playing in a window not shown draws and counts none.
    void framesCountWhenDrawn()
    {
        QFETCH(int, kind);
        if (openGlMissing(MpvVideoOutputKind(kind)))
            QSKIP("no OpenGL context can be made on this display");
        Playing playing{MpvVideoOutputKind(kind)};
        playing.window->hide();
        waitTask(playing.output->ready());
        waitTask(playing.player->open(QUrl::fromLocalFile(fixture("clip.mkv")).toString(), {}));
        waitTask(playing.player->play());
        QVERIFY(waitUntil([&] { return waitTask(playing.player->property(QStringLiteral("time-pos"))).toDouble() > 0.5; },
                          seconds(20)));
        QCOMPARE(playing.output->framesRendered(), 0);
        playing.window->show();
        QVERIFY(waitUntil([&] { return playing.output->hasRenderedFirstFrame(); }, seconds(20)));
    }

    void openGlPictureGoesOnInANewWindow_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("moved to another top-level window") << int(moveOutput);
        QTest::newRow("its top-level put inside another window") << int(embedTopLevel);
        QTest::newRow("its top-level hidden and shown again") << int(hideAndShow);
    }

    void openGlPictureGoesOnInANewWindow()
    {
        QFETCH(int, change);
        if (openGlMissing())
            QSKIP("no OpenGL context can be made on this display");
        QWidget other;   // outlives the player's window, which may become its child
        Playing playing(MpvVideoOutputKind::accelerated);
        QVERIFY(playing.start());
        other.resize(480, 320);
        auto *layout = new QVBoxLayout(&other);
        layout->setContentsMargins(0, 0, 0, 0);
        switch (WindowChange(change)) {
        case moveOutput:
            layout->addWidget(playing.output);
            break;
        case embedTopLevel:
            layout->addWidget(playing.window.get());
            break;
        case hideAndShow:
            playing.window->hide();
            QVERIFY(waitUntil([&] { return !playing.window->windowHandle()->isExposed(); }, seconds(10)));
            playing.window->show();
            break;
        }
        other.show();
        QVERIFY(waitUntil([&] { return playing.output->isVisible() && playing.output->window()->windowHandle()->isExposed(); },
                          seconds(10)));
        const qint64 shown = playing.output->framesRendered();
        QVERIFY(waitUntil([&] { return playing.output->framesRendered() >= shown + 5; }, seconds(20)));
        // The bars are checked on one fixed frame: the clip's moving shapes cross them elsewhere.
        waitTask(playing.player->pause());
        const qint64 paused = playing.output->framesRendered();
        waitTask(playing.player->seek(kCheckedFrameSeconds));
        QVERIFY(waitUntil([&] { return playing.output->framesRendered() > paused; }, seconds(20)));
        const QImage picture = playing.output->snapshot();
        for (const QString &problem : {playertest::colourBarsProblem(picture), playertest::pictureUprightProblem(picture)})
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

APP_TEST_MAIN(MpvVideoOutputTest)
#include "mpv_video_output.moc"
