// The host's start-up sequence over a recording system and window: the order of its steps, what the
// window is given and the exit code, for a window that opens and for one that does not.
#include "host_startup.h"
#include "test_main.h"

#include <QTest>

namespace {

using Log = QStringList;

// Calls runHost with a system and a window that do nothing but write each step into one shared
// log. Since both write to the same list, comparing it whole checks the order between them, and
// also that no step is extra or missing. The window is made by a factory that logs the project and
// options it receives, and a flag decides whether it opens.
QString joined(const std::vector<std::string> &texts)
{
    QStringList list;
    for (const auto &text : texts)
        list << QString::fromStdString(text);
    // The brackets and commas keep an empty argument visible: "a", "" and "b" become [a,,b].
    return u'[' + list.join(u',') + u']';
}

class RecordingSystem final : public StartupSystem {
public:
    explicit RecordingSystem(Log &log) : m_log(log) {}
    void attachConsole() override { m_log << QStringLiteral("console"); }
    void initializeCom() override { m_log << QStringLiteral("com"); }
    std::vector<std::string> collectEntrypointArguments() override
    {
        m_log << QStringLiteral("arguments");
        // The empty argument in the middle must reach the project as it is, neither dropped nor
        // merged.
        return {"a", "", "--player-source-file=x"};
    }
    void uninitializeCom() override { m_log << QStringLiteral("com released"); }

private:
    Log &m_log;
};

class RecordingWindow final : public HostWindow {
public:
    RecordingWindow(Log &log, bool opens) : m_log(log), m_opens(opens) {}
    // Logging the destruction shows how long runHost keeps the window compared with the other
    // steps.
    ~RecordingWindow() override { m_log << QStringLiteral("window destroyed"); }
    bool openWindow(const std::string &title, WindowPoint origin, WindowSize size) override
    {
        m_log << QStringLiteral("open %1 %2,%3 %4x%5")
                     .arg(QString::fromStdString(title))
                     .arg(origin.x)
                     .arg(origin.y)
                     .arg(size.width)
                     .arg(size.height);
        return m_opens;
    }
    void setQuitOnDestroy(bool quit) override { m_log << QStringLiteral("quit on destroy %1").arg(quit); }
    void runMessageLoop() override { m_log << QStringLiteral("loop"); }

private:
    Log &m_log;
    bool m_opens;
};

} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stepsRunInOrder_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<Log>("tail");
        // The tail is what follows the steps common to both rows. COM is released here while the
        // window still exists.
        QTest::newRow("the window opens: the loop, COM released, then the window goes")
            << true << 0
            << Log{"open tarnel 10,10 1280x720", "quit on destroy 1", "loop", "com released", "window destroyed"};
        QTest::newRow("the window does not open: exit code 1, no loop")
            << false << 1 << Log{"open tarnel 10,10 1280x720", "window destroyed"};
    }

    void stepsRunInOrder()
    {
        QFETCH(bool, opens);
        QFETCH(int, exitCode);
        QFETCH(Log, tail);
        // The log is declared before the system and outlives the window too, as both hold a
        // reference to it.
        Log log;
        RecordingSystem system(log);
        const int code = runHost(system, [&](EngineProject project, EngineWindowOptions options) {
            // The five texts fill %1 to %5 in one call; the two flags then take the lowest places
            // left, %6 and %7, and print as 0 or 1.
            log << QStringLiteral("window %1 %2 %3 %4 '%5' hidden=%6 tray=%7")
                       .arg(QString::fromStdString(project.assetsPath), QString::fromStdString(project.icuDataPath),
                            QString::fromStdString(project.aotLibraryPath), joined(project.entrypointArguments),
                            QString::fromStdString(project.entrypoint))
                       .arg(options.startHidden)
                       .arg(options.trayEnabled);
            return std::make_unique<RecordingWindow>(log, opens);
        });
        QCOMPARE(code, exitCode);
        // The quotes around nothing show that the entrypoint's name is left empty.
        QCOMPARE(log, Log({"console", "com", "arguments", "window data/assets data/icudtl.dat data/app.so [a,,--player-source-file=x] '' hidden=0 tray=0"})
                          + tail);
    }
};

APP_TEST_MAIN(StartupTest)
#include "tst_startup.moc"
