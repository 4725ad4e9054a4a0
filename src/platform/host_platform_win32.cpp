/*
 * Carries out the host's platform calls with Win32, taking and giving texts as UTF-8 and
 * converting at the system's wide calls. wideToUtf8 serves the program path, the arguments and
 * error messages; utf8ToWide serves library paths. Two process-wide settings come from outside:
 * the resync callback, which openDebugConsole runs last, and the attribute setter behind
 * applyTitleBarTheme. The callback must be installed before attachConsole, which may open the new
 * console.
 */
#include "host_platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <dwmapi.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <io.h>
#include <iostream>

namespace hostplatform {

namespace {

std::function<void()> &outputResync()
{
    // Built on first use, so it is ready whichever caller comes first.
    static std::function<void()> resync;
    return resync;
}

long systemWindowAttributeSetter(void *window, unsigned long attribute, const void *value, unsigned long size)
{
    return ::DwmSetWindowAttribute(static_cast<HWND>(window), DWORD(attribute), value, DWORD(size));
}

WindowAttributeSetter g_windowAttributeSetter = &systemWindowAttributeSetter;

const wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
const wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

// The light-theme setting as a REG_DWORD; false when it is missing or of another type.
bool readLightThemeSetting(DWORD &value)
{
    // RegGetValueW reads the available room from size and writes back the bytes it used, so it
    // must be set before the call.
    DWORD size = sizeof value;
    const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, RRF_RT_REG_DWORD,
                                          nullptr, &value, &size);
    return status == ERROR_SUCCESS;
}

bool isAbsolute(const std::string &path)
{
    // Only the colon is looked at, so "C:data" counts as absolute just as "C:\data" does.
    if (path.size() >= 2 && path[1] == ':')
        return true;   // a drive letter
    return !path.empty() && (path.front() == '\\' || path.front() == '/');
}

std::string lastErrorText(DWORD error)
{
    wchar_t *buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
    // buffer, hence the cast and the LocalFree. IGNORE_INSERTS leaves placeholders such as %1
    // alone, as no arguments are given for them.
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                              FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, error, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::string text = length ? wideToUtf8(buffer) : std::string();
    ::LocalFree(buffer);
    // System messages end in a line break. If nothing is left, the number stands in: 126 gives
    // "error 126".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(error) : text;
}

} // namespace

void attachConsole()
{
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent())
        openDebugConsole();
}

void openDebugConsole()
{
    // Fails when the process already has a console; the streams and the resync are then left
    // alone.
    if (!::AllocConsole())
        return;
    if (!std::freopen("CONOUT$", "w", stdout))
        ::_dup2(::_fileno(stdout), 1);
    if (!std::freopen("CONOUT$", "w", stderr))
        ::_dup2(::_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    if (outputResync())
        outputResync()();
}

void setOutputResync(std::function<void()> resync)
{
    // Replaces the earlier callback; an empty one turns the resync off, since openDebugConsole
    // tests it before calling.
    outputResync() = std::move(resync);
}

void initializeThreadServices()
{
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void shutdownThreadServices()
{
    ::CoUninitialize();
}

std::string executableFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // On truncation the call answers the full buffer size, so only a smaller length means a
        // whole path. With 260 units, a path of 300 answers 260; the buffer grows to 520 and the
        // next call answers 300.
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);   // truncated: long paths go past MAX_PATH
    }
    const auto separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return {};
    // A program at a drive's root gives "C:"; resolveBesideExecutable puts the backslash back, so
    // "data" becomes "C:\data".
    return wideToUtf8(path.substr(0, separator).c_str());
}

std::string resolveBesideExecutable(const std::string &relativePath)
{
    if (isAbsolute(relativePath))
        return relativePath;
    std::string relative = relativePath;
    for (char &c : relative) {
        if (c == '/')
            c = '\\';   // the loader wants backslashes
    }
    const std::string folder = executableFolder();
    if (folder.empty())
        return relative;
    return folder + (folder.back() == '\\' ? "" : "\\") + relative;
}

std::string wideToUtf8(const wchar_t *text)
{
    if (!text)
        return {};
    // A length of -1 makes the count include the terminator: "abc" gives 4, an empty text 1 and
    // invalid UTF-16 0, so the test below catches the last two together.
    const int length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return {};
    // The characters without their terminator, into exactly that much room.
    std::string utf8(size_t(length - 1), '\0');
    // With an explicit length no terminator is written: "abc" has room for 3 bytes and must answer
    // 3, or the result is "".
    const int converted = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, int(std::wcslen(text)),
                                                utf8.data(), length - 1, nullptr, nullptr);
    return converted == length - 1 ? utf8 : std::string();
}

std::wstring utf8ToWide(const std::string &text)
{
    // The conversion rejects a length of zero, so an empty text is answered before it.
    if (text.empty())
        return {};
    // The byte count is passed instead of -1, so the result counts no terminator and fits the
    // string's size exactly.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(size_t(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

std::vector<std::string> collectEntrypointArguments()
{
    int count = 0;
    // Pointers and texts share one allocation, so a single LocalFree releases them, and only after
    // the last conversion.
    wchar_t **arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!arguments)
        return {};
    std::vector<std::string> result;
    for (int i = 1; i < count; ++i)
        result.push_back(wideToUtf8(arguments[i]));
    ::LocalFree(arguments);
    return result;
}

void setWindowAttributeSetter(WindowAttributeSetter setter)
{
    // Never left null, so applyTitleBarTheme can call it without a check.
    g_windowAttributeSetter = setter ? setter : &systemWindowAttributeSetter;
}

void applyTitleBarTheme(void *window)
{
    DWORD light = 0;
    if (!readLightThemeSetting(light))
        return;
    // The setting speaks of light and the attribute of dark, hence the inversion: 0 gives TRUE, 1
    // gives FALSE. BOOL supplies the four bytes the attribute takes, where a C++ bool would be
    // one.
    const BOOL dark = light == 0 ? TRUE : FALSE;
    g_windowAttributeSetter(window, kImmersiveDarkModeAttribute, &dark, sizeof dark);
}

HostMessage classifyWindowMessage(unsigned message, std::uintptr_t, std::intptr_t)
{
    // The message number alone decides; neither parameter is looked at.
    switch (message) {
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        return HostMessage::ColourisationChanged;
    case WM_FONTCHANGE:
        return HostMessage::FontsChanged;
    default:
        return HostMessage::Other;
    }
}

bool SharedLibrary::open(const std::string &path)
{
    m_handle = ::LoadLibraryW(utf8ToWide(path).c_str());
    if (!m_handle) {
        // The error code is fetched before lastErrorText makes system calls of its own, which
        // could overwrite it.
        m_error = lastErrorText(::GetLastError());
        return false;
    }
    m_error.clear();
    return true;
}

void *SharedLibrary::symbol(const char *name) const
{
    // Null means either that no library is open or that it does not export the name; isOpen tells
    // the two apart.
    return m_handle ? reinterpret_cast<void *>(::GetProcAddress(static_cast<HMODULE>(m_handle), name)) : nullptr;
}

} // namespace hostplatform
