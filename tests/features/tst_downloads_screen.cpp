// The downloads page, its settings sheet and the floating activity button over a seeded queue.
#include "test_main.h"
#include "wait.h"

#include "core/async.h"
#include "core/json.h"
#include "download_test_access.h"
#include "data/download_manager.h"
#include "features/downloads/download_activity_button.h"
#include "features/downloads/download_settings_sheet.h"
#include "features/downloads/downloads_screen.h"
#include "features/downloads/downloads_screen_p.h"
#include "features/downloads/download_widgets.h"
#include "features/playback/open_player.h"
#include "platform/preference_store.h"
#include "shared/controls.h"
#include "shared/navigation.h"
#include "overlay_dismissal.h"
#include "shared/overlays.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>

using testsupport::waitTask;
using testsupport::waitUntil;
using namespace downloadspage;

namespace {

// Stored queue entries are written to the preference store, the process-wide download manager is
// restored from them, and widgets are then built on top and compared with what the manager holds.
// Because that manager outlives a single test, seeding has to come before any widget is opened,
// and states a restore would not keep are forced in afterwards through setState. Page tests go
// through openScreen, which puts the page on a navigator, and sheet tests go on from there through
// openSheet. Most button tests need neither and place the button on a bare layer. Changes that
// arrive asynchronously are polled for with waitUntil, while those announced by a changed() signal
// are checked at once.
const qint64 MiB = 1048576;

// Builds one entry in the stored form that restore reads. A total of 0 stands for an unknown size,
// and every entry gets the same creation time, so that field cannot tell two items apart.
Json item(const QString &id, const char *state, qint64 received = 0, qint64 total = 0, const QString &error = {})
{
    return Json{{"id", id.toStdString()},       {"title", "فیلم " + id.toStdString()},
                {"url", "http://127.0.0.1:9/" + id.toStdString()},
                {"state", state},               {"received_bytes", received},
                {"total_bytes", total},         {"error", error.toStdString()},
                {"created_at", "2026-01-01T10:00:00.000"}};
}

// Waits for the asynchronous open to finish, so that the helpers can use the store in plain
// sequential code.
PreferenceStore *store()
{
    return waitTask(PreferenceStore::open());
}

// Restores the process's queue from `items` with the queue held, so nothing starts by itself.
void seed(const QList<Json> &items, std::function<void(PreferenceStore *)> settings = {})
{
    // Starts as an explicit array, so an empty seed is stored as [] and not as null.
    Json list = Json::array();
    for (const Json &entry : items)
        list.push_back(entry);
    // The store keeps its values between tests, so settings changed by an earlier one are dropped
    // here and the manager falls back to its defaults for them.
    PreferenceStore *s = store();
    for (const char *key : {"download_auto_retry_count", "download_retry_delay_seconds", "download_scheduled_start",
                            "download_max_concurrent", "download_queue_order"})
        s->remove(QString::fromLatin1(key));
    s->setString(QStringLiteral("managed_downloads"), QString::fromStdString(list.dump()));
    s->setBool(QStringLiteral("download_queue_paused"), true);
    // Runs after the defaults are in place and before the restore, so a test can override any of
    // them and the manager picks the result up.
    if (settings)
        settings(s);
    QVERIFY(waitTask(s->flush()));
    waitTask(downloads().restore());
}

// Searches by id and gives null for an unknown one. setState and the progress test use the result
// without checking, so they must be given ids that were seeded.
ManagedDownloadPtr listed(const QString &id)
{
    for (const auto &entry : downloads().items()) {
        if (entry->id() == id)
            return entry;
    }
    return nullptr;
}

// States the restore turns into others (downloading) are set afterwards, as transfers would.
void setState(const QString &id, DownloadState state, qint64 speed = 0)
{
    // Writes the item's fields directly, past the manager's own transitions. Nothing notices such
    // a write, which is why changed() is emitted by hand below. The speed is overwritten too, so
    // leaving it out resets it to 0.
    auto &f = itemFields(listed(id));
    f.state = state;
    f.speedBytesPerSecond = speed;
    Q_EMIT downloads().changed();
}

// Searches the whole subtree and gives null when no child has both the name and the type. Several
// tests rely on that null to show that a control is absent.
template<typename T = QWidget>
T *find(QWidget *root, const QString &name)
{
    return root->findChild<T *>(name);
}

// Lists the actions a card offers, in child order, with the common prefix cut off:
// download-action-pause becomes pause. Visibility is asked relative to the card, so a button
// counts unless it is hidden within the card, whatever the state of the window around it.
QStringList actionsOf(Card *card)
{
    QStringList names;
    for (auto *button : card->findChildren<PillButton *>()) {
        if (button->isVisibleTo(card))
            names.append(button->objectName().mid(QStringLiteral("download-action-").size()));
    }
    return names;
}

// Joins the texts of the empty-state panel with a bar, or gives an empty string when there is no
// such panel. Both label classes are read because the panel's text may sit in either.
QString emptyText(QWidget *screen)
{
    QWidget *empty = find(screen, QStringLiteral("downloads-empty"));
    if (!empty)
        return {};
    QStringList texts;
    for (QObject *child : empty->findChildren<QWidget *>()) {
        if (const auto *label = qobject_cast<QLabel *>(child))
            texts.append(label->text());
        else if (const auto *elided = qobject_cast<ElidedLabel *>(child))
            texts.append(elided->text());
    }
    return texts.join(QLatin1Char('|'));
}

} // namespace

