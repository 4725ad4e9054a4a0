// tarnel.exe as a user starts it: installed in a folder of its own with data\app.so beside it, run
// through CreateProcessW with crafted command lines from another current folder, reporting what it
// saw to a file; and the program file itself: version block, icon group, subsystem.
#include "check.h"
#include "host_platform.h"

#include <windows.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {

using hostplatform::wideToUtf8;

// The root, install and bare paths end in a backslash so that a file name can be appended
// directly. g_elsewhere has none, because it is handed to CreateProcessW as a folder and compared
// with the folder named in the report.
std::wstring g_root;        // scratch folder of this run
std::wstring g_install;     // tarnel.exe with data\app.so
std::wstring g_bare;        // tarnel.exe without its library
std::wstring g_elsewhere;   // the current folder of every run

// Succeeds when the three copies succeed. Folder creation results are ignored here, since a
// missing install or bare folder makes the copy into it fail anyway.
bool prepareFolders()
{
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // The process id in the name keeps two runs at the same time out of each other's folders.
    g_root = std::wstring(temp) + L"tarnel-program-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    g_install = g_root + L"install\\";
    g_bare = g_root + L"bare\\";
    g_elsewhere = g_root + L"elsewhere";
    // Parents come before children in this list, because CreateDirectoryW makes just the last part
    // of a path.
    for (const std::wstring &folder : {g_root, g_install, g_install + L"data", g_bare, g_elsewhere})
        ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring program = check::besideProgram(L"tarnel.exe");
    return ::CopyFileW(program.c_str(), (g_install + L"tarnel.exe").c_str(), FALSE) &&
        ::CopyFileW(program.c_str(), (g_bare + L"tarnel.exe").c_str(), FALSE) &&
        ::CopyFileW(check::besideProgram(L"stand_in_app.dll").c_str(), (g_install + L"data\\app.so").c_str(), FALSE);
}

// Files go first and inner folders before outer ones, because RemoveDirectoryW refuses a folder
// that still holds something. Results are ignored, so this also works after a preparation that
// stopped half way.
void removeFolders()
{
    for (const std::wstring &file : {g_install + L"data\\app.so", g_install + L"tarnel.exe", g_bare + L"tarnel.exe",
                                     g_root + L"report.txt"})
        ::DeleteFileW(file.c_str());
    for (const std::wstring &folder : {g_install + L"data", g_install, g_bare, g_elsewhere, g_root})
        ::RemoveDirectoryW(folder.c_str());
}

struct Run {
    // Keeps this value when the program could not be started, so neither an expected 0 nor an
    // expected 1 can match by accident.
    DWORD exitCode = 0xFFFFFFFF;
    std::vector<std::string> lines;

