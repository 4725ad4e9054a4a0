/*
 * Shows an orbital alignment puzzle over a black-hole picture, with a robot guide and a bar of
 * controls. State comes in through OrbitalAlignmentOverlay::setState, and refresh passes the
 * angle, ambient and transit values on to the plate, the scene and the robot. Button presses go
 * out through callbacks and change nothing here, so the picture follows only when the owner calls
 * setState again. The offset counts steps of an eighth of a turn, and 0 means aligned. Ticks of
 * the ambient, transit and angle animations all end in refresh.
 */
#include "features/special_experience/interstellar/interstellar_alignment.h"

#include "core/utils.h"
#include "features/special_experience/experience_animation.h"
#include "features/special_experience/experience_assets.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/interstellar/interstellar_widgets.h"
#include "shared/controls.h"
#include "shared/flow_layout.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

using ExperienceKit::Curve;
using namespace Interstellar;

namespace {

constexpr double kPi = std::numbers::pi;
// The robot's whole box: the figure stands at the left, and the speech panel takes x from 88 to
// 324. MissionRobotAssistant places both by these fixed sizes.
constexpr int kRobotWidth = 330;
constexpr int kRobotHeight = 220;

// An invalid value, as from an animation that has no key values, reads as 0.
double valueOf(const QVariantAnimation *animation)
{
    return animation->currentValue().toDouble();
}

// A rounded panel in the mission's colours around a column of its own.
class MissionPanel : public QWidget {
public:
    MissionPanel(QColor fill, QColor border, qreal radius, QWidget *parent = nullptr)
        : QWidget(parent), m_fill(fill), m_border(border), m_radius(radius)
    {
    }
    void setBorder(QColor border)
    {
        // The robot sets its border on each refresh, so an unchanged colour must not cause a
        // repaint.
        if (border == m_border)
            return;
        m_border = border;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_border, 1));
        painter.setBrush(m_fill);
        // The half-pixel inset keeps the one-pixel border wholly inside the widget; on the bare
        // rectangle its outer half would be cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    QColor m_fill, m_border;
    qreal m_radius;
};

