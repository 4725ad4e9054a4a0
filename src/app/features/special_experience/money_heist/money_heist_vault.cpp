/*
 * Builds and paints the vault screen, from the ring controls to the door that slides away. State
 * flows one way: setCode hands the code to the door, the briefing and the panel, while clicks
 * leave through the MoneyVaultActions callbacks and change nothing here until new state is passed
 * in. Two animations received from outside drive the motion, the opening one through tick and the
 * ambient one through ambientTick. place computes the door's resting box and then calls tick,
 * which offsets the door from that box, so a change of layout has to go through place.
 */
#include "features/special_experience/money_heist/money_heist_vault.h"

#include "core/utils.h"
#include "features/special_experience/experience_assets.h"
#include "features/special_experience/experience_kit.h"
#include "shared/controls.h"
#include "shared/flow_layout.h"
#include "shared/icons.h"
#include "shared/scroll_content.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace MoneyHeistColors;
using ExperienceKit::Curve;

namespace {

constexpr int kMargin = 18;
constexpr int kPanelMaxWidth = 940;
constexpr int kPanelMaxHeight = 330;
// Has to match MoneyHeistExperience::kOpenMs, 1900 ms; the opening spinner uses it to turn
// progress into seconds.
constexpr double kOpeningSeconds = 1.9;

// A null animation reads as 0, the resting state.
double valueOf(const QVariantAnimation *animation)
{
    return animation ? animation->currentValue().toDouble() : 0;
}

// Flutter-style alignment: (-1, -1) puts `size` at the top left of `area`, (1, 1) at its bottom right.
QRectF aligned(const QRectF &area, QSizeF size, QPointF alignment)
{
    // Half the free room is multiplied by 1 + alignment: a 400 wide box in a 1000 wide area at
    // 0.58 starts at 300 * 1.58 = 474.
    const qreal x = area.left() + (area.width() - size.width()) / 2 * (1 + alignment.x());
    const qreal y = area.top() + (area.height() - size.height()) / 2 * (1 + alignment.y());
    return {QPointF(x, y), size};
}

// Fits the whole image inside the box at its own ratio. AlignBottom is the one flag that is read;
// otherwise the image is centred both ways.
QRectF contained(QSizeF image, const QRectF &box, Qt::Alignment alignment)
{
    const QSizeF fitted = image.scaled(box.size(), Qt::KeepAspectRatio);
    qreal x = box.center().x() - fitted.width() / 2;
    qreal y = box.center().y() - fitted.height() / 2;
    if (alignment & Qt::AlignBottom)
        y = box.bottom() - fitted.height();
    return {QPointF(x, y), fitted};
}

const QString kMaskPicture = QStringLiteral(":/assets/money_heist/velmo-mask.png");
const QString kChamberPicture = QStringLiteral(":/assets/money_heist/vault-chamber.png");

// A button drawn by a function of its own state.
class PaintedButton : public QAbstractButton {
public:
    using Painter = std::function<void(QPainter &, const PaintedButton &)>;
    // The painter is called without a check, so it must not be empty. With an empty tip the button
    // gets no tooltip or accessible name here, and the creator sets one where it is wanted.
    PaintedButton(const QString &name, const QString &tip, QSize size, Painter painter, QWidget *parent)
        : QAbstractButton(parent), m_painter(std::move(painter)), m_size(size)
    {
        setObjectName(name);
        if (!tip.isEmpty()) {
            setToolTip(tip);
            setAccessibleName(tip);
        }
        setCursor(Qt::PointingHandCursor);
        // Clicking a button leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override { return m_size; }
    bool hovered() const { return underMouse(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_painter(painter, *this);
    }
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        // The painters read hovered() as they draw, so a change of hover needs a repaint to show.
        update();
    }
    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    Painter m_painter;
    QSize m_size;
};

// Tints the shape while the button is pressed or hovered, the press winning. Call it after the
// button's background and before its icon or text, or the tint is covered or lies over them.
void paintInk(QPainter &p, const PaintedButton &button, const QPainterPath &shape)
{
    if (button.isDown())
        p.fillPath(shape, withAlpha(boneWhite, 0.14));
    else if (button.hovered())
        p.fillPath(shape, withAlpha(boneWhite, 0.07));
}

// The plan chip's pieces, laid out right to left within `width`: the label, then each value with room
// around the separators. Drawn as one string, the heavy face's narrow spaces and round bullet let
// "۲ • ۴ • ۱" run together into what reads as one number: the Persian zero is itself a dot, so no dot
// or ring can part the values; a faint rule taller than the digits can.
constexpr qreal kPlanPadding = 12;
constexpr qreal kPlanLabelGap = 8;
constexpr qreal kPlanSeparatorGap = 9;
constexpr qreal kPlanSeparator = 1;   // the rule's width

// Positions within the chip, measured from its top left corner once planChipPieces returns. There
// is one separator fewer than there are values.
struct PlanChipPieces {
    QRectF label;
    QList<QRectF> values;
    QList<QPointF> separators;   // rule centres
    qreal width = 0;
};

// Lays the pieces out from the right edge at negative x and shifts them by the total width at the
// end, as that width is unknown until the last piece. With a 40 px label and three 10 px values
// the width is 140, the label spans 88 to 128 and the first value 70 to 80.
PlanChipPieces planChipPieces(const QFont &font, const QString &label, const QStringList &values, qreal height)
{
    const QFontMetricsF metrics(font);
    PlanChipPieces pieces;
    qreal x = 0;   // from the right edge, growing leftwards
    // Reserves a box at the current position and moves x past it, so the order of the calls is the
    // order from right to left.
    const auto take = [&](qreal width) {
        const QRectF box(-x - width, 0, width, height);
        x += width;
        return box;
    };
    x += kPlanPadding;
    pieces.label = take(metrics.horizontalAdvance(label));
    x += kPlanLabelGap;
    for (int i = 0; i < values.size(); ++i) {
        if (i > 0) {
            x += kPlanSeparatorGap;
            pieces.separators.append(take(kPlanSeparator).center());
            x += kPlanSeparatorGap;
        }
        pieces.values.append(take(metrics.horizontalAdvance(values[i])));
    }
    x += kPlanPadding;
    // Rounded up to a whole pixel, so the later cast to int for the chip's size loses nothing. The
    // spare fraction ends up in the left padding.
    pieces.width = std::ceil(x);
    // Move the boxes from the right edge's frame into the chip's.
    const qreal shift = pieces.width;
    pieces.label.translate(shift, 0);
    for (QRectF &box : pieces.values)
        box.translate(shift, 0);
    for (QPointF &centre : pieces.separators)
        centre.rx() += shift;
    return pieces;
}

} // namespace

double moneyInterval(double t, double start)
{
    // Stretches the part from start to 1 over 0 to 1: with start 0.82, t of 0.91 gives 0.5 and
    // anything earlier gives 0. A start of 1 would divide by zero.
    return std::clamp((t - start) / (1 - start), 0.0, 1.0);
}

MoneyVaultLayout moneyVaultLayout(const QRectF &area)
{
    MoneyVaultLayout layout;
    layout.wide = area.width() >= 900;
    const qreal wanted = layout.wide ? 0.4 * area.width() : 320;
    // The door takes the smaller of the wanted width and 94 percent of the height, then the limits
    // apply. An area of 1000 by 600 gives 400, and 1200 by 400 gives 376. The floor of 210 holds
    // even when the area is lower than that, so the door can then reach past it.
    layout.door = std::clamp<qreal>(std::min(wanted, 0.94 * area.height()), 210, 430);
    const QSizeF door(layout.door, layout.door);
    layout.doorBox = layout.wide ? aligned(area, door, {0.58, -0.04}) : aligned(area, door, {0, 0});
    if (layout.wide)
        layout.briefing = aligned(area, QSizeF(330, 176), {-0.82, 0.52});
    return layout;
}

MoneyVaultDoor::MoneyVaultDoor(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("money-heist-vault-door"));
    // The door is display only; clicks pass through it, and the code is changed with the ring
    // controls.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MoneyVaultDoor::setCode(const MoneyVaultCode &code)
{
    const MoneyVaultDoorPainter next{code.values, code.selected, code.wrong};
    // An unchanged code keeps the cached picture. Otherwise the cache is dropped and rebuilt at
    // the next paint, since paintEvent checks it for size but not for content.
    if (!next.shouldRepaint(m_painter))
        return;
    m_painter = next;
    m_cache = QPixmap();
    update();
}

void MoneyVaultDoor::setOpening(double progress)
{
    if (progress == m_progress)
        return;
    // Progress moves, turns and fades the finished picture, so the cache stays valid here.
    m_progress = progress;
    update();
}

double MoneyVaultDoor::opacity() const
{
    // Fully opaque until 0.82, then fading to nothing at 1; at 0.91 the door is half gone.
    return 1 - moneyInterval(m_progress, 0.82);
}

void MoneyVaultDoor::paintEvent(QPaintEvent *)
{
    const qreal dpr = devicePixelRatioF();
    // Sizes are compared in device pixels, so a resize and a move to a screen with another scale
    // both trigger a redraw.
    if (m_cache.isNull() || m_cache.size() != size() * dpr) {
        m_cache = QPixmap(size() * dpr);
        m_cache.setDevicePixelRatio(dpr);
        m_cache.fill(Qt::transparent);
        QPainter cache(&m_cache);
        m_painter.paint(cache, size());
        ++m_renders;
    }
    const double e = ExperienceKit::curveAt(Curve::EaseInOutCubic, m_progress);
    QPainter painter(this);
    painter.setOpacity(opacity());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, e > 0);
    const QPointF c(width() / 2.0, height() / 2.0);
    painter.translate(c);
    // The eased progress turns the door by at most 0.055 radians, about 3.2 degrees. The sideways
    // slide is not done here: the overlay moves the whole widget.
    painter.rotate(e * 0.055 * 180 / std::numbers::pi);
    painter.translate(-c);
    painter.drawPixmap(0, 0, m_cache);
}

