// The required-update screen: its version text, where its download link goes (only http and https
// reach the system; anything else is copied), and that nothing leaves it.
#include "shell/update_screen.h"
#include "platform/url_launcher.h"
#include "shared/controls.h"
#include "test_main.h"
#include "wait.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

using testsupport::waitTask;
using testsupport::waitUntil;

namespace {
// Fixes the builds at 5 and 6, so a test states just the link and notes it cares about;
// versionText overwrites the builds afterwards.
AppVersionCheckResult required(const QString &downloadUrl, const QString &notes = {})
{
    AppVersionCheckResult result;
    result.updateRequired = true;
    result.currentBuild = 5;
    result.latestBuild = 6;
    result.description = notes;
    result.downloadUrl = downloadUrl;
    return result;
}

// Every label text under `widget`, so a test can look for a snack bar's message wherever it sits.
bool showsText(const QWidget *widget, const QString &text)
{
    // Starts at the top-level window because a message may be parented outside `widget`. Both
    // loops skip hidden widgets, so a message that exists but isn't on screen does not count.
    for (const QLabel *label : widget->window()->findChildren<QLabel *>())
        if (label->isVisible() && label->text() == text)
            return true;
    // Catches text held by widgets other than QLabel through a property called "text". A widget
    // without one yields an empty string, so callers must search for a non-empty text.
    for (const QWidget *child : widget->window()->findChildren<QWidget *>())
        if (child->isVisible() && child->property("text").toString() == text)
            return true;
    return false;
}
} // namespace

// Each test builds its own screen, while the opener and the clipboard are process-wide and are
// reset by init. The screen's effects are read from three places: m_opened, the clipboard and the
// visible message.
class UpdateScreenTest : public QObject {
    Q_OBJECT

private:
    QList<QUrl> m_opened;
    // Read by the opener when it is called, not when it is installed, so a test may change it
    // after init.
    bool m_systemAccepts = true;

private Q_SLOTS:
    void init()
    {
        m_opened.clear();
        m_systemAccepts = true;
        UrlLauncher::setOpenerForTests([this](const QUrl &url) {
            m_opened << url;
            return m_systemAccepts;
        });
        // A known marker: finding it afterwards proves that nothing was copied, and it clears out
        // a link left by the test before.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }

    // The opener installed by init captures `this`, so it must not stay installed beyond the test.
    void cleanup() { UrlLauncher::setOpenerForTests({}); }

    void versionText_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("latest");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two lines in Persian digits") << 5 << 6 << QString() << QStringLiteral("نسخه فعلی: ۵\nآخرین نسخه: ۶");
        QTest::newRow("blank notes are left out") << 5 << 6 << QStringLiteral("  \n ")
                                                  << QStringLiteral("نسخه فعلی: ۵\nآخرین نسخه: ۶");
        QTest::newRow("notes trimmed after a blank line")
            << 5 << 12 << QStringLiteral("  رفع اشکال \n") << QStringLiteral("نسخه فعلی: ۵\nآخرین نسخه: ۱۲\n\nرفع اشکال");
        // Both numbers are below 1, so 0 and -3 each give "-" and the negative sign never shows as
        // a number.
        QTest::newRow("a build below 1 shows as a dash") << 0 << -3 << QString()
                                                        << QStringLiteral("نسخه فعلی: -\nآخرین نسخه: -");
    }

    void versionText()
    {
        QFETCH(int, current);
        QFETCH(int, latest);
        QFETCH(QString, notes);
        QFETCH(QString, expected);
        AppVersionCheckResult result = required({}, notes);
        result.currentBuild = current;
        result.latestBuild = latest;
        // The text function and the label are checked against the same string, so the screen
        // cannot format the versions its own way unnoticed.
        QCOMPARE(requiredUpdateVersionText(result), expected);
        RequiredUpdateScreen screen(result, {});
        QVERIFY(screen.notesLabel());
        QCOMPARE(screen.notesLabel()->text(), expected);
        // QLabel's default format guesses between plain and rich text; notes that look like HTML
        // would then be rendered as markup.
        QCOMPARE(screen.notesLabel()->textFormat(), Qt::PlainText);
    }

