/*
 * Puts a self-drawn title bar above the content and turns mouse input on it into calls to
 * windowControl(). Window events and the full-screen notifier flow back the other way: the first
 * refresh the maximise button, the second shows or hides the bar, and both end by placing the
 * resize strips again. The strips therefore depend on two states, the cached m_maximized and the
 * player's full-screen flag, and are hidden while either is set. Hover fading is kept inside each
 * window button.
 */
#include "shell/window_frame.h"

#include "core/theme.h"
#include "platform/window_control.h"
#include "shared/icons.h"
#include "shared/navigation.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
const QString kMinimizeLabel = QStringLiteral("کمینه");
const QString kMaximizeLabel = QStringLiteral("بیشینه");
const QString kRestoreLabel = QStringLiteral("بازگردانی");
const QString kCloseLabel = QStringLiteral("بستن");

const QRgb kBarColor = 0xFF0B1222;
const QRgb kNeutralHover = 0xFF334155;
const QRgb kCloseHover = 0xFFE81123;
const QRgb kIdleIcon = 0xFFCBD5E1;
} // namespace

// The middle of the bar: moves the window when a drag starts on it, toggles maximise on a double click.
class TitleBarDragArea : public QWidget {
public:
    // The frame is not owned; it is an ancestor of this widget and is used for the double click.
    explicit TitleBarDragArea(DesktopWindowFrame *frame, QWidget *parent) : QWidget(parent), m_frame(frame)
    {
        setObjectName(QStringLiteral("title-bar-drag-area"));
        // In a right-to-left layout the painter would mirror AlignLeft and push the label to the
        // other side of its box.
        setLayoutDirection(Qt::LeftToRight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font(Theme::kFontFamily);
        font.setPixelSize(10);
        font.setWeight(QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 2.6);
        const QString label = QStringLiteral("CORVANE");
        const QFontMetricsF metrics(font);
        const qreal dot = 6, gap = 8;
        const qreal textWidth = metrics.horizontalAdvance(label);
        // Dot, gap and text are centred as one group: 400 px wide with a text of 70, the group
        // takes 84, the dot starts at 158 and the text at 172.
        const qreal left = (width() - (dot + gap + textWidth)) / 2;
        const QRectF dotBox(left, (height() - dot) / 2, dot, dot);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::accentGradient(dotBox.topLeft(), dotBox.bottomRight()));
        painter.drawEllipse(dotBox);
        painter.setFont(font);
        painter.setPen(Theme::color(Theme::kOnSurfaceMuted));
        // The box is 4 px wider than the measured text, as slack against cutting the last letter.
        painter.drawText(QRectF(dotBox.right() + gap, 0, textWidth + 4, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         label);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            // A press is only remembered here; moving the window at once would get in the way of
            // the double click.
            m_pressed = true;
            m_pressPosition = event->position();
        }
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_pressed || !(event->buttons() & Qt::LeftButton))
            return;
        // Small jitters do not count as a drag. With a drag distance of 10, a move of 6 across and
        // 3 down is ignored, and 6 across and 4 down starts one.
        if ((event->position() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
            return;
        // Cleared before the call, so one press starts one drag at most, even when the release
        // never reaches this widget.
        m_pressed = false;
        windowControl().startDragging();
    }

    void mouseReleaseEvent(QMouseEvent *) override { m_pressed = false; }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        // Without this a small move after the double click could still start a drag from an
        // earlier press.
        m_pressed = false;
        if (event->button() == Qt::LeftButton)
            m_frame->toggleMaximize();
    }

private:
    DesktopWindowFrame *m_frame;
    bool m_pressed = false;
    QPointF m_pressPosition;
};

// A thin strip along an edge or corner of the frameless window that hands a press to the system's resize.
class WindowResizeEdge : public QWidget {
public:
    WindowResizeEdge(Qt::Edges edges, QWidget *parent) : QWidget(parent), m_edges(edges)
    {
        setObjectName(QStringLiteral("window-resize-edge"));
        const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
        const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
        if (horizontal && vertical) {
            // The top left and bottom right corners lie on the falling diagonal and share one
            // cursor; the other two corners take the rising one.
            const bool falling = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
            setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
        } else {
            setCursor(horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        }
    }

    Qt::Edges edges() const { return m_edges; }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // The press is the whole of this widget's part: it tracks no movement and sets no size
        // itself.
        if (event->button() == Qt::LeftButton)
            windowControl().startResizing(m_edges);
    }

private:
    Qt::Edges m_edges;
};

