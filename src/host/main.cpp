// tarnel: starts the application library from the data folder beside the program in one window.
#include "engine_window.h"
#include "host_startup.h"

namespace {

// The toolkit's engine window behind the start-up's window interface.
class QtHostWindow final : public HostWindow {
public:
    QtHostWindow(EngineProject project, EngineWindowOptions options, const char *programPath)
        : m_window(std::move(project), options.startHidden), m_programPath(programPath)
    {
    }

    bool openWindow(const std::string &title, WindowPoint origin, WindowSize size) override
    {
        return m_window.open(QString::fromStdString(title), QPoint(origin.x, origin.y),
                             QSize(size.width, size.height), m_programPath);
    }
    void setQuitOnDestroy(bool quit) override { m_window.setQuitOnDestroy(quit); }
    void runMessageLoop() override { m_window.runMessageLoop(); }

private:
    EngineWindow m_window;
    const char *m_programPath;
};

} // namespace

int main(int argc, char **argv)
{
    const char *programPath = argc > 0 ? argv[0] : nullptr;
    return runHost(hostSystem(), [programPath](EngineProject project, EngineWindowOptions options) {
        return std::make_unique<QtHostWindow>(std::move(project), options, programPath);
    });
}
