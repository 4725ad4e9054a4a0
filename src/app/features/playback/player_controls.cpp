/*
 * Lays out the player's overlay as a top bar, a centred transport row and a bottom panel, and
 * turns presses into signals on one commands object. State comes in through update(), which swaps
 * the stored values and lets applyValues() touch the widgets that differ. Size is a second input:
 * crossing the compact limit reruns applySizeClass(), which shares the visibility rules with
 * applyValues(). Menus pass through showMenu(), which tracks the open one and routes its result to
 * handleMenuSelection(). The shading and the bars' chrome are painted from a cached image, which
 * is dropped when a bar moves, resizes, shows or hides.
 */
#include "features/playback/player_controls.h"

#include "core/theme.h"
#include "features/playback/player_controls_p.h"
#include "features/playback/player_settings_menu.h"
#include "shared/controls.h"
#include "shared/duration_label.h"
#include "shared/flow_layout.h"
#include "shared/layout.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace std::chrono;

namespace {

QString fullScreenTooltip(bool fullScreen)
{
    return fullScreen ? QStringLiteral("خروج از تمام‌صفحه (F)") : QStringLiteral("تمام‌صفحه (F)");
}

// The quality menu's trigger: a `PlayerButton` face that does not take the press itself.
class QualityMenuButton : public QAbstractButton {
public:
    // Takes over a face that was created without a parent, so the face is destroyed with this
    // button. TabFocus lets the keyboard reach it while a click leaves the focus where it was.
    QualityMenuButton(PlayerButton *face, QWidget *parent) : QAbstractButton(parent), m_face(face)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(face);
        face->setParent(this);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    // QAbstractButton leaves paintEvent pure virtual, so an override is required; it stays empty
    // because the child face draws the whole button.
    void paintEvent(QPaintEvent *) override {}
    void changeEvent(QEvent *event) override
    {
        // With nothing painted by the button itself, a change of its enabled state can only become
        // visible through a repaint of the face.
        if (event->type() == QEvent::EnabledChange)
            m_face->update();
        QAbstractButton::changeEvent(event);
    }

private:
    PlayerButton *m_face;
};

// One entry of the quality menu, 48 high: a check on the current file, else the quality icon.
class QualityEntry : public PlayerHoverButton {
public:
    // The check replaces the given icon when the entry is current. Painting reads m_current and
    // not the checked state, so a click that toggles the latter does not move the check.
    QualityEntry(AppIcon icon, const QString &label, bool current, QWidget *parent)
        : PlayerHoverButton(parent), m_icon(current ? AppIcon::Check : icon), m_current(current)
    {
        setText(label);
        setAccessibleName(label);
        setCheckable(true);
        setChecked(current);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(48);
        setMinimumWidth(180);
    }
    bool isCurrent() const { return m_current; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || showsKeyboardFocus(this)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::white(0.07));
            painter.drawRoundedRect(QRectF(rect()), 10, 10);
        }
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QColor iconColor = m_current ? Theme::color(Theme::kPrimary) : Theme::white(0.8);
        // The icon is 18 wide and stands 14 from the leading edge. In a 180 wide entry it starts
        // at x = 148 right to left and at x = 14 left to right.
        const int iconX = rtl ? width() - 14 - 18 : 14;
        painter.drawPixmap(iconX, (height() - 18) / 2,
                           iconPixmap(m_icon, 18, iconColor, devicePixelRatioF()));
        painter.setPen(Theme::color(Theme::kOnSurface));
        painter.setFont(Theme::font(Theme::TextStyle::BodyMedium, m_current ? QFont::Bold : QFont::Normal));
        // Keeps the label clear of the icon. At a width of 180 the right-to-left box runs from 14
        // to 136, 12 short of the icon at 148; the left-to-right box runs from 46 to 166, 14 past
        // the icon's end at 32.
        const QRect box = rtl ? QRect(14, 0, width() - 14 - 18 - 26, height()) : QRect(46, 0, width() - 60, height());
        painter.drawText(box, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), text());
        paintFocusRing(painter, this, QRectF(rect()), 10);
    }

