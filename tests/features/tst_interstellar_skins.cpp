/*
 * Checks the Interstellar skins in two ways: painters are drawn into off-screen images and
 * compared pixel by pixel, and widgets are built and asked for their sizes, fonts, skins and
 * positions. The painter tests work on pure functions of a size and a phase, while the widget
 * tests that animate depend on a manual clock renewed for every test. The page tests wrap a detail
 * page in the experience, bring it to its themed phase through one shared helper, and then look
 * for the themed pieces inside the page. Themed pieces are installed once, before the first test
 * runs.
 */
#include "data/resource.h"
#include "features/detail/post_detail_hero.h"
#include "features/detail/post_detail_page.h"
#include "features/detail/post_hero_play_button.h"
#include "features/special_experience/interstellar/interstellar_chrome.h"
#include "features/special_experience/interstellar/interstellar_experience.h"
#include "features/special_experience/interstellar/interstellar_painters.h"
#include "features/special_experience/interstellar/interstellar_skins.h"
#include "features/special_experience/open_experience.h"
#include "features/special_experience/themed_pieces.h"
#include "shared/layout.h"

#include "manual_animation_clock.h"
#include "test_main.h"

#include <QAbstractButton>
#include <QLabel>
#include <QAbstractScrollArea>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <cmath>

using testsupport::ManualAnimationClock;
using Phase = InterstellarPhase;

namespace {
// Runs the given painting on an opaque black ground, so two results can be compared whole and
// anything brighter than black comes from the painting.
QImage render(QSize size, const std::function<void(QPainter &)> &paint)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined memory. Without this fill, the equality checks would compare
    // leftovers wherever nothing was painted.
    image.fill(Qt::black);
    QPainter painter(&image);
    paint(painter);
    return image;
}

// Measures how much was drawn on the black ground. qGray rounds down, so the very darkest pixels
// count as unlit: a blue of 6 gives 30/32, which is 0, while a blue of 7 gives 1.
int litPixels(const QImage &image)
{
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            lit += qGray(image.pixel(x, y)) > 0;
    return lit;
}

} // namespace

class InterstellarSkinsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { installThemedPieces(); }
    void init() { m_clock = std::make_unique<ManualAnimationClock>(); }
    void cleanup()
    {
        // The window goes first, so its widgets are destroyed while the clock they animate by
        // still exists.
        m_window.reset();
        m_clock.reset();
    }

    void painterTransitStages();
    void equalInputsPaintEqualPictures();
    void aTwinkleRepaintsEveryStarThatChanged_data();
    void aTwinkleRepaintsEveryStarThatChanged();
    void glassPanelRadius_data();
    void glassPanelRadius();
    void heroTitleBySize_data();
    void heroTitleBySize();
    void heroTitleStandsAtTheStart_data();
    void heroTitleStandsAtTheStart();
    void busyPlayButtonIgnoresTaps();
    void detailPageTakesTheSkins();
    void robotKeepsClearOfTheTabs_data();
    void robotKeepsClearOfTheTabs();

private:
    // Aligns the orbit and passes through, until the page is themed.
    void passIntoOrbit(InterstellarExperience *experience);

    std::unique_ptr<ManualAnimationClock> m_clock;
    // Owns the top-level experience in the page tests and stays null in the others. Being declared
    // after the clock, it is also destroyed before it when the fixture itself goes.
    std::unique_ptr<QWidget> m_window;
};

