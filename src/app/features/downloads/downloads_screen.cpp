/*
 * Builds the downloads page and keeps it in step with the download manager. A manager notification
 * or a click on a filter tile leads to DownloadsScreen::rebuild, which counts the items, updates
 * the header, swaps the empty message and matches cards to items by id. Each card also follows its
 * own item's changed signal through Card::sync, which writes only what differs from what it shows.
 * Heights travel the other way: a layout request in a card's panel clears the card's remembered
 * heights, and CardColumn then moves the cards below it. The queue buttons start coroutines on
 * downloads() and leave the widgets alone, so the page changes only once the manager or an item
 * notifies.
 */
#include "features/downloads/downloads_screen.h"

#include "core/async.h"
#include "core/isolated_join.h"
#include "core/theme.h"
#include "core/utils.h"
#include "data/managed_download_lookup.h"
#include "features/downloads/download_settings_sheet.h"
#include "features/downloads/download_widgets.h"
#include "features/downloads/downloads_screen_p.h"
#include "features/downloads/open_downloads.h"
#include "features/playback/open_player.h"
#include "shared/controls.h"
#include "shared/flow_layout.h"
#include "shared/layout.h"
#include "shared/overlays.h"
#include "shared/pull_to_refresh.h"
#include "shared/scroll_content.h"
#include "shared/state_widgets.h"
#include "shared/text_bounds.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace downloadspage {

namespace {

constexpr int kCardSpacing = 10;
constexpr int kBottomSpace = 110;
constexpr int kTileSpacing = 8;
constexpr int kTwoTilesMinWidth = 360;
constexpr auto kTileSelection = 180ms;
constexpr auto kSnackBarDisplay = 4000ms;
constexpr QRgb kSubtitleChipColor = 0xFF60A5FA;
constexpr QRgb kErrorText = 0xFFFCA5A5;
constexpr QRgb kActionText = 0xFFCBD5E1;

const QString kNoDownloads = QStringLiteral(
    "هنوز دانلودی ثبت نشده است. از صفحه جزئیات فیلم یا سریال، فایل موردنظر را انتخاب کنید.");
const QString kNoneInFilter = QStringLiteral("در این وضعیت دانلودی وجود ندارد.");

struct TileLook {
    QString label;
    DownloadGlyph glyph;
    QColor color;
};

// The all filter leaves the switch and takes the final return, so a value outside the enum would
// also get that look. There is no default label, which lets a compiler that checks enum switches
// point out a filter added later.
TileLook tileLook(DownloadListFilter filter)
{
    switch (filter) {
    case DownloadListFilter::active: return {QStringLiteral("فعال"), DownloadGlyph::Downloading, QColor(0xFF4DA6FF)};
    case DownloadListFilter::completed: return {QStringLiteral("تکمیل‌شده"), DownloadGlyph::CheckCircle, QColor(0xFF22C55E)};
    case DownloadListFilter::attention: return {QStringLiteral("نیازمند بررسی"), DownloadGlyph::ErrorOutline, QColor(0xFFF59E0B)};
    case DownloadListFilter::all: break;
    }
    return {QStringLiteral("همه"), DownloadGlyph::Folder, QColor(0xFF60A5FA)};
}

// Blends each channel, alpha included, in a straight line: t = 0 gives a and t = 1 gives b. Going
// from alpha 0.08 to 0.75 at t = 0.5 gives 0.415. Keep t within 0 to 1, since QColor::fromRgbF
// expects channels in that range.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

} // namespace

StateLook stateLook(DownloadState state)
{
    switch (state) {
    case DownloadState::queued: return {QStringLiteral("در صف"), DownloadGlyph::Schedule, QColor(0xFF60A5FA)};
    case DownloadState::downloading: return {QStringLiteral("در حال دانلود"), DownloadGlyph::Downloading, QColor(0xFF4DA6FF)};
    case DownloadState::paused: return {QStringLiteral("متوقف شده"), DownloadGlyph::PauseCircleOutline, QColor(0xFFF59E0B)};
    case DownloadState::completed: return {QStringLiteral("تکمیل‌شده"), DownloadGlyph::CheckCircle, QColor(0xFF22C55E)};
    case DownloadState::failed: return {QStringLiteral("ناموفق"), DownloadGlyph::ErrorOutline, QColor(0xFFEF4444)};
    case DownloadState::canceled: break;
    }
    return {QStringLiteral("لغوشده"), DownloadGlyph::CancelOutline, QColor(0xFFF59E0B)};
}

// --- tiles and header ---------------------------------------------------------------------------

