/*
 * Checks the frame that themed experiences share: a host wraps a page, makes its scope reachable
 * from the widgets inside, stacks layers on a stage and blends the theme when its phase changes.
 * Two small hosts defined here drive that frame directly, while the data-driven tests build real
 * experiences through createExperience(). Windows that are shown belong to m_window, and cleanup()
 * destroys them before the server and then resets the shared motion settings. Tests that depend on
 * animation time put a manual clock in place first and advance it themselves.
 */
#include "core/async.h"
#include "data/api_client.h"
#include "features/detail/detail_screen.h"
#include "features/detail/post_detail_page.h"
#include "features/detail/post_detail_tabs.h"
#include "features/special_experience/experience_host.h"
#include "features/detail/post_detail_hero.h"
#include "features/special_experience/harry_potter/harry_potter_experience.h"
#include "features/special_experience/house_of_the_dragon/house_dragon_experience.h"
#include "features/special_experience/interstellar/interstellar_experience.h"
#include "features/special_experience/money_heist/money_heist_experience.h"
#include "features/special_experience/harry_potter/harry_potter_stage.h"
#include "features/special_experience/rick_and_morty/rick_morty_artifacts.h"
#include "features/special_experience/rick_and_morty/rick_morty_experience.h"
#include "features/special_experience/silo/silo_experience.h"
#include "features/special_experience/open_detail_look.h"
#include "features/special_experience/themed_pieces.h"
#include "platform/reduced_motion.h"
#include "shared/controls.h"
#include "shared/key_dispatcher.h"
#include "shared/layout.h"
#include "shared/navigation.h"
#include "shared/scroll_source.h"

#include "manual_animation_clock.h"
#include "test_main.h"
#include "test_server.h"
#include "themed_scope.h"
#include "wait.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

// A theme whose way out is its toggle, and whose applied theme is red.
class TestExperience : public ExperienceHost {
public:
    // The base class is handed a new MoneyHeistScope, and heist() relies on exactly that for its
    // unchecked cast. The scope's toggle callback leads back to this host, so a button in the page
    // and a direct toggle() take the same path.
    TestExperience(const QString &key, QWidget *child)
        : ExperienceHost(experienceFrameValues(ExperienceKind::MoneyHeist), key, child, new MoneyHeistScope)
    {
        heist()->onToggle = [this] { toggle(); };
    }
    MoneyHeistScope *heist() const { return static_cast<MoneyHeistScope *>(scope()); }
    // The flag flips first and syncPhase() comes last, so whatever the base class asks through
    // isIdle(), isThemeApplied() or the scope already gets the new state.
    void toggle()
    {
        m_active = !m_active;
        heist()->setActive(m_active);
        heist()->setThemed(m_active);
        syncPhase();
    }
    bool isIdle() const override { return !m_active; }
    // Counts calls of runWayOut() only; a direct toggle() leaves it alone, so tests can tell the
    // way out from an ordinary switch.
    int wayOuts = 0;

    // Only two colours differ from a default AppTheme. The tertiary colour stays as it was, which
    // the filled button test counts on for the other end of its gradient.
    static AppTheme red()
    {
        AppTheme theme;
        theme.primary = Qt::red;
        theme.background = Qt::darkRed;
        return theme;
    }

protected:
    // Ends at once, with no phase in between. Because it flips the state, a call while idle would
    // switch the theme on, so a zero count in wayOuts matters in the idle checks.
    void runWayOut() override
    {
        ++wayOuts;
        toggle();
    }
    AppTheme appliedTheme() const override { return red(); }
    bool isThemeApplied() const override { return m_active; }

private:
    bool m_active = false;
};

// Three working phases are enough to have a layer that starts late, one that ends early and two
// that overlap in b.
enum class TestPhase { idle, a, b, c };

// A theme of three phases whose layers follow a table: `low` in b and c, `high` in a and b, and a
// piece that is not a widget in c.
class PhasedExperience : public ExperienceHost {
public:
    explicit PhasedExperience(QWidget *child)
        : ExperienceHost(experienceFrameValues(ExperienceKind::MoneyHeist), QStringLiteral("k"), child, new MoneyHeistScope)
    {
    }
    // Moves to a phase in two steps: stepPhase() sets the scope's flags from the first table, and
    // the callback then brings the layers in line with the second. Asking for the current phase
    // again adds nothing to `changed`.
    void go(TestPhase phase)
    {
        using P = TestPhase;
        changed += stepPhase<P, MoneyHeistScope>(m_phase, phase, static_cast<MoneyHeistScope *>(scope()),
                                                 {{&MoneyHeistScope::setActive, PhaseSet<P>::allBut(P::idle)},
                                                  {&MoneyHeistScope::setThemed, {P::c}}},
                                                 [this] {
                                                     using Input = PhaseLayer<P>::Input;
                                                     // The order of the rows is the stacking order,
                                                     // lowest first, whatever order the layers are
                                                     // created in. Going from a to b creates `low` while
                                                     // `high` already exists, and `low` still ends up
                                                     // beneath it.
                                                     syncPhaseLayers<P>(m_phase, {
                                                         {piece, {P::c}, Input::Takes, [] { return new QObject; }},
                                                         {low, {P::b, P::c}, Input::PassesThrough, [] { return new QWidget; }},
                                                         {high, {P::a, P::b}, Input::Takes, [] { return new QWidget; }},
                                                     });
                                                 });
    }
    bool isIdle() const override { return m_phase == TestPhase::idle; }
    // Filled when a phase in the layer's row begins and null again once it ends, so these pointers
    // say which layers the current phase has. A removed widget may live a little longer than its
    // pointer here.
    QObject *piece = nullptr;
    QWidget *low = nullptr;
    QWidget *high = nullptr;
    int changed = 0;

protected:
    void runWayOut() override { go(TestPhase::idle); }

private:
    TestPhase m_phase = TestPhase::idle;
};

Resource record(const Json &json)
{
    return Resource::fromJson(json);
}

// Stands for the page's refresh action and finishes as soon as it is run. The co_return is what
// makes the body a coroutine and gives it a Task to return.
QCoro::Task<> noRefresh()
{
    co_return;
}

} // namespace

// Qt Test calls init() and cleanup() around each data row as well as each plain test, so every row
// starts with a new server and with motion allowed.
class ExperienceFrameTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void noScopeAnswersDefaults();
    void renewingCallbacksNotifiesNobody();
    void liveCopyWithAnotherIdRestartsIdle();
    void metadataHasOnePanel_data();
    void metadataHasOnePanel();
    void backRunsTheWayOutThenLeaves();
    void escapeRunsTheWayOutWhileActive();
    void escapeFromAControlInsideThePage_data();
    void escapeFromAControlInsideThePage();
    void pointerStaysOnItsOwnPage_data();
    void pointerStaysOnItsOwnPage();
    void chromeLeavesTheHeroTitleReadable_data();
    void chromeLeavesTheHeroTitleReadable();
    void twoKeyHandlersSeeOnePress();
    void reducedMotionSwitchesAtOnce_data();
    void reducedMotionSwitchesAtOnce();
    void themeBlendsOverItsTime();
    void keptPicturesGoWhenTheExperienceEnds();
    void stageAndScrollFeed();
    void phaseLayersFollowTheirTable();
    void sharedPiecesReadTheNearestTheme();
    void filledButtonFollowsTheTheme();
    void tabButtonsTakeTheLookValue();
    void filesAndCommentsTakeTheLookValue_data();
    void filesAndCommentsTakeTheLookValue();

