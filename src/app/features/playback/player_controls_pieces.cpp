// The overlay's painted pieces: the glass panels, round buttons, text labels, menu buttons, shortcut
// badges and the popup frame its menus open in.
#include "core/theme.h"
#include "core/utils.h"
#include "features/playback/player_controls_p.h"
#include "shared/backdrop_blur.h"
#include "shared/controls.h"
#include "shared/text_bounds.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

using namespace std::chrono;

namespace {

QColor accent()
{
    return Theme::color(Theme::kPrimary);
}

} // namespace

// A disabled button loses the accent fill even when primary, but keeps the stronger primary
// outline.
PlayerControlButtonStyle playerControlButtonStyle(bool primary, bool enabled)
{
    PlayerControlButtonStyle style;
    if (!enabled) {
        style.background = Theme::black(0.1);
        style.icon = Theme::white(0.34);
    } else {
        style.background = primary ? Theme::withAlpha(accent(), 0.34) : Theme::black(0.2);
        style.icon = Qt::white;
    }
    style.outline = Theme::white(primary ? 0.22 : 0.14);
    return style;
}

// ---------------------------------------------------------------------------------------------------

PlayerGlassPanel::PlayerGlassPanel(QWidget *child, int margin, qreal radius, double blurSigma,
                                   std::optional<QColor> tint, QWidget *parent)
    : QWidget(parent), m_child(child), m_radius(radius), m_blurSigma(blurSigma),
      m_tint(tint.value_or(Theme::black(blurSigma > 0 ? 0.08 : 0.18)))
{
    // Adding the child to the layout makes the panel its parent, so the child is destroyed with
    // the panel. setMargin later reaches this same layout through layout(). Without a given tint,
    // a blurred panel gets the lighter black, 0.08 against 0.18.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(child);
    // A sigma of zero leaves m_blur null, which is what the other methods test to tell a frosted
    // panel from a plain one.
    if (blurSigma > 0)
        m_blur = std::make_unique<BackdropBlur>(this, blurSigma);
}

// Defined here because the header only forward-declares BackdropBlur, and unique_ptr needs the
// complete type to delete it.
PlayerGlassPanel::~PlayerGlassPanel() = default;

void PlayerGlassPanel::setMargin(int margin)
{
    layout()->setContentsMargins(margin, margin, margin, margin);
}

void PlayerGlassPanel::invalidateBackdrop()
{
    if (m_blur)
        m_blur->invalidate();
}

void PlayerGlassPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // paintEvent checks the cached chrome for its pixel ratio but not for its size, so a resize
    // has to drop it here.
    m_chrome = QPixmap();
}

// While the parent paints the box, paintEvent returns at once, which leaves out the blur as well.
// Dropping the picture frees it, and it is rebuilt if the panel paints for itself again.
void PlayerGlassPanel::setChromePaintedByParent(bool byParent)
{
    m_chromeByParent = byParent;
    m_chrome = QPixmap();
    update();
}

// Static and drawn at the origin, so that the overlay can draw the same box into its backdrop; a
// caller placing it elsewhere translates the painter first.
void PlayerGlassPanel::paintChrome(QPainter &painter, QSizeF size, qreal radius, const QColor &tint)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on every side, so the one-pixel border fills whole pixels and is not cut at
    // the edge.
    const QRectF box = QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5);
    // A soft shadow: a few narrowing rings of faint black, inside the box's own bounds.
    for (int i = 0; i < 4; ++i) {
        QPainterPath ring;
        // Each ring is one unit further in than the last and shifted one down. The first is inset
        // by 1, so its bottom edge meets the box's and nothing falls outside. Where all four
        // overlap, the black adds up to about 11 percent.
        const qreal inset = 1.0 + i;
        ring.addRoundedRect(box.adjusted(inset, inset + 1, -inset, -inset + 1), radius, radius);
        painter.fillPath(ring, Theme::black(0.03));
    }
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    // The fill goes over the rings, which show only as far as the tint is translucent.
    painter.fillPath(shape, tint);
    painter.setPen(QPen(Theme::white(0.10), 1));
    painter.drawPath(shape);
    painter.restore();
}

