// The stand-alone player window started as the host starts it, on an X server of its own with a
// window manager (tests/support/with-window-manager.sh): it opens centred on the screen's work area,
// and from the first frame of its video the keys the window system delivers to it act as the key
// table says, with no click first.
#include "core/async.h"
#include "data/api_client.h"
#include "engine.h"
#include "expose_watch.h"
#include "features/playback/mpv_player.h"
#include "features/playback/mpv_video_output.h"
#include "features/playback/playback_session.h"
#include "features/playback/player_screen.h"
#include "features/playback/player_volume_indicator.h"
#include "features/playback/software_player_view.h"
#include "main.h"
#include "platform/window_control.h"
#include "test_main.h"
#include "test_server.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>

using namespace std::chrono_literals;

namespace {

enum class KeyEffect { pauses, seeksForward, seeksBack, quieter, louder, entersFullScreen, leavesFullScreen, plays };

} // namespace

Q_DECLARE_METATYPE(KeyEffect)

class PlayerWindowKeysTest : public QObject {
    Q_OBJECT

    TestServer m_server;
    QPointer<EngineView> m_view;

    PlayerScreen *page() const { return m_view ? m_view->findChild<PlayerScreen *>() : nullptr; }
    SoftwarePlayerView *playerView() const { return page() ? page()->view() : nullptr; }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QFile media(QStringLiteral(PLAYER_FIXTURE_DIR "/long.mkv"));
        QVERIFY(media.open(QIODevice::ReadOnly));
        TestContent content;
        content.bytes = media.readAll();
        content.contentType = "video/x-matroska";
        // A quarter of an hour: it plays on through every row.
        m_server.serveContent(QStringLiteral("/long.mkv"), content);
        // Whatever the window asks of the service stays on this machine.
        api().resetForTests(m_server.baseUrl().toString() + QStringLiteral("/api"));
        MpvPlayer::setOptionOverridesForTesting({{"ao", "null"}, {"hwdec", "no"}});

        const QString requestPath = QDir(testsupport::TestEnvironment::current()->root()).filePath("player-request.json");
        QFile request(requestPath);
        QVERIFY(request.open(QIODevice::WriteOnly));
        const QJsonObject source{{"title", "long.mkv"}, {"url", m_server.url(QStringLiteral("/long.mkv")).toString()}};
        request.write(QJsonDocument(QJsonObject{{"window", "player"}, {"source", source}}).toJson());
        request.close();

        // As the host opens its window: the view hidden at its origin, the window-control plug-in
        // attached to it, the application started on it, and the view shown on its first frame.
        m_view = new EngineView;
        m_view->resize(1280, 720);
        m_view->setWindowTitle(QStringLiteral("tarnel"));
        m_view->move(10, 10);
        new ExposeWatch(m_view);
        windowControl().attachWindow(m_view);
        spawn(app::main({QStringLiteral("--player-source-file=") + requestPath}, m_view));
        m_view->setFocus();
        m_view->setFirstFrameCallback([view = m_view] {
            if (view)
                view->show();
        });
        m_view->update();

        QTRY_VERIFY_WITH_TIMEOUT(playerView() && playerView()->firstFrameRendered(), 60000);
        QVERIFY2(!playerView()->hasTerminalError(), qPrintable(playerView()->terminalErrorText()));
        // Opened and playing: a key from here on meets the player as it will stay.
        QTRY_VERIFY_WITH_TIMEOUT(!playerView()->isLoading() && playerView()->isPlaying(), 60000);
    }

    void opensCentredOnTheWorkArea()
    {
        const QRect area = m_view->screen()->availableGeometry();
        QCOMPARE(m_view->size(), QSize(1280, 760));
        QTRY_COMPARE_WITH_TIMEOUT(m_view->frameGeometry().center(), area.center(), 10000);
        QCOMPARE(m_view->geometry().center(), area.center());
    }

    void keysAct_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<KeyEffect>("effect");
        // In this order, on the one window: the first is the first key the window gets.
        QTest::newRow("Space pauses") << "space" << KeyEffect::pauses;
        QTest::newRow("Right seeks 10 s forward") << "Right" << KeyEffect::seeksForward;
        QTest::newRow("Left seeks 10 s back") << "Left" << KeyEffect::seeksBack;
        QTest::newRow("Down turns the volume down") << "Down" << KeyEffect::quieter;
        QTest::newRow("Up turns it up") << "Up" << KeyEffect::louder;
        QTest::newRow("F enters full screen") << "f" << KeyEffect::entersFullScreen;
        QTest::newRow("F leaves it") << "f" << KeyEffect::leavesFullScreen;
        QTest::newRow("Space plays again") << "space" << KeyEffect::plays;
    }

    // Each key goes in through the X server to whichever window has the focus, as a user's would.
    void keysAct()
    {
        QFETCH(QString, key);
        QFETCH(KeyEffect, effect);
        SoftwarePlayerView *view = playerView();
        QVERIFY(view);
        PlaybackSession *session = page()->session();
        const std::chrono::milliseconds before = view->position();
        const double volume = session->volume();
        // A pause is the key's only while the player still plays; a seek is measured while paused,
        // where nothing else moves the position.
        if (effect == KeyEffect::pauses)
            QVERIFY(view->isPlaying());
        if (effect == KeyEffect::seeksForward || effect == KeyEffect::seeksBack)
            QVERIFY(!view->isPlaying());
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), key}), 0);
        // Keys act within milliseconds; the bound is for a machine under load.
        constexpr int kLimit = 10000;
        switch (effect) {
        case KeyEffect::pauses:
            QTRY_VERIFY_WITH_TIMEOUT(!view->isPlaying(), kLimit);
            break;
        case KeyEffect::plays:
            QTRY_VERIFY_WITH_TIMEOUT(view->isPlaying(), kLimit);
            break;
        case KeyEffect::seeksForward:
            QTRY_VERIFY_WITH_TIMEOUT(view->position() >= before + 9s && view->position() <= before + 11s, kLimit);
            break;
        case KeyEffect::seeksBack:
            QTRY_VERIFY_WITH_TIMEOUT(view->position() >= before - 11s && view->position() <= before - 9s, kLimit);
            break;
        case KeyEffect::quieter:
            QTRY_VERIFY_WITH_TIMEOUT(qFuzzyCompare(session->volume(), volume - 0.1), kLimit);
            QVERIFY(page()->volumeIndicator()->isVisible());
            break;
        case KeyEffect::louder:
            QTRY_VERIFY_WITH_TIMEOUT(qFuzzyCompare(session->volume(), volume + 0.1), kLimit);
            break;
        case KeyEffect::entersFullScreen:
            QTRY_VERIFY_WITH_TIMEOUT(m_view->isFullScreen() && session->isFullScreen(), kLimit);
            break;
        case KeyEffect::leavesFullScreen:
            QTRY_VERIFY_WITH_TIMEOUT(!m_view->isFullScreen() && !session->isFullScreen(), kLimit);
            break;
        }
    }

    void cleanupTestCase()
    {
        // As at the host's quit: what the application put in the view goes with it.
        delete m_view.data();
    }
};

APP_TEST_MAIN(PlayerWindowKeysTest)
#include "player_window_keys.moc"
