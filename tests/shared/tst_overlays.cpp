/*
 * Opens snack bars, sheets, dialogs, tooltips and a pull-to-refresh list on a bare window and
 * checks how they look, where they sit and how they end. The usual path is to open an overlay,
 * keep the task it returns, find its widgets by object name, act on them with synthetic input and
 * then await the task for the answer. Animations are shortened once for the whole run, and
 * positions are polled until the slide is over. Rectangles are compared in window coordinates, so
 * widgets with different parents can be set against each other.
 */
#include "features/detail/comment_rating_sheet.h"
#include "features/downloads/download_settings_sheet.h"
#include "shared/layout.h"
#include "shared/overlays.h"
#include "shared/draggable_sheet.h"
#include "shared/key_dispatcher.h"
#include "shared/pull_to_refresh.h"
#include "shared/time_picker.h"

#include "shared/controls.h"

#include "overlay_dismissal.h"
#include "test_main.h"
#include "wait.h"

#include <QAbstractButton>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace std::chrono_literals;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

// Several labels can share the name while one bar replaces another, so the first visible one is
// taken. The result is null when none is visible, as can happen between two queued bars.
QLabel *visibleLabel(QWidget *window, const QString &name)
{
    for (auto *label : window->findChildren<QLabel *>(name)) {
        if (label->isVisible())
            return label;
    }
    return nullptr;
}

// The content is made without a parent, and the parent parameter stays unused. Its minimum height
// of 120 is the floor that overlayKeepsItsOwnRectangle() expects of a panel.
QWidget *sheetWithButton(QWidget *, int value)
{
    auto *content = new QWidget;
    auto *button = new QPushButton(QStringLiteral("انتخاب"), content);
    button->setObjectName(QStringLiteral("choose"));
    // closeOverlay() is handed the button, a widget inside the overlay, and not the overlay
    // itself. The button is also the context object, so the connection ends with it.
    QObject::connect(button, &QPushButton::clicked, button, [button, value] { closeOverlay(button, value); });
    content->setMinimumSize(200, 120);
    return content;
}

// A popup frame that takes the focus itself, as the player's menus do, and closes on Escape.
class FocusedPopup : public QFrame {
public:
    // The Popup flag makes this a window of its own that Qt reports as the active popup widget,
    // which is how the key test finds its target.
    explicit FocusedPopup(QWidget *parent) : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
    {
        setFocusPolicy(Qt::StrongFocus);
        resize(160, 120);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        QFrame::keyPressEvent(event);
    }
};

// Lays every direct child over the whole of itself, one turn after the child arrives and on every
// resize, as the host program's view does with what the application puts into it.
class SpreadingWindow : public QWidget {
public:
    // A count rather than a flag, because several children may arrive before the first queued call
    // has run. Tests wait for zero before they measure.
    bool settled() const { return m_pending == 0; }

protected:
    bool event(QEvent *event) override
    {
        // ChildAdded is sent while the child may still be under construction, so the spreading is
        // queued. It therefore also comes after the geometry an overlay gives itself on opening,
        // and would stretch an overlay that does not hold on to its own rectangle.
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(event)->child()->isWidgetType()) {
            ++m_pending;
            QMetaObject::invokeMethod(this, [this] {
                spread();
                --m_pending;
            }, Qt::QueuedConnection);
        }
        return QWidget::event(event);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        spread();
    }

private:
    void spread()
    {
        // Limited to direct children: a panel nested inside an overlay is not resized from here,
        // only through its own parent.
        for (auto *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            child->setGeometry(rect());
    }

    int m_pending = 0;
};

QRect inWindow(const QWidget *widget)
{
    // Maps the widget's top left corner to its window and keeps its size.
    return QRect(widget->mapTo(widget->window(), QPoint()), widget->size());
}

bool centredAcross(const QRect &box, const QRect &area)
{
    // Compares the gap on the left with the gap on the right, allowing one pixel for an odd
    // remainder. A box 560 wide in a window 1280 wide leaves 360 on both sides.
    return std::abs((box.left() - area.left()) - (area.right() - box.right())) <= 1;
}

// The defaults describe one notch of an ordinary wheel: 120 units of angle, positive for scrolling
// up, with no pixel distance and no phase.
void wheelUp(QWidget *target, QPoint angle = QPoint(0, 120), QPoint pixels = QPoint(),
             Qt::ScrollPhase phase = Qt::NoScrollPhase)
{
    QWheelEvent event(QPointF(20, 20), target->mapToGlobal(QPointF(20, 20)), pixels, angle, Qt::NoButton,
                      Qt::NoModifier, phase, false);
    QApplication::sendEvent(target, &event);
}

