// Names, by file and line, every fixed colour of the application's own theme (the Theme:: roles
// kPrimary, kOnSurface and the rest, its accent gradient and its palette) in the code of the widgets
// that a themed experience covers. Those widgets draw through the theme value (AppTheme::of), so an
// experience's theme reaches each of them; a fixed colour there stays plain on a themed page. The
// few uses that keep the application's colour on purpose stand, each with its reason, in the allowed
// list. Exits with 1 when it finds one outside the list, or a listed use that is no longer there.
//
//   theme-check <application source folder> <allowed list>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "code_text.h"

namespace fs = std::filesystem;

namespace {

using codetext::squeezed;

// The widgets a theme covers, by path under the application's folder (a folder ends in '/'): the
// detail page with its tabs, the collection page's own widgets, the shared pieces those pages are
// built of, and the dialogs and sheets a page opens, which wear its theme.
const char *const kCovered[] = {
    "features/detail/",
    "features/collections/collection_detail_screen.cpp",
    "shared/layout.cpp",
    "shared/controls.cpp",
    "shared/state_widgets.cpp",
    "shared/overlays.cpp",
};

// The application's colours that a theme value carries in its roles.
const char *const kFixedColours[] = {
    "kPrimary", "kSecondary", "kTertiary", "kError",   "kSurface", "kBackground", "kOnSurface", "kOnSurfaceMuted",
    "kOnPrimary", "kSeed",   "kLightAccent", "accentGradient", "palette",
};

struct Allowed {
    std::string path;
    std::string code;   // the line as it stands, spaces squeezed
    std::string reason;
    bool seen = false;
};

struct Finding {
    std::string path;
    int line;
    std::string token;
    std::string code;
};

bool isCovered(const std::string &path)
{
    return std::any_of(std::begin(kCovered), std::end(kCovered), [&path](const std::string &covered) {
        return covered.back() == '/' ? path.compare(0, covered.size(), covered) == 0 : path == covered;
    });
}

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Each "Theme::" followed by one of the fixed colours, in the code outside comments and literals.
std::vector<Finding> findingsIn(const std::string &path, const std::string &text)
{
    const std::string code = codetext::codeOnly(text);
    const std::vector<std::string> lines = linesOf(text);
    std::vector<Finding> findings;
    const std::string scope = "Theme::";
    for (size_t at = code.find(scope); at != std::string::npos; at = code.find(scope, at + 1)) {
        if (at > 0 && (codetext::isWordChar(code[at - 1]) || code[at - 1] == ':'))
            continue;   // AppTheme::, or another namespace's Theme
        size_t end = at + scope.size();
        while (end < code.size() && codetext::isWordChar(code[end]))
            ++end;
        const std::string name = code.substr(at + scope.size(), end - at - scope.size());
        if (std::find(std::begin(kFixedColours), std::end(kFixedColours), name) == std::end(kFixedColours))
            continue;
        const int line = int(std::count(code.begin(), code.begin() + std::ptrdiff_t(at), '\n')) + 1;
        findings.push_back({path, line, scope + name, squeezed(lines[size_t(line - 1)])});
    }
    return findings;
}

// The list: "path: code" on a line of its own, its reason indented on the next; '#' starts a comment.
bool readAllowed(const fs::path &file, std::vector<Allowed> &allowed)
{
    std::ifstream in(file);
    if (!in)
        return false;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.front() == '#')
            continue;
        if (std::isspace(static_cast<unsigned char>(line.front()))) {
            if (allowed.empty())
                return false;
            allowed.back().reason += (allowed.back().reason.empty() ? "" : " ") + squeezed(line);
            continue;
        }
        const size_t colon = line.find(": ");
        if (colon == std::string::npos)
            return false;
        allowed.push_back({line.substr(0, colon), squeezed(line.substr(colon + 2)), {}});
    }
    return std::all_of(allowed.begin(), allowed.end(), [](const Allowed &entry) { return !entry.reason.empty(); });
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: theme-check <application source folder> <allowed list>\n";
        return 2;
    }
    const fs::path root(argv[1]);
    if (!fs::is_directory(root)) {
        std::cerr << "theme-check: " << root.string() << " is not a folder\n";
        return 2;
    }
    std::vector<Allowed> allowed;
    if (!readAllowed(argv[2], allowed)) {
        std::cerr << "theme-check: " << argv[2] << " is not a list of uses, each with its reason\n";
        return 2;
    }
    int faults = 0;
    for (const fs::path &file : codetext::sourcesUnder(root)) {
        const std::string path = file.lexically_relative(root).generic_string();
        if (!isCovered(path))
            continue;
        for (const Finding &finding : findingsIn(path, codetext::textOf(file))) {
            const auto listed = std::find_if(allowed.begin(), allowed.end(), [&finding](const Allowed &entry) {
                return entry.path == finding.path && entry.code == finding.code;
            });
            if (listed != allowed.end()) {
                listed->seen = true;
                continue;
            }
            std::cout << file.string() << ':' << finding.line << ": " << finding.token
                      << " keeps the application's colour where the theme reaches; read AppTheme::of\n";
            ++faults;
        }
    }
    for (const Allowed &entry : allowed) {
        if (entry.seen)
            continue;
        std::cout << (root / entry.path).string() << ": the allowed use \"" << entry.code << "\" is no longer there\n";
        ++faults;
    }
    if (faults > 0) {
        std::cout << faults << " fixed theme colour(s) or stale allowance(s)\n";
        return 1;
    }
    return 0;
}