void InterstellarSkinsTest::painterTransitStages()
{
    using namespace Interstellar;
    const QSize size(320, 200);
    // Only the transit value varies, so a difference between two scenes can come from nothing
    // else.
    const auto scene = [size](double transit) {
        return render(size, [&](QPainter &p) { paintAlignment(p, size, {0, 0.3, transit, true}); });
    };
    // At 0 and up to 0.04 no flash and round stars; just past it the stars are streaks.
    QCOMPARE(transitFlash(0), 0.0);
    QCOMPARE(scene(0), scene(0.04));
    QVERIFY(scene(0.045) != scene(0.04));
    // The flash is exactly 0 at 0.28, near full at 0.6 and gone again by 0.92, where a rounding
    // residue is allowed.
    QVERIFY(transitFlash(0.6) > 0.9 && transitFlash(0.28) == 0 && transitFlash(0.92) < 1e-9);
    // The lattice from 0.58, grown by 0.9.
    const auto lattice = [size](double transit) {
        // Paints the lattice alone, without the scene around it, so the count of lit pixels stands
        // for how far it has grown.
        return litPixels(render(size, [&](QPainter &p) { paintTesseractLines(p, size, transit); }));
    };
    QCOMPARE(latticeGrowth(0.58), 0.0);
    QCOMPARE(lattice(0.58), 0);
    QVERIFY(lattice(0.7) > 0);
    QVERIFY(lattice(0.8) > lattice(0.7));
    QCOMPARE(latticeGrowth(0.9), 1.0);
    // Growth is complete at 0.9, so the rest of the transit must not light any more pixels.
    QCOMPARE(lattice(1.0), lattice(0.9));
    // A very small area still draws.
    QVERIFY(litPixels(render({24, 16}, [](QPainter &p) { paintAlignment(p, {24, 16}, {0, 0, 0, false}); })) > 0);
}

// Every picture must follow from its arguments alone. A painter that read the time or drew fresh
// random numbers would differ between two calls and fail here.
void InterstellarSkinsTest::equalInputsPaintEqualPictures()
{
    using namespace Interstellar;
    const QSize size(300, 180);
    const AlignmentFrame frame{1.2, 0.37, 0.66, false};
    QCOMPARE(render(size, [&](QPainter &p) { paintAlignment(p, size, frame); }),
             render(size, [&](QPainter &p) { paintAlignment(p, size, frame); }));
    QCOMPARE(render(size, [&](QPainter &p) { paintChrome(p, size, 0.5); }),
             render(size, [&](QPainter &p) { paintChrome(p, size, 0.5); }));
    // Guards the comparison above: a chrome that ignored its phase would also paint equal
    // pictures.
    QVERIFY(render(size, [&](QPainter &p) { paintChrome(p, size, 0.5); })
            != render(size, [&](QPainter &p) { paintChrome(p, size, 0.1); }));
    QCOMPARE(render(size, [&](QPainter &p) { paintBackdrop(p, size); }),
             render(size, [&](QPainter &p) { paintBackdrop(p, size); }));
}

void InterstellarSkinsTest::aTwinkleRepaintsEveryStarThatChanged_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    // Phases are fractions of the ambient cycle, so 17 ms becomes 17 / kAmbientMs.
    const double frame = 17.0 / InterstellarExperience::kAmbientMs;
    QTest::newRow("one frame") << 0.25 << 0.25 + frame;
    QTest::newRow("a second") << 0.6 << 0.6 + 1000.0 / InterstellarExperience::kAmbientMs;
    // One frame across the wrap, from just below 1 to just above 0. The step is a single frame but
    // the numbers differ by almost 1, so this row does not enter the small-step check at the end
    // of the test.
    QTest::newRow("the cycle restarts") << 1 - frame / 2 << frame / 2;
}

