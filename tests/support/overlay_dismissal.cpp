/*
 * Turns a named way out into a key press or mouse click on the overlay; a missing holder or button
 * fails the running test.
 */
#include "overlay_dismissal.h"

#include <QAbstractButton>
#include <QTest>

namespace testsupport {

void dismissOverlay(QWidget *holder, const QString &way)
{
    QVERIFY(holder);
    if (way == QLatin1String("escape")) {
        QTest::keyClick(holder, Qt::Key_Escape);
    } else if (way == QLatin1String("outside")) {
        QTest::mouseClick(holder, Qt::LeftButton, {}, QPoint(4, 4));
    } else {
        auto *button = holder->findChild<QAbstractButton *>(way);
        QVERIFY2(button, qPrintable(way));
        QTest::mouseClick(button, Qt::LeftButton);
    }
}

} // namespace testsupport
