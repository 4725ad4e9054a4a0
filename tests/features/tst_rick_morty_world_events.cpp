/*
 * Drives the Rick and Morty experience through its worlds on a hand-moved clock and checks what
 * the page's parts, controls and cable do at each moment. Most tests go through enter(), which
 * builds a board of fixed boxes if no page is shown yet, opens the portals, picks a world and
 * stops once that world is applied. From there they step the clock or call the pointer and scroll
 * handlers, then read the artifact controller, the slots and the event widgets. The painter and
 * rope tests need no window and compare numbers or rendered images. cleanup() returns the shared
 * state to its start.
 */
#include "data/resource.h"
#include "features/detail/post_detail_page.h"
#include "features/special_experience/color_matrix.h"
#include "features/special_experience/open_experience.h"
#include "features/special_experience/rick_and_morty/rick_morty_artifacts.h"
#include "features/special_experience/rick_and_morty/rick_morty_cable.h"
#include "features/special_experience/rick_and_morty/rick_morty_chrome.h"
#include "features/special_experience/rick_and_morty/rick_morty_experience.h"
#include "features/special_experience/rick_and_morty/rick_morty_microverse_painters.h"
#include "features/special_experience/rick_and_morty/rick_morty_world_events.h"
#include "features/special_experience/themed_pieces.h"
#include "platform/reduced_motion.h"
#include "shared/backdrop_blur.h"

#include "manual_animation_clock.h"
#include "test_main.h"
#include "wait.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

using testsupport::ManualAnimationClock;
using testsupport::waitUntil;
using Phase = RickMortyPhase;
using Artifact = RickMortyArtifact;
using Theft = RickMortyTheftState;

// Lets the enum travel inside a QVariant, which is how QTest data and signal spies hold their
// values.
Q_DECLARE_METATYPE(RickMortyArtifact)

namespace {

// The experience is resized to this, and expected values are worked out from it: the cable's
// anchor is (1024 - 26, 700 - 30) = (998, 670), and the badge area starts at x = 1024 - 430 = 594.
// Changing it moves those values and may push the board's boxes off the stage.
constexpr QSize kStage(1024, 700);

// A page of three parts and a few controls at fixed places, so each click lands where a row says.
struct Board {
    // Owns the other widgets as their ancestor and becomes part of the experience's window in
    // show(). The pointers here are plain views that dangle once the window is gone, so cleanup()
    // blanks the board.
    QWidget *page = nullptr;
    // Indexed by int(Artifact): Poster is 0, Synopsis 1 and Metadata 2. The rows of
    // shockBurnsWhatLiesUnder use the same numbers.
    RickMortyArtifactSlot *parts[3] = {};
    QPushButton *inMetadata = nullptr;
    QPushButton *free = nullptr;
    QPushButton *tiny = nullptr;
    QWidget *banner = nullptr;
    QWidget *ground = nullptr;

    // Boxes are in page coordinates, and the tests also use them as stage positions, because page
    // and stage share their origin here. Apart from the ground, which lies under everything, none
    // overlaps another, so a click at a box's centre can hit just one of them.
    static QRect posterBox() { return {40, 120, 200, 300}; }
    static QRect synopsisBox() { return {280, 300, 300, 100}; }
    static QRect metadataBox() { return {40, 440, 400, 200}; }
    static QRect freeBox() { return {640, 440, 100, 40}; }
    // 20 by 20 px, below the 26 px a control needs to count.
    static QRect tinyBox() { return {800, 440, 20, 20}; }
    // 990 px wide but 46 px high. It has to count as a control although it is nearly as wide as
    // the ground, which must not.
    static QRect bannerBox() { return {10, 650, 990, 46}; }
};

// Builds the page without a parent; the caller hands it to show(), which gives it a window.
// Siblings stack in the order they are made, so the ground comes first and stays beneath the parts
// and controls.
Board makeBoard()
{
    Board board;
    board.page = new QWidget;
    // The whole page as one widget a user acts on: too big to count as a control.
    board.ground = new QWidget(board.page);
    // A plain QWidget is not a button, so this property is what offers it as something a user acts
    // on. The banner gets it too, which leaves size as the difference between the two.
    board.ground->setProperty("interactive", true);
    board.ground->setGeometry(QRect(QPoint(), kStage));
    auto part = [&](Artifact artifact, QWidget *content, QRect box) {
        // The factory answers a general widget pointer, while the tests need the slot's own
        // methods. The cast is unchecked, so the themed pieces must be installed before a board is
        // made, as initTestCase does.
        auto *slot = static_cast<RickMortyArtifactSlot *>(ThemedPieces::rickMortyArtifactSlot(artifact, content));
        slot->setParent(board.page);
        slot->setGeometry(box);
        board.parts[int(artifact)] = slot;
    };
    part(Artifact::Poster, new QLabel(QStringLiteral("poster")), Board::posterBox());
    part(Artifact::Synopsis, new QLabel(QStringLiteral("story")), Board::synopsisBox());
    auto *metadata = new QWidget;
    // The button inside is placed by hand and not by a layout, so this widget has no size hint of
    // its own. The minimum keeps it as large as the slot's box.
    metadata->setMinimumSize(Board::metadataBox().size());
    board.inMetadata = new QPushButton(QStringLiteral("in"), metadata);
    // Within the metadata box, which starts at (40, 440), this covers x 50 to 170 and y 450 to
    // 490. The tests' click at the box's corner plus (30, 30), that is (70, 470), therefore lands
    // on the button.
    board.inMetadata->setGeometry(10, 10, 120, 40);
    part(Artifact::Metadata, metadata, Board::metadataBox());
    board.free = new QPushButton(QStringLiteral("free"), board.page);
    board.free->setGeometry(Board::freeBox());
    board.tiny = new QPushButton(board.page);
    board.tiny->setGeometry(Board::tinyBox());
    board.banner = new QWidget(board.page);
    board.banner->setProperty("interactive", true);
    board.banner->setGeometry(Board::bannerBox());
    return board;
}

// Paints onto a transparent image of exactly `size`, so any alpha above zero in the result comes
// from the painter under test. Nothing needs a window or a screen.
QImage render(const std::function<void(QPainter &)> &paint, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter);
    return image;
}

// The largest difference of a channel between two pictures of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    // Zero means the pictures are equal. The loops run over the size of `a`, so `b` must be no
    // smaller, and both need a 32-bit format for their lines to be read as QRgb.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *x0 = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *x1 = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            largest = std::max({largest, std::abs(qRed(x0[x]) - qRed(x1[x])), std::abs(qGreen(x0[x]) - qGreen(x1[x])),
                                std::abs(qBlue(x0[x]) - qBlue(x1[x])), std::abs(qAlpha(x0[x]) - qAlpha(x1[x]))});
        }
    }
    return largest;
}

// A global, because the counting maker below is handed over as a plain function and has no object
// to keep a count in. The test that uses it sets it back to zero first.
int madeOnce = 0;
// Makes the same picture as microverseShockPicture, and its count shows whether a picture was made
// anew or reused.
MicroversePicture countedShock(const MicroverseShockPainter &shock, QSizeF size, qreal ratio)
{
    ++madeOnce;
    return microverseShockPicture(shock, size, ratio);
}

// Looks at alpha alone. In a premultiplied image a pixel without alpha has no colour to show
// either.
bool isBlank(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]))
                return false;
        }
    }
    return true;
}

} // namespace

