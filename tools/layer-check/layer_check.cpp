// Reads every #include "..." of the application library and names, by file and line, each include
// of a higher floor, each include of another feature other than its entry header, each include of
// a private header (_p.h) from outside its folder, and each include that closes a circle of headers.
// Exits with 1 when it finds one.
//
//   layer-check <the library's folder>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The floors, bottom first: a file includes only its own floor and those below.
struct Floor {
    const char *folder;
    int level;
};
constexpr Floor kFloors[] = {
    {"core", 1},       // json, async helpers, the logger, utilities, theme tokens, build settings
    {"platform", 2},   // our layers over the platform
    {"data", 3},       // the service client, records, downloads, notifications, playback stores
    {"shared", 4},     // widgets, overlays, images, the navigator, and the hooks the features fill
    {"features", 5},   // features/<area>/; one reaches another only through features/<area>/open_*.h
    {"shell", 6},      // the root application and the composition root
};
constexpr int kEntryLevel = 7;   // the files beside the floors: main.cpp, engine_entry.cpp

// Headers that live outside the folder.
struct Outside {
    const char *name;
    int level;
};
constexpr Outside kOutside[] = {
    {"build_config.h", 1},        // generated from the build settings
    {"corvane_embedding.h", 7},   // the host's embedding interface, for the entry point alone
};

const char *folderOf(int level)
{
    for (const Floor &floor : kFloors) {
        if (floor.level == level)
            return floor.folder;
    }
    return "entry";
}

// The floor of a file given relative to the library's folder; nothing for a folder of no floor.
std::optional<int> levelOf(const fs::path &relative)
{
    auto part = relative.begin();
    if (std::next(part) == relative.end())
        return kEntryLevel;
    for (const Floor &floor : kFloors) {
        if (*part == floor.folder)
            return floor.level;
    }
    return std::nullopt;
}

// The area of a file under features/, e.g. "account".
std::string featureOf(const fs::path &relative)
{
    auto part = std::next(relative.begin());
    return part == relative.end() ? std::string() : part->string();
}

// The theme folder of a file under features/special_experience/, e.g. "silo"; empty for the frame, the
// store, the kit and the triggers at its top.
std::string themeOf(const fs::path &relative)
{
    auto part = relative.begin();
    if (part == relative.end() || *part != "features" || ++part == relative.end() || *part != "special_experience"
        || ++part == relative.end() || std::next(part) == relative.end())
        return {};
    return part->string();
}

bool isEntryHeader(const fs::path &relative)
{
    const std::string name = relative.filename().string();
    return name.starts_with("open_") && name.ends_with(".h");
}

struct Include {
    fs::path target;
    int line;
};
using Graph = std::map<fs::path, std::vector<Include>>;

// Names every include that leads back to a header on the way to it.
void findCircles(const Graph &graph, const fs::path &file, std::map<fs::path, int> &state,
                 std::vector<fs::path> &path, const std::function<void(const fs::path &, int, const std::string &)> &report)
{
    enum { Unseen, OnPath, Done };
    state[file] = OnPath;
    path.push_back(file);
    if (auto found = graph.find(file); found != graph.end()) {
        for (const Include &include : found->second) {
            const int seen = state[include.target];
            if (seen == OnPath) {
                std::string circle;
                for (auto at = std::find(path.begin(), path.end(), include.target); at != path.end(); ++at)
                    circle += at->string() + " -> ";
                report(file, include.line, "closes the include circle " + circle + include.target.string());
            } else if (seen == Unseen) {
                findCircles(graph, include.target, state, path, report);
            }
        }
    }
    path.pop_back();
    state[file] = Done;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: layer-check <the application library's folder>\n";
        return 2;
    }
    const fs::path root = fs::path(argv[1]).lexically_normal();
    std::vector<fs::path> files;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp"))
            files.push_back(fs::relative(entry.path(), root));
    }
    std::sort(files.begin(), files.end());

    const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    int faults = 0;
    const auto reportAt = [&](const fs::path &file, int line, const std::string &text) {
        std::cout << (root / file).string() << ':' << line << ": " << text << '\n';
        ++faults;
    };
    Graph graph;
    for (const fs::path &file : files) {
        auto report = [&](int line, const std::string &text) { reportAt(file, line, text); };
        const std::optional<int> level = levelOf(file);
        if (!level) {
            report(1, "the file is on no floor");
            continue;
        }
        std::ifstream in(root / file);
        std::string text;
        for (int line = 1; std::getline(in, text); ++line) {
            std::smatch match;
            if (!std::regex_search(text, match, include))
                continue;
            const std::string name = match[1];
            std::optional<fs::path> target;
            for (const fs::path &candidate : {file.parent_path() / name, fs::path(name)}) {
                if (fs::is_regular_file(root / candidate)) {
                    target = candidate.lexically_normal();
                    break;
                }
            }
            std::optional<int> targetLevel;
            if (target) {
                graph[file].push_back({*target, line});
                targetLevel = levelOf(*target);
            } else {
                for (const Outside &outside : kOutside) {
                    if (name == outside.name)
                        targetLevel = outside.level;
                }
            }
            if (!targetLevel) {
                report(line, "includes \"" + name + "\", which is on no floor");
            } else if (*targetLevel > *level) {
                report(line, "includes \"" + name + "\" of " + folderOf(*targetLevel) + " (floor "
                                 + std::to_string(*targetLevel) + ") from " + folderOf(*level) + " (floor "
                                 + std::to_string(*level) + ")");
            } else if (target && *level == 5 && *targetLevel == 5 && featureOf(file) != featureOf(*target)
                       && !isEntryHeader(*target)) {
                report(line, "includes \"" + name + "\" of the feature " + featureOf(*target)
                                 + ", which is reached only through its entry header (open_*.h)");
            } else if (target && !themeOf(file).empty() && !themeOf(*target).empty()
                       && themeOf(file) != themeOf(*target)) {
                // A theme stands on the frame and the kit alone, so one theme's change never reaches another.
                report(line, "includes \"" + name + "\" of the theme " + themeOf(*target) + " from the theme "
                                 + themeOf(file));
            } else if (target && target->filename().string().ends_with("_p.h")
                       && target->parent_path() != file.parent_path()) {
                // What a unit shares only with its neighbours stays in its folder; others use the public header.
                report(line, "includes \"" + name + "\", a private header of the folder "
                                 + target->parent_path().string());
            }
        }
    }
    std::map<fs::path, int> state;
    std::vector<fs::path> path;
    for (const fs::path &file : files) {
        if (state[file] == 0)
            findCircles(graph, file, state, path, reportAt);
    }
    if (faults > 0)
        std::cout << faults << " include(s) against the floors\n";
    return faults > 0 ? 1 : 0;
}
