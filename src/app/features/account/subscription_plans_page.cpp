/*
 * Loads the VIP plans, shows them by currency tab, and turns a tap on a pay button into a checkout
 * link that is copied and opened. The future from the API feeds the panel, which calls
 * buildContent with the plans; that builds the tabs and the scroll area and leaves the cards to
 * fillBody. A tab tap goes through selectCurrency back to fillBody, with no new request. A
 * purchase runs as a coroutine that may outlive the page, so it holds a QPointer. m_purchasing
 * limits the page to one purchase at a time, and rebuilt cards read it to stay busy.
 */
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
#include "shared/scroll_content.h"
#include "shared/state_widgets.h"
#include "shared/text_bounds.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace SubscriptionPlans;

namespace {

const QColor kBitcoinOrange = QColor::fromRgb(0xF7931A);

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

QWidget *roundIcon(AppIcon icon, const QColor &fill, int diameter)
{
    class Round : public QWidget {
    public:
        Round(AppIcon icon, QColor fill, int diameter) : m_icon(icon), m_fill(fill)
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
            paintIcon(painter, m_icon, QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_fill);
        }

    private:
        AppIcon m_icon;
        QColor m_fill;
    };
    return new Round(icon, fill, diameter);
}

// Shared by the payment notice and the header, so the two panels keep the same padding and
// corners.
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
    row->addWidget(roundIcon(AppIcon::CurrencyBitcoin, kBitcoinOrange, 44));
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

} // namespace

// ---- GatewayButton

GatewayButton::GatewayButton(const QString &code, AppIcon icon, const QString &label, const QString &countLabel,
                             std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), m_code(code), m_icon(icon), m_label(label), m_countLabel(countLabel),
      m_onTap(std::move(onTap)), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("gateway-button"));
    setFixedHeight(66);
    // The width hint is ignored, so with equal stretch in the row the tabs come out equally wide
    // however long their labels are.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Tests the member, because the initializer list has already moved from onTap. An empty
    // function marks a tab without plans, which is then disabled.
    setEnabled(bool(m_onTap));
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_animation->setDuration(160);
    // m_selection is the 0 to 1 mix that paintEvent blends by; the animation moves it gradually,
    // while m_selected changes at once.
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
    // No animation before the button is on screen: buildContent sets the first selection this way,
    // and the tab appears already in its final look.
    if (!isVisible()) {
        m_selection = selected ? 1 : 0;
        update();
        return;
    }
    m_animation->stop();
    // Starts from the current mix, so a change halfway, say at 0.4, turns back from 0.4 without a
    // jump.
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
        // The rings go from largest to smallest and overlap, so the glow builds up towards the
        // box. Each sits a pixel low.
        for (int i = 3; i >= 1; --i) {
            painter.setBrush(Theme::withAlpha(QColor::fromRgb(0x3390EC), 0.08 * s));
            painter.drawRoundedRect(box.adjusted(-i, -i + 1, i, i + 1), radius + i, radius + i);
        }
        // The selected and the plain look are cross-faded: at s = 0.25 the gradient is drawn at
        // 25% and the plain fill at 75%. Opacity stays set on the painter, so it goes back to 1
        // before anything else is drawn.
        painter.setOpacity(s);
        painter.setBrush(planBrandGradient(box));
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
    const int labelWidth = std::min(lineAdvance(metrics, m_label) + 4, int(box.width()) - iconSize - gap - 12);
    // Icon, gap and label are centred as one group: a label width of 50 gives a row of 76, whose
    // right edge lies 38 from the middle.
    const qreal rowWidth = iconSize + gap + labelWidth;
    const qreal rowTop = box.top() + 10;
    // Right to left: the icon at the row's right, the label to its left.
    const qreal right = box.center().x() + rowWidth / 2;
    paintIcon(painter, m_icon, QRectF(right - iconSize, rowTop, iconSize, iconSize), foreground);
    painter.setFont(labelFont);
    painter.setPen(foreground);
    painter.drawText(QRectF(right - rowWidth, rowTop - 2, labelWidth, iconSize + 4), Qt::AlignCenter,
                     elidedLine(metrics, m_label, labelWidth));
    QColor countColor = !tap ? Theme::withAlpha(Theme::color(Theme::kOnSurfaceMuted), 0.55)
                             : Theme::color(Theme::kOnSurfaceMuted);
    // Follows m_selected, not the moving mix, so the count changes colour at the start of the
    // fade.
    if (m_selected && tap)
        countColor = Theme::white(0.92);
    painter.setPen(countColor);
    painter.setFont(Theme::font(Theme::TextStyle::LabelSmall));
    painter.drawText(QRectF(box.left(), rowTop + iconSize + 4, box.width(), 18), Qt::AlignCenter, m_countLabel);
    paintFocusRing(painter, this, box, radius);
}

