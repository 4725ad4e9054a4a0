// The host program: where it looks for the application library, what it hands it, how its window
// starts and how the process ends. It runs for real, with a stand-in library in a copied data folder.
#include "test_main.h"

#include <QDir>
#include <QSet>
#include <QStandardPaths>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Each case builds a throw-away program folder with install, starts the program in it as a child
// process through run, and judges it from outside by its exit code, its standard error and the
// lines the loaded library wrote to a report file. The library writes and flushes each line as the
// event happens, so a line's position in the report stands for its time, and several cases compare
// positions to prove an order. A report without lines means that the library never got to write.
// Cases share no state: every one has its own folder and its own process.
class HostTest : public QObject {
    Q_OBJECT

private:
    // A program folder holding tarnel (or the host with its options) and, unless told otherwise,
    // the stand-in as data/app.so.
    QString install(QTemporaryDir &dir, bool withLibrary, const QString &host = QStringLiteral(TARNEL_PATH),
                    const QString &library = QStringLiteral(FAKE_APP_PATH))
    {
        // QFile::copy creates no folders, so this one must exist first. It is made even without
        // the library, so that case lacks only the file.
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        const QString program = dir.filePath(QStringLiteral("tarnel"));
        // Either host is copied under the same name, which start.sh below relies on. QFile::copy
        // does not overwrite, so each install needs a fresh folder.
        QFile::copy(host, program);
        if (withLibrary)
            QFile::copy(library, dir.filePath(QStringLiteral("data/app.so")));
        return program;
    }

    // The first line that starts with the prefix, or -1. Used where a line ends in something that
    // changes from run to run, such as a pointer.
    static int indexOf(const QList<QByteArray> &report, const QByteArray &prefix)
    {
        for (int i = 0; i < report.size(); ++i)
            if (report[i].startsWith(prefix))
                return i;
        return -1;
    }

    // What is left of one run. The report holds no blank lines, and it is empty when the library
    // wrote nothing.
    struct Run {
        int exitCode = -1;
        bool finished = false;
        QList<QByteArray> report;
        QByteArray errors;
    };

