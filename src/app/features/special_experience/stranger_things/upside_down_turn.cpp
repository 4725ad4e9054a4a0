#include "features/special_experience/stranger_things/upside_down_turn.h"

#include <QCoreApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QMatrix4x4>
#include <QMoveEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

QRect toDevice(const QRect &rect, qreal ratio)
{
    return QRectF(QRectF(rect).topLeft() * ratio, QRectF(rect).size() * ratio).toAlignedRect();
}

// Copies `device` of `plain` into `tinted` (of one size and format) through `matrix`. While the page
// darkens this is the whole page every frame: a large area is worked in bands on the pool's threads,
// the GUI thread taking one. Each band is an image of its own over the rows it owns.
void tintInto(QImage &tinted, const QImage &plain, const QRect &device, const ColorMatrix &matrix)
{
    uchar *to = tinted.bits();
    const uchar *from = plain.constBits();
    const qsizetype stride = tinted.bytesPerLine();
    const auto tintBand = [&](const QRect &band) {
        for (int y = band.top(); y <= band.bottom(); ++y)
            std::memcpy(to + y * stride + qsizetype(band.left()) * 4, from + y * plain.bytesPerLine() + qsizetype(band.left()) * 4,
                        std::size_t(band.width()) * 4);
        QImage rows(to + band.top() * stride, tinted.width(), band.height(), stride, tinted.format());
        matrix.apply(rows, band.translated(0, -band.top()));
    };
    constexpr int kBandPixels = 64 * 1024;
    const int bands = std::clamp(int(qint64(device.width()) * device.height() / kBandPixels), 1, 8);
    if (bands == 1) {
        tintBand(device);
        return;
    }
    QList<QRect> parts;
    for (int i = 0; i < bands; ++i) {
        const int top = device.top() + device.height() * i / bands;
        const int bottom = device.top() + device.height() * (i + 1) / bands;
        parts.append(QRect(device.left(), top, device.width(), bottom - top));
    }
    QtConcurrent::blockingMap(parts, tintBand);
}

// Moves the pixels of `rect` in `image` by `delta`; what the move uncovers keeps its old pixels.
void scrollInImage(QImage &image, const QRect &rect, QPoint delta)
{
    const QRect to = (rect.translated(delta) & rect) & image.rect();
    if (to.isEmpty() || delta.isNull())
        return;
    const QRect from = to.translated(-delta);
    const qsizetype stride = image.bytesPerLine();
    uchar *bits = image.bits();
    const std::size_t bytes = std::size_t(to.width()) * 4;
    const auto move = [&](int row) {
        std::memmove(bits + (to.top() + row) * stride + qsizetype(to.left()) * 4,
                     bits + (from.top() + row) * stride + qsizetype(from.left()) * 4, bytes);
    };
    if (delta.y() > 0) {
        for (int row = to.height() - 1; row >= 0; --row)
            move(row);
    } else {
        for (int row = 0; row < to.height(); ++row)
            move(row);
    }
}

} // namespace

// The page drawn through the colour matrix. The tint is worked here, on a picture the page renders
// of itself: an effect on the page would render it again from inside the proxy's own render, and Qt
// then paints that inner render straight onto the proxy's painter, untinted. The untinted picture
// is kept too, so a new tint (every frame while the page darkens) re-tints it instead of rendering
// the page again; only what the page has repainted since is rendered anew.
class UpsideDownPageProxy : public QGraphicsProxyWidget {
public:
    // True when the tint changed.
    bool setMatrix(const ColorMatrix &matrix)
    {
        if (matrix == m_matrix)
            return false;
        m_matrix = matrix;
        if (matrix.isIdentity())
            m_kept = {};
        m_mirrorKept = {};
        update();
        return true;
    }

    // The page changed `rect` without a repaint request of its own (its updates were held).
    void pageChanged(const QRect &rect)
    {
        m_kept -= rect;
        update(rect);
    }

    // Scrolls the shown picture. The kept one is let go: the tint stands still while the page is
    // turned over, and moving it too would cost every step as much again.
    void scrollPage(int dx, int dy, const QRect &rect)
    {
        m_kept = {};
        if (!m_mirroring) {
            scroll(dx, dy, rect);
            return;
        }
        // Only the copy is moved: the cached picture stands unused until the copy is let go.
        const int height = m_mirror.height();
        const QRect shown(rect.left(), height - 1 - rect.bottom(), rect.width(), rect.height());
        scrollInImage(m_mirror, shown, QPoint(dx, -dy));
        m_mirrorKept = (m_mirrorKept - rect) + ((m_mirrorKept & rect).translated(dx, dy) & rect);
        for (const QRect &uncovered : QRegion(rect) - rect.translated(dx, dy))
            update(uncovered);
    }