// Paints the chrome at both phases and collects the boxes of the stars whose alpha differs. A
// changed pixel outside those boxes fails, which is what lets a repaint be limited to them.
void InterstellarSkinsTest::aTwinkleRepaintsEveryStarThatChanged()
{
    using namespace Interstellar;
    QFETCH(double, from);
    QFETCH(double, to);
    const QSize size(1280, 720);
    const QImage before = render(size, [&](QPainter &p) { paintChrome(p, size, from); });
    const QImage after = render(size, [&](QPainter &p) { paintChrome(p, size, to); });
    // The position in this list is also the star number passed to chromeStarAlpha, so both must
    // keep the same order.
    const QList<QRectF> boxes = chromeStarBoxes(size);
    QRegion change;
    for (int i = 0; i < boxes.size(); ++i) {
        // Compared exactly, so even a tiny change of alpha brings in the star's box. toAlignedRect
        // rounds outwards: a box from 10.3 to 12.6 covers pixels 10 to 12, so the soft edges are
        // included.
        if (chromeStarAlpha(i, from) != chromeStarAlpha(i, to))
            change += boxes[i].toAlignedRect();
    }
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (before.pixel(x, y) != after.pixel(x, y))
                QVERIFY2(change.contains(QPoint(x, y)), qPrintable(QStringLiteral("(%1, %2) changed outside").arg(x).arg(y)));
        }
    }
    // The arcs stand still, and within one frame most stars keep their alpha.
    if (std::abs(to - from) < 0.001)
        QVERIFY(change.rectCount() < boxes.size() / 2);
}

void InterstellarSkinsTest::glassPanelRadius_data()
{
    QTest::addColumn<qreal>("asked");
    QTest::addColumn<qreal>("given");
    // The rows lie on either side of 14: a larger radius is brought down to it, a smaller one is
    // kept.
    QTest::newRow("24 gets 14") << qreal(24) << qreal(14);
    QTest::newRow("8 keeps 8") << qreal(8) << qreal(8);
}

void InterstellarSkinsTest::glassPanelRadius()
{
    QFETCH(qreal, asked);
    QFETCH(qreal, given);
    InterstellarScope scope;
    scope.setThemed(true);
    GlassPanelOptions options;
    options.radius = asked;
    auto *panel = new GlassPanel(new QLabel(QStringLiteral("x")), options);
    scope.setContent(panel);
    scope.show();
    QCOMPARE(panel->skin(), PanelSkin::InterstellarGlass);
    auto *glass = panel->findChild<InterstellarGlassPanel *>();
    QVERIFY(glass);
    QCOMPARE(glass->radius(), given);
    QCOMPARE(glass->objectName(), QStringLiteral("interstellar-glass-panel"));
    // The same live panel must drop its skin when the scope changes, without being rebuilt.
    scope.setThemed(false);
    QCOMPARE(panel->skin(), PanelSkin::Plain);
}

void InterstellarSkinsTest::heroTitleBySize_data()
{
    QTest::addColumn<bool>("compact");
    QTest::addColumn<int>("size");
    QTest::addColumn<qreal>("spacing");
    QTest::newRow("narrow") << true << 30 << qreal(1.8);
    QTest::newRow("wide") << false << 48 << qreal(3.2);
}

void InterstellarSkinsTest::heroTitleBySize()
{
    QFETCH(bool, compact);
    QFETCH(int, size);
    QFETCH(qreal, spacing);
    std::unique_ptr<QWidget> made(ThemedPieces::interstellarHeroTitle(QStringLiteral("Interstellar"), compact));
    auto *title = qobject_cast<InterstellarHeroTitle *>(made.get());
    QVERIFY(title);
    QCOMPARE(title->titleFont().pixelSize(), size);
    // QFont stores letter spacing in steps of 1/64 pixel, so 1.8 and 3.2 do not come back exactly.
    QVERIFY(std::abs(title->titleFont().letterSpacing() - spacing) < 0.02);
    QCOMPARE(title->titleFont().weight(), QFont::ExtraBold);
    QCOMPARE(title->accessibleName(), QStringLiteral("Interstellar"));
    // Line breaks depend on the width, so the title is given its size before its lines are read.
    title->resize(600, title->heightForWidth(600));
    QCOMPARE(title->lines(), QStringList{QStringLiteral("Interstellar")});
    // A long title keeps to two lines, cut at the end.
    std::unique_ptr<QWidget> longer(ThemedPieces::interstellarHeroTitle(QString(QStringLiteral("Endurance ")).repeated(20), compact));
    // 200 characters cannot fit two lines of 300 pixels at either font size, so the limit of two
    // lines has to take effect.
    longer->resize(300, 200);
    QCOMPARE(static_cast<InterstellarHeroTitle *>(longer.get())->lines().size(), 2);
    QVERIFY(longer->heightForWidth(300) > title->heightForWidth(600));
}