ProfessorBriefing::ProfessorBriefing(QWidget *parent)
    : QWidget(parent), m_mask(ExperienceAssets::picture(kMaskPicture))
{
    setObjectName(QStringLiteral("money-heist-professor-briefing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // moneyVaultLayout places the briefing with the same 330 by 176, so both must change together.
    setFixedSize(330, 176);
}

void ProfessorBriefing::setState(bool aligned, bool flagged)
{
    if (aligned == m_aligned && flagged == m_flagged)
        return;
    m_aligned = aligned;
    m_flagged = flagged;
    update();
}

QString ProfessorBriefing::message() const
{
    // A flagged ring takes precedence over an aligned code, so the warning shows for as long as
    // flags are set.
    if (m_flagged)
        return QStringLiteral("رمز با نقشه همخوان نیست؛ فقط حلقه\u200Cهای قرمز را اصلاح کن.");
    if (m_aligned)
        return QStringLiteral("قفل\u200Cها هم\u200Cترازند. فرمان بازشدن را صادر کن.");
    return QStringLiteral("آرام پیش برو؛ هر حلقه را طبق نقشه تنظیم کن.");
}

QColor ProfessorBriefing::bubbleBorder() const
{
    return withAlpha(m_flagged ? alarmRed : brass, 0.72);
}

void ProfessorBriefing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The mask stands on the widget's bottom edge in a slot 116 wide. The bubble starts at x 90
    // and is painted later, so it overlaps the slot by 26 px.
    if (!m_mask.isNull())
        p.drawImage(contained(m_mask.size(), QRectF(0, height() - 166, 116, 166), Qt::AlignBottom), m_mask);

    const QFont heading = moneyHeistFont(9, QFont::Black, 1.4);
    const QFont body = moneyHeistFont(12, QFont::Bold);
    // The 28 is the 14 px inset on each side of the bubble, as used for the text further down;
    // wrapping with another width would break lines in the wrong places.
    const int textWidth = 236 - 28;
    const QStringList lines = elidedTextLines(message(), body, textWidth, 2, Qt::RightToLeft);
    const qreal lineHeight = 12 * 1.55;
    // The height follows the number of text lines, each 18.6 px. The bubble's bottom stays 28 px
    // above the widget's, so a second line makes it grow upwards.
    const qreal bubbleHeight = 12 + QFontMetricsF(heading).height() + 5 + lines.size() * lineHeight + 12;
    const QRectF bubble(90, height() - 28 - bubbleHeight, 236, bubbleHeight);
    QPainterPath shape;
    shape.addRoundedRect(bubble, 8, 8);
    ExperienceKit::paintBoxShadow(p, shape, {withAlpha(Qt::black, 0.5), {}, 18, 0});
    p.setPen(QPen(bubbleBorder(), 1));
    p.setBrush(QColor::fromRgba(0xF0141110));
    p.drawPath(shape);

    QRectF line = bubble.adjusted(14, 12, -14, 0);
    p.setFont(heading);
    p.setPen(brass);
    p.setLayoutDirection(Qt::LeftToRight);
    const qreal headingHeight = QFontMetricsF(heading).height();
    p.drawText(QRectF(line.left(), line.top(), line.width(), headingHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("THE PROFESSOR // PLAN"));
    p.setFont(body);
    p.setPen(boneWhite);
    // The Persian text needs a right-to-left base direction, which puts the closing full stop at
    // its left end.
    p.setLayoutDirection(Qt::RightToLeft);
    qreal y = line.top() + headingHeight + 5;
    for (const QString &text : lines) {
        p.drawText(QRectF(line.left(), y, line.width(), lineHeight), Qt::AlignRight | Qt::AlignVCenter, text);
        y += lineHeight;
    }
}

MoneyMissionLabel::MoneyMissionLabel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("money-heist-mission-label"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Measures with the same fonts, strings and insets that paintEvent uses: 14 px at each side, 9
// above and below and 2 between the lines. A change in one has to be made in the other, or the
// text no longer fits.
QSize MoneyMissionLabel::sizeHint() const
{
    const QFontMetrics top(moneyHeistFont(9, QFont::Black, 1.5));
    const QFontMetrics bottom(moneyHeistFont(15, QFont::Black));
    const int width = std::max(top.horizontalAdvance(QStringLiteral("OPERATION // ROYAL MINT")),
                               bottom.horizontalAdvance(QStringLiteral("رمز سه حلقه")));
    return {width + 28, top.height() + 2 + bottom.height() + 18};
}

void MoneyMissionLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(steelGrey, 0.48), 1));
    p.setBrush(QColor::fromRgba(0xEE131313));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const QFont top = moneyHeistFont(9, QFont::Black, 1.5);
    const QFont bottom = moneyHeistFont(15, QFont::Black);
    const qreal topHeight = QFontMetricsF(top).height();
    const QRectF inner = QRectF(rect()).adjusted(14, 9, -14, -9);
    p.setFont(top);
    p.setPen(alarmRed);
    p.setLayoutDirection(Qt::LeftToRight);
    p.drawText(QRectF(inner.left(), inner.top(), inner.width(), topHeight), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("OPERATION // ROYAL MINT"));
    p.setFont(bottom);
    p.setPen(boneWhite);
    p.setLayoutDirection(Qt::RightToLeft);
    p.drawText(QRectF(inner.left(), inner.top() + topHeight + 2, inner.width(), inner.height() - topHeight - 2),
               Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("رمز سه حلقه"));
}

