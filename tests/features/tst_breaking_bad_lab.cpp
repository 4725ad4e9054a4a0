/*
 * Runs the drop-mixing panel in real windows while a hand-advanced clock stands in for passing
 * time, and checks what a player would see or press. Most tests build a panel through one helper,
 * move the clock or click controls, then read the labels, buttons and counters back by object
 * name. The placement test instead goes through the surrounding experience, which opens the panel,
 * closes it and swaps it for a completion bar once solved. The clock has to exist before a panel
 * is built and to outlast it, and setup and teardown keep that order. The last tests cover layout
 * under large text and little height, and the picture shown during a drag.
 */
#include "features/special_experience/breaking_bad/breaking_bad_experience.h"
#include "features/special_experience/breaking_bad/breaking_bad_console_parts.h"
#include "features/special_experience/breaking_bad/breaking_bad_lab.h"
#include "features/special_experience/breaking_bad/breaking_bad_skins.h"
#include "features/special_experience/special_experience_store.h"
#include "platform/app_lifecycle.h"
#include "platform/preference_store.h"
#include "platform/reduced_motion.h"

#include "manual_animation_clock.h"
#include "test_main.h"
#include "wait.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

using testsupport::waitTask;

// Each test gets a fresh clock from init(), but builds its own panel with make(), because the
// environment, text scale and size differ from case to case.
class BreakingBadLabTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void countdownTicksAndTurnsGold();
    void timeUpRefusesDropsAndOffersReplay();
    void replayLabelIsDrawnWhole();
    void statusFollowsTheDrops();
    void solvingCompletes();
    void reducedMotionHasNoTimeLimit();
    void leavingTheResumedStateEndsTheTime();
    void panelsSitWhereTheyBelong();
    void cardsStackWhenNarrowWithLargeText_data();
    void cardsStackWhenNarrowWithLargeText();
    void headerDropsItsTileForLargeText();
    void bodyScrollsWhenShort();
    void dragCarriesAWaterDrop();

private:
    // Declared ahead of the lab so that member destruction, which runs in reverse, also removes
    // the lab first and the clock after it.
    std::unique_ptr<testsupport::ManualAnimationClock> m_clock;
    std::unique_ptr<BreakingBadLab> m_lab;
    // Number of times the lab ran its completion callback. The callbacks passed in make() raise
    // this and m_restarts, so a test can tell one call from none or several.
    int m_completed = 0;
    int m_restarts = 0;

    // Builds, sizes and shows a lab, replacing the one before. A test may call it repeatedly, and
    // pointers taken from the earlier lab are dead afterwards.
    void make(bool reduceMotion = false, qreal textScale = 1, QSize size = {440, 640}, bool covered = false);
    // Looks the label up on each call instead of keeping a pointer, since make() can swap the lab
    // in the middle of a test.
    QString badge() const { return m_lab->findChild<QLabel *>(QStringLiteral("lab-time-badge"))->text(); }
    QColor badgeColor() const
    {
        return m_lab->findChild<QLabel *>(QStringLiteral("lab-time-badge"))->palette().color(QPalette::WindowText);
    }
    QString status() const { return m_lab->findChild<QLabel *>(QStringLiteral("lab-status"))->text(); }
    // Finds a control by object name. The result is null when nothing matches, and is valid only
    // until the next make().
    QAbstractButton *button(const char *name) const { return m_lab->findChild<QAbstractButton *>(QLatin1String(name)); }
};

void BreakingBadLabTest::init()
{
    m_clock = std::make_unique<testsupport::ManualAnimationClock>();
    m_completed = m_restarts = 0;
}

// Qt Test runs this after a failed test too, so a test that stops while the app state is inactive
// doesn't pass that state on to the next one.
void BreakingBadLabTest::cleanup()
{
    // The lab goes before the clock that drives it. The two settings below live outside the lab,
    // so dropping it would not put them back.
    m_lab.reset();
    m_clock.reset();
    reducedMotion().setPrefersReducedMotion(false);
    appLifecycle().setState(AppLifecycleState::resumed);
}

