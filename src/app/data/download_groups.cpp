/*
 * Turns a service's JSON answer of loosely fixed shape into the tree a download page shows:
 * groups, versions or file types within them, qualities within those, and files at the bottom. A
 * container is first read as a set of versions with "urls" lists, then as a holder of plain file
 * lists, and only when both yield nothing are its entries visited as containers of their own. On
 * the way down, descriptive fields are handed to the files below. An object that gives no group
 * falls back to a flat search. The walks keep pointers into the answer, which must outlive them.
 */
#include "data/download_groups.h"

#include "core/utils.h"
#include "data/bounded_json.h"
#include "data/download_groups_p.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

const QString kLinksTitle = QStringLiteral("لینک\u200Cهای دانلود");
const QString kSeasonPrefix = QStringLiteral("فصل ");
const QString kDownloadQuality = QStringLiteral("کیفیت دانلود");
const QString kUnknownQuality = QStringLiteral("کیفیت نامشخص");
const QString kOriginalVersion = QStringLiteral("نسخه اصلی");
// Serves both as visible text in quality titles and as the suffix of version keys, which
// downloadVersionLabel cuts off again.
const QString kX265 = QStringLiteral(" \u2022 x265");
const QString kJoiner = QStringLiteral(" \u2022 ");

// Descriptive fields a container passes down to the files below it.
constexpr std::array<std::string_view, 20> kNodeMetadataKeys = {
    "season", "season_number", "season_index", "episode", "episode_number", "episode_index", "number",
    "episode_title", "title_extra", "description", "file_type", "url_file_type", "quality", "resolution",
    "codec", "encode", "encoder", "extended", "is_hdr", "is_4k"};

// Fields a version node's "info" fills in where its files leave them blank.
constexpr std::array<std::string_view, 19> kVersionInfoKeys = {
    "file_type", "url_file_type", "type", "audio_type", "subtitle_type", "resolution", "quality",
    "quality_label", "video_quality", "file_quality", "resolution_label", "codec", "encode", "encoder",
    "title_extra", "description", "extended", "is_hdr", "is_4k"};

// One of these next to an id makes an object a file. The walk that uses this list also accepts
// values inherited from containers.
constexpr std::array<std::string_view, 12> kFileEvidenceKeys = {
    "file_url", "url_file", "download_url", "media_url", "episode", "episode_number", "size", "size_in_bytes",
    "quality", "resolution", "file_type", "url_file_type"};

// Stricter than the list above: an object with only an id, an episode number and a size is no file
// in the flat search.
constexpr std::array<std::string_view, 8> kFlattenEvidenceKeys = {
    "file_url", "url_file", "download_url", "media_url", "quality", "resolution", "file_type", "url_file_type"};

// The order is the preference: the first key whose list yields files is used and the others are
// ignored.
constexpr std::array<std::string_view, 6> kDirectFileListKeys = {"files", "episodes", "items", "links",
                                                                 "qualities", "data"};

// Inherited fields are shared between the siblings below one container and copied only when a level
// adds to them.
using Fields = std::shared_ptr<const Json>;

// A single shared empty object, so a Fields pointer is not null at the start of a walk and can be
// dereferenced without a test.
Fields emptyFields()
{
    static const Fields empty = std::make_shared<const Json>(Json::object());
    return empty;
}

// Blank as QString::trimmed() sees it; the text is decoded only when its first byte could be white space.
bool isBlankText(const Json &value)
{
    if (value.is_null())
        return true;
    // Numbers, booleans and containers count as filled, so a quality of 0 or false is not blank.
    if (!value.is_string())
        return false;
    const std::string &text = value.get_ref<const std::string &>();
    if (text.empty())
        return true;
    // ASCII white space is the blank and the codes from tab to carriage return. A first byte of
    // 0x80 or more may begin a wider space such as U+00A0, so that text has to be decoded.
    const unsigned char first = static_cast<unsigned char>(text.front());
    if (first < 0x80 && first != ' ' && (first < '\t' || first > '\r'))
        return false;
    return toQString(text).trimmed().isEmpty();
}

// Resource::firstString without decoding each candidate twice.
QString firstText(const Json &record, std::initializer_list<std::string_view> keys)
{
    // The text comes back untrimmed; the result is empty when no key holds a value.
    for (std::string_view key : keys) {
        const Json &value = jsonAt(record, key);
        if (!isBlankText(value))
            return jsonText(value);
    }
    return {};
}

// None means that no codec word was found, not that the file is known to use some other codec.
enum class CodecFamily { None, X264, X265 };

