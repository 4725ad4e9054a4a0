#pragma once
// What the host needs from the operating system, without the toolkit: the console and thread
// services of the process, the folder of the program, its arguments as UTF-8 and shared libraries.
// One implementation per system; this machine builds the POSIX one.
#include <string>
#include <vector>

namespace hostplatform {

// Joins the console of the parent process when there is one (on POSIX the streams are inherited).
void attachConsole();

// Per-thread system services the window needs (COM on Windows); the result is not checked.
void initializeThreadServices();
void shutdownThreadServices();

// The folder holding the running program, without a trailing separator; empty when unknown.
std::string executableFolder();

// Resolves a path given relative to the program's folder; an absolute path stays as it is.
std::string resolveBesideExecutable(const std::string &relativePath);

// Every argument after the program path, in order, as UTF-8. One that is not valid UTF-8 becomes an
// empty text and keeps its place.
std::vector<std::string> entrypointArguments(int argc, const char *const *argv);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool isValidUtf8(const std::string &text);

// A loaded shared library. It stays loaded for the rest of the process once opened: the objects it
// registers with the toolkit must outlive every window.
class SharedLibrary {
public:
    bool open(const std::string &path);
    void *symbol(const char *name) const;
    const std::string &errorText() const { return m_error; }
    bool isOpen() const { return m_handle != nullptr; }

private:
    void *m_handle = nullptr;
    std::string m_error;
};

} // namespace hostplatform