// The last argument is the button state after the event, so a release passes NoButton. sendEvent()
// delivers at once, and the effects can be checked on return.
void sendMouse(QWidget *target, QEvent::Type type, QPointF at, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Presses at the top of `target`, moves down by `distance` in steps and lets go.
void dragDown(QWidget *target, double distance)
{
    // The drag advances in steps of 20 and ends exactly at the distance: for 200 the moves are 20,
    // 40 and so on up to 180, then 200. A distance that is no multiple of 20 gets a shorter last
    // step.
    const QPointF start(40, 20);
    sendMouse(target, QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (double moved = 20; moved < distance; moved += 20)
        sendMouse(target, QEvent::MouseMove, start + QPointF(0, moved), Qt::LeftButton);
    sendMouse(target, QEvent::MouseMove, start + QPointF(0, distance), Qt::LeftButton);
    sendMouse(target, QEvent::MouseButtonRelease, start + QPointF(0, distance), Qt::NoButton);
}

} // namespace

// The window is built anew around each test and data row, while the layout direction and the
// timings set in initTestCase() hold for the whole run.
class OverlaysTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void snackBarShowsAndTimesOut();
    void snackBarsQueue();
    void snackBarActionAndHide();
    void bottomSheetAnswersValue();
    void bottomSheetDismissedByScrimOrEscape();
    void sheetIsOneGlassPanelWithItsHandle_data();
    void sheetIsOneGlassPanelWithItsHandle();
    void modalLayerTakesTheKeysFirst_data();
    void modalLayerTakesTheKeysFirst();
    void confirmDialog_data();
    void confirmDialog();
    void timePickerClosesEachWay_data();
    void timePickerClosesEachWay();
    void tooltipShowsAndEnds();
    void overlayKeepsItsOwnRectangle_data();
    void overlayKeepsItsOwnRectangle();
    void pullToRefreshRunsOnce();
    void wheelAtTheTopDoesNotRefresh_data();
    void wheelAtTheTopDoesNotRefresh();

private:
    std::unique_ptr<QWidget> m_window;
};

void OverlaysTest::initTestCase()
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // Short display times let a timeout arrive well within the 2 s the tests wait. A test that
    // needs its bar to stay passes 10 s in the options.
    overlayTimings().snackBarDisplay = 150ms;
    overlayTimings().tooltipDisplay = 150ms;
    overlayTimings().sheetSlide = 20ms;
    overlayTimings().fade = 20ms;
}

void OverlaysTest::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(800, 600);
    m_window->show();
}

void OverlaysTest::cleanup()
{
    // Takes down whatever overlay is still a child of the window, so a failed test leaves none
    // behind for the next.
    m_window.reset();
}

void OverlaysTest::snackBarShowsAndTimesOut()
{
    // The bar is requested from a nested widget but looked up in the window, so it must attach
    // itself to the window rather than to the caller.
    auto *child = new QWidget(m_window.get());
    auto closed = showSnackBar(child, QStringLiteral("<b>ذخیره شد</b>"));
    QLabel *text = visibleLabel(m_window.get(), "snack-bar-text");
    QVERIFY(text);
    QCOMPARE(text->text(), QStringLiteral("<b>ذخیره شد</b>"));
    // With plain text format the tags in the message are shown as characters and not interpreted
    // as markup.
    QCOMPARE(text->textFormat(), Qt::PlainText);
    QWidget *host = m_window->findChild<QWidget *>("snack-bar-host");
    // QRect::bottom() is the last row inside the rectangle, so being below the height means the
    // host ends within the window.
    QVERIFY(host->geometry().bottom() < m_window->height());
    QVERIFY(centredAcross(inWindow(host), m_window->rect()));
    QCOMPARE(waitTask(std::move(closed), 2s), SnackBarClosedReason::Timeout);
    // The host is read after its bar has closed: it is expected to be hidden then, not deleted.
    QVERIFY(!host->isVisible());
}

void OverlaysTest::snackBarsQueue()
{
    auto first = showSnackBar(m_window.get(), QStringLiteral("اول"));
    auto second = showSnackBar(m_window.get(), QStringLiteral("دوم"));
    // Both bars have been requested by now, yet the first is the one on show; the second has to
    // wait for it to close.
    QCOMPARE(visibleLabel(m_window.get(), "snack-bar-text")->text(), QStringLiteral("اول"));
    QCOMPARE(waitTask(std::move(first), 2s), SnackBarClosedReason::Timeout);
    // There may be a moment with no visible label between the two bars, hence the null check
    // inside the poll.
    QVERIFY(waitUntil([&] {
        auto *label = visibleLabel(m_window.get(), "snack-bar-text");
        return label && label->text() == QStringLiteral("دوم");
    }));
    QCOMPARE(waitTask(std::move(second), 2s), SnackBarClosedReason::Timeout);
}

