/*
 * Shows the signed-in user's resumable playbacks as a rail of cards and refreshes it without
 * blanking it. rebuild starts the first load, follow waits for a list, and show makes the rail
 * anew only when the entries differ. m_visible is the last known list, which loadEntries updates,
 * while m_shown is what the cards stand for. The coroutines hold a QPointer, because the widget
 * may be destroyed while they wait.
 */
#include "features/home/last_playback_section.h"

#include "core/theme.h"
#include "data/api_client.h"
#include "data/last_playbacks.h"
#include "features/home/home_card_rail.h"
#include "features/home/home_paint.h"
#include "features/playback/open_player.h"
#include "shared/duration_label.h"
#include "shared/icons.h"
#include "shared/layout.h"
#include "shared/navigation.h"
#include "shared/network_image.h"
#include "shared/progress_bar.h"
#include "shared/text_bounds.h"
#include "shared/window_width.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int kCardGap = 14;

int percentOf(const LastPlaybackEntry &entry)
{
    // Rounds to the nearest whole percent: a progress of 0.456 gives 46.
    return int(std::lround(entry.progress() * 100));
}

bool sameEntry(const LastPlaybackEntry &a, const LastPlaybackEntry &b)
{
    // The position is part of the comparison, so a playback that only moved on still counts as
    // changed and gets a new card.
    return a.fileId == b.fileId && a.postId == b.postId && a.title == b.title && a.subtitle == b.subtitle
        && a.poster == b.poster && a.cover == b.cover && a.position == b.position && a.duration == b.duration;
}

// The progress bar's place: 6 pixels above the line of times, which stands 13 above the bottom.
QRectF progressBarBox(QSize size)
{
    // Measured with the font the times are drawn in, so both move together. For a height of 175
    // and a text line of 14 the bar runs from 137 to 142 and the times start at 148.
    const int timeHeight = QFontMetrics(homeFont(11, 800)).height();
    return QRectF(14, size.height() - 13 - timeHeight - 6 - 5, size.width() - 28, 5);
}

// The card's shade, badge and texts, over its artwork; the progress bar is a child of its own.
void drawLastPlaybackOverlay(const LastPlaybackCard *card, QPainter &p, QSize size)
{
    const LastPlaybackEntry &entry = card->entry();
    const int width = size.width();
    const int height = size.height();
    // The radius is the same 22 as the artwork's corners, so the shade does not show outside them.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 22, 22);
    QLinearGradient shade(0, 0, 0, height);
    shade.setColorAt(0, Theme::black(0.04));
    shade.setColorAt(0.45, Theme::black(0.25));
    shade.setColorAt(1, QColor(0x05, 0x08, 0x10, 235));
    p.fillPath(clip, shade);

    const qreal left = 14;
    const qreal right = width - 14;
    qreal y = height - 13;
    // Times, left to right whatever the page's direction.
    const QFont positionFont = homeFont(11, 800);
    const QFont shareFont = homeFont(11, 700);
    const int timeHeight = QFontMetrics(positionFont).height();
    const QRectF times(left, y - timeHeight, right - left, timeHeight);
    p.setFont(positionFont);
    p.setPen(Qt::white);
    p.drawText(times, Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter, card->positionText());
    p.setFont(shareFont);
    p.setPen(Theme::white(0.7));
    p.drawText(times, Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter, card->progressText());
    // Taking the top from progressBarBox ties the painted parts to the child bar. With the bar at
    // 137 the badge fills 91 to 133.
    y = progressBarBox(size).top() - 4;

    // The badge at the right, then the title and subtitle to its left.
    const QRectF badge(right - 42, y - 42, 42, 42);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::accentGradient(badge.topLeft(), badge.bottomRight()));
    p.drawEllipse(badge);
    paintIcon(p, AppIcon::Play, badge.adjusted(11, 11, -11, -11), Qt::white, true);
    const qreal textRight = badge.left() - 11;
    // The text gets the card's width less 81 pixels; the clamp keeps the box from turning negative
    // on a card narrower than that.
    const QRectF textBox(left, badge.top(), std::max(0.0, textRight - left), 42);
    const QFont titleFont = homeFont(15, 900);
    const QFont subtitleFont = homeFont(11, 500);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const bool subtitle = card->showsSubtitle();
    const qreal block = titleMetrics.height() + (subtitle ? subtitleMetrics.height() : 0);
    // Centres the lines on the badge's 42 pixels: a title of 24 and a subtitle of 16 start 1 pixel
    // down, the title alone 9 pixels down.
    qreal textTop = textBox.top() + (textBox.height() - block) / 2;
    // AlignAbsolute keeps right meaning right. Without it Qt would mirror the alignment once the
    // option turns right to left for the subtitle.
    QTextOption option(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    p.setFont(titleFont);
    p.setPen(Qt::white);
    p.drawText(QRectF(textBox.left(), textTop, textBox.width(), titleMetrics.height()),
               elidedLine(titleMetrics, entry.title, int(textBox.width())), option);
    if (subtitle) {
        textTop += titleMetrics.height();
        option.setTextDirection(Qt::RightToLeft);
        p.setFont(subtitleFont);
        p.setPen(Theme::color(Theme::kOnSurfaceMuted));
        p.drawText(QRectF(textBox.left(), textTop, textBox.width(), subtitleMetrics.height()),
                   elidedLine(subtitleMetrics, entry.subtitle, int(textBox.width())), option);
    }
}