// Each test starts with a new clock and no experience. A test either lets enter() build the board
// or calls show() with its own page first; in the second case m_board stays empty and part() must
// not be used.
class RickMortyWorldEventsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all tests, since both the board and the real detail page rely on the themed
    // pieces for their slots.
    void initTestCase() { installThemedPieces(); }
    // The clock has to exist before an experience is made, so that the animations of the test run
    // on it from the start.
    void init() { m_clock = std::make_unique<ManualAnimationClock>(); }
    void cleanup();

    void theftSchedule_data();
    void theftSchedule();
    void metadataTheftFollowsTheScroll_data();
    void metadataTheftFollowsTheScroll();
    void stolenPartKeepsItsSpace();
    void grabMotionCarriesThePart();
    void theftLivesThroughTheExit_data();
    void theftLivesThroughTheExit();

    void shockBurnsWhatLiesUnder_data();
    void shockBurnsWhatLiesUnder();
    void threeBurnsKillAPart();
    void movedControlKeepsItsRecord_data();
    void movedControlKeepsItsRecord();
    void badgePressNeitherMovesNorShocks();
    void cursorHidesOverTheStage();
    void deadControlSwallowsClicks();
    void deadControlBearsItsKey();
    void burnsFollowTheScrolledPage();
    void quietChangesNotifyNothing();
    void pageSlotsStandForTheirParts();
    void handCarriesTheRealPoster();

    void cableRestsWithoutPointer();
    void ropeLength_data();
    void ropeLength();
    void cableSettlesBetweenItsEnds();
    void monochromeBlurMatchesTheFullBlur_data();
    void monochromeBlurMatchesTheFullBlur();
    void restingCableLeavesThePageAlone();
    void stillCableFollowsThePointer();
    void motionBackOnKeepsTheRope();

    void scorchRadius_data();
    void scorchRadius();
    void charredSurfaceOnSmallParts();
    void shockFlashWidensAndStaysInside();
    void paintersArePure();
    void picturesShowWhatThePaintersPaint_data();
    void picturesShowWhatThePaintersPaint();
    void pictureAheadIsTheOneLaidForTheFields();

private:
    RickAndMortyExperience *show(QWidget *page);
    void enter(RickMortyWorld world);
    // The slot of `artifact` on the board.
    RickMortyArtifactSlot *part(Artifact artifact) const { return m_board.parts[int(artifact)]; }
    bool click(QPoint local);
    QPoint centreOf(QRect box) const { return box.center(); }

    // Declared before the window, so it is destroyed after it, the same order cleanup() keeps by
    // hand.
    std::unique_ptr<ManualAnimationClock> m_clock;
    // Owns the experience widget and, below it, the page. m_experience points at the same object
    // and is valid just as long.
    std::unique_ptr<QWidget> m_window;
    RickAndMortyExperience *m_experience = nullptr;
    Board m_board;
};

// Runs after each test, also after a failed one. The window goes first, while the clock its
// animations run on still exists. Clearing m_experience then makes the next enter() build a new
// board, and the reduced motion setting is put back because it is shared by the whole process and
// would leak into the next test.
void RickMortyWorldEventsTest::cleanup()
{
    m_window.reset();
    m_experience = nullptr;
    m_board = {};
    m_clock.reset();
    reducedMotion().setPrefersReducedMotion(false);
}

// Wraps `page` in an experience, keeps it in m_window and shows it at the stage's size. Calling it
// before enter() makes enter() use this page instead of the board.
RickAndMortyExperience *RickMortyWorldEventsTest::show(QWidget *page)
{
    QWidget *made = createExperience(ExperienceKind::RickAndMorty, QStringLiteral("rick-morty-rick-and-morty-408"), page);
    // Null if the factory made another kind of widget, which enter() would take for no page shown
    // yet.
    m_experience = qobject_cast<RickAndMortyExperience *>(made);
    m_window.reset(made);
    made->resize(kStage);
    made->show();
    QApplication::setActiveWindow(made);
    // Lets the show and resize events through, so the geometry is settled before a test measures
    // or clicks.
    QCoreApplication::processEvents();
    return m_experience;
}

// Brings the experience from idle to the applied world: portals, choosing, then themed. The clock
// stands at the moment the theme is seen when this returns, so the times in the tests count from
// there. A test that wants reduced motion must set it before calling this.
void RickMortyWorldEventsTest::enter(RickMortyWorld world)
{
    if (!m_experience) {
        m_board = makeBoard();
        show(m_board.page);
    }
    RickAndMortyExperience *e = m_experience;
    // Big frames: only the world's own timing is under test here.
    e->openPortals();
    // The limit ends the wait if the phase does not come; the steps are 100 ms of clock time.
    m_clock->advanceUntil(4000, [e] { return e->phase() == Phase::choosing; }, 100);
    e->chooseWorld(world);
    m_clock->advanceUntil(2000, [e] { return e->phase() == Phase::themed; }, 100);
    // A failed comparison in a helper leaves the helper alone: the calling test is marked as
    // failed but runs on.
    QCOMPARE(e->phase(), Phase::themed);
}

// A press at `local` as the Microverse's pointer listener sees it; answers whether it burned.
bool RickMortyWorldEventsTest::click(QPoint local)
{
    // The revision grows with each burn, so comparing it before and after tells whether this press
    // had an effect. The press goes straight to the handler and not through the window, so no
    // button emits clicked here; deadControlSwallowsClicks sends real mouse events for that.
    const int before = m_experience->artifacts()->shockRevision();
    m_experience->handlePointerDown(m_experience->stage()->mapToGlobal(QPointF(local)), QPointF(local));
    return m_experience->artifacts()->shockRevision() > before;
}

// The three times are in ms since the world was applied, not since the step before.
void RickMortyWorldEventsTest::theftSchedule_data()
{
    QTest::addColumn<bool>("reduced");
    QTest::addColumn<int>("stealing");
    QTest::addColumn<int>("stolen");
    QTest::addColumn<int>("armed");
    // The grab takes 2800 - 1600 = 1200 ms, and the metadata is armed another 4400 - 2800 = 1600
    // ms later.
    QTest::newRow("animated") << false << 1600 << 2800 << 4400;
    // The order is the same but the grab shrinks to 230 - 220 = 10 ms, and the arming follows 530
    // ms after it.
    QTest::newRow("animations off") << true << 220 << 230 << 760;
}

void RickMortyWorldEventsTest::theftSchedule()
{
    QFETCH(bool, reduced);
    QFETCH(int, stealing);
    QFETCH(int, stolen);
    QFETCH(int, armed);
    // Set before the world is entered, because the schedule under test has to start with it in
    // force.
    reducedMotion().setPrefersReducedMotion(reduced);
    enter(RickMortyWorld::Froopyland);
    RickMortyArtifactController *artifacts = m_experience->artifacts();
    // The event's children carry the theft's state in their object names, so finding a name ending
    // in present or stealing proves the state reached the widgets and not just the controller.
    auto *event = m_experience->worldEvent()->findChild<FroopyTheftEvent *>(QStringLiteral("rick-morty-froopy-event"));
    QVERIFY(event);
    QVERIFY(event->findChild<QWidget *>(QStringLiteral("rick-morty-froopy-poster-present")));
    // The clock moves in 5 ms frames, so each change is seen within one frame of its time.
    const qint64 toStealing = m_clock->advanceUntil(10000, [&] { return artifacts->stateOf(Artifact::Poster) == Theft::stealing; }, 5);
    QVERIFY2(qAbs(toStealing - stealing) <= 10, qPrintable(QString::number(toStealing)));
    QVERIFY(event->findChild<QWidget *>(QStringLiteral("rick-morty-froopy-poster-stealing")));
    // advanceUntil answers the time that passed in this call alone, so the legs are added up
    // before they are compared with a time from the start. For the animated row that is about 1600
    // + 1200 = 2800.
    const qint64 toStolen = m_clock->advanceUntil(10000, [&] { return artifacts->stateOf(Artifact::Poster) == Theft::stolen; }, 5);
    QVERIFY2(qAbs(toStealing + toStolen - stolen) <= 10, qPrintable(QString::number(toStealing + toStolen)));
    const qint64 toArmed = m_clock->advanceUntil(10000, [&] { return event->metadataArmed(); }, 5);
    QVERIFY2(qAbs(toStealing + toStolen + toArmed - armed) <= 10, qPrintable(QString::number(toStealing + toStolen + toArmed)));
    QCOMPARE(event->grabDuration().count(), stolen - stealing);
    // Nobody scrolled: the metadata stays, and the story is never taken.
    m_clock->advance(3000, 50);
    // By now the metadata is armed, but arming alone takes nothing: it also needs the page to have
    // been scrolled down.
    QCOMPARE(artifacts->stateOf(Artifact::Metadata), Theft::present);
    QCOMPARE(artifacts->stateOf(Artifact::Synopsis), Theft::present);
}

// The theft needs both the arming at 4400 ms and a scroll, so it starts at the later of the two: a
// scroll at 1000 gives 4400, one at 6000 gives 6000.
void RickMortyWorldEventsTest::metadataTheftFollowsTheScroll_data()
{
    QTest::addColumn<int>("scrollAt");   // ms after the world was applied; -1: never
    QTest::addColumn<int>("stealingAt"); // -1: never
    QTest::newRow("scrolled before the arming") << 1000 << 4400;
    QTest::newRow("scrolled after the arming") << 6000 << 6000;
    QTest::newRow("never scrolled") << -1 << -1;
}

