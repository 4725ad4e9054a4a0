#pragma once
// The horizontal lists of the home page other than poster rails: cards of one width in reading
// order, each made only when it comes within a distance of the view, then kept.
#include <QAbstractScrollArea>
#include <QList>

#include <functional>

class HomeCardRail : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Geometry {
        int cardWidth = 300;
        int height = 246;
        int gap = 12;
        int endPadding = 16;
        int buildAhead = 560;   // made this far beyond the visible area
    };
    using Factory = std::function<QWidget *(int index, QWidget *parent)>;

    HomeCardRail(int count, Geometry geometry, Factory factory, QWidget *parent = nullptr);

    void setGeometrySpec(const Geometry &geometry);
    int count() const { return m_count; }
    // The cards made so far, by index (null where none was made yet).
    QWidget *cardAt(int index) const { return m_cards.value(index); }
    int cardCount() const;
    // Where card `index` sits in the viewport (before it is made, too).
    QRect cardRect(int index) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void relayout();

    int m_count;
    Geometry m_geometry;
    Factory m_factory;
    QList<QWidget *> m_cards;
};
