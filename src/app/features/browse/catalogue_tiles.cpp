/*
 * Lays out equal tiles in rows, with the column count and tile height worked out from the grid's
 * width by two functions given at construction. Adding a tile or resizing the grid places every
 * tile again. The height reported to the parent layout must count columns and rows as the
 * placement does, or the last row would be cut off.
 */
#include "features/browse/catalogue_tiles.h"

#include <algorithm>

CatalogueTileGrid::CatalogueTileGrid(Columns columns, TileHeight tileHeight, int spacing, QWidget *parent)
    : QWidget(parent), m_columnsFor(std::move(columns)), m_tileHeight(std::move(tileHeight)), m_spacing(spacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CatalogueTileGrid::addTile(QWidget *tile)
{
    tile->setParent(this);
    tile->show();
    m_tiles << tile;
    updateGeometry();
    arrange();
}

QRect CatalogueTileGrid::tileRect(int index, int width) const
{
    const int cols = std::max(1, m_columnsFor(width));
    // At width 640 with two columns and spacing 12, each tile is 314 wide. Index 3 falls in row 1,
    // column 1, at x 326, which right-to-left mirrors to 0.
    const qreal tileWidth = qreal(width - m_spacing * (cols - 1)) / cols;
    const int height = m_tileHeight(width);
    const int row = index / cols;
    const int column = index % cols;
    qreal x = column * (tileWidth + m_spacing);
    if (layoutDirection() == Qt::RightToLeft)
        x = width - x - tileWidth;
    return QRectF(x, row * (height + m_spacing), tileWidth, height).toRect();
}

int CatalogueTileGrid::heightForWidth(int width) const
{
    if (m_tiles.isEmpty())
        return 0;
    const int cols = std::max(1, m_columnsFor(width));
    const int rows = int((m_tiles.size() + cols - 1) / cols);
    return rows * m_tileHeight(width) + (rows - 1) * m_spacing;
}

QSize CatalogueTileGrid::sizeHint() const
{
    const int w = width() > 0 ? width() : 640;
    return {w, heightForWidth(w)};
}

void CatalogueTileGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void CatalogueTileGrid::arrange()
{
    for (int i = 0; i < m_tiles.size(); ++i) {
        const QRect rect = tileRect(i, width());
        if (m_place)
            m_place(m_tiles[i], rect);
        else
            m_tiles[i]->setGeometry(rect);
    }
}
