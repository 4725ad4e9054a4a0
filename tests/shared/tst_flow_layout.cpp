// The wrapping row: runs from the reading start, wrapping, spacing, run alignment, height for width.
#include "test_main.h"

#include "shared/flow_layout.h"

#include <QWidget>

class FlowLayoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placement_data();
    void placement();
};

using Rects = QList<QRect>;
// Lets the enum travel as a data column through addColumn and QFETCH.
Q_DECLARE_METATYPE(FlowLayout::RunAlignment)

void FlowLayoutTest::placement_data()
{
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::addColumn<FlowLayout::RunAlignment>("alignment");
    QTest::addColumn<int>("width");
    QTest::addColumn<Rects>("expected");
    QTest::addColumn<int>("height");
    // Three 100x40 items, 8 between items, 6 between runs.
    QTest::newRow("right to left, one run from the right")
        << Qt::RightToLeft << FlowLayout::RunAlignment::Start << 400
        << Rects{{300, 0, 100, 40}, {192, 0, 100, 40}, {84, 0, 100, 40}} << 40;
    QTest::newRow("left to right, one run from the left")
        << Qt::LeftToRight << FlowLayout::RunAlignment::Start << 400
        << Rects{{0, 0, 100, 40}, {108, 0, 100, 40}, {216, 0, 100, 40}} << 40;
    // Two items take 100 + 8 + 100 = 208 of the 250, and a third would need 316. The second run
    // starts at 40 + 6 = 46 and ends at 86.
    QTest::newRow("an item that does not fit starts a run")
        << Qt::RightToLeft << FlowLayout::RunAlignment::Start << 250
        << Rects{{150, 0, 100, 40}, {42, 0, 100, 40}, {150, 46, 100, 40}} << 86;
    // 208 is exactly two items and one gap, which guards the fit test against being off by one.
    QTest::newRow("exactly fitting stays in the run")
        << Qt::RightToLeft << FlowLayout::RunAlignment::Start << 208
        << Rects{{108, 0, 100, 40}, {0, 0, 100, 40}, {108, 46, 100, 40}} << 86;
    // Each run is centred by itself: 250 - 208 = 42 leaves 21 on each side of the first, and the
    // single item gets (250 - 100) / 2 = 75.
    QTest::newRow("runs centred")
        << Qt::RightToLeft << FlowLayout::RunAlignment::Center << 250
        << Rects{{129, 0, 100, 40}, {21, 0, 100, 40}, {75, 46, 100, 40}} << 86;
    // Reading from right to left, the end of a run is the left edge, so both runs finish at x = 0.
    QTest::newRow("runs at the end")
        << Qt::RightToLeft << FlowLayout::RunAlignment::End << 250
        << Rects{{108, 0, 100, 40}, {0, 0, 100, 40}, {0, 46, 100, 40}} << 86;
    // Three runs and two gaps: 3 x 40 + 2 x 6 = 132.
    QTest::newRow("narrower than two items: one per run")
        << Qt::RightToLeft << FlowLayout::RunAlignment::Start << 150
        << Rects{{50, 0, 100, 40}, {50, 46, 100, 40}, {50, 92, 100, 40}} << 132;
}

void FlowLayoutTest::placement()
{
    QFETCH(Qt::LayoutDirection, direction);
    QFETCH(FlowLayout::RunAlignment, alignment);
    QFETCH(int, width);
    QFETCH(Rects, expected);
    QFETCH(int, height);

    QWidget host;
    host.setLayoutDirection(direction);
    auto *flow = new FlowLayout(&host, 8, 6);
    flow->setRunAlignment(alignment);
    QList<QWidget *> items;
    for (int i = 0; i < 3; ++i) {
        auto *item = new QWidget;
        item->setFixedSize(100, 40);
        flow->addWidget(item);
        items.append(item);
    }
    // Asked before any geometry is set, so the height has to come from the width alone.
    QCOMPARE(flow->heightForWidth(width), height);
    flow->setGeometry(QRect(0, 0, width, height));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(items[i]->geometry(), expected[i]);

    // A hidden item takes no place.
    items[0]->hide();
    // The two items left need 208, so they share one run of 40. Only the 150-wide row still wraps,
    // giving 40 + 6 + 40 = 86.
    QCOMPARE(flow->heightForWidth(width), width >= 208 ? 40 : 86);
}

APP_TEST_MAIN(FlowLayoutTest)
#include "tst_flow_layout.moc"
