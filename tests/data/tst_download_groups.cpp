/*
 * Checks that JSON answers of many shapes turn into the expected tree of groups, file types,
 * qualities and files, and that the labels, keys and subtitles on that tree are right. Most checks
 * are table driven: a data function fills rows, and Qt Test then runs the matching test once per
 * row, which fetches its columns by name. Whole trees are first turned into lists of text lines,
 * so one comparison covers titles, order and file ids together. The later tests call the smaller
 * label and key functions directly, including ones from the private header. Tests share no state,
 * so they can run alone or in a different order.
 */
#include "data/download_groups.h"
#include "data/download_groups_p.h"
#include "test_main.h"

#include <QThread>

#include <functional>

// Lets Json travel as a test table column, since addColumn and QFETCH pass values through Qt's
// meta-type system.
Q_DECLARE_METATYPE(Json)

namespace {

// Invalid text makes the library's parser throw, so a typing slip in a row shows up while the
// table is being built. Rows rely on Json keeping object keys in the order written.
Json parse(const char *text)
{
    return Json::parse(text);
}

// A test with a local variable also called record must write ::record to reach this helper.
Resource record(const char *text)
{
    return Resource::fromJson(Json::parse(text));
}

// Ids are joined in list order, so comparing the text checks the order of files as well as their
// presence; no files gives an empty text.
QString ids(const QList<Resource> &files)
{
    QStringList list;
    for (const Resource &file : files)
        list.append(QString::number(file.id()));
    return list.join(u',');
}

// One line per level: "group", "  type", "    quality [ids]", so a table row shows the whole shape.
QStringList describe(const QList<DownloadGroup> &groups)
{
    QStringList lines;
    // Files held directly in group.files are not printed here, so tests that care about them go
    // through allFilesFromDownloadGroup.
    for (const DownloadGroup &group : groups) {
        lines.append(group.title);
        for (const DownloadFileTypeGroup &type : group.fileTypeGroups) {
            lines.append(QStringLiteral("  ") + type.title);
            for (const DownloadQualityGroup &quality : type.qualityGroups)
                lines.append(QStringLiteral("    %1 [%2]").arg(quality.title, ids(quality.files)));
        }
    }
    return lines;
}

// Like describe, with each level's subtitle and the id of its representative record ("-" for none).
QStringList describeSubtitles(const QList<DownloadGroup> &groups)
{
    const auto info = [](const std::optional<Resource> &record) {
        return record ? QString::number(record->id()) : QStringLiteral("-");
    };
    QStringList lines;
    for (const DownloadGroup &group : groups) {
        for (const DownloadFileTypeGroup &type : group.fileTypeGroups) {
            // Passing the three texts in one arg call fills the places in a single pass, so a
            // percent sign with a digit inside a title is not taken for a later place.
            lines.append(QStringLiteral("%1 | %2 | %3").arg(type.title, type.subtitle, info(type.info)));
            for (const DownloadQualityGroup &quality : type.qualityGroups)
                lines.append(QStringLiteral("  %1 | %2 | %3").arg(quality.title, quality.subtitle, info(quality.info)));
        }
    }
    return lines;
}

// The heading expected when an answer gives no season or name. The zero-width non-joiner is
// written as an escape because it cannot be seen in an editor, yet the comparison fails without
// it.
const QString kLinks = QStringLiteral("لینک\u200Cهای دانلود");

// Runs the work on a thread with a small stack: recursion that grows with the input's depth would
// overflow it long before 10,000 levels.
void onSmallStack(const std::function<void()> &work)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    // Takes effect only if set before start. 256 KiB over 10,000 levels leaves about 26 bytes a
    // level, too little for one call frame each.
    thread->setStackSize(256 * 1024);
    thread->start();
    // Waiting for the end lets the caller read variables that the work wrote through captured
    // references.
    QVERIFY(thread->wait(30000));
}

// Builds from the inside out with a loop, so making the input needs no recursion itself. Depth 2
// around 1 gives {"level":{"level":1}}; depth 0 gives the leaf back.
Json nestedObjects(int depth, Json leaf)
{
    for (int i = 0; i < depth; ++i) {
        Json level = Json::object();
        // Moving hands the subtree over without copying it; a copy here would walk the whole
        // structure again at each level. The next line gives leaf a value again before it is
        // reused.
        level["level"] = std::move(leaf);
        leaf = std::move(level);
    }
    return leaf;
}

// The list counterpart of nestedObjects: depth 3 around 1 gives [[[1]]].
Json nestedArrays(int depth, Json leaf)
{
    for (int i = 0; i < depth; ++i)
        leaf = Json::array({std::move(leaf)});
    return leaf;
}

} // namespace

// Qt Test finds the private slots through the meta-object, and a slot named like a test plus _data
// supplies that test's rows. Renaming one of a pair without the other leaves the test without its
// columns.
class DownloadGroupsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void groups_data();
    void groups();
    void groupSubtitles_data();
    void groupSubtitles();
    void inheritedFields_data();
    void inheritedFields();
    void itemCount();
    void movieGroups();
    void allFilesListsDirectFilesFirst();
    void flatten_data();
    void flatten();
    void malformed_data();
    void malformed();
    void hostileNesting_data();
    void hostileNesting();
    void deepFileContentIsCut();
    void titleArgumentChangesNothing();

    void qualityLabel_data();
    void qualityLabel();
    void fileTypeKey_data();
    void fileTypeKey();
    void fileTypeLabel_data();
    void fileTypeLabel();
    void versionTitle_data();
    void versionTitle();
    void looksLikeQuality_data();
    void looksLikeQuality();
    void qualityGroupTitle_data();
    void qualityGroupTitle();
    void codecFamily_data();
    void codecFamily();
    void displayLabels_data();
    void displayLabels();
    void subtitles_data();
    void subtitles();
    void groupKeys_data();
    void groupKeys();
    void groupTitle_data();
    void groupTitle();
};

