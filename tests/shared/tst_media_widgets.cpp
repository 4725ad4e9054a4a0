/*
 * Tests the poster cards, the rail and grid that lay them out, and the resource tile, using real
 * widgets and simulated mouse input. Titles are built from small JSON objects. Cards in a list are
 * then looked up by object name, which joins the title's id and poster address, so changing how
 * names are formed breaks many lookups. Tests that need painting, hover or cards built by a list
 * first show the window and wait for exposure, while plain geometry is read from widgets that stay
 * hidden. Hover, image loading and page pushes finish later, so waitUntil polls for them.
 */
#include "shared/post_grid.h"
#include "shared/poster_card.h"
#include "shared/poster_rail.h"
#include "shared/resource_tile.h"
#include "shared/network_image.h"

#include "core/async.h"
#include "shared/navigation.h"
#include "shared/layout.h"
#include "shared/thin_scroll_bar.h"

#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QBuffer>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>

namespace {

// Builds a title whose poster address contains its id, so title(2) gives a card whose name starts
// with "post-2-" and ends with "/p/2.jpg". The address is on the loopback host, which keeps image
// requests on this machine. Fields in extra override the defaults; images set to null, for
// example, gives a title without a poster.
Resource title(int id, Json extra = Json::object())
{
    Json json = {{"id", id}, {"title", "Title " + std::to_string(id)},
                 {"images", Json::array({Json{{"collection", "post_thumbnail"},
                                              {"url", "http://127.0.0.1:9/p/" + std::to_string(id) + ".jpg"}}})}};
    // Must run after the defaults are in place, so that a key present in both ends up with the
    // value from extra. The assignment replaces the whole value: a new images array is not merged
    // with the default one.
    for (auto &[key, value] : extra.items())
        json[key] = value;
    return Resource::fromJson(json);
}

// Ids start at 1, so the title at index i has id i + 1: the last of titles(400) has id 400 and
// sits at index 399.
QList<Resource> titles(int count)
{
    QList<Resource> list;
    for (int i = 1; i <= count; ++i)
        list << title(i);
    return list;
}

// A badge that was not created and one that is hidden both count as not shown. isVisibleTo tells
// whether the badge would be visible if the card were, so it works on a card that stays hidden,
// where isVisible would be false for both badges.
bool badgeShown(PosterCard &card, const char *name)
{
    auto *badge = card.findChild<QWidget *>(QString::fromLatin1(name));
    return badge && badge->isVisibleTo(&card);
}

} // namespace

// Qt Test finds the tests through the meta-object, so each one has to remain a private slot, and a
// table function has to carry its test's name plus "_data". initTestCase runs before the others,
// so the style is set before a test creates its first widget.
class MediaWidgetsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The application's style, which draws the grid's bar thin.
    void initTestCase() { QApplication::setStyle(applicationStyle(QStyleFactory::create(QStringLiteral("Fusion")))); }
    void cardWidth_data();
    void cardWidth();
    void railHeight();
    void gridColumns_data();
    void gridColumns();
    void badges_data();
    void badges();
    void scoreAndYear_data();
    void scoreAndYear();
    void railCardsInWideAndNarrowWindow();
    void gridCardWidthInItsCell();
    void gridFooterIsLastCell();
    void gridKeysCardsByIdAndPoster();
    void gridAppendKeysAsTheWholeList();
    void repeatedTitleKeepsItsKeyAcrossTheList();
    void thinScrollBars_data();
    void thinScrollBars();
    void shadowAroundThePoster_data();
    void shadowAroundThePoster();
    void gridRightToLeftStartsAtTheRight();
    void railRightToLeftStartsAtTheRight();
    void largeGridBuildsOnlyNearTheViewport();
    void largeRailBuildsOnlyNearTheViewport();
    void hoverGrowsTheCard();
    void clickOpensTheTitle();
    void clickPushesTheDetailPage();
    void emptyListsShowTheirMessage();
    void tileTrailing_data();
    void tileTrailing();
    void tileTexts();
    void tileLeading();
};

