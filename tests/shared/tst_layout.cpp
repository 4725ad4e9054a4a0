/*
 * Tests the shared layout widgets: glass panels, backgrounds, the content frame, info pills,
 * section and page headers, and the paint cache. Most tests put a widget inside one or more theme
 * scopes, switch the scopes on or off, and read back the radius, skin, colours or heading that the
 * widget settled on. Others check geometry at given window widths, or render widgets to images and
 * compare pixels. The right-to-left direction and palette set at the start are application-wide,
 * so the tests share them.
 */
#include "shared/layout.h"

#include "features/special_experience/house_of_the_dragon/house_dragon_experience.h"
#include "features/special_experience/house_of_the_dragon/house_dragon_hatching.h"
#include "features/special_experience/themed_pieces.h"
#include "shared/backdrop_blur.h"
#include "shared/controls.h"
#include "shared/paint_cache.h"
#include "shared/window_width.h"

#include "test_main.h"
#include "wait.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTest>

namespace {

// With only a radius given, the panel asks for no blur and no tint, so its fill comes from the
// panel's own defaults.
GlassPanelOptions panelOptions(qreal radius, double blur = 0, std::optional<QColor> tint = std::nullopt)
{
    GlassPanelOptions options;
    options.radius = radius;
    options.blurSigma = blur;
    options.tint = tint;
    return options;
}

template<typename Scope>
Scope *wrap(Scope *scope, QWidget *content)
{
    scope->setContent(content);
    return scope;
}

// Returns the widgets in layout order, which is not the order on screen from left to right. Layout
// items without a widget, such as spacers, are skipped, so first() and last() always name a real
// widget.
QList<QWidget *> headerRow(QWidget *header)
{
    QList<QWidget *> widgets;
    auto *row = header->layout();
    for (int i = 0; i < row->count(); ++i) {
        if (QWidget *w = row->itemAt(i)->widget())
            widgets.append(w);
    }
    return widgets;
}

} // namespace

class LayoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this slot once, before the test functions. A slot ending in _data fills the
    // table for the function it is named after, which then runs once per row.
    void initTestCase();

    void blurSigma_data();
    void blurSigma();
    void panelBlurOnlyOnRequest();
    void panelRadiusAndSkin_data();
    void panelRadiusAndSkin();
    void panelColours();
    void panelFollowsScopeChanges();
    void panelTap();
    void nestedBackgroundPaintsOnce();
    void contentFrameCap_data();
    void contentFrameCap();
    void infoPillUnderExperience();
    void infoPillWithColour();
    void infoPillWidthCap();
    void sectionHeaderTheme();
    void pageHeaderEnding();
    void pageHeaderPadding_data();
    void pageHeaderPadding();
    void blurredBackdropShowsWhatLiesBehind();
    void paintCacheRedrawsOnlyOnChange();
};

void LayoutTest::initTestCase()
{
    // The title position checked in pageHeaderPadding depends on this: right to left, the title
    // sits against the right edge.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QApplication::setPalette(Theme::palette());
}

void LayoutTest::blurSigma_data()
{
    QTest::addColumn<double>("requested");
    QTest::addColumn<double>("used");
    QTest::newRow("a large request is capped at 8") << 18.0 << 8.0;
    QTest::newRow("within the cap") << 5.0 << 5.0;
    QTest::newRow("exactly 8") << 8.0 << 8.0;
    QTest::newRow("none") << 0.0 << 0.0;
    // A request is held within 0 to 8, so a negative one ends at the lower bound instead of
    // reaching the blur.
    QTest::newRow("negative is none") << -4.0 << 0.0;
}

void LayoutTest::blurSigma()
{
    QFETCH(double, requested);
    QFETCH(double, used);
    QCOMPARE(PerformanceTuning::blurSigma(requested), used);
}

