/*
 * Builds the top of the metadata column once, in the PostDetailQuickMeta constructor: a title
 * line, a wrapping row of genre chips and a wrapping row of score badges, with empty rows left
 * out. Chips and badges read the look from their parent while they are constructed and keep that
 * copy, so they must be created under a widget that is already in place. Their painting goes
 * through a PaintCache keyed on what is drawn, so a new input to the drawing has to join the key
 * too. Badge sizes are worked out from the same fonts and gaps that the painting uses, and the two
 * must change together.
 */
#include "features/detail/post_detail_quick_meta.h"

#include "core/theme.h"
#include "core/utils.h"
#include "features/browse/open_browse.h"
#include "features/detail/soft_shadow.h"
#include "features/detail/detail_metadata.h"
#include "features/special_experience/open_detail_look.h"
#include "shared/controls.h"
#include "shared/flow_layout.h"
#include "shared/text_bounds.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace {

// Takes whole pixels, since setPixelSize accepts an integer; a size such as 9.5 would be rounded
// here and belongs in heaviestF.
QFont heaviest(qreal pixels)
{
    QFont font(Theme::kFontFamily);
    font.setPixelSize(qRound(pixels));
    font.setWeight(QFont::Black);
    return font;
}

QFont heaviestF(qreal pixels)
{
    // Fractional sizes (9.5, 12.5) need a point size; at 96 dpi a pixel is 0.75 point.
    QFont font(Theme::kFontFamily);
    // For example 9.5 pixels become 7.125 points and 12.5 become 9.375.
    font.setPointSizeF(pixels * 0.75);
    font.setWeight(QFont::Black);
    return font;
}

QSvgRenderer *brandRenderer(ScoreBrandMark mark)
{
    // Parsed once per mark for the process; parented to the application, never a function-local QObject.
    static QSvgRenderer *renderers[2] = {nullptr, nullptr};
    // Anything but RottenTomatoes lands in slot 1 with the Metacritic file, so a further mark
    // needs a longer array and its own case here.
    const int index = mark == ScoreBrandMark::RottenTomatoes ? 0 : 1;
    if (!renderers[index]) {
        // The application object must exist by now, as it becomes the owner; the file is parsed at
        // the first request for the mark, not at start-up.
        renderers[index] = new QSvgRenderer(mark == ScoreBrandMark::RottenTomatoes
                                                ? QStringLiteral(":/assets/icon/rottentomatoes.svg")
                                                : QStringLiteral(":/assets/icon/metacritic.svg"),
                                            qApp);
    }
    return renderers[index];
}

using ChipLook = DetailLook::Chips;

ChipLook lookFor(const QWidget *context)
{
    return DetailLook::of(context).chips;
}

// The genre chips of the look: pressed, their fill deepens.
AppTheme::ChipStyle genreStyle(const ChipLook::Genre &genre)
{
    // The alpha grows by 1.8 and stops at opaque: 0.5 becomes 0.9, while 0.6 would give 1.08 and
    // is held at 1.0.
    const QColor pressed = Theme::withAlpha(genre.fill, std::min(1.0, genre.fill.alphaF() * 1.8));
    return AppTheme::ChipStyle{genre.fill, pressed, genre.border, {genre.radius, 1}};
}

// The height of the pill alone. With the glow room of 4 above and 16 below, the widget is 60
// pixels high.
constexpr int kBadgeHeight = 40;
constexpr int kBadgeSide = 12;
// Room around a badge's pill for its glow.
constexpr QMargins kGlowRoom{10, 4, 10, 16};

} // namespace

DetailBrowseOpener defaultDetailBrowseOpener()
{
    return [](QWidget *context, const BrowseFilters &filters) { openBrowse(context, filters); };
}

