/*
 * Builds the player's pop-up settings menu: track drop-downs, subtitle actions, three subtitle
 * steppers, volume and speed. The menu is filled once from a snapshot of the player's values, and
 * a press travels from a button through a stored callback to a signal of the shared command
 * object. The steppers' commands carry no value, so the menu steps its own copy of the numbers
 * beside them and writes the labels from that copy. Choosing a track or pressing a subtitle action
 * goes on to closeWith, while the steppers, volume and speed do not.
 */
#include "features/playback/player_settings_menu.h"

#include "core/theme.h"
#include "core/utils.h"
#include "shared/controls.h"
#include "shared/scroll_content.h"
#include "shared/text_bounds.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

QColor accent()
{
    return Theme::color(Theme::kPrimary);
}

QFont sized(int px, QFont::Weight weight = QFont::Normal)
{
    QFont font(Theme::kFontFamily);
    font.setPixelSize(px);
    font.setWeight(weight);
    return font;
}

// An empty `press` is allowed: the guard turns the click into nothing, where calling an empty
// std::function would throw std::bad_function_call. The callback is moved into the connection and
// lives as long as the button, which belongs to `parent`.
PlayerRoundButton *menuButton(AppIcon icon, const QString &tooltip, const QString &key, std::function<void()> press,
                              QWidget *parent)
{
    auto *button = new PlayerRoundButton(icon, tooltip, 18, 34, false, parent);
    button->setObjectName(key);
    QObject::connect(button, &QAbstractButton::clicked, button, [press = std::move(press)] {
        if (press)
            press();
    });
    return button;
}

// One item of a track list, or the drop-down's face: a row in a rounded box.
class TrackItem : public PlayerHoverButton {
public:
    // Takes `row` over by making itself its parent, so callers pass a row created without one and
    // must not delete it. `face` picks between the drop-down's closed look and an entry of the
    // open list.
    TrackItem(PlayerTrackMenuRow *row, bool face, QWidget *parent) : PlayerHoverButton(parent), m_face(face)
    {
        auto *layout = new QHBoxLayout(this);
        // Needs the layout to exist, since it sets that layout's margins.
        keepRoomForTheChevron();
        layout->addWidget(row);
        row->setParent(this);
        // The row fills nearly the whole button and would otherwise take the clicks meant for it.
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(44);
    }

protected:
    void changeEvent(QEvent *event) override
    {
        // List items are created under a content widget that has no parent yet, so their direction
        // may change once it is placed inside the right-to-left list. The margins name physical
        // sides and have to be swapped at that moment.
        if (event->type() == QEvent::LayoutDirectionChange)
            keepRoomForTheChevron();
        PlayerHoverButton::changeEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool hot = underMouse() || isDown() || showsKeyboardFocus(this);
        if (m_face) {
            // The half-pixel inset centres the 1 px pen on whole pixels inside the widget, so the
            // outline is neither blurred nor cut at the edge.
            painter.setPen(QPen(Theme::white(hot ? 0.26 : 0.14), 1));
            painter.setBrush(Theme::white(0.05));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            // The chevron is 18 px wide and stands 10 px from the edge. In a left-to-right face
            // 220 px wide it starts at 192, while the row beside it ends at 186 because 34 px are
            // reserved, which leaves a gap of 6.
            const int x = rtl ? 10 : width() - 10 - 18;
            painter.drawPixmap(x, (height() - 18) / 2,
                               iconPixmap(AppIcon::ExpandMore, 18, Theme::white(0.7), devicePixelRatioF()));
        } else if (hot || isChecked()) {
            // An idle, unchecked list item gets no box at all. The checked tint wins over the
            // hover one, so pointing at the current track does not change its fill.
            painter.setPen(Qt::NoPen);
            painter.setBrush(isChecked() ? Theme::withAlpha(accent(), 0.14) : Theme::white(0.06));
            painter.drawRoundedRect(QRectF(rect()), 10, 10);
        }
        paintFocusRing(painter, this, QRectF(rect()), m_face ? 12 : 10);
    }

private:
    // The face's chevron stands at its end side (the left, right to left), beside the row, never over it.
    void keepRoomForTheChevron()
    {
        if (!layout())
            return;
        const int chevron = m_face ? 34 : 12;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        layout()->setContentsMargins(rtl ? chevron : 12, 0, rtl ? 12 : chevron, 0);
    }

