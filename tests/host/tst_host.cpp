// The host program: where it looks for the application library, what it hands it, how its window
// starts and how the process ends. It runs for real, with a stand-in library in a copied data folder.
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class HostTest : public QObject {
    Q_OBJECT

private:
    // A program folder holding tarnel and, unless told otherwise, the stand-in as data/app.so.
    QString install(QTemporaryDir &dir, bool withLibrary)
    {
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        const QString program = dir.filePath(QStringLiteral("tarnel"));
        QFile::copy(QStringLiteral(TARNEL_PATH), program);
        if (withLibrary)
            QFile::copy(QStringLiteral(FAKE_APP_PATH), dir.filePath(QStringLiteral("data/app.so")));
        return program;
    }

    struct Run {
        int exitCode = -1;
        bool finished = false;
        QList<QByteArray> report;
    };

    Run run(const QString &program, const QStringList &arguments, const QString &mode = {},
            const QString &workingDirectory = QDir::rootPath())
    {
        QTemporaryDir scratch;
        const QString reportPath = scratch.filePath(QStringLiteral("report.txt"));
        QProcess process;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FAKE_APP_REPORT"), reportPath);
        environment.insert(QStringLiteral("FAKE_APP_MODE"), mode);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(workingDirectory);
        process.start(program, arguments);
        Run result;
        result.finished = process.waitForFinished(15000);
        result.exitCode = process.exitCode();
        QFile file(reportPath);
        if (file.open(QIODevice::ReadOnly))
            result.report = file.readAll().split('\n');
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
        QVERIFY(result.report.contains("entry 10,10 1280x720 hidden tarnel"));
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
        QTest::newRow("invalid UTF-8 keeps its place as empty text")
            << QByteArrayList{"x", "\xff\xfe", "y"} << QByteArrayList{"x", "", "y"};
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
        QByteArray command = "#!/bin/sh\nexec \"$(dirname \"$0\")/tarnel\"";
        for (const auto &argument : arguments) {
            QByteArray escaped;
            for (const char byte : argument)
                escaped += '\\' + QByteArray::number(uchar(byte), 8).rightJustified(3, '0');
            command += " \"$(printf '" + escaped + "')\"";
        }
        file.write(command + "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        install(dir, true);
        const Run result = run(script, {});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.report.contains("arguments " + QByteArray::number(expected.size())));
        QByteArrayList received;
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
        QVERIFY(result.report.contains("version 1"));
        QVERIFY(result.report.contains("entry 10,10 1280x720 hidden tarnel"));
        QVERIFY(result.report.contains("content 10,10 1280x720 hidden tarnel"));
        QVERIFY(result.report.contains("shown 10,10 1280x720 visible tarnel children=1"));
    }
};

APP_TEST_MAIN(HostTest)
#include "tst_host.moc"
