/*
 * Checks the silo look of the detail page, from the numbers behind its drawing to whole pages that
 * change skin. The first tests call layout and style helpers directly and read back positions,
 * sizes or pixels. The later ones place real widgets in a SiloScope, switch it with setActive(),
 * let pending events run and then search the widget tree by object name. installThemedPieces() has
 * to come before such a scope is built, so each of those tests calls it for itself.
 */
#include "data/resource.h"
#include "features/detail/post_detail_hero.h"
#include "features/detail/post_detail_page.h"
#include "features/detail/post_hero_play_button.h"
#include "features/special_experience/open_experience.h"
#include "features/special_experience/silo/silo_skins.h"
#include "features/special_experience/themed_pieces.h"
#include "shared/experience_scopes.h"
#include "shared/network_image.h"

#include "test_main.h"

#include <QAbstractButton>
#include <QPainter>
#include <QTest>

#include <memory>

// Has no fields: each test owns its widgets through local smart pointers or a parent, so no widget
// carries over and a test can be run alone.
class SiloSkinsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hazardStripes_data();
    void hazardStripes();
    void backdropGrid_data();
    void backdropGrid();
    void dialGlyphScalesWithTheDial();
    void heroTitleShowsCapitalsAndReadsTheTitle_data();
    void heroTitleShowsCapitalsAndReadsTheTitle();
    void busyPlayButtonIgnoresTaps();
    void onlyOnePlayButtonBearsItsKey();
    void panelsPaintSteel();
    void pageTakesItsSkinsWhenTheScopeTurnsOn();
    void storyPlateFollowsTheTheme();
};

void SiloSkinsTest::hazardStripes_data()
{
    // The rows fit one rule: stripe i sits at 20 + 11 * i and is kept while that is less than
    // width - 20, up to five. At 84 the fifth would be at 64, which is not below 64; at 85 it is
    // below 65 and counts.
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("stripes");
    QTest::newRow("40: none") << 40.0 << 0;
    QTest::newRow("41: one") << 41.0 << 1;
    QTest::newRow("84: four") << 84.0 << 4;
    QTest::newRow("85: five") << 85.0 << 5;
    QTest::newRow("wide: five") << 600.0 << 5;
}

void SiloSkinsTest::hazardStripes()
{
    QFETCH(double, width);
    QFETCH(int, stripes);
    const QList<double> at = siloHazardStripes(width);
    QCOMPARE(at.size(), stripes);
    for (int i = 0; i < at.size(); ++i)
        QCOMPARE(at.at(i), 20.0 + 11 * i);
}

void SiloSkinsTest::backdropGrid_data()
{
    // At 1280 by 720 the rows fall at 96, 264, 432 and 600, with the next at 768 outside. The
    // columns fall at 180, 490, 800 and 1110, with the next at 1420 outside. A line has to lie
    // strictly inside the size to count.
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::newRow("shorter than 96, narrower than 180") << QSizeF(179, 95) << 0 << 0;
    QTest::newRow("exactly 96 and 180: lines lie on the edge, not inside") << QSizeF(180, 96) << 0 << 0;
    QTest::newRow("1280 by 720") << QSizeF(1280, 720) << 4 << 4;
}

void SiloSkinsTest::backdropGrid()
{
    QFETCH(QSizeF, size);
    QFETCH(int, rows);
    QFETCH(int, columns);
    const SiloBackdropGrid grid = siloBackdropGrid(size);
    QCOMPARE(grid.rows.size(), rows);
    QCOMPARE(grid.columns.size(), columns);
    // The second line fixes the step, 264 - 96 = 168 for rows and 490 - 180 = 310 for columns. The
    // guard keeps at(1) off the empty lists of the small sizes.
    if (rows > 1)
        QCOMPARE(grid.rows.at(1), 264.0);
    if (columns > 1)
        QCOMPARE(grid.columns.at(1), 490.0);
}

void SiloSkinsTest::dialGlyphScalesWithTheDial()
{
    // The glyph is 0.42 of the dial: 34 * 0.42 = 14.28 and 52 * 0.42 = 21.84. The products are not
    // exact in binary, hence the fuzzy comparison.
    QVERIFY(qFuzzyCompare(siloDialGlyphSize(34), 14.28));
    QVERIFY(qFuzzyCompare(siloDialGlyphSize(52), 21.84));
    // The dial is drawn around the icon: its dark rim reaches the box's edge.
    QImage image(52, 52, QImage::Format_ARGB32_Premultiplied);
    // Pixels the dial leaves alone keep alpha 0, which the corner check relies on.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ThemedPieces::paintSiloDialIcon(painter, AppIcon::ToysRounded, QRectF(0, 0, 52, 52), QColor(0xFF, 0xD4, 0x7B), 52);
    painter.end();
    // (26, 1) is at the top middle, just inside the circle of radius 26. The corner (0, 0) is
    // about 36 px from the centre, so it has to stay empty.
    QCOMPARE(qAlpha(image.pixel(26, 1)), 255);
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
}

