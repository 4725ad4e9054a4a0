// The look of a solved lab: the blueprint layer and the skins the page takes.
#include "data/resource.h"
#include "features/detail/post_detail_tabs.h"
#include "features/special_experience/breaking_bad/breaking_bad_blueprint.h"
#include "features/special_experience/breaking_bad/breaking_bad_skins.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/open_experience.h"
#include "features/special_experience/themed_pieces.h"
#include "shared/experience_scopes.h"
#include "shared/themed_look.h"

#include "manual_animation_clock.h"
#include "test_main.h"

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <set>

using namespace LabBlueprint;

namespace {

// Starts a new generator on every call, so equal seeds give equal lists however many were made
// before.
std::vector<FloatingLabSpec> seededBodies(std::uint64_t seed)
{
    ExperienceKit::SeededRandom random(seed);
    return createFloatingLabBodies(random);
}

// Paints one moment onto a transparent image, so a pixel's alpha tells whether anything was drawn
// there. An empty list leaves out the floating pieces but still draws the van.
QImage paintedAt(const QSize &size, qreal t, const std::vector<FloatingLabSpec> &bodies)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    LabBlueprint::paint(painter, size, t, bodies);
    return image;
}

// Compares each axis with a tolerance, as positions reached by different sums rarely match to the
// last bit.
bool near(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6;
}

// Qt keeps the returned interface in its own cache, so callers mustn't delete it.
QAccessibleInterface *accessible(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

} // namespace

// Most tests call the placement functions directly with a chosen moment. Those that paint check
// only a few telling pixels, so small drawing changes don't break them.
class BreakingBadLookTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once ahead of the other tests, so the themed pieces are in place before anything is
    // asked of themedLook() or a themed scope.
    void initTestCase() { installThemedPieces(); }
    void bounceIsATriangleWave_data();
    void bounceIsATriangleWave();
    void bodiesComeFromTheGenerator();
    void bodiesBounceInsideTheCanvas();
    void theLoopIsSeamless();
    void vanDrivesBackAndForth_data();
    void vanDrivesBackAndForth();
    void vanIsDrawnWhereItDrives();
    void layerRunsOnlyWhileAnimated();
    void layerIsDecorative();
    void tileKeepsItsBar_data();
    void tileKeepsItsBar();
    void tabsCarryTheirElements();
    void heroTitleReadsTheRealTitle_data();
    void heroTitleReadsTheRealTitle();
    void sectionHeadingIsAHeading();
    void backdropAndGlow();
};

// The wave rises from 0 to 1 over one unit and falls back over the next, so its period is 2. For
// 5.25, two periods come off, leaving 1.25 on the falling side: 2 - 1.25 = 0.75.
void BreakingBadLookTest::bounceIsATriangleWave_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");
    QTest::newRow("start") << 0.0 << 0.0;
    QTest::newRow("rising") << 0.25 << 0.25;
    QTest::newRow("top") << 1.0 << 1.0;
    QTest::newRow("falling") << 1.5 << 0.5;
    QTest::newRow("period") << 2.0 << 0.0;
    QTest::newRow("later wave") << 5.25 << 0.75;
    // Negative input must wrap upwards: -0.5 + 2 = 1.5, which falls to 0.5. A plain fmod would
    // keep the minus sign and miss this.
    QTest::newRow("negative") << -0.5 << 0.5;
    QTest::newRow("negative falling") << -1.25 << 0.75;
}

void BreakingBadLookTest::bounceIsATriangleWave()
{
    QFETCH(double, x);
    QFETCH(double, expected);
    QVERIFY(std::abs(bounce(x) - expected) < 1e-9);
}