ScoreBrandIcon::ScoreBrandIcon(ScoreBrandMark mark, const QColor &color, QWidget *parent)
    : QWidget(parent), m_mark(mark), m_color(color)
{
    // The same 27 is written into DetailScoreBadge::sizeHint and paintBadge, which reserve the
    // space and place the icon.
    setFixedSize(27, 27);
    // Lets the mouse reach the badge beneath, so the icon does not cut a hole in its hover or
    // tooltip area.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool ScoreBrandIcon::hasArtwork() const
{
    return brandRenderer(m_mark)->isValid();
}

void ScoreBrandIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, 27, 27);
    // Insetting by 3.5 on all sides leaves the artwork a 20 by 20 square inside the 27-pixel disc.
    // This mark keeps its own colours, so m_color is not used for it.
    if (m_mark == ScoreBrandMark::RottenTomatoes) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(box);
        brandRenderer(m_mark)->render(&painter, box.adjusted(3.5, 3.5, -3.5, -3.5));
        return;
    }
    // Tinted: the mark's own pixels keep their coverage and take the foreground colour.
    const qreal ratio = devicePixelRatioF();
    // The buffer is sized in device pixels so the mark stays sharp on scaled screens: at a ratio
    // of 2 it is 54 by 54, while the painting below still counts in 27 logical units.
    QImage mark(QSize(27, 27) * ratio, QImage::Format_ARGB32_Premultiplied);
    mark.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, and the tint below relies on zero alpha wherever the
    // mark does not paint.
    mark.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is drawn to the widget; an image
        // should not be read while a painter is still active on it.
        QPainter markPainter(&mark);
        markPainter.setRenderHint(QPainter::Antialiasing);
        brandRenderer(m_mark)->render(&markPainter, box);
        // SourceIn keeps the source colour in proportion to the alpha already there, so the
        // rectangle fill colours the mark and its soft edges and leaves the rest transparent.
        markPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        markPainter.fillRect(box, m_color);
    }
    painter.drawImage(box, mark);
}

DetailScoreBadge::DetailScoreBadge(QString value, QColor background, QColor foreground, QString label,
                                   std::optional<ScoreBrandMark> mark, std::optional<QColor> glow, QWidget *parent)
    : QWidget(parent), m_value(std::move(value)), m_background(background), m_foreground(foreground),
      m_label(std::move(label)), m_mark(mark), m_glow(glow)
{
    const ChipLook look = lookFor(parent);
    m_radius = look.badgeRadius;
    m_border = look.badgeBorder;
    setObjectName(QStringLiteral("detail-score-badge"));
    if (m_mark)
        m_icon = new ScoreBrandIcon(*m_mark, m_foreground, this);
    // Must come after value, label and mark are set, since sizeHint measures them. Called from the
    // constructor, sizeHint resolves to this class's own version.
    setFixedSize(sizeHint());
}

DetailScoreBadge *DetailScoreBadge::imdb(const QString &value, QWidget *parent)
{
    return new DetailScoreBadge(value, Theme::color(0xFFF5C518), Theme::color(0xFF111827), QStringLiteral("IMDb"),
                                std::nullopt, Theme::color(0xFFF5C518), parent);
}

DetailScoreBadge *DetailScoreBadge::rotten(const QString &value, QWidget *parent)
{
    return new DetailScoreBadge(value, Theme::color(0xFFFF321F), Qt::white, QString(), ScoreBrandMark::RottenTomatoes,
                                Theme::color(0xFFFF321F), parent);
}

DetailScoreBadge *DetailScoreBadge::metacritic(const QString &value, QWidget *parent)
{
    return new DetailScoreBadge(value, Theme::color(0xFF080E1A), Qt::white, QString(), ScoreBrandMark::Metacritic,
                                std::nullopt, parent);
}

// Adds up what paintBadge lays out. With a value 24 wide and a label 26 wide the pill is 2 * 12 +
// 24 + 26 + 5 = 79, and the glow room of 10 on both sides makes the widget 99 wide. A brand mark
// takes 27 plus a gap of 6.
QSize DetailScoreBadge::sizeHint() const
{
    int width = 2 * kBadgeSide + lineAdvance(QFontMetrics(heaviest(14)), m_value);
    if (!m_label.isEmpty())
        width += lineAdvance(QFontMetrics(heaviestF(9.5)), m_label) + 5;
    if (m_mark)
        width += 27 + 6;
    return QSize(width, kBadgeHeight).grownBy(kGlowRoom);
}

// Undoes the grownBy in sizeHint, giving back the visible badge without the margin kept for its
// glow.
QRect DetailScoreBadge::pill() const
{
    return rect().marginsRemoved(kGlowRoom);
}