void OverlaysTest::snackBarActionAndHide()
{
    int actions = 0;
    SnackBarOptions options;
    options.actionLabel = QStringLiteral("بازگردانی");
    options.onAction = [&] { ++actions; };
    // Far longer than the 2 s wait below, so the bar cannot have closed through its timeout when
    // the reason is compared.
    options.duration = 10s;
    auto closed = showSnackBar(m_window.get(), QStringLiteral("حذف شد"), options);
    auto *action = m_window->findChild<QAbstractButton *>("snack-bar-action");
    QVERIFY(action && action->isVisible());
    QTest::mouseClick(action, Qt::LeftButton);
    QCOMPARE(waitTask(std::move(closed), 2s), SnackBarClosedReason::Action);
    QCOMPARE(actions, 1);

    // The first two options are left empty and the third sets 10 s, which again rules out a
    // timeout as the cause of closing.
    auto hidden = showSnackBar(m_window.get(), QStringLiteral("موقت"), SnackBarOptions{{}, {}, 10s});
    hideCurrentSnackBar(m_window.get());
    QCOMPARE(waitTask(std::move(hidden), 2s), SnackBarClosedReason::Hidden);
}

void OverlaysTest::bottomSheetAnswersValue()
{
    auto answer = showModalBottomSheet<int>(m_window.get(), [](QWidget *p) { return sheetWithButton(p, 7); });
    auto *sheet = m_window->findChild<QWidget *>("modal-bottom-sheet");
    QVERIFY(sheet && sheet->isVisible());
    // The overlay widget covers the whole window, while the visible sheet is the panel inside it.
    QCOMPARE(sheet->geometry(), m_window->rect());
    auto *panel = sheet->findChild<QWidget *>("modal-panel");
    // The panel slides in, so its resting place is polled: 12 pixels above the window's last row,
    // which is 600 - 1 - 12 = 587.
    QVERIFY(waitUntil([&] { return panel->geometry().bottom() == m_window->height() - 1 - 12; }));
    QTest::mouseClick(sheet->findChild<QPushButton *>("choose"), Qt::LeftButton);
    QCOMPARE(waitTask(std::move(answer), 2s), std::optional(7));
    // The answer may arrive before the overlay has been removed, so its disappearance is polled
    // separately.
    QVERIFY(waitUntil([&] { return !m_window->findChild<QWidget *>("modal-bottom-sheet"); }));
}

void OverlaysTest::bottomSheetDismissedByScrimOrEscape()
{
    auto byScrim = showModalBottomSheet<int>(m_window.get(), [](QWidget *p) { return sheetWithButton(p, 1); });
    auto *sheet = m_window->findChild<QWidget *>("modal-bottom-sheet");
    // The click goes to the overlay near its top edge, where the scrim is, well above the panel. A
    // dismissal answers with an empty optional.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(400, 20));
    QCOMPARE(waitTask(std::move(byScrim), 2s), std::optional<int>());

    auto byEscape = showModalBottomSheet<int>(m_window.get(), [](QWidget *p) { return sheetWithButton(p, 1); });
    // The sheet dismissed before may still be a child of the window, so the newest one is taken
    // from the end of the list.
    auto *second = m_window->findChildren<QWidget *>("modal-bottom-sheet").last();
    QTest::keyClick(second, Qt::Key_Escape);
    QCOMPARE(waitTask(std::move(byEscape), 2s), std::optional<int>());

    // The final false makes the sheet undismissible by a tap: the same click on the scrim leaves
    // it visible, and the button inside then supplies the answer.
    auto fixed = showModalBottomSheet<int>(m_window.get(), [](QWidget *p) { return sheetWithButton(p, 3); }, false);
    auto *kept = m_window->findChildren<QWidget *>("modal-bottom-sheet").last();
    QTest::mouseClick(kept, Qt::LeftButton, {}, QPoint(400, 20));
    QVERIFY(kept->isVisible());
    QTest::mouseClick(kept->findChild<QPushButton *>("choose"), Qt::LeftButton);
    QCOMPARE(waitTask(std::move(fixed), 2s), std::optional(3));
}

void OverlaysTest::sheetIsOneGlassPanelWithItsHandle_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("panelName");
    QTest::addColumn<int>("width");
    // The row names the panel expected inside the sheet and its exact width in a window 1280 wide.
    QTest::newRow("comment rating") << QStringLiteral("rating") << QStringLiteral("comment-rating-panel") << 520;
    QTest::newRow("download settings") << QStringLiteral("downloads") << QStringLiteral("download-settings-panel") << 640;
}