// The table covers both limits and both window kinds: wide cells stop growing at 180, narrow ones
// do not shrink below 118, and without bounds the narrow window falls back to 156.
void MediaWidgetsTest::cardWidth_data()
{
    QTest::addColumn<double>("maxWidth");    // negative: unbounded
    QTest::addColumn<double>("maxHeight");   // negative: unbounded
    QTest::addColumn<bool>("wide");
    QTest::addColumn<double>("expected");
    QTest::newRow("wide rail: unbounded width, height 334") << -1.0 << 334.0 << true << 176.0;
    QTest::newRow("narrow rail: height 302 limits to 156") << -1.0 << 302.0 << false << 156.0;
    QTest::newRow("grid cell 160 x 320") << 160.0 << 320.0 << true << 160.0;
    QTest::newRow("wide cell clamped to 180") << 400.0 << 800.0 << true << 180.0;
    QTest::newRow("narrow cell clamped to 118") << 90.0 << 800.0 << false << 118.0;
    // Height decides here: a width bound of 180 alone would allow 180, but 250 pixels of height
    // leave only 122.4. The fraction is kept, so rounding inside widthFor would fail this row.
    QTest::newRow("short cell: height limit") << 180.0 << 250.0 << true << 122.4;
    QTest::newRow("unbounded both ways, narrow window") << -1.0 << -1.0 << false << 156.0;
}

void MediaWidgetsTest::cardWidth()
{
    QFETCH(double, maxWidth);
    QFETCH(double, maxHeight);
    QFETCH(bool, wide);
    QFETCH(double, expected);
    // Turns a negative table value into std::nullopt, so that widthFor sees a missing bound and
    // not a bound of -1.
    const auto bound = [](double v) { return v < 0 ? std::nullopt : std::optional<qreal>(v); };
    QCOMPARE(PosterCard::widthFor(bound(maxWidth), bound(maxHeight), wide), expected);
}

// These two heights are also the inputs of the first two cardWidth rows, which turn 334 into 176
// and 302 into 156. A change to the rail's height has to keep both tests in step.
void MediaWidgetsTest::railHeight()
{
    QCOMPARE(PosterRail::heightFor(true), 334);
    QCOMPARE(PosterRail::heightFor(false), 302);
}

// Rows come in pairs on either side of a breakpoint, because an off-by-one in the comparison shows
// only there: 1440 already has 7 columns, 1439 still has 6.
void MediaWidgetsTest::gridColumns_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("1440") << 1440 << 7;
    QTest::newRow("1439") << 1439 << 6;
    QTest::newRow("1024") << 1024 << 6;
    QTest::newRow("1023") << 1023 << 4;
    QTest::newRow("600") << 600 << 4;
    QTest::newRow("599") << 599 << 2;
}

// The grid is resized but not shown, so columns() and cellRect() have to answer from its size
// without a paint or an expose. Thirty titles are more than the widest layout's seven columns, so
// the cell that starts the second row exists in each case.
void MediaWidgetsTest::gridColumns()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    PostGrid grid(titles(30));
    grid.resize(width, 700);
    QCOMPARE(grid.columns(), columns);
    // The first row holds that many cards side by side.
    QCOMPARE(grid.cellRect(columns - 1).top(), grid.cellRect(0).top());
    // Cell indexes start at 0, so index columns is the first cell of the second row; with 7
    // columns, cells 0 to 6 share a top edge and cell 7 lies lower.
    QVERIFY(grid.cellRect(columns).top() > grid.cellRect(0).top());
}

// Only a JSON true turns a badge on. The last three rows hold values that a lenient reader might
// accept or fail on: a number, a text, and flags that are not an object at all.
void MediaWidgetsTest::badges_data()
{
    QTest::addColumn<Json>("flags");
    QTest::addColumn<bool>("subtitle");
    QTest::addColumn<bool>("dubbed");
    QTest::newRow("both") << Json{{"is_subtitled", true}, {"is_dubbed", true}} << true << true;
    QTest::newRow("dubbed alone") << Json{{"is_dubbed", true}} << false << true;
    QTest::newRow("subtitled alone") << Json{{"is_subtitled", true}, {"is_dubbed", false}} << true << false;
    QTest::newRow("the number 1 is not true") << Json{{"is_subtitled", 1}} << false << false;
    QTest::newRow("the text true is not true") << Json{{"is_dubbed", "true"}} << false << false;
    QTest::newRow("flags not a map") << Json("x") << false << false;
}

