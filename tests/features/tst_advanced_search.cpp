/*
 * Exercises the advanced search filters without a server: the value type that holds them, the text
 * helpers, the dropdown, range, tile and grid widgets, and the searchable option picker. Most
 * picker tests build a PickerFixture, which hands every choice back to the section as an owning
 * form would and uses a FakeSearch as its remote search. A search starts after a 20 ms debounce,
 * records its query and stays suspended until the test emits release(), so the state can be
 * checked before, between and after answers. The emit has to follow the recorded query, because a
 * coroutine that is not yet waiting misses the signal.
 */
#include "features/browse/advanced_search_controls.h"
#include "features/browse/advanced_search_functions.h"
#include "features/browse/advanced_search_picker.h"
#include "features/browse/advanced_search_picker_p.h"
#include "features/browse/advanced_search_state.h"
#include "shared/controls.h"
#include "shared/range_slider.h"
#include "shared/state_widgets.h"

#include <QCoroSignal>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QKeyEvent>
#include <QStyle>
#include <QTest>

#include "test_main.h"
#include "wait.h"

#include <stdexcept>

using testsupport::waitUntil;

namespace {

// Types text that is not Latin-1, which QTest::keyClicks cannot send.
void typeText(QWidget *widget, const QString &text)
{
    // Goes one UTF-16 unit at a time, so the field sees an edit per character: typing "ac" passes
    // through "a" first. sendEvent() delivers synchronously, so no timer can fire between two
    // letters.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

// Built through JSON, so the tests take the same fromJson() route as a service answer.
Resource option(const QString &title, const QString &slug, qint64 id = 0)
{
    Json record = {{"title", title.toStdString()}};
    // An empty slug or a zero id leaves its key out of the record altogether, which is how the
    // tests make options that lack one or both.
    if (!slug.isEmpty())
        record["slug"] = slug.toStdString();
    if (id)
        record["id"] = id;
    return Resource::fromJson(std::move(record));
}

// Order and content matter to the tests: matchesSearch() takes the option at index 3, the fifth
// has the id 42 but no slug, and the last has neither and so cannot be chosen.
OptionList genres()
{
    return {option(QStringLiteral("درام"), QStringLiteral("drama")), option(QStringLiteral("کمدی"), QStringLiteral("comedy")),
            option(QStringLiteral("جنایی"), QStringLiteral("crime")), option(QStringLiteral("علمی‌تخیلی"), QStringLiteral("sci-fi")),
            option(QStringLiteral("مستند"), {}, 42), option(QStringLiteral("بی‌نام"), {})};
}

// A remote search whose answers the test releases; every call is recorded.
class FakeSearch : public QObject {
    Q_OBJECT
public:
    // Appended to when a call starts, not when it is answered, so its size also counts calls that
    // are still suspended.
    QStringList queries;
    // Read after release(), so a test can set it at any time before it lets the answer go.
    bool fail = false;
    OptionList answer = {option(QStringLiteral("اکشن"), QStringLiteral("action"))};

    // The returned function holds a bare pointer to this object, which must outlive every section
    // that uses it.
    OptionSearch function()
    {
        return [this](const QString &query) { return run(this, query); };
    }

Q_SIGNALS:
    void release();

private:
    // A static coroutine with parameters instead of a coroutine lambda with captures: parameters
    // are copied into the coroutine frame, while captures would be gone once the lambda is
    // destroyed. The query is taken by value for the same reason, since a reference could dangle
    // after the first suspension.
    static QCoro::Task<OptionList> run(FakeSearch *self, QString query)
    {
        self->queries << query;
        // One emit resumes every call waiting at that moment. A call started later needs an emit
        // of its own.
        co_await qCoro(self, &FakeSearch::release);
        if (self->fail)
            throw std::runtime_error("offline");
        OptionList copy = self->answer;
        co_return copy;
    }
};

// Members are destroyed in reverse order, so the section goes before the search and the list its
// callbacks point to. Keep the section declared last.
struct PickerFixture {
    FakeSearch search;
    QStringList selected;
    int changes = 0;
    std::unique_ptr<MultiFutureOptionSection> section;

    explicit PickerFixture(int maxSelected = 3, OptionList options = genres(), QStringList initial = {})
    {
        selected = initial;
        MultiOptionSectionInputs inputs;
        inputs.title = QStringLiteral("ژانر");
        inputs.liveOptions = SharedFuture<OptionList>::ready(options);
        inputs.selected = initial;
        inputs.allLabel = QStringLiteral("همه ژانرها");
        inputs.maxSelected = maxSelected;
        // Plays the owner's part: the picker reports a new list, and setSelected() hands it back
        // so that head and rows follow. The section pointer is read when a choice is made, by
        // which time the constructor has filled it.
        inputs.onChanged = [this](const QStringList &list) {
            ++changes;
            selected = list;
            section->setSelected(list);
        };
        inputs.searchHint = QStringLiteral("جست‌وجوی ژانر");
        inputs.emptyText = QStringLiteral("ژانری پیدا نشد");
        inputs.showLimit = true;
        inputs.remoteSearch = search.function();
        // Short enough to keep the tests quick, but not zero: pickerSearch() checks the state
        // between the typing and the call.
        inputs.timings.searchDebounce = std::chrono::milliseconds(20);
        section = std::make_unique<MultiFutureOptionSection>(std::move(inputs));
        section->resize(420, 500);
        section->show();
    }

    // Waits for the section to put up its picker, so the other helpers can go through here without
    // waiting themselves.
    InlineSearchableMultiResourcePicker *picker()
    {
        waitUntil([this] { return section->picker() != nullptr; });
        return section->picker();
    }

    // isVisibleTo() asks whether a row is hidden within the picker, not whether it is on screen,
    // so rows scrolled out of view still count and hidden ones do not.
    QList<QAbstractButton *> itemRows()
    {
        QList<QAbstractButton *> rows;
        for (auto *row : picker()->findChildren<QAbstractButton *>(QStringLiteral("picker-row"))) {
            if (row->isVisibleTo(picker()))
                rows << row;
        }
        return rows;
    }

    // Gives null when no shown row has exactly this title. The tests look a row up again for each
    // use instead of keeping a pointer across a click that may change the list.
    QAbstractButton *row(const QString &title)
    {
        for (QAbstractButton *row : itemRows()) {
            if (row->text() == title)
                return row;
        }
        return nullptr;
    }

    // False both for a widget that does not exist and for one that is hidden.
    bool visible(const char *name)
    {
        auto *w = picker()->findChild<QWidget *>(QString::fromLatin1(name));
        return w && w->isVisibleTo(picker());
    }

    // Opens the picker by a real click on its head, and leaves an already open one alone.
    void expand()
    {
        if (!picker()->isExpanded())
            QTest::mouseClick(picker()->head(), Qt::LeftButton);
    }
};

} // namespace

// Qt Test runs these slots in the order declared, initTestCase() first. A slot with a matching
// _data slot runs once for each row that one adds.
class AdvancedSearchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void copyWithKeepsOrClears();
    void defaultsAndEquality();
    void formatScore_data();
    void formatScore();
    void selectedLabels_data();
    void selectedLabels();
    void matchesSearch_data();
    void matchesSearch();
    void toggleItem();
    void optionKeys();
    void sortHeadFollowsValue();
    void dropdownMenuEntries();
    void rangeCardBounds();
    void rangeCardStartBelowBounds();
    void checkTile();
    void twoColumnGrid();
    void sectionLoadingAndFailure();
    void pickerLimits();
    void pickerAllRow();
    void pickerSearch();
    void pickerFieldFollowsItsText();
    void pickerLateAnswerIgnored();
    void pickerSearchFailure();
    void pickerKeepsSearchAcrossLiveAnswer();
    void pickerBuildsAtMostHundredRows();
};