SummaryTile::SummaryTile(DownloadListFilter filter, QWidget *parent)
    : QAbstractButton(parent), m_filter(filter), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("download-filter-") + downloadListFilterName(filter));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(64);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_animation->setDuration(int(kTileSelection.count()));
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // m_selection keeps the last animated value outside the animation, because both paintEvent and
    // the next setSelected start from it.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_selection = value.toDouble();
        QWidget::update();
    });
    // The button's own toggling is not the selection; the page decides it.
    connect(this, &QAbstractButton::clicked, this, [this] { setChecked(m_selected); });
    updateAccessibleName();
}

void SummaryTile::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    updateAccessibleName();
    QWidget::update();
}

void SummaryTile::setSelected(bool selected)
{
    // Runs before the early return so that the checked state is brought back in line even when the
    // selection itself did not change.
    setChecked(selected);
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_animation->stop();
    // Starting from the value now on screen keeps a quick change of mind smooth: a tile deselected
    // at 0.6 fades from 0.6 to 0 instead of jumping to 1 first.
    m_animation->setStartValue(m_selection);
    m_animation->setEndValue(selected ? 1.0 : 0.0);
    m_animation->start();
}

void SummaryTile::setPreferredWidth(int width)
{
    if (width == m_width)
        return;
    m_width = width;
    // sizeHint returns m_width, so the layout has to be told to ask again. The check above matters
    // because this is called while the tile row is being resized, and an unchanged width must not
    // ask for another layout pass.
    updateGeometry();
}

// The count is part of the spoken name, so setCount has to call this as well as repaint.
void SummaryTile::updateAccessibleName()
{
    setAccessibleName(tileLook(m_filter).label + QStringLiteral("، ") + faDigits(m_count));
}

void SummaryTile::paintEvent(QPaintEvent *)
{
    const TileLook look = tileLook(m_filter);
    const double t = m_selection;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 3 leaves room for the glow. Its widest pen is 6 and is centred on the outline,
    // so it reaches exactly 3 pixels outside the box; a smaller inset would cut it off at the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    if (t > 0) {
        // The glow: a few widening, fading outlines.
        for (int i = 3; i >= 1; --i) {
            // The widths run 6, 4, 2, so the translucent strokes overlap most near the outline and
            // the glow fades outwards.
            p.setPen(QPen(Theme::withAlpha(look.color, 0.07 * t), i * 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 16, 16);
        }
    }
    p.setPen(QPen(mix(Theme::white(0.08), Theme::withAlpha(look.color, 0.75), t), 1));
    p.setBrush(mix(Theme::white(0.045), Theme::withAlpha(look.color, 0.22), t));
    p.drawRoundedRect(box, 16, 16);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // QPainter does not mirror coordinates for right-to-left layouts, so each x position here is
    // worked out for both directions. The glyph sits 12 pixels in from the leading edge.
    const QRectF glyphBox(rtl ? box.right() - 12 - 24 : box.left() + 12, box.center().y() - 12, 24, 24);
    paintIcon(p, look.glyph, glyphBox, look.color);

    const QFont countFont = Theme::font(Theme::TextStyle::TitleMedium, QFont::Bold);
    const QString count = faDigits(m_count);
    // The count is measured before the label is placed, because the label gets only the room that
    // the glyph and the count leave over.
    const int countWidth = QFontMetrics(countFont).horizontalAdvance(count);
    const QRectF countBox(rtl ? box.left() + 12 : box.right() - 12 - countWidth, box.top(), countWidth, box.height());
    p.setFont(countFont);
    p.setPen(mix(Theme::white(0.92), look.color, t));
    p.drawText(countBox, Qt::AlignVCenter | Qt::AlignHCenter, count);

    // A font weight is not blended like the colours, so it switches once, halfway through the
    // animation.
    QFont labelFont = Theme::font(Theme::TextStyle::BodyMedium, t > 0.5 ? QFont::Bold : QFont::Normal);
    const qreal labelStart = 12 + 24 + 10;
    // Leading part, trailing margin, count and an 8 pixel gap are taken off the box. A tile 176
    // wide has a box of 170, and with a count 10 wide the label gets 170 - 46 - 12 - 10 - 8 = 94.
    // On a very narrow tile this goes below zero, hence the clamp in the rectangle below.
    const qreal labelWidth = box.width() - labelStart - 12 - countWidth - 8;
    const QRectF labelBox(rtl ? box.right() - labelStart - labelWidth : box.left() + labelStart, box.top(),
                          std::max<qreal>(labelWidth, 0), box.height());
    p.setFont(labelFont);
    p.setPen(mix(Theme::color(Theme::kOnSurface), Qt::white, t));
    const QString label = elidedLine(QFontMetrics(labelFont), look.label, int(labelBox.width()));
    // AlignAbsolute stops Qt from swapping left and right in a right-to-left layout. The side is
    // already chosen here, so a second swap would push the label to the wrong end.
    p.drawText(labelBox, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), label);
    paintFocusRing(p, this, box, 16);
}

