/*
 * Drives the Breaking Bad experience through its states: idle, open lab, solved and themed page,
 * ventilation, and idle again. toggle() opens or leaves, complete() solves, and the download tab,
 * reduced motion and the app's lifecycle can cut a state short. Each test starts from emptied
 * preferences, moves animations with a manual clock, and reads the event counters back from the
 * preference store, polling because they are written asynchronously. The last tests paint the
 * workbench and the mist into images and check single pixels.
 */
#include "features/special_experience/breaking_bad/breaking_bad_blueprint.h"
#include "features/special_experience/breaking_bad/breaking_bad_experience.h"
#include "data/resource.h"
#include "features/detail/post_detail_hero.h"
#include "features/detail/post_detail_page.h"
#include "features/special_experience/breaking_bad/breaking_bad_skins.h"
#include "features/special_experience/themed_pieces.h"
#include "features/special_experience/open_detail_look.h"
#include "features/special_experience/breaking_bad/breaking_bad_lab.h"
#include "features/special_experience/breaking_bad/breaking_bad_painters.h"
#include "features/special_experience/special_experience_store.h"
#include "platform/preference_store.h"
#include "platform/app_lifecycle.h"
#include "platform/reduced_motion.h"

#include "manual_animation_clock.h"
#include "test_main.h"
#include "wait.h"

#include <QAbstractButton>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using testsupport::waitTask;

namespace {

PreferenceStore *prefs()
{
    return waitTask(PreferenceStore::open());
}

// A counter that was never written reads as 0, which is what init() leaves behind by removing
// every key.
qint64 count(SpecialExperienceEvent event)
{
    return prefs()->getInt(SpecialExperienceStore::counterKey(event)).value_or(0);
}

// A page with the action row's button inside it, as the detail page has.
struct Page {
    // Nothing here deletes the widget: it is handed to the experience in make() and outlives this
    // short-lived struct.
    QWidget *widget = new QWidget;
    QAbstractButton *button = nullptr;
    Page()
    {
        auto *layout = new QVBoxLayout(widget);
        // The factory returns a plain QWidget. The cast is unchecked and relies on the
        // experience's button being a QAbstractButton.
        button = static_cast<QAbstractButton *>(createExperienceButton(ExperienceKind::BreakingBad, widget));
        layout->addWidget(button);
        layout->addStretch();
    }
};

} // namespace

class BreakingBadExperienceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void registeredForItsKind();
    void creationRecordsSeenAndClaimsThePulse();
    void startsAndReplaysAreCounted();
    void solvingThemesThePage();
    void blueprintLiesOverTheThemedPage();
    void solvedPageTakesTheLabSkins();
    void escapeAndToggle();
    void downloadTabClosesTheLab();
    void downloadTabKeepsTheTheme();
    void reducedMotionLeavesAtOnce();
    void leavingTheResumedStateEndsTheExit();
    void buttonTakesNoRoomWithoutScope();
    void workbenchFill_data();
    void workbenchFill();
    void mistOvals_data();
    void mistOvals();

private:
    std::unique_ptr<testsupport::ManualAnimationClock> m_clock;
    std::unique_ptr<SpecialExperienceStore> m_store;
    std::unique_ptr<QWidget> m_window;
    // Points to the widget that m_window owns, so it is valid only until m_window is reset.
    // m_button likewise belongs to the page inside that window.
    BreakingBadExperience *m_experience = nullptr;
    QAbstractButton *m_button = nullptr;

    void make(const QString &key = QStringLiteral("breaking-bad"));
};

void BreakingBadExperienceTest::init()
{
    PreferenceStore *store = prefs();
    // Counters and the claimed discovery pulse live in the preferences. Left over from an earlier
    // test, they would change the counts and keep the pulse from showing.
    for (const QString &key : store->keys())
        store->remove(key);
    // Made before any experience, so that the animations a test starts can be moved by advance()
    // instead of by real waiting.
    m_clock = std::make_unique<testsupport::ManualAnimationClock>();
    m_store = std::make_unique<SpecialExperienceStore>();
}

void BreakingBadExperienceTest::cleanup()
{
    // The window goes first because the experience inside it was given a raw pointer to m_store.
    m_window.reset();
    m_experience = nullptr;
    // Lets the store finish what the experience asked of it before the store goes.
    waitTask(m_store->claimDiscovery());
    m_store.reset();
    m_clock.reset();
    // Reduced motion and the lifecycle state are shared by the whole process, so they are put back
    // for the next test.
    reducedMotion().setPrefersReducedMotion(false);
    appLifecycle().setState(AppLifecycleState::resumed);
}