// Set for the whole application before any widget exists; twoColumnGrid() relies on it when it
// expects the first child on the right.
void AdvancedSearchTest::initTestCase()
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

// Pins down the difference between a change that is not given and one given as nullopt. For type,
// sort, castMember and releaseYear the first keeps the old value and the second clears it; for
// genres, nullopt keeps the old list too.
void AdvancedSearchTest::copyWithKeepsOrClears()
{
    AdvancedSearchState state;
    state.type = QStringLiteral("movie");
    state.sort = QStringLiteral("latest");
    state.castMember = QStringLiteral("ali");
    state.releaseYear = 2020;
    state.status = QStringLiteral("coming_soon");
    state.genres = {QStringLiteral("drama")};

    using Changes = AdvancedSearchState::Changes;
    const AdvancedSearchState untouched = state.copyWith({});
    QCOMPARE(untouched, state);

    // Clears a single field; the neighbours are compared to show that they are not cleared along
    // with it.
    Changes clearType;
    clearType.type = std::nullopt;
    const AdvancedSearchState cleared = state.copyWith(clearType);
    QCOMPARE(cleared.type, std::nullopt);
    QCOMPARE(cleared.sort, state.sort);
    QCOMPARE(cleared.status, state.status);

    // Clearing and setting in the same call must not disturb each other: three fields become empty
    // while type gets a new value.
    Changes optionals;
    optionals.castMember = std::nullopt;
    optionals.releaseYear = std::nullopt;
    optionals.sort = std::nullopt;
    optionals.type = QStringLiteral("tv_show");
    const AdvancedSearchState all = state.copyWith(optionals);
    QCOMPARE(all.castMember, std::nullopt);
    QCOMPARE(all.releaseYear, std::nullopt);
    QCOMPARE(all.sort, std::nullopt);
    QCOMPARE(all.type, std::optional(QStringLiteral("tv_show")));
    QCOMPARE(all.genres, state.genres);   // not given: kept

    Changes others;
    others.countries = QStringList{QStringLiteral("ir")};
    others.genres = std::nullopt;   // nothing keeps the old value here
    others.has4kOnly = true;
    others.imdbRange = ScoreRange{2, 8};
    const AdvancedSearchState lists = state.copyWith(others);
    QCOMPARE(lists.genres, state.genres);
    QCOMPARE(lists.countries, QStringList{QStringLiteral("ir")});
    QVERIFY(lists.has4kOnly);
    QCOMPARE(lists.imdbRange, (ScoreRange{2, 8}));
    QCOMPARE(lists.status, state.status);
}

