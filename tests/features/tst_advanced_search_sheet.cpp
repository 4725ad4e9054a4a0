/*
 * Runs the whole advanced search sheet against a local test server, from opening it over a window
 * to the answer of its task. The server and its option lists are set up once, while init() and
 * cleanup() give each test its own window. A test builds the sheet's inputs from real API calls,
 * works on widgets found by object name, then applies or closes and waits for the task: applying
 * answers with the edited state, closing with nothing. Option lists arrive over HTTP, so tests
 * that need a picker wait for it first. Further tests measure layout, painting and the place of
 * menus.
 */
#include "data/api_client.h"
#include "features/browse/advanced_search_controls.h"
#include "features/browse/advanced_search_picker_p.h"
#include "features/browse/advanced_search_sheet.h"
#include "shared/draggable_sheet.h"
#include "shared/overlays.h"

#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QKeyEvent>
#include <QTest>

#include "test_main.h"
#include "test_server.h"
#include "wait.h"

using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

// Types text that is not Latin-1, which QTest::keyClicks cannot send.
void typeText(QWidget *widget, const QString &text)
{
    // The events go straight to the widget, so the field needs neither focus nor an active window.
    // Each carries one UTF-16 unit, which is enough for the Persian letters used here.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

// Builds the body of an option list answer: an object whose "data" array has one record per entry.
// Ids count up from 1 in the order given, so the second entry gets the id 2.
QByteArray list(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    Json data = Json::array();
    int id = 1;
    for (const auto &[title, slug] : entries)
        data.push_back({{"id", id++}, {"title", title}, {"slug", slug}});
    return QByteArray::fromStdString(Json{{"data", data}}.dump());
}

// A state far from the defaults, so a field lost on the way through the sheet shows up in the
// comparison. Its genre, country and cast keys are among those the server lists, which lets the
// pickers show titles. Dubbed and HDR stay off.
AdvancedSearchState fullState()
{
    AdvancedSearchState state;
    state.type = QStringLiteral("tv_show");
    state.genres = {QStringLiteral("drama"), QStringLiteral("crime")};
    state.status = QStringLiteral("coming_soon");
    state.countries = {QStringLiteral("ir")};
    state.sort = QStringLiteral("imdb_rate");
    state.castMember = QStringLiteral("sara");
    state.releaseYear = 2021;
    state.imdbRange = {3, 8.5};
    state.neskRange = {2, 9};
    state.hasSubtitlesOnly = true;
    state.has4kOnly = true;
    return state;
}

} // namespace

// Qt Test calls init() before and cleanup() after each test and each data row, while
// initTestCase() runs once.
class AdvancedSearchSheetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void closingAnswersNothing_data();
    void closingAnswersNothing();
    void barrierWhileOpeningDoesNothing();
    void unchangedApplyAnswersInitialState();
    void resetThenApplyAnswersDefaults();
    void editsReachTheAnswer();
    void pickerSearchesTheService();
    void narrowContentHasOneColumn();
    void contentEndsAtItsButtons_data();
    void contentEndsAtItsButtons();
    void resetShowsItsOutline();
    void menusOpenInsideTheWindow_data();
    void menusOpenInsideTheWindow();

private:
    AdvancedSearchSheetInputs inputs(AdvancedSearchState initial, double imdbMin = 0, double imdbMax = 10);
    // Looked up anew on each call, so it gives null when the window holds no sheet instead of a
    // stale pointer.
    DraggableSheet *sheet() const { return m_window->findChild<DraggableSheet *>(); }
    template<typename T>
    T *find(const char *name) const
    {
        // Null when there is no sheet or no widget of this type and name in it.
        return sheet() ? sheet()->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }

    // Lives as long as the test object and is shared by all tests, unlike the window.
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QWidget> m_window;
};

