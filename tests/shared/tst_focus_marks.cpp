// The keyboard focus mark of the shared controls: shown for focus that came from the keyboard, or that
// the program set while the keyboard was in use; never for what a click did, also when the clicked
// control is hidden or replaced under it. A control that turns itself off under the focus leaves it
// where the page stays still, and takes it back when it is on again.
#include "shared/controls.h"

#include "test_main.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// The window owns the buttons through its layout, and the raw pointers are valid only as long as
// it lives. Returning or moving a Row moves the window's pointer and not the window, so they stay
// good.
struct Row {
    std::unique_ptr<QWidget> window;
    AccentButton *first;
    AccentButton *clicked;
    AccentButton *after;
    AccentButton *replacement;
    AccentButton *reference;   // never focused: the face without a mark
};

// The buttons are created in reading order, which is also their Tab order: Tab leads from the
// first to the clicked one, and when that one hides, the next visible one is "after".
Row makeRow()
{
    Row row;
    row.window = std::make_unique<QWidget>();
    auto *layout = new QHBoxLayout(row.window.get());
    const auto button = [&](const char *name) {
        auto *made = new AccentButton(QStringLiteral("دکمه"), std::nullopt, AccentButton::Kind::Filled);
        // The data rows name the expected focus widget by this object name.
        made->setObjectName(QLatin1String(name));
        made->setFixedSize(120, 44);
        layout->addWidget(made);
        return made;
    };
    row.first = button("first");
    row.clicked = button("clicked");
    row.after = button("after");
    row.replacement = button("replacement");
    // Hidden explicitly before the window is shown, so showing the window does not bring it up and
    // the focus order passes over it until it is swapped in.
    row.replacement->hide();
    row.reference = button("reference");
    row.reference->setFocusPolicy(Qt::NoFocus);
    row.window->show();
    return row;
}

// How light the button's face is where the ring runs, just inside its edge.
int ringLightness(QWidget *button)
{
    // Samples the second pixel column from the left at half height, away from the corners and from
    // the text in the middle.
    return button->grab().toImage().pixelColor(1, button->height() / 2).lightness();
}

// Sends the press to the native window and not to the widget, so Qt itself finds what lies under
// the point and gives it the focus, as with a real click. The centre is therefore mapped to window
// coordinates first.
void clickThroughWindow(QWidget *window, QWidget *widget)
{
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, widget->rect().center()));
}

// A scrolled page with a busy control in sight and the next control far below it, and beside the page
// a region with a resting place of its own and a control in it.
struct Page {
    // Owns everything below it; the other members point into its widget tree.
    std::unique_ptr<QWidget> window;
    QScrollArea *area;
    AccentButton *busy;
    AccentButton *below;      // the next control after the busy one, out of sight
    QWidget *region;
    QWidget *restingPlace;
    AccentButton *regionButton;
    AccentButton *elsewhere;  // where the user goes meanwhile
};

Page makePage()
{
    Page page;
    page.window = std::make_unique<QWidget>();
    auto *row = new QHBoxLayout(page.window.get());
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // The gaps set up the scrolling. With the page scrolled to 300, the busy button lies roughly
    // 300 below the top of a window 500 high, while the next control comes more than 1400 further
    // down. Focus passing to that one could pull the page along.
    column->addSpacing(600);
    page.busy = new AccentButton(QStringLiteral("ارسال"), std::nullopt, AccentButton::Kind::Filled);
    page.busy->setObjectName(QStringLiteral("busy"));
    column->addWidget(page.busy);
    column->addSpacing(1400);
    page.below = new AccentButton(QStringLiteral("پایین"), std::nullopt, AccentButton::Kind::Filled);
    page.below->setObjectName(QStringLiteral("below"));
    column->addWidget(page.below);
    page.area = new QScrollArea;
    page.area->setObjectName(QStringLiteral("page"));
    page.area->setWidgetResizable(true);
    page.area->setWidget(content);
    row->addWidget(page.area, 1);

    page.region = new QWidget;
    auto *side = new QVBoxLayout(page.region);
    page.regionButton = new AccentButton(QStringLiteral("خروج"), std::nullopt, AccentButton::Kind::Filled);
    page.regionButton->setObjectName(QStringLiteral("region-button"));
    side->addWidget(page.regionButton);
    page.elsewhere = new AccentButton(QStringLiteral("دیگر"), std::nullopt, AccentButton::Kind::Filled);
    page.elsewhere->setObjectName(QStringLiteral("elsewhere"));
    side->addWidget(page.elsewhere);
    page.restingPlace = new QWidget(page.region);
    page.restingPlace->setObjectName(QStringLiteral("resting-place"));
    // It must accept focus, yet with its fixed size of zero it takes up no room and shows nothing
    // itself.
    page.restingPlace->setFocusPolicy(Qt::StrongFocus);
    page.restingPlace->setFixedSize(0, 0);
    setFocusRestingPlace(page.region, page.restingPlace);
    row->addWidget(page.region);
    page.window->resize(600, 500);
    page.window->show();
    // Set after the window is shown, because the scroll bar limits values to its range and that
    // range depends on the page being laid out.
    page.area->verticalScrollBar()->setValue(300);
    return page;
}

} // namespace

class FocusMarksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void markFollowsWhereTheFocusCameFrom_data();
    void markFollowsWhereTheFocusCameFrom();
    void controlTurnedOffUnderTheFocus_data();
    void controlTurnedOffUnderTheFocus();
};

// The text in "how" is read in two parts: its beginning picks the input, a click or keys, and its
// end picks what follows: hide, replace, or focus set by the program.
void FocusMarksTest::markFollowsWhereTheFocusCameFrom_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<bool>("marked");
    QTest::newRow("a click") << "click" << "clicked" << false;
    QTest::newRow("a Tab press") << "tab" << "clicked" << true;
    QTest::newRow("set by the program after a click") << "click, program" << "after" << false;
    QTest::newRow("set by the program after a Tab press") << "tab, program" << "after" << true;
    QTest::newRow("a click that hides it: the next one, unmarked") << "click, hide" << "after" << false;
    QTest::newRow("Space that hides it: the next one, marked") << "space, hide" << "after" << true;
    QTest::newRow("a click that replaces it: the replacement, unmarked") << "click, replace" << "replacement" << false;
    QTest::newRow("Space that replaces it: the replacement, marked") << "space, replace" << "replacement" << true;
}

void FocusMarksTest::markFollowsWhereTheFocusCameFrom()
{
    QFETCH(QString, how);
    QFETCH(QString, focused);
    QFETCH(bool, marked);
    Row row = makeRow();
    QWidget *window = row.window.get();
    window->activateWindow();
    // Without an active window there is no focus widget, and every check below would fail for the
    // wrong reason.
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Hides the button from within its own clicked signal, so the focus moves while the input that
    // caused it is still being handled.
    if (how.endsWith(QLatin1String("hide")))
        connect(row.clicked, &QAbstractButton::clicked, row.clicked, &QWidget::hide);
    // The row is captured by reference, which holds because it outlives its buttons and their
    // connections.
    if (how.endsWith(QLatin1String("replace")))
        connect(row.clicked, &QAbstractButton::clicked, row.clicked, [&row] { showInPlaceOf(row.replacement, row.clicked); });

    if (how.startsWith(QLatin1String("click"))) {
        clickThroughWindow(window, row.clicked);
    } else {
        // Only a starting point, with a neutral reason. The Tab press that follows brings the
        // keyboard into use and moves the focus on to the button under test.
        row.first->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(row.first, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), row.clicked);
        if (how.startsWith(QLatin1String("space")))
            QTest::keyClick(row.clicked, Qt::Key_Space);
    }
    if (how.endsWith(QLatin1String("program"))) {
        // Later, once the input that led to it is handled.
        QCoreApplication::processEvents();
        row.after->setFocus(Qt::OtherFocusReason);
    }

    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QCOMPARE(focus->objectName(), focused);
    QCOMPARE(showsKeyboardFocus(focus), marked);
    const int plain = ringLightness(row.reference);
    const int face = ringLightness(focus);
    // Compares the picture as well as the reported state. With a plain lightness of 100, a marked
    // face must exceed 145 and an unmarked one stay below 120; anything between fails either way.
    QVERIFY2(marked ? face > plain + 45 : face < plain + 20, qPrintable(QStringLiteral("%1 against %2").arg(face).arg(plain)));
    for (QWidget *other : {static_cast<QWidget *>(row.first), static_cast<QWidget *>(row.clicked),
                           static_cast<QWidget *>(row.after), static_cast<QWidget *>(row.replacement)}) {
        // The mark has to move with the focus: none may stay behind on a button that had it
        // earlier.
        if (other != focus)
            QVERIFY(!showsKeyboardFocus(other));
    }
}

