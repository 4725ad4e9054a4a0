/*
 * Runs this same executable as a child process and talks to it in lines over its standard streams.
 * The test starts the child, reads the line it announces and finally checks its exit, while the
 * child blocks on its input until told to go.
 */
#include "child_process.h"
#include "test_main.h"

#include <QCoreApplication>
#include <QTest>

#include <cstdio>

namespace testsupport {

void startChild(QProcess &process, const QString &name, const QStringList &arguments)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), childArguments(name, arguments));
    QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
}

void expectLine(QProcess &process, const QByteArray &line)
{
    QVERIFY(process.canReadLine() || process.waitForReadyRead(20000));
    QCOMPARE(process.readLine().trimmed(), line);
}

bool announceAndAwaitGo(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    // Output to a pipe is buffered in blocks; without the flush the test would wait for a line
    // still held here.
    std::fflush(stdout);
    char go[16];
    return std::fgets(go, sizeof go, stdin) != nullptr;
}

void expectCleanExit(QProcess &process)
{
    // It may have finished already while the test's event loop ran.
    if (process.state() != QProcess::NotRunning)
        QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

} // namespace testsupport
