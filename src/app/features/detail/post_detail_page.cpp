/*
 * Builds a scrolling page from a hero, a banner and a two-part content block, with a header bar
 * and a thin scroll bar laid over it. The scroll area's own hidden bar holds the offset;
 * handleScroll turns each change into a collapse progress held in one object that the hero is
 * given too, and its collapsed flag sets off the header bar's fade. A change of look either goes
 * through restyle, which makes the backdrop anew and then recolours, or through recolor alone. The
 * body paints its own slice of the backdrop, so recolor has to follow every new backdrop.
 */
#include "features/detail/post_detail_page.h"

#include "core/theme.h"
#include "features/detail/detail_columns.h"
#include "features/detail/detail_looks.h"
#include "features/detail/post_airing_banner.h"
#include "features/detail/post_detail_hero.h"
#include "features/special_experience/open_experience.h"
#include "shared/controls.h"
#include "shared/layout.h"
#include "shared/navigation.h"
#include "shared/pull_to_refresh.h"
#include "shared/scroll_content.h"
#include "shared/text_bounds.h"
#include "shared/themed_look.h"

#include <QBoxLayout>
#include <QEasingCurve>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

using DetailLooks::mix;

// Offsets in pixels: the collapse starts at 72 and is complete at 72 + 68 = 140.
constexpr double kCollapseStart = 72, kCollapseLength = 68;
constexpr int kScrollBarWidth = 8;

// A thin bar laid over the page's edge, so the content keeps the whole width.
class OverlayScrollBar : public QScrollBar {
public:
    explicit OverlayScrollBar(QWidget *parent) : QScrollBar(Qt::Vertical, parent)
    {
        setObjectName(QStringLiteral("detail-scroll-bar"));
        // QScrollBar declares itself opaque by default. Only the thumb is painted here, so without
        // this the rest of the strip would keep stale pixels instead of the page under it.
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (maximum() <= minimum())
            return;
        // The thumb takes the share of the track that the viewport takes of the whole content, but
        // at least 32 pixels so it can still be grabbed. With a height of 600, a page step of 800
        // and a range of 0 to 2400, the total is 3200 and the length 150; at value 1200 the top is
        // 450 * 1200 / 2400 = 225.
        const double total = maximum() - minimum() + pageStep();
        const double length = std::max(32.0, height() * pageStep() / total);
        const double top = (height() - length) * (value() - minimum()) / std::max(1, maximum() - minimum());
        // Two pixels are left free on each side, so a bar 8 wide shows a thumb 4 wide; the offset
        // of 2 at the final draw matches this.
        const QSize thumb(width() - 4, int(std::lround(length)) - 4);
        const bool lit = underMouse() || isSliderDown();
        if (thumb.isEmpty())
            return;
        // A tall antialiased shape is filled in slices on worker threads, which a busy machine
        // makes wait on every scrolled frame; a picture of the thumb is copied at once.
        if (m_thumb.deviceIndependentSize().toSize() != thumb || m_thumbLit != lit) {
            const qreal ratio = devicePixelRatioF();
            // The image is allocated in device pixels and then told its ratio, so the drawing
            // below can stay in logical units and still be sharp on a scaled screen.
            m_thumb = QImage(thumb * ratio, QImage::Format_ARGB32_Premultiplied);
            m_thumb.setDevicePixelRatio(ratio);
            m_thumb.fill(Qt::transparent);
            QPainter p(&m_thumb);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::white(lit ? 0.42 : 0.24));
            p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(thumb)), 2, 2);
            m_thumbLit = lit;
        }
        QPainter(this).drawImage(QPoint(2, int(std::lround(top)) + 2), m_thumb);
    }

private:
    QImage m_thumb;
    bool m_thumbLit = false;
};

