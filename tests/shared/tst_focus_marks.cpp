// The keyboard focus mark of the shared controls: shown for focus that came from the keyboard, or that
// the program set while the keyboard was in use; never for what a click did, also when the clicked
// control is hidden or replaced under it.
#include "shared/controls.h"

#include "test_main.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>

#include <memory>

namespace {

struct Row {
    std::unique_ptr<QWidget> window;
    AccentButton *first;
    AccentButton *clicked;
    AccentButton *after;
    AccentButton *replacement;
    AccentButton *reference;   // never focused: the face without a mark
};

Row makeRow()
{
    Row row;
    row.window = std::make_unique<QWidget>();
    auto *layout = new QHBoxLayout(row.window.get());
    const auto button = [&](const char *name) {
        auto *made = new AccentButton(QStringLiteral("دکمه"), std::nullopt, AccentButton::Kind::Filled);
        made->setObjectName(QLatin1String(name));
        made->setFixedSize(120, 44);
        layout->addWidget(made);
        return made;
    };
    row.first = button("first");
    row.clicked = button("clicked");
    row.after = button("after");
    row.replacement = button("replacement");
    row.replacement->hide();
    row.reference = button("reference");
    row.reference->setFocusPolicy(Qt::NoFocus);
    row.window->show();
    return row;
}

// How light the button's face is where the ring runs, just inside its edge.
int ringLightness(QWidget *button)
{
    return button->grab().toImage().pixelColor(1, button->height() / 2).lightness();
}

void clickThroughWindow(QWidget *window, QWidget *widget)
{
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, widget->rect().center()));
}

} // namespace

class FocusMarksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void markFollowsWhereTheFocusCameFrom_data();
    void markFollowsWhereTheFocusCameFrom();
};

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
    QVERIFY(QTest::qWaitForWindowActive(window));
    if (how.endsWith(QLatin1String("hide")))
        connect(row.clicked, &QAbstractButton::clicked, row.clicked, &QWidget::hide);
    if (how.endsWith(QLatin1String("replace")))
        connect(row.clicked, &QAbstractButton::clicked, row.clicked, [&row] { showInPlaceOf(row.replacement, row.clicked); });

    if (how.startsWith(QLatin1String("click"))) {
        clickThroughWindow(window, row.clicked);
    } else {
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
    QVERIFY2(marked ? face > plain + 45 : face < plain + 20, qPrintable(QStringLiteral("%1 against %2").arg(face).arg(plain)));
    for (QWidget *other : {static_cast<QWidget *>(row.first), static_cast<QWidget *>(row.clicked),
                           static_cast<QWidget *>(row.after), static_cast<QWidget *>(row.replacement)}) {
        if (other != focus)
            QVERIFY(!showsKeyboardFocus(other));
    }
}

APP_TEST_MAIN(FocusMarksTest)
#include "tst_focus_marks.moc"
