// A page built from the shared pieces, drawn offscreen: checks that it reads right to left on the
// dark theme, and leaves a picture in the temporary folder for a person to look at.
#include "core/theme.h"
#include "data/api_client.h"
#include "shared/controls.h"
#include "shared/layout.h"
#include "shared/network_image.h"
#include "shared/post_grid.h"
#include "shared/poster_card.h"
#include "shared/poster_rail.h"
#include "shared/state_widgets.h"
#include "shared/top_bar.h"
#include "shared/window_width.h"

#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QBuffer>
#include <QDir>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// One paint, so the frosted panels find their backdrops outdated and queue the rebuild they do after
// a paint; then that queued work, so the next picture shows them built.
void settle(QWidget *page)
{
    // The returned pixmap is thrown away; it is the paint events forced by grab that matter.
    page->grab();
    // Delivers what the paint posted, including events posted while doing so. The processEvents
    // call after it also serves timers and window system events.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Loads the fonts of the build tree into this process, then lets the theme's family name fall back
// to Vazirmatn. It has to run before the first widget lays out text, because sizes measured with
// another font would differ.
void registerFonts()
{
    // QT_TESTCASE_BUILDDIR is a string literal macro, so it joins the path at compile time. If the
    // folder is absent, the list below is simply empty and no error is raised.
    const QDir fonts(QStringLiteral(QT_TESTCASE_BUILDDIR "/../data/assets/fonts"));
    // entryList gives bare file names, so filePath has to put the folder back in front.
    for (const QString &file : fonts.entryList({QStringLiteral("*.ttf")}))
        QFontDatabase::addApplicationFont(fonts.filePath(file));
    // Qt consults the substitution only when the theme's own family is not available on the
    // machine.
    QFont::insertSubstitution(Theme::kFontFamily, QStringLiteral("Vazirmatn"));
}

// Paints a numbered gradient and returns it as PNG bytes held in memory, ready to be a server
// answer. Each index gets its own hues, so neighbouring posters can be told apart in the pictures.
QByteArray posterImage(int index)
{
    // The pixels start uninitialised; the fillRect below covers the whole image, so none of them
    // survive.
    QImage image(330, 500, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 330, 500);
    // The modulo keeps the hue in the 0 to 359 range that fromHsv takes. For index 13, 13 * 47 =
    // 611 gives 251 here, and 671 gives 311 for the lower colour.
    gradient.setColorAt(0, QColor::fromHsv((index * 47) % 360, 150, 170));
    gradient.setColorAt(1, QColor::fromHsv((index * 47 + 60) % 360, 200, 60));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 200));
    QFont font(QStringLiteral("Vazirmatn"));
    font.setPixelSize(120);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(index + 1));
    // Painting is finished before the image is read back for encoding.
    painter.end();
    QByteArray bytes;
    // The buffer writes straight into the byte array through its pointer, so the array has to
    // outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Makes count resources and registers one poster route on the server for each, so the image
// address inside a resource can be answered as soon as a widget asks for it. The server must
// already exist, since its address goes into the JSON.
QList<Resource> titles(TestServer &server, int count)
{
    // Ten names serve any count: the index wraps, so the eleventh title is again the first name.
    // Only the id tells such twins apart.
    static const char *names[] = {"Dune: Part Two", "Oppenheimer", "The Last of Us", "Shogun", "Severance",
                                  "Arcane", "Fallout", "Blue Eye Samurai", "Andor", "Past Lives"};
    QList<Resource> list;
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("/posters/%1.png").arg(i);
        server.on("GET", path, TestResponse::ok(posterImage(i), "image/png"));
        Json flags = Json::object();
        // The two conditions give every mix of flags: index 0 is subtitled only, 1 dubbed only, 2
        // neither and 9 both.
        if (i % 3 == 0)
            flags["is_subtitled"] = true;
        if (i % 4 == 1)
            flags["is_dubbed"] = true;
        // Ids count up from 1 in list order, and catalogueLikePage relies on that to find the
        // first card. Ratings cycle from 6.1 to 8.5 and years from 2016 to 2024.
        list.append(Resource::fromJson(Json{{"id", i + 1},
                                            {"title", names[i % 10]},
                                            {"rating", 6.1 + (i % 7) * 0.4},
                                            {"release_year", 2016 + i % 9},
                                            {"year", 2016 + i % 9},
                                            {"flags", flags},
                                            {"images", {{{"collection", "post_thumbnail"},
                                                         {"url", server.url(path).toString().toStdString()}}}}}));
    }
    return list;
}

// Renders the widget with its children and writes the file in the format given by the name's
// suffix, replacing an earlier picture. The path comes back even when the write fails, so the
// tests load the file again to look at its pixels.
QString savePicture(QWidget *widget, const QString &name)
{
    const QString path = QDir(QStringLiteral("/tmp")).filePath(name);
    widget->grab().save(path);
    return path;
}