// Anything but a-z and 0-9 (after lower-casing) separates words, so x265 between dots or after
// Persian letters counts.
void scanCodecWords(QStringView text, bool &sawX265, bool &sawX264)
{
    // Only words of three or four characters can match. The length goes on counting past the
    // buffer, so "x2650" ends with length 5 and is not mistaken for "x265".
    char word[5];
    int length = 0;
    const auto endWord = [&] {
        if (length == 4) {
            const std::string_view w(word, 4);
            if (w == "x265" || w == "h265" || w == "hevc")
                sawX265 = true;
            else if (w == "x264" || w == "h264")
                sawX264 = true;
        } else if (length == 3 && std::string_view(word, 3) == "avc") {
            sawX264 = true;
        }
        length = 0;
    };
    for (QChar c : text) {
        // The one letter whose lower case is two characters: "i" and a combining mark that ends the word.
        const bool dottedCapitalI = c.unicode() == 0x0130;
        // Lower-casing one UTF-16 unit at a time avoids a lowered copy of the whole text.
        const char16_t lower = dottedCapitalI ? u'i' : char16_t(QChar::toLower(c.unicode()));
        if ((lower >= u'a' && lower <= u'z') || (lower >= u'0' && lower <= u'9')) {
            if (length < 5)
                word[length] = char(lower);
            ++length;
            if (dottedCapitalI)
                endWord();
        } else if (length > 0) {
            endWord();
        }
    }
    // A word that reaches the end of the text has no separator behind it to close it.
    if (length > 0)
        endWord();
}

CodecFamily codecFamilyOf(const Json &record)
{
    bool sawX265 = false;
    bool sawX264 = false;
    // The fields are read from the most explicit to the least, and x265 wins wherever it appears:
    // a codec of "h264" with a file name of "Show.HEVC.mkv" gives X265. For that reason a sighting
    // of x264 does not end the loop.
    for (const QString &text : {firstText(record, {"codec"}), firstText(record, {"encode"}),
                                firstText(record, {"encoder"}),
                                firstText(record, {"file_name", "filename", "name", "title"}),
                                firstText(record, {"file_url", "url_file", "download_url", "download_link",
                                                   "direct_url", "file", "url"})}) {
        scanCodecWords(text, sawX265, sawX264);
        if (sawX265)
            return CodecFamily::X265;
    }
    return sawX264 ? CodecFamily::X264 : CodecFamily::None;
}

// A run of dashes and underscores becomes one space: "soft_-sub" turns into "soft sub".
QString collapseDashes(const QString &text)
{
    static const QRegularExpression dashes(QStringLiteral("[_-]+"));
    return QString(text).replace(dashes, QStringLiteral(" "));
}

// Blank parts are dropped, so no joiner stands at an end or twice in a row: an empty text, "10bit"
// and "x265" give two parts with one joiner.
QString join(std::initializer_list<QString> parts)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.trimmed().isEmpty())
            kept.append(part);
    }
    return kept.join(kJoiner);
}