void LayoutTest::panelBlurOnlyOnRequest()
{
    // Being under an active theme must not bring in blur by itself: the panel asked for 0 and has
    // to stay at 0.
    SiloScope silo;
    silo.setActive(true);
    auto *themed = new GlassPanel(new QLabel("x"), panelOptions(24, 0));
    silo.setContent(themed);
    QCOMPARE(themed->backdropBlurSigma(), 0.0);

    GlassPanel none(new QLabel("x"), panelOptions(24, 0));
    QCOMPARE(none.backdropBlurSigma(), 0.0);
    GlassPanel negative(new QLabel("x"), panelOptions(24, -2));
    QCOMPARE(negative.backdropBlurSigma(), 0.0);
    // The panel applies the same limit as PerformanceTuning::blurSigma, so 18 becomes 8.
    GlassPanel requested(new QLabel("x"), panelOptions(24, 18));
    QCOMPARE(requested.backdropBlurSigma(), 8.0);
}

void LayoutTest::panelRadiusAndSkin_data()
{
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<bool>("silo");
    QTest::addColumn<bool>("interstellar");
    QTest::addColumn<bool>("dragon");
    QTest::addColumn<qreal>("expectedRadius");
    QTest::addColumn<PanelSkin>("expectedSkin");
    QTest::newRow("plain") << qreal(24) << false << false << false << qreal(24) << PanelSkin::Plain;
    QTest::newRow("silo caps at 9, steel") << qreal(24) << true << false << false << qreal(9) << PanelSkin::SiloSteel;
    QTest::newRow("interstellar caps at 14") << qreal(24) << false << true << false << qreal(14) << PanelSkin::InterstellarGlass;
    QTest::newRow("6 stays 6 under silo") << qreal(6) << true << false << false << qreal(6) << PanelSkin::SiloSteel;
    QTest::newRow("6 stays 6 under interstellar") << qreal(6) << false << true << false << qreal(6) << PanelSkin::InterstellarGlass;
    // Radius and skin are decided separately. The radius takes the smallest limit, here the least
    // of 24, 9 and 14, which is 9, while the skin follows a ranking in which interstellar stands
    // above silo.
    QTest::newRow("silo and interstellar: radius of silo, skin of interstellar")
        << qreal(24) << true << true << false << qreal(9) << PanelSkin::InterstellarGlass;
    QTest::newRow("the dragon wins the skin") << qreal(24) << true << true << true << qreal(9) << PanelSkin::DragonForged;
}

void LayoutTest::panelRadiusAndSkin()
{
    QFETCH(qreal, radius);
    QFETCH(bool, silo);
    QFETCH(bool, interstellar);
    QFETCH(bool, dragon);
    QFETCH(qreal, expectedRadius);
    QFETCH(PanelSkin, expectedSkin);

    // The nesting from outside in is silo, interstellar, dragon, panel, and it is the same for
    // each row. Only the flags differ, so a scope that is switched off must have no effect on the
    // panel inside it.
    auto siloScope = std::make_unique<SiloScope>();
    siloScope->setActive(silo);
    auto *interstellarScope = new InterstellarScope;
    interstellarScope->setThemed(interstellar);
    auto *dragonScope = new HouseDragonScope;
    dragonScope->setThemed(dragon);
    siloScope->setContent(interstellarScope);
    interstellarScope->setContent(dragonScope);
    auto *label = new QLabel("content");
    auto *panel = new GlassPanel(label, panelOptions(radius));
    dragonScope->setContent(panel);

    QCOMPARE(panel->effectiveRadius(), radius == 6 ? qreal(6) : expectedRadius);
    QCOMPARE(panel->skin(), expectedSkin);
    // The content is inside the skin, whatever it is.
    QVERIFY(panel->isAncestorOf(label));
    // A themed skin puts its own widget between panel and content: two levels above the label
    // there must be one whose object name ends in "-panel". A plain panel has no such widget, so
    // it is left out.
    if (expectedSkin != PanelSkin::Plain)
        QVERIFY(label->parentWidget()->parentWidget()->objectName().endsWith("-panel"));
}

