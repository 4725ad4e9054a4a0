// The window-control layer over a real top-level widget (offscreen), and the engine choice of the
// video back-end registration.
#include "features/playback/video_backend.h"
#include "platform/window_control.h"
#include "test_main.h"
#include "wait.h"

#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

class WindowControlTest : public QObject {
    Q_OBJECT

private:
    // Each test gets its own window. It has to outlive the control's use of it, so cleanup()
    // detaches the control before destroying it.
    std::unique_ptr<QWidget> m_window;
    // Filled by the connection made in init(). Tests ask only whether an event is contained, so
    // its position and repeats do not matter.
    QList<WindowEvent> m_events;

private Q_SLOTS:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 720);
        m_window->move(10, 10);
        // Attaching comes before the connection below, so anything emitted while attaching is not
        // recorded as part of a test.
        windowControl().attachWindow(m_window.get());
        m_events.clear();
        connect(&windowControl(), &WindowControl::windowEvent, this, [this](WindowEvent e) { m_events << e; });
    }

    void cleanup()
    {
        // windowControl() is shared by all the tests. Without this, each init() would add one more
        // connection to the same receiver and later events would be recorded several times over.
        disconnect(&windowControl(), nullptr, this, nullptr);
        // The back end goes while the widget still exists, so the control is not left working on a
        // destroyed window.
        windowControl().setBackend(nullptr);
        m_window.reset();
    }

    // The options must be applied by the time waitUntilReadyToShow() returns, while the callback
    // must not have run yet. The callback itself shows the window, so visibility follows
    // readiness.
    void optionsApplyBeforeTheWindowShowsAndReadinessComesOnTheNextTurn()
    {
        WindowOptions options;
        options.center = true;
        options.minimumSize = QSize(1024, 720);
        options.backgroundColor = QColor::fromRgba(0xFF0F172A);
        options.titleBarHidden = true;
        options.windowButtonsHidden = true;
        bool ready = false;
        windowControl().waitUntilReadyToShow(options, [&] {
            ready = true;
            windowControl().show();
            windowControl().focus();
        });
        QVERIFY(!ready);
        QVERIFY(!m_window->isVisible());
        QVERIFY(m_window->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(m_window->minimumSize(), QSize(1024, 720));
        QCOMPARE(m_window->palette().color(QPalette::Window), QColor::fromRgba(0xFF0F172A));
        QCOMPARE(m_window->size(), QSize(1280, 720));   // no size is given, so the host's stays
        const QRect available = m_window->screen()->availableGeometry();
        // QRect::center() works in whole pixels and rounds, so two equally centred rectangles can
        // differ by one.
        QVERIFY(qAbs(m_window->frameGeometry().center().x() - available.center().x()) <= 1);
        // Turns the event loop until the callback has run. The lambda captures locals by
        // reference, so the test must not end before this.
        QVERIFY(testsupport::waitUntil([&] { return ready; }));
        QVERIFY(m_window->isVisible());
    }

    void centredWindowIsCentredAgainAsItShows()
    {
        WindowOptions options;
        options.center = true;
        options.size = QSize(800, 500);
        // An empty callback is accepted: the options still apply and the caller shows the window
        // itself.
        windowControl().waitUntilReadyToShow(options, {});
        // What the caller builds before the window appears may change its size.
        m_window->resize(1000, 600);
        // Showing has to centre with the current 1000x600 size, not with the 800x500 the options
        // gave.
        windowControl().show();
        QVERIFY(m_window->isVisible());
        // Within the frame's margins, which are known only once the window shows.
        const QPoint off = m_window->frameGeometry().center() - m_window->screen()->availableGeometry().center();
        QVERIFY2(qAbs(off.x()) <= 3 && qAbs(off.y()) <= 3, qPrintable(QStringLiteral("%1 px, %2 px off").arg(off.x()).arg(off.y())));
        // Once shown it stays where it is put.
        m_window->move(20, 30);
        windowControl().show();
        QCOMPARE(m_window->pos(), QPoint(20, 30));
    }

    // Each row pairs a reported work area with the area that centring should use on a 1600x900
    // screen. A usable work area is taken as it is, and otherwise the whole screen stands in.
    void centringUsesTheWorkAreaOnlyOnceItIsKnown_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("expected");
        const QRect screen(0, 0, 1600, 900);
        QTest::newRow("work area above a panel") << QRect(0, 0, 1600, 860) << QRect(0, 0, 1600, 860);
        QTest::newRow("the whole screen") << screen << screen;
        // A default QRect is null, and the next row has a position but no size. Neither has a
        // centre worth using.
        QTest::newRow("none yet") << QRect() << screen;
        QTest::newRow("empty") << QRect(0, 0, 0, 0) << screen;
        // This area starts at x = 1600, while the screen's last column is 1599, so the two share
        // no pixel.
        QTest::newRow("off the screen") << QRect(1600, 0, 1600, 900) << screen;
    }

    void centringUsesTheWorkAreaOnlyOnceItIsKnown()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, expected);
        // The screen given here must stay the same as the one in the data function, since the
        // fallback rows expect exactly that rectangle.
        QCOMPARE(centringArea(available, QRect(0, 0, 1600, 900)), expected);
    }

    void windowCannotShrinkBelowTheMinimum()
    {
        WindowOptions options;
        options.minimumSize = QSize(1024, 720);
        windowControl().waitUntilReadyToShow(options, {});
        m_window->show();
        // Both sides are under the minimum, 800 < 1024 and 500 < 720, so both must be raised.
        m_window->resize(800, 500);
        QCOMPARE(m_window->size(), QSize(1024, 720));
    }

    void maximiseRestoreAndFullScreenReportTheirEvents()
    {
        m_window->show();
        // State changes are asked for only once the window is exposed, so that they act on a
        // window really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        windowControl().maximize();
        // Maximising may take effect on a later turn of the event loop, so the state is awaited
        // before the event is looked for. Full screen below is checked at once, which requires it
        // to be reported within the call.
        QVERIFY(testsupport::waitUntil([&] { return windowControl().isMaximized(); }));
        QVERIFY(m_events.contains(WindowEvent::Maximize));
        windowControl().unmaximize();
        QVERIFY(testsupport::waitUntil([&] { return !windowControl().isMaximized(); }));
        QVERIFY(m_events.contains(WindowEvent::Unmaximize));
        windowControl().setFullScreen(true);
        QVERIFY(windowControl().isFullScreen());
        QVERIFY(m_events.contains(WindowEvent::EnterFullScreen));
        windowControl().setFullScreen(false);
        QVERIFY(!windowControl().isFullScreen());
        QVERIFY(m_events.contains(WindowEvent::LeaveFullScreen));
    }

    void preventCloseKeepsTheWindowAndStillReportsTheRequest_data()
    {
        QTest::addColumn<bool>("prevent");
        QTest::newRow("prevented") << true;
        QTest::newRow("allowed") << false;
    }

    void preventCloseKeepsTheWindowAndStillReportsTheRequest()
    {
        QFETCH(bool, prevent);
        m_window->show();
        windowControl().setPreventClose(prevent);
        windowControl().close();
        // A refused close leaves the window visible and an accepted one hides it, so visibility
        // equals the flag in both rows.
        QCOMPARE(m_window->isVisible(), prevent);
        // The request is reported in both rows, so a listener hears of it even when the window
        // stays.
        QVERIFY(m_events.contains(WindowEvent::Close));
    }

    void requestsWithoutAWindowDoNothing()
    {
        // cleanup() clears the back end again after this test, so clearing it twice must be
        // harmless.
        windowControl().setBackend(nullptr);
        windowControl().maximize();
        windowControl().startDragging();
        QVERIFY(!windowControl().isMaximized());
        QVERIFY(!m_window->isVisible());
    }

    void videoBackendOptionsAreTheFixedMap()
    {
        const Json expected = Json::parse(R"({
            "platforms": ["windows"],
            "global": {"d3d11.sync.cpu": 0, "cache.disk.io": 1},
            "player": {"buffer": "0+300000", "demux.buffer.ranges": "4", "subtitle": "0", "cc": "0", "avsync.audio": "0"}
        })");
        const Json options = windowsMdkRegistrationOptions();
        // Comparing the dumps covers keys, values and their types together: the number 0 and the
        // string "0" give different text.
        QCOMPARE(jsonDump(options), jsonDump(expected));
        QVERIFY(options["global"]["d3d11.sync.cpu"].is_number_integer());
        QVERIFY(shouldUseTrackAwareNativePlayer());
        QCOMPARE(videoBackendName(WindowsPrimaryVideoBackend::mdk), QStringLiteral("mdk"));
        MdkVideoBackend::registerWith(windowsMdkRegistrationOptions());
        // The count is expected to be exactly one, so nothing else in this test program may
        // register the back end before this point.
        QCOMPARE(MdkVideoBackend::registrationCount(), 1);
        QCOMPARE(jsonDump(*MdkVideoBackend::registeredOptions()), jsonDump(expected));
    }
};

APP_TEST_MAIN(WindowControlTest)
#include "tst_window_control.moc"
