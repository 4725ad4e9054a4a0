/*
 * Supplies the colours, words, icons and fonts that differ between the three houses, plus a few
 * values shared by them. The per-house lookups share one path: a static table of three entries
 * goes to pick(), which uses index() to turn the house into a position. The entries must therefore
 * stand in the order Gryffindor, Hufflepuff, Slytherin in each table. The tables are built on
 * first use and not changed afterwards, so calls need no particular order.
 */
#include "features/special_experience/harry_potter/harry_potter_house.h"

#include <QApplication>

#include <algorithm>

namespace WizardHouses {

namespace {

// Clamps instead of failing, so a house value outside the enum still reads a real entry: 5 becomes
// 2 and gives Slytherin, -1 becomes 0 and gives Gryffindor.
int index(WizardHouse house)
{
    return std::clamp(int(house), 0, 2);
}

// Takes the table by reference to an array of exactly three, so a table of another length does not
// compile. The result refers into the table, which must outlive it; the callers here pass static
// ones.
template<typename T>
const T &pick(WizardHouse house, const T (&values)[3])
{
    return values[index(house)];
}

} // namespace

const Palette &palette(WizardHouse house)
{
    // One row per house, its columns in the order of Palette's fields: accent, deep, onAccent,
    // surface, background. Values are 0xAARRGGBB, and fromRgba keeps the leading alpha byte. Being
    // static, the row returned by reference stays valid after the call.
    static const Palette palettes[3] = {
        {QColor::fromRgba(0xFFFFD36A), QColor::fromRgba(0xFF8B1E2D), QColor::fromRgba(0xFF2B0B0E),
         QColor::fromRgba(0xFF291016), QColor::fromRgba(0xFF16080C)},
        {QColor::fromRgba(0xFFFFE79A), QColor::fromRgba(0xFFD5A62E), QColor::fromRgba(0xFF171000),
         QColor::fromRgba(0xFF282009), QColor::fromRgba(0xFF171306)},
        {QColor::fromRgba(0xFFD8E1E8), QColor::fromRgba(0xFF176B4D), QColor::fromRgba(0xFF07130F),
         QColor::fromRgba(0xFF0B261C), QColor::fromRgba(0xFF061510)},
    };
    return pick(house, palettes);
}

QColor parchment()
{
    return QColor::fromRgba(0xFFF5E7C6);
}

QColor displayText()
{
    return QColor::fromRgba(0xFFFFE7A1);
}

QString keyName(WizardHouse house)
{
    static const QString names[3] = {QStringLiteral("gryffindor"), QStringLiteral("hufflepuff"), QStringLiteral("slytherin")};
    return pick(house, names);
}

QString initial(WizardHouse house)
{
    static const QString initials[3] = {QStringLiteral("G"), QStringLiteral("H"), QStringLiteral("S")};
    return pick(house, initials);
}

QString persianName(WizardHouse house)
{
    static const QString names[3] = {QStringLiteral("گریفندور"), QStringLiteral("هافلپاف"), QStringLiteral("اسلیترین")};
    return pick(house, names);
}

QString latinName(WizardHouse house)
{
    static const QString names[3] = {QStringLiteral("GRYFFINDOR"), QStringLiteral("HUFFLEPUFF"), QStringLiteral("SLYTHERIN")};
    return pick(house, names);
}

QString element(WizardHouse house)
{
    static const QString elements[3] = {QStringLiteral("آتش"), QStringLiteral("خاک"), QStringLiteral("آب")};
    return pick(house, elements);
}

QString motto(WizardHouse house)
{
    static const QString mottos[3] = {QStringLiteral("شجاعت و جسارت"), QStringLiteral("وفاداری و تلاش"),
                                      QStringLiteral("جاه‌طلبی و زیرکی")};
    return pick(house, mottos);
}

QString place(WizardHouse house)
{
    static const QString places[3] = {QStringLiteral("برج گریفندور؛ پشت تابلوی بانوی چاق"),
                                      QStringLiteral("زیرزمین؛ نزدیک آشپزخانه‌های هاگوارتز"),
                                      QStringLiteral("سیاه‌چال‌های سنگی؛ زیر دریاچهٔ سیاه")};
    return pick(house, places);
}

QString entrance(WizardHouse house)
{
    static const QString entrances[3] = {QStringLiteral("ورودی مخفی: تابلوی بانوی چاق"),
                                         QStringLiteral("ورودی: ضربهٔ ریتم‌دار روی بشکه‌ها"),
                                         QStringLiteral("ورودی: دیوار سنگی مخفی با رمز")};
    return pick(house, entrances);
}

QString traits(WizardHouse house)
{
    static const QString lines[3] = {QStringLiteral("شجاعت • جسارت • جوانمردی"),
                                     QStringLiteral("وفاداری • سخت‌کوشی • صبر • انصاف • فروتنی"),
                                     QStringLiteral("جاه‌طلبی • زیرکی • اراده • تدبیر • رهبری")};
    return pick(house, lines);
}

// Also heads the animal chip in loreChips(), so a changed icon shows there too.
AppIcon houseIcon(WizardHouse house)
{
    static const AppIcon icons[3] = {AppIcon::LocalFireDepartmentRounded, AppIcon::HexagonRounded, AppIcon::WavesRounded};
    return pick(house, icons);
}

QList<LoreChip> loreChips(WizardHouse house)
{
    static const QString animals[3] = {QStringLiteral("شیر طلایی"), QStringLiteral("گورکن سیاه"), QStringLiteral("مار نقره‌ای")};
    static const QString founders[3] = {QStringLiteral("گودریک گریفندور"), QStringLiteral("هلگا هافلپاف"),
                                        QStringLiteral("سالازار اسلیترین")};
    static const QString relics[3] = {QStringLiteral("شمشیر گریفندور"), QStringLiteral("جام هلگا هافلپاف"),
                                      QStringLiteral("گردنبند سالازار اسلیترین")};
    static const QString gems[3] = {QStringLiteral("یاقوت"), QStringLiteral("الماس"), QStringLiteral("زمرد")};
    static const QString ghosts[3] = {QStringLiteral("نیکِ تقریباً بی‌سر"), QStringLiteral("راهب چاق"),
                                      QStringLiteral("بارون خون‌آلود")};
    // The order of the chips is a promise of the header. Two labels are joined from a fixed prefix
    // and a house word; the space at the end of each prefix is what separates the two.
    return {
        {houseIcon(house), pick(house, animals)},
        {AppIcon::AutoAwesomeRounded, QStringLiteral("عنصر ") + element(house)},
        {AppIcon::HistoryEduRounded, pick(house, founders)},
        {AppIcon::WorkspacePremiumRounded, pick(house, relics)},
        {AppIcon::DiamondOutline, QStringLiteral("سنگ امتیاز: ") + pick(house, gems)},
        {AppIcon::BlurOnRounded, pick(house, ghosts)},
    };
}

QStringList displayFamilies()
{
    // Ordered by preference: Qt tries the next family when an earlier one is not installed.
    return {QStringLiteral("HarryP"), QStringLiteral("Old English Text MT"), QStringLiteral("Georgia")};
}

// Starts from a copy of the application's font, so whatever is not set here carries over, and the
// families stay as they are when the list is empty.
QFont font(qreal size, int weight, bool italic, const QStringList &families)
{
    QFont f = QApplication::font();
    if (!families.isEmpty())
        f.setFamilies(families);
    // Pixel sizes are whole numbers, so 13.6 becomes 14. The size must round to at least 1,
    // because Qt refuses a pixel size of zero or less.
    f.setPixelSize(qRound(size));
    f.setWeight(QFont::Weight(weight));
    f.setItalic(italic);
    return f;
}

} // namespace WizardHouses
