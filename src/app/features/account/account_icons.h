#pragma once
// The few line icons only the profile lists and the plans page draw, on the same 24-unit grid as
// the application's own set.
#include "shared/paint_cache.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

enum class AccountIcon {
    History,      // a clock face with an arrow turning back round it
    Info,         // an "i" in a ring
    CreditCard,
    Bitcoin,      // the currency sign in a ring
    Globe,
    Check,
};

void paintAccountIcon(QPainter &painter, AccountIcon icon, const QRectF &box, const QColor &color);

class AccountIconView : public QWidget {
    Q_OBJECT
public:
    AccountIconView(AccountIcon icon, int size, const QColor &color, QWidget *parent = nullptr);
    AccountIcon icon() const { return m_icon; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AccountIcon m_icon;
    int m_size;
    QColor m_color;
    PaintCache m_paintCache;
};
