// The open list of the collection page's sort drop-down, in the application's own look: a
// highlighted row stays readable with its icon, and the list is as tall as its rows.
#include "features/collections/collection_detail_screen.h"
#include "shell/app.h"
#include "test_main.h"
#include "wait.h"

#include <QAbstractItemView>
#include <QTest>

using testsupport::waitUntil;

class CollectionSortListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { CorvaneApp::applyApplicationLook(); }

    void openList_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("top");
        QTest::newRow("the last option chosen, near the screen's top") << 2 << 20;
        QTest::newRow("the first option chosen, near the screen's top") << 0 << 20;
        QTest::newRow("the last option chosen, lower down") << 2 << 300;
    }

    void openList()
    {
        QFETCH(int, selected);
        QFETCH(int, top);
        QWidget window;
        window.setGeometry(0, 0, 600, 500);
        auto *dropdown = new CollectionSortDropdown(selected, &window);
        dropdown->setGeometry(20, top, 300, 44);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        dropdown->showPopup();
        QAbstractItemView *list = dropdown->view();
        QVERIFY(waitUntil([&] { return list->isVisible(); }));

        // Light text on a dark highlight over the list's own colour; the icon keeps its grey there.
        const QPalette palette = list->palette();
        const QColor highlight = palette.color(QPalette::Highlight);
        const QColor base = palette.color(QPalette::Base);
        QCOMPARE(base, dropdown->popupColor());
        const double a = highlight.alphaF();
        const QColor shown = QColor::fromRgbF(highlight.redF() * a + base.redF() * (1 - a),
                                              highlight.greenF() * a + base.greenF() * (1 - a),
                                              highlight.blueF() * a + base.blueF() * (1 - a));
        QVERIFY2(palette.color(QPalette::HighlightedText).lightness() > 200 && shown.lightness() < 100,
                 qPrintable(shown.name()));
        for (int i = 0; i < dropdown->count(); ++i) {
            const QIcon icon = dropdown->itemIcon(i);
            QCOMPARE(icon.pixmap(QSize(18, 18), 1.0, QIcon::Selected).toImage(),
                     icon.pixmap(QSize(18, 18), 1.0, QIcon::Normal).toImage());
        }

        // Every row shows, the first at the list's top, and nothing is left under the last (once
        // the list has laid out its rows, which it does on the loop's next turns).
        QWidget *popup = list->window();
        const auto rowsFit = [&] {
            const QRect first = list->visualRect(dropdown->model()->index(0, 0));
            const QRect last = list->visualRect(dropdown->model()->index(dropdown->count() - 1, 0));
            const int below =
                popup->height() - popup->mapFromGlobal(list->viewport()->mapToGlobal(last.bottomLeft())).y() - 1;
            return first.top() >= 0 && first.top() <= 4 && list->viewport()->rect().contains(last) && below <= 6;
        };
        QVERIFY(waitUntil(rowsFit));
        // It drops from the field.
        const QRect field(dropdown->mapToGlobal(QPoint()), dropdown->size());
        QVERIFY2(popup->geometry().top() >= field.top(), qPrintable(QString::number(popup->geometry().top())));
        dropdown->hidePopup();
    }
};

APP_TEST_MAIN(CollectionSortListTest)
#include "tst_collection_sort_list.moc"
