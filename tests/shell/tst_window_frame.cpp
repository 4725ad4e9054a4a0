// The custom title bar: every window action goes through the window-control layer (a recorder
// here), the middle button follows the window's state, the bar hides while the player is full
// screen, and the frameless window can be resized from its edges.
#include "shared/navigation.h"
#include "shell/window_frame.h"
#include "recording_window.h"
#include "test_main.h"
#include "wait.h"

#include <QTest>

using testsupport::RecordingWindowBackend;
using testsupport::waitUntil;

// Each test gets a new recorder and a new 1280 x 720 frame from init, and the coordinates below
// rely on that size. Actions are judged by the recorder's list of calls and its maximized flag,
// and the frame's response by its widgets.
class WindowFrameTest : public QObject {
    Q_OBJECT

private:
    RecordingWindowBackend *m_window = nullptr;
    std::unique_ptr<DesktopWindowFrame> m_frame;
    // A QPointer turns null when the child is destroyed, so the field cannot dangle after the
    // frame is gone.
    QPointer<QWidget> m_child;

    void drag(QWidget *area, QPoint from, QPoint to)
    {
        QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, from);
        // QTest::mouseMove has no parameter for held buttons, so the move is built by hand: no
        // button changes, the left one is down. Without that it would look like hovering, not
        // dragging.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), area->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(area, &move);
        QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, to);
    }

