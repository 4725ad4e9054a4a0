/*
 * Fills and switches the result pages of a search. State enters through setState: a changed
 * revision updates the grid, the loading cell is put in or taken out, and present then picks one
 * page of a stack, from prompt, loading, error, empty and list. Titles go to a shared post grid.
 * Actors go to a scroll area that builds card widgets just for the rows near the view and places
 * them itself, which needs the scroll range updated before the cards are laid out. A tap on an
 * actor travels as a signal from the card through the grid to the results widget.
 */
#include "features/browse/search_results.h"

#include "features/browse/search_results_p.h"
#include "core/json.h"
#include "core/theme.h"
#include "core/utils.h"
#include "shared/controls.h"
#include "shared/icons.h"
#include "shared/layout.h"
#include "shared/network_image.h"
#include "shared/post_grid.h"
#include "shared/pull_to_refresh.h"
#include "shared/scroll_content.h"
#include "shared/state_widgets.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace browseinternal {

// Looks for the picture in the avatar value first, either an object or a plain string, then in the
// actor's own fields. An avatar object without a usable entry also falls through to those fields.
// An empty result makes the card draw the placeholder.
QString actorSearchAvatar(const Resource &actor)
{
    const Json &avatar = jsonAt(actor.json(), "avatar");
    if (avatar.is_object()) {
        for (const char *key : {"url", "image_url", "path"}) {
            const Json &value = jsonAt(avatar, key);
            if (value.is_null())
                continue;
            const QString text = jsonText(value);
            // The trim serves the blank test alone; the text is returned with its spaces as they
            // came.
            if (!text.trimmed().isEmpty())
                return text;
        }
    } else if (avatar.is_string()) {
        const QString text = jsonText(avatar);
        if (!text.trimmed().isEmpty())
            return text;
    }
    return actor.firstString({"image_url", "image", "url"});
}

} // namespace browseinternal

namespace {

constexpr int kPromptHeight = 420;
constexpr double kErrorHeightShare = 0.65;
constexpr int kAvatarSize = 82;

const QString kNoTitles = QStringLiteral("نتیجه‌ای پیدا نشد.");
const QString kActorPrompt = QStringLiteral("نام بازیگر را جست‌وجو کنید.");
const QString kNoActors = QStringLiteral("بازیگری پیدا نشد.");

// A box of a fixed height in a scroll view that can be pulled even when it does not scroll.
QScrollArea *pullableBox(QWidget *content, int height)
{
    // The holder's layout is what replaceBoxContent later reaches through the scroll area, so the
    // box needs one even when it starts without content.
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    if (content)
        column->addWidget(content);
    holder->setFixedHeight(height);
    return seeThroughScrollArea(holder);
}

void replaceBoxContent(QScrollArea *scroll, QWidget *content)
{
    QLayout *column = scroll->widget()->layout();
    // A layout item does not own its widget, so both have to be deleted; deleting the item alone
    // would leave the old widget on the holder.
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    column->addWidget(content);
}

// Height of the error box, taken from the whole window and not from the results area: a window 800
// high gives 520. The floor of 1 keeps the box from collapsing to nothing.
int errorHeight(const QWidget *widget)
{
    return std::max(1, int(widget->window()->height() * kErrorHeightShare));
}

QWidget *makeLoadingCell()
{
    // The cell has no parent yet; the caller places it, as a grid cell for actors or as the footer
    // for titles.
    auto *cell = new QWidget;
    cell->setObjectName(QStringLiteral("search-loading-more"));
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new InlineLoadingState);
    // The stretch takes the spare height, so the indicator stays at the top of a tall cell.
    column->addStretch();
    return cell;
}

// The faint box with a person icon that stands for a missing picture.
class AvatarPlaceholder : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 18));
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
        // The inset of 24 on each side leaves a 34 pixel icon in the 82 pixel box.
        paintIcon(painter, AppIcon::Person, QRectF(rect()).adjusted(24, 24, -24, -24), QColor(255, 255, 255, 140),
                  layoutDirection() == Qt::RightToLeft);
    }
};

} // namespace

using namespace browseinternal;

// Actor card