void AdvancedSearchTest::defaultsAndEquality()
{
    const AdvancedSearchState &d = AdvancedSearchState::defaults();
    // Compares addresses, not values: defaults() has to hand out one lasting object, so that
    // holding a reference to it is valid.
    QCOMPARE(&d, &AdvancedSearchState::defaults());
    QVERIFY(!d.type && !d.sort && !d.castMember && !d.status && !d.releaseYear);
    QVERIFY(d.genres.isEmpty() && d.countries.isEmpty());
    QCOMPARE(d.imdbRange, (ScoreRange{0, 10}));
    QCOMPARE(d.neskRange, (ScoreRange{0, 10}));
    QVERIFY(!d.hasSubtitlesOnly && !d.hasDubbedOnly && !d.has4kOnly && !d.hasHdrOnly);
    // Changes one flag, then one optional, to show that equality looks at both kinds of field.
    AdvancedSearchState other = d;
    QCOMPARE(other, d);
    other.hasHdrOnly = true;
    QVERIFY(other != d);
    other = d;
    other.releaseYear = 1999;
    QVERIFY(other != d);
}

// Scores are rounded to the nearest half, with ties going up, and a whole result has no decimal
// part. 7.24 doubled is 14.48, rounds to 14 and gives 7; 7.25 doubled is 14.5, goes up to 15 and
// gives 7.5; 9.4 doubled is 18.8, rounds to 19 and gives 9.5. The digits are Persian.
void AdvancedSearchTest::formatScore_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("7.24 rounds down to whole") << 7.24 << QStringLiteral("۷");
    QTest::newRow("7.25 rounds to a half") << 7.25 << QStringLiteral("۷.۵");
    QTest::newRow("7.75 rounds up to whole") << 7.75 << QStringLiteral("۸");
    QTest::newRow("10 has two digits") << 10.0 << QStringLiteral("۱۰");
    QTest::newRow("zero") << 0.0 << QStringLiteral("۰");
    QTest::newRow("1.2 is 1") << 1.2 << QStringLiteral("۱");
    QTest::newRow("9.4 is 9.5") << 9.4 << QStringLiteral("۹.۵");
}

void AdvancedSearchTest::formatScore()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(advancedsearch::formatScore(value), expected);
}

// The text has three forms: empty for no selection, the known titles joined by a Persian comma, or
// a bare count when no selected key is known. With "x" and "crime" the one known title wins; with
// "x" and "y" the text is the digit 2.
void AdvancedSearchTest::selectedLabels_data()
{
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing selected") << QStringList() << QString();
    QTest::newRow("titles in selection order") << QStringList{QStringLiteral("comedy"), QStringLiteral("drama")}
                                               << QStringLiteral("کمدی، درام");
    QTest::newRow("unknown slugs skipped") << QStringList{QStringLiteral("x"), QStringLiteral("crime")} << QStringLiteral("جنایی");
    QTest::newRow("two unknown slugs count") << QStringList{QStringLiteral("x"), QStringLiteral("y")} << QStringLiteral("۲");
    QTest::newRow("an option named by its id") << QStringList{QStringLiteral("42")} << QStringLiteral("مستند");
}

void AdvancedSearchTest::selectedLabels()
{
    QFETCH(QStringList, selected);
    QFETCH(QString, expected);
    QCOMPARE(advancedsearch::selectedResourceLabels(genres(), selected), expected);
}