// `image` scaled to cover `size` (device pixels at `ratio`).
QPixmap covering(const QImage &image, QSize size, qreal ratio)
{
    if (image.isNull() || size.isEmpty())
        return {};
    // Expanding lets the result exceed the target on one axis and crops nothing: a 1600 by 900
    // image for an 800 by 800 target becomes 1422 by 800. The plate's paintEvent centres the
    // overhang.
    const QSize target = (QSizeF(size) * ratio).toSize();
    QPixmap pixmap = QPixmap::fromImage(image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

// Takes the shorter way round a ring of eight, so the result is 0 to 4. The second modulo is
// needed because % keeps the sign in C++: -3 becomes 5, and the smaller of 5 and 3 is 3. An offset
// of 6 gives 2.
int interstellarRemainingCorrections(int offset)
{
    const int o = ((offset % 8) + 8) % 8;
    return std::min(o, 8 - o);
}

QString interstellarRobotMessage(int offset, bool aligned, bool transiting)
{
    // Transit is tested before alignment because both flags can be set at once, and the message
    // about the passage has to win.
    if (transiting)
        return QStringLiteral("مسیر را نگه می\u200Cدارم؛ وارد افق رویداد می\u200Cشویم.");
    if (aligned)
        return QStringLiteral("پنجره پایدار است. مسیر عبور تأیید شد.");
    return faDigits(interstellarRemainingCorrections(offset)) + QStringLiteral(" اصلاح مداری باقی مانده است.");
}

InterstellarBlackHolePlate::InterstellarBlackHolePlate(QWidget *parent)
    : QWidget(parent), m_image(ExperienceAssets::picture(QLatin1String(kGargantua)))
{
    setObjectName(QStringLiteral("interstellar-real-black-hole"));
    // This attribute tells Qt not to clear behind the widget, so paintEvent has to fill the whole
    // rectangle even when there is no picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void InterstellarBlackHolePlate::setValues(double transit, double ambient)
{
    // refresh calls this on each animation tick; equal values mean the same picture, so nothing is
    // repainted.
    if (transit == m_transit && ambient == m_ambient)
        return;
    m_transit = transit;
    m_ambient = ambient;
    update();
}

void InterstellarBlackHolePlate::resizeEvent(QResizeEvent *)
{
    const qreal ratio = devicePixelRatioF();
    // The costly smooth scaling happens here, once per resize. Frames only move and zoom the
    // finished pixmap.
    m_covering = covering(m_image, size(), ratio);
    // Both scrims stand still: painted once per size.
    m_scrims = QPixmap((QSizeF(size()) * ratio).toSize().expandedTo({1, 1}));
    m_scrims.setDevicePixelRatio(ratio);
    m_scrims.fill(Qt::transparent);
    // The pixmap is at least 1 by 1 even for an empty widget, since QPainter cannot begin on a
    // null one.
    QPainter p(&m_scrims);
    const QRectF box = rect();
    p.fillRect(box, ExperienceKit::linearGradient(box, {-1, 0}, {1, 0},
                                                  {color(0xD903070C), color(0x8503070C), color(0x1203070C)}, {0, 0.32, 0.78}));
    // The last two stops are both transparent, so from 0.35 of its run onward this second scrim
    // adds nothing to the first.
    p.fillRect(box, ExperienceKit::linearGradient(box, {0, 1}, {0, -1}, {color(kSpace, 0.92), Qt::transparent, Qt::transparent},
                                                  {0, 0.35, 1}));
}

void InterstellarBlackHolePlate::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), color(kSpace));
    if (!m_covering.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Zoom goes from 1 at the start of the transit to 3.55 at its end, slowly at first because
        // of the ease-in curve.
        const double zoom = 1 + 2.55 * ExperienceKit::curveAt(Curve::EaseInCubic, m_transit);
        // One sine wave per ambient cycle, up to 3 pixels each way: ambient 0.25 gives 3 at rest
        // and 1.5 halfway through the transit. Ambient 0 and 1 give the same position, so a
        // repeating cycle joins without a jump.
        const double sway = std::sin(2 * kPi * m_ambient) * 3 * (1 - m_transit);
        const QPointF pivot(0.69 * width(), 0.45 * height());
        painter.translate(sway, 0);
        // Moving the pivot to the origin, scaling and moving back keeps that point still while the
        // picture grows around it. In an 800 by 600 plate it is (552, 270).
        painter.translate(pivot);
        painter.scale(zoom, zoom);
        painter.translate(-pivot);
        // The pixmap counts device pixels, so they are divided by its ratio before centring. A
        // picture 1422 wide in a plate 800 wide starts at x = -311.
        const QSizeF shown = QSizeF(m_covering.size()) / m_covering.devicePixelRatio();
        painter.drawPixmap(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), m_covering);
        // The scrims belong to the widget and not to the picture, so the zoom and sway are dropped
        // before they are drawn.
        painter.resetTransform();
    }
    painter.drawPixmap(0, 0, m_scrims);
}

InterstellarAlignmentScene::InterstellarAlignmentScene(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("interstellar-black-hole"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // No background is filled, so the plate shows through wherever paintAlignment draws nothing.
    setAttribute(Qt::WA_NoSystemBackground);
}

void InterstellarAlignmentScene::setFrame(const AlignmentFrame &frame)
{
    if (frame == m_frame)
        return;
    m_frame = frame;
    update();
}

void InterstellarAlignmentScene::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintAlignment(painter, size(), m_frame);
}