void LayoutTest::panelColours()
{
    GlassPanel plain(new QLabel("x"), panelOptions(24));
    QCOMPARE(plain.fillColor(), Theme::white(0.075));
    GlassPanel tinted(new QLabel("x"), panelOptions(24, 0, QColor(10, 20, 30, 40)));
    QCOMPARE(tinted.fillColor(), QColor(10, 20, 30, 40));

    HarryPotterScope potter;
    potter.setActive(true);
    potter.setHouse(WizardHouse::Slytherin);
    // The explicit tint is the same one that was used as the fill above. Under an active house the
    // house palette replaces it for both fill and border, yet the skin stays plain, because a
    // house changes colours only.
    auto *house = new GlassPanel(new QLabel("x"), panelOptions(24, 0, QColor(10, 20, 30, 40)));
    potter.setContent(house);
    QCOMPARE(house->fillColor(), ThemedPieces::housePanelPalette(WizardHouse::Slytherin).fill);
    QCOMPARE(house->borderColor(), ThemedPieces::housePanelPalette(WizardHouse::Slytherin).border);
    QCOMPARE(house->skin(), PanelSkin::Plain);
}

// Switches a theme on and off around a panel that already exists. Skin and radius are read
// straight after each switch, with no event loop in between, so the panel has to react within
// setThemed. The label's visibility may lag behind, hence the waiting.
void LayoutTest::panelFollowsScopeChanges()
{
    MoneyHeistScope heist;
    auto *label = new QLabel("vault");
    auto *panel = new GlassPanel(label, panelOptions(24));
    heist.setContent(panel);
    heist.resize(300, 120);
    heist.show();
    QCOMPARE(panel->skin(), PanelSkin::Plain);
    heist.setThemed(true);
    QCOMPARE(panel->skin(), PanelSkin::MoneyHeistVault);
    QCOMPARE(panel->effectiveRadius(), qreal(9));
    QVERIFY(testsupport::waitUntil([&] { return label->isVisible(); }));
    heist.setThemed(false);
    QCOMPARE(panel->skin(), PanelSkin::Plain);
    QCOMPARE(panel->effectiveRadius(), qreal(24));
    QVERIFY(testsupport::waitUntil([&] { return label->isVisible(); }));
    // The same label must come through both skin changes, since callers keep pointers to the
    // content they passed in.
    QCOMPARE(label->text(), QStringLiteral("vault"));
}

void LayoutTest::panelTap()
{
    int taps = 0;
    GlassPanelOptions options = panelOptions(18);
    // The callback holds a reference to taps, so the counter has to outlive the panel; it does,
    // being declared first.
    options.onTap = [&] { ++taps; };
    GlassPanel tappable(new QLabel("tap me"), options);
    tappable.resize(200, 60);
    tappable.show();
    QVERIFY(tappable.isTappable());
    QTest::mouseClick(&tappable, Qt::LeftButton, {}, QPoint(100, 30));
    QCOMPARE(taps, 1);
    // A click on the content reaches the panel too.
    QTest::mouseClick(tappable.findChild<QLabel *>(), Qt::LeftButton);
    QCOMPARE(taps, 2);

    GlassPanel still(new QLabel("x"), panelOptions(18));
    QVERIFY(!still.isTappable());
    QCOMPARE(still.cursor().shape(), Qt::ArrowCursor);
}

void LayoutTest::nestedBackgroundPaintsOnce()
{
    CinematicBackground alone;
    alone.resize(400, 300);
    // Reference picture of a single background at the size used for the nested pair below.
    const QImage expected = alone.grab().toImage();

    CinematicBackground outer;
    auto *inner = new CinematicBackground;
    auto *holder = new QWidget;
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(inner);
    // The inner background is not a direct child: a plain widget lies between the two. The inner
    // one must therefore notice an outer background further up the parent chain and leave the
    // painting to it.
    outer.setChild(holder);
    outer.resize(400, 300);
    QVERIFY(outer.paintsBackground());
    QVERIFY(!inner->paintsBackground());
    const QImage image = outer.grab().toImage();
    // The page looks as it does with one background: the inner one adds no second gradient.
    for (QPoint p : {QPoint(10, 10), QPoint(390, 5), QPoint(200, 150), QPoint(200, 295)})
        QCOMPARE(image.pixel(p), expected.pixel(p));
}