void OverlaysTest::sheetIsOneGlassPanelWithItsHandle()
{
    QFETCH(QString, sheet);
    QFETCH(QString, panelName);
    QFETCH(int, width);
    m_window->resize(1280, 800);
    // The answers do not matter here, so the tasks are spawned instead of being kept and awaited.
    if (sheet == QLatin1String("rating"))
        spawn(showCommentRatingSheet(m_window.get(), 5));
    else
        spawn(showDownloadManagerSettings(m_window.get()));
    auto *modal = m_window->findChild<QWidget *>("modal-bottom-sheet");
    QVERIFY(modal);
    auto *frame = modal->findChild<QWidget *>("modal-panel");
    auto *panel = modal->findChild<GlassPanel *>(panelName);
    QVERIFY(frame && panel);
    QVERIFY(waitUntil([&] { return inWindow(frame).bottom() == m_window->height() - 1 - 12; }));
    // The sheet is its glass panel: no second panel around it.
    const QRect box = inWindow(panel);
    QCOMPARE(box, inWindow(frame));
    QCOMPARE(box.width(), width);
    // Compares a pixel 3 above the middle of the panel with one near the window's left edge in the
    // same row. Both must show the bare scrim; a second panel around the first would colour one
    // and not the other.
    const QImage picture = m_window->grab().toImage();
    const int y = box.top() - 3;
    QCOMPARE(picture.pixel(box.center().x(), y), picture.pixel(3, y));
    // Its drag handle lies inside it, at its top.
    auto *handle = panel->findChild<SheetDragHandle *>();
    QVERIFY(handle && handle->isVisible());
    // bar() is relative to the handle, so it is moved by the handle's place in the window before
    // it is compared with the panel's box.
    const QRect bar = handle->bar().toAlignedRect().translated(inWindow(handle).topLeft());
    QVERIFY(box.contains(bar));
    QVERIFY(bar.top() - box.top() < 24);
    QVERIFY(std::abs(bar.center().x() - box.center().x()) <= 1);
    QTest::keyClick(modal, Qt::Key_Escape);
    QVERIFY(waitUntil([&] { return !m_window->findChild<QWidget *>("modal-bottom-sheet"); }));
}

void OverlaysTest::modalLayerTakesTheKeysFirst_data()
{
    // The text selects how the layer is opened in the test. "fixed dialog" is the dialog opened
    // with its dismissal switched off, and so the one row where Escape must leave the layer open.
    QTest::addColumn<QString>("layer");
    QTest::addColumn<bool>("closesOnEscape");
    QTest::newRow("a dialog") << "dialog" << true;
    QTest::newRow("a dialog that Escape does not close") << "fixed dialog" << false;
    QTest::newRow("a bottom sheet") << "sheet" << true;
    QTest::newRow("a draggable sheet") << "draggable sheet" << true;
    QTest::newRow("a menu") << "menu" << true;
    QTest::newRow("a popup that takes the focus") << "focused popup" << true;
}

// While a layer that takes the keyboard is open, the application-wide handlers hear no key: Escape
// is the layer's, and only once it has gone does the next one reach them.
void OverlaysTest::modalLayerTakesTheKeysFirst()
{
    QFETCH(QString, layer);
    QFETCH(bool, closesOnEscape);
    QWidget *window = m_window.get();
    auto *below = new QLineEdit(window);
    below->setObjectName(QStringLiteral("below"));
    below->show();
    // Key handling depends on focus, so the window is made active first and the field below the
    // layer holds the focus when the layer opens.
    QApplication::setActiveWindow(window);
    below->setFocus(Qt::OtherFocusReason);
    QList<int> heard;
    // Each key that gets this far is recorded; the handler returns true for Escape alone.
    appKeyDispatcher().addHandler(below, [&heard](const QKeyEvent &press) {
        heard << press.key();
        return press.key() == Qt::Key_Escape;
    });
    // The content holds a text field, so the layer has something inside it that can take the focus
    // away from the field below.
    const auto withField = [](QWidget *) -> QWidget * {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->addWidget(new QLineEdit);
        content->setMinimumSize(200, 120);
        return content;
    };

    // Only the dialogs and sheets give a task to await. The menu and the popup leave this empty
    // and are followed through the pointer declared next to it.
    std::optional<QCoro::Task<std::optional<int>>> answer;
    QPointer<QWidget> menu;
    if (layer == QLatin1String("dialog") || layer == QLatin1String("fixed dialog"))
        answer = showAppDialog<int>(window, withField, layer == QLatin1String("dialog"));
    else if (layer == QLatin1String("sheet"))
        answer = showModalBottomSheet<int>(window, withField);
    else if (layer == QLatin1String("draggable sheet"))
        answer = showDraggableBottomSheet<int>(window, {}, [withField](DraggableSheet *sheet) { return withField(sheet); });
    if (layer == QLatin1String("menu")) {
        auto *items = new QMenu(window);
        items->addAction(QStringLiteral("یک"));
        items->popup(window->mapToGlobal(QPoint(100, 100)));
        menu = items;
    } else if (layer == QLatin1String("focused popup")) {
        menu = new FocusedPopup(window);
        menu->move(window->mapToGlobal(QPoint(100, 100)));
        menu->show();
        menu->setFocus(Qt::PopupFocusReason);
    }
    // A popup may take a moment to become active, and the choice of target below depends on it.
    if (menu)
        QVERIFY(waitUntil([&] { return QApplication::activePopupWidget() == menu; }));
    const auto layerOpen = [&] { return menu ? menu->isVisible() : isModalOverlayOpen(window); };
    QVERIFY(layerOpen());
    // Picks the widget that real key presses would go to: an open popup comes first, otherwise the
    // focused widget. If the target were still the field below, the layer would not have taken the
    // keyboard.
    QWidget *target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
    QVERIFY(target && target != below);

    // A plain letter is sent as well as Escape, because the layer has to keep back ordinary keys
    // too and not just the one it acts on.
    QTest::keyClick(target, Qt::Key_A);
    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY2(heard.isEmpty(), "no key reaches the handlers while the layer is open");
    // Escape had no effect on this dialog, so it is closed from a field inside it. No value is
    // passed, and it answers with an empty optional like the layers that were dismissed.
    if (!closesOnEscape) {
        QVERIFY(layerOpen());
        closeOverlay(window->findChild<QWidget *>(QStringLiteral("modal-dialog"))->findChild<QLineEdit *>());
    }
    QVERIFY(waitUntil([&] { return !layerOpen(); }));
    if (answer)
        QCOMPARE(waitTask(std::move(*answer), 2s), std::optional<int>());

    // With the layer gone, the next Escape must reach the handler, and exactly once. The list
    // would also show it if the earlier keys had merely been delayed.
    below->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(below, Qt::Key_Escape);
    QCOMPARE(heard, QList<int>{Qt::Key_Escape});
    // The popups are closed but may still exist. Deleting through the QPointer does nothing when
    // it is null, as it is for the dialogs and sheets.
    delete menu;
}

