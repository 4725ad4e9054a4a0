/*
 * Runs the timed mixing game, draws the glass of its panels, and supplies the bar and the mist of
 * a solved round. Drops come from the console into add(), which hands them to the puzzle; the
 * timer and the app's lifecycle change the seconds left, and each of these paths ends by pushing
 * the whole state to the console through refresh(). The countdown does not begin at construction
 * but with the first setEnvironment() call, because only then is it known whether motion is
 * reduced, and reduced motion means no countdown. Results leave through the Actions callbacks,
 * which may be empty.
 */
#include "features/special_experience/breaking_bad/breaking_bad_lab.h"

#include "core/utils.h"
#include "features/special_experience/breaking_bad/breaking_bad_console_parts.h"
#include "features/special_experience/breaking_bad/lab_console.h"
#include "features/special_experience/breaking_bad/breaking_bad_painters.h"
#include "features/special_experience/breaking_bad/breaking_bad_skins.h"
#include "features/special_experience/experience_timer.h"
#include "features/special_experience/themed_pieces.h"
#include "platform/app_lifecycle.h"
#include "shared/icons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAccessible>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSettings>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace LabParts;

// The flat fill goes down first and the gradient over it at alpha 0xE6, about 90 percent, so the
// fill's colour shows through only a little. The 1 px border straddles the edge of `box`, so a
// caller painting up to its own edge has to inset the box by half a pixel.
void paintLabSurface(QPainter &painter, const QRectF &box, bool themed)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(box, 26, 26);
    // The glass takes the lab's own palette once the page is themed.
    const ThemedPieces::PanelPalette palette = ThemedPieces::labPanelPalette();
    painter.fillPath(path, themed ? palette.fill : QColor::fromRgba(0xFC0E1C18));
    QLinearGradient gradient(box.topRight(), box.bottomLeft());
    gradient.setColorAt(0, QColor::fromRgba(0xE61C3226));
    gradient.setColorAt(1, QColor::fromRgba(0xE60B1515));
    painter.fillPath(path, gradient);
    painter.strokePath(path, QPen(themed ? palette.border : QColor(255, 255, 255, 23), 1));
    painter.restore();
}

qreal platformTextScale()
{
#ifdef Q_OS_WIN
    // The size of text the user chose in the system's accessibility settings, in percent.
    const QSettings accessibility(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Accessibility"),
                                  QSettings::NativeFormat);
    // A missing value reads as 100, and one that is no number reads as 0, which the clamp lifts to
    // 100. The scale therefore stays within 1.0 to 2.25; 150 percent gives 1.5.
    const int percent = accessibility.value(QStringLiteral("TextScaleFactor"), 100).toInt();
    return std::clamp(percent, 100, 225) / 100.0;
#else
    return 1.0;
#endif
}

BreakingBadLab::BreakingBadLab(Actions actions, QWidget *parent, qreal textScale)
    : QWidget(parent), m_actions(std::move(actions)), m_textScale(textScale), m_timer(new ExperienceTimer(this))
{
    setObjectName(QStringLiteral("breaking-bad-lab"));
    setLayoutDirection(Qt::RightToLeft);
    m_timer->setInterval(kTick);
    connect(m_timer, &ExperienceTimer::timeout, this, &BreakingBadLab::tick);
    connect(&appLifecycle(), &AppLifecycleSource::changed, this, &BreakingBadLab::onLifecycle);
    const auto close = [this] {
        if (m_actions.onClose)
            m_actions.onClose();
    };
    m_console = new LabConsole({[this](LabDrop drop) { add(drop); }, close, [this] { restart(); }}, textScale, this);
    connect(m_console, &LabConsole::neededHeightChanged, this, &BreakingBadLab::neededHeightChanged);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_console);
    // Gives the console its first state: step 0, 15 seconds, no wrong drop. The timer is still off
    // here.
    refresh();
}

BreakingBadLab::~BreakingBadLab()
{
    // The timer is a child object, deleted only later by the base class's destructor, so it is
    // stopped before this class's members go.
    m_timer->stop();
}

int BreakingBadLab::heightForWidth(int width) const
{
    return m_console->heightForWidth(width);
}

QSize BreakingBadLab::sizeHint() const
{
    return m_console->sizeHint();
}

qreal BreakingBadLab::shownFill() const
{
    return m_console->shownFill();
}

// The first call starts the countdown; later ones can only take it away. Turning reduced motion on
// freezes the seconds where they are, and turning it off does not start the timer again: that is
// left to restart().
void BreakingBadLab::setEnvironment(bool reduceMotion, bool motionEnabled, bool covered)
{
    m_reduceMotion = reduceMotion;
    m_motionEnabled = motionEnabled;
    if (!m_timerStarted) {
        m_timerStarted = true;
        startTimer();
    } else if (m_reduceMotion) {
        m_timer->stop();
    }
    // A covered page ends the round: with no seconds left finished() is true and add() ignores
    // drops until restart(). This stands after the start above, so a first call that is already
    // covered leaves no timer running.
    if (covered) {
        m_timer->stop();
        m_secondsLeft = 0;
    }
    refresh();
}