void SiloSkinsTest::heroTitleShowsCapitalsAndReadsTheTitle_data()
{
    QTest::addColumn<bool>("compact");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<double>("spacing");
    QTest::newRow("compact") << true << 38 << 2.4;
    QTest::newRow("wide") << false << 58 << 4.2;
}

void SiloSkinsTest::heroTitleShowsCapitalsAndReadsTheTitle()
{
    QFETCH(bool, compact);
    QFETCH(int, pixelSize);
    QFETCH(double, spacing);
    const SiloHeroTitleStyle style = siloHeroTitleStyle(compact);
    QCOMPARE(style.pixelSize, pixelSize);
    QCOMPARE(style.letterSpacing, spacing);
    std::unique_ptr<QWidget> title(ThemedPieces::siloHeroTitle(QStringLiteral("Silo Season 2"), compact));
    // Only the drawn text is upper-cased. Screen readers get the title as given, since capitals
    // may be read out letter by letter.
    QCOMPARE(title->accessibleName(), QStringLiteral("Silo Season 2"));
    QCOMPARE(title->property("titleText").toString(), QStringLiteral("SILO SEASON 2"));
    QVERIFY(title->testAttribute(Qt::WA_TransparentForMouseEvents));
    title->resize(600, 120);
    // Forces one paint at a realistic size; only the existence of an image is checked, not how it
    // looks.
    QVERIFY(!title->grab().toImage().isNull());
}

void SiloSkinsTest::busyPlayButtonIgnoresTaps()
{
    // Declared before the button, because the callback holds a reference to it and must not
    // outlive it.
    int plays = 0;
    std::unique_ptr<ThemedPieces::ThemedPlayButton> button(ThemedPieces::siloMechanicalPlayButton(true, [&] { ++plays; }));
    QCOMPARE(button->size(), QSize(246, 70));
    button->show();
    // Clicks go to this inner surface, not to the outer widget. It fills the whole 246 by 70
    // button, so no edge is left dead.
    auto *surface = button->findChild<QAbstractButton *>(QStringLiteral("post-hero-play-button"));
    QVERIFY(surface);
    QVERIFY(QTest::qWaitForWindowExposed(button.get()));
    QCOMPARE(surface->size(), QSize(246, 70));
    QVERIFY(button->isBusy());
    // The press is delivered while busy and must not reach the callback. The same click after
    // setBusy(false) counts once, which shows that the busy state alone held it back.
    QTest::mouseClick(surface, Qt::LeftButton, {}, surface->rect().center());
    QCOMPARE(plays, 0);
    QCOMPARE(surface->toolTip(), QStringLiteral("پخش یا ادامه تماشا"));
    QCOMPARE(surface->accessibleName(), QStringLiteral("پخش یا ادامه تماشا"));
    button->setBusy(false);
    QTest::mouseClick(surface, Qt::LeftButton, {}, surface->rect().center());
    QCOMPARE(plays, 1);
}

void SiloSkinsTest::onlyOnePlayButtonBearsItsKey()
{
    installThemedPieces();
    auto scope = std::make_unique<SiloScope>();
    auto *play = new PostHeroPlayButton(Resource::fromJson({{"id", 7}, {"slug", "silo"}}), nullptr);
    // The content starts in an inactive scope, so the plain look is checked before the switch.
    scope->setContent(play);
    scope->resize(400, 200);
    scope->show();
    // findChildren() also returns hidden widgets, so a count of one means that no hidden copy
    // bears the name either.
    QCOMPARE(scope->findChildren<QWidget *>(QStringLiteral("post-hero-play-button")).size(), 1);
    QVERIFY(!scope->findChild<QWidget *>(QStringLiteral("silo-mechanical-play-button")));
    scope->setActive(true);
    // Lets work queued by the switch run before the tree is searched again.
    QCoreApplication::processEvents();
    // One visible control bears the key: the mechanical button, 246 by 70, read as the play action.
    const QList<QWidget *> keyed = scope->findChildren<QWidget *>(QStringLiteral("post-hero-play-button"));
    QCOMPARE(keyed.size(), 1);
    QWidget *button = keyed.first();
    QVERIFY(button->isVisible());
    QCOMPARE(button->size(), QSize(246, 70));
    QCOMPARE(button->accessibleName(), QStringLiteral("پخش یا ادامه تماشا"));
    QVERIFY(!scope->findChild<QWidget *>(QStringLiteral("silo-mechanical-play-button")));
    // The plain pill stays for the plain look, hidden and without the key.
    QVERIFY(!scope->findChild<QWidget *>(QStringLiteral("post-hero-play-pill"))->isVisible());
    scope->setActive(false);
    QCoreApplication::processEvents();
    QCOMPARE(scope->findChildren<QWidget *>(QStringLiteral("post-hero-play-button")).size(), 1);
}

