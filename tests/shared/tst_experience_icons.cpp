/*
 * Paints each listed icon into the middle of a transparent image and counts the pixels it touches,
 * to prove that it draws something and stays within its box.
 */
#include "shared/icons.h"

#include "test_main.h"

#include <QImage>
#include <QPainter>
#include <QTest>

class ExperienceIconsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachIconDrawsWithinItsBox_data();
    void eachIconDrawsWithinItsBox();
};

void ExperienceIconsTest::eachIconDrawsWithinItsBox_data()
{
    QTest::addColumn<AppIcon>("icon");
    // An icon is tested only if it is listed here. Its row is named by its enum number, which is
    // what a failure shows.
    for (AppIcon icon : {AppIcon::AutoAwesome, AppIcon::AutoFixHigh, AppIcon::AcUnit, AppIcon::BatteryChargingFull,
                         AppIcon::BlurCircular, AppIcon::BlurOn, AppIcon::CloseFullscreen, AppIcon::Diamond,
                         AppIcon::Hexagon, AppIcon::HistoryEdu, AppIcon::KeyboardReturn, AppIcon::LocalFireDepartment,
                         AppIcon::Logout, AppIcon::SensorDoor, AppIcon::Toys, AppIcon::WarningAmber, AppIcon::Waves,
                         AppIcon::Window, AppIcon::WorkspacePremium})
        QTest::addRow("%d", int(icon)) << icon;
}

void ExperienceIconsTest::eachIconDrawsWithinItsBox()
{
    QFETCH(AppIcon, icon);
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // A 24-pixel box in the middle: nothing may land outside it.
    paintIcon(painter, icon, QRectF(20, 20, 24, 24), Qt::white);
    painter.end();
    // The box covers pixels 20 to 43. The count allows 19 to 44, one pixel more on each side for
    // antialiased edges.
    int inside = 0, outside = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            if (qAlpha(image.pixel(x, y)) == 0)
                continue;
            (x >= 19 && x <= 44 && y >= 19 && y <= 44 ? inside : outside)++;
        }
    }
    // Without this, an icon that paints nothing would pass the check below.
    QVERIFY(inside > 20);
    QCOMPARE(outside, 0);
}

APP_TEST_MAIN(ExperienceIconsTest)
#include "tst_experience_icons.moc"
