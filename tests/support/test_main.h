#pragma once
// The main of every test executable: its own temporary HOME, application-data, temporary and log
// folders, so tests never see each other's state or the user's.
// QCOMPARE on a type that converts from anything (Json) weighs the qfloat16 overloads, which need
// the whole type; the precompiled header used to bring it in.
#include <QApplication>
#include <QFloat16>
#include <QTemporaryDir>
#include <QTest>

namespace testsupport {

class TestEnvironment {
public:
    TestEnvironment();   // before the application object: sets the environment
    void applicationCreated();
    QString root() const { return m_dir.path(); }
    static TestEnvironment *current();
    QString logFolder() const;

private:
    QTemporaryDir m_dir;
};

// A child process of the test run started with "--child NAME args..." runs the named function.
using ChildMain = int (*)(const QStringList &arguments);
void registerChild(const char *name, ChildMain function);
int runChildIfRequested(int argc, char **argv);
// The arguments that start this executable as the named child.
QStringList childArguments(const QString &name, const QStringList &arguments = {});

// Ends the waits still pending when the run is over (endPendingWaits), so the coroutines a test left
// suspended free their frames before the leak check; answers `code`.
int finishRun(int code);

} // namespace testsupport

#define APP_TEST_MAIN(TestClass)                                                                   \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        testsupport::TestEnvironment environment;                                                  \
        QApplication app(argc, argv);                                                              \
        environment.applicationCreated();                                                          \
        if (int code = testsupport::runChildIfRequested(argc, argv); code >= 0)                     \
            return testsupport::finishRun(code);                                                   \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return testsupport::finishRun(QTest::qExec(&test, argc, argv));                            \
    }
