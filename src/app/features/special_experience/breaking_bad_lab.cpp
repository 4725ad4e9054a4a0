/*
 * Builds and runs the three-drop colour puzzle panel, and supplies a completion bar and a mist
 * animation beside it. A click on a card and a drop on the flask both end in add(), which hands
 * the drop to the puzzle, sends the fill level after its step and calls refresh() to push the
 * state into the labels, cards and replay button. Zero seconds left means the attempt is over,
 * whether tick(), a covered panel or a lifecycle change caused it, and restart() fills the seconds
 * up again. The constructor does not start the countdown; the first setEnvironment() does.
 */
#include "features/special_experience/breaking_bad_lab.h"

#include "core/utils.h"
#include "features/special_experience/breaking_bad_painters.h"
#include "features/special_experience/experience_timer.h"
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
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// What one card shows and which drop it stands for. A drag carries the row's index and comes back
// as LabDrop(index), while a click passes `drop`, so each row's `drop` must equal its position or
// the two ways in would disagree.
struct DropLook {
    LabDrop drop;
    QRgb color;
    const char16_t *name;
    const char *key;
};
// The table has to live as long as the program: DropCard keeps a reference to its row, and the
// click handlers read it long after the constructor has returned.
constexpr DropLook kDrops[] = {
    {LabDrop::blue, 0xFF70C5EF, u"آبی", "lab-drop-blue"},
    {LabDrop::yellow, 0xFFE3CA74, u"زرد", "lab-drop-yellow"},
    {LabDrop::clear, 0xFFCCDDD3, u"شفاف", "lab-drop-clear"},
};

// Overwrites whatever alpha `rgb` carries, so the opaque colours of the table can be reused for
// faint fills and borders.
QColor alpha(QRgb rgb, qreal a)
{
    QColor color = QColor::fromRgba(rgb);
    color.setAlphaF(float(a));
    return color;
}

// Takes a zero-based index: 0 becomes "01" before its digits are converted. The fixed leading zero
// suits indexes up to 8.
QString orderLabel(int index)
{
    return faDigits(QStringLiteral("0%1").arg(index + 1));
}

// The label has no parent yet; it gets one from the layout it is added to. Wrapping is on by
// default, so callers turn it off where the text must stay on one line, as for the time badge.
QLabel *label(const QString &text, QRgb color, int px, int weight = QFont::Normal)
{
    auto *l = new QLabel(text);
    QFont font = l->font();
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
    l->setPalette(palette);
    l->setWordWrap(true);
    return l;
}

// A round icon or text button painted in the lab's colours.
class LabButton : public QAbstractButton {
public:
    LabButton(AppIcon icon, const QString &text, QRgb color, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_icon(icon), m_color(color)
    {
        setText(text);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setMinimumSize(48, 48);
    }
    QSize sizeHint() const override
    {
        // The 48 beside the text leaves room for the 12 px margin, the 22 px icon and the gap
        // between icon and text.
        return text().isEmpty() ? QSize(48, 48) : QSize(48 + fontMetrics().horizontalAdvance(text()), 48);
    }
    // When set, it is called in place of painting m_icon, with the same painter and icon box. A
    // callback that moves or rotates the painter must restore it, because the text is drawn
    // afterwards.
    std::function<void(QPainter &, const QRectF &)> customIcon;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (hasFocus() || underMouse())
            painter.fillPath([&] { QPainterPath p; p.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 24, 24); return p; }(),
                             alpha(m_color, hasFocus() ? 0.16 : 0.08));
        const QColor color = QColor::fromRgba(m_color);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const qreal iconSize = 22;
        QRectF iconBox(0, (height() - iconSize) / 2, iconSize, iconSize);
        // Without text the icon is centred; with text it stands 12 px from the leading edge. In a
        // right-to-left button 160 px wide the icon starts at 160 - 12 - 22 = 126 and the text box
        // runs from 8 to 118.
        if (text().isEmpty())
            iconBox.moveLeft((width() - iconSize) / 2);
        else
            iconBox.moveLeft(rtl ? width() - 12 - iconSize : 12);
        if (customIcon)
            customIcon(painter, iconBox);
        else
            paintIcon(painter, m_icon, iconBox, color);
        if (!text().isEmpty()) {
            painter.setPen(color);
            QRectF textBox = QRectF(rect()).adjusted(rtl ? 8 : 12 + iconSize + 8, 0, rtl ? -(12 + iconSize + 8) : -8, 0);
            painter.drawText(textBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), text());
        }
    }