void OverlaysTest::confirmDialog_data()
{
    // An empty text stands for Escape and "outside" for a tap on the scrim. Other values are the
    // object name of the button to press.
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("expected");
    QTest::newRow("confirm") << QStringLiteral("dialog-confirm") << true;
    QTest::newRow("cancel") << QStringLiteral("dialog-cancel") << false;
    QTest::newRow("escape") << QString() << false;
    QTest::newRow("a tap outside") << QStringLiteral("outside") << false;
}

void OverlaysTest::confirmDialog()
{
    QFETCH(QString, press);
    QFETCH(bool, expected);
    auto answer = showConfirmDialog(m_window.get(), QStringLiteral("حذف"), QStringLiteral("مطمئن هستید؟"),
                                    QStringLiteral("حذف"), QStringLiteral("انصراف"));
    auto *dialog = m_window->findChild<QWidget *>("modal-dialog");
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLabel *>("dialog-message")->text(), QStringLiteral("مطمئن هستید؟"));
    auto *panel = dialog->findChild<QWidget *>("modal-panel");
    // Centred to within a pixel: for a window 800 wide the middle of the panel must lie between
    // 399 and 401.
    QVERIFY(std::abs(panel->geometry().center().x() - m_window->width() / 2) <= 1);
    if (press.isEmpty())
        QTest::keyClick(dialog, Qt::Key_Escape);
    else if (press == QLatin1String("outside"))
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
    else
        QTest::mouseClick(dialog->findChild<QAbstractButton *>(press), Qt::LeftButton);
    // The answer is a plain bool, so both ways of dismissing the dialog count as false, just like
    // the cancel button.
    QCOMPARE(waitTask(std::move(answer), 2s), expected);
}

void OverlaysTest::timePickerClosesEachWay_data()
{
    // The text is handed on to dismissOverlay(), which carries out the way named by the row.
    QTest::addColumn<QString>("way");
    QTest::newRow("cancel") << QStringLiteral("time-picker-cancel");
    QTest::newRow("escape") << QStringLiteral("escape");
    QTest::newRow("a tap outside") << QStringLiteral("outside");
}

// Every way out of the time picker answers nothing, and the window takes the next dialog.
void OverlaysTest::timePickerClosesEachWay()
{
    QFETCH(QString, way);
    auto answer = showTimeOfDayPicker(m_window.get(), QTime(21, 30));
    testsupport::dismissOverlay(m_window->findChild<QWidget *>("modal-dialog"), way);
    // The picker was opened on 21:30, yet leaving it without confirming must not return that time.
    QCOMPARE(waitTask(std::move(answer), 2s), std::optional<QTime>());
    QVERIFY(testsupport::waitUntil([&] { return !isModalOverlayOpen(m_window.get()); }));
}