// All rows are matched against the fourth genre, whose slug is "sci-fi" and whose title is two
// parts held by a zero-width non-joiner. A user may type it without that character and must still
// find it.
void AdvancedSearchTest::matchesSearch_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("matches");
    QTest::newRow("empty matches all") << QString() << true;
    QTest::newRow("part of the title") << QStringLiteral("تخیلی") << true;
    QTest::newRow("the slug, any case") << QStringLiteral("SCI") << true;
    QTest::newRow("without the joiner") << QStringLiteral("علمیتخیلی") << true;
    QTest::newRow("no match") << QStringLiteral("horror") << false;
}

void AdvancedSearchTest::matchesSearch()
{
    QFETCH(QString, query);
    QFETCH(bool, matches);
    QCOMPARE(advancedsearch::resourceMatchesSearch(genres().at(3), query), matches);
}

// The third argument is the limit. Adding to a full list returns it unchanged instead of pushing
// out an older entry, removing keeps the order of the rest, and an empty key is ignored.
void AdvancedSearchTest::toggleItem()
{
    using advancedsearch::toggleItem;
    QCOMPARE(toggleItem({}, QStringLiteral("a"), 3), QStringList{QStringLiteral("a")});
    QCOMPARE(toggleItem({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("a"), 3), QStringList{QStringLiteral("b")});
    const QStringList full{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QCOMPARE(toggleItem(full, QStringLiteral("d"), 3), full);
    QCOMPARE(toggleItem({}, QString(), 3), QStringList());
}

// The slug wins over the id, and the id is used as decimal text when there is no slug. With
// neither, the key is empty, which toggleItem() refuses, so such an option can never enter a
// selection.
void AdvancedSearchTest::optionKeys()
{
    QCOMPARE(filterOptionKey(option(QStringLiteral("a"), QStringLiteral("drama"), 5)), QStringLiteral("drama"));
    QCOMPARE(filterOptionKey(option(QStringLiteral("a"), {}, 5)), QStringLiteral("5"));
    QCOMPARE(filterOptionKey(option(QStringLiteral("a"), {}, 0)), QString());
}

// Covers the three kinds of value a head can have: a known one shows its title and is highlighted,
// nullopt is a choice with a title of its own, and a value missing from the options falls back to
// the placeholder.
void AdvancedSearchTest::sortHeadFollowsValue()
{
    std::optional<QString> chosen;
    AdvancedStaticDropdownSection section(QStringLiteral("مرتب‌سازی"), QStringLiteral("imdb_rate"), QStringLiteral("جدیدترین"),
                                          advancedSortOptions(), [&](const std::optional<QString> &v) { chosen = v; });
    QCOMPARE(section.shell()->label(), QStringLiteral("امتیاز IMDb"));
    QVERIFY(section.shell()->isHighlighted());
    QCOMPARE(section.shell()->borderColor(), Theme::withAlpha(Theme::color(Theme::kPrimary), 0.65));
    section.setValue(std::nullopt);
    QCOMPARE(section.shell()->label(), QStringLiteral("پیش‌فرض"));
    QVERIFY(!section.shell()->isHighlighted());
    QCOMPARE(section.shell()->borderColor(), Theme::white(0.14));
    section.setValue(QStringLiteral("unknown"));
    QCOMPARE(section.shell()->label(), QStringLiteral("جدیدترین"));   // the placeholder
}

void AdvancedSearchTest::dropdownMenuEntries()
{
    QList<std::optional<QString>> chosen;
    AdvancedStaticDropdownSection section(QStringLiteral("نوع محتوا"), QStringLiteral("movie"), QStringLiteral("انتخاب کنید"),
                                          advancedTypeOptions(), [&](const std::optional<QString> &v) { chosen << v; });
    QMenu *menu = section.openMenu();
    const QList<QAction *> actions = menu->actions();
    QCOMPARE(actions.size(), 4);
    QCOMPARE(actions[0]->text(), QStringLiteral("همه"));
    // A menu action carries a plain string, so "no value" travels as a marker. The callback must
    // get nullopt for it and never the marker itself.
    QCOMPARE(actions[0]->data().toString(), AdvancedStaticDropdownSection::kNullMarker);
    // trigger() fires the action without a mouse or a shown popup. First the entry for all types,
    // then the last one, so both conversions are covered.
    actions[0]->trigger();
    actions[3]->trigger();
    QCOMPARE(chosen.size(), 2);
    QCOMPARE(chosen[0], std::nullopt);
    QCOMPARE(chosen[1], std::optional(QStringLiteral("mini_series")));
    delete menu;
}

// Checks how values outside the card's bounds are treated, first when set from code and then when
// dragged. The texts go through the half-point rounding: 1.2 shows as 1 and 9.4 as 9.5.
void AdvancedSearchTest::rangeCardBounds()
{
    QList<ScoreRange> reported;
    AdvancedRangeFilterCard card(QStringLiteral("امتیاز IMDb"), {1.2, 9.4}, 1.2, 9.4, [&](ScoreRange r) { reported << r; });
    card.resize(500, 136);
    card.show();
    QCOMPARE(card.startText(), QStringLiteral("۱"));
    QCOMPARE(card.endText(), QStringLiteral("۹.۵"));
    // After a reset: 0 to 10 within 1.2 to 9.4.
    card.setValues({0, 10});
    // The two ends behave differently: the start keeps its 0 although the bounds begin at 1.2,
    // while the end is pulled from 10 down to 9.4.
    QCOMPARE(card.startText(), QStringLiteral("۰"));
    QCOMPARE(card.endText(), QStringLiteral("۹.۵"));
    RangeSlider *slider = card.slider();
    QCOMPARE(slider->end(), 9.4);
    const QPoint endHandle = slider->handleCentre(RangeSlider::Handle::End).toPoint();
    // Drags the end handle 200 pixels past its place, then back to 60 pixels left of it. Moving
    // left must lower the value, so the track grows to the right even though the application is
    // laid out right to left.
    QTest::mousePress(slider, Qt::LeftButton, {}, endHandle);
    QTest::mouseMove(slider, endHandle + QPoint(200, 0));
    QTest::mouseMove(slider, endHandle - QPoint(60, 0));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, endHandle - QPoint(60, 0));
    QVERIFY(!reported.isEmpty());
    // The overshoot may be reported, but never with an end above the upper bound.
    for (const ScoreRange &r : reported)
        QVERIFY(r.end <= 9.4);
    QVERIFY(reported.last().end < 9.4);
    QCOMPARE(reported.last().start, 0.0);   // the untouched start is handed on unchanged
}

// A start below the bounds keeps its value in the text and in the slider, and only its drawing is
// held to the track. The callback is empty because values are set from code alone.
void AdvancedSearchTest::rangeCardStartBelowBounds()
{
    AdvancedRangeFilterCard card(QStringLiteral("امتیاز IMDb"), {0, 10}, 1, 9.5, {});
    card.resize(500, 136);
    QCOMPARE(card.startText(), QStringLiteral("۰"));
    QCOMPARE(card.endText(), QStringLiteral("۹.۵"));
    QCOMPARE(card.slider()->start(), 0.0);
    // Drawn at the start of the track, where the bounds' minimum is.
    card.slider()->setValues(1, 9.5);
    const double atMinimum = card.slider()->handleCentre(RangeSlider::Handle::Start).x();
    // 0 lies below the minimum of 1, so the handle must land where it stood for 1 and not left of
    // the track.
    card.slider()->setValues(0, 9.5);
    QCOMPARE(card.slider()->handleCentre(RangeSlider::Handle::Start).x(), atMinimum);
}

// The tile reports the value a click asks for and waits for its owner to set it. Here the owner
// does nothing after the first click, so the box stays unchecked until setValue().
void AdvancedSearchTest::checkTile()
{
    QList<bool> reported;
    AdvancedCheckTile tile(QStringLiteral("زیرنویس"), false, [&](bool v) { reported << v; });
    tile.resize(300, 60);
    tile.show();
    QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(150, 30));
    QCOMPARE(reported, QList<bool>{true});
    QVERIFY(!tile.checkBox()->isChecked());   // the owner did not take it
    tile.setValue(true);
    // A click on the box itself must be reported as well, not just one on the tile around it.
    QTest::mouseClick(tile.checkBox(), Qt::LeftButton);
    QCOMPARE(reported.last(), false);
}