void RickMortyWorldEventsTest::metadataTheftFollowsTheScroll()
{
    QFETCH(int, scrollAt);
    QFETCH(int, stealingAt);
    enter(RickMortyWorld::Froopyland);
    RickMortyArtifactController *artifacts = m_experience->artifacts();
    qint64 now = 0;
    if (scrollAt >= 0) {
        now += m_clock->advance(scrollAt, 10);
        // Short of the mark first: nothing.
        m_experience->handlePageScroll(219);
        // 219 is not yet enough and 240 is, so the mark lies between them.
        QVERIFY(!artifacts->scrolledDown());
        m_experience->handlePageScroll(240);
        QVERIFY(artifacts->scrolledDown());
        QVERIFY(m_experience->worldEvent()->findChild<QWidget *>(QStringLiteral("rick-morty-froopy-scroll-true")));
    }
    // The limit counts from the world's start: after a scroll at 6000 there are 3000 ms left. The
    // row without a scroll waits out all 9000 ms, well past the arming. Waiting for any state but
    // present lets the next check see whether stealing was skipped.
    now += m_clock->advanceUntil(9000 - now, [&] { return artifacts->stateOf(Artifact::Metadata) != Theft::present; }, 10);
    if (stealingAt < 0) {
        QCOMPARE(artifacts->stateOf(Artifact::Metadata), Theft::present);
        return;
    }
    QCOMPARE(artifacts->stateOf(Artifact::Metadata), Theft::stealing);
    // Two frames of 10 ms are allowed, one for the scroll's step and one for the frame in which
    // the change is seen.
    QVERIFY2(qAbs(now - stealingAt) <= 20, qPrintable(QString::number(now)));
    m_clock->advanceUntil(2000, [&] { return artifacts->stateOf(Artifact::Metadata) == Theft::stolen; }, 10);
    QCOMPARE(artifacts->stateOf(Artifact::Metadata), Theft::stolen);
    QVERIFY(!part(Artifact::Metadata)->isPartShown());
}

void RickMortyWorldEventsTest::stolenPartKeepsItsSpace()
{
    enter(RickMortyWorld::Froopyland);
    RickMortyArtifactSlot *poster = part(Artifact::Poster);
    QCOMPARE(poster->objectName(), QStringLiteral("rick-morty-artifact-poster"));
    QCOMPARE(poster->mode(), RickMortyArtifactSlot::Mode::froopyland);
    QVERIFY(poster->isPartShown());
    m_clock->advanceUntil(4000, [&] { return m_experience->artifacts()->stateOf(Artifact::Poster) == Theft::stolen; }, 10);
    // The box must not collapse when its content is carried off, or the rest of the page would
    // shift.
    QCOMPARE(poster->geometry(), Board::posterBox());
    QVERIFY(!poster->isPartShown());
    // The hand is gone together with the part; a motion left behind would keep painting over the
    // empty space.
    QVERIFY(!poster->grabMotion());
    // A press there reaches nothing of the part.
    QWidget *under = m_board.page->childAt(Board::posterBox().center());
    // Nothing, the slot itself or the ground may be found there. What matters is that it is not
    // inside the slot's body.
    QVERIFY(!under || !poster->body()->isAncestorOf(under));
    QVERIFY(part(Artifact::Synopsis)->isPartShown());
}

void RickMortyWorldEventsTest::grabMotionCarriesThePart()
{
    enter(RickMortyWorld::Froopyland);
    RickMortyArtifactSlot *poster = part(Artifact::Poster);
    // There is no motion object until the theft begins, so its appearance marks the start of the
    // grab.
    m_clock->advanceUntil(4000, [&] { return poster->grabMotion() != nullptr; }, 10);
    FroopyGrabMotion *motion = poster->grabMotion();
    QVERIFY(motion);
    QCOMPARE(motion->objectName(), QStringLiteral("rick-morty-froopy-grab-poster"));
    // The hand is painted over the page, so it must let the mouse through to what lies beneath.
    QVERIFY(motion->testAttribute(Qt::WA_TransparentForMouseEvents));
    // It comes in from 1.75 widths to the left of the poster, rests on it, and both leave together.
    const QRectF start = motion->handRect();
    // The poster's centre is at x = 139 and its width is 200, so the hand's centre must be left of
    // 139 - 320 = -181. Using 1.6 widths instead of the full 1.75 leaves room for the frames that
    // have already passed.
    QVERIFY(start.center().x() < Board::posterBox().center().x() - 1.6 * Board::posterBox().width());
    m_clock->advanceUntil(1200, [&] { return motion->value() >= 0.5; }, 10);
    // Halfway through, the hand's centre is within 5% of the width, or 10 px, of the poster's.
    QVERIFY(std::abs(motion->handRect().center().x() - Board::posterBox().center().x()) < 0.05 * Board::posterBox().width());
    // At the halfway point the part has not started to move; it leaves with the hand in the second
    // half.
    QVERIFY(motion->partTransform().isIdentity() || std::abs(motion->partTransform().dx()) < 1);
    // The coral hand covers the poster's middle.
    const QImage seen = m_window->grab().toImage();
    const QColor middle = seen.pixelColor(m_board.page->mapTo(m_window.get(), Board::posterBox().center() + QPoint(0, 30)));
    // Bounds on each channel and not one exact colour, since shading and antialiasing vary the
    // shade at that pixel.
    QVERIFY2(middle.red() > 200 && middle.green() < 170 && middle.blue() < 160, qPrintable(middle.name()));
    // The guarded pointer turns null when the motion is deleted, which is what the wait below
    // watches for. The plain pointer must not be used after that.
    QPointer<FroopyGrabMotion> watched = motion;
    m_clock->advanceUntil(1200, [&] { return !watched; }, 10);
    QVERIFY(!watched);
    QCOMPARE(m_experience->artifacts()->stateOf(Artifact::Poster), Theft::stolen);
}

void RickMortyWorldEventsTest::theftLivesThroughTheExit_data()
{
    QTest::addColumn<bool>("resetInstead");
    QTest::newRow("the exit transition is still the world's") << false;
    QTest::newRow("the world's layer goes first") << true;
}

void RickMortyWorldEventsTest::theftLivesThroughTheExit()
{
    QFETCH(bool, resetInstead);
    enter(RickMortyWorld::Froopyland);
    RickMortyArtifactController *artifacts = m_experience->artifacts();
    // 100 ms before the poster's theft is due at 1600, so leaving the world happens with the theft
    // still pending.
    m_clock->advance(1500, 10);
    // Made after the world is set up, so it counts just what the leaving causes.
    QSignalSpy changes(artifacts, &RickMortyArtifactController::changed);
    if (resetInstead)
        m_experience->resetExperience();
    else
        m_experience->exit();
    // Now at 1700 ms, past the due time. On the exit path the theft has started during the
    // transition; after a reset its timer is gone with the world.
    m_clock->advance(200, 10);
    if (!resetInstead) {
        QCOMPARE(m_experience->phase(), Phase::exiting);
        QCOMPARE(artifacts->stateOf(Artifact::Poster), Theft::stealing);
        m_clock->advanceUntil(2000, [&] { return m_experience->isIdle(); }, 10);
    } else {
        QCOMPARE(artifacts->stateOf(Artifact::Poster), Theft::present);
        // Nothing had been stolen or scrolled yet, so even the reset has no change to report.
        QCOMPARE(changes.count(), 0);
    }
    // Every part shows unchanged again, and nothing is carried off later.
    m_clock->advance(5000, 50);
    // The 5000 ms before this carry the clock past the times at which the poster would be gone and
    // the metadata armed, so a timer that survived would show here.
    for (Artifact artifact : {Artifact::Poster, Artifact::Synopsis, Artifact::Metadata}) {
        QCOMPARE(artifacts->stateOf(artifact), Theft::present);
        QVERIFY(part(artifact)->isPartShown());
        QCOMPARE(part(artifact)->mode(), RickMortyArtifactSlot::Mode::plain);
        QVERIFY(!part(artifact)->grabMotion());
    }
}

