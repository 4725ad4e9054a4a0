/*
 * Draws a rounded bar for a fraction from 0 to 1 and reports it to assistive technology as a whole
 * percentage. The first bar constructed registers a factory that wraps ProgressBar objects in
 * ProgressBarAccessible, which reads its figures from the widget. setValue() repaints on every
 * real change but announces only a change of percentage.
 */
#include "shared/progress_bar.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

class ProgressBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressBarAccessible(ProgressBar *bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return bar()->valueText();
        return QAccessibleWidget::text(kind);
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters with two base classes: the value interface sits at its own address
        // inside the object, and the caller gets only a void pointer.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return bar()->percent(); }
    void setCurrentValue(const QVariant &) override {}   // read only
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    // The cast holds because the factory creates this class only for a ProgressBar.
    ProgressBar *bar() const { return static_cast<ProgressBar *>(widget()); }
};

QAccessibleInterface *progressBarAccessible(const QString &, QObject *object)
{
    if (auto *bar = qobject_cast<ProgressBar *>(object))
        return new ProgressBarAccessible(bar);
    // Null lets Qt go on to its other factories for this object.
    return nullptr;
}

} // namespace

ProgressBar::ProgressBar(const QString &accessibleName, QColor fill, QColor track, QWidget *parent)
    : QWidget(parent), m_fill(fill), m_track(track)
{
    // The static's initializer runs once per process, so later bars do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(progressBarAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("progress-bar"));
    setAccessibleName(accessibleName);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ProgressBar::setValue(qreal value)
{
    // Infinities become 0 instead of being clamped to an end. NaN must go too: it equals nothing,
    // so the early return below would never catch it.
    value = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    if (value == m_value)
        return;
    const int before = percent();
    m_value = value;
    update();
    // From 0.421 to 0.424 the percentage stays 42 and only the picture changes; moving on to 0.426
    // gives 43 and is announced.
    if (percent() != before) {
        QAccessibleValueChangeEvent event(this, percent());
        QAccessible::updateAccessibility(&event);
    }
}

int ProgressBar::percent() const
{
    return int(std::lround(m_value * 100));
}

QString ProgressBar::valueText() const
{
    return QString::number(percent()) + QStringLiteral(" درصد");
}

void ProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF box(rect());
    const qreal radius = box.height() / 2;
    painter.setBrush(m_track);
    painter.drawRoundedRect(box, radius, radius);
    if (m_value > 0) {
        painter.setBrush(m_fill);
        painter.drawRoundedRect(QRectF(box.left(), box.top(), box.width() * m_value, box.height()), radius, radius);
    }
}