void InterstellarSkinsTest::heroTitleStandsAtTheStart_data()
{
    QTest::addColumn<bool>("compact");
    QTest::addColumn<QString>("title");
    QTest::newRow("wide, one line") << false << QStringLiteral("Interstellar");
    QTest::newRow("narrow, one line") << true << QStringLiteral("Interstellar");
    QTest::newRow("wide, two lines") << false << QStringLiteral("Interstellar: The Endurance Mission Beyond Saturn");
}

void InterstellarSkinsTest::heroTitleStandsAtTheStart()
{
    // Like every themed title, the block starts at the hero's left, as wide as its widest row; its
    // rows read from the block's right-hand edge.
    QFETCH(bool, compact);
    QFETCH(QString, title);
    std::unique_ptr<QWidget> made(ThemedPieces::interstellarHeroTitle(title, compact));
    auto *block = static_cast<InterstellarHeroTitle *>(made.get());
    const int width = compact ? 330 : 691;
    block->resize(width, block->heightForWidth(width));
    QImage image(block->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(60, 60, 60));
    // DrawChildren alone leaves out the window background, which would otherwise cover the grey
    // ground that the brightness tests below rely on.
    block->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // What is drawn lighter than the ground (the shadow is darker); of it, the off-white title and the
    // amber caption, told apart by their blue.
    int left = width, titleRight = -1, captionRight = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The ground has a grey of 60, so 100 leaves a margin and the faintest blended edges
            // are not taken for the start of the block.
            if (qGray(pixel.rgb()) > 100)
                left = std::min(left, x);
            // A pixel such as (240, 235, 225) counts as title, and one such as (230, 170, 80) as
            // caption. Blends that match neither are skipped, so the two right-hand edges come
            // from solid strokes.
            if (qGray(pixel.rgb()) > 200 && pixel.blue() > 200)
                titleRight = std::max(titleRight, x);
            else if (pixel.red() > 170 && pixel.blue() < 130)
                captionRight = std::max(captionRight, x);
        }
    }
    // left starts at the full width, so a block that painted nothing light fails here.
    QVERIFY2(left <= 8, qPrintable(QString::number(left)));
    QVERIFY(titleRight <= block->blockWidth());
    // Both rows must end at the same edge. A few pixels are allowed because glyphs need not reach
    // the edge of their own box.
    QVERIFY2(std::abs(captionRight - titleRight) <= 6, qPrintable(QStringLiteral("%1 %2").arg(captionRight).arg(titleRight)));
    // A single line must leave room beside it: at a width of 691 the block stays under 552.8. A
    // block that merely filled the width would fail. Two lines may need the whole width, so they
    // are exempt.
    if (block->lines().size() == 1)
        QVERIFY(block->blockWidth() < width * 0.8);
}

// Needs a living clock and an experience already shown. The calls must keep this order: alignment
// starts, three steps turn the orbit into line, and only then is the passage asked for.
void InterstellarSkinsTest::passIntoOrbit(InterstellarExperience *experience)
{
    experience->startAlignment();
    for (int i = 0; i < 3; ++i)
        experience->rotateOrbit(-1);
    experience->passThrough();
    // The passage is animated, so nothing moves until the clock is advanced. The wait ends as soon
    // as the phase is themed; pending events are then delivered so the new pieces are laid out
    // before a test looks at them.
    m_clock->advanceUntil(3000, [experience] { return experience->phase() == Phase::themed; }, 50);
    QCoreApplication::processEvents();
}