// Qt Test runs init and cleanup around every data row, so each row gets a fresh navigator and
// page, while the manager, the store and the overlay timings are shared by the whole process.
class DownloadsScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void emptyQueue();
    void settingsSheetClosesEachWay_data();
    void settingsSheetClosesEachWay();
    void filterWithoutMatches();
    void cards_data();
    void cards();
    void progressRepaintsOneCard();
    void offlinePlay();
    void tilesWrap_data();
    void tilesWrap();
    void sheetRetries();
    void sheetKeepsOddValues();
    void sheetSchedule_data();
    void sheetSchedule();
    void sheetStartNowAndCancel();
    void sheetChipsStore_data();
    void sheetChipsStore();
    void buttonShowsRunning();
    void buttonHidesUnderPlayer();
    void buttonSwipe();
    void buttonOpensPage();

private:
    std::unique_ptr<Navigator> m_navigator;
    // Turns null by itself when the page is destroyed, which is how the sheet test can tell that
    // closing the sheet left the page alive.
    QPointer<DownloadsScreen> m_screen;
    QList<PlayerSource> m_opened;

    void openScreen(QSize size = {900, 800});
    // Null when the item has no card on the page, for instance because the current filter leaves
    // it out.
    Card *card(const QString &id) { return find<Card>(m_screen, QStringLiteral("download-card-") + id); }
    QWidget *openSheet();
};

// Puts back the process-wide state a previous test may have changed: the player depth, and the
// clock that sheetSchedule replaces with a fixed one. Overlay animations are cut to a millisecond
// so that the waits stay short.
void DownloadsScreenTest::init()
{
    overlayTimings().fade = std::chrono::milliseconds(1);
    overlayTimings().sheetSlide = std::chrono::milliseconds(1);
    m_opened.clear();
    playerScreenDepth().setValue(0);
    setDownloadSettingsClock([] { return QDateTime::currentDateTime(); });
}

// Also runs after a failed test. Destroying the navigator takes the pages with it. The launch gate
// is shared by the process, so the next test must not begin while it is still held, as it would
// then meet a playback launch it did not start.
void DownloadsScreenTest::cleanup()
{
    m_navigator.reset();
    QVERIFY(waitUntil([] { return !playerLaunchGate().isHeld(); }));
}

void DownloadsScreenTest::openScreen(QSize size)
{
    m_navigator = std::make_unique<Navigator>(nullptr, &rootNavigatorKey());
    m_navigator->setLayoutDirection(Qt::RightToLeft);
    // Replaces the player with an empty widget that only records its source, so a play action can
    // be checked without opening any media.
    setPlayerPageFactory(m_navigator.get(), [this](const PlayerSource &source, QWidget *parent) {
        m_opened.append(source);
        auto *page = new QWidget(parent);
        page->setObjectName(QStringLiteral("player"));
        return page;
    });
    m_navigator->resize(size);
    m_navigator->show();
    // The push itself is not awaited. The page is stored in m_screen while the route builds it,
    // and the wait below watches for that page to become visible.
    spawn(m_navigator->push(fastRoute([this](Navigator *n) { return m_screen = new DownloadsScreen(false, n); })));
    QVERIFY(waitUntil([this] { return m_screen && m_screen->isVisible(); }));
    // Delivers the pending layout work now, so that tests can read geometry straight after this
    // call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// Needs openScreen to have run. The search covers the whole window because the sheet is an overlay
// and not a child of the page. The result is null if the sheet does not appear before the wait
// gives up.
QWidget *DownloadsScreenTest::openSheet()
{
    auto *settings = find<QAbstractButton>(m_screen, QStringLiteral("download-manager-settings"));
    settings->click();
    QWidget *sheet = nullptr;
    waitUntil([&] { return (sheet = m_navigator->window()->findChild<QWidget *>(QStringLiteral("download-settings-sheet"))); });
    return sheet;
}

void DownloadsScreenTest::settingsSheetClosesEachWay_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("close") << QStringLiteral("download-settings-close");
    QTest::newRow("escape") << QStringLiteral("escape");
    QTest::newRow("a tap outside") << QStringLiteral("outside");
}