void AdvancedSearchSheetTest::initTestCase()
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // overlayTimings() is shared by the whole program, so this shortens the slide for every test
    // that does not set its own.
    overlayTimings().sheetSlide = std::chrono::milliseconds(1);
    m_server = std::make_unique<TestServer>();
    // Sends the shared API client to the local server; it has to happen before any inputs are
    // built.
    api().resetForTests(m_server->baseUrl().toString() + QStringLiteral("/api"));
    // One path serves both the full list and the search. A non-empty q gets a single genre that
    // the full list lacks, so a test can tell which of the two it sees.
    m_server->on("GET", QStringLiteral("/api/posts/filters/genres"), [](const TestRequest &request) {
        if (!request.queryValue(QStringLiteral("q")).isEmpty())
            return TestResponse::json(list({{"اکشن", "action"}}));
        return TestResponse::json(list({{"درام", "drama"}, {"جنایی", "crime"}, {"کمدی", "comedy"}}));
    });
    m_server->on("GET", QStringLiteral("/api/posts/filters/countries"),
                 [](const TestRequest &) { return TestResponse::json(list({{"ایران", "ir"}, {"فرانسه", "fr"}})); });
    // The order matters: editsReachTheAnswer() clicks the second row and expects "ali".
    m_server->on("GET", QStringLiteral("/api/posts/filters/cast"),
                 [](const TestRequest &) { return TestResponse::json(list({{"سارا", "sara"}, {"علی", "ali"}})); });
}

void AdvancedSearchSheetTest::init()
{
    // The server outlives the tests, so its log is emptied to keep the requests of one test out of
    // the next.
    m_server->clearLog();
    m_window = std::make_unique<QWidget>();
    m_window->resize(1280, 720);
    m_window->show();
    // Later steps use real geometry and painting, so the window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// The sheet is a child of the window and goes with it.
void AdvancedSearchSheetTest::cleanup()
{
    m_window.reset();
}

// The option lists are requested here, while the inputs are being built, and not when the sheet
// opens. The search functions make a new request for each query instead.
AdvancedSearchSheetInputs AdvancedSearchSheetTest::inputs(AdvancedSearchState initial, double imdbMin, double imdbMax)
{
    AdvancedSearchSheetInputs in;
    in.initialState = std::move(initial);
    in.imdbBounds = {imdbMin, imdbMax};
    in.cachedGenreOptions = SharedFuture<std::optional<OptionList>>(api().cachedFilterGenres());
    in.genreOptions = SharedFuture<OptionList>(api().filterGenres());
    in.genreSearch = [](const QString &q) { return api().filterGenres(q); };
    in.cachedCountryOptions = SharedFuture<std::optional<OptionList>>(api().cachedFilterCountries());
    in.countryOptions = SharedFuture<OptionList>(api().filterCountries());
    in.countrySearch = [](const QString &q) { return api().filterCountries(q); };
    in.cachedCastOptions = SharedFuture<std::optional<OptionList>>(api().cachedFilterCast());
    in.castOptions = SharedFuture<OptionList>(api().filterCast());
    // The 100 goes out as per_page, which pickerSearchesTheService() checks.
    in.castSearch = [](const QString &q) { return api().filterCast(q, 1, 100); };
    return in;
}

void AdvancedSearchSheetTest::closingAnswersNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the close button") << "button";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("the barrier") << "barrier";
}

// However the sheet is closed, the task gives nullopt. That lets the caller tell closing from
// applying, which answers with a state even if nothing was changed.
void AdvancedSearchSheetTest::closingAnswersNothing()
{
    QFETCH(QString, how);
    auto task = showAdvancedSearchSheet(m_window.get(), inputs(fullState()));
    QVERIFY(sheet());
    // Edited before closing: the edit is dropped with the sheet.
    find<AdvancedCheckTile>("advanced-hdr-tile")->setValue(true);
    auto *close = find<QAbstractButton>("advanced-search-close");
    QCOMPARE(close->toolTip(), QStringLiteral("بستن"));
    if (how == QLatin1String("button")) {
        QTest::mouseClick(close, Qt::LeftButton);
    } else if (how == QLatin1String("escape")) {
        QTest::keyClick(sheet(), Qt::Key_Escape);
    } else {
        // The barrier answers once the sheet has slid all the way in.
        QVERIFY(waitUntil([&] { return sheet()->panel()->geometry().bottom() == sheet()->rect().bottom(); }));
        // A point near the top left corner of the sheet widget, outside the panel, and therefore
        // on the barrier.
        QTest::mouseClick(sheet(), Qt::LeftButton, {}, QPoint(10, 10));
    }
    QCOMPARE(waitTask(std::move(task)), std::nullopt);
}