private:
    AppIcon m_icon;
    QRgb m_color;
};

// A drop's card, painted wholly by hand. It knows nothing of the puzzle: refresh() tells it
// whether its drop is in or next, and clicks and drags are handled by the lab.
class DropCard : public QAbstractButton {
public:
    DropCard(const DropLook &look, QWidget *parent) : QAbstractButton(parent), m_look(look)
    {
        setObjectName(QLatin1String(look.key));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setMinimumSize(48, 108);
    }
    // `index` counts from zero and is spoken from one. "Added" wins over "next" in the spoken
    // name, and the name is rebuilt on each call so that no old suffix remains.
    void setState(bool added, bool isNext, int index)
    {
        m_added = added;
        m_next = isNext;
        QString name = QStringLiteral("قطرهٔ ") + QString::fromUtf16(m_look.name) + QStringLiteral("، مرحلهٔ ") +
            faDigits(QString::number(index + 1));
        if (added)
            name += QStringLiteral("، اضافه شد");
        else if (isNext)
            name += QStringLiteral("، مرحلهٔ بعد");
        setAccessibleName(name);
        update();
    }
    QSize sizeHint() const override { return QSize(100, 108); }
    const DropLook &look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        // Hover and focus outrank the hint for the next card, so the card in use stands out even
        // when it is not the one to play.
        const qreal fill = (underMouse() || hasFocus()) ? 0.17 : m_next ? 0.10 : 0.035;
        QPen border = hasFocus() ? QPen(QColor::fromRgba(0xFFF0F3E5), 2)
                                 : QPen(alpha(m_look.color, (m_next || m_added) ? 0.65 : 0.2), 1);
        painter.setPen(border);
        painter.setBrush(alpha(m_look.color, fill));
        painter.drawRoundedRect(box, 16, 16);
        // Set after the box is drawn, so a disabled card keeps its frame at full strength and only
        // its contents fade to half.
        if (!isEnabled())
            painter.setOpacity(0.5);
        // Order label and tick on top, the vial, then the name.
        const QRectF inner = box.adjusted(10, 10, -10, -10);
        QFont small = font();
        small.setPixelSize(11);
        painter.setFont(small);
        painter.setPen(QColor::fromRgba(m_look.color));
        painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), 15), Qt::AlignRight | Qt::AlignVCenter,
                         orderLabel(int(m_look.drop)));
        if (m_added)
            paintIcon(painter, AppIcon::CheckCircle, QRectF(inner.left(), inner.top(), 15, 15), QColor::fromRgba(m_look.color));
        // Moving left by 13, half the vial's width, centres it. The restore puts the painter back
        // into card coordinates, which the name's rectangle below relies on.
        painter.save();
        painter.translate(inner.center().x() - 13, inner.top() + 21);
        LabPaint::paintVial(painter, QSizeF(26, 34), QColor::fromRgba(m_look.color));
        painter.restore();
        QFont bold = font();
        bold.setPixelSize(14);
        bold.setWeight(QFont::Bold);
        painter.setFont(bold);
        painter.setPen(QColor::fromRgba(0xFFEBEFE8));
        // The name gets what is left under the vial: a card 108 px high has an inner height of 86,
        // which leaves 86 - 62 = 24 px.
        painter.drawText(QRectF(inner.left(), inner.top() + 62, inner.width(), inner.bottom() - inner.top() - 62),
                         Qt::AlignCenter, QString::fromUtf16(m_look.name));
    }

private:
    const DropLook &m_look;
    bool m_added = false;
    bool m_next = false;
};

// Rings that rise and fade once after a wrong drop.
class Bubbles : public QWidget {
public:
    // Lies over the flask as its child but lets mouse events through. It starts hidden and is
    // first shown by play().
    explicit Bubbles(QWidget *parent) : QWidget(parent), m_animation(new QVariantAnimation(this))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(100, 94);
        m_animation->setDuration(650);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        connect(m_animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        hide();
    }
    void play()
    {
        // Stopping first makes a second wrong drop within the 650 ms start the rings again from
        // the bottom; start() on a running animation does nothing.
        show();
        m_animation->stop();
        m_animation->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The widget stays visible after its run, so an idle one must paint nothing here.
        if (m_animation->state() != QAbstractAnimation::Running)
            return;
        const qreal t = m_animation->currentValue().toReal();
        QPainter painter(this);
        // One progress value drives both effects: at t = 0.5 the rings are half transparent and 13
        // px higher than at the start.
        painter.setOpacity(1 - t);
        painter.translate(0, -26 * t);
        LabPaint::paintBubbles(painter);
    }

private:
    QVariantAnimation *m_animation;
};

} // namespace