private Q_SLOTS:
    void init()
    {
        // This value is shared by the whole process, so it is reset before the frame is built and
        // again in cleanup.
        desktopPlayerFullscreen().setValue(false);
        // Installed before the frame exists, so whatever the frame asks of the window layer from
        // its construction on reaches the recorder.
        m_window = testsupport::installRecordingWindow();
        m_child = new QWidget;
        m_frame = std::make_unique<DesktopWindowFrame>(m_child);
        m_frame->resize(1280, 720);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
    }

    void cleanup()
    {
        // The frame goes first, while the backend it works with is still installed.
        m_frame.reset();
        windowControl().setBackend(nullptr);
        desktopPlayerFullscreen().setValue(false);
    }

    void buttonsActThroughTheWindowLayer()
    {
        QTest::mouseClick(m_frame->minimizeButton(), Qt::LeftButton);
        QCOMPARE(m_window->calls, QStringList{QStringLiteral("minimize")});
        QTest::mouseClick(m_frame->maximizeButton(), Qt::LeftButton);
        QVERIFY(m_window->maximized);
        // The label names what the next click does, so a maximized window offers to restore.
        QCOMPARE(m_frame->maximizeButton()->label(), QStringLiteral("بازگردانی"));
        QCOMPARE(m_frame->maximizeButton()->glyph(), WindowControlButton::Glyph::Restore);
        QTest::mouseClick(m_frame->maximizeButton(), Qt::LeftButton);
        QVERIFY(!m_window->maximized);
        QCOMPARE(m_frame->maximizeButton()->label(), QStringLiteral("بیشینه"));
        QCOMPARE(m_frame->maximizeButton()->glyph(), WindowControlButton::Glyph::Maximize);
        QTest::mouseClick(m_frame->closeButton(), Qt::LeftButton);
        // The list has grown since init, so this compares the whole sequence: four clicks, four
        // calls, in order and with no extras. Close is merely recorded, so the frame can still be
        // examined below.
        QCOMPARE(m_window->calls, (QStringList{QStringLiteral("minimize"), QStringLiteral("maximize"),
                                               QStringLiteral("unmaximize"), QStringLiteral("close")}));
        QCOMPARE(m_frame->minimizeButton()->label(), QStringLiteral("کمینه"));
        QCOMPARE(m_frame->closeButton()->label(), QStringLiteral("بستن"));
    }

    void theBarIsLaidOutLeftToRight()
    {
        QWidget *bar = m_frame->titleBar();
        QCOMPARE(bar->height(), 34);
        QCOMPARE(bar->geometry().top(), 0);
        // 132 is three times 44, the width of the close button checked below.
        QCOMPARE(m_frame->dragArea()->geometry().left(), 132);
        // QRect::right() is left + width - 1, so the last column of a 1280 px wide frame is 1279.
        QCOMPARE(m_frame->closeButton()->geometry().right(), 1279);
        QCOMPARE(m_frame->closeButton()->size(), QSize(44, 34));
        QCOMPARE(m_child->geometry().top(), 34);
    }

    void theDragAreaMovesAndToggles()
    {
        QWidget *area = m_frame->dragArea();
        // Moves 40 px right and 3 px down, and must start exactly one drag.
        drag(area, QPoint(300, 17), QPoint(340, 20));
        QCOMPARE(m_window->calls, QStringList{QStringLiteral("startDragging")});
        QTest::mouseDClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(300, 17));
        QVERIFY(m_window->maximized);
        QCOMPARE(m_frame->maximizeButton()->label(), QStringLiteral("بازگردانی"));
    }

    void theLeftmostSpaceDoesNotDrag()
    {
        QWidget *bar = m_frame->titleBar();
        // Both 60 and 120 lie left of 132, where the drag area begins, so the events are sent to
        // the bar itself.
        drag(bar, QPoint(60, 17), QPoint(120, 20));
        QVERIFY(!m_window->calls.contains(QStringLiteral("startDragging")));
        QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(60, 17));
        QVERIFY(!m_window->maximized);
    }

    void maximisingFromOutsideSwitchesTheMiddleButton()
    {
        // The state is set before the event is sent, because the event only prompts the frame to
        // ask the window how it stands.
        m_window->maximized = true;
        m_window->emitEvent(WindowEvent::Maximize);
        QCOMPARE(m_frame->maximizeButton()->label(), QStringLiteral("بازگردانی"));
        m_window->maximized = false;
        m_window->emitEvent(WindowEvent::Unmaximize);
        QCOMPARE(m_frame->maximizeButton()->label(), QStringLiteral("بیشینه"));
        // Other events do not ask the window at all.
        m_window->maximized = true;
        m_window->emitEvent(WindowEvent::Move);
        QCOMPARE(m_frame->maximizeButton()->label(), QStringLiteral("بیشینه"));
    }

    void playerFullScreenHidesTheBar()
    {
        QPointer<QWidget> child = m_child;
        desktopPlayerFullscreen().setValue(true);
        // The layout need not follow the value at once, so the geometry is polled before the other
        // checks.
        QVERIFY(waitUntil([&] { return m_child->geometry().top() == 0; }));
        QVERIFY(!m_frame->titleBar()->isVisible());
        // The child gains the bar's 34 px: 720 high instead of 686.
        QCOMPARE(m_child->height(), 720);
        desktopPlayerFullscreen().setValue(false);
        QVERIFY(waitUntil([&] { return m_child->geometry().top() == 34; }));
        QVERIFY(m_frame->titleBar()->isVisible());
        QCOMPARE(m_child.data(), child.data());   // the same child, not rebuilt
    }

    void hoveringCloseTurnsItRed()
    {
        WindowControlButton *close = m_frame->closeButton();
        // Enter and Leave are sent directly, so the result does not hang on where the real pointer
        // is.
        QEnterEvent enter(QPointF(5, 5), close->mapToGlobal(QPointF(5, 5)), close->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(close, &enter);
        QVERIFY(close->isHovered());
        QCOMPARE(close->iconColor(), QColor(Qt::white));
        // The fill changes gradually, so its opacity is polled against a lower bound instead of an
        // exact value.
        QVERIFY(waitUntil([&] { return close->currentFill().alphaF() > 0.87; }));
        // The mask drops the alpha byte, which leaves red, green and blue to compare.
        QCOMPARE(close->currentFill().rgb() & 0xFFFFFF, QColor(0xE8, 0x11, 0x23).rgb() & 0xFFFFFF);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(close, &leave);
        QVERIFY(waitUntil([&] { return close->currentFill().alpha() == 0; }));
        QVERIFY(close->iconColor() != QColor(Qt::white));
    }

    void edgesResizeTheFramelessWindow_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("edges");
        // Points are in frame coordinates. With the last column at 1279 and the last row at 719,
        // 1277 and 717 are two pixels in; the corner point (3, 716) is near two edges at once and
        // must report both.
        QTest::newRow("left") << QPoint(2, 300) << int(Qt::LeftEdge);
        QTest::newRow("right") << QPoint(1277, 300) << int(Qt::RightEdge);
        QTest::newRow("bottom") << QPoint(600, 717) << int(Qt::BottomEdge);
        QTest::newRow("top") << QPoint(600, 2) << int(Qt::TopEdge);
        QTest::newRow("bottom left corner") << QPoint(3, 716) << int(Qt::BottomEdge | Qt::LeftEdge);
    }

    void edgesResizeTheFramelessWindow()
    {
        QFETCH(QPoint, point);
        QFETCH(int, edges);
        // Finds the widget a real press would land on. childAt returns null where only the frame
        // itself lies, so the edges must be covered by child widgets.
        QWidget *target = m_frame->childAt(point);
        QVERIFY(target);
        QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(m_frame.get(), point));
        QCOMPARE(m_window->calls, QStringList{QStringLiteral("startResizing")});
        QCOMPARE(int(m_window->resizeEdges), edges);
    }

    void aMaximisedWindowHasNoEdgesToPull()
    {
        QTest::mouseClick(m_frame->maximizeButton(), Qt::LeftButton);
        // Drops the "maximize" call made by the click above.
        m_window->calls.clear();
        QWidget *target = m_frame->childAt(QPoint(2, 300));
        // No widget at the edge is a valid outcome too, since there is then nothing to pull.
        if (target)
            QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(m_frame.get(), QPoint(2, 300)));
        QVERIFY(!m_window->calls.contains(QStringLiteral("startResizing")));
    }
};

APP_TEST_MAIN(WindowFrameTest)
#include "tst_window_frame.moc"
