/*
 * Draws the sidebar and turns clicks and keys into page choices. DesktopSidebar stacks a brand
 * header, a scrolling group of destinations, a collapse button and a status card, and reports a
 * choice through the callback it was given. It does not mark the choice itself: the owner answers
 * by calling setCurrentIndex. rebuildMode is the one place that decides between wide and narrow,
 * from the window's width and the user's preference, and passes the result to the parts. Each part
 * also checks its own width as it paints, so labels come and go during the width animation.
 */
#include "shell/shell_sidebar.h"

#include "build_config.h"
#include "core/theme.h"
#include "shared/controls.h"
#include "shared/icons.h"
#include "shared/scroll_content.h"
#include "shared/window_width.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
const int kItemHeight = 48;
const int kItemPadding = 12;
// Least width that shows text. Buttons and the status card compare their full width with it, while
// a navigation item first takes off its padding on both sides.
const int kLabelMinimumWidth = 112;
const int kIconBox = 36;
// Both durations are in milliseconds.
const auto kLookDuration = 180;
const auto kWidthDuration = 220;

const QString kBrand = QStringLiteral("Corvane");
const QString kCollapseText = QStringLiteral("جمع کردن");
const QString kExpandText = QStringLiteral("باز کردن");
const QString kPlatformLine = QStringLiteral("Windows / PC");
const QString kVersionLine = QLatin1Char('v') + BuildConfig::appVersion();

// Starts and ends at 0, so it rests at 0 until animateTo gives it a target. Each change of value
// repaints the given widget.
QVariantAnimation *unitAnimation(QObject *parent, int duration, QWidget *repaint)
{
    auto *animation = new QVariantAnimation(parent);
    animation->setDuration(duration);
    animation->setStartValue(0.0);
    animation->setEndValue(0.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, repaint, qOverload<>(&QWidget::update));
    return animation;
}

// At rest the end value is what counts; only during a run is the current value between two looks.
double valueOf(const QVariantAnimation *animation)
{
    return animation->state() == QAbstractAnimation::Running ? animation->currentValue().toDouble()
                                                             : animation->endValue().toDouble();
}

// Starts from wherever the value is now, so a change of mind midway does not jump: at 0.4 on the
// way to 1, a new target of 0 runs from 0.4 down to 0 over the full duration.
void animateTo(QVariantAnimation *animation, double target)
{
    // One is added to both sides because qFuzzyCompare is of no use when a value is 0. A running
    // animation is never skipped, as it may only be passing through the target.
    if (qFuzzyCompare(1 + valueOf(animation), 1 + target) && animation->state() != QAbstractAnimation::Running)
        return;
    // Read before stop(): once stopped, valueOf would return the old end value and the look would
    // jump.
    const double from = valueOf(animation);
    animation->stop();
    animation->setStartValue(from);
    animation->setEndValue(target);
    animation->start();
}

// The application icon in its small rounded box.
class BrandHeader : public QAbstractButton {
public:
    explicit BrandHeader(QWidget *parent) : QAbstractButton(parent), m_icon(QStringLiteral(":/assets/icon/app-icon.png"))
    {
        setObjectName(QStringLiteral("sidebar-brand-header"));
        setToolTip(kBrand);
        setAccessibleName(kBrand + QStringLiteral(" - خانه"));
        setFixedHeight(52);
        setCursor(Qt::PointingHandCursor);
        // Takes no keyboard focus; the first destination leads to the same page and can be reached
        // with Tab.
        setFocusPolicy(Qt::NoFocus);
    }