void PlayerGlassPanel::paintEvent(QPaintEvent *)
{
    if (m_chromeByParent)
        return;
    QPainter painter(this);
    if (m_blur) {
        // The blurred backdrop is clipped to the rounded shape, or it would fill the panel's
        // square corners. The clip is lifted before the chrome is drawn.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
        painter.save();
        painter.setClipPath(shape);
        m_blur->paint(painter);
        painter.restore();
    }
    const qreal ratio = devicePixelRatioF();
    // Only the chrome is cached; the blur paints itself each time. The ratio changes when the
    // window moves to a screen of another density.
    if (m_chrome.isNull() || m_chrome.devicePixelRatio() != ratio) {
        m_chrome = QPixmap(size() * ratio);
        m_chrome.setDevicePixelRatio(ratio);
        m_chrome.fill(Qt::transparent);
        QPainter chrome(&m_chrome);
        paintChrome(chrome, size(), m_radius, m_tint);
    }
    painter.drawPixmap(0, 0, m_chrome);
}

// ---------------------------------------------------------------------------------------------------

PlayerRoundButton::PlayerRoundButton(AppIcon icon, const QString &tooltip, int iconSize, int diameter, bool primary,
                                     QWidget *parent)
    : PlayerHoverButton(parent), m_icon(icon), m_iconSize(iconSize), m_diameter(diameter), m_primary(primary)
{
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, while a mouse click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFixedSize(diameter, diameter);
}

void PlayerRoundButton::setIcon(AppIcon icon, const QString &tooltip)
{
    // Calling this with unchanged values costs no repaint. The cached face needs no clearing,
    // since the icon is part of its key.
    if (icon == m_icon && tooltip == toolTip())
        return;
    m_icon = icon;
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    update();
}

void PlayerRoundButton::setSizes(int iconSize, int diameter, int slotHeight)
{
    if (iconSize == m_iconSize && diameter == m_diameter && slotHeight == m_slotHeight)
        return;
    m_iconSize = iconSize;
    m_diameter = diameter;
    m_slotHeight = slotHeight;
    // sizeHint reads the members just set, so this comes after them. With a diameter of 48 and a
    // slot of 64 the button is 48 by 64 and its circle starts 8 from the top; a slot lower than
    // the diameter has no effect.
    setFixedSize(sizeHint());
    update();
}

void PlayerRoundButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

// Redraws the face only when its key changes, and otherwise copies the stored picture. The key
// starts empty, so the first paint draws it.
void PlayerRoundButton::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    const bool hot = isEnabled() && (underMouse() || isDown());
    const bool focusMark = showsKeyboardFocus(this);
    // Anything that alters the face must be listed here or it would not show. The ratio is held in
    // hundredths, 1.25 as 125, and the pointer state is 0 at rest, 1 hovered, 2 pressed.
    QList<int> key{int(m_icon), m_iconSize, m_diameter, width(), height(), int(ratio * 100), isEnabled(),
                   hot ? (isDown() ? 2 : 1) : 0, focusMark};
    if (key != m_faceKey) {
        m_faceKey = std::move(key);
        m_face = QPixmap(size() * ratio);
        m_face.setDevicePixelRatio(ratio);
        m_face.fill(Qt::transparent);
        QPainter face(&m_face);
        face.setRenderHint(QPainter::Antialiasing);
        const PlayerControlButtonStyle style = playerControlButtonStyle(m_primary, isEnabled());
        const QRectF circle = QRectF((width() - m_diameter) / 2.0, (height() - m_diameter) / 2.0, m_diameter, m_diameter)
                                  .adjusted(0.5, 0.5, -0.5, -0.5);
        QColor background = style.background;
        if (hot)
            background = background.lighter(isDown() ? 170 : 140);
        face.setPen(QPen(style.outline, 1));
        face.setBrush(background);
        face.drawEllipse(circle);
        // The ring becomes part of the cached face, which is why the focus mark belongs to the
        // key.
        paintFocusRing(face, this, circle, circle.height() / 2);
        face.drawPixmap(QPointF((width() - m_iconSize) / 2.0, (height() - m_iconSize) / 2.0),
                        iconPixmap(m_icon, m_iconSize, style.icon, ratio));
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_face);
}

// ---------------------------------------------------------------------------------------------------

PlayerTextLabel::PlayerTextLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
    : QWidget(parent), m_text(text), m_color(color)
{
    setFont(font);
    // Mouse events pass through the label to the widget it lies on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PlayerTextLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    // The old text is measured before it is replaced. A new layout is asked for only when the text
    // outgrows both the reserved width and the old text: with 60 reserved, going from 30 to 38
    // wide just repaints. A shorter text keeps the width the label has.
    const int now = lineAdvance(fontMetrics(), m_text);
    const int next = lineAdvance(fontMetrics(), text);
    m_text = text;
    // paintEvent compares only size and ratio, so each setter that changes the look has to drop
    // the picture itself.
    m_picture = QPixmap();
    if (!m_elide && next > std::max(m_reserved, now))
        updateGeometry();
    update();
}