// The scrolled body. Under the plain look it paints the page's background itself, the part that
// stands behind it at the current offset, and is opaque, so a scrolled frame does not paint the
// backdrop behind it too; a theme's backdrop shows through it.
class PageBody : public QWidget {
public:
    // A ground makes the body opaque, and paintEvent must then cover every exposed pixel. Without
    // one the body paints nothing, and Qt first paints what lies behind it.
    void setGround(std::optional<QColor> ground, const CinematicBackground *backdrop)
    {
        m_ground = ground;
        m_backdrop = backdrop;
        setAttribute(Qt::WA_OpaquePaintEvent, ground.has_value());
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (!m_ground)
            return;
        QPainter painter(this);
        // Under an outer background this one paints nothing; the body keeps to the page colour.
        if (!m_backdrop || !m_backdrop->paintsBackground()) {
            painter.fillRect(event->rect(), *m_ground);
            return;
        }
        // The body's origin in the backdrop's coordinates, which works only while the backdrop is
        // an ancestor of the body. Scrolled down by 300 in a backdrop that starts level with the
        // viewport, it is (0, -300), so the picture is drawn from y = 300 of the body and appears
        // to stand still while the content moves.
        const QPoint at = mapTo(m_backdrop, QPoint());
        const QRect behind = QRect(-at, m_backdrop->size());
        // Where the exposed part reaches past the picture, the colour goes down first, which keeps
        // the promise of an opaque widget.
        if (!behind.contains(event->rect()))
            painter.fillRect(event->rect(), *m_ground);
        painter.drawPixmap(behind.topLeft(), m_backdrop->picture());
    }

private:
    std::optional<QColor> m_ground;
    // Guarded because restyle deletes the old backdrop while this body lives on; until setGround
    // passes the new one, the pointer reads null and the body falls back to the plain colour.
    QPointer<const CinematicBackground> m_backdrop;
};

} // namespace

PostDetailResponsiveContent::PostDetailResponsiveContent(const Resource &post, QScrollArea *pageScroll, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("post-detail-responsive-content"));
    m_row = new QBoxLayout(QBoxLayout::TopToBottom, this);
    m_row->setContentsMargins(16, 18, 16, 110);
    m_row->setSpacing(18);
    m_metadata = new QWidget;
    m_metadata->setObjectName(QStringLiteral("detail-metadata-column"));
    auto *metadataLayout = new QVBoxLayout(m_metadata);
    metadataLayout->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QWidget;
    m_tabs->setObjectName(QStringLiteral("detail-tabs-column"));
    auto *tabsLayout = new QVBoxLayout(m_tabs);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    m_row->addWidget(m_metadata, 0, Qt::AlignTop);
    m_row->addWidget(m_tabs, 1, Qt::AlignTop);

    // The metadata content wraps itself in the theme's panel, plate and artifact slot.
    m_metadataContent = createDetailMetadataColumn(post, m_metadata);
    metadataLayout->addWidget(m_metadataContent);
    m_tabsContent = createDetailTabsColumn(post, pageScroll, m_tabs);
    tabsLayout->addWidget(m_tabsContent);
    arrange(width());
}

void PostDetailResponsiveContent::setPost(const Resource &post)
{
    if (m_metadataContent)
        m_metadataContent->setPost(post);
    if (m_tabsContent)
        m_tabsContent->setPost(post);
}

void PostDetailResponsiveContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(width());
}

// Runs on every resize, so it returns early unless the width has crossed kTwoColumnWidth. The
// direction is compared as well as the flag, so the layout is also put right when the two
// disagree.
void PostDetailResponsiveContent::arrange(int width)
{
    const bool two = width >= kTwoColumnWidth;
    if (two == m_twoColumns && m_row->direction() == (two ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom))
        return;
    m_twoColumns = two;
    // Left to right in a right-to-left widget: the metadata column comes first, on the right.
    m_row->setDirection(two ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_row->setSpacing(two ? 22 : 18);
    if (two) {
        // Only the metadata has a fixed width; the tabs, added with stretch 1, take what is left
        // of the row.
        m_metadata->setFixedWidth(kMetadataWidth);
    } else {
        // setFixedWidth set both the minimum and the maximum, so both are released; otherwise the
        // stacked column would stay as narrow as it was beside the tabs.
        m_metadata->setMinimumWidth(0);
        m_metadata->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // Side by side, each column keeps its own height at the top instead of being stretched to that
    // of the taller one.
    m_row->setAlignment(m_metadata, two ? Qt::AlignTop : Qt::Alignment());
    m_row->setAlignment(m_tabs, two ? Qt::AlignTop : Qt::Alignment());
}

PostDetailHeader::PostDetailHeader(QWidget *parent) : QWidget(parent), m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("post-detail-header"));
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 16, 0);
    row->setSpacing(8);
    auto *back = new IconButton(AppIcon::ArrowBack, QStringLiteral("بازگشت"), this);
    back->setObjectName(QStringLiteral("detail-back-button"));
    connect(back, &QAbstractButton::clicked, this, [this] {
        // Looked up at the click, from wherever the header then sits; with no navigator, or
        // nothing to go back to, the click does nothing.
        if (Navigator *navigator = Navigator::of(this); navigator && navigator->canPop())
            navigator->pop();
    });
    m_back = back;
    row->addWidget(back, 0, Qt::AlignVCenter);
    row->addStretch();
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(180);
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    // The animation stores no colours: each step only asks for a repaint, and paintEvent reads the
    // current value and blends m_from into m_to by it.
    connect(m_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    new ExperienceScopeWatcher(this, [this] { restyle(true); });
    DetailLooks::followDetailRoles(this, [this] { restyle(true); });
    restyle(false);
}

