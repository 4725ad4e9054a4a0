// The title page and the sign-in page driven by the keyboard alone, over the stand-in service's sample
// data: from a fresh page each Tab lands on a control that shows it holds the focus (its picture
// changes), none is a stop that shows nothing, the first is the page's first control in reading
// order, and Enter at a stop does what a click there does.
#include "../../tools/dev-service/dev_service.h"
#include "core/async.h"
#include "data/api_client.h"
#include "data/windows_google_auth.h"
#include "features/account/account_screen.h"
#include "features/browse/open_browse.h"
#include "features/detail/post_detail_tabs.h"
#include "shared/navigation.h"
#include "shared/overlays.h"
#include "shared/screens.h"
#include "shell/app.h"
#include "shell/shell.h"
#include "shared/controls.h"
#include "shell_window.h"
#include "test_main.h"
#include "wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace std::chrono_literals;
using testsupport::showShellWindow;
using testsupport::ShellWindow;
using testsupport::waitTask;
using testsupport::waitUntil;
using testsupport::widgetPath;

namespace {

enum class Page { Title, SignIn, Browse };

// How many pixels of two pictures of one widget differ clearly.
int changedPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            const int d = std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                    std::abs(p.blue() - q.blue()), std::abs(p.alpha() - q.alpha())});
            if (d > 48)
                ++changed;
        }
    }
    return changed;
}

// Whether some of `widget` lies inside its window, clipped by every widget around it.
bool inSight(const QWidget *widget)
{
    QRect seen = widget->rect();
    for (const QWidget *w = widget; !w->isWindow(); w = w->parentWidget()) {
        seen = seen.intersected(w->rect()).translated(w->pos());
        if (seen.isEmpty())
            return false;
    }
    return !seen.intersected(widget->window()->rect()).isEmpty();
}

QString describe(const QWidget *widget)
{
    return QStringLiteral("%1 (%2)").arg(widgetPath(widget), QString::fromLatin1(widget->metaObject()->className()));
}

} // namespace

Q_DECLARE_METATYPE(Page)

class KeyboardWalkTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DevService> m_service;
    ShellWindow m_ui;
    int m_browserOpenings = 0;

    QWidget *window() const { return m_ui.window.get(); }

    void pressKey(Qt::Key key)
    {
        QTest::keyClick(window()->windowHandle(), key);
        QCoreApplication::processEvents();
    }

    // Back to the shell alone, every dialog closed.
    void popToShell()
    {
        for (const char *name : {"modal-dialog", "modal-bottom-sheet"}) {
            for (QWidget *overlay : window()->findChildren<QWidget *>(QString::fromLatin1(name))) {
                if (overlay->isVisible())
                    closeOverlay(overlay->findChild<QWidget *>(QStringLiteral("modal-panel")));
            }
        }
        // A sheet stands over the window, not the page: left open, it would keep the keys from the pages after it.
        for (QWidget *sheet : window()->findChildren<QWidget *>(QStringLiteral("draggable-bottom-sheet"))) {
            if (sheet->isVisible())
                QTest::keyClick(sheet, Qt::Key_Escape);
        }
        QVERIFY(waitUntil([&] { return !openOverlay(); }));
        hideCurrentSnackBar(window());
        QVERIFY(waitUntil([&] { return !seen().contains(QStringLiteral("snack")); }));
        while (m_ui.navigator->canPop()) {
            Route *top = m_ui.navigator->topRoute();
            // An experience that is on refuses the pop and runs its way out; the next pop goes.
            QVERIFY(waitUntil([&] {
                if (m_ui.navigator->topRoute() == top && top->status() == Route::Status::Shown)
                    m_ui.navigator->pop();
                return m_ui.navigator->topRoute() != top;
            }, 10s));
        }
        QVERIFY(waitUntil([&] { return m_ui.navigator->topRoute()->status() == Route::Status::Shown; }));
    }

    // A fresh page of `page` on top, loaded, with the focus where the navigator puts it.
    QWidget *open(Page page, const QString &slug = QStringLiteral("north-station"))
    {
        popToShell();
        QPointer<QWidget> made;
        if (page == Page::Title) {
            const Resource post = waitTask(api().post(slug), 20s);
            spawn(m_ui.navigator->push(fastRoute([&made, post](Navigator *n) {
                made = Screens::detailScreen(post, n);
                return made.data();
            })));
        } else if (page == Page::Browse) {
            spawn(m_ui.navigator->push(fastRoute([&made](Navigator *n) {
                made = Screens::browseScreen({}, n);
                return made.data();
            })));
        } else {
            AccountScreenOptions options;
            options.googleClient = [this] {
                WindowsGoogleAuthClient::Options google;
                // The system browser stays shut: the opening is counted and reported as failed.
                google.openBrowser = [this](QUrl) -> QCoro::Task<bool> {
                    ++m_browserOpenings;
                    co_return false;
                };
                return std::make_unique<WindowsGoogleAuthClient>(QStringLiteral("desk"), QString(), 5s, google);
            };
            spawn(m_ui.navigator->push(fastRoute<bool>([&made, options](Navigator *n) {
                made = new AccountScreen(options, n);
                return made.data();
            })));
        }
        const bool shown = waitUntil([&] { return made && m_ui.navigator->topRoute()->status() == Route::Status::Shown; }, 10s);
        if (!shown)
            return nullptr;
        const char *loaded = page == Page::Title ? "detail-tab-button-2" : page == Page::Browse ? "search-filters-button"
                                                                                                : "google-auth-button";
        waitUntil([&] { return made && made->findChild<QWidget *>(QString::fromLatin1(loaded)); }, 20s);
        QCoreApplication::processEvents();
        return made;
    }

    // The focus widget after one more Tab.
    QWidget *tab()
    {
        pressKey(Qt::Key_Tab);
        return QApplication::focusWidget();
    }

    // Tabs on until a stop that `matches`, at most `limit` stops.
    QWidget *tabTo(const std::function<bool(QWidget *)> &matches, int limit = 80)
    {
        for (int i = 0; i < limit; ++i) {
            QWidget *stop = tab();
            if (stop && matches(stop))
                return stop;
        }
        return nullptr;
    }

    // Walks the page with Tab from where it stands until the focus comes back to the first stop;
    // answers the stops, and notes each one whose picture does not change with its focus.
    QList<QPointer<QWidget>> walk(QWidget *page, QStringList *faults)
    {
        QList<QPointer<QWidget>> stops;
        for (int i = 0; i < 120; ++i) {
            QWidget *stop = tab();
            if (!stop) {
                *faults << QStringLiteral("Tab %1 left no control with the focus").arg(i + 1);
                break;
            }
            if (!stops.isEmpty() && stop == stops.first())
                break;
            stops << stop;
            if (!page->isAncestorOf(stop)) {
                *faults << QStringLiteral("Tab %1 left the page: %2").arg(i + 1).arg(describe(stop));
                continue;
            }
            if (!stop->isVisible() || !inSight(stop))
                *faults << QStringLiteral("Tab %1 is out of sight: %2").arg(i + 1).arg(describe(stop));
            // The picture with the focus, then without it (taken off as a click would), then with it again.
            const QImage marked = stop->grab().toImage();
            page->setFocus(Qt::MouseFocusReason);
            const QImage plain = stop->grab().toImage();
            stop->setFocus(Qt::TabFocusReason);
            const int changed = changedPixels(marked, plain);
            // At least a line's worth around the control, or around the part of it that holds the focus.
            const int needed = std::max(12, 2 * std::min(stop->width(), stop->height()));
            if (changed < needed)
                *faults << QStringLiteral("Tab %1 shows nothing: %2, %3 pixels change").arg(i + 1).arg(describe(stop)).arg(changed);
        }
        return stops;
    }

    bool openOverlay() const
    {
        for (const char *name : {"modal-dialog", "modal-bottom-sheet", "draggable-bottom-sheet"}) {
            for (QWidget *overlay : window()->findChildren<QWidget *>(QString::fromLatin1(name))) {
                if (overlay->isVisible())
                    return true;
            }
        }
        return false;
    }

    // What the user sees of the page's state: the page on top, an open dialog, a snack bar's text,
    // the title page's tab, the sign-in card's form, the browser openings.
    QStringList seen() const
    {
        QStringList facts;
        const Route *top = m_ui.navigator->topRoute();
        if (top && top->page() && top->status() == Route::Status::Shown)
            facts << QStringLiteral("page:") + QString::fromLatin1(top->page()->metaObject()->className());
        if (openOverlay())
            facts << QStringLiteral("dialog");
        for (auto *label : window()->findChildren<QLabel *>(QStringLiteral("snack-bar-text"))) {
            if (label->isVisible())
                facts << QStringLiteral("snack") << QStringLiteral("snack:") + label->text();
        }
        if (top && top->page()) {
            if (auto *tabs = top->page()->findChild<PostDetailTabs *>())
                facts << QStringLiteral("tab:%1").arg(tabs->shownIndex());
            if (auto *account = qobject_cast<AccountScreen *>(top->page()); account && account->isSignup())
                facts << QStringLiteral("signup");
        }
        facts << QStringLiteral("browser:%1").arg(m_browserOpenings);
        return facts;
    }

    // A fresh page with the focus on the first stop named `name` reached by Tab, the comments tab
    // chosen by the keyboard first where `comments`.
    QWidget *reach(Page page, const QString &slug, bool comments, const QString &name)
    {
        QWidget *shown = open(page, slug);
        if (!shown)
            return nullptr;
        if (comments) {
            if (!tabTo([](QWidget *w) { return w->objectName() == QLatin1String("detail-tab-button-2"); }))
                return nullptr;
            pressKey(Qt::Key_Return);
            if (!waitUntil([&] { return shown->findChild<QWidget *>(name) != nullptr; }, 20s))
                return nullptr;
        }
        return tabTo([&name](QWidget *w) { return w->objectName() == name; });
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
        // Signed out: the sign-in page shows its card, and the title page's actions ask for a sign-in.
        waitTask(api().clearToken());
        m_ui = showShellWindow({1280, 800});
        QVERIFY(m_ui.shell);
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }

    void everyStopShowsItsFocus_data()
    {
        QTest::addColumn<Page>("page");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QStringList>("reached");
        QTest::newRow("title page") << Page::Title << "north-station" << "detail-back-button"
                                    << QStringList{"post-follow-button", "post-mark-button", "post-add-to-list-button",
                                                   "post-hero-play-button", "detail-tab-button-0", "detail-tab-button-2",
                                                   "detail-genre-chip", "detail-cast-card"};
        // The experience's own focus holder has the focus at first; the first Tab goes on from it.
        QTest::newRow("a franchise title page") << Page::Title << "interstellar" << "detail-back-button"
                                                << QStringList{"post-follow-button", "interstellar-experience-button",
                                                               "post-hero-play-button", "detail-tab-button-0"};
        QTest::newRow("sign-in page") << Page::SignIn << QString() << "back-button"
                                      << QStringList{"google-auth-button", "email-field", "password-field",
                                                     "forgot-password-button", "auth-primary-button", "auth-toggle-button",
                                                     "login-support-button"};
    }

    void everyStopShowsItsFocus()
    {
        QFETCH(Page, page);
        QFETCH(QString, slug);
        QFETCH(QString, first);
        QFETCH(QStringList, reached);
        QWidget *shown = open(page, slug);
        QVERIFY(shown);
        QStringList faults;
        const QList<QPointer<QWidget>> stops = walk(shown, &faults);
        QVERIFY(!stops.isEmpty());
        QStringList names;
        for (const QPointer<QWidget> &stop : stops)
            names << (stop ? stop->objectName() : QStringLiteral("(gone)"));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n') + QStringLiteral("\nstops: ") + names.join(u' ')));
        QCOMPARE(names.first(), first);
        for (const QString &name : reached)
            QVERIFY2(names.contains(name), qPrintable(name + QStringLiteral(" not among ") + names.join(u' ')));
    }

    void commentsTabStopsShowTheirFocus()
    {
        // A title with a thread of comments.
        QWidget *shown = open(Page::Title, QStringLiteral("silent-harbor"));
        QVERIFY(shown);
        QWidget *comments = tabTo([](QWidget *w) { return w->objectName() == QLatin1String("detail-tab-button-2"); });
        QVERIFY(comments);
        pressKey(Qt::Key_Return);
        QVERIFY(waitUntil([&] { return shown->findChild<QWidget *>(QStringLiteral("comment-reply")); }, 20s));
        QStringList faults;
        const QList<QPointer<QWidget>> stops = walk(shown, &faults);
        QStringList names;
        for (const QPointer<QWidget> &stop : stops)
            names << (stop ? stop->objectName() : QStringLiteral("(gone)"));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n') + QStringLiteral("\nstops: ") + names.join(u' ')));
        for (const char *name : {"comment-like", "comment-dislike", "comment-reply"})
            QVERIFY2(names.contains(QLatin1String(name)), qPrintable(QLatin1String(name) + QStringLiteral(" not among ") + names.join(u' ')));
    }

    void overlaysKeepTabToThemselves_data()
    {
        QTest::addColumn<Page>("page");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("overlay");
        QTest::newRow("a dialog") << Page::SignIn << QString() << "forgot-password-button" << "modal-panel";
        QTest::newRow("a sheet") << Page::Browse << QString() << "search-filters-button" << "draggable-sheet-panel";
        QTest::newRow("an experience's overlay over the page") << Page::Title << "interstellar"
                                                               << "interstellar-experience-button" << "interstellar-alignment-overlay";
    }

    void overlaysKeepTabToThemselves()
    {
        QFETCH(Page, page);
        QFETCH(QString, slug);
        QFETCH(QString, opener);
        QFETCH(QString, overlay);
        QWidget *shown = open(page, slug);
        QVERIFY(shown);
        QVERIFY(tabTo([&opener](QWidget *w) { return w->objectName() == opener; }));
        pressKey(Qt::Key_Return);
        QWidget *scope = nullptr;
        // Shown, and come in: inside the window.
        QVERIFY(waitUntil([&] {
            scope = window()->findChild<QWidget *>(overlay);
            return scope && scope->isVisible()
                && window()->rect().contains(QRect(scope->mapTo(window(), QPoint()), scope->size()));
        }, 10s));
        // The page under it is out of sight: every Tab stays within, round to the overlay's first control.
        QStringList faults;
        const QList<QPointer<QWidget>> stops = walk(scope, &faults);
        QVERIFY(!stops.isEmpty());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        popToShell();
    }

    void enterActsAsAClick_data()
    {
        QTest::addColumn<Page>("page");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<bool>("comments");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("effect");
        const QString title = QStringLiteral("north-station");
        const QString thread = QStringLiteral("silent-harbor");
        QTest::newRow("the title page's back button") << Page::Title << title << false << "detail-back-button" << "page:ShellScreen";
        QTest::newRow("an action button") << Page::Title << title << false << "post-follow-button"
                                          << "snack:برای این بخش وارد حساب کاربری شوید";
        QTest::newRow("the play pill") << Page::Title << title << false << "post-hero-play-button" << "page:AccountScreen";
        QTest::newRow("a tab") << Page::Title << title << false << "detail-tab-button-1" << "tab:1";
        QTest::newRow("a genre chip") << Page::Title << title << false << "detail-genre-chip" << "page:BrowseScreen";
        QTest::newRow("a cast card") << Page::Title << title << false << "detail-cast-card" << "page:BrowseScreen";
        QTest::newRow("a comment's reply") << Page::Title << thread << true << "comment-reply" << "page:AccountScreen";
        QTest::newRow("a comment's like") << Page::Title << thread << true << "comment-like"
                                          << "snack:برای ثبت واکنش به دیدگاه وارد حساب کاربری شوید.";
        QTest::newRow("the comments' sign-in button") << Page::Title << thread << true << "comment-auth-login" << "page:AccountScreen";
        QTest::newRow("the sign-in page's back button") << Page::SignIn << QString() << false << "back-button" << "page:ShellScreen";
        QTest::newRow("the Google button") << Page::SignIn << QString() << false << "google-auth-button" << "browser:1";
        QTest::newRow("the sign-in button") << Page::SignIn << QString() << false << "auth-primary-button"
                                            << "snack:ایمیل یا رمز عبور اشتباه است.";
        QTest::newRow("a text button") << Page::SignIn << QString() << false << "forgot-password-button" << "dialog";
        QTest::newRow("the form switch") << Page::SignIn << QString() << false << "auth-toggle-button" << "signup";
    }

    void enterActsAsAClick()
    {
        QFETCH(Page, page);
        QFETCH(QString, slug);
        QFETCH(bool, comments);
        QFETCH(QString, stop);
        QFETCH(QString, effect);
        for (const bool byEnter : {true, false}) {
            m_browserOpenings = 0;
            QWidget *reached = reach(page, slug, comments, stop);
            QVERIFY2(reached, qPrintable(stop));
            QVERIFY(showsKeyboardFocus(reached));
            QVERIFY2(!seen().contains(effect), qPrintable(seen().join(u' ')));
            if (byEnter)
                pressKey(Qt::Key_Return);
            else
                QTest::mouseClick(reached, Qt::LeftButton, {}, reached->rect().center());
            QVERIFY2(waitUntil([&] { return seen().contains(effect); }, 10s),
                     qPrintable(QString::fromLatin1(byEnter ? "Enter: " : "a click: ") + seen().join(u' ')));
        }
        popToShell();
    }

    void cleanupTestCase()
    {
        m_ui.window.reset();
        m_service.reset();
    }
};

APP_TEST_MAIN(KeyboardWalkTest)
#include "tst_keyboard_walk.moc"
