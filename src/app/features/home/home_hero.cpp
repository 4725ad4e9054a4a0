/*
 * Shows one post of a list at a time as a banner with a picture, text, step buttons and poster
 * tiles. A change of slide or of the list goes through showSlide(), which swaps the picture, fills
 * the copy block, hands posts to the tiles and ends in relayout(). A repeating timer advances the
 * index, and a manual step restarts its period. relayout() works out the geometry from the
 * window's size and the hero's own, and a queued blur of picture and shade supplies the background
 * of the frosted buttons.
 */
#include "features/home/home_hero.h"

#include "core/theme.h"
#include "features/detail/open_details.h"
#include "features/home/hero_pieces.h"
#include "features/home/home_paint.h"
#include "shared/controls.h"
#include "shared/hero_backdrop.h"
#include "shared/icons.h"
#include "shared/image_file_cache.h"
#include "shared/network_image.h"
#include "shared/state_widgets.h"
#include "shared/window_width.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QEasingCurve>
#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

const QString kNothingToShow = QStringLiteral("موردی برای نمایش وجود ندارد.");
const QString kDefaultStory = QStringLiteral(
    "جدیدترین فیلم‌ها و سریال‌ها را با کیفیت‌های مختلف، زیرنویس چسبیده و دوبله فارسی دنبال کنید.");
constexpr int kSlideButton = 42;
constexpr double kFrostSigma = 12;   // the view and slide buttons' backdrop blur
constexpr int kTileBleed = 5;   // room around a tile for its hover growth and shadow

// The darkening over the picture that ends in the page colour.
void drawHeroShade(QPainter &painter, QSize size)
{
    // The black stops darken the upper part, then the page colour takes over with rising opacity,
    // so the last row equals the page and the banner runs into it without an edge.
    QLinearGradient gradient(0, 0, 0, size.height());
    const QColor page = Theme::color(Theme::kBackground);
    gradient.setColorAt(0.0, Theme::black(0.18));
    gradient.setColorAt(0.28, Theme::black(0.04));
    gradient.setColorAt(0.52, Theme::black(0.18));
    gradient.setColorAt(0.72, Theme::withAlpha(page, 0.62));
    gradient.setColorAt(0.88, Theme::withAlpha(page, 0.90));
    gradient.setColorAt(1.0, page);
    painter.fillRect(QRect(QPoint(0, 0), size), gradient);
}

// The white border over a poster tile's picture.
void drawTileBorder(QPainter &painter, QSize size)
{
    painter.setPen(QPen(Theme::white(0.2), 1));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel of inset keeps the 1 px pen inside the layer; otherwise its outer half would be
    // cut off. The radius of 22 matches the corner radius of the tile's picture.
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), 22, 22);
}

} // namespace

// The outgoing slide picture, fading out above the incoming one.
class HeroCrossFade : public QWidget {
public:
    explicit HeroCrossFade(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(1.0);
        m_animation->setEndValue(0.0);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
        // At the end the pixmap is released, so no full-size copy is held between slides.
        connect(m_animation, &QVariantAnimation::finished, this, [this] {
            m_picture = QPixmap();
            hide();
        });
        hide();
    }
    void start(QPixmap picture, std::chrono::milliseconds duration)
    {
        // A second step during a fade drops the old run, and the new picture starts again at full
        // opacity.
        m_animation->stop();
        if (picture.isNull() || duration.count() <= 0) {
            m_picture = QPixmap();
            hide();
            return;
        }
        m_picture = std::move(picture);
        m_animation->setDuration(int(duration.count()));
        show();
        // This lifts the fade above its siblings, the copy and the buttons included, so the caller
        // must raise those again, as showSlide() does.
        raise();
        m_animation->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_picture.isNull())
            return;
        QPainter painter(this);
        painter.setOpacity(m_animation->currentValue().toDouble());
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    QVariantAnimation *m_animation;
};

