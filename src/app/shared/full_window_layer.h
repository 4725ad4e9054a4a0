#pragma once
#include <QWidget>

// A layer over the whole of its parent for what floats above the parent's other children. It is
// masked to its shown children, so what lies under it keeps the pointer everywhere else; it lets the
// pointer through altogether when every shown child does, and hides when none shows. It follows the
// parent's size itself: whatever lays out the parent's children may size this layer, never a child.
class FullWindowLayer : public QWidget {
    Q_OBJECT
public:
    explicit FullWindowLayer(QWidget *parent);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
};
