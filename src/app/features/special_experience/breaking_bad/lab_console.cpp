/*
 * Builds the lab panel: a header, a scrolling body with a flask, three drop cards and a status
 * line, and a replay row. State comes in through setState, which refreshes the widgets and starts
 * the effects that a change calls for. Clicks and drops go out through the Actions callbacks; the
 * console does not advance the step itself, so a drop shows up once the owner passes in a new
 * state. The flask is a plain widget that eventFilter paints and makes a drop target, and the same
 * filter turns a press on a card into a drag.
 */
#include "features/special_experience/breaking_bad/lab_console.h"

#include "core/utils.h"
#include "features/special_experience/breaking_bad/breaking_bad_console_parts.h"
#include "features/special_experience/breaking_bad/breaking_bad_lab.h"
#include "features/special_experience/breaking_bad/breaking_bad_painters.h"
#include "features/special_experience/breaking_bad/breaking_bad_skins.h"
#include "shared/icons.h"
#include "shared/scroll_content.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace LabParts;

namespace {

// A label on a rounded box, with an icon before the text when one is given.
class BoxedLabel : public QLabel {
public:
    BoxedLabel(qreal radius, QWidget *parent = nullptr) : QLabel(parent), m_radius(radius) {}
    // Leaving out the icon clears an earlier one, because the default is an empty function and
    // paintEvent tests for that.
    void setBox(QColor fill, std::function<void(QPainter &, const QRectF &)> icon = {})
    {
        m_fill = fill;
        m_icon = std::move(icon);
        update();
    }
    static constexpr int kIcon = 18;
    static constexpr int kIconGap = 8;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The inner block ends this painter before QLabel::paintEvent opens its own; two
            // painters must not be active on one widget at the same time.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_fill);
            painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
            if (m_icon) {
                const QMargins margins = contentsMargins();
                const bool rtl = layoutDirection() == Qt::RightToLeft;
                // The icon lies inside the margin on the start side, so that margin must have room
                // for it. With a right margin of 38 in a right-to-left label 400 wide, it starts
                // at 400 - 38 + 8 = 370 and ends at 388, which leaves 12 to the edge.
                const qreal start = rtl ? width() - margins.right() + kIconGap : margins.left() - kIconGap - kIcon;
                m_icon(painter, QRectF(start, (height() - kIcon) / 2.0, kIcon, kIcon));
            }
        }
        QLabel::paintEvent(event);
    }

private:
    qreal m_radius;
    QColor m_fill = Qt::transparent;
    std::function<void(QPainter &, const QRectF &)> m_icon;
};

// The panel's body scrolls when the panel is shorter than what it holds.
class BodyScroll : public QScrollArea {
public:
    explicit BodyScroll(QWidget *content)
    {
        setObjectName(QStringLiteral("lab-body"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The content takes the viewport's width, so wrapped labels reflow instead of being cut
        // off where no horizontal bar can reach them.
        setWidgetResizable(true);
        // The panel's surface shows through.
        setSeeThroughContent(this, content);
        setFocusPolicy(Qt::NoFocus);
    }
    // The content's full hint is passed on because QScrollArea limits its own; the zero minimum
    // below lets a layout squeeze the body until it scrolls.
    QSize sizeHint() const override { return widget()->sizeHint(); }
    QSize minimumSizeHint() const override { return {0, 0}; }
};

// Rings that rise and fade once after a wrong drop.
class Bubbles : public QWidget {
public:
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
        show();
        // Starting an animation that is already running does nothing, so the stop is what makes a
        // second wrong drop replay the rings from the beginning.
        m_animation->stop();
        m_animation->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The widget stays shown after its first run, so outside a run it has to paint nothing.
        if (m_animation->state() != QAbstractAnimation::Running)
            return;
        const qreal t = m_animation->currentValue().toReal();
        QPainter painter(this);
        // Fade and rise share one progress value: at t = 0.5 the rings are half transparent and 13
        // pixels higher.
        painter.setOpacity(1 - t);
        painter.translate(0, -26 * t);
        LabPaint::paintBubbles(painter);
    }

private:
    QVariantAnimation *m_animation;
};

} // namespace