void InterstellarSkinsTest::busyPlayButtonIgnoresTaps()
{
    int plays = 0;
    // Starts busy, and counts plays through the callback, so a tap that is swallowed can be told
    // from one that gets through.
    std::unique_ptr<ThemedPieces::ThemedPlayButton> made(ThemedPieces::interstellarOrbitalPlayButton(true, [&plays] { ++plays; }));
    auto *button = qobject_cast<InterstellarOrbitalPlayButton *>(made.get());
    QVERIFY(button);
    QCOMPARE(button->size(), QSize(126, 126));
    button->show();
    QVERIFY(button->isBusy());
    auto *centre = static_cast<QAbstractButton *>(button->centreButton());
    QCOMPARE(centre->toolTip(), QStringLiteral("پخش از مدار اندورنس"));
    QTest::mouseClick(centre, Qt::LeftButton);
    QCOMPARE(plays, 0);
    button->setBusy(false);
    // The same click as before now plays once, which shows that the busy state alone had stopped
    // it.
    QTest::mouseClick(centre, Qt::LeftButton);
    QCOMPARE(plays, 1);
    QVERIFY(button->isTurning());
    // Taken before the clock moves, so only the gain is measured. turn() counts whole turns: a
    // quarter of kTurnMs must add 0.25.
    const double before = button->turn();
    m_clock->advance(InterstellarOrbitalPlayButton::kTurnMs / 4, 100);
    QVERIFY(std::abs(button->turn() - before - 0.25) < 0.02);
}

void InterstellarSkinsTest::detailPageTakesTheSkins()
{
    // The resource is built from literal JSON and the task finishes at once, so the page waits for
    // nothing from outside.
    auto *page = new PostDetailPage(Resource::fromJson(Json{{"title", "Interstellar"}, {"id", 406}, {"slug", "interstellar"}}),
                                    []() -> QCoro::Task<> { co_return; });
    auto *experience = qobject_cast<InterstellarExperience *>(
        createExperience(ExperienceKind::Interstellar, QStringLiteral("interstellar-interstellar-406"), page));
    m_window.reset(experience);
    experience->resize(1280, 720);
    experience->show();
    PostDetailHero *hero = page->hero();
    // Makes sure the frame is absent before the passage, so finding it afterwards is the work of
    // the theme.
    QVERIFY(!hero->findChild<InterstellarHeroFrame *>());
    passIntoOrbit(experience);
    QVERIFY(hero->findChild<InterstellarHeroFrame *>());
    QVERIFY(hero->title()->findChild<InterstellarHeroTitle *>());
    QVERIFY(hero->poster()->findChild<InterstellarPosterFrame *>());
    QVERIFY(hero->playButton()->findChild<InterstellarOrbitalPlayButton *>());
    QVERIFY(page->findChild<InterstellarDetailBackdrop *>());
    // The themed title stands taller than the plain one and the hero gives it its height.
    QVERIFY(hero->title()->height() >= hero->title()->findChild<InterstellarHeroTitle *>()->heightForWidth(hero->title()->width()));
    // Leaving is animated too. The plain page is checked only once the experience is idle and
    // pending events have been handled.
    experience->exit();
    m_clock->advanceUntil(1000, [experience] { return experience->isIdle(); }, 20);
    QCoreApplication::processEvents();
    QVERIFY(!hero->findChild<InterstellarHeroFrame *>());
    QVERIFY(!hero->playButton()->findChild<InterstellarOrbitalPlayButton *>());
}

void InterstellarSkinsTest::robotKeepsClearOfTheTabs_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("atTheTop");
    // Up to 900 high the tabs' head stands where the robot's corner is until the page is scrolled; at
    // 1080 it stands above it.
    QTest::newRow("1280 x 720") << QSize(1280, 720) << false;
    QTest::newRow("1600 x 900") << QSize(1600, 900) << false;
    QTest::newRow("1920 x 1080") << QSize(1920, 1080) << true;
}