private:
    QString text() const { return QAbstractButton::text(); }
    AppIcon m_icon;
    bool m_current;
};

} // namespace

// The order of the calls matters: build() creates the widgets the other two change, and m_compact
// must be known before sizes and visibility are set. The first applyValues() is forced with true,
// since it compares m_values with itself and would otherwise find no difference.
PlayerControls::PlayerControls(PlayerControlsValues values, QWidget *parent, Timings timings)
    : QWidget(parent), m_values(std::move(values)), m_commands(new PlayerControlCommands(this)), m_timings(timings)
{
    setObjectName(QStringLiteral("player-controls"));
    setLayoutDirection(Qt::RightToLeft);
    setPalette(Theme::palette());
    setFont(Theme::font(Theme::TextStyle::BodyMedium));
    build();
    m_compact = isCompactSize(size());
    applySizeClass();
    applyValues(m_values, true);
}

// The replacement handler captures only the commands object. That is a child of the overlay and is
// deleted by the base destructor, after this body, so the signal can still be sent from here.
PlayerControls::~PlayerControls()
{
    if (m_openMenu) {
        // A menu outliving the overlay would report into a dead overlay; it closes first.
        m_openMenu->onClosed = [commands = m_commands](std::optional<QString>) { Q_EMIT commands->popupOpenChanged(false); };
        delete m_openMenu.data();
    }
}