// Lays out the panel from top to bottom and wires the callbacks. The fill animation's handler uses
// m_flask, which is created further down, so the animation must not start before the flask exists.
LabConsole::LabConsole(Actions actions, qreal textScale, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions)), m_textScale(textScale), m_fillAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("lab-console"));
    setLayoutDirection(Qt::RightToLeft);
    m_fillAnimation->setDuration(int(BreakingBadLab::kFill.count()));
    connect(m_fillAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // m_fill holds the level now on view, not the target, so a new animation can carry on from
        // wherever the last one got to.
        m_fill = value.toReal();
        m_flask->update();
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const auto px = [this](qreal size) { return size * m_textScale; };
    m_header = new QWidget;
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(18, 18, 12, 14);
    header->setSpacing(0);
    // Large text needs the room the tile takes.
    if (m_textScale < 1.5) {
        header->addWidget(new LabSkin::LabElementTile(QStringLiteral("Br"), QStringLiteral("35"), 46), 0, Qt::AlignTop);
        header->addSpacing(12);
    }
    auto *titles = new QVBoxLayout;
    titles->setSpacing(5);
    QLabel *caption = label(QStringLiteral("BREAKING BAD"), LabPaint::kLime, px(10), QFont::DemiBold);
    QFont captionFont = caption->font();
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    caption->setFont(captionFont);
    caption->setLayoutDirection(Qt::LeftToRight);
    caption->setWordWrap(false);
    titles->addWidget(caption);
    titles->addWidget(label(QStringLiteral("آزمایشگاه رنگ"), 0xFFF1F3E9, px(20), QFont::ExtraBold));
    header->addLayout(titles, 1);
    auto *exit = new LabButton(AppIcon::CloseRounded, {}, 0xFFD5DFD8);
    exit->setObjectName(QStringLiteral("lab-exit"));
    exit->setToolTip(QStringLiteral("خروج از تجربه"));
    exit->setAccessibleName(exit->toolTip());
    connect(exit, &QAbstractButton::clicked, this, [this] {
        // A callback may be left empty, and calling an empty std::function throws, so each one is
        // tested before use.
        if (m_actions.onClose)
            m_actions.onClose();
    });
    header->addWidget(exit, 0, Qt::AlignTop);
    column->addWidget(m_header);

    auto *divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, QColor::fromRgba(0x244A7160));
    divider->setPalette(dividerPalette);
    column->addWidget(divider);

    auto *content = new QWidget;
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(18, 16, 18, 18);
    body->setSpacing(0);
    auto *lead = new QHBoxLayout;
    lead->addWidget(label(QStringLiteral("سه قطره تا یک تغییر"), 0xFFC0CDC6, px(13)), 1);
    lead->addSpacing(8);
    auto *badge = new BoxedLabel(8);
    badge->setBox(QColor::fromRgba(0x0DFFFFFF));
    m_badge = badge;
    QFont badgeFont = m_badge->font();
    badgeFont.setPixelSize(int(std::lround(px(11))));
    m_badge->setFont(badgeFont);
    m_badge->setObjectName(QStringLiteral("lab-time-badge"));
    m_badge->setContentsMargins(9, 6, 9, 6);
    lead->addWidget(m_badge);
    body->addLayout(lead);
    body->addSpacing(12);

    m_flask = new QWidget;
    m_flask->setObjectName(QStringLiteral("lab-flask"));
    m_flask->setFixedHeight(184);
    m_flask->setAcceptDrops(true);
    // The filter does the flask's painting, drag handling and centring of the bubbles; without it
    // the flask would be a blank area that accepts no drops.
    m_flask->installEventFilter(this);
    m_bubbles = new Bubbles(m_flask);
    body->addWidget(m_flask);
    body->addSpacing(16);
    QLabel *instruction = label(QStringLiteral("به ترتیب آبی، زرد و شفاف را به فلاسک اضافه کن."), 0xFFC0CDC6, px(13));
    body->addWidget(instruction);
    body->addSpacing(12);

    auto *cards = new LabDoseChoices(m_textScale);
    m_cards = cards;
    // The index i ties things together: it picks the entry in kDrops, the slot in m_drops, the
    // number carried by a drag and the step at which the card is next.
    for (int i = 0; i < 3; ++i) {
        auto *card = new LabDropCard(kDrops[i], m_textScale);
        m_drops[i] = card;
        card->installEventFilter(this);
        connect(card, &QAbstractButton::clicked, this, [this, i] {
            if (m_actions.onDrop)
                m_actions.onDrop(kDrops[i].drop);
        });
        cards->addCard(card);
    }
    body->addWidget(cards);
    body->addSpacing(14);
    auto *status = new BoxedLabel(12);
    m_status = status;
    QFont statusFont = m_status->font();
    statusFont.setPixelSize(int(std::lround(px(13))));
    m_status->setFont(statusFont);
    m_status->setWordWrap(true);
    m_status->setObjectName(QStringLiteral("lab-status"));
    // The icon and its gap sit before the text, on the start side.
    m_status->setContentsMargins(12, 10, 12 + BoxedLabel::kIcon + BoxedLabel::kIconGap, 10);
    body->addWidget(m_status);
    // Spare height collects under the status line rather than spreading the rows apart.
    body->addStretch(1);
    m_body = new BodyScroll(content);
    column->addWidget(m_body, 1);

    auto *replay = new LabButton(AppIcon::ReplayRounded, QStringLiteral("دوباره بازی کن"), LabPaint::kLime);
    replay->setObjectName(QStringLiteral("lab-replay"));
    connect(replay, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onRestart)
            m_actions.onRestart();
    });
    m_replay = replay;
    // The row, insets and all, takes no room while hidden.
    m_replayRow = new QWidget;
    auto *replayRow = new QHBoxLayout(m_replayRow);
    replayRow->setContentsMargins(18, 0, 18, 10);
    replayRow->addWidget(replay, 0, Qt::AlignLeading);
    column->addWidget(m_replayRow);
    // Runs last because setState touches the badge, status, cards, flask and replay row. The old
    // and new states are equal here, so neither the bubbles nor the fill animation starts.
    setState(m_state);
}

