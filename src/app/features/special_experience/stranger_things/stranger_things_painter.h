#pragma once
// The overlay of the turned page: a dark red vignette, vines creeping in from the sides, a glowing
// crack below the middle and drifting spores. A pure function of its three values.
#include <QFuture>
#include <QImage>
#include <QWidget>

#include <vector>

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
    ~UpsideDownPainter() override;
    UpsideDownValues values() const { return m_values; }
    // Repaints only when a value differs.
    void setValues(double darkness, double crack, double drift);
    // Makes one of the pictures a change of darkness at the present drift will ask for, ahead of
    // it; false once they are all made.
    bool prepare();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // While the page darkens or the crack grows, the layers of a new frame are laid on a worker as
    // soon as the values are set, while the page beneath is drawn; the paint then only places them.
    // The layers' pictures belong to the worker while it runs: whatever reads them settles it first.
    void startFrame();
    void settle();
    // The size and pixel ratio the layers are drawn at, taken on the GUI thread.
    void takeGeometry();
    QRect drawRect() const { return QRect(QPoint(0, 0), m_drawSize); }

    // A layer that changes only with one value: painted once per value and size, then blitted.
    struct Layer {
        QImage image;
        double value = -1;
    };
    // `reach` given: the layer paints nothing outside it, and nothing outside it is read.
    const QImage &layer(Layer &cache, double value, void (*paint)(QPainter &, double, double, double),
                        const QRect &reach = {});
    // The crack's layer at growth `c`, painting nothing outside `reach`.
    const QImage &crackLayer(double c, const QRect &reach);
    // The vines of one side over `box`, painted again only once they have swayed far enough to show;
    // while the page darkens, their four fills are kept apart to be drawn at its opacity.
    struct VineLayer {
        QImage image;
        std::vector<QImage> parts;
        QRect box;
        double drift = -1;
    };
    const VineLayer &vinesOf(int side, const QRect &box, bool withParts = false);
    // A side's vines at `drift` in one picture.
    static VineLayer wholeVines(int side, const QRect &box, double drift, QSize size, qreal dpr);
    // Starts laying the next step of a side's vines, when it is not laid yet.
    void layVinesAhead();
    // The loop position a side's vines are drawn at.
    double vineDrift(int side) const;
    // Where the overlay at the present values differs from its picture at `shown`, whose darkness
    // and crack are the present ones.
    QRegion changedSince(const UpsideDownValues &shown) const;
    // The atmosphere, the vines and the crack within `area`.
    void paintLayers(QPainter &painter, const QRect &area);
    // The same, laid into one picture while they stand still.
    void drawBase(QPainter &painter, const QRect &exposed);
    // Brings that picture up to the present values.
    void updateBase();

    UpsideDownValues m_values;
    UpsideDownValues m_shownValues{-1, -1, -1};   // what the last paint showed, at m_shownSize
    QSize m_shownSize;
    Layer m_atmosphere;   // at full darkness
    Layer m_vignette;     // the atmosphere's two fills apart, at full darkness
    Layer m_wash;
    Layer m_crack;
    VineLayer m_vines[2];
    QImage m_base;
    double m_baseDark = -1;
    double m_baseCrack = -1;
    double m_baseDrift[2] = {-1, -1};
    std::vector<QRect> m_baseHaze;   // where each haze blob was laid
    bool m_sporesMade = false;
    QSize m_drawSize;
    qreal m_drawDpr = 1;
    QFuture<void> m_frameJob;
    // The next step of each side's vines, laid by m_aheadJob; read or written elsewhere only once it
    // has finished.
    VineLayer m_aheadVines[2];
    QFuture<void> m_aheadJob;
    QImage m_frame;   // the layers at m_frameValues, laid by the worker
    UpsideDownValues m_frameValues{-1, -1, -1};
    double m_paintedDark = -1;
    double m_paintedCrack = -1;
};
