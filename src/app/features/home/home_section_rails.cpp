/*
 * Builds three kinds of home section from lists or single resources: a large banner for one post,
 * a rail of updated-series cards and a rail of collection cards. A change of window width runs the
 * banner's relayout, or hands the card rail a fresh geometry, with the static heightFor functions
 * giving the heights in both cases. The rails keep their own copy of the list, and a factory turns
 * an index into a card when HomeCardRail asks for one. Pictures and labels let the mouse through,
 * so a click lands on the banner or series card, which opens the post's details.
 */
#include "features/home/home_section_rails.h"

#include "core/theme.h"
#include "features/collections/open_collection.h"
#include "features/detail/open_details.h"
#include "features/home/collection_card.h"
#include "features/home/hero_pieces.h"
#include "features/home/home_card_rail.h"
#include "features/home/home_paint.h"
#include "features/home/home_sections.h"
#include "shared/flow_layout.h"
#include "shared/icons.h"
#include "shared/network_image.h"
#include "shared/state_widgets.h"
#include "shared/text_bounds.h"
#include "shared/window_width.h"

#include <QBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// Reads "There is nothing to show." Both rails put it in an EmptyState when their list is empty.
const QString kNothingToShow = QStringLiteral("موردی برای نمایش وجود ندارد.");


// The limit itself counts as wide, as it does in the heightFor functions. Deciding by the window,
// not by the widget's own width, makes the banner and both rails switch size at the same point.
bool compactWindow(const QWidget *widget)
{
    return windowWidth(widget) < kHomeCompactBelow;
}

// A frosted pill of white text: the banner's badge and its genre chips.
class FrostedPill : public QWidget {
public:
    FrostedPill(const QString &text, QMargins padding, qreal fill, qreal border, QWidget *parent = nullptr)
        : QWidget(parent), m_text(text), m_padding(padding), m_fill(fill), m_border(border)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // Presses go through to whatever lies behind, so a click on the badge still counts as a
        // click on the banner.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Maximum lets a layout squeeze the pill below its hint but not stretch it; paintEvent
        // then elides the text to the width that is left.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        setFixedHeight(QFontMetrics(homeFont(11, 900)).height() + padding.top() + padding.bottom());
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override
    {
        // The badge, with 12 px of padding on either side, asks for its text width plus 26. The 2
        // spare pixels keep the text from being elided at its natural size. height() is already
        // right here because the constructor fixed it.
        return {lineAdvance(QFontMetrics(homeFont(11, 900)), m_text) + m_padding.left() + m_padding.right() + 2,
                height()};
    }
    // Leaves 12 px for the text when squeezed: 36 px in all for the badge, 34 px for a genre chip.
    QSize minimumSizeHint() const override { return {m_padding.left() + m_padding.right() + 12, height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1 px outline on whole pixels and keeps it inside the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(Theme::white(m_border), 1));
        painter.setBrush(Theme::white(m_fill));
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        const QFont font = homeFont(11, 900);
        painter.setFont(font);
        painter.setPen(Qt::white);
        const QRect inner = rect().marginsRemoved(m_padding);
        const QString shown = elidedLine(QFontMetrics(font), m_text, inner.width());
        // With right-to-left text a plain AlignRight would be mirrored to the left edge;
        // AlignAbsolute keeps it on the right.
        QTextOption option(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        option.setTextDirection(Qt::RightToLeft);
        painter.drawText(QRectF(inner), shown, option);
    }

private:
    QString m_text;
    QMargins m_padding;
    qreal m_fill;
    qreal m_border;
};

// The banner's two gradients: down into the page colour, and darker towards the text on the right.
void drawBannerShade(QPainter &painter, QSize size)
{
    const QRect area(QPoint(0, 0), size);
    const QColor page = Theme::color(Theme::kBackground);
    QLinearGradient down(0, 0, 0, size.height());
    down.setColorAt(0, Theme::withAlpha(page, 0.05));
    down.setColorAt(0.55, Theme::withAlpha(page, 0.35));
    // The last stop uses the page colour without thinning it, so the picture is gone at the bottom
    // edge and the banner runs into the page below.
    down.setColorAt(1, page);
    painter.fillRect(area, down);
    // Painted second, so it also darkens the page-colour fade. In a banner 1000 px wide the black
    // is 0.15 at x = 450 and 0.62 at the right edge.
    QLinearGradient across(0, 0, size.width(), 0);
    across.setColorAt(0, Theme::black(0.0));
    across.setColorAt(0.45, Theme::black(0.15));
    across.setColorAt(1, Theme::black(0.62));
    painter.fillRect(area, across);
}

} // namespace