// Each row pairs an answer with the lines describe must give for it. An entry with no type of its
// own gets the label of the Raw type, unless a version node names it.
void DownloadGroupsTest::groups_data()
{
    QTest::addColumn<Json>("answer");
    QTest::addColumn<QStringList>("expected");

    // The two files differ in type, so they land in separate type groups, in the order of the
    // list. The bare number 1080 gains a p and Persian digits.
    QTest::newRow("flat data list: type and quality from the files")
        << parse(R"({"data":[{"id":1,"quality":"1080"},{"id":2,"file_type":"Dubbed","quality":"720"}]})")
        << QStringList{kLinks, "  بدون زیرنویس", "    ۱۰۸۰p [1]", "  دوبله فارسی", "    ۷۲۰p [2]"};
    QTest::newRow("bare list, unknown quality")
        << parse(R"([{"id":1,"file_url":"a"},{"id":2,"file_url":"b","quality":"480"}])")
        << QStringList{kLinks, "  بدون زیرنویس", "    کیفیت نامشخص [1]", "    ۴۸۰p [2]"};
    // File 7 carries nothing but an id. It is still accepted below a version node: its quality
    // title comes from the key 1080p and its type from info.
    QTest::newRow("season key and version node")
        << parse(R"({"season_1":{"1080p":{"urls":[{"id":7}],"info":{"file_type":"SoftSub"}}}})")
        << QStringList{"فصل 1", "  زیرنویس چسبیده", "    ۱۰۸۰p [7]"};
    // The digits of the key are kept as sent, so ۲ stays Persian here while the 1 of season_1
    // stays Latin.
    QTest::newRow("season keys with persian digits")
        << parse(R"({"season_۲":{"files":[{"id":1,"file_url":"a"}]},"۳":{"files":[{"id":2,"file_url":"b"}]}})")
        << QStringList{"فصل ۲", "  بدون زیرنویس", "    کیفیت نامشخص [1]",
                       "فصل ۳", "  بدون زیرنویس", "    کیفیت نامشخص [2]"};
    // Seasons are not sorted by number. The two spellings, with a space and with a dash, are both
    // read as a season key.
    QTest::newRow("seasons keep the order sent: 10 before 2")
        << parse(R"({"Season 10":{"files":[{"id":10,"file_url":"a"}]},"season-2":{"files":[{"id":2,"file_url":"b"}]}})")
        << QStringList{"فصل 10", "  بدون زیرنویس", "    کیفیت نامشخص [10]",
                       "فصل 2", "  بدون زیرنویس", "    کیفیت نامشخص [2]"};
    // A key that only names a quality says nothing about the version, so the type title is the one
    // for the original version, not the Raw label a flat list would give.
    QTest::newRow("version node without type fields")
        << parse(R"({"1080p":{"urls":[{"id":1,"quality":"1080"}]}})")
        << QStringList{kLinks, "  نسخه اصلی", "    ۱۰۸۰p [1]"};
    QTest::newRow("two qualities of one version")
        << parse(R"({"1080p":{"urls":[{"id":1}],"info":{"file_type":"Dubbed"}},
                    "720p":{"urls":[{"id":2}],"info":{"file_type":"Dubbed"}}})")
        << QStringList{kLinks, "  دوبله فارسی", "    ۱۰۸۰p [1]", "    ۷۲۰p [2]"};
    // Both nodes come out as the same type and as ۷۲۰p, so the file of the second node is appended
    // to the group of the first: [1,2].
    QTest::newRow("equal quality titles merge in node order")
        << parse(R"({"720p":{"urls":[{"id":1,"quality":"720"}]},"720p-web":{"urls":[{"id":2,"quality":"720"}]}})")
        << QStringList{kLinks, "  نسخه اصلی", "    ۷۲۰p [1,2]"};
    // File 2 leaves the node's group because of its codec, while 1 and 3 stay together in order.
    // The two type titles look the same, because the marker that keeps the keys apart is not
    // shown; the quality title tells them apart.
    QTest::newRow("x265 split into its own type group")
        << parse(R"({"1080p":{"urls":[{"id":1},{"id":2,"codec":"HEVC"},{"id":3}],"info":{"file_type":"Raw"}}})")
        << QStringList{kLinks, "  بدون زیرنویس", "    ۱۰۸۰p [1,3]", "  بدون زیرنویس", "    ۱۰۸۰p • x265 [2]"};
    // No codec field is present, so x265 is found in the file link. Its group comes first because
    // its file does.
    QTest::newRow("x265 in a flat list")
        << parse(R"([{"id":1,"quality":"720","file_url":"a.x265.mkv"},{"id":2,"quality":"720"}])")
        << QStringList{kLinks, "  بدون زیرنویس", "    ۷۲۰p • x265 [1]", "  بدون زیرنویس", "    ۷۲۰p [2]"};
    // Three sources of a group title: the node's own title, the humanised key of a list, and the
    // season field, which beats the key s2. Sorted keys would put extra_links first, so the row
    // also depends on key order being kept.
    QTest::newRow("named node and array entries keep their place")
        << parse(R"({"s1":{"title":"ویژه","files":[{"id":1,"file_url":"a"}]},
                    "extra_links":[{"id":2,"file_url":"b"}],"s2":{"season":4,"episodes":[{"id":3,"file_url":"c"}]}})")
        << QStringList{"ویژه", "  بدون زیرنویس", "    کیفیت نامشخص [1]",
                       "extra links", "  بدون زیرنویس", "    کیفیت نامشخص [2]",
                       "فصل 4", "  بدون زیرنویس", "    کیفیت نامشخص [3]"};
    // The list episodes is passed over because 5 is not a file. Then items is taken and links is
    // left unread, so id 2 does not appear.
    QTest::newRow("first direct list that holds files wins")
        << parse(R"({"s":{"episodes":[5],"items":[{"id":1,"file_url":"a"}],"links":[{"id":2,"file_url":"b"}]}})")
        << QStringList{"s", "  بدون زیرنویس", "    کیفیت نامشخص [1]"};
    // Entry 7 has an id and gets a quality from info, which is enough to count as a file. Its own
    // files list is therefore not opened and id 8 does not appear.
    QTest::newRow("container with id looks like a file under a quality")
        << parse(R"({"1080p":{"info":{"quality":"1080"},"urls":[{"id":7,"files":[{"id":8,"file_url":"x"}]}]}})")
        << QStringList{kLinks, "  نسخه اصلی", "    ۱۰۸۰p [7]"};
    // The wrapper key data gives no title of its own; the season key inside it does.
    QTest::newRow("data unwrapped once, object walked")
        << parse(R"({"data":{"season_3":{"files":[{"id":1,"file_url":"a"}]}}})")
        << QStringList{"فصل 3", "  بدون زیرنویس", "    کیفیت نامشخص [1]"};
    // With no list or version node to follow, the files found by the plain walk share one group
    // under the general heading. Neither 480p nor 4K gets a second suffix.
    QTest::newRow("no structure: flatten fallback")
        << parse(R"({"x":{"y":{"id":5,"file_url":"a","quality":"480p"}},"z":{"id":6,"resolution":"4K"}})")
        << QStringList{kLinks, "  بدون زیرنویس", "    ۴۸۰p [5]", "    ۴K [6]"};
    QTest::newRow("empty list") << Json::array() << QStringList{};
    QTest::newRow("empty object") << Json::object() << QStringList{};
    QTest::newRow("text") << Json("files") << QStringList{};
    // A data key that is present decides the result even when null, so the usable files list
    // beside it is not read.
    QTest::newRow("null data") << parse(R"({"data":null,"files":[{"id":1,"file_url":"a"}]})") << QStringList{};
}