// Shared by the lab panel and the completion bar. The gradient's colours are about 90% opaque
// (0xE6 of 255), so the plain fill beneath still shows through and both layers are needed for the
// final tone. The painter's state is restored for the caller.
void paintLabSurface(QPainter &painter, const QRectF &box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(box, 26, 26);
    painter.fillPath(path, QColor::fromRgba(0xFC0E1C18));
    QLinearGradient gradient(box.topRight(), box.bottomLeft());
    gradient.setColorAt(0, QColor::fromRgba(0xE61C3226));
    gradient.setColorAt(1, QColor::fromRgba(0xE60B1515));
    painter.fillPath(path, gradient);
    painter.restore();
}

// Wires everything up front and ends with refresh(), which touches the badge, status, cards, flask
// and replay button, so all of them must exist by then. The fill handler uses m_flask before it is
// created here, which works because the animation is first started from animateFill().
BreakingBadLab::BreakingBadLab(Actions actions, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions)), m_timer(new ExperienceTimer(this)),
      m_fillAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("breaking-bad-lab"));
    setLayoutDirection(Qt::RightToLeft);
    m_timer->setInterval(kTick);
    connect(m_timer, &ExperienceTimer::timeout, this, &BreakingBadLab::tick);
    m_fillAnimation->setDuration(int(kFill.count()));
    connect(m_fillAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_fill = value.toReal();
        m_flask->update();
    });
    connect(&appLifecycle(), &AppLifecycleSource::changed, this, &BreakingBadLab::onLifecycle);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget;
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(18, 18, 12, 14);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(5);
    QLabel *caption = label(QStringLiteral("BREAKING BAD"), LabPaint::kLime, 10, QFont::DemiBold);
    caption->setLayoutDirection(Qt::LeftToRight);
    caption->setWordWrap(false);
    titles->addWidget(caption);
    titles->addWidget(label(QStringLiteral("آزمایشگاه رنگ"), 0xFFF1F3E9, 20, QFont::ExtraBold));
    header->addLayout(titles, 1);
    auto *exit = new LabButton(AppIcon::Close, {}, 0xFFD5DFD8);
    exit->setObjectName(QStringLiteral("lab-exit"));
    exit->setToolTip(QStringLiteral("خروج از تجربه"));
    exit->setAccessibleName(exit->toolTip());
    connect(exit, &QAbstractButton::clicked, this, [this] { if (m_actions.onClose) m_actions.onClose(); });
    header->addWidget(exit, 0, Qt::AlignTop);
    column->addWidget(m_header);

    auto *divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, QColor::fromRgba(0x244A7160));
    divider->setPalette(dividerPalette);
    column->addWidget(divider);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(18, 16, 18, 18);
    body->setSpacing(0);
    auto *lead = new QHBoxLayout;
    lead->addWidget(label(QStringLiteral("سه قطره تا یک تغییر"), 0xFFC0CDC6, 13), 1);
    lead->addSpacing(8);
    m_badge = label({}, 0xFFA5B9AC, 11);
    m_badge->setObjectName(QStringLiteral("lab-time-badge"));
    m_badge->setWordWrap(false);
    m_badge->setContentsMargins(9, 6, 9, 6);
    lead->addWidget(m_badge);
    body->addLayout(lead);
    body->addSpacing(12);

    // A plain widget without a class of its own: eventFilter() paints it, takes its drops and
    // keeps the bubbles centred when it is resized.
    m_flask = new QWidget;
    m_flask->setObjectName(QStringLiteral("lab-flask"));
    m_flask->setFixedHeight(184);
    m_flask->setAcceptDrops(true);
    m_flask->installEventFilter(this);
    m_bubbles = new Bubbles(m_flask);
    body->addWidget(m_flask);
    body->addSpacing(16);
    QLabel *instruction = label(QStringLiteral("به ترتیب آبی، زرد و شفاف را به فلاسک اضافه کن."), 0xFFC0CDC6, 13);
    body->addWidget(instruction);
    body->addSpacing(12);

    auto *cards = new QHBoxLayout;
    cards->setSpacing(8);
    for (int i = 0; i < 3; ++i) {
        auto *card = new DropCard(kDrops[i], this);
        m_drops[i] = card;
        // The filter turns a press that moves far enough into a drag, while an ordinary press
        // still reaches the button and becomes a click.
        card->installEventFilter(this);
        connect(card, &QAbstractButton::clicked, this, [this, i] { add(kDrops[i].drop); });
        cards->addWidget(card, 1, Qt::AlignTop);
    }
    body->addLayout(cards);
    body->addSpacing(14);
    m_status = label({}, LabPaint::kLime, 13);
    m_status->setObjectName(QStringLiteral("lab-status"));
    m_status->setContentsMargins(12, 10, 12, 10);
    body->addWidget(m_status);
    column->addLayout(body);

    auto *replay = new LabButton(AppIcon::Refresh, QStringLiteral("دوباره بازی کن"), LabPaint::kLime);
    replay->setObjectName(QStringLiteral("lab-replay"));
    connect(replay, &QAbstractButton::clicked, this, &BreakingBadLab::restart);
    m_replay = replay;
    auto *replayRow = new QHBoxLayout;
    replayRow->setContentsMargins(18, 0, 18, 10);
    replayRow->addWidget(replay);
    replayRow->addStretch();
    column->addLayout(replayRow);
    // Fills the empty badge and status labels and hides the replay button before the panel is
    // first shown.
    refresh();
}

