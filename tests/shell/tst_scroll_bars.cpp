// One scroll bar in the whole application: every bar on the shell's pages, and on the pages and
// sheets opened from them, is the thin one (8 pixels across, no arrow buttons), because the
// application's style draws them all.
#include "core/async.h"
#include "features/account/open_login.h"
#include "shared/navigation.h"
#include "shell/app.h"
#include "shell/shell.h"
#include "data/api_client.h"
#include "test_main.h"
#include "shell_window.h"
#include "test_server.h"
#include "wait.h"

#include <QAbstractButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

using testsupport::showShellWindow;
using testsupport::ShellWindow;
using testsupport::waitUntil;
using testsupport::widgetPath;

namespace {

// An upper limit, in pixels: the checks use "greater than", so a narrower bar passes too. It's
// also the thickness of the rectangle the style is asked to lay out.
constexpr int kThinBar = 8;

// What is wrong with the bar as the user would see it; empty when it is the thin bar.
QString faultOf(QScrollBar *bar)
{
    // The style is asked about a made-up bar instead of the real one's range: 0 to 1000, page 100,
    // slider at 500. A bar with nothing to scroll is thus judged like one in use, with room on
    // both sides of the slider. A vertical bar gets a rectangle of 8 by 400.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = 0;
    option.maximum = 1000;
    option.pageStep = 100;
    option.sliderPosition = option.sliderValue = 500;
    option.rect = bar->orientation() == Qt::Vertical ? QRect(0, 0, kThinBar, 400) : QRect(0, 0, 400, kThinBar);
    QStyle *style = bar->style();
    QStringList faults;
    const int extent = style->pixelMetric(QStyle::PM_ScrollBarExtent, &option, bar);
    if (extent > kThinBar)
        faults << QStringLiteral("%1 pixels across").arg(extent);
    // An empty rectangle means that the style gives the arrow no room, so there is no button to
    // draw or press.
    for (auto arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine}) {
        if (!style->subControlRect(QStyle::CC_ScrollBar, &option, arrow, bar).isEmpty())
            faults << QStringLiteral("arrow buttons");
    }
    // The metric above is only what the style asks for; a layout or a fixed size can still stretch
    // the real widget. Hidden bars are skipped because their width may never have been laid out.
    if (bar->isVisible() && bar->orientation() == Qt::Vertical && bar->width() > kThinBar)
        faults << QStringLiteral("shown %1 pixels wide").arg(bar->width());
    if (faults.isEmpty())
        return {};
    return widgetPath(bar) + QStringLiteral(": ") + faults.join(QStringLiteral(", "));
}

} // namespace

// Walks the shell's pages, a sheet and the account pages, passing the bars in the window through
// faultOf(). Each slot asserts two things: that no bar was at fault, and that a vertical bar was
// really on show in the places named, so that the test can't pass on pages that didn't scroll.
// Both lists grow over the whole run.
class ScrollBarsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestServer> m_server;
    ShellWindow m_ui;
    QStringList m_faults;
    QStringList m_shownOn;   // where a vertical bar was on show

    // Every bar in the window as it stands now.
    void look(const QString &where)
    {
        QCoreApplication::processEvents();
        // The search starts at the window, so bars on pages not currently selected are checked
        // against the style as well. Only visible ones count for m_shownOn.
        for (QScrollBar *bar : m_ui.window->findChildren<QScrollBar *>()) {
            if (const QString fault = faultOf(bar); !fault.isEmpty() && !m_faults.contains(fault))
                m_faults << where + QStringLiteral(" — ") + fault;
            if (bar->isVisible() && bar->orientation() == Qt::Vertical && !m_shownOn.contains(where))
                m_shownOn << where;
        }
    }

    // Gives null when no button has that name, including when the name belongs to another kind of
    // widget, so callers check before clicking.
    QAbstractButton *button(const char *name) const
    {
        return m_ui.window->findChild<QAbstractButton *>(QString::fromLatin1(name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        CorvaneApp::applyApplicationLook();
        // Nothing answers but the QR sign-in's code request, which waits: each page shows its
        // empty, loading or error face.
        m_server = std::make_unique<TestServer>();
        m_server->on("POST", "/api/user/auth/android-tv/tokens", TestResponse::hold());
        // The base address carries the same "/api" prefix as the route registered above, so the
        // sign-in's request reaches the held response.
        api().resetForTests(m_server->baseUrl().toString() + QStringLiteral("/api"));
        // Low enough that the downloads and sign-in pages scroll.
        m_ui = showShellWindow({1024, 420});
        QVERIFY(m_ui.shell);
    }

    void everyPageOfTheShell()
    {
        for (int i = 0; i < ShellScreen::kPageCount; ++i) {
            m_ui.shell->selectPage(i);
            QVERIFY(m_ui.shell->page(i)->isVisible());
            look(m_ui.shell->page(i)->objectName());
        }
        QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join(u'\n')));
        // The window is only 420 pixels high so that this page overflows. If it stopped doing so,
        // this line would fail rather than let the width check go unused.
        QVERIFY2(m_shownOn.contains(QStringLiteral("downloads-screen")), qPrintable(m_shownOn.join(u' ')));
    }

    void theDownloadSettingsSheet()
    {
        m_ui.shell->selectPage(2);
        QAbstractButton *settings = button("download-manager-settings");
        QVERIFY(settings);
        settings->click();
        QVERIFY(waitUntil([&] { return m_ui.window->findChild<QWidget *>(QStringLiteral("download-settings-panel")); }));
        look(QStringLiteral("download-settings-panel"));
        QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join(u'\n')));
        QVERIFY2(m_shownOn.contains(QStringLiteral("download-settings-panel")), qPrintable(m_shownOn.join(u' ')));
        // Escape goes to the focused widget, as a real key press would, or to the window when
        // nothing has focus. The wait after it lasts until the panel is gone from the widget tree,
        // so the next slot starts without the sheet.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_ui.window.get(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !m_ui.window->findChild<QWidget *>(QStringLiteral("download-settings-panel")); }));
    }

    void theSignInAndSignUpPages()
    {
        m_ui.shell->selectPage(0);
        // Started without being awaited, so the slot can go on to inspect the page while it's
        // open. The card's existence isn't enough: the route must also reach Shown before the bars
        // are measured.
        spawn(openLogin(m_ui.shell));
        QVERIFY(waitUntil([&] { return m_ui.window->findChild<QWidget *>(QStringLiteral("login-auth-card")); }));
        QVERIFY(waitUntil([&] { return m_ui.navigator->topRoute()->status() == Route::Status::Shown; }));
        look(QStringLiteral("sign-in"));
        QAbstractButton *toggle = button("auth-toggle-button");
        QVERIFY(toggle);
        // Switches the card from sign-in to sign-up. Waiting for the new card keeps the second
        // look from measuring the old one under the wrong label.
        toggle->click();
        QVERIFY(waitUntil([&] { return m_ui.window->findChild<QWidget *>(QStringLiteral("signup-auth-card")); }));
        look(QStringLiteral("sign-up"));
        QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join(u'\n')));
        QVERIFY2(m_shownOn.contains(QStringLiteral("sign-in")), qPrintable(m_shownOn.join(u' ')));
        QVERIFY2(m_shownOn.contains(QStringLiteral("sign-up")), qPrintable(m_shownOn.join(u' ')));
    }

    // The window is destroyed before the server, so its pages are gone when the held request's
    // server goes away.
    void cleanupTestCase()
    {
        m_ui.window.reset();
        m_server.reset();
    }
};

APP_TEST_MAIN(ScrollBarsTest)
#include "tst_scroll_bars.moc"