void PlayerTextLabel::setColor(const QColor &color)
{
    m_color = color;
    m_picture = QPixmap();
    update();
}

void PlayerTextLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    m_picture = QPixmap();
    update();
}

void PlayerTextLabel::setElided(bool elided)
{
    m_elide = elided;
    // Ignored lets the layout hand the label whatever width is left, regardless of its hint;
    // paintEvent then cuts the text to fit.
    setSizePolicy(elided ? QSizePolicy::Ignored : QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_picture = QPixmap();
    updateGeometry();
}

void PlayerTextLabel::reserveWidthFor(const QString &widest)
{
    // A floor, not a limit: a longer text still widens the label. It is measured in the font the
    // label has at this moment.
    m_reserved = fontMetrics().horizontalAdvance(widest);
    updateGeometry();
}

QSize PlayerTextLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return {std::max(m_reserved, lineAdvance(metrics, m_text)) + 2, metrics.height()};
}

QSize PlayerTextLabel::minimumSizeHint() const
{
    // An elided label may shrink to no width at all; another one refuses to go below its full
    // text.
    return m_elide ? QSize(0, fontMetrics().height()) : sizeHint();
}

void PlayerTextLabel::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    if (m_picture.isNull() || m_pictureSize != size() || m_picture.devicePixelRatio() != ratio) {
        m_pictureSize = size();
        m_picture = QPixmap(size() * ratio);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter painter(&m_picture);
        painter.setPen(m_color);
        painter.setFont(font());
        // Leading alignment becomes the right edge in a right-to-left layout, so the label follows
        // the direction it inherits.
        QTextOption option(QStyle::visualAlignment(layoutDirection(), m_alignment) | Qt::AlignVCenter);
        option.setTextDirection(layoutDirection());
        option.setWrapMode(QTextOption::NoWrap);
        const QString shown = m_elide ? elidedLine(fontMetrics(), m_text, width()) : m_text;
        painter.drawText(QRectF(rect()), shown, option);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

// ---------------------------------------------------------------------------------------------------

PlayerButton::PlayerButton(AppIcon icon, const QString &label, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_label(label)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(Theme::font(Theme::TextStyle::LabelLarge));
    setFixedHeight(40);
}

void PlayerButton::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    // The label is not part of the face's key, so the picture is dropped by hand.
    m_face = QPixmap();
    updateGeometry();
    update();
}

QSize PlayerButton::sizeHint() const
{
    // Leading margin 14, icon 18, gap 8, the text, trailing margin 16: a text 50 wide makes 106.
    // paintEvent repeats these numbers, so both must change together.
    return {14 + 18 + 8 + lineAdvance(fontMetrics(), m_label) + 16, 40};
}

void PlayerButton::paintEvent(QPaintEvent *)
{
    // The widget takes no input, so it looks enabled or disabled after the button that contains
    // it.
    const bool enabled = parentWidget() ? parentWidget()->isEnabled() : isEnabled();
    const qreal ratio = devicePixelRatioF();
    QList<int> key{width(), height(), int(ratio * 100), enabled, layoutDirection() == Qt::RightToLeft};
    if (key != m_faceKey || m_face.isNull()) {
        m_faceKey = std::move(key);
        m_face = QPixmap(size() * ratio);
        m_face.setDevicePixelRatio(ratio);
        m_face.fill(Qt::transparent);
        QPainter painter(&m_face);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal alpha = enabled ? 1.0 : 0.45;
        painter.setPen(QPen(Theme::white(0.16 * alpha), 1));
        painter.setBrush(Theme::black(0.26));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
        const QColor light = Theme::withAlpha(QColor(0xE5, 0xE7, 0xEB), alpha);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Mirrored by hand for right-to-left. At a width of 106 the icon stands at 14 and the text
        // at 40, or the icon at 74 and the text at 16; the text gets 50 either way.
        const int iconX = rtl ? width() - 14 - 18 : 14;
        painter.drawPixmap(iconX, (height() - 18) / 2, iconPixmap(m_icon, 18, light, ratio));
        painter.setPen(light);
        painter.setFont(font());
        const QRect text = rtl ? QRect(16, 0, width() - 16 - 14 - 18 - 8, height())
                               : QRect(14 + 18 + 8, 0, width() - 14 - 18 - 8 - 16, height());
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignHCenter, m_label);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_face);
    // The face of the button around it, which holds the focus.
    if (const QWidget *owner = parentWidget()) {
        // Drawn over the cached face at each paint, because the parent's focus is not in the
        // face's key.
        painter.setRenderHint(QPainter::Antialiasing);
        paintFocusRing(painter, owner, QRectF(rect()), 20);
    }
}