    bool has(const std::string &line) const
    {
        for (const auto &l : lines)
            if (l == line)
                return true;
        return false;
    }
    bool hasPrefix(const std::string &prefix) const
    {
        // rfind with position 0 can match at the start of the line alone, which makes it a
        // starts-with test.
        for (const auto &l : lines)
            if (l.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    std::string text() const
    {
        std::string all = "exit " + std::to_string(exitCode);
        for (const auto &l : lines)
            all += " | " + l;
        return all;
    }
    // Decodes the report lines that carry an argument as pairs of hex digits: "argument 6162"
    // gives "ab", and "argument " with nothing after it gives an empty string that still takes its
    // place. The blank in the prefix keeps the count line, "arguments 2", out of the list.
    std::vector<std::string> arguments() const
    {
        std::vector<std::string> list;
        for (const auto &l : lines) {
            if (l.rfind("argument ", 0) != 0)
                continue;
            std::string bytes;
            for (size_t i = 9; i + 1 < l.size(); i += 2)
                bytes += char(std::stoi(l.substr(i, 2), nullptr, 16));
            list.push_back(bytes);
        }
        return list;
    }
};

// Starts the program and collects its exit code and report. The settings travel through this
// process's own environment, which the child inherits. A null `fail` deletes that variable, so a
// failure asked for by one run does not leak into the next, and deleting the old report first
// keeps stale lines out of the result.
Run run(const std::wstring &program, std::wstring commandLine, const wchar_t *fail = nullptr)
{
    const std::wstring report = g_root + L"report.txt";
    ::DeleteFileW(report.c_str());
    ::SetEnvironmentVariableW(L"TARNEL_STAND_IN_REPORT", report.c_str());
    ::SetEnvironmentVariableW(L"TARNEL_STAND_IN_FAIL", fail);
    ::SetEnvironmentVariableW(L"TARNEL_STAND_IN_CLOSE_MS", L"100");

    Run result;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The program path is given apart from the command line, so the first word of the command line
    // can be anything. CreateProcessW may write into the command line buffer, hence the by-value
    // string and data().
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          g_elsewhere.c_str(), &startup, &process)) {
        result.lines.push_back("CreateProcessW failed " + std::to_string(::GetLastError()));
        return result;
    }
    // Only a guard against a hung program, far beyond what a start takes.
    if (::WaitForSingleObject(process.hProcess, 180000) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.hProcess, 99);
        result.lines.push_back("did not end");
    }
    ::GetExitCodeProcess(process.hProcess, &result.exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);

    // Binary mode keeps the bytes as written. If the program wrote no report the stream fails to
    // open and no lines are added, so the checks on lines fail with just the exit code in their
    // text.
    std::ifstream file(report.c_str(), std::ios::binary);
    for (std::string line; std::getline(file, line);)
        result.lines.push_back(line);
    return result;
}

// Quotes make empty items visible in a failure message: an empty argument followed by b prints as
// ["","b",].
std::string listed(const std::vector<std::string> &list)
{
    std::string text = "[";
    for (const auto &item : list)
        text += "\"" + item + "\",";
    return text + "]";
}

void argumentsArriveAsUtf8InTheirPlaces()
{
    const std::wstring program = g_install + L"tarnel.exe";
    const std::wstring quoted = L"\"" + program + L"\"";
    struct Row {
        const char *name;
        std::wstring commandLine;
        std::vector<std::string> expected;
    };
    // A word holding an unpaired surrogate is expected to be replaced whole, so a\xDC00 becomes ""
    // and not "a", and the words after it keep their positions. The unquoted blank in the
    // player-source row splits it into two arguments, as on any command line.
    const Row rows[] = {
        {"none", quoted, {}},
        {"a and b", quoted + L" a b", {"a", "b"}},
        {"a quoted argument with a space", quoted + L" \"a b\"", {"a b"}},
        {"an empty quoted argument keeps its place", quoted + L" \"\" b", {"", "b"}},
        {"Persian text", quoted + L" \x0633\x0644\x0627\x0645", {"\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85"}},
        {"an unpaired surrogate becomes empty in its place", quoted + L" x \xD800 z", {"x", "", "z"}},
        {"an unpaired surrogate first", quoted + L" a\xDC00 --flag", {"", "--flag"}},
        {"the first word is never passed, whatever it says", L"tarnel a", {"a"}},
        {"a player-source argument passes as it is", quoted + L" --player-source-file=C:\\x y.json",
         {"--player-source-file=C:\\x", "y.json"}},
    };
    for (const Row &row : rows) {
        const Run result = run(program, row.commandLine);
        CHECK_EQ(result.exitCode, 0u, std::string(row.name) + ": " + result.text());
        // The count line and the decoded list must both agree with the row, so an argument that is
        // counted but not listed, or the reverse, fails too.
        CHECK_EQ(result.has("arguments " + std::to_string(row.expected.size())) && result.arguments() == row.expected,
                 true, std::string(row.name) + ": " + listed(result.arguments()));
    }
}

