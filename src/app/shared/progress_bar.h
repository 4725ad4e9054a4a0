#pragma once
// A thin progress bar with fully rounded ends that assistive technology reads as a progress bar:
// its name, and its value as a whole percentage ("42 درصد").
#include <QColor>
#include <QWidget>

class ProgressBar : public QWidget {
    Q_OBJECT
public:
    ProgressBar(const QString &accessibleName, QColor fill, QColor track, QWidget *parent = nullptr);

    // 0 to 1; anything outside is clamped. The bar fills from the left whatever the reading direction.
    void setValue(qreal value);
    qreal value() const { return m_value; }
    // The value rounded to a whole percentage.
    int percent() const;
    // What assistive technology reads as the value: the percentage and "درصد".
    QString valueText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_value = 0;
    QColor m_fill;
    QColor m_track;
};