// Builds the two arrow buttons and the centre around the callbacks. A click only reports the wish;
// the shown value stays as it is until setState brings a new one.
CodeRingControl::CodeRingControl(int index, std::function<void()> select, std::function<void()> previous,
                                 std::function<void()> next, QWidget *parent)
    : QWidget(parent), m_index(index), m_fromAccent(steelGrey), m_blend(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("money-heist-ring-control-%1").arg(index));
    setFixedSize(sizeHint());
    m_blend->setStartValue(0.0);
    m_blend->setEndValue(1.0);
    m_blend->setDuration(160);
    connect(m_blend, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));

    const auto chevron = [](bool left) {
        // Returns a painter that keeps its own copy of `left`, since the buttons paint long after
        // this constructor has ended.
        return [left](QPainter &p, const PaintedButton &button) {
            QPainterPath circle;
            circle.addEllipse(QRectF(button.rect()).adjusted(2, 2, -2, -2));
            paintInk(p, button, circle);
            paintIcon(p, left ? AppIcon::ChevronStart : AppIcon::ChevronEnd, QRectF(button.rect()).adjusted(8, 8, -8, -8),
                      boneWhite, false);
        };
    };
    const QString key = QStringLiteral("money-heist-ring-%1").arg(index);
    auto *before = new PaintedButton(key + QStringLiteral("-previous"), QStringLiteral("مقدار قبلی"), {40, 40}, chevron(true), this);
    auto *after = new PaintedButton(key + QStringLiteral("-next"), QStringLiteral("مقدار بعدی"), {40, 40}, chevron(false), this);
    // Reads m_value and m_wrong at paint time through `this`, which is why setState asks the
    // centre for a repaint. The button is a child of this control, so it does not outlive the
    // captured pointer.
    m_centre = new PaintedButton(key, QString(), {96, 56}, [this](QPainter &p, const PaintedButton &button) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(button.rect()), 6, 6);
        paintInk(p, button, shape);
        const QFont caption = moneyHeistFont(9, QFont::ExtraBold);
        const QFont digits = moneyHeistFont(22, QFont::Black);
        const qreal captionHeight = QFontMetricsF(caption).height();
        const qreal digitHeight = QFontMetricsF(digits).height();
        const qreal top = (button.height() - captionHeight - digitHeight) / 2;
        p.setFont(caption);
        p.setPen(steelGrey);
        p.drawText(QRectF(0, top, button.width(), captionHeight), Qt::AlignCenter,
                   QStringLiteral("حلقه ") + faDigits(m_index + 1));
        p.setFont(digits);
        p.setPen(m_wrong ? alarmRed : lightGold);
        p.drawText(QRectF(0, top + captionHeight, button.width(), digitHeight), Qt::AlignCenter, faDigits(m_value));
    }, this);
    connect(before, &QAbstractButton::clicked, this, [previous = std::move(previous)] { previous(); });
    connect(after, &QAbstractButton::clicked, this, [next = std::move(next)] { next(); });
    connect(m_centre, &QAbstractButton::clicked, this, [select = std::move(select)] { select(); });

    // From the start side: the previous value, the centre, the next value.
    auto *row = new QHBoxLayout(this);
    // The extra kGlowRoom leaves a band around the frame where the red glow can spread without
    // being cut by the widget's edge.
    row->setContentsMargins(6 + kGlowRoom, 4 + kGlowRoom, 6 + kGlowRoom, 4 + kGlowRoom);
    row->setSpacing(0);
    row->addWidget(before);
    row->addWidget(m_centre, 1);
    row->addWidget(after);
    // Comes last because setState already uses m_centre and m_blend.
    setState(0, false, false, true);
}