void AdvancedSearchSheetTest::barrierWhileOpeningDoesNothing()
{
    // A quick double click on the filters button: its second click lands on the barrier of the sheet
    // the first one opened, while the sheet still slides in.
    const auto slide = overlayTimings().sheetSlide;
    // Stretches the slide so that the sheet is sure to be still opening when the clicks arrive.
    overlayTimings().sheetSlide = std::chrono::minutes(1);
    auto task = showAdvancedSearchSheet(m_window.get(), inputs(fullState()));
    QVERIFY(sheet());
    QTest::mouseClick(sheet(), Qt::LeftButton, {}, QPoint(10, 10));
    // A quick second click can reach the widget as a double click event instead of a press, so
    // both kinds are tried.
    QTest::mouseDClick(sheet(), Qt::LeftButton, {}, QPoint(10, 10));
    // The setting is shared, so it is put back for the tests that follow.
    overlayTimings().sheetSlide = slide;
    QVERIFY(sheet() && sheet()->isOpen());
    QVERIFY(!task.isReady());
    // Escape is not held back the way the barrier is, and it closes the sheet here.
    QTest::keyClick(sheet(), Qt::Key_Escape);
    QCOMPARE(waitTask(std::move(task)), std::nullopt);
}

// Opening the sheet and loading its lists must not alter the state. The pickers are waited for
// before applying, so a list that dropped or reordered the selection on arrival would be noticed.
void AdvancedSearchSheetTest::unchangedApplyAnswersInitialState()
{
    auto task = showAdvancedSearchSheet(m_window.get(), inputs(fullState(), 1.2, 9.4));
    QVERIFY(waitUntil([&] { return find<MultiFutureOptionSection>("advanced-genres-section")->picker(); }));
    auto *genres = find<MultiFutureOptionSection>("advanced-genres-section");
    // The state holds slugs; these titles can be shown once the list from the server is there.
    QCOMPARE(genres->picker()->headLabel(), QStringLiteral("درام، جنایی"));
    QVERIFY(waitUntil([&] { return find<MultiFutureOptionSection>("advanced-cast-section")->picker(); }));
    QCOMPARE(find<MultiFutureOptionSection>("advanced-cast-section")->picker()->headLabel(), QStringLiteral("سارا"));
    QTest::mouseClick(find<QAbstractButton>("advanced-search-apply"), Qt::LeftButton);
    const auto answer = waitTask(std::move(task));
    QVERIFY(answer);
    QCOMPARE(*answer, fullState());
}

// The starting range equals the bounds, 1 to 9.5, so that the reset visibly moves the start to 0.
void AdvancedSearchSheetTest::resetThenApplyAnswersDefaults()
{
    AdvancedSearchState initial = fullState();
    initial.imdbRange = {1, 9.5};
    auto task = showAdvancedSearchSheet(m_window.get(), inputs(initial, 1, 9.5));
    auto *imdb = find<AdvancedRangeFilterCard>("advanced-imdb-card");
    QCOMPARE(imdb->startText(), QStringLiteral("۱"));
    QTest::mouseClick(find<QAbstractButton>("advanced-search-reset"), Qt::LeftButton);
    // Reset changes the fields and leaves the sheet open; the answer comes with the apply button
    // alone.
    QVERIFY(sheet()->isOpen());
    QCOMPARE(imdb->startText(), QStringLiteral("۰"));
    QCOMPARE(imdb->endText(), QStringLiteral("۹.۵"));
    QCOMPARE(find<AdvancedStaticDropdownSection>("advanced-sort-section")->shell()->label(), QStringLiteral("پیش‌فرض"));
    QTest::mouseClick(find<QAbstractButton>("advanced-search-apply"), Qt::LeftButton);
    const auto answer = waitTask(std::move(task));
    QVERIFY(answer);
    // The card shows 9.5 as its end because its bounds stop there, but the answer must carry the
    // default range of 0 to 10. What the card displays after a reset must not leak into the state.
    QCOMPARE(*answer, AdvancedSearchState::defaults());
}

