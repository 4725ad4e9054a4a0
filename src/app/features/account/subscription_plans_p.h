#pragma once
// How the plans page reads the service's loosely shaped plan records: currency, tabs, price,
// discount and days, the ticket shape of a card, the grid, and the checkout request and answer.
// Internal to the plans page; its tests read it too.
#include "core/json.h"
#include "data/resource.h"
#include "shared/icons.h"

#include <QList>
#include <QPainterPath>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace SubscriptionPlans {

struct CurrencyTab {
    QString code;
    QString label;
    int count = 0;
    AppIcon icon = AppIcon::Public;
    bool placeholder = false;
};

struct PriceEntry {
    QString key;
    double number = 0;
};

// "IRR", "USD" or another code in capitals.
QString planCurrency(const Resource &plan);
// Always three: the real codes first (IRR, then USD, then the rest as they come), then placeholders.
std::vector<CurrencyTab> currencyTabs(const QList<Resource> &plans);
QString currencyLabel(const QString &code);
bool isCryptoCurrency(const QString &code);
// The member's text form when `value` is an object and the member is not null, else "".
QString stringFromMap(const Json &value, std::string_view key);

std::optional<PriceEntry> planPriceEntry(const Resource &plan);
QString planPrice(const Resource &plan);
// Two decimals at most, trailing zeros dropped, "," between thousands, in Persian digits.
QString formatPlanMoney(double number);
// "" when the plan has no discount.
QString planDiscount(const Resource &plan);
qint64 planDays(const Resource &plan);
// Rounds half away from zero (12.5 to 13, -12.5 to -13).
double roundHalfAwayFromZero(double value);

// The card's shape: a rounded rectangle with half-disc notches down both sides.
inline constexpr qreal kTicketRadius = 22;
inline constexpr qreal kNotchDiameter = 14;
QList<qreal> ticketNotchCentres(qreal height);
QPainterPath ticketClipPath(QSizeF size);

inline constexpr int kGridGap = 14;
int planGridColumns(int width);
// The width of one card in a grid `width` wide.
qreal planCardWidth(int width);

QString gatewayForPlan(const Resource &plan);
// The metadata of a purchase ("source", "payment_tab", "plan_currency"; the client adds its own).
Json purchaseMetadata(const Resource &plan);
// The crypto currency a plan is paid in, or none.
std::optional<QString> purchaseCryptoCurrency(const Resource &plan);
// The first http(s) link found in the value: the link members of an object before its others.
QString findCheckoutUrl(const Json &value);

} // namespace SubscriptionPlans