// Scrolls a long page in small steps and checks at each one that the robot, when present, overlaps
// neither the tab bar nor a visible section heading, and stands in its fixed corner.
void InterstellarSkinsTest::robotKeepsClearOfTheTabs()
{
    QFETCH(QSize, window);
    QFETCH(bool, atTheTop);
    QString story;
    // Repeats the sentence until the plot is long enough for the page to scroll well past the
    // tabs.
    for (int i = 0; i < 60; ++i)
        story += QStringLiteral("گروهی از کاوشگران از کرمچاله می\u200Cگذرند تا خانه\u200Cای تازه برای بشر بیابند. ");
    auto *page = new PostDetailPage(
        Resource::fromJson(Json{{"title", "Interstellar"}, {"id", 406}, {"slug", "interstellar"}, {"plot", story.toStdString()}}),
        []() -> QCoro::Task<> { co_return; });
    auto *experience = qobject_cast<InterstellarExperience *>(
        createExperience(ExperienceKind::Interstellar, QStringLiteral("interstellar-interstellar-406"), page));
    m_window.reset(experience);
    // As the application lays it out: the tabs' column at the left.
    experience->setLayoutDirection(Qt::RightToLeft);
    experience->resize(window);
    experience->show();
    passIntoOrbit(experience);
    InterstellarPageChrome *chrome = experience->pageChrome();
    QVERIFY(chrome);
    auto *tabs = page->findChild<QWidget *>(QStringLiteral("detail-tabs"));
    auto *bar = page->findChild<QWidget *>(QStringLiteral("detail-tabs-bar"));
    QVERIFY(tabs && bar);
    // Goes through global coordinates, because the tabs and the chrome sit in different parents.
    // It must be called again after each scroll, since the widgets have moved.
    const auto inChrome = [chrome](const QWidget *widget) {
        return QRect(chrome->mapFromGlobal(widget->mapToGlobal(QPoint())), widget->size());
    };
    QAbstractScrollArea *scroller = nullptr;
    // The page may hold several scroll areas; the one with the tallest viewport is taken as the
    // page's own, and the first found wins a tie.
    for (QAbstractScrollArea *area : page->findChildren<QAbstractScrollArea *>()) {
        if (!scroller || area->viewport()->height() > scroller->viewport()->height())
            scroller = area;
    }
    // A scroll bar clamps its value to its maximum, so with less than 400 the later steps would
    // all test the same position.
    QVERIFY(scroller && scroller->verticalScrollBar()->maximum() > 400);
    QCOMPARE(chrome->robot() != nullptr, atTheTop);
    int shownAt = -1;
    for (int offset = 0; offset <= 400; offset += 20) {
        scroller->verticalScrollBar()->setValue(offset);
        // Lets the page and the chrome react to the new offset before any geometry is read.
        QCoreApplication::processEvents();
        QList<const SectionHeader *> headings;
        for (const SectionHeader *candidate : tabs->findChildren<const SectionHeader *>()) {
            // Headings on hidden tabs are left out. Those merely scrolled out of view still count
            // as visible to Qt and are checked as well.
            if (candidate->isVisible())
                headings.append(candidate);
        }
        QVERIFY(!headings.isEmpty());
        // Asked for afresh at every step, because the robot comes and goes with the scrolling.
        // Null means it is keeping out of the way, which is allowed here.
        if (const InterstellarPageRobot *robot = chrome->robot()) {
            QVERIFY2(!robot->geometry().intersects(inChrome(bar)), qPrintable(QString::number(offset)));
            for (const SectionHeader *heading : std::as_const(headings))
                QVERIFY2(!robot->geometry().intersects(inChrome(heading)), qPrintable(QString::number(offset)));
            // QRect's bottom is its last row inside, hence the extra 1: in a chrome 720 high the
            // robot ends at row 697, leaving 22 rows free below.
            QCOMPARE(robot->geometry().bottomLeft(), QPoint(18, chrome->height() - 22 - 1));
            if (shownAt < 0)
                shownAt = offset;
        }
    }
    // Once the tabs have scrolled past its corner, the robot stands there.
    QVERIFY(shownAt >= 0);
    QCOMPARE(chrome->robot() != nullptr, true);
}

// The test class is declared in this .cpp, so its moc output has to be included after it, or the
// meta-object the runner needs would not be linked.
APP_TEST_MAIN(InterstellarSkinsTest)
#include "tst_interstellar_skins.moc"
