// The page's gradient shows through every scroll area that holds page content: over the stand-in
// service's sample data, every page of the shell, the pages opened from them and the advanced search
// sheet hold no scroll area whose view or content fills itself.
#include "../../tools/dev-service/dev_service.h"
#include "core/async.h"
#include "data/api_client.h"
#include "features/browse/open_browse.h"
#include "features/browse/streaming_screen.h"
#include "shared/navigation.h"
#include "shared/screens.h"
#include "shell/app.h"
#include "shell/shell.h"
#include "shell_window.h"
#include "test_main.h"
#include "wait.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>
#include <QTextEdit>

using namespace std::chrono_literals;
using testsupport::waitTask;
using testsupport::showShellWindow;
using testsupport::ShellWindow;
using testsupport::waitUntil;
using testsupport::widgetPath;

namespace {

// A text field's box and an item view's rows are the control's own face, not page content.
bool holdsPageContent(const QAbstractScrollArea *area)
{
    // QTextEdit and QPlainTextEdit both derive from QAbstractScrollArea but not from each other,
    // so each needs its own test. QAbstractItemView covers list, table and tree views at once.
    return !qobject_cast<const QTextEdit *>(area) && !qobject_cast<const QPlainTextEdit *>(area)
        && !qobject_cast<const QAbstractItemView *>(area);
}

} // namespace

// Signs in to a local DevService, shows the shell in a window and walks its pages. Each test slot
// brings a page to its loaded state, calls look() to record findings, and only then asserts, so
// one run reports all the faults found up to that point together. m_faults and m_seen are never
// cleared between slots: a fault recorded in one slot also fails the later ones.
class PageBackgroundsTest : public QObject {
    Q_OBJECT

private:
    // Has to outlive the window and the token's clearing, so cleanupTestCase() resets it last.
    std::unique_ptr<DevService> m_service;
    ShellWindow m_ui;
    QStringList m_faults;
    QStringList m_seen;   // the named scroll areas looked at

    // Every scroll area under `root` as it stands now.
    void look(const QString &where, const QWidget *root)
    {
        // Lets pending layout, polish and show events run, so the flags are read from a settled
        // widget tree.
        QCoreApplication::processEvents();
        for (QAbstractScrollArea *area : root->findChildren<QAbstractScrollArea *>()) {
            // findChildren() also returns areas inside separate top-level windows parented under
            // `root`, such as popups. Comparing window() leaves those out.
            if (area->window() != m_ui.window.get() || !holdsPageContent(area))
                continue;
            // Names are recorded after the filter above, so a name in m_seen proves that the area
            // was really checked and not just present.
            if (!area->objectName().isEmpty() && !m_seen.contains(area->objectName()))
                m_seen << area->objectName();
            QStringList fills;
            if (area->autoFillBackground())
                fills << QStringLiteral("the area");
            if (area->viewport()->autoFillBackground())
                fills << QStringLiteral("its view");
            // QScrollArea::setWidget() turns autoFillBackground on for the content widget, so a
            // page has to switch it off after that call. The content is null until a widget is
            // set, hence the middle test.
            if (auto *scroll = qobject_cast<QScrollArea *>(area); scroll && scroll->widget()
                && scroll->widget()->autoFillBackground())
                fills << QStringLiteral("its content");
            // The label is part of the text, so duplicates are dropped per place: the same area
            // looked at twice under "collection" is reported once, but under two labels twice.
            const QString fault = where + QStringLiteral(" — ") + widgetPath(area) + QStringLiteral(": ")
                + fills.join(QStringLiteral(", ")) + QStringLiteral(" fills itself");
            if (!fills.isEmpty() && !m_faults.contains(fault))
                m_faults << fault;
        }
    }

    // Opens a page on the navigator and returns the widget that `make` built. The route's builder
    // writes into the local `made`, and the wait keeps this frame alive meanwhile. QPointer turns
    // null if the widget is destroyed, so callers check the result before using it.
    QWidget *push(std::function<QWidget *(Navigator *)> make)
    {
        QPointer<QWidget> made;
        spawn(m_ui.navigator->push(fastRoute([&made, make](Navigator *n) {
            made = make(n);
            return made.data();
        })));
        waitUntil([&] { return m_ui.navigator->topRoute()->status() == Route::Status::Shown; });
        return made;
    }

    // Takes the top route off and waits until another one is on top. The old pointer is only
    // compared, never dereferenced, so it doesn't matter whether the route has been deleted by
    // then. A failing QVERIFY here returns from pop() alone, not from the calling slot, though the
    // test is still marked as failed.
    void pop()
    {
        Route *top = m_ui.navigator->topRoute();
        m_ui.navigator->pop();
        QVERIFY(waitUntil([&] { return m_ui.navigator->topRoute() != top; }));
    }

    // Polls for a descendant by object name, for up to 20 seconds because the content comes from
    // the service. `found` is reassigned on each poll, so a timeout returns null and callers wrap
    // the call in a check.
    QWidget *waitFor(const QWidget *under, const char *name)
    {
        QWidget *found = nullptr;
        waitUntil([&] { return (found = under->findChild<QWidget *>(QString::fromLatin1(name))) != nullptr; }, 20s);
        return found;
    }

private Q_SLOTS:
    // The order matters: the look is applied before any widget exists, the service listens before
    // its address is read, and the sign-in is done before the window is shown, so the pages start
    // with a token. A failure here makes Qt Test skip the test slots.
    void initTestCase()
    {
        CorvaneApp::applyApplicationLook();
        DevService::Settings settings;
        // Port 0 lets the system pick a free port, which is why the address is taken from
        // apiBaseUrl() afterwards.
        settings.port = 0;
        settings.account = {QStringLiteral("demo@corvane.test"), QStringLiteral("corvane-demo"), QStringLiteral("کاربر نمونه")};
        m_service = std::make_unique<DevService>(settings);
        QVERIFY(m_service->isListening());
        api().resetForTests(m_service->apiBaseUrl().toString());
        waitTask(api().login(settings.account.email, settings.account.password), 20s);
        QVERIFY(api().hasNonEmptyToken());
        m_ui = showShellWindow({1280, 720});
        QVERIFY(m_ui.shell);
    }