// Every way out of the settings sheet leaves the page running, and the sheet opens again.
void DownloadsScreenTest::settingsSheetClosesEachWay()
{
    QFETCH(QString, way);
    seed({});
    openScreen();
    for (int round = 0; round < 2; ++round) {
        QWidget *sheet = openSheet();
        QVERIFY(sheet);
        // The dismissal is aimed at the modal container, while the wait below watches the sheet's
        // content disappear. Without that wait the second round could find the old sheet and pass
        // for the wrong reason.
        testsupport::dismissOverlay(m_navigator->window()->findChild<QWidget *>(QStringLiteral("modal-bottom-sheet")), way);
        QVERIFY(waitUntil([&] { return !m_navigator->window()->findChild<QWidget *>(QStringLiteral("download-settings-sheet")); }));
        QVERIFY(m_screen);
    }
}

// With nothing queued, every filter shows the same message, unlike a filter that merely matches
// none of the existing items, which filterWithoutMatches covers.
void DownloadsScreenTest::emptyQueue()
{
    seed({});
    openScreen();
    for (const char *filter : {"active", "completed", "attention", "all"}) {
        auto *tile = find<SummaryTile>(m_screen, QStringLiteral("download-filter-") + filter);
        QVERIFY(tile);
        // The accessible name is the label, a Persian comma and the count in Persian digits, so
        // this ending means a count of zero.
        QVERIFY2(tile->accessibleName().endsWith(QStringLiteral("، ۰")), qPrintable(tile->accessibleName()));
        tile->click();
        QVERIFY(emptyText(m_screen).startsWith(QStringLiteral("هنوز دانلودی ثبت نشده است.")));
        QVERIFY(tile->isChecked());
    }
    QVERIFY(!find<QAbstractButton>(m_screen, QStringLiteral("pause-all-downloads"))->isEnabled());
    // The clear button is reached by position: from the first round button to its parent, then to
    // the last round button in there. Adding or reordering round buttons in the header changes
    // which one is tested here.
    QVERIFY(!m_screen->findChild<RoundGlyphButton *>(QString(), Qt::FindChildrenRecursively)
                 ->parentWidget()
                 ->findChildren<RoundGlyphButton *>()
                 .last()
                 ->isEnabled());
    QVERIFY(find<QAbstractButton>(m_screen, QStringLiteral("download-manager-settings"))->isEnabled());
}

// Two finished items under the active filter: the queue is not empty, so the message speaks of the
// filter and the cards disappear, while the header buttons still follow the whole queue.
void DownloadsScreenTest::filterWithoutMatches()
{
    seed({item("1", "completed", MiB, MiB), item("2", "completed", MiB, MiB)});
    openScreen();
    QVERIFY(card("1") && card("2"));
    QCOMPARE(find<SummaryTile>(m_screen, "download-filter-completed")->accessibleName(), QStringLiteral("تکمیل‌شده، ۲"));
    find<SummaryTile>(m_screen, "download-filter-active")->click();
    QCOMPARE(m_screen->filter(), DownloadListFilter::active);
    QCOMPARE(emptyText(m_screen), QStringLiteral("در این وضعیت دانلودی وجود ندارد."));
    QVERIFY(!card("1"));
    // Only finished items: pause-all has nothing to pause, clearing has something to clear.
    QVERIFY(!find<QAbstractButton>(m_screen, "pause-all-downloads")->isEnabled());
    // The last round button beside the settings button is the one that clears finished items, as
    // in emptyQueue.
    auto buttons = find<QWidget>(m_screen, "download-manager-settings")->parentWidget()->findChildren<RoundGlyphButton *>();
    QVERIFY(buttons.last()->isEnabled());
}

// One row per kind of card. Sizes below ten units carry one decimal and larger ones none, so 5 MiB
// of 10 MiB reads 5.0 MB / 10 MB. The bar and percent columns are compared only where the bar is
// expected to be visible.
void DownloadsScreenTest::cards_data()
{
    QTest::addColumn<Json>("stored");
    QTest::addColumn<int>("state");   // set after the restore, -1 to keep
    QTest::addColumn<QString>("percent");
    QTest::addColumn<bool>("bar");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("sizes");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("actions");
    QTest::newRow("paused halfway") << item("p", "paused", 5 * MiB, 10 * MiB) << -1 << "50%" << true << 0.5
                                    << "5.0 MB / 10 MB" << "" << QStringList{"resume", "cancel", "remove"};
    // The text and the bar part ways on a failed item: 2 of 10 MiB still reads 20%, but the bar
    // itself is drawn empty.
    QTest::newRow("failed with a known size") << item("f", "failed", 2 * MiB, 10 * MiB, "HTTP 503") << -1 << "20%"
                                              << true << 0.0 << "2.0 MB / 10 MB" << "HTTP 503"
                                              << QStringList{"retry", "remove"};
    // Without a total there is no percentage to work out, so the text is a placeholder and the
    // size label shows only the received bytes.
    QTest::newRow("queued of unknown size") << item("q", "queued") << -1 << "--" << true << 0.0 << "0 B" << ""
                                            << QStringList{"cancel", "remove"};
    // A finished item hides its bar, so the 100% and 1.0 in this row are never compared.
    QTest::newRow("completed") << item("c", "completed", 3 * MiB, 3 * MiB) << -1 << "100%" << false << 1.0
                               << "3.0 MB / 3.0 MB" << "" << QStringList{"play", "remove"};
    // Stored as queued, since a restore does not keep the downloading state, then switched by
    // cards() with a speed of 512 * 1024 bytes per second. 1 of 4 MiB gives 25%, and the speed is
    // appended as 512 KB/s.
    QTest::newRow("downloading") << item("d", "queued", MiB, 4 * MiB) << int(DownloadState::downloading) << "25%" << true
                                 << 0.25 << "1.0 MB / 4.0 MB | 512 KB/s" << "" << QStringList{"pause", "cancel", "remove"};
}

