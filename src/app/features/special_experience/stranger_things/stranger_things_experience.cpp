/*
 * Turns the page over after a die throw and back again, driven by one number, the entry, from 0
 * (plain) to 1 (turned). runEntry() animates it, and each value goes through setEntry() to
 * applyFrame(), which works out flip, darkness, crack and die with stateless functions and hands
 * them to the layers. The phase says which way the entry is heading; setPhase() moves the page
 * between the stage and its turning view before the new phase is drawn. Once the page is open, an
 * endless atmosphere loop calls applyFrame() too, so that method must stay cheap and free of side
 * effects on the phase.
 */
#include "features/special_experience/stranger_things/stranger_things_experience.h"

#include "features/special_experience/experience_animation.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/stranger_things/stranger_things_painter.h"
#include "features/special_experience/stage_layers.h"
#include "features/special_experience/stranger_things/upside_down_turn.h"
#include "features/special_experience/themed_skin_support.h"
#include "shared/app_theme.h"
#include "shared/controls.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

using ExperienceKit::Curve;
using ExperienceKit::interval;

namespace {

constexpr double kPi = std::numbers::pi;
const QColor kBlood(0xE3, 0x26, 0x36);
const QColor kAbyss(0x05, 0x05, 0x06);
const QColor kClot(0x62, 0x09, 0x14);

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

QColor mixColor(const QColor &a, const QColor &b, double t)
{
    auto lerp = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

// Read in rows of five, the last leaves alpha alone. The red row's factors add up to 0.8 against
// 0.4 for green and 0.29 for blue, so a turned page leans to red.
const ColorMatrix kUpsideDownMatrix({0.5, 0.18, 0.12, 0, -15, 0.09, 0.25, 0.06, 0, -30, 0.12, 0.05, 0.12, 0, -29, 0,
                                     0, 0, 1, 0});

StrangerThingsScope *scopeOf(const QWidget *widget)
{
    return StrangerThingsScope::maybeOf(widget);
}

// The falling die and the red glow beneath it.
class RollingD20 : public QWidget {
public:
    explicit RollingD20(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("stranger-things-d20"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAccessibleName(QStringLiteral("تاس بیست‌وجهی با عدد یک"));
        // A picture that fails to load leaves m_image null; paintEvent() then draws a disc
        // instead.
        m_image.load(QStringLiteral(":/assets/stranger_things/realistic-d20.png"));
    }
    void setProgress(double t, bool reduceMotion)
    {
        // The inputs are kept, not the frame: paintEvent() works the frame out again for the size
        // it has by then.
        m_t = t;
        m_reduce = reduceMotion;
        setVisible(rollingDieFrame(t, size(), reduceMotion).visible);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const RollingDieFrame frame = rollingDieFrame(m_t, size(), m_reduce);
        if (!frame.visible)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (frame.glowOpacity > 0) {
            painter.setOpacity(frame.glowOpacity);
            // The picture of the glow has a margin on each side, so it starts that much up and
            // left of the glow's box. It is drawn before the transform is set and so lies flat
            // while the die tumbles.
            painter.drawImage(frame.glow.topLeft() - QPointF(kGlowMargin, kGlowMargin), glow(frame.glow.size()));
        }
        painter.setOpacity(frame.opacity);
        // Perspective 0.002 and the three rotations, about the die's centre.
        QMatrix4x4 m;
        const QPointF c = frame.box.center();
        m.translate(float(c.x()), float(c.y()));
        QMatrix4x4 perspective;
        // This makes the divisor 1 + 0.002 z: a corner turned to z = 100 is drawn at 1 / 1.2,
        // about 83 % of its distance from the centre, one at -100 at 125 %.
        perspective(3, 2) = 0.002f;
        m *= perspective;
        // The spin is in radians, rotate() takes degrees. All three angles are shares of the one
        // spin, so they reach 0 together and the picture ends facing the viewer unturned.
        m.rotate(float(0.64 * frame.spin * 180 / kPi), 1, 0, 0);
        m.rotate(float(frame.spin * 180 / kPi), 0, 1, 0);
        m.rotate(float(0.31 * frame.spin * 180 / kPi), 0, 0, 1);
        m.scale(float(frame.scale));
        // Each call multiplies from the right, so a point meets them from last to first: moved to
        // the origin, scaled, rotated, put in perspective, and moved back to the die's centre.
        m.translate(float(-c.x()), float(-c.y()));
        painter.setTransform(toProjective2D(m));
        if (!m_image.isNull())
            painter.drawImage(frame.box, m_image);
        else {
            painter.setBrush(kBlood);
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(frame.box);
        }
    }

private:
    // The glow keeps its size all through the fall: blurred once, then only moved and faded.
    static constexpr double kGlowMargin = 8 + 51;   // its spread and three sigmas of its blur
    const QImage &glow(const QSizeF &size)
    {
        const qreal dpr = devicePixelRatioF();
        // The glow's size follows from the stage alone, not from the progress, so a fall on a
        // stage of fixed size makes this once. A move to a screen of another pixel ratio makes it
        // anew.
        if (m_glow.isNull() || m_glowSize != size || m_glow.devicePixelRatio() != dpr) {
            const QSizeF area = size + QSizeF(2 * kGlowMargin, 2 * kGlowMargin);
            m_glow = QImage((area * dpr).toSize().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
            m_glow.setDevicePixelRatio(dpr);
            m_glow.fill(Qt::transparent);
            QPainter p(&m_glow);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            // With a die of at most 198 px the halves are at most about 75 and 20, so they are the
            // radii in use and the shape is a full ellipse.
            shape.addRoundedRect(QRectF(QPointF(kGlowMargin, kGlowMargin), size), std::min(999.0, size.width() / 2),
                                 std::min(90.0, size.height() / 2));
            // kGlowMargin must follow these numbers: 8 of spread plus 3 × 17, half the blur of 34.
            // A wider shadow would be cut off at the picture's edge.
            ExperienceKit::paintBoxShadow(p, shape, {withAlpha(kBlood, 0.78), {}, 34, 8});
            m_glowSize = size;
        }
        return m_glow;
    }

    QImage m_image;
    QImage m_glow;
    QSizeF m_glowSize;
    double m_t = 0;
    bool m_reduce = false;
};

// The round close button at the bottom of the turned page. Its surface moves to a new state (the
// hover and focus tints) over 200 ms; its elevation's red shadow lies on a layer beneath it.
class UpsideDownExitButton : public QAbstractButton {
public:
    static constexpr int kShapeMs = 200;

    explicit UpsideDownExitButton(QWidget *parent = nullptr) : QAbstractButton(parent), m_shape(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("stranger-things-exit-button"));
        setFixedSize(52, 52);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setToolTip(QStringLiteral("بازگشت از دنیای وارونه (Esc)"));
        setAccessibleName(QStringLiteral("بازگشت از دنیای وارونه"));
        setAttribute(Qt::WA_Hover);
        m_shape->setDuration(kShapeMs);
        // The animation runs a plain 0 to 1; tint() maps it onto the two tints of the current
        // change, so its ends never need resetting.
        m_shape->setStartValue(0.0);
        m_shape->setEndValue(1.0);
        connect(m_shape, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    // The tint over the surface as drawn now: 0, the hover's 0.18 or the focus's 0.28.
    double tint() const
    {
        // At rest the target itself counts; the value of a stopped animation belongs to an earlier
        // change.
        if (m_shape->state() != QAbstractAnimation::Running)
            return m_tintTo;
        return m_tintFrom + (m_tintTo - m_tintFrom) * m_shape->currentValue().toDouble();
    }

protected:
    bool event(QEvent *event) override
    {
        // The base class handles the event first, so retint() reads the state the event leaves
        // behind.
        const bool handled = QAbstractButton::event(event);
        switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Hide:
            retint();
            break;
        default:
            break;
        }
        return handled;
    }
    void paintEvent(QPaintEvent *) override
    {
        // The page scrolls and the spores drift beneath it: the face is drawn only when its tint moves.
        const double t = tint();
        const qreal dpr = devicePixelRatioF();
        // The tint starts at -1, which no state has. Whatever else the face comes to depend on
        // must join this test, or an old picture stays on screen.
        if (m_face.isNull() || m_faceTint != t || m_face.devicePixelRatio() != dpr || m_face.size() != size() * dpr) {
            m_face = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
            m_face.setDevicePixelRatio(dpr);
            m_face.fill(Qt::transparent);
            QPainter painter(&m_face);
            painter.setRenderHint(QPainter::Antialiasing);
            // The 1.4 px pen reaches 0.7 px outside the disc: one pixel of inset keeps the rim
            // within the widget.
            const QRectF disc = QRectF(rect()).adjusted(1, 1, -1, -1);
            painter.setPen(QPen(withAlpha(kBlood, 0.82), 1.4));
            painter.setBrush(withAlpha(kAbyss, 0.88));
            painter.drawEllipse(disc);
            if (t > 0) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(withAlpha(kBlood, t));
                painter.drawEllipse(disc);
            }
            paintIcon(painter, AppIcon::CloseRounded, QRectF(12.5, 12.5, 27, 27), Qt::white);
            m_faceTint = t;
        }
        QPainter target(this);
        target.drawImage(QPointF(0, 0), m_face);
        // The ring is drawn on the widget and not into m_face, whose test knows nothing of the
        // focus.
        paintFocusRing(target, this, QRectF(rect()), width() / 2.0);
    }

private:
    void retint()
    {
        // Keyboard focus wins over hover, and a hidden button has no tint, so it comes back plain.
        const double to = !isVisible() ? 0 : showsKeyboardFocus(this) ? 0.28 : underMouse() ? 0.18 : 0;
        // The same target again lets a running change go on instead of starting it over.
        if (to == m_tintTo)
            return;
        // Read before m_tintTo changes and the animation stops, since tint() needs both. A hover
        // left halfway through its fade-in starts back from 0.09 rather than jumping to 0.18.
        m_tintFrom = tint();
        m_tintTo = to;
        m_shape->stop();
        if (isVisible())
            m_shape->start();
        update();
    }

    QVariantAnimation *m_shape;
    double m_tintFrom = 0;
    double m_tintTo = 0;
    QImage m_face;
    double m_faceTint = -1;
};

// Holds the close button centred 24 px above the bottom; elsewhere the pointer passes through.
class ExitButtonLayer : public StageControlLayer {
public:
    ExitButtonLayer() : StageControlLayer(QStringLiteral("stranger-things-exit-layer"))
    {
        m_button = new UpsideDownExitButton(this);
        // In a layer of 1000 × 800 the 52 px button stands at (474, 724).
        addControl(m_button, [](QSize size, const QWidget &button) {
            return QPoint((size.width() - button.width()) / 2, size.height() - 24 - button.height());
        });
        setActive(false);
    }
    QAbstractButton *button() const { return m_button; }
    void setActive(bool active)
    {
        // Shown or hidden first: place() builds the mask from the controls that are not hidden.
        // Without the second call the old mask would stay.
        m_button->setVisible(active);
        place();
    }

private:
    QAbstractButton *m_button;
};

} // namespace

StrangerThingsExperienceButton::StrangerThingsExperienceButton(QWidget *parent)
    : ExperienceToggleButton(QStringLiteral("stranger-things-experience-button"), {56, 48}, 0, parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    follow();
}

bool StrangerThingsExperienceButton::isRunning() const
{
    return m_running;
}

void StrangerThingsExperienceButton::paintEvent(QPaintEvent *)
{
    if (!scopeOf(this))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // 8 px of space on the start side: the right in a right-to-left row.
    QRectF box(0, 0, 48, 48);
    // Left to right, the circle starts at x = 8; right to left it starts at width - 56, which is 0
    // at a width of 56 and leaves the 8 px on the right.
    if (!isRightToLeft())
        box.moveLeft(8);
    else
        box.moveLeft(width() - 56);
    // Half a pixel in, the 1 px outline falls inside the 48 px circle; the focus ring below takes
    // the inset back.
    box.adjust(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withAlpha(kBlood, m_running ? 0.9 : 0.5), 1));
    painter.setBrush(m_running ? kClot : withAlpha(kAbyss, 0.78));
    painter.drawEllipse(box);
    const QRectF icon(box.center().x() - 12, box.center().y() - 12, 24, 24);
    if (m_running)
        paintIcon(painter, AppIcon::CloseRounded, icon, Qt::white);
    else
        paintIcon(painter, AppIcon::CasinoRounded, icon, QColor(0xFF, 0xB8, 0xBF));
    paintFocusRing(painter, this, box.adjusted(-0.5, -0.5, 0.5, 0.5), 24);
}

StrangerThingsExperienceButton::Face StrangerThingsExperienceButton::face(const StrangerThingsScope &scope) const
{
    return {scope.active() ? QStringLiteral("بازگشت از دنیای وارونه") : QStringLiteral("پرتاب تاس به دنیای وارونه")};
}

void StrangerThingsExperienceButton::refreshed(const StrangerThingsScope *scope)
{
    // Without a scope the button counts as not running.
    m_running = scope && scope->active();
}

UpsideDownStageFrame upsideDownStageFrame(double entry)
{
    UpsideDownStageFrame frame;
    // The windows overlap: over a throw of 2700 ms the crack starts at 1080 ms, the darkness at
    // 1296 and the flip at 1620, just after the die lands at 0.58. The way back passes through the
    // same windows in reverse.
    frame.flip = interval(entry, 0.6, 1.0, Curve::EaseInOutCubic);
    frame.dark = interval(entry, 0.48, 0.94, Curve::EaseOutCubic);
    frame.crack = interval(entry, 0.4, 0.67, Curve::EaseOutCubic);
    // Shown from 0.34, a little ahead of the crack's start at 0.4.
    frame.showOverlay = entry > 0.34;
    frame.showDie = entry < 0.84;
    return frame;
}

ColorMatrix upsideDownPageMatrix(double dark)
{
    return kUpsideDownMatrix.fromIdentity(dark);
}

// Idle is never blocked. Rolling and Opened share the test on the entry, so the page is usable
// from 0.999 on, before the phase itself changes.
bool upsideDownPageBlocked(UpsideDownPhase phase, double entry)
{
    // The way back starts at an entry of 1: it is blocked from its first frame.
    return phase == UpsideDownPhase::Exiting || (phase != UpsideDownPhase::Idle && entry < 0.999);
}

double rollingDieSize(const QSizeF &stage)
{
    // 22 % of the shorter side: 176 px on a stage of 1200 × 800. Under 600 px the lower bound
    // holds, over 900 px the upper.
    return std::clamp(0.22 * std::min(stage.width(), stage.height()), 132.0, 198.0);
}

RollingDieFrame rollingDieFrame(double t, const QSizeF &stage, bool reduceMotion)
{
    RollingDieFrame frame;
    // A default frame is invisible. 0.84 is where the fade below ends, so the two must change
    // together.
    if (reduceMotion || t >= 0.84)
        return frame;
    const double w = stage.width();
    const double h = stage.height();
    const double d = rollingDieSize(stage);
    const double fall = interval(t, 0, 0.58, Curve::EaseInCubic);
    // Where this curve runs past 1, the sines below turn negative: the die dips slightly under its
    // resting place and shrinks a little before it settles.
    const double bounce = interval(t, 0.58, 0.72, Curve::EaseOutBack);
    const double fade = interval(t, 0.74, 0.84, Curve::EaseInCubic);
    const double restTop = 0.64 * h - d / 2;
    // The die starts wholly above the stage and comes to rest centred at 64 % of the height. On
    // 1200 × 800 with d = 176 the top goes from -220 to 424, and the bounce lifts it by up to
    // 35.2, to 388.8.
    const double top = -1.25 * d + (restTop + 1.25 * d) * fall - std::sin(bounce * kPi) * 0.2 * d;
    // The sideways swing of up to 76 px shrinks as the die falls and is 0 on landing, so it always
    // lands in the middle.
    const double left = (w - d) / 2 + std::sin(t * 4.4 * kPi) * (1 - fall) * 76;
    frame.visible = true;
    frame.size = d;
    frame.box = QRectF(left, top, d, d);
    // Four and a half turns at the start, run down to none as the fall ends.
    frame.spin = (1 - ExperienceKit::curveAt(Curve::EaseOutCubic, fall)) * 9 * kPi;
    frame.scale = 1 + 0.12 * std::sin(bounce * kPi);
    frame.opacity = std::clamp(1 - fade, 0.0, 1.0);
    // The glow is measured from restTop, not top: it waits at the landing place while the die
    // drops, and only follows it sideways.
    frame.glow = QRectF(left + 0.12 * d, restTop + 0.78 * d, 0.76 * d, 0.2 * d);
    // It brightens with the fall up to 0.48 and fades along with the die.
    frame.glowOpacity = std::clamp(fall * 0.48 * (1 - fade), 0.0, 1.0);
    return frame;
}

StrangerThingsExperience::StrangerThingsExperience(const QString &key, QWidget *child, QWidget *parent)
    : ExperienceHost(experienceFrameValues(ExperienceKind::StrangerThings), key, child, new StrangerThingsScope, parent)
{
    focusNode()->setAccessibleName(QStringLiteral("Stranger Things experience shortcuts"));
    static_cast<StrangerThingsScope *>(scope())->onToggle = [this] { toggle(); };

    m_entryAnimation = ExperienceAnimation::controller(this, kEntryMs);
    connect(m_entryAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setEntry(v.toDouble()); });
    // An animation stopped midway does not send finished(), so code that stops it for good sets
    // the end phase itself.
    connect(m_entryAnimation, &QAbstractAnimation::finished, this, &StrangerThingsExperience::entryFinished);

