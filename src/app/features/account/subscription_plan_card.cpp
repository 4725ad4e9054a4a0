/*
 * Draws the subscription plan cards, their pay button and the grid that holds them. A card paints
 * its own text, badges and features, while the button is a child widget with its own busy state.
 * SubscriptionPlanCard::arrange computes the vertical layout once for both heightForWidth and
 * painting, so the height asked for matches what is drawn. PlanGrid::arrange does the same for
 * rows: it asks each card for its height and, on a resize, also places the cards. Content is laid
 * out from right to left, except for the row with days and price.
 */
#include "features/account/subscription_plan_card.h"

#include "core/theme.h"
#include "core/utils.h"
#include "features/account/subscription_plans_p.h"
#include "shared/controls.h"
#include "shared/text_bounds.h"

#include <QPainter>
#include <QResizeEvent>
#include <QTextOption>

#include <cmath>

using namespace SubscriptionPlans;

namespace {

// This overload of fromRgb ignores the alpha byte, so a value without one is still opaque.
const QColor kDiscountGreen = QColor::fromRgb(0x22C55E);
const QColor kAccentBlue = QColor::fromRgb(0x4DA6FF);
constexpr int kBandHeight = 64;
constexpr int kCardSide = 20;

QString payButtonText(bool busy, const QString &label)
{
    return busy ? QStringLiteral("در حال ساخت پرداخت...") : label;
}

} // namespace

QLinearGradient planBrandGradient(const QRectF &box)
{
    // Runs from the top right corner to the bottom left. The points are in the box's own
    // coordinates, so the box must be the area that gets filled.
    QLinearGradient gradient(box.topRight(), box.bottomLeft());
    gradient.setColorAt(0, QColor::fromRgb(0x3390EC));
    gradient.setColorAt(0.5, QColor::fromRgb(0x60A5FA));
    gradient.setColorAt(1, QColor::fromRgb(0x8B5CF6));
    return gradient;
}

// ---- PlanPayButton

PlanPayButton::PlanPayButton(const QString &label, QWidget *parent)
    : QAbstractButton(parent), m_label(label), m_spinner(new ProgressSpinner(18, this))
{
    setObjectName(QStringLiteral("plan-pay-button"));
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the button when the pointer enters or leaves, which the hover highlight in
    // paintEvent relies on.
    setAttribute(Qt::WA_Hover);
    setFont(Theme::font(Theme::TextStyle::LabelLarge, QFont::Bold));
    setFixedHeight(46);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_spinner->hide();
    // The spinner lies on top of the button and would otherwise take the mouse events over its
    // square.
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PlanPayButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    // A disabled button emits no clicks, so a second purchase cannot be started from it while the
    // first is being prepared.
    setEnabled(!busy);
    m_spinner->setVisible(busy);
    update();
}

QSize PlanPayButton::sizeHint() const
{
    // Measured with the busy text in either state, so the hint stays the same when setBusy
    // switches the label.
    return {lineAdvance(fontMetrics(), payButtonText(true, m_label)) + 80, 46};
}

void PlanPayButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    const QFontMetrics metrics(font());
    const int textWidth = lineAdvance(metrics, payButtonText(true, m_label));
    // Right edge of the centred row of text, 8 px gap and 18 px icon. For a width of 300 and a
    // text of 120 it is (300 + 146) / 2 = 223, so the spinner covers 205 to 223. The busy text is
    // measured because the spinner shows only with it.
    const int right = (width() + textWidth + 8 + 18) / 2;
    m_spinner->move(right - 18, (height() - 18) / 2);
}

void PlanPayButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // One bit for each state the picture depends on: busy 1, hover 2, pressed 4, keyboard focus 8,
    // so hovered and pressed gives 6. A new visual state needs a bit of its own, or two different
    // looks would share a key.
    const quint64 key = quint64(m_busy) | quint64(underMouse()) << 1 | quint64(isDown()) << 2 | quint64(showsKeyboardFocus(this)) << 3;
    m_paintCache.draw(painter, this, key, [this](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = 14;
        p.setPen(Qt::NoPen);
        p.setOpacity(m_busy ? 0.6 : 1);
        p.setBrush(filledButtonGradient(box));
        p.drawRoundedRect(box, radius, radius);
        // Pressed wins over hover with the stronger highlight, and a busy button shows neither.
        if (!m_busy && (underMouse() || isDown())) {
            p.setBrush(Theme::white(isDown() ? 0.18 : 0.1));
            p.drawRoundedRect(box, radius, radius);
        }
        // Only the background fades while busy; the text and the focus ring are drawn at full
        // strength.
        p.setOpacity(1);
        const QString text = payButtonText(m_busy, m_label);
        const QFontMetrics metrics(font());
        const int textWidth = lineAdvance(metrics, text);
        const int iconSize = 18;
        const qreal rowWidth = textWidth + 8 + iconSize;
        const qreal right = box.center().x() + rowWidth / 2;
        // While busy this square stays empty, because resizeEvent has put the spinner there.
        if (!m_busy)
            paintIcon(p, AppIcon::CreditCard,
                             QRectF(right - iconSize, box.center().y() - iconSize / 2.0, iconSize, iconSize), Qt::white);
        p.setPen(Qt::white);
        p.setFont(font());
        p.drawText(QRectF(right - rowWidth, box.top(), textWidth, box.height()), Qt::AlignCenter, text);
        paintFocusRing(p, this, box, radius);
    });
}

// ---- SubscriptionPlanCard

namespace {

// The description starts 14 px under the title band, at 78.
constexpr int kCardTop = kBandHeight + 14;
constexpr int kCardGap = 12;
constexpr int kBadgeHeight = 28;
constexpr int kBadgeGap = 8;
constexpr int kFeatureHeight = 18;
constexpr int kPayHeight = 46;
constexpr int kCardBottom = 20;

QFont descriptionFont()
{
    return Theme::font(Theme::TextStyle::BodySmall);
}

QFont priceFont()
{
    return Theme::font(Theme::TextStyle::HeadlineSmall, QFont::Bold);
}

QFont badgeFont()
{
    return Theme::font(Theme::TextStyle::LabelSmall, QFont::Bold);
}

QFont featureFont()
{
    return Theme::font(Theme::TextStyle::BodySmall);
}

const QStringList &planFeatures()
{
    static const QStringList features{QStringLiteral("دسترسی کامل به دانلود و پخش آنلاین"),
                                      QStringLiteral("دسترسی کامل به اپ‌ها، بات و وب‌سایت"),
                                      QStringLiteral("فعال‌سازی فوری پس از پرداخت")};
    return features;
}

qreal badgeWidth(const QString &text)
{
    // The extra 24 px leave 12 on each side of the text. arrange and paintContent both take their
    // widths from here, so the measured and drawn pills agree.
    return lineAdvance(QFontMetricsF(badgeFont()), text) + 24;
}

// A fully rounded pill: a faint fill of its colour, a border and small bold text, green for the
// discount and the accent blue otherwise.
void paintBadge(QPainter &painter, const QRectF &rect, const QString &text, const QColor &color)
{
    // Half a pixel inwards puts the 1 px border fully inside the rectangle. A height of 28 becomes
    // 27, and the radius of 13.5 rounds the ends completely.
    const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::withAlpha(color, 0.55), 1));
    painter.setBrush(Theme::withAlpha(color, 0.14));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(color == kDiscountGreen ? kDiscountGreen : kAccentBlue);
    painter.setFont(badgeFont());
    painter.drawText(box, Qt::AlignCenter, cutText(text, kLongestLine));
}

} // namespace