void PostDetailHeader::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    update();
}

void PostDetailHeader::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    restyle(true);
}

QString PostDetailHeader::shownTitle() const
{
    return m_wizard ? wizardDisplayTitle(m_title) : m_title;
}

// Sets a new target and fades to it from what is on screen. If the title is at opacity 0.6 on its
// way in when the header expands again, the new fade runs from 0.6 to 0 rather than jumping to 1
// first.
void PostDetailHeader::restyle(bool animate)
{
    const DetailLook look = DetailLook::of(this);
    m_wizard = look.header.houseTitle;
    const DetailLooks::HeaderColors colors = DetailLooks::headerColors(look, m_collapsed);
    // Taken before m_to is overwritten and the fade stopped, since both feed the blend. An idle
    // fade counts as finished, so t is 1 and the blend is the last target.
    const double t = m_fade->state() == QAbstractAnimation::Running ? m_fade->currentValue().toDouble() : 1.0;
    Look now{mix(m_from.fill, m_to.fill, t), mix(m_from.border, m_to.border, t), mix(m_from.title, m_to.title, t),
             m_from.titleOpacity + (m_to.titleOpacity - m_from.titleOpacity) * t};
    m_to = {colors.fill, colors.border, colors.title, m_collapsed ? 1.0 : 0.0};
    m_fade->stop();
    // With no valid fill to start from, or when no animation is wanted, both ends become the
    // target, so any t paints the new look at once.
    if (animate && now.fill.isValid()) {
        m_from = now;
        m_fade->start();
    } else {
        m_from = m_to;
    }
    update();
}

void PostDetailHeader::paintEvent(QPaintEvent *)
{
    const double t = m_fade->state() == QAbstractAnimation::Running ? m_fade->currentValue().toDouble() : 1.0;
    const QColor fill = mix(m_from.fill, m_to.fill, t);
    const QColor border = mix(m_from.border, m_to.border, t);
    const double titleOpacity = m_from.titleOpacity + (m_to.titleOpacity - m_from.titleOpacity) * t;
    QPainter painter(this);
    if (fill.alpha() > 0)
        painter.fillRect(rect(), fill);
    if (border.alpha() > 0)
        painter.fillRect(QRectF(0, height() - 1, width(), 1), border);
    // The title is painted only once it has some opacity, so an expanded header at rest skips the
    // font and eliding work.
    if (titleOpacity <= 0 || m_title.isEmpty())
        return;
    QFont font = Theme::font(Theme::TextStyle::TitleMedium, QFont::Black);
    font.setPixelSize(15);
    if (m_wizard) {
        // The house font where the bundle has it, else the fallbacks.
        font.setFamilies({QStringLiteral("HarryP"), QStringLiteral("Old English Text MT"), QStringLiteral("Georgia")});
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    }
    painter.setFont(font);
    painter.setOpacity(titleOpacity);
    painter.setPen(mix(m_from.title, m_to.title, t));
    // After the back button, in reading order.
    const int start = m_back->geometry().left() - 8;
    // The title's room runs from 16 to 8 pixels short of the back button: with the button's left
    // edge at 340, start is 332 and the box 316 wide. A header too narrow for that gives width 0,
    // not a negative one.
    const QRect box(16, 0, std::max(0, start - 16), height());
    const QString text = elidedLine(QFontMetrics(font), shownTitle(), box.width());
    // AlignAbsolute keeps the text at the physical right, next to the button; without it Qt swaps
    // left and right in a right-to-left widget.
    painter.drawText(box, Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter, text);
}