MissionRobotAssistant::MissionRobotAssistant(QWidget *parent)
    : QWidget(parent), m_robot(ExperienceAssets::picture(QLatin1String(kMissionRobot)))
{
    setObjectName(QStringLiteral("interstellar-mission-robot"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(kRobotWidth, kRobotHeight);
    auto *panel = new MissionPanel(color(0xE609121B), color(kSteel, 0.62), 10, this);
    panel->setObjectName(QStringLiteral("interstellar-robot-speech"));
    m_panel = panel;
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(13, 10, 13, 11);
    column->setSpacing(5);
    column->addWidget(label(QStringLiteral("TARS // NAVIGATION"), textFont(9, QFont::Black, 1.5), color(kAmber), true));
    m_message = label({}, textFont(12, QFont::Bold), color(kOffWhite));
    m_message->setMaxLines(2);
    column->addWidget(m_message);
    m_fade = new QGraphicsOpacityEffect(this);
    m_fade->setEnabled(false);
    setGraphicsEffect(m_fade);
    // No layout places the speech panel inside the robot, so this first call gives it its position
    // as well as its text.
    setState(0, false, false, 0);
}

QString MissionRobotAssistant::message() const
{
    return interstellarRobotMessage(m_offset, m_aligned, m_transiting);
}

double MissionRobotAssistant::opacity() const
{
    // Fully opaque until transit 0.7, then down to 0 at 1; transit 0.85 gives 0.5.
    return 1 - ExperienceKit::interval(m_transit, 0.7, 1);
}

void MissionRobotAssistant::setState(int offset, bool aligned, bool transiting, double transit)
{
    // Compared before the fields are overwritten. Only the offset and the transit move the figure;
    // a change of alignment alters the text and the border, which belong to child widgets.
    const bool moved = offset != m_offset || transiting != m_transiting || (transiting && transit != m_transit);
    m_offset = offset;
    m_aligned = aligned;
    m_transiting = transiting;
    // Held at 0 outside a transit, so a leftover value cannot leave the robot faded.
    m_transit = transiting ? transit : 0;
    const QString text = message();
    m_message->setText(text);
    setAccessibleName(QStringLiteral("ربات راهنما: ") + text);
    static_cast<MissionPanel *>(m_panel)->setBorder(color(aligned ? kAmber : kSteel, 0.62));
    // The text wraps, so the height is asked for at the panel's fixed width of 236. A layout that
    // has no height for a width returns -1, and the size hint is used instead.
    const int panelHeight = m_panel->layout()->heightForWidth(236) > 0 ? m_panel->layout()->heightForWidth(236)
                                                                        : m_panel->sizeHint().height();
    // The bottom edge stays at 166, 54 above the robot's lower edge, and longer text grows upward:
    // a panel 60 high starts at 106.
    m_panel->setGeometry(88, kRobotHeight - 54 - panelHeight, 236, panelHeight);
    // Only while it fades does the robot go through an off-screen layer.
    const double alpha = opacity();
    m_fade->setEnabled(alpha < 1);
    m_fade->setOpacity(alpha);
    if (moved)
        update();
}

void MissionRobotAssistant::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The speech panel's shadow, within the robot's own box.
    painter.setPen(Qt::NoPen);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(m_panel->geometry()), 10, 10);
    // A parent paints before its children, so this shadow ends up beneath the speech panel and
    // shows only where it sticks out, 3 pixels lower.
    painter.fillPath(shape.translated(0, 3), QColor(0, 0, 0, 90));
    if (m_robot.isNull())
        return;
    const QRectF box(0, kRobotHeight - 210, 104, 210);
    // The figure keeps its proportions and stands on the lower edge: a 500 by 700 picture becomes
    // 104 by 145.6.
    const QSizeF fitted = QSizeF(m_robot.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF image(box.center().x() - fitted.width() / 2, box.bottom() - fitted.height(), fitted.width(), fitted.height());
    const QPointF pivot(box.center().x(), box.bottom());
    // The robot sinks by up to 22 pixels over the transit.
    painter.translate(0, m_transiting ? 22 * m_transit : 0);
    painter.translate(pivot);
    // The lean is 0.008 radians per step away from offset 4, turned into degrees for QPainter.
    // Offset 4 stands upright, 0 leans by about -1.8 degrees and 7 by about 1.4. The pivot is at
    // the feet, so they stay in place.
    painter.rotate((m_offset - 4) * 0.008 * 180 / kPi);
    painter.translate(-pivot);
    painter.drawImage(image, m_robot);
}

OrbitControlPanel::OrbitControlPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("interstellar-orbit-controls"));
    setLayoutDirection(Qt::RightToLeft);
    m_right = new MissionButton(MissionButton::Kind::Outlined, appIcon(AppIcon::RotateRightRounded), QStringLiteral("راست"),
                                QStringLiteral("interstellar-rotate-right"), this);
    m_left = new MissionButton(MissionButton::Kind::Outlined, appIcon(AppIcon::RotateLeftRounded), QStringLiteral("چپ"),
                               QStringLiteral("interstellar-rotate-left"), this);
    // Forward on a right-to-left page points left.
    m_pass = new MissionButton(MissionButton::Kind::Filled, appIcon(AppIcon::ArrowForwardRounded), QStringLiteral("عبور"),
                               QStringLiteral("interstellar-pass-button"), this);
    // The panel only reports the wish to turn, +1 for right and -1 for left. A callback that has
    // not been set is skipped.
    connect(m_right, &QAbstractButton::clicked, this, [this] {
        if (onRotate)
            onRotate(1);
    });
    connect(m_left, &QAbstractButton::clicked, this, [this] {
        if (onRotate)
            onRotate(-1);
    });
    connect(m_pass, &QAbstractButton::clicked, this, [this] {
        // Alignment is tested here as well as through the button's enabled state, so a click
        // cannot start the passage while m_aligned is false.
        if (m_aligned && onPass)
            onPass();
    });

    // Status and hint share one widget, so arrange can move them together between the two layouts.
    m_statusColumn = new QWidget(this);
    auto *column = new QVBoxLayout(m_statusColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    m_status = label({}, textFont(14, QFont::ExtraBold), color(kOffWhite));
    m_status->setObjectName(QStringLiteral("interstellar-alignment-status"));
    m_status->setAlignment(Qt::AlignCenter);
    column->addWidget(m_status);
    ElidedLabel *hint = label(QStringLiteral("کلیدهای جهت نیز فعال هستند"), textFont(11, QFont::Normal), color(kSteel, 0.88));
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    // setAligned returns early when nothing changes. Starting from the opposite value makes this
    // first call set the status text and disable the pass button.
    m_aligned = true;
    setAligned(false);
    arrange();
}

