#include "core/json.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

const Json kNull;

QString realText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc())
        return QString::number(value, 'g', 17);
    std::string text(buffer, end);
    // Shortest round-trip form; plain decimals below 1e21 like the service's own numbers.
    if (text.find('e') != std::string::npos && std::fabs(value) < 1e21 && std::fabs(value) >= 1e-6) {
        auto [fixedEnd, fixedEc] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        if (fixedEc == std::errc())
            text.assign(buffer, fixedEnd);
    }
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return QString::fromStdString(text);
}

// Builds the tree bottom up: a map's or list's members are gathered in plain vectors and moved into
// it once complete. Json's own builder inserts into the map as it reads, and a growing map copies
// its members (its keys are const), each copy recursing as deep as the member nests.
class TreeBuilder {
public:
    // Deeper answers are refused: every reader of a tree that walks it by recursion (the library's
    // comparisons and copies, our readers of nested records) then stays well inside the stack, also in
    // the sanitizer build. A comment thread thousands of replies deep is about twice as many levels.
    static constexpr std::size_t kMaxDepth = 10000;

    bool null() { return add(Json(nullptr)); }
    bool boolean(bool value) { return add(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return add(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t &) { return add(Json(value)); }
    bool string(Json::string_t &value) { return add(Json(std::move(value))); }
    bool binary(Json::binary_t &value) { return add(Json::binary(std::move(value))); }
    bool start_object(std::size_t)
    {
        if (m_open.size() >= kMaxDepth)
            return false;
        m_open.push_back(Open{true, {}, {}, {}});
        return true;
    }
    bool key(Json::string_t &value)
    {
        m_open.back().key = std::move(value);
        return true;
    }
    bool end_object()
    {
        Open open = std::move(m_open.back());
        m_open.pop_back();
        Json value(Json::value_t::object);
        auto &members = value.get_ref<Json::object_t &>();
        members.reserve(open.members.size());
        // A repeated key keeps its first place and its last value, as the library's reader does.
        for (auto &[name, member] : open.members)
            members[std::move(name)] = std::move(member);
        return add(std::move(value));
    }
    bool start_array(std::size_t)
    {
        if (m_open.size() >= kMaxDepth)
            return false;
        m_open.push_back(Open{false, {}, {}, {}});
        return true;
    }
    bool end_array()
    {
        Open open = std::move(m_open.back());
        m_open.pop_back();
        Json value(Json::value_t::array);
        value.get_ref<Json::array_t &>() = std::move(open.items);
        return add(std::move(value));
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

    Json take() { return std::move(m_root); }

private:
    struct Open {
        bool object;
        Json::string_t key;
        std::vector<std::pair<Json::string_t, Json>> members;
        std::vector<Json> items;
    };

    bool add(Json &&value)
    {
        if (m_open.empty())
            m_root = std::move(value);
        else if (m_open.back().object)
            m_open.back().members.emplace_back(std::move(m_open.back().key), std::move(value));
        else
            m_open.back().items.push_back(std::move(value));
        return true;
    }

    std::vector<Open> m_open;
    Json m_root;
};

} // namespace

QString toQString(const std::string &utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string toStd(const QString &text)
{
    return text.toStdString();
}

std::string jsonDumpUtf8(const Json &value)
{
    // Invalid UTF-8 in a text is replaced rather than thrown.
    const auto leaf = [](const Json &v, std::string &out) {
        out += v.dump(-1, ' ', false, Json::error_handler_t::replace);
    };
    if (!value.is_structured()) {
        std::string out;
        leaf(value, out);
        return out;
    }
    // Maps and lists are walked with a stack of our own: the library's writer recurses once per level,
    // and an answer may nest deeper than the stack holds. Each step writes one member.
    struct Open {
        const Json *container;
        Json::const_iterator next;
    };
    std::string out;
    std::vector<Open> open;
    const auto enter = [&](const Json &container) {
        out += container.is_object() ? '{' : '[';
        open.push_back(Open{&container, container.cbegin()});
    };
    enter(value);
    while (!open.empty()) {
        Open &top = open.back();
        if (top.next == top.container->cend()) {
            out += top.container->is_object() ? '}' : ']';
            open.pop_back();
            continue;
        }
        const auto member = top.next++;
        if (member != top.container->cbegin())
            out += ',';
        if (top.container->is_object()) {
            leaf(Json(member.key()), out);
            out += ':';
        }
        if (member->is_structured())
            enter(*member);   // invalidates `top`
        else
            leaf(*member, out);
    }
    return out;
}

QString jsonDump(const Json &value)
{
    return toQString(jsonDumpUtf8(value));
}

QString jsonText(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case Json::value_t::number_float:
        return realText(value.get<double>());
    case Json::value_t::string:
        return toQString(value.get_ref<const std::string &>());
    default:
        return jsonDump(value);
    }
}

Json jsonCopy(const Json &value)
{
    const auto shell = [](const Json &from) {
        return from.is_object() ? Json(Json::value_t::object)
               : from.is_array() ? Json(Json::value_t::array)
                                 : from;
    };
    Json result = shell(value);
    // Each step fills one map or list with shallow shells of its members, then queues the members
    // that are maps or lists; pointers are taken only once the container has stopped growing.
    std::vector<std::pair<const Json *, Json *>> pending;
    if (value.is_structured())
        pending.emplace_back(&value, &result);
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        if (from->is_object()) {
            for (auto it = from->begin(); it != from->end(); ++it)
                to->emplace(it.key(), shell(it.value()));
        } else {
            for (const Json &member : *from)
                to->push_back(shell(member));
        }
        auto target = to->begin();
        for (auto source = from->begin(); source != from->end(); ++source, ++target) {
            if (source->is_structured())
                pending.emplace_back(&*source, &*target);
        }
    }
    return result;
}

std::optional<Json> jsonParse(const QByteArray &utf8)
{
    TreeBuilder builder;
    if (!Json::sax_parse(utf8.begin(), utf8.end(), &builder))
        return std::nullopt;
    return builder.take();
}

std::vector<Json> wholeObjectsOfList(const QByteArray &utf8)
{
    std::vector<Json> objects;
    qsizetype at = 0;
    while (at < utf8.size() && std::isspace(static_cast<unsigned char>(utf8[at])))
        ++at;
    if (at >= utf8.size() || utf8[at] != '[')
        return objects;
    // Brackets are counted outside strings only; depth 0 is the list itself.
    int depth = 0;
    qsizetype start = -1;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = at + 1; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (depth == 0 && c == '{')
                start = i;
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0)
                break;   // the list's own end
            if (--depth == 0 && start >= 0) {
                if (auto element = jsonParse(utf8.mid(start, i - start + 1)); element && element->is_object())
                    objects.push_back(std::move(*element));
                start = -1;
            }
        }
    }
    return objects;
}

