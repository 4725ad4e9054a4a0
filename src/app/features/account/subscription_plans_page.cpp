#include "features/account/subscription_plans_page.h"

#include "core/theme.h"
#include "core/utils.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "features/account/subscription_plans_p.h"
#include "platform/url_launcher.h"
#include "shared/controls.h"
#include "shared/layout.h"
#include "shared/overlays.h"
#include "shared/pull_to_refresh.h"
#include "shared/state_widgets.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTextOption>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

using namespace SubscriptionPlans;

namespace {

const QColor kDiscountGreen = QColor::fromRgb(0x22C55E);
const QColor kAccentBlue = QColor::fromRgb(0x4DA6FF);
const QColor kBitcoinOrange = QColor::fromRgb(0xF7931A);
constexpr int kBandHeight = 64;
constexpr int kCardSide = 20;

QLinearGradient brandGradient(const QRectF &box)
{
    QLinearGradient gradient(box.topRight(), box.bottomLeft());
    gradient.setColorAt(0, QColor::fromRgb(0x3390EC));
    gradient.setColorAt(0.5, QColor::fromRgb(0x60A5FA));
    gradient.setColorAt(1, QColor::fromRgb(0x8B5CF6));
    return gradient;
}

ElidedLabel *label(const QString &text, Theme::TextStyle style, QFont::Weight weight, const QColor &color,
                   int maxLines = 1, Qt::Alignment alignment = Qt::AlignLeading | Qt::AlignVCenter)
{
    auto *label = new ElidedLabel(text);
    label->setTextFont(Theme::font(style, weight));
    label->setColor(color);
    label->setMaxLines(maxLines);
    label->setAlignment(alignment);
    return label;
}

QWidget *roundIcon(AccountIcon icon, const QColor &fill, int diameter)
{
    class Round : public QWidget {
    public:
        Round(AccountIcon icon, QColor fill, int diameter) : m_icon(icon), m_fill(fill)
        {
            setFixedSize(diameter, diameter);
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::withAlpha(m_fill, 0.2));
            painter.drawEllipse(QRectF(rect()));
            const qreal inset = width() * 0.22;
            paintAccountIcon(painter, m_icon, QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_fill);
        }

    private:
        AccountIcon m_icon;
        QColor m_fill;
    };
    return new Round(icon, fill, diameter);
}

GlassPanelOptions panelOptions()
{
    GlassPanelOptions options;
    options.padding = QMargins(18, 16, 18, 16);
    options.radius = 22;
    options.blurSigma = 0;
    return options;
}

QWidget *cryptoPaymentNotice()
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(roundIcon(AccountIcon::Bitcoin, kBitcoinOrange, 44));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(label(QStringLiteral("پرداخت رمزارزی"), Theme::TextStyle::TitleMedium, QFont::Bold, Qt::white));
    texts->addWidget(label(QStringLiteral("فاکتور امن کریپتو برای این پلن از مسیر Plisio ساخته می‌شود."),
                           Theme::TextStyle::BodySmall, QFont::Normal, Theme::color(Theme::kOnSurfaceMuted), 2));
    row->addLayout(texts, 1);
    auto *panel = new GlassPanel(content, panelOptions());
    panel->setObjectName(QStringLiteral("crypto-payment-notice"));
    return panel;
}

QString payButtonText(bool busy, const QString &label)
{
    return busy ? QStringLiteral("در حال ساخت پرداخت...") : label;
}

} // namespace

// ---- GatewayButton

GatewayButton::GatewayButton(const QString &code, AccountIcon icon, const QString &label, const QString &countLabel,
                             std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), m_code(code), m_icon(icon), m_label(label), m_countLabel(countLabel),
      m_onTap(std::move(onTap)), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("gateway-button"));
    setFixedHeight(66);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setEnabled(bool(m_onTap));
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_animation->setDuration(160);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_selection = value.toReal();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
}

void GatewayButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    if (!isVisible()) {
        m_selection = selected ? 1 : 0;
        update();
        return;
    }
    m_animation->stop();
    m_animation->setStartValue(m_selection);
    m_animation->setEndValue(selected ? 1.0 : 0.0);
    m_animation->start();
}

void GatewayButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5);
    const qreal radius = 16;
    const bool tap = hasTap();
    const qreal s = m_selection;
    if (s > 0) {
        // A soft blue glow in the margin around the box.
        painter.setPen(Qt::NoPen);
        for (int i = 3; i >= 1; --i) {
            painter.setBrush(Theme::withAlpha(QColor::fromRgb(0x3390EC), 0.08 * s));
            painter.drawRoundedRect(box.adjusted(-i, -i + 1, i, i + 1), radius + i, radius + i);
        }
        painter.setOpacity(s);
        painter.setBrush(brandGradient(box));
        painter.setPen(QPen(Theme::white(0.35), 1));
        painter.drawRoundedRect(box, radius, radius);
        painter.setOpacity(1);
    }
    if (s < 1) {
        painter.setOpacity(1 - s);
        painter.setBrush(Theme::white(tap ? 0.06 : 0.03));
        painter.setPen(QPen(Theme::white(tap ? 0.12 : 0.06), 1));
        painter.drawRoundedRect(box, radius, radius);
        painter.setOpacity(1);
    }
    const QColor foreground = tap ? QColor(Qt::white) : Theme::color(Theme::kOnSurfaceMuted);
    const QFont labelFont = Theme::font(Theme::TextStyle::LabelLarge, QFont::Bold);
    const QFontMetrics metrics(labelFont);
    const int iconSize = 20;
    const int gap = 6;
    // A little room over the advance: elidedText cuts a text given exactly its own width.
    const int labelWidth = std::min(metrics.horizontalAdvance(m_label) + 4, int(box.width()) - iconSize - gap - 12);
    const qreal rowWidth = iconSize + gap + labelWidth;
    const qreal rowTop = box.top() + 10;
    // Right to left: the icon at the row's right, the label to its left.
    const qreal right = box.center().x() + rowWidth / 2;
    paintAccountIcon(painter, m_icon, QRectF(right - iconSize, rowTop, iconSize, iconSize), foreground);
    painter.setFont(labelFont);
    painter.setPen(foreground);
    painter.drawText(QRectF(right - rowWidth, rowTop - 2, labelWidth, iconSize + 4), Qt::AlignCenter,
                     metrics.elidedText(m_label, Qt::ElideRight, labelWidth));
    QColor countColor = !tap ? Theme::withAlpha(Theme::color(Theme::kOnSurfaceMuted), 0.55)
                             : Theme::color(Theme::kOnSurfaceMuted);
    if (m_selected && tap)
        countColor = Theme::white(0.92);
    painter.setPen(countColor);
    painter.setFont(Theme::font(Theme::TextStyle::LabelSmall));
    painter.drawText(QRectF(box.left(), rowTop + iconSize + 4, box.width(), 18), Qt::AlignCenter, m_countLabel);
    if (hasFocus())
        paintFocusRing(painter, box, radius);
}

// ---- PlanPayButton

PlanPayButton::PlanPayButton(const QString &label, QWidget *parent)
    : QAbstractButton(parent), m_label(label), m_spinner(new ProgressSpinner(18, this))
{
    setObjectName(QStringLiteral("plan-pay-button"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFont(Theme::font(Theme::TextStyle::LabelLarge, QFont::Bold));
    setFixedHeight(46);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_spinner->hide();
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PlanPayButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    setEnabled(!busy);
    m_spinner->setVisible(busy);
    update();
}

QSize PlanPayButton::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(payButtonText(true, m_label)) + 80, 46};
}

void PlanPayButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(payButtonText(true, m_label));
    const int right = (width() + textWidth + 8 + 18) / 2;
    m_spinner->move(right - 18, (height() - 18) / 2);
}

void PlanPayButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const quint64 key = quint64(m_busy) | quint64(underMouse()) << 1 | quint64(isDown()) << 2 | quint64(hasFocus()) << 3;
    m_paintCache.draw(painter, this, key, [this](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = 14;
        p.setPen(Qt::NoPen);
        p.setOpacity(m_busy ? 0.6 : 1);
        p.setBrush(filledButtonGradient(box));
        p.drawRoundedRect(box, radius, radius);
        if (!m_busy && (underMouse() || isDown())) {
            p.setBrush(Theme::white(isDown() ? 0.18 : 0.1));
            p.drawRoundedRect(box, radius, radius);
        }
        p.setOpacity(1);
        const QString text = payButtonText(m_busy, m_label);
        const QFontMetrics metrics(font());
        const int textWidth = metrics.horizontalAdvance(text);
        const int iconSize = 18;
        const qreal rowWidth = textWidth + 8 + iconSize;
        const qreal right = box.center().x() + rowWidth / 2;
        if (!m_busy)
            paintAccountIcon(p, AccountIcon::CreditCard,
                             QRectF(right - iconSize, box.center().y() - iconSize / 2.0, iconSize, iconSize), Qt::white);
        p.setPen(Qt::white);
        p.setFont(font());
        p.drawText(QRectF(right - rowWidth, box.top(), textWidth, box.height()), Qt::AlignCenter, text);
        if (hasFocus())
            paintFocusRing(p, box, radius);
    });
}

