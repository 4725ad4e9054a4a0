// The three-pass box blur: every pixel equals the plain per-channel sliding average with the edge
// pixels repeated, whatever the image's width, the box's width or the channel values.
#include "test_main.h"

#include "shared/backdrop_blur.h"

#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace {

// The box widths of the three passes, as the blur documents them (after W. Jarosz and I. Kuckir).
QList<int> boxes(double sigma)
{
    // For sigma 3 this is sqrt(12 * 9 / 3 + 1) = sqrt(37), about 6.08. The floor is 6, and the
    // step to an odd number makes the lower width 5.
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    // An odd box has a middle pixel, so its radius (box - 1) / 2 is exact and the blur does not
    // shift the image.
    if (lower % 2 == 0)
        --lower;
    // The number of passes that use the lower width; the rest use the next odd one. For sigma 3
    // and lower 5 it is -36 / -24 = 1.5, rounded to 2, so the boxes are 5, 5 and 7.
    const double m = std::round((12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4 * lower - 4));
    QList<int> sizes;
    for (int i = 0; i < 3; ++i)
        sizes << (i < m ? lower : lower + 2);
    return sizes;
}

// One box along x or y, one channel at a time, dividing with rounding.
QImage slidingAverage(const QImage &from, int radius, bool alongRows)
{
    QImage to(from.size(), from.format());
    const int w = from.width(), h = from.height(), window = 2 * radius + 1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int sum[4] = {0, 0, 0, 0};
            for (int d = -radius; d <= radius; ++d) {
                // Clamping repeats the edge pixel for positions outside the image. Every window
                // therefore has its full count of samples, and the divisor stays the same at the
                // borders.
                const QRgb p = alongRows ? from.pixel(std::clamp(x + d, 0, w - 1), y) : from.pixel(x, std::clamp(y + d, 0, h - 1));
                sum[0] += qAlpha(p), sum[1] += qRed(p), sum[2] += qGreen(p), sum[3] += qBlue(p);
            }
            // Adding half the window before dividing rounds to nearest. With a window of 5, a sum
            // of 12 gives 14 / 5 = 2 and a sum of 13 gives 15 / 5 = 3.
            const auto average = [&](int s) { return (s + window / 2) / window; };
            to.setPixel(x, y, qRgba(average(sum[1]), average(sum[2]), average(sum[3]), average(sum[0])));
        }
    }
    return to;
}

QImage reference(QImage image, double sigma)
{
    // Every box runs along the rows and then down the columns, rounding to whole channel values
    // each time. The result is compared exactly, so the number and placing of these roundings
    // count.
    for (int box : boxes(sigma)) {
        image = slidingAverage(image, (box - 1) / 2, true);
        image = slidingAverage(image, (box - 1) / 2, false);
    }
    return image;
}

enum class Content { Noise, OpaqueWhite, Stripes, RoundedShadow };

QImage picture(QSize size, Content content)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents. The shadow leaves most pixels untouched, so they must
    // start out transparent.
    image.fill(Qt::transparent);
    // The seed depends only on the size, so the noise is the same in every run and a failing row
    // can be repeated.
    QRandomGenerator random(size.width() * 7919 + size.height());
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            switch (content) {
            case Content::Noise: {
                const int a = random.bounded(256);
                // In a premultiplied image no colour may exceed its alpha, so each one is drawn
                // from 0 to a.
                image.setPixel(x, y, qRgba(random.bounded(a + 1), random.bounded(a + 1), random.bounded(a + 1), a));
                break;
            }
            case Content::OpaqueWhite: image.setPixel(x, y, 0xFFFFFFFF); break;
            // Blocks three pixels wide and five high alternate between opaque white and
            // transparent. In a one-pixel column x / 3 is 0, leaving bands of five rows.
            case Content::Stripes: image.setPixel(x, y, (x / 3 + y / 5) % 2 ? 0xFFFFFFFF : 0x00000000); break;
            case Content::RoundedShadow: break;
            }
        }
    }
    if (content == Content::RoundedShadow) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(8, 10, 30, 150));
        p.drawRoundedRect(QRectF(size.width() * 0.2, size.height() * 0.2, size.width() * 0.6, size.height() * 0.6), 12, 12);
    }
    return image;
}

} // namespace

// Lets Content be used as a test data column and fetched again.
Q_DECLARE_METATYPE(Content)

class BackdropBlurTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matchesTheSlidingAverage_data();
    void matchesTheSlidingAverage();
};

void BackdropBlurTest::matchesTheSlidingAverage_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("sigma");
    QTest::addColumn<Content>("content");
    QTest::newRow("one pixel") << QSize(1, 1) << 6.0 << Content::Noise;
    // Sigma 9 gives boxes of 17, 17 and 19. Their radii of 8 and 9 reach past both edges of a 5x3
    // image from any pixel.
    QTest::newRow("a box wider than the image") << QSize(5, 3) << 9.0 << Content::Noise;
    QTest::newRow("an odd width") << QSize(37, 19) << 3.0 << Content::Noise;
    QTest::newRow("a one-pixel column") << QSize(1, 40) << 4.0 << Content::Stripes;
    QTest::newRow("small boxes of one and three") << QSize(31, 17) << 0.5 << Content::Noise;
    QTest::newRow("full sums of opaque white") << QSize(64, 48) << 20.0 << Content::OpaqueWhite;
    QTest::newRow("stripes in every sum between") << QSize(90, 70) << 11.0 << Content::Stripes;
    QTest::newRow("a shadow's mask") << QSize(160, 96) << 15.0 << Content::RoundedShadow;
    QTest::newRow("boxes of more than 127") << QSize(75, 61) << 45.0 << Content::Stripes;
    QTest::newRow("boxes of more than 257 on white") << QSize(41, 29) << 90.0 << Content::OpaqueWhite;
}

void BackdropBlurTest::matchesTheSlidingAverage()
{
    QFETCH(QSize, size);
    QFETCH(double, sigma);
    QFETCH(Content, content);
    const QImage source = picture(size, content);
    QImage image = source;
    // The blur works in place, so it gets a copy while the untouched source goes to the reference.
    blurImage(image, sigma);
    QCOMPARE(image.size(), size);
    // The images must be equal in every pixel, with no tolerance.
    QCOMPARE(image, reference(source, sigma));
}

APP_TEST_MAIN(BackdropBlurTest)
#include "tst_backdrop_blur.moc"
