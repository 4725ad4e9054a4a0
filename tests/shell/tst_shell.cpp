// The shell: pages built on first visit and kept, its shortcuts (also under a Persian layout), the
// sidebar's width mode, keyboard use and look, and the sidebar's painted icons.
#include "core/async.h"
#include "shared/key_matching.h"
#include "shared/navigation.h"
#include "shell/shell.h"
#include "shell/shell_sidebar.h"
#include "shell/sidebar_icons.h"
#include "test_main.h"
#include "wait.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using testsupport::waitUntil;

namespace {
// Sends what the platform delivers for Ctrl plus a key, to whichever widget has the focus.
bool pressControl(int key, const QString &text = {}, quint32 scanCode = 0, quint32 virtualKey = 0,
                  Qt::KeyboardModifiers modifiers = Qt::ControlModifier, bool autoRepeat = false)
{
    // The target is whatever has the focus at the moment of the call, so a caller must first wait
    // for the focus to settle. With no focus widget nothing is sent and false comes back; true
    // says that both events went out, not that anyone acted on them.
    QWidget *target = QApplication::focusWidget();
    if (!target)
        return false;
    // Built by hand because QTest::keyClick() has no way to set the native scan code and virtual
    // key. sendEvent() handles the event before it returns, so its effects can be checked on the
    // next line, and an unaccepted press climbs to the parent widgets.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, scanCode, virtualKey, 0, text, autoRepeat);
    QApplication::sendEvent(target, &press);
    // The release goes to the widget that got the press, even when the press has moved the focus
    // elsewhere, so that widget must survive its own shortcut.
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, scanCode, virtualKey, 0, text, autoRepeat);
    QApplication::sendEvent(target, &release);
    return true;
}

// The Persian letters that share a key with K, J, H and F on the standard Persian layout.
constexpr int kPersianKaf = 0x06A9;   // on K
constexpr int kPersianTeh = 0x062A;   // on J
constexpr int kPersianAlef = 0x0627;  // on H
}

// It has no fields: a test that needs a shell opens its own window, so pages, focus and sidebar
// width do not carry over from one test to the next.
class ShellTest : public QObject {
    Q_OBJECT

private:
    // The unique_ptr owns the top-level widget and, as its child, the navigator. The shell belongs
    // to the navigator's page, hence the guarded pointer: it is null until the route is built and
    // becomes null again if the page is deleted.
    struct Window {
        std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
        Navigator *navigator = nullptr;
        QPointer<ShellScreen> shell;
    };

    // A window holding a navigator with the shell as its page, as the root application has it.
    std::unique_ptr<Window> open(int width = 1280)
    {
        auto w = std::make_unique<Window>();
        w->window->resize(width, 760);
        w->navigator = new Navigator(w->window.get());
        w->navigator->resize(w->window->size());
        // The route builder may run after push() has returned, so it captures the address of the
        // heap object. That address stays valid when the unique_ptr is moved out to the caller.
        auto *raw = w.get();
        spawn(w->navigator->push(fastRoute([raw](Navigator *parent) {
            raw->shell = new ShellScreen(parent);
            return raw->shell.data();
        })));
        w->window->show();
        w->window->activateWindow();
        // pressControl() sends to the focus widget, so a test may start only once the shell has
        // been built and has the focus.
        waitUntil([&] { return w->shell && QApplication::focusWidget() == w->shell; });
        return w;
    }

private Q_SLOTS:
    void onlyTheHomePageIsBuiltAtStart()
    {
        auto w = open();
        ShellScreen &shell = *w->shell;
        QCOMPARE(shell.currentIndex(), 0);
        QVERIFY(shell.isPageBuilt(0));
        for (int i = 1; i < 4; ++i)
            QVERIFY(!shell.isPageBuilt(i));
        // The object names are looked up through the whole widget tree, which would also catch a
        // page that was created without being marked as built.
        QCOMPARE(shell.findChildren<QWidget *>(QStringLiteral("categories-screen")).size(), 0);
        QCOMPARE(shell.findChildren<QWidget *>(QStringLiteral("downloads-screen")).size(), 0);
        shell.selectPage(3);
        QVERIFY(shell.isPageBuilt(3));
        QVERIFY(!shell.isPageBuilt(1));
        // A guarded pointer, so a page deleted instead of hidden would show up as null when it is
        // compared after the return to page 3.
        QPointer<QWidget> streaming = shell.page(3);
        QVERIFY(streaming->isVisible());
        shell.selectPage(0);
        QVERIFY(!streaming->isVisible());
        shell.selectPage(3);
        QCOMPARE(shell.page(3), streaming.data());   // kept with its state, not rebuilt
    }