    void setExpanded(bool expanded)
    {
        m_expanded = expanded;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const int box = 40;
        // The text needs 40 + 24 + 40 = 104 pixels, so it is also left out while an expanding
        // sidebar is still narrower than that.
        const bool text = m_expanded && width() >= box + 24 + 40;
        // Right to left: the row starts at the right edge.
        const qreal x = text ? width() - box - 4 : (width() - box) / 2.0;
        const QRectF boxRect(x, (height() - box) / 2.0, box, box);
        QPainterPath clip;
        clip.addRoundedRect(boxRect, 12, 12);
        painter.fillPath(clip, Theme::white(0.06));
        // The rounded clip is for the icon alone; without the restore it would cut off the text as
        // well.
        painter.save();
        painter.setClipPath(clip);
        painter.drawPixmap(boxRect.adjusted(3, 3, -3, -3).toRect(), m_icon);
        painter.restore();
        if (!text)
            return;
        QFont font(Theme::kFontFamily);
        font.setPixelSize(18);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        const QRectF textBox(0, 0, boxRect.left() - 10, height());
        const QString label = kBrand;
        const qreal advance = QFontMetricsF(font).horizontalAdvance(label);
        // Laid out left to right next to the icon; fades out at its far end when it does not fit.
        QLinearGradient fade(textBox.topLeft(), textBox.topRight());
        const QColor ink = Theme::color(Theme::kOnSurface);
        // When the text is too wide, it goes from clear at the left edge to full ink at 30
        // percent: in a box 100 wide, at 30. When it fits, the stops at 0 both hold full ink, so
        // the colour is even.
        fade.setColorAt(0, advance > textBox.width() ? Theme::withAlpha(ink, 0) : ink);
        fade.setColorAt(advance > textBox.width() ? 0.3 : 0, ink);
        fade.setColorAt(1, ink);
        painter.setPen(QPen(QBrush(fade), 1));
        // AlignAbsolute keeps the right really right; otherwise Qt swaps the two sides in a
        // right-to-left layout.
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignRight | Qt::AlignAbsolute | Qt::TextSingleLine, label);
    }

private:
    QPixmap m_icon;
    bool m_expanded = true;
};

class CollapseButton : public QAbstractButton {
public:
    explicit CollapseButton(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("sidebar-collapse-button"));
        setFixedHeight(40);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // Asks for a repaint when the pointer enters or leaves, which the underMouse() test in
        // paintEvent relies on.
        setAttribute(Qt::WA_Hover);
        // Sets the first text, tooltip and accessible name, which would otherwise stay empty until
        // the first change of mode.
        setExpanded(true);
    }

    void setExpanded(bool expanded)
    {
        m_expanded = expanded;
        const QString text = expanded ? kCollapseText : kExpandText;
        setText(text);
        setToolTip(text);
        setAccessibleName(text);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset puts the one-pixel outline on pixel centres, so it stays sharp and
        // inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(shape, Theme::white(underMouse() ? 0.08 : 0.04));
        painter.setPen(QPen(Theme::white(0.08), 1));
        painter.drawPath(shape);
        paintFocusRing(painter, this, QRectF(rect()), 12);
        QFont font = Theme::font(Theme::TextStyle::LabelLarge);
        const bool withText = m_expanded && width() >= kLabelMinimumWidth;
        const qreal glyph = 18, gap = 6;
        // Limits the text to what is left beside the chevron: at a width of 112 that is 112 - 18 -
        // 6 - 20 = 68.
        const qreal textWidth = withText ? std::min<qreal>(QFontMetricsF(font).horizontalAdvance(text()),
                                                           width() - glyph - gap - 20)
                                         : 0;
        // Chevron, gap and text are centred as one block. With a width of 160 and a text of 60,
        // the total is 84 and the right end is at 122: the chevron spans 104 to 122 and the text
        // 38 to 98, leaving 38 on both sides.
        const qreal total = glyph + (withText ? gap + textWidth : 0);
        // Right to left: the chevron comes first, at the right, and the text follows it.
        const qreal right = (width() + total) / 2;
        const QRectF glyphBox(right - glyph, (height() - glyph) / 2, glyph, glyph);
        const QColor ink = Theme::color(Theme::kOnSurfaceMuted);
        // Right-pointing while expanded, left-pointing while collapsed, whatever the reading direction.
        paintIcon(painter, m_expanded ? AppIcon::ChevronStart : AppIcon::ChevronEnd, glyphBox, ink, true);
        if (withText) {
            painter.setFont(font);
            painter.setPen(ink);
            const QRectF textBox(glyphBox.left() - gap - textWidth, 0, textWidth, height());
            painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignRight | Qt::AlignAbsolute,
                             QFontMetricsF(font).elidedText(text(), Qt::ElideRight, textWidth));
        }
    }

private:
    bool m_expanded = true;
};