ActorSearchCard::ActorSearchCard(Resource actor, QWidget *parent) : QWidget(parent), m_actor(std::move(actor))
{
    setObjectName(QStringLiteral("actor-search-card"));
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);

    // The constructor's argument has been moved from by now, so everything below reads m_actor.
    const QString avatar = actorSearchAvatar(m_actor);
    if (avatar.isEmpty()) {
        auto *placeholder = new AvatarPlaceholder;
        placeholder->setObjectName(QStringLiteral("actor-avatar-placeholder"));
        placeholder->setFixedSize(kAvatarSize, kAvatarSize);
        line->addWidget(placeholder);
    } else {
        auto *picture = new AppNetworkImage;
        picture->setObjectName(QStringLiteral("actor-avatar"));
        picture->setFixedSize(kAvatarSize, kAvatarSize);
        picture->setLayoutSize(kAvatarSize, kAvatarSize);
        picture->setCornerRadius(14);
        picture->setPlaceholderColor(QColor(0x1e, 0x29, 0x3b));
        picture->setUrl(avatar);
        line->addWidget(picture);
    }

    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    column->addStretch();
    m_title = new ElidedLabel(m_actor.title());
    m_title->setTextFont(Theme::font(Theme::TextStyle::TitleMedium, QFont::Bold));
    m_title->setColor(QColor(Qt::white));
    m_title->setMaxLines(2);
    column->addWidget(m_title);
    const QString nameFa = m_actor.firstString({"name_fa"});
    // The Persian name gets a line of its own just when it adds something; if the title already is
    // that name, the line is left out.
    if (!nameFa.isEmpty() && nameFa != m_actor.title()) {
        m_name = new ElidedLabel(nameFa);
        m_name->setObjectName(QStringLiteral("actor-name-fa"));
        m_name->setTextFont(Theme::font(Theme::TextStyle::BodySmall));
        m_name->setColor(QColor(0xcb, 0xd5, 0xe1));
        column->addWidget(m_name);
    }
    // A count of zero gets no label, so the card does not show an empty tally.
    if (m_actor.postCount() > 0) {
        m_count = new ElidedLabel(faDigits(m_actor.postCount()) + QStringLiteral(" عنوان"));
        m_count->setObjectName(QStringLiteral("actor-post-count"));
        m_count->setTextFont(Theme::font(Theme::TextStyle::LabelSmall, QFont::Bold));
        m_count->setColor(QColor(0x94, 0xa3, 0xb8));
        column->addWidget(m_count);
    }
    // Together with the stretch above the title, this centres the text vertically, whether it has
    // one, two or three labels.
    column->addStretch();
    line->addLayout(column, 1);
    line->addWidget(new IconView(AppIcon::ChevronEnd, 20, QColor(255, 255, 255, 150)));

    GlassPanelOptions options;
    options.padding = QMargins(10, 10, 10, 10);
    options.radius = 18;
    options.tint = QColor(255, 255, 255, 14);
    // The signal carries the card's own copy of the actor, so listeners need not look it up by
    // index.
    options.onTap = [this] { Q_EMIT chosen(m_actor); };
    auto *panel = new GlassPanel(row, options);
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(panel);
}

QString ActorSearchCard::titleText() const
{
    return m_title->text();
}

// Actor grid