private:
    // Declared before the window, so that destruction in reverse order also takes the window down
    // first, as cleanup() does.
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QWidget> m_window;
};

void ExperienceFrameTest::initTestCase()
{
    installThemedPieces();
}

void ExperienceFrameTest::init()
{
    m_server = std::make_unique<TestServer>();
    // The base address ends in /api, so a request for a post arrives at the server as /api/posts/
    // and its slug, the form in which the tests register their answers.
    api().resetForTests(m_server->baseUrl().toString() + QStringLiteral("/api"));
}

void ExperienceFrameTest::cleanup()
{
    // The window goes first, so that no page is still alive when the server it talks to is
    // destroyed.
    m_window.reset();
    m_server.reset();
    // These settings are shared by the whole process. Left on, they would make the blend tests
    // that follow jump straight to their end.
    reducedMotion().setPrefersReducedMotion(false);
    reducedMotion().setAccessibleNavigation(false);
}

// A page outside any experience must look and behave as if the themes did not exist: lookups give
// null, a default house or no world, and the entry buttons take no room.
void ExperienceFrameTest::noScopeAnswersDefaults()
{
    QWidget page;
    auto *child = new QWidget(&page);
    QCOMPARE(BreakingBadScope::maybeOf(child), nullptr);
    QCOMPARE(HarryPotterScope::maybeOf(child), nullptr);
    QCOMPARE(InterstellarScope::maybeOf(child), nullptr);
    QCOMPARE(MoneyHeistScope::maybeOf(child), nullptr);
    QCOMPARE(RickMortyScope::maybeOf(child), nullptr);
    QCOMPARE(SiloScope::maybeOf(child), nullptr);
    QCOMPARE(HouseDragonScope::maybeOf(child), nullptr);
    QCOMPARE(HarryPotterScope::houseOf(child), WizardHouse::Gryffindor);
    QVERIFY(!RickMortyScope::worldOf(child));
    for (ExperienceKind kind : kExperienceKinds) {
        std::unique_ptr<QWidget> button(createExperienceButton(kind));
        // expandedTo() keeps the larger value of each side, so a hint of -1 or 0 passes, while a
        // hint or a current size above zero fails. The zero maximum below also stops a layout from
        // giving the button space.
        QCOMPARE(button->sizeHint().expandedTo(button->size()), QSize(0, 0));
        QCOMPARE(button->maximumSize(), QSize(0, 0));
    }
    QVERIFY(DetailLook::of(child).isPlain());
}

// Callbacks and the focus node are plain members that may be renewed at will without a signal,
// while the setters emit changed() only when a value really differs. Without that, each renewal
// would make the listeners update for nothing.
void ExperienceFrameTest::renewingCallbacksNotifiesNobody()
{
    BreakingBadScope lab;
    QSignalSpy changes(&lab, &ExperienceScope::changed);
    QWidget button;
    lab.onToggle = [] {};
    lab.focusNode = &button;
    lab.onSelectDownloads = [](bool) {};
    lab.onToggle = [] {};
    QCOMPARE(changes.count(), 0);
    lab.setDownloadsSelected(true);
    // The repeated value must stay silent, which leaves the count at one.
    lab.setDownloadsSelected(true);
    QCOMPARE(changes.count(), 1);

    // The observable active flag notifies, also once the scope follows it.
    BoolNotifier active;
    // Attaching the flag adds no change of its own; its later turn to true adds the second one.
    lab.setActiveFlag(&active);
    QCOMPARE(changes.count(), 1);
    active.setValue(true);
    QCOMPARE(changes.count(), 2);
    QVERIFY(lab.active());

    RickMortyScope rick;
    QSignalSpy rickChanges(&rick, &ExperienceScope::changed);
    rick.onToggle = [] {};
    rick.setBusy(true);
    // Only setBusy(true) counts here. The callback is a plain member, and artifacts set to null on
    // a new scope are no change.
    rick.setArtifacts(nullptr);
    QCOMPARE(rickChanges.count(), 1);
}

// The screen opens with the record it was given and asks the server for the live one. When that
// comes back with another id, the experience's key changes, so a new idle host takes over while
// the page itself is kept.
void ExperienceFrameTest::liveCopyWithAnotherIdRestartsIdle()
{
    // Weak pointers, since the first host may be deleted once the second replaces it; the list
    // still remembers that it was made.
    QList<QPointer<TestExperience>> made;
    // Registering a factory for this kind makes the screen build test hosts and lets the test
    // count them.
    ExperienceRegistration registration(ExperienceKind::MoneyHeist, [&made](const QString &key, QWidget *child) {
        auto *experience = new TestExperience(key, child);
        made.append(experience);
        return experience;
    });
    // The answer is held back, which gives the test time to look at the first host and switch it
    // on before the live copy arrives.
    m_server->on("GET", "/api/posts/money-heist-2017", TestResponse::hold());
    const Json post{{"slug", "money-heist-2017"}, {"id", 1234}, {"post_type", "tv_show"}, {"title", "Money Heist"}};
    auto *screen = new DetailScreen(record(post));
    m_window.reset(screen);
    screen->resize(1280, 720);
    static_cast<QWidget *>(screen)->show();
    QCOMPARE(made.size(), 1);
    QCOMPARE(screen->experience(), made.first().data());
    // The key joins the kind, the slug and the id: money-heist, money-heist-2017 and 1234. The
    // live copy with id 99 changes only the last part.
    QCOMPARE(made.first()->key(), QStringLiteral("money-heist-money-heist-2017-1234"));
    QCOMPARE(screen->experience()->objectName(), QStringLiteral("money-heist-experience"));
    QCOMPARE(experienceChild(screen->experience()), screen->page());
    // Switched on before the answer, so that the idle state of the second host shows that nothing
    // was carried over from the first.
    made.first()->toggle();
    QVERIFY(!made.first()->isIdle());

    QVERIFY(m_server->waitForRequests(1));
    Json live = post;
    live["id"] = 99;
    m_server->answerHeld(TestResponse::json(QByteArray::fromStdString(Json{{"data", live}}.dump())));
    QVERIFY(waitUntil([&] { return made.size() == 2; }));
    QCOMPARE(made.last()->key(), QStringLiteral("money-heist-money-heist-2017-99"));
    QVERIFY(made.last()->isIdle());
    QCOMPARE(experienceChild(made.last()), screen->page());
}

void ExperienceFrameTest::metadataHasOnePanel_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("panel");
    QTest::newRow("interstellar") << "interstellar" << "interstellar-glass-panel";
    QTest::newRow("money heist") << "money-heist" << "money-heist-vault-panel";
    QTest::newRow("house of the dragon") << "dragon" << "house-dragon-forged-panel";
    QTest::newRow("silo") << "silo" << "silo-industrial-panel";
}