QAbstractButton *OrbitControlPanel::rotateRight() const { return m_right; }
QAbstractButton *OrbitControlPanel::rotateLeft() const { return m_left; }
QAbstractButton *OrbitControlPanel::passButton() const { return m_pass; }

void OrbitControlPanel::setAligned(bool aligned)
{
    if (aligned == m_aligned)
        return;
    m_aligned = aligned;
    m_status->setText(aligned ? QStringLiteral("مدار هم\u200Cتراز است") : QStringLiteral("شکاف\u200Cهای نور را هم\u200Cراستا کن"));
    m_status->setColor(aligned ? color(kLightAmber) : color(kOffWhite));
    m_pass->setEnabled(aligned);
    update();
}

void OrbitControlPanel::arrange()
{
    // The text scale is the panel's font against the 14-pixel body text.
    const double textScale = QFontInfo(font()).pixelSize() / 14.0;
    // This amounts to a font larger than 20 pixels: 16 keeps the single row, 24 stacks the status
    // above the buttons.
    const bool stacked = textScale * 14 > 20;
    // m_arranged lets the first call through even when the wanted arrangement equals the initial
    // value of m_stacked.
    if (m_arranged && stacked == m_stacked)
        return;
    m_arranged = true;
    m_stacked = stacked;
    // Looked up before a new row with the same name is made. It is null on the first call and
    // after the unstacked arrangement, and deleting null does nothing.
    QWidget *oldRow = findChild<QWidget *>(QStringLiteral("interstellar-orbit-buttons"), Qt::FindDirectChildrenOnly);
    // In the stacked arrangement the buttons are children of the old row. They are moved back to
    // the panel first, or deleting that row would delete them too.
    for (QWidget *w : {static_cast<QWidget *>(m_right), static_cast<QWidget *>(m_left), static_cast<QWidget *>(m_pass), m_statusColumn})
        w->setParent(this);
    // A widget takes only one layout at a time, so the old one has to go before the next is
    // installed. Deleting a layout leaves its widgets alive.
    delete layout();
    delete oldRow;
    if (stacked) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(14, 14, 14, 14);
        column->setSpacing(10);
        column->addWidget(m_statusColumn);
        auto *row = new QWidget(this);
        row->setObjectName(QStringLiteral("interstellar-orbit-buttons"));
        auto *flow = new FlowLayout(row, 8, 8);
        flow->setRunAlignment(FlowLayout::RunAlignment::Center);
        for (QWidget *button : {static_cast<QWidget *>(m_right), static_cast<QWidget *>(m_left), static_cast<QWidget *>(m_pass)})
            flow->addWidget(button);
        column->addWidget(row);
    } else {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(0);
        // The panel runs right to left, so the first widget added stands at the right edge and the
        // pass button at the left.
        row->addWidget(m_right);
        row->addSpacing(8);
        row->addWidget(m_left);
        row->addSpacing(14);
        row->addWidget(m_statusColumn, 1);
        row->addSpacing(14);
        row->addWidget(m_pass);
    }
    // setParent hides a widget that it moves to another parent, so the pieces are shown again once
    // they are placed.
    for (QWidget *w : {static_cast<QWidget *>(m_right), static_cast<QWidget *>(m_left), static_cast<QWidget *>(m_pass), m_statusColumn})
        w->show();
    // The overlay has no layout of its own, so this reaches it as a LayoutRequest event, and it
    // then fits the panel's new height.
    updateGeometry();
}

