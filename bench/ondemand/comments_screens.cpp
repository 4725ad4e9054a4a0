// Screens of the comments tab against a running stand-in service, for looking at by eye:
//   comments_screens --api http://127.0.0.1:8765/api --out DIR [--email E --password P]
// Saves DIR/comments25-signed-out.png (prompt and list, a spoiler covered), -spoiler-covered.png,
// -signed-in.png (composer, the spoiler revealed), -rating-sheet.png and -reply-dialog.png.
#include "data/api_client.h"
#include "features/detail/comment_card.h"
#include "features/detail/comments_section.h"
#include "shell/app.h"
#include "shared/navigation.h"

#include "test_main.h"
#include "wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cstdio>

using testsupport::waitTask;
using testsupport::waitUntil;
using namespace std::chrono_literals;

namespace {

// Builds the comments tab of one post in a real window twice, signed out and then signed in, and
// saves pictures of its states. main creates a Screen, open() fills it and returns once comment
// 501 is on show, and save() writes a widget to a file. The signed-out shots come first, because
// the login that follows changes the state of the shared api(). After that the steps build on one
// another in the same window: reveal, compose, rating sheet, cancel, reply dialog.
struct Screen {
    Navigator navigator;
    QScrollArea *scroll = nullptr;
    CommentsSection *section = nullptr;
};

// The route's builder stores the widgets it makes in screen, which it holds by reference, so
// screen must stay in place while the route can still be built. The scroll area belongs to the
// navigator, the body to the scroll area and the section to the body, which leaves the two
// pointers in Screen as plain observers.
void open(Screen &screen, const Resource &post)
{
    screen.navigator.setLayoutDirection(Qt::RightToLeft);
    screen.navigator.resize(1280, 900);
    screen.navigator.show();
    spawn(screen.navigator.push(fastRoute([&screen, post](Navigator *n) {
        auto *scroll = new QScrollArea(n);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *body = new QWidget;
        body->setAutoFillBackground(true);
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(32, 24, 32, 24);
        screen.section = new CommentsSection(post, SharedFuture<ResourceList>(api().postComments(post.slug())));
        column->addWidget(screen.section);
        column->addStretch(1);
        scroll->setWidget(body);
        screen.scroll = scroll;
        return scroll;
    })));
    // The builder may not have run yet, so section is tested before it is searched. Comment 501
    // stands for the loaded list: its card can exist only after the service has answered.
    waitUntil([&] { return screen.section && screen.section->findChild<CommentCard *>("comment-501"); }, 10s);
    // Let the avatars arrive and be decoded.
    waitUntil([] { return false; }, 1500ms);
}

bool save(QWidget *widget, const QString &path)
{
    // grab() renders the widget itself, not the screen. Given the section, it pictures its full
    // height, including what the scroll area clips; given the navigator, it pictures the window
    // with whatever lies over the page.
    const bool ok = widget->grab().save(path);
    std::printf("%s %s\n", ok ? "saved" : "could not save", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    testsupport::TestEnvironment environment;
    QApplication app(argc, argv);
    environment.applicationCreated();
    QCommandLineParser parser;
    QCommandLineOption apiOption(QStringLiteral("api"), QStringLiteral("The service's API base."), QStringLiteral("url"));
    QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Folder for the pictures."), QStringLiteral("dir"));
    QCommandLineOption emailOption(QStringLiteral("email"), {}, QStringLiteral("email"), QStringLiteral("demo@corvane.test"));
    QCommandLineOption passwordOption(QStringLiteral("password"), {}, QStringLiteral("password"), QStringLiteral("corvane-demo"));
    parser.addOptions({apiOption, outOption, emailOption, passwordOption});
    parser.process(app);
    const QDir out(parser.value(outOption));

    CorvaneApp::applyApplicationLook();
    // The look is applied and the font family is registered before a widget is built, so that the
    // text in the pictures is measured and drawn with this family and not a fallback.
    waitUntil([] { return QFontDatabase::families().contains(QStringLiteral("Vazirmatn")); }, 5s);
    api().resetForTests(parser.value(apiOption));
    const Resource post = Resource::fromJson(Json{{"id", 101}, {"slug", "silent-harbor"}, {"title", "Silent Harbor"}});

    {
        // The inner scope destroys this window before the login. The second Screen then starts
        // with no widgets from the signed-out state and requests the comments again.
        Screen screen;
        open(screen, post);
        save(screen.section, out.filePath(QStringLiteral("comments25-signed-out.png")));
        save(screen.section->findChild<CommentCard *>("comment-510"), out.filePath(QStringLiteral("comments25-spoiler-covered.png")));
    }

    waitTask(api().login(parser.value(emailOption), parser.value(passwordOption)));
    Screen screen;
    open(screen, post);
    screen.section->findChild<CommentCard *>("comment-510")->findChild<QAbstractButton *>("comment-spoiler-reveal")->click();
    screen.section->composerField()->setPlainText(QStringLiteral("فیلم آرامی بود و پایانش غافلگیرم کرد."));
    // The condition is never true, so this is a plain pause of 300 ms with the event loop running.
    // The same form is used below wherever no state can be polled.
    waitUntil([] { return false; }, 300ms);
    save(screen.section, out.filePath(QStringLiteral("comments25-signed-in.png")));

    screen.section->findChild<QAbstractButton *>("comment-submit")->click();
    waitUntil([&] { return screen.navigator.findChild<QWidget *>("comment-rating-sheet") != nullptr; }, 5s);
    // The wait above ends as soon as the sheet exists, which can be before it has finished
    // appearing; the pause covers the rest.
    waitUntil([] { return false; }, 600ms);
    // The rating option is optional here: without it the sheet is still pictured, only with no
    // choice made.
    if (auto *four = screen.navigator.findChild<QAbstractButton *>("nesk-rate-option-4"))
        four->click();
    waitUntil([] { return false; }, 400ms);
    save(&screen.navigator, out.filePath(QStringLiteral("comments25-rating-sheet.png")));
    screen.navigator.findChild<QAbstractButton *>("comment-rating-cancel")->click();
    // The sheet must be gone before the next step, or it would still cover the page in the reply
    // dialog's picture.
    waitUntil([&] { return !screen.navigator.findChild<QWidget *>("comment-rating-sheet"); }, 5s);

    // The reply dialog over a reply of a reply.
    screen.scroll->verticalScrollBar()->setValue(screen.section->findChild<CommentCard *>("comment-503")->mapTo(screen.scroll->widget(), QPoint()).y() - 200);
    // The scroll above leaves the card about 200 pixels below the top of the view: a card at y 900
    // sets the bar to 700. The scroll bar clamps values outside its range, so a card near either
    // end sits elsewhere.
    screen.section->findChild<CommentCard *>("comment-503")->findChild<QAbstractButton *>("comment-reply")->click();
    waitUntil([&] { return screen.navigator.findChild<QPlainTextEdit *>("comment-reply-field") != nullptr; }, 5s);
    screen.navigator.findChild<QPlainTextEdit *>("comment-reply-field")->setPlainText(QStringLiteral("با شما موافقم."));
    waitUntil([] { return false; }, 600ms);
    save(&screen.navigator, out.filePath(QStringLiteral("comments25-reply-dialog.png")));
    return 0;
}