// Creates each widget once with placeholder texts and starting sizes; the constructor then
// overwrites them through applySizeClass() and applyValues(). The layouts fix the order on screen,
// and applySizeClass() relies on one position in the bottom layout.
void PlayerControls::build()
{
    m_layout = new QVBoxLayout(this);
    using Command = void (PlayerControlCommands::*)();
    // Connects the click to a command signal directly, so pressing the button emits that command
    // with no slot in between.
    auto round = [this](QWidget *parent, AppIcon icon, const QString &tooltip, const char *key, int iconSize,
                        int diameter, Command command, bool primary = false) {
        auto *button = new PlayerRoundButton(icon, tooltip, iconSize, diameter, primary, parent);
        button->setObjectName(QString::fromLatin1(key));
        connect(button, &QAbstractButton::clicked, m_commands, command);
        return button;
    };
    const PlayerSeekButtonTimings seekTimings{m_timings.longPress, m_timings.holdTick};
    // m_transport is read when this lambda is called, not when it is defined, so the calls must
    // come after the transport widget has been created.
    auto seek = [this, seekTimings](bool backward, const QString &tooltip, const char *key) {
        auto *button = new PlayerAcceleratingSeekButton(
            backward, tooltip, 34, 60,
            [commands = m_commands](milliseconds delta) { Q_EMIT commands->seekBy(delta); },
            seekTimings, m_transport);
        button->setObjectName(QString::fromLatin1(key));
        button->setBadgeHost(this);
        return button;
    };

    // Top bar, right to left like the page.
    auto *top = new QWidget;
    auto *topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(10);
    m_backButton = round(top, AppIcon::ArrowBack, QStringLiteral("بازگشت"), "player-back", 22, 40,
                         &PlayerControlCommands::back);
    topRow->addWidget(m_backButton);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_title = new PlayerTextLabel({}, Theme::font(Theme::TextStyle::TitleMedium, QFont::Bold), Qt::white, top);
    m_title->setObjectName(QStringLiteral("player-title"));
    // With the direction forced to left to right, AlignRight means the right edge itself, beside
    // the back button, and is not mirrored as it would be under the overlay's right-to-left
    // direction.
    m_title->setLayoutDirection(Qt::LeftToRight);
    m_title->setAlignment(Qt::AlignRight);
    m_title->setElided(true);
    m_subtitle = new PlayerTextLabel({}, Theme::font(Theme::TextStyle::BodySmall), Theme::color(Theme::kOnSurfaceMuted), top);
    m_subtitle->setObjectName(QStringLiteral("player-subtitle"));
    m_subtitle->setElided(true);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    // The stretch gives the titles all the spare width, which pushes the buttons and pills after
    // them to the far left.
    topRow->addLayout(titles, 1);
    m_fullScreenButton = round(top, AppIcon::Fullscreen, fullScreenTooltip(false), "player-full-screen", 22, 40,
                               &PlayerControlCommands::toggleFullScreen);
    topRow->addWidget(m_fullScreenButton);
    // Both pills are created up front; applyValues() shows exactly one of them, depending on the
    // offline value.
    m_onlinePill = new InfoPill(AppIcon::Podcasts, QStringLiteral("آنلاین"), std::nullopt, top);
    m_onlinePill->setObjectName(QStringLiteral("player-online-badge"));
    m_offlinePill = new InfoPill(AppIcon::DownloadDone, QStringLiteral("آفلاین"), std::nullopt, top);
    m_offlinePill->setObjectName(QStringLiteral("player-offline-badge"));
    topRow->addWidget(m_onlinePill);
    topRow->addWidget(m_offlinePill);
    m_externalButton = round(top, AppIcon::OpenInNew, QStringLiteral("پلیر خارجی"), "player-external", 20, 40,
                             &PlayerControlCommands::externalPlayer);
    topRow->addWidget(m_externalButton);
    m_topBar = new PlayerGlassPanel(top, 8, 20, 0, std::nullopt, this);
    m_topBar->setObjectName(QStringLiteral("player-top-bar"));
    // The panel's background is drawn into the overlay's cached image by rebuildBackdrop(), so it
    // has to be rebuilt whenever the bar changes place. The event filter installed next sees to
    // that.
    m_topBar->setChromePaintedByParent(true);
    m_topBar->installEventFilter(this);
    m_layout->addWidget(m_topBar);
    // This stretch and its twin below the transport row share the free height equally, which puts
    // the row midway between the two bars.
    m_layout->addStretch(1);

    // Transport row: left to right whatever the page direction.
    m_transport = new QWidget(this);
    m_transport->setObjectName(QStringLiteral("player-transport"));
    m_transport->setLayoutDirection(Qt::LeftToRight);
    m_transportLayout = new FlowLayout(m_transport, 18, 10);
    m_transportLayout->setContentsMargins(0, 0, 0, 0);
    m_transportLayout->setRunAlignment(FlowLayout::RunAlignment::Center);
    m_previousButton = round(m_transport, AppIcon::SkipPrevious, QStringLiteral("قسمت قبل"),
                             "player-previous-episode", 28, 52, &PlayerControlCommands::previousEpisode);
    m_backwardButton = seek(true, QStringLiteral("۱۰ ثانیه عقب"), "player-seek-backward");
    m_playButton = round(m_transport, AppIcon::Play, QStringLiteral("پخش"), "player-play-pause", 56, 82,
                         &PlayerControlCommands::togglePlayback, true);
    m_forwardButton = seek(false, QStringLiteral("۱۰ ثانیه جلو"), "player-seek-forward");
    m_nextButton = round(m_transport, AppIcon::SkipNext, QStringLiteral("قسمت بعد"), "player-next-episode", 28, 52,
                         &PlayerControlCommands::nextEpisode);
    // The casts give the list one element type, as the round and the seek buttons are different
    // classes. The order here is the order on screen, left to right.
    for (QWidget *button : {static_cast<QWidget *>(m_previousButton), static_cast<QWidget *>(m_backwardButton),
                            static_cast<QWidget *>(m_playButton), static_cast<QWidget *>(m_forwardButton),
                            static_cast<QWidget *>(m_nextButton)})
        m_transportLayout->addWidget(button);
    // Both spacers start at zero height; centreTransport() sizes them once the bars have their
    // heights.
    m_aboveTransport = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_belowTransport = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_layout->addSpacerItem(m_aboveTransport);
    m_layout->addWidget(m_transport);
    m_layout->addSpacerItem(m_belowTransport);
    m_layout->addStretch(1);

    // Bottom panel.
    auto *bottom = new QWidget;
    m_bottomLayout = new QVBoxLayout(bottom);
    m_bottomLayout->setContentsMargins(0, 0, 0, 0);
    m_bottomLayout->setSpacing(0);
    m_seekBar = new PlayerSeekBar([commands = m_commands](milliseconds position) { Q_EMIT commands->seekTo(position); },
                                  bottom);
    m_bottomLayout->addWidget(m_seekBar);
    auto *times = new QWidget(bottom);
    times->setObjectName(QStringLiteral("player-times"));
    times->setLayoutDirection(Qt::LeftToRight);
    auto *timesRow = new QHBoxLayout(times);
    timesRow->setContentsMargins(8, 0, 8, 0);
    const QFont timeFont = Theme::font(Theme::TextStyle::LabelLarge);
    m_positionLabel = new PlayerTextLabel(durationLabel(0ms), timeFont, Qt::white, times);
    m_positionLabel->setObjectName(QStringLiteral("player-current-position"));
    m_durationLabel = new PlayerTextLabel(durationLabel(0ms), timeFont, Theme::white(0.78), times);
    m_durationLabel->setObjectName(QStringLiteral("player-total-duration"));
    m_positionLabel->reserveWidthFor(QStringLiteral("00:00:00"));
    m_durationLabel->reserveWidthFor(QStringLiteral("00:00:00"));
    timesRow->addWidget(m_positionLabel);
    timesRow->addStretch(1);
    timesRow->addWidget(m_durationLabel);
    m_bottomLayout->addWidget(times);
    // This spacer is item 2 of the bottom layout, after the seek bar and the times.
    // applySizeClass() fetches it by that index, so an item inserted before it would make
    // spacerItem() return null there.
    m_bottomLayout->addSpacing(4);
    auto *menus = new QWidget(bottom);
    m_menuRow = new FlowLayout(menus, 6, 4);
    m_menuRow->setContentsMargins(0, 0, 0, 0);
    m_menuRow->setRunAlignment(FlowLayout::RunAlignment::Center);
    m_settingsButton = new PlayerRoundButton(AppIcon::Tune, QStringLiteral("تنظیمات"), 20, 40, false, menus);
    m_settingsButton->setObjectName(QStringLiteral("player-settings-menu"));
    // The two menu buttons call the overlay's own slots, because opening a menu is handled here
    // and only its outcome goes out as a command.
    connect(m_settingsButton, &QAbstractButton::clicked, this, &PlayerControls::openSettingsMenu);
    m_qualityFace = new PlayerButton(AppIcon::HighQuality, QStringLiteral("کیفیت"));
    m_qualityButton = new QualityMenuButton(m_qualityFace, menus);
    m_qualityButton->setObjectName(QStringLiteral("player-quality-menu"));
    m_qualityButton->setToolTip(QStringLiteral("انتخاب کیفیت"));
    m_qualityButton->setAccessibleName(QStringLiteral("انتخاب کیفیت"));
    connect(m_qualityButton, &QAbstractButton::clicked, this, &PlayerControls::openQualityMenu);
    m_menuRow->addWidget(m_settingsButton);
    m_menuRow->addWidget(m_qualityButton);
    m_bottomLayout->addWidget(menus);
    m_bottomPanel = new PlayerGlassPanel(bottom, 10, 20, 0, std::nullopt, this);
    m_bottomPanel->setObjectName(QStringLiteral("player-bottom-panel"));
    m_bottomPanel->setChromePaintedByParent(true);
    m_bottomPanel->installEventFilter(this);
    m_layout->addWidget(m_bottomPanel);
}

