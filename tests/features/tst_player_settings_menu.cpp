/*
 * Opens the player's settings menu over a plain host widget, clicks its controls, and checks both
 * the commands that go out and what the menu shows afterwards. A test takes controlsValues(),
 * changes the fields it cares about and hands them to the Menu fixture, which builds the menu,
 * connects the command log and pops it up. Commands and the closing of the menu land in one list,
 * so their order can be compared as well as their content. The checks on the menu's copy() matter
 * because the menu has to go on showing changed values while it stays open, without being built
 * again.
 */
#include "features/playback/player_settings_menu.h"
#include "player_controls_harness.h"
#include "test_main.h"

using testsupport::ControlsLog;
using testsupport::controlsValues;

namespace {

// Ids are the prefix and the index, titles are "Track" and the index: options(3, "a") gives a0, a1
// and a2. Only the first has an empty codec text and a true last field, so a test can compare a
// row without a detail with one that has "aac".
QList<PlayerMediaTrackOption> options(int count, const char *prefix)
{
    QList<PlayerMediaTrackOption> list;
    for (int i = 0; i < count; ++i)
        list << PlayerMediaTrackOption{QStringLiteral("%1%2").arg(prefix).arg(i), QStringLiteral("Track %1").arg(i),
                                       i == 0 ? QString() : QStringLiteral("aac"), i == 0};
    return list;
}

// The member order matters. The menu is handed a pointer into log and its closing callback writes
// to log, so log is declared first and thus destroyed last, after host. The callback also captures
// this, so a Menu has to stay where it was constructed and must not be copied or moved.
struct Menu {
    ControlsLog log;
    PlayerSettingsMenu *menu;
    QWidget host;

    // The default width of 600 lies above the 560 limit that compactBelow560 checks, so a test
    // that passes no width gets the wide layout.
    explicit Menu(const PlayerControlsValues &values, int width = 600)
    {
        host.resize(800, 600);
        menu = new PlayerSettingsMenu(values, &log.commands, width, &host);
        // Closing is written to the same list as the commands. A close without a value becomes
        // "closed:none", which keeps it apart from a close that carries an empty string.
        menu->onClosed = [this](std::optional<QString> value) {
            log.calls << QStringLiteral("closed:") + value.value_or(QStringLiteral("none"));
        };
        menu->popup(QPoint(400, 500));
    }
    // Gives null when no child has both this name and the type T. tracksEntry relies on that to
    // tell a missing selector from a present one; the other callers use the result directly and so
    // need a name that exists.
    template<typename T = QAbstractButton>
    T *child(const QString &name) const
    {
        return menu->findChild<T *>(name);
    }
    // Sends a real mouse click rather than calling a slot, so the button has to exist and be able
    // to take the click.
    void press(const QString &name) const { QTest::mouseClick(child(name), Qt::LeftButton); }
};

} // namespace

class PlayerSettingsMenuTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tracksEntry_data();
    void tracksEntry();
    void unknownSelectedIdShowsTheFirstOptionChecked();
    void trackRowReadsFromItsIconAndClearsTheChevron();
    void choosingATrackClosesWithoutAValue();
    void steppers_data();
    void steppers();
    void volume_data();
    void volume();
    void speed();
    void compactBelow560_data();
    void compactBelow560();
    void subtitleSwitchLabel_data();
    void subtitleSwitchLabel();
};

// A kind of track earns a selector only from two options on, because a single track leaves nothing
// to choose. With 1 audio and 1 subtitle the list is empty and no tracks entry is expected; with 2
// and 1 only the audio selector is.
void PlayerSettingsMenuTest::tracksEntry_data()
{
    QTest::addColumn<int>("audio");
    QTest::addColumn<int>("subtitles");
    QTest::addColumn<QStringList>("selectors");
    QTest::newRow("one of each: no tracks entry") << 1 << 1 << QStringList{};
    QTest::newRow("two audio, one subtitle: audio alone") << 2 << 1 << QStringList{"player-audio-track-selector"};
    QTest::newRow("one audio, three subtitles") << 1 << 3 << QStringList{"player-subtitle-track-selector"};
    QTest::newRow("both") << 2 << 2
                          << QStringList{"player-audio-track-selector", "player-subtitle-track-selector"};
}