// The overlay asks for this height before placing the panel. Stacked buttons may wrap, so a narrow
// panel can need more height than a wide one.
int OrbitControlPanel::heightForWidth(int width) const
{
    if (layout() && layout()->hasHeightForWidth())
        return layout()->totalHeightForWidth(width);
    return layout() ? layout()->totalSizeHint().height() : 0;
}

void OrbitControlPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The choice between row and stack depends on the font alone, so no other change needs a new
    // arrangement.
    if (event->type() == QEvent::FontChange)
        arrange();
}

void OrbitControlPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_aligned ? color(kAmber, 0.76) : color(kSteel, 0.42), 1));
    painter.setBrush(color(0xEB08111B));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

OrbitalAlignmentOverlay::OrbitalAlignmentOverlay(QVariantAnimation *ambient, QVariantAnimation *transit, QWidget *parent)
    : QWidget(parent), m_ambient(ambient), m_transit(transit)
{
    setObjectName(QStringLiteral("interstellar-alignment-overlay"));
    // Opaque, so its frames never repaint the page beneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setLayoutDirection(Qt::RightToLeft);
    // Siblings stack in the order they are created: the plate at the bottom, the scene over it,
    // then the robot, the title and the controls.
    m_plate = new InterstellarBlackHolePlate(this);
    m_scene = new InterstellarAlignmentScene(this);
    m_robot = new MissionRobotAssistant(this);
    m_title = new MissionLabel(QStringLiteral("ORBITAL WINDOW"), QStringLiteral("پنجرهٔ هم\u200Cترازی"), this);
    auto *close = new RoundIconButton(appIcon(AppIcon::CloseRounded), color(kOffWhite), color(0xA60A121C), color(kSteel, 0.54), 44, this);
    close->setObjectName(QStringLiteral("interstellar-alignment-close"));
    close->setToolTip(QStringLiteral("انصراف و بازگشت"));
    close->setAccessibleName(close->toolTip());
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    m_close = close;
    m_controls = new OrbitControlPanel(this);
    // The panel's callbacks are wrapped and not copied, so the owner can set or replace onRotate
    // and onPass after construction.
    m_controls->onRotate = [this](int delta) {
        if (onRotate)
            onRotate(delta);
    };
    m_controls->onPass = [this] {
        if (onPass)
            onPass();
    };
    auto *status = new MissionPanel(color(0xD9091119), color(kAmber, 0.62), 10, this);
    status->setObjectName(QStringLiteral("interstellar-transit-status"));
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(22, 14, 22, 14);
    statusRow->addWidget(label(QStringLiteral("در حال عبور از پنجرهٔ مداری…"), textFont(14, QFont::ExtraBold), color(kLightAmber)));
    status->hide();
    m_status = status;
    // A graphics effect can serve only one widget, so the controls and the status each have their
    // own. Both stay off except during the cross-fade.
    m_controlsFade = new QGraphicsOpacityEffect(this);
    m_controlsFade->setEnabled(false);
    m_controls->setGraphicsEffect(m_controlsFade);
    m_statusFade = new QGraphicsOpacityEffect(this);
    m_statusFade->setEnabled(false);
    m_status->setGraphicsEffect(m_statusFade);

    m_angleAnimation = new QVariantAnimation(this);
    m_angleAnimation->setDuration(kAngleMs);
    m_angleAnimation->setEasingCurve(ExperienceKit::easing(Curve::EaseOutCubic));
    connect(m_angleAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toDouble();
        refresh();
    });
    m_switch = ExperienceAnimation::controller(this, kSwitchMs);
    connect(m_switch, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The value is the opacity of the incoming piece, and the outgoing one gets the rest: 0.3
        // and 0.7. m_transiting tells which is which, so it has to be updated before the switch
        // starts.
        const double v = value.toDouble();
        (m_transiting ? m_statusFade : m_controlsFade)->setOpacity(v);
        (m_transiting ? m_controlsFade : m_statusFade)->setOpacity(1 - v);
    });
    // Reached only when the fade runs to its end, not after stop(). The outgoing piece is hidden
    // here, so it no longer takes clicks.
    connect(m_switch, &QAbstractAnimation::finished, this, [this] {
        m_controlsFade->setEnabled(false);
        m_statusFade->setEnabled(false);
        m_controls->setVisible(!m_transiting);
        m_status->setVisible(m_transiting);
    });
    for (QVariantAnimation *animation : {ambient, transit})
        connect(animation, &QVariantAnimation::valueChanged, this, &OrbitalAlignmentOverlay::refresh);
}