void DownloadsScreenTest::cards()
{
    QFETCH(Json, stored);
    QFETCH(int, state);
    QFETCH(QString, percent);
    QFETCH(bool, bar);
    QFETCH(double, value);
    QFETCH(QString, sizes);
    QFETCH(QString, error);
    QFETCH(QStringList, actions);
    seed({stored});
    const QString id = QString::fromStdString(stored["id"].get<std::string>());
    // Applied before the page opens, so the card is built in this state and not updated into it.
    if (state >= 0)
        setState(id, DownloadState(state), 512 * 1024);
    openScreen();
    Card *shown = card(id);
    QVERIFY(shown);
    auto *row = find<ProgressLine>(shown, "download-progress-bar");
    QCOMPARE(row->isVisibleTo(shown), bar);
    if (bar) {
        QCOMPARE(find<PaintedLine>(shown, "download-progress-text")->text(), percent);
        // A bar without a value would give -1 and fail, so the unknown-size row proves that an
        // explicit 0 is set.
        QCOMPARE(row->value().value_or(-1), value);
    }
    QCOMPARE(find<PaintedLine>(shown, "download-size-label")->text(), sizes);
    auto *errorLine = find<ElidedLabel>(shown, "download-error");
    QCOMPARE(errorLine->isVisibleTo(shown), !error.isEmpty());
    // Compared even when the line is hidden, so a card without an error must also hold no leftover
    // text.
    QCOMPARE(errorLine->text(), error);
    QCOMPARE(actionsOf(shown), actions);
    // The expected label comes from stateLook, so this checks that the chip follows the item's
    // state and not how the label is worded.
    QCOMPARE(find<StatusChip>(shown, "download-state-chip")->text(), stateLook(listed(id)->state()).label);
}

namespace {
// Counts layout requests reaching the watched widgets. Returning false lets the events through, so
// watching does not alter the layout.
class LayoutRequests : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ++count;
        return false;
    }
};
} // namespace

// Progress arrives often during a transfer, so it must update the text in place without laying the
// list out again.
void DownloadsScreenTest::progressRepaintsOneCard()
{
    seed({item("a", "queued", MiB, 10 * MiB), item("b", "queued", 0, 10 * MiB)});
    setState("a", DownloadState::downloading, 1024);
    setState("b", DownloadState::downloading, 1024);
    openScreen();
    QPointer<Card> a = card("a");
    QPointer<Card> b = card("b");
    // Handling one batch of events can post further layout requests, so the queue is drained
    // around processEvents before the counter is installed. Anything counted later then comes from
    // the progress change alone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    LayoutRequests requests;
    m_screen->list()->widget()->installEventFilter(&requests);
    a->installEventFilter(&requests);

    itemFields(listed("a")).receivedBytes = 6 * MiB;
    // Only the item's own signal is emitted, not the manager's, so just the card bound to it
    // should change: a goes to 6.0 MB while b stays at 0 B.
    Q_EMIT listed("a")->changed();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(find<PaintedLine>(a, "download-size-label")->text(), QStringLiteral("6.0 MB / 10 MB | 1.0 KB/s"));
    QCOMPARE(find<PaintedLine>(b, "download-size-label")->text(), QStringLiteral("0 B / 10 MB | 1.0 KB/s"));
    QCOMPARE(requests.count, 0);

    // A manager notification keeps the cards of items still listed.
    setState("b", DownloadState::completed);
    // A destroyed card would have nulled its QPointer, so equality proves the same widget was
    // kept, even if a new one happened to reuse the address.
    QCOMPARE(card("a"), a.data());
    QCOMPARE(card("b"), b.data());
    QCOMPARE(actionsOf(b), (QStringList{"play", "remove"}));
}