// A row with -1 and an empty box expects the press to do nothing.
void RickMortyWorldEventsTest::shockBurnsWhatLiesUnder_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("partBurnt");    // artifact index, or -1
    QTest::addColumn<QRect>("controlBurnt"); // the control's box, or empty
    QTest::newRow("the poster") << Board::posterBox().center() << 0 << QRect();
    // The point is on the button, but a control inside a part is not recorded by itself: the press
    // counts for the part around it.
    QTest::newRow("a button inside the metadata column burns the column")
        << Board::metadataBox().topLeft() + QPoint(30, 30) << 2 << QRect();
    QTest::newRow("a control outside the parts") << Board::freeBox().center() << -1 << Board::freeBox();
    QTest::newRow("a wide but low control still counts") << Board::bannerBox().center() << -1 << Board::bannerBox();
    QTest::newRow("empty page area flashes nothing") << QPoint(900, 300) << -1 << QRect();
    QTest::newRow("a control under 26 px never counts") << Board::tinyBox().center() << -1 << QRect();
}

void RickMortyWorldEventsTest::shockBurnsWhatLiesUnder()
{
    QFETCH(QPoint, at);
    QFETCH(int, partBurnt);
    QFETCH(QRect, controlBurnt);
    enter(RickMortyWorld::Microverse);
    RickMortyArtifactController *artifacts = m_experience->artifacts();
    // A press burns either a part or a control in these rows, and whatever burns must also set the
    // shock position and light the flash. One flag therefore decides all the checks below.
    const bool expected = partBurnt >= 0 || !controlBurnt.isEmpty();
    QCOMPARE(click(at), expected);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(artifacts->burnCountOf(Artifact(i)), i == partBurnt ? 1 : 0);
    const QList<MicroverseControlBurn> burns = artifacts->controlBurns();
    QCOMPARE(burns.size(), controlBurnt.isEmpty() ? 0 : 1);
    // The record holds the control's box grown by 3 px on each side: the free button at (640,
    // 440), 100 by 40, becomes (637, 437), 106 by 46.
    if (!controlBurnt.isEmpty())
        QCOMPARE(burns.first().rect, QRectF(controlBurnt).adjusted(-3, -3, 3, 3));
    QCOMPARE(artifacts->lastShockPosition().has_value(), expected);
    auto *overlay = m_experience->worldEvent()->findChild<MicroverseControlBurnOverlay *>();
    QVERIFY(overlay);
    // The intensity is read before the clock moves, so a burn shows at its full effect and a miss
    // leaves it at zero.
    QCOMPARE(overlay->shockIntensity() > 0, expected);
}

void RickMortyWorldEventsTest::threeBurnsKillAPart()
{
    enter(RickMortyWorld::Microverse);
    RickMortyArtifactController *artifacts = m_experience->artifacts();
    RickMortyArtifactSlot *metadata = part(Artifact::Metadata);
    QCOMPARE(artifacts->partFor(Artifact::Metadata), metadata);
    const QPoint onButton = Board::metadataBox().topLeft() + QPoint(30, 30);
    for (int burn = 1; burn <= 3; ++burn) {
        QVERIFY(click(onButton));
        QCOMPARE(artifacts->burnCountOf(Artifact::Metadata), burn);
        // The part stays alive through the first two burns and dies with the third, not after it.
        QCOMPARE(metadata->isDead(), burn == 3);
    }
    const QList<QPointF> marks = artifacts->burnMarksOf(Artifact::Metadata);
    // Presses at the same spot are not merged: each burn leaves a mark of its own.
    QCOMPARE(marks.size(), 3);
    // Marks are kept as fractions of the part's size, so they stay in place if it is resized. The
    // press 30 px in from the corner of a 400 by 200 box gives (0.075, 0.15).
    QCOMPARE(marks.first(), QPointF(30.0 / 400, 30.0 / 200));
    // Grey and blocked: a press lands on the blocker, not on the button inside.
    QVERIFY(qobject_cast<ColorMatrixEffect *>(metadata->body()->graphicsEffect()));
    QWidget *under = m_board.page->childAt(onButton);
    QVERIFY(under && under != m_board.inMetadata && !m_board.inMetadata->isAncestorOf(under));
    // A fourth click does nothing at all, though a control lies under it.
    const int revision = artifacts->shockRevision();
    // A dead part absorbs the press. It must not fall through and be recorded for the button
    // inside, which is why the control burns are checked as well.
    QVERIFY(!click(onButton));
    QCOMPARE(artifacts->shockRevision(), revision);
    QCOMPARE(artifacts->burnCountOf(Artifact::Metadata), 3);
    QVERIFY(artifacts->controlBurns().isEmpty());
    // The scorch carries its own key and cools down.
    QVERIFY(metadata->findChild<QWidget *>(QStringLiteral("rick-morty-microverse-scorch-metadata")));
    QVERIFY(metadata->heat() > 0);
    m_clock->advance(800, 20);
    // Heat fades with the clock, while the marks and the dead state remain.
    QCOMPARE(metadata->heat(), 0.0);
}

// Controls are recognised again by where they are and how large they are, not by the widget, so
// each row moves or grows the box by a different amount.
void RickMortyWorldEventsTest::movedControlKeepsItsRecord_data()
{
    QTest::addColumn<QRect>("movedTo");
    QTest::addColumn<int>("records");
    QTest::newRow("a few pixels away") << Board::freeBox().translated(6, -5) << 1;
    QTest::newRow("grown a little") << Board::freeBox().adjusted(0, 0, 14, 10) << 1;
    // 100 px lower is too far to be the same control, so a second record begins.
    QTest::newRow("far away") << Board::freeBox().translated(0, 100) << 2;
}

void RickMortyWorldEventsTest::movedControlKeepsItsRecord()
{
    QFETCH(QRect, movedTo);
    QFETCH(int, records);
    enter(RickMortyWorld::Microverse);
    RickMortyArtifactController *artifacts = m_experience->artifacts();
    QVERIFY(click(Board::freeBox().center()));
    // Another control of the same place and size: only its box differs.
    auto *twin = new QPushButton(m_board.page);
    twin->setGeometry(movedTo);
    twin->show();
    // With the first button hidden, the new one is the only control the second press can find,
    // even where the two boxes overlap.
    m_board.free->hide();
    QVERIFY(click(movedTo.center()));
    const QList<MicroverseControlBurn> burns = artifacts->controlBurns();
    QCOMPARE(burns.size(), records);
    // A recognised control goes on counting, 1 + 1 = 2, while an unknown one starts at 1.
    QCOMPARE(burns.last().count, records == 1 ? 2 : 1);
    // On a match the record takes over the new box, so the burn is painted where the control is
    // now.
    QCOMPARE(burns.last().rect, QRectF(movedTo).adjusted(-3, -3, 3, 3));
}

void RickMortyWorldEventsTest::badgePressNeitherMovesNorShocks()
{
    enter(RickMortyWorld::Microverse);
    RickMortyArtifactController *artifacts = m_experience->artifacts();
    const QRectF badge = m_experience->badgeRect();
    // 430 px wide from the right edge and from y = 48 to 206, which gives 158 px of height.
    QCOMPARE(badge, QRectF(QPointF(1024 - 430, 48), QPointF(1024, 206)));
    // A control under the badge's area does not matter.
    auto *under = new QPushButton(m_board.page);
    under->setGeometry(700, 150, 80, 40);
    under->show();
    QSignalSpy tips(artifacts, &RickMortyArtifactController::cableTipChanged);
    // The point is inside both the badge area and the button just made. The badge wins, so there
    // is no burn and the cable's tip does not move either.
    QVERIFY(!click(QPoint(740, 170)));
    QCOMPARE(tips.count(), 0);
    QVERIFY(!artifacts->cableTip());
    QVERIFY(artifacts->controlBurns().isEmpty());
    // Just outside it both happen.
    QVERIFY(!click(QPoint(500, 170)));
    // x = 500 is left of the area's edge at 594, so the tip follows. The press still answers
    // false, because no part or control lies there.
    QCOMPARE(artifacts->cableTip(), std::optional(QPointF(500, 170)));
}