Header::Header(std::function<void(DownloadListFilter)> onFilter, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("downloads-header"));
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    auto *badge = new DownloadGlyphView(DownloadGlyph::Download, 28, Theme::color(Theme::kPrimary));
    top->addWidget(badge, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *title = new ElidedLabel(QStringLiteral("فایل‌های شما"));
    title->setTextFont(Theme::font(Theme::TextStyle::TitleMedium, QFont::Bold));
    auto *line = new ElidedLabel(QStringLiteral("پیشرفت دانلودها و فایل‌های دریافت‌شده را مدیریت کنید."));
    line->setTextFont(Theme::font(Theme::TextStyle::BodySmall));
    line->setColor(Theme::color(Theme::kOnSurfaceMuted));
    line->setMaxLines(2);
    texts->addWidget(title);
    texts->addWidget(line);
    top->addLayout(texts, 1);
    auto *settings = new RoundGlyphButton(DownloadGlyph::Settings, QStringLiteral("تنظیمات مدیر دانلود"));
    settings->setObjectName(QStringLiteral("download-manager-settings"));
    m_pauseAll = new RoundGlyphButton(DownloadGlyph::Pause, QStringLiteral("توقف همه دانلودها"));
    m_pauseAll->setObjectName(QStringLiteral("pause-all-downloads"));
    m_clear = new RoundGlyphButton(DownloadGlyph::ClearAll, QStringLiteral("پاک کردن موارد پایان‌یافته"));
    for (auto *button : {settings, m_pauseAll, m_clear})
        top->addWidget(button, 0, Qt::AlignTop);
    column->addLayout(top);

    connect(settings, &QAbstractButton::clicked, this, [this] { spawn(showDownloadManagerSettings(this)); });
    connect(m_pauseAll, &QAbstractButton::clicked, this, [] { spawn(downloads().pauseAll()); });
    connect(m_clear, &QAbstractButton::clicked, this, [] { spawn(downloads().clearFinished()); });

    m_tileRow = new QWidget;
    m_tileRow->setObjectName(QStringLiteral("download-filter-tiles"));
    auto *flow = new FlowLayout(m_tileRow, kTileSpacing, kTileSpacing);
    // The order is a contract: tile i shows counts[i] in setState, and DownloadsScreen::rebuild
    // fills the array in this same order. Adding or moving a filter means changing the array and
    // the counting there too.
    for (DownloadListFilter filter : {DownloadListFilter::active, DownloadListFilter::completed,
                                      DownloadListFilter::attention, DownloadListFilter::all}) {
        auto *tile = new SummaryTile(filter);
        flow->addWidget(tile);
        m_tiles.append(tile);
        // The filter is captured by value, so each tile reports its own. The tile does not select
        // itself; the callback changes the page's filter, and the selection comes back through
        // setState.
        connect(tile, &QAbstractButton::clicked, this, [onFilter, filter] { onFilter(filter); });
    }
    // The width of the row is not known until the layout has placed it, so the tiles are fitted on
    // its resize events rather than here.
    m_tileRow->installEventFilter(this);
    column->addWidget(m_tileRow);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new GlassPanel(inner));
}

// Runs on each rebuild of the page. The tile setters ignore unchanged values, so a notification
// that moves no count and no selection causes no repaint of the tiles.
void Header::setState(const std::array<int, 4> &counts, DownloadListFilter current, bool canPauseAll, bool canClear)
{
    for (int i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i]->setCount(counts[size_t(i)]);
        m_tiles[i]->setSelected(m_tiles[i]->filter() == current);
    }
    m_pauseAll->setEnabled(canPauseAll);
    m_clear->setEnabled(canClear);
}

bool Header::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tileRow && event->type() == QEvent::Resize)
        fitTiles();
    // The event is only observed: the base implementation returns false, so the row still handles
    // its own resize.
    return QWidget::eventFilter(watched, event);
}

void Header::fitTiles()
{
    const int available = m_tileRow->width();
    // From 360 pixels up, two tiles share a line: 360 gives (360 - 8) / 2 = 176 each. At 359 each
    // tile takes the full 359. The division rounds down, so two tiles and their gap never exceed
    // the row; at 361 they use 360.
    const int width = available >= kTwoTilesMinWidth ? (available - kTileSpacing) / 2 : available;
    for (SummaryTile *tile : m_tiles) {
        tile->setPreferredWidth(width);
    }
}