void BreakingBadExperienceTest::make(const QString &key)
{
    Page page;
    m_button = page.button;
    m_experience = new BreakingBadExperience(key, page.widget, m_store.get());
    // A second call within one test deletes the previous window here, after the new experience has
    // been built on the same store.
    m_window.reset(m_experience);
    m_experience->resize(800, 600);
    m_experience->show();
    // Keyboard focus needs an active window; the tests that send keys to the button depend on it.
    QApplication::setActiveWindow(m_experience);
    QVERIFY(QTest::qWaitForWindowExposed(m_experience));
}

void BreakingBadExperienceTest::registeredForItsKind()
{
    // Goes through the factory with no store passed in, so this experience works with the
    // process's own store and not with m_store.
    std::unique_ptr<QWidget> experience(createExperience(ExperienceKind::BreakingBad, QStringLiteral("s"), new QWidget));
    QVERIFY(dynamic_cast<BreakingBadExperience *>(experience.get()));
    QCOMPARE(experience->objectName(), QStringLiteral("breaking-bad-experience"));
    QVERIFY(experienceChild(experience.get()));
    experience.reset();
    // The process's store finishes what this experience asked before the next test clears it.
    waitTask(specialExperienceStore().claimDiscovery());
}

void BreakingBadExperienceTest::creationRecordsSeenAndClaimsThePulse()
{
    make();
    // The claim is answered asynchronously, so the pulse is polled for and not checked at once.
    QTRY_VERIFY(m_experience->showDiscoveryPulse());
    QCOMPARE(count(SpecialExperienceEvent::seen), 1);
    QVERIFY(m_experience->breakingBadScope()->showDiscoveryPulse());
    // Another title's page: seen again, and the pulse was already claimed.
    make(QStringLiteral("breaking-bad-2008"));
    QTRY_COMPARE(count(SpecialExperienceEvent::seen), 2);
    // A discovery can be claimed once per store, so this claim is refused. Waiting for it also
    // gives the second experience's own claim time to be answered before the pulse is checked.
    QVERIFY(waitTask(m_store->claimDiscovery()) == false);
    QVERIFY(!m_experience->showDiscoveryPulse());
}

void BreakingBadExperienceTest::startsAndReplaysAreCounted()
{
    // The lab is already open when the claim answers: no pulse.
    make();
    m_experience->toggle();
    QVERIFY(m_experience->active());
    QTRY_COMPARE(count(SpecialExperienceEvent::started), 1);
    QVERIFY(!m_experience->showDiscoveryPulse());
    // An unsolved lab has nothing to ventilate, so this toggle closes it at once.
    m_experience->toggle();
    QVERIFY(!m_experience->active());
    m_experience->toggle();
    // The second opening counts as a replay and not as another start. Waiting for the replay first
    // makes the unchanged start count below meaningful.
    QTRY_COMPARE(count(SpecialExperienceEvent::replayed), 1);
    QCOMPARE(count(SpecialExperienceEvent::started), 1);
    QCOMPARE(m_button->toolTip(), QStringLiteral("خروج از تجربه"));
}

void BreakingBadExperienceTest::solvingThemesThePage()
{
    make();
    // Completing counts only while the lab is open; in the idle state the call is ignored.
    m_experience->complete();
    QVERIFY2(!m_experience->completed(), "an idle experience cannot be completed");
    m_experience->toggle();
    m_experience->complete();
    QVERIFY(m_experience->completed());
    QVERIFY(m_experience->showMist());
    QVERIFY(m_experience->mist());
    // The same mist widget serves both ways: rising after solving, venting on the way out.
    QVERIFY(!m_experience->mist()->isVenting());
    QCOMPARE(m_experience->mist()->height(), 160);
    QCOMPARE(m_experience->mist()->width(), 800);
    QVERIFY(BreakingBadScope::isThemed(m_experience->child()));
    QTRY_COMPARE(count(SpecialExperienceEvent::completed), 1);
    // Solving an already solved page changes nothing, so the completed count stays at 1.
    m_experience->complete();
    QTRY_COMPARE(count(SpecialExperienceEvent::seen), 1);
    QCOMPARE(count(SpecialExperienceEvent::completed), 1);
    // The mist rises once, then the page stays themed.
    m_clock->advance(LabMist::kRise.count() + 100);
    QVERIFY(!m_experience->showMist());
    QVERIFY(m_experience->completed());
}

