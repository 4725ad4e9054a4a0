/*
 * Copies Json down to a depth limit, so that nested data gives text of bounded nesting.
 */
#include "data/bounded_json.h"

Json boundedJsonCopy(const Json &value, int maxDepth)
{
    if (!value.is_structured())
        return value;
    // Containers below the limit become null while scalars survive: with maxDepth 1,
    // {"a":[1],"b":2} gives {"a":null,"b":2}.
    if (maxDepth <= 0)
        return nullptr;
    if (value.is_array()) {
        Json result = Json::array();
        result.get_ref<Json::array_t &>().reserve(value.size());
        for (const Json &element : value)
            result.push_back(boundedJsonCopy(element, maxDepth - 1));
        return result;
    }
    Json result = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it)
        result.emplace(it.key(), boundedJsonCopy(it.value(), maxDepth - 1));
    return result;
}

QString boundedJsonText(const Json &value)
{
    return value.is_structured() ? jsonText(boundedJsonCopy(value)) : jsonText(value);
}