// ---- SubscriptionPlanCard

namespace {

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
    return QFontMetricsF(badgeFont()).horizontalAdvance(text) + 24;
}

// A fully rounded pill: a faint fill of its colour, a border and small bold text, green for the
// discount and the accent blue otherwise.
void paintBadge(QPainter &painter, const QRectF &rect, const QString &text, const QColor &color)
{
    const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::withAlpha(color, 0.55), 1));
    painter.setBrush(Theme::withAlpha(color, 0.14));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(color == kDiscountGreen ? kDiscountGreen : kAccentBlue);
    painter.setFont(badgeFont());
    painter.drawText(box, Qt::AlignCenter, text);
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
    m_days = faDigits(planDays(plan)) + QStringLiteral(" روز");
    m_badges.push_back({currencyLabel(currency), kAccentBlue});
    const QString discount = planDiscount(plan);
    if (!discount.isEmpty())
        m_badges.push_back({discount, kDiscountGreen});

    m_pay = new PlanPayButton(isCryptoCurrency(currency) ? QStringLiteral("پرداخت با کریپتو")
                                                         : QStringLiteral("پرداخت و فعال‌سازی"),
                              this);
    m_pay->setBusy(busy);
    connect(m_pay, &QAbstractButton::clicked, this, [onPurchase = std::move(onPurchase)] {
        if (onPurchase)
            onPurchase();
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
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
    const qreal inner = std::max(40, width - 2 * kCardSide);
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
        qreal right = kCardSide + total;
        for (int i : run) {
            const qreal w = badgeWidth(m_badges[size_t(i)].text);
            if (badges)
                badges->push_back({QRectF(right - w, y, w, kBadgeHeight), i});
            right -= w + kBadgeGap;
        }
        y += kBadgeHeight + kBadgeGap;
    }
    y += kCardGap - kBadgeGap;
    if (featuresTop)
        *featuresTop = y;
    y += planFeatures().size() * kFeatureHeight + (planFeatures().size() - 1) * kCardGap + kCardGap;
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
    m_pay->setGeometry(kCardSide, height() - kCardBottom - kPayHeight, width() - 2 * kCardSide, kPayHeight);
}

void SubscriptionPlanCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Kept as one picture: scrolling a page of cards only copies them.
    m_paintCache.draw(painter, this, m_featured ? 1 : 0, [this](QPainter &p) { paintContent(p); });
}

void SubscriptionPlanCard::paintContent(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath ticket = ticketPath();
    p.setClipPath(ticket);
    p.fillPath(ticket, Theme::white(0.075));
    const QRectF band(0, 0, width(), kBandHeight);
    if (m_featured) {
        p.fillRect(band, brandGradient(band));
    } else {
        QLinearGradient dark(band.topLeft(), band.topRight());
        dark.setColorAt(0, QColor::fromRgb(0x17405B));
        dark.setColorAt(1, QColor::fromRgb(0x222A42));
        p.fillRect(band, dark);
    }
    p.setClipping(false);
    p.setPen(QPen(Theme::white(0.13), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(ticket);

    const QFont titleFont = Theme::font(Theme::TextStyle::TitleMedium, QFont::Bold);
    p.setFont(titleFont);
    p.setPen(Qt::white);
    const QRectF titleBox = band.adjusted(kCardSide, 0, -kCardSide, 0);
    p.drawText(titleBox, Qt::AlignCenter, QFontMetrics(titleFont).elidedText(m_title, Qt::ElideRight, int(titleBox.width())));

    QStringList lines;
    std::vector<Placed> badges;
    qreal priceTop = 0;
    qreal featuresTop = 0;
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
    const QRectF priceBox(priceLeft, priceTop, kCardSide + inner - priceLeft, rowHeight);
    QTextOption right(Qt::AlignRight | Qt::AlignVCenter);
    right.setTextDirection(Qt::LeftToRight);
    p.drawText(priceBox, QFontMetrics(priceFont()).elidedText(m_price, Qt::ElideRight, int(priceBox.width())), right);

    for (const Placed &placed : badges)
        paintBadge(p, placed.rect, m_badges[size_t(placed.index)].text, m_badges[size_t(placed.index)].color);

    p.setFont(featureFont());
    const QFontMetrics featureMetrics(featureFont());
    for (int i = 0; i < planFeatures().size(); ++i) {
        const qreal top = featuresTop + i * (kFeatureHeight + kCardGap);
        // Right to left: the check at the right, the text to its left.
        paintAccountIcon(p, AccountIcon::Check, QRectF(kCardSide + inner - kFeatureHeight, top, kFeatureHeight, kFeatureHeight),
                         kDiscountGreen);
        p.setPen(Theme::color(Theme::kOnSurface));
        const QRectF textBox(kCardSide, top, inner - kFeatureHeight - 8, kFeatureHeight);
        QTextOption option(Qt::AlignRight | Qt::AlignVCenter);
        option.setTextDirection(Qt::RightToLeft);
        p.drawText(textBox, featureMetrics.elidedText(planFeatures()[i], Qt::ElideRight, int(textBox.width())), option);
    }
}

// ---- PlanGrid

PlanGrid::PlanGrid(std::vector<SubscriptionPlanCard *> cards, QWidget *parent) : QWidget(parent), m_cards(std::move(cards))
{
    setObjectName(QStringLiteral("plan-grid"));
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

int PlanGrid::arrange(int width, bool apply) const
{
    const int columns = planGridColumns(width);
    const qreal cardWidth = planCardWidth(width);
    const int gap = columns > 1 ? kGridGap : 0;
    int top = 0;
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
                m_cards[i]->setGeometry(QRect(int(std::lround(left)), top, int(cardWidth), rowHeight));
            }
        }
        top += rowHeight + kGridGap;
    }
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
    arrange(event->size().width(), true);
}