// Builds a scope directly, without a host, and counts the themed panels in the metadata column.
// The search goes through all descendants, so a panel nested in another of the same name would be
// counted twice and fail.
void ExperienceFrameTest::metadataHasOnePanel()
{
    QFETCH(QString, theme);
    QFETCH(QString, panel);
    ExperienceScope *scope = nullptr;
    if (theme == QLatin1String("interstellar")) {
        auto *s = new InterstellarScope;
        s->setThemed(true);
        scope = s;
    } else if (theme == QLatin1String("money-heist")) {
        auto *s = new MoneyHeistScope;
        s->setThemed(true);
        scope = s;
    } else if (theme == QLatin1String("dragon")) {
        auto *s = new HouseDragonScope;
        s->setThemed(true);
        scope = s;
    } else {
        auto *s = new SiloScope;
        // The Silo scope is switched by its active flag here, where the three others are switched
        // by their themed flag.
        s->setActive(true);
        scope = s;
    }
    auto *page = new PostDetailPage(record({{"title", "T"}, {"id", 1}}), noRefresh);
    // The page is built without a theme and only then placed under the scope, so its column has to
    // pick the panel up at that point or later.
    scope->setContent(page);
    m_window.reset(scope);
    scope->resize(1280, 720);
    scope->show();
    QCoreApplication::processEvents();
    QWidget *column = page->findChild<QWidget *>(QStringLiteral("detail-metadata-column"));
    QVERIFY(column);
    QCOMPARE(column->findChildren<QWidget *>(panel).size(), 1);
    // The artifact slot is expected under each of these themes, although none of them is its own;
    // the file plate belongs to Silo alone.
    QCOMPARE(column->findChildren<QWidget *>(QStringLiteral("rick-morty-artifact-slot")).size(), 1);
    QCOMPARE(column->findChildren<QWidget *>(QStringLiteral("silo-file-plate")).size(), theme == QLatin1String("silo") ? 1 : 0);
}

// The first Back ends the running experience and stays on the page; the second, with the
// experience idle, leaves the route.
void ExperienceFrameTest::backRunsTheWayOutThenLeaves()
{
    auto *navigator = new Navigator;
    m_window.reset(navigator);
    navigator->resize(1280, 720);
    navigator->show();
    // A first route lies underneath, so the page has something to go back to: the depth is 2 until
    // the second Back makes it 1.
    spawn(navigator->push(fastRoute([](Navigator *) { return new QWidget; })));
    QPointer<TestExperience> experience;
    QPointer<PostDetailPage> page;
    // The builder fills the two outer pointers while the route is made. They are weak because the
    // navigator owns the widgets and may delete them when the route is popped.
    spawn(navigator->push(fastRoute([&](Navigator *) {
        page = new PostDetailPage(record({{"title", "T"}, {"id", 1}}), noRefresh);
        auto *screen = new QWidget;
        auto *layout = new QVBoxLayout(screen);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(experience = new TestExperience(QStringLiteral("k"), page));
        return screen;
    })));
    QVERIFY(waitUntil([&] { return navigator->topRoute()->status() == Route::Status::Shown; }));
    experience->toggle();
    auto *back = static_cast<QAbstractButton *>(page->header()->backButton());
    back->click();
    QCOMPARE(experience->wayOuts, 1);
    QVERIFY(experience->isIdle());
    QCOMPARE(navigator->depth(), 2);
    back->click();
    QCOMPARE(navigator->depth(), 1);
    // Leaving from the idle state does not run the way out again.
    QCOMPARE(experience->wayOuts, 1);
}

// The focused field lies beside the experience and not inside it, so the key can reach the host
// only through the application-wide dispatcher.
void ExperienceFrameTest::escapeRunsTheWayOutWhileActive()
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    auto *field = new QWidget;
    field->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(field);
    auto *experience = new TestExperience(QStringLiteral("k"), new QWidget);
    layout->addWidget(experience);
    m_window.reset(holder);
    holder->show();
    QApplication::setActiveWindow(holder);
    field->setFocus();
    QVERIFY(waitUntil([&] { return field->hasFocus(); }));

    int reachedBelow = 0;
    // This handler only counts and returns false, which leaves the key to whoever else wants it.
    const int below = appKeyDispatcher().addHandler(holder, [&](const QKeyEvent &press) {
        reachedBelow += press.key() == Qt::Key_Escape;
        return false;
    });
    Q_UNUSED(below);
    // Idle: Escape passes on.
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(experience->wayOuts, 0);
    experience->toggle();
    // A repeat is not a key-down.
    QTest::keyPress(field, Qt::Key_Escape, Qt::NoModifier);
    // The last argument marks the event as an auto-repeat. Press and release are sent separately
    // so that the repeat falls in between, as with a key held down.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(field, &repeat);
    QTest::keyRelease(field, Qt::Key_Escape);
    QCOMPARE(experience->wayOuts, 1);
    QVERIFY(experience->isIdle());
    // Focus anywhere: the application-wide handler hears it.
    QCOMPARE(reachedBelow, 3);
}

// The second column says whether Escape still ends the experience when the focus is outside its
// page. Only Breaking Bad and Harry Potter listen within their own region.
void ExperienceFrameTest::escapeFromAControlInsideThePage_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("appWide");
    QTest::newRow("breaking bad") << int(ExperienceKind::BreakingBad) << false;
    QTest::newRow("harry potter") << int(ExperienceKind::HarryPotter) << false;
    QTest::newRow("stranger things") << int(ExperienceKind::StrangerThings) << true;
    QTest::newRow("house of the dragon") << int(ExperienceKind::HouseOfDragon) << true;
    QTest::newRow("silo") << int(ExperienceKind::Silo) << true;
    QTest::newRow("interstellar") << int(ExperienceKind::Interstellar) << true;
    QTest::newRow("money heist") << int(ExperienceKind::MoneyHeist) << true;
    QTest::newRow("rick and morty") << int(ExperienceKind::RickAndMorty) << true;
}

// Tries Escape twice on each real experience: first from a field inside the page, where it must
// always work, then from a field beside the experience, where the row decides.
void ExperienceFrameTest::escapeFromAControlInsideThePage()
{
    QFETCH(int, kind);
    QFETCH(bool, appWide);
    // Every way out ends at once, so one press decides it.
    reducedMotion().setPrefersReducedMotion(true);
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    auto *outside = new QLineEdit;
    column->addWidget(outside);
    auto *page = new QWidget;
    auto *pageColumn = new QVBoxLayout(page);
    // The button is made before any scope lies above it and has to find one once
    // createExperience() wraps the page; the click below works only if it did.
    auto *toggle = static_cast<QAbstractButton *>(createExperienceButton(ExperienceKind(kind)));
    pageColumn->addWidget(toggle);
    auto *field = new QLineEdit;
    pageColumn->addWidget(field);
    pageColumn->addStretch();
    auto *experience = static_cast<ExperienceHost *>(createExperience(ExperienceKind(kind), QStringLiteral("k"), page));
    column->addWidget(experience, 1);
    m_window.reset(holder);
    holder->resize(1024, 720);
    holder->show();
    QApplication::setActiveWindow(holder);
    QCoreApplication::processEvents();

    toggle->click();
    QVERIFY(!experience->isIdle());
    field->setFocus();
    QVERIFY(waitUntil([&] { return field->hasFocus(); }));
    // As the window delivers it: to its focus widget (a view, where the turned page is shown through one).
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(experience->isIdle());

    // Outside the region only the application-wide handler hears it.
    toggle->click();
    QVERIFY(!experience->isIdle());
    outside->setFocus();
    QVERIFY(waitUntil([&] { return outside->hasFocus(); }));
    QTest::keyClick(outside, Qt::Key_Escape);
    // An application-wide handler has ended the experience by now, while a regional one has not
    // heard the key and leaves it running.
    QCOMPARE(experience->isIdle(), appWide);
}