void BreakingBadLookTest::bodiesComeFromTheGenerator()
{
    const std::vector<FloatingLabSpec> bodies = seededBodies(7);
    QCOMPARE(bodies.size(), std::size_t(8));
    const FloatingLabKind kinds[] = {FloatingLabKind::flask, FloatingLabKind::pipe, FloatingLabKind::glassPipe,
                                     FloatingLabKind::beaker, FloatingLabKind::tube, FloatingLabKind::tube,
                                     FloatingLabKind::molecule, FloatingLabKind::valve};
    // Lower bounds per piece, to which the generator adds less than 0.12. The first flask
    // therefore lies from 0.82 to just under 0.94.
    const double scales[] = {0.82, 0.72, 0.74, 0.68, 0.76, 0.6, 0.82, 0.66};
    // Zero is left out, so each piece moves on both axes and turns. Even velocities and whole
    // spins also let a loop end where it began, which theLoopIsSeamless() relies on.
    const std::set<double> velocities{-4, -2, 2, 4}, spins{-3, -2, -1, 1, 2, 3};
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const FloatingLabSpec &b = bodies[i];
        QCOMPARE(b.kind, kinds[i]);
        QVERIFY(b.origin.x() >= 0.04 && b.origin.x() <= 0.96);
        QVERIFY(b.origin.y() >= 0.04 && b.origin.y() <= 0.96);
        QVERIFY(velocities.count(b.velocityX) && velocities.count(b.velocityY));
        QVERIFY(spins.count(b.spin));
        QVERIFY(b.scale >= scales[i] && b.scale < scales[i] + 0.12);
        QVERIFY(b.phase >= 0 && b.phase < 1);
        // The size used for keeping a piece inside grows with its scale: a pipe at 0.75 would have
        // 278 * 0.75 = 208.5.
        QCOMPARE(bodyExtent(b), baseExtent(b.kind) * b.scale);
    }
    // One seed, one arrangement; another seed, another.
    const std::vector<FloatingLabSpec> again = seededBodies(7), other = seededBodies(8);
    // Looks at entries in the middle and at the end, since a draw out of sequence would shift
    // everything generated after it.
    QCOMPARE(again[3].origin, bodies[3].origin);
    QCOMPARE(again[7].phase, bodies[7].phase);
    QVERIFY(other[0].origin != bodies[0].origin);
    QCOMPARE(baseExtent(FloatingLabKind::pipe), 278.0);
    QCOMPARE(baseExtent(FloatingLabKind::valve), 125.0);
}

// Uses a hand-made flask at scale 1, so the margins are round numbers: its centre keeps 117 + 12 =
// 129 px from each side.
void BreakingBadLookTest::bodiesBounceInsideTheCanvas()
{
    FloatingLabSpec flask;
    flask.kind = FloatingLabKind::flask;
    flask.scale = 1;
    flask.origin = {0.5, 0.5};
    flask.velocityX = 2;
    flask.velocityY = -4;
    // Narrower than the piece and its margins: it stays at its left and top margin.
    const QSizeF narrow(200, 240);
    // The flask needs 258 px, more than either 200 or 240, so there is no free run and it must
    // stand still at different moments despite its velocity.
    for (double t : {0.0, 0.3, 0.77})
        QVERIFY(near(bodyCentre(flask, narrow, t), QPointF(117 + 12, 117 + 12)));
    // On a wide canvas it keeps to the free area at every moment.
    const QSizeF wide(1280, 720);
    // Walks the whole loop in steps of a hundredth. The centre may range over 129 to 1151 across
    // and 129 to 591 down, with a hair of slack for rounding.
    for (int k = 0; k <= 100; ++k) {
        const QPointF c = bodyCentre(flask, wide, k / 100.0);
        QVERIFY(c.x() >= 129 - 1e-9 && c.x() <= 1280 - 129 + 1e-9);
        QVERIFY(c.y() >= 129 - 1e-9 && c.y() <= 720 - 129 + 1e-9);
    }
    // Origin 0.5 of the free width at the start.
    QVERIFY(near(bodyCentre(flask, wide, 0), QPointF(129 + (1280 - 258) * 0.5, 129 + (720 - 258) * 0.5)));
}

void BreakingBadLookTest::theLoopIsSeamless()
{
    const QSizeF canvas(1280, 720);
    for (const FloatingLabSpec &body : seededBodies(42)) {
        QVERIFY(near(bodyCentre(body, canvas, 0), bodyCentre(body, canvas, 1)));
        // The angle itself needn't return to its start value; a difference of whole turns looks
        // the same. A spin of 3 gives 3, while 2.5 would show a jump.
        const double turns = (bodyAngle(body, 1) - bodyAngle(body, 0)) / (2 * M_PI);
        QVERIFY(std::abs(turns - std::round(turns)) < 1e-9);
    }
    // Flakes of even index come back; those of odd index jump by 0.15 of their wobble.
    for (int i = 0; i < 7; ++i) {
        const QPointF start = crystalCentre(i, canvas, 0), end = crystalCentre(i, canvas, 2 * M_PI);
        QVERIFY(std::abs(start.x() - end.x()) < 1e-9);
        // Compares two truth values, so it fails both when an even flake doesn't return and when
        // an odd one does. The flakes take an angle from 0 to 2π, unlike the bodies' 0 to 1.
        QCOMPARE(std::abs(start.y() - end.y()) < 1e-9, i % 2 == 0);
    }
}