// --- card pieces --------------------------------------------------------------------------------

ProgressLine::ProgressLine(QWidget *parent) : QWidget(parent), m_sweep(new QVariantAnimation(this))
{
    setFixedHeight(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_sweep->setStartValue(0.0);
    m_sweep->setEndValue(1.0);
    m_sweep->setDuration(1400);
    // Loops until it is stopped, so syncAnimation is what keeps it from running when it is not
    // needed.
    m_sweep->setLoopCount(-1);
    connect(m_sweep, &QVariantAnimation::valueChanged, this, [this] { QWidget::update(); });
}

// An empty value means the progress is unknown, and the bar then shows a moving segment instead of
// a filled part.
void ProgressLine::set(std::optional<double> value, const QColor &color)
{
    if (value == m_value && color == m_color)
        return;
    m_value = value;
    m_color = color;
    syncAnimation();
    QWidget::update();
}

void ProgressLine::showEvent(QShowEvent *)
{
    // Qt has already updated isVisible() when the show and hide events arrive, so the same check
    // serves both.
    syncAnimation();
}

void ProgressLine::hideEvent(QHideEvent *)
{
    syncAnimation();
}

void ProgressLine::syncAnimation()
{
    // The sweep runs only for an unknown value on a visible bar. Without the visibility part, each
    // hidden bar with no value would keep a timer going and ask for repaints forever.
    const bool run = !m_value && isVisible();
    if (run && m_sweep->state() != QAbstractAnimation::Running)
        m_sweep->start();
    else if (!run)
        m_sweep->stop();
}

void ProgressLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath track;
    track.addRoundedRect(box, 4, 4);
    p.fillPath(track, Theme::withAlpha(m_color, 0.18));
    // The clip keeps the fill inside the rounded track. The sweeping segment depends on it, as it
    // starts and ends outside the bar.
    p.setClipPath(track);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRectF filled;
    if (m_value) {
        // The value is clamped here and not in set, so value() still returns what the caller
        // passed.
        const qreal w = box.width() * std::clamp(*m_value, 0.0, 1.0);
        filled = QRectF(rtl ? box.right() - w : box.left(), 0, w, box.height());
    } else {
        const qreal w = box.width() * 0.3;
        // Moves the segment from just before the leading edge to just past the trailing one, so
        // the loop restarts unseen. On a bar 200 wide the segment is 60 and along is 260 * v - 60:
        // -60 at the start, 70 halfway and 200 at the end. Right-to-left layouts mirror the same
        // distance from the right edge.
        const qreal along = (box.width() + w) * m_sweep->currentValue().toDouble() - w;
        filled = QRectF(rtl ? box.right() - along - w : box.left() + along, 0, w, box.height());
    }
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawRoundedRect(filled, 4, 4);
}

StatusChip::StatusChip(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(26);
    setMaximumWidth(210);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void StatusChip::set(const QString &text, std::optional<DownloadGlyph> glyph, const QColor &color)
{
    if (text == m_text && glyph == m_glyph && color == m_color)
        return;
    m_text = text;
    m_glyph = glyph;
    m_color = color;
    // The preferred width depends on both the text and the glyph, so a repaint alone would leave
    // the chip at its old width.
    updateGeometry();
    update();
}

QSize StatusChip::sizeHint() const
{
    // Adds 24 for the padding and 18 for a glyph, which is 14 plus a gap of 4. A text 60 wide with
    // a glyph asks for 102; paintEvent then has 102 - 28 - 10 = 64 for it. The paddings in the two
    // methods must change together, or texts that should fit get elided.
    const int w = lineAdvance(QFontMetrics(Theme::font(Theme::TextStyle::LabelSmall)), m_text) + 24
        + (m_glyph ? 18 : 0);
    // The cap matches the maximum width set in the constructor; a longer text is elided when
    // painted.
    return {std::min(w, 210), 26};
}

void StatusChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(Theme::withAlpha(m_color, 0.35), 1));
    p.setBrush(Theme::withAlpha(m_color, 0.12));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Distance from the leading edge to the next thing drawn, whichever side that edge is on. The
    // glyph moves it from 10 to 28.
    qreal start = 10;
    if (m_glyph) {
        paintIcon(p, *m_glyph, QRectF(rtl ? width() - start - 14 : start, (height() - 14) / 2.0, 14, 14),
                           m_color);
        start += 18;
    }
    const QFont font = Theme::font(Theme::TextStyle::LabelSmall);
    p.setFont(font);
    p.setPen(m_color);
    const qreal w = width() - start - 10;
    const QString shown = elidedLine(QFontMetrics(font), m_text, int(w));
    p.drawText(QRectF(rtl ? 10 : start, 0, w, height()), Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
}