// Compares the entries' names in order, so a row that is missing, added or moved makes the test
// fail.
void PlayerSettingsMenuTest::tracksEntry()
{
    QFETCH(int, audio);
    QFETCH(int, subtitles);
    QFETCH(QStringList, selectors);
    PlayerControlsValues values = controlsValues();
    values.audioOptions = options(audio, "a");
    values.subtitleOptions = options(subtitles, "s");
    Menu m(values);
    QStringList names;
    for (QWidget *entry : m.menu->entries())
        names << entry->objectName();
    QStringList expected{"player-settings-subtitle-actions", "player-settings-subtitle-appearance",
                         "player-settings-volume-speed"};
    // The three other entries are there for each of the counts tried. The tracks entry comes
    // before them, and only when there is at least one selector to put in it.
    if (!selectors.isEmpty())
        expected.prepend("player-settings-tracks");
    QCOMPARE(names, expected);
    // The first entry is a different one in the two cases: the subtitle actions at 56 pixels
    // without tracks, the tracks row at 78 with them.
    QCOMPARE(m.menu->entries().front()->height(), selectors.isEmpty() ? 56 : 78);
    QStringList shown;
    for (const char *name : {"player-audio-track-selector", "player-subtitle-track-selector"}) {
        // A selector may be absent or merely hidden; both count as not shown. The names are tried
        // with audio first, which is the order the selectors column uses.
        if (auto *selector = m.child(QString::fromLatin1(name)); selector && selector->isVisible())
            shown << QString::fromLatin1(name);
    }
    QCOMPARE(shown, selectors);
    if (selectors.size() == 1) {
        // Alone, the selector fills the row.
        QWidget *row = m.menu->entries().front();
        QCOMPARE(m.child(selectors.front())->width(), row->width());
    } else if (selectors.size() == 2) {
        // With both kinds present the two selectors share the row evenly, so neither width may
        // depend on its number of tracks or the length of a title.
        QCOMPARE(m.child(selectors[0])->width(), m.child(selectors[1])->width());
    }
}

// A stored id may belong to a track that the current media lacks. The selector then falls back to
// index 0, and its face, the checked row and the icons must all agree on that.
void PlayerSettingsMenuTest::unknownSelectedIdShowsTheFirstOptionChecked()
{
    PlayerControlsValues values = controlsValues();
    values.audioOptions = options(3, "a");
    // The ids are a0, a1 and a2, so this one matches none of them.
    values.selectedAudioId = "nothing";
    Menu m(values);
    auto *selector = m.menu->findChild<PlayerTrackSelector *>();
    QCOMPARE(selector->valueIndex(), 0);
    QCOMPARE(selector->dropDown()->findChild<PlayerTrackMenuRow *>()->label(), QStringLiteral("Track 0"));
    // list() is read only after openList(), and the pointer is checked before use because the rows
    // below are looked up inside it.
    selector->openList();
    QWidget *list = selector->list();
    QVERIFY(list);
    QVERIFY(list->height() <= PlayerTrackSelector::kListMaxHeight);
    QList<bool> checked;
    QList<AppIcon> icons;
    // The rows are found by position, not by track id: player-audio-track-1 is the second option
    // whatever its id. Checked state and icon are collected separately so that each is compared
    // for all three rows.
    for (int i = 0; i < 3; ++i) {
        auto *item = list->findChild<QAbstractButton *>(QStringLiteral("player-audio-track-%1").arg(i));
        checked << item->isChecked();
        icons << item->findChild<PlayerTrackMenuRow *>()->icon();
    }
    QCOMPARE(checked, (QList<bool>{true, false, false}));
    QCOMPARE(icons, (QList<AppIcon>{AppIcon::CheckCircle, AppIcon::Equalizer, AppIcon::Equalizer}));
    // The codec follows the title after a Persian comma. Track 0 has no codec, so its name has to
    // end at the title without a dangling comma.
    QCOMPARE(list->findChild<QAbstractButton *>("player-audio-track-1")->accessibleName(),
             QStringLiteral("صدای Track 1، aac"));
    QCOMPARE(list->findChild<QAbstractButton *>("player-audio-track-0")->accessibleName(), QStringLiteral("صدای Track 0"));
}

