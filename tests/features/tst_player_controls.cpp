/*
 * Drives the player overlay as a user would and checks what it shows and which commands it sends.
 * An Overlay shows a PlayerControls window and has a ControlsLog record its commands as strings
 * such as "seekBy:10000". The cases change state through update() or the constructor's values,
 * find widgets by object name, send them mouse, key or context menu events, and compare the log in
 * order. Cases about holding a button replace real time with a manual clock, so thresholds can be
 * checked to the frame. One case needs no window and calls the seek step function directly.
 */
#include "features/playback/player_controls.h"
#include "features/playback/player_controls_p.h"
#include "features/playback/player_settings_menu.h"
#include "manual_animation_clock.h"
#include "player_controls_harness.h"
#include "shared/controls.h"
#include "shared/layout.h"
#include "test_main.h"

#include <QContextMenuEvent>
#include <QPaintEvent>
#include <QSignalSpy>

using namespace std::chrono_literals;
using testsupport::ControlsLog;
using testsupport::controlsValues;
using testsupport::qualityItem;

namespace {

// Searches all descendants by object name, not root itself, and yields null when neither name nor
// type matches. Callers that dereference the result at once therefore rely on the name existing in
// the overlay. The type defaults to QWidget for checks that need only visibility or geometry.
template<typename T = QWidget>
T *find(QWidget *root, const char *name)
{
    return root->findChild<T *>(QString::fromLatin1(name));
}

// Counts paint events per widget.
class PaintLog : public QObject {
public:
    // Widgets that were not painted have no entry, so readers use value(), which gives 0 without
    // inserting one.
    QHash<QObject *, int> counts;
    // The filter sees only events sent to this one widget, so every child to be counted has to be
    // watched separately.
    void watch(QWidget *widget) { widget->installEventFilter(this); }

protected:
    // Runs before the watched widget gets the event, so it counts paints delivered, not calls to
    // update().
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++counts[object];
        // Returning true would swallow the event, and the watched widgets would stop painting and
        // reacting.
        return false;
    }
};

// Holds a shown overlay together with the record of its commands. Members are destroyed in reverse
// order, so the controls go first and the log is still there for whatever they emit while closing;
// openMenuKeepsTheCopyItTookAndClosesWithTheOverlay depends on that.
struct Overlay {
    ControlsLog log;
    std::unique_ptr<PlayerControls> controls;

    // The default size belongs to the wide class; cases about the compact layout pass or resize to
    // their own.
    explicit Overlay(PlayerControlsValues values = controlsValues(), QSize size = {1000, 600},
                     PlayerControlsTimings timings = {})
    {
        controls = std::make_unique<PlayerControls>(std::move(values), nullptr, timings);
        // Listening starts before the window is shown, so a command sent during showing would also
        // end up in the log and break the exact comparisons.
        log.listen(controls->commands());
        controls->resize(size);
        controls->show();
        // Waits for the window system to expose the window, since the cases rely on real geometry,
        // visibility and painting.
        QVERIFY(QTest::qWaitForWindowExposed(controls.get()));
    }
    PlayerSeekBar *seekBar() const { return find<PlayerSeekBar>(controls.get(), "player-seek-bar"); }
    // Dereferences the lookup directly, so the name must be that of an existing PlayerTextLabel.
    QString text(const char *name) const { return find<PlayerTextLabel>(controls.get(), name)->text(); }
};

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data fills the table for
// the slot of the same name without that suffix, which then runs once for each row.
class PlayerControlsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void seekBar_data();
    void seekBar();
    void dragMovesTheThumbAndSeeksOnceOnRelease();
    void tapSeeksTenSeconds_data();
    void tapSeeksTenSeconds();
    void seekArrowsTurnTheirOwnWay_data();
    void seekArrowsTurnTheirOwnWay();
    void holdAccelerates_data();
    void holdAccelerates();
    void cancelledHoldSeeksNothing_data();
    void cancelledHoldSeeksNothing();
    void acceleratedSeekSeconds_data();
    void acceleratedSeekSeconds();
    void quality_data();
    void quality();
    void qualityMenuMarksTheCurrentFileAndReportsItsClosing();
    void episodeButtons_data();
    void episodeButtons();
    void topBar_data();
    void topBar();
    void settingsMenuClosings_data();
    void settingsMenuClosings();
    void diagnosticsExportFromTheContextMenu();
    void openMenuKeepsTheCopyItTookAndClosesWithTheOverlay();
    void positionTickRepaintsOnlyTheSeekStrip();
    void sizeClassFollowsTheSpace_data();
    void sizeClassFollowsTheSpace();
    void thePlayButtonStandsWhereTheLoadingRingTurns_data();
    void thePlayButtonStandsWhereTheLoadingRingTurns();
};