// ---------------------------------------------------------------------------------------------------

PlayerShortcutBadge::PlayerShortcutBadge(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setObjectName(QStringLiteral("player-shortcut-badge"));
    // Set explicitly so that the badge does not inherit the right-to-left direction of the popup
    // frame.
    setLayoutDirection(Qt::LeftToRight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = Theme::font(Theme::TextStyle::LabelSmall, QFont::Black);
    font.setPixelSize(10);
    setFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PlayerShortcutBadge::sizeHint() const
{
    // Leaves 6 at each side of the text and 2 above and below.
    return {lineAdvance(fontMetrics(), m_text) + 12, fontMetrics().height() + 4};
}

void PlayerShortcutBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::white(0.16), 1));
    painter.setBrush(Theme::white(0.06));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.setPen(Theme::white(0.72));
    QTextOption option(Qt::AlignCenter);
    option.setTextDirection(Qt::LeftToRight);
    painter.drawText(QRectF(rect()), m_text, option);
}

// ---------------------------------------------------------------------------------------------------

PlayerPopupFrame::PlayerPopupFrame(QWidget *parent) : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    // The frame deletes itself when closed, so it must be created with new and remembered through
    // a QPointer, as the overlay does. It serves one showing: m_reported is not set back to false.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    // Children inherit this direction unless they set their own.
    setLayoutDirection(Qt::RightToLeft);
    setFont(Theme::font(Theme::TextStyle::BodyMedium));
    QPalette palette = Theme::palette();
    setPalette(palette);
}

PlayerPopupFrame::~PlayerPopupFrame()
{
    // Torn down while open (the controls went away): the closing still reaches the view.
    if (!m_reported && onClosed) {
        // Reported here because once the base destructor runs, this class's hideEvent can no
        // longer be called. After an ordinary close the flag is already set and nothing is sent
        // twice.
        m_reported = true;
        onClosed(std::nullopt);
    }
}

void PlayerPopupFrame::popup(QPoint anchorTopCentre, int anchorHeight)
{
    adjustSize();
    const QSize size = sizeHint().expandedTo(minimumSize()).boundedTo(maximumSize());
    resize(size);
    // Stands in for the screen when the anchor lies on none: an area so large that the clamping
    // below hardly matters.
    QRect area = QRect(QPoint(0, 0), QSize(1 << 20, 1 << 20));
    if (QScreen *screen = QGuiApplication::screenAt(anchorTopCentre))
        area = screen->availableGeometry();
    int x = anchorTopCentre.x() - size.width() / 2;
    // Eight pixels above the anchor: with its top at 900 and a frame 300 high, y is 592. With the
    // top at 200 it would be -108, so on a screen starting at 0 an anchor 40 high puts the frame
    // at 248 instead.
    int y = anchorTopCentre.y() - 8 - size.height();
    if (y < area.top())
        y = anchorTopCentre.y() + anchorHeight + 8;
    // std::clamp needs its upper bound not below the lower one. The inner max ensures that when
    // the frame is wider than the screen, and the frame then keeps to the left edge.
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() - size.width()));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() - size.height()));
    move(x, y);
    show();
    // Gives the frame the keyboard, so that Escape reaches keyPressEvent.
    setFocus(Qt::PopupFocusReason);
}

void PlayerPopupFrame::closeWith(std::optional<QString> value)
{
    // Stored before close(), because closing hides the frame and hideEvent reads the value during
    // that call.
    m_value = std::move(value);
    close();
}

// Every way of closing ends in a hide, so the report is made here: with the value from closeWith,
// or none when the frame was dismissed.
void PlayerPopupFrame::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    if (m_reported)
        return;
    // Set before the callback, so that hiding or destroying the frame from inside it does not
    // report again.
    m_reported = true;
    if (onClosed)
        onClosed(std::exchange(m_value, std::nullopt));
}

void PlayerPopupFrame::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // The same empty result as a click outside, so the receiver treats both as a dismissal.
        closeWith(std::nullopt);
        return;
    }
    QFrame::keyPressEvent(event);
}

void PlayerPopupFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::white(0.12), 1));
    // An alpha of 0xF2 is 242 of 255, about 95 percent. The corners outside the rounded box stay
    // clear thanks to the translucent background set in the constructor.
    painter.setBrush(QColor(0x12, 0x18, 0x26, 0xF2));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}