// Adds up the parts of the column, which has no margins or spacing; the 1 is the divider. The body
// is measured through its content's layout, since the scroll area can shrink to nothing and would
// not tell the height needed to avoid scrolling.
int LabConsole::heightForWidth(int width) const
{
    const int header = m_header->hasHeightForWidth() ? m_header->heightForWidth(width) : m_header->sizeHint().height();
    QLayout *body = m_body->widget()->layout();
    const int content = body->hasHeightForWidth() ? body->totalHeightForWidth(width) : body->totalSizeHint().height();
    // isVisibleTo ignores whether the console itself is on screen, so the height is also right
    // before the first show.
    const int replay = m_replayRow->isVisibleTo(this) ? m_replayRow->sizeHint().height() : 0;
    return header + 1 + content + replay;
}

QSize LabConsole::sizeHint() const
{
    return QSize(440, heightForWidth(440));
}

void LabConsole::setState(const LabConsoleState &state)
{
    // The old state is copied first because the effects below depend on what changed. The new one
    // must be stored before animateFill, which reads motionEnabled from m_state.
    const LabConsoleState was = m_state;
    m_state = state;
    // A rise in the count triggers the rings, so a state that repeats or lowers it plays nothing.
    if (state.wrongDrops > was.wrongDrops && state.motionEnabled)
        static_cast<Bubbles *>(m_bubbles)->play();
    if (state.step != was.step)
        animateFill(state.step);
    const bool untimed = state.reduceMotion;
    m_badge->setText(untimed ? QStringLiteral("بدون محدودیت زمان")
                             : faDigits(QString::number(state.secondsLeft)) + QStringLiteral(" ثانیه"));
    QPalette badge = m_badge->palette();
    // With a time limit, the badge changes colour from 5 seconds down: 6 still uses the muted
    // tone. Without one it keeps that tone whatever the count.
    badge.setColor(QPalette::WindowText, QColor::fromRgba(!untimed && state.secondsLeft <= 5 ? 0xFFE2B364 : 0xFFA5B9AC));
    m_badge->setPalette(badge);

    const bool warning = state.secondsLeft == 0 || state.wrongOrder;
    // Running out of time takes precedence over a wrong order when both hold; the step count
    // appears when neither does.
    const QString status = state.secondsLeft == 0 ? QStringLiteral("زمان تمام شد؛ دوباره امتحان کن.")
        : state.wrongOrder                        ? QStringLiteral("ترتیب درست نبود؛ از آبی شروع کن.")
                              : faDigits(QString::number(state.step)) + QStringLiteral(" از ۳ قطره اضافه شد");
    // The seconds can change while this text stays the same, so comparing first keeps assistive
    // technology from being notified again on each update.
    if (m_status->text() != status) {
        m_status->setText(status);
        QAccessibleEvent changed(m_status, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
    QPalette statusPalette = m_status->palette();
    statusPalette.setColor(QPalette::WindowText, QColor::fromRgba(warning ? 0xFFF0CCA0 : LabPaint::kLime));
    m_status->setPalette(statusPalette);
    m_status->setProperty("warning", warning);
    if (warning)
        static_cast<BoxedLabel *>(m_status)->setBox(QColor::fromRgba(0x19E2B364), [](QPainter &p, const QRectF &box) {
            paintIcon(p, AppIcon::InfoRoundedOutline, box, QColor::fromRgba(0xFFE2B364));
        });
    else
        static_cast<BoxedLabel *>(m_status)->setBox(QColor::fromRgba(0x0FC3DB8A), [](QPainter &p, const QRectF &box) {
            paintIcon(p, AppIcon::ScienceOutline, box, QColor::fromRgba(LabPaint::kLime));
        });

    for (int i = 0; i < 3; ++i) {
        auto *card = static_cast<LabDropCard *>(m_drops[i]);
        // At step 1, card 0 gets true and false, card 1 false and true, and card 2 false for both.
        // Once finished, no card gets true for the second flag.
        card->setState(i < state.step, i == state.step && !state.finished, i);
        card->setEnabled(!state.finished);
    }
    m_flask->setAccessibleName(QStringLiteral("فلاسک؛ ") + faDigits(QString::number(state.step)) +
                               QStringLiteral(" قطره از ۳ قطره"));
    const bool replayShown = state.finished;
    // Must be read before setVisible below; afterwards the two sides would agree and the height
    // change would go unannounced.
    const bool heightChanges = m_replayRow->isVisibleTo(this) != replayShown;
    m_replayRow->setVisible(replayShown);
    update();
    if (heightChanges)
        Q_EMIT neededHeightChanged();
}

void LabConsole::focusFirstDrop()
{
    m_drops[0]->setFocus(Qt::OtherFocusReason);
}

void LabConsole::animateFill(int step)
{
    // Stopping first lets the animation restart from the level on view: if a rise from 1 to 2 is
    // interrupted at 1.4 by step 3, the liquid goes on from 1.4 to 3. A lower step makes it sink
    // in the same way.
    m_fillAnimation->stop();
    // With motion off, the level jumps straight to the step, and the repaint has to be requested
    // here because no valueChanged will do it.
    if (!m_state.motionEnabled) {
        m_fill = step;
        m_flask->update();
        return;
    }
    m_fillAnimation->setStartValue(m_fill);
    m_fillAnimation->setEndValue(qreal(step));
    m_fillAnimation->start();
}

void LabConsole::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_focusedOnce)
        return;
    // Focus is taken on the first show alone, so hiding and showing the console again does not
    // pull it away from where the user left it.
    m_focusedOnce = true;
    // After the first frame, so the card is laid out when it takes focus.
    QTimer::singleShot(0, m_drops[0], [card = QPointer<QAbstractButton>(m_drops[0])] {
        if (card)
            card->setFocus(Qt::OtherFocusReason);
    });
}

