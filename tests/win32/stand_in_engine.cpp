/*
 * Opens a native window that loads the project's library, paints one card with the library's text
 * and writes what it saw to a report file. openWindow loads the library, creates the hidden window
 * and posts kFrameReady; runMessageLoop must then run for that message to arrive. Its handler
 * draws the card into a bitmap, shows the window unless it starts hidden, and starts the timer
 * that closes it. Later paints copy the bitmap. The window class is shared by the whole process
 * and goes away with the last StandInEngineWindow object.
 */
#include "stand_in_engine.h"

#include <shellscalingapi.h>

#include <cstdio>
#include <cwchar>
#include <iostream>

namespace {

const wchar_t kClassName[] = L"TARNEL_STAND_IN_ENGINE";
// Messages from WM_APP upwards are left to applications, so this number cannot collide with a
// system message. openWindow posts it and handleMessage answers it.
constexpr UINT kFrameReady = WM_APP + 1;
constexpr UINT_PTR kCloseTimer = 1;

// Counts objects, not open windows: the constructor adds one even if openWindow is never called or
// fails.
int g_liveWindows = 0;
bool g_classRegistered = false;

// Gives an empty string for a variable that is unset, empty or too long. When the buffer is too
// small the system returns the size it needs, which is at least 1024 here, so the length check
// rejects it and the unfilled buffer is not used.
std::wstring environment(const wchar_t *name)
{
    wchar_t buffer[1024];
    const DWORD length = ::GetEnvironmentVariableW(name, buffer, DWORD(std::size(buffer)));
    return length > 0 && length < std::size(buffer) ? std::wstring(buffer, length) : std::wstring();
}

// Hex keeps an argument on one report line whatever bytes it holds, line breaks included. The loop
// reads each byte as unsigned, because a negative char would index outside the digits: 0xd8 gives
// 13 and 8, so "d8".
std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

void fill(HDC dc, const RECT &area, COLORREF colour)
{
    HBRUSH brush = ::CreateSolidBrush(colour);
    ::FillRect(dc, &area, brush);
    ::DeleteObject(brush);
}

void text(HDC dc, RECT area, const std::wstring &line, int height, int weight, COLORREF colour)
{
    // The minus sign asks for a character height instead of a cell height, which would include the
    // font's internal leading.
    HFONT font = ::CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Tahoma");
    // The old font is kept so that it can go back into the context before the new one is deleted;
    // GDI objects must not be deleted while selected.
    HGDIOBJ previous = ::SelectObject(dc, font);
    ::SetTextColor(dc, colour);
    ::SetBkMode(dc, TRANSPARENT);
    ::DrawTextW(dc, line.c_str(), int(line.size()), &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ::SelectObject(dc, previous);
    ::DeleteObject(font);
}

// The plain card: the window's background, a rounded panel with an accent rule, the program's name
// and the text the library gave.
void drawCard(HDC dc, const RECT &area, const std::wstring &cardText)
{
    fill(dc, area, RGB(0x0F, 0x17, 0x2A));
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    // All positions are fractions of the area in integer arithmetic, multiplied before divided to
    // lose less. For a 640x360 area the card runs from 160,108 to 480,252.
    const RECT card{area.left + width / 4, area.top + height * 3 / 10, area.right - width / 4,
                    area.bottom - height * 3 / 10};
    HBRUSH brush = ::CreateSolidBrush(RGB(0x1E, 0x29, 0x3B));
    HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(0x33, 0x41, 0x55));
    HGDIOBJ oldBrush = ::SelectObject(dc, brush);
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    ::RoundRect(dc, card.left, card.top, card.right, card.bottom, 28, 28);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(brush);
    ::DeleteObject(pen);

    const int cardHeight = card.bottom - card.top;
    // With the card 144 high and its top at 108, the rule starts at 108 + 28 = 136 and is 6 high,
    // so it ends above the title, which starts at 108 + 36 = 144.
    const RECT rule{card.left + 40, card.top + cardHeight / 5, card.left + 120, card.top + cardHeight / 5 + 6};
    fill(dc, rule, RGB(0xE1, 0x1D, 0x48));
    RECT title{card.left, card.top + cardHeight / 4, card.right, card.top + cardHeight * 3 / 5};
    text(dc, title, L"tarnel", cardHeight / 5, FW_BOLD, RGB(0xF8, 0xFA, 0xFC));
    RECT caption{card.left, card.top + cardHeight * 3 / 5, card.right, card.bottom - cardHeight / 8};
    text(dc, caption, cardText, cardHeight / 10, FW_NORMAL, RGB(0x94, 0xA3, 0xB8));
}

} // namespace

// The caller owns the returned window object. Nothing is loaded or opened until openWindow is
// called on it.
std::unique_ptr<HostWindow> createEngineWindow(EngineProject project, EngineWindowOptions options)
{
    return std::make_unique<StandInEngineWindow>(std::move(project), options);
}