    void selectingThePageOnShowDoesNothing()
    {
        auto w = open();
        // The spy is attached after open(), so it counts just the calls below: none for page 0,
        // which is already showing, one for the first selectPage(2) and none for the second.
        QSignalSpy changes(w->shell.data(), &ShellScreen::currentIndexChanged);
        w->shell->selectPage(0);
        QCOMPARE(changes.size(), 0);
        w->shell->selectPage(2);
        w->shell->selectPage(2);
        QCOMPARE(changes.size(), 1);
    }

    void shortcutsSelectPagesAndOpenBrowse()
    {
        auto w = open();
        ShellScreen &shell = *w->shell;
        // The text is what Ctrl+J really carries: J is the tenth letter, and its control character
        // is 10, the line feed. The shortcut has to be found from the key, not from this text.
        QVERIFY(pressControl(Qt::Key_J, QStringLiteral("\x0a")));
        QCOMPARE(shell.currentIndex(), 2);
        QVERIFY(shell.isPageBuilt(2));
        QCOMPARE(shell.page(2)->objectName(), QStringLiteral("downloads-screen"));
        // The downloads page is on show now, and the press goes to whichever widget has the focus
        // after the switch. It must still reach the shell.
        QVERIFY(pressControl(Qt::Key_H));
        QCOMPARE(shell.currentIndex(), 0);
        QVERIFY(pressControl(Qt::Key_K));
        // The shell itself counts as depth 1, so one pushed page makes 2.
        QCOMPARE(w->navigator->depth(), 2);
        QCOMPARE(w->navigator->topPage()->objectName(), QStringLiteral("browse-screen"));
    }

    void controlFOpensBrowseToo()
    {
        auto w = open();
        QVERIFY(pressControl(Qt::Key_F));
        QCOMPARE(w->navigator->depth(), 2);
    }

    void shortcutsHoldUnderAPersianLayout()
    {
        auto w = open();
        ShellScreen &shell = *w->shell;
        // X11 reports the layout's letter as the key and the physical key as its key code.
        QVERIFY(pressControl(kPersianTeh, QString(QChar(kPersianTeh)), 44));
        QCOMPARE(shell.currentIndex(), 2);
        // A letter's Unicode value serves both as Qt's key value and, through QChar, as the text.
        // Nothing in the event says H except the key code 43; J and K follow it as 44 and 45.
        QVERIFY(pressControl(kPersianAlef, QString(QChar(kPersianAlef)), 43));
        QCOMPARE(shell.currentIndex(), 0);
        QVERIFY(pressControl(kPersianKaf, QString(QChar(kPersianKaf)), 45));
        QCOMPARE(w->navigator->depth(), 2);
    }

