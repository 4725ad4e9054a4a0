/*
 * Runs the comments section of a detail page against a local HTTP server and checks both what the
 * user sees and which requests are sent. Each test starts with a new server and a reset API
 * client, opens the section on a page inside a Navigator, and acts through clicks and keys. The
 * server's handlers read their answers from the fixture's members when a request comes in, so a
 * test can change an answer halfway through. Signing in means saving a token, and has to happen
 * before the section is opened, unless the test is about signing in itself. Most flows are
 * asynchronous, so tests wait for a visible result or a logged request before they check.
 */
#include "data/api_client.h"
#include "data/api_client_internal.h"
#include "features/account/open_login.h"
#include "features/detail/comment_card.h"
#include "features/detail/comment_controls.h"
#include "features/detail/comment_rating_sheet.h"
#include "features/detail/comments_section.h"
#include "features/detail/comments_tab.h"
#include "features/special_experience/harry_potter/harry_potter_experience.h"
#include "shared/app_theme.h"
#include "shared/controls.h"
#include "shared/experience_scopes.h"
#include "shared/feature_hooks.h"
#include "shared/navigation.h"
#include "overlay_dismissal.h"
#include "shared/overlays.h"
#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace std::chrono_literals;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

// The list path below is built from the slug and the add path from the id, so a request that mixed
// them up would miss its handler.
const Resource kPost = Resource::fromJson(Json{{"id", 101}, {"slug", "silent-harbor"}, {"title", "Silent Harbor"}});
const QString kCommentsPath = QStringLiteral("/api/posts/silent-harbor/comments");
const QString kAddPath = QStringLiteral("/api/user/posts/101/comments");

// A three-level chain, 11 over 12 over 13, nested once under children and once under replies,
// followed by a comment whose id 0 cannot be used for a reaction.
Json sampleComments()
{
    return Json::array({
        {{"id", 11}, {"author", {{"name", "Sara"}}}, {"body", "اولی"}, {"likes_count", 2},
         {"children", Json::array({{{"id", 12}, {"body", "پاسخ"}, {"replies", Json::array({{{"id", 13}, {"body", "پاسخ به پاسخ"}}})}}})}},
        {{"id", 0}, {"body", "بی‌شناسه"}},
    });
}

// Leaves the client with exactly this token, or signed out when there is none: the old token is
// cleared first. Both steps are waited for, so a section opened next sees the final state.
void signInWith(const std::optional<QString> &token)
{
    waitTask(api().clearToken());
    if (token)
        waitTask(ApiClientInternals::saveAuth(api(), Json{{"data", {{"token", toStd(*token)}, {"user", {{"id", 3}}}}}}));
}

// Parses the logged body, so that tests can compare whole requests or look up a single key.
Json bodyOf(const TestRequest &request)
{
    return Json::parse(request.body.toStdString());
}

} // namespace