// The expected positions follow the triangle wave at 0.08 + 2t. At t = 0.71 that is 1.5, so the
// van is halfway along and on its way back, mirrored; at t = 1 it is 2.08, which is 0.08 again.
void BreakingBadLookTest::vanDrivesBackAndForth_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("along");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<double>("scale");
    QTest::newRow("start, wide") << 1280.0 << 0.0 << 0.08 << false << 0.9;
    QTest::newRow("start, 1024") << 1024.0 << 0.0 << 0.08 << false << 0.9;
    // One pixel below 1024 the van shrinks from 0.9 to 0.72, while 1024 itself still counts as
    // wide.
    QTest::newRow("start, narrow") << 1023.0 << 0.0 << 0.08 << false << 0.72;
    QTest::newRow("right edge") << 1280.0 << 0.46 << 1.0 << false << 0.9;
    QTest::newRow("driving back") << 1280.0 << 0.71 << 0.5 << true << 0.9;
    QTest::newRow("left edge") << 1280.0 << 0.96 << 0.0 << false << 0.9;
    QTest::newRow("loop's end") << 1280.0 << 1.0 << 0.08 << false << 0.9;
}

void BreakingBadLookTest::vanDrivesBackAndForth()
{
    QFETCH(double, width);
    QFETCH(double, t);
    QFETCH(double, along);
    QFETCH(bool, mirrored);
    QFETCH(double, scale);
    const VanPlacement van = vanPlacement({width, 720}, t);
    QVERIFY2(std::abs(van.along - along) < 1e-9, qPrintable(QString::number(van.along)));
    QCOMPARE(van.mirrored, mirrored);
    QCOMPARE(van.scale, scale);
    // What is left of the width after the van and 14 px on both sides. At 1280 and 0.9 it is 1280
    // - 205.2 - 28 = 1046.8, so the start lies at 116.6 + 1046.8 * 0.08 = 200.344.
    const double freeRun = width - 228 * scale - 28;
    QVERIFY(std::abs(van.origin.x() - (114 * scale + 14 + freeRun * along)) < 1e-6);
    QVERIFY(std::abs(van.origin.y() - (720 - 57 * scale - 16)) < 1e-6);
}

void BreakingBadLookTest::vanIsDrawnWhereItDrives()
{
    const QSize size(1280, 720);
    // Facing right the gold headlight is at the van's right end; mirrored at its left end.
    const auto headlightGold = [&](qreal t, bool right) {
        const VanPlacement van = vanPlacement(size, t);
        const QImage image = paintedAt(size, t, {});
        const QPointF at = van.origin + QPointF((right ? 104 : -104) * van.scale, 7 * van.scale);
        const QColor c = image.pixelColor(at.toPoint());
        // Gold has far more red than blue, and the alpha limit rules out faint blueprint lines.
        // Each moment is checked at both ends, so a lamp drawn on both sides would fail.
        return c.alpha() > 150 && c.red() - c.blue() > 90;
    };
    QVERIFY(headlightGold(0, true));
    QVERIFY(!headlightGold(0, false));
    QVERIFY(headlightGold(0.71, false));
    QVERIFY(!headlightGold(0.71, true));
    // The body is drawn over the van's origin, and nothing lies far from every piece.
    const VanPlacement start = vanPlacement(size, 0);
    QVERIFY(paintedAt(size, 0, {}).pixelColor(start.origin.toPoint()).alpha() > 100);
}

void BreakingBadLookTest::layerRunsOnlyWhileAnimated()
{
    // Declared before both layers, so it is destroyed after them.
    testsupport::ManualAnimationClock clock;
    LabAtmosphere still(false, seededBodies(3));
    still.resize(800, 600);
    still.show();
    // Even when shown, a layer made without animation must not start, and 3 s of clock time leave
    // its progress at 0.
    QVERIFY(!still.isRunning());
    clock.advance(3000, 100);
    QCOMPARE(still.progress(), 0.0);

    LabAtmosphere layer(true, seededBodies(3));
    layer.resize(800, 600);
    layer.show();
    QVERIFY(layer.isRunning());
    clock.advance(9000, 100);
    // One loop takes 36 s, so 9 s is a quarter of it. The tolerance of 0.01 stands for 360 ms.
    QVERIFY(std::abs(layer.progress() - 0.25) < 0.01);
    // Switched off it stops at the start; switched on it starts there again.
    layer.setAnimate(false);
    QVERIFY(!layer.isRunning());
    QCOMPARE(layer.progress(), 0.0);
    layer.setAnimate(true);
    clock.advance(1800, 100);
    // 1.8 s of 36 s is 0.05. Had the layer resumed from its old place, this would read about 0.30.
    QVERIFY(std::abs(layer.progress() - 0.05) < 0.01);
    // It keeps its pieces and loops on.
    const QPointF first = layer.bodies()[0].origin;
    // One full loop more, so the progress has passed its end. The pieces must be the same ones as
    // before, because a new arrangement at that point would be seen as a jump.
    clock.advance(36000, 500);
    QVERIFY(layer.isRunning());
    QCOMPARE(layer.bodies()[0].origin, first);
}