void LayoutTest::contentFrameCap_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("1023 passes the child through") << 1023 << QRect(0, 0, 1023, 500);
    QTest::newRow("1024 is wide, below the cap") << 1024 << QRect(0, 0, 1024, 500);
    // The left edge is half of what remains beside the cap: (2000 - 1440) / 2 = 280. The full
    // height of 500 is kept, so the child is centred across but not down.
    QTest::newRow("2000 centres 1440 at the top") << 2000 << QRect(280, 0, 1440, 500);
}

void LayoutTest::contentFrameCap()
{
    QFETCH(int, width);
    QFETCH(QRect, expected);
    auto *child = new QWidget;
    WindowsContentFrame frame(child);
    frame.resize(width, 500);
    frame.show();
    // The geometry may settle only once events are processed after show(), so it is polled for up
    // to half a second.
    QVERIFY(testsupport::waitUntil([&] { return child->geometry() == expected; }, std::chrono::milliseconds(500)));
}

void LayoutTest::infoPillUnderExperience()
{
    // The scope holds the theme, as the experience does.
    HouseDragonScope dragon;
    auto *theme = new AnimatedTheme(&dragon, std::chrono::milliseconds(0), QEasingCurve::Linear);
    // The theme is attached to the scope with a time of zero, so the colours below can be read at
    // once without waiting for a transition.
    theme->setTarget(houseDragonTheme(AppTheme::plain()), true);
    dragon.setThemed(true);
    auto *pill = new InfoPill(AppIcon::Sparkle, QStringLiteral("ویژه"));
    dragon.setContent(pill);
    QCOMPARE(pill->accentColor(), std::optional(DragonColors::gold));
    QCOMPARE(pill->iconColor(), DragonColors::gold);
    // rgb() leaves out the alpha, so these two checks hold for translucent shades of gold as well.
    QCOMPARE(pill->fillColor().rgb(), DragonColors::gold.rgb());
    QCOMPARE(pill->borderColor().rgb(), DragonColors::gold.rgb());
    QCOMPARE(pill->cornerRadius(), qreal(5));
    // Gold from the theme colours the icon, fill and border but not the text, which stays with the
    // palette. A colour passed to the constructor does reach the text, as infoPillWithColour
    // shows.
    QCOMPARE(pill->textColor(), pill->palette().color(QPalette::WindowText));

    dragon.setThemed(false);
    // Once the scope is off the accent is empty again, the icon falls back to the light accent,
    // and a radius of half the height gives fully rounded ends.
    QVERIFY(!pill->accentColor());
    QCOMPARE(pill->iconColor(), Theme::color(Theme::kLightAccent));
    QCOMPARE(pill->cornerRadius(), pill->height() / 2.0);
}

void LayoutTest::infoPillWithColour()
{
    InterstellarScope interstellar;
    interstellar.setThemed(true);
    const QColor green(0x22, 0xC5, 0x5E);
    // The explicit colour decides text, icon and fill, but the scope still decides the shape: the
    // radius is 8, not half the height.
    auto *pill = new InfoPill(AppIcon::Sparkle, QStringLiteral("زیرنویس"), green);
    interstellar.setContent(pill);
    QCOMPARE(pill->textColor(), green);
    QCOMPARE(pill->iconColor(), green);
    QCOMPARE(pill->fillColor().rgb(), green.rgb());
    QCOMPARE(pill->cornerRadius(), qreal(8));
}

void LayoutTest::infoPillWidthCap()
{
    QWidget window;
    window.resize(500, 200);
    // Two hundred letters are far wider than the cap, which forces the elision. The pill is a
    // direct child of the window, whose width the cap is taken from.
    auto *pill = new InfoPill(AppIcon::Sparkle, QString(200, QChar(0x0628)), std::nullopt, &window);
    window.show();
    QCOMPARE(pill->maximumWidth(), 360);   // 72 % of 500
    // The window has no layout, so the pill has to be given its capped width by hand before the
    // elision can be checked.
    pill->resize(pill->maximumWidth(), pill->height());
    QVERIFY(pill->isTextElided());
    window.resize(1000, 200);
    // The cap follows the window when it is resized: 72 % of 1000 is 720.
    QCOMPARE(pill->maximumWidth(), 720);
}