    // The default working directory is the root and not the program folder, so a host that
    // searched from the current directory would look in the wrong place. The extra variables are
    // laid over the test's own environment.
    Run run(const QString &program, const QStringList &arguments, const QString &mode = {},
            const QString &workingDirectory = QDir::rootPath(), const QProcessEnvironment &extra = {})
    {
        // Removed with everything in it when run returns, so the report has to be read into the
        // result before that.
        QTemporaryDir scratch;
        const QString reportPath = scratch.filePath(QStringLiteral("report.txt"));
        QProcess process;
        auto environment = QProcessEnvironment::systemEnvironment();
        for (const QString &key : extra.keys())
            environment.insert(key, extra.value(key));
        // Set after the extra variables, so a caller cannot redirect the report or change the mode
        // by accident.
        environment.insert(QStringLiteral("FAKE_APP_REPORT"), reportPath);
        environment.insert(QStringLiteral("FAKE_APP_MODE"), mode);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(workingDirectory);
        process.start(program, arguments);
        Run result;
        // False after fifteen seconds or when the program could not be started. A child still
        // running is killed when the QProcess goes out of scope.
        result.finished = process.waitForFinished(15000);
        result.exitCode = process.exitCode();
        result.errors = process.readAllStandardError();
        QFile file(reportPath);
        if (file.open(QIODevice::ReadOnly))
            result.report = file.readAll().split('\n');
        // Every report line ends in a newline, so splitting "a\nb\n" gives "a", "b" and an empty
        // piece, which goes here.
        result.report.removeAll(QByteArray());
        return result;
    }

private Q_SLOTS:
    void missingLibraryExitsWithOne()
    {
        QTemporaryDir dir;
        const Run result = run(install(dir, false), {});
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 1);
        QVERIFY(result.report.isEmpty());
    }

    void refusedEntryExitsWithOne()
    {
        QTemporaryDir dir;
        const Run result = run(install(dir, true), {}, QStringLiteral("refuse"));
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 1);
        QVERIFY(indexOf(result.report, "entry 10,10 1280x720 hidden tarnel view=") >= 0);
        for (const auto &line : result.report)
            QVERIFY2(!line.startsWith("shown"), line.constData());
    }

    void argumentsAfterTheProgramPathArriveAsUtf8_data()
    {
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<QByteArrayList>("expected");
        QTest::newRow("none") << QByteArrayList{} << QByteArrayList{};
        QTest::newRow("two in order") << QByteArrayList{"a", "b"} << QByteArrayList{"a", "b"};
        QTest::newRow("Persian text") << QByteArrayList{"سلام"} << QByteArrayList{"سلام"};
        // The bytes ff and fe occur nowhere in UTF-8. The bad argument becomes empty instead of
        // being dropped, so "y" stays third.
        QTest::newRow("invalid UTF-8 keeps its place as empty text")
            << QByteArrayList{"x", "\xff\xfe", "y"} << QByteArrayList{"x", "", "y"};
        // These three bytes follow the UTF-8 bit pattern but would decode to U+D800, a surrogate,
        // which UTF-8 forbids.
        QTest::newRow("an encoded surrogate is not UTF-8") << QByteArrayList{"\xed\xa0\x80", "z"}
                                                          << QByteArrayList{"", "z"};
    }

    void argumentsAfterTheProgramPathArriveAsUtf8()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(QByteArrayList, expected);
        QTemporaryDir dir;
        // QProcess re-encodes texts, so raw bytes go through a shell script (octal escapes of printf).
        const QString script = dir.filePath(QStringLiteral("start.sh"));
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // With exec the host replaces the shell, so the exit code run sees is the host's own. The
        // path comes from $0 because the script is started from another working directory.
        QByteArray command = "#!/bin/sh\nexec \"$(dirname \"$0\")/tarnel\"";
        for (const auto &argument : arguments) {
            QByteArray escaped;
            // "a" is 97 and becomes \141, and ff becomes \377. Without the uchar cast, a signed
            // char would turn ff into -1.
            for (const char byte : argument)
                escaped += '\\' + QByteArray::number(uchar(byte), 8).rightJustified(3, '0');
            // The double quotes keep an argument in one piece and keep an empty one in place. The
            // shell strips newlines at the end of $(...), so a row cannot test an argument ending
            // in one.
            command += " \"$(printf '" + escaped + "')\"";
        }
        file.write(command + "\n");
        // Closing writes out the buffered bytes, and Linux refuses to execute a file that is still
        // open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        install(dir, true);
        const Run result = run(script, {});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.report.contains("arguments " + QByteArray::number(expected.size())));
        QByteArrayList received;
        // The space in the prefix keeps out the "arguments 2" line, and mid(9) skips the prefix
        // itself. An empty argument leaves a bare "argument " line, which still counts as one
        // entry.
        for (const auto &line : result.report)
            if (line.startsWith("argument "))
                received << QByteArray::fromHex(line.mid(9));
        QCOMPARE(received, expected);
    }

    void windowIsHiddenUntilTheFirstFrameAndClosingEndsWithZero()
    {
        QTemporaryDir dir;
        // Started from another folder: the data folder is found beside the program.
        const Run result = run(install(dir, true), {}, {}, QDir::tempPath());
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.report.contains("version 2"));
        QVERIFY(indexOf(result.report, "entry 10,10 1280x720 hidden tarnel view=") >= 0);
        QVERIFY(result.report.contains("content 10,10 1280x720 hidden tarnel"));
        // The child is created 30 ms after the entry has returned. A window shown before its
        // content would report children=0.
        QVERIFY(result.report.contains("shown 10,10 1280x720 visible tarnel children=1"));
    }

    void sevenPluginsRegisterInOrderWithOneEngineBeforeTheEntry()
    {
        QTemporaryDir dir;
        const Run result = run(install(dir, true), {});
        QCOMPARE(result.exitCode, 0);
        const QByteArrayList expected{"mdk_video_backend", "libmpv_carrier", "mpv_video_output", "display_geometry",
                                      "url_launcher", "media_foundation_video_backend", "window_control"};
        QByteArrayList names;
        QSet<QByteArray> engines;
        const int entry = indexOf(result.report, "entry ");
        QVERIFY(entry >= 0);
        // From "view=" to the end of the entry line, so that it compares directly with the fourth
        // field of a register line.
        const QByteArray view = result.report[entry].mid(result.report[entry].indexOf("view="));
        for (int i = 0; i < result.report.size(); ++i) {
            const QByteArrayList fields = result.report[i].split(' ');
            if (fields.first() != "register")
                continue;
            QVERIFY2(i < entry, result.report[i].constData());
            names << fields[1];
            // The names go into a list, which keeps order and duplicates. The engine pointers go
            // into a set, which shrinks to one element only if all of them are equal.
            engines << fields[2];
            // The registrar carries the view the entry gets, still without content, and the messenger.
            QCOMPARE(fields[3], view);
            QCOMPARE(fields[4], QByteArray("children=0"));
            QCOMPARE(fields[5], QByteArray("messenger=yes"));
        }
        QCOMPARE(names, expected);
        QCOMPARE(engines.size(), 1);
    }

    void aMissingRegistrationFunctionExitsWithOneAndNoWindow()
    {
        QTemporaryDir dir;
        const Run result = run(install(dir, true, QStringLiteral(TARNEL_PATH),
                                       QStringLiteral(FAKE_APP_WITHOUT_WINDOW_CONTROL_PATH)), {});
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 1);
        // Looked up before any is called: nothing registered, no entry, no window.
        QVERIFY(result.report.isEmpty());
        // The function missing from this library is the last of the seven. A host that looked up
        // and called them one by one would have left six register lines before failing.
        QVERIFY2(result.errors.contains("no registration function corvane_register_window_control"),
                 result.errors.constData());
    }

    void aChannelNobodyAnswersIsNotImplemented()
    {
        QTemporaryDir dir;
        const Run result = run(install(dir, true), {}, QStringLiteral("channels"));
        QCOMPARE(result.exitCode, 0);
        // With the tray off the notification channel is one of them.
        for (const QByteArray label : {"body", "no-body", "list", "other-method", "nobody"})
            QVERIFY2(result.report.contains("call " + label + " -> not implemented"), label.constData());
    }

    void withTheTrayTheChannelAnswersAndCloseHides()
    {
        QTemporaryDir dir;
        QProcessEnvironment options;
        options.insert(QStringLiteral("TARNEL_TEST_TRAY"), QStringLiteral("1"));
        const Run result = run(install(dir, true, QStringLiteral(TARNEL_WITH_OPTIONS_PATH)), {},
                               QStringLiteral("tray"), QDir::rootPath(), options);
        QVERIFY(result.finished);
        // The menu's exit ends the program normally.
        QCOMPARE(result.exitCode, 0);
        const QByteArrayList expected{
            "call body -> success",
            "call number-title -> success",
            "call no-body -> error invalid_arguments / Notification body is required.",
            "call list -> error invalid_arguments / Notification data is missing.",
            "call empty-body -> success",
            "call other-method -> not implemented",
            "menu باز کردن Corvane | - | خروج",
        };
        for (const QByteArray &line : expected)
            QVERIFY2(result.report.contains(line), line.constData());
        // Hidden by the close and the process still there; the menu's first item brings it back.
        const int closed = indexOf(result.report, "after close ");
        const int opened = indexOf(result.report, "after open ");
        // Both indexes are covered: opened is greater than closed, which is itself not -1.
        QVERIFY(closed >= 0 && opened > closed);
        QVERIFY2(result.report[closed].endsWith(" hidden tarnel"), result.report[closed].constData());
        QVERIFY2(result.report[opened].endsWith(" visible tarnel"), result.report[opened].constData());
    }

    void startedHiddenTheFirstFrameShowsNothingUntilAsked()
    {
        QTemporaryDir dir;
        QProcessEnvironment options;
        options.insert(QStringLiteral("TARNEL_TEST_START_HIDDEN"), QStringLiteral("1"));
        const Run result = run(install(dir, true, QStringLiteral(TARNEL_WITH_OPTIONS_PATH)), {},
                               QStringLiteral("hidden"), QDir::rootPath(), options);
        QCOMPARE(result.exitCode, 0);
        // The whole line is matched here, while the "shown" line goes on with a child count and is
        // found by its prefix. A host that ignored the option would put "shown" first.
        const int hidden = result.report.indexOf("after first frame 10,10 1280x720 hidden tarnel");
        const int shown = indexOf(result.report, "shown 10,10 1280x720 visible tarnel");
        QVERIFY(hidden >= 0);
        QVERIFY(shown > hidden);
    }

    void theWindowLiesNativelyAtTheScaledPlace_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QByteArray>("native");
        QTest::newRow("unscaled") << QString() << QByteArray("native 10,10 1280x720");
        // Position and size both scale: 10 becomes 15, 1280 becomes 1920 and 720 becomes 1080.
        QTest::newRow("scale 1.5") << QStringLiteral("1.5") << QByteArray("native 15,15 1920x1080");
    }

    // On an X server of its own, without a window manager to move the window.
    void theWindowLiesNativelyAtTheScaledPlace()
    {
        QFETCH(QString, scale);
        QFETCH(QByteArray, native);
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("no Xvfb here");
        QProcess server;
        // With -displayfd 1 the server picks a free display number and prints it on its standard
        // output, so parallel runs do not collide. The screen has room for the scaled window,
        // which reaches to 1935 by 1095.
        server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                              QStringLiteral("0"), QStringLiteral("2400x1400x24"), QStringLiteral("-nolisten"),
                                              QStringLiteral("tcp")});
        QVERIFY(server.waitForStarted());
        // Waits for a whole line, however long the server takes. If the server dies the loop ends
        // too, and the empty name fails the check below.
        while (!server.canReadLine() && server.state() == QProcess::Running)
            server.waitForReadyRead(1000);
        const QByteArray display = server.readLine().trimmed();
        QVERIFY2(!display.isEmpty(), "Xvfb named no display");
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("DISPLAY"), u':' + QString::fromLatin1(display));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // A sanitized child needs the run's options and suppressions as much as the test does.
        const QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
        for (const QString &name : {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("UBSAN_OPTIONS"), QStringLiteral("LSAN_OPTIONS")}) {
            if (inherited.contains(name))
                environment.insert(name, inherited.value(name));
        }
        if (!scale.isEmpty())
            environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        QTemporaryDir dir;
        const Run result = run(install(dir, true), {}, {}, QDir::rootPath(), environment);
        // Stopped before the checks, because a failing check returns from the function at once.
        server.terminate();
        server.waitForFinished();
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.report.contains(native), result.report.join('\n').constData());
    }
};

APP_TEST_MAIN(HostTest)
#include "tst_host.moc"
