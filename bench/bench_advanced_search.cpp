// The advanced search, offscreen at 1280 x 720.
// 1. A genre picker over 1,000 options, 10 characters typed 60 ms apart: the frame of each
//    keystroke (the key, layout and paint of the window). In the same run a plain QListView of
//    checkable items behind a QSortFilterProxyModel filters the same options as the same keys
//    arrive, as the peer; the medians and worst frames are printed as ratios. Also the rows built
//    and when the one remote search went out after the last key.
// 2. On one browse page, the sheet's second opening with /posts/filters answered at once: the time
//    from the click to its first frame, and the requests it made. Then a drag of that sheet from
//    its lowest to its highest size in 20 steps: the frame of each step.
// A frame is the input, then the layout and the paint of what changed, for ours and the peer alike.
// Exits non-zero only when the result is broken (rows or searches past their limits), never on
// timing alone. `--screenshot PREFIX` also writes the sheet at 1280 x 720 and its content 290 wide.
#include "bench_fonts.h"
#include "bench_stats.h"
#include "core/theme.h"
#include "data/api_client.h"
#include "features/browse/advanced_search_picker.h"
#include "features/browse/advanced_search_picker_p.h"
#include "features/browse/advanced_search_sheet.h"
#include "features/browse/browse_screen.h"
#include "shared/draggable_sheet.h"
#include "shared/overlays.h"

#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The picker and the peer model are both filled from one list of this many options, so their
// keystroke frames are compared over equal work.
constexpr int kOptions = 1000;
constexpr int kKeyGapMs = 60;
// Every title built by manyOptions contains this text, so no key narrows the list: after the tenth
// key all 1,000 options still match. The characters must stay within Latin-1, since the typing
// loop sends each one through toLatin1().
const QString kTyped = QStringLiteral("option num");   // ten characters

// Keeps the event loop turning, about 2 ms a round at most, until the clock reads `at`
// milliseconds. Timers and posted events run meanwhile. A time already past returns at once, with
// no event handled.
void waitUntilElapsed(QElapsedTimer &clock, qint64 at)
{
    while (clock.elapsed() < at)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// Ids count from 1 while slugs and titles count from 0: the last option has id 1000, slug
// genre-999 and the title "option number 999".
OptionList manyOptions()
{
    OptionList options;
    for (int i = 0; i < kOptions; ++i)
        options << Resource::fromJson(Json{{"id", i + 1},
                                           {"slug", "genre-" + std::to_string(i)},
                                           {"title", "option number " + std::to_string(i)}});
    return options;
}

// The input, then the layout and the paint of what it changed, as the event loop's next frame has
// them (`whole`: the whole window painted).
double frame(QWidget *window, const std::function<void()> &input, bool whole = false)
{
    // The posted layout and update requests are delivered by hand, without a full turn of the
    // event loop that would add timers and network answers to the measured time. Layout goes first
    // and to every widget, because it can move or resize what the paint then draws; the update
    // request goes to the given window alone.
    QElapsedTimer work;
    work.start();
    input();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (whole)
        window->repaint();
    else
        QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
    // Nanoseconds divided by 1e6 keep the fraction of a millisecond, which elapsed() would cut
    // off.
    return work.nsecsElapsed() / 1e6;
}

// Builds the service's list shape, an object with a `data` array. With the prefix "genre" the
// third entry has id 3, slug "genre2" and title "genre 2"; the slug has no space, the title has
// one.
QByteArray listAnswer(const char *prefix, int count)
{
    Json data = Json::array();
    for (int i = 0; i < count; ++i)
        data.push_back({{"id", i + 1}, {"slug", std::string(prefix) + std::to_string(i)},
                        {"title", std::string(prefix) + " " + std::to_string(i)}});
    return QByteArray::fromStdString(Json{{"data", data}}.dump());
}

} // namespace