void BreakingBadLookTest::layerIsDecorative()
{
    LabAtmosphere layer(false);
    QCOMPARE(layer.objectName(), QStringLiteral("lab-blueprint"));
    // No bodies were passed in, so the layer generated its own eight.
    QCOMPARE(layer.bodies().size(), std::size_t(8));
    QVERIFY(layer.testAttribute(Qt::WA_TransparentForMouseEvents));
    // Marked invisible to assistive technology although it is drawn, so a screen reader passes
    // over it, just as the mouse does.
    QVERIFY(accessible(&layer)->state().invisible);
}

// The bar is a fortieth of the side but at least 1: 56 / 40 = 1.4 and 80 / 40 = 2, while 20 would
// give 0.5 and is held at 1.
void BreakingBadLookTest::tileKeepsItsBar_data()
{
    QTest::addColumn<double>("side");
    QTest::addColumn<double>("bar");
    QTest::newRow("20") << 20.0 << 1.0;
    QTest::newRow("40") << 40.0 << 1.0;
    QTest::newRow("56") << 56.0 << 1.4;
    QTest::newRow("80") << 80.0 << 2.0;
}

void BreakingBadLookTest::tileKeepsItsBar()
{
    QFETCH(double, side);
    QFETCH(double, bar);
    QVERIFY(std::abs(LabSkin::tileBarHeight(side) - bar) < 1e-9);
    // The gold bar is drawn above the bottom edge, across the tile's middle.
    const int s = int(side);
    QImage image(s, s, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    LabSkin::paintElementTile(painter, {0, 0}, side, QStringLiteral("Dl"), QStringLiteral("05"));
    painter.end();
    // The row through the bar's middle. For side 80 that is 80 - 7.2 - 1 = 71.8, cut to row 71,
    // which lies wholly within a bar from 70.8 to 72.8.
    const int barRow = int(side - 0.09 * side - bar / 2);
    const QColor c = image.pixelColor(s / 2, barRow);
    QVERIFY2(c.red() > c.green() && c.green() > c.blue() + 30, qPrintable(c.name()));
}

void BreakingBadLookTest::tabsCarryTheirElements()
{
    BreakingBadScope scope;
    // Themed before the tabs are created inside it, so they are built in a scope that already has
    // the look.
    scope.setThemed(true);
    auto *page = new QWidget;
    scope.setContent(page);
    auto *layout = new QVBoxLayout(page);
    auto *tabs = new PostDetailTabs(Resource::fromJson(Json::parse(R"({"id": 5, "slug": "p"})")), nullptr, page);
    layout->addWidget(tabs);
    scope.resize(600, 500);
    scope.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scope));
    QStringList tiles;
    // Each tab must hold exactly one tile, hidden from assistive technology so that its letters
    // aren't read out beside the tab's own label. The order of the collected names is checked too.
    for (TabButton *button : tabs->buttons()) {
        const auto found = button->findChildren<LabSkin::LabElementTile *>();
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0]->width(), 27);
        QVERIFY(accessible(found[0])->state().invisible);
        tiles << found[0]->symbol() + found[0]->number();
    }
    QCOMPARE(tiles, (QStringList{QStringLiteral("In08"), QStringLiteral("Dl05"), QStringLiteral("Cm04")}));
    // A heading of any other text gets the lab's own element.
    QCOMPARE(labSectionElement(QStringLiteral("پیشنهادها")).symbol + labSectionElement(QStringLiteral("x")).number,
             QStringLiteral("Bb99"));
}

void BreakingBadLookTest::heroTitleReadsTheRealTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("compact");
    QTest::newRow("english") << QStringLiteral("Breaking Bad") << false;
    QTest::newRow("persian, compact") << QStringLiteral("بریکینگ بد") << true;
}