    // Loops without end; each tick redraws the stage through applyFrame().
    m_atmosphere = ExperienceAnimation::controller(this, kAtmosphereMs, -1);
    connect(m_atmosphere, &QVariantAnimation::valueChanged, this, [this] { applyFrame(); });

    auto *overlay = new UpsideDownPainter;
    overlay->setObjectName(QStringLiteral("stranger-upside-down-layer"));
    m_overlay = overlay;
    addLayer(m_overlay, true);
    m_die = new RollingD20;
    addLayer(m_die, true);

    auto *buttonLayer = new ExitButtonLayer;
    connect(buttonLayer->button(), &QAbstractButton::clicked, this, &StrangerThingsExperience::exit);
    m_exitButton = buttonLayer;
    // Elevation 12 in the button's red.
    m_exitShadow = new TargetShadowLayer(buttonLayer->button(), 26, {{withAlpha(kBlood, 0.26), {0, 6}, 24, 0}, {withAlpha(kBlood, 0.12), {}, 12, 0}});
    m_exitShadow->setObjectName(QStringLiteral("stranger-things-exit-shadow"));
    addLayer(m_exitShadow, true);
    addLayer(buttonLayer, false);

    // The page is turned through its own view, below the overlay, the die and the close button; it
    // moves there for the throw and comes back to the stage once the page is upright again.
    m_turn = new UpsideDownTurnView;
    addLayer(m_turn, false);
    m_turn->hide();
    restack();
    // Needs the turn view, the overlay, the die and the exit layer, so it comes after all of them
    // are made.
    applyFrame();
}

