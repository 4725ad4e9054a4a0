/*
 * Serves a fixed list of VIP plans, the purchase of one and the page a purchase leads to. A
 * purchase request is checked for sign-in, then for a known plan, then for its gateway, and ends
 * in a redirect, a crypto invoice or a bare message, depending on the settings and the request
 * body. Both the redirect and the invoice link lead to the /checkout/ route of the same server. No
 * purchase is stored, so the plan list stays the same.
 */
#include "plans.h"

namespace sampleplans {

namespace {

const char kFeatures[] = "دسترسی کامل به همه فیلم‌ها و سریال‌ها";

// The result points into `all`, so the caller must keep that array alive while using it. Null if
// no plan has the id.
const SampleJson *planById(const SampleJson &all, int id)
{
    for (const SampleJson &plan : all) {
        if (plan.value("id", 0) == id)
            return &plan;
    }
    return nullptr;
}

} // namespace

// The records differ in which key and type hold the price and the length. Plan 12 has the text
// "499,000" in price_toman and "90" in days; plan 14 has a price of 0, its real figure in amount
// and its days inside attributes. Plan 22 even gives two lengths, "90" in duration_days and 80 in
// days. A reader of this list has to cope with each form.
SampleJson plans()
{
    return SampleJson::array({
        // Tomans: a rial price, a toman price, a rial price ending in 5, a toman plan named only in its slug.
        {{"id", 11}, {"title", "VIP یک ماهه"}, {"currency", "IRR"}, {"price", 1990000}, {"validity_days", 30},
         {"discount_toman", "20000"}, {"description", "یک ماه تماشای بدون محدودیت با کیفیت کامل."}},
        {{"id", 12}, {"title", "VIP سه ماهه"}, {"currency", "irt"}, {"price_toman", "499,000"}, {"days", "90"},
         {"discount", "0"}, {"summary", kFeatures}},
        {{"id", 13}, {"title", "VIP شش ماهه"}, {"currency", "IRR"}, {"price", "8,990,005"}, {"validity_days", "0"},
         {"duration_days", 180}, {"discount_amount", "150000"}},
        {{"id", 14}, {"title", "VIP یک ساله"}, {"slug", "vip-yearly-toman"}, {"price", 0}, {"amount", "14900000"},
         {"attributes", {{"validity_days", 365}, {"period", "yearly"}}}},
        // Dollars, paid by crypto invoice.
        {{"id", 21}, {"title", "VIP Crypto ماهانه"}, {"currency", "USD"}, {"price", 9.5}, {"usd_discount", "1.5"},
         {"validity_days", 30}, {"description", "پرداخت با بیت‌کوین از طریق فاکتور امن."}},
        {{"id", 22}, {"title", "VIP Crypto سه ماهه"}, {"currency", "usd"}, {"price", "10.00"},
         {"attributes", {{"duration_days", "90"}, {"days", 80}}}},
        {{"id", 23}, {"title", "پلن دلاری سالانه"}, {"price_usd", 1234.567}, {"subscription_days", 365},
         {"discount", "12.5"}},
        // A third currency.
        {{"id", 31}, {"title", "VIP Euro"}, {"currency", "EUR"}, {"price", 12}, {"period_days", 30}},
    });
}

// The handlers capture by copy, `base` included, so they stay valid after the caller's arguments
// are gone.
void install(TestServer &server, const QUrl &base, Settings settings, std::function<bool(const TestRequest &)> authorized,
             std::function<TestResponse(const SampleJson &body, int status)> answer)
{
    server.on("GET", QStringLiteral("/api/user/subscriptions"), [=](const TestRequest &request) {
        if (!authorized(request))
            return answer({{"message", "Unauthenticated."}}, 401);
        const SampleJson all = plans();
        // The paging values are fixed, as all plans fit on one page; total follows the array.
        return answer({{"data", all}, {"meta", {{"current_page", 1}, {"per_page", 30}, {"total", all.size()}}}}, 200);
    });
    server.onPrefix("POST", QStringLiteral("/api/user/subscriptions/"), [=](const TestRequest &request) {
        if (!authorized(request))
            return answer({{"message", "Unauthenticated."}}, 401);
        // "/api/user/subscriptions/12/purchase" splits into five parts, with the id at index 3 and
        // "purchase" at index 4. For any other shape `ok` stays false and the answer is 404.
        const QStringList parts = request.path.split(u'/', Qt::SkipEmptyParts);
        bool ok = false;
        const int id = parts.size() == 5 && parts[4] == QLatin1String("purchase") ? parts[3].toInt(&ok) : 0;
        // Kept in a local because `plan` points into it.
        const SampleJson all = plans();
        const SampleJson *plan = ok ? planById(all, id) : nullptr;
        if (!plan)
            return answer({{"message", "پلن پیدا نشد."}}, 404);
        SampleJson body;
        // A body that doesn't parse leaves `body` null. The is_object() test below then yields an
        // empty gateway, which ends in the 422 answer unless messageOnly is set.
        try {
            body = SampleJson::parse(request.body.toStdString());
        } catch (const std::exception &) {
        }
        const std::string gateway = body.is_object() ? body.value("gateway", "") : "";
        TestResponse response;
        const QString checkout = base.toString() + QStringLiteral("/checkout/%1").arg(id);
        // Decided before the gateway is looked at, so in this mode any gateway, even an empty one,
        // gets the message.
        if (settings.messageOnly) {
            response = answer({{"message", "درخواست پرداخت ثبت شد؛ لینک پرداخت به‌زودی ارسال می‌شود."}}, 200);
        } else if (gateway == "plisio") {
            // Reading `body` needs no further check: the gateway can be non-empty only if the body
            // is an object.
            if (body.value("crypto_currency", "") != "BTC")
                return answer({{"message", "ارز پرداخت مشخص نیست."}}, 422);
            // The link is sent with two spaces on either side, so the client has to trim it before
            // opening it. For plan 21 it ends in /checkout/21?invoice=inv-21.
            const std::string url = "  " + (checkout + QStringLiteral("?invoice=inv-%1").arg(id)).toStdString() + "  ";
            response = answer({{"message", "Invoice created."},
                               {"data", {{"invoice", {{"id", "inv-" + std::to_string(id)}, {"currency", "BTC"}, {"url", url}}}}}},
                              200);
        } else if (gateway == "irt") {
            response = TestResponse::redirect(302, QUrl(checkout));
        } else {
            return answer({{"message", "درگاه پرداخت نامعتبر است."}}, 422);
        }
        // Takes the longer of the two delays, so one already set on the response isn't shortened.
        // The error answers return earlier and come without this wait.
        response.headDelay = std::max(response.headDelay, settings.purchaseDelay);
        return response;
    });
    // Open without sign-in, unlike the two routes above. The last part of the path is shown as the
    // plan and escaped first, so markup characters in it appear as text.
    server.onPrefix("GET", QStringLiteral("/checkout/"), [](const TestRequest &request) {
        const QString id = request.path.section(u'/', -1);
        const QByteArray page = "<!doctype html><html lang=\"fa\" dir=\"rtl\"><meta charset=\"utf-8\"><title>پرداخت</title>"
                                "<body><h1>درگاه پرداخت آزمایشی</h1><p>پلن "
            + id.toHtmlEscaped().toUtf8() + "</p></body></html>";
        return TestResponse::ok(page, "text/html; charset=utf-8");
    });
}

} // namespace sampleplans