void BreakingBadLookTest::heroTitleReadsTheRealTitle()
{
    QFETCH(QString, title);
    QFETCH(bool, compact);
    // The factory hands back a plain widget that this pointer owns. The cast below checks that it
    // really is the lab's title and fails the test if another type comes back.
    std::unique_ptr<QWidget> widget(ThemedPieces::labBreakingBadTitle(title, compact));
    auto *hero = qobject_cast<LabSkin::LabBreakingBadTitle *>(widget.get());
    QVERIFY(hero);
    QAccessibleInterface *iface = accessible(hero);
    QCOMPARE(iface->role(), QAccessible::Heading);
    QCOMPARE(iface->text(QAccessible::Name), title);
    // No accessible children: the tiles and letters are only drawn, so a reader hears the real
    // title once, as a heading.
    QCOMPARE(iface->childCount(), 0);
    // Whatever the title, the row is two tiles and two runs of letters: as tall as a tile.
    const QSizeF natural = hero->naturalSize();
    QCOMPARE(natural.height(), compact ? 42.0 : 56.0);
    // Two square tiles alone take twice the height, so anything wider proves that the letter runs
    // have room as well.
    QVERIFY(natural.width() > 2 * natural.height());
    // Scaled down to a narrow width, never up.
    QCOMPARE(hero->scaleFor(4000), 1.0);
    const int half = int(natural.width() / 2);
    QVERIFY(std::abs(hero->scaleFor(half) - half / natural.width()) < 1e-9);
    // The height shrinks with the width and is rounded up, so the last row isn't cut. Were the row
    // 300 wide and 56 high, half of it would give 28.
    QCOMPARE(hero->heightForWidth(half), int(std::ceil(natural.height() * half / natural.width())));
    // It draws something in its box.
    hero->resize(int(natural.width()), int(natural.height()));
    const QImage shot = hero->grab().toImage();
    bool drawn = false;
    // Samples every second column of the middle row and stops at the first nearly opaque pixel, so
    // it doesn't depend on the shape of any letter.
    for (int x = 0; x < shot.width() && !drawn; x += 2)
        drawn = shot.pixelColor(x, shot.height() / 2).alpha() > 200;
    QVERIFY(drawn);
}

void BreakingBadLookTest::sectionHeadingIsAHeading()
{
    std::unique_ptr<QWidget> heading(themedLook().labSectionHeading(QStringLiteral("داستان")));
    QCOMPARE(heading->objectName(), QStringLiteral("lab-section-heading"));
    QCOMPARE(heading->height(), 44);
    QAccessibleInterface *iface = accessible(heading.get());
    QCOMPARE(iface->role(), QAccessible::Heading);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("داستان"));
    // As with the hero title, whatever decorates the heading adds no accessible child, and its
    // name is just the text passed in.
    QCOMPARE(iface->childCount(), 0);
}

void BreakingBadLookTest::backdropAndGlow()
{
    auto *child = new QWidget;
    std::unique_ptr<QWidget> backdrop(ThemedPieces::labPageBackdrop(child));
    // The backdrop becomes the child's parent and so deletes it, which is why child is a plain
    // pointer here.
    QCOMPARE(child->parentWidget(), backdrop.get());
    backdrop->resize(400, 300);
    // Hidden so that the grab shows the ground alone and not the child lying on top of it.
    child->hide();
    // A dark green ground everywhere; lighter towards the top right.
    const QImage ground = backdrop->grab().toImage();
    // Samples 2 px in from opposite corners, clear of the outermost pixels. The two greens are
    // compared with each other, so the exact shades may change as long as the top right stays
    // lighter.
    const QColor bottomLeft = ground.pixelColor(2, 297), topRight = ground.pixelColor(397, 2);
    QCOMPARE(bottomLeft.alpha(), 255);
    QVERIFY(bottomLeft.green() > bottomLeft.red() && bottomLeft.green() < 60);
    QVERIFY(topRight.green() > bottomLeft.green());

    std::unique_ptr<QWidget> glow(ThemedPieces::labHeroGlow());
    // The glow is decoration like the blueprint layer: the mouse passes through it and assistive
    // technology skips it.
    QVERIFY(glow->testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(accessible(glow.get())->state().invisible);
    QCOMPARE(themedLook().labPanelPalette().border.green(), 0xF0);
}

APP_TEST_MAIN(BreakingBadLookTest)
#include "tst_breaking_bad_look.moc"