// Right to left: the icon at the right, the label and detail beside it at its left, and the face's
// chevron, at the far left, beside the row rather than over it.
void PlayerSettingsMenuTest::trackRowReadsFromItsIconAndClearsTheChevron()
{
    PlayerControlsValues values = controlsValues();
    values.audioOptions = options(2, "a");
    // The second option is selected because it carries "aac"; the first has no detail, and its row
    // would leave that part of the layout untested.
    values.selectedAudioId = "a1";
    Menu m(values);
    auto *selector = m.menu->findChild<PlayerTrackSelector *>();
    QVERIFY(selector);
    QCOMPARE(selector->layoutDirection(), Qt::RightToLeft);
    QAbstractButton *face = selector->dropDown();
    auto *row = face->findChild<PlayerTrackMenuRow *>();
    QVERIFY(row->width() > 200);
    // The row has to start at least 28 pixels from the left, which leaves the chevron its place
    // there.
    QVERIFY2(row->geometry().left() >= 10 + 18, qPrintable(QString::number(row->geometry().left())));
    // QRect::right() is the last pixel inside the rectangle. On a face 300 wide it may be 289 at
    // most, which leaves pixels 290 to 299, ten in all, free at the right.
    QVERIFY(row->geometry().right() < face->width() - 10);

    // The image starts transparent and the window background is left out of the rendering, so a
    // pixel gets alpha only where the row or its children paint. The scan below depends on that.
    QImage image(row->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    row->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The text, left of the 19-pixel icon and its 10-pixel gap: its left edge and its right edge.
    int textLeft = image.width(), textRight = -1;
    // Stops 29 pixels short of the right edge, the icon's 19 and the gap's 10, so the icon is not
    // taken for text. The alpha limit of 60 skips the faintest edge pixels of the letters.
    for (int x = 0; x < image.width() - 29; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qAlpha(image.pixel(x, y)) > 60) {
                textLeft = std::min(textLeft, x);
                textRight = std::max(textRight, x);
            }
        }
    }
    // Has to come first: if nothing was painted, textLeft still holds the image width and the next
    // check would pass with no text at all.
    QVERIFY(textRight >= 0);
    QVERIFY2(textLeft > image.width() / 2, qPrintable(QString::number(textLeft)));
    // The text must end within 12 pixels of the gap. In a row 300 wide the scan covers 0 to 270,
    // and the rightmost text pixel has to lie beyond 259.
    QVERIFY2(textRight > image.width() - 29 - 12, qPrintable(QString::number(textRight)));
}

// The choice goes out as a command, so the menu closes with no value of its own. The test opens
// the list by clicking the face, as a user would, where the earlier test calls openList().
void PlayerSettingsMenuTest::choosingATrackClosesWithoutAValue()
{
    PlayerControlsValues values = controlsValues();
    values.subtitleOptions = options(4, "s");
    values.selectedSubtitleId = "s1";
    Menu m(values);
    auto *selector = m.menu->findChild<PlayerTrackSelector *>();
    QCOMPARE(selector->valueIndex(), 1);
    QTest::mouseClick(selector->dropDown(), Qt::LeftButton);
    QVERIFY(selector->list());
    QTest::mouseClick(selector->list()->findChild<QAbstractButton *>("player-subtitle-track-3"), Qt::LeftButton);
    // The order is part of the check: the command is sent first and the menu reports its closing
    // afterwards. Row 3 carries the id s3.
    QCOMPARE(m.log.calls, (QStringList{"subtitle:s3", "closed:none"}));
}