// Measures from the panel's top to the overlay's lower edge, inset included: a panel starting at
// 480 in a 600 high overlay gives 120. A hidden panel gives 0, and so does one whose top lies
// below the edge.
int PlayerControls::bottomClearance() const
{
    // isHidden, not isVisible: while the controls layer itself is hidden the panel keeps its place.
    return m_bottomPanel && !m_bottomPanel->isHidden() ? std::max(0, height() - m_bottomPanel->geometry().top()) : 0;
}

// Leaves 24 of the overlay's width free, within limits: 500 gives 476, 1000 gives 640. Below 324
// the minimum of 300 wins over that margin.
int PlayerControls::settingsMenuWidth() const
{
    return std::clamp(width() - 24, 300, 640);
}

void PlayerControls::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool compact = isCompactSize(size());
    // Sizes depend only on the size class, so a resize that stays within the class leaves the
    // widgets alone.
    if (compact != m_compact) {
        m_compact = compact;
        applySizeClass();
    }
}

// Applies what depends on m_compact. It runs once in the constructor, so the values here win over
// the sizes passed in build(): the wide episode buttons get 28 and 50, not 28 and 52.
void PlayerControls::applySizeClass()
{
    const int inset = m_compact ? 8 : 14;
    m_layout->setContentsMargins(inset, inset, inset, inset);
    m_layout->setSpacing(0);
    m_transportLayout->setItemSpacing(m_compact ? 10 : 18);
    const int playSquare = m_compact ? 68 : 82;
    const int episodeIcon = m_compact ? 24 : 28;
    m_previousButton->setSizes(episodeIcon, episodeIcon + 22, playSquare);
    m_nextButton->setSizes(episodeIcon, episodeIcon + 22, playSquare);
    const int seekIcon = m_compact ? 30 : 34;
    m_backwardButton->setSizes(seekIcon, seekIcon + 24, playSquare);
    m_forwardButton->setSizes(seekIcon, seekIcon + 24, playSquare);
    m_playButton->setSizes(m_compact ? 44 : 56, playSquare);
    m_seekBar->setVerticalMargin(m_compact ? 2 : 4);
    // Changing a spacer's size has no effect until its layout is invalidated, which the last line
    // of this method does.
    m_bottomLayout->itemAt(2)->spacerItem()->changeSize(0, m_compact ? 2 : 4);
    m_bottomPanel->setMargin(m_compact ? 8 : 10);
    m_topBar->setMargin(m_compact ? 6 : 8);
    // The same rule stands in applyValues(), as either the size class or the text can change
    // alone; the two must stay in step.
    m_subtitle->setVisible(!m_compact && !m_values.source.subtitle().isEmpty());
    applyEpisodeButtons();
    m_bottomLayout->invalidate();
}