BreakingBadLab::~BreakingBadLab()
{
    m_timer->stop();
}

QSize BreakingBadLab::sizeHint() const
{
    // The width is a fixed wish of 440 px, while the height follows the layout and so grows with
    // its contents.
    return QSize(440, layout()->sizeHint().height());
}

// The first call starts the countdown, unless motion is reduced; later calls do not start it
// again, so a change of environment cannot restart a running attempt. Being covered counts as the
// time running out: with zero seconds add() refuses drops, even in the untimed mode.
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
    if (covered) {
        m_timer->stop();
        m_secondsLeft = 0;
    }
    refresh();
}

// With reduced motion this only stops the timer. m_secondsLeft then stays above zero with nothing
// to lower it, which is what makes the attempt untimed.
void BreakingBadLab::startTimer()
{
    m_timer->stop();
    if (!m_reduceMotion)
        m_timer->start();
}

void BreakingBadLab::tick()
{
    // The guard keeps the count from going below zero. The tick that takes it from 1 to 0 also
    // stops the timer, and its refresh() shows the time-up line.
    if (m_secondsLeft > 0)
        --m_secondsLeft;
    if (m_secondsLeft == 0)
        m_timer->stop();
    refresh();
}

// Leaving the resumed state ends an unsolved attempt, so the puzzle cannot be paused by switching
// away. Coming back changes nothing; a new attempt needs restart(). A solved puzzle keeps its
// seconds, because zero would make refresh() report that the time is up.
void BreakingBadLab::onLifecycle(AppLifecycleState state)
{
    if (state == AppLifecycleState::resumed)
        return;
    m_timer->stop();
    if (!m_puzzle.solved())
        m_secondsLeft = 0;
    refresh();
}

// The one entry for drops from clicks and drags. A drop after the end is ignored without a
// message. A wrong drop is animated as well, as the fill has to follow whatever step the puzzle
// holds afterwards.
void BreakingBadLab::add(LabDrop drop)
{
    if (m_secondsLeft == 0 || m_puzzle.solved())
        return;
    m_wrongOrder = m_puzzle.add(drop) == LabResult::wrong;
    if (m_wrongOrder) {
        ++m_wrongDrops;
        if (m_motionEnabled)
            static_cast<Bubbles *>(m_bubbles)->play();
    }
    animateFill();
    refresh();
    // Completion is reported last, when the widgets already show the final step and the timer has
    // stopped.
    if (m_puzzle.solved()) {
        m_timer->stop();
        if (m_actions.onComplete)
            m_actions.onComplete();
    }
}