    void everyPageOfTheShell()
    {
        // The first pass only visits the pages, so that they start loading. The looks come in a
        // second pass, after the two grids below have arrived; looking at once could miss areas
        // that are built with the data.
        for (int i = 0; i < ShellScreen::kPageCount; ++i) {
            m_ui.shell->selectPage(i);
            QVERIFY(m_ui.shell->page(i)->isVisible());
        }
        QVERIFY(waitFor(m_ui.shell->page(1), "genre-grid"));
        QVERIFY(waitFor(m_ui.shell->page(3), "streaming-grid"));
        for (int i = 0; i < ShellScreen::kPageCount; ++i) {
            m_ui.shell->selectPage(i);
            look(m_ui.shell->page(i)->objectName(), m_ui.shell->page(i));
        }
        // The page may be the streaming screen itself or a wrapper around it, so both are tried.
        auto *streaming = qobject_cast<StreamingScreen *>(m_ui.shell->page(3));
        if (!streaming)
            streaming = m_ui.shell->page(3)->findChild<StreamingScreen *>();
        QVERIFY(streaming);
        m_ui.shell->selectPage(3);
        streaming->setTab(StreamingFeedTab::weeklyPlan);
        QVERIFY(waitFor(streaming, "weekly-days"));
        look(QStringLiteral("the weekly tab"), streaming);
        QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join(u'\n')));
        // Guards against an empty success: without it, a renamed or never built area would leave
        // m_faults empty and the test would pass having checked nothing.
        for (const char *name : {"streaming-grid", "streaming-weekly-scroll", "weekly-days"})
            QVERIFY2(m_seen.contains(QString::fromLatin1(name)), name);
    }

    void thePagesOpenedFromTheShell()
    {
        m_ui.shell->selectPage(0);
        struct Opened {
            const char *name;
            std::function<QWidget *(Navigator *)> make;
            // Object name of a widget whose presence means that the page has its data.
            const char *loaded;
        };
        const Resource collection = Resource::fromJson(Json{{"id", 1}, {"slug", "mystery-nights"}});
        const std::vector<Opened> pages = {
            {"notifications", [](Navigator *n) { return Screens::notificationsScreen(n); }, "followed-posts-list"},
            {"personal collections", [](Navigator *n) { return Screens::personalCollectionsScreen(n); },
             "personal-collection-card"},
            {"collection", [collection](Navigator *n) { return Screens::collectionScreen(collection, n); },
             "collection-grid"},
            {"account", [](Navigator *n) { return Screens::accountScreen({}, n); }, "profile-dashboard-scroll"},
            {"plans", [](Navigator *n) { return Screens::subscriptionPlansScreen(n); }, "subscription-plans-list"},
        };
        // Each page is popped before the next is pushed, so every one opens straight above the
        // shell. look() runs after the `loaded` widget is found, since before that the page may
        // lack the areas to check.
        for (const Opened &page : pages) {
            QWidget *shown = push(page.make);
            QVERIFY2(shown, page.name);
            QVERIFY2(waitFor(shown, page.loaded), page.loaded);
            look(QString::fromLatin1(page.name), shown);
            pop();
        }
        QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join(u'\n')));
        for (const char *name : {"followed-posts-list", "collection-grid", "profile-dashboard-scroll", "subscription-plans-list"})
            QVERIFY2(m_seen.contains(QString::fromLatin1(name)), name);
    }

    void theAdvancedSearchSheet()
    {
        QWidget *browse = push([](Navigator *n) { return Screens::browseScreen({}, n); });
        QVERIFY(browse);
        // qobject_cast passes null through, so a timeout and a widget that isn't a button both end
        // in the check below.
        auto *filters = qobject_cast<QAbstractButton *>(waitFor(browse, "search-filters-button"));
        QVERIFY(filters);
        filters->click();
        // Searched from the window, not from `browse`, so it's found wherever in the window the
        // sheet is attached. The two waits that follow hold the look back until its content and
        // picker exist.
        QWidget *sheet = waitFor(m_ui.window.get(), "draggable-bottom-sheet");
        QVERIFY(sheet);
        QVERIFY(waitFor(sheet, "advanced-search-content"));
        QVERIFY(waitFor(sheet, "picker-list"));
        look(QStringLiteral("the advanced search sheet"), sheet);
        QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join(u'\n')));
        QVERIFY(m_seen.contains(QStringLiteral("draggable-sheet-list")));
    }

    // The window goes first, so no page is left using the service. Clearing the token is awaited
    // while the service still runs, and the service is stopped last.
    void cleanupTestCase()
    {
        m_ui.window.reset();
        waitTask(api().clearToken());
        m_service.reset();
    }
};

APP_TEST_MAIN(PageBackgroundsTest)
#include "tst_page_backgrounds.moc"