WindowControlButton::WindowControlButton(const QString &label, Glyph glyph, QColor hoverColor,
                                         std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent), m_glyph(glyph), m_hoverColor(hoverColor), m_fade(new QVariantAnimation(this))
{
    setAccessibleName(label);
    setFixedSize(44, DesktopWindowFrame::kBarHeight);
    // Clicking a window button must not take the keyboard focus away from the content.
    setFocusPolicy(Qt::NoFocus);
    m_fade->setDuration(120);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    // Each step of the fade repaints the button, which reads the current value again in
    // currentFill().
    connect(m_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void WindowControlButton::setLabel(const QString &label)
{
    // The label is not drawn; it is the name that assistive tools read.
    setAccessibleName(label);
}

void WindowControlButton::setGlyph(Glyph glyph)
{
    if (glyph == m_glyph)
        return;
    m_glyph = glyph;
    update();
}

// While the fade runs its value sets the strength, and at rest the hover flag does, so the fill is
// right before the first fade as well. Halfway through, the alpha is 0.44.
QColor WindowControlButton::currentFill() const
{
    const qreal t = m_fade->state() == QAbstractAnimation::Running ? m_fade->currentValue().toDouble()
                                                                   : (m_hovered ? 1.0 : 0.0);
    return Theme::withAlpha(m_hoverColor, 0.88 * t);
}

QColor WindowControlButton::iconColor() const
{
    // The icon switches at once and does not follow the fade.
    return m_hovered ? QColor(Qt::white) : Theme::color(kIdleIcon);
}

void WindowControlButton::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    // A fade under way is turned round from where it stands, so the colour does not jump: leaving
    // 60 ms after entering starts at 0.5 and falls to 0 over the full 120 ms. The value is read
    // before stop(), after which the state is no longer running.
    const double from = m_fade->state() == QAbstractAnimation::Running ? m_fade->currentValue().toDouble()
                                                                       : (hovered ? 0.0 : 1.0);
    m_fade->stop();
    m_fade->setStartValue(from);
    m_fade->setEndValue(hovered ? 1.0 : 0.0);
    m_fade->start();
    // Needed for the icon colour, which changes with the flag and not with the animation.
    update();
}

void WindowControlButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    setHovered(true);
}

void WindowControlButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void WindowControlButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentFill());
    // Any glyph not named here draws as the close icon, so a new one needs its own branch.
    const AppIcon icon = m_glyph == Glyph::Minimize ? AppIcon::Remove
                         : m_glyph == Glyph::Maximize ? AppIcon::CropSquare
                         : m_glyph == Glyph::Restore  ? AppIcon::FilterNone
                                                      : AppIcon::Close;
    // A 16 px square about the centre; in the 44 px width it spans 14 to 30.
    paintIcon(painter, icon, QRectF(QRectF(rect()).center() - QPointF(8, 8), QSizeF(16, 16)), iconColor());
}

DesktopWindowFrame::DesktopWindowFrame(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("desktop-window-frame"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("desktop-title-bar"));
    m_bar->setFixedHeight(kBarHeight);
    m_bar->setLayoutDirection(Qt::LeftToRight);   // the buttons stay at the right whatever the reading direction
    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Balances the buttons on the right, so the brand is centred on the window and not just on the
    // space left of them.
    row->addSpacing(kButtonsWidth);
    m_dragArea = new TitleBarDragArea(this, m_bar);
    row->addWidget(m_dragArea, 1);
    m_minimize = new WindowControlButton(kMinimizeLabel, WindowControlButton::Glyph::Minimize,
                                         Theme::color(kNeutralHover), [] { windowControl().minimize(); }, m_bar);
    m_maximizeOrRestore = new WindowControlButton(kMaximizeLabel, WindowControlButton::Glyph::Maximize,
                                                  Theme::color(kNeutralHover), [this] { toggleMaximize(); }, m_bar);
    m_close = new WindowControlButton(kCloseLabel, WindowControlButton::Glyph::Close, Theme::color(kCloseHover),
                                      [] { windowControl().close(); }, m_bar);
    m_minimize->setObjectName(QStringLiteral("window-minimize-button"));
    m_maximizeOrRestore->setObjectName(QStringLiteral("window-maximize-button"));
    m_close->setObjectName(QStringLiteral("window-close-button"));
    row->addWidget(m_minimize);
    row->addWidget(m_maximizeOrRestore);
    row->addWidget(m_close);
    column->addWidget(m_bar);
    if (child) {
        // The frame becomes the child's parent and so deletes it along with itself.
        child->setParent(this);
        column->addWidget(child, 1);
    } else {
        // Without content the stretch takes the remaining height and keeps the bar at the top.
        column->addStretch(1);
    }

    for (Qt::Edges edges : {Qt::Edges(Qt::TopEdge), Qt::Edges(Qt::BottomEdge), Qt::Edges(Qt::LeftEdge),
                            Qt::Edges(Qt::RightEdge), Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge | Qt::RightEdge,
                            Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge})
        m_edges << new WindowResizeEdge(edges, this);

    // The unmaximise event is watched as well: without it a window restored from outside (a system
    // shortcut, a drag off the top) would keep offering "restore".
    connect(&windowControl(), &WindowControl::windowEvent, this, [this](WindowEvent event) {
        if (event == WindowEvent::Maximize || event == WindowEvent::Unmaximize || event == WindowEvent::Restore)
            refreshMaximized();
    });
    connect(&desktopPlayerFullscreen(), &BoolNotifier::changed, this, [this] { updateBarSlot(); });
    // The connections above report changes only, so the initial states are read here. Both calls
    // touch the bar, the maximise button and the strips, which must exist by now.
    updateBarSlot();
    refreshMaximized();
}

