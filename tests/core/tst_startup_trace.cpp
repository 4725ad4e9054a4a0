// The start-up trace is development-only input: a build with the development hooks writes the
// milestones to the file CORVANE_STARTUP_TRACE names, any other build ignores the variable.
#include "core/startup_trace.h"

#include "build_config.h"
#include "test_main.h"
#include "wait.h"

#include <QFile>
#include <QWidget>

class StartupTraceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void milestonesOnlyWithDevHooks();

private:
    QString m_path;
};

void StartupTraceTest::initTestCase()
{
    // Read once, on the first milestone.
    m_path = testsupport::TestEnvironment::current()->root() + QStringLiteral("/trace.txt");
    qputenv("CORVANE_STARTUP_TRACE", m_path.toUtf8());
}

void StartupTraceTest::milestonesOnlyWithDevHooks()
{
    const auto trace = [this] {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    startupTrace("splash-first-frame");
    QWidget page;
    startupTraceOnFirstPaint(&page, "shell-first-frame");
    const QRegularExpression splashLine(QStringLiteral("^splash-first-frame \\d{13}\n"));
    if (CORVANE_DEV_HOOKS) {
        QVERIFY(splashLine.match(trace()).hasMatch());
        page.show();
        QVERIFY(testsupport::waitUntil([&] { return trace().contains(QStringLiteral("\nshell-first-frame ")); }));
    } else {
        QVERIFY(!QFile::exists(m_path));
        // Nothing waits for the page's first paint.
        QVERIFY(page.findChildren<QObject *>(Qt::FindDirectChildrenOnly).isEmpty());
    }
}

APP_TEST_MAIN(StartupTraceTest)
#include "tst_startup_trace.moc"