// Plays a finished item twice, first with its file missing and then with it present. The first
// attempt must end in a message and open nothing.
void DownloadsScreenTest::offlinePlay()
{
    const QString path = testsupport::TestEnvironment::current()->root() + QStringLiteral("/film.mkv");
    // A copy left by an earlier run would make the missing-file half fail.
    QFile::remove(path);
    Json stored = item("c", "completed", 4, 4);
    stored["file_path"] = path.toStdString();
    stored["subtitle"] = "۱۰۸۰p";
    stored["subtitle_path"] = "/tmp/sub.srt";
    stored["subtitle_url"] = "http://127.0.0.1:9/sub.srt";
    stored["file_id"] = 77;
    seed({stored});
    openScreen();
    find<QAbstractButton>(card("c"), "download-action-play")->click();
    QLabel *snack = nullptr;
    QVERIFY(waitUntil([&] { return (snack = m_navigator->window()->findChild<QLabel *>("snack-bar-text")); }));
    QCOMPARE(snack->text(), QStringLiteral("فایل دانلود شده پیدا نشد"));
    QVERIFY(m_opened.isEmpty());
    // Removes the message of the first attempt before the second one starts.
    hideCurrentSnackBar(m_screen);

    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Four bytes, matching the received and total sizes stored for the item.
    file.write("data");
    file.close();
    find<QAbstractButton>(card("c"), "download-action-play")->click();
    QVERIFY(waitUntil([&] { return !m_opened.isEmpty(); }));
    const PlayerSource &source = m_opened.first();
    QCOMPARE(source.title(), QStringLiteral("فیلم c"));
    // Each part is wrapped in Unicode isolate marks, so digits and Latin letters in one part
    // cannot reorder the other in right-to-left text.
    QCOMPARE(source.subtitle(), QStringLiteral("\u2068۱۰۸۰p\u2069 • \u2068پخش آفلاین\u2069"));
    QCOMPARE(source.localPath(), path);
    QCOMPARE(source.url(), QStringLiteral("http://127.0.0.1:9/c"));
    QCOMPARE(source.subtitlePath(), QStringLiteral("/tmp/sub.srt"));
    QCOMPARE(source.subtitleUrl(), QStringLiteral("http://127.0.0.1:9/sub.srt"));
    // The entry stores no post id, so it stays 0, while the stored file id is passed through.
    QCOMPARE(source.postId(), 0);
    QCOMPARE(source.fileId(), 77);
    QCOMPARE(source.resumePosition(), 0);
    QCOMPARE(source.postType(), QStringLiteral("movie"));
    QVERIFY(source.playlist().isEmpty());
    QVERIFY(source.poster().isEmpty() && source.cover().isEmpty());
}

// 424 and 420 lie on either side of the width where two columns stop fitting, so changing the
// page's side margins by a few pixels can break one of these rows.
void DownloadsScreenTest::tilesWrap_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("perRow");
    QTest::newRow("wide: two per row") << 900 << 2;
    QTest::newRow("just wide enough for two") << 424 << 2;
    QTest::newRow("narrower than 360 of room: one per row") << 420 << 1;
    QTest::newRow("narrow window") << 340 << 1;
}

void DownloadsScreenTest::tilesWrap()
{
    QFETCH(int, width);
    QFETCH(int, perRow);
    seed({item("1", "completed", MiB, MiB)});
    openScreen();
    // The page as laid out in a window of that width (a test window cannot be made that narrow).
    m_screen->setGeometry(0, 0, width, 800);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Resizing the outer widgets in the first pass can post new requests for the nested ones, and
    // this pass delivers them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    auto *row = find<QWidget>(m_screen, "download-filter-tiles");
    const auto *active = find<SummaryTile>(m_screen, "download-filter-active");
    const auto *completed = find<SummaryTile>(m_screen, "download-filter-completed");
    QCOMPARE(active->y() == completed->y(), perRow == 2);
    // Two tiles share the row with a gap of 8 between them: a row of 360 gives each (360 - 8) / 2
    // = 176.
    QCOMPARE(active->width(), perRow == 2 ? (row->width() - 8) / 2 : row->width());
    // Right to left: the first tile stands at the right.
    QCOMPARE(active->geometry().right(), row->width() - 1);
}

void DownloadsScreenTest::sheetRetries()
{
    seed({}, [](PreferenceStore *s) { s->setInt(QStringLiteral("download_auto_retry_count"), 0); });
    openScreen();
    QWidget *sheet = openSheet();
    QVERIFY(sheet);
    QVERIFY(find<QAbstractButton>(sheet, "download-retry-count-0")->isChecked());
    // With no retries there is nothing to delay, so the delay choices are absent and not just
    // disabled.
    QVERIFY(!find<QWidget>(sheet, "download-retry-delay-30"));
    find<QAbstractButton>(sheet, "download-retry-count-1")->click();
    QVERIFY(waitUntil([&] { return find<QWidget>(sheet, "download-retry-delay-30") != nullptr; }));
    // seed removed the stored delay, so the checked 30 is the default.
    QVERIFY(find<QAbstractButton>(sheet, "download-retry-delay-30")->isChecked());
    QVERIFY(find<QAbstractButton>(sheet, "download-retry-count-1")->isChecked());
    QCOMPARE(downloads().autoRetryCount(), 1);
}

