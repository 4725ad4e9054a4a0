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
using testsupport::waitUntil;

namespace {

QString pathOf(const QWidget *widget)
{
    QStringList names;
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (!w->objectName().isEmpty())
            names.prepend(w->objectName());
    }
    return names.join(QLatin1Char('/'));
}

// A text field's box and an item view's rows are the control's own face, not page content.
bool holdsPageContent(const QAbstractScrollArea *area)
{
    return !qobject_cast<const QTextEdit *>(area) && !qobject_cast<const QPlainTextEdit *>(area)
        && !qobject_cast<const QAbstractItemView *>(area);
}

} // namespace

class PageBackgroundsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DevService> m_service;
    std::unique_ptr<QWidget> m_window;
    Navigator *m_navigator = nullptr;
    QPointer<ShellScreen> m_shell;
    QStringList m_faults;
    QStringList m_seen;   // the named scroll areas looked at

    // Every scroll area under `root` as it stands now.
    void look(const QString &where, const QWidget *root)
    {
        QCoreApplication::processEvents();
        for (QAbstractScrollArea *area : root->findChildren<QAbstractScrollArea *>()) {
            if (area->window() != m_window.get() || !holdsPageContent(area))
                continue;
            if (!area->objectName().isEmpty() && !m_seen.contains(area->objectName()))
                m_seen << area->objectName();
            QStringList fills;
            if (area->autoFillBackground())
                fills << QStringLiteral("the area");
            if (area->viewport()->autoFillBackground())
                fills << QStringLiteral("its view");
            if (auto *scroll = qobject_cast<QScrollArea *>(area); scroll && scroll->widget()
                && scroll->widget()->autoFillBackground())
                fills << QStringLiteral("its content");
            const QString fault = where + QStringLiteral(" — ") + pathOf(area) + QStringLiteral(": ")
                + fills.join(QStringLiteral(", ")) + QStringLiteral(" fills itself");
            if (!fills.isEmpty() && !m_faults.contains(fault))
                m_faults << fault;
        }
    }

    QWidget *push(std::function<QWidget *(Navigator *)> make)
    {
        QPointer<QWidget> made;
        spawn(m_navigator->push(fastRoute([&made, make](Navigator *n) {
            made = make(n);
            return made.data();
        })));
        waitUntil([&] { return m_navigator->topRoute()->status() == Route::Status::Shown; });
        return made;
    }

    void pop()
    {
        Route *top = m_navigator->topRoute();
        m_navigator->pop();
        QVERIFY(waitUntil([&] { return m_navigator->topRoute() != top; }));
    }

    QWidget *waitFor(const QWidget *under, const char *name)
    {
        QWidget *found = nullptr;
        waitUntil([&] { return (found = under->findChild<QWidget *>(QString::fromLatin1(name))) != nullptr; }, 20s);
        return found;
    }

private Q_SLOTS:
    void initTestCase()
    {
        CorvaneApp::applyApplicationLook();
        DevService::Settings settings;
        settings.port = 0;
        settings.account = {QStringLiteral("demo@corvane.test"), QStringLiteral("corvane-demo"), QStringLiteral("کاربر نمونه")};
        m_service = std::make_unique<DevService>(settings);
        QVERIFY(m_service->isListening());
        api().resetForTests(m_service->apiBaseUrl().toString());
        waitTask(api().login(settings.account.email, settings.account.password), 20s);
        QVERIFY(api().hasNonEmptyToken());
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 720);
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
        }
        QVERIFY(waitFor(m_shell->page(1), "genre-grid"));
        QVERIFY(waitFor(m_shell->page(3), "streaming-grid"));
        for (int i = 0; i < ShellScreen::kPageCount; ++i) {
            m_shell->selectPage(i);
            look(m_shell->page(i)->objectName(), m_shell->page(i));
        }
        auto *streaming = qobject_cast<StreamingScreen *>(m_shell->page(3));
        if (!streaming)
            streaming = m_shell->page(3)->findChild<StreamingScreen *>();
        QVERIFY(streaming);
        m_shell->selectPage(3);
        streaming->setTab(StreamingFeedTab::weeklyPlan);
        QVERIFY(waitFor(streaming, "weekly-days"));
        look(QStringLiteral("the weekly tab"), streaming);
        QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join(u'\n')));
        for (const char *name : {"streaming-grid", "streaming-weekly-scroll", "weekly-days"})
            QVERIFY2(m_seen.contains(QString::fromLatin1(name)), name);
    }

    void thePagesOpenedFromTheShell()
    {
        m_shell->selectPage(0);
        struct Opened {
            const char *name;
            std::function<QWidget *(Navigator *)> make;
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
        auto *filters = qobject_cast<QAbstractButton *>(waitFor(browse, "search-filters-button"));
        QVERIFY(filters);
        filters->click();
        QWidget *sheet = waitFor(m_window.get(), "draggable-bottom-sheet");
        QVERIFY(sheet);
        QVERIFY(waitFor(sheet, "advanced-search-content"));
        QVERIFY(waitFor(sheet, "picker-list"));
        look(QStringLiteral("the advanced search sheet"), sheet);
        QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join(u'\n')));
        QVERIFY(m_seen.contains(QStringLiteral("draggable-sheet-list")));
    }

    void cleanupTestCase()
    {
        m_window.reset();
        waitTask(api().clearToken());
        m_service.reset();
    }
};

APP_TEST_MAIN(PageBackgroundsTest)
#include "tst_page_backgrounds.moc"