PostDetailPage::PostDetailPage(const Resource &post, std::function<QCoro::Task<>()> onRefresh, QWidget *parent)
    : QWidget(parent), m_post(post),
      m_controller(new UpsideDownScrollController(QStringLiteral("post detail"), this)),
      m_header(new DetailHeaderProgress(this)), m_scrollFeed(new ScrollOffsetFeed(this))
{
    setObjectName(QStringLiteral("post-detail-page"));
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("post-detail-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area's own bar is never shown but still holds the range and the value; the overlay bar
    // mirrors it.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new PageBody;
    body->setObjectName(QStringLiteral("post-detail-body"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The hero and this page share m_header, so the hero can follow the collapse without knowing
    // about the scroll area.
    m_hero = new PostDetailHero(post, m_header);
    m_banner = new PostAiringStatusBanner(post);
    m_content = new PostDetailResponsiveContent(post, m_scroll);
    column->addWidget(m_hero);
    column->addWidget(m_banner);
    column->addWidget(m_content);
    column->addStretch();
    // A theme's backdrop shows through every scrolled part.
    setSeeThroughContent(m_scroll, body);
    m_controller->attach(m_scroll);

    m_pull = new PullToRefresh(m_scroll, std::move(onRefresh));
    m_headerBar = new PostDetailHeader(this);
    m_headerBar->setTitle(post.title());
    m_scrollBar = new OverlayScrollBar(this);
    QScrollBar *own = m_scroll->verticalScrollBar();
    connect(own, &QScrollBar::rangeChanged, m_scrollBar, [this](int min, int max) {
        m_scrollBar->setRange(min, max);
        m_scrollBar->setPageStep(m_scroll->verticalScrollBar()->pageStep());
        m_scrollBar->setVisible(max > min);
    });
    // The two bars drive each other, so a drag on the overlay scrolls the page and a wheel turn
    // moves the overlay. This does not loop, because setValue emits only when the value really
    // changes.
    connect(own, &QScrollBar::valueChanged, m_scrollBar, &QScrollBar::setValue);
    connect(m_scrollBar, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    connect(own, &QScrollBar::valueChanged, this, [this](int value) { handleScroll(value); });
    connect(m_header, &DetailHeaderProgress::collapsedChanged, m_headerBar, &PostDetailHeader::setCollapsed);
    m_scrollBar->hide();

    // The first watcher rebuilds the backdrop, the second only renews the colours on the backdrop
    // already there.
    new ExperienceScopeWatcher(this, [this] { restyle(); });
    DetailLooks::followDetailRoles(this, [this] { recolor(DetailLook::of(this)); });
    // Comes last: restyle uses the pull-to-refresh, the body, the header bar and the overlay bar
    // without checking that they exist.
    restyle();
}

PostDetailPage::~PostDetailPage() = default;

// Hands the new post to the existing parts; the backdrop and the scroll connections stay as they
// are.
void PostDetailPage::setPost(const Resource &post)
{
    m_post = post;
    m_hero->setPost(post);
    m_banner->setPost(post);
    m_content->setPost(post);
    m_headerBar->setTitle(post.title());
}

double PostDetailPage::headerProgress() const
{
    return m_header->progress();
}

bool PostDetailPage::headerCollapsed() const
{
    return m_header->collapsed();
}

void PostDetailPage::handleScroll(double offset)
{
    // Sent for every change of offset, before the early return below, so listeners to the raw
    // offset also hear moves that leave the collapse as it was.
    Q_EMIT scrollOffsetChanged(offset);
    m_scrollFeed->report(offset);
    // Offset 106 gives 34 / 68 = 0.5, and from 140 on it stays at 1, which counts as collapsed.
    // One pixel inside that span is worth about 0.015, well over the 0.001 threshold, so what the
    // check drops in whole-pixel scrolling is movement before 72 or past 140.
    const double progress = std::clamp((offset - kCollapseStart) / kCollapseLength, 0.0, 1.0);
    const bool collapsed = progress >= 1;
    // Changes too small to see are dropped, so a slow scroll notifies no one.
    if (std::abs(progress - m_header->progress()) < 0.001 && collapsed == m_header->collapsed())
        return;
    // Progress is set first, so whoever reacts to the collapsed change can already read the
    // progress that belongs to it.
    m_header->setProgress(progress);
    m_header->setCollapsed(collapsed);
}

void PostDetailPage::restyle()
{
    const DetailLook look = DetailLook::of(this);
    syncUpsideDownScroll(look.upsideDown);
    // The backdrop is made anew around the same pull-to-refresh.
    m_pull->setParent(nullptr);
    // Deleting a widget deletes its children, which is why the pull-to-refresh, and the whole
    // scrolled page in it, was detached first. The backdrop can also be the pull-to-refresh
    // itself, and then it must not be deleted.
    if (m_backdrop && m_backdrop != m_pull)
        delete m_backdrop;
    m_backdrop = DetailLooks::pageBackdrop(look, m_pull);
    m_backdrop->setParent(this);
    // Needs the new m_backdrop, which it passes to the body.
    recolor(look);
    // A newly parented child is stacked on top, where it would cover the header and the scroll
    // bar.
    m_backdrop->lower();
    // Placed before it shows: shown at a new widget's default size, the body would be laid out
    // for a narrow page and back, and what paints or grabs it before the next layout pass would
    // find its columns where the narrow page had them.
    placeOverlays();
    // Changing a widget's parent hides it, so both have to be shown again explicitly.
    m_pull->show();
    m_backdrop->show();
    update();
}

void PostDetailPage::recolor(const DetailLook &look)
{
    m_pageColor = DetailLooks::pageColor(look);
    // An opaque page colour covers the whole page: what is under it, or a filter over it, skips it.
    setAttribute(Qt::WA_OpaquePaintEvent, m_pageColor.alpha() == 255);
    // The cast relies on the constructor having made a PageBody the scroll area's widget. Only a
    // plain look gives the body a ground; a backdrop of another class arrives as null, and the
    // body then fills with the page colour alone.
    static_cast<PageBody *>(m_scroll->widget())
        ->setGround(look.isPlain() ? std::optional<QColor>(m_pageColor) : std::nullopt,
                    qobject_cast<const CinematicBackground *>(m_backdrop));
    update();
}

void PostDetailPage::syncUpsideDownScroll(bool opened)
{
    if (opened == m_upsideDown)
        return;
    m_upsideDown = opened;
    // Each change takes a new number, and a queued call acts only if its number is still the
    // latest. Turned over and back before the event loop runs, the first call holds 1, finds 2 and
    // does nothing. The timer is tied to the page, so it does not fire after the page is gone.
    const int sync = ++m_upsideDownSync;
    // After the frame in which the page turned, so the turned page is laid out; only the latest
    // change acts.
    QTimer::singleShot(0, this, [this, sync, opened] {
        if (sync == m_upsideDownSync && m_controller->hasPosition())
            m_controller->setUpsideDown(opened);
    });
}

void PostDetailPage::resizeEvent(QResizeEvent *)
{
    placeOverlays();
}

void PostDetailPage::placeOverlays()
{
    // Checked because a resize may come while there is no backdrop.
    if (m_backdrop)
        m_backdrop->setGeometry(rect());
    m_headerBar->setGeometry(0, 0, width(), PostDetailHeader::kHeight);
    // The bar sits on the edge where lines end: the left in a right-to-left layout, the right
    // otherwise.
    const int x = layoutDirection() == Qt::RightToLeft ? 0 : width() - kScrollBarWidth;
    // Starts below the header, so the thumb never runs under it; a page shorter than the header
    // gives the bar height 0.
    m_scrollBar->setGeometry(x, PostDetailHeader::kHeight, kScrollBarWidth, std::max(0, height() - PostDetailHeader::kHeight));
    // The order of the two calls matters: the header goes above the page and the scroll bar above
    // both.
    m_headerBar->raise();
    m_scrollBar->raise();
}

void PostDetailPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Covers the full rectangle, as recolor declares the page opaque whenever this colour has
    // alpha 255.
    painter.fillRect(rect(), m_pageColor);
}