HomeCardRail::Geometry railGeometry(int windowWidth)
{
    // The same threshold as in railHeightFor, so 310 goes with a height of 205 and 250 with 175.
    const bool wide = windowWidth >= kWideWindowWidth;
    return {wide ? 310 : 250, LastPlaybackHomeSection::railHeightFor(windowWidth), kCardGap, 16, 560};
}

} // namespace

LastPlaybackServices defaultLastPlaybackServices()
{
    // The state is asked for at each call and not stored, so a later sign-in or sign-out is seen
    // by the next check.
    return {[] { return api().hasNonEmptyToken(); },
            [] { return preloadedLastPlaybacks(); },
            [] { return loadCachedApiLastPlaybacks(); },
            [] { return loadLastPlaybacksFromApi(); },
            [](QWidget *context, LastPlaybackEntry entry) { return openLastPlayback(context, std::move(entry)); }};
}

bool sameLastPlaybackEntries(const QList<LastPlaybackEntry> &a, const QList<LastPlaybackEntry> &b)
{
    if (a.size() != b.size())
        return false;
    // Entries are compared place by place, so the same entries in another order count as a
    // different list.
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameEntry(a[i], b[i]))
            return false;
    }
    return true;
}

LastPlaybackCard::LastPlaybackCard(LastPlaybackEntry entry, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_entry(std::move(entry)), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("last-playback-card"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    // Siblings stack in the order they are made: artwork, then overlay, then progress bar.
    // Changing the order would hide the texts or the bar.
    m_artwork = new AppNetworkImage(this);
    m_artwork->setCacheSize(620, 380);
    m_artwork->setCornerRadius(22);
    m_artwork->setPlaceholderColor(QColor(0x1b, 0x26, 0x3b));
    // Presses on the picture go through to the card, which handles the tap itself.
    m_artwork->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_artwork->setUrl(m_entry.artwork());
    m_overlay = new CachedPaintLayer(
        [this](QPainter &painter, QSize size) { drawLastPlaybackOverlay(this, painter, size); }, this);
    m_progress = new ProgressBar(QStringLiteral("میزان پیشرفت پخش"), Theme::color(Theme::kPrimary), Theme::white(0.24), this);
    // Set once: the card's entry is not changed afterwards, and a new position arrives as a new
    // card.
    m_progress->setValue(m_entry.progress());
}

QString LastPlaybackCard::positionText() const
{
    return durationLabel(std::chrono::seconds(m_entry.position));
}

QString LastPlaybackCard::progressText() const
{
    const QString percent = QString::number(percentOf(m_entry)) + QLatin1Char('%');
    // Without a known total the share stands alone; otherwise the total time follows it.
    if (m_entry.duration < 1)
        return percent;
    return percent + QStringLiteral("  •  ") + durationLabel(std::chrono::seconds(m_entry.duration));
}

bool LastPlaybackCard::showsSubtitle() const
{
    return !m_entry.subtitle.trimmed().isEmpty();
}

void LastPlaybackCard::resizeEvent(QResizeEvent *)
{
    // There is no layout here: the overlapping children are placed by hand at each resize.
    m_artwork->setGeometry(rect());
    m_overlay->setGeometry(rect());
    m_progress->setGeometry(progressBarBox(size()).toRect());
}

void LastPlaybackCard::mousePressEvent(QMouseEvent *event)
{
    // Pressing another button clears the flag, so a tap needs a left press that began on this
    // card.
    m_pressed = event->button() == Qt::LeftButton;
}

void LastPlaybackCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
    m_pressed = false;
}