void resyncEngineOutput()
{
    // Writes made while there was no console left the streams failed; the new console takes them.
    std::cout.clear();
    std::cerr.clear();
}

StandInEngineWindow::StandInEngineWindow(EngineProject project, EngineWindowOptions options)
    : m_project(std::move(project)), m_options(options)
{
    ++g_liveWindows;
}

// The order matters: the window class can only be unregistered once no window uses it.
// DestroyWindow delivers WM_DESTROY before it returns, so handleMessage still runs on this object
// here. If the window was closed earlier, m_window is already null and is not destroyed twice.
StandInEngineWindow::~StandInEngineWindow()
{
    if (m_window)
        ::DestroyWindow(m_window);
    if (m_frame)
        ::DeleteObject(m_frame);
    if (--g_liveWindows == 0 && g_classRegistered) {
        ::UnregisterClassW(kClassName, ::GetModuleHandleW(nullptr));
        g_classRegistered = false;
    }
}

// Loads the library before creating the window, so a missing library or entry returns false with
// no window left behind. Each failure writes its own report line.
bool StandInEngineWindow::openWindow(const std::string &title, WindowPoint origin, WindowSize size)
{
    const std::string path = hostplatform::resolveBesideExecutable(m_project.aotLibraryPath);
    if (!m_library.open(path)) {
        report("library missing: " + m_library.errorText());
        return false;
    }
    using CardText = const wchar_t *(*)();
    const auto cardText = reinterpret_cast<CardText>(m_library.symbol("stand_in_card_text"));
    if (!cardText) {
        report("library without its entry");
        return false;
    }
    // The text is copied into the object because the card is drawn later, when kFrameReady is
    // handled.
    m_cardText = cardText();
    report("library " + hostplatform::wideToUtf8(m_cardText.c_str()));
    report("arguments " + std::to_string(m_project.entrypointArguments.size()));
    for (const std::string &argument : m_project.entrypointArguments)
        report("argument " + hex(argument));
    wchar_t folder[MAX_PATH];
    if (::GetCurrentDirectoryW(MAX_PATH, folder))
        report("current folder " + hostplatform::wideToUtf8(folder));
    // What the manifest made of the process; both answers are 2 for per-monitor awareness.
    PROCESS_DPI_AWARENESS process = PROCESS_DPI_UNAWARE;
    ::GetProcessDpiAwareness(nullptr, &process);
    report("dpi awareness process=" + std::to_string(int(process)) + " thread=" +
           std::to_string(int(::GetAwarenessFromDpiAwarenessContext(::GetThreadDpiAwarenessContext()))));

    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // A class name can be registered only once per module, so later windows reuse the first
    // registration.
    if (!g_classRegistered) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = &StandInEngineWindow::windowProc;
        windowClass.hInstance = instance;
        windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(101));
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kClassName;
        ::RegisterClassExW(&windowClass);
        g_classRegistered = true;
    }

    // 96 DPI is the unscaled Windows default and stays in force if the monitor cannot be asked.
    UINT dpiX = 96;
    UINT dpiY = 96;
    if (FAILED(::GetDpiForMonitor(::MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST),
                                  MDT_EFFECTIVE_DPI, &dpiX, &dpiY)))
        dpiX = 96;
    // The origin and size come in unscaled units. At 144 DPI the scale is 1.5, so a size of
    // 640x360 becomes 960x540 and an origin of 10,10 becomes 15,15.
    const double scale = dpiX / 96.0;
    // The last argument carries this object to windowProc, which receives it with WM_NCCREATE. The
    // style lacks WS_VISIBLE, so the window stays hidden until drawFirstFrame shows it.
    const HWND window = ::CreateWindowExW(0, kClassName, hostplatform::utf8ToWide(title).c_str(), WS_OVERLAPPEDWINDOW,
                                          int(origin.x * scale), int(origin.y * scale), int(size.width * scale),
                                          int(size.height * scale), nullptr, nullptr, instance, this);
    if (!window) {
        report("window refused");
        return false;
    }
    RECT frame;
    ::GetWindowRect(window, &frame);
    report("window " + std::to_string(frame.left) + ',' + std::to_string(frame.top) + ' ' +
           std::to_string(frame.right - frame.left) + 'x' + std::to_string(frame.bottom - frame.top) + " dpi " +
           std::to_string(dpiX));
    hostplatform::applyTitleBarTheme(window);
    // The engine draws on its own turn, as a real one renders after its view is embedded.
    ::PostMessageW(window, kFrameReady, 0, 0);
    return true;
}