StrangerThingsExperience::~StrangerThingsExperience()
{
    // A value sent while the base class is torn down would run applyFrame() on members already
    // gone.
    m_entryAnimation->disconnect(this);
    m_atmosphere->disconnect(this);
}

double StrangerThingsExperience::atmosphereValue() const
{
    // Under reduced motion the drift is pinned to 0, whatever value the loop stopped at.
    return reduceMotion() ? 0.0 : m_atmosphere->currentValue().toDouble();
}

bool StrangerThingsExperience::isAtmosphereRunning() const
{
    return m_atmosphere->state() == QAbstractAnimation::Running;
}

UpsideDownTurnView *StrangerThingsExperience::turnView() const
{
    return m_turn->page() ? m_turn : nullptr;
}

bool StrangerThingsExperience::isEntryRunning() const
{
    return m_entryAnimation->state() == QAbstractAnimation::Running;
}

// A press during the throw turns it round from where it stands. During the way back it reaches
// exit(), which then does nothing.
void StrangerThingsExperience::toggle()
{
    if (m_phase == UpsideDownPhase::Idle)
        enter();
    else
        exit();
}

void StrangerThingsExperience::enter()
{
    if (m_phase != UpsideDownPhase::Idle)
        return;
    // Comes before any entry is set, so the page is already in its turning view when the first
    // frame is drawn.
    setPhase(UpsideDownPhase::Rolling);
    if (isVisible())
        focusNode()->setFocus(Qt::OtherFocusReason);
    if (reduceMotion()) {
        m_entryAnimation->stop();
        // The end state is set before the phase, so whoever hears of Opened finds the page turned.
        setEntry(1);
        setPhase(UpsideDownPhase::Opened);
        return;
    }
    setEntry(0);
    runEntry(1, kEntryMs);
}