// 4 retries and 45 seconds are valid settings that no chip offers. Opening the sheet must not
// round them to a nearby choice, so the manager keeps both values and no chip is checked.
void DownloadsScreenTest::sheetKeepsOddValues()
{
    seed({}, [](PreferenceStore *s) {
        s->setInt(QStringLiteral("download_auto_retry_count"), 4);
        s->setInt(QStringLiteral("download_retry_delay_seconds"), 45);
    });
    openScreen();
    QWidget *sheet = openSheet();
    QCOMPARE(downloads().autoRetryCount(), 4);
    QCOMPARE(downloads().retryDelaySeconds(), 45);
    for (const char *name : {"download-retry-count-0", "download-retry-count-1", "download-retry-count-3",
                             "download-retry-count-5", "download-retry-delay-10", "download-retry-delay-30",
                             "download-retry-delay-60", "download-retry-delay-120"}) {
        auto *chip = find<QAbstractButton>(sheet, name);
        QVERIFY2(chip && !chip->isChecked(), name);
    }
}

// The sheet's clock stands at 23:30:20. 23:45 is still ahead and means today. 23:00 has passed,
// and so has 23:30:00 by twenty seconds, so both mean tomorrow.
void DownloadsScreenTest::sheetSchedule_data()
{
    QTest::addColumn<QTime>("picked");
    QTest::addColumn<int>("daysAhead");
    QTest::addColumn<QString>("label");
    QTest::newRow("earlier: tomorrow") << QTime(23, 0) << 1 << QStringLiteral("فردا، ۲۳:۰۰");
    QTest::newRow("later: today") << QTime(23, 45) << 0 << QStringLiteral("امروز، ۲۳:۴۵");
    QTest::newRow("the current minute: tomorrow") << QTime(23, 30) << 1 << QStringLiteral("فردا، ۲۳:۳۰");
}

void DownloadsScreenTest::sheetSchedule()
{
    QFETCH(QTime, picked);
    QFETCH(int, daysAhead);
    QFETCH(QString, label);
    // A day ahead of the real clock, so the manager does not find the start already due.
    const QDateTime now(QDate::currentDate().addDays(2), QTime(23, 30, 20));
    // The time is captured by value, so the clock stays usable after this function returns. init
    // puts the real one back for the next test.
    setDownloadSettingsClock([now] { return now; });
    seed({});
    openScreen();
    QWidget *sheet = openSheet();
    QCOMPARE(find<ElidedLabel>(sheet, "download-schedule-label")->text(), QStringLiteral("زمان‌بندی نشده"));
    find<QAbstractButton>(sheet, "download-schedule-pick")->click();
    QSpinBox *hour = nullptr;
    QVERIFY(waitUntil([&] { return (hour = m_navigator->window()->findChild<QSpinBox *>("time-picker-hour")); }));
    // One hour after 23:30 is 00:30, so the boxes are expected to start at 0 and 30.
    auto *minute = m_navigator->window()->findChild<QSpinBox *>("time-picker-minute");
    // Opened an hour after now.
    QCOMPARE(hour->value(), 0);
    QCOMPARE(minute->value(), 30);
    // The boxes step by the round buttons above and below them, wrapping; none of the toolkit's arrows.
    QCOMPARE(hour->buttonSymbols(), QAbstractSpinBox::NoButtons);
    QCOMPARE(minute->buttonSymbols(), QAbstractSpinBox::NoButtons);
    const auto step = [&](const char *name) { m_navigator->window()->findChild<QAbstractButton *>(name)->click(); };
    step("time-picker-hour-down");
    QCOMPARE(hour->value(), 23);
    step("time-picker-hour-up");
    QCOMPARE(hour->value(), 0);
    step("time-picker-minute-up");
    QCOMPARE(minute->value(), 31);
    step("time-picker-minute-down");
    QCOMPARE(minute->value(), 30);
    hour->setValue(picked.hour());
    minute->setValue(picked.minute());
    m_navigator->window()->findChild<QAbstractButton *>("time-picker-ok")->click();
    QVERIFY(waitUntil([] { return downloads().scheduledStart().has_value(); }));
    QCOMPARE(*downloads().scheduledStart(), QDateTime(now.date().addDays(daysAhead), picked));
    QVERIFY(waitUntil([&] { return find<ElidedLabel>(sheet, "download-schedule-label")->text() == label; }));
    // seed held the queue, so this shows that setting a start time also releases the hold.
    QVERIFY(!downloads().queuePaused());
}