void AdvancedSearchTest::twoColumnGrid()
{
    QList<QWidget *> children;
    for (int i = 0; i < 3; ++i) {
        auto *child = new QWidget;
        child->setFixedHeight(40);
        children << child;
    }
    // Two columns with a gap of 12: 412 is 200 + 12 + 200. The third child starts a second row at
    // 40 + 12 = 52, and the total height is 40 + 12 + 40 = 92.
    AdvancedTwoColumnGrid grid(children);
    grid.resize(412, grid.heightForWidth(412));
    grid.show();
    QCOMPARE(children[0]->width(), 200);
    QCOMPARE(children[0]->y(), children[1]->y());
    QVERIFY(children[0]->x() > children[1]->x());   // right to left
    QCOMPARE(children[2]->y(), 52);
    QCOMPARE(grid.heightForWidth(412), 92);
    grid.resize(290, grid.heightForWidth(290));
    // The new layout may come with a later event, so this comparison is retried. At 290 the
    // children are stacked, each as wide as the grid, with 12 between them: 120 + 24 = 144.
    QTRY_COMPARE(children[0]->width(), 290);
    QCOMPARE(children[1]->y(), 52);
    QCOMPARE(grid.heightForWidth(290), 3 * 40 + 2 * 12);
}

void AdvancedSearchTest::sectionLoadingAndFailure()
{
    MultiOptionSectionInputs inputs;
    inputs.title = QStringLiteral("کشور");
    inputs.maxSelected = 3;
    inputs.showLimit = true;
    // Used here as a gate alone: its signal decides when the options arrive, so the loading state
    // lasts until the test has seen it.
    FakeSearch gateObject;
    FakeSearch *gate = &gateObject;
    // The lambda is a temporary and captures nothing. The gate is passed as a parameter, which
    // lives on in the coroutine frame after the lambda is gone.
    inputs.liveOptions = SharedFuture<OptionList>([](FakeSearch *gate) -> QCoro::Task<OptionList> {
        co_await qCoro(gate, &FakeSearch::release);
        if (gate->fail)
            throw std::runtime_error("offline");
        co_return genres();
    }(gate));
    MultiFutureOptionSection loading(inputs);
    loading.show();
    QVERIFY(waitUntil([&] {
        auto *shell = loading.findChild<AdvancedDropdownShell *>();
        return shell && shell->label() == QStringLiteral("در حال دریافت...");
    }));
    Q_EMIT gate->release();
    QVERIFY(waitUntil([&] { return loading.picker() != nullptr; }));
    // The caption states the limit, taken from maxSelected with showLimit on, and the head shows
    // its placeholder since nothing is selected.
    auto *caption = loading.findChild<QLabel *>(QStringLiteral("advanced-section-caption"));
    QVERIFY(caption);
    QCOMPARE(caption->text(), QStringLiteral("حداکثر ۳ مورد"));
    QCOMPARE(loading.picker()->headLabel(), QStringLiteral("انتخاب کنید"));

    gate->fail = true;
    inputs.liveOptions = SharedFuture<OptionList>([](FakeSearch *gate) -> QCoro::Task<OptionList> {
        co_await qCoro(gate, &FakeSearch::release);
        throw std::runtime_error("offline");
    }(gate));
    MultiFutureOptionSection failing(inputs);
    failing.show();
    // No wait is needed before this emit: a QCoro task runs to its first co_await as soon as it is
    // called, so it is already listening.
    Q_EMIT gate->release();
    QVERIFY(waitUntil([&] { return failing.findChild<ErrorState *>() != nullptr; }));
    QVERIFY(!failing.picker());
}