namespace {

// The cursor a user sees at `at` on `window`: the application's override, else the nearest one a
// widget under the pointer set.
Qt::CursorShape cursorAt(QWidget *window, QPoint at)
{
    // Qt shows an application override in front of any widget's own cursor, so it is looked at
    // first.
    if (const QCursor *override = QGuiApplication::overrideCursor())
        return override->shape();
    // childAt() gives the deepest visible child and passes over those transparent to the mouse.
    // From there the search climbs, because a widget without a cursor of its own shows its
    // parent's. Where no child lies at the point, the answer is the plain arrow.
    for (const QWidget *w = window->childAt(at); w; w = w->parentWidget()) {
        if (w->testAttribute(Qt::WA_SetCursor))
            return w->cursor().shape();
    }
    return Qt::ArrowCursor;
}

} // namespace

// The second column is the cursor expected while the experience has the pointer: hidden for the
// cable and the wand, a cross for Silo.
void ExperienceFrameTest::pointerStaysOnItsOwnPage_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("taken");
    QTest::newRow("microverse cable") << int(ExperienceKind::RickAndMorty) << int(Qt::BlankCursor);
    QTest::newRow("wand") << int(ExperienceKind::HarryPotter) << int(Qt::BlankCursor);
    QTest::newRow("observation crosshair") << int(ExperienceKind::Silo) << int(Qt::CrossCursor);
}

// Follows the pointer through three stages: taken over the experience's own page, left alone while
// another route covers it, and taken again after that route is popped.
void ExperienceFrameTest::pointerStaysOnItsOwnPage()
{
    QFETCH(int, kind);
    QFETCH(int, taken);
    // In place before the navigator is built, so the route transitions and the experience's
    // animations move only when the test advances them.
    testsupport::ManualAnimationClock clock;
    auto *navigator = new Navigator;
    m_window.reset(navigator);
    navigator->resize(1280, 720);
    navigator->show();
    QApplication::setActiveWindow(navigator);
    QPointer<ExperienceHost> host;
    QPointer<QPushButton> onPage;
    spawn(navigator->push(fastRoute([&](Navigator *) {
        auto *page = new QWidget;
        auto *pageColumn = new QVBoxLayout(page);
        pageColumn->addStretch();
        pageColumn->addWidget(onPage = new QPushButton(QStringLiteral("on the page")), 0, Qt::AlignCenter);
        // A fixed size in the middle of the window keeps the button well clear of the point at
        // 300,500, so that `away` and `control` hit different things.
        onPage->setFixedSize(160, 48);
        pageColumn->addStretch();
        host = static_cast<ExperienceHost *>(createExperience(ExperienceKind(kind), QStringLiteral("k"), page));
        return host.data();
    })));
    // Lets the route finish coming in, since no time passes by itself here.
    clock.advance(400);
    QVERIFY(host && onPage);

    auto *rick = qobject_cast<RickAndMortyExperience *>(host);
    auto *wizard = qobject_cast<HarryPotterExperience *>(host);
    auto *silo = qobject_cast<SiloExperience *>(host);
    if (rick) {
        rick->openPortals();
        // A world is chosen only after the portals have opened. Both waits step through the
        // animations in the clock's time, and the comparison after them fails if the last phase
        // was not reached.
        clock.advanceUntil(4000, [rick] { return rick->phase() == RickMortyPhase::choosing; }, 50);
        rick->chooseWorld(RickMortyWorld::Microverse);
        clock.advanceUntil(2000, [rick] { return rick->phase() == RickMortyPhase::themed; }, 50);
        QCOMPARE(rick->phase(), RickMortyPhase::themed);
    } else if (wizard) {
        wizard->toggle();
    } else {
        // This branch is taken for whatever is neither of the two kinds above, and the pointer is
        // null unless it is Silo. A row for another kind needs a branch of its own.
        silo->toggle();
    }
    QCoreApplication::processEvents();
    QWindow *window = navigator->windowHandle();
    const QPoint away(300, 500);
    const QPoint control = onPage->mapTo(navigator, onPage->rect().center());
    // What the experience does to the pointer over its own page, and that nothing of it has happened yet.
    const auto pointerTaken = [&](QPoint at) {
        QTest::mouseMove(window, at);
        QCoreApplication::processEvents();
        // Rick and Morty reports the tip in the stage's coordinates and Harry Potter in the
        // host's, so the window position is mapped differently for each. Comparing optionals also
        // fails when no position is held at all.
        if (rick && rick->artifacts()->cableTip() != std::optional(QPointF(host->stage()->mapFrom(navigator, at))))
            return false;
        if (wizard && wizard->houseStage()->pointer() != std::optional(QPointF(host->mapFrom(navigator, at))))
            return false;
        return cursorAt(navigator, at) == Qt::CursorShape(taken);
    };
    // No trace may be left of the pointer's moves: no shock and no cable tip, no wand position, or
    // no wiped spot in the fog. For Silo this also means that the earlier move without a click
    // wiped nothing.
    const auto nothingBehind = [&] {
        if (rick)
            return rick->artifacts()->shockRevision() == 0 && !rick->artifacts()->cableTip();
        if (wizard)
            return !wizard->houseStage()->pointer().has_value();
        return silo->fog().points().isEmpty();
    };
    QVERIFY(pointerTaken(away));
    // Silo is exempt: its crosshair is checked through the cursor above, and it need not route the
    // pointer.
    QVERIFY(host->isRoutingPointer() || silo);

    // A page pushed over it: its own clicks and the plain cursor, and nothing lands behind it.
    QPointer<QPushButton> cover;
    spawn(navigator->push(fastRoute([&](Navigator *) { return cover = new QPushButton(QStringLiteral("cover")); })));
    clock.advance(400);
    QVERIFY(cover && cover->isVisible());
    QVERIFY(host->isCoveredByRoute());
    QVERIFY(!host->isRoutingPointer());
    QVERIFY(!QGuiApplication::overrideCursor());
    QSignalSpy clicks(cover.data(), &QAbstractButton::clicked);
    // One click at `away` and four over the place of the hidden page's button make the five that
    // the cover must receive.
    for (const QPoint at : {away, control, control, control, control}) {
        QTest::mouseMove(window, at);
        QCOMPARE(cursorAt(navigator, at), Qt::ArrowCursor);
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }
    QCOMPARE(clicks.count(), 5);
    QVERIFY(nothingBehind());

    // Back on the page, the experience takes the pointer again.
    QVERIFY(navigator->pop());
    clock.advance(400);
    QVERIFY(!host->isCoveredByRoute());
    QVERIFY(pointerTaken(away));
    QTest::mouseClick(window, Qt::LeftButton, {}, control);
    QCoreApplication::processEvents();
    // Exactly one shock: this click is the first to count, and none of the five on the cover was
    // kept for later.
    if (rick)
        QCOMPARE(rick->artifacts()->shockRevision(), 1);
    if (silo)
        QVERIFY(!silo->fog().points().isEmpty());
}