class StatusCard : public QWidget {
public:
    explicit StatusCard(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("sidebar-status-card"));
        setFixedHeight(54);
        setExpanded(true);
    }

    void setExpanded(bool expanded)
    {
        m_expanded = expanded;
        // The tooltip stands in for the two lines that are not painted when collapsed.
        setToolTip(expanded ? QString() : kPlatformLine + QStringLiteral(" • ") + kVersionLine);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        painter.fillPath(shape, Theme::white(0.035));
        const qreal glyph = 22;
        const bool lines = m_expanded && width() >= kLabelMinimumWidth;
        // With text the glyph keeps 14 pixels from the right edge; alone it is centred.
        const QRectF glyphBox(lines ? width() - glyph - 14 : (width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph);
        paintIcon(painter, AppIcon::DesktopWindows, glyphBox, Theme::color(Theme::kLightAccent));
        if (!lines)
            return;
        // Two start-aligned lines, laid out left to right.
        const QRectF textBox(12, 8, glyphBox.left() - 22, height() - 16);
        QFont first = Theme::font(Theme::TextStyle::LabelLarge);
        QFont second = Theme::font(Theme::TextStyle::BodySmall);
        painter.setFont(first);
        painter.setPen(Theme::color(Theme::kOnSurface));
        // The card is 54 high, so the text box is 38 and each line gets 19: this one from 8 to 27,
        // the next from 27 to 46.
        painter.drawText(QRectF(textBox.left(), textBox.top(), textBox.width(), textBox.height() / 2),
                         Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter, kPlatformLine);
        painter.setFont(second);
        painter.setPen(Theme::color(Theme::kOnSurfaceMuted));
        painter.drawText(QRectF(textBox.left(), textBox.center().y(), textBox.width(), textBox.height() / 2),
                         Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter, kVersionLine);
    }

private:
    bool m_expanded = true;
};
} // namespace

// The order is a contract: an item's position is the index passed to ShellScreen::selectPage, so
// it must match the cases in buildPage. The list is built on the first call and shared from then
// on.
const std::array<SidebarDestination, 4> &sidebarDestinations()
{
    static const std::array<SidebarDestination, 4> list{{
        {QStringLiteral("خانه"), IconsaxNavType::home},
        {QStringLiteral("دسته‌بندی"), IconsaxNavType::collection},
        {QStringLiteral("دانلودها"), IconsaxNavType::download},
        {QStringLiteral("تازه‌ها"), IconsaxNavType::clock},
    }};
    return list;
}

// Two animations drive the look. m_look goes from 0 at rest through 0.5 for hover or keyboard
// focus to 1 when selected, and m_shift goes from 0 to 1 as the item slides under the pointer.
SidebarNavigationItem::SidebarNavigationItem(const SidebarDestination &destination, QWidget *parent)
    : QAbstractButton(parent), m_destination(destination),
      m_icon(new IconsaxNavIcon(destination.type, Theme::white(0.6), this)),
      m_look(unitAnimation(this, kLookDuration, this)), m_shift(unitAnimation(this, kLookDuration, this))
{
    // The button's checked state is what setSelected compares and sets.
    setCheckable(true);
    setText(destination.label);
    setAccessibleName(destination.label);
    setFixedHeight(kItemHeight);
    setCursor(Qt::PointingHandCursor);
    // Clicks do not take the focus, so a focused item is always one reached from the keyboard.
    setFocusPolicy(Qt::TabFocus);
    // The icon is a child widget, so a repaint of the item does not move it; restyle places it
    // anew at each step of the shift.
    connect(m_shift, &QVariantAnimation::valueChanged, this, [this] { restyle(); });
    restyle();
}

void SidebarNavigationItem::setSelected(bool selected)
{
    if (selected == isChecked())
        return;
    setChecked(selected);
    // A selected item gives up its hover shift. One that loses the selection under the pointer
    // takes the shift up again, since no new enter event will come.
    if (selected)
        animateTo(m_shift, 0.0);
    else if (m_hovered)
        animateTo(m_shift, 1.0);
    // Must follow setChecked, because the look and the icon colour depend on the selection.
    restyle();
}

void SidebarNavigationItem::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    restyle();
}

// With 12 pixels of padding on each side, the label needs an item at least 136 wide; at 135 only
// the icon is shown.
bool SidebarNavigationItem::showsLabel() const
{
    return m_expanded && width() - 2 * kItemPadding >= kLabelMinimumWidth;
}

// At most 2.5 percent of the width: 5 pixels for an item 200 wide. Callers subtract it from x, so
// the item moves left, towards the pages.
double SidebarNavigationItem::hoverShift() const
{
    return valueOf(m_shift) * width() * 0.025;
}

