#pragma once
// Pieces the categories and new-and-coming pages share: a grid of equal tiles whose columns and
// height follow its own width.
#include <QWidget>

#include <functional>

class CatalogueTileGrid : public QWidget {
    Q_OBJECT
public:
    using Columns = std::function<int(int width)>;
    using TileHeight = std::function<int(int width)>;
    // Puts a tile in its rectangle; setGeometry unless set.
    using Place = std::function<void(QWidget *tile, const QRect &rect)>;

    CatalogueTileGrid(Columns columns, TileHeight tileHeight, int spacing = 12, QWidget *parent = nullptr);
    // Taken over; laid out in order, in reading direction.
    void addTile(QWidget *tile);
    QList<QWidget *> tiles() const { return m_tiles; }
    // Forgets the tiles without deleting them.
    void clearTiles()
    {
        m_tiles.clear();
        updateGeometry();
    }
    int columns() const { return m_columnsFor(width()); }
    QRect tileRect(int index, int width) const;
    void setPlace(Place place) { m_place = std::move(place); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();

    Columns m_columnsFor;
    TileHeight m_tileHeight;
    int m_spacing;
    Place m_place;
    QList<QWidget *> m_tiles;
};