// In the wide layout a missing neighbour leaves its button in place but disabled, so the row keeps
// its shape. In the compact layout the button disappears to save room. It depends on both size and
// values, so both paths call it.
void PlayerControls::applyEpisodeButtons()
{
    const bool previous = m_values.previousEpisode.has_value();
    const bool next = m_values.nextEpisode.has_value();
    m_previousButton->setVisible(!m_compact || previous);
    m_previousButton->setEnabled(previous);
    m_nextButton->setVisible(!m_compact || next);
    m_nextButton->setEnabled(next);
}

// With one option the face shows that option's label and is disabled, as there is nothing to
// choose. With none it shows the general word, also disabled; from two on it opens the menu.
void PlayerControls::applyQuality()
{
    const auto &options = m_values.qualityOptions;
    m_qualityFace->setLabel(options.size() == 1 ? options.front().label() : QStringLiteral("کیفیت"));
    m_qualityButton->setEnabled(options.size() >= 2);
}

PlayerPopupFrame *PlayerControls::openMenu() const
{
    return m_openMenu;
}

// Swaps the new values in first, so applyValues() can compare them with the old ones. The name
// hides QWidget::update(), so a plain repaint within this class must be requested with the
// QWidget:: prefix.
void PlayerControls::update(const PlayerControlsValues &values)
{
    const PlayerControlsValues old = std::exchange(m_values, values);
    applyValues(old, false);
}