void BreakingBadLabTest::make(bool reduceMotion, qreal textScale, QSize size, bool covered)
{
    // The new lab is fully constructed before the assignment deletes the old one, so on a second
    // make() both exist for a moment. The first action is left empty, and the other two only
    // count.
    m_lab = std::make_unique<BreakingBadLab>(
        BreakingBadLab::Actions{{}, [this] { ++m_completed; }, [this] { ++m_restarts; }}, nullptr, textScale);
    // The second flag is the opposite of the first: make(true) passes (true, false, false), the
    // plain make() passes (false, true, false). It is set before show(), so the lab first appears
    // in the wanted state.
    m_lab->setEnvironment(reduceMotion, !reduceMotion, covered);
    m_lab->resize(size);
    m_lab->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_lab.get()));
    QCoreApplication::processEvents();
}

// Samples at 0.5, 1.5, 9.5 and 10.5 s. Staying half a second from each tick means a small timing
// difference can't change which second is read.
void BreakingBadLabTest::countdownTicksAndTurnsGold()
{
    make();
    QCOMPARE(badge(), QStringLiteral("۱۵ ثانیه"));
    QCOMPARE(badgeColor().rgba(), 0xFFA5B9ACu);
    // Sampled halfway between ticks.
    m_clock->advance(500);
    QCOMPARE(m_lab->secondsLeft(), 15);
    m_clock->advance(1000);
    QCOMPARE(m_lab->secondsLeft(), 14);
    QCOMPARE(badge(), QStringLiteral("۱۴ ثانیه"));
    // Now 9.5 s in: nine whole seconds have gone, so 15 - 9 = 6 are left, the last value that
    // still has the ordinary colour. The next tick, to 5, changes it.
    m_clock->advance(8000);
    QCOMPARE(m_lab->secondsLeft(), 6);
    QCOMPARE(badgeColor().rgba(), 0xFFA5B9ACu);
    m_clock->advance(1000);
    QCOMPARE(badge(), QStringLiteral("۵ ثانیه"));
    QCOMPARE(badgeColor().rgba(), 0xFFE2B364u);
}

void BreakingBadLabTest::timeUpRefusesDropsAndOffersReplay()
{
    make();
    QVERIFY(!button("lab-replay")->isVisible());
    // Blue comes first, so yellow at step 0 counts as wrong. This one mistake is what the replay
    // is checked against further down.
    m_lab->add(LabDrop::yellow);
    QCOMPARE(m_lab->wrongDrops(), 1);
    // 14.5 s leaves 15 - 14 = 1, and the next 1000 ms pass the fifteenth tick and bring it to 0.
    m_clock->advance(14500);
    QCOMPARE(m_lab->secondsLeft(), 1);
    m_clock->advance(1000);
    QCOMPARE(m_lab->secondsLeft(), 0);
    QVERIFY(m_lab->finished());
    QCOMPARE(status(), QStringLiteral("زمان تمام شد؛ دوباره امتحان کن."));
    QVERIFY(button("lab-replay")->isVisible());
    QVERIFY(!button("lab-drop-blue")->isEnabled());
    // Calls add() directly, since a click on the disabled button would do nothing. The refusal
    // therefore has to come from the lab itself: blue would be right here, yet the step stays 0.
    m_lab->add(LabDrop::blue);
    QCOMPARE(m_lab->step(), 0);
    // The clock stopped with the time.
    m_clock->advance(3000);
    QCOMPARE(m_lab->secondsLeft(), 0);
    // Replay restores the full time and clears the wrong-order state, but the number of wrong
    // drops carries over from the earlier round.
    button("lab-replay")->click();
    QCOMPARE(m_restarts, 1);
    QCOMPARE(m_lab->secondsLeft(), 15);
    QCOMPARE(m_lab->wrongDrops(), 1);
    QVERIFY(!m_lab->wrongOrder());
    QVERIFY(button("lab-drop-blue")->isEnabled());
    // 1.5 s into the new round exactly one tick has passed, which shows that the countdown really
    // runs again and not just that its number was reset.
    m_clock->advance(1500);
    QCOMPARE(m_lab->secondsLeft(), 14);
}