void RickMortyWorldEventsTest::cursorHidesOverTheStage()
{
    enter(RickMortyWorld::Microverse);
    // An empty optional stands for no override cursor at all, which is different from an override
    // with the arrow shape.
    const auto shape = [] { return QGuiApplication::overrideCursor() ? std::optional(QGuiApplication::overrideCursor()->shape()) : std::nullopt; };
    m_experience->handlePointerPosition(QPointF(300, 400));
    QCOMPARE(shape(), std::optional(Qt::BlankCursor));
    QWidget *badge = m_experience->badgeLayer()->badge();
    // The badge's visible box is used here, mapped to the stage, since the handler expects stage
    // coordinates.
    m_experience->handlePointerPosition(QPointF(badge->mapTo(m_experience->stage(), badge->rect().center())));
    QCOMPARE(shape(), std::optional(Qt::ArrowCursor));
    m_experience->handlePointerExit();
    // The override stack must be empty again; an entry left behind would keep the cursor hidden
    // for the whole application.
    QCOMPARE(shape(), std::nullopt);
    // Leaving the world gives the cursor back even with the pointer still on the stage.
    m_experience->handlePointerPosition(QPointF(300, 400));
    m_experience->resetExperience();
    QCOMPARE(shape(), std::nullopt);
}

void RickMortyWorldEventsTest::deadControlSwallowsClicks()
{
    enter(RickMortyWorld::Microverse);
    RickMortyArtifactController *artifacts = m_experience->artifacts();
    QSignalSpy clicks(m_board.free, &QAbstractButton::clicked);
    // Through the window, as the user clicks: each click burns and still reaches the button, until
    // the third burn leaves it dead.
    QWindow *window = m_window->windowHandle();
    QVERIFY(window);
    // The event goes to the window, so the point is mapped from stage to window coordinates.
    const QPoint at = m_experience->stage()->mapTo(m_window.get(), Board::freeBox().center());
    for (int burn = 1; burn <= 4; ++burn) {
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }
    // Four clicks give one record with three burns and three clicks of the button. The third click
    // still gets through, because the control becomes dead by it, and the fourth is swallowed
    // before it burns or reaches the button.
    QCOMPARE(artifacts->controlBurns().size(), 1);
    QCOMPARE(artifacts->controlBurns().first().count, 3);
    QCOMPARE(clicks.count(), 3);
    QVERIFY(artifacts->blocksPointerAt(Board::freeBox().center()));
    QVERIFY(!artifacts->blocksPointerAt(Board::posterBox().center()));
}

void RickMortyWorldEventsTest::deadControlBearsItsKey()
{
    enter(RickMortyWorld::Microverse);
    // The number in the key is the control's place among the records, starting at 0. With one
    // control burnt, only index 0 can appear.
    const auto dead = [this](int index) {
        return m_experience->stage()->findChild<QWidget *>(QStringLiteral("rick-morty-microverse-control-disabled-%1").arg(index));
    };
    for (int burn = 1; burn <= 2; ++burn) {
        QVERIFY(click(Board::freeBox().center()));
        // Looked up after each burn, so a key that came too early would name the burn that caused
        // it.
        QVERIFY2(!dead(0), qPrintable(QStringLiteral("after burn %1").arg(burn)));
    }
    QVERIFY(click(Board::freeBox().center()));
    QWidget *marked = dead(0);
    QVERIFY(marked);
    QVERIFY(marked->isVisible());
    // It lies on the charred patch, the control grown by 3 px.
    QCOMPARE(QRect(marked->mapTo(m_experience->stage(), QPoint()), marked->size()), Board::freeBox().adjusted(-3, -3, 3, 3));
    QVERIFY(!dead(1));
    // The record goes with the world: so does the key.
    m_experience->artifacts()->reset();
    QVERIFY(!dead(0));
}

void RickMortyWorldEventsTest::burnsFollowTheScrolledPage()
{
    enter(RickMortyWorld::Microverse);
    RickMortyArtifactController *artifacts = m_experience->artifacts();
    QVERIFY(click(Board::freeBox().center()));
    QSignalSpy changes(artifacts, &RickMortyArtifactController::changed);
    // Moves the button by hand, in place of a scroll area moving the page. The controller is not
    // told of this and can learn it just by measuring.
    m_board.free->move(Board::freeBox().topLeft() + QPoint(0, -40));
    // However many scroll steps come in one frame, the page is measured once after it.
    m_experience->handlePageScroll(10);
    m_experience->handlePageScroll(40);
    // The scroll calls leave the measuring for later, so nothing has been reported by the time
    // they return.
    QCOMPARE(changes.count(), 0);
    QVERIFY(waitUntil([&] { return changes.count() > 0; }));
    // Two scroll steps led to one report, so the work does not grow with the number of steps.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(artifacts->controlBurns().first().rect, QRectF(Board::freeBox().translated(0, -40)).adjusted(-3, -3, 3, 3));
    // Gone from the page: dropped at the next measuring.
    m_board.free->hide();
    m_experience->handlePageScroll(50);
    QVERIFY(waitUntil([&] { return artifacts->controlBurns().isEmpty(); }));
}

void RickMortyWorldEventsTest::quietChangesNotifyNothing()
{
    // A controller on its own, without page or world, so each signal comes from the calls made
    // here.
    RickMortyArtifactController artifacts;
    QSignalSpy changes(&artifacts, &RickMortyArtifactController::changed);
    QSignalSpy tips(&artifacts, &RickMortyArtifactController::cableTipChanged);
    artifacts.reset();
    QCOMPARE(changes.count(), 0);
    artifacts.updateCableTip(QPointF(100, 100));
    // This moves the tip by about 0.42 px, too little to report, and the stored tip stays at (100,
    // 100).
    artifacts.updateCableTip(QPointF(100.3, 100.3));
    QCOMPARE(tips.count(), 1);
    QCOMPARE(artifacts.cableTip(), std::optional(QPointF(100, 100)));
    // Measured from the stored (100, 100) this is 0.6 px and counts. Measured from the ignored
    // point it would be 0.42 px again, so a slow pointer still gets through once its small steps
    // add up.
    artifacts.updateCableTip(QPointF(100.6, 100));
    QCOMPARE(tips.count(), 2);
    // A reset clears the tip, which tells the cable, but had nothing else to tell.
    artifacts.reset();
    QCOMPARE(tips.count(), 3);
    QCOMPARE(changes.count(), 0);
    artifacts.markScrolledDown();
    artifacts.markScrolledDown();
    QCOMPARE(changes.count(), 1);
    artifacts.reset();
    // This time there was a scroll to forget, so the reset does report.
    QCOMPARE(changes.count(), 2);
    QVERIFY(!artifacts.scrolledDown());
    artifacts.beginTheft(Artifact::Poster);
    // Finishing a theft that was not begun is ignored. The third change is the start of the
    // poster's theft alone.
    artifacts.finishTheft(Artifact::Metadata);
    QCOMPARE(artifacts.stateOf(Artifact::Metadata), Theft::present);
    QCOMPARE(changes.count(), 3);
}

// Does with the real detail page what the other tests do with the board: each part must be
// registered with the controller by a slot that lies inside that page.
void RickMortyWorldEventsTest::pageSlotsStandForTheirParts()
{
    const Json record{{"id", 408}, {"title", "Rick and Morty"}, {"story", "A scientist and his grandson."}, {"imdb_rate", 9.1}};
    // The second argument is a coroutine that finishes at once, so the page has no loading to wait
    // for.
    auto *page = new PostDetailPage(Resource::fromJson(record), []() -> QCoro::Task<> { co_return; });
    show(page);
    enter(RickMortyWorld::Microverse);
    RickMortyArtifactController *artifacts = m_experience->artifacts();
    for (Artifact artifact : {Artifact::Poster, Artifact::Synopsis, Artifact::Metadata}) {
        // The cast fails for a widget of another type as well as for a missing one, and the
        // message then names the part.
        auto *slot = qobject_cast<RickMortyArtifactSlot *>(artifacts->partFor(artifact));
        QVERIFY2(slot, RickMortyArtifactController::memberName(artifact));
        QCOMPARE(slot->artifact(), artifact);
        QVERIFY(page->isAncestorOf(slot));
    }
    // Once the world is gone no slot stands for its part any more.
    m_experience->exit();
    // The slots step back when the world has gone, so the check waits for the idle phase and does
    // not follow exit() directly.
    m_clock->advanceUntil(2000, [&] { return m_experience->isIdle(); }, 50);
    for (Artifact artifact : {Artifact::Poster, Artifact::Synopsis, Artifact::Metadata})
        QVERIFY(!artifacts->partFor(artifact));
}

