/*
 * Opens a draggable bottom sheet over a real 1280x720 window and checks its size, its scrolling,
 * the ways to dismiss it and who owns its list. Each test starts a task with
 * showDraggableBottomSheet(), finds the sheet in the window, drives it by calls or input events,
 * then closes it and waits for the task's answer. A sheet closed without a value answers nullopt.
 * Drags are in pixels, negative upwards, and are shared between the sheet's height and the list's
 * scroll position.
 */
#include "shared/draggable_sheet.h"
#include "shared/overlays.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "test_main.h"
#include "wait.h"

using testsupport::waitTask;
using testsupport::waitUntil;

namespace {
// The opening, lowest and highest heights, as fractions of the window's height. The numbers the
// tests expect all follow from these and from the 720 pixels set in init().
constexpr DraggableSheetExtents kExtents{0.84, 0.52, 0.94};

// A long list with a button that answers 7.
QWidget *longList(DraggableSheet *sheet)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    auto *answer = new QPushButton(QStringLiteral("answer"));
    answer->setObjectName(QStringLiteral("answer"));
    QObject::connect(answer, &QPushButton::clicked, answer, [answer] { closeOverlay(answer, 7); });
    column->addWidget(answer);
    // Sixty rows are far taller than the sheet, so the scroll bar has room to move in the drag
    // tests.
    for (int i = 0; i < 60; ++i)
        column->addWidget(new QLabel(QStringLiteral("row %1").arg(i)));
    // The scroll area takes ownership of the content.
    sheet->scrollArea()->setWidget(content);
    // Returning no widget makes the sheet use its own scroll area as the body.
    return nullptr;
}

DraggableSheet *openSheet(QWidget *window)
{
    // Tests call this straight after starting the task, so the sheet must already be a descendant
    // of the window by then. It gives null if there is none.
    return window->findChild<DraggableSheet *>();
}
} // namespace

class DraggableSheetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void opensAtInitialFraction();
    void dragUpGrowsThenScrolls();
    void dragDownScrollsThenShrinks();
    void dismissals_data();
    void dismissals();
    void contentAnswers();
    void theListGoesWithTheSheet_data();
    void theListGoesWithTheSheet();

private:
    std::unique_ptr<QWidget> m_window;
};

void DraggableSheetTest::init()
{
    // A slide of one millisecond keeps the waits for the panel's final position short.
    overlayTimings().sheetSlide = std::chrono::milliseconds(1);
    m_window = std::make_unique<QWidget>();
    m_window->resize(1280, 720);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void DraggableSheetTest::cleanup()
{
    m_window.reset();
}

void DraggableSheetTest::opensAtInitialFraction()
{
    auto task = showDraggableBottomSheet<int>(m_window.get(), kExtents, longList);
    DraggableSheet *sheet = openSheet(m_window.get());
    QVERIFY(sheet);
    QVERIFY(isModalOverlayOpen(m_window.get()));
    // Both conditions say that the panel rests on the window's bottom edge: QRect::bottom() is the
    // last row inside, 719, while y plus height is 720.
    QVERIFY(waitUntil([&] { return sheet->panel()->geometry().bottom() == 719 || sheet->panel()->y() + sheet->panel()->height() == 720; }));
    // 0.84 * 720 = 604.8, which rounds to 605 pixels.
    QCOMPARE(sheet->panel()->height(), int(std::lround(0.84 * 720)));
    QCOMPARE(sheet->panel()->width(), 640);
    // Values beyond either end are clamped to the highest and the lowest extent, and setting the
    // lowest does not dismiss the sheet.
    sheet->setExtent(2);
    QCOMPARE(sheet->extent(), 0.94);
    sheet->setExtent(0);
    QCOMPARE(sheet->extent(), 0.52);
    closeOverlay(sheet);
    QCOMPARE(waitTask(std::move(task)), std::nullopt);
}

void DraggableSheetTest::dragUpGrowsThenScrolls()
{
    auto task = showDraggableBottomSheet<int>(m_window.get(), kExtents, longList);
    DraggableSheet *sheet = openSheet(m_window.get());
    QScrollBar *bar = sheet->scrollArea()->verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    // 0.10 of 720 = 72 pixels grow the sheet to its top size; the 28 left scroll the list.
    sheet->dragBy(-100);
    QCOMPARE(sheet->extent(), 0.94);
    QCOMPARE(bar->value(), 28);
    // The sheet is already at its top size, so all 50 pixels go to the list: 28 + 50 = 78.
    sheet->dragBy(-50);
    QCOMPARE(sheet->extent(), 0.94);
    QCOMPARE(bar->value(), 78);
    sheet->endDrag();
    QVERIFY(sheet->isOpen());
    closeOverlay(sheet);
    waitTask(std::move(task));
}

void DraggableSheetTest::dragDownScrollsThenShrinks()
{
    auto task = showDraggableBottomSheet<int>(m_window.get(), kExtents, longList);
    DraggableSheet *sheet = openSheet(m_window.get());
    QScrollBar *bar = sheet->scrollArea()->verticalScrollBar();
    // The list starts 40 pixels down, so a downward drag has something to scroll back before the
    // sheet shrinks.
    bar->setValue(40);
    sheet->dragBy(100);   // the list goes back to its top first
    QCOMPARE(bar->value(), 0);
    // Of the 100 pixels 40 return the list to its top and 60 shrink the sheet, to about 0.757. The
    // extent is a computed double, hence the small tolerance.
    QVERIFY(qAbs(sheet->extent() - (0.84 - 60.0 / 720)) < 1e-9);
    sheet->endDrag();
    QVERIFY(sheet->isOpen());
    // The wheel stops at the lowest size.
    QWheelEvent wheel(QPointF(10, 10), sheet->scrollArea()->viewport()->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, 1200),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // The event goes to the viewport, as a real wheel turn over the list would. Its 1200 units are
    // ten usual wheel steps, more than enough to pass the lowest size, yet a wheel does not
    // dismiss the sheet as a drag can.
    QApplication::sendEvent(sheet->scrollArea()->viewport(), &wheel);
    QCOMPARE(sheet->extent(), 0.52);
    QVERIFY(sheet->isOpen());
    closeOverlay(sheet);
    waitTask(std::move(task));
}

void DraggableSheetTest::dismissals_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the barrier") << "barrier";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("a drag below the lowest size") << "drag";
    QTest::newRow("a pointer drag on the list") << "pointer";
}