void BreakingBadExperienceTest::blueprintLiesOverTheThemedPage()
{
    make();
    m_experience->toggle();
    // Opening the lab alone brings no blueprint; it arrives with the theme.
    QVERIFY(!m_experience->atmosphere());
    m_experience->complete();
    LabAtmosphere *blueprint = m_experience->atmosphere();
    QVERIFY(blueprint);
    QCOMPARE(blueprint->objectName(), QStringLiteral("lab-blueprint"));
    QCOMPARE(blueprint->geometry(), m_experience->stage()->rect());
    QVERIFY(blueprint->isRunning());
    // Over the page, below the mist and the completion bar.
    const QObjectList layers = m_experience->stage()->children();
    // Qt draws sibling widgets in the order of the parent's child list, so a lower index lies
    // further down.
    QVERIFY(layers.indexOf(blueprint) < layers.indexOf(m_experience->mist()));
    QVERIFY(layers.indexOf(blueprint) < layers.indexOf(m_experience->completionBar()));
    // It keeps its arrangement while themed and stands still under reduced motion.
    const QPointF origin = blueprint->bodies()[0].origin;
    m_clock->advance(1000);
    QVERIFY(blueprint->progress() > 0);
    reducedMotion().setPrefersReducedMotion(true);
    // The same object must remain: reduced motion stops the blueprint and sets its progress back
    // to 0, but does not build a new one, which could place its bodies elsewhere.
    QCOMPARE(m_experience->atmosphere(), blueprint);
    QVERIFY(!blueprint->isRunning());
    QCOMPARE(blueprint->progress(), 0.0);
    QCOMPARE(blueprint->bodies()[0].origin, origin);
    // Leaving the theme takes it away.
    m_experience->toggle();
    QVERIFY(!m_experience->completed());
    QVERIFY(!m_experience->atmosphere());
}

void BreakingBadExperienceTest::solvedPageTakesTheLabSkins()
{
    installThemedPieces();
    const Resource post = Resource::fromJson(Json::parse(R"({"id": 401, "slug": "breaking-bad", "title": "Breaking Bad", "post_type": "tv_show"})"));
    // A real detail page is needed for the hero and its title, so make() is not used here. The
    // callback finishes at once and loads nothing.
    auto *page = new PostDetailPage(post, []() -> QCoro::Task<> { co_return; });
    m_experience = new BreakingBadExperience(QStringLiteral("breaking-bad"), page, m_store.get());
    m_window.reset(m_experience);
    m_experience->resize(1280, 720);
    m_experience->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_experience));
    // Kept across the whole test: the skin is looked for as a child of this same title, before,
    // during and after the theme.
    DetailHeroTitle *title = page->hero()->title();
    QVERIFY(!title->findChild<LabSkin::LabBreakingBadTitle *>());
    m_experience->toggle();
    m_experience->complete();
    // The hero's title is spelt in tiles and the page lies on the lab's ground.
    auto *lab = title->findChild<LabSkin::LabBreakingBadTitle *>();
    QVERIFY(lab);
    QCOMPARE(lab->accessibleName(), QStringLiteral("Breaking Bad"));
    QVERIFY(page->hero()->findChild<QWidget *>(QStringLiteral("lab-hero-glow")));
    QVERIFY(page->findChild<QWidget *>(QStringLiteral("lab-page-backdrop")));
    // Leaving restores the plain page.
    reducedMotion().setPrefersReducedMotion(true);
    m_experience->toggle();
    QVERIFY(!title->findChild<LabSkin::LabBreakingBadTitle *>());
    QVERIFY(!page->findChild<QWidget *>(QStringLiteral("lab-page-backdrop")));
}

