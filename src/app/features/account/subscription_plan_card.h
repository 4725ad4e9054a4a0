#pragma once
// A VIP plan as a ticket-shaped card: the title band, the description, days and price, the currency
// and discount badges, the features and the pay button; and the grid the cards sit in.
#include "data/resource.h"
#include "shared/paint_cache.h"

#include <QAbstractButton>
#include <QLinearGradient>
#include <QPainterPath>
#include <QWidget>

#include <functional>
#include <vector>

class ProgressSpinner;

// The brand gradient of the selected tab and the featured card: blue at the top right to violet.
QLinearGradient planBrandGradient(const QRectF &box);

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