// Crosses six experiences with four window sizes, 24 rows in all. The widths lie on both sides of
// 1080, where some themes get an additional piece of chrome.
void ExperienceFrameTest::chromeLeavesTheHeroTitleReadable_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QStringList>("pieces");   // chrome widgets the page must know of
    QTest::addColumn<int>("boxes");            // chrome boxes in all, painted ones included
    const QList<QSize> windows{{1024, 720}, {1280, 720}, {1600, 900}, {1920, 720}};
    for (const QSize &window : windows) {
        const QString size = QStringLiteral("%1x%2").arg(window.width()).arg(window.height());
        const int w = window.width();
        // The box count can be higher than the number of named widgets, because painted chrome has
        // no widget to look for. Money Heist at 1280 names one widget and expects two boxes; at
        // 1024 it expects one.
        QTest::newRow(qPrintable(QStringLiteral("money heist, ") + size))
            << int(ExperienceKind::MoneyHeist) << window << QStringList{"money-heist-exit-button"} << (w >= 1080 ? 2 : 1);
        QTest::newRow(qPrintable(QStringLiteral("harry potter, ") + size))
            << int(ExperienceKind::HarryPotter) << window
            << QStringList{"harry-potter-house-gryffindor", "harry-potter-floating-item-name"} << 2;
        QTest::newRow(qPrintable(QStringLiteral("silo, ") + size))
            << int(ExperienceKind::Silo) << window << QStringList{"silo-exit-button"} << 1;
        QStringList interstellar{"interstellar-exit-button", "interstellar-mission-label", "interstellar-page-robot"};
        // The rail joins at 1080, so Interstellar has three pieces in the 1024 window and four in
        // the wider ones, and the expected box count follows the list.
        if (w >= 1080)
            interstellar << QStringLiteral("interstellar-telemetry-rail");
        QTest::newRow(qPrintable(QStringLiteral("interstellar, ") + size))
            << int(ExperienceKind::Interstellar) << window << interstellar << int(interstellar.size());
        QTest::newRow(qPrintable(QStringLiteral("rick and morty, ") + size))
            << int(ExperienceKind::RickAndMorty) << window << QStringList{"rick-morty-world-badge"} << 1;
        QTest::newRow(qPrintable(QStringLiteral("house of the dragon, ") + size))
            << int(ExperienceKind::HouseOfDragon) << window << QStringList{"house-dragon-exit-button"} << 1;
    }
}

// Brings each experience to its themed state by its own steps, then checks two things: the scope
// reports every visible piece of chrome, and none of the reported boxes touches the hero's title.
void ExperienceFrameTest::chromeLeavesTheHeroTitleReadable()
{
    QFETCH(int, kind);
    QFETCH(QSize, window);
    QFETCH(QStringList, pieces);
    QFETCH(int, boxes);
    // With motion reduced, the phases end at once, so the steps below can be called one after
    // another without a clock.
    reducedMotion().setPrefersReducedMotion(true);
    auto *page = new PostDetailPage(record({{"title", "A title long enough for two lines of the hero"}, {"id", 1}}), noRefresh);
    auto *host = static_cast<ExperienceHost *>(createExperience(ExperienceKind(kind), QStringLiteral("k"), page));
    m_window.reset(host);
    host->resize(window);
    host->show();
    QCoreApplication::processEvents();
    if (auto *heist = qobject_cast<MoneyHeistExperience *>(host)) {
        heist->start();
        // Each of the three rings is turned by its entry in the plan, which solves the lock, so
        // that tryOpen() leads to the themed phase.
        for (int ring = 0; ring < 3; ++ring)
            heist->adjustRing(ring, MoneyHeistExperience::kPlan[ring]);
        heist->tryOpen();
        QCOMPARE(heist->phase(), MoneyHeistPhase::themed);
    } else if (auto *wizard = qobject_cast<HarryPotterExperience *>(host)) {
        wizard->toggle();
    } else if (auto *silo = qobject_cast<SiloExperience *>(host)) {
        silo->toggle();
        // Wipes the centres of a 28 by 16 grid, row by row, in fractions of the window. Step 0 is
        // at 0.018, 0.031 and step 28 begins the second row at 0.018, 0.094. The loop stops as
        // soon as enough is clear.
        for (int i = 0; i < 28 * 16 && !silo->isRevealed(); ++i)
            silo->wipeAt(QPointF((i % 28 + 0.5) / 28, (i / 28 + 0.5) / 16), QSizeF(window));
        QVERIFY(silo->isRevealed());
    } else if (auto *interstellar = qobject_cast<InterstellarExperience *>(host)) {
        interstellar->startAlignment();
        // Turning by the negative of the current offset brings the orbit to zero, the aligned
        // position, whatever it started from.
        interstellar->rotateOrbit(-interstellar->orbitOffset());
        interstellar->passThrough();
        QCOMPARE(interstellar->phase(), InterstellarPhase::themed);
    } else if (auto *rick = qobject_cast<RickAndMortyExperience *>(host)) {
        rick->openPortals();
        rick->chooseWorld(RickMortyWorld::Microverse);
        QCOMPARE(rick->phase(), RickMortyPhase::themed);
    } else if (auto *dragon = qobject_cast<HouseOfDragonExperience *>(host)) {
        dragon->hatch();
        QCOMPARE(dragon->phase(), DragonExperiencePhase::forged);
    }
    // Layout requests caused by the phase change go first and the other events after them, so that
    // the positions below are read from a settled page.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();

    // The page knows every piece of the chrome where it stands.
    const QList<QRect> chrome = host->scope()->chromeRects();
    // An exact count also catches boxes reported for chrome that is no longer there.
    QCOMPARE(chrome.size(), boxes);
    for (const QString &name : pieces) {
        // Layers of a phase that ended may wait to be deleted, hidden.
        const QList<QWidget *> named = host->stage()->findChildren<QWidget *>(name);
        const auto shown = std::find_if(named.begin(), named.end(), [](const QWidget *w) { return w->isVisible(); });
        QVERIFY2(shown != named.end(), qPrintable(name));
        const QWidget *piece = *shown;
        // Boxes are compared in the stage's coordinates, because the pieces and the title have
        // different parents.
        const QRect box(piece->mapTo(host->stage(), QPoint()), piece->size());
        // The reported box may be larger than the widget but must hold all of it; a partial
        // overlap is not enough.
        QVERIFY2(std::any_of(chrome.begin(), chrome.end(), [&](const QRect &r) { return r.contains(box); }), qPrintable(name));
    }
    // None of it over the title, which still keeps its gap above the poster.
    const PostDetailHero *hero = page->findChild<PostDetailHero *>();
    QVERIFY(hero);
    const QWidget *title = hero->title();
    const QRect titleBox(title->mapTo(host->stage(), QPoint()), title->size());
    // A title of no height would intersect nothing, and the loop below would pass without having
    // checked anything.
    QVERIFY(titleBox.height() > 0);
    for (const QRect &box : chrome)
        QVERIFY2(!box.intersects(titleBox), qPrintable(QStringLiteral("chrome at %1,%2 %3x%4 over the title at %5,%6 %7x%8")
                                                           .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())
                                                           .arg(titleBox.x()).arg(titleBox.y()).arg(titleBox.width()).arg(titleBox.height())));
    const QWidget *poster = hero->poster();
    // The poster's widget includes room for its shadow, so the top margin is added to get the
    // visible edge. QRect::bottom() is the last row inside: a title at 100 with height 40 ends at
    // 139, and the visible poster may start at 151 at the earliest.
    QVERIFY(title->geometry().bottom() + 12 <= poster->mapTo(hero, QPoint()).y() + PostPoster::shadowMargins().top());
}