void DownloadsScreenTest::sheetStartNowAndCancel()
{
    // Two hours ahead, so the start cannot fall due while the test runs.
    const QDateTime later = QDateTime::currentDateTime().addSecs(7200);
    seed({});
    waitTask(downloads().scheduleQueueStart(later));
    // Scheduling releases the hold, so it is set again to have a schedule and a held queue at
    // once. Cancelling must then drop only the schedule.
    waitTask(downloads().setQueuePaused(true));
    openScreen();
    QWidget *sheet = openSheet();
    find<QAbstractButton>(sheet, "download-schedule-cancel")->click();
    QVERIFY(waitUntil([] { return !downloads().scheduledStart(); }));
    QVERIFY(downloads().queuePaused());
    QVERIFY(waitUntil([&] { return !find<QWidget>(sheet, "download-schedule-cancel"); }));

    // Sets up both again with the sheet still open, since starting now has to clear the schedule
    // and the hold together.
    waitTask(downloads().scheduleQueueStart(later));
    waitTask(downloads().setQueuePaused(true));
    find<QAbstractButton>(sheet, "download-start-now")->click();
    QVERIFY(waitUntil([] { return !downloads().scheduledStart() && !downloads().queuePaused(); }));
}

// Expected values are written as text whatever type is stored. The last two rows expect false
// because clicking turns off a switch that was on: seed holds the queue, and resuming on launch
// starts enabled. The delay row works only because the default retry count is not 0, which would
// leave the delay chips out.
void DownloadsScreenTest::sheetChipsStore_data()
{
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::newRow("concurrency") << "download-concurrency-2" << "download_max_concurrent" << "2";
    QTest::newRow("order") << "download-order-newest" << "download_queue_order" << "newestFirst";
    QTest::newRow("retries") << "download-retry-count-5" << "download_auto_retry_count" << "5";
    QTest::newRow("delay") << "download-retry-delay-120" << "download_retry_delay_seconds" << "120";
    QTest::newRow("queue held") << "download-queue-paused" << "download_queue_paused" << "false";
    QTest::newRow("resume on launch") << "download-resume-on-launch" << "download_resume_on_launch" << "false";
}

void DownloadsScreenTest::sheetChipsStore()
{
    QFETCH(QString, chip);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    seed({});
    openScreen();
    QWidget *sheet = openSheet();
    find<QAbstractButton>(sheet, chip)->click();
    // The keys hold different types, so the value is tried as text, then as a number, then as a
    // flag, and the first hit is turned into text for the comparison.
    QVERIFY(waitUntil([&] {
        PreferenceStore *s = PreferenceStore::loaded();
        QString value;
        if (auto text = s->getString(key))
            value = *text;
        else if (auto number = s->getInt(key))
            value = QString::number(*number);
        else if (auto flag = s->getBool(key))
            value = *flag ? "true" : "false";
        return value == stored;
    }));
    // Looks the chip up again on every poll, since the sheet may rebuild its chips after a change
    // and an earlier pointer would then dangle.
    QVERIFY(waitUntil([&] { return find<QAbstractButton>(sheet, chip) && find<QAbstractButton>(sheet, chip)->isChecked() == (stored != "false"); }));
}

void DownloadsScreenTest::buttonShowsRunning()
{
    seed({item("a", "queued", MiB, 10 * MiB), item("b", "queued", 0, 0), item("c", "queued", MiB, 4 * MiB)});
    QWidget layer;
    layer.setLayoutDirection(Qt::RightToLeft);
    layer.resize(800, 600);
    // Declared after its parent, so it is destroyed first. In the opposite order the layer would
    // try to delete an object that lives on the stack.
    GlobalDownloadActivityButton button(&layer);
    layer.show();
    QVERIFY(!button.isVisible());
    setState("c", DownloadState::downloading);
    QVERIFY(button.isVisible());
    QCOMPARE(button.runningCount(), 1);
    QCOMPARE(button.ringItem(), listed("c"));
    QCOMPARE(button.objectName(), QStringLiteral("global-download-activity-button"));
    // The end edge of a right-to-left window is the left one.
    QCOMPARE(button.circleGeometry(), QRect(20, 600 - 24 - 62, 62, 62));
    setState("a", DownloadState::downloading);
    setState("b", DownloadState::downloading);
    QCOMPARE(button.runningCount(), 3);
    // c was the ring item while it ran alone, and it gives way once a is running too.
    QCOMPARE(button.ringItem(), listed("a"));   // newest first
    QCOMPARE(button.identityKey(), QStringLiteral("download-indicator-a-b-c"));
    // The red badge sits over the top end (left) corner.
    const auto badgeShown = [&] {
        // Samples one pixel near the top left corner of a rendered image, scaled because the image
        // is in device pixels. The badge counts as shown only if that pixel is nearly opaque and
        // clearly red: it is with three running items and is not with one.
        const QImage image = button.grab().toImage();
        const QColor corner = image.pixelColor(int(10 * image.devicePixelRatio()), int(10 * image.devicePixelRatio()));
        return corner.alpha() > 200 && corner.red() > 200 && corner.green() < 100;
    };
    QVERIFY(badgeShown());
    setState("a", DownloadState::paused);
    setState("b", DownloadState::paused);
    QCOMPARE(button.runningCount(), 1);
    QVERIFY(!badgeShown());
}