namespace {

// A circular frosted button with an icon and a tooltip.
class HeroSlideButton : public QAbstractButton {
public:
    HeroSlideButton(AppIcon icon, const QString &tooltip, HeroBackdrop *backdrop, QWidget *parent)
        : QAbstractButton(parent), m_icon(icon), m_backdrop(backdrop)
    {
        setToolTip(tooltip);
        setAccessibleName(tooltip);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFixedSize(kSlideButton, kSlideButton);
        // The button's face is painted from the backdrop, which is rebuilt later than the button,
        // so a change there has to bring a repaint.
        connect(backdrop, &HeroBackdrop::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // Before the first blur, or once the backdrop is deleted and the QPointer is null, the
        // translucent white fill stands alone.
        if (m_backdrop && !m_backdrop->isEmpty())
            m_backdrop->paint(painter, this, circle);
        painter.setPen(QPen(Theme::white(0.24), 1));
        painter.setBrush(Theme::white(underMouse() || isDown() ? 0.18 : 0.09));
        painter.drawPath(circle);
        // The buttons stand left to right, but their arrows follow the page's reading direction.
        paintIcon(painter, m_icon, QRectF(11, 11, 20, 20), Qt::white, window()->layoutDirection() == Qt::RightToLeft);
        paintFocusRing(painter, this, QRectF(rect()), width() / 2.0);
    }
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    AppIcon m_icon;
    QPointer<HeroBackdrop> m_backdrop;
};

} // namespace

// A poster of a coming slide; it grows a little while the pointer is over it.
class HeroPosterTile : public QWidget {
public:
    // The widget is larger than its poster by kTileBleed on each side and the picture grows inside
    // that room, so hovering moves no neighbour. At 1.035 a 156 × 234 tile becomes about 161 ×
    // 242, roughly 3 and 4 px more per side, within the 5.
    HeroPosterTile(QWidget *parent, std::function<void()> onTap) : QWidget(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_TranslucentBackground);
        m_image = new AppNetworkImage(this);
        m_image->setCacheSize(320, 480);
        m_image->setCornerRadius(22);
        m_image->setPlaceholderColor(QColor(0x1b, 0x26, 0x3b));
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_grow = new QVariantAnimation(this);
        m_grow->setDuration(170);
        // Both ends are 1.0 because placeImage() reads the end value while the animation is idle;
        // before the first hover that must mean normal size.
        m_grow->setStartValue(1.0);
        m_grow->setEndValue(1.0);
        connect(m_grow, &QVariantAnimation::valueChanged, this, [this] { placeImage(); });
    }
    void setPost(const Resource &post) { m_image->setUrl(post.poster()); }
    void setTileSize(QSize size)
    {
        m_tile = size;
        setFixedSize(size + QSize(2 * kTileBleed, 2 * kTileBleed));
        placeImage();
    }
    AppNetworkImage *image() const { return m_image; }
    // A view over the picture that follows its growth (the white border).
    void setOverlay(QWidget *overlay)
    {
        // The overlay has to be a child of the picture, as placeImage() sets its geometry in the
        // picture's own coordinates.
        m_overlay = overlay;
        placeImage();
    }

protected:
    void enterEvent(QEnterEvent *) override { growTo(1.035); }
    void leaveEvent(QEvent *) override { growTo(1.0); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A press that is dragged off the tile and released outside does nothing.
        if (rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(m_image->geometry());
        painter.setPen(Qt::NoPen);
        // Three stacked translucent boxes make a soft shadow, darkest near the picture and shifted
        // down: ring 1 reaches 1 px sideways and 3.5 px below, ring 3 reaches 3 and 6.5.
        for (int ring = 1; ring <= 3; ++ring) {
            painter.setBrush(Theme::black(0.12));
            painter.drawRoundedRect(box.adjusted(-ring, 2 - ring, ring, 2 + ring * 1.5), 22 + ring, 22 + ring);
        }
    }
    void resizeEvent(QResizeEvent *) override { placeImage(); }

private:
    void growTo(qreal scale)
    {
        m_grow->stop();
        // Starting from the scale on show lets a hover that ends halfway shrink from there without
        // a jump. It is read before the end value changes, because placeImage() takes the end
        // value as the scale while the animation is stopped.
        m_grow->setStartValue(m_scale);
        m_grow->setEndValue(scale);
        m_grow->start();
    }
    void placeImage()
    {
        m_scale = m_grow->state() == QAbstractAnimation::Running ? m_grow->currentValue().toDouble() : m_grow->endValue().toDouble();
        const QSizeF grown = QSizeF(m_tile) * m_scale;
        const QPointF centre = QRectF(rect()).center();
        m_image->setGeometry(QRectF(centre.x() - grown.width() / 2, centre.y() - grown.height() / 2, grown.width(),
                                    grown.height()).toRect());
        if (m_overlay)
            m_overlay->setGeometry(m_image->rect());
        update();
    }

    std::function<void()> m_onTap;
    AppNetworkImage *m_image;
    QWidget *m_overlay = nullptr;
    QVariantAnimation *m_grow;
    QSize m_tile;
    qreal m_scale = 1.0;
};

HomeHero::HomeHero(QList<Resource> posts, HomeHeroTimings timings, QWidget *parent)
    : QWidget(parent), m_posts(std::move(posts)), m_timings(timings), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("home-hero"));
    // Qt does not clear the background first, so paintEvent() has to fill the whole exposed area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer->setTimerType(Qt::CoarseTimer);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // A hidden hero keeps its slide although the timer goes on ticking. The modulo wraps the
        // last slide to the first: with 3 posts, 2 leads to 0.
        if (m_posts.size() > 1 && isVisible())
            setSlide((m_slide + 1) % int(m_posts.size()));
    });

    // Creation order sets the stacking: picture, fade and shade at the bottom, then the copy, the
    // controls and the posters.
    m_image = new AppNetworkImage(this);
    m_image->setSingleDimension(true);
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fade = new HeroCrossFade(this);
    m_shade = new CachedPaintLayer(drawHeroShade, this);
    m_backdrop = new HeroBackdrop(this);
    connect(m_image, &AppNetworkImage::imageChanged, this, &HomeHero::scheduleBackdrop);

    m_copy = new QWidget(this);
    m_copy->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(m_copy);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->setContentsMargins(0, 0, 0, 0);
    m_titleText = new HeroText({}, {homeFont(38, 800), Qt::white, 2, 1.12, Qt::AlignRight, Qt::LeftToRight, true});
    m_title = new HeroAnimatedItem(m_titleText, 0);
    m_ratingPill = new HeroInlineRating(0);
    m_rating = new HeroAnimatedItem(m_ratingPill, 45);
    m_rating->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    titleRow->addWidget(m_title, 0, Qt::AlignTop);
    titleRow->addWidget(m_rating, 0, Qt::AlignTop);
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    column->addSpacing(8);
    m_meta = new HeroSecondaryMeta(Resource());
    m_metaItem = new HeroAnimatedItem(m_meta, 90);
    m_metaItem->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    column->addWidget(m_metaItem, 0, Qt::AlignLeading);
    column->addSpacing(12);
    m_storyText = new HeroText({}, {homeFont(15, 500), Theme::color(Theme::kOnSurfaceMuted), 3, 1.75, Qt::AlignRight,
                                    Qt::RightToLeft, false});
    m_story = new HeroAnimatedItem(m_storyText, 90);
    column->addWidget(m_story);
    column->addSpacing(18);
    m_view = new HeroViewButton;
    m_view->setBackdrop(m_backdrop);
    connect(m_view, &QAbstractButton::clicked, this, [this] {
        // The post is looked up at the click, so the button follows the slide on show, and an
        // empty record opens nothing.
        if (const Resource post = item(); !post.isEmpty())
            openDetails(this, post);
    });
    m_action = new HeroAnimatedItem(m_view, 135);
    m_action->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    column->addWidget(m_action, 0, Qt::AlignLeading);

    m_empty = new EmptyState(kNothingToShow, {}, {}, this);

    m_controls = new QWidget(this);
    m_controls->setAttribute(Qt::WA_TranslucentBackground);
    auto *controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(10);
    // Left to right whatever the page's direction: next, then previous.
    m_controls->setLayoutDirection(Qt::LeftToRight);
    auto *next = new HeroSlideButton(AppIcon::ArrowForward, QStringLiteral("بعدی"), m_backdrop, m_controls);
    auto *previous = new HeroSlideButton(AppIcon::ArrowBack, QStringLiteral("قبلی"), m_backdrop, m_controls);
    next->setObjectName(QStringLiteral("hero-next"));
    previous->setObjectName(QStringLiteral("hero-previous"));
    controls->addWidget(next);
    controls->addWidget(previous);
    connect(next, &QAbstractButton::clicked, this, &HomeHero::nextSlide);
    connect(previous, &QAbstractButton::clicked, this, &HomeHero::previousSlide);

    m_posterRow = new QWidget(this);
    m_posterRow->setAttribute(Qt::WA_TranslucentBackground);

    new WindowWidthWatcher(this, [this] { relayout(); });
    // showSlide() touches the widgets made above, so it has to come after them. The first slide
    // has no earlier one to fade from.
    showSlide(false);
    configureAutoPlay();
}