DesktopWindowFrame::~DesktopWindowFrame() = default;

// Defined here because the drag area's type is complete only in this source file, and the
// conversion to QWidget needs that.
QWidget *DesktopWindowFrame::dragArea() const
{
    return m_dragArea;
}

void DesktopWindowFrame::toggleMaximize()
{
    // Asks the window itself and not the cached flag, which may lag behind a change made from
    // outside.
    if (windowControl().isMaximized())
        windowControl().unmaximize();
    else
        windowControl().maximize();
    refreshMaximized();
}

void DesktopWindowFrame::refreshMaximized()
{
    // The button is touched only when the state changed, but the strips are placed on every call.
    const bool maximized = windowControl().isMaximized();
    if (maximized != m_maximized) {
        m_maximized = maximized;
        m_maximizeOrRestore->setLabel(maximized ? kRestoreLabel : kMaximizeLabel);
        m_maximizeOrRestore->setGlyph(maximized ? WindowControlButton::Glyph::Restore
                                                : WindowControlButton::Glyph::Maximize);
    }
    placeResizeEdges();
}

void DesktopWindowFrame::updateBarSlot()
{
    // A hidden bar leaves the layout, so the content gains its height during full-screen playback.
    m_bar->setVisible(!desktopPlayerFullscreen().value());
    placeResizeEdges();
}

void DesktopWindowFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeResizeEdges();
}

void DesktopWindowFrame::placeResizeEdges()
{
    // A maximised or full-screen window has no edges to pull.
    const bool resizable = !m_maximized && !desktopPlayerFullscreen().value();
    // Corners are twice as wide as the strips, which makes them easier to hit. If kResizeEdge were
    // 5 in a window of 800 by 600, the top strip would run from x 10 for 780 px and the bottom
    // right corner would start at (790, 590).
    const int e = kResizeEdge, corner = 2 * kResizeEdge, w = width(), h = height();
    for (WindowResizeEdge *edge : std::as_const(m_edges)) {
        const Qt::Edges edges = edge->edges();
        QRect box;
        if (edges == Qt::TopEdge)
            box = QRect(corner, 0, w - 2 * corner, e);
        else if (edges == Qt::BottomEdge)
            box = QRect(corner, h - e, w - 2 * corner, e);
        else if (edges == Qt::LeftEdge)
            box = QRect(0, corner, e, h - 2 * corner);
        else if (edges == Qt::RightEdge)
            box = QRect(w - e, corner, e, h - 2 * corner);
        else
            box = QRect((edges & Qt::LeftEdge) ? 0 : w - corner, (edges & Qt::TopEdge) ? 0 : h - corner, corner, corner);
        edge->setGeometry(box);
        edge->setVisible(resizable);
        // The strips overlap the bar and the content, so they must lie on top to get the mouse
        // first.
        edge->raise();
    }
}

void DesktopWindowFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(Theme::kBackground));
    if (m_bar->isVisible()) {
        const QRect bar = m_bar->geometry();
        painter.fillRect(bar, Theme::color(kBarColor));
        // QRect's bottom() is the last row inside the rectangle, so this hairline is drawn within
        // the bar and takes no row from the content.
        painter.fillRect(QRect(bar.left(), bar.bottom(), bar.width(), 1), Theme::white(0.06));
    }
}
