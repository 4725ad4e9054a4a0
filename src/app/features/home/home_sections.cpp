#include "features/home/home_sections.h"

namespace {

// The service writes Persian words with and without the zero-width non-joiner; patterns are compared
// without it on both sides.
QString folded(QString text)
{
    return text.remove(QChar(0x200C)).toLower();
}

bool containsAll(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (!text.contains(folded(QString::fromUtf8(word))))
            return false;
    }
    return true;
}

bool containsAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (text.contains(folded(QString::fromUtf8(word))))
            return true;
    }
    return false;
}

QString sectionTitle(const Resource &section)
{
    return folded(section.title());
}

QString sectionSlug(const Resource &section)
{
    return folded(section.string("slug"));
}

} // namespace

bool isCollectionSection(const Resource &section)
{
    const QString type = section.firstString({"post_type", "type"}, QStringLiteral("movie")).toLower();
    return type == QLatin1String("collections") || sectionSlug(section).contains(QLatin1String("collection"))
        || !section.collections().isEmpty();
}

bool isUpdatedSeriesSection(const Resource &section)
{
    const QString title = sectionTitle(section);
    const QString slug = sectionSlug(section);
    return containsAll(title, {"سریال", "بروز"}) || containsAll(title, {"سریال", "بهروز"})
        || containsAll(title, {"updated", "series"}) || containsAll(slug, {"updated", "series"});
}

bool isHotSeriesSection(const Resource &section)
{
    const QString title = sectionTitle(section);
    return containsAll(title, {"سریال", "داغ"})
        || (title.contains(QLatin1String("series")) && containsAny(title, {"hot", "popular", "trending"}))
        || containsAny(sectionSlug(section), {"hot-series", "popular-series", "trending-series"});
}

HomeSectionKind homeSectionKind(const Resource &section)
{
    if (isCollectionSection(section))
        return HomeSectionKind::Collections;
    if (section.posts().size() == 1)
        return HomeSectionKind::SinglePost;
    if (isUpdatedSeriesSection(section) || isHotSeriesSection(section))
        return HomeSectionKind::UpdatedSeries;
    return HomeSectionKind::Posters;
}

bool homeSectionHasHeader(HomeSectionKind kind)
{
    return kind != HomeSectionKind::SinglePost;
}

QList<Resource> keptHomeSections(const QList<Resource> &sections)
{
    QList<Resource> kept;
    for (const Resource &section : sections) {
        if (!section.posts().isEmpty() || !section.collections().isEmpty())
            kept.append(section);
    }
    return kept;
}
