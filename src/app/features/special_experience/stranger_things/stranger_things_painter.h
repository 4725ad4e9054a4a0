#pragma once
// The overlay of the turned page: a dark red vignette, vines creeping in from the sides, a glowing
// crack below the middle and drifting spores. A pure function of its three values.
#include <QImage>
#include <QWidget>

class QPainter;

struct UpsideDownValues {
    double darkness = 0;
    double crack = 0;
    double drift = 0;   // position in the atmosphere loop; 0 when motion is reduced
    bool operator==(const UpsideDownValues &) const = default;
};

// The crack's scale: the shorter side, held within 540..1000.
double upsideDownCrackScale(const QSizeF &size);
// Paints the overlay over `size`; nothing at darkness and crack 0, only the crack at darkness 0.
void paintUpsideDown(QPainter &painter, const QSizeF &size, const UpsideDownValues &values);

class UpsideDownPainter : public QWidget {
    Q_OBJECT
public:
    explicit UpsideDownPainter(QWidget *parent = nullptr);
    UpsideDownValues values() const { return m_values; }
    // Repaints only when a value differs.
    void setValues(double darkness, double crack, double drift);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // A layer that changes only with one value: painted once per value and size, then blitted.
    struct Layer {
        QImage image;
        double value = -1;
    };
    const QImage &layer(Layer &cache, double value, void (*paint)(QPainter &, double, double, double));
    // The vines of one side over `box`, drawn again only once they have swayed far enough to show.
    struct VineLayer {
        QImage image;
        QRect box;
        double dark = -1;
        double drift = -1;
    };
    const QImage &vines(int side, const QRect &box);

    UpsideDownValues m_values;
    Layer m_atmosphere;
    Layer m_crack;
    VineLayer m_vines[2];
};