    // While the page lies fully turned under a still tint, the view shows an opaque copy of its
    // tinted picture kept upside down, blitted as it is, in place of Qt's cached picture, which
    // has an alpha channel and is drawn through the mirror. A scroll then moves the copy alone;
    // the cached picture, unused meanwhile, is filled again once the copy is let go.
    void setMirroring(bool on)
    {
        if (on == m_mirroring)
            return;
        m_mirroring = on;
        m_mirrorKept = {};
        if (!on) {
            // The cached picture missed what the copy took.
            m_mirror = {};
            update();
        }
    }
    bool isMirroring() const { return m_mirroring; }

    // Draws the copy over `exposed` (in the view's coordinates), first bringing up to date what
    // the cached picture's refills did not reach.
    void drawMirror(QPainter *painter, const QRect &exposed)
    {
        QWidget *page = widget();
        if (!page)
            return;
        const qreal ratio = painter->device()->devicePixelRatioF();
        const int h = page->height();
        const QRect shown = exposed & page->rect();
        if (shown.isEmpty())
            return;
        const QRect asked(shown.left(), h - 1 - shown.bottom(), shown.width(), shown.height());
        const QRegion missing = QRegion(asked) - (ensureMirror(page, ratio) ? m_mirrorKept : QRegion());
        if (!missing.isEmpty())
            tintRegion(page, missing, ratio, nullptr);
        painter->drawImage(QPointF(shown.topLeft()), m_mirror, QRectF(toDevice(shown, ratio)));
    }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override
    {
        QWidget *page = this->widget();
        if (m_matrix.isIdentity() || !page) {
            m_kept = {};
            m_mirrorKept = {};
            QGraphicsProxyWidget::paint(painter, option, widget);
            return;
        }
        if (!page->isVisible())
            return;
        // Only what is repainted: the exposed part, within the clip of a cache being filled.
        QRegion region((option->exposedRect & rect()).toAlignedRect());
        if (painter->hasClipping())
            region &= painter->clipRegion();
        region &= page->rect();
        if (region.isEmpty())
            return;
        const qreal ratio = painter->device()->devicePixelRatioF();
        if (m_mirroring)
            ensureMirror(page, ratio);
        tintRegion(page, region, ratio, m_mirroring ? nullptr : painter);
    }

private:
    // The copy at the page's size and `ratio`; false when it was just made, holding nothing yet.
    bool ensureMirror(const QWidget *page, qreal ratio)
    {
        const QSize pixels = (QSizeF(page->size()) * ratio).toSize();
        if (m_mirror.size() == pixels && m_mirror.devicePixelRatio() == ratio)
            return true;
        m_mirror = QImage(pixels, QImage::Format_RGB32);
        m_mirror.setDevicePixelRatio(ratio);
        m_mirrorKept = {};
        return false;
    }

    // Tints `region` of the page (rendering what is not kept untinted) and draws it on `painter`,
    // when given, and into the copy while there is one.
    void tintRegion(QWidget *page, const QRegion &region, qreal ratio, QPainter *painter)
    {
        const QSize pixels = (QSizeF(page->size()) * ratio).toSize();
        if (m_plain.size() != pixels || m_plain.devicePixelRatio() != ratio) {
            m_plain = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_plain.setDevicePixelRatio(ratio);
            m_scratch = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_scratch.setDevicePixelRatio(ratio);
            m_kept = {};
        }
        // After a repaint request of the page, all that is asked for is rendered again: it holds
        // whatever the page changed.
        const QRegion stale = m_pageRepainted ? region : region - m_kept;
        m_pageRepainted = false;
        if (!stale.isEmpty()) {
            {
                QPainter clear(&m_plain);
                clear.setCompositionMode(QPainter::CompositionMode_Source);
                for (const QRect &r : stale)
                    clear.fillRect(r, Qt::transparent);
            }
            renderAsOnScreen(page, &m_plain, stale.boundingRect().topLeft(), stale,
                             QWidget::DrawWindowBackground | QWidget::DrawChildren);
            m_kept += stale;
        }
        const bool mirrored = m_mirroring && m_mirror.size() == pixels;
        const int bottom = pixels.height() - 1;
        for (const QRect &r : region) {
            const QRect device = toDevice(r, ratio) & m_plain.rect();
            tintInto(m_scratch, m_plain, device, m_matrix);
            if (painter)
                painter->drawImage(QRectF(r), m_scratch, QRectF(device));
            if (mirrored) {
                // The page is opaque while mirrored: its tinted pixels are the copy's as they are.
                for (int y = device.top(); y <= device.bottom(); ++y)
                    std::memcpy(m_mirror.scanLine(bottom - y) + qsizetype(device.left()) * 4,
                                m_scratch.constScanLine(y) + qsizetype(device.left()) * 4, std::size_t(device.width()) * 4);
            }
        }
        if (mirrored)
            m_mirrorKept += region;
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (object == widget()) {
            switch (event->type()) {
            case QEvent::UpdateRequest:
                m_pageRepainted = true;
                break;
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                m_kept = {};
                m_mirrorKept = {};
                break;
            default:
                break;
            }
        }
        return QGraphicsProxyWidget::eventFilter(object, event);
    }

private:
    ColorMatrix m_matrix;
    QImage m_plain;     // the page untinted, good where m_kept says
    QRegion m_kept;
    bool m_pageRepainted = false;
    QImage m_scratch;
    bool m_mirroring = false;
    QImage m_mirror;        // the tinted page upside down, good where m_mirrorKept says (in page coordinates)
    QRegion m_mirrorKept;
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
    m_proxy = new UpsideDownPageProxy;
    // The page's picture, kept in its own coordinates: a frame of the turn or of the atmosphere
    // re-composites it, and a repaint of the page redraws (and re-tints) only what it changed.
    m_proxy->setCacheMode(QGraphicsItem::ItemCoordinateCache);
    scene->addItem(m_proxy);
}