MissionRobotAssistant *OrbitalAlignmentOverlay::robot() const
{
    // Null when the window is too narrow for the robot. isVisibleTo ignores whether the overlay
    // itself is on screen yet.
    return m_robot->isVisibleTo(this) ? m_robot : nullptr;
}

QWidget *OrbitalAlignmentOverlay::bottomPiece() const
{
    // During the cross-fade both pieces are shown, so neither counts as the current one.
    if (m_switch->state() == QAbstractAnimation::Running)
        return nullptr;
    return m_transiting ? m_status : static_cast<QWidget *>(m_controls);
}

// The offset is expected within 0 to 7. Alignment is tested as exactly 0, while the count of
// remaining corrections wraps, so 8 would read as no corrections left and still not be aligned.
void OrbitalAlignmentOverlay::setState(int offset, bool transiting, bool reduceMotion)
{
    m_reduceMotion = reduceMotion;
    // One step is an eighth of a turn, so offset 2 gives half of pi.
    const double target = offset * kPi / 4;
    if (!m_started) {
        // The first state is taken over without a turn, so the ring opens already in place.
        m_started = true;
        m_angle = target;
    } else if (target != m_targetAngle) {
        // Not unwrapped: from 7 to 0 the ring turns back through most of a turn.
        m_angleAnimation->stop();
        if (reduceMotion) {
            m_angle = target;
        } else {
            // Starts from the angle now shown, so a press in the middle of a turn carries on from
            // there without a jump.
            m_angleAnimation->setStartValue(m_angle);
            m_angleAnimation->setEndValue(target);
            m_angleAnimation->start();
        }
    } else if (reduceMotion && m_angleAnimation->state() == QAbstractAnimation::Running) {
        // The target is unchanged but reduced motion was switched on during the turn, so the ring
        // goes straight to its end.
        m_angleAnimation->stop();
        m_angle = target;
    }
    m_targetAngle = target;
    m_offset = offset;
    m_controls->setAligned(offset == 0);
    if (transiting != m_transiting) {
        // Set before switchBottom, because the handlers of m_switch read it to tell the incoming
        // piece from the outgoing one.
        m_transiting = transiting;
        switchBottom(transiting);
    }
    // Needed even without a turn: under reduced motion no angle tick follows to bring the new
    // state to the children.
    refresh();
}