void AdvancedSearchTest::pickerLimits()
{
    // Neither key is among the genres, so the head shows how many are selected instead of titles.
    PickerFixture f(3, genres(), {QStringLiteral("x"), QStringLiteral("y")});
    QCOMPARE(f.picker()->head()->label(), QStringLiteral("۲"));
    QVERIFY(f.picker()->head()->isHighlighted());
    f.expand();
    // The unknown keys count towards the limit too. Without emptying the selection, one genre
    // would fill it and the next two clicks would do nothing.
    f.section->setSelected({});
    QTest::mouseClick(f.row(QStringLiteral("درام")), Qt::LeftButton);
    QTest::mouseClick(f.row(QStringLiteral("کمدی")), Qt::LeftButton);
    QTest::mouseClick(f.row(QStringLiteral("مستند")), Qt::LeftButton);
    QCOMPARE(f.selected, (QStringList{QStringLiteral("drama"), QStringLiteral("comedy"), QStringLiteral("42")}));
    QCOMPARE(f.picker()->head()->label(), QStringLiteral("درام، کمدی، مستند"));
    // At the limit the selected rows stay enabled, so the user can still take one out, while the
    // others are locked. Taking one out unlocks them again.
    QVERIFY(f.row(QStringLiteral("درام"))->isEnabled());
    QVERIFY(f.row(QStringLiteral("مستند"))->isEnabled());
    QVERIFY(!f.row(QStringLiteral("جنایی"))->isEnabled());
    QVERIFY(!f.row(QStringLiteral("علمی‌تخیلی"))->isEnabled());
    QTest::mouseClick(f.row(QStringLiteral("کمدی")), Qt::LeftButton);
    QVERIFY(f.row(QStringLiteral("جنایی"))->isEnabled());
    // An option with neither slug nor id is shown but never chosen.
    QVERIFY(f.row(QStringLiteral("بی‌نام")));
    QVERIFY(!f.row(QStringLiteral("بی‌نام"))->isEnabled());

    // With a limit of one, the selected row is the sole enabled one: to change the choice, it has
    // to be cleared first.
    PickerFixture actor(1, genres(), {QStringLiteral("crime")});
    actor.expand();
    for (QAbstractButton *row : actor.itemRows())
        QCOMPARE(row->isEnabled(), row->text() == QStringLiteral("جنایی"));
}