void BreakingBadExperienceTest::escapeAndToggle()
{
    make();
    // The keys are sent to the button, as they would be with focus on it; Escape has to reach the
    // experience from there.
    m_button->setFocus();
    QVERIFY(m_button->hasFocus());
    // Idle: Escape passes on.
    QTest::keyClick(m_button, Qt::Key_Escape);
    QVERIFY(!m_experience->active());
    // The select key presses the focused button.
    QTest::keyClick(m_button, Qt::Key_Return);
    QVERIFY(m_experience->active());
    // An open lab closes.
    QTest::keyClick(m_button, Qt::Key_Escape);
    QVERIFY(!m_experience->active());
    QVERIFY(m_button->hasFocus());
    // A themed page starts the ventilation; a second Escape ends it at once.
    m_experience->toggle();
    m_experience->complete();
    m_button->setFocus();
    QTest::keyClick(m_button, Qt::Key_Escape);
    QVERIFY(m_experience->exiting());
    // While ventilating, the experience counts as both exiting and active; it becomes inactive
    // only when the exit ends.
    QVERIFY(m_experience->active());
    QVERIFY(m_experience->mist() && m_experience->mist()->isVenting());
    QVERIFY(m_experience->breakingBadScope()->exiting());
    QTest::keyClick(m_button, Qt::Key_Escape);
    QVERIFY(!m_experience->active());
    QVERIFY(!m_experience->completed());
    // Left alone, the ventilation ends the experience after its 600 ms.
    m_experience->toggle();
    m_experience->complete();
    m_experience->toggle();
    QVERIFY(m_experience->exiting());
    // Checks both sides of the end: 550 ms in, the exit is still running; 650 ms in, it is over.
    m_clock->advance(LabMist::kVent.count() - 50);
    QVERIFY(m_experience->exiting());
    m_clock->advance(100);
    QVERIFY(!m_experience->active());
    QVERIFY(!m_experience->exiting());
}

void BreakingBadExperienceTest::downloadTabClosesTheLab()
{
    make();
    m_experience->toggle();
    // Goes through the callback that the scope offers to the page's widgets, where the next test
    // calls the experience directly.
    m_experience->breakingBadScope()->onSelectDownloads(true);
    QVERIFY(!m_experience->active());
    // With the lab closed and the download tab selected there is nothing to start or leave, so the
    // button is disabled and its tooltip points back to the information tab.
    QVERIFY(!m_button->isEnabled());
    QCOMPARE(m_button->toolTip(), QStringLiteral("برای تجربه ویژه، تب اطلاعات را باز کن"));
    m_experience->toggle();
    QVERIFY2(!m_experience->active(), "no start while the download tab is selected");
    m_experience->breakingBadScope()->onSelectDownloads(false);
    QVERIFY(m_button->isEnabled());
    QCOMPARE(m_button->toolTip(), QStringLiteral("تجربه ویژه • Breaking Bad"));
}

void BreakingBadExperienceTest::downloadTabKeepsTheTheme()
{
    make();
    m_experience->toggle();
    m_experience->complete();
    m_experience->selectDownloads(true);
    // Unlike an unsolved lab, a themed page survives the switch to downloads. Only the mist goes,
    // and the button stays enabled because it is the way out of the theme.
    QVERIFY(m_experience->completed());
    QVERIFY(!m_experience->showMist());
    QVERIFY(m_button->isEnabled());
    // Leaving with the download tab selected is immediate.
    m_experience->toggle();
    QVERIFY(!m_experience->active());
    // An exit that is running ends when the download tab is selected.
    m_experience->selectDownloads(false);
    m_experience->toggle();
    m_experience->complete();
    m_experience->toggle();
    QVERIFY(m_experience->exiting());
    m_experience->selectDownloads(true);
    QVERIFY(!m_experience->active());
    QVERIFY(!m_experience->exiting());
}

void BreakingBadExperienceTest::reducedMotionLeavesAtOnce()
{
    make();
    m_experience->toggle();
    m_experience->complete();
    m_experience->toggle();
    QVERIFY(m_experience->exiting());
    // Turned on in the middle of the ventilation, it ends the exit at once instead of letting it
    // play out.
    reducedMotion().setPrefersReducedMotion(true);
    QVERIFY(!m_experience->active());
    QVERIFY(!m_experience->breakingBadScope()->motionEnabled());
    m_experience->toggle();
    // Solving still themes the page under reduced motion; it just skips the mist, and leaving is
    // immediate again.
    m_experience->complete();
    QVERIFY2(!m_experience->showMist(), "no mist under reduced motion");
    m_experience->toggle();
    QVERIFY(!m_experience->active());
}

void BreakingBadExperienceTest::leavingTheResumedStateEndsTheExit()
{
    make();
    m_experience->toggle();
    m_experience->complete();
    // Losing the resumed state while the mist rises removes the mist but keeps the theme.
    appLifecycle().setState(AppLifecycleState::inactive);
    QVERIFY(!m_experience->showMist());
    QVERIFY(m_experience->completed());
    appLifecycle().setState(AppLifecycleState::resumed);
    m_experience->toggle();
    QVERIFY(m_experience->exiting());
    // During the ventilation the same loss ends the whole experience, so no half-finished exit is
    // left waiting in the background.
    appLifecycle().setState(AppLifecycleState::hidden);
    QVERIFY(!m_experience->active());
}