// The keys are listed in order of preference. The fallback reads "Untitled", so a genre without a
// name still gets a chip with text.
QString homeGenreLabel(const Resource &genre)
{
    return genre.firstString({"title", "title_original", "original_title", "name", "title_fa", "fa_title"},
                             QStringLiteral("بدون عنوان"));
}

SinglePostSectionHero::SinglePostSectionHero(const Resource &post, const QString &title, QWidget *parent)
    : QWidget(parent), m_post(post), m_badge(title)
{
    setObjectName(QStringLiteral("single-post-section"));
    setCursor(Qt::PointingHandCursor);
    // Promises Qt that paintEvent covers every exposed pixel, which its plain fill does. Without
    // that fill, old pixels would show wherever the picture has not been drawn.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_image = new AppNetworkImage(this);
    m_image->setSingleDimension(true);
    m_image->setPlaceholderColor(QColor(0x05, 0x08, 0x10));
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The poster stands in when the post has no cover.
    const QString cover = post.cover();
    m_image->setUrl(cover.isEmpty() ? post.poster() : cover);
    // Siblings stack in order of creation, so the shade must be made after the picture to lie over
    // it.
    m_shade = new CachedPaintLayer(drawBannerShade, this);
    m_badgeView = new FrostedPill(title, QMargins(12, 8, 12, 8), 0.16, 0.18, this);

    m_copy = new QWidget(this);
    m_copy->setAttribute(Qt::WA_TranslucentBackground);
    // Must stay off: the attribute would also cut off the children, and the view button would get
    // no clicks. Presses on the bare parts of the copy are ignored by QWidget and travel up to the
    // banner.
    m_copy->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto *column = new QVBoxLayout(m_copy);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(14);
    m_title = new HeroText(post.title(), {homeFont(44, 900), Qt::white, 2, 1.05, Qt::AlignRight, Qt::LeftToRight, true});
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleRow->addWidget(m_title, 0, Qt::AlignVCenter);
    m_rating = new HeroInlineRating(post.rating());
    m_rating->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_rating->setVisible(post.rating() > 0);
    titleRow->addWidget(m_rating, 0, Qt::AlignVCenter);
    // The stretch gathers title and rating at the leading edge, which is the right one when the
    // layout runs right to left.
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    column->addSpacing(18);
    auto *meta = new HeroSecondaryMeta(post);
    meta->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(meta, 0, Qt::AlignLeading);

    const QList<Resource> genres = post.genres();
    m_chips = new QWidget;
    m_chips->setAttribute(Qt::WA_TranslucentBackground);
    auto *flow = new FlowLayout(m_chips, 7, 7);
    flow->setContentsMargins(0, 0, 0, 0);
    // At most three chips; mid() simply returns fewer when the post has fewer genres.
    for (const Resource &genre : genres.mid(0, 3)) {
        auto *chip = new FrostedPill(homeGenreLabel(genre), QMargins(11, 7, 11, 7), 0.14, 0.16);
        m_chipViews.append(chip);
        flow->addWidget(chip);
    }
    column->addSpacing(12);
    column->addWidget(m_chips);
    m_chips->setVisible(!genres.isEmpty());

    m_plot = new HeroText(post.plot(), {homeFont(17, 800), Theme::white(0.94), 3, 1.75, Qt::AlignRight, Qt::RightToLeft, true});
    m_plot->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The four addSpacing calls of this column are found again by position in relayout(). Adding,
    // removing or moving one means changing the gaps array there too. They stay in place even when
    // the chips or the plot are hidden.
    column->addSpacing(26);
    column->addWidget(m_plot);
    m_plot->setVisible(!post.plot().isEmpty());
    column->addSpacing(34);
    auto *view = new HeroViewButton;
    // A button takes its own left press, so the banner's mouse handlers don't open the details a
    // second time.
    connect(view, &QAbstractButton::clicked, this, [this] { openDetails(this, m_post); });
    column->addWidget(view, 0, Qt::AlignLeading);
    column->addStretch(1);

    new WindowWidthWatcher(this, [this] { relayout(); });
    // Runs last because relayout() uses the picture, shade, badge, title and copy, all of which
    // must exist by then.
    relayout();
}