    bool m_face;
};

// The list a drop-down opens: a pop-up of its own, nested in the menu.
class TrackList : public QFrame {
public:
    // A pop-up is a window of its own, and Qt does not pass a parent's direction, palette and font
    // down to windows by default, so all three are set here. Because closing deletes the list,
    // each opening has to build a new one.
    explicit TrackList(QWidget *parent) : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setLayoutDirection(Qt::RightToLeft);
        setPalette(Theme::palette());
        setFont(Theme::font(Theme::TextStyle::BodyMedium));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x16, 0x1E, 0x30));
        painter.setPen(QPen(Theme::white(0.14), 1));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

QString percent(double volume)
{
    // Clamping first keeps a volume of 1.3 at 100 percent. Rounding matters as well: 100 * 0.29
    // comes out just under 29, and a plain cast would show 28.
    return faDigits(qint64(std::lround(100 * std::clamp(volume, 0.0, 1.0)))) + QStringLiteral("٪");
}

} // namespace

// ---------------------------------------------------------------------------------------------------

PlayerTrackMenuRow::PlayerTrackMenuRow(AppIcon icon, const QString &label, const QString &detail, bool selected,
                                       QWidget *parent)
    : QWidget(parent), m_icon(icon), m_label(label), m_detail(detail), m_selected(selected)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize PlayerTrackMenuRow::sizeHint() const
{
    // Measures with the same fonts and the same 19 px icon and 10 px gap that paintEvent uses. If
    // the two drift apart, text that should fit at the hinted width gets elided.
    const QFontMetrics label(sized(13, m_selected ? QFont::Bold : QFont::Medium));
    const QFontMetrics detail(sized(11));
    const int width = 19 + 10 + std::max(lineAdvance(label, m_label), lineAdvance(detail, m_detail));
    return {width, m_detail.isEmpty() ? label.height() : label.height() + detail.height()};
}

void PlayerTrackMenuRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor iconColor = m_selected ? accent() : Theme::white(0.78);
    const int iconX = rtl ? width() - 19 : 0;
    painter.drawPixmap(iconX, (height() - 19) / 2, iconPixmap(m_icon, 19, iconColor, devicePixelRatioF()));
    // In a row 200 px wide, left to right, the text takes x 29 to 199 after the icon; right to
    // left it takes 0 to 170 and the icon starts at 181. Either way 171 px are left for text, and
    // longer text is elided to that.
    const QRect text = rtl ? QRect(0, 0, width() - 19 - 10, height()) : QRect(29, 0, width() - 29, height());
    const QFont labelFont = sized(13, m_selected ? QFont::Bold : QFont::Medium);
    const QFont detailFont = sized(11);
    const QFontMetrics lm(labelFont), dm(detailFont);
    const int total = lm.height() + (m_detail.isEmpty() ? 0 : dm.height());
    // Label and detail are centred as one block. With line heights of 16 and 14 in a row 44 px
    // high, the total is 30 and the label starts at 7; without a detail the label is centred
    // alone.
    int y = text.top() + (text.height() - total) / 2;
    // Absolute: the painter would otherwise mirror the alignment of a right-to-left row once more.
    const Qt::Alignment align = Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    painter.setFont(labelFont);
    painter.setPen(Theme::color(Theme::kOnSurface));
    painter.drawText(QRect(text.left(), y, text.width(), lm.height()), align,
                     elidedLine(lm, m_label, text.width()));
    if (!m_detail.isEmpty()) {
        y += lm.height();
        painter.setFont(detailFont);
        painter.setPen(Theme::color(Theme::kOnSurfaceMuted));
        painter.drawText(QRect(text.left(), y, text.width(), dm.height()), align,
                         elidedLine(dm, m_detail, text.width()));
    }
}

// ---------------------------------------------------------------------------------------------------

