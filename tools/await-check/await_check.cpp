// Names, by file and line, every co_await whose expression holds a lambda with a capture. g++ 12
// destroys such a lambda twice when the coroutine returns early; the callable is named in a local
// before the co_await instead. Exits with 1 when it finds one.
//
//   await-check <folder> [<folder>...]
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "code_text.h"

namespace fs = std::filesystem;

namespace {

using codetext::codeOnly;
using codetext::isWordChar;
using codetext::squeezed;

size_t skipSpace(const std::string &code, size_t i)
{
    while (i < code.size() && std::isspace(static_cast<unsigned char>(code[i])))
        ++i;
    return i;
}

// Where the expression after a co_await ends: its ';' or ',', or the bracket that closes around it.
size_t expressionEnd(const std::string &code, size_t from)
{
    int depth = 0;
    for (size_t i = from; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            if (--depth < 0)
                return i;
        } else if ((c == ';' || c == ',') && depth == 0) {
            return i;
        }
    }
    return code.size();
}

// The word that ends just before position i, after skipping spaces back.
std::string wordBefore(const std::string &code, size_t i)
{
    while (i > 0 && std::isspace(static_cast<unsigned char>(code[i - 1])))
        --i;
    size_t start = i;
    while (start > 0 && isWordChar(code[start - 1]))
        --start;
    return code.substr(start, i - start);
}

// A '[' opens a lambda when what stands before it cannot be subscripted and what follows its ']' is
// a parameter list, a body, a template head, 'mutable' or a trailing return type.
bool opensLambda(const std::string &code, size_t open, size_t close)
{
    size_t before = open;
    while (before > 0 && std::isspace(static_cast<unsigned char>(code[before - 1])))
        --before;
    if (before > 0) {
        const char p = code[before - 1];
        if (p == ')' || p == ']' || p == '[')
            return false;
        if (isWordChar(p)) {
            const std::string word = wordBefore(code, open);
            if (word != "co_await" && word != "return" && word != "co_return" && word != "co_yield")
                return false;
        }
    }
    if (open + 1 < code.size() && code[open + 1] == '[')
        return false;   // an attribute
    const size_t next = skipSpace(code, close + 1);
    if (next >= code.size())
        return false;
    const char n = code[next];
    return n == '(' || n == '{' || n == '<' || code.compare(next, 7, "mutable") == 0 || code.compare(next, 2, "->") == 0;
}

size_t matchingBracket(const std::string &code, size_t open)
{
    int depth = 0;
    for (size_t i = open; i < code.size(); ++i) {
        if (code[i] == '[')
            ++depth;
        else if (code[i] == ']' && --depth == 0)
            return i;
    }
    return std::string::npos;
}

struct Finding {
    int line;
    std::string capture;
};

std::vector<Finding> findingsIn(const std::string &text)
{
    const std::string code = codeOnly(text);
    std::vector<Finding> findings;
    const std::string keyword = "co_await";
    for (size_t at = code.find(keyword); at != std::string::npos; at = code.find(keyword, at + 1)) {
        const size_t after = at + keyword.size();
        if ((at > 0 && isWordChar(code[at - 1])) || (after < code.size() && isWordChar(code[after])))
            continue;
        const size_t end = expressionEnd(code, after);
        for (size_t i = code.find('[', after); i != std::string::npos && i < end; i = code.find('[', i + 1)) {
            const size_t close = matchingBracket(code, i);
            if (close == std::string::npos || close > end || !opensLambda(code, i, close))
                continue;
            const std::string capture = squeezed(code.substr(i + 1, close - i - 1));
            if (capture.empty())
                continue;
            findings.push_back({int(std::count(code.begin(), code.begin() + std::ptrdiff_t(at), '\n')) + 1, capture});
            break;   // one finding per co_await
        }
    }
    return findings;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::cerr << "usage: await-check <folder> [<folder>...]\n";
        return 2;
    }
    std::vector<fs::path> files;
    for (int a = 1; a < argc; ++a) {
        const fs::path root(argv[a]);
        if (!fs::is_directory(root)) {
            std::cerr << "await-check: " << root.string() << " is not a folder\n";
            return 2;
        }
        const std::vector<fs::path> below = codetext::sourcesUnder(root);
        files.insert(files.end(), below.begin(), below.end());
    }
    int faults = 0;
    for (const fs::path &file : files) {
        for (const Finding &finding : findingsIn(codetext::textOf(file))) {
            std::cout << file.string() << ':' << finding.line << ": co_await holds a lambda capturing [" << finding.capture
                      << "]; name it in a local first\n";
            ++faults;
        }
    }
    if (faults > 0) {
        std::cout << faults << " co_await(s) holding a capturing lambda\n";
        return 1;
    }
    return 0;
}