    void letterMatching_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<quint32>("scanCode");
        QTest::addColumn<quint32>("virtualKey");
        QTest::addColumn<int>("scheme");
        QTest::addColumn<bool>("matches");
        // The columns are declared as int, and QTest wants the streamed type to match the column
        // exactly. That is why enums are cast and the native codes carry a u suffix.
        const int ctrl = Qt::ControlModifier;
        const int x11 = int(NativeKeyScheme::XkbKeyCode);
        const int windows = int(NativeKeyScheme::WindowsVirtualKey);
        QTest::newRow("Latin K") << int(Qt::Key_K) << ctrl << 0u << 0u << x11 << true;
        QTest::newRow("Persian kaf on the K key, X11") << kPersianKaf << ctrl << 45u << 0u << x11 << true;
        // On Windows the virtual key decides: 0x4B is 75, the code of the letter K. The scan code
        // 0x25 is filled in as well, but it is not what makes this row match.
        QTest::newRow("Persian kaf on the K key, Windows") << kPersianKaf << ctrl << 0x25u << 0x4Bu << windows << true;
        // The same scan code read under the X11 scheme is 37, while K has key code 45, so there is
        // no match.
        QTest::newRow("a Windows scan code is not an X11 key code") << kPersianKaf << ctrl << 0x25u << 0u << x11 << false;
        QTest::newRow("another key under Persian") << kPersianKaf << ctrl << 46u << 0u << x11 << false;
        QTest::newRow("Num Lock is ignored") << int(Qt::Key_K) << int(ctrl | Qt::KeypadModifier) << 0u << 0u << x11 << true;
        QTest::newRow("Shift held") << int(Qt::Key_K) << int(ctrl | Qt::ShiftModifier) << 0u << 0u << x11 << false;
        QTest::newRow("Alt held") << kPersianKaf << int(ctrl | Qt::AltModifier) << 45u << 0u << x11 << false;
        QTest::newRow("Meta held") << int(Qt::Key_K) << int(ctrl | Qt::MetaModifier) << 0u << 0u << x11 << false;
        // Key, key code and virtual key all say K here, and the missing modifier alone must turn
        // the match down.
        QTest::newRow("no Control") << int(Qt::Key_K) << 0 << 45u << 0x4Bu << x11 << false;
    }

    void letterMatching()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(quint32, scanCode);
        QFETCH(quint32, virtualKey);
        QFETCH(int, scheme);
        QFETCH(bool, matches);
        // The event is handed straight to the matcher and never sent. As the scheme is an
        // argument, the rules of both platforms are covered on whichever one the test runs.
        QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), scanCode, virtualKey, 0);
        QCOMPARE(isControlLetter(event, 'K', NativeKeyScheme(scheme)), matches);
    }

    void heldKeysRepeat()
    {
        auto w = open();
        QVERIFY(pressControl(Qt::Key_K));
        // The first press has put the browse page on top. The focus is given back to the shell so
        // that the repeated press reaches it again and pushes a second page: 1 + 1 + 1 = 3.
        w->shell->setFocus();
        QVERIFY(pressControl(Qt::Key_K, {}, 0, 0, Qt::ControlModifier, true));
        QCOMPARE(w->navigator->depth(), 3);
    }

    void shortcutsStayQuietWhileAPushedPageHasTheFocus()
    {
        auto w = open();
        QVERIFY(pressControl(Qt::Key_K));
        QWidget *browse = w->navigator->topPage();
        browse->setFocusPolicy(Qt::StrongFocus);
        browse->setFocus();
        QVERIFY(waitUntil([&] { return QApplication::focusWidget() == browse; }));
        QVERIFY(pressControl(Qt::Key_J));
        // pressControl() returning true proves no more than that the press was sent to the browse
        // page. The unchanged index and depth are what show that the shell did not act on it.
        QCOMPARE(w->shell->currentIndex(), 0);
        QCOMPARE(w->navigator->depth(), 2);
    }

    void sidebarCollapsesBelowTheBreakpoint_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("panel");
        QTest::addColumn<bool>("collapseButton");
        // The two rows lie one pixel apart and pin the limit itself: 1000 already counts as wide.
        QTest::newRow("999 px: rail") << 999 << 88 << false;
        QTest::newRow("1000 px: panel") << 1000 << 208 << true;
    }

    void sidebarCollapsesBelowTheBreakpoint()
    {
        QFETCH(int, width);
        QFETCH(int, panel);
        QFETCH(bool, collapseButton);
        auto w = open(width);
        DesktopSidebar *sidebar = w->shell->sidebar();
        QVERIFY(waitUntil([&] { return sidebar->width() == panel; }, 1s));
        QCOMPARE(sidebar->collapseButton()->isVisible(), collapseButton);
        for (int i = 0; i < 4; ++i) {
            // One flag decides three things. In the wide panel the button and the labels show and
            // the tooltips are empty; in the rail the labels go and the tooltips take over their
            // text.
            QCOMPARE(sidebar->item(i)->showsLabel(), collapseButton);
            QCOMPARE(sidebar->item(i)->toolTip().isEmpty(), collapseButton);
        }
        // The sidebar stands at the right edge in the right-to-left layout.
        const QPoint right = sidebar->mapTo(w->window.get(), QPoint(sidebar->width(), 0));
        // The mapped point lies just past the sidebar's last pixel, so it equals the window width:
        // for the rail at 999 px the sidebar starts at 911, and 911 + 88 = 999.
        QCOMPARE(right.x(), width);
    }

    void theCollapsedChoiceOutlivesANarrowWindow()
    {
        auto w = open(1280);
        DesktopSidebar *sidebar = w->shell->sidebar();
        QVERIFY(sidebar->isExpanded());
        sidebar->collapseButton()->click();
        QVERIFY(!sidebar->isExpanded());
        // The accessible name tells what the next click will do, not the present state: "open"
        // while collapsed and "collapse" while expanded. It changes at once, whereas the width
        // takes its time and has to be waited for.
        QCOMPARE(sidebar->collapseButton()->accessibleName(), QStringLiteral("باز کردن"));
        QVERIFY(waitUntil([&] { return sidebar->width() == 88; }, 1s));
        w->window->resize(990, 760);
        QVERIFY(waitUntil([&] { return !sidebar->collapseButton()->isVisible(); }, 1s));
        w->window->resize(1280, 760);
        QVERIFY(waitUntil([&] { return sidebar->collapseButton()->isVisible(); }, 1s));
        // Wide again, it keeps the collapsed width and heads for no other.
        QCOMPARE(sidebar->targetWidth(), 88);
        // Both values are needed. A wrongly started expansion could still measure 88 in its first
        // moment, but its target would already be 208.
        QCOMPARE(sidebar->width(), 88);
        QVERIFY(!sidebar->isExpanded());
        sidebar->collapseButton()->click();
        QCOMPARE(sidebar->collapseButton()->accessibleName(), QStringLiteral("جمع کردن"));
        QVERIFY(waitUntil([&] { return sidebar->width() == 208; }, 1s));
    }

    void theWidthChangeAnimates()
    {
        auto w = open(1280);
        DesktopSidebar *sidebar = w->shell->sidebar();
        QCOMPARE(sidebar->width(), 208);   // the first appearance does not animate
        w->window->resize(999, 760);
        // A jump from 208 to 88 would never satisfy this condition; it takes a width strictly
        // between the two, seen while the animation is under way.
        QVERIFY(waitUntil([&] { return sidebar->width() < 208 && sidebar->width() > 88; }, 1s));
        QVERIFY(waitUntil([&] { return sidebar->width() == 88; }, 1s));
    }

    void arrowsMoveBetweenDestinationsAndEnterOpens()
    {
        auto w = open();
        DesktopSidebar *sidebar = w->shell->sidebar();
        sidebar->item(2)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sidebar->item(2), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), sidebar->item(3));
        QTest::keyClick(sidebar->item(3), Qt::Key_Down);   // the last one keeps the focus
        QCOMPARE(QApplication::focusWidget(), sidebar->item(3));
        QTest::keyClick(sidebar->item(3), Qt::Key_Return);
        QCOMPARE(w->shell->currentIndex(), 3);
        // Up brings the focus from item 3 back to item 2, and Space then opens it, so Space and
        // Return both activate a destination.
        QTest::keyClick(sidebar->item(3), Qt::Key_Up);
        QTest::keyClick(sidebar->item(2), Qt::Key_Space);
        QCOMPARE(w->shell->currentIndex(), 2);
        QVERIFY(sidebar->item(2)->isSelected());
        QVERIFY(sidebar->item(2)->showsFocus());   // the focus border also on the selected one
        sidebar->item(0)->setFocus(Qt::TabFocusReason);
        // The first one keeps the focus as well: the arrows do not wrap around at either end.
        QTest::keyClick(sidebar->item(0), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), sidebar->item(0));
    }

    void clicksOpenPagesAndTheBrandGoesHome()
    {
        auto w = open();
        DesktopSidebar *sidebar = w->shell->sidebar();
        QTest::mouseClick(sidebar->item(1), Qt::LeftButton);
        QCOMPARE(w->shell->currentIndex(), 1);
        QVERIFY(sidebar->item(1)->isSelected());
        QVERIFY(!sidebar->item(0)->isSelected());
        QTest::mouseClick(sidebar->brandHeader(), Qt::LeftButton);
        QCOMPARE(w->shell->currentIndex(), 0);
        // Created after the first brand click, so it sees only the second one, which finds page 0
        // already on show and must not signal.
        QSignalSpy changes(w->shell.data(), &ShellScreen::currentIndexChanged);
        QTest::mouseClick(sidebar->brandHeader(), Qt::LeftButton);
        QCOMPARE(changes.size(), 0);
        QCOMPARE(sidebar->brandHeader()->accessibleName(), QStringLiteral("Corvane - خانه"));
    }

    void destinationsAndStatusCard()
    {
        const auto &destinations = sidebarDestinations();
        QCOMPARE(destinations[0].label, QStringLiteral("خانه"));
        QCOMPARE(destinations[1].label, QStringLiteral("دسته‌بندی"));
        QCOMPARE(destinations[2].label, QStringLiteral("دانلودها"));
        QCOMPARE(destinations[3].label, QStringLiteral("تازه‌ها"));
        QCOMPARE(destinations[3].type, IconsaxNavType::clock);
        // At 999 px the sidebar is a rail, where the status card gives its text as a tooltip.
        auto w = open(999);
        QCOMPARE(w->shell->sidebar()->statusCard()->toolTip(), QStringLiteral("Windows / PC • v1.2.2"));
    }

    void iconRepaintsOnlyOnChange_data()
    {
        QTest::addColumn<int>("oldType");
        QTest::addColumn<QColor>("oldColor");
        QTest::addColumn<int>("newType");
        QTest::addColumn<QColor>("newColor");
        QTest::addColumn<bool>("repaint");
        QTest::newRow("same") << 0 << QColor(Qt::white) << 0 << QColor(Qt::white) << false;
        QTest::newRow("colour") << 0 << QColor(Qt::white) << 0 << QColor(Qt::gray) << true;
        QTest::newRow("type") << 0 << QColor(Qt::white) << 2 << QColor(Qt::white) << true;
    }

    void iconRepaintsOnlyOnChange()
    {
        QFETCH(int, oldType);
        QFETCH(QColor, oldColor);
        QFETCH(int, newType);
        QFETCH(QColor, newColor);
        QFETCH(bool, repaint);
        const IconsaxNavPainter before(IconsaxNavType(oldType), oldColor);
        const IconsaxNavPainter after(IconsaxNavType(newType), newColor);
        // The new painter is asked about the old one. Equal type and colour mean no repaint; a
        // difference in either is enough for one.
        QCOMPARE(after.shouldRepaint(before), repaint);
    }

    void collectionHeartStaysWhiteOnGrey()
    {
        // 240 px for a grid of 24 gives 10 px per unit, which is how grid positions below turn
        // into pixels: (12, 14.4) becomes (120, 144).
        QImage image(240, 240, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        IconsaxNavPainter(IconsaxNavType::collection, QColor(128, 128, 128)).paint(painter, QSizeF(240, 240));
        painter.end();
        // The heart's middle at (12, 14.4) on the 24 grid: white at 55 % over the grey body.
        const QColor heart = image.pixelColor(120, 144);
        // The blend is 57.6 + 140.25 = 197.85, rounded to 198. A deviation of 3 is allowed for
        // rounding inside the painter.
        const int expected = qRound(128 * 0.45 + 255 * 0.55);
        QVERIFY2(qAbs(heart.red() - expected) <= 3, qPrintable(QString::number(heart.red())));
        QCOMPARE(heart.red(), heart.blue());
        // The body beside the heart stays grey.
        QVERIFY(qAbs(image.pixelColor(40, 190).red() - 128) <= 2);
    }

    void iconStretchesIntoANonSquareBox()
    {
        QImage wide(480, 120, QImage::Format_ARGB32_Premultiplied);
        wide.fill(Qt::transparent);
        QPainter painter(&wide);
        IconsaxNavPainter(IconsaxNavType::download, Qt::white).paint(painter, QSizeF(480, 120));
        painter.end();
        // The soft tray spans 2..22 of 24 in both directions, so it reaches near both wide edges.
        QVERIFY(qAlpha(wide.pixel(50, 60)) > 0);
        // The box scales the grid by 20 across and 5 down, so the tray runs from x = 40 to 440.
        // The samples at 50 and 430 fall inside it, those at 10 and 470 outside. An icon kept
        // square would cover no more than the middle 120 px.
        QVERIFY(qAlpha(wide.pixel(430, 60)) > 0);
        QCOMPARE(qAlpha(wide.pixel(10, 60)), 0);
        QCOMPARE(qAlpha(wide.pixel(470, 60)), 0);
        IconsaxNavIcon icon(IconsaxNavType::home, Qt::white);
        QCOMPARE(icon.size(), QSize(22, 22));
    }
};

APP_TEST_MAIN(ShellTest)
#include "tst_shell.moc"