// The card is given a slot but is not shown; badges and geometry must be settled by setSlot alone.
// The position checks run only when both badges are present, since the gap needs two of them.
void MediaWidgetsTest::badges()
{
    QFETCH(Json, flags);
    QFETCH(bool, subtitle);
    QFETCH(bool, dubbed);
    PosterCard card(title(1, {{"flags", flags}}));
    card.setSlot(QRect(0, 0, 176, 334), std::nullopt, 334);
    QCOMPARE(badgeShown(card, "poster-badge-subtitle"), subtitle);
    QCOMPARE(badgeShown(card, "poster-badge-dubbed"), dubbed);
    if (subtitle && dubbed) {
        auto *sub = card.findChild<QWidget *>(QStringLiteral("poster-badge-subtitle"));
        auto *dub = card.findChild<QWidget *>(QStringLiteral("poster-badge-dubbed"));
        // Left to right, 6 pixels apart, the row 8 pixels from the poster's top right corner.
        QCOMPARE(dub->geometry().left() - sub->geometry().right() - 1, 6);
        // QRect::right() is the last pixel inside the rectangle, so right() + 1 is the true edge.
        // The same rule explains the - 1 in the gap above: a left badge ending at pixel 99 and a
        // right one starting at 106 are 106 - 99 - 1 = 6 apart.
        const QRect poster = card.poster()->geometry();
        QCOMPARE(dub->mapTo(&card, QPoint(dub->width(), 0)), QPoint(poster.right() + 1 - 8, poster.top() + 8));
        QCOMPARE(sub->toolTip(), QStringLiteral("زیرنویس"));
        QCOMPARE(dub->toolTip(), QStringLiteral("دوبله"));
    }
}

// Zero counts as missing for both year and rating, and numbers sent as text are accepted, unlike
// the strict flags of the badges. The separator needs a value on each side of it.
void MediaWidgetsTest::scoreAndYear_data()
{
    QTest::addColumn<Json>("fields");
    QTest::addColumn<QString>("score");
    QTest::addColumn<QString>("year");
    QTest::addColumn<bool>("separator");
    QTest::newRow("no year: score alone") << Json{{"release_year", 0}, {"imdb_rate", 7.84}} << "7.8" << "" << false;
    // The double nearest to 8.65 lies slightly above it, so rounding to one decimal gives 8.7 and
    // does not depend on how exact halves are treated.
    QTest::newRow("both") << Json{{"release_year", 2014}, {"imdb_rate", "8.65"}} << "8.7" << "2014" << true;
    QTest::newRow("no rating: year alone") << Json{{"release_year", "1999"}} << "" << "1999" << false;
    QTest::newRow("neither") << Json{{"imdb_rate", 0}} << "" << "" << false;
    QTest::newRow("whole score keeps one decimal") << Json{{"imdb_rate", 8}} << "8.0" << "" << false;
}

void MediaWidgetsTest::scoreAndYear()
{
    QFETCH(Json, fields);
    QFETCH(QString, score);
    QFETCH(QString, year);
    QFETCH(bool, separator);
    PosterCard card(title(1, fields));
    QCOMPARE(card.scoreText(), score);
    QCOMPARE(card.yearText(), year);
    QCOMPARE(card.showsSeparator(), separator);
}

// Checks that the rail picks its height and card width from the window it sits in: 1280 pixels
// count as wide and 900 as narrow. Each pass makes a new window, which also deletes the rail it
// owns, so nothing carries over from the wide case to the narrow one.
void MediaWidgetsTest::railCardsInWideAndNarrowWindow()
{
    for (const auto &[windowWidth, height, cardWidth] : {std::tuple{1280, 334, 176}, std::tuple{900, 302, 156}}) {
        QWidget window;
        window.resize(windowWidth, 720);
        auto *rail = new PosterRail(titles(20), &window);
        rail->setGeometry(0, 0, windowWidth, rail->height());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(rail->height(), height);
        const auto cards = rail->visibleCards();
        // Without this check, a rail that built no cards would pass, because the loop below would
        // have nothing to compare.
        QVERIFY(!cards.isEmpty());
        for (PosterCard *card : cards)
            QCOMPARE(card->cardWidth(), qreal(cardWidth));
    }
}

void MediaWidgetsTest::gridCardWidthInItsCell()
{
    // Cells of 160 x 320: two columns in 16 + 160 + 12 + 160 + 16 = 364 pixels.
    QWidget window;
    window.resize(364, 720);
    auto *grid = new PostGrid(titles(4), nullptr, &window);
    // The bar is switched off so that the viewport keeps the full 364 pixels. A bar taking space
    // from it would make the two columns narrower than 160.
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setGeometry(0, 0, 364, 720);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(grid->cellRect(0).size(), QSize(160, 320));
    for (PosterCard *card : grid->visibleCards())
        QCOMPARE(card->cardWidth(), 160.0);
}