void StrangerThingsExperience::exit()
{
    if (m_phase == UpsideDownPhase::Idle || m_phase == UpsideDownPhase::Exiting)
        return;
    // The stopped loop keeps its last value, so spores and vines hold still instead of jumping
    // while the page turns back.
    m_atmosphere->stop();
    if (reduceMotion()) {
        m_entryAnimation->stop();
        // Upright first: setPhase(Idle) takes the page out of the turning view.
        setEntry(0);
        setPhase(UpsideDownPhase::Idle);
        return;
    }
    setPhase(UpsideDownPhase::Exiting);
    runEntry(0, kReturnMs);
}

void StrangerThingsExperience::runEntry(double to, int msPerUnit)
{
    m_entryAnimation->stop();
    // Starts from what the stage shows, since setEntry() may have moved it without the animation.
    const double from = m_entry;
    // The time shrinks with the distance, which keeps the pace: leaving at an entry of 0.5 takes
    // 380 of the 760 ms.
    const int duration = int(std::lround(std::abs(to - from) * msPerUnit));
    // Already there, as when the throw is called off before its first tick. No animation runs, so
    // its end is reported by hand and the phase still goes on to Idle.
    if (duration <= 0) {
        setEntry(to);
        entryFinished();
        return;
    }
    {
        // A stopped animation answers a new end at its old time with a value of its own: the
        // page would be shown upright for a moment (and its kept picture let go) before the start.
        const QSignalBlocker quiet(m_entryAnimation);
        m_entryAnimation->setStartValue(from);
        m_entryAnimation->setEndValue(to);
        m_entryAnimation->setDuration(duration);
    }
    // Started after the blocker's scope has closed, so the signals of the run are heard.
    m_entryAnimation->start();
}