void RickMortyWorldEventsTest::handCarriesTheRealPoster()
{
    const Json record{{"id", 408}, {"title", "Rick and Morty"}, {"story", "A scientist and his grandson."}};
    auto *page = new PostDetailPage(Resource::fromJson(record), []() -> QCoro::Task<> { co_return; });
    show(page);
    enter(RickMortyWorld::Froopyland);
    auto *poster = page->findChild<RickMortyArtifactSlot *>(QStringLiteral("rick-morty-artifact-poster"));
    QVERIFY(poster);
    // At half its run the hand rests on the poster. The limit also ends the wait if no grab
    // begins, so the motion is checked again after it.
    m_clock->advanceUntil(4000, [&] { return poster->grabMotion() && poster->grabMotion()->value() >= 0.5; }, 10);
    QVERIFY(poster->grabMotion());
    const QImage seen = m_window->grab().toImage();
    // A sixth of the height below the centre, relative because the real page decides the poster's
    // size. The point is mapped to the window, since the image shows the whole window.
    const QColor middle = seen.pixelColor(poster->mapTo(m_window.get(), poster->rect().center() + QPoint(0, poster->height() / 6)));
    QVERIFY2(middle.red() > 200 && middle.green() < 170 && middle.blue() < 160, qPrintable(middle.name()));
}

void RickMortyWorldEventsTest::cableRestsWithoutPointer()
{
    enter(RickMortyWorld::Microverse);
    auto *cable = m_experience->worldEvent()->findChild<MicroverseCableLayer *>(QStringLiteral("rick-morty-microverse-cable"));
    QVERIFY(cable);
    QVERIFY(cable->isSimulating());
    m_clock->advance(200, 16);
    const QList<QPointF> points = cable->paintedPoints();
    QCOMPARE(points.size(), CableSim::kPoints);
    // The rope's first point is its fixed anchor, 26 px from the right edge and 30 px from the
    // bottom.
    QCOMPARE(points.first(), QPointF(1024 - 26, 700 - 30));
    // Without a pointer the plug rests at 0.58 of the width and 0.42 of the height, here (593.92,
    // 294).
    QCOMPARE(points.last(), QPointF(0.58 * 1024, 0.42 * 700));
    // The pointer moves in: the plug follows within the frame.
    m_experience->handlePointerPosition(QPointF(300, 260));
    // The clock has not moved since the pointer did, so the plug must not wait for the next frame.
    QCOMPARE(cable->paintedPoints().last(), QPointF(300, 260));
    m_experience->handlePointerExit();
    QVERIFY(!m_experience->artifacts()->cableTip());
}

// The length is the greater of 270 px and 1.08 times the distance. At 100 px the factor would give
// 108, so the lower bound holds; at 600 px it gives 648.
void RickMortyWorldEventsTest::ropeLength_data()
{
    QTest::addColumn<QPointF>("tip");
    QTest::addColumn<double>("length");
    const QPointF anchor = CableSim::anchorFor(kStage);
    QTest::newRow("a near tip still gets 270 px") << anchor - QPointF(100, 0) << 270.0;
    // Offsets of 240 and 70 make a distance of exactly 250, where both rules meet: 1.08 * 250 =
    // 270.
    QTest::newRow("just inside 250 px") << anchor - QPointF(240, 70) << 270.0;
    QTest::newRow("a far tip gets 1.08 of the distance") << anchor - QPointF(600, 0) << 648.0;
}

void RickMortyWorldEventsTest::ropeLength()
{
    QFETCH(QPointF, tip);
    QFETCH(double, length);
    QVERIFY(qAbs(CableSim::ropeLength(CableSim::anchorFor(kStage), tip) - length) < 1e-9);
}

void RickMortyWorldEventsTest::cableSettlesBetweenItsEnds()
{
    CableSim sim;
    const QPointF tip(200, 200);
    sim.initialize(kStage, tip);
    QCOMPARE(sim.points().size(), CableSim::kPoints);
    // At rest when made: a half-sine of 46 px under the straight line.
    const QPointF anchor = CableSim::anchorFor(kStage);
    // The points are numbered 0 to 23, so point 11 sits 11/23 of the way from anchor to tip. The
    // sag there is 46 * sin(11 pi / 23), about 45.9 px.
    const QPointF straight = anchor + (tip - anchor) * (11.0 / 23);
    QVERIFY(qAbs(sim.points()[11].y() - straight.y() - 46 * std::sin(M_PI * 11 / 23)) < 1e-9);
    // Enough steps with the tip held still for the rope to come to rest before it is measured.
    for (int frame = 0; frame < 600; ++frame)
        sim.step(kStage, tip);
    // Both ends are pinned: the simulation moves the points between them and must hand these two
    // back exactly.
    QCOMPARE(sim.points().first(), anchor);
    QCOMPARE(sim.points().last(), tip);
    // The rope is longer than the straight line, so it hangs below it.
    const QPointF middle = anchor + (tip - anchor) * 0.5;
    // Point 12 lies slightly past the middle, towards the higher tip. On a straight line it would
    // be about 10 px above `middle`, so being below it takes a real sag.
    QVERIFY(sim.points()[12].y() > middle.y());
    qreal total = 0;
    for (int i = 0; i + 1 < CableSim::kPoints; ++i)
        total += std::hypot(sim.points()[i + 1].x() - sim.points()[i].x(), sim.points()[i + 1].y() - sim.points()[i].y());
    const qreal rope = CableSim::ropeLength(anchor, tip);
    // The distance is about 926 px, so the rope should be about 1000 px long. The segments may
    // stretch or shrink by 5% in total, since the simulation keeps lengths approximately.
    QVERIFY2(qAbs(total - rope) < 0.05 * rope, qPrintable(QString::number(total)));
}

// Sizes and sigmas are picked for the places where a blur that works in bands or groups of rows
// could differ from the plain one.
void RickMortyWorldEventsTest::monochromeBlurMatchesTheFullBlur_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("sigma");
    QTest::newRow("a stroke through every band") << QSize(200, 135) << 3.0;
    QTest::newRow("rows not a multiple of four") << QSize(61, 37) << 3.0;
    QTest::newRow("bands thinner than the blur's reach") << QSize(30, 11) << 1.0;
    QTest::newRow("a wide blur") << QSize(90, 70) << 6.0;
}

// blurMonochrome gets the colour beforehand. It has to match blurImage exactly in alpha, and in
// colour up to rounding.
void RickMortyWorldEventsTest::monochromeBlurMatchesTheFullBlur()
{
    QFETCH(QSize, size);
    QFETCH(double, sigma);
    const QColor color = QColor::fromRgba(0xFF57CFFF);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is copied and blurred.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QColor translucent = color;
        // A faint stroke and, further down, an opaque dot of the same colour, so both low and full
        // alpha go through the blur.
        translucent.setAlphaF(0.28);
        p.setPen(QPen(translucent, 4.5, Qt::SolidLine, Qt::RoundCap));
        // Clear of the edges by the blur's reach, as a glow drawn with room for its blur is.
        const qreal inset = std::ceil(3 * sigma) + 3 + 2.25;
        p.drawLine(QPointF(inset, inset), QPointF(size.width() - inset, size.height() - inset));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(size.width() * 0.7, size.height() / 2.0), 2, 2);
    }
    // Both copies start from the same pixels; each is detached from the original when its blur
    // writes to it.
    QImage expected = image;
    blurImage(expected, sigma);
    QImage blurred = image;
    blurMonochrome(blurred, sigma, color);
    int worst = 0;
    for (int y = 0; y < size.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(blurred.constScanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Alpha gets no tolerance: it carries the shape, and the colour of a single-coloured
            // picture follows from it.
            QCOMPARE(qAlpha(b[x]), qAlpha(a[x]));
            worst = std::max({worst, std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])), std::abs(qBlue(a[x]) - qBlue(b[x]))});
        }
    }
    // Only the rounding of the colour differs.
    QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
}