PlayerTrackSelector::PlayerTrackSelector(Spec spec, QList<PlayerMediaTrackOption> options, const QString &selectedId,
                                         std::function<void(const PlayerMediaTrackOption &)> choose, QWidget *parent)
    : QWidget(parent), m_spec(std::move(spec)), m_options(std::move(options)), m_choose(std::move(choose))
{
    // The first option with the selected id wins. When none matches, m_value keeps the value it
    // started with.
    for (int i = 0; i < m_options.size(); ++i) {
        if (m_options[i].id == selectedId) {
            m_value = i;
            break;
        }
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *heading = new QWidget(this);
    heading->setObjectName(m_spec.headingKey);
    auto *headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(4, 0, 4, 0);
    headingRow->setSpacing(6);
    headingRow->addWidget(new IconView(m_spec.headingIcon, 17, Theme::white(0.85), heading));
    auto *title = new ElidedLabel(m_spec.title, heading);
    title->setTextFont(sized(12, QFont::Black));
    headingRow->addWidget(title, 1);
    column->addWidget(heading);

    // QList::value returns a default-constructed option for an index out of range, so an empty
    // list or a missing selection still yields a face to draw instead of an invalid access.
    const PlayerMediaTrackOption current = m_options.value(m_value);
    // Created without a parent, since TrackItem adopts it on the next line.
    auto *face = new PlayerTrackMenuRow(AppIcon::CheckCircle, current.label, current.detail, true);
    m_dropDown = new TrackItem(face, true, this);
    m_dropDown->setObjectName(m_spec.rowKey + QStringLiteral("-selector"));
    m_dropDown->setAccessibleName(m_spec.title);
    connect(m_dropDown, &QAbstractButton::clicked, this, &PlayerTrackSelector::openList);
    column->addWidget(m_dropDown);
}

void PlayerTrackSelector::openList()
{
    // One list at a time: a second click while m_list is set is ignored, and so is a click when
    // there is nothing to list.
    if (m_list || m_options.isEmpty())
        return;
    auto *list = new TrackList(this);
    m_list = list;
    auto *outer = new QVBoxLayout(list);
    outer->setContentsMargins(4, 4, 4, 4);
    auto *scroll = new QScrollArea(list);
    scroll->setFrameShape(QFrame::NoFrame);
    // The rows elide their text to the width they get, so only vertical scrolling is needed.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *items = new QVBoxLayout(content);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(2);
    for (int i = 0; i < m_options.size(); ++i) {
        const PlayerMediaTrackOption &option = m_options[i];
        const bool selected = i == m_value;
        auto *row = new PlayerTrackMenuRow(selected ? AppIcon::CheckCircle : m_spec.optionIcon, option.label,
                                           option.detail, selected);
        auto *item = new TrackItem(row, false, content);
        // Object names end in the option's index, so the first entry of the audio list is
        // `player-audio-track-0`.
        item->setObjectName(m_spec.rowKey + QStringLiteral("-%1").arg(i));
        item->setCheckable(true);
        item->setChecked(selected);
        QString name = m_spec.labelPrefix + u' ' + option.label;
        if (!option.detail.isEmpty())
            name += QStringLiteral("، ") + option.detail;
        item->setAccessibleName(name);
        // The index is captured by value because the loop is long over when a click arrives. It
        // stays a valid key as long as m_options is unchanged, and choose checks its range again.
        connect(item, &QAbstractButton::clicked, this, [this, i] { choose(i); });
        items->addWidget(item);
    }
    setSeeThroughContent(scroll, content);
    outer->addWidget(scroll);
    // Adds the outer layout's 4 px margins above and below. Three tracks need 3 * 44 + 2 * 2 = 136
    // px for the items and 144 in all; once the sum exceeds kListMaxHeight, the list stops growing
    // and scrolls.
    const int wanted = items->sizeHint().height() + 8;
    list->setFixedSize(std::max(m_dropDown->width(), 220), std::min(wanted, kListMaxHeight));
    // A pop-up is placed in screen coordinates, hence the mapping; the list opens 4 px below the
    // drop-down, starting at its left edge.
    list->move(m_dropDown->mapToGlobal(QPoint(0, m_dropDown->height() + 4)));
    list->show();
}

void PlayerTrackSelector::choose(int index)
{
    if (index < 0 || index >= m_options.size())
        return;
    // Copied before the list closes and the callback runs, so the option handed on does not depend
    // on m_options any more. Neither m_value nor the face is changed here: the choice only goes
    // out through m_choose.
    const PlayerMediaTrackOption option = m_options[index];
    if (m_list)
        m_list->close();
    if (m_choose)
        m_choose(option);
}

// ---------------------------------------------------------------------------------------------------

PlayerSettingsAction::PlayerSettingsAction(AppIcon icon, const QString &label, std::function<void()> press,
                                           const QString &shortcut, const QString &key, QWidget *parent)
    : PlayerHoverButton(parent), m_icon(icon)
{
    setObjectName(key);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(48, 48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    row->addWidget(new IconView(icon, 18, Qt::white, this));
    m_label = new ElidedLabel(label, this);
    m_label->setTextFont(sized(12, QFont::Medium));
    // Lets a click on the text reach the button underneath.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // With the Ignored policy a long label cannot widen the action. It takes the width left beside
    // the icon and the badge, through its stretch of 1.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_label, 1);
    if (!shortcut.isEmpty())
        row->addWidget(new PlayerShortcutBadge(shortcut, this));
    connect(this, &QAbstractButton::clicked, this, [press = std::move(press)] {
        if (press)
            press();
    });
}

QString PlayerSettingsAction::label() const
{
    return m_label->text();
}

QSize PlayerSettingsAction::sizeHint() const
{
    // Independent of the label's length, so the two actions that share a row with equal stretch
    // start from the same width.
    return {160, 48};
}

void PlayerSettingsAction::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hot = underMouse() || isDown() || showsKeyboardFocus(this);
    painter.setPen(QPen(Theme::white(hot ? 0.3 : 0.16), 1));
    painter.setBrush(hot ? Theme::white(0.07) : Theme::white(0.03));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    paintFocusRing(painter, this, QRectF(rect()), 14);
}

// ---------------------------------------------------------------------------------------------------

PlayerCompactStepper::PlayerCompactStepper(const QString &label, Spec spec, std::function<void()> decrease,
                                           std::function<void()> increase, QWidget *parent)
    : QWidget(parent)
{
    // The stepper holds a caption and two callbacks but no number. Whoever owns the value changes
    // it in the callbacks and writes the new text through setLabel.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 6, 4, 6);
    column->setSpacing(4);
    m_label = new ElidedLabel(label, this);
    m_label->setTextFont(sized(12, QFont::Bold));
    m_label->setAlignment(Qt::AlignCenter);
    // The caption changes while the menu is open, so its text width is kept out of the layout;
    // otherwise a longer number could shift the neighbouring steppers.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_label);
    column->addWidget(new PlayerShortcutBadge(spec.shortcut, this), 0, Qt::AlignHCenter);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    // Decrease on the left, increase on the right, whatever the page direction.
    auto *holder = new QWidget(this);
    holder->setLayoutDirection(Qt::LeftToRight);
    auto *pair = new QHBoxLayout(holder);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(8);
    pair->addWidget(menuButton(spec.decreaseIcon, spec.decreaseTooltip, spec.decreaseKey, std::move(decrease), holder));
    pair->addWidget(menuButton(spec.increaseIcon, spec.increaseTooltip, spec.increaseKey, std::move(increase), holder));
    buttons->addWidget(holder);
    buttons->addStretch(1);
    column->addLayout(buttons);
}

QString PlayerCompactStepper::label() const
{
    return m_label->text();
}

void PlayerCompactStepper::setLabel(const QString &label)
{
    m_label->setText(label);
}

// ---------------------------------------------------------------------------------------------------

PlayerCompactVolume::PlayerCompactVolume(double volume, std::function<void(double)> changed, QWidget *parent)
    : QWidget(parent), m_volume(volume), m_changed(std::move(changed))
{
    setObjectName(QStringLiteral("player-compact-volume"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(6);
    // Reads m_volume at the time of the press, not when the button is built, so repeated presses
    // build on each other.
    row->addWidget(menuButton(AppIcon::VolumeDown, QStringLiteral("کم کردن صدا"), QStringLiteral("volume-down"),
                              [this] { change(m_volume - 0.1); }, this));
    auto *middle = new QVBoxLayout;
    middle->setSpacing(1);
    m_label = new ElidedLabel(label(), this);
    m_label->setObjectName(QStringLiteral("player-volume-label"));
    m_label->setTextFont(sized(12, QFont::Bold));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    middle->addWidget(m_label);
    middle->addWidget(new PlayerShortcutBadge(QStringLiteral("↑/↓"), this), 0, Qt::AlignHCenter);
    row->addLayout(middle, 1);
    row->addWidget(menuButton(AppIcon::VolumeUp, QStringLiteral("زیاد کردن صدا"), QStringLiteral("volume-up"),
                              [this] { change(m_volume + 0.1); }, this));
}

QString PlayerCompactVolume::label() const
{
    return QStringLiteral("صدا: ") + percent(m_volume);
}

// Tidies, stores, shows and then reports the volume, so the callback sees the same value as the
// label. Three steps up from 0 would add up to 0.30000000000000004, and rounding to thousandths
// restores 0.3. A starting value between the steps is kept: 0.55 goes to 0.65. At the ends 0.95 +
// 0.1 is held at 1.0, and the callback runs even if the value did not move.
void PlayerCompactVolume::change(double to)
{
    // Rounded to the step so that ten presses land on exact values.
    m_volume = std::clamp(std::round(to * 1000) / 1000, 0.0, 1.0);
    m_label->setText(label());
    if (m_changed)
        m_changed(m_volume);
}

// ---------------------------------------------------------------------------------------------------

namespace {

// A checkable button whose highlight fades between 0 and 1 when the checked state changes.
// Painting depends on m_highlight and not on isChecked(), so the look lags behind the state by up
// to 150 ms.
class SpeedSegment : public PlayerHoverButton {
public:
    SpeedSegment(const QString &text, QWidget *parent) : PlayerHoverButton(parent)
    {
        setText(text);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(40);
        m_fade = new QVariantAnimation(this);
        m_fade->setDuration(150);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_highlight = v.toDouble();
            update();
        });
        connect(this, &QAbstractButton::toggled, this, [this](bool on) {
            m_fade->stop();
            // Starts from the highlight shown at this moment, so a segment switched back halfway
            // through a fade reverses smoothly instead of jumping to an end.
            m_fade->setStartValue(m_highlight);
            m_fade->setEndValue(on ? 1.0 : 0.0);
            m_fade->start();
        });
    }
    // Sets the state without a visible fade. setChecked emits `toggled` at once, which starts the
    // animation, so it has to be stopped afterwards and the highlight put straight to its end
    // value.
    void setInitial(bool on)
    {
        setChecked(on);
        m_fade->stop();
        m_highlight = on ? 1 : 0;
    }
    QSize sizeHint() const override { return {56, 40}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        QColor fill = Theme::white(underMouse() ? 0.06 : 0.0);
        // Fill and outline scale with the fade: at a highlight of 0.5 the accent has an alpha of
        // 0.12 inside and 0.4 on the border. The hover tint shows only once the highlight is back
        // at 0.
        if (m_highlight > 0)
            fill = Theme::withAlpha(accent(), 0.24 * m_highlight);
        painter.setBrush(fill);
        painter.setPen(m_highlight > 0 ? QPen(Theme::withAlpha(accent(), 0.8 * m_highlight), 1) : Qt::NoPen);
        painter.drawRoundedRect(box, 10, 10);
        // Weight and text colour do not fade; they switch as the highlight crosses the middle.
        painter.setFont(sized(12, m_highlight > 0.5 ? QFont::Black : QFont::Medium));
        painter.setPen(m_highlight > 0.5 ? Qt::white : Theme::white(0.8));
        QTextOption option(Qt::AlignCenter);
        // Keeps text such as `1.25x` in its written order, whatever direction the page has.
        option.setTextDirection(Qt::LeftToRight);
        painter.drawText(box, text(), option);
        paintFocusRing(painter, this, QRectF(rect()), 11);
    }

private:
    QVariantAnimation *m_fade;
    qreal m_highlight = 0;
};

} // namespace

// The order is shared with m_segments: segment i stands for rates()[i], and setSpeed relies on
// that. The segments are built from this list, so a rate added here gets its button too.
const QList<double> &PlayerSpeedSelector::rates()
{
    static const QList<double> values{0.75, 1.0, 1.25, 1.5, 2.0};
    return values;
}

QString PlayerSpeedSelector::rateText(double rate)
{
    // Fifteen digits print these rates without binary noise. Whole numbers lose their fraction in
    // this format, so 1.0 comes out as `1` and gets `.0` back, 0.75 stays as it is, and text with
    // an exponent is left alone.
    QString text = QString::number(rate, 'g', 15);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

PlayerSpeedSelector::PlayerSpeedSelector(double speed, std::function<void(double)> changed, QWidget *parent)
    : QWidget(parent), m_speed(speed), m_changed(std::move(changed))
{
    setObjectName(QStringLiteral("player-speed-selector"));
    setLayoutDirection(Qt::LeftToRight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    for (double rate : rates()) {
        const QString text = rateText(rate);
        auto *segment = new SpeedSegment(text + u'x', this);
        segment->setObjectName(QStringLiteral("player-speed-") + text);
        segment->setAccessibleName(QStringLiteral("سرعت ") + text + u'x');
        // Exact comparison works because every rate in the list has an exact binary form. A speed
        // outside the list, such as 1.1, leaves all segments unchecked.
        segment->setInitial(rate == speed);
        // A checkable button has already flipped itself when `clicked` arrives, so pressing the
        // current rate unchecks it. The setSpeed call at the end checks it again and clears the
        // segment that was checked before.
        connect(segment, &QAbstractButton::clicked, this, [this, rate] {
            if (m_changed)
                m_changed(rate);
            setSpeed(rate);
        });
        row->addWidget(segment);
        m_segments << segment;
    }
}

// Only moves the highlight; m_changed is not called, so setting the speed from outside does not
// send it back as a change.
void PlayerSpeedSelector::setSpeed(double speed)
{
    m_speed = speed;
    for (int i = 0; i < m_segments.size(); ++i)
        m_segments[i]->setChecked(rates()[i] == speed);
}

int PlayerSpeedSelector::highlighted() const
{
    // Reads the checked state and not the fade, so the answer is right as soon as setSpeed
    // returns. It is -1 when the speed matches none of the rates.
    for (int i = 0; i < m_segments.size(); ++i) {
        if (m_segments[i]->isChecked())
            return i;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------------

namespace {

QString sizeLabel(double size)
{
    return QStringLiteral("اندازه: ") + faDigits(qint64(std::lround(size)));
}

QString positionLabel(double offset)
{
    // Rounding to an integer also removes a negative zero: -0.4 shows as 0.
    return QStringLiteral("موقعیت: ") + faDigits(qint64(std::lround(offset)));
}

QString shiftLabel(double delay)
{
    // One decimal is enough for steps of 0.5. A small negative delay such as -0.04 would be
    // printed as `-0.0`, so the sign is dropped for that case.
    QString number = QString::number(delay, 'f', 1);
    if (number == QLatin1String("-0.0"))
        number = QStringLiteral("0.0");
    return QStringLiteral("شیفت: ") + number + u's';
}

// At a bound the step is cut short and not refused: 9.8 + 0.5 with a high of 10 gives 10, and a
// further step stays there.
double stepped(double value, double step, double low, double high)
{
    return std::clamp(value + step, low, high);
}

} // namespace

PlayerSettingsMenu::PlayerSettingsMenu(const PlayerControlsValues &values, PlayerControlCommands *commands, int width,
                                       QWidget *parent)
    : PlayerPopupFrame(parent), m_commands(commands), m_compact(width < kCompactBelow)
{
    setObjectName(QStringLiteral("player-settings-menu-popup"));
    // Filled by position, so the order must follow the fields of PlayerSettingsMenuCopy. It has to
    // be set before settingsMenuItems runs, as the controls take their first labels and values
    // from it.
    m_copy = {values.subtitleFontSize, values.subtitleVerticalOffset, values.subtitleDelay, values.volume,
              values.speed};
    setFixedWidth(width);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    // Needs m_compact as well as m_copy, since the layout of the volume and speed row is decided
    // while the entries are made.
    m_entries = settingsMenuItems(values);
    for (QWidget *item : std::as_const(m_entries))
        column->addWidget(item);
}

// Each entry has a fixed height, so the menu's height follows from which entries exist. With
// tracks in the wide layout that is 78 + 56 + 100 + 58, plus three gaps of 6 and margins of 24, or
// 334 px.
QWidget *PlayerSettingsMenu::entry(const char *key, int height)
{
    auto *widget = new QWidget(this);
    widget->setObjectName(QString::fromLatin1(key));
    widget->setFixedHeight(height);
    return widget;
}

QList<QWidget *> PlayerSettingsMenu::settingsMenuItems(const PlayerControlsValues &values)
{
    // Each of the menu's actions goes out as the overlay's command of the same name.
    const auto send = [this](auto signal, auto... arguments) {
        if (m_commands)
            Q_EMIT (m_commands.data()->*signal)(arguments...);
    };
    QList<QWidget *> items;
    // A single track leaves nothing to choose, so a selector needs at least two options. With
    // neither selector the whole entry is left out, and with one of them it fills the row.
    const bool audio = values.audioOptions.size() >= 2;
    const bool subtitles = values.subtitleOptions.size() >= 2;
    if (audio || subtitles) {
        QWidget *tracks = entry("player-settings-tracks", 78);
        auto *row = new QHBoxLayout(tracks);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        if (audio) {
            row->addWidget(new PlayerTrackSelector(
                               {QStringLiteral("player-audio-track-heading"), QStringLiteral("player-audio-track"),
                                QStringLiteral("صدای فیلم"), AppIcon::Headphones, AppIcon::Equalizer,
                                QStringLiteral("صدای")},
                               values.audioOptions, values.selectedAudioId,
                               [this, send](const PlayerMediaTrackOption &option) {
                                   // The command is sent before closeWith, while the menu is still
                                   // there to reach the command object.
                                   send(&PlayerControlCommands::selectAudioTrack, option);
                                   closeWith(std::nullopt);
                               },
                               tracks),
                           1);
        }
        if (subtitles) {
            row->addWidget(new PlayerTrackSelector(
                               {QStringLiteral("player-subtitle-track-heading"), QStringLiteral("player-subtitle-track"),
                                QStringLiteral("زیرنویس"), AppIcon::Subtitles, AppIcon::SubtitlesOutline,
                                QStringLiteral("زیرنویس")},
                               values.subtitleOptions, values.selectedSubtitleId,
                               [this, send](const PlayerMediaTrackOption &option) {
                                   send(&PlayerControlCommands::selectSubtitleTrack, option);
                                   closeWith(std::nullopt);
                               },
                               tracks),
                           1);
        }
        items << tracks;
    }

    QWidget *actions = entry("player-settings-subtitle-actions", 56);
    {
        auto *row = new QHBoxLayout(actions);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(8);
        // Unlike a track choice, the two subtitle actions send no command themselves. They pass a
        // key to closeWith, and acting on it is left to whoever receives that key.
        row->addWidget(new PlayerSettingsAction(AppIcon::CreateNewFolder, QStringLiteral("افزودن زیرنویس از فایل"),
                                                [this] { closeWith(QStringLiteral("subtitle-file")); }, {},
                                                QStringLiteral("player-add-local-subtitle"), actions),
                       1);
        // Icon and text are chosen once from the snapshot and are not refreshed, which suffices
        // because pressing the action goes on to closeWith.
        row->addWidget(new PlayerSettingsAction(
                           values.subtitlesVisible ? AppIcon::SubtitlesOff : AppIcon::Subtitles,
                           values.subtitlesVisible ? QStringLiteral("حذف زیرنویس") : QStringLiteral("نمایش زیرنویس"),
                           [this] { closeWith(QStringLiteral("subtitle-toggle")); }, QStringLiteral("S"),
                           QStringLiteral("player-subtitle-toggle"), actions),
                       1);
    }
    items << actions;

    QWidget *appearance = entry("player-settings-subtitle-appearance", 100);
    {
        auto *row = new QHBoxLayout(appearance);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(5);
        // Each step goes to the player and then to the copy, within the same bounds the player keeps.
        using Command = void (PlayerControlCommands::*)();
        // Makes the callback of one stepper button. The command says only `up` or `down`, so `by`
        // must equal the amount the player applies for it; otherwise the label drifts away from
        // the real setting. Everything is captured by value, as the callback outlives this
        // function.
        auto step = [this, send](Command command, double PlayerSettingsMenuCopy::*field, double by, double low,
                                 double high) {
            return [this, send, command, field, by, low, high] {
                send(command);
                // The member pointer selects which number of the copy moves, so one lambda serves
                // all six buttons.
                m_copy.*field = stepped(m_copy.*field, by, low, high);
                refreshLabels();
            };
        };
        using Copy = PlayerSettingsMenuCopy;
        using Bounds = PlayerSubtitleSettings;
        m_size = new PlayerCompactStepper(
            sizeLabel(m_copy.subtitleFontSize),
            {QStringLiteral("Ctrl +/-"), QStringLiteral("subtitle-size-down"), QStringLiteral("subtitle-size-up"),
             AppIcon::Remove, AppIcon::Add, QStringLiteral("کوچک‌تر کردن زیرنویس"),
             QStringLiteral("بزرگ‌تر کردن زیرنویس")},
            step(&PlayerControlCommands::subtitleSizeDown, &Copy::subtitleFontSize, -2, Bounds::kMinFontSize, Bounds::kMaxFontSize),
            step(&PlayerControlCommands::subtitleSizeUp, &Copy::subtitleFontSize, 2, Bounds::kMinFontSize, Bounds::kMaxFontSize), appearance);
        m_position = new PlayerCompactStepper(
            positionLabel(m_copy.subtitleVerticalOffset),
            {QStringLiteral("Ctrl ↑/↓"), QStringLiteral("subtitle-position-down"),
             QStringLiteral("subtitle-position-up"), AppIcon::ArrowDownward, AppIcon::ArrowUpward,
             QStringLiteral("پایین‌تر بردن زیرنویس"), QStringLiteral("بالاتر بردن زیرنویس")},
            step(&PlayerControlCommands::subtitlePositionDown, &Copy::subtitleVerticalOffset, -16, Bounds::kMinVerticalOffset,
                 Bounds::kMaxVerticalOffset),
            step(&PlayerControlCommands::subtitlePositionUp, &Copy::subtitleVerticalOffset, 16, Bounds::kMinVerticalOffset,
                 Bounds::kMaxVerticalOffset), appearance);
        // The delay is bounded here by literal limits of -10 and 10, shown as seconds, whereas
        // size and position take theirs from PlayerSubtitleSettings.
        m_shift = new PlayerCompactStepper(
            shiftLabel(m_copy.subtitleDelay),
            {QStringLiteral("[ / ]"), QStringLiteral("subtitle-shift-back"), QStringLiteral("subtitle-shift-forward"),
             AppIcon::Remove, AppIcon::Add, QStringLiteral("عقب بردن زیرنویس"),
             QStringLiteral("جلو بردن زیرنویس")},
            step(&PlayerControlCommands::subtitleShiftBack, &Copy::subtitleDelay, -0.5, -10, 10),
            step(&PlayerControlCommands::subtitleShiftForward, &Copy::subtitleDelay, 0.5, -10, 10), appearance);
        m_size->setObjectName(QStringLiteral("player-subtitle-size"));
        m_position->setObjectName(QStringLiteral("player-subtitle-position"));
        m_shift->setObjectName(QStringLiteral("player-subtitle-shift"));
        row->addWidget(m_size, 1);
        row->addWidget(m_position, 1);
        row->addWidget(m_shift, 1);
    }
    items << appearance;

    // Both controls are 48 px high. Stacked they need 2 * 48 plus margins of 4 above and below,
    // which is 104; side by side they need 48 plus 5 and 5, which is 58. A change to the control
    // height or the margins has to be carried over here.
    QWidget *volumeSpeed = entry("player-settings-volume-speed", m_compact ? 104 : 58);
    {
        auto *volume = new PlayerCompactVolume(
            m_copy.volume,
            [this, send](double value) {
                send(&PlayerControlCommands::volumeChanged, value);
                m_copy.volume = value;
            },
            volumeSpeed);
        auto *speed = new PlayerSpeedSelector(
            m_copy.speed,
            [this, send](double rate) {
                send(&PlayerControlCommands::speedChanged, rate);
                m_copy.speed = rate;
            },
            volumeSpeed);
        volume->setFixedHeight(48);
        speed->setFixedHeight(48);
        // The casts give both branches one common type, which the conditional operator requires.
        QBoxLayout *layout = m_compact ? static_cast<QBoxLayout *>(new QVBoxLayout(volumeSpeed))
                                       : static_cast<QBoxLayout *>(new QHBoxLayout(volumeSpeed));
        layout->setContentsMargins(0, m_compact ? 4 : 5, 0, m_compact ? 4 : 5);
        layout->setSpacing(m_compact ? 0 : 10);
        // Side by side, speed gets twice the stretch of volume because it holds five segments.
        // Stacked, the heights are fixed and there is nothing to share out.
        layout->addWidget(volume, m_compact ? 0 : 1);
        layout->addWidget(speed, m_compact ? 0 : 2);
    }
    items << volumeSpeed;
    return items;
}

// Rewrites all three captions from m_copy, so a step must change the copy first. The steppers have
// to exist by then, which holds because only their own buttons' callbacks lead here.
void PlayerSettingsMenu::refreshLabels()
{
    m_size->setLabel(sizeLabel(m_copy.subtitleFontSize));
    m_position->setLabel(positionLabel(m_copy.subtitleVerticalOffset));
    m_shift->setLabel(shiftLabel(m_copy.subtitleDelay));
}