void DownloadGroupsTest::groups()
{
    QFETCH(Json, answer);
    QFETCH(QStringList, expected);
    const QStringList actual = describe(buildDownloadGroups(answer));
    // Comparing two string lists reports just the first difference, so the whole result is printed
    // too. With noquote the text appears without quotes or escapes.
    if (actual != expected)
        qWarning().noquote() << "actual:\n" << actual.join(u'\n');
    QCOMPARE(actual, expected);
}

// Columns of an expected line are title, subtitle and representative id, with the type line first
// and its quality lines indented below it.
void DownloadGroupsTest::groupSubtitles_data()
{
    QTest::addColumn<Json>("answer");
    QTest::addColumn<QStringList>("expected");

    // Info speaks for the node: its HEVC shows as x265 and its id 9 is the representative. The
    // file's size is left out of the subtitles, and the file's own x264 keeps the x265 suffix off
    // the quality title.
    QTest::newRow("version node: both subtitles from its info")
        << parse(R"({"1080p":{"urls":[{"id":1,"codec":"x264","size":"1 GB"}],
                    "info":{"id":9,"title_extra":"WEB-DL","codec":"HEVC","description":"Extended"}}})")
        << QStringList{"نسخه اصلی | WEB-DL • x265 | 9", "  ۱۰۸۰p | WEB-DL • x265 | 9"};
    // Splitting by codec happens before a file is chosen to stand in, so each half has its own
    // representative, 1 and 2. BluRay reaches the quality subtitle but not the type subtitle.
    QTest::newRow("version node without info: the first file stands in")
        << parse(R"({"720p":{"urls":[{"id":1,"quality":"720","source":"BluRay","encode":"hevc"},{"id":2,"quality":"720"}]}})")
        << QStringList{"نسخه اصلی | x265 | 1", "  ۷۲۰p • x265 | BluRay • x265 | 1", "نسخه اصلی |  | 2",
                       "  ۷۲۰p |  | 2"};
    // Merging adds files but does not join subtitles: WEB and record 1 stay, and BluRay is
    // dropped.
    QTest::newRow("merged quality groups keep the first subtitle")
        << parse(R"({"720p":{"urls":[{"id":1,"quality":"720","title_extra":"WEB"}]},
                    "720p-b":{"urls":[{"id":2,"quality":"720","source":"BluRay"}]}})")
        << QStringList{"نسخه اصلی | WEB | 1", "  ۷۲۰p | WEB | 1"};
    // A blank subtitle is replaced after the merge by one made from the merged files, whose first
    // file gives 1 GB. The type subtitle stays blank, and the second file's WEB is not used.
    QTest::newRow("merged quality groups with a blank first subtitle: from the merged files")
        << parse(R"({"720p":{"urls":[{"id":1,"quality":"720","size":"1 GB"}]},
                    "720p-b":{"urls":[{"id":2,"quality":"720","title_extra":"WEB"}]}})")
        << QStringList{"نسخه اصلی |  | 1", "  ۷۲۰p | 1 GB | 1"};
    // In a flat list nothing describes a whole bucket, so there is no representative and the type
    // subtitle is blank. The quality subtitle reads the first file: 8bit is dropped, HEVC becomes
    // x265, and 2 GB is used rather than 9 GB.
    QTest::newRow("flat list: quality subtitle from the bucket's first file, no records")
        << parse(R"([{"id":1,"quality":"720","title_extra":"8bit","codec":"HEVC","size":"2 GB"},
                    {"id":2,"quality":"720","codec":"x265","size":"9 GB"},{"id":3,"quality":"480"}])")
        << QStringList{"بدون زیرنویس |  | -", "  ۷۲۰p • x265 | x265 • 2 GB | -", "بدون زیرنویس |  | -",
                       "  ۴۸۰p |  | -"};
}

void DownloadGroupsTest::groupSubtitles()
{
    QFETCH(Json, answer);
    QFETCH(QStringList, expected);
    const QStringList actual = describeSubtitles(buildDownloadGroups(answer));
    if (actual != expected)
        qWarning().noquote() << "actual:\n" << actual.join(u'\n');
    QCOMPARE(actual, expected);
}

// Shows which fields of the surrounding nodes are copied into a file's own JSON, and which value
// wins when several levels set the same field.
void DownloadGroupsTest::inheritedFields_data()
{
    QTest::addColumn<Json>("answer");
    QTest::addColumn<Json>("expectedFiles");  // the fields each file in order must carry
    QTest::addColumn<QStringList>("absent");   // fields the first file must not carry

    // The season taken from a key is stored as text under two names, season and season_number. The
    // info object itself is not copied, only its fields.
    QTest::newRow("season key and version info reach the file")
        << parse(R"({"season_1":{"1080p":{"urls":[{"id":1}],"info":{"file_type":"SoftSub"}}}})")
        << parse(R"([{"id":1,"season":"1","season_number":"1","file_type":"SoftSub"}])") << QStringList{"info"};
    // File 1 gets season 2 from the outer container rather than 3 from the nearer one; file 2
    // keeps its own 5.
    QTest::newRow("outer container wins, own field wins over both")
        << parse(R"([{"season":2,"items":[{"season":3,"files":[{"id":1,"file_url":"a"},
                     {"id":2,"file_url":"b","season":5}]}]}])")
        << parse(R"([{"id":1,"season":2},{"id":2,"season":5}])") << QStringList{"items", "files"};
    // For seasons read from keys the nearer one wins, the reverse of the rule for container fields
    // in the row above.
    QTest::newRow("season from a key replaces an inherited one")
        << parse(R"({"season_2":{"season_3":{"files":[{"id":1,"file_url":"a"}]}}})")
        << parse(R"([{"id":1,"season":"3","season_number":"3"}])") << QStringList{};
    // A space, a JSON null and the text "null" all count as unset, so only encode reaches the
    // file.
    QTest::newRow("blank and null container fields are not passed down")
        << parse(R"([{"quality":" ","codec":null,"resolution":"null","encode":"x264","files":[{"id":1,"file_url":"a"}]}])")
        << parse(R"([{"id":1,"encode":"x264"}])") << QStringList{"quality", "codec", "resolution"};
    // The empty quality of the file counts as unset and takes 720 from info, while its HEVC stands
    // against the x264 of info.
    QTest::newRow("info fills blank file fields, keeps set ones")
        << parse(R"({"v":{"info":{"quality":"720","codec":"x264","title_extra":" "},
                     "urls":[{"id":1,"quality":"","codec":"HEVC"}]}})")
        << parse(R"([{"id":1,"quality":"720","codec":"HEVC"}])") << QStringList{"urls"};
}

