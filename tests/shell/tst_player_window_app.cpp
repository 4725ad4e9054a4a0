// The stand-alone player window's start: the window's options, then the taskbar, title, the player
// page in the window frame, show and focus, in that order, with the token restored first.
#include "../data/api_test_support.h"
#include "shell/player_window_app.h"
#include "shell/window_frame.h"
#include "recording_window.h"
#include "test_main.h"

#include <QTest>

using testsupport::RecordingWindowBackend;
using testsupport::waitUntil;

class PlayerWindowAppTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsInOrder()
    {
        TestServer server;
        api().resetForTests(serviceBase(server), nullptr, apitest::fastTimings());
        RecordingWindowBackend *window = testsupport::installRecordingWindow();
        PlayerSource::Fields fields;
        fields.title = QStringLiteral("فیلم آزمایشی");
        fields.url = QStringLiteral("http://127.0.0.1:9/clip.mp4");
        CorvanePlayerWindowApp app{PlayerSource(fields)};
        app.resize(1280, 760);
        app.show();
        QVERIFY(!app.isWindowReady());
        QVERIFY(app.findChildren<DesktopWindowFrame *>().isEmpty());
        QVERIFY(waitUntil([&] { return window->calls.contains(QStringLiteral("focus")); }));

        // The player page, made after the title, takes the window's close requests for itself.
        QCOMPARE(window->calls,
                 (QStringList{"applyOptions", "skipTaskbar off", "setTitle", "preventClose on", "show", "focus"}));
        QCOMPARE(window->options.size, std::optional(QSize(1280, 760)));
        QVERIFY(window->options.center);
        QCOMPARE(window->options.minimumSize, std::optional(QSize(800, 500)));
        QCOMPARE(window->options.backgroundColor, std::optional(QColor(Qt::black)));
        QCOMPARE(window->options.title, QStringLiteral("Corvane Player"));
        QVERIFY(!window->options.skipTaskbar && window->options.titleBarHidden && window->options.windowButtonsHidden);
        QCOMPARE(window->title, fields.title);
        QVERIFY(app.isWindowReady());
        auto *frame = app.findChild<DesktopWindowFrame *>();
        QVERIFY(frame);
        QCOMPARE(frame->child(), app.playerPage());
        windowControl().setBackend(nullptr);
    }

private:
    static QString serviceBase(const TestServer &server) { return apitest::apiBase(server); }
};

APP_TEST_MAIN(PlayerWindowAppTest)
#include "tst_player_window_app.moc"
