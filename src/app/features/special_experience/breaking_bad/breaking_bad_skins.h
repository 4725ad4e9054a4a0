#pragma once
// The lab look of a solved Breaking Bad page: periodic-table tiles, the page's green ground, the
// hero's glow, the hero title spelt with tiles and the section headings.
#include "shared/paint_cache.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace LabSkin {

// A tile of side `side` at `topLeft`; its shadow reaches past the square.
void paintElementTile(QPainter &painter, QPointF topLeft, qreal side, const QString &symbol, const QString &number);
// The bottom bar's height for a tile of `side`: never under one pixel.
qreal tileBarHeight(qreal side);

// A widget that assistive technology passes over: decorative layers and ornaments.
void hideFromAccessibility(QWidget *widget);
bool isHiddenFromAccessibility(const QWidget *widget);

// A tile as a widget of its own size, hidden from assistive technology.
class LabElementTile : public QWidget {
    Q_OBJECT
public:
    LabElementTile(const QString &symbol, const QString &number, int side, QWidget *parent = nullptr);
    QString symbol() const { return m_symbol; }
    QString number() const { return m_number; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QString m_number;
};

// The hero title: "Br" "eaking" "Ba" "d" in tiles and letters, read out as the post's own title.
class LabBreakingBadTitle : public QWidget {
    Q_OBJECT
public:
    LabBreakingBadTitle(const QString &title, bool compact, QWidget *parent = nullptr);
    bool isCompact() const { return m_compact; }
    // The row at its own size, before it is scaled down to fit.
    QSizeF naturalSize() const;
    // How much the row is scaled to fit `width`: never above 1.
    qreal scaleFor(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_compact;
    QImage m_picture;   // the row with its shadow at its own size, made once
};

// A section heading: tile, title, gold rule and dot, announced as a heading with the title.
class LabSectionHeading : public QWidget {
    Q_OBJECT
public:
    explicit LabSectionHeading(const QString &title, QWidget *parent = nullptr);
    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintHeading(QPainter &painter, bool rtl);

    QString m_title;
    PaintCache m_cache;
};

} // namespace LabSkin