// The owner is told first, while the old attempt's state is still in place. The seconds must be
// refilled before refresh(), which reads them for the badge and status, and the focus moves last
// because refresh() enables the cards again and a disabled widget does not take focus.
void BreakingBadLab::restart()
{
    if (m_actions.onRestart)
        m_actions.onRestart();
    m_puzzle.reset();
    m_secondsLeft = kSeconds;
    m_wrongOrder = false;
    startTimer();
    animateFill();
    refresh();
    m_drops[0]->setFocus(Qt::OtherFocusReason);
}

// Starts from the level now shown, not from the last whole step: a drop accepted while the level
// is at 0.5 on its way to 1 runs on from 0.5 to 2 without a jump. With motion off no animation
// sends values, so the level is set and repainted here.
void BreakingBadLab::animateFill()
{
    m_fillAnimation->stop();
    if (!m_motionEnabled) {
        m_fill = m_puzzle.step;
        m_flask->update();
        return;
    }
    m_fillAnimation->setStartValue(m_fill);
    m_fillAnimation->setEndValue(qreal(m_puzzle.step));
    m_fillAnimation->start();
}

// Derives what the widgets show from the current state and changes none of that state, so it can
// be called after any change and as often as needed.
void BreakingBadLab::refresh()
{
    const bool untimed = m_reduceMotion;
    m_badge->setText(untimed ? QStringLiteral("بدون محدودیت زمان")
                             : faDigits(QString::number(m_secondsLeft)) + QStringLiteral(" ثانیه"));
    QPalette badge = m_badge->palette();
    // The last five seconds get the warning colour, zero included; an untimed attempt keeps the
    // calm one whatever the count says.
    badge.setColor(QPalette::WindowText, QColor::fromRgba(!untimed && m_secondsLeft <= 5 ? 0xFFE2B364 : 0xFFA5B9AC));
    m_badge->setPalette(badge);

    // Running out of time outranks a wrong order, both here and in the text below, since a wrong
    // last drop no longer matters once the attempt is over.
    const bool warning = m_secondsLeft == 0 || m_wrongOrder;
    const QString status = m_secondsLeft == 0 ? QStringLiteral("زمان تمام شد؛ دوباره امتحان کن.")
        : m_wrongOrder                        ? QStringLiteral("ترتیب درست نبود؛ از آبی شروع کن.")
                              : faDigits(QString::number(m_puzzle.step)) + QStringLiteral(" از ۳ قطره اضافه شد");
    // Ticks call this too while the status stays the same. Announcing only a changed text keeps
    // screen readers from repeating it on each tick.
    if (m_status->text() != status) {
        m_status->setText(status);
        QAccessibleEvent changed(m_status, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
    QPalette statusPalette = m_status->palette();
    statusPalette.setColor(QPalette::WindowText, QColor::fromRgba(warning ? 0xFFF0CCA0 : LabPaint::kLime));
    m_status->setPalette(statusPalette);
    // paintEvent() reads this property to choose the colour of the box behind the label; the
    // update() at the end makes that box follow.
    m_status->setProperty("warning", warning);

    for (int i = 0; i < 3; ++i) {
        auto *card = static_cast<DropCard *>(m_drops[i]);
        // The step doubles as the index of the next card: at step 1 card 0 is added, card 1 is
        // next and card 2 is neither. Once the attempt is over no card is marked as next.
        card->setState(i < m_puzzle.step, i == m_puzzle.step && !finished(), i);
        card->setEnabled(!finished());
    }
    m_flask->setAccessibleName(QStringLiteral("فلاسک؛ ") + faDigits(QString::number(m_puzzle.step)) +
                               QStringLiteral(" قطره از ۳ قطره"));
    m_replay->setVisible(finished());
    update();
}

void BreakingBadLab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The focus moves to the first card on the first showing only; hiding and showing the panel
    // again leaves it alone.
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    // After the first frame, so the card is laid out when it takes focus.
    QTimer::singleShot(0, m_drops[0], [card = QPointer<QAbstractButton>(m_drops[0])] {
        if (card)
            card->setFocus(Qt::OtherFocusReason);
    });
}

void BreakingBadLab::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintLabSurface(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    // The badge and status boxes behind their labels.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(0x0DFFFFFF));
    // geometry() is relative to the label's parent. Badge and status sit in nested layouts, not in
    // nested widgets, so their parent is this panel and the boxes line up; a container widget
    // around them would shift the boxes.
    painter.drawRoundedRect(QRectF(m_badge->geometry()), 8, 8);
    painter.setBrush(QColor::fromRgba(m_status->property("warning").toBool() ? 0x19E2B364 : 0x0FC3DB8A));
    painter.drawRoundedRect(QRectF(m_status->geometry()), 12, 12);
}

// Serves two kinds of widget: the flask, whose painting and drops are handled here in full, and
// the cards, of which only a press and a move are watched. Returning false lets the widget handle
// the event itself.
bool BreakingBadLab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_flask) {
        switch (event->type()) {
        case QEvent::Paint: {
            QPainter painter(m_flask);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(m_flask->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
            painter.fillPath(clip, QColor::fromRgba(0xFF081512));
            // The clip cuts the workbench to the rounded corners. It is lifted before the border
            // is stroked, since the stroke is centred on that same path and would lose its outer
            // half.
            painter.save();
            painter.setClipPath(clip);
            LabPaint::paintWorkbench(painter, m_flask->size(), m_fill);
            painter.restore();
            painter.strokePath(clip, QPen(QColor::fromRgba(m_hoverDrop ? LabPaint::kLime : 0xFF263E35), 1));
            return true;
        }
        case QEvent::Resize:
            // Centres the bubbles by hand, as no layout manages them: in a flask of 404 by 184 the
            // 100 by 94 widget goes to (152, 45).
            m_bubbles->move((m_flask->width() - m_bubbles->width()) / 2, (m_flask->height() - m_bubbles->height()) / 2);
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
            auto *drag = static_cast<QDragMoveEvent *>(event);
            const bool ok = !finished() && drag->mimeData()->hasFormat(QLatin1String(kLabDropMimeType));
            if (ok)
                drag->acceptProposedAction();
            else
                drag->ignore();
            // Move events come in a stream; the flask is repainted only when its highlight
            // changes.
            if (m_hoverDrop != ok) {
                m_hoverDrop = ok;
                m_flask->update();
            }
            return true;
        }
        case QEvent::DragLeave:
            m_hoverDrop = false;
            m_flask->update();
            return true;
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            m_hoverDrop = false;
            m_flask->update();
            bool ok = false;
            // Absent or non-numeric data leaves `ok` false, and the range is checked before the
            // number becomes a LabDrop. finished() is asked again because the time can run out
            // between entering the flask and letting go.
            const int index = drop->mimeData()->data(QLatin1String(kLabDropMimeType)).toInt(&ok);
            if (!finished() && ok && index >= 0 && index < 3) {
                drop->acceptProposedAction();
                add(LabDrop(index));
            } else {
                drop->ignore();
            }
            return true;
        }
        default:
            break;
        }
        return false;
    }
    const auto card = std::find(std::begin(m_drops), std::end(m_drops), watched);
    if (card == std::end(m_drops))
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        // Only remembered. The event goes on to the button, so a press without much movement still
        // ends in a click.
        m_pressAt = static_cast<QMouseEvent *>(event)->position().toPoint();
    } else if (event->type() == QEvent::MouseMove && !m_dragging && !finished()) {
        // The distance is the sum of both axes: with a start distance of 10, a move of 6 across
        // and 4 down begins the drag.
        auto *move = static_cast<QMouseEvent *>(event);
        if ((move->buttons() & Qt::LeftButton) &&
            (move->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
            // One drag at a time; the press is not also a tap.
            m_dragging = true;
            const int index = int(card - std::begin(m_drops));
            auto *data = new QMimeData;
            data->setData(QLatin1String(kLabDropMimeType), QByteArray::number(index));
            // The pixmap is 38 logical px wide, so 76 real ones at a ratio of 2, which keeps it
            // sharp. The 26 by 34 vial at (6, 2) is centred in it, and the hot spot (19, 19) is
            // that same centre.
            QPixmap image(38 * devicePixelRatioF(), 38 * devicePixelRatioF());
            image.setDevicePixelRatio(devicePixelRatioF());
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.translate(6, 2);
            LabPaint::paintVial(painter, QSizeF(26, 34), QColor::fromRgba(kDrops[index].color));
            painter.end();
            auto *drag = new QDrag(*card);
            // The drag takes ownership of the MIME data, so nothing here deletes it.
            drag->setMimeData(data);
            drag->setPixmap(image);
            drag->setHotSpot(QPoint(19, 19));
            (*card)->setDown(false);
            // Returns when the drag is over, so an accepted drop has by then been through add().
            // m_dragging stays set all that time to keep further moves from starting a second
            // drag.
            drag->exec(Qt::CopyAction);
            m_dragging = false;
            return true;
        }
    }
    return false;
}