void DownloadGroupsTest::inheritedFields()
{
    QFETCH(Json, answer);
    QFETCH(Json, expectedFiles);
    QFETCH(QStringList, absent);
    QList<Resource> files;
    for (const DownloadGroup &group : buildDownloadGroups(answer))
        files.append(allFilesFromDownloadGroup(group));
    // A size mismatch leaves the test here, which keeps the indexing below within both lists and
    // first() off an empty one.
    QCOMPARE(files.size(), qsizetype(expectedFiles.size()));
    for (qsizetype i = 0; i < files.size(); ++i) {
        // Only the named keys are compared, so extra fields do not fail a row; unwanted ones are
        // listed in absent. Comparing dumped values tells the text "1" from the number 1.
        for (const auto &[key, value] : expectedFiles[size_t(i)].items())
            QCOMPARE(jsonDump(jsonAt(files[i].json(), key)), jsonDump(value));
    }
    for (const QString &key : absent)
        QVERIFY2(!files.first().json().contains(toStd(key)), qPrintable(key));
}

// The two qualities alternate in the input: 1080 collects ids 1 and 3, 720 collects 2, 4 and 5.
// The item count is the sum over the quality groups, 2 + 3 = 5, and a group without qualities
// counts 0.
void DownloadGroupsTest::itemCount()
{
    const QList<DownloadGroup> groups = buildDownloadGroups(parse(
        R"([{"id":1,"quality":"1080"},{"id":2,"quality":"720"},{"id":3,"quality":"1080"},
            {"id":4,"quality":"720"},{"id":5,"quality":"720"}])"));
    QCOMPARE(groups.size(), 1);
    const DownloadFileTypeGroup &type = groups.first().fileTypeGroups.first();
    QCOMPARE(type.qualityGroups.size(), 2);
    QCOMPARE(type.qualityGroups[0].files.size(), 2);
    QCOMPARE(type.qualityGroups[1].files.size(), 3);
    QCOMPARE(type.itemCount(), 5);
    QCOMPARE(DownloadFileTypeGroup().itemCount(), 0);
}

void DownloadGroupsTest::movieGroups()
{
    // Both seasons declare Dubbed, and the x265 file in season 1 gives the merge a split type to
    // bring together again.
    const QList<DownloadGroup> seasons = buildDownloadGroups(parse(
        R"({"season_1":{"1080p":{"urls":[{"id":1,"quality":1080},{"id":2,"quality":1080,"codec":"x265"}],
                                 "info":{"file_type":"Dubbed"}}},
            "season_2":{"720p":{"urls":[{"id":3,"quality":720}],"info":{"file_type":"Dubbed"}}}})"));
    QCOMPARE(seasons.size(), 2);
    const QList<DownloadGroup> movie = movieDownloadGroups(seasons);
    // Before: two file-type groups in season 1 (x265 apart); after: one, with x265 only in its quality.
    QCOMPARE(seasons.first().fileTypeGroups.size(), 2);
    // Seasons and the codec split both disappear from the type level, while file 2 keeps its x265
    // in the quality title. Qualities stay in the order in which they first appear, season by
    // season.
    QCOMPARE(describe(movie), (QStringList{kLinks, "  دوبله فارسی", "    ۱۰۸۰p [1]", "    ۱۰۸۰p • x265 [2]",
                                           "    ۷۲۰p [3]"}));
    // The merged type covers files from several nodes, so it takes over no representative and no
    // subtitle from them.
    QVERIFY(!movie.first().fileTypeGroups.first().info);
    QCOMPARE(movie.first().fileTypeGroups.first().subtitle, QString());
    // No input gives no group, and neither does a titled group without files; an empty heading is
    // not produced.
    QVERIFY(movieDownloadGroups({}).isEmpty());
    QVERIFY(movieDownloadGroups({DownloadGroup{QStringLiteral("x"), {}, {}}}).isEmpty());
}

void DownloadGroupsTest::allFilesListsDirectFilesFirst()
{
    DownloadGroup group;
    group.files = {record(R"({"id":1})")};
    // Files 2 and 4 share the quality 720 but not the type, so they stay in different type groups.
    // The walk then gives direct file 1, the Raw files 2 and 3, and the Dubbed file 4.
    group.fileTypeGroups = fileTypeGroupsFromFiles({record(R"({"id":2,"quality":"720"})"),
                                                    record(R"({"id":3,"quality":"1080"})"),
                                                    record(R"({"id":4,"quality":"720","file_type":"Dubbed"})")});
    QCOMPARE(ids(allFilesFromDownloadGroup(group)), QStringLiteral("1,2,3,4"));
}

// A value counts as a file when it has a non-null id and at least one link or quality field that
// is set; the rows probe each half of that rule.
void DownloadGroupsTest::flatten_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("keptInFirst");  // a child the first record keeps, taken unchanged
    QTest::newRow("nested anywhere, depth first")
        << parse(R"({"a":[{"id":1,"file_url":"x"}],"b":{"c":{"id":2,"quality":"720"}},"d":{"id":3,"file_url":"y"}})")
        << "1,2,3" << "";
    // Being a file does not stop the walk: file 1 is listed, then the file inside it, and the
    // inner object also stays in the JSON of file 1.
    QTest::newRow("looks inside file objects")
        << parse(R"([{"id":1,"quality":"720","inner":{"id":2,"resolution":"480"}}])") << "1,2" << "inner";
    QTest::newRow("needs a non-null id") << parse(R"([{"id":null,"file_url":"x"},{"file_url":"y"}])") << "" << "";
    // Size and episode do not make an object a file, so 1 is refused. For 2 the null file_url does
    // not count, but url_file does.
    QTest::newRow("needs one link or quality field")
        << parse(R"([{"id":1,"size":"1 GB","episode":2},{"id":2,"file_url":null,"url_file":"a"}])") << "2" << "";
    QTest::newRow("scalar") << Json(5) << "" << "";
}

