// Opening links for real, through the desktop's opener: each kind of link the program opens, with the
// opener missing, failing, opening and staying in front of its browser. The answer says whether the
// link opened, and none of its one-time values reaches the log, the error stream or the console
// through the opener's output.
#include "core/app_logger.h"
#include "platform/url_launcher.h"

#include "desktop_opener.h"
#include "test_main.h"
#include "wait.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>

using namespace std::chrono_literals;
using testsupport::ErrorStreamCapture;
using testsupport::FakeDesktopOpener;
using testsupport::waitTask;

Q_DECLARE_METATYPE(FakeDesktopOpener::Mode)

namespace {

struct Link {
    const char *name;
    QUrl url;
    QStringList secrets;   // what only the link's query holds
};

QUrl googleSignIn()
{
    QUrl url(QStringLiteral("https://accounts.google.test/o/oauth2/v2/auth"));
    url.setQuery(QStringLiteral("client_id=c1&redirect_uri=http%3A%2F%2F127.0.0.1%3A40123&response_type=code"
                                "&scope=openid%20email%20profile&code_challenge=Ch4llenge43&code_challenge_method=S256"
                                "&state=St4te43&nonce=N0nce43&prompt=select_account"),
                 QUrl::StrictMode);
    return url;
}

const QList<Link> &links()
{
    static const QList<Link> all{
        {"Google sign-in", googleSignIn(), {"Ch4llenge43", "St4te43", "N0nce43"}},
        {"Telegram linking", QUrl(QStringLiteral("https://t.me/corvane_bot?start=sync_5e1f0a9b")), {"sync_5e1f0a9b"}},
        {"payment checkout", QUrl(QStringLiteral("https://pay.test/checkout/77?session=P4yS3ss10n&sig=Zq81")),
         {"P4yS3ss10n", "Zq81"}},
        {"external player", QUrl(QStringLiteral("https://dl3.media.test/films/The%20Film.mkv?md5=Md5V4lue&expires=1700000000")),
         {"Md5V4lue", "1700000000"}},
    };
    return all;
}

QByteArray logText()
{
    waitTask(appLogger().flush());
    QFile file(QDir(appLogger().directory()).filePath(QStringLiteral("corvane.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class UrlLauncherTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QFile::remove(QDir(appLogger().directory()).filePath(QStringLiteral("corvane.log"))); }

    void opensThroughTheDesktopKeepingItsSecrets_data()
    {
        QTest::addColumn<int>("link");
        QTest::addColumn<FakeDesktopOpener::Mode>("mode");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("reason");   // of the log's "url open failed"; empty: none logged
        for (int i = 0; i < links().size(); ++i) {
            const char *name = links()[i].name;
            QTest::addRow("%s: no opener", name) << i << FakeDesktopOpener::Mode::missing << false << "no_opener";
            QTest::addRow("%s: an opener without a browser", name)
                << i << FakeDesktopOpener::Mode::failing << false << "opener_failed";
            QTest::addRow("%s: an opener that opens it", name) << i << FakeDesktopOpener::Mode::opening << true << "";
            QTest::addRow("%s: the browser the environment names", name)
                << i << FakeDesktopOpener::Mode::browserVariable << true << "";
        }
    }

    void opensThroughTheDesktopKeepingItsSecrets()
    {
        QFETCH(int, link);
        QFETCH(FakeDesktopOpener::Mode, mode);
        QFETCH(bool, opened);
        QFETCH(QString, reason);
        const Link &given = links()[link];
        FakeDesktopOpener desktop(mode);
        QByteArray console;
        {
            ErrorStreamCapture capture;
            QCOMPARE(waitTask(UrlLauncher::openExternal(given.url), 20s), opened);
            console = capture.text();
        }
        // The opener was handed the whole link, and printed it: none of that reached us.
        if (mode != FakeDesktopOpener::Mode::missing)
            QCOMPARE(desktop.handedLink(), given.url.toString(QUrl::FullyEncoded));
        const QByteArray log = logText();
        for (const QString &secret : given.secrets) {
            QVERIFY2(!console.contains(secret.toUtf8()), console.constData());
            QVERIFY2(!log.contains(secret.toUtf8()), log.constData());
        }
        QVERIFY2(!console.contains("opening") && !console.contains("no method available"), console.constData());
        if (reason.isEmpty()) {
            QVERIFY2(!log.contains("url open failed"), log.constData());
        } else {
            const QByteArray line = "[WARN] url open failed {\"host\":\"" + given.url.host().toUtf8() + "\",\"reason\":\""
                + reason.toUtf8() + "\"";
            QVERIFY2(log.contains(line), log.constData());
        }
    }

    // A desktop opener that runs the browser in the foreground lives as long as the browser: past a
    // short wait it counts as opened, and it is left to run.
    void anOpenerStillRunningHasOpenedIt()
    {
        const Link &given = links()[1];
        FakeDesktopOpener desktop(FakeDesktopOpener::Mode::lingering);
        ErrorStreamCapture capture;
        QVERIFY(waitTask(UrlLauncher::openExternal(given.url), 20s));
        QCOMPARE(desktop.handedLink(), given.url.toString(QUrl::FullyEncoded));
        QVERIFY(!logText().contains("url open failed"));
        QVERIFY(desktop.endLingering());
    }

    void onlyWebLinksLeave_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("a Telegram app link") << QUrl(QStringLiteral("tg://resolve?domain=corvane_bot&start=sync_x"));
        QTest::newRow("a local file") << QUrl::fromLocalFile(QStringLiteral("/etc/passwd"));
        QTest::newRow("no host") << QUrl(QStringLiteral("https:///path"));
    }

    void onlyWebLinksLeave()
    {
        QFETCH(QUrl, url);
        FakeDesktopOpener desktop(FakeDesktopOpener::Mode::opening);
        QVERIFY(!waitTask(UrlLauncher::openExternal(url)));
        QVERIFY(desktop.handedLink().isEmpty());
    }
};

APP_TEST_MAIN(UrlLauncherTest)
#include "tst_url_launcher.moc"