void StandInEngineWindow::runMessageLoop()
{
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 for an error, and both end the loop. This class
    // posts WM_QUIT only after setQuitOnDestroy(true); without it, closing the window alone does
    // not end the loop.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

LRESULT CALLBACK StandInEngineWindow::windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // This message carries the object pointer, which is stored in the window for the messages that
    // follow. Messages that arrive before it find no pointer and get the default handling.
    if (message == WM_NCCREATE) {
        auto *self = static_cast<StandInEngineWindow *>(reinterpret_cast<CREATESTRUCTW *>(lparam)->lpCreateParams);
        // Refusing WM_NCCREATE makes CreateWindowExW return null, so openWindow takes its "window
        // refused" path. m_window has not been set by then.
        if (environment(L"TARNEL_STAND_IN_FAIL") == L"window")
            return FALSE;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // Set here and not after CreateWindowExW returns, because more messages reach
        // handleMessage while that call is still running.
        self->m_window = window;
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
    auto *self = reinterpret_cast<StandInEngineWindow *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return ::DefWindowProcW(window, message, wparam, lparam);
    // The last message a window gets. Clearing the stored pointer sends anything later to the
    // default handling; this call still uses the pointer already read.
    if (message == WM_NCDESTROY)
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    return self->handleMessage(window, message, wparam, lparam);
}

LRESULT StandInEngineWindow::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The host's classification comes first. A colourisation change is fully answered here, while
    // a font change is counted and then goes on to the default handling.
    switch (hostplatform::classifyWindowMessage(message, wparam, lparam)) {
    case hostplatform::HostMessage::ColourisationChanged:
        hostplatform::applyTitleBarTheme(window);
        return 0;
    case hostplatform::HostMessage::FontsChanged:
        ++m_fontReloads;
        break;
    case hostplatform::HostMessage::Other:
        break;
    }
    switch (message) {
    case kFrameReady:
        drawFirstFrame();
        return 0;
    case WM_PAINT:
        paint();
        return 0;
    case WM_TIMER:
        // Windows timers repeat, so the timer is stopped on its first tick. WM_CLOSE then takes
        // the default path, which destroys the window.
        if (wparam == kCloseTimer) {
            ::KillTimer(window, kCloseTimer);
            ::PostMessageW(window, WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    case WM_DESTROY:
        report("destroyed");
        // The handle is dead from here on; clearing it keeps the destructor from destroying the
        // window again.
        m_window = nullptr;
        if (m_quitOnDestroy)
            ::PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

void StandInEngineWindow::drawFirstFrame()
{
    // The bitmap is made once: a further kFrameReady would otherwise leak it and start the close
    // timer anew.
    if (!m_window || m_frame)
        return;
    RECT client;
    ::GetClientRect(m_window, &client);
    HDC screen = ::GetDC(m_window);
    // The bitmap is made from the window's context, because a fresh memory context holds a
    // monochrome bitmap and would yield one without colours.
    m_frame = ::CreateCompatibleBitmap(screen, client.right, client.bottom);
    HDC memory = ::CreateCompatibleDC(screen);
    HGDIOBJ previous = ::SelectObject(memory, m_frame);
    drawCard(memory, client, m_cardText);
    ::SelectObject(memory, previous);
    ::DeleteDC(memory);
    ::ReleaseDC(m_window, screen);

    // The first paint of the engine's surface is its first frame: only now may the window show.
    report(std::string("first frame visible=") + (::IsWindowVisible(m_window) ? "1" : "0"));
    if (!m_options.startHidden) {
        ::ShowWindow(m_window, SW_SHOWNORMAL);
        report(std::string("shown visible=") + (::IsWindowVisible(m_window) ? "1" : "0"));
    }
    ::InvalidateRect(m_window, nullptr, FALSE);
    // The timer is set even for a window that starts hidden, so that one closes by itself too. A
    // value of "1500" gives 1500 ms; an unset one gives 200.
    const std::wstring closeAfter = environment(L"TARNEL_STAND_IN_CLOSE_MS");
    ::SetTimer(m_window, kCloseTimer, closeAfter.empty() ? 200 : UINT(std::wcstoul(closeAfter.c_str(), nullptr, 10)),
               nullptr);
}

void StandInEngineWindow::paint()
{
    PAINTSTRUCT paintStruct;
    HDC dc = ::BeginPaint(m_window, &paintStruct);
    // Before the first frame there is nothing to copy, but BeginPaint and EndPaint must still run:
    // they mark the area as painted, and without them WM_PAINT would keep coming.
    if (m_frame) {
        HDC memory = ::CreateCompatibleDC(dc);
        HGDIOBJ previous = ::SelectObject(memory, m_frame);
        RECT client;
        ::GetClientRect(m_window, &client);
        ::BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        ::SelectObject(memory, previous);
        ::DeleteDC(memory);
    }
    ::EndPaint(m_window, &paintStruct);
}

void StandInEngineWindow::report(const std::string &line) const
{
    const std::wstring path = environment(L"TARNEL_STAND_IN_REPORT");
    if (path.empty())
        return;
    // The file is opened and closed for each line, so lines already written survive if the program
    // ends abruptly. Append mode keeps earlier lines, and binary mode keeps "\n" a single byte.
    if (FILE *file = ::_wfopen(path.c_str(), L"ab")) {
        std::fputs((line + "\n").c_str(), file);
        std::fclose(file);
    }
}