// The exit callback is fixed at construction, while replay goes through m_onReplay so that
// setReplay() can exchange it without a new connection. setReplay() comes last because it needs
// m_replay.
LabCompletionBar::LabCompletionBar(std::function<void()> onExit, std::function<void()> onReplay, QWidget *parent)
    : QWidget(parent), m_spin(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("lab-completion-bar"));
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 12, 8);
    column->setSpacing(0);
    auto *texts = new QVBoxLayout;
    QLabel *done = label(QStringLiteral("ترکیب درست بود!"), 0xFFF0F3E5, 17, QFont::ExtraBold);
    done->setObjectName(QStringLiteral("lab-completion-title"));
    texts->addWidget(done);
    texts->addWidget(label(QStringLiteral("حالا در فضای بریکینگ بد هستی."), LabPaint::kLime, 11));
    column->addLayout(texts);
    column->addSpacing(8);
    auto *row = new QHBoxLayout;
    auto *exit = new LabButton(AppIcon::Close, QStringLiteral("خروج از تجربه"), 0xFFDAE5D8);
    exit->setObjectName(QStringLiteral("lab-exit"));
    exit->customIcon = [this](QPainter &painter, const QRectF &box) {
        painter.save();
        painter.translate(box.center());
        // Turns the icon about its centre: the origin goes to the middle of the box and back by
        // 11, half the icon's size. At rest the angle is 0 and not the animation's last value, as
        // 540 degrees would leave the icon upside down.
        painter.rotate(m_spin->state() == QAbstractAnimation::Running ? m_spin->currentValue().toReal() : 0);
        painter.translate(-11, -11);
        LabPaint::paintVent(painter, QSizeF(22, 22));
        painter.restore();
    };
    connect(exit, &QAbstractButton::clicked, this, [onExit] { if (onExit) onExit(); });
    m_exit = exit;
    row->addWidget(exit, 1);
    auto *replay = new LabButton(AppIcon::Refresh, {}, LabPaint::kLime);
    replay->setObjectName(QStringLiteral("lab-completion-replay"));
    replay->setToolTip(QStringLiteral("دوباره بازی کن"));
    replay->setAccessibleName(replay->toolTip());
    connect(replay, &QAbstractButton::clicked, this, [this] { if (m_onReplay) m_onReplay(); });
    m_replay = replay;
    row->addWidget(replay);
    column->addLayout(row);
    // One and a half turns over the ventilation's 600 ms.
    m_spin->setDuration(600);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(540.0);
    connect(m_spin, &QVariantAnimation::valueChanged, exit, qOverload<>(&QWidget::update));
    setReplay(std::move(onReplay));
}

