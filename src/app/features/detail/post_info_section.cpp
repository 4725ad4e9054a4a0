/*
 * Builds the story panel and the cast rail of a post's information tab; a part whose data is empty
 * is not built at all. PostInfoSection reads the story and the cast out of the post, wraps the
 * story in a glass panel and gives the people to CastRail, which makes one CastCard per person. A
 * click on a card travels through the rail's callback to the browse opener with that person as the
 * filter. Apart from the plate over the story, which follows the current look, the contents are
 * fixed at construction.
 */
#include "features/detail/post_info_section.h"

#include "core/theme.h"
#include "core/utils.h"
#include "features/detail/detail_metadata.h"
#include "features/special_experience/open_detail_look.h"
#include "shared/controls.h"
#include "shared/experience_scopes.h"
#include "shared/icons.h"
#include "shared/layout.h"
#include "shared/network_image.h"
#include "shared/paint_cache.h"
#include "shared/scroll_content.h"
#include "shared/text_bounds.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// The picture is 8 narrower than the card, which leaves 4 on either side; the text column in
// CastCard uses the same 4 as its side margins.
constexpr int kCardWidth = 168;
constexpr int kPicture = 160;
constexpr int kPictureRadius = 22;

QFont castFont(qreal pixels, int weight)
{
    QFont f(Theme::kFontFamily);
    f.setPixelSize(qRound(pixels));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The story: plain text, right to left, with the airy line height a long paragraph wants.
class StoryText : public QWidget {
public:
    StoryText(const QString &text, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("detail-story-text"));
        setAccessibleName(cutText(text, kLongestWholeText));
        m_document.setDocumentMargin(0);
        m_document.setDefaultFont(castFont(14, 700));
        // AlignAbsolute keeps right meaning the right edge; without it Qt mirrors the alignment in
        // right-to-left text.
        QTextOption option(Qt::AlignRight | Qt::AlignAbsolute);
        option.setTextDirection(Qt::RightToLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_document.setDefaultTextOption(option);
        m_document.setPlainText(cutText(text, kLongestWholeText));
        // The line height is a block format, so it has to be merged after setPlainText(), which
        // replaces the blocks. At 190 percent a line naturally 20 pixels high takes 38.
        QTextCursor cursor(&m_document);
        cursor.select(QTextCursor::Document);
        QTextBlockFormat block;
        block.setLineHeight(190, QTextBlockFormat::ProportionalHeight);
        block.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        cursor.mergeBlockFormat(block);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Layouts ask for a few widths over and over (the hint's and the given one, by turns), and each
    // new width lays the whole story out again: each width's height is found once.
    int heightForWidth(int width) const override
    {
        // Kept heights stay valid because the text and font are set once, in the constructor. A
        // change to either after that would have to clear m_heights.
        const auto kept = m_heights.constFind(width);
        if (kept != m_heights.cend())
            return *kept;
        m_document.setTextWidth(width);
        // The size is tested before the insert, so the table grows to nine widths and the next new
        // one starts it afresh.
        if (m_heights.size() > 8)
            m_heights.clear();
        // Rounded up, since a fraction cut off would clip the last line.
        return m_heights[width] = int(std::ceil(m_document.size().height()));
    }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter target(this);
        m_paintCache.draw(target, this, qHashMulti(0, m_document.toPlainText()), [&](QPainter &painter) {
            // The document may still be wrapped for the last width a layout asked about, such as
            // the 320 of sizeHint(), so it is wrapped again for the real width before drawing.
            m_document.setTextWidth(width());
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette.setColor(QPalette::Text, Theme::color(0xFFCBD5E1));
            m_document.documentLayout()->draw(&painter, context);
        });
    }

private:
    mutable QTextDocument m_document;
    mutable QHash<int, int> m_heights;   // by width
    PaintCache m_paintCache;
};

} // namespace

CastCard::CastCard(const Resource &person, bool series, QWidget *parent) : QAbstractButton(parent), m_person(person)
{
    setObjectName(QStringLiteral("detail-cast-card"));
    setCursor(Qt::PointingHandCursor);
    m_name = person.title().trimmed();
    m_role = DetailMetadata::personRole(person);
    // For anything but a series the count is taken as 0, which leaves m_episodes empty and the
    // line under the role out.
    if (const qint64 count = series ? DetailMetadata::episodeCount(person) : 0; count > 0)
        m_episodes = faDigits(count) + QStringLiteral(" قسمت");
    setAccessibleName(QStringLiteral("نمایش آثار ") + person.title());
    setToolTip(accessibleName());
    if (const QString url = DetailMetadata::personImage(person); !url.isEmpty()) {
        m_image = new AppNetworkImage(this);
        // The picture and the labels are children lying over the button; letting the mouse through
        // makes a click on them count as a click on the card.
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_image->setLayoutSize(kPicture, kPicture);
        m_image->setSingleDimension(true);
        m_image->setCornerRadius(kPictureRadius);
        // Transparent, so that the faint plate paintEvent() draws in the same square serves as the
        // placeholder.
        m_image->setPlaceholderColor(Qt::transparent);
        // The picture is placed by hand and is not in the column layout. The column's top margin
        // of kPicture + 10 = 170 keeps the text clear of it.
        m_image->setGeometry((kCardWidth - kPicture) / 2, 0, kPicture, kPicture);
        m_image->setUrl(url);
    }
    setFixedWidth(kCardWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, kPicture + 10, 4, 0);
    column->setSpacing(0);
    const auto addLine = [&](const QString &text, const QFont &font, const QColor &color, int lines) {
        auto *label = new ElidedLabel(text, this);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setTextFont(font);
        label->setColor(color);
        label->setMaxLines(lines);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        column->addWidget(label);
        return label;
    };
    addLine(m_name, castFont(12, 800), Qt::white, 2);
    if (!m_role.isEmpty()) {
        column->addSpacing(4);
        addLine(m_role, castFont(12, 400), Theme::color(0xFF94A3B8), 1);
    }
    if (!m_episodes.isEmpty()) {
        column->addSpacing(4);
        addLine(m_episodes, castFont(11, 800), Theme::color(0xFF4DA6FF), 1);
    }
    // Takes up the spare height, so that a card with fewer lines keeps them right under the
    // picture.
    column->addStretch();
}

QSize CastCard::sizeHint() const
{
    // CastRail fixes the card's height itself, to 220 where no episode line can appear, so this
    // height counts for a card used outside the rail.
    return {kCardWidth, 248};
}

void CastCard::paintEvent(QPaintEvent *)
{
    QPainter target(this);
    // The outline icon takes the theme's muted colour, read as it paints.
    const QColor muted = AppTheme::of(this).onSurfaceMuted;
    // The key lists what the drawing below depends on besides the widget itself. A new state that
    // alters the drawing belongs in it too, or an old picture could be shown.
    m_paintCache.draw(target, this, qHashMulti(0, isDown(), underMouse(), m_image != nullptr, muted.rgba()), [&](QPainter &painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown() || underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::white(isDown() ? 0.10 : 0.05));
            painter.drawRoundedRect(rect(), kPictureRadius, kPictureRadius);
        }
        const QRectF picture((kCardWidth - kPicture) / 2.0, 0, kPicture, kPicture);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::white(0.08));
        painter.drawRoundedRect(picture, kPictureRadius, kPictureRadius);
        if (!m_image) {
            const QRectF icon(picture.center() - QPointF(19, 19), QSizeF(38, 38));
            paintIcon(painter, AppIcon::PersonOutline, icon, muted);
        }
    });
    // Drawn straight on the target after the cached picture, which is why focus is not part of the
    // key.
    paintFocusRing(target, this, QRectF(rect()), kPictureRadius);
}