UpsideDownTurnView::~UpsideDownTurnView() = default;

QGraphicsProxyWidget *UpsideDownTurnView::proxy() const
{
    return m_proxy;
}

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
    watchScrolling(page);
}

QWidget *UpsideDownTurnView::release()
{
    QWidget *page = m_page;
    if (!page)
        return nullptr;
    unwatchScrolling();
    m_page = nullptr;
    m_proxy->setWidget(nullptr);
    return page;
}

void UpsideDownTurnView::setTurn(double flip, const ColorMatrix &matrix, const QColor &background)
{
    if (background != m_background) {
        m_background = background;
        setBackgroundBrush(background);
        // The view's own background covers the viewport: the viewport's fill beneath it, and the
        // stage beneath the viewport, would only be painted over.
        const bool opaque = background.isValid() && background.alpha() == 255;
        viewport()->setAutoFillBackground(!opaque);
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    }
    // While the tint moves every frame, a kept picture of the page would be filled only to be drawn
    // once: the page is drawn tinted straight through the turn instead, and kept again once the tint
    // stands still.
    const bool retinting = m_proxy->setMatrix(matrix) && !matrix.isIdentity();
    const QGraphicsItem::CacheMode cache = retinting ? QGraphicsItem::NoCache : QGraphicsItem::ItemCoordinateCache;
    if (m_proxy->cacheMode() != cache)
        m_proxy->setCacheMode(cache);
    if (flip != m_flip) {
        m_flip = flip;
        m_proxy->setTransform(upsideDownTurn(flip, size()));
        // The mirror maps pixels onto pixels: filtering it would only cost time.
        setRenderHint(QPainter::SmoothPixmapTransform, flip < 1);
    }
    m_proxy->setMirroring(m_flip >= 1 && cache == QGraphicsItem::ItemCoordinateCache && !matrix.isIdentity() && coversView() &&
                          devicePixelRatioF() == 1);
}

bool UpsideDownTurnView::coversView() const
{
    // The page is a window, so drawn over its own opaque background unless it asks otherwise.
    return m_page && m_page->palette().window().isOpaque() && !m_page->testAttribute(Qt::WA_TranslucentBackground);
}

void UpsideDownTurnView::drawBackground(QPainter *painter, const QRectF &rect)
{
    if (m_proxy->isMirroring()) {
        // The page's cached picture is drawn into nothing: its opaque copy goes over the view in
        // the foreground.
        painter->setClipRect(QRect());
        return;
    }
    // Fully turned, the page covers the whole view: a background under it would only be painted over.
    if (m_flip >= 1 && coversView())
        return;
    QGraphicsView::drawBackground(painter, rect);
}

void UpsideDownTurnView::drawForeground(QPainter *painter, const QRectF &rect)
{
    if (!m_proxy->isMirroring()) {
        QGraphicsView::drawForeground(painter, rect);
        return;
    }
    painter->setClipping(false);
    painter->resetTransform();
    painter->setOpacity(1);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The scene is the view's own rectangle, unscrolled: scene and view coordinates are one.
    m_proxy->drawMirror(painter, rect.toAlignedRect());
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
    // The kept picture lives in Qt's pixmap cache; one that does not fit would be rendered whole
    // again on every frame instead of being scrolled.
    const qint64 pictureKb = qint64(width()) * height() * 4 * qint64(std::ceil(devicePixelRatioF() * devicePixelRatioF())) / 1024;
    QPixmapCache::setCacheLimit(int(std::max<qint64>(QPixmapCache::cacheLimit(), 10240 + 2 * pictureKb)));
}