void programFindsItsDataFromAnotherFolder()
{
    const Run result = run(g_install + L"tarnel.exe", L"tarnel");
    // Proves that the run really had another current folder; without this the library check below
    // would say nothing about how the data is found.
    CHECK_EQ(result.has("current folder " + wideToUtf8(g_elsewhere.c_str())), true, result.text());
    CHECK_EQ(result.has("library Corvane"), true, result.text());
    // INVALID_FILE_ATTRIBUTES means the path does not exist: the run must not have made a data
    // folder under its current folder.
    CHECK_EQ(::GetFileAttributesW((g_elsewhere + L"\\data").c_str()), INVALID_FILE_ATTRIBUTES, "data elsewhere");
}

void windowIsHiddenUntilItsFirstFrameAndClosingEndsWithZero()
{
    const Run result = run(g_install + L"tarnel.exe", L"tarnel");
    CHECK_EQ(result.exitCode, 0u, result.text());
    // At 96 DPI the logical origin and size are the window's pixels.
    CHECK_EQ(result.has("window 10,10 1280x720 dpi 96"), true, result.text());
    // has() tests presence and not order, so the sequence is read from the visible flags inside
    // the two lines: 0 at the first frame, 1 once shown.
    CHECK_EQ(result.has("first frame visible=0"), true, result.text());
    CHECK_EQ(result.has("shown visible=1"), true, result.text());
    CHECK_EQ(result.has("destroyed"), true, result.text());
    // The manifest's awareness is the process's: per monitor (PROCESS_PER_MONITOR_DPI_AWARE).
    CHECK_EQ(result.has("dpi awareness process=2 thread=2"), true, result.text());
}

// Covers two causes, a folder without the library and a window that is refused on request, and
// expects exit code 1 for both.
void failuresEndWithOneAndShowNothing()
{
    const Run missing = run(g_bare + L"tarnel.exe", L"tarnel");
    CHECK_EQ(missing.exitCode, 1u, missing.text());
    CHECK_EQ(missing.hasPrefix("library missing"), true, missing.text());
    CHECK_EQ(!missing.hasPrefix("window") && !missing.hasPrefix("first frame") && !missing.hasPrefix("shown"), true,
             missing.text());

    const Run refused = run(g_install + L"tarnel.exe", L"tarnel", L"window");
    CHECK_EQ(refused.exitCode, 1u, refused.text());
    CHECK_EQ(refused.has("window refused"), true, refused.text());
    // The "window" prefix is not tested here as it is above, because the expected line "window
    // refused" itself starts with it.
    CHECK_EQ(!refused.hasPrefix("first frame") && !refused.hasPrefix("shown"), true, refused.text());
}

std::string versionString(const std::vector<BYTE> &block, const std::wstring &translation, const wchar_t *name)
{
    void *value = nullptr;
    UINT length = 0;
    const std::wstring query = L"\\StringFileInfo\\" + translation + L"\\" + name;
    if (!::VerQueryValueW(block.data(), query.c_str(), &value, &length) || !value)
        return "<none>";
    return wideToUtf8(static_cast<const wchar_t *>(value));
}