Resource HomeHero::item() const
{
    // Checked first because std::clamp needs low <= high, and an empty list would give 0 and -1.
    if (m_posts.isEmpty())
        return {};
    return m_posts.at(std::clamp(m_slide, 0, int(m_posts.size()) - 1));
}

int HomeHero::heightFor(QSize window)
{
    // A 1280 × 800 window gives 576, raised to 590, and one 1000 high gives 720. A narrow window
    // 400 wide gives 424.
    if (window.width() >= kWideFrom)
        return std::clamp(int(std::lround(0.72 * window.height())), 590, 760);
    return std::clamp(int(std::lround(1.06 * window.width())), 420, 500);
}

QSize HomeHero::decodeSizeFor(QSize window, int heroHeight, qreal devicePixelRatio)
{
    // For a 1280 wide window and a 590 high hero at ratio 2, 2560 × 1180 is cut to 1600 × 1100.
    const qreal ratio = std::clamp(devicePixelRatio, 1.0, 3.0);
    return {std::clamp(int(std::lround(window.width() * ratio)), 720, 1600),
            std::clamp(int(std::lround(heroHeight * ratio)), 520, 1100)};
}

bool HomeHero::isAutoPlaying() const
{
    return m_timer->isActive();
}

void HomeHero::configureAutoPlay()
{
    // Stopping and starting gives the slide on show a full period. With fewer than two posts the
    // timer stays stopped and no signal is sent.
    m_timer->stop();
    if (m_posts.size() > 1) {
        m_timer->start(int(m_timings.period.count()));
        Q_EMIT autoPlayRestarted();
    }
}

