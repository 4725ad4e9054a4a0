#pragma once
// A slider with two handles over min..max: the values snap to a number of divisions, either handle
// follows the pointer or the arrow keys, and the start never passes the end. Under right-to-left
// the minimum lies at the right.
#include <QWidget>

class RangeSlider : public QWidget {
    Q_OBJECT
public:
    enum class Handle { Start, End };

    explicit RangeSlider(QWidget *parent = nullptr);

    // Bounds and divisions; the values are kept as they are.
    void setRange(double minimum, double maximum, int divisions);
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    int divisions() const { return m_divisions; }

    // The values are shown as given; one outside the bounds is drawn at the nearer end.
    void setValues(double start, double end);
    double start() const { return m_start; }
    double end() const { return m_end; }

    // The handle the keys move: the one last pressed, else the start.
    Handle activeHandle() const { return m_active; }
    void setActiveHandle(Handle handle);
    bool isDragging() const { return m_dragging; }

    // Where a handle is drawn, in widget coordinates (its centre).
    QPointF handleCentre(Handle handle) const;
    // The snapped value under a horizontal position.
    double valueAt(double x) const;

    QSize sizeHint() const override { return {200, 54}; }
    QSize minimumSizeHint() const override { return {60, 32}; }

Q_SIGNALS:
    // While dragging or on a key: the new start and end.
    void valuesChanged(double start, double end);
    void dragFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    double snap(double value) const;
    double step() const;
    double positionOf(double value) const;
    QRectF track() const;
    void moveActive(double value);

    double m_min = 0;
    double m_max = 1;
    int m_divisions = 0;
    double m_start = 0;
    double m_end = 1;
    Handle m_active = Handle::Start;
    bool m_dragging = false;
};