// Each row presses one button once, starting from the given size, offset and delay. The steps are
// 2 for the size, 10 for the position and half a second for the shift: 28 down gives 26, 150 up
// gives 160, 1.0 forward gives 1.5. Three rows start at a limit, 48, -72 and -10, where the
// command is still sent but the menu's own value stays. Size and position are written in Persian
// digits, the shift in Latin ones.
void PlayerSettingsMenuTest::steppers_data()
{
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("delay");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("stepper");
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("copied");
    QTest::newRow("size 48 up: the call goes out, the copy stays")
        << 48.0 << 0.0 << 0.0 << "subtitle-size-up" << "sizeUp" << "player-subtitle-size" << "اندازه: ۴۸" << 48.0;
    QTest::newRow("size down") << 28.0 << 0.0 << 0.0 << "subtitle-size-down" << "sizeDown" << "player-subtitle-size"
                               << "اندازه: ۲۶" << 26.0;
    QTest::newRow("position -72 down stays, in Persian digits")
        << 28.0 << -72.0 << 0.0 << "subtitle-position-down" << "positionDown" << "player-subtitle-position"
        << "موقعیت: -۷۲" << -72.0;
    QTest::newRow("position up") << 28.0 << 150.0 << 0.0 << "subtitle-position-up" << "positionUp"
                                 << "player-subtitle-position" << "موقعیت: ۱۶۰" << 160.0;
    QTest::newRow("shift forward, Latin digits") << 28.0 << 0.0 << 1.0 << "subtitle-shift-forward" << "shiftForward"
                                                 << "player-subtitle-shift" << "شیفت: 1.5s" << 1.5;
    QTest::newRow("shift back below zero") << 28.0 << 0.0 << 0.0 << "subtitle-shift-back" << "shiftBack"
                                           << "player-subtitle-shift" << "شیفت: -0.5s" << -0.5;
    QTest::newRow("shift -10 back stays") << 28.0 << 0.0 << -10.0 << "subtitle-shift-back" << "shiftBack"
                                          << "player-subtitle-shift" << "شیفت: -10.0s" << -10.0;
}

void PlayerSettingsMenuTest::steppers()
{
    QFETCH(double, size);
    QFETCH(double, offset);
    QFETCH(double, delay);
    QFETCH(QString, press);
    QFETCH(QString, stepper);
    PlayerControlsValues values = controlsValues();
    values.subtitleFontSize = size;
    values.subtitleVerticalOffset = offset;
    values.subtitleDelay = delay;
    Menu m(values);
    m.press(press);
    // Joining the list makes a second, unwanted command visible: the result would then be two
    // names with a comma between them.
    QTEST(m.log.calls.join(u','), "call");
    QTEST(m.child<PlayerCompactStepper>(stepper)->label(), "label");
    const PlayerSettingsMenuCopy &copy = m.menu->copy();
    // Picks the field of the copy that belongs to the stepper under test. The last branch takes
    // whatever is neither size nor position, so a new stepper in the data needs a branch of its
    // own here.
    const double copied = stepper == QLatin1String("player-subtitle-size")       ? copy.subtitleFontSize
                          : stepper == QLatin1String("player-subtitle-position") ? copy.subtitleVerticalOffset
                                                                                 : copy.subtitleDelay;
    QTEST(copied, "copied");
    // A live control leaves the menu open.
    QVERIFY(m.menu->isVisible());
}

// A press moves the volume by a tenth and keeps it between 0 and 1. From 0.95 the sum 1.05 is cut
// to 1, and from 0.05 the difference -0.05 becomes 0. The logged text also shows that 0.5 down
// arrives as a plain 0.4.
void PlayerSettingsMenuTest::volume_data()
{
    QTest::addColumn<double>("volume");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("label");
    QTest::newRow("0.95 up gives 1.0 and 100 percent") << 0.95 << "volume-up" << "volume:1" << "صدا: ۱۰۰٪";
    QTest::newRow("0.05 down gives 0") << 0.05 << "volume-down" << "volume:0" << "صدا: ۰٪";
    QTest::newRow("0.5 down") << 0.5 << "volume-down" << "volume:0.4" << "صدا: ۴۰٪";
}

// One press has to leave the command, the label, the control's own volume and the menu's copy in
// agreement.
void PlayerSettingsMenuTest::volume()
{
    QFETCH(double, volume);
    QFETCH(QString, press);
    PlayerControlsValues values = controlsValues();
    values.volume = volume;
    Menu m(values);
    m.press(press);
    QTEST(m.log.calls.join(u','), "call");
    auto *control = m.menu->findChild<PlayerCompactVolume *>();
    QTEST(control->label(), "label");
    QCOMPARE(m.menu->copy().volume, control->volume());
}