void LabConsole::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintLabSurface(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), false);
}

bool LabConsole::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_flask) {
        switch (event->type()) {
        case QEvent::Paint: {
            QPainter painter(m_flask);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            // The half-pixel inset puts the one-pixel outline on whole pixels inside the widget.
            clip.addRoundedRect(QRectF(m_flask->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
            painter.fillPath(clip, QColor::fromRgba(0xFF081512));
            // The clip applies to the workbench alone; if it stayed on, it would cut away the
            // outer half of the outline.
            painter.save();
            painter.setClipPath(clip);
            LabPaint::paintWorkbench(painter, m_flask->size(), m_fill);
            painter.restore();
            painter.strokePath(clip, QPen(QColor::fromRgba(m_hoverDrop ? LabPaint::kLime : 0xFF263E35), 1));
            // Returning true keeps the event from the flask's own handler, as the painting is
            // already done.
            return true;
        }
        case QEvent::Resize:
            m_bubbles->move((m_flask->width() - m_bubbles->width()) / 2, (m_flask->height() - m_bubbles->height()) / 2);
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
            auto *drag = static_cast<QDragMoveEvent *>(event);
            const bool ok = !m_state.finished && drag->mimeData()->hasFormat(QLatin1String(kLabDropMimeType));
            if (ok)
                drag->acceptProposedAction();
            else
                drag->ignore();
            // Move events arrive in a stream, so the flask is repainted only when the highlight
            // switches on or off.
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
            // A drop is not followed by a DragLeave, so the highlight has to be cleared here as
            // well.
            m_hoverDrop = false;
            m_flask->update();
            bool ok = false;
            // The payload is the card's index as decimal text. Empty or non-numeric data leaves ok
            // false, and the range test turns down a value such as 3 before it is cast to LabDrop.
            const int index = drop->mimeData()->data(QLatin1String(kLabDropMimeType)).toInt(&ok);
            if (!m_state.finished && ok && index >= 0 && index < 3) {
                drop->acceptProposedAction();
                if (m_actions.onDrop)
                    m_actions.onDrop(LabDrop(index));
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
        // The press is noted but not consumed, so the button still handles it and an ordinary
        // click works.
        m_pressAt = static_cast<QMouseEvent *>(event)->position().toPoint();
    } else if (event->type() == QEvent::MouseMove && !m_dragging && !m_state.finished) {
        auto *move = static_cast<QMouseEvent *>(event);
        // The distance is the sum of both axes: with a start distance of 10, moving 6 across and 4
        // down begins a drag. Anything shorter stays a click.
        if ((move->buttons() & Qt::LeftButton) &&
            (move->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
            // One drag at a time; the press is not also a tap.
            m_dragging = true;
            const int index = int(card - std::begin(m_drops));
            auto *data = new QMimeData;
            data->setData(QLatin1String(kLabDropMimeType), QByteArray::number(index));
            // The drag takes ownership of the mime data, and Qt disposes of the drag object after
            // it ends, so neither is deleted here.
            auto *drag = new QDrag(*card);
            drag->setMimeData(data);
            drag->setPixmap(dropDragImage(kDrops[index].color, devicePixelRatioF()));
            // Held where the card was grabbed.
            drag->setHotSpot(m_pressAt);
            (*card)->setDown(false);
            // exec returns when the drag is over, so the flask's Drop case, and with it onDrop,
            // runs inside this call; m_dragging stays set until then.
            drag->exec(Qt::CopyAction);
            m_dragging = false;
            return true;
        }
    }
    return false;
}
