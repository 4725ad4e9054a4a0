#pragma once
// A layout that places its items in runs from the reading start (the right under right-to-left),
// wrapping to a new run when the next item would pass the far edge. Its height follows its width.
#include <QLayout>
#include <QList>

class FlowLayout : public QLayout {
public:
    enum class RunAlignment { Start, Center, End };

    explicit FlowLayout(QWidget *parent = nullptr, int spacing = 8, int runSpacing = 8);
    ~FlowLayout() override;

    void setItemSpacing(int spacing);
    int itemSpacing() const { return m_spacing; }
    void setRunSpacing(int spacing);
    int runSpacing() const { return m_runSpacing; }
    void setRunAlignment(RunAlignment alignment);
    RunAlignment runAlignment() const { return m_alignment; }

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Lays the items out in `rect` (when `apply`) and answers the height they take.
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_spacing;
    int m_runSpacing;
    RunAlignment m_alignment = RunAlignment::Start;
};