// A 16:9 height held within limits. Compact windows get 210 px more for the text: 400 wide gives
// 225 + 210 = 435, while 320 gives the lower limit of 390. In the wide branch 1000 gives 563, and
// 1280 would give 720 but is held at 620.
int SinglePostSectionHero::heightFor(int windowWidth)
{
    const double base = 9.0 * windowWidth / 16.0;
    if (windowWidth < kHomeCompactBelow)
        return std::clamp(int(std::lround(base + 210)), 390, 460);
    return std::clamp(int(std::lround(base)), 500, 620);
}

bool SinglePostSectionHero::compact() const
{
    return compactWindow(this);
}

QStringList SinglePostSectionHero::chipLabels() const
{
    QStringList labels;
    // The cast holds because the constructor puts nothing but FrostedPill objects in m_chipViews.
    // FrostedPill has no Q_OBJECT, so qobject_cast is not available for it.
    for (QWidget *chip : m_chipViews)
        labels << static_cast<FrostedPill *>(chip)->text();
    return labels;
}

QString SinglePostSectionHero::shownTitle() const
{
    return m_title->text();
}

bool SinglePostSectionHero::showsRating() const
{
    // isHidden() asks about the rating's own state; isVisible() would also be false whenever a
    // parent is not on screen.
    return !m_rating->isHidden();
}

void SinglePostSectionHero::relayout()
{
    const int W = windowWidth(this);
    const bool small = compact();
    const int h = heightFor(W);
    // setFixedHeight can resize the banner and so re-enter this method through resizeEvent. The
    // check ends that: the nested call finds the height already set.
    if (minimumHeight() != h || maximumHeight() != h)
        setFixedHeight(h);
    m_image->setCacheSize(small ? 900 : 1400, small ? 520 : 760);
    m_image->setGeometry(rect());
    m_shade->setGeometry(rect());

    const QSize badge = m_badgeView->sizeHint();
    // A long title may not push the badge past the window: at 320 wide it gets at most 288 px and
    // elides its text.
    const int badgeWidth = std::min(badge.width(), std::max(0, W - 32));
    m_badgeView->setGeometry(width() - 16 - badgeWidth, 30, badgeWidth, badge.height());

    m_title->setTextFont(homeFont(small ? 28 : 44, 900));
    // The cast relies on the constructor having given m_copy a QVBoxLayout.
    auto *column = static_cast<QVBoxLayout *>(m_copy->layout());
    // Spacings between the copy's rows: compact / otherwise.
    const int gaps[] = {small ? 12 : 18, 12, small ? 16 : 26, small ? 22 : 34};
    int gap = 0;
    for (int i = 0; i < column->count() && gap < 4; ++i) {
        // Picks out the addSpacing items by their Fixed vertical policy. The closing stretch is a
        // spacer too, but an expanding one, and is passed over.
        if (QSpacerItem *spacer = column->itemAt(i)->spacerItem(); spacer && spacer->sizePolicy().verticalPolicy() == QSizePolicy::Fixed)
            spacer->changeSize(0, gaps[gap++], QSizePolicy::Minimum, QSizePolicy::Fixed);
    }
    // changeSize() does not tell the layout by itself; without this the old gaps would stay until
    // something else caused a new layout.
    column->invalidate();
    const int top = small ? 112 : 120;
    const int bottom = small ? 32 : 48;
    // The copy keeps clear of the badge above it. At 400 by 435 in a compact window it gets 360 by
    // 291; the limits at zero stop a very small banner from giving a negative size.
    m_copy->setGeometry(20, top, std::max(0, width() - 40), std::max(0, height() - top - bottom));
    m_copy->raise();
    m_badgeView->raise();
}