ActorGrid::ActorGrid(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("actor-grid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSeeThroughArea(this);
    verticalScrollBar()->setSingleStep(40);
}

// Each limit belongs to the wider layout: 429 gives one column, 430 two, 650 three and 1024 four.
int ActorGrid::columnsFor(int width)
{
    if (width >= 1024)
        return 4;
    if (width >= 650)
        return 3;
    if (width >= 430)
        return 2;
    return 1;
}

// Two entries count as the same when they refer to the same JSON object in memory, not when their
// contents are equal. A list with equal data in newly made objects therefore does not count as
// grown, while a list of the same length with the same objects does.
void ActorGrid::setActors(const ResourceList &actors)
{
    // Cards of a list that only grew stay; anything else starts over.
    const bool grew = actors.size() >= m_actors.size() &&
        std::equal(m_actors.begin(), m_actors.end(), actors.begin(),
                   [](const Resource &a, const Resource &b) { return &a.json() == &b.json(); });
    if (!grew) {
        qDeleteAll(m_cards);
        m_cards.clear();
        verticalScrollBar()->setValue(0);
    }
    m_actors = actors;
    // The range comes first because setting it can clamp the scroll value, and relayout works out
    // the visible rows from that value.
    updateRange();
    relayout();
}

void ActorGrid::setLoadingMore(bool loadingMore)
{
    // Callers may pass the flag on every state update; nothing happens while the cell's presence
    // already agrees with it.
    if (loadingMore == bool(m_loadingCell))
        return;
    if (loadingMore) {
        m_loadingCell = makeLoadingCell();
        m_loadingCell->setParent(viewport());
        // A child added to a parent that is already visible stays hidden until it is shown.
        m_loadingCell->show();
    } else {
        delete m_loadingCell;
    }
    updateRange();
    relayout();
}

// Holds just the cards built at the moment, not one per actor. Scrolling or resizing can delete
// them, so the pointers should not be kept.
QList<ActorSearchCard *> ActorGrid::cards() const
{
    return m_cards.values();
}

// Gives a cell's place in viewport coordinates, with the scroll offset already taken off. The
// index may be one past the last actor, which is where the loading cell goes. With three columns,
// index 5 falls in row 1, column 2.
QRect ActorGrid::cellRect(int index) const
{
    const int cols = columns();
    // The width stays fractional until the final rounding, so leftover pixels are spread over the
    // columns instead of gathering at one edge. The floor of 0 covers a viewport narrower than its
    // padding.
    const qreal width = std::max(0, viewport()->width() - 2 * kPaddingSide - (cols - 1) * kSpacing) / qreal(cols);
    const int row = index / cols;
    const int column = index % cols;
    const int y = kPaddingTop + row * (kCellHeight + kSpacing) - verticalScrollBar()->value();
    qreal x = kPaddingSide + column * (width + kSpacing);
    if (layoutDirection() == Qt::RightToLeft)
        x = viewport()->width() - x - width;
    return QRectF(x, y, width, kCellHeight).toRect();
}

void ActorGrid::updateRange()
{
    // The loading cell counts as one more cell and can open a new row.
    const int cells = int(m_actors.size()) + (m_loadingCell ? 1 : 0);
    const int cols = columns();
    // Rounds up: seven actors and the loading cell in three columns make (8 + 2) / 3 = 3 rows. No
    // cells give no rows.
    const int rows = (cells + cols - 1) / cols;
    const int content = kPaddingTop + rows * kCellHeight + std::max(0, rows - 1) * kSpacing + kPaddingBottom;
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

void ActorGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width can change the column count and with it the number of rows, so the range is
    // worked out again before the cards are placed.
    updateRange();
    relayout();
}

// The deltas are ignored because relayout places each card from the absolute scroll value, and
// rows coming near the view need cards built anyway.
void ActorGrid::scrollContentsBy(int, int)
{
    relayout();
}

// Keeps card widgets for the rows within kBuiltBeyondView of the view, deletes the others and
// builds those that are missing. This bounds the number of widgets however long the list is.
void ActorGrid::relayout()
{
    const int cols = columns();
    const int pitch = kCellHeight + kSpacing;
    const int offset = verticalScrollBar()->value();
    const int firstRow = std::max(0, (offset - kBuiltBeyondView - kPaddingTop) / pitch);
    const int lastRow = (offset + viewport()->height() + kBuiltBeyondView - kPaddingTop) / pitch;
    const int from = firstRow * cols;
    // The last row may be partly filled, so the end is capped at the last actor. In three columns,
    // rows 2 to 5 cover indexes 6 to 17, or 6 to 14 with 15 actors. An empty list gives -1, which
    // drops every card and builds none.
    const int to = std::min(int(m_actors.size()) - 1, (lastRow + 1) * cols - 1);
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (it.key() < from || it.key() > to) {
            delete it.value();
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = from; i <= to; ++i) {
        // Looking up a missing index inserts a null pointer, and the reference lets the new card
        // be stored straight into that slot.
        ActorSearchCard *&card = m_cards[i];
        if (!card) {
            card = new ActorSearchCard(m_actors[i], viewport());
            connect(card, &ActorSearchCard::chosen, this, &ActorGrid::actorChosen);
            card->show();
        }
        // Cards that were kept are moved too, since the scroll offset or the column width may have
        // changed.
        card->setGeometry(cellRect(i));
    }
    if (m_loadingCell)
        m_loadingCell->setGeometry(cellRect(int(m_actors.size())));
}

// Result areas

SearchResultsArea::SearchResultsArea(std::function<QCoro::Task<>()> onRefresh, const QString &prompt,
                                     const QString &empty, QAbstractScrollArea *list, QWidget *parent)
    : QWidget(parent), m_stack(new QStackedLayout(this))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    // An area without a prompt text gets no prompt page, and present and the starting page below
    // both allow for that.
    if (!prompt.isEmpty()) {
        m_promptPull = new PullToRefresh(pullableBox(new EmptyState(prompt), kPromptHeight), onRefresh);
        m_stack->addWidget(m_promptPull);
    }
    m_loadingPanel = new InlineLoadingState;
    // The height of 400 is provisional; a resize or the first failure sets it from the window. The
    // box stays empty until there is an error to show.
    m_errorScroll = pullableBox(nullptr, 400);
    m_errorPull = new PullToRefresh(m_errorScroll, onRefresh);
    m_emptyPull = new PullToRefresh(pullableBox(new EmptyState(empty), kPromptHeight), onRefresh);
    m_listPull = new PullToRefresh(list, onRefresh);
    for (QWidget *page : {m_loadingPanel, static_cast<QWidget *>(m_errorPull), static_cast<QWidget *>(m_emptyPull),
                          static_cast<QWidget *>(m_listPull)})
        m_stack->addWidget(page);
    show(m_promptPull ? ResultsShowing::Prompt : ResultsShowing::Loading);
}