void HomeHero::setSlide(int index)
{
    if (index == m_slide)
        return;
    // The index is set first because item() and posterRowSlides() read it; the signal goes last,
    // when the new slide is already in place.
    m_slide = index;
    showSlide(m_timings.animate);
    Q_EMIT slideChanged(m_slide);
}

void HomeHero::nextSlide()
{
    if (m_posts.size() < 2)
        return;
    setSlide((m_slide + 1) % int(m_posts.size()));
    configureAutoPlay();
}

void HomeHero::previousSlide()
{
    if (m_posts.size() < 2)
        return;
    const int count = int(m_posts.size());
    // Adding count keeps the left side from going negative: from slide 0 of 5, (0 + 5 - 1) % 5 is
    // 4, while -1 % 5 would be -1 in C++.
    setSlide((m_slide + count - 1) % count);
    configureAutoPlay();
}

void HomeHero::selectSlide(int index)
{
    if (index < 0 || index >= m_posts.size())
        return;
    setSlide(index);
    configureAutoPlay();
}

void HomeHero::setPosts(QList<Resource> posts)
{
    // Compared before the move below empties the argument.
    const bool countChanged = posts.size() != m_posts.size();
    m_posts = std::move(posts);
    // With slide 4 on show, a new list of 3 posts leads to slide 2 and an empty one to 0. No
    // slideChanged() is sent for this.
    if (m_slide >= m_posts.size())
        m_slide = std::max(0, int(m_posts.size()) - 1);
    showSlide(m_timings.animate);
    if (countChanged)
        configureAutoPlay();
}

void HomeHero::showSlide(bool animate)
{
    const Resource post = item();
    const bool hasPost = !post.isEmpty();
    const QString id = QString::number(hasPost ? post.id() : -1);
    // The outgoing picture fades over the incoming one; the hero below it stays as it is.
    const QString cover = hasPost ? post.cover() : QString();
    // Comparing resolved addresses keeps a refreshed list with the same cover from fading or
    // loading again.
    if (normalizeAppImageUrl(cover) != m_image->resolvedUrl()) {
        if (animate && isVisible() && m_image->showsImage()) {
            m_fade->setGeometry(rect());
            // The outgoing picture is grabbed before setUrl() below replaces it.
            m_fade->start(m_image->grab(), m_timings.crossFade);
            m_shade->raise();
            m_copy->raise();
            m_controls->raise();
            m_posterRow->raise();
        }
        m_image->setUrl(cover);
    }

    m_copy->setVisible(hasPost);
    m_empty->setVisible(!hasPost);
    if (hasPost) {
        const QString title = post.title();
        // The keys below join the post's id with the value shown, so two posts with the same title
        // still have different keys.
        m_title->setKey(QStringLiteral("hero-title-%1-%2").arg(id, title), [&] { m_titleText->setText(title); }, animate);
        const double score = post.rating();
        m_rating->setVisible(score > 0);
        // A score of 0 or less hides the pill, and such posts share one key.
        m_rating->setKey(score > 0 ? QStringLiteral("hero-rating-%1-%2").arg(id).arg(score) : QStringLiteral("hero-rating-empty"),
                         [&] { m_ratingPill->setScore(score); }, animate);
        const qint64 year = post.integer("release_year");
        m_metaItem->setKey(QStringLiteral("hero-meta-%1-%2-%3").arg(id).arg(year >= 1 ? QString::number(year) : QString(),
                                                                          heroTypeLabel(post)),
                           [&] { m_meta->setPost(post); }, animate);
        const QString plot = post.plot();
        const QString story = plot.isEmpty() ? kDefaultStory : plot;
        // The key takes the hash of the plot instead of its whole text; without a plot the default
        // story is shown.
        m_story->setKey(QStringLiteral("hero-story-%1-%2").arg(id).arg(qHash(plot)), [&] { m_storyText->setText(story); }, animate);
        m_action->setKey(QStringLiteral("hero-action-") + id, [] {}, animate);
    }
    // The tiles come before relayout(), which counts the unhidden ones to size their row.
    rebuildPosterRow();
    relayout();
}

