#pragma once
// A native stand-in for the engine window: it loads the project's library, opens a DPI-scaled Win32
// window hidden, draws a plain card as its first frame, shows the window then, and reacts to the
// messages the host keeps. Driven by the environment when run inside tarnel.exe:
//   TARNEL_STAND_IN_REPORT   a file that gets one line per thing the program saw
//   TARNEL_STAND_IN_CLOSE_MS how long the shown card stays before the window closes itself (200)
//   TARNEL_STAND_IN_FAIL     "window": window creation is refused
#include "host_platform.h"
#include "host_startup.h"

#include <windows.h>

#include <string>

class StandInEngineWindow final : public HostWindow {
public:
    StandInEngineWindow(EngineProject project, EngineWindowOptions options);
    ~StandInEngineWindow() override;

    bool openWindow(const std::string &title, WindowPoint origin, WindowSize size) override;
    void setQuitOnDestroy(bool quit) override { m_quitOnDestroy = quit; }
    void runMessageLoop() override;

    HWND handle() const { return m_window; }
    bool frameDrawn() const { return m_frame != nullptr; }
    int fontReloads() const { return m_fontReloads; }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void drawFirstFrame();
    void paint();
    void report(const std::string &line) const;

    EngineProject m_project;
    EngineWindowOptions m_options;
    hostplatform::SharedLibrary m_library;
    std::wstring m_cardText;
    HWND m_window = nullptr;
    HBITMAP m_frame = nullptr;
    bool m_quitOnDestroy = false;
    int m_fontReloads = 0;
};