void StrangerThingsExperience::entryFinished()
{
    // The phase is tested along with the entry because a value alone does not tell the direction:
    // an entry of 1 while exiting is the start of the way back, not the end of the throw.
    if (m_entry >= 1 && m_phase != UpsideDownPhase::Idle && m_phase != UpsideDownPhase::Exiting) {
        setPhase(UpsideDownPhase::Opened);
        if (!reduceMotion())
            startAtmosphere();
    } else if (m_entry <= 0 && m_phase == UpsideDownPhase::Exiting) {
        setPhase(UpsideDownPhase::Idle);
    }
}

// A running loop is left alone, so a repeated call does not throw the drift back to 0.
void StrangerThingsExperience::startAtmosphere()
{
    if (m_atmosphere->state() == QAbstractAnimation::Paused)
        m_atmosphere->resume();
    else if (m_atmosphere->state() == QAbstractAnimation::Stopped)
        m_atmosphere->start();
}

void StrangerThingsExperience::onReduceMotionChanged(bool reduce)
{
    if (m_phase == UpsideDownPhase::Idle) {
        applyFrame();
        return;
    }
    if (reduce) {
        m_entryAnimation->stop();
        m_atmosphere->stop();
        setEntry(1);
        setPhase(UpsideDownPhase::Opened);
    } else if (m_phase == UpsideDownPhase::Opened) {
        // enter() and exit() pass straight to their end under reduced motion, so Opened is the
        // only phase with motion to take up again.
        startAtmosphere();
    }
    applyFrame();
}