    void downloadLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("systemAccepts");
        QTest::addColumn<bool>("handedToSystem");
        QTest::addColumn<bool>("copied");
        // The spaces around the link are deliberate: the URL that reaches the opener is compared
        // with the trimmed link.
        QTest::newRow("https opened") << QStringLiteral(" https://corvane.test/win.exe ") << true << true << false;
        QTest::newRow("http opened") << QStringLiteral("http://corvane.test/win.exe") << true << true << false;
        // The one row where both flags are true: the opener is called, answers false, and the link
        // is then copied as the fallback.
        QTest::newRow("refused by the system: copied") << QStringLiteral("https://corvane.test/x") << false << true << true;
        QTest::newRow("file link never reaches the system") << QStringLiteral("file:///etc/passwd") << true << false << true;
        QTest::newRow("script link never reaches the system") << QStringLiteral("javascript:alert(1)") << true << false
                                                              << true;
        QTest::newRow("custom scheme never reaches the system") << QStringLiteral("ms-settings:windowsupdate") << true
                                                                << false << true;
        // Has a space in the host and a broken percent escape, and is still expected on the
        // clipboard exactly as written.
        QTest::newRow("not a link at all") << QStringLiteral("http://exa mple .com/%zz") << true << false << true;
    }

    void downloadLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, systemAccepts);
        QFETCH(bool, handedToSystem);
        QFETCH(bool, copied);
        m_systemAccepts = systemAccepts;
        RequiredUpdateScreen screen(required(link), {});
        screen.show();
        // openDownload is a task, so the checks below hold only once it has finished.
        waitTask(screen.openDownload());
        // A copied link is the trimmed original text, not a form rewritten by QUrl; otherwise the
        // marker from init must still be there.
        QCOMPARE(QGuiApplication::clipboard()->text(), copied ? link.trimmed() : QStringLiteral("before"));
        QCOMPARE(showsText(&screen, QStringLiteral("لینک دانلود نسخه جدید کپی شد.")), copied);
        QCOMPARE(m_opened.size(), handedToSystem ? 1 : 0);
        if (handedToSystem)
            QCOMPARE(m_opened.first().toString(), link.trimmed());
        // Checks the schemes apart from the table's flags, so a row with a wrong expectation could
        // not let another scheme through.
        for (const QUrl &url : m_opened)
            QVERIFY(url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    }

    void theButtonCopiesALinkNotForTheSystem()
    {
        // The opener would accept here, since m_systemAccepts is still true, so the copy can come
        // only from the scheme being turned down.
        RequiredUpdateScreen screen(required(QStringLiteral("ms-settings:windowsupdate")), {});
        screen.show();
        screen.downloadButton()->click();
        // click() does not wait for the download task, so the message is polled for first and the
        // clipboard read after it.
        QVERIFY(waitUntil([&] { return showsText(&screen, QStringLiteral("لینک دانلود نسخه جدید کپی شد.")); }));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ms-settings:windowsupdate"));
        QVERIFY(m_opened.isEmpty());
    }

    void aLinkOfSpacesOnlyIsReportedMissing()
    {
        // Three spaces trim to nothing, which leaves no link to open or copy; the marker must
        // survive and a different message appears.
        RequiredUpdateScreen screen(required(QStringLiteral("   ")), {});
        screen.show();
        screen.downloadButton()->click();
        QVERIFY(waitUntil([&] { return showsText(&screen, QStringLiteral("لینک دانلود نسخه جدید در دسترس نیست.")); }));
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }

    void retryCallsBack()
    {
        int retries = 0;
        RequiredUpdateScreen screen(required({}), [&] { ++retries; });
        // The count is read straight after click(), without running the event loop, so the
        // callback has to run synchronously. The screen need not be shown for this.
        screen.retryButton()->click();
        QCOMPARE(retries, 1);
    }

    void retryIsAFullWidthOutlinedButton()
    {
        RequiredUpdateScreen screen(required({}), {});
        screen.resize(900, 700);
        screen.show();
        auto *retry = qobject_cast<AccentButton *>(screen.retryButton());
        QVERIFY(retry);
        QCOMPARE(retry->kind(), AccentButton::Kind::Outlined);
        // Both are needed for a visible border: a zero width or a fully transparent colour would
        // each hide it.
        QVERIFY(retry->style().shape.outlineWidth > 0 && retry->style().outline.alpha() > 0);
        QVERIFY(waitUntil([&] { return retry->width() > 0; }));
        // Full width is judged by comparison with the download button, so the test does not depend
        // on margins or on the 900 px window size.
        QCOMPARE(retry->geometry().left(), screen.downloadButton()->geometry().left());
        QCOMPARE(retry->width(), screen.downloadButton()->width());
    }

    void backKeysDoNothing()
    {
        // Gives the screen a parent to which an unhandled key would travel on. It also owns the
        // screen, which is why that is created with new and not deleted here.
        QWidget holder;
        auto *screen = new RequiredUpdateScreen(required({}), {}, &holder);
        holder.show();
        screen->setFocus();
        for (int key : {int(Qt::Key_Escape), int(Qt::Key_Back)}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(screen, &press);
            // A plain QWidget ignores keys it has no use for, the holder included, so an event
            // that ends up accepted was consumed by the screen.
            QVERIFY(press.isAccepted());
        }
        // Alt+Left is the usual desktop shortcut for going back, so it is covered beside the two
        // single keys.
        QKeyEvent altLeft(QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier);
        QApplication::sendEvent(screen, &altLeft);
        QVERIFY(altLeft.isAccepted());
        QVERIFY(screen->isVisible());
    }
};

APP_TEST_MAIN(UpdateScreenTest)
#include "tst_update_screen.moc"
