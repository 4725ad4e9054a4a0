/*
 * Reads the program's path and arguments from /proc and loads shared libraries with dlopen, while
 * the console, thread-service and title-bar calls have empty bodies. resolveBesideExecutable
 * builds on executableFolder and gives the path back unchanged when the folder is unknown. Each
 * argument is checked by isValidUtf8 on its own, so a bad one blanks only itself.
 */
#include "host_platform.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace hostplatform {

namespace {

// Well-formed UTF-8: no overlong forms, surrogates or values above U+10FFFF.
bool isValidUtf8(const std::string &text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p;
        int extra = 0;
        char32_t value = 0;
        if (lead < 0x80) {
            ++p;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            value = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            value = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            value = lead & 0x07;
        } else {
            // A stray continuation byte (0x80 to 0xBF) or a lead from 0xF8 up starts no sequence.
            return false;
        }
        // The sequence needs extra + 1 bytes: with two left, a three-byte form gives 2 <= 2 and
        // fails before p[2] is read.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            // Six payload bits per byte: E2 82 AC starts at 2, becomes 130, then 8364, which is
            // U+20AC.
            value = (value << 6) | (p[i] & 0x3F);
        }
        // Indexed by extra, the smallest value that needs that many continuation bytes. C0 80
        // decodes to 0, below 0x80, and is refused as overlong.
        static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (value < kSmallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

} // namespace

void attachConsole()
{
}

void openDebugConsole()
{
}

void setOutputResync(std::function<void()>)
{
}

void initializeThreadServices()
{
}

void shutdownThreadServices()
{
}

std::string executableFolder()
{
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the string below is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return {};
    std::string path(buffer, size_t(length));
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    // A program in the root folder keeps "/", because cutting at 0 would give the empty text that
    // means unknown.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string resolveBesideExecutable(const std::string &relativePath)
{
    if (!relativePath.empty() && relativePath.front() == '/')
        return relativePath;
    const std::string folder = executableFolder();
    if (folder.empty())
        return relativePath;
    return folder + (folder.back() == '/' ? "" : "/") + relativePath;
}

std::vector<std::string> collectEntrypointArguments()
{
    // The kernel's copy of argv: every argument ends in a NUL, an empty one included.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    if (!file)
        return {};
    const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    bool programPath = true;
    // Each round steps past one NUL: "prog", NUL, "a", NUL, NUL gives the program path, then "a",
    // then an empty argument.
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        std::string argument = all.substr(start, end - start);
        if (!programPath)
            arguments.push_back(isValidUtf8(argument) ? std::move(argument) : std::string());
        programPath = false;
        start = end + 1;
    }
    return arguments;
}

void setWindowAttributeSetter(WindowAttributeSetter)
{
}

void applyTitleBarTheme(void *)
{
}

HostMessage classifyWindowMessage(unsigned, std::uintptr_t, std::intptr_t)
{
    return HostMessage::Other;
}

bool SharedLibrary::open(const std::string &path)
{
    // RTLD_NOW resolves the library's symbols at load, so a missing one fails here and not at its
    // first call; RTLD_LOCAL keeps its symbols from serving libraries loaded later.
    m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        // dlerror clears its message when read, so it is asked once and the pointer kept.
        const char *reason = ::dlerror();
        m_error = reason ? reason : "unknown error";
        return false;
    }
    m_error.clear();
    return true;
}

void *SharedLibrary::symbol(const char *name) const
{
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

} // namespace hostplatform