void SinglePostSectionHero::paintEvent(QPaintEvent *event)
{
    QPainter(this).fillRect(event->rect(), QColor(0x05, 0x08, 0x10));
}

void SinglePostSectionHero::resizeEvent(QResizeEvent *)
{
    relayout();
}

void SinglePostSectionHero::mousePressEvent(QMouseEvent *event)
{
    // Pressing another button while the left one is held clears the flag, so that click is
    // dropped.
    m_pressed = event->button() == Qt::LeftButton;
}

void SinglePostSectionHero::mouseReleaseEvent(QMouseEvent *event)
{
    // Opens on release and only inside the banner, so dragging out before letting go cancels the
    // click.
    if (m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openDetails(this, m_post);
    m_pressed = false;
}

namespace {

// Over the card's picture: a soft shade at both ends, the feature icons and the update label.
class UpdatedSeriesOverlay : public QWidget {
public:
    explicit UpdatedSeriesOverlay(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // Set by the card after construction, hence the check before calling. A parent's own painting
    // lies under its children, so what belongs above the picture has to be drawn from this child.
    std::function<void(QPainter &)> painter;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (painter)
            painter(p);
    }
};

// Only a JSON true counts; a number 1 or the text "true" reads as false.
bool flagIsTrue(const Json &flags, const char *key)
{
    const Json &value = jsonAt(flags, key);
    return value.is_boolean() && value.get<bool>();
}

} // namespace

UpdatedSeriesCard::UpdatedSeriesCard(const Resource &post, QWidget *parent)
    : QWidget(parent), m_post(post), m_update(updatedSeriesInfo(post))
{
    setObjectName(QStringLiteral("updated-series-card"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    const Json flags = post.flags();
    m_subtitled = flagIsTrue(flags, "is_subtitled");
    m_dubbed = flagIsTrue(flags, "is_dubbed");
    m_image = new AppNetworkImage(this);
    m_image->setCornerRadius(24);
    m_image->setPlaceholderColor(QColor(0x1b, 0x26, 0x3b));
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QString cover = post.cover();
    m_image->setUrl(cover.isEmpty() ? post.poster() : cover);
    auto *overlay = new UpdatedSeriesOverlay(this);
    m_overlay = overlay;
    // The overlay is the card's child and does not outlive it, so capturing this is sound. Icons
    // and label are worked out at each paint and follow the card's current width.
    overlay->painter = [this](QPainter &p) {
        // The picture's area: the box less the 24 px strip the label hangs into. resizeEvent and
        // paintEvent compute the same panel, and the three must change together.
        const QRectF panel(0, 0, width(), boxHeight() - 24);
        QPainterPath clip;
        clip.addRoundedRect(panel, 24, 24);
        QLinearGradient shade(0, 0, 0, panel.height());
        shade.setColorAt(0, Theme::black(0.28));
        shade.setColorAt(0.3, Theme::black(0.0));
        shade.setColorAt(0.7, Theme::black(0.0));
        shade.setColorAt(1, Theme::black(0.32));
        p.fillPath(clip, shade);
        const QList<QRect> icons = featureIconRects();
        int i = 0;
        for (const QRect &circle : icons) {
            // Slot 0 is captions if the post is subtitled; a post that is only dubbed has the
            // microphone there. event() repeats this rule for the tooltips.
            const AppIcon icon = (m_subtitled && i == 0) ? AppIcon::ClosedCaption : AppIcon::MicExternalOn;
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::black(0.18));
            p.drawEllipse(QRectF(circle).adjusted(-1, 0, 1, 2));
            p.setPen(QPen(Theme::white(0.18), 1));
            p.setBrush(Theme::black(0.5));
            p.drawEllipse(QRectF(circle).adjusted(0.5, 0.5, -0.5, -0.5));
            paintIcon(p, icon, QRectF(circle.center().x() - 9.0, circle.center().y() - 9.0, 19, 19), Qt::white);
            ++i;
        }
        if (!m_update.isEmpty()) {
            const QFont font = homeFont(12.5, 900);
            const QFontMetrics metrics(font);
            const int maxWidth = std::max(0, width() - 32);
            // 36 is the 18 px of padding at each side. A card 300 wide allows a label of 268 px,
            // and so 232 px of text before eliding.
            const QString shown = elidedLine(metrics, m_update, maxWidth - 36);
            const int w = std::min(maxWidth, metrics.horizontalAdvance(shown) + 36 + 2);
            const int h = metrics.height() + 24;
            // Bottom-aligned with the box, so the label straddles the picture's lower edge with 24
            // px of it below.
            const QRectF label((width() - w) / 2.0, boxHeight() - h, w, h);
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::black(0.25));
            p.drawRoundedRect(label.adjusted(-1, 1, 1, 3), 14, 14);
            p.setBrush(QColor(0xFF, 0x98, 0x00));
            p.drawRoundedRect(label, 14, 14);
            p.setPen(Qt::black);
            p.setFont(font);
            QTextOption option(Qt::AlignCenter);
            option.setTextDirection(Qt::RightToLeft);
            p.drawText(label.adjusted(18, 0, -18, 0), shown, option);
        }
    };
}

// The picture at 0.56 of the width plus the 24 px strip. A card 300 wide gives 168 + 24 = 192, and
// 258 gives 144 + 24 = 168.
int UpdatedSeriesCard::boxHeight() const
{
    return int(std::lround(0.56 * width())) + 24;
}

QList<QRect> UpdatedSeriesCard::featureIconRects() const
{
    // Left to right from 12 px inside the right edge: captions first, then the microphone.
    QList<QRect> rects;
    const int count = (m_subtitled ? 1 : 0) + (m_dubbed ? 1 : 0);
    // Works back from the right edge. In a card 300 wide two icons start at 300 - 12 - 84 - 6 =
    // 198 and 246, and the second ends at 288; a single icon starts at 246.
    int x = width() - 12 - count * 42 - (count == 2 ? 6 : 0);
    for (int i = 0; i < count; ++i) {
        rects.append(QRect(x, 12, 42, 42));
        x += 42 + 6;
    }
    return rects;
}

// The icons are painted rather than being widgets, so their tooltips need a hit test against the
// same rectangles.
bool UpdatedSeriesCard::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QList<QRect> icons = featureIconRects();
        for (int i = 0; i < icons.size(); ++i) {
            if (icons[i].contains(help->pos())) {
                const bool captions = m_subtitled && i == 0;
                // The texts say "Subtitles" and "Dubbed". Passing the icon's rectangle makes the
                // tooltip vanish as soon as the pointer leaves that icon.
                QToolTip::showText(help->globalPos(), captions ? QStringLiteral("زیرنویس") : QStringLiteral("دوبله"), this,
                                   icons[i]);
                return true;
            }
        }
        QToolTip::hideText();
        // An ignored tooltip event is offered to the parent next, so a tooltip set further up can
        // still appear.
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void UpdatedSeriesCard::resizeEvent(QResizeEvent *)
{
    const QRect panel(0, 0, width(), boxHeight() - 24);
    m_image->setGeometry(panel);
    m_image->setCacheSize(width() >= 300 ? 560 : 460, width() >= 300 ? 320 : 260);
    m_overlay->setGeometry(rect());
    m_shadow = QPixmap();
}

void UpdatedSeriesCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The panel's drop shadow, under the picture.
    const QRectF panel(0, 0, width(), boxHeight() - 24);
    painter.setPen(Qt::NoPen);
    // Three faint shapes, reaching 2, 4 and 6 px below the panel, overlap most near its edge, so
    // the shadow fades outwards without a blur.
    for (int ring = 1; ring <= 3; ++ring) {
        painter.setBrush(Theme::black(0.1));
        painter.drawRoundedRect(panel.adjusted(-ring * 0.5, ring, ring * 0.5, ring * 2.0), 24 + ring, 24 + ring);
    }
    const QFont font = homeFont(16, 900);
    painter.setFont(font);
    painter.setPen(Theme::color(Theme::kOnSurface));
    const QFontMetrics metrics(font);
    // Starts 6 px under the box: in a card 300 wide that is y = 198 to 218, inside the rail's
    // height of 246.
    const QRectF titleBox(10, boxHeight() + 6, width() - 20, qRound(16 * 1.25));
    QTextOption option(Qt::AlignCenter);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    painter.drawText(titleBox, elidedLine(metrics, m_post.title(), int(titleBox.width())), option);
}