void LayoutTest::sectionHeaderTheme()
{
    BreakingBadScope lab;
    lab.setThemed(true);
    auto *dragon = new HouseDragonScope;
    dragon->setThemed(true);
    // Both themes are on and the dragon scope is the nearer one, yet the lab heading wins. The
    // choice goes by rank, not by distance.
    lab.setContent(dragon);
    auto *header = new SectionHeader(QStringLiteral("پیشنهادها"));
    dragon->setContent(header);
    QCOMPARE(header->headingTheme(), HeadingTheme::Lab);
    QVERIFY(header->findChild<QWidget *>("lab-section-heading"));

    lab.setThemed(false);
    QCOMPARE(header->headingTheme(), HeadingTheme::Dragon);
    // This runs without returning to the event loop, so the old heading must leave the child tree
    // at once. One merely handed to deleteLater() would still be found here.
    QVERIFY(!header->findChild<QWidget *>("lab-section-heading"));
    dragon->setThemed(false);
    QCOMPARE(header->headingTheme(), HeadingTheme::Plain);
    QCOMPARE(header->height(), 44);
    auto *title = header->findChild<ElidedLabel *>("section-title");
    QCOMPARE(title->text(), QStringLiteral("پیشنهادها"));
}

void LayoutTest::pageHeaderEnding()
{
    auto *experience = new QPushButton("experience");
    // Both a trailing widget and the search button are asked for. The trailing widget takes the
    // place at the end, and the search button is not created under the page at all.
    AppPage both(QStringLiteral("عنوان"), new QWidget, AppPageOptions{nullptr, experience, true});
    QList<QWidget *> row = headerRow(both.header());
    QCOMPARE(row.last(), experience);
    QVERIFY(!both.findChild<QWidget *>("app-page-search"));

    AppPage search(QStringLiteral("عنوان"), new QWidget, AppPageOptions{nullptr, nullptr, true});
    row = headerRow(search.header());
    QCOMPARE(row.last()->objectName(), QStringLiteral("app-page-search"));
    QCOMPARE(row.last()->toolTip(), QStringLiteral("جست‌وجو"));

    auto *back = createBackButton();
    AppPage plain(QStringLiteral("عنوان"), new QWidget, AppPageOptions{back, nullptr, false});
    row = headerRow(plain.header());
    QCOMPARE(row.first(), back);
    // With neither a trailing widget nor search, nothing follows the title in the row.
    QCOMPARE(row.last()->objectName(), QStringLiteral("app-page-title"));
    QCOMPARE(static_cast<ElidedLabel *>(row.last())->text(), QStringLiteral("عنوان"));
}

void LayoutTest::pageHeaderPadding_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("padding");
    QTest::newRow("narrow") << 1023 << 12;
    // The padding switches at exactly 1024, so the two rows sit on either side of that limit.
    QTest::newRow("wide") << 1024 << 28;
}

void LayoutTest::pageHeaderPadding()
{
    QFETCH(int, width);
    QFETCH(int, padding);
    AppPage page(QStringLiteral("عنوان"), new QWidget);
    page.resize(width, 600);
    page.show();
    QCOMPARE(page.header()->height(), 56);
    QCOMPARE(page.header()->layout()->contentsMargins(), QMargins(padding, 0, padding, 0));
    // The title starts at the padding from the right edge, as Persian reads.
    auto *title = page.header()->findChild<QWidget *>("app-page-title");
    // QRect::right() is left + width - 1, which explains the extra 1. For a width of 1024 and a
    // padding of 28 the last column of the title is 995; for 1023 and 12 it is 1010.
    QVERIFY(testsupport::waitUntil([&] { return title->geometry().right() == width - padding - 1; }, std::chrono::milliseconds(500)));
}