// Changes one field of each of three kinds, a dropdown, a tile and a picker, and follows them into
// a single answer.
void AdvancedSearchSheetTest::editsReachTheAnswer()
{
    auto task = showAdvancedSearchSheet(m_window.get(), inputs(AdvancedSearchState::defaults()));
    auto *sort = find<AdvancedStaticDropdownSection>("advanced-sort-section");
    QMenu *menu = sort->openMenu();
    menu->actions().at(2)->trigger();   // "oldest"
    QCOMPARE(sort->shell()->label(), QStringLiteral("قدیمی‌ترین"));
    QVERIFY(sort->shell()->isHighlighted());
    QTest::mouseClick(find<AdvancedCheckTile>("advanced-dubbed-tile"), Qt::LeftButton, {}, QPoint(100, 30));
    QVERIFY(waitUntil([&] { return find<MultiFutureOptionSection>("advanced-cast-section")->picker(); }));
    InlineSearchableMultiResourcePicker *cast = find<MultiFutureOptionSection>("advanced-cast-section")->picker();
    cast->toggleExpanded();
    QList<QAbstractButton *> rows;
    // Hidden rows are left out, so the indexes below follow what the user sees: the two cast
    // members in the server's order.
    for (auto *row : cast->findChildren<QAbstractButton *>(QStringLiteral("picker-row")))
        if (row->isVisibleTo(cast))
            rows << row;
    QCOMPARE(rows.size(), 2);
    QTest::mouseClick(rows[1], Qt::LeftButton);
    QVERIFY(!rows[0]->isEnabled());   // one actor at most
    QTest::mouseClick(find<QAbstractButton>("advanced-search-apply"), Qt::LeftButton);
    const auto answer = waitTask(std::move(task));
    QVERIFY(answer);
    QCOMPARE(answer->sort, std::optional(QStringLiteral("oldest")));
    QVERIFY(answer->hasDubbedOnly);
    QCOMPARE(answer->castMember, std::optional(QStringLiteral("ali")));
}

void AdvancedSearchSheetTest::pickerSearchesTheService()
{
    auto task = showAdvancedSearchSheet(m_window.get(), inputs(AdvancedSearchState::defaults()));
    QVERIFY(waitUntil([&] { return find<MultiFutureOptionSection>("advanced-genres-section")->picker(); }));
    QVERIFY(waitUntil([&] { return find<MultiFutureOptionSection>("advanced-cast-section")->picker(); }));
    // Cleared after the genre and cast lists have arrived, so that their loading is not counted as
    // a search.
    m_server->clearLog();
    InlineSearchableMultiResourcePicker *genres = find<MultiFutureOptionSection>("advanced-genres-section")->picker();
    genres->toggleExpanded();
    typeText(genres->searchField(), QStringLiteral("اک"));
    QVERIFY(genres->isSearching());
    QVERIFY(m_server->waitForRequests(1));
    QVERIFY(waitUntil([&] { return !genres->isSearching(); }));
    // Two letters were typed, yet a single request may go out, since the picker waits for a pause
    // before it calls.
    QCOMPARE(m_server->requestCount(), 1);
    const TestRequest request = m_server->lastRequest();
    QCOMPARE(request.path, QStringLiteral("/api/posts/filters/genres"));
    QCOMPARE(request.queryValue(QStringLiteral("q")), QStringLiteral("اک"));
    QCOMPARE(request.queryValue(QStringLiteral("page")), QStringLiteral("1"));
    QCOMPARE(request.queryValue(QStringLiteral("per_page")), QStringLiteral("100"));
    QCOMPARE(genres->visibleItems().size(), 1);

    InlineSearchableMultiResourcePicker *cast = find<MultiFutureOptionSection>("advanced-cast-section")->picker();
    // The genre and cast search fields share one object name, so reach a field through its picker
    // and not by name in the whole sheet.
    QCOMPARE(cast->searchField()->objectName(), QStringLiteral("country-picker-search"));
    cast->toggleExpanded();
    typeText(cast->searchField(), QStringLiteral("سا"));
    QVERIFY(m_server->waitForRequests(2));
    QCOMPARE(m_server->lastRequest().path, QStringLiteral("/api/posts/filters/cast"));
    QCOMPARE(m_server->lastRequest().queryValue(QStringLiteral("per_page")), QStringLiteral("100"));
    // Ends the sheet from code; waiting for the task lets it finish before cleanup() destroys the
    // window.
    closeOverlay(sheet());
    waitTask(std::move(task));
}

