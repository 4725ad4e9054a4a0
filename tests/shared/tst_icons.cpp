/*
 * Renders icons off screen and judges them by their pixels. One group paints each listed icon at
 * two pixel ratios and checks that it stays within its box and takes the requested colour. Another
 * compares cache keys to see when a picture is reused and when it is made anew. The last one flips
 * pictures to find out which icons follow the reading direction.
 */
#include "shared/icons.h"

#include "test_main.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// Paints `icon` into the middle of a 64-pixel canvas at `ratio`, in non-premultiplied pixels.
QImage painted(AppIcon icon, const QColor &color, qreal ratio, const QRectF &box)
{
    // The image has 64 x ratio pixels a side, 128 at a ratio of 2. Once the ratio is set on it,
    // the painter works in the same 64 logical units at either size.
    QImage image(QSize(64, 64) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintIcon(painter, icon, box, color);
    painter.end();
    // In premultiplied form a half-transparent edge pixel holds about half of each colour value;
    // converted back, it can be compared with the requested colour directly.
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class IconsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyIconRendersInTheCallersColour_data();
    void everyIconRendersInTheCallersColour();
    void picturesAreKeptPerSizeColourAndRatio();
    void onlyDirectionalIconsTurnRightToLeft_data();
    void onlyDirectionalIconsTurnRightToLeft();
};

void IconsTest::everyIconRendersInTheCallersColour_data()
{
    QTest::addColumn<AppIcon>("icon");
    QTest::addColumn<qreal>("ratio");
    // Goes through the shared icon list, so an icon added there is covered without a new row.
    for (AppIcon icon : kAppIcons) {
        for (qreal ratio : {1.0, 2.0})
            QTest::addRow("%s at %gx", qPrintable(iconFileName(icon)), ratio) << icon << ratio;
    }
}

void IconsTest::everyIconRendersInTheCallersColour()
{
    QFETCH(AppIcon, icon);
    QFETCH(qreal, ratio);
    const QString file = QDir(iconFolder()).filePath(iconFileName(icon));
    // Checked before painting, so that a missing file is reported by name and not merely as an
    // empty picture.
    QVERIFY2(QFileInfo::exists(file), qPrintable(file + " is missing: the build copies the listed icons"));

    const QColor color(0x33, 0x99, 0xEE);
    // Centred with room to spare, 20 + 24 + 20 = 64, so that paint beyond the box lands on the
    // canvas and can be counted.
    const QRectF box(20, 20, 24, 24);
    const QImage image = painted(icon, color, ratio, box);
    // Nothing may land outside the box (one device pixel of antialiasing aside), and what is drawn
    // is the caller's colour, however transparent its edge.
    const QRect allowed = QRectF(box.topLeft() * ratio, box.size() * ratio).toAlignedRect().adjusted(-1, -1, 1, 1);
    int covered = 0, outside = 0, offColour = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 0)
                continue;
            if (!allowed.contains(x, y))
                ++outside;
            // Only pixels at least half opaque are judged by colour. At low alpha the conversion
            // from premultiplied values loses too much precision, and above it a difference of 3
            // per channel allows for rounding.
            if (qAlpha(pixel) >= 128) {
                ++covered;
                if (std::abs(qRed(pixel) - color.red()) > 3 || std::abs(qGreen(pixel) - color.green()) > 3
                    || std::abs(qBlue(pixel) - color.blue()) > 3)
                    ++offColour;
            }
        }
    }
    // The minimum grows with the pixel area: more than 6 pixels at 1x and more than 24 at 2x.
    QVERIFY2(covered > 6 * ratio * ratio, qPrintable(QStringLiteral("only %1 pixels drawn").arg(covered)));
    QCOMPARE(outside, 0);
    QCOMPARE(offColour, 0);
}

void IconsTest::picturesAreKeptPerSizeColourAndRatio()
{
    const QPixmap first = iconPixmap(AppIcon::Search, 24, Qt::white, 2.0);
    // The size is asked for in logical units, so 24 at a ratio of 2 gives 48 pixels a side.
    QCOMPARE(first.size(), QSize(48, 48));
    QCOMPARE(first.devicePixelRatio(), 2.0);
    // Equal cache keys mean the same pixmap data, not merely equal pixels. The next three lines
    // change colour, size and ratio one at a time, and each must lead to another picture.
    QCOMPARE(iconPixmap(AppIcon::Search, 24, Qt::white, 2.0).cacheKey(), first.cacheKey());
    QVERIFY(iconPixmap(AppIcon::Search, 24, Qt::red, 2.0).cacheKey() != first.cacheKey());
    QVERIFY(iconPixmap(AppIcon::Search, 20, Qt::white, 2.0).cacheKey() != first.cacheKey());
    QVERIFY(iconPixmap(AppIcon::Search, 24, Qt::white, 1.0).cacheKey() != first.cacheKey());
    // The same symbol in another style is another picture.
    QVERIFY(iconPixmap(AppIcon::BookmarkBorder, 24, Qt::white, 1.0).toImage()
            != iconPixmap(AppIcon::Bookmark, 24, Qt::white, 1.0).toImage());
}

void IconsTest::onlyDirectionalIconsTurnRightToLeft_data()
{
    QTest::addColumn<AppIcon>("icon");
    QTest::addColumn<bool>("turns");
    QTest::newRow("back arrow") << AppIcon::ArrowBack << true;
    QTest::newRow("forward chevron") << AppIcon::ChevronEnd << true;
    QTest::newRow("send") << AppIcon::Send << true;
    // The transport row is laid out left to right whatever the page's direction.
    QTest::newRow("ten seconds back") << AppIcon::Replay10 << false;
    QTest::newRow("ten seconds forward") << AppIcon::Forward10 << false;
    QTest::newRow("previous episode") << AppIcon::SkipPrevious << false;
    QTest::newRow("open in new") << AppIcon::OpenInNew << false;
}

void IconsTest::onlyDirectionalIconsTurnRightToLeft()
{
    QFETCH(AppIcon, icon);
    QFETCH(bool, turns);
    QCOMPARE(iconFollowsReadingDirection(icon), turns);
    const QImage leftToRight = iconPixmap(icon, 24, Qt::white, 1.0, false).toImage();
    const QImage rightToLeft = iconPixmap(icon, 24, Qt::white, 1.0, true).toImage();
    // Guards the check below: with a symmetric drawing, flipped and unflipped would be equal and
    // either expectation would pass.
    QVERIFY(leftToRight != leftToRight.mirrored(true, false));   // the drawing is not symmetric itself
    QCOMPARE(rightToLeft, turns ? leftToRight.mirrored(true, false) : leftToRight);
}

APP_TEST_MAIN(IconsTest)
#include "tst_icons.moc"
