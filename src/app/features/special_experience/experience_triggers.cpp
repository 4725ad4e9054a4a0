/*
 * Decides from a post's slug, title and type which themed experience it gets, and derives two
 * display values for themed pages. Each predicate brings the slug and title to a normal form with
 * the helpers in the unnamed namespace, then compares them whole with short literal lists. Either
 * the slug or the title is enough, but where a post type is checked it must fit as well. Nothing
 * is stored between calls apart from one compiled pattern, so the functions can be called in any
 * order.
 */
#include "features/special_experience/open_experience.h"

#include <QRegularExpression>

#include <initializer_list>

namespace {

bool isSeries(const QString &type)
{
    // Compared exactly: a type in capitals or with blanks is another type.
    return type == QLatin1String("tv_show") || type == QLatin1String("mini_series");
}

// Whole-string, case-sensitive comparison: callers lower the value first, so entries in the lists
// must be lower case too. An empty value matches none of the lists used here.
bool oneOf(const QString &value, std::initializer_list<const char16_t *> accepted)
{
    for (const char16_t *candidate : accepted) {
        if (value == QStringView(candidate))
            return true;
    }
    return false;
}

// " Silo_2023 " becomes "silo-2023", so the lists need only the hyphenated lower-case spelling.
QString slugForm(const QString &slug)
{
    return slug.trimmed().toLower().replace(u'_', u'-');
}

// Every run of white space becomes one blank; the ends are left as they are.
QString collapsed(QString text)
{
    // Static, so the pattern is compiled once. The Unicode option lets \s match spaces beyond
    // ASCII, such as the no-break space.
    static const QRegularExpression runs(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return text.replace(runs, QStringLiteral(" "));
}

// Persian titles come with or without the zero-width non-joiner; the lists are written without.
QString withoutJoiner(QString text)
{
    // The joiner is deleted, not turned into a blank, so the letters on both sides close up.
    return text.remove(QChar(0x200C));
}

// "  House  of the Dragon " becomes "house of the dragon". The Persian entries compared with this
// form must contain no joiner.
QString titleForm(const QString &title)
{
    return collapsed(withoutJoiner(title.trimmed().toLower()));
}

// Interstellar and Money Heist also read the joiner and the hyphen as blanks.
QString spacedTitleForm(const QString &title)
{
    // The replacements come before the collapsing because they can create new runs: "Money -
    // Heist" first becomes "money", three blanks, "heist", and only then "money heist".
    QString text = title.trimmed().toLower();
    text.replace(QChar(0x200C), u' ').replace(u'-', u' ');
    return collapsed(text);
}

} // namespace

// A slug with blanks around it fails the slug test, but the post can still qualify by its title.
bool hasBreakingBadExperience(const QString &slug, const QString &title, const QString &postType)
{
    if (!isSeries(postType))
        return false;
    // This slug alone is not trimmed.
    const QString slugKey = slug.toLower().replace(u'_', u'-');
    return oneOf(slugKey, {u"breaking-bad", u"breaking-bad-2008"}) ||
        oneOf(titleForm(title), {u"breaking bad", u"بریکینگ بد", u"برکینگ بد"});
}

// No post type is asked for. The title must be the collection's whole name, so a single film's
// title does not match here, and runs of blanks inside it are not collapsed.
bool hasHarryPotterCollectionExperience(const QString &slug, const QString &title)
{
    return oneOf(slugForm(slug), {u"harry-potter", u"harry-potter-collection", u"collection-harry-potter"}) ||
        oneOf(withoutJoiner(title.trimmed().toLower()), {u"harry potter", u"مجموعه هری پاتر", u"هری پاتر"});
}

// One matching collection settles it. With an empty list, or none that matches, the post must be
// one of the eight films by its own slug or title.
bool hasHarryPotterPostExperience(const QList<Resource> &collections, const QString &slug, const QString &title)
{
    for (const Resource &collection : collections) {
        if (hasHarryPotterCollectionExperience(collection.string("slug"), collection.title()))
            return true;
    }
    return oneOf(slugForm(slug),
                 {u"harry-potter-and-the-sorcerers-stone-2001", u"harry-potter-and-the-chamber-of-secrets-2002",
                  u"harry-potter-and-the-prisoner-of-azkaban-2004", u"harry-potter-and-the-goblet-of-fire-2005",
                  u"harry-potter-and-the-order-of-the-phoenix-2007", u"harry-potter-and-the-half-blood-prince-2009",
                  u"harry-potter-and-the-deathly-hallows-part-1-2010",
                  u"harry-potter-and-the-deathly-hallows-part-2-2011"}) ||
        oneOf(title.trimmed().toLower(),
              {u"harry potter and the sorcerer's stone", u"harry potter and the chamber of secrets",
               u"harry potter and the prisoner of azkaban", u"harry potter and the goblet of fire",
               u"harry potter and the order of the phoenix", u"harry potter and the half-blood prince",
               u"harry potter and the deathly hallows: part 1", u"harry potter and the deathly hallows: part 2"});
}

bool hasStrangerThingsExperience(const QString &slug, const QString &title, const QString &postType)
{
    return isSeries(postType) &&
        (oneOf(slugForm(slug), {u"stranger-things", u"stranger-things-2016"}) ||
         oneOf(titleForm(title), {u"stranger things", u"چیزهای عجیب"}));
}

bool hasHouseOfDragonExperience(const QString &slug, const QString &title, const QString &postType)
{
    if (!isSeries(postType))
        return false;
    const QString slugKey = slugForm(slug);
    // The prefix ends in a hyphen, so "house-of-the-dragon-2022" matches while
    // "house-of-the-dragons" does not.
    return slugKey == QLatin1String("house-of-the-dragon") || slugKey.startsWith(QLatin1String("house-of-the-dragon-")) ||
        oneOf(titleForm(title), {u"house of the dragon", u"خاندان اژدها"});
}

// Such a short name is matched whole and never as a prefix: "silo-2023" passes, "silo-2" does not.
bool hasSiloExperience(const QString &slug, const QString &title, const QString &postType)
{
    return isSeries(postType) &&
        (oneOf(slugForm(slug), {u"silo", u"silo-2023"}) || oneOf(titleForm(title), {u"silo", u"سیلو"}));
}

// The one predicate here that wants a film: a series of the same name is turned down before its
// slug or title is read.
bool hasInterstellarExperience(const QString &slug, const QString &title, const QString &postType)
{
    return postType == QLatin1String("movie") &&
        (oneOf(slugForm(slug), {u"interstellar", u"interstellar-2014"}) ||
         oneOf(spacedTitleForm(title), {u"interstellar", u"میان ستاره ای"}));
}

// The titles go through the spaced form, so "La-Casa-de-Papel" matches the entry written with
// blanks.
bool hasMoneyHeistExperience(const QString &slug, const QString &title, const QString &postType)
{
    return isSeries(postType) &&
        (oneOf(slugForm(slug), {u"money-heist", u"money-heist-2017", u"la-casa-de-papel"}) ||
         oneOf(spacedTitleForm(title), {u"money heist", u"la casa de papel", u"خانه کاغذی", u"سرقت پول"}));
}

bool hasRickAndMortyExperience(const QString &slug, const QString &title, const QString &postType)
{
    return isSeries(postType) &&
        (oneOf(slugForm(slug), {u"rick-and-morty", u"rick-and-morty-2013"}) ||
         oneOf(titleForm(title), {u"rick and morty", u"ریک و مورتی"}));
}

// The test ignores case but the title is not trimmed, so one with a leading blank comes back
// unchanged. "HARRY POTTER 2" keeps only " 2" behind the substituted letters.
QString wizardDisplayTitle(const QString &title)
{
    if (!title.toLower().startsWith(QLatin1String("harry potter")))
        return title;
    // "harry potter" is twelve characters: the rest of the title follows the substituted letters.
    return QStringLiteral("Har¡y Pot¤e¥") + title.mid(12);
}

// The first keyword found anywhere in the label wins, so the order of the tests matters: "دانلود
// قسمت" contains both the download and the episode word and gets Dl 05, not Ep 07.
LabElement labSectionElement(const QString &label)
{
    QString text = label;
    text.replace(QChar(0x200C), QLatin1Char(' '));
    text = text.trimmed();
    const auto has = [&](const char16_t *word) { return text.contains(QString::fromUtf16(word)); };
    if (has(u"داستان"))
        return {QStringLiteral("St"), QStringLiteral("01")};
    if (has(u"بازیگر") || has(u"عوامل"))
        return {QStringLiteral("Ac"), QStringLiteral("02")};
    if (has(u"مرتبط"))
        return {QStringLiteral("Re"), QStringLiteral("03")};
    if (has(u"دیدگاه") || has(u"نظر"))
        return {QStringLiteral("Cm"), QStringLiteral("04")};
    if (has(u"دانلود") || has(u"فایل"))
        return {QStringLiteral("Dl"), QStringLiteral("05")};
    if (has(u"فصل"))
        return {QStringLiteral("Se"), QStringLiteral("06")};
    if (has(u"قسمت"))
        return {QStringLiteral("Ep"), QStringLiteral("07")};
    if (has(u"اطلاعات") || has(u"مشخصات"))
        return {QStringLiteral("In"), QStringLiteral("08")};
    // Labels without a known keyword end here, an empty one included.
    return {QStringLiteral("Bb"), QStringLiteral("99")};
}