// Brings the look, icon and tooltip into line with the current state. It has to be called after
// any change to selection, hover, focus, mode or size, and it may be called again at no harm to
// that state.
void SidebarNavigationItem::restyle()
{
    // Selection outranks hover and focus, so pointing at a selected item does not dim it.
    animateTo(m_look, isSelected() ? 1.0 : (m_hovered || m_focused) ? 0.5 : 0.0);
    m_icon->setColor(isHighlighted() ? QColor(Qt::white) : Theme::white(0.6));
    const qreal shift = hoverShift();
    // The same sum as in paintEvent, which draws the box behind the icon. Change both together or
    // the icon leaves its box.
    const qreal boxX = showsLabel() ? width() - kItemPadding - kIconBox : (width() - kIconBox) / 2.0;
    const QRectF box(boxX - shift, (height() - kIconBox) / 2.0, kIconBox, kIconBox);
    // Moves back 11 pixels each way from the centre, which centres an icon of 22 by 22.
    m_icon->move((box.center() - QPointF(11, 11)).toPoint());
    setToolTip(m_expanded ? QString() : m_destination.label);
    update();
}

void SidebarNavigationItem::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    if (!isSelected())
        animateTo(m_shift, 1.0);
    restyle();
}

void SidebarNavigationItem::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    // No test for selection is needed: a selected item already rests at 0 or is on its way there.
    animateTo(m_shift, 0.0);
    restyle();
}

void SidebarNavigationItem::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    // Decided when the focus arrives and kept until it leaves, so painting does not have to ask
    // again.
    m_focused = showsKeyboardFocus(this);
    restyle();
}

void SidebarNavigationItem::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    m_focused = false;
    restyle();
}

void SidebarNavigationItem::keyPressEvent(QKeyEvent *event)
{
    // Combinations with other modifiers go to the base class. The keypad flag is let through
    // because arrows on the keypad carry it.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Space:   // Enter too: it reaches every button as Space
        if (onActivate)
            onActivate();
        return;
    case Qt::Key_Up:
        // The key counts as handled even without a callback, so it does not go on to the scroll
        // area around the items.
        if (onMove)
            onMove(-1);
        return;
    case Qt::Key_Down:
        if (onMove)
            onMove(+1);
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

void SidebarNavigationItem::keyReleaseEvent(QKeyEvent *event)
{
    // Space was handled on press; the button's own release would click a second time.
    if (event->key() == Qt::Key_Space && !(event->modifiers() & ~Qt::KeypadModifier))
        return;
    QAbstractButton::keyReleaseEvent(event);
}

void SidebarNavigationItem::mouseReleaseEvent(QMouseEvent *event)
{
    // Read before the base class handles the release, because that clears the pressed state. A
    // press that is dragged off the item and let go does not activate it.
    const bool inside = hitButton(event->position().toPoint()) && isDown();
    QAbstractButton::mouseReleaseEvent(event);
    if (inside && event->button() == Qt::LeftButton && onActivate)
        onActivate();
}

bool SidebarNavigationItem::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // The label is already readable, so the tooltip event is swallowed.
        if (m_expanded)
            return true;
        // Shown above the item rather than under the pointer.
        QToolTip::showText(mapToGlobal(QPoint(width() / 2, -30)), m_destination.label, this);
        return true;
    }
    // The icon's position follows from the width, which changes at every step of the sidebar's
    // animation.
    if (event->type() == QEvent::Resize)
        restyle();
    return QAbstractButton::event(event);
}

void SidebarNavigationItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double look = valueOf(m_look);
    const qreal shift = hoverShift();
    // Moves both sides by the same amount, so the shape keeps its size: at a width of 200 and a
    // shift of 5 it runs from -4 to 194.
    const QRectF shape = QRectF(rect()).adjusted(1 - shift, 1, -1 - shift, -1);
    QPainterPath path;
    path.addRoundedRect(shape, 14, 14);
    // The first half of the look brings in a white veil: 0.25 gives an opacity of 0.03, and from
    // 0.5 on it stays at 0.06.
    if (look > 0)
        painter.fillPath(path, Theme::white(0.06 * std::min(1.0, look * 2)));
    if (look > 0.5) {
        painter.save();
        // The second half fades the accent in over the veil: at 0.75 it is half opaque, at 1
        // fully.
        painter.setOpacity((look - 0.5) * 2);
        QLinearGradient gradient = Theme::accentGradient(shape.topRight(), shape.bottomLeft());
        painter.fillPath(path, gradient);
        painter.restore();
    }
    if (isSelected()) {
        // A bar 3 wide and 20 high, one pixel inside the right edge and centred in height.
        const QRectF marker(shape.right() - 4, shape.center().y() - 10, 3, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(marker, 1.5, 1.5);
    }
    if (m_focused)
        paintFocusRing(painter, this, shape, 14);
    const bool label = showsLabel();
    const qreal boxX = label ? width() - kItemPadding - kIconBox : (width() - kIconBox) / 2.0;
    const QRectF box(boxX - shift, (height() - kIconBox) / 2.0, kIconBox, kIconBox);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::white(isSelected() ? 0.18 : 0.05));
    painter.drawRoundedRect(box, 10, 10);
    if (label) {
        QFont font = Theme::font(Theme::TextStyle::LabelLarge, isSelected() ? QFont::Bold : QFont::Medium);
        painter.setFont(font);
        painter.setPen(isHighlighted() ? Theme::color(Theme::kOnSurface) : Theme::color(Theme::kOnSurfaceMuted));
        // The shift moves the text but does not change its width, so the elision does not flicker.
        // At a width of 200 the text spans 12 to 142; with a shift of 5 it spans 7 to 137, still
        // 130 wide.
        const QRectF textBox(kItemPadding - shift, 0, box.left() - 10 - kItemPadding + shift, height());
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignRight | Qt::AlignAbsolute,
                         QFontMetricsF(font).elidedText(m_destination.label, Qt::ElideRight, textBox.width()));
    }
}

DesktopSidebar::DesktopSidebar(int currentIndex, std::function<void(int)> onSelect, QWidget *parent)
    : QWidget(parent), m_currentIndex(currentIndex), m_onSelect(std::move(onSelect)),
      m_width(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("desktop-sidebar"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto *column = new QVBoxLayout(this);
    // These go with the panel drawn in paintEvent, which is inset by 4 on the left and 8 on the
    // right: the content keeps 8 and 12 pixels inside it.
    column->setContentsMargins(12, 14, 20, 14);
    column->setSpacing(10);

    auto *brand = new BrandHeader(this);
    m_brand = brand;
    connect(brand, &QAbstractButton::clicked, this, [this] {
        if (m_onSelect)
            m_onSelect(0);
    });
    column->addWidget(brand);

    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, Theme::white(0.07));
    divider->setPalette(dividerPalette);
    column->addWidget(divider);

    // The destinations scroll when the window is low, while the header, button and card around
    // them stay in place.
    m_group = new QScrollArea(this);
    m_group->setObjectName(QStringLiteral("sidebar-navigation-group"));
    m_group->setFrameShape(QFrame::NoFrame);
    m_group->setWidgetResizable(true);
    m_group->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *items = new QWidget(m_group);
    auto *itemColumn = new QVBoxLayout(items);
    itemColumn->setContentsMargins(0, 0, 0, 0);
    itemColumn->setSpacing(6);
    for (int i = 0; i < 4; ++i) {
        auto *item = new SidebarNavigationItem(sidebarDestinations()[size_t(i)], items);
        item->setObjectName(QStringLiteral("sidebar-destination-%1").arg(i));
        item->setSelected(i == m_currentIndex);
        // Only reports the choice. The mark moves when the owner calls setCurrentIndex.
        item->onActivate = [this, i] {
            if (m_onSelect)
                m_onSelect(i);
        };
        // The ends do not wrap: Up on item 0 stays at 0, and Down on item 3 stays at 3. This moves
        // the focus, not the selection.
        item->onMove = [this, i](int delta) { focusItem(std::clamp(i + delta, 0, 3)); };
        itemColumn->addWidget(item);
        m_items[size_t(i)] = item;
    }
    // Takes up the spare height, so the items stay together at the top.
    itemColumn->addStretch(1);
    setSeeThroughContent(m_group, items);
    column->addWidget(m_group, 1);

    auto *collapse = new CollapseButton(this);
    m_collapse = collapse;
    connect(collapse, &QAbstractButton::clicked, this, &DesktopSidebar::toggleExpanded);
    column->addWidget(collapse);

    m_status = new StatusCard(this);
    column->addWidget(m_status);

    m_width->setDuration(kWidthDuration);
    m_width->setEasingCurve(QEasingCurve::OutCubic);
    // Fixing the width at each step makes the surrounding row lay itself out again, so the pages
    // grow or shrink along with the sidebar.
    connect(m_width, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        setFixedWidth(value.toInt());
        for (auto *item : m_items)
            item->update();
    });
    m_watcher = new WindowWidthWatcher(this, [this] { rebuildMode(true); });
    // Set before rebuildMode, so the first call sees no change of mode and the sidebar appears at
    // its final width.
    m_shownExpanded = isExpanded();
    setFixedWidth(targetWidth());
    rebuildMode(false);
}