namespace {

// The columns of `image` that hold the lime ink of a label, within `from`..`to`.
std::pair<int, int> limeColumns(const QImage &image, int from, int to)
{
    // -1 marks that no ink was found; the pair then comes back as {-1, -1}, which callers must
    // check before subtracting.
    int first = -1, last = -1;
    for (int x = std::max(0, from); x < std::min(image.width(), to); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QRgb p = image.pixel(x, y);
            // The label colour has green 240 and blue 138, a gap of 102, so it passes, while white
            // has no gap and black no green. An edge pixel blended half with black, about 120 and
            // 69, still counts.
            if (qGreen(p) > 110 && qGreen(p) - qBlue(p) > 40) {
                if (first < 0)
                    first = x;
                // Columns are visited left to right, so the latest hit is the rightmost. One inked
                // pixel settles a column, hence the break.
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

} // namespace

void BreakingBadLabTest::replayLabelIsDrawnWhole()
{
    make();
    // The replay button appears only when time is up, so the round is run out first, half a second
    // past the last tick.
    m_clock->advance(15500);
    QAbstractButton *replay = button("lab-replay");
    QVERIFY(replay->isVisible());
    QCOMPARE(replay->text(), QStringLiteral("دوباره بازی کن"));
    QImage shot(replay->size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::black);
    // Passing only DrawChildren leaves out the window background, so the black fill stays under
    // whatever the button doesn't paint itself.
    replay->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    // The icon keeps the start side; the label is all the rest.
    const bool rtl = replay->isRightToLeft();
    // Skips 40 px on the icon's side, which would otherwise count as ink. For a 200 px wide
    // button, right-to-left scans columns 0 to 159 and left-to-right 40 to 199.
    const auto [first, last] = rtl ? limeColumns(shot, 0, replay->width() - 40) : limeColumns(shot, 40, replay->width());
    QVERIFY(first >= 0);
    // The same label drawn with room to spare, in the button's font and colour.
    const QFontMetrics metrics(replay->font());
    // The text's advance plus 40 px on both sides, so the reference drawing can't be clipped and
    // its ink width is the full one.
    QImage free(metrics.horizontalAdvance(replay->text()) + 80, replay->height(), QImage::Format_ARGB32_Premultiplied);
    free.fill(Qt::black);
    {
        QPainter painter(&free);
        painter.setFont(replay->font());
        painter.setPen(QColor::fromRgba(0xFFD5F08A));
        painter.setLayoutDirection(replay->layoutDirection());
        painter.drawText(QRect(40, 0, free.width() - 80, free.height()), Qt::AlignCenter, replay->text());
    }
    const auto [freeFirst, freeLast] = limeColumns(free, 0, free.width());
    // Compares widths, not positions, because the two labels sit at different places in their
    // images. One pixel of slack covers differences in edge smoothing.
    QVERIFY2(last - first >= freeLast - freeFirst - 1,
             qPrintable(QStringLiteral("drawn %1 px of the label's %2").arg(last - first).arg(freeLast - freeFirst)));
    // Nothing of it is cut at the button's edge either.
    QVERIFY(first > 0 && last < replay->width() - 1);
}

void BreakingBadLabTest::statusFollowsTheDrops()
{
    make();
    QCOMPARE(status(), QStringLiteral("۰ از ۳ قطره اضافه شد"));
    button("lab-drop-blue")->click();
    QCOMPARE(status(), QStringLiteral("۱ از ۳ قطره اضافه شد"));
    // The spoken name holds the colour, the step number and the state, so adding blue changes two
    // cards: blue becomes added and yellow becomes the next step.
    QCOMPARE(button("lab-drop-blue")->accessibleName(), QStringLiteral("قطرهٔ آبی، مرحلهٔ ۱، اضافه شد"));
    QCOMPARE(button("lab-drop-yellow")->accessibleName(), QStringLiteral("قطرهٔ زرد، مرحلهٔ ۲، مرحلهٔ بعد"));
    // Yellow is due here, so clear breaks the order. The step falls back to 0 instead of staying
    // at 1, and the message tells the player to begin with blue again.
    button("lab-drop-clear")->click();
    QVERIFY(m_lab->wrongOrder());
    QCOMPARE(status(), QStringLiteral("ترتیب درست نبود؛ از آبی شروع کن."));
    QCOMPARE(m_lab->step(), 0);
    button("lab-drop-blue")->click();
    QCOMPARE(status(), QStringLiteral("۱ از ۳ قطره اضافه شد"));
    // The flask fills over 320 ms.
    QVERIFY(m_lab->shownFill() < 1);
    // 400 ms is past the 320 ms fill, so the value must have come to rest at exactly 1.
    m_clock->advance(400);
    QCOMPARE(m_lab->shownFill(), 1.0);
}

void BreakingBadLabTest::solvingCompletes()
{
    make();
    for (const char *name : {"lab-drop-blue", "lab-drop-yellow", "lab-drop-clear"})
        button(name)->click();
    QCOMPARE(m_completed, 1);
    QVERIFY(m_lab->finished());
    // No time had passed when the last drop went in, so 15 still showing after 3 s proves that
    // solving stopped the countdown.
    m_clock->advance(3000);
    QCOMPARE(m_lab->secondsLeft(), 15);
}

void BreakingBadLabTest::reducedMotionHasNoTimeLimit()
{
    make(true);
    QCOMPARE(badge(), QStringLiteral("بدون محدودیت زمان"));
    // Longer than the whole 15 s limit, so a countdown running unseen behind the badge would have
    // reached 0 by now.
    m_clock->advance(20000);
    QCOMPARE(m_lab->secondsLeft(), 15);
    button("lab-drop-blue")->click();
    // The clock hasn't moved since the click: with reduced motion the fill goes straight to its
    // end value.
    QCOMPARE(m_lab->shownFill(), 1.0);
    // Turned on mid-countdown it stops; off again it does not restart.
    make();
    m_clock->advance(3500);
    // 3.5 s gave three ticks, 15 - 3 = 12. Setting the reduced-motion flag freezes that number
    // instead of refilling it, and clearing the flag below leaves it frozen.
    m_lab->setEnvironment(true, false, false);
    m_clock->advance(3000);
    QCOMPARE(m_lab->secondsLeft(), 12);
    QCOMPARE(badge(), QStringLiteral("بدون محدودیت زمان"));
    m_lab->setEnvironment(false, true, false);
    m_clock->advance(3000);
    QCOMPARE(m_lab->secondsLeft(), 12);
    // Another route covering the page ends the time.
    m_lab->setEnvironment(false, true, true);
    QCOMPARE(m_lab->secondsLeft(), 0);
}

void BreakingBadLabTest::leavingTheResumedStateEndsTheTime()
{
    make();
    m_clock->advance(2000);
    // The time drops to 0 at once, without the clock moving, and coming back to resumed doesn't
    // return it. Only a replay is offered.
    appLifecycle().setState(AppLifecycleState::inactive);
    QCOMPARE(m_lab->secondsLeft(), 0);
    appLifecycle().setState(AppLifecycleState::resumed);
    m_clock->advance(2000);
    QCOMPARE(m_lab->secondsLeft(), 0);
    QVERIFY(button("lab-replay")->isVisible());
}

void BreakingBadLabTest::panelsSitWhereTheyBelong()
{
    // Declared before the experience that holds its address, so it also outlives it when a failed
    // check returns early.
    SpecialExperienceStore store;
    auto experience = std::make_unique<BreakingBadExperience>(QStringLiteral("breaking-bad"), new QWidget, &store);
    experience->resize(1280, 720);
    experience->show();
    QVERIFY(QTest::qWaitForWindowExposed(experience.get()));
    experience->toggle();
    BreakingBadLab *lab = experience->lab();
    QVERIFY(lab);
    // The panel keeps 16 px from the left and bottom edges and starts no higher than 68.
    // QRect::bottom() is the last row inside, hence the + 1 to get the edge.
    QCOMPARE(lab->width(), 440);
    QCOMPARE(lab->x(), 16);
    QCOMPARE(lab->geometry().bottom() + 1, 720 - 16);
    QVERIFY(lab->y() >= 56 + 12);
    // The lab's own close control leaves the experience.
    lab->findChild<QAbstractButton *>(QStringLiteral("lab-exit"))->click();
    QVERIFY(!experience->active());
    QVERIFY(!experience->lab());
    experience->toggle();
    // Fetches lab() afresh for each click. The third drop solves the puzzle, after which lab() is
    // null and the completion bar takes its place.
    for (const char *name : {"lab-drop-blue", "lab-drop-yellow", "lab-drop-clear"})
        experience->lab()->findChild<QAbstractButton *>(QLatin1String(name))->click();
    QVERIFY(experience->completed());
    QVERIFY(!experience->lab());
    LabCompletionBar *bar = experience->completionBar();
    QVERIFY(bar);
    QCOMPARE(bar->width(), 370);
    QCOMPARE(bar->y(), 56 + 12);
    QCOMPARE(bar->geometry().right() + 1, 1280 - 16);
    auto *replay = bar->findChild<QAbstractButton *>(QStringLiteral("lab-completion-replay"));
    // isVisibleTo(bar) asks whether the button would show if the bar did, so the answer doesn't
    // depend on the windows above the bar.
    QVERIFY(replay->isVisibleTo(bar));
    experience->selectDownloads(true);
    QVERIFY(!replay->isVisibleTo(bar));
    experience->selectDownloads(false);
    QVERIFY(replay->isVisibleTo(bar));
    replay->click();
    QVERIFY(experience->lab());
    QVERIFY(!experience->completed());
    // Narrow windows keep the panels inside.
    experience->resize(360, 720);
    // The usual 440 px don't fit into 360, so the width becomes 328, which leaves 16 px on both
    // sides.
    QCOMPARE(experience->lab()->width(), 360 - 32);
    experience.reset();
    // Lets the store finish what the experience asked of it before the store goes.
    waitTask(store.claimDiscovery());
}

void BreakingBadLabTest::cardsStackWhenNarrowWithLargeText_data()
{
    QTest::addColumn<int>("panelWidth");
    QTest::addColumn<double>("textScale");
    QTest::addColumn<bool>("stacked");
    // The cards get the panel's width less 36 px of insets.
    QTest::newRow("narrow, large text") << 380 << 1.5 << true;
    // 14 px at 1.45 is 20.3 and at 1.42 is 19.88, so these two rows lie on either side of 20 while
    // both leave the cards 380 - 36 = 344 px.
    QTest::newRow("narrow, 14 px just over 20") << 380 << 1.45 << true;
    QTest::newRow("narrow, 14 px under 20") << 380 << 1.42 << false;
    // The cards get only 304 px here and still form a row, so a narrow panel alone doesn't stack
    // them. The next row shows that large text alone doesn't either, with 404 px.
    QTest::newRow("narrow, usual text") << 340 << 1.0 << false;
    QTest::newRow("wide, large text") << 440 << 1.5 << false;
}

void BreakingBadLabTest::cardsStackWhenNarrowWithLargeText()
{
    QFETCH(int, panelWidth);
    QFETCH(double, textScale);
    QFETCH(bool, stacked);
    make(false, textScale, {panelWidth, 900});
    // Delivers pending layout requests now, so the geometry read below is final and not that of
    // the first pass.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The cast is unchecked and relies on the object name belonging to this type. A failed lookup
    // stays null through it and is caught by the next line.
    auto *cards = static_cast<LabParts::LabDoseChoices *>(m_lab->findChild<QWidget *>(QStringLiteral("lab-drop-cards")));
    QVERIFY(cards);
    QCOMPARE(cards->isCompact(), stacked);
    QAbstractButton *blue = button("lab-drop-blue"), *yellow = button("lab-drop-yellow"), *clear = button("lab-drop-clear");
    for (QAbstractButton *card : {blue, yellow, clear})
        QCOMPARE(static_cast<LabParts::LabDropCard *>(card)->isCompact(), stacked);
    if (stacked) {
        // One column, 8 px apart, each card the column's width and at least 64 high.
        QCOMPARE(yellow->x(), blue->x());
        QCOMPARE(yellow->y(), blue->geometry().bottom() + 1 + 8);
        QCOMPARE(clear->y(), yellow->geometry().bottom() + 1 + 8);
        QCOMPARE(blue->width(), cards->width());
        QVERIFY(blue->height() >= 64);
    } else {
        // A row of equal cards with their tops aligned, blue first in reading order (on the right).
        QCOMPARE(yellow->y(), blue->y());
        QVERIFY(blue->x() > yellow->x() && yellow->x() > clear->x());
        QVERIFY(std::abs(blue->width() - clear->width()) <= 1);
        QVERIFY(blue->height() >= 108);
    }
    // The height given by the layout must equal what the cards ask for at this width, in both
    // arrangements, so nothing is cut off or padded.
    QCOMPARE(cards->height(), cards->heightForWidth(cards->width()));
}

void BreakingBadLabTest::headerDropsItsTileForLargeText()
{
    make(false, 1.49);
    auto tiles = m_lab->findChildren<LabSkin::LabElementTile *>();
    QCOMPARE(tiles.size(), 1);
    QCOMPARE(tiles[0]->symbol() + tiles[0]->number(), QStringLiteral("Br35"));
    QCOMPARE(tiles[0]->width(), 46);
    // Just across the limit: 1.49 keeps the tile and 1.5 drops it. This call also deletes the lab
    // that owned the pointers in tiles, so they mustn't be used until reassigned below.
    make(false, 1.5);
    QVERIFY(m_lab->findChildren<LabSkin::LabElementTile *>().isEmpty());
    // The completion bar carries its own tile.
    LabCompletionBar bar([] {}, {});
    tiles = bar.findChildren<LabSkin::LabElementTile *>();
    QCOMPARE(tiles.size(), 1);
    QCOMPARE(tiles[0]->symbol() + tiles[0]->number(), QStringLiteral("Ba56"));
    QCOMPARE(tiles[0]->width(), 40);
}

void BreakingBadLabTest::bodyScrollsWhenShort()
{
    make();
    // Height that the panel asks for while the round is running and replay is hidden. It serves as
    // the exact fit further down.
    const int needed = m_lab->heightForWidth(440);
    // The replay control adds to what the panel needs.
    m_lab->setEnvironment(false, true, true);
    QVERIFY(m_lab->heightForWidth(440) > needed);
    // A lambda rather than a stored pointer, because both make() calls below replace the lab and
    // its scroll area.
    const auto body = [this] { return m_lab->findChild<QScrollArea *>(QStringLiteral("lab-body")); };
    make(false, 1, {440, needed});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(body());
    // At exactly the needed height the scroll range is empty; one missing pixel would already make
    // the maximum positive.
    QCOMPARE(body()->verticalScrollBar()->maximum(), 0);
    // Covered from the start, so the time is over and replay is showing, in a panel much shorter
    // than its content.
    make(false, 1, {440, 300}, true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(body()->verticalScrollBar()->maximum() > 0);
    // The header and the replay control stay in view.
    QVERIFY(button("lab-exit")->isVisible());
    QVERIFY(button("lab-replay")->isVisible());
    QVERIFY(button("lab-replay")->geometry().bottom() < 300);
}

void BreakingBadLabTest::dragCarriesAWaterDrop()
{
    const QPixmap image = LabParts::dropDragImage(0xFF70C5EF, 1);
    QCOMPARE(image.size(), QSize(38, 38));
    const QImage picture = image.toImage();
    // The drop's belly in its colour, the corners clear.
    QCOMPARE(picture.pixelColor(19, 26).rgb(), QColor::fromRgba(0xFF70C5EF).rgb());
    // Clear corners show that the picture is a drop on a transparent ground and not a filled
    // square.
    QCOMPARE(picture.pixelColor(1, 1).alpha(), 0);
    QCOMPARE(picture.pixelColor(36, 2).alpha(), 0);
}

APP_TEST_MAIN(BreakingBadLabTest)
#include "tst_breaking_bad_lab.moc"
