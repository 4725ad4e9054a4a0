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
#include "test_server.h"
#include "wait.h"

#include <QAbstractButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

using testsupport::waitUntil;

namespace {

constexpr int kThinBar = 8;

QString pathOf(const QWidget *widget)
{
    QStringList names;
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (!w->objectName().isEmpty())
            names.prepend(w->objectName());
    }
    return names.join(QLatin1Char('/'));
}

// What is wrong with the bar as the user would see it; empty when it is the thin bar.
QString faultOf(QScrollBar *bar)
{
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
    for (auto arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine}) {
        if (!style->subControlRect(QStyle::CC_ScrollBar, &option, arrow, bar).isEmpty())
            faults << QStringLiteral("arrow buttons");
    }
    if (bar->isVisible() && bar->orientation() == Qt::Vertical && bar->width() > kThinBar)
        faults << QStringLiteral("shown %1 pixels wide").arg(bar->width());
    if (faults.isEmpty())
        return {};
    return pathOf(bar) + QStringLiteral(": ") + faults.join(QStringLiteral(", "));
}

} // namespace

class ScrollBarsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QWidget> m_window;
    Navigator *m_navigator = nullptr;
    QPointer<ShellScreen> m_shell;
    QStringList m_faults;
    QStringList m_shownOn;   // where a vertical bar was on show

    // Every bar in the window as it stands now.
    void look(const QString &where)
    {
        QCoreApplication::processEvents();
        for (QScrollBar *bar : m_window->findChildren<QScrollBar *>()) {
            if (const QString fault = faultOf(bar); !fault.isEmpty() && !m_faults.contains(fault))
                m_faults << where + QStringLiteral(" — ") + fault;
            if (bar->isVisible() && bar->orientation() == Qt::Vertical && !m_shownOn.contains(where))
                m_shownOn << where;
        }
    }

    QAbstractButton *button(const char *name) const
    {
        return m_window->findChild<QAbstractButton *>(QString::fromLatin1(name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        CorvaneApp::applyApplicationLook();
        // Nothing answers but the QR sign-in's code request, which waits: each page shows its
        // empty, loading or error face.
        m_server = std::make_unique<TestServer>();
        m_server->on("POST", "/api/user/auth/android-tv/tokens", TestResponse::hold());
        api().resetForTests(m_server->baseUrl().toString() + QStringLiteral("/api"));
        m_window = std::make_unique<QWidget>();
        // Low enough that the downloads and sign-in pages scroll.
        m_window->resize(1024, 420);
        m_navigator = new Navigator(m_window.get());
        m_navigator->resize(m_window->size());
        spawn(m_navigator->push(fastRoute([this](Navigator *parent) {
            m_shell = new ShellScreen(parent);
            return m_shell.data();
        })));
        m_window->show();
        QVERIFY(waitUntil([&] { return m_shell && m_shell->isVisible(); }));
    }

    void everyPageOfTheShell()
    {
        for (int i = 0; i < ShellScreen::kPageCount; ++i) {
            m_shell->selectPage(i);
            QVERIFY(m_shell->page(i)->isVisible());
            look(m_shell->page(i)->objectName());
        }
        QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join(u'\n')));
        QVERIFY2(m_shownOn.contains(QStringLiteral("downloads-screen")), qPrintable(m_shownOn.join(u' ')));
    }

    void theDownloadSettingsSheet()
    {
        m_shell->selectPage(2);
        QAbstractButton *settings = button("download-manager-settings");
        QVERIFY(settings);
        settings->click();
        QVERIFY(waitUntil([&] { return m_window->findChild<QWidget *>(QStringLiteral("download-settings-panel")); }));
        look(QStringLiteral("download-settings-panel"));
        QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join(u'\n')));
        QVERIFY2(m_shownOn.contains(QStringLiteral("download-settings-panel")), qPrintable(m_shownOn.join(u' ')));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_window.get(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !m_window->findChild<QWidget *>(QStringLiteral("download-settings-panel")); }));
    }

    void theSignInAndSignUpPages()
    {
        m_shell->selectPage(0);
        spawn(openLogin(m_shell));
        QVERIFY(waitUntil([&] { return m_window->findChild<QWidget *>(QStringLiteral("login-auth-card")); }));
        QVERIFY(waitUntil([&] { return m_navigator->topRoute()->status() == Route::Status::Shown; }));
        look(QStringLiteral("sign-in"));
        QAbstractButton *toggle = button("auth-toggle-button");
        QVERIFY(toggle);
        toggle->click();
        QVERIFY(waitUntil([&] { return m_window->findChild<QWidget *>(QStringLiteral("signup-auth-card")); }));
        look(QStringLiteral("sign-up"));
        QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join(u'\n')));
        QVERIFY2(m_shownOn.contains(QStringLiteral("sign-in")), qPrintable(m_shownOn.join(u' ')));
        QVERIFY2(m_shownOn.contains(QStringLiteral("sign-up")), qPrintable(m_shownOn.join(u' ')));
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_server.reset();
    }
};

APP_TEST_MAIN(ScrollBarsTest)
#include "tst_scroll_bars.moc"