// With reduced motion the timer stays off, m_secondsLeft keeps its value and the round has no time
// limit.
void BreakingBadLab::startTimer()
{
    m_timer->stop();
    if (!m_reduceMotion)
        m_timer->start();
}

// From 15 the fifteenth tick reaches 0 and stops the timer. The guard keeps the count from going
// negative, which matters because add() and finished() compare with exactly 0.
void BreakingBadLab::tick()
{
    if (m_secondsLeft > 0)
        --m_secondsLeft;
    if (m_secondsLeft == 0)
        m_timer->stop();
    refresh();
}

// Leaving the resumed state ends an unsolved round at once, an untimed one too, and coming back
// does not revive it. A solved round keeps its seconds, since solved() alone already makes it
// finished.
void BreakingBadLab::onLifecycle(AppLifecycleState state)
{
    if (state == AppLifecycleState::resumed)
        return;
    m_timer->stop();
    if (!m_puzzle.solved())
        m_secondsLeft = 0;
    refresh();
}

void BreakingBadLab::add(LabDrop drop)
{
    // Without the solved() test a further drop would reach the last block and call onComplete a
    // second time.
    if (m_secondsLeft == 0 || m_puzzle.solved())
        return;
    // The flag speaks of the latest drop only, so a right drop clears it, while the count just
    // grows, across restarts too. Blue and then clear takes the step from 0 to 1 and back to 0,
    // with one wrong drop counted.
    m_wrongOrder = m_puzzle.add(drop) == LabResult::wrong;
    if (m_wrongOrder)
        ++m_wrongDrops;
    // The console gets the last drop before completion is reported, and nothing here touches the
    // lab after onComplete returns.
    refresh();
    if (m_puzzle.solved()) {
        m_timer->stop();
        if (m_actions.onComplete)
            m_actions.onComplete();
    }
}

void BreakingBadLab::restart()
{
    // The owner hears of the restart while the puzzle and the seconds still hold the old round.
    if (m_actions.onRestart)
        m_actions.onRestart();
    m_puzzle.reset();
    m_secondsLeft = kSeconds;
    m_wrongOrder = false;
    startTimer();
    // Comes before the focus call, so the console already knows the round is open when it is asked
    // to focus a drop.
    refresh();
    m_console->focusFirstDrop();
}

void BreakingBadLab::refresh()
{
    // The values go by position and the last four are all bool, so two of them swapped would still
    // compile.
    m_console->setState({m_puzzle.step, m_secondsLeft, m_wrongDrops, m_wrongOrder, finished(), m_motionEnabled, m_reduceMotion});
}

LabCompletionBar::LabCompletionBar(std::function<void()> onExit, std::function<void()> onReplay, QWidget *parent)
    : QWidget(parent), m_spin(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("lab-completion-bar"));
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 12, 8);
    column->setSpacing(0);
    auto *lead = new QHBoxLayout;
    lead->setSpacing(0);
    lead->addWidget(new LabSkin::LabElementTile(QStringLiteral("Ba"), QStringLiteral("56"), 40), 0, Qt::AlignVCenter);
    lead->addSpacing(12);
    auto *texts = new QVBoxLayout;
    QLabel *done = label(QStringLiteral("ترکیب درست بود!"), 0xFFF0F3E5, 17, QFont::ExtraBold);
    done->setObjectName(QStringLiteral("lab-completion-title"));
    texts->addWidget(done);
    texts->addWidget(label(QStringLiteral("حالا در فضای بریکینگ بد هستی."), LabPaint::kLime, 11));
    lead->addLayout(texts, 1);
    column->addLayout(lead);
    column->addSpacing(8);
    auto *row = new QHBoxLayout;
    auto *exit = new LabButton(AppIcon::CloseRounded, QStringLiteral("خروج از تجربه"), 0xFFDAE5D8);
    exit->setObjectName(QStringLiteral("lab-exit"));
    // Moves to the middle of the box, turns, then steps back half of 22, so that paintVent's
    // centre lies on the pivot. The blades repeat every 90 degrees, so the final 540 looks like
    // the resting 0 and the fan does not jump when it stops.
    exit->customIcon = [this](QPainter &painter, const QRectF &box) {
        painter.save();
        painter.translate(box.center());
        painter.rotate(m_spin->state() == QAbstractAnimation::Running ? m_spin->currentValue().toReal() : 0);
        painter.translate(-11, -11);
        LabPaint::paintVent(painter, QSizeF(22, 22));
        painter.restore();
    };
    connect(exit, &QAbstractButton::clicked, this, [onExit] { if (onExit) onExit(); });
    m_exit = exit;
    row->addWidget(exit, 1);
    auto *replay = new LabButton(AppIcon::ReplayRounded, {}, LabPaint::kLime);
    replay->setObjectName(QStringLiteral("lab-completion-replay"));
    replay->setToolTip(QStringLiteral("دوباره بازی کن"));
    replay->setAccessibleName(replay->toolTip());
    // Reads m_onReplay at the click, so setReplay() can swap the callback without connecting
    // again.
    connect(replay, &QAbstractButton::clicked, this, [this] { if (m_onReplay) m_onReplay(); });
    m_replay = replay;
    row->addWidget(replay);
    column->addLayout(row);
    // One and a half turns over the ventilation's 600 ms.
    m_spin->setDuration(600);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(540.0);
    connect(m_spin, &QVariantAnimation::valueChanged, exit, qOverload<>(&QWidget::update));
    // Has to follow the layout: the button has a parent by now, and showing one without a parent
    // would open it as a window of its own.
    setReplay(std::move(onReplay));
}