void OverlaysTest::tooltipShowsAndEnds()
{
    auto *anchor = new QPushButton(QStringLiteral("دکمه"), m_window.get());
    anchor->setGeometry(100, 100, 80, 30);
    anchor->show();
    setAppTooltip(anchor, QStringLiteral("راهنما"));
    QCOMPARE(anchor->toolTip(), QStringLiteral("راهنما"));
    auto shown = showTooltip(anchor, QStringLiteral("راهنما"));
    auto *bubble = m_window->findChild<QWidget *>("app-tooltip");
    QVERIFY(bubble && bubble->isVisible());
    QCOMPARE(bubble->findChild<QLabel *>()->text(), QStringLiteral("راهنما"));
    // The anchor ends at row 129, so the bubble has to start at 130 or lower in the window.
    QVERIFY(bubble->geometry().top() > anchor->geometry().bottom());
    waitTask(std::move(shown), 2s);
    // The task and the removal of the bubble are checked apart, because the bubble may still be
    // fading when the task completes.
    QVERIFY(waitUntil([&] { return !m_window->findChild<QWidget *>("app-tooltip"); }));

    // The platform's hover event brings the same bubble.
    QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), anchor->mapToGlobal(QPoint(5, 5)));
    // Sent straight to the anchor without waiting for a real hover; the bubble must exist as soon
    // as the event has been handled.
    QApplication::sendEvent(anchor, &hover);
    QVERIFY(m_window->findChild<QWidget *>("app-tooltip"));

    // A widget with children of its own gets the bubble too, and a second call adds no second filter.
    auto *holder = new QWidget(m_window.get());
    holder->setGeometry(300, 100, 120, 40);
    new QLabel(QStringLiteral("برچسب"), holder);
    // A plain object beside the label gives the holder a child that is not a widget, so the setup
    // has to find its own filter among unlike children.
    new QObject(holder);
    holder->show();
    setAppTooltip(holder, QStringLiteral("اول"));
    setAppTooltip(holder, QStringLiteral("دوم"));
    // Two calls must leave one filter, or a single hover would be handled twice. The count covers
    // direct children with the filter's object name.
    QCOMPARE(holder->findChildren<QObject *>("app-tooltip-filter", Qt::FindDirectChildrenOnly).size(), 1);
    QHelpEvent onHolder(QEvent::ToolTip, QPoint(5, 5), holder->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(holder, &onHolder);
    // Shown at once, beside the one of the button that is on its way out.
    const QList<QWidget *> bubbles = m_window->findChildren<QWidget *>("app-tooltip");
    // The button's bubble may still be present, so the list is searched for a visible one. Its
    // text must come from the second call, which replaces the first.
    QVERIFY(std::any_of(bubbles.begin(), bubbles.end(), [](QWidget *bubble) {
        return bubble->isVisible() && bubble->findChild<QLabel *>()->text() == QStringLiteral("دوم");
    }));
}

void OverlaysTest::overlayKeepsItsOwnRectangle_data()
{
    QTest::addColumn<QString>("overlay");
    QTest::addColumn<bool>("spreading");
    // Four overlays in two kinds of window give eight rows. The expected rectangles are the same
    // for both windows, which shows that the spreading has no lasting effect.
    for (const char *overlay : {"snack bar", "bottom sheet", "dialog", "tooltip"}) {
        QTest::addRow("%s, plain window", overlay) << QString::fromLatin1(overlay) << false;
        QTest::addRow("%s, window that spreads its children", overlay) << QString::fromLatin1(overlay) << true;
    }
}