QColor CodeRingControl::accent() const
{
    // Wrong beats selected, as on the door's rings, so a selected ring with a wrong value still
    // shows red.
    return m_wrong ? alarmRed : m_selected ? brass : steelGrey;
}

// Takes the new state and starts a 160 ms blend of the frame when the selection or the flag
// changed. A change of value alone redraws the digits at once and leaves a running blend
// undisturbed.
void CodeRingControl::setState(int value, bool selected, bool wrong, bool reduceMotion)
{
    const bool looks = selected != m_selected || wrong != m_wrong;
    if (looks) {
        // The blend starts from whatever stands on screen now.
        const double t = m_blend->state() == QAbstractAnimation::Running ? valueOf(m_blend) : 1.0;
        // accent() still answers for the old state here, so this block has to run before the
        // members below are written. If a blend from width 1 to 2 is interrupted halfway, the next
        // one starts from 1.5 instead of jumping.
        const QColor now = accent();
        m_fromAccent = QColor::fromRgbF(m_fromAccent.redF() + (now.redF() - m_fromAccent.redF()) * t,
                                        m_fromAccent.greenF() + (now.greenF() - m_fromAccent.greenF()) * t,
                                        m_fromAccent.blueF() + (now.blueF() - m_fromAccent.blueF()) * t);
        m_fromWidth = m_fromWidth + ((m_selected ? 2 : 1) - m_fromWidth) * t;
    }
    m_value = value;
    m_selected = selected;
    m_wrong = wrong;
    // Screen readers get the ring's number counted from 1 and its current value, so the name is
    // rebuilt with each new state.
    setAccessibleName(QStringLiteral("حلقه ") + faDigits(m_index + 1) + QStringLiteral("، مقدار ") + faDigits(value));
    setProperty("selected", selected);
    if (looks) {
        m_blend->stop();
        if (reduceMotion)
            m_blend->setCurrentTime(m_blend->duration());
        else
            m_blend->start();
    }
    m_centre->update();
    update();
}