void SiloSkinsTest::panelsPaintSteel()
{
    // The emphasis warms the steel's first gradient stop only.
    auto pixelAt = [](bool emphasis, QPoint at) {
        auto *content = new QWidget;
        // Keeps the content from filling its own background, which would cover the steel being
        // sampled.
        content->setAttribute(Qt::WA_NoSystemBackground);
        std::unique_ptr<QWidget> panel(ThemedPieces::siloSteelPanel(content, 8, emphasis));
        panel->resize(200, 100);
        return panel->grab().toImage().pixelColor(at);
    };
    const QColor plainCorner = pixelAt(false, QPoint(20, 14));
    const QColor warmCorner = pixelAt(true, QPoint(20, 14));
    QVERIFY(warmCorner.red() > plainCorner.red());
    // Red alone could rise because the panel got brighter. The gap between red and blue must grow
    // as well: adding 10 to every channel would pass the first check and fail this one.
    QVERIFY(warmCorner.red() - warmCorner.blue() > plainCorner.red() - plainCorner.blue());
}

void SiloSkinsTest::pageTakesItsSkinsWhenTheScopeTurnsOn()
{
    installThemedPieces();
    auto scope = std::make_unique<SiloScope>();
    // The callback is a coroutine that finishes at once, so the page can call it without any
    // further work.
    auto *page = new PostDetailPage(Resource::fromJson({{"id", 5}, {"slug", "silo"}, {"title", "Silo"}}),
                                    []() -> QCoro::Task<> { co_return; });
    scope->setContent(page);
    scope->resize(1280, 720);
    scope->show();
    QCoreApplication::processEvents();
    const QStringList skins = {QStringLiteral("silo-detail-backdrop"), QStringLiteral("silo-hero-industrial-frame"),
                               QStringLiteral("silo-hero-title"), QStringLiteral("silo-poster-console")};
    // The play button keeps its key in both looks; the mechanical one is 246 by 70.
    const auto playButton = [&] {
        // Returns null unless exactly one widget bears the key, so each check on playButton() also
        // fails when there is a duplicate.
        const QList<QWidget *> keyed = scope->findChildren<QWidget *>(QStringLiteral("post-hero-play-button"));
        return keyed.size() == 1 ? keyed.first() : nullptr;
    };
    for (const QString &name : skins)
        QVERIFY2(!scope->findChild<QWidget *>(name), qPrintable(name));
    // The null test comes first because size() is called on the result. The plain button must
    // differ from 246 by 70, or the later size check would prove nothing.
    QVERIFY(playButton() && playButton()->size() != QSize(246, 70));
    scope->setActive(true);
    QCoreApplication::processEvents();
    for (const QString &name : skins)
        QVERIFY2(scope->findChild<QWidget *>(name), qPrintable(name));
    // A failed QVERIFY returns from the test, so the two lines below never use a null pointer.
    QVERIFY(playButton());
    QVERIFY(playButton()->isVisible());
    QCOMPARE(playButton()->size(), QSize(246, 70));
    QVERIFY(!scope->findChild<QWidget *>(QStringLiteral("silo-mechanical-play-button")));
    // The page rebuilds its backdrop around the hero while the scope notifies; the hero still hears it.
    scope->setActive(false);
    QCoreApplication::processEvents();
    for (const QString &name : skins)
        QVERIFY2(!scope->findChild<QWidget *>(name), qPrintable(name));
    QVERIFY(playButton() && playButton()->size() != QSize(246, 70));
    // The poster leaves its console without the console's rounded clip.
    QVERIFY(page->hero()->poster()->image()->mask().isEmpty());
}

void SiloSkinsTest::storyPlateFollowsTheTheme()
{
    // The information tab is built before the page turns Silo; its story plate and the tab bar's vents
    // come with the theme and leave with it, every time.
    installThemedPieces();
    auto scope = std::make_unique<SiloScope>();
    scope->setContent(new PostDetailPage(
        Resource::fromJson({{"id", 5}, {"slug", "silo"}, {"title", "Silo"}, {"plot", "A story under the ground."}}),
        []() -> QCoro::Task<> { co_return; }));
    scope->resize(1280, 720);
    scope->show();
    QCoreApplication::processEvents();
    // Collects the names of all plates, because several widgets may share the object name and only
    // the story plate is counted by its label.
    const auto plates = [&] {
        QStringList labels;
        for (const QWidget *plate : scope->findChildren<QWidget *>(QStringLiteral("silo-file-plate")))
            labels.append(plate->accessibleName());
        return labels;
    };
    // The story panel must already exist in the plain look; otherwise the loop would test a panel
    // built with the theme on.
    QVERIFY(scope->findChild<QWidget *>(QStringLiteral("detail-story-panel")));
    // The second round shows that switching can be repeated: a plate left behind by the first
    // would make the count 2 instead of 1, or leave the list filled when inactive.
    for (const bool active : {true, false, true, false}) {
        scope->setActive(active);
        QCoreApplication::processEvents();
        QCOMPARE(plates().count(QStringLiteral("STORY FILE // S-0018")), active ? 1 : 0);
        if (!active) {
            QVERIFY(plates().isEmpty());
            QVERIFY(!scope->findChild<QWidget *>(QStringLiteral("silo-vent")));
        }
    }
}

APP_TEST_MAIN(SiloSkinsTest)
#include "tst_silo_skins.moc"
