#include "features/detail/post_detail_hero.h"

#include "core/async.h"
#include "core/theme.h"
#include "features/detail/detail_looks.h"
#include "features/detail/post_action_panel.h"
#include "features/special_experience/open_experience.h"
#include "shared/backdrop_blur.h"
#include "shared/hero_backdrop.h"
#include "shared/network_image.h"
#include "shared/paint_cache.h"
#include "shared/text_bounds.h"
#include "shared/window_width.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb kPlaceholder = 0xFF131D32;
// The story keeps its own light grey under every theme.
constexpr QRgb kStoryColor = 0xFFE2E8F0;
constexpr int kSide = 16, kBottom = 26, kHeaderHeight = 56, kTopGap = 8;
constexpr qreal kWidePoster = 218, kNarrowPoster = 126;
constexpr qreal kTitleLineHeight = 1.02, kStoryLineHeight = 1.8;

// Lines of plain text broken to `width`, the last one cut with an ellipsis when more would follow.
struct TextLines {
    QStringList lines;
    qreal lineHeight = 0;
    qreal height() const { return lines.size() * lineHeight; }
};

TextLines breakLines(const QString &source, const QFont &font, qreal width, int maxLines, qreal lineHeightFactor,
                     Qt::LayoutDirection direction)
{
    TextLines result;
    result.lineHeight = font.pixelSize() * lineHeightFactor;
    if (source.isEmpty() || width <= 0)
        return result;
    // Only the lines drawn are laid out, and one more to tell whether the text goes on.
    const QString text = textForLines(source, width, maxLines);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QPair<int, int>> ranges;
    while (ranges.size() <= maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        ranges.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    const QFontMetricsF metrics(font);
    for (int i = 0; i < ranges.size() && i < maxLines; ++i) {
        QString line = text.mid(ranges[i].first, ranges[i].second);
        if (i == maxLines - 1 && i + 1 < ranges.size())
            line = elidedLine(metrics, text.mid(ranges[i].first).simplified(), width);
        result.lines.append(line.trimmed());
    }
    return result;
}

void drawLines(QPainter &painter, const TextLines &lines, const QRectF &box, Qt::Alignment alignment,
               Qt::LayoutDirection direction)
{
    QTextOption option(alignment | Qt::AlignVCenter);
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    qreal y = box.top();
    for (const QString &line : lines.lines) {
        painter.drawText(QRectF(box.left(), y, box.width(), lines.lineHeight), line, option);
        y += lines.lineHeight;
    }
}

QFont titleFont(bool compact)
{
    QFont font = Theme::font(Theme::TextStyle::HeadlineSmall, QFont::Bold);
    font.setPixelSize(compact ? 28 : 46);
    return font;
}

QFont storyFont()
{
    return Theme::font(Theme::TextStyle::BodyMedium);
}

// A soft shadow needs no detail: the picture is blurred at a quarter of its size and drawn back
// scaled up, which costs a sixteenth of the full blur.
QImage softened(const QImage &full, double sigma)
{
    constexpr int kFactor = 4;
    QImage small = full.scaled(full.size() / kFactor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    small.setDevicePixelRatio(1);
    blurImage(small, sigma / kFactor);
    return small;
}

// The two gradients that darken the cover towards the right and the bottom. The cover is drawn in
// the same picture, made once per cover, size and colour: a scrolled frame copies one opaque picture
// instead of blending two full-size layers, and the cover below is not painted at all.
class DetailScrim : public QWidget {
public:
    DetailScrim(AppNetworkImage *cover, QWidget *parent) : QWidget(parent), m_cover(cover)
    {
        setObjectName(QStringLiteral("detail-scrim"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
        connect(cover, &AppNetworkImage::imageChanged, this, [this] {
            drop();
            update();
        });
    }
    void setBase(const QColor &base)
    {
        if (base == m_base)
            return;
        // A theme going off returns to the base it came from, and a theme's other looks are made
        // ahead: the pictures of this cover and size are kept by base.
        if (m_kept.size() >= 6)
            m_kept.clear();
        m_kept.insert(m_base.rgba(), m_picture);
        m_base = base;
        m_picture = m_kept.value(base.rgba());
        ++m_generation;
        update();
    }
    QColor base() const { return m_base; }
    // Counts the pictures dropped: the same count paints the same picture.
    int generation() const { return m_generation; }
    // Counts the covers and sizes: the same count, the same pictures for each base.
    int covers() const { return m_covers; }
    // The picture of `base`, made now where it was not kept.
    QPixmap pictureOf(const QColor &base)
    {
        if (base == m_base) {
            if (m_picture.isNull())
                m_picture = makePicture(base);
            return m_picture;
        }
        QPixmap &kept = m_kept[base.rgba()];
        if (kept.isNull())
            kept = makePicture(base);
        return kept;
    }

protected:
    void resizeEvent(QResizeEvent *) override { drop(); }
    void paintEvent(QPaintEvent *) override
    {
        if (m_picture.isNull())
            m_picture = makePicture(m_base);
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap makePicture(const QColor &base) const
    {
        const qreal ratio = devicePixelRatioF();
        QPixmap picture(size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Theme::color(kPlaceholder));
        QPainter p(&picture);
        if (m_cover && m_cover->size() == size())
            m_cover->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        const QRectF box = rect();
        QLinearGradient down(box.topLeft(), box.bottomLeft());
        down.setColorAt(0, Theme::black(0.35));
        down.setColorAt(0.34, Theme::withAlpha(base, 0.18));
        down.setColorAt(0.78, Theme::withAlpha(base, 0.86));
        down.setColorAt(1, base);
        p.fillRect(box, down);
        QLinearGradient across(box.topRight(), box.topLeft());
        across.setColorAt(0, Theme::withAlpha(base, 0.94));
        across.setColorAt(0.5, Theme::withAlpha(base, 0.42));
        across.setColorAt(1, Qt::transparent);
        p.fillRect(box, across);
        return picture;
    }
    void drop()
    {
        m_picture = {};
        m_kept.clear();
        ++m_generation;
        ++m_covers;
    }

    QPointer<AppNetworkImage> m_cover;
    QColor m_base = DetailPageRoles().scrim;
    QPixmap m_picture;
    QHash<QRgb, QPixmap> m_kept;   // by base, for the cover and size shown
    int m_generation = 0;
    int m_covers = 0;
};

// The story, right-aligned in at most four lines.
class StoryText : public QWidget {
public:
    explicit StoryText(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("detail-hero-story"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Each relayout of the hero sets the text again: the same text keeps its lines.
    void setText(const QString &text)
    {
        if (text == m_text && m_linesWidth == width())
            return;
        m_text = text;
        m_heights.clear();
        breakAtWidth();
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }
    QStringList lines() const { return m_lines.lines; }
    int heightFor(int width) const
    {
        const auto kept = m_heights.constFind(width);
        if (kept != m_heights.cend())
            return *kept;
        if (m_heights.size() > 8)
            m_heights.clear();
        return m_heights[width] = int(std::ceil(breakLines(m_text, storyFont(), width, 4, kStoryLineHeight, Qt::RightToLeft).height()));
    }

protected:
    void resizeEvent(QResizeEvent *) override { breakAtWidth(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter target(this);
        m_paintCache.draw(target, this, qHashMulti(0, m_lines.lines, m_lines.lineHeight), [&](QPainter &painter) {
            painter.setFont(storyFont());
            painter.setPen(Theme::color(kStoryColor));
            drawLines(painter, m_lines, rect(), Qt::AlignRight | Qt::AlignAbsolute, Qt::RightToLeft);
        });
    }

private:
    void breakAtWidth()
    {
        m_lines = breakLines(m_text, storyFont(), width(), 4, kStoryLineHeight, Qt::RightToLeft);
        m_linesWidth = width();
    }

    QString m_text;
    TextLines m_lines;
    int m_linesWidth = -1;
    mutable QHash<int, int> m_heights;   // by width, for the text
    PaintCache m_paintCache;
};

} // namespace

void DetailHeaderProgress::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged(progress);
}

void DetailHeaderProgress::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    Q_EMIT collapsedChanged(collapsed);
}

namespace {

// The plain hero title as drawn: its picture over the title's box and the shadows' reach around it,
// at the title's opacity, right under the title in its parent.
class HeroTitlePicture : public QWidget {
public:
    HeroTitlePicture(DetailHeroTitle *title, QWidget *parent) : QWidget(parent), m_title(title)
    {
        setObjectName(QStringLiteral("detail-hero-title-picture"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_title || m_title->picture().isNull() || m_title->opacity() <= 0)
            return;
        QPainter painter(this);
        painter.setOpacity(m_title->opacity());
        painter.drawPixmap(0, 0, m_title->picture());
    }

private:
    QPointer<DetailHeroTitle> m_title;
};

} // namespace

DetailHeroTitle::DetailHeroTitle(const Resource &post, bool compact, QWidget *parent)
    : QWidget(parent), m_text(post.title()), m_compact(compact)
{
    setObjectName(QStringLiteral("detail-hero-title"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (parent) {
        m_shadowed = new HeroTitlePicture(this, parent);
        m_shadowed->stackUnder(this);
    }
    new ExperienceScopeWatcher(this, [this] { restyle(); });
    restyle();
}

void DetailHeroTitle::setPost(const Resource &post)
{
    if (post.title() == m_text)
        return;
    m_text = post.title();
    restyle();
}

void DetailHeroTitle::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    restyle();
}

void DetailHeroTitle::setFade(double progress)
{
    const double opacity = 1 - progress;
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    if (m_themed)
        m_themed->setVisible(opacity > 0);
    if (m_shadowed)
        m_shadowed->update();
}

void DetailHeroTitle::restyle()
{
    const DetailLook look = DetailLook::of(this);
    QWidget *themed = look.heroTitle ? look.heroTitle(m_text, m_compact) : nullptr;
    delete m_themed;
    m_themed = themed;
    if (themed) {
        themed->setParent(this);
        themed->setGeometry(rect());
        themed->show();
    }
    renderPicture();
    placeShadowed();
    updateGeometry();
    update();
}

int DetailHeroTitle::heightForWidth(int width) const
{
    // A theme's title may stand taller than the plain one (a label row under it).
    if (m_themed && m_themed->hasHeightForWidth())
        return m_themed->heightForWidth(width);
    const int plain = int(std::ceil(breakLines(m_text, titleFont(m_compact), width, 2, kTitleLineHeight, Qt::LeftToRight).height()));
    return m_themed ? std::max(plain, m_themed->sizeHint().height()) : plain;
}

void DetailHeroTitle::resizeEvent(QResizeEvent *)
{
    if (m_themed)
        m_themed->setGeometry(rect());
    renderPicture();
    placeShadowed();
}

void DetailHeroTitle::moveEvent(QMoveEvent *)
{
    placeShadowed();
}

void DetailHeroTitle::showEvent(QShowEvent *)
{
    placeShadowed();
}

void DetailHeroTitle::hideEvent(QHideEvent *)
{
    placeShadowed();
}

void DetailHeroTitle::placeShadowed()
{
    if (!m_shadowed)
        return;
    const bool shown = isVisible() && !m_themed && !m_picture.isNull();
    if (shown) {
        const QSize size = (QSizeF(m_picture.size()) / m_picture.devicePixelRatio()).toSize();
        m_shadowed->setGeometry(QRect(geometry().topLeft() + m_pictureOffset, size));
        m_shadowed->stackUnder(this);
    }
    m_shadowed->setVisible(shown);
    m_shadowed->update();
}

void DetailHeroTitle::renderPicture()
{
    // The text with its two soft shadows, made once: a scrolled frame only draws it at another
    // opacity. It is kept while a theme's title stands in its place, for the theme going off.
    if (m_themed || width() <= 0 || height() <= 0)
        return;
    const qreal ratio = devicePixelRatioF();
    const auto made = std::tuple(m_text, m_compact, size(), ratio);
    if (!m_picture.isNull() && made == m_pictureFor)
        return;
    m_pictureFor = made;
    const QFont font = titleFont(m_compact);
    const TextLines lines = breakLines(m_text, font, width(), 2, kTitleLineHeight, Qt::LeftToRight);
    const int margin = 28;
    const QSize size(width() + 2 * margin, height() + 2 * margin);
    const auto textImage = [&](const QColor &color) {
        QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(color);
        drawLines(p, lines, QRectF(margin, margin, width(), height()), Qt::AlignLeft | Qt::AlignAbsolute, Qt::LeftToRight);
        return image;
    };
    const QImage shape = textImage(Qt::black);
    const QImage near = softened(shape, 8 * ratio), far = softened(shape, 14 * ratio);
    QImage picture(shape.size(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF whole(0, 0, size.width(), size.height());
        p.drawImage(whole, far);
        p.drawImage(whole, near);
        p.drawImage(QPointF(0, 0), textImage(Qt::white));
    }
    m_picture = QPixmap::fromImage(picture);
    m_pictureOffset = QPoint(-margin, -margin);
}

DetailHeroCopy::DetailHeroCopy(const Resource &post, bool compact, QWidget *parent)
    : QWidget(parent), m_plot(post.plot()), m_compact(compact), m_story(new StoryText(this))
{
    setObjectName(QStringLiteral("detail-hero-copy"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    update_();
}

void DetailHeroCopy::setPost(const Resource &post)
{
    m_plot = post.plot();
    update_();
}

void DetailHeroCopy::setCompact(bool compact)
{
    m_compact = compact;
    update_();
}

bool DetailHeroCopy::showsStory() const
{
    return !m_compact && !m_plot.trimmed().isEmpty();
}

void DetailHeroCopy::update_()
{
    auto *story = static_cast<StoryText *>(m_story);
    story->setText(showsStory() ? m_plot : QString());
    story->setVisible(showsStory());
    auto *column = layout() ? static_cast<QVBoxLayout *>(layout()) : new QVBoxLayout(this);
    column->setContentsMargins(0, showsStory() ? 14 : 0, 0, 0);
    column->setSpacing(0);
    if (column->indexOf(story) < 0)
        column->addWidget(story);
    updateGeometry();
}

QStringList DetailHeroCopy::storyLines() const
{
    return showsStory() ? static_cast<StoryText *>(m_story)->lines() : QStringList();
}

int DetailHeroCopy::heightForWidth(int width) const
{
    if (!showsStory())
        return 0;
    return 14 + static_cast<StoryText *>(m_story)->heightFor(width);
}

QMargins PostPoster::shadowMargins()
{
    return {30, 30, 30, 48};
}

PostPoster::PostPoster(const Resource &post, qreal width, QWidget *parent)
    : QWidget(parent), m_width(width), m_image(new AppNetworkImage)
{
    setObjectName(QStringLiteral("post-poster"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_image->setCacheSize(360, 540);
    m_image->setPlaceholderColor(Theme::color(kPlaceholder));
    m_image->setCornerRadius(24);
    m_image->setUrl(post.poster());
    new ExperienceScopeWatcher(this, [this] { restyle(); });
    DetailLooks::followDetailRoles(this, [this] { restyle(); });
    restyle();
}

void PostPoster::setPost(const Resource &post)
{
    m_image->setUrl(post.poster());
}

void PostPoster::setPosterWidth(qreal width)
{
    m_width = width;
    placeImage();
}

qreal PostPoster::borderWidth() const
{
    return m_framed == m_image ? m_style.borderWidth : 0.0;
}

void PostPoster::restyle()
{
    const DetailLook look = DetailLook::of(this);
    if (!(m_style == look.poster)) {
        m_style = look.poster;
        m_shadowSize = {};
        placeImage();
    }
    // A scope's other flags (busy, a phase) leave the look as it was: the frame is kept.
    if (m_framedLook == look.key())
        return;
    m_framedLook = look.key();
    QWidget *image = m_image;
    if (m_framed && m_framed != m_image) {
        m_image->setParent(nullptr);
        delete m_framed;
    }
    QWidget *framed = look.posterFrame ? look.posterFrame(m_width, image) : image;
    // The Rick and Morty slot keeps the poster unless a world is applied.
    framed = ThemedPieces::rickMortyArtifactSlot(ThemedPieces::RickMortyArtifact::Poster, framed);
    m_framed = framed;
    framed->setParent(this);
    framed->show();
    m_shadowSize = {};
    placeImage();
}

void PostPoster::resizeEvent(QResizeEvent *)
{
    placeImage();
}

void PostPoster::placeImage()
{
    const QMargins m = shadowMargins();
    const QRect box(m.left(), m.top(), int(std::round(m_width)), int(std::round(m_width * 1.5)));
    if (m_framed)
        m_framed->setGeometry(box);
    if (m_framed == m_image && m_shadowSize != size()) {
        m_shadowSize = size();
        QImage shadow(size(), QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::transparent);
        QPainter p(&shadow);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_style.shadow);
        p.drawRoundedRect(QRectF(box).translated(0, 18), 26, 26);
        p.end();
        const QImage soft = softened(shadow, m_style.shadowSoftness);
        // Shadow, border and ground in one picture, so a scrolled frame draws it in one go.
        QPixmap frame(size());
        frame.fill(Qt::transparent);
        QPainter f(&frame);
        f.setRenderHint(QPainter::Antialiasing);
        f.setRenderHint(QPainter::SmoothPixmapTransform);
        f.drawImage(QRectF(QPointF(0, 0), QSizeF(size())), soft);
        const qreal border = m_style.borderWidth;
        f.setPen(QPen(m_style.border, border));
        f.setBrush(Theme::color(kPlaceholder));
        const QRectF outline = QRectF(box).adjusted(-1, -1, 1, 1);
        f.drawRoundedRect(outline.adjusted(border / 2, border / 2, -border / 2, -border / 2), 26, 26);
        f.end();
        m_frame = frame;
    }
    update();
}

void PostPoster::paintEvent(QPaintEvent *)
{
    if (m_framed != m_image)
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_frame);
}

qreal PostDetailHero::heroHeight(const QSizeF &window, qreal topInset)
{
    const qreal w = window.width(), h = window.height();
    const qreal chrome = topInset + kHeaderHeight + kTopGap + kBottom;
    if (isWideLayout(w))
        return std::max(std::clamp(h, 400.0, 528.0), chrome + 93.84 + 12 + 327);
    return std::max(std::clamp(9 * w / 16 + 182, 372.0, 444.0), chrome + 58 + 12 + 189);
}

PostDetailHero::PostDetailHero(const Resource &post, DetailHeaderProgress *header, QWidget *parent)
    : QWidget(parent), m_post(post)
{
    setObjectName(QStringLiteral("post-detail-hero"));
    m_backdrop = new HeroBackdrop(this);
    m_cover = new AppNetworkImage(this);
    m_cover->setObjectName(QStringLiteral("detail-hero-cover"));
    m_cover->setCacheSize(960, 540);
    m_cover->setSingleDimension(true);
    m_cover->setPlaceholderColor(Theme::color(kPlaceholder));
    m_cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    // It always fills its box, with the picture or the placeholder colour.
    m_cover->setAttribute(Qt::WA_OpaquePaintEvent);
    m_cover->setUrl(post.cover());
    m_scrim = new DetailScrim(m_cover, this);
    m_panel = new PostActionPanel(post, m_backdrop, this);
    m_title = new DetailHeroTitle(post, false, this);
    m_poster = new PostPoster(post, kWidePoster);
    m_posterSlot = m_poster;
    m_posterSlot->setParent(this);
    m_copy = new DetailHeroCopy(post, false);
    m_copySlot = ThemedPieces::rickMortyArtifactSlot(ThemedPieces::RickMortyArtifact::Synopsis, m_copy);
    m_copySlot->setParent(this);
    m_play = new PostHeroPlayButton(post, m_backdrop, this);
    if (header) {
        m_title->setFade(header->progress());
        connect(header, &DetailHeaderProgress::progressChanged, m_title, &DetailHeroTitle::setFade);
    }
    connect(m_cover, &AppNetworkImage::imageChanged, this, [this] { scheduleBackdrop(); });
    new WindowWidthWatcher(this, [this] { relayout(); });
    new ExperienceScopeWatcher(this, [this] { restyle(); });
    DetailLooks::followDetailRoles(this, [this] { restyle(); });
    // The title keeps clear of the chrome of the nearest experience, as it stands.
    new ExperienceScopeWatcher(this, [this] { relayout(); }, &ExperienceScope::chromeChanged);
    restyle();
    relayout();
}

PostDetailHero::~PostDetailHero() = default;

void PostDetailHero::setPost(const Resource &post)
{
    m_post = post;
    m_cover->setUrl(post.cover());
    m_title->setPost(post);
    m_copy->setPost(post);
    m_poster->setPost(post);
    m_play->setPost(post);
    m_panel->setPost(post);
    relayout();
}

void PostDetailHero::restyle()
{
    const DetailLook look = DetailLook::of(this);
    auto *scrim = static_cast<DetailScrim *>(m_scrim);
    const int generation = scrim->generation();
    scrim->setBase(DetailLooks::scrimBase(look));
    if (m_frameLook == look.key()) {
        // The theme's scrim comes as its blend begins, after the scopes' pieces.
        if (scrim->generation() != generation)
            scheduleBackdrop();
        return;
    }
    m_frameLook = look.key();
    QWidget *frame = look.heroFrame ? look.heroFrame() : nullptr;
    delete m_frame;
    m_frame = frame;
    if (frame) {
        frame->setParent(this);
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        frame->setGeometry(rect());
        // Right above the cover's scrim, below the title, poster and buttons.
        frame->stackUnder(m_scrim);
        m_scrim->stackUnder(frame);
        frame->show();
    }
    scheduleBackdrop();
}

void PostDetailHero::resizeEvent(QResizeEvent *)
{
    relayout();
}

bool PostDetailHero::event(QEvent *event)
{
    // The title asks for another height when a theme's title comes or goes; other requests change
    // nothing here, and scrolling must not lay the hero out.
    if (event->type() == QEvent::LayoutRequest && m_title->heightForWidth(m_title->width()) != m_title->height())
        relayout();
    return QWidget::event(event);
}

void PostDetailHero::relayout()
{
    const QWidget *win = window();
    const qreal w = win->width();
    m_wide = isWideLayout(w);
    const int width = this->width();
    const qreal posterWidth = m_wide ? kWidePoster : kNarrowPoster;
    const int posterHeight = int(std::round(posterWidth * 1.5));
    m_title->setCompact(!m_wide);
    const int titleWidth = std::min(std::max(0, width - 2 * kSide), int(std::floor((m_wide ? 0.54 : 0.88) * w)));
    const int titleHeight = m_title->heightForWidth(titleWidth);
    // Below an experience's chrome where it stands over the title's place. The hero grows by what the
    // title then needs (or a theme's title needs beyond two plain lines), so the title keeps its gap
    // above the poster.
    const QRect titleBox = clearOfExperienceChrome(this, QRect(kSide, kHeaderHeight + kTopGap, titleWidth, titleHeight));
    const qreal h = std::max<qreal>(heroHeight(QSizeF(win->width(), win->height())),
                                    titleBox.bottom() + 1 + 12 + posterHeight + kBottom);
    setFixedHeight(int(std::round(h)));
    const int height = this->height();
    m_cover->setGeometry(rect());
    m_scrim->setGeometry(rect());
    if (m_frame)
        m_frame->setGeometry(rect());

    const QRect content(kSide, kHeaderHeight + kTopGap, std::max(0, width - 2 * kSide),
                        std::max(0, height - kHeaderHeight - kTopGap - kBottom));
    m_title->setGeometry(titleBox);

    const QMargins shadow = PostPoster::shadowMargins();
    m_poster->setPosterWidth(posterWidth);
    const QRect posterBox(content.left(), content.bottom() + 1 - posterHeight, int(posterWidth), posterHeight);
    m_posterSlot->setGeometry(posterBox.marginsAdded(shadow));

    m_copy->setCompact(!m_wide);
    if (m_wide) {
        const int left = posterBox.right() + 1 + 24;
        const int copyWidth = std::max(0, content.right() + 1 - left);
        const int copyHeight = m_copy->heightForWidth(copyWidth);
        m_copySlot->setGeometry(left, content.bottom() + 1 - 68 - copyHeight, copyWidth, copyHeight);
    } else {
        const int copyWidth = std::clamp(int(w) - 188, 170, 260);
        const int copyHeight = m_copy->heightForWidth(copyWidth);
        m_copySlot->setGeometry(content.right() + 1 - copyWidth, content.bottom() + 1 - copyHeight, copyWidth, copyHeight);
    }

    m_panel->adjustSize();
    m_panel->move(width - kSide - m_panel->width(), height - kBottom - m_panel->height());
    m_play->move(m_wide ? 258 : 20, height - (m_wide ? 28 : 38) - m_play->height());
    m_play->raise();
    m_panel->raise();
    scheduleBackdrop();
}

void PostDetailHero::scheduleBackdrop()
{
    if (m_backdropQueued)
        return;
    m_backdropQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_backdropQueued = false;
        if (width() <= 0 || height() <= 0)
            return;
        auto *scrim = static_cast<DetailScrim *>(m_scrim);
        // A restyle or layout that left the scrim's picture and the hero's size as they were leaves
        // the frost as it is: a change of theme lays the hero out many times over.
        const auto made = std::pair(scrim->generation(), size());
        if (made == m_backdropMade && !m_backdrop->isEmpty())
            return;
        m_backdropMade = made;
        // The frost of a base seen before (or made ahead) on this cover and size is shown again.
        const auto frostsFor = std::pair(scrim->covers(), size());
        if (frostsFor != m_frostsFor || m_frosts.size() >= 8) {
            m_frosts.clear();
            m_frostsFor = frostsFor;
        }
        const QRgb base = scrim->base().rgba();
        if (const auto kept = m_frosts.constFind(base); kept != m_frosts.cend()) {
            m_backdrop->restore(*kept);
        } else {
            // The cover and scrim as the buttons see them through the frost.
            m_backdrop->rebuildFrom({m_scrim}, Theme::color(kPlaceholder), 14);
            m_frosts.insert(base, m_backdrop->picture());
        }
        frostAhead();
    });
}

void PostDetailHero::frostAhead()
{
    // One base a turn of the event loop, while the look shows: a change to it then finds its frost.
    QTimer::singleShot(0, this, [this] {
        auto *scrim = static_cast<DetailScrim *>(m_scrim);
        if (width() <= 0 || height() <= 0 || std::pair(scrim->covers(), size()) != m_frostsFor || m_frosts.size() >= 8)
            return;
        for (const QColor &base : DetailLook::of(this).scrimsAhead) {
            if (m_frosts.contains(base.rgba()))
                continue;
            const QPixmap picture = scrim->pictureOf(base);
            const QPoint at = m_scrim->mapTo(this, QPoint());
            m_frosts.insert(base.rgba(), m_backdrop->frostOf([&](QPainter &painter) { painter.drawPixmap(at, picture); },
                                                              Theme::color(kPlaceholder), 14));
            frostAhead();
            return;
        }
    });
}