void DownloadGroupsTest::flatten()
{
    QFETCH(Json, value);
    QFETCH(QString, expected);
    QFETCH(QString, keptInFirst);
    const QList<Resource> files = flattenResources(value);
    QCOMPARE(ids(files), expected);
    // An empty name means there is nothing to check, and it also keeps first() away from the rows
    // that expect no files.
    if (!keptInFirst.isEmpty())
        QVERIFY(files.first().json().contains(toStd(keptInFirst)));
}

// Wrong types must be passed over without an exception, and usable files beside them must still be
// found. Only the number of files is checked, not where they end up.
void DownloadGroupsTest::malformed_data()
{
    QTest::addColumn<Json>("answer");
    QTest::addColumn<int>("fileCount");
    QTest::newRow("lists where maps are expected") << parse(R"({"season_1":[[1,2],["a"]],"data2":[null]})") << 0;
    // One file object where a list belongs is still found.
    QTest::newRow("urls is a map") << parse(R"({"1080p":{"urls":{"id":1,"quality":"1080"}}})") << 1;
    QTest::newRow("info is a list") << parse(R"({"1080p":{"urls":[{"id":1,"quality":"1080"}],"info":[1]}})") << 1;
    QTest::newRow("urls of texts") << parse(R"({"1080p":{"urls":["http://a/b.mkv"]}})") << 0;
    // An id sent as text and a quality sent as a number are both accepted.
    QTest::newRow("numbers as text") << parse(R"([{"id":"5","quality":1080,"season":"02"}])") << 1;
    QTest::newRow("missing ids") << parse(R"([{"quality":"1080","file_url":"a"}])") << 0;
    // Title, season and files have unusable types here and are ignored; the one file comes from
    // episodes, sent as an object instead of a list.
    QTest::newRow("keys of every type")
        << parse(R"({"title":{"a":1},"season":[1],"files":"none","episodes":{"id":1,"file_url":"x"},"x":true})")
        << 1;
    QTest::newRow("data of a number") << parse(R"({"data":5})") << 0;
}

void DownloadGroupsTest::malformed()
{
    QFETCH(Json, answer);
    QFETCH(int, fileCount);
    int count = 0;
    for (const DownloadGroup &group : buildDownloadGroups(answer))
        count += int(allFilesFromDownloadGroup(group).size());
    QCOMPARE(count, fileCount);
}

// These inputs check that the work does not recurse once per level of the answer. The file count
// shows that the depth does not hide files either.
void DownloadGroupsTest::hostileNesting_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("fileCount");
    QTest::newRow("objects, no file") << "objects" << 10000 << 0;
    QTest::newRow("objects, file at the bottom") << "objects+file" << 10000 << 1;
    QTest::newRow("lists, file at the bottom") << "lists+file" << 10000 << 1;
    QTest::newRow("seasons in seasons") << "seasons+file" << 10000 << 1;
    // 10,000 wrapping files plus the innermost one make 10,001.
    QTest::newRow("a chain of files") << "file chain" << 10000 << 10001;
    QTest::newRow("far deeper") << "objects+file" << 200000 << 1;
}

void DownloadGroupsTest::hostileNesting()
{
    QFETCH(QString, shape);
    QFETCH(int, depth);
    QFETCH(int, fileCount);
    const Json file = parse(R"({"id":1,"file_url":"a.mkv","quality":"720"})");
    Json answer;
    if (shape == QLatin1String("objects")) {
        answer = nestedObjects(depth, Json::object());
    } else if (shape == QLatin1String("objects+file")) {
        // The JSON library reads a brace list of pairs that start with a text as an object, so
        // this is {"files":[...]} and not a nested list.
        answer = nestedObjects(depth, Json{{"files", Json::array({file})}});
    } else if (shape == QLatin1String("lists+file")) {
        answer = Json{{"data", nestedArrays(depth, file)}};
    } else if (shape == QLatin1String("seasons+file")) {
        Json leaf = Json{{"files", Json::array({file})}};
        for (int i = 0; i < depth; ++i) {
            Json level = Json::object();
            // Keys get a distinct number at each level: season_0 is nearest the file and
            // season_9999 is the outermost at depth 10,000.
            level["season_" + std::to_string(i)] = std::move(leaf);
            leaf = std::move(level);
        }
        answer = std::move(leaf);
    } else {
        // Every level is a file holding the next one: only the fallback walk looks inside files.
        Json leaf = file;
        for (int i = 0; i < depth; ++i) {
            Json level = file;
            // The innermost file has id 1, so starting at 2 gives the whole chain distinct ids, up
            // to 10,001.
            level["id"] = i + 2;
            level["next"] = std::move(leaf);
            leaf = std::move(level);
        }
        answer = Json{{"wrapper", std::move(leaf)}};
    }

    // Starts below zero so that work that did not run cannot pass for a result of no files.
    int count = -1;
    onSmallStack([&] {
        count = 0;
        // Building the groups and listing their files both run on the small stack, as either could
        // recurse.
        for (const DownloadGroup &group : buildDownloadGroups(answer))
            count += int(allFilesFromDownloadGroup(group).size());
    });
    QCOMPARE(count, fileCount);
    int flattened = -1;
    onSmallStack([&] { flattened = int(flattenResources(answer).size()); });
    // Asks only that the flattening ran to its end on the small stack; the number found is not
    // compared.
    QVERIFY(flattened >= 0);
}

void DownloadGroupsTest::deepFileContentIsCut()
{
    Json file = parse(R"({"id":1,"quality":"720"})");
    // The depth sits inside a field of the file, not around it, so the walk for files does not
    // meet it on the way, but the file's content still has to be taken over.
    file["extra"] = nestedObjects(10000, Json(1));
    Json answer = Json::object();
    answer["data"] = Json::array();
    // Moved, because copying this value would recurse through its 10,000 levels.
    answer["data"].push_back(std::move(file));
    QList<DownloadGroup> groups;
    // The result is kept outside the thread so that the checks below can look at the file after
    // the small stack is gone.
    onSmallStack([&] { groups = buildDownloadGroups(answer); });
    QCOMPARE(groups.size(), 1);
    const Resource kept = allFilesFromDownloadGroup(groups.first()).first();
    QCOMPARE(kept.id(), 1);
    QCOMPARE(downloadQualityLabel(kept), QStringLiteral("۷۲۰p"));
    QVERIFY(jsonAt(kept.json(), "extra").is_object());  // shallow levels are kept as sent
}