CastRail::CastRail(const QList<Resource> &people, bool series, std::function<void(const Resource &)> onTap,
                   QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("detail-cast-rail"));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No bar takes the cards' height; the wheel and the keyboard still scroll the rail.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    const int height = series ? 248 : 220;
    setFixedHeight(height);

    auto *strip = new QWidget;
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(16);
    // People past kMaxPeople get no card: of 20, the first 16 are shown.
    for (const Resource &person : people.mid(0, kMaxPeople)) {
        auto *card = new CastCard(person, series, strip);
        card->setFixedHeight(height);
        // Both the callback and the person are captured by copy, since the parameters they come
        // from are gone by the time of a click.
        connect(card, &QAbstractButton::clicked, this, [onTap, person] { onTap(person); });
        row->addWidget(card);
        m_cards.append(card);
    }
    // With few cards the strip is still as wide as the viewport; the stretch keeps them together
    // at the starting edge.
    row->addStretch();
    setSeeThroughContent(this, strip);
}

bool CastRail::focusNextPrevChild(bool next)
{
    // QScrollArea's own would scroll the right-to-left rail the wrong way; the focus change brings the
    // card into view (setSeeThroughArea).
    return QWidget::focusNextPrevChild(next);
}

PostInfoSection::PostInfoSection(const Resource &post, QWidget *parent, DetailBrowseOpener openBrowse)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("detail-info-section"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_story = DetailMetadata::postStory(post);
    if (!m_story.isEmpty()) {
        auto *inside = new QWidget;
        m_storyStack = new QVBoxLayout(inside);
        auto *stack = m_storyStack;
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        stack->addWidget(new SectionHeader(QStringLiteral("داستان"), inside));
        stack->addSpacing(10);
        stack->addWidget(new StoryText(m_story, inside));
        GlassPanelOptions options;
        options.padding = QMargins(16, 16, 16, 16);
        options.radius = 24;
        options.blurSigma = 0;
        auto *panel = new GlassPanel(inside, options, this);
        panel->setObjectName(QStringLiteral("detail-story-panel"));
        column->addWidget(panel);
        // The plate comes and goes with the look, which can change long after the section is made.
        new ExperienceScopeWatcher(this, [this] { syncStoryPlate(); });
        // Sets the plate for the look in force now; the watcher covers later changes. It must come
        // after m_storyStack is filled, because the plate is inserted at its top.
        syncStoryPlate();
    }

    const QList<Resource> cast = DetailMetadata::boundedList(post, "cast");
    // Without cast, m_rail stays null and castRail() returns null.
    if (!cast.isEmpty()) {
        if (!m_story.isEmpty())
            column->addSpacing(14);
        column->addWidget(new SectionHeader(QStringLiteral("بازیگران و عوامل"), this));
        m_rail = new CastRail(cast, DetailMetadata::isSeries(post), [this, openBrowse](const Resource &person) {
            BrowseFilters filters;
            filters.cast = person;
            openBrowse(this, filters);
        }, this);
        column->addWidget(m_rail);
    }
}

// Brings the plate in line with the look: sectionPlate is a callable that is empty when the look
// has no plate. Nothing happens when plate and look already agree, so repeated calls are harmless.
// It needs m_storyStack, which exists only when there is a story.
void PostInfoSection::syncStoryPlate()
{
    const DetailLook look = DetailLook::of(this);
    if (bool(m_storyPlate) == bool(look.sectionPlate))
        return;
    if (m_storyPlate) {
        // Deleting the widget also takes it out of the layout and clears the QPointer, so the item
        // at index 0 afterwards is the gap.
        delete m_storyPlate;
        delete m_storyStack->takeAt(0);   // the gap that stood under it
        return;
    }
    QWidget *holder = m_storyStack->parentWidget();
    m_storyPlate = look.sectionPlate(QStringLiteral("STORY FILE // S-0018"));
    m_storyPlate->setParent(holder);
    // Both go in at index 0, gap first, which gives plate, gap of 8, heading, gap of 10, story.
    // The removal above relies on this order.
    m_storyStack->insertSpacing(0, 8);
    m_storyStack->insertWidget(0, m_storyPlate);
    // setParent() leaves a widget hidden, and the section may already be on screen when the look
    // changes.
    m_storyPlate->show();
}