void DraggableSheetTest::dismissals()
{
    QFETCH(QString, how);
    auto task = showDraggableBottomSheet<int>(m_window.get(), kExtents, longList);
    DraggableSheet *sheet = openSheet(m_window.get());
    // The click and the drags rely on the panel's place, so the slide has to finish first.
    QVERIFY(waitUntil([&] { return sheet->panel()->y() + sheet->panel()->height() == 720; }));
    if (how == QLatin1String("barrier")) {
        // The panel is 605 pixels high and its top lies at y = 115, so a click at y = 20 lands on
        // the barrier.
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(20, 20));
    } else if (how == QLatin1String("escape")) {
        QTest::keyClick(sheet, Qt::Key_Escape);
    } else if (how == QLatin1String("drag")) {
        // This takes 0.4 off 0.84 and leaves 0.44, under the lowest size of 0.52. Dismissal is
        // decided only when the drag ends.
        sheet->dragBy(0.4 * 720);
        QVERIFY(sheet->isOpen());   // held: not yet
        sheet->endDrag();
    } else {
        QWidget *viewport = sheet->scrollArea()->viewport();
        const QPoint from(300, 200);
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        // Ten moves of 30 pixels make 300. Getting under the lowest size takes 0.32 * 720, about
        // 230, so some pixels may be spent before the drag is recognised.
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(viewport, from + QPoint(0, step * 30));
        QVERIFY(sheet->extent() < kExtents.minimum);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(0, 300));
    }
    QCOMPARE(waitTask(std::move(task)), std::nullopt);
    QVERIFY(!isModalOverlayOpen(m_window.get()));
}

void DraggableSheetTest::contentAnswers()
{
    auto task = showDraggableBottomSheet<int>(m_window.get(), kExtents, longList);
    DraggableSheet *sheet = openSheet(m_window.get());
    auto *answer = sheet->findChild<QPushButton *>(QStringLiteral("answer"));
    // The button has to be on screen before it can be clicked.
    QVERIFY(waitUntil([&] { return answer->isVisible(); }));
    QTest::mouseClick(answer, Qt::LeftButton);
    // The 7 given to closeOverlay() by the button's handler comes back as the task's result.
    QCOMPARE(waitTask(std::move(task)), std::optional(7));
}

void DraggableSheetTest::theListGoesWithTheSheet_data()
{
    QTest::addColumn<QString>("body");
    QTest::newRow("the list as the body") << "list";
    QTest::newRow("a body around the list") << "around";
    QTest::newRow("a body that does without the list") << "without";
}

// Whatever the body makes of the list, the list is the sheet's, shows only where the body put it, and
// is gone with the sheet.
void DraggableSheetTest::theListGoesWithTheSheet()
{
    QFETCH(QString, body);
    // Builds one of three bodies: the list itself, a holder with the list in its layout, or a
    // holder that ignores the list.
    const auto build = [body](DraggableSheet *sheet) -> QWidget * {
        if (body == QLatin1String("list"))
            return longList(sheet);
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        if (body == QLatin1String("around")) {
            longList(sheet);
            column->addWidget(sheet->scrollArea());
        } else {
            column->addWidget(new QLabel(QStringLiteral("no list")));
        }
        return holder;
    };
    auto task = showDraggableBottomSheet<int>(m_window.get(), kExtents, build);
    DraggableSheet *sheet = openSheet(m_window.get());
    // A QPointer becomes null when its object is destroyed, so the list can still be asked about
    // after the sheet has gone.
    const QPointer<QScrollArea> list = sheet->scrollArea();
    // Holds for all three bodies, so a list left out of the body still has an owner to delete it.
    QVERIFY(sheet->isAncestorOf(list));
    QVERIFY(waitUntil([&] { return sheet->panel()->isVisible(); }));
    QCOMPARE(list->isVisible(), body != QLatin1String("without"));
    closeOverlay(sheet);
    QCOMPARE(waitTask(std::move(task)), std::nullopt);
    // The list may be destroyed after the task has answered, so its end is awaited.
    QVERIFY(waitUntil([&] { return !list; }));
}

APP_TEST_MAIN(DraggableSheetTest)
#include "tst_draggable_sheet.moc"