// Tests the content on its own, without the sheet around it, so its width can be chosen freely.
// The pointer owns it, as it has no parent.
void AdvancedSearchSheetTest::narrowContentHasOneColumn()
{
    std::unique_ptr<QWidget> content(createAdvancedSearchContent(inputs(AdvancedSearchState::defaults())));
    content->setLayoutDirection(Qt::RightToLeft);
    // heightForWidth() gives a value of zero or less when there is no such height; then a generous
    // 1600 is used.
    content->resize(290, content->heightForWidth(290) > 0 ? content->heightForWidth(290) : 1600);
    content->show();
    auto *sort = content->findChild<QWidget *>(QStringLiteral("advanced-sort-section"));
    auto *type = content->findChild<QWidget *>(QStringLiteral("advanced-type-section"));
    QVERIFY(waitUntil([&] { return type->y() > sort->y(); }));
    QCOMPARE(type->x(), sort->x());
    // Wide enough for two columns again: both sections share a row, and the first one is on the
    // right because of the right-to-left layout.
    content->resize(604, content->height());
    QVERIFY(waitUntil([&] { return type->y() == sort->y(); }));
    QVERIFY(sort->x() > type->x());
}

void AdvancedSearchSheetTest::contentEndsAtItsButtons_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("pickerOpen");
    QTest::newRow("a wide window") << QSize(1280, 720) << false;
    QTest::newRow("a narrow window") << QSize(600, 700) << false;
    QTest::newRow("with the genre picker open") << QSize(1280, 720) << true;
}

// The content must be exactly as tall as it needs to be: no empty stretch after the buttons, and
// no buttons cut off, also after a picker has grown.
void AdvancedSearchSheetTest::contentEndsAtItsButtons()
{
    QFETCH(QSize, window);
    QFETCH(bool, pickerOpen);
    m_window->resize(window);
    auto task = showAdvancedSearchSheet(m_window.get(), inputs(AdvancedSearchState::defaults()));
    QVERIFY(sheet());
    auto *content = find<QWidget>("advanced-search-content");
    auto *apply = find<QWidget>("advanced-search-apply");
    // The three option lists are loaded: each section holds its picker.
    QVERIFY(waitUntil([&] { return sheet()->findChildren<QWidget *>("picker-head").size() == 3; }));
    if (pickerOpen) {
        auto *genres = find<QWidget>("advanced-genres-section");
        // Opens the genre picker, which makes the content taller after it was first laid out.
        qobject_cast<QAbstractButton *>(genres->findChild<QWidget *>("picker-head"))->click();
        QVERIFY(waitUntil([&] { return genres->findChild<QWidget *>("picker-panel")->isVisible(); }));
    }
    QScrollArea *scroll = sheet()->scrollArea();
    // Scrolled to its end, the sheet shows its buttons and the content's bottom margin below them.
    const auto buttonsEnd = [&] { return apply->mapTo(content, QPoint(0, apply->height())).y() + 24; };
    // The expected height is the end of the apply button plus a margin of 24, or the viewport's
    // height if that is larger. It is waited for, since the layout settles over several events.
    QVERIFY(waitUntil([&] { return content->height() == std::max(scroll->viewport()->height(), buttonsEnd()); }));
    // Guards the test itself: content that fits without scrolling would tell nothing about the end
    // of the scroll range.
    QVERIFY2(content->height() > scroll->viewport()->height(), "the check wants content that scrolls");
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    const QRect applyInView(apply->mapTo(scroll->viewport(), QPoint()), apply->size());
    QVERIFY(scroll->viewport()->rect().contains(applyInView));
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. In a viewport 600
    // high with the button's last row at 575, 600 - 575 - 1 gives the margin of 24.
    QCOMPARE(scroll->viewport()->height() - applyInView.bottom() - 1, 24);
    QTest::keyClick(sheet(), Qt::Key_Escape);
    waitTask(std::move(task));
}