void CodeRingControl::paintEvent(QPaintEvent *)
{
    // A stopped blend counts as 1, so the frame at rest is drawn with the full accent and width,
    // not with the starting ones.
    const double t = m_blend->state() == QAbstractAnimation::Running ? valueOf(m_blend) : 1.0;
    const QColor to = accent();
    const QColor mixed = QColor::fromRgbF(m_fromAccent.redF() + (to.redF() - m_fromAccent.redF()) * t,
                                          m_fromAccent.greenF() + (to.greenF() - m_fromAccent.greenF()) * t,
                                          m_fromAccent.blueF() + (to.blueF() - m_fromAccent.blueF()) * t);
    const qreal width = m_fromWidth + ((m_selected ? 2 : 1) - m_fromWidth) * t;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(kGlowRoom, kGlowRoom, -kGlowRoom, -kGlowRoom);
    // The inset grows with half the stroke, so the frame's outer edge stays 1 px inside the glow
    // band whether the stroke is 1 or 2 wide.
    const QRectF box = area.adjusted(width / 2 + 1, width / 2 + 1, -width / 2 - 1, -width / 2 - 1);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    if (m_wrong) {
        const qreal ratio = devicePixelRatioF();
        if (m_glow.isNull() || m_glow.size() != size() * ratio) {
            // Blurred once per size and faded in by opacity, not blurred again with every step of the blend.
            QImage glow(size() * ratio, QImage::Format_ARGB32_Premultiplied);
            glow.setDevicePixelRatio(ratio);
            glow.fill(Qt::transparent);
            {
                // The inner scope ends this painter before the image is changed and converted
                // below; an image should not be altered while a painter is still active on it.
                QPainter glowPainter(&glow);
                glowPainter.setRenderHint(QPainter::Antialiasing);
                QPainterPath outline;
                outline.addRoundedRect(area.adjusted(1.5, 1.5, -1.5, -1.5), 8, 8);
                ExperienceKit::paintBoxShadow(glowPainter, outline, {withAlpha(vaultRed, 0.38), {}, 14, 0});
            }
            // The image is measured in device pixels, so the logical kGlowRoom is multiplied by
            // the ratio.
            ExperienceKit::fadeToEdges(glow, kGlowRoom * ratio);
            m_glow = QPixmap::fromImage(glow);
        }
        // The glow comes in with the blend when a ring is flagged. Clearing the flag skips this
        // branch, so the glow disappears at once while the frame's colour still blends.
        p.setOpacity(t);
        p.drawPixmap(0, 0, m_glow);
        p.setOpacity(1);
    }
    p.setPen(QPen(withAlpha(mixed, 0.84), width));
    p.setBrush(QColor::fromRgba(0xFF1B1918));
    p.drawPath(shape);
}

// Builds the panel as a scrollable column: status and plan chip on top, then the rings, then the
// open button. The callbacks capture `actions` by value, so the caller's object need not outlive
// this constructor.
VaultControlPanel::VaultControlPanel(const MoneyVaultActions &actions, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("money-heist-vault-controls"));
    m_content = new QWidget;
    m_scroll = seeThroughScrollArea(m_content, this);

    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_status = new ElidedLabel;
    m_status->setObjectName(QStringLiteral("money-heist-vault-status"));
    m_status->setTextFont(moneyHeistFont(15, QFont::Black));
    auto *hint = new ElidedLabel(QStringLiteral("کیبورد: بالا/پایین انتخاب حلقه، چپ/راست تنظیم"));
    hint->setTextFont(moneyHeistFont(11, QFont::Normal));
    hint->setColor(steelGrey);
    hint->setMaxLines(2);
    texts->addWidget(m_status);
    texts->addWidget(hint);
    top->addLayout(texts, 1);

    QStringList digits;
    // The same digits as MoneyHeistExperience::kPlan, written out a second time. If the two
    // differ, the chip shows a code that does not open the vault.
    for (int v : {2, 4, 1})
        digits << faDigits(v);
    // This joined string serves as the chip's accessible name; the chip itself is painted from the
    // separate pieces.
    m_planText = QStringLiteral("نقشه: ") + digits.join(QStringLiteral(" • "));
    const QFont planFont = moneyHeistFont(13, QFont::Black);
    const QString planLabel = QStringLiteral("نقشه:");
    const PlanChipPieces plan = planChipPieces(planFont, planLabel, digits, 32);
    // Captures copies of the font, the texts and the positions, which would otherwise be gone when
    // the chip is first painted.
    auto *chip = new PaintedButton(QStringLiteral("money-heist-plan-chip"), QString(), {}, [=](QPainter &p, const PaintedButton &b) {
        p.setPen(QPen(withAlpha(alarmRed, 0.52), 1));
        p.setBrush(withAlpha(vaultRed, 0.16));
        p.drawRoundedRect(QRectF(b.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        p.setFont(planFont);
        p.setPen(lightGold);
        p.drawText(plan.label, Qt::AlignCenter, planLabel);
        for (int i = 0; i < digits.size(); ++i)
            p.drawText(plan.values[i], Qt::AlignCenter, digits[i]);
        p.setPen(QPen(withAlpha(lightGold, 0.42), kPlanSeparator));
        // Each rule runs from 7 px below the top to 7 px above the bottom, 18 px in the 32 px
        // chip.
        for (const QPointF &centre : plan.separators)
            p.drawLine(QPointF(centre.x(), 7), QPointF(centre.x(), b.height() - 7));
    }, nullptr);
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    chip->setFixedSize(int(plan.width), 32);
    chip->setAccessibleName(m_planText);
    m_chip = chip;
    top->addWidget(chip, 0, Qt::AlignTop);
    column->addLayout(top);

    auto *ringsHolder = new QWidget;
    // The rings keep room for their glow inside their own boxes.
    auto *flow = new FlowLayout(ringsHolder, std::max(0, 9 - 2 * CodeRingControl::kGlowRoom), std::max(0, 8 - 2 * CodeRingControl::kGlowRoom));
    flow->setRunAlignment(FlowLayout::RunAlignment::Center);
    flow->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        // `i` is captured by value, so each control keeps its own ring number. The arrows send a
        // step of -1 or +1, and what happens at the ends of the range is left to adjustRing.
        m_rings[i] = new CodeRingControl(
            i, [actions, i] { actions.selectRing(i); }, [actions, i] { actions.adjustRing(i, -1); },
            [actions, i] { actions.adjustRing(i, +1); });
        flow->addWidget(m_rings[i]);
    }
    column->addWidget(ringsHolder);

    // The size hint has no width of its own; the column stretches the button across the panel, and
    // the painter centres the icon and text in whatever width it gets.
    m_open = new PaintedButton(QStringLiteral("money-heist-open-button"), QString(), {0, 46}, [this](QPainter &p, const PaintedButton &b) {
        const QRectF box = QRectF(b.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 7, 7);
        p.setPen(QPen(withAlpha(brass, 0.64), 1));
        p.setBrush(b.isEnabled() ? vaultRed : withAlpha(vaultRed, 0.42));
        p.drawPath(shape);
        paintInk(p, b, shape);
        const QFont label = moneyHeistFont(14, QFont::Bold);
        const QString text = QStringLiteral("باز کردن گاوصندوق");
        const qreal textWidth = QFontMetricsF(label).horizontalAdvance(text);
        const qreal total = 20 + 8 + textWidth;
        // With 120 px of text the group is 148 wide. Around a centre of 200 it starts at 274 on
        // the right, so the icon takes 254 to 274 and the text 126 to 246.
        const qreal start = box.center().x() + total / 2;   // right to left: the icon comes first
        paintIcon(p, b.property("openLock").toBool() ? AppIcon::LockOpen : AppIcon::Lock, QRectF(start - 20, box.center().y() - 10, 20, 20),
                  Qt::white);
        p.setFont(label);
        p.setPen(Qt::white);
        p.drawText(QRectF(start - total, box.top(), textWidth, box.height()), Qt::AlignCenter, text);
    }, nullptr);
    m_open->setAccessibleName(QStringLiteral("باز کردن گاوصندوق"));
    // The painter draws its own string and ignores this one, so the text set here does not appear
    // twice.
    m_open->setText(m_open->accessibleName());
    m_open->setMinimumHeight(46);
    // The click is passed on whatever the code is; judging it is up to tryOpen.
    connect(m_open, &QAbstractButton::clicked, this, [actions] { actions.tryOpen(); });
    column->addWidget(m_open);
}

