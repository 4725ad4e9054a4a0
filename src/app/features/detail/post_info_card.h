/*
 * Declares self-painting widgets that nest: PostDetailInlineSpecs may hold one PostInfoCard, which
 * keeps a list of InfoRow and at most one PostInfoTab strip. The data structs go in through the
 * constructors, and the getters hand out the child widgets or plain values, with no setters to
 * change them later. Colours, radius and gradient are kept as members for the paint events to
 * read.
 */
#pragma once
// The second block of the metadata column: the info rows and the subtitled/dubbed strip in one card.
#include "features/detail/detail_metadata.h"
#include "shared/paint_cache.h"

#include <QWidget>

class GlossyInfoIcon : public QWidget {
    Q_OBJECT
public:
    GlossyInfoIcon(SpecIcon icon, QRgb top, QRgb bottom, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {40, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SpecIcon m_icon;
    QColor m_top;
    QColor m_bottom;
    PaintCache m_paintCache;
};

class InfoRow : public QWidget {
    Q_OBJECT
public:
    InfoRow(const PostInfoRowData &row, bool showDivider, QColor divider, QWidget *parent);
    bool showsDivider() const { return m_showDivider; }
    // The class keyword here also declares ElidedLabel if no include has done so, which lets
    // m_value below use the bare name.
    class ElidedLabel *valueLabel() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_showDivider;
    QColor m_divider;
    ElidedLabel *m_value;
};

class PostInfoTab : public QWidget {
    Q_OBJECT
public:
    PostInfoTab(const PostInfoTabData &data, QWidget *parent);
    QStringList labels() const { return m_labels; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_labels;
    QColor m_fill;
    QColor m_border;
    qreal m_radius;
};

class PostInfoCard : public QWidget {
    Q_OBJECT
public:
    PostInfoCard(const QList<PostInfoRowData> &rows, const QList<PostInfoTabData> &chips, QWidget *parent);
    QList<InfoRow *> rows() const { return m_rows; }
    PostInfoTab *strip() const { return m_strip; }
    qreal cornerRadius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF cardRect() const;

    QList<InfoRow *> m_rows;
    PostInfoTab *m_strip = nullptr;
    qreal m_radius = 30;
    QColor m_border;
    qreal m_borderWidth = 1.2;
    QGradientStops m_fill;
    // A point of (0.5, 1) on a card 300 wide and 200 high stands for (150, 200), so the gradient
    // keeps its place relative to the card at whatever size the layout gives.
    QPointF m_fillFrom, m_fillTo;   // in units of the card's size
    QColor m_glowInner;
    QColor m_glowMiddle;
    quint64 paintKey() const;
    PaintCache m_paintCache;
};

// Shows nothing (zero height, hidden) when the post has neither rows nor flags.
class PostDetailInlineSpecs : public QWidget {
    Q_OBJECT
public:
    PostDetailInlineSpecs(const Resource &post, QWidget *parent);
    PostInfoCard *card() const { return m_card; }

private:
    PostInfoCard *m_card = nullptr;
};
