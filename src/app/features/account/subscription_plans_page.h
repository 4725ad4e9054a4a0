#pragma once
// The VIP plans by currency, as ticket-shaped cards, and the checkout a card's pay button creates:
// the gateway follows the plan's currency, and the link lands on the clipboard and in the browser.
#include "core/async.h"
#include "data/resource.h"
#include "shared/icons.h"
#include "features/account/subscription_plan_card.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QVariantAnimation;
class QVBoxLayout;
template<typename T>
class FuturePanel;

// One currency tab: the brand gradient when selected; without a tap it is greyed and does not react.
class GatewayButton : public QAbstractButton {
    Q_OBJECT
public:
    GatewayButton(const QString &code, AppIcon icon, const QString &label, const QString &countLabel,
                  std::function<void()> onTap, QWidget *parent = nullptr);
    QString code() const { return m_code; }
    QString label() const { return m_label; }
    QString countLabel() const { return m_countLabel; }
    bool isSelected() const { return m_selected; }
    bool hasTap() const { return bool(m_onTap); }
    void setSelected(bool selected);
    QSize sizeHint() const override { return {120, 66}; }
    QSize minimumSizeHint() const override { return {60, 66}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_code;
    AppIcon m_icon;
    QString m_label;
    QString m_countLabel;
    std::function<void()> m_onTap;
    bool m_selected = false;
    qreal m_selection = 0;   // 0 not selected, 1 selected; animated between
    QVariantAnimation *m_animation;
};

class SubscriptionPlansPage : public QWidget {
    Q_OBJECT
public:
    explicit SubscriptionPlansPage(QWidget *parent = nullptr);

    QString selectedCurrency() const { return m_selectedCurrency; }
    // The code of the tab on show: the chosen one when it is there, else the first.
    QString shownCurrency() const { return m_shownCurrency; }
    void selectCurrency(const QString &code);
    qint64 purchasingPlanId() const { return m_purchasingPlanId; }
    QList<GatewayButton *> tabButtons() const;
    QList<SubscriptionPlanCard *> cards() const;

    QCoro::Task<> refresh();
    // The pay button's action: one checkout at a time per page.
    void purchase(const Resource &plan);

private:
    QWidget *buildContent(QWidget *parent, const QList<Resource> &plans);
    void fillBody();
    void setPurchasing(qint64 planId);
    static QCoro::Task<> runPurchase(QPointer<SubscriptionPlansPage> self, Resource plan);

    SharedFuture<QList<Resource>> m_future;
    FuturePanel<QList<Resource>> *m_panel = nullptr;
    QList<Resource> m_plans;
    QString m_selectedCurrency = QStringLiteral("IRR");
    QString m_shownCurrency;
    qint64 m_purchasingPlanId = 0;
    // Set through the whole checkout, also for a plan without an id.
    bool m_purchasing = false;
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_body;
    QList<QPointer<GatewayButton>> m_tabs;
    QList<QPointer<SubscriptionPlanCard>> m_cards;
};