// ---- SubscriptionPlansPage

SubscriptionPlansPage::SubscriptionPlansPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("subscription-plans"));
    // Set before the panel is made, which takes this future as its first one.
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
    // The coroutine frame keeps its own copy, because a second refresh may replace m_future, or
    // the page may go, during the wait. No member is touched after it.
    auto live = m_future;
    try {
        // Awaited so that a caller such as the pull gesture finishes when the request does.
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
    // currencyTabs returns three tabs, so front() is valid. m_selectedCurrency keeps the user's
    // pick and m_shownCurrency what is on screen: if a reload has no USD plans the first tab
    // shows, and USD returns with a later reload that has some.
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
        // A tab without plans gets no handler, and so is disabled. That covers the placeholders
        // and the lone IRR tab of an empty list.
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
    // Must be set before fillBody, which returns at once while it is null.
    m_body = body;
    column->addWidget(body);
    column->addStretch(1);
    fillBody();

    QScrollArea *scroll = seeThroughScrollArea(content);
    scroll->setObjectName(QStringLiteral("subscription-plans-list"));
    // One pixel more than the view, so the list always scrolls and the pull works with few plans.
    class MinimumHeight : public QObject {
    public:
        MinimumHeight(QScrollArea *scroll, QWidget *content) : QObject(scroll), m_scroll(scroll), m_content(content)
        {
            scroll->viewport()->installEventFilter(this);
        }
        bool eventFilter(QObject *, QEvent *event) override
        {
            // A viewport 600 high makes the content at least 601. Returning false below lets the
            // viewport handle the resize too.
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
        // takeAt hands over the layout item only; the widget has to be deleted separately.
        delete item->widget();
        delete item;
    }
    m_cards.clear();
    if (isCryptoCurrency(m_shownCurrency))
        column->addWidget(cryptoPaymentNotice());
    std::vector<SubscriptionPlanCard *> cards;
    QPointer<SubscriptionPlansPage> self(this);
    for (const Resource &plan : m_plans) {
        // The same planCurrency that counted the tabs, so the cards match the number on the tab.
        if (planCurrency(plan) != m_shownCurrency)
            continue;
        const qint64 id = plan.id();
        // The busy state is passed in, so the spinner comes back when cards are rebuilt during a
        // purchase. cards.empty() is read before the push, which makes the first card the featured
        // one. The lambda holds its own copy of the plan.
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

// m_purchasing has to be updated before the call: a card is busy only while the flag is set and
// its id matches. The call with 0 after the flag is cleared ends the busy state on all cards.
void SubscriptionPlansPage::setPurchasing(qint64 planId)
{
    m_purchasingPlanId = planId;
    for (SubscriptionPlanCard *card : cards())
        card->setBusy(m_purchasing && card->plan().id() == planId);
}

void SubscriptionPlansPage::purchase(const Resource &plan)
{
    // One purchase at a time for the whole page; taps on any card are ignored until runPurchase
    // clears the flag.
    if (m_purchasing)
        return;
    m_purchasing = true;
    setPurchasing(plan.id());
    spawn(runPurchase(QPointer<SubscriptionPlansPage>(this), plan));
}

// Both parameters are taken by value, so they live in the coroutine frame. Switching tabs deletes
// the card and the lambda that held the plan while the request is still running, and a reference
// would dangle.
QCoro::Task<> SubscriptionPlansPage::runPurchase(QPointer<SubscriptionPlansPage> self, Resource plan)
{
    try {
        const Json answer = co_await api().purchaseSubscription(plan.id(), gatewayForPlan(plan),
                                                                purchaseCryptoCurrency(plan), purchaseMetadata(plan));
        const QString url = findCheckoutUrl(answer);
        // The page can be gone after a wait, so self is checked after each co_await before it is
        // used.
        if (!self)
            co_return;
        if (!url.isEmpty()) {
            // Copied before the launch, so the user still has the link if nothing opens, as the
            // second message says.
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
    // Reached after success and failure alike. The early returns above happen only when the page
    // is gone, so a living page gets its flag cleared.
    if (self) {
        self->m_purchasing = false;
        self->setPurchasing(0);
    }
}