void AdvancedSearchTest::pickerAllRow()
{
    PickerFixture f(3, genres(), {QStringLiteral("drama"), QStringLiteral("crime")});
    f.expand();
    // This row has its own object name and is not among itemRows(). It is checked when nothing is
    // selected, a click on it empties the selection, and it is hidden while there is a query.
    auto *all = f.picker()->findChild<QAbstractButton *>(QStringLiteral("picker-all-row"));
    QVERIFY(all->isVisibleTo(f.picker()));
    QVERIFY(!all->isChecked());
    QTest::mouseClick(all, Qt::LeftButton);
    QCOMPARE(f.selected, QStringList());
    QVERIFY(all->isChecked());
    typeText(f.picker()->searchField(), QStringLiteral("د"));
    QVERIFY(!all->isVisibleTo(f.picker()));
}

void AdvancedSearchTest::pickerFieldFollowsItsText()
{
    PickerFixture f;
    f.expand();
    QLineEdit *field = f.picker()->searchField();
    // Turns the field's alignment, which depends on the layout direction, into the physical edge
    // the text sits at, and masks out the vertical flags.
    const auto edge = [field] {
        return QStyle::visualAlignment(field->layoutDirection(), field->alignment()) & (Qt::AlignLeft | Qt::AlignRight);
    };
    QCOMPARE(edge(), Qt::AlignRight);   // the Persian hint
    typeText(field, QStringLiteral("ac"));
    QCOMPARE(edge(), Qt::AlignLeft);
    field->clear();
    typeText(field, QStringLiteral("اک"));
    QCOMPARE(edge(), Qt::AlignRight);
}

void AdvancedSearchTest::pickerSearch()
{
    PickerFixture f;
    f.expand();
    QLineEdit *field = f.picker()->searchField();
    QCOMPARE(field->objectName(), QStringLiteral("country-picker-search"));
    typeText(field, QStringLiteral("ac"));
    QVERIFY(f.picker()->isSearching());
    QVERIFY(f.visible("picker-progress"));
    // The event loop has not run since the typing, so the debounce cannot have ended. The picker
    // already counts as searching, though: it shows progress and no rows, not the old options.
    QVERIFY(f.search.queries.isEmpty());
    QVERIFY(f.itemRows().isEmpty());
    QVERIFY(waitUntil([&] { return !f.search.queries.isEmpty(); }));
    // Two letters were typed but one call was made, with the full text; "a" alone was never sent.
    QCOMPARE(f.search.queries, QStringList{QStringLiteral("ac")});
    QVERIFY(!f.picker()->debounceTimer()->isActive());   // no other call pending
    Q_EMIT f.search.release();
    QVERIFY(waitUntil([&] { return !f.picker()->isSearching(); }));
    QCOMPARE(f.itemRows().size(), 1);
    QCOMPARE(f.itemRows().front()->text(), QStringLiteral("اکشن"));
    QTest::mouseClick(f.itemRows().front(), Qt::LeftButton);
    QCOMPARE(f.selected, QStringList{QStringLiteral("action")});
    QCOMPARE(f.picker()->head()->label(), QStringLiteral("اکشن"));   // found among the results

    // Erased: the loaded options again, at once and without a call.
    field->selectAll();
    // With everything selected, one Backspace empties the field in a single edit.
    QTest::keyClick(field, Qt::Key_Backspace);
    QVERIFY(!f.picker()->isSearching());
    QVERIFY(!f.picker()->debounceTimer()->isActive());
    QCOMPARE(f.itemRows().size(), genres().size());
    QCOMPARE(f.search.queries.size(), 1);
    // Spaces alone are no query.
    typeText(field, QStringLiteral("  "));
    QVERIFY(!f.picker()->isSearching());
    QVERIFY(!f.picker()->debounceTimer()->isActive());
}