void DetailScoreBadge::paintEvent(QPaintEvent *)
{
    // The badge stands see-through over the page's ground, so every scrolled frame repaints it: kept
    // until what it shows changes.
    QPainter target(this);
    // The two bools tell an absent border or glow from one that is set but transparent, which
    // value_or alone would hash alike.
    const quint64 key = qHashMulti(0, m_value, m_label, m_background.rgba(), m_foreground.rgba(), m_radius,
                                   m_glow.value_or(Qt::transparent).rgba(), m_border.value_or(Qt::transparent).rgba(),
                                   bool(m_border), bool(m_glow));
    m_paintCache.draw(target, this, key, [this](QPainter &painter) { paintBadge(painter); });
}

void DetailScoreBadge::paintBadge(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = this->pill();
    // Painted first so that the pill covers its middle; what spreads past the pill falls into the
    // glow room instead of being clipped at the widget's edge.
    if (m_glow)
        paintSoftShadow(painter, pill, m_radius, Theme::withAlpha(*m_glow, 0.28), 7, 14);
    painter.setPen(m_border ? QPen(*m_border, 1.4) : QPen(Qt::NoPen));
    painter.setBrush(m_background);
    // Insetting by 0.7, half of the 1.4 pen, puts the outer edge of the stroke on the pill's
    // bounds.
    painter.drawRoundedRect(pill.adjusted(0.7, 0.7, -0.7, -0.7), m_radius, m_radius);

    // Read from the right: label, brand mark, value.
    qreal right = pill.right() - kBadgeSide;
    // From here right is a cursor moving left. In a 99-wide badge with a 26-wide label and a
    // 24-wide value, the pill ends at 89, the label spans 51 to 77, and the value spans 22 to 46,
    // which leaves the 12-pixel side at the left.
    painter.setPen(m_foreground);
    if (!m_label.isEmpty()) {
        painter.setFont(heaviestF(9.5));
        const qreal w = lineAdvance(painter.fontMetrics(), m_label);
        painter.drawText(QRectF(right - w, pill.top(), w, pill.height()), Qt::AlignCenter, cutText(m_label, kLongestLine));
        right -= w + 5;
    }
    if (m_icon) {
        // The icon is a child widget that paints itself over the badge, so just its position is
        // set here; half of 27 above the centre line centres it.
        m_icon->move(int(right - 27), int(pill.center().y() - 13.5));
        right -= 27 + 6;
    }
    painter.setFont(heaviest(14));
    // Fixes the base direction, so that a value holding digits and separators is not reordered by
    // a right-to-left application layout.
    painter.setLayoutDirection(Qt::LeftToRight);
    const qreal w = lineAdvance(painter.fontMetrics(), m_value);
    painter.drawText(QRectF(right - w, pill.top(), w, pill.height()), Qt::AlignCenter, cutText(m_value, kLongestLine));
}

DetailGenreChip::DetailGenreChip(const QString &name, std::function<void()> onPress, QWidget *parent)
    : QAbstractButton(parent)
{
    m_lookStyle = genreStyle(lookFor(parent).genre);
    setText(name);
    setToolTip(QStringLiteral("نمایش آثار ژانر ") + name);
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("detail-genre-chip"));
    setMaximumWidth(220);
    // The callback is called without a check, and an empty std::function would throw, so a chip
    // needs a real one.
    connect(this, &QAbstractButton::clicked, this, [onPress = std::move(onPress)] { onPress(); });
}

// The 32 is 24 for the sides that paintEvent keeps free plus 8 of slack: a name 60 wide asks for
// 92 and may draw in 68. The maximum width of 220 leaves 196 for the text, and longer names are
// elided.
QSize DetailGenreChip::sizeHint() const
{
    // A little slack: shaped Persian text can measure a pixel wider when drawn.
    return {lineAdvance(QFontMetrics(heaviestF(12.5)), text()) + 32, 34};
}

AppTheme::ChipStyle DetailGenreChip::chipStyle() const
{
    return m_lookStyle;
}