// Hands each ring its value and state and picks the status line. Flags are checked first, so the
// warning wins over the confirmation, and the neutral hint is what remains.
void VaultControlPanel::setCode(const MoneyVaultCode &code, bool reduceMotion)
{
    for (int i = 0; i < 3; ++i)
        m_rings[i]->setState(code.values[i], i == code.selected, code.wrong.contains(i), reduceMotion);
    if (!code.wrong.isEmpty()) {
        m_status->setText(QStringLiteral("رمز ناهماهنگ است"));
        m_status->setColor(alarmRed);
    } else if (code.aligned()) {
        m_status->setText(QStringLiteral("رمز تأیید شد"));
        m_status->setColor(lightGold);
    } else {
        m_status->setText(QStringLiteral("حلقه\u200Cها را با نقشه هم\u200Cتراز کن"));
        m_status->setColor(boneWhite);
    }
    m_open->setProperty("openLock", code.aligned());
    // Setting a dynamic property does not repaint a widget, so the lock icon would stay in its old
    // state without this call.
    m_open->update();
}

QString VaultControlPanel::statusText() const
{
    return m_status->text();
}

QColor VaultControlPanel::statusColor() const
{
    return m_status->effectiveColor();
}

// Gives the height the content needs at this width, at most 330, beyond which it has to scroll.
// The rings can wrap, so the layout is asked for its height at the given width. The extra 2 is the
// 1 px border room that resizeEvent takes at top and bottom: 240 becomes 242.
int VaultControlPanel::heightAt(int width) const
{
    QLayout *layout = m_content->layout();
    const int wanted = layout->hasHeightForWidth() ? layout->heightForWidth(width) : layout->sizeHint().height();
    return std::min(kPanelMaxHeight, wanted + 2);
}

void VaultControlPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The 1 px inset keeps the scroll area off the border painted by the panel.
    m_scroll->setGeometry(rect().adjusted(1, 1, -1, -1));
}

void VaultControlPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setPen(QPen(withAlpha(steelGrey, 0.58), 1));
    p.setBrush(QColor::fromRgba(0xF20F0E0D));
    p.drawPath(shape);
}