void DownloadGroupsTest::titleArgumentChangesNothing()
{
    const Json answer = parse(R"({"season_1":{"1080p":{"urls":[{"id":7}],"info":{"file_type":"SoftSub"}}}})");
    // The title holds words that would mean a dub, an x265 codec and a season if they were read
    // from a file or key. The description must be the same as without it.
    QCOMPARE(describe(buildDownloadGroups(answer, QStringLiteral("Dubbed x265 فصل"))),
             describe(buildDownloadGroups(answer)));
}

// Covers which field supplies the quality and when a p is added: bare Latin numbers such as 720
// and 1080 get one, five digits do not, and other text keeps its own suffix.
void DownloadGroupsTest::qualityLabel_data()
{
    QTest::addColumn<Json>("file");
    QTest::addColumn<QString>("expected");
    QTest::newRow("number 1080") << parse(R"({"quality":1080})") << "۱۰۸۰p";
    QTest::newRow("text 1080p") << parse(R"({"quality":"1080p"})") << "۱۰۸۰p";
    QTest::newRow("4K") << parse(R"({"resolution":"4K"})") << "۴K";
    QTest::newRow("trimmed bare number") << parse(R"({"quality":" 720 "})") << "۷۲۰p";
    QTest::newRow("five digits get no p") << parse(R"({"quality":"12345"})") << "۱۲۳۴۵";
    // Already Persian digits are not seen as a bare number, so the text passes through without a
    // p.
    QTest::newRow("persian digits get no p") << parse(R"({"quality":"۱۰۸۰"})") << "۱۰۸۰";
    QTest::newRow("resolution before quality") << parse(R"({"quality":"720","resolution":"1080"})") << "۱۰۸۰p";
    // A blank resolution does not hide the label field behind it.
    QTest::newRow("blank skipped") << parse(R"({"resolution":" ","label":"HD"})") << "HD";
    QTest::newRow("none") << parse(R"({"size":"1 GB"})") << "";
}

void DownloadGroupsTest::qualityLabel()
{
    QFETCH(Json, file);
    QFETCH(QString, expected);
    QCOMPARE(downloadQualityLabel(Resource::fromJson(file)), expected);
}

// A declared type is used first, then words in the title or name, and Raw when neither helps. The
// key keeps the declared spelling; the label is what maps spellings to one display text.
void DownloadGroupsTest::fileTypeKey_data()
{
    QTest::addColumn<Json>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    QTest::newRow("declared, trimmed") << parse(R"({"file_type":" SoftSub ","type":"Dubbed"})") << "SoftSub"
                                       << "زیرنویس چسبیده";
    // The key stays dub as sent, and its label is the same as that of Dubbed.
    QTest::newRow("blank declared falls to next") << parse(R"({"file_type":"","audio_type":"dub"})") << "dub"
                                                  << "دوبله فارسی";
    QTest::newRow("title says dubbed") << parse(R"({"title":"The Movie DUBBED"})") << "Dubbed" << "دوبله فارسی";
    QTest::newRow("title says dubbed in persian") << parse(R"({"name":"فیلم دوبله"})") << "Dubbed" << "دوبله فارسی";
    QTest::newRow("title says subtitles in persian") << parse(R"({"title":"با زیرنویس"})") << "SoftSub"
                                                     << "زیرنویس چسبیده";
    // The letters soft at the start of a longer word are enough.
    QTest::newRow("title says soft") << parse(R"({"title":"softcoded"})") << "SoftSub" << "زیرنویس چسبیده";
    QTest::newRow("title says nothing") << parse(R"({"title":"The Movie"})") << "Raw" << "بدون زیرنویس";
    QTest::newRow("no title") << parse(R"({})") << "Raw" << "بدون زیرنویس";
}

void DownloadGroupsTest::fileTypeKey()
{
    QFETCH(Json, file);
    QFETCH(QString, key);
    QFETCH(QString, label);
    QCOMPARE(downloadFileTypeKey(Resource::fromJson(file)), key);
    // The leading :: is needed because the test slot of the same name hides the free function
    // inside this class.
    QCOMPARE(::fileTypeLabel(key), label);
}

void DownloadGroupsTest::fileTypeLabel_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("expected");
    QTest::newRow("raw") << "RAW" << "بدون زیرنویس";
    QTest::newRow("no subtitle") << "No Subtitle" << "بدون زیرنویس";
    QTest::newRow("without subtitle") << "without subtitle" << "بدون زیرنویس";
    QTest::newRow("soft sub") << "Soft Sub" << "زیرنویس چسبیده";
    // Spaces and letter case are ignored when looking for a known type.
    QTest::newRow("hard sub with spaces") << "  Hard Sub  " << "زیرنویس هاردساب";
    QTest::newRow("hardcoded subtitles") << "Hardcoded Subtitles" << "زیرنویس هاردساب";
    QTest::newRow("dub") << "Dub" << "دوبله فارسی";
    QTest::newRow("other text unchanged") << "Extended" << "Extended";
    // Text that matches no known type is returned exactly as given, spaces included.
    QTest::newRow("other text untrimmed") << " Director's Cut " << " Director's Cut ";
}

void DownloadGroupsTest::fileTypeLabel()
{
    QFETCH(QString, type);
    QFETCH(QString, expected);
    QCOMPARE(::fileTypeLabel(type), expected);
}

void DownloadGroupsTest::versionTitle_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<Json>("info");  // null: no info
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("label");  // of the title with the x265 marker
    // The key holds a quality, so it is not used as a version name and the original version title
    // takes its place.
    QTest::newRow("quality-like key") << "720p_x265" << Json() << "نسخه اصلی" << "نسخه اصلی";
    QTest::newRow("key dubbed") << "dubbed" << Json() << "دوبله فارسی" << "دوبله فارسی";
    QTest::newRow("key soft-sub") << "soft-sub" << Json() << "زیرنویس چسبیده" << "زیرنویس چسبیده";
    QTest::newRow("key humanised") << "__Special_Edition__" << Json() << "Special Edition" << "Special Edition";
    // Nothing is left of the key once the underscores are gone, so the same default applies.
    QTest::newRow("empty key") << "__" << Json() << "نسخه اصلی" << "نسخه اصلی";
    QTest::newRow("info type wins") << "1080p" << parse(R"({"subtitle_type":"HardSub"})") << "زیرنویس هاردساب"
                                    << "زیرنویس هاردساب";
    QTest::newRow("info without type") << "1080p" << parse(R"({"quality":"1080"})") << "نسخه اصلی" << "نسخه اصلی";
    QTest::newRow("4k key") << "4K-HDR" << Json() << "نسخه اصلی" << "نسخه اصلی";
}