void LabCompletionBar::setReplay(std::function<void()> onReplay)
{
    m_onReplay = std::move(onReplay);
    m_replay->setVisible(bool(m_onReplay));
}

// Asking for venting again leaves a running turn alone. Stopping brings no new value, so the
// button is repainted by hand to show the fan at rest.
void LabCompletionBar::setVenting(bool venting)
{
    if (!venting) {
        m_spin->stop();
        m_exit->update();
    } else if (m_spin->state() != QAbstractAnimation::Running) {
        m_spin->start();
    }
}

void LabCompletionBar::paintEvent(QPaintEvent *event)
{
    // The page scrolls and the blueprint moves beneath the bar: its glass is drawn once per size.
    const qreal ratio = devicePixelRatioF();
    if (m_surface.isNull() || m_surface.size() != size() * ratio || m_surface.devicePixelRatio() != ratio) {
        m_surface = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        m_surface.setDevicePixelRatio(ratio);
        m_surface.fill(Qt::transparent);
        QPainter surface(&m_surface);
        // The half pixel inset keeps the whole 1 px border inside the image.
        paintLabSurface(surface, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), true);
    }
    const QRect exposed = event->rect();
    // Copies the exposed part only. The source rectangle is in device pixels and the target in
    // widget coordinates: at ratio 2, 100 by 20 at (10, 5) reads 200 by 40 at (20, 10).
    QPainter(this).drawImage(QRectF(exposed), m_surface, QRectF(QPointF(exposed.topLeft()) * ratio, QSizeF(exposed.size()) * ratio));
}

LabMist::LabMist(bool venting, std::function<void()> onDone, QWidget *parent)
    : QWidget(parent), m_venting(venting), m_animation(new QVariantAnimation(this))
{
    setObjectName(venting ? QStringLiteral("lab-ventilation") : QStringLiteral("lab-mist"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_animation->setDuration(int((venting ? kVent : kRise).count()));
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_animation, &QAbstractAnimation::finished, this, [onDone = std::move(onDone)] {
        if (onDone)
            onDone();
    });
    // The run counts from construction, whether or not the widget is shown yet.
    m_animation->start();
}

const QImage &LabMist::picture(const QSize &size, qreal ratio)
{
    // The ovals are painted once per size, for the rise and the ventilation alike; each frame only
    // moves and fades the picture.
    static QImage shared;
    // One picture serves all instances, so layers of different sizes would remake it in turn, and
    // the returned reference shows the new picture after such a call.
    if (shared.isNull() || shared.size() != size * ratio || shared.devicePixelRatio() != ratio) {
        shared = QImage(size * ratio, QImage::Format_ARGB32_Premultiplied);
        shared.setDevicePixelRatio(ratio);
        shared.fill(Qt::transparent);
        QPainter picture(&shared);
        LabPaint::paintMist(picture, size);
    }
    return shared;
}

qreal LabMist::progress() const
{
    return m_animation->currentValue().toReal();
}

void LabMist::paintEvent(QPaintEvent *)
{
    // Venting fades evenly while drifting left: halfway it is at opacity 0.5 and (-90, -6). The
    // rise follows half a sine, clear at both ends and full at the middle, where it stands at (14,
    // -6).
    const qreal t = progress();
    QPainter painter(this);
    if (m_venting) {
        painter.setOpacity(1 - t);
        painter.translate(-180 * t, -12 * t);
    } else {
        painter.setOpacity(std::clamp(std::sin(std::numbers::pi * t), 0.0, 1.0));
        painter.translate(28 * t, -12 * t);
    }
    painter.drawImage(QPointF(0, 0), picture(size(), devicePixelRatioF()));
}
