#pragma once
// What the host needs from the operating system, without the toolkit: the console and thread
// services of the process, the folder of the program, its arguments as UTF-8, shared libraries, the
// title-bar theme and the window messages the engine window reacts to. One implementation per
// system: host_platform_win32.cpp and host_platform_posix.cpp.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hostplatform {

// Joins the console of the parent process; failing that, a process under a debugger gets a console
// of its own (openDebugConsole). On POSIX the streams are inherited and this does nothing.
void attachConsole();

// Gives the process a new console and points the standard output and error streams at it. Without
// a console window (POSIX) it does nothing.
void openDebugConsole();

// Run after openDebugConsole has pointed the streams at a new console, so that the engine can
// resynchronise its own output streams. Installed by the engine layer; empty by default.
void setOutputResync(std::function<void()> resync);

// Per-thread system services the window needs: COM as a single-threaded apartment on Windows. The
// result is not checked.
void initializeThreadServices();
void shutdownThreadServices();

// The folder holding the running program, without a trailing separator; empty when unknown.
std::string executableFolder();

// Resolves a path given relative to the program's folder; an absolute path stays as it is.
std::string resolveBesideExecutable(const std::string &relativePath);

// Every command-line argument of the process after the program path, in order, as UTF-8, read from
// the process itself. One that cannot be converted becomes an empty text and keeps its place; a
// command line that cannot be read gives no arguments.
std::vector<std::string> collectEntrypointArguments();

#ifdef _WIN32
// Strict: null, empty and invalid UTF-16 (an unpaired surrogate) all give "".
std::string wideToUtf8(const wchar_t *text);
// Lenient: invalid sequences become U+FFFD.
std::wstring utf8ToWide(const std::string &text);
#endif

// The window manager's attribute that makes a title bar dark (a 4-byte boolean).
constexpr unsigned long kImmersiveDarkModeAttribute = 20;

// The call that sets a window-manager attribute of a native window; answers an HRESULT-like status.
using WindowAttributeSetter = long (*)(void *window, unsigned long attribute, const void *value,
                                       unsigned long size);

// Replaces the system's attribute call, so tests can record what the theme sets; null restores it.
void setWindowAttributeSetter(WindowAttributeSetter setter);

// Makes the title bar of `window` (a native handle) dark or light as the user's app theme says.
// Nothing is set when the setting cannot be read, and nowhere without such a title bar (POSIX).
void applyTitleBarTheme(void *window);

// The messages of a top-level window that stay the host's while the engine owns the window.
enum class HostMessage {
    Other,
    ColourisationChanged,   // apply the title-bar theme again
    FontsChanged,           // the engine reloads the system fonts
};

// Classifies a native window message; on POSIX every message is Other.
HostMessage classifyWindowMessage(unsigned message, std::uintptr_t wparam, std::intptr_t lparam);

// A loaded shared library. It stays loaded for the rest of the process once opened: the objects it
// registers with the toolkit must outlive every window.
class SharedLibrary {
public:
    // `path` is UTF-8.
    bool open(const std::string &path);
    void *symbol(const char *name) const;
    const std::string &errorText() const { return m_error; }
    bool isOpen() const { return m_handle != nullptr; }

private:
    void *m_handle = nullptr;
    std::string m_error;
};

} // namespace hostplatform
