/*
 * Keeps controls at places worked out from the layer's size and narrows the layer to the shown
 * ones. Adding a control or resizing runs place(), which moves them, sets the mask and tells
 * listeners. Showing or hiding a control does not, so the caller then runs place() itself.
 */
#include "features/special_experience/stage_layers.h"

#include <QRegion>

StageControlLayer::StageControlLayer(const QString &key, QWidget *parent) : StageChromeLayer(parent)
{
    setObjectName(key);
    setAttribute(Qt::WA_NoSystemBackground);
}

void StageControlLayer::addControl(QWidget *control, Place place)
{
    control->setParent(this);
    m_controls.append({control, std::move(place)});
    // The parameter hides the method of the same name, and it was moved from above.
    this->place();
}

QList<QRect> StageControlLayer::chromeRects() const
{
    QList<QRect> rects;
    for (const auto &[control, place] : m_controls) {
        if (!control->isHidden())
            rects.append(control->geometry());
    }
    return rects;
}

void StageControlLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void StageControlLayer::place()
{
    QRegion shown;
    for (const auto &[control, place] : m_controls) {
        control->move(place(size(), *control));
        // isHidden() reads the control's own state: the mask comes out right even before the layer
        // is shown.
        if (!control->isHidden())
            shown += control->geometry();
    }
    // Only the controls take the pointer; with none shown the layer takes nothing, and a mask
    // without a box would clip nothing.
    if (shown.isEmpty()) {
        clearMask();
        setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        setMask(shown);
    }
    Q_EMIT chromeMoved();
}