// Reads the program beside the test and not the installed copy, so it does not depend on
// prepareFolders.
void versionBlockIsThePrograms()
{
    const std::wstring program = check::besideProgram(L"tarnel.exe");
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), &ignored);
    if (!CHECK(size > 0))
        return;
    std::vector<BYTE> block(size);
    if (!CHECK(::GetFileVersionInfoW(program.c_str(), 0, size, block.data())))
        return;

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    if (CHECK(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) && fixed)) {
        auto dotted = [](DWORD high, DWORD low) {
            return std::to_string(HIWORD(high)) + '.' + std::to_string(LOWORD(high)) + '.' +
                std::to_string(HIWORD(low)) + '.' + std::to_string(LOWORD(low));
        };
        const std::string file = dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
        const std::string product = dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
        CHECK_EQ(file, "1.2.2.5", file);
        CHECK_EQ(product, "1.2.2.5", product);
        CHECK_EQ(fixed->dwFileType, DWORD(VFT_APP), std::to_string(fixed->dwFileType));
    }

    // Laid over the bytes of the version block, so the two WORDs must stay in this order with
    // nothing between them.
    struct Translation {
        WORD language;
        WORD codePage;
    } *translations = nullptr;
    // The length is in bytes and must cover one entry at least, because translations[0] is read
    // below.
    if (!CHECK(::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translations),
                                &length) && length >= sizeof(Translation)))
        return;
    wchar_t key[16];
    // Eight hex digits, language first, name the string table: 0x0409 with 0x04b0 gives
    // "040904b0".
    std::swprintf(key, 16, L"%04x%04x", translations[0].language, translations[0].codePage);
    const struct {
        const wchar_t *name;
        const char *expected;
    } strings[] = {
        {L"FileVersion", "1.2.2+5"},    {L"ProductVersion", "1.2.2+5"}, {L"CompanyName", "co.halvenmore"},
        {L"FileDescription", "tarnel"}, {L"InternalName", "tarnel"},    {L"ProductName", "tarnel"},
        {L"OriginalFilename", "tarnel.exe"},
    };
    for (const auto &entry : strings) {
        const std::string value = versionString(block, key, entry.name);
        CHECK_EQ(value, entry.expected, wideToUtf8(entry.name) + " = " + value);
    }
}

void programIsAGuiProgramWithItsIcon()
{
    const std::wstring program = check::besideProgram(L"tarnel.exe");
    std::ifstream file(program.c_str(), std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    WORD subsystem = 0;
    if (bytes.size() > sizeof(IMAGE_DOS_HEADER)) {
        const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(bytes.data());
        // The offset comes from the file, so the whole header must fit into the bytes read before
        // it is looked at. When a test here fails, subsystem stays 0 and the comparison below
        // fails.
        if (dos->e_magic == IMAGE_DOS_SIGNATURE && size_t(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64) <= bytes.size()) {
            const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS64 *>(bytes.data() + dos->e_lfanew);
            if (nt->Signature == IMAGE_NT_SIGNATURE)
                subsystem = nt->OptionalHeader.Subsystem;
        }
    }
    CHECK_EQ(subsystem, WORD(IMAGE_SUBSYSTEM_WINDOWS_GUI), std::to_string(subsystem));

    // Loading as data maps the resources without running any of the program's code.
    HMODULE image = ::LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!CHECK(image))
        return;
    CHECK(::FindResourceW(image, MAKEINTRESOURCEW(101), RT_GROUP_ICON));
    // The manifest asks for the second per-monitor mode, which wine reports as plain per-monitor.
    std::string manifest;
    // In a program file Windows reads the manifest from resource number 1. If it is absent the
    // string stays empty and each part below is reported.
    if (HRSRC resource = ::FindResourceW(image, MAKEINTRESOURCEW(1), RT_MANIFEST)) {
        // Resource data has no terminating null, so its length has to come from SizeofResource.
        if (HGLOBAL loaded = ::LoadResource(image, resource))
            manifest.assign(static_cast<const char *>(::LockResource(loaded)), ::SizeofResource(image, resource));
    }
    // The parts are compared as exact text, so another spacing or attribute order in the manifest
    // also fails.
    for (const char *part : {"<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2<",
                             "level=\"asInvoker\" uiAccess=\"false\"", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        CHECK_EQ(manifest.find(part) != std::string::npos, true, std::string(part) + " in the manifest");
    ::FreeLibrary(image);
}

} // namespace

int main()
{
    // The four tests that start the program need the folders. The two after them read the built
    // file, so they run even when preparation fails, and the clean-up runs in both cases.
    if (CHECK(prepareFolders())) {
        argumentsArriveAsUtf8InTheirPlaces();
        programFindsItsDataFromAnotherFolder();
        windowIsHiddenUntilItsFirstFrameAndClosingEndsWithZero();
        failuresEndWithOneAndShowNothing();
    }
    versionBlockIsThePrograms();
    programIsAGuiProgramWithItsIcon();
    removeFolders();
    return check::finish("test_program");
}