SubscriptionPlanCard::SubscriptionPlanCard(const Resource &plan, bool busy, bool featured,
                                           std::function<void()> onPurchase, QWidget *parent)
    : QWidget(parent), m_plan(plan), m_featured(featured), m_title(plan.title()), m_price(planPrice(plan))
{
    setObjectName(QStringLiteral("subscription-plan-card"));
    const QString currency = planCurrency(plan);
    m_description = plan.firstString({"description", "summary", "subtitle"});
    if (m_description.trimmed().isEmpty())
        m_description = QStringLiteral("دسترسی ویژه با پرداخت.");
    // Kept apart from m_badges because it is drawn beside the price and takes no part in the badge
    // rows; badgeTexts puts it back in front.
    m_days = faDigits(planDays(plan)) + QStringLiteral(" روز");
    m_badges.push_back({currencyLabel(currency), kAccentBlue});
    const QString discount = planDiscount(plan);
    if (!discount.isEmpty())
        m_badges.push_back({discount, kDiscountGreen});

    m_pay = new PlanPayButton(isCryptoCurrency(currency) ? QStringLiteral("پرداخت با کریپتو")
                                                         : QStringLiteral("پرداخت و فعال‌سازی"),
                              this);
    m_pay->setBusy(busy);
    // The callback is moved into the connection, so the card keeps no copy. An empty one is
    // allowed and makes the click do nothing.
    connect(m_pay, &QAbstractButton::clicked, this, [onPurchase = std::move(onPurchase)] {
        if (onPurchase)
            onPurchase();
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask heightForWidth, and the card's height would
    // not follow its wrapped description and badges.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool SubscriptionPlanCard::isBusy() const
{
    return m_pay->isBusy();
}

void SubscriptionPlanCard::setBusy(bool busy)
{
    m_pay->setBusy(busy);
}

QStringList SubscriptionPlanCard::badgeTexts() const
{
    QStringList texts{m_days};
    for (const Badge &badge : m_badges)
        texts << badge.text;
    return texts;
}

QStringList SubscriptionPlanCard::featureTexts() const
{
    return planFeatures();
}

QPainterPath SubscriptionPlanCard::ticketPath() const
{
    return ticketClipPath(QSizeF(size()));
}

int SubscriptionPlanCard::arrange(int width, QStringList *description, std::vector<Placed> *badges, qreal *priceTop,
                                  qreal *featuresTop) const
{
    // The floor of 40 keeps the wrapping width positive when the card is very narrow or has no
    // size yet.
    const qreal inner = std::max(40, width - 2 * kCardSide);
    // y runs down the card; each block adds its own height and the gap after it. The pointers are
    // optional outputs: heightForWidth passes none and only needs the total.
    qreal y = kCardTop;
    const QStringList lines = elidedTextLines(m_description, descriptionFont(), int(inner), 2, Qt::RightToLeft);
    if (description)
        *description = lines;
    y += lines.size() * QFontMetricsF(descriptionFont()).height() + kCardGap;
    if (priceTop)
        *priceTop = y;
    y += std::max<qreal>(kBadgeHeight, QFontMetricsF(priceFont()).height()) + kCardGap;
    // The badges in runs from the right, each run pushed to the left edge (the reading end).
    std::vector<std::vector<int>> runs(1);
    qreal runWidth = 0;
    for (int i = 0; i < int(m_badges.size()); ++i) {
        const qreal w = badgeWidth(m_badges[size_t(i)].text);
        // A badge wider than the card still gets a run, because an empty run accepts anything.
        // With 280 px, badges of 150 and 130 need 150 + 8 + 130 = 288, so the second starts a new
        // run.
        if (!runs.back().empty() && runWidth + kBadgeGap + w > inner) {
            runs.emplace_back();
            runWidth = 0;
        }
        runWidth += (runs.back().empty() ? 0 : kBadgeGap) + w;
        runs.back().push_back(i);
    }
    for (const std::vector<int> &run : runs) {
        qreal total = 0;
        for (int i : run)
            total += badgeWidth(m_badges[size_t(i)].text) + (total > 0 ? kBadgeGap : 0);
        // Placing starts at the run's right end and moves left. Widths 60 and 90 give a total of
        // 158, so the first badge covers 118 to 178 and the second 20 to 110, which ends at the
        // card's side margin.
        qreal right = kCardSide + total;
        for (int i : run) {
            const qreal w = badgeWidth(m_badges[size_t(i)].text);
            if (badges)
                badges->push_back({QRectF(right - w, y, w, kBadgeHeight), i});
            right -= w + kBadgeGap;
        }
        y += kBadgeHeight + kBadgeGap;
    }
    // The loop left a badge gap after the last run; this turns it into the 12 px block gap, so one
    // run takes 28 + 12 = 40 in all.
    y += kCardGap - kBadgeGap;
    if (featuresTop)
        *featuresTop = y;
    // Three features take 3 * 18 + 2 * 12 = 78, and the gap before the button makes it 90.
    y += planFeatures().size() * kFeatureHeight + (planFeatures().size() - 1) * kCardGap + kCardGap;
    // Rounded up before the button is added, so fractional font heights cannot push the features
    // into it.
    return int(std::ceil(y)) + kPayHeight + kCardBottom;
}

int SubscriptionPlanCard::heightForWidth(int width) const
{
    return arrange(width);
}

QSize SubscriptionPlanCard::sizeHint() const
{
    return {320, heightForWidth(320)};
}

void SubscriptionPlanCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Placed from the bottom edge: when the grid stretches a card to the height of its row, the
    // spare space lands above the button.
    m_pay->setGeometry(kCardSide, height() - kCardBottom - kPayHeight, width() - 2 * kCardSide, kPayHeight);
}

void SubscriptionPlanCard::paintEvent(QPaintEvent *)
{
    // The busy state needs no part in the key, because the child button draws it.
    QPainter painter(this);
    // Kept as one picture: scrolling a page of cards only copies them.
    m_paintCache.draw(painter, this, m_featured ? 1 : 0, [this](QPainter &p) { paintContent(p); });
}

void SubscriptionPlanCard::paintContent(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath ticket = ticketPath();
    // Keeps the rectangular title band inside the ticket's outline.
    p.setClipPath(ticket);
    p.fillPath(ticket, Theme::white(0.075));
    const QRectF band(0, 0, width(), kBandHeight);
    if (m_featured) {
        p.fillRect(band, planBrandGradient(band));
    } else {
        QLinearGradient dark(band.topLeft(), band.topRight());
        dark.setColorAt(0, QColor::fromRgb(0x17405B));
        dark.setColorAt(1, QColor::fromRgb(0x222A42));
        p.fillRect(band, dark);
    }
    // Clipping ends before the outline is drawn; otherwise the outer half of the line would be cut
    // away.
    p.setClipping(false);
    p.setPen(QPen(Theme::white(0.13), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(ticket);

    const QFont titleFont = Theme::font(Theme::TextStyle::TitleMedium, QFont::Bold);
    p.setFont(titleFont);
    p.setPen(Qt::white);
    const QRectF titleBox = band.adjusted(kCardSide, 0, -kCardSide, 0);
    p.drawText(titleBox, Qt::AlignCenter, elidedLine(QFontMetrics(titleFont), m_title, int(titleBox.width())));

    QStringList lines;
    std::vector<Placed> badges;
    qreal priceTop = 0;
    qreal featuresTop = 0;
    // Takes positions from the same calculation that gave the height, so a change to the spacing
    // belongs in arrange and not here.
    arrange(width(), &lines, &badges, &priceTop, &featuresTop);
    const qreal inner = width() - 2 * kCardSide;

    p.setFont(descriptionFont());
    p.setPen(Theme::color(Theme::kOnSurfaceMuted));
    const qreal lineHeight = QFontMetricsF(descriptionFont()).height();
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QRectF(kCardSide, kCardTop + i * lineHeight, inner, lineHeight), Qt::AlignCenter, lines[i]);

    // Days at the left, the price at the right: this row reads left to right.
    const qreal rowHeight = std::max<qreal>(kBadgeHeight, QFontMetricsF(priceFont()).height());
    const qreal daysWidth = badgeWidth(m_days);
    paintBadge(p, QRectF(kCardSide, priceTop + (rowHeight - kBadgeHeight) / 2, daysWidth, kBadgeHeight), m_days,
               kAccentBlue);
    p.setFont(priceFont());
    p.setPen(Qt::white);
    const qreal priceLeft = kCardSide + daysWidth + 12;
    // The price gets what the days badge leaves. With a card of 320 and a badge of 70 it starts at
    // 20 + 70 + 12 = 102 and has 300 - 102 = 198 px, after which it is elided.
    const QRectF priceBox(priceLeft, priceTop, kCardSide + inner - priceLeft, rowHeight);
    QTextOption right(Qt::AlignRight | Qt::AlignVCenter);
    // A fixed direction keeps the parts of the price in order; by default Qt would derive the
    // direction from the text itself.
    right.setTextDirection(Qt::LeftToRight);
    p.drawText(priceBox, elidedLine(QFontMetrics(priceFont()), m_price, int(priceBox.width())), right);

    for (const Placed &placed : badges)
        paintBadge(p, placed.rect, m_badges[size_t(placed.index)].text, m_badges[size_t(placed.index)].color);

    p.setFont(featureFont());
    const QFontMetrics featureMetrics(featureFont());
    for (int i = 0; i < planFeatures().size(); ++i) {
        // The step of 18 + 12 = 30 px is the same one arrange reserves for each feature.
        const qreal top = featuresTop + i * (kFeatureHeight + kCardGap);
        // Right to left: the check at the right, the text to its left.
        paintIcon(p, AppIcon::Check, QRectF(kCardSide + inner - kFeatureHeight, top, kFeatureHeight, kFeatureHeight),
                         kDiscountGreen);
        p.setPen(Theme::color(Theme::kOnSurface));
        // Ends 8 px before the check, so a long feature is elided and does not run under it.
        const QRectF textBox(kCardSide, top, inner - kFeatureHeight - 8, kFeatureHeight);
        QTextOption option(Qt::AlignRight | Qt::AlignVCenter);
        option.setTextDirection(Qt::RightToLeft);
        p.drawText(textBox, elidedLine(featureMetrics, planFeatures()[i], int(textBox.width())), option);
    }
}

// ---- PlanGrid

PlanGrid::PlanGrid(std::vector<SubscriptionPlanCard *> cards, QWidget *parent) : QWidget(parent), m_cards(std::move(cards))
{
    setObjectName(QStringLiteral("plan-grid"));
    // The cards become children of the grid, which deletes them with itself; m_cards only keeps
    // their order.
    for (SubscriptionPlanCard *card : m_cards)
        card->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int PlanGrid::columns() const
{
    return planGridColumns(width());
}

// Walks the cards row by row and returns the total height. With apply false nothing is moved, so
// heightForWidth can ask about widths the grid does not have.
int PlanGrid::arrange(int width, bool apply) const
{
    const int columns = planGridColumns(width);
    const qreal cardWidth = planCardWidth(width);
    const int gap = columns > 1 ? kGridGap : 0;
    int top = 0;
    // The column count must be at least 1, or start would not advance. The last row may be shorter
    // than the others.
    for (size_t start = 0; start < m_cards.size(); start += size_t(columns)) {
        const size_t end = std::min(m_cards.size(), start + size_t(columns));
        int rowHeight = 0;
        for (size_t i = start; i < end; ++i)
            rowHeight = std::max(rowHeight, m_cards[i]->heightForWidth(int(cardWidth)));
        if (apply) {
            for (size_t i = start; i < end; ++i) {
                const int column = int(i - start);
                // Right to left: the first card of a row at the right.
                const qreal left = width - (column + 1) * cardWidth - column * gap;
                // For a width of 620, cards of 300 and a gap of 20, the first card starts at 320
                // and the second at 620 - 600 - 20 = 0.
                m_cards[i]->setGeometry(QRect(int(std::lround(left)), top, int(cardWidth), rowHeight));
            }
        }
        top += rowHeight + kGridGap;
    }
    // Takes off the gap added after the last row; an empty grid returns 0, as it has no such gap.
    return m_cards.empty() ? 0 : top - kGridGap;
}

int PlanGrid::heightForWidth(int width) const
{
    return arrange(width, false);
}

QSize PlanGrid::sizeHint() const
{
    return {600, heightForWidth(600)};
}

void PlanGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Uses the new width from the event. Only this call moves the cards; the size queries go
    // through the same function without applying it.
    arrange(event->size().width(), true);
}