VaultOpeningStatus::VaultOpeningStatus(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("money-heist-vault-opening"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // place reads this height for the strip that replaces the panel during the opening.
    setFixedHeight(58);
}

void VaultOpeningStatus::setProgress(double progress)
{
    m_progress = progress;
    update();
}

QString VaultOpeningStatus::text() const
{
    // The wording changes once, at 0.45 of the opening; setProgress repaints on each step, so the
    // switch needs no signal.
    return m_progress < 0.45 ? QStringLiteral("زبانه\u200Cهای امنیتی آزاد می\u200Cشوند…")
                             : QStringLiteral("مسیر ورود به خزانه باز است…");
}

void VaultOpeningStatus::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(brass, 0.72), 1));
    p.setBrush(QColor::fromRgba(0xF20F0E0D));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    const QFont font = moneyHeistFont(15, QFont::Black);
    const QString label = text();
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(label);
    const qreal total = 22 + 12 + textWidth;
    // Laid out from right to left: the 22 px spinner first, a gap of 12, then the text, with the
    // group centred in the strip.
    const qreal start = width() / 2.0 + total / 2;
    // One turn a second, carried by the opening itself.
    paintMoneySpinner(p, QRectF(start - 22, height() / 2.0 - 11, 22, 22), lightGold, 2.4,
                      m_progress * kOpeningSeconds);
    p.setFont(font);
    p.setPen(boneWhite);
    p.drawText(QRectF(start - total, 0, textWidth, height()), Qt::AlignCenter, label);
}

// Creates the layers back to front, as later siblings lie above earlier ones in Qt. Both
// animations belong to the caller, and the connections made here end with the overlay.
MoneyHeistVaultOverlay::MoneyHeistVaultOverlay(QVariantAnimation *open, QVariantAnimation *ambient,
                                               const MoneyVaultActions &actions, QWidget *parent)
    : QWidget(parent), m_openAnimation(open), m_ambient(ambient),
      m_chamber(ExperienceAssets::picture(kChamberPicture))
{
    setObjectName(QStringLiteral("money-heist-vault-overlay"));
    // Tells Qt not to clear the background first, so paintEvent must cover the whole widget; its
    // opaque background pixmap does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_label = new MoneyMissionLabel(this);
    m_close = new PaintedButton(QStringLiteral("money-heist-vault-close"), QStringLiteral("لغو عملیات"), {44, 44},
                                [](QPainter &p, const PaintedButton &b) {
                                    QPainterPath circle;
                                    circle.addEllipse(QRectF(b.rect()).adjusted(1, 1, -1, -1));
                                    p.setPen(QPen(withAlpha(steelGrey, 0.62), 1));
                                    p.setBrush(QColor::fromRgba(0xD9141110));
                                    p.drawPath(circle);
                                    paintInk(p, b, circle);
                                    paintIcon(p, AppIcon::Close, QRectF(b.rect()).adjusted(11, 11, -11, -11), boneWhite);
                                },
                                this);
    connect(m_close, &QAbstractButton::clicked, this, [actions] { actions.exit(); });
    m_door = new MoneyVaultDoor(this);
    m_briefing = new ProfessorBriefing(this);
    m_panel = new VaultControlPanel(actions, this);
    m_status = new VaultOpeningStatus(this);
    // The status strip shares its place with the control panel; setOpening shows one and hides the
    // other.
    m_status->hide();
    m_flash = new QWidget(this);
    m_flash->setObjectName(QStringLiteral("money-heist-vault-flash"));
    // The flash covers the whole screen, so without this it would swallow clicks meant for the
    // close button.
    m_flash->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_flash->hide();
    connect(open, &QVariantAnimation::valueChanged, this, &MoneyHeistVaultOverlay::tick);
    connect(ambient, &QVariantAnimation::valueChanged, this, &MoneyHeistVaultOverlay::ambientTick);
}

// Call setReduceMotion before this when both change, because the rings blend or jump according to
// the value stored at this moment.
void MoneyHeistVaultOverlay::setCode(const MoneyVaultCode &code)
{
    m_code = code;
    m_door->setCode(code);
    m_briefing->setState(code.aligned(), !code.wrong.isEmpty());
    m_panel->setCode(code, m_reduceMotion);
}

void MoneyHeistVaultOverlay::setOpening(bool opening)
{
    if (opening == m_opening)
        return;
    // Written before place and tick, since both read it: place for the height of the bottom strip,
    // tick through openProgress.
    m_opening = opening;
    m_panel->setVisible(!opening);
    m_status->setVisible(opening);
    // The strip is 58 px high while the panel can take up to 330, so the door's area grows and the
    // door has to be placed again.
    place();
    tick();
}

void MoneyHeistVaultOverlay::setReduceMotion(bool reduce)
{
    m_reduceMotion = reduce;
    ambientTick();
}

double MoneyHeistVaultOverlay::openProgress() const
{
    // Outside the opening the result is 0 even if the animation still holds a value from an
    // earlier run, so the door stays shut.
    return m_opening ? valueOf(m_openAnimation) : 0;
}

double MoneyHeistVaultOverlay::flashOpacity() const
{
    // Starts at 0.7 of the opening and rises to 0.16 at the end; at 0.85 it stands at 0.08.
    return moneyInterval(openProgress(), 0.7) * 0.16;
}

double MoneyHeistVaultOverlay::backgroundScale() const
{
    // Grows from 1 to 1.34, slowly at first because the curve eases in.
    return 1 + 0.34 * ExperienceKit::curveAt(Curve::EaseInCubic, openProgress());
}

