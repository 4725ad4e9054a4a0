/*
 * Places plain widgets beneath scope widgets and checks what the static lookups answer from below,
 * and when those below are told of a change. A lookup starts at the parent of the widget it is
 * given and stops at the nearest scope of the asked type, and without one it falls back to a
 * default. Changes are counted in two ways: through the scope's own changed signal, and through a
 * watcher attached to a descendant. The watcher cases also move widgets between parents, because a
 * new scope above counts as a change just as a new setting does.
 */
#include "shared/experience_scopes.h"

#include "test_main.h"
#include "wait.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

class ExperienceScopesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultsWithoutScope();
    void nearestScopeAnswers();
    void scopeItselfIsNotAbove();
    void settingsChangedTogetherNotifyOnce_data();
    void settingsChangedTogetherNotifyOnce();
    void watcherFollowsChanges();
    void watcherFollowsReparenting();
    void watcherSeesSubtreeAttachedLater();
    void watcherSeesChangeThatReshowsIt();
};

// Asks each lookup from a child whose only ancestor is a plain page, so the answers are the
// fallbacks: false, Gryffindor, no world, or a null scope. A null widget is accepted by isActive
// and counts as having no scope above.
void ExperienceScopesTest::defaultsWithoutScope()
{
    QWidget page;
    auto *child = new QWidget(&page);
    QVERIFY(!BreakingBadScope::isThemed(child));
    QVERIFY(!HarryPotterScope::isActive(child));
    QCOMPARE(HarryPotterScope::houseOf(child), WizardHouse::Gryffindor);
    QVERIFY(!HouseDragonScope::isThemed(child));
    QVERIFY(!InterstellarScope::isThemed(child));
    QVERIFY(!MoneyHeistScope::isThemed(child));
    QVERIFY(!RickMortyScope::isThemed(child));
    QVERIFY(!RickMortyScope::worldOf(child).has_value());
    QVERIFY(!SiloScope::isActive(child));
    QVERIFY(!SiloScope::isActive(nullptr));
    QVERIFY(!StrangerThingsScope::isOpened(child));
    QCOMPARE(StrangerThingsScope::maybeOf(child), nullptr);
}

void ExperienceScopesTest::nearestScopeAnswers()
{
    HarryPotterScope outer;
    outer.setActive(true);
    outer.setHouse(WizardHouse::Slytherin);
    auto *inner = new HarryPotterScope;
    outer.setContent(inner);
    // A scope of another type sits between the leaf and the inner scope. Lookups for
    // HarryPotterScope have to pass through it, and those for RickMortyScope must stop at it.
    auto *rick = new RickMortyScope;
    inner->setContent(rick);
    auto *leaf = new QWidget;
    rick->setContent(leaf);

    // The inner scope is inactive and has no house: it hides the outer one.
    QVERIFY(!HarryPotterScope::isActive(leaf));
    // Gryffindor is the fallback, not the outer scope's Slytherin: the search ends at the inner
    // scope even though that one has no house set.
    QCOMPARE(HarryPotterScope::houseOf(leaf), WizardHouse::Gryffindor);
    inner->setActive(true);
    inner->setHouse(WizardHouse::Hufflepuff);
    QVERIFY(HarryPotterScope::isActive(leaf));
    QCOMPARE(HarryPotterScope::houseOf(leaf), WizardHouse::Hufflepuff);

    rick->setWorld(RickMortyWorld::Microverse);
    // World and theme are separate settings: giving the scope a world does not make it themed.
    QVERIFY(!RickMortyScope::isThemed(leaf));
    QCOMPARE(RickMortyScope::worldOf(leaf), std::optional(RickMortyWorld::Microverse));
    rick->setThemed(true);
    QVERIFY(RickMortyScope::isThemed(leaf));

    QCOMPARE(HarryPotterScope::maybeOf(leaf), inner);
    // Asked from the inner scope itself, the search begins above it and so reaches the outer one.
    QCOMPARE(HarryPotterScope::maybeOf(inner), &outer);
    QCOMPARE(RickMortyScope::maybeOf(leaf), rick);
    QCOMPARE(SiloScope::maybeOf(leaf), nullptr);
    QCOMPARE(HarryPotterScope::maybeOf(nullptr), nullptr);

    // Only "opened" turns the page over; running alone does not.
    StrangerThingsScope stranger;
    auto *page = new QWidget;
    stranger.setContent(page);
    // The spy is attached after the content is set, so it counts only the setters that follow.
    QSignalSpy changes(&stranger, &ExperienceScope::changed);
    stranger.setActive(true);
    QVERIFY(!StrangerThingsScope::isOpened(page));
    stranger.setOpened(true);
    stranger.setOpened(true);
    QVERIFY(StrangerThingsScope::isOpened(page));
    // Three setter calls, two notices: activating and opening each change something, while opening
    // a second time does not.
    QCOMPARE(changes.count(), 2);
    QCOMPARE(StrangerThingsScope::maybeOf(page), &stranger);
}

// The rows are measured against a scope that starts inactive, unthemed and transitioning. The
// first row repeats exactly these values and so expects no notice, while the last changes all
// three and still expects one.
void ExperienceScopesTest::settingsChangedTogetherNotifyOnce_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("themed");
    QTest::addColumn<bool>("transitioning");
    QTest::addColumn<int>("notified");
    QTest::newRow("nothing changes") << false << false << true << 0;
    QTest::newRow("one changes") << true << false << true << 1;
    QTest::newRow("all change") << true << true << false << 1;
}