namespace {

// Counts the paint events of the widget it is installed on. It answers false, so the widget still
// receives the event and paints as usual.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

void RickMortyWorldEventsTest::restingCableLeavesThePageAlone()
{
    enter(RickMortyWorld::Microverse);
    auto *cable = m_experience->worldEvent()->findChild<MicroverseCableLayer *>();
    QVERIFY(cable);
    // The motes' boxes repaint what lies over them; only the rope's own repaints count here.
    if (auto *motes = m_window->findChild<QWidget *>(QStringLiteral("rick-morty-ambient")))
        motes->hide();
    PaintCounter counter;
    cable->installEventFilter(&counter);
    // Steps in frames of 16 ms and delivers the posted events after each, because update() just
    // queues a repaint and the counter would otherwise miss it. The time is rounded up to whole
    // frames: 300 ms is 19 frames.
    const auto run = [&](int ms) {
        for (int passed = 0; passed < ms; passed += 16) {
            m_clock->advance(16, 16);
            QCoreApplication::sendPostedEvents();
        }
    };
    // Swinging after it is made: painted while it moves.
    run(300);
    // Shows that the counter sees the cable's paints at all; without this, the zero further down
    // would prove nothing.
    QVERIFY(counter.paints > 0);
    // Long enough for the swinging to die out, after which the count starts again.
    run(20000);
    counter.paints = 0;
    const QList<QPointF> rest = cable->paintedPoints();
    run(1000);
    // A resting rope must ask for no repaint, or the page beneath would be redrawn every frame for
    // nothing.
    QCOMPARE(counter.paints, 0);
    for (int i = 0; i < CableSim::kPoints; ++i)
        QVERIFY(std::hypot(cable->paintedPoints()[i].x() - rest[i].x(), cable->paintedPoints()[i].y() - rest[i].y()) < 0.05);
    // The pointer moves: the rope is painted again at once.
    m_experience->handlePointerPosition(QPointF(300, 260));
    QCoreApplication::sendPostedEvents();
    QVERIFY(counter.paints > 0);
}

void RickMortyWorldEventsTest::stillCableFollowsThePointer()
{
    // Set before entering, so the cable is made without a running simulation.
    reducedMotion().setPrefersReducedMotion(true);
    enter(RickMortyWorld::Microverse);
    auto *cable = m_experience->worldEvent()->findChild<MicroverseCableLayer *>();
    QVERIFY(cable);
    QVERIFY(!cable->isSimulating());
    // Two tips in a row, with no clock step between, show that the curve is laid out anew for each
    // pointer position.
    for (QPointF tip : {QPointF(100, 300), QPointF(420, 180)}) {
        m_experience->handlePointerPosition(tip);
        const QList<QPointF> points = cable->paintedPoints();
        QCOMPARE(points.last(), tip);
        const QPointF anchor = CableSim::anchorFor(kStage);
        const QPointF straight = anchor + (tip - anchor) * (11.0 / 23);
        // The same half-sine as a freshly made rope, but with 42 px of sag instead of 46: about
        // 41.9 px at point 11.
        QVERIFY(qAbs(points[11].y() - straight.y() - 42 * std::sin(M_PI * 11 / 23)) < 1e-9);
    }
}

void RickMortyWorldEventsTest::motionBackOnKeepsTheRope()
{
    enter(RickMortyWorld::Microverse);
    auto *cable = m_experience->worldEvent()->findChild<MicroverseCableLayer *>();
    m_experience->handlePointerPosition(QPointF(300, 300));
    m_clock->advance(300, 16);
    // A copy of the rope while it is still moving, taken before the simulation is switched off and
    // on again.
    const QList<QPointF> before = cable->simulation().points();
    reducedMotion().setPrefersReducedMotion(true);
    QVERIFY(!cable->isSimulating());
    reducedMotion().setPrefersReducedMotion(false);
    QVERIFY(cable->isSimulating());
    // Going on from the stored rope (a step at most), not a new one laid out afresh.
    const QList<QPointF> after = cable->simulation().points();
    QCOMPARE(after.size(), CableSim::kPoints);
    // What the rope would look like if it were laid out again for the same tip. It is the picture
    // the cable must not jump to.
    CableSim fresh;
    fresh.initialize(kStage, QPointF(300, 300));
    qreal fromBefore = 0, fromFresh = 0;
    for (int i = 0; i < CableSim::kPoints; ++i) {
        fromBefore = std::max(fromBefore, std::hypot(after[i].x() - before[i].x(), after[i].y() - before[i].y()));
        fromFresh = std::max(fromFresh, std::hypot(after[i].x() - fresh.points()[i].x(), after[i].y() - fresh.points()[i].y()));
    }
    // The largest shift of any point counts. Being close to the old rope is not enough: the fresh
    // one must also be clearly different, or the test could not tell the two apart.
    QVERIFY2(fromBefore < 30 && fromFresh > 60, qPrintable(QStringLiteral("%1 %2").arg(fromBefore).arg(fromFresh)));
}

void RickMortyWorldEventsTest::scorchRadius_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("radius");
    QTest::newRow("400 by 300") << QSizeF(400, 300) << 0 << 42.0;
    QTest::newRow("100 by 80") << QSizeF(100, 80) << 0 << 16.0;
    // The same part gives 42 at index 0 and 48 here, which is also the upper limit, so the row
    // shows that marks grow but not by how much.
    QTest::newRow("later marks grow") << QSizeF(400, 300) << 2 << 48.0;
    QTest::newRow("never above 48") << QSizeF(2000, 2000) << 0 << 48.0;
}

void RickMortyWorldEventsTest::scorchRadius()
{
    QFETCH(QSizeF, size);
    QFETCH(int, index);
    QFETCH(double, radius);
    QCOMPARE(MicroverseBurnPainter::scorchRadius(index, size), radius);
}

void RickMortyWorldEventsTest::charredSurfaceOnSmallParts()
{
    for (QSizeF size : {QSizeF(30, 26), QSizeF(60, 40), QSizeF(800, 600)}) {
        for (int k = 0; k < 15; ++k) {
            // Each soot patch keeps at least 30 by 20 px however small the part is, so on a 30 by
            // 26 part a single patch is already as wide as the part.
            const QSizeF half = MicroverseBurnPainter::sootHalfAxes(k, size);
            QVERIFY(half.width() * 2 >= 30 && half.height() * 2 >= 20);
        }
        QVERIFY(MicroverseBurnPainter::charredCorner(size) <= 22);
    }
    // A small dead control is charred all over, not only where it was hit.
    const MicroverseBurnPainter dead{{QPointF(0.5, 0.5)}, 3, 0, 7};
    const QImage charred = render([&](QPainter &p) { dead.paint(p, QSizeF(40, 30)); }, QSize(40, 30));
    // Same mark, heat and seed as the dead one; only the burn count differs, so the extra covered
    // area comes from the third burn.
    const MicroverseBurnPainter burnt{{QPointF(0.5, 0.5)}, 1, 0, 7};
    const QImage scorched = render([&](QPainter &p) { burnt.paint(p, QSizeF(40, 30)); }, QSize(40, 30));
    // Counts pixels with an alpha above 40, which leaves out the faint rims of soft marks.
    const auto covered = [](const QImage &image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += qAlpha(image.pixel(x, y)) > 40;
        return count;
    };
    // The image has 40 * 30 = 1200 pixels, so the third burn must cover at least a sixth more of
    // it.
    QVERIFY2(covered(charred) > covered(scorched) + 200, qPrintable(QStringLiteral("%1 %2").arg(covered(charred)).arg(covered(scorched))));
    // Outside the rounded corner nothing is drawn.
    QCOMPARE(qAlpha(charred.pixel(0, 0)), 0);
}

void RickMortyWorldEventsTest::shockFlashWidensAndStaysInside()
{
    // The flash spreads as it fades: at full intensity it is 18 px in radius, and at zero it has
    // reached 64 px.
    QCOMPARE(MicroverseShockPainter::radius(1), 18.0);
    QCOMPARE(MicroverseShockPainter::radius(0), 64.0);
    const QSizeF area(200, 150);
    for (double intensity : {1.0, 0.5, 0.05}) {
        // Next to a corner, where the rays would run out.
        const MicroverseShockPainter shock{QPointF(5, 140), intensity, 3};
        // The centre is 5 px from the left edge and 10 px from the bottom, nearer than any of the
        // radii, so the rays have to be cut at the area's border.
        for (const QPolygonF &ray : shock.rays(area)) {
            for (const QPointF &p : ray)
                QVERIFY(p.x() >= 0 && p.x() <= area.width() && p.y() >= 0 && p.y() <= area.height());
        }
    }
    const MicroverseShockPainter faded{QPointF(100, 75), 0, 3};
    QVERIFY(isBlank(render([&](QPainter &p) { faded.paint(p, area); }, area.toSize())));
    const MicroverseShockPainter fresh{QPointF(100, 75), 1, 3};
    // The counterpart of the blank check: the same flash at full intensity does paint, so the
    // blank image comes from the intensity and not from the place.
    QVERIFY(!isBlank(render([&](QPainter &p) { fresh.paint(p, area); }, area.toSize())));
}