// Each application-wide handler sees a press once, also when another one takes it; taking it only
// keeps it from the focused widget.
void ExperienceFrameTest::twoKeyHandlersSeeOnePress()
{
    // Counts what gets through to the focused widget and accepts it, so that the press goes no
    // further up.
    class KeyCounter : public QWidget {
    public:
        int presses = 0;

    protected:
        void keyPressEvent(QKeyEvent *event) override
        {
            ++presses;
            event->accept();
        }
    };
    auto *field = new KeyCounter;
    field->setFocusPolicy(Qt::StrongFocus);
    m_window.reset(field);
    field->show();
    QApplication::setActiveWindow(field);
    field->setFocus();
    QVERIFY(waitUntil([&] { return field->hasFocus(); }));
    int first = 0, second = 0;
    bool take = false;
    appKeyDispatcher().addHandler(field, [&](const QKeyEvent &press) {
        first += press.key() == Qt::Key_A;
        // Read through the reference at each press, so the test can switch this handler from
        // passing to taking without adding it anew.
        return take;
    });
    const int secondId = appKeyDispatcher().addHandler(field, [&](const QKeyEvent &press) {
        second += press.key() == Qt::Key_A;
        return false;
    });
    QTest::keyClick(field, Qt::Key_A);
    QCOMPARE(first, 1);
    QCOMPARE(second, 1);
    QCOMPARE(field->presses, 1);
    // Taken by one: both still see it once, and the focus widget does not.
    take = true;
    QTest::keyClick(field, Qt::Key_A);
    QCOMPARE(first, 2);
    QCOMPARE(second, 2);
    QCOMPARE(field->presses, 1);
    // The first handler stays and still takes the key; only the removed one must stop counting.
    appKeyDispatcher().removeHandler(secondId);
    QTest::keyClick(field, Qt::Key_A);
    QCOMPARE(second, 2);
}

// Three separate reasons for leaving out motion, all of which must give the same result.
void ExperienceFrameTest::reducedMotionSwitchesAtOnce_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("platform") << "platform";
    QTest::newRow("screen reader") << "accessible";
    QTest::newRow("covered by another route") << "covered";
}

// The manual clock is never advanced, so the theme can only be at its end if it was set there
// directly.
void ExperienceFrameTest::reducedMotionSwitchesAtOnce()
{
    QFETCH(QString, source);
    testsupport::ManualAnimationClock clock;
    auto *navigator = new Navigator;
    m_window.reset(navigator);
    navigator->resize(800, 600);
    navigator->show();
    QPointer<TestExperience> experience;
    spawn(navigator->push(fastRoute([&](Navigator *) { return experience = new TestExperience(QStringLiteral("k"), new QWidget); })));
    QVERIFY(experience);
    QVERIFY(!experience->reduceMotion());
    if (source == QLatin1String("platform")) {
        reducedMotion().setPrefersReducedMotion(true);
    } else if (source == QLatin1String("accessible")) {
        reducedMotion().setAccessibleNavigation(true);
    } else {
        // A page hidden behind another route has nobody to animate for, so being covered counts as
        // reduced motion too.
        spawn(navigator->push(fastRoute([](Navigator *) { return new QWidget; })));
        QVERIFY(experience->isCoveredByRoute());
    }
    QVERIFY(experience->reduceMotion());
    experience->toggle();
    QVERIFY(!experience->theme()->isRunning());
    QCOMPARE(experience->theme()->current(), TestExperience::red());
    // The value must also reach the widgets: the wrapped page reads the same theme through the
    // normal lookup.
    QCOMPARE(AppTheme::of(experienceChild(experience)), TestExperience::red());
    experience->toggle();
    QCOMPARE(experience->theme()->current(), AppTheme::plain());
}

// A blend lasts 460 ms here, so 230 ms is its middle, where the colour must equal neither end.
void ExperienceFrameTest::themeBlendsOverItsTime()
{
    testsupport::ManualAnimationClock clock;
    auto *experience = new TestExperience(QStringLiteral("k"), new QWidget);
    m_window.reset(experience);
    experience->show();
    experience->toggle();
    QVERIFY(experience->theme()->isRunning());
    clock.advance(230);
    const AppTheme halfway = experience->theme()->current();
    QVERIFY(halfway.primary != Qt::red && halfway.primary != AppTheme::plain().primary);
    // Reduced motion lifted mid-way: a running blend jumps to its end.
    reducedMotion().setPrefersReducedMotion(true);
    QVERIFY(!experience->theme()->isRunning());
    QCOMPARE(experience->theme()->current(), TestExperience::red());
    // Motion is allowed again before the next toggle; otherwise the way back would jump and its
    // duration would go untested.
    reducedMotion().setPrefersReducedMotion(false);
    experience->toggle();
    clock.advance(460);
    QCOMPARE(experience->theme()->current(), AppTheme::plain());
}

// Pictures kept for a theme are let go once its experience is over, which is after the blend back
// to the plain theme and not at the toggle that starts it.
void ExperienceFrameTest::keptPicturesGoWhenTheExperienceEnds()
{
    testsupport::ManualAnimationClock clock;
    // The callbacks share ownership of their counters, so they stay valid even if they remain
    // registered after this test returns.
    auto ofHeist = std::make_shared<int>(0), ofAny = std::make_shared<int>(0), ofSilo = std::make_shared<int>(0);
    releaseKeptPicturesWhenEnded(ExperienceKind::MoneyHeist, [ofHeist] { ++*ofHeist; });
    // Without a kind, the callback runs for whichever experience ends; the Silo one must stay
    // silent, since the test host is of the Money Heist kind.
    releaseKeptPicturesWhenEnded(std::nullopt, [ofAny] { ++*ofAny; });
    releaseKeptPicturesWhenEnded(ExperienceKind::Silo, [ofSilo] { ++*ofSilo; });
    auto *experience = new TestExperience(QStringLiteral("k"), new QWidget);
    m_window.reset(experience);
    experience->show();
    experience->toggle();
    clock.advance(600);
    QCOMPARE(*ofHeist, 0);
    experience->toggle();
    // The themed page's pictures are still drawn while the theme blends out.
    clock.advance(200);
    QCOMPARE(*ofHeist, 0);
    // 600 ms since the toggle in all, past the 460 ms of the blend, so the release has happened.
    // The later 100 ms show that it does not come twice.
    clock.advance(400);
    QCOMPARE(*ofHeist, 1);
    QCOMPARE(*ofAny, 1);
    QCOMPARE(*ofSilo, 0);
    clock.advance(100);
    QCOMPARE(*ofHeist, 1);

    // A page closed while its experience runs lets them go too; one closed idle has nothing more to give.
    experience->toggle();
    clock.advance(600);
    // Destroyed while themed and without a blend back, the host still has to release, which makes
    // the second count.
    m_window.reset();
    QCOMPARE(*ofHeist, 2);
    m_window.reset(new TestExperience(QStringLiteral("k"), new QWidget));
    m_window.reset();
    QCOMPARE(*ofHeist, 2);
    QCOMPARE(*ofSilo, 0);
}