// ---- SubscriptionPlansPage

SubscriptionPlansPage::SubscriptionPlansPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("subscription-plans"));
    m_future = SharedFuture<QList<Resource>>(api().subscriptions());
    m_panel = new FuturePanel<QList<Resource>>(
        m_future, [this](QWidget *p, const QList<Resource> &plans) { return buildContent(p, plans); },
        [this] { spawn(refresh()); });
    AppPageOptions options;
    options.leading = createBackButton();
    options.showSearch = true;
    auto *page = new AppPage(QStringLiteral("اشتراک VIP"), m_panel, options);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
}

QCoro::Task<> SubscriptionPlansPage::refresh()
{
    m_future = SharedFuture<QList<Resource>>(api().subscriptions());
    m_panel->setFuture(m_future);
    auto live = m_future;
    try {
        co_await live;
    } catch (...) {
        // The panel shows the failure with its retry.
    }
}

QList<GatewayButton *> SubscriptionPlansPage::tabButtons() const
{
    QList<GatewayButton *> buttons;
    for (const auto &tab : m_tabs)
        if (tab)
            buttons << tab;
    return buttons;
}

QList<SubscriptionPlanCard *> SubscriptionPlansPage::cards() const
{
    QList<SubscriptionPlanCard *> cards;
    for (const auto &card : m_cards)
        if (card)
            cards << card;
    return cards;
}

QWidget *SubscriptionPlansPage::buildContent(QWidget *parent, const QList<Resource> &plans)
{
    m_plans = plans;
    const std::vector<CurrencyTab> tabs = currencyTabs(plans);
    m_shownCurrency = tabs.front().code;
    for (const CurrencyTab &tab : tabs)
        if (tab.code == m_selectedCurrency)
            m_shownCurrency = tab.code;

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("subscription-plans-content"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 110);
    column->setSpacing(14);

    auto *header = new QWidget;
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(6);
    headerColumn->addWidget(label(QStringLiteral("انتخاب روش پرداخت"), Theme::TextStyle::TitleMedium, QFont::Bold,
                                  Qt::white));
    headerColumn->addWidget(label(QStringLiteral("پلن‌ها بر اساس واحد پول ثبت‌شده در API جدا شده‌اند."),
                                  Theme::TextStyle::BodySmall, QFont::Normal, Theme::color(Theme::kOnSurfaceMuted), 2));
    headerColumn->addSpacing(8);
    auto *tabRow = new QHBoxLayout;
    tabRow->setSpacing(7);
    m_tabs.clear();
    QPointer<SubscriptionPlansPage> self(this);
    for (const CurrencyTab &tab : tabs) {
        std::function<void()> onTap;
        if (tab.count > 0) {
            const QString code = tab.code;
            onTap = [self, code] {
                if (self)
                    self->selectCurrency(code);
            };
        }
        auto *button = new GatewayButton(tab.code, tab.icon, tab.label, faDigits(tab.count) + QStringLiteral(" پلن"), onTap);
        button->setSelected(tab.code == m_shownCurrency);
        m_tabs << button;
        tabRow->addWidget(button, 1);
    }
    headerColumn->addLayout(tabRow);
    auto *headerPanel = new GlassPanel(header, panelOptions());
    headerPanel->setObjectName(QStringLiteral("subscription-header"));
    m_header = headerPanel;
    column->addWidget(headerPanel);

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("subscription-plans-body"));
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(14);
    m_body = body;
    column->addWidget(body);
    column->addStretch(1);
    fillBody();

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("subscription-plans-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // One pixel more than the view, so the list always scrolls and the pull works with few plans.
    class MinimumHeight : public QObject {
    public:
        MinimumHeight(QScrollArea *scroll, QWidget *content) : QObject(scroll), m_scroll(scroll), m_content(content)
        {
            scroll->viewport()->installEventFilter(this);
        }
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Resize)
                m_content->setMinimumHeight(m_scroll->viewport()->height() + 1);
            return false;
        }

    private:
        QScrollArea *m_scroll;
        QWidget *m_content;
    };
    new MinimumHeight(scroll, content);
    return new PullToRefresh(scroll, [self]() -> QCoro::Task<> {
        if (self)
            co_await self->refresh();
    }, parent);
}