// The trimmed key's digits when it is a bare season number such as season_2, Season 3 or 4.
std::optional<QString> seasonDigits(const QString &trimmedKey)
{
    // With Unicode properties on, \d accepts Persian digits too, and they are captured as written.
    // "season" without a number does not match.
    static const QRegularExpression pattern(QStringLiteral("^(?:season)?[_\\-\\s]*(\\d+)$"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = pattern.match(trimmedKey);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

// An entry of the object wins even when its value is null or blank, so it hides the inherited one.
// The result refers into one of the two arguments and must not outlive them.
const Json &overlaidValue(const Json &object, const Json &inherited, std::string_view key)
{
    auto it = object.find(key);
    return it != object.end() ? *it : jsonAt(inherited, key);
}

// base is an object of inherited fields: top's own entries replace those of the same key.
Json overlaid(const Json &base, const Json &top)
{
    Json result = base;
    if (!top.is_object())
        return result;
    // Appended straight to the entries, sized once: only the inherited part can hold a key of top.
    auto &entries = result.get_ref<Json::object_t &>();
    // Base entries keep their places and new ones follow. With a base of season and quality, and a
    // top of quality and id, quality is replaced in place, id is appended, and three entries
    // remain.
    const auto inheritedCount = std::ptrdiff_t(entries.size());
    entries.reserve(entries.size() + top.size());
    for (auto it = top.begin(); it != top.end(); ++it) {
        // Taken afresh for each entry and limited to the inherited part; entries appended by this
        // loop need no search because the keys of top are unique.
        const auto inheritedEnd = entries.begin() + inheritedCount;
        const auto same = std::find_if(entries.begin(), inheritedEnd,
                                       [&](const auto &entry) { return entry.first == it.key(); });
        if (same != inheritedEnd)
            same->second = boundedJsonCopy(it.value());
        else
            entries.Container::emplace_back(it.key(), boundedJsonCopy(it.value()));
    }
    return result;
}

// With nothing to add the same pointer is handed on, so siblings share one object instead of each
// holding a copy.
Fields overlaidFields(const Fields &base, const Json &top)
{
    if (!top.is_object() || top.empty())
        return base;
    return std::make_shared<const Json>(overlaid(*base, top));
}

// The id and the evidence may each be inherited. Below a version info that has an id and a
// quality, even an object without either of its own counts as a file.
bool looksLikeFile(const Json &object, const Json &inherited)
{
    if (overlaidValue(object, inherited, "id").is_null())
        return false;
    for (std::string_view key : kFileEvidenceKeys) {
        if (!overlaidValue(object, inherited, key).is_null())
            return true;
    }
    return false;
}

// Values found higher up the tree win over deeper ones.
Fields fileMetadataFromNode(const Json &node, const Fields &inherited)
{
    // Stays null until a field is really added; a container that adds nothing passes on the
    // inherited pointer. The copy is needed because siblings still share the old object.
    std::shared_ptr<Json> result;
    for (std::string_view key : kNodeMetadataKeys) {
        const Json &value = jsonAt(node, key);
        // The text "null" is treated like a missing value, so it does not take the place of a real
        // value deeper down.
        if (isBlankText(value) || (value.is_string() && value.get_ref<const std::string &>() == "null"))
            continue;
        // Under a container with season 2, a nested season 3 is not taken over. This is the
        // reverse of overlaidFields, where the newer entry wins.
        if (inherited->contains(key) || (result && result->contains(key)))
            continue;
        if (!result)
            result = std::make_shared<Json>(*inherited);
        (*result)[std::string(key)] = boundedJsonCopy(value);
    }
    return result ? Fields(std::move(result)) : inherited;
}

void collectResourceFiles(const Json &root, QList<Resource> &out, const Fields &inherited)
{
    // An explicit stack in place of recursion: depth-first, siblings in order, any nesting depth.
    struct Pending {
        // Points into the tree being walked, which must stay unchanged until the stack is empty.
        const Json *value;
        Fields inherited;
    };
    std::vector<Pending> stack;
    stack.push_back({&root, inherited});
    while (!stack.empty()) {
        Pending item = std::move(stack.back());
        stack.pop_back();
        const Json &value = *item.value;
        if (value.is_array()) {
            // Pushed in reverse because the stack gives back the last entry first; files thus come
            // out in document order.
            for (auto it = value.rbegin(); it != value.rend(); ++it) {
                if (it->is_structured())
                    stack.push_back({&*it, item.inherited});
            }
            continue;
        }
        if (!value.is_object())
            continue;
        // A file is not searched further, so objects nested in it stay part of its record and do
        // not become files themselves.
        if (looksLikeFile(value, *item.inherited)) {
            // Here the file's own fields replace the inherited ones.
            out.append(Resource::fromJson(overlaid(*item.inherited, value)));
            continue;
        }
        const Fields below = fileMetadataFromNode(value, item.inherited);
        for (auto it = value.rbegin(); it != value.rend(); ++it) {
            if (it->is_structured())
                stack.push_back({&*it, below});
        }
    }
}

QList<Resource> resourceFiles(const Json &array, const Fields &inherited)
{
    QList<Resource> files;
    // An object or a scalar gives an empty list; callers use that to move on to the next shape.
    if (array.is_array())
        collectResourceFiles(array, files, inherited);
    return files;
}

// The version info's fields that can fill a file's blanks, in the order they are filled.
using InfoFields = std::vector<std::pair<std::string_view, const Json *>>;

// The pointers refer into the info's record, so the info has to live as long as the returned list.
InfoFields fillingInfoFields(const std::optional<Resource> &info)
{
    InfoFields fields;
    if (!info)
        return fields;
    for (std::string_view key : kVersionInfoKeys) {
        const Json &value = jsonAt(info->json(), key);
        if (!isBlankText(value))
            fields.emplace_back(key, &value);
    }
    return fields;
}

Resource fileWithInheritedInfo(const Resource &file, const InfoFields &info)
{
    std::optional<Json> merged;
    // Inheritance alone is not enough: a file with "quality": "" hides the info's "1080p" in
    // overlaid. This pass puts the value back, and copies the record only when there is a blank to
    // fill.
    for (const auto &[key, value] : info) {
        if (!isBlankText(jsonAt(file.json(), key)))
            continue;
        if (!merged)
            merged = file.json();
        (*merged)[std::string(key)] = *value;
    }
    return merged ? Resource::fromJson(std::move(*merged)) : file;
}

// Reads a season out of a container's key: "season_2" gives 2, "Season-Two" gives "Two", and
// "extras" gives an empty object. The tests must stay in step with humanDownloadGroupKey, which
// makes the title from the same key.
Json downloadMetadataFromGroupKey(const QString &key)
{
    const QString trimmed = key.trimmed();
    QString season;
    if (const auto digits = seasonDigits(trimmed)) {
        season = *digits;
    } else {
        const QString spaced = collapseDashes(trimmed);
        // Seven is the length of "season " with its space.
        if (spaced.toLower().startsWith(QLatin1String("season ")))
            season = spaced.mid(7).trimmed();
    }
    if (season.isEmpty())
        return Json::object();
    const std::string value = toStd(season);
    return Json{{"season", value}, {"season_number", value}};
}

// Groups of equal title become one, in the order of their first appearance. The first one keeps
// its subtitle and record; later ones only add their files.
QList<DownloadQualityGroup> mergeQualityGroups(const QList<DownloadQualityGroup> &groups)
{
    QList<DownloadQualityGroup> merged;
    QHash<QString, qsizetype> indexByTitle;
    for (const DownloadQualityGroup &group : groups) {
        const auto found = indexByTitle.constFind(group.title);
        if (found == indexByTitle.constEnd()) {
            indexByTitle.insert(group.title, merged.size());
            merged.append(group);
        } else {
            merged[*found].files.append(group.files);
        }
    }
    // Runs after the merge, so a group that began without a subtitle gets it from its complete
    // file list.
    for (DownloadQualityGroup &group : merged) {
        if (group.subtitle.trimmed().isEmpty())
            group.subtitle = qualityGroupSubtitleFromFiles(group.files);
    }
    return merged;
}

// Reads a node whose entries are objects with a "urls" array. Entries that lead to the same
// version key are gathered: a "720p" and a "1080p" entry that both declare SoftSub become one
// version with two quality groups. An empty result tells the caller that the node has another
// shape.
QList<DownloadFileTypeGroup> fileTypeGroupsFromNode(const Json &node, const Fields &inherited)
{
    // The key may end in the x265 marker. The info is that of the first entry that led to this
    // version.
    struct Version {
        QString key;
        std::optional<Resource> info;
        QList<DownloadQualityGroup> qualityGroups;
    };
    QList<Version> versions;
    QHash<QString, qsizetype> indexByKey;

    for (auto entry = node.begin(); entry != node.end(); ++entry) {
        const Json &value = entry.value();
        if (!value.is_object() || !jsonAt(value, "urls").is_array())
            continue;
        const QString nodeKey = toQString(entry.key());
        const Json &infoJson = jsonAt(value, "info");
        const std::optional<Resource> info =
            infoJson.is_object() ? std::optional(Resource::fromJson(boundedJsonCopy(infoJson))) : std::nullopt;
        // Every field of the info is passed down here, not just the descriptive ones, and replaces
        // what came from further up.
        const Fields fields = info ? overlaidFields(inherited, info->json()) : inherited;

        QList<Resource> files = resourceFiles(jsonAt(value, "urls"), fields);
        if (files.isEmpty())
            continue;
        const InfoFields filling = fillingInfoFields(info);
        // Must come before the bucketing, because a codec filled in from the info decides which
        // bucket a file falls into.
        for (Resource &file : files)
            file = fileWithInheritedInfo(file, filling);

        const QString versionTitle = downloadVersionTitle(nodeKey, info);
        // One entry gives at most two buckets, the title with and without the x265 marker, so a
        // linear search is enough.
        QList<std::pair<QString, QList<Resource>>> buckets;
        for (const Resource &file : files) {
            const QString versionKey = downloadVersionGroupKey(versionTitle, file);
            auto bucket = std::find_if(buckets.begin(), buckets.end(),
                                       [&](const auto &b) { return b.first == versionKey; });
            if (bucket == buckets.end())
                buckets.append({versionKey, {file}});
            else
                bucket->second.append(file);
        }

        for (const auto &[versionKey, bucketFiles] : buckets) {
            // Without an info the first file of the bucket stands in as the source of titles and
            // subtitles.
            const Resource representative = info ? *info : bucketFiles.first();
            auto found = indexByKey.constFind(versionKey);
            if (found == indexByKey.constEnd()) {
                // The index is the size before the append, so the two lines belong in this order.
                found = indexByKey.insert(versionKey, versions.size());
                versions.append({versionKey, representative, {}});
            }
            QString title = downloadQualityGroupTitle(nodeKey, representative, bucketFiles);
            // Files of one bucket agree on being x265 or not, so the first can speak for them. The
            // marker also keeps mergeQualityGroups from joining the two codecs under one title.
            if (codecFamilyOf(bucketFiles.first().json()) == CodecFamily::X265)
                title += kX265;
            versions[*found].qualityGroups.append(
                {title, downloadVersionSubtitle(representative), representative, bucketFiles});
        }
    }

    QList<DownloadFileTypeGroup> result;
    result.reserve(versions.size());
    for (const Version &version : versions) {
        // The label drops the marker, so the x265 and the other version of one type carry the same
        // label but remain two groups.
        result.append({downloadVersionLabel(version.key), downloadFileTypeSubtitle(version.info), version.info,
                       mergeQualityGroups(version.qualityGroups)});
    }
    return result;
}

QList<Resource> directFilesFromNode(const Json &node, const Fields &inherited)
{
    // A key that holds an object instead of an array gives nothing here; collectDownloadGroups
    // then visits it as a container.
    for (std::string_view key : kDirectFileListKeys) {
        QList<Resource> files = resourceFiles(jsonAt(node, key), inherited);
        if (!files.isEmpty())
            return files;
    }
    return {};
}

// Tries the shapes from the most to the least specific. As soon as one yields files the node is
// finished and its entries are not visited, which keeps the same files from appearing in two
// groups.
void collectDownloadGroups(const Json &root, QList<DownloadGroup> &out)
{
    // Depth first with an explicit stack; an array entry is one step of its own, so that its group
    // lands after the groups of the object entries before it.
    struct Pending {
        const Json *value;
        Fields inherited;
        QString title;   // the parent title of an object, the group title of an array
    };
    std::vector<Pending> stack;
    stack.push_back({&root, emptyFields(), QString()});
    while (!stack.empty()) {
        Pending item = std::move(stack.back());
        stack.pop_back();
        const Json &node = *item.value;

        if (node.is_array()) {
            // Arrays are searched as a whole, to any depth, and form one group under the title
            // made from their key.
            const QList<Resource> files = resourceFiles(node, item.inherited);
            if (!files.isEmpty())
                out.append({item.title, {}, fileTypeGroupsFromFiles(files)});
            continue;
        }

        QList<DownloadFileTypeGroup> versions = fileTypeGroupsFromNode(node, item.inherited);
        if (!versions.isEmpty()) {
            // The title stored with the node is only a fallback; one found in the node itself
            // wins.
            out.append({downloadGroupTitle(node, item.title), {}, std::move(versions)});
            continue;
        }
        const QList<Resource> direct = directFilesFromNode(node, item.inherited);
        if (!direct.isEmpty()) {
            out.append({downloadGroupTitle(node, item.title), {}, fileTypeGroupsFromFiles(direct)});
            continue;
        }

        for (auto entry = node.rbegin(); entry != node.rend(); ++entry) {
            if (!entry->is_structured())
                continue;
            const QString key = toQString(entry.key());
            // A child under "season_2" starts with season 2 as an inherited field, replacing one
            // from further up, and with a title made from the same key. The parent's own title is
            // not passed on.
            stack.push_back({&entry.value(), overlaidFields(item.inherited, downloadMetadataFromGroupKey(key)),
                             humanDownloadGroupKey(key)});
        }
    }
}

// No files give no group at all, so a page gets an empty list and not an empty heading.
QList<DownloadGroup> singleLinksGroup(const QList<Resource> &files, bool separateCodecs = true)
{
    if (files.isEmpty())
        return {};
    return {DownloadGroup{kLinksTitle, {}, fileTypeGroupsFromFiles(files, separateCodecs)}};
}

// Reduces spellings to one form: "H.264" and "h 264" both become "h264". Without asciiOnly,
// letters and digits of other scripts are kept as well.
QString lettersAndDigits(const QString &text, bool asciiOnly)
{
    QString result;
    for (QChar c : text.toLower()) {
        const bool keep = asciiOnly ? ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) : c.isLetterOrNumber();
        if (keep)
            result.append(c);
    }
    return result;
}

} // namespace

// Counts the files of the quality groups, not the groups.
qsizetype DownloadFileTypeGroup::itemCount() const
{
    qsizetype count = 0;
    for (const DownloadQualityGroup &group : qualityGroups)
        count += group.files.size();
    return count;
}

QString downloadLinksTitle()
{
    return kLinksTitle;
}

QString x265Marker()
{
    return kX265;
}

QList<DownloadGroup> buildDownloadGroups(const Json &answer, const QString & /*postTitle*/)
{
    // The "data" wrapper is taken off once, even if its value is null. The reference points into
    // the answer, so nothing is copied.
    const Json &value = answer.is_object() && answer.contains("data") ? jsonAt(answer, "data") : answer;
    // An array has no keys to name groups by, so its files go under the general title.
    if (value.is_array())
        return singleLinksGroup(resourceFiles(value, emptyFields()));
    QList<DownloadGroup> groups;
    if (value.is_object())
        collectDownloadGroups(value, groups);
    if (!groups.isEmpty())
        return groups;
    // Reached, for example, when the object is itself a single file: the walk above looks only at
    // its entries, while the flat search also tests the object.
    return singleLinksGroup(flattenResources(value));
}

// Unlike collectResourceFiles it passes down no fields and goes on into an object it has accepted,
// so a file nested in another is listed too, after its parent.
QList<Resource> flattenResources(const Json &value)
{
    QList<Resource> result;
    std::vector<const Json *> stack{&value};
    while (!stack.empty()) {
        const Json &node = *stack.back();
        stack.pop_back();
        if (node.is_object() && !jsonAt(node, "id").is_null()) {
            for (std::string_view key : kFlattenEvidenceKeys) {
                if (!jsonAt(node, key).is_null()) {
                    result.append(Resource::fromJson(boundedJsonCopy(node)));
                    // One piece of evidence is enough; going on would add the same object once for
                    // each key.
                    break;
                }
            }
        }
        if (node.is_structured()) {
            for (auto it = node.rbegin(); it != node.rend(); ++it) {
                if (it->is_structured())
                    stack.push_back(&*it);
            }
        }
    }
    return result;
}

// Puts the files of all groups under one heading. Versions are split by type only, but x265 files
// still get quality groups of their own.
QList<DownloadGroup> movieDownloadGroups(const QList<DownloadGroup> &groups)
{
    QList<Resource> files;
    for (const DownloadGroup &group : groups)
        files.append(allFilesFromDownloadGroup(group));
    return singleLinksGroup(files, false);
}

// Files held directly by the group come first, then those of the nested groups in display order.
QList<Resource> allFilesFromDownloadGroup(const DownloadGroup &group)
{
    QList<Resource> files = group.files;
    for (const DownloadFileTypeGroup &fileType : group.fileTypeGroups) {
        for (const DownloadQualityGroup &quality : fileType.qualityGroups)
            files.append(quality.files);
    }
    return files;
}

QList<DownloadFileTypeGroup> fileTypeGroupsFromFiles(const QList<Resource> &files, bool separateCodecs)
{
    QList<std::pair<QString, QList<Resource>>> buckets;
    QHash<QString, qsizetype> indexByKey;
    for (const Resource &file : files) {
        const QString typeKey = downloadFileTypeKey(file);
        // With the split on, SoftSub files in x265 and in other codecs get separate keys, and so
        // separate groups with the same label.
        const QString key = separateCodecs ? downloadVersionGroupKey(typeKey, file) : typeKey;
        const auto found = indexByKey.constFind(key);
        if (found == indexByKey.constEnd()) {
            indexByKey.insert(key, buckets.size());
            // The list keeps the order of first appearance, which the hash does not; the hash only
            // finds the place.
            buckets.append({key, {file}});
        } else {
            buckets[*found].second.append(file);
        }
    }
    QList<DownloadFileTypeGroup> result;
    result.reserve(buckets.size());
    for (const auto &[key, bucketFiles] : buckets)
        result.append({downloadVersionLabel(key), QString(), std::nullopt, qualityGroupsFromFiles(bucketFiles)});
    return result;
}

// The key is also the title: files with the same label are parted only by the x265 marker, and
// files without any label are collected under the title for unknown quality.
QList<DownloadQualityGroup> qualityGroupsFromFiles(const QList<Resource> &files)
{
    QList<std::pair<QString, QList<Resource>>> buckets;
    QHash<QString, qsizetype> indexByKey;
    for (const Resource &file : files) {
        QString key = downloadQualityLabel(file);
        if (key.isEmpty())
            key = kUnknownQuality;
        if (codecFamilyOf(file.json()) == CodecFamily::X265)
            key += kX265;
        const auto found = indexByKey.constFind(key);
        if (found == indexByKey.constEnd()) {
            indexByKey.insert(key, buckets.size());
            buckets.append({key, {file}});
        } else {
            buckets[*found].second.append(file);
        }
    }
    QList<DownloadQualityGroup> result;
    result.reserve(buckets.size());
    for (const auto &[key, bucketFiles] : buckets)
        result.append({key, qualityGroupSubtitleFromFiles(bucketFiles), std::nullopt, bucketFiles});
    return result;
}

// Inherited fields that are not an object are treated as none, because overlaid needs an object to
// build on.
QList<Resource> resourceFilesFrom(const Json &array, const Json &inherited)
{
    const Fields fields = inherited.is_object() ? std::make_shared<const Json>(boundedJsonCopy(inherited))
                                                : emptyFields();
    return resourceFiles(array, fields);
}

// Case and outer spaces are ignored in the comparison. An unknown type comes back exactly as
// given, so a text that is already a label passes through unchanged.
QString fileTypeLabel(const QString &type)
{
    const QString normalized = type.trimmed().toLower();
    if (normalized == QLatin1String("raw") || normalized == QLatin1String("no subtitle")
        || normalized == QLatin1String("without subtitle"))
        return QStringLiteral("بدون زیرنویس");
    if (normalized == QLatin1String("softsub") || normalized == QLatin1String("soft sub"))
        return QStringLiteral("زیرنویس چسبیده");
    if (normalized == QLatin1String("hardsub") || normalized == QLatin1String("hard sub")
        || normalized == QLatin1String("hardcoded") || normalized == QLatin1String("hardcoded subtitles"))
        return QStringLiteral("زیرنویس هاردساب");
    if (normalized == QLatin1String("dubbed") || normalized == QLatin1String("dub"))
        return QStringLiteral("دوبله فارسی");
    return type;
}

QString downloadQualityLabel(const Resource &file)
{
    const QString value = file.firstString(
        {"resolution", "quality", "quality_label", "video_quality", "file_quality", "resolution_label", "label"});
    if (value.isEmpty())
        return {};
    const QString trimmed = value.trimmed();
    // Only a bare number of three or four ASCII digits gets a "p": "720" does, while "1080p" and
    // "4K" already say what they are.
    static const QRegularExpression bareNumber(QStringLiteral("^[0-9]{3,4}$"));
    if (bareNumber.match(trimmed).hasMatch())
        return faDigits(trimmed) + u'p';
    return faDigits(trimmed);
}

// A declared type is used as written. Only without one is the title searched, and dubbing is
// tested first, so a title that mentions both dubbing and subtitles gives Dubbed.
QString downloadFileTypeKey(const Resource &file)
{
    const QString declared =
        file.firstString({"file_type", "url_file_type", "type", "audio_type", "subtitle_type"}).trimmed();
    if (!declared.isEmpty())
        return declared;
    const QString title = file.title().toLower();
    if (title.contains(QLatin1String("dub")) || title.contains(QStringLiteral("دوبله")))
        return QStringLiteral("Dubbed");
    if (title.contains(QLatin1String("soft")))
        return QStringLiteral("SoftSub");
    if (title.contains(QLatin1String("sub")) || title.contains(QStringLiteral("زیرنویس")))
        return QStringLiteral("SoftSub");
    return QStringLiteral("Raw");
}

QString downloadVersionGroupKey(const QString &key, const Resource &file)
{
    return codecFamilyOf(file.json()) == CodecFamily::X265 ? key + kX265 : key;
}

QString downloadVersionTitle(const QString &key, const std::optional<Resource> &info)
{
    QString type = info ? info->firstString({"file_type", "url_file_type", "type", "audio_type", "subtitle_type"})
                        : QString();
    // Without a declared type the entry's key is used: "soft_sub" becomes "soft sub", which
    // fileTypeLabel knows. A key such as "1080p" names a quality and no type, so it gives the
    // title of the original version.
    if (type.trimmed().isEmpty()) {
        type = collapseDashes(key).trimmed();
        if (type.isEmpty() || looksLikeQualityText(type))
            return kOriginalVersion;
    }
    return fileTypeLabel(type);
}

QString downloadVersionLabel(const QString &key)
{
    // Only a marker at the very end is cut, which is where downloadVersionGroupKey puts it.
    return fileTypeLabel(key.endsWith(kX265) ? key.chopped(kX265.size()) : key);
}

bool looksLikeQualityText(const QString &text)
{
    const QString normalized = text.trimmed().toLower();
    static const QRegularExpression word(QStringLiteral("\\b\\d{3,4}p\\b"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression bare(QStringLiteral("^\\d{3,4}$"), QRegularExpression::UseUnicodePropertiesOption);
    if (word.match(normalized).hasMatch() || bare.match(normalized).hasMatch())
        return true;
    // Catches what the patterns let through, such as "1080p60", where no word ends after the "p".
    for (QLatin1String marker : {QLatin1String("1080"), QLatin1String("720"), QLatin1String("480"),
                                 QLatin1String("2160"), QLatin1String("4k")}) {
        if (normalized.contains(marker))
            return true;
    }
    return false;
}

// The fallback text doubles as a signal: downloadQualityGroupTitle compares against it to learn
// that the record has no label.
QString downloadQualityTitle(const Resource &record)
{
    const QString label = downloadQualityLabel(record);
    return label.isEmpty() ? kDownloadQuality : label;
}

// The record's own label comes first, then the first label among the files, and last the entry's
// key with its dashes turned into spaces.
QString downloadQualityGroupTitle(const QString &key, const Resource &record, const QList<Resource> &files)
{
    const QString own = downloadQualityTitle(record);
    if (own != kDownloadQuality)
        return own;
    for (const Resource &file : files) {
        const QString label = downloadQualityLabel(file);
        if (!label.isEmpty())
            return label;
    }
    const QString fromKey = collapseDashes(key).trimmed();
    return fromKey.isEmpty() ? kDownloadQuality : faDigits(fromKey);
}

QString downloadCodecFamily(const Resource &file)
{
    // The empty text stands for an unknown codec.
    switch (codecFamilyOf(file.json())) {
    case CodecFamily::X265:
        return QStringLiteral("x265");
    case CodecFamily::X264:
        return QStringLiteral("x264");
    case CodecFamily::None:
        break;
    }
    return {};
}

QString codecDisplayLabel(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString normalized = lettersAndDigits(trimmed, true);
    // The x264 family is left out of subtitles, so "H.264" and "AVC" give an empty text that join
    // drops.
    if (normalized == QLatin1String("x264") || normalized == QLatin1String("h264") || normalized == QLatin1String("avc"))
        return {};
    if (normalized == QLatin1String("x265") || normalized == QLatin1String("h265") || normalized == QLatin1String("hevc"))
        return QStringLiteral("x265");
    // Only whole names are recognised: "HEVC 10bit" reduces to "hevc10bit" and is shown as
    // written.
    return trimmed;
}

QString downloadMetaDisplayLabel(const QString &text)
{
    const QString trimmed = text.trimmed();
    // "8-bit", "8 Bit" and "8bit" are all hidden, while "10bit" is shown.
    if (trimmed.isEmpty() || lettersAndDigits(trimmed, false) == QLatin1String("8bit"))
        return {};
    return trimmed;
}

QString downloadVersionSubtitle(const Resource &record)
{
    return join({downloadMetaDisplayLabel(record.firstString({"title_extra", "version", "source"})),
                 codecDisplayLabel(record.string("codec")), codecDisplayLabel(record.string("encode"))});
}

QString downloadFileTypeSubtitle(const std::optional<Resource> &record)
{
    if (!record)
        return {};
    return join({downloadMetaDisplayLabel(record->firstString({"title_extra", "description"})),
                 downloadQualitySubtitle(*record)});
}

QString downloadQualitySubtitle(const Resource &record)
{
    return join({codecDisplayLabel(record.string("codec")), codecDisplayLabel(record.string("encode"))});
}

// Speaks for the whole group with the values of its first file, the size included, so the order of
// the files decides what is shown.
QString qualityGroupSubtitleFromFiles(const QList<Resource> &files)
{
    if (files.isEmpty())
        return {};
    const Resource &first = files.first();
    return join({downloadMetaDisplayLabel(first.firstString({"title_extra", "version", "source"})),
                 codecDisplayLabel(first.string("codec")), codecDisplayLabel(first.string("encode")),
                 first.firstString({"size", "file_size", "formatted_size"})});
}

// An empty key and the wrapper name "data" say nothing to a reader and get the general title.
// "season_2" gives the season prefix with 2, and "bonus_files" gives "bonus files".
QString humanDownloadGroupKey(const QString &key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("data"))
        return kLinksTitle;
    if (const auto digits = seasonDigits(trimmed))
        return kSeasonPrefix + *digits;
    const QString spaced = collapseDashes(trimmed);
    if (spaced.toLower().startsWith(QLatin1String("season ")))
        return kSeasonPrefix + spaced.mid(7).trimmed();
    return spaced;
}

// Falls back step by step: a title in the node, a season number in the node, the title made from
// the key, and the general title when that is empty too, as it is for the root.
QString downloadGroupTitle(const Json &node, const QString &parentTitle)
{
    const QString own = firstNodeString(node, {"title", "name", "label", "season_title", "season_name"});
    if (!own.isEmpty())
        return own;
    const QString season = firstNodeString(node, {"season", "season_number", "season_index", "number"});
    if (!season.isEmpty())
        return kSeasonPrefix + season;
    return parentTitle.isEmpty() ? kLinksTitle : parentTitle;
}

// Numbers are accepted as well as texts, so a season of 3 gives "3". A blank value or the text
// "null" does not end the search; the next key is tried.
QString firstNodeString(const Json &node, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        const Json &value = jsonAt(node, key);
        if (value.is_null())
            continue;
        const QString text = boundedJsonText(value).trimmed();
        if (!text.isEmpty() && text != QLatin1String("null"))
            return text;
    }
    return {};
}
