#include "features/special_experience/upside_down_turn.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QMatrix4x4>
#include <QPainter>
#include <QResizeEvent>

// Draws the proxy's picture through the colour matrix. The picture itself is kept by the effect
// source until the page repaints; the tinted copy is kept until the picture or the matrix changes.
class UpsideDownTurnEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    void setMatrix(const ColorMatrix &matrix)
    {
        if (matrix == m_matrix)
            return;
        m_matrix = matrix;
        m_tinted = QImage();
        update();
    }

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (source.isNull())
            return;
        if (m_matrix.isIdentity()) {
            painter->drawPixmap(offset, source);
            return;
        }
        if (m_tinted.isNull() || m_tintedFrom != source.cacheKey()) {
            m_tinted = source.toImage();
            m_matrix.apply(m_tinted);
            m_tintedFrom = source.cacheKey();
        }
        painter->drawImage(offset, m_tinted);
    }

private:
    ColorMatrix m_matrix;
    QImage m_tinted;
    qint64 m_tintedFrom = 0;
};

QTransform upsideDownTurn(double flip, const QSizeF &size)
{
    if (flip <= 0)
        return {};
    if (flip >= 1)
        return QTransform(1, 0, 0, -1, 0, size.height());
    const float cx = float(size.width() / 2);
    const float cy = float(size.height() / 2);
    QMatrix4x4 m;
    m.translate(cx, cy);
    QMatrix4x4 perspective;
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
    scene->addItem(m_proxy);
    m_effect = new UpsideDownTurnEffect;
    m_proxy->setGraphicsEffect(m_effect);
}

UpsideDownTurnView::~UpsideDownTurnView() = default;

void UpsideDownTurnView::take(QWidget *page)
{
    if (!page || page == m_page)
        return;
    release();
    m_page = page;
    page->setParent(nullptr);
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
    return page;
}

void UpsideDownTurnView::setTurn(double flip, const ColorMatrix &matrix, const QColor &background)
{
    if (background != m_background) {
        m_background = background;
        setBackgroundBrush(background);
    }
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
    scene()->setSceneRect(box);
    m_proxy->setGeometry(box);
    m_proxy->setTransform(upsideDownTurn(m_flip, size()));
}
