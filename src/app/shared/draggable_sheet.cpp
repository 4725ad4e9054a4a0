#include "shared/draggable_sheet.h"

#include "core/theme.h"
#include "shared/app_theme.h"
#include "shared/controls.h"
#include "shared/scroll_content.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>

namespace {
constexpr int kMaxWidth = 640;
constexpr qreal kRadius = 24;
constexpr int kGrabberArea = 22;
// One notch of a wheel moves the list or the sheet by this many pixels.
constexpr double kWheelNotch = 60;

// Everything of the sheet below its rounded top, painted opaque: a drag step then repaints the
// content, not the page under the barrier as well.
class SheetBody : public QWidget {
public:
    explicit SheetBody(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        auto *fill = new QVBoxLayout(this);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), AppTheme::of(this).canvas);
    }
};
} // namespace

DraggableSheet::DraggableSheet(QWidget *layer, const AppTheme &theme, DraggableSheetExtents extents, const Builder &builder)
    : QWidget(layer), m_extents(extents), m_completion(std::make_shared<detail::RouteCompletion>()),
      m_returnFocus(QApplication::focusWidget())
{
    // Opened from a themed page, it wears that page's theme as it stands, as the other sheets do,
    // though it lies over the whole window outside the page. Set before the content is built.
    (new AnimatedTheme(this, std::chrono::milliseconds(0), QEasingCurve::Linear))->setTarget(theme, true);
    m_extents.minimum = std::clamp(m_extents.minimum, 0.05, 1.0);
    m_extents.maximum = std::clamp(m_extents.maximum, m_extents.minimum, 1.0);
    m_extent = std::clamp(m_extents.initial, m_extents.minimum, m_extents.maximum);
    setObjectName(QStringLiteral("draggable-bottom-sheet"));
    // Takes the focus for its keys, but Tab goes to its controls.
    setFocusPolicy(Qt::ClickFocus);
    // A control of the content that turns itself off under the focus leaves it here, not to the page below.
    setFocusRestingPlace(this, this);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("draggable-sheet-panel"));
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, kGrabberArea, 0, 0);
    column->setSpacing(0);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("draggable-sheet-list"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No style sheet: one here would restyle every widget of the content on every paint.
    m_scroll->viewport()->installEventFilter(this);
    m_panel->installEventFilter(this);

    QWidget *body = builder ? builder(this) : nullptr;
    auto *opaque = new SheetBody(m_panel);
    opaque->layout()->addWidget(body ? body : m_scroll);
    // A body that does without the list leaves it to the sheet, which keeps it out of sight.
    if (!m_scroll->parentWidget()) {
        m_scroll->setParent(this);
        m_scroll->hide();
    }
    column->addWidget(opaque);

    m_appear = new QVariantAnimation(this);
    m_appear->setStartValue(0.0);
    m_appear->setEndValue(1.0);
    m_appear->setDuration(int(overlayTimings().sheetSlide.count()));
    m_appear->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_appear, &QVariantAnimation::valueChanged, this, [this] {
        place();
        update();
    });
    layer->installEventFilter(this);
    setGeometry(layer->rect());
    place();
    show();
    raise();
    m_panel->show();
    m_appear->start();
    setFocus(Qt::PopupFocusReason);
}

DraggableSheet::~DraggableSheet()
{
    m_completion->complete({});
}

bool DraggableSheet::isOpen() const
{
    return !m_completion->done;
}

void DraggableSheet::close(std::any value)
{
    if (m_completion->done)
        return;
    m_completion->complete(std::move(value));
    hide();
    if (m_returnFocus)
        m_returnFocus->setFocus(Qt::PopupFocusReason);
    deleteLater();
}

int DraggableSheet::availableHeight() const
{
    return parentWidget() ? parentWidget()->height() : height();
}

void DraggableSheet::setExtent(double extent)
{
    applyExtent(std::clamp(extent, m_extents.minimum, m_extents.maximum));
}

void DraggableSheet::applyExtent(double extent)
{
    if (extent == m_extent)
        return;
    m_extent = extent;
    // The panel's move repaints what it uncovers and covers; the rest of the barrier stays.
    place();
    Q_EMIT extentChanged(m_extent);
}