void OverlaysTest::overlayKeepsItsOwnRectangle()
{
    QFETCH(QString, overlay);
    QFETCH(bool, spreading);
    std::unique_ptr<QWidget> window = spreading ? std::make_unique<SpreadingWindow>() : std::make_unique<QWidget>();
    window->resize(1280, 720);
    // The page fills the window and holds the anchor, so the overlay is requested from two levels
    // down. It is also the widget childAt() should find wherever an overlay lets the pointer
    // through.
    auto *page = new QWidget(window.get());
    page->setGeometry(window->rect());
    auto *anchor = new QPushButton(QStringLiteral("دکمه"), page);
    anchor->setGeometry(600, 300, 80, 30);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The cast is reached only for rows that created a SpreadingWindow; a plain window counts as
    // settled from the start.
    const auto settled = [&] { return !spreading || static_cast<SpreadingWindow *>(window.get())->settled(); };
    const QRect area = window->rect();

    if (overlay == QLatin1String("snack bar")) {
        auto closed = showSnackBar(anchor, QStringLiteral("لینک دانلود نسخه جدید کپی شد."), SnackBarOptions{{}, {}, 10s});
        // The spreading must have run before the measurements, or the row would pass without
        // having tested it.
        QVERIFY(waitUntil(settled));
        auto *bar = window->findChild<QWidget *>("snack-bar-host");
        QVERIFY(bar && bar->isVisible());
        const QRect box = inWindow(bar);
        QCOMPARE(box.width(), 560);
        QVERIFY(box.height() >= 48 && box.height() < 120);
        // 24 pixels above the last row: in a window 720 high that is 719 - 24 = 695.
        QCOMPARE(box.bottom(), area.bottom() - 24);
        QVERIFY(centredAcross(box, area));
        // The message fills the bar, not a corner of it.
        auto *content = bar->findChild<QWidget *>("snack-bar");
        QCOMPARE(inWindow(content), box);
        QVERIFY(box.contains(inWindow(bar->findChild<QLabel *>("snack-bar-text"))));
        // The page keeps the pointer everywhere but under the bar.
        QCOMPARE(window->childAt(QPoint(box.center().x(), box.top() - 20)), page);
        QCOMPARE(window->childAt(QPoint(40, 40)), page);
        // childAt() returns the innermost child at the point, which may be the message label or
        // the bar itself, so both are accepted.
        QVERIFY(bar->isAncestorOf(window->childAt(box.center())) || window->childAt(box.center()) == bar);
        hideCurrentSnackBar(anchor);
        QCOMPARE(waitTask(std::move(closed), 2s), SnackBarClosedReason::Hidden);
    } else if (overlay == QLatin1String("bottom sheet") || overlay == QLatin1String("dialog")) {
        const bool sheet = overlay == QLatin1String("bottom sheet");
        auto builder = [](QWidget *p) { return sheetWithButton(p, 1); };
        // One builder serves both kinds of overlay, so the differences in width and position below
        // come from the overlays and not from their content.
        auto answer = sheet ? showModalBottomSheet<int>(anchor, builder) : showAppDialog<int>(anchor, builder);
        QVERIFY(waitUntil(settled));
        auto *modal = window->findChild<QWidget *>(sheet ? "modal-bottom-sheet" : "modal-dialog");
        QVERIFY(modal && modal->isVisible());
        // The dimmed scrim is meant to cover the window; the panel on it is the overlay's own.
        QCOMPARE(inWindow(modal), area);
        auto *panel = modal->findChild<QWidget *>("modal-panel");
        // Only the sheet is polled for its resting place, 719 - 12 = 707; the dialog is measured
        // straight away.
        if (sheet)
            QVERIFY(waitUntil([&] { return inWindow(panel).bottom() == area.bottom() - 12; }));
        const QRect box = inWindow(panel);
        QCOMPARE(box.width(), sheet ? 640 : 480);
        // At least the content's minimum height, and less than half the window. A panel stretched
        // by its parent would break the upper limit.
        QVERIFY(box.height() >= 120 && box.height() < area.height() / 2);
        QVERIFY(centredAcross(box, area));
        // A dialog is also centred from top to bottom, whereas the sheet rests near the lower
        // edge.
        if (!sheet)
            QVERIFY(std::abs((box.top() - area.top()) - (area.bottom() - box.bottom())) <= 1);
        QVERIFY(box.contains(inWindow(panel->findChild<QPushButton *>("choose"))));
        QTest::keyClick(modal, Qt::Key_Escape);
        QCOMPARE(waitTask(std::move(answer), 2s), std::optional<int>());
    } else {
        auto shown = showTooltip(anchor, QStringLiteral("راهنما"));
        QVERIFY(waitUntil(settled));
        auto *bubble = window->findChild<QWidget *>("app-tooltip");
        QVERIFY(bubble && bubble->isVisible());
        const QRect box = inWindow(bubble);
        const QRect under = inWindow(anchor);
        // An exact match with the size hint shows that the bubble has kept its natural size.
        QCOMPARE(box.size(), bubble->sizeHint());
        QVERIFY(box.width() < 200 && box.height() < 60);
        // The anchor covers rows 300 to 329, so the next free row is 330 and a gap of 6 puts the
        // bubble's top at 336.
        QCOMPARE(box.top(), under.bottom() + 1 + 6);
        QVERIFY(std::abs(box.center().x() - under.center().x()) <= 1);
        // The bubble takes no pointer, nor does anything around it.
        QCOMPARE(window->childAt(box.center()), page);
        waitTask(std::move(shown), 2s);
    }
}

