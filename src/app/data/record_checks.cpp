#include "data/record_checks.h"

#include "data/resource.h"

#include <algorithm>
#include <initializer_list>

namespace {

bool allOfType(const Json &record, std::initializer_list<const char *> keys, bool (*fits)(const Json &))
{
    return std::all_of(keys.begin(), keys.end(), [&](const char *key) {
        const Json &value = jsonAt(record, key);
        return value.is_null() || fits(value);
    });
}

bool isText(const Json &value)
{
    return value.is_string();
}

// Numbers may come as their text.
bool isNumberOrText(const Json &value)
{
    return value.is_number() || value.is_string();
}

bool isList(const Json &value)
{
    return value.is_array();
}

// The keys Resource::title reads, in every record that shows a title.
constexpr std::initializer_list<const char *> kTitleKeys = {"title", "title_original", "original_title", "name",
                                                            "title_fa", "fa_title"};

// `record` with the list under `key` kept to the items `readable` answers, changed as it answers
// them; none when the list had items and none of them is readable.
template<typename Check>
std::optional<Json> withReadableItems(const Json &record, const char *key, Check readable)
{
    const Json &items = jsonAt(record, key);
    if (!items.is_array() || items.empty())
        return jsonCopy(record);
    Json kept = Json::array();
    for (const Json &item : items) {
        if (std::optional<Json> read = readable(item))
            kept.push_back(std::move(*read));
    }
    if (kept.empty())
        return std::nullopt;
    // Room for every member first: a growing map copies its members (its keys are const), and each
    // copy recurses as deep as the member nests.
    Json result(Json::value_t::object);
    auto &members = result.get_ref<Json::object_t &>();
    members.reserve(record.size());
    for (const auto &[name, value] : record.items())
        members.emplace(name, name == key ? std::move(kept) : jsonCopy(value));
    return result;
}

} // namespace

namespace apiinternal {

bool isReadableTitle(const Json &record)
{
    return record.is_object() && Resource::fromJson(record).id() > 0
        && allOfType(record, kTitleKeys, isText)
        && allOfType(record, {"slug", "post_type", "type", "persian_plot", "description", "summary", "plot"}, isText)
        && allOfType(record, {"genres", "collections", "post_thumbnails", "posts", "cast", "images"}, isList)
        && allOfType(record, {"flags", "fast_meta"}, [](const Json &value) { return value.is_object(); })
        && allOfType(record, {"release_year", "imdb_rate", "runtime_seconds"}, isNumberOrText);
}

std::optional<Json> readableSection(const Json &record)
{
    if (!record.is_object() || !allOfType(record, kTitleKeys, isText)
        || !allOfType(record, {"slug", "post_type", "type"}, isText) || !allOfType(record, {"sort_order"}, isNumberOrText)
        || !allOfType(record, {"posts", "collections"}, isList))
        return std::nullopt;
    const Json &collections = jsonAt(record, "collections");
    const bool holdsCollections = collections.is_array() && !collections.empty();
    std::optional<Json> section = withReadableItems(record, "posts", [](const Json &post) -> std::optional<Json> {
        return isReadableTitle(post) ? std::optional<Json>(jsonCopy(post)) : std::nullopt;
    });
    // A section of collections stays with them, whatever became of its titles.
    if (!section && holdsCollections) {
        section = jsonCopy(record);
        (*section)["posts"] = Json::array();
    }
    return section;
}

std::optional<Json> readableComment(const Json &record)
{
    if (!record.is_object() || !allOfType(record, {"body", "comment", "content"}, isText)
        || !allOfType(record, kTitleKeys, isText)
        || !allOfType(record, {"author_name", "user_name", "display_name"}, isText)
        || !allOfType(record, {"created_at", "published_at"}, isText)
        || !allOfType(record, {"nesk_rate", "rate", "rating"}, isNumberOrText)
        || !allOfType(record, {"children", "replies"}, isList))
        return std::nullopt;
    for (const char *key : {"author", "user", "profile"}) {
        const Json &author = jsonAt(record, key);
        if (author.is_object() && !allOfType(author, {"name", "display_name", "full_name", "username", "nickname"}, isText))
            return std::nullopt;
    }
    Json comment = jsonCopy(record);
    for (const char *key : {"children", "replies"}) {
        // A comment whose replies are all unreadable is still a comment: it keeps none of them.
        std::optional<Json> kept = withReadableItems(comment, key, readableComment);
        if (kept)
            comment = std::move(*kept);
        else
            comment[key] = Json::array();
    }
    return comment;
}

bool isReadableFilesAnswer(const Json &answer)
{
    const Json &tree = answer.is_object() && answer.contains("data") ? answer["data"] : answer;
    if (tree.is_object())
        return true;
    if (!tree.is_array())
        return false;
    return tree.empty()
        || std::any_of(tree.begin(), tree.end(), [](const Json &item) { return item.is_object() || item.is_array(); });
}

} // namespace apiinternal