std::optional<Json> jsonParse(const QString &text)
{
    return jsonParse(text.toUtf8());
}

std::optional<qint64> parseIntText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    if (trimmed[0] == u'+' || trimmed[0] == u'-')
        ++i;
    if (i == trimmed.size())
        return std::nullopt;
    for (qsizetype j = i; j < trimmed.size(); ++j) {
        if (trimmed[j] < u'0' || trimmed[j] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = (trimmed[0] == u'+' ? trimmed.mid(1) : trimmed).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<double> parseDoubleText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

qint64 jsonInt(const Json &value, qint64 fallback)
{
    if (value.is_number_integer())
        return value.is_number_unsigned() ? qint64(value.get<quint64>()) : value.get<qint64>();
    // A map or a list never reads as a number, and its text form would be built by recursion as
    // deep as the service's answer nests: a hostile answer would exhaust the stack.
    if (value.is_null() || value.is_structured())
        return fallback;
    return parseIntText(jsonText(value)).value_or(fallback);
}

std::optional<qint64> jsonInteger(const Json &value)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return value.get<qint64>();
    }
    if (value.is_string())
        return parseIntText(toQString(value.get_ref<const std::string &>()));
    return std::nullopt;
}

double jsonDouble(const Json &value, double fallback)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_null() || value.is_structured())
        return fallback;
    return parseDoubleText(jsonText(value)).value_or(fallback);
}

const Json &jsonAt(const Json &value, std::string_view key)
{
    if (!value.is_object())
        return kNull;
    auto it = value.find(key);
    return it == value.end() ? kNull : *it;
}