// The footer takes the cell after the last title: ten titles fill cells 0 to 9 and the footer gets
// cell 10, for 11 in total. The height of 4000 brings all rows into view, so the footer's real
// geometry can be compared with its cell.
void MediaWidgetsTest::gridFooterIsLastCell()
{
    auto *footer = new QLabel(QStringLiteral("more"));
    PostGrid grid(titles(10), footer);
    grid.resize(1100, 4000);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCOMPARE(grid.cellCount(), 11);
    QCOMPARE(footer->geometry(), grid.cellRect(10));
    QVERIFY(footer->isVisible());

    // An emptied grid has no cells, not one for the footer. The footer is hidden but must stay
    // alive, as its pointer is used again below.
    grid.setItems({});
    QCOMPARE(grid.cellCount(), 0);
    QVERIFY(!footer->isVisible());
}

// A card is identified by title id and poster address together, not by its position. Comparing
// pointers shows that the same widget was kept, with its state, and not replaced by an equal one.
void MediaWidgetsTest::gridKeysCardsByIdAndPoster()
{
    PostGrid grid(titles(3));
    grid.resize(1100, 800);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    auto *card = grid.findChild<PosterCard *>(QStringLiteral("post-2-http://127.0.0.1:9/p/2.jpg"));
    QVERIFY(card);
    QCOMPARE(card->resource().id(), 2);

    // The same title again keeps its card; another poster is another card.
    QList<Resource> next{title(2), title(3)};
    // Title 2 moves from index 1 to index 0 here, so a grid that reused cards by position would
    // fail the pointer check.
    grid.setItems(next);
    QCOMPARE(grid.findChild<PosterCard *>(QStringLiteral("post-2-http://127.0.0.1:9/p/2.jpg")), card);
    next[0] = title(2, {{"images", Json::array({Json{{"collection", "post_thumbnail"}, {"url", "http://127.0.0.1:9/new.jpg"}}})}});
    grid.setItems(next);
    // The old card must be out of the grid when setItems returns. Calling deleteLater alone would
    // not be enough, since no events are processed before this lookup and the card would still be
    // found by name.
    QVERIFY(!grid.findChild<PosterCard *>(QStringLiteral("post-2-http://127.0.0.1:9/p/2.jpg")));
    QVERIFY(grid.findChild<PosterCard *>(QStringLiteral("post-2-http://127.0.0.1:9/new.jpg")));
}

// Appending has to give the same keys as setting the joined list at once. Here the five keys are
// those of titles 1, 2 and 3, then title 2 again with "#2", then title 4 without a suffix. The
// card already shown for title 2 must survive the append.
void MediaWidgetsTest::gridAppendKeysAsTheWholeList()
{
    PostGrid grid(titles(3));
    grid.resize(1100, 800);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    auto *card = grid.findChild<PosterCard *>(QStringLiteral("post-2-http://127.0.0.1:9/p/2.jpg"));
    QVERIFY(card);
    // A page that repeats a shown title: its copy is keyed "#2", as in the whole list.
    grid.appendItems({title(2), title(4)});
    QCOMPARE(grid.items().size(), 5);
    QCOMPARE(grid.cellCount(), 5);
    QCOMPARE(grid.findChild<PosterCard *>(QStringLiteral("post-2-http://127.0.0.1:9/p/2.jpg")), card);
    QVERIFY(grid.findChild<PosterCard *>(QStringLiteral("post-2-http://127.0.0.1:9/p/2.jpg#2")));
    QVERIFY(grid.findChild<PosterCard *>(QStringLiteral("post-4-http://127.0.0.1:9/p/4.jpg")));
    QCOMPARE(posterCardKeys(grid.items()).last(), QStringLiteral("post-4-http://127.0.0.1:9/p/4.jpg"));
}

// The "#2" suffix counts copies in the whole list, not among the cards that exist at the moment.
// Title 1 stands at index 0 and again at index 399; if only built cards were counted, the copy at
// the end would take the plain key once the first one had scrolled away.
void MediaWidgetsTest::repeatedTitleKeepsItsKeyAcrossTheList()
{
    QList<Resource> items = titles(400);
    items.last() = title(1);
    PostGrid grid(items);
    grid.resize(1280, 720);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QString key = QStringLiteral("post-1-http://127.0.0.1:9/p/1.jpg");
    // The first copy is out of range at the end; the second still is the second.
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    QVERIFY(!grid.findChild<PosterCard *>(key));
    auto *second = grid.findChild<PosterCard *>(key + QStringLiteral("#2"));
    QVERIFY(second);
    QCOMPARE(second->slot(), grid.cellRect(399));
}