// The test framework calls init and cleanup around each data row, not just around each slot. The
// row-specific state therefore lives in members that init sets again, while the hook and timings
// from initTestCase last for the whole run.
class CommentsSectionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Route and sheet changes finish almost at once. The snack bar stays up longer than they
        // do, since snackShown has to catch it while it is visible.
        overlayTimings().sheetSlide = 1ms;
        overlayTimings().fade = 1ms;
        overlayTimings().snackBarDisplay = 400ms;
        // The sign-in page stands in as a blank route; tests set the token and pop it with true.
        featureHooks().openLogin = [](QWidget *context, std::function<void()>, bool signup) -> QCoro::Task<bool> {
            // The page is pushed on the navigator that the caller sits in, so a test finds it
            // through m_navigator.
            Navigator *navigator = Navigator::of(context);
            const auto buildPage = [signup](Navigator *n) {
                auto *page = new QWidget(n);
                page->setObjectName(signup ? QStringLiteral("sign-up-page") : QStringLiteral("sign-in-page"));
                return page;
            };
            // Suspends until a test pops the route. A page closed without a value counts as not
            // signed in, as does an explicit false.
            const auto answer = co_await navigator->push(fastRoute<bool>(buildPage));
            co_return answer.value_or(false);
        };
    }

    void init()
    {
        // The previous row's server is gone by now, so its request log and handlers cannot affect
        // the counts in this one.
        m_server = std::make_unique<TestServer>();
        m_comments = sampleComments();
        m_server->on("GET", kCommentsPath, [this](const TestRequest &) {
            // A held request gets no answer yet, which keeps the section waiting for its list for
            // as long as a test needs.
            if (m_holdList)
                return TestResponse::hold();
            // The list is written out anew for each request, so a change to m_comments shows up in
            // the next load.
            return TestResponse::json(QByteArray::fromStdString(Json{{"data", m_comments}}.dump()));
        });
        // The handler reads m_addAnswer at request time and not now. That is why the member can be
        // set further down, or changed by a test after the page is open.
        m_server->on("POST", kAddPath, [this](const TestRequest &) { return m_addAnswer; });
        // Matching by prefix lets one answer serve likes and dislikes of any comment. The tests
        // tell them apart by the path in the log.
        m_server->onPrefix("POST", QStringLiteral("/api/user/comments/"), [this](const TestRequest &) { return m_reactAnswer; });
        // The API client is shared by the whole process and has to be pointed at the new server
        // before a section loads anything.
        api().resetForTests(m_server->baseUrl().toString() + QStringLiteral("/api"));
        m_addAnswer = TestResponse::json(R"({"message":"دیدگاه ثبت شد"})");
        m_reactAnswer = TestResponse::json(R"({"message":"پسندیده شد"})");
        // The fixture object lives through all the tests, so a flag left on by an earlier one
        // would hold back the lists of the next.
        m_holdList = false;
    }

    void cleanup()
    {
        // The page goes first, while the client and server it uses still exist. The token is
        // cleared before the next test, also when this one failed, so each starts signed out.
        m_navigator.reset();
        waitTask(api().clearToken());
        m_server.reset();
    }

    // Walks through both outcomes of the sign-in page: a refusal leaves the prompt in place, and a
    // success swaps it for the composer without rebuilding the section.
    void signedOutShowsPromptAndListThenSignsIn()
    {
        CommentsSection *section = open();
        QVERIFY(section->authPrompt());
        QVERIFY(!section->composerField());
        QVERIFY(waitUntil([&] { return section->findChild<CommentCard *>("comment-11") != nullptr; }));
        // The innermost reply has its card too, so the list is there in full for someone who is
        // signed out.
        QVERIFY(section->findChild<CommentCard *>("comment-13"));

        QTest::mouseClick(section->findChild<QAbstractButton *>("comment-auth-signup"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return m_navigator->topPage()->objectName() == QLatin1String("sign-up-page"); }));
        // Stands for a user who goes back without signing up.
        m_navigator->pop(false);
        QVERIFY(waitUntil([&] { return m_navigator->depth() == 1; }));
        QVERIFY(section->authPrompt());

        QTest::mouseClick(section->findChild<QAbstractButton *>("comment-auth-login"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return m_navigator->topPage()->objectName() == QLatin1String("sign-in-page"); }));
        // The page object is on top before its route has finished arriving, so the test waits for
        // the route before popping it.
        QVERIFY(waitUntil([&] { return m_navigator->topRoute()->status() == Route::Status::Shown; }));
        // The token is saved before the route answers true, in the order a real sign-in has it.
        // The section finds the account in place when it resumes.
        signInWith(QStringLiteral("tok"));
        m_navigator->pop(true);
        QVERIFY(waitUntil([&] { return section->composerField() != nullptr; }));
        QVERIFY(!section->authPrompt());
        QCOMPARE(m_navigator->topPage()->findChild<CommentsSection *>(), section);   // still on the page
        QVERIFY(section->findChild<CommentCard *>("comment-11"));
    }

    // An empty text and one of only whitespace have to be treated alike, the second including line
    // breaks and tabs.
    void blankTextOpensNoSheet_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("blank") << " \n\t ";
    }
    void blankTextOpensNoSheet()
    {
        QFETCH(QString, text);
        signInWith(QStringLiteral("tok"));
        CommentsSection *section = open();
        section->composerField()->setPlainText(text);
        QTest::mouseClick(section->findChild<QAbstractButton *>("comment-submit"), Qt::LeftButton);
        // The message comes from the section itself: no request has been made that could have
        // returned it.
        QVERIFY(snackShown(QStringLiteral("متن دیدگاه را وارد کنید.")));
        QVERIFY(!m_navigator->findChild<QWidget *>("comment-rating-sheet"));
        QVERIFY(m_server->requests(kAddPath).isEmpty());
    }

    void submitSendsRatedCommentAndReloads()
    {
        signInWith(QStringLiteral("tok"));
        CommentsSection *section = open();
        QVERIFY(waitUntil([&] { return section->findChild<CommentCard *>("comment-11") != nullptr; }));
        // Opening the page has already loaded the list, so the reload is counted from here and not
        // from zero.
        const int listLoads = int(m_server->requests(kCommentsPath).size());
        // Kept so that the reload can be recognised by its new future, even though the server
        // sends the same comments again.
        const SharedFuture<ResourceList> before = section->liveFuture();
        section->composerField()->setPlainText(QStringLiteral("  نقد خوب  "));

        QWidget *sheet = submitAndWaitForSheet(section);
        // An open sheet is not yet a submission; that starts once a rating is sent.
        QVERIFY(section->isSubmitting() == false);
        QTest::mouseClick(sheet->findChild<QAbstractButton *>("comment-rating-send"), Qt::LeftButton);
        // The log so far holds the list loads, so one more entry means that the post has arrived.
        QVERIFY(m_server->waitForRequests(listLoads + 1));
        QVERIFY(waitUntil([&] { return m_server->requests(kAddPath).size() == 1; }));
        // The text is sent without its outer spaces, and there is no parent_id, which only a reply
        // has. The rate of 5 is the default, as no tile was picked.
        const Json expected = {{"body", "نقد خوب"}, {"nesk_rate", 5}, {"is_spoiler", false}};
        QCOMPARE(bodyOf(m_server->requests(kAddPath).first()).dump(), expected.dump());
        // This text is the message from m_addAnswer, so the section passes on what the server
        // says.
        QVERIFY(snackShown(QStringLiteral("دیدگاه ثبت شد")));
        QVERIFY(section->composerField()->toPlainText().isEmpty());
        // One reload and no more follows a successful post.
        QVERIFY(waitUntil([&] { return m_server->requests(kCommentsPath).size() == listLoads + 1; }));
        QVERIFY(!(section->liveFuture() == before));
        QVERIFY(waitUntil([&] { return !section->isSubmitting(); }));
        QVERIFY(section->composerField()->isEnabled());
    }

    void closedSheetSendsNothing()
    {
        signInWith(QStringLiteral("tok"));
        CommentsSection *section = open();
        section->composerField()->setPlainText(QStringLiteral("متن"));
        QWidget *sheet = submitAndWaitForSheet(section);
        QTest::mouseClick(sheet->findChild<QAbstractButton *>("nesk-rate-option-2"), Qt::LeftButton);
        QTest::mouseClick(sheet->findChild<QAbstractButton *>("comment-rating-cancel"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !m_navigator->findChild<QWidget *>("comment-rating-sheet"); }));
        // The tile picked in the cancelled sheet stays with that sheet. The section's own rate
        // changes only when a rating is sent.
        QCOMPARE(section->rate(), 5);
        QCOMPARE(section->composerField()->toPlainText(), QStringLiteral("متن"));
        // The sheet opens again from the section's rate, and still nothing was sent.
        sheet = submitAndWaitForSheet(section);
        // A pick that had leaked out of the cancelled sheet would show here as 2.
        QCOMPARE(sheet->findChild<NeskRateSelector *>()->value(), 5);
        QVERIFY(m_server->requests(kAddPath).isEmpty());
    }

    // After a failure the user must be able to send again without retyping, so the text, the
    // spoiler flag and the chosen rate stay. After a success all three go back to their defaults.
    void failureKeepsTextFlagAndRate()
    {
        signInWith(QStringLiteral("tok"));
        CommentsSection *section = open();
        // Set before the submit, so the first post is refused with status 422. The message in the
        // body is what the user gets to see.
        m_addAnswer = TestResponse::json(R"({"message":"امتیاز نامعتبر است"})", 422);
        section->composerField()->setPlainText(QStringLiteral("متن من"));
        section->spoilerBox()->setChecked(true);
        QWidget *sheet = submitAndWaitForSheet(section);
        QTest::mouseClick(sheet->findChild<QAbstractButton *>("nesk-rate-option-3"), Qt::LeftButton);
        QTest::mouseClick(sheet->findChild<QAbstractButton *>("comment-rating-send"), Qt::LeftButton);
        QVERIFY(snackShown(QStringLiteral("امتیاز نامعتبر است")));
        QVERIFY(waitUntil([&] { return !section->isSubmitting(); }));
        QCOMPARE(bodyOf(m_server->requests(kAddPath).first())["is_spoiler"], Json(true));
        QCOMPARE(section->composerField()->toPlainText(), QStringLiteral("متن من"));
        QVERIFY(section->spoilerBox()->isChecked());
        // The rate was taken over when the sheet was sent, so it survives the failed request.
        QCOMPARE(section->rate(), 3);

        // A success without a message: the snack bar then falls back to a general text.
        m_addAnswer = TestResponse::json(R"({"data":{}})");
        sheet = submitAndWaitForSheet(section);
        QCOMPARE(sheet->findChild<NeskRateSelector *>()->value(), 3);
        QTest::mouseClick(sheet->findChild<QAbstractButton *>("comment-rating-send"), Qt::LeftButton);
        QVERIFY(snackShown(QStringLiteral("درخواست انجام شد")));
        QVERIFY(waitUntil([&] { return !section->isSubmitting(); }));
        // The default returns only now, after a success.
        QCOMPARE(section->rate(), 5);
        QVERIFY(!section->spoilerBox()->isChecked());
        // The success has emptied the field, so a text is passed along; a blank one would open no
        // sheet.
        sheet = submitAndWaitForSheet(section, QStringLiteral("دوباره"));
        QCOMPARE(sheet->findChild<NeskRateSelector *>()->value(), 5);
    }

    // A reply goes through two overlays, the dialog for the text and then the rating sheet. It
    // uses its own field and rate, and the section's rate is the same at the end as at the start.
    void replyNamesItsParentAndKeepsTheRate()
    {
        signInWith(QStringLiteral("tok"));
        CommentsSection *section = open();
        QVERIFY(waitUntil([&] { return section->findChild<CommentCard *>("comment-13") != nullptr; }));
        auto *reply = section->findChild<CommentCard *>("comment-13")->findChild<QAbstractButton *>("comment-reply");
        // The card exists before its layout has given the button a size, and a click on a button
        // of no height would miss.
        QVERIFY(waitUntil([&] { return reply->height() > 0; }));
        QTest::mouseClick(reply, Qt::LeftButton);
        QPlainTextEdit *field = nullptr;
        // The pointer is assigned inside the condition, so it is set to the field that was found
        // visible.
        QVERIFY(waitUntil([&] { return (field = m_navigator->findChild<QPlainTextEdit *>("comment-reply-field")) && field->isVisible(); }));
        auto *proceed = m_navigator->findChild<QAbstractButton *>("comment-reply-continue");
        field->setPlainText(QStringLiteral("   "));
        QTest::mouseClick(proceed, Qt::LeftButton);
        QVERIFY(field->isVisible());   // a blank reply keeps the dialog open
        QVERIFY(!m_navigator->findChild<QWidget *>("comment-rating-sheet"));
        field->setPlainText(QStringLiteral(" موافقم "));
        m_navigator->findChild<QCheckBox *>("comment-reply-spoiler")->setChecked(true);
        QTest::mouseClick(proceed, Qt::LeftButton);
        QWidget *sheet = waitForSheet();
        QVERIFY(sheet);
        // The sheet for a reply starts from the default rate too.
        QCOMPARE(sheet->findChild<NeskRateSelector *>()->value(), 5);
        QTest::mouseClick(sheet->findChild<QAbstractButton *>("nesk-rate-option-2"), Qt::LeftButton);
        QTest::mouseClick(sheet->findChild<QAbstractButton *>("comment-rating-send"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return m_server->requests(kAddPath).size() == 1; }));
        // Comment 13 is two levels down, and its own id is the parent, not that of the thread's
        // top comment.
        const Json expected = {{"body", "موافقم"}, {"nesk_rate", 2}, {"is_spoiler", true}, {"parent_id", 13}};
        QCOMPARE(bodyOf(m_server->requests(kAddPath).first()).dump(), expected.dump());
        QVERIFY(snackShown(QStringLiteral("دیدگاه ثبت شد")));
        // The reply was sent with 2, which must not become the rate of the next top-level comment.
        QCOMPARE(section->rate(), 5);
    }

    // While the comment is sent, a disabled twin stands in the send button's place: the focus the
    // button held waits on the page, which stays where it was, and is the button's again after.
    void sendButtonKeepsTheFocusWhileSending()
    {
        signInWith(QStringLiteral("tok"));
        CommentsSection *section = open();
        // Keyboard focus belongs to the active window, so without this the focus checks below
        // would have nothing to report.
        QApplication::setActiveWindow(m_navigator.get());
        QVERIFY(waitUntil([&] { return section->findChild<CommentCard *>("comment-11") != nullptr; }));
        auto *page = qobject_cast<QScrollArea *>(m_navigator->topPage());
        QVERIFY(page);
        // Handing the focus to a widget out of view can make a scroll area scroll to it, so the
        // position is noted before anything is sent.
        const int scrolled = page->verticalScrollBar()->value();
        section->composerField()->setPlainText(QStringLiteral("متن من"));
        auto *send = section->findChild<QAbstractButton *>("comment-submit");
        QVERIFY(waitUntil([&] { return send->isVisible() && send->height() > 0; }));
        // The focus is given as if by Tab, and the button is then pressed with Space, so the whole
        // path is that of a keyboard user. The last check, that the focus is shown, depends on it.
        send->setFocus(Qt::TabFocusReason);
        QTest::keyClick(send, Qt::Key_Space);
        QWidget *sheet = waitForSheet();
        QVERIFY(sheet);
        QTest::mouseClick(sheet->findChild<QAbstractButton *>("comment-rating-send"), Qt::LeftButton);
        QVERIFY(snackShown(QStringLiteral("دیدگاه ثبت شد")));
        QVERIFY(waitUntil([&] { return !section->isSubmitting(); }));
        QCOMPARE(page->verticalScrollBar()->value(), scrolled);
        // On failure the message names the widget that has the focus instead.
        QVERIFY2(send->hasFocus(), qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                                          : QStringLiteral("no focus")));
        QVERIFY(showsKeyboardFocus(send));
    }

    // Signed out, «پاسخ» leads through the real sign-in page; its password field's Enter signs in, and
    // the reply dialog that follows takes what the user types, as it does when signed in already.
    void replyAfterSigningInTakesTheTyping()
    {
        const auto standIn = featureHooks().openLogin;
        featureHooks().openLogin = openLogin;
        const auto restore = qScopeGuard([standIn] { featureHooks().openLogin = standIn; });
        // The real page sends a real request, so the server needs an answer with a token and a
        // user for the sign-in to succeed.
        m_server->on("POST", QStringLiteral("/api/user/auth/login"),
                     TestResponse::json(R"({"data":{"token":"tok-1","user":{"id":3,"name":"Sara"}}})"));
        CommentsSection *section = open();
        QApplication::setActiveWindow(m_navigator.get());
        QVERIFY(waitUntil([&] { return section->findChild<CommentCard *>("comment-13") != nullptr; }));
        auto *reply = section->findChild<CommentCard *>("comment-13")->findChild<QAbstractButton *>("comment-reply");
        QVERIFY(waitUntil([&] { return reply->height() > 0; }));
        QTest::mouseClick(reply, Qt::LeftButton);
        // Depth 2 is the first page and the sign-in page above it. The route also has to have
        // finished arriving before its fields can be used.
        QVERIFY(waitUntil([&] {
            return m_navigator->depth() == 2 && m_navigator->topRoute()->status() == Route::Status::Shown;
        }));
        auto *email = m_navigator->topPage()->findChild<QLineEdit *>("email-field");
        auto *password = m_navigator->topPage()->findChild<QLineEdit *>("password-field");
        QVERIFY(email && password);
        QTest::mouseClick(email, Qt::LeftButton);
        QTest::keyClicks(email, QStringLiteral("sara@example.com"));
        QTest::mouseClick(password, Qt::LeftButton);
        QTest::keyClicks(password, QStringLiteral("secret"));
        // Enter in the password field submits the form; no button is pressed.
        QTest::keyClick(password, Qt::Key_Return);

        QPlainTextEdit *field = nullptr;
        QVERIFY(waitUntil([&] { return (field = m_navigator->findChild<QPlainTextEdit *>("comment-reply-field")) && field->isVisible(); }));
        // The sign-in page's route has gone out and its page with it.
        QVERIFY(waitUntil([&] { return m_navigator->findChildren<QLineEdit *>("password-field").isEmpty(); }));
        QCoreApplication::processEvents();
        QVERIFY2(field->hasFocus(), qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                                          : QStringLiteral("no focus")));
        // The keys go to whichever widget has the focus, not straight to the field, so this fails
        // if the typing would end up elsewhere.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("agreed"));
        QCOMPARE(field->toPlainText(), QStringLiteral("agreed"));
    }

    // Every way out of the reply dialog, and of the rating sheet that follows it, ends the reply
    // quietly: nothing sent, and the section takes the next reply as the first.
    void dismissedReplySendsNothing_data()
    {
        // The overlay column names the widget to dismiss and the way column how: a button's object
        // name, "escape" or "outside".
        QTest::addColumn<QString>("overlay");
        QTest::addColumn<QString>("way");
        QTest::newRow("dialog: cancel") << "modal-dialog" << "comment-reply-cancel";
        QTest::newRow("dialog: Escape") << "modal-dialog" << "escape";
        QTest::newRow("dialog: a tap outside") << "modal-dialog" << "outside";
        QTest::newRow("sheet: cancel") << "modal-bottom-sheet" << "comment-rating-cancel";
        QTest::newRow("sheet: close") << "modal-bottom-sheet" << "comment-rating-close";
        QTest::newRow("sheet: Escape") << "modal-bottom-sheet" << "escape";
        QTest::newRow("sheet: a tap outside") << "modal-bottom-sheet" << "outside";
    }

    void dismissedReplySendsNothing()
    {
        QFETCH(QString, overlay);
        QFETCH(QString, way);
        signInWith(QStringLiteral("tok"));
        CommentsSection *section = open();
        // Becomes null if the section is deleted, so the check in the loop can tell without
        // touching a dead object.
        QPointer<CommentsSection> alive(section);
        QVERIFY(waitUntil([&] { return section->findChild<CommentCard *>("comment-13") != nullptr; }));
        auto *reply = section->findChild<CommentCard *>("comment-13")->findChild<QAbstractButton *>("comment-reply");
        QVERIFY(waitUntil([&] { return reply->height() > 0; }));
        // The second round shows that the first left nothing behind: the same button opens the
        // dialog again.
        for (int round = 0; round < 2; ++round) {
            QTest::mouseClick(reply, Qt::LeftButton);
            QPlainTextEdit *field = nullptr;
            QVERIFY(waitUntil([&] { return (field = m_navigator->findChild<QPlainTextEdit *>("comment-reply-field")) && field->isVisible(); }));
            QWidget *holder = m_navigator->findChild<QWidget *>("modal-dialog");
            // The sheet comes only after the dialog, so these rows type a text and continue first,
            // and then aim at the sheet's overlay.
            if (overlay == QLatin1String("modal-bottom-sheet")) {
                field->setPlainText(QStringLiteral("پاسخ"));
                QTest::mouseClick(m_navigator->findChild<QAbstractButton *>("comment-reply-continue"), Qt::LeftButton);
                QVERIFY(waitForSheet());
                holder = m_navigator->findChild<QWidget *>("modal-bottom-sheet");
            }
            testsupport::dismissOverlay(holder, way);
            // Both overlays must be gone before the next press, or it would land on a barrier.
            QVERIFY(waitUntil([&] { return !isModalOverlayOpen(m_navigator.get()); }));
            QVERIFY(alive);
        }
        QVERIFY(m_server->requests(kAddPath).isEmpty());
        QCOMPARE(section->rate(), 5);
    }

    // The two rows differ in what the user is told: a comment without a usable id ignores the
    // press silently, while a signed-out user gets a message.
    void reactionsThatSendNothing_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("snack");
        QTest::newRow("a comment without a usable id") << true << "comment-0" << "";
        QTest::newRow("signed out") << false << "comment-11" << "برای ثبت واکنش به دیدگاه وارد حساب کاربری شوید.";
    }
    void reactionsThatSendNothing()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, card);
        QFETCH(QString, snack);
        if (signedIn)
            signInWith(QStringLiteral("tok"));
        CommentsSection *section = open();
        QVERIFY(waitUntil([&] { return section->findChild<CommentCard *>(card) != nullptr; }));
        auto *like = section->findChild<CommentCard *>(card)->findChild<QAbstractButton *>("comment-like");
        QVERIFY(waitUntil([&] { return like->height() > 0; }));
        QTest::mouseClick(like, Qt::LeftButton);
        if (!snack.isEmpty())
            QVERIFY(snackShown(snack));
        // A like would be under way by the time the click returns; a later request, once it has
        // arrived, marks that the log has had its chance to hold it.
        const int marker = int(m_server->requests(kCommentsPath).size());
        spawn(api().postComments(kPost.slug()));
        QVERIFY(waitUntil([&] { return m_server->requests(kCommentsPath).size() == marker + 1; }));
        // All requests apart from the list loads must add up to none, which rules out a like and a
        // dislike alike.
        QCOMPARE(m_server->requests().size() - m_server->requests(kCommentsPath).size(), 0);
        // The signed-out press shows its message but does not open the sign-in page, so the first
        // page is still the only one.
        QCOMPARE(m_navigator->depth(), 1);
        QVERIFY(!section->isReacting(0));
    }

    // Holds the answer to a like to keep the reaction running, presses again meanwhile, and then
    // follows the answer through to the list's reload.
    void secondPressWhileReactingIsIgnored()
    {
        signInWith(QStringLiteral("tok"));
        CommentsSection *section = open();
        QVERIFY(waitUntil([&] { return section->findChild<CommentCard *>("comment-11") != nullptr; }));
        const QString likePath = QStringLiteral("/api/user/comments/11/like");
        m_reactAnswer = TestResponse::hold();
        auto *card = section->findChild<CommentCard *>("comment-11");
        auto *like = qobject_cast<CommentReactionButton *>(card->findChild<QAbstractButton *>("comment-like"));
        auto *dislike = qobject_cast<CommentReactionButton *>(card->findChild<QAbstractButton *>("comment-dislike"));
        QVERIFY(waitUntil([&] { return like->height() > 0; }));
        QTest::mouseClick(like, Qt::LeftButton);
        // The mark is set by the click itself, before any answer, so there is no gap in which a
        // second press could get through.
        QVERIFY(section->isReacting(11));
        // Both buttons show the running reaction, as a like and a dislike of one comment exclude
        // each other in time.
        QVERIFY(like->isReacting() && dislike->isReacting());
        QVERIFY(!like->isEnabled());
        // Pressed anyway (as a keyboard or a second window could): the section refuses it.
        spawn(section->reactToComment(card->comment(), false));
        // Just one request is waiting. A second one, for the dislike, would be held as well and
        // make it two.
        QVERIFY(waitUntil([&] { return m_server->heldCount() == 1; }));
        const int listLoads = int(m_server->requests(kCommentsPath).size());

        // The reload after the answer keeps the old list on screen until the new one comes.
        m_holdList = true;
        // Remembered so that the check after the answer can compare the widget itself and not only
        // its contents.
        QWidget *shownList = section->listPanel()->currentView();
        m_server->answerHeld(TestResponse::json(R"({"message":"پسندیده شد"})"));
        QVERIFY(snackShown(QStringLiteral("پسندیده شد")));
        QVERIFY(waitUntil([&] { return m_server->requests(kCommentsPath).size() == listLoads + 1; }));
        // The reload has been requested but is held back, so the old view must still be the
        // current one and no loading state may replace it.
        QCOMPARE(section->listPanel()->currentView(), shownList);
        // The reaction ends with its answer and does not wait for the new list.
        QVERIFY(!section->isReacting(11));
        QCOMPARE(m_server->requests(likePath).size(), 1);
        QVERIFY(m_server->requests(QStringLiteral("/api/user/comments/11/dislike")).isEmpty());
    }

    void emptyListSaysSo()
    {
        // Set before the page opens, since the first load already takes its list from here.
        m_comments = Json::array();
        CommentsSection *section = open();
        QVERIFY(waitUntil([&] {
            const auto labels = section->findChildren<QLabel *>();
            return std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text() == QStringLiteral("هنوز دیدگاهی ثبت نشده است."); });
        }));
    }

    // The rows sit on both sides of the limit: 600 still has the large avatar and 599 has the
    // small one.
    void avatarsFollowTheWindowWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("avatar");
        QTest::newRow("wide") << 1280 << CommentCard::kAvatar;
        QTest::newRow("just wide enough") << 600 << CommentCard::kAvatar;
        QTest::newRow("narrow") << 599 << CommentCard::kNarrowAvatar;
    }
    void avatarsFollowTheWindowWidth()
    {
        QFETCH(int, width);
        QFETCH(int, avatar);
        CommentsSection *section = open(width);
        // Comment 12 is a reply, so the size has to reach nested cards and not just the top level.
        QVERIFY(waitUntil([&] { return section->findChild<CommentCard *>("comment-12") != nullptr; }));
        QCOMPARE(section->findChild<CommentCard *>("comment-12")->avatarSize(), avatar);
        // And again after the window crosses the line the other way.
        m_navigator->resize(width >= 600 ? 500 : 900, 720);
        const int other = avatar == CommentCard::kAvatar ? CommentCard::kNarrowAvatar : CommentCard::kAvatar;
        // The card is looked up again on each try, so it does not matter whether the change
        // resizes the cards or builds new ones.
        QVERIFY(waitUntil([&] { return section->findChild<CommentCard *>("comment-12")->avatarSize() == other; }));
    }

    // The prompt goes by its own width and not the window's, so it is tested alone. The wide
    // layout starts at 680 and includes it.
    void promptLayoutFollowsItsWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("wide") << 700 << true;
        QTest::newRow("at the line") << 680 << true;
        QTest::newRow("compact") << 679 << false;
    }
    void promptLayoutFollowsItsWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        // Both callbacks are empty, as no button is pressed here.
        CommentAuthPrompt prompt({}, {});
        prompt.resize(width, 400);
        prompt.show();
        QVERIFY(waitUntil([&] { return prompt.isCompact() == !wide; }));
        // The wide layout's widget must exist only in the wide form, so the compact one does not
        // merely hide it.
        QCOMPARE(prompt.findChild<QWidget *>("comment-auth-wide-layout") != nullptr, wide);
        QCOMPARE(prompt.findChild<QWidget *>("comment-auth-mark")->width(), wide ? 138 : 92);
    }

    void promptMarkTakesTheHouse()
    {
        // The scope and the theme the experience applies as it turns on.
        HarryPotterScope scope;
        scope.setHouse(WizardHouse::Hufflepuff);
        auto *theme = new AnimatedTheme(&scope, std::chrono::milliseconds(420), QEasingCurve::OutCubic);
        auto *prompt = new CommentAuthPrompt({}, {});
        scope.setContent(prompt);
        // The house is already set but the scope is not active, so the mark still has the app's
        // own colour.
        QCOMPARE(prompt->markFill(), Theme::color(Theme::kPrimary));
        scope.setActive(true);
        theme->setTarget(HarryPotterExperience::wizardTheme(WizardHouse::Hufflepuff), true);
        // With the scope active the same prompt takes the Hufflepuff colours, without being built
        // again.
        QCOMPARE(prompt->markFill(), Theme::withAlpha(QColor::fromRgba(0xFF282009), 0.92));
        QCOMPARE(prompt->markRing(), QColor::fromRgba(0xFFFFE79A));
    }

    void tabBodyIsTheSection()
    {
        QWidget parent;
        // The list is already loading when the tab body is created. The section must take over
        // this very future and not start a load of its own, which the last check shows.
        SharedFuture<ResourceList> future(api().postComments(kPost.slug()));
        QWidget *body = createCommentsTabBody(kPost, future, &parent);
        auto *section = qobject_cast<CommentsSection *>(body);
        QVERIFY(section);
        QCOMPARE(section->objectName(), QStringLiteral("comments"));
        QVERIFY(section->liveFuture() == future);
    }

