/*
 * Turns loosely shaped plan records into what the plans page shows and sends: currency, price,
 * discount, days, and the gateway and metadata of a purchase. Tabs, price units, discount wording
 * and gateway all follow from planCurrency, so a change there moves a plan everywhere at once. A
 * missing or unusable value leads to a fallback, not an error. The ticket and grid functions are
 * plain geometry, and findCheckoutUrl searches a purchase answer for its link.
 */
#include "features/account/subscription_plans_p.h"

#include "core/utils.h"
#include "data/bounded_json.h"

#include <QHash>

#include <algorithm>

#include <cmath>

namespace SubscriptionPlans {

namespace {

const QString kIrr = QStringLiteral("IRR");
const QString kUsd = QStringLiteral("USD");
const QString kPlaceholderPrefix = QStringLiteral("EMPTY_");

// The match is case-sensitive, so callers bring the text to the case of their needles first.
bool containsAny(const QString &text, std::initializer_list<const char16_t *> needles)
{
    for (const char16_t *needle : needles)
        if (text.contains(QString::fromUtf16(needle)))
            return true;
    return false;
}

std::optional<double> readNumber(QString text)
{
    text.remove(QLatin1Char(','));
    const auto number = parseDoubleText(text.trimmed());
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

bool hasFraction(double number)
{
    return number != std::floor(number);
}

// "1234567" as "1,234,567"; a leading minus stays in front.
QString groupThousands(const QString &digits)
{
    const bool negative = digits.startsWith(QLatin1Char('-'));
    const QString body = negative ? digits.mid(1) : digits;
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: for 1234567 that is
        // before i = 1 (6 left) and i = 4 (3 left). The i > 0 test keeps "123" from becoming
        // ",123".
        if (i > 0 && (body.size() - i) % 3 == 0)
            out += QLatin1Char(',');
        out += body[i];
    }
    return negative ? QLatin1Char('-') + out : out;
}

QString checkoutUrlAt(const Json &value, int depth)
{
    static constexpr std::string_view kLinkKeys[] = {"checkout_url", "payment_url", "redirect_url", "url", "link"};
    // Bounds the recursion: a branch nested deeper than the limit counts as having no link.
    if (depth > kMaxRecordDepth)
        return {};
    if (value.is_string()) {
        const QString text = toQString(value.get_ref<const std::string &>()).trimmed();
        // Lower case only: the service writes its scheme so.
        if (text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://")))
            return text;
        return {};
    }
    if (value.is_array()) {
        for (const Json &element : value) {
            const QString found = checkoutUrlAt(element, depth + 1);
            if (!found.isEmpty())
                return found;
        }
        return {};
    }
    if (!value.is_object())
        return {};
    // Link keys are tried in list order, and each value is searched in full, so a link key may
    // hold an object or array. With an empty "payment_url" and a "data" object holding "url", this
    // loop finds nothing and the next one goes into "data".
    for (std::string_view key : kLinkKeys) {
        const auto it = value.find(key);
        if (it == value.end())
            continue;
        const QString found = checkoutUrlAt(*it, depth + 1);
        if (!found.isEmpty())
            return found;
    }
    // The link members gave nothing above, and would give nothing again: a second visit would only
    // double the work at every level of a nested answer.
    for (const auto &[key, member] : value.items()) {
        if (std::find(std::begin(kLinkKeys), std::end(kLinkKeys), std::string_view(key)) != std::end(kLinkKeys))
            continue;
        const QString found = checkoutUrlAt(member, depth + 1);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

} // namespace

QString stringFromMap(const Json &value, std::string_view key)
{
    const Json &member = jsonAt(value, key);
    if (member.is_null())
        return {};
    return boundedJsonText(member);
}

QString planCurrency(const Resource &plan)
{
    const Json &attributes = jsonAt(plan.json(), "attributes");
    QString c = plan.firstString({"currency"});
    if (c.trimmed().isEmpty())
        c = stringFromMap(attributes, "currency");
    const QString code = c.trimmed().toUpper();
    // Rial is tested first, so a code that names both currencies counts as IRR.
    if (containsAny(code, {u"IRR", u"IRT", u"RIAL"}))
        return kIrr;
    if (containsAny(code, {u"USD", u"DOLLAR"}))
        return kUsd;
    // Reached when the code is blank or names neither currency; the plan's own wording then
    // decides. Here dollar words win over rial words, and a code such as "EUR" survives only if
    // neither group matches.
    QString words = QStringList{plan.string("slug"), plan.title(), plan.firstString({"description", "summary", "subtitle"}),
                                stringFromMap(attributes, "period")}
                        .join(QLatin1Char(' '))
                        .toLower();
    // The Persian names are matched without their zero-width non-joiners.
    words.remove(QChar(0x200C));
    if (containsAny(words, {u"usd", u"dollar", u"دلار"}))
        return kUsd;
    if (containsAny(words, {u"irr", u"irt", u"rial", u"ریال", u"تومان"}))
        return kIrr;
    // No code and no hint means IRR, so every plan has a non-empty code to be grouped under.
    return code.isEmpty() ? kIrr : code;
}

bool isCryptoCurrency(const QString &code)
{
    return code.toUpper() == kUsd;
}

QString currencyLabel(const QString &code)
{
    const QString upper = code.toUpper();
    if (upper == kIrr)
        return QStringLiteral("تومان");
    if (upper == kUsd)
        return QStringLiteral("دلار");
    return upper;
}

std::vector<CurrencyTab> currencyTabs(const QList<Resource> &plans)
{
    // QHash has no stable order, so this list remembers the order in which codes first appear.
    QStringList seen;
    QHash<QString, int> counts;
    for (const Resource &plan : plans) {
        const QString code = planCurrency(plan);
        if (!counts.contains(code))
            seen << code;
        ++counts[code];
    }
    QStringList codes;
    for (const QString &first : {kIrr, kUsd})
        if (counts.contains(first))
            codes << first;
    for (const QString &code : seen)
        if (code != kIrr && code != kUsd)
            codes << code;
    // Three tabs is the limit: with USD, EUR, GBP and AED in that order, AED gets no tab.
    codes = codes.mid(0, 3);
    // Without plans, an IRR tab with a count of 0 still leads the row.
    if (codes.isEmpty())
        codes << kIrr;
    std::vector<CurrencyTab> tabs;
    for (const QString &code : codes) {
        const AppIcon icon = code == kUsd ? AppIcon::CurrencyBitcoin : code == kIrr ? AppIcon::CreditCard : AppIcon::Public;
        tabs.push_back({code, currencyLabel(code), counts.value(code), icon, false});
    }
    // The current size makes each padding code different: one real tab is followed by EMPTY_1 and
    // EMPTY_2.
    while (tabs.size() < 3)
        tabs.push_back({kPlaceholderPrefix + QString::number(tabs.size()), QStringLiteral("-"), 0, AppIcon::Public, true});
    return tabs;
}

std::optional<PriceEntry> planPriceEntry(const Resource &plan)
{
    // Keys are asked one by one, so a zero, negative or unreadable value moves on to the next:
    // price "0" with usd_price "9.99" gives 9.99. The key is returned too, because planPrice reads
    // the unit from it.
    for (std::string_view key : {"price", "amount", "toman_price", "price_toman", "rial_price", "price_rial", "usd_price",
                                 "price_usd", "dollar_price", "crypto_price", "amount_usd"}) {
        const auto number = readNumber(plan.firstString({key}));
        if (number && *number > 0)
            return PriceEntry{QString::fromLatin1(key.data(), qsizetype(key.size())), *number};
    }
    return std::nullopt;
}

double roundHalfAwayFromZero(double value)
{
    return std::round(value);
}

QString formatPlanMoney(double number)
{
    if (!std::isfinite(number))
        return {};
    QString text;
    // 1234.50 loses its last zero and becomes 1,234.5. The point stops the loop, so 100.001 goes
    // from "100.00" to "100." to "100" and keeps its whole zeros.
    if (hasFraction(number)) {
        text = QString::number(number, 'f', 2);
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    } else {
        text = QString::number(number, 'f', 0);
    }
    // A tiny negative such as -0.001 is trimmed down to "-0" above.
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : text.mid(point);
    return faDigits(groupThousands(whole) + fraction);
}

QString planPrice(const Resource &plan)
{
    const QString code = planCurrency(plan);
    const auto entry = planPriceEntry(plan);
    if (!entry)
        return isCryptoCurrency(code) ? QStringLiteral("-") : QStringLiteral("نامشخص");
    // Ten rials make one toman, so 1,500,000 under "price" shows as 150,000, while a key with
    // "toman" in it is already in the shown unit and is left undivided.
    if (code == kIrr && !entry->key.toLower().contains(QLatin1String("toman")))
        return formatPlanMoney(roundHalfAwayFromZero(entry->number / 10));
    // Cents are kept for dollars only: 9.99 stays 9.99, but 9.5 in EUR rounds to 10.
    if (isCryptoCurrency(code) && hasFraction(entry->number))
        return formatPlanMoney(entry->number);
    return formatPlanMoney(roundHalfAwayFromZero(entry->number));
}

QString planDiscount(const Resource &plan)
{
    const bool crypto = isCryptoCurrency(planCurrency(plan));
    const QString text = crypto ? plan.firstString({"usd_discount", "discount_usd", "discount"})
                                : plan.firstString({"discount_toman", "discount", "discount_amount"});
    if (text.trimmed().isEmpty() || text == QLatin1String("0"))
        return {};
    const auto number = readNumber(text);
    // A discount that does not read as a number is shown as written, with Persian digits.
    const QString amount = number ? formatPlanMoney(*number) : faDigits(text);
    return amount + QLatin1Char(' ') + (crypto ? QStringLiteral("دلار تخفیف") : QStringLiteral("تومان تخفیف"));
}

qint64 planDays(const Resource &plan)
{
    for (std::string_view key : {"validity_days", "days", "duration_days", "valid_days", "period_days", "subscription_days"}) {
        // As with prices, zero and unreadable values fall through to the next key, then to
        // "attributes", and at last to 30 days.
        const auto days = parseIntText(plan.firstString({key}));
        if (days && *days > 0)
            return *days;
    }
    const Json &attributes = jsonAt(plan.json(), "attributes");
    if (attributes.is_object()) {
        for (std::string_view key :
             {"validity_days", "duration_days", "days", "valid_days", "period_days", "subscription_days"}) {
            const QString text = stringFromMap(attributes, key);
            const auto days = text.isEmpty() ? std::nullopt : parseIntText(text);
            if (days && *days > 0)
                return *days;
        }
    }
    return 30;
}

QList<qreal> ticketNotchCentres(qreal height)
{
    QList<qreal> centres;
    // A card 160 high gets notches at 58, 82, 106 and 130; one of 76 or less gets none, since 58
    // is not below 76 - 18.
    for (qreal y = 58; y < height - 18; y += 24)
        centres << y;
    return centres;
}

QPainterPath ticketClipPath(QSizeF size)
{
    QPainterPath ticket;
    ticket.addRoundedRect(QRectF(QPointF(0, 0), size), kTicketRadius, kTicketRadius);
    QPainterPath notches;
    const qreal r = kNotchDiameter / 2;
    for (qreal y : ticketNotchCentres(size.height())) {
        notches.addEllipse(QPointF(0, y), r, r);
        notches.addEllipse(QPointF(size.width(), y), r, r);
    }
    return notches.isEmpty() ? ticket : ticket.subtracted(notches);
}

int planGridColumns(int width)
{
    if (width >= 900)
        return 3;
    if (width >= 620)
        return 2;
    return 1;
}

qreal planCardWidth(int width)
{
    const int columns = planGridColumns(width);
    return qreal(width - (columns - 1) * kGridGap) / columns;
}

QString gatewayForPlan(const Resource &plan)
{
    return isCryptoCurrency(planCurrency(plan)) ? QStringLiteral("plisio") : QStringLiteral("irt");
}

namespace {

// Metadata and paying currency both ask this, so they agree with the gateway chosen for the same
// plan.
bool isCryptoPlan(const Resource &plan)
{
    return gatewayForPlan(plan) == QLatin1String("plisio") || isCryptoCurrency(planCurrency(plan));
}

} // namespace

Json purchaseMetadata(const Resource &plan)
{
    const bool crypto = isCryptoPlan(plan);
    return Json{{"source", "user-subscribe"},
                {"payment_tab", crypto ? "crypto" : "gateway"},
                {"plan_currency", crypto ? "USD" : "IRR"}};
}

std::optional<QString> purchaseCryptoCurrency(const Resource &plan)
{
    if (isCryptoPlan(plan))
        return QStringLiteral("BTC");
    return std::nullopt;
}

QString findCheckoutUrl(const Json &value)
{
    return checkoutUrlAt(value, 0);
}

} // namespace SubscriptionPlans