void BreakingBadExperienceTest::buttonTakesNoRoomWithoutScope()
{
    QWidget row;
    QWidget *button = createExperienceButton(ExperienceKind::BreakingBad, &row);
    QCOMPARE(button->objectName(), QStringLiteral("breaking-bad-experience-button"));
    // The row has no experience above it. Taking the larger of hint and actual size in each
    // direction means both have to be zero; an invalid hint of -1 does not hide a button that
    // still has a size.
    QCOMPARE(button->sizeHint().expandedTo(button->size()), QSize(0, 0));
}

void BreakingBadExperienceTest::workbenchFill_data()
{
    QTest::addColumn<qreal>("fill");
    QTest::addColumn<int>("litDots");
    QTest::addColumn<qreal>("level");
    // The level is the height of the liquid's surface measured from the top, so it falls as the
    // flask fills: 152 - 23 × fill, with fill held between 0 and 3. Two drops give 152 - 46 = 106,
    // and 7 counts as 3 and gives 83.
    QTest::newRow("empty") << 0.0 << 0 << 152.0;
    QTest::newRow("one drop") << 1.0 << 1 << 129.0;
    QTest::newRow("two drops") << 2.0 << 2 << 106.0;
    QTest::newRow("full") << 3.0 << 3 << 83.0;
    QTest::newRow("below 0 is empty") << -2.0 << 0 << 152.0;
    QTest::newRow("above 3 is full") << 7.0 << 3 << 83.0;
}

void BreakingBadExperienceTest::workbenchFill()
{
    QFETCH(qreal, fill);
    QFETCH(int, litDots);
    QFETCH(qreal, level);
    QCOMPARE(LabPaint::workbenchLevel(fill), level);
    const auto paint = [](qreal value) {
        // The box has the same size as the coordinates used below, so positions in the drawing are
        // pixel positions.
        QImage image(380, 184, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        LabPaint::paintWorkbench(painter, image.size(), value);
        return image;
    };
    const QImage image = paint(fill);
    for (int i = 0; i < 3; ++i) {
        // The three dots are centred at x 177, 190 and 203 and light from the left. QColor::rgb()
        // leaves transparency out, so only the colour is compared.
        const QColor dot = image.pixelColor(177 + 13 * i, 177);
        QCOMPARE(dot.rgb() == QColor::fromRgba(LabPaint::kLime).rgb(), i < litDots);
    }
    if (litDots == 3)
        QCOMPARE(LabPaint::workbenchLiquid(fill).rgb(), QColor::fromRgba(0xFFBFDB72).rgb());
    // Under the surface the liquid shows; an empty flask shows the glass only.
    QCOMPARE(image.pixel(190, 150) != paint(0).pixel(190, 150), litDots > 0);
    // A box of another shape keeps the proportions: the grid is centred with margins beside it.
    QImage wide(760, 184, QImage::Format_ARGB32_Premultiplied);
    wide.fill(Qt::transparent);
    QPainter painter(&wide);
    LabPaint::paintWorkbench(painter, wide.size(), fill);
    painter.end();
    // The 380-wide drawing keeps its scale in the 760-wide box because the height is unchanged,
    // which leaves 190 pixels on each side. x 100 lies in that empty margin, and x 190 of the
    // drawing is found at 190 + 190.
    QCOMPARE(qAlpha(wide.pixel(100, 92)), 0);
    QCOMPARE(wide.pixel(190 + 190, 177), image.pixel(190, 177));
}

void BreakingBadExperienceTest::mistOvals_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("ovals");
    // The count changes exactly at 600, so the rows test both sides of that limit.
    QTest::newRow("narrow") << 599 << 2;
    QTest::newRow("from 600") << 600 << 4;
    QTest::newRow("wide") << 1280 << 4;
}

void BreakingBadExperienceTest::mistOvals()
{
    QFETCH(int, width);
    QFETCH(int, ovals);
    QCOMPARE(LabPaint::mistOvalCount(width), ovals);
    QImage image(width, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // For width 1280 and four ovals, the centres checked below are x 160, 480, 800 and 1120, at y
    // 144, which is 0.9 × 160.
    LabPaint::paintMist(painter, image.size());
    painter.end();
    // Each oval is brightest at its own centre, 0.9 of the height down.
    for (int i = 0; i < ovals; ++i)
        QVERIFY(qAlpha(image.pixel(int(width * (i + 0.5) / ovals), 144)) > 40);
}

APP_TEST_MAIN(BreakingBadExperienceTest)
#include "tst_breaking_bad_experience.moc"
