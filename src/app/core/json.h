#pragma once
// The service's JSON: key order is kept and 42 stays apart from 42.0.
#include <nlohmann/json.hpp>

#include <QString>
#include <optional>
#include <vector>

using Json = nlohmann::ordered_json;

// The text form of a value: integers in decimal, reals in the shortest form that reads back to the
// same number with at least one digit after the point ("7.0", "7.5"), "true"/"false", "null", texts
// as they are, maps and lists as compact JSON.
QString jsonText(const Json &value);

// Compact JSON text, keys in their order, UTF-8 kept as is.
QString jsonDump(const Json &value);
std::string jsonDumpUtf8(const Json &value);

// Parses JSON text; nothing when the text is not valid JSON or nests more than 10,000 maps and lists
// deep. Invalid UTF-8 is not valid JSON.
std::optional<Json> jsonParse(const QByteArray &utf8);
std::optional<Json> jsonParse(const QString &text);

// The whole objects of a damaged JSON list, in order: each element of the list's text that is an
// object and reads as JSON on its own. Reading stops where the list's text ends or breaks off (a cut
// inside an element, a string that never closes); elements that are not objects are skipped. Text
// that does not begin as a list gives nothing.
std::vector<Json> wholeObjectsOfList(const QByteArray &utf8);

// A deep copy built without recursion: an answer may nest deeper than the stack holds, and Json's own
// copy recurses once per level.
Json jsonCopy(const Json &value);

// Integer text as the service sends it: optional sign and decimal digits, surrounding white space
// allowed. "12.0" is not an integer.
std::optional<qint64> parseIntText(const QString &text);
// Real-number text: anything parseIntText takes, plus fractions and exponents.
std::optional<double> parseDoubleText(const QString &text);

// Tolerant readers: an integer value unchanged; otherwise the value's text form parsed.
// A real such as 12.0 is not an integer and gives the fallback; null and missing give the fallback.
qint64 jsonInt(const Json &value, qint64 fallback = 0);
// An integer value that fits in 64 bits, or a text that reads as an integer; else nothing (a real
// such as 12.0, a truth value, a map or a list included).
std::optional<qint64> jsonInteger(const Json &value);
// A number value as a real; otherwise its text form parsed; else the fallback.
double jsonDouble(const Json &value, double fallback = 0.0);

// The value under key when value is an object holding it, else null. Never throws.
const Json &jsonAt(const Json &value, std::string_view key);

QString toQString(const std::string &utf8);
std::string toStd(const QString &text);