void DraggableSheet::dragBy(double dy)
{
    const double available = std::max(1, availableHeight());
    QScrollBar *bar = m_scroll->verticalScrollBar();
    if (dy < 0) {
        const double grow = std::min(-dy, std::max(0.0, (m_extents.maximum - m_extent) * available));
        if (grow > 0)
            applyExtent(std::min(m_extents.maximum, m_extent + grow / available));
        const double rest = -dy - grow;
        if (rest > 0)
            bar->setValue(bar->value() + int(std::lround(rest)));
    } else if (dy > 0) {
        const double take = std::min<double>(dy, bar->value());
        if (take > 0)
            bar->setValue(bar->value() - int(std::lround(take)));
        const double rest = dy - take;
        if (rest > 0)
            applyExtent(std::max(0.0, m_extent - rest / available));
    }
}

void DraggableSheet::endDrag()
{
    if (m_extent < m_extents.minimum)
        close({});
}

void DraggableSheet::place()
{
    const QRect area = rect();
    const double t = m_appear ? m_appear->currentValue().toDouble() : 0.0;
    const int width = std::min(kMaxWidth, area.width());
    const int height = std::max(kGrabberArea + 1, int(std::lround(m_extent * availableHeight())));
    const int y = area.height() - int(std::lround(height * t));
    m_panel->setGeometry((area.width() - width) / 2, y, width, height);
}

void DraggableSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = m_appear->currentValue().toDouble();
    painter.fillRect(rect(), Theme::black(0.54 * t));
    const QRectF box = QRectF(m_panel->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box.adjusted(0, 0, 0, kRadius), kRadius, kRadius);
    painter.setPen(QPen(Theme::white(0.1), 1));
    painter.setBrush(AppTheme::of(this).canvas);
    painter.drawPath(shape);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::white(0.25));
    painter.drawRoundedRect(QRectF(box.center().x() - 18, box.top() + 9, 36, 4), 2, 2);
}

void DraggableSheet::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // A press on the barrier while the sheet still slides in is the second click of the one that
    // opened it (a quick double click), not a wish to close it.
    if (m_appear->state() == QAbstractAnimation::Running)
        return;
    if (!m_panel->geometry().contains(event->position().toPoint()))
        close({});
}

bool DraggableSheet::focusNextPrevChild(bool next)
{
    // Tab keeps to the sheet: the page under it is out of reach.
    moveFocusWithin(m_panel, next);
    return true;
}

void DraggableSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close({});
        return;
    }
    QWidget::keyPressEvent(event);
}

bool DraggableSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            place();
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_pressed = true;
        m_dragged = false;
        m_lastPointer = mouse->globalPosition();
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_pressed)
            return false;
        const QPointF now = mouse->globalPosition();
        const double dy = now.y() - m_lastPointer.y();
        if (!m_dragged && std::abs(dy) < QApplication::startDragDistance() / 2.0)
            return true;
        m_dragged = true;
        m_lastPointer = now;
        dragBy(dy);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_pressed)
            return false;
        m_pressed = false;
        if (m_dragged)
            endDrag();
        m_dragged = false;
        return true;
    }
    case QEvent::Wheel: {
        if (watched != m_scroll->viewport())
            return false;
        auto *wheel = static_cast<QWheelEvent *>(event);
        const double pixels = !wheel->pixelDelta().isNull() ? wheel->pixelDelta().y()
                                                            : wheel->angleDelta().y() / 120.0 * kWheelNotch;
        if (pixels == 0)
            return false;
        // A wheel never dismisses: it stops at the lowest size.
        dragBy(pixels);
        if (m_extent < m_extents.minimum)
            applyExtent(m_extents.minimum);
        return true;
    }
    default:
        return false;
    }
}

std::shared_ptr<detail::RouteCompletion> detail::openDraggableSheet(QWidget *context, DraggableSheetExtents extents,
                                                                    DraggableSheet::Builder builder)
{
    if (!context) {
        auto none = std::make_shared<RouteCompletion>();
        none->complete({});
        return none;
    }
    return (new DraggableSheet(modalLayer(context), AppTheme::of(context), extents, builder))->completion();
}