void ExperienceScopesTest::settingsChangedTogetherNotifyOnce()
{
    QFETCH(bool, active);
    QFETCH(bool, themed);
    QFETCH(bool, transitioning);
    QFETCH(int, notified);
    InterstellarScope scope;
    // Set before the handler is connected, so this change is not counted and a row with false is a
    // real change later.
    scope.setTransitioning(true);
    auto *page = new QWidget;
    scope.setContent(page);
    int notices = 0;
    bool themedWhenNotified = false;
    // The handler looks the theme up through the page, which shows that the new values are already
    // in place when the notice arrives.
    connect(&scope, &ExperienceScope::changed, page, [&] {
        ++notices;
        themedWhenNotified = InterstellarScope::isThemed(page);
    });
    {
        ExperienceScope::NotifyOnce once(&scope);
        {
            // Nested, as a step inside a step: only the outer end notifies.
            ExperienceScope::NotifyOnce inner(&scope);
            scope.setActive(active);
            scope.setThemed(themed);
        }
        // Set after the inner guard has ended but inside the outer one: a notice sent by the inner
        // end would already show in the count checked next.
        scope.setTransitioning(transitioning);
        QCOMPARE(notices, 0);
    }
    QCOMPARE(notices, notified);
    if (notified)
        QCOMPARE(themedWhenNotified, themed);
    // Past its end, each setting notifies on its own again.
    scope.setActive(!active);
    // The opposite of the row's value is certain to be a real change, so exactly one more notice
    // is due.
    QCOMPARE(notices, notified + 1);
}

void ExperienceScopesTest::scopeItselfIsNotAbove()
{
    SiloScope scope;
    scope.setActive(true);
    QVERIFY(!SiloScope::isActive(&scope));
    auto *child = new QWidget;
    scope.setContent(child);
    QVERIFY(SiloScope::isActive(child));
}

void ExperienceScopesTest::watcherFollowsChanges()
{
    SiloScope scope;
    auto *child = new QWidget;
    scope.setContent(child);
    int calls = 0;
    new ExperienceScopeWatcher(child, [&] { ++calls; });
    scope.setActive(true);
    // Only the setting is counted; neither attaching the child earlier nor creating the watcher
    // adds a call.
    QCOMPARE(calls, 1);
    scope.setActive(true);   // no real change, no call
    QCOMPARE(calls, 1);
    scope.setActive(false);
    QCOMPARE(calls, 2);
}

void ExperienceScopesTest::watcherFollowsReparenting()
{
    QWidget plain;
    InterstellarScope scope;
    scope.setThemed(true);
    auto *child = new QWidget(&plain);
    int calls = 0;
    new ExperienceScopeWatcher(child, [&] { ++calls; });
    // The scope was themed before the child arrived, so the move alone has to produce the call.
    child->setParent(&scope);
    QCOMPARE(calls, 1);
    QVERIFY(InterstellarScope::isThemed(child));
    scope.setThemed(false);
    QCOMPARE(calls, 2);
    child->setParent(&plain);
    QCOMPARE(calls, 3);
    scope.setThemed(true);   // no longer below that scope
    QCOMPARE(calls, 3);
}

void ExperienceScopesTest::watcherSeesSubtreeAttachedLater()
{
    MoneyHeistScope scope;
    scope.setThemed(true);
    scope.show();
    auto *container = new QWidget;
    auto *leaf = new QWidget(container);
    int calls = 0;
    new ExperienceScopeWatcher(leaf, [&] { ++calls; });
    // The leaf keeps its direct parent here; only an ancestor gets a new one. The watcher must
    // still notice, and attaching plus showing together may give just one call.
    scope.setContent(container);   // built apart, then attached: the layout shows it
    QVERIFY(testsupport::waitUntil([&] { return leaf->isVisible(); }));
    QCOMPARE(calls, 1);
    QVERIFY(MoneyHeistScope::isThemed(leaf));
}

void ExperienceScopesTest::watcherSeesChangeThatReshowsIt()
{
    // A page that answers the change first by moving its content into a new backdrop, as a themed
    // page does: the content is hidden and shown again while the change is being announced.
    BreakingBadScope scope;
    auto *page = new QWidget;
    scope.setContent(page);
    auto *content = new QWidget(page);
    auto *leaf = new QWidget(content);
    QPointer<QWidget> backdrop;
    new ExperienceScopeWatcher(page, [&] {
        // Detached first, since deleting the old backdrop would delete its children with it.
        // Changing a parent also hides a widget, hence the explicit show calls below.
        content->setParent(nullptr);
        delete backdrop;
        backdrop = new QWidget(page);
        content->setParent(backdrop);
        backdrop->show();
        content->show();
    });
    int calls = 0;
    new ExperienceScopeWatcher(leaf, [&] { ++calls; });
    scope.resize(200, 200);
    scope.show();
    // Showing the scope may already have caused calls, so counting starts afresh before the change
    // under test.
    calls = 0;
    scope.setThemed(true);
    // The leaf is reached both by the announcement and by being hidden and shown again, yet it
    // must be told once per change.
    QCOMPARE(calls, 1);
    QVERIFY(BreakingBadScope::isThemed(leaf));
    scope.setThemed(false);
    QCOMPARE(calls, 2);
}

APP_TEST_MAIN(ExperienceScopesTest)
#include "tst_experience_scopes.moc"