// An empty function hides the replay button, so the bar can be used without a replay.
void LabCompletionBar::setReplay(std::function<void()> onReplay)
{
    m_onReplay = std::move(onReplay);
    m_replay->setVisible(bool(m_onReplay));
}

// Repeated calls with true do not restart a turn in progress. Stopping sends no new value, so the
// button is repainted here to bring the icon back upright.
void LabCompletionBar::setVenting(bool venting)
{
    if (!venting) {
        m_spin->stop();
        m_exit->update();
    } else if (m_spin->state() != QAbstractAnimation::Running) {
        m_spin->start();
    }
}

void LabCompletionBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintLabSurface(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// Plays once, starting right here, and calls `onDone` at the end of the run; if the widget is
// destroyed earlier the callback is not called. Mouse events pass through, so what lies beneath
// stays usable.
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
    m_animation->start();
}

qreal LabMist::progress() const
{
    return m_animation->currentValue().toReal();
}

void LabMist::paintEvent(QPaintEvent *)
{
    const qreal t = progress();
    QPainter painter(this);
    // Venting starts at full strength and fades as it slides left: half opaque and 90 px along at
    // t = 0.5. The other mode follows a half sine, clear at both ends and full at t = 0.5, so it
    // neither pops in nor out.
    if (m_venting) {
        painter.setOpacity(1 - t);
        painter.translate(-180 * t, -12 * t);
    } else {
        painter.setOpacity(std::clamp(std::sin(std::numbers::pi * t), 0.0, 1.0));
        painter.translate(28 * t, -12 * t);
    }
    LabPaint::paintMist(painter, size());
}
