#pragma once
// Starting this test executable as a registered child (test_main.h) and judging how it ended.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

// Its error output goes to the test's; its standard output is read with expectLine.
void startChild(QProcess &process, const QString &name, const QStringList &arguments = {});
// Fails the running test unless the child's next line, within 20 s, is `line`.
void expectLine(QProcess &process, const QByteArray &line);
// In the child: tells the test `line` and waits for its word to go; false when its input closed.
bool announceAndAwaitGo(const char *line);
// Fails the running test unless the child ends, within a minute, of itself with code 0.
void expectCleanExit(QProcess &process);

} // namespace testsupport