void DetailGenreChip::paintEvent(QPaintEvent *)
{
    QPainter target(this);
    const AppTheme::ChipStyle style = chipStyle();
    // Focus is not in the key because the focus ring is painted after the cached picture, directly
    // on the widget.
    const quint64 key = qHashMulti(0, isDown(), text(), style.fill.rgba(), style.selected.rgba(), style.outline.rgba(),
                                   style.shape.radius, style.shape.outlineWidth);
    m_paintCache.draw(target, this, key, [&](QPainter &painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres a one-pixel outline on whole pixels, so it stays crisp.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(style.shape.outlineWidth > 0 ? QPen(style.outline, style.shape.outlineWidth) : QPen(Qt::NoPen));
        painter.setBrush(isDown() ? style.selected : style.fill);
        const qreal radius = style.shape.radiusFor(box.height());
        painter.drawRoundedRect(box, radius, radius);
        painter.setPen(Qt::white);
        painter.setFont(heaviestF(12.5));
        const QString shown = elidedLine(painter.fontMetrics(), text(), width() - 24);
        painter.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignCenter, shown);
    });
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintFocusRing(target, this, box, style.shape.radiusFor(box.height()));
}

PostDetailQuickMeta::PostDetailQuickMeta(const Resource &post, QWidget *parent, DetailBrowseOpener openBrowse)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("detail-quick-meta"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const QString title = DetailMetadata::titleLine(post);
    m_title = new ElidedLabel(title, this);
    m_title->setObjectName(QStringLiteral("detail-title-line"));
    m_title->setTextFont(heaviest(24));
    m_title->setColor(QColor(Qt::white));
    // AlignAbsolute holds the title at the right edge even when the next line gives it a
    // left-to-right direction; without it, Qt may mirror the alignment with the direction.
    m_title->setAlignment(Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute);
    m_title->setTextDirection(DetailMetadata::isMostlyLatin(title) ? Qt::LeftToRight : Qt::RightToLeft);
    column->addWidget(m_title);

    const QList<Resource> genres = DetailMetadata::boundedList(post, "genres").mid(0, 4);
    if (!genres.isEmpty()) {
        column->addSpacing(16);
        auto *row = new QWidget(this);
        auto *flow = new FlowLayout(row, 7, 8);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const Resource &genre : genres) {
            // The genre and the opener are captured by value, as the list and the parameter are
            // gone by the time of a press. Capturing this is sound because the chip is a
            // descendant and dies with it.
            auto *chip = new DetailGenreChip(genre.title(), [this, genre, openBrowse] {
                BrowseFilters filters;
                filters.genre = genre;
                openBrowse(this, filters);
            }, row);
            flow->addWidget(chip);
            m_chips.append(chip);
        }
        column->addWidget(row);
    }

    QWidget *badgeRow = new QWidget(this);
    // Neighbouring widgets overlap so that the pills, not their glow rooms, stand 8 apart: 8 - 10
    // - 10 gives -12 across, and 8 - 4 - 16 gives -12 between runs.
    auto *badges = new FlowLayout(badgeRow, 8 - kGlowRoom.left() - kGlowRoom.right(), 8 - kGlowRoom.top() - kGlowRoom.bottom());
    badges->setRunAlignment(FlowLayout::RunAlignment::Center);
    badges->setContentsMargins(0, 0, 0, 0);
    // The order of these three blocks is the order of the badges. A score with empty text gets no
    // badge at all, rather than a blank one.
    if (const QString imdb = DetailMetadata::imdbScoreText(post); !imdb.isEmpty())
        m_badges.append(DetailScoreBadge::imdb(imdb, badgeRow));
    if (const QString rotten = rottenTomatoesScore(post); !rotten.isEmpty())
        m_badges.append(DetailScoreBadge::rotten(faDigits(rotten), badgeRow));
    if (const QString metacritic = metacriticScoreText(post); !metacritic.isEmpty())
        m_badges.append(DetailScoreBadge::metacritic(faDigits(metacritic), badgeRow));
    if (m_badges.isEmpty()) {
        // With no badge the row goes away together with its layout, and the early return also
        // skips the spacing, so no gap is left under the chips.
        delete badgeRow;
        return;
    }
    for (DetailScoreBadge *badge : m_badges)
        badges->addWidget(badge);
    // The glow room of the first run stands in for part of the gap.
    column->addSpacing(24 - kGlowRoom.top());
    column->addWidget(badgeRow);
}