void StrangerThingsExperience::onLifecycleChanged(AppLifecycleState state)
{
    // Only the endless loop stops; a throw or a return goes on to its end. The loop is stopped,
    // not paused, so its drift begins at 0 again on return.
    if (state != AppLifecycleState::resumed)
        m_atmosphere->stop();
    else if (m_phase == UpsideDownPhase::Opened && !reduceMotion())
        startAtmosphere();
}

void StrangerThingsExperience::setPhase(UpsideDownPhase phase)
{
    if (phase == m_phase)
        return;
    using P = UpsideDownPhase;
    // Moved before the step, so the frame applied for the new phase finds the page in the right
    // parent.
    turnPage(phase != P::Idle);
    // Ties the scope's flags to the phases: active in all but Idle, opened in Opened alone.
    stepPhase<P, StrangerThingsScope>(m_phase, phase, static_cast<StrangerThingsScope *>(scope()),
                                      {{&StrangerThingsScope::setActive, PhaseSet<P>::allBut(P::Idle)},
                                       {&StrangerThingsScope::setOpened, {P::Opened}}},
                                      [this] { applyFrame(); });
    Q_EMIT phaseChanged(phase);
}

void StrangerThingsExperience::setEntry(double value)
{
    // The one place that writes m_entry, so the range of 0 to 1 holds everywhere and no change
    // goes undrawn.
    m_entry = std::clamp(value, 0.0, 1.0);
    applyFrame();
}