void MediaWidgetsTest::thinScrollBars_data()
{
    QTest::addColumn<bool>("rail");
    QTest::newRow("grid: vertical, at the left in right-to-left") << false;
    QTest::newRow("rail: horizontal, starts at the right in right-to-left") << true;
}

// Runs the same checks on a grid and a rail, both right to left. The variable own is the scroll
// area's bar, which holds value, range and page step; bar is the one the user sees and presses.
// For the grid they are the same widget, for the rail they differ.
void MediaWidgetsTest::thinScrollBars()
{
    QFETCH(bool, rail);
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(1280, 720);
    QAbstractScrollArea *area = rail ? static_cast<QAbstractScrollArea *>(new PosterRail(titles(300), &window))
                                     : new PostGrid(titles(500), nullptr, &window);
    area->setGeometry(0, 0, 1280, rail ? area->height() : 720);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QScrollBar *own = rail ? area->horizontalScrollBar() : area->verticalScrollBar();
    QScrollBar *bar = own;
    if (rail) {
        // The rail shows its own thin bar over its bottom padding while the pointer is over it.
        for (QScrollBar *child : area->findChildren<QScrollBar *>(Qt::FindDirectChildrenOnly))
            bar = child->orientation() == Qt::Horizontal && child != own ? child : bar;
        QTest::mouseMove(area->viewport(), QPoint(640, 100));
        QVERIFY(testsupport::waitUntil([&] { return bar->isVisible(); }));
    }
    // The range must be above zero or there is nothing to scroll and the page and end checks below
    // would prove nothing. The long lists of 300 and 500 titles guarantee it.
    QVERIFY(bar->isVisible() && own->maximum() > 0);
    QCOMPARE(rail ? bar->height() : bar->width(), rail ? 6 : 8);
    QCOMPARE(bar->mapTo(&window, QPoint(0, 0)).x(), rail ? PosterRail::kEndPadding : 0);

    // Only the light handle is drawn, at the start of the reading direction; the rest stays clear.
    const QPoint start = rail ? QPoint(bar->width() - 10, 3) : QPoint(4, 10);
    const QPoint end = rail ? QPoint(10, 3) : QPoint(4, bar->height() - 10);
    QImage shot = bar->grab().toImage();
    QVERIFY(qGray(shot.pixel(start)) > qGray(shot.pixel(end)));

    // A press beyond the handle pages forward, and the handle follows to the end.
    QTest::mouseClick(bar, Qt::LeftButton, {}, end);
    // One press moves by a single page step from 0, limited by the end of the range. Reading own
    // and not bar also proves that the rail's visible bar passes its movement on to the scroll
    // area.
    QCOMPARE(own->value(), std::min(own->maximum(), own->pageStep()));
    own->setValue(own->maximum());
    shot = bar->grab().toImage();
    QVERIFY(qGray(shot.pixel(end)) > qGray(shot.pixel(start)));
}

void MediaWidgetsTest::shadowAroundThePoster_data()
{
    QTest::addColumn<QColor>("poster");   // invalid: none loads, the placeholder shows
    QTest::newRow("placeholder") << QColor();
    QTest::newRow("opaque poster") << QColor(Qt::red);
    QTest::newRow("see-through poster") << QColor(Qt::transparent);
}

// Compares pixels of a grabbed window to find the shadow around and under the poster. An invalid
// QColor reports an alpha of 255, so the placeholder row skips the see-through check at the end.
// The server is declared before the window and is therefore destroyed after it, which keeps it
// running as long as the card can load from it.
void MediaWidgetsTest::shadowAroundThePoster()
{
    QFETCH(QColor, poster);
    TestServer server;
    QImage image(66, 100, QImage::Format_ARGB32);
    image.fill(poster);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    server.on("GET", QStringLiteral("/p/shadow.png"), TestResponse::ok(bytes, "image/png"));
    const std::string url = poster.isValid() ? server.url(QStringLiteral("/p/shadow.png")).toString().toStdString() : "";

    const QColor background(0x30, 0x60, 0x90);
    QWidget window;
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(background));
    window.resize(240, 380);
    auto *card = new PosterCard(title(1, {{"images", Json::array({Json{{"collection", "post_thumbnail"}, {"url", url}}})}}), &window);
    card->setSlot(QRect(20, 20, 176, 334), std::nullopt, 334);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (poster.isValid())
        QVERIFY(testsupport::waitUntil([&] { return card->poster()->showsImage(); }));
    // The poster's geometry is relative to the card, and the card widget is larger than its slot
    // because of the shadow's margin. The shift therefore uses the card's real position, not the
    // slot's 20, 20.
    const QRect box = card->poster()->geometry().translated(card->pos());
    const QImage shot = window.grab().toImage();
    // Blue is the strongest channel of the background, so a dark, translucent shadow lowers it the
    // furthest. With blue at 144, a pixel counts as shaded below 141, and the margin of 3 absorbs
    // small rounding differences.
    const auto darker = [&background](QColor c) { return c.blue() < background.blue() - 3; };
    // Below the poster's bottom edge and beside its sides, the shadow darkens the background.
    QVERIFY(darker(shot.pixelColor(box.center().x(), box.bottom() + 3)));
    QVERIFY(darker(shot.pixelColor(box.left() - 2, box.center().y())));
    // Through a poster that lets the background show, the shadow under it shows too.
    if (poster.alpha() == 0)
        QVERIFY(darker(shot.pixelColor(box.center())));
}

