/*
 * Child and parent events drive one recomputation. The layer filters its parent's events to copy
 * its size and its widget children's events to learn of moves, resizes and visibility, and
 * refresh() turns the children's geometry into the mask, the pointer attribute and the layer's own
 * visibility.
 */
#include "shared/full_window_layer.h"

#include <QChildEvent>
#include <QRegion>

FullWindowLayer::FullWindowLayer(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("full-window-layer"));
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
}

bool FullWindowLayer::event(QEvent *event)
{
    if (event->type() == QEvent::ChildAdded) {
        // The child may still be inside its base constructor here, so it is asked for its type
        // flag and not cast to QWidget.
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child->isWidgetType())
            child->installEventFilter(this);
    } else if (event->type() == QEvent::ChildRemoved) {
        refresh();
    }
    return QWidget::event(event);
}

bool FullWindowLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
    switch (event->type()) {
    // Sent even while this layer is hidden, unlike Show and Hide.
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::Move:
    case QEvent::Resize:
        refresh();
        break;
    default:
        break;
    }
    return false;
}

void FullWindowLayer::refresh()
{
    QRegion region;
    bool takesPointer = false;
    for (QObject *object : children()) {
        auto *child = qobject_cast<QWidget *>(object);
        // isHidden() and not !isVisible(): while this layer is hidden none of its children is
        // visible, so the layer could never show again.
        if (!child || child->isHidden())
            continue;
        region += child->geometry();
        takesPointer = takesPointer || !child->testAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (region.isEmpty()) {
        hide();
        return;
    }
    setMask(region);
    setAttribute(Qt::WA_TransparentForMouseEvents, !takesPointer);
    show();
    raise();
}
