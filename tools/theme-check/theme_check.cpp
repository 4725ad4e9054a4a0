// Names, by file and line, every fixed colour in the code of the widgets a themed experience reaches:
// the application's own theme colours (the Theme:: roles kPrimary, kOnSurface and the rest, its
// accent gradient and its palette) and colours written as values (0xFF202A3E, QColor(19, 29, 50),
// qRgb, "#131D32", Qt's named hues). Those widgets draw through the theme value (AppTheme::of), so an
// experience's theme reaches each of them; a fixed colour there stays plain on a themed page. White
// and black at an alpha are shades that read alike on every ground, and pass.
//
// Which widgets a theme reaches follows from the code, not from a list: a file of the widget floors
// (shared/, features/) is reached when it reads the theme value or an experience's scope, or when a
// reached file builds what it holds: it includes the file's header, which brings in the header's own
// unit. An entry header (open_*.h) brings in only the units behind it that open a sheet or a dialog,
// which lie over the page and wear its theme; a page pushed on the navigator leaves the theme behind.
// The themes themselves (the experiences, the theme value and its defaults) are where the colours
// come from and are not read.
//
// The few uses that keep a fixed colour on purpose stand, each with its reason, in the allowed list.
// Exits with 1 when it finds one outside the list, or a listed use that is no longer there.
//
//   theme-check <application source folder> <allowed list>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "code_text.h"

namespace fs = std::filesystem;