// Cell 0 must lie to the right of cell 1, with the side padding between it and the viewport's
// right edge. As in gridColumns, the grid is not shown, so a change of direction has to reach the
// cell rectangles by itself.
void MediaWidgetsTest::gridRightToLeftStartsAtTheRight()
{
    PostGrid grid(titles(8));
    grid.setLayoutDirection(Qt::RightToLeft);
    grid.resize(1100, 800);
    QVERIFY(grid.cellRect(0).left() > grid.cellRect(1).left());
    QCOMPARE(grid.viewport()->width() - grid.cellRect(0).right() - 1, PostGrid::kPaddingSide);
}

// Slots are measured in the viewport and mirror the left-to-right layout: the first card keeps the
// end padding at the right, and the next one follows a gap further left.
void MediaWidgetsTest::railRightToLeftStartsAtTheRight()
{
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(1280, 720);
    auto *rail = new PosterRail(titles(20), &window);
    rail->setGeometry(0, 0, 1280, rail->height());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *first = rail->findChild<PosterCard *>(QStringLiteral("post-1-http://127.0.0.1:9/p/1.jpg"));
    auto *second = rail->findChild<PosterCard *>(QStringLiteral("post-2-http://127.0.0.1:9/p/2.jpg"));
    QVERIFY(first && second);
    QCOMPARE(rail->viewport()->width() - (first->slot().right() + 1), PosterRail::kEndPadding);
    QCOMPARE(first->slot().left() - (second->slot().right() + 1), PosterRail::kGap);

    // Scrolling forward brings the later titles in from the left.
    rail->horizontalScrollBar()->setValue(rail->horizontalScrollBar()->maximum());
    auto *last = rail->findChild<PosterCard *>(QStringLiteral("post-20-http://127.0.0.1:9/p/20.jpg"));
    QVERIFY(last);
    QCOMPARE(last->slot().left(), PosterRail::kEndPadding);
}

// Guards the memory and start-up cost of long lists. At 1280 pixels the grid has 6 columns, so the
// limit of 60 cards equals ten rows out of more than 800, and the 90 allowed during scrolling
// equals fifteen.
void MediaWidgetsTest::largeGridBuildsOnlyNearTheViewport()
{
    PostGrid grid(titles(5000));
    grid.resize(1280, 720);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const int atTop = grid.cardCount();
    QVERIFY2(atTop > 0 && atTop <= 60, qPrintable(QString::number(atTop)));

    QScrollBar *bar = grid.verticalScrollBar();
    int most = 0;
    // Walks down the list in about forty jumps. The step is a whole-number division, so the range
    // has to be at least 40 or the step would be 0 and the loop would not end; 5000 titles put it
    // far above that.
    for (int value = 0; value <= bar->maximum(); value += bar->maximum() / 40) {
        bar->setValue(value);
        most = std::max(most, grid.cardCount());
        // Every visible cell holds the card of its title.
        for (PosterCard *card : grid.visibleCards())
            QVERIFY(card->isVisibleTo(&grid));
    }
    // The rounded-down step can stop short of the end, so the bar is moved there explicitly before
    // looking for the last title. The lookup follows at once, which means the card must be built
    // inside setValue.
    bar->setValue(bar->maximum());
    QVERIFY(grid.findChild<PosterCard *>(QStringLiteral("post-5000-http://127.0.0.1:9/p/5000.jpg")));
    QVERIFY2(most <= 90, qPrintable(QString::number(most)));
}