// Applies the current opening progress to the door, the status strip and the flash. It works from
// absolute values, not from steps, so calling it again at the same progress changes nothing on
// screen.
void MoneyHeistVaultOverlay::tick()
{
    const double p = openProgress();
    m_door->setOpening(p);
    // The offset is taken from the stored resting box, not from the door's current position, so
    // repeated ticks do not add up. A 400 px door ends 344 px to the right.
    m_door->move(QPointF(m_doorBase.topLeft() + QPointF(ExperienceKit::curveAt(Curve::EaseInOutCubic, p) * m_doorBase.width() * 0.86, 0)).toPoint());
    m_status->setProgress(p);
    const double flash = flashOpacity();
    // At zero the flash is hidden instead of painted with an invisible colour, which spares a
    // layer the size of the screen.
    m_flash->setVisible(flash > 0);
    if (flash > 0) {
        QPalette palette = m_flash->palette();
        palette.setColor(QPalette::Window, withAlpha(lightGold, flash));
        m_flash->setPalette(palette);
        m_flash->setAutoFillBackground(true);
        m_flash->raise();
    }
    // The view pushes into the vault as the door opens.
    if (p > 0)
        update();
}

// Repaints for the route's breathing only when the line's opacity changes by a visible step.
// Rounded to 0 to 255 it moves between 94 and 186, so many ticks of the slow loop end at the
// comparison below.
void MoneyHeistVaultOverlay::ambientTick()
{
    // Reduced motion pins the phase to 0, a steady 0.55; paintEvent makes the same choice, and the
    // two have to agree.
    const double phase = m_reduceMotion ? 0 : valueOf(m_ambient);
    const int alpha = int(std::lround(MoneyRoutePainter::lineOpacity(phase, 1) * 255));
    if (alpha == m_routeAlpha)
        return;
    m_routeAlpha = alpha;
    QRegion region;
    for (const QRectF &box : MoneyRoutePainter::bounds(size()))
        region += box.toAlignedRect();
    update(region);
}

void MoneyHeistVaultOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const qreal dpr = devicePixelRatioF();
    if (m_background.isNull() || m_background.size() != size() * dpr) {
        // The chamber and its shade are drawn once per size; the ticks only blit them.
        m_background = QPixmap(size() * dpr);
        m_background.setDevicePixelRatio(dpr);
        // An opaque base, so a chamber picture that did not load leaves plain black behind the
        // shade.
        m_background.fill(vaultBlack);
        QPainter bg(&m_background);
        bg.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = rect();
        if (!m_chamber.isNull()) {
            const QSizeF cover = QSizeF(m_chamber.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            bg.drawImage(QRectF(box.center() - QPointF(cover.width() / 2, cover.height() / 2), cover), m_chamber);
        }
        bg.fillRect(box, ExperienceKit::linearGradient(box, {-1, 0}, {1, 0},
                                                       {QColor::fromRgba(0xE6070707), QColor::fromRgba(0x9E070707),
                                                        QColor::fromRgba(0x18070707)},
                                                       {0, 0.34, 0.82}));
    }
    const double scale = backgroundScale();
    if (scale > 1) {
        p.fillRect(rect(), vaultBlack);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The zoom's fixed point lies right of the middle: 0.42 on a 1000 px wide overlay is x
        // 710, at half the height.
        const QPointF about = ExperienceKit::alignmentPoint(rect(), {0.42, 0});
        p.translate(about);
        p.scale(scale, scale);
        p.translate(-about);
        p.drawPixmap(0, 0, m_background);
        // Ends the zoom, so the route below is drawn at its normal size in both branches.
        p.resetTransform();
    } else {
        p.drawPixmap(0, 0, m_background);
    }
    MoneyRoutePainter{m_reduceMotion ? 0 : valueOf(m_ambient), 1}.paint(p, size());
}

void MoneyHeistVaultOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// Lays the screen out from its edges inwards: the label and close button on top, the panel or
// status strip at the bottom, and the door and briefing in what is left between them. Needed after
// a resize and when the opening starts or ends.
void MoneyHeistVaultOverlay::place()
{
    const QRect content = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const QSize label = m_label->sizeHint();
    // QRect::right() is the last pixel inside, one less than left plus width, so the 1 is added
    // back to align the label's right edge with the margin. bottom() is handled the same way
    // below.
    m_label->setGeometry(content.right() + 1 - label.width(), content.top(), label.width(), label.height());
    m_close->setGeometry(content.left(), content.top() + (label.height() - 44) / 2, 44, 44);
    m_flash->setGeometry(rect());

    const int panelWidth = std::min(kPanelMaxWidth, content.width());
    const int panelHeight = m_opening ? m_status->height() : m_panel->heightAt(panelWidth);
    // For a content width of 964 starting at 18, the centre is 499, so a 940 wide panel starts at
    // 499 - 470 + 1 = 30, with 12 px free on each side.
    const QRect panel(content.center().x() - panelWidth / 2 + 1, content.bottom() + 1 - panelHeight, panelWidth, panelHeight);
    m_panel->setGeometry(panel);
    m_status->setGeometry(panel);

    // In a very low window the panel can reach up to the label; the height then stops at 0 instead
    // of going negative.
    const QRectF area(content.left(), content.top() + label.height(), content.width(),
                      std::max(0, panel.top() - content.top() - label.height()));
    const MoneyVaultLayout layout = moneyVaultLayout(area);
    // Kept unrounded as the base from which tick slides the door.
    m_doorBase = layout.doorBox;
    m_door->setGeometry(layout.doorBox.toRect());
    m_briefing->setVisible(layout.briefing.has_value());
    if (layout.briefing)
        m_briefing->move(layout.briefing->topLeft().toPoint());
    // setGeometry has just put the door back at rest, so during an opening tick must restore its
    // slide at once.
    tick();
    // Keeps the flash above the other layers after they have been shown or moved.
    m_flash->raise();
}