void SubscriptionPlansPage::fillBody()
{
    if (!m_body)
        return;
    auto *column = static_cast<QVBoxLayout *>(m_body->layout());
    // Only the tabs above call here, so the old cards can go at once.
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_cards.clear();
    if (isCryptoCurrency(m_shownCurrency))
        column->addWidget(cryptoPaymentNotice());
    std::vector<SubscriptionPlanCard *> cards;
    QPointer<SubscriptionPlansPage> self(this);
    for (const Resource &plan : m_plans) {
        if (planCurrency(plan) != m_shownCurrency)
            continue;
        const qint64 id = plan.id();
        cards.push_back(new SubscriptionPlanCard(plan, m_purchasing && id == m_purchasingPlanId, cards.empty(), [self, plan] {
            if (self)
                self->purchase(plan);
        }));
    }
    if (cards.empty()) {
        auto *empty = new EmptyState(QStringLiteral("در حال حاضر پلنی برای نمایش وجود ندارد."));
        empty->setObjectName(QStringLiteral("subscription-plans-empty"));
        empty->setFixedHeight(420);
        column->addWidget(empty);
    } else {
        for (SubscriptionPlanCard *card : cards)
            m_cards << card;
        column->addWidget(new PlanGrid(std::move(cards)));
    }
}

void SubscriptionPlansPage::selectCurrency(const QString &code)
{
    m_selectedCurrency = code;
    QString shown = m_tabs.isEmpty() || !m_tabs.front() ? code : m_tabs.front()->code();
    for (const auto &tab : m_tabs)
        if (tab && tab->code() == code)
            shown = code;
    m_shownCurrency = shown;
    for (const auto &tab : m_tabs)
        if (tab)
            tab->setSelected(tab->code() == shown);
    fillBody();
}

void SubscriptionPlansPage::setPurchasing(qint64 planId)
{
    m_purchasingPlanId = planId;
    for (SubscriptionPlanCard *card : cards())
        card->setBusy(m_purchasing && card->plan().id() == planId);
}

void SubscriptionPlansPage::purchase(const Resource &plan)
{
    if (m_purchasing)
        return;
    m_purchasing = true;
    setPurchasing(plan.id());
    spawn(runPurchase(QPointer<SubscriptionPlansPage>(this), plan));
}

QCoro::Task<> SubscriptionPlansPage::runPurchase(QPointer<SubscriptionPlansPage> self, Resource plan)
{
    try {
        const Json answer = co_await api().purchaseSubscription(plan.id(), gatewayForPlan(plan),
                                                                purchaseCryptoCurrency(plan), purchaseMetadata(plan));
        const QString url = findCheckoutUrl(answer);
        if (!self)
            co_return;
        if (!url.isEmpty()) {
            QGuiApplication::clipboard()->setText(url);
            const bool opened = co_await UrlLauncher::openExternal(QUrl(url));
            if (!self)
                co_return;
            spawn(showSnackBar(self, opened ? QStringLiteral("درگاه پرداخت باز شد.")
                                            : QStringLiteral("لینک پرداخت ساخته و کپی شد.")));
        } else {
            spawn(showSnackBar(self, successMessage(answer)));
        }
    } catch (...) {
        if (self)
            spawn(showSnackBar(self, failureText(std::current_exception())));
    }
    if (self) {
        self->m_purchasing = false;
        self->setPurchasing(0);
    }
}
