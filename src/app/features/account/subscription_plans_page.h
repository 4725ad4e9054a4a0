#pragma once
// The VIP plans by currency, as ticket-shaped cards, and the checkout a card's pay button creates:
// the gateway follows the plan's currency, and the link lands on the clipboard and in the browser.
#include "core/async.h"
#include "data/resource.h"
#include "features/account/account_icons.h"
#include "shared/paint_cache.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class ElidedLabel;
class ProgressSpinner;
class QVariantAnimation;
class QVBoxLayout;
template<typename T>
class FuturePanel;

// One currency tab: the brand gradient when selected; without a tap it is greyed and does not react.
class GatewayButton : public QAbstractButton {
    Q_OBJECT
public:
    GatewayButton(const QString &code, AccountIcon icon, const QString &label, const QString &countLabel,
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
    AccountIcon m_icon;
    QString m_label;
    QString m_countLabel;
    std::function<void()> m_onTap;
    bool m_selected = false;
    qreal m_selection = 0;   // 0 not selected, 1 selected; animated between
    QVariantAnimation *m_animation;
};

// The card's pay button: a spinner and a fixed label while its checkout is being created.
class PlanPayButton : public QAbstractButton {
    Q_OBJECT
public:
    PlanPayButton(const QString &label, QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_label;
    bool m_busy = false;
    ProgressSpinner *m_spinner;
    PaintCache m_paintCache;
};

// The card paints its texts, badges and features itself, so a page of them scrolls as a few
// pictures; only the pay button is a widget of its own.
class SubscriptionPlanCard : public QWidget {
    Q_OBJECT
public:
    SubscriptionPlanCard(const Resource &plan, bool busy, bool featured, std::function<void()> onPurchase,
                         QWidget *parent = nullptr);
    const Resource &plan() const { return m_plan; }
    bool isFeatured() const { return m_featured; }
    bool isBusy() const;
    void setBusy(bool busy);
    PlanPayButton *payButton() const { return m_pay; }
    QString priceText() const { return m_price; }
    QString descriptionText() const { return m_description; }
    // The days, currency and (when any) discount badges, in that order.
    QStringList badgeTexts() const;
    QStringList featureTexts() const;
    // The ticket outline at the card's current size.
    QPainterPath ticketPath() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Badge {
        QString text;
        QColor color;
    };
    struct Placed {
        QRectF rect;
        int index;
    };
    // Where the content goes at `width`; answers the card's height.
    int arrange(int width, QStringList *description = nullptr, std::vector<Placed> *badges = nullptr,
                qreal *priceTop = nullptr, qreal *featuresTop = nullptr) const;
    void paintContent(QPainter &painter);

    Resource m_plan;
    bool m_featured;
    QString m_title;
    QString m_description;
    QString m_price;
    QString m_days;
    std::vector<Badge> m_badges;   // currency, then discount
    PlanPayButton *m_pay;
    PaintCache m_paintCache;
};

// The cards in 1, 2 or 3 columns by width, 14 pixels apart; each row as tall as its tallest card.
class PlanGrid : public QWidget {
    Q_OBJECT
public:
    explicit PlanGrid(std::vector<SubscriptionPlanCard *> cards, QWidget *parent = nullptr);
    const std::vector<SubscriptionPlanCard *> &cards() const { return m_cards; }
    int columns() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int arrange(int width, bool apply) const;
    std::vector<SubscriptionPlanCard *> m_cards;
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
