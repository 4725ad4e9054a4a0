#pragma once
// Layers of an experience's stage that stand chrome over the page: buttons, badges and panels at
// places of their own. Each says which boxes it covers, so the page keeps its titles clear of them.
#include <QList>
#include <QRect>
#include <QWidget>

#include <functional>
#include <utility>

class StageChromeLayer : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // The boxes the chrome covers now, in the layer's coordinates; none while it shows none.
    virtual QList<QRect> chromeRects() const = 0;

Q_SIGNALS:
    // The chrome moved within the layer, which kept its size.
    void chromeMoved();
};

// A layer over the whole stage holding a few controls, each where its place puts it for the layer's
// size: only the controls take the pointer, the page around them stays usable.
class StageControlLayer : public StageChromeLayer {
    Q_OBJECT
public:
    // Where `control` stands in a layer of `size`.
    using Place = std::function<QPoint(QSize size, const QWidget &control)>;

    explicit StageControlLayer(const QString &key, QWidget *parent = nullptr);
    // Taken over.
    void addControl(QWidget *control, Place place);
    QList<QRect> chromeRects() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Places every control again, after one changed its size.
    void place();

private:
    QList<std::pair<QWidget *, Place>> m_controls;
};