// Works only from the phase, the entry, the drift and the theme, so it can be called at any time
// and as often as needed.
void StrangerThingsExperience::applyFrame()
{
    const UpsideDownStageFrame frame = upsideDownStageFrame(m_entry);
    const bool active = m_phase != UpsideDownPhase::Idle;
    const bool blocked = upsideDownPageBlocked(m_phase, m_entry);
    // The block is set on the page itself and on the turning view, so it holds whichever of the
    // two is showing.
    if (QWidget *page = child())
        page->setAttribute(Qt::WA_TransparentForMouseEvents, blocked);
    m_turn->setInteractive(!blocked);
    const QColor background = mixColor(AppTheme::of(this).background, kAbyss, frame.dark);
    m_turn->setTurn(frame.flip, upsideDownPageMatrix(frame.dark), background);
    auto *overlay = static_cast<UpsideDownPainter *>(m_overlay);
    overlay->setVisible(frame.showOverlay);
    overlay->setValues(frame.dark, frame.crack, reduceMotion() ? 0.0 : atmosphereValue());
    // The first frames of the darkening, on the way in and on the way back, find their pictures
    // made: during the fall, and in the frames the way back starts with the page still dark.
    if ((m_phase == UpsideDownPhase::Rolling && frame.dark <= 0) || (m_phase == UpsideDownPhase::Exiting && frame.dark >= 1))
        overlay->prepare();
    static_cast<RollingD20 *>(m_die)->setProgress(m_entry, reduceMotion());
    static_cast<ExitButtonLayer *>(m_exitButton)->setActive(active);
    Q_EMIT frameChanged();
}

void StrangerThingsExperience::turnPage(bool turned)
{
    QWidget *page = child();
    // Most phase changes stop here: going from Rolling to Opened asks for a page that is already
    // turned.
    if (!page || turned == (m_turn->page() != nullptr))
        return;
    if (turned) {
        m_turn->take(page);
        m_turn->show();
    } else {
        // The view lets go of the page first; only then does the page get the stage as its parent
        // again.
        m_turn->release();
        m_turn->hide();
        page->setParent(stage());
        addLayer(page, false);
    }
    restack();
}

void StrangerThingsExperience::restack()
{
    // Taking the page out of the stage's stack raises whichever layer becomes its current one.
    if (QWidget *page = child(); page && !m_turn->page())
        page->lower();
    // Each lower() goes beneath the one before and each raise() above it, so the order of these
    // calls is the stack: turning view, page when on the stage, overlay, die, shadow, button.
    m_turn->lower();
    m_overlay->raise();
    m_die->raise();
    m_exitShadow->raise();
    m_exitButton->raise();
}

namespace {
// A static object: the factory is registered while the program's statics are built, with no call
// from elsewhere.
const ExperienceRegistration kRegistration(ExperienceKind::StrangerThings, [](const QString &key, QWidget *child) -> ExperienceHost * {
    return new StrangerThingsExperience(key, child);
});
} // namespace
