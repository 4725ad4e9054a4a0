/*
 * Wraps one JSON object in a shared, immutable record and reads it tolerantly. Construction goes
 * through fromJson or the shared empty object, so a record starts with a non-null m_json, which
 * the getters use unchecked. Text and number getters rest on string(), integer(), real() and
 * firstString(), which differ in what counts as missing. List getters go through resourceList(),
 * which turns nested objects into records of their own, and pictures are chosen by image() in
 * order of preference.
 */
#include "data/resource.h"

namespace {

// One allocation serves all the empty records; sharing it is possible because the object is const.
const std::shared_ptr<const Json> &emptyObject()
{
    static const auto empty = std::make_shared<const Json>(Json::object());
    return empty;
}

bool isBlank(const Json &value)
{
    if (value.is_null())
        return true;
    // Only a text can be blank: numbers, truth values, maps and lists always have a text form.
    return value.is_string() && toQString(value.get_ref<const std::string &>()).trimmed().isEmpty();
}

} // namespace

Resource::Resource() : m_json(emptyObject()) {}

Resource::Resource(std::shared_ptr<const Json> json) : m_json(std::move(json)) {}

Resource Resource::fromJson(const Json &value)
{
    if (!value.is_object())
        return Resource();
    return Resource(std::make_shared<const Json>(jsonCopy(value)));
}

// Takes the tree over without the deep copy the other overload makes; a value that is not an
// object is left untouched.
Resource Resource::fromJson(Json &&value)
{
    if (!value.is_object())
        return Resource();
    return Resource(std::make_shared<const Json>(std::move(value)));
}

const Json &Resource::json() const
{
    return *m_json;
}

bool Resource::isEmpty() const
{
    return m_json->empty();
}

QString Resource::string(std::string_view key, const QString &fallback) const
{
    // Only null gives the fallback: a text that is present but empty is returned as it is, unlike
    // in firstString().
    const Json &value = jsonAt(*m_json, key);
    return value.is_null() ? fallback : jsonText(value);
}

qint64 Resource::integer(std::string_view key, qint64 fallback) const
{
    return jsonInt(jsonAt(*m_json, key), fallback);
}

double Resource::real(std::string_view key, double fallback) const
{
    return jsonDouble(jsonAt(*m_json, key), fallback);
}

double Resource::realPath(std::initializer_list<std::string_view> keys) const
{
    // jsonAt answers null for a step that is not an object, so a broken path ends at the fallback.
    const Json *value = m_json.get();
    for (std::string_view key : keys)
        value = &jsonAt(*value, key);
    return jsonDouble(*value, 0.0);
}

// A title of three spaces is passed over and the next key is tried, while the number 0 is taken.
QString Resource::firstString(std::initializer_list<std::string_view> keys, const QString &fallback) const
{
    for (std::string_view key : keys) {
        const Json &value = jsonAt(*m_json, key);
        if (!isBlank(value))
            return jsonText(value);
    }
    return fallback;
}

qint64 Resource::id() const
{
    return integer("id");
}

QString Resource::postType() const
{
    const QString type = string("post_type", string("type", QStringLiteral("movie")));
    // string() returns a present but empty type unchanged, so the default is applied again here.
    return type.isEmpty() ? QStringLiteral("movie") : type;
}

QString Resource::title() const
{
    return firstString({"title", "title_original", "original_title", "name", "title_fa", "fa_title"},
                       QStringLiteral("بدون عنوان"));
}

QString Resource::originalTitle() const
{
    return firstString({"title_original", "title"}, title());
}

QString Resource::plot() const
{
    return firstString({"persian_plot", "description", "summary", "plot"});
}

QString Resource::slug() const
{
    return string("slug");
}

qint64 Resource::year() const
{
    return integer("release_year");
}

double Resource::rating() const
{
    // The nested rating counts only when imdb_rate gives no usable number; with neither,
    // realPath() answers 0.
    return real("imdb_rate", realPath({"fast_meta", "imdb_rating_value"}));
}

qint64 Resource::runtimeSeconds() const
{
    return integer("runtime_seconds");
}

Json Resource::flags() const
{
    // jsonCopy: a damaged answer may nest the flags thousands of levels deep.
    const Json &value = jsonAt(*m_json, "flags");
    return value.is_object() ? jsonCopy(value) : Json::object();
}

QList<Resource> Resource::genres() const
{
    return resourceList(jsonAt(*m_json, "genres"));
}

QList<Resource> Resource::collections() const
{
    return resourceList(jsonAt(*m_json, "collections"));
}

QList<Resource> Resource::postThumbnails() const
{
    return resourceList(jsonAt(*m_json, "post_thumbnails"));
}

QList<Resource> Resource::posts() const
{
    return resourceList(jsonAt(*m_json, "posts"));
}

QList<Resource> Resource::cast() const
{
    return resourceList(jsonAt(*m_json, "cast"));
}

qint64 Resource::postCount() const
{
    // Arguments are evaluated first, so the thumbnail list is built on each call, even when
    // post_count is present. With neither count and three thumbnail objects the answer is 3.
    return integer("post_count", integer("posts_count", postThumbnails().size()));
}

QString Resource::poster() const
{
    return image(QStringLiteral("post_thumbnail"));
}

QString Resource::cover() const
{
    return image(QStringLiteral("post_cover"), QStringLiteral("post_thumbnail"));
}

QString Resource::image(const QString &collection, const std::optional<QString> &fallbackCollection) const
{
    const Json &images = jsonAt(*m_json, "images");
    if (images.is_array()) {
        const std::string wanted = toStd(collection);
        const std::string fallback = fallbackCollection ? toStd(*fallbackCollection) : std::string();
        const Json *exact = nullptr;
        const Json *inFallback = nullptr;
        const Json *any = nullptr;
        for (const Json &element : images) {
            if (!element.is_object())
                continue;
            const Json &url = jsonAt(element, "url");
            if (url.is_null())
                continue;
            const Json &name = jsonAt(element, "collection");
            const bool named = name.is_string();
            if (named && name.get_ref<const std::string &>() == wanted) {
                // Nothing outranks an exact match, so the search stops here; the first of several
                // wins.
                exact = &url;
                break;
            }
            if (!inFallback && fallbackCollection && named && name.get_ref<const std::string &>() == fallback)
                inFallback = &url;
            if (!any)
                any = &url;
        }
        // For cover(), a list holding only a logo and a post_thumbnail gives the post_thumbnail,
        // and one with only a logo gives the logo.
        if (const Json *url = exact ? exact : inFallback ? inFallback : any)
            return jsonText(*url);
    }
    return firstString({"thumbnail", "cover", "avatar", "image", "url"});
}

QList<Resource> resourceList(const Json &value)
{
    QList<Resource> result;
    if (value.is_object()) {
        const Json &data = jsonAt(value, "data");
        // Recursion goes one level at most, since only an array is passed on: an object whose data
        // is another object gives an empty list.
        return data.is_array() ? resourceList(data) : result;
    }
    if (!value.is_array())
        return result;
    for (const Json &element : value) {
        if (element.is_object())
            result.append(Resource::fromJson(element));
    }
    return result;
}
