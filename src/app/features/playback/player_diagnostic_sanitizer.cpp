/*
 * Replaces addresses, paths, credentials and other personal details in a text with fixed markers,
 * then tidies its spaces and limits its length. The text passes through an ordered list of regular
 * expressions, built on first use and shared by later calls. The patterns are written in
 * ECMAScript's dialect, so their \s is spelled out before they are compiled. optionalText() goes
 * the same way and turns an empty result into no value.
 */
#include "features/playback/player_diagnostics.h"

#include <QRegularExpression>

#include <stdexcept>
#include <vector>

namespace {

// What the patterns' \s means in their own dialect: the ASCII spaces and the Unicode ones, which
// this engine's \s (without Unicode properties) leaves out. Its \d, \w and \b are ASCII already.
const QString kSpace = QStringLiteral(
    "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");

struct Rule {
    QRegularExpression pattern;
    QString replacement;   // \1 is the first group, empty when it took no part
};

// ECMAScript's \s spelled out: inside a class as its members, elsewhere as a class of its own.
QString spelledSpaces(const QString &pattern)
{
    QString result;
    bool inClass = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'\\' && i + 1 < pattern.size()) {
            // Takes the escaped character along with its backslash, so \[ and \] don't count as
            // the start or end of a class.
            const QChar next = pattern.at(++i);
            if (next == u's')
                result += inClass ? kSpace : u'[' + kSpace + u']';
            else
                result += QString(c) + next;
            continue;
        }
        if (c == u'[')
            inClass = true;
        else if (c == u']')
            inClass = false;
        result += c;
    }
    return result;
}

Rule rule(const QString &pattern, const char *replacement, bool caseInsensitive)
{
    QRegularExpression compiled(spelledSpaces(pattern), caseInsensitive ? QRegularExpression::CaseInsensitiveOption
                                                                         : QRegularExpression::NoPatternOption);
    // Prepared up front, since every pattern runs over every text.
    compiled.optimize();
    return {std::move(compiled), QString::fromUtf8(replacement)};
}

// In order: each rule sees what the earlier ones left.
const std::vector<Rule> &rules()
{
    static const std::vector<Rule> list = [] {
        std::vector<Rule> r;
        // Before the path and query rules, so that a whole address becomes one marker instead of
        // several.
        r.push_back(rule(QStringLiteral(R"((?:https?|ftp|file)://[^\s<>"']+)"), "[redacted-url]", true));
        r.push_back(rule(QStringLiteral(R"(\bwww\.[^\s<>"']+)"), "[redacted-url]", true));
        // Runs on over spaces, as file names may hold them, up to a comma, quote or line end:
        // "C:\My Files\a.mkv failed, code 2" becomes "[redacted-path], code 2".
        r.push_back(rule(QStringLiteral(R"((?:\b[A-Za-z]:[\\/]|\\\\)[^\r\n,;|<>"]+)"), "[redacted-path]", false));
        // The character before the path is part of the match and is put back by \1, so
        // "file=/tmp/a" becomes "file=[redacted-path]".
        r.push_back(rule(QStringLiteral(R"((^|[\s("'=])(/(?:Users|home|private|var|tmp|storage|sdcard|data|mnt|media|opt|etc)(?:/[^\r\n,;|<>"]*)?))"),
                         "\\1[redacted-path]", true));
        r.push_back(rule(QStringLiteral(R"((^|[\s("'=])(~/[^\r\n,;|<>"]+))"), "\\1[redacted-path]", false));
        r.push_back(rule(QStringLiteral(R"(\bBearer\s+[A-Za-z0-9._~+/=-]+)"), "Bearer [redacted]", true));
        r.push_back(rule(QStringLiteral(R"(\beyJ[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{5,}(?:\.[A-Za-z0-9_-]{5,})?\b)"),
                         "[redacted-token]", false));
        // The value may already be a marker, hence the alternatives in square brackets.
        // "Authorization: Bearer [redacted]", as the Bearer rule leaves it, becomes
        // "Authorization=[redacted]" with no stray bracket.
        r.push_back(rule(QStringLiteral(
                             R"(["']?(authorization|proxy[_-]?authorization|token|access[_-]?token|refresh[_-]?token|id[_-]?token|auth[_-]?token|api[_-]?key|client[_-]?key|password|passwd|secret|email|e-mail|user(?:name|[_-]?id)?|display[_-]?name|full[_-]?name|device[_-]?id|visitor[_-]?id|installation[_-]?id|phone)["']?\s*[:=]\s*(?:(?:Bearer|Basic)\s+(?:\[[^\]]*\]|[^\s,;&}\]]+)|\[[^\]]*\]|"[^"]*"|'[^']*'|[^\s,;&}\]]+))"),
                         "\\1=[redacted]", true));
        r.push_back(rule(QStringLiteral(R"(\?[^\s<>"']+)"), "[redacted-query]", false));
        r.push_back(rule(QStringLiteral(R"(\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}\b)"), "[redacted-email]", true));
        r.push_back(rule(QStringLiteral(R"(\b[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\b)"),
                         "[redacted-id]", true));
        r.push_back(rule(QStringLiteral(R"(\b(?:[0-9a-f]{2}[:-]){5}[0-9a-f]{2}\b)"), "[redacted-address]", true));
        // Before the phone rule, which would also match four two-digit numbers joined by dots.
        r.push_back(rule(QStringLiteral(R"(\b(?:\d{1,3}\.){3}\d{1,3}\b)"), "[redacted-address]", false));
        // Needs at least three groups with separators: "12 34 56" matches, an unbroken run of
        // digits doesn't.
        r.push_back(rule(QStringLiteral(R"((?<!\w)(?:\+\d{1,3}[\s.-]?)?(?:\(?\d{2,4}\)?[\s.-]){2,}\d{2,4}(?!\w))"),
                         "[redacted-phone]", false));
        // Only now, because the path rules need the line breaks to know where a path ends.
        r.push_back(rule(QStringLiteral(R"([\x{00}-\x{1F}\x{7F}])"), " ", false));
        r.push_back(rule(QStringLiteral(R"(\s+)"), " ", false));
        return r;
    }();
    return list;
}

} // namespace

QString PlayerDiagnosticSanitizer::text(const QString &value, int maxLength)
{
    if (maxLength < 1)
        throw std::invalid_argument("maxLength: Must be positive.");
    QString result = value;
    for (const Rule &r : rules())
        result.replace(r.pattern, r.replacement);
    // Every space of the patterns' kind is a plain space by now; other characters stay, even those
    // that the toolkit's own trimming would take.
    qsizetype start = 0;
    qsizetype end = result.size();
    while (start < end && result.at(start) == u' ')
        ++start;
    while (end > start && result.at(end - 1) == u' ')
        --end;
    result = result.mid(start, end - start);
    // Cut after the rules, as a secret cut in half might match none of them. The ellipsis counts
    // towards the limit: with 5, "abcdefg" becomes "abcd…".
    if (result.size() > maxLength)
        result = result.left(maxLength - 1) + QChar(0x2026);
    return result;
}

QString PlayerDiagnosticSanitizer::text(const std::optional<QString> &value, int maxLength)
{
    return text(value.value_or(QString()), maxLength);
}

// A missing text and one with nothing but spaces both give no value.
std::optional<QString> PlayerDiagnosticSanitizer::optionalText(const std::optional<QString> &value, int maxLength)
{
    QString result = text(value, maxLength);
    if (result.isEmpty())
        return std::nullopt;
    return result;
}
