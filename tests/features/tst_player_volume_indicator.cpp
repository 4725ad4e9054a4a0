/*
 * Drives the volume indicator through setVolume() and checks its face, its time on screen, the
 * height of its bar and the way it comes in. The counter passed with the volume is what makes it
 * show, so tests pass a new number when they want to see it and the old one when they do not. The
 * timed tests create the manual animation clock before the widgets and then move it by hand. The
 * indicators belong to a page on the stack, which deletes them.
 */
#include "core/theme.h"
#include "features/playback/player_volume_indicator.h"
#include "manual_animation_clock.h"
#include "test_main.h"

#include <QGraphicsOpacityEffect>

class PlayerVolumeIndicatorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void face_data();
    void face();
    void showsForItsTimeAndRestartsOnAChange();
    void barFollowsTheWindow_data();
    void barFollowsTheWindow();
    void fadesAndSlidesIn();
};

void PlayerVolumeIndicatorTest::face_data()
{
    QTest::addColumn<double>("volume");
    QTest::addColumn<AppIcon>("icon");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("percentage");
    QTest::addColumn<QString>("accessible");
    const QColor accent = Theme::color(Theme::kPrimary);
    const QColor grey(0x9C, 0xA3, 0xAF);
    // 0.004 rounds to 0 percent but keeps the low icon and the accent: being muted depends on the
    // volume itself and not on the text.
    QTest::newRow("0.004: low, accent, 0") << 0.004 << AppIcon::VolumeDown << accent << "۰٪" << "صدای پخش، ۰ درصد";
    QTest::newRow("0: muted, grey") << 0.0 << AppIcon::VolumeOff << grey << "۰٪" << "صدای پخش، ۰ درصد";
    QTest::newRow("below 0: muted, clamped") << -0.3 << AppIcon::VolumeOff << grey << "۰٪" << "صدای پخش، ۰ درصد";
    QTest::newRow("0.35: low") << 0.35 << AppIcon::VolumeDown << accent << "۳۵٪" << "صدای پخش، ۳۵ درصد";
    // The high icon starts at 0.5 itself.
    QTest::newRow("0.5: high") << 0.5 << AppIcon::VolumeUp << accent << "۵۰٪" << "صدای پخش، ۵۰ درصد";
    QTest::newRow("above 1: clamped") << 1.7 << AppIcon::VolumeUp << accent << "۱۰۰٪" << "صدای پخش، ۱۰۰ درصد";
}

void PlayerVolumeIndicatorTest::face()
{
    QFETCH(double, volume);
    QWidget page;
    page.resize(900, 600);
    auto *indicator = new PlayerVolumeIndicator(1.0, 0, &page);
    indicator->setVolume(volume, 1);
    QTEST(indicator->icon(), "icon");
    QTEST(indicator->iconColor(), "color");
    QTEST(indicator->percentageText(), "percentage");
    QTEST(indicator->accessibleName(), "accessible");
    QVERIFY(indicator->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(indicator->objectName(), QStringLiteral("player-volume-indicator"));
}

void PlayerVolumeIndicatorTest::showsForItsTimeAndRestartsOnAChange()
{
    testsupport::ManualAnimationClock clock;
    QWidget page;
    page.resize(900, 600);
    auto *indicator = new PlayerVolumeIndicator(1.0, 4, &page);
    indicator->setGeometry(page.rect());
    page.show();
    QVERIFY(!indicator->isShowing());
    indicator->setVolume(0.9, 4);   // the same counter: still hidden
    QVERIFY(!indicator->isShowing());
    QVERIFY(!indicator->isVisible());

    indicator->setVolume(0.8, 5);
    QVERIFY(indicator->isShowing());
    QVERIFY(indicator->isVisible());
    // isShowing() turns false when the fade out begins, 1200 ms after the change. The widget stays
    // visible until the fade is over, hence the further 200 ms.
    qint64 shown = clock.advanceUntil(5000, [&] { return !indicator->isShowing(); });
    QVERIFY2(shown >= 1200 && shown <= 1210, qPrintable(QString::number(shown)));
    clock.advance(200);   // the fade out
    QVERIFY(!indicator->isVisible());

    // A change while shown restarts the time.
    indicator->setVolume(0.7, 6);
    // 1000 of the 1200 ms have passed when the next change comes. Without a restart only about 200
    // would be left; the check asks for the full time again.
    clock.advance(1000);
    QVERIFY(indicator->isShowing());
    indicator->setVolume(0.6, 7);
    shown = clock.advanceUntil(5000, [&] { return !indicator->isShowing(); });
    QVERIFY2(shown >= 1200 && shown <= 1210, qPrintable(QString::number(shown)));
}

void PlayerVolumeIndicatorTest::barFollowsTheWindow_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("bar");
    // Either side can make it compact: a width below 600 or a height below 360. The large bar
    // needs a shorter side of at least 720, so a height of 719 is still normal.
    QTest::newRow("narrower than 600: compact") << QSize(599, 700) << 88;
    QTest::newRow("lower than 360: compact") << QSize(1000, 359) << 88;
    QTest::newRow("normal") << QSize(1000, 719) << 112;
    QTest::newRow("shorter side 720: large") << QSize(1280, 720) << 132;
}

void PlayerVolumeIndicatorTest::barFollowsTheWindow()
{
    QFETCH(QSize, window);
    QWidget page;
    page.resize(window);
    auto *indicator = new PlayerVolumeIndicator(0.5, 0, &page);
    QTEST(indicator->barHeight(), "bar");
}

void PlayerVolumeIndicatorTest::fadesAndSlidesIn()
{
    testsupport::ManualAnimationClock clock;
    QWidget page;
    page.resize(900, 600);
    auto *indicator = new PlayerVolumeIndicator(0.5, 0, &page);
    indicator->setGeometry(page.rect());
    page.show();
    auto *fader = indicator->findChild<QWidget *>("player-volume-indicator-opacity");
    auto *opacity = qobject_cast<QGraphicsOpacityEffect *>(fader->graphicsEffect());
    indicator->setVolume(0.6, 1);
    // Part of the way through the fade in, so both opacity and place are between their ends.
    // Another 200 ms finishes both.
    clock.advance(80);
    QVERIFY(opacity->opacity() > 0 && opacity->opacity() < 1);
    const int midway = fader->x();
    clock.advance(200);
    QCOMPARE(opacity->opacity(), 1.0);
    // Slid in from the right, to its place at the right edge, vertically centred.
    QVERIFY(fader->x() < midway);
    // QRect::right() is the last column inside, one less than left plus width, hence the - 1: 900
    // - 16 - 1 = 883.
    QCOMPARE(fader->geometry().right(), page.width() - 16 - 1);
    QCOMPARE(fader->geometry().center().y(), page.rect().center().y());

    // Without animations it shows at once.
    auto *instant = new PlayerVolumeIndicator(0.5, 0, &page);
    instant->setReducedMotion(true);
    instant->setVolume(0.2, 1);
    // With reduced motion the opacity effect is switched off altogether, so no clock has to move
    // before the check.
    QCOMPARE(instant->findChild<QWidget *>("player-volume-indicator-opacity")->graphicsEffect()->isEnabled(), false);
}

APP_TEST_MAIN(PlayerVolumeIndicatorTest)
#include "tst_player_volume_indicator.moc"