// A card is 176 pixels wide in this window, so at most eight are in view at the start; the limit
// of 16 leaves room for as many again beyond the edge. After the jump to the end the limit is 24.
void MediaWidgetsTest::largeRailBuildsOnlyNearTheViewport()
{
    QWidget window;
    window.resize(1280, 720);
    auto *rail = new PosterRail(titles(3000), &window);
    rail->setGeometry(0, 0, 1280, rail->height());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(rail->cardCount() > 0 && rail->cardCount() <= 16);
    QScrollBar *bar = rail->horizontalScrollBar();
    bar->setValue(bar->maximum());
    QVERIFY(rail->findChild<PosterCard *>(QStringLiteral("post-3000-http://127.0.0.1:9/p/3000.jpg")));
    QVERIFY(rail->cardCount() <= 24);
}

// Growth on hover is checked both ways, and the poster must return to exactly its old size, so
// rounding may not build up from one hover to the next.
void MediaWidgetsTest::hoverGrowsTheCard()
{
    QWidget window;
    window.resize(1280, 720);
    auto *rail = new PosterRail(titles(3), &window);
    rail->setGeometry(0, 0, 1280, rail->height());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PosterCard *card = rail->findChild<PosterCard *>(QStringLiteral("post-1-http://127.0.0.1:9/p/1.jpg"));
    QVERIFY(card);
    const QSize before = card->poster()->size();
    QTest::mouseMove(card, card->rect().center());
    QVERIFY(testsupport::waitUntil([&] { return card->isHovered(); }));
    // Accepts one pixel less than the scaled width. A poster 176 wide scales to 182.16, rounds to
    // 182, and passes from 181 up.
    QVERIFY(testsupport::waitUntil([&] { return card->poster()->width() >= qRound(before.width() * 1.035) - 1; }));
    QCOMPARE(card->cursor().shape(), Qt::PointingHandCursor);
    // The rail is only 334 pixels high, so y = 700 is on the bare window and the pointer leaves
    // the card and the rail together.
    QTest::mouseMove(&window, QPoint(5, 700));
    QVERIFY(testsupport::waitUntil([&] { return !card->isHovered() && card->poster()->size() == before; }));
}

// The widget reaches beyond the visible card to make room for its shadow, and a press in that
// margin must do nothing. The spy is connected before the first click, so a wrong signal from the
// margin would be counted.
void MediaWidgetsTest::clickOpensTheTitle()
{
    PosterCard card(title(7));
    card.setSlot(QRect(0, 0, 176, 334), std::nullopt, 334);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    QSignalSpy opened(&card, &PosterCard::activated);
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(2, 2));   // the shadow's margin, not the card
    QCOMPARE(opened.size(), 0);
    QTest::mouseClick(&card, Qt::LeftButton, {}, card.rect().center());
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().first().value<Resource>().id(), 7);
}

// No handler is connected here, so the push of the detail page has to come from the widgets
// themselves. The depth goes from 1, the grid's own page, to 2.
void MediaWidgetsTest::clickPushesTheDetailPage()
{
    Navigator navigator;
    navigator.resize(1280, 720);
    // Null until the route builds its page, and null again if the page is deleted, so the wait
    // below can test it at any moment without touching a dead widget.
    QPointer<PostGrid> grid;
    spawn(navigator.push(fastRoute([&grid](Navigator *n) { return grid = new PostGrid(titles(12), nullptr, n); })));
    navigator.show();
    QVERIFY(QTest::qWaitForWindowExposed(&navigator));
    QVERIFY(testsupport::waitUntil([&] { return grid && grid->isVisible() && !grid->visibleCards().isEmpty(); }));
    auto *card = grid->findChild<PosterCard *>(QStringLiteral("post-3-http://127.0.0.1:9/p/3.jpg"));
    QVERIFY(card);
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    QVERIFY(testsupport::waitUntil([&] { return navigator.depth() == 2; }));
    QCOMPARE(navigator.topPage()->objectName(), QStringLiteral("detail-screen"));
}

void MediaWidgetsTest::emptyListsShowTheirMessage()
{
    PostGrid grid;
    grid.resize(800, 600);
    PosterRail rail;
    rail.resize(800, 334);
    // A missing label gives an empty text, so a lost message ends in a failed comparison and not
    // in a null pointer access.
    const auto message = [](QWidget &w) {
        auto *label = w.findChild<QLabel *>(QStringLiteral("empty-message"));
        return label ? label->text() : QString();
    };
    QCOMPARE(message(grid), QStringLiteral("نتیجه‌ای پیدا نشد."));
    QCOMPARE(message(rail), QStringLiteral("موردی برای نمایش وجود ندارد."));
    QCOMPARE(grid.cardCount(), 0);
}