QList<int> HomeHero::posterRowSlides() const
{
    if (!m_wide || m_posts.size() < 2)
        return {};
    QList<int> slides;
    const int count = int(m_posts.size());
    // With 6 posts and slide 4 on show this gives 5, 0, 1, 2. With four posts or fewer the last
    // entry is the current slide itself: 3 posts at slide 0 give 1, 2, 0.
    for (int k = 1; k <= std::min(4, count); ++k)
        slides.append((m_slide + k) % count);
    return slides;
}

bool HomeHero::hasSlideControls() const
{
    return m_posts.size() > 1;
}

bool HomeHero::showsEmptyMessage() const
{
    return m_posts.isEmpty();
}

QString HomeHero::shownTitle() const
{
    return m_posts.isEmpty() ? QString() : m_titleText->text();
}

bool HomeHero::showsRating() const
{
    // isHidden() tells whether the pill itself was hidden, so the answer also holds while the
    // window is not on screen; isVisible() would be false then.
    return !m_posts.isEmpty() && !m_rating->isHidden();
}

bool HomeHero::showsStory() const
{
    return !m_posts.isEmpty() && !m_story->isHidden();
}

QString HomeHero::shownStory() const
{
    return showsStory() ? m_storyText->text() : QString();
}

void HomeHero::rebuildPosterRow()
{
    const QList<int> slides = posterRowSlides();
    // Tiles are made on demand, at most four, and surplus ones are hidden rather than deleted, so
    // a tile survives the rebuild that its own tap causes.
    while (m_tiles.size() < slides.size()) {
        const int position = int(m_tiles.size());
        auto *tile = new HeroPosterTile(m_posterRow, [this, position] {
            // The tile knows its position, not a slide, because its post changes with each step:
            // position 1 means slide 2 while slide 0 is on show, and slide 3 after one step.
            const QList<int> current = posterRowSlides();
            if (position < current.size())
                selectSlide(current[position]);
        });
        tile->setOverlay(new CachedPaintLayer(drawTileBorder, tile->image()));
        m_tiles.append(tile);
    }
    for (int i = 0; i < m_tiles.size(); ++i) {
        const bool used = i < slides.size();
        m_tiles[i]->setVisible(used);
        if (used)
            m_tiles[i]->setPost(m_posts.at(slides[i]));
    }
    m_posterRow->setVisible(!slides.isEmpty());
}