LastPlaybackHomeSection::LastPlaybackHomeSection(QWidget *parent)
    : LastPlaybackHomeSection(defaultLastPlaybackServices(), parent)
{
}

// m_column is built on m_content, so m_content has to stay declared before it in the class.
LastPlaybackHomeSection::LastPlaybackHomeSection(LastPlaybackServices services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_content(new QWidget(this)),
      m_column(new QVBoxLayout(m_content))
{
    setObjectName(QStringLiteral("last-playback-section"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_content);
    setShowing(false);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The rail exists only while there are entries, hence the test. A width change adjusts the
    // present rail instead of making its cards again.
    new WindowWidthWatcher(this, [this] {
        if (m_rail)
            m_rail->setGeometrySpec(railGeometry(windowWidth(this)));
    });
    // Comes last because it may show entries at once, which needs the layouts above.
    rebuild();
}

int LastPlaybackHomeSection::railHeightFor(int windowWidth)
{
    return windowWidth >= kWideWindowWidth ? 205 : 175;
}

QList<LastPlaybackCard *> LastPlaybackHomeSection::cards() const
{
    QList<LastPlaybackCard *> cards;
    if (!m_rail)
        return cards;
    for (int i = 0; i < m_rail->count(); ++i) {
        // An index whose widget is missing or of another type is skipped, so the result can be
        // shorter than the rail's count.
        if (auto *card = qobject_cast<LastPlaybackCard *>(m_rail->cardAt(i)))
            cards.append(card);
    }
    return cards;
}

void LastPlaybackHomeSection::rebuild()
{
    if (!m_services.signedIn()) {
        // Signed out: no header, no space, no request.
        setShowing(false);
        return;
    }
    // The first load happens once per widget, at the first rebuild that finds a signed-in user.
    // Until then reloadSilently does nothing.
    if (!m_started) {
        m_started = true;
        // Must be set before loadEntries runs, which puts the cached list on show only when
        // m_visible is empty.
        m_visible = m_services.preloaded().value_or(QList<LastPlaybackEntry>());
        follow(SharedFuture<QList<LastPlaybackEntry>>(loadEntries()));
    }
    // While a load runs, the list known so far is shown. After it, the cards are already made and
    // only their visibility has to be restored, as after a sign-out.
    if (!m_entriesFuture.isDone())
        show(m_visible);
    else
        setShowing(!m_shown.isEmpty());
}

void LastPlaybackHomeSection::setShowing(bool showing)
{
    m_showing = showing;
    // The zero-size element: hidden content and no height, so the page below moves up.
    m_content->setVisible(showing);
    if (showing) {
        // setFixedHeight(0) sets both the minimum and the maximum, so both have to be released
        // here.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        setFixedHeight(0);
    }
}

void LastPlaybackHomeSection::follow(SharedFuture<QList<LastPlaybackEntry>> future)
{
    m_entriesFuture = future;
    // The cards on show stay until the new list is known; an older list that ends later is dropped.
    spawn(followEntries(QPointer<LastPlaybackHomeSection>(this), std::move(future), ++m_generation));
}

QCoro::Task<> LastPlaybackHomeSection::followEntries(QPointer<LastPlaybackHomeSection> self,
                                                     SharedFuture<QList<LastPlaybackEntry>> future, quint64 generation)
{
    QList<LastPlaybackEntry> entries = co_await future;
    // Example: a load with generation 1 is still running when a resumed player closes and starts
    // generation 2. If the first ends last, 1 no longer matches and its list is ignored.
    if (self && generation == self->m_generation)
        self->show(entries);
}

QCoro::Task<QList<LastPlaybackEntry>> LastPlaybackHomeSection::loadEntries()
{
    // After each co_await this pointer has to be tested before a member is touched.
    QPointer<LastPlaybackHomeSection> self(this);
    if (!m_services.signedIn()) {
        m_visible.clear();
        co_return QList<LastPlaybackEntry>();
    }
    try {
        QList<LastPlaybackEntry> cached = co_await m_services.loadCached();
        if (!self)
            co_return QList<LastPlaybackEntry>();
        // The cached list only fills a gap: preloaded or earlier entries are not replaced by it.
        if (m_visible.isEmpty() && !cached.isEmpty()) {
            m_visible = cached;
            show(m_visible);
        }
        QList<LastPlaybackEntry> live = co_await m_services.loadFromApi();
        if (!self)
            co_return QList<LastPlaybackEntry>();
        // An empty answer replaces the list too, which ends in a hidden rail.
        m_visible = std::move(live);
    } catch (...) {
        // The last known entries stay.
        if (!self)
            co_return QList<LastPlaybackEntry>();
    }
    // A copy: g++ 12 moves from a member named in co_return.
    co_return QList<LastPlaybackEntry>(m_visible);
}

QCoro::Task<> LastPlaybackHomeSection::reloadFromApi()
{
    if (m_reloadInFlight) {
        // A local copy is awaited, because the callback below resets the member when the reload
        // ends.
        const SharedFuture<void> running = *m_reloadInFlight;
        co_await running;
        co_return;
    }
    const SharedFuture<void> reload(reloadSilently());
    m_reloadInFlight = reload;
    QPointer<LastPlaybackHomeSection> self(this);
    // Runs at once when the reload has already finished (signed out), so the member may be gone
    // before the line below it: what is awaited is the local.
    reload.onDone([self, reload] {
        // The comparison makes sure that a finished reload clears only its own entry and not that
        // of a later one.
        if (self && self->m_reloadInFlight && *self->m_reloadInFlight == reload)
            self->m_reloadInFlight.reset();
    });
    co_await reload;
}

QCoro::Task<> LastPlaybackHomeSection::reloadSilently()
{
    QPointer<LastPlaybackHomeSection> self(this);
    if (!m_started || !m_services.signedIn())
        co_return;
    // Taken before the load, because loadEntries overwrites m_visible.
    const QList<LastPlaybackEntry> before = m_visible;
    QList<LastPlaybackEntry> after = co_await loadEntries();
    if (!self)
        co_return;
    // An equal list keeps the cards on show.
    if (!sameLastPlaybackEntries(before, after))
        follow(SharedFuture<QList<LastPlaybackEntry>>::ready(std::move(after)));
}

QCoro::Task<> LastPlaybackHomeSection::resume(LastPlaybackEntry entry)
{
    // The entry is taken by value, so it lives in the coroutine even after the card that started
    // it is deleted by a newer list.
    QPointer<LastPlaybackHomeSection> self(this);
    co_await m_services.open(this, std::move(entry));
    if (!self)
        co_return;
    // Positions saved while playing show up.
    follow(SharedFuture<QList<LastPlaybackEntry>>(loadEntries()));
}

void LastPlaybackHomeSection::show(const QList<LastPlaybackEntry> &entries)
{
    // An existing rail is required: without one, equal lists still go through the steps below and
    // emit the signal.
    const bool same = m_rail && sameLastPlaybackEntries(entries, m_shown);
    m_shown = entries;
    setShowing(!entries.isEmpty());
    if (same)
        return;
    // Deleting the rail also takes it out of the column, which the fixed index further down relies
    // on.
    delete m_rail;
    m_rail = nullptr;
    if (entries.isEmpty()) {
        Q_EMIT entriesShown();
        return;
    }
    // Made with the first non-empty list and then kept, so later lists only exchange the rail.
    if (!m_header) {
        m_column->addSpacing(8);
        auto *headerRow = new QHBoxLayout;
        headerRow->setContentsMargins(16, 0, 16, 0);
        m_header = new SectionHeader(QStringLiteral("ادامه تماشا"));
        headerRow->addWidget(m_header);
        m_column->addLayout(headerRow);
        m_column->addSpacing(10);
    }
    // The builder gets its own copy, so its indexes still fit when m_shown or the caller's list
    // changes.
    const QList<LastPlaybackEntry> shown = entries;
    m_rail = new HomeCardRail(int(shown.size()), railGeometry(windowWidth(this)),
                              [this, shown](int index, QWidget *parent) {
                                  const LastPlaybackEntry entry = shown.at(index);
                                  return new LastPlaybackCard(entry, [this, entry] { spawn(resume(entry)); }, parent);
                              });
    // Index 3 follows the space, the header row and the second space. The first rail makes the
    // count 4 and gets the bottom space; a later one makes it 5, so the space is not added twice.
    m_column->insertWidget(3, m_rail);
    if (m_column->count() == 4)
        m_column->addSpacing(24);
    Q_EMIT entriesShown();
}