void PlayerSettingsMenuTest::speed()
{
    Menu m(controlsValues());   // speed 1.0
    auto *selector = m.menu->findChild<PlayerSpeedSelector *>();
    // The index counts the five rates in the order listed below, so 1.0 is at 1 and, after the
    // press, 1.5 is at 3.
    QCOMPARE(selector->highlighted(), 1);
    QStringList texts;
    // The object names carry the rate with its decimal, as the button texts do: "1.0" and "2.0",
    // not "1" and "2". Changing how the rate is formatted would break the lookup as well as the
    // text.
    for (const char *key : {"player-speed-0.75", "player-speed-1.0", "player-speed-1.25", "player-speed-1.5",
                               "player-speed-2.0"})
        texts << m.child(QString::fromLatin1(key))->text();
    QCOMPARE(texts, (QStringList{"0.75x", "1.0x", "1.25x", "1.5x", "2.0x"}));
    QCOMPARE(m.child("player-speed-1.0")->accessibleName(), QStringLiteral("سرعت 1.0x"));
    m.press("player-speed-1.5");
    QCOMPARE(m.log.calls, QStringList{"speed:1.5"});
    QCOMPARE(selector->highlighted(), 3);
    QCOMPARE(m.menu->copy().speed, 1.5);
    // A rate that is none of the five highlights nothing.
    PlayerSpeedSelector odd(1.1, {});
    QCOMPARE(odd.highlighted(), -1);
}

// The two rows sit on either side of the limit: 559 is compact, 560 is already wide. The last
// entry is 104 high when volume and speed are stacked and 58 when they share one line.
void PlayerSettingsMenuTest::compactBelow560_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<int>("volumeSpeedHeight");
    QTest::newRow("559") << 559 << true << 104;
    QTest::newRow("560") << 560 << false << 58;
}

void PlayerSettingsMenuTest::compactBelow560()
{
    QFETCH(int, width);
    Menu m(controlsValues(), width);
    QTEST(m.menu->isCompact(), "compact");
    // The menu takes the width it is given in both layouts; compactness changes the arrangement
    // only.
    QCOMPARE(m.menu->width(), width);
    QTEST(m.menu->entries().back()->height(), "volumeSpeedHeight");
    auto *volume = m.menu->findChild<PlayerCompactVolume *>();
    auto *speed = m.menu->findChild<PlayerSpeedSelector *>();
    if (m.menu->isCompact()) {
        QVERIFY(volume->geometry().bottom() < speed->geometry().top());
    } else {
        QCOMPARE(volume->y(), speed->y());
        // One share for the volume, two for the speed.
        QVERIFY(std::abs(speed->width() - 2 * volume->width()) <= 2);
    }
}

// The label names what a press will do, not the current state: visible subtitles offer to remove
// them, hidden ones to show them.
void PlayerSettingsMenuTest::subtitleSwitchLabel_data()
{
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("label");
    QTest::newRow("visible: hide") << true << "حذف زیرنویس";
    QTest::newRow("hidden: show") << false << "نمایش زیرنویس";
}

void PlayerSettingsMenuTest::subtitleSwitchLabel()
{
    QFETCH(bool, visible);
    PlayerControlsValues values = controlsValues();
    values.subtitlesVisible = visible;
    Menu m(values);
    auto *action = m.child<PlayerSettingsAction>("player-subtitle-toggle");
    QTEST(action->label(), "label");
    QCOMPARE(action->findChild<PlayerShortcutBadge *>()->text(), QStringLiteral("S"));
    QCOMPARE(m.child<PlayerSettingsAction>("player-add-local-subtitle")->label(), QStringLiteral("افزودن زیرنویس از فایل"));
    // The two actions share their row evenly although their labels differ in length.
    QCOMPARE(action->width(), m.child("player-add-local-subtitle")->width());
}

// The class with Q_OBJECT is declared in a .cpp file, so the generated .moc has to be included
// after it; without it the class's meta-object code would be missing at link time.
APP_TEST_MAIN(PlayerSettingsMenuTest)
#include "tst_player_settings_menu.moc"