void DownloadGroupsTest::versionTitle()
{
    QFETCH(QString, key);
    QFETCH(Json, info);
    QFETCH(QString, title);
    QFETCH(QString, label);
    // Keeps two cases apart: a null column means there is no info, while an object without a type
    // is info that says nothing about the type.
    const std::optional<Resource> infoRecord =
        info.is_null() ? std::nullopt : std::optional(Resource::fromJson(info));
    QCOMPARE(downloadVersionTitle(key, infoRecord), title);
    const Resource hevc = record(R"({"codec":"hevc"})");
    // An x265 file extends the key with the marker, so it gets a group apart from other files of
    // the same version; an avc file leaves the key as it is.
    QCOMPARE(downloadVersionGroupKey(title, hevc), title + x265Marker());
    QCOMPARE(downloadVersionGroupKey(title, record(R"({"codec":"avc"})")), title);
    // The label takes the marker off again, so the split does not show in the title.
    QCOMPARE(downloadVersionLabel(title + x265Marker()), label);
    QCOMPARE(x265Marker().size(), 7);
}

// The numbers 1080, 2160 and 4k count wherever they appear, but 360 has to stand as a word, alone
// or with a p. So x1080y passes, while web360p and 36000 fail.
void DownloadGroupsTest::looksLikeQuality_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("word 360p") << "web 360p" << true;
    QTest::newRow("bare 360") << " 360 " << true;
    QTest::newRow("contains 1080") << "x1080y" << true;
    QTest::newRow("contains 4k") << "UHD 4K" << true;
    QTest::newRow("contains 2160") << "2160" << true;
    // Persian digits are read as Latin ones before the words are checked.
    QTest::newRow("persian digits word") << "۳۶۰p" << true;
    QTest::newRow("360p glued to letters") << "web360p" << false;
    QTest::newRow("five digits") << "36000" << false;
    QTest::newRow("version name") << "dubbed" << false;
    QTest::newRow("empty") << "" << false;
}

void DownloadGroupsTest::looksLikeQuality()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(looksLikeQualityText(text), expected);
}

// The title is sought in the record, then in the files, then in the key, and last comes the fixed
// text. The recordTitle column covers the shorter path, which sees the record alone.
void DownloadGroupsTest::qualityGroupTitle_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<Json>("record");
    QTest::addColumn<Json>("files");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("recordTitle");
    const QString fallback = QStringLiteral("کیفیت دانلود");
    QTest::newRow("record's own quality") << "x" << parse(R"({"quality":"720"})") << parse(R"([{"quality":"480"}])")
                                          << "۷۲۰p" << "۷۲۰p";
    // The file with only a size is skipped, and 480 wins over 360 because it comes first.
    QTest::newRow("first file with a quality") << "x" << parse(R"({})")
                                               << parse(R"([{"size":1},{"quality":"480"},{"quality":"360"}])")
                                               << "۴۸۰p" << fallback;
    // All digits of the key change, those of x265 too, giving x۲۶۵.
    QTest::newRow("key humanised in persian digits") << "1080p_x265" << parse(R"({})") << parse(R"([{}])")
                                                     << "۱۰۸۰p x۲۶۵" << fallback;
    QTest::newRow("nothing") << "_-" << parse(R"({})") << parse(R"([])") << fallback << fallback;
}

void DownloadGroupsTest::qualityGroupTitle()
{
    QFETCH(QString, key);
    QFETCH(Json, record);
    QFETCH(Json, files);
    QFETCH(QString, expected);
    QFETCH(QString, recordTitle);
    const Resource representative = Resource::fromJson(record);
    QCOMPARE(downloadQualityGroupTitle(key, representative, resourceList(files)), expected);
    QCOMPARE(downloadQualityTitle(representative), recordTitle);
}

// The codec is found as a whole word in the codec fields, names and links, where anything but
// Latin letters and digits ends a word. If both families occur, x265 wins.
void DownloadGroupsTest::codecFamily_data()
{
    QTest::addColumn<Json>("file");
    QTest::addColumn<QString>("expected");
    QTest::newRow("codec hevc") << parse(R"({"codec":"HEVC"})") << "x265";
    QTest::newRow("encode h265") << parse(R"({"encode":"h265 10bit"})") << "x265";
    // The dot splits the text into h and 265, and neither is a codec word.
    QTest::newRow("h.265 is two words") << parse(R"({"encode":"H.265"})") << "";
    QTest::newRow("x265 between dots in the name") << parse(R"({"file_name":"Movie.2024.x265.mkv"})") << "x265";
    QTest::newRow("x264 in the url") << parse(R"({"file_url":"http://dl/a/Movie.x264.mkv"})") << "x264";
    // The title overrules the codec field here, because x265 is looked for across the fields
    // before x264.
    QTest::newRow("x265 wins over x264") << parse(R"({"codec":"x264","title":"Movie x265"})") << "x265";
    QTest::newRow("persian letters separate") << parse(R"({"name":"فیلمx265دوبله"})") << "x265";
    QTest::newRow("part of a longer word") << parse(R"({"name":"x2650 hevcx"})") << "";
    QTest::newRow("avc") << parse(R"({"encoder":"AVC"})") << "x264";
    // Fields are kept apart when searched; joined without a separator, x2 and 65 would read as
    // x265.
    QTest::newRow("fields do not run together") << parse(R"({"codec":"x2","encode":"65"})") << "";
    QTest::newRow("a blank codec falls to the name") << parse(R"({"codec":" ","name":"a.hevc"})") << "x265";
    // Lowering İ must not yield a plain i joined to the rest, since ix265 would be one longer word
    // and no match.
    QTest::newRow("dotted capital i ends its word") << parse(R"({"name":"İx265"})") << "x265";
    QTest::newRow("capital letters lowered") << parse(R"({"name":"A.X264.B"})") << "x264";
    QTest::newRow("none") << parse(R"({"quality":"1080"})") << "";
}

void DownloadGroupsTest::codecFamily()
{
    QFETCH(Json, file);
    QFETCH(QString, expected);
    QCOMPARE(downloadCodecFamily(Resource::fromJson(file)), expected);
}

void DownloadGroupsTest::displayLabels_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("meta");
    // As a codec label the x264 family is left blank, while the meta label keeps the text as sent.
    QTest::newRow("H.264") << "H.264" << "" << "H.264";
    QTest::newRow("avc") << " AVC " << "" << "AVC";
    QTest::newRow("HEVC") << "HEVC" << "x265" << "HEVC";
    QTest::newRow("h-265") << "h-265" << "x265" << "h-265";
    // Only a text that is the codec name and nothing more is shortened to x265; extra words keep
    // it as it is.
    QTest::newRow("HEVC 10bit") << "HEVC 10bit" << "HEVC 10bit" << "HEVC 10bit";
    // Here the two functions differ the other way: the meta label drops the bit depth and the
    // codec label keeps it.
    QTest::newRow("8-bit") << " 8-bit " << "8-bit" << "";
    QTest::newRow("WEB-DL") << "WEB-DL" << "WEB-DL" << "WEB-DL";
    QTest::newRow("blank") << "  " << "" << "";
}