void DownloadsScreenTest::buttonHidesUnderPlayer()
{
    seed({item("a", "queued", MiB, 10 * MiB)});
    QWidget layer;
    layer.resize(800, 600);
    GlobalDownloadActivityButton button(&layer);
    layer.show();
    setState("a", DownloadState::downloading);
    QVERIFY(button.isVisible());
    playerScreenDepth().setValue(1);
    QVERIFY(!button.isVisible());
    // The depth is a count and not a flag: a second player opened on top and closed again leaves
    // one in place, so the button returns only at 0.
    playerScreenDepth().setValue(2);
    playerScreenDepth().setValue(1);
    QVERIFY(!button.isVisible());
    playerScreenDepth().setValue(0);
    QVERIFY(button.isVisible());
}

// A swipe dismisses the button for the set of items running at that moment, not for good.
void DownloadsScreenTest::buttonSwipe()
{
    seed({item("a", "queued", MiB, 10 * MiB), item("b", "queued", MiB, 10 * MiB), item("c", "queued")});
    QWidget layer;
    layer.setLayoutDirection(Qt::RightToLeft);
    layer.resize(800, 600);
    GlobalDownloadActivityButton button(&layer, DownloadButtonTimings{std::chrono::milliseconds(1), std::chrono::milliseconds(1)});
    layer.show();
    setState("a", DownloadState::downloading);
    setState("b", DownloadState::downloading);
    QVERIFY(QTest::qWaitForWindowExposed(&layer));
    const QPoint centre(37, 37);
    const auto drag = [&](int dx) {
        // Global positions are measured from where the press happened, because the button follows
        // the pointer and its own coordinates shift during the drag. The move is sent in quarters:
        // a dx of 20 goes through 5, 10, 15 and 20.
        const QPointF base = button.mapToGlobal(QPointF(centre));   // the button moves under the pointer
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(centre), base, Qt::LeftButton,
                          Qt::LeftButton, {});
        QCoreApplication::sendEvent(&button, &press);
        for (int step = 1; step <= 4; ++step) {
            const QPointF to(centre.x() + dx * step / 4.0, centre.y());
            // Qt reports no button as the cause of a move and lists the held one separately, so
            // the left button appears only in the second argument.
            QMouseEvent moved(QEvent::MouseMove, to, base + QPointF(dx * step / 4.0, 0),
                              Qt::NoButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(&button, &moved);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(centre) + QPointF(dx, 0),
                            base + QPointF(dx, 0), Qt::LeftButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(&button, &release);
    };
    // A short drag springs back.
    drag(20);
    QVERIFY(waitUntil([&] { return button.swipeOffset() == 0; }));
    QVERIFY(button.isVisible());

    // Created before the drag so that no signal is missed. wait() needs a new emission after it
    // starts, so the dismissal has to come from the event loop, once the slide has ended, and not
    // from within the release event.
    QSignalSpy dismissed(&button, &GlobalDownloadActivityButton::dismissed);
    drag(-30);
    QVERIFY(dismissed.wait());
    QVERIFY(!button.isVisible());
    QCOMPARE(button.dismissedIds(), (QSet<QString>{"a", "b"}));

    // Pausing and resuming the same items keeps it away.
    setState("a", DownloadState::paused);
    setState("b", DownloadState::paused);
    setState("a", DownloadState::downloading);
    setState("b", DownloadState::downloading);
    QVERIFY(!button.isVisible());
    // A finishes and C starts: a set it has not been swiped for.
    setState("a", DownloadState::completed);
    QVERIFY(!button.isVisible());
    setState("c", DownloadState::downloading);
    QVERIFY(button.isVisible());
    QCOMPARE(button.swipeOffset(), 0.0);
}

void DownloadsScreenTest::buttonOpensPage()
{
    seed({item("a", "queued", MiB, 10 * MiB)});
    openScreen();
    // Lies over the whole navigator as a sibling of its pages, so the button can stay visible
    // while a page is pushed beneath it.
    auto *layer = new QWidget(m_navigator.get());
    layer->setGeometry(m_navigator->rect());
    layer->show();
    auto *button = new GlobalDownloadActivityButton(layer);
    setState("a", DownloadState::downloading);
    QVERIFY(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(37, 37));
    // Depth 2 is the page from openScreen plus the pushed one. Waiting for the Shown status as
    // well lets the transition finish before the page is inspected.
    QVERIFY(waitUntil([this] { return m_navigator->depth() == 2 && m_navigator->topRoute()->status() == Route::Status::Shown; }));
    QWidget *page = m_navigator->topPage();
    QCOMPARE(page->objectName(), QStringLiteral("downloads-screen"));
    QVERIFY(page->findChild<QWidget *>("back-button"));
    // Still above the pushed page.
    layer->raise();
    QVERIFY(button->isVisible());
}

APP_TEST_MAIN(DownloadsScreenTest)
#include "tst_downloads_screen.moc"
