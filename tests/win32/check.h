#pragma once
// The Windows tests' own small harness: each check prints when it fails, the program ends with
// "N passed, N failed" and a non-zero exit code when anything failed.
#include <windows.h>

#include <cstdio>
#include <string>

namespace check {

inline int &passed()
{
    static int count = 0;
    return count;
}

inline int &failed()
{
    static int count = 0;
    return count;
}

inline bool record(bool ok, const char *file, int line, const std::string &what)
{
    if (ok) {
        ++passed();
    } else {
        ++failed();
        std::printf("FAIL %s:%d: %s\n", file, line, what.c_str());
        std::fflush(stdout);
    }
    return ok;
}

inline int finish(const char *program)
{
    std::printf("%s: %d passed, %d failed\n", program, passed(), failed());
    std::fflush(stdout);
    return failed() == 0 ? 0 : 1;
}

// A file in the folder of the running test program, where the build puts everything it tests.
inline std::wstring besideProgram(const wchar_t *name)
{
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring program(path, length);
    return program.substr(0, program.find_last_of(L'\\') + 1) + name;
}

} // namespace check

#define CHECK(condition) check::record(bool(condition), __FILE__, __LINE__, #condition)
// `shown` says what was compared, for the failure line.
#define CHECK_EQ(actual, expected, shown)                                                          \
    check::record((actual) == (expected), __FILE__, __LINE__,                                       \
                  std::string(#actual " == " #expected "; got ") + (shown))