void OrbitalAlignmentOverlay::switchBottom(bool transiting)
{
    // stop() does not emit finished, so a fade cut short leaves its effects enabled and both
    // pieces shown. Each path below sets all of that anew.
    m_switch->stop();
    // With reduced motion, or while the overlay is not on screen, the pieces swap at once.
    if (m_reduceMotion || !isVisible()) {
        m_controlsFade->setEnabled(false);
        m_statusFade->setEnabled(false);
        m_controls->setVisible(!transiting);
        m_status->setVisible(transiting);
        return;
    }
    m_controls->show();
    m_status->show();
    m_controlsFade->setEnabled(true);
    m_statusFade->setEnabled(true);
    // The outgoing piece starts at full opacity and the incoming one at 0, set before the start so
    // that no frame shows both in full.
    m_controlsFade->setOpacity(transiting ? 1 : 0);
    m_statusFade->setOpacity(transiting ? 0 : 1);
    m_switch->start();
}

void OrbitalAlignmentOverlay::refresh()
{
    // The transit animation is read only during a transit, so a value left in it cannot zoom the
    // plate at other times. Reduced motion holds ambient at 0, which also stops the plate's sway.
    const double t = m_transiting ? valueOf(m_transit) : 0;
    const double a = m_reduceMotion ? 0 : valueOf(m_ambient);
    m_plate->setValues(t, a);
    m_scene->setFrame({m_angle, a, t, m_offset == 0});
    m_robot->setState(m_offset, m_offset == 0, m_transiting, t);
}

void OrbitalAlignmentOverlay::relayout()
{
    const int w = width(), h = height();
    m_plate->setGeometry(rect());
    m_scene->setGeometry(rect());
    // The window's width decides here, not the overlay's own.
    const bool wide = window()->width() >= kRobotMinWidth;
    m_robot->setVisible(wide);
    // The robot's lower edge stays 124 above the overlay's: at a height of 800 its top is at 456.
    m_robot->move(26, h - 124 - m_robot->height());

    constexpr int margin = 18;
    const QSize title = m_title->sizeHint();
    // setGeometry and move are not mirrored on a right-to-left page, so these are plain
    // coordinates: the title at the upper right, the close button at the upper left, centred on
    // the title's height.
    m_title->setGeometry(w - margin - title.width(), margin, title.width(), title.height());
    m_close->move(margin, margin + (title.height() - m_close->height()) / 2);

    // At most 620 wide and never negative: a width of 700 gives 620, 400 gives 364 and 20 gives 0.
    const int controlsWidth = std::max(0, std::min(620, w - 2 * margin));
    const int controlsHeight = m_controls->heightForWidth(controlsWidth);
    m_controls->setGeometry((w - controlsWidth) / 2, h - margin - controlsHeight, controlsWidth, controlsHeight);
    const QSize status = m_status->sizeHint();
    // Centred on the same lower margin as the controls, so one fades into the other in place.
    m_status->setGeometry((w - status.width()) / 2, h - margin - status.height(), status.width(), status.height());
}

void OrbitalAlignmentOverlay::resizeEvent(QResizeEvent *)
{
    relayout();
}

void OrbitalAlignmentOverlay::showEvent(QShowEvent *)
{
    // The width of the window, which decides on the robot, may have changed since the last resize
    // of the overlay, so everything is placed again.
    relayout();
}

bool OrbitalAlignmentOverlay::event(QEvent *event)
{
    // A child whose size changed (the controls restacked, a label's text) asks for a new layout.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    // The base class still gets the event, layout requests included, since it sends paint, resize
    // and show events on to their handlers.
    return QWidget::event(event);
}

void OrbitalAlignmentOverlay::paintEvent(QPaintEvent *)
{
    // The plate covers every pixel; this is the ground until it is laid out.
    QPainter(this).fillRect(rect(), color(kSpace));
}