// "restsOn" names the widget expected to hold the focus while the control is off: the scroll area
// on the page, or the registered resting place in the region. "marked" is checked twice, there and
// again on the control once it is back.
void FocusMarksTest::controlTurnedOffUnderTheFocus_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("off");
    QTest::addColumn<QString>("restsOn");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<bool>("goneMeanwhile");
    QTest::newRow("on the page, a click that disables it") << "busy" << "click" << "disable" << "page" << false << false;
    QTest::newRow("on the page, Space that disables it") << "busy" << "space" << "disable" << "page" << true << false;
    QTest::newRow("on the page, a click that hides it") << "busy" << "click" << "hide" << "page" << false << false;
    QTest::newRow("on the page, Space that hides it") << "busy" << "space" << "hide" << "page" << true << false;
    QTest::newRow("in a region, a click that disables it") << "region-button" << "click" << "disable" << "resting-place" << false << false;
    QTest::newRow("in a region, Space that hides it") << "region-button" << "space" << "hide" << "resting-place" << true << false;
    QTest::newRow("the user moved on meanwhile: the focus stays there") << "busy" << "space" << "disable" << "page" << true << true;
}

void FocusMarksTest::controlTurnedOffUnderTheFocus()
{
    QFETCH(QString, control);
    QFETCH(QString, how);
    QFETCH(QString, off);
    QFETCH(QString, restsOn);
    QFETCH(bool, marked);
    QFETCH(bool, goneMeanwhile);
    Page page = makePage();
    QWidget *window = page.window.get();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    auto *pressed = window->findChild<AccentButton *>(control);
    const bool hide = off == QLatin1String("hide");
    // Turns the control off inside its own clicked signal, while it still holds the focus.
    connect(pressed, &QAbstractButton::clicked, pressed, [pressed, hide] { hide ? pressed->hide() : pressed->setEnabled(false); });
    const int scrolled = page.area->verticalScrollBar()->value();
    // A page resting at 0 would make the later comparisons say little, so the scrolling has to
    // have taken effect.
    QVERIFY(scrolled > 0);

    if (how == QLatin1String("click")) {
        clickThroughWindow(window, pressed);
    } else {
        pressed->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pressed, Qt::Key_Space);
    }
    QVERIFY(hide ? !pressed->isVisible() : !pressed->isEnabled());
    // No events are processed in between: the page must be still as soon as the control goes off,
    // not after a correcting scroll.
    QCOMPARE(page.area->verticalScrollBar()->value(), scrolled);
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QCOMPARE(focus->objectName(), restsOn);
    QCOMPARE(showsKeyboardFocus(focus), marked);
    // The next control in the focus order is where Qt would pass the focus by default when its
    // holder is disabled or hidden.
    QVERIFY(!page.below->hasFocus());

    if (goneMeanwhile)
        page.elsewhere->setFocus(Qt::TabFocusReason);
    // Turning the control on gives the focus back only if it still rests where it was left. In the
    // last row it has gone elsewhere and must not be pulled away.
    hide ? pressed->show() : pressed->setEnabled(true);
    QCOMPARE(page.area->verticalScrollBar()->value(), scrolled);
    if (goneMeanwhile) {
        QVERIFY(page.elsewhere->hasFocus());
    } else {
        QVERIFY(pressed->hasFocus());
        QCOMPARE(showsKeyboardFocus(pressed), marked);
    }
}

APP_TEST_MAIN(FocusMarksTest)
#include "tst_focus_marks.moc"