void OverlaysTest::pullToRefreshRunsOnce()
{
    auto *list = new QListWidget;
    // Fifty rows do not fit into a height of 400, so the list can be scrolled away from its top
    // later on.
    for (int i = 0; i < 50; ++i)
        list->addItem(QString::number(i));
    int runs = 0;
    bool release = false;
    // Counts the run before it first suspends, then stays busy until the test sets the release
    // flag. That keeps a refresh in progress for as long as the checks need it.
    auto onRefresh = [&]() -> QCoro::Task<> {
        ++runs;
        while (!release)
            co_await delay(5ms);
    };
    PullToRefresh pull(list, onRefresh, m_window.get());
    pull.resize(300, 400);
    pull.show();
    QWidget *view = list->viewport();
    const QPointF start(40, 20);
    // A pull short of the trigger springs back without a refresh.
    dragDown(view, PullToRefresh::kTriggerDistance);
    // The pointer travelled exactly the trigger distance, and that is not enough: the pull has to
    // fall short of the pointer's travel.
    QCOMPARE(runs, 0);
    QCOMPARE(pull.pullDistance(), 0.0);
    // Held past the trigger it waits for the release, and one drag refreshes once however far it goes.
    sendMouse(view, QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int moved = 20; moved <= 600; moved += 20)
        sendMouse(view, QEvent::MouseMove, start + QPointF(0, moved), Qt::LeftButton);
    // After 600 pixels of travel the pull stands at the trigger distance, so it is capped there,
    // and the refresh has not begun while the button is held.
    QCOMPARE(pull.pullDistance(), double(PullToRefresh::kTriggerDistance));
    QCOMPARE(runs, 0);
    sendMouse(view, QEvent::MouseButtonRelease, start + QPointF(0, 600), Qt::NoButton);
    QVERIFY(pull.isRefreshing());
    // Checked right after the release without running events, so the callback must be started
    // within the release itself.
    QCOMPARE(runs, 1);
    auto *indicator = pull.findChild<QWidget *>("refresh-indicator");
    QVERIFY(indicator->isVisible());
    // Pulling again, or asking for a refresh, joins the running one.
    dragDown(view, 400);
    // The returned task belongs to the refresh in progress. It is taken before the release flag is
    // set and must complete when that one run ends.
    auto joined = pull.refresh();
    QCOMPARE(runs, 1);
    // Has to come before the wait: until the flag is set the callback keeps looping and the task
    // cannot complete.
    release = true;
    waitTask(std::move(joined), 2s);
    QVERIFY(!pull.isRefreshing());
    QVERIFY(!indicator->isVisible());

    // Away from the top a drag does not pull.
    list->verticalScrollBar()->setValue(10);
    dragDown(view, 400);
    // The same long drag that joined a refresh before has no effect here, because the list no
    // longer stands at its top.
    QCOMPARE(pull.pullDistance(), 0.0);
    QCOMPARE(runs, 1);
}

void OverlaysTest::wheelAtTheTopDoesNotRefresh_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<QPoint>("pixels");
    // The scroll phase is stored as an int in the table and cast back when the events are sent.
    QTest::addColumn<int>("phase");
    QTest::newRow("one notch") << 1 << QPoint(0, 120) << QPoint() << int(Qt::NoScrollPhase);
    // Forty notches go far beyond the top, so that leftover wheel movement would add up to a pull
    // if it were counted.
    QTest::newRow("a long flick of notches") << 40 << QPoint(0, 120) << QPoint() << int(Qt::NoScrollPhase);
    QTest::newRow("a touchpad's pixel scroll")
        << 30 << QPoint(0, 60) << QPoint(0, 40) << int(Qt::ScrollUpdate);
}

void OverlaysTest::wheelAtTheTopDoesNotRefresh()
{
    QFETCH(int, steps);
    QFETCH(QPoint, angle);
    QFETCH(QPoint, pixels);
    QFETCH(int, phase);
    auto *list = new QListWidget;
    for (int i = 0; i < 50; ++i)
        list->addItem(QString::number(i));
    int runs = 0;
    // This callback finishes at once, so a refresh started by mistake would be over before the
    // checks; the run counter still shows it.
    PullToRefresh pull(list, [&]() -> QCoro::Task<> { ++runs; co_return; }, m_window.get());
    pull.resize(300, 400);
    pull.show();
    // Scrolled a little down first, so the flick reaches the top and goes on past it.
    list->verticalScrollBar()->setValue(2);
    for (int i = 0; i < steps; ++i)
        wheelUp(list->viewport(), angle, pixels, Qt::ScrollPhase(phase));
    // Confirms that the wheel brought the list to its top. Without that, the absence of a refresh
    // would say nothing about scrolling past it.
    QCOMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->minimum());
    QCOMPARE(pull.pullDistance(), 0.0);
    QVERIFY(!pull.isRefreshing());
    QCOMPARE(runs, 0);
    // The pull still answers to a drag.
    dragDown(list->viewport(), 200);
    // The drag starts the callback before it returns, so the count is checked without a wait. It
    // also shows that the wheel events left the widget able to pull.
    QCOMPARE(runs, 1);
}

APP_TEST_MAIN(OverlaysTest)
#include "tst_overlays.moc"