// --- the card -----------------------------------------------------------------------------------

Card::Card(ManagedDownloadPtr item, QWidget *parent) : QWidget(parent), m_item(std::move(item))
{
    setObjectName(QStringLiteral("download-card-") + m_item->id());
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    // Glyph and colour are placeholders; the sync at the end of the constructor replaces them
    // before the card can be seen.
    m_badge = new DownloadGlyphView(DownloadGlyph::Schedule, 46, Qt::white);
    m_badge->setBadge(24);
    m_badge->setObjectName(QStringLiteral("download-card-badge"));
    top->addWidget(m_badge, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    m_title = new ElidedLabel;
    m_title->setTextFont(Theme::font(Theme::TextStyle::TitleMedium, QFont::Bold));
    m_title->setMaxLines(2);
    texts->addWidget(m_title);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    m_chip = new StatusChip;
    m_chip->setObjectName(QStringLiteral("download-state-chip"));
    m_subtitleChip = new StatusChip;
    m_subtitleChip->setObjectName(QStringLiteral("download-subtitle-chip"));
    // Has to be hidden by hand: sync touches the chip only when its text differs from the item's
    // subtitle, and an empty subtitle equals the chip's initial text. The error label below
    // follows the same pattern.
    m_subtitleChip->hide();
    chips->addWidget(m_chip);
    chips->addWidget(m_subtitleChip);
    chips->addStretch(1);
    texts->addLayout(chips);
    top->addLayout(texts, 1);
    column->addLayout(top);

    m_progressRow = new QWidget;
    auto *progress = new QHBoxLayout(m_progressRow);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(10);
    m_bar = new ProgressLine;
    m_bar->setObjectName(QStringLiteral("download-progress-bar"));
    m_percent = new PaintedLine(Theme::font(Theme::TextStyle::LabelLarge), Theme::color(Theme::kOnSurface), Qt::LeftToRight);
    m_percent->setObjectName(QStringLiteral("download-progress-text"));
    // A fixed width keeps the bar from changing length as the percentage gains digits.
    m_percent->setFixedWidth(44);
    progress->addWidget(m_bar, 1);
    progress->addWidget(m_percent);
    column->addWidget(m_progressRow);

    m_sizes = new PaintedLine(Theme::font(Theme::TextStyle::BodySmall), Theme::color(Theme::kOnSurfaceMuted), Qt::LeftToRight);
    m_sizes->setObjectName(QStringLiteral("download-size-label"));
    column->addWidget(m_sizes);

    m_error = new ElidedLabel;
    m_error->setObjectName(QStringLiteral("download-error"));
    m_error->setTextFont(Theme::font(Theme::TextStyle::BodySmall));
    m_error->setColor(QColor(kErrorText));
    m_error->setMaxLines(2);
    m_error->setTextDirection(Qt::LeftToRight);
    m_error->hide();
    column->addWidget(m_error);

    m_actions = new QWidget;
    m_actions->setObjectName(QStringLiteral("download-actions"));
    m_actionFlow = new FlowLayout(m_actions, 8, 8);
    column->addWidget(m_actions);

    // The panel is a plain child without a layout around it, so the card itself forwards size
    // hints, heights and geometry to it.
    m_panel = new GlassPanel(inner, {}, this);
    m_panel->installEventFilter(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    connect(m_item.get(), &ManagedDownload::changed, this, &Card::sync);
    // m_shownState is still empty here, so this first sync sets the badge and the chip and builds
    // the action buttons whatever the state is.
    sync();
}

QSize Card::sizeHint() const
{
    return m_panel->sizeHint();
}

QSize Card::minimumSizeHint() const
{
    // Only the width is a real minimum. The height is left at 0 because CardColumn sets it from
    // heightForWidth.
    return {m_panel->minimumSizeHint().width(), 0};
}

int Card::heightForWidth(int width) const
{
    // Looks through the few remembered answers first. Widths are stored plus one, so a query for
    // width 0 looks for 1 and cannot match an unused entry.
    for (const auto &[known, height] : m_heights) {
        if (known == width + 1)
            return height;
    }
    const int height = m_panel->layout() ? m_panel->layout()->totalHeightForWidth(width) : m_panel->heightForWidth(width);
    m_heights[m_nextHeight] = {width + 1, height};   // 0 marks an empty entry
    // The entries are reused in a circle: after index 3 comes 0 again, so the oldest answer is the
    // one replaced.
    m_nextHeight = (m_nextHeight + 1) % m_heights.size();
    return height;
}

void Card::contentChanged()
{
    // Must come before the signal. CardColumn::relayout runs from it and calls heightForWidth at
    // once, and would otherwise be given the height from before the change.
    m_heights = {};
    updateGeometry();
    Q_EMIT heightChanged();
}

bool Card::eventFilter(QObject *watched, QEvent *event)
{
    // The panel's own layout asks again when something inside it changed its size.
    if (watched == m_panel && event->type() == QEvent::LayoutRequest)
        contentChanged();
    return QWidget::eventFilter(watched, event);
}

void Card::resizeEvent(QResizeEvent *)
{
    // With no layout on the card, nothing else would give the panel its size.
    m_panel->setGeometry(rect());
}

// Called from the constructor, from the item's changed signal and from the page's rebuild, often
// with nothing new. Each part compares with what is shown before writing, which avoids needless
// layout requests and the height pass they trigger.
void Card::sync()
{
    const DownloadState state = m_item->state();
    if (m_shownState != state) {
        const StateLook look = stateLook(state);
        m_shownState = state;
        m_badge->set(look.glyph, look.color);
        m_chip->set(look.label, look.glyph, look.color);
        // The buttons depend on the state alone, so they stay the same widgets while progress,
        // title or error change.
        rebuildActions();
    }
    if (m_title->text() != m_item->title())
        m_title->setText(m_item->title());
    if (m_subtitleChip->text() != m_item->subtitle()) {
        m_subtitleChip->set(m_item->subtitle(), std::nullopt, QColor(kSubtitleChipColor));
        m_subtitleChip->setVisible(!m_item->subtitle().isEmpty());
    }
    if (m_error->text() != m_item->error()) {
        m_error->setText(m_item->error());
        m_error->setVisible(!m_item->error().isEmpty());
    }
    syncProgress();
}

void Card::syncProgress()
{
    // A manager notification reaches every card; only the ones whose numbers moved write new texts.
    const std::array<qint64, 4> shown{qint64(m_item->state()), m_item->receivedBytes(), m_item->totalBytes(),
                                      m_item->speedBytesPerSecond()};
    if (shown == m_shownProgress)
        return;
    m_shownProgress = shown;
    const bool showBar = shouldShowDownloadProgress(*m_item);
    // isVisible() would be false for the row while the card or the page is hidden. Asking relative
    // to the card tells whether the row itself is hidden, which is what has to be compared.
    if (m_progressRow->isVisibleTo(this) != showBar)
        m_progressRow->setVisible(showBar);
    m_bar->set(progressValue(*m_item), stateLook(m_item->state()).color);
    m_percent->setText(progressText(*m_item));
    m_sizes->setText(downloadSizeLabel(*m_item));
}

void Card::rebuildActions()
{
    while (QLayoutItem *old = m_actionFlow->takeAt(0)) {
        // Deleting a layout item does not delete its widget, so both go, and the widget has to be
        // fetched before the item is gone.
        delete old->widget();
        delete old;
    }
    const DownloadState state = m_item->state();
    const auto add = [this](const QString &label, DownloadGlyph glyph, QRgb color, const QString &key,
                            std::function<void()> action) {
        auto *button = new PillButton(label, glyph, QColor(color), PillButton::Kind::Outlined);
        button->setObjectName(key);
        connect(button, &QAbstractButton::clicked, this, std::move(action));
        m_actionFlow->addWidget(button);
        // A child added to a parent that is already on screen does not appear at once by itself,
        // which is the case whenever the state changes later on.
        button->show();
    };
    // The queue actions capture this copy of the pointer and not the card, so they do not depend
    // on its members. Playback captures the card because it needs a widget to open the player
    // from.
    const ManagedDownloadPtr item = m_item;
    // The conditions add up to these sets, each followed by remove: completed has play;
    // downloading has pause and cancel; paused has resume and cancel; queued has cancel; failed
    // and canceled have retry.
    if (state == DownloadState::completed)
        add(QStringLiteral("پخش"), DownloadGlyph::Play, kActionText, QStringLiteral("download-action-play"),
            [this] { spawn(playOffline()); });
    if (state == DownloadState::downloading)
        add(QStringLiteral("توقف موقت"), DownloadGlyph::PauseCircleOutline, kActionText, QStringLiteral("download-action-pause"),
            [item] { spawn(downloads().pause(item)); });
    if (state == DownloadState::paused)
        add(QStringLiteral("ادامه"), DownloadGlyph::PlayCircleOutline, kActionText, QStringLiteral("download-action-resume"),
            [item] { spawn(downloads().resume(item)); });
    if (state == DownloadState::queued || state == DownloadState::downloading || state == DownloadState::paused)
        add(QStringLiteral("لغو"), DownloadGlyph::StopCircleOutline, kActionText, QStringLiteral("download-action-cancel"),
            [item] { spawn(downloads().cancel(item)); });
    if (state == DownloadState::failed || state == DownloadState::canceled)
        add(QStringLiteral("تلاش دوباره"), DownloadGlyph::Refresh, kActionText, QStringLiteral("download-action-retry"),
            [item] { spawn(downloads().retry(item)); });
    add(QStringLiteral("حذف"), DownloadGlyph::DeleteOutline, kErrorText, QStringLiteral("download-action-remove"),
        [item] { spawn(downloads().remove(item)); });
}

QCoro::Task<> Card::playOffline()
{
    // The coroutine can outlive the card, since a rebuild may delete it while the file check is
    // pending. The guard has to be taken before the first co_await and tested before the card is
    // used again.
    QPointer self(this);
    const ManagedDownloadPtr item = m_item;
    const bool exists = co_await managedDownloadExists(item->filePath());
    if (!self)
        co_return;
    // A completed state does not prove that the file is still on disk, so a missing one ends here
    // with a message instead of opening the player.
    if (!exists) {
        SnackBarOptions options;
        options.duration = kSnackBarDisplay;
        spawn(showSnackBar(this, QStringLiteral("فایل دانلود شده پیدا نشد"), options));
        co_return;
    }
    PlayerSource::Fields fields;
    fields.title = item->title();
    fields.subtitle = joinIsolated({item->subtitle(), QStringLiteral("پخش آفلاین")});
    fields.url = item->url();
    fields.localPath = item->filePath();
    fields.subtitleUrl = item->subtitleUrl();
    fields.subtitlePath = item->subtitlePath();
    fields.postId = 0;
    fields.fileId = item->fileId();
    fields.resumePosition = 0;
    fields.postType = QStringLiteral("movie");
    // Nothing after this await touches the card, so the guard needs no second test.
    co_await openPlayerScreen(this, PlayerSource(std::move(fields)));
}

CardColumn::CardColumn(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("download-cards"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Takes the cards in display order and adopts new ones as children. Cards left out of the list are
// not hidden or deleted here; the caller has to have deleted them already, as
// DownloadsScreen::rebuild does.
void CardColumn::setCards(const QList<Card *> &cards)
{
    QList<QPointer<Card>> next(cards.begin(), cards.end());
    // Deleted cards have turned into null entries in m_cards, so a list that lost a card never
    // compares equal to the old one.
    if (next == m_cards)
        return;
    for (Card *card : cards) {
        // Cards that are already children keep their parent and connection. Reparenting hides a
        // widget, so doing it again would make the card flicker.
        if (card->parentWidget() != this) {
            card->setParent(this);
            connect(card, &Card::heightChanged, this, &CardColumn::relayout, Qt::UniqueConnection);
        }
    }
    m_cards = next;
    // Placing comes after m_cards is replaced, which relayout reads, and before the cards are
    // shown, so a new card does not flash at the top left corner.
    relayout();
    for (Card *card : cards)
        card->show();
}

QSize CardColumn::sizeHint() const
{
    return {width(), heightForWidth(width())};
}

QSize CardColumn::minimumSizeHint() const
{
    return {0, 0};
}

int CardColumn::heightForWidth(int width) const
{
    int height = 0;
    int shown = 0;
    for (const QPointer<Card> &card : m_cards) {
        if (card)
            height += card->heightForWidth(width) + (shown++ ? kSpacing : 0);
    }
    return height;
}

void CardColumn::resizeEvent(QResizeEvent *)
{
    relayout();
}

void CardColumn::relayout()
{
    const int w = width();
    int y = 0;
    for (const QPointer<Card> &card : m_cards) {
        if (!card)
            continue;
        const QRect place(0, y, w, card->heightForWidth(w));
        if (card->geometry() != place)
            card->setGeometry(place);
        y += place.height() + kSpacing;
    }
    // The loop adds a gap after the last card as well, so it is taken off again: for three cards
    // of 100, 330 becomes 320. With no cards this would be -10, hence the floor of 0.
    const int height = std::max(0, y - kSpacing);
    // Only a new total is passed on to the outer layout. That layout may resize the column and so
    // call relayout again, and this check lets the exchange come to rest.
    if (height != m_height) {
        m_height = height;
        updateGeometry();
    }
}

} // namespace downloadspage

using namespace downloadspage;

DownloadsScreen::DownloadsScreen(bool showBackButton, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("downloads-screen"));
    m_content = new QWidget;
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(16, 16, 16, kBottomSpace);
    m_column->setSpacing(kCardSpacing);
    m_header = new Header([this](DownloadListFilter filter) { setFilter(filter); });
    m_column->addWidget(m_header);
    m_cardColumn = new CardColumn;
    m_column->addWidget(m_cardColumn);
    // The stretch takes up spare height, so the header and a short list stay at the top.
    m_column->addStretch(1);
    m_scroll = seeThroughScrollArea(m_content);
    m_scroll->setObjectName(QStringLiteral("downloads-list"));
    // Pulling down runs the manager's restore; the page itself is refreshed through the changed
    // signal connected below.
    auto *pull = new PullToRefresh(m_scroll, [] { return downloads().restore(); });

    AppPageOptions options;
    options.showSearch = true;
    if (showBackButton)
        options.leading = createBackButton();
    m_page = new AppPage(QStringLiteral("مدیریت دانلودها"), pull, options);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);

    connect(&downloads(), &DownloadManager::changed, this, &DownloadsScreen::rebuild);
    // Fills the page from the items the manager already holds, without waiting for a first
    // notification.
    rebuild();
}

DownloadsScreen::~DownloadsScreen() = default;

void DownloadsScreen::setFilter(DownloadListFilter filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    rebuild();
}

// Brings the whole page in line with the manager's items and the chosen filter. It runs for each
// manager notification, so unchanged widgets are kept and only differences are applied.
void DownloadsScreen::rebuild()
{
    const QList<ManagedDownloadPtr> items = downloads().items();
    // The slots are active, completed, attention and all, in the order of the header's tiles. An
    // item adds to at most one of the first three, while the last is simply the list's size. With
    // two active, one completed and one needing attention the result is {2, 1, 1, 4}.
    std::array<int, 4> counts{0, 0, 0, int(items.size())};
    bool canPauseAll = false;
    bool canClear = false;
    QList<ManagedDownloadPtr> matching;
    for (const ManagedDownloadPtr &item : items) {
        const DownloadState state = item->state();
        if (downloadMatchesFilter(*item, DownloadListFilter::active))
            ++counts[0];
        else if (downloadMatchesFilter(*item, DownloadListFilter::completed))
            ++counts[1];
        else if (downloadMatchesFilter(*item, DownloadListFilter::attention))
            ++counts[2];
        canPauseAll = canPauseAll || state == DownloadState::downloading || state == DownloadState::queued;
        canClear = canClear || state != DownloadState::downloading;
        if (downloadMatchesFilter(*item, m_filter))
            matching.append(item);
    }
    m_header->setState(counts, m_filter, canPauseAll, canClear);

    // Distinguishes an empty queue from a filter that matches nothing; an empty string means there
    // are cards to show.
    const QString emptyText = items.isEmpty() ? kNoDownloads : matching.isEmpty() ? kNoneInFilter : QString();
    // Comparing texts keeps the same message widget across repeated notifications.
    if (emptyText != m_emptyText) {
        // m_empty is a QPointer, so it becomes null here, and deleting it while null does nothing.
        delete m_empty;
        m_emptyText = emptyText;
        if (!emptyText.isEmpty()) {
            m_empty = new EmptyState(emptyText);
            m_empty->setObjectName(QStringLiteral("downloads-empty"));
            // Index 1 lies between the header at 0 and the card column.
            m_column->insertWidget(1, m_empty);
        }
    }

    // Cards stay per id; the column is reordered only when the order of the shown cards changed.
    QSet<QString> live;
    QList<Card *> order;
    order.reserve(matching.size());
    for (const ManagedDownloadPtr &item : matching) {
        live.insert(item->id());
        // The lookup adds a null entry for an id seen for the first time, which the next check
        // turns into a new card.
        QPointer<Card> &card = m_cards[item->id()];
        // The same id can come with another item object. A card is tied to its item by the
        // connection made in its constructor, so it has to be replaced rather than updated.
        if (!card || card->item() != item) {
            delete card;
            card = new Card(item);
        } else {
            card->sync();
        }
        order.append(card);
    }
    // Removes the cards of items that are gone or that the filter leaves out; switching the filter
    // back creates them anew. This has to happen before setCards, which expects unlisted cards to
    // be deleted.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!live.contains(it.key())) {
            delete it.value();
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    m_cardColumn->setCards(order);
}

QWidget *createDownloadsScreen(bool showBackButton, QWidget *parent)
{
    // Without a parent the caller owns the returned widget.
    return new DownloadsScreen(showBackButton, parent);
}