void UpsideDownTurnView::watchScrolling(QWidget *page)
{
    unwatchScrolling();
    for (QScrollArea *area : page->findChildren<QScrollArea *>()) {
        if (!area->widget())
            continue;
        ScrollWatch watch{area, {}};
        // A step of the user's (wheel, keys, the bar) announces itself before the value moves.
        for (QScrollBar *bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
            watch.connections << connect(bar, &QAbstractSlider::actionTriggered, this,
                                         [this, area, bar] { beforeScroll(area, bar); });
            watch.connections << connect(bar, &QAbstractSlider::valueChanged, this, [this] { endScroll(); });
        }
        area->widget()->installEventFilter(this);
        m_watches << watch;
    }
}

void UpsideDownTurnView::unwatchScrolling()
{
    endScroll();
    for (const ScrollWatch &watch : std::as_const(m_watches)) {
        for (const QMetaObject::Connection &connection : watch.connections)
            disconnect(connection);
        if (watch.area && watch.area->widget())
            watch.area->widget()->removeEventFilter(this);
    }
    m_watches.clear();
}

void UpsideDownTurnView::beforeScroll(QScrollArea *area, QScrollBar *bar)
{
    endScroll();
    QWidget *body = area->widget();
    QWidget *port = area->viewport();
    // Only an opaque body that fills its viewport can be moved as a picture: anything showing
    // through it stands still while it scrolls.
    if (!m_page || !body || bar->sliderPosition() == bar->value() || !body->testAttribute(Qt::WA_OpaquePaintEvent) ||
        !body->geometry().contains(port->rect()) || !port->updatesEnabled() || !body->updatesEnabled())
        return;
    // What the page changed so far reaches the picture first, where the scroll carries it along.
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(m_page, &request);
    // The move itself then marks nothing: the picture is scrolled instead.
    port->setAttribute(Qt::WA_UpdatesDisabled, true);
    body->setAttribute(Qt::WA_UpdatesDisabled, true);
    m_scrolling = area;
}

void UpsideDownTurnView::endScroll()
{
    QScrollArea *area = m_scrolling;
    if (!area)
        return;
    m_scrolling = nullptr;
    area->viewport()->setAttribute(Qt::WA_UpdatesDisabled, false);
    if (QWidget *body = area->widget()) {
        body->setAttribute(Qt::WA_UpdatesDisabled, false);
        // The value moved without the body: nothing was scrolled, so nothing is kept either.
        m_proxy->pageChanged(shownPart(area->viewport()));
    }
}

bool UpsideDownTurnView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Move && m_scrolling && watched == m_scrolling->widget()) {
        QScrollArea *area = m_scrolling;
        m_scrolling = nullptr;
        area->viewport()->setAttribute(Qt::WA_UpdatesDisabled, false);
        area->widget()->setAttribute(Qt::WA_UpdatesDisabled, false);
        const auto *move = static_cast<QMoveEvent *>(event);
        scrolled(area, move->pos() - move->oldPos());
    }
    return QGraphicsView::eventFilter(watched, event);
}

QRect UpsideDownTurnView::shownPart(const QWidget *widget) const
{
    QRect shown(widget->mapTo(m_page, QPoint()), widget->size());
    for (const QWidget *w = widget->parentWidget(); w && w != m_page; w = w->parentWidget())
        shown &= QRect(w->mapTo(m_page, QPoint()), w->size());
    return shown & m_page->rect();
}

void UpsideDownTurnView::scrolled(QScrollArea *area, QPoint delta)
{
    QWidget *body = area->widget();
    const QRect shown = shownPart(area->viewport());
    if (shown.isEmpty())
        return;
    if (!body->geometry().contains(area->viewport()->rect())) {
        m_proxy->pageChanged(shown);
        return;
    }
    // Moves the kept picture (in the page's own coordinates, so the turn does not matter) and
    // repaints the strip it uncovers.
    m_proxy->scrollPage(delta.x(), delta.y(), shown);
    // The copy moved without the cached picture: the view shows it again where it moved.
    if (m_proxy->isMirroring())
        viewport()->update(QRect(shown.left(), height() - 1 - shown.bottom(), shown.width(), shown.height()));
    // What stands above the body stays where it is: repainted where it was and where the move
    // carried its picture.
    for (QWidget *w = body; w && w != m_page; w = w->parentWidget()) {
        QWidget *parent = w->parentWidget();
        if (!parent)
            break;
        const QObjectList &siblings = parent->children();
        for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i) {
            auto *above = qobject_cast<QWidget *>(siblings.at(i));
            if (!above || above->isWindow() || !above->isVisible())
                continue;
            const QRect box(above->mapTo(m_page, QPoint()), above->size());
            for (const QRect &part : {box & shown, box.translated(delta) & shown}) {
                if (!part.isEmpty())
                    m_proxy->pageChanged(part);
            }
        }
    }
}