void AdvancedSearchTest::pickerLateAnswerIgnored()
{
    PickerFixture f;
    f.expand();
    QLineEdit *field = f.picker()->searchField();
    typeText(field, QStringLiteral("ac"));
    QVERIFY(waitUntil([&] { return f.search.queries.size() == 1; }));
    // The call for "ac" is already waiting, and the one for "act" cannot start before the event
    // loop runs, so the next emit reaches the outdated call alone.
    typeText(field, QStringLiteral("t"));
    Q_EMIT f.search.release();   // the answer for "ac" comes after the edit
    // Gives the outdated answer the chance to arrive; without this the next checks would pass even
    // if it were taken.
    QCoreApplication::processEvents();
    QVERIFY(f.picker()->results().isEmpty());
    QVERIFY(f.picker()->isSearching());
    QVERIFY(waitUntil([&] { return f.search.queries.size() == 2; }));
    QCOMPARE(f.search.queries.last(), QStringLiteral("act"));
    Q_EMIT f.search.release();
    QVERIFY(waitUntil([&] { return !f.picker()->isSearching(); }));
    QCOMPARE(f.picker()->results().size(), 1);
}

void AdvancedSearchTest::pickerSearchFailure()
{
    PickerFixture f;
    f.search.fail = true;
    f.expand();
    QLineEdit *field = f.picker()->searchField();
    typeText(field, QStringLiteral("zz"));
    QVERIFY(waitUntil([&] { return f.search.queries.size() == 1; }));
    Q_EMIT f.search.release();
    QVERIFY(waitUntil([&] { return f.visible("picker-search-error"); }));
    auto *error = f.picker()->findChild<QLabel *>(QStringLiteral("picker-search-error"));
    QCOMPARE(error->text(), QStringLiteral("دریافت نتایج جست‌وجو ناموفق بود."));
    // A failed search must not also read as one that found nothing.
    QVERIFY(!f.visible("picker-empty"));
    // The next edit removes the error at once and shows progress again, without waiting for the
    // debounce.
    typeText(field, QStringLiteral("z"));
    QVERIFY(!f.visible("picker-search-error"));
    QVERIFY(f.visible("picker-progress"));
}

// The picker first shows the cached options. When the live ones arrive during a search, the same
// picker must stay, with its expanded state, query and pending call, or the user would lose what
// was typed.
void AdvancedSearchTest::pickerKeepsSearchAcrossLiveAnswer()
{
    FakeSearch gate;
    MultiOptionSectionInputs inputs;
    inputs.title = QStringLiteral("ژانر");
    inputs.maxSelected = 3;
    inputs.cachedOptions = SharedFuture<std::optional<OptionList>>::ready(OptionList{genres().front()});
    inputs.liveOptions = SharedFuture<OptionList>([](FakeSearch *gate) -> QCoro::Task<OptionList> {
        co_await qCoro(gate, &FakeSearch::release);
        co_return genres();
    }(&gate));
    // Long enough never to run out during the test, so an active timer at the end means the live
    // answer did not cancel the pending search.
    inputs.timings.searchDebounce = std::chrono::hours(1);
    MultiFutureOptionSection section(inputs);
    section.show();
    QVERIFY(waitUntil([&] { return section.picker() != nullptr; }));
    InlineSearchableMultiResourcePicker *picker = section.picker();
    picker->toggleExpanded();
    typeText(picker->searchField(), QStringLiteral("در"));
    Q_EMIT gate.release();
    QVERIFY(waitUntil([&] { return picker->visibleItems().isEmpty() && section.findChildren<QWidget *>().contains(picker); }));
    QCoreApplication::processEvents();
    QCOMPARE(section.picker(), picker);
    QVERIFY(picker->isExpanded());
    QCOMPARE(picker->query(), QStringLiteral("در"));
    QVERIFY(picker->debounceTimer()->isActive());
}

// Of 1000 options 100 get a row. The second count shows that the others were never built, not
// merely hidden.
void AdvancedSearchTest::pickerBuildsAtMostHundredRows()
{
    OptionList many;
    for (int i = 0; i < 1000; ++i)
        many << option(QStringLiteral("گزینه %1").arg(i), QStringLiteral("o%1").arg(i));
    PickerFixture f(3, many);
    f.expand();
    QCOMPARE(f.itemRows().size(), 100);
    QCOMPARE(f.picker()->builtRowCount(), 100);
}

// The include below brings in the meta-object code for the Q_OBJECT classes defined in this
// source; without it FakeSearch's signal and the test class would not link.
APP_TEST_MAIN(AdvancedSearchTest)
#include "tst_advanced_search.moc"
