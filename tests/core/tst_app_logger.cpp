#include "core/app_logger.h"
#include "core/async.h"
#include "test_main.h"
#include "wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <stdexcept>

Q_DECLARE_METATYPE(Json)

using namespace std::chrono_literals;
using testsupport::waitTask;

namespace {

// Time, level, then the rest; the time is local, with microseconds and no zone.
const QRegularExpression kLinePattern(
    QStringLiteral(R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}) \[(INFO|WARN|ERROR)\] (.*)$)"));

// Length of the time and " [INFO] " that start every line.
constexpr qsizetype kInfoHeadBytes = 26 + 8;

QString logPath(const QString &name = QStringLiteral("corvane.log"))
{
    return QDir(appLogger().directory()).filePath(name);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QStringList logLines()
{
    QStringList lines = QString::fromUtf8(readFile(logPath())).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// What follows "] " on a line: the message and the data part.
QString afterLevel(const QString &line)
{
    const auto match = kLinePattern.match(line);
    return match.hasMatch() ? match.captured(3) : QStringLiteral("<malformed: %1>").arg(line);
}

// The data object of the only line, parsed.
Json onlyLineData(const QString &message)
{
    const QStringList lines = logLines();
    if (lines.size() != 1)
        return Json("<expected one line>");
    const QString rest = afterLevel(lines.first());
    if (!rest.startsWith(message + QLatin1Char(' ')))
        return Json("<no data part>");
    return jsonParse(rest.mid(message.size() + 1)).value_or(Json("<not json>"));
}

// Whole lines of exactly 100 bytes (the last one shorter when `total` asks for it), each ending
// in a line feed, so that test files have known line starts.
QByteArray numberedLines(qsizetype total, qsizetype firstLineBytes = 100)
{
    QByteArray bytes;
    bytes.reserve(total);
    int number = 0;
    while (bytes.size() < total) {
        const qsizetype length = std::min<qsizetype>(bytes.isEmpty() ? firstLineBytes : 100, total - bytes.size());
        QByteArray line = "old " + QByteArray::number(number++) + ' ';
        line = line.leftJustified(length - 1, '.', true) + '\n';
        bytes += line;
    }
    return bytes;
}

// A second process of this executable that appends to the same log.
int childWriter(const QStringList &arguments)
{
    const int count = arguments.value(0).toInt();
    waitTask([](int count) -> QCoro::Task<> {
        for (int i = 0; i < count; ++i) {
            appLogger().info(QStringLiteral("child %1").arg(i));
            co_await delay(1ms);
        }
        co_await appLogger().flush();
    }(count));
    return 0;
}

// Exits with slow writes still queued and nothing flushed.
int childLeavingEntriesQueued(const QStringList &)
{
    appLogger().setWriteDelayForTesting(50ms);
    for (int i = 0; i < 1000; ++i)
        appLogger().info(QStringLiteral("pending %1").arg(i));
    return 0;
}

const bool kChildRegistered = (testsupport::registerChild("logger-writer", &childWriter),
                               testsupport::registerChild("logger-exit", &childLeavingEntriesQueued), true);

} // namespace

class AppLoggerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        Q_UNUSED(kChildRegistered);
        appLogger().setWriteDelayForTesting(0ms);
        appLogger().holdWritesForTesting(false);
        appLogger().setDirectoryOverride(testsupport::TestEnvironment::current()->logFolder());
        waitTask(appLogger().flush());
        QFile::remove(logPath());
        QFile::remove(logPath(QStringLiteral("corvane.log.1")));
    }

    void lineFormat_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("message");
        QTest::addColumn<Json>("data");
        QTest::addColumn<QString>("expected");
        QTest::newRow("data in key order") << "INFO" << "api request"
                                           << Json{{"method", "GET"}, {"path", "/posts"}}
                                           << R"([INFO] api request {"method":"GET","path":"/posts"})";
        QTest::newRow("message trimmed, empty data, no trailing space")
            << "WARN" << "  slow api response \t" << Json::object() << "[WARN] slow api response";
        QTest::newRow("null data counts as empty") << "INFO" << "x" << Json() << "[INFO] x";
        QTest::newRow("error without failure") << "ERROR" << "failed" << Json{{"status", 500}}
                                               << R"([ERROR] failed {"status":500})";
        QTest::newRow("numbers, lists and nesting kept")
            << "INFO" << "n" << Json{{"z", 7.0}, {"a", Json::array({1, "x", nullptr, true})}, {"m", {{"k", 2.5}}}}
            << R"([INFO] n {"z":7.0,"a":[1,"x",null,true],"m":{"k":2.5}})";
        QTest::newRow("persian text as UTF-8") << "INFO" << "title" << Json{{"t", "فیلم"}}
                                               << R"([INFO] title {"t":"فیلم"})";
    }

    void lineFormat()
    {
        QFETCH(QString, level);
        QFETCH(QString, message);
        QFETCH(Json, data);
        QFETCH(QString, expected);
        if (level == QLatin1String("INFO"))
            appLogger().info(message, data);
        else if (level == QLatin1String("WARN"))
            appLogger().warning(message, data);
        else
            appLogger().error(message, data);
        waitTask(appLogger().flush());
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 1);
        const auto match = kLinePattern.match(lines.first());
        QVERIFY2(match.hasMatch(), qPrintable(lines.first()));
        QCOMPARE(lines.first().mid(27), expected);
    }

    void timeIsLocalWithMicroseconds()
    {
        const QDateTime before = QDateTime::currentDateTime();
        appLogger().info(QStringLiteral("now"));
        const QDateTime after = QDateTime::currentDateTime();
        waitTask(appLogger().flush());
        const QString time = kLinePattern.match(logLines().value(0)).captured(1);
        QCOMPARE(time.size(), 26);
        const QDateTime logged = QDateTime::fromString(time.left(23), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
        QVERIFY(logged.isValid());
        QCOMPARE(logged.timeSpec(), Qt::LocalTime);
        QVERIFY2(logged >= before.addMSecs(-1) && logged <= after, qPrintable(time));
    }

    void redaction_data()
    {
        QTest::addColumn<Json>("data");
        QTest::addColumn<QString>("expected");
        QTest::newRow("top-level token in any case")
            << Json{{"Token", "abc"}, {"TOKEN", "def"}, {"n", 1}}
            << R"({"Token":"<redacted>","TOKEN":"<redacted>","n":1})";
        QTest::newRow("password in a nested map")
            << Json{{"user", {{"email", "a@b.c"}, {"Password", "hunter2"}}}}
            << R"({"user":{"email":"a@b.c","Password":"<redacted>"}})";
        QTest::newRow("file_url in an element of a nested list")
            << Json{{"files", Json::array({Json{{"file_url", "https://dl/x?sig=1"}, {"size", 3}}})}}
            << R"({"files":[{"file_url":"<redacted>","size":3}]})";
        QTest::newRow("authorization among headers")
            << Json{{"headers", {{"Accept", "application/json"}, {"Authorization", "Bearer abc"}}}}
            << R"({"headers":{"Accept":"application/json","Authorization":"<redacted>"}})";
        QTest::newRow("payment_url and firebase_token")
            << Json{{"payment_url", "https://pay/1"}, {"Firebase_Token", "f"}}
            << R"({"payment_url":"<redacted>","Firebase_Token":"<redacted>"})";
        QTest::newRow("values that are not text are redacted too")
            << Json{{"token", {{"a", 1}}}, {"password", 123}, {"file_url", nullptr}}
            << R"({"token":"<redacted>","password":"<redacted>","file_url":"<redacted>"})";
        QTest::newRow("lists inside lists") << Json{{"x", Json::array({Json::array({Json{{"token", "t"}}})})}}
                                            << R"({"x":[[{"token":"<redacted>"}]]})";
        QTest::newRow("keys that only contain a word stay")
            << Json{{"firebase", "f"}, {"access_token", "a"}, {"token_name", "n"}, {"passwords", "p"},
                    {"file_url_v2", "u"}, {"authorization header", "h"}}
            << R"({"firebase":"f","access_token":"a","token_name":"n","passwords":"p","file_url_v2":"u","authorization header":"h"})";
    }

    void redaction()
    {
        QFETCH(Json, data);
        QFETCH(QString, expected);
        appLogger().info(QStringLiteral("m"), data);
        waitTask(appLogger().flush());
        QCOMPARE(afterLevel(logLines().value(0)), QStringLiteral("m ") + expected);
    }

    void longTextValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("10,000 characters") << QString(10000, QLatin1Char('a'))
                                           << QString(8192, QLatin1Char('a')) + QChar(0x2026);
        QTest::newRow("exactly 8192 stays") << QString(8192, QLatin1Char('b')) << QString(8192, QLatin1Char('b'));
        QTest::newRow("8193 is cut") << QString(8193, QLatin1Char('c'))
                                     << QString(8192, QLatin1Char('c')) + QChar(0x2026);
        // Counted in UTF-16 units, not bytes: 5000 Persian letters are 10,000 bytes and stay whole.
        QTest::newRow("counted in characters, not bytes") << QString(5000, QChar(0x0641)) << QString(5000, QChar(0x0641));
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        const QString before = QString(8190, QLatin1Char('a')) + emoji;
        QTest::newRow("surrogate pairs count twice") << before + QStringLiteral("bb") << before + QChar(0x2026);
    }

    void longTextValues()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // One value per entry: two of them would pass the line limit.
        appLogger().info(QStringLiteral("m"), Json{{"v", toStd(text)}});
        waitTask(appLogger().flush());
        QCOMPARE(toQString(onlyLineData(QStringLiteral("m")).value("v", "")), expected);
        QFile::remove(logPath());
        appLogger().info(QStringLiteral("m"), Json{{"list", Json::array({0, toStd(text)})}});
        waitTask(appLogger().flush());
        const Json list = onlyLineData(QStringLiteral("m")).value("list", Json::array({0, ""}));
        QCOMPARE(toQString(list.at(1).get<std::string>()), expected);
    }

    void overlongLine_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expectedMessage");
        QTest::addColumn<qsizetype>("originalBytes");
        // Two values of 9000 characters become 8192 + "…" each: {"a":"…","b":"…"} is 16,405 bytes.
        const qsizetype dataBytes = 6 + 8192 + 3 + 1 + 6 + 8192 + 3 + 2;
        QTest::newRow("message kept untrimmed, data dropped")
            << "  big  " << "  big  " << kInfoHeadBytes + 3 + 1 + dataBytes + 1;
        const QString secretMessage = QStringLiteral("password=hunter2, ") + QString(600, QLatin1Char('m'));
        // The full line is measured as it would have been written, its message redacted too.
        const QString redactedMessage = QStringLiteral("password=<redacted>, ") + QString(600, QLatin1Char('m'));
        QTest::newRow("message redacted and cut to 512")
            << secretMessage << QStringLiteral("password=<redacted>, ") + QString(512 - 21, QLatin1Char('m')) + QChar(0x2026)
            << kInfoHeadBytes + redactedMessage.size() + 1 + dataBytes + 1;
    }

    void overlongLine()
    {
        QFETCH(QString, message);
        QFETCH(QString, expectedMessage);
        QFETCH(qsizetype, originalBytes);
        appLogger().info(message, Json{{"a", std::string(9000, 'x')}, {"b", std::string(9000, 'y')}});
        waitTask(appLogger().flush());
        const QString expected = expectedMessage + QStringLiteral(R"( {"truncated":true,"original_bytes":%1})").arg(originalBytes);
        QCOMPARE(afterLevel(logLines().value(0)), expected);
        QVERIFY(!readFile(logPath()).contains("hunter2"));
    }

    void lineLimitIncludesLineFeed_data()
    {
        QTest::addColumn<int>("lastValueLength");
        QTest::addColumn<bool>("truncated");
        // Head 34 + "m" + " " + {"a":8000,"b":8000,"c":k} (16,022 + k) + "\n" = 16,059 + k bytes.
        QTest::newRow("16,384 bytes written as is") << 325 << false;
        QTest::newRow("16,385 bytes replaced") << 326 << true;
    }

    void lineLimitIncludesLineFeed()
    {
        QFETCH(int, lastValueLength);
        QFETCH(bool, truncated);
        appLogger().info(QStringLiteral("m"), Json{{"a", std::string(8000, 'a')},
                                                   {"b", std::string(8000, 'b')},
                                                   {"c", std::string(lastValueLength, 'c')}});
        waitTask(appLogger().flush());
        const QByteArray file = readFile(logPath());
        if (truncated) {
            QVERIFY(file.endsWith(R"(] m {"truncated":true,"original_bytes":16385})"
                                  "\n"));
        } else {
            QCOMPARE(file.size(), 16384);
            QVERIFY(file.endsWith("ccc\"}\n"));
        }
    }

    void failureTextIsMadeSafe_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("secret");
        QTest::newRow("password=value, the rest kept")
            << "login failed: password=hunter2, retry later" << "login failed: password=<redacted>, retry later"
            << "hunter2";
        QTest::newRow("authorization header with a bearer token")
            << "request headers Authorization: Bearer abc.def.ghi sent" << "request headers Authorization=<redacted> sent"
            << "abc.def.ghi";
        QTest::newRow("spaces around the separator") << "authorization = bearer zz9, next"
                                                     << "authorization=<redacted>, next" << "zz9";
        QTest::newRow("any case, colon without space") << "TOKEN:xyz123 more" << "TOKEN=<redacted> more" << "xyz123";
        QTest::newRow("inside a longer word") << "url?access_token=s3cr3t&x=1 end" << "url?access_token=<redacted> end"
                                              << "s3cr3t";
        QTest::newRow("signed urls") << "payment_url: https://pay/q2 file_url=https://dl/a?sig=q1"
                                     << "payment_url=<redacted> file_url=<redacted>" << "q1";
        QTest::newRow("a bare bearer token") << "sent Bearer t0k3n to the service" << "sent Bearer <redacted> to the service"
                                             << "t0k3n";
        QTest::newRow("a word without a value stays") << "password reset failed" << "password reset failed" << "";
        QTest::newRow("long failure text is bounded")
            << QString(9000, QLatin1Char('e')) << QString(8192, QLatin1Char('e')) + QChar(0x2026) << "";
    }

    void failureTextIsMadeSafe()
    {
        QFETCH(QString, failure);
        QFETCH(QString, expected);
        QFETCH(QString, secret);
        appLogger().error(QStringLiteral("failed"), Json::object(), failure);
        appLogger().error(QStringLiteral("stack"), Json::object(), std::nullopt, failure);
        waitTask(appLogger().flush());
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 2);
        const auto dataOf = [](const QString &line, const QString &message) {
            return jsonParse(afterLevel(line).mid(message.size() + 1)).value_or(Json::object());
        };
        QCOMPARE(toQString(dataOf(lines[0], QStringLiteral("failed")).value("exception", "")), expected);
        QCOMPARE(toQString(dataOf(lines[1], QStringLiteral("stack")).value("stack", "")), expected);
        QVERIFY(!dataOf(lines[1], QStringLiteral("stack")).contains("exception"));
        if (!secret.isEmpty())
            QVERIFY(!readFile(logPath()).contains(secret.toUtf8()));
    }

    void linksKeepHostAndPathOnly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("secrets");
        QTest::newRow("a one-time link the toolkit could not open")
            << "Unable to detect a web browser to launch 'https://t.me/corvane_bot?start=sync_9f8e7d'"
            << "Unable to detect a web browser to launch 'https://t.me/corvane_bot" << QStringList{"sync_9f8e7d"};
        // The toolkit names a link decoded: its query holds spaces, and text after one is still the query.
        QTest::newRow("the Google sign-in link, decoded")
            << "Unable to detect a web browser to launch 'https://accounts.google.test/o/oauth2/v2/auth?client_id=c1"
               "&redirect_uri=http://127.0.0.1:40123&response_type=code&scope=openid email profile"
               "&code_challenge=Ch4llenge43&code_challenge_method=S256&state=St4te43&nonce=N0nce43"
               "&prompt=select_account'"
            << "Unable to detect a web browser to launch 'https://accounts.google.test/o/oauth2/v2/auth"
            << QStringList{"Ch4llenge43", "St4te43", "N0nce43", "profile"};
        QTest::newRow("a query value with a quote in it")
            << "launch 'https://t.me/bot?start=sync_a1' and 'x=sync_b2'" << "launch 'https://t.me/bot"
            << QStringList{"sync_a1", "sync_b2"};
        QTest::newRow("a decoded path with spaces before its query")
            << "GET https://dl3.media.test/films/The Film 2020.mkv?md5=Zx9Qw&expires=1700000000 failed"
            << "GET https://dl3.media.test/films/The Film 2020.mkv" << QStringList{"Zx9Qw", "1700000000"};
        QTest::newRow("a signed download link")
            << "GET https://dl3.media.test/films/a.mkv?md5=Zx9Qw&expires=1700000000 failed"
            << "GET https://dl3.media.test/films/a.mkv" << QStringList{"Zx9Qw"};
        QTest::newRow("a fragment") << "opened https://pay.test/checkout#session=s3ss10n"
                                    << "opened https://pay.test/checkout" << QStringList{"s3ss10n"};
        QTest::newRow("a user and password before the host")
            << "proxy http://me:pa55w0rd@proxy.test:8080/ refused" << "proxy http://proxy.test:8080/ refused"
            << QStringList{"pa55w0rd"};
        QTest::newRow("whatever follows a query goes, another link too")
            << "from https://a.test/x?k=v1 to https://b.test/y?k=v2" << "from https://a.test/x"
            << QStringList{"v1", "v2"};
        QTest::newRow("a plain link, then one with a query")
            << "from https://a.test/x to https://b.test/y?k=v2" << "from https://a.test/x to https://b.test/y"
            << QStringList{"v2"};
        QTest::newRow("a link in quotes") << "url \"https://c.test/p?id=q7\" here" << "url \"https://c.test/p"
                                          << QStringList{"q7"};
        QTest::newRow("a link without query or fragment stays") << "see https://corvane.test/help/a.html"
                                                                << "see https://corvane.test/help/a.html" << QStringList{};
    }

    // Wherever the text goes: the message, a value of the data, the failure text.
    void linksKeepHostAndPathOnly()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(QStringList, secrets);
        appLogger().warning(text);
        appLogger().info(QStringLiteral("m"), Json{{"nested", Json::array({Json{{"where", toStd(text)}}})}});
        appLogger().error(QStringLiteral("failed"), Json::object(), text);
        waitTask(appLogger().flush());
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(afterLevel(lines[0]), expected);
        const Json data = jsonParse(afterLevel(lines[1]).mid(2)).value_or(Json());
        QCOMPARE(toQString(data.value("nested", Json::array({Json::object()})).at(0).value("where", "")), expected);
        const Json failure = jsonParse(afterLevel(lines[2]).mid(QStringLiteral("failed ").size())).value_or(Json());
        QCOMPARE(toQString(failure.value("exception", "")), expected);
        // What the console is shown of it.
        QCOMPARE(AppLogger::redacted(text), expected);
        for (const QString &secret : secrets)
            QVERIFY2(!readFile(logPath()).contains(secret.toUtf8()), qPrintable(secret));
    }

    void toolkitMessagesByLevel_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("category");   // empty: none
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        const QString link = QStringLiteral("Unable to detect a web browser to launch 'https://t.me/bot?start=sync_x1'");
        const std::string safeLink = "Unable to detect a web browser to launch 'https://t.me/bot";
        const auto warning = [](const char *category, const char *type, const std::string &text) {
            return QStringLiteral("WARN toolkit message ")
                + jsonDump(Json{{"category", category}, {"type", type}, {"text", text}});
        };
        const auto error = [&](const char *library) {
            return QStringLiteral("ERROR uncaught toolkit error ")
                + jsonDump(Json{{"library", library}, {"exception", safeLink}});
        };
        QTest::newRow("a warning of no category")
            << int(QtWarningMsg) << QByteArray("default") << link << warning("default", "warning", safeLink);
        QTest::newRow("noise at start-up is no error")
            << int(QtWarningMsg) << QByteArray() << QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set")
            << warning("default", "warning", "QStandardPaths: XDG_RUNTIME_DIR not set");
        QTest::newRow("a categorised debug message")
            << int(QtDebugMsg) << QByteArray("qt.network.ssl") << link << warning("qt.network.ssl", "debug", safeLink);
        QTest::newRow("an info message")
            << int(QtInfoMsg) << QByteArray("qt.qpa.fonts") << link << warning("qt.qpa.fonts", "info", safeLink);
        QTest::newRow("a critical message is the toolkit's error")
            << int(QtCriticalMsg) << QByteArray("default") << link << error("Qt");
        QTest::newRow("a critical message names its library")
            << int(QtCriticalMsg) << QByteArray("qt.qpa.xcb") << link << error("qt.qpa.xcb");
    }

    void toolkitMessagesByLevel()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, category);
        QFETCH(QString, text);
        QFETCH(QString, line);
        appLogger().toolkitMessage(QtMsgType(type), category.isEmpty() ? nullptr : category.constData(), text);
        waitTask(appLogger().flush());
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 1);
        const auto match = kLinePattern.match(lines.first());
        QVERIFY(match.hasMatch());
        QCOMPARE(match.captured(2) + QLatin1Char(' ') + match.captured(3), line);
        QVERIFY(!readFile(logPath()).contains("sync_x1"));
    }

    void errorWithExceptionObject()
    {
        const auto failure = std::make_exception_ptr(std::runtime_error("Authorization: Bearer tok42, again"));
        appLogger().error(QStringLiteral("failed"), Json{{"exception", "old"}, {"k", 1}}, failure,
                          QStringLiteral("#0 send(token=abc9)"));
        appLogger().error(QStringLiteral("no failure"), Json{{"k", 2}}, std::exception_ptr());
        waitTask(appLogger().flush());
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 2);
        // The failure replaces the data's own "exception" in its place; the stack comes last.
        const QString expected = QStringLiteral("failed {\"exception\":\"Authorization=<redacted>, again\",\"k\":1,"
                                                "\"stack\":\"#0 send(token=<redacted>\"}");
        QCOMPARE(afterLevel(lines[0]), expected);
        QCOMPARE(afterLevel(lines[1]), QStringLiteral(R"(no failure {"k":2})"));
        QVERIFY(!readFile(logPath()).contains("tok42"));
    }

    void rotationBeforeWrite_data()
    {
        QTest::addColumn<qsizetype>("existing");
        QTest::addColumn<bool>("rotates");
        QTest::newRow("262,000 + 300 bytes rotates") << qsizetype(262000) << true;
        QTest::newRow("exactly 262,144 after the write does not") << qsizetype(261844) << false;
    }

    void rotationBeforeWrite()
    {
        QFETCH(qsizetype, existing);
        QFETCH(bool, rotates);
        const QByteArray old = numberedLines(existing);
        writeFile(logPath(), old);
        appLogger().info(QString(300 - kInfoHeadBytes - 1, QLatin1Char('e')));
        waitTask(appLogger().flush());
        const QByteArray current = readFile(logPath());
        if (rotates) {
            QCOMPARE(readFile(logPath(QStringLiteral("corvane.log.1"))), old);
            QCOMPARE(current.size(), 300);
            QVERIFY(current.endsWith(QByteArray(265, 'e') + '\n'));
        } else {
            QVERIFY(!QFile::exists(logPath(QStringLiteral("corvane.log.1"))));
            QCOMPARE(current.size(), 262144);
            QVERIFY(current.startsWith(old));
        }
    }

    void rotationKeepsNewestWholeLines_data()
    {
        QTest::addColumn<QByteArray>("old");
        QTest::addColumn<QByteArray>("kept");
        // 300,000 bytes: reading starts at byte 37,856; the first line feed from there is at 37,899.
        const QByteArray lines = numberedLines(300000);
        QTest::newRow("300,000 bytes") << lines << lines.mid(37900);
        // A first line of 57 bytes puts a line feed exactly on byte 37,856: it is dropped with it.
        const QByteArray shifted = numberedLines(300000, 57);
        QVERIFY(shifted.at(37856) == '\n');
        QTest::newRow("line feed on the first byte read") << shifted << shifted.mid(37857);
        QTest::newRow("no line feed in what is read keeps nothing")
            << QByteArray("a\n") + QByteArray(299998, 'x') << QByteArray();
    }

    void rotationKeepsNewestWholeLines()
    {
        QFETCH(QByteArray, old);
        QFETCH(QByteArray, kept);
        QCOMPARE(old.size(), 300000);
        writeFile(logPath(), old);
        appLogger().info(QStringLiteral("new"));
        waitTask(appLogger().flush());
        QCOMPARE(readFile(logPath(QStringLiteral("corvane.log.1"))), kept);
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(afterLevel(lines.first()), QStringLiteral("new"));
    }

    void entriesQueuedTogetherKeepOrderAcrossRotation()
    {
        // 262,110 bytes and a 40-byte line: the first of the three already rotates.
        const QByteArray old = numberedLines(262110);
        writeFile(logPath(), old);
        appLogger().info(QStringLiteral("first"));
        appLogger().warning(QStringLiteral("second"));
        appLogger().error(QStringLiteral("third"));
        waitTask(appLogger().flush());
        QCOMPARE(readFile(logPath(QStringLiteral("corvane.log.1"))), old);
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(afterLevel(lines[0]), QStringLiteral("first"));
        QCOMPARE(afterLevel(lines[1]), QStringLiteral("second"));
        QCOMPARE(afterLevel(lines[2]), QStringLiteral("third"));
    }

    void interleavedCallersKeepCallOrderWithSlowWrites()
    {
        appLogger().setWriteDelayForTesting(3ms);
        QStringList called;
        auto caller = [](QString name, std::chrono::milliseconds pause, QStringList *called) -> QCoro::Task<> {
            for (int i = 0; i < 12; ++i) {
                const QString message = QStringLiteral("%1 %2").arg(name).arg(i);
                called->append(message);
                appLogger().info(message, Json{{"i", i}});
                co_await delay(pause);
            }
        };
        SharedFuture<void> a(caller(QStringLiteral("a"), 1ms, &called));
        SharedFuture<void> b(caller(QStringLiteral("b"), 2ms, &called));
        waitTask([](SharedFuture<void> a, SharedFuture<void> b) -> QCoro::Task<> {
            co_await a;
            co_await b;
        }(a, b));
        waitTask(appLogger().flush());
        QStringList written;
        for (const QString &line : logLines())
            written.append(afterLevel(line).section(QLatin1Char(' '), 0, 1));
        QCOMPARE(written, called);
        // The two callers really did interleave: b's second entry came before a's last (both callers
        // log their first entry before either waits, so that pair alone would prove nothing).
        QVERIFY(called.indexOf(QStringLiteral("b 1")) < called.indexOf(QStringLiteral("a 11")));
    }

    void queueingDoesNotWaitForTheWrite()
    {
        // No write can finish while held: the calls return all the same, and nothing is in the file yet.
        appLogger().holdWritesForTesting(true);
        QStringList called;
        for (int i = 0; i < 3; ++i) {
            called.append(QStringLiteral("held %1").arg(i));
            appLogger().info(called.last());
        }
        QVERIFY(logLines().isEmpty());
        appLogger().holdWritesForTesting(false);
        waitTask(appLogger().flush());
        QStringList written;
        for (const QString &line : logLines())
            written.append(afterLevel(line));
        QCOMPARE(written, called);
    }

    void unwritableFolderLosesEntriesOnly()
    {
        // A regular file where the folder should be: not even root can create the folder.
        const QString blocker = testsupport::TestEnvironment::current()->root() + QStringLiteral("/blocker");
        writeFile(blocker, "not a folder");
        const QString folder = blocker + QStringLiteral("/logs");
        appLogger().setDirectoryOverride(folder);
        appLogger().info(QStringLiteral("lost"));
        appLogger().error(QStringLiteral("lost too"), Json{{"a", 1}}, QStringLiteral("x"));
        waitTask(appLogger().flush(), 5s);
        QVERIFY(!QFile::exists(folder + QStringLiteral("/corvane.log")));

        // Later entries still try, and the folder is created once it can be.
        QVERIFY(QFile::remove(blocker));
        appLogger().info(QStringLiteral("kept"));
        waitTask(appLogger().flush(), 5s);
        const QStringList lines = QString::fromUtf8(readFile(folder + QStringLiteral("/corvane.log")))
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(afterLevel(lines.first()), QStringLiteral("kept"));
    }

    void initializeWritesTheFolder()
    {
        waitTask(appLogger().initialize());
        const QString folder = appLogger().directory();
        QCOMPARE(folder, testsupport::TestEnvironment::current()->logFolder());
        QCOMPARE(afterLevel(logLines().value(0)),
                 QStringLiteral(R"(logger initialized {"directory":"%1"})").arg(folder));
    }

    void flushWithNothingQueuedCompletes()
    {
        waitTask(appLogger().flush(), 2s);
        waitTask(appLogger().flush(), 2s);
        QVERIFY(!QFile::exists(logPath()));
    }

    void exitWithQueuedEntriesNeitherCrashesNorHangs()
    {
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments(testsupport::childArguments(QStringLiteral("logger-exit")));
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        QVERIFY(child.waitForStarted());
        // 1000 writes of 50 ms would take 50 s: waiting for them all would end in this limit.
        QVERIFY(testsupport::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 40s));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // What was still queued was given up.
        QVERIFY(logLines().size() < 1000);
    }

    void twoProcessesAppendToOneFile()
    {
        const int count = 150;
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments(testsupport::childArguments(QStringLiteral("logger-writer"), {QString::number(count)}));
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        QVERIFY(child.waitForStarted());
        waitTask([](int count) -> QCoro::Task<> {
            for (int i = 0; i < count; ++i) {
                appLogger().info(QStringLiteral("parent %1").arg(i));
                co_await delay(1ms);
            }
        }(count));
        QVERIFY(testsupport::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 20s));
        QCOMPARE(child.exitCode(), 0);
        waitTask(appLogger().flush());

        QMap<QString, int> next;
        for (const QString &line : logLines()) {
            const QString rest = afterLevel(line);
            const QString who = rest.section(QLatin1Char(' '), 0, 0);
            QVERIFY2(who == QLatin1String("parent") || who == QLatin1String("child"), qPrintable(line));
            QCOMPARE(rest.section(QLatin1Char(' '), 1).toInt(), next[who]++);
        }
        QCOMPARE(next.value(QStringLiteral("parent")), count);
        QCOMPARE(next.value(QStringLiteral("child")), count);
    }
};

APP_TEST_MAIN(AppLoggerTest)
#include "tst_app_logger.moc"
