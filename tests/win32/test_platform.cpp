// The Windows system layer in-process: text conversions, the title-bar theme read from the registry
// and set through a recorded window-manager call, and the messages the stand-in engine window keeps.
#include "check.h"
#include "stand_in_engine.h"

#include <windows.h>

#include <vector>

namespace {

struct AttributeCall {
    void *window;
    unsigned long attribute;
    BOOL value;
    unsigned long size;
};

// Shared by all checks here, so each step clears it before the action whose calls it wants to
// count.
std::vector<AttributeCall> g_calls;

long recordAttribute(void *window, unsigned long attribute, const void *value, unsigned long size)
{
    // The value is read only when the size says it is a BOOL. Any other size records -1, which
    // matches neither TRUE nor FALSE in the checks.
    g_calls.push_back({window, attribute, size == sizeof(BOOL) ? *static_cast<const BOOL *>(value) : -1, size});
    return S_OK;
}

const wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
const wchar_t kValue[] = L"AppsUseLightTheme";

// The light-theme setting as a test wants it: a type and its bytes, or no value at all.
void setThemeValue(DWORD type, const void *data, DWORD size)
{
    HKEY key = nullptr;
    // Creates the key if it is missing. This is the current user's real setting, which is why main
    // saves it first and puts it back at the end.
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    // Null data means that the value itself must be absent, so it is deleted and not written
    // empty.
    if (data)
        ::RegSetValueExW(key, kValue, 0, type, static_cast<const BYTE *>(data), size);
    else
        ::RegDeleteValueW(key, kValue);
    ::RegCloseKey(key);
}

void setThemeDword(DWORD value)
{
    setThemeValue(REG_DWORD, &value, sizeof value);
}

void removeThemeValue()
{
    setThemeValue(REG_NONE, nullptr, 0);
}

std::string described(const std::vector<AttributeCall> &calls)
{
    std::string text = std::to_string(calls.size()) + " calls";
    for (const auto &call : calls)
        text += "; attribute " + std::to_string(call.attribute) + " value " + std::to_string(call.value) + " size " +
            std::to_string(call.size);
    return text;
}

std::string hex(const std::string &bytes)
{
    std::string out;
    // Room for two hex digits and the closing NUL.
    char digits[4];
    for (unsigned char byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        out += digits;
    }
    return out;
}

std::string hexWide(const std::wstring &text)
{
    std::string out;
    // Four digits, a space and the closing NUL take six places; a Windows wchar_t has 16 bits, so
    // four digits are enough.
    char digits[8];
    for (wchar_t c : text) {
        std::snprintf(digits, sizeof digits, "%04x ", unsigned(c));
        out += digits;
    }
    return out;
}

// One bad surrogate empties the whole result: "ab" followed by a lone high surrogate must give "",
// not "ab". A valid pair becomes one four-byte sequence: D83D DE00 is 0x10000 + 0xF400 + 0x200 =
// 0x1F600, or f0 9f 98 80.
void wideToUtf8IsStrict()
{
    struct Row {
        const char *name;
        const wchar_t *input;
        std::string expected;
    };
    const Row rows[] = {
        {"absent input", nullptr, ""},
        {"empty input", L"", ""},
        {"one character", L"a", "a"},
        {"Persian text", L"\x0633\x0644\x0627\x0645", "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85"},
        {"a surrogate pair", L"x\xD83D\xDE00", "x\xf0\x9f\x98\x80"},
        {"an unpaired high surrogate", L"ab\xD800", ""},
        {"an unpaired low surrogate", L"\xDC00z", ""},
        {"a reversed pair", L"\xDE00\xD83D", ""},
    };
    for (const Row &row : rows)
        CHECK_EQ(hostplatform::wideToUtf8(row.input), row.expected,
                 std::string(row.name) + ": " + hex(hostplatform::wideToUtf8(row.input)));
}

void utf8ToWideIsLenient()
{
    struct Row {
        const char *name;
        std::string input;
        std::wstring expected;
    };
    // The literals with \xff and \xFFFD are split before "b", since b is a hex digit and would be
    // read as part of the escape. The row with the NUL passes its length, because a plain literal
    // would end at the NUL.
    const Row rows[] = {
        {"empty input", "", L""},
        {"Persian text", "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85", L"\x0633\x0644\x0627\x0645"},
        {"four bytes become a surrogate pair", "\xf0\x9f\x98\x80", L"\xD83D\xDE00"},
        {"an invalid byte becomes a replacement character", "a\xff" "b", L"a\xFFFD" L"b"},
        {"an embedded NUL is kept", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const Row &row : rows)
        CHECK_EQ(hostplatform::utf8ToWide(row.input), row.expected,
                 std::string(row.name) + ": " + hexWide(hostplatform::utf8ToWide(row.input)));
}

void messagesAreClassified()
{
    using hostplatform::HostMessage;
    struct Row {
        UINT message;
        HostMessage expected;
    };
    // The two messages the host reacts to, then others that must not be mistaken for them,
    // WM_SETTINGCHANGE among them.
    const Row rows[] = {
        {WM_DWMCOLORIZATIONCOLORCHANGED, HostMessage::ColourisationChanged},
        {WM_FONTCHANGE, HostMessage::FontsChanged},
        {WM_SETTINGCHANGE, HostMessage::Other},
        {WM_SIZE, HostMessage::Other},
        {WM_CLOSE, HostMessage::Other},
    };
    for (const Row &row : rows)
        CHECK_EQ(hostplatform::classifyWindowMessage(row.message, 0, 0), row.expected,
                 "message " + std::to_string(row.message));
}

void themeFollowsTheRegistryValue(HWND window)
{
    struct Row {
        const char *name;
        DWORD type;
        std::vector<BYTE> data;   // empty: no value
        int expected;             // the value set, or -1 for no call
    };
    // Numbers are stored lowest byte first, so {1, 0, 0, 0} is the DWORD 1. The attribute means
    // dark, the reverse of the registry value: 0 gives TRUE and any other DWORD FALSE. The zero
    // bytes under other types show that the type must match, not just the content.
    const Row rows[] = {
        {"dark (0) sets the attribute to true", REG_DWORD, {0, 0, 0, 0}, TRUE},
        {"light (1) sets it to false", REG_DWORD, {1, 0, 0, 0}, FALSE},
        {"any other number is light", REG_DWORD, {2, 0, 0, 0}, FALSE},
        {"a missing value sets nothing", REG_NONE, {}, -1},
        {"a text value sets nothing", REG_SZ, {'0', 0, 0, 0}, -1},
        {"a 64-bit value sets nothing", REG_QWORD, {0, 0, 0, 0, 0, 0, 0, 0}, -1},
        {"binary bytes set nothing", REG_BINARY, {0, 0, 0, 0}, -1},
    };
    for (const Row &row : rows) {
        // An empty row passes null, which makes setThemeValue delete what the row before it wrote.
        setThemeValue(row.type, row.data.empty() ? nullptr : row.data.data(), DWORD(row.data.size()));
        g_calls.clear();
        hostplatform::applyTitleBarTheme(window);
        if (row.expected < 0) {
            CHECK_EQ(g_calls.size(), 0u, std::string(row.name) + ": " + described(g_calls));
        } else {
            // Tested first in the condition below, so the first call is not read when none was
            // recorded.
            const bool one = g_calls.size() == 1;
            CHECK_EQ(one && g_calls[0].window == window && g_calls[0].attribute == 20 &&
                         g_calls[0].size == sizeof(BOOL) && g_calls[0].value == row.expected,
                     true, std::string(row.name) + ": " + described(g_calls));
        }
    }
}

// Drives a real engine window with messages sent straight to it. No message loop runs here, so the
// posted kFrameReady is not handled and the window stays hidden.
void engineWindowKeepsItsMessages()
{
    // Must come before openWindow, which applies the title-bar theme once while opening; the dark
    // setting is what makes the first recorded value TRUE.
    setThemeDword(0);
    g_calls.clear();
    EngineProject project;
    project.aotLibraryPath = hostplatform::wideToUtf8(check::besideProgram(L"stand_in_app.dll").c_str());
    StandInEngineWindow engineWindow(project, EngineWindowOptions{});
    // Without a window there is no handle to send to, so the remaining checks are left out.
    if (!CHECK(engineWindow.openWindow("tarnel", WindowPoint{10, 10}, WindowSize{640, 360})))
        return;
    const HWND window = engineWindow.handle();
    CHECK_EQ(g_calls.size() == 1 && g_calls[0].window == window && g_calls[0].value == TRUE, true,
             "at creation: " + described(g_calls));

    // The user switches to light mode: the next colourisation message turns the title bar light.
    setThemeDword(1);
    g_calls.clear();
    // SendMessageW returns only after the window has handled the message, so the recorded call can
    // be checked on the next line. The 0 comes from handleMessage itself.
    CHECK_EQ(::SendMessageW(window, WM_DWMCOLORIZATIONCOLORCHANGED, 0xFF336699, TRUE), 0, "result");
    CHECK_EQ(g_calls.size() == 1 && g_calls[0].window == window && g_calls[0].value == FALSE, true,
             "after the message: " + described(g_calls));

    removeThemeValue();
    g_calls.clear();
    ::SendMessageW(window, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    CHECK_EQ(g_calls.size(), 0u, "without a value: " + described(g_calls));

    ::SendMessageW(window, WM_FONTCHANGE, 0, 0);
    ::SendMessageW(window, WM_FONTCHANGE, 0, 0);
    ::SendMessageW(window, WM_SETTINGCHANGE, 0, 0);
    // Both font messages count and the settings message does not, which gives 2.
    CHECK_EQ(engineWindow.fontReloads(), 2, std::to_string(engineWindow.fontReloads()));

    // The system's own call, which wine answers without effect: the recorder is out of the way.
    setThemeDword(0);
    g_calls.clear();
    hostplatform::setWindowAttributeSetter(nullptr);
    hostplatform::applyTitleBarTheme(window);
    hostplatform::setWindowAttributeSetter(&recordAttribute);
    // The recorder is installed again by now, but it was not during the call, so an empty list
    // shows that the call went past it.
    CHECK_EQ(g_calls.size(), 0u, described(g_calls));
    CHECK(::IsWindow(window));
}

// Call it with false before any test changes the setting and with true after the last one. The
// static variables carry the saved type, bytes and size from one call to the other; a value that
// was absent is deleted again.
void keepOriginalTheme(bool restore)
{
    static std::vector<BYTE> data(64);
    static DWORD type = REG_NONE;
    static DWORD size = 0;
    static bool present = false;
    if (!restore) {
        // The size goes in as the buffer's capacity and comes back as the length of the value,
        // which the restoring call then writes.
        size = DWORD(data.size());
        present = ::RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(),
                                 &size) == ERROR_SUCCESS;
    } else {
        setThemeValue(type, present ? data.data() : nullptr, size);
    }
}

} // namespace

int main()
{
    // Saved before anything touches the registry. A failed check only counts and does not end the
    // program, so the restoring call at the end is still reached.
    keepOriginalTheme(false);
    // Installed before any window is themed, since the tests read the recorded calls and not the
    // window's look.
    hostplatform::setWindowAttributeSetter(&recordAttribute);
    wideToUtf8IsStrict();
    utf8ToWideIsLenient();
    messagesAreClassified();
    {
        // A plain system window is enough here, as applyTitleBarTheme is called directly with its
        // handle and no messages are needed.
        const HWND window = ::CreateWindowExW(0, L"STATIC", L"theme", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                              nullptr, ::GetModuleHandleW(nullptr), nullptr);
        CHECK(window);
        themeFollowsTheRegistryValue(window);
        ::DestroyWindow(window);
    }
    engineWindowKeepsItsMessages();
    hostplatform::setWindowAttributeSetter(nullptr);
    keepOriginalTheme(true);
    return check::finish("test_platform");
}