// Null while the loading page is up, because that page is the one not wrapped in a pull.
PullToRefresh *SearchResultsArea::pullToRefresh() const
{
    return qobject_cast<PullToRefresh *>(m_stack->currentWidget());
}

// The order of the tests is the priority: prompt, loading, error, then empty or list. A reload
// after a failure thus shows the loading page, and an error hides results that are still held.
void SearchResultsArea::present(bool prompt, bool loading, std::exception_ptr error, bool empty)
{
    if (prompt && m_promptPull) {
        show(ResultsShowing::Prompt);
    } else if (loading) {
        show(ResultsShowing::Loading);
    } else if (error) {
        // The pointers are equal when they refer to the same exception object, so repeated state
        // updates with one error keep the existing panel instead of rebuilding it.
        if (error != m_shownError || !m_errorPanel) {
            m_shownError = error;
            m_errorPanel = new ErrorState(error);
            m_errorPanel->setObjectName(QStringLiteral("search-results-error"));
            replaceBoxContent(m_errorScroll, m_errorPanel);
        }
        show(ResultsShowing::Failure);
    } else {
        show(empty ? ResultsShowing::Empty : ResultsShowing::List);
    }
}

void SearchResultsArea::show(ResultsShowing showing)
{
    m_showing = showing;
    switch (showing) {
    case ResultsShowing::Prompt:
        m_stack->setCurrentWidget(m_promptPull);
        break;
    case ResultsShowing::Loading:
        m_stack->setCurrentWidget(m_loadingPanel);
        break;
    case ResultsShowing::Failure:
        // Measured again at each failure, because the window's height may differ from when the box
        // was last sized.
        m_errorScroll->widget()->setFixedHeight(errorHeight(this));
        m_stack->setCurrentWidget(m_errorPull);
        break;
    case ResultsShowing::Empty:
        m_stack->setCurrentWidget(m_emptyPull);
        break;
    case ResultsShowing::List:
        m_stack->setCurrentWidget(m_listPull);
        break;
    }
}

void SearchResultsArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_errorScroll->widget()->setFixedHeight(errorHeight(this));
}

// Titles

SearchPostResults::SearchPostResults(std::function<QCoro::Task<>()> onRefresh, QWidget *parent)
    : SearchResultsArea(std::move(onRefresh), {}, kNoTitles, new PostGrid, parent)
{
    setObjectName(QStringLiteral("search-post-results"));
    // The grid was created in the call to the base constructor, which has no member to store it
    // in, so it is found again among the children the base has placed.
    m_grid = findChild<PostGrid *>();
    m_grid->setObjectName(QStringLiteral("search-post-grid"));
}

void SearchPostResults::setState(bool loading, bool loadingMore, std::exception_ptr error, const ResourceList &posts,
                                 quint64 revision)
{
    // The lists are compared just when the revision changes, so a caller must raise it along with
    // the posts or the grid keeps its old items.
    if (revision != m_revision) {
        m_revision = revision;
        // A further page only adds to what the grid holds.
        const QList<Resource> &shown = m_grid->items();
        const bool grew = posts.size() > shown.size() && !shown.isEmpty() &&
            std::equal(shown.begin(), shown.end(), posts.begin(),
                       [](const Resource &a, const Resource &b) { return &a.json() == &b.json(); });
        if (grew)
            m_grid->appendItems(posts.mid(shown.size()));
        else
            m_grid->setItems(posts);
    }
    // The footer itself records whether the loading cell is up, so a new one is made when the flag
    // changes and not on every update.
    if (loadingMore != bool(m_grid->footer()))
        m_grid->setFooter(loadingMore ? makeLoadingCell() : nullptr);
    // The titles area is built without a prompt text, so it passes false here.
    present(false, loading, error, posts.isEmpty());
}

// Actors

SearchActorResults::SearchActorResults(std::function<QCoro::Task<>()> onRefresh, QWidget *parent)
    : SearchResultsArea(std::move(onRefresh), kActorPrompt, kNoActors, new ActorGrid, parent)
{
    setObjectName(QStringLiteral("search-actor-results"));
    m_grid = findChild<ActorGrid *>();
    // Passes the grid's signal on, so listeners need to know just this widget and not the grid
    // inside it.
    connect(m_grid, &ActorGrid::actorChosen, this, &SearchActorResults::actorChosen);
}

void SearchActorResults::setState(bool blankQuery, bool loading, bool loadingMore, std::exception_ptr error,
                                  const ResourceList &actors, quint64 revision)
{
    if (revision != m_revision) {
        m_revision = revision;
        m_grid->setActors(actors);
    }
    m_grid->setLoadingMore(loadingMore);
    // A blank query outranks the rest: the prompt shows even if a search is still loading, has
    // failed or has left actors in the grid.
    present(blankQuery, loading, error, actors.isEmpty());
}
