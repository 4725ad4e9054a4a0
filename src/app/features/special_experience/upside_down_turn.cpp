/*
 * Shows a live page through a graphics scene so that it can be turned over about its horizontal
 * middle and recoloured meanwhile. take brings a page in, setTurn drives the angle and colours,
 * and release gives the page back. The turn and colours are kept apart from the page, so they can
 * be set before one arrives.
 */
#include "features/special_experience/upside_down_turn.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QMatrix4x4>
#include <QPainter>
#include <QResizeEvent>

QTransform upsideDownTurn(double flip, const QSizeF &size)
{
    if (flip <= 0)
        return {};
    // The finished turn is an exact mirror without perspective: at height 600, y 0 lands on 600
    // and y 600 on 0.
    if (flip >= 1)
        return QTransform(1, 0, 0, -1, 0, size.height());
    const float cx = float(size.width() / 2);
    const float cy = float(size.height() / 2);
    QMatrix4x4 m;
    m.translate(cx, cy);
    QMatrix4x4 perspective;
    // Lets depth change the divisor, and is multiplied in ahead of the rotation that gives points
    // their depth. At flip 0.25, a point 300 below the centre turns to y 212 and depth 212, is
    // divided by about 1.148 and lands some 185 below.
    perspective(3, 2) = 0.0007f;
    m *= perspective;
    m.rotate(float(flip * 180), 1, 0, 0);
    m.translate(-cx, -cy);
    return toProjective2D(m);
}

UpsideDownTurnView::UpsideDownTurnView(QWidget *parent) : QGraphicsView(parent)
{
    setObjectName(QStringLiteral("stranger-things-content-transform"));
    auto *scene = new QGraphicsScene(this);
    // One item, moved every frame of the turn: an index would only be rebuilt.
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    setScene(scene);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setRenderHint(QPainter::SmoothPixmapTransform);
    setOptimizationFlags(QGraphicsView::DontAdjustForAntialiasing | QGraphicsView::DontSavePainterState);
    m_proxy = new QGraphicsProxyWidget;
    // The page's picture, kept in its own coordinates: a frame of the turn or of the atmosphere
    // re-composites it, and a repaint of the page redraws (and re-tints) only what it changed.
    m_proxy->setCacheMode(QGraphicsItem::ItemCoordinateCache);
    scene->addItem(m_proxy);
}

// The scene is a child of the view and takes the proxy and its widget with it, so a page must be
// released first to outlive the view.
UpsideDownTurnView::~UpsideDownTurnView() = default;

void UpsideDownTurnView::take(QWidget *page)
{
    if (!page || page == m_page)
        return;
    release();
    m_page = page;
    page->setParent(nullptr);
    m_effect = new ColorMatrixEffect;
    m_effect->setMatrix(m_matrix);
    m_effect->attachTo(page);
    m_proxy->setWidget(page);
    place();
    page->show();
}

QWidget *UpsideDownTurnView::release()
{
    QWidget *page = m_page;
    if (!page)
        return nullptr;
    m_page = nullptr;
    m_proxy->setWidget(nullptr);
    // Taking an effect off deletes it, so one set by someone else since is left alone.
    if (page->graphicsEffect() == m_effect)
        page->setGraphicsEffect(nullptr);
    m_effect = nullptr;
    return page;
}

void UpsideDownTurnView::setTurn(double flip, const ColorMatrix &matrix, const QColor &background)
{
    if (background != m_background) {
        m_background = background;
        setBackgroundBrush(background);
    }
    m_matrix = matrix;
    if (m_effect)
        m_effect->setMatrix(matrix);
    if (flip != m_flip) {
        m_flip = flip;
        m_proxy->setTransform(upsideDownTurn(flip, size()));
    }
}

void UpsideDownTurnView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    place();
}

void UpsideDownTurnView::place()
{
    const QRectF box(QPointF(0, 0), QSizeF(size()));
    // Scene and view coordinates coincide, so nothing scrolls.
    scene()->setSceneRect(box);
    m_proxy->setGeometry(box);
    m_proxy->setTransform(upsideDownTurn(m_flip, size()));
}