void DownloadGroupsTest::displayLabels()
{
    QFETCH(QString, text);
    QFETCH(QString, codec);
    QFETCH(QString, meta);
    QCOMPARE(codecDisplayLabel(text), codec);
    QCOMPARE(downloadMetaDisplayLabel(text), meta);
}

void DownloadGroupsTest::subtitles_data()
{
    QTest::addColumn<Json>("record");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QString>("fromFiles");
    // The codec field is read before encode, so x265 is shown and x264 is not. Size appears only
    // in the subtitle made from files.
    QTest::newRow("web-dl x265 over x264 with size")
        << parse(R"({"title_extra":"WEB-DL","codec":"x265","encode":"x264","size":"1.2 GB"})")
        << "WEB-DL • x265" << "WEB-DL • x265" << "x265" << "WEB-DL • x265 • 1.2 GB";
    // The version and type subtitles prefer different fields, BluRay against Extended, and a size
    // sent as the number 700 is shown as text.
    QTest::newRow("version and description")
        << parse(R"({"version":"BluRay","description":"Extended","encode":"HEVC","file_size":700})")
        << "BluRay • x265" << "Extended • x265" << "x265" << "BluRay • x265 • 700";
    // The field title_extra is chosen before 8bit is dropped from display, so the subtitle ends up
    // blank instead of falling back to the source.
    QTest::newRow("8bit dropped") << parse(R"({"title_extra":"8bit","source":"WEB"})") << "" << "" << "" << "";
    QTest::newRow("nothing") << parse(R"({})") << "" << "" << "" << "";
}

void DownloadGroupsTest::subtitles()
{
    QFETCH(Json, record);
    QFETCH(QString, version);
    QFETCH(QString, fileType);
    QFETCH(QString, quality);
    QFETCH(QString, fromFiles);
    const Resource resource = Resource::fromJson(record);
    QCOMPARE(downloadVersionSubtitle(resource), version);
    QCOMPARE(downloadFileTypeSubtitle(resource), fileType);
    QCOMPARE(downloadQualitySubtitle(resource), quality);
    // The local Json named record hides the helper, hence the ::. The second file's 9 GB must not
    // show, as the first file supplies the text.
    QCOMPARE(qualityGroupSubtitleFromFiles({resource, ::record(R"({"size":"9 GB"})")}), fromFiles);
    // No record and no files both give a blank subtitle.
    QCOMPARE(downloadFileTypeSubtitle(std::nullopt), QString());
    QCOMPARE(qualityGroupSubtitleFromFiles({}), QString());
}

void DownloadGroupsTest::groupKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    // The number is kept as text, so its leading zero survives.
    QTest::newRow("Season-02") << "Season-02" << "فصل 02";
    QTest::newRow("season_1") << " season_1 " << "فصل 1";
    QTest::newRow("bare number") << "4" << "فصل 4";
    QTest::newRow("persian digits") << "season_۳" << "فصل ۳";
    QTest::newRow("bare persian number") << "۵" << "فصل ۵";
    QTest::newRow("season special") << "season special" << "فصل special";
    // What follows the season prefix is humanised too: the dash becomes a space and the double
    // underscore leaves no extra one.
    QTest::newRow("season__extra-links") << "season__extra-links" << "فصل extra links";
    QTest::newRow("extra_links") << "extra_links" << "extra links";
    QTest::newRow("data") << "data" << kLinks;
    QTest::newRow("blank") << "  " << kLinks;
    // The word season must end before the rest is read as a season, so the plural is an ordinary
    // name.
    QTest::newRow("seasons is no season") << "seasons" << "seasons";
}

void DownloadGroupsTest::groupKeys()
{
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(humanDownloadGroupKey(key), expected);
    QCOMPARE(downloadLinksTitle(), kLinks);
}

void DownloadGroupsTest::groupTitle_data()
{
    QTest::addColumn<Json>("node");
    QTest::addColumn<QString>("parentTitle");
    QTest::addColumn<QString>("expected");
    // The text "null" counts as no title, and the node's own season number beats the parent title
    // p.
    QTest::newRow("title null as text, season number") << parse(R"({"title":"null","season_number":3})") << "p"
                                                       << "فصل 3";
    QTest::newRow("own name, trimmed") << parse(R"({"title":" ","name":" ویژه "})") << "p" << "ویژه";
    QTest::newRow("season as text") << parse(R"({"season":"02"})") << "p" << "فصل 02";
    QTest::newRow("parent title") << parse(R"({"files":[]})") << "فصل 9" << "فصل 9";
    // With a null season and an empty parent title there is nothing left but the general heading.
    QTest::newRow("nothing at all") << parse(R"({"season":null})") << "" << kLinks;
}

void DownloadGroupsTest::groupTitle()
{
    QFETCH(Json, node);
    QFETCH(QString, parentTitle);
    QFETCH(QString, expected);
    QCOMPARE(downloadGroupTitle(node, parentTitle), expected);
}

// The .moc include that follows brings in the meta-object code for a Q_OBJECT class defined in a
// source file; it must come after the class, and without it the program does not link.
APP_TEST_MAIN(DownloadGroupsTest)
#include "tst_download_groups.moc"