// The rows fix how the three times are clamped. The value is held to the duration, and the mark
// lies between the value and the duration: 45,500 buffered at 30,000 of 60,000 stays 45,500,
// 10,000 is raised to 30,000, and 65,000 is cut to 60,000. The position text is not clamped, so
// 70,000 ms reads 01:10 beside a total of 01:00.
void PlayerControlsTest::seekBar_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<qint64>("buffered");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<qint64>("mark");
    QTest::addColumn<QString>("positionText");
    QTest::addColumn<QString>("durationText");
    // With no duration the maximum is 1 rather than 0, which leaves the bar a range that is not
    // empty.
    QTest::newRow("duration 0: disabled at 0") << qint64(0) << qint64(0) << qint64(0) << false << qint64(0) << qint64(1)
                                               << qint64(0) << "00:00" << "00:00";
    QTest::newRow("a position beyond the duration: thumb at the end")
        << qint64(70'000) << qint64(60'000) << qint64(65'000) << true << qint64(60'000) << qint64(60'000)
        << qint64(60'000) << "01:10" << "01:00";
    QTest::newRow("buffered behind the position: the mark at the thumb")
        << qint64(30'000) << qint64(60'000) << qint64(10'000) << true << qint64(30'000) << qint64(60'000)
        << qint64(30'000) << "00:30" << "01:00";
    QTest::newRow("buffered ahead: its own mark") << qint64(30'000) << qint64(60'000) << qint64(45'500) << true
                                                  << qint64(30'000) << qint64(60'000) << qint64(45'500) << "00:30"
                                                  << "01:00";
    // 3725 s is 1 h, 2 min and 5 s, so the total gains an hour field, while the position below an
    // hour keeps the two-field form.
    QTest::newRow("59 s of 3725 s") << qint64(59'000) << qint64(3'725'000) << qint64(0) << true << qint64(59'000)
                                    << qint64(3'725'000) << qint64(59'000) << "00:59" << "1:02:05";
}

// The overlay starts with the default values and gets the row through update(), so the row tests a
// change to a live overlay rather than its first build.
void PlayerControlsTest::seekBar()
{
    QFETCH(qint64, position);
    QFETCH(qint64, duration);
    QFETCH(qint64, buffered);
    Overlay overlay;
    PlayerControlsValues values = controlsValues();
    values.position = std::chrono::milliseconds(position);
    values.duration = std::chrono::milliseconds(duration);
    values.bufferedPosition = std::chrono::milliseconds(buffered);
    overlay.controls->update(values);

    PlayerSeekBar *bar = overlay.seekBar();
    QTEST(bar->isEnabled(), "enabled");
    QTEST(bar->value(), "value");
    QTEST(bar->maximum(), "maximum");
    QTEST(bar->bufferedMark(), "mark");
    QTEST(overlay.text("player-current-position"), "positionText");
    QTEST(overlay.text("player-total-duration"), "durationText");
    // The thumb has to use the same mapping from time to pixels that the bar offers through xFor,
    // which the drag case uses to choose its points.
    QCOMPARE(bar->thumbX(), bar->xFor(bar->value()));
    // Disabled, a press does nothing.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rect().center());
    // Only seekTo entries are counted: an enabled bar sends one for the click at its centre, a
    // disabled one none.
    QCOMPARE(overlay.log.calls.filter("seekTo").size(), bar->isEnabled() ? 1 : 0);
}

// Follows one drag from press to release. While the button is down the bar shows the dragged value
// and the label keeps showing playback; the single seek is sent on release.
void PlayerControlsTest::dragMovesTheThumbAndSeeksOnceOnRelease()
{
    Overlay overlay;   // 10 s of 100 s
    PlayerSeekBar *bar = overlay.seekBar();
    const int y = bar->height() / 2;
    // Casting to int drops the fraction of a pixel, so the pointer may land slightly before 75 s.
    // That is why the dragged value is later compared within one pixel's worth of time instead of
    // exactly.
    const QPoint start(int(bar->xFor(50'000)), y), end(int(bar->xFor(75'000)), y);

    QTest::mousePress(bar, Qt::LeftButton, {}, start);
    QTest::mouseMove(bar, end);
    QVERIFY(bar->dragValue().has_value());
    const double dragged = *bar->dragValue();
    // The drag value keeps its fraction. The bar's value cuts it off, while the command sent on
    // release rounds it: 75,000.6 would show as 75,000 and be sent as seekTo:75001.
    QCOMPARE(bar->value(), qint64(dragged));
    QCOMPARE(bar->thumbX(), bar->xFor(bar->value()));
    // One pixel of the bar is worth this much of the duration.
    const double perPixel = 100'000.0 / (bar->xFor(100'000) - bar->xFor(0));
    // With 800 pixels of travel, for example, one pixel would be worth 125 ms, and 74,875 to
    // 75,125 would pass.
    QVERIFY(std::abs(dragged - 75'000) <= perPixel);
    // The label still reads the playback position of 10 s, as the drag has not sought anything
    // yet.
    QCOMPARE(overlay.text("player-current-position"), QStringLiteral("00:10"));
    // A new tick during the drag leaves the thumb where the user holds it.
    PlayerControlsValues values = controlsValues();
    values.position = 11s;
    overlay.controls->update(values);
    QCOMPARE(bar->value(), qint64(dragged));
    QCOMPARE(overlay.text("player-current-position"), QStringLiteral("00:11"));
    // Neither the press, the move nor the update may send a command; a seek on each move would
    // show up here.
    QVERIFY(overlay.log.calls.isEmpty());

    QTest::mouseRelease(bar, Qt::LeftButton, {}, end);
    QCOMPARE(overlay.log.calls, QStringList{QStringLiteral("seekTo:%1").arg(std::llround(dragged))});
    QVERIFY(!bar->dragValue());
    // The log only records the seek and nothing plays it, so the bar falls back to the last
    // position it was given, the 11 s from the update during the drag.
    QCOMPARE(bar->value(), qint64(11'000));
}

void PlayerControlsTest::tapSeeksTenSeconds_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("expected");
    QTest::newRow("backward") << "player-seek-backward" << "seekBy:-10000";
    QTest::newRow("forward") << "player-seek-forward" << "seekBy:10000";
}

// A press shorter than the hold threshold counts as a tap, and so does the space key. Both give
// the same command, hence the expected string twice.
void PlayerControlsTest::tapSeeksTenSeconds()
{
    QFETCH(QString, button);
    // Declared before the overlay, so the clock outlives the button whose hold it times.
    testsupport::ManualAnimationClock clock;
    Overlay overlay;
    auto *seek = overlay.controls->findChild<PlayerAcceleratingSeekButton *>(button);
    QTest::mousePress(seek, Qt::LeftButton, {}, seek->rect().center());
    // 490 ms is one 10 ms frame short of the 500 ms at which a press becomes a hold.
    clock.advance(490);
    QVERIFY(!seek->isHolding());
    QTest::mouseRelease(seek, Qt::LeftButton, {}, seek->rect().center());
    QTest::keyClick(seek, Qt::Key_Space);
    QFETCH(QString, expected);
    QCOMPARE(overlay.log.calls, (QStringList{expected, expected}));
}

void PlayerControlsTest::seekArrowsTurnTheirOwnWay_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("clockwise");
    QTest::newRow("backward turns anticlockwise") << "player-seek-backward" << false;
    QTest::newRow("forward turns clockwise") << "player-seek-forward" << true;
}

// A circular arrow comes up one side of its ring to the top, where its head points the way it turns:
// turning clockwise the ring's upper part is on the left, anticlockwise on the right.
void PlayerControlsTest::seekArrowsTurnTheirOwnWay()
{
    QFETCH(QString, button);
    QFETCH(bool, clockwise);
    Overlay overlay;
    auto *seek = overlay.controls->findChild<PlayerAcceleratingSeekButton *>(button);
    // The icon is read from the button itself, so the check fails if the two buttons' arrows are
    // swapped.
    QVERIFY(seek);
    // As the button draws it, on a right-to-left page.
    const QImage icon = iconPixmap(seek->icon(), 48, Qt::white, 1, true).toImage();
    // The band under the head and above the "10" in the middle holds only the ring.
    qint64 left = 0, right = 0;
    // Sums opacity over six pixel rows, 13 to 18. The conditional picks which total to add to, so
    // each pixel counts for the half of the image it lies in.
    for (int y = 13; y < 19; ++y) {
        for (int x = 0; x < icon.width(); ++x)
            (x < icon.width() / 2 ? left : right) += qAlpha(icon.pixel(x, y));
    }
    // One side must hold more than twice the paint of the other, which leaves room for smoothed
    // edges: for a clockwise arrow 3000 against 1000 passes, 3000 against 2000 does not.
    QVERIFY2(clockwise ? left > 2 * right : right > 2 * left,
             qPrintable(QStringLiteral("paint left %1, right %2").arg(left).arg(right)));
}

// The badges show running totals, not single steps: 10, 20, 30 and 50 come from steps of 10, 10,
// 10 and 20. The last total, with its sign, is the amount sent on release.
void PlayerControlsTest::holdAccelerates_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("badges");
    QTest::addColumn<QString>("expected");
    QTest::newRow("backward, with the minus sign")
        << "player-seek-backward"
        << QStringList{QStringLiteral("\u2212۱۰ ث"), QStringLiteral("\u2212۲۰ ث"), QStringLiteral("\u2212۳۰ ث"),
                       QStringLiteral("\u2212۵۰ ث")}
        << "seekBy:-50000";
    QTest::newRow("forward")
        << "player-seek-forward"
        << QStringList{QStringLiteral("+۱۰ ث"), QStringLiteral("+۲۰ ث"), QStringLiteral("+۳۰ ث"), QStringLiteral("+۵۰ ث")}
        << "seekBy:50000";
}

// Holds the button past the threshold, collects the badge text at each change of the total, and
// expects one command for the whole sum when it is released.
void PlayerControlsTest::holdAccelerates()
{
    QFETCH(QString, button);
    testsupport::ManualAnimationClock clock;
    Overlay overlay;
    auto *seek = overlay.controls->findChild<PlayerAcceleratingSeekButton *>(button);
    QStringList badges;
    // The text is read inside the signal handler, so the badge must already show the new total
    // when the signal is emitted.
    connect(seek, &PlayerAcceleratingSeekButton::accumulatedSecondsChanged, this, [&] { badges << seek->badgeText(); });

    QTest::mousePress(seek, Qt::LeftButton, {}, seek->rect().center());
    // The press becomes a hold at 500 ms (the animation clock moves in 10 ms frames).
    const qint64 waited = clock.advanceUntil(2000, [&] { return seek->isHolding(); });
    QVERIFY(seek->isHolding());
    QVERIFY2(waited >= 500 && waited <= 510, qPrintable(QString::number(waited)));
    QVERIFY(seek->badge()->isVisible());
    // The badge stands 12 above the button's circle.
    const QRect circleTop(seek->mapTo(overlay.controls.get(), QPoint(0, (seek->height() - seek->diameter()) / 2)),
                          QSize(1, 1));
    // QRect::bottom() is top plus height minus 1, so 1 is added to get the edge below the badge. A
    // badge at 100 with height 30 has bottom() 129, and the circle must start at 142. The circle
    // is centred in the button's height, which is why half the spare height was added above.
    QCOMPARE(seek->badge()->geometry().bottom() + 1 + 12, circleTop.top());
    // Long enough after the hold began for the step to rise once, from 10 to 20, and for no fifth
    // badge to appear.
    clock.advance(1300);
    QTest::mouseRelease(seek, Qt::LeftButton, {}, seek->rect().center());

    QTEST(badges, "badges");
    // Joining the log makes any second command visible, so this also proves that the steps are not
    // sent one by one.
    QTEST(overlay.log.calls.join(u','), "expected");
    QVERIFY(!seek->isHolding());
    QVERIFY(!seek->badge()->isVisible());
}

void PlayerControlsTest::cancelledHoldSeeksNothing_data()
{
    QTest::addColumn<bool>("releasedOutside");
    QTest::newRow("released away from the button") << true;
    QTest::newRow("the controls hidden mid-hold") << false;
}

// By 1500 ms the hold has begun and would seek if released on the button. Ending it in either of
// these ways has to drop the sum.
void PlayerControlsTest::cancelledHoldSeeksNothing()
{
    QFETCH(bool, releasedOutside);
    testsupport::ManualAnimationClock clock;
    Overlay overlay;
    auto *seek = find<PlayerAcceleratingSeekButton>(overlay.controls.get(), "player-seek-forward");
    QTest::mousePress(seek, Qt::LeftButton, {}, seek->rect().center());
    clock.advance(1500);
    QVERIFY(seek->isHolding());
    if (releasedOutside) {
        // The point lies 40 pixels beyond the button's lower right corner, yet the event still
        // goes to the button, as it would for a mouse grabbed by the press.
        QTest::mouseRelease(seek, Qt::LeftButton, {}, QPoint(seek->width() + 40, seek->height() + 40));
    } else {
        // Hiding has to end the hold by itself. The clock then runs on and the release comes back
        // inside the button, which catches a hold that merely paused or a late release taken for a
        // tap.
        overlay.controls->hide();
        clock.advance(1000);
        overlay.controls->show();
        QTest::mouseRelease(seek, Qt::LeftButton, {}, seek->rect().center());
    }
    QVERIFY(!seek->isHolding());
    QCOMPARE(overlay.log.calls, QStringList());
}

// The pairs 999/1000 and 3999/4000 sit on either side of a change and show that a step applies
// from its exact millisecond on. A minute gives the same 120 as 4 s, so the step stops growing
// there.
void PlayerControlsTest::acceleratedSeekSeconds_data()
{
    QTest::addColumn<int>("heldMs");
    QTest::addColumn<int>("step");
    QTest::newRow("0") << 0 << 10;
    QTest::newRow("999 ms") << 999 << 10;
    QTest::newRow("1 s") << 1000 << 20;
    QTest::newRow("2 s") << 2000 << 30;
    QTest::newRow("3.999 s") << 3999 << 60;
    QTest::newRow("4 s") << 4000 << 120;
    QTest::newRow("a minute") << 60'000 << 120;
}

void PlayerControlsTest::acceleratedSeekSeconds()
{
    QFETCH(int, heldMs);
    QTEST(playerAcceleratedSeekSeconds(std::chrono::milliseconds(heldMs)), "step");
}

// A choice needs at least two files. With a single one the button only names it, and with none it
// shows the general label.
void PlayerControlsTest::quality_data()
{
    QTest::addColumn<QList<PlayerPlaylistItem>>("options");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("none: the fallback label, disabled") << QList<PlayerPlaylistItem>{} << "کیفیت" << false;
    // The item's own label (file-group wording, Persian digits).
    QTest::newRow("one: its label, disabled")
        << QList<PlayerPlaylistItem>{qualityItem(7, "720p")} << QStringLiteral("۷۲۰p") << false;
    QTest::newRow("two: enabled") << QList<PlayerPlaylistItem>{qualityItem(7, "720p"), qualityItem(8, "1080p")}
                                  << "کیفیت" << true;
}

void PlayerControlsTest::quality()
{
    QFETCH(QList<PlayerPlaylistItem>, options);
    PlayerControlsValues values = controlsValues();
    values.qualityOptions = options;
    Overlay overlay(values);
    auto *button = find<QAbstractButton>(overlay.controls.get(), "player-quality-menu");
    // The named widget wraps a PlayerButton that carries the text, while the enabled state and
    // tooltip are read from the wrapper.
    QTEST(button->findChild<PlayerButton *>()->label(), "label");
    QTEST(button->isEnabled(), "enabled");
    QCOMPARE(button->toolTip(), QStringLiteral("انتخاب کیفیت"));
    QTest::mouseClick(button, Qt::LeftButton);
    // The click is sent in every row, and a menu may open only where the button is enabled.
    QCOMPARE(overlay.controls->openMenu() != nullptr, button->isEnabled());
}

// The current entry is found by file id, not by position: id 8 is second in the list, so only the
// entry with index 1 is checked.
void PlayerControlsTest::qualityMenuMarksTheCurrentFileAndReportsItsClosing()
{
    PlayerControlsValues values = controlsValues();
    values.qualityOptions = {qualityItem(7, "720p"), qualityItem(8, "1080p"), qualityItem(9, "2160p")};
    values.fileId = 8;
    Overlay overlay(values);
    QTest::mouseClick(find<QAbstractButton>(overlay.controls.get(), "player-quality-menu"), Qt::LeftButton);
    PlayerPopupFrame *menu = overlay.controls->openMenu();
    QVERIFY(menu);
    QVERIFY(menu->windowFlags().testFlag(Qt::Popup));
    QCOMPARE(overlay.log.calls, QStringList{"popup:open"});
    QList<bool> checked;
    for (int i = 0; i < 3; ++i) {
        auto *entry = menu->findChild<QAbstractButton *>(QStringLiteral("player-quality-%1").arg(i));
        QCOMPARE(entry->height(), 48);
        checked << entry->isChecked();
    }
    QCOMPARE(checked, (QList<bool>{false, true, false}));
    QTest::mouseClick(menu->findChild<QAbstractButton *>("player-quality-2"), Qt::LeftButton);
    // The closing is reported before the choice, so a listener already knows the popup is gone
    // when it gets the quality command. The entry with index 2 sends its file id, 9, not its
    // index.
    QCOMPARE(overlay.log.calls, (QStringList{"popup:open", "popup:closed", "quality:9"}));
    // Retries while events are processed, since the overlay may let go of the menu only after the
    // click has returned.
    QTRY_VERIFY(!overlay.controls->openMenu());
}

// Missing neighbours are handled by size: the compact layout drops the buttons to save room, the
// wide one keeps them in place but disabled.
void PlayerControlsTest::episodeButtons_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("neighbours");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("compact without neighbours: absent") << QSize(560, 500) << false << false << false;
    QTest::newRow("compact with neighbours") << QSize(560, 500) << true << true << true;
    QTest::newRow("wide without neighbours: shown disabled") << QSize(1000, 600) << false << true << false;
    QTest::newRow("wide with neighbours") << QSize(1000, 600) << true << true << true;
}

void PlayerControlsTest::episodeButtons()
{
    QFETCH(QSize, size);
    QFETCH(bool, neighbours);
    PlayerControlsValues values = controlsValues();
    if (neighbours) {
        values.previousEpisode = qualityItem(1, "720p");
        values.nextEpisode = qualityItem(3, "720p");
    }
    Overlay overlay(values, size);
    for (const char *name : {"player-previous-episode", "player-next-episode"}) {
        auto *button = find<QAbstractButton>(overlay.controls.get(), name);
        QTEST(button->isVisible(), "shown");
        QTEST(button->isEnabled(), "enabled");
        // Hidden buttons are skipped, but visible disabled ones are clicked too, so the wide row
        // without neighbours also proves that such a click sends nothing.
        if (button->isVisible())
            QTest::mouseClick(button, Qt::LeftButton);
    }
    const QStringList expected = neighbours ? QStringList{"previousEpisode", "nextEpisode"} : QStringList{};
    QCOMPARE(overlay.log.calls, expected);
}

void PlayerControlsTest::topBar_data()
{
    QTest::addColumn<bool>("offline");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<QString>("fullScreenTooltip");
    QTest::newRow("online, windowed") << false << false << QStringLiteral("تمام\u200cصفحه (F)");
    QTest::newRow("offline, full screen") << true << true << QStringLiteral("خروج از تمام\u200cصفحه (F)");
}

// The offline flag swaps the two badges and removes the external player button; the full screen
// flag changes only the tooltip, not the command. The expected list follows the order of the
// clicks.
void PlayerControlsTest::topBar()
{
    QFETCH(bool, offline);
    QFETCH(bool, fullScreen);
    PlayerControlsValues values = controlsValues();
    values.offline = offline;
    values.fullScreen = fullScreen;
    Overlay overlay(values);
    QCOMPARE(find<PlayerTextLabel>(overlay.controls.get(), "player-title")->text(), QStringLiteral("A Title"));
    QCOMPARE(find(overlay.controls.get(), "player-offline-badge")->isVisible(), offline);
    QCOMPARE(find(overlay.controls.get(), "player-online-badge")->isVisible(), !offline);
    auto *external = find<QAbstractButton>(overlay.controls.get(), "player-external");
    QCOMPARE(external->isVisible(), !offline);
    auto *full = find<QAbstractButton>(overlay.controls.get(), "player-full-screen");
    QTEST(full->toolTip(), "fullScreenTooltip");
    QTest::mouseClick(full, Qt::LeftButton);
    QTest::mouseClick(find<QAbstractButton>(overlay.controls.get(), "player-back"), Qt::LeftButton);
    QTest::mouseClick(find<QAbstractButton>(overlay.controls.get(), "player-play-pause"), Qt::LeftButton);
    QStringList expected{"toggleFullScreen", "back", "togglePlayback"};
    // The external player button is hidden offline, so its click and its command belong to the
    // online row only.
    if (!offline) {
        QTest::mouseClick(external, Qt::LeftButton);
        expected << "externalPlayer";
    }
    QCOMPARE(overlay.log.calls, expected);
}

// A row with an empty name stands for dismissing the menu with Escape. Entries that lead elsewhere
// close the menu first and then send their command, while a size change leaves it open.
void PlayerControlsTest::settingsMenuClosings_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("subtitle-toggle reaches the subtitle switch")
        << "player-subtitle-toggle" << QStringList{"popup:open", "popup:closed", "toggleSubtitles"};
    QTest::newRow("subtitle-file reaches the picker")
        << "player-add-local-subtitle" << QStringList{"popup:open", "popup:closed", "pickLocalSubtitle"};
    QTest::newRow("a live control keeps it open") << "subtitle-size-up" << QStringList{"popup:open", "sizeUp"};
    QTest::newRow("dismissed") << "" << QStringList{"popup:open", "popup:closed"};
}

void PlayerControlsTest::settingsMenuClosings()
{
    QFETCH(QString, press);
    Overlay overlay;
    auto *button = find<QAbstractButton>(overlay.controls.get(), "player-settings-menu");
    QCOMPARE(button->toolTip(), QStringLiteral("تنظیمات"));
    QTest::mouseClick(button, Qt::LeftButton);
    auto *menu = qobject_cast<PlayerSettingsMenu *>(overlay.controls->openMenu());
    QVERIFY(menu);
    QVERIFY(menu->windowFlags().testFlag(Qt::Popup));
    QVERIFY(menu->isVisible());
    if (press.isEmpty())
        QTest::keyClick(menu, Qt::Key_Escape);
    else
        QTest::mouseClick(menu->findChild<QAbstractButton *>(press), Qt::LeftButton);
    QTEST(overlay.log.calls, "expected");
    // Only the subtitle-size-up row has this prefix, so it alone expects the menu to be still
    // visible.
    QCOMPARE(menu->isVisible(), press.startsWith(QLatin1String("subtitle-size")));
}

void PlayerControlsTest::diagnosticsExportFromTheContextMenu()
{
    Overlay overlay;
    // The event carries the same point twice, in the overlay's coordinates and on the screen,
    // because Qt does not derive one from the other.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(40, 300), overlay.controls->mapToGlobal(QPoint(40, 300)));
    QApplication::sendEvent(overlay.controls.get(), &event);
    PlayerPopupFrame *menu = overlay.controls->openMenu();
    QVERIFY(menu);
    const QList<QAbstractButton *> entries = menu->findChildren<QAbstractButton *>();
    // Taking the first entry without a name is sound only while the menu has exactly one.
    QCOMPARE(entries.size(), 1);
    QTest::mouseClick(entries.front(), Qt::LeftButton);
    QCOMPARE(overlay.log.calls, (QStringList{"popup:open", "popup:closed", "copyDiagnostics"}));
}

// The settings menu works on the values it copied when it opened. A later update of the overlay
// must not change what the user is adjusting, so 28 and 0.5 stay although the overlay now has 40
// and 0.9.
void PlayerControlsTest::openMenuKeepsTheCopyItTookAndClosesWithTheOverlay()
{
    PlayerControlsValues values = controlsValues();
    values.subtitleFontSize = 28;
    values.volume = 0.5;
    Overlay overlay(values);
    QTest::mouseClick(find<QAbstractButton>(overlay.controls.get(), "player-settings-menu"), Qt::LeftButton);
    auto *menu = qobject_cast<PlayerSettingsMenu *>(overlay.controls->openMenu());
    QVERIFY(menu);
    values.subtitleFontSize = 40;
    values.volume = 0.9;
    overlay.controls->update(values);
    QCOMPARE(menu->copy().subtitleFontSize, 28.0);
    QCOMPARE(menu->copy().volume, 0.5);
    QCOMPARE(menu->findChild<PlayerCompactStepper *>("player-subtitle-size")->label(), QStringLiteral("اندازه: ۲۸"));
    // The view is told the menu closed even when the overlay goes first.
    overlay.controls.reset();
    QCOMPARE(overlay.log.calls, (QStringList{"popup:open", "popup:closed"}));
}

// A position tick comes often, so it should repaint the time label and what lies beneath it, and
// leave the bar alone until its thumb moves visibly.
void PlayerControlsTest::positionTickRepaintsOnlyTheSeekStrip()
{
    PlayerControlsValues values = controlsValues();
    values.duration = 2h;
    Overlay overlay(values);
    // Lets paints still pending from showing the window happen before counting starts; otherwise
    // they would be blamed on the tick.
    QCoreApplication::processEvents();
    PaintLog paints;
    const QList<QWidget *> all = overlay.controls->findChildren<QWidget *>();
    for (QWidget *widget : all)
        paints.watch(widget);
    auto *position = find(overlay.controls.get(), "player-current-position");

    // On a bar with 900 pixels of travel, 1 s of 7200 s would be 0.125 pixels. The label does
    // change, as it shows whole seconds.
    values.position += 1s;   // 1 s of 2 h moves the thumb by less than a pixel
    overlay.controls->update(values);
    // update() only schedules painting, so the case waits until the label has really been painted
    // before it looks at the others.
    QTRY_VERIFY(paints.counts.value(position) > 0);
    QStringList repainted;
    for (auto it = paints.counts.cbegin(); it != paints.counts.cend(); ++it) {
        // Widgets without an object name are left out, as the list could not say which one was
        // painted.
        if (it.key() != position && !it.key()->objectName().isEmpty())
            repainted << it.key()->objectName();
    }
    // Only the panel under the label repaints with it (it is translucent), never another control.
    repainted.removeAll(QStringLiteral("player-bottom-panel"));
    repainted.removeAll(QStringLiteral("player-times"));
    QCOMPARE(repainted, QStringList());
    QCOMPARE(paints.counts.value(find(overlay.controls.get(), "player-seek-bar")), 0);
}

// Too little width or too little height is enough for the compact class. The menu widths fit the
// overlay's width less 24, held between 300 and 640: 599 gives 575, 800 would give 776 and is cut
// to 640, and 320 would give 296 and is raised to 300.
void PlayerControlsTest::sizeClassFollowsTheSpace_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<int>("playSize");
    QTest::addColumn<int>("menuWidth");
    QTest::newRow("wide") << QSize(1000, 600) << false << 82 << 640;
    QTest::newRow("narrow") << QSize(599, 600) << true << 68 << 575;
    QTest::newRow("low") << QSize(800, 359) << true << 68 << 640;
    QTest::newRow("tiny: the menu stays 300 wide") << QSize(320, 400) << true << 68 << 300;
}

// Starts wide and then resizes, so the class, the play button and the menu width must follow a
// live change, not just the size at construction.
void PlayerControlsTest::sizeClassFollowsTheSpace()
{
    QFETCH(QSize, size);
    Overlay overlay(controlsValues(), QSize(1000, 600));
    overlay.controls->resize(size);
    QTEST(overlay.controls->isCompact(), "compact");
    QTEST(find<PlayerRoundButton>(overlay.controls.get(), "player-play-pause")->diameter(), "playSize");
    QTEST(overlay.controls->settingsMenuWidth(), "menuWidth");
    QTest::mouseClick(find<QAbstractButton>(overlay.controls.get(), "player-settings-menu"), Qt::LeftButton);
    // The computed width must also be the one the opened popup really has.
    QTEST(overlay.controls->openMenu()->width(), "menuWidth");
}

// The view's loading ring turns at its centre, under the overlay: the play button stands there too,
// whatever the heights of the two bars, so the ring goes round it rather than half under it.
void PlayerControlsTest::thePlayButtonStandsWhereTheLoadingRingTurns_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("subtitle");
    QTest::newRow("wide, a subtitle under the title") << QSize(1280, 720) << true;
    QTest::newRow("wide, the title alone") << QSize(1000, 600) << false;
    QTest::newRow("compact") << QSize(560, 420) << true;
}

void PlayerControlsTest::thePlayButtonStandsWhereTheLoadingRingTurns()
{
    QFETCH(QSize, size);
    QFETCH(bool, subtitle);
    PlayerControlsValues values = controlsValues();
    // A source with only a title leaves out the line below it, which changes the height of the top
    // bar and would shift a play button placed between the bars.
    if (!subtitle) {
        PlayerSource::Fields fields;
        fields.title = QStringLiteral("A Title");
        values.source = PlayerSource(fields);
    }
    Overlay overlay(values, size);
    QWidget *play = find<QWidget>(overlay.controls.get(), "player-play-pause");
    // Delivers the pending layout requests now, so the button is measured at its final place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPoint centre = play->mapTo(overlay.controls.get(), play->rect().center());
    // Centres are whole pixels: a height of 600 has its centre at 299, since QRect halves 0 + 599
    // and drops the rest. Parent and button can round differently, hence the tolerance of one
    // pixel.
    QVERIFY2(std::abs(centre.y() - overlay.controls->rect().center().y()) <= 1,
             qPrintable(QStringLiteral("play button centre at %1 of %2").arg(centre.y()).arg(size.height())));
    QVERIFY(std::abs(centre.x() - overlay.controls->rect().center().x()) <= 1);
}

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included here,
// after the definition it refers to.
APP_TEST_MAIN(PlayerControlsTest)
#include "tst_player_controls.moc"