void HomeHero::relayout()
{
    const QSize window(windowWidth(this), this->window()->height());
    const int heroHeight = heightFor(window);
    // A new height can bring a resize event that enters relayout() again; the check stops that
    // second pass from setting it once more.
    if (minimumHeight() != heroHeight || maximumHeight() != heroHeight)
        setFixedHeight(heroHeight);
    const int W = window.width();
    const bool wide = W >= kWideFrom;
    if (wide != m_wide) {
        // Stored before the rebuild, since posterRowSlides() decides by m_wide.
        m_wide = wide;
        rebuildPosterRow();
    }
    const QSize decode = decodeSizeFor(window, heroHeight, devicePixelRatioF());
    m_image->setCacheSize(decode.width(), decode.height());
    m_image->setGeometry(rect());
    m_fade->setGeometry(rect());
    m_shade->setGeometry(rect());
    // m_backdropSize is the size of the last blur, so a move alone does not queue another.
    if (size() != m_backdropSize)
        scheduleBackdrop();

    // The copy block: title 26 or 38 px, the row at most 250 or 520 wide, the story only when wide.
    const int inset = wide ? int(std::lround(0.075 * W)) : 16;
    const int maxWidth = wide ? std::clamp(int(std::lround(0.58 * W)), 520, 720) : W - 32;
    // At 1000 px wide the inset is 75 and the limit 580, which fits the 909 left over. At 400 px
    // both values are 368.
    const int copyWidth = std::max(0, std::min(maxWidth, width() - inset - 16));
    // Font, visibility, maximum width and margins have to be set before the layout is asked for
    // its height below.
    m_titleText->setTextFont(homeFont(wide ? 38 : 26, 800));
    m_story->setVisible(wide && !m_posts.isEmpty());
    const int rowWidth = wide ? 520 : 250;
    // The pill's width and the 10 px spacing are taken off the row, so a long title cannot push
    // the pill beyond it: 520 with a 60 px pill leaves 450.
    m_title->setMaximumWidth(std::max(0, std::min(rowWidth, copyWidth) - m_rating->sizeHint().width() - 10));
    m_rating->setContentsMargins(0, wide ? 7 : 4, 0, 0);
    const int copyHeight = m_copy->layout()->totalHeightForWidth(copyWidth);
    const int top = wide ? 82 : 36;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The copy stands at the side where reading starts, and the controls and posters at the
    // opposite one.
    const int copyX = rtl ? width() - inset - copyWidth : inset;
    m_copy->setGeometry(copyX, top, copyWidth, copyHeight);
    m_empty->setGeometry(copyX, top, copyWidth, std::min(220, std::max(0, height() - top - 60)));

    // On wide windows the buttons clear the poster row. Its top lies 48 + 234 + 5 = 287 px above
    // the bottom with large tiles and 221 with compact ones, below 312 and 250.
    const int controlsBottom = wide ? (W >= 1400 ? 312 : 250) : 52;
    m_controls->setVisible(hasSlideControls());
    const QSize controls(2 * kSlideButton + 10, kSlideButton);
    const int controlsX = rtl ? inset : width() - inset - controls.width();
    m_controls->setGeometry(controlsX, height() - controlsBottom - controls.height(), controls.width(), controls.height());

    const bool compact = W < 1400;
    const int tileWidth = compact ? 112 : 156;
    const QSize tile(tileWidth, int(std::lround(1.5 * tileWidth)));
    const int gap = compact ? 10 : 14;
    const int shown = int(std::count_if(m_tiles.begin(), m_tiles.end(), [](QWidget *t) { return !t->isHidden(); }));
    int x = 0;
    for (HeroPosterTile *t : std::as_const(m_tiles)) {
        t->setTileSize(tile);
        // The step counts the picture and the gap but not the bleed, so the pictures themselves
        // stand `gap` apart: tiles 156 wide start at 0, 170, 340.
        t->move(x, 0);
        x += tile.width() + gap;
    }
    // Four large tiles give 4 × 166 + 3 × 4 = 676 px, the same as four pictures, three gaps of 14
    // and the outer bleed of 10.
    const int rowWidthPx = shown > 0 ? shown * (tile.width() + 2 * kTileBleed) + (shown - 1) * (gap - 2 * kTileBleed) : 0;
    // Shifting by the bleed puts the outer picture's edge on the inset, not the edge of its shadow
    // room.
    const int rowX = rtl ? inset - kTileBleed : width() - inset - rowWidthPx + kTileBleed;
    m_posterRow->setGeometry(rowX, height() - 48 - tile.height() - kTileBleed, std::max(0, rowWidthPx),
                             tile.height() + 2 * kTileBleed);
}

void HomeHero::scheduleBackdrop()
{
    if (m_backdropQueued)
        return;
    m_backdropQueued = true;
    // After the layout and the picture have settled; several changes in one turn blur once.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the blur, so a change that comes after this point can queue the next one.
        m_backdropQueued = false;
        m_backdropSize = size();
        // An empty hero has nothing to blur. Picture and shade are the sources, without the copy,
        // over the same colour that paintEvent() fills.
        if (!size().isEmpty())
            m_backdrop->rebuildFrom({m_image, m_shade}, QColor(0x05, 0x08, 0x10), kFrostSigma);
    });
}

void HomeHero::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor(0x05, 0x08, 0x10));
}

void HomeHero::resizeEvent(QResizeEvent *)
{
    relayout();
}

void HomeHero::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The constructor may have run before the hero was placed in its window, so the window's size
    // is read again here.
    relayout();
}