void AdvancedSearchSheetTest::resetShowsItsOutline()
{
    auto task = showAdvancedSearchSheet(m_window.get(), inputs(AdvancedSearchState::defaults()));
    auto *reset = find<QWidget>("advanced-search-reset");
    QVERIFY(reset && !reset->hasFocus());
    QWidget *around = reset->parentWidget();
    // Grabs from the parent, with 4 more pixels on the left, so the surface beside the button is
    // in the picture too. Column 1 is then outside, column 4 the button's first, and an eighth of
    // its width further on is inside. These columns count image pixels, so they fit a device pixel
    // ratio of 1.
    const QImage face = around->grab(reset->geometry().adjusted(-4, 0, 0, 0)).toImage();
    // Neither focused nor under the pointer, its edge is drawn in the accent and its inside is the
    // surface around it.
    const int middle = face.height() / 2;
    const QColor outside = face.pixelColor(1, middle);
    const QColor edge = face.pixelColor(4, middle);
    const QColor inside = face.pixelColor(4 + reset->width() / 8, middle);
    // Blue minus red measures how far a colour leans to the accent. The edge must exceed the
    // surface by more than 40, so a faint grey line does not pass.
    const auto tint = [](const QColor &c) { return c.blue() - c.red(); };
    QVERIFY2(tint(edge) > tint(outside) + 40, qPrintable(edge.name() + u' ' + outside.name()));
    QCOMPARE(inside, outside);
    QTest::keyClick(sheet(), Qt::Key_Escape);
    waitTask(std::move(task));
}

void AdvancedSearchSheetTest::menusOpenInsideTheWindow_data()
{
    QTest::addColumn<bool>("atTheBottom");
    QTest::newRow("room below: under the button") << false;
    QTest::newRow("at the window's bottom: above the button") << true;
}

void AdvancedSearchSheetTest::menusOpenInsideTheWindow()
{
    QFETCH(bool, atTheBottom);
    m_window->resize(600, 480);
    // The window owns the section, so cleanup() deletes it. It stands directly in the window,
    // without a sheet, so that its position can be set at will.
    auto *section = new AdvancedStaticDropdownSection(QStringLiteral("مرتب‌سازی"), std::nullopt, QStringLiteral("جدیدترین"),
                                                      advancedSortOptions(), [](const std::optional<QString> &) {},
                                                      m_window.get());
    section->setLayoutDirection(Qt::RightToLeft);
    section->setGeometry(300, 0, 280, section->sizeHint().height());
    // Leaves 4 pixels below the section, too few for a menu, so it has to open upwards.
    if (atTheBottom)
        section->move(300, m_window->height() - section->height() - 4);
    section->show();
    auto *button = section->findChild<QAbstractButton *>("advanced-dropdown-button");
    QVERIFY(button);
    button->click();
    auto *menu = button->findChild<QMenu *>("advanced-dropdown-menu");
    QVERIFY(menu && waitUntil([&] { return menu->isVisible(); }));
    // A menu is a top-level popup with its geometry in screen coordinates, so the window and the
    // button are mapped to the screen before they are compared with it.
    const QRect window(m_window->mapToGlobal(QPoint()), m_window->size());
    const QRect face(button->mapToGlobal(QPoint()), button->size());
    const QRect opened = menu->geometry();
    QVERIFY2(window.contains(opened), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(opened.x()).arg(opened.y())
                                                    .arg(opened.width()).arg(opened.height())));
    // In a right-to-left layout the menu lines up with the button's right edge.
    QCOMPARE(opened.right(), face.right());
    // The menu touches the button without a gap or an overlap. QRect edges are inclusive, hence
    // the 1: if the button's top row is 440, a menu above it ends at row 439.
    if (atTheBottom)
        QCOMPARE(opened.bottom(), face.top() - 1);
    else
        QCOMPARE(opened.top(), face.bottom() + 1);
    menu->close();
}

// As the test class is defined in this source, its meta-object code has to be included below, or
// Qt Test could not find its slots.
APP_TEST_MAIN(AdvancedSearchSheetTest)
#include "tst_advanced_search_sheet.moc"