void LayoutTest::blurredBackdropShowsWhatLiesBehind()
{
    // A red block behind half of a blurred panel shows through its left half, blurred.
    QWidget window;
    window.resize(400, 200);
    window.setAutoFillBackground(true);
    QPalette blue = window.palette();
    blue.setColor(QPalette::Window, QColor(0, 0, 255));
    window.setPalette(blue);
    // Created before the panel, so it lies below the panel in the stacking order and belongs to
    // what the panel blurs.
    auto *red = new QWidget(&window);
    red->setAutoFillBackground(true);
    QPalette redPalette = red->palette();
    redPalette.setColor(QPalette::Window, QColor(255, 0, 0));
    red->setPalette(redPalette);
    red->setGeometry(0, 0, 200, 200);
    // A fully transparent tint, so the colours measured below come from the backdrop and not from
    // the panel's fill.
    GlassPanelOptions options = panelOptions(0, 8, QColor(0, 0, 0, 0));
    auto *panel = new GlassPanel(new QWidget, options, &window);
    // The panel covers x from 50 to 349 of the window, and the red block ends at 199. Column 20 of
    // the panel is thus window column 70, over red; column 280 is 330, over blue; and column 150
    // is 200, right at the border.
    panel->setGeometry(50, 50, 300, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The backdrop may not be ready at the first paint, so the panel is grabbed again until red
    // shows through, for at most two seconds.
    QVERIFY(testsupport::waitUntil([&] { return !panel->grab().toImage().isNull() && qRed(panel->grab().toImage().pixel(20, 50)) > 200; },
                                   std::chrono::seconds(2)));
    const QImage image = panel->grab().toImage();
    QVERIFY(qRed(image.pixel(20, 50)) > 200);
    QVERIFY(qBlue(image.pixel(280, 50)) > 200);
    // Near the edge between the two the colours mix.
    const QRgb middle = image.pixel(150, 50);
    // Without blur, column 150 would be pure blue with no red in it, so the red part proves that
    // the neighbouring pixels were mixed in.
    QVERIFY(qRed(middle) > 40 && qBlue(middle) > 40);
}

// What a cached widget paints is drawn again only for a new size or a new key, and looks the same.
void LayoutTest::paintCacheRedrawsOnlyOnChange()
{
    QWidget widget;
    widget.resize(60, 40);
    PaintCache cache;
    int painted = 0;
    QColor colour(Qt::red);
    // Each call paints into a fresh transparent image, so a coloured pixel can only come from this
    // call to draw(), whether newly painted or taken from the cache.
    const auto frame = [&](quint64 key) {
        QImage target(widget.size(), QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::transparent);
        QPainter painter(&target);
        cache.draw(painter, &widget, key, [&](QPainter &p) {
            // Counts real repaints: it goes up only when the cache decides to call the painting
            // function.
            ++painted;
            p.fillRect(QRect(10, 10, 20, 20), colour);
        });
        // The painter must be finished before the image it draws on is returned.
        painter.end();
        return target;
    };
    QCOMPARE(frame(1).pixelColor(15, 15), QColor(Qt::red));
    QCOMPARE(frame(1).pixelColor(15, 15), QColor(Qt::red));
    QCOMPARE(painted, 1);
    // The cache cannot see this change, because the colour is only captured by the painting
    // function. A caller has to pass a new key whenever something it paints from changes, as the
    // next call does.
    colour = Qt::blue;
    QCOMPARE(frame(2).pixelColor(15, 15), QColor(Qt::blue));
    QCOMPARE(painted, 2);
    widget.resize(80, 40);
    // The key is still 2 and only the width changed, from 60 to 80, which alone must cause the
    // third repaint.
    frame(2);
    QCOMPARE(painted, 3);
    // The stored picture is measured in device pixels: at a ratio of 2 it would be 160 by 80.
    QCOMPARE(cache.picture().size(), QSize(80, 40) * widget.devicePixelRatioF());
}

APP_TEST_MAIN(LayoutTest)
#include "tst_layout.moc"
