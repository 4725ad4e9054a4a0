// The pictures the Rick and Morty, Stranger Things and Silo experiences draw: what their layouts
// take for granted about each file (its shape, its resolution at the largest size it is shown, and
// where it must be see-through).
#include "test_main.h"

#include <QImage>
#include <QTest>

namespace {

enum class Kind { Prop, Backdrop };

// The mean opacity of a band of columns, 0..255.
double meanAlpha(const QImage &image, int fromColumn, int columns)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = fromColumn; x < fromColumn + columns; ++x)
            sum += qAlpha(image.pixel(x, y));
    return sum / (double(columns) * image.height());
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class ExperiencePicturesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shapeAndOpacity_data();
    void shapeAndOpacity();
    void handsReachInFromTheirSide_data();
    void handsReachInFromTheirSide();
};

void ExperiencePicturesTest::shapeAndOpacity_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QSize>("shownAtMost");
    QTest::addColumn<double>("aspect"); // width / height the layout relies on; 0 when any will do

    // The gun is drawn up to 390 wide, its height following the picture.
    QTest::newRow("portal gun") << "rick_and_morty/portal-gun.png" << Kind::Prop << QSize(390, 0) << 0.0;
    // A hand is drawn at 1.45 times its part, fitted inside: about 320 wide over the poster.
    QTest::newRow("coral hand") << "rick_and_morty/froopy-hand-coral.png" << Kind::Prop << QSize(320, 0) << 0.0;
    QTest::newRow("purple hand") << "rick_and_morty/froopy-hand-purple.png" << Kind::Prop << QSize(320, 0) << 0.0;
    // The die is drawn into a square of at most 198 and spun in three dimensions over the page.
    QTest::newRow("die") << "stranger_things/realistic-d20.png" << Kind::Prop << QSize(198, 198) << 1.0;
    // The worlds and the outside cover the whole window.
    QTest::newRow("froopyland") << "rick_and_morty/froopyland.jpg" << Kind::Backdrop << QSize(1280, 720) << 16.0 / 9;
    QTest::newRow("microverse") << "rick_and_morty/microverse.jpg" << Kind::Backdrop << QSize(1280, 720) << 16.0 / 9;
    QTest::newRow("green outside") << "silo/surface-green.jpg" << Kind::Backdrop << QSize(1280, 720) << 16.0 / 9;
    QTest::newRow("waste outside") << "silo/surface-observation.jpg" << Kind::Backdrop << QSize(1280, 720) << 16.0 / 9;
}

void ExperiencePicturesTest::shapeAndOpacity()
{
    QFETCH(QString, path);
    QFETCH(Kind, kind);
    QFETCH(QSize, shownAtMost);
    QFETCH(double, aspect);
    const QImage image(QStringLiteral(":/assets/") + path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QVERIFY(image.width() >= shownAtMost.width());
    QVERIFY(image.height() >= shownAtMost.height());
    if (aspect > 0)
        QVERIFY(std::abs(double(image.width()) / image.height() - aspect) < 0.01);
    if (kind == Kind::Backdrop) {
        QVERIFY(!image.hasAlphaChannel());
        return;
    }
    // A prop lies over the page: its corners are clear and it is mostly see-through around its shape,
    // yet it is no empty frame.
    QVERIFY(image.hasAlphaChannel());
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int w = argb.width() - 1, h = argb.height() - 1;
    for (const QPoint corner : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)})
        QCOMPARE(qAlpha(argb.pixel(corner)), 0);
    const double opacity = meanAlpha(argb, 0, argb.width()) / 255;
    QVERIFY2(opacity > 0.2 && opacity < 0.85, qPrintable(QString::number(opacity)));
}

void ExperiencePicturesTest::handsReachInFromTheirSide_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("fromRight");
    // The poster is carried off to the left, the metadata column to the right.
    QTest::newRow("coral hand, poster, from the left") << "rick_and_morty/froopy-hand-coral.png" << false;
    QTest::newRow("purple hand, metadata, from the right") << "rick_and_morty/froopy-hand-purple.png" << true;
}

void ExperiencePicturesTest::handsReachInFromTheirSide()
{
    QFETCH(QString, path);
    QFETCH(bool, fromRight);
    const QImage hand = QImage(QStringLiteral(":/assets/") + path).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!hand.isNull());
    // The faded arm fills the strip along the edge it reaches in from; the fingertips stop short of
    // the other edge.
    const int band = hand.width() / 12;
    const double left = meanAlpha(hand, 0, band), right = meanAlpha(hand, hand.width() - band, band);
    const double arm = fromRight ? right : left, tips = fromRight ? left : right;
    QVERIFY2(arm > 3 * tips, qPrintable(QStringLiteral("%1 against %2").arg(arm).arg(tips)));
}

APP_TEST_MAIN(ExperiencePicturesTest)
#include "tst_experience_pictures.moc"