void UpdatedSeriesCard::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
}

void UpdatedSeriesCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openDetails(this, m_post);
    m_pressed = false;
}

namespace {

// The layout takes over the child and makes owner its parent. owner must not have a layout yet,
// since Qt refuses a second one.
void fillWith(QWidget *owner, QWidget *child)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

} // namespace

int UpdatedSeriesRail::heightFor(int windowWidth)
{
    return windowWidth < kHomeCompactBelow ? 222 : 246;
}

UpdatedSeriesRail::UpdatedSeriesRail(const QList<Resource> &posts, QWidget *parent) : QWidget(parent), m_posts(posts)
{
    setObjectName(QStringLiteral("updated-series-rail"));
    if (m_posts.isEmpty()) {
        fillWith(this, new EmptyState(kNothingToShow));
        // Leaves before the watcher is made, because its callback uses m_rail, which is not
        // created on this path.
        return;
    }
    // One rule for both the first geometry and later ones, so the rail cannot start out with sizes
    // that differ from those after a resize.
    const auto geometry = [this] {
        const bool small = compactWindow(this);
        return HomeCardRail::Geometry{small ? 258 : 300, heightFor(windowWidth(this)), 12, 16, 560};
    };
    m_rail = new HomeCardRail(int(m_posts.size()), geometry(),
                              [this](int index, QWidget *parent) { return new UpdatedSeriesCard(m_posts.at(index), parent); });
    fillWith(this, m_rail);
    // Takes the lambda by copy, since the local one ends with the constructor.
    new WindowWidthWatcher(this, [this, geometry] { m_rail->setGeometrySpec(geometry()); });
}

int FeaturedCollectionsRail::heightFor(int windowWidth)
{
    return windowWidth < kHomeCompactBelow ? 266 : 286;
}

FeaturedCollectionsRail::FeaturedCollectionsRail(const QList<Resource> &collections, QWidget *parent)
    : QWidget(parent), m_collections(collections)
{
    setObjectName(QStringLiteral("collections-rail"));
    if (m_collections.isEmpty()) {
        fillWith(this, new EmptyState(kNothingToShow));
        return;
    }
    const auto geometry = [this] {
        const bool small = compactWindow(this);
        return HomeCardRail::Geometry{small ? 258 : 300, heightFor(windowWidth(this)), 12, 16, 680};
    };
    m_rail = new HomeCardRail(int(m_collections.size()), geometry(), [this](int index, QWidget *parent) {
        const Resource collection = m_collections.at(index);
        // The click handler holds its own copy of the collection and needs no index. It passes the
        // section, not the card, to openCollection.
        auto *card = new CollectionCard(collection, [this, collection] { openCollection(this, collection); }, parent);
        return card;
    });
    fillWith(this, m_rail);
    new WindowWidthWatcher(this, [this, geometry] { m_rail->setGeometrySpec(geometry()); });
}