// Below the breakpoint the sidebar is always narrow and its collapse button is hidden.
bool DesktopSidebar::canCollapse() const
{
    return windowWidth(this) >= kCollapseBreakpoint;
}

// Expanded unless the user chose otherwise. A narrow window overrides the preference without
// erasing it, so widening the window brings the chosen mode back.
bool DesktopSidebar::isExpanded() const
{
    return canCollapse() && m_expandedPreference.value_or(true);
}

// Moves the mark without calling m_onSelect, so selectPage can call this and not be called back.
void DesktopSidebar::setCurrentIndex(int index)
{
    if (index == m_currentIndex)
        return;
    m_currentIndex = index;
    for (int i = 0; i < 4; ++i)
        m_items[size_t(i)]->setSelected(i == index);
}

void DesktopSidebar::toggleExpanded()
{
    // Stores the opposite of what is on show, which also covers the first press, when there is no
    // preference yet.
    m_expandedPreference = !isExpanded();
    rebuildMode(true);
}

void DesktopSidebar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The constructor may have run before the sidebar was in its final window, so the mode is
    // worked out again from the real width.
    rebuildMode(false);
}

// Passes the mode to every part at once, then brings the width to its target, by animation only if
// the mode really changed within the same window.
void DesktopSidebar::rebuildMode(bool animate)
{
    const bool expanded = isExpanded();
    const int target = expanded ? kExpandedWidth : kCollapsedWidth;
    m_collapse->setVisible(canCollapse());
    // The members have a more general type, so these casts rely on the constructor having created
    // exactly these classes.
    static_cast<CollapseButton *>(m_collapse)->setExpanded(expanded);
    static_cast<BrandHeader *>(m_brand)->setExpanded(expanded);
    static_cast<StatusCard *>(m_status)->setExpanded(expanded);
    for (auto *item : m_items)
        item->setExpanded(expanded);
    // Compared before the stored value is replaced on the next line; the other way round nothing
    // would ever count as a change.
    const bool changed = expanded != m_shownExpanded;
    m_shownExpanded = expanded;
    // Moving into another window (the first appearance among them) is not a resize: no animation.
    if (window() != m_measuredWindow) {
        m_measuredWindow = window();
        animate = false;
    }
    if (animate && changed) {
        m_width->stop();
        // Starts at the present width, so a second press during a run turns back from there
        // without a jump.
        m_width->setStartValue(width());
        m_width->setEndValue(target);
        m_width->start();
    } else if (!animate || m_width->state() != QAbstractAnimation::Running) {
        // Reached without animation, or when nothing changed and nothing is running. A run in
        // progress is left to finish, so resizing the window does not cut it short.
        m_width->stop();
        setFixedWidth(target);
    }
}

// The index must be 0 to 3; onMove clamps it. The Tab reason presents the focus as coming from the
// keyboard, although setFocus is called from code.
void DesktopSidebar::focusItem(int index)
{
    m_items[size_t(index)]->setFocus(Qt::TabFocusReason);
}

void DesktopSidebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A rounded panel along the window's right edge; its side towards the pages has no margin of its own.
    const QRectF panel = QRectF(rect()).adjusted(4, 6, -8, -6);
    QPainterPath path;
    path.addRoundedRect(panel, 22, 22);
    // At 78 percent opacity, what lies behind the sidebar still shows through a little.
    painter.fillPath(path, Theme::withAlpha(Theme::color(Theme::kSurface), 0.78));
    painter.setPen(QPen(Theme::white(0.06), 1));
    painter.drawPath(path);
}