// Checks that the stage, the page and an added layer all cover the host's whole area, and that
// scrolling the page reaches the experience as an offset.
void ExperienceFrameTest::stageAndScrollFeed()
{
    auto *page = new PostDetailPage(record({{"title", "T"}, {"id", 1}}), noRefresh);
    auto *experience = new TestExperience(QStringLiteral("k"), page);
    m_window.reset(experience);
    experience->resize(1280, 720);
    experience->show();
    QCoreApplication::processEvents();
    QCOMPARE(experience->stage()->objectName(), QStringLiteral("money-heist-stage"));
    QCOMPARE(experience->stage()->geometry().size(), experience->size());
    QCOMPARE(page->geometry().size(), experience->size());
    auto *layer = new QWidget;
    // The second argument lets the pointer through, so that the page under the layer can still be
    // clicked.
    experience->addLayer(layer, true);
    QCOMPARE(layer->geometry(), page->geometry());
    QVERIFY(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(MoneyHeistScope::maybeOf(page), experience->scope());

    ScrollOffsetFeed *feed = experience->pageScroll();
    QVERIFY(feed);
    QSignalSpy offsets(feed, &ScrollOffsetFeed::offsetChanged);
    // The scroll bar clamps to its maximum, so a page too short to scroll by 40 would make the
    // offset check below meaningless.
    QVERIFY(page->scrollArea()->verticalScrollBar()->maximum() >= 40);
    page->scrollArea()->verticalScrollBar()->setValue(40);
    QCOMPARE(offsets.count(), 1);
    QCOMPARE(feed->offset(), 40.0);
}

// Walks from idle through a, b, c and back to a, looking at which layers exist, how they are
// stacked and how the outgoing ones are removed.
void ExperienceFrameTest::phaseLayersFollowTheirTable()
{
    auto *experience = new PhasedExperience(new QWidget);
    m_window.reset(experience);
    experience->resize(400, 300);
    experience->show();
    auto *scope = static_cast<MoneyHeistScope *>(experience->scope());
    // Sibling widgets are drawn in the order of their parent's child list, so a smaller index
    // means lying further below.
    const auto order = [experience](const QWidget *w) { return experience->stage()->children().indexOf(w); };

    experience->go(TestPhase::a);
    QVERIFY(scope->active() && !scope->themed());
    QVERIFY(experience->high && !experience->low && !experience->piece);
    QVERIFY(!experience->high->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Coming after it, a layer earlier in the table still lies below it.
    experience->go(TestPhase::b);
    QVERIFY(experience->low && experience->low->testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(order(experience->low) < order(experience->high));
    // The middle of the 400 by 300 stage belongs to `high`, the topmost layer that takes the
    // pointer.
    QCOMPARE(experience->stage()->childAt(200, 150), experience->high);
    // A widget going hides at once and is deleted later; a piece that is not one goes at once.
    QPointer<QWidget> high = experience->high;
    experience->go(TestPhase::c);
    QVERIFY(scope->themed());
    QVERIFY(!experience->high && experience->piece);
    QVERIFY(high && high->isHidden());
    QPointer<QObject> piece = experience->piece;
    experience->go(TestPhase::a);
    QVERIFY(!piece);
    QVERIFY(!experience->low && experience->high);
    // The deferred deletion happens only when the event loop runs, so it has to be waited for.
    QVERIFY(waitUntil([&] { return !high; }));
    // The repeated call stays in a and is not counted; the four changes are idle to a, a to b, b
    // to c and c to a.
    experience->go(TestPhase::a);
    QCOMPARE(experience->changed, 4);
}

void ExperienceFrameTest::sharedPiecesReadTheNearestTheme()
{
    // Makes toggle() switch the theme at once, so the second picture can be taken directly after
    // it.
    reducedMotion().setPrefersReducedMotion(true);
    auto *background = new CinematicBackground;
    auto *experience = new TestExperience(QStringLiteral("k"), background);
    m_window.reset(experience);
    experience->resize(200, 200);
    experience->show();
    QCoreApplication::processEvents();
    // The bottom edge is the background colour itself, under the plain theme and under the red one.
    QCOMPARE(background->grab().toImage().pixelColor(100, 199), AppTheme::plain().background);
    experience->toggle();
    QCOMPARE(AppTheme::of(background), TestExperience::red());
    const QColor bottom = background->grab().toImage().pixelColor(100, 199);
    // Qt::darkRed is 128, 0, 0. Two steps of leeway per channel allow for rounding while the
    // background is painted.
    QVERIFY2(std::abs(bottom.red() - 128) <= 2 && bottom.green() <= 2 && bottom.blue() <= 2, qPrintable(bottom.name()));
    QCOMPARE(AppTheme::of(nullptr), AppTheme::plain());
}

void ExperienceFrameTest::filledButtonFollowsTheTheme()
{
    reducedMotion().setPrefersReducedMotion(true);
    auto *holder = new QWidget;
    // No label and no icon, so nothing is drawn over the middle pixel that is sampled below.
    auto *button = new AccentButton(QString(), std::nullopt, AccentButton::Kind::Filled, holder);
    button->setGeometry(60, 120, 120, 40);   // away from the pointer, which rests at the origin
    auto *experience = new TestExperience(QStringLiteral("k"), holder);
    m_window.reset(experience);
    experience->resize(200, 200);
    experience->show();
    QCoreApplication::processEvents();
    // Midway along the gradient: half the primary colour, half the tertiary.
    const auto midway = [](const QColor &a, const QColor &b) {
        // Halves are whole numbers here, so 255 and 0 give 127; the leeway of 3 in the comparison
        // absorbs that and the gradient's own rounding.
        return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
    };
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
    };
    // The button is 120 by 40, which puts the point 60, 20 at its centre and halfway along the
    // gradient.
    const QColor plainMiddle = button->grab().toImage().pixelColor(60, 20);
    QVERIFY2(near(plainMiddle, midway(Theme::color(Theme::kPrimary), Theme::color(Theme::kTertiary))),
             qPrintable(plainMiddle.name()));
    experience->toggle();
    const QColor redMiddle = button->grab().toImage().pixelColor(60, 20);
    // Only the primary end turns red; the tertiary end keeps its plain colour, because the test
    // theme does not set one.
    QVERIFY2(near(redMiddle, midway(Qt::red, Theme::color(Theme::kTertiary))), qPrintable(redMiddle.name()));
}

// Reads the buttons' look as a value instead of grabbing pixels, for the selected tab, which is
// the first, and for others beside it.
void ExperienceFrameTest::tabButtonsTakeTheLookValue()
{
    const auto alpha = [](QRgb rgb, qreal a) { return Theme::withAlpha(QColor::fromRgba(rgb), a); };
    {
        auto *holder = new QWidget;
        // The scope lies above the holder before the tabs are built and lives to the end of the
        // block, so the next block starts under its own theme only.
        const std::unique_ptr<QWidget> scope = testsupport::underTheme(QStringLiteral("silo"), holder);
        auto *tabs = new PostDetailTabs(record({{"id", 5}, {"slug", "p"}}), nullptr, holder);
        const TabButtonLook selected = tabs->buttons()[0]->look();
        QCOMPARE(selected.border, std::optional(alpha(0xFFFFD47B, 0.78)));
        QCOMPARE(selected.glow, std::optional(alpha(0xFFE3A63A, 0.28)));
        QCOMPARE(selected.iconColor, QColor::fromRgba(0xFFFFD47B));
        QCOMPARE(selected.labelColor, QColor(Qt::white));
        const TabButtonLook other = tabs->buttons()[1]->look();
        QCOMPARE(other.fill, alpha(0xFF151714, 0.72));
        QCOMPARE(other.border, std::optional(QColor::fromRgba(0xFF77705F)));
        // Only the selected tab glows; an empty optional means that none is drawn at all.
        QVERIFY(!other.glow);
        QCOMPARE(other.labelColor, QColor::fromRgba(0xFFB8AF9D));
        QVERIFY(other.showIcon);
    }
    {
        // Each tab takes its own house's colours.
        auto *holder = new QWidget;
        const std::unique_ptr<QWidget> scope = testsupport::underTheme(QStringLiteral("gryffindor"), holder);
        auto *tabs = new PostDetailTabs(record({{"id", 5}, {"slug", "p"}}), nullptr, holder);
        // The third tab shows Slytherin's colours although Gryffindor's theme is applied, and has
        // no border while it is not selected.
        const TabButtonLook slytherin = tabs->buttons()[2]->look();
        QCOMPARE(slytherin.height, 54);
        QCOMPARE(slytherin.fill, alpha(0xFF176B4D, 0.13));
        QCOMPARE(slytherin.labelColor, alpha(0xFFD8E1E8, 0.82));
        QVERIFY(!slytherin.border);
        const TabButtonLook gryffindor = tabs->buttons()[0]->look();
        QCOMPARE(gryffindor.accent, QColor::fromRgba(0xFFFFD36A));
        QCOMPARE(gryffindor.border, std::optional(alpha(0xFFFFD36A, 0.3)));
    }
}

// Each row lists the complete expected look, including the values a theme leaves alone, so a
// change that leaks into another part of the page fails as well.
void ExperienceFrameTest::filesAndCommentsTakeTheLookValue_data()
{
    const auto alpha = [](QRgb rgb, qreal a) { return Theme::withAlpha(QColor::fromRgba(rgb), a); };
    // Shared by the rows whose theme does not tint the tab strip: plain, dragon and Silo.
    const QColor plainStrip = QColor::fromRgba(0xCC0D1220);
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QColor>("strip");
    QTest::addColumn<bool>("vents");
    QTest::addColumn<QColor>("card");
    QTest::addColumn<QColor>("playFill");
    QTest::addColumn<qreal>("buttonRadius");
    QTest::addColumn<QColor>("promptAccent");
    QTest::addColumn<QColor>("mark");
    QTest::addColumn<QColor>("ratingBorder");
    QTest::newRow("plain") << "plain" << plainStrip << false << QColor::fromRgba(0xFF21304A)
                           << QColor::fromRgba(0xFF168A4A) << 16.0 << QColor::fromRgba(0xFF8B5CF6)
                           << Theme::color(Theme::kPrimary) << Theme::white(0.1);
    // Apart from the strip's colour, this row equals the plain one.
    QTest::newRow("lab strip only") << "breaking bad" << QColor::fromRgba(0xF20A1B12) << false << QColor::fromRgba(0xFF21304A)
                                    << QColor::fromRgba(0xFF168A4A) << 16.0 << QColor::fromRgba(0xFF8B5CF6)
                                    << Theme::color(Theme::kPrimary) << Theme::white(0.1);
    // Changes the strip, the prompt accent, the mark and the rating border, but keeps the plain
    // card, play button and corner radius.
    QTest::newRow("hufflepuff") << "hufflepuff" << alpha(0xFF282009, 0.94) << false << QColor::fromRgba(0xFF21304A)
                                << QColor::fromRgba(0xFF168A4A) << 16.0 << QColor::fromRgba(0xFFD5A62E)
                                << alpha(0xFF282009, 0.92) << alpha(0xFFFFE79A, 0.24);
    // The sign-in mark's disc in the theme's primary colour.
    QTest::newRow("dragon") << "house of the dragon" << plainStrip << false << QColor::fromRgba(0xFF1C0F0D)
                            << QColor::fromRgba(0xFF2A1110) << 6.0 << QColor::fromRgba(0xFF8B5CF6)
                            << QColor::fromRgba(0xFFAA7137) << Theme::white(0.1);
    // The only row with vents. Like the dragon's, its buttons have corners of 6 instead of 16.
    QTest::newRow("silo") << "silo" << plainStrip << true << QColor::fromRgba(0xFF1B1E1A)
                          << QColor::fromRgba(0xFF292C27) << 6.0 << QColor::fromRgba(0xFFE3A63A)
                          << QColor::fromRgba(0xFFE3A63A) << Theme::white(0.1);
}

void ExperienceFrameTest::filesAndCommentsTakeTheLookValue()
{
    QFETCH(QString, theme);
    auto *holder = new QWidget;
    const std::unique_ptr<QWidget> scope = testsupport::underTheme(theme, holder);
    const DetailLook look = DetailLook::of(holder);
    // Read from the same holder as the look, because it supplies the colours that the look leaves
    // open.
    const AppTheme applied = AppTheme::of(holder);
    // QTEST compares with the named column of the current row, so the names must match those added
    // in the data function.
    QTEST(look.tabBar.tint, "strip");
    QTEST(look.tabVents, "vents");
    QTEST(look.files.cardFill, "card");
    QTEST(look.files.buttons[1].fill, "playFill");
    QTEST(look.files.buttons[2].radius, "buttonRadius");
    // An accent that the look does not set falls back to the theme's tertiary colour, and an unset
    // mark fill to its primary one, so the rows give the colour that results and not the optional
    // itself.
    QTEST(look.files.promptAccent.value_or(applied.tertiary), "promptAccent");
    QTEST(look.comments.markFill.value_or(applied.primary), "mark");
    QTEST(look.comments.ratingBorder, "ratingBorder");
}

APP_TEST_MAIN(ExperienceFrameTest)
#include "tst_experience_frame.moc"