namespace {

using codetext::squeezed;

// The application's colours that a theme value carries in its roles.
const char *const kFixedColours[] = {
    "kPrimary", "kSecondary", "kTertiary", "kError",   "kSurface", "kBackground", "kOnSurface", "kOnSurfaceMuted",
    "kOnPrimary", "kSeed",   "kLightAccent", "accentGradient", "palette",
};

// What a widget reads when it draws on the theme value or on an experience's scope.
const std::regex kReadsTheTheme(
    R"(\b(AppTheme::of|followTheme|followThemeText|AppThemeWatcher|DetailLooks?|themedLook|ExperienceScopeWatcher)\b)"
    R"(|\b\w+Scope::(isThemed|isActive|isOpened|worldOf|houseOf|maybeOf)\b)");
// What opens a sheet or a dialog over the page.
const std::regex kOpensOverThePage(
    R"(\b(showModalBottomSheet|showAppDialog|showConfirmDialog|showDraggableBottomSheet|openDraggableSheet|openModal)\b)");

// A colour written as its value; a neutral white or black (all channels 0 or all 255) is a shade.
const std::regex kHexColour(R"(\b0[xX]([0-9A-Fa-f]{8}|[0-9A-Fa-f]{6})[uUlL]*\b)");
const std::regex kChannelColour(R"(\b(QColor|QColor::fromRgb|QColor::fromRgba|qRgb|qRgba)\s*\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+))");
const std::regex kNamedHue(R"(\bQt::(red|green|blue|cyan|magenta|yellow|gray|lightGray|darkGray|darkRed|darkGreen)"
                           R"(|darkBlue|darkCyan|darkMagenta|darkYellow)\b)");
const std::regex kStringColour(R"(#([0-9A-Fa-f]{8}|[0-9A-Fa-f]{6})\b)");

bool isWidgetFloor(const std::string &path)
{
    return path.rfind("shared/", 0) == 0 || path.rfind("features/", 0) == 0;
}

// The themes' own homes: each experience's looks, and the theme value with its defaults.
bool isTheme(const std::string &path)
{
    return path.rfind("features/special_experience/", 0) == 0 || path.rfind("shared/app_theme.", 0) == 0
        || path == "shared/detail_page_roles.h";
}

bool isEntryHeader(const std::string &path)
{
    return fs::path(path).filename().string().rfind("open_", 0) == 0;
}

struct Source {
    std::string text;
    std::string code;       // comments and literals blanked
    std::string literals;   // comments blanked, literals kept
    std::vector<std::pair<std::string, int>> includes;   // resolved to paths under the root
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
    std::string what;
    std::string code;
};

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

int lineAt(const std::string &code, size_t at)
{
    return int(std::count(code.begin(), code.begin() + std::ptrdiff_t(at), '\n')) + 1;
}

using Sources = std::map<std::string, Source>;

Sources readSources(const fs::path &root)
{
    Sources sources;
    for (const fs::path &file : codetext::sourcesUnder(root)) {
        Source source;
        source.text = codetext::textOf(file);
        source.code = codetext::codeOnly(source.text);
        source.literals = codetext::codeOnly(source.text, true);
        sources[file.lexically_relative(root).generic_string()] = std::move(source);
    }
    for (auto &[path, source] : sources) {
        for (const auto &[name, line] : codetext::quotedIncludes(source.text)) {
            // As the compiler looks: beside the including file, then from the root.
            for (const fs::path &candidate : {fs::path(path).parent_path() / name, fs::path(name)}) {
                const std::string resolved = candidate.lexically_normal().generic_string();
                if (sources.count(resolved)) {
                    source.includes.emplace_back(resolved, line);
                    break;
                }
            }
        }
    }
    return sources;
}

bool includes(const Source &source, const std::string &header)
{
    return std::any_of(source.includes.begin(), source.includes.end(),
                       [&header](const auto &include) { return include.first == header; });
}

// What including `header` brings into a widget: the header and the units behind it.
std::vector<std::string> broughtIn(const Sources &sources, const std::string &header)
{
    std::vector<std::string> files{header};
    const fs::path stem = fs::path(header).replace_extension();
    if (!isEntryHeader(header)) {
        for (const char *extension : {".cpp", ".cc"}) {
            const std::string unit = stem.generic_string() + extension;
            if (sources.count(unit))
                files.push_back(unit);
        }
        return files;
    }
    const std::string folder = fs::path(header).parent_path().generic_string();
    for (const auto &[path, source] : sources) {
        if (path != header && fs::path(path).parent_path().generic_string() == folder && includes(source, header)
            && std::regex_search(source.code, kOpensOverThePage))
            files.push_back(path);
    }
    return files;
}

std::set<std::string> reachedFiles(const Sources &sources)
{
    std::set<std::string> reached;
    std::vector<std::string> queue;
    const auto reach = [&](const std::string &path) {
        if (isWidgetFloor(path) && !isTheme(path) && reached.insert(path).second)
            queue.push_back(path);
    };
    for (const auto &[path, source] : sources) {
        if (std::regex_search(source.code, kReadsTheTheme))
            reach(path);
    }
    while (!queue.empty()) {
        const std::string path = queue.back();
        queue.pop_back();
        for (const auto &[header, line] : sources.at(path).includes) {
            for (const std::string &file : broughtIn(sources, header))
                reach(file);
        }
        // A header's own unit holds what the header declares.
        const fs::path file(path);
        if (file.extension() == ".h") {
            for (const std::string &unit : broughtIn(sources, path))
                reach(unit);
        }
    }
    return reached;
}

// Each "Theme::" followed by one of the fixed colours, and each colour written as a value, in the
// code outside comments (a colour in a string counts: a style sheet's).
std::vector<Finding> findingsIn(const std::string &path, const Source &source)
{
    const std::string &code = source.code;
    const std::vector<std::string> lines = linesOf(source.text);
    std::vector<Finding> findings;
    const auto found = [&](size_t at, const std::string &what) {
        const int line = lineAt(code, at);
        findings.push_back({path, line, what, squeezed(lines[size_t(line - 1)])});
    };
    const std::string scope = "Theme::";
    for (size_t at = code.find(scope); at != std::string::npos; at = code.find(scope, at + 1)) {
        if (at > 0 && (codetext::isWordChar(code[at - 1]) || code[at - 1] == ':'))
            continue;   // AppTheme::, or another namespace's Theme
        size_t end = at + scope.size();
        while (end < code.size() && codetext::isWordChar(code[end]))
            ++end;
        const std::string name = code.substr(at + scope.size(), end - at - scope.size());
        if (std::find(std::begin(kFixedColours), std::end(kFixedColours), name) != std::end(kFixedColours))
            found(at, scope + name + " keeps the application's colour");
    }
    for (const std::regex *pattern : {&kHexColour, &kNamedHue}) {
        for (auto it = std::sregex_iterator(code.begin(), code.end(), *pattern); it != std::sregex_iterator(); ++it)
            found(size_t(it->position()), it->str() + " is a fixed colour");
    }
    for (auto it = std::sregex_iterator(code.begin(), code.end(), kChannelColour); it != std::sregex_iterator(); ++it) {
        const std::string r = (*it)[2], g = (*it)[3], b = (*it)[4];
        const bool neutral = (r == g && g == b) && (r == "0" || r == "255");
        if (!neutral)
            found(size_t(it->position()), (*it)[1].str() + "(" + r + ", " + g + ", " + b + ") is a fixed colour");
    }
    const std::string &literals = source.literals;
    for (auto it = std::sregex_iterator(literals.begin(), literals.end(), kStringColour); it != std::sregex_iterator(); ++it) {
        // Only inside a literal: in the code itself '#' starts a directive.
        if (code[size_t(it->position())] == ' ')
            found(size_t(it->position()), it->str() + " is a fixed colour");
    }
    std::sort(findings.begin(), findings.end(),
              [](const Finding &a, const Finding &b) { return a.line < b.line; });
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
    const Sources sources = readSources(root);
    int faults = 0;
    for (const std::string &path : reachedFiles(sources)) {
        for (const Finding &finding : findingsIn(path, sources.at(path))) {
            const auto listed = std::find_if(allowed.begin(), allowed.end(), [&finding](const Allowed &entry) {
                return entry.path == finding.path && entry.code == finding.code;
            });
            if (listed != allowed.end()) {
                listed->seen = true;
                continue;
            }
            std::cout << (root / path).string() << ':' << finding.line << ": " << finding.what
                      << " where the theme reaches; read AppTheme::of\n";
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
        std::cout << faults << " fixed colour(s) or stale allowance(s)\n";
        return 1;
    }
    return 0;
}