void MediaWidgetsTest::tileTrailing_data()
{
    QTest::addColumn<bool>("withTap");
    QTest::addColumn<bool>("withTrailing");
    QTest::addColumn<bool>("chevron");
    QTest::newRow("neither: no chevron, no ripple") << false << false << false;
    QTest::newRow("an action brings the chevron") << true << false << true;
    QTest::newRow("trailing replaces the chevron") << true << true << false;
    QTest::newRow("trailing without action") << false << true << false;
}

// The chevron appears only when there is an action and no trailing widget. The panel is clicked in
// all four cases, because without an action the click must also have no effect. The counter is
// declared before the tile, so it outlives the callback that refers to it.
void MediaWidgetsTest::tileTrailing()
{
    QFETCH(bool, withTap);
    QFETCH(bool, withTrailing);
    QFETCH(bool, chevron);
    int taps = 0;
    ResourceTileOptions options;
    if (withTap)
        options.onTap = [&taps] { ++taps; };
    auto *trailing = withTrailing ? new QLabel(QStringLiteral("trailing")) : nullptr;
    options.trailing = trailing;
    ResourceTile tile(title(1), new QLabel(QStringLiteral("icon")), options);
    tile.resize(400, 80);
    tile.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tile));
    QCOMPARE(tile.showsChevron(), chevron);
    // Without a chevron the widget must not exist at all; a hidden one would still be found and
    // fail the row.
    QCOMPARE(tile.findChild<QWidget *>(QStringLiteral("resource-tile-chevron")) != nullptr, chevron);
    QCOMPARE(tile.panel()->isTappable(), withTap);
    if (trailing)
        QVERIFY(trailing->isVisible());
    QTest::mouseClick(tile.panel(), Qt::LeftButton, {}, tile.panel()->rect().center());
    QCOMPARE(taps, withTap ? 1 : 0);
    // Five pixels above and below the panel.
    QCOMPARE(tile.panel()->geometry().top(), 5);
    QCOMPARE(tile.height() - tile.panel()->geometry().bottom() - 1, 5);
}

// The subtitle falls back to the title's plot when the options give none, and a given text wins
// over it. Both tiles are made with a null leading widget, so the constructor has to accept that.
void MediaWidgetsTest::tileTexts()
{
    const Resource resource = title(1, {{"title", "<b>Bold</b>"}, {"persian_plot", "A plot"}});
    ResourceTile plain(resource, nullptr);
    // Service text is shown as it stands, never as markup.
    QCOMPARE(plain.titleText(), QStringLiteral("<b>Bold</b>"));
    QCOMPARE(plain.subtitleText(), QStringLiteral("A plot"));
    ResourceTile given(resource, nullptr, ResourceTileOptions{QStringLiteral("Given"), {}, nullptr});
    QCOMPARE(given.subtitleText(), QStringLiteral("Given"));
}

// The tile takes charge of the leading widget whether or not it shows it. With a poster the icon
// is deleted, so callers must not use their pointer afterwards; without one it becomes a
// descendant of the tile and is freed with it.
void MediaWidgetsTest::tileLeading()
{
    auto *icon = new QLabel(QStringLiteral("icon"));
    QPointer<QLabel> iconGuard(icon);
    ResourceTile withPoster(title(1), icon);
    QVERIFY(withPoster.poster());
    QCOMPARE(withPoster.poster()->size(), QSize(44, 58));
    QCOMPARE(withPoster.poster()->resolvedUrl(), QStringLiteral("http://127.0.0.1:9/p/1.jpg"));
    // QPointer turns null only when the object is destroyed. No events are processed since the
    // constructor ran, so the icon must be deleted directly there, not through deleteLater.
    QVERIFY(!iconGuard);   // not needed, not kept

    auto *fallback = new QLabel(QStringLiteral("icon"));
    ResourceTile withoutPoster(title(2, {{"images", nullptr}}), fallback);
    QVERIFY(!withoutPoster.poster());
    QCOMPARE(fallback->parentWidget() != nullptr, true);
    QVERIFY(withoutPoster.isAncestorOf(fallback));
}

// The test class is declared in a source file, so moc's output for it is included at the end,
// after the full class definition; without it the meta-object would be undefined at link time.
APP_TEST_MAIN(MediaWidgetsTest)
#include "tst_media_widgets.moc"