// Compares red, green and blue separately and ignores alpha; the tolerance is inclusive. With 14,
// channel values 20 and 34 match while 20 and 35 do not, and one channel too far apart is enough
// to fail.
bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

// QtTest runs initTestCase first and then the two page tests, each of which builds its own page,
// saves a picture and checks geometry and pixels.
class PageScreenshotTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void catalogueLikePage();
    void pushedPageWithPanels();

private:
    // Kept for the whole run, because the resources carry addresses on this server and the posters
    // are fetched while a page is on screen.
    std::unique_ptr<TestServer> m_server;
};

void PageScreenshotTest::initTestCase()
{
    registerFonts();
    // Direction, palette and font are set on the application before a widget exists, so the pages
    // built later inherit them.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QApplication::setPalette(Theme::palette());
    QApplication::setFont(Theme::font(Theme::TextStyle::BodyMedium));
    m_server = std::make_unique<TestServer>();
    // Requests made through the shared api() go to the local server from here on.
    api().resetForTests(m_server->baseUrl().toString() + QStringLiteral("/api"));
}

void PageScreenshotTest::catalogueLikePage()
{
    // Fourteen titles fill the grid, and the first eight of them, ids 1 to 8, also fill the rail.
    const QList<Resource> items = titles(*m_server, 14);
    CinematicBackground page;
    page.resize(1280, 720);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The bar is only hidden; its value can still be set, which is how the test scrolls down
    // below.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new AppTopBar);
    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(24, 4, 24, 24);
    bodyColumn->setSpacing(10);
    bodyColumn->addWidget(new PageIntroPanel(QStringLiteral("تازه‌ترین فیلم‌ها و سریال‌ها"),
                                             QStringLiteral("هر هفته عنوان‌های تازه با زیرنویس و دوبله فارسی اضافه می‌شوند."),
                                             QStringLiteral("۱۲ عنوان تازه")));
    auto *header = new SectionHeader(QStringLiteral("پیشنهاد ویژه"));
    bodyColumn->addWidget(header);
    auto *rail = new PosterRail(items.mid(0, 8));
    bodyColumn->addWidget(rail);
    auto *gridHeader = new SectionHeader(QStringLiteral("همه عنوان‌ها"));
    bodyColumn->addWidget(gridHeader);
    auto *grid = new PostGrid(items);
    // The checks below need the grid and its heading inside one viewport, so this height has to
    // leave room for cards and still fit a 720-pixel page.
    grid->setMinimumHeight(380);
    bodyColumn->addWidget(grid);
    column->addWidget(new WindowsContentFrame(body));
    scroll->setWidget(content);
    page.setChild(scroll);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Let the posters arrive, decode and the blurred backdrops settle.
    QVERIFY(testsupport::waitUntil([&] {
        // all_of is true for an empty range, so the emptiness check is what stops the wait from
        // ending before there are cards.
        const auto cards = rail->visibleCards();
        return !cards.isEmpty() && std::all_of(cards.begin(), cards.end(), [](PosterCard *c) { return c->poster()->showsImage(); });
    }, 10s));
    settle(&page);
    // Taken at the top of the page, before scrolling. The colour check on the page background
    // further down reads this picture.
    const QString path = savePicture(&page, QStringLiteral("corvane-ui-catalogue.png"));
    // Further down: the grid under its heading, both in view, the grid's posters drawn.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QVERIFY(testsupport::waitUntil([&] {
        const auto cards = grid->visibleCards();
        return !cards.isEmpty() && std::all_of(cards.begin(), cards.end(), [](PosterCard *c) { return c->poster()->showsImage(); });
    }, 10s));
    const QString gridPath = savePicture(&page, QStringLiteral("corvane-ui-catalogue-grid.png"));
    // These rectangles are all brought into page coordinates, since the widgets have different
    // parents and their own positions could not be compared.
    const QRect view(scroll->viewport()->mapTo(&page, QPoint()), scroll->viewport()->size());
    const QRect gridHeading(gridHeader->mapTo(&page, QPoint()), gridHeader->size());
    const QRect gridArea(grid->mapTo(&page, QPoint()), grid->size());
    QVERIFY(view.contains(gridHeading));
    // QRect::bottom is the last row inside the rectangle, so a strict comparison means that the
    // two do not overlap.
    QVERIFY(gridHeading.bottom() < gridArea.top());
    QVERIFY(view.contains(gridArea));
    const QImage gridImage(gridPath);
    // A poster of the grid's first row (the pool holds cards beyond its edge too) is in the picture.
    const auto shownCards = grid->visibleCards();
    // The topmost card is picked by position, not by its place in the list. Dereferencing is fine
    // because the wait above ended with at least one card.
    PosterCard *card = *std::min_element(shownCards.begin(), shownCards.end(), [](PosterCard *a, PosterCard *b) {
        return a->y() < b->y();
    });
    // A page coordinate is also a pixel position in the saved picture as long as the device pixel
    // ratio is 1.
    const QPoint poster = card->poster()->mapTo(&page, card->poster()->rect().center());
    QVERIFY(gridArea.contains(poster));
    // Passes when at least one channel is more than 30 away from the page colour, so a poster that
    // was not drawn would fail here.
    QVERIFY(!near(gridImage.pixel(poster), Theme::kBackground, 30));
    const QImage image(path);
    QVERIFY(!image.isNull());

    // The dark page colour at the bottom left, far from the glow.
    QVERIFY(near(image.pixel(8, image.height() - 60), Theme::kBackground, 14));
    // Right to left: the section title sits against the right edge, its bar to the right of it.
    auto *title = header->findChild<QWidget *>("section-title");
    // The page has been scrolled since the first picture, but only horizontal positions are
    // compared here and vertical scrolling leaves those alone.
    const QRect titleRect(title->mapTo(&page, QPoint()), title->size());
    const QRect headerRect(header->mapTo(&page, QPoint()), header->size());
    QVERIFY(headerRect.right() - titleRect.right() < 30);
    // The first card of the rail is the rightmost one.
    const auto cards = rail->visibleCards();
    // The lowest id marks the first title, so the check does not depend on the order in which the
    // rail lists its cards.
    PosterCard *first = *std::min_element(cards.begin(), cards.end(), [](PosterCard *a, PosterCard *b) {
        return a->resource().id() < b->resource().id();
    });
    for (PosterCard *card : cards)
        QVERIFY(card == first || card->x() < first->x());
    // The wide bar is centred.
    auto *box = page.findChild<QWidget *>("top-bar-box");
    const QRect boxRect(box->mapTo(&page, QPoint()), box->size());
    // The page is 1280 wide, so a centre from 628 to 652 passes.
    QVERIFY(std::abs(boxRect.center().x() - page.width() / 2) <= 12);
}