// Compares old with m_values and touches only what differs, except the seek bar and the time
// labels, which are set on each call. With all set the comparisons are skipped.
void PlayerControls::applyValues(const PlayerControlsValues &old, bool all)
{
    const PlayerControlsValues &v = m_values;
    m_seekBar->setValues(v.position, v.duration, v.bufferedPosition);
    m_positionLabel->setText(durationLabel(v.position));
    m_durationLabel->setText(durationLabel(v.duration));
    if (all || v.playing != old.playing)
        m_playButton->setIcon(v.playing ? AppIcon::Pause : AppIcon::Play,
                              v.playing ? QStringLiteral("توقف") : QStringLiteral("پخش"));
    if (all || v.source.title() != old.source.title() || v.source.subtitle() != old.source.subtitle()) {
        m_title->setText(v.source.title());
        m_subtitle->setText(v.source.subtitle());
        m_subtitle->setVisible(!m_compact && !v.source.subtitle().isEmpty());
    }
    if (all || v.fullScreen != old.fullScreen)
        m_fullScreenButton->setIcon(v.fullScreen ? AppIcon::FullscreenExit : AppIcon::Fullscreen,
                                    fullScreenTooltip(v.fullScreen));
    if (all || v.offline != old.offline) {
        m_onlinePill->setVisible(!v.offline);
        m_offlinePill->setVisible(v.offline);
        m_externalButton->setVisible(!v.offline);
    }
    // Only the presence of a neighbour counts: going from one next episode to another changes
    // nothing on the buttons.
    if (all || v.previousEpisode.has_value() != old.previousEpisode.has_value()
        || v.nextEpisode.has_value() != old.nextEpisode.has_value())
        applyEpisodeButtons();
    // The label matters only when a single option is shown on the face. The size test comes first,
    // so old has exactly one option as well by the time its front() is read.
    if (all || v.qualityOptions.size() != old.qualityOptions.size()
        || (v.qualityOptions.size() == 1 && v.qualityOptions.front().label() != old.qualityOptions.front().label()))
        applyQuality();
}

// Reaches a tenth of the height past the top bar, so the shade fades out below it. QRect::bottom()
// is the last row inside, hence the 1: with bottom() at 70 and a height of 600 the band is 71 + 60
// = 131 high.
QRect PlayerControls::topBand() const
{
    return QRect(0, 0, width(), std::min(height(), m_topBar->geometry().bottom() + 1 + height() / 10));
}

// Starts an eighth of the height above the panel and runs to the lower edge: a panel at 480 in a
// 600 high overlay gives a band from 405, 195 high.
QRect PlayerControls::bottomBand() const
{
    const int top = std::max(0, m_bottomPanel->y() - height() / 8);
    return QRect(0, top, width(), height() - top);
}

// Watches the two bars for changes of place, size or visibility, which make the cached image and
// the transport's centring out of date. The event is passed on to the base class and is not
// swallowed.
bool PlayerControls::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_topBar || watched == m_bottomPanel)
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show
            || event->type() == QEvent::Hide)) {
        // A null image is the mark that makes the next paintEvent() rebuild the backdrop, so
        // several bar events before one repaint cost a single rebuild.
        m_backdrop = QImage();
        QWidget::update();
        if (watched == m_bottomPanel)
            Q_EMIT bottomClearanceChanged();
        centreTransport();
    }
    return QWidget::eventFilter(watched, event);
}

