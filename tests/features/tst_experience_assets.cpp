// The experiences' held pictures: decoded on a worker for as long as a holder lives, found without
// decoding again even when the shared image cache has let them go, and decoded on the spot (the same
// pixels) when nobody asked ahead.
#include "test_main.h"

#include "features/special_experience/experience_assets.h"
#include "shared/decoded_image_cache.h"

#include <QImage>
#include <QObject>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>

// Copies are told apart by QImage::cacheKey(): images sharing the same pixel data have the same
// key, while a fresh decode gets a new one. The tests with a readable picture clear the shared
// cache before the telling lookup, so a matching key can only come from the hold.
class ExperienceAssetsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void heldOutlivesTheCache_data();
    void heldOutlivesTheCache();
    void releasedWithTheLastHolder();
    void askedBeforeTheWorkerIsDone();
    void undecodableIsNull();

private:
    QString write(const char *name, const char *format, bool alpha);
    QTemporaryDir m_dir;
};

QString ExperienceAssetsTest::write(const char *name, const char *format, bool alpha)
{
    QImage image(160, 90, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? QColor(0, 0, 0, 0) : QColor(20, 30, 40));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The translucent brush gives partly see-through pixels next to fully clear ones, so a wrong
    // conversion to premultiplied alpha would show in the pixel comparison.
    p.setBrush(QColor(230, 120, 40, alpha ? 150 : 255));
    p.drawEllipse(QRectF(10, 10, 140, 70));
    p.end();
    const QString path = m_dir.filePath(QLatin1String(name));
    image.save(path, format);
    return path;
}

// Runs before each data row as well, so no row finds a picture that another one left in the shared
// cache.
void ExperienceAssetsTest::init()
{
    DecodedImageCache::clear();
}

void ExperienceAssetsTest::heldOutlivesTheCache_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QImage::Format>("format");
    // A default QSize is -1 by -1, so the width check in the test is skipped for this row; it runs
    // only for the one asking for 80.
    QTest::newRow("a see-through picture") << write("glass.png", "PNG", true) << QSize() << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("an opaque picture") << write("wall.jpg", "JPEG", false) << QSize() << QImage::Format_RGB32;
    QTest::newRow("at its display size") << write("small.png", "PNG", true) << QSize(80, 0) << QImage::Format_ARGB32_Premultiplied;
}

void ExperienceAssetsTest::heldOutlivesTheCache()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(QImage::Format, format);
    // The reference copy is decoded first and the cache cleared after it; otherwise the wait below
    // would find this copy and not the worker's.
    const QImage onTheSpot = DecodedImageCache::decodeNow(file, size);
    DecodedImageCache::clear();

    QObject holder;
    ExperienceAssets::hold(&holder, {file}, size);
    QTRY_VERIFY(!DecodedImageCache::find(file, size).isNull());
    const QImage held = ExperienceAssets::picture(file, size);
    DecodedImageCache::clear();

    const QImage again = ExperienceAssets::picture(file, size);
    QCOMPARE(again.cacheKey(), held.cacheKey());
    QVERIFY(DecodedImageCache::find(file, size).isNull());   // nothing was decoded again
    QCOMPARE(again.format(), format);
    if (size.width() > 0)
        QCOMPARE(again.width(), size.width());
    // Whichever way a skin gets its picture, it draws the same pixels.
    QCOMPARE(again, onTheSpot);
}

void ExperienceAssetsTest::releasedWithTheLastHolder()
{
    const QString file = write("two.png", "PNG", true);
    auto first = std::make_unique<QObject>(), second = std::make_unique<QObject>();
    ExperienceAssets::hold(first.get(), {file});
    ExperienceAssets::hold(second.get(), {file});
    QTRY_VERIFY(!DecodedImageCache::find(file, {}).isNull());
    const qint64 held = ExperienceAssets::picture(file).cacheKey();

    // One of two holders is gone and the cache is empty, so an unchanged key shows that the second
    // holder alone keeps the picture.
    first.reset();
    DecodedImageCache::clear();
    QCOMPARE(ExperienceAssets::picture(file).cacheKey(), held);

    // With no holder left and the cache empty, the lookup has to read the file again: a valid
    // picture, but under another key.
    second.reset();
    DecodedImageCache::clear();
    const QImage decodedAgain = ExperienceAssets::picture(file);
    QVERIFY(!decodedAgain.isNull());
    QVERIFY(decodedAgain.cacheKey() != held);
}

void ExperienceAssetsTest::askedBeforeTheWorkerIsDone()
{
    const QString file = write("early.png", "PNG", true);
    QObject holder;
    ExperienceAssets::hold(&holder, {file});
    // Nothing waits for the worker here: the lookup follows hold() directly and must still return
    // a finished picture.
    const QImage early = ExperienceAssets::picture(file);
    QVERIFY(!early.isNull());
    QCOMPARE(early.format(), QImage::Format_ARGB32_Premultiplied);
    DecodedImageCache::clear();
    // The copy decoded on the spot is the one held from then on.
    QCOMPARE(ExperienceAssets::picture(file).cacheKey(), early.cacheKey());
}

void ExperienceAssetsTest::undecodableIsNull()
{
    const QString missing = m_dir.filePath(QStringLiteral("missing.png"));
    // The second way to fail: a file that exists but holds no picture. It is closed before the
    // hold, so its text is on disk when it is read.
    QFile broken(m_dir.filePath(QStringLiteral("broken.png")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    QObject holder;
    ExperienceAssets::hold(&holder, {missing, broken.fileName()});
    QVERIFY(ExperienceAssets::picture(missing).isNull());
    QVERIFY(ExperienceAssets::picture(broken.fileName()).isNull());
}

APP_TEST_MAIN(ExperienceAssetsTest)
#include "tst_experience_assets.moc"