// Puts a glass panel, pills and the empty and error states on an inner page, then checks that the
// header buttons are mirrored for right to left.
void PageScreenshotTest::pushedPageWithPanels()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(14);
    auto *details = new QWidget;
    auto *rows = new QVBoxLayout(details);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    auto *heading = new ElidedLabel(QStringLiteral("اطلاعات عنوان"));
    heading->setTextFont(Theme::font(Theme::TextStyle::TitleMedium, QFont::Bold));
    rows->addWidget(heading);
    auto *pills = new QHBoxLayout;
    pills->setSpacing(8);
    pills->addWidget(new InfoPill(AppIcon::Movie, QStringLiteral("۱۴۰ دقیقه")));
    pills->addWidget(new InfoPill(AppIcon::ClosedCaption, QStringLiteral("زیرنویس فارسی"), QColor(0x22, 0xC5, 0x5E)));
    pills->addWidget(new InfoPill(AppIcon::AutoAwesome, QStringLiteral("۸٫۲ IMDb"), Theme::color(Theme::kImdbYellow)));
    pills->addStretch(1);
    rows->addLayout(pills);
    GlassPanelOptions options;
    options.onTap = [] {};
    column->addWidget(new GlassPanel(details, options));
    column->addWidget(new SectionHeader(QStringLiteral("بخش‌های خالی و خطا")));
    auto *states = new QHBoxLayout;
    states->addWidget(new EmptyState(QStringLiteral("موردی برای نمایش وجود ندارد."), QStringLiteral("ورود"), [] {}));
    // A plain runtime_error is not a service failure, so the state draws its generic text and not
    // the "x".
    states->addWidget(new ErrorState(std::make_exception_ptr(std::runtime_error("x")), [] {}));
    // The stretch hands the column's leftover height to the two states.
    column->addLayout(states, 1);

    AppPage page(QStringLiteral("جزئیات عنوان"), body, AppPageOptions{createBackButton(), nullptr, true});
    page.resize(1280, 720);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    settle(&page);
    const QString path = savePicture(&page, QStringLiteral("corvane-ui-panels.png"));
    const QImage image(path);
    // The back button leads at the right of the header, the search button ends it at the left.
    auto *back = page.findChild<QWidget *>("back-button");
    auto *search = page.findChild<QWidget *>("app-page-search");
    // mapTo gives the button's left edge, so it must lie beyond 1180 on this 1280-pixel page.
    QVERIFY(back->mapTo(&page, QPoint()).x() > page.width() - 100);
    QVERIFY(search->mapTo(&page, QPoint()).x() < 100);
    // The header strip is darker than the glow under it at the top right.
    QVERIFY(qGray(image.pixel(page.width() / 2, 20)) < 60);
}

// The .moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file.
APP_TEST_MAIN(PageScreenshotTest)
#include "tst_page_screenshot.moc"