void PlayerControls::centreTransport()
{
    // The spacers make up for the bars' difference in height, so the play button stands at the
    // overlay's centre, in the loading ring's place; short of room they give way first.
    const int top = m_topBar->isHidden() ? 0 : m_topBar->height();
    const int bottom = m_bottomPanel->isHidden() ? 0 : m_bottomPanel->height();
    // At most one of the two is above zero. With a top bar of 60 and a bottom panel of 140, above
    // is 80 and below is 0, so 140 is taken up on either side of the row.
    const int above = std::max(0, bottom - top), below = std::max(0, top - bottom);
    // Stops the loop this could start: invalidating the layout may move the bars, whose events
    // lead back here through the event filter.
    if (m_aboveTransport->sizeHint().height() == above && m_belowTransport->sizeHint().height() == below)
        return;
    m_aboveTransport->changeSize(0, above, QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_belowTransport->changeSize(0, below, QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_layout->invalidate();
}

// Draws the shading and the bars' chrome once into an image at device resolution. Setting the
// ratio lets the painter work in widget coordinates: an 800 by 450 overlay at ratio 2 gets a 1600
// by 900 image.
void PlayerControls::rebuildBackdrop()
{
    const qreal ratio = devicePixelRatioF();
    m_backdrop = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    m_backdrop.setDevicePixelRatio(ratio);
    m_backdrop.fill(Qt::transparent);
    QPainter painter(&m_backdrop);
    // 42 % black at the top and 58 % at the bottom, fading to clear towards the middle.
    const QRect top = topBand(), bottom = bottomBand();
    QLinearGradient fromTop(0, 0, 0, top.height());
    fromTop.setColorAt(0, Theme::black(0.42));
    fromTop.setColorAt(1, Theme::black(0));
    painter.fillRect(top, fromTop);
    QLinearGradient toBottom(0, bottom.top(), 0, bottom.bottom() + 1);
    toBottom.setColorAt(0, Theme::black(0));
    toBottom.setColorAt(1, Theme::black(0.58));
    painter.fillRect(bottom, toBottom);
    for (PlayerGlassPanel *panel : {m_topBar, m_bottomPanel}) {
        // A hidden bar must not leave its chrome behind; showing it again drops the image through
        // the event filter.
        if (!panel->isVisible())
            continue;
        // The chrome is given only a size, so the origin is moved to the panel. Saving and
        // restoring keeps one panel's offset from adding to the next one's.
        painter.save();
        painter.translate(panel->pos());
        PlayerGlassPanel::paintChrome(painter, panel->size(), panel->radius(), panel->tint());
        painter.restore();
    }
}

void PlayerControls::paintEvent(QPaintEvent *event)
{
    // Compares sizes in device pixels, so a change of screen scale triggers a rebuild just as a
    // resize does, even when no bar event came before.
    if (m_backdrop.isNull() || m_backdrop.size() != size() * devicePixelRatioF())
        rebuildBackdrop();
    // The clear middle is not copied at all.
    QPainter painter(this);
    const qreal ratio = m_backdrop.devicePixelRatio();
    for (const QRect &band : {topBand(), bottomBand()}) {
        // Only the part of the band that needs repainting is copied. The source rectangle is in
        // image pixels, hence the factor: at ratio 2, a 131 high area reads 262 rows.
        const QRect area = band.intersected(event->rect());
        if (!area.isEmpty())
            painter.drawImage(area, m_backdrop,
                              QRectF(area.topLeft() * ratio, area.size() * ratio));
    }
}

// The previous menu is closed before the new one is recorded and announced, so a closing it
// reports comes ahead of the new true and listeners do not end on false with a menu open.
void PlayerControls::showMenu(PlayerPopupFrame *menu, QPoint anchorTopCentre, int anchorHeight)
{
    if (m_openMenu)
        m_openMenu->closeWith(std::nullopt);
    m_openMenu = menu;
    // The guarded pointer becomes null when the overlay is destroyed, so a menu closing later
    // finds no overlay and does nothing.
    menu->onClosed = [self = QPointer<PlayerControls>(this)](std::optional<QString> value) {
        if (self)
            self->handleMenuSelection(std::move(value));
    };
    Q_EMIT m_commands->popupOpenChanged(true);
    menu->popup(anchorTopCentre, anchorHeight);
}

void PlayerControls::showMenu(PlayerPopupFrame *menu, QWidget *anchor)
{
    showMenu(menu, anchor->mapToGlobal(QPoint(anchor->width() / 2, 0)), anchor->height());
}

// Reports the closing before any command goes out. No value means the menu was dismissed; a key
// not listed here is ignored, so a new entry needs its own branch.
void PlayerControls::handleMenuSelection(std::optional<QString> value)
{
    Q_EMIT m_commands->popupOpenChanged(false);
    if (!value)
        return;
    if (*value == QLatin1String("subtitle-toggle"))
        Q_EMIT m_commands->toggleSubtitles();
    else if (*value == QLatin1String("subtitle-file"))
        Q_EMIT m_commands->pickLocalSubtitle();
    else if (*value == QLatin1String("diagnostics-export"))
        Q_EMIT m_commands->copyDiagnostics();
}

void PlayerControls::openSettingsMenu()
{
    auto *menu = new PlayerSettingsMenu(m_values, m_commands, settingsMenuWidth(), this);
    // Equal minimum and maximum pin the menu to the width worked out at opening.
    menu->setMinimumWidth(settingsMenuWidth());
    menu->setMaximumWidth(settingsMenuWidth());
    showMenu(menu, m_settingsButton);
}

void PlayerControls::openQualityMenu()
{
    // Matches the limit in applyQuality(), so a menu without a real choice is not opened by a
    // direct call either.
    if (m_values.qualityOptions.size() < 2)
        return;
    auto *menu = new PlayerPopupFrame(this);
    menu->setObjectName(QStringLiteral("player-quality-menu-popup"));
    auto *column = new QVBoxLayout(menu);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    const QList<PlayerPlaylistItem> options = m_values.qualityOptions;
    for (int i = 0; i < options.size(); ++i) {
        const bool current = options[i].fileId() == m_values.fileId;
        auto *entry = new QualityEntry(AppIcon::HighQuality, options[i].label(), current, menu);
        entry->setObjectName(QStringLiteral("player-quality-%1").arg(i));
        // The item is captured by value, so the choice stays valid if update() replaces the
        // options while the menu is open. Clearing onClosed keeps showMenu()'s handler from
        // reporting the closing a second time besides the explicit call here.
        connect(entry, &QAbstractButton::clicked, menu, [this, menu, item = options[i]] {
            // The closing is reported first, then the choice goes out.
            menu->onClosed = nullptr;
            menu->close();
            handleMenuSelection(std::nullopt);
            Q_EMIT m_commands->selectQuality(item);
        });
        column->addWidget(entry);
    }
    showMenu(menu, m_qualityButton);
}

// Uses the quality entry's look for a single command. Its key goes through closeWith() to
// handleMenuSelection(), which emits copyDiagnostics.
void PlayerControls::openDiagnosticsMenu(QPoint globalPos)
{
    auto *menu = new PlayerPopupFrame(this);
    menu->setObjectName(QStringLiteral("player-diagnostics-menu-popup"));
    auto *column = new QVBoxLayout(menu);
    column->setContentsMargins(8, 8, 8, 8);
    auto *entry = new QualityEntry(AppIcon::BugReport, QStringLiteral("کپی گزارش عیب‌یابی پخش"), false, menu);
    entry->setObjectName(QStringLiteral("player-diagnostics-export"));
    // The constructor of the entry makes it checkable, which is undone here because this is an
    // action and not a choice.
    entry->setCheckable(false);
    connect(entry, &QAbstractButton::clicked, menu, [menu] { menu->closeWith(QStringLiteral("diagnostics-export")); });
    column->addWidget(entry);
    // The anchor is the pointer's position, a point without height, unlike a button whose height
    // is passed along.
    showMenu(menu, globalPos, 0);
}

void PlayerControls::contextMenuEvent(QContextMenuEvent *event)
{
    openDiagnosticsMenu(event->globalPos());
    // Accepting the event keeps Qt from offering it to the parent widget as well.
    event->accept();
}