// The two parts run in one process, one after the other, and share the `broken` flag. Part 1 needs
// no server, as its options and its search are answered in memory; part 2 sends the real screen's
// requests to a loopback server.
int main(int argc, char **argv)
{
    testsupport::TestEnvironment environment;
    QApplication app(argc, argv);
    environment.applicationCreated();
    // The option is read only as the first argument with a prefix after it. Anything else leaves
    // the string empty, which turns the screenshot block off.
    const QString screenshot = app.arguments().size() > 2 && app.arguments()[1] == u"--screenshot" ? app.arguments()[2] : QString();
    // Missing fonts are reported but do not end the run, though text drawn in another font can
    // take a different time and size.
    if (registerBundledFonts() == 0)
        std::fprintf(stderr, "no bundled fonts found: the system's fallback draws the text\n");
    // The substitution, direction, palette and font are set for the whole application before the
    // first widget is made, so ours and the peer start from the same settings.
    QFont::insertSubstitution(Theme::kFontFamily, QStringLiteral("Vazirmatn"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QApplication::setPalette(Theme::palette());
    QApplication::setFont(Theme::font(Theme::TextStyle::BodyMedium));
    // Cuts the sheet's slide to 1 ms before any sheet opens, so the waits in part 2 for a settled
    // or removed sheet are not spent on the animation.
    overlayTimings().sheetSlide = std::chrono::milliseconds(1);

    bool broken = false;
    // A failed check is printed and remembered, not fatal, so the later measurements are still
    // taken and printed before the exit code reports it.
    const auto check = [&broken](bool ok, const char *what) {
        if (!ok) {
            std::printf("BROKEN: %s\n", what);
            broken = true;
        }
    };

    // ---- 1. Typing in a picker of 1,000 options, beside the peer ----
    const OptionList options = manyOptions();
    // One clock serves the key times and the search times, so the delay between them is a plain
    // subtraction.
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> searchTimes;
    QStringList searched;

    QWidget window;
    window.resize(1280, 720);
    auto *column = new QVBoxLayout(&window);
    MultiOptionSectionInputs inputs;
    inputs.title = QStringLiteral("ژانر");
    // The options are ready from the start, so the picker's appearance does not depend on a
    // server.
    inputs.liveOptions = SharedFuture<OptionList>::ready(options);
    inputs.allLabel = QStringLiteral("همه ژانرها");
    inputs.maxSelected = 3;
    inputs.searchHint = QStringLiteral("جست‌وجوی ژانر");
    inputs.emptyText = QStringLiteral("ژانری پیدا نشد");
    inputs.showLimit = true;
    // The outer lambda is an ordinary function, so the time and the text are recorded at the call
    // itself. The same `contains` test stands in for the service's search, and for the whole typed
    // text it finds all 1,000 options.
    inputs.remoteSearch = [&](const QString &query) -> QCoro::Task<OptionList> {
        searchTimes.push_back(clock.elapsed());
        searched << query;
        OptionList found;
        for (const Resource &option : options) {
            if (option.title().contains(query))
                found << option;
        }
        // The coroutine takes the list as a parameter, which is kept in the coroutine's own frame.
        // A capture would belong to the temporary lambda, which is gone once this statement ends,
        // possibly before the coroutine has finished.
        return [](OptionList list) -> QCoro::Task<OptionList> { co_return list; }(std::move(found));
    };
    auto *section = new MultiFutureOptionSection(inputs);
    column->addWidget(section);
    column->addStretch(1);
    window.show();
    // The section has no picker until its options have been delivered, so the pointer is only
    // valid to use after this wait.
    testsupport::waitUntil([&] { return section->picker() != nullptr; });
    InlineSearchableMultiResourcePicker *picker = section->picker();
    // The picker is opened and painted before the typing, so building its first rows is not
    // charged to the first key. Those rows still count towards the most ever built.
    picker->toggleExpanded();
    QCoreApplication::processEvents();
    window.repaint();
    int rowsMost = picker->builtRowCount();

    QWidget peerWindow;
    peerWindow.resize(1280, 720);
    auto *peerColumn = new QVBoxLayout(&peerWindow);
    auto *peerField = new QLineEdit;
    auto *model = new QStandardItemModel(&peerWindow);
    for (const Resource &option : options) {
        auto *item = new QStandardItem(option.title());
        item->setCheckable(true);
        model->appendRow(item);
    }
    auto *proxy = new QSortFilterProxyModel(&peerWindow);
    proxy->setSourceModel(model);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    auto *peerList = new QListView;
    peerList->setModel(proxy);
    // A fixed height keeps the number of rows the peer paints the same however many options match.
    peerList->setFixedHeight(320);
    peerColumn->addWidget(peerField);
    peerColumn->addWidget(peerList);
    peerColumn->addStretch(1);
    peerWindow.show();
    peerWindow.repaint();

    std::vector<double> frames;
    std::vector<double> peerFrames;
    qint64 lastKey = 0;
    QLineEdit *field = picker->searchField();
    field->setFocus();
    qint64 nextKey = clock.elapsed();
    for (int i = 0; i < kTyped.size(); ++i) {
        waitUntilElapsed(clock, nextKey);
        lastKey = clock.elapsed();
        // The next key is due 60 ms after this one was really sent, not on a fixed timetable. A
        // key sent at 130 puts the next at 190 even if it was planned for 120, so a slow frame
        // never makes the keys bunch up.
        nextKey = lastKey + kKeyGapMs;
        const QChar ch = kTyped.at(i);
        frames.push_back(frame(&window, [&] { QTest::keyClick(field, ch.toLatin1()); }));
        rowsMost = std::max(rowsMost, picker->builtRowCount());
        // The peer gets the same key within the same gap, after our frame has been timed. Its
        // field is not connected to the proxy, so the filter is set by hand inside the measured
        // input.
        peerFrames.push_back(frame(&peerWindow, [&] {
            QTest::keyClick(peerField, ch.toLatin1());
            proxy->setFilterFixedString(peerField->text());
        }));
    }
    // The remote results arrive after the typing has stopped. Waiting for them and painting once
    // more lets the row count cover the final list too, not just the states between keys.
    testsupport::waitUntil([&] { return !picker->isSearching(); }, std::chrono::seconds(5));
    window.repaint();
    rowsMost = std::max(rowsMost, picker->builtRowCount());

    const double median = percentile(frames, 0.5);
    const double worst = *std::max_element(frames.begin(), frames.end());
    const double peerMedian = percentile(peerFrames, 0.5);
    const double peerWorst = *std::max_element(peerFrames.begin(), peerFrames.end());
    std::printf("picker: %d options, %lld characters typed %d ms apart\n", kOptions, qlonglong(kTyped.size()), kKeyGapMs);
    std::printf("keystroke frame (key, layout, paint): median %.2f ms, worst %.2f ms (goals 8 and 16)\n", median, worst);
    std::printf("peer, QListView behind QSortFilterProxyModel: median %.2f ms, worst %.2f ms\n", peerMedian, peerWorst);
    std::printf("ours to the peer: median %.2fx (goal at most 1.5x), worst %.2fx\n", median / peerMedian, worst / peerWorst);
    std::printf("rows built: at most %d (limit %d); results shown: %lld\n", rowsMost,
                InlineSearchableMultiResourcePicker::kMaxRows, qlonglong(picker->visibleItems().size()));
    if (!searchTimes.empty())
        std::printf("remote searches: %zu, the first %lld ms after the last key (for \"%s\")\n", searchTimes.size(),
                    qlonglong(searchTimes.front() - lastKey), qPrintable(searched.front()));
    check(rowsMost <= InlineSearchableMultiResourcePicker::kMaxRows, "at most 100 rows built");
    // The size is tested first, so `front()` is not reached on an empty list. A search for a
    // shorter text, sent between two keys, fails this check by its count or by its text.
    check(searchTimes.size() == 1 && searched.front() == kTyped, "one remote search, for the whole text");
    // With no search at all this check passes, because the one above has already failed. The delay
    // runs from just before the last key was sent.
    check(searchTimes.empty() || searchTimes.front() - lastKey >= 350, "the search waits for 350 ms of quiet");

    // ---- 2. The sheet's second opening on one browse page, then a drag ----
    TestServer server;
    // The base address must point at the loopback server before the browse screen below is made,
    // since the screen loads through this client.
    api().resetForTests(server.baseUrl().toString() + QStringLiteral("/api"));
    server.on("GET", QStringLiteral("/api/posts"), TestResponse::json(listAnswer("title", 30)));
    server.on("GET", QStringLiteral("/api/posts/filters"),
              TestResponse::json(R"({"data":{"ranges":{"imdb_rate":{"min":"1.2","max":9.4}}}})"));
    server.on("GET", QStringLiteral("/api/posts/filters/genres"), TestResponse::json(listAnswer("genre", 100)));
    server.on("GET", QStringLiteral("/api/posts/filters/countries"), TestResponse::json(listAnswer("country", 100)));
    server.on("GET", QStringLiteral("/api/posts/filters/cast"), TestResponse::json(listAnswer("actor", 30)));
    QWidget host;
    host.resize(1280, 720);
    auto *hostLayout = new QVBoxLayout(&host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    BrowseArguments arguments;
    // This is the slug of the third genre in the list answered above, so the page starts with a
    // genre that the sheet can find.
    arguments.genre = QStringLiteral("genre2");
    auto *browse = new BrowseScreen(arguments);
    hostLayout->addWidget(browse);
    host.show();
    testsupport::waitUntil([&] { return !browse->isLoading(); });
    auto *filtersButton = browse->findChild<QAbstractButton *>(QStringLiteral("search-filters-button"));
    // The sheet is looked up afresh on each call, because every opening makes a new one and a kept
    // pointer would not survive the closing.
    const auto sheetOf = [&host] { return host.findChild<DraggableSheet *>(); };
    // Holds once the open sheet has its three sections, for genres, countries and cast, and each
    // has received its options. With no sheet open it is false.
    const auto pickersLoaded = [&] {
        DraggableSheet *open = sheetOf();
        if (!open)
            return false;
        const auto sections = open->findChildren<MultiFutureOptionSection *>();
        return sections.size() == 3 && std::all_of(sections.begin(), sections.end(), [](auto *s) { return s->picker(); });
    };
    // The first opening is only there to load the three option lists. The old sheet must be gone
    // before the second click, or sheetOf() would find it and end the timing at once, and the log
    // is cleared so that it holds the second opening's requests alone.
    QTest::mouseClick(filtersButton, Qt::LeftButton);
    testsupport::waitUntil(pickersLoaded);
    closeOverlay(sheetOf());
    testsupport::waitUntil([&] { return !sheetOf(); });
    server.clearLog();

    QElapsedTimer opening;
    opening.start();
    QTest::mouseClick(filtersButton, Qt::LeftButton);
    while (!sheetOf())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(&host, QEvent::UpdateRequest);
    const double firstFrame = opening.nsecsElapsed() / 1e6;
    // Read straight after the first frame, before the loop turns again, so lists that arrive later
    // count as not shown at once.
    const bool loadedAtOnce = pickersLoaded();
    DraggableSheet *sheet = sheetOf();
    // The sheet has settled when its panel's lower edge meets the host's, at 720. The request log
    // is read after this.
    testsupport::waitUntil([&] { return sheet->panel()->y() + sheet->panel()->height() == host.height(); });
    QStringList paths;
    for (const TestRequest &request : server.requests())
        paths << request.path;
    std::printf("second opening: first frame %.1f ms after the click (goal 100); option lists shown at once: %s; "
                "requests: %s\n",
                firstFrame, loadedAtOnce ? "yes" : "no", qPrintable(paths.join(u", ")));
    // The whole list is compared, so a missing request, a second one or one for an option list
    // each fail the check.
    check(paths == QStringList{QStringLiteral("/api/posts/filters")}, "no request but /posts/filters");
    check(loadedAtOnce, "the kept option lists show at once");
    QCoreApplication::processEvents();
    host.repaint();
    // This block comes after `paths` was copied, so requests made for the screenshots cannot upset
    // the check above.
    if (!screenshot.isEmpty()) {
        host.grab().save(screenshot + QStringLiteral("-sheet-1280x720.png"));
        AdvancedSearchSheetInputs sheetInputs;
        sheetInputs.imdbBounds = {1.2, 9.4};
        sheetInputs.initialState.imdbRange = {1.2, 9.4};
        sheetInputs.initialState.genres = {QStringLiteral("genre2")};
        sheetInputs.genreOptions = SharedFuture<OptionList>(api().filterGenres());
        sheetInputs.countryOptions = SharedFuture<OptionList>(api().filterCountries());
        sheetInputs.castOptions = SharedFuture<OptionList>(api().filterCast());
        testsupport::waitUntil([&] { return sheetInputs.castOptions.isDone() && sheetInputs.genreOptions.isDone() &&
                                            sheetInputs.countryOptions.isDone(); });
        std::unique_ptr<QWidget> narrow(createAdvancedSearchContent(sheetInputs));
        // The content stands here as a window of its own, without the sheet around it, so it is
        // given its direction and background colour directly.
        narrow->setLayoutDirection(Qt::RightToLeft);
        narrow->setAutoFillBackground(true);
        QPalette palette = Theme::palette();
        palette.setColor(QPalette::Window, Theme::color(Theme::kSurface));
        narrow->setPalette(palette);
        narrow->resize(290, 1600);
        narrow->show();
        QCoreApplication::processEvents();
        // The first size of 1600 is provisional. Once the content is shown, the layout can tell
        // the height it needs at 290 wide, and the picture is cut to that.
        narrow->resize(290, narrow->layout()->totalHeightForWidth(290));
        QCoreApplication::processEvents();
        narrow->grab().save(screenshot + QStringLiteral("-content-290.png"));
        std::printf("screenshots: %s-sheet-1280x720.png, %s-content-290.png\n", qPrintable(screenshot), qPrintable(screenshot));
    }
    sheet->setExtent(0.52);
    host.repaint();
    std::vector<double> dragFrames;
    // Twenty equal steps cover 0.42 of the host's height: 0.42 * 720 / 20 = 15.12 pixels each. The
    // distance is passed as negative because dragging up makes the sheet taller.
    const double stepPixels = (0.94 - 0.52) * host.height() / 20;
    for (int step = 0; step < 20; ++step)
        dragFrames.push_back(frame(&host, [&] { sheet->dragBy(-stepPixels); }));
    const double dragMedian = percentile(dragFrames, 0.5);
    const double dragWorst = *std::max_element(dragFrames.begin(), dragFrames.end());
    std::printf("sheet drag 0.52 to 0.94 in 20 steps: median %.2f ms, worst %.2f ms (goals 8 and 16); ends at %.2f\n",
                dragMedian, dragWorst, sheet->extent());
    // The tolerance allows for the rounding that twenty added fractions leave behind.
    check(std::abs(sheet->extent() - 0.94) < 1e-6, "the drag reaches the top size");
    closeOverlay(sheet);
    return testsupport::finishRun(broken ? 1 : 0);
}