// The same fields must give the same pixels on each paint. A painter that drew fresh random
// numbers would make the cracks and rays flicker whenever the page is repainted.
void RickMortyWorldEventsTest::paintersArePure()
{
    const QList<QPointF> marks{{0.3, 0.4}, {0.7, 0.6}};
    const QSize size(160, 120);
    // The seed is built from two numbers, here 17 + 62 = 79. The other part below gets 34 + 62 =
    // 96 with the same marks and count.
    const MicroverseBurnPainter burn{marks, 2, 0.6, 17 + 2 * 31};
    const QImage once = render([&](QPainter &p) { burn.paint(p, size); }, size);
    const QImage again = render([&](QPainter &p) { burn.paint(p, size); }, size);
    QCOMPARE(once, again);
    // Another part with the same marks: its seed makes it its own.
    const MicroverseBurnPainter other{marks, 2, 0.6, 2 * 17 + 2 * 31};
    QVERIFY(render([&](QPainter &p) { other.paint(p, size); }, size) != once);
    // Cooled and under three burns only the marks and cracks remain: nothing far from them.
    const MicroverseBurnPainter cool{marks, 2, 0, 17 + 2 * 31};
    const QImage cooled = render([&](QPainter &p) { cool.paint(p, size); }, size);
    // The marks lie at (48, 48) and (112, 72) in this 160 by 120 image, so the corner pixel is
    // well away from both.
    QCOMPARE(qAlpha(cooled.pixel(2, 2)), 0);
    const MicroverseShockPainter shock{QPointF(80, 60), 0.7, 5};
    QCOMPARE(render([&](QPainter &p) { shock.paint(p, size); }, size), render([&](QPainter &p) { shock.paint(p, size); }, size));
}

void RickMortyWorldEventsTest::picturesShowWhatThePaintersPaint_data()
{
    QTest::addColumn<int>("painter");   // 0 arcs, 1 flash, 2 cable
    // For the arcs this is a fraction of the part; for the flash and the cable it is in pixels of
    // the canvas.
    QTest::addColumn<QPointF>("at");     // the newest mark, the flash's centre, the plug
    QTest::addColumn<double>("heat");
    QTest::newRow("hot arcs") << 0 << QPointF(0.4, 0.5) << 0.8;
    // On the 160 px part the mark is at (155.2, 8), so its glow passes the top and right borders.
    // The canvas has room there, and a picture cut at the part would show a difference.
    QTest::newRow("arcs whose glow leaves the part") << 0 << QPointF(0.97, 0.05) << 1.0;
    QTest::newRow("cold arcs") << 0 << QPointF(0.4, 0.5) << 0.0;
    QTest::newRow("flash") << 1 << QPointF(90, 70) << 0.6;
    QTest::newRow("flash at the edge") << 1 << QPointF(4, 150) << 1.0;
    QTest::newRow("cable") << 2 << QPointF(40, 30) << 1.0;
}

void RickMortyWorldEventsTest::picturesShowWhatThePaintersPaint()
{
    QFETCH(int, painter);
    QFETCH(QPointF, at);
    QFETCH(double, heat);
    // Over a ground, painted straight on and laid on from its picture: the same but for the rounding
    // of laying a picture between. The canvas is larger than the painted area, so what the picture
    // leaves out beyond it shows.
    const QSize canvas(320, 240);
    // With the origin at (60, 40) the part covers x 60 to 220 and y 40 to 200, which leaves canvas
    // on all four sides.
    const QSizeF area(160, 160);
    const QPoint origin(60, 40);
    const auto ground = [&](QPainter &p) { p.fillRect(QRect(QPoint(), canvas), QColor(18, 40, 52)); };
    std::function<void(QPainter &)> straight;
    MicroversePicture picture;
    if (painter == 0) {
        const MicroverseBurnPainter burn{{QPointF(0.2, 0.3), at}, 2, heat, 43};
        // Captures by value, since the painter object is gone when the block ends and the lambda
        // is called later.
        straight = [=](QPainter &p) { p.translate(origin); burn.paintArcs(p, area); };
        picture = microverseArcsPicture(burn, area, 1);
        // The picture's position is relative to the part, while the direct painting moves the
        // painter to `origin`. The flash and the cable are laid out on the whole canvas and need
        // no shift.
        picture.at += origin;
    } else if (painter == 1) {
        const MicroverseShockPainter shock{at, heat, 3};
        straight = [=](QPainter &p) { shock.paint(p, canvas); };
        picture = microverseShockPicture(shock, canvas, 1);
    } else {
        CableSim rope;
        rope.initialize(canvas, at);
        // The plug is drawn 3 px further to the right on each step, 57 px in the end, so the
        // picture is made from a rope in motion and not from the regular first curve.
        for (int step = 0; step < 20; ++step)
            rope.step(canvas, at + QPointF(3 * step, 0));
        const QList<QPointF> points = rope.points();
        straight = [=](QPainter &p) { paintMicroverseCable(p, points, canvas); };
        picture = microverseCablePicture(points, canvas, 1);
    }
    const QImage direct = render([&](QPainter &p) { ground(p); straight(p); }, canvas);
    const QImage laid = render([&](QPainter &p) {
        ground(p);
        // A null image means there is nothing to lay, and the ground is left as it is.
        if (!picture.image.isNull())
            p.drawImage(picture.at, picture.image);
    }, canvas);
    // Cold arcs paint nothing, so no picture may be made for them. The test ends here because the
    // next check expects the painting to change the ground.
    if (heat <= 0) {
        QVERIFY(picture.image.isNull());
        return;
    }
    // Without this, two empty results would agree and the comparison below would pass.
    QVERIFY(direct != render(ground, canvas));
    // Laying a picture between rounds each premultiplied channel twice instead of once.
    QVERIFY2(largestDifference(direct, laid) <= 2, qPrintable(QString::number(largestDifference(direct, laid))));
}

void RickMortyWorldEventsTest::pictureAheadIsTheOneLaidForTheFields()
{
    madeOnce = 0;
    MicroversePictureAhead<MicroverseShockPainter> ahead(countedShock);
    const QSizeF size(200, 160);
    const MicroverseShockPainter flash{QPointF(100, 80), 0.8, 2};
    // Lays the picture beforehand; take() with the same flash, size and ratio must then hand out
    // that one and not make a second.
    ahead.lay(flash, size, 1);
    const QImage first = ahead.take(flash, size, 1).image;
    QCOMPARE(madeOnce, 1);
    // Made directly and not through the counting function, so this comparison leaves the count at
    // 1.
    QCOMPARE(first, microverseShockPicture(flash, size, 1).image);
    // The same fields again: the same picture, made no more; laying them again lays nothing.
    ahead.lay(flash, size, 1);
    // Equal cache keys mean the very same image data, which equal pixels alone would not show.
    QCOMPARE(ahead.take(flash, size, 1).image.cacheKey(), first.cacheKey());
    QCOMPARE(madeOnce, 1);
    // A step the paint shows without one laid for it: made then, for its own fields.
    const MicroverseShockPainter later{QPointF(100, 80), 0.5, 2};
    // The picture laid here differs in intensity and in pixel ratio from the one asked for next.
    // Handing it out would show the wrong step, so the pixels are compared with a picture made for
    // the later fields.
    ahead.lay(flash, size, 2);
    QCOMPARE(ahead.take(later, size, 1).image, microverseShockPicture(later, size, 1).image);
}

// The test class is declared in a source file and not in a header, so the moc output for its
// Q_OBJECT has to be included here, after the class.
APP_TEST_MAIN(RickMortyWorldEventsTest)
#include "tst_rick_morty_world_events.moc"
