#pragma once
// The text of a C++ source as the source checks under tools/ read it: code alone, with comments and
// the insides of string and character literals blanked.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace codetext {

inline bool isWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The source with comments and the insides of string and character literals blanked, newlines kept,
// so that positions still give lines and nothing quoted looks like code. With `keepLiterals` only the
// comments are blanked.
inline std::string codeOnly(const std::string &text, bool keepLiterals = false)
{
    std::string out = text;
    const auto blank = [&out](size_t from, size_t to) {
        for (size_t i = from; i < to && i < out.size(); ++i) {
            if (out[i] != '\n')
                out[i] = ' ';
        }
    };
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            const size_t end = text.find('\n', i);
            const size_t stop = end == std::string::npos ? text.size() : end;
            blank(i, stop);
            i = stop;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? text.size() : end + 2;
            blank(i, stop);
            i = stop;
        } else if (c == 'R' && i + 1 < text.size() && text[i + 1] == '"' && (i == 0 || !isWordChar(text[i - 1]) ||
                                                                          text[i - 1] == 'u' || text[i - 1] == '8' ||
                                                                          text[i - 1] == 'L' || text[i - 1] == 'U')) {
            const size_t open = text.find('(', i + 2);
            if (open == std::string::npos) {
                ++i;
                continue;
            }
            const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            const size_t end = text.find(close, open);
            const size_t stop = end == std::string::npos ? text.size() : end + close.size();
            if (!keepLiterals)
                blank(i + 1, stop);
            i = stop;
        } else if (c == '"' || (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1])) &&
                                              i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))))) {
            // A quote between two hex digits is a digit separator (1'000), not a character literal.
            size_t j = i + 1;
            while (j < text.size() && text[j] != c && text[j] != '\n') {
                if (text[j] == '\\')
                    ++j;
                ++j;
            }
            if (!keepLiterals)
                blank(i + 1, j);
            i = j + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// The text with each run of white space made one space, and none at either end.
inline std::string squeezed(const std::string &text)
{
    std::string out;
    bool space = false;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = !out.empty();
        } else {
            if (space)
                out += ' ';
            out += c;
            space = false;
        }
    }
    return out;
}

inline bool isSource(const std::filesystem::path &path)
{
    const std::string ext = path.extension().string();
    return ext == ".cpp" || ext == ".h" || ext == ".hpp" || ext == ".cc";
}

// The C++ sources below `root`, in order, so that findings come out the same on every machine.
inline std::vector<std::filesystem::path> sourcesUnder(const std::filesystem::path &root)
{
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && isSource(entry.path()))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Each #include "..." of `text` outside comments: the name as written and its line.
inline std::vector<std::pair<std::string, int>> quotedIncludes(const std::string &text)
{
    std::vector<std::pair<std::string, int>> found;
    std::istringstream in(codeOnly(text, true));
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line[at] != '#')
            continue;
        at = line.find_first_not_of(" \t", at + 1);
        if (at == std::string::npos || line.compare(at, 7, "include") != 0)
            continue;
        const size_t open = line.find('"', at + 7);
        const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close != std::string::npos)
            found.emplace_back(line.substr(open + 1, close - open - 1), number);
    }
    return found;
}

inline std::string textOf(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

} // namespace codetext