private:
    // Puts a section on a new page and returns it once the route is shown. The Navigator made here
    // replaces any earlier one and owns the page, so the returned pointer is good until the next
    // call or cleanup.
    CommentsSection *open(int width = 1280)
    {
        m_navigator = std::make_unique<Navigator>();
        m_navigator->resize(width, 720);
        m_navigator->show();
        CommentsSection *section = nullptr;
        // The builder fills in a local through a reference, so it has to run before this function
        // returns; waiting for the shown route sees to that.
        spawn(m_navigator->push(fastRoute([&section](Navigator *n) {
            auto *scroll = new QScrollArea(n);
            // Lets the section follow the window's width, which the avatar test relies on when it
            // resizes the navigator.
            scroll->setWidgetResizable(true);
            section = new CommentsSection(kPost, SharedFuture<ResourceList>(api().postComments(kPost.slug())));
            scroll->setWidget(section);
            return scroll;
        })));
        waitUntil([&] { return m_navigator->topRoute() && m_navigator->topRoute()->status() == Route::Status::Shown; });
        return section;
    }

    // Waits until the sheet is visible and its send button has a height, so that callers can click
    // at once. If no sheet turns up the result is null.
    QWidget *waitForSheet()
    {
        QWidget *sheet = nullptr;
        waitUntil([&] {
            sheet = m_navigator->findChild<QWidget *>("comment-rating-sheet");
            return sheet && sheet->isVisible() && sheet->findChild<QWidget *>("comment-rating-send")->height() > 0;
        });
        return sheet;
    }

    QWidget *submitAndWaitForSheet(CommentsSection *section, const QString &text = {})
    {
        // A sheet from an earlier submit may still be closing. Without this wait, waitForSheet
        // could find that one and return it in place of the new one.
        waitUntil([&] { return !m_navigator->findChild<QWidget *>("comment-rating-sheet"); });
        // With no text given, the field is left as the test set it.
        if (!text.isEmpty())
            section->composerField()->setPlainText(text);
        auto *submit = section->findChild<QAbstractButton *>("comment-submit");
        waitUntil([&] { return submit->isVisible() && submit->height() > 0; });
        QTest::mouseClick(submit, Qt::LeftButton);
        return waitForSheet();
    }

    // Waits for a visible snack bar with exactly this text. A hidden label does not count, nor
    // does one that still shows an earlier message.
    bool snackShown(const QString &text)
    {
        return waitUntil([&] {
            const auto labels = m_navigator->findChildren<QLabel *>("snack-bar-text");
            return std::any_of(labels.begin(), labels.end(), [&](QLabel *l) { return l->isVisible() && l->text() == text; });
        });
    }

    std::unique_ptr<TestServer> m_server;
    // Holds the pages and overlays, so tests search it for dialogs and sheets as well as for the
    // section.
    std::unique_ptr<Navigator> m_navigator;
    // The comments that the next list load returns.
    Json m_comments;
    // The answer to the next posted comment or reply. The one below does the same for reactions.
    TestResponse m_addAnswer;
    TestResponse m_reactAnswer;
    // While true, list requests stay unanswered.
    bool m_holdList = false;
};

APP_TEST_MAIN(CommentsSectionTest)
#include "tst_comments_section.moc"
